// The per-frame steps: draw, progress gauge, input and end; the play update
// with its gauge steps and the approach step; the end-of-play result step
// and its counter test.
#include "controller_kit.h"
#include "guest/play/context/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/judge/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/timed/exports.h"

namespace {

using cc::call;

// Runs three per-frame entries and compares the exact order of their calls, together with the
// object passed in a0. The draw entry is also checked for work that makes no call of its own, the
// gauge position, by sampling it from inside a later call.
TEST(PlayControllerSteps, FixedSequences) {
    struct Row { uint32_t entry; std::vector<std::pair<uint32_t, uint32_t>> want; };
    const Row rows[] = {
        {0x0007BA7C, {{play_draw::DRAW_PASSES, cc::sub(6)}, {play_context::BEAT_FLASH_STEP, cc::sub(1)},
                      {play_judge::SCORE_RATES_UPDATE, cc::sub(4)}, {CTL_STATUS_UPDATE, cc::kCtl}}},
        {0x0007BAC4, {{play_timed::FRAME_STEP, cc::sub(5)}, {play_lanes::FRAME_INPUT, cc::sub(3)}}},
        {0x0007BAF4,
         {{play_timed::COPY_PASSES, cc::sub(5)}, {play_context::STALL_CHECK, cc::sub(1)}, {play_context::STALL_BIT, cc::sub(1)}}},
    };
    for (const Row& row : rows) {
        cc::setup();
        // Faked so that the status update shows up as a single call instead of running and adding
        // calls of its own.
        cc::fake_own(CTL_STATUS_UPDATE);
        // The draw's gauge runs between the passes and the timer.
        const uint32_t g = 0x09500000;
        kit::plant32(cc::kPsr + play_context::play_state_record::PROGRESS_GAUGE, {g});
        // State 2 fills the gauge without reading the times, so the position must become the END
        // value of 640.
        kit::plant8(cc::kPsr + PSR_RUN_STATE, {2});
        kit::plant32(g + gfx_display::display_object::END, {640, 0});
        uint32_t pos_at_timer = 0;
        cc::g_action[play_context::BEAT_FLASH_STEP] = [&] {
            pos_at_timer = cc::w(g + gfx_display::display_object::POS);
        };
        call(row.entry, {cc::kCtl});
        std::vector<std::pair<uint32_t, uint32_t>> got;
        for (const cc::Seen& s : cc::g_seen) got.push_back({s.fn, s.a0});
        EXPECT_EQ(got, row.want) << std::hex << row.entry;
        // Only the draw entry moves the gauge; for the other two the sampling call does not occur
        // and pos_at_timer stays 0.
        if (row.entry == 0x0007BA7C) {
            EXPECT_EQ(pos_at_timer, 640u);
        }
    }
}

// The position is pos * end / length, then limited to end: 500 * 640 / 1000 gives 320, and 1 * 299
// / 3 gives 99. State 0 gives 0 and state 2 gives end, both before length matters, so a length of
// 0 is harmful only in the other states and yields 0 there.
TEST(PlayControllerSteps, ProgressGauge) {
    struct Row { uint8_t step; uint32_t pos, length; int32_t end, want; };
    // In the unsigned row 0x80000000 * 1000 does not fit in 32 bits, yet the result must be 500.
    // In the negative row the quotient is -320, and the smaller of it and -640 is taken.
    const Row rows[] = {
        {0, 500, 1000, 640, 0},            // not playing: empty whatever the position
        {1, 500, 1000, 640, 320},
        {1, 1, 3, 299, 99},                // truncated toward zero
        {1, 2000, 1000, 640, 640},         // past the end: limited
        {2, 10, 1000, 640, 640},           // song events used up: full
        {3, 250, 1000, 640, 160},
        {1, 0x80000000u, 0xFFFFFFFFu, 1000, 500}, // unsigned words
        {1, 500, 1000, -640, -640},        // a negative end limits the position to it
        {1, 500, 0, 640, 0},               // no song length: empty
        {2, 500, 0, 640, 640},
    };
    for (const Row& c : rows) {
        cc::setup();
        const uint32_t g = 0x09500000;
        kit::plant32(cc::kPsr + play_context::play_state_record::PROGRESS_GAUGE, {g});
        kit::plant8(cc::kPsr + PSR_RUN_STATE, {c.step});
        kit::plant32(cc::kPsr + PSR_TIME_MS, {c.pos});
        kit::plant32(cc::kPsr + PSR_END_TIME, {c.length});
        // The second word is a marker: the expected positions come from the first word alone.
        kit::plant32(g + gfx_display::display_object::END, {(uint32_t)c.end, 0x12345678});
        call(0x0007B9C0, {cc::kCtl});
        EXPECT_EQ((int32_t)cc::w(g + gfx_display::display_object::POS), c.want)
            << (int)c.step << " " << c.pos << "/" << c.length;
    }
    cc::setup(); // no gauge object: nothing read through it
    call(0x0007B9C0, {cc::kCtl});
}

// One update passes the advance and the span to the core, then refreshes the totals, derives the
// gauge steps, clears the gauge state and applies the reset options. The advance is 77 only when
// the mode is 1 and the section mark is set; otherwise it is 0.
TEST(PlayControllerSteps, PlayUpdate) {
    struct Row { uint32_t variant, advance_on, countdown; uint32_t notes; int32_t full, half, quarter; uint32_t advance; };
    // The full step is 8192 / notes, truncated: 3 notes give 2730, then 1365 and 682 for the half
    // and quarter. 9000 notes give 0. With no notes the full step is -1, and its half and quarter
    // are 0, as truncating division gives; an arithmetic shift would leave -1.
    const Row rows[] = {
        {1, 1, 0, 3, 2730, 1365, 682, 77},
        {1, 0, 0, 3, 2730, 1365, 682, 0},
        {2, 1, 0, 3, 2730, 1365, 682, 0},
        {0, 1, 5, 0, -1, 0, 0, 0},          // no notes: the divider's -1
        {0, 0, 1, 0x10001, 8192, 4096, 2048, 0}, // the total counts as 16 bits
        {0, 0, 0, 9000, 0, 0, 0, 0},
    };
    for (const Row& c : rows) {
        cc::setup();
        // Nonzero fill, so that the zeros expected afterwards prove the update wrote them.
        kit::fill(cc::kPsr + play_context::play_state_record::GAUGE, 32, 0x77);
        kit::fill(cc::kPsr + play_context::play_state_record::SLOT_BYTES, 8, 0x77);
        // Kept as it is when the reset option is 0, replaced by 57600 otherwise.
        kit::plant32(cc::kPsr + play_context::play_state_record::END_COUNTDOWN, {0x1111});
        kit::plant32(cc::kPsr + PSR_SECTION_MODE, {c.variant});
        kit::plant8(cc::kSetup + play_context::play_config_record::CLEARED_BYTE, {9});
        kit::plant32(cc::kSetup + play_context::play_config_record::RESET_OPTIONS, {c.countdown});
        kit::plant32(data_progress::globals::PROGRESS_MODEL + data_progress::progress_model::SECTION_MARK,
                     {c.advance_on});
        kit::plant32(data_progress::globals::PROGRESS_MODEL + data_progress::progress_model::SECTION_START, {77});
        kit::plant32(cc::kPc + PC_SPAN, {4321});
        cc::g_answer[play_draw::END_TIME] = 90000;
        cc::g_answer[play_context::NOTE_TOTAL] = c.notes;
        cc::g_answer[play_draw::BAR_COUNT] = 0xFFFFFFFF;
        call(0x0007BEE4, {cc::kCtl});
        ASSERT_GE(cc::g_seen.size(), 1u);
        EXPECT_EQ(cc::g_seen[0].fn, play_context::UPDATE_CORE);
        EXPECT_EQ(cc::g_seen[0].a0, cc::sub(1));
        EXPECT_EQ(cc::g_seen[0].a1, c.advance);
        EXPECT_EQ(cc::g_seen[0].a2, 4321u);
        EXPECT_EQ(cc::seen_fns(),
                  (std::vector<uint32_t>{play_context::UPDATE_CORE, play_draw::END_TIME, play_context::NOTE_TOTAL,
                                                         play_draw::BAR_COUNT, play_context::NOTE_TOTAL}));
        EXPECT_EQ(cc::pw(PSR_END_TIME), 90000u);
        // The stored total keeps the whole word, 0x10001 included, although the step division uses
        // only its low 16 bits.
        EXPECT_EQ(cc::pw(PSR_NOTE_TOTAL), c.notes);
        EXPECT_EQ(cc::pw(PSR_MARKER_COUNT), 0xFFFFFFFFu);
        EXPECT_EQ((int32_t)cc::pw(play_context::play_state_record::GAUGE_STEPS), c.full);
        EXPECT_EQ((int32_t)cc::pw(play_context::play_state_record::GAUGE_STEPS + 4), c.half);
        EXPECT_EQ((int32_t)cc::pw(play_context::play_state_record::GAUGE_STEPS + 8), c.quarter);
        EXPECT_EQ(kit::bytes(cc::kPsr + play_context::play_state_record::GAUGE, 32), std::vector<uint8_t>(32, 0));
        // The last three bytes must come out as 1, 2 and 3, so clearing all eight is not enough.
        EXPECT_EQ(kit::bytes(cc::kPsr + play_context::play_state_record::SLOT_BYTES, 8),
                  (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 2, 3}));
        // The option is reduced to a flag: 5 is stored as 1, and 0 overwrites the old 9.
        EXPECT_EQ(psp_read8(cc::kSetup + play_context::play_config_record::CLEARED_BYTE), c.countdown != 0 ? 1u : 0u);
        EXPECT_EQ(cc::pw(play_context::play_state_record::END_COUNTDOWN), c.countdown != 0 ? 57600u : 0x1111u);
    }
}

// The shown value rises by step / 8 and stops at the target; above the target it drops there at
// once. The position is shown * end / 3072. With step 32 a value of 0 becomes 4, but 3 when the
// target is 3. With step -16, 50 becomes 48, and 48 * 640 / 3072 gives 10.
TEST(PlayControllerSteps, GaugeApproach) {
    struct Row { int32_t target, shown, step, end; int32_t want_shown, want_pos; };
    const Row rows[] = {
        {100, 0, 32, 3072, 4, 4},
        {3, 0, 32, 3072, 3, 3},         // the last bit of the way
        {10, 50, 32, 3072, 10, 10},     // above the target: down at once
        {100, 0, 7, 3072, 0, 0},        // a step below 8 does not move it
        {3072, 3070, 32, 640, 3072, 640},
        {100, 50, -16, 640, 48, 10},    // a negative step lowers a value below its target
    };
    for (const Row& c : rows) {
        cc::setup();
        const uint32_t e = 0x09500000;
        kit::plant32(cc::kPsr + play_context::play_state_record::GAUGE, {(uint32_t)c.target});
        kit::plant32(cc::kPsr + play_context::play_state_record::GAUGE_SHOWN, {(uint32_t)c.shown});
        kit::plant32(data_progress::globals::PROGRESS_MODEL + data_progress::progress_model::FRAME_STEP,
                     {(uint32_t)c.step});
        kit::plant32(e + gfx_display::display_object::END, {(uint32_t)c.end, 0x5555});
        call(0x0007BFA4, {cc::kCtl, e});
        EXPECT_EQ((int32_t)cc::pw(play_context::play_state_record::GAUGE_SHOWN), c.want_shown)
            << c.target << " " << c.shown;
        EXPECT_EQ((int32_t)cc::w(e + gfx_display::display_object::POS), c.want_pos) << c.target << " " << c.shown;
    }
    cc::setup();
    kit::plant32(cc::kPsr + play_context::play_state_record::GAUGE, {100});
    // With no element the shown value must stay 0 although the target is 100.
    call(0x0007BFA4, {cc::kCtl, 0});
    EXPECT_EQ(cc::pw(play_context::play_state_record::GAUGE_SHOWN), 0u);
}

// One frame of the result step: the state before, the result, the calls.
TEST(PlayControllerSteps, ResultStep) {
    // One row holds the planted state, the expected return and counter, the exact call list and
    // the argument of the result mark. A nonzero result selects the counting path, which makes no
    // calls; a result of 0 selects the path that decides one.
    struct Row {
        const char* name;
        uint8_t step, result;
        uint32_t variant, left;
        int16_t miss0, miss1, hit0, hit1;
        uint32_t total;
        int32_t record, score, counter;
        uint32_t want;
        int32_t want_counter;
        std::vector<uint32_t> calls;
        uint32_t mark_arg;
    };
    // Once a result is set, states from 2 on add 32 to the counter and stop at 7680: 100 becomes
    // 132, and 7660 becomes 7680 rather than 7692. State 1 returns the result without counting,
    // and state 0 returns 0 even though a result is set. Without a result, mode 1 in state 2
    // releases and returns 1 even with notes left; otherwise notes left mean 0.
    const Row rows[] = {
        {"not playing", 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}, 0},
        {"set, playing", 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 2, 100, {}, 0},
        {"set, counting", 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 3, 132, {}, 0},
        {"set, at the limit", 4, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7660, 1, 7680, {}, 0},
        {"set, stays at the limit", 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7680, 1, 7680, {}, 0},
        {"variant 1 ends at once", 2, 0, 1, 5, 0, 0, 0, 0, 9, 0, 100, 0, 1, 0, {play_lanes::RELEASE}, 0},
        {"variant 1 while playing", 1, 0, 1, 5, 0, 0, 0, 0, 9, 0, 100, 0, 0, 0, {play_lanes::NOTES_LEFT}, 0},
        {"variant 2 at step 2", 2, 0, 2, 5, 0, 0, 0, 0, 9, 0, 100, 0, 0, 0, {play_lanes::NOTES_LEFT}, 0},
        {"misses", 2, 0, 0, 0, 1, 0, 4, 4, 9, 0, 0, 0, 1, 0,
         {play_lanes::NOTES_LEFT, play_judge::SCORE_RATES_UPDATE, play_lanes::BAD_COUNT}, 0},
        {"misses, record", 2, 0, 0, 0, 0, 2, 4, 4, 9, 10, 11, 0, 1, 0,
         {play_lanes::NOTES_LEFT, play_judge::SCORE_RATES_UPDATE, play_lanes::BAD_COUNT, CTL_RECORD_MARK}, 0},
        {"no misses, all counted", 1, 0, 0, 0, 0, 0, 4, 5, 9, 11, 11, 0, 3, 0,
         {play_lanes::NOTES_LEFT, play_judge::SCORE_RATES_UPDATE, play_lanes::BAD_COUNT, CTL_RESULT_MARK}, 1},
        {"no misses, some lost", 2, 0, 0, 0, 0, 0, 4, 4, 9, -1, 0, 0, 2, 0,
         {play_lanes::NOTES_LEFT, play_judge::SCORE_RATES_UPDATE, play_lanes::BAD_COUNT, CTL_RESULT_MARK,
          CTL_RECORD_MARK}, 0},
        {"misses cancel out", 2, 0, 0, 0, 1, -1, 4, 5, 9, 0, 0, 0, 3, 0,
         {play_lanes::NOTES_LEFT, play_judge::SCORE_RATES_UPDATE, play_lanes::BAD_COUNT, CTL_RESULT_MARK}, 1},
        {"hits summed signed", 2, 0, 0, 0, 0, 0, -1, 1, 0, 0, 0, 0, 3, 0,
         {play_lanes::NOTES_LEFT, play_judge::SCORE_RATES_UPDATE, play_lanes::BAD_COUNT, CTL_RESULT_MARK}, 1},
    };
    // With no notes left, a nonzero miss sum gives 1. Otherwise the hit sum decides: 4 + 5 equals
    // the total of 9 and gives 3 with mark argument 1, while 4 + 4 gives 2 with argument 0. The
    // record mark needs a score strictly above the record, compared signed: 11 over 10 and 0 over
    // -1 pass, 11 over 11 does not.
    for (const Row& c : rows) {
        cc::setup();
        // Both marks are faked so that their calls and arguments are recorded without their own
        // effects.
        cc::fake_own(CTL_RESULT_MARK);
        cc::fake_own(CTL_RECORD_MARK);
        kit::plant8(cc::kPsr + PSR_RUN_STATE, {c.step});
        kit::plant8(cc::kPsr + play_context::play_state_record::RESULT, {c.result});
        kit::plant32(cc::kPsr + PSR_SECTION_MODE, {c.variant});
        kit::plant32(cc::kPsr + play_context::play_state_record::POST_RESULT, {(uint32_t)c.counter});
        kit::plant16(cc::kPsr + play_context::play_state_record::MISS_COUNTS, {(uint16_t)c.miss0, (uint16_t)c.miss1});
        kit::plant16(cc::kPsr + play_context::play_state_record::HIT_COUNTS, {(uint16_t)c.hit0, (uint16_t)c.hit1});
        kit::plant32(cc::kPsr + PSR_NOTE_TOTAL, {c.total});
        kit::plant32(cc::kPsr + play_context::play_state_record::RESULTS, {(uint32_t)c.score});
        kit::plant32(cc::kSetup + play_context::play_config_record::RECORD_SCORE, {(uint32_t)c.record});
        cc::g_answer[play_lanes::NOTES_LEFT] = c.left;
        // The overlay's sum of the two miss counts, as its owner forms it.
        cc::g_action[play_lanes::BAD_COUNT] = [] {
            // Each half is sign-extended before the addition, so misses of 1 and -1 give 0 and
            // count as no misses.
            psp_cpu.gpr[PSP_V0] = (uint32_t)((int32_t)(int16_t)psp_read16(cc::kPsr + 288) +
                                             (int32_t)(int16_t)psp_read16(cc::kPsr + 290));
        };
        EXPECT_EQ(call(0x0007BBC0, {cc::kCtl}), c.want) << c.name;
        // A result that was already set must survive, even in state 0 where the return is 0; a
        // newly decided one is stored as returned.
        const uint32_t want_byte = c.result != 0 ? c.result : c.want;
        EXPECT_EQ(psp_read8(cc::kPsr + play_context::play_state_record::RESULT), want_byte) << c.name;
        EXPECT_EQ((int32_t)cc::pw(play_context::play_state_record::POST_RESULT), c.want_counter) << c.name;
        EXPECT_EQ(cc::seen_fns(), c.calls) << c.name;
        for (const cc::Seen& s : cc::g_seen) {
            // Calls other than the release and the rates update, both marks included, take
            // sub-object 8.
            const uint32_t want_a0 = s.fn == play_lanes::RELEASE ? cc::sub(3) : s.fn == play_judge::SCORE_RATES_UPDATE ? cc::sub(4) : cc::sub(8);
            EXPECT_EQ(s.a0, want_a0) << c.name << std::hex << " " << s.fn;
            if (s.fn == CTL_RESULT_MARK) {
                EXPECT_EQ(s.a1, c.mark_arg) << c.name;
            }
        }
    }
}

// The result is set before the overlay's count is asked for, so the marks
// see it set; only the count's low half is tested.
TEST(PlayControllerSteps, ResultSetBeforeMarks) {
    cc::setup();
    cc::fake_own(CTL_RESULT_MARK);
    cc::fake_own(CTL_RECORD_MARK);
    kit::plant8(cc::kPsr + PSR_RUN_STATE, {2});
    // 9 is not a result the step gives, so a fake that did not run would be noticed.
    uint32_t at_sum = 9, at_mark = 9;
    cc::g_action[play_lanes::BAD_COUNT] = [&] {
        at_sum = psp_read8(cc::kPsr + play_context::play_state_record::RESULT);
        // The low half is 0, so this counts as no misses although the word is nonzero.
        psp_cpu.gpr[PSP_V0] = 0x10000;
    };
    cc::g_action[CTL_RESULT_MARK] = [&] { at_mark = psp_read8(cc::kPsr + play_context::play_state_record::RESULT); };
    call(0x0007BBC0, {cc::kCtl});
    // The provisional result is 1 while the misses are summed; it is raised to 3 before the result
    // mark runs.
    EXPECT_EQ(at_sum, 1u);
    EXPECT_EQ(at_mark, 3u);
}

// The test is a signed counter >= 7680, the same limit at which the result step stops counting.
// From 0, at 32 a call, that takes 240 calls. An unsigned comparison would wrongly accept -1 and
// INT32_MIN.
TEST(PlayControllerSteps, CounterTest) {
    for (auto [counter, want] : std::vector<std::pair<int32_t, uint32_t>>{
             {0, 0}, {7679, 0}, {7680, 1}, {9000, 1}, {-1, 0}, {INT32_MIN, 0}}) {
        cc::setup();
        kit::plant32(cc::kPsr + play_context::play_state_record::POST_RESULT, {(uint32_t)counter});
        EXPECT_EQ(call(0x0007BDB0, {cc::kCtl}), want) << counter;
    }
}

} // namespace
