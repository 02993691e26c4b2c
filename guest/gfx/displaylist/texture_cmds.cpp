// Texture and palette state as command words: mode and pixel format,
// filter, function, wrap, the image of one level, palette mode and palette
// load. None of them moves the stall address; the words reach the GE with
// the next draw or when the list is finished.
#include "guest/gfx/displaylist/displaylist.h"

namespace {

constexpr uint32_t kTexMode = 0xC2, kTexFormat = 0xC3, kTexFlush = 0xCB, kTexFunction = 0xC9;
constexpr uint32_t kTexBufWidth0 = 0xA8, kTexAddr0 = 0xA0, kTexSize0 = 0xB8;
constexpr uint32_t kClutHigh = 0xB1, kClutLow = 0xB0, kClutLoad = 0xC4;

// Exponent of the highest set bit: sizes that are not powers of two round down.
inline uint32_t log2_floor(uint32_t v) { return 31 - psp_clz(v); }

// One-word writers of the current list whose argument is the caller's
// registers shifted into place, unmasked.
struct FieldWriter {
    uint32_t cmd;
    GfxField fields[4];
};
const FieldWriter k_field_writers[] = {
    {0xC6, {{PSP_A0, 0}, {PSP_A1, 8}}},                              // filter: min, mag
    {0xC7, {{PSP_A0, 0}, {PSP_A1, 8}}},                              // wrap: u, v
    {0xC5, {{PSP_A0, 0}, {PSP_A1, 2}, {PSP_A2, 8}, {PSP_A3, 16}}},  // palette mode
};

template <size_t I>
void field_writer() {
    gfx_field_writer(k_field_writers[I].cmd, k_field_writers[I].fields, 4);
}

} // namespace

// ---- texture mode: a0 pixel format, a1-a3 the mode values ------------------------

void psp_func_000D6B58() { gfx_forward_to_context(0x000D6B58, 0x000D6B58, 0x000D6B88, psp_func_000D81DC); }
void psp_at_000D6B88() { gfx_forward_to_context(0x000D6B88, 0x000D6B58, 0x000D6B88, psp_func_000D81DC); }

// a0 context, a1 pixel format, a2 a3 t0 the mode values for bits 16, 8 and 0.
void psp_func_000D81DC() {
    const uint32_t* const r = psp_cpu.gpr;
    const uint32_t words[3] = {(kTexMode << 24) | (r[PSP_A2] << 16) | (r[PSP_A3] << 8) | r[PSP_T0],
                               (kTexFormat << 24) | r[PSP_A1], kTexFlush << 24};
    gfx_append_words(r[PSP_A0], words, 3);
    psp_return();
}

void psp_func_000D6B94() { field_writer<0>(); }
void psp_func_000D6C28() { field_writer<1>(); }
void psp_func_000D6E64() { field_writer<2>(); }

// ---- texture function: a0 function, a1 component flag -----------------------------
// Kept in the context so that the colour-doubling switch can resend the word.

void psp_func_000D6BC0() {
    const uint32_t* const r = psp_cpu.gpr;
    const uint32_t ctx = psp_read32(GFX_CURRENT_CONTEXT);
    if (gfx_list_writable(ctx, ctx)) {
        const uint32_t doubling = psp_read32(ctx + GFX_CTX_COLOUR_DOUBLE);
        psp_write32(ctx + GFX_CTX_TEX_COMPONENT, r[PSP_A1]);
        psp_write32(ctx + GFX_CTX_TEX_FUNCTION, r[PSP_A0]);
        const uint32_t word = (kTexFunction << 24) | (doubling << 16) | (r[PSP_A1] << 8) | r[PSP_A0];
        gfx_append_word(ctx, word);
    }
    psp_return();
}

// ---- texture image: a0 level, a1 width, a2 height, a3 buffer width, t0 texels -------

void psp_func_000D6D54() {
    const uint32_t* const r = psp_cpu.gpr;
    const uint32_t level = r[PSP_A0], texels = r[PSP_T0];
    const uint32_t words[4] = {
        gfx_high_word(kTexBufWidth0 + level, texels, r[PSP_A3]),
        gfx_address_word(kTexAddr0 + level, texels),
        ((kTexSize0 + level) << 24) | (log2_floor(r[PSP_A2]) << 8) | log2_floor(r[PSP_A1]),
        kTexFlush << 24,
    };
    gfx_append_current(words, 4);
    psp_return();
}

// ---- palette load: a0 number of 32-byte blocks, a1 palette address ----------------
// The load word comes after both halves of the address.

void psp_func_000D6EA0() {
    const uint32_t* const r = psp_cpu.gpr;
    const uint32_t clut = r[PSP_A1];
    const uint32_t words[3] = {gfx_high_word(kClutHigh, clut), gfx_address_word(kClutLow, clut),
                               (kClutLoad << 24) | r[PSP_A0]};
    gfx_append_current(words, 3);
    psp_return();
}
