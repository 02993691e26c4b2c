// Drawing one system-font text: the GE state text needs, the text's own
// transform, and every enabled colour layer, lowest first, as the same four
// textured quads with the layer's image and palette.
//
// After the two early returns the function runs in a 32-byte frame (s0-s5
// at +0..+20, ra at +24) with s0 = the text, s1 = the layer in hand, s2 =
// the quad in hand and s3 = the layer count, so every further entry resumes
// from them; the epilogue 0x4190 pops the frame.
#include "guest/gfx/texture/tex_steps.h"
#include "guest/gfx/displaylist/exports.h"
#include "guest/gfx/matrix/exports.h"

namespace {

// Draws a prepared text by replaying a fixed list of GE and matrix calls, then walking its colour
// layers. A single body serves the start address and every further entry: the entry address picks
// a step index or a loop state, and s0 to s3 hold what must outlive a call. When a call reports
// true the body returns at once, and the entry named by that call's return address carries on from
// there. The matrix pushed in the set-up is popped in the tail, and the clip rectangle is widened
// again before the frame goes.
constexpr uint32_t kFrame = 32, kRa = 24;

// The set-up calls, in order, for the text in s0; the last one's return is
// the layer loop's head.
constexpr size_t kSetupSteps = 22;

// filter: -1 chosen by the scale, 0 the nearest arm, 1 the linear arm.
void setup_steps(uint32_t o, TexStep (&s)[kSetupSteps], int filter = -1) {
    // A negative filter tests the text's scale again; 0 and 1 force an arm, for entries that land
    // behind that test.
    const bool unscaled = filter < 0 ? tex_unscaled(o + sys::text_surface::SCALE) : filter == 0;
    // Each row holds the target, the return address, then a0 to a3 and t0. The rows read the
    // text's fields when the list is built, so a resumed draw sees the clip rectangle as it is at
    // that moment. The return addresses double as resume keys and have to agree with the
    // registered entries.
    const TexStep steps[kSetupSteps] = {
        {gfx_displaylist::SCISSOR, 0x3F9C, psp_read32(o + sys::text_surface::CLIP),
         psp_read32(o + sys::text_surface::CLIP + 4), psp_read32(o + sys::text_surface::CLIP + 8),
         psp_read32(o + sys::text_surface::CLIP + 12)},
        {gfx_displaylist::ENABLE, 0x3FA4, DL_STATE_SCISSOR},
        {gfx_displaylist::TEX_MODE, 0x3FB8, 4, 0, 0, 0},
        unscaled ? TexStep{gfx_displaylist::TEX_FILTER, 0x4008, 4, 0}
                 : TexStep{gfx_displaylist::TEX_FILTER, 0x4014, 7, 1},
        {gfx_displaylist::TEX_FUNC, 0x4020, 0, 1},
        {gfx_displaylist::TEX_WRAP, 0x4028, 1, 1},
        {gfx_displaylist::ENABLE, 0x4038, DL_STATE_TEXTURE},
        {gfx_displaylist::ALPHA_FUNC, 0x4040, 6, 0, 0xFF},
        {gfx_displaylist::ENABLE, 0x4058, DL_STATE_ALPHA_TEST},
        {gfx_displaylist::BLEND_FUNC, 0x4060, 0, 2, 3, 0, 0},
        {gfx_displaylist::ENABLE, 0x4068, DL_STATE_BLEND},
        {gfx_displaylist::DISABLE, 0x4070, DL_STATE_DEPTH_TEST},
        {gfx_displaylist::SET_CLEAR_COLOUR, 0x4078, 0},
        {gfx_displaylist::SET_CLEAR_DEPTH, 0x4080, 0},
        {gfx_displaylist::SET_CLEAR_STENCIL, 0x4088, 0},
        {gfx_displaylist::SET_COLOUR, 0x409C, 0xFFFFFFFFu},
        {gfx_displaylist::CLUT_MODE, 0x40A4, 2, 0, 0xFF, 0},
        {gfx_matrix::PUSH, 0x40AC},
        {gfx_matrix::LOAD_IDENTITY, 0x40B4},
        {gfx_matrix::TRANSLATE, 0x40BC, o + sys::text_surface::TRANSLATION},
        {gfx_matrix::ROTATE, 0x40C4, o + sys::text_surface::ROTATION},
        {gfx_matrix::SCALE, 0x40DC, o + sys::text_surface::SCALE},
    };
    // The braces can only initialise a new array, not assign to the caller's, so the rows are
    // copied over one by one.
    for (size_t i = 0; i < kSetupSteps; ++i) s[i] = steps[i];
}

} // namespace

// Maps the entry address to a place in the draw and runs on from there. For example, 0x3FA4 is the
// return address of step 1, so the default case sets from to 2 and the next call is TEX_MODE.
static void psp_body_00003F4C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    size_t from = 0;
    int filter = -1;
    enum { SETUP, LAYER, IMAGE, QUADS, QUAD_DONE, NEXT_LAYER, TAIL, WRITEBACK, SCISSOR, DONE } at = SETUP;
    switch (entry) {
    case 0x3F4C: {
        const uint32_t o = r[PSP_A0];
        // Both refusals come before the frame is entered, so they return without popping one.
        if (psp_read32(o + sys::text_surface::STATE) != 1 || psp_read32(o + sys::text_surface::PIXELS) == 0) {
            psp_return();
            return;
        }
        // The frame has to be entered before s0 is overwritten, because it keeps the caller's s0
        // to s5 for the epilogue.
        psp_frame_enter(kFrame, 6, 0, kRa);
        r[PSP_S0] = o;
        break;
    }
    // Step 3 is TEX_FILTER. The filter stays -1 here, so the scale decides afresh.
    case 0x3FF4:
        from = 3; // the filter choice
        break;
    // These addresses lie past the scale test, so the arm follows from the address: 0x4000 goes on
    // to return at 0x4008, 0x400C at 0x4014.
    case 0x4000: case 0x400C: // one arm of it
        from = 3;
        filter = entry == 0x4000 ? 0 : 1;
        break;
    // This is also the return address of the last set-up step. Handling it here keeps the default
    // case from meeting a match whose index plus one equals kSetupSteps, the value that means no
    // match there.
    case 0x40DC: at = LAYER; break;
    case 0x40F8: at = IMAGE; break;
    // The normal path clears s2 only after the image call has returned, so a resume at that return
    // has to clear it too.
    case 0x4120: r[PSP_S2] = 0; at = QUADS; break;
    case 0x4128: at = QUADS; break;
    case 0x4140: at = QUAD_DONE; break;
    case 0x4158: at = NEXT_LAYER; break;
    case 0x4168: at = TAIL; break;
    case 0x4170: at = WRITEBACK; break;
    case 0x417C: at = SCISSOR; break;
    case 0x4190: at = DONE; break;
    default: {
        // A return point of the set-up: the step after it.
        TexStep s[kSetupSteps];
        // The list is rebuilt from the text in s0. Only one of 0x4008 and 0x4014 appears in it,
        // the one whose arm the current scale selects.
        setup_steps(r[PSP_S0], s);
        from = kSetupSteps;
        for (size_t i = 0; i < kSetupSteps; ++i)
            if (s[i].ret == entry) from = i + 1;
        if (from == kSetupSteps) psp_unresumable_entry(entry);
    }
    }
    const uint32_t o = r[PSP_S0];
    if (at == SETUP) {
        TexStep s[kSetupSteps];
        setup_steps(o, s, filter);
        for (size_t i = from; i < kSetupSteps; ++i) {
            // The loop registers are set before the last call, not after it, because an entry at
            // 0x40DC goes straight to the layer loop and expects s1 and s3 to be ready.
            if (i == kSetupSteps - 1) {
                r[PSP_S1] = 0;
                r[PSP_S3] = psp_read8(o + sys::text_surface::PAGE_COUNT);
            }
            psp_set_args(s[i].a0, s[i].a1, s[i].a2, s[i].a3);
            r[PSP_T0] = s[i].t0;
            if (psp_call_ret(s[i].target, s[i].ret)) return;
        }
        at = LAYER;
    }
    for (;;) {
        switch (at) {
        case LAYER:
            // With no layers the loop goes to the tail at once, which still pops the matrix pushed
            // in the set-up.
            if (r[PSP_S1] >= r[PSP_S3]) {
                at = TAIL;
                break;
            }
            // One 32-bit switch per layer; layer 2 is read at SHOW + 8, and zero skips its
            // palette, image and quads.
            if (psp_read32(o + sys::text_surface::SHOW + 4 * r[PSP_S1]) == 0) {
                at = NEXT_LAYER;
                break;
            }
            // Palettes lie 32 bytes apart, so layer 2 takes its own from PALETTES + 64.
            psp_set_args(1, psp_read32(o + sys::text_surface::PALETTES) + 32 * r[PSP_S1]);
            if (psp_call_ret(gfx_displaylist::CLUT_LOAD, 0x40F8)) return;
            [[fallthrough]];
        case IMAGE: {
            const uint32_t w = psp_read16(o + sys::text_surface::WIDTH), h = psp_read16(o + sys::text_surface::HEIGHT);
            psp_set_args(0, w, h, w);
            // Layers are stored back to back, PAGE_BYTES each; layer_image in font_render.cpp
            // finds the image to draw into by the same sum.
            r[PSP_T0] = psp_read32(o + sys::text_surface::PIXELS) +
                r[PSP_S1] * psp_read32(o + sys::text_surface::PAGE_BYTES);
            if (psp_call_ret(gfx_displaylist::TEX_IMAGE, 0x4120)) return;
            r[PSP_S2] = 0;
            at = QUADS;
            break;
        }
        case QUADS:
            if (r[PSP_S2] >= 4) {
                at = NEXT_LAYER;
                break;
            }
            psp_set_args(4, 0x1E3, 4, 0);
            // Each quad owns 128 bytes of vertices, so quad 3 starts at +384 and the four end at
            // +512, the 0x200 bytes handed over in WRITEBACK.
            r[PSP_T0] = o + sys::text_surface::VERTICES + 128 * r[PSP_S2];
            if (psp_call_ret(gfx_matrix::DRAW, 0x4140)) return;
            [[fallthrough]];
        case QUAD_DONE:
            // Counting after the draw lets an entry at 0x4140 step past the quad just drawn
            // instead of drawing it twice.
            r[PSP_S2] += 1;
            at = QUADS;
            psp_preempt_check();
            break;
        case NEXT_LAYER:
            r[PSP_S1] += 1;
            at = LAYER;
            psp_preempt_check();
            break;
        case TAIL:
            // Balances the PUSH of the set-up; every path out of the layer loop comes through
            // here.
            if (psp_call_ret(gfx_matrix::POP, 0x4170)) return;
            [[fallthrough]];
        case WRITEBACK:
            psp_set_args(o + sys::text_surface::VERTICES, 0x200);
            if (psp_call_fn_ret(psp_import_000E46C0, 0x417C)) return;
            [[fallthrough]];
        case SCISSOR:
            // Puts the scissor back to the full 480 by 272 screen, since the set-up narrowed it to
            // the text's own clip rectangle.
            psp_set_args(0, 0, 480, 272);
            if (psp_call_ret(gfx_displaylist::SCISSOR, 0x4190)) return;
            [[fallthrough]];
        case DONE:
            // The arguments must mirror those of psp_frame_enter, or the saved registers and ra
            // would be read from the wrong places.
            psp_frame_leave(kFrame, 6, 0, kRa);
            psp_return();
            return;
        default:
            psp_unresumable_entry(entry);
        }
    }
}

// The wrappers differ only in the address they pass. A new return address in the body needs a
// wrapper here as well as a declaration and a row in the registration table.
void psp_func_00003F4C() { psp_body_00003F4C(0x3F4C); }
void psp_at_00003F9C() { psp_body_00003F4C(0x3F9C); }
void psp_at_00003FA4() { psp_body_00003F4C(0x3FA4); }
void psp_at_00003FB8() { psp_body_00003F4C(0x3FB8); }
void psp_at_00003FF4() { psp_body_00003F4C(0x3FF4); }
void psp_at_00004000() { psp_body_00003F4C(0x4000); }
void psp_at_00004008() { psp_body_00003F4C(0x4008); }
void psp_at_0000400C() { psp_body_00003F4C(0x400C); }
void psp_at_00004014() { psp_body_00003F4C(0x4014); }
void psp_at_00004020() { psp_body_00003F4C(0x4020); }
void psp_at_00004028() { psp_body_00003F4C(0x4028); }
void psp_at_00004038() { psp_body_00003F4C(0x4038); }
void psp_at_00004040() { psp_body_00003F4C(0x4040); }
void psp_at_00004058() { psp_body_00003F4C(0x4058); }
void psp_at_00004060() { psp_body_00003F4C(0x4060); }
void psp_at_00004068() { psp_body_00003F4C(0x4068); }
void psp_at_00004070() { psp_body_00003F4C(0x4070); }
void psp_at_00004078() { psp_body_00003F4C(0x4078); }
void psp_at_00004080() { psp_body_00003F4C(0x4080); }
void psp_at_00004088() { psp_body_00003F4C(0x4088); }
void psp_at_0000409C() { psp_body_00003F4C(0x409C); }
void psp_at_000040A4() { psp_body_00003F4C(0x40A4); }
void psp_at_000040AC() { psp_body_00003F4C(0x40AC); }
void psp_at_000040B4() { psp_body_00003F4C(0x40B4); }
void psp_at_000040BC() { psp_body_00003F4C(0x40BC); }
void psp_at_000040C4() { psp_body_00003F4C(0x40C4); }
void psp_func_000040DC() { psp_body_00003F4C(0x40DC); }
void psp_at_000040F8() { psp_body_00003F4C(0x40F8); }
void psp_at_00004120() { psp_body_00003F4C(0x4120); }
void psp_func_00004128() { psp_body_00003F4C(0x4128); }
void psp_at_00004140() { psp_body_00003F4C(0x4140); }
void psp_func_00004158() { psp_body_00003F4C(0x4158); }
void psp_func_00004168() { psp_body_00003F4C(0x4168); }
void psp_at_00004170() { psp_body_00003F4C(0x4170); }
void psp_at_0000417C() { psp_body_00003F4C(0x417C); }
void psp_func_00004190() { psp_body_00003F4C(0x4190); }
