// Score rate and charge meter.
#include "guest/play/judge/judge.h"

namespace {

// Quotient of a wrapped 32-bit product, with the processor's division.
int32_t part(uint32_t count, uint32_t total) { return psp_quot(count * 100000u, total); }

constexpr uint32_t kRateFrame = 16;   // ra at +0
constexpr uint32_t kChargeFrame = 48;
// Two rows of five, picked by save byte / 20: a byte of 65 gives word 3 (105) in the first row and
// word 8 (103) in the second.
constexpr uint32_t kFactors[10] = {75, 90, 100, 105, 110, 50, 70, 100, 103, 105};
constexpr int32_t kMeterMax = 3072;

} // namespace

// Rate formula: a1 total, a2..t0 the three grade counts, t1 weighting switch.
void psp_func_00084FBC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t total = r[PSP_A1];
    int32_t v;
    if (r[PSP_T1] != 0) {
        // Each share is truncated on its own before the sum. With total 200 and counts 100, 60 and
        // 40 this gives 50000 + 30000 / 2 + 20000 / 10 = 67000.
        v = (int32_t)((uint32_t)part(r[PSP_A2], total) + (uint32_t)psp_quot((uint32_t)part(r[PSP_A3], total), 2) +
                      (uint32_t)psp_quot((uint32_t)part(r[PSP_T0], total), 10));
    } else {
        // Without the switch the a2 count is ignored and the other two move up a weight: the same
        // counts give 30000 + 20000 / 2 = 40000.
        v = (int32_t)((uint32_t)part(r[PSP_A3], total) + (uint32_t)psp_quot((uint32_t)part(r[PSP_T0], total), 2));
    }
    r[PSP_V0] = (uint32_t)v;
    psp_return();
}

// Per-player rates. The loop keeps its state in t2 (JudgeContext), t3
// (player) and t4 (player count), which the formula leaves alone.
void psp_func_00085084() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t j = r[PSP_A0];
    const uint32_t psr = psp_read32(j + JC_STATE);
    // A total of zero leaves before the frame is opened, which keeps the formula from dividing by
    // zero and leaves the stored rates as they were.
    if (psp_read32(psr + play_context::play_state_record::NOTE_TOTAL) == 0) {
        psp_return();
        return;
    }
    // This frame is closed by psp_func_00085128, at the end of the loop piece.
    r[PSP_SP] -= kRateFrame;
    psp_write32(r[PSP_SP], r[PSP_RA]);
    uint32_t players = 1;
    switch (psp_read8(psr + play_context::play_state_record::PLAY_STATE)) {
        case 2: players = 4; break;
    case 3: players = 2; break;
    default: break;
    }
    r[PSP_T2] = j;
    r[PSP_T3] = 0;
    r[PSP_T4] = players;
    psp_func_000850DC();
}

void psp_func_000850DC() {
    uint32_t* r = psp_cpu.gpr;
    while ((int32_t)r[PSP_T3] < (int32_t)r[PSP_T4]) {
        const uint32_t j = r[PSP_T2], p = r[PSP_T3];
        const uint32_t psr = psp_read32(j + JC_STATE);
        // In sub-state 5 with the cleared byte set, the player is passed over and keeps the rate
        // already stored.
        if (!(psp_read8(psr + play_context::play_state_record::SUB_STATE) == 5 &&
              psp_read8(psp_read32(j + JC_SETUP) + play_context::play_config_record::CLEARED_BYTE) != 0)) {
            const uint32_t res = js_result(psr, p);
            // The grade counts go in from best to lowest, grade 4 in a2, grade 3 in a3 and grade 2
            // in t0, matching the weights of the formula.
            psp_set_args(0, psp_read32(psr + play_context::play_state_record::NOTE_TOTAL),
                         psp_s16(psp_read16(res + PR_GRADE4)), psp_s16(psp_read16(res + PR_GRADE3)));
            r[PSP_T0] = psp_s16(psp_read16(res + PR_GRADE2));
            r[PSP_T1] = psp_read8(psr + play_context::play_state_record::FLOW_C_STARTED);
            if (psp_call_fn_site(psp_func_00084FBC, 0x000850DC, 1)) return;
            // The result address is worked out again from t2 and t3, so it rests on the registers
            // as the call left them.
            psp_write32(js_result(psp_read32(r[PSP_T2] + JC_STATE), r[PSP_T3]) + PR_RATE, psp_v0());
        }
        r[PSP_T3] += 1;
        psp_preempt_check();
    }
    psp_func_00085128();
}

void psp_func_00085128() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_RA] = psp_read32(r[PSP_SP]);
    r[PSP_SP] += kRateFrame;
    psp_return();
}

// Charge gain of one hit: base gain of the grade, rate class and, in linked
// play, the bonus factor of the slot the player's position falls in. The
// factor table is built in the frame on every call; a save byte whose index
// falls outside its ten words counts as factor 100.
void psp_func_00085134() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t j = r[PSP_A0];
    const uint32_t g = psp_s16(r[PSP_A1]) & 15;
    const uint32_t p = psp_s16(r[PSP_A2]);
    const uint32_t psr = psp_read32(j + JC_STATE);
    // Either switch byte of the player being nonzero means no gain at all, and the meter keeps its
    // value.
    if (psp_read8(psr + play_context::play_state_record::BADGE_SWITCHES + p) != 0 ||
        psp_read8(psr + play_context::play_state_record::BADGE_SWITCH_B + p) != 0) {
        psp_return();
        return;
    }
    // Grades 4, 3 and 2 take the first, second and third step word; another grade returns here,
    // before the frame exists.
    uint32_t base;
    switch (g) {
        case 4:
            base = psp_read32(psr + play_context::play_state_record::GAUGE_STEPS);
            break;
        case 3:
            base = psp_read32(psr + play_context::play_state_record::GAUGE_STEPS + 4);
            break;
        case 2:
            base = psp_read32(psr + play_context::play_state_record::GAUGE_STEPS + 8);
            break;
        default:
            psp_return();
            return;
    }
    // The slot byte is the rank that the standings panel stores, so rank 0 gains at 70 percent and
    // rank 2 at 130.
    uint32_t m = 100;
    switch (psp_read8(psr + play_context::play_state_record::SLOT_BYTES + p)) {
        case 0: m = 70; break;
    case 2: case 4: m = 130; break;
    default: break;
    }
    r[PSP_SP] -= kChargeFrame;
    const uint32_t sp = r[PSP_SP];
    for (uint32_t i = 0; i < 10; ++i) psp_write32(sp + 4 * i, kFactors[i]);
    uint32_t f = 100;
    if (psp_read8(psr + play_context::play_state_record::PLAY_STATE) == 1) {
        // Position / 1024 is the slot index, so a position of 2500 falls in slot 2; the id found
        // there then selects the save byte.
        const int32_t k = psp_quot(
            psp_read32(psp_read32(j + JC_CONTEXT2) + play_context::play_context::POSITIONS + 4 * p), 1024);
        const int32_t id = jd_s16(psp_read32(j + JC_SETUP) + play_context::play_config_record::SLOT_IDS +
                                  2 * (uint32_t)k);
        const int32_t v = jd_s8(psp_read32(j + JC_PROGRESS) + 6480 + (uint32_t)id);
        const bool row_b = id == 0 || id == 87 || id == 88 || id == 94;
        const int32_t word = v / 20 + (row_b ? 5 : 0);
        // The save byte is signed, so -20 gives word -1 and is caught here, while -19 truncates to
        // word 0.
        if (word < 0 || word > 9) {
            judge_guard(JG_GUARD_SAVE_BYTE, "a save byte's bonus factor lies outside the table");
        } else {
            f = psp_read32(sp + 4 * (uint32_t)word);
        }
    }
    // Both factors are percentages: base 64 with f = 110 and m = 130 gives 91520000 / 1000000 =
    // 91. At those largest factors the product stays within a signed word up to a base of 1501.
    const int32_t gain = psp_quot(f * base * m * 100u, 1000000);
    const uint32_t at = psr + play_context::play_state_record::GAUGE + 4 * p;
    int32_t meter = (int32_t)(psp_read32(at) + (uint32_t)gain);
    // Only the upper end is held, so a full meter stays at 3072 whatever the gain.
    if (meter >= kMeterMax) meter = kMeterMax;
    psp_write32(at, (uint32_t)meter);
    r[PSP_SP] += kChargeFrame;
    psp_return();
}

void psp_func_00085390() {
    const uint32_t j = psp_cpu.gpr[PSP_A0], p = psp_s16(psp_cpu.gpr[PSP_A1]);
    const uint32_t psr = psp_read32(j + JC_STATE);
    // The meter is cleared first because the shown value is then copied from it, which brings both
    // to 0 in one call.
    psp_write32(psr + play_context::play_state_record::GAUGE + 4 * p, 0);
    psp_write32(psr + play_context::play_state_record::GAUGE_SHOWN + 4 * p,
                psp_read32(psr + play_context::play_state_record::GAUGE + 4 * p));
    psp_return();
}
