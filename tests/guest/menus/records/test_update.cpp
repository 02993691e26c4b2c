// The records screen's update and button actions over scripted frames.
#include "records_kit.h"
#include "guest/data/progress/exports.h"
#include "guest/flow/exports.h"
#include "guest/inline/exports.h"
#include "guest/scenes/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

using rc::Call;
using rc::kObj;
using rc::kPage;

// The screen's own drawing routines, seen by what they draw: the list
// rows' row 0, the panel's title, the ranking's sort.
size_t rows() {
    size_t n = 0;
    for (const Call& c : mk::g_log)
        n += (c.addr == ui_screens::ITEM_TEXT_BY_KEY && c.args[1] == 0 && c.args[2] == 9) ||
             (c.addr == ui_screens::ITEM_TEXT_BY_STRING && c.args[1] == 0 && c.args[2] == 5);
    return n;
}
size_t panel() {
    size_t n = 0;
    for (const Call& c : mk::g_log) n += c.addr == ui_screens::ITEM_TEXT_BY_KEY && c.args[2] == 12;
    return n;
}
size_t rank() { return mk::count(data_progress::SORT_PROFILES); }

TEST(RecordsUpdate, LoadingPauseAndTheFirstInput) {
    rc::world();
    mk::answer(ui_layers::LOADING, [](const Call&) { return 1u; });
    rc::frame();
    EXPECT_EQ(mk::count(data_progress::PROFILE_COUNT), 0u);
    EXPECT_EQ(mk::w(kObj + ui_screens::menu_screen::STEP), 0u);
    mk::answer(ui_layers::LOADING, [](const Call&) { return 0u; });
    mk::answer(scenes::ITEM_LIST_RESORT, [](const Call&) { return 0x10004u; });
    psp_write16(kObj + RC_SORT_KEY, 0xFFFE);
    mk::g_log.clear();
    // The count is a byte: the three bytes after it stay as they are.
    kit::Untouched after(kObj + RC_FILLED + 1, 3, {}, 0);
    rc::frame();
    EXPECT_TRUE(after.only({}));
    EXPECT_EQ(psp_read8(kObj + RC_FILLED), 22u); // slots 1..30 but the eight without an address
    EXPECT_EQ(mk::count(ui_layers::CREATE_ATTACHED), 47u); // the build ran
    EXPECT_EQ(mk::args(mk::nth(scenes::ITEM_LIST_RESORT, 0), 5),
              (std::vector<uint32_t>{mk::kScene, 1, 0xFFFFFFFE, 1, 0}));
    EXPECT_EQ(mk::h(kObj + RC_SORT_KEY), 4u);
    EXPECT_EQ(mk::w(kObj + ui_screens::menu_screen::STEP), 1u);
    EXPECT_EQ(mk::h(kObj + ui_screens::menu_screen::SETTLE), 3u);
    psp_write32(sys::globals::PAD_PRESSED, MS_SQUARE);
    for (int i = 0; i < 3; ++i) rc::frame();
    EXPECT_EQ(mk::w(kObj + ui_screens::menu_screen::STEP), 1u);
    rc::frame();
    EXPECT_EQ(mk::w(kObj + ui_screens::menu_screen::STEP), 2u);
    EXPECT_EQ(mk::args(mk::nth(ui_layers::SET_FLOW_KEY, 0), 2), (std::vector<uint32_t>{mk::kLm, 0}));
    EXPECT_EQ(mk::count(ui_windows::CUE_PENDING), 0u);
    rc::frame();
    EXPECT_EQ(mk::w(kObj + ui_screens::menu_screen::STEP), 4u); // input first read on the fifth call
    psp_write32(sys::globals::PAD_PRESSED, 0);
}

// One action per frame, by the first test that holds.
TEST(RecordsUpdate, ButtonPriority) {
    struct Row {
        int8_t mode;
        uint32_t pressed, repeat;
        int16_t song, profile;
        int8_t new_mode;
        uint32_t exit_state, entry;
        std::vector<uint32_t> cues;
    };
    const Row rows[] = {
        {0, MS_CIRCLE, MS_DOWN, 0, 0, 0, RC_INTERACTIVE, 0, {}},
        {0, MS_CROSS | MS_SQUARE, 0, 0, 0, 0, RC_LEAVING, 0, {flow::PLAY_CUE_1002}},
        {0, MS_SQUARE, MS_UP, -1, 0, 0, RC_INTERACTIVE, 0, {flow::PLAY_CUE_1004}},
        {1, 0, MS_DOWN | MS_UP, 0, 1, 1, RC_INTERACTIVE, 0, {flow::PLAY_CUE_1004}},
        {0, 0, MS_UP | MS_R, -1, 0, 0, RC_INTERACTIVE, 0, {flow::PLAY_CUE_1004}},
        {0, 0, MS_R | MS_RIGHT, 0, 0, 1, RC_INTERACTIVE, 0, {flow::PLAY_CUE_1003}},
        {1, 0, MS_L | MS_RIGHT, 0, 0, 0, RC_INTERACTIVE, 0, {flow::PLAY_CUE_1003}},
        {0, 0, MS_RIGHT | MS_LEFT, 0, 0, 0, RC_INTERACTIVE, 1, {flow::PLAY_CUE_1005}},
        {0, 0, MS_LEFT | MS_TRIANGLE, 0, 0, 0, RC_INTERACTIVE, 6, {flow::PLAY_CUE_1005}},
        {1, 0, MS_RIGHT, 1, 0, 1, RC_INTERACTIVE, 0, {flow::PLAY_CUE_1005}},
        {1, 0, MS_LEFT, -1, 0, 1, RC_INTERACTIVE, 0, {flow::PLAY_CUE_1005}},
        {0, MS_SQUARE, MS_TRIANGLE, 0, 0, 0, RC_INTERACTIVE, 0, {}},
        {0, MS_SQUARE, 0, 0, 0, 0, RC_LEAVING, 0, {flow::PLAY_CUE_1002}},
        {2, MS_SQUARE, MS_DOWN | MS_UP | MS_R | MS_L, 0, 0, 2, RC_INTERACTIVE, 0, {}},
        {2, MS_SQUARE, 0, 0, 0, 2, RC_LEAVING, 0, {flow::PLAY_CUE_1002}},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(n++);
        rc::interactive();
        psp_write8(kObj + RC_MODE, (uint32_t)row.mode);
        psp_write16(kObj + RC_REBUILD, 0xFFFF);
        rc::press(row.pressed, row.repeat);
        EXPECT_EQ(mk::sh(kObj + RC_SONG), row.song);
        EXPECT_EQ(mk::sh(kObj + RC_PROFILE), row.profile);
        EXPECT_EQ(rc::mode(), row.new_mode);
        EXPECT_EQ(mk::w(kObj + ui_screens::menu_screen::STEP), row.exit_state);
        EXPECT_EQ(mk::h(kObj + RC_ENTRY), row.entry);
        EXPECT_EQ(rc::cues(), row.cues);
    }
}

TEST(RecordsUpdate, NoButtonActsWhileTheListIsBusyButTheRebuildCountsDown) {
    for (uint32_t busy : {ui_windows::CUE_PENDING, ui_windows::DYNAMIC_CUE_PENDING}) {
        rc::interactive();
        mk::answer(busy, [](const Call&) { return 1u; });
        psp_write16(kObj + RC_REBUILD, 1);
        rc::press(MS_CROSS, MS_DOWN);
        EXPECT_EQ(mk::w(kObj + ui_screens::menu_screen::STEP), 2u);
        EXPECT_TRUE(rc::cues().empty());
        EXPECT_EQ(mk::h(kObj + RC_REBUILD), 0u);
        rc::frame();
        EXPECT_EQ(rows(), 1u);
        EXPECT_EQ(mk::sh(kObj + RC_REBUILD), -1);
    }
}

// Down sets 11 (10 after the same frame) and waits for a pending rebuild;
// Up sets 1 at any time; the rebuild draws the rows, then the panel in the
// profile list or the ranking in the song list.
TEST(RecordsUpdate, DeferredRebuild) {
    for (int8_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        rc::interactive();
        psp_write8(kObj + RC_MODE, (uint32_t)mode);
        psp_write16(kObj + RC_REBUILD, 0xFFFF);
        rc::press(0, MS_DOWN);
        EXPECT_EQ(mk::h(kObj + RC_REBUILD), 10u);
        EXPECT_EQ(mk::args(mk::nth(ui_windows::START_CUE, 0), 6), (std::vector<uint32_t>{kPage, 0, 4, 0, 3, 0}));
        rc::press(0, MS_DOWN); // pending: nothing
        EXPECT_EQ(mk::count(ui_windows::START_CUE), 1u);
        EXPECT_EQ(mk::h(kObj + RC_REBUILD), 9u);
        for (int f = 0; f < 9; ++f) rc::frame();
        EXPECT_EQ(rows(), 0u);
        rc::frame(); // the eleventh frame after the move
        EXPECT_EQ(panel(), mode == 1 ? 1u : 0u);
        EXPECT_EQ(rank(), mode == 1 ? 0u : 1u);
        EXPECT_EQ(rows(), 1u);
        EXPECT_EQ(mk::sh(kObj + RC_REBUILD), -1);
        EXPECT_EQ(mk::sh(kObj + (mode == 1 ? RC_PROFILE : RC_SONG)), 1);
        // Up during a pending rebuild moves and shortens it to the next frame.
        rc::press(0, MS_DOWN);
        mk::g_log.clear();
        rc::press(0, MS_UP);
        EXPECT_EQ(mk::args(mk::nth(ui_windows::START_CUE, 0), 6), (std::vector<uint32_t>{kPage, 0, 4, 1, 3, 0}));
        EXPECT_EQ(mk::h(kObj + RC_REBUILD), 0u);
        EXPECT_EQ(rows(), 0u);
        rc::frame();
        EXPECT_EQ(rows(), 1u);
        EXPECT_EQ(mk::sh(kObj + (mode == 1 ? RC_PROFILE : RC_SONG)), 1);
    }
}

// The profile index wraps through the list rows' rebuild: Up from 0 shows
// slot 30, Down from 30 shows slot 0.
// The moves write their index and the rebuild countdown, nothing else of
// the screen (the rebuild step of the same frame counts Down's 11 to 10).
TEST(RecordsUpdate, MovesWriteOnlyTheirIndexAndTheCountdown) {
    struct Move {
        const char* name;
        int8_t mode;
        uint32_t repeat;
        uint32_t index;
        int16_t rebuild;
    };
    const Move moves[] = {{"profile Down", 1, MS_DOWN, 468, 10}, {"profile Up", 1, MS_UP, 468, 0},
                          {"song Down", 0, MS_DOWN, 466, 10}};
    for (const Move& m : moves) {
        SCOPED_TRACE(m.name);
        rc::interactive();
        psp_write8(kObj + RC_MODE, (uint8_t)m.mode);
        psp_write16(kObj + RC_REBUILD, 0xFFFF);
        psp_write16(kObj + m.index, 3);
        // Every field keeps its value (the frame reads most of them); the
        // margins around the object take the pattern.
        kit::Untouched u(kObj, 0x2D8, {{0, 0x2D8}});
        rc::press(0, m.repeat);
        EXPECT_TRUE(u.only({{m.index, 2}, {588, 2}}));
        EXPECT_EQ(mk::sh(kObj + m.index), m.repeat == MS_DOWN ? 4 : 2);
        if (m.rebuild > 0) {
            EXPECT_EQ(mk::sh(kObj + RC_REBUILD), m.rebuild);
        }
    }
}

TEST(RecordsUpdate, ProfileIndexWraps) {
    rc::interactive();
    psp_write8(kObj + RC_MODE, 1);
    psp_write16(kObj + RC_REBUILD, 0xFFFF);
    rc::press(0, MS_UP);
    EXPECT_EQ(mk::sh(kObj + RC_PROFILE), -1);
    rc::frame();
    EXPECT_EQ(mk::sh(kObj + RC_PROFILE), 30);
    rc::press(0, MS_DOWN);
    EXPECT_EQ(mk::sh(kObj + RC_PROFILE), 31);
    for (int f = 0; f < 11; ++f) rc::frame();
    EXPECT_EQ(mk::sh(kObj + RC_PROFILE), 0);
    EXPECT_EQ(mk::nth(ui_screens::ITEM_TEXT_BY_STRING, -10).args[3], rc::profile(0));
}

TEST(RecordsUpdate, SwitchListWritesTheListCode) {
    rc::interactive();
    rc::press(0, MS_L);
    EXPECT_EQ(rc::mode(), 1);
    EXPECT_EQ(mk::w(data_progress::globals::SCRIPT_VAR_189), 2u);
    EXPECT_EQ(panel(), 2u); // the switch's, then the rebuild's
    EXPECT_EQ(rank(), 0u);
    EXPECT_EQ(mk::args(mk::nth(ui_layers::RESTART_ELEMENT, 0), 3), (std::vector<uint32_t>{mk::kLm, 7, 0}));
    EXPECT_EQ(rows(), 1u); // rebuilt in the same frame
    mk::g_log.clear();
    rc::press(0, MS_R);
    EXPECT_EQ(rc::mode(), 0);
    EXPECT_EQ(mk::w(data_progress::globals::SCRIPT_VAR_189), 1u);
    EXPECT_EQ(rank(), 2u);
    EXPECT_EQ(panel(), 0u);
    EXPECT_EQ(mk::args(mk::nth(ui_layers::RESTART_ELEMENT, 0), 3), (std::vector<uint32_t>{mk::kLm, 6, 0}));
}

TEST(RecordsUpdate, EntryWrapsAndShowsItsNumber) {
    rc::interactive();
    psp_write16(kObj + RC_ENTRY, 6);
    psp_write16(kObj + RC_REBUILD, 0xFFFF);
    rc::press(0, MS_RIGHT);
    EXPECT_EQ(mk::h(kObj + RC_ENTRY), 0u);
    EXPECT_EQ(mk::nth(ui_layers::FOCUS, 0).args[1], mk::w(kObj + RC_OBJ31));
    EXPECT_EQ(mk::args(mk::nth(ui_layers::RESTART_CURRENT_FRAME_GROUP, 0), 5),
              (std::vector<uint32_t>{mk::kLm, 0, 1, 0, 0}));
    EXPECT_EQ(rank(), 1u);
    rc::press(0, MS_LEFT);
    EXPECT_EQ(mk::h(kObj + RC_ENTRY), 6u);
}

// Leaving: exit 2 (Cross) or 3 (Square) on the fourth frame after the
// closing animation has ended; the final state is set before the exit.
TEST(RecordsUpdate, LeaveWithCrossOrSquare) {
    for (uint32_t button : {MS_CROSS, MS_SQUARE}) {
        SCOPED_TRACE(button);
        rc::interactive();
        psp_write16(kObj + RC_REBUILD, 0);
        rc::press(button, 0);
        EXPECT_EQ(rows(), button == MS_SQUARE ? 1u : 0u); // Cross returns at once; Square rebuilds
        const std::vector<uint32_t> head = {ui_windows::CUE_PENDING, ui_windows::DYNAMIC_CUE_PENDING};
        std::vector<uint32_t> want = head;
        if (button == MS_SQUARE) want.push_back(flow::PLAY_CUE_1002);
        want.insert(want.end(),
                    {ui_layers::FOCUS, ui_layers::SET_CURRENT_PRIORITY, ui_layers::RESTART_CURRENT, ui_layers::RESTART_ELEMENT, inlined::STEP2_SET});
        if (button == MS_CROSS) want.push_back(flow::PLAY_CUE_1002);
        std::vector<uint32_t> got = mk::callees();
        got.resize(want.size());
        EXPECT_EQ(got, want);
        EXPECT_EQ(mk::nth(ui_layers::FOCUS, 0).args[1], mk::w(kObj + RC_OBJ6));
        EXPECT_EQ(mk::nth(ui_layers::SET_CURRENT_PRIORITY, 0).args[1], 30u);
        EXPECT_EQ(mk::args(mk::nth(ui_layers::RESTART_ELEMENT, 0), 3), (std::vector<uint32_t>{mk::kLm, 5, 0}));
        EXPECT_EQ(mk::w(kObj + RC_EXIT), button == MS_SQUARE ? 1u : 0u);
        rc::g_done = 0;
        rc::frame();
        rc::g_done = 1;
        EXPECT_EQ(mk::nth(ui_layers::FOCUS, -1).args[1], mk::w(kObj + RC_ROOT_B));
        for (int f = 0; f < 3; ++f) rc::frame();
        EXPECT_EQ(mk::count(ui_screens::SCREEN_EXIT), 0u);
        rc::frame();
        EXPECT_EQ(mk::args(mk::nth(ui_screens::SCREEN_EXIT, 0), 3),
                  (std::vector<uint32_t>{kPage, button == MS_SQUARE ? 3u : 2u, 0}));
        EXPECT_EQ(mk::callees().back(), ui_screens::SCREEN_EXIT);
        EXPECT_EQ(mk::w(kObj + ui_screens::menu_screen::STEP), 8u);
        mk::g_log.clear();
        rc::frame();
        EXPECT_TRUE(mk::g_log.empty());
    }
}

TEST(RecordsUpdate, WithoutALayerManagerNothingRuns) {
    rc::world();
    psp_write32(kObj + ui_screens::menu_screen::LAYERS, 0);
    mk::g_log.clear();
    rc::frame();
    EXPECT_TRUE(mk::g_log.empty());
}

} // namespace
