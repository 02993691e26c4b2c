// The item anchor sync: capture, show or hide, and the layout per kind.
#include "screens_kit.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/text/exports.h"

#include <cmath>

namespace {

using scr::calls_to;
using scr::kPage;
using scr::w;

constexpr uint32_t kElement = 0x08830000, kEntry = 0x08831000, kText = 0x08850100;
// In order: x, y, depth, x scale, y scale, width and height, as the capture checks below read them
// back.
constexpr std::array<float, 7> kRect{10.0f, 20.0f, 3.0f, 2.0f, 0.5f, 100.0f, 12.0f};
constexpr uint32_t kColour = 0x80112233;

// Item 1 of 3 following anchor 2 of 3, which is bound.
void world(int32_t kind, float height = 12.0f) {
    // The tables come first because the binding and the item writes use their slots. Both scales
    // start at 7, so their reset to 1 by the layout can be seen.
    scr::setup();
    scr::tables(3, 3);
    auto rect = kRect;
    rect[6] = height;
    scr::bind(2, kElement, 5, kEntry, rect, kColour);
    const uint32_t it = scr::item(1);
    psp_write32(it + ITEM_KIND, (uint32_t)kind);
    psp_write16(it + ITEM_ANCHOR, 2);
    psp_write32(it + ITEM_TEXT, kText);
    psp_write32(it + ITEM_SCALE_X, scr::fw(7.0f));
    psp_write32(it + ITEM_SCALE_Y, scr::fw(7.0f));
}

std::vector<float> floats(uint32_t at, int n) {
    std::vector<float> out;
    for (int i = 0; i < n; ++i) out.push_back(scr::f(at + 4 * i));
    return out;
}

TEST(ItemSync, LaysTheItemOutByKind) {
    struct Case {
        int32_t kind;
        float height;
        std::vector<float> pos, rect2;
        float box_w, box_h;
    };
    const std::vector<float> cap_pos{10, 20, 3}, init_pos{0, 0, 1}, zero4{0, 0, 0, 0}, rect2{10, 20, 100, 12};
    const std::vector<float> kept4{91, 92, 93, 94};
    // Kinds 0 to 4 clear the second rectangle and take the captured size as the box, with a height
    // of at least 16: 12 becomes 16, 20 stays 20. Kinds 5 to 12 copy x, y, width and height into
    // the second rectangle and leave the box height 0; of those tried, only 6 and 7 keep the
    // width.
    const Case cases[] = {
        {0, 12.0f, cap_pos, zero4, 100, 16},
        {0, 20.0f, cap_pos, zero4, 100, 20},
        {0, 16.0f, cap_pos, zero4, 100, 16},
        {4, 12.0f, cap_pos, zero4, 100, 16},
        {5, 12.0f, cap_pos, rect2, 0, 0},
        {6, 12.0f, cap_pos, rect2, 100, 0},
        {7, 12.0f, cap_pos, rect2, 100, 0},
        {8, 12.0f, cap_pos, rect2, 0, 0},
        {12, 12.0f, cap_pos, rect2, 0, 0},
        // Modes outside 0..12 choose no placement rule: the second
        // rectangle keeps what it held.
        {13, 12.0f, init_pos, kept4, 0, 0},
        {-1, 12.0f, init_pos, kept4, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 100 + (int)c.height);
        world(c.kind, c.height);
        const uint32_t it = scr::item(1);
        // These values tell clearing from not touching: kinds 0 and 4 must turn them into zeros,
        // while 13 and -1 must leave them. They are planted after world(), which builds the item
        // anew.
        kit::plant_f32(it + ITEM_RECT2_X, {91, 92, 93, 94}); // left by an earlier layout
        // Only the low 16 bits of the item index count, so 0x10001 is item 1. A result of 1 means
        // that the item was laid out.
        EXPECT_EQ(scr::call(0x43B14, {kPage, 0x10001}), 1u);
        EXPECT_EQ(floats(it + ITEM_CAP, 6), (std::vector<float>{10, 20, 3, 2, 0.5f, 100}));
        EXPECT_EQ(w(it + ITEM_CAP_H), scr::fw(c.height));
        EXPECT_EQ(w(it + ITEM_CAP_COLOUR), kColour);
        // The layout copies the captured colour into the item's own colour word.
        EXPECT_EQ(w(it + ITEM_COLOUR), kColour);
        EXPECT_EQ(floats(it + ITEM_SCALE_X, 2), (std::vector<float>{1, 1}));
        EXPECT_EQ(floats(it + ITEM_X, 3), c.pos);
        EXPECT_EQ(floats(it + ITEM_RECT2_X, 4), c.rect2);
        EXPECT_EQ(scr::f(it + ITEM_BOX_W), c.box_w);
        EXPECT_EQ(w(it + ITEM_BOX_H), scr::fw(c.box_h));
        EXPECT_EQ(floats(it + 32, 3), (std::vector<float>{0, 0, 0}));
        // The text is shown once the part entry is found and before its placement is read, so a
        // failed lookup can never leave it shown by this call.
        ASSERT_EQ(scr::callees(),
                  (std::vector<uint32_t>{ui_layers::OBJECT_PART_ENTRY, ui_text::SET_SHOWN, ui_layers::PART_PLACEMENT}));
        const auto part = scr::nth(ui_layers::OBJECT_PART_ENTRY, 0);
        EXPECT_EQ(part.args[0], scr::kLm);
        EXPECT_EQ(part.args[1], kElement);
        EXPECT_EQ(part.args[2], 5u);
        EXPECT_EQ(scr::nth(ui_text::SET_SHOWN, 0).args[0], kText);
        EXPECT_EQ(scr::nth(ui_text::SET_SHOWN, 0).args[1], 1u);
        EXPECT_EQ(scr::nth(ui_layers::PART_PLACEMENT, 0).args[2], kEntry);
    }
}

TEST(ItemSync, DetachedItemIsLaidOutFromItsLastCapture) {
    world(2);
    const uint32_t it = scr::item(1);
    // 0xFFFF means the item follows no anchor. The sync then makes no calls, so the text's
    // visibility stays as it was, and it lays the item out from the stored capture.
    psp_write16(it + ITEM_ANCHOR, 0xFFFF);
    psp_write32(it + ITEM_CAP_H, scr::fw(9.0f));
    psp_write32(it + ITEM_CAP_COLOUR, 0x12345678);
    EXPECT_EQ(scr::call(0x43B14, {kPage, 1}), 1u);
    EXPECT_TRUE(scr::g_log.empty());
    // The captured height of 9 is raised to the minimum of 16, just as after a fresh capture.
    EXPECT_EQ(scr::f(it + ITEM_BOX_H), 16.0f);
    EXPECT_EQ(w(it + ITEM_COLOUR), 0x12345678u);
    EXPECT_EQ(scr::f(it + ITEM_SCALE_Y), 1.0f);
}

// No element, no part, an anchor past the count or an empty anchor slot:
// the text is hidden and nothing else of the item changes.
TEST(ItemSync, UnboundOrMissingAnchorHidesTheText) {
    // Variants 0 and 1 have a valid anchor with nothing usable bound to it and count no guard.
    // Variants 2 and 3 name an anchor that the page does not hold and count one.
    for (int variant = 0; variant < 4; ++variant) {
        SCOPED_TRACE(variant);
        world(0);
        const uint32_t it = scr::item(1);
        if (variant == 0) psp_write32(scr::anchor(2) + ANCHOR_ELEMENT, 0);
        if (variant == 1) psp_write16(scr::anchor(2) + ANCHOR_PART, 6);
        if (variant == 2) psp_write16(it + ITEM_ANCHOR, 3);
        if (variant == 3) psp_write32(kPage + ui_windows::menu_page::ANCHORS + 8, 0);
        // Copied after the variant's own change, so any difference found later was made by the
        // sync. All 128 bytes are compared, which covers the old capture too.
        const auto before = kit::bytes(it, 128);
        EXPECT_EQ(scr::call(0x43B14, {kPage, 1}), 0u);
        EXPECT_EQ(kit::bytes(it, 128), before);
        const auto shows = calls_to(ui_text::SET_SHOWN);
        ASSERT_EQ(shows.size(), 1u);
        EXPECT_EQ(shows[0].args[0], kText);
        EXPECT_EQ(shows[0].args[1], 0u);
        EXPECT_EQ(calls_to(ui_layers::PART_PLACEMENT).size(), 0u);
        EXPECT_EQ(scr_guard_count(SCR_GUARD_ANCHOR), variant >= 2 ? 1u : 0u);
    }
}

TEST(ItemSync, ItemWithoutTextIsLaidOutWithoutShowOrHide) {
    world(6);
    // The missing text only drops the show call: the part is still looked up, the item is laid out
    // and the result is still 1.
    psp_write32(scr::item(1) + ITEM_TEXT, 0);
    EXPECT_EQ(scr::call(0x43B14, {kPage, 1}), 1u);
    EXPECT_EQ(calls_to(ui_text::SET_SHOWN).size(), 0u);
    EXPECT_EQ(scr::f(scr::item(1) + ITEM_BOX_W), 100.0f);
}

TEST(ItemSync, ItemThePageDoesNotHoldIsLeftAlone) {
    // 3 equals the count, 0xFFFF is far past it, and 0 is within the count but has its slot
    // emptied below.
    for (uint32_t i : {3u, 0xFFFFu, 0u}) {
        SCOPED_TRACE(i);
        world(0);
        // Slot 3 gets a pointer to a readable block, so a missing count check would show as
        // changed bytes there. An item that is not held also gets no hide call, unlike an item
        // with a bad anchor.
        psp_write32(kPage + ui_windows::menu_page::ITEMS + 12, 0x08890000); // stale, past the count
        if (i == 0) psp_write32(kPage + ui_windows::menu_page::ITEMS, 0);
        const auto before = kit::bytes(0x08890000, 128);
        EXPECT_EQ(scr::call(0x43B14, {kPage, i}), 0u);
        EXPECT_TRUE(scr::g_log.empty());
        EXPECT_EQ(kit::bytes(0x08890000, 128), before);
        EXPECT_EQ(scr_guard_count(SCR_GUARD_ITEM), 1u);
    }
}

} // namespace
