// The scene's own messages to the host in the second mode (the position of
// the local actor every interactive frame, the profile summary once while
// the field is set up), the ready check on the host's status words and the
// return to free movement after a prompt. No sender looks at the result: a
// lost position is replaced by the next frame's.
#include "guest/multiplayer/scene/linked.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/ui/layers/exports.h"

using namespace linked;

namespace {

constexpr uint32_t kPosition = 0x23A2C, kSummary = 0x2397C, kSummaryLoop = 0x239A8;
constexpr uint32_t kReady = 0x23AB4, kReadyLoop = 0x23B00, kFree = 0x23CCC;

bool clear_status(uint32_t fn, uint32_t site) {
    psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, 0xFFFFFFFFu);
    return psp_call_site(multiplayer_adhoc::FLAG_CLEAR, fn, site);
}

bool set_state(uint32_t scene, uint32_t value, uint32_t fn, uint32_t site) {
    psp_set_args(scene, 0, value);
    return psp_call_site(inlined::STEP5_SET, fn, site);
}

} // namespace

// position message (a0 scene): control type 3 {x, y, action element, 0}.
void psp_func_00023A2C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], scene = r[PSP_A0];
    const uint32_t slot = psp_read8(psp_read32(scene + SC_PROGRESS) + scenes::link_roster::OWN_SLOT);
    if (slot > 3) {
        linked_refuse(R_SLOT, "own slot outside 0..3, position not sent");
        psp_return();
        return;
    }
    const uint32_t actor = scene + SC_ACTORS + slot * multiplayer_draw::player_actor::SIZE;
    const uint32_t x = psp_trunc_w_s(psp_read_f32(actor + multiplayer_draw::player_actor::POS_X));
    const uint32_t y = psp_trunc_w_s(psp_read_f32(actor + multiplayer_draw::player_actor::POS_Y));
    const uint32_t element = psp_s16(psp_read16(actor + multiplayer_draw::player_actor::SHOWN));
    psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, 0, MSG_POSITION, x);
    r[PSP_T0] = y;
    r[PSP_T1] = element;
    r[PSP_T2] = 0;
    if (psp_call_site(multiplayer_adhoc::SEND_CONTROL, kPosition, 1)) return;
    psp_return_to(ra);
}

// profile summary: 124 bytes to the host. The copy loop (a0 = GameApp,
// a1 = pairs left, a2 = byte offset) runs in the summary's frame, the
// message at sp + 0.
void psp_body_0002397C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == kSummary) {
        r[PSP_SP] -= SUMMARY_FRAME;
        psp_write32(r[PSP_SP] + SUMMARY_RA, r[PSP_RA]);
        const uint32_t msg = r[PSP_SP] + SUMMARY_BUF;
        psp_write16(msg + 0x10, 0);
        psp_write16(msg + 0x12, 0);
        psp_write32(msg + 8, MSG_SUMMARY);
        psp_set_args(shell::globals::GAME_APP, 10, 0);
    }
    const uint32_t payload = r[PSP_SP] + SUMMARY_BUF + 0x10;
    while (r[PSP_A1] != 0) {
        const uint32_t from = r[PSP_A0] + data_progress::save_block::PLAYER_NAME + r[PSP_A2],
                       to = payload + 4 + r[PSP_A2];
        psp_write32(to, psp_read32(from));
        psp_write32(to + 4, psp_read32(from + 4));
        r[PSP_A2] += 8;
        r[PSP_A1] -= 1;
        psp_preempt_check();
    }
    psp_write32(payload + 84, psp_read32(data_progress::globals::SCRIPT_VAR_212));
    psp_write32(payload + 88, psp_read32(data_progress::globals::SCRIPT_VAR_213));
    const uint32_t msg = r[PSP_SP] + SUMMARY_BUF;
    psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, msg, msg + 0x6C, payload);
    r[PSP_T0] = SUMMARY_PAYLOAD;
    r[PSP_T1] = MSG_SUMMARY;
    if (psp_call_site(multiplayer_adhoc::BUILD_MESSAGE, kSummary, 1)) return;
    const uint32_t sent = r[PSP_SP] + SUMMARY_BUF;
    psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, 0, sent, SUMMARY_TOTAL);
    if (psp_call_site(multiplayer_adhoc::LINK_SEND, kSummary, 2)) return;
    r[PSP_RA] = psp_read32(r[PSP_SP] + SUMMARY_RA);
    r[PSP_SP] += SUMMARY_FRAME;
    psp_return();
}
void psp_func_0002397C() { psp_body_0002397C(kSummary); }
void psp_at_000239A8() { psp_body_0002397C(kSummaryLoop); }

// The three save halfwords that the local shared record mirrors.
void psp_func_00023954() {
    for (uint32_t k = 0; k < 3; ++k)
        psp_write16(data_progress::globals::EARLIER_ITEMS + 2 * k,
                    psp_read16(data_progress::globals::SAVE_SELECTED_ITEMS + 2 * k));
    psp_return();
}

// ready check (a0 scene): on the whole group ready, count the present
// peers, clear the status words, close the prompt and go to state 5. The
// peer loop keeps the slot in s0 and the scene in s1.
void psp_body_00023AB4(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == kReady) {
        psp_frame_enter(READY_FRAME, 2, READY_S0, READY_RA);
        r[PSP_S1] = r[PSP_A0];
        psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, STATUS_READY);
        if (psp_call_site(multiplayer_adhoc::FLAG_STATE, kReady, 1)) return;
        if (psp_v0() != STATUS_ALL) {
            psp_frame_leave(READY_FRAME, 2, READY_S0, READY_RA);
            psp_return();
            return;
        }
        psp_write32(multiplayer_adhoc::globals::PLAYER_COUNT, 0);
        r[PSP_S0] = 0;
    }
    while ((int32_t)r[PSP_S0] < 4) {
        psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, r[PSP_S0]);
        if (psp_call_site(multiplayer_adhoc::PEER_STATE, kReady, 2)) return;
        if ((int32_t)psp_v0() > 0)
            psp_write32(multiplayer_adhoc::globals::PLAYER_COUNT,
                        psp_read32(multiplayer_adhoc::globals::PLAYER_COUNT) + 1);
        r[PSP_S0] += 1;
        psp_preempt_check();
    }
    if (clear_status(kReady, 3)) return;
    const uint32_t window = psp_read32(r[PSP_S1] + SC_MESSAGE_WINDOW);
    if (window != 0) {
        psp_set_args(window);
        if (psp_call_site(ui_layers::WINDOW_CLOSE, kReady, 4)) return;
    }
    if (set_state(r[PSP_S1], 5, kReady, 5)) return;
    psp_frame_leave(READY_FRAME, 2, READY_S0, READY_RA);
    psp_return();
}
void psp_func_00023AB4() { psp_body_00023AB4(kReady); }
void psp_at_00023B00() { psp_body_00023AB4(kReadyLoop); }

// Back to free movement after a prompt (a0 scene).
void psp_func_00023CCC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], scene = r[PSP_A0];
    if (clear_status(kFree, 1)) return;
    if (set_state(scene, 4, kFree, 2)) return;
    psp_return_to(ra);
}
