// The DEFLATE decoder's bit reader and code tables, shared by the stream
// level (inflate.cpp) and the table side (inflate_bits.cpp). The reader and
// the symbol lookup are inline: they run once or more per decoded symbol.
#pragma once

#include "runtime/guest.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Module data the tables are assembled from.
constexpr uint32_t INFLATE_FIXED_IMAGE = 0xF1E80;   // 60-byte header + 24 entries
constexpr uint32_t INFLATE_FIXED_IMAGE_SIZE = 108;
constexpr uint32_t INFLATE_CL_ORDER = 0xF1E86;      // 19 signed bytes
constexpr uint32_t INFLATE_SYMBOL_ENTRIES = 0xF1EBC; // 64 i16

// The decoder's work area below the caller's sp.
constexpr uint32_t INFLATE_WORK_SIZE = 1344;
constexpr uint32_t INFLATE_LIT_TABLE = 0;
constexpr uint32_t INFLATE_DIST_TABLE = 636;
constexpr uint32_t INFLATE_CL_TABLE = 1212;
constexpr uint32_t INFLATE_SAVED_REGS = 1228;
constexpr uint32_t INFLATE_FINAL_FLAG = 1240;
constexpr uint32_t INFLATE_HEADER_WORD = 1260;

// CodeTable layout.
constexpr uint32_t CT_NEG_FIRST_BITS = 0;
constexpr uint32_t CT_OFFSETS = 2;
constexpr uint32_t CT_LIMITS = 30;
constexpr uint32_t CT_ENTRIES = 60;

constexpr uint32_t INFLATE_ERR_CAPACITY = 0x80000104u;
constexpr uint32_t INFLATE_ERR_DATA = 0x80000108u;

// Lookups and builds refused because bad module tables would index outside
// a table's header; each kind is logged once ("cache: ...") and counted.
enum InflateRefusal {
    INFLATE_REFUSE_LONG_CODE,   // a fixed header whose limits reach past 15 bits
    INFLATE_REFUSE_ORDER_BYTE,  // a code-length order byte that corrupts its word's length
    INFLATE_REFUSE_FIXED_WIDTH, // a fixed header whose shortest length is not 1 to 15
    INFLATE_REFUSE_KINDS,
};
void inflate_refuse(InflateRefusal kind, int value = 0);
uint32_t inflate_refusals(InflateRefusal kind);

struct InflateReader {
    uint32_t addr;  // aligned address of the current word
    uint32_t word;  // its value
    uint32_t rword; // the same bits reversed: its first stream bit in bit 31
    uint32_t used;  // bits of it consumed, 0 to 32
};

// One decoding table as the symbol loop sees it: its guest address, the
// shortest code length k, the number of entries it holds, and its header's
// limits and offsets in the form the lookup uses, read from the table in
// guest memory once the table is complete (they do not change while a block
// is decoded; the entries are read from guest memory at every lookup).
//
// A code of length k + j ends where its value x < limits[j]; with the next
// 16 input bits v, first bit most significant, that is v < limits[j] <<
// (16 - k - j). Taking the running maximum of those bounds (capped at
// 0x10000, above every v) keeps the first length that ends and makes the
// bounds ascending, so the code's j is the number of bounds at or below v.
struct InflateTable {
    uint32_t at;
    uint32_t k;
    uint32_t count;
    uint32_t bound[16]; // ascending; bound[j] = 0x10000 past length 15
    uint32_t base[15];  // 2j - offsets[j-1]: the entry's byte offset is base[j] + 2x
};

constexpr uint32_t INFLATE_NO_BOUND = 0x10000;

// Loads a complete table's header for the symbol loop.
inline void inflate_table_load(InflateTable* t, uint32_t at, uint32_t k, uint32_t count) {
    t->at = at;
    t->k = k;
    t->count = count;
    uint32_t running = 0;
    for (uint32_t j = 0; j < 16; ++j) {
        uint32_t b = INFLATE_NO_BOUND;
        if (j < 15 && k + j <= 15) {
            const uint64_t lim = psp_read16(at + CT_LIMITS + 2 * j);
            const uint64_t shifted = lim << (16 - k - j);
            b = shifted < INFLATE_NO_BOUND ? (uint32_t)shifted : INFLATE_NO_BOUND;
        }
        running = b > running ? b : running;
        t->bound[j] = running;
    }
    t->base[0] = 0;
    for (uint32_t j = 1; j < 15; ++j) t->base[j] = 2 * j - psp_read16(at + CT_OFFSETS + 2 * (j - 1));
}

namespace inflate_detail {

struct Rev8 {
    uint8_t v[256];
    constexpr Rev8() : v() {
        for (int i = 0; i < 256; ++i) {
            int r = 0;
            for (int b = 0; b < 8; ++b)
                if (i & (1 << b)) r |= 0x80 >> b;
            v[i] = (uint8_t)r;
        }
    }
};
inline constexpr Rev8 k_rev8{};

// A word's bits in reverse order, so that the stream's bits read from the
// top down, first bit most significant, as codes are compared.
inline uint32_t rev32(uint32_t v) {
    return ((uint32_t)k_rev8.v[v & 0xFF] << 24) | ((uint32_t)k_rev8.v[(v >> 8) & 0xFF] << 16) |
           ((uint32_t)k_rev8.v[(v >> 16) & 0xFF] << 8) | k_rev8.v[v >> 24];
}

} // namespace inflate_detail

inline void inflate_bits_start(InflateReader& r, uint32_t x) {
    r.addr = x & ~3u;
    r.word = psp_read32(r.addr);
    r.rword = inflate_detail::rev32(r.word);
    r.used = 8 * (x & 3);
}

// n from 1 to 16 bits, the first bit read the lowest. The next word is
// loaded only when one of its bits is needed.
__attribute__((always_inline)) inline uint32_t inflate_bits_take(InflateReader& r, uint32_t n) {
    const uint32_t mask = (1u << n) - 1;
    if (n <= 32 - r.used) {
        const uint32_t v = (uint32_t)((uint64_t)r.word >> r.used) & mask;
        r.used += n;
        return v;
    }
    const uint32_t next = psp_read32(r.addr + 4);
    const uint32_t v = (uint32_t)((((uint64_t)next << 32) | r.word) >> r.used) & mask;
    r.addr += 4;
    r.word = next;
    r.rword = inflate_detail::rev32(next);
    r.used = r.used + n - 32;
    return v;
}

// The first input byte none of whose bits has been read.
inline uint32_t inflate_bits_pos(const InflateReader& r) { return r.addr + (r.used + 7) / 8; }


// The j of the code that the 16 bits v begin with (see InflateTable): the
// first bound above v.
inline uint32_t inflate_code_step(const InflateTable& t, uint32_t v) {
#if defined(__SSE2__)
    const __m128i vv = _mm_set1_epi32((int)v);
    const __m128i* b = reinterpret_cast<const __m128i*>(t.bound);
    const __m128i lo = _mm_packs_epi32(_mm_cmpgt_epi32(_mm_loadu_si128(b), vv),
                                       _mm_cmpgt_epi32(_mm_loadu_si128(b + 1), vv));
    const __m128i hi = _mm_packs_epi32(_mm_cmpgt_epi32(_mm_loadu_si128(b + 2), vv),
                                       _mm_cmpgt_epi32(_mm_loadu_si128(b + 3), vv));
    return (uint32_t)__builtin_ctz((unsigned)_mm_movemask_epi8(_mm_packs_epi16(lo, hi)));
#else
    uint32_t j = 0;
    j += t.bound[j + 7] <= v ? 8 : 0;
    j += t.bound[j + 3] <= v ? 4 : 0;
    j += t.bound[j + 1] <= v ? 2 : 0;
    j += t.bound[j] <= v ? 1 : 0;
    return j;
#endif
}

// The rest of a lookup once v (the next 16 bits, those past `have` read as
// zeros unless `loaded`) and its j are known: a length within `have` is
// exact, a longer one needs the next word (and only then is it loaded,
// unless the caller already has it in `next`).
__attribute__((always_inline)) inline bool inflate_decode_rest(InflateReader& r, const InflateTable& t,
                                                               uint32_t* entry, uint32_t v, uint32_t j,
                                                               bool loaded, uint32_t next) {
    const uint32_t have = 32 - r.used;
    uint32_t len = t.k + j;
    if (!loaded && len > have) {
        loaded = true;
        next = psp_read32(r.addr + 4);
    }
    if (loaded) {
        const uint64_t window = ((uint64_t)r.rword << 32) | inflate_detail::rev32(next);
        v = (uint32_t)((window << r.used) >> 48);
        j = inflate_code_step(t, v);
        len = t.k + j;
    }
    if (len > 15) { // only a fixed header from bad module data gets here
        inflate_refuse(INFLATE_REFUSE_LONG_CODE);
        return false;
    }
    const uint32_t off = t.base[j] + 2 * (v >> (16 - len));
    if (off >= 2 * t.count) return false;
    *entry = (uint32_t)(int32_t)(int16_t)psp_read16(t.at + CT_ENTRIES + off);
    if (loaded) {
        r.addr += 4;
        r.word = next;
        r.rword = inflate_detail::rev32(next);
        r.used = r.used + len - 32;
    } else {
        r.used += len;
    }
    return true;
}

// Decodes one symbol with table t: the first k bits in one lookup, then one
// bit more per length against that length's limit, all lengths compared at
// once. On success *entry is the entry sign-extended and the code's bits
// are consumed; false is a code the table has no entry for (nothing is
// consumed then; the call fails anyway).
__attribute__((always_inline)) inline bool inflate_decode(InflateReader& r, const InflateTable& t,
                                                          uint32_t* entry) {
    const uint64_t window = (uint64_t)r.rword << 32;
    const uint32_t v = (uint32_t)((window << r.used) >> 48);
    return inflate_decode_rest(r, t, entry, v, inflate_code_step(t, v), false, 0);
}

// A host index of a complete table's short codes, for the symbol loop: slot
// s (the next `bits` stream bits, first bit most significant) holds
// (length << 16) | entry for a code of at most `bits` bits that the lookup
// above decodes from those bits whatever follows them, and 0 where the
// lookup must decide (longer codes, codes without an entry). It is a cache:
// the entries are copied from the table in guest memory, which nothing
// writes while a block is decoded.
constexpr uint32_t INFLATE_LIT_FAST_BITS = 10;
constexpr uint32_t INFLATE_DIST_FAST_BITS = 9;
void inflate_fast_build(uint32_t* fast, uint32_t bits, const InflateTable& t);

// inflate_decode with the index first. A slot is taken only when its whole
// code lies in the current word, where the lookup would not load the next
// one either; a code that runs into the next word needs that word in both,
// and then the index serves again from the two words' bits.
__attribute__((always_inline)) inline bool inflate_decode_fast(InflateReader& r, const InflateTable& t,
                                                               const uint32_t* fast, uint32_t bits,
                                                               uint32_t* entry) {
    const uint32_t have = 32 - r.used;
    const uint64_t window = ((uint64_t)r.rword << 32) << r.used; // r.used <= 32
    const uint32_t f = fast[window >> (64 - bits)];
    const uint32_t len = f >> 16;
    if (len - 1 < have) { // 1 <= len <= have
        *entry = (uint32_t)(int32_t)(int16_t)f;
        r.used += len;
        return true;
    }
    if (len == 0) return inflate_decode(r, t, entry);
    // The zero-padded bits already give a length past `have`, as the
    // lookup's first step would: the next word is needed.
    const uint32_t next = psp_read32(r.addr + 4);
    const uint64_t both = (((uint64_t)r.rword << 32) | inflate_detail::rev32(next)) << r.used;
    const uint32_t g = fast[both >> (64 - bits)];
    const uint32_t glen = g >> 16;
    if (glen != 0) {
        *entry = (uint32_t)(int32_t)(int16_t)g;
        r.addr += 4;
        r.word = next;
        r.rword = inflate_detail::rev32(next);
        r.used = r.used + glen - 32;
        return true;
    }
    return inflate_decode_rest(r, t, entry, 0, 0, true, next);
}

// The table side (inflate_bits.cpp). Each returns false for malformed data.
bool inflate_read_cl_table(InflateReader& r, uint32_t work, uint32_t hclen, InflateTable* cl);
bool inflate_read_alphabet(InflateReader& r, uint32_t work, const InflateTable& cl, uint32_t first,
                           uint32_t end, InflateTable* out);
bool inflate_fixed_tables(uint32_t work, InflateTable* lit, InflateTable* dist);
