// Character cells: where a character's glyph or an icon lies in the font's
// page textures, its cell size and (for proportional glyphs and icons) its
// advance; and the placement check that wraps a line at the area's right
// edge, ends the page at its bottom edge and grows the measured extent.
#include "guest/ui/text/text.h"
#include "guest/ui/dialogs/exports.h"

// ---- glyph cell: a0 text, a1 code, a2 cell box, a3 cell position, t0 cell size -------------
//
// 32-byte frame: s0-s3 at +0, ra at +16; s0 = text, s1 = cell box, s2 =
// cell position, s3 = cell size.

namespace {

void glyph_fixed(uint32_t t, uint32_t column, uint32_t row) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t cw = psp_read16(t + TXO_CELL_W), ch = psp_read16(t + TXO_CELL_H);
    psp_write16(r[PSP_S2], column * cw);
    psp_write16(r[PSP_S2] + 2, row * ch);
    psp_write16(r[PSP_S3], cw);
    psp_write16(r[PSP_S3] + 2, ch);
}

} // namespace

static void psp_body_0000838C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x838C:
        psp_frame_enter(32, 4, 0, 16);
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S1] = r[PSP_A2];
        r[PSP_S2] = r[PSP_A3];
        r[PSP_S3] = r[PSP_T0];
        psp_set_args(psp_read32(r[PSP_S0] + TXO_FONT), r[PSP_A1] & 0xFFFF);
        if (psp_call_ret(ui_dialogs::FONT_GLYPH, 0x83C0)) return;
        [[fallthrough]];
    case 0x83C0: {
        const uint32_t t = r[PSP_S0], glyph = r[PSP_V0];
        const uint32_t font = psp_read32(t + TXO_FONT);
        const uint32_t n = psp_read16(font + ui_dialogs::font_resource::CELLS), cell = psp_read32(glyph);
        // A font with no cells per row divides as the hardware does: no trap.
        psp_divu(cell, n * n);
        const uint32_t page = psp_cpu.lo, rest = psp_cpu.hi;
        psp_divu(cell, n);
        const uint32_t column = psp_cpu.hi;
        psp_divu(rest, n);
        const uint32_t row = psp_cpu.lo;
        r[PSP_V0] = page;
        if ((psp_read32(font + ui_dialogs::font_resource::FLAGS) & ui_dialogs::font_resource::FLAG_METRICS_FILE) == 0) {
            r[PSP_A3] = cell;
            r[PSP_T0] = rest;
            r[PSP_A1] = font + 184;
            r[PSP_A2] = n;
            glyph_fixed(t, column, row);
            break;
        }
        const float scale = psp_read_f32(t + TXO_GLYPH_SCALE);
        const float spacing = (float)psp_read16(t + TXO_CHAR_SPACING);
        const int32_t w = (int32_t)(int16_t)psp_read16(glyph + 8);
        const int32_t dx = (int32_t)(int16_t)psp_read16(glyph + 6);
        const float a = scale * spacing;
        const float b = (float)w * scale;
        psp_write_f32(r[PSP_S1], a + b);
        const uint32_t cw = psp_read16(t + TXO_CELL_W), ch = psp_read16(t + TXO_CELL_H);
        psp_write16(r[PSP_S2], (uint32_t)dx + column * cw);
        psp_write16(r[PSP_S2] + 2, row * ch);
        psp_write16(r[PSP_S3], (uint32_t)w);
        psp_write16(r[PSP_S3] + 2, ch);
        break;
    }
    case 0x849C: {
        // a3 = cell number, t0 = its rest on the page, a2 = cells per row.
        psp_divu(r[PSP_A3], r[PSP_A2]);
        const uint32_t column = psp_cpu.hi;
        psp_divu(r[PSP_T0], r[PSP_A2]);
        glyph_fixed(r[PSP_S0], column, psp_cpu.lo);
        break;
    }
    case 0x84F0:
        break;
    default:
        psp_unresumable_entry(entry);
    }
    psp_frame_leave(32, 4, 0, 16);
    psp_return();
}

void psp_func_0000838C() { psp_body_0000838C(0x838C); }
void psp_at_000083C0() { psp_body_0000838C(0x83C0); }
void psp_at_0000849C() { psp_body_0000838C(0x849C); }
void psp_at_000084F0() { psp_body_0000838C(0x84F0); }

// ---- icon cell: a0 text, a1 icon code, a2 cell box, a3 cell position, t0 cell size ----------
//
// A leaf: v0 = the icon page from the start; t2 = the icon number at the
// number test; at the final stores f12 = the advance, t3/t4 = the cell's
// x and y and t5 = its width.

static void psp_body_000082D8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t t = r[PSP_A0];
    const float scale = psp_read_f32(t + TXO_GLYPH_SCALE);
    const float term = (float)psp_read16(t + TXO_CHAR_SPACING) * scale;
    switch (entry) {
    case 0x82D8: {
        r[PSP_V0] = psp_read32(psp_read32(t + TXO_FONT) + ui_dialogs::font_resource::SYMBOL_PAGE);
        const uint32_t code = r[PSP_A1] & 0xFFFF;
        r[PSP_T2] = code & 0xFF;
        if ((code & 0xFF00) == 0x4B00) {
            r[PSP_T3] = r[PSP_T2] * 16;
            r[PSP_T4] = 0;
            r[PSP_T5] = 16;
            psp_cpu.fpr[12] = 16.0f * scale + term;
            break;
        }
        [[fallthrough]];
    }
    case 0x832C:
        if (r[PSP_T2] >= 7) {
            r[PSP_T3] = r[PSP_T2] * 32 - 224;
            r[PSP_T4] = 16;
            r[PSP_T5] = 32;
            psp_cpu.fpr[12] = 32.0f * scale + term;
            break;
        }
        [[fallthrough]];
    case 0x835C:
        r[PSP_T3] = 112 + r[PSP_T2] * 16;
        r[PSP_T4] = 0;
        r[PSP_T5] = 16;
        psp_cpu.fpr[12] = 16.0f * scale + term;
        break;
    case 0x8370:
        break;
    default:
        psp_unresumable_entry(entry);
    }
    psp_write_f32(r[PSP_A2], psp_cpu.fpr[12]);
    psp_write16(r[PSP_A3], r[PSP_T3]);
    psp_write16(r[PSP_A3] + 2, r[PSP_T4]);
    psp_write16(r[PSP_T0], r[PSP_T5]);
    psp_write16(r[PSP_T0] + 2, psp_read16(t + TXO_CELL_H));
    psp_return();
}

void psp_func_000082D8() { psp_body_000082D8(0x82D8); }
void psp_at_0000832C() { psp_body_000082D8(0x832C); }
void psp_at_0000835C() { psp_body_000082D8(0x835C); }
void psp_at_00008370() { psp_body_000082D8(0x8370); }

// ---- placement check: a0 text, a2 pen record, a3 cell box record --------------------------
//
// A leaf; f12 = 0.0 through the wrap and the page-end test.

static void psp_body_0000850C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    float* f = psp_cpu.fpr;
    const uint32_t t = r[PSP_A0], pen = r[PSP_A2], box = r[PSP_A3];
    const float advance = psp_read_f32(box), line = psp_read_f32(box + 4);
    switch (entry) {
    case 0x850C: {
        f[12] = 0.0f;
        const float w = psp_read_f32(t + TXO_AREA_W);
        if (!(w <= f[12]) && !(psp_read_f32(pen) + advance <= w)) {
            psp_write_f32(pen, f[12]);
            psp_write_f32(pen + 4, psp_read_f32(pen + 4) + line);
        }
        f[13] = psp_read_f32(t + TXO_AREA_H);
        [[fallthrough]];
    }
    case 0x8558:
        f[12] = 0.0f;
        if (!(f[13] <= f[12]) && !(psp_read_f32(pen + 4) + line <= f[13])) {
            psp_write_f32(pen, f[12]);
            goto page_end;
        }
        f[12] = psp_read_f32(pen);
        goto width;
    case 0x85B0:
    page_end:
        psp_write_f32(pen + 4, f[12]);
        r[PSP_V0] = 1;
        psp_return();
        return;
    case 0x8588:
    width: {
        const float right = f[12] + advance;
        if (!(psp_read_f32(t + TXO_MEASURED_W) >= right)) psp_write_f32(t + TXO_MEASURED_W, right);
        [[fallthrough]];
    }
    case 0x85BC:
        f[12] = psp_read_f32(pen + 4);
        [[fallthrough]];
    case 0x85C0: {
        const float bottom = f[12] + line;
        if (!(psp_read_f32(t + TXO_MEASURED_H) >= bottom)) psp_write_f32(t + TXO_MEASURED_H, bottom);
        psp_func_000085DC();
        return;
    }
    default:
        psp_unresumable_entry(entry);
    }
}

void psp_func_0000850C() { psp_body_0000850C(0x850C); }
void psp_at_00008558() { psp_body_0000850C(0x8558); }
void psp_at_00008588() { psp_body_0000850C(0x8588); }
void psp_at_000085B0() { psp_body_0000850C(0x85B0); }
void psp_at_000085BC() { psp_body_0000850C(0x85BC); }
void psp_at_000085C0() { psp_body_0000850C(0x85C0); }

void psp_func_000085DC() {
    psp_cpu.gpr[PSP_V0] = 0;
    psp_return();
}
