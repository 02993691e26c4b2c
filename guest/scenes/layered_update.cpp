// The layered scene's per-frame step: voice banks, the item list wait,
// the layout fade, the interface leave and enter, replayed requests and
// the updates of the managers on screen.
#include "guest/scenes/layered.h"

void psp_func_0002ED18() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], p = r[PSP_A0];
    LsSite k{0x2ED18};
    psp_frame_enter(48, 8, 0, 40);
    auto L = [p](uint32_t at) { return ls_mgr(p, LS_LAYOUT_MGR, at); };
    auto I = [p](uint32_t at) { return ls_mgr(p, LS_IFACE_MGR, at); };
    auto R = [p](uint32_t at) { return p + LS_FOCUS + LS_FOCUS_SIZE * ls_s8(p + at); };
    bool layout_busy = false, iface_busy = false;

    // 1. Voice banks.
    if (ls_state(p, LS_BANK_STATE) == 1) {
        if (ls_call(LS_BANK_STEP, k, {LS_VOICE_PLAYER})) return;
        if (psp_v0() == 0 && ls_call(LS_STATE_SET, k, {p + LS_BANK_STATE, 0, 2})) return;
    }
    // 2. Item lists, once the table file has arrived.
    if (ls_state(p, LS_LIST_STATE) == 1) {
        if (ls_call(LS_DB_POLL, k, {LS_DATABASE})) return;
        if (psp_v0() == 0) {
            if (ls_call_fn(psp_func_0002B790, k, {p})) return;
            if (ls_call(LS_STATE_SET, k, {p + LS_LIST_STATE, 0, 2})) return;
        }
    }
    // 3. Layout loading.
    if (ls_state(p, LS_LAYOUT_STATE) == 1) {
        if (ls_call(LS_UI_LOADING, k, {L(LS_LAYOUT_BACK)})) return;
        if (psp_v0() != 0) layout_busy = true;
        else if (ls_call_fn(psp_func_0002D580, k, {p})) return;
    }
    // 4. Layout fade.
    if (ls_state(p, LS_LAYOUT_STATE) == 2) {
        psp_write16(p + LS_FADE, psp_read16(p + LS_FADE) + 8);
        if ((int32_t)ls_i16(p + LS_FADE) >= 256) {
            psp_write16(p + LS_FADE, 0xFF);
            if (ls_s8(p + LS_LAYOUT_BACK) != ls_s8(p + LS_LAYOUT_FRONT)) {
                if (ls_call(LS_UI_HIDE, k, {L(LS_LAYOUT_FRONT), 1})) return;
                if (ls_call(LS_UI_CLEAR, k, {L(LS_LAYOUT_FRONT)})) return;
            }
            if (ls_call(LS_UI_PRIORITY, k, {L(LS_LAYOUT_BACK), LS_SETTLED_PRIORITY})) return;
            psp_write8(p + LS_LAYOUT_FRONT, psp_read8(p + LS_LAYOUT_BACK));
            if (ls_call(LS_STATE_SET, k, {p + LS_LAYOUT_STATE, 0, 3})) return;
        }
        if (ls_call(LS_UI_FADE, k, {L(LS_LAYOUT_BACK), psp_read16(p + LS_FADE) & 0xFF})) return;
        if ((int32_t)ls_i16(p + LS_FADE) >= 0xFF && (int32_t)ls_i16(p + LS_PEND_SELECTOR) >= 0)
            if (ls_call_fn(psp_func_0002C360, k, {p, ls_i16(p + LS_PEND_SELECTOR), 0xFFFFFFFF, 0xFFFFFFFF, 0})) return;
    }
    // 5. Interface leave: the back manager's loading and the front objects' leave parts.
    if (ls_state(p, LS_IFACE_STATE) == 1) {
        if (ls_i16(p + LS_IFACE_SET) != 0) {
            if (ls_call(LS_UI_LOADING, k, {I(LS_IFACE_BACK)})) return;
            if (psp_v0() != 0) iface_busy = true;
        }
        if (!iface_busy) {
            if (ls_s8(p + LS_IFACE_FRONT) == ls_s8(p + LS_IFACE_BACK)) {
                if (ls_call_fn(psp_func_0002E914, k, {p})) return;
            } else {
                for (uint32_t w : {FR_LAYER0, FR_LAYER1}) {
                    const uint32_t obj = psp_read32(R(LS_IFACE_FRONT) + w);
                    if (obj == 0) continue;
                    if (ls_call(LS_UI_FOCUS, k, {I(LS_IFACE_FRONT), obj})) return;
                    if (ls_call(LS_UI_ENDED, k, {I(LS_IFACE_FRONT)})) return;
                    if (psp_v0() == 0) iface_busy = true;
                }
                if (!iface_busy) {
                    if (ls_call(LS_UI_HIDE, k, {I(LS_IFACE_FRONT), 1})) return;
                    if (ls_call_fn(psp_func_0002E914, k, {p})) return;
                }
            }
        }
    }
    // 6. Interface enter: every new object on its repeating part.
    if (ls_state(p, LS_IFACE_STATE) == 2) {
        bool done = true;
        for (uint32_t w : {FR_LAYER0, FR_LAYER1}) {
            const uint32_t obj = psp_read32(R(LS_IFACE_BACK) + w);
            if (obj == 0) continue;
            if (ls_call(LS_UI_FOCUS, k, {I(LS_IFACE_BACK), obj})) return;
            if (ls_call(LS_UI_REPEATS, k, {I(LS_IFACE_BACK)})) return;
            if (psp_v0() != 0) continue;
            done = false;
            if (ls_call(LS_UI_ENDED, k, {I(LS_IFACE_BACK)})) return;
            if (psp_v0() != 0 && ls_call(LS_UI_PART, k, {I(LS_IFACE_BACK), 0x201, 1, 0, 0})) return;
        }
        if (done) {
            if (ls_call(LS_UI_CLEAR, k, {I(LS_IFACE_FRONT)})) return;
            psp_write8(p + LS_IFACE_FRONT, psp_read8(p + LS_IFACE_BACK));
            if (ls_call(LS_STATE_SET, k, {p + LS_IFACE_STATE, 0, 3})) return;
            if ((int32_t)ls_i16(p + LS_PEND_SET) >= 0 &&
                ls_call_fn(psp_func_0002C360, k, {p, 0xFFFFFFFF, ls_i16(p + LS_PEND_SET), ls_i16(p + LS_PEND_LAYER),
                                                  psp_read16(p + LS_PEND_PRIORITY)}))
                return;
        }
    }
    // 7. The managers on screen.
    if (!layout_busy) {
        if (ls_call(LS_UI_UPDATE, k, {L(LS_LAYOUT_FRONT)})) return;
        if (ls_s8(p + LS_LAYOUT_BACK) != ls_s8(p + LS_LAYOUT_FRONT) && ls_call(LS_UI_UPDATE, k, {L(LS_LAYOUT_BACK)}))
            return;
    }
    if (ls_call(LS_UI_UPDATE, k, {I(LS_IFACE_FRONT)})) return;
    if (ls_s8(p + LS_IFACE_BACK) != ls_s8(p + LS_IFACE_FRONT) && !iface_busy &&
        ls_call(LS_UI_UPDATE, k, {I(LS_IFACE_BACK)}))
        return;
    psp_frame_leave(48, 8, 0, 40);
    psp_return_to(ra);
}
