// Clearing: the clear values kept in the current list context, and the clear
// itself, which draws rectangles in the GE's clear mode from a vertex block
// that the list jumps over. With flag bit 4 the whole 512 x 272 area goes in
// vertical strips (at most 64 pixels wide each), otherwise the scissor
// rectangle is cleared as one rectangle.
#include "guest/gfx/displaylist/displaylist.h"

namespace {

constexpr uint32_t kFrame = 16;          // s0 at sp+0
constexpr uint32_t kVertexSize = 12;     // colour, x, y, z, 2 bytes unused
constexpr uint32_t kClearVtype = 0x1280011C;
constexpr uint32_t kClearOff = 0xD3000000;
constexpr uint32_t kStripHeight = 272;

// The stencil value's place in the colour's alpha bits, by pixel format;
// 0 = a format without alpha.
uint32_t stencil_shift(uint32_t format) {
    switch (format) {
    case 3: return 24;
    case 1: return 31;
    case 2: return 28;
    default: return 0;
    }
}

inline uint32_t jump_word(uint32_t a) { return gfx_address_word(GE_JUMP, a); }
inline uint32_t vaddr_word(uint32_t a) { return gfx_address_word(GE_VADDR, a); }

inline void put_vertex(uint32_t at, uint32_t colour, uint32_t x, uint32_t y, uint32_t z) {
    psp_write32(at, colour);
    psp_write16(at + 4, x);
    psp_write16(at + 6, y);
    psp_write16(at + 8, z);
}

// One of the three setters: the field of the current context and the bits
// of a0 it keeps.
struct ClearField {
    uint32_t offset;
    uint32_t mask;
};
constexpr ClearField k_clear_fields[] = {
    {GFX_CTX_CLEAR_COLOUR, 0x00FFFFFF},
    {GFX_CTX_CLEAR_STENCIL, 0xFFFFFFFF},
    {GFX_CTX_CLEAR_DEPTH, 0xFFFFFFFF},
};

template <size_t I>
void set_clear_field() {
    const ClearField& f = k_clear_fields[I];
    const uint32_t ctx = psp_read32(GFX_CURRENT_CONTEXT);
    if (gfx_list_writable(ctx, ctx + f.offset)) psp_write32(ctx + f.offset, psp_cpu.gpr[PSP_A0] & f.mask);
    psp_return();
}

// The strip loop pieces: vertex count and strip width.
struct StripLoop {
    uint32_t count;
    uint32_t width;
};
constexpr StripLoop k_strip_loops[] = {{16, 64}, {32, 32}};

} // namespace

void psp_func_000D669C() { set_clear_field<0>(); }
void psp_func_000D66B0() { set_clear_field<1>(); }
void psp_func_000D66C0() { set_clear_field<2>(); }

// ---- clear with the current context: a0 flags ---------------------------------

void psp_func_000D66D0() { gfx_forward_to_context(0x000D66D0, 0x000D66D0, 0x000D66EC, psp_func_000D7A0C, 1); }
void psp_at_000D66EC() { gfx_forward_to_context(0x000D66EC, 0x000D66D0, 0x000D66EC, psp_func_000D7A0C, 1); }

// ---- clear into a given context: a0 context, a1 flags --------------------------

static void psp_body_000D7A0C(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x000D7A0C: break;
    case 0x000D7C30: goto strip_alpha;
    case 0x000D7C38: goto rectangle;
    case 0x000D7D58: goto rectangle_alpha;
    default: psp_unresumable_entry(entry);
    }
    // A clear with no list to write to draws nothing and pushes no frame.
    if (!gfx_list_writable(r[PSP_A0], r[PSP_A0] ? psp_read32(r[PSP_A0] + GFX_CTX_WRITE) : 0)) {
        psp_return();
        return;
    }
    r[PSP_SP] -= kFrame;
    psp_write32(r[PSP_SP], r[PSP_S0]);
    r[PSP_T3] = r[PSP_A0];
    r[PSP_S0] = r[PSP_A1] & 1;
    r[PSP_T9] = (r[PSP_A1] >> 1) & 1;
    r[PSP_T8] = (r[PSP_A1] >> 2) & 1;
    if ((r[PSP_A1] & 0x10) == 0) {
        r[PSP_A0] = r[PSP_T3];
        goto rectangle;
    }
    r[PSP_T0] = psp_read32(r[PSP_T3] + GFX_CTX_CLEAR_COLOUR);
    r[PSP_T2] = psp_read32(r[PSP_T3] + GFX_CTX_CLEAR_DEPTH);
    r[PSP_V1] = psp_read32(r[PSP_T3] + GFX_CTX_FORMAT);
    if (const uint32_t shift = stencil_shift(r[PSP_V1])) {
        r[PSP_V0] = psp_sll(psp_read32(r[PSP_T3] + GFX_CTX_CLEAR_STENCIL), shift);
        goto strip_alpha;
    }
    psp_func_000D7A60();
    return;
strip_alpha:
    r[PSP_T0] |= r[PSP_V0];
    psp_func_000D7A60();
    return;
rectangle:
    r[PSP_T3] = r[PSP_A0];
    if (!gfx_list_writable(r[PSP_T3], r[PSP_T3] ? psp_read32(r[PSP_T3] + GFX_CTX_WRITE) : 0)) {
        r[PSP_S0] = psp_read32(r[PSP_SP]);
        r[PSP_SP] += kFrame;
        psp_return();
        return;
    }
    r[PSP_T4] = psp_read32(r[PSP_T3] + GFX_CTX_CLEAR_COLOUR);
    r[PSP_T7] = psp_read32(r[PSP_T3] + GFX_CTX_CLEAR_DEPTH);
    r[PSP_T5] = psp_read32(r[PSP_T3] + GFX_CTX_SCISSOR_LEFT);
    r[PSP_T6] = psp_read32(r[PSP_T3] + GFX_CTX_SCISSOR_TOP);
    r[PSP_T0] = psp_read32(r[PSP_T3] + GFX_CTX_SCISSOR_RIGHT) + 1 - r[PSP_T5];
    r[PSP_T1] = psp_read32(r[PSP_T3] + GFX_CTX_SCISSOR_BOTTOM) + 1 - r[PSP_T6];
    if (const uint32_t shift = stencil_shift(psp_read32(r[PSP_T3] + GFX_CTX_FORMAT))) {
        r[PSP_V0] = psp_sll(psp_read32(r[PSP_T3] + GFX_CTX_CLEAR_STENCIL), shift);
        goto rectangle_alpha;
    }
    psp_func_000D7C8C();
    return;
rectangle_alpha:
    r[PSP_T4] |= r[PSP_V0];
    psp_func_000D7C8C();
}

void psp_func_000D7A0C() { psp_body_000D7A0C(0x000D7A0C); }
void psp_at_000D7C30() { psp_body_000D7A0C(0x000D7C30); }
void psp_at_000D7C38() { psp_body_000D7A0C(0x000D7C38); }
void psp_at_000D7D58() { psp_body_000D7A0C(0x000D7D58); }

// ---- strip procedure: t3 context, v1 format, t0 colour, t2 depth ------------------

static void psp_body_000D7A60(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    const bool wide = entry == 0x000D7B9C || (entry == 0x000D7A60 && r[PSP_V1] == 3);
    const uint32_t count = k_strip_loops[wide ? 1 : 0].count;
    const uint32_t p = psp_read32(r[PSP_T3] + GFX_CTX_WRITE);
    const uint32_t end = p + 8 + kVertexSize * count;
    psp_write32(p, gfx_base_word(end));
    psp_write32(p + 4, jump_word(end));
    psp_write32(r[PSP_T3] + GFX_CTX_WRITE, end);
    r[PSP_T1] = p + 8;
    r[PSP_A1] = p + 8;
    r[PSP_A2] = 0;
    r[PSP_T4] = count;
    if (wide) psp_func_000D7BE0();
    else psp_func_000D7AAC();
}

void psp_func_000D7A60() { psp_body_000D7A60(0x000D7A60); }
void psp_at_000D7B9C() { psp_body_000D7A60(0x000D7B9C); }

// The strip loops: a1 next vertex, a2 vertex index, t0 colour, t2 depth,
// t1 vertex block, t4 vertex count.
template <size_t I>
void strip_loop() {
    uint32_t* const r = psp_cpu.gpr;
    const uint32_t width = k_strip_loops[I].width;
    while (r[PSP_A2] < r[PSP_T4]) {
        const uint32_t e = r[PSP_A2];
        put_vertex(r[PSP_A1], r[PSP_T0], width * ((e >> 1) + (e & 1)), (e & 1) ? kStripHeight : 0, r[PSP_T2]);
        r[PSP_A1] += kVertexSize;
        r[PSP_A2] += 1;
        psp_preempt_check();
    }
    r[PSP_T7] = r[PSP_T8] << 10;
    psp_func_000D7AF8();
}

void psp_func_000D7AAC() { strip_loop<0>(); }
void psp_func_000D7BE0() { strip_loop<1>(); }

// ---- clear mode, vertex type and address for the strips --------------------------

static void psp_body_000D7AF8(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    if (entry == 0x000D7AF8) {
        const uint32_t d = psp_read32(r[PSP_T3] + GFX_CTX_WRITE);
        psp_write32(d, (GE_CLEAR << 24) | 1 | (r[PSP_S0] << 8) | (r[PSP_T9] << 9) | r[PSP_T7]);
        psp_write32(d + 4, kClearVtype);
        psp_write32(d + 8, gfx_base_word(r[PSP_T1]));
        psp_write32(d + 12, vaddr_word(r[PSP_T1]));
        psp_write32(r[PSP_T3] + GFX_CTX_WRITE, d + 16);
    }
    r[PSP_V0] = (GE_PRIM << 24) | 0x60000 | r[PSP_T4];
    r[PSP_A0] = psp_read32(r[PSP_T3] + GFX_CTX_WRITE);
    psp_func_000D7B78();
}

void psp_func_000D7AF8() { psp_body_000D7AF8(0x000D7AF8); }
void psp_at_000D7B64() { psp_body_000D7AF8(0x000D7B64); }

// Shared tail: a0 write pointer, v0 primitive word; pops the clear's frame.
void psp_func_000D7B78() {
    uint32_t* const r = psp_cpu.gpr;
    psp_write32(r[PSP_A0], r[PSP_V0]);
    psp_write32(r[PSP_A0] + 4, kClearOff);
    psp_write32(r[PSP_T3] + GFX_CTX_WRITE, r[PSP_A0] + 8);
    r[PSP_S0] = psp_read32(r[PSP_SP]);
    r[PSP_SP] += kFrame;
    psp_return();
}

// ---- rectangle procedure: t3 context, t4 colour, t5/t6 corner, t0/t1 size, t7 depth

static void psp_body_000D7C8C(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    if (entry == 0x000D7C8C) {
        const uint32_t p = psp_read32(r[PSP_T3] + GFX_CTX_WRITE);
        psp_write32(p, gfx_base_word(p + 32));
        psp_write32(p + 4, jump_word(p + 32));
        put_vertex(p + 8, r[PSP_T4], r[PSP_T5], r[PSP_T6], r[PSP_T7]);
        put_vertex(p + 20, r[PSP_T4], r[PSP_T0] + r[PSP_T5], r[PSP_T1] + r[PSP_T6], r[PSP_T7]);
        psp_write32(p + 32, (GE_CLEAR << 24) | 1 | (r[PSP_S0] << 8) | (r[PSP_T9] << 9) | (r[PSP_T8] << 10));
        psp_write32(p + 36, kClearVtype);
        psp_write32(p + 40, gfx_base_word(p + 8));
        psp_write32(p + 44, vaddr_word(p + 8));
        psp_write32(r[PSP_T3] + GFX_CTX_WRITE, p + 48);
    }
    r[PSP_A0] = psp_read32(r[PSP_T3] + GFX_CTX_WRITE);
    r[PSP_V0] = (GE_PRIM << 24) | 0x60002;
    psp_func_000D7B78();
}

void psp_func_000D7C8C() { psp_body_000D7C8C(0x000D7C8C); }
void psp_at_000D7D48() { psp_body_000D7C8C(0x000D7D48); }
