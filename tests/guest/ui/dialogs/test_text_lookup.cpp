// Texts by name across the cache's tables, text-table unload, slot binds
// and the text placement.
#include "dialogs_kit.h"
#include "guest/system/exports.h"
#include "guest/ui/text/exports.h"

namespace {

using namespace dlg;

// These tests find texts by key across the cache's parsed tables, unload tables, bind texts into
// font slots and place texts through a font's text objects. They call the guest routines by
// address and then read guest memory, the call log and the guard counts. The cache is set up
// first, since tables and fonts are added to it, and a table is requested and then polled before
// its texts are looked up. The placement fixture builds on the lookup one, adding one table, one
// font and one request record that its tests alter.
class TextLookup : public ::testing::Test {
protected:
    void SetUp() override {
        setup();
        call(0x7240, {kCache});
    }
    // A parsed table under `key` (the request hash of its file name).
    uint32_t table(const std::string& fname, std::vector<TextRecord> recs) {
        file(fname, text_table_file(recs));
        const uint32_t key = call(0x73C4, {kCache, name(fname), 0});
        // The poll has to answer 0, nothing still pending, or the table would be unparsed when a
        // test searches it.
        EXPECT_EQ(call(0x774C, {kCache}), 0u);
        return key;
    }
    uint32_t font(const std::string& page) {
        file(page + ".g", glyph_file({0x20}));
        return call(0x74B4, {kCache, name(page), name(page + ".g"), 0, 0});
    }
    // Turns the address of the fallback text into a marker, so that a miss shows up as such when
    // compared with a real text.
    std::u16string find(uint32_t preferred, uint32_t text) {
        const uint32_t at = call(0x791C, {kCache, preferred, text});
        return at == UI_FALLBACK_TEXT ? u"<fallback>" : wstr(at);
    }
};

TEST_F(TextLookup, FindSearchesThePreferredTableFirstThenTheOthersInOrder) {
    EXPECT_EQ(find(0, 5), u"<fallback>");
    const uint32_t a = table("a", {{1, u"a1"}, {2, u"a2"}});
    const uint32_t b = table("b", {{2, u"b2"}, {3, u"b3"}});
    struct Row {
        uint32_t preferred, text;
        std::u16string want;
    };
    // Preferred 0 or an unknown key such as 0x777 leaves just the order of loading, so text 2
    // comes from a. With b preferred, text 2 comes from b, while text 1, which b lacks, still
    // comes from a.
    for (const Row& r : std::vector<Row>{{0, 2, u"a2"}, {b, 2, u"b2"}, {a, 3, u"b3"}, {b, 1, u"a1"},
                                         {0x777, 3, u"b3"}, {a, 9, u"<fallback>"}})
        EXPECT_EQ(find(r.preferred, r.text), r.want) << r.preferred << " " << r.text;
}

TEST_F(TextLookup, OnlyTheCachedNodeOfTwoWithThePreferredKeyIsSearched) {
    const uint32_t k = table("same", {{1, u"first"}});
    // The same file name hashes to the same key, so the cache now holds two nodes under k with
    // different contents.
    file("same", text_table_file({{1, u"second"}, {2, u"only second"}}));
    call(0x73C4, {kCache, name("same"), 0});
    EXPECT_EQ(call(0x774C, {kCache}), 0u);
    EXPECT_EQ(find(k, 1), u"first");
    // The second node does hold text 2, but a search that prefers k skips it: the first node
    // stands for the key, and the pass over the other tables leaves out nodes with that key.
    // Preferring 0 skips none, so the next search finds it.
    EXPECT_EQ(find(k, 2), u"<fallback>");
    EXPECT_EQ(find(0, 2), u"only second");
}

TEST_F(TextLookup, UnloadRemovesTheFirstNodeOfTheKey) {
    const uint32_t k = table("same", {{1, u"first"}});
    file("same", text_table_file({{1, u"second"}}));
    call(0x73C4, {kCache, name("same"), 0});
    call(0x774C, {kCache});
    // Saved before the unload, because the list no longer leads to this node afterwards.
    const uint32_t first = w(kCache + RC_TABLES + inlined::linked_list::HEAD);
    g_log.clear();
    call(0x7880, {kCache, 0});
    call(0x7880, {kCache, 0x31337});
    EXPECT_TRUE(g_log.empty());
    call(0x7880, {kCache, k});
    EXPECT_EQ(w(kCache + RC_TABLES + inlined::linked_list::COUNT), 1u);
    // Read through the saved address: the removed node is left with key 0 and arena 0xFFFF.
    EXPECT_EQ(w(first + NODE_KEY), 0u);
    EXPECT_EQ(h(first + NODE_ARENA), 0xFFFFu);
    ASSERT_EQ(calls_to(sys::HEAP_DELETE).size(), 3u); // entries, data, node
    EXPECT_EQ(calls_to(sys::HEAP_DELETE)[2].args[1], first);
    EXPECT_EQ(find(k, 1), u"second");
}

TEST_F(TextLookup, BindsStoreIntoTheFontsSlotOrNowhere) {
    const uint32_t t = table("t", {{7, u"seven"}});
    const uint32_t fk = font("f");
    const uint32_t f = call(0x75FC, {kCache, fk});
    const uint32_t req = 0x08840000;
    // The request's words are table key, font key, text key and slot number. Slots are 4 bytes
    // each, so slot 4 lies at +16 and slot 5 at +20.
    kit::plant32(req, {t, fk, 7, 4});
    const uint32_t bound = call(0x7C78, {kCache, req});
    EXPECT_EQ(wstr(bound), u"seven");
    EXPECT_EQ(w(f + FONT_SLOTS + 16), bound);
    kit::plant32(req, {t, fk, 8, 5});
    EXPECT_EQ(call(0x7C78, {kCache, req}), 0x000E6290u); // the fallback text
    EXPECT_EQ(w(f + FONT_SLOTS + 20), 0x000E6290u);
    // This bind takes its text as an argument, so the bad table and text keys don't matter. It
    // returns the font, not the text, and a null text is stored as 0.
    kit::plant32(req, {0xBAD, fk, 0xBAD, 0});
    EXPECT_EQ(call(0x7CD4, {kCache, req, 0}), f);
    EXPECT_EQ(w(f + FONT_SLOTS), 0u);
    EXPECT_EQ(call(0x7CD4, {kCache, req, 0xE7000}), f);
    EXPECT_EQ(w(f + FONT_SLOTS), 0xE7000u);
    // A font the cache does not hold: nothing stored, the text still found.
    const auto before = kit::bytes(f, FONT_SIZE);
    kit::plant32(req, {t, 0x4242, 7, 1});
    EXPECT_EQ(wstr(call(0x7C78, {kCache, req})), u"seven");
    EXPECT_EQ(call(0x7CD4, {kCache, req, 0xE7000}), 0u);
    EXPECT_EQ(kit::bytes(f, FONT_SIZE), before);
    // One count for each of the two binds that named the missing font.
    EXPECT_EQ(ui_dialogs_guard_count(UI_GUARD_NO_FONT), 2u);
}

class Placement : public TextLookup {
protected:
    static constexpr uint32_t R = 0x08840000;
    // The base set-up has to run first, because the table and the font go into the cache it
    // prepares.
    void SetUp() override {
        TextLookup::SetUp();
        tk = table("t", {{0x66, u"label"}});
        fk = font("f");
        f = call(0x75FC, {kCache, fk});
        kit::fill(R, 76, 0);
        kit::plant32(R, {tk, fk, 0x501, 0x66});
        // Fourteen floats fill +16 to +71: two triples, the pair 1.5 and 2.0 at +40, four more
        // values, then 120 and 16. The word at +72 completes the 76 bytes.
        kit::plant_f32(R + 16, {10, 20, 30, 1, 2, 3, 1.5f, 2.0f, 4, 5, 6, 7, 120, 16});
        psp_write32(R + 72, 0x80FF00FF);
    }
    uint32_t tk = 0, fk = 0, f = 0;
};

TEST_F(Placement, BothPlacementsBuildTheAttributeBlockAndReuseTheObject) {
    std::vector<std::vector<uint32_t>> blocks;
    // The block is copied while the call is running, because it lies in the placement's own stack
    // frame and isn't kept once that returns.
    answer(ui_text::COMPOSE, [&blocks](const Call& c) {
        std::vector<uint32_t> b;
        for (uint32_t k = 0; k < 16; ++k) b.push_back(psp_read32(c.args[2] + 4 * k));
        blocks.push_back(b);
        return 0u;
    });
    g_log.clear();
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    call(0x79DC, {kCache, R});
    std::vector<uint32_t> order;
    for (uint32_t a : callees())
        if (a == ui_text::COMPOSE || a == sys::HEAP_ALLOC) order.push_back(a);
    EXPECT_EQ(order, (std::vector<uint32_t>{sys::HEAP_ALLOC, ui_text::COMPOSE}));
    auto f2u = [](float x) { return psp_f2u(x); };
    // The pair at +40 isn't in the block: it is handed over by address as the fourth argument.
    // Words 12 to 14 are the constants 1.0, 1.0 and 0, and the request's last word closes the
    // block.
    const std::vector<uint32_t> want = {f2u(10), f2u(20), f2u(30), f2u(1), f2u(2), f2u(3), f2u(4), f2u(5),
                                        f2u(6),  f2u(7),  f2u(120), f2u(16), 0x3F800000, 0x3F800000, 0,
                                        0x80FF00FF};
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0], want);
    const Call rb = calls_to(ui_text::COMPOSE)[0];
    EXPECT_EQ(wstr(rb.args[1]), u"label");
    EXPECT_EQ(rb.args[2], sp - 208);
    EXPECT_EQ(rb.args[3], R + 40);
    const uint32_t obj = rb.args[0];
    // The placement made its object in the font's list under the request's third word, so a plain
    // find by 0x501 gives the same one.
    EXPECT_EQ(obj, call(0x642C, {f, 0x501}));
    // The given text, same key: the same object; +0 and +12 never read.
    psp_write32(R + 0, 0xDEADBEEF);
    psp_write32(R + 12, 0xDEADBEEF);
    const uint32_t given = wtext(u"given");
    g_log.clear();
    call(0x7B34, {kCache, R, given});
    EXPECT_TRUE(calls_to(sys::HEAP_ALLOC).empty());
    EXPECT_EQ(calls_to(ui_text::COMPOSE)[0].args[0], obj);
    EXPECT_EQ(calls_to(ui_text::COMPOSE)[0].args[1], given);
    EXPECT_EQ(blocks[1], want);
    // A null text is passed on as 0, with no fallback put in its place.
    call(0x7B34, {kCache, R, 0});
    EXPECT_EQ(calls_to(ui_text::COMPOSE)[1].args[1], 0u);
    // Another object key gets another object.
    psp_write32(R + 8, 0x502);
    call(0x7B34, {kCache, R, given});
    EXPECT_NE(calls_to(ui_text::COMPOSE)[2].args[0], obj);
}

TEST_F(Placement, WithoutAFontOrAnObjectNothingIsPlaced) {
    psp_write32(R + 4, 0x4242);
    g_log.clear();
    call(0x79DC, {kCache, R});
    call(0x7B34, {kCache, R, 0});
    EXPECT_TRUE(calls_to(ui_text::COMPOSE).empty());
    EXPECT_TRUE(calls_to(sys::HEAP_ALLOC).empty());
    psp_write32(R + 4, fk);
    // The font is valid again, so the refused allocation alone stops this placement.
    g_alloc_ok = [](uint32_t) { return false; };
    call(0x79DC, {kCache, R});
    EXPECT_TRUE(calls_to(ui_text::COMPOSE).empty());
    // Three placements were refused, two for the font and one for memory, yet the count is 4, so
    // it isn't simply one per placement.
    EXPECT_EQ(ui_dialogs_guard_count(UI_GUARD_NO_TEXT_OBJECT), 4u);
    // The next placement with room goes through.
    g_alloc_ok = nullptr;
    call(0x79DC, {kCache, R});
    EXPECT_EQ(calls_to(ui_text::COMPOSE).size(), 1u);
}

} // namespace
