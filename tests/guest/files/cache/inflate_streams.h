// Hand-built DEFLATE streams for the decoder's tests: a bit writer,
// canonical codes from code lengths, and block writers that can also emit
// the sequences only this decoder reads its own way.
#pragma once

#include <cstdint>
#include <vector>

namespace streams {

struct BitWriter {
    std::vector<uint8_t> b;
    uint32_t n = 0;
    // v's n low bits, lowest first.
    void bits(uint32_t v, int count) {
        for (int i = 0; i < count; ++i) {
            if (n % 8 == 0) b.push_back(0);
            b.back() |= (uint8_t)(((v >> i) & 1) << (n % 8));
            ++n;
        }
    }
    // A Huffman code, most significant bit first.
    void code(uint32_t c, int len) {
        for (int i = len - 1; i >= 0; --i) bits((c >> i) & 1, 1);
    }
    void align() { n = (n + 7) & ~7u; }
    void byte(uint8_t v) {
        align();
        b.push_back(v);
        n += 8;
    }
};

struct Code {
    std::vector<int> len;
    std::vector<uint32_t> code;
};

// RFC 1951 section 3.2.2.
inline Code canonical(const std::vector<int>& lengths) {
    Code c{lengths, std::vector<uint32_t>(lengths.size())};
    int count[16] = {};
    for (int l : lengths) ++count[l];
    count[0] = 0;
    uint32_t next[16] = {}, code = 0;
    for (int bits = 1; bits < 16; ++bits) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    for (size_t i = 0; i < lengths.size(); ++i)
        if (lengths[i]) c.code[i] = next[lengths[i]]++;
    return c;
}

inline void sym(BitWriter& w, const Code& c, int s) { w.code(c.code[s], c.len[s]); }

inline std::vector<int> fixed_lit_lengths() {
    std::vector<int> l(288);
    for (int i = 0; i < 288; ++i) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    return l;
}
inline std::vector<int> fixed_dist_lengths() { return std::vector<int>(30, 5); }

static const int k_len_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                   31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
static const int k_len_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
static const int k_dist_base[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                    33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
static const int k_dist_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

inline void match(BitWriter& w, const Code& lit, const Code& dist, int len, int distance) {
    int s = 28;
    while (k_len_base[s] > len) --s;
    sym(w, lit, 257 + s);
    w.bits((uint32_t)(len - k_len_base[s]), k_len_extra[s]);
    int d = 29;
    while (k_dist_base[d] > distance) --d;
    sym(w, dist, d);
    w.bits((uint32_t)(distance - k_dist_base[d]), k_dist_extra[d]);
}

// The header of a dynamic block after its 3 type bits: every code-length
// symbol gets length 5 (an incomplete code, which the decoder accepts), so
// any sequence of code-length symbols can be written as given. Equal
// lengths make the order of the 19 lengths irrelevant.
struct ClStep {
    int symbol;     // 0 to 18
    uint32_t extra; // the value of its extra bits
};
inline void dynamic_header(BitWriter& w, int hlit, int hdist, const std::vector<ClStep>& steps) {
    w.bits((uint32_t)hlit, 5);
    w.bits((uint32_t)hdist, 5);
    w.bits(15, 4);
    for (int q = 0; q < 19; ++q) w.bits(5, 3);
    const Code cl = canonical(std::vector<int>(19, 5));
    for (const ClStep& s : steps) {
        sym(w, cl, s.symbol);
        if (s.symbol == 16) w.bits(s.extra, 2);
        if (s.symbol == 17) w.bits(s.extra, 3);
        if (s.symbol == 18) w.bits(s.extra, 7);
    }
}
// One step per length.
inline std::vector<ClStep> plain_steps(const std::vector<int>& lit, const std::vector<int>& dist) {
    std::vector<ClStep> s;
    for (int l : lit) s.push_back({l, 0});
    for (int l : dist) s.push_back({l, 0});
    return s;
}
inline void dynamic_block(BitWriter& w, bool final, const std::vector<int>& lit, const std::vector<int>& dist) {
    w.bits(final ? 1 : 0, 1);
    w.bits(2, 2);
    dynamic_header(w, (int)lit.size() - 257, (int)dist.size() - 1, plain_steps(lit, dist));
}
inline void stored_block(BitWriter& w, bool final, const std::vector<uint8_t>& data, int nlen = -1) {
    w.bits(final ? 1 : 0, 1);
    w.bits(0, 2);
    w.align();
    const uint32_t len = (uint32_t)data.size();
    const uint32_t nl = nlen < 0 ? (~len & 0xFFFF) : (uint32_t)nlen;
    w.byte((uint8_t)len);
    w.byte((uint8_t)(len >> 8));
    w.byte((uint8_t)nl);
    w.byte((uint8_t)(nl >> 8));
    for (uint8_t v : data) w.byte(v);
}

} // namespace streams
