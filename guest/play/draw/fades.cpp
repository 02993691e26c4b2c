// The frame fade (the play frame fades out while its flag is raised and
// back in after) and the style object, which fades in on its flag and out
// again before it is removed.
#include "guest/play/draw/draw.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"

namespace {

int32_t frame_step(uint32_t self) {
    return (int32_t)psp_read32(psp_read32(self + RD_PROGRESS) + data_progress::progress_model::FRAME_STEP);
}

// *set is written only when the answer is false; on true the caller returns at once.
bool flag0(uint32_t self, uint32_t mask, uint32_t fn, uint32_t site, bool* set) {
    psp_set_args(self, 0, mask);
    if (psp_call_fn_site(psp_func_00071A28, fn, site)) return true;
    *set = psp_cpu.gpr[PSP_V0] == 1;
    return false;
}

} // namespace

void psp_func_0007305C() {
    constexpr uint32_t fn = 0x0007305C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0], st = psp_read32(self + RD_STATE);
    bool set;
    if (flag0(self, 0x1, fn, 1, &set)) return;
    // The fade stays active after the flag drops, until the count is back at 0; that is what lets
    // the frame come back in gradually.
    if (set) psp_write32(self + RD_FRAME_FADE, 1);
    if (psp_read32(self + RD_FRAME_FADE) != 1) { psp_return_to(ra); return; }
    const int32_t s = frame_step(self);
    int32_t n = (int32_t)psp_read32(self + RD_FRAME_FADE_N);
    if (flag0(self, 0x1, fn, 2, &set)) return;
    if (!set) {
        n = (int32_t)((uint32_t)n - (uint32_t)s);
        psp_write32(self + RD_FRAME_FADE_N, (uint32_t)n);
        // The step may carry the count below 0, so it is pinned there. The code still goes on to
        // the opacity below, which writes the final 255 before the fade goes idle.
        if (n <= 0) {
            psp_write32(self + RD_FRAME_FADE_N, 0);
            psp_write32(self + RD_FRAME_FADE, 0);
            psp_write16(self + RD_FADE_COUNTER, 0);
            n = 0;
        }
    } else {
        n = (int32_t)((uint32_t)n + (uint32_t)s);
        psp_write32(self + RD_FRAME_FADE_N, (uint32_t)n);
        if (n > 128) {
            n = 128;
            psp_write32(self + RD_FRAME_FADE_N, 128);
        }
    }
    // The count runs from 0 to 128 and the opacity against it: 0 gives 255, 64 gives 255 - 127 =
    // 128, and 128 gives 0.
    const uint32_t o = 255 - ((uint32_t)(255 * n / 128) & 0xFF);
    psp_write32(st + PSR_FRAME_OPACITY, o);
    // Applying an opacity links the frame anew and walks its parts, so it is done only when the
    // value differs from the one last applied.
    if (psp_read8(self + RD_FRAME_APPLIED) != psp_read32(st + PSR_FRAME_OPACITY)) {
        psp_set_args(self, psp_read32(st + PSR_FRAME_OPACITY) & 0xFF);
        if (psp_call_fn_site(psp_func_00072EF0, fn, 3)) return;
    }
    psp_write8(self + RD_FRAME_APPLIED, psp_read32(st + PSR_FRAME_OPACITY));
    psp_return_to(ra);
}

void psp_func_00073150() {
    constexpr uint32_t fn = 0x00073150;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0], st = psp_read32(self + RD_STATE);
    const uint32_t slot = self + RD_STYLE_SLOT;
    bool set;
    if (flag0(self, 0x4000, fn, 1, &set)) return;
    if (set) {
        psp_write32(self + RD_STYLE_ACTIVE, 1);
        // The object outlives its flag while it fades out. If the flag comes back in that time,
        // the object is kept and the fade turns round from its present count.
        if (psp_read32(slot) == 0) {
            const uint32_t style = psp_read32(psp_read32(self + RD_CONFIG) + PCR_PLAY_STYLE);
            // Style 1 takes element 1, style 2 takes element 0 and other values take element 2.
            const uint32_t e = style == 1 ? 1 : style == 2 ? 0 : 2;
            psp_set_args(gfx_bundles::globals::LAYER_TABLE, 0, 0x1A, e);
            r[PSP_T0] = 0x4E;
            r[PSP_T1] = 0;
            r[PSP_T2] = 0;
            if (psp_call_site(gfx_bundles::LAYER_TABLE_MOVE, fn, 2)) return;
            const uint32_t obj = r[PSP_V0];
            // A 0 is stored too, so a move that gave nothing is tried again on the next pass with
            // the flag up.
            psp_write32(slot, obj);
            if (obj != 0) {
                psp_write16(obj + gfx_display::display_object::FLAGS,
                            psp_read16(obj + gfx_display::display_object::FLAGS) | 0x20E);
                psp_write32(obj + gfx_display::display_object::PARENT,
                            psp_read32(play_scene::globals::SUBOBJECT_SLOT_5) + play_timed::timed_object_owner::HEADER);
                psp_write16(obj + gfx_display::display_object::VALUE, 46);
            } else {
                pd_guard(PD_GUARD_NO_OBJECT, "a layer move that gave no object");
            }
            psp_write32(self + RD_STYLE_N, 0);
        }
    }
    if (psp_read32(self + RD_STYLE_ACTIVE) != 1) { psp_return_to(ra); return; }
    const uint32_t obj = psp_read32(slot);
    if (obj != 0) {
        // The alpha comes from the count before this pass's step, so a new object is first given
        // 0. A count of 960 gives 127.
        int32_t a = 255 * (int32_t)psp_read32(self + RD_STYLE_N) / 1920;
        // During a frame fade the two opacities multiply: 127 under a frame opacity of 128 gives
        // 63.
        if (psp_read32(self + RD_FRAME_FADE) == 1) a = (int32_t)psp_read32(st + PSR_FRAME_OPACITY) * a / 255;
        psp_write8(obj + gfx_display::display_object::ALPHA, (uint32_t)a & 0xFF);
    }
    if (flag0(self, 0x4000, fn, 3, &set)) return;
    const int32_t s = frame_step(self);
    int32_t n = (int32_t)psp_read32(self + RD_STYLE_N);
    if (!set) {
        n = (int32_t)((uint32_t)n - (uint32_t)s);
        psp_write32(self + RD_STYLE_N, (uint32_t)n);
        if (n <= 0) {
            psp_write32(self + RD_STYLE_N, 0);
            psp_write32(self + RD_STYLE_ACTIVE, 0);
            n = 0;
        }
    } else {
        n = (int32_t)((uint32_t)n + (uint32_t)s);
        // Clamped before it is stored, so the alpha above cannot pass 255.
        if (n > 1920) n = 1920;
        psp_write32(self + RD_STYLE_N, (uint32_t)n);
    }
    // A count of 0 alone is not enough: with the flag up and a frame step of 0 it is also 0, but
    // the active mark is still 1 and the object stays.
    if (n == 0 && psp_read32(self + RD_STYLE_ACTIVE) == 0) {
        const uint32_t cur = psp_read32(slot);
        if (cur != 0) {
            // The unlink goes to the bundle of the layer the object is on, read from its layer
            // byte.
            psp_set_args(psp_read32(gfx_bundles::globals::LAYER_TABLE +
                                    4 * psp_read8(cur + gfx_display::display_object::LT_LAYER)),
                         cur);
            if (psp_call_site(gfx_display::UNLINK_OBJECT, fn, 4)) return;
            psp_write32(slot, 0);
        }
    }
    psp_return_to(ra);
}
