// Per-pixel state as command words: the alpha test, the depth-test
// function, the scissor rectangle, the blend equation with its fixed
// colours, and the shading mode. The scissor rectangle is kept in the
// context whether or not the test is on, so the render-state switch finds
// it when it turns the test on.
#include "guest/gfx/displaylist/displaylist.h"

namespace {

constexpr uint32_t kScissorStart = 0xD4, kScissorEnd = 0xD5, kRegionStart = 0x15, kRegionEnd = 0x16;
constexpr uint32_t kBlend = 0xDF, kFixSource = 0xE0, kFixDest = 0xE1, kShading = 0x50;

const struct {
    uint32_t cmd;
    GfxField fields[4];
} k_field_writers[] = {
    {0xDB, {{PSP_A0, 0}, {PSP_A1, 8, 0xFF}, {PSP_A2, 16, 0xFF}}}, // alpha test: function, reference, mask
    {0xDE, {{PSP_A0, 0}}},                                        // depth-test function
};

template <size_t I>
void field_writer() {
    gfx_field_writer(k_field_writers[I].cmd, k_field_writers[I].fields, 4);
}

} // namespace

void psp_func_000D7078() { field_writer<0>(); }
void psp_func_000D70B4() { field_writer<1>(); }

// ---- scissor: a0 left, a1 top, a2 width, a3 height ----------------------------------

void psp_func_000D713C() { gfx_forward_to_context(0x000D713C, 0x000D713C, 0x000D716C, psp_func_000D8220); }
void psp_at_000D716C() { gfx_forward_to_context(0x000D716C, 0x000D713C, 0x000D716C, psp_func_000D8220); }

// a0 context, a1 left, a2 top, a3 width, t0 height.
static void psp_body_000D8220(uint32_t entry) {
    const uint32_t* const r = psp_cpu.gpr;
    if (entry == 0x000D8220) {
        const uint32_t ctx = r[PSP_A0];
        if (!gfx_list_writable(ctx, ctx)) goto done;
        const uint32_t left = r[PSP_A1], top = r[PSP_A2];
        const uint32_t right = left + r[PSP_A3] - 1, bottom = top + r[PSP_T0] - 1;
        psp_write32(ctx + GFX_CTX_SCISSOR_LEFT, left);
        psp_write32(ctx + GFX_CTX_SCISSOR_TOP, top);
        psp_write32(ctx + GFX_CTX_SCISSOR_RIGHT, right);
        psp_write32(ctx + GFX_CTX_SCISSOR_BOTTOM, bottom);
        if (psp_read32(ctx + GFX_CTX_SCISSOR_ON) == 0) goto done;
        const uint32_t end = (bottom << 10) | right;
        const uint32_t words[4] = {(kScissorStart << 24) | (top << 10) | left, (kScissorEnd << 24) | end,
                                   kRegionStart << 24, (kRegionEnd << 24) | end};
        gfx_append_words(ctx, words, 4);
    } else if (entry != 0x000D8298) {
        psp_unresumable_entry(entry);
    }
done:
    psp_return();
}

void psp_func_000D8220() { psp_body_000D8220(0x000D8220); }
void psp_at_000D8298() { psp_body_000D8220(0x000D8298); }

// ---- blend: a0 operation, a1 source factor, a2 destination factor, -----------------
// ---- a3 fixed source colour, t0 fixed destination colour ----------------------------

void psp_func_000D7208() {
    const uint32_t* const r = psp_cpu.gpr;
    const uint32_t words[3] = {(kBlend << 24) | (r[PSP_A0] << 8) | (r[PSP_A2] << 4) | r[PSP_A1],
                               (kFixSource << 24) | (r[PSP_A3] & 0xFFFFFF), (kFixDest << 24) | (r[PSP_T0] & 0xFFFFFF)};
    gfx_append_current(words, 3);
    psp_return();
}

// ---- shading mode: a0 context, a1 flag -------------------------------------------------

static void psp_body_000D82A0(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    if (entry == 0x000D82A0) {
        r[PSP_V1] = (kShading << 24) | (r[PSP_A1] != 0 ? 1u : 0u);
    } else if (entry != 0x000D82C4) {
        psp_unresumable_entry(entry);
    }
    // 0xD82C4 for the non-zero flag
    gfx_flag_word_to_tail(psp_func_000D82B4);
}

void psp_func_000D82A0() { psp_body_000D82A0(0x000D82A0); }
void psp_at_000D82C4() { psp_body_000D82A0(0x000D82C4); }

// v0 write position, v1 the word, a0 context; on return v1 = v0 + 4.
void psp_func_000D82B4() {
    uint32_t* const r = psp_cpu.gpr;
    gfx_store_word_at(r[PSP_A0], r[PSP_V0], r[PSP_V1]);
    r[PSP_V1] = r[PSP_V0] + 4;
    psp_return();
}
