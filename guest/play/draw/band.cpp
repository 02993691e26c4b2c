// The scrolling band: three groups of two tiles cut from the play screen's
// texture, sliding down a window of the play field in an endless loop at a
// speed made from the tempo and the play flags; hidden at once when its flag
// clears, each group released once it has left the window.
//
// Frame (176 bytes): the working tile at +16, the corner in and out vectors
// at +96 and +112, the rectangle's position and size at +128 and +140, the
// clip position and size at +148 and +156, ra at +172.
#include "guest/play/draw/draw.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/inline/exports.h"
#include "guest/play/scene/exports.h"

namespace {

// Keeps the band as a small state machine in RD_BAND_STATE: 0 idle, 1 shown, 2 leaving. The entry
// function tests the flag, has set_up build the tiles when it starts from idle, and turns the
// result of speed into a step that tile_pass applies to each tile. Tile positions and sprites
// persist in the renderer's band area, while the guest stack frame holds the working copy and the
// vectors handed to calls. Helpers return true when a call has unwound, and the callers then
// return at once without closing the frame.
constexpr uint32_t kFrame = 176, kWork = 16, kSrc = 96, kDst = 112, kPos = 128, kSize = 140, kClipPos = 148,
                   kClipSize = 156, kRa = 172;
// These are offsets from the renderer. The tiles start right after the template, 204 + 68 = 272,
// and a group is two tiles of 72 bytes.
constexpr uint32_t kTemplate = 204, kTemplateSize = 68, kTiles = 272, kGroup = 144;
// The position sits just past the 68 copied bytes, so copying a tile's body leaves it alone; the
// sprite word lies inside them.
constexpr uint32_t kTileSprite = 64, kTilePos = 68;
constexpr uint32_t kCorners = 16, kTexCorners = 32;
// Sixteen units make one pixel, so the window runs from 16 to 240 and a tile is 119 high. The loop
// must equal three tile heights, 3 * 1904 = 5712, or gaps would open between the groups.
constexpr int32_t kTop = 256, kBottom = 3840, kLoop = 5712, kTileHeight = 1904;
constexpr uint32_t kBandOn = 0x40000000;

// Copies whole words, so n has to be a multiple of 4; the template's 68 bytes are 17 words.
void copy_bytes(uint32_t to, uint32_t from, uint32_t n) {
    for (uint32_t i = 0; i < n; i += 4) psp_write32(to + i, psp_read32(from + i));
}

// The return value tells of an unwound call and the flag comes back through set, which is written
// only when the call returned normally. An answer other than 1 counts as clear.
bool flag0(uint32_t self, uint32_t mask, uint32_t fn, uint32_t site, bool* set) {
    psp_set_args(self, 0, mask);
    if (psp_call_fn_site(psp_func_00071A28, fn, site)) return true;
    *set = psp_cpu.gpr[PSP_V0] == 1;
    return false;
}

bool set_up(uint32_t self, uint32_t fn) {
    // This call is given the whole band area, which contains the template and the tiles, so it has
    // to come before they are written.
    if (psp_call_fn_site(psp_import_000E4838, fn, 2, {self + RD_BAND, 0, RD_BAND_SIZE, 0})) return true;
    const uint32_t t = self + kTemplate;
    psp_write32(t + 0, 0xFFFFFFFFu);
    psp_write16(t + 4, 481);
    psp_write16(t + 6, psp_read16(self + RD_BAND));
    psp_write32(t + 8, 57);
    // The corners run top left, bottom left, bottom right, top right. tile_pass relies on corner 0
    // being the top left one. Positions and texture coordinates start out equal, one unit to one
    // unit.
    static constexpr uint16_t kCorner[4][2] = {{0, 0}, {0, 1904}, {2048, 1904}, {2048, 0}};
    for (uint32_t j = 0; j < 4; ++j) {
        psp_write16(t + kCorners + 4 * j, kCorner[j][0]);
        psp_write16(t + kCorners + 4 * j + 2, kCorner[j][1]);
        psp_write16(t + kTexCorners + 4 * j, kCorner[j][0]);
        psp_write16(t + kTexCorners + 4 * j + 2, kCorner[j][1]);
    }
    for (uint32_t g = 0; g < 3; ++g) {
        for (uint32_t h = 0; h < 2; ++h) {
            const uint32_t tile = self + kTiles + RD_BAND_TILE * (2 * g + h);
            copy_bytes(tile, t, kTemplateSize);
            // The groups are stacked upwards from 0: their tops start at -1904, -3808 and -5712,
            // all above the window.
            psp_write32(tile + kTilePos, (uint32_t)(-kTileHeight * (int32_t)(g + 1)));
            for (uint32_t j = 0; j < 4; ++j) {
                const uint32_t x = tile + kCorners + 4 * j;
                // The two tiles lie side by side: the first covers x 1808 to 3856 and the second
                // 3856 to 5904. The texture corners are not shifted, so both show the same cut.
                psp_write16(x, psp_read16(x) + 1808 + 2048 * h);
            }
            psp_set_args(sys::globals::SPRITE_POOL, 8);
            if (psp_call_site(files_cache::SPRITE_ALLOC, fn, 3)) return true;
            const uint32_t sprite = psp_cpu.gpr[PSP_V0];
            // A sprite of 0 is stored as well; tile_pass then moves the tile without drawing it.
            psp_write32(tile + kTileSprite, sprite);
            if (sprite != 0) {
                psp_set_args(sprite, psp_read32(self + RD_TEXTURE_KEY), 0);
                if (psp_call_site(gfx_texture::SPRITE_SET_TEXTURE, fn, 4)) return true;
            }
            psp_preempt_check();
        }
    }
    return false;
}

float speed(uint32_t self, uint32_t fn, bool* unwound) {
    *unwound = false;
    const int32_t n = (int16_t)psp_read16(psp_read32(self + RD_CONFIG) + PCR_BAND_SPEED);
    // Rows repeat every 12 values: 1 and 13 both pick row 0, 14 picks row 1. Values below 1 also
    // use row 0.
    const int32_t row = n - 1 >= 0 ? (n - 1) % 12 : 0;
    float s = psp_read_f32(BAND_SPEEDS + 16 * (uint32_t)row);
    if (s < 0.5f) s = 0.5f;
    struct Factor { uint32_t mask; float times; bool forced; };
    static constexpr Factor kFactors[4] = {{0x02000000, 2.0f, false}, {0x04000000, 4.0f, false},
                                           {0x08000000, 0.5f, false}, {0x10000000, 0.5f, true}};
    uint32_t site = 5;
    for (const Factor& f : kFactors) {
        bool set;
        if (flag0(self, f.mask, fn, site++, &set)) { *unwound = true; return 0.0f; }
        // Factors build on one another, so the first two flags together give 8 times the speed.
        // The forced entry replaces the product and must stay last to override the others.
        if (set) s = f.forced ? f.times : s * f.times;
    }
    // Written as a negated test so that a value that is not a number also becomes 12. A speed of 2
    // with the first two flags gives 16 and is cut to 12.
    if (!(s <= 12.0f)) s = 12.0f;
    if (s < 0.5f) s = 0.5f;
    return s;
}

// One tile: scroll, clip to the window, transform, then show or hide.
bool tile_pass(uint32_t self, uint32_t tile, int32_t step, uint32_t fn) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP], work = sp + kWork;
    // Clipping and transforming change the working copy; the stored tile gets back only its new
    // position.
    copy_bytes(work, tile, kTemplateSize);
    int32_t p = (int32_t)((uint32_t)psp_read32(tile + kTilePos) + (uint32_t)step);
    // A top edge at 3840 has left the window and wraps to -1872. The bottom edge is then at 32,
    // still above the window top of 256, so the jump is not seen. One subtraction is enough as
    // long as a step is shorter than the loop.
    if (p >= kBottom) p -= kLoop;
    psp_write32(tile + kTilePos, (uint32_t)p);
    const uint32_t owner = psp_read32(play_scene::globals::SUBOBJECT_SLOT_5);
    for (uint32_t j = 0; j < 4; ++j) {
        const uint32_t xy = work + kCorners + 4 * j, uv = work + kTexCorners + 4 * j;
        int32_t y = (int16_t)(psp_read16(xy + 2) + (uint32_t)p);
        // A corner pulled back to the window edge moves its texture row by the same amount, so the
        // picture is cut rather than squeezed. At position 3000 the bottom corner is at 4904, 1064
        // too low, and its row goes from 1904 to 840.
        if (y > kBottom) {
            psp_write16(uv + 2, psp_read16(uv + 2) + (uint32_t)(kBottom - y));
            y = kBottom;
        }
        if (y < kTop) {
            psp_write16(uv + 2, psp_read16(uv + 2) + (uint32_t)(kTop - y));
            y = kTop;
        }
        psp_write16(xy + 2, (uint32_t)y);
        psp_write_f32(sp + kSrc, (float)(int16_t)psp_read16(xy));
        psp_write_f32(sp + kSrc + 4, (float)y);
        psp_write_f32(sp + kSrc + 8, 0.0f);
        // Both clip steps must come before this, since the window limits are in field units and
        // the transformed corners are not.
        psp_set_args(sp + kDst, owner + play_timed::timed_object_owner::HEADER, sp + kSrc);
        if (psp_call_site(gfx_bundles::TRANSFORM_POINT, fn, 9)) return true;
        psp_write16(xy, psp_trunc_w_s(psp_read_f32(sp + kDst)));
        psp_write16(xy + 2, psp_trunc_w_s(psp_read_f32(sp + kDst + 4)));
        psp_preempt_check();
    }
    bool on;
    if (flag0(self, kBandOn, fn, 10, &on)) return true;
    const uint32_t s = psp_read32(work + kTileSprite);
    // The sprite is hidden in the same frame the flag clears, but the position has already moved
    // on. The release test in the entry function depends on that movement.
    if (!on) {
        if (s != 0) {
            psp_set_args(s, gfx_texture::sprite::FLAG_VISIBLE, 0);
            if (psp_call_site(inlined::SET_FLAGS32, fn, 11)) return true;
        }
        return false;
    }
    if (s == 0) return false;
    const float px = (float)(int16_t)psp_read16(work + kCorners), py = (float)(int16_t)psp_read16(work + kCorners + 2);
    const float pu = (float)(int16_t)psp_read16(work + kTexCorners), pv = (float)(int16_t)psp_read16(work + kTexCorners + 2);
    psp_write8(s + gfx_texture::sprite::BLEND, 0);
    psp_write32(s + gfx_texture::sprite::COLOUR, psp_read32(work));
    const uint32_t anchor = psp_read32(psp_read32(self + RD_STATE) + play_context::play_state_record::FIELD_OBJECTS);
    float sx = 1.0f, sy = 1.0f;
    if (anchor != 0) {
        sx = psp_read_f32(anchor + gfx_display::display_object::SCALE);
        sy = psp_read_f32(anchor + gfx_display::display_object::SCALE_Y);
    } else {
        pd_guard(PD_GUARD_BAND_ANCHOR, "band tiles placed while there is no anchor object");
    }
    const uint32_t tv = psp_trunc_w_s(pv * 0.0625f) & 0xFFFF, tu = psp_trunc_w_s(pu * 0.0625f) & 0xFFFF;
    // The height comes from the top corner's texture row alone. At position -1000 that row is
    // 1256, which gives tv 78 and a height of 41. A cut at the window bottom does not shorten it.
    const int32_t hgt = 119 - (int32_t)tv;
    psp_write_f32(sp + kPos, px * 0.0625f);
    psp_write_f32(sp + kPos + 4, py * 0.0625f);
    psp_write_f32(sp + kPos + 8, 0.0f);
    psp_write_f32(sp + kSize, 128.0f * sx);
    psp_write_f32(sp + kSize + 4, (float)hgt * sy);
    psp_set_args(s, sp + kPos, sp + kSize, tu);
    // The fifth to seventh arguments travel in t0 to t2, as the platform's calling convention has
    // it.
    r[PSP_T0] = tv;
    r[PSP_T1] = 128;
    r[PSP_T2] = (uint32_t)hgt & 0xFFFF;
    if (psp_call_site(gfx_texture::SPRITE_SET_RECT, fn, 12)) return true;
    // Written after the rectangle call, which is handed a z of 0.
    psp_write_f32(s + gfx_texture::sprite::POS_Z, 17152.0f);
    psp_set_args(s, gfx_texture::sprite::FLAG_VISIBLE, 1);
    if (psp_call_site(inlined::SET_FLAGS32, fn, 13)) return true;
    const int32_t x0 = (int16_t)psp_read16(owner + play_timed::timed_object_owner::CLIP),
                  y0 = (int16_t)psp_read16(owner + play_timed::timed_object_owner::CLIP + 2);
    const int32_t x1 = (int16_t)psp_read16(owner + play_timed::timed_object_owner::CLIP + 8),
                  y1 = (int16_t)psp_read16(owner + play_timed::timed_object_owner::CLIP + 10);
    // The owner's clip is stored as two corners in sixteenths. If they are swapped, the size comes
    // out negative: 4800 and 960 give position 300 and size -240, which becomes position 60 and
    // size 240.
    float cx = (float)(x0 / 16), cy = (float)(y0 / 16), cw = (float)((x1 - x0) / 16), ch = (float)((y1 - y0) / 16);
    if (cw < 0.0f) { cx = cx + cw; cw = -cw; }
    if (ch < 0.0f) { cy = cy + ch; ch = -ch; }
    psp_write_f32(sp + kClipPos, cx);
    psp_write_f32(sp + kClipPos + 4, cy);
    psp_write_f32(sp + kClipSize, cw);
    psp_write_f32(sp + kClipSize + 4, ch);
    psp_set_args(s, sp + kClipPos, sp + kClipSize);
    return psp_call_site(gfx_texture::SPRITE_SET_CLIP, fn, 14);
}

} // namespace

void psp_func_00073BFC() {
    constexpr uint32_t fn = 0x00073BFC;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t self = r[PSP_A0];
    // tile_pass addresses its work area from the stack pointer, so it may run only between this
    // and the matching leave.
    psp_frame_enter(kFrame, 0, 0, kRa);
    bool on;
    if (flag0(self, kBandOn, fn, 1, &on)) return;
    if (on) {
        // The state becomes 1 only after set_up has finished, so an unwound set-up is not taken
        // for a shown band.
        if (psp_read32(self + RD_BAND_STATE) == 0 && set_up(self, fn)) return;
        psp_write32(self + RD_BAND_STATE, 1);
    } else if (psp_read32(self + RD_BAND_STATE) == 1) {
        psp_write32(self + RD_BAND_STATE, 2);
    }
    if (psp_read32(self + RD_BAND_STATE) != 0) {
        bool unwound;
        const float s = speed(self, fn, &unwound);
        if (unwound) return;
        // The speed goes in through f12 and the scroll rate comes back in f0.
        psp_set_args(psp_read32(play_scene::globals::SUBOBJECT_SLOT_5));
        psp_cpu.fpr[12] = s;
        if (psp_call_site(play_scene::SCROLL_RATE, fn, 15)) return;
        const float t = psp_read_f32(psp_read32(self + RD_PROGRESS) + 12);
        // Times 16 turns pixels into position units; a product of 3.3 pixels gives a step of 52.
        const int32_t step = (int32_t)psp_trunc_w_s(t * psp_cpu.fpr[0] * 16.0f);
        uint32_t gone = 0;
        for (uint32_t g = 0; g < 3; ++g) {
            const uint32_t group = self + kGroup * g;
            // While leaving, a group is released once its bottom edge is above the window, which
            // means a position below -1648. Its first tile speaks for both, as they move together.
            if (psp_read32(self + RD_BAND_STATE) == 2 &&
                (int32_t)psp_read32(group + kTiles + kTilePos) + kTileHeight < kTop) {
                // A released group is no longer moved, so it passes the test again in later
                // frames. The count can therefore start from 0 each frame and reach 3 when the
                // last group goes.
                if (++gone == 3) psp_write32(self + RD_BAND_STATE, 0);
                for (uint32_t h = 0; h < 2; ++h) {
                    const uint32_t word = group + kTiles + RD_BAND_TILE * h + kTileSprite;
                    psp_set_args(sys::globals::SPRITE_POOL, psp_read32(word));
                    if (psp_call_site(files_cache::SPRITE_FREE, fn, 16 + h)) return;
                    psp_write32(word, 0);
                }
                continue;
            }
            for (uint32_t h = 0; h < 2; ++h)
                if (tile_pass(self, group + kTiles + RD_BAND_TILE * h, step, fn)) return;
        }
    }
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}

// These addresses fall between this body's start and the next draw pass at 0x00074364. Entered
// alone they would lack the locals that the function above holds.
PD_PIECE(00073CF0)
PD_PIECE(00073D00)
PD_PIECE(00073D14)
PD_PIECE(00073D48)
PD_PIECE(00073F68)
PD_PIECE(00073FE4)
PD_PIECE(00073FFC)
PD_PIECE(0007404C)
PD_PIECE(00074304)
