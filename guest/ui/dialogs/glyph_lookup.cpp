// The glyph of a character in a font's glyph table: direct indexes for
// ASCII, kana and full-width forms, a search by halving for the rest.
#include "guest/ui/dialogs/dialogs.h"

namespace {

struct Direct {
    uint32_t first, last;
    uint32_t base; // font field of the block's first entry, 0 = entry 0
};
constexpr Direct kDirect[] = {
    {0x0020, 0x007A, 0},
    {0x3041, 0x3093, FONT_HIRAGANA},
    {0x30A1, 0x30F6, FONT_KATAKANA},
    {0xFF01, 0xFF5A, FONT_FULLWIDTH},
};

// Entry n of the table, when the table has it.
uint32_t entry(uint32_t table, uint32_t count, uint32_t n) {
    if (n >= count) {
        ui_guard(UI_GUARD_NO_GLYPH, "a glyph index past the font's glyph count");
        return 0;
    }
    return table + GLYPH_SIZE * n;
}

} // namespace

// Only entries inside the table are read or returned: a font without a
// table has no glyphs, and an index that the section fields put past the
// glyph count names none.
uint32_t ui_glyph_lookup(uint32_t font, uint32_t code) {
    const uint32_t u = code & 0xFFFF;
    const uint32_t table = psp_read32(font + FONT_GLYPH_TABLE);
    const uint32_t count = psp_read32(font + FONT_GLYPH_COUNT);
    if (table == 0) {
        ui_guard(UI_GUARD_NO_GLYPH, "a glyph lookup in a font without a glyph table");
        return 0;
    }
    if (u == 0xFFE1) return entry(table, count, psp_read32(font + FONT_FALLBACK));
    for (const Direct& d : kDirect) {
        if (u >= d.first && u <= d.last) {
            const uint32_t base = d.base != 0 ? psp_read32(font + d.base) : 0;
            return entry(table, count, base + (u - d.first));
        }
    }
    int32_t lo, hi;
    if (u < 0x4E00) {
        lo = 0;
        hi = (int32_t)psp_read32(font + FONT_KANJI) - 1;
    } else if (u <= 0xFF00) {
        lo = (int32_t)psp_read32(font + FONT_KANJI);
        hi = (int32_t)psp_read32(font + FONT_FULLWIDTH) - 1;
    } else {
        lo = (int32_t)psp_read32(font + FONT_FULLWIDTH);
        hi = (int32_t)count - 1;
    }
    // The search stays inside the table whatever the section fields hold.
    if (lo < 0) lo = 0;
    if ((int64_t)hi >= (int64_t)count) hi = (int32_t)(count - 1);
    while (hi >= lo) {
        const int32_t mid = (int32_t)(((int64_t)lo + hi) >> 1);
        const uint32_t at = table + GLYPH_SIZE * (uint32_t)mid;
        const uint32_t c = psp_read16(at + GLYPH_CODE);
        if (c < u) lo = mid + 1;
        else if (c > u) hi = mid - 1;
        else return at;
        psp_preempt_check();
    }
    return 0;
}

void psp_func_00006B1C() {
    psp_cpu.gpr[PSP_V0] = ui_glyph_lookup(psp_cpu.gpr[PSP_A0], psp_cpu.gpr[PSP_A1]);
    psp_return();
}
UI_GLYPH_PIECES(UI_PIECE)

void psp_func_00006CEC() {
    constexpr uint32_t fn = 0x6CEC;
    const uint32_t font = psp_cpu.gpr[PSP_A0];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (psp_call_fn_site(psp_func_00006B1C, fn, 1, {font, psp_cpu.gpr[PSP_A1] & 0xFFFF, 0, 0, 0})) return;
    if (psp_v0() == 0) {
        if (psp_call_fn_site(psp_func_00006B1C, fn, 2, {font, 0xFFE1, 0, 0, 0})) return;
    }
    psp_return_to(ra);
}
