// The player actor object, its poses and its placement on the board.
#include "draw_kit.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/multiplayer/grid/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

using namespace dk;

namespace {
// Name addresses in the order of the switch arms. The planted switch runs backwards, so id i
// expects entry 22 - i: id 13 takes entry 9, 0xF0D1C. A lookup that ignored the planted table
// would give another name.
const uint32_t k_bundle_names[23] = {0xF0C00, 0xF0C30, 0xF0C68, 0xF0C80, 0xF0C98, 0xF0CB0, 0xF0CC8, 0xF0CE4,
                                     0xF0D00, 0xF0D1C, 0xF0D34, 0xF0D4C, 0xF0D68, 0xF0D84, 0xF0DA0, 0xF0DBC,
                                     0xF0DDC, 0xF0DFC, 0xF0E1C, 0xF0E38, 0xF0E54, 0xF0E70, 0xF0E8C};
} // namespace

TEST_F(MpdTest, ConstructorValues) {
    // The fill makes untouched fields visible: +108 and the wanted byte must still read 0xA5 after
    // construction.
    kit::fill(kActor, MPA_SIZE, 0xA5);
    EXPECT_EQ(rk::call(0xAE614, {kActor}), kActor);
    EXPECT_EQ(psp_read32(kActor + MPA_CLASS), 0xF7300u);
    EXPECT_EQ(psp_read32(kActor + MPA_MGR), 0u);
    EXPECT_EQ(psp_read8(kActor + MPA_CONTROL), 1u);
    // -1 means that no pose is queued.
    EXPECT_EQ(r16(kActor + MPA_QUEUED), -1);
    EXPECT_EQ(r16(kActor + MPA_SHOWN), 0);
    EXPECT_EQ(rf(kActor + MPA_SCALE), 2.0f);
    EXPECT_EQ(rf(kActor + MPA_SCALE + 4), 1.5f);
    EXPECT_EQ(rf(kActor + MPA_ORIGIN), -32.0f);
    EXPECT_EQ(psp_read32(kActor + MPA_TIMER), 0u);
    EXPECT_EQ(psp_read16(kActor + MPA_COMPANION + MAC_ARENA), 0xFFFFu);
    EXPECT_EQ(psp_read8(kActor + MPA_COMPANION + MAC_DB_KEY), 1u);
    EXPECT_EQ(psp_read8(kActor + 108), 0xA5u); // not the class's
    EXPECT_EQ(psp_read8(kActor + MPA_WANTED), 0xA5u);
    // The companion's bundle is embedded in the actor, so it is constructed in place at an address
    // inside it.
    ASSERT_EQ(calls(gfx_bundles::CONSTRUCT).size(), 1u);
    EXPECT_EQ(calls(gfx_bundles::CONSTRUCT)[0].args[0], kActor + MPA_COMPANION + MAC_BUNDLE);
}

TEST_F(MpdTest, DestroyKeepsStorageUnlessBitZero) {
    rk::call(0xAE614, {kActor});
    clear_log();
    // A null actor returns before any callee is reached.
    rk::call(0xAE6F4, {0, 3});
    EXPECT_TRUE(rk::g_log.empty());
    // Flags 2 has bit 0 clear, so only the embedded bundle is destroyed. Flags 3 sets it, and the
    // actor's own storage is then freed after the bundle.
    rk::call(0xAE6F4, {kActor, 2});
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{gfx_bundles::DESTROY}));
    EXPECT_EQ(calls(gfx_bundles::DESTROY)[0].args[1], 2u);
    clear_log();
    rk::call(0xAE6F4, {kActor, 3});
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{gfx_bundles::DESTROY, sys::HEAP_DELETE}));
    EXPECT_EQ(calls(sys::HEAP_DELETE)[0].args[1], kActor);
}

TEST_F(MpdTest, ResetClearsTheStepState) {
    rk::call(0xAE614, {kActor});
    // Nonzero values in both step states, so the zeros checked below must come from the reset.
    kit::plant32(kActor, {3, 4, 5, 6});
    kit::plant32(kActor + MPA_COMPANION + MAC_STATE, {2, 1, 7, 8});
    // Written: the step state (+0..+15), the manager (+116), the board
    // (+120), the companion's manager (+128 + 8) and its step state (+128 + 12..27).
    kit::Untouched actor(kActor, 3540, {{0, 16}, {128 + 12, 16}});
    rk::call(0xAE760, {kActor, kMgr, kBoard});
    EXPECT_TRUE(actor.only({{0, 16}, {116, 8}, {136, 4}, {140, 16}}));
    for (uint32_t w = 0; w < 16; w += 4) {
        EXPECT_EQ(psp_read32(kActor + w), 0u);
        EXPECT_EQ(psp_read32(kActor + MPA_COMPANION + MAC_STATE + w), 0u);
    }
    EXPECT_EQ(psp_read32(kActor + MPA_MGR), kMgr);
    EXPECT_EQ(psp_read32(kActor + MPA_BOARD), kBoard);
    EXPECT_EQ(psp_read32(kActor + MPA_COMPANION + MAC_MGR), kMgr);
}

// The load's own fields, +3436..+3451, each stored whole: the index (u32),
// option, code, depth, slot, variant, kind and the cleared word +3448.
TEST_F(MpdTest, LoadStoresItsFieldsWhole) {
    make_actor();
    kit::Untouched fields(kActor + 3436, 16);
    // The storage order differs from the argument order: the third argument, 1, lands at +3446,
    // the wanted byte 0 at +3440, the base 100 at +3442 and the layer 34 at +3444.
    rk::call(0xAE7A0, {kActor, 5, 1, 7, 0, 34, 100, 2});
    EXPECT_TRUE(fields.only({{0, 16}}));
    EXPECT_EQ(psp_read32(kActor + 3436), 5u);
    EXPECT_EQ(psp_read8(kActor + 3440), 0u);
    EXPECT_EQ(psp_read8(kActor + 3441), 7u);
    EXPECT_EQ(r16(kActor + 3442), 100);
    EXPECT_EQ(r16(kActor + 3444), 34);
    EXPECT_EQ(psp_read8(kActor + 3446), 1u);
    EXPECT_EQ(psp_read8(kActor + 3447), 1u); // kind 2: not the local player's
    EXPECT_EQ(psp_read32(kActor + 3448), 0u);
}

// Control kind from the flags; the companion only for ids outside 14..22
// with the wanted byte set, on layer + 1 and base + 38.
TEST_F(MpdTest, LoadRecordsIdentityAndStartsLoads) {
    struct Row { uint32_t flags; uint8_t kind; };
    // Bit 2 wins over bit 0, so 4 and 5 both give kind 2. Without it, bit 0 gives 0 and a clear
    // bit 0 gives 1; bit 1 makes no difference, as 3 and 2 show.
    for (Row r : {Row{4, 2}, Row{5, 2}, Row{1, 0}, Row{3, 0}, Row{0, 1}, Row{2, 1}}) {
        make_actor(0, r.flags, 0);
        EXPECT_EQ(psp_read8(kActor + MPA_CONTROL), r.kind) << r.flags;
    }
    struct Load { uint32_t id; uint8_t wanted; bool companion; };
    // 13, 14, 22 and 23 stand on either side of the excluded range's two ends. The last row has an
    // id that would qualify, but its wanted byte is 0.
    for (Load l : {Load{13, 1, true}, Load{0, 1, true}, Load{14, 1, false}, Load{22, 1, false}, Load{23, 1, true},
                   Load{5, 0, false}}) {
        // The scene's query answers this for selector 1, and the same value must reach the bundle
        // load as its file source.
        g_source[1] = 0x5150;
        clear_log();
        make_actor(l.id, 1, l.wanted, 100);
        EXPECT_EQ(psp_read32(kActor + MPA_ID), l.id);
        EXPECT_EQ(psp_read32(kActor + MPA_MOVING), 0u);
        const auto ui = calls(ui_layers::LOAD_BUNDLE_FROM);
        ASSERT_FALSE(ui.empty());
        EXPECT_EQ(ui[0].args[0], kMgr);
        EXPECT_EQ(ui[0].args[1], 0x5150u);
        EXPECT_EQ(ui[0].args[2], 34u);
        // The switch has 23 entries, so id 23 finds no name and passes 0, yet its companion still
        // starts loading.
        EXPECT_EQ(ui[0].args[3], l.id < 23 ? k_bundle_names[22 - l.id] : 0u);
        EXPECT_EQ(ui[0].args[4], 0u);
        EXPECT_EQ(ui[0].args[5], 0u);
        // State 1 means that the companion's load has begun; otherwise the 0 from the reset
        // remains.
        const uint32_t state = psp_read32(kActor + MPA_COMPANION + MAC_STATE);
        EXPECT_EQ(state, l.companion ? 1u : 0u) << l.id;
        if (l.companion) {
            EXPECT_EQ(r16(kActor + MPA_COMPANION + MAC_LAYER), 35);
            EXPECT_EQ(r16(kActor + MPA_COMPANION + MAC_BASE), 138);
            EXPECT_EQ(psp_read8(kActor + MPA_COMPANION + MAC_DB_KEY), 7u);
        } else {
            // A companion that was not started keeps the key 1 from its constructor instead of the
            // actor's code 7.
            EXPECT_EQ(psp_read8(kActor + MPA_COMPANION + MAC_DB_KEY), 1u);
        }
    }
}

// ---- poses

TEST_F(MpdTest, PoseByAnimationNumberAndQueue) {
    // With base 100, pose entry n is shown by element 100 + n. Facing 2 makes 102 the default
    // pose.
    make_actor();
    psp_write8(kActor + MPA_FACING, 2);
    clear_log();
    // The selection writes +3456 and +3458 only (+3452, +3454 read as they are).
    kit::Untouched poses(kActor + 3456, 4, {{-4, 4}}, 8);
    // The first number selects the pose to show now, the second the one to queue. Both find entry
    // 4, hence 100 + 4 = 104 for each.
    rk::call(0xAEA04, {kActor, 9, 9}); // 9 is entry 4
    EXPECT_TRUE(poses.only({{0, 4}}));
    EXPECT_EQ(restarts(), (std::vector<int16_t>{104}));
    EXPECT_EQ(calls(ui_layers::RESTART_ELEMENT)[0].args[2], 0u);
    EXPECT_EQ(r16(kActor + MPA_SHOWN), 104);
    EXPECT_EQ(r16(kActor + MPA_QUEUED), 104);
    // Looping: the queued pose restarts whenever the shown one ends.
    plant_element(104, false);
    clear_log();
    // The element still runs at frame 3 of 4, so the step must leave it alone.
    rk::call(0xAE96C, {kActor});
    EXPECT_TRUE(restarts().empty());
    plant_element(104, true);
    rk::call(0xAE96C, {kActor});
    EXPECT_EQ(restarts(), (std::vector<int16_t>{104}));
    // One-shot: the default pose follows, then the step does nothing.
    clear_log();
    // Number 46 is found at entry 37, giving 137. 0xFFFF as the second number queues nothing.
    rk::call(0xAEA04, {kActor, 46, 0xFFFF});
    EXPECT_EQ(r16(kActor + MPA_SHOWN), 137);
    EXPECT_EQ(r16(kActor + MPA_QUEUED), -1);
    plant_element(137, true);
    // The shown pose has ended with none queued, so the step falls back to base plus facing, 100 +
    // 2.
    rk::call(0xAE96C, {kActor});
    EXPECT_EQ(r16(kActor + MPA_SHOWN), 102);
    clear_log();
    // The fakes also log the element tests, so an empty log means the step does not even ask
    // whether the default pose has ended.
    rk::call(0xAE96C, {kActor});
    EXPECT_TRUE(rk::g_log.empty());
    // Same number twice: the lower entry; unknown number: base + 38.
    psp_write8(kActor + 16 + 2 * 30, 9);
    // The table at +16 has two bytes per entry, so entry 30 now also holds 9, and the search still
    // stops at entry 4. No entry holds 99, so the index ends at the pose count, 38.
    rk::call(0xAEA04, {kActor, 99, 9});
    EXPECT_EQ(r16(kActor + MPA_SHOWN), 138);
    EXPECT_EQ(r16(kActor + MPA_QUEUED), 104);
    // This entry takes element ids as they are, without a number lookup or the base: 120 is shown
    // as 120.
    rk::call(0xAEAD8, {kActor, 120, 0xFFFF});
    EXPECT_EQ(r16(kActor + MPA_SHOWN), 120);
    EXPECT_EQ(r16(kActor + MPA_QUEUED), -1);
    EXPECT_EQ(restarts().back(), 120);
}

TEST_F(MpdTest, HoldIdleKeepsTheDefaultPoseWithoutRestart) {
    make_actor();
    psp_write8(kActor + MPA_FACING, 6);
    psp_write32(kActor + MPA_ELEMENT, 0x4440);
    clear_log();
    // Shows and queues base plus facing, 100 + 6, and sets the timer to the largest signed value.
    // The exact callee list below proves that no element is restarted.
    rk::call(0xAE90C, {kActor});
    EXPECT_EQ(r16(kActor + MPA_SHOWN), 106);
    EXPECT_EQ(r16(kActor + MPA_QUEUED), 106);
    EXPECT_EQ(psp_read32(kActor + MPA_TIMER), 0x7FFFFFFFu);
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{ui_layers::FOCUS, ui_layers::SET_CURRENT_SHOWN}));
    EXPECT_EQ(calls(ui_layers::FOCUS)[0].args[1], 0x4440u);
    EXPECT_EQ(calls(ui_layers::SET_CURRENT_SHOWN)[0].args[1], 0u);
}

// ---- placement

TEST_F(MpdTest, PlacementOffsetsAndDepthPriority) {
    make_actor();
    struct Row { float ox, oy, x, y; int16_t sx, sy; uint32_t prio; };
    // The offsets are origin + x - 80 and y - 180, cut toward zero: 100.5 - 180 = -79.5 gives -79,
    // and 78.5 - 80 = -1.5 gives -1. The priority is 2384 - y, also cut, so 100.5 gives 2283 and
    // an actor further down the board gets a lower one.
    const Row rows[] = {
        {-32, 0, 200, 150, 88, -30, 2234}, {-32, 0, 100, 100.5f, -12, -79, 2283},
        {0, 0, 16, 368, -64, 188, 2016},   {0, 0, 528, 80, 448, -100, 2304},
        {-0.5f, 0, 80, 180, 0, 0, 2204},   {0, 0, 78.5f, 0, -1, -180, 2384},
    };
    for (const Row& r : rows) {
        psp_write_f32(kActor + MPA_ORIGIN, r.ox);
        psp_write_f32(kActor + MPA_ORIGIN + 4, r.oy);
        psp_write_f32(kActor + MPA_POS, r.x);
        psp_write_f32(kActor + MPA_POS + 4, r.y);
        clear_log();
        // The second argument comes back unchanged as the result.
        EXPECT_EQ(rk::call(0xAEBAC, {kActor, 0xCAFE}), 0xCAFEu);
        ASSERT_EQ(calls(ui_layers::SET_CURRENT_OFFSET).size(), 1u);
        EXPECT_EQ((int32_t)calls(ui_layers::SET_CURRENT_OFFSET)[0].args[1], r.sx) << r.x;
        EXPECT_EQ((int32_t)calls(ui_layers::SET_CURRENT_OFFSET)[0].args[2], r.sy) << r.y;
        EXPECT_EQ(calls(ui_layers::SET_CURRENT_PRIORITY)[0].args[1], r.prio) << r.y;
    }
}

TEST_F(MpdTest, SetPositionComparesXAndYOnly) {
    make_actor();
    kit::plant_f32(kActor + MPA_POS, {100, 100, 0});
    kit::plant_f32(kPts, {100, 100, 5});
    clear_log();
    // The result tells whether x or y changed. Here only z differs, so it is 0, but z is still
    // stored and the placement still applied.
    EXPECT_EQ(rk::call(0xAEC88, {kActor, kPts}), 0u);
    EXPECT_EQ(rf(kActor + MPA_POS + 8), 5.0f);
    EXPECT_EQ(calls(ui_layers::SET_CURRENT_OFFSET).size(), 1u);
    kit::plant_f32(kPts, {100, 101, 5});
    EXPECT_EQ(rk::call(0xAEC88, {kActor, kPts}), 1u);
    // NaN compares unequal to every value, itself included, so x counts as changed.
    kit::plant_f32(kPts, {std::nanf(""), 101, 5});
    EXPECT_EQ(rk::call(0xAEC88, {kActor, kPts}), 1u);
}

TEST_F(MpdTest, MovementStepClampsToTheWalkableRectangle) {
    make_actor();
    struct Row { float rx, ry, x, y; };
    // The rectangle is x 16..528 and y 80..368, edges included: (10, 400) becomes (16, 368). A NaN
    // coordinate ends on the upper limit, which depends on how the clamp orders its comparisons.
    const Row rows[] = {
        {10, 400, 16, 368}, {600, 50, 528, 80}, {16, 80, 16, 80}, {528, 368, 528, 368},
        {std::nanf(""), std::nanf(""), 528, 368}, {300, 200, 300, 200},
    };
    // The simulation's answer is scripted, so the rows test the clamp alone. Its fake passes z
    // through, which is why 3 must survive.
    g_step_scripted = true;
    for (const Row& r : rows) {
        kit::plant_f32(kActor + MPA_POS, {200, 200, 3});
        g_step_x = r.rx;
        g_step_y = r.ry;
        clear_log();
        rk::call(0xAED04, {kActor});
        EXPECT_EQ(rf(kActor + MPA_POS), r.x) << r.rx;
        EXPECT_EQ(rf(kActor + MPA_POS + 4), r.y) << r.ry;
        EXPECT_EQ(rf(kActor + MPA_POS + 8), 3.0f);
    }
    // The simulation's arguments: board, position, scale and (facing x, y, 0).
    psp_write8(kActor + MPA_FACING, 0xFE);
    kit::plant_f32(kActor + MPA_DIR_X, {0.5f, -1.0f});
    clear_log();
    rk::call(0xAED04, {kActor});
    // Scale and direction are logged as guest addresses, so their components are read from memory
    // after the call.
    const rk::Call c = calls(multiplayer_grid::ACTOR_STEP)[0];
    EXPECT_EQ(c.args[0], kBoard);
    EXPECT_EQ(rf(c.args[3]), 2.0f);
    EXPECT_EQ(rf(c.args[3] + 4), 1.5f);
    EXPECT_EQ(rf(c.args[4]), 0.5f);
    EXPECT_EQ(rf(c.args[4] + 4), -1.0f);
    EXPECT_EQ(rf(c.args[4] + 8), 0.0f);
    // The facing byte is sign-extended: 0xFE arrives as -2.
    EXPECT_EQ(c.args[5], 0xFFFFFFFEu);
}

TEST_F(MpdTest, WalkTargetFromTheCurrentPosition) {
    make_actor();
    kit::plant_f32(kActor + MPA_POS, {100, 100, 0});
    // Planted so that the check below can tell an untouched home from a cleared one.
    psp_write16(kActor + MPA_HOME, 3);
    // The offsets are signed 16-bit values added to the current position: 0xFFF0 is -16, so x is
    // 100 - 16 = 84 and y is 100 + 32 = 132. Only the target and mode are set; the actor itself
    // does not move yet.
    rk::call(0xAEB68, {kActor, 0xFFF0, 32});
    EXPECT_EQ(rf(kActor + MPA_TARGET), 84.0f);
    EXPECT_EQ(rf(kActor + MPA_TARGET + 4), 132.0f);
    EXPECT_EQ(r16(kActor + MPA_MODE), -1);
    EXPECT_EQ(r16(kActor + MPA_HOME), 3);
    EXPECT_EQ(rf(kActor + MPA_POS), 100.0f);
}
