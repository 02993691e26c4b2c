// Flag setters of 8, 16, 32 and 64 bits, the stores and zero initialisers
// of small value types, and the byte-order swaps with the in-place byte
// reversal each of them calls on its own stack slot. One definition per
// template, one line per copy in flags.def.
#include "guest/inline/inline.h"

namespace {

// a0 field, mask a1 (64 bits: a3:a2), on a2 (64 bits: t0). The entry at the
// clearing path continues with the loaded value and the mask in the
// registers the loads leave them in.
void flag_setter(const FlagSetterCopy& c, uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    const bool clearing = entry != c.start;
    if (c.bits == 64) {
        if (!clearing) {
            r[PSP_T3] = psp_read32(r[PSP_A0] + 4);
            r[PSP_T2] = psp_read32(r[PSP_A0] + 0);
            if (r[PSP_T0] != 0) {
                r[PSP_T1] = r[PSP_T3] | r[PSP_A3];
                r[PSP_T0] = r[PSP_T2] | r[PSP_A2];
                goto store64;
            }
        }
        r[PSP_A3] = ~r[PSP_A3];
        r[PSP_A2] = ~r[PSP_A2];
        r[PSP_T1] = r[PSP_T3] & r[PSP_A3];
        r[PSP_T0] = r[PSP_T2] & r[PSP_A2];
    store64:
        psp_write32(r[PSP_A0] + 4, r[PSP_T1]);
        psp_write32(r[PSP_A0] + 0, r[PSP_T0]);
    } else if (c.bits == 32) {
        if (!clearing) {
            r[PSP_A3] = r[PSP_A2];
            r[PSP_A2] = psp_read32(r[PSP_A0]);
            if (r[PSP_A3] != 0) {
                r[PSP_A2] |= r[PSP_A1];
                psp_write32(r[PSP_A0], r[PSP_A2]);
                psp_return();
                return;
            }
        }
        r[PSP_A1] = ~r[PSP_A1];
        r[PSP_A2] = r[PSP_A1] & r[PSP_A2];
        psp_write32(r[PSP_A0], r[PSP_A2]);
    } else {
        // The narrow fields swap roles: value in a1, mask in a2.
        if (!clearing) {
            r[PSP_A3] = r[PSP_A2];
            r[PSP_A2] = r[PSP_A1] & (c.bits == 8 ? 0xFFu : 0xFFFFu);
            r[PSP_A1] = c.bits == 8 ? psp_read8(r[PSP_A0]) : psp_read16(r[PSP_A0]);
            if (r[PSP_A3] != 0) {
                r[PSP_A1] |= r[PSP_A2];
                goto store_narrow;
            }
        }
        r[PSP_A2] = ~r[PSP_A2];
        r[PSP_A1] = r[PSP_A2] & r[PSP_A1];
    store_narrow:
        if (c.bits == 8) psp_write8(r[PSP_A0], r[PSP_A1]);
        else psp_write16(r[PSP_A0], r[PSP_A1]);
    }
    psp_return();
}

// The trivial constructors: the field at a0 takes 0 or a1 (cut to the
// field, in a1 itself); v0 = a0.
void store_field(const StoreCopy& c) {
    uint32_t* const r = psp_cpu.gpr;
    uint32_t value = 0;
    if (c.source == STORE_A1) {
        if (c.bits == 16) r[PSP_A1] &= 0xFFFF;
        else if (c.bits == 8) r[PSP_A1] &= 0xFF;
        value = r[PSP_A1];
    }
    if (c.bits == 32) psp_write32(r[PSP_A0], value);
    else if (c.bits == 16) psp_write16(r[PSP_A0], value);
    else psp_write8(r[PSP_A0], value);
    r[PSP_V0] = r[PSP_A0];
    psp_return();
}

// The 64-bit value a3:a2, high word first; v0 = a0.
void store64() {
    uint32_t* const r = psp_cpu.gpr;
    psp_write32(r[PSP_A0] + 4, r[PSP_A3]);
    psp_write32(r[PSP_A0] + 0, r[PSP_A2]);
    r[PSP_V0] = r[PSP_A0];
    psp_return();
}

// Three words of 0, the middle one first; v0 is left alone.
void clear3() {
    const uint32_t a0 = psp_cpu.gpr[PSP_A0];
    psp_write32(a0 + 4, 0);
    psp_write32(a0 + 0, 0);
    psp_write32(a0 + 8, 0);
    psp_return();
}

// Three floats of 0.0 from f12, the last one first; v0 = a0.
void float_clear3() {
    uint32_t* const r = psp_cpu.gpr;
    psp_cpu.fpr[12] = 0.0f;
    psp_write_f32(r[PSP_A0] + 8, psp_cpu.fpr[12]);
    psp_write_f32(r[PSP_A0] + 4, psp_cpu.fpr[12]);
    psp_write_f32(r[PSP_A0] + 0, psp_cpu.fpr[12]);
    r[PSP_V0] = r[PSP_A0];
    psp_return();
}

// Reverses the bytes a0 .. a0 + bytes - 1 in place: a1 walks up, a0 down,
// a2 holds the upper byte. Entries: +0x18 the loop, +0x38 return.
void byte_reverse(const ByteReverseCopy& c, uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry - c.start) {
    case 0x18: goto exchange;
    case 0x38: psp_return(); return;
    default: break;
    }
    r[PSP_A1] = r[PSP_A0];
    r[PSP_A0] = r[PSP_A0] + (c.bytes - 1);
    r[PSP_A2] = r[PSP_A1] < r[PSP_A0] ? 1 : 0;
    if (r[PSP_A2] == 0) {
        psp_return();
        return;
    }
    r[PSP_A2] = psp_read8(r[PSP_A0]);
    c.loop();
    return;
exchange:
    r[PSP_A3] = psp_read8(r[PSP_A1]);
    psp_write8(r[PSP_A1], r[PSP_A2]);
    psp_write8(r[PSP_A0], r[PSP_A3]);
    r[PSP_A1] += 1;
    r[PSP_A0] -= 1;
    r[PSP_A2] = r[PSP_A1] < r[PSP_A0] ? 1 : 0;
    if (r[PSP_A2] == 0) {
        psp_return();
        return;
    }
    r[PSP_A2] = psp_read8(r[PSP_A0]);
    psp_preempt_check();
    goto exchange;
}

// v0 = a0 with its bytes reversed, through a 16-byte frame: the value at
// sp+0, ra at sp+4.
void byte_swap(const ByteSwapCopy& c, uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    if (entry != c.ret) {
        r[PSP_SP] -= 16;
        if (c.bytes == 2) {
            r[PSP_A0] &= 0xFFFF;
            psp_write16(r[PSP_SP], r[PSP_A0]);
        } else {
            psp_write32(r[PSP_SP], r[PSP_A0]);
        }
        psp_write32(r[PSP_SP] + 4, r[PSP_RA]);
        r[PSP_A0] = r[PSP_SP];
        psp_call_fn_at(c.reverse, c.ret);
        if (psp_cpu.unwind) return;
    }
    r[PSP_V0] = c.bytes == 2 ? psp_read16(r[PSP_SP]) : psp_read32(r[PSP_SP]);
    psp_frame_leave(16, 0, 0, 4);
    psp_return();
}

} // namespace

#define INL_FLAG_SETTER(bits, start, clear)                                                         \
    static_assert(0x##clear - 0x##start == ((bits) == 32 ? 0x18 : 0x20));                          \
    static const FlagSetterCopy k_flags_##start = {0x##start, bits};                               \
    void psp_body_##start(uint32_t entry) { flag_setter(k_flags_##start, entry); }                 \
    void psp_func_##start() { psp_body_##start(0x##start); }                                       \
    void psp_at_##clear() { psp_body_##start(0x##clear); }
#define INL_STORE(start, bits, source)                                                              \
    void psp_func_##start() {                                                                      \
        static const StoreCopy c = {0x##start, bits, source};                                      \
        store_field(c);                                                                            \
    }
#define INL_STORE64(start) void psp_func_##start() { store64(); }
#define INL_CLEAR3(start) void psp_func_##start() { clear3(); }
#define INL_FLOAT_CLEAR3(start) void psp_func_##start() { float_clear3(); }
#define INL_BYTE_REVERSE(start, bytes, loop, done)                                                  \
    static_assert(0x##loop - 0x##start == 0x18 && 0x##done - 0x##start == 0x38);                   \
    static const ByteReverseCopy k_reverse_##start = {0x##start, bytes, psp_func_##loop};          \
    void psp_func_##start() { byte_reverse(k_reverse_##start, 0x##start); }                        \
    void psp_body_##loop(uint32_t entry) { byte_reverse(k_reverse_##start, entry); }               \
    void psp_func_##loop() { psp_body_##loop(0x##loop); }                                          \
    void psp_at_##done() { psp_body_##loop(0x##done); }
#define INL_BYTE_SWAP(start, bytes, ret, reverse)                                                   \
    static_assert(0x##ret - 0x##start == ((bytes) == 4 ? 0x14 : 0x18));                            \
    static const ByteSwapCopy k_swap_##start = {0x##start, bytes, 0x##ret, psp_func_##reverse};    \
    void psp_body_##start(uint32_t entry) { byte_swap(k_swap_##start, entry); }                    \
    void psp_func_##start() { psp_body_##start(0x##start); }                                       \
    void psp_at_##ret() { psp_body_##start(0x##ret); }
#include "guest/inline/flags.def"
