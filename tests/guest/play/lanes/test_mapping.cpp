// Lane mapping through the key layouts, the layout table the front-end
// reads, and the stick directions as lane buttons.
#include "lanes_kit.h"

using namespace lanes;

namespace {
// Checks how the guest turns a button word into a set of lanes, with bit i standing for lane i.
// The install call (0x76218) stores the address of one layout per style; 0x7512C then looks up the
// style's layout, sets the bit of each lane whose word shares a button with the input, and applies
// the style's lane mask. Separate routines turn the stick's direction bits into button bits that
// the layouts also contain. The layouts live in the save block, so each test plants them after the
// install.
struct MapCase {
    uint32_t style, mask, buttons, lanes;
};

// The save block's default layouts, as a new save block gets them.
void plant_default_layouts() {
    // A layout is nine words, one per lane, and a zero word leaves its lane without a button. This
    // first one serves style 2, which plays lanes 2 to 6.
    kit::plant32(data_progress::globals::KEY_LAYOUTS, {0, 0, 0xC000C0, 0x100110, 0x208020, 0x1200, 0x6000, 0, 0});
    kit::plant32(data_progress::globals::KEY_LAYOUT_STYLE1,
                 {0, 0x100, 0xC000C0, 0x100010, 0x208020, 0x1000, 0x6000, 0x200, 0});
    kit::plant32(data_progress::globals::KEY_LAYOUT_STYLE0,
                 {0x800080, 0x100, 0x400040, 0x100010, 0x208020, 0x1000, 0x4000, 0x200, 0x2000});
}

struct Mapping : Fixture {
    void SetUp() override {
        Fixture::SetUp();
        call(0x76218, {kLaneInput});
        plant_default_layouts();
    }
};
} // namespace

TEST_F(Mapping, InstallStoresTheThreeLayoutsTheFrontEndReads) {
    // Styles 0, 1 and 2 point to layouts 36 bytes apart, which is nine words each, with style 0 at
    // the highest address.
    EXPECT_EQ(w32(0xF40E8), 0x134364u);
    EXPECT_EQ(w32(0xF40EC), 0x134340u);
    EXPECT_EQ(w32(0xF40F0), 0x13431Cu);
    EXPECT_EQ(call(0x750F4, {kLaneInput, 0x101}), 0x134340u);
    // 0x202 is reduced to style 2, whose mask 0x07C has bits 2 to 6 set.
    EXPECT_EQ(call(0x75110, {kLaneInput, 0x202}), 0x07Cu);
}

TEST_F(Mapping, ButtonWordsBecomeLaneSetsPerStyleAndLayout) {
    // For example, 0x6000 under style 0 holds 0x4000 from lane 6's word and 0x2000 from lane 8's,
    // so the result is 0x040 + 0x100 = 0x140.
    const MapCase cases[] = {
        {0, 0x1FF, 0, 0},
        {0, 0x1FF, 0x80, 0x001},            // left
        {0, 0x1FF, 0x8000, 0x010},          // square
        {0, 0x1FF, 0x200000, 0x010},        // stick right
        {0, 0x1FF, 0x20, 0x010},            // right
        {0, 0x1FF, 0x6000, 0x140},          // cross with circle
        {0, 0x1FF, 0x10, 0x008},            // up
        {0, 0x1FF, 0x100000, 0x008},        // stick up
        {0, 0x1FF, 0xFFFFFFFF, 0x1FF},
        {0, 0x0FF, 0x2000, 0},              // lane 8 disabled
        {0, 0xFE00, 0xFFFFFFFF, 0},         // mask bits above 8 never show
        {2, 0x07C, 0x40, 0x004},            // down
        {2, 0x07C, 0x80, 0x004},            // left shares lane 2
        {2, 0x07C, 0x100, 0x008},           // L
        {2, 0x07C, 0x200, 0x020},           // R
        {2, 0x07C, 0x4000, 0x040},          // cross
        {2, 0x07C, 0x10, 0x008},            // up
        {0x102, 0x07C, 0x4000, 0x040},      // style taken modulo 256
        {1, 0x0FE, 0x200, 0x080},
        {1, 0x0FE, 0x10, 0x008},
    };
    for (const MapCase& c : cases) {
        // Masks are 16 bits per style. The index is cut to 8 bits just as the guest does it, so
        // style 0x102 plants the mask of style 2.
        kit::plant16(LN_LANE_MASKS + 2 * (c.style & 0xFF), {(uint16_t)c.mask});
        // T3 is a scratch register in the usual MIPS convention, yet this routine has to leave it
        // unchanged.
        psp_cpu.gpr[PSP_T3] = 0x7777;
        EXPECT_EQ(call(0x7512C, {kLaneInput, c.buttons, c.style}), c.lanes)
            << "style " << c.style << " buttons " << std::hex << c.buttons;
        EXPECT_EQ(psp_cpu.gpr[PSP_T3], 0x7777u);
    }
}

TEST_F(Mapping, ABitInTwoLayoutWordsSetsBothLanes) {
    // 0x20 sits in words 0, 4 and 8, which gives 0x001 + 0x010 + 0x100 = 0x111; the search does
    // not stop at the first match.
    kit::plant32(data_progress::globals::KEY_LAYOUT_STYLE0, {0x20, 0, 0, 0, 0x20, 0, 0, 0, 0x4020});
    EXPECT_EQ(call(0x7512C, {kLaneInput, 0x20, 0}), 0x111u);
    EXPECT_EQ(call(0x7512C, {kLaneInput, 0x4000, 0}), 0x100u);
}

TEST_F(Mapping, AStyleWithoutATableGivesNoLanes) {
    EXPECT_EQ(call(0x7512C, {kLaneInput, 0xFFFFFFFF, 3}), 0u);
    EXPECT_EQ(call(0x750F4, {kLaneInput, 3}), 0u);
    // Style 3 is one past the last table, and each of the two calls adds one guard hit.
    EXPECT_EQ(play_lanes_guard_count(LN_GUARD_STYLE), 2u);
}

TEST_F(Mapping, StickDirectionsBecomeLaneButtonsAndKeepA2A3) {
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0xF0, 0xF00000}, {0x0F, 0}, {0xF00, 0}, {0x10, 0x100000}, {0x20, 0x200000},
        {0x40, 0x400000}, {0x80, 0x800000}, {0x50, 0x500000}};
    for (auto [stick, bits] : cases) {
        psp_write32(sys::globals::PAD_STICK_PRESSED, stick);
        // The held word is the pressed word with bits 4 to 7 flipped, so a routine that read the
        // wrong one would fail. Only those four bits count and they move up by 16: 0x50 becomes
        // 0x500000.
        psp_write32(sys::globals::PAD_STICK_HELD, stick ^ 0xF0);
        psp_cpu.gpr[PSP_A2] = 0x1111;
        psp_cpu.gpr[PSP_A3] = 0x2222;
        EXPECT_EQ(call(0x75888), bits) << std::hex << stick;
        EXPECT_EQ(call(0x758E0), ((stick ^ 0xF0) & 0xF0) << 16);
        EXPECT_EQ(psp_cpu.gpr[PSP_A2], 0x1111u);
        EXPECT_EQ(psp_cpu.gpr[PSP_A3], 0x2222u);
    }
}
