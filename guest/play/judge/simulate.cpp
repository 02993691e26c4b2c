// Simulated judgements of the other players in the four-player play kind:
// one random grade per simulated player from its four weights, scaled by a
// factor of the level-to-maximum rate. The pieces share a 544-byte frame
// (cumulative weights at +0, the data-table copy at +8, s0..s7 at +504, ra
// at +536) and keep s0 = PlayController, s1 = player, s2 = player count,
// s3 = factor, s5 = JudgeContext.
//
// A player count above 4 counts as 4: the weights and offsets of three
// simulated players are all the controller holds.
#include "guest/play/judge/judge.h"
#include "guest/data/tables/exports.h"
#include "guest/system/exports.h"

namespace {

constexpr uint32_t kFrame = 544, kSavedAt = 504, kRaAt = 536, kCopy = 8;
constexpr uint32_t kMaxPlayers = 4;

int32_t factor_of(uint32_t level, uint32_t maximum) {
    if (maximum == 0) return 140;
    const int32_t rate = psp_quot(level * 100u, maximum);
    if (rate == 0) return 160;
    if (rate <= 40) return 140;   // also a negative rate
    if (rate <= 70) return 120;
    if (rate <= 99) return 100;
    return 80;
}

// One simulated player; false when an unwind passes.
bool simulate_player() {
    constexpr uint32_t kBody = 0x00082234;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ctrl = r[PSP_S0], p = r[PSP_S1], sp = r[PSP_SP];
    const uint32_t block = ctrl + play_flow_b::opponent_block::SIZE * (p - 1);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        const int32_t w = jd_s16(block + play_flow_b::opponent_block::VALUES + 2 * i);
        sum = psp_s16(sum + (w > 0 ? (uint32_t)w : 1u));
        psp_write16(sp + 2 * i, sum);
    }
    psp_set_args(sys::globals::RANDOM, 1, psp_s16(psp_read16(sp + 6)));
    if (psp_call_site(sys::RANDOM_RANGE, kBody, 1)) return false;
    const int32_t v = (int16_t)(psp_v0() - 1);
    const int32_t offset = jd_s16(r[PSP_S0] + play_flow_b::opponent_block::SIZE * (r[PSP_S1] - 1) +
                                  play_flow_b::opponent_block::SUM);
    uint32_t grade = 1;
    for (uint32_t i = 0; i < 3; ++i) {
        const int32_t th = psp_quot(psp_s16(psp_read16(sp + 2 * i)) * r[PSP_S3], 100) - offset;
        if (v < th) { grade = 4 - i; break; }
    }
    psp_fn rec = psp_func_00084CA4;
    switch (grade) {
    case 4: rec = psp_func_00084A4C; break;
    case 3: rec = psp_func_00084B10; break;
    case 2: rec = psp_func_00084BD4; break;
    default: break;
    }
    psp_set_args(r[PSP_S5], r[PSP_S1]);
    if (psp_call_fn_site(rec, kBody, 2)) return false;
    psp_set_args(r[PSP_S5], grade, psp_s16(r[PSP_S1]));
    if (psp_call_fn_site(psp_func_00085134, kBody, 3)) return false;
    const uint32_t psr = psp_read32(r[PSP_S0] + play_controller::play_controller::STATE);
    const uint32_t combo_at = psr + play_context::play_state_record::COMBO + 8 * r[PSP_S1];
    psp_write32(combo_at, grade == 1 ? 0u : psp_read32(combo_at) + 1);
    const int32_t combo = jd_s32(combo_at);
    const uint32_t best = js_result(psr, r[PSP_S1]) + PR_BEST_COMBO;
    if (combo >= 2 && jd_s32(best) < combo) psp_write32(best, (uint32_t)combo);
    return true;
}

// The loop from the player in s1 on; then the ending.
void run_players(bool body_first) {
    uint32_t* r = psp_cpu.gpr;
    for (;;) {
        if (!body_first) {
            if ((int32_t)r[PSP_S1] >= (int32_t)r[PSP_S2]) break;
        }
        body_first = false;
        if (!simulate_player()) return;
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    psp_func_00082450();
}

} // namespace

// Gate: only the four-player play kind with its record armed.
void psp_func_000820C4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ctrl = r[PSP_A0];
    const uint32_t psr = psp_read32(ctrl + play_controller::play_controller::STATE);
    const uint32_t rec = psp_read32(psr + play_context::play_state_record::FURTHER_OBJECT);
    if (psp_read8(psr + play_context::play_state_record::PLAY_STATE) != 2 || rec == 0 || psp_read32(rec + 436) == 0) {
        psp_return();
        return;
    }
    psp_frame_enter(kFrame, 8, kSavedAt, kRaAt);
    r[PSP_S0] = ctrl;
    psp_func_00082130();
}

// The data-table copy, the record of the key and the factor of the rate.
void psp_func_00082130() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t copy = r[PSP_SP] + kCopy;
    jd_copy_database(copy);
    psp_set_args(copy, 0, psp_read8(flow::globals::FLOW_CHOSEN_ID));
    psp_call_addr_at(data_tables::SELECT_TABLE212, 0x00082180);
    if (psp_cpu.unwind) return;
    const uint32_t chosen = psp_read32(r[PSP_SP] + kCopy + 116);
    const int32_t factor = factor_of(psp_read8(flow::globals::FLOW_LIST_DELTA), psp_read8(chosen + 16));
    const uint32_t ctrl = r[PSP_S0];
    uint32_t count = psp_read32(psp_read32(ctrl + play_controller::play_controller::SETUP) +
                                play_context::play_config_record::LINK_WORD);
    if ((int32_t)count > (int32_t)kMaxPlayers) {
        judge_guard(JG_GUARD_PLAYERS, "a player count above four");
        count = kMaxPlayers;
    }
    r[PSP_S1] = 1;
    r[PSP_S2] = count;
    r[PSP_S3] = (uint32_t)factor;
    r[PSP_S5] = psp_read32(ctrl + play_controller::play_controller::SCORE);
    psp_at_000821F4();
}

void psp_at_000821F4() { run_players(false); }
void psp_func_00082234() { run_players(true); }
void psp_func_00082214() {
    psp_cpu.gpr[PSP_S1] += 1;
    run_players(false);
}

void psp_func_00082450() {
    psp_frame_leave(kFrame, 8, kSavedAt, kRaAt);
    psp_return();
}
