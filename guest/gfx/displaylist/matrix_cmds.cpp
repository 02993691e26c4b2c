// Geometry set-up as command words: a 4 x 4 matrix of one of four kinds,
// the viewport, the depth range with its depth offset, and the screen
// offset. Also the append and forwarding helpers that the other state
// writers of the library share.
#include "guest/gfx/displaylist/displaylist.h"

namespace {

// Factors of the module's data image, read at every call.
constexpr uint32_t kViewportXFactor = 0x000F2FE4;
constexpr uint32_t kViewportYFactor = 0x000F2FE8;
constexpr uint32_t kDepthRangeFactor = 0x000F2FF4;
constexpr uint32_t kDepthOffsetFactor = 0x000F2FF8;

// Command codes occupy the top byte of a word and the operand the low 24 bits, so 0x42 becomes
// 0x42000000 before its operand is merged in.
constexpr uint32_t kViewScaleX = 0x42, kViewScaleY = 0x43, kDepthScale = 0x44;
constexpr uint32_t kViewCentreX = 0x45, kViewCentreY = 0x46, kDepthCentre = 0x47;
constexpr uint32_t kScreenOffsetX = 0x4C, kScreenOffsetY = 0x4D;
constexpr uint32_t kDepthMin = 0xD6, kDepthMax = 0xD7;

// Matrix kinds: select command, data command and the number of elements
// sent. The twelve-element kinds send the first three rows of each column.
struct MatrixKind {
    uint32_t select;
    uint32_t data;
    uint32_t count;
};
// Indexed by the kind number the caller passes, so the order of the rows must not change.
const MatrixKind k_matrix_kinds[4] = {
    {0x3E, 0x3F, 16}, // projection
    {0x3C, 0x3D, 12}, // view
    {0x3A, 0x3B, 12}, // world
    {0x40, 0x41, 12}, // texture
};

// The cast makes the register signed: 0xFFFFFFFF becomes -1.0, not about 4.29 billion.
inline float to_float(uint32_t v) { return (float)(int32_t)v; }

} // namespace

bool gfx_append_words(uint32_t ctx, const uint32_t* words, uint32_t n) {
    // A zero context is never read through; it leaves w at 0 and goes to the check below.
    const uint32_t w = ctx ? psp_read32(ctx + GFX_CTX_WRITE) : 0;
    if (!gfx_list_writable(ctx, w)) return false;
    for (uint32_t i = 0; i < n; ++i) psp_write32(w + 4 * i, words[i]);
    // The write pointer moves only after the words are in place: four words starting at 0x08900000
    // leave it at 0x08900010. When the check fails, neither the list nor the pointer changes. The
    // caller must have left room for all n words.
    psp_write32(ctx + GFX_CTX_WRITE, w + 4 * n);
    return true;
}

void gfx_field_writer(uint32_t cmd, const GfxField* fields, uint32_t n) {
    uint32_t word = cmd << 24;
    for (uint32_t i = 0; i < n; ++i) {
        // A negative reg marks a field that adds nothing. Masking comes before the shift, so 0x1FF
        // with mask 0xFF and shift 8 gives 0xFF00 and cannot spill into a neighbouring field. Mask
        // and shift together must stay below bit 24 to spare the command byte.
        if (fields[i].reg >= 0) word |= (psp_cpu.gpr[fields[i].reg] & fields[i].mask) << fields[i].shift;
    }
    gfx_append_current(&word, 1);
    psp_return();
}

void gfx_forward_to_context(uint32_t entry, uint32_t start, uint32_t resume, psp_fn callee, int moved) {
    static const int k_args[] = {PSP_A0, PSP_A1, PSP_A2, PSP_A3, PSP_T0};
    uint32_t* const r = psp_cpu.gpr;
    if (entry == start) {
        psp_frame_enter(16, 0, 0, 0);
        // Arguments move up from the last to the first so that none is overwritten before it is
        // copied. With moved = 2, a1 goes to a2 and a0 to a1, which frees a0 for the context. The
        // argument list has five registers, so moved may be 4 at most.
        for (int i = moved; i > 0; --i) r[k_args[i]] = r[k_args[i - 1]];
        r[PSP_A0] = psp_read32(GFX_CURRENT_CONTEXT);
        psp_call_fn_at(callee, resume);
        if (psp_cpu.unwind) return;
    } else if (entry != resume) {
        psp_unresumable_entry(entry);
    }
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

// ---- set matrix: a0 kind, a1 matrix -------------------------------------------

void psp_func_000D6024() { gfx_forward_to_context(0x000D6024, 0x000D6024, 0x000D6044, psp_func_000D7608); }
void psp_at_000D6044() { gfx_forward_to_context(0x000D6044, 0x000D6024, 0x000D6044, psp_func_000D7608); }

// ---- set matrix in a context: a0 context, a1 kind, a2 matrix -------------------

static void psp_body_000D7608(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    // The kind is a host local and not kept in a guest register, so entries past the selection
    // recover it from their address. Those that go to have_pointer also need the write pointer in
    // v0 already.
    uint32_t kind = 0;
    switch (entry) {
    case 0x000D7608: break;
    case 0x000D7634: kind = 3; goto have_pointer;
    case 0x000D76AC: goto tail;
    case 0x000D76B4: kind = 2; goto branch;
    case 0x000D7738: goto below_two;
    case 0x000D7748: kind = 0; goto have_pointer;
    case 0x000D77EC: kind = 1; goto branch;
    default: psp_unresumable_entry(entry);
    }
    if (r[PSP_A1] == 1) {
        kind = 1;
        goto branch;
    }
    // The compare is signed, so -1 goes to below_two and is rejected there for not being 0, while
    // 4 and above fail the test against 3. Rejected kinds leave the list untouched.
    if (psp_slt(r[PSP_A1], 2)) goto below_two;
    if (r[PSP_A1] == 2) {
        kind = 2;
        goto branch;
    }
    if (r[PSP_A1] != 3) goto done;
    kind = 3;
    goto branch;
below_two:
    if (r[PSP_A1] != 0) goto done;
    kind = 0;
branch:
    // The context address itself is checked before the write pointer is read through it; the
    // pointer gets its own check below.
    if (!gfx_list_writable(r[PSP_A0], r[PSP_A0])) goto done;
    r[PSP_V0] = psp_read32(r[PSP_A0] + GFX_CTX_WRITE);
have_pointer: {
    const MatrixKind& k = k_matrix_kinds[kind];
    const uint32_t w = r[PSP_V0];
    if (!gfx_list_writable(r[PSP_A0], w)) goto done;
    psp_write32(w, k.select << 24);
    for (uint32_t i = 0; i < k.count; ++i) {
        // The twelve-element kinds skip every fourth source float: i = 3 reads element 4 and i =
        // 11 reads element 14, so elements 3, 7, 11 and 15 are left out.
        const uint32_t e = k.count == 16 ? i : 4 * (i / 3) + i % 3;
        // Dropping the low 8 bits of the float leaves sign, exponent and 15 mantissa bits. For
        // example, 1.0 is 0x3F800000, so a view element becomes 0x3D3F8000.
        psp_write32(w + 4 + 4 * i, (k.data << 24) | (psp_read32(r[PSP_A2] + 4 * e) >> 8));
    }
    // One select word plus the data words: 68 bytes for the projection, 52 for the others. The
    // context receives this pointer only at the tail, after the whole matrix is written.
    r[PSP_V0] = w + 4 + 4 * k.count;
}
tail:
    if (gfx_list_writable(r[PSP_A0], r[PSP_A0])) psp_write32(r[PSP_A0] + GFX_CTX_WRITE, r[PSP_V0]);
done:
    psp_return();
}

void psp_func_000D7608() { psp_body_000D7608(0x000D7608); }
void psp_at_000D7634() { psp_body_000D7608(0x000D7634); }
void psp_func_000D76AC() { psp_body_000D7608(0x000D76AC); }
void psp_at_000D76B4() { psp_body_000D7608(0x000D76B4); }
void psp_at_000D7738() { psp_body_000D7608(0x000D7738); }
void psp_at_000D7748() { psp_body_000D7608(0x000D7748); }
void psp_at_000D77EC() { psp_body_000D7608(0x000D77EC); }

// ---- viewport: a0 x centre, a1 y centre, a2 width, a3 height -------------------

void psp_func_000D66F8() {
    const uint32_t* const r = psp_cpu.gpr;
    const float sx = to_float(r[PSP_A2]) * psp_read_f32(kViewportXFactor);
    const float sy = to_float(r[PSP_A3]) * psp_read_f32(kViewportYFactor);
    const float cx = to_float(r[PSP_A0]);
    const float cy = to_float(r[PSP_A1]);
    const uint32_t words[4] = {(kViewScaleX << 24) | gfx_ge_float(sx), (kViewScaleY << 24) | gfx_ge_float(sy),
                               (kViewCentreX << 24) | gfx_ge_float(cx), (kViewCentreY << 24) | gfx_ge_float(cy)};
    // All four words go in one append, so a list that cannot be written never gets a scale without
    // its centre.
    gfx_append_current(words, 4);
    psp_return();
}

// ---- depth range: a0 near, a1 far ------------------------------------------------

void psp_func_000D679C() { gfx_forward_to_context(0x000D679C, 0x000D679C, 0x000D67BC, psp_func_000D7D60); }
void psp_at_000D67BC() { gfx_forward_to_context(0x000D67BC, 0x000D679C, 0x000D67BC, psp_func_000D7D60); }

// The four depth words from the smaller and larger value, the scale and the
// centre.
static void depth_words(uint32_t ctx, uint32_t smaller, uint32_t larger, float scale, float centre) {
    // The two limits are merged in as plain integers, not GE floats, so they must fit in 24 bits
    // or they would alter the command byte.
    const uint32_t words[4] = {(kDepthScale << 24) | gfx_ge_float(scale), (kDepthCentre << 24) | gfx_ge_float(centre),
                               (kDepthMin << 24) | smaller, (kDepthMax << 24) | larger};
    gfx_append_words(ctx, words, 4);
}

// ---- depth range in a context: a0 context, a1 near, a2 far -----------------------

static void psp_body_000D7D60(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    float* const f = psp_cpu.fpr;
    if (entry == 0x000D7D60) {
        // The context moves to t0 because a0 is reused below for the larger limit. The entry at
        // 0x000D7DAC expects t0, t1, a0, f0, f1 and f3 as this block leaves them.
        r[PSP_T0] = r[PSP_A0];
        if (!gfx_list_writable(r[PSP_T0], r[PSP_T0])) {
            psp_return();
            return;
        }
        const uint32_t near = r[PSP_A1], far = r[PSP_A2];
        // Near and far are kept as passed, not sorted, because the depth offset writer reads them
        // back to rebuild the same four words.
        psp_write32(r[PSP_T0] + GFX_CTX_DEPTH_NEAR, near);
        psp_write32(r[PSP_T0] + GFX_CTX_DEPTH_FAR, far);
        f[3] = to_float(near + far) * psp_read_f32(kDepthRangeFactor);
        // The scale subtracts near as passed, even when it is the larger value. With near 50000
        // and far 10000 it is 60000 times the factor, less 50000, while the limits are sent as
        // 10000 and 50000.
        f[0] = f[3] - to_float(near);
        if (psp_slt(near, far)) {
            r[PSP_T1] = near;
            r[PSP_A0] = far;
        } else {
            r[PSP_T1] = far;
            r[PSP_A0] = near;
        }
        // The offset is an integer carried as raw bits in f1. It is converted only at the shared
        // point below, so converting it here as well would give a wrong centre.
        f[1] = psp_u2f(psp_read32(r[PSP_T0] + GFX_CTX_DEPTH_OFFSET));
    } else if (entry != 0x000D7DAC) {
        psp_unresumable_entry(entry);
    }
    // 0xD7DAC
    depth_words(r[PSP_T0], r[PSP_T1], r[PSP_A0], f[0], to_float(psp_f2u(f[1])) + f[3]);
    psp_return();
}

void psp_func_000D7D60() { psp_body_000D7D60(0x000D7D60); }
void psp_at_000D7DAC() { psp_body_000D7D60(0x000D7DAC); }

// ---- depth offset in a context: a0 context, a1 offset ----------------------------

static void psp_body_000D7E08(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    float* const f = psp_cpu.fpr;
    if (entry == 0x000D7E08) {
        r[PSP_T0] = r[PSP_A0];
        if (!gfx_list_writable(r[PSP_T0], r[PSP_T0])) {
            psp_return();
            return;
        }
        // The range must have been stored by an earlier depth range call, since this writer takes
        // only the offset as an argument.
        const uint32_t far = psp_read32(r[PSP_T0] + GFX_CTX_DEPTH_FAR);
        const uint32_t near = psp_read32(r[PSP_T0] + GFX_CTX_DEPTH_NEAR);
        f[2] = to_float(near + far) * psp_read_f32(kDepthOffsetFactor);
        // Stored so that a later depth range call adds the same offset to its centre. The offset
        // enters the centre alone; the scale comes from near and far.
        psp_write32(r[PSP_T0] + GFX_CTX_DEPTH_OFFSET, r[PSP_A1]);
        f[3] = to_float(r[PSP_A1]);
        f[4] = to_float(near);
        if (psp_slt(near, far)) {
            r[PSP_V0] = near;
            r[PSP_T1] = far;
        } else {
            r[PSP_V0] = far;
            r[PSP_T1] = near;
        }
    } else if (entry != 0x000D7E58) {
        psp_unresumable_entry(entry);
    }
    // 0xD7E58
    depth_words(r[PSP_T0], r[PSP_V0], r[PSP_T1], f[2] - f[4], f[3] + f[2]);
    psp_return();
}

void psp_func_000D7E08() { psp_body_000D7E08(0x000D7E08); }
void psp_at_000D7E58() { psp_body_000D7E08(0x000D7E58); }

// ---- screen offset: a0 x, a1 y in whole pixels -------------------------------------

void psp_func_000D67F0() {
    const uint32_t* const r = psp_cpu.gpr;
    // The shift by 4 turns whole pixels into sixteenths: x = 1808 is 0x710 and gives the word
    // 0x4C007100. Nothing is masked, so x and y must lie in 0 to 0xFFFFF to stay clear of the
    // command byte.
    const uint32_t words[2] = {(kScreenOffsetX << 24) | (r[PSP_A0] << 4), (kScreenOffsetY << 24) | (r[PSP_A1] << 4)};
    gfx_append_current(words, 2);
    psp_return();
}
