// The lane key guide: the icons of each lane's buttons, set up from the key
// layout in force, shown and hidden with SELECT, placed with the play screen
// every frame, and its icon file and sprites.
#include "guest/play/lanes/lanes.h"
#include "guest/play/lanes/lanes_entries.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

// Keeps one guide record with the icon file, a position for each lane and up to two icon slots per
// lane. The file has to be loaded first, because set-up gives its handle to every sprite it
// allocates. Set-up then turns the key layout into slots and leaves the guide hidden. The frame
// step moves and colours the sprites from those slots, and teardown walks the same slots to free
// them before it releases the file. The shown and done bytes let a hidden guide skip its frame
// work.
LN_GUIDE_PIECES(LN_PIECE)

namespace {
// The Y and X arrays hold nine 16-bit values each, 18 bytes, so 0x64, 0x76 and 0x88 follow one
// another without a gap. A different lane count would move all of them.
constexpr uint32_t KG_STATE = 0x00, KG_SETTINGS = 0x04, KG_LANE_INPUT = 0x08, KG_HASH = 0x0C, KG_DATA = 0x10,
                   KG_ZERO = 0x14, KG_DONE = 0x18, KG_SHOWN = 0x1C, KG_Y = 0x64, KG_X = 0x76, KG_LANES = 0x88;
// A lane record is a 4-byte head with the icon count plus two slots of 76 bytes, 156 in all. A
// slot is 8 bytes of its own and a 68-byte icon that ends with the sprite word at 0x40.
constexpr uint32_t KG_CLEAR_BYTES = 1512, KG_LANE_SIZE = 156, KG_SLOTS = 4, KG_SLOT_SIZE = 76;
constexpr uint32_t SLOT_DX = 0, SLOT_DY = 2, SLOT_INDEX = 4, SLOT_ICON = 8;
constexpr uint32_t IC_COLOUR = 0x00, IC_W04 = 0x04, IC_W08 = 0x08, IC_X = 0x10, IC_Y = 0x12, IC_W = 0x14, IC_H = 0x16,
                   IC_CORNERS = 0x20, IC_SPRITE = 0x40;
constexpr uint32_t kIconEntries = 14;

uint32_t lane_record(uint32_t g, uint32_t i) { return g + KG_LANES + KG_LANE_SIZE * i; }
uint32_t slot_at(uint32_t g, uint32_t i, uint32_t k) { return lane_record(g, i) + KG_SLOTS + KG_SLOT_SIZE * k; }
// A lane record holds two icon slots.
uint32_t icon_count(uint32_t g, uint32_t i) {
    // A third slot would begin at offset 156, which is the next lane's count, so larger counts are
    // cut to 2. Negative counts read as 0.
    const int32_t n = s16at(lane_record(g, i));
    if (n > 2) {
        ln_guard(LN_GUARD_ICONS, "key guide lane with more than two icons");
        return 2;
    }
    return n > 0 ? (uint32_t)n : 0;
}
} // namespace

// Builds the slots of every lane enabled for the current play style. It does not free sprites from
// an earlier set-up, so teardown has to come between two runs.
void psp_func_00076E1C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t g = r[PSP_A0], ra = r[PSP_RA];
    r[PSP_SP] -= 16;
    const uint32_t sp = r[PSP_SP];
    const uint32_t ctx = psp_read32(PLAY_CONTEXT_PTR);
    psp_write32(g + KG_STATE, ctx + PC_STATE);
    psp_write32(g + KG_SETTINGS, ctx + PC_CONFIG);
    psp_write32(g + KG_LANE_INPUT, psp_read32(play_scene::globals::SUBOBJECT_SLOT_3));
    psp_write8(g + KG_DONE, 0);
    psp_write32(g + KG_ZERO, 0);
    // Clears from the shown byte at 0x1C to the end of the ninth lane record: 28 + 1512 = 1540 =
    // 136 + 9 * 156. The file handle and data pointer lie below that range and survive.
    if (psp_call_fn_ret(psp_import_000E4838, 0x76E90, {g + KG_SHOWN, 0, KG_CLEAR_BYTES, 0, 0, 0, 0})) return;
    const uint32_t style = psp_read32(psp_read32(g + KG_SETTINGS) + PCR_PLAY_STYLE) & 0xFF;
    if (psp_call_fn_ret(psp_func_00075110, 0x76EA4, {psp_read32(g + KG_LANE_INPUT), style, 0, 0, 0, 0, 0})) return;
    const uint32_t mask = psp_v0();
    if (psp_call_fn_ret(psp_func_000750F4, 0x76EBC, {psp_read32(g + KG_LANE_INPUT), style, 0, 0, 0, 0, 0})) return;
    const uint32_t layout = psp_v0();
    for (uint32_t i = 0; i < LANES; ++i) {
        psp_preempt_check();
        psp_write16(g + KG_Y + 2 * i, 220);
        // Stored as -1, which the frame step and teardown both skip. A disabled lane, or one
        // without buttons, keeps it.
        psp_write16(g + KG_X + 2 * i, 0xFFFF);
        psp_write16(lane_record(g, i), 0);
        if (!(mask & (1u << i))) continue;
        const uint32_t buttons = psp_read32(layout + 4 * i);
        if (buttons == 0) continue;
        uint32_t n = 0;
        bool placed = true;
        // Icons are taken in table order, not in the order of the button bits, and the search ends
        // at the second match.
        for (uint32_t j = 0; j < kIconEntries && n < 2; ++j) {
            if (!(buttons & psp_read32(LN_KEY_ICONS + 8 * j))) continue;
            if (n == 0) {
                // A lane whose anchor is not found keeps x = -1 and takes no
                // icons: hidden, and with no sprites for a teardown to miss.
                const uint32_t frame = psp_read32(psp_read32(g + KG_STATE) + PSR_FRAME_ROOT);
                placed = false;
                if (frame != 0) {
                    // The lookup writes the anchor position to the 16-byte stack frame opened
                    // above. It runs once per lane, at the first matching icon, so a lane with no
                    // match never asks.
                    psp_set_arg_list({ln_bundle_of(frame), frame, sx16(psp_read16(LN_ELEMENT_KEYS + 2 * i)), sp,
                                      0, 0, 0});
                    if (psp_call_ret(gfx_display::LABELLED_CHILD_POSITION, 0x76FA8)) return;
                    // The lookup answers 1 or 2 when it finds the element, -1 when not.
                    placed = (int32_t)psp_v0() >= 0;
                }
                if (!placed) break;
                // An anchor at 100 puts the lane's icons at 93.
                psp_write16(g + KG_X + 2 * i, (uint32_t)(s16at(sp) - 7));
            }
            psp_write16(slot_at(g, i, n) + SLOT_INDEX, j);
            ++n;
            psp_write16(lane_record(g, i), n);
        }
        const int32_t x = s16at(g + KG_X + 2 * i), y = s16at(g + KG_Y + 2 * i);
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t slot = slot_at(g, i, k), icon = slot + SLOT_ICON;
            const uint32_t e = LN_KEY_ICONS + 8 * psp_read16(slot + SLOT_INDEX);
            // Each icon entry names two rectangles, one for a lane with a single icon and one for
            // a lane with two. This is why the slots are filled in a second loop, once n is final.
            const uint32_t rect = LN_KEY_ICON_RECTS + 12 * psp_read16(e + (n == 1 ? 4 : 6));
            const uint32_t u = psp_read16(rect), v = psp_read16(rect + 2), w = psp_read16(rect + 4),
                           h = psp_read16(rect + 6);
            psp_write32(icon + IC_W08, 0x51);
            psp_write16(icon + IC_W04, 0x121);
            psp_write32(icon + IC_COLOUR, psp_read32(rect + 8));
            psp_write16(icon + IC_X, (uint32_t)x);
            psp_write16(icon + IC_Y, (uint32_t)y);
            psp_write16(icon + IC_W, w);
            psp_write16(icon + IC_H, h);
            const uint32_t corners[8] = {u, v, u, v + h, u + w, v + h, u + w, v};
            // Corners are stored in sixteenths of a texel, so u = 10 becomes 160. The frame step
            // multiplies the first pair by 0.0625 to get u and v back.
            for (uint32_t c = 0; c < 8; ++c) psp_write16(icon + IC_CORNERS + 2 * c, corners[c] << 4);
            psp_write16(slot + SLOT_DX, 0);
            psp_write16(slot + SLOT_DY, 0);
            if (k == 1) {
                // The second icon sits diagonally from the first, offset by its own width and
                // height. The frame step recomputes the position from the two slot offsets, so
                // what is written here holds until the first shown frame.
                psp_write16(icon + IC_X, (uint32_t)x + w - 1);
                psp_write16(icon + IC_Y, (uint32_t)y + h);
                psp_write16(slot + SLOT_DX, w);
                psp_write16(slot + SLOT_DY, h);
            }
            if (psp_call_ret(files_cache::SPRITE_ALLOC, 0x77150, {files_cache::globals::SPRITE_POOL, 0, 0, 0, 0, 0, 0}))
                return;
            const uint32_t sprite = psp_v0();
            // Written before the test, so a failed allocation leaves 0 in the slot. The frame step
            // and teardown both pass over such an icon.
            psp_write32(icon + IC_SPRITE, sprite);
            if (sprite == 0) {
                ln_guard(LN_GUARD_NO_SPRITE, "key guide icon without a sprite");
                continue;
            }
            if (psp_call_ret(gfx_texture::SPRITE_SET_TEXTURE, 0x77164,
                             {sprite, psp_read32(g + KG_HASH), 0, 0, 0, 0, 0})) return;
        }
    }
    r[PSP_SP] = sp + 16;
    psp_return_to(ra);
}

// Does full work on every frame while shown, and a single pass after being hidden to switch the
// sprites off.
void psp_func_00076ACC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t g = r[PSP_A0], ra = r[PSP_RA];
    if (psp_read32(sys::globals::PAD_PRESSED) & 1) {
        psp_write8(g + KG_SHOWN, psp_read8(g + KG_SHOWN) ^ 1);
        // A toggle has to clear the done byte. Otherwise hiding would take the early return below
        // and leave the sprites visible.
        psp_write8(g + KG_DONE, 0);
    }
    if (psp_read8(g + KG_SHOWN) == 0 && psp_read8(g + KG_DONE) != 0) {
        psp_return();
        return;
    }
    r[PSP_SP] -= 64;
    const uint32_t sp = r[PSP_SP], in = sp, out = sp + 16, pos = sp + 32, size = sp + 48;
    const uint32_t state = psp_read32(g + KG_STATE);
    const uint32_t a = psp_read8(psp_read32(state + PSR_GUIDE_FADE_A) + gfx_display::display_object::ALPHA);
    const uint32_t b = psp_read8(psp_read32(state + PSR_GUIDE_FADE_B) + gfx_display::display_object::ALPHA);
    // The two fades multiply: 255 and 128 give 128, while 128 and 128 give 64. The result goes
    // into the top byte of the colour. Both object pointers are followed on the hiding pass too,
    // so they must be set before the first step.
    const uint32_t alpha = ((a * b) / 255) << 24;
    for (uint32_t i = 0; i < LANES; ++i) {
        const int32_t x = s16at(g + KG_X + 2 * i), y = s16at(g + KG_Y + 2 * i);
        if (x <= 0) continue;
        const uint32_t n = icon_count(g, i);
        for (uint32_t k = 0; k < n; ++k) {
            psp_preempt_check();
            const uint32_t slot = slot_at(g, i, k), icon = slot + SLOT_ICON;
            const uint32_t sprite = psp_read32(icon + IC_SPRITE);
            if (sprite == 0) continue;
            if (psp_read8(g + KG_SHOWN) == 0) {
                // The last argument turns bit 8 of the sprite's flags off here and on at the end
                // of the shown path.
                if (psp_call_ret(inlined::SET_FLAGS32, 0x76D98, {sprite, 8, 0, 0, 0, 0, 0})) return;
                continue;
            }
            const float px = (float)(x + s16at(slot + SLOT_DX)) * 16.0f;
            float py = (float)(y + s16at(slot + SLOT_DY)) * 16.0f;
            const float t = psp_read_f32(state + PSR_SLIDE);
            // Coordinates are in sixteenths of a pixel here. A slide factor of 1 adds nothing, and
            // 0 adds 288, which is 18 pixels.
            py = (1.0f - t) * 288.0f + py;
            psp_write_f32(in, px);
            psp_write_f32(in + 4, py);
            psp_write_f32(in + 8, 0.0f);
            psp_set_arg_list({out, psp_read32(play_context::globals::TIMED_OBJECT_OWNER_SLOT) + 80, in, 0, 0, 0, 0});
            if (psp_call_ret(gfx_bundles::TRANSFORM_POINT, 0x76C78)) return;
            // Converts the transformed point back to whole pixels, dropping the fraction.
            psp_write16(icon + IC_X, psp_trunc_w_s(psp_read_f32(out) * 0.0625f));
            psp_write16(icon + IC_Y, psp_trunc_w_s(psp_read_f32(out + 4) * 0.0625f));
            // Keeps the low 24 bits from the icon's rectangle and replaces just the alpha byte, so
            // repeated steps do not darken the colour.
            const uint32_t colour = (psp_read32(icon + IC_COLOUR) & 0x00FFFFFF) | alpha;
            psp_write32(icon + IC_COLOUR, colour);
            psp_write32(sprite + gfx_texture::sprite::COLOUR, colour);
            psp_write8(sprite + gfx_texture::sprite::BLEND, 0);
            psp_write_f32(pos, (float)s16at(icon + IC_X));
            psp_write_f32(pos + 4, (float)s16at(icon + IC_Y));
            psp_write_f32(pos + 8, 0.0f);
            psp_write_f32(size, (float)s16at(icon + IC_W));
            psp_write_f32(size + 4, (float)s16at(icon + IC_H));
            psp_set_arg_list({sprite, pos, size, psp_trunc_w_s((float)psp_read16(icon + IC_CORNERS) * 0.0625f) & 0xFFFF,
                              psp_trunc_w_s((float)psp_read16(icon + IC_CORNERS + 2) * 0.0625f) & 0xFFFF,
                              psp_read16(icon + IC_W), psp_read16(icon + IC_H)});
            if (psp_call_ret(gfx_texture::SPRITE_SET_RECT, 0x76D68)) return;
            psp_write_f32(sprite + gfx_texture::sprite::DEPTH, 5376.0f);
            if (psp_call_ret(inlined::SET_FLAGS32, 0x76D80, {sprite, 8, 1, 0, 0, 0, 0})) return;
        }
    }
    psp_write8(g + KG_DONE, 1);
    r[PSP_SP] = sp + 64;
    psp_return_to(ra);
}

// The arena is entered before the file is fetched and left after its data is looked up, so heap
// use in between falls inside that pair. Both results are kept: sprites take the handle, while the
// release takes the data pointer.
void psp_func_00076928() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t g = r[PSP_A0], ra = r[PSP_RA];
    if (psp_call_ret(sys::HEAP_ENTER_ARENA, 0x7699C, {sys::globals::HEAP, PLAY_ARENA, 0, 0, 0, 0, 0})) return;
    if (psp_call_ret(data_tables::PLAY_FILE_SLOT, 0x769B8, {data_tables::globals::GAME_DATABASE, 3, 0, 0, 0, 0, 0}))
        return;
    if (psp_call_ret(files_cache::GET_BY_NAME, 0x769C8,
                     {files_cache::globals::FILE_CACHE, LN_GUIDE_FILE_NAME, psp_v0(), 0, 0, 0, 0}))
        return;
    psp_write32(g + KG_HASH, psp_v0());
    if (psp_call_ret(files_cache::DATA, 0x769D8,
                     {files_cache::globals::FILE_CACHE, psp_read32(g + KG_HASH), 0, 0, 0, 0, 0}))
        return;
    psp_write32(g + KG_DATA, psp_v0());
    if (psp_call_ret(sys::HEAP_LEAVE_ARENA, 0x769E4, {sys::globals::HEAP, 0, 0, 0, 0, 0, 0})) return;
    psp_return_to(ra);
}

// Meant to run once per set-up: the sprite words, lane positions and data pointer are left as they
// are, so a second run would free the same things again.
void psp_func_00076A00() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t g = r[PSP_A0], ra = r[PSP_RA];
    for (uint32_t i = 0; i < LANES; ++i) {
        psp_preempt_check();
        if (s16at(g + KG_X + 2 * i) <= 0) continue;
        for (uint32_t k = 0; k < icon_count(g, i); ++k) {
            const uint32_t sprite = psp_read32(slot_at(g, i, k) + SLOT_ICON + IC_SPRITE);
            if (sprite == 0) continue;
            if (psp_call_ret(files_cache::SPRITE_FREE, 0x76A6C,
                             {files_cache::globals::SPRITE_POOL, sprite, 0, 0, 0, 0, 0}))
                return;
        }
    }
    // Comes after the loop because the sprites were given this file's texture.
    if (psp_call_ret(files_cache::RELEASE_BY_OBJECT, 0x76AA4,
                     {files_cache::globals::FILE_CACHE, psp_read32(g + KG_DATA), 0, 0, 0, 0, 0}))
        return;
    psp_return_to(ra);
}
