// The per-frame play update.
#include "context_kit.h"
#include "guest/play/draw/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/timed/exports.h"
#include "guest/system/exports.h"

namespace {

using namespace ck;

// Checks the per-frame play update by running it on small planted charts and reading back guest
// memory and the recorded calls. A test typically runs setup(), plants its events with chart(),
// then plants what it varies, sets the g_ answers and calls update() with a song time and a span,
// whose sum is the horizon. Results show in the calls made for notes, markers and offered lanes,
// in the busy-until times and cool-downs, and in the cursor, which holds an event's address or 0.
// An event is written as time, lane, kind and a fourth value; kind 1 is a note, kind 6 ends the
// chart.
constexpr uint32_t kUpdate = 0x0006FFEC;
constexpr uint32_t kStyle = 1;

// The horizon is inclusive: update(0, 200) takes a note at 200 and leaves one at 201.
void update(uint32_t song, uint32_t span) { call(kUpdate, {kTl, song, span}); }

// The lanes that received notes, with their times, in order.
std::vector<std::pair<uint32_t, uint32_t>> spawned() {
    // Calls pile up over a whole test, so the list expected after a second update() still begins
    // with the notes of the first.
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const kit::FakeCall& c : calls(play_timed::EVENT_ENTRY)) out.push_back({c.args[1], c.args[3]});
    return out;
}

// Busy-until times are 32-bit words four bytes apart; the cool-downs below are 16-bit and two
// bytes apart.
uint32_t busy(uint32_t slot) { return pcw(PC_BUSY_UNTIL + 4 * slot); }
uint16_t cool(uint32_t slot) { return psp_read16(kPsr + PSR_COOL_DOWN + 2 * slot); }

// A chart at the update cursor; no lane offered unless a test sets a mask.
void chart(const std::vector<Ev>& events) {
    plant_chart(events);
    // The cursor is an address, not an index; the tests compare it with ev(n), the address of
    // event n.
    kit::plant32(kPc + PC_UPDATE_CURSOR, {kChart});
    // The word is 0x101 while the mask sits at index 1, which lets IdleLaneOfferedByRank check
    // that LANE_MASK is handed the whole word.
    kit::plant32(kPc + PC_CONFIG + PCR_PLAY_STYLE, {0x100 | kStyle});
    // This clears the style's lane mask, so a test that wants lanes offered must plant its mask
    // after chart(), not before.
    kit::plant16(0xEC394 + 2 * kStyle, {0});
}

// The PlayContext and the timeline patterned, bar the fields the update reads.
struct UpdateGuards {
    // The listed fields keep their planted values and the rest is patterned. Build the guards
    // after planting and right before update(). A field the update newly reads has to join this
    // list, or the update would run on pattern bytes.
    kit::Untouched pc{kPc, PLAY_CONTEXT_SIZE,
                      {{PC_FLAGS, 1}, {PC_BUSY_UNTIL, 4 * PLAY_LANE_SLOTS}, {PC_UPDATE_CURSOR, 4},
                       {PC_CONFIG + PCR_PLAY_STYLE, 4}, {PC_CONFIG + PCR_THREE_LANE_FOLD, 1},
                       {PC_CONFIG + PCR_MODE, 1}, {PC_STATE + PSR_PLAY_STATE, 1},
                       {PC_STATE + PSR_COOL_DOWN, 2 * PLAY_LANE_SLOTS}, {PC_STATE + PSR_SECTION_MODE, 4}}};
    kit::Untouched tl{kTl, CHART_TIMELINE_SIZE, {{CT_SECTION_APPLIED, 4}}};

    // The busy-until times, the cursor, the cool-downs and the pending-partner flag alone change.
    void expect_only_update_fields(std::source_location at = std::source_location::current()) const {
        // The default argument is evaluated where the method is called, so a failure is reported
        // at the test's own line.
        pc.expect_only({{PC_BUSY_UNTIL, 4 * PLAY_LANE_SLOTS}, {PC_UPDATE_CURSOR, 4},
                        {PC_STATE + PSR_COOL_DOWN, 2 * PLAY_LANE_SLOTS}}, at);
        tl.expect_only({{CT_PARTNER_PENDING, 4}}, at);
    }
};

// This entry takes the timeline alone and fetches song time and span from the PlayContext: 40 + 60
// puts the horizon at 100, exactly the note's time.
TEST(PlayUpdate, WrapperPassesSongTimeAndSpan) {
    setup();
    chart({{100, 4, 1, 0}, {5000, 0, 6, 0}});
    kit::plant32(kPc + PC_SONG_TIME, {40});
    kit::plant32(kPc + PC_SPAN, {60});
    call(0x000705C0, {kTl});
    ASSERT_EQ(spawned().size(), 1u);
    const kit::FakeCall& c = calls(play_timed::EVENT_ENTRY)[0];
    EXPECT_EQ(c.args[0], kOwner);
    EXPECT_EQ(c.args[1], 4u);
    EXPECT_EQ(c.args[2], 40u);
    EXPECT_EQ(c.args[3], 100u);
    // A spawned note holds its lane until 500 past its own time: 100 + 500.
    EXPECT_EQ(busy(4), 600u);
}

// With a song time other than 0 a call stops after one note, even if another is due. Both notes at
// 100 lie under the horizon of 150, so they take two calls. The pending flag is 1 in between, as
// the event at the cursor shares the spawned note's time, and falls to 0 once the second is out.
TEST(PlayUpdate, OneNotePerCallWhileTheSongRuns) {
    setup();
    chart({{100, 1, 1, 0}, {100, 2, 1, 0}, {300, 3, 1, 0}, {5000, 0, 6, 0}});
    g_committed = 1;
    update(50, 100);
    EXPECT_EQ(spawned(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 100}}));
    EXPECT_EQ(pcw(PC_UPDATE_CURSOR), ev(1));
    EXPECT_EQ(w(kTl + CT_PARTNER_PENDING), 1u);
    update(50, 100);
    EXPECT_EQ(spawned(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 100}, {2, 100}}));
    EXPECT_EQ(pcw(PC_UPDATE_CURSOR), ev(2));
    EXPECT_EQ(w(kTl + CT_PARTNER_PENDING), 0u);
    update(50, 100); // the next note lies past the horizon
    EXPECT_EQ(spawned().size(), 2u);
    EXPECT_EQ(pcw(PC_UPDATE_CURSOR), ev(2));
}

// Two notes share time 100, yet the flag is raised just for a total of 1; neither 0 nor
// 0xFFFFFFFF, which is -1 when read as signed, will do.
TEST(PlayUpdate, PartnerNeedsACommittedTotal) {
    for (uint32_t committed : {0u, 1u, 0xFFFFFFFFu}) {
        setup();
        chart({{100, 1, 1, 0}, {100, 2, 1, 0}, {5000, 0, 6, 0}});
        // Starting from 7 shows that the update writes the flag in both outcomes, rather than
        // leaving an old value.
        kit::plant32(kTl + CT_PARTNER_PENDING, {7});
        g_committed = committed;
        update(50, 100);
        EXPECT_EQ(w(kTl + CT_PARTNER_PENDING), committed == 1 ? 1u : 0u) << committed;
    }
}

// Song time 0 lifts the limit of one note per call. The kind 4 event at 150 is stepped over
// without a spawn, and the cursor rests on the note at 201. That note is not spawned, but the
// look-ahead reaches 200 + 500 = 700 and marks lane 3 busy until 701.
TEST(PlayUpdate, SongTimeZeroTakesEveryDueNote) {
    setup();
    chart({{100, 1, 1, 0}, {150, 0, 4, 0}, {200, 2, 1, 0}, {201, 3, 1, 0}, {5000, 0, 6, 0}});
    update(0, 200);
    EXPECT_EQ(spawned(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 100}, {2, 200}}));
    EXPECT_EQ(pcw(PC_UPDATE_CURSOR), ev(3));
    EXPECT_EQ(busy(1), 600u);
    EXPECT_EQ(busy(2), 700u);
    EXPECT_EQ(busy(3), 701u); // the look-ahead walk
}

// Reaching the end event stores 0 in the cursor, so the note behind it at 160 is never reached,
// and a further call finds nothing to do.
TEST(PlayUpdate, EndEventInsideTheHorizonEmptiesTheCursor) {
    setup();
    chart({{100, 1, 4, 0}, {150, 0, 6, 0}, {160, 2, 1, 0}});
    update(0, 1000);
    EXPECT_EQ(pcw(PC_UPDATE_CURSOR), 0u);
    update(0, 1000);
    EXPECT_TRUE(spawned().empty());
}

// Passed-over notes neither spawn nor mark their lanes, and they do not use up the call's single
// note: both go by in one call although the song time is 50.
TEST(PlayUpdate, NotesPassedOverWhileTheFlagByteIsSet) {
    setup();
    chart({{100, 1, 1, 0}, {120, 2, 1, 0}, {5000, 0, 6, 0}});
    kit::plant8(kPc + PC_FLAGS, {2});
    g_flags_test = 0;
    update(50, 100);
    EXPECT_TRUE(spawned().empty());
    EXPECT_EQ(busy(1), 0u);
    EXPECT_EQ(busy(2), 0u);
    EXPECT_EQ(pcw(PC_UPDATE_CURSOR), ev(2));
}

// In play state 3, lanes from 3 up are dropped without the fold and mapped with it: 5 becomes 2
// and 9 becomes 0, the remainder by 3. Lanes below 3 stay as they are, and states 0 and 1 leave
// lane 5 alone.
TEST(PlayUpdate, ThreeLanePlayFoldsOrDropsTheUpperLanes) {
    struct Case {
        uint8_t state, fold, lane;
        bool spawns;
        uint32_t as;
    };
    const Case cases[] = {{3, 0, 5, false, 0}, {3, 1, 5, true, 2}, {3, 0, 2, true, 2},
                          {3, 1, 9, true, 0}, {0, 0, 5, true, 5}, {1, 0, 5, true, 5}};
    for (const Case& c : cases) {
        setup();
        chart({{100, c.lane, 1, 0}, {100, 0, 2, 0}, {200, 0, 1, 0}, {5000, 0, 6, 0}});
        kit::plant8(kPsr + PSR_PLAY_STATE, {c.state});
        kit::plant8(kPc + PC_CONFIG + PCR_THREE_LANE_FOLD, {c.fold});
        g_committed = 1;
        update(50, 100);
        const auto want = c.spawns ? std::vector<std::pair<uint32_t, uint32_t>>{{c.as, 100}}
                                   : std::vector<std::pair<uint32_t, uint32_t>>{};
        EXPECT_EQ(spawned(), want) << (int)c.state << " " << (int)c.fold << " " << (int)c.lane;
        // The busy time is kept under the chart's own lane, not the folded one, and is set even
        // when the note is dropped.
        EXPECT_EQ(busy(c.lane), 600u);
        // A dropped note still counts as the call's one note: the kind 2 event at 100 is due as
        // well, yet the cursor stops on it.
        EXPECT_EQ(pcw(PC_UPDATE_CURSOR), ev(1));
    }
}

// The section runs from 1000 to 2000 and the horizon is 2100. Until the start is applied, due
// notes are all taken up to and including the section end, despite the running song; a due event
// past the end then empties the cursor, as the one at 2100 does. Kind 10 events yield markers at
// exactly 1000 and 2000, not at 1500. In the last row 2500 lies beyond the horizon too, so the
// cursor stays on that event.
TEST(PlayUpdate, SectionMode) {
    struct Case {
        const char* name;
        uint32_t applied;
        std::vector<Ev> events;
        std::vector<std::pair<uint32_t, uint32_t>> notes;
        std::vector<uint32_t> markers; // times handed to the marker function
        // An index cannot stand for an emptied cursor, since 0 is the first event; ~0 takes that
        // part.
        uint32_t cursor;               // event index, ~0 = 0
    };
    const Case cases[] = {
        {"a note at the section end is still spawned", 1, {{2000, 1, 1, 0}, {2000, 2, 1, 0}, {5000, 0, 6, 0}},
         {{1, 2000}}, {}, 1},
        {"before the start is applied every due note", 0, {{1500, 1, 1, 0}, {1900, 2, 1, 0}, {2000, 3, 1, 0},
                                                          {2100, 4, 1, 0}, {5000, 0, 6, 0}},
         {{1, 1500}, {2, 1900}, {3, 2000}}, {}, ~0u},
        {"markers at the section's start and end", 0, {{1000, 0, 10, 0}, {1500, 0, 10, 0}, {2000, 0, 10, 0},
                                                      {2050, 1, 1, 0}, {5000, 0, 6, 0}},
         {}, {1000, 2000}, ~0u},
        {"a marker of another kind", 0, {{1000, 0, 9, 0}, {2500, 0, 6, 0}}, {}, {}, 1},
    };
    for (const Case& c : cases) {
        setup();
        chart(c.events);
        kit::plant32(kPsr + PSR_SECTION_MODE, {1});
        kit::plant32(data_progress::globals::SECTION_MARK, {1000, 2000});
        kit::plant32(kTl + CT_SECTION_APPLIED, {c.applied});
        const UpdateGuards guards;
        update(100, 2000);
        guards.expect_only_update_fields();
        EXPECT_EQ(spawned(), c.notes) << c.name;
        std::vector<uint32_t> markers;
        for (const kit::FakeCall& k : calls(play_timed::MARKER_SPAWN)) {
            markers.push_back(k.args[2]);
            EXPECT_EQ(k.args[0], kOwner);
            EXPECT_EQ(k.args[1], 100u);
        }
        EXPECT_EQ(markers, c.markers) << c.name;
        EXPECT_EQ(pcw(PC_UPDATE_CURSOR), c.cursor == ~0u ? 0u : ev(c.cursor)) << c.name;
    }
}

// With PLAY_READY set, section mode has no effect even though it is on: the marker at the start,
// 1000, is not spawned, and the note at 1500 comes out although the section ends at 1200.
TEST(PlayUpdate, SectionHandlingNeedsTheSectionWordsClear) {
    setup();
    chart({{1000, 0, 10, 0}, {1500, 1, 1, 0}, {5000, 0, 6, 0}});
    kit::plant32(kPsr + PSR_SECTION_MODE, {1});
    kit::plant32(data_progress::globals::PLAY_READY, {1});
    kit::plant32(data_progress::globals::SECTION_MARK, {1000, 1200});
    update(100, 2000);
    EXPECT_TRUE(calls(play_timed::MARKER_SPAWN).empty());
    EXPECT_EQ(spawned(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 1500}}));
}

// Lanes 2, 7 and 9 of the style idle; 0 cooling, 3 busy until the horizon, 4 past it.
// Slots 3, 8 and 10, each beside an idle lane's, hold cool-downs of their own.
constexpr uint16_t kNeighbourCool[12] = {0, 0, 0, 777, 0, 0, 0, 0, 555, 0, 333, 0};
void idle_lanes() {
    // chart() has to come first, because it resets the mask planted on the next line.
    chart({{5000, 0, 6, 0}});
    kit::plant16(0xEC394 + 2 * kStyle, {(1u << 0) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 7) | (1u << 9)});
    kit::plant16(kPsr + PSR_COOL_DOWN, {14});
    for (uint32_t s = 1; s < 12; ++s) kit::plant16(kPsr + PSR_COOL_DOWN + 2 * s, {kNeighbourCool[s]});
    // Callers use a horizon of 1100. Lane 3, busy until exactly 1100, must still count as busy, so
    // the comparison includes equality.
    kit::plant32(kPc + PC_BUSY_UNTIL + 4 * 3, {1100, 1101});
}

// The draw is 1-based and counts idle lanes in ascending order: of 2, 7 and 9, rank 2 picks lane
// 7. The offer carries the song time and the horizon.
TEST(PlayUpdate, IdleLaneOfferedByRank) {
    for (uint32_t rank : {1u, 2u, 3u}) {
        setup();
        idle_lanes();
        g_random = {rank};
        const UpdateGuards guards;
        update(100, 1000);
        guards.expect_only_update_fields();
        ASSERT_EQ(calls(sys::RANDOM_RANGE).size(), 1u);
        EXPECT_EQ(calls(sys::RANDOM_RANGE)[0].args[0], sys::globals::RANDOM);
        EXPECT_EQ(calls(sys::RANDOM_RANGE)[0].args[1], 1u);
        EXPECT_EQ(calls(sys::RANDOM_RANGE)[0].args[2], 3u);
        ASSERT_EQ(calls(play_timed::SPECIAL_ENTRY).size(), 1u);
        const kit::FakeCall& c = calls(play_timed::SPECIAL_ENTRY)[0];
        const uint32_t lane = rank == 1 ? 2 : rank == 2 ? 7 : 9;
        EXPECT_EQ(c.args[0], kOwner);
        EXPECT_EQ(c.args[1], lane);
        EXPECT_EQ(c.args[2], 100u);
        EXPECT_EQ(c.args[3], 1100u);
        // Just the offered lane gets 1920. The neighbours' values would show a store wider than 16
        // bits or one slot off.
        for (uint32_t s = 1; s < 12; ++s) EXPECT_EQ(cool(s), s == lane ? 1920u : kNeighbourCool[s]) << s;
        EXPECT_EQ(cool(0), 14u);
        ASSERT_EQ(calls(play_lanes::LANE_MASK).size(), 1u);
        EXPECT_EQ(calls(play_lanes::LANE_MASK)[0].args[0], kSub3);
        EXPECT_EQ(calls(play_lanes::LANE_MASK)[0].args[1], 0x100 | kStyle);
    }
}

TEST(PlayUpdate, IdleLaneWithASeededRandom) {
    setup();
    // Registering the real tables after setup() makes RANDOM_RANGE run the guest's generator
    // instead of giving the scripted ranks.
    for (GuestTable t : {guest_crt_table(), guest_system_table()}) ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    constexpr uint32_t kTwin = 0x09400000;
    uint32_t lanes[3] = {2, 7, 9};
    for (uint32_t seed : {1u, 12345u, 987654321u}) {
        kit::plant32(sys::globals::RANDOM, {seed});
        // The twin starts from the same seed and draws once from 1 to 3. Equal states afterwards
        // mean the update made the same single draw, and the twin's rank tells which lane to
        // expect.
        kit::plant32(kTwin, {seed});
        const uint32_t rank = kit::call(sys::RANDOM_RANGE, {kTwin, 1, 3});
        ASSERT_GE(rank, 1u);
        ASSERT_LE(rank, 3u);
        kit::fill(kPsr + PSR_COOL_DOWN, 24, 0);
        idle_lanes();
        update(100, 1000);
        EXPECT_EQ(psp_read32(sys::globals::RANDOM), psp_read32(kTwin)) << seed;
        for (uint32_t s = 1; s < 12; ++s)
            EXPECT_EQ(cool(s), s == lanes[rank - 1] ? 1920u : kNeighbourCool[s]) << seed << " " << s;
    }
}

// Three lanes are idle, so 0 and 4 are the nearest ranks outside the range. Such a rank is counted
// once by the guard, with no offer made and no cool-down stored.
TEST(PlayUpdate, RankOutsideTheIdleCountOffersNothing) {
    for (uint32_t rank : {0u, 4u, 0xFFFFFFFFu}) {
        setup();
        idle_lanes();
        g_random = {rank};
        update(100, 1000);
        EXPECT_TRUE(calls(play_timed::SPECIAL_ENTRY).empty()) << rank;
        EXPECT_EQ(play_context_guard_count(PX_GUARD_RANK), 1u) << rank;
        for (uint32_t s = 1; s < 12; ++s) EXPECT_EQ(cool(s), kNeighbourCool[s]) << rank << " " << s;
    }
}

// A single idle lane is offered without a draw, so the generator's state does not move. The
// cool-down is stored only after the offer is taken; here it is refused and slot 6 stays 0.
TEST(PlayUpdate, RefusedOfferLeavesNoCoolDownAndOneLaneNeedsNoRandom) {
    setup();
    chart({{5000, 0, 6, 0}});
    kit::plant16(0xEC394 + 2 * kStyle, {1u << 6});
    g_idle_taken = 0;
    update(100, 1000);
    EXPECT_TRUE(calls(sys::RANDOM_RANGE).empty());
    ASSERT_EQ(calls(play_timed::SPECIAL_ENTRY).size(), 1u);
    EXPECT_EQ(calls(play_timed::SPECIAL_ENTRY)[0].args[1], 6u);
    EXPECT_EQ(cool(6), 0u);
}

// States 1 and 2 open the look-ahead and the lane offer outright; states 0 and 3 ask FLAGS_TEST
// first and need a nonzero answer. Spawning, the cursor and the pending flag do not depend on this
// gate.
TEST(PlayUpdate, GateOfTheLookAheadAndPlacement) {
    struct Case {
        uint8_t state;
        uint32_t flags;
        bool places;
        size_t flag_tests;
    };
    for (const Case& c : {Case{0, 0, false, 1}, Case{0, 1, true, 1}, Case{3, 0, false, 1}, Case{1, 0, true, 0},
                          Case{2, 0, true, 0}}) {
        setup();
        // The horizon is 1000 and the look-ahead limit 1500: the notes at 1000 and 1400 are within
        // reach, the one at 1700 is not.
        chart({{1000, 1, 1, 0}, {1000, 2, 1, 0}, {1400, 5, 1, 0}, {1700, 6, 1, 0}, {5000, 0, 6, 0}});
        kit::plant16(0xEC394 + 2 * kStyle, {1u << 8});
        kit::plant8(kPsr + PSR_PLAY_STATE, {c.state});
        g_flags_test = c.flags;
        g_committed = 1;
        const UpdateGuards guards;
        update(100, 900);
        guards.expect_only_update_fields();
        ASSERT_EQ(calls(play_draw::FLAGS_TEST).size(), c.flag_tests) << (int)c.state;
        if (c.flag_tests == 1) {
            EXPECT_EQ(calls(play_draw::FLAGS_TEST)[0].args[0], kRenderer);
            EXPECT_EQ(calls(play_draw::FLAGS_TEST)[0].args[1], 1u);
            EXPECT_EQ(calls(play_draw::FLAGS_TEST)[0].args[2], 0x10u);
        }
        EXPECT_EQ(calls(play_timed::SPECIAL_ENTRY).size(), c.places ? 1u : 0u) << (int)c.state;
        // The look-ahead walk marks the notes up to the horizon + 500, and not the cursor.
        EXPECT_EQ(busy(2), c.places ? 1500u : 0u) << (int)c.state;
        EXPECT_EQ(busy(5), c.places ? 1900u : 0u) << (int)c.state;
        EXPECT_EQ(busy(6), 0u);
        EXPECT_EQ(pcw(PC_UPDATE_CURSOR), ev(1));
        EXPECT_EQ(w(kTl + CT_PARTNER_PENDING), 1u) << (int)c.state;
        EXPECT_EQ(calls(play_draw::COUNT_SIGN).size(), 1u);
    }
}

// The look-ahead walk ends at the end event: whatever lies elsewhere in
// memory is never taken for the next event.
TEST(PlayUpdate, LookAheadStopsAtTheEndEvent) {
    setup();
    chart({{1000, 1, 1, 0}, {1200, 0, 6, 0}});
    // Its time, 1300, is below the look-ahead limit of 1500, so a walk that strayed here would
    // mark lane 4 busy until 1800. The word at 9 is the following record's time, far enough off to
    // stop such a walk.
    kit::plant32(1, {1300}); // an event-shaped record at address 1: lane 4, a note
    kit::plant8(5, {4, 1});
    kit::plant32(9, {99999});
    // State 1 opens the look-ahead without the flag test.
    kit::plant8(kPsr + PSR_PLAY_STATE, {1});
    g_committed = 1;
    update(100, 900);
    EXPECT_EQ(busy(1), 1500u);
    EXPECT_EQ(busy(4), 0u);
}

// A cursor of 0 ends the event handling but not the call: the idle lane is still offered.
TEST(PlayUpdate, EmptyCursorStillScansLanes) {
    setup();
    chart({{5000, 0, 6, 0}});
    kit::plant32(kPc + PC_UPDATE_CURSOR, {0});
    kit::plant16(0xEC394 + 2 * kStyle, {1u << 3});
    g_committed = 1;
    update(100, 1000);
    EXPECT_EQ(pcw(PC_UPDATE_CURSOR), 0u);
    EXPECT_EQ(calls(play_timed::SPECIAL_ENTRY).size(), 1u);
}

TEST(PlayUpdate, LanesPastTheTwelveSlotsAreNoNotes) {
    setup();
    chart({{100, 12, 1, 0}, {100, 200, 1, 0}, {120, 11, 1, 0}, {5000, 0, 6, 0}});
    // The twelve slots take 48 bytes; the 16 behind them must keep the fill, which shows that
    // lanes 12 and 200 wrote nothing there.
    kit::fill(kPc + PC_BUSY_UNTIL, 64, 0xA5);
    g_committed = 1;
    update(0, 100);
    update(0, 600); // the look-ahead walk passes them too
    EXPECT_EQ(spawned(), (std::vector<std::pair<uint32_t, uint32_t>>{{11, 120}, }));
    EXPECT_EQ(busy(11), 620u);
    EXPECT_EQ(kit::bytes(kPc + PC_BUSY_UNTIL + 48, 16), std::vector<uint8_t>(16, 0xA5));
    EXPECT_NE(play_context_guard_count(PX_GUARD_UPDATE_LANE), 0u);
    // The lane is refused before it is mapped to a slot, so the slot guard stays at 0.
    EXPECT_EQ(play_context_guard_count(PX_GUARD_SLOT), 0u);
}

// In mode 3 the slot is the lane plus the row offset: 8 + 4 = 12 is one too far, 8 + 0xFFFFFFF0
// wraps to 0xFFFFFFF8, and 8 + 3 = 11 is the last slot. The note itself still spawns on lane 8 in
// each case.
TEST(PlayUpdate, MappedSlotsOutsideTheTwelveStoreNothing) {
    struct Case {
        uint32_t offset;
        bool stored;
    };
    for (const Case& c : {Case{4, false}, Case{0xFFFFFFF0u, false}, Case{3, true}}) {
        setup();
        chart({{100, 8, 1, 0}, {5000, 0, 6, 0}});
        kit::plant8(kPc + PC_CONFIG + PCR_MODE, {3});
        kit::plant16(0xEC394 + 2 * kStyle, {1u << 8});
        kit::fill(kPc + PC_BUSY_UNTIL, 64, 0);
        g_row_offset = c.offset;
        update(0, 1000);
        EXPECT_EQ(spawned(), (std::vector<std::pair<uint32_t, uint32_t>>{{8, 100}}));
        EXPECT_EQ(busy(11), c.stored ? 600u : 0u) << c.offset;
        EXPECT_EQ(cool(11), c.stored ? 1920u : 0u) << c.offset;
        // Byte 24 is where a thirteenth cool-down would lie.
        EXPECT_EQ(psp_read16(kPsr + PSR_COOL_DOWN + 24), 0u) << c.offset;
        EXPECT_EQ(play_context_guard_count(PX_GUARD_SLOT) != 0, !c.stored) << c.offset;
    }
}

} // namespace
