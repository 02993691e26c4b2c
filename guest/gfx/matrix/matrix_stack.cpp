// The matrix stacks: one stack of 4x4 matrices per matrix mode, the current
// mode's top being the matrix every operation changes. Sending is deferred:
// an operation only flags its mode, and the draw routine sends each flagged
// top once before it draws.
#include "guest/gfx/matrix/matrix.h"
#include "guest/register.h"
#include "guest/gfx/displaylist/exports.h"

// ---- refused steps and shared pieces -----------------------------------------

namespace {

uint32_t g_refusals[MTX_REFUSE_KINDS];
const GuestHostState k_host_state([] { for (uint32_t& n : g_refusals) n = 0; });

const char* const k_refusal_text[MTX_REFUSE_KINDS] = {
    "gfx: matrix write through a null current matrix refused (0x%08X, 0x%08X)\n",
    "gfx: matrix mode %u outside the four modes refused (current %u)\n",
    "gfx: matrix block copy that would not end refused (0x%08X to 0x%08X)\n",
};

} // namespace

void mtx_refuse(MtxRefusal kind, uint32_t a, uint32_t b) {
    if (g_refusals[kind]++ == 0) psp_log(k_refusal_text[kind], a, b);
}

uint32_t mtx_refusals(MtxRefusal kind) { return g_refusals[kind]; }

bool mtx_copy_blocks(uint32_t src, uint32_t dst, uint32_t src_end) {
    const uint32_t span = src_end - src;
    if (span == 0 || (span & 15) != 0) {
        mtx_refuse(MTX_REFUSE_COPY, src, src_end);
        return false;
    }
    if (dst == 0) {
        mtx_refuse(MTX_REFUSE_NO_MATRIX, src, dst);
        return false;
    }
    for (;;) {
        const uint32_t w0 = psp_read32(src), w1 = psp_read32(src + 4);
        const uint32_t w2 = psp_read32(src + 8), w3 = psp_read32(src + 12);
        psp_write32(dst, w0);
        psp_write32(dst + 4, w1);
        psp_write32(dst + 8, w2);
        psp_write32(dst + 12, w3);
        src += 16;
        dst += 16;
        if (src == src_end) break;
        psp_preempt_check();
    }
    return true;
}

void mtx_save_f20_f31(uint32_t address) {
    for (uint32_t i = 0; i < 12; ++i) psp_write_f32(address + 4 * i, psp_cpu.fpr[20 + i]);
}

void mtx_restore_f20_f31(uint32_t address) {
    for (uint32_t i = 0; i < 12; ++i) psp_cpu.fpr[20 + i] = psp_read_f32(address + 4 * i);
}

// ---- initialisation: a0 buffer, a1 a2 a3 t0 depths of modes 0 to 3 ----------------
//
// Frame of 48 bytes: s0 to s7 at +0 to +28, ra at +32. Across the pieces s1
// holds the buffer and s3, s2, s0 the depths of modes 0, 1 and 2.

namespace {

constexpr uint32_t kInitFrame = 48;
constexpr uint32_t kInitRa = 32;

// One mode's step, from its piece (depth test), its branch target (depth
// not 0: cut its stack, load identity) or the return point of that load.
struct InitMode {
    uint32_t mode;
    uint32_t piece;
    uint32_t nonzero;
    uint32_t resume;
    int depth_reg;          // holds the mode's depth at all three entries
    int lower[3];           // depths of the modes below it (PSP_ZERO: none)
    bool depths_from_args;  // the first step still finds the depths in a1 to a3
    uint32_t zero_flag;     // changed flag written for depth 0
    psp_fn next;
};

// Modes 3, 2, 1, 0 in the order initialisation handles them. A mode 0
// without a stack is still flagged, like the game's code leaves it.
const InitMode k_init_modes[MTX_MODES] = {
    {3, 0x000D89E0, 0x000D8B84, 0x000D8BCC, PSP_T0, {PSP_S3, PSP_S2, PSP_S0}, true, 0, psp_func_000D8A48},
    {2, 0x000D8A48, 0x000D8B3C, 0x000D8B74, PSP_S0, {PSP_S3, PSP_S2, PSP_ZERO}, false, 0, psp_func_000D8A64},
    {1, 0x000D8A64, 0x000D8AFC, 0x000D8B34, PSP_S2, {PSP_S3, PSP_ZERO, PSP_ZERO}, false, 0, psp_func_000D8A80},
    {0, 0x000D8A80, 0x000D8ACC, 0x000D8AF4, PSP_S3, {PSP_ZERO, PSP_ZERO, PSP_ZERO}, false, 1, psp_func_000D8A9C},
};

void keep_depths() {
    uint32_t* const r = psp_cpu.gpr;
    r[PSP_S3] = r[PSP_A1];
    r[PSP_S2] = r[PSP_A2];
    r[PSP_S0] = r[PSP_A3];
    r[PSP_S4] = r[PSP_S5] = r[PSP_S6] = r[PSP_S7] = MTX_GLOBALS_HIGH;
}

void init_mode(const InitMode& m, uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    const uint32_t rec = mtx_record_addr(m.mode);
    if (entry == m.piece) {
        if (m.depths_from_args) keep_depths();
        if (r[m.depth_reg] == 0) {
            psp_write32(rec + MTX_REC_BASE, 0);
            psp_write32(rec + MTX_REC_END, 0);
            psp_write32(rec + MTX_REC_SAVED, 0);
            psp_write32(mtx_changed_addr(m.mode), m.zero_flag);
            m.next();
            return;
        }
        entry = m.nonzero;
    }
    if (entry == m.nonzero) {
        if (m.depths_from_args) keep_depths();
        uint32_t below = 0;
        for (int reg : m.lower) below += r[reg];
        const uint32_t base = r[PSP_S1] + MTX_MATRIX_SIZE * below;
        const uint32_t end = base + MTX_MATRIX_SIZE * r[m.depth_reg];
        psp_write32(rec + MTX_REC_BASE, base);
        psp_write32(rec + MTX_REC_END, end);
        psp_write32(rec + MTX_REC_SAVED, base);
        psp_write32(MTX_CURRENT, base);
        psp_write32(MTX_CURRENT_MODE, m.mode);
        r[PSP_RA] = m.resume;
        psp_call_guest_fn(psp_func_000D8BDC, m.resume);
        if (psp_cpu.unwind) return;
    }
    psp_write32(mtx_changed_addr(m.mode), 1);
    m.next();
}

} // namespace

void psp_func_000D89E0() {
    uint32_t* const r = psp_cpu.gpr;
    r[PSP_SP] -= kInitFrame;
    const uint32_t sp = r[PSP_SP];
    for (uint32_t i = 0; i < 8; ++i) psp_write32(sp + 4 * i, r[PSP_S0 + i]);
    psp_write32(sp + kInitRa, r[PSP_RA]);
    r[PSP_S1] = r[PSP_A0];
    r[PSP_S6] = MTX_GLOBALS_HIGH;
    psp_write32(MTX_CURRENT, 0);
    init_mode(k_init_modes[0], 0x000D89E0);
}
void psp_at_000D8B84() { init_mode(k_init_modes[0], 0x000D8B84); }
void psp_at_000D8BCC() { init_mode(k_init_modes[0], 0x000D8BCC); }
void psp_func_000D8A48() { init_mode(k_init_modes[1], 0x000D8A48); }
void psp_at_000D8B3C() { init_mode(k_init_modes[1], 0x000D8B3C); }
void psp_at_000D8B74() { init_mode(k_init_modes[1], 0x000D8B74); }
void psp_func_000D8A64() { init_mode(k_init_modes[2], 0x000D8A64); }
void psp_at_000D8AFC() { init_mode(k_init_modes[2], 0x000D8AFC); }
void psp_at_000D8B34() { init_mode(k_init_modes[2], 0x000D8B34); }
void psp_func_000D8A80() { init_mode(k_init_modes[3], 0x000D8A80); }
void psp_at_000D8ACC() { init_mode(k_init_modes[3], 0x000D8ACC); }
void psp_at_000D8AF4() { init_mode(k_init_modes[3], 0x000D8AF4); }

// Tail: mode 0 current, saved registers back.
void psp_func_000D8A9C() {
    uint32_t* const r = psp_cpu.gpr;
    psp_write32(MTX_CURRENT_MODE, 0);
    const uint32_t sp = r[PSP_SP];
    for (uint32_t i = 0; i < 8; ++i) r[PSP_S0 + i] = psp_read32(sp + 4 * i);
    r[PSP_RA] = psp_read32(sp + kInitRa);
    r[PSP_SP] = sp + kInitFrame;
    psp_return();
}

// ---- load identity -----------------------------------------------------------------

void psp_func_000D8BDC() {
    uint32_t* const r = psp_cpu.gpr;
    r[PSP_V0] = r[PSP_A1] = psp_read32(MTX_CURRENT);
    r[PSP_V1] = 15;
    psp_func_000D8BEC();
}

// v0 = a1 = the matrix, v1 = 15: sixteen zero words, then the diagonal.
void psp_func_000D8BEC() {
    uint32_t* const r = psp_cpu.gpr;
    const uint32_t p = r[PSP_V0];
    const bool writable = p != 0;
    if (!writable) mtx_refuse(MTX_REFUSE_NO_MATRIX, r[PSP_A1], p);
    for (;;) {
        if (writable) psp_write32(r[PSP_A1], 0);
        r[PSP_A1] += 4;
        r[PSP_V1] -= 1;
        if ((int32_t)r[PSP_V1] < 0) break;
        psp_preempt_check();
    }
    const uint32_t mode = psp_read32(MTX_CURRENT_MODE);
    const float one = psp_read_f32(MTX_IDENTITY_ONE);
    if (writable) psp_write_f32(p + 60, one);
    psp_write32(mtx_changed_addr(mode), 1);
    if (writable) {
        psp_write_f32(p + 0, one);
        psp_write_f32(p + 20, one);
        psp_write_f32(p + 40, one);
    }
    psp_return();
}

// ---- select mode: a0 mode; v0 = its top, or 0 when it has no stack ------------------

static void psp_body_000DC1A0(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    if (entry == 0x000DC1A0) {
        const uint32_t n = r[PSP_A0];
        const uint32_t current = psp_read32(MTX_CURRENT_MODE);
        psp_write32(mtx_record_addr(current) + MTX_REC_SAVED, psp_read32(MTX_CURRENT));
        if (n >= MTX_MODES) {
            mtx_refuse(MTX_REFUSE_MODE, n, current);
        } else {
            const uint32_t top = psp_read32(mtx_record_addr(n) + MTX_REC_SAVED);
            if (top != 0) {
                psp_write32(MTX_CURRENT_MODE, n);
                psp_write32(MTX_CURRENT, top);
                r[PSP_V0] = top;
                psp_return();
                return;
            }
        }
    }
    // 0x000DC1F0: the mode has no stack.
    r[PSP_V0] = 0;
    psp_return();
}

void psp_func_000DC1A0() { psp_body_000DC1A0(0x000DC1A0); }
void psp_at_000DC1F0() { psp_body_000DC1A0(0x000DC1F0); }

// ---- push: a copy of the top becomes the new top --------------------------------------

void psp_func_000DC1F8() {
    uint32_t* const r = psp_cpu.gpr;
    const uint32_t mode = psp_read32(MTX_CURRENT_MODE);
    const uint32_t p = psp_read32(MTX_CURRENT);
    const uint32_t end = psp_read32(mtx_record_addr(mode) + MTX_REC_END);
    const uint32_t q = p + MTX_MATRIX_SIZE;
    if (!(q < end)) {
        psp_return();
        return;
    }
    psp_write32(MTX_CURRENT, q);
    r[PSP_A2] = p;
    r[PSP_A3] = q;
    r[PSP_T0] = q;
    psp_func_000DC240();
}

// a2 = source, a3 = destination, t0 = where the source stops.
void psp_func_000DC240() {
    uint32_t* const r = psp_cpu.gpr;
    if (mtx_copy_blocks(r[PSP_A2], r[PSP_A3], r[PSP_T0])) {
        r[PSP_A3] += r[PSP_T0] - r[PSP_A2];
        r[PSP_A2] = r[PSP_T0];
    }
    psp_func_000DC26C();
}

void psp_func_000DC26C() { psp_return(); }

// ---- drop: back to the previous matrix --------------------------------------------------

static void psp_body_000DC274(uint32_t entry) {
    if (entry == 0x000DC274) {
        const uint32_t mode = psp_read32(MTX_CURRENT_MODE);
        const uint32_t p = psp_read32(MTX_CURRENT);
        if (p != psp_read32(mtx_record_addr(mode) + MTX_REC_BASE)) {
            psp_write32(MTX_CURRENT, p - MTX_MATRIX_SIZE);
            psp_write32(mtx_changed_addr(mode), 1);
        }
    }
    // 0x000DC2C4: at the bottom of the stack nothing changes.
    psp_return();
}

void psp_func_000DC274() { psp_body_000DC274(0x000DC274); }
void psp_at_000DC2C4() { psp_body_000DC274(0x000DC2C4); }

// ---- draw: a0 kind, a1 vertex type, a2 count, a3 indices, t0 vertices ----------------
//
// Frame of 32 bytes: s0 to s4 at +0 to +16, ra at +20; s0 to s4 keep the five
// drawing arguments across the sender.

static void psp_body_000DC370(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    static const int k_args[5] = {PSP_A0, PSP_A1, PSP_A2, PSP_A3, PSP_T0};
    switch (entry) {
    case 0x000DC370:
        r[PSP_SP] -= 32;
        for (uint32_t i = 0; i < 5; ++i) psp_write32(r[PSP_SP] + 4 * i, r[PSP_S0 + i]);
        psp_write32(r[PSP_SP] + 20, r[PSP_RA]);
        for (uint32_t i = 0; i < 5; ++i) r[PSP_S0 + i] = r[k_args[i]];
        r[PSP_RA] = 0x000DC3A4;
        psp_call_guest_fn(psp_func_000DC550, 0x000DC3A4);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x000DC3A4:
        for (uint32_t i = 0; i < 5; ++i) r[k_args[i]] = r[PSP_S0 + i];
        r[PSP_RA] = 0x000DC3BC;
        psp_call_guest_addr(gfx_displaylist::DRAW, 0x000DC3BC);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    default: // 0x000DC3BC
        for (uint32_t i = 0; i < 5; ++i) r[PSP_S0 + i] = psp_read32(r[PSP_SP] + 4 * i);
        r[PSP_RA] = psp_read32(r[PSP_SP] + 20);
        r[PSP_SP] += 32;
        psp_return();
    }
}

void psp_func_000DC370() { psp_body_000DC370(0x000DC370); }
void psp_at_000DC3A4() { psp_body_000DC370(0x000DC3A4); }
void psp_at_000DC3BC() { psp_body_000DC370(0x000DC3BC); }

// ---- changed-matrix sender -----------------------------------------------------------------
//
// Frame of 32 bytes: s0 to s5 at +0 to +20, ra at +24. In the loop s0 = the
// address of flag k, s1 = k, s2 = the address of mode k's saved top.

static void psp_body_000DC550(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    for (;;) {
        switch (entry) {
        case 0x000DC550:
            r[PSP_SP] -= 32;
            for (uint32_t i = 0; i < 6; ++i) psp_write32(r[PSP_SP] + 4 * i, r[PSP_S0 + i]);
            psp_write32(r[PSP_SP] + 24, r[PSP_RA]);
            r[PSP_S0] = MTX_CHANGED;
            r[PSP_S1] = 0;
            r[PSP_S2] = MTX_RECORDS + MTX_REC_SAVED;
            r[PSP_S3] = MTX_RECORDS;
            r[PSP_S4] = r[PSP_S5] = MTX_GLOBALS_HIGH;
            [[fallthrough]];
        case 0x000DC590: {
            if (psp_read32(r[PSP_S0]) == 0) {
                entry = 0x000DC5CC;
                continue;
            }
            // The current mode's top lives in the pointer: refresh its record
            // so a flagged current mode is read fresh.
            const uint32_t current = psp_read32(MTX_CURRENT_MODE);
            psp_write32(r[PSP_S3] + MTX_RECORD_SIZE * current + MTX_REC_SAVED, psp_read32(MTX_CURRENT));
            const uint32_t top = psp_read32(r[PSP_S2]);
            if (top == 0) {
                psp_write32(r[PSP_S0], 0);
                entry = 0x000DC5CC;
                continue;
            }
            r[PSP_A0] = r[PSP_S1];
            r[PSP_A1] = top;
        }
            [[fallthrough]];
        case 0x000DC604:
            r[PSP_RA] = 0x000DC60C;
            psp_call_guest_addr(gfx_displaylist::SET_MATRIX, 0x000DC60C);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
        case 0x000DC60C:
            psp_write32(r[PSP_S0], 0);
            [[fallthrough]];
        case 0x000DC5CC:
            r[PSP_S1] += 1;
            [[fallthrough]];
        default: // 0x000DC5D0
            r[PSP_S0] += 4;
            r[PSP_S2] += MTX_RECORD_SIZE;
            if ((int32_t)r[PSP_S1] < (int32_t)MTX_MODES) {
                psp_preempt_check();
                entry = 0x000DC590;
                continue;
            }
            for (uint32_t i = 0; i < 6; ++i) r[PSP_S0 + i] = psp_read32(r[PSP_SP] + 4 * i);
            r[PSP_RA] = psp_read32(r[PSP_SP] + 24);
            r[PSP_SP] += 32;
            psp_return();
            return;
        }
    }
}

void psp_func_000DC550() { psp_body_000DC550(0x000DC550); }
void psp_func_000DC590() { psp_body_000DC550(0x000DC590); }
void psp_at_000DC604() { psp_body_000DC550(0x000DC604); }
void psp_at_000DC60C() { psp_body_000DC550(0x000DC60C); }
void psp_func_000DC5CC() { psp_body_000DC550(0x000DC5CC); }
void psp_func_000DC5D0() { psp_body_000DC550(0x000DC5D0); }
