// Render-state switches: enable and disable send a state's command words
// into the current list through a 22-way switch over a table of the
// module's data, then record the state in the enabled-state word (a record
// only: nothing reads it back). Most cases write one word whose argument is
// the switch value; the scissor test writes its rectangle and the drawing
// region, the colour doubling rewrites the texture-function word.
#include "guest/gfx/displaylist/displaylist.h"

namespace {

constexpr uint32_t kStateCount = 22;

// The one-word cases in address order with their commands.
struct OneWordCase {
    uint32_t address;
    uint32_t command;
};
constexpr OneWordCase k_one_word_cases[] = {
    {0x000D7424, 0x22}, {0x000D7440, 0x23}, {0x000D74E4, 0x24}, {0x000D74F0, 0x21},
    {0x000D74FC, 0x1D}, {0x000D7508, 0x20}, {0x000D7514, 0x1F}, {0x000D7520, 0x1C},
    {0x000D752C, 0x1E}, {0x000D7538, 0x17}, {0x000D7544, 0x18}, {0x000D7550, 0x19},
    {0x000D755C, 0x1A}, {0x000D7568, 0x1B}, {0x000D7574, 0x25}, {0x000D7580, 0x26},
    {0x000D758C, 0x27}, {0x000D7598, 0x28}, {0x000D75A4, 0x51}, {0x000D75B0, 0x38},
};

// t0 context, a2 switch value: v1 = write pointer, v0 = command << 24, then
// the shared append.
template <size_t I>
void one_word_case() {
    uint32_t* const r = psp_cpu.gpr;
    r[PSP_V1] = r[PSP_T0] ? psp_read32(r[PSP_T0] + GFX_CTX_WRITE) : 0;
    r[PSP_V0] = k_one_word_cases[I].command << 24;
    psp_func_000D742C();
}

// Enable and disable: the switch value, the resume point and whether the
// state's bit is set or cleared.
struct Switcher {
    uint32_t start;
    uint32_t resume;
    uint32_t value;
};
constexpr Switcher k_switchers[] = {
    {0x000D5EB4, 0x000D5EE4, 1},
    {0x000D5F0C, 0x000D5F3C, 0},
};

template <size_t I>
void switcher_body(uint32_t entry) {
    const Switcher& s = k_switchers[I];
    uint32_t* const r = psp_cpu.gpr;
    if (entry == s.start) {
        psp_frame_enter(16, 2, 0, 8);
        r[PSP_S0] = GFX_INITIALISED;
        r[PSP_S1] = r[PSP_A0];
        r[PSP_A1] = r[PSP_A0];
        r[PSP_A0] = psp_read32(GFX_CURRENT_CONTEXT);
        r[PSP_A2] = s.value;
        psp_call_fn_at(psp_func_000D73FC, s.resume);
        if (psp_cpu.unwind) return;
    } else if (entry != s.resume) {
        psp_unresumable_entry(entry);
    }
    const uint32_t bit = psp_sll(1, r[PSP_S1]);
    const uint32_t word = psp_read32(r[PSP_S0] + (GFX_ENABLED_STATES - GFX_INITIALISED));
    psp_write32(r[PSP_S0] + (GFX_ENABLED_STATES - GFX_INITIALISED), s.value ? word | bit : word & ~bit);
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}

} // namespace

// a0 state number.
void psp_func_000D5EB4() { switcher_body<0>(0x000D5EB4); }
void psp_at_000D5EE4() { switcher_body<0>(0x000D5EE4); }
void psp_func_000D5F0C() { switcher_body<1>(0x000D5F0C); }
void psp_at_000D5F3C() { switcher_body<1>(0x000D5F3C); }

// a0 context, a1 state number, a2 switch value.
void psp_func_000D73FC() {
    uint32_t* const r = psp_cpu.gpr;
    r[PSP_T0] = r[PSP_A0];
    if (r[PSP_A1] >= kStateCount) {
        psp_func_000D7600();
        return;
    }
    psp_dispatch(psp_read32(GFX_STATE_TABLE + 4 * r[PSP_A1]));
}

void psp_func_000D7600() { psp_return(); }

void psp_func_000D7424() { one_word_case<0>(); }
void psp_func_000D7440() { one_word_case<1>(); }
void psp_func_000D74E4() { one_word_case<2>(); }
void psp_func_000D74F0() { one_word_case<3>(); }
void psp_func_000D74FC() { one_word_case<4>(); }
void psp_func_000D7508() { one_word_case<5>(); }
void psp_func_000D7514() { one_word_case<6>(); }
void psp_func_000D7520() { one_word_case<7>(); }
void psp_func_000D752C() { one_word_case<8>(); }
void psp_func_000D7538() { one_word_case<9>(); }
void psp_func_000D7544() { one_word_case<10>(); }
void psp_func_000D7550() { one_word_case<11>(); }
void psp_func_000D755C() { one_word_case<12>(); }
void psp_func_000D7568() { one_word_case<13>(); }
void psp_func_000D7574() { one_word_case<14>(); }
void psp_func_000D7580() { one_word_case<15>(); }
void psp_func_000D758C() { one_word_case<16>(); }
void psp_func_000D7598() { one_word_case<17>(); }
void psp_func_000D75A4() { one_word_case<18>(); }
void psp_func_000D75B0() { one_word_case<19>(); }

// ---- scissor test: t0 context, a2 switch value ------------------------------------

static void psp_body_000D744C(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    const uint32_t ctx = r[PSP_T0];
    if (entry != 0x000D744C && entry != 0x000D74BC) psp_unresumable_entry(entry);
    // With no list the flag and the words are refused together.
    r[PSP_A1] = ctx ? psp_read32(ctx + GFX_CTX_WRITE) : 0;
    if (!gfx_list_writable(ctx, r[PSP_A1])) {
        psp_return();
        return;
    }
    if (entry == 0x000D744C && r[PSP_A2] != 0) {
        psp_write32(ctx + GFX_CTX_SCISSOR_ON, 1);
        psp_write32(r[PSP_A1], 0xD4000000u | (psp_read32(ctx + GFX_CTX_SCISSOR_TOP) << 10) |
                                   psp_read32(ctx + GFX_CTX_SCISSOR_LEFT));
        r[PSP_A0] = psp_read32(ctx + GFX_CTX_SCISSOR_RIGHT) | (psp_read32(ctx + GFX_CTX_SCISSOR_BOTTOM) << 10);
    } else {
        psp_write32(ctx + GFX_CTX_SCISSOR_ON, 0);
        psp_write32(r[PSP_A1], 0xD4000000u);
        r[PSP_A0] = (psp_read32(ctx + GFX_CTX_DISPLAY_W) - 1) | ((psp_read32(ctx + GFX_CTX_DISPLAY_H) - 1) << 10);
    }
    psp_func_000D748C();
}

void psp_func_000D744C() { psp_body_000D744C(0x000D744C); }
void psp_at_000D74BC() { psp_body_000D744C(0x000D74BC); }

// t0 context, a0 end-corner argument, a1 write pointer (first word stored).
void psp_func_000D748C() {
    uint32_t* const r = psp_cpu.gpr;
    const uint32_t ctx = r[PSP_T0], p = r[PSP_A1];
    if (gfx_list_writable(ctx, p)) {
        psp_write32(ctx + GFX_CTX_WRITE, p + 16);
        psp_write32(p + 4, 0xD5000000u | r[PSP_A0]);
        psp_write32(p + 8, 0x15000000u);
        psp_write32(p + 12, 0x16000000u | r[PSP_A0]);
    }
    psp_return();
}

// ---- colour doubling: t0 context, a2 switch value ----------------------------------

static void psp_body_000D75BC(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    const uint32_t ctx = r[PSP_T0];
    if (entry != 0x000D75BC && entry != 0x000D75CC) psp_unresumable_entry(entry);
    const uint32_t p = ctx ? psp_read32(ctx + GFX_CTX_WRITE) : 0;
    if (!gfx_list_writable(ctx, p)) {
        psp_return();
        return;
    }
    if (entry == 0x000D75BC) psp_write32(ctx + GFX_CTX_COLOUR_DOUBLE, r[PSP_A2] != 0 ? 1 : 0);
    gfx_store_word_at(ctx, p, 0xC9000000u | (psp_read32(ctx + GFX_CTX_COLOUR_DOUBLE) << 16) |
                                  (psp_read32(ctx + GFX_CTX_TEX_COMPONENT) << 8) |
                                  psp_read32(ctx + GFX_CTX_TEX_FUNCTION));
    psp_return();
}

void psp_func_000D75BC() { psp_body_000D75BC(0x000D75BC); }
void psp_at_000D75CC() { psp_body_000D75BC(0x000D75CC); }
