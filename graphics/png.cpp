// PNG writer (stored DEFLATE) and reader with a small canonical-Huffman
// inflater. Sizes derived from file contents are computed in 64 bits before
// any allocation or index, because a texture file is untrusted input.
#include "graphics/png.h"

#include "platform/file_replace.h"
#include "platform/regular_file.h"

#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Largest payload of one stored DEFLATE block.
constexpr uint64_t kStoredMax = 65535;

// Most output bytes one byte of DEFLATE input can produce.
constexpr uint64_t kMaxExpansion = 1032;

struct CrcTable {
    uint32_t v[256];
};

constexpr CrcTable make_crc_table() {
    CrcTable t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t.v[n] = c;
    }
    return t;
}

// Built at compile time so that concurrent dump threads never race on it.
constexpr CrcTable kCrc = make_crc_table();

void put_be32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

uint32_t get_be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// ---- inflater -----------------------------------------------------------------

constexpr int kMaxBits = 15;
constexpr int kMaxLitCodes = 286;
constexpr int kMaxDistCodes = 30;

// First-level lookup: the next kTableBits input bits index one entry. A code
// longer than that, or a pattern that belongs to no code, takes the
// canonical walk over count/symbol.
constexpr int kTableBits = 10;
constexpr uint32_t kTableSize = 1u << kTableBits;

// Entry layout: bits 0-3 code length, 4-7 extra bits, 8-11 kind, 16-31 the
// literal, base length or base distance.
enum : uint32_t { kKindLiteral, kKindMatch, kKindEnd, kKindBad, kKindLong };

constexpr uint32_t make_entry(uint32_t kind, uint32_t value, uint32_t extra, uint32_t len) {
    return (value << 16) | (kind << 8) | (extra << 4) | len;
}
inline uint32_t entry_len(uint32_t e) { return e & 15u; }
inline uint32_t entry_extra(uint32_t e) { return (e >> 4) & 15u; }
inline uint32_t entry_kind(uint32_t e) { return (e >> 8) & 15u; }
inline uint32_t entry_value(uint32_t e) { return e >> 16; }

enum class Alphabet { LitLen, Dist, CodeLen };

struct Huffman {
    uint16_t count[kMaxBits + 1]; // codes of each length
    uint16_t symbol[288];         // symbols ordered by code
    Alphabet alphabet;
    uint32_t table[kTableSize];
};

struct Inflate {
    const uint8_t* in;
    size_t in_len;
    size_t in_pos;
    // Bits above bitcnt are either zero or the same bits the next refill
    // brings, so a refill may OR them in again.
    uint64_t bitbuf;
    unsigned bitcnt;
    uint8_t* out;
    size_t out_len;
    size_t out_pos;
};

static const uint16_t kLenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
static const uint8_t kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
static const uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                       193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
static const uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                       6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
static const uint8_t kCodeLenOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// What a decoded symbol means in its alphabet, as a table entry.
uint32_t symbol_entry(Alphabet a, uint32_t sym, uint32_t len) {
    switch (a) {
    case Alphabet::LitLen:
        if (sym < 256) return make_entry(kKindLiteral, sym, 0, len);
        if (sym == 256) return make_entry(kKindEnd, 0, 0, len);
        if (sym - 257 < 29) return make_entry(kKindMatch, kLenBase[sym - 257], kLenExtra[sym - 257], len);
        return make_entry(kKindBad, 0, 0, len);
    case Alphabet::Dist:
        if (sym < 30) return make_entry(kKindMatch, kDistBase[sym], kDistExtra[sym], len);
        return make_entry(kKindBad, 0, 0, len);
    default: return make_entry(kKindLiteral, sym, 0, len);
    }
}

// Tops the bit buffer up to at least 56 bits while input remains: eight
// bytes in one load when that many are left, else the last ones singly.
inline void inf_refill(Inflate& s) {
    if (s.in_len - s.in_pos >= 8) {
        uint64_t word;
        std::memcpy(&word, s.in + s.in_pos, 8);
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        s.bitbuf |= word << s.bitcnt;
        s.in_pos += (63 - s.bitcnt) >> 3;
        s.bitcnt |= 56;
        return;
    }
    while (s.bitcnt < 56 && s.in_pos < s.in_len) {
        s.bitbuf |= uint64_t(s.in[s.in_pos++]) << s.bitcnt;
        s.bitcnt += 8;
    }
}

inline void inf_drop(Inflate& s, unsigned n) {
    s.bitbuf >>= n;
    s.bitcnt -= n;
}

// n (at most 16) bits, least significant first; -1 when the input runs out.
int32_t inf_bits(Inflate& s, unsigned n) {
    if (s.bitcnt < n) inf_refill(s);
    if (s.bitcnt < n) return -1;
    const int32_t v = int32_t(s.bitbuf & ((uint64_t(1) << n) - 1));
    inf_drop(s, n);
    return v;
}

// Canonical code from lengths; -1 when the lengths over-subscribe the code
// space. Incomplete codes are kept: their unused patterns fail at decode.
int huff_build(Huffman& h, const uint8_t* lengths, int n, Alphabet alphabet) {
    std::memset(h.count, 0, sizeof h.count);
    for (int i = 0; i < n; ++i) h.count[lengths[i]]++;
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
        left <<= 1;
        left -= h.count[len];
        if (left < 0) return -1;
    }
    uint16_t offs[kMaxBits + 2];
    offs[1] = 0;
    for (int len = 1; len <= kMaxBits; ++len) offs[len + 1] = uint16_t(offs[len] + h.count[len]);
    for (int i = 0; i < n; ++i)
        if (lengths[i] != 0) h.symbol[offs[lengths[i]]++] = uint16_t(i);

    h.alphabet = alphabet;
    const uint32_t walk = make_entry(kKindLong, 0, 0, 0);
    for (uint32_t i = 0; i < kTableSize; ++i) h.table[i] = walk;
    // Codes are handed out in symbol order within each length; the table is
    // indexed by the code's bits as they arrive, first bit lowest.
    uint32_t code = 0, index = 0;
    for (uint32_t len = 1; len <= uint32_t(kTableBits); ++len) {
        for (uint32_t k = 0; k < h.count[len]; ++k, ++code, ++index) {
            uint32_t rev = 0;
            for (uint32_t b = 0; b < len; ++b) rev |= ((code >> b) & 1u) << (len - 1 - b);
            const uint32_t e = symbol_entry(alphabet, h.symbol[index], len);
            for (uint32_t i = rev; i < kTableSize; i += 1u << len) h.table[i] = e;
        }
        code <<= 1;
    }
    return 0;
}

// The canonical walk over the buffered bits for codes past the table; a
// bad-kind entry on exhausted input or a pattern without symbol.
uint32_t huff_walk(const Inflate& s, const Huffman& h) {
    int code = 0, first = 0, index = 0;
    uint64_t bits = s.bitbuf;
    for (unsigned len = 1; len <= unsigned(kMaxBits) && len <= s.bitcnt; ++len, bits >>= 1) {
        code |= int(bits & 1);
        const int count = h.count[len];
        if (code - first < count) return symbol_entry(h.alphabet, h.symbol[index + code - first], len);
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    return make_entry(kKindBad, 0, 0, 0);
}

// One symbol as its table entry, its code already dropped from the buffer;
// a bad-kind entry on exhausted input or a pattern without symbol.
inline uint32_t huff_decode(Inflate& s, const Huffman& h) {
    if (s.bitcnt < unsigned(kMaxBits)) inf_refill(s);
    uint32_t e = h.table[s.bitbuf & (kTableSize - 1)];
    if (entry_kind(e) == kKindLong) e = huff_walk(s, h);
    const unsigned len = entry_len(e);
    if (len > s.bitcnt || len == 0) return make_entry(kKindBad, 0, 0, 0);
    inf_drop(s, len);
    return e;
}

// The value of a match entry: its base plus its extra bits.
inline int32_t entry_read(Inflate& s, uint32_t e) {
    const unsigned extra = entry_extra(e);
    if (s.bitcnt < extra) inf_refill(s);
    if (s.bitcnt < extra) return -1;
    const int32_t v = int32_t(entry_value(e) + (s.bitbuf & ((uint64_t(1) << extra) - 1)));
    inf_drop(s, extra);
    return v;
}

int inf_stored(Inflate& s) {
    // Stored data starts on a byte boundary: the rest of the header's byte
    // is dropped and whole buffered bytes go back to the input.
    s.in_pos -= s.bitcnt >> 3;
    s.bitbuf = 0;
    s.bitcnt = 0;
    if (s.in_len - s.in_pos < 4) return -1;
    const uint8_t* p = s.in + s.in_pos;
    uint32_t len = uint32_t(p[0]) | (uint32_t(p[1]) << 8);
    uint32_t nlen = uint32_t(p[2]) | (uint32_t(p[3]) << 8);
    s.in_pos += 4;
    if (len != (~nlen & 0xFFFFu)) return -1;
    if (len > s.in_len - s.in_pos || len > s.out_len - s.out_pos) return -1;
    std::memcpy(s.out + s.out_pos, s.in + s.in_pos, len);
    s.in_pos += len;
    s.out_pos += len;
    return 0;
}

// Copies a match of len bytes from d bytes back. With d >= 8 each 8-byte
// step reads bytes already written; a shorter distance first lays down
// enough of its pattern for a period of 8 or more. Steps may run past the
// match but never past the end of the output buffer: the last bytes go
// one at a time.
inline void copy_match(uint8_t* out, size_t out_len, size_t pos, size_t d, size_t len) {
    uint8_t* o = out + pos;
    uint8_t* const end = o + len;
    uint8_t* const limit = out + out_len;
    size_t period = d;
    if (d < 8) {
        period = d * ((8 + d - 1) / d);
        const size_t lead = period - d < len ? period - d : len;
        const uint8_t* from = o - d;
        for (size_t i = 0; i < lead; ++i) o[i] = from[i];
        o += lead;
    }
    while (o < end && limit - o >= 8) {
        std::memcpy(o, o - period, 8);
        o += 8;
    }
    for (; o < end; ++o) *o = *(o - period);
}

int inf_codes(Inflate& s, const Huffman& lit, const Huffman& dist) {
    for (;;) {
        const uint32_t e = huff_decode(s, lit);
        const uint32_t kind = entry_kind(e);
        if (kind == kKindLiteral) {
            if (s.out_pos >= s.out_len) return -1;
            s.out[s.out_pos++] = uint8_t(entry_value(e));
            continue;
        }
        if (kind == kKindEnd) return 0;
        if (kind != kKindMatch) return -1;
        const int32_t len = entry_read(s, e);
        if (len < 0) return -1;
        const uint32_t de = huff_decode(s, dist);
        if (entry_kind(de) != kKindMatch) return -1;
        const int32_t d = entry_read(s, de);
        if (d < 0) return -1;
        if (size_t(d) > s.out_pos) return -1;
        if (size_t(len) > s.out_len - s.out_pos) return -1;
        copy_match(s.out, s.out_len, s.out_pos, size_t(d), size_t(len));
        s.out_pos += size_t(len);
    }
}

struct FixedCodes {
    Huffman lit, dist;
};

FixedCodes make_fixed_codes() {
    FixedCodes f;
    uint8_t lengths[288];
    for (int i = 0; i < 144; ++i) lengths[i] = 8;
    for (int i = 144; i < 256; ++i) lengths[i] = 9;
    for (int i = 256; i < 280; ++i) lengths[i] = 7;
    for (int i = 280; i < 288; ++i) lengths[i] = 8;
    huff_build(f.lit, lengths, 288, Alphabet::LitLen);
    for (int i = 0; i < 30; ++i) lengths[i] = 5;
    huff_build(f.dist, lengths, 30, Alphabet::Dist);
    return f;
}

int inf_fixed(Inflate& s) {
    // Built once; the initialisation of a local static is thread-safe.
    static const FixedCodes fixed = make_fixed_codes();
    return inf_codes(s, fixed.lit, fixed.dist);
}

int inf_dynamic(Inflate& s) {
    int32_t hlit = inf_bits(s, 5), hdist = inf_bits(s, 5), hclen = inf_bits(s, 4);
    if (hlit < 0 || hdist < 0 || hclen < 0) return -1;
    int nlit = hlit + 257, ndist = hdist + 1, nclen = hclen + 4;
    if (nlit > kMaxLitCodes || ndist > kMaxDistCodes) return -1;

    uint8_t lengths[kMaxLitCodes + kMaxDistCodes];
    std::memset(lengths, 0, 19);
    for (int i = 0; i < nclen; ++i) {
        int32_t v = inf_bits(s, 3);
        if (v < 0) return -1;
        lengths[kCodeLenOrder[i]] = uint8_t(v);
    }
    Huffman clen;
    if (huff_build(clen, lengths, 19, Alphabet::CodeLen) != 0) return -1;

    int total = nlit + ndist;
    int index = 0;
    while (index < total) {
        const uint32_t e = huff_decode(s, clen);
        if (entry_kind(e) != kKindLiteral) return -1;
        const uint32_t sym = entry_value(e);
        if (sym < 16) {
            lengths[index++] = uint8_t(sym);
            continue;
        }
        uint8_t value = 0;
        int32_t rep;
        if (sym == 16) {
            if (index == 0) return -1;
            value = lengths[index - 1];
            rep = inf_bits(s, 2);
            if (rep < 0) return -1;
            rep += 3;
        } else if (sym == 17) {
            rep = inf_bits(s, 3);
            if (rep < 0) return -1;
            rep += 3;
        } else {
            rep = inf_bits(s, 7);
            if (rep < 0) return -1;
            rep += 11;
        }
        if (rep > total - index) return -1;
        std::memset(lengths + index, value, size_t(rep));
        index += rep;
    }
    if (lengths[256] == 0) return -1;

    Huffman lit, dist;
    if (huff_build(lit, lengths, nlit, Alphabet::LitLen) != 0) return -1;
    if (huff_build(dist, lengths + nlit, ndist, Alphabet::Dist) != 0) return -1;
    return inf_codes(s, lit, dist);
}

// ---- reader helpers -------------------------------------------------------------

int paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    if (pb <= pc) return b;
    return c;
}

// Bytes per pixel of an 8-bit image of this colour type; 0 for a type the
// reader refuses (and for an indexed image without a palette).
uint64_t png_bytes_per_pixel(uint8_t color, uint32_t palette_count) {
    switch (color) {
    case 0: return 1;
    case 2: return 3;
    case 3: return palette_count > 0 ? 1 : 0;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
    }
}

// One row's filter, chosen once for the row; prev is null for the first
// row, whose row above counts as zeros.
int unfilter_row(uint8_t type, uint8_t* cur, const uint8_t* prev, uint64_t stride, uint64_t bpp) {
    const uint64_t lead = bpp < stride ? bpp : stride;
    switch (type) {
    case 0: return 0;
    case 1:
        for (uint64_t i = bpp; i < stride; ++i) cur[i] = uint8_t(cur[i] + cur[i - bpp]);
        return 0;
    case 2:
        if (prev)
            for (uint64_t i = 0; i < stride; ++i) cur[i] = uint8_t(cur[i] + prev[i]);
        return 0;
    case 3:
        if (!prev) {
            for (uint64_t i = bpp; i < stride; ++i) cur[i] = uint8_t(cur[i] + (cur[i - bpp] >> 1));
            return 0;
        }
        for (uint64_t i = 0; i < lead; ++i) cur[i] = uint8_t(cur[i] + (prev[i] >> 1));
        for (uint64_t i = bpp; i < stride; ++i) cur[i] = uint8_t(cur[i] + ((cur[i - bpp] + prev[i]) >> 1));
        return 0;
    case 4:
        // With the row above all zeros Paeth always picks the left byte.
        if (!prev) return unfilter_row(1, cur, prev, stride, bpp);
        for (uint64_t i = 0; i < lead; ++i) cur[i] = uint8_t(cur[i] + prev[i]);
        for (uint64_t i = bpp; i < stride; ++i)
            cur[i] = uint8_t(cur[i] + paeth(cur[i - bpp], prev[i], prev[i - bpp]));
        return 0;
    default: return -1;
    }
}

// Undoes the filters in place; rows are stride + 1 bytes, filter byte first.
int unfilter(uint8_t* data, uint64_t height, uint64_t stride, uint64_t bpp) {
    const uint8_t* prev = nullptr;
    for (uint64_t y = 0; y < height; ++y) {
        uint8_t* row = data + y * (stride + 1);
        if (unfilter_row(row[0], row + 1, prev, stride, bpp) != 0) return -1;
        prev = row + 1;
    }
    return 0;
}

int write_all(FILE* f, const void* data, size_t n) { return (n == 0 || std::fwrite(data, 1, n, f) == n) ? 0 : -1; }

// The tRNS chunk as the file gives it; applied after decoding.
struct Transparency {
    bool present = false;
    uint32_t length = 0;
    uint8_t data[256];
};

// tRNS gives the picture an alpha it has no channel for: one alpha byte per
// palette entry for colour type 3, the one fully transparent grey (type 0)
// or RGB value (type 2) as 16-bit samples. A chunk the format does not allow
// (the wrong length, more entries than the palette, a type with its own
// alpha) is ignored, as other decoders do. out holds the decoded picture;
// raw the unfiltered rows it came from.
void apply_transparency(const Transparency& t, uint8_t color, uint32_t palette_count, const uint8_t* raw,
                        uint64_t w, uint64_t h, uint64_t stride, uint8_t* out) {
    if (!t.present) return;
    if (color == 3) {
        if (t.length == 0 || t.length > palette_count) return;
        for (uint64_t y = 0; y < h; ++y) {
            const uint8_t* s = raw + y * (stride + 1) + 1;
            uint8_t* d = out + y * w * 4;
            for (uint64_t x = 0; x < w; ++x) {
                // The decode shows an index past the palette as entry 0.
                const uint32_t i = s[x] < palette_count ? s[x] : 0;
                if (i < t.length) d[x * 4 + 3] = t.data[i];
            }
        }
        return;
    }
    const uint32_t samples = color == 0 ? 1 : color == 2 ? 3 : 0;
    if (samples == 0 || t.length != samples * 2) return;
    uint32_t key[3];
    for (uint32_t c = 0; c < samples; ++c) {
        key[c] = (uint32_t(t.data[c * 2]) << 8) | t.data[c * 2 + 1];
        // 8-bit samples never reach a value above 255.
        if (key[c] > 255) return;
    }
    for (uint64_t y = 0; y < h; ++y) {
        const uint8_t* s = raw + y * (stride + 1) + 1;
        uint8_t* d = out + y * w * 4;
        for (uint64_t x = 0; x < w; ++x) {
            bool match = true;
            for (uint32_t c = 0; c < samples; ++c) match = match && s[x * samples + c] == key[c];
            if (match) d[x * 4 + 3] = 0;
        }
    }
}

} // namespace

uint32_t psp_png_crc32(uint32_t crc, const uint8_t* data, size_t length) {
    uint32_t c = ~crc;
    for (size_t i = 0; i < length; ++i) c = kCrc.v[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

uint32_t psp_png_adler32(uint32_t adler, const uint8_t* data, size_t length) {
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    while (length > 0) {
        // 5552 is the longest run whose sums cannot overflow 32 bits.
        size_t n = length < 5552 ? length : 5552;
        for (size_t i = 0; i < n; ++i) {
            a += data[i];
            b += a;
        }
        a %= 65521;
        b %= 65521;
        data += n;
        length -= n;
    }
    return (b << 16) | a;
}

int inflate_zlib(const uint8_t* in, size_t in_len, uint8_t* out, size_t out_len) {
    if (!in || in_len <= 5 || (!out && out_len > 0)) return -1;
    uint32_t cmf = in[0], flg = in[1];
    if ((cmf & 0x0F) != 8 || (flg & 0x20) != 0 || (cmf * 256 + flg) % 31 != 0) return -1;
    Inflate s{in, in_len, 2, 0, 0, out, out_len, 0};
    for (;;) {
        int32_t last = inf_bits(s, 1);
        int32_t type = inf_bits(s, 2);
        if (last < 0 || type < 0) return -1;
        int rc;
        switch (type) {
        case 0: rc = inf_stored(s); break;
        case 1: rc = inf_fixed(s); break;
        case 2: rc = inf_dynamic(s); break;
        default: rc = -1; break;
        }
        if (rc != 0) return -1;
        if (last) break;
    }
    return s.out_pos == s.out_len ? 0 : -1;
}

int put_chunk(FILE* file, const char* type, const uint8_t* data, uint32_t length) {
    if (!file || !type || (!data && length > 0)) return -1;
    uint8_t head[8];
    put_be32(head, length);
    std::memcpy(head + 4, type, 4);
    uint32_t crc = psp_png_crc32(0, head + 4, 4);
    if (length > 0) crc = psp_png_crc32(crc, data, length);
    uint8_t tail[4];
    put_be32(tail, crc);
    if (write_all(file, head, 8) != 0 || write_all(file, data, length) != 0 || write_all(file, tail, 4) != 0) return -1;
    return 0;
}

int psp_tex_png_write(const char* path, const uint32_t* pixels, int width, int height) {
    if (!path || !pixels || width <= 0 || height <= 0) return -1;
    if (width > PSP_PNG_MAX_DIM || height > PSP_PNG_MAX_DIM) return -1;

    uint64_t row = uint64_t(width) * 4;
    uint64_t raw_len = uint64_t(height) * (row + 1);
    uint64_t blocks = (raw_len + kStoredMax - 1) / kStoredMax;
    uint64_t stream_cap = raw_len + 5 * blocks + 11;

    uint8_t* raw = static_cast<uint8_t*>(std::malloc(size_t(raw_len)));
    uint8_t* stream = static_cast<uint8_t*>(std::malloc(size_t(stream_cap)));
    if (!raw || !stream) {
        std::free(raw);
        std::free(stream);
        return -1;
    }
    const uint8_t* src = reinterpret_cast<const uint8_t*>(pixels);
    for (uint64_t y = 0; y < uint64_t(height); ++y) {
        raw[y * (row + 1)] = 0;
        std::memcpy(raw + y * (row + 1) + 1, src + y * row, size_t(row));
    }

    uint64_t n = 0;
    stream[n++] = 0x78;
    stream[n++] = 0x01;
    for (uint64_t off = 0; off < raw_len; off += kStoredMax) {
        uint64_t len = raw_len - off < kStoredMax ? raw_len - off : kStoredMax;
        stream[n++] = off + len == raw_len ? 1 : 0;
        stream[n++] = uint8_t(len);
        stream[n++] = uint8_t(len >> 8);
        stream[n++] = uint8_t(~len);
        stream[n++] = uint8_t(~len >> 8);
        std::memcpy(stream + n, raw + off, size_t(len));
        n += len;
    }
    put_be32(stream + n, psp_png_adler32(1, raw, size_t(raw_len)));
    n += 4;
    std::free(raw);

    uint8_t ihdr[13];
    put_be32(ihdr, uint32_t(width));
    put_be32(ihdr + 4, uint32_t(height));
    ihdr[8] = 8;  // bit depth
    ihdr[9] = 6;  // RGBA
    ihdr[10] = 0; // deflate
    ihdr[11] = 0; // adaptive filtering
    ihdr[12] = 0; // no interlace

    // A fresh file renamed over the old one once whole, so a failure removes
    // only what this call created.
    RivoReplace out;
    FILE* f = rivo_replace_open(&out, path, 0) == 0 ? rivo_replace_stream(&out) : nullptr;
    if (!f) {
        rivo_replace_abort(&out);
        std::free(stream);
        return -1;
    }
    // The capped dimensions keep the stream below 2^31 bytes, the chunk limit.
    int rc = write_all(f, kSignature, 8);
    if (rc == 0) rc = put_chunk(f, "IHDR", ihdr, 13);
    if (rc == 0) rc = put_chunk(f, "IDAT", stream, uint32_t(n));
    if (rc == 0) rc = put_chunk(f, "IEND", nullptr, 0);
    std::free(stream);
    if (rc != 0) {
        rivo_replace_abort(&out);
        return -1;
    }
    return rivo_replace_commit(&out);
}

int psp_tex_png_read(const char* path, uint32_t** pixels, int* width, int* height) {
    if (!pixels) return -1;
    *pixels = nullptr;
    if (!path || !width || !height) return -1;

    FILE* f = rivo_open_user_file(path, "rb", "picture");
    if (!f) return -1;
    long end = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) end = std::ftell(f);
    if (end <= 0 || uint64_t(end) > PSP_PNG_MAX_FILE || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return -1;
    }
    uint64_t size = uint64_t(end);
    uint8_t* file = static_cast<uint8_t*>(std::malloc(size_t(size)));
    if (!file) {
        std::fclose(f);
        return -1;
    }
    size_t got = std::fread(file, 1, size_t(size), f);
    std::fclose(f);
    if (got != size || size <= 7 || std::memcmp(file, kSignature, 8) != 0) {
        std::free(file);
        return -1;
    }

    uint32_t w = 0, h = 0;
    uint8_t depth = 0, color = 0, interlace = 0;
    uint8_t palette[256 * 3];
    uint32_t palette_count = 0;
    Transparency trns;
    uint8_t* idat = nullptr;
    uint64_t idat_len = 0;

    // The first pass sums the IDAT lengths so the joined data is allocated
    // once; the second copies it.
    for (int pass = 0; pass < 2; ++pass) {
        uint64_t filled = 0;
        uint64_t pos = 8;
        while (size - pos >= 8) {
            uint64_t len = get_be32(file + pos);
            const uint8_t* type = file + pos + 4;
            if (len > size - pos - 8) break;
            const uint8_t* data = file + pos + 8;
            if (std::memcmp(type, "IEND", 4) == 0) break;
            if (pass == 0 && std::memcmp(type, "IHDR", 4) == 0 && len > 12) {
                w = get_be32(data);
                h = get_be32(data + 4);
                depth = data[8];
                color = data[9];
                interlace = data[12];
            } else if (pass == 0 && std::memcmp(type, "PLTE", 4) == 0 && len > 2) {
                palette_count = uint32_t(len / 3 < 256 ? len / 3 : 256);
                std::memcpy(palette, data, palette_count * 3);
            } else if (pass == 0 && std::memcmp(type, "tRNS", 4) == 0) {
                // Longer than any allowed form: kept as too long, so it is ignored.
                trns.present = true;
                trns.length = uint32_t(len);
                std::memcpy(trns.data, data, size_t(len < sizeof trns.data ? len : sizeof trns.data));
            } else if (std::memcmp(type, "IDAT", 4) == 0) {
                if (pass == 0) idat_len += len;
                else {
                    std::memcpy(idat + filled, data, size_t(len));
                    filled += len;
                }
            }
            // CRCs are not checked, so a damaged CRC does not cost a texture.
            pos += 12 + len;
            if (pos > size) break;
        }
        if (pass == 0) {
            if (idat_len == 0) break;
            idat = static_cast<uint8_t*>(std::malloc(size_t(idat_len)));
            if (!idat) break;
        }
    }

    const uint64_t bpp = png_bytes_per_pixel(color, palette_count);
    bool ok = idat && int32_t(w) > 0 && int32_t(h) > 0 && w <= uint32_t(PSP_PNG_MAX_DIM) &&
              h <= uint32_t(PSP_PNG_MAX_DIM) && depth == 8 && interlace == 0 && bpp != 0;
    if (!ok) {
        std::free(idat);
        std::free(file);
        return -1;
    }

    uint64_t stride = uint64_t(w) * bpp;
    uint64_t raw_len = uint64_t(h) * (stride + 1);
    uint64_t count = uint64_t(w) * uint64_t(h);
    // A DEFLATE byte expands to at most 1032 bytes (two one-bit codes for a
    // 258-byte match per byte), so a small file claiming a huge picture is
    // refused before the large allocations.
    uint8_t* raw = nullptr;
    if (raw_len <= idat_len * kMaxExpansion + kMaxExpansion) raw = static_cast<uint8_t*>(std::malloc(size_t(raw_len)));
    int rc = raw ? inflate_zlib(idat, size_t(idat_len), raw, size_t(raw_len)) : -1;
    std::free(idat);
    std::free(file);
    if (rc == 0) rc = unfilter(raw, h, stride, bpp);
    uint32_t* out = rc == 0 ? static_cast<uint32_t*>(std::malloc(size_t(count * 4))) : nullptr;
    if (!out) {
        std::free(raw);
        return -1;
    }

    uint8_t* dst = reinterpret_cast<uint8_t*>(out);
    for (uint64_t y = 0; y < h; ++y) {
        const uint8_t* s = raw + y * (stride + 1) + 1;
        for (uint64_t x = 0; x < w; ++x, dst += 4) {
            uint8_t r, g, b, a = 255;
            switch (color) {
            case 0: r = g = b = s[x]; break;
            case 2: r = s[x * 3]; g = s[x * 3 + 1]; b = s[x * 3 + 2]; break;
            case 3: {
                uint32_t i = s[x] < palette_count ? s[x] : 0;
                r = palette[i * 3];
                g = palette[i * 3 + 1];
                b = palette[i * 3 + 2];
                break;
            }
            case 4: r = g = b = s[x * 2]; a = s[x * 2 + 1]; break;
            default: r = s[x * 4]; g = s[x * 4 + 1]; b = s[x * 4 + 2]; a = s[x * 4 + 3]; break;
            }
            dst[0] = r;
            dst[1] = g;
            dst[2] = b;
            dst[3] = a;
        }
    }
    apply_transparency(trns, color, palette_count, raw, w, h, stride, reinterpret_cast<uint8_t*>(out));
    std::free(raw);
    *pixels = out;
    *width = int(w);
    *height = int(h);
    return 0;
}

int psp_tex_png_info(const char* path, int* width, int* height) {
    if (!path || !width || !height) return -1;
    FILE* f = rivo_open_user_file(path, "rb", "picture");
    if (!f) return -1;
    long end = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) end = std::ftell(f);
    uint8_t head[13];
    if (end <= 7 || uint64_t(end) > PSP_PNG_MAX_FILE || std::fseek(f, 0, SEEK_SET) != 0 ||
        std::fread(head, 1, 8, f) != 8 || std::memcmp(head, kSignature, 8) != 0) {
        std::fclose(f);
        return -1;
    }

    // The reader's chunk walk, over the headers only: the last IHDR before
    // IEND or the end of the file is the one it would decode.
    const uint64_t size = uint64_t(end);
    uint32_t w = 0, h = 0, palette_count = 0;
    uint8_t depth = 0, color = 0, interlace = 0;
    uint64_t idat_len = 0;
    uint64_t pos = 8;
    bool ok = true;
    while (size - pos >= 8) {
        if (std::fread(head, 1, 8, f) != 8) {
            ok = false;
            break;
        }
        const uint64_t len = get_be32(head);
        if (len > size - pos - 8 || std::memcmp(head + 4, "IEND", 4) == 0) break;
        uint64_t skip = len + 4; // data and CRC
        if (std::memcmp(head + 4, "IHDR", 4) == 0 && len > 12) {
            if (std::fread(head, 1, 13, f) != 13) {
                ok = false;
                break;
            }
            w = get_be32(head);
            h = get_be32(head + 4);
            depth = head[8];
            color = head[9];
            interlace = head[12];
            skip -= 13;
        } else if (std::memcmp(head + 4, "PLTE", 4) == 0 && len > 2) {
            palette_count = uint32_t(len / 3 < 256 ? len / 3 : 256);
        } else if (std::memcmp(head + 4, "IDAT", 4) == 0) {
            idat_len += len;
        }
        pos += 12 + len;
        if (pos > size) break;
        if (std::fseek(f, long(skip), SEEK_CUR) != 0) {
            ok = false;
            break;
        }
    }
    std::fclose(f);

    const uint64_t bpp = png_bytes_per_pixel(color, palette_count);
    ok = ok && idat_len > 0 && int32_t(w) > 0 && int32_t(h) > 0 && w <= uint32_t(PSP_PNG_MAX_DIM) &&
         h <= uint32_t(PSP_PNG_MAX_DIM) && depth == 8 && interlace == 0 && bpp != 0;
    if (ok && uint64_t(h) * (uint64_t(w) * bpp + 1) > idat_len * kMaxExpansion + kMaxExpansion) ok = false;
    if (!ok) return -1;
    *width = int(w);
    *height = int(h);
    return 0;
}
