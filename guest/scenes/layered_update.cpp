// The layered scene's per-frame step: voice banks, the item list wait,
// the layout fade, the interface leave and enter, replayed requests and
// the updates of the managers on screen.
#include "guest/scenes/layered.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/inline/exports.h"
#include "guest/ui/layers/exports.h"

// Advances the layered scene by one frame, taking the voice banks, the item lists, the layout and
// the interface each through its own state value. Step 1 to 6 each run when their state has the
// matching number, and the states are read afresh, so a change made by an earlier step can count
// in the same frame. The layout and the interface each have a front and a back manager, chosen by
// index bytes: the back one is brought in, then its index is copied to the front. Step 7 updates
// the managers, using the busy flags set on the way. When a call helper yields true, the function
// returns at once and skips the rest, the frame leave included.
void psp_func_0002ED18() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], p = r[PSP_A0];
    PspCallSites k{0x2ED18};
    psp_frame_enter(48, 8, 0, 40);
    auto L = [p](uint32_t at) { return lay_mgr(p, LAY_LAYOUT_MGR, at); };
    auto I = [p](uint32_t at) { return lay_mgr(p, LAY_IFACE_MGR, at); };
    // The index byte is signed and is read at each use, so after the front index is overwritten
    // the same expression means the new manager or record.
    auto R = [p](uint32_t at) { return p + LAY_FOCUS + LAY_FOCUS_SIZE * lay_s8(p + at); };
    bool layout_busy = false, iface_busy = false;

    // 1. Voice banks.
    if (lay_state(p, LAY_BANK_STATE) == 1) {
        if (psp_call_next(audio_sound::UPDATE_BANKS, k, {audio_sound::globals::VOICE_PLAYER})) return;
        if (psp_v0() == 0 && psp_call_next(inlined::STEP1_SET, k, {p + LAY_BANK_STATE, 0, 2})) return;
    }
    // 2. Item lists, once the table file has arrived.
    if (lay_state(p, LAY_LIST_STATE) == 1) {
        if (psp_call_next(data_tables::FINISH_TABLE132, k, {data_tables::globals::GAME_DATABASE})) return;
        if (psp_v0() == 0) {
            if (psp_call_fn_next(psp_func_0002B790, k, {p})) return;
            if (psp_call_next(inlined::STEP1_SET, k, {p + LAY_LIST_STATE, 0, 2})) return;
        }
    }
    // 3. Layout loading.
    if (lay_state(p, LAY_LAYOUT_STATE) == 1) {
        if (psp_call_next(ui_layers::LOADING, k, {L(LAY_LAYOUT_BACK)})) return;
        if (psp_v0() != 0) layout_busy = true;
        else if (psp_call_fn_next(psp_func_0002D580, k, {p})) return;
    }
    // 4. Layout fade.
    if (lay_state(p, LAY_LAYOUT_STATE) == 2) {
        psp_write16(p + LAY_FADE, psp_read16(p + LAY_FADE) + 8);
        // From 0 the fade reaches 248 after 31 frames and 256 on the 32nd. It is held at 255
        // because the opacity call below masks to eight bits, where 256 would become 0.
        if ((int32_t)lay_i16(p + LAY_FADE) >= 256) {
            psp_write16(p + LAY_FADE, 0xFF);
            // With equal indices the front manager is also the one fading in, so releasing it
            // would take away the layout on screen.
            if (lay_s8(p + LAY_LAYOUT_BACK) != lay_s8(p + LAY_LAYOUT_FRONT)) {
                if (psp_call_next(ui_layers::SET_FLOW_KEY, k, {L(LAY_LAYOUT_FRONT), 1})) return;
                if (psp_call_next(ui_layers::RELEASE, k, {L(LAY_LAYOUT_FRONT)})) return;
            }
            if (psp_call_next(ui_layers::SET_CURRENT_PRIORITY, k, {L(LAY_LAYOUT_BACK), LAY_SETTLED_PRIORITY})) return;
            // Must follow the release, which finds the old manager through this index.
            psp_write8(p + LAY_LAYOUT_FRONT, psp_read8(p + LAY_LAYOUT_BACK));
            if (psp_call_next(inlined::STEP1_SET, k, {p + LAY_LAYOUT_STATE, 0, 3})) return;
        }
        if (psp_call_next(ui_layers::SET_CURRENT_OPACITY, k,
                          {L(LAY_LAYOUT_BACK), psp_read16(p + LAY_FADE) & 0xFF})) return;
        // Counting from 0 in eights, this first holds in the frame of the clamp. A negative
        // selector means no request waits; the replay passes -1 for the set and the layer.
        if ((int32_t)lay_i16(p + LAY_FADE) >= 0xFF && (int32_t)lay_i16(p + LAY_PEND_SELECTOR) >= 0)
            if (psp_call_fn_next(psp_func_0002C360, k,
                                 {p, lay_i16(p + LAY_PEND_SELECTOR), 0xFFFFFFFF, 0xFFFFFFFF, 0})) return;
    }
    // 5. Interface leave: the back manager's loading and the front objects' leave parts.
    if (lay_state(p, LAY_IFACE_STATE) == 1) {
        // With a set of 0 there is no loading to wait for.
        if (lay_i16(p + LAY_IFACE_SET) != 0) {
            if (psp_call_next(ui_layers::LOADING, k, {I(LAY_IFACE_BACK)})) return;
            if (psp_v0() != 0) iface_busy = true;
        }
        if (!iface_busy) {
            if (lay_s8(p + LAY_IFACE_FRONT) == lay_s8(p + LAY_IFACE_BACK)) {
                if (psp_call_fn_next(psp_func_0002E914, k, {p})) return;
            } else {
                // Both objects are asked even if the first is unfinished. The focus call comes
                // first because the settled query names just the manager, not the object.
                for (uint32_t w : {FR_LAYER0, FR_LAYER1}) {
                    const uint32_t obj = psp_read32(R(LAY_IFACE_FRONT) + w);
                    if (obj == 0) continue;
                    if (psp_call_next(ui_layers::FOCUS, k, {I(LAY_IFACE_FRONT), obj})) return;
                    if (psp_call_next(ui_layers::CURRENT_SETTLED, k, {I(LAY_IFACE_FRONT)})) return;
                    // This also holds back the back manager's update in step 7, while the front
                    // one still updates and can finish its leave.
                    if (psp_v0() == 0) iface_busy = true;
                }
                if (!iface_busy) {
                    if (psp_call_next(ui_layers::SET_FLOW_KEY, k, {I(LAY_IFACE_FRONT), 1})) return;
                    if (psp_call_fn_next(psp_func_0002E914, k, {p})) return;
                }
            }
        }
    }
    // 6. Interface enter: every new object on its repeating part.
    if (lay_state(p, LAY_IFACE_STATE) == 2) {
        bool done = true;
        for (uint32_t w : {FR_LAYER0, FR_LAYER1}) {
            const uint32_t obj = psp_read32(R(LAY_IFACE_BACK) + w);
            if (obj == 0) continue;
            if (psp_call_next(ui_layers::FOCUS, k, {I(LAY_IFACE_BACK), obj})) return;
            if (psp_call_next(ui_layers::CURRENT_LOOPING, k, {I(LAY_IFACE_BACK)})) return;
            if (psp_v0() != 0) continue;
            // A restarted object still counts as unfinished, so the enter ends in a later frame
            // that finds it looping. Empty slots do not delay it.
            done = false;
            if (psp_call_next(ui_layers::CURRENT_SETTLED, k, {I(LAY_IFACE_BACK)})) return;
            if (psp_v0() != 0 && psp_call_next(ui_layers::RESTART_CURRENT_ANIMATION_ID, k,
                                               {I(LAY_IFACE_BACK), 0x201, 1, 0, 0})) return;
        }
        if (done) {
            if (psp_call_next(ui_layers::RELEASE, k, {I(LAY_IFACE_FRONT)})) return;
            psp_write8(p + LAY_IFACE_FRONT, psp_read8(p + LAY_IFACE_BACK));
            if (psp_call_next(inlined::STEP1_SET, k, {p + LAY_IFACE_STATE, 0, 3})) return;
            if ((int32_t)lay_i16(p + LAY_PEND_SET) >= 0 &&
                psp_call_fn_next(psp_func_0002C360, k,
                                 {p, 0xFFFFFFFF, lay_i16(p + LAY_PEND_SET), lay_i16(p + LAY_PEND_LAYER),
                                                        psp_read16(p + LAY_PEND_PRIORITY)}))
                return;
        }
    }
    // 7. The managers on screen.
    if (!layout_busy) {
        // While the layout loads, neither layout manager is updated. The index test below keeps a
        // shared manager from being updated twice in a frame.
        if (psp_call_next(ui_layers::UPDATE, k, {L(LAY_LAYOUT_FRONT)})) return;
        if (lay_s8(p + LAY_LAYOUT_BACK) != lay_s8(p + LAY_LAYOUT_FRONT) &&
            psp_call_next(ui_layers::UPDATE, k, {L(LAY_LAYOUT_BACK)}))
            return;
    }
    if (psp_call_next(ui_layers::UPDATE, k, {I(LAY_IFACE_FRONT)})) return;
    if (lay_s8(p + LAY_IFACE_BACK) != lay_s8(p + LAY_IFACE_FRONT) && !iface_busy &&
        psp_call_next(ui_layers::UPDATE, k, {I(LAY_IFACE_BACK)}))
        return;
    psp_frame_leave(48, 8, 0, 40);
    psp_return_to(ra);
}
