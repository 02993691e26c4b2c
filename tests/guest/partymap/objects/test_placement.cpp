// Placement of the counter companions and the animation-end check.
#include "objects_kit.h"

using namespace pmo;
using ok::kEv;

namespace {

// The objects are 0x200 apart, the same 512 bytes that event() fills for each, so filling one does
// not spill into the next.
constexpr uint32_t kM = 0x09200000, kA = 0x09200200, kB = 0x09200400, kC = 0x09200600, kD = 0x09200800;

struct Placement : ok::ObjectsTest {
    void event(uint32_t kind, float row) {
        ok::plant_event(kind, 0);
        kit::plant_f32(kEv + EV_POS_Y, {row});
        // Five neighbouring slots: label, overlay, units, tens, hundreds. The last is left empty.
        kit::plant32(kEv + EV_LABEL, {kA, kB, kC, kD, 0});
        kit::plant32(kEv + EV_DISPLAY, {kM});
        // Refilled on every call, so a test can call event() again and start from unplaced
        // companions.
        for (uint32_t o : {kM, kA, kB, kC, kD}) kit::fill(o, 512, ok::kMarker);
        kit::plant16(kM + gfx_display::display_object::FLAGS, {0x3003});
        kit::plant16(kM + gfx_display::display_object::PLACE, {100, (uint16_t)-50});
    }
    std::array<uint32_t, 4> at(uint32_t o) {
        return {psp_read16(o + gfx_display::display_object::FLAGS), psp_read16(o + gfx_display::display_object::PLACE),
                psp_read16(o + gfx_display::display_object::PLACE_Y),
                psp_read32(o + gfx_display::display_object::LAYER)};
    }
};

TEST_F(Placement, GateCompanionsBesideTheMainObject) {
    event(1, 3.9f);
    rk::call(0x000A3144, {kEv, 0xFFFFFFFE});
    // The base acts as -2: the unsigned sum wraps round to 105. The layers here fit 119 less 4 for
    // each whole row, so 3.9 counts as 3 and gives 107.
    const uint32_t layer = 0xFFFFFFFE + 107;
    // Offsets from the main object at (100, -50): the label is 48 to the right, units 90, tens 74,
    // and all three are 24 lower, at -26. The label has the main object's flags, while the digits
    // get 0x1001.
    EXPECT_EQ(at(kA), (std::array<uint32_t, 4>{0x3003, 148, (uint16_t)-26, layer}));
    EXPECT_EQ(at(kC), (std::array<uint32_t, 4>{0x1001, 190, (uint16_t)-26, layer}));
    EXPECT_EQ(at(kD), (std::array<uint32_t, 4>{0x1001, 174, (uint16_t)-26, layer}));
    event(1, 0.0f);
    rk::call(0x000A3144, {kEv, 0});
    EXPECT_EQ(psp_read32(kA + gfx_display::display_object::LAYER), 119u);
    // An empty slot is passed over; the others are placed.
    event(1, 0.0f);
    kit::plant32(kEv + EV_UNITS, {0});
    rk::call(0x000A3144, {kEv, 0});
    EXPECT_EQ(psp_read32(kD + gfx_display::display_object::LAYER), 119u);
    EXPECT_EQ(guard_count(GUARD_NO_OBJECT), 1u);
}

TEST_F(Placement, BlockOverlayOnTheMainObjectDigitsHidden) {
    event(23, 2.0f);
    rk::call(0x000A33C8, {kEv, 0});
    // No offset here: the overlay takes the main object's exact place and flags. Row 2 gives layer
    // 111.
    EXPECT_EQ(at(kB), (std::array<uint32_t, 4>{0x3003, 100, (uint16_t)-50, 111}));
    EXPECT_EQ(psp_read16(kC + gfx_display::display_object::FLAGS), 0x8000u);
    EXPECT_EQ(psp_read16(kD + gfx_display::display_object::FLAGS), 0x8000u);
    // Hiding a digit changes its flags and leaves its layer as it was.
    EXPECT_EQ(psp_read32(kC + gfx_display::display_object::LAYER), 0xEEEEEEEEu);
    EXPECT_EQ(psp_read16(kA + gfx_display::display_object::FLAGS), 0xEEEEu);
    // The hundreds test taken up at its label.
    kit::plant32(kEv + EV_HUNDREDS, {kA});
    // The full call above ran with this slot empty, so the hundreds object is planted and the code
    // entered midway.
    kit::call(0x000A3434, {kEv});
    EXPECT_EQ(psp_read16(kA + gfx_display::display_object::FLAGS), 0x8000u);
    kit::call(0x000A3440, {kEv});
}

TEST_F(Placement, AnimationEndFreesTheSelection) {
    struct Row { int32_t pos, end; bool clears; };
    // The selection is cleared once the position reaches or passes the end: 320 and 352 against
    // 320 do, 288 does not. The last row needs a signed compare, since -32 read as unsigned would
    // lie far beyond 0.
    for (const Row& row : {Row{320, 320, true}, Row{288, 320, false}, Row{352, 320, true}, Row{-32, 0, false}}) {
        event(4, 0);
        kit::plant16(kEv + EV_SELECTION, {0xFFFF});
        kit::plant32(kM + gfx_display::display_object::END, {(uint32_t)row.end, (uint32_t)row.pos});
        rk::call(0x000A3654, {kEv});
        EXPECT_EQ(psp_read16(kEv + EV_SELECTION), row.clears ? 0u : 0xFFFFu) << row.pos;
    }
    event(4, 0);
    // Without a main object there is no animation to ask about, so the selection keeps its marker.
    kit::plant32(kEv + EV_DISPLAY, {0});
    rk::call(0x000A3654, {kEv});
    EXPECT_EQ(psp_read16(kEv + EV_SELECTION), 0xEEEEu);
}

} // namespace
