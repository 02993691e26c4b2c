// The companion: load start, release, draw, show and hide of follower A,
// and the followers' trailing and facing over frames.
#include "draw_kit.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

using namespace dk;

namespace {

constexpr uint32_t kC = kActor + MPA_COMPANION;

struct MpdCompanionTest : MpdTest {
    void SetUp() override {
        MpdTest::SetUp();
        kit::fill(kC, MAC_SIZE, 0xA5);
        rk::call(0xAFD24, {kC});
        rk::call(0xAFEC4, {kC, kMgr});
        psp_write16(kC + MAC_BASE, 138);
        clear_log();
    }
    void ready() {
        psp_write32(kC + MAC_STATE, 2);
        psp_write32(kC + MAC_HANDLE_A, 0x7770);
        psp_write32(kC + MAC_HANDLE_B, 0x7780);
        psp_write16(kC + MAC_OFFSET_B, 3);
    }
};

} // namespace

TEST_F(MpdCompanionTest, ConstructorPairsAndKey) {
    const int16_t pairs[12][2] = {{0, 1}, {1, 0}, {2, 1}, {0, 1}, {1, 0}, {2, 1},
                                  {10, 1}, {11, 0}, {12, 1}, {20, 1}, {21, 0}, {22, 1}};
    for (uint32_t i = 0; i < 12; ++i) {
        EXPECT_EQ(r16(kC + MAC_PAIRS + 4 * i), pairs[i][0]);
        EXPECT_EQ(r16(kC + MAC_PAIRS + 4 * i + 2), pairs[i][1]);
    }
    EXPECT_EQ(psp_read8(kC + MAC_DB_KEY), 1u);
    for (uint32_t off : {MAC_FLAGS, MAC_STATE, MAC_HANDLE_A, MAC_REQUEST, MAC_FOLLOWING, MAC_PINNED}) {
        EXPECT_EQ(psp_read32(kC + off), 0u) << off;
    }
    EXPECT_EQ(psp_read8(kC + MAC_EFFECT), 0u);
}

TEST_F(MpdCompanionTest, LoadThroughSourcesAndArena) {
    // Source for the UI bundle and data file, plain file for the package.
    g_source[1] = 0xABC;
    // Written: the layer and base (+3252, +3254), the request (+3288) and the
    // step state advanced from 0 to 1 (+12..+27).
    kit::Untouched companion(kC, MAC_SIZE, {{0, 2}, {8, 4}, {12, 16}});
    rk::call(0xAFEEC, {kC, 35, 138, 0});
    EXPECT_TRUE(companion.only({{12, 16}, {3252, 4}, {3288, 4}}));
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{kSourceFn, ui_layers::LOAD_BUNDLE_FROM, files_manager::OPEN_PLAIN_MEMBER, kSourceFn,
                                                     gfx_bundles::LOAD}));
    const rk::Call ui = calls(ui_layers::LOAD_BUNDLE_FROM)[0];
    EXPECT_EQ(ui.args[0], kMgr);
    EXPECT_EQ(ui.args[1], 0xABCu);
    EXPECT_EQ(ui.args[2], 35u);
    EXPECT_EQ(ui.args[3], 0xF09D8u);
    const rk::Call f = calls(files_manager::OPEN_PLAIN_MEMBER)[0];
    EXPECT_EQ(f.args[0], files_manager::globals::FILE_MANAGER);
    EXPECT_EQ(f.args[1], 0xF09F8u);
    EXPECT_EQ(f.args[2], 0xABCu);
    EXPECT_EQ(f.args[3], 0xFFFFu);
    const rk::Call b = calls(gfx_bundles::LOAD)[0];
    EXPECT_EQ(b.args[0], kC + MAC_BUNDLE);
    EXPECT_EQ(b.args[1], 0xF0A14u);
    EXPECT_EQ(b.args[3], 0xFFFFu);
    EXPECT_EQ(b.args[4], 0xFFFFu);
    EXPECT_EQ(psp_read32(kC + MAC_REQUEST), kit::name_hash(kDataName));
    EXPECT_EQ(psp_read32(kC + MAC_STATE), 1u);
    EXPECT_EQ(calls(kSourceFn)[0].args[1], 1u);
    EXPECT_EQ(calls(kSourceFn)[1].args[1], 0u);
    // An arena of its own, plain files for the first two and a source for the package.
    rk::call(0xAFEC4, {kC, kMgr});
    psp_write16(kC + MAC_ARENA, 7);
    g_source = {{0, 0xDEF}};
    clear_log();
    rk::call(0xAFEEC, {kC, 35, 138, 0});
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{sys::HEAP_ENTER_ARENA, kSourceFn, ui_layers::LOAD_BUNDLE, files_manager::OPEN_PLAIN,
                                                     kSourceFn, gfx_bundles::LOAD_MEMBER, sys::HEAP_LEAVE_ARENA}));
    EXPECT_EQ(calls(sys::HEAP_ENTER_ARENA)[0].args[1], 7u);
    EXPECT_EQ(calls(ui_layers::LOAD_BUNDLE)[0].args[2], 0xF09D8u);
    EXPECT_EQ(calls(files_manager::OPEN_PLAIN)[0].args[2], 0xFFFFu);
    const rk::Call s = calls(gfx_bundles::LOAD_MEMBER)[0];
    EXPECT_EQ(s.args[1], 0xDEFu);
    EXPECT_EQ(s.args[2], 0xF0A14u);
    EXPECT_EQ(s.args[4], 0xFFFFu);
    EXPECT_EQ(s.args[5], 0xFFFFu);
    EXPECT_EQ(calls(files_manager::OPEN_PLAIN)[0].args[1], 0xF09F8u);
    EXPECT_EQ(psp_read32(kC + MAC_REQUEST), kit::name_hash(kDataName));
}

TEST_F(MpdCompanionTest, ReleaseAndDraw) {
    rk::call(0xB00E0, {kC});
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{gfx_display::CLEAR_LIST, gfx_bundles::RELEASE}));
    psp_write32(kC + MAC_REQUEST, 0x55);
    clear_log();
    rk::call(0xB00E0, {kC});
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{files_manager::CLOSE, gfx_display::CLEAR_LIST, gfx_bundles::RELEASE}));
    EXPECT_EQ(calls(files_manager::CLOSE)[0].args[1], 0x55u);
    EXPECT_EQ(psp_read32(kC + MAC_REQUEST), 0x55u);
    for (uint32_t state : {0u, 1u, 3u, 2u}) {
        psp_write32(kC + MAC_STATE, state);
        clear_log();
        rk::call(0xB012C, {kC});
        EXPECT_EQ(calls(gfx_bundles::DRAW).size(), state == 2 ? 1u : 0u) << state;
    }
    EXPECT_EQ(calls(gfx_bundles::DRAW)[0].args[0], kC + MAC_BUNDLE);
    EXPECT_EQ(calls(gfx_bundles::DRAW)[0].ra, 0xB014Cu);
    clear_log();
    rk::call(0xAFE70, {0, 3});
    EXPECT_TRUE(rk::g_log.empty());
    rk::call(0xAFE70, {kC, 3});
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{gfx_bundles::DESTROY, sys::HEAP_DELETE}));
}

TEST_F(MpdCompanionTest, ShowAndHideFollowerA) {
    psp_write32(kC + MAC_HANDLE_A, 0x7770);
    for (uint32_t state : {0u, 1u, 0x80000002u}) {
        psp_write32(kC + MAC_STATE, state);
        rk::call(0xB0158, {kC, 1});
        rk::call(0xB0158, {kC, 0});
        EXPECT_TRUE(rk::g_log.empty()) << state;
    }
    ready();
    psp_write16(kC + MAC_INDEX_A, 2);
    psp_write32(kC + MAC_FLAGS, 1);
    rk::call(0xB0158, {kC, 5});
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{ui_layers::FOCUS, ui_layers::RESTART_ELEMENT, ui_layers::SET_CURRENT_SHOWN}));
    EXPECT_EQ(calls(ui_layers::FOCUS)[0].args[1], 0x7770u);
    EXPECT_EQ(restarts(), (std::vector<int16_t>{138}));
    EXPECT_EQ(calls(ui_layers::RESTART_ELEMENT)[0].args[2], 0u);
    EXPECT_EQ(calls(ui_layers::SET_CURRENT_SHOWN)[0].args[1], 1u);
    EXPECT_EQ(psp_read32(kC + MAC_FLAGS), 4u);
    EXPECT_EQ(r16(kC + MAC_INDEX_A), 0);
    clear_log();
    rk::call(0xB0158, {kC, 1}); // already shown: focus only
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{ui_layers::FOCUS}));
    clear_log();
    rk::call(0xB0158, {kC, 0});
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{ui_layers::FOCUS, ui_layers::SET_CURRENT_SHOWN}));
    EXPECT_EQ(calls(ui_layers::SET_CURRENT_SHOWN)[0].args[1], 0u);
    EXPECT_EQ(psp_read32(kC + MAC_FLAGS), 0u);
    clear_log();
    rk::call(0xB0158, {kC, 0}); // already hidden: focus only
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{ui_layers::FOCUS}));
}

// Guard: a ready companion whose follower A never got an element makes no
// focus call with 0; with an element the same call shows it.
TEST_F(MpdCompanionTest, ShowWithoutElementIsRefused) {
    ready();
    psp_write32(kC + MAC_HANDLE_A, 0);
    const uint32_t before = mpd_guard_count();
    rk::call(0xB0158, {kC, 1});
    EXPECT_TRUE(rk::g_log.empty());
    EXPECT_EQ(psp_read32(kC + MAC_FLAGS), 0u);
    EXPECT_EQ(mpd_guard_count(), before + 1);
    psp_write32(kC + MAC_HANDLE_A, 0x7770);
    rk::call(0xB0158, {kC, 1});
    EXPECT_EQ(psp_read32(kC + MAC_FLAGS), 4u);
}

// Followers over frames: A eases by a fifth, B by an eighth, each on the
// side away from the facing; a turn plays the turning element, then rests.
TEST_F(MpdCompanionTest, FollowersEaseAndTurn) {
    ready();
    psp_write32(kC + MAC_FLAGS, 0xC);
    kit::plant_f32(kPts, {200, 300, 10});
    kit::plant_f32(kPts + 16, {-1.0f, 0});
    // Facing left: A wants (216 - 48, 228 - 48), B (232 - 48, 212 - 48); both face +x? x >= x' is false.
    rk::call(0xB0368, {kC, kPts, kPts + 16});
    EXPECT_EQ(rf(kC + MAC_POS_A), 168.0f / 5.0f);
    EXPECT_EQ(rf(kC + MAC_POS_A + 4), 180.0f / 5.0f);
    EXPECT_EQ(rf(kC + MAC_POS_A + 8), 2.0f);
    EXPECT_EQ(rf(kC + MAC_POS_B), 184.0f * 0.125f);
    EXPECT_EQ(rf(kC + MAC_POS_B + 4), 164.0f * 0.125f);
    EXPECT_TRUE(restarts().empty()); // already facing -x
    const auto pos = calls(ui_layers::SET_CURRENT_OFFSET);
    ASSERT_EQ(pos.size(), 2u);
    EXPECT_EQ(pos[0].args[1], 33u);
    EXPECT_EQ(pos[0].args[2], 36u);
    EXPECT_EQ(pos[0].ra, 0xB0508u);
    EXPECT_EQ(pos[1].args[1], 23u);
    EXPECT_EQ(pos[1].ra, 0xB0700u);
    // Second frame: the distance shrinks to 4/5 and 7/8.
    rk::call(0xB0368, {kC, kPts, kPts + 16});
    EXPECT_FLOAT_EQ(rf(kC + MAC_POS_A), 168.0f - 168.0f * 0.8f * 0.8f);
    EXPECT_FLOAT_EQ(rf(kC + MAC_POS_B), 184.0f - 184.0f * 0.875f * 0.875f);
    // Turning right: both turn (mirrored) and set their facing bits.
    kit::plant_f32(kPts + 16, {0.8761f, 0});
    plant_element(139, false);
    plant_element(142, false);
    clear_log();
    rk::call(0xB0368, {kC, kPts, kPts + 16});
    EXPECT_EQ(restarts(), (std::vector<int16_t>{139, 142}));
    EXPECT_EQ(calls(ui_layers::RESTART_ELEMENT)[0].args[2], 1u);
    EXPECT_EQ(calls(ui_layers::RESTART_ELEMENT)[0].ra, 0xB0478u);
    EXPECT_EQ(calls(ui_layers::RESTART_ELEMENT)[1].ra, 0xB0670u);
    EXPECT_EQ(psp_read32(kC + MAC_FLAGS), 0xFu);
    EXPECT_EQ(r16(kC + MAC_INDEX_A), 1);
    EXPECT_EQ(r16(kC + MAC_INDEX_B), 1);
    // A's turn ends: A rests on index 2; B still turning.
    plant_element(139, true);
    clear_log();
    rk::call(0xB0368, {kC, kPts, kPts + 16});
    EXPECT_EQ(restarts(), (std::vector<int16_t>{140}));
    EXPECT_EQ(calls(ui_layers::RESTART_ELEMENT)[0].args[2], 0u);
    EXPECT_EQ(r16(kC + MAC_INDEX_A), 2);
    EXPECT_EQ(r16(kC + MAC_INDEX_B), 1);
    // Facing straight down (x = -0.0) counts as -x: both turn back unmirrored.
    kit::plant_f32(kPts + 16, {-0.0f, 1});
    plant_element(139, false);
    plant_element(142, false);
    clear_log();
    rk::call(0xB0368, {kC, kPts, kPts + 16});
    EXPECT_EQ(restarts(), (std::vector<int16_t>{139, 142}));
    EXPECT_EQ(calls(ui_layers::RESTART_ELEMENT)[0].args[2], 0u);
    EXPECT_EQ(psp_read32(kC + MAC_FLAGS), 0xCu);
    // NaN direction: the follower stands at x - S and faces +x.
    kit::plant_f32(kPts + 16, {std::nanf(""), 0});
    clear_log();
    rk::call(0xB0368, {kC, kPts, kPts + 16});
    EXPECT_EQ(psp_read32(kC + MAC_FLAGS), 0xFu);
    // Nothing shown: no call at all.
    psp_write32(kC + MAC_FLAGS, 3);
    clear_log();
    rk::call(0xB0368, {kC, kPts, kPts + 16});
    EXPECT_TRUE(rk::g_log.empty());
    // Only B shown: A's fields stay.
    psp_write32(kC + MAC_FLAGS, 8);
    const float ax = rf(kC + MAC_POS_A);
    rk::call(0xB0368, {kC, kPts, kPts + 16});
    EXPECT_EQ(rf(kC + MAC_POS_A), ax);
    EXPECT_EQ(calls(ui_layers::FOCUS).size(), 1u);
    EXPECT_EQ(calls(ui_layers::FOCUS)[0].args[1], 0x7780u);
}

// Guard: a shown follower without an element is skipped; its twin with one
// is stepped as usual.
TEST_F(MpdCompanionTest, FollowerWithoutElementIsSkipped) {
    ready();
    psp_write32(kC + MAC_FLAGS, 0xC);
    psp_write32(kC + MAC_HANDLE_A, 0);
    kit::plant_f32(kPts, {200, 300, 10});
    kit::plant_f32(kPts + 16, {-1.0f, 0});
    rk::call(0xB0368, {kC, kPts, kPts + 16});
    EXPECT_EQ(calls(ui_layers::FOCUS).size(), 1u);
    EXPECT_EQ(calls(ui_layers::FOCUS)[0].args[1], 0x7780u);
    EXPECT_EQ(rf(kC + MAC_POS_A), 0.0f);
}
