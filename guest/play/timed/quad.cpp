// The quad drawer of the note copies: one pool sprite per textured
// quadrilateral, with its texture, colour, blend mode, corners, depth and
// the clip rectangle of the play's frame part 0x201.
#include "guest/play/timed/timed.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/inline/exports.h"

namespace {

// Frame (64 bytes): twelve f32 corners at +0, {x, y} at +48, {w, h} at +56.
enum : uint32_t { QF_CORNERS = 0, QF_XY = 48, QF_WH = 56, QF_SIZE = 64 };

// Turns a signed 16-bit value in sixteenths into whole units. The division is done on integers
// before the cast, so the fraction is lost: 40 gives 2.0, not 2.5.
float sixteenth(uint32_t address) { return (float)psp_quot(tm_s16(address), 16); }

} // namespace

// a0 = the owner, a1 = the quad record.
void psp_func_0006E6F4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t O = r[PSP_A0], Q = r[PSP_A1];
    const uint32_t desc = psp_read32(Q + QD_TEXTURE);
    // A record without a texture leaves before the stack pointer moves, so this exit has no frame
    // to release.
    if (desc == 0) {
        psp_return();
        return;
    }
    r[PSP_SP] -= QF_SIZE;
    const uint32_t sp = r[PSP_SP];
    r[PSP_A0] = files_cache::globals::SPRITE_POOL;
    if (psp_call_site(files_cache::SPRITE_ALLOC, TM_QUAD_DRAW, 1)) return;
    const uint32_t s = psp_v0();
    // When the pool has no sprite the drawing is skipped, but control still reaches the frame
    // release at the end.
    if (s != 0) {
        psp_write32(s + gfx_texture::sprite::FLAGS, psp_read32(s + gfx_texture::sprite::FLAGS) | 0x100);
        psp_write32(s + gfx_texture::sprite::FLAGS, psp_read32(s + gfx_texture::sprite::FLAGS) | 0x200);
        psp_set_args(s, 0x8, 1);
        if (psp_call_site(inlined::SET_FLAGS32, TM_QUAD_DRAW, 2)) return;
        psp_set_args(s, psp_read32(desc + 4), 0);
        if (psp_call_site(gfx_texture::SPRITE_SET_TEXTURE, TM_QUAD_DRAW, 3)) return;
        psp_write32(s + gfx_texture::sprite::COLOUR, psp_read32(Q + QD_COLOUR));
        const uint32_t b = psp_read16(Q + QD_BLEND);
        // Bit 0x2 is tested first and wins: 0x6 gives mode 1, 0x4 gives 2, and a value with
        // neither bit gives 0.
        psp_write8(s + gfx_texture::sprite::BLEND, (b & 0x2) ? 1 : (b & 0x4) ? 2 : 0);
        // Each corner goes from a 4-byte pair of 16-bit values to a 12-byte x, y, z triple. For k
        // = 2 the source is at +8 and the target at +24. The z value stays 0, as the depth is set
        // on the sprite below.
        for (uint32_t k = 0; k < 4; ++k) {
            psp_write_f32(sp + QF_CORNERS + 12 * k, sixteenth(Q + QD_CORNERS + 4 * k));
            psp_write_f32(sp + QF_CORNERS + 12 * k + 4, sixteenth(Q + QD_CORNERS + 4 * k + 2));
            psp_write_f32(sp + QF_CORNERS + 12 * k + 8, 0.0f);
        }
        // The texture values drop their low four bits here, so 293 is passed as 18.
        psp_set_arg_list({s, sp + QF_CORNERS, psp_read16(Q + QD_TEX0) >> 4, psp_read16(Q + QD_TEX1) >> 4,
                          psp_read16(Q + QD_TEX2) >> 4, psp_read16(Q + QD_TEX3) >> 4, 0, 0});
        if (psp_call_site(gfx_texture::SPRITE_SET_QUAD, TM_QUAD_DRAW, 4)) return;
        psp_write_f32(s + gfx_texture::sprite::DEPTH, 18432.0f);
        psp_set_args(psp_read32(gfx_bundles::globals::LAYER_TABLE),
                     psp_read32(psp_read32(O + OW_STATE) + play_context::play_state_record::FRAME_OBJECT), 0x201, 1);
        if (psp_call_site(gfx_display::FIND_CHILD_BY_LABEL, TM_QUAD_DRAW, 5)) return;
        const uint32_t f = psp_v0();
        // Without the frame part the quad stays unclipped.
        if (f != 0) {
            // Corners 0 and 2 are taken as the opposite ends of the clip rectangle. Each edge is
            // cut to whole units before the subtraction: edges at 15 and 32 become 0 and 2, a
            // width of 2, where dividing the difference would give 1.
            const int32_t L = psp_quot(tm_s16(f + gfx_display::child_element::CORNERS), 16),
                          T = psp_quot(tm_s16(f + gfx_display::child_element::CORNER0_Y), 16);
            const int32_t Rr = psp_quot(tm_s16(f + gfx_display::child_element::CORNER2_X), 16),
                          B = psp_quot(tm_s16(f + gfx_display::child_element::CORNER2_Y), 16);
            psp_write_f32(sp + QF_XY, (float)L);
            psp_write_f32(sp + QF_XY + 4, (float)T);
            psp_write_f32(sp + QF_WH, (float)(Rr - L));
            psp_write_f32(sp + QF_WH + 4, (float)(B - T));
            // Both pairs are passed as addresses inside this frame, so the call has to come before
            // the stack pointer is restored.
            psp_set_args(s, sp + QF_XY, sp + QF_WH);
            if (psp_call_site(gfx_texture::SPRITE_SET_CLIP, TM_QUAD_DRAW, 6)) return;
        }
    }
    r[PSP_SP] += QF_SIZE;
    psp_return_to(ra);
}
