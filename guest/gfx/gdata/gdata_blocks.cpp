// Image and palette blocks built from scratch: the header, the level (or
// row) table and the storage, one allocation through allocator 1, put into
// the object's slot in place of the block it held.
#include "guest/gfx/gdata/gdata.h"

namespace {

uint32_t* const r = psp_cpu.gpr;

constexpr uint32_t kMaxSide = 512, kMaxEntries = 256;

// Image constructor frame, 96 bytes: s0-s7 at +0 to +28, ra at +32, the row
// mask at +36, the height mask at +40, bpp at +44, the level sizes at +48
// to +76, H at +80, the storage D at +84. s0 = the object, s1 = the
// format, s2 = the pixel order, s3 = the width, s4 = the height, s5 = the
// levels, s6 = the frames, s7 = the external data.
constexpr uint32_t kImgFrame = 96, kImgRa = 32, kRowMask = 36, kHeightMask = 40, kBpp = 44;
constexpr uint32_t kSizes = 48, kH = 80, kD = 84;

// Palette constructor frame, 48 bytes: s0-s5 at +0 to +20, ra at +24, bpp
// at +28, H at +32, the row size at +36, D at +40. s0 = the object, s1 =
// the format, s2 = the entries, s3 = the levels, s4 = the frames, s5 = the
// external data.
constexpr uint32_t kPalFrame = 48, kPalRa = 24, kPalBpp = 28, kPalH = 32, kRow = 36, kPalD = 40;

uint32_t frame(uint32_t off) { return psp_read32(r[PSP_SP] + off); }
void set_frame(uint32_t off, uint32_t v) { psp_write32(r[PSP_SP] + off, v); }

uint32_t table_bytes(uint32_t n) { return (4 * n + 63) & ~15u; }

// The header fields both constructors write alike.
void header(uint32_t b, uint32_t format, uint32_t order, uint32_t width, uint32_t height, uint32_t bpp,
            uint32_t row_align, uint32_t height_align, uint32_t h, uint32_t d, uint32_t level_type,
            uint32_t levels, uint32_t frames) {
    const uint16_t words[24] = {
        (uint16_t)IB_HEADER_BYTES, 1, (uint16_t)format, (uint16_t)order, (uint16_t)width, (uint16_t)height,
        (uint16_t)bpp, (uint16_t)row_align, (uint16_t)height_align, 2, 0, 0,
        (uint16_t)IB_HEADER_BYTES, 0, (uint16_t)h, (uint16_t)(h >> 16), (uint16_t)(h + d), (uint16_t)((h + d) >> 16),
        0, 0, (uint16_t)level_type, (uint16_t)levels, 3, (uint16_t)frames};
    for (uint32_t i = 0; i < 24; ++i) psp_write16(b + 2 * i, words[i]);
}

// Drops one reference of the block in a slot; true when it is to be freed.
bool drop(uint32_t block) {
    const uint32_t refs = (psp_read16(block + IB_REFS) - 1) & 0xFFFF;
    psp_write16(block + IB_REFS, refs);
    return refs == 0;
}

} // namespace

// ---- create image: a0 object, a1 format, a2 width, a3 height, t0 levels, t1 frames, t2 data

static void psp_body_000CA994(uint32_t entry) {
    if (entry == 0xCA994) {
        psp_frame_enter(16, 0, 0, 0);
        r[PSP_T3] = r[PSP_T2];
        r[PSP_T2] = r[PSP_T1];
        r[PSP_T1] = r[PSP_T0];
        r[PSP_T0] = r[PSP_A3];
        r[PSP_A3] = r[PSP_A2];
        r[PSP_A2] = 0;
        psp_call_fn_at(psp_func_000CA9D0, 0xCA9C4);
        if (psp_cpu.unwind) return;
    }
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}
void psp_func_000CA994() { psp_body_000CA994(0xCA994); }
void psp_at_000CA9C4() { psp_body_000CA994(0xCA9C4); }

// ---- image constructor: a0 object, a1 format, a2 order, a3 width, t0 height,
// t1 levels, t2 frames, t3 external data ----------------------------------------

static void psp_body_000CA9D0(uint32_t entry) {
    uint32_t* const g = r;
    if (entry == 0xCA9D0) {
        psp_frame_enter(kImgFrame, 8, 0, kImgRa);
        g[PSP_S0] = g[PSP_A0];
        g[PSP_S1] = g[PSP_A1];
        g[PSP_S2] = g[PSP_A2];
        g[PSP_S3] = g[PSP_A3];
        g[PSP_S4] = g[PSP_T0];
        g[PSP_S5] = g[PSP_T1];
        g[PSP_S6] = g[PSP_T2];
        g[PSP_S7] = g[PSP_T3];
        const int32_t w = (int32_t)g[PSP_S3], h = (int32_t)g[PSP_S4], levels = (int32_t)g[PSP_S5];
        if (g[PSP_S0] == 0 || w <= 0 || h <= 0 || w > (int32_t)kMaxSide || h > (int32_t)kMaxSide || levels < 1 ||
            levels > (int32_t)IB_MAX_LEVELS || (int32_t)g[PSP_S6] <= 0) {
            psp_func_000CAC94();
            return;
        }
        set_frame(kBpp, (uint32_t)(int32_t)(int8_t)psp_read8(GD_IMAGE_BPP + (g[PSP_S1] & 15)));
        set_frame(kH, table_bytes(g[PSP_S5] * g[PSP_S6]));
        if ((int32_t)g[PSP_S1] < 8) {
            set_frame(kRowMask, 15);
            set_frame(kHeightMask, g[PSP_S2] != 0 ? 7 : 0);
        } else {
            set_frame(kRowMask, 3);
            set_frame(kHeightMask, 3);
            g[PSP_S2] = 0;
        }
    }
    psp_func_000CAAFC();
}
void psp_func_000CA9D0() { psp_body_000CA9D0(0xCA9D0); }
void psp_at_000CAAE0() { psp_body_000CA9D0(0xCAAE0); }

// Level sizes and the storage of all frames.
void psp_func_000CAAFC() {
    const uint32_t rm = frame(kRowMask), hm = frame(kHeightMask), bpp = frame(kBpp);
    uint32_t w = r[PSP_S3], h = r[PSP_S4], s = 0;
    for (uint32_t l = 0; l < r[PSP_S5]; ++l) {
        psp_div(w * bpp + 7, 8);
        const uint32_t size = ((psp_cpu.lo + rm) & ~rm) * ((h + hm) & ~hm);
        set_frame(kSizes + 4 * l, size);
        s += size;
        w = (w + 1) / 2;
        h = (h + 1) / 2;
        psp_preempt_check();
    }
    set_frame(kD, r[PSP_S7] != 0 ? 0 : r[PSP_S6] * s);
    psp_func_000CAB70();
}

// Drops the old image block. 0xCACC8: still held elsewhere; 0xCACD0: none.
static void psp_body_000CAB70(uint32_t entry) {
    if (entry == 0xCAB70) {
        const uint32_t old = psp_read32(r[PSP_S0] + GD_IMAGE);
        if (old != 0 && drop(old)) {
            r[PSP_A0] = old;
            psp_call_fn_at(psp_func_000C696C, 0xCAB98);
            if (psp_cpu.unwind) return;
        }
    }
    psp_func_000CAB9C();
}
void psp_func_000CAB70() { psp_body_000CAB70(0xCAB70); }
void psp_at_000CAB98() { psp_body_000CAB70(0xCAB98); }
void psp_at_000CACC8() { psp_body_000CAB70(0xCACC8); }
void psp_at_000CACD0() { psp_body_000CAB70(0xCACD0); }

static void psp_body_000CAB9C(uint32_t entry) {
    if (entry == 0xCAB9C) {
        r[PSP_A0] = frame(kH) + frame(kD);
        psp_call_fn_at(psp_func_000C68D0, 0xCABA8);
        if (psp_cpu.unwind) return;
    }
    psp_write32(r[PSP_S0] + GD_IMAGE, r[PSP_V0]);
    if (r[PSP_V0] == 0) {
        psp_func_000CAC94();
        return;
    }
    header(r[PSP_V0], r[PSP_S1], r[PSP_S2], r[PSP_S3], r[PSP_S4], frame(kBpp), frame(kRowMask) + 1,
           frame(kHeightMask) + 1, frame(kH), frame(kD), 1, r[PSP_S5], r[PSP_S6]);
    psp_func_000CAC50();
}
void psp_func_000CAB9C() { psp_body_000CAB9C(0xCAB9C); }
void psp_at_000CABA8() { psp_body_000CAB9C(0xCABA8); }

// The level table: t0 = the entry, t1 = its storage.
static void psp_body_000CAC50(uint32_t entry) {
    const uint32_t block = psp_read32(r[PSP_S0] + GD_IMAGE), n = r[PSP_S5] * r[PSP_S6];
    if (entry == 0xCAC50) {
        r[PSP_T0] = 0;
        r[PSP_T1] = r[PSP_S7] != 0 ? r[PSP_S7] : block + frame(kH);
    }
    for (; r[PSP_T0] < n; ++r[PSP_T0]) {
        psp_write32(block + IB_HEADER_BYTES + 4 * r[PSP_T0], r[PSP_T1]);
        r[PSP_T1] += frame(kSizes + 4 * (r[PSP_T0] % r[PSP_S5]));
        psp_preempt_check();
    }
    psp_func_000CAC88();
}
void psp_func_000CAC50() { psp_body_000CAC50(0xCAC50); }
void psp_at_000CAC60() { psp_body_000CAC50(0xCAC60); }

static void psp_body_000CAC88(uint32_t entry) {
    if (entry == 0xCAC88) {
        r[PSP_A0] = r[PSP_S0];
        psp_call_fn_at(psp_func_000C73D0, 0xCAC90);
        if (psp_cpu.unwind) return;
    }
    r[PSP_A0] = 1;
    psp_func_000CAC98();
}
void psp_func_000CAC88() { psp_body_000CAC88(0xCAC88); }
void psp_at_000CAC90() { psp_body_000CAC88(0xCAC90); }

void psp_func_000CAC94() {
    r[PSP_A0] = 0;
    psp_func_000CAC98();
}
void psp_func_000CAC98() {
    r[PSP_V0] = r[PSP_A0];
    psp_frame_leave(kImgFrame, 8, 0, kImgRa);
    psp_return();
}

// ---- palette constructor: a0 object, a1 format, a2 entries, a3 levels, t0 frames,
// t1 external data ------------------------------------------------------------------
// 0xCADD4: return point after freeing the old block; 0xCAEC8: the old block
// is still held; 0xCAED0: there was none.

static void psp_body_000CACD8(uint32_t entry) {
    uint32_t* const g = r;
    if (entry == 0xCACD8) {
        psp_frame_enter(kPalFrame, 6, 0, kPalRa);
        g[PSP_S0] = g[PSP_A0];
        g[PSP_S1] = g[PSP_A1];
        g[PSP_S2] = g[PSP_A2];
        g[PSP_S3] = g[PSP_A3];
        g[PSP_S4] = g[PSP_T0];
        g[PSP_S5] = g[PSP_T1];
        const int32_t entries = (int32_t)g[PSP_S2], levels = (int32_t)g[PSP_S3];
        if (g[PSP_S0] == 0 || entries < 1 || entries > (int32_t)kMaxEntries || levels < 1 ||
            levels > (int32_t)IB_MAX_LEVELS || (int32_t)g[PSP_S4] <= 0) {
            psp_func_000CAE94();
            return;
        }
        const uint32_t bpp = (uint32_t)(int32_t)(int8_t)psp_read8(GD_PALETTE_BPP + (g[PSP_S1] & 7));
        const uint32_t n = g[PSP_S4] * g[PSP_S3];
        psp_div(g[PSP_S2] * bpp + 7, 8);
        const uint32_t row = (psp_cpu.lo + 15) & ~15u;
        set_frame(kPalBpp, bpp);
        set_frame(kPalH, table_bytes(n));
        set_frame(kRow, row);
        set_frame(kPalD, g[PSP_S5] != 0 ? 0 : n * row);
        const uint32_t old = psp_read32(g[PSP_S0] + GD_PALETTE);
        if (old != 0 && drop(old)) {
            g[PSP_A0] = old;
            psp_call_fn_at(psp_func_000C696C, 0xCADD4);
            if (psp_cpu.unwind) return;
        }
    }
    psp_func_000CADD8();
}
void psp_func_000CACD8() { psp_body_000CACD8(0xCACD8); }
void psp_at_000CADD4() { psp_body_000CACD8(0xCADD4); }
void psp_at_000CAEC8() { psp_body_000CACD8(0xCAEC8); }
void psp_at_000CAED0() { psp_body_000CACD8(0xCAED0); }

static void psp_body_000CADD8(uint32_t entry) {
    if (entry == 0xCADD8) {
        r[PSP_A0] = frame(kPalH) + frame(kPalD);
        psp_call_fn_at(psp_func_000C68D0, 0xCADE0);
        if (psp_cpu.unwind) return;
    }
    psp_write32(r[PSP_S0] + GD_PALETTE, r[PSP_V0]);
    if (r[PSP_V0] == 0) {
        psp_func_000CAE94();
        return;
    }
    header(r[PSP_V0], r[PSP_S1], 0, r[PSP_S2], 1, frame(kPalBpp), 16, 1, frame(kPalH), frame(kPalD), 2, r[PSP_S3],
           r[PSP_S4]);
    psp_func_000CAE74();
}
void psp_func_000CADD8() { psp_body_000CADD8(0xCADD8); }
void psp_at_000CADE0() { psp_body_000CADD8(0xCADE0); }

void psp_func_000CAE74() {
    const uint32_t block = psp_read32(r[PSP_S0] + GD_PALETTE), n = r[PSP_S3] * r[PSP_S4];
    uint32_t p = r[PSP_S5] != 0 ? r[PSP_S5] : block + frame(kPalH);
    for (uint32_t k = 0; k < n; ++k) {
        psp_write32(block + IB_HEADER_BYTES + 4 * k, p);
        p += frame(kRow);
        psp_preempt_check();
    }
    psp_func_000CAE88();
}

static void psp_body_000CAE88(uint32_t entry) {
    if (entry == 0xCAE88) {
        r[PSP_A0] = r[PSP_S0];
        psp_call_fn_at(psp_func_000C73D0, 0xCAE90);
        if (psp_cpu.unwind) return;
    }
    r[PSP_V1] = 1;
    psp_func_000CAE98();
}
void psp_func_000CAE88() { psp_body_000CAE88(0xCAE88); }
void psp_at_000CAE90() { psp_body_000CAE88(0xCAE90); }

void psp_func_000CAE94() {
    r[PSP_V1] = 0;
    psp_func_000CAE98();
}
void psp_func_000CAE98() {
    r[PSP_V0] = r[PSP_V1];
    psp_frame_leave(kPalFrame, 6, 0, kPalRa);
    psp_return();
}
