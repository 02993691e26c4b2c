// Challenge evaluation: from player 0's counts, combo, score and gauge,
// whether a challenge is cleared (1), failed (-1), open (0) or absent (2).
#include "guest/play/lanes/lanes.h"
#include "guest/play/lanes/lanes_entries.h"
#include "guest/crt/exports.h"
#include "guest/play/controller/exports.h"
#include "guest/play/judge/exports.h"

namespace {
// Judges challenge ids 1 to 36 by comparing what player 0 has reached with what the remaining
// notes still allow. The dispatcher psp_func_000796D0 opens a 16-byte frame and sends ids 1-18 to
// the combo check, 19-26 to the grade-count check and 27-36 out through a tail dispatch. The
// checks read the record behind the hud and get the remaining notes from psp_func_000792AC. Some
// paths finish in a small continuation that closes the frame its caller opened, so both must agree
// on its layout.
constexpr uint32_t kCleared = 1, kFailed = 0xFFFFFFFF, kOpen = 0, kNone = 2;
// Indexed by id - 19: id 19 allows 100 bad notes, id 24 allows 5.
constexpr int16_t kBadLimits[6] = {100, 50, 30, 20, 10, 5};
// Indexed by id - 27: id 27 asks for 50000, id 34 for 95000.
constexpr int32_t kScores[8] = {50000, 60000, 70000, 75000, 80000, 85000, 90000, 95000};

uint32_t record_of(uint32_t hud) { return psp_read32(hud + HUD_STATE); }
int32_t grade(uint32_t state, uint32_t k) {
    return s16at(state + play_context::play_state_record::PLAYER_GRADES + 2 * k);
}
// Notes remaining through the accessor, which leaves a1-a3 alone.
bool remaining(uint32_t hud, uint32_t ret, int32_t* out) {
    psp_cpu.gpr[PSP_A0] = hud;
    if (psp_call_fn_ret(psp_func_000792AC, ret)) return true;
    *out = (int32_t)psp_v0();
    return false;
}
} // namespace

// Clamped at zero: 500 notes with 480 judged leave 20, and 502 judged would still give 0.
void psp_func_000792AC() {
    const uint32_t state = record_of(psp_cpu.gpr[PSP_A0]);
    const int32_t left = s32at(state + PSR_NOTE_TOTAL) - s16at(state + PSR_JUDGED);
    psp_cpu.gpr[PSP_V0] = left < 0 ? 0 : (uint32_t)left;
    psp_return();
}

// Grades 0 and 1 together make up the bad count.
void psp_func_00079380() {
    const uint32_t state = record_of(psp_cpu.gpr[PSP_A0]);
    psp_cpu.gpr[PSP_V0] = (uint32_t)(grade(state, 0) + grade(state, 1));
    psp_return();
}

void psp_func_000796D0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t hud = r[PSP_A0];
    const int32_t id = (int32_t)r[PSP_A1];
    r[PSP_SP] -= 16;
    psp_write32(r[PSP_SP], r[PSP_RA]);
    if (id <= 0 || id >= 37) {
        r[PSP_V0] = kNone;
        r[PSP_RA] = psp_read32(r[PSP_SP]);
        r[PSP_SP] += 16;
        psp_return();
        return;
    }
    if (id <= 18) {
        r[PSP_A1] = hud;
        r[PSP_A2] = (uint32_t)id;
        psp_func_00079744();
        return;
    }
    if (id <= 26) {
        if (psp_call_fn_ret(psp_func_00079394, 0x79774, {hud, (uint32_t)id, 0, 0, 0, 0, 0})) return;
        r[PSP_RA] = psp_read32(r[PSP_SP]);
        r[PSP_SP] += 16;
        psp_return();
        return;
    }
    // The frame stays open across this jump, with the return address still at sp.
    r[PSP_A0] = (uint32_t)id;
    r[PSP_A1] = hud;
    r[PSP_A2] = 0;
    psp_dispatch(play_controller::GOAL_DISPATCH_TAIL);
}

// In the dispatcher's frame: a1 = the PlayHud, a2 = the id.
void psp_func_00079744() {
    uint32_t* r = psp_cpu.gpr;
    // a0 has to take the hud before a1 is overwritten with the id.
    r[PSP_A0] = r[PSP_A1];
    r[PSP_A1] = r[PSP_A2];
    if (psp_call_fn_ret(psp_func_000792CC, 0x79750)) return;
    r[PSP_RA] = psp_read32(r[PSP_SP]);
    r[PSP_SP] += 16;
    psp_return();
}

// Best combo is tested first, so a combo broken after reaching the threshold still counts as
// cleared.
void psp_func_000792CC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t hud = r[PSP_A0], id = r[PSP_A1], ra = r[PSP_RA];
    r[PSP_SP] -= 48;
    const uint32_t sp = r[PSP_SP];
    if (psp_call_ret(crt::MEMCPY, 0x792F8, {sp, LN_COMBO_THRESHOLDS, 36, 0, 0, 0, 0})) return;
    const uint32_t state = record_of(hud);
    // Ids 1..18 index the 18 thresholds copied to the frame.
    const int32_t t = id - 1 < 18 ? s16at(sp + 2 * (id - 1)) : 0x7FFF;
    uint32_t result = kCleared;
    if (s16at(state + play_context::play_state_record::BEST_COMBO) < t) {
        int32_t left = 0;
        if (remaining(hud, 0x79320, &left)) return;
        // The current combo can grow by at most the remaining notes. For a threshold of 100 and a
        // combo of 40, 59 notes left means failed and 60 means open.
        result = s32at(state + play_context::play_state_record::COMBO) + left < t ? kFailed : kOpen;
    }
    r[PSP_V0] = result;
    r[PSP_SP] = sp + 48;
    psp_return_to(ra);
}

void psp_func_00079394() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t hud = r[PSP_A0], id = r[PSP_A1];
    r[PSP_SP] -= 16;
    const uint32_t sp = r[PSP_SP];
    // The six 16-bit limits fill bytes 0 to 11, so the return address sits right behind them.
    psp_write32(sp + 12, r[PSP_RA]);
    for (uint32_t k = 0; k < 6; ++k) psp_write16(sp + 2 * k, (uint16_t)kBadLimits[k]);
    const uint32_t state = record_of(hud);
    r[PSP_A0] = hud;
    if (psp_call_fn_ret(psp_func_00079380, 0x793A8)) return;
    int32_t bad = s16v(psp_v0());
    int32_t left = 0;
    if (remaining(hud, 0x793B8, &left)) return;
    uint32_t result;
    if (id == 26) {
        const int32_t total = s32at(state + PSR_NOTE_TOTAL), good = grade(state, 2);
        // total - left is the number judged so far, and all of those must be grade 2. With 300
        // notes and 100 left, 200 keeps it open and 199 fails.
        if (bad != 0 || s16v((uint32_t)(total - left)) != good) result = kFailed;
        else if (good != total) result = kOpen;
        else result = kCleared;
    } else if (id == 25) {
        bad = grade(state, 0) + grade(state, 1);
        result = bad != 0 ? kFailed : left != 0 ? kOpen : kCleared;
    } else if (id >= 19 && id <= 24) {
        const int32_t limit = s16at(sp + 2 * (id - 19));
        // Clears early once even missing everything left stays within the limit. For id 21 (limit
        // 30) with 10 bad, 25 left is open and 20 left is cleared.
        result = bad > limit ? kFailed : s16v((uint32_t)(bad + left)) > limit ? kOpen : kCleared;
    } else {
        result = kOpen;
    }
    if (result == kOpen) {
        psp_func_000794EC();
        return;
    }
    r[PSP_V0] = result;
    r[PSP_RA] = psp_read32(sp + 12);
    r[PSP_SP] = sp + 16;
    psp_return();
}

// Closes the 16-byte frame of psp_func_00079394, so sp must still point at it.
void psp_func_000794EC() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_V0] = 0;
    r[PSP_RA] = psp_read32(r[PSP_SP] + 12);
    r[PSP_SP] += 16;
    psp_return();
}

void psp_func_000794FC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t hud = r[PSP_A0], id = r[PSP_A1];
    r[PSP_SP] -= 48;
    const uint32_t sp = r[PSP_SP];
    // The eight scores take bytes 0 to 31; s0 and the return address follow at 32 and 36.
    psp_write32(sp + 32, r[PSP_S0]);
    psp_write32(sp + 36, r[PSP_RA]);
    for (uint32_t k = 0; k < 8; ++k) psp_write32(sp + 4 * k, (uint32_t)kScores[k]);
    const uint32_t state = record_of(hud);
    int32_t left = 0;
    if (remaining(hud, 0x79514, &left)) return;
    const int32_t score = s32at(state + PSR_SCORE);
    uint32_t result = kOpen;
    if (id == 36) {
        // An upper limit on score: above 25000 fails at once, while the gauge is judged only when
        // no notes are left.
        if (score >= 25001) result = kFailed;
        else if (left != 0) result = kOpen;
        else result = s32at(state + PSR_GAUGE) >= 1024 ? kCleared : kFailed;
    } else if (id == 35) {
        // Any note in grades 0 to 3 fails at once; the exact score is checked at the end.
        if (grade(state, 0) + grade(state, 1) + grade(state, 2) + grade(state, 3) != 0) result = kFailed;
        else if (left != 0) result = kOpen;
        else result = score == 100000 ? kCleared : kFailed;
    } else if (id >= 27 && id <= 34) {
        const int32_t t = s32at(sp + 4 * (id - 27));
        if (score >= t) {
            result = kCleared;
        } else {
            const uint32_t mode = psp_read8(state + PSR_SCORING_MODE);
            // Rates the outcome with all remaining notes added to grade 4. If even that falls
            // short of the threshold, the goal is failed.
            psp_set_arg_list({psp_read32(hud + HUD_SUB4), psp_read32(state + PSR_NOTE_TOTAL),
                              (uint32_t)(left + grade(state, 4)), (uint32_t)grade(state, 3), (uint32_t)grade(state, 2),
                              mode, 0});
            r[PSP_T3] = mode;
            if (psp_call_ret(play_judge::SCORE_RATE, 0x79688)) return;
            result = (int32_t)psp_v0() < t ? kFailed : kOpen;
        }
    }
    if (result == kOpen) {
        psp_func_000796BC();
        return;
    }
    r[PSP_V0] = result;
    r[PSP_S0] = psp_read32(sp + 32);
    r[PSP_RA] = psp_read32(sp + 36);
    r[PSP_SP] = sp + 48;
    psp_return();
}

// Closes the 48-byte frame of psp_func_000794FC, restoring s0 and ra from the offsets used there.
void psp_func_000796BC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP];
    r[PSP_V0] = 0;
    r[PSP_S0] = psp_read32(sp + 32);
    r[PSP_RA] = psp_read32(sp + 36);
    r[PSP_SP] = sp + 48;
    psp_return();
}
