// The notice panel: an overlay of 22 sprites from one texture that scenes
// request while they load; the per-frame update builds them for a request
// and then bobs three figures, hops ten captions in a sweep and cycles an
// icon through three frames. A sprite the pool had no room for stays out.
//
// Build frame: the part table's copy at +0, position at +232, size at
// +244, ra at +252.
#include "guest/data/progress/progress.h"
#include "guest/crt/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/inline/exports.h"

namespace {

// The copied rows fill 19 * 12 = 228 bytes, the position three floats at 232 to 243, the size two
// floats at 244 to 251, and ra the last word of the 256.
constexpr uint32_t kTableCopy = 0, kPosition = 232, kSize = 244, kBuildRa = 252, kBuildFrame = 256;
static_assert(kTableCopy + NP_PART_ROWS * NP_PART_ROW <= kPosition);

struct Built {
    uint32_t slot, row;
    int32_t x, y, depth;
};
// Array order also fixes the call-site numbers, 2 for the first element up to 23 for the last.
// Slot 9 has no element, so it stays empty after a build. Part rows may repeat: slots 6 and 7
// share row 11, slots 20 to 22 share row 7.
constexpr Built kSprites[] = {
    {0, 16, 0, 0, -100},     {1, 17, 0, 240, -101},   {2, 18, 0, 64, -102},    {3, 13, 369, 176, -103},
    {4, 14, 369, 176, -104}, {5, 15, 369, 176, -105}, {6, 11, 0, 142, -106},   {7, 11, 408, 142, -107},
    {8, 12, 354, 145, -108}, {10, 8, 232, 102, -109}, {11, 9, 324, 146, -110}, {12, 10, 338, 152, -111},
    {13, 0, 236, 122, -112}, {14, 1, 248, 122, -113}, {15, 2, 262, 122, -114}, {16, 3, 276, 122, -115},
    {17, 4, 290, 122, -116}, {18, 5, 298, 122, -117}, {19, 6, 312, 122, -118}, {20, 7, 326, 126, -119},
    {21, 7, 332, 126, -120}, {22, 7, 338, 126, -121},
};
// First slots of the animated runs: icon 3 to 5, figures 10 to 12, captions 13 to 22. They must
// agree with kSprites, because the update finds its sprites by slot number alone.
constexpr uint32_t kMirrored = 6, kIcon = 3, kFigure = 10, kCaption = 13;
constexpr uint32_t kIconSlots[4] = {3, 4, 5, 4};
// Divides a figure's bob into its y offset: at the extreme of -30 the three figures stand at -15,
// -10 and -7.
constexpr int32_t kFigureDivisors[3] = {2, 3, 4};
// Staggers the figures. Figure 0 starts at count 8 and so completes its first period on the 52nd
// update, ahead of the others.
constexpr int32_t kFigureStart[3] = {8, 4, 0};
constexpr int32_t kHop = 18, kPeriod = 60, kHalf = 30, kIconPeriod = 80, kIconFrame = 20;

constexpr uint32_t kUpdate = 0x00091120;

uint32_t slot_of(uint32_t panel, uint32_t k) { return psp_read32(panel + NP_SLOTS + 4 * k); }

void set_offset(uint32_t sprite, float x, float y, float z) {
    psp_write_f32(sprite + gfx_texture::sprite::OFFSET + 0, x);
    psp_write_f32(sprite + gfx_texture::sprite::OFFSET + 4, y);
    psp_write_f32(sprite + gfx_texture::sprite::OFFSET + 8, z);
}

// The draw bit of slot k's sprite, when the slot holds one.
bool draw_bit(uint32_t panel, uint32_t k, uint32_t on, uint32_t site) {
    const uint32_t s = slot_of(panel, k);
    // An empty slot gives false, the same as a finished call; on true the update returns at once.
    if (s == 0) return false;
    return psp_call_site(inlined::SET_FLAGS32, 0x00091690, site, {s, gfx_texture::sprite::FLAG_VISIBLE, on, 0, 0});
}

} // namespace

void psp_func_00090F28() {
    const uint32_t panel = psp_cpu.gpr[PSP_A0];
    psp_write32(panel + NP_CLASS, NP_CLASS_TABLE);
    psp_write32(panel + NP_STATE, 0);
    psp_cpu.gpr[PSP_V0] = panel;
    psp_return();
}

// Only marks the request; the next update does the building. Requesting a panel that is already up
// rebuilds it from the start.
void psp_func_00090F40() {
    psp_write32(psp_cpu.gpr[PSP_A0] + NP_STATE, 1);
    psp_return();
}

// Also cancels a request not yet built, since state 0 makes the update do nothing.
void psp_func_00090FB4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], panel = r[PSP_A0];
    if (psp_call_fn_site(psp_func_00090F4C, 0x00090FB4, 1, {panel, 0, 0, 0, 0})) return;
    psp_write32(panel + NP_STATE, 0);
    psp_return_to(ra);
}

// Every sprite back to the pool, its slot emptied.
void psp_func_00090F4C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], panel = r[PSP_A0];
    // Walks all 32 slots, not just the 22 that a build fills.
    for (uint32_t k = 0; k < NP_SLOT_COUNT; ++k) {
        const uint32_t s = slot_of(panel, k);
        if (s != 0) {
            if (psp_call_site(files_cache::SPRITE_FREE, 0x00090F74, 1, {files_cache::globals::SPRITE_POOL, s, 0, 0, 0}))
                return;
            // Emptying the slot keeps a second release from freeing the same sprite again, and the
            // animation skips it from here on.
            psp_write32(panel + NP_SLOTS + 4 * k, 0);
        }
        psp_preempt_check();
    }
    psp_return_to(ra);
}

PG_NOTICE_PIECES(PG_PIECE)

// Builds slot a1 from part row a2 at (a3, t0) with depth t1.
void psp_func_00090FDC() {
    constexpr uint32_t fn = 0x00090FDC;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t panel = r[PSP_A0], k = r[PSP_A1], row = r[PSP_A2];
    const int32_t x = (int32_t)r[PSP_A3], y = (int32_t)r[PSP_T0], depth = (int32_t)r[PSP_T1];
    psp_frame_enter(kBuildFrame, 0, 0, kBuildRa);
    const uint32_t sp = r[PSP_SP];
    // A refusal here leaves the slot's old content alone, unlike a failed allocation below, which
    // writes 0 into it.
    if (k >= NP_SLOT_COUNT || row >= NP_PART_ROWS) {
        pg_guard(PG_GUARD_SPRITE, "a panel sprite outside its slots or part rows");
        psp_frame_leave(kBuildFrame, 0, 0, kBuildRa);
        return psp_return();
    }
    if (psp_call_site(crt::MEMCPY, fn, 1, {sp + kTableCopy, NP_PART_TABLE, NP_PART_ROWS * NP_PART_ROW, 0, 0})) return;
    const uint32_t part = sp + kTableCopy + NP_PART_ROW * row;
    if (psp_call_site(files_cache::SPRITE_ALLOC, fn, 2, {files_cache::globals::SPRITE_POOL, 0, 0, 0, 0})) return;
    const uint32_t s = psp_v0();
    // Overwrites the slot without freeing what it held, so the slot must have been released first.
    // Storing before the test means a failed allocation reads as an empty slot.
    psp_write32(panel + NP_SLOTS + 4 * k, s);
    if (s == 0) {
        pg_guard(PG_GUARD_SPRITE, "a panel sprite the pool had no room for");
        psp_frame_leave(kBuildFrame, 0, 0, kBuildRa);
        return psp_return();
    }
    psp_write_f32(sp + kPosition + 0, (float)x);
    psp_write_f32(sp + kPosition + 4, (float)y);
    psp_write_f32(sp + kPosition + 8, (float)depth);
    // The first two halfwords of a row are signed and become the float size; the other four are
    // passed on unsigned.
    psp_write_f32(sp + kSize + 0, (float)(int16_t)psp_read16(part + 0));
    psp_write_f32(sp + kSize + 4, (float)(int16_t)psp_read16(part + 2));
    psp_set_arg_list({s, sp + kPosition, sp + kSize, psp_read16(part + 4), psp_read16(part + 6)});
    // The argument list carries five values, a0 to t0, so the sixth and seventh go into t1 and t2
    // by hand.
    r[PSP_T1] = psp_read16(part + 8);
    r[PSP_T2] = psp_read16(part + 10);
    if (psp_call_site(gfx_texture::SPRITE_SET_RECT, fn, 3)) return;
    if (psp_call_site(gfx_texture::SPRITE_SET_TEXTURE, fn, 4, {s, psp_read32(shell::globals::BOOT_RESIDENT), 0, 0, 0}))
        return;
    if (psp_call_site(inlined::SET_FLAGS32, fn, 5, {s, gfx_texture::sprite::FLAG_VISIBLE, 1, 0, 0})) return;
    psp_write_f32(s + gfx_texture::sprite::POS_Z, (float)depth);
    psp_frame_leave(kBuildFrame, 0, 0, kBuildRa);
    psp_return();
}

void psp_func_00091768() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    if (psp_call_fn_site(psp_func_00091120, 0x00091768, 1)) return;
    psp_return_to(ra);
}

void psp_func_00091120() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], panel = r[PSP_A0];
    // State 1 builds and returns without animating, state 2 animates, and other values do nothing.
    const int32_t state = (int32_t)psp_read32(panel + NP_STATE);
    if (state == 1) {
        // Must come before the build, which overwrites slots without freeing the sprites in them.
        if (psp_call_fn_site(psp_func_00090F4C, kUpdate, 1, {panel, 0, 0, 0, 0})) return;
        uint32_t site = 2;
        for (const Built& b : kSprites) {
            psp_set_arg_list({panel, b.slot, b.row, (uint32_t)b.x, (uint32_t)b.y});
            r[PSP_T1] = (uint32_t)b.depth;
            if (psp_call_fn_site(psp_func_00090FDC, kUpdate, site++)) return;
            const uint32_t s = slot_of(panel, b.slot);
            // Slot 6 shows the same part row as slot 7, flipped in x and shifted by slot 7's x of
            // 408.
            if (b.slot == kMirrored && s != 0) {
                psp_write_f32(s + gfx_texture::sprite::SCALE_X, -1.0f);
                psp_write_f32(s + gfx_texture::sprite::SCALE_Y, 1.0f);
                set_offset(s, -408.0f, 0.0f, 0.0f);
            }
            psp_preempt_check();
        }
        // Reached only after the whole table is done; an early return in the loop leaves state 1,
        // a request still to be built.
        psp_write32(panel + NP_STATE, 2);
        for (uint32_t i = 0; i < 3; ++i) {
            psp_write32(panel + NP_FIGURES + 4 * i, (uint32_t)kFigureStart[i]);
            // The bob starts at minus the count, as if the figure had already run that many
            // updates, so it still reaches exactly -30 at count 30.
            psp_write32(panel + NP_BOBS + 4 * i, (uint32_t)-kFigureStart[i]);
        }
        for (uint32_t k = 0; k < NP_CAPTIONS; ++k) psp_write32(panel + NP_HOPS + 4 * k, 0);
        psp_write32(panel + NP_ICON, 0);
        return psp_return_to(ra);
    }
    if (state != 2) return psp_return_to(ra);

    int32_t sweep = (int32_t)psp_read32(panel + NP_SWEEP);
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t c = panel + NP_FIGURES + 4 * i, b = panel + NP_BOBS + 4 * i;
        const int32_t old = (int32_t)psp_read32(c);
        psp_write32(c, (uint32_t)(old + 1));
        // The old count decides: 0 to 29 lower the bob to -30, 30 to 58 raise it to -1, and 59
        // resets both to 0, which closes a period of 60 updates.
        if (old < kHalf) {
            psp_write32(b, psp_read32(b) - 1);
        } else if (old + 1 < kPeriod) {
            psp_write32(b, psp_read32(b) + 1);
        } else {
            psp_write32(b, 0);
            psp_write32(c, 0);
            // Only figure 0 restarts the caption sweep, once per period.
            if (i == 0) sweep = 1;
        }
    }
    psp_write32(panel + NP_SWEEP, (uint32_t)sweep);

    if (sweep != 0) {
        // Sweep n starts caption n - 1, one caption per update. Past 10 it starts none but keeps
        // counting, because the hops run down only while the sweep is non-zero.
        if (sweep >= 1 && sweep <= (int32_t)NP_CAPTIONS) psp_write32(panel + NP_HOPS + 4 * (uint32_t)(sweep - 1), (uint32_t)kHop);
        for (uint32_t k = 0; k < NP_CAPTIONS; ++k) {
            const uint32_t h = panel + NP_HOPS + 4 * k;
            // Runs in the same update that sets a hop to 18, so the first value drawn is 17.
            if ((int32_t)psp_read32(h) > 0) psp_write32(h, psp_read32(h) - 1);
        }
        psp_write32(panel + NP_SWEEP, (uint32_t)(sweep + 1));
    }

    // Captions ride on figure 0's bob, halved as for the figure itself. With bob 0 and a fresh hop
    // of 17 the offset is 17 / 6 + 0 = 2.
    const int32_t b0 = (int32_t)psp_read32(panel + NP_BOBS);
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t s = slot_of(panel, kFigure + i);
        const int32_t bob = (int32_t)psp_read32(panel + NP_BOBS + 4 * i);
        if (s != 0) set_offset(s, 0.0f, (float)(bob / kFigureDivisors[i]), 0.0f);
    }
    for (uint32_t k = 0; k < NP_CAPTIONS; ++k) {
        const uint32_t s = slot_of(panel, kCaption + k);
        const int32_t h = (int32_t)psp_read32(panel + NP_HOPS + 4 * k);
        if (s != 0) set_offset(s, 0.0f, (float)(h / 6 + b0 / 2), 0.0f);
    }

    // Hides all three icon frames first, so that the one chosen below is the only one visible.
    for (uint32_t k = 0; k < 3; ++k)
        if (draw_bit(panel, kIcon + k, 0, 1 + k)) return;
    int32_t icon = (int32_t)psp_read32(panel + NP_ICON) + 1;
    if (icon == kIconPeriod) icon = 0;
    psp_write32(panel + NP_ICON, (uint32_t)icon);
    const int32_t phase = icon / kIconFrame;
    // Counts 0 to 79 give phases 0 to 3, shown as slots 3, 4, 5, 4. A stored count beyond that
    // range leaves the icon hidden instead of indexing past the array.
    if (phase >= 0 && phase < 4)
        if (draw_bit(panel, kIconSlots[phase], 1, 4)) return;
    psp_return_to(ra);
}
