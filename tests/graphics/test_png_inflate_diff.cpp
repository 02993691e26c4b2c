// The table-driven inflater against a plain bit-at-a-time canonical decoder
// on damaged and undamaged zlib streams: both must agree on every result,
// and on the bytes whenever the stream decodes. The inputs sit in buffers
// of exactly their size so that a sanitizer build sees any read past them,
// and guard bytes after the output catch writes past it.
#include "graphics/png.h"

#include <gtest/gtest.h>

#include "zlib_encode.h"

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// ---- reference decoder ------------------------------------------------------------

struct RefState {
    const uint8_t* in;
    size_t in_len, in_pos;
    // Unread bits, the next one to deliver in bit 0. Bits at bitcnt and above are zero, because
    // ref_bits places each new byte just above those already held.
    uint32_t bitbuf;
    int bitcnt;
    uint8_t* out;
    size_t out_len, out_pos;
};

// A canonical code without a lookup table: count[l] is the number of codes of length l, and symbol
// lists the coded symbols ordered by length and then by value.
struct RefCode {
    uint16_t count[16];
    uint16_t symbol[288];
};

// Takes n bits, the first one read becoming bit 0 of the result, or returns -1 when the input ends
// first. n = 0 yields 0 without touching the input. Bytes are loaded only when needed, so fewer
// than 8 bits stay behind after a successful call.
int ref_bits(RefState& s, int n) {
    while (s.bitcnt < n) {
        if (s.in_pos >= s.in_len) return -1;
        s.bitbuf |= uint32_t(s.in[s.in_pos++]) << s.bitcnt;
        s.bitcnt += 8;
    }
    const int v = int(s.bitbuf & ((1u << n) - 1));
    s.bitbuf >>= n;
    s.bitcnt -= n;
    return v;
}

// Sorts the symbols by code length. Lengths that claim more codes than exist give -1, but an
// incomplete set is accepted; ref_decode fails later if it meets an unassigned code.
int ref_build(RefCode& h, const uint8_t* len, int n) {
    std::memset(h.count, 0, sizeof h.count);
    for (int i = 0; i < n; ++i) h.count[len[i]]++;
    int left = 1;
    for (int l = 1; l <= 15; ++l) {
        // Each code still free at the previous length splits in two, then this length takes its
        // share. Three codes of length 1 give 2 - 3 = -1.
        left = (left << 1) - h.count[l];
        if (left < 0) return -1;
    }
    // The loop below writes offs[l + 1] for l up to 15, hence 17 slots.
    uint16_t offs[17] = {};
    for (int l = 1; l <= 15; ++l) offs[l + 1] = uint16_t(offs[l] + h.count[l]);
    for (int i = 0; i < n; ++i)
        if (len[i]) h.symbol[offs[len[i]]++] = uint16_t(i);
    return 0;
}

// Code bits arrive most significant first; first is the lowest code of length l. With lengths 1,
// 2, 2 the codes are 0, 10 and 11. After bits 1, 1, code is 3, first is 2 and index is 1, so
// symbol[1 + 3 - 2] is the third symbol.
int ref_decode(RefState& s, const RefCode& h) {
    int code = 0, first = 0, index = 0;
    for (int l = 1; l <= 15; ++l) {
        const int bit = ref_bits(s, 1);
        if (bit < 0) return -1;
        code |= bit;
        if (code - first < h.count[l]) return h.symbol[index + code - first];
        index += h.count[l];
        first = (first + h.count[l]) << 1;
        code <<= 1;
    }
    return -1;
}

// Base match lengths indexed by symbol - 257, with the extra-bit counts in kLE. Symbol 265 has
// index 8: base 11 plus one extra bit, so 11 or 12.
const uint16_t kLB[29] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131,
                          163, 195, 227, 258};
const uint8_t kLE[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDB[30] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537,
                          2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDE[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

int ref_codes(RefState& s, const RefCode& lit, const RefCode& dist) {
    for (;;) {
        int sym = ref_decode(s, lit);
        if (sym < 0) return -1;
        if (sym < 256) {
            if (s.out_pos >= s.out_len) return -1;
            s.out[s.out_pos++] = uint8_t(sym);
            continue;
        }
        if (sym == 256) return 0;
        sym -= 257;
        // The fixed code also assigns codes to symbols 286 and 287, which arrive here as 29 and
        // 30, past the end of the tables.
        if (sym >= 29) return -1;
        const int le = ref_bits(s, kLE[sym]);
        if (le < 0) return -1;
        const size_t len = size_t(kLB[sym] + le);
        const int ds = ref_decode(s, dist);
        if (ds < 0 || ds >= 30) return -1;
        const int de = ref_bits(s, kDE[ds]);
        if (de < 0) return -1;
        const size_t d = size_t(kDB[ds] + de);
        // out_pos never exceeds out_len, so the subtraction cannot wrap.
        if (d > s.out_pos || len > s.out_len - s.out_pos) return -1;
        // The copy must go byte by byte because source and target may overlap: with d = 1 the last
        // byte is repeated len times.
        for (size_t i = 0; i < len; ++i, ++s.out_pos) s.out[s.out_pos] = s.out[s.out_pos - d];
    }
}

int ref_block(RefState& s, int type) {
    if (type == 0) {
        // A stored block starts on a byte boundary. Fewer than 8 bits are held here, all from a
        // byte already consumed, so dropping them skips only padding.
        s.bitbuf = 0;
        s.bitcnt = 0;
        if (s.in_len - s.in_pos < 4) return -1;
        const uint8_t* p = s.in + s.in_pos;
        const uint32_t len = p[0] | p[1] << 8, nlen = p[2] | p[3] << 8;
        s.in_pos += 4;
        if (len != (~nlen & 0xFFFFu) || len > s.in_len - s.in_pos || len > s.out_len - s.out_pos) return -1;
        std::memcpy(s.out + s.out_pos, s.in + s.in_pos, len);
        s.in_pos += len;
        s.out_pos += len;
        return 0;
    }
    // Holds the 288 fixed lengths or at most 286 + 30 = 316 dynamic ones.
    uint8_t len[320];
    RefCode lit, dist;
    if (type == 1) {
        for (int i = 0; i < 288; ++i) len[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        ref_build(lit, len, 288);
        for (int i = 0; i < 30; ++i) len[i] = 5;
        // Thirty of the 32 possible 5-bit codes are assigned; ref_build accepts the gap.
        ref_build(dist, len, 30);
        return ref_codes(s, lit, dist);
    }
    const int hlit = ref_bits(s, 5), hdist = ref_bits(s, 5), hclen = ref_bits(s, 4);
    if (hlit < 0 || hdist < 0 || hclen < 0) return -1;
    const int nlit = hlit + 257, ndist = hdist + 1;
    if (nlit > 286 || ndist > 30) return -1;
    static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::memset(len, 0, 19);
    for (int i = 0; i < hclen + 4; ++i) {
        const int v = ref_bits(s, 3);
        if (v < 0) return -1;
        len[order[i]] = uint8_t(v);
    }
    RefCode cl;
    if (ref_build(cl, len, 19) != 0) return -1;
    // Literal and distance lengths form one sequence, so a repeat may run across the border at
    // nlit.
    for (int i = 0; i < nlit + ndist;) {
        const int sym = ref_decode(s, cl);
        if (sym < 0) return -1;
        if (sym < 16) {
            len[i++] = uint8_t(sym);
            continue;
        }
        if (sym == 16 && i == 0) return -1;
        const uint8_t v = sym == 16 ? len[i - 1] : 0;
        const int r = sym == 16 ? ref_bits(s, 2) : sym == 17 ? ref_bits(s, 3) : ref_bits(s, 7);
        if (r < 0) return -1;
        // Symbol 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros and 18
        // writes 11 to 138.
        const int rep = r + (sym == 18 ? 11 : 3);
        if (rep > nlit + ndist - i) return -1;
        std::memset(len + i, v, size_t(rep));
        i += rep;
    }
    // Without a code for symbol 256 the block could never end.
    if (len[256] == 0) return -1;
    if (ref_build(lit, len, nlit) != 0 || ref_build(dist, len + nlit, ndist) != 0) return -1;
    return ref_codes(s, lit, dist);
}

int ref_inflate(const uint8_t* in, size_t in_len, uint8_t* out, size_t out_len) {
    if (in_len <= 5) return -1;
    // Requires the deflate method, no preset dictionary and a header divisible by 31: 0x78, 0x9C
    // is 30876 = 31 * 996.
    if ((in[0] & 0x0F) != 8 || (in[1] & 0x20) != 0 || (in[0] * 256 + in[1]) % 31 != 0) return -1;
    RefState s{in, in_len, 2, 0, 0, out, out_len, 0};
    for (;;) {
        const int last = ref_bits(s, 1), type = ref_bits(s, 2);
        if (last < 0 || type < 0 || type == 3 || ref_block(s, type) != 0) return -1;
        if (last) break;
    }
    // Ending early is an error too: the output must be filled exactly.
    return s.out_pos == s.out_len ? 0 : -1;
}

// ---- inputs -----------------------------------------------------------------------

// Literals, matches at every distance below 40 and some far ones, long runs
// and noise, so both copy paths and every code length show up.
Bytes mixed_data(std::mt19937& rng, size_t n) {
    Bytes out;
    out.reserve(n);
    while (out.size() < n) {
        const uint32_t kind = rng() % 4;
        const size_t run = 1 + rng() % 300;
        // The first 64 bytes are literals, so the back references below have data to point at and
        // the modulo by out.size() is never by zero.
        if (kind == 0 || out.size() < 64) {
            for (size_t i = 0; i < run; ++i) out.push_back(uint8_t(rng() % (1 + rng() % 256)));
        } else if (kind == 1) {
            const size_t d = 1 + rng() % 40;
            for (size_t i = 0; i < run && d <= out.size(); ++i) out.push_back(out[out.size() - d]);
        } else if (kind == 2) {
            const size_t d = 1 + rng() % out.size();
            for (size_t i = 0; i < run; ++i) out.push_back(out[out.size() - d]);
        } else {
            out.insert(out.end(), run, uint8_t(rng()));
        }
    }
    out.resize(n);
    return out;
}

// Decodes with both into exactly sized copies; the sizes asked for are the
// true one and its neighbours.
void expect_same(const Bytes& stream, size_t out_len, const std::string& what) {
    SCOPED_TRACE(what + ", " + std::to_string(stream.size()) + " bytes in, " + std::to_string(out_len) + " out");
    auto in = std::make_unique<uint8_t[]>(stream.size());
    if (!stream.empty()) std::memcpy(in.get(), stream.data(), stream.size());
    Bytes mine(out_len + 16, 0xA5), ref(out_len + 16, 0xA5);
    const int rc = inflate_zlib(in.get(), stream.size(), mine.data(), out_len);
    ASSERT_EQ(rc, ref_inflate(in.get(), stream.size(), ref.data(), out_len));
    for (size_t i = out_len; i < mine.size(); ++i) {
        ASSERT_EQ(mine[i], 0xA5) << "write past the output at " << i;
    }
    if (rc == 0) {
        // After a failure the two may have written different amounts, so only decoded streams are
        // compared.
        ASSERT_TRUE(std::equal(mine.begin(), mine.begin() + long(out_len), ref.begin()));
    }
}

TEST(PngInflateDifferential, AgreesWithBitwiseDecoderOnDamagedStreams) {
    std::mt19937 rng(20260);
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE, Z_FILTERED};
    for (int round = 0; round < 60; ++round) {
        const size_t n = round % 3 == 0 ? 1 + rng() % 64 : 1 + rng() % 40000;
        const Bytes data = mixed_data(rng, n);
        const int level = int(rng() % 10);
        const Bytes z = zlib_encode::compress(data, level, 15, strategies[rng() % 5]);
        ASSERT_FALSE(z.empty());
        const std::string tag = "round " + std::to_string(round);
        expect_same(z, n, tag);
        expect_same(z, n - 1, tag + " short output");
        expect_same(z, n + 1, tag + " long output");
        // The trailer is not read: the stream without it still decodes.
        expect_same(Bytes(z.begin(), z.end() - 4), n, tag + " no trailer");
        // The cut length runs from 0 to z.size() - 1. It may remove just part of the trailer, in
        // which case success is the right answer for both.
        for (int cut = 0; cut < 6; ++cut)
            expect_same(Bytes(z.begin(), z.begin() + long(rng() % z.size())), n, tag + " truncated");
        for (int flip = 0; flip < 40; ++flip) {
            Bytes bad = z;
            // Two hits may cancel each other; agreement is required whether or not the stream ends
            // up damaged.
            const int hits = 1 + int(rng() % 3);
            for (int h = 0; h < hits; ++h) {
                // Mostly near the front, where the block headers and code
                // tables are.
                const size_t at = 2 + (rng() % 2 ? rng() % (bad.size() - 2) : rng() % std::min<size_t>(64, bad.size() - 2));
                bad[at] ^= uint8_t(1u << (rng() % 8));
            }
            expect_same(bad, n, tag + " flipped");
        }
    }
}

TEST(PngInflateDifferential, AgreesOnRandomBlockBodies) {
    // A valid header followed by noise: mostly failures, in every place a
    // decoder can fail.
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        Bytes s = {0x78, 0x9C};
        const size_t n = 1 + rng() % 200;
        for (size_t k = 0; k < n; ++k) s.push_back(uint8_t(rng()));
        // The requested size rarely fits the noise, which also exercises the full-output checks.
        // Zero is among the sizes.
        expect_same(s, rng() % 400, "noise " + std::to_string(i));
    }
}

} // namespace
