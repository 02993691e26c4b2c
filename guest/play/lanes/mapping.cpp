// The lane mapping through the key layouts of the save block, the table of
// those layouts that the front-end also reads, and the stick directions as
// extra lane buttons.
#include "guest/play/lanes/lanes.h"
#include "guest/play/lanes/lanes_entries.h"

LN_MAPPING_PIECES(LN_PIECE)

namespace {
// Only styles 0..2 have a layout and a mask; a larger style would read past
// both tables and through whatever followed them.
bool style_ok(uint32_t style) {
    if (style < 3) return true;
    ln_guard(LN_GUARD_STYLE, "play style of 3 or more");
    return false;
}
} // namespace

void psp_func_00076218() {
    psp_write32(LN_KEY_CONFIG_TABLE + 8, data_progress::globals::KEY_LAYOUTS);
    psp_write32(LN_KEY_CONFIG_TABLE + 4, data_progress::globals::KEY_LAYOUT_STYLE1);
    psp_write32(LN_KEY_CONFIG_TABLE + 0, data_progress::globals::KEY_LAYOUT_STYLE0);
    psp_return();
}

void psp_func_000750F4() {
    const uint32_t s = psp_cpu.gpr[PSP_A1] & 0xFF;
    psp_cpu.gpr[PSP_V0] = style_ok(s) ? psp_read32(LN_KEY_CONFIG_TABLE + 4 * s) : 0;
    psp_return();
}

void psp_func_00075110() {
    const uint32_t s = psp_cpu.gpr[PSP_A1] & 0xFF;
    psp_cpu.gpr[PSP_V0] = style_ok(s) ? psp_read16(LN_LANE_MASKS + 2 * s) : 0;
    psp_return();
}

// Callers keep values in t0-t3 across the mapping: only a0, a1, v0 change.
void psp_func_0007512C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0], buttons = r[PSP_A1], style = r[PSP_A2] & 0xFF;
    if (!style_ok(style)) {
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    r[PSP_A0] = self;
    r[PSP_A1] = style;
    if (psp_call_fn_ret(psp_func_000750F4, 0x75150)) return;
    const uint32_t layout = psp_v0();
    r[PSP_A0] = self;
    r[PSP_A1] = style;
    if (psp_call_fn_ret(psp_func_00075110, 0x75160)) return;
    const uint32_t mask = psp_v0();
    uint32_t lanes = 0;
    for (uint32_t i = 0; i < LANES; ++i) {
        if (psp_read32(layout + 4 * i) & buttons) lanes |= (1u << i) & mask;
        psp_preempt_check();
    }
    r[PSP_V0] = lanes;
    psp_return_to(ra);
}

namespace {
// Stick bits 0x10..0x80 of a PadInput word as lane buttons 0x100000..0x800000.
void stick_bits(uint32_t word_at) {
    const uint32_t w = psp_read32(word_at);
    uint32_t v = 0;
    for (uint32_t bit = 0x10; bit <= 0x80; bit <<= 1)
        if (w & bit) v |= bit << 16;
    psp_cpu.gpr[PSP_V0] = v;
    psp_return();
}
} // namespace

void psp_func_00075888() { stick_bits(sys::globals::PAD_STICK_PRESSED); }
void psp_func_000758E0() { stick_bits(sys::globals::PAD_STICK_HELD); }
