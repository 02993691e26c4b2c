// The TIM2 loader: one picture of the file becomes the object's image block
// (with its mipmap levels) and, for indexed pictures, its palette block;
// pixels and entries are converted while copied and an interleaved colour
// table is put back into linear order.
//
// Frame of 48 bytes: s0-s7 at +0 to +28, ra at +32, the level at +36, the
// colour-table type at +40. s0 = the object, s1 = the file, s2 = the picture
// index, s3 = the picture header P, s4 = the image type, s5 = the width,
// s6 = the height, s7 = the source.
#include "guest/gfx/gdata/gdata.h"

namespace {

uint32_t* const r = psp_cpu.gpr;

constexpr uint32_t kFrame = 48, kRa = 32, kLevel = 36, kTableType = 40;
constexpr uint32_t kTotal = 0x00, kImageSize = 0x08, kHeaderSize = 0x0C, kEntries = 0x0E, kLevels = 0x11;
constexpr uint32_t kTableKind = 0x12, kImageType = 0x13, kWidth = 0x14, kHeight = 0x16, kLevelSizes = 0x40;

int32_t s8(uint32_t a) { return (int32_t)(int8_t)psp_read8(a); }
int32_t s16(uint32_t a) { return (int32_t)(int16_t)psp_read16(a); }
uint32_t frame(uint32_t off) { return psp_read32(r[PSP_SP] + off); }

void finish(uint32_t v1) {
    r[PSP_V1] = v1;
    psp_func_000CA390();
}

// Copy by type: a0 destination, a1 source, a2 width, a3 height, t0 type.
void copy(uint32_t dst, uint32_t src, uint32_t w, uint32_t h, uint32_t type, uint32_t ret) {
    r[PSP_A0] = dst;
    r[PSP_A1] = src;
    r[PSP_A2] = w;
    r[PSP_A3] = h;
    r[PSP_T0] = type;
    psp_call_fn_at(psp_func_000CA570, ret);
}

} // namespace

// ---- loader: a0 object, a1 file, a3 picture index --------------------------------------
// 0xCA3C0: the first picture follows the 128-byte aligned header.

static void psp_body_000CA330(uint32_t entry) {
    switch (entry) {
    case 0xCA330: break;
    case 0xCA374: goto reset;
    case 0xCA3C0:
        r[PSP_S3] = r[PSP_S1] + 0x80;
        psp_func_000CA3D4();
        return;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter(kFrame, 8, 0, kRa);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    r[PSP_S2] = r[PSP_A3];
    if (r[PSP_S0] == 0) {
        finish(0);
        return;
    }
    psp_call_fn_at(psp_func_000C72D0, 0xCA374);
    if (psp_cpu.unwind) return;
reset:
    if ((int32_t)r[PSP_S2] < 0 || (int32_t)r[PSP_S2] >= s16(r[PSP_S1] + 6)) {
        finish(0);
        return;
    }
    if (psp_read8(r[PSP_S1] + 5) != 0) {
        psp_body_000CA330(0xCA3C0);
        return;
    }
    r[PSP_S3] = r[PSP_S1] + 0x10;
    psp_func_000CA3D4();
}
void psp_func_000CA330() { psp_body_000CA330(0xCA330); }
void psp_at_000CA374() { psp_body_000CA330(0xCA374); }
void psp_at_000CA3C0() { psp_body_000CA330(0xCA3C0); }

void psp_func_000CA3D4() {
    for (uint32_t i = 0; i < r[PSP_S2]; ++i) {
        r[PSP_S3] += psp_read32(r[PSP_S3] + kTotal);
        psp_preempt_check();
    }
    psp_func_000CA3E4();
}

// Image pass. 0xCA49C: after the image block; 0xCA4D0: the level loop's start.
static void psp_body_000CA3E4(uint32_t entry) {
    const uint32_t p = r[PSP_S3];
    switch (entry) {
    case 0xCA3E4: break;
    case 0xCA49C: goto created;
    case 0xCA4D0: goto levels;
    default: psp_unresumable_entry(entry);
    }
    if (s8(p + kLevels) == 0) {
        psp_func_000CA3F0();
        return;
    }
    r[PSP_S4] = (uint32_t)s8(p + kImageType);
    if (r[PSP_S4] > 7) {
        // No format for it in the eight-word table: the picture fails.
        gd_refuse(GD_REFUSE_TIM2_TYPE, p, r[PSP_S4]);
        finish(0);
        return;
    }
    r[PSP_S5] = (uint32_t)s16(p + kWidth);
    r[PSP_S6] = (uint32_t)s16(p + kHeight);
    r[PSP_A0] = r[PSP_S0];
    r[PSP_A1] = psp_read32(GD_TIM2_FORMATS + 4 * r[PSP_S4]);
    r[PSP_A2] = r[PSP_S5];
    r[PSP_A3] = r[PSP_S6];
    r[PSP_T0] = (uint32_t)s8(p + kLevels);
    r[PSP_T1] = 1;
    r[PSP_T2] = 0;
    psp_call_fn_at(psp_func_000CA994, 0xCA49C);
    if (psp_cpu.unwind) return;
created:
    if (r[PSP_V0] == 0) {
        finish(0);
        return;
    }
    r[PSP_S7] = r[PSP_S3] + (uint32_t)s16(r[PSP_S3] + kHeaderSize);
levels:
    psp_write32(r[PSP_SP] + kLevel, 0);
    psp_func_000CA500();
}
void psp_func_000CA3E4() { psp_body_000CA3E4(0xCA3E4); }
void psp_at_000CA49C() { psp_body_000CA3E4(0xCA49C); }
void psp_at_000CA4D0() { psp_body_000CA3E4(0xCA4D0); }

// Level loop: the level at +36. 0xCA510: the level's storage in v0;
// 0xCA528: after its copy; 0xCA558: the next level.
static void psp_body_000CA500(uint32_t entry) {
    for (;;) {
        const uint32_t p = r[PSP_S3], l = frame(kLevel);
        switch (entry) {
        case 0xCA500:
            if (l >= psp_read8(p + kLevels)) {
                psp_func_000CA3F0();
                return;
            }
            r[PSP_A0] = r[PSP_S0];
            r[PSP_A1] = l;
            r[PSP_A2] = 0;
            psp_call_fn_at(psp_func_000C7684, 0xCA510);
            if (psp_cpu.unwind) return;
            entry = 0xCA510;
            continue;
        case 0xCA510:
            if (r[PSP_V0] == 0) {
                // A level the block does not have would be written at address 0.
                gd_refuse(GD_REFUSE_NO_LEVEL, p, l);
                psp_func_000CA3F0();
                return;
            }
            copy(r[PSP_V0], r[PSP_S7], r[PSP_S5], r[PSP_S6], r[PSP_S4], 0xCA528);
            if (psp_cpu.unwind) return;
            entry = 0xCA528;
            continue;
        case 0xCA528:
            if (s8(p + kLevels) >= 2) {
                r[PSP_S7] += psp_read32(p + kLevelSizes + 4 * l);
                psp_div(r[PSP_S5] + 1, 2);
                r[PSP_S5] = psp_cpu.lo;
                psp_div(r[PSP_S6] + 1, 2);
                r[PSP_S6] = psp_cpu.lo;
            }
            entry = 0xCA558;
            continue;
        case 0xCA558:
            psp_write32(r[PSP_SP] + kLevel, l + 1);
            entry = 0xCA500;
            psp_preempt_check();
            continue;
        default: psp_unresumable_entry(entry);
        }
    }
}
void psp_func_000CA500() { psp_body_000CA500(0xCA500); }
void psp_at_000CA510() { psp_body_000CA500(0xCA510); }
void psp_at_000CA528() { psp_body_000CA500(0xCA528); }
void psp_at_000CA558() { psp_body_000CA500(0xCA558); }

void psp_func_000CA3F0() {
    psp_write32(r[PSP_SP] + kTableType, psp_read8(r[PSP_S3] + kTableKind));
    psp_func_000CA3F4();
}

// Palette pass. 0xCA440: after the palette block; 0xCA450: its storage in
// v0; 0xCA474: after the copy; 0xCA48C: the write-back; 0xCA494: result 1.
static void psp_body_000CA3F4(uint32_t entry) {
    const uint32_t p = r[PSP_S3], k = frame(kTableType), t = k & 7;
    switch (entry) {
    case 0xCA3F4: break;
    case 0xCA440: goto made;
    case 0xCA450: goto stored;
    case 0xCA474: goto copied;
    case 0xCA48C: goto write_back;
    case 0xCA494: goto done;
    default: psp_unresumable_entry(entry);
    }
    if (t == 0) goto write_back;
    r[PSP_A0] = r[PSP_S0];
    r[PSP_A1] = psp_read32(GD_TIM2_FORMATS + 4 * t);
    r[PSP_A2] = (uint32_t)s16(p + kEntries);
    r[PSP_A3] = 1;
    r[PSP_T0] = 1;
    r[PSP_T1] = 0;
    psp_call_fn_at(psp_func_000CACD8, 0xCA440);
    if (psp_cpu.unwind) return;
made:
    r[PSP_A0] = r[PSP_S0];
    r[PSP_A1] = 0;
    r[PSP_A2] = 0;
    psp_call_fn_at(psp_func_000C76FC, 0xCA450);
    if (psp_cpu.unwind) return;
stored:
    if (r[PSP_V0] == 0) {
        finish(0);
        return;
    }
    r[PSP_S7] = r[PSP_V0];  // the palette's row 0, for the reorder
    copy(r[PSP_V0], r[PSP_S3] + (uint32_t)s16(r[PSP_S3] + kHeaderSize) + psp_read32(r[PSP_S3] + kImageSize),
         (uint32_t)s16(r[PSP_S3] + kEntries), 1, frame(kTableType) & 7, 0xCA474);
    if (psp_cpu.unwind) return;
copied:
    if ((frame(kTableType) & 0x80) == 0) {
        r[PSP_A0] = r[PSP_S7];
        r[PSP_A1] = psp_read32(GD_TIM2_FORMATS + 4 * (frame(kTableType) & 7));
        r[PSP_A2] = (uint32_t)s16(r[PSP_S3] + kEntries);
        psp_call_fn_at(psp_func_000CA780, 0xCA48C);
        if (psp_cpu.unwind) return;
    }
write_back:
    psp_call_fn_at(psp_import_000E46A0, 0xCA494);
    if (psp_cpu.unwind) return;
done:
    finish(1);
}
void psp_func_000CA3F4() { psp_body_000CA3F4(0xCA3F4); }
void psp_at_000CA440() { psp_body_000CA3F4(0xCA440); }
void psp_at_000CA450() { psp_body_000CA3F4(0xCA450); }
void psp_at_000CA474() { psp_body_000CA3F4(0xCA474); }
void psp_at_000CA48C() { psp_body_000CA3F4(0xCA48C); }
void psp_at_000CA494() { psp_body_000CA3F4(0xCA494); }

void psp_func_000CA390() {
    for (int i = 1; i < 8; ++i) r[PSP_S0 + i] = psp_read32(r[PSP_SP] + 4 * (uint32_t)i);
    r[PSP_RA] = psp_read32(r[PSP_SP] + kRa);
    psp_func_000CA3B0();
}
void psp_func_000CA3B0() {
    r[PSP_S0] = psp_read32(r[PSP_SP]);
    r[PSP_SP] += kFrame;
    r[PSP_V0] = r[PSP_V1];
    psp_return();
}

// ---- copy by type: a0 destination, a1 source, a2 width, a3 height, t0 type -------------

void psp_func_000CA570() {
    if (r[PSP_T0] > 5) {
        psp_return();
        return;
    }
    r[PSP_T3] = r[PSP_A0];
    r[PSP_T1] = r[PSP_A1];
    psp_dispatch(psp_read32(GD_TIM2_COPIES + 4 * r[PSP_T0]));
}

// The copy routines: t3 = the destination row, t1 = the source, a2 = the
// width, a3 = the rows left, t4 = the stride, t5 = the destination pointer,
// t6 = the units of a row left.
namespace {

enum CopyKind { C16, C24, C32, C4, C8 };

struct CopyRoutine {
    CopyKind kind;
    uint32_t head, next_row, pixels, row_step;
};
constexpr CopyRoutine k_copies[5] = {
    {C16, 0xCA59C, 0xCA5B0, 0xCA5BC, 0xCA5DC}, {C24, 0xCA5F8, 0xCA60C, 0xCA61C, 0xCA648},
    {C32, 0xCA65C, 0xCA670, 0xCA67C, 0xCA6CC}, {C4, 0xCA6E0, 0xCA700, 0xCA70C, 0xCA724},
    {C8, 0xCA738, 0xCA748, 0xCA754, 0xCA76C},
};

uint32_t units_of(CopyKind k, uint32_t w) {
    if (k != C4) return w;
    psp_div(w + 1, 2);
    return psp_cpu.lo;
}
uint32_t stride_of(CopyKind k, uint32_t w) {
    switch (k) {
    case C16: return (2 * w + 15) & ~15u;
    case C24:
    case C32: return (4 * w + 15) & ~15u;
    case C4: return (units_of(k, w) + 15) & ~15u;
    case C8: return (w + 15) & ~15u;
    }
    return 0;
}

void copy_unit(CopyKind k) {
    const uint32_t s = r[PSP_T1], d = r[PSP_T5];
    switch (k) {
    case C16:
        psp_write16(d, psp_read16(s));
        r[PSP_T1] += 2;
        r[PSP_T5] += 2;
        return;
    case C24:
        for (uint32_t i = 0; i < 3; ++i) psp_write8(d + i, psp_read8(s + i));
        psp_write8(d + 3, 0xFF);
        r[PSP_T1] += 3;
        r[PSP_T5] += 4;
        return;
    case C32: {
        for (uint32_t i = 0; i < 3; ++i) psp_write8(d + i, psp_read8(s + i));
        const uint32_t a = psp_read8(s + 3) * 255 / 128;
        psp_write8(d + 3, a > 255 ? 255 : a);
        r[PSP_T1] += 4;
        r[PSP_T5] += 4;
        return;
    }
    case C4:
    case C8:
        psp_write8(d, psp_read8(s));
        r[PSP_T1] += 1;
        r[PSP_T5] += 1;
        return;
    }
}

void copy_rows(const CopyRoutine& c, uint32_t entry) {
    if (entry == c.head) {
        r[PSP_T4] = stride_of(c.kind, r[PSP_A2]);
        if ((int32_t)r[PSP_A3] <= 0 || (int32_t)units_of(c.kind, r[PSP_A2]) <= 0) {
            psp_return();
            return;
        }
        entry = c.next_row;
    }
    for (;;) {
        if (entry == c.next_row) {
            r[PSP_T5] = r[PSP_T3];
            r[PSP_T6] = units_of(c.kind, r[PSP_A2]);
            entry = c.pixels;
        }
        if (entry == c.pixels) {
            while ((int32_t)r[PSP_T6] > 0) {
                copy_unit(c.kind);
                r[PSP_T6] -= 1;
                psp_preempt_check();
            }
            entry = c.row_step;
        }
        r[PSP_T3] += r[PSP_T4];
        r[PSP_A3] -= 1;
        if ((int32_t)r[PSP_A3] <= 0) break;
        entry = c.next_row;
        psp_preempt_check();
    }
    psp_return();
}

} // namespace

void psp_func_000CA59C() { copy_rows(k_copies[0], 0xCA59C); }
void psp_func_000CA5B0() { copy_rows(k_copies[0], 0xCA5B0); }
void psp_func_000CA5BC() { copy_rows(k_copies[0], 0xCA5BC); }
void psp_func_000CA5DC() { copy_rows(k_copies[0], 0xCA5DC); }
void psp_func_000CA5F8() { copy_rows(k_copies[1], 0xCA5F8); }
void psp_func_000CA60C() { copy_rows(k_copies[1], 0xCA60C); }
void psp_func_000CA61C() { copy_rows(k_copies[1], 0xCA61C); }
void psp_func_000CA648() { copy_rows(k_copies[1], 0xCA648); }
void psp_func_000CA65C() { copy_rows(k_copies[2], 0xCA65C); }
void psp_func_000CA670() { copy_rows(k_copies[2], 0xCA670); }
void psp_func_000CA67C() { copy_rows(k_copies[2], 0xCA67C); }
void psp_func_000CA6CC() { copy_rows(k_copies[2], 0xCA6CC); }
void psp_func_000CA6E0() { copy_rows(k_copies[3], 0xCA6E0); }
void psp_func_000CA700() { copy_rows(k_copies[3], 0xCA700); }
void psp_func_000CA70C() { copy_rows(k_copies[3], 0xCA70C); }
void psp_func_000CA724() { copy_rows(k_copies[3], 0xCA724); }
void psp_func_000CA738() { copy_rows(k_copies[4], 0xCA738); }
void psp_func_000CA748() { copy_rows(k_copies[4], 0xCA748); }
static void psp_body_000CA754(uint32_t e) { copy_rows(k_copies[4], e); }
static void psp_body_000CA76C(uint32_t e) { copy_rows(k_copies[4], e); }
void psp_func_000CA754() { psp_body_000CA754(0xCA754); }
void psp_func_000CA76C() { psp_body_000CA76C(0xCA76C); }
void psp_func_000CA5E8() { psp_return(); }
void psp_func_000CA5F0() { psp_return(); }
void psp_at_000CA730() { psp_return(); }

// ---- colour-table reorder: a0 first entry, a1 format, a2 entries -------------------------
// In each block of 32 entries, entries 8..15 trade places with 16..23. The
// loops keep a0 = the block, t0 = the blocks left.

namespace {

void swap_blocks(uint32_t entry_bytes) {
    const uint32_t run = 8 * entry_bytes;
    while ((int32_t)r[PSP_T0] > 0) {
        for (uint32_t i = 0; i < run; i += 4) {
            const uint32_t a = r[PSP_A0] + run + i, b = r[PSP_A0] + 2 * run + i;
            const uint32_t wa = psp_read32(a), wb = psp_read32(b);
            psp_write32(a, wb);
            psp_write32(b, wa);
        }
        r[PSP_A0] += 4 * run;
        r[PSP_T0] -= 1;
        psp_preempt_check();
    }
}

} // namespace

void psp_func_000CA780() {
    if (r[PSP_A2] != 256) {
        psp_at_000CA7D8();
        return;
    }
    if (r[PSP_A1] == 3) {
        psp_func_000CA79C();
        return;
    }
    if (r[PSP_A1] == 1) {
        psp_func_000CA7DC();
        return;
    }
    psp_at_000CA7D8();
}
void psp_at_000CA7D8() { psp_return(); }
void psp_func_000CA79C() {
    r[PSP_T0] = 8;
    psp_func_000CA7A4();
}
void psp_func_000CA7A4() {
    swap_blocks(4);
    psp_return();
}
void psp_func_000CA7DC() {
    r[PSP_T0] = 8;
    psp_func_000CA7E4();
}
void psp_func_000CA7E4() {
    swap_blocks(2);
    psp_return();
}
