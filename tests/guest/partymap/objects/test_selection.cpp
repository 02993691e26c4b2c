// Display selection, its pin and release, the offset by variant, the
// apply-by-key walk, and the element and bundle slot by kind.
#include "objects_kit.h"
#include "guest/gfx/display/exports.h"

using namespace pmo;
using ok::kEv;

namespace {

constexpr uint32_t kObject = 0x08A04000;

// The answers compute their results from their arguments, so a test can trace one selection
// through the whole chain: selection 5 asks for label 0x205, gets index 0x45, and the frame range
// written back is 0x8A to 0x91.
struct Selection : ok::ObjectsTest {
    void SetUp() override {
        ok::ObjectsTest::SetUp();
        // Label 0x2FF, which selection 0xFF asks for, is the one label answered as missing, with
        // all bits set.
        rk::answer(gfx_display::PART_INDEX_OF_LABEL,
                   [](const rk::Call& c) { return c.args[2] == 0x2FF ? 0xFFFFFFFFu : c.args[2] - 0x200 + 0x40; });
        rk::answer(gfx_display::PART_FRAME_RANGE, [](const rk::Call& c) {
            kit::plant16(c.args[3], {(uint16_t)(c.args[2] * 2), (uint16_t)(c.args[2] * 2 + 7)});
            return 0u;
        });
        rk::answer(gfx_display::SET_FRAME_RANGE, [](const rk::Call&) { return 0u; });
    }
    // Plants a kind 4 event whose slot word is 2, so the third bundle, 0xB2, is the one expected
    // in the calls. The display word directly follows the slot word. The log is cleared last, so a
    // test sees only the calls made after this.
    void event(int16_t selection, uint32_t display = kObject) {
        ok::plant_event(4, 0);
        kit::plant16(kEv + EV_SELECTION, {(uint16_t)selection});
        kit::plant32(kEv + EV_BUNDLES, {0xB0, 0xB1, 0xB2, 0xB3});
        kit::plant32(kEv + EV_SLOT, {2, display});
        rk::g_log.clear();
    }
    // Read as signed, because a pinned selection is stored as -1.
    int16_t selection() { return (int16_t)psp_read16(kEv + EV_SELECTION); }
};

TEST_F(Selection, AppliesThePartsFramesOnce) {
    event(9);
    // Built after the record is planted and before the call, so the selection halfword is the only
    // field allowed to differ afterwards.
    const kit::Untouched u(kEv, EV_SIZE, {{EV_KIND, 4}, {EV_SELECTION, 2}, {EV_BUNDLES, 16}, {EV_SLOT, 8}});
    // The upper half of the argument is noise: only 5 may reach the label and the stored
    // selection.
    rk::call(0x000A2D44, {kEv, 0x10005});
    EXPECT_TRUE(u.only({{EV_SELECTION, 2}}));
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{gfx_display::PART_INDEX_OF_LABEL, gfx_display::PART_FRAME_RANGE, gfx_display::SET_FRAME_RANGE}));
    const auto part = rk::calls_to(gfx_display::PART_INDEX_OF_LABEL)[0];
    EXPECT_EQ(part.args[0], 0xB2u);
    EXPECT_EQ(part.args[1], kObject);
    EXPECT_EQ(part.args[2], 0x205u);
    EXPECT_EQ(rk::calls_to(gfx_display::PART_FRAME_RANGE)[0].args[2], 0x45u);
    const auto anim = rk::calls_to(gfx_display::SET_FRAME_RANGE)[0];
    // 0x45 * 2 = 0x8A, and 7 more is 0x91: the pair written through the range call's pointer
    // arrives as two separate arguments.
    EXPECT_EQ(anim.args[2], 0x8Au);
    EXPECT_EQ(anim.args[3], 0x91u);
    EXPECT_EQ(selection(), 5);
    // The same selection again, or any while pinned: nothing.
    for (int16_t cur : {5, -1}) {
        event(cur);
        rk::call(0x000A2D44, {kEv, 5});
        // With 5 current, the call for 5 is skipped and the call for 12 goes through, hence one
        // label lookup. With -1 current neither gets that far.
        rk::call(0x000A2D44, {kEv, 12});
        if (cur == 5) {
            EXPECT_EQ(rk::calls_to(gfx_display::PART_INDEX_OF_LABEL).size(), 1u); // only the 12
        } else {
            EXPECT_TRUE(rk::g_log.empty());
        }
    }
    // A missing part's index is handed on as it came.
    event(0);
    rk::call(0x000A2D44, {kEv, 0xFF});
    EXPECT_EQ(rk::calls_to(gfx_display::PART_FRAME_RANGE)[0].args[2], 0xFFFFFFFFu);
}

// Forcing takes the same label path as the ordinary call but stores -1 instead of the number. That
// value makes later ordinary calls do nothing until a release puts 0 back.
TEST_F(Selection, ForcedSelectionPinsAndReleases) {
    event(9);
    const kit::Untouched u(kEv, EV_SIZE, {{EV_KIND, 4}, {EV_SELECTION, 2}, {EV_BUNDLES, 16}, {EV_SLOT, 8}});
    rk::call(0x000A2DE4, {kEv, 5});
    EXPECT_TRUE(u.only({{EV_SELECTION, 2}}));
    EXPECT_EQ(rk::calls_to(gfx_display::PART_INDEX_OF_LABEL)[0].args[2], 0x205u);
    EXPECT_EQ(selection(), -1);
    rk::g_log.clear();
    rk::call(0x000A2D44, {kEv, 12});
    EXPECT_TRUE(rk::g_log.empty());
    // n = 0: pinned without re-applying.
    event(9);
    rk::call(0x000A2DE4, {kEv, 0});
    EXPECT_TRUE(rk::g_log.empty());
    EXPECT_EQ(selection(), -1);
    // Negative n, or no display object: released, nothing applied.
    for (auto [n, display] : {std::pair{0xFFFFu, kObject}, {0x8000u, kObject}, {3u, 0u}}) {
        event(-1, display);
        rk::call(0x000A2DE4, {kEv, n});
        EXPECT_TRUE(rk::g_log.empty());
        EXPECT_EQ(selection(), 0);
    }
    // The record is still the one from the last pass, with selection 0 and display word 0. Storing
    // 12 shows that the release lifted the pin.
    rk::call(0x000A2D44, {kEv, 12});
    EXPECT_EQ(selection(), 12);
}

TEST_F(Selection, OffsetByVariant) {
    // The variant is taken from bits 8 and up of the low half: 0 adds 8, 1 adds 40 and returns -2,
    // 2 adds nothing. 0x10000 behaves like 0 because its low half is 0. Starting from -3 makes the
    // sum cross zero, giving 5 and 37.
    for (auto [h, dy, v0] : {std::tuple{0u, 8, 0u}, {0x100u, 40, 0xFFFFFFFEu}, {0x200u, 0, 0u}, {0x10000u, 8, 0u}}) {
        event(0);
        kit::plant16(kObject + gfx_display::display_object::PLACE_Y, {(uint16_t)-3});
        EXPECT_EQ(rk::call(0x000A30FC, {kEv, h}), v0) << h;
        EXPECT_EQ((int16_t)psp_read16(kObject + gfx_display::display_object::PLACE_Y), -3 + dy) << h;
    }
}

TEST_F(Selection, ApplyByKeyWalksEveryInUseMatch) {
    constexpr uint32_t kMo = 0x08B00000;
    kit::fill(kMo, partymap_view::map_object::SLOTS + EV_SIZE * partymap_view::map_object::SLOT_COUNT, 0);
    auto rec = [](uint32_t i) { return kMo + partymap_view::map_object::SLOTS + EV_SIZE * i; };
    // Record 40 has the right key but is not in use. The display addresses lie 0x200 apart, so the
    // object in each logged call tells which record it came from.
    for (uint32_t i : {0u, 7u, 79u, 40u}) {
        kit::plant16(rec(i) + EV_PARAM, {0x1065});
        kit::plant16(rec(i) + EV_SELECTION, {9});
        kit::plant32(rec(i) + EV_DISPLAY, {kObject + 0x200 * i});
        kit::plant8(rec(i) + EV_IN_USE, {(uint8_t)(i == 40 ? 0 : 1)});
    }
    // In use, but its key shares only the low byte with 0x1065, so a comparison narrower than the
    // halfword would wrongly pick it.
    kit::plant16(rec(3) + EV_PARAM, {0x0065});
    kit::plant8(rec(3) + EV_IN_USE, {1});
    kit::plant32(rec(3) + EV_DISPLAY, {kObject});
    // Both arguments carry noise above their low halves: the key is 0x1065 and the selection 3.
    // Each match ends up pinned at -1, as after a forced selection.
    rk::call(0x000A21BC, {kMo, 0x21065, 0x10003});
    std::vector<uint32_t> objects;
    for (const rk::Call& c : rk::calls_to(gfx_display::PART_INDEX_OF_LABEL)) {
        objects.push_back(c.args[1]);
        EXPECT_EQ(c.args[2], 0x203u);
    }
    EXPECT_EQ(objects, (std::vector<uint32_t>{kObject, kObject + 0x200 * 7, kObject + 0x200 * 79}));
    EXPECT_EQ((int16_t)psp_read16(rec(7) + EV_SELECTION), -1);
    EXPECT_EQ(psp_read16(rec(40) + EV_SELECTION), 9u);
    EXPECT_EQ(psp_read16(rec(3) + EV_SELECTION), 0u);
    rk::g_log.clear();
    // 0xFFFF is negative as a halfword, so the matches are released to 0 with no display call.
    rk::call(0x000A21BC, {kMo, 0x1065, 0xFFFF});
    EXPECT_TRUE(rk::g_log.empty());
    EXPECT_EQ(psp_read16(rec(7) + EV_SELECTION), 0u);
}

// Every branch, reached through the module's table by kind.
TEST_F(Selection, ElementAndSlotByKind) {
    static constexpr uint32_t branches[] = {0x000A2FA8, 0x000A2FBC, 0x000A2FD0, 0x000A2FE4, 0x000A2FF8,
                                            0x000A300C, 0x000A3020, 0x000A3034, 0x000A3048, 0x000A305C,
                                            0x000A3070, 0x000A3084, 0x000A30C0, 0x000A30D4, 0x000A30E8};
    // Kind k + 1 reaches branch k % 15, walked backwards from kind 30.
    for (uint32_t k = 0; k < 30; ++k) kit::plant32(ELEMENT_BRANCHES + 4 * k, {branches[(29 - k) % 15]});
    // The first table's byte at 0x12 is 0xFE, which must be read as signed -2. It then indexes the
    // second table two bytes before its start, where the 3 lies that the 0x000A3084 row expects as
    // slot.
    kit::plant8(SLOT_FIRST + 0x12, {0xFE});
    kit::plant8(SLOT_SECOND - 2, {3});
    struct Row { uint32_t branch, p, element, slot; };
    // Two branches also look at the parameter. 0x000A2FA8 and 0x000A2FBC give an element only when
    // the high byte is 0 or 1, and 0x000A30C0 goes by bits 4 to 7: 0x05 gives 3, 0x15 gives 2,
    // 0x35 gives 1, the others shown 0.
    const Row rows[] = {
        {0x000A2FA8, 0x0023, 10, 0}, {0x000A2FA8, 0x0123, 10, 0}, {0x000A2FA8, 0x0223, 0, 0},
        {0x000A2FBC, 0x01FF, 11, 0}, {0x000A2FBC, 0x8000, 0, 0},  {0x000A2FD0, 0, 14, 0},
        {0x000A2FE4, 0, 5, 0},       {0x000A2FF8, 0, 6, 0},       {0x000A300C, 0, 7, 0},
        {0x000A3020, 0, 4, 0},       {0x000A3034, 0, 8, 0},       {0x000A3048, 0, 9, 0},
        {0x000A305C, 0, 12, 0},      {0x000A3070, 0, 13, 0},      {0x000A3084, 0x12, 0, 3},
        {0x000A30C0, 0x05, 3, 0},    {0x000A30C0, 0x15, 2, 0},    {0x000A30C0, 0x25, 0, 0},
        {0x000A30C0, 0x35, 1, 0},    {0x000A30C0, 0x45, 0, 0},    {0x000A30D4, 0, 15, 0},
        {0x000A30E8, 0, 14, 0},
    };
    for (const Row& row : rows) {
        uint32_t kind = 0;
        // There is no break, so the last match wins and the rows run on kinds 16 to 30: the first
        // branch gives kind 30, the last one kind 16.
        for (uint32_t k = 0; k < 30; ++k)
            if (branches[(29 - k) % 15] == row.branch) kind = k + 1;
        ok::plant_event(kind, row.p);
        // 7 is not a slot any row expects, so a 0 read back afterwards must have been written by
        // the call.
        kit::plant32(kEv + EV_SLOT, {7});
        EXPECT_EQ(rk::call(0x000A2F4C, {kEv, 0xF000 | kind, 0x10000 | row.p}), row.element)
            << std::hex << row.branch << " " << row.p;
        EXPECT_EQ(psp_read32(kEv + EV_SLOT), row.slot) << std::hex << row.branch;
    }
    // Outside kinds 1..30: the default; 135: 5 and the slot untouched.
    for (uint32_t kind : {0u, 31u, 0xFFFu, 0x8000u}) {
        ok::plant_event(kind, 0);
        kit::plant32(kEv + EV_SLOT, {7});
        EXPECT_EQ(rk::call(0x000A2F4C, {kEv, kind, 0}), 14u) << kind;
        EXPECT_EQ(psp_read32(kEv + EV_SLOT), 0u);
    }
    // Kind 12 maps to the branch at 0x000A2FE4, which also returns 5 but sets the slot to 0. The
    // slot still holding 7 is therefore what shows that parameter 135 is decided before the table
    // is used.
    ok::plant_event(12, 135);
    kit::plant32(kEv + EV_SLOT, {7});
    EXPECT_EQ(rk::call(0x000A2F4C, {kEv, 12, 135}), 5u);
    EXPECT_EQ(psp_read32(kEv + EV_SLOT), 7u);
}

} // namespace
