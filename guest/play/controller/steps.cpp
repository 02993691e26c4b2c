// The controller's per-frame steps (draw with the progress gauge, input,
// end), the play update with its gauge steps, and the end-of-play result
// step with its post-result counter.
#include "guest/play/controller/controller.h"
#include "guest/play/context/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/judge/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/timed/exports.h"

namespace {
// Runs a play controller that lives in guest memory: each step finds its partners through words
// cached in the controller, and the steps share the play state record behind CTL_STATE. The frame
// steps are short call tables run by ctl_sequence. The play update stores the song's end time and
// note total, which the progress gauge divides by and the end-of-play step compares with. That
// last step latches a nonzero result in the state record, then advances a counter which the
// closing query tests. When a call reports true, the step returns at once without setting a return
// address.
struct Call { uint32_t target, arg; };

// Runs a fixed sequence of calls, each on a cached word of the controller
// (0 = the controller itself).
template <size_t N>
bool ctl_sequence(uint32_t ctl, const Call (&calls)[N], uint32_t fn) {
    // Sites count from 1 in table order, so adding, moving or dropping an entry renumbers the
    // calls after it.
    uint32_t site = 0;
    for (const Call& c : calls) {
        // The word is read just before its own call, so an entry sees whatever earlier entries
        // stored there. Because 0 stands for the controller, the word at offset 0 cannot be passed
        // through a table.
        psp_set_args(c.arg == 0 ? ctl : psp_read32(ctl + c.arg));
        // The gauge step is defined below and is called as a function; other targets go by guest
        // address.
        if (c.target == 0x0007B9C0) {
            if (psp_call_fn_site(psp_func_0007B9C0, fn, ++site)) return true;
        } else if (psp_call_site(c.target, fn, ++site)) {
            return true;
        }
    }
    return false;
}
} // namespace

// ra and the controller are copied first because the calls work on the same register file. The
// draw passes run before this frame's gauge position is written.
void psp_func_0007BA7C() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA], ctl = psp_cpu.gpr[PSP_A0];
    static constexpr Call calls[] = {{play_draw::DRAW_PASSES, CTL_RENDERER}, {0x0007B9C0, 0},
                                     {play_context::BEAT_FLASH_STEP,
                                      CTL_TIMELINE}, {play_judge::SCORE_RATES_UPDATE, CTL_SCORE},
                                     {CTL_STATUS_UPDATE, 0}};
    if (ctl_sequence(ctl, calls, 0x0007BA7C)) return;
    psp_return_to(ra);
}

// The gauge shows the share of the song played, full once the song's
// events are used up and never past its end. A song length of 0 shows an
// empty gauge rather than the undefined share.
void psp_func_0007B9C0() {
    const uint32_t ctl = psp_cpu.gpr[PSP_A0];
    const uint32_t p = psp_read32(ctl + CTL_STATE);
    const uint32_t g = psp_read32(p + play_context::play_state_record::PROGRESS_GAUGE);
    if (g == 0) { psp_return(); return; }
    // Run state 0 empties the gauge whatever the times say. Run state 2 passes this test even with
    // a length of 0, so it still ends up full below.
    const uint32_t step = psp_read8(p + PSR_RUN_STATE);
    const uint32_t length = psp_read32(p + PSR_END_TIME);
    if (step == 0 || (length == 0 && step != 2)) {
        psp_write32(g + gfx_display::display_object::POS, 0);
        psp_return();
        return;
    }
    if (length != 0) {
        const float ratio = ctl_u2f(psp_read32(p + PSR_TIME_MS)) / ctl_u2f(length);
        // With END 200, 30000 ms played of 120000 gives a ratio of 0.25 and a position of 50. The
        // product is cut to a whole number, not rounded.
        psp_write32(g + gfx_display::display_object::POS,
                    psp_trunc_w_s((float)(int32_t)psp_read32(g + gfx_display::display_object::END) * ratio));
    }
    if (step == 2) psp_write32(g + gfx_display::display_object::POS, psp_read32(g + gfx_display::display_object::END));
    // The ratio may pass 1 while time runs beyond the end: 130000 of 120000 gives 216 for an END
    // of 200, which is cut back to 200. The comparison is signed.
    if ((int32_t)psp_read32(g + gfx_display::display_object::END) <
        (int32_t)psp_read32(g + gfx_display::display_object::POS))
        psp_write32(g + gfx_display::display_object::POS, psp_read32(g + gfx_display::display_object::END));
    psp_return();
}

// The timed frame step on the owner comes before the lane input step, so input is handled after
// the owner has been stepped for this frame.
void psp_func_0007BAC4() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA], ctl = psp_cpu.gpr[PSP_A0];
    static constexpr Call calls[] = {{play_timed::FRAME_STEP, CTL_OWNER}, {play_lanes::FRAME_INPUT, CTL_LANE_INPUT}};
    if (ctl_sequence(ctl, calls, 0x0007BAC4)) return;
    psp_return_to(ra);
}

void psp_func_0007BAF4() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA], ctl = psp_cpu.gpr[PSP_A0];
    static constexpr Call calls[] = {{play_timed::COPY_PASSES, CTL_OWNER}, {play_context::STALL_CHECK, CTL_TIMELINE},
                                     {play_context::STALL_BIT, CTL_TIMELINE}};
    if (ctl_sequence(ctl, calls, 0x0007BAF4)) return;
    psp_return_to(ra);
}

// Refreshes the state record from the timeline. UPDATE_CORE has to run first, since the three
// queries after it read the same timeline and their answers are stored as they come back.
void psp_func_0007BEE4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctl = r[PSP_A0];
    const uint32_t p = psp_read32(ctl + CTL_STATE), pm = psp_read32(ctl + CTL_PROGRESS);
    // The advance stays 0 unless section mode is 1 and the progress model has its section mark
    // set; then it is the section start.
    uint32_t advance = 0;
    if (psp_read32(p + PSR_SECTION_MODE) == 1 && psp_read32(pm + data_progress::progress_model::SECTION_MARK) != 0)
        advance = psp_read32(pm + data_progress::progress_model::SECTION_START);
    const uint32_t tl = psp_read32(ctl + CTL_TIMELINE);
    psp_set_args(tl, advance, psp_read32(psp_read32(ctl + CTL_CONTEXT) + PC_SPAN));
    if (psp_call_site(play_context::UPDATE_CORE, 0x0007BEE4, 1)) return;
    // The timeline word is read again before each query, while the state record address p is held
    // from the start across the calls.
    psp_set_args(psp_read32(ctl + CTL_TIMELINE));
    if (psp_call_site(play_draw::END_TIME, 0x0007BEE4, 2)) return;
    psp_write32(p + PSR_END_TIME, psp_v0());
    psp_set_args(psp_read32(ctl + CTL_TIMELINE));
    if (psp_call_site(play_context::NOTE_TOTAL, 0x0007BEE4, 3)) return;
    psp_write32(p + PSR_NOTE_TOTAL, psp_v0());
    psp_set_args(psp_read32(ctl + CTL_TIMELINE));
    if (psp_call_site(play_draw::BAR_COUNT, 0x0007BEE4, 4)) return;
    psp_write32(p + PSR_MARKER_COUNT, psp_v0());
    // The gauge steps are derived again here, which also sets the four gauge slots back to zero.
    psp_set_args(ctl, p);
    if (psp_call_fn_site(psp_func_0007BE28, 0x0007BEE4, 5)) return;
    const uint32_t s = psp_read32(ctl + CTL_SETUP);
    // The byte is cleared first so that it mirrors RESET_OPTIONS on every run. A nonzero option
    // also restarts the end countdown at its full value.
    psp_write8(s + play_context::play_config_record::CLEARED_BYTE, 0);
    if (psp_read32(s + play_context::play_config_record::RESET_OPTIONS) != 0) {
        psp_write8(s + play_context::play_config_record::CLEARED_BYTE, 1);
        psp_write32(p + play_context::play_state_record::END_COUNTDOWN, CTL_END_COUNTDOWN);
    }
    psp_return_to(ra);
}

// A note total of 0 keeps the divider's answer, 8192 / 0 = -1.
void psp_func_0007BE28() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctl = r[PSP_A0];
    psp_set_args(psp_read32(ctl + CTL_TIMELINE));
    if (psp_call_site(play_context::NOTE_TOTAL, 0x0007BE28, 1)) return;
    // Just the low 16 bits of the total count here, although the play update stores the whole
    // word.
    const uint32_t n = psp_v0() & 0xFFFF;
    const uint32_t p = psp_read32(ctl + CTL_STATE);
    psp_div(8192, n);
    const uint32_t full = psp_cpu.lo;
    // The three steps are a full, a half and a quarter share of 8192 spread over the notes, each
    // cut to a whole number. 100 notes give 81, 40 and 20; more than 8192 notes give steps of 0.
    psp_write32(p + play_context::play_state_record::GAUGE_STEPS, full);
    psp_div(full, 2);
    psp_write32(p + play_context::play_state_record::GAUGE_STEPS + 4, psp_cpu.lo);
    psp_div(full, 4);
    psp_write32(p + play_context::play_state_record::GAUGE_STEPS + 8, psp_cpu.lo);
    // The gauge values are words, 4 bytes apart, while the slot bytes and numbers are single
    // bytes. Slot i starts with number i.
    for (uint32_t i = 0; i < 4; ++i) {
        psp_write32(p + play_context::play_state_record::GAUGE + 4 * i, 0);
        psp_write32(p + play_context::play_state_record::GAUGE_SHOWN + 4 * i, 0);
        psp_write8(p + play_context::play_state_record::SLOT_BYTES + i, 0);
        psp_write8(p + play_context::play_state_record::SLOT_NUMBERS + i, i);
    }
    psp_return_to(ra);
}
// The four-slot loop holds the record in a register the entry does not name.
CTL_PIECE(0007BE94)

void psp_func_0007BFA4() {
    // Moves the shown value of gauge slot 0 towards the real one and places display object e
    // accordingly. Without an object the shown value does not move either.
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ctl = r[PSP_A0], e = r[PSP_A1];
    if (e == 0) { psp_return(); return; }
    const uint32_t p = psp_read32(ctl + CTL_STATE);
    const int32_t shown = (int32_t)psp_read32(p + play_context::play_state_record::GAUGE_SHOWN);
    const int32_t d = (int32_t)(psp_read32(p + play_context::play_state_record::GAUGE) - (uint32_t)shown);
    // The shown value rises by at most an eighth of the frame step but drops at once, because a
    // negative difference is the smaller of the two. With a frame step of 16, a shown 1000 moves
    // to 1002 for a gauge of 1100, and straight to 400 for a gauge of 400. A frame step below 8
    // gives no rise.
    psp_div(psp_read32(psp_read32(ctl + CTL_PROGRESS) + data_progress::progress_model::FRAME_STEP), 8);
    const int32_t s = (int32_t)psp_cpu.lo;
    const uint32_t now = (uint32_t)shown + (uint32_t)(s < d ? s : d);
    psp_write32(p + play_context::play_state_record::GAUGE_SHOWN, now);
    // Multiplying before dividing keeps the precision, so END times the shown value has to fit in
    // 32 bits.
    psp_div(psp_read32(e + gfx_display::display_object::END) * now, (uint32_t)CTL_GAUGE_FULL);
    psp_write32(e + gfx_display::display_object::POS, psp_cpu.lo);
    psp_return();
}

// Returns 0 while play goes on and otherwise the result: 1 for a plain end, 2 when the bad count
// is 0, 3 when the hits also equal the note total. Paths that have made a call return through the
// saved ra.
void psp_func_0007BBC0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctl = r[PSP_A0];
    const uint32_t p = psp_read32(ctl + CTL_STATE);
    const uint32_t step = psp_read8(p + PSR_RUN_STATE);
    if (step == 0) {
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    const uint32_t result = psp_read8(p + play_context::play_state_record::RESULT);
    // A stored result makes later runs stop here, so the marks below are set once. The counter
    // waits while the run state is 1 and then grows by the frame step up to its limit.
    if (result != 0) {
        if (step != 1) {
            uint32_t sum = psp_read32(p + play_context::play_state_record::POST_RESULT) +
                psp_read32(psp_read32(ctl + CTL_PROGRESS) + data_progress::progress_model::FRAME_STEP);
            if ((int32_t)sum >= CTL_POST_RESULT_LIMIT) sum = (uint32_t)CTL_POST_RESULT_LIMIT;
            psp_write32(p + play_context::play_state_record::POST_RESULT, sum);
        }
        r[PSP_V0] = result;
        psp_return();
        return;
    }
    // In section mode, run state 2 ends play with result 1 straight after releasing the lane
    // input, skipping the note, score and record checks.
    if (psp_read32(p + PSR_SECTION_MODE) == 1 && step == 2) {
        psp_set_args(psp_read32(ctl + CTL_LANE_INPUT));
        if (psp_call_site(play_lanes::RELEASE, 0x0007BBC0, 1)) return;
        psp_write8(psp_read32(ctl + CTL_STATE) + play_context::play_state_record::RESULT, 1);
        r[PSP_V0] = 1;
        psp_return_to(ra);
        return;
    }
    psp_set_args(psp_read32(ctl + CTL_OVERLAY));
    if (psp_call_site(play_lanes::NOTES_LEFT, 0x0007BBC0, 2)) return;
    if (psp_v0() != 0) {
        r[PSP_V0] = 0;
        psp_return_to(ra);
        return;
    }
    psp_set_args(psp_read32(ctl + CTL_SCORE));
    if (psp_call_site(play_judge::SCORE_RATES_UPDATE, 0x0007BBC0, 3)) return;
    // The record address is read again after the calls. Result 1 is stored before the bad count is
    // asked for and raised afterwards if it is earned.
    const uint32_t q = psp_read32(ctl + CTL_STATE);
    psp_write8(q + play_context::play_state_record::RESULT, 1);
    psp_set_args(psp_read32(ctl + CTL_OVERLAY));
    if (psp_call_site(play_lanes::BAD_COUNT, 0x0007BBC0, 4)) return;
    if ((int16_t)psp_v0() == 0) {
        // The first two hit counts are summed as signed halfwords. With a note total of 500,
        // counts of 480 and 20 give result 3, while 480 and 10 give result 2.
        const uint32_t hits = (uint32_t)((int32_t)(int16_t)psp_read16(q + play_context::play_state_record::HIT_COUNTS) +
                                         (int32_t)(int16_t)psp_read16(q + play_context::play_state_record::HIT_COUNTS +
                                                                      2));
        const uint32_t all = hits == psp_read32(q + PSR_NOTE_TOTAL) ? 1 : 0;
        psp_write8(q + play_context::play_state_record::RESULT, all ? 3 : 2);
        psp_set_args(psp_read32(ctl + CTL_OVERLAY), all);
        if (psp_call_site(CTL_RESULT_MARK, 0x0007BBC0, all ? 5 : 6)) return;
    }
    const uint32_t s = psp_read32(ctl + CTL_SETUP);
    // The comparison is strict and signed, so equalling the recorded score sets no record mark.
    if ((int32_t)psp_read32(s + play_context::play_config_record::RECORD_SCORE) <
        (int32_t)psp_read32(q + play_context::play_state_record::RESULTS)) {
        psp_set_args(psp_read32(ctl + CTL_OVERLAY));
        if (psp_call_site(CTL_RECORD_MARK, 0x0007BBC0, 7)) return;
    }
    r[PSP_V0] = psp_read8(q + play_context::play_state_record::RESULT);
    psp_return_to(ra);
}

// Answers 1 once the post-result counter has reached its limit. It changes nothing itself: the
// counter moves only when the end-of-play step runs.
void psp_func_0007BDB0() {
    const uint32_t p = psp_read32(psp_cpu.gpr[PSP_A0] + CTL_STATE);
    psp_cpu.gpr[PSP_V0] = (int32_t)psp_read32(p + play_context::play_state_record::POST_RESULT) >= CTL_POST_RESULT_LIMIT
        ? 1
        : 0;
    psp_return();
}
