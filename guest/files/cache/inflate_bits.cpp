// The DEFLATE decoder's code tables: construction from code lengths, the
// reading of a dynamic block's code lengths and the fixed tables assembled
// from the module's prepared image. Everything lives in the decoder's work
// area; the lists of coded symbols are kept in host locals.
#include "guest/files/cache/cache.h"
#include "guest/register.h"
#include "guest/files/cache/inflate_bits.h"

namespace {

uint32_t g_refusals[INFLATE_REFUSE_KINDS];
const GuestHostState k_host_state([] { for (uint32_t& n : g_refusals) n = 0; });

const char* const k_refusal_text[INFLATE_REFUSE_KINDS] = {
    "cache: fixed code table reaches past 15 bits, block refused\n",
    "cache: code-length order byte %d is negative, block refused\n",
    "cache: fixed code table's shortest length %d is not 1 to 15, block refused\n",
};

// Words pack a coded symbol as (length << 9) | index (or, for the
// code-length table, | the order table's value).
constexpr uint32_t kIndexMask = 0x1FF;
inline uint32_t word_length(uint32_t w) { return (w >> 9) & 0x3F; }

// Room for an alphabet's words plus the repeats that a code 16 may append
// past its end before the overrun is noticed.
constexpr uint32_t kMaxWords = 330;

void clear_limits(uint32_t table, uint32_t last) {
    for (uint32_t j = 1; j <= last; ++j) psp_write16(table + CT_LIMITS + 2 * j, 0);
}

// Canonical codes from the words in order of their values: entries, the
// shortest length, the limits and the offsets of the longer lengths.
bool build(uint32_t table, const uint32_t* words, uint32_t n, bool code_lengths, InflateTable* out) {
    if (n == 0) return false;
    uint32_t sorted[kMaxWords];
    if (code_lengths) {
        // Smallest remaining word to the front, as the in-place selection does.
        for (uint32_t i = 0; i < n; ++i) sorted[i] = words[i];
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t m = i;
            for (uint32_t j = i + 1; j < n; ++j)
                if (sorted[j] < sorted[m]) m = j;
            const uint32_t t = sorted[i];
            sorted[i] = sorted[m];
            sorted[m] = t;
        }
    } else {
        // The words come in index order: one stable pass per length.
        uint32_t start[17] = {};
        for (uint32_t i = 0; i < n; ++i) ++start[word_length(words[i]) + 1];
        for (uint32_t l = 1; l < 17; ++l) start[l] += start[l - 1];
        for (uint32_t i = 0; i < n; ++i) sorted[start[word_length(words[i])]++] = words[i];
    }
    uint32_t counter = 0xFFFFFFFFu, current = 0, k = 0;
    for (uint32_t p = 0; p < n; ++p) {
        const uint32_t w = sorted[p], len = word_length(w), index = w & kIndexMask;
        ++counter;
        uint32_t entry;
        if (code_lengths || index < 256) entry = index;
        else entry = psp_read16(INFLATE_SYMBOL_ENTRIES + 2 * (index & 63));
        psp_write16(table + CT_ENTRIES + 2 * p, entry);
        if (len != current) {
            if (current == 0) {
                psp_write16(table + CT_NEG_FIRST_BITS, 0u - len);
                k = len;
            } else {
                psp_write16(table + CT_LIMITS + 2 * (current - k), counter);
                counter <<= (len - current);
                psp_write16(table + CT_OFFSETS + 2 * (len - k - 1), 2 * (len - k) + 2 * counter - 2 * p);
            }
            current = len;
        }
    }
    if ((counter >> current) != 0) return false; // over-subscribed
    psp_write16(table + CT_LIMITS + 2 * (current - k), 0xFFFF);
    inflate_table_load(out, table, k, n);
    return true;
}

} // namespace

void inflate_refuse(InflateRefusal kind, int value) {
    if (g_refusals[kind]++ == 0) psp_log(k_refusal_text[kind], value);
}
uint32_t inflate_refusals(InflateRefusal kind) { return g_refusals[kind]; }

void inflate_fast_build(uint32_t* fast, uint32_t bits, const InflateTable& t) {
    for (uint32_t s = 0; s < (1u << bits); ++s) fast[s] = 0;
    // The lookup takes length k + j for the v with bound[j-1] <= v <
    // bound[j]; up to `bits` bits the bounds are multiples of the step of
    // that length's codes, so each code value x fills whole slots.
    uint32_t low = 0;
    for (uint32_t j = 0; j < 15 && t.k + j <= bits; ++j) {
        const uint32_t len = t.k + j, shift = 16 - len, high = t.bound[j];
        for (uint32_t x = low >> shift; x < (high >> shift); ++x) {
            const uint32_t off = t.base[j] + 2 * x;
            if (off >= 2 * t.count) continue; // no entry: the lookup fails it
            const uint32_t f = (len << 16) | psp_read16(t.at + CT_ENTRIES + off);
            const uint32_t first = x << (bits - len), n = 1u << (bits - len);
            for (uint32_t i = 0; i < n; ++i) fast[first + i] = f;
        }
        low = high;
    }
}

bool inflate_read_cl_table(InflateReader& r, uint32_t work, uint32_t hclen, InflateTable* cl) {
    uint32_t words[19];
    uint32_t n = 0;
    for (uint32_t q = 0; q < hclen + 4; ++q) {
        const uint32_t len = inflate_bits_take(r, 3);
        if (len != 0) {
            const int32_t value = (int8_t)psp_read8(INFLATE_CL_ORDER + q);
            if (value < 0) { // would smear over the length bits of its word
                inflate_refuse(INFLATE_REFUSE_ORDER_BYTE, value);
                return false;
            }
            words[n++] = (len << 9) | (uint32_t)value;
        }
        psp_preempt_check();
    }
    const uint32_t table = work + INFLATE_CL_TABLE;
    clear_limits(table, 6);
    return build(table, words, n, true, cl);
}

bool inflate_read_alphabet(InflateReader& r, uint32_t work, const InflateTable& cl, uint32_t first,
                           uint32_t end, InflateTable* out) {
    const uint32_t table = work + (first == 0 ? INFLATE_LIT_TABLE : INFLATE_DIST_TABLE);
    clear_limits(table, 14);
    uint32_t words[kMaxWords];
    uint32_t n = 0, i = first, prev = 0;
    while (i < end) {
        uint32_t v;
        if (!inflate_decode(r, cl, &v)) return false;
        if (v <= 15) {
            prev = v;
            if (v != 0) words[n++] = (v << 9) | i;
            i += 1;
        } else if (v == 16) {
            if (i == 0 && prev == 0) return false; // nothing to repeat yet
            const uint32_t count = 3 + inflate_bits_take(r, 2);
            if (prev != 0)
                for (uint32_t c = 0; c < count; ++c) words[n++] = (prev << 9) | (i + c);
            i += count;
        } else {
            const uint32_t base = v - 16;
            i += base + inflate_bits_take(r, base < 7 ? base : 7);
        }
        psp_preempt_check();
    }
    if (i > end) return false; // a repeat or run went past the alphabet
    return build(table, words, n, false, out);
}

bool inflate_fixed_tables(uint32_t work, InflateTable* lit, InflateTable* dist) {
    const uint32_t lt = work + INFLATE_LIT_TABLE, dt = work + INFLATE_DIST_TABLE;
    for (uint32_t i = 0; i < INFLATE_FIXED_IMAGE_SIZE; i += 4)
        psp_write32(lt + i, psp_read32(INFLATE_FIXED_IMAGE + i));
    for (uint32_t p = 24; p < 168; ++p) psp_write16(lt + CT_ENTRIES + 2 * p, p - 24);
    for (uint32_t p = 168; p < 176; ++p)
        psp_write16(lt + CT_ENTRIES + 2 * p, psp_read16(INFLATE_SYMBOL_ENTRIES + 2 * (p - 144)));
    for (uint32_t p = 176; p < 288; ++p) psp_write16(lt + CT_ENTRIES + 2 * p, p - 32);
    for (uint32_t c = 0; c < 32; ++c)
        psp_write16(dt + CT_ENTRIES + 2 * c, psp_read16(INFLATE_SYMBOL_ENTRIES + 2 * (32 + c)));
    // Distance code 30's halfword doubles as the width and the first limit.
    const uint32_t h = psp_read16(INFLATE_SYMBOL_ENTRIES + 2 * 62);
    psp_write16(dt + CT_NEG_FIRST_BITS, h);
    psp_write16(dt + CT_LIMITS, h);
    const int32_t lk = -(int32_t)(int8_t)psp_read8(lt + CT_NEG_FIRST_BITS);
    const int32_t dk = -(int32_t)(int8_t)(h & 0xFF);
    if (lk < 1 || lk > 15 || dk < 1 || dk > 15) {
        inflate_refuse(INFLATE_REFUSE_FIXED_WIDTH, lk < 1 || lk > 15 ? lk : dk);
        return false;
    }
    inflate_table_load(lit, lt, (uint32_t)lk, 288);
    inflate_table_load(dist, dt, (uint32_t)dk, 32);
    return true;
}
