// The item refresh: range, capture, layered depth, tint, kind steps and the
// items it skips or hides.
#include "screens_kit.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/text/exports.h"

namespace {

using scr::calls_to;
using scr::kPage;
using scr::w;

constexpr uint32_t kElement = 0x08830000, kEntry = 0x08831000;
constexpr uint32_t kColour = 0x80112233;

// Each item gets a text object of its own, so the text address in a logged call tells which item
// it was made for.
uint32_t text_of(uint32_t i) { return scr::text_object(0x10 + i); }

// n items, item j following anchor j (bound, element kElement + 0x40 j), with
// a text and kind `kind`.
void world(int n, int32_t kind = 0) {
    // The tables must exist before items and anchors are bound. Anchor j gets part 1 + j and x =
    // 10 + j, so item 1 is expected with part 2 and x 11.
    scr::setup();
    scr::tables(n, n);
    for (int j = 0; j < n; ++j) {
        const uint32_t u = (uint32_t)j;
        scr::bind(u, kElement + 0x40 * u, (int16_t)(1 + j), kEntry + 0x200 * u,
                  {10.0f + j, 20, 3, 2, 0.5f, 100, 30}, kColour);
        const uint32_t it = scr::item(u);
        psp_write16(it + ITEM_ANCHOR, u);
        psp_write32(it + ITEM_TEXT, text_of(u));
        psp_write32(it + ITEM_KIND, (uint32_t)kind);
    }
}

// Lists the texts in the order they were positioned. A skipped or hidden item is never positioned,
// so it is missing from this list.
std::vector<uint32_t> positioned() {
    std::vector<uint32_t> out;
    for (const auto& c : calls_to(ui_text::SET_POSITION)) out.push_back(c.args[0]);
    return out;
}

TEST(ItemRefresh, OneItemOrAllItemsInOrder) {
    struct Case {
        int count;
        uint32_t index;
        std::vector<uint32_t> texts;
    };
    // The index is read as signed: any negative value, 0x80000000 as well as 0xFFFFFFFF, means all
    // items in rising order. With no items, the full pass does nothing.
    const Case cases[] = {
        {5, 3, {text_of(3)}},
        {5, 0xFFFFFFFF, {text_of(0), text_of(1), text_of(2), text_of(3), text_of(4)}},
        {5, 0x80000000, {text_of(0), text_of(1), text_of(2), text_of(3), text_of(4)}},
        {5, 4, {text_of(4)}},
        {0, 0xFFFFFFFF, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        world(c.count);
        scr::call(0x43E2C, {kPage, c.index});
        EXPECT_EQ(positioned(), c.texts);
    }
}

TEST(ItemRefresh, IndexPastTheCountIsSkipped) {
    world(5);
    // Slot 5 points to a real item, so only the comparison with the count can reject index 5; a
    // null check alone would let it through.
    psp_write32(kPage + ui_windows::menu_page::ITEMS + 20, scr::item(0)); // a stale pointer past the count
    scr::call(0x43E2C, {kPage, 5});
    EXPECT_TRUE(scr::g_log.empty());
    EXPECT_EQ(scr_guard_count(SCR_GUARD_ITEM), 1u);
}

TEST(ItemRefresh, CapturesThePartAndHandsPositionScaleColourBoxAndShow) {
    // Kind 5 adds just the clip step, which is why SET_CLIP stands between SET_COLOUR and APPLY in
    // the list below.
    world(2, 5);
    const uint32_t it = scr::item(1), text = text_of(1);
    scr::g_layer_values[kElement + 0x40] = 3;
    scr::call(0x43E2C, {kPage, 1});
    ASSERT_EQ(scr::callees(),
              (std::vector<uint32_t>{ui_layers::OBJECT_PART_ENTRY, ui_layers::PART_PLACEMENT, ui_layers::OBJECT_DEPTH_BASE,
                                                     ui_text::SET_POSITION, ui_text::SET_SCALE, ui_text::SET_COLOUR,
                                                     ui_text::SET_CLIP, ui_text::APPLY, ui_text::SET_SHOWN}));
    const auto part = scr::nth(ui_layers::OBJECT_PART_ENTRY, 0);
    EXPECT_EQ(part.args[0], scr::kLm);
    EXPECT_EQ(part.args[1], kElement + 0x40);
    EXPECT_EQ(part.args[2], 2u);
    EXPECT_EQ(scr::nth(ui_layers::PART_PLACEMENT, 0).args[2], kEntry + 0x200);
    EXPECT_EQ(scr::nth(ui_layers::OBJECT_DEPTH_BASE, 0).args[1], kElement + 0x40);
    EXPECT_EQ(scr::f(it + ITEM_CAP_X), 11.0f);
    // The depth is (entry depth + layer value - 1) x 256, here (3 + 3 - 1) x 256 = 1280.
    EXPECT_EQ(scr::f(it + ITEM_CAP_DEPTH), (3.0f + 2.0f) * 256.0f);
    EXPECT_EQ(scr::f(it + ITEM_CAP_W), 100.0f);
    EXPECT_EQ(w(it + ITEM_CAP_COLOUR), kColour);
    const auto pos = scr::nth(ui_text::SET_POSITION, 0);
    EXPECT_EQ(pos.args[0], text);
    // The text calls get addresses inside the item, not copied values: three position floats at
    // +96, two scale floats at +108 and the captured size at +116. The capture must therefore be
    // written before these calls.
    EXPECT_EQ(pos.args[1], it + 96);
    EXPECT_EQ(scr::nth(ui_text::SET_SCALE, 0).args[1], it + 108);
    EXPECT_EQ(scr::nth(ui_text::SET_COLOUR, 0).args[1], kColour);
    const auto box = scr::nth(ui_text::SET_CLIP, 0);
    EXPECT_EQ(box.args[1], it + 20);
    EXPECT_EQ(box.args[2], it + 116);
    EXPECT_EQ(scr::nth(ui_text::APPLY, 0).args[0], text);
    EXPECT_EQ(scr::nth(ui_text::SET_SHOWN, 0).args[0], text);
    EXPECT_EQ(scr::nth(ui_text::SET_SHOWN, 0).args[1], 1u);
}

TEST(ItemRefresh, LayeredDepth) {
    // layer value 0 gives the very large depth of (3 + 2^32) x 256
    for (auto [layer, depth] : {std::pair{1u, 768.0f}, {3u, 1280.0f}, {0u, (3.0f + 4294967296.0f) * 256.0f}}) {
        // Layer 1 adds nothing: 3 x 256 = 768. Layer 0 wraps in unsigned arithmetic to 0xFFFFFFFF,
        // which becomes 2^32 as a float.
        SCOPED_TRACE(layer);
        world(1);
        scr::g_layer_values[kElement] = layer;
        scr::call(0x43E2C, {kPage, 0});
        EXPECT_EQ(scr::f(scr::item(0) + ITEM_CAP_DEPTH), depth);
    }
}

TEST(ItemRefresh, TintTakesItsColourAndCombinesTheAlphas) {
    struct Case {
        uint32_t tint, captured, colour;
    };
    // A tint of 0 leaves the captured colour as it is. Otherwise red, green and blue come from the
    // tint, and the top bytes are multiplied on a scale of 255: 0x40 x 0x80 / 255 = 32, or 0x20,
    // while 0xFF keeps 0x80 whole.
    for (const Case c : {Case{0, 0x80112233, 0x80112233}, Case{0xFF0000FF, 0x80112233, 0x800000FF},
                         Case{0x40ABCDEF, 0x80112233, 0x20ABCDEF}, Case{0xFFABCDEF, 0xFF112233, 0xFFABCDEF}}) {
        SCOPED_TRACE(c.tint);
        world(1);
        psp_write32(scr::item(0) + ITEM_TINT, c.tint);
        // Binds anchor 0 again to replace the colour set by world(). The refresh reads it from the
        // anchor's part, so it must be in place before the call.
        scr::bind(0, kElement, 1, kEntry, {0, 0, 0, 1, 1, 1, 1}, c.captured);
        scr::call(0x43E2C, {kPage, 0});
        EXPECT_EQ(scr::nth(ui_text::SET_COLOUR, 0).args[1], c.colour);
    }
}

TEST(ItemRefresh, KindSteps) {
    struct Case {
        int32_t kind;
        std::vector<uint32_t> steps;
    };
    const uint32_t AR = ui_text::ALIGN_RIGHT, CX = ui_text::CENTRE_X, CY = ui_text::CENTRE_Y, BOX = ui_text::SET_CLIP;
    // Kind 4 is the two centring steps together. Kinds 5 to 12 all end with the clip box, after
    // their alignment or scroll step if they have one. Kinds outside 0..12 add no step, yet their
    // text is still applied and shown.
    const Case cases[] = {
        {0, {}}, {1, {AR}}, {2, {CX}}, {3, {CY}}, {4, {CX, CY}}, {5, {BOX}}, {6, {BOX}}, {7, {AR, BOX}},
        {8,
         {ui_text::SCROLL_RIGHT_ALIGNED, BOX}}, {9, {ui_text::SCROLL_RIGHT_ALIGNED, BOX}}, {10, {ui_text::SCROLL_RIGHT_ALIGNED, BOX}},
        {11, {ui_text::SCROLL_LEFT_ALIGNED, BOX}}, {12, {ui_text::SCROLL_CENTRED, BOX}}, {13, {}}, {-1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        world(1, c.kind);
        scr::call(0x43E2C, {kPage, 0});
        auto calls = scr::callees();
        const auto from = std::find(calls.begin(), calls.end(), ui_text::SET_COLOUR);
        const auto to = std::find(calls.begin(), calls.end(), ui_text::APPLY);
        ASSERT_TRUE(from != calls.end() && to != calls.end());
        // Only the calls strictly between SET_COLOUR and APPLY depend on the kind. The assertion
        // above must come first, since from + 1 is not valid if the colour call is missing.
        EXPECT_EQ(std::vector<uint32_t>(from + 1, to), c.steps);
        EXPECT_EQ(calls.back(), ui_text::SET_SHOWN);
    }
}

// Skipped: no anchor, no text, an empty item slot. Hidden: no element, no
// part, an anchor past the count or an empty anchor slot.
TEST(ItemRefresh, SkipsOrHidesItemsWithoutTheirPart) {
    // Items 0 to 6 each lack something different and item 7 is whole, so one pass over all of them
    // also shows that a bad item does not end the loop.
    world(8);
    psp_write16(scr::item(0) + ITEM_ANCHOR, 0xFFFF);
    psp_write32(scr::item(1) + ITEM_TEXT, 0);
    psp_write32(kPage + ui_windows::menu_page::ITEMS + 8, 0);
    psp_write32(scr::anchor(3) + ANCHOR_ELEMENT, 0);
    psp_write16(scr::anchor(4) + ANCHOR_PART, 9);
    psp_write16(scr::item(5) + ITEM_ANCHOR, 8);
    psp_write32(kPage + ui_windows::menu_page::ANCHORS + 24, 0);
    // Item 4 has an element but asks for a part its anchor was not bound to. The lookup fails
    // before anything is captured, so its 32 bytes must stay the same.
    const auto capture4 = kit::bytes(scr::item(4) + ITEM_CAP, 32);
    scr::call(0x43E2C, {kPage, 0xFFFFFFFF});
    std::vector<std::pair<uint32_t, uint32_t>> shows;
    for (const auto& c : calls_to(ui_text::SET_SHOWN)) shows.push_back({c.args[0], c.args[1]});
    // Items 0, 1 and 2 get no show or hide call at all, so the visibility of their texts is left
    // as it was.
    EXPECT_EQ(shows, (std::vector<std::pair<uint32_t, uint32_t>>{
                         {text_of(3), 0}, {text_of(4), 0}, {text_of(5), 0}, {text_of(6), 0}, {text_of(7), 1}}));
    EXPECT_EQ(positioned(), std::vector<uint32_t>{text_of(7)});
    EXPECT_EQ(kit::bytes(scr::item(4) + ITEM_CAP, 32), capture4);
    EXPECT_EQ(scr_guard_count(SCR_GUARD_ITEM), 1u);
    // The two anchor guards come from item 5, whose anchor 8 equals the count, and item 6, whose
    // slot is empty. An unbound anchor or a missing part counts none.
    EXPECT_EQ(scr_guard_count(SCR_GUARD_ANCHOR), 2u);
}

} // namespace
