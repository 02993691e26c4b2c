// Font records: set-up and teardown, glyph pages and glyph-table files.
#include "dialogs_kit.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/text/exports.h"

namespace {

using namespace dlg;

// Checks the calls that set up, fill and tear down a font record, apart from the load step itself.
// Page adds and file requests store name hashes in the record; the closes, the unload at 0x696C
// and the destructor at 0x6348 later use those fields to give the resources back. Each test reads
// both the record's bytes and the log of guest calls, and clears g_log first where earlier calls
// would blur the result.
constexpr uint32_t F = 0x08800000; // the font under test

class Fonts : public ::testing::Test {
protected:
    void SetUp() override {
        setup();
        // The record starts as 0xCC bytes, so a field that construction leaves alone can be told
        // from one it sets to 0.
        kit::fill(F, FONT_SIZE, 0xCC);
        EXPECT_EQ(call(0x625C, {F}), F);
    }
    // Text objects as the text engine would leave them in the list.
    std::vector<uint32_t> objects(int n) {
        std::vector<uint32_t> objs;
        // The returned addresses are kept in creation order, which the tests compare with the
        // order of deletion.
        for (int i = 0; i < n; ++i) objs.push_back(call(0x69F8, {F, 100u + (uint32_t)i}));
        return objs;
    }
};

TEST_F(Fonts, ConstructionWritesTheSetUpValuesOnly) {
    std::vector<uint8_t> want(FONT_SIZE, 0xCC);
    // Lays a value into the expected image low byte first, as guest memory holds it.
    auto put = [&](uint32_t off, uint32_t v, int n) { for (int i = 0; i < n; ++i) want[off + i] = (uint8_t)(v >> (8 * i)); };
    // Offsets 32 to 71 and 76 to 155 are not listed, so those bytes must still be 0xCC after
    // construction. Their contents mean nothing until pages are added.
    for (uint32_t off : {0u, 4u, 8u, 16u, 20u, 24u, 28u, 72u, 156u, 160u, 164u, 168u, 172u, 176u, 180u, 184u, 192u, 196u})
        put(off, 0, 4);
    put(12, 0xFFFF, 2);
    put(188, 16, 2);
    put(190, 0, 2);
    for (uint32_t k = 0; k < 10; ++k) put(200 + 4 * k, 0, 4);
    EXPECT_EQ(kit::bytes(F, FONT_SIZE), want);
}

TEST_F(Fonts, PagesAreNumberedInOrderAndAnEleventhIsRefused) {
    psp_write16(F + FONT_ARENA, 0x20);
    for (uint32_t i = 0; i < 10; ++i) {
        g_log.clear();
        const std::string page = "page" + std::to_string(i);
        EXPECT_EQ(call(0x64AC, {F, name(page), 0x77}), i);
        // A page's hash goes into two arrays: the plain name list and the 8-byte page entries,
        // whose second word starts at 0. The two have separate counts and part ways on unload.
        EXPECT_EQ(w(F + FONT_PAGE_NAMES + 4 * i), kit::name_hash(page));
        EXPECT_EQ(w(F + FONT_PAGES + 8 * i), kit::name_hash(page));
        EXPECT_EQ(w(F + FONT_PAGES + 8 * i + 4), 0u);
        // The order matters: the cache calls must fall between entering and leaving the arena, and
        // the arena must be left again before the call returns.
        EXPECT_EQ(callees(),
                  (std::vector<uint32_t>{sys::NAME_HASH, sys::HEAP_ENTER_ARENA, files_cache::GET_BY_NAME, files_cache::SET_KEEP,
                                                    sys::HEAP_LEAVE_ARENA}));
        const Call get = calls_to(files_cache::GET_BY_NAME)[0], store = calls_to(files_cache::SET_KEEP)[0];
        EXPECT_EQ(get.args[0], files_cache::globals::FILE_CACHE);
        // The third argument of the page add is handed on to the cache unchanged.
        EXPECT_EQ(get.args[2], 0x77u);
        EXPECT_EQ(store.args[1], kit::name_hash(page));
        EXPECT_EQ(store.args[2], 1u);
        EXPECT_EQ(calls_to(sys::NAME_HASH)[0].args[1], 0xFFFFFFFFu);
    }
    EXPECT_EQ(w(F + FONT_PAGE_COUNT), 10u);
    EXPECT_EQ(w(F + FONT_PAGE_NAME_COUNT), 10u);
    EXPECT_EQ(w(F + FONT_FLAGS), 0x100000u); // pages pending
    // The eleventh: nothing is taken, nothing past the arrays is written.
    psp_write32(F + FONT_FLAGS, 0);
    // The flags were cleared just before this snapshot, so a refused page that still set the
    // pending bit would show up as a difference.
    const auto before = kit::bytes(F, FONT_SIZE);
    g_log.clear();
    // A refusal answers 0xFFFFFFFF, which cannot be mistaken for a page number from 0 to 9. It
    // comes before the name is even hashed, as the empty log shows.
    EXPECT_EQ(call(0x64AC, {F, name("page10"), 0x77}), 0xFFFFFFFFu);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(kit::bytes(F, FONT_SIZE), before);
    EXPECT_EQ(ui_dialogs_guard_count(UI_GUARD_PAGES_FULL), 1u);
}

TEST_F(Fonts, TableAndMetricsRequestsOpenByPathOrInArchive) {
    struct Row {
        uint32_t fn, request, flags;
    };
    // Both functions follow the same path but differ in the field they store to and in the flags:
    // the metrics request sets a second bit that records the file's existence.
    for (Row row : {Row{0x65D0, FONT_TABLE_REQUEST, FONT_TABLE_REQUESTED},
                    Row{0x6700, FONT_METRICS_REQUEST, FONT_METRICS_REQUESTED | FONT_METRICS_FILE}}) {
        for (uint32_t archive : {0u, 0x99u}) {
            setup();
            call(0x625C, {F});
            const uint32_t n = name("glyphs.bin");
            EXPECT_EQ(call(row.fn, {F, n, archive}), kit::name_hash("glyphs.bin"));
            EXPECT_EQ(w(F + row.request), kit::name_hash("glyphs.bin"));
            EXPECT_EQ(w(F + FONT_FLAGS), row.flags);
            // The archive argument picks the call: 0 opens by path, anything else tested opens a
            // member of that archive.
            const auto opens = calls_to(archive ? files_manager::OPEN_MEMBER : files_manager::OPEN_PATH);
            ASSERT_EQ(opens.size(), 1u);
            EXPECT_EQ(opens[0].args[1], n);
            // The archive takes argument 2 of the member call, which moves 0xFFFF and 0 one place
            // along.
            if (archive) {
                EXPECT_EQ(opens[0].args[2], archive);
                EXPECT_EQ(opens[0].args[3], 0xFFFFu);
                EXPECT_EQ(opens[0].args[4], 0u);
            } else {
                EXPECT_EQ(opens[0].args[2], 0xFFFFu);
                EXPECT_EQ(opens[0].args[3], 0u);
            }
            // Unlike the page add, a file request does not enter an arena.
            EXPECT_TRUE(calls_to(sys::HEAP_ENTER_ARENA).empty());
        }
    }
}

TEST_F(Fonts, MetricsWithoutANameRequestNothing) {
    // With a null name the call answers the request already stored, so a recognisable value is
    // planted to see it come back untouched.
    psp_write32(F + FONT_METRICS_REQUEST, 0x1234);
    EXPECT_EQ(call(0x6700, {F, 0, 0x99}), 0x1234u);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(w(F + FONT_FLAGS), 0u);
    EXPECT_EQ(ui_dialogs_guard_count(UI_GUARD_NO_NAME), 1u);
    // A request whose open answers 0 still marks the metrics file.
    answer(files_manager::OPEN_PATH, [](const Call&) { return 0u; });
    EXPECT_EQ(call(0x6700, {F, name("m"), 0}), 0u);
    // Both bits are set, the file mark and the requested mark, although the stored request is 0.
    EXPECT_EQ(w(F + FONT_FLAGS), 0x1u | 0x400000u);
}

TEST_F(Fonts, ClosesActOnlyOnTakenDataAndFreeResetsTheHeader) {
    // A request whose data was not taken is left alone by the close: no call is made and the
    // request stays stored.
    psp_write32(F + FONT_TABLE_REQUEST, 0x55);
    call(0x684C, {F});
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(w(F + FONT_TABLE_REQUEST), 0x55u);
    psp_write32(F + FONT_TABLE_DATA, 0x08A00000);
    psp_write32(F + FONT_METRICS_REQUEST, 0x66);
    psp_write32(F + FONT_METRICS_DATA, 0x08A00100);
    call(0x684C, {F});
    call(0x6890, {F});
    ASSERT_EQ(calls_to(files_manager::CLOSE).size(), 2u);
    EXPECT_EQ(calls_to(files_manager::CLOSE)[0].args[1], 0x55u);
    EXPECT_EQ(calls_to(files_manager::CLOSE)[1].args[1], 0x66u);
    // Offsets 160 to 175 hold the request and data words of both files, and the two closes must
    // clear all four.
    for (uint32_t off = 160; off < 176; off += 4) EXPECT_EQ(w(F + off), 0u) << off;
    psp_write32(F + FONT_GLYPH_TABLE, 0x09100000);
    psp_write32(F + FONT_GLYPH_COUNT, 500);
    // Values other than the defaults of 16 and 0 are planted, so that the reset can be seen.
    psp_write16(F + FONT_CELLS, 8);
    psp_write16(F + FONT_BYTE_ORDER, 1);
    g_log.clear();
    call(0x67F4, {F});
    ASSERT_EQ(calls_to(sys::HEAP_DELETE).size(), 1u);
    EXPECT_EQ(calls_to(sys::HEAP_DELETE)[0].args[1], 0x09100000u);
    EXPECT_EQ(w(F + FONT_GLYPH_TABLE), 0u);
    EXPECT_EQ(w(F + FONT_GLYPH_COUNT), 0u);
    EXPECT_EQ(h(F + FONT_CELLS), 16u);
    EXPECT_EQ(h(F + FONT_BYTE_ORDER), 0u);
    g_log.clear();
    // The first free cleared the table pointer, so a repeat must not delete the block again.
    call(0x67F4, {F});
    EXPECT_TRUE(calls_to(sys::HEAP_DELETE).empty());
}

TEST_F(Fonts, UnloadDeletesEveryObjectInOrderAndReleasesEveryPage) {
    for (const char* p : {"a", "b", "c"}) call(0x64AC, {F, name(p), 0});
    psp_write32(F + FONT_SYMBOL_PAGE, 2);
    psp_write32(F + FONT_SLOTS + 8, 0xE0000);
    const auto objs = objects(5);
    g_log.clear();
    call(0x696C, {F});
    const auto deletes = calls_to(ui_text::DESTROY);
    ASSERT_EQ(deletes.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(deletes[i].args[0], objs[i]);
        // Bit 0 of this argument is set; in the font's own destructor that bit asks for the memory
        // to be freed as well.
        EXPECT_EQ(deletes[i].args[1], 3u);
    }
    for (uint32_t off = 16; off < 32; off += 4) EXPECT_EQ(w(F + off), 0u);
    const auto releases = calls_to(files_cache::RELEASE);
    ASSERT_EQ(releases.size(), 3u);
    EXPECT_EQ(releases[2].args[1], kit::name_hash("c"));
    EXPECT_EQ(w(F + FONT_PAGE_COUNT), 0u);
    // Three page entries of 8 bytes each cover offsets 76 to 99.
    for (uint32_t off = 76; off < 100; off += 4) EXPECT_EQ(w(F + off), 0u);
    // Kept: the page names, the symbol page, the slots.
    EXPECT_EQ(w(F + FONT_PAGE_NAME_COUNT), 3u);
    EXPECT_EQ(w(F + FONT_SYMBOL_PAGE), 2u);
    EXPECT_EQ(w(F + FONT_SLOTS + 8), 0xE0000u);
    // Without objects only the list is reset.
    g_log.clear();
    call(0x696C, {F});
    EXPECT_TRUE(calls_to(ui_text::DESTROY).empty());
}

TEST_F(Fonts, DestroyDeletesObjectsThenClosesListedRequestsAndFreesOnBitZero) {
    const auto objs = objects(3);
    file("t", {1}); file("aux", {1});
    // The data fields are still 0 here. Unlike the separate closes, the destructor goes by whether
    // the manager still lists the request.
    psp_write32(F + FONT_TABLE_REQUEST, kit::name_hash("t"));
    psp_write32(F + FONT_METRICS_REQUEST, 0x4444); // no longer listed
    psp_write32(F + FONT_AUX_REQUEST, kit::name_hash("aux"));
    g_log.clear();
    call(0x6348, {F, 2});
    std::vector<uint32_t> seen;
    for (uint32_t a : callees())
        if (a == ui_text::DESTROY || a == files_manager::IS_LISTED || a == files_manager::CLOSE) seen.push_back(a);
    // The objects go first, then the table, metrics and auxiliary requests in turn. The metrics
    // request is not listed, so its query has no close after it.
    EXPECT_EQ(seen,
              (std::vector<uint32_t>{ui_text::DESTROY, ui_text::DESTROY, ui_text::DESTROY, files_manager::IS_LISTED, files_manager::CLOSE,
                                           files_manager::IS_LISTED, files_manager::IS_LISTED, files_manager::CLOSE}));
    EXPECT_EQ(calls_to(ui_text::DESTROY)[0].args[0], objs[0]);
    EXPECT_EQ(calls_to(ui_text::DESTROY)[2].args[0], objs[2]);
    // This is the second close because the metrics request was passed over.
    EXPECT_EQ(calls_to(files_manager::CLOSE)[1].args[1], kit::name_hash("aux"));
    EXPECT_TRUE(calls_to(sys::HEAP_DELETE).empty());
    g_log.clear();
    // Flag 2 above left the record in place, so it can be destroyed again; 3 has bit 0 set and
    // frees it.
    call(0x6348, {F, 3});
    ASSERT_EQ(calls_to(sys::HEAP_DELETE).size(), 1u);
    EXPECT_EQ(calls_to(sys::HEAP_DELETE)[0].args[1], F);
    g_log.clear();
    // A null font is accepted and causes no guest calls, even with the free bit set.
    call(0x6348, {0, 3});
    EXPECT_TRUE(g_log.empty());
    // Removing no object changes nothing.
    call(0x630C, {F, 0});
    EXPECT_TRUE(g_log.empty());
}

} // namespace
