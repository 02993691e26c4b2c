// The animation stepping of a bundle's display list and of one object
// (transform first, then the position advanced by the frame step scaled by
// the object's speed, looping, finishing or leaving the list at the end),
// and the animation ranges: set a range, the whole animation, a part's
// frame range, the part of a label, and playing or showing a part.
//
// The object step's frame (32 bytes): s0-s3 at +0..+12, ra at +16; its
// epilogue 0x65BEC pops it. The list step's frame (16 bytes): s0, s1, ra at
// +0, +4, +8; its epilogue 0x65C3C pops it. The other entries keep their
// values (the saved frame step among them) in host locals and cannot be
// resumed.
#include "guest/gfx/display/display.h"
#include "guest/gfx/bundles/exports.h"

namespace {

constexpr uint32_t kStepFrame = 32, kStepRa = 16;
constexpr uint32_t kListFrame = 16, kListRa = 8;
constexpr uint32_t kRangeFrame = 32, kRangeRec = 16, kRangeRa = 28;

} // namespace

// ---- object step: a0 bundle, a1 object --------------------------------------------------------------

static void psp_body_00065A4C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x65BEC) {
        psp_frame_leave(kStepFrame, 4, 0, kStepRa);
        psp_return();
        return;
    }
    if (entry != 0x65A4C) psp_unresumable_entry(entry);
    const uint32_t b = r[PSP_A0], o = r[PSP_A1];
    const uint32_t flags = psp_read16(o + DO_FLAGS);
    if ((flags & 0xBFFF) == 0 || (flags & (DOF_OFF | DOF_FINISHED | DOF_NO_STEP | DOF_NESTED)) != 0) {
        psp_return();
        return;
    }
    psp_frame_enter(kStepFrame, 4, 0, kStepRa);
    psp_set_args(b, o, psp_read32(o + DO_PARENT));
    if (psp_call_fn_ret(psp_func_000653EC, 0x65A50)) return;
    const uint32_t saved = psp_read32(gfx_bundles::globals::STEP_AMOUNT);
    if (const uint32_t speed = psp_read32(o + DO_SPEED); speed != 100)
        psp_write32(gfx_bundles::globals::STEP_AMOUNT, (uint32_t)psp_quot((int32_t)(saved * speed), 100));
    uint32_t now = psp_read16(o + DO_FLAGS);
    if (now & DOF_PLAYING) {
        const int32_t step = (int32_t)psp_read32(gfx_bundles::globals::STEP_AMOUNT),
                      pos = (int32_t)psp_read32(o + DO_POS);
        const int32_t start = (int32_t)psp_read32(o + DO_START), end = (int32_t)psp_read32(o + DO_END);
        bool ended = false;
        if ((now & DOF_REVERSE) == 0) {
            if (pos < end) {
                const int32_t next = (int32_t)((uint32_t)pos + (uint32_t)step);
                psp_write32(o + DO_POS, (uint32_t)(next < end ? next : end));
            } else {
                ended = true;
                if (now & DOF_LOOP) {
                    psp_write32(o + DO_POS, (uint32_t)start);
                } else {
                    psp_write16(o + DO_FLAGS, now | DOF_FINISHED);
                    psp_write32(o + DO_POS, (uint32_t)end);
                }
            }
        } else if (start < pos) {
            const int32_t next = (int32_t)((uint32_t)pos - (uint32_t)step);
            psp_write32(o + DO_POS, (uint32_t)(next > start ? next : start));
        } else {
            ended = true;
            if (now & DOF_LOOP) {
                psp_write32(o + DO_POS, (uint32_t)end - 1u);
            } else {
                psp_write16(o + DO_FLAGS, now | DOF_FINISHED);
                psp_write32(o + DO_POS, (uint32_t)start);
            }
        }
        now = psp_read16(o + DO_FLAGS);
        if (ended && (now & DOF_LEAVE_AT_END)) {
            psp_set_args(b, o);
            if (psp_call_fn_ret(psp_func_00067B60, 0x65A54)) return;
        }
    }
    psp_write32(gfx_bundles::globals::STEP_AMOUNT, saved);
    psp_frame_leave(kStepFrame, 4, 0, kStepRa);
    psp_return();
}

void psp_func_00065A4C() { psp_body_00065A4C(0x65A4C); }
void psp_at_00065BEC() { psp_body_00065A4C(0x65BEC); }
DP_NO_RESUME(at, 00065AB0) DP_NO_RESUME(at, 00065AE4) DP_NO_RESUME(at, 00065B30) DP_NO_RESUME(at, 00065B48)
DP_NO_RESUME(at, 00065B64) DP_NO_RESUME(at, 00065B6C) DP_NO_RESUME(at, 00065B98) DP_NO_RESUME(at, 00065BB0)
DP_NO_RESUME(at, 00065BCC) DP_NO_RESUME(at, 00065BD0) DP_NO_RESUME(at, 00065BE8)

// ---- list step: a0 bundle ---------------------------------------------------------------------------

static void psp_body_00065C08(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x65C3C) {
        psp_frame_leave(kListFrame, 2, 0, kListRa);
        psp_return();
        return;
    }
    if (entry != 0x65C08) psp_unresumable_entry(entry);
    const uint32_t b = r[PSP_A0];
    psp_frame_enter(kListFrame, 2, 0, kListRa);
    for (uint32_t o = psp_read32(b + gfx_bundles::graphics_bundle::LIST); o != 0; o = psp_read32(o + DO_LINK)) {
        psp_set_args(b, o);
        if (psp_call_fn_ret(psp_func_00065A4C, 0x65C0C)) return;
        psp_preempt_check();
    }
    psp_frame_leave(kListFrame, 2, 0, kListRa);
    psp_return();
}

void psp_func_00065C08() { psp_body_00065C08(0x65C08); }
void psp_at_00065C3C() { psp_body_00065C08(0x65C3C); }
DP_NO_RESUME(func, 00065C28) DP_NO_RESUME(at, 00065C30)

// ---- ranges: a0 bundle, a1 object ----------------------------------------------------------------------

// a2 first frame, a3 last frame (low 16 bits, signed).
void psp_func_000667B4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t o = r[PSP_A1];
    const uint32_t first = (uint32_t)(int32_t)(int16_t)r[PSP_A2] << 5;
    const uint32_t last = (uint32_t)(int32_t)(int16_t)r[PSP_A3] << 5;
    psp_write32(o + DO_START, first);
    psp_write32(o + DO_POS, first);
    psp_write32(o + DO_END, last);
    if (psp_read16(o + DO_FLAGS) & DOF_REVERSE) psp_write32(o + DO_POS, last);
    psp_return();
}

void psp_func_0006677C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t b = r[PSP_A0], o = r[PSP_A1];
    psp_write32(o + DO_START, 0);
    psp_write32(o + DO_POS, 0);
    const uint32_t d = psp_read32(o + DO_ENTRY);
    const int32_t n = s16_at(o + DO_ANIM);
    uint32_t end = 0;
    psp_frame_enter(kRangeFrame, 0, 0, kRangeRa);
    if (dp_anim_known(d, n)) {
        psp_set_args(b, d, (uint32_t)n);
        if (psp_call_ret(gfx_bundles::PACKAGE_ANIMATION_LENGTH, 0x66780)) return;
        end = psp_v0();
    } else {
        disp_refuse(DISP_REFUSE_ANIMATION, (uint32_t)n, psp_read32(d + gfx_bundles::package_descriptor::ANIMS));
    }
    psp_write32(o + DO_END, end);
    psp_frame_leave(kRangeFrame, 0, 0, kRangeRa);
    psp_return();
}

// a2 part index, a3 frame range record {s16 first, s16 last}.
void psp_func_00066750() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t b = r[PSP_A0], o = r[PSP_A1], k = r[PSP_A2], rec = r[PSP_A3];
    const uint32_t d = psp_read32(o + DO_ENTRY);
    const int32_t n = s16_at(o + DO_ANIM);
    if (!dp_anim_known(d, n)) {
        disp_refuse(DISP_REFUSE_ANIMATION, (uint32_t)n, psp_read32(d + gfx_bundles::package_descriptor::ANIMS));
        psp_write16(rec, 0);
        psp_write16(rec + 2, 0);
        psp_return();
        return;
    }
    psp_frame_enter(kRangeFrame, 0, 0, kRangeRa);
    psp_set_args(b, d, (uint32_t)n, k);
    r[PSP_T0] = rec;
    if (psp_call_ret(gfx_bundles::ANIMATION_ELEMENT_FRAMES, 0x66754)) return;
    psp_frame_leave(kRangeFrame, 0, 0, kRangeRa);
    psp_return();
}

// a2 label: v0 = the part index or -1.
void psp_func_000667F4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t b = r[PSP_A0], o = r[PSP_A1], label = r[PSP_A2];
    const uint32_t d = psp_read32(o + DO_ENTRY);
    const int32_t n = s16_at(o + DO_ANIM);
    if (!dp_anim_known(d, n)) {
        disp_refuse(DISP_REFUSE_ANIMATION, (uint32_t)n, psp_read32(d + gfx_bundles::package_descriptor::ANIMS));
        r[PSP_V0] = 0xFFFFFFFFu;
        psp_return();
        return;
    }
    psp_frame_enter(kRangeFrame, 0, 0, kRangeRa);
    psp_set_args(b, d, (uint32_t)n, label);
    if (psp_call_ret(gfx_bundles::ANIMATION_FIND_ELEMENT, 0x667F8)) return;
    psp_frame_leave(kRangeFrame, 0, 0, kRangeRa);
    psp_return();
}

namespace {

// The part's frame range into the frame's record, then the range set to it.
bool show_range(uint32_t b, uint32_t o, uint32_t k, uint32_t flags_and, uint32_t flags_or, bool flags_first,
                uint32_t ret) {
    const uint32_t rec = psp_cpu.gpr[PSP_SP] + kRangeRec;
    psp_write16(rec, 0);
    psp_write16(rec + 2, 0);
    psp_set_args(b, o, k, rec);
    if (psp_call_fn_ret(psp_func_00066750, ret)) return false;
    const uint32_t f = psp_read16(o + DO_FLAGS);
    if (flags_first) psp_write16(o + DO_FLAGS, (f & flags_and) | flags_or);
    psp_set_args(b, o, psp_read16(rec), psp_read16(rec + 2));
    if (psp_call_fn_ret(psp_func_000667B4, ret + 4)) return false;
    if (!flags_first) psp_write16(o + DO_FLAGS, (psp_read16(o + DO_FLAGS) & flags_and) | flags_or);
    return true;
}

bool label_part(uint32_t b, uint32_t o, uint32_t label, uint32_t ret, int32_t* k) {
    psp_set_args(b, o, label);
    if (psp_call_fn_ret(psp_func_000667F4, ret)) return false;
    *k = (int32_t)psp_v0();
    return true;
}

} // namespace

// a2 label: play that part's range from its first frame, flags exactly 3.
void psp_func_0006681C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t b = r[PSP_A0], o = r[PSP_A1], label = r[PSP_A2];
    psp_frame_enter(kRangeFrame, 0, 0, kRangeRa);
    int32_t k = 0;
    if (!label_part(b, o, label, 0x66820, &k)) return;
    if (k >= 0 && !show_range(b, o, (uint32_t)k, 0, DOF_SHOWN | DOF_PLAYING, true, 0x66824)) return;
    psp_frame_leave(kRangeFrame, 0, 0, kRangeRa);
    psp_return();
}

static bool show_part(uint32_t b, uint32_t o, int32_t k, uint32_t ret) {
    if (k < 0) return true;
    return show_range(b, o, (uint32_t)k, 0xDFFD, DOF_SHOWN, false, ret);
}

// a2 part index: show its range, stopped.
void psp_func_000668BC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t b = r[PSP_A0], o = r[PSP_A1], k = r[PSP_A2];
    psp_frame_enter(kRangeFrame, 0, 0, kRangeRa);
    if (!show_part(b, o, (int32_t)k, 0x668C0)) return;
    psp_frame_leave(kRangeFrame, 0, 0, kRangeRa);
    psp_return();
}

// a2 label: show that part's range, stopped.
void psp_func_0006693C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t b = r[PSP_A0], o = r[PSP_A1], label = r[PSP_A2];
    psp_frame_enter(kRangeFrame, 0, 0, kRangeRa);
    int32_t k = 0;
    if (!label_part(b, o, label, 0x66940, &k)) return;
    if (k >= 0) {
        psp_set_args(b, o, (uint32_t)k);
        if (psp_call_fn_ret(psp_func_000668BC, 0x66944)) return;
    }
    psp_frame_leave(kRangeFrame, 0, 0, kRangeRa);
    psp_return();
}
