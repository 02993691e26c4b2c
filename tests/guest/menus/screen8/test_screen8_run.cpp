// The screen from construction to its exit over fakes, its release, the
// exit wait's roads, and the update and draw dispatch.
#include "screen8_kit.h"
#include "guest/data/progress/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/screens/exports.h"

namespace {

using namespace s8;

// Runs the guest screen's routines by address over fake callees, then checks the call log and the
// screen's memory. The long test constructs the screen with 0x602A0, sets it up with 0x62C88,
// alternates update 0x62B18 and draw 0x62C38 until the exit call is logged, and releases it with
// 0x603EC. The others plant a step and the fields it reads, then enter from there; the step word
// decides which handlers update and draw run. The tests share the kit's log and the fakes' g_
// answers, so setup comes first, and the log is cleared before a later phase is counted.
void element_ctor_fake() {
    answer(inlined::LAYOUT_DRAW_PARAMS_CTOR, [](const Call& c) {
        const uint32_t e = c.args[0];
        for (uint32_t o = 0; o < 76; o += 4) psp_write32(e + o, 0);
        for (uint32_t o : {24u, 40u, 44u}) psp_write_f32(e + o, 1.0f);
        psp_write32(e + 72, 0xFFFFFFFFu);
        return e;
    });
}

// Frames of update and draw until the screen exits; the frame count.
int run_to_exit(int limit = 4000) {
    int frames = 0;
    // The limit keeps a screen that never exits from hanging the run; the caller then fails on its
    // exit count.
    while (count(ui_screens::SCREEN_EXIT) == 0 && frames < limit) {
        run(0x62B18);
        // The update is what logs the exit, so the draw is skipped in that same frame.
        if (count(ui_screens::SCREEN_EXIT) == 0) run(0x62C38);
        ++frames;
    }
    return frames;
}

TEST(Screen8Run, FromConstructionToExitAndRelease) {
    setup(3, 1); // two rounds are shown
    element_ctor_fake();
    g_banner_step = 32;
    for (uint32_t r = 0; r < 2; ++r)
        for (uint32_t p = 0; p < 3; ++p) result_of(r, p, 100 * (p + 1) + 10 * r, 5, 1, {1, 2, 3});
    psp_write32(shell::globals::BOOT_GROUP, 0x1A);
    // Memory is dirtied before construction, so a field that neither the constructor nor the
    // set-up writes cannot pass as a zero.
    kit::fill(kScreen, SIZE, 0xEE);
    EXPECT_EQ(run(0x602A0), kScreen);
    run(0x62C88, {kScreen, 3, 0x44, kPage});
    // The set-up raises the planted 1 to 2 for as long as the screen runs; the exit has to take
    // that one off again.
    EXPECT_EQ(w(data_progress::globals::PLAY_RECORD), 2u);
    const int frames = run_to_exit();
    ASSERT_EQ(count(ui_screens::SCREEN_EXIT), 1u);
    EXPECT_GT(frames, 30);
    const Call exit = nth(ui_screens::SCREEN_EXIT, 0);
    EXPECT_EQ(exit.args[0], kPage);
    EXPECT_EQ(exit.args[1], 1u);
    EXPECT_EQ(exit.args[2], 0u);
    EXPECT_EQ(field(STEP), 9u);
    EXPECT_EQ(w(data_progress::globals::PLAY_RECORD), 1u); // restored
    EXPECT_EQ(field(ROUND_INDEX), 2u);
    EXPECT_EQ(count(multiplayer_adhoc::LINK_DOWN), 0u);
    // Both rounds tallied: a dot per player, round and step.
    EXPECT_EQ(count(files_cache::SPRITE_ALLOC), 3u * 2u * 23u);
    // The bundle is drawn from step 2 on, never before.
    EXPECT_GT(count(gfx_bundles::DRAW), 0u);

    g_log.clear();
    run(0x603EC);
    const std::vector<uint32_t> dropped = args_of(files_cache::RELEASE, 1);
    std::vector<uint32_t> want = {field(FINAL_HASH), field(FINAL_HASH + 4)};
    for (uint32_t i = 0; i < 3; ++i) want.push_back(field(PLAYER_HASH + 4 * i));
    // Two round files are due here although the play record is already back at 1, so a release
    // that looped over the plain record value would leave the second one held.
    for (uint32_t k = 0; k < 2; ++k) want.push_back(field(ROUND_HASH + 4 * k));
    EXPECT_EQ(dropped, want);
    EXPECT_EQ(args_of(files_manager::CLOSE, 1),
              (std::vector<uint32_t>{field(FINAL_ARCHIVE), field(PLAYER_ARCHIVE), field(ROUND_ARCHIVE)}));
    // 3 players, 2 rounds and 11 * 2 + 1 = 23 steps make 138 sprites, the same number the run
    // allocated.
    EXPECT_EQ(count(files_cache::SPRITE_FREE), 3u * 2u * 23u);
    EXPECT_EQ(count(kSpriteDelete), 3u * 2u * 23u);
    EXPECT_EQ(nth(kSpriteDelete, 0).args[1], 3u);
    // The block is 4 players by 4 rounds by 72 steps of 4-byte pointers, 4608 bytes. Clearing it
    // is what lets the second release below find no sprite to free again.
    EXPECT_EQ(kit::bytes(kScreen + SPRITES, 4608), std::vector<uint8_t>(4608, 0));
    EXPECT_EQ(field(BUNDLE), 0u);
    EXPECT_EQ(nth(gfx_bundles::DESTROY, 0).args[0], kBundle);
    EXPECT_EQ(nth(gfx_bundles::DESTROY, 0).args[1], 3u);
    // Nine layout instances: the leader's, then name and marker per player.
    EXPECT_EQ(count(ui_dialogs::CACHE_FIND_FONT), 7u);
    // The release goes by the player count: 1 for the leader plus 2 * 3 for three players makes 7.
    // A player's name and marker go as a pair, hence player 0's at calls 1 and 2.
    EXPECT_EQ(count(ui_dialogs::DISCARD_TEXT_OBJECT), 7u);
    EXPECT_EQ(nth(ui_dialogs::DISCARD_TEXT_OBJECT, 1).args[1], field(NAME_LABELS + ui_dialogs::text_placement::OBJECT));
    EXPECT_EQ(nth(ui_dialogs::DISCARD_TEXT_OBJECT, 2).args[1],
              field(MARKER_LABELS + ui_dialogs::text_placement::OBJECT));
    // A second release finds nothing to give back.
    g_log.clear();
    run(0x603EC);
    EXPECT_TRUE(g_log.empty());
    // Unlike 0x603EC, which leaves the screen's own memory alone, this entry called with 3 also
    // hands the screen to the heap.
    run(0x603B0, {kScreen, 3});
    EXPECT_EQ(nth(sys::HEAP_DELETE, 0).args[0], sys::globals::HEAP);
    EXPECT_EQ(nth(sys::HEAP_DELETE, 0).args[1], kScreen);
    EXPECT_EQ(field(ui_screens::menu_screen::VTABLE), 0xF78B0u);
}

// The release starts from planted state here, so the number of round files it drops can be checked
// at a chosen step without playing up to it.
TEST(Screen8Run, ReleaseBeforeTheExitDropsTheOpenedRounds) {
    setup(1, 3);
    psp_write32(kScreen + BUNDLE, kBundle);
    psp_write32(kScreen + STEP, HOLD);
    kit::plant32(kScreen + ROUND_HASH, {0xC0, 0xC1, 0xC2});
    run(0x603EC);
    const std::vector<uint32_t> d = args_of(files_cache::RELEASE, 1);
    // Two final files, one player and, with the record at 3 in this step, three rounds. Rounds go
    // last, so index 5 is the third round hash.
    ASSERT_EQ(d.size(), 2u + 1u + 3u);
    EXPECT_EQ(d[5], 0xC2u);
    // Five rounds: the four entries the keys hold.
    setup(0, 5);
    psp_write32(kScreen + BUNDLE, kBundle);
    psp_write32(kScreen + STEP, CLOSING);
    run(0x603EC);
    EXPECT_EQ(count(files_cache::RELEASE), 2u + 4u);
    // With no players, the count above is 2 final files plus 4 rounds. A fifth round would index
    // past the hash array, so the guard stops it and reports once.
    EXPECT_EQ(guard_count(GUARD_ROUNDS), 1u);
}

// The link is tested only when variables 49 and 50 are 0 and 51 is exactly 1; the notice needs the
// link reported down as well. The other rows each break one condition and leave by the plain exit.
TEST(Screen8Run, ExitWaitRoads) {
    struct Row {
        uint32_t g49, g50, g51, link_down;
        bool tested, dialog;
    };
    const Row rows[] = {{0, 0, 1, 1, true, true}, {0, 0, 1, 0, true, false}, {1, 0, 1, 1, false, false},
                        {0, 2, 1, 1, false, false}, {0, 0, 0, 1, false, false}, {0, 0, 2, 1, false, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.g49 * 100 + r.g50 * 10 + r.g51);
        setup(2, 2);
        psp_write32(kScreen + STEP, EXIT_WAIT);
        // One plant fills three neighbouring words, variables 49, 50 and 51.
        kit::plant32(data_progress::globals::SCRIPT_VAR_0 + 4 * 49, {r.g49, r.g50, r.g51});
        g_link_down = r.link_down;
        int calls = 0;
        while (field(STEP) == EXIT_WAIT && calls < 400) {
            run(0x62B18);
            ++calls;
        }
        // The wait takes the same 181 updates on each road; the limit of 400 only stops a stuck
        // wait from looping forever.
        EXPECT_EQ(calls, 181);
        EXPECT_EQ(w(data_progress::globals::PLAY_RECORD), 1u);
        EXPECT_EQ(count(multiplayer_adhoc::LINK_DOWN), r.tested ? 1u : 0u);
        if (!r.dialog) {
            EXPECT_EQ(field(STEP), 9u);
            EXPECT_EQ(count(ui_screens::SCREEN_EXIT), 1u);
            continue;
        }
        EXPECT_EQ(nth(ui_dialogs::NOTICE_BY_NUMBER, 0).args[0], sys::globals::MESSAGE_DIALOG);
        EXPECT_EQ(nth(ui_dialogs::NOTICE_BY_NUMBER, 0).args[1], 1u);
        EXPECT_EQ(field(STEP), 10u);
        EXPECT_EQ(count(ui_screens::SCREEN_EXIT), 0u);
        // While the dialog status is not 0 the screen stays in step 10; the first update that
        // reads 0 sets link mode 0 and exits.
        g_msg_status = 3;
        for (int k = 0; k < 3; ++k) run(0x62B18);
        EXPECT_EQ(count(ui_screens::SCREEN_EXIT), 0u);
        g_msg_status = 0;
        run(0x62B18);
        EXPECT_EQ(nth(data_progress::SET_LINK_MODE, 0).args[0], data_progress::globals::PROGRESS_MODEL);
        EXPECT_EQ(nth(data_progress::SET_LINK_MODE, 0).args[1], 0u);
        EXPECT_EQ(nth(ui_screens::SCREEN_EXIT, 0).args[1], 1u);
        EXPECT_EQ(field(STEP), 9u);
        EXPECT_EQ(w(data_progress::globals::PLAY_RECORD), 1u); // lowered once only
    }
    // Cross held: the decision in the first call.
    setup(2, 2);
    psp_write32(kScreen + STEP, EXIT_WAIT);
    psp_write32(sys::globals::PAD_HELD, PAD_CROSS);
    // This enters the exit-wait handler itself rather than going through the update's dispatch.
    run(0x629B4);
    EXPECT_EQ(count(ui_screens::SCREEN_EXIT), 1u);
}

TEST(Screen8Run, DispatchRunsEachStepsHandlers) {
    // Each step's handlers seen through their first callees, on a screen
    // where each handler has one cheap road.
    struct Row {
        uint32_t step;
        std::vector<uint32_t> callees;
    };
    // Steps 2 and 4 are left for the loop below. Steps 11 and 0x80000000 lie outside the dispatch
    // and must do nothing; the latter is negative as a signed number, so a signed upper bound
    // alone would let it through.
    const Row rows[] = {
        {0, {gfx_bundles::LOAD_STEP}},
        {1, {files_manager::STATUS}},
        {3, {}},
        {5, {gfx_bundles::UPDATE, ui_dialogs::PLACE_TEXT_BY_NAME}},
        {6, {gfx_bundles::UPDATE, ui_dialogs::PLACE_TEXT_BY_NAME, gfx_display::SET_PRIORITY}},
        {7,
         {gfx_display::FIND_CHILD_BY_PART, gfx_display::FIND_CHILD_BY_PART, gfx_display::FIND_CHILD_BY_PART, gfx_bundles::UPDATE, ui_dialogs::PLACE_TEXT_BY_NAME, gfx_display::SET_PRIORITY}},
        {8, {}},
        {9, {}},
        {10, {ui_dialogs::MSG_DIALOG_STATUS}},
        {11, {}},
        {0x80000000u, {}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.step);
        setup(1, 1);
        constexpr uint32_t kBanner = kObjects + 0x40000;
        psp_write32(kScreen + BUNDLE, kBundle);
        psp_write32(kScreen + BANNER, kBanner);
        psp_write32(kBanner + gfx_display::display_object::END, 100);
        psp_write32(kScreen + ROW_OBJ, 0);
        psp_write8(kScreen + MARKER_SHOWN, 1);
        psp_write32(kScreen + ROUND_UNIT, 1);
        // 12 is the step count that belongs to unit 1, 11 * 1 + 1.
        psp_write32(kScreen + STEP_COUNT, 12);
        // These answers hold the waiting steps in place: nothing loaded for step 0, file status 0
        // for step 1, dialog status 1 for step 10. The step is expected to read back unchanged.
        g_loaded = 0;
        g_status[0] = 0;
        g_msg_status = 1;
        psp_write32(kScreen + STEP, r.step);
        run(0x62B18);
        // The whole list is compared, so order and repeats count: step 7 looks up three children
        // before it updates the bundle.
        EXPECT_EQ(callees(), r.callees);
        EXPECT_EQ(field(STEP), r.step);
        g_log.clear();
        run(0x62C38);
        // Of the rows, 3, 5, 6, 7, 8 and 10 draw the bundle; 0 and 1 come too early, 9 is the step
        // after the exit, and the last two are out of range.
        const bool drawn = r.step < 11 && r.step >= 2 && r.step != 9;
        EXPECT_EQ(count(gfx_bundles::DRAW), drawn ? 1u : 0u);
        if (drawn) {
            EXPECT_EQ(nth(gfx_bundles::DRAW, 0).args[0], kBundle);
        }
    }
    // Steps 2 and 4 make their objects: the first callee is the create,
    // the child lookup.
    for (uint32_t step : {2u, 4u}) {
        setup(1, 1);
        psp_write32(kScreen + BUNDLE, kBundle);
        psp_write32(kScreen + STEP, step);
        run(0x62B18);
        ASSERT_FALSE(g_log.empty());
        EXPECT_EQ(g_log[0].addr, step == 2 ? gfx_display::CREATE_OBJECT : gfx_display::FIND_CHILD_BY_PART);
    }
    // An arm entered with its registers: s0 the screen, the update's frame.
    setup(1, 1);
    g_msg_status = 1;
    uint32_t* r = psp_cpu.gpr;
    // The arm runs on the update's 16-byte frame and ends with its epilogue, so the frame is built
    // by hand with a marker in the saved s0 slot. Getting the marker back in s0 and the stack back
    // at its top shows that the arm unwinds the frame.
    r[PSP_SP] -= 16;
    psp_write32(r[PSP_SP], 0x5A000010u);
    psp_write32(r[PSP_SP] + 4, 0);
    r[PSP_S0] = kScreen;
    kit::call(0x62C20);
    EXPECT_EQ(callees(), std::vector<uint32_t>{ui_dialogs::MSG_DIALOG_STATUS});
    EXPECT_EQ(r[PSP_S0], 0x5A000010u);
    EXPECT_EQ(r[PSP_SP], kit::kStackTop);
}

} // namespace
