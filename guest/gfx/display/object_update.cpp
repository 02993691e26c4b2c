// The display object update and the child element update, which call each
// other down a tree of nested animations: the object's matrix from pivot,
// scale, rotation and position under its parent, its alpha times the
// parent's for the time of the call, its screen rectangle, and its child
// elements brought in line with the parts active at its position; each
// child's tracks, transform and, for a nested animation, its nested object.
//
// The object update's frame (80 bytes): the set-up's three stack arguments
// at +0..+8, the saved alpha byte at +16, f20, f22, f24 at +24..+32, s0-s7
// at +36..+64, fp at +68, ra at +72; its epilogue 0x65A0C pops it. The
// child update's frame (48 bytes): s0-s7 at +0..+28, ra at +32; its exit
// 0x6519C returns 0 and pops it. The other entries keep their values in
// host locals and cannot be resumed.
#include "guest/gfx/display/display.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/displaylist/exports.h"

namespace {

// The blocks touch: three floats from 24 end at 36, eight registers from 36 end at 68, then fp and
// ra. Growing one block moves all that follow. The first 12 bytes must stay free for the arguments
// that object_children stores there.
constexpr uint32_t kObjFrame = 80, kObjAlpha = 16, kObjFloats = 24, kObjSaved = 36, kObjFp = 68, kObjRa = 72;
constexpr uint32_t kElFrame = 48, kElRa = 32;

// The frame is opened first because the stores below are relative to the lowered stack pointer.
void obj_enter() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kObjFrame, 8, kObjSaved, kObjRa);
    const uint32_t sp = r[PSP_SP];
    psp_write32(sp + kObjFp, r[PSP_FP]);
    for (uint32_t i = 0; i < 3; ++i) psp_write_f32(sp + kObjFloats + 4 * i, psp_cpu.fpr[20 + 2 * i]);
}
// Mirrors obj_enter in reverse: fp and the floats are read while the stack pointer still marks
// this frame, and only then is it popped.
void obj_leave() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP];
    r[PSP_FP] = psp_read32(sp + kObjFp);
    for (uint32_t i = 0; i < 3; ++i) psp_cpu.fpr[20 + 2 * i] = psp_read_f32(sp + kObjFloats + 4 * i);
    psp_frame_leave(kObjFrame, 8, kObjSaved, kObjRa);
    psp_return();
}

// The fourth component is 1 so that a matrix applied to the vector also applies its translation.
void put_vec(uint32_t at, float x, float y) {
    psp_write_f32(at, x);
    psp_write_f32(at + 4, y);
    psp_write_f32(at + 8, 0.0f);
    psp_write_f32(at + 12, 1.0f);
}

// Steps 1-9 of the object update: matrix, alpha and screen rectangle.
bool object_transform(uint32_t b, uint32_t o, uint32_t parent) {
    // Here and below, a true result from a call ends the host function at once: false goes up to
    // the body, which returns without popping the guest frame.
    if (psp_call_ret(gfx_displaylist::MAT4_IDENTITY, 0x653F0, {WK_I, 0, 0, 0})) return false;
    // Moves the pivot to the origin so that scale and rotation turn about it. Positions are in
    // sixteenths of a pixel: a pivot of 10 gives -160.
    put_vec(WK_VEC, (float)(int32_t)(0u - (uint32_t)s16_at(o + DO_PIVOT)) * 16.0f,
            (float)(int32_t)(0u - (uint32_t)s16_at(o + DO_PIVOT + 2)) * 16.0f);
    if (psp_call_ret(gfx_displaylist::MAT4_TRANSLATE, 0x653F4, {WK_P, WK_I, WK_VEC, 0})) return false;
    uint32_t a = WK_P;
    const float sx = psp_read_f32(o + DO_SCALE), sy = psp_read_f32(o + DO_SCALE + 4);
    if (!(sx == 1.0f && sy == 1.0f)) {
        if (psp_call_ret(gfx_displaylist::MAT4_IDENTITY, 0x653F8, {WK_S, 0, 0, 0})) return false;
        // Byte offsets 0 and 20 are the first two diagonal cells of a 4x4 float matrix, the x and
        // y scale.
        psp_write_f32(WK_S, psp_read_f32(WK_S) * sx);
        psp_write_f32(WK_S + 20, psp_read_f32(WK_S + 20) * sy);
        if (psp_call_ret(gfx_displaylist::MAT4_MULTIPLY, 0x653FC, {WK_SP, WK_S, WK_P, 0})) return false;
        a = WK_SP;
    }
    uint32_t bm = a;
    const float rot = psp_read_f32(o + DO_ROTATION);
    if (!(rot == 0.0f)) {
        psp_cpu.fpr[12] = rot;
        if (psp_call_ret(gfx_displaylist::MAT4_ROTATE_Z, 0x65400, {WK_R, WK_I, 0, 0})) return false;
        if (psp_call_ret(gfx_displaylist::MAT4_MULTIPLY, 0x65404, {WK_RA, WK_R, a, 0})) return false;
        bm = WK_RA;
    }
    psp_write_f32(WK_VEC, (float)s16_at(o + DO_PLACE) * 16.0f);
    psp_write_f32(WK_VEC + 4, (float)s16_at(o + DO_PLACE + 2) * 16.0f);
    if (psp_call_ret(gfx_displaylist::MAT4_TRANSLATE, 0x65408, {WK_T, WK_I, WK_VEC, 0})) return false;
    if (parent == 0) {
        if (psp_call_ret(gfx_displaylist::MAT4_MULTIPLY, 0x6540C, {o + DO_MATRIX, WK_T, bm, 0})) return false;
    } else {
        // WK_I stops being the identity here and takes the local matrix, which is possible only
        // because the last translation has already been built from it.
        if (psp_call_ret(gfx_displaylist::MAT4_MULTIPLY, 0x65410, {WK_I, WK_T, bm, 0})) return false;
        // The parent address itself is passed as a matrix, so the parent record must begin with
        // its matrix.
        if (psp_call_ret(gfx_displaylist::MAT4_MULTIPLY, 0x65414, {o + DO_MATRIX, parent, WK_I, 0})) return false;
        // Scales alpha by the parent's, 255 being full: 128 under 128 gives 64. The body puts the
        // old byte back after the children are done.
        psp_write8(o + DO_ALPHA, (psp_read8(o + DO_ALPHA) * psp_read8(parent + CE_ALPHA)) / 255);
    }

    const uint32_t mode = psp_read8(o + DO_RECT_MODE);
    // A root object skips the rectangle in mode 0. A nested one computes it only in mode 3;
    // otherwise it keeps the corners the child update copied from its owner.
    if (parent == 0 ? mode == 0 : mode != 3) return true;
    int32_t x, y, w, h;
    if (mode == 1) {
        x = (int32_t)psp_read32(o + DO_RECT1);
        y = (int32_t)psp_read32(o + DO_RECT1 + 4);
        w = (int32_t)psp_read32(o + DO_RECT1 + 8);
        h = (int32_t)psp_read32(o + DO_RECT1 + 12);
    } else {
        const uint32_t at = mode == 3 ? o + DO_RECT : b + gfx_bundles::graphics_bundle::RECT;
        x = s16_at(at);
        y = s16_at(at + 2);
        w = s16_at(at + 4);
        h = s16_at(at + 6);
    }
    // The additions are unsigned so that an overflow wraps instead of being undefined.
    const float x1 = (float)(int32_t)((uint32_t)x + (uint32_t)w), y1 = (float)(int32_t)((uint32_t)y + (uint32_t)h);
    const float cx[4] = {(float)x, x1, x1, (float)x}, cy[4] = {(float)y, (float)y, y1, y1};
    for (uint32_t i = 0; i < 4; ++i) put_vec(WK_VEC + 16 * i, cx[i], cy[i]);
    for (uint32_t i = 0; i < 4; ++i) {
        if (psp_call_ret(gfx_displaylist::MAT4_TRANSFORM, 0x65418,
                         {WK_CORNER, o + DO_MATRIX, WK_VEC + 16 * i, 0})) return false;
        psp_write16(o + DO_CORNERS + 4 * i, psp_trunc_w_s(psp_read_f32(WK_CORNER)));
        psp_write16(o + DO_CORNERS + 4 * i + 2, psp_trunc_w_s(psp_read_f32(WK_CORNER + 4)));
    }
    const uint32_t c = o + DO_CORNERS;
    // Corners run top left, top right, bottom right, bottom left, with x and y alternating. A
    // mirrored object reverses them, for example x 300, 100, 100, 300; the swaps make that 100,
    // 300, 300, 100. Both tests are made before any swap.
    const bool swap_x = s16_at(c + 4) < s16_at(c), swap_y = s16_at(c + 10) < s16_at(c + 2);
    auto swap16 = [](uint32_t p, uint32_t q) {
        const uint32_t t = psp_read16(p);
        psp_write16(p, psp_read16(q));
        psp_write16(q, t);
    };
    if (swap_x) {
        swap16(c, c + 4);
        swap16(c + 8, c + 12);
    }
    if (swap_y) {
        swap16(c + 2, c + 10);
        swap16(c + 6, c + 14);
    }
    return true;
}

// Steps 10-14: the child elements by the parts active at the position.
bool object_children(uint32_t b, uint32_t o) {
    uint32_t* r = psp_cpu.gpr;
    psp_set_args(o + DO_MARKS, 0, 256);
    if (psp_call_fn_ret(psp_import_000E4838, 0x6541C)) return false;
    const int32_t pos = (int32_t)psp_read32(o + DO_POS);
    for (uint32_t e = psp_read32(o + DO_CHILDREN); e != 0;) {
        // The link is read before the calls below, which may drop this child.
        const uint32_t next = psp_read32(e + CE_LINK);
        const int32_t p = s16_at(e + CE_PART);
        // The mark is set before the child is tested, so a part whose child is dropped in this
        // loop gets no new one until the next update.
        if (p >= 0 && p < 256) psp_write8(o + DO_MARKS + (uint32_t)p, 1);
        else disp_refuse(DISP_REFUSE_PART_INDEX, o, (uint32_t)p);
        psp_set_args(b, e, (uint32_t)pos);
        if (psp_call_fn_ret(psp_func_00064604, 0x65420)) return false;
        if (psp_v0() == 0) {
            psp_set_args(b, o, e);
            if (psp_call_fn_ret(psp_func_00067A68, 0x65424)) return false;
            e = psp_v0();
        } else {
            e = next;
        }
        psp_preempt_check();
    }
    const int32_t parts = s16_at(o + DO_PARTS);
    // The marks cover part indices 0..255 only: later parts get no element.
    if (parts > 256) disp_refuse(DISP_REFUSE_PART_INDEX, o, (uint32_t)parts);
    // A frame is 32 position units, so position 100 lies in frame 3.
    const int32_t frame = psp_quot(pos, 32);
    for (int32_t p = 0; p < parts && p < 256; ++p) {
        if (psp_read8(o + DO_MARKS + (uint32_t)p) != 0) continue;
        psp_set_args(b, psp_read32(o + DO_ENTRY), (uint32_t)s16_at(o + DO_ANIM), (uint32_t)p);
        r[PSP_T0] = (uint32_t)frame;
        if (psp_call_ret(gfx_bundles::ANIMATION_ELEMENT_ACTIVE, 0x65428)) return false;
        if (psp_v0() != 1) continue;
        psp_set_args(b, o, (uint32_t)p, 0);
        if (psp_call_fn_ret(psp_func_0006839C, 0x6542C)) return false;
        const uint32_t e = psp_v0();
        if (e == 0) continue; // no free record: the part waits for a later update
        const uint32_t sp = r[PSP_SP];
        // The first eight arguments go in registers, these three on the stack. The middle one is
        // the address of the binding field, not its content.
        psp_write32(sp + 0, psp_read32(o + DO_SCALE_PCT + 4));
        psp_write32(sp + 4, o + DO_BINDING);
        psp_write32(sp + 8, psp_read32(o + DO_CALLBACK));
        psp_set_args(b, e, psp_read32(o + DO_ENTRY), (uint32_t)s16_at(o + DO_ANIM));
        r[PSP_T0] = psp_read32(o + DO_LAYER);
        r[PSP_T1] = (uint32_t)p;
        r[PSP_T2] = (uint32_t)pos;
        r[PSP_T3] = psp_read32(o + DO_SCALE_PCT);
        if (psp_call_fn_ret(psp_func_000684E8, 0x65430)) return false;
        const uint32_t flags = psp_read16(o + DO_FLAGS);
        // These flags are added after the set-up call so that it cannot overwrite them.
        if (flags & DOF_MARK_LABELLED) psp_write16(e + CE_FLAGS, psp_read16(e + CE_FLAGS) | CEF_LABEL_MARK);
        if (flags & DOF_START_HIDDEN) psp_write16(e + CE_FLAGS, psp_read16(e + CE_FLAGS) | CEF_OFF);
        psp_preempt_check();
    }
    // The time scale is a percentage: position 640 at scale 200 gives progress 320.
    const int32_t q = psp_quot((int32_t)((uint32_t)pos * 100u), s16_at(o + DO_TIME_SCALE));
    // The walk starts again at the head, so it covers the list as it stands after parts were
    // added.
    for (uint32_t e = psp_read32(o + DO_CHILDREN); e != 0;) {
        const uint32_t next = psp_read32(e + CE_LINK);
        psp_set_args(b, e, (uint32_t)q, o);
        r[PSP_T0] = psp_read16(o + DO_FLAGS);
        if (psp_call_fn_ret(psp_func_000650B0, 0x65434)) return false;
        if (psp_v0() & 0x8000) {
            psp_set_args(b, o, e);
            if (psp_call_fn_ret(psp_func_00067A68, 0x65438)) return false;
            e = psp_v0();
        } else {
            e = next;
        }
        psp_preempt_check();
    }
    return true;
}

} // namespace

// ---- display object update: a0 bundle, a1 object, a2 parent record or 0 ---------------------------

static void psp_body_000653EC(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x65A0C) {
        obj_leave();
        return;
    }
    if (entry != 0x653EC) psp_unresumable_entry(entry);
    const uint32_t b = r[PSP_A0], o = r[PSP_A1], parent = r[PSP_A2];
    obj_enter();
    const uint32_t alpha = psp_read8(o + DO_ALPHA);
    psp_write8(r[PSP_SP] + kObjAlpha, alpha);
    if (!object_transform(b, o, parent)) return;
    if (!object_children(b, o)) return;
    // Without this the product with the parent's alpha would shrink again at every update: 128,
    // 64, 32.
    psp_write8(o + DO_ALPHA, psp_read8(r[PSP_SP] + kObjAlpha));
    obj_leave();
}

void psp_func_000653EC() { psp_body_000653EC(0x653EC); }
void psp_func_00065A0C() { psp_body_000653EC(0x65A0C); }
// These addresses lie inside the body, whose working values are host locals; nothing could rebuild
// them from the guest state.
DP_NO_RESUME(at, 00065460) DP_NO_RESUME(at, 000654C0) DP_NO_RESUME(at, 000654EC) DP_NO_RESUME(at, 00065500)
DP_NO_RESUME(at, 00065530) DP_NO_RESUME(at, 0006553C) DP_NO_RESUME(at, 00065540) DP_NO_RESUME(at, 00065560)
DP_NO_RESUME(at, 00065570) DP_NO_RESUME(at, 00065584) DP_NO_RESUME(at, 00065598) DP_NO_RESUME(at, 000655C0)
DP_NO_RESUME(at, 000655D8) DP_NO_RESUME(at, 000655E8) DP_NO_RESUME(at, 00065618) DP_NO_RESUME(at, 00065624)
DP_NO_RESUME(at, 00065628) DP_NO_RESUME(at, 00065638) DP_NO_RESUME(at, 000656B0) DP_NO_RESUME(at, 0006571C)
DP_NO_RESUME(at, 00065778) DP_NO_RESUME(func, 000657A4) DP_NO_RESUME(at, 000657B4) DP_NO_RESUME(at, 00065818)
DP_NO_RESUME(func, 00065840) DP_NO_RESUME(at, 0006584C) DP_NO_RESUME(func, 0006585C) DP_NO_RESUME(at, 00065878)
DP_NO_RESUME(at, 0006588C) DP_NO_RESUME(at, 00065890) DP_NO_RESUME(func, 0006589C) DP_NO_RESUME(func, 000658B8)
DP_NO_RESUME(at, 000658F8) DP_NO_RESUME(at, 00065910) DP_NO_RESUME(at, 0006594C) DP_NO_RESUME(at, 0006596C)
DP_NO_RESUME(at, 00065984) DP_NO_RESUME(at, 00065988) DP_NO_RESUME(func, 00065998) DP_NO_RESUME(func, 000659C8)
DP_NO_RESUME(at, 000659E0) DP_NO_RESUME(at, 000659F8) DP_NO_RESUME(at, 000659FC)

// ---- child element update: a0 bundle, a1 element, a2 progress, a3 owner, t0 owner flags ----------

static void psp_body_000650B0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x6519C) {
        r[PSP_V0] = 0;
        psp_frame_leave(kElFrame, 8, 0, kElRa);
        psp_return();
        return;
    }
    if (entry != 0x650B0) psp_unresumable_entry(entry);
    const uint32_t b = r[PSP_A0], e = r[PSP_A1], q = r[PSP_A2], o = r[PSP_A3], flags = r[PSP_T0] & 0xFFFF;
    psp_frame_enter(kElFrame, 8, 0, kElRa);
    const int32_t f = psp_quot((int32_t)q, 32);
    psp_set_args(b, e, q);
    if (psp_call_fn_ret(psp_func_00064604, 0x650B4)) return;
    if (psp_v0() == 0) {
        // Bit 0x8000 tells the object update that this child is no longer active at the given
        // progress.
        r[PSP_V0] = 0x8000;
        psp_frame_leave(kElFrame, 8, 0, kElRa);
        psp_return();
        return;
    }
    const uint32_t rec = psp_read32(e + CE_RECORD);
    const int32_t kind = s16_at(rec + gfx_bundles::element_record::KIND),
                  label = s16_at(rec + gfx_bundles::element_record::ID);
    // Colour elements labelled 0x200 to 0x7FF leave here with result 0, before their tracks or
    // transform are touched. The inner call pops the frame opened above.
    if (kind == (int32_t)gfx_bundles::element_record::COLOUR && label >= 0x200 && label < 0x800) {
        psp_body_000650B0(0x6519C);
        return;
    }
    psp_set_args(b, e, (uint32_t)f);
    if (psp_call_fn_ret(psp_func_00064A34, 0x650B8)) return;
    const uint32_t result = psp_v0() & 0xFFFF;
    const uint32_t mode = psp_read8(o + DO_OPACITY);
    if (mode != 0xFF && psp_read32(DP_OPACITY_SWITCH) != 0 && (flags & DOF_KEEP_OPACITY) == 0) {
        // The owner's mode fills in only where the element has none of its own, which both 0 and
        // 0xFF stand for.
        const uint32_t own = psp_read8(e + CE_OPACITY_MODE);
        if (own == 0 || own == 0xFF) psp_write8(e + CE_OPACITY_MODE, mode);
    }
    psp_set_args(b, e, o);
    if (psp_call_fn_ret(psp_func_00064C04, 0x650BC)) return;
    if (kind == (int32_t)gfx_bundles::element_record::NESTED && s16_at(rec + gfx_bundles::element_record::ARG) < 0)
        psp_write16(e + CE_FLAGS, psp_read16(e + CE_FLAGS) | CEF_OFF);
    if ((flags & DOF_HIDE_LABELLED) && (label & 0x100))
        psp_write16(e + CE_FLAGS, psp_read16(e + CE_FLAGS) | CEF_OFF);
    // Elements that are not nested, or are hidden, end here, so a hidden animation neither creates
    // nor advances its nested object.
    if (kind != (int32_t)gfx_bundles::element_record::NESTED || (psp_read16(e + CE_FLAGS) & CEF_OFF)) {
        r[PSP_V0] = result;
        psp_frame_leave(kElFrame, 8, 0, kElRa);
        psp_return();
        return;
    }
    uint32_t n = psp_read32(e + CE_NESTED);
    if (n == 0) {
        psp_set_args(b, 0, (uint32_t)s16_at(rec + gfx_bundles::element_record::ARG), (uint32_t)s16_at(e + CE_SIZE_X));
        r[PSP_T0] = (uint32_t)s16_at(e + CE_SIZE_Y);
        r[PSP_T1] = psp_read32(e + CE_LAYER);
        if (psp_call_fn_ret(psp_func_00067D28, 0x650C0)) return;
        n = psp_v0();
        if (n == 0) { // no free record: the nested object waits for a later update
            r[PSP_V0] = result;
            psp_frame_leave(kElFrame, 8, 0, kElRa);
            psp_return();
            return;
        }
        // Only the reverse and label-marking flags pass down from the owner; the others start
        // clear.
        psp_write16(n + DO_FLAGS, (flags & DOF_REVERSE) | DOF_NESTED | (flags & DOF_MARK_LABELLED));
        psp_write32(n + DO_POS, 0);
        psp_write16(n + DO_DEPTH, psp_read16(o + DO_DEPTH));
        psp_write32(n + DO_CALLBACK, psp_read32(e + CE_CALLBACK));
    }
    psp_write16(n + DO_VALUE, psp_read16(o + DO_VALUE));
    if (const uint32_t om = psp_read8(o + DO_RECT_MODE); om != 0) {
        // Mode 3 becomes 4 below its owner, so the nested update does not compute a rectangle and
        // keeps the corners copied here.
        const uint32_t nm = om == 3 ? 4 : om;
        psp_write8(n + DO_RECT_MODE, nm);
        psp_set_args(n + DO_CORNERS, o + DO_CORNERS, 16);
        if (psp_call_fn_ret(psp_import_000E4840, 0x650C4)) return;
        psp_write8(e + CE_RECT_MODE, nm);
    }
    psp_write32(e + CE_NESTED, n);
    // Turns the owner's progress into the nested position. With progress 320, first frame 4 and
    // offset 2 this is 320 - 128 + 64 = 256, and a time scale of 50 makes it 512.
    uint32_t p = q - 32u * (uint32_t)s16_at(rec + gfx_bundles::element_record::FIRST);
    if (const int32_t off = s16_at(rec + gfx_bundles::element_record::OFFSET); off != 0) p += 32u * (uint32_t)off;
    int32_t np = psp_quot((int32_t)(p * 100u), s16_at(e + CE_TIME_SCALE));
    // Clamping limits the position only at the end; a negative one passes unchanged.
    if (flags & DOF_CLAMP) {
        const int32_t end = (int32_t)psp_read32(n + DO_END);
        if (end < np) np = end;
    }
    psp_write32(n + DO_POS, (uint32_t)np);
    if (const uint32_t kind_byte = psp_read8(e + CE_KIND); kind_byte != 0) {
        psp_set_args(n, kind_byte, psp_read32(e + CE_HANDLER));
        if (psp_call_fn_ret(psp_func_000689BC, 0x650C8)) return;
    }
    if (const uint32_t om = psp_read8(e + CE_OPACITY_MODE); om != 0) psp_write8(n + DO_OPACITY, om);
    // The element becomes the parent record, so its matrix and alpha must be final by now. Each
    // level of nesting takes 80 + 48 = 128 bytes of guest stack.
    psp_set_args(b, n, e);
    if (psp_call_fn_ret(psp_func_000653EC, 0x650CC)) return;
    r[PSP_V0] = result;
    psp_frame_leave(kElFrame, 8, 0, kElRa);
    psp_return();
}

void psp_func_000650B0() { psp_body_000650B0(0x650B0); }
void psp_func_0006519C() { psp_body_000650B0(0x6519C); }
DP_NO_RESUME(at, 00065108) DP_NO_RESUME(at, 0006512C) DP_NO_RESUME(at, 0006515C) DP_NO_RESUME(at, 00065170)
DP_NO_RESUME(at, 00065174) DP_NO_RESUME(at, 00065180) DP_NO_RESUME(at, 000651CC) DP_NO_RESUME(at, 000651FC)
DP_NO_RESUME(func, 00065200) DP_NO_RESUME(at, 0006520C) DP_NO_RESUME(at, 00065238) DP_NO_RESUME(at, 00065260)
DP_NO_RESUME(at, 000652A0) DP_NO_RESUME(at, 000652D8) DP_NO_RESUME(at, 000652F0) DP_NO_RESUME(at, 00065304)
DP_NO_RESUME(at, 0006530C) DP_NO_RESUME(at, 00065344) DP_NO_RESUME(at, 00065384) DP_NO_RESUME(at, 00065388)
DP_NO_RESUME(at, 000653A0) DP_NO_RESUME(at, 000653AC) DP_NO_RESUME(at, 000653BC)
