// A whole play against three computer-driven sides with the game's own random
// generator: events 0 to 3, 3,000 frames of events 4 to 6 with fakes that
// stand in for the play code around the flow, the closing steps, event 7.
#include "flow_b_kit.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/controller/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/flow_a/exports.h"
#include "guest/play/judge/exports.h"

#include <algorithm>

using namespace fb;

namespace {

// Runs one complete play through the event dispatcher at 0x81C80, with the flow and the random
// generator real and the routines around them replaced by lambdas in g_action. The fakes share
// guest memory with the flow: one turns phase 1 into a running song, one moves the song position,
// one grows scores and meters, and one empties a meter when a side fires. Bounds are asserted
// after each frame, totals once run state 7 is reached. Events 0 to 3 have to come first, because
// events 4 to 6 work on what they set up.
constexpr uint32_t kIndex = kTables + 0x1000, kCurve = kTables + 0x8000, kScale = kTables + 0xA000;
constexpr uint32_t kActionTable = kTables;
constexpr uint32_t kFrames = 3000;

uint32_t psr_word(uint32_t off) { return psp_read32(kPsr + off); }

// The drawing pass's share: side 0's actions count down and leave.
void walk_side0() {
    uint32_t* r = psp_cpu.gpr;
    // The nested guest call below replaces the return address, so it is kept here and put back at
    // the end for this fake's own caller.
    const uint32_t ra = r[PSP_RA];
    const uint32_t list = kPsr + PSR_EFFECT_LIST;
    uint32_t rec = psp_read32(list + AL_FIRST);
    while (rec != 0) {
        // The link is read before the call, since the routine at 0x80A5C may take the record out
        // of the list.
        const uint32_t next = psp_read32(rec + PA_NEXT);
        // One frame is 32 time units and the result is signed: a record at 40 goes to 8, then to
        // -24, and leaves on the second pass.
        const int16_t t = (int16_t)(psp_read16(rec + PA_TIME) - 32);
        psp_write16(rec + PA_TIME, (uint16_t)t);
        if (t <= 0) {
            r[PSP_A0] = kCtrl;
            r[PSP_A1] = list;
            r[PSP_A2] = rec;
            psp_call_addr_at(0x80A5C, play_controller::DRAW_STEP + 8);
        }
        rec = next;
    }
    r[PSP_RA] = ra;
}

// Clears the whole table area first, so entries not planted below read as 0. The curve data starts
// at halfword 1, the offset planted in the index, and holds six groups of 11 halfwords: triggers,
// thresholds, then one group for each of four values.
void plant_tables() {
    kit::fill(kTables, 0xC000, 0);
    kit::plant16(kActionTable, {12, 5, 33, 7, 70, 3, 20, 9});
    // Row key 1 in row 1; every part key normalises to 0, column 0: offset 1.
    kit::plant16(kIndex + 214, {1});
    // Entry 0 of a group is the start and entries 1 to 10 are the steps; step 3, for example, gets
    // trigger 27 and threshold 900.
    for (int j = 1; j <= 10; ++j) {
        kit::plant16(kCurve + 2 * (1 + j), {(uint16_t)(9 * j)});            // triggers
        kit::plant16(kCurve + 2 * (1 + 11 + j), {(uint16_t)(300 * j)});     // thresholds
        for (int m = 0; m < 4; ++m) kit::plant16(kCurve + 2 * (1 + 22 + 11 * m + j), {(uint16_t)(m == 3 ? 3 : 2)});
    }
    for (int m = 0; m < 4; ++m) kit::plant16(kCurve + 2 * (1 + 22 + 11 * m), {(uint16_t)(m == 3 ? 10 : 30)});
    kit::plant16(kScale, {0, 20, 30, 40});
}

TEST(FlowBPlay, FourPlayersAgainstTheProgramWithTheRealGenerator) {
    setup(true);
    id_lookups();
    plant_tables();
    // The dispatcher looks its handlers up here, one address for each of the events 0 to 7.
    kit::plant32(FB_DISPATCH_TABLE, {0x81BE0, 0x81BF4, 0x81C08, 0x81C1C, 0x81C30, 0x81C44, 0x81C58, 0x81C6C});
    kit::plant8(data_progress::globals::GAME_MODE, {2});
    set_players(4);
    kit::plant16(kRoster + play_context::play_config_record::SLOT_IDS, {89, 90, 12});
    kit::plant16(FB_SLOT_IDS + 6, {12, 90, 89, 91, 33, 96, 87, 88, 99});
    kit::plant8(kDataRecord + 66, {200});
    // The end position is 3,000 frames of 32 units, 96,000; the word after it is the current
    // position, starting at 0.
    kit::plant32(kSongRecord + 432, {kFrames * 32, 0});
    kit::plant8(kPsr + play_context::play_state_record::SLOT_NUMBERS, {0, 1, 2, 3});
    // Files: keys are the name hashes; the data of each is ready.
    g_action[files_manager::OPEN_MEMBER_BY_HASH] = [] { psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A1]; };
    // The open fake returns the name hash as the handle, so the same hash arrives here in A1 and
    // selects the table. An unlisted file has no data and gives 0.
    g_action[files_manager::DATA] = [] {
        switch (psp_cpu.gpr[PSP_A1]) {
        case 0x26BAA570: psp_cpu.gpr[PSP_V0] = kIndex; break;
        case 0xCCFB4C6A: psp_cpu.gpr[PSP_V0] = kCurve; break;
        case 0x0A3946C3: psp_cpu.gpr[PSP_V0] = kScale; break;
        case 0x02267CDA: psp_cpu.gpr[PSP_V0] = kActionTable; break;
        default: psp_cpu.gpr[PSP_V0] = 0;
        }
    };
    // The start routine starts the play; the controller logic moves the song
    // and, after its end, the closing position; the wait ends at 7680.
    g_action[play_judge::SONG_START_STEP] = [] {
        // Acts once: after phase 1 has become 3 the test no longer holds, so later calls leave the
        // run state alone.
        if (psr_word(PSR_PHASE) == 1) {
            kit::plant32(kPsr + PSR_PHASE, {3});
            kit::plant8(kPsr + PSR_RUN_STATE, {1});
            kit::plant32(kPsr + play_context::play_state_record::SLOT_ACTIONS_ON, {1});
        }
    };
    g_action[play_controller::RESULT_STEP] = [] {
        // The position stops at 96,000, but the local value keeps passing the end test. The step
        // is read before it is changed, so the closing position first moves on the next call; at
        // 512 a call it needs 15 calls to reach 7,680.
        const uint32_t pos = psp_read32(kSongRecord + 436) + 32;
        if (pos <= kFrames * 32) kit::plant32(kSongRecord + 436, {pos});
        const uint8_t step = psp_read8(kPsr + PSR_RUN_STATE);
        if (step == 1 && pos >= kFrames * 32) kit::plant8(kPsr + PSR_RUN_STATE, {2});
        if (step >= 2 && psr_word(play_context::play_state_record::POST_RESULT) < 7680)
            kit::plant32(kPsr + play_context::play_state_record::POST_RESULT,
                         {psr_word(play_context::play_state_record::POST_RESULT) + 512});
    };
    g_action[play_flow_a::POST_RESULT_WAIT_DONE] = [] {
        psp_cpu.gpr[PSP_V0] = psr_word(play_context::play_state_record::POST_RESULT) >= 7680 ? 1 : 0;
    };
    // The play code: scores, counts and meters grow; the meter clear empties one.
    g_action[play_context::UPDATE] = [] {
        // The counts grow at a different pace for each side, so a mix-up between sides would show
        // in the totals.
        const uint32_t frame = psp_read32(kSongRecord + 436) / 32;
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t res = kPsr + FBS_RESULTS + 40 * k;
            kit::plant32(res + 8, {psp_read32(res + 8) + 5 * (k + 1)});
            if (frame % (3 + k) == 0) kit::plant32(res + 0xC, {psp_read32(res + 0xC) + 1});
            if (frame % 17 == k) kit::plant16(res + 0x10, {(uint16_t)(psp_read16(res + 0x10) + 1)});
            // Side k gains 64 * (k + 1) a frame up to 3,072. Side 3 reaches 1,024 after 4 frames
            // and side 0 after 16; from there the result word stays at 0x400.
            const uint32_t m = psr_word(play_context::play_state_record::GAUGE + 4 * k) + 64 * (k + 1);
            kit::plant32(kPsr + play_context::play_state_record::GAUGE + 4 * k, {m > 3072 ? 3072 : m});
            kit::plant32(res, {m >= 1024 ? 0x400u : m});
        }
    };
    g_action[play_judge::CHARGE_METER_EMPTY] = [] {
        const uint32_t k = psp_cpu.gpr[PSP_A1];
        kit::plant32(kPsr + play_context::play_state_record::GAUGE + 4 * k, {0});
        kit::plant32(kPsr + play_context::play_state_record::GAUGE_SHOWN + 4 * k, {0});
    };
    g_action[play_controller::DRAW_STEP] = walk_side0;
    g_action[play_draw::COUNT_SIGN] = [] { psp_cpu.gpr[PSP_V0] = psp_read32(kPsr + PSR_EFFECT_LIST + AL_FIRST) != 0 ? 1 : 0; };

    for (uint32_t e = 0; e < 4; ++e) call(0x81C80, {kCtrl, e});
    // Planted after the set-up events, because the start fake above waits for exactly this phase.
    kit::plant32(kPsr + PSR_PHASE, {1});  // the scene's play states begin the start
    EXPECT_EQ(psp_read8(kPsr + PSR_PLAY_STATE), 2);
    EXPECT_EQ(psp_read32(FB_RESULTS_PTR), kPsr + FBS_RESULTS);
    EXPECT_EQ(psp_read32(kCtrl + FB_CURVE_TABLE), kCurve);
    EXPECT_EQ(s16(block(1) + OB_VALUES), 300);
    EXPECT_EQ(psp_read32(block(3) + OB_LIMITS), 640u);
    EXPECT_EQ(psp_read32(kCtrl + FB_BADGES + SR_LEVEL), 960u);

    uint32_t frames = 0, max_live = 0, draws_seen = 0;
    uint32_t last_seed = psp_read32(sys::globals::RANDOM);
    // The limit of 100 extra frames leaves room for the closing steps and keeps a flow that never
    // reaches state 7 from looping for ever.
    for (; frames < kFrames + 100 && psp_read8(kPsr + PSR_RUN_STATE) != 7; ++frames) {
        for (uint32_t e = 4; e <= 6; ++e) call(0x81C80, {kCtrl, e});
        expect_pool_consistent("frame");
        uint32_t live = 0;
        for (uint32_t k = 0; k < 48; ++k) live += psp_read16(action(k)) != 0;
        max_live = std::max(max_live, live);
        ASSERT_LE(live, 48u);
        for (uint32_t s = 1; s < 4; ++s)
            for (uint32_t m = 0; m < 4; ++m) ASSERT_GE(s16(block(s) + OB_VALUES + 2 * m), 1) << frames;
        // Codes above 4 have no meaning in the event code step, so a mailbox must not hold one
        // between frames.
        for (uint32_t i = 0; i < 4; ++i) ASSERT_LE(psp_read8(FB_EVENT_SLOTS + 8 * i), 4) << frames;
        ASSERT_LE(psp_read32(FB_ROWS), 12u);
        // Counts frames in which the seed moved, not single draws; several draws in one frame
        // count once.
        if (psp_read32(sys::globals::RANDOM) != last_seed) ++draws_seen;
        last_seed = psp_read32(sys::globals::RANDOM);
        // A fatal failure inside a helper returns from the helper alone, so the loop has to look
        // for it and stop itself.
        if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_EQ(psp_read8(kPsr + PSR_RUN_STATE), 7);
    EXPECT_LT(frames, kFrames + 100);
    EXPECT_GT(count(play_judge::CHARGE_METER_EMPTY), 10u);   // the sides fired
    EXPECT_GT(max_live, 1u);
    EXPECT_GT(draws_seen, 100u);
    EXPECT_EQ(psp_read32(FB_ROWS), 12u);
    // Step 10 is the last one planted in the curves, so each computer side has gone through all of
    // its table.
    for (uint32_t s = 1; s < 4; ++s) EXPECT_EQ(psp_read32(block(s) + OB_STEP), 10u) << s;
    // The results went to entry 0 of the result table.
    const uint32_t table = kProgress + 1672;
    // 624 bytes are the four tallies of 156 bytes each.
    EXPECT_EQ(kit::bytes(table + 224, 624), kit::bytes(FB_TALLY, 624));
    // Ties a tally to its source: the first word of slot 2's tally is the score at +8 of result
    // entry 2, which lies 2 * 40 bytes in.
    EXPECT_EQ(psp_read32(FB_TALLY + 156 * 2), psp_read32(kPsr + FBS_RESULTS + 80 + 8));
    call(0x81C80, {kCtrl, 7});
    // One sprite for each of the four badges made during set-up.
    EXPECT_EQ(count(files_cache::SPRITE_FREE), 4u);
    // The guards count refused accesses, so a regular play must leave these four at 0.
    EXPECT_EQ(flow_b_guard_count(FB_GUARD_SIDE) + flow_b_guard_count(FB_GUARD_PLAYERS) +
                  flow_b_guard_count(FB_GUARD_RESULT_INDEX) + flow_b_guard_count(FB_GUARD_SLOT), 0u);
}

} // namespace
