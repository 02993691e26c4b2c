// The DEFLATE decoder: one raw stream in guest memory into an output buffer
// in guest memory, in one call, without the input's length (the final block
// ends it). Its tables live in a work area on the guest stack; the rest of
// its state stays in host locals for the whole call.
#include "guest/files/cache/cache.h"
#include "guest/files/cache/inflate_bits.h"

#include <algorithm>
#include <cstring>

namespace {

// Matches that end at or below this limit are inside the buffer with room
// for the group copy's overrun; 0 when the end is too low (or too high) for
// the subtraction to mean anything.
uint32_t fast_copy_limit(uint32_t end) {
    const uint32_t l = end - 64;
    return (l & 0x60000000u) ? 0 : (l & ~63u);
}

// Every copy below gives the bytes of an ascending byte-by-byte copy from
// dst - dist (each byte reads one already in place). Long ones are bulk
// copies of the same range; short ones stay inline, where a bulk copy's
// set-up would cost more than the bytes.
constexpr uint32_t kBulkCopy = 64;

// The output buffer as host bytes, for the symbol loop's literals and
// copies: only where one fast region holds the whole buffer and no watch is
// set. Its writes are reported in one range [lo, max(hi, output pointer))
// before anything else can look (a preemption point, the block's end, the
// return); hi follows the copies, whose group writes may pass their end.
struct OutWin {
    uint8_t* host; // host byte of guest address base, or nullptr: accessors
    uint32_t base;
    uint32_t lo, hi;
};

inline uint8_t* host_range(uint32_t a, uint32_t n) {
    const PspMemFast& m = psp_mem_fast;
    if (m.watch || n == 0) return nullptr;
    const uint32_t last = a + (n - 1);
    if (last < a || (a & 0xC0000000u) != (last & 0xC0000000u)) return nullptr;
    uint32_t slot;
    uint8_t* p = psp_detail::fast_loc(a, 1, &slot);
    uint8_t* q = psp_detail::fast_loc(last, 1, &slot);
    if (!p || !q || q - p != (ptrdiff_t)(n - 1)) return nullptr;
    const uint32_t d0 = (a & 0x3FFFFFFFu) - m.module_base, d1 = (last & 0x3FFFFFFFu) - m.module_base;
    const bool in0 = m.module_span != 0 && d0 < m.module_span;
    const bool in1 = m.module_span != 0 && d1 < m.module_span;
    return in0 == in1 ? p : nullptr;
}

inline void out_open(OutWin& w, uint32_t out0, uint32_t cap, uint32_t out) {
    w.base = out0;
    w.host = host_range(out0, cap);
    w.lo = w.hi = out;
}

inline void out_flush(OutWin& w, uint32_t out) {
    if (w.host && out > w.hi) w.hi = out; // the literals end at out
    if (w.hi > w.lo) psp_mem_note_write(w.lo, w.hi - w.lo);
    w.lo = w.hi = out;
}

// A back edge of the symbol loop: the host bytes are reported before another
// thread may run, and looked up again after it.
inline void out_preempt(OutWin& w, uint32_t out0, uint32_t cap, uint32_t out) {
    if (!psp_preempt_req.load(std::memory_order_relaxed)) return;
    out_flush(w, out);
    psp_preempt_point();
    out_open(w, out0, cap, out);
}

// A long ascending copy in host memory. Where source and destination
// overlap, the bytes repeat with the period dist, so chunks from the fixed
// source start, each as long as what lies between them, never read what
// they write. Kept out of line, so the short copies' inline code stays as
// small as it is.
[[gnu::noinline]] void host_copy_long(uint8_t* d, uint32_t dist, uint32_t n) {
    const uint8_t* s = d - dist;
    uint32_t done = 0;
    while (done < n) {
        const uint32_t c = std::min(n - done, dist + done);
        std::memcpy(d + done, s, c);
        done += c;
    }
}

// Ascending byte copy of n bytes at distance dist (the bytes an ascending
// byte-by-byte copy gives), in host memory.
inline void host_copy(uint8_t* d, uint32_t dist, uint32_t n) {
    if (n >= kBulkCopy) {
        host_copy_long(d, dist, n);
        return;
    }
    const uint8_t* s = d - dist;
    uint32_t i = 0;
    if (dist >= 8)
        for (; i + 8 <= n; i += 8) std::memcpy(d + i, s + i, 8);
    if (dist >= 4)
        for (; i + 4 <= n; i += 4) std::memcpy(d + i, s + i, 4);
    for (; i < n; ++i) d[i] = s[i];
}

// Inside the output window the copy is a host copy whose writes the
// window's flush notes; outside it, long copies go through the bulk copy
// and short ones through the accessors.
inline void copy_forward(OutWin& w, uint32_t dst, uint32_t src, uint32_t n) {
    if (w.host) {
        host_copy(w.host + (dst - w.base), dst - src, n);
        if (dst + n > w.hi) w.hi = dst + n;
        return; // the symbol loop's own preemption check follows
    }
    if (n >= kBulkCopy) {
        psp_mem_copy_forward(dst, src, n);
        psp_preempt_check();
        return;
    }
    uint32_t i = 0;
    if (dst - src >= 4)
        for (; i + 4 <= n; i += 4) psp_write32(dst + i, psp_read32(src + i));
    for (; i < n; ++i) psp_write8(dst + i, psp_read8(src + i));
    psp_preempt_check();
}

// Groups of 4 bytes from dst - dist; dist >= 4, so every group reads only
// bytes already written. Covers dst..end and up to 6 bytes beyond.
inline void copy_groups(OutWin& w, uint32_t dst, uint32_t end, uint32_t dist) {
    const uint32_t n = ((end & ~3u) - ((dst - 3) & ~3u)) >> 2;
    copy_forward(w, dst, dst - dist, 4 * n);
}

inline void copy_bytes(OutWin& w, uint32_t dst, uint32_t end, uint32_t dist) {
    copy_forward(w, dst, dst - dist, end - dst);
}

// A match at distance 1 to 3 well inside the buffer: its bytes repeat with
// period dist, so once the first 4 (or 6) are in place the rest is the
// same pattern at a distance the group copy may take (a multiple of dist,
// so the bytes are those of the copy at dist, overrun included).
inline void copy_short_distance(OutWin& w, uint32_t dst, uint32_t end, uint32_t dist) {
    const uint32_t period = dist == 3 ? 6 : 4;
    if (end - dst <= period + 3) {
        copy_bytes(w, dst, end, dist);
        return;
    }
    const uint32_t groups = ((end & ~3u) - ((dst + period - 3) & ~3u)) >> 2;
    const uint32_t n = period + 4 * groups;
    if (n >= kBulkCopy) {
        copy_forward(w, dst, dst - dist, n);
        return;
    }
    copy_forward(w, dst, dst - dist, period);
    copy_forward(w, dst + period, dst, 4 * groups);
}

// Bits 3, 2, 1 and 0 of the signed 4-bit count are bits 0 to 3 of the entry.
inline int32_t entry_extra_count(uint32_t e) {
    const uint32_t n = ((e & 1) << 3) | ((e & 2) << 1) | ((e & 4) >> 1) | ((e & 8) >> 3);
    return (int32_t)(n << 28) >> 28;
}

// The copy of a stored block's bytes in ascending order.
void copy_stored(uint32_t dst, uint32_t src, uint32_t len) {
    OutWin w{nullptr, 0, 0, 0};
    copy_forward(w, dst, src, len);
}

// The whole stream; v0's value.
uint32_t inflate_stream(uint32_t out0, uint32_t cap, uint32_t in, uint32_t pos_word, uint32_t work) {
    const uint32_t end = out0 + cap;
    const uint32_t limit = fast_copy_limit(end);
    uint32_t out = out0;
    InflateReader r;
    inflate_bits_start(r, in);
    for (;;) {
        const uint32_t header = inflate_bits_take(r, 3);
        const uint32_t final_block = header & 1, type = header >> 1;
        if (type == 0) {
            const uint32_t p = inflate_bits_pos(r);
            const uint32_t w = psp_read32(p);
            const uint32_t len = w & 0xFFFF, nlen = w >> 16;
            if (len > end - out) return INFLATE_ERR_CAPACITY;
            if (nlen != (~len & 0xFFFF)) return INFLATE_ERR_DATA;
            copy_stored(out, p + 4, len);
            out += len;
            if (final_block) {
                if (pos_word) psp_write32(pos_word, p + 4 + len);
                return out - out0;
            }
            inflate_bits_start(r, p + 4 + len);
            continue;
        }
        psp_write16(work + INFLATE_FINAL_FLAG, final_block);
        InflateTable lit, dist;
        if (type == 3) return INFLATE_ERR_DATA;
        if (type == 1) {
            if (!inflate_fixed_tables(work, &lit, &dist)) return INFLATE_ERR_DATA;
        } else {
            const uint32_t h = inflate_bits_take(r, 14);
            psp_write16(work + INFLATE_HEADER_WORD, h << 2);
            InflateTable cl;
            if (!inflate_read_cl_table(r, work, h >> 10, &cl)) return INFLATE_ERR_DATA;
            if (!inflate_read_alphabet(r, work, cl, 0, (h & 31) + 257, &lit)) return INFLATE_ERR_DATA;
            if (!inflate_read_alphabet(r, work, cl, 288, ((h >> 5) & 31) + 289, &dist))
                return INFLATE_ERR_DATA;
        }
        // The loop's state in locals whose address nothing else sees, so that
        // it stays in host registers across the stores to guest memory.
        InflateReader br = r;
        const InflateTable lt = lit, dt = dist;
        // The indexes copy the tables' entries; an output buffer over the
        // work area could change them, and then every lookup reads them.
        uint32_t lfast[1u << INFLATE_LIT_FAST_BITS], dfast[1u << INFLATE_DIST_FAST_BITS];
        const bool over_work = (uint64_t)out0 < (uint64_t)work + INFLATE_WORK_SIZE &&
                               (uint64_t)work < (uint64_t)out0 + cap;
        if (over_work) {
            for (uint32_t& f : lfast) f = 0;
            for (uint32_t& f : dfast) f = 0;
        } else {
            inflate_fast_build(lfast, INFLATE_LIT_FAST_BITS, lt);
            inflate_fast_build(dfast, INFLATE_DIST_FAST_BITS, dt);
        }
        OutWin w;
        out_open(w, out0, cap, out);
        uint32_t result = 0; // 0: the block's end; else the call's result
        for (;;) {
            uint32_t e;
            if (!inflate_decode_fast(br, lt, lfast, INFLATE_LIT_FAST_BITS, &e)) {
                result = INFLATE_ERR_DATA;
                break;
            }
            if ((int32_t)e >= 0) {
                if (out == end) {
                    result = INFLATE_ERR_CAPACITY;
                    break;
                }
                if (w.host) {
                    w.host[out - w.base] = (uint8_t)e;
                    ++out;
                } else {
                    psp_write8(out++, e);
                }
                out_preempt(w, out0, cap, out);
                continue;
            }
            const int32_t base = (int32_t)e >> 4;
            uint32_t len = (uint32_t)-base;
            if (e & 1) {
                const int32_t n = entry_extra_count(e);
                if (base == n) {
                    if ((int32_t)e == -1) result = INFLATE_ERR_DATA; // a code without a symbol
                    break;                                             // else end of block
                }
                len += inflate_bits_take(br, (uint32_t)-n);
            }
            const uint32_t match_end = out + len;
            uint32_t d;
            if (!inflate_decode_fast(br, dt, dfast, INFLATE_DIST_FAST_BITS, &d)) {
                result = INFLATE_ERR_DATA;
                break;
            }
            if (match_end > limit && match_end > end) {
                result = INFLATE_ERR_CAPACITY;
                break;
            }
            if ((int32_t)d < 0) { // a code without a distance
                result = INFLATE_ERR_DATA;
                break;
            }
            uint32_t distance = d + 1;
            if (d >= 4) distance += inflate_bits_take(br, 30 - psp_clz(d));
            if (distance > out - out0) {
                result = INFLATE_ERR_DATA;
                break;
            }
            if (match_end <= limit) {
                if (distance >= 4) copy_groups(w, out, match_end, distance);
                else copy_short_distance(w, out, match_end, distance);
            } else {
                copy_bytes(w, out, match_end, distance);
            }
            out = match_end;
            out_preempt(w, out0, cap, out);
        }
        out_flush(w, out);
        if (result != 0) return result;
        r = br;
        if (psp_read16(work + INFLATE_FINAL_FLAG) != 0) {
            if (pos_word) psp_write32(pos_word, inflate_bits_pos(r));
            return out - out0;
        }
        psp_preempt_check();
    }
}

} // namespace

// a0 output buffer, a1 its capacity, a2 the stream, a3 a word for the input
// position after it (or 0); v0 the decoded size or an error code.
void psp_func_000BE974() {
    uint32_t* g = psp_cpu.gpr;
    const uint32_t sp = g[PSP_SP], work = sp - INFLATE_WORK_SIZE;
    g[PSP_SP] = work;
    psp_write32(work + INFLATE_SAVED_REGS, g[PSP_S4]);
    psp_write32(work + INFLATE_SAVED_REGS + 4, g[PSP_S5]);
    psp_write32(work + INFLATE_SAVED_REGS + 8, g[PSP_RA]);
    g[PSP_V0] = inflate_stream(g[PSP_A0], g[PSP_A1], g[PSP_A2], g[PSP_A3], work);
    g[PSP_SP] = sp;
    psp_return();
}
