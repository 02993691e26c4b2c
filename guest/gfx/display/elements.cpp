// Child elements: the pool of 800 records, creation into an owner's child
// list sorted by part index, removal (callback, nested object, Sprite),
// removal of all of them; the rectangle-mode setters and the sound hook;
// the kind handlers' create and draw dispatch and the binding setter.
//
// The return points of these functions keep their values in host locals
// and cannot be resumed.
#include "guest/gfx/display/display.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/inline/exports.h"

namespace {

constexpr uint32_t kFrame = 32, kRa = 28;

} // namespace

// ---- take a child element record -------------------------------------------------------------

void psp_func_000682B8() {
    psp_frame_enter(kFrame, 0, 0, kRa);
    dp_take_record(DP_ELEMENTS, 0x682BC);
    if (psp_cpu.unwind) return;
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}
DP_NO_RESUME(func, 000682E4) DP_NO_RESUME(at, 00068324) DP_NO_RESUME(at, 0006833C)
DP_NO_RESUME(at, 00068360) DP_NO_RESUME(at, 0006836C)

// ---- create: a0 bundle, a1 owner, a2 part index (negative: append), a3 old element ----------

void psp_func_0006839C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t b = r[PSP_A0], o = r[PSP_A1], p = r[PSP_A2], old = r[PSP_A3];
    psp_frame_enter(kFrame, 0, 0, kRa);
    if (old != 0) {
        psp_set_args(b, o, old);
        if (psp_call_fn_ret(psp_func_00067A68, 0x683A0)) return;
    }
    if (psp_call_fn_ret(psp_func_000682B8, 0x683A4)) return;
    const uint32_t e = psp_v0();
    if (e == 0) {
        disp_refuse(DISP_REFUSE_ELEMENT_POOL, o, p);
        r[PSP_V0] = 0;
        psp_frame_leave(kFrame, 0, 0, kRa);
        psp_return();
        return;
    }
    psp_write32(e + CE_LINK, 0);
    psp_write32(e + CE_SELF, e);
    uint32_t before = 0;
    if ((int32_t)p >= 0) {
        for (uint32_t n = psp_read32(o + DO_CHILDREN); n != 0; n = psp_read32(n + CE_LINK)) {
            if (s16_at(n + CE_PART) > (int32_t)p) {
                before = n;
                break;
            }
            psp_preempt_check();
        }
    }
    if (before != 0) {
        psp_set_args(o + DO_CHILDREN, before, e);
        if (psp_call_ret(inlined::DISPLAY_CHILDREN_INSERT, 0x683A8)) return;
    } else {
        psp_set_args(o + DO_CHILDREN, e);
        if (psp_call_ret(inlined::DISPLAY_CHILDREN_APPEND, 0x683AC)) return;
    }
    psp_set_args(e);
    if (psp_call_ret(gfx_bundles::TRANSFORM_RESET, 0x683B0)) return;
    psp_write16(e + CE_SCALE_X, 100);
    psp_write16(e + CE_SCALE_Y, 100);
    psp_write16(e + CE_OPACITY, 100);
    r[PSP_V0] = e;
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}
DP_NO_RESUME(at, 000683D8) DP_NO_RESUME(at, 000683E0) DP_NO_RESUME(func, 00068404) DP_NO_RESUME(at, 0006841C)
DP_NO_RESUME(at, 00068424) DP_NO_RESUME(func, 00068430) DP_NO_RESUME(at, 00068440) DP_NO_RESUME(at, 00068448)

// ---- remove: a0 bundle, a1 owner, a2 element ----------------------------------------------------

void psp_func_00067A68() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t b = r[PSP_A0], o = r[PSP_A1], e = r[PSP_A2];
    if (e == 0) {
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    psp_frame_enter(kFrame, 0, 0, kRa);
    if (const uint32_t cb = psp_read32(e + CE_CALLBACK); cb != 0) {
        psp_set_args(e, 0);
        if (psp_call_ret(cb, 0x67A6C)) return;
    }
    if (const uint32_t nested = psp_read32(e + CE_NESTED); nested != 0) {
        psp_set_args(b, nested);
        if (psp_call_fn_ret(psp_func_00067B60, 0x67A70)) return;
    }
    if (s16_at(psp_read32(e + CE_RECORD) + gfx_bundles::element_record::KIND) ==
        (int32_t)gfx_bundles::element_record::TEXTURED) {
        psp_set_args(files_cache::globals::SPRITE_POOL, psp_read32(e + CE_SPRITE));
        if (psp_call_ret(files_cache::SPRITE_FREE, 0x67A74)) return;
    }
    psp_set_args(o + DO_CHILDREN, e);
    if (psp_call_ret(inlined::DISPLAY_CHILDREN_REMOVE, 0x67A78)) return;
    const uint32_t link = psp_read32(e + CE_LINK);
    psp_write8(e + CE_IN_USE, 0);
    r[PSP_V0] = link;
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}
DP_NO_RESUME(at, 00067AA8) DP_NO_RESUME(at, 00067ABC) DP_NO_RESUME(at, 00067AE4) DP_NO_RESUME(at, 00067AE8)
DP_NO_RESUME(at, 00067AF0) DP_NO_RESUME(at, 00067AF8)

// ---- remove all: a0 bundle, a1 owner -----------------------------------------------------------

void psp_func_00067B10() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t b = r[PSP_A0], o = r[PSP_A1];
    psp_frame_enter(kFrame, 0, 0, kRa);
    uint32_t e = psp_read32(o + DO_CHILDREN);
    while (e != 0) {
        psp_set_args(b, o, e);
        if (psp_call_fn_ret(psp_func_00067A68, 0x67B14)) return;
        e = psp_v0();
        psp_preempt_check();
    }
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}
DP_NO_RESUME(func, 00067B34) DP_NO_RESUME(at, 00067B40) DP_NO_RESUME(at, 00067B4C)

// ---- rectangle modes ---------------------------------------------------------------------------

// a0 bundle, a1 object, a2 mode: the object and every nested object below it.
void psp_func_00068190() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t b = r[PSP_A0], o = r[PSP_A1], m = r[PSP_A2] & 0xFF;
    psp_frame_enter(kFrame, 0, 0, kRa);
    psp_write8(o + DO_RECT_MODE, m);
    for (uint32_t e = psp_read32(o + DO_CHILDREN); e != 0; e = psp_read32(e + CE_LINK)) {
        if (const uint32_t nested = psp_read32(e + CE_NESTED); nested != 0) {
            psp_set_args(b, nested, m);
            if (psp_call_fn_ret(psp_func_00068190, 0x68194)) return;
        }
        psp_preempt_check();
    }
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}
DP_NO_RESUME(func, 000681BC) DP_NO_RESUME(at, 000681D0) DP_NO_RESUME(at, 000681DC)

// a0 bundle, a1 mode, a2-t1 x, y, width, height: the bundle's rectangle,
// and the mode on every object of its display list.
void psp_func_000681F4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t b = r[PSP_A0], m = r[PSP_A1] & 0xFF;
    const uint32_t rect[4] = {r[PSP_A2], r[PSP_A3], r[PSP_T0], r[PSP_T1]};
    psp_frame_enter(kFrame, 0, 0, kRa);
    for (uint32_t k = 0; k < 4; ++k) psp_write16(b + gfx_bundles::graphics_bundle::RECT + 2 * k, rect[k]);
    for (uint32_t o = psp_read32(b + gfx_bundles::graphics_bundle::LIST); o != 0; o = psp_read32(o + DO_LINK)) {
        psp_set_args(b, o, m);
        if (psp_call_fn_ret(psp_func_00068190, 0x681F8)) return;
        psp_preempt_check();
    }
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}
DP_NO_RESUME(func, 0006824C) DP_NO_RESUME(at, 00068258) DP_NO_RESUME(at, 00068264)

// a1 object, a2-t1 x, y, width, height: mode 3 with the object's own rectangle.
void psp_func_0006827C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t o = r[PSP_A1];
    psp_write8(o + DO_RECT_MODE, 3);
    const uint32_t rect[4] = {r[PSP_A2], r[PSP_A3], r[PSP_T0], r[PSP_T1]};
    for (uint32_t k = 0; k < 4; ++k) psp_write16(o + DO_RECT + 2 * k, rect[k]);
    psp_return();
}

// a1 the guest function the element set-up calls for sound elements.
void psp_func_00068478() {
    psp_write32(gfx_bundles::globals::CUE_HOOK, psp_cpu.gpr[PSP_A1]);
    psp_return();
}

// ---- kind handlers -------------------------------------------------------------------------------

// a0 binding (kind byte, handler object), a1 element: the kind's create function.
void psp_func_000689CC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t binding = r[PSP_A0], e = r[PSP_A1];
    const uint32_t create = psp_read32(gfx_bundles::globals::EXT_HANDLERS + 8 * psp_read8(binding));
    if (create == 0) {
        psp_return();
        return;
    }
    psp_frame_enter(kFrame, 0, 0, kRa);
    psp_set_args(e, binding);
    if (psp_call_ret(create, 0x689D0)) return;
    if (const uint32_t made = psp_v0(); made != 0) {
        psp_write32(e + CE_HANDLER, made);
        psp_write8(e + CE_KIND, psp_read8(binding));
    }
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}

// a0 element, a1 draw record: the kind's draw function, or 1 when it has none.
void psp_func_00068A3C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t e = r[PSP_A0], rec = r[PSP_A1];
    const uint32_t draw = psp_read32(gfx_bundles::globals::EXT_HANDLERS + 8 * psp_read8(e + CE_KIND) + 4);
    if (draw == 0) {
        r[PSP_V0] = 1;
        psp_return();
        return;
    }
    psp_frame_enter(kFrame, 0, 0, kRa);
    psp_set_args(e, rec);
    if (psp_call_ret(draw, 0x68A40)) return;
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}

// a0 object, a1 kind, a2 handler object.
void psp_func_000689BC() {
    uint32_t* r = psp_cpu.gpr;
    psp_write8(r[PSP_A0] + DO_BINDING, r[PSP_A1] & 0xFF);
    psp_write32(r[PSP_A0] + DO_HANDLER, r[PSP_A2]);
    psp_return();
}
