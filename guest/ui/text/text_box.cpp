// The text box: the sixteen words of placement and style read out to a
// record or set from one, and the apply step that carries the pending
// changes into each element's Sprite (or an element's own colour) and then
// clears the pending bits.
#include "guest/ui/text/text.h"
#include "guest/gfx/texture/exports.h"

// ---- get record: a0 text, a1 record -------------------------------------------------------

void psp_func_0000900C() {
    const uint32_t t = psp_cpu.gpr[PSP_A0], rec = psp_cpu.gpr[PSP_A1];
    // The fields from TXO_POS at 32 to TXO_ROTATION at 88 are 15 adjacent words, and the colour at
    // 92 follows as word 15. The record mirrors that stretch, so moving a field within it changes
    // the record's layout too.
    for (uint32_t i = 0; i < 15; ++i) psp_write_f32(rec + 4 * i, psp_read_f32(t + TXO_POS + 4 * i));
    psp_write32(rec + 60, psp_read32(t + TXO_COLOUR));
    psp_return();
}

// ---- set record: a0 text, a1 record --------------------------------------------------------
//
// t0 = the old base colour, t1 = the old colour, t2 = the new colour; the
// branch 0x9124 stores the new colour in the base colour alone.

static void psp_body_00009090(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t t = r[PSP_A0];
    if (entry == 0x9090) {
        const uint32_t rec = r[PSP_A1];
        // No pending bit is raised here, and the apply step copies only the groups whose bit is
        // set.
        for (uint32_t i = 0; i < 15; ++i) psp_write_f32(t + TXO_POS + 4 * i, psp_read_f32(rec + 4 * i));
        r[PSP_T0] = psp_read32(t + TXO_BASE_COLOUR);
        r[PSP_T1] = psp_read32(t + TXO_COLOUR);
        r[PSP_T2] = psp_read32(rec + 60);
        // Equal colours mean that no colour tag is in force, so both change. With base 0xFFFFFFFF
        // and colour 0xFF6666FF the tag's colour stays, and the new one waits in the base until
        // the closing tag copies it back. The test needs the old base, hence the store of the base
        // comes last.
        if (r[PSP_T0] == r[PSP_T1]) psp_write32(t + TXO_COLOUR, r[PSP_T2]);
    } else if (entry != 0x9124) {
        psp_unresumable_entry(entry);
    }
    psp_write32(t + TXO_BASE_COLOUR, r[PSP_T2]);
    psp_return();
}

void psp_func_00009090() { psp_body_00009090(0x9090); }
void psp_at_00009124() { psp_body_00009090(0x9124); }

// ---- apply pending changes: a0 text ------------------------------------------------------
//
// 96-byte frame: the clip pairs at +0 and +8; s0-s7 from +56, fp at +88,
// ra at +92. The walk keeps s0 = text, s1 = element, s2 = its index, s3 =
// the element's Sprite and s4 = the flags word read for it.

namespace {

// The saves fill the frame exactly: 56 + 8 * 4 for s0 to s7, then fp and ra, make 96. The three
// numbers must change together.
constexpr uint32_t kFrame = 96, kSaveAt = 56;

void copy_f32(uint32_t to, uint32_t from, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) psp_write_f32(to + 4 * i, psp_read_f32(from + 4 * i));
}

} // namespace

static void psp_body_00009130(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t at = entry;
    for (;;) {
        // At the 0x9130 entry s0 still belongs to the caller, so that case reads s0 directly after
        // setting it and goes round the loop before t is used.
        const uint32_t t = r[PSP_S0];
        switch (at) {
        case 0x9130:
            txt_frame_enter(kFrame, 8, kSaveAt);
            r[PSP_S0] = r[PSP_A0];
            r[PSP_S1] = psp_read32(r[PSP_S0] + TXO_FIRST);
            r[PSP_S2] = 0;
            // An empty text skips the walk but still has its pending bits cleared.
            at = psp_read32(r[PSP_S0] + TXO_COUNT) == 0 ? 0x9380 : 0x918C;
            continue;
        case 0x918C:
            if (r[PSP_S1] == 0) {
                txt_refuse(TXT_REFUSE_SHORT_LIST, t, r[PSP_S2]);
                at = 0x9380;
                continue;
            }
            r[PSP_S3] = psp_read32(r[PSP_S1] + TXE_OWN_SPRITE);
            r[PSP_S4] = psp_read32(t + TXO_FLAGS);
            // An element without a sprite can take only the colour, which it stores in its own
            // field.
            if (r[PSP_S3] == 0) {
                at = 0x9348;
                continue;
            }
            if ((r[PSP_S4] & TXF_CLIP) == 0) {
                at = 0x91D8;
                continue;
            }
            // The clip call takes two addresses, so the pairs are laid out in the first 16 bytes
            // of the frame, clear of the saved registers at +56.
            copy_f32(r[PSP_SP], t + TXO_CLIP_XY, 2);
            copy_f32(r[PSP_SP] + 8, t + TXO_CLIP_WH, 2);
            psp_set_args(r[PSP_S3], r[PSP_SP], r[PSP_SP] + 8);
            if (psp_call_ret(gfx_texture::SPRITE_SET_CLIP, 0x91D0)) return;
            [[fallthrough]];
        case 0x91D0:
            // The flags are read again after the call, since s4 decides all the remaining copies
            // for this element.
            r[PSP_S4] = psp_read32(t + TXO_FLAGS);
            [[fallthrough]];
        case 0x91D8:
            if (r[PSP_S4] & TXF_POS) copy_f32(r[PSP_S3] + gfx_texture::sprite::POS, t + TXO_POS, 3);
            [[fallthrough]];
        case 0x921C:
            // The sprite gets the caller's offset plus the alignment, which is why both kinds of
            // setter raise this one bit. A width of 120 centred in 200 gives an alignment of 40,
            // and with an offset of 5 the sprite receives 45.
            if (r[PSP_S4] & TXF_OFFSET)
                for (uint32_t i = 0; i < 3; ++i)
                    psp_write_f32(r[PSP_S3] + gfx_texture::sprite::OFFSET + 4 * i,
                                  psp_read_f32(t + TXO_OFFSET + 4 * i) + psp_read_f32(t + TXO_ALIGN + 4 * i));
            [[fallthrough]];
        case 0x9278:
            if (r[PSP_S4] & TXF_SCALE) copy_f32(r[PSP_S3] + gfx_texture::sprite::SCALE_X, t + TXO_SCALE, 2);
            [[fallthrough]];
        case 0x92AC:
            if (r[PSP_S4] & TXF_ROTATION)
                psp_write_f32(r[PSP_S3] + gfx_texture::sprite::ROTATION, psp_read_f32(t + TXO_ROTATION));
            [[fallthrough]];
        case 0x92C8:
            // Elements with their own colour keep it. The others take the base colour, because the
            // current colour may still be one set by a tag.
            if ((r[PSP_S4] & TXF_COLOUR) && (psp_read32(r[PSP_S1] + TXE_FLAGS) & TXE_OWN_COLOUR) == 0)
                psp_write32(r[PSP_S3] + gfx_texture::sprite::COLOUR, psp_read32(t + TXO_BASE_COLOUR));
            [[fallthrough]];
        case 0x92F4:
            if (r[PSP_S4] & TXF_SCROLL) copy_f32(r[PSP_S3] + gfx_texture::sprite::SHIFT, t + TXO_SCROLL, 2);
            [[fallthrough]];
        case 0x9328:
            if (r[PSP_S4] & TXF_DISPLAY_CHANGED) {
                // The changed bit comes from s4, but the state to apply is read from the live
                // flags word.
                const uint32_t on = (psp_read32(t + TXO_FLAGS) & TXF_DISPLAY) != 0 ? 1 : 0;
                if (!txt_set_bits(r[PSP_S3] + gfx_texture::sprite::FLAGS, gfx_texture::sprite::FLAG_CLIP_LOCAL, on,
                                  0x9340))
                    return;
            }
            at = 0x936C;
            continue;
        case 0x9340:
            at = 0x936C;
            continue;
        case 0x9348:
            if ((r[PSP_S4] & TXF_COLOUR) && (psp_read32(r[PSP_S1] + TXE_FLAGS) & TXE_OWN_COLOUR) == 0)
                psp_write32(r[PSP_S1] + TXE_COLOUR, psp_read32(t + TXO_BASE_COLOUR));
            [[fallthrough]];
        case 0x936C:
        case 0x9370:
            r[PSP_S2] = r[PSP_S2] + 1;
            r[PSP_S1] = psp_read32(r[PSP_S1] + TXE_NEXT);
            // The count is read anew for each element, and the walk goes on only while the index
            // is below it.
            if (r[PSP_S2] < psp_read32(t + TXO_COUNT)) {
                psp_preempt_check();
                at = 0x918C;
                continue;
            }
            [[fallthrough]];
        case 0x9380:
            // The bits are cleared only after the walk, because every element tests the same word;
            // clearing them earlier would leave the later elements unchanged.
            if (!txt_set_bits(t + TXO_FLAGS, TXF_PENDING, 0, 0x9398)) return;
            [[fallthrough]];
        case 0x9398:
            // TXF_PENDING covers 0x400 to 0x10000, and the display bit 0x100000 lies outside it,
            // so it needs a call of its own.
            if (!txt_set_bits(t + TXO_FLAGS, TXF_DISPLAY_CHANGED, 0, 0x93A8)) return;
            [[fallthrough]];
        case 0x93A8:
            txt_frame_leave(kFrame, 8, kSaveAt);
            psp_return();
            return;
        default:
            psp_unresumable_entry(entry);
        }
    }
}

void psp_func_00009130() { psp_body_00009130(0x9130); }
// This entry and those below continue a walk in progress: the frame must be open and s0 to s4 must
// hold what their case reads.
void psp_func_0000918C() { psp_body_00009130(0x918C); }
#define TXT_APPLY_AT(a) void psp_at_##a() { psp_body_00009130(0x##a); }
TXT_APPLY_AT(00009380) TXT_APPLY_AT(00009398) TXT_APPLY_AT(000093A8) TXT_APPLY_AT(000091D0)
TXT_APPLY_AT(000091D8) TXT_APPLY_AT(0000921C) TXT_APPLY_AT(00009278) TXT_APPLY_AT(000092AC)
TXT_APPLY_AT(000092C8) TXT_APPLY_AT(000092F4) TXT_APPLY_AT(00009328) TXT_APPLY_AT(00009340)
TXT_APPLY_AT(00009348) TXT_APPLY_AT(0000936C) TXT_APPLY_AT(00009370)
#undef TXT_APPLY_AT
