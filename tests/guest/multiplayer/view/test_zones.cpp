// Zone codes, the item drawers, the zone activation's cases and item 18's
// part sets.
#include "view_kit.h"
#include "guest/data/progress/exports.h"
#include "guest/ui/layers/exports.h"

#include <cmath>

using namespace vk;

namespace {

// Scratch guest addresses for the two float inputs of the zone lookup, placed apart from the kit's
// board, manager and file areas so that planting them leaves the board alone.
constexpr uint32_t kPos = 0x08E00000, kDir = 0x08E00100;
// Indexed by item number. Items 18 to 24 each get a distinct handle, so a recorded FOCUS argument
// tells which item was drawn, for example 0x21000 for item 21.
constexpr uint32_t kH[25] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             0x18000, 0x19000, 0x20000, 0x21000, 0x22000, 0x23000, 0x24000};

// Runs the zone lookup at 0xA6F44 on a planted position and facing. Cells are 16 units wide, so x
// picks the column and y the row: (83, 63.9) reads row 3, column 5.
uint32_t zone(float x, float y, float fx, uint32_t index) {
    kit::plant_f32(kPos, {x, y, 0.0f});
    kit::plant_f32(kDir, {fx, 0.0f});
    return rk::call(0xA6F44, {kBoard, kPos, kDir, index});
}

// The shows on the layer manager: {part, loop}.
std::vector<std::pair<uint32_t, uint32_t>> shows() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const rk::Call& c : calls_to(ui_layers::RESTART_CURRENT_ANIMATION_ID)) out.push_back({c.args[1], c.args[2]});
    return out;
}

// Plants the handles that the drawers need before they focus or show anything. Tests of the
// no-element path leave this call out.
void give_handles() {
    for (uint32_t i = 18; i <= 24; ++i) set_handle(i, kH[i]);
}

} // namespace

TEST_F(ViewTest, ZoneCodesFromTheSecondGrid) {
    struct Row { int16_t cell; float fx; uint32_t code; };
    const float nan = std::nanf("");
    // Cells up to 100 come back unchanged, with negatives sign-extended. Cells 101 to 105 lie
    // between two zones and the sign of fx picks one: 101 gives 2 for fx below 0, otherwise 3. At
    // 105, an fx of exactly 0 still gives the lower code, 5. NaN lands on the higher code, and
    // cells from 106 up give 0.
    const Row rows[] = {
        {0, 0.0f, 0}, {7, 0.0f, 7}, {-3, 0.0f, (uint32_t)-3}, {100, 0.0f, 100}, {101, -0.5f, 2}, {101, 0.0f, 3},
        {101, nan, 3}, {102, -0.5f, 3}, {102, 0.0f, 4}, {102, nan, 4}, {103, -1.0f, 4}, {104, 1.0f, 5},
        {105, 0.0f, 5}, {105, 0.1f, 6}, {105, nan, 6}, {106, 0.0f, 0}, {200, 0.0f, 0},
    };
    for (const Row& r : rows) {
        set_grid2(3, 5, r.cell);
        EXPECT_EQ(zone(5 * 16 + 3.0f, 3 * 16 + 15.9f, r.fx, 0), r.code) << r.cell << " " << r.fx;
    }
    // Facing index 4 (low byte) answers 0 wherever; the position is clamped.
    set_grid2(3, 5, 7);
    EXPECT_EQ(zone(83.0f, 63.9f, 0.0f, 0x104), 0u);
    // 0x84 shares its low three bits with 4 but is a different low byte, so the cell's 7 comes
    // through. This rules out a narrower mask.
    EXPECT_EQ(zone(83.0f, 63.9f, 0.0f, 0x84), 7u);
    set_grid2(23, 0, 9);
    // Negative x clamps to column 0 and y 1000 to row 23, the last row.
    EXPECT_EQ(zone(-5.0f, 1000.0f, 0.0f, 0), 9u);
    set_grid2(0, 33, 11);
    EXPECT_EQ(zone(543.9f, 0.0f, 0.0f, 0), 11u);
    // 544 / 16 is 34, one past the last column, so it must read column 33 just as 543.9 does.
    EXPECT_EQ(zone(544.0f, 0.0f, 0.0f, 0), 11u);
    set_grid2(0, 32, 12);
    EXPECT_EQ(zone(527.9f, 0.0f, 0.0f, 0), 12u);
}

TEST_F(ViewTest, DrawersShowTheirVariantOnTheirOwnElement) {
    give_handles();
    struct Row { uint32_t fn, item, v, part, loop; };
    // The part is 0x200 plus the variant for each drawer here, while the loop flag depends on the
    // drawer: variant 2 loops for item 19 but not for items 21 and 18.
    const Row rows[] = {
        {0xA7184, 19, 0, 0x200, 1}, {0xA7184, 19, 2, 0x202, 1}, {0xA7184, 19, 3, 0x203, 0}, {0xA7184, 19, 1, 0x201, 0},
        {0xA71F4, 20, 0, 0x200, 1}, {0xA71F4, 20, 1, 0x201, 0}, {0xA7258, 21, 0, 0x200, 1}, {0xA7258, 21, 2, 0x202, 0},
        {0xA72BC, 22, 0, 0x200, 1}, {0xA72BC, 22, 1, 0x201, 0}, {0xA7320, 24, 0, 0x200, 1}, {0xA7320, 24, 1, 0x201, 1},
        {0xA7320, 24, 4, 0x204, 1}, {0xA7320, 24, 3, 0x203, 0}, {0xA70A8, 18, 0, 0x200, 1}, {0xA70A8, 18, 2, 0x202, 0},
    };
    for (const Row& r : rows) {
        g_log.clear();
        // The item 24 drawer shows nothing while variant 1 or 2 is stored, so one row's variant
        // must not carry over into the next.
        psp_write32(kBoard + RB_ITEM24_VARIANT, 0);
        rk::call(r.fn, {kBoard, r.v});
        ASSERT_EQ(calls_to(ui_layers::FOCUS).size(), 1u);
        EXPECT_EQ(calls_to(ui_layers::FOCUS)[0].args[1], kH[r.item]);
        EXPECT_EQ(shows(), (std::vector<std::pair<uint32_t, uint32_t>>{{r.part, r.loop}})) << std::hex << r.fn << " " << r.v;
    }
}

TEST_F(ViewTest, ItemEighteenDrawerWithThePendingRecord) {
    give_handles();
    struct Row { uint32_t v, pending; std::set<uint32_t> flags; uint32_t part, loop; bool cleared; };
    // With a pending record the part is 0x209 plus the variant, unless flag 886 is set and 885 is
    // clear, which brings back the plain 0x200 plus variant. Without a pending record the plain
    // part is used whatever the flags.
    const Row rows[] = {
        {1, 1, {886, 885}, 0x201, 1, true},  // 885 cleared first, then found clear
        {1, 1, {}, 0x20A, 1, false},
        {2, 1, {886, 885}, 0x20B, 0, false},
        {2, 1, {886}, 0x202, 0, false},
        {0, 1, {}, 0x209, 1, false},
        {2, 0, {}, 0x202, 0, false},
    };
    for (const Row& r : rows) {
        // Reloaded for each row because the CLEAR_FLAG fake really erases from this set.
        g_flags = r.flags;
        psp_write32(kBoard + RB_PENDING, r.pending);
        // Planted as 1 so that the 0 expected below must have been written by the drawer.
        psp_write32(kBoard + RB_ITEM18_STATE, 1);
        g_log.clear();
        rk::call(0xA70A8, {kBoard, r.v});
        EXPECT_EQ(shows(), (std::vector<std::pair<uint32_t, uint32_t>>{{r.part, r.loop}})) << r.v << " " << r.flags.size();
        EXPECT_EQ(psp_read32(kBoard + RB_ITEM18_VARIANT), r.v);
        EXPECT_EQ(psp_read32(kBoard + RB_ITEM18_STATE), 0u);
        // Variant 1 clears the flag without testing it first: the second row starts with no flags
        // and still records one call.
        EXPECT_EQ(calls_to(data_progress::CLEAR_FLAG).size(), r.cleared || (r.v == 1) ? 1u : 0u);
    }
}

TEST_F(ViewTest, ItemTwentyFourRestartsOnlyItsCountdownWhileActive) {
    give_handles();
    // Asking for variant 2 while 1 is shown does not switch to it. The request only sets the
    // countdown from 3 back to 90, and the stored variant stays 1.
    for (uint32_t shown : {1u, 2u}) {
        psp_write32(kBoard + RB_ITEM24_VARIANT, shown);
        psp_write16(kBoard + RB_ITEM24_COUNTDOWN, 3);
        g_log.clear();
        rk::call(0xA7320, {kBoard, 2});
        EXPECT_TRUE(g_log.empty());
        EXPECT_EQ(psp_read16(kBoard + RB_ITEM24_COUNTDOWN), 90u);
        EXPECT_EQ(psp_read32(kBoard + RB_ITEM24_VARIANT), shown);
    }
    psp_write32(kBoard + RB_ITEM24_VARIANT, 0);
    psp_write16(kBoard + RB_ITEM24_COUNTDOWN, 0);
    g_log.clear();
    rk::call(0xA7320, {kBoard, 2});
    EXPECT_EQ(shows(), (std::vector<std::pair<uint32_t, uint32_t>>{{0x202, 0}}));
    EXPECT_EQ(psp_read32(kBoard + RB_ITEM24_VARIANT), 2u);
    EXPECT_EQ(psp_read16(kBoard + RB_ITEM24_COUNTDOWN), 90u);
}

TEST_F(ViewTest, DrawersWithoutAnElementChangeNothing) {
    g_flags = {885, 886};
    psp_write32(kBoard + RB_PENDING, 1);
    psp_write32(kBoard + RB_ITEM24_VARIANT, 0);
    // Comparing the whole board also catches stray writes to the variants, the state and the
    // countdown. No handles are planted in this test.
    const auto before = kit::bytes(kBoard, RB_SIZE);
    for (uint32_t fn : {0xA70A8u, 0xA7184u, 0xA71F4u, 0xA7258u, 0xA72BCu, 0xA7320u, 0xA75DCu})
        for (uint32_t v : {1u, 2u}) rk::call(fn, {kBoard, v, v});
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(kit::bytes(kBoard, RB_SIZE), before);
    // Variant 1 with a pending record would normally clear 885, so both flags surviving shows that
    // the handle check comes before the flag work.
    EXPECT_EQ(g_flags.size(), 2u);
}

TEST_F(ViewTest, ZoneActivationRunsTheCaseOfTheZoneThroughTheModuleTable) {
    give_handles();
    const uint32_t cases[7] = {0xA74B4, 0xA74E0, 0xA7508, 0xA7530, 0xA7558, 0xA7580, 0xA75A0};
    // The activation jumps through this table in guest memory, so it must be planted before the
    // call. Entry k serves zone code k + 2.
    kit::plant32(MV_ZONE_CASES, {cases[0], cases[1], cases[2], cases[3], cases[4], cases[5], cases[6]});
    for (uint32_t k = 0; k < 7; ++k) psp_write16(kBoard + RB_SWITCHES + 2 * k, 1);
    psp_write32(sys::globals::PAD_PRESSED, 0x2000);
    // The extra held bits 0x0F00 must not block the activation, unlike 0x1000, 0x4000 and 0x8000
    // in the next test.
    psp_write32(sys::globals::PAD_HELD, 0x2000 | 0x0F00);
    struct Row { uint32_t code; uint32_t result; uint32_t handle, part, loop; };
    // The result is the code minus 1. Code 7 answers 6 but touches no element, which the handle of
    // 0 marks.
    const Row rows[] = {
        {2, 1, kH[18], 0x201, 1}, {3, 2, kH[19], 0x203, 0}, {4, 3, kH[20], 0x201, 0}, {5, 4, kH[21], 0x201, 0},
        {6, 5, kH[22], 0x201, 0}, {7, 6, 0, 0, 0},         {8, 7, kH[24], 0x202, 0},
    };
    for (const Row& r : rows) {
        set_grid2(1, 1, (int16_t)r.code);
        // 20 / 16 truncates to 1 on both axes, which is the cell set just above.
        kit::plant_f32(kPos, {20.0f, 20.0f, 5.0f});
        kit::plant_f32(kDir, {1.0f, 0.0f});
        g_log.clear();
        psp_write32(kBoard + RB_ITEM24_VARIANT, 0);
        EXPECT_EQ(rk::call(0xA73F4, {kBoard, kPos, kDir, 0x100}), r.result) << r.code;
        if (r.handle) {
            ASSERT_EQ(calls_to(ui_layers::FOCUS).size(), 1u);
            EXPECT_EQ(calls_to(ui_layers::FOCUS)[0].args[1], r.handle);
            EXPECT_EQ(shows(), (std::vector<std::pair<uint32_t, uint32_t>>{{r.part, r.loop}}));
        } else {
            EXPECT_TRUE(calls_to(ui_layers::FOCUS).empty());
        }
    }
    // A switch of 0 ends through the common exit with 0.
    for (uint32_t k = 0; k < 7; ++k) {
        // One switch is off at a time and is restored at the end of the pass, so each case is
        // shown to read its own halfword.
        psp_write16(kBoard + RB_SWITCHES + 2 * k, 0);
        set_grid2(1, 1, (int16_t)(k + 2));
        g_log.clear();
        EXPECT_EQ(rk::call(0xA73F4, {kBoard, kPos, kDir, 0}), 0u) << k;
        EXPECT_TRUE(calls_to(ui_layers::FOCUS).empty());
        psp_write16(kBoard + RB_SWITCHES + 2 * k, 1);
    }
}

TEST_F(ViewTest, ZoneActivationNeedsAFreshCircleAloneAndACaseCode) {
    give_handles();
    kit::plant32(MV_ZONE_CASES, {0xA74B4, 0xA74E0, 0xA7508, 0xA7530, 0xA7558, 0xA7580, 0xA75A0});
    for (uint32_t k = 0; k < 7; ++k) psp_write16(kBoard + RB_SWITCHES + 2 * k, 1);
    kit::plant_f32(kPos, {20.0f, 20.0f, 0.0f});
    kit::plant_f32(kDir, {1.0f, 0.0f});
    set_grid2(1, 1, 2);
    struct Row { uint32_t pressed, held; int16_t code; };
    // The first four rows keep the valid code 2 and spoil the pad: no new press, or another button
    // held too. The last four have the press but use codes outside 2 to 8.
    const Row rows[] = {
        {0x0000, 0x2000, 2}, {0x2000, 0x3000, 2}, {0x2000, 0x6000, 2}, {0x2000, 0xA000, 2},
        {0x2000, 0x20F0, 1}, {0x2000, 0, 9},      {0x2000, 0, -1},     {0x2000, 0, 0},
    };
    for (const Row& r : rows) {
        psp_write32(sys::globals::PAD_PRESSED, r.pressed);
        psp_write32(sys::globals::PAD_HELD, r.held);
        set_grid2(1, 1, r.code);
        g_log.clear();
        EXPECT_EQ(rk::call(0xA73F4, {kBoard, kPos, kDir, 0}), 0u);
        EXPECT_TRUE(calls_to(ui_layers::FOCUS).empty());
    }
}

TEST_F(ViewTest, ItemEighteenPartSets) {
    set_handle(18, kH[18]);
    struct Row { uint32_t entry, part, loop; };
    // Each entry point has its part and loop flag built in. The parts form four sets of three,
    // with loop flags 1, 1, 0 in each set.
    const Row rows[] = {
        {0xA76BC, 0x200, 1}, {0xA76D4, 0x201, 1}, {0xA76EC, 0x202, 0}, {0xA7704, 0x203, 1},
        {0xA771C, 0x204, 1}, {0xA7734, 0x205, 0}, {0xA774C, 0x206, 1}, {0xA7764, 0x207, 1},
        {0xA777C, 0x208, 0}, {0xA7794, 0x209, 1}, {0xA77AC, 0x20A, 1}, {0xA77C4, 0x20B, 0},
    };
    for (const Row& r : rows) {
        psp_write32(kBoard + RB_ITEM18_STATE, 1);
        // An arbitrary marker: unlike the drawer at 0xA70A8, these entries must leave the stored
        // variant alone while still resetting the state.
        psp_write32(kBoard + RB_ITEM18_VARIANT, 7);
        g_log.clear();
        rk::call(r.entry, {kBoard});
        EXPECT_EQ(shows(), (std::vector<std::pair<uint32_t, uint32_t>>{{r.part, r.loop}})) << std::hex << r.entry;
        EXPECT_EQ(psp_read32(kBoard + RB_ITEM18_STATE), 0u);
        EXPECT_EQ(psp_read32(kBoard + RB_ITEM18_VARIANT), 7u);
        EXPECT_TRUE(calls_to(data_progress::CLEAR_FLAG).empty());
    }
    g_log.clear();
    // Set 4 with variant 1 gives 0x20A, which matches 0x200 + 3 * (4 - 1) + 1.
    rk::call(0xA75DC, {kBoard, 4, 1});
    EXPECT_EQ(shows(), (std::vector<std::pair<uint32_t, uint32_t>>{{0x20A, 1}}));
}
