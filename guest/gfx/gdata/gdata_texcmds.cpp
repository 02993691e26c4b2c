// Texture and palette commands of an object: texture mode and format, each
// level's address, buffer width and size, a flush, then the palette mode
// and load. Three ways: plain, levels (the current frame with its mipmap
// levels) and two frames (two frames as levels 0 and 1, their palettes side
// by side). One room check covers the longest sequence.
//
// Frame of 64 bytes: s0-s7 at +0 to +28, fp at +32. s0 = the object, s1 =
// the P word's address, s2 = P, s3 = the image block, s4 = the palette
// block, s5 = the way (1 levels, 2 two frames), s6 = the flags word. The
// texture part leaves t5 = M, t7 = the buffer width, t3 = W2, t4 = H2, t8 =
// the first table index of frame A; the level loop keeps t0 = the table
// word, t1 = the level, t2 = w. The palette part keeps t8 = frame A's
// address, t0/t1 = the CLUT load's address and block count.
#include "guest/gfx/gdata/gdata.h"

namespace {

uint32_t* const r = psp_cpu.gpr;

constexpr uint32_t kFrame = 64, kFp = 32;
constexpr uint32_t kRoom = 136;

uint32_t word(uint32_t cmd, uint32_t arg) { return (cmd << 24) | arg; }
uint32_t log2_of(uint32_t v) { return 31 - psp_clz(v); }
uint32_t high_bits(uint32_t address) { return (address >> 8) & 0xF0000; }

void put(uint32_t w) {
    psp_write32(r[PSP_S2], w);
    r[PSP_S2] += 4;
}

void frame_in() {
    psp_frame_enter(kFrame, 8, 0, kFp);  // fp takes the place of ra
    psp_write32(r[PSP_SP] + kFp, r[PSP_FP]);
}

// Frame f (wrapped into 0..count-1) with the runtime's rule for a count of 0.
uint32_t wrap_frame(uint32_t frame, uint32_t count, uint32_t at) {
    psp_div(frame, count);
    if (count == 0) psp_unimplemented(at, "break");
    uint32_t rem = psp_cpu.hi;
    if ((int32_t)rem < 0) rem += count;
    return rem;
}

uint32_t table_word(uint32_t block, uint32_t index) {
    return psp_read32(block + psp_read32(block + IB_INDEX_OFFSET) + 4 * index);
}

uint32_t clut_mode(uint32_t o, uint32_t pal) {
    return word(0xC5, psp_read16(pal + IB_FORMAT) | (psp_read32(o + GD_CLUT_SHIFT) << 2) |
                          (psp_read32(o + GD_CLUT_MASK) << 8) | (psp_read32(o + GD_CLUT_START) << 16));
}

uint32_t own_count(uint32_t o, uint32_t off) { return (uint32_t)(int32_t)(int16_t)psp_read16(o + off); }

} // namespace

// ---- common start, plain way and the texture part of the other ways -------------------

static void psp_body_000C8724(uint32_t entry) {
    uint32_t img = 0, pal = 0, up = 0, p = 0, levels = 0;
    switch (entry) {
    case 0xC8724: break;
    case 0xC8780: goto blocks;
    case 0xC878C: goto plain;
    case 0xC8834: goto plain_palette;
    case 0xC88F8: goto texture;
    case 0xC891C: goto levels_way;
    case 0xC8A58: goto two_frames;
    case 0xC8CB0: psp_func_000C8ACC(); return;
    default: psp_unresumable_entry(entry);
    }
    r[PSP_V0] = 0;
    if (r[PSP_A0] == 0) {
        psp_return();
        return;
    }
    p = psp_read32(r[PSP_A1]);
    if ((uint64_t)p + kRoom > r[PSP_A2]) {
        psp_return();
        return;
    }
    frame_in();
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    r[PSP_S2] = p;
blocks:
    up = psp_read32(r[PSP_S0] + GD_UPLOAD);
    r[PSP_S3] = up ? psp_read32(up) : psp_read32(r[PSP_S0] + GD_IMAGE);
    r[PSP_S4] = up ? psp_read32(up + 4) : psp_read32(r[PSP_S0] + GD_PALETTE);
    r[PSP_S6] = psp_read32(r[PSP_S0] + GD_FLAGS);
    r[PSP_S5] = (psp_read32(r[PSP_S0] + GD_STATE) & 1) ? 2 : 1;
    if (r[PSP_S6] != 0) {
        if (r[PSP_S3] == 0) {
            psp_func_000C8ACC();
            return;
        }
        goto texture;
    }
plain:
    img = r[PSP_S3];
    if (img != 0) {
        const uint32_t level0 = table_word(img, 0);
        put(word(0xC2, psp_read16(img + IB_ORDER)));
        put(word(0xC3, psp_read16(img + IB_FORMAT)));
        put(word(0xA0, level0 & 0xFFFFFF));
        put(word(0xA8, high_bits(level0)) | own_count(r[PSP_S0], GD_BUF_WIDTH));
        put(word(0xB8, (psp_sll(log2_of(psp_read16(img + IB_HEIGHT)), 8) | log2_of(psp_read16(img + IB_WIDTH))) &
                           0xFFFFFF));
    }
    put(word(0xCB, 0));
plain_palette:
    pal = r[PSP_S4];
    if (pal != 0) {
        const uint32_t clut = table_word(pal, 0);
        put(clut_mode(r[PSP_S0], pal));
        put(word(0xB0, clut & 0xFFFFFF));
        put(word(0xB1, high_bits(clut)));
        put(word(0xC4, 0) | own_count(r[PSP_S0], GD_CLUT_BLOCKS));
    }
    psp_func_000C88C4();
    return;
texture:
    img = r[PSP_S3];
    psp_div(psp_read16(img + IB_ROW_ALIGN) * 8, psp_read16(img + IB_BPP));
    if (psp_read16(img + IB_BPP) == 0) psp_unimplemented(0xC88F8, "break");
    r[PSP_T5] = psp_cpu.lo - 1;
    r[PSP_T7] = (psp_read16(img + IB_WIDTH) + r[PSP_T5]) & ~r[PSP_T5];
    r[PSP_T3] = gd_next_pow2(psp_read16(img + IB_WIDTH));
    r[PSP_T4] = gd_next_pow2(psp_read16(img + IB_HEIGHT));
    r[PSP_T8] = wrap_frame(psp_read32(r[PSP_S0] + GD_FRAMES), psp_read16(img + IB_FRAMES), 0xC88F8) *
                psp_read16(img + IB_LEVELS);
    if (r[PSP_S5] == 2) goto two_frames;
levels_way:
    img = r[PSP_S3];
    levels = psp_read16(img + IB_LEVELS);
    if (levels > IB_MAX_LEVELS) {
        // More levels than the room check covers: nothing is written.
        gd_refuse(GD_REFUSE_LEVELS, img, levels);
        r[PSP_V1] = 0;
        psp_func_000C88C8();
        return;
    }
    put(word(0xC2, (psp_sll(levels - 1, 16) | ((r[PSP_S6] & 4) << 6) | psp_read16(img + IB_ORDER)) & 0xFFFFFF));
    put(word(0xC3, psp_read16(img + IB_FORMAT)));
    if (levels == 0) {
        psp_func_000C8ABC();
        return;
    }
    r[PSP_T0] = img + psp_read32(img + IB_INDEX_OFFSET) + 4 * r[PSP_T8];
    r[PSP_T1] = 0;
    r[PSP_T2] = psp_read16(img + IB_WIDTH);
    psp_func_000C8D2C();
    return;
two_frames: {
    img = r[PSP_S3];
    const uint32_t frame_b = wrap_frame(psp_read32(r[PSP_S0] + GD_FRAMES + 4), psp_read16(img + IB_FRAMES), 0xC8A58);
    const uint32_t a = table_word(img, r[PSP_T8]);
    const uint32_t b = table_word(img, frame_b * psp_read16(img + IB_LEVELS));
    const uint32_t size = psp_sll(log2_of(r[PSP_T4]), 8) | log2_of(r[PSP_T3]);
    put(word(0xC2, 0x10000 | (((r[PSP_S6] >> 3) & 1) << 8) | psp_read16(img + IB_ORDER)));
    put(word(0xC3, psp_read16(img + IB_FORMAT)));
    put(word(0xA0, a & 0xFFFFFF));
    put(word(0xA8, high_bits(a)) | r[PSP_T7]);
    put(word(0xB8, size & 0xFFFFFF));
    put(word(0xA1, b & 0xFFFFFF));
    put(word(0xA9, high_bits(b)) | r[PSP_T7]);
    put(word(0xB9, size & 0xFFFFFF));
    psp_func_000C8ABC();
}
}
void psp_func_000C8724() { psp_body_000C8724(0xC8724); }
void psp_at_000C8780() { psp_body_000C8724(0xC8780); }
void psp_at_000C878C() { psp_body_000C8724(0xC878C); }
void psp_at_000C8834() { psp_body_000C8724(0xC8834); }
void psp_at_000C88F8() { psp_body_000C8724(0xC88F8); }
void psp_at_000C891C() { psp_body_000C8724(0xC891C); }
void psp_at_000C8A58() { psp_body_000C8724(0xC8A58); }
void psp_at_000C8CB0() { psp_body_000C8724(0xC8CB0); }

// ---- the level loop of the levels way ---------------------------------------------------
// 0xC8DE4: the sizes of the next level; 0xC8DD4: the loop test.

static void level_loop(uint32_t entry) {
    const uint32_t img = r[PSP_S3];
    for (;;) {
        if (entry == 0xC8D2C) {
            const uint32_t address = psp_read32(r[PSP_T0]), n = r[PSP_T1];
            put(word(0xA0 + n, address & 0xFFFFFF));
            put(word(0xA8 + n, high_bits(address)) | ((r[PSP_T2] + r[PSP_T5]) & ~r[PSP_T5]));
            put(word(0xB8 + n, (psp_sll(log2_of(r[PSP_T4]), 8) | log2_of(r[PSP_T3])) & 0xFFFFFF));
            entry = 0xC8DE4;
        }
        if (entry == 0xC8DE4) {
            if (psp_read16(img + IB_LEVEL_TYPE) == 1) {
                r[PSP_T2] = (r[PSP_T2] + 1) / 2;
                r[PSP_T3] = (r[PSP_T3] + 1) / 2;
                r[PSP_T4] = (r[PSP_T4] + 1) / 2;
            }
            r[PSP_T0] += 4;
            r[PSP_T1] += 1;
        }
        if (r[PSP_T1] >= psp_read16(img + IB_LEVELS)) break;
        entry = 0xC8D2C;
        psp_preempt_check();
    }
    psp_func_000C8ABC();
}
static void psp_body_000C8D2C(uint32_t entry) { level_loop(entry); }
static void psp_body_000C8DD4(uint32_t entry) { level_loop(entry); }
void psp_func_000C8D2C() { psp_body_000C8D2C(0xC8D2C); }
void psp_at_000C8DE4() { psp_body_000C8D2C(0xC8DE4); }
void psp_func_000C8DD4() { psp_body_000C8DD4(0xC8DD4); }

void psp_func_000C8AB8() { psp_func_000C8ABC(); }
void psp_func_000C8ABC() {
    put(word(0xCB, 0));
    psp_func_000C8ACC();
}

// ---- palette part of the levels and two-frame ways ---------------------------------------
// 0xC8B24: the levels way's load; 0xC8BA8: the two-frame way; 0xC8BD8: its
// single load; 0xC8C14: its two loads.

static void psp_body_000C8ACC(uint32_t entry) {
    const uint32_t o = r[PSP_S0], pal = r[PSP_S4];
    uint32_t frame_a = 0, frame_b = 0, k = 0, b = 0;
    switch (entry) {
    case 0xC8ACC: break;
    case 0xC8B24: goto levels_load;
    case 0xC8BA8: goto two_frames;
    case 0xC8BD8: goto single;
    case 0xC8C14: goto double_load;
    default: psp_unresumable_entry(entry);
    }
    if (pal == 0) {
        psp_func_000C88C4();
        return;
    }
    put(clut_mode(o, pal));
    frame_a = wrap_frame(psp_read32(o + GD_FRAMES + 8), psp_read16(pal + IB_FRAMES), 0xC8ACC);
    r[PSP_T8] = table_word(pal, frame_a * psp_read16(pal + IB_LEVELS));
    r[PSP_T9] = frame_a;
    if (r[PSP_S5] == 2) goto two_frames;
levels_load:
    r[PSP_T0] = r[PSP_T8];
    r[PSP_T1] = own_count(o, GD_CLUT_BLOCKS);
    psp_func_000C8B5C();
    return;
two_frames:
    frame_b = wrap_frame(psp_read32(o + GD_FRAMES + 12), psp_read16(pal + IB_FRAMES), 0xC8BA8);
    k = psp_read16(pal + IB_WIDTH) >> 4;
    if (psp_read16(pal + IB_FORMAT) == 3) k *= 2;
    r[PSP_T2] = k;
    r[PSP_T3] = table_word(pal, frame_b * psp_read16(pal + IB_LEVELS));
    if (frame_b == r[PSP_T9] + 1 && psp_read16(pal + IB_LEVELS) == 1 && k <= 16) goto single;
    goto double_load;
single:
    r[PSP_T0] = r[PSP_T8];
    r[PSP_T1] = 2 * r[PSP_T2];
    psp_func_000C8B5C();
    return;
double_load:
    b = r[PSP_T3] - 32 * r[PSP_T2];
    put(word(0xB0, b & 0xFFFFFF));
    put(word(0xB1, high_bits(b)));
    put(word(0xC4, 0) | 2 * r[PSP_T2]);
    r[PSP_T0] = r[PSP_T8];
    r[PSP_T1] = r[PSP_T2];
    psp_func_000C8B5C();
}
void psp_func_000C8ACC() { psp_body_000C8ACC(0xC8ACC); }
void psp_at_000C8B24() { psp_body_000C8ACC(0xC8B24); }
void psp_at_000C8BA8() { psp_body_000C8ACC(0xC8BA8); }
void psp_at_000C8BD8() { psp_body_000C8ACC(0xC8BD8); }
void psp_at_000C8C14() { psp_body_000C8ACC(0xC8C14); }

// One CLUT load of t1 blocks from t0, then the result 1.
void psp_func_000C8B5C() {
    put(word(0xB0, r[PSP_T0] & 0xFFFFFF));
    put(word(0xB1, high_bits(r[PSP_T0])));
    put(word(0xC4, 0) | r[PSP_T1]);
    psp_func_000C88C4();
}

void psp_func_000C88C4() {
    psp_write32(r[PSP_S1], r[PSP_S2]);
    r[PSP_V1] = 1;
    psp_func_000C88C8();
}
void psp_func_000C88C8() {
    r[PSP_V0] = r[PSP_V1];
    r[PSP_FP] = psp_read32(r[PSP_SP] + kFp);
    for (int i = 0; i < 8; ++i) r[PSP_S0 + i] = psp_read32(r[PSP_SP] + 4 * (uint32_t)i);
    r[PSP_SP] += kFrame;
    psp_return();
}
