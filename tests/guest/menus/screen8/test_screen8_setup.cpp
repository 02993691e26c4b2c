// The slot-8 set-up: files, record keys, the tally of every round, the
// leader, the chart scales, the nine labels and the outcome globals.
#include "screen8_kit.h"
#include "guest/data/commands/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

namespace {

using namespace s8;

// Runs the screen's set-up routine 0x62C88 on planted round results and checks what it leaves in
// screen memory, in the script variables and in the call log. The routine adds one to the play
// record, tallies each player's rounds into a running curve, and from the totals picks the leader,
// the chart scales and the outcome variables; it also opens the files and builds the labels.
// Inputs must therefore be planted after setup and before init, since init does all the work in
// one call. The unit read from a table by round count fixes the spacing of the curve.
uint32_t g(uint32_t k) { return w(data_progress::globals::SCRIPT_VAR_0 + 4 * k); }
// The arena argument is wider than its field: only the low 16 bits, 0x2345, are kept.
void init() { run(0x62C88, {kScreen, 0x12345, 0x77, kPage}); }

TEST(Screen8Setup, TallyRunningTotalsAndSteps) {
    setup(2, 1); // two rounds after the +1: U = 2
    // The values after the player index are score, an extra amount, a flag and the key points.
    // With flag 0 the round is worth 100 + 5 + 2000 = 2105; flags 1 and 7 add nothing.
    result_of(0, 0, 100, 5, 0, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110});
    result_of(1, 0, 50, 0, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    result_of(0, 1, 10, 0, 1, {5, 0});
    result_of(1, 1, 0, 0, 7);
    init();
    EXPECT_EQ(w(data_progress::globals::PLAY_RECORD), 2u);
    EXPECT_EQ(field(ROUND_UNIT), 2u);
    // Twelve key points lie U apart, so the last is at step 11 * U: 11 * 2 + 1 = 23 steps,
    // numbered 0 to 22.
    EXPECT_EQ(field(STEP_COUNT), 23u);
    // Round 0: key points at 2k, the round total (flag 0: 2000 more) at 22.
    EXPECT_EQ(tally(0, 0, 0), 0);
    // Odd steps lie halfway between key points: 0 + (10 - 0) / 2 = 5.
    EXPECT_EQ(tally(0, 0, 1), 5);
    EXPECT_EQ(tally(0, 0, 2), 10);
    EXPECT_EQ(tally(0, 0, 20), 100);
    EXPECT_EQ(tally(0, 0, 21), 1102); // 100 + (2105 - 100) / 2, truncated
    // The round total takes the place of key point 11, so the planted 110 does not appear on the
    // curve.
    EXPECT_EQ(tally(0, 0, 22), 2105);
    EXPECT_EQ(tally(0, 0, 23), 2105); // the copy of step 22 to 23
    // Round 1 is offset by the running total before it.
    EXPECT_EQ(tally(0, 1, 0), 2106);
    EXPECT_EQ(tally(0, 1, 1), 2106); // (2107 - 2106) / 2 = 0
    EXPECT_EQ(tally(0, 1, 20), 2116);
    // 2105 from round 0 plus this round's 50.
    EXPECT_EQ(tally(0, 1, 22), 2155);
    // A falling step truncates toward zero: (0 - 5) / 2 = -2.
    EXPECT_EQ(tally(1, 0, 1), 3);
    // Player 1 scores 10 and then 0, so the curve ends both rounds at 10.
    EXPECT_EQ(tally(1, 0, 22), 10);
    EXPECT_EQ(tally(1, 1, 22), 10);
    EXPECT_EQ(sw(kScreen + TOTALS), 2155);
    EXPECT_EQ(sw(kScreen + TOTALS + 4), 10);
    EXPECT_EQ(field(LEADER), 0u);
    EXPECT_FLOAT_EQ(f(kScreen + CHART_Y_SCALE), 130.0f / 2155.0f);
    EXPECT_FLOAT_EQ(f(kScreen + CHART_X_STEP), 7.0f);
    EXPECT_EQ(field(STEP), 0u);
    // Players 2 and 3 are not tallied.
    EXPECT_EQ(tally(2, 0, 0), 0);
}

// The copy goes from step 12 * U - 2 to 12 * U - 1. For U = 2 that is 22 to 23, past the round
// total; for U = 1 it is 10 to 11, the very step that holds the total. The stored total is kept
// apart and stays 40.
TEST(Screen8Setup, UnitOneCopyReplacesTheRoundTotal) {
    setup(1, 0); // one round: U = 1
    result_of(0, 0, 40, 0, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    init();
    EXPECT_EQ(field(STEP_COUNT), 12u);
    EXPECT_EQ(tally(0, 0, 10), 10);
    EXPECT_EQ(tally(0, 0, 11), 10); // the round total 40 replaced by step 10
    EXPECT_EQ(sw(kScreen + TOTALS), 40);
}

struct Outcome {
    std::vector<int32_t> totals;
    uint32_t flag, rounds_before, leader, g57;
    float y_scale, x_step;
};

TEST(Screen8Setup, LeaderScalesAndOutcome) {
    // Ties go to the lowest index, as 50, 50 in the first row gives leader 1. Variable 57 fits
    // this rule: 1 when fewer than two totals beat player 0's and the flag is clear, else 0. So
    // {10, 20, 0, 0} gives 1 although player 1 leads, and {10, 20, 30, 0} gives 0. A best total of
    // 0 yields scale 0 instead of a division by zero. One, two and four rounds use heights 115,
    // 130 and 160, so 160 / 320 = 0.5.
    const Outcome rows[] = {
        {{30, 50, 50, 10}, 0, 0, 1, 0, 115.0f / 50.0f, 28.0f},
        {{0, -5, 0, 0}, 0, 0, 0, 1, 0.0f, 28.0f},
        {{50, 50, 10, 0}, 0, 0, 0, 1, 115.0f / 50.0f, 28.0f},
        {{50, 10, 0, 0}, 1, 0, 0, 0, 115.0f / 50.0f, 28.0f},
        {{10, 20, 30, 0}, 0, 0, 2, 0, 115.0f / 30.0f, 28.0f},
        {{10, 20, 0, 0}, 0, 0, 1, 1, 115.0f / 20.0f, 28.0f},
        {{320, 0, 0, 0}, 0, 3, 0, 1, 0.5f, 1.75f},
        {{320, 0, 0, 0}, 0, 1, 0, 1, 0.40625f, 7.0f},
    };
    for (const Outcome& o : rows) {
        SCOPED_TRACE(o.totals[0] * 1000 + o.totals[1] * 10 + (int)o.flag);
        setup(4, (int32_t)o.rounds_before);
        for (uint32_t r = 0; r < 4; ++r)
            for (uint32_t p = 0; p < 4; ++p) result_of(r, p, r == 0 ? o.totals[p] : 0, 0, 1);
        g_flag = o.flag;
        // Starting from 9 shows that both outcomes, 0 as well as 1, are really written.
        psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 57, 9);
        init();
        EXPECT_EQ(field(LEADER), o.leader);
        EXPECT_EQ(g(57), o.g57);
        EXPECT_EQ(count(data_commands::RESET_RUN_STATE), o.g57 == 0 ? 1u : 0u);
        if (o.g57 == 0) { EXPECT_EQ(nth(data_commands::RESET_RUN_STATE, 0).args[0], flow::globals::FLOW_CONTROLLER); }
        EXPECT_EQ(nth(data_progress::TEST_FLAG, 0).args[1], 2192u);
        EXPECT_FLOAT_EQ(f(kScreen + CHART_Y_SCALE), o.y_scale);
        EXPECT_FLOAT_EQ(f(kScreen + CHART_X_STEP), o.x_step);
    }
}

TEST(Screen8Setup, LinkedPlayCountsTheLocalPlayersPlace) {
    struct Row {
        uint32_t local;
        bool linked;
        uint32_t g212, g213, refused;
    };
    // The totals are 10, 30, 30, 5. Players 1 and 2 share the top and raise variable 212; player 3
    // has three above and raises 213. Without the link neither moves, and id 7 matches no player,
    // so it is refused.
    const Row rows[] = {{1, true, 1, 0, 0}, {2, true, 1, 0, 0}, {3, true, 0, 1, 0},
                        {0, false, 0, 0, 0}, {7, true, 0, 0, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.local);
        setup(4, 0);
        const int32_t totals[] = {10, 30, 30, 5};
        for (uint32_t p = 0; p < 4; ++p) result_of(0, p, totals[p], 0, 1);
        psp_write32(flow::globals::FLOW_CONTROLLER, row.linked ? flow::flow_controller::BIT_LINKED : 0);
        g_local_id = row.local;
        psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 212, 5);
        psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 213, 8);
        init();
        EXPECT_EQ(g(212), 5 + row.g212);
        EXPECT_EQ(g(213), 8 + row.g213);
        EXPECT_EQ(guard_count(GUARD_LOCAL_ID), row.refused);
        // The local id is asked for four times with four players, but once only when the first
        // answer is refused.
        EXPECT_EQ(count(multiplayer_adhoc::LOCAL_PLAYER_ID), row.linked ? (row.refused ? 1u : 4u) : 0u);
    }
}

TEST(Screen8Setup, RecordKeysAndHeader) {
    setup(2, 0);
    kit::plant16(RECORD_KEYS, {0, 1000, 1001, 1500});
    // The header and page copy, the bundle, what the reset clears, the
    // leader, the tally and its totals, the unit and step count, the chart
    // scales, the labels and their marker flags, the three archive keys and
    // the record keys; the file hashes and the rank and slide words stay.
    kit::Untouched u(kScreen, 0x290C, {{32, 4}});
    init();
    // Pairs are offset and length, and bytes outside them must not change. The 688 at 9672 are
    // nine labels of 76 bytes plus the four marker flags.
    EXPECT_TRUE(u.only({{0, 2}, {4, 4}, {8, 16}, {24, 4}, {40, 4}, {44, 4}, {48, 356}, {416, 4}, {420, 4},
                        {424, 4608}, {5032, 16}, {5048, 4}, {5052, 4}, {5056, 8}, {5064, 4608}, {9672, 688},
                        {10424, 4}, {10436, 4}, {10456, 4}, {10476, 16}, {10492, 16}}));
    EXPECT_EQ(psp_read16(kScreen + ui_screens::menu_screen::ARENA), 0x2345u);
    EXPECT_EQ(field(ui_screens::menu_screen::LAYERS), 0x77u);
    EXPECT_EQ(field(ui_screens::menu_screen::PAGE), kPage);
    EXPECT_EQ(field(PAGE_COPY), kPage);
    // A key above 1000 is stored less 1000 with the alternate word set: 1001 gives 1 and 1500
    // gives 500. 1000 itself stays as it is, and 0 becomes 1.
    const uint32_t want_rec[] = {1, 1000, 1, 500}, want_alt[] = {0, 0, 1, 1};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(field(PLAYER_RECORD + 4 * i), want_rec[i]) << i;
        EXPECT_EQ(field(PLAYER_RECORD_ALT + 4 * i), want_alt[i]) << i;
        EXPECT_EQ(nth(data_tables::PLAYER_LINK_SLOT, (int)i).args[1], i);
    }
    setup(2, 0);
    // Keys are read as signed 16-bit values: -3 stays -3 and does not turn into 65533, which would
    // count as above 1000.
    kit::plant16(RECORD_KEYS, {(uint16_t)-3});
    init();
    EXPECT_EQ(sw(kScreen + PLAYER_RECORD), -3);
    EXPECT_EQ(field(PLAYER_RECORD_ALT), 0u);
}

TEST(Screen8Setup, BundleAndFilesByPathOrArchive) {
    struct Row {
        uint32_t q0, q1;
    };
    for (const Row row : {Row{0, 0}, Row{7, 9}}) {
        SCOPED_TRACE(row.q0);
        setup(2, 0);
        // The first query decides for the bundle and the second for the three files. 0 means
        // loading by path; otherwise the answer is the archive to take the member from, 7 and 9
        // here.
        g_query[0] = row.q0;
        g_query[1] = row.q1;
        init();
        EXPECT_EQ(nth(sys::HEAP_ALLOC, 0).args[0], sys::globals::HEAP);
        EXPECT_EQ(nth(sys::HEAP_ALLOC, 0).args[1], 3168u);
        EXPECT_EQ(nth(gfx_bundles::CONSTRUCT, 0).args[0], kBundle);
        EXPECT_EQ(field(BUNDLE), kBundle);
        if (row.q0 == 0) {
            const Call c = nth(gfx_bundles::LOAD, 0);
            EXPECT_EQ(c.args[1], 0xEB694u);
            EXPECT_EQ(c.args[3], 0xFFFFu);
            EXPECT_EQ(c.args[4], 0xFFFFu);
            // The expected handles end in the low digits of the path addresses, 0xEB6A8 giving
            // 0x6A8, so files swapped between fields would show.
            EXPECT_EQ(field(FINAL_ARCHIVE), 0x5000u + 0x6A8u);
            EXPECT_EQ(field(PLAYER_ARCHIVE), 0x5000u + 0x6C4u);
            EXPECT_EQ(field(ROUND_ARCHIVE), 0x5000u + 0x6E0u);
            EXPECT_EQ(count(kSceneEntry6), 2u);
        } else {
            const Call c = nth(gfx_bundles::LOAD_MEMBER, 0);
            EXPECT_EQ(c.args[1], 7u);
            EXPECT_EQ(c.args[2], 0xEB694u);
            EXPECT_EQ(args_of(files_manager::OPEN_ARCHIVE_MEMBER, 1),
                      (std::vector<uint32_t>{0xEB6A8u, 0xEB6C4u, 0xEB6E0u}));
            EXPECT_EQ(args_of(files_manager::OPEN_ARCHIVE_MEMBER, 2), (std::vector<uint32_t>{9, 9, 9}));
            EXPECT_EQ(count(kSceneEntry6), 6u);
        }
    }
}

TEST(Screen8Setup, NoBundleIsNeverLoadedAndStepZeroWaits) {
    setup(2, 0);
    // A failed allocation leaves the bundle null. The three archives are still opened, but step 0
    // then has nothing to load, so updates make no calls and the screen stays there.
    g_alloc = 0;
    init();
    EXPECT_EQ(field(BUNDLE), 0u);
    EXPECT_EQ(count(gfx_bundles::CONSTRUCT) + count(gfx_bundles::LOAD) + count(gfx_bundles::LOAD_MEMBER), 0u);
    EXPECT_EQ(count(files_manager::OPEN_ARCHIVE), 3u);
    EXPECT_EQ(guard_count(GUARD_NO_BUNDLE), 1u);
    g_log.clear();
    for (int k = 0; k < 3; ++k) run(0x62B18);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(field(STEP), 0u);
}

TEST(Screen8Setup, LabelsTakeTheirIdentities) {
    setup(2, 0);
    result_of(0, 0, 20, 0, 1);
    result_of(0, 1, 70, 0, 1);
    psp_write32(shell::globals::BOOT_HANDLES, 0xB0B0);
    psp_write32(shell::globals::BOOT_GROUP, 0x1A1A);
    // Index 0 is the leader's label, 1 to 4 the markers and 5 to 8 the names. Planting a different
    // string at each address gives each label its own hash, which tells them apart below.
    const uint32_t names[] = {0xEB6F4, 0xEB730, 0xEB740, 0xEB750, 0xEB760, 0xEB700, 0xEB70C, 0xEB718, 0xEB724};
    for (uint32_t k = 0; k < 9; ++k) kit::plant_str(names[k], std::string("EL") + char('0' + k));
    for (uint32_t i = 0; i < 4; ++i)
        psp_write32(NAME_TEXT_IDS + data_tables::player_card::SIZE * i, 0x12340700 + i);
    // The flags start at 1, so the zeros checked at the end must come from the set-up.
    kit::fill(kScreen + MARKER_SHOWN, 4, 1);
    // The four marker flags are bytes: what follows them stays.
    kit::Untouched after(kScreen + MARKER_SHOWN + 4, 4, {}, 0);
    init();
    EXPECT_TRUE(after.only({}));
    // Labels are placed leader first, then the four names, then the four markers. All nine are
    // built even though two players take part.
    const uint32_t order[] = {0, 5, 6, 7, 8, 1, 2, 3, 4};
    const std::vector<uint32_t> drawn = args_of(ui_dialogs::PLACE_TEXT, 1);
    ASSERT_EQ(drawn.size(), 9u);
    for (uint32_t n = 0; n < 9; ++n) {
        const uint32_t k = order[n];
        const uint32_t e = k == 0 ? kScreen + LABELS : k >= 5 ? kScreen + NAME_LABELS + 76 * (k - 5)
                                                             : kScreen + MARKER_LABELS + 76 * (k - 1);
        SCOPED_TRACE(k);
        EXPECT_EQ(drawn[n], e);
        EXPECT_EQ(nth(ui_dialogs::PLACE_TEXT, (int)n).args[2], 0xEB680u);
        EXPECT_EQ(w(e + ui_dialogs::text_placement::TABLE), 0xB0B0u);
        EXPECT_EQ(w(e + ui_dialogs::text_placement::FONT), 0x1A1Au);
        EXPECT_EQ(w(e + ui_dialogs::text_placement::OBJECT), kit::name_hash(std::string("EL") + char('0' + k)));
        // Player 1 leads with 70 against 20, so the leader's label takes player 1's text id,
        // 0x12340701. Markers have no text id yet and hold 0.
        EXPECT_EQ(w(e + ui_dialogs::text_placement::NAME),
                  k == 0 ? 0x12340701u : k >= 5 ? 0x12340700u + (k - 5) : 0u);
        EXPECT_FLOAT_EQ(f(e + ui_dialogs::text_placement::POSITION), k == 0 ? 170.0f : 0.0f);
        EXPECT_FLOAT_EQ(f(e + ui_dialogs::text_placement::POSITION_Y), k == 0 ? 78.0f : 0.0f);
        EXPECT_FLOAT_EQ(f(e + ui_dialogs::text_placement::BOX), k == 0 ? 128.0f : 112.0f);
        EXPECT_EQ(w(e + ui_dialogs::text_placement::COLOUR), k >= 5 ? 0xFFFFFFFFu : 0xFF000000u);
    }
    EXPECT_EQ(kit::bytes(kScreen + MARKER_SHOWN, 4), std::vector<uint8_t>(4, 0));
}

TEST(Screen8Setup, CountsOutsideTheArraysUseOnlyWhatTheyHold) {
    // Five players and five rounds: four of each tallied, the counts kept.
    setup(5, 4);
    for (uint32_t r = 0; r < 5; ++r)
        for (uint32_t p = 0; p < 5; ++p) result_of(r, p, 10, 0, 1);
    init();
    // The global counts keep their 5; just the loops over the screen's arrays stop at four.
    EXPECT_EQ(w(data_progress::globals::LINK_SLOTS), 5u);
    EXPECT_EQ(w(data_progress::globals::PLAY_RECORD), 5u);
    EXPECT_EQ(field(ROUND_UNIT), 4u); // the table's last entry
    // Unit 4 puts the round total at step 11 * 4 = 44; four rounds of 10 make 40.
    EXPECT_EQ(tally(3, 3, 44), 40);
    EXPECT_EQ(sw(kScreen + TOTALS + 12), 40);
    // The unit word follows the four totals directly, so a fifth player's total would land on it.
    EXPECT_EQ(field(ROUND_UNIT), 4u); // not overwritten by a fifth total
    EXPECT_GT(guard_count(GUARD_PLAYERS), 0u);
    EXPECT_GT(guard_count(GUARD_ROUNDS), 0u);
    // A round count that stays below 1: nothing tallied, the first unit.
    setup(2, -2);
    result_of(0, 0, 10, 0, 1);
    init();
    // -2 + 1 is -1. The count is kept as it is, but the unit falls back to the first one, 1.
    EXPECT_EQ(sw(data_progress::globals::PLAY_RECORD), -1);
    EXPECT_EQ(field(ROUND_UNIT), 1u);
    EXPECT_EQ(tally(0, 0, 11), 0);
    EXPECT_EQ(sw(kScreen + TOTALS), 0);
    // The nearest edge: four rounds after the +1, all of them tallied.
    setup(4, 3);
    // Points come only in the last round, so 10 at player 3, round 3 shows that both loops reach
    // their fourth entry without a guard firing.
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t p = 0; p < 4; ++p) result_of(r, p, r == 3 ? 10 : 0, 0, 1);
    init();
    EXPECT_EQ(tally(3, 3, 44), 10);
    EXPECT_EQ(guard_count(GUARD_ROUNDS) + guard_count(GUARD_PLAYERS), 0u);
}

TEST(Screen8Setup, UnitsPastTheRoundBlockAreHeldInside) {
    for (uint32_t u : {6u, 7u}) {
        SCOPED_TRACE(u);
        setup(4, 0);
        // With one round the second table entry is used, so this changes the unit the set-up will
        // read.
        psp_write32(UNIT_TABLE + 4, u);
        for (uint32_t p = 0; p < 4; ++p) result_of(0, p, 10, 0, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
        psp_write32(kScreen + TOTALS, 0xAAAA); // just past the last player's block
        init();
        // The step count follows the unit even when 7 makes it 78, more than the 72 entries a
        // round has; what is held back is the writing.
        EXPECT_EQ(field(STEP_COUNT), 11 * u + 1);
        EXPECT_EQ(guard_count(GUARD_UNIT) > 0, u == 7);
        if (u == 6) {
            // Unit 6 just fits: the total is at 11 * 6 = 66 and the copied step at 12 * 6 - 1 =
            // 71, the last entry.
            EXPECT_EQ(tally(3, 0, 66), 10);
            EXPECT_EQ(tally(3, 0, 71), tally(3, 0, 70));
        } else {
            // With unit 7 key point 9 still lands inside, at 63. Step 77 would be 77 - 72 = 5 in
            // the next round, which must stay 0.
            EXPECT_EQ(tally(3, 0, 63), 9);
            EXPECT_EQ(tally(0, 1, 5), 0); // where player 0's step 77 would land
        }
        // The total does not depend on the curve, so it is right even when the curve's end is cut
        // off.
        EXPECT_EQ(sw(kScreen + TOTALS + 12), 10);
    }
}

} // namespace
