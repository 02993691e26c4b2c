// Drawing one pooled sprite through the routine its flags pick, and the
// setters of its geometry: a rectangle with its size, four free corners,
// the clip rectangle, and a point scaled by the sprite's uniform scale.
#include "guest/gfx/texture/texture.h"
#include "guest/gfx/displaylist/exports.h"
#include "guest/inline/exports.h"

namespace {

bool set_flags(uint32_t word, uint32_t mask, uint32_t on, uint32_t ret) {
    psp_set_args(word, mask, on);
    return !psp_call_ret(inlined::SET_FLAGS32, ret);
}

} // namespace

// ---- draw: a0 sprite ----------------------------------------------------------------------------

void psp_func_0000DACC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t s = r[PSP_A0];
    const uint32_t f = psp_read32(s + SP_FLAGS);
    if ((f & SPF_IN_USE) == 0 || (f & SPF_PENDING) != 0 || (f & SPF_VISIBLE) == 0) {
        psp_return();
        return;
    }
    psp_frame_enter(16, 0, 0, 12);
    r[PSP_A0] = s;
    if ((f & SPF_UNTEXTURED) != 0) {
        if (psp_call_fn_ret(psp_func_0000D170, 0xDAD0)) return;
    } else if (const uint32_t parts = psp_read32(s + SP_PARTS); parts != 0) {
        r[PSP_A1] = parts;
        if (psp_call_fn_ret(psp_func_0000D294, 0xDAD4)) return;
    } else if (psp_call_fn_ret(psp_func_0000D5A8, 0xDAD8)) {
        return;
    }
    psp_frame_leave(16, 0, 0, 12);
    psp_return();
}

// ---- rectangle: a0 sprite, a1 corner (x, y, z), a2 size, a3/t0 source x, y, t1/t2 width, height --

void psp_func_0000DFCC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t s = r[PSP_A0], corner = r[PSP_A1], size = r[PSP_A2];
    const uint32_t q = s + SP_QUAD;
    psp_frame_enter(16, 0, 0, 12);
    psp_write32(q + SQ_BASE, 0);
    for (uint32_t i = 0; i < 3; ++i) psp_write_f32(q + SQ_C0 + 4 * i, psp_read_f32(corner + 4 * i));
    psp_write_f32(q + SQ_SIZE, psp_read_f32(size));
    psp_write_f32(q + SQ_SIZE + 4, psp_read_f32(size + 4));
    psp_write16(q + SQ_SOURCE, r[PSP_A3]);
    psp_write16(q + SQ_SOURCE + 2, r[PSP_T0]);
    const uint32_t extent[2] = {r[PSP_T1] & 0xFFFF, r[PSP_T2] & 0xFFFF};
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t v = extent[i] != 0 ? extent[i] : psp_trunc_w_s(psp_read_f32(size + 4 * i));
        psp_write16(q + SQ_SOURCE + 4 + 2 * i, v);
    }
    if (!set_flags(s + SP_FLAGS, SPF_CORNERS, 0, 0xDFD0)) return;
    psp_frame_leave(16, 0, 0, 12);
    psp_return();
}

// ---- four corners: a0 sprite, a1 12 floats along the outline, a2-t1 source ----------------------

void psp_func_0000E13C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t s = r[PSP_A0], in = r[PSP_A1];
    const uint32_t q = s + SP_QUAD;
    psp_frame_enter(16, 0, 0, 12);
    psp_write32(q + SQ_BASE, 0);
    // Outline order in, strip order out: the third and fourth swap.
    static constexpr uint32_t kTo[4] = {SQ_C0, SQ_C1, SQ_C3, SQ_C2};
    for (uint32_t c = 0; c < 4; ++c)
        for (uint32_t i = 0; i < 3; ++i) psp_write_f32(q + kTo[c] + 4 * i, psp_read_f32(in + 12 * c + 4 * i));
    psp_write_f32(q + SQ_SIZE, 0.0f);
    psp_write_f32(q + SQ_SIZE + 4, 0.0f);
    psp_write_f32(q + SQ_SPARE, 0.0f);
    const uint32_t src[4] = {r[PSP_A2], r[PSP_A3], r[PSP_T0], r[PSP_T1]};
    for (uint32_t i = 0; i < 4; ++i) psp_write16(q + SQ_SOURCE + 2 * i, src[i]);
    if (!set_flags(s + SP_FLAGS, SPF_CORNERS, 1, 0xE140)) return;
    psp_frame_leave(16, 0, 0, 12);
    psp_return();
}

// ---- clip rectangle: a0 sprite, a1 (x, y), a2 (width, height) ------------------------------------

void psp_func_0000E22C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t s = r[PSP_A0], origin = r[PSP_A1], size = r[PSP_A2];
    psp_frame_enter(16, 0, 0, 12);
    psp_write_f32(s + SP_CLIP_ORIGIN, psp_read_f32(origin));
    psp_write_f32(s + SP_CLIP_ORIGIN + 4, psp_read_f32(origin + 4));
    const float w = psp_read_f32(size), h = psp_read_f32(size + 4);
    psp_write_f32(s + SP_CLIP_SIZE, w);
    psp_write_f32(s + SP_CLIP_SIZE + 4, h);
    const uint32_t on = (w == 0.0f || h == 0.0f) ? 0 : 1;
    if (!set_flags(s + SP_FLAGS, SPF_CLIP, on, 0xE230)) return;
    psp_frame_leave(16, 0, 0, 12);
    psp_return();
}

// ---- scale a point: a0 sprite, a1 (x, y) read and written ------------------------------------------
//
// Frame of 0x70 bytes: the matrix at +0, the vector at +0x40, the result
// at +0x50, ra at +0x60.

void psp_func_0000E36C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t s = r[PSP_A0], point = r[PSP_A1];
    psp_frame_enter(0x70, 0, 0, 0x60);
    const uint32_t sp = r[PSP_SP], m = sp, v = sp + 0x40, out = sp + 0x50;
    psp_write_f32(v, psp_read_f32(point));
    psp_write_f32(v + 4, psp_read_f32(point + 4));
    psp_write_f32(v + 8, 0.0f);
    psp_write_f32(v + 12, 0.0f);
    r[PSP_A0] = m;
    if (psp_call_ret(gfx_displaylist::MAT4_IDENTITY, 0xE370)) return;
    r[PSP_A0] = m;
    r[PSP_A1] = m;
    psp_cpu.fpr[12] = psp_read_f32(s + SP_SCALE);
    if (psp_call_ret(gfx_displaylist::MAT4_SCALE, 0xE374)) return;
    psp_set_args(out, m, v);
    if (psp_call_ret(gfx_displaylist::MAT4_TRANSFORM, 0xE378)) return;
    psp_write_f32(point, psp_read_f32(out));
    psp_write_f32(point + 4, psp_read_f32(out + 4));
    psp_frame_leave(0x70, 0, 0, 0x60);
    psp_return();
}
