// State words that a list gets once, when it is the first one opened after
// the default state: the dither matrix, patch subdivision, vertex-colour
// material selection, specular power and texture scale. Leaf writers at the
// current context's write pointer.
#include "guest/gfx/displaylist/displaylist.h"

namespace {

constexpr uint32_t kDitherRow0 = 0xE2;
constexpr uint32_t kPatchDivide = 0x36;
constexpr uint32_t kMaterialSelect = 0x53;
constexpr uint32_t kSpecularPower = 0x5B;
constexpr uint32_t kTexScaleU = 0x48;
constexpr uint32_t kTexScaleV = 0x49;

} // namespace

// a0 dither table: 4 rows of 4 words, entries taken as 4-bit values.
void psp_func_000D5554() {
    const uint32_t table = psp_cpu.gpr[PSP_A0];
    uint32_t rows[4];
    for (uint32_t row = 0; row < 4; ++row) {
        uint32_t word = (kDitherRow0 + row) << 24;
        for (uint32_t j = 0; j < 4; ++j) word |= (psp_read32(table + 16 * row + 4 * j) & 0xF) << (4 * j);
        rows[row] = word;
    }
    gfx_append_current(rows, 4);
    psp_return();
}

// a0 first count, a1 second count; neither masked.
void psp_func_000D571C() {
    static const GfxField fields[] = {{PSP_A0, 0}, {PSP_A1, 8}};
    gfx_field_writer(kPatchDivide, fields, 2);
}

// a0 mask (3 bits kept).
void psp_func_000D5748() {
    static const GfxField fields[] = {{PSP_A0, 0, 7}};
    gfx_field_writer(kMaterialSelect, fields, 1);
}

// f12 specular power.
void psp_func_000D5770() {
    const uint32_t word = (kSpecularPower << 24) | gfx_ge_float(psp_cpu.fpr[12]);
    gfx_append_current(&word, 1);
    psp_return();
}

// f12 scale U, f13 scale V.
void psp_func_000D579C() {
    const uint32_t words[2] = {(kTexScaleU << 24) | gfx_ge_float(psp_cpu.fpr[12]),
                               (kTexScaleV << 24) | gfx_ge_float(psp_cpu.fpr[13])};
    gfx_append_current(words, 2);
    psp_return();
}
