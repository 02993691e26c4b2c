// The play screen's per-frame drawing: the fourteen draw passes in their
// fixed order (each reached through its table address), then the badge
// sprite and the two-stage count panel that the renderer keeps itself.
//
// Frame (32 bytes): the badge's position {x, y, 0} at +0, its size {w, h}
// at +16, ra at +28.
#include "guest/play/draw/draw.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/inline/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/params/exports.h"

namespace {

constexpr uint32_t kFrame = 32, kPos = 0, kSize = 16, kRa = 28;
constexpr uint32_t kMiddleFirst = 1, kMiddleEnd = 12;  // passes 2..12 need the display byte

// The object's layer byte picks a 4-byte table entry, so layer 3 is read at offset 12. The unlink
// calls need this bundle along with the object.
uint32_t layer_bundle(uint32_t obj) {
    return psp_read32(gfx_bundles::globals::LAYER_TABLE + 4 * psp_read8(obj + gfx_display::display_object::LT_LAYER));
}

} // namespace

// Every normal exit must pair psp_frame_leave with psp_return_to. A call that reports an unwind is
// the exception: the function then returns at once and does neither.
void psp_func_00074BE8() {
    constexpr uint32_t fn = 0x00074BE8;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0];
    psp_frame_enter(kFrame, 0, 0, kRa);
    const uint32_t sp = r[PSP_SP], st = psp_read32(self + RD_STATE);
    const uint32_t params = psp_read32(self + RD_PARAMETERS);
    for (uint32_t i = 0; i < 14; ++i) {
        // With the byte at 0 the index jumps from 1 to 12, so just entries 0, 12 and 13 of the
        // table run. The byte is read after the first pass, so a change made by that pass counts
        // in the same frame.
        if (i == kMiddleFirst && psp_read8(st + play_context::play_state_record::RUN_STATE) == 0) i = kMiddleEnd;
        // The argument is set again for each pass because a callee may overwrite the argument
        // registers.
        psp_set_args(self);
        if (psp_call_site(PD_PASSES[i], fn, 1 + i)) return;
    }
    uint32_t site = 20;

    // The badge.
    uint32_t badge = psp_read32(self + RD_BADGE);
    if (psp_read8(st + play_context::play_state_record::BADGE_SWITCHES) == 0 &&
        psp_read8(st + play_context::play_state_record::BADGE_SWITCH_B) == 0) {
        if (badge != 0) {
            psp_set_args(sys::globals::SPRITE_POOL, badge);
            if (psp_call_site(files_cache::SPRITE_FREE, fn, site)) return;
            // Clearing the slot keeps the next frame from freeing the same sprite again, and lets
            // a later switch-on allocate a new one.
            psp_write32(self + RD_BADGE, 0);
        }
    } else {
        // Set-up happens just on the frame that allocates; later frames merely raise the visible
        // flag. A failed allocation leaves the slot at 0, so it is tried again next frame while a
        // switch is on.
        if (badge == 0) {
            psp_set_args(sys::globals::SPRITE_POOL, 8);
            if (psp_call_site(files_cache::SPRITE_ALLOC, fn, site + 1)) return;
            badge = r[PSP_V0];
            psp_write32(self + RD_BADGE, badge);
            if (badge == 0) {
                pd_guard(PD_GUARD_NO_SPRITE, "a badge sprite the pool had no room for");
            } else {
                psp_set_args(badge, psp_read32(psp_read32(PLAY_BADGE_TEXTURE_SLOT) + 12), 0);
                if (psp_call_site(gfx_texture::SPRITE_SET_TEXTURE, fn, site + 2)) return;
                psp_write32(badge + gfx_texture::sprite::COLOUR, 0xFFFFFFFFu);
                psp_write8(badge + gfx_texture::sprite::BLEND, 0);
                psp_write_f32(sp + kPos, 387.0f);
                psp_write_f32(sp + kPos + 4, 225.0f);
                psp_write_f32(sp + kPos + 8, 0.0f);
                psp_write_f32(sp + kSize, 94.0f);
                psp_write_f32(sp + kSize + 4, 48.0f);
                psp_set_args(badge, sp + kPos, sp + kSize, 0);
                // psp_set_args has filled the four registers A0 to A3, so the fifth to seventh
                // arguments go in T0 to T2. They must be set after it and before the call.
                r[PSP_T0] = 64;
                r[PSP_T1] = 94;
                r[PSP_T2] = 48;
                if (psp_call_site(gfx_texture::SPRITE_SET_RECT, fn, site + 3)) return;
                // The depth is written after the rectangle call, which was itself handed a depth
                // of 0.
                psp_write_f32(badge + gfx_texture::sprite::POS_Z, 5120.0f);
            }
        }
        if (badge != 0) {
            psp_set_args(badge, gfx_texture::sprite::FLAG_VISIBLE, 1);
            if (psp_call_site(inlined::SET_FLAGS32, fn, site + 4)) return;
        }
    }
    site = 30;

    // The count panel's entry object, then the panel object it hands over to.
    if (psp_read32(self + RD_PENDING) != 0) {
        if (psp_read32(self + RD_ENTRY_SLOT) == 0) {
            psp_set_args(params);
            if (psp_call_site(play_aux::THEME_PART0_LAYER, fn, site)) return;
            // The layer has to be saved here because the next call returns its own result in V0.
            const uint32_t layer = r[PSP_V0];
            psp_set_args(params);
            if (psp_call_site(play_params::COUNT_ENTRY_ELEMENT, fn, site + 1)) return;
            psp_set_args(gfx_bundles::globals::LAYER_TABLE, 0, layer, r[PSP_V0]);
            r[PSP_T0] = 0x4A;
            r[PSP_T1] = 0;
            r[PSP_T2] = 0;
            if (psp_call_site(gfx_bundles::LAYER_TABLE_MOVE, fn, site + 2)) return;
            const uint32_t e = r[PSP_V0];
            psp_write32(self + RD_ENTRY_SLOT, e);
            if (e == 0) {
                pd_guard(PD_GUARD_NO_OBJECT, "a layer move that gave no object");
            } else {
                // Bit 0x8000 marks a new object. The test below finds it in this same frame and
                // replaces the whole flag word with 0x203.
                psp_write16(e + gfx_display::display_object::FLAGS,
                            psp_read16(e + gfx_display::display_object::FLAGS) | 0x8201);
                psp_write16(e + gfx_display::display_object::VALUE, 50);
            }
        }
        const uint32_t e = psp_read32(self + RD_ENTRY_SLOT);
        if (e != 0) {
            const uint32_t flags = psp_read16(e + gfx_display::display_object::FLAGS);
            // The new-object bit is tested first, so a fresh object that also carries 0x2000 is
            // not handed over at once. This function never sets 0x2000 itself; it waits until the
            // bit appears on the entry object.
            if (flags & 0x8000) {
                psp_write16(e + gfx_display::display_object::FLAGS, 0x203);
            } else if (flags & 0x2000) {
                psp_set_args(layer_bundle(e), e);
                if (psp_call_site(gfx_display::UNLINK_OBJECT, fn, site + 3)) return;
                // The slot is emptied before the panel is fetched. Should that fetch give nothing,
                // the next frame starts again with a new entry object, provided RD_PENDING is
                // still set.
                psp_write32(self + RD_ENTRY_SLOT, 0);
                psp_set_args(params);
                if (psp_call_site(play_aux::THEME_PART0_LAYER, fn, site + 4)) return;
                const uint32_t layer = r[PSP_V0];
                psp_set_args(params);
                if (psp_call_site(play_params::COUNT_PANEL_ELEMENT, fn, site + 5)) return;
                // The current panel slot is passed along here, where the entry object's move
                // passes 0.
                psp_set_args(gfx_bundles::globals::LAYER_TABLE, psp_read32(self + RD_PANEL_SLOT), layer, r[PSP_V0]);
                r[PSP_T0] = 0x4B;
                r[PSP_T1] = 0;
                r[PSP_T2] = 0;
                if (psp_call_site(gfx_bundles::LAYER_TABLE_MOVE, fn, site + 6)) return;
                const uint32_t p = r[PSP_V0];
                psp_write32(self + RD_PANEL_SLOT, p);
                if (p == 0) {
                    pd_guard(PD_GUARD_NO_OBJECT, "a layer move that gave no object");
                } else {
                    psp_write16(p + gfx_display::display_object::PIVOT,
                                (uint32_t)((int32_t)psp_read32(p + gfx_display::display_object::RECT1_W) / 32));
                    psp_write16(p + gfx_display::display_object::PLACE, 240);
                    psp_write16(p + gfx_display::display_object::VALUE, 50);
                    // The panel starts fully transparent and is faded in by the code at the end.
                    // Its flag word 0x20B includes bit 0x8, so the check below calls
                    // psp_func_00071CC8 in this same frame.
                    psp_write8(p + gfx_display::display_object::ALPHA, 0);
                    psp_write16(p + gfx_display::display_object::FLAGS, 0x20B);
                }
            }
        }
        const uint32_t p = psp_read32(self + RD_PANEL_SLOT);
        if (p != 0 && (psp_read16(p + gfx_display::display_object::FLAGS) & 0x8)) {
            psp_set_args(self);
            if (psp_call_fn_site(psp_func_00071CC8, fn, site + 7)) return;
        }
    }
    site = 40;

    // The slot is read afresh because the hand-over above may just have filled it.
    const uint32_t p = psp_read32(self + RD_PANEL_SLOT);
    if (p == 0) {
        psp_frame_leave(kFrame, 0, 0, kRa);
        psp_return_to(ra);
        return;
    }
    const float sy = psp_read_f32(st + play_context::play_state_record::FIELD_SCALE_Y);
    // The shift makes up for the field's vertical scale: at 1.0 it is 0, and at 0.5 it is 68.
    psp_write16(p + gfx_display::display_object::PLACE_Y, psp_trunc_w_s((1.0f - sy) * 136.0f));
    psp_write_f32(p + gfx_display::display_object::SCALE,
                  psp_read_f32(st + play_context::play_state_record::FIELD_SCALE));
    psp_write_f32(p + gfx_display::display_object::SCALE_Y,
                  psp_read_f32(st + play_context::play_state_record::FIELD_SCALE_Y));
    if (!(psp_read16(p + gfx_display::display_object::FLAGS) & 0x8)) {
        psp_frame_leave(kFrame, 0, 0, kRa);
        psp_return_to(ra);
        return;
    }
    // The alpha changes by an eighth of the frame step: a step of 64 gives 8, so a full fade takes
    // 32 frames.
    const int32_t d = (int32_t)psp_read32(psp_read32(self + RD_PROGRESS) + data_progress::progress_model::FRAME_STEP) /
        8;
    // Without a committed count the panel fades out and is unlinked at 0. A new panel already has
    // alpha 0, so it outlives its first frame just when RD_COMMITTED is nonzero by this point.
    if (psp_read32(self + RD_COMMITTED) == 0) {
        // The signed 16-bit cast lets the result go below zero: alpha 5 less 8 becomes -3 and ends
        // the fade instead of wrapping to a large value.
        const int32_t now = (int16_t)(psp_read8(p + gfx_display::display_object::ALPHA) - (uint32_t)d);
        if (now <= 0) {
            psp_set_args(layer_bundle(p), p);
            if (psp_call_site(gfx_display::UNLINK_OBJECT, fn, site)) return;
            psp_write32(self + RD_PANEL_SLOT, 0);
        } else {
            psp_write8(p + gfx_display::display_object::ALPHA, (uint32_t)now);
        }
        psp_frame_leave(kFrame, 0, 0, kRa);
        psp_return_to(ra);
        return;
    }
    bool hidden = psp_read32(self + RD_STYLE_ACTIVE) != 0;
    if (!hidden) {
        psp_set_args(self, 0, 1);
        if (psp_call_fn_site(psp_func_00071A28, fn, site + 1)) return;
        // The flag hides the panel unless both preset records carry bit 1 in their first word.
        // Words 3 and 1 share the bit and keep it visible; 2 and 1 do not, and it is hidden.
        hidden = r[PSP_V0] == 1 &&
            ((psp_read32(st + play_context::play_state_record::FLAG_PRESET_2 + PFR_WORD0) &
              psp_read32(st + play_context::play_state_record::FLAG_PRESETS + PFR_WORD0)) &
             1) == 0;
    }
    if (hidden) {
        // Hiding is immediate and keeps the object, so once the cause is gone the panel fades in
        // again from 0.
        psp_write8(p + gfx_display::display_object::ALPHA, 0);
    } else {
        uint32_t now = (psp_read8(p + gfx_display::display_object::ALPHA) + (uint32_t)d) & 0xFFFF;
        // The cap comes before the byte write: 250 plus 8 is stored as 255, where 258 would wrap
        // to 2.
        if (now >= 255) now = 255;
        psp_write8(p + gfx_display::display_object::ALPHA, now);
    }
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return_to(ra);
}
