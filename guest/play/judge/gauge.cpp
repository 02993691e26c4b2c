// Life gauge update and reset, the grade and miss recorders with their
// dispatcher, the note tally and the combo step.
#include "guest/play/judge/judge.h"
#include "guest/play/context/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/lanes/exports.h"

namespace {

// Turns a judged grade into changes to the play record. The dispatcher picks a recorder by grade
// code; the recorder works out a delta, runs the gauge update, bumps its result counter and passes
// the grade to the lane input, and grades 2 to 4 then run the combo step. Arguments and results
// travel in the emulated registers, so the recorder, dispatcher and gauge update copy what they
// need later into locals before calling out. The reset gives the gauge the starting value that
// later updates add to.
constexpr int32_t kGaugeMax = 1024, kSegmentUnits = 42, kFullSegments = 24, kFullLoss = 16;

// Both conditions must hold. The recorders and the dispatcher then return without changing
// anything, while the combo step only skips its increment.
bool suppressed(uint32_t j) {
    return psp_read8(psp_read32(j + JC_STATE) + play_context::play_state_record::SUB_STATE) == 5 &&
        psp_read8(psp_read32(j + JC_SETUP) + play_context::play_config_record::CLEARED_BYTE) != 0;
}

// One recorder: how its gauge delta is found and what it counts.
struct Recorder {
    uint32_t fn;
    int32_t dividend;     // 3072 / n or 9216 / (6n); 0 = the scaled penalty
    uint32_t n_factor;
    int32_t floor;        // smallest delta, applied when the delta is below `floor_below`
    int32_t floor_below;
    int32_t penalty;
    uint32_t grade;       // handed to the gauge and the best grade
    uint32_t count;       // PlayerResult field
    bool tally;
    bool combo_reset;
};
// The entry functions below pick rows by position, so a reordered row would bind an entry to the
// wrong counter and penalty. The first four rows run from grade 4 down to 1; the last also reports
// grade 1 but has a larger penalty, and the dispatcher has no case for it.
constexpr Recorder kRecorders[] = {
    {0x00084A4C, 3072, 1, 2, 2, 0, 4, PR_GRADE4, true, false},
    {0x00084B10, 3072, 1, 2, 2, 0, 3, PR_GRADE3, true, false},
    {0x00084BD4, 9216, 6, 1, 1, 0, 2, PR_GRADE2, true, false},
    {0x00084CA4, 0, 0, 0, 0, -17, 1, PR_GRADE1, false, true},
    {0x00084E3C, 0, 0, 0, 0, -51, 1, PR_MISSES, true, true},
};

void record(const Recorder& rec) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], j = r[PSP_A0], p = r[PSP_A1];
    if (suppressed(j)) { psp_return(); return; }
    uint32_t delta;
    uint32_t site = 1;
    if (rec.dividend != 0) {
        psp_set_args(psp_read32(j + JC_SUB1));
        if (psp_call_site(play_context::NOTE_TOTAL, rec.fn, site++)) return;
        const uint32_t n = psp_v0() & 0xFFFF;
        // With 100 notes a 3072 row gives 30 and the 9216 row gives 9216 / 600 = 15. With 2000
        // notes the quotients fall to 1 and 0, and the floors lift them to 2 and 1, so a hit still
        // adds something in a long chart.
        int32_t d = (int16_t)psp_quot((uint32_t)rec.dividend, rec.n_factor * n);
        if (d < rec.floor_below) d = rec.floor;
        delta = (uint32_t)d;
    } else {
        psp_set_args(psp_read32(j + JC_SUB6), (uint32_t)rec.penalty);
        if (psp_call_site(play_draw::SCALED_AMOUNT, rec.fn, site++)) return;
        delta = psp_s16(psp_v0());
    }
    psp_set_args(j, delta, p, rec.grade);
    if (psp_call_fn_site(psp_func_00084874, rec.fn, site++)) return;
    const uint32_t psr = psp_read32(j + JC_STATE);
    const uint32_t count = js_result(psr, p) + rec.count;
    psp_write16(count, psp_read16(count) + 1);
    if (rec.tally) {
        psp_set_args(j, p);
        if (psp_call_fn_site(psp_func_00084A30, rec.fn, site++)) return;
    }
    // The combo words of successive players lie 8 bytes apart, the same stride as the grade tally.
    if (rec.combo_reset) psp_write32(psp_read32(j + JC_STATE) + play_context::play_state_record::COMBO + 8 * p, 0);
    psp_set_args(psp_read32(j + JC_LANE_INPUT), p & 0xFF, rec.grade);
    if (psp_call_site(play_lanes::LATCH_BEST_GRADE, rec.fn, site++)) return;
    psp_return_to(ra);
}

} // namespace

void psp_func_00084A4C() { record(kRecorders[0]); }
void psp_func_00084B10() { record(kRecorders[1]); }
void psp_func_00084BD4() { record(kRecorders[2]); }
void psp_func_00084CA4() { record(kRecorders[3]); }
void psp_func_00084E3C() { record(kRecorders[4]); }

void psp_func_00084A30() {
    const uint32_t psr = psp_read32(psp_cpu.gpr[PSP_A0] + JC_STATE);
    const uint32_t tally = psr + play_context::play_state_record::GRADE_COUNTS + 8 * psp_cpu.gpr[PSP_A1];
    psp_write16(tally, psp_read16(tally) + 1);
    psp_return();
}

// Dispatcher: the recorder of the grade code's low four bits; grades 2..4
// then run the combo step.
void psp_func_00084D54() {
    constexpr uint32_t kFn = 0x00084D54;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], j = r[PSP_A0], p = r[PSP_A2];
    if (suppressed(j)) { psp_return(); return; }
    // Higher bits of the code are dropped, so 0x12 records as grade 2. A result of 0 or 5 to 15
    // matches no case, and the call ends with nothing recorded.
    const uint32_t g = psp_s16(r[PSP_A1]) & 15;
    psp_fn rec = nullptr;
    switch (g) {
    case 1: rec = psp_func_00084CA4; break;
    case 2: rec = psp_func_00084BD4; break;
    case 3: rec = psp_func_00084B10; break;
    case 4: rec = psp_func_00084A4C; break;
    default: break;
    }
    if (rec != nullptr) {
        psp_set_args(j, p);
        if (psp_call_fn_site(rec, kFn, g)) return;
        // Grade 1 has just set the combo to 0 in its recorder; running the combo step as well
        // would raise it to 1 again.
        if (g != 1) {
            psp_set_args(j, p);
            if (psp_call_fn_site(psp_func_0008478C, kFn, 5)) return;
        }
    }
    psp_return_to(ra);
}

void psp_func_0008478C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t j = r[PSP_A0], p = r[PSP_A1];
    const uint32_t psr = psp_read32(j + JC_STATE);
    const uint32_t at = psr + play_context::play_state_record::COMBO + 8 * p;
    // When suppressed, the combo stays as it was, and the two best values below are still compared
    // with it. They are separate copies, one 16 bits wide in the state record and one 32 bits wide
    // in the player's result.
    if (!suppressed(j)) psp_write32(at, psp_read32(at) + 1);
    const int32_t combo = jd_s32(at);
    if (jd_s16(psr + play_context::play_state_record::BEST_COMBO16 + 2 * p) < combo)
        psp_write16(psr + play_context::play_state_record::BEST_COMBO16 + 2 * p, (uint32_t)combo);
    if (jd_s32(js_result(psr, p) + PR_BEST_COMBO) < combo) psp_write32(js_result(psr, p) + PR_BEST_COMBO, (uint32_t)combo);
    psp_return();
}

// Course-mode delta of a grade.
void psp_func_00084834() {
    // Grade 2 falls to the default and yields 0, so in course mode it leaves the gauge where it
    // is.
    uint32_t v = 0;
    switch (psp_cpu.gpr[PSP_A1]) {
    case 4: case 3: v = 2; break;
    case 1: v = (uint32_t)-35; break;
    default: break;
    }
    psp_cpu.gpr[PSP_V0] = v;
    psp_return();
}

// Gauge update: a0 JudgeContext, a1 delta (low 16 bits), a2 player, a3 grade (0 = damage).
void psp_func_00084874() {
    constexpr uint32_t kFn = 0x00084874;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], j = r[PSP_A0], p = r[PSP_A2], g = r[PSP_A3];
    int32_t d = (int16_t)r[PSP_A1];
    const uint32_t psr = psp_read32(j + JC_STATE);
    const uint32_t res = js_result(psr, p);
    int32_t gauge = jd_s32(res + PR_GAUGE);
    bool add_plain = false;
    if (g != 0) {
        // The fixed course delta replaces the one passed in, including any scaled penalty. Damage
        // with grade 0 skips this and the flag test below, and keeps its own delta.
        if (psp_read32(flow::globals::PLAY_MODE) == 3) {
            psp_set_args(j, g);
            if (psp_call_fn_site(psp_func_00084834, kFn, 1)) return;
            d = (int16_t)psp_v0();
        }
        psp_set_args(psp_read32(j + JC_SUB6), 1, 0x400000);
        if (psp_call_site(play_draw::FLAGS_TEST, kFn, 2)) return;
        if (psp_v0() != 0) {
            // With the flag set, a loss takes the whole gauge: at 700 a delta of -17 becomes -700
            // and leaves 0. Gains and zero deltas are added as usual.
            if (d >= 0) add_plain = true;
            else d = (int16_t)(0u - (uint32_t)gauge);
        }
    }
    if (add_plain) {
        gauge = (int32_t)((uint32_t)gauge + (uint32_t)d);
    } else {
        // A full gauge first drops to 1008, the lowest value that still counts as 24 segments. A
        // delta of -1 then gives 1007 and 23 segments; without this step 1023 would still be 24
        // segments and snap back to full.
        if (d < 0 && gauge >= kGaugeMax) gauge -= kFullLoss;
        gauge = (int32_t)((uint32_t)gauge + (uint32_t)d);
    }
    // Clamping before the division keeps the segment count from going negative.
    if (gauge < 0) gauge = 0;
    uint32_t full = 0;
    if (gauge >= kGaugeMax) { gauge = kGaugeMax; full = 1; }
    const int32_t segments = gauge / kSegmentUnits;
    psp_write32(res + PR_SEGMENTS, (uint32_t)segments);
    // The last segment counts as full: 1000 plus 8 gives 1008, which is 24 segments, so the stored
    // gauge jumps to 1024. The check after it must follow, since only there does such a jump set
    // the full flag.
    if (segments >= kFullSegments) gauge = kGaugeMax;
    if (gauge >= kGaugeMax) { gauge = kGaugeMax; full = 1; }
    // Outside sub-state 0 the player's full flag is held at 0, even though the gauge itself may be
    // stored as 1024.
    if (psp_read8(psr + play_context::play_state_record::SUB_STATE) != 0) full = 0;
    psp_write32(res + PR_GAUGE, (uint32_t)gauge);
    psp_write8(psr + play_context::play_state_record::PLAYER_FULL + p, full);
    psp_return_to(ra);
}

// Gauge reset: every player at 256 (6 segments); in course mode player 0
// starts full or with the gauge carried over from the stage before.
void psp_func_00084EF8() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_T0] = 0;
    r[PSP_A2] = 0;
    // The gauge and its segment count are stored separately and must agree: 256 / 42 is 6.
    r[PSP_A3] = 256;
    r[PSP_A1] = 6;
    psp_func_00084F08();
}

void psp_func_00084F08() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t j = r[PSP_A0];
    // The counter, byte offset and both start values live in registers, which the caller must have
    // set. The test comes after the writes, so a counter starting at 0 covers four players.
    for (;;) {
        const uint32_t psr = psp_read32(j + JC_STATE);
        psp_write32(psr + play_context::play_state_record::PLAYER_RESULTS + r[PSP_A2] + PR_GAUGE, r[PSP_A3]);
        psp_write32(psr + play_context::play_state_record::PLAYER_RESULTS + r[PSP_A2] + PR_SEGMENTS, r[PSP_A1]);
        r[PSP_T0] += 1;
        r[PSP_A2] += JS_RESULT_SIZE;
        if ((int32_t)r[PSP_T0] >= 4) break;
        psp_preempt_check();
    }
    if (psp_read32(flow::globals::PLAY_MODE) != 3) {
        psp_return();
        return;
    }
    // Saved slots are 40 bytes each and counted from 1: k = 1 reads the gauge at the table base
    // and the segments 4 bytes on, and k = 2 reads 40 bytes further. Zero has no earlier slot, so
    // the gauge starts full.
    const uint32_t k = psp_read32(psp_read32(j + JC_PROGRESS) + 112);
    const uint32_t psr = psp_read32(j + JC_STATE);
    if (k == 0) {
        psp_write32(psr + play_context::play_state_record::PLAYER_RESULTS + PR_GAUGE, 1024);
        psp_write32(psr + play_context::play_state_record::PLAYER_RESULTS + PR_SEGMENTS, 24);
    } else {
        psp_write32(psr + play_context::play_state_record::PLAYER_RESULTS + PR_GAUGE,
                    psp_read32(play_flow_a::globals::PLAY_RECORD_SLOTS - 40 + 40 * k));
        psp_write32(psr + play_context::play_state_record::PLAYER_RESULTS + PR_SEGMENTS,
                    psp_read32(play_flow_a::globals::PLAY_RECORD_SLOTS - 36 + 40 * k));
    }
    psp_return();
}
