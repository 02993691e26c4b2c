// The MD5 digest (RFC 1321) over a context in guest memory: the block
// transform, the update, the final and the one-shot digest. The step
// constants are module data, read on every transform.
//
// Context (96 bytes): A-D at +0, a spare word at +16, the buffered count
// (u16) at +20, the finished mark (u16) at +22, the 64-bit byte count at
// +24 and the block buffer at +32.
#include "guest/multiplayer/adhoc/adhoc.h"

namespace {

// Hashes a byte stream in guest memory, with all state held in a context there so that a message
// can arrive in pieces. The update adds the length, gathers bytes in the block buffer and runs the
// transform on each full 64; the final pads the rest, appends the bit length and copies the digest
// out. The one-shot digest sets up a context on the guest stack and runs those two in turn. A
// finished context takes no more data.
constexpr uint32_t kAbcd = 0, kBuffered = 20, kFinished = 22, kLength = 24, kBlock = 32;
constexpr uint32_t kContextSize = 96, kOneShotFrame = 112, kFinalFrame = 80;
constexpr uint32_t kInit[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
// Left rotations per round, four steps repeating.
constexpr uint32_t kRotations[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};


void copy_bytes(uint32_t dst, uint32_t src, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) psp_write8(dst + i, psp_read8(src + i));
}
void zero_bytes(uint32_t dst, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) psp_write8(dst + i, 0);
}

// Callers return at once on true, with no further writes to the context or the frame.
bool transform(uint32_t words, uint32_t block, uint32_t ret) {
    return psp_call_fn_ret(psp_func_000BF010, ret, {words, block, 0, 0, 0, 0, 0, 0});
}

} // namespace

// Round 1's auxiliary function: F(B, C, D) with B, C, D in t1, t2, t3.
void psp_func_000BF0B0() {
    uint32_t* r = psp_cpu.gpr;
    // Takes C where a bit of B is set and D where it is clear: with B all ones the xors cancel to
    // C, with B zero to D.
    r[PSP_V0] = ((r[PSP_T2] ^ r[PSP_T3]) & r[PSP_T1]) ^ r[PSP_T3];
    psp_return();
}

void psp_func_000BF010() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], words = r[PSP_A0], block = r[PSP_A1];
    uint32_t v[4];
    for (uint32_t i = 0; i < 4; ++i) v[i] = psp_read32(words + 4 * i);
    uint32_t a = v[0], b = v[1], c = v[2], d = v[3];
    for (uint32_t step = 0; step < 64; ++step) {
        const uint32_t round = step / 16, i = step % 16;
        uint32_t f = 0, k = 0;
        switch (round) {
        case 0:
            r[PSP_T1] = b;
            r[PSP_T2] = c;
            r[PSP_T3] = d;
            if (psp_call_ret(0x000BF0B0, 0x000BF050)) return;
            f = r[PSP_V0];
            k = i;
            break;
        // k visits the sixteen block words in a different order per round, here 1, 6, 11, 0, 5 and
        // so on.
        case 1: f = (b & d) | (c & ~d); k = (1 + 5 * i) % 16; break;
        case 2: f = b ^ c ^ d; k = (5 + 3 * i) % 16; break;
        default: f = c ^ (b | ~d); k = (7 * i) % 16; break;
        }
        const uint32_t sum = a + f + psp_read32(AH_MD5_STEPS + 4 * step) + psp_read32(block + 4 * k);
        // The loop keeps the counts as right rotations.
        const uint32_t next = b + psp_rotr(sum, 32 - kRotations[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
        psp_preempt_check();
    }
    // The entry words are added back only after all 64 steps, so a return from inside the loop
    // leaves them unchanged.
    psp_write32(words + 0, v[0] + a);
    psp_write32(words + 4, v[1] + b);
    psp_write32(words + 8, v[2] + c);
    psp_write32(words + 12, v[3] + d);
    psp_return_to(ra);
}

AH_PIECE(000BF048)
AH_PIECE(000BF050)

void psp_func_000D4694() {
    constexpr uint32_t fn = 0x000D4694;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctx = r[PSP_A0], length = r[PSP_A2];
    uint32_t data = r[PSP_A1];
    if (ctx == 0 || data == 0) {
        r[PSP_V0] = MD5_BAD_ARGUMENT;
        psp_return();
        return;
    }
    if (psp_read16(ctx + kFinished) != 0) {
        r[PSP_V0] = MD5_FINISHED;
        psp_return();
        return;
    }
    const uint32_t low = psp_read32(ctx + kLength);
    psp_write32(ctx + kLength, low + length);
    // Carry into the high word: low 0xFFFFFFF0 plus 0x20 wraps to 0x10, which is below low, so 1
    // is added.
    psp_write32(ctx + kLength + 4, psp_read32(ctx + kLength + 4) + (low + length < low ? 1 : 0));
    const uint32_t buffered = psp_read16(ctx + kBuffered);
    uint32_t total = buffered + length;
    // A total of exactly 64 goes on to the transform, so at most 63 bytes stay buffered. The final
    // relies on this when it puts 0x80 right after them.
    if (total < 64) {
        copy_bytes(ctx + kBlock + buffered, data, length);
        psp_write16(ctx + kBuffered, total);
        r[PSP_V0] = 0;
        psp_return_to(ra);
        return;
    }
    // With 40 buffered and 100 new bytes the total is 140: 24 bytes fill the block, 76 remain, one
    // more block leaves 12, and those are buffered for the next call.
    if (buffered > 0) {
        copy_bytes(ctx + kBlock + buffered, data, 64 - buffered);
        data += 64 - buffered;
        psp_write16(ctx + kBuffered, 0);
        if (transform(ctx + kAbcd, ctx + kBlock, fn + 4)) return;
        total -= 64;
    }
    while (total >= 64) {
        copy_bytes(ctx + kBlock, data, 64);
        data += 64;
        if (transform(ctx + kAbcd, ctx + kBlock, fn + 8)) return;
        total -= 64;
        psp_preempt_check();
    }
    copy_bytes(ctx + kBlock, data, total);
    psp_write16(ctx + kBuffered, total);
    r[PSP_V0] = 0;
    psp_return_to(ra);
}

void psp_func_000D4818() {
    constexpr uint32_t fn = 0x000D4818;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctx = r[PSP_A0], out = r[PSP_A1];
    if (ctx == 0 || out == 0) {
        r[PSP_V0] = MD5_BAD_ARGUMENT;
        psp_return();
        return;
    }
    // A second call skips the padding and copies the same digest again.
    if (psp_read16(ctx + kFinished) == 0) {
        const uint32_t pad = ah_push(kFinalFrame);
        const uint32_t buffered = psp_read16(ctx + kBuffered);
        zero_bytes(pad, 64);
        copy_bytes(pad, ctx + kBlock, buffered);
        psp_write8(pad + buffered, 0x80);
        // With 55 buffered, 0x80 lands at 55 and the length fits at 56. From 56 on it does not, so
        // this block goes out alone and a zeroed one carries the length.
        if (buffered >= 56) {
            if (transform(ctx + kAbcd, pad, fn + 4)) return;
            zero_bytes(pad, 64);
        }
        const uint32_t low = psp_read32(ctx + kLength), high = psp_read32(ctx + kLength + 4);
        // Bytes become bits, low word first. The three bits shifted out of low enter the high
        // word, so 0x20000000 bytes give the words 0 and 1.
        psp_write32(pad + 56, low << 3);
        psp_write32(pad + 60, (high << 3) | (low >> 29));
        if (transform(ctx + kAbcd, pad, fn + 8)) return;
        psp_write16(ctx + kFinished, 1);
        zero_bytes(ctx + kBlock, 64);
        ah_pop(kFinalFrame);
    }
    copy_bytes(out, ctx + kAbcd, 16);
    r[PSP_V0] = 0;
    psp_return_to(ra);
}

void psp_func_000D49AC() {
    constexpr uint32_t fn = 0x000D49AC;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], data = r[PSP_A0], length = r[PSP_A1], out = r[PSP_A2];
    const uint32_t ctx = ah_push(kOneShotFrame);
    static_assert(kContextSize <= kOneShotFrame);
    for (uint32_t i = 0; i < 4; ++i) psp_write32(ctx + kAbcd + 4 * i, kInit[i]);
    // Stack memory holds old data, so these fields must be set; a stale finished mark would make
    // the update refuse. The block buffer can stay as it is, since with a count of 0 none of it is
    // read.
    psp_write32(ctx + kLength, 0);
    psp_write32(ctx + kLength + 4, 0);
    psp_write16(ctx + kBuffered, 0);
    psp_write16(ctx + kFinished, 0);
    if (psp_call_fn_ret(psp_func_000D4694, fn + 4, {ctx, data, length, 0, 0, 0, 0, 0})) return;
    if (psp_call_fn_ret(psp_func_000D4818, fn + 8, {ctx, out, 0, 0, 0, 0, 0, 0})) return;
    ah_pop(kOneShotFrame);
    r[PSP_V0] = 0;
    psp_return_to(ra);
}
