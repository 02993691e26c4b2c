// The exit menu driven through its event update by pad scripts, state by
// state against the recording world: placement, texts, sounds and the exit
// code in the flow controller.
#include "exit_kit.h"
#include "guest/play/judge/exports.h"
#include "guest/system/exports.h"

namespace {

using ek::kMenu;

// Drives the whole menu from outside, with events and pad frames only, and follows the two numbers
// that steer it. The phase goes from 1, the intro, to 3 or 2, the size of the panel that opens.
// The panel state then runs from 1 through opening, entry creation, input and closing to 7, where
// the exit code is written. Object animations end only when a test ends them, so each waiting
// state can be held and then let go.
struct ExitMenu : ek::World {};

// One row of the script table: the mode and controller test that choose the panel, the elements
// expected from that choice, and the input with its result.
struct Script {
    uint32_t mode, test;
    uint32_t package, intro, panel, entry;   // expected package, elements
    uint32_t entries;                        // 3 or 2
    std::vector<uint32_t> moves;             // repeat words, one frame each
    // The code follows from the row: 8 - row with three entries and 7 - row with two. The same
    // name therefore gives the same code in both panels: exit_2 is row 1 of three or row 0 of two,
    // and 7 either way.
    uint32_t row, code;
};

// A whole run: set-up events, intro, panel open, entries, moves, confirm,
// close, exit code.
void run(ExitMenu& w, const Script& s) {
    // Start values that no script ends with, so an early or absent write of the exit code or the
    // run state shows.
    kit::plant32(flow::globals::PLAY_MODE, {0xEEEE});
    kit::plant8(ek::kPc + PC_STATE + PSR_RUN_STATE, {1});
    w.set_mode(s.mode);
    w.controller_test = s.test;
    w.event(0);
    w.event(1);
    // Exact equality also shows that the package is requested once over both events.
    ASSERT_EQ(w.bundles, std::vector<uint32_t>{s.package});
    w.event(2);
    ASSERT_EQ(w.placed.size(), 1u);
    const uint32_t intro = w.placed[0].obj;
    EXPECT_EQ(w.placed[0].element, s.intro);
    EXPECT_EQ(w.placed[0].order, 19u);
    EXPECT_EQ(pk::h(intro + gfx_display::display_object::FLAGS),
              0x4000u | 0x200u);
    EXPECT_EQ(pk::h(intro + gfx_display::display_object::VALUE), 81u);
    EXPECT_EQ(pk::h(intro + gfx_display::display_object::DEPTH), s.mode == 5 ? 10u : 0u);
    EXPECT_EQ(pk::w(intro + gfx_display::display_object::CALLBACK), play_judge::GUIDE_PART_EVENT);
    // The intro object is kept in two places, the controller and the menu's own slot, and both
    // must name the same object.
    EXPECT_EQ(pk::w(ek::kController + 3836), intro);
    EXPECT_EQ(pk::w(kMenu + EM_INTRO), intro);
    EXPECT_EQ(w.phase(), 1u);
    // The intro waits until its animation has ended.
    w.frame();
    w.frame();
    EXPECT_EQ(w.phase(), 1u);
    // Only marks the animation as ended. The menu notices in the next frame, which is why a frame
    // follows each such call.
    ek::World::end_animation(intro);
    w.frame();
    // The phase equals the number of entries, and from here on it decides which panel slot and
    // which cursor are in use.
    const uint32_t want_phase = s.entries == 3 ? 3 : 2;
    EXPECT_EQ(w.phase(), want_phase);
    EXPECT_EQ(w.state(), 1u);
    EXPECT_EQ(w.placed.size(), 1u);   // the panel opens in the next frame
    w.frame();
    ASSERT_EQ(w.placed.size(), 2u);
    const uint32_t panel = w.placed[1].obj;
    EXPECT_EQ(w.placed[1].element, s.panel);
    EXPECT_EQ(w.placed[1].order, 18u);
    EXPECT_EQ(pk::h(panel + gfx_display::display_object::VALUE), 90u);
    EXPECT_EQ(w.parts.back(), std::make_pair(panel, 0x380u));
    EXPECT_EQ(pk::w(kMenu + (s.entries == 3 ? EM_PANEL3 : EM_PANEL2)), panel);
    EXPECT_EQ(w.state(), 2u);
    w.frame();
    // Holds state 2 for a frame while the opening still plays; entries must not appear on a
    // half-open panel.
    EXPECT_EQ(w.state(), 2u);
    ek::World::end_animation(panel);
    w.frame();
    EXPECT_EQ(w.state(), 3u);
    // The entries' creation (with its text frames) gives the registers back.
    const auto keep = kit::preserved();
    w.frame();
    EXPECT_TRUE(kit::preserved() == keep);
    EXPECT_EQ(w.state(), 4u);
    EXPECT_EQ(w.parts.back(), std::make_pair(panel, 0x381u));
    // The mask leaves out the object's other flags. The open panel plays and loops, while the
    // closing one further down plays once, so that it can end.
    EXPECT_EQ(pk::h(panel + gfx_display::display_object::FLAGS) &
                  (gfx_display::display_object::FLAG_PLAYING | gfx_display::display_object::FLAG_LOOP),
              2u | 8u);
    // The placements are in order: intro, panel, then the entries, hence the 2 + i below. The
    // count is asserted first because those indexes depend on it.
    ASSERT_EQ(w.placed.size(), 2 + s.entries);
    for (uint32_t i = 0; i < s.entries; ++i) {
        EXPECT_EQ(w.placed[2 + i].element, s.entry) << i;
        EXPECT_EQ(w.placed[2 + i].order, 17u);
        EXPECT_EQ(pk::w(kMenu + EM_ENTRIES + 4 * i), w.placed[2 + i].obj);
    }
    std::vector<int> names;
    // With two entries the first name is left out, so the numbers are 2 and 3, not 1 and 2.
    for (uint32_t i = 0; i < s.entries; ++i) names.push_back((int)(i + (s.entries == 3 ? 1 : 2)));
    EXPECT_EQ(w.formatted, names);
    // Moves: each plays 1004 and lights exactly the cursor's row.
    for (uint32_t rep : s.moves) {
        w.cues.clear();
        w.colours.clear();
        // The first argument is the newly pressed buttons and the second the repeat word; moves
        // come from the second alone.
        w.frame(0, rep);
        EXPECT_EQ(w.cues, std::vector<uint32_t>{1004});
        ASSERT_EQ(w.colours.size(), s.entries);
        // Reads the row from the cursor of the panel in use. Its value is checked after the loop;
        // here it only says which entry must be lit.
        const uint32_t row = pk::w(kMenu + (s.entries == 3 ? EM_CURSOR3 : EM_CURSOR2) + STEPPER_ROW);
        for (uint32_t i = 0; i < s.entries; ++i) {
            EXPECT_EQ(w.colours[i].second, i == row ? 0xFFFFFFFFu : 0xFF000000u) << i;
            // The animations are not cleared per move, so the newest ones are counted from the
            // end: with nine recorded and three entries, 6 to 8.
            EXPECT_EQ(w.anims[w.anims.size() - s.entries + i].second, i == row ? 1u : 0u) << i;
        }
    }
    EXPECT_EQ(pk::w(kMenu + (s.entries == 3 ? EM_CURSOR3 : EM_CURSOR2) + STEPPER_ROW), s.row);
    // Circle with Down in the same frame: confirm only.
    w.cues.clear();
    w.frame(PP_PAD_CIRCLE, PP_PAD_DOWN);
    EXPECT_EQ(w.cues, std::vector<uint32_t>{1001});
    EXPECT_EQ(w.state(), 5u);
    // The Down of that frame must not move the row, or the exit code would belong to another entry
    // than the one confirmed.
    EXPECT_EQ(pk::w(kMenu + (s.entries == 3 ? EM_CURSOR3 : EM_CURSOR2) + STEPPER_ROW), s.row);
    w.frame();
    EXPECT_EQ(w.state(), 6u);
    EXPECT_EQ(w.parts.back(), std::make_pair(panel, 0x382u));
    EXPECT_EQ(pk::h(panel + gfx_display::display_object::FLAGS) &
                  (gfx_display::display_object::FLAG_PLAYING | gfx_display::display_object::FLAG_LOOP),
              2u);
    // The entries go as the closing starts, not when it ends, and their slots return to 0 so that
    // nothing reaches the released objects.
    for (uint32_t i = 0; i < s.entries; ++i) EXPECT_EQ(pk::w(kMenu + EM_ENTRIES + 4 * i), 0u);
    EXPECT_EQ(w.removed.size(), s.entries);
    // The code is written only once the closing has ended.
    w.frame();
    // The start values still stand after a full frame in state 6.
    EXPECT_EQ(pk::w(flow::globals::PLAY_MODE), 0xEEEEu);
    EXPECT_EQ(pk::b(ek::kPc + PC_STATE + PSR_RUN_STATE), 1u);
    ek::World::end_animation(panel);
    w.frame();
    EXPECT_EQ(w.state(), 7u);
    EXPECT_EQ(pk::w(flow::globals::PLAY_MODE), s.code);
    EXPECT_EQ(pk::b(ek::kPc + PC_STATE + PSR_RUN_STATE), 7u);
    EXPECT_EQ(w.unlinked.back(), panel);
    // The slot is cleared along with the unlink, so it does not keep a pointer to the panel.
    EXPECT_EQ(pk::w(kMenu + (s.entries == 3 ? EM_PANEL3 : EM_PANEL2)), 0u);
    // State 7 is final.
    const size_t calls = kit::call_log().size();
    // Even a confirm and a move make no call once the menu is done, so the exit code cannot be
    // written twice.
    w.frame(PP_PAD_CIRCLE, PP_PAD_UP);
    w.event(7);
    w.event(3);
    EXPECT_EQ(kit::call_log().size(), calls);
}

// With both directions held Down wins: from row 0 of three, UD gives row 1, where Up would wrap to
// 2.
constexpr uint32_t D = PP_PAD_DOWN, U = PP_PAD_UP, UD = PP_PAD_UP | PP_PAD_DOWN;

// Covers wrapping both ways, as in three Downs back to row 0 and one Up to row 2. Mode 5 gets two
// entries whatever the controller test says.
TEST_F(ExitMenu, PadScriptsInEachMode) {
    const Script scripts[] = {
        {1, 1, 0xEE200, 0, 4, 5, 3, {}, 0, 8},
        {1, 1, 0xEE200, 0, 4, 5, 3, {D}, 1, 7},
        {1, 1, 0xEE200, 0, 4, 5, 3, {U}, 2, 6},
        {1, 1, 0xEE200, 0, 4, 5, 3, {D, D, D}, 0, 8},
        {1, 0, 0xEE200, 0, 3, 5, 2, {U}, 1, 6},
        {1, 0, 0xEE200, 0, 3, 5, 2, {}, 0, 7},
        {2, 1, 0xEE20C, 9, 1, 2, 3, {UD}, 1, 7},
        {2, 0, 0xEE20C, 9, 0, 2, 2, {D, D}, 0, 7},
        {3, 1, 0xEE200, 1, 4, 5, 3, {D, D}, 2, 6},
        {3, 0, 0xEE200, 1, 3, 5, 2, {D}, 1, 6},
        {4, 1, 0xEE218, 0, 2, 7, 3, {U, U}, 1, 7},
        {4, 0, 0xEE218, 0, 1, 7, 2, {}, 0, 7},
        {5, 1, 0xEE200, 2, 3, 5, 2, {D}, 1, 6},
        {5, 0, 0xEE200, 2, 3, 5, 2, {}, 0, 7},
    };
    for (const Script& s : scripts) {
        SCOPED_TRACE(testing::Message() << "mode " << s.mode << " test " << s.test << " row " << s.row);
        SetUp();
        run(*this, s);
    }
}

// The stored value is raised to the mode, never lowered, and a two-entry run leaves it alone. It
// is compared as signed: -1 becomes 3 in mode 3, while an unsigned comparison would take it for
// the larger and keep it.
TEST_F(ExitMenu, HighestModeOnlyGrowsAndOnlyThroughTheThreeEntryPanel) {
    struct Case {
        uint32_t mode, test;
        int32_t before, after;
    } cases[] = {{4, 1, 2, 4}, {2, 1, 4, 4}, {4, 0, 2, 2}, {5, 1, 0, 0}, {3, 1, -1, 3}, {3, 1, 3, 3}};
    for (const Case& c : cases) {
        SetUp();
        kit::plant32(data_progress::globals::SCRIPT_VAR_214, {(uint32_t)c.before});
        const uint32_t entries = c.mode != 5 && c.test == 1 ? 3 : 2;
        const uint32_t pkg = c.mode == 2 ? 0xEE20C : c.mode == 4 ? 0xEE218 : 0xEE200;
        // These tables are indexed by mode; position 0 is filler, since no case uses mode 0.
        const uint32_t intro[] = {0, 0, 9, 1, 0, 2};
        const uint32_t p3[] = {0, 4, 1, 4, 2, 4}, p2[] = {0, 3, 0, 3, 1, 3}, ent[] = {0, 5, 2, 5, 7, 5};
        run(*this, {c.mode, c.test, pkg, intro[c.mode], entries == 3 ? p3[c.mode] : p2[c.mode], ent[c.mode],
                    entries, {}, 0, entries == 3 ? 8u : 7u});
        EXPECT_EQ((int32_t)pk::w(data_progress::globals::SCRIPT_VAR_214), c.after) << c.mode;
    }
}

TEST_F(ExitMenu, ModeBytesOutsideOneToFiveAndHighEventCodesDoNothing) {
    for (uint32_t m : {0u, 6u, 7u, 255u}) {
        SetUp();
        set_mode(m);
        kit::call_log().clear();
        const auto before = kit::bytes(kMenu, EM_SIZE);
        for (uint32_t code = 0; code < 8; ++code) event(code);
        EXPECT_TRUE(kit::call_log().empty()) << m;
        EXPECT_EQ(kit::bytes(kMenu, EM_SIZE), before) << m;
    }
    for (uint32_t m = 1; m <= 5; ++m) {
        SetUp();
        set_mode(m);
        kit::call_log().clear();
        const auto before = kit::bytes(kMenu, EM_SIZE);
        // The last two codes are negative as signed numbers, so a signed test for less than 8
        // would let them through to the event table.
        for (uint32_t code : {8u, 9u, 0x80000000u, 0xFFFFFFFFu}) event(code);
        // Rows to the return: nothing either.
        for (uint32_t code : {3u, 5u, 6u}) event(code);
        EXPECT_TRUE(kit::call_log().empty()) << m;
        EXPECT_EQ(kit::bytes(kMenu, EM_SIZE), before) << m;
    }
}

TEST_F(ExitMenu, ModeFiveLeavesTheThreeEntryCursorAndOthersResetBothInOrder) {
    for (uint32_t m = 1; m <= 5; ++m) {
        SetUp();
        set_mode(m);
        kit::fill(kMenu + EM_CURSOR3, 84, 0x3C);
        std::vector<uint32_t> cursors;
        // Checks the arguments in the registers at the moment of the call. The fifth to eighth
        // arrive in T0 to T3 and the ninth on the stack, so SP must be read before anything moves
        // it.
        kit::fake(sys::LIST_CURSOR_SETUP, 0, [&] {
            cursors.push_back(psp_cpu.gpr[PSP_A0] - kMenu);
            EXPECT_EQ(psp_cpu.gpr[PSP_A1], 1u);
            EXPECT_EQ(psp_cpu.gpr[PSP_A2], psp_cpu.gpr[PSP_T0]);
            EXPECT_EQ(psp_cpu.gpr[PSP_A3], 1u);
            EXPECT_EQ(psp_cpu.gpr[PSP_T3], 0u);
            EXPECT_EQ(psp_read32(psp_cpu.gpr[PSP_SP]), 1u);
            // The row count belongs to the cursor: 3 for the three-entry one and 2 for the other.
            EXPECT_EQ(psp_cpu.gpr[PSP_A2], psp_cpu.gpr[PSP_A0] - kMenu == EM_CURSOR3 ? 3u : 2u);
        });
        // A state the menu does not use, so the reset to 0 is visible.
        kit::plant8(kMenu + EM_PANEL_STATE, {9});
        event(2);
        if (m == 5) {
            EXPECT_EQ(cursors, std::vector<uint32_t>{EM_CURSOR2});
            // The setup is a fake that writes no memory, so a change at +10 could come only from
            // the menu's own code.
            EXPECT_EQ(pk::b(kMenu + EM_CURSOR3 + 10), 0x3Cu);
        } else {
            EXPECT_EQ(cursors, (std::vector<uint32_t>{EM_CURSOR3, EM_CURSOR2})) << m;
        }
        EXPECT_EQ(state(), 0u);
        EXPECT_EQ(phase(), 1u);
    }
}

// With no object for the intro or the panel the machine goes on through
// its paths without one and still ends with the exit code.
TEST_F(ExitMenu, NoDisplayObjectsStillEndWithTheExitCode) {
    for (int missing : {1, 2, 3}) {   // 1 intro only, 2 intro and panel, 3 also every entry
        SetUp();
        set_mode(1);
        controller_test = 1;
        kit::plant32(flow::globals::PLAY_MODE, {0});
        event(1);
        fail_placements = 1;
        event(2);
        EXPECT_EQ(pk::w(kMenu + EM_INTRO), 0u);
        EXPECT_EQ(phase(), 1u);
        // No animation is ended first: an intro without an object counts as finished at once.
        frame();
        EXPECT_EQ(phase(), 3u);
        // The number of further failures: none when only the intro is missing, 1 for the panel,
        // and 4 for the panel and its three entries.
        fail_placements = missing >= 2 ? (missing == 3 ? 4 : 1) : 0;
        // The limit of 12 frames turns a stuck machine into a failed check instead of an endless
        // loop.
        for (int f = 0; f < 12 && state() != 7; ++f) {
            for (uint32_t at : {EM_PANEL3, EM_PANEL2}) {
                const uint32_t p = pk::w(kMenu + at);
                if (p != 0) ek::World::end_animation(p);
            }
            // Circle is given only in state 4, where input is read. With no moves it confirms row
            // 0 of three, hence code 8.
            frame(state() == 4 ? PP_PAD_CIRCLE : 0, 0);
        }
        EXPECT_EQ(state(), 7u) << missing;
        EXPECT_EQ(pk::w(flow::globals::PLAY_MODE), 8u) << missing;
        EXPECT_EQ(pk::b(ek::kPc + PC_STATE + PSR_RUN_STATE), 7u);
        if (missing == 3) {
            // Moving the highlight over absent entries colours nothing.
            EXPECT_TRUE(colours.empty());
            EXPECT_TRUE(removed.empty());
        }
    }
}

TEST_F(ExitMenu, PanelEndWithoutAPlayContextWritesNoMark) {
    set_mode(5);
    kit::plant32(flow::globals::PLAY_MODE, {0});
    event(1);
    event(2);
    end_animation(pk::w(kMenu + EM_INTRO));
    frame();
    // Removed only after the intro, so the closing step is the one that meets the missing context.
    kit::plant32(PLAY_CONTEXT_PTR, {0});
    // The guard counts add up across tests, so the check is on the increase and not on the total.
    const uint32_t refused = play_params_guard_count(PP_GUARD_NO_CONTEXT);
    for (int f = 0; f < 12 && state() != 7; ++f) {
        const uint32_t p = pk::w(kMenu + EM_PANEL2);
        if (p != 0) end_animation(p);
        frame(state() == 4 ? PP_PAD_CIRCLE : 0, 0);
    }
    EXPECT_EQ(state(), 7u);
    EXPECT_EQ(pk::w(flow::globals::PLAY_MODE), 7u);
    EXPECT_EQ(play_params_guard_count(PP_GUARD_NO_CONTEXT), refused + 1);
    // With a context pointer of 0, a run state written anyway would land at this bare offset.
    EXPECT_EQ(pk::b(PC_STATE + PSR_RUN_STATE), 0u);
}

// These events come before event 2 has started the intro, and in the valid modes they must leave
// both the log and every member byte alone.
TEST_F(ExitMenu, PhaseZeroAndInitAndFinishChangeNothing) {
    for (uint32_t m = 1; m <= 5; ++m) {
        SetUp();
        set_mode(m);
        kit::call_log().clear();
        const auto before = kit::bytes(kMenu, EM_SIZE);
        event(0);
        event(4);
        event(7);
        EXPECT_TRUE(kit::call_log().empty());
        EXPECT_EQ(kit::bytes(kMenu, EM_SIZE), before);
    }
}

} // namespace
