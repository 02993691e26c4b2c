// The handshake gate that holds each frame of the second mode until the
// host has answered our request (or has dropped off the link). Sends are
// not checked: an unanswered request simply goes out again every 32 frames.
#include "guest/multiplayer/scene/linked.h"
#include "guest/data/tables/exports.h"
#include "guest/multiplayer/adhoc/exports.h"

using namespace linked;

namespace {

constexpr uint32_t kGate = 0x23B74, kGateExit = 0x23C1C;

// The gate's frame holds s0 (the scene) and ra; every exit pops it.
void leave(uint32_t v0) {
    psp_cpu.gpr[PSP_V0] = v0;
    psp_frame_leave(GATE_FRAME, 1, GATE_S0, GATE_RA);
    psp_return();
}

} // namespace

void psp_body_00023B74(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == kGateExit) { leave(1); return; }
    psp_frame_enter(GATE_FRAME, 1, GATE_S0, GATE_RA);
    r[PSP_S0] = r[PSP_A0];
    const uint32_t s = r[PSP_S0];
    const uint32_t state = psp_read32(s + SC_LINK_WORD_A);
    if (state == HS_SETTLED) { leave(0); return; }
    if (state == HS_WAIT) {
        psp_set_args(data_progress::globals::PROGRESS_MODEL);
        if (psp_call_site(data_tables::PEER_RECORD_STATE, kGate, 1)) return;
        if ((psp_v0() & 0xFF) == 2) {
            psp_write32(r[PSP_S0] + SC_LINK_WORD_A, HS_SETTLED);
            leave(1);
            return;
        }
        const uint32_t n = psp_read32(r[PSP_S0] + SC_LINK_WORD_B);
        psp_write32(r[PSP_S0] + SC_LINK_WORD_B, n - 1);
        if ((int32_t)n <= 0) psp_write32(r[PSP_S0] + SC_LINK_WORD_A, HS_SEND);
        leave(1);
        return;
    }
    if (state != HS_SEND) { leave(1); return; }
    psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, 0);
    if (psp_call_site(multiplayer_adhoc::PEER_STATE, kGate, 2)) return;
    if (psp_v0() == multiplayer_adhoc::peer_record::STATE_TIMED_OUT) {
        psp_write32(r[PSP_S0] + SC_LINK_WORD_A, HS_SETTLED);
        leave(0);
        return;
    }
    psp_set_args(data_progress::globals::PROGRESS_MODEL, 1);
    if (psp_call_site(data_tables::SET_PEER_RECORD_STATE, kGate, 3)) return;
    psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, 0, MSG_HANDSHAKE, 0);
    r[PSP_T0] = r[PSP_T1] = r[PSP_T2] = 0;
    if (psp_call_site(multiplayer_adhoc::SEND_CONTROL, kGate, 4)) return;
    psp_write32(r[PSP_S0] + SC_LINK_WORD_B, (uint32_t)HS_WAIT_FRAMES);
    psp_write32(r[PSP_S0] + SC_LINK_WORD_A, HS_WAIT);
    leave(1);
}

void psp_func_00023B74() { psp_body_00023B74(kGate); }
void psp_at_00023C1C() { psp_body_00023B74(kGateExit); }

namespace linked {

namespace {
uint32_t g_refused[R_COUNT];
}

void linked_refuse(Refusal kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("linked: %s; step skipped\n", what);
}
uint32_t linked_refusals(Refusal kind) { return g_refused[kind]; }
void linked_reset() {
    for (uint32_t& n : g_refused) n = 0;
}

} // namespace linked
