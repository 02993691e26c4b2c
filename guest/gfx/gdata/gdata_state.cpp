// The derived texture state of an object (levels, frames, animation, buffer
// width, palette load count, scale of sides that are not powers of two),
// the block lookups and the palette-plane selection.
#include "guest/gfx/gdata/gdata.h"

namespace {

uint32_t* const r = psp_cpu.gpr;

constexpr uint32_t kManyLevels = 0x01, kManyFrames = 0x02, kPalLevels = 0x04, kPalFrames = 0x08;
constexpr uint32_t kAnimated = 0x10, kNotPow2 = 0x60;
constexpr uint32_t kMaxClutBlocks = 32;

void or_flags(uint32_t o, uint32_t bits) { psp_write32(o + GD_FLAGS, psp_read32(o + GD_FLAGS) | bits); }

// The divide-by-zero trap of the guest compiler, reached after a division
// by 0; the runtime's helpers have already given the quotient its value.
void divide_trap(uint32_t divisor, uint32_t at) {
    if (divisor == 0) psp_unimplemented(at, "break");
}

} // namespace

uint32_t gd_next_pow2(uint32_t x) { return psp_sll(1, 32 - psp_clz(x - 1)); }

// ---- derived state: a0 object ------------------------------------------------------
// Frame of 16 bytes, ra at +0. The flags word is built in place, so each
// branch target runs on from a0 and the object: 0xC7404 image frames,
// 0xC7420 sides, 0xC74B0 buffer width, 0xC74C4 palette, 0xC74DC palette
// frames, 0xC7508 palette load count, 0xC7524 its store, 0xC7550 the
// animation test, 0xC757C the record loop.

static void psp_body_000C73D0(uint32_t entry) {
    const uint32_t o = r[PSP_A0];
    uint32_t img = psp_read32(o + GD_IMAGE), pal = psp_read32(o + GD_PALETTE);
    uint32_t w = 0, h = 0, n = 0, k = 0, f = 0;
    switch (entry) {
    case 0xC73D0: break;
    case 0xC7404: goto image_frames;
    case 0xC7420: goto sides;
    case 0xC74B0: goto buffer_width;
    case 0xC74C4: goto palette;
    case 0xC74DC: goto palette_frames;
    case 0xC7508: goto clut_count;
    case 0xC7524: goto clut_count;
    case 0xC7550: goto animation;
    case 0xC757C: r[PSP_V1] = 0; psp_func_000C758C(); return;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter(16, 0, 0, 0);
    psp_write32(o + GD_FLAGS, 0);
    if (img == 0) goto palette;
    if (psp_read16(img + IB_LEVELS) >= 2) psp_write32(o + GD_FLAGS, kManyLevels);
image_frames:
    if (psp_read16(img + IB_FRAMES) >= 2) or_flags(o, kManyFrames);
sides:
    w = psp_read16(img + IB_WIDTH);
    h = psp_read16(img + IB_HEIGHT);
    if (gd_next_pow2(w) != w || gd_next_pow2(h) != h) {
        or_flags(o, kNotPow2);
        psp_write_f32(o + GD_UV_OFFSET, 0.0f);
        psp_write_f32(o + GD_UV_OFFSET + 4, 0.0f);
        psp_write_f32(o + GD_UV_SCALE + 4, (float)h / (float)gd_next_pow2(h));
        psp_write_f32(o + GD_UV_SCALE, (float)w / (float)gd_next_pow2(w));
    }
buffer_width:
    w = psp_read16(img + IB_WIDTH);
    psp_div(psp_read16(img + IB_ROW_ALIGN) * 8, psp_read16(img + IB_BPP));
    divide_trap(psp_read16(img + IB_BPP), 0xC74B0);
    n = psp_cpu.lo;
    psp_write16(o + GD_BUF_WIDTH, (w + n - 1) & (0 - n));
palette:
    if (pal == 0) goto animation;
    if (psp_read16(pal + IB_LEVELS) >= 2) or_flags(o, kPalLevels);
palette_frames:
    if (psp_read16(pal + IB_FRAMES) >= 2) or_flags(o, kPalFrames);
clut_count:
    k = psp_read16(pal + IB_LEVELS) * (psp_read16(pal + IB_WIDTH) >> 4);
    if (psp_read16(pal + IB_FORMAT) == 3) k *= 2;
    psp_write16(o + GD_CLUT_BLOCKS, (int32_t)k < (int32_t)kMaxClutBlocks ? k : kMaxClutBlocks);
animation:
    f = psp_read32(o + GD_FLAGS);
    r[PSP_V0] = f;
    if ((f & (kManyFrames | kPalFrames)) != 0) {
        psp_func_000C755C();
        return;
    }
    r[PSP_V1] = 0;
    psp_func_000C758C();
}
void psp_func_000C73D0() { psp_body_000C73D0(0xC73D0); }
void psp_at_000C7404() { psp_body_000C73D0(0xC7404); }
void psp_at_000C7420() { psp_body_000C73D0(0xC7420); }
void psp_at_000C74B0() { psp_body_000C73D0(0xC74B0); }
void psp_at_000C74C4() { psp_body_000C73D0(0xC74C4); }
void psp_at_000C74DC() { psp_body_000C73D0(0xC74DC); }
void psp_at_000C7508() { psp_body_000C73D0(0xC7508); }
void psp_at_000C7524() { psp_body_000C73D0(0xC7524); }
void psp_at_000C7550() { psp_body_000C73D0(0xC7550); }
void psp_at_000C757C() { psp_body_000C73D0(0xC757C); }

// The record loop: a0 object, v0 the flags word, v1 the index.
void psp_func_000C758C() {
    const uint32_t o = r[PSP_A0];
    while ((int32_t)r[PSP_V1] < (int32_t)psp_read32(o + GD_RECORD_COUNT)) {
        const uint32_t rec = psp_read32(psp_read32(o + GD_RECORDS) + 4 * r[PSP_V1]);
        if (psp_read16(rec + 0x0E) != 0) {
            psp_func_000C755C();
            return;
        }
        r[PSP_V1] += 1;
        psp_preempt_check();
    }
    psp_func_000C7564();
}

void psp_func_000C755C() {
    psp_write32(r[PSP_A0] + GD_FLAGS, r[PSP_V0] | kAnimated);
    psp_func_000C7564();
}
void psp_func_000C7564() {
    r[PSP_A1] = psp_read32(r[PSP_A0] + GD_PLANE);
    psp_func_000C7568();
}

static void psp_body_000C7568(uint32_t entry) {
    if (entry == 0xC7568) {
        psp_call_fn_at(psp_func_000C7BAC, 0xC7570);
        if (psp_cpu.unwind) return;
    }
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}
void psp_func_000C7568() { psp_body_000C7568(0xC7568); }
void psp_at_000C7570() { psp_body_000C7568(0xC7570); }

// ---- image block query: a0 object or 0 ------------------------------------------

static void psp_body_000C765C(uint32_t entry) {
    if (entry == 0xC765C) r[PSP_V0] = r[PSP_A0] == 0 ? 0 : psp_read32(r[PSP_A0] + GD_IMAGE);
    psp_return();
}
void psp_func_000C765C() { psp_body_000C765C(0xC765C); }
void psp_at_000C7668() { psp_body_000C765C(0xC7668); }

// ---- level address: a0 object, a1 level, a2 frame -------------------------------------
// After the division: t0 = the block, t1 = L, t2 = F, hi = the remainder.

namespace {

void level_address(uint32_t field, uint32_t start, uint32_t after, uint32_t entry) {
    uint32_t rem = 0;
    if (entry == start) {
        r[PSP_V0] = 0;
        r[PSP_T0] = r[PSP_A0] == 0 ? 0 : psp_read32(r[PSP_A0] + field);
        if (r[PSP_T0] == 0) {
            psp_return();
            return;
        }
        r[PSP_T1] = psp_read16(r[PSP_T0] + IB_LEVELS);
        if ((int32_t)r[PSP_A1] < 0 || (int32_t)r[PSP_A1] >= (int32_t)r[PSP_T1]) {
            psp_return();
            return;
        }
        r[PSP_T2] = psp_read16(r[PSP_T0] + IB_FRAMES);
        psp_div(r[PSP_A2], r[PSP_T2]);
        divide_trap(r[PSP_T2], after - 4);
        entry = after;
    }
    if (entry == after) {
        rem = psp_cpu.hi;
        if ((int32_t)rem < 0) rem += r[PSP_T2];
        r[PSP_V0] = psp_read32(r[PSP_T0] + psp_read32(r[PSP_T0] + IB_INDEX_OFFSET) + 4 * (rem * r[PSP_T1] + r[PSP_A1]));
    }
    psp_return();
}

} // namespace

static void psp_body_000C7684(uint32_t entry) { level_address(GD_IMAGE, 0xC7684, 0xC76C0, entry); }
void psp_func_000C7684() { psp_body_000C7684(0xC7684); }
void psp_at_000C76C0() { psp_body_000C7684(0xC76C0); }
void psp_at_000C76F4() { psp_body_000C7684(0xC76F4); }
static void psp_body_000C76FC(uint32_t entry) { level_address(GD_PALETTE, 0xC76FC, 0xC7738, entry); }
void psp_func_000C76FC() { psp_body_000C76FC(0xC76FC); }
void psp_at_000C7738() { psp_body_000C76FC(0xC7738); }
void psp_at_000C776C() { psp_body_000C76FC(0xC776C); }

// ---- palette plane: a0 object, a1 plane ------------------------------------------------
// Frame of 16 bytes, ra at +0. The loop keeps t0 = t (the run edges), t1 = b
// and a1 = the planes still to skip.

static void psp_body_000C7BAC(uint32_t entry) {
    uint32_t img = 0, m = 0;
    switch (entry) {
    case 0xC7BAC: break;
    case 0xC7BF8: goto final;
    case 0xC7C18: goto leave;
    case 0xC7C24: goto whole;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter(16, 0, 0, 0);
    if (r[PSP_A0] == 0) goto leave;
    psp_write32(r[PSP_A0] + GD_PLANE, r[PSP_A1]);
    img = psp_read32(r[PSP_A0] + GD_IMAGE);
    if (img == 0) goto leave;
    m = psp_read32(img + IB_PLANE_MASK);
    if (m == 0) goto whole;
    r[PSP_T0] = m ^ (m >> 1);
    r[PSP_T1] = 1;
    psp_func_000C7BE4();
    return;
final: {
    const uint32_t x = (r[PSP_T0] - r[PSP_T1]) ^ r[PSP_T0];
    const uint32_t shift = x == 0 ? 32 : (uint32_t)std::countr_zero(x);
    r[PSP_A1] = shift;
    r[PSP_A2] = psp_srl(x, shift);
    psp_func_000C7C10();
    return;
}
whole:
    r[PSP_A1] = 0;
    r[PSP_A2] = 255;
    psp_func_000C7C10();
    return;
leave:
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}
void psp_func_000C7BAC() { psp_body_000C7BAC(0xC7BAC); }
void psp_at_000C7BF8() { psp_body_000C7BAC(0xC7BF8); }
void psp_at_000C7C18() { psp_body_000C7BAC(0xC7C18); }
void psp_at_000C7C24() { psp_body_000C7BAC(0xC7C24); }

static void psp_body_000C7BE4(uint32_t) {
    while ((int32_t)r[PSP_A1] >= 1) {
        const uint32_t x = (r[PSP_T0] - r[PSP_T1]) ^ r[PSP_T0];
        r[PSP_T1] += x;
        r[PSP_A1] -= 1;
        // Past the last run b stays 0, so the rounds left change nothing.
        if (r[PSP_T1] == 0) r[PSP_A1] = 0;
        psp_preempt_check();
    }
    psp_at_000C7BF8();
}
void psp_func_000C7BE4() { psp_body_000C7BE4(0xC7BE4); }

void psp_func_000C7C10() {
    r[PSP_A3] = 0;
    psp_call_fn_at(psp_func_000C7C44, 0xC7C18);
    if (psp_cpu.unwind) return;
    psp_at_000C7C18();
}

// ---- palette index mode: a0 object, a1 shift, a2 mask, a3 start --------------------

static void psp_body_000C7C44(uint32_t entry) {
    if (entry == 0xC7C44 && r[PSP_A0] != 0) {
        psp_write32(r[PSP_A0] + GD_CLUT_START, r[PSP_A3]);
        psp_write32(r[PSP_A0] + GD_CLUT_SHIFT, r[PSP_A1]);
        psp_write32(r[PSP_A0] + GD_CLUT_MASK, r[PSP_A2]);
    }
    psp_return();
}
void psp_func_000C7C44() { psp_body_000C7C44(0xC7C44); }
void psp_at_000C7C58() { psp_body_000C7C44(0xC7C58); }
