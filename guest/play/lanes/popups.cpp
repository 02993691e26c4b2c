// Combo popups: requests from the press pass become pooled popups beside
// their lane, paced by a hold-off timer and removed when the combo breaks or
// their animation has ended.
#include "guest/play/lanes/lanes.h"
#include "guest/play/lanes/lanes_entries.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/system/exports.h"

namespace {
// The guest stack frame is laid out by hand. The popup's x and y sit at sp + 0 and sp + 2, and the
// seven show values fill sp + 4 to sp + 31, right up to the random slot at 32. A longer value list
// would overwrite that slot.
constexpr uint32_t kFrame = 96, kRandomSlot = 32, kColumnsSlot = 36, kSavedF = 40, kSavedS = 56, kSavedRa = 92;
constexpr uint32_t kShowValues[7] = {573, 333, 777, 794, 1192, 1492, 2011};

// True means an unwind is passing: the slot is then left as it was and the caller has to return at
// once. Otherwise the slot is zeroed, so the same group is not given back twice.
bool give_back(uint32_t li, uint32_t slot, uint32_t ret) {
    if (psp_call_ret(play_scene::POOL_GIVE_GROUP, ret,
                     {psp_read32(li + LI_POOL), psp_read32(slot), 0, 0, 0, 0, 0})) return true;
    psp_write32(slot, 0);
    return false;
}
} // namespace

void psp_func_00075948() {
    const uint32_t at = psp_cpu.gpr[PSP_A1];
    const int32_t lane = (int32_t)psp_cpu.gpr[PSP_A2];
    // Changes the halfword x in place: from 240, lane 2 gives 34 and lane 3 gives 446.
    psp_write16(at, (uint32_t)(s16at(at) + (lane < 3 ? -206 : 206)));
    psp_return();
}

void psp_func_0007597C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t li = r[PSP_A0];
    r[PSP_SP] -= kFrame;
    const uint32_t sp = r[PSP_SP];
    // The registers saved here are restored at the end of psp_func_00075A10, so both functions
    // must agree on the slots and their order.
    for (uint32_t i = 0; i < 4; ++i) psp_write_f32(sp + kSavedF + 4 * i, psp_cpu.fpr[20 + 2 * i]);
    for (uint32_t i = 0; i < 8; ++i) psp_write32(sp + kSavedS + 4 * i, r[PSP_S0 + i]);
    psp_write32(sp + kSavedS + 32, r[PSP_FP]);
    psp_write32(sp + kSavedRa, r[PSP_RA]);
    r[PSP_S1] = r[PSP_S2] = r[PSP_S4] = li;
    r[PSP_S5] = r[PSP_S6] = 0;
    r[PSP_FP] = gfx_bundles::globals::LAYER_TABLE;
    r[PSP_S7] = LN_ELEMENT_KEYS;
    psp_cpu.fpr[20] = 0.0f;
    psp_cpu.fpr[24] = psp_u2f(LN_MINUS_PI_HALF);
    psp_cpu.fpr[26] = psp_u2f(LN_PI_HALF);
    psp_write32(sp + kRandomSlot, sys::globals::RANDOM);
    psp_write32(sp + kColumnsSlot, LN_LANE_COLUMNS);
    // No psp_return follows, because the callee closes this frame and returns to the guest caller
    // for both.
    psp_func_00075A10();
}

// The loop over the sides, from the side counted in s6 on, in the frame the
// entry opened; it restores the saved registers and returns.
void psp_func_00075A10() {
    constexpr uint32_t fn = 0x75A10;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t li = r[PSP_S1], sp = r[PSP_SP];
    const uint32_t state = psp_read32(li + LI_STATE), ctx = psp_read32(li + LI_CONTEXT);
    for (uint32_t s = r[PSP_S6]; s < 2; ++s) {
        r[PSP_S6] = s;
        r[PSP_S2] = li + 4 * s;
        r[PSP_S4] = li + 2 * s;
        r[PSP_S5] = 8 * s;
        const uint32_t slot = li + LI_POPUPS + 4 * s, request = li + LI_POPUP_REQUESTS + 4 * s,
                       timer = li + LI_POPUP_TIMERS + 2 * s,
                       combo_at = state + play_context::play_state_record::COMBO + 8 * s;
        psp_preempt_check();
        // This test comes before the timer check, so a broken combo removes the popup even during
        // the hold-off.
        if (psp_read32(slot) != 0 && psp_read32(combo_at) == 0 && give_back(li, slot, fn + 4)) return;
        const int32_t t = s16at(timer);
        // While the timer runs, a request stays stored and is taken up later. From 128 with a step
        // of 32, four passes count down to 0 and the fifth acts.
        if (t > 0) {
            psp_write16(timer, (uint32_t)t - psp_read32(psp_read32(li + LI_PROGRESS) + 8));
            continue;
        }
        const uint32_t want = psp_read32(request);
        // Requests hold the lane plus one, which leaves 0 free to mean that nothing was asked for.
        if (want == 0) {
            const uint32_t el = psp_read32(slot);
            if (el != 0) {
                const uint32_t object = psp_read32(el + 12);
                if (s32at(object + gfx_display::display_object::POS) >=
                        s32at(object + gfx_display::display_object::END) &&
                    give_back(li, slot, fn + 8))
                    return;
            }
            continue;
        }
        // Timer and request are settled before the combo test, so a request at a combo below 2 is
        // dropped and still starts a new hold-off.
        psp_write16(timer, 128);
        psp_write32(request, 0);
        if (s32at(combo_at) < 2) continue;
        const uint32_t lane = want - 1;
        const uint32_t style = psp_read32(psp_read32(li + LI_SETTINGS) + PCR_PLAY_STYLE) & 0xFF;
        // The column table has nine bytes per style: style 1 with lane 2 reads byte 11.
        const uint32_t column = psp_read8(psp_read32(sp + kColumnsSlot) + 9 * style + lane);
        const uint32_t key = sx16(psp_read16(LN_ELEMENT_KEYS + 2 * column));
        // A key without an element writes nothing: the popup then sits at 0, 0.
        psp_write16(sp + 0, 0);
        psp_write16(sp + 2, 0);
        const uint32_t frame = psp_read32(state + PSR_FRAME_ROOT);
        psp_set_arg_list({frame != 0 ? ln_bundle_of(frame) : 0, frame, key, sp, 0, 0, 0});
        if (psp_call_ret(gfx_display::LABELLED_CHILD_POSITION, fn + 12)) return;
        float angle = 0.0f;
        if (psp_read8(state + PSR_PLAY_STATE) == PLAY_STATE_THREE_LANE) {
            // sp is passed as the address of x, which the callee shifts in place, so there is no
            // result to store.
            if (psp_call_fn_ret(psp_func_00075948, fn + 16, {li, sp, lane, 0, 0, 0, 0})) return;
            angle = psp_u2f((int32_t)lane < 3 ? LN_MINUS_PI_HALF : LN_PI_HALF);
        } else {
            const uint32_t d = psp_read32(ctx + play_context::play_context::V_REF_OBJECT);
            psp_write16(sp + 2, d != 0 ? (uint32_t)(s16at(d + gfx_display::display_object::PLACE_Y) - 1) : 0);
            if (psp_call_fn_ret(psp_func_000754BC, fn + 20, {li, lane, sx16(psp_read16(sp)), 0, 0, 0, 0})) return;
            psp_write16(sp, psp_read16(sp) + psp_v0());
        }
        bool replaced = false;
        // The old popup goes back to the pool before the new one is spawned, and the slot is empty
        // in between. If the spawn then yields 0, the slot simply stays empty.
        if (psp_read32(slot) != 0) {
            if (give_back(li, slot, fn + 24)) return;
            replaced = true;
        }
        if (psp_read_f32(state + PSR_SLIDE) < 0.0f) psp_write16(sp + 2, psp_read16(sp + 2) + 64);
        const uint32_t z = psp_read32(ctx + play_context::play_context::H_REF_OBJECT);
        const float f = psp_read_f32(ctx + play_context::play_context::H_FACTOR);
        if (z != 0 && f != 0.0f) psp_write16(sp, ln_scale_x(z, f, psp_read16(sp)));
        uint32_t value = psp_read32(combo_at);
        if (psp_call_ret(play_draw::FLAGS_TEST, fn + 28, {psp_read32(li + LI_SUB6), 1, 8, 0, 0, 0, 0})) return;
        if (psp_v0() != 0) {
            for (uint32_t k = 0; k < 7; ++k) psp_write32(sp + 4 + 4 * k, kShowValues[k]);
            if (psp_call_ret(sys::RANDOM_RANGE, fn + 32, {psp_read32(sp + kRandomSlot), 0, 6, 0, 0, 0, 0})) return;
            // The remainder keeps the index inside the seven stored values whatever the call
            // returns; a result of 7 would read entry 0.
            value = psp_read32(sp + 4 + 4 * (psp_v0() % 7));
        }
        psp_set_arg_list({psp_read32(li + LI_SUB10), value, sx16(psp_read16(sp)), sx16(psp_read16(sp + 2)), 0, 0, 0});
        psp_cpu.fpr[12] = angle;
        if (psp_call_ret(play_aux::LANE_NUMBER_SPAWN, fn + 36)) return;
        const uint32_t el = psp_v0();
        psp_write32(slot, el);
        // A popup that takes over from another starts at position 256 instead of where the spawn
        // left it.
        if (replaced && el != 0) psp_write32(psp_read32(el + 12) + gfx_display::display_object::POS, 256);
    }
    for (uint32_t i = 0; i < 4; ++i) psp_cpu.fpr[20 + 2 * i] = psp_read_f32(sp + kSavedF + 4 * i);
    for (uint32_t i = 0; i < 8; ++i) r[PSP_S0 + i] = psp_read32(sp + kSavedS + 4 * i);
    r[PSP_FP] = psp_read32(sp + kSavedS + 32);
    r[PSP_RA] = psp_read32(sp + kSavedRa);
    r[PSP_SP] = sp + kFrame;
    psp_return();
}
