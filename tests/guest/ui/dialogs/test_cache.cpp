// The resource cache: the boot fill over fake requests, finds, polls, the
// frame start, release and unload.
#include "dialogs_kit.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/text/exports.h"

#include <algorithm>

namespace {

using namespace dlg;

// The fake open calls hash only the name they are given, so these archive numbers never affect
// which file answers.
constexpr uint32_t kArchive = 0xA1, kFontArchive = 0xA2;

class Cache : public ::testing::Test {
protected:
    // The 36 bytes are filled with 0xCC before the constructor at 0x7240 runs, so a field it
    // leaves unwritten shows up as 0xCC instead of passing for zero. The constructor returns the
    // object's own address.
    void SetUp() override {
        setup();
        kit::fill(kCache, 36, 0xCC);
        EXPECT_EQ(call(0x7240, {kCache}), kCache);
    }
    // Plants the file first so that its request exists when the cache asks for it. Status 0 makes
    // it a file that is still loading: the fake then gives a null data address until a test sets
    // the status to 1. Returns the key, which is the hash of the file name.
    uint32_t table(const std::string& fname, std::vector<TextRecord> recs, uint32_t status = 1) {
        file(fname, text_table_file(recs), status);
        return call(0x73C4, {kCache, name(fname), kArchive});
    }
    // Only the glyph and metrics files become fake requests; whether a page is loaded comes from
    // the file cache's load table instead. The 360 metrics pairs match the 360 codes of
    // full_codes(), one pair per glyph. The returned key is the hash of the page name, not of the
    // glyph file. A null metrics name is passed on as 0.
    uint32_t font(const std::string& page, const std::string& glyphs, const char* metrics, uint32_t status = 1) {
        file(glyphs, glyph_file(full_codes()), status);
        if (metrics) file(metrics, metrics_file(std::vector<std::pair<int16_t, int16_t>>(360, {1, 14})));
        return call(0x74B4, {kCache, name(page), name(glyphs), metrics ? name(metrics) : 0, kFontArchive});
    }
    // One poll of the cache, as done once per frame: 1 while something is still loading, 0 once
    // all is ready.
    uint32_t loading() { return call(0x774C, {kCache}); }
};

TEST_F(Cache, AFreshCacheIsEmptyAndIdle) {
    // The constructor sets the leading halfword to 0xFFFF, leaves the two bytes after it alone,
    // and zeroes the remaining 32.
    EXPECT_EQ(kit::bytes(kCache, 36), (std::vector<uint8_t>{0xFF, 0xFF, 0xCC, 0xCC, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                              0, 0, 0, 0}));
    EXPECT_EQ(loading(), 0u);
    call(0x7380, {kCache});
    call(0x72A8, {kCache});
    call(0x72A0, {kCache});
    call(0x73BC, {kCache});
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(call(0x75FC, {kCache, 0}), 0u);
    EXPECT_EQ(call(0x76B0, {kCache, 0}), 0u);
    // The deleting destructor frees only with bit 0 and keeps the lists.
    table("t", {{1, u"a"}});
    g_log.clear();
    call(0x7270, {kCache, 2});
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(w(kCache + RC_TABLES + inlined::linked_list::COUNT), 1u);
    call(0x7270, {kCache, 3});
    ASSERT_EQ(calls_to(sys::HEAP_DELETE).size(), 1u);
    EXPECT_EQ(calls_to(sys::HEAP_DELETE)[0].args[1], kCache);
}

// The boot sequence's fill: three text tables, one font with three more
// pages, the is-loading poll once per frame until 0, then a placement.
TEST_F(Cache, BootFillThenAPlacement) {
    // TITLE is planted in this table and again in help.tbl with another text, so the placement at
    // the end shows which table was searched. Status 0 keeps this first table busy for frame 1.
    const uint32_t k1 = table("sys.tbl", {{kit::name_hash("TITLE"), u"Title"}}, 0);
    const uint32_t k2 = table("menu.tbl", {{kit::name_hash("OK"), u"OK"}});
    const uint32_t k3 = table("help.tbl", {{kit::name_hash("TITLE"), u"Help"}});
    EXPECT_EQ(k1, kit::name_hash("sys.tbl"));
    const uint32_t fk = font("font0.pic", "font.gtb", "font.gmt");
    EXPECT_EQ(fk, kit::name_hash("font0.pic"));
    // The font's own page is number 0, so added pages are numbered from 1. The symbol page takes
    // the next number, 3, and the font remembers it.
    EXPECT_EQ(call(0x7648, {kCache, fk, name("font1.pic"), kFontArchive}), 1u);
    EXPECT_EQ(call(0x7648, {kCache, fk, name("font2.pic"), kFontArchive}), 2u);
    EXPECT_EQ(call(0x7674, {kCache, fk, name("symbol.pic"), kFontArchive}), 3u);
    const uint32_t f = call(0x75FC, {kCache, fk});
    ASSERT_NE(f, 0u);
    EXPECT_EQ(w(f + FONT_PAGE_COUNT), 4u);
    EXPECT_EQ(w(f + FONT_SYMBOL_PAGE), 3u);
    EXPECT_EQ(w(kCache + RC_TABLES + inlined::linked_list::COUNT), 3u);
    // The metrics file is asked for twice: in the archive, then by path.
    const auto path_opens = calls_to(files_manager::OPEN_PATH);
    ASSERT_EQ(path_opens.size(), 1u);
    EXPECT_EQ(kit::str(path_opens[0].args[1]), "font.gmt");
    // An entry with 0 is a page still loading, and that holds the font back. font2.pic and
    // symbol.pic have no entry at all, which does not.
    load_table({{kit::name_hash("font0.pic"), 1}, {kit::name_hash("font1.pic"), 0}});
    // Frame 1: the first table still loads: nothing behind it is polled.
    g_log.clear();
    EXPECT_EQ(loading(), 1u);
    EXPECT_EQ(calls_to(files_manager::STATUS_OR_READY).size(), 1u);
    g_reqs[k1].status = 1;
    // Frame 2: every table parses; the font waits for a page.
    EXPECT_EQ(loading(), 1u);
    EXPECT_NE(w(call(0x76B0, {kCache, k3}) + TT_PARSED), 0u);
    EXPECT_EQ(w(f + FONT_GLYPH_TABLE), 0u);
    load_table({{kit::name_hash("font1.pic"), 1}});
    // Frame 3: the glyph table is built.
    EXPECT_EQ(loading(), 0u);
    // 95 ASCII codes, 0x3001, 83 hiragana, 86 katakana and 0x30FC come before the kanji, so the
    // first kanji has index 266. Three kanji, 90 full-width forms and 0xFFE1 bring the total to
    // 360.
    EXPECT_EQ(w(f + FONT_GLYPH_COUNT), 360u);
    EXPECT_EQ(w(f + FONT_KANJI), 266u);
    // Glyph records are 12 bytes apart. Index 33 is code 0x20 + 33 = 0x41, and its width of 14
    // comes from the metrics file.
    EXPECT_EQ(h(w(f + FONT_GLYPH_TABLE) + 12 * 33 + GLYPH_WIDTH), 14u);
    EXPECT_EQ(k2, kit::name_hash("menu.tbl"));
    // A placement with the boot font, a text of the preferred table.
    const uint32_t rec = 0x08840000;
    kit::fill(rec, 76, 0);
    // The record starts with the table key, the font key, the text object's id and the hash of the
    // text's name. Fourteen floats follow from +16, and the last word is at +72.
    kit::plant32(rec, {k3, fk, 0x501, kit::name_hash("TITLE")});
    kit::plant_f32(rec + 16, {10, 20, 0, 1, 2, 3, 1.5f, 2.0f, 4, 5, 6, 7, 120, 16});
    psp_write32(rec + 72, 0x80FFFFFF);
    g_log.clear();
    call(0x79DC, {kCache, rec});
    const auto rebuild = calls_to(ui_text::COMPOSE);
    ASSERT_EQ(rebuild.size(), 1u);
    EXPECT_EQ(wstr(rebuild[0].args[1]), u"Help");
    // Looking up id 0x501 in the font afterwards must give the very object the placement composed.
    EXPECT_EQ(rebuild[0].args[0], call(0x642C, {f, 0x501}));
    // The last argument points into the record itself, at the 1.5f: (40 - 16) / 4 = float 6.
    EXPECT_EQ(rebuild[0].args[3], rec + 40);
}

TEST_F(Cache, PollStopsAtTheFirstBusyFontAndFontsFollowTables) {
    const uint32_t a = font("a.pic", "a.gtb", nullptr, 0);
    font("b.pic", "b.gtb", nullptr);
    g_log.clear();
    EXPECT_EQ(loading(), 1u);
    const auto status = calls_to(files_manager::STATUS_OR_READY);
    // A single status call, for a.gtb, proves that the second font was not polled although its
    // file is ready.
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].args[1], kit::name_hash("a.gtb"));
    g_reqs[kit::name_hash("a.gtb")].status = 1;
    EXPECT_EQ(loading(), 0u);
    EXPECT_NE(w(call(0x75FC, {kCache, a}) + FONT_GLYPH_TABLE), 0u);
}

TEST_F(Cache, FindsUseTheLookupCacheAndReturnTheFirstOfEqualKeys) {
    const uint32_t k = font("same.pic", "g1", nullptr);
    font("same.pic", "g2", nullptr);
    const uint32_t first = w(kCache + RC_FONTS + inlined::linked_list::HEAD);
    EXPECT_EQ(call(0x75FC, {kCache, k}), first);
    EXPECT_EQ(w(kCache + RC_FONTS + inlined::linked_list::CACHE), first);
    const uint32_t t = table("x.tbl", {});
    // A table is embedded 4 bytes into its list node, so a find returns the node's address plus 4,
    // while a font's find returns the list entry itself.
    EXPECT_EQ(call(0x76B0, {kCache, t}), w(kCache + RC_TABLES + inlined::linked_list::HEAD) + 4);
    EXPECT_EQ(call(0x76B0, {kCache, 0x999}), 0u);
    // Unload by key: the first font goes, the lookup cache is emptied.
    call(0x75FC, {kCache, k});
    g_log.clear();
    // Unloading an unknown key frees nothing and leaves the lookup cache as it was.
    call(0x77FC, {kCache, 0x999});
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(w(kCache + RC_FONTS + inlined::linked_list::CACHE), first);
    call(0x77FC, {kCache, k});
    EXPECT_EQ(w(kCache + RC_FONTS + inlined::linked_list::COUNT), 1u);
    // The cached pointer was to the font just freed, so a find that trusted it would return dead
    // memory. The second font with the same key stays and becomes the head.
    EXPECT_EQ(w(kCache + RC_FONTS + inlined::linked_list::CACHE), 0u);
    EXPECT_NE(w(kCache + RC_FONTS + inlined::linked_list::HEAD), first);
    const auto frees = calls_to(sys::HEAP_DELETE);
    ASSERT_FALSE(frees.empty());
    EXPECT_EQ(frees.back().args[1], first);
}

TEST_F(Cache, FrameStartStepsEveryObjectOfEveryFont) {
    const uint32_t a = call(0x75FC, {kCache, font("a.pic", "a", nullptr)});
    const uint32_t b = call(0x75FC, {kCache, font("b.pic", "b", nullptr)});
    // One object in the first font and two in the second, so the expected order covers both the
    // walk over fonts and the walk within one.
    const uint32_t oa = call(0x69F8, {a, 1}), ob1 = call(0x69F8, {b, 1}), ob2 = call(0x69F8, {b, 2});
    g_log.clear();
    call(0x7380, {kCache});
    std::vector<uint32_t> stepped;
    for (const Call& c : calls_to(ui_text::UPDATE)) stepped.push_back(c.args[0]);
    EXPECT_EQ(stepped, (std::vector<uint32_t>{oa, ob1, ob2}));
}

TEST_F(Cache, ReleaseAllEmptiesFontsThenTables) {
    font("a.pic", "a", nullptr);
    table("t1", {{1, u"x"}});
    table("t2", {{2, u"y"}});
    // The poll must finish first, so that there is a glyph table and parsed table entries to free.
    EXPECT_EQ(loading(), 0u);
    g_log.clear();
    call(0x72A8, {kCache});
    // The eight words from +4 to +32 hold the list state; the halfword at the start is not part of
    // this check.
    for (uint32_t off = 4; off <= 32; off += 4) EXPECT_EQ(w(kCache + off), 0u) << off;
    // 1 + 1 + 2 * 3 = 8 frees in all. The one file-cache release below is for the font's only
    // page.
    EXPECT_EQ(calls_to(sys::HEAP_DELETE).size(), 1u /*glyph table*/ + 1 /*font*/ + 2 * 3 /*entries, data, node*/);
    const auto releases = calls_to(files_cache::RELEASE);
    EXPECT_EQ(releases.size(), 1u);
    // The font's own free comes before any table's.
    const auto log = callees();
    const auto first_release = std::find(log.begin(), log.end(), files_cache::RELEASE);
    const auto first_table_remove = std::find(log.begin(), log.end(), 0xDD098u);
    EXPECT_LT(first_release, first_table_remove);
}

TEST_F(Cache, NoRoomForANodeOrAFontGivesKeyZeroAndNoEntry) {
    psp_write16(kCache + RC_ARENA, 0x12);
    g_alloc_ok = [](uint32_t) { return false; };
    EXPECT_EQ(table("t", {{1, u"a"}}), 0u);
    EXPECT_EQ(font("f.pic", "f", "m"), 0u);
    EXPECT_EQ(w(kCache + RC_TABLES + inlined::linked_list::COUNT), 0u);
    EXPECT_EQ(w(kCache + RC_FONTS + inlined::linked_list::COUNT), 0u);
    // Allocation comes before any file is opened, so a failure leaves no request behind that
    // nobody would close.
    EXPECT_TRUE(calls_to(files_manager::OPEN_MEMBER).empty());
    EXPECT_EQ(calls_to(sys::HEAP_ENTER_ARENA).size(), 2u);
    // Each failed attempt entered the arena once and must leave it again, or later allocations
    // would land in the wrong arena.
    EXPECT_TRUE(g_arenas.empty());
    EXPECT_EQ(ui_dialogs_guard_count(UI_GUARD_CACHE_ALLOC), 2u);
    // With room, the arena's entries carry its id.
    g_alloc_ok = nullptr;
    const uint32_t f = call(0x75FC, {kCache, font("f.pic", "f", nullptr)});
    EXPECT_EQ(h(f + FONT_ARENA), 0x12u);
    table("t", {});
    EXPECT_EQ(h(w(kCache + RC_TABLES + inlined::linked_list::HEAD) + NODE_ARENA), 0x12u);
}

TEST_F(Cache, PagesForAnUnknownKeyAreDroppedAndASymbolPageNeedsARealPage) {
    g_log.clear();
    // The font is looked up before the page is requested: an unknown key gives -1 and never
    // reaches the file cache, so there is no page reference left to release.
    EXPECT_EQ(call(0x7648, {kCache, 0x4242, name("p"), 0}), 0xFFFFFFFFu);
    EXPECT_EQ(call(0x7674, {kCache, 0x4242, name("p"), 0}), 0xFFFFFFFFu);
    EXPECT_TRUE(calls_to(files_cache::GET_BY_NAME).empty());
    EXPECT_EQ(ui_dialogs_guard_count(UI_GUARD_NO_FONT), 2u);
    const uint32_t k = font("f.pic", "f", nullptr);
    const uint32_t f = call(0x75FC, {kCache, k});
    EXPECT_EQ(call(0x7648, {kCache, k, name("p1"), 0}), 1u);
    // An ordinary page leaves the symbol page number at 0; only the call at 0x7674 sets it.
    EXPECT_EQ(w(f + FONT_SYMBOL_PAGE), 0u);
    EXPECT_EQ(call(0x7674, {kCache, k, name("p2"), 0}), 2u);
    EXPECT_EQ(w(f + FONT_SYMBOL_PAGE), 2u);
    // Pages 3 to 9 bring the font to ten, numbers 0 to 9. The next symbol page is refused with -1,
    // and that -1 must not overwrite the remembered number 2.
    for (int i = 3; i < 10; ++i) call(0x7648, {kCache, k, name("p" + std::to_string(i)), 0});
    EXPECT_EQ(call(0x7674, {kCache, k, name("p10"), 0}), 0xFFFFFFFFu);
    EXPECT_EQ(w(f + FONT_SYMBOL_PAGE), 2u);
}

} // namespace
