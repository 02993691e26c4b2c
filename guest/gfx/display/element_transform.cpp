// The child element transform: the element's matrix from its track
// outputs and size factors (pivot subtracted, scaled, rotated, moved)
// under its owner's, its alpha from the opacity track, and for images and
// colour rectangles the screen corners, colour word and texture corners.
//
// Frame of 64 bytes: a copy of the position matrix's address at +0, f20,
// f22, f24, f26 at +4..+16, s0-s7 at +20..+48, fp at +52 (the position
// matrix 0x100C0), ra at +56; the epilogue 0x64F70 returns 0 and pops it.
// The other entries keep their values in host locals and cannot be resumed.
#include "guest/gfx/display/display.h"
#include "guest/gfx/displaylist/exports.h"

namespace {

constexpr uint32_t kFrame = 64, kFloats = 4, kSaved = 20, kFp = 52, kRa = 56;

// sp is read after psp_frame_enter, and leave() reads it before psp_frame_leave, so both count
// their offsets from the same frame address.
void enter() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kFrame, 8, kSaved, kRa);
    const uint32_t sp = r[PSP_SP];
    psp_write32(sp + kFp, r[PSP_FP]);
    // The index steps by two registers, so i = 0..3 covers f20, f22, f24 and f26; leave() must use
    // the same mapping.
    for (uint32_t i = 0; i < 4; ++i) psp_write_f32(sp + kFloats + 4 * i, psp_cpu.fpr[20 + 2 * i]);
    r[PSP_FP] = WK_T;
    psp_write32(sp, WK_T);
}
void leave() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP];
    r[PSP_FP] = psp_read32(sp + kFp);
    for (uint32_t i = 0; i < 4; ++i) psp_cpu.fpr[20 + 2 * i] = psp_read_f32(sp + kFloats + 4 * i);
    r[PSP_V0] = 0;
    psp_frame_leave(kFrame, 8, kSaved, kRa);
    psp_return();
}

} // namespace

// a1 element, a2 owner DisplayObject or 0; v0 = 0.
static void psp_body_00064C04(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    // This entry runs the epilogue alone, so sp must still point at a frame built by enter().
    if (entry == 0x64F70) {
        leave();
        return;
    }
    if (entry != 0x64C04) psp_unresumable_entry(entry);
    const uint32_t e = r[PSP_A1], o = r[PSP_A2];
    enter();
    psp_write16(e + CE_MODE_BITS, 0x3E0);
    // WK_I serves as the identity for both translations and the rotation below. A true result from
    // a call means an unwind is passing through: the body returns at once and skips leave().
    if (psp_call_ret(gfx_displaylist::MAT4_IDENTITY, 0x64C08, {WK_I, 0, 0, 0})) return;
    const int32_t fx = s16_at(e + CE_SIZE_X), fy = s16_at(e + CE_SIZE_Y);
    // The pivot is negated, scaled by the size percentage and put in sixteenths, the unit of the
    // quads: pivot 10 at 50 gives 10 * 50 * 16 / 100 = 80, so -80. The integer quotient drops any
    // fraction.
    const int32_t ax =
        (int32_t)(0u - (uint32_t)psp_quot((int32_t)(((uint32_t)s16_at(e + CE_PIVOT_X) * (uint32_t)fx) << 4), 100));
    const int32_t ay =
        (int32_t)(0u - (uint32_t)psp_quot((int32_t)(((uint32_t)s16_at(e + CE_PIVOT_Y) * (uint32_t)fy) << 4), 100));
    psp_write_f32(WK_VEC, (float)ax);
    psp_write_f32(WK_VEC + 4, (float)ay);
    psp_write_f32(WK_VEC + 8, 0.0f);
    psp_write_f32(WK_VEC + 12, 1.0f);
    if (psp_call_ret(gfx_displaylist::MAT4_TRANSLATE, 0x64C0C, {WK_P, WK_I, WK_VEC, 0})) return;
    uint32_t a = WK_P;
    const int32_t sx = s16_at(e + CE_SCALE_X), sy = s16_at(e + CE_SCALE_Y);
    // At 100 percent on both axes the product is skipped and a stays on the pivot matrix.
    // Otherwise bytes 0 and 20 are the x and y diagonal cells.
    if (!(sx == 100 && sy == 100)) {
        if (psp_call_ret(gfx_displaylist::MAT4_IDENTITY, 0x64C10, {WK_S, 0, 0, 0})) return;
        psp_write_f32(WK_S, psp_read_f32(WK_S) * ((float)sx / 100.0f));
        psp_write_f32(WK_S + 20, psp_read_f32(WK_S + 20) * ((float)sy / 100.0f));
        if (psp_call_ret(gfx_displaylist::MAT4_MULTIPLY, 0x64C14, {WK_SP, WK_S, WK_P, 0})) return;
        a = WK_SP;
    }
    uint32_t bm = a;
    // Degrees become radians in f12, the float argument: 90 gives about 1.5708. With no rotation,
    // bm is simply a.
    if (const int32_t deg = s16_at(e + CE_ROTATION); deg != 0) {
        psp_cpu.fpr[12] = (float)deg * 6.2831855f / 360.0f;
        if (psp_call_ret(gfx_displaylist::MAT4_ROTATE_Z, 0x64C18, {WK_R, WK_I, 0, 0})) return;
        if (psp_call_ret(gfx_displaylist::MAT4_MULTIPLY, 0x64C1C, {WK_RA, WK_R, a, 0})) return;
        bm = WK_RA;
    }
    // Unlike the pivot, the position keeps its fraction. Only x and y of WK_VEC are rewritten; z
    // and w stay 0 and 1 from the pivot step.
    psp_write_f32(WK_VEC, (float)s16_at(e + CE_POS_X) * 16.0f * (float)fx / 100.0f);
    psp_write_f32(WK_VEC + 4, (float)s16_at(e + CE_POS_Y) * 16.0f * (float)fy / 100.0f);
    if (psp_call_ret(gfx_displaylist::MAT4_TRANSLATE, 0x64C20, {WK_T, WK_I, WK_VEC, 0})) return;
    if (o != 0) {
        // WK_I turns into scratch for the local matrix here, which is possible only because its
        // last use as identity is behind it. The owner's matrix goes on the left, so it must be up
        // to date before this call.
        if (psp_call_ret(gfx_displaylist::MAT4_MULTIPLY, 0x64C24, {WK_I, WK_T, bm, 0})) return;
        if (psp_call_ret(gfx_displaylist::MAT4_MULTIPLY, 0x64C28, {e + CE_MATRIX, o + DO_MATRIX, WK_I, 0})) return;
        psp_write16(e + CE_VALUE, psp_read16(o + DO_VALUE));
        psp_write8(e + CE_ALPHA, psp_read8(o + DO_ALPHA));
        psp_write16(e + CE_DEPTH, psp_read16(o + DO_DEPTH));
    } else {
        if (psp_call_ret(gfx_displaylist::MAT4_MULTIPLY, 0x64C2C, {e + CE_MATRIX, WK_T, bm, 0})) return;
        psp_write16(e + CE_VALUE, 40);
        psp_write8(e + CE_ALPHA, 255);
        psp_write16(e + CE_DEPTH, 0);
    }
    // The base is the alpha just inherited or defaulted. Opacity 50 gives q = 127, and with an
    // owner alpha of 128 the result is 127 * 128 / 255 = 63.
    const uint32_t base = psp_read8(e + CE_ALPHA);
    const int32_t q = psp_quot((int32_t)((uint32_t)s16_at(e + CE_OPACITY) * 255u), 100);
    psp_write8(e + CE_ALPHA, (uint32_t)psp_quot((int32_t)(((uint32_t)q & 0xFF) * base), 255));
    const int32_t kind = s16_at(psp_read32(e + CE_RECORD) + gfx_bundles::element_record::KIND);
    // Other kinds stop here with matrix, value, alpha and depth set, their corners and colour
    // untouched.
    if (kind != (int32_t)gfx_bundles::element_record::TEXTURED &&
        kind != (int32_t)gfx_bundles::element_record::COLOUR) {
        leave();
        return;
    }
    // WK_P is reused as the input point, so the element's matrix has to be finished first: bm may
    // have been WK_P itself.
    psp_write_f32(WK_P + 8, 0.0f);
    psp_write_f32(WK_P + 12, 1.0f);
    for (uint32_t k = 0; k < 4; ++k) {
        psp_write_f32(WK_P, (float)s16_at(e + CE_QUAD + 4 * k));
        psp_write_f32(WK_P + 4, (float)s16_at(e + CE_QUAD + 4 * k + 2));
        if (psp_call_ret(gfx_displaylist::MAT4_TRANSFORM, 0x64C30, {WK_OUT, e + CE_MATRIX, WK_P, 0})) return;
        // Truncation is toward zero: 12.9 is stored as 12 and -12.9 as -12.
        psp_write16(e + CE_CORNERS + 4 * k, psp_trunc_w_s(psp_read_f32(WK_OUT)));
        psp_write16(e + CE_CORNERS + 4 * k + 2, psp_trunc_w_s(psp_read_f32(WK_OUT + 4)));
    }
    const uint32_t alpha = psp_read8(e + CE_ALPHA) << 24;
    uint32_t colour;
    if (kind == (int32_t)gfx_bundles::element_record::TEXTURED) {
        // A zero tint word means no tint and gives white. The test covers the whole word, so
        // 0x01000000 yields black.
        const uint32_t tint = psp_read32(e + CE_TINT);
        colour = (tint != 0 ? tint & 0x00FFFFFF : 0x00FFFFFF) | alpha;
    } else {
        // Masking off the old top byte lets the word be rewritten on every call without alpha
        // building up: 0xFF8000 with alpha 63 becomes 0x3FFF8000.
        colour = (psp_read32(e + CE_COLOUR) & 0x00FFFFFF) | alpha;
    }
    psp_write32(e + CE_COLOUR, colour);
    // Sixteen bytes are four corners of two 16-bit values, taken from the base quad and not from
    // the transformed corners.
    psp_set_args(e + CE_TEXCOORDS, e + CE_BASE_QUAD, 16);
    if (psp_call_fn_ret(psp_import_000E4840, 0x64C34)) return;
    leave();
}

void psp_func_00064C04() { psp_body_00064C04(0x64C04); }
void psp_at_00064F70() { psp_body_00064C04(0x64F70); }
DP_NO_RESUME(at, 00064C78) DP_NO_RESUME(at, 00064D00) DP_NO_RESUME(at, 00064D2C) DP_NO_RESUME(at, 00064D40)
DP_NO_RESUME(at, 00064D88) DP_NO_RESUME(at, 00064D94) DP_NO_RESUME(at, 00064D98) DP_NO_RESUME(at, 00064DDC)
DP_NO_RESUME(at, 00064DEC) DP_NO_RESUME(at, 00064E14) DP_NO_RESUME(at, 00064E34) DP_NO_RESUME(at, 00064E74)
DP_NO_RESUME(at, 00064E8C) DP_NO_RESUME(at, 00064E9C) DP_NO_RESUME(at, 00064ECC) DP_NO_RESUME(at, 00064ED8)
DP_NO_RESUME(at, 00064F00) DP_NO_RESUME(at, 00064F48) DP_NO_RESUME(func, 00064FB4) DP_NO_RESUME(at, 00064FE4)
DP_NO_RESUME(at, 00065044) DP_NO_RESUME(at, 00065048) DP_NO_RESUME(at, 00065050) DP_NO_RESUME(at, 0006505C)
DP_NO_RESUME(at, 0006506C)
