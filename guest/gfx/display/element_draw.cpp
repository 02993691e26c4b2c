// Drawing: the element draw record (screen quad, mode bits, texture
// corners, colours) with its screen test, the child elements of an object
// drawn by kind (images through their Sprites, nested animations
// recursively), a bundle's display list, the clearing of an object tree's
// Sprite draw bits, and the quad drawing that hands a record to its Sprite
// (blend mode, colour, corners with a depth, texture rectangle, the pool
// slot marked used this frame).
//
// Frames: the record set-up 16 bytes (s0, s1, ra at +0..+8), its exit
// 0x65E14 returns 0 and pops it; the children's drawing 32 bytes (s0-s3 at
// +0..+12, ra at +16), its epilogue 0x66294 pops it. The other entries keep
// their values in host locals and cannot be resumed.
#include "guest/gfx/display/display.h"
#include "guest/gfx/texture/exports.h"
#include "guest/inline/exports.h"

#include <algorithm>

namespace {

// Draws a bundle's objects as textured quads. The list walk resets the bundle's draw counter and
// passes each object that qualifies to the child walk, which hands the elements on one by one. A
// nested element leads back into the child walk, while an image builds a draw record on its stack
// frame, gets a z from layer and counter, and goes through the depth choice to the quad drawing.
// That last step fills the Sprite and marks its pool slot. The record's Sprite word must be set
// before the quad is drawn.
constexpr uint32_t kRecFrame = 16, kRecRa = 8;
constexpr uint32_t kKidsFrame = 32, kKidsRa = 16;
constexpr uint32_t kImgFrame = 144, kImgClip = 100, kImgFloats = 116, kImgSaved = 128, kImgRa = 140;
// The quad frame holds four corners of three floats at +0..+47, below ra at +60.
constexpr uint32_t kQuadFrame = 64, kQuadRa = 60;
constexpr uint32_t kFrame = 16, kRa = 12;

// ON of 1 sets the Sprite's visible bit and 0 clears it. True means the call finished; on false
// the caller has to return at once.
bool set_bit(uint32_t word, uint32_t on, uint32_t ret) {
    psp_set_args(word, gfx_texture::sprite::FLAG_VISIBLE, on);
    return !psp_call_ret(inlined::SET_FLAGS32, ret);
}

} // namespace

// ---- element draw record: a1 element, a2 record, a3/t0 x, y offsets ------------------------------

static void psp_body_00065C50(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    // The exit expects the set-up's frame to be open, since it pops it. The set-up itself uses it
    // for a quad that is off the screen.
    if (entry == 0x65E14) {
        r[PSP_V0] = 0;
        psp_frame_leave(kRecFrame, 2, 0, kRecRa);
        psp_return();
        return;
    }
    if (entry != 0x65C50) psp_unresumable_entry(entry);
    const uint32_t e = r[PSP_A1], rec = r[PSP_A2], dx = r[PSP_A3], dy = r[PSP_T0];
    psp_frame_enter(kRecFrame, 2, 0, kRecRa);
    // Sign-extended from 16 bits to a full word.
    psp_write32(rec + DR_VALUE, (uint32_t)s16_at(e + CE_VALUE));
    psp_write16(rec + DR_FLAGS, 0x3E0);
    // The quad drawing turns these bits back into a blend mode: element modes 0, 1, 2 and 3 end as
    // Sprite blends 3, 1, 2 and 4. A mode of 4 or more adds no bit and ends as blend 0, as 0x3E0
    // contains none of the four.
    static constexpr uint32_t kModeBit[4] = {0x0001, 0x0002, 0x0004, 0x0800};
    const uint32_t mode = psp_read8(e + CE_OPACITY_MODE);
    psp_write16(rec + DR_FLAGS, psp_read16(rec + DR_FLAGS) | (mode < 4 ? kModeBit[mode] : 0));
    psp_write16(rec + DR_TEXTURE, psp_read16(e + CE_TEXTURE));
    psp_write32(rec + DR_MINUS1, 0xFFFFFFFFu);
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        // The sum is cut to 16 bits when stored and then read back signed, so the bounds below are
        // taken from the values that will really be drawn.
        psp_write16(rec + DR_CORNERS + 4 * i, psp_read16(e + CE_CORNERS + 4 * i) + dx);
        psp_write16(rec + DR_CORNERS + 4 * i + 2, psp_read16(e + CE_CORNERS + 4 * i + 2) + dy);
        const float x = (float)s16_at(rec + DR_CORNERS + 4 * i), y = (float)s16_at(rec + DR_CORNERS + 4 * i + 2);
        // The first corner seeds all four bounds; starting from the zeros above would pull the box
        // towards the origin and hide quads that lie wholly outside.
        if (i == 0 || x < x0) x0 = x;
        if (i == 0 || x > x1) x1 = x;
        if (i == 0 || y < y0) y0 = y;
        if (i == 0 || y > y1) y1 = y;
    }
    // The limits are the 480 x 272 screen in sixteenths: 480 * 16 = 7680 and 272 * 16 = 4352. A
    // box that only touches an edge still passes; one whose right side is at -1 does not. On
    // rejection the texture corners and colours are left unset, so a result of 0 means the record
    // must not be drawn.
    if (x1 < 0.0f || y1 < 0.0f || x0 > 7680.0f || y0 > 4352.0f) {
        psp_body_00065C50(0x65E14);
        return;
    }
    // Sixteen bytes are four corners of two halfwords; the quad drawing reads those at +0, +2, +6
    // and +8.
    psp_set_args(rec + DR_TEXCOORDS, e + CE_TEXCOORDS, 16);
    if (psp_call_fn_ret(psp_import_000E4840, 0x65C54)) return;
    const uint32_t colour = psp_read32(e + CE_COLOUR);
    // All four corners get the element's one colour, and the quad drawing uses only the first.
    for (uint32_t i = 4; i-- > 0;) psp_write32(rec + DR_COLOURS + 4 * i, colour);
    r[PSP_V0] = 1;
    psp_frame_leave(kRecFrame, 2, 0, kRecRa);
    psp_return();
}

void psp_func_00065C50() { psp_body_00065C50(0x65C50); }
void psp_at_00065E14() { psp_body_00065C50(0x65E14); }
DP_NO_RESUME(func, 00065D18) DP_NO_RESUME(at, 00065CA4) DP_NO_RESUME(at, 00065CC0) DP_NO_RESUME(at, 00065CD8)
DP_NO_RESUME(at, 00065CEC) DP_NO_RESUME(at, 00065CF0) DP_NO_RESUME(at, 00065D58) DP_NO_RESUME(at, 00065D68)
DP_NO_RESUME(at, 00065D78) DP_NO_RESUME(at, 00065D88) DP_NO_RESUME(at, 00065DE8)

// ---- all children of an object: a0 bundle, a1 owner -----------------------------------------------

static void psp_body_000661A0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    // Only valid while the child walk's frame is open, because it does nothing but pop that frame
    // and return.
    if (entry == 0x66294) {
        psp_frame_leave(kKidsFrame, 4, 0, kKidsRa);
        psp_return();
        return;
    }
    if (entry != 0x661A0) psp_unresumable_entry(entry);
    const uint32_t b = r[PSP_A0], o = r[PSP_A1];
    uint32_t e = psp_read32(o + DO_CHILDREN);
    // An object without children returns before a frame is opened, so nothing needs popping here.
    if (e == 0) {
        psp_return();
        return;
    }
    psp_frame_enter(kKidsFrame, 4, 0, kKidsRa);
    for (; e != 0; psp_preempt_check()) {
        // Read before the element is drawn, so the walk does not depend on what the draw does to
        // the element's link.
        const uint32_t next = psp_read32(e + CE_LINK);
        // A blend set on the owner replaces the child's own. For a nested element the value is
        // passed on to the nested object, so it reaches the whole subtree; 0 leaves the children
        // as they are.
        if (const uint32_t blend = psp_read8(o + DO_BLEND); blend != 0) psp_write8(e + CE_BLEND, blend);
        const uint32_t flags = psp_read16(o + DO_FLAGS);
        if ((flags & (DOF_OFF | DOF_NO_CHILDREN)) == 0) {
            const uint32_t rec = psp_read32(e + CE_RECORD);
            const bool image = s16_at(rec + gfx_bundles::element_record::KIND) ==
                (int32_t)gfx_bundles::element_record::TEXTURED;
            const uint32_t sprite = psp_read32(e + CE_SPRITE);
            // An image that got no Sprite has no flags word to touch.
            const bool flag_sprite = image && sprite != 0;
            bool draw = true;
            // With this flag, elements whose id has bit 0x100 are left out and their Sprites lose
            // the visible bit: id 0x10B is skipped, id 0x40B is drawn. A drawn image gets the bit
            // back just below.
            if (flags & DOF_MARK_LABELLED) {
                if (flag_sprite && !set_bit(sprite + gfx_texture::sprite::FLAGS, 0, 0x661A4)) return;
                draw = (s16_at(rec + gfx_bundles::element_record::ID) & 0x100) == 0;
            }
            if (draw) {
                if (flag_sprite && !set_bit(sprite + gfx_texture::sprite::FLAGS, 1, 0x661A8)) return;
                psp_set_args(b, o, e);
                if (psp_call_fn_ret(psp_func_000660A0, 0x661AC)) return;
            }
        }
        e = next;
    }
    psp_frame_leave(kKidsFrame, 4, 0, kKidsRa);
    psp_return();
}

void psp_func_000661A0() { psp_body_000661A0(0x661A0); }
void psp_at_00066294() { psp_body_000661A0(0x66294); }
DP_NO_RESUME(func, 000661D0) DP_NO_RESUME(at, 000661DC) DP_NO_RESUME(at, 000661F4) DP_NO_RESUME(at, 00066218)
DP_NO_RESUME(at, 00066220) DP_NO_RESUME(at, 00066248) DP_NO_RESUME(at, 0006624C) DP_NO_RESUME(at, 00066258)
DP_NO_RESUME(at, 00066260) DP_NO_RESUME(at, 00066278) DP_NO_RESUME(at, 0006627C) DP_NO_RESUME(at, 00066288)
DP_NO_RESUME(at, 0006628C)

// ---- one child: a0 bundle, a1 owner, a2 element; v0 = 0 ----------------------------------------------

void psp_func_000660A0() {
    // Chooses by the kind in the element's package record; a kind other than nested or textured
    // draws nothing. The flags are read once, so the tests below see the element as it was on
    // entry.
    uint32_t* r = psp_cpu.gpr;
    const uint32_t b = r[PSP_A0], o = r[PSP_A1], e = r[PSP_A2];
    const uint32_t rec = psp_read32(e + CE_RECORD);
    const uint32_t flags = psp_read16(e + CE_FLAGS);
    psp_frame_enter(kFrame, 3, 0, kRa);
    const int32_t kind = s16_at(rec + gfx_bundles::element_record::KIND);
    // A labelled element carrying the label mark is not drawn at all; it only gets the drawn mark,
    // and this holds even when it is hidden.
    if ((s16_at(rec + gfx_bundles::element_record::ID) & 0x100) && (flags & CEF_LABEL_MARK)) {
        psp_write16(e + CE_FLAGS, flags | CEF_DRAWN_MARK);
    } else if ((flags & CEF_HIDDEN) == 0) {
        if (kind == (int32_t)gfx_bundles::element_record::NESTED) {
            if (const uint32_t nested = psp_read32(e + CE_NESTED); nested != 0) {
                // Stored in the nested object because its own child walk reads the blend from
                // there. It is written even if the nested object is then skipped for its flags.
                if (const uint32_t blend = psp_read8(e + CE_BLEND); blend != 0) psp_write8(nested + DO_BLEND, blend);
                if ((psp_read16(nested + DO_FLAGS) & (DOF_OFF | DOF_NO_CHILDREN)) == 0 && (flags & CEF_OFF) == 0) {
                    psp_set_args(b, nested);
                    if (psp_call_fn_ret(psp_func_000661A0, 0x660A4)) return;
                }
            }
        } else if (kind == (int32_t)gfx_bundles::element_record::TEXTURED) {
            psp_set_args(b, o, e);
            if (psp_call_fn_ret(psp_func_00065E2C, 0x660A8)) return;
        }
    }
    r[PSP_V0] = 0;
    psp_frame_leave(kFrame, 3, 0, kRa);
    psp_return();
}
DP_NO_RESUME(at, 000660E0) DP_NO_RESUME(at, 000660F8) DP_NO_RESUME(at, 00066118) DP_NO_RESUME(at, 00066134)
DP_NO_RESUME(at, 00066164) DP_NO_RESUME(at, 00066168) DP_NO_RESUME(at, 00066184)

// ---- one image element: a0 bundle, a1 owner, a2 element; v0 = 0 --------------------------------------
//
// Frame of 144 bytes: the draw record at +0 (its Sprite word at +64), the
// clip floats at +100..+112, f20, f22, f24 at +116..+124, s0-s2 and ra at
// +128..+140.

void psp_func_00065E2C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t b = r[PSP_A0], o = r[PSP_A1], e = r[PSP_A2];
    psp_frame_enter(kImgFrame, 3, kImgSaved, kImgRa);
    const uint32_t sp = r[PSP_SP];
    // The caller's f20, f22 and f24 are kept in the frame, and the lambda below puts them back
    // before popping it. Each normal way out therefore has to go through done.
    for (uint32_t i = 0; i < 3; ++i) psp_write_f32(sp + kImgFloats + 4 * i, psp_cpu.fpr[20 + 2 * i]);
    auto done = [&] {
        r[PSP_V0] = 0;
        for (uint32_t i = 0; i < 3; ++i) psp_cpu.fpr[20 + 2 * i] = psp_read_f32(sp + kImgFloats + 4 * i);
        psp_frame_leave(kImgFrame, 3, kImgSaved, kImgRa);
        psp_return();
    };
    // The record is built at the bottom of this frame with x and y offsets of 0, so it lives only
    // until done pops the frame.
    psp_set_args(b, e, sp, 0);
    r[PSP_T0] = 0;
    if (psp_call_fn_ret(psp_func_00065C50, 0x65E30)) return;
    // Off the screen nothing is drawn, the counter stays put and the drawn mark at the end is not
    // set.
    if (psp_v0() == 0) {
        done();
        return;
    }
    bool ordinary = true;
    // For an element with a non-zero kind byte the called function sees the element and the record
    // first. A non-zero answer suppresses the ordinary drawing, including the missing-Sprite
    // report.
    if (psp_read8(e + CE_KIND) != 0) {
        psp_set_args(e, sp);
        if (psp_call_fn_ret(psp_func_00068A3C, 0x65E34)) return;
        ordinary = psp_v0() == 0;
    }
    const uint32_t sprite = psp_read32(e + CE_SPRITE);
    if (ordinary && sprite == 0) {
        disp_refuse(DISP_REFUSE_NO_SPRITE, e, 1);
        ordinary = false;
    }
    if (ordinary) {
        // The record set-up does not fill this word, and the quad drawing refuses a record where
        // it is 0.
        psp_write32(sp + DR_SPRITE, sprite);
        const int32_t label = s16_at(psp_read32(e + CE_RECORD) + gfx_bundles::element_record::ID);
        // Ids 0x40B to 0x410 are drawn flat: no clip rectangle, no z from the layer, and no step
        // of the draw counter.
        if (label >= 0x40B && label <= 0x410) {
            psp_set_args(sp, 0);
            if (psp_call_fn_ret(psp_func_000688C4, 0x65E38)) return;
        } else {
            if (psp_read8(o + DO_RECT_MODE) != 0) {
                const int32_t x0 = s16_at(o + DO_CORNERS), y0 = s16_at(o + DO_CORNERS + 2);
                const int32_t x2 = s16_at(o + DO_CORNERS + 8), y2 = s16_at(o + DO_CORNERS + 10);
                const int32_t dx = x2 - x0, dy = y2 - y0;
                // The clip rectangle comes from corners 0 and 2, which lie diagonally, as an
                // origin pair followed by a size pair. With x0 = 160 and x2 = 960 the origin is 10
                // and the width 800 / 16 = 50. Taking the absolute difference keeps the size from
                // going negative.
                psp_write_f32(sp + kImgClip, (float)psp_quot(x0, 16));
                psp_write_f32(sp + kImgClip + 4, (float)psp_quot(y0, 16));
                psp_write_f32(sp + kImgClip + 8, (float)psp_quot(dx < 0 ? -dx : dx, 16));
                psp_write_f32(sp + kImgClip + 12, (float)psp_quot(dy < 0 ? -dy : dy, 16));
                psp_set_args(sprite, sp + kImgClip, sp + kImgClip + 8);
                if (psp_call_ret(gfx_texture::SPRITE_SET_CLIP, 0x65E3C)) return;
            }
            // Layer 2 in a bundle of depth 1 with the counter at 5 gives (2 + 1) * 256 + 5 = 773.
            // Images drawn later in a layer get a higher z, and neighbouring layers keep separate
            // ranges as long as the counter stays below 256.
            const uint32_t d = (psp_read32(o + DO_LAYER) + psp_read32(b + gfx_bundles::graphics_bundle::DEPTH)) * 256u +
                psp_read32(b + gfx_bundles::graphics_bundle::DRAW_COUNTER);
            psp_write_f32(sprite + gfx_texture::sprite::POS_Z, (float)d);
            psp_set_args(sp, psp_read16(e + CE_DEPTH));
            if (psp_call_fn_ret(psp_func_000688C4, 0x65E40)) return;
            // Stepped after the quad, so the image just drawn and the next one do not share a z.
            psp_write32(b + gfx_bundles::graphics_bundle::DRAW_COUNTER,
                        psp_read32(b + gfx_bundles::graphics_bundle::DRAW_COUNTER) + 1);
        }
    }
    // Also reached when the special function took over or the Sprite was missing, so the mark does
    // not prove that a quad was drawn.
    if (const uint32_t f = psp_read16(e + CE_FLAGS); f & 0x8000) psp_write16(e + CE_FLAGS, f | CEF_DRAWN_MARK);
    done();
}
DP_NO_RESUME(at, 00065E6C) DP_NO_RESUME(at, 00065E88) DP_NO_RESUME(at, 00065E90) DP_NO_RESUME(at, 00065EC0)
DP_NO_RESUME(at, 00065EE0) DP_NO_RESUME(at, 00065EFC) DP_NO_RESUME(at, 00065F18) DP_NO_RESUME(at, 00065F34)
DP_NO_RESUME(at, 00065F4C) DP_NO_RESUME(at, 00065FA4) DP_NO_RESUME(at, 00065FCC) DP_NO_RESUME(at, 00066004)
DP_NO_RESUME(at, 00066008) DP_NO_RESUME(at, 0006603C) DP_NO_RESUME(at, 0006604C) DP_NO_RESUME(at, 0006605C)
DP_NO_RESUME(at, 00066064) DP_NO_RESUME(at, 00066068) DP_NO_RESUME(at, 00066078)

// ---- a bundle's display list ---------------------------------------------------------------------------

void psp_func_000662FC() {
    const uint32_t b = psp_cpu.gpr[PSP_A0];
    // Each pass starts counting at 1 again, so an unchanged list gets the same z values every
    // time.
    psp_write32(b + gfx_bundles::graphics_bundle::DRAW_COUNTER, 1);
    psp_frame_enter(kFrame, 0, 0, kRa);
    for (uint32_t o = psp_read32(b + gfx_bundles::graphics_bundle::LIST); o != 0; psp_preempt_check()) {
        const uint32_t next = psp_read32(o + DO_LINK);
        psp_set_args(b, o);
        if (psp_call_fn_ret(psp_func_000662B0, 0x66300)) return;
        o = next;
    }
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}

void psp_func_000662B0() {
    const uint32_t b = psp_cpu.gpr[PSP_A0], o = psp_cpu.gpr[PSP_A1];
    const uint32_t flags = o != 0 ? psp_read16(o + DO_FLAGS) : 0;
    // An object with no flag besides 0x4000 is not drawn, and an object of 0 counts as having
    // none. Nested objects are in the list too but are drawn through their owner's element;
    // without this test they would be drawn twice.
    if ((flags & 0xBFFF) == 0 || (flags & DOF_NESTED) != 0) {
        psp_return();
        return;
    }
    psp_frame_enter(kFrame, 0, 0, kRa);
    psp_set_args(b, o);
    if (psp_call_fn_ret(psp_func_000661A0, 0x662B4)) return;
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}

// Goes through the whole tree without looking at hidden or off flags, so Sprites of elements the
// drawing would skip are cleared too. Drawing an image sets its bit again.
void psp_func_00066358() {
    const uint32_t b = psp_cpu.gpr[PSP_A0], o = psp_cpu.gpr[PSP_A1];
    psp_frame_enter(kFrame, 0, 0, kRa);
    for (uint32_t e = psp_read32(o + DO_CHILDREN); e != 0; e = psp_read32(e + CE_LINK)) {
        const uint32_t sprite = psp_read32(e + CE_SPRITE);
        if (s16_at(psp_read32(e + CE_RECORD) + gfx_bundles::element_record::KIND) ==
                (int32_t)gfx_bundles::element_record::TEXTURED &&
            sprite != 0) {
            if (!set_bit(sprite + gfx_texture::sprite::FLAGS, 0, 0x6635C)) return;
        }
        if (const uint32_t nested = psp_read32(e + CE_NESTED); nested != 0) {
            psp_set_args(b, nested);
            if (psp_call_fn_ret(psp_func_00066358, 0x66360)) return;
        }
        psp_preempt_check();
    }
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}

// ---- quad drawing: a0 draw record, f12 depth -------------------------------------------------------------

void psp_func_00068A98() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t rec = r[PSP_A0];
    const float depth = psp_cpu.fpr[12];
    const uint32_t sprite = psp_read32(rec + DR_SPRITE);
    // The refusal returns normally, without an unwind, so the caller goes on and has to test the
    // Sprite word itself.
    if (sprite == 0) {
        disp_refuse(DISP_REFUSE_NO_SPRITE, rec, 2);
        psp_return();
        return;
    }
    psp_frame_enter(kQuadFrame, 0, 0, kQuadRa);
    const uint32_t sp = r[PSP_SP];
    if (!set_bit(sprite + gfx_texture::sprite::FLAGS, 1, 0x68A9C)) return;
    psp_write8(sprite + gfx_texture::sprite::BLEND, 0);
    psp_write32(sprite + gfx_texture::sprite::COLOUR, psp_read32(rec + DR_COLOURS));
    const uint32_t flags = psp_read16(rec + DR_FLAGS);
    // The first matching bit wins, in the order tested. A record with 0x3E2 has bit 0x0002 and
    // gets blend 1.
    const uint32_t blend = (flags & 0x0001) ? 3 : (flags & 0x0002) ? 1 : (flags & 0x0004) ? 2 : (flags & 0x0800) ? 4 : 0;
    if (blend != 0) psp_write8(sprite + gfx_texture::sprite::BLEND, blend);
    // A depth of -1 is the mark for a flat quad and gives z 0; other depths are in sixteenths, so
    // 40 becomes 2.5.
    const float z = depth == -1.0f ? 0.0f : depth * 0.0625f;
    for (uint32_t k = 0; k < 4; ++k) {
        // Whole-number division drops the fraction: a corner at 1608 lands on 100, not 100.5.
        psp_write_f32(sp + 12 * k, (float)psp_quot(s16_at(rec + DR_CORNERS + 4 * k), 16));
        psp_write_f32(sp + 12 * k + 4, (float)psp_quot(s16_at(rec + DR_CORNERS + 4 * k + 2), 16));
        psp_write_f32(sp + 12 * k + 8, z);
    }
    // Texture corners are unsigned sixteenths cut to whole texels, so 1000 / 16 = 62.5 becomes 62.
    auto texel = [&](uint32_t off) { return psp_trunc_w_s((float)psp_read16(rec + off) * 0.0625f) & 0xFFFF; };
    psp_set_args(sprite, sp, texel(DR_TEXCOORDS), texel(DR_TEXCOORDS + 2));
    // The second u is taken from the third corner (+8) and the second v from the second corner
    // (+6), so the rectangle depends on the order in which the element stores its corners.
    r[PSP_T0] = texel(DR_TEXCOORDS + 8);
    r[PSP_T1] = texel(DR_TEXCOORDS + 6);
    if (psp_call_ret(gfx_texture::SPRITE_SET_QUAD, 0x68AA0)) return;
    psp_frame_leave(kQuadFrame, 0, 0, kQuadRa);
    psp_return();
}

namespace {

// The quad, then the Sprite's pool slot marked used this frame.
void quad_and_mark(float depth, uint32_t ret) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t rec = r[PSP_A0];
    psp_frame_enter(kFrame, 0, 0, kRa);
    psp_cpu.fpr[12] = depth;
    psp_set_args(rec);
    if (psp_call_fn_ret(psp_func_00068A98, ret)) return;
    // The quad drawing comes back normally for a record without a Sprite, so the test is repeated
    // before the slot number is read through the pointer.
    if (const uint32_t sprite = psp_read32(rec + DR_SPRITE); sprite != 0) {
        const int32_t slot = s16_at(sprite + gfx_texture::sprite::SLOT);
        psp_write8(files_cache::globals::SPRITE_POOL + files_cache::sprite_pool::SLOT_SHOW_ONCE +
                       files_cache::sprite_pool::SLOT_SIZE * (uint32_t)slot,
                   1);
    }
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}

// Passes its values on in a1, a2 and f12 with a0 untouched. The function it calls returns at once,
// so nothing is drawn.
void empty_call(uint32_t a1, uint32_t a2, float f12, uint32_t ret) {
    psp_frame_enter(kFrame, 0, 0, kRa);
    psp_cpu.gpr[PSP_A1] = a1;
    psp_cpu.gpr[PSP_A2] = a2;
    psp_cpu.fpr[12] = f12;
    if (psp_call_fn_ret(psp_func_00068DF0, ret)) return;
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}

} // namespace

// The -1 selects z 0 in the quad drawing, while the entry below hands on the depth its caller left
// in f12.
void psp_func_00068CF0() { quad_and_mark(-1.0f, 0x68CF4); }
void psp_func_00068DA0() { quad_and_mark(psp_cpu.fpr[12], 0x68DA4); }

// a0 record, a1 depth as an unsigned integer (0 = flat).
void psp_func_000688C4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t depth = r[PSP_A1];
    psp_frame_enter(kFrame, 0, 0, kRa);
    if (depth == 0) {
        if (psp_call_fn_ret(psp_func_00068CF0, 0x688C8)) return;
    } else {
        psp_cpu.fpr[12] = (float)depth;
        if (psp_call_fn_ret(psp_func_00068DA0, 0x688CC)) return;
    }
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}

// Only a depth of 0 draws here, as a flat quad. Another depth ends in the empty call, which opens
// its own frame, so none is entered before it.
void psp_func_00068948() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t depth = r[PSP_A1];
    if (depth != 0) {
        empty_call(1, r[PSP_A2], (float)depth, 0x6894C);
        return;
    }
    psp_frame_enter(kFrame, 0, 0, kRa);
    if (psp_call_fn_ret(psp_func_00068CF0, 0x68950)) return;
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}

// A2 receives the bit pattern of -1.0 and f12 the same number as a float.
void psp_func_00068998() { empty_call(3, psp_f2u(-1.0f), -1.0f, 0x6899C); }

void psp_func_00068DF0() { psp_return(); }
