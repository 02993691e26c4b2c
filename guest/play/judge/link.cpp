// Player name keys from the player's id, and the linked-play message
// routines between the play messages and play flow B.
//
// A remote player id outside 0..3 files nothing; a received action whose
// source or target side lies outside 0..3 is dropped.
#include "guest/play/judge/judge.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/flow_b/exports.h"
#include "guest/system/exports.h"

namespace {
constexpr uint32_t kNameFrame = 768, kNameRaAt = 764, kNameBuffer = 476, kNameBufferSize = 0x108;
constexpr uint32_t kPlayers = 4;
constexpr uint32_t kEntries = 48, kEntryStride = 156;
} // namespace

// ---- the name key -------------------------------------------------------------------------------
void psp_func_00081CD8() {
    constexpr uint32_t kFn = 0x00081CD8;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t slot = r[PSP_A1], id = r[PSP_A2];
    r[PSP_SP] -= kNameFrame;
    const uint32_t sp = r[PSP_SP];
    psp_write32(sp + kNameRaAt, r[PSP_RA]);
    jd_copy_database(sp);
    psp_set_args(sp, 0x14, id);
    if (psp_call_site(data_tables::QUERY_RECORD, kFn, 1)) return;
    const bool found = psp_read32(sp + 20) == 0;
    const uint32_t n = found ? id - 1000 : id, v = found ? 2u : 1u;
    psp_set_args(sp + kNameBuffer, 0, kNameBufferSize);
    if (psp_call_fn_site(psp_import_000E4838, kFn, 2)) return;
    const int32_t s = (int32_t)id;
    uint32_t fmt = JG_NAME_FORMATS[3];
    if (s == 101 || s == 1101) fmt = JG_NAME_FORMATS[0];
    else if (s == 102 || s == 1102) fmt = JG_NAME_FORMATS[1];
    else if (s == 109 || s == 1109) fmt = JG_NAME_FORMATS[2];
    if (fmt == JG_NAME_FORMATS[3]) psp_set_args(sp + kNameBuffer, fmt, n, v);
    else psp_set_args(sp + kNameBuffer, fmt, v);
    if (psp_call_site(crt::SPRINTF, kFn, 3)) return;
    uint32_t key = 0;
    if (id != 0 && id < 3001) {
        psp_set_args(sp + kNameBuffer, (uint32_t)-1);
        if (psp_call_site(sys::NAME_HASH, kFn, 4)) return;
        key = psp_v0();
    }
    psp_write32(data_progress::globals::PLAYER_RECORDS + data_progress::progress_model::PLAYER_RECORD_SIZE * slot + 24,
                key);
    r[PSP_RA] = psp_read32(r[PSP_SP] + kNameRaAt);
    r[PSP_SP] += kNameFrame;
    psp_return();
}

// ---- linked-play messages -------------------------------------------------------------------------
// A type-5 play message carrying one word to every console.
void psp_func_00081FE4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0], w = r[PSP_A1];
    if (psp_call_site(play_aux::LINK_SEND_ALL, 0x00081FE4, 1,
                      {psp_read32(ctrl + play_flow_b::play_controller_fields::MESSAGES), 5, w, 0, 0, 0, 0}))
        return;
    psp_return_to(ra);
}

// A remote player's event code: the pending code and, for codes 4 and 3,
// the player's entry of the current event.
void psp_func_00082018() {
    uint32_t* r = psp_cpu.gpr;
    const int32_t id = (int8_t)r[PSP_A1];
    const uint32_t code = r[PSP_A2];
    if (id < 0 || id >= (int32_t)kPlayers) {
        judge_guard(JG_GUARD_PEER, "an event code from a player id outside the four players");
        psp_return();
        return;
    }
    psp_write8(play_flow_b::globals::EVENT_SLOTS + 8 * (uint32_t)id, code);
    const int32_t n = jd_s32(play_flow_b::globals::ROWS);
    if (n - 1 < 0) { psp_return(); return; }
    const uint32_t e = play_flow_b::globals::ROWS + kEntries + kEntryStride * (uint32_t)id + 8 * (uint32_t)(n - 1);
    if (code == 4) {
        psp_write16(e, 1);
        psp_write16(e + 2, (uint32_t)(id + 1));
    } else if (code == 3) {
        psp_write16(e, 2);
        psp_write16(e + 2, (uint32_t)-(id + 1));
    }
    psp_return();
}

// A received character action in a free action slot; v0 = -1 when none is free.
void psp_func_00081F70() {
    constexpr uint32_t kFn = 0x00081F70;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0], block = r[PSP_A1];
    if (psp_read8(block + 24) >= kPlayers || psp_read8(block + 25) >= kPlayers) {
        judge_guard(JG_GUARD_PEER, "a received action for a side outside the four players");
        r[PSP_V0] = (uint32_t)-1;
        psp_return();
        return;
    }
    psp_set_args(ctrl);
    if (psp_call_site(play_flow_b::ACTION_TAKE, kFn, 1)) return;
    const uint32_t slot = psp_v0();
    if (slot == 0) {
        r[PSP_V0] = (uint32_t)-1;
        psp_return_to(ra);
        return;
    }
    psp_set_args(slot + 12, block, 28);
    if (psp_call_fn_site(psp_import_000E4840, kFn, 2)) return;
    psp_set_args(ctrl, slot, 0);
    if (psp_call_site(play_flow_b::ACTION_UPDATE, kFn, 3)) return;
    r[PSP_V0] = 0;
    psp_return_to(ra);
}
