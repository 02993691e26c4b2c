// Flow B's standings panels and status badges, and the static initialiser
// of its text-record arrays.
#include "judge_kit.h"
#include "guest/crt/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/play/flow_b/exports.h"

using namespace jk;

namespace {

constexpr uint32_t kPanels = 0x091C0000;   // four panel elements, 84 bytes apart
constexpr uint32_t kObjects = 0x091D0000;  // panel objects, 512 bytes apart
constexpr uint32_t kSource = 0x091E0000;   // four PlayerResults
constexpr uint32_t kBadges = 0x091F0000;   // four badge elements
constexpr uint32_t kBadgeObjects = 0x09200000;
constexpr uint32_t kMarkers = 0x09210000;  // marker elements and their objects
constexpr uint32_t kDisplay = 0x09220000;  // number displays

uint32_t panel(uint32_t i) { return kPanels + 84 * i; }
uint32_t object_of(uint32_t i) { return kObjects + 512 * i; }
uint32_t badge(uint32_t i) { return kBadges + 84 * i; }
uint32_t badge_object(uint32_t i) { return kBadgeObjects + 512 * i; }

// Each test plants a game state in guest memory, runs one update of a panel or badge, then reads
// back both the memory and the recorded calls. SetUp gives panel i rank i and rests it on its own
// row, so an update with equal rates finds nothing to move; a test changes only the words it is
// about.
class StandingsTest : public JudgeTest {
protected:
    void SetUp() override {
        JudgeTest::SetUp();
        // The clearing comes before the planting, since the loop below writes into these same
        // ranges and its words would be lost the other way round.
        kit::fill(kPanels, 4 * 84, 0);
        kit::fill(kObjects, 4 * 512, 0);
        kit::fill(kSource, 160, 0);
        kit::fill(kBadges, 4 * 84, 0);
        kit::fill(kBadgeObjects, 4 * 512, 0);
        kit::fill(kMarkers, 0x2000, 0);
        kit::fill(kDisplay, 0x1000, 0);
        kit::plant32(play_flow_b::globals::RESULTS_PTR, {kSource});
        kit::plant32(kSetup + play_context::play_config_record::LINK_WORD, {4});
        // Every layer word carries its own index, so the first argument of a priority call tells
        // which layer byte was looked up: byte 0x25 at +508 of an object gives 0x0B000025.
        for (uint32_t l = 0; l < 64; ++l) kit::plant32(gfx_bundles::globals::LAYER_TABLE + 4 * l, {0x0B000000u + l});
        kit::plant32(JG_SORT_KEYS, {0xAAAA0010, 0xAAAA0020, 0xAAAA0030, 0xAAAA0040});
        kit::plant32(data_progress::globals::FRAME_STEP, {64}); // a slide step of 8
        // The anchor follows the object it is asked about: x is fixed at 200 and y is the object's
        // own y plus 10. A panel at y 1 therefore answers (200, 11), which the expected label,
        // message and marker positions build on.
        g_action[gfx_display::LABELLED_CHILD_POSITION] = [] {
            psp_write16(psp_cpu.gpr[PSP_A3], 200);
            psp_write16(psp_cpu.gpr[PSP_A3] + 2, (uint32_t)psp_read16(psp_cpu.gpr[PSP_A1] + 486) + 10);
            psp_cpu.gpr[PSP_V0] = 1; // found, not a nested object
        };
        g_answer[play_flow_b::ANCHORED_NUMBER] = kDisplay;
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t e = panel(i), p = object_of(i);
            psp_write8(e, 1);
            kit::plant32(e + 4, {p, 0x82498});
            // Byte +12 is set on panel 0 alone, which makes it the local player's.
            psp_write8(e + 12, i == 0 ? 1 : 0);
            // Bytes +13 and +14 are the player index and the rank last shown. They start equal, so
            // a panel takes the rank-changed path only when the rates put it elsewhere.
            psp_write8(e + 13, i);
            psp_write8(e + 14, i);
            // The row for the rank, 56 * rank + 1, gives 1, 57, 113 and 169. This halfword is the
            // slide's target, while +486 of the object is where the panel stands now.
            psp_write16(e + 16, 56 * i + 1);
            // Panel 0 has no marker. The other marker elements lie at +0x100 to +0x300 and their
            // objects from +0xA00, so the two groups do not overlap within the cleared 0x2000
            // bytes.
            kit::plant32(e + 24, {i == 0 ? 0u : kMarkers + 0x100 * i});
            kit::plant32(kMarkers + 0x100 * i + 4, {kMarkers + 0x800 + 0x200 * i});
            psp_write16(p + 124, 0x201);
            psp_write16(p + 484, 373);
            psp_write16(p + 486, 56 * i + 1);
            psp_write8(p + 508, 0x25);
            psp_write16(p + 64, 0x30);
            const uint32_t b = badge(i);
            psp_write8(b, 1);
            kit::plant32(b + 4, {badge_object(i), 0x828C0});
            psp_write8(b + 13, i);
            // The badge reaches its panel through this link, and its message is placed from that
            // panel's position.
            kit::plant32(b + 20, {e});
            psp_write16(badge_object(i) + 124, 0x423);
            psp_write8(badge_object(i) + 508, 0x25);
        }
    }
    // Takes the rates in player order, one for each 40-byte result record. Players left off the
    // end of the list keep the rate they had.
    void rates(std::initializer_list<uint32_t> v) {
        uint32_t i = 0;
        for (uint32_t x : v) psp_write32(kSource + 40 * i++ + PR_RATE, x);
    }
    void run_panel(uint32_t i) { call(0x82498, {panel(i)}); }
    void run_badge(uint32_t i) { call(0x828C0, {badge(i)}); }
    // Indexed by player and giving a rank. SLOT_NUMBERS is the inverse table, indexed by rank and
    // giving a player, so the two agree only while nobody has overtaken.
    uint32_t rank_of(uint32_t i) { return psp_read8(kPsr + play_context::play_state_record::SLOT_BYTES + i); }
};

} // namespace

TEST_F(StandingsTest, TiesRankByPlayerIndexAndNothingMoves) {
    rates({500, 500, 500, 500});
    // All four panels run before the checks, because the loop below reads the tables for every
    // player.
    for (uint32_t i = 0; i < 4; ++i) run_panel(i);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rank_of(i), i);
        EXPECT_EQ(psp_read8(kPsr + play_context::play_state_record::SLOT_NUMBERS + i), i);
        EXPECT_EQ(psp_read16(object_of(i) + 486), 56 * i + 1);
        EXPECT_EQ(psp_read16(object_of(i) + 124), 0x601u);
    }
    // No rank changed: the priority calls are the digits' only (none) and the markers'.
    for (const auto& c : calls(gfx_display::SET_PRIORITY)) EXPECT_NE(c.args[2] % 5, 4u);   // no panel priority 5r + 39
}

// Player 3 jumps from rank 3 to 0 and so pushes player 0 to rank 1. Rank, target row, depth and
// priority change in the first update, while the panel itself only begins to slide.
TEST_F(StandingsTest, OvertakingMovesPanelsToTheirRows) {
    rates({100, 50, 50, 200});
    // Three digit slots with the middle one empty: the update has to pass over the zero and still
    // reach the third.
    kit::plant32(kDisplay + 16, {0x09230000, 0, 0x09230200});
    kit::fill(0x09230000, 0x400, 0);
    psp_write8(0x09230000 + 508, 0x25);
    psp_write8(0x09230200 + 508, 0x25);
    kit::plant32(panel(3) + 20, {kDisplay});
    // The remembered rate equals the planted 200, so the display counts as current and the digits
    // above stay in use for the depth and priority checks.
    psp_write32(panel(3) + 28, 200);
    // Depth is the halfword at +64 of an object, so a write through the empty slot would land on
    // address 0x40.
    const kit::Untouched low(0x40, 4); // an empty digit slot writes nowhere
    run_panel(3);
    EXPECT_TRUE(low.only({}));
    EXPECT_EQ(psp_read8(panel(3) + 14), 0u);
    EXPECT_EQ(psp_read16(panel(3) + 16), 1u);
    EXPECT_EQ(psp_read16(object_of(3) + 64), 0x10u);
    EXPECT_EQ(psp_read16(0x09230000 + 64), 0x10u);
    EXPECT_EQ(psp_read16(0x09230200 + 64), 0x10u);
    const auto& prio = calls(gfx_display::SET_PRIORITY);
    // At least three calls: the panel's own, then one for each of the two digits present.
    ASSERT_GE(prio.size(), 3u);
    EXPECT_EQ(prio[0].args[1], object_of(3));
    EXPECT_EQ(prio[0].args[2], 39u);
    EXPECT_EQ(prio[0].args[0], 0x0B000025u);
    EXPECT_EQ(prio[1].args[2], 38u);
    // The slide: from 169 toward 1 by 8.
    EXPECT_EQ(psp_read16(object_of(3) + 486), 161u);
    EXPECT_EQ(count(play_flow_b::ANCHORED_NUMBER), 0u);   // rate unchanged: the display stays
    EXPECT_EQ(rank_of(3), 0u);
    EXPECT_EQ(psp_read8(kPsr + play_context::play_state_record::SLOT_NUMBERS), 3u);
    // Player 0 is ranked in its own panel's update. Only player 3 has a higher rate, so the rank
    // is 1 and the row 56 * 1 + 1 = 57.
    run_panel(0);
    EXPECT_EQ(psp_read16(panel(0) + 16), 57u);
    EXPECT_EQ(rank_of(0), 1u);
}

TEST_F(StandingsTest, SlideSnapsWithinThreePixels) {
    rates({0, 0, 0, 0});
    // Equal rates keep player 0 at rank 0, so the target is y 1 and the step 8. From 4 or -2 the
    // distance is 3 and the panel snaps to 1. From 5 the distance is 4, so it takes the whole step
    // and passes the target to -3. From -7 the step lands exactly on 1, and from -8 it stops at 0.
    const struct { int16_t y; int16_t after; } rows[] = {{4, 1}, {-2, 1}, {5, -3}, {-7, 1}, {-8, 0}, {30, 22}};
    for (auto row : rows) {
        psp_write16(object_of(0) + 486, (uint16_t)row.y);
        run_panel(0);
        EXPECT_EQ((int16_t)psp_read16(object_of(0) + 486), row.after) << row.y;
    }
}

TEST_F(StandingsTest, NumberDisplayRebuiltOnAChangedRate) {
    // A rate past 16 bits: the whole word is kept for the comparison.
    rates({123456, 0, 0, 0});
    run_panel(0);
    // The remembered rate starts at 0, so 123456 counts as changed. The first argument is the
    // panel's old display, still 0 here.
    ASSERT_EQ(count(play_flow_b::ANCHORED_NUMBER), 1u);
    const auto& a = calls(play_flow_b::ANCHORED_NUMBER)[0].args;
    EXPECT_EQ((std::vector<uint32_t>{a[0], a[1], a[2], a[3], a[4], a[5]}),
              (std::vector<uint32_t>{0, object_of(0), 0, 123456, 0x31, 0}));
    EXPECT_EQ(psp_read32(panel(0) + 20), kDisplay);
    EXPECT_EQ(psp_read32(panel(0) + 28), 123456u);
    run_panel(0);
    EXPECT_EQ(count(play_flow_b::ANCHORED_NUMBER), 1u);
    rates({130000, 0, 0, 0});
    run_panel(0);
    ASSERT_EQ(count(play_flow_b::ANCHORED_NUMBER), 2u);
    // The second build gets the display kept at +20 by the first one, so the old display is handed
    // over along with the new rate.
    EXPECT_EQ(arg(play_flow_b::ANCHORED_NUMBER, 1, 0), kDisplay);
    // The name text sits at the anchor less (48, 8) with depth 5 x rank.
    EXPECT_EQ(arg(play_flow_b::NAME_LABEL_PLACE, 0, 1), 152u);
    // The panel stands at y 1, so the anchor is 11 and the label 11 - 8 = 3.
    EXPECT_EQ(arg(play_flow_b::NAME_LABEL_PLACE, 0, 2), 3u);
    EXPECT_EQ(arg(play_flow_b::NAME_LABEL_PLACE, 0, 3), 0u);
}

TEST_F(StandingsTest, MarkerFollowsTheGaugeOfOtherPlayers) {
    rates({9, 8, 7, 6});
    psp_write32(kSource + 40 * 2 + PR_SEGMENTS, 17);
    // The object of marker 2: 0x800 for the start of the objects plus 2 * 0x200.
    const uint32_t m = kMarkers + 0x800 + 0x400;
    // The size words are divided by 32 to give half the size in pixels. 3200 gives 100, and -100
    // gives -3, rounded toward zero where an arithmetic shift would give -4.
    kit::plant32(m + 452, {(uint32_t)-100, 3200});
    run_panel(2);
    EXPECT_EQ((int16_t)psp_read16(m + 480), -3);
    EXPECT_EQ(psp_read16(m + 482), 100u);
    EXPECT_EQ(psp_read16(m + 484), 200u);
    // Row 113 of rank 2, plus 10 from the anchor fake, plus 40 for the marker's own offset.
    EXPECT_EQ(psp_read16(m + 486), 113u + 10 + 40);
    EXPECT_EQ(psp_read16(m + 64), 0x31u);
    EXPECT_EQ(psp_read32(m + 436), 17u * 128);
    EXPECT_EQ(calls(gfx_display::SET_PRIORITY).back().args[2], 47u);
    // The local panel never touches one.
    clear_calls();
    // The local panel is given a real marker here, so what keeps it from being touched is byte +12
    // and not an empty link.
    kit::plant32(panel(0) + 24, {kMarkers + 0x100 * 2});
    run_panel(0);
    EXPECT_EQ(count(gfx_display::SET_PRIORITY), 0u);
    // A marker element without an object is left alone.
    kit::plant32(kMarkers + 0x100 * 3 + 4, {0});
    run_panel(3);
    EXPECT_EQ(judge_guard_count(JG_GUARD_NO_OBJECT), 1u);
}

TEST_F(StandingsTest, PlayerCountBoundsTheRanking) {
    rates({1, 9, 9, 9});
    // With one player counted, the three higher rates of 9 are ignored and player 0 stays first. A
    // count of zero gives rank 0 as well.
    kit::plant32(kSetup + play_context::play_config_record::LINK_WORD, {1});
    run_panel(0);
    EXPECT_EQ(rank_of(0), 0u);
    kit::plant32(kSetup + play_context::play_config_record::LINK_WORD, {0});
    run_panel(0);
    EXPECT_EQ(rank_of(0), 0u);
    // Eight players in the count: four counted, rank at most 3.
    kit::plant32(kSetup + play_context::play_config_record::LINK_WORD, {8});
    // The 160 bytes behind the four records become very high rates. If the count of 8 were taken
    // as it is, these four would also rank above player 0 and the result would be 7 instead of 3.
    kit::fill(kSource + 160, 160, 0x7F);
    run_panel(0);
    EXPECT_EQ(rank_of(0), 3u);
    EXPECT_EQ(psp_read8(kPsr + play_context::play_state_record::SLOT_NUMBERS + 3), 0u);
    EXPECT_EQ(judge_guard_count(JG_GUARD_PLAYERS), 1u);
}

// ---- status badge -------------------------------------------------------------------------------

TEST_F(StandingsTest, EventMessageRunsItsTimer) {
    kit::plant32(data_progress::globals::FRAME_STEP, {1000});
    // Rank 2 for player 1 shows in two results below: depth 0x30 + 2 and priority 5 * 2 + 38 = 48.
    psp_write8(kPsr + play_context::play_state_record::SLOT_BYTES + 1, 2);
    psp_write16(badge_object(1) + 124, 0x423);
    g_action[play_flow_b::EVENT_CODE_STEP] = [] { psp_cpu.gpr[PSP_V0] = 2; };
    run_badge(1);
    ASSERT_EQ(count(play_flow_b::STATUS_PANEL_SHOW), 1u);
    const auto& a = calls(play_flow_b::STATUS_PANEL_SHOW)[0].args;
    // The message number is the event code less one, so code 2 shows message 1. Panel 1 stands at
    // y 57 and its anchor is (200, 67); the message goes 49 left of it and 8 above.
    EXPECT_EQ((std::vector<uint32_t>{a[0], a[1], a[2], a[3], a[4]}), (std::vector<uint32_t>{1, 151, 59, 1, 10}));
    // The run that shows the message only loads the timer; counting starts with the next run.
    EXPECT_EQ(psp_read16(badge(1) + 16), 7680u);
    EXPECT_EQ(psp_read16(badge(1) + 18), 2u);
    EXPECT_EQ(arg(play_flow_b::NAME_LABEL_SWITCH, 0, 1), 0u);
    EXPECT_EQ(psp_read16(badge_object(1) + 64), 0x32u);
    EXPECT_EQ(calls(gfx_display::SET_PRIORITY).back().args[2], 48u);
    g_action[play_flow_b::EVENT_CODE_STEP] = [] { psp_cpu.gpr[PSP_V0] = 0; };
    for (int f = 0; f < 8; ++f) run_badge(1);
    // Eight steps of 1000 take 7680 to -320. The object still has its showing flags, since the
    // ending waits for a run that starts with the timer already out.
    EXPECT_EQ((int16_t)psp_read16(badge(1) + 16), 7680 - 8000);
    EXPECT_EQ(psp_read16(badge_object(1) + 124), 0x201u);
    EXPECT_EQ(count(play_flow_b::STATUS_PANEL_PLACE), 8u);
    // While a message is up no new code is polled, so the count is still the one from the first
    // run.
    EXPECT_EQ(count(play_flow_b::EVENT_CODE_STEP), 1u);
    // This empties only the common order log. The counts kept for each routine go on, which is why
    // EVENT_CODE_STEP reads 2 below.
    kit::call_log().clear();
    run_badge(1);   // timer out: the ending, then the next code is polled
    EXPECT_EQ(log_of({gfx_display::UPDATE_OBJECT, play_flow_b::STATUS_PANEL_DELETE, play_flow_b::NAME_LABEL_SWITCH}),
              (std::vector<uint32_t>{gfx_display::UPDATE_OBJECT, play_flow_b::STATUS_PANEL_DELETE,
                                     play_flow_b::NAME_LABEL_SWITCH}));
    EXPECT_EQ(psp_read16(badge_object(1) + 124), 0x621u);
    EXPECT_EQ(count(play_flow_b::STATUS_PANEL_DELETE), 1u);
    EXPECT_EQ(calls(play_flow_b::NAME_LABEL_SWITCH).back().args[1], 1u);
    EXPECT_EQ(count(play_flow_b::EVENT_CODE_STEP), 2u);
    EXPECT_EQ(count(gfx_display::UPDATE_OBJECT), 1u);
    run_badge(1);   // idle: the ending is done once
    EXPECT_EQ(count(play_flow_b::STATUS_PANEL_DELETE), 1u);
    EXPECT_EQ(count(play_flow_b::EVENT_CODE_STEP), 3u);
    // Code 5: message 4, and its timer does not run.
    g_action[play_flow_b::EVENT_CODE_STEP] = [] { psp_cpu.gpr[PSP_V0] = 5; };
    run_badge(1);
    EXPECT_EQ(calls(play_flow_b::STATUS_PANEL_SHOW).back().args[3], 4u);
    // Twenty steps of 1000 would be well past 7680, so an unchanged timer shows that it is held
    // and not merely slow.
    for (int f = 0; f < 20; ++f) run_badge(1);
    EXPECT_EQ(psp_read16(badge(1) + 16), 7680u);
}

// The presence check needs PLAY_STATE 1 and a badge of another player. Once a player is found
// missing, byte +24 latches the leave message, and later runs only place it.
TEST_F(StandingsTest, LeaveMessageInLinkedPlay) {
    psp_write8(kPsr + play_context::play_state_record::PLAY_STATE, 1);
    psp_write32(kPc + play_context::play_context::TAIL_LINK_WORD_B, 0);
    g_answer[multiplayer_adhoc::PLAYER_PRESENT] = 1;
    run_badge(2);
    EXPECT_EQ(arg(multiplayer_adhoc::PLAYER_PRESENT, 0, 0), multiplayer_adhoc::globals::LINK_LAYER);
    EXPECT_EQ(arg(multiplayer_adhoc::PLAYER_PRESENT, 0, 1), 2u);
    EXPECT_EQ(count(play_flow_b::STATUS_PANEL_SHOW), 0u);
    g_answer[multiplayer_adhoc::PLAYER_PRESENT] = 0;
    clear_calls();
    run_badge(2);
    EXPECT_EQ(psp_read8(badge(2) + 24), 1u);
    // The delete comes before the show, so a message already up is taken down before the leave
    // message replaces it. Placing is last because it needs the new panel.
    EXPECT_EQ(log_of({play_flow_b::STATUS_PANEL_DELETE, play_flow_b::STATUS_PANEL_SHOW, play_flow_b::NAME_LABEL_SWITCH, play_flow_b::STATUS_PANEL_PLACE}),

              (std::vector<uint32_t>{play_flow_b::STATUS_PANEL_DELETE, play_flow_b::STATUS_PANEL_SHOW,
                                     play_flow_b::NAME_LABEL_SWITCH, play_flow_b::STATUS_PANEL_PLACE}));
    EXPECT_EQ(arg(play_flow_b::STATUS_PANEL_SHOW, 0, 3), 255u);
    EXPECT_EQ(psp_read16(badge_object(2) + 124), 0x201u);
    clear_calls();
    run_badge(2);
    EXPECT_EQ(count(multiplayer_adhoc::PLAYER_PRESENT) + count(play_flow_b::STATUS_PANEL_SHOW) + count(play_flow_b::EVENT_CODE_STEP),
              0u);
    EXPECT_EQ(count(play_flow_b::STATUS_PANEL_PLACE), 1u);
    // The end of the play keeps the leave message.
    psp_write8(kPsr + play_context::play_state_record::RUN_STATE, 2);
    run_badge(2);
    EXPECT_EQ(count(play_flow_b::STATUS_PANEL_SHOW), 0u);
    // The local player and other play kinds never check.
    clear_calls();
    run_badge(0);
    psp_write8(kPsr + play_context::play_state_record::PLAY_STATE, 2);
    run_badge(3);
    EXPECT_EQ(count(multiplayer_adhoc::PLAYER_PRESENT), 0u);
}

TEST_F(StandingsTest, ResultMessageOnceAtTheEnd) {
    psp_write8(kPsr + play_context::play_state_record::RUN_STATE, 2);
    // The ranks are swapped against the player indices, so the message is shown to depend on the
    // rank: rank 1 gives message 4 and rank 0 gives message 5.
    psp_write8(kPsr + play_context::play_state_record::SLOT_BYTES + 0, 1);
    psp_write8(kPsr + play_context::play_state_record::SLOT_BYTES + 1, 0);
    run_badge(0);
    run_badge(1);
    ASSERT_EQ(count(play_flow_b::STATUS_PANEL_SHOW), 2u);
    EXPECT_EQ(arg(play_flow_b::STATUS_PANEL_SHOW, 0, 3), 4u);
    EXPECT_EQ(arg(play_flow_b::STATUS_PANEL_SHOW, 1, 3), 5u);
    run_badge(0);
    run_badge(1);
    // Another run state does not rearm the message: the latch at +14 holds, and the count stays at
    // one for each badge.
    psp_write8(kPsr + play_context::play_state_record::RUN_STATE, 7);
    run_badge(1);
    EXPECT_EQ(count(play_flow_b::STATUS_PANEL_SHOW), 2u);
    EXPECT_EQ(psp_read8(badge(0) + 14), 1u);
    EXPECT_EQ(count(play_flow_b::EVENT_CODE_STEP), 0u);
}

TEST_F(StandingsTest, StaticInitialiserBuildsTheTextArrays) {
    call(0x82C98);
    // Two arrays of four records, 76 bytes each, share one constructor; the label records are
    // built before the panel records.
    ASSERT_EQ(count(crt::ARRAY_CONSTRUCT), 2u);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(arg(crt::ARRAY_CONSTRUCT, k, 0),
                  k == 0 ? play_flow_b::globals::LABEL_RECORDS : play_flow_b::globals::PANEL_RECORDS);
        EXPECT_EQ(arg(crt::ARRAY_CONSTRUCT, k, 1), 4u);
        EXPECT_EQ(arg(crt::ARRAY_CONSTRUCT, k, 2), 76u);
        EXPECT_EQ(arg(crt::ARRAY_CONSTRUCT, k, 3), inlined::LAYOUT_DRAW_PARAMS_CTOR);
    }
}
