// The markup parser: what stands at one position of a UTF-16 text (a plain
// unit, a line break, the end marker or one of the four-unit tags), with
// the tag's effect on the text object. Mode 0 reads a source text for the
// composition, mode 1 a composed text for the page layout.
//
// The colour tags continue through the module's table of targets; each
// target sets the colour of the object in v1 and joins the common tail
// with a0 = the position after the tag and a3 = the position's address.
#include "guest/ui/text/text.h"

namespace {

uint32_t unit(uint32_t text, uint32_t p) { return psp_read16(text + 2 * p); }

void new_line(uint32_t pen, uint32_t box) {
    psp_write_f32(pen, 0.0f);
    psp_write_f32(pen + 4, psp_read_f32(pen + 4) + psp_read_f32(box + 4));
}

void finish(uint32_t v0) {
    psp_cpu.gpr[PSP_V0] = v0;
    psp_return();
}

} // namespace

void psp_func_00008010() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t t = r[PSP_A0], mode = r[PSP_A1], text = r[PSP_A2], posp = r[PSP_A3];
    const uint32_t pen = r[PSP_T0], box = r[PSP_T1], out = r[PSP_T2];
    psp_write16(t + TXO_ICON, 0);
    const uint32_t p = psp_read32(posp);
    const uint32_t c = unit(text, p);
    if (c == 0x000A || c == 0x000D || c == 0x0D0A) {
        new_line(pen, box);
        return finish(TXP_LINE);
    }
    if (c == TXT_END_MARKER) return finish(TXP_END);
    if (c != 0x003C) return finish(TXP_PLAIN);
    const uint32_t letter = unit(text, p + 1), arg = unit(text, p + 2);
    if (unit(text, p + 3) != 0x003E) return finish(TXP_PLAIN);
    const int32_t m = (int32_t)mode;
    if (letter == 'I') {
        if (m == 0) {
            psp_write32(out, arg - 0x30);
            psp_write32(posp, p + 3);
            return finish(TXP_SUBSTITUTION);
        }
        if (m == 1) {
            psp_write32(posp, p + 3);
            return finish(TXP_LINE);
        }
        return finish(TXP_PLAIN);
    }
    if (letter == 'P' && arg == 'S') {
        if (m == 0) {
            psp_write32(posp, p + 3);
            new_line(pen, box);
            return finish(TXP_PAGE_BREAK);
        }
        if (m == 1) return finish(TXP_END);
        return finish(TXP_PLAIN);
    }
    if (letter == 'C') {
        if (arg - 0x42 < 24) {
            r[PSP_V1] = t;
            r[PSP_A0] = p + 3;
            psp_dispatch(psp_read32(TXT_COLOUR_TABLE + 4 * (arg - 0x42)));
            return;
        }
        psp_write32(posp, p + 3);
        return finish(TXP_COLOUR);
    }
    if (letter == '/' && arg == 'C') {
        psp_write32(t + TXO_COLOUR, psp_read32(t + TXO_BASE_COLOUR));
        psp_write32(posp, p + 3);
        return finish(TXP_COLOUR_END);
    }
    if (letter == 'K' || letter == 'B') {
        psp_write16(t + TXO_ICON, (letter << 8) | ((arg & 0xFF) - 0x30));
        psp_write32(posp, p + 3);
        return finish(TXP_ICON);
    }
    finish(TXP_PLAIN);
}

// The common colour-tag tail.
void psp_at_00008260() {
    psp_write32(psp_cpu.gpr[PSP_A3], psp_cpu.gpr[PSP_A0]);
    finish(TXP_COLOUR);
}

// A '<' that opens no tag: v0 as it stands (0).
void psp_func_000082D0() { psp_return(); }

// The mode-1 end of the page-break case.
void psp_at_00008114() {
    if (psp_cpu.gpr[PSP_A0] != 0) psp_cpu.gpr[PSP_V0] = TXP_END;
    psp_return();
}

// ---- colour targets: v1 the text object -------------------------------------------------------

namespace {
void colour_target(uint32_t colour) {
    psp_write32(psp_cpu.gpr[PSP_V1] + TXO_COLOUR, colour);
    psp_at_00008260();
}
} // namespace

void psp_func_000081C4() { colour_target(0xFF6666FF); }
void psp_func_000081D8() { colour_target(0xFF66FF66); }
void psp_func_000081EC() { colour_target(0xFFFF6666); }
void psp_func_00008200() { colour_target(0xFF66FFFF); }
void psp_func_00008214() { colour_target(0xFFFF66FF); }
void psp_func_00008228() { colour_target(0xFFFFFF66); }
void psp_func_00008238() { colour_target(0xFF333333); }
void psp_func_0000824C() { colour_target(0xFFFEFEFE); }
void psp_func_0000825C() { psp_at_00008260(); }
