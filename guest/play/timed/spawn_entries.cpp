// The spawn entries of the per-frame play update: the notes of one event
// (one per slot), and the special objects of one lane with their time,
// gauge and spacing conditions.
#include "guest/play/timed/timed.h"
#include "guest/play/aux/exports.h"
#include "guest/play/draw/exports.h"

// ---- event entry: a0 owner, a1 lane, a2 play time, a3 the event's time --------------
//
// Frame (32 bytes): s0-s6 at +0, ra at +28. The slot loop runs with s0 = the
// owner, s1 = the lane, s2 = the play time, s3 = the due time, s4 = the slot,
// s5 = the slot count and s6 = the event's serial number.
namespace {
enum : uint32_t { EV_SIZE = 32, EV_SAVED = 0, EV_RA = 28, EV_SAVED_COUNT = 7 };
}

void psp_func_0006E1EC() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(EV_SIZE, EV_SAVED_COUNT, EV_SAVED, EV_RA);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    r[PSP_S2] = r[PSP_A2];
    r[PSP_S3] = r[PSP_A3];
    const uint32_t R = psp_read32(r[PSP_S0] + OW_STATE);
    r[PSP_S6] = psp_read32(R + play_context::play_state_record::NOTES_HANDED) + 1;
    psp_write32(R + play_context::play_state_record::NOTES_HANDED, r[PSP_S6]);
    r[PSP_S5] = 1;
    if (psp_read8(R + TP_PLAY_STATE) == TM_STATE_TWO_SLOT) {
        r[PSP_S5] = 2;
        if (!((int32_t)r[PSP_S1] < 3)) r[PSP_S5] = 0;
    }
    r[PSP_S4] = 0;
    psp_func_0006E274();
}

void psp_func_0006E274() {
    uint32_t* r = psp_cpu.gpr;
    while (r[PSP_S4] < r[PSP_S5]) {
        psp_set_args(psp_read32(r[PSP_S0] + OW_AUX), psp_s16(r[PSP_S1]), r[PSP_S3], r[PSP_S4]);
        if (psp_call_site(play_aux::LANE_MAP_LOOKUP, 0x6E274, 1)) return;
        const uint32_t column = psp_v0();
        psp_set_arg_list({r[PSP_S0], 0, r[PSP_S1], column, r[PSP_S2], r[PSP_S3], r[PSP_S4], 0});
        if (psp_call_site(TM_SPAWN, 0x6E274, 2)) return;
        const uint32_t e = psp_v0();
        if (e != 0) {
            psp_write16(e + TO_STAMP, r[PSP_S6]);
            psp_write8(e + TO_LANE, r[PSP_S1] + 3 * r[PSP_S4]);
            psp_write8(e + TO_COLUMN, column + 3 * r[PSP_S4]);
        }
        r[PSP_S4] += 1;
        psp_preempt_check();
    }
    psp_frame_leave(EV_SIZE, EV_SAVED_COUNT, EV_SAVED, EV_RA);
    psp_return();
}

// ---- gauge unit test: a0 owner; v0 = 1 when one of the first eight full
// units counts. The unit loop runs with t0 = i, t1 = the unit count, t2 = the
// mask and t3 = the record at PlayContext +200 ----
void psp_func_0006E318() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t O = r[PSP_A0];
    const int32_t n =
        (int16_t)((int32_t)psp_read32(psp_read32(O + OW_CONTEXT2) + play_context::play_context::STATE_GAUGE) / 1024);
    if (n <= 0) {
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    r[PSP_T0] = 0;
    r[PSP_T1] = (uint32_t)n;
    r[PSP_T2] = 0;
    r[PSP_T3] = psp_read32(O + OW_CONFIG);
    psp_func_0006E35C();
}

void psp_func_0006E35C() {
    uint32_t* r = psp_cpu.gpr;
    while ((int32_t)r[PSP_T0] < (int32_t)r[PSP_T1]) {
        if (tm_s16(r[PSP_T3] + play_context::play_config_record::UNIT_VALUES + 2 * r[PSP_T0]) != 0x5E)
            r[PSP_T2] = (r[PSP_T2] | psp_sll(1, r[PSP_T0])) & 0xFF;
        r[PSP_T0] += 1;
        psp_preempt_check();
    }
    r[PSP_V0] = r[PSP_T2] != 0 ? 1 : 0;
    psp_return();
}

namespace {

// The column of the lane in slot 0, then the spawn of one special object.
bool spawn_special(uint32_t fn, uint32_t O, uint32_t lane, uint32_t now, uint32_t due, uint32_t kind) {
    psp_set_args(psp_read32(O + OW_AUX), psp_s16(lane), due, 0);
    if (psp_call_site(play_aux::LANE_MAP_LOOKUP, fn, 3)) return true;
    return psp_call_site(TM_SPAWN, fn, 4, {O, kind, lane, psp_v0(), now, due, 0, 0});
}

bool limit_time(uint32_t fn, uint32_t O, uint32_t* E) {
    psp_cpu.gpr[PSP_A0] = psp_read32(O + OW_TIMELINE);
    if (psp_call_site(play_draw::LAST_NOTE_TIME, fn, 1)) return true;
    *E = psp_v0();
    return false;
}

void finish(uint32_t ra, uint32_t v0) {
    psp_cpu.gpr[PSP_V0] = v0;
    psp_return_to(ra);
}

} // namespace

// ---- kind-1 entry: a0 owner, a1 lane, a2 play time, a3 due; v0 = 1 when spawned ----
void psp_func_0006E398() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t O = r[PSP_A0], lane = r[PSP_A1], now = r[PSP_A2], due = r[PSP_A3];
    const uint32_t R = psp_read32(O + OW_STATE);
    psp_write32(R + play_context::play_state_record::KIND1_WINDOW, 0);
    if (psp_read8(R + TP_PLAY_STATE) != TM_STATE_KIND1 || (int32_t)now < 5000) return finish(ra, 0);
    uint32_t E = 0;
    if (limit_time(TM_KIND1_ENTRY, O, &E)) return;
    if (E < now + 10000) return finish(ra, 0);
    psp_write32(R + play_context::play_state_record::KIND1_WINDOW, 1);
    r[PSP_A0] = O;
    if (psp_call_site(TM_UNIT_TEST, TM_KIND1_ENTRY, 2)) return;
    if (psp_v0() == 0) return finish(ra, 0);
    if (psp_read8(R + play_context::play_state_record::BADGE_SWITCHES) != 0 ||
        psp_read8(R + play_context::play_state_record::BADGE_SWITCH2) != 0)
        return finish(ra, 0);
    const uint32_t last = psp_read32(R + play_context::play_state_record::KIND1_LAST);
    if (last != 0 && now < last + 5000) return finish(ra, 0);
    psp_write32(R + play_context::play_state_record::KIND1_LAST, now);
    if (spawn_special(TM_KIND1_ENTRY, O, lane, now, due, 1)) return;
    finish(ra, 1);
}

// ---- kind-2 entry: the same arguments ----
void psp_func_0006E548() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t O = r[PSP_A0], lane = r[PSP_A1], now = r[PSP_A2], due = r[PSP_A3];
    const uint32_t R = psp_read32(O + OW_STATE);
    if (tm_flag_test(O, 1, 0x10, TM_KIND2_ENTRY, 2)) return;
    if (psp_v0() == 0 || (int32_t)now < 2000) return finish(ra, 0);
    uint32_t E = 0;
    if (limit_time(TM_KIND2_ENTRY, O, &E)) return;
    if (E < now + 10000) return finish(ra, 0);
    const uint32_t next = psp_read32(R + play_context::play_state_record::KIND2_NEXT);
    if (next != 0 && psp_read32(psp_read32(O + OW_CONTEXT) + TC_TIME) < next) return finish(ra, 0);
    psp_write32(R + play_context::play_state_record::KIND2_NEXT,
                due - (uint32_t)psp_quot((int32_t)(due - now), 2) + 1000);
    if (spawn_special(TM_KIND2_ENTRY, O, lane, now, due, 2)) return;
    finish(ra, 1);
}

// ---- special entry: kind 1, else kind 2 ----
void psp_func_0006E68C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t O = r[PSP_A0], lane = r[PSP_A1], now = r[PSP_A2], due = r[PSP_A3];
    if (psp_call_site(TM_KIND1_ENTRY, TM_SPECIAL_ENTRY, 1)) return;
    if (psp_v0() == 0) {
        psp_set_args(O, lane, now, due);
        if (psp_call_site(TM_KIND2_ENTRY, TM_SPECIAL_ENTRY, 2)) return;
    }
    finish(ra, psp_v0());
}
