// Drawing a ready texture object: the GE state of a textured picture with
// alpha test, blending and depth test, its CLUT when it has one, its own
// transform on the matrix stack and its 16 vertices as four strips.
//
// The state set-up runs before any frame exists; the strip loop 0xAD64 runs
// in a 16-byte frame (s0 at +0, s1 at +4, ra at +8) with s0 = the object and
// s1 = the next strip, and the return point after the matrix restore pops
// it. The set-up's return points keep their values in host locals.
#include "guest/gfx/texture/tex_steps.h"
#include "guest/gfx/displaylist/exports.h"
#include "guest/gfx/matrix/exports.h"

namespace {

constexpr uint32_t kFrame = 16, kRa = 8;

} // namespace

void psp_func_0000AD64();

static void psp_body_0000ABC8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0xABC8) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    const uint32_t o = r[PSP_A0];
    if (psp_read32(o + TO_STATE) != TO_READY || psp_read32(o + TO_DRAW) == 0) {
        psp_return();
        return;
    }
    psp_frame_enter(kFrame, 2, 0, kRa);
    const uint32_t w = psp_read16(o + TO_WIDTH), h = psp_read16(o + TO_HEIGHT);
    const bool unscaled = tex_unscaled(o + TO_SCALE);
    const TexStep head[] = {
        {gfx_displaylist::SCISSOR, 0xAC04, 0, 0, 480, 272},
        {gfx_displaylist::ENABLE, 0xAC0C, DL_STATE_SCISSOR},
        {gfx_displaylist::TEX_MODE, 0xAC20, psp_read32(o + TO_TEX_FORMAT), 0, 0, 0},
        unscaled ? TexStep{gfx_displaylist::TEX_FILTER, 0xAC5C, 4,
                           0} : TexStep{gfx_displaylist::TEX_FILTER, 0xAC70, 7, 1},
        {gfx_displaylist::TEX_FUNC, 0xAC7C, 0, 1},
        {gfx_displaylist::TEX_WRAP, 0xAC88, 1, 1},
        {gfx_displaylist::TEX_IMAGE, 0xACA0, 0, w, h, w, psp_read32(o + TO_PIXELS)},
    };
    if (!tex_run_steps(head)) return;
    const uint32_t clut_format = psp_read32(o + TO_CLUT_FORMAT);
    if ((int32_t)clut_format >= 0) {
        const TexStep clut[] = {
            {gfx_displaylist::CLUT_MODE, 0xACB8, clut_format, 0, 0xFF, 0},
            {gfx_displaylist::CLUT_LOAD, 0xACC4, psp_read32(o + TO_CLUT_BLOCKS), psp_read32(o + TO_CLUT)},
        };
        if (!tex_run_steps(clut)) return;
    }
    const TexStep tail[] = {
        {gfx_displaylist::ENABLE, 0xACCC, DL_STATE_TEXTURE},
        {gfx_displaylist::ALPHA_FUNC, 0xACDC, 6, 0, 0xFF},
        {gfx_displaylist::ENABLE, 0xACE4, DL_STATE_ALPHA_TEST},
        {gfx_displaylist::BLEND_FUNC, 0xACFC, 0, 2, 3, 0, 0},
        {gfx_displaylist::ENABLE, 0xAD04, DL_STATE_BLEND},
        {gfx_displaylist::DEPTH_FUNC, 0xAD0C, 6},
        {gfx_displaylist::ENABLE, 0xAD14, DL_STATE_DEPTH_TEST},
        {gfx_displaylist::SET_CLEAR_COLOUR, 0xAD1C, 0},
        {gfx_displaylist::SET_CLEAR_DEPTH, 0xAD24, 0},
        {gfx_displaylist::SET_CLEAR_STENCIL, 0xAD2C, 0},
        {gfx_displaylist::SET_COLOUR, 0xAD34, 0xFFFFFFFFu},
        {gfx_matrix::PUSH, 0xAD3C},
        {gfx_matrix::LOAD_IDENTITY, 0xAD44},
        {gfx_matrix::TRANSLATE, 0xAD4C, o + TO_TRANSLATE},
        {gfx_matrix::ROTATE, 0xAD54, o + TO_ROTATE},
        {gfx_matrix::SCALE, 0xAD5C, o + TO_SCALE},
    };
    if (!tex_run_steps(tail)) return;
    r[PSP_S0] = o;
    r[PSP_S1] = 0;
    r[PSP_RA] = ra;
    psp_func_0000AD64();
}

void psp_func_0000ABC8() { psp_body_0000ABC8(0xABC8); }
void psp_at_0000AC04() { psp_body_0000ABC8(0xAC04); }
void psp_at_0000AC0C() { psp_body_0000ABC8(0xAC0C); }
void psp_at_0000AC20() { psp_body_0000ABC8(0xAC20); }
void psp_at_0000AC5C() { psp_body_0000ABC8(0xAC5C); }
void psp_at_0000AC68() { psp_body_0000ABC8(0xAC68); }
void psp_at_0000AC70() { psp_body_0000ABC8(0xAC70); }
void psp_at_0000AC74() { psp_body_0000ABC8(0xAC74); }
void psp_at_0000AC7C() { psp_body_0000ABC8(0xAC7C); }
void psp_at_0000AC88() { psp_body_0000ABC8(0xAC88); }
void psp_at_0000ACA0() { psp_body_0000ABC8(0xACA0); }
void psp_at_0000ACB8() { psp_body_0000ABC8(0xACB8); }
void psp_at_0000ACC4() { psp_body_0000ABC8(0xACC4); }
void psp_at_0000ACCC() { psp_body_0000ABC8(0xACCC); }
void psp_at_0000ACDC() { psp_body_0000ABC8(0xACDC); }
void psp_at_0000ACE4() { psp_body_0000ABC8(0xACE4); }
void psp_at_0000ACFC() { psp_body_0000ABC8(0xACFC); }
void psp_at_0000AD04() { psp_body_0000ABC8(0xAD04); }
void psp_at_0000AD0C() { psp_body_0000ABC8(0xAD0C); }
void psp_at_0000AD14() { psp_body_0000ABC8(0xAD14); }
void psp_at_0000AD1C() { psp_body_0000ABC8(0xAD1C); }
void psp_at_0000AD24() { psp_body_0000ABC8(0xAD24); }
void psp_at_0000AD2C() { psp_body_0000ABC8(0xAD2C); }
void psp_at_0000AD34() { psp_body_0000ABC8(0xAD34); }
void psp_at_0000AD3C() { psp_body_0000ABC8(0xAD3C); }
void psp_at_0000AD44() { psp_body_0000ABC8(0xAD44); }
void psp_at_0000AD4C() { psp_body_0000ABC8(0xAD4C); }
void psp_at_0000AD54() { psp_body_0000ABC8(0xAD54); }
void psp_at_0000AD5C() { psp_body_0000ABC8(0xAD5C); }

// The strips, from s1 on, then the matrix restore and the frame's pop.
static void psp_body_0000AD64(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0xAD7C:
        r[PSP_S1] += 1;
        [[fallthrough]];
    case 0xAD64:
        while (r[PSP_S1] < 4) {
            psp_set_args(4, 0x1E3, 4, 0);
            r[PSP_T0] = r[PSP_S0] + TO_VERTICES + 128 * r[PSP_S1];
            if (psp_call_ret(gfx_matrix::DRAW, 0xAD7C)) return;
            r[PSP_S1] += 1;
            psp_preempt_check();
        }
        if (psp_call_ret(gfx_matrix::POP, 0xAD94)) return;
        [[fallthrough]];
    case 0xAD94:
        psp_frame_leave(kFrame, 2, 0, kRa);
        psp_return();
        return;
    default:
        psp_unresumable_entry(entry);
    }
}

void psp_func_0000AD64() { psp_body_0000AD64(0xAD64); }
void psp_at_0000AD7C() { psp_body_0000AD64(0xAD7C); }
void psp_at_0000AD94() { psp_body_0000AD64(0xAD94); }
