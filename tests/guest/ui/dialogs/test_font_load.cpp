// The font load step: the page wait, the glyph-table files, the glyph
// table with its section indexes; the text slots.
#include "dialogs_kit.h"
#include "guest/files/manager/exports.h"
#include "guest/system/exports.h"

namespace {

using namespace dlg;

// Drives the font load step at 0x6E44 on a font record in guest memory and checks the record, the
// logged guest calls and the guard counters. A test constructs the record with 0x625C, requests
// its files with 0x65D0 and 0x6700, then calls the step, which answers 1 while something is still
// loading and 0 once it has finished. The tests steer it through the load table and the request
// statuses in g_reqs, so these must be set before the step they are meant to affect.
constexpr uint32_t F = 0x08800000;

class FontLoad : public ::testing::Test {
protected:
    void SetUp() override {
        setup();
        call(0x625C, {F});
    }
    // The font's files as the cache's font load requests them.
    void files(const std::vector<uint8_t>& table, const std::vector<uint8_t>* metrics = nullptr) {
        file("glyphs", table);
        call(0x65D0, {F, name("glyphs"), 0});
        // Without metrics 0x6700 is not called, so the metrics bits in the flags stay clear and
        // the step has one file to wait for.
        if (metrics) {
            file("metrics", *metrics);
            call(0x6700, {F, name("metrics"), 0});
        }
    }
    uint32_t step() { return call(0x6E44, {F}); }
    // The table pointer is read afresh on each call, so this is usable only after a step has built
    // the table. Signed fields need a cast to int16_t at the caller.
    uint32_t glyph(uint32_t i, uint32_t off) { return h(w(F + FONT_GLYPH_TABLE) + GLYPH_SIZE * i + off); }
};

TEST_F(FontLoad, PagesHoldTheStepUntilTheLoadTableHasThem) {
    call(0x64AC, {F, name("p0"), 0});
    call(0x64AC, {F, name("p1"), 0});
    files(glyph_file({0x20, 0x21}));
    // p1 is loaded, but the first entry for p0 says 0. The later p0 entry with 1 must not count,
    // so the step still waits.
    load_table({{kit::name_hash("p1"), 1}, {kit::name_hash("p0"), 0}, {kit::name_hash("p0"), 1}});
    EXPECT_EQ(step(), 1u);
    EXPECT_TRUE(w(F + FONT_FLAGS) & FONT_PAGES_PENDING);
    // Pages are checked before the files: while one is pending, not even a file status is asked
    // for.
    EXPECT_TRUE(calls_to(files_manager::STATUS_OR_READY).empty());
    // A key's first entry decides; a key the table lacks is loaded.
    load_table({{kit::name_hash("p0"), 1}, {kit::name_hash("p0"), 0}});
    EXPECT_EQ(step(), 0u);
    EXPECT_FALSE(w(F + FONT_FLAGS) & FONT_PAGES_PENDING);
    EXPECT_NE(w(F + FONT_GLYPH_TABLE), 0u);
    // A page added later holds the step again, without a second build.
    call(0x64AC, {F, name("p2"), 0});
    load_table({{kit::name_hash("p2"), 0}});
    EXPECT_EQ(step(), 1u);
    // A state of 3 releases the step just as 1 does, so the check is not for exactly 1.
    load_table({{kit::name_hash("p2"), 3}});
    g_log.clear();
    EXPECT_EQ(step(), 0u);
    EXPECT_TRUE(calls_to(sys::HEAP_ALLOC).empty());
}

TEST_F(FontLoad, TheTableFilesHoldTheStepWhileLoading) {
    std::vector<uint8_t> m = metrics_file({{1, 2}});
    files(glyph_file({0x20}), &m);
    // Either file alone must hold the step, so each status is set to 0 in turn while the other is
    // ready.
    g_reqs[kit::name_hash("glyphs")].status = 0;
    EXPECT_EQ(step(), 1u);
    g_reqs[kit::name_hash("glyphs")].status = 1;
    g_reqs[kit::name_hash("metrics")].status = 0;
    EXPECT_EQ(step(), 1u);
    // The data of the ready file is not taken early; both files must be ready first.
    EXPECT_TRUE(calls_to(files_manager::DATA).empty());
    g_reqs[kit::name_hash("metrics")].status = 1;
    EXPECT_EQ(step(), 0u);
}

TEST_F(FontLoad, HeadersInBothByteOrdersAndCodesAlwaysLittleEndian) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big);
        // A fresh set-up per byte order is needed because the counts below, such as one
        // allocation, cover a single load.
        setup();
        call(0x625C, {F});
        std::vector<uint16_t> codes;
        // Entry i holds code 0x20 + i, so entry 499 holds 0x213. Codes above 0xFF make a swapped
        // byte order visible: 0x213 would read as 0x1302.
        for (uint16_t i = 0; i < 500; ++i) codes.push_back((uint16_t)(0x20 + i));
        files(glyph_file(codes, big));
        EXPECT_EQ(step(), 0u);
        EXPECT_EQ(w(F + FONT_GLYPH_COUNT), 500u);
        EXPECT_EQ(h(F + FONT_CELLS), 16u);
        EXPECT_EQ(h(F + FONT_BYTE_ORDER), big ? 1u : 0u);
        EXPECT_EQ(glyph(499, GLYPH_CODE), 0x20u + 499);
        // The first word of a 12-byte entry is the entry's own number.
        EXPECT_EQ(w(w(F + FONT_GLYPH_TABLE) + 12 * 499), 499u);
        // No metrics file: x offset and width 0.
        EXPECT_EQ(glyph(10, GLYPH_X), 0u);
        EXPECT_EQ(glyph(10, GLYPH_WIDTH), 0u);
        const auto alloc = calls_to(sys::HEAP_ALLOC);
        ASSERT_EQ(alloc.size(), 1u);
        // 500 glyphs of 12 bytes each.
        EXPECT_EQ(alloc[0].args[1], 6000u);
        // Both requests closed, their flags cleared.
        EXPECT_EQ(calls_to(files_manager::CLOSE).size(), 1u);
        EXPECT_EQ(w(F + FONT_TABLE_REQUEST), 0u);
        EXPECT_EQ(w(F + FONT_TABLE_DATA), 0u);
        EXPECT_EQ(w(F + FONT_FLAGS) & (FONT_TABLE_REQUESTED | FONT_METRICS_REQUESTED), 0u);
        // Later calls answer 0 without touching the table.
        g_log.clear();
        EXPECT_EQ(step(), 0u);
        // A finished font still costs one status query, although its request field is already 0.
        EXPECT_EQ(callees(), std::vector<uint32_t>{files_manager::STATUS_OR_READY});
    }
}

TEST_F(FontLoad, MetricsGiveEachGlyphItsOffsetAndWidthInTheFontsArena) {
    // The arena is planted before the step because the glyph table's single allocation has to be
    // made in it.
    psp_write16(F + FONT_ARENA, 0x41);
    std::vector<uint8_t> m = metrics_file({{-2, 9}, {3, 12}, {0, -1}});
    files(glyph_file({0x20, 0x21, 0x22}), &m);
    EXPECT_EQ(step(), 0u);
    EXPECT_EQ((int16_t)glyph(0, GLYPH_X), -2);
    EXPECT_EQ(glyph(1, GLYPH_WIDTH), 12u);
    EXPECT_EQ((int16_t)glyph(2, GLYPH_WIDTH), -1);
    ASSERT_EQ(g_alloc_arenas.size(), 1u);
    EXPECT_EQ(g_alloc_arenas[0], 0x41u);
    EXPECT_TRUE(g_arenas.empty());
    EXPECT_EQ(calls_to(files_manager::CLOSE).size(), 2u);
    EXPECT_EQ(w(F + FONT_METRICS_DATA), 0u);
    // The requested bits are cleared after the load, but bit 0 stays as the lasting mark that the
    // font has a metrics file.
    EXPECT_EQ(w(F + FONT_FLAGS), 0x1u); // metrics file
}

TEST_F(FontLoad, SectionIndexesAreTheFirstGlyphOfEachBlock) {
    struct Row {
        const char* what;
        std::vector<uint16_t> codes;
        uint32_t hiragana, katakana, kanji, fullwidth, fallback;
    };
    const std::vector<uint16_t> full = full_codes();
    // Without the three kanji, U+FF01 moves from entry 269 to 266 and U+FFE1 from 359 to 356.
    // U+FF01 is then the first code above the kana and takes the kanji index, so the full-width
    // index names the entry after it, 267.
    std::vector<uint16_t> no_kanji = full_codes({});
    std::vector<uint16_t> no_kana;
    for (uint16_t u = 0x20; u <= 0x7A; ++u) no_kana.push_back(u);
    const std::vector<Row> rows = {
        {"complete", full, 96, 179, 266, 269, 359},
        {"no kanji: the first full-width form counts as kanji", no_kanji, 96, 179, 266, 267, 356},
        {"ASCII only", no_kana, 0, 0, 0, 0, 0},
        {"U+FFE1 the only glyph above the kana", [] {
             std::vector<uint16_t> c = full_codes({});
             // Entries 266 to 355 are the 90 full-width forms. Removing them puts U+FFE1 at 266,
             // where it sets the fallback index but neither the kanji nor the full-width one.
             c.erase(c.begin() + 266, c.begin() + 356);
             return c;
         }(), 96, 179, 0, 0, 266},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        setup();
        call(0x625C, {F});
        // The 0x77 proves that the step writes these fields itself: an index of 0 for a missing
        // block must be stored, not left over.
        for (uint32_t off = FONT_HIRAGANA; off <= FONT_FALLBACK; off += 4) psp_write32(F + off, 0x77);
        files(glyph_file(row.codes));
        EXPECT_EQ(step(), 0u);
        EXPECT_EQ(w(F + FONT_HIRAGANA), row.hiragana);
        EXPECT_EQ(w(F + FONT_KATAKANA), row.katakana);
        EXPECT_EQ(w(F + FONT_KANJI), row.kanji);
        EXPECT_EQ(w(F + FONT_FULLWIDTH), row.fullwidth);
        EXPECT_EQ(w(F + FONT_FALLBACK), row.fallback);
    }
    // The expected indexes above rest on this layout of full_codes, so a change to the kit's list
    // shows up here.
    EXPECT_EQ(full[96], 0x3041);
    EXPECT_EQ(full[179], 0x30A1);
    EXPECT_EQ(full[266], 0x4E00);
    EXPECT_EQ(full[269], 0xFF01);
    EXPECT_EQ(full[359], 0xFFE1);
}

// Files that do not hold what their header says, and a table that does not
// fit: nothing outside the files is read, nothing outside the table written.
TEST_F(FontLoad, BadFilesGiveAFontWithFewerOrNoGlyphs) {
    struct Row {
        const char* what;
        std::vector<uint8_t> table;
        int metrics_glyphs; // -1: no metrics file; -2: metrics file without data
        bool alloc_fails;
        uint32_t glyphs;   // glyph count built
        bool table_built;
        UiGuard guard;
    };
    const std::vector<uint16_t> five = {0x20, 0x21, 0x22, 0x23, 0x24};
    auto truncated = glyph_file(five);
    // Five codes take 10 bytes. Cutting 3 leaves 7, which is three whole codes and half of a
    // fourth, so three glyphs are built.
    truncated.resize(truncated.size() - 3);
    // The wrapping count works out as 0x15555556 * 12 = 4294967304, which is 8 in 32 bits. The
    // glyph count must come from the five codes present, giving a 60-byte block.
    const std::vector<Row> rows = {
        {"count past the codes", glyph_file(five, false, 9), -1, false, 5, true, UI_GUARD_GLYPH_FILES},
        {"a code cut in half", truncated, -1, false, 3, true, UI_GUARD_GLYPH_FILES},
        {"count whose table wraps", glyph_file(five, false, 0x15555556), -1, false, 5, true, UI_GUARD_GLYPH_FILES},
        {"metrics shorter than the codes", glyph_file(five), 2, false, 2, true, UI_GUARD_GLYPH_FILES},
        {"no header", {1, 0, 0}, -1, false, 0, false, UI_GUARD_GLYPH_FILES},
        {"metrics file without data", glyph_file(five), -2, false, 0, false, UI_GUARD_GLYPH_FILES},
        {"the table does not fit", glyph_file(five), -1, true, 0, false, UI_GUARD_GLYPH_ALLOC},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        setup();
        call(0x625C, {F});
        std::vector<uint8_t> m;
        if (row.metrics_glyphs >= 0) {
            std::vector<std::pair<int16_t, int16_t>> pairs((size_t)row.metrics_glyphs, {1, 1});
            m = metrics_file(pairs);
        }
        files(row.table, row.metrics_glyphs == -1 ? nullptr : &m);
        // The request is made first and unlisted afterwards, so the font expects metrics but gets
        // no data for them.
        if (row.metrics_glyphs == -2) g_reqs[kit::name_hash("metrics")].listed = false;
        if (row.alloc_fails) g_alloc_ok = [](uint32_t) { return false; };
        // Bad input also ends with 0, so a caller that repeats the step until 0 does not wait
        // forever.
        EXPECT_EQ(step(), 0u);
        EXPECT_EQ(w(F + FONT_GLYPH_COUNT), row.glyphs);
        EXPECT_EQ(w(F + FONT_GLYPH_TABLE) != 0, row.table_built);
        EXPECT_EQ(ui_dialogs_guard_count(row.guard), 1u);
        if (row.table_built) {
            // The block asked for holds exactly the glyphs built.
            EXPECT_EQ(calls_to(sys::HEAP_ALLOC).back().args[1], 12u * row.glyphs);
            // Read only when a table was built; with 0 glyphs the index would wrap to 0xFFFFFFFF.
            EXPECT_EQ(glyph(row.glyphs - 1, GLYPH_CODE), 0x20u + row.glyphs - 1);
        }
        // Complete: the next step answers 0 as well.
        EXPECT_EQ(step(), 0u);
    }
}

TEST_F(FontLoad, AnEmptyFileIsAFontWithoutGlyphs) {
    files(glyph_file({}));
    EXPECT_EQ(step(), 0u);
    EXPECT_EQ(calls_to(sys::HEAP_ALLOC)[0].args[1], 0u);
    EXPECT_EQ(w(F + FONT_GLYPH_COUNT), 0u);
    // A request for 0 bytes is a normal outcome here and must not be counted as a failed
    // allocation.
    EXPECT_EQ(ui_dialogs_guard_count(UI_GUARD_GLYPH_ALLOC), 0u);
}

TEST_F(FontLoad, SlotsStoreTenAndReadTheLastForAnyOther) {
    for (uint32_t k = 0; k < 10; ++k) call(0x6AF0, {F, k, 0xE1000 + k});
    for (uint32_t k = 0; k < 10; ++k) EXPECT_EQ(w(F + 200 + 4 * k), 0xE1000 + k);
    // The 64 bytes after the record are captured too, so that a store past its end would be
    // noticed.
    const auto before = kit::bytes(F, FONT_SIZE + 64);
    // With 4-byte slots, index 0x80000000 wraps to offset 0 and 0xFFFFFFFF to -4. An unchecked
    // store would therefore hit slot 0 or the field before the slots.
    for (uint32_t k : {10u, 12u, 0xFFFFFFFFu, 0x80000000u}) {
        // A refused store must leave the return register as it was, so a known value is planted
        // first.
        psp_cpu.gpr[PSP_V0] = 0x1234;
        call(0x6AF0, {F, k, 0xBAD});
        EXPECT_EQ(psp_cpu.gpr[PSP_V0], 0x1234u);
    }
    EXPECT_EQ(kit::bytes(F, FONT_SIZE + 64), before);
    EXPECT_EQ(ui_dialogs_guard_count(UI_GUARD_SLOT), 4u);
    EXPECT_EQ(call(0x6B00, {F, 3}), 0xE1003u);
    EXPECT_EQ(call(0x6B00, {F, 0}), 0xE1000u);
    // Reads clamp where stores refuse: an index outside 0 to 9 gives slot 9.
    for (uint32_t k : {9u, 10u, 12u, 0xFFFFFFFFu}) EXPECT_EQ(call(0x6B00, {F, k}), 0xE1009u) << k;
}

} // namespace
