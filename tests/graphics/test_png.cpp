// PNG writer, reader and inflater, checked against the system libpng and
// zlib (test-only references) and against hand-made malformed streams.
#include "graphics/png.h"

#include "temp_dir.h"

#include <gtest/gtest.h>
#include <png.h>
#include "zlib_encode.h"

#include <zlib.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Deterministic noise mixed with a gradient so that deflate finds both
// literals and matches.
Bytes pattern(size_t n, uint32_t seed) {
    Bytes out(n);
    // The same seed gives the same bytes on each run, so a failing case can be repeated. The
    // multiplication spreads small neighbouring seeds such as 1 and 2 far apart.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // Of each seven bytes, three are noise and four are the gradient, which holds a value for
        // five positions and wraps to 0 after 1280 bytes. The noise takes the top byte of x
        // because the low bits of such a generator repeat after short periods.
        out[i] = (i % 7 < 3) ? uint8_t(x >> 24) : uint8_t(i / 5);
    }
    return out;
}

// An empty result is reported as a failure but does not stop the test, so the caller goes on with
// the empty stream.
Bytes zlib_compress(const Bytes& data, int level, int strategy = Z_DEFAULT_STRATEGY) {
    Bytes out = zlib_encode::compress(data, level, 15, strategy);
    EXPECT_FALSE(out.empty());
    return out;
}

// A file that cannot be opened gives an empty vector, so callers notice it through their size or
// chunk checks.
Bytes read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Opening truncates what was there, which lets a test reuse one path for a whole series of files.
void write_file(const std::string& path, const Bytes& data) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// Appends the high byte first, as PNG stores its integers: 0x01020304 becomes 1, 2, 3, 4.
void be32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

// The length field counts the data alone, while the CRC covers type and data. That is why both are
// joined in td before crc32 runs. type must have at least four characters.
void chunk(Bytes& file, const char* type, const Bytes& data) {
    be32(file, uint32_t(data.size()));
    Bytes td(type, type + 4);
    td.insert(td.end(), data.begin(), data.end());
    file.insert(file.end(), td.begin(), td.end());
    be32(file, uint32_t(crc32(0, td.data(), uInt(td.size()))));
}

// Builds the 13 data bytes of an IHDR. The two zeros are the compression and filter methods.
// Nothing is checked here, so tests can ask for zero or huge sizes and for colour types that do
// not exist.
Bytes ihdr(uint32_t w, uint32_t h, uint8_t depth, uint8_t color, uint8_t interlace = 0) {
    Bytes d;
    be32(d, w);
    be32(d, h);
    d.insert(d.end(), {depth, color, 0, 0, interlace});
    return d;
}

// A PNG assembled chunk by chunk, so tests can break any part of it.
Bytes make_png(const Bytes& header, const Bytes& idat, const Bytes& plte = {}) {
    Bytes f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    chunk(f, "IHDR", header);
    // The palette must stand before IDAT. An empty plte leaves the chunk out altogether, which the
    // "palette without PLTE" case relies on.
    if (!plte.empty()) chunk(f, "PLTE", plte);
    chunk(f, "IDAT", idat);
    chunk(f, "IEND", {});
    return f;
}

// Filtered rows of width w and bpp bytes per pixel, filter type 0.
Bytes unfiltered_rows(const Bytes& pix, uint32_t w, uint32_t h, uint32_t bpp) {
    Bytes raw;
    for (uint32_t y = 0; y < h; ++y) {
        // Each row starts with its own filter byte, so the result has h * (w * bpp + 1) bytes. A
        // grey 3x2 picture of 1..6 becomes 0 1 2 3 0 4 5 6. pix must hold at least w * h * bpp
        // bytes.
        raw.push_back(0);
        raw.insert(raw.end(), pix.begin() + y * w * bpp, pix.begin() + (y + 1) * w * bpp);
    }
    return raw;
}

struct Decoded {
    int rc;
    std::vector<uint32_t> pixels;
    int w, h;
    // Whether the reader left a null pointer behind. It is filled in on success too, but says
    // something only when rc is not 0.
    bool null_on_failure;
};

// Runs the reader and takes over its result: the pixels are copied into the vector and the buffer
// is released here, so tests need no cleanup.
Decoded read_png(const std::string& path) {
    // A pointer that is neither null nor usable. If the reader fails without clearing the output,
    // px keeps this value and null_on_failure stays false.
    uint32_t* px = reinterpret_cast<uint32_t*>(uintptr_t(1));
    int w = -1, h = -1;
    Decoded d{};
    d.rc = psp_tex_png_read(path.c_str(), &px, &w, &h);
    d.null_on_failure = px == nullptr;
    // Both conditions are needed: after a failure px may still hold the made-up address 1, which
    // must not be read or freed.
    if (d.rc == 0 && px) {
        d.pixels.assign(px, px + size_t(w) * size_t(h));
        std::free(px);
    }
    d.w = w;
    d.h = h;
    return d;
}

// Red sits in the lowest byte, so on a little-endian machine the bytes in memory run R, G, B, A.
// rgba(1, 2, 3, 4) is 0x04030201.
uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
}

// ---- checksums ----------------------------------------------------------------

TEST(PngChecksum, MatchZlib) {
    struct Case {
        const char* name;
        Bytes data;
    };
    // The empty vector may pass a null pointer. zlib then returns its starting values, 0 for
    // CRC-32 and 1 for Adler-32, which are also the start values passed here.
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {0xA5}},
        {"check string", Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9'}},
        {"noise crossing the modulo run", pattern(100003, 7)},
        {"all 0xFF, worst case for the sums", Bytes(70000, 0xFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(psp_png_crc32(0, c.data.data(), c.data.size()), crc32(0, c.data.data(), uInt(c.data.size())));
        EXPECT_EQ(psp_png_adler32(1, c.data.data(), c.data.size()),
                  adler32(1, c.data.data(), uInt(c.data.size())));
        // Continuing from a partial result equals one pass.
        size_t half = c.data.size() / 2;
        // The first part's result is the start value for the second. With one byte of data half is
        // 0, so this also covers an empty first part.
        uint32_t crc = psp_png_crc32(psp_png_crc32(0, c.data.data(), half), c.data.data() + half, c.data.size() - half);
        EXPECT_EQ(crc, crc32(0, c.data.data(), uInt(c.data.size())));
        uint32_t ad = psp_png_adler32(psp_png_adler32(1, c.data.data(), half), c.data.data() + half, c.data.size() - half);
        EXPECT_EQ(ad, adler32(1, c.data.data(), uInt(c.data.size())));
    }
    // A fixed value for the usual check string, so this line does not lean on the linked zlib
    // being right.
    EXPECT_EQ(psp_png_crc32(0, reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
}

// ---- inflater against zlib ------------------------------------------------------

TEST(PngInflate, DecodesZlibAtEveryLevelAndStrategy) {
    struct Input {
        const char* name;
        Bytes data;
    };
    const Input inputs[] = {
        {"small", pattern(300, 1)},
        {"longer than one stored block and the window", pattern(200000, 2)},
        {"long runs", Bytes(100000, 0x42)},
    };
    // Between them the strategies make zlib emit fixed codes, blocks of literals without matches,
    // and matches at distance 1, as well as its normal mix.
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE, Z_FILTERED};
    for (const Input& in : inputs) {
        for (int strategy : strategies) {
            // Level 0 yields stored blocks. A stored block holds at most 65535 bytes, so the
            // 200000-byte input needs at least four of them.
            for (int level = 0; level <= 9; ++level) {
                SCOPED_TRACE(std::string(in.name) + " strategy " + std::to_string(strategy) + " level " +
                             std::to_string(level));
                Bytes z = zlib_compress(in.data, level, strategy);
                // The filler makes bytes that the inflater reports as done but never wrote show up
                // in the comparison.
                Bytes out(in.data.size(), 0xEE);
                ASSERT_EQ(inflate_zlib(z.data(), z.size(), out.data(), out.size()), 0);
                EXPECT_EQ(out, in.data);
            }
        }
    }
}

TEST(PngInflate, SizeMustMatchExactly) {
    Bytes data = pattern(5000, 3);
    // Level 0 tests the stored-block path, 1 and 9 the Huffman paths, since each has its own
    // end-of-output checks to get right.
    for (int level : {0, 1, 9}) {
        SCOPED_TRACE(level);
        Bytes z = zlib_compress(data, level);
        // One byte larger than the data, so that the call which asks for a byte too many still has
        // real memory behind its length.
        Bytes out(data.size() + 1);
        EXPECT_EQ(inflate_zlib(z.data(), z.size(), out.data(), data.size() - 1), -1);
        EXPECT_EQ(inflate_zlib(z.data(), z.size(), out.data(), data.size() + 1), -1);
        // Every truncation runs out of input somewhere.
        for (size_t cut : {size_t(2), size_t(3), z.size() / 2, z.size() - 5}) {
            // Cut 2 leaves the zlib header alone and cut 3 adds one byte of the first block. The
            // cut of five takes the four-byte trailer and the last byte of block data, so even the
            // mildest cut reaches into the DEFLATE stream.
            EXPECT_EQ(inflate_zlib(z.data(), cut, out.data(), data.size()), -1) << cut;
        }
        // The Adler-32 trailer is not read, so a wrong one still decodes.
        Bytes bad = z;
        // Flipping all eight bits guarantees a different byte, whatever the checksum happened to
        // be.
        bad.back() ^= 0xFF;
        EXPECT_EQ(inflate_zlib(bad.data(), bad.size(), out.data(), data.size()), 0);
    }
}

// ---- inflater against hand-made streams -------------------------------------------

// DEFLATE bit packing: values least significant bit first, Huffman codes
// most significant bit first.
struct BitWriter {
    Bytes bytes;
    // The bits not yet written out, the oldest in bit 0. n counts them and lies between 0 and 7
    // whenever put() has returned.
    uint32_t acc = 0;
    int n = 0;
    // Starts with a valid zlib header: method 8, a 32 KiB window and no dictionary. 0x7801 is
    // 30721 = 31 * 991, which satisfies the header's divisible-by-31 check.
    BitWriter() {
        bytes.push_back(0x78);
        bytes.push_back(0x01);
    }
    // Uses the low bits of v and ignores the rest. From an empty accumulator, put(1, 1) and then
    // put(1, 2) leave acc = 0b011 and n = 3. bits may be at most 32, as a larger shift of v would
    // be undefined.
    void put(uint32_t v, int bits) {
        for (int i = 0; i < bits; ++i) {
            acc |= ((v >> i) & 1u) << n;
            if (++n == 8) {
                bytes.push_back(uint8_t(acc));
                acc = 0;
                n = 0;
            }
        }
    }
    // Feeds put() one bit at a time from the top, which reverses the order that put() would use.
    // Code 0b110 of length 3 goes out as 1, 1, 0.
    void code(uint32_t c, int len) {
        for (int i = len - 1; i >= 0; --i) put((c >> i) & 1u, 1);
    }
    // Pads the last byte and adds a dummy trailer (never read).
    Bytes finish() {
        // The unused high bits are zero because acc is cleared after each full byte. When n is 0
        // there is nothing pending and no byte is added.
        if (n > 0) bytes.push_back(uint8_t(acc));
        n = 0;
        acc = 0;
        Bytes out = bytes;
        // These bytes go into the returned copy and not into the writer. Callers that want the
        // stream to end with the block cut the last four bytes off again.
        out.insert(out.end(), {0, 0, 0, 0});
        return out;
    }
};

// Fixed-code symbols.
void fixed_lit(BitWriter& w, int sym) {
    // The four ranges are DEFLATE's fixed table. 'a' (97) becomes 0x91 in eight bits, 256 becomes
    // seven zero bits, and 284 becomes 0xC4 in eight bits. Symbols 286 and 287 have codes as well,
    // although they mean nothing, so a test can send them.
    if (sym < 144) w.code(0x30 + sym, 8);
    else if (sym < 256) w.code(0x190 + sym - 144, 9);
    else if (sym < 280) w.code(sym - 256, 7);
    else w.code(0xC0 + sym - 280, 8);
}

// Canonical codes from lengths, as a decoder expects them.
std::vector<uint32_t> canonical(const std::vector<int>& lengths) {
    // Each length must lie in 0..15. Whether the lengths form a possible code is not checked,
    // because some tests need impossible ones.
    int count[16] = {};
    for (int l : lengths) count[l]++;
    // Length 0 marks an unused symbol, which takes no code. Counting those would shift the first
    // code of all the lengths that follow.
    count[0] = 0;
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (int b = 1; b < 16; ++b) {
        // The first code of length b follows the last one of length b - 1, with a zero bit
        // appended. Lengths {1, 2, 2} give next[1] = 0 and next[2] = (0 + 1) << 1 = 2, hence the
        // codes 0, 10 and 11.
        code = (code + count[b - 1]) << 1;
        next[b] = code;
    }
    std::vector<uint32_t> codes(lengths.size());
    // Symbols of equal length take consecutive codes in symbol order. Unused symbols keep code 0,
    // which has no meaning without a length.
    for (size_t i = 0; i < lengths.size(); ++i)
        if (lengths[i]) codes[i] = next[lengths[i]]++;
    return codes;
}

// Dynamic block header whose code-length code covers all 19 symbols
// (0-12 four bits, 13-18 five bits: a complete code); clen() then writes one
// code-length symbol with its extra bits.
const std::vector<int> kClenLengths = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5};
// The header sends the lengths of the code-length code in this fixed order, not by symbol number.
const int kClenOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// nlit must be at least 257 and ndist at least 1, since the fields hold the difference. Upper
// limits are left to the decoder: 287 is sent as 30, which fits the five bits though DEFLATE
// allows no more than 286.
void dyn_header(BitWriter& w, int nlit, int ndist) {
    // Marks the block as the final one, so a dynamic test stream consists of this block alone.
    w.put(1, 1);
    w.put(2, 2);
    w.put(uint32_t(nlit - 257), 5);
    w.put(uint32_t(ndist - 1), 5);
    // The count of code-length lengths is sent minus 4, so 15 announces all 19.
    w.put(15, 4);
    for (int sym : kClenOrder) w.put(uint32_t(kClenLengths[size_t(sym)]), 3);
}

void clen(BitWriter& w, int sym, uint32_t extra = 0) {
    // Built once, as the lengths never change. Symbols 0-12 get the four-bit codes 0-12, and 13-18
    // get the five-bit codes 26-31.
    static const std::vector<uint32_t> codes = canonical(kClenLengths);
    w.code(codes[size_t(sym)], kClenLengths[size_t(sym)]);
    // Symbol 16 repeats the previous length 3 + extra times, 17 writes 3 + extra zeros and 18
    // writes 11 + extra zeros. extra is ignored for symbols 0-15.
    if (sym == 16) w.put(extra, 2);
    if (sym == 17) w.put(extra, 3);
    if (sym == 18) w.put(extra, 7);
}

// A dynamic block with the given code lengths; body writes the data using
// the literal/length codes (argument lit) and distance codes.
template <typename Body>
Bytes dyn_block(const std::vector<int>& lit, const std::vector<int>& dist, Body body) {
    BitWriter w;
    dyn_header(w, int(lit.size()), int(dist.size()));
    // Each length is sent as a symbol of its own, without runs. The distance lengths follow with
    // no gap, as the decoder reads both tables as one sequence.
    for (int l : lit) clen(w, l);
    for (int l : dist) clen(w, l);
    // These are the same codes a decoder derives from the lengths just sent, so body can name
    // symbols instead of bits.
    std::vector<uint32_t> lc = canonical(lit), dc = canonical(dist);
    // sym must be within lit. A symbol whose length is 0 writes nothing at all.
    auto put_lit = [&](int sym) { w.code(lc[sym], lit[sym]); };
    auto put_dist = [&](int sym) { w.code(dc[sym], dist[sym]); };
    // The writer is passed along with the two helpers so that a body can also send bit patterns
    // that belong to no symbol.
    body(w, put_lit, put_dist);
    return w.finish();
}

// Symbols not named in set get length 0, that is, no code. Each named symbol must be below n.
std::vector<int> lengths_with(size_t n, std::initializer_list<std::pair<int, int>> set) {
    std::vector<int> v(n, 0);
    for (auto [sym, len] : set) v[size_t(sym)] = len;
    return v;
}

struct StreamCase {
    const char* name;
    Bytes stream;
    // The exact output size told to the inflater. Decoding to more or fewer bytes counts as a
    // failure.
    size_t out_len;
    int rc;
    const char* expect; // output on success
};

std::vector<StreamCase> stream_cases() {
    std::vector<StreamCase> c;
    // Fixed blocks from a list of literal/length symbols; kDist + n stands for
    // distance code n and kExtra + n for n zero extra bits.
    constexpr int kDist = 1000, kExtra = 2000;
    auto fixed = [](std::initializer_list<int> syms, bool trailer = true) {
        BitWriter w;
        // The final-block bit, followed by block type 1 for the fixed codes.
        w.put(1, 1);
        w.put(1, 2);
        for (int sym : syms) {
            // kExtra has to be tested before kDist because its values are also above kDist. kExtra
            // + 5 writes five zero bits, while kDist + 30 writes the number 30 as a five-bit code.
            if (sym >= kExtra) w.put(0, sym - kExtra);
            else if (sym >= kDist) w.code(uint32_t(sym - kDist), 5);
            else fixed_lit(w, sym);
        }
        Bytes out = w.finish();
        if (!trailer) out.resize(out.size() - 4);
        return out;
    };
    // Symbol 257 is a match of length 3 and distance code 0 is distance 1. The match reads bytes
    // it has itself just written, which a block copy such as memcpy would not reproduce.
    c.push_back({"fixed literal and overlapping match", fixed({'a', 257, kDist + 0, 256}), 4, 0, "aaaa"});
    // The same match with no literal before it, so that distance 1 points in front of the buffer.
    c.push_back({"fixed, match before the start of the output", fixed({257, kDist + 0, 256}), 3, -1, nullptr});
    // 286 has a code in the fixed table but no length assigned to it, so the inflater has to
    // refuse it after a successful lookup.
    c.push_back({"fixed, length symbol 286", fixed({'a', 286, kDist + 0, 256}), 4, -1, nullptr});
    // All 32 five-bit patterns can be sent in a fixed block, but distances exist for 0-29 only.
    c.push_back({"fixed, distance symbol 30", fixed({'a', 257, kDist + 30, 256}), 4, -1, nullptr});
    // Length symbol 284 with zero extra bits means 227 bytes. Together with the literal that makes
    // 228, well past the 100 allowed.
    c.push_back({"fixed, match overruns the output", fixed({'a', 284, kExtra + 5, kDist + 0, 256}), 100, -1, nullptr});
    c.push_back({"fixed, literal overruns the output", fixed({'a', 'b', 256}), 1, -1, nullptr});
    c.push_back({"fixed, output left short", fixed({'a', 256}), 2, -1, nullptr});
    c.push_back({"fixed, input ends inside the block", fixed({'a'}, false), 1, -1, nullptr});
    {
        BitWriter w;
        w.put(1, 1);
        w.put(3, 2);
        // Gives the block some input after its type, so that the stream does not end right at the
        // invalid type.
        w.put(0, 16);
        c.push_back({"block type 3", w.finish(), 0, -1, nullptr});
    }
    // Stored blocks: two blocks, the first not final.
    c.push_back({"stored blocks", {0x78, 0x01, 0, 2, 0, 0xFD, 0xFF, 'h', 'i', 1, 1, 0, 0xFE, 0xFF, '!', 0, 0, 0, 0},
                 3, 0, "hi!"});
    // The complement of 2 is 0xFFFD, stored as FD FF. Here its high byte is FE.
    c.push_back({"stored, NLEN not the complement", {0x78, 0x01, 1, 2, 0, 0xFD, 0xFE, 'h', 'i', 0, 0, 0, 0},
                 2, -1, nullptr});
    // LEN and NLEN agree on 9, but just two bytes follow.
    c.push_back({"stored, LEN past the input", {0x78, 0x01, 1, 9, 0, 0xF6, 0xFF, 'h', 'i'}, 9, -1, nullptr});
    c.push_back({"stored, LEN past the output", {0x78, 0x01, 1, 2, 0, 0xFD, 0xFF, 'h', 'i', 0, 0, 0, 0},
                 1, -1, nullptr});
    c.push_back({"stored, header cut", {0x78, 0x01, 1, 2, 0, 0xFD}, 2, -1, nullptr});
    // zlib header.
    c.push_back({"header, five bytes only", {0x78, 0x01, 3, 0, 0}, 0, -1, nullptr});
    c.push_back({"header, method 7", {0x77, 0x01, 1, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0}, 0, -1, nullptr});
    c.push_back({"header, preset dictionary", {0x78, 0x20 | 0x1B, 1, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0}, 0, -1, nullptr});
    // 0x7801 is a multiple of 31 and 0x7802 is one more. Method and window are the same as in the
    // valid header.
    c.push_back({"header, check fails", {0x78, 0x02, 1, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0}, 0, -1, nullptr});

    // Dynamic blocks.
    const size_t L = 257, D = 1;
    // The table has one entry more than L because length symbol 257 comes after the end-of-block
    // symbol 256. The codes are 'a' = 0, 256 = 10 and 257 = 11.
    c.push_back({"dynamic literals and match",
                 dyn_block(lengths_with(L + 1, {{'a', 1}, {256, 2}, {257, 2}}), lengths_with(D, {{0, 1}}),
                           [](BitWriter&, auto lit, auto dist) {
                               lit('a');
                               lit(257);
                               dist(0);
                               lit(256);
                           }),
                 4, 0, "aaaa"});
    // With 'a' = 0 and end of block = 10, the pattern 11 belongs to no symbol, and the distance
    // table has no code at all. Neither matters while the data does not use them.
    c.push_back({"dynamic, incomplete code accepted",
                 dyn_block(lengths_with(L, {{'a', 1}, {256, 2}}), lengths_with(D, {}),
                           [](BitWriter&, auto lit, auto) {
                               lit('a');
                               lit(256);
                           }),
                 1, 0, "a"});
    // The same tables as in the case before, but the data goes on with 11, the unassigned pattern.
    c.push_back({"dynamic, pattern without a symbol",
                 dyn_block(lengths_with(L, {{'a', 1}, {256, 2}}), lengths_with(D, {}),
                           [](BitWriter& w, auto lit, auto) {
                               lit('a');
                               w.code(3, 2);
                           }),
                 1, -1, nullptr});
    // Both streams would decode to "a" if the over-subscription went unnoticed.
    c.push_back({"dynamic, over-subscribed literal code",
                 dyn_block(lengths_with(L, {{'a', 1}, {256, 1}, {'b', 2}}), lengths_with(D, {}),
                           [](BitWriter& w, auto, auto) { w.put(0b10, 2); }),
                 1, -1, nullptr});
    // Two one-bit distance codes already use up all patterns, so there is no room for the third.
    // The data contains no match, so the table itself must be checked.
    c.push_back({"dynamic, over-subscribed distance code",
                 dyn_block(lengths_with(L, {{'a', 1}, {256, 1}}), lengths_with(3, {{0, 1}, {1, 1}, {2, 2}}),
                           [](BitWriter& w, auto lit, auto) {
                               lit('a');
                               lit(256);
                           }),
                 1, -1, nullptr});
    // Symbol 256 has length 0, so a block with this table could never end.
    c.push_back({"dynamic, no end-of-block code",
                 dyn_block(lengths_with(L, {{'a', 1}, {'b', 1}}), lengths_with(D, {}),
                           [](BitWriter& w, auto, auto) { w.put(0, 8); }),
                 1, -1, nullptr});
    c.push_back({"dynamic, 15-bit codes",
                 dyn_block(
                     [] {
                         // Lengths 1..14 once and 15 twice: a complete code.
                         std::vector<int> v(L, 0);
                         // 'a' gets length 1, 'b' 2 and so on up to 'n' with 14. Together with the
                         // two 15-bit codes, 'o' and end of block, this fills the code space
                         // exactly.
                         for (int i = 0; i < 14; ++i) v[size_t('a' + i)] = i + 1;
                         v['o'] = 15;
                         v[256] = 15;
                         return v;
                     }(),
                     lengths_with(D, {}),
                     [](BitWriter&, auto lit, auto) {
                         lit('n');
                         lit('o');
                         lit(256);
                     }),
                 2, 0, "no"});
    auto raw_dyn = [](int nlit, int ndist, auto body) {
        BitWriter w;
        dyn_header(w, nlit, ndist);
        body(w);
        // Zero bits to read on after whatever body wrote, so that the stream does not stop right
        // behind the faulty header.
        w.put(0, 32);
        return w.finish();
    };
    // 287 and, in the next case, 31 both fit their five-bit fields, but DEFLATE allows at most 286
    // and 30.
    c.push_back({"dynamic, 287 literal codes", raw_dyn(287, 1, [](BitWriter&) {}), 1, -1, nullptr});
    c.push_back({"dynamic, 31 distance codes", raw_dyn(257, 31, [](BitWriter&) {}), 1, -1, nullptr});
    // Symbol 16 comes first here, so there is no earlier length it could repeat.
    c.push_back({"dynamic, repeat with no previous length",
                 raw_dyn(257, 1, [](BitWriter& w) { clen(w, 16, 0); }), 1, -1, nullptr});
    // Lengths 'a' = 1 and end-of-block = 1, then a run that overshoots the
    // single distance length: clipping the run would decode "a".
    auto overshoot = [&](int sym, uint32_t extra) {
        BitWriter w;
        // Announces 257 + 1 = 258 lengths. The calls up to the second clen(w, 1) supply 257 of
        // them, leaving one for the run under test.
        dyn_header(w, 257, 1);
        // 97 zeros cover symbols 0-96, so the 1 that follows lands on 'a'. The next two runs write
        // 138 and 20 zeros for 98-255, and the second 1 lands on 256.
        clen(w, 18, 97 - 11);
        clen(w, 1);
        clen(w, 18, 127);
        clen(w, 18, 9);
        clen(w, 1);
        clen(w, sym, extra);
        // put() sends the low bit first, so the stream holds 0 for 'a' and then 1 for end of
        // block.
        w.put(0b10, 2); // 'a', end of block
        return w.finish();
    };
    // The control case: a single 0 fills the last place and the stream decodes. It shows that the
    // two failures below come from the run alone, whose shortest form writes three lengths where
    // one fits.
    c.push_back({"dynamic, runs fill the lengths exactly", overshoot(0, 0), 1, 0, "a"});
    c.push_back({"dynamic, zero run past the lengths", overshoot(17, 0), 1, -1, nullptr});
    c.push_back({"dynamic, repeat past the lengths", overshoot(16, 0), 1, -1, nullptr});
    {
        // Code-length code with three one-bit codes.
        BitWriter w;
        w.put(1, 1);
        w.put(2, 2);
        w.put(0, 5);
        w.put(0, 5);
        // Announces the minimum of four lengths, those of symbols 16, 17, 18 and 0 in the order of
        // kClenOrder. Three of them are 1, although two one-bit codes already fill the space.
        w.put(0, 4);
        for (int v : {1, 1, 1, 0}) w.put(uint32_t(v), 3);
        w.put(0, 32);
        c.push_back({"dynamic, over-subscribed code-length code", w.finish(), 1, -1, nullptr});
    }
    {
        Bytes s = dyn_block(lengths_with(L, {{'a', 1}, {256, 1}}), lengths_with(D, {}),
                            [](BitWriter&, auto lit, auto) { lit('a'); });
        // Takes off the dummy trailer, so nothing follows the byte that holds the last code.
        s.resize(s.size() - 4);
        c.push_back({"dynamic, input ends inside the block", s, 1, -1, nullptr});
    }
    return c;
}

TEST(PngInflate, HandMadeStreams) {
    for (const StreamCase& c : stream_cases()) {
        SCOPED_TRACE(c.name);
        // Guard bytes after the output catch writes past its end.
        Bytes out(c.out_len + 16, 0xEE);
        EXPECT_EQ(inflate_zlib(c.stream.data(), c.stream.size(), out.data(), c.out_len), c.rc);
        // The guard bytes are checked for refused streams as well, since a decoder could overrun
        // the buffer before it notices the error.
        for (size_t i = c.out_len; i < out.size(); ++i) {
            ASSERT_EQ(out[i], 0xEE) << "write past the output";
        }
        // A refused stream may leave part of its output in the buffer, so the content is compared
        // for successful cases alone.
        if (c.rc == 0 && c.expect) {
            EXPECT_EQ(std::string(out.begin(), out.begin() + long(c.out_len)), c.expect);
        }
    }
}

TEST(PngInflate, NullArguments) {
    // A valid stream of the right size, so that the null pointer is the one thing wrong in each
    // call.
    Bytes z = zlib_compress(pattern(10, 1), 6);
    uint8_t out[10];
    EXPECT_EQ(inflate_zlib(nullptr, z.size(), out, 10), -1);
    EXPECT_EQ(inflate_zlib(z.data(), z.size(), nullptr, 10), -1);
}

// ---- writer ---------------------------------------------------------------------

std::vector<uint32_t> test_image(int w, int h, uint32_t seed) {
    // Four pattern bytes make one pixel, so alpha varies like the colours and a writer or reader
    // that forced it to 255 would be noticed.
    Bytes b = pattern(size_t(w) * size_t(h) * 4, seed);
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    std::memcpy(px.data(), b.data(), b.size());
    return px;
}

// Reads a file with libpng's simplified API as RGBA8.
bool libpng_read(const std::string& path, std::vector<uint32_t>& px, int& w, int& h) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    // The simplified API wants a zeroed structure with this version set before the first call.
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    // Must come after the begin call, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, whose result depends on the format.
    img.format = PNG_FORMAT_RGBA;
    px.assign(PNG_IMAGE_SIZE(img) / 4, 0);
    // A row stride of 0 means tightly packed rows. No background colour is given, as the RGBA
    // output keeps the alpha.
    bool ok = png_image_finish_read(&img, nullptr, px.data(), 0, nullptr) != 0;
    w = int(img.width);
    h = int(img.height);
    png_image_free(&img);
    return ok;
}

// Splits a file into its chunks, checking each CRC.
struct Chunk {
    std::string type;
    Bytes data;
};
// Meant for complete files with correct lengths, such as the writer's: len is used as read. A CRC
// mismatch is reported as a failure, and the chunk is still returned.
std::vector<Chunk> chunks_of(const Bytes& f) {
    std::vector<Chunk> out;
    // Skips the eight-byte signature.
    size_t pos = 8;
    // 12 is the size of a chunk without data: length, type and CRC.
    while (pos + 12 <= f.size()) {
        uint32_t len = (uint32_t(f[pos]) << 24) | (uint32_t(f[pos + 1]) << 16) | (uint32_t(f[pos + 2]) << 8) | f[pos + 3];
        Chunk c{std::string(f.begin() + long(pos) + 4, f.begin() + long(pos) + 8),
                Bytes(f.begin() + long(pos) + 8, f.begin() + long(pos + 8 + len))};
        const uint8_t* crc = f.data() + pos + 8 + len;
        uint32_t want = (uint32_t(crc[0]) << 24) | (uint32_t(crc[1]) << 16) | (uint32_t(crc[2]) << 8) | crc[3];
        // The CRC starts at the type, four bytes into the chunk, so it spans len + 4 bytes and
        // leaves the length field out.
        EXPECT_EQ(want, crc32(0, f.data() + pos + 4, len + 4)) << c.type;
        out.push_back(c);
        pos += 12 + len;
    }
    return out;
}

// Number of stored blocks and whether each header is as the writer promises.
int stored_blocks(const Bytes& z, size_t raw_len) {
    // Starts after the two-byte zlib header. seen adds up the data bytes of the blocks passed so
    // far.
    size_t pos = 2, seen = 0;
    int blocks = 0;
    while (pos + 5 <= z.size()) {
        uint32_t len = z[pos + 1] | (uint32_t(z[pos + 2]) << 8);
        uint32_t nlen = z[pos + 3] | (uint32_t(z[pos + 4]) << 8);
        EXPECT_EQ(len ^ 0xFFFFu, nlen);
        seen += len;
        ++blocks;
        // The final flag has to be set on the block that completes raw_len and on none before it.
        EXPECT_EQ(z[pos], seen == raw_len ? 1 : 0);
        pos += 5 + len;
        // pos has already moved on to the next block, so this looks back at the flag of the one
        // just counted.
        if (z[pos - 5 - len] == 1) break;
    }
    EXPECT_EQ(seen, raw_len);
    // Exactly the four Adler-32 bytes may be left after the last block.
    EXPECT_EQ(pos + 4, z.size());
    return blocks;
}

TEST(PngWrite, RoundTripsAndLibpngAgrees) {
    struct Case {
        int w, h;
        int blocks;
    };
    const Case cases[] = {
        {1, 1, 1},
        {3, 5, 1},
        {64, 255, 1},  // filtered size exactly 65535
        {64, 256, 2},  // just over one block
        {300, 200, 4}, // 240200 bytes
        {16384, 1, 2}, // widest allowed
        {1, 16384, 2}, // tallest allowed (5 * 16384 bytes)
    };
    TempDir dir("rivo2_png");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        std::string path = (dir / "out.png").string();
        std::vector<uint32_t> px = test_image(c.w, c.h, uint32_t(c.w * 31 + c.h));
        ASSERT_EQ(psp_tex_png_write(path.c_str(), px.data(), c.w, c.h), 0);

        Bytes file = read_file(path);
        std::vector<Chunk> ch = chunks_of(file);
        // Exactly three chunks: the writer puts all its data into one IDAT and adds no optional
        // chunks.
        ASSERT_EQ(ch.size(), 3u);
        EXPECT_EQ(ch[0].type, "IHDR");
        EXPECT_EQ(ch[0].data, ihdr(uint32_t(c.w), uint32_t(c.h), 8, 6));
        EXPECT_EQ(ch[1].type, "IDAT");
        EXPECT_EQ(ch[2].type, "IEND");
        EXPECT_TRUE(ch[2].data.empty());
        const Bytes& z = ch[1].data;
        ASSERT_GE(z.size(), 2u);
        EXPECT_EQ(z[0], 0x78);
        EXPECT_EQ(z[1], 0x01);
        // One filter byte and four bytes per pixel in each row. 16384x1 gives 65537, two more than
        // a stored block can hold, hence the two blocks.
        size_t raw_len = size_t(c.h) * (size_t(c.w) * 4 + 1);
        EXPECT_EQ(stored_blocks(z, raw_len), c.blocks);
        Bytes raw(raw_len);
        // dest is the buffer's capacity on entry and the decoded length on return, so a short
        // stream shows in the next comparison.
        uLongf dest = uLongf(raw_len);
        ASSERT_EQ(uncompress(raw.data(), &dest, z.data(), uLong(z.size())), Z_OK); // checks Adler-32 too
        EXPECT_EQ(dest, raw_len);

        std::vector<uint32_t> ref;
        int rw = 0, rh = 0;
        // libpng reads the file before the project's own reader does, so an error that writer and
        // reader have in common cannot pass as a round trip.
        ASSERT_TRUE(libpng_read(path, ref, rw, rh));
        EXPECT_EQ(rw, c.w);
        EXPECT_EQ(rh, c.h);
        EXPECT_EQ(ref, px);

        Decoded d = read_png(path);
        ASSERT_EQ(d.rc, 0);
        EXPECT_EQ(d.w, c.w);
        EXPECT_EQ(d.h, c.h);
        EXPECT_EQ(d.pixels, px);
    }
}

TEST(PngWrite, OnePixelFileLayout) {
    TempDir dir("rivo2_png");
    std::string path = (dir / "one.png").string();
    uint32_t px = rgba(1, 2, 3, 4);
    ASSERT_EQ(psp_tex_png_write(path.c_str(), &px, 1, 1), 0);
    Bytes f = read_file(path);
    // Signature, IHDR 25, IDAT 12 + 16 (header, one block of 5 bytes, Adler), IEND 12.
    EXPECT_EQ(f.size(), 8u + 25 + 28 + 12);
    std::vector<Chunk> ch = chunks_of(f);
    ASSERT_EQ(ch.size(), 3u);
    // The header, a final stored block with LEN 5 and its complement, then filter byte 0 and the
    // pixel. Adler-32's low half is 1 + 0 + 1 + 2 + 3 + 4 = 11 = 0x0B. Its high half is the sum of
    // the running totals 1, 2, 4, 7 and 11, which is 25 = 0x19.
    const Bytes want = {0x78, 0x01, 1, 5, 0, 0xFA, 0xFF, 0, 1, 2, 3, 4, 0x00, 0x19, 0x00, 0x0B};
    EXPECT_EQ(ch[1].data, want);
}

TEST(PngWrite, RefusesBadArguments) {
    TempDir dir("rivo2_png");
    std::string path = (dir / "bad.png").string();
    // Large enough for the cases one above the cap, so they differ from a valid call by the size
    // limit and not by missing memory.
    std::vector<uint32_t> px(16385, 0);
    struct Case {
        const char* name;
        const char* path;
        const uint32_t* px;
        int w, h;
    };
    const Case cases[] = {
        {"null path", nullptr, px.data(), 1, 1},
        {"null pixels", path.c_str(), nullptr, 1, 1},
        {"zero width", path.c_str(), px.data(), 0, 1},
        {"zero height", path.c_str(), px.data(), 1, 0},
        {"negative width", path.c_str(), px.data(), -1, 1},
        {"negative height", path.c_str(), px.data(), 1, -5},
        {"width above the cap", path.c_str(), px.data(), 16385, 1},
        {"height above the cap", path.c_str(), px.data(), 1, 16385},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(psp_tex_png_write(c.path, c.px, c.w, c.h), -1);
        // A refused call must not leave an empty or partial file. All cases share this path, so a
        // leftover would also make the later ones fail.
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    std::string missing = (dir / "no_such_dir/x.png").string();
    EXPECT_EQ(psp_tex_png_write(missing.c_str(), px.data(), 1, 1), -1);
}

TEST(PngWrite, FailedWriteLeavesNoFile) {
    // A child process with a 100-byte file size limit: the IDAT write fails
    // after the signature and IHDR reached the disk.
    TempDir dir("rivo2_png");
    std::string path = (dir / "cut.png").string();
    std::vector<uint32_t> px = test_image(64, 64, 1);
    // The limit applies to a whole process, so it is set in a child and the test program itself
    // can go on writing files.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that
        // the writer can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // Signature and IHDR take 8 + 25 = 33 bytes and fit. The 64x64 picture has 64 * 257 =
        // 16448 bytes of rows and does not.
        rlimit lim{100, 100};
        setrlimit(RLIMIT_FSIZE, &lim);
        int rc = psp_tex_png_write(path.c_str(), px.data(), 64, 64);
        // Failures recorded by the child would not reach the parent, so both results travel in the
        // exit code. _exit also skips destructors, exit handlers and the flushing of buffers
        // copied from the parent.
        _exit(rc == -1 && !std::filesystem::exists(path) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Separates a child killed by a signal from one that ended with a code.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// ---- reader against libpng files ------------------------------------------------

struct LibpngImage {
    int color;    // PNG_COLOR_TYPE_*
    int channels; // bytes per pixel at depth 8
};

// Writes bytes per pixel rows with libpng; returns false on a libpng error.
// trns: the tRNS chunk's content, none when empty: alpha per palette entry
// for a palette picture, else the transparent value's 16-bit samples.
bool libpng_write(const std::string& path, int w, int h, int color, int depth, const Bytes& pix, int filters, int level,
                  int interlace, const Bytes& plte, const Bytes& trns = {}) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, where setjmp then returns non-zero. It has to be
    // set up before the calls below, which may all fail that way. The partly written file stays on
    // disk.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), depth, color, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!plte.empty()) png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(plte.data()), int(plte.size() / 3));
    if (!trns.empty()) {
        png_color_16 key{};
        // Joins two bytes, high one first: {0x01, 0x42} becomes 0x0142.
        auto sample = [&trns](size_t i) { return png_uint_16(trns[i * 2] << 8 | trns[i * 2 + 1]); };
        if (color == PNG_COLOR_TYPE_GRAY) key.gray = sample(0);
        if (color == PNG_COLOR_TYPE_RGB) {
            key.red = sample(0);
            key.green = sample(1);
            key.blue = sample(2);
        }
        // A palette picture takes one alpha byte per entry, the other types a single colour key.
        // libpng's function has separate arguments for the two, and the unused one is null.
        if (color == PNG_COLOR_TYPE_PALETTE) png_set_tRNS(png, info, trns.data(), int(trns.size()), nullptr);
        else png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_set_filter(png, 0, filters);
    png_set_compression_level(png, level);
    png_write_info(png, info);
    // The row length comes from the data, not from colour and depth, so 1-, 4- and 16-bit pictures
    // work as well. pix must hold exactly h rows of equal size.
    size_t row = pix.size() / size_t(h);
    std::vector<png_bytep> rows{size_t(h), nullptr};
    // libpng's row type is not const, but writing a picture does not change the rows.
    for (int y = 0; y < h; ++y) rows[size_t(y)] = const_cast<png_bytep>(pix.data() + size_t(y) * row);
    // Writes the whole picture at once and handles the passes of an interlaced file itself.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

// Expands 8-bit samples the way the reader should. Transparency from tRNS is not covered, so the
// tests with that chunk compare against libpng instead.
std::vector<uint32_t> expected_rgba(int color, const Bytes& pix, const Bytes& plte) {
    std::vector<uint32_t> out;
    size_t n = 0;
    switch (color) {
    case PNG_COLOR_TYPE_GRAY:
        for (uint8_t g : pix) out.push_back(rgba(g, g, g, 255));
        break;
    case PNG_COLOR_TYPE_RGB:
        for (n = 0; n < pix.size(); n += 3) out.push_back(rgba(pix[n], pix[n + 1], pix[n + 2], 255));
        break;
    case PNG_COLOR_TYPE_PALETTE:
        for (uint8_t i : pix) {
            // An index past the palette falls back to entry 0. plte must hold at least one entry
            // for this colour type.
            size_t e = size_t(i) < plte.size() / 3 ? i : 0;
            out.push_back(rgba(plte[e * 3], plte[e * 3 + 1], plte[e * 3 + 2], 255));
        }
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        for (n = 0; n < pix.size(); n += 2) out.push_back(rgba(pix[n], pix[n], pix[n], pix[n + 1]));
        break;
    default:
        for (n = 0; n < pix.size(); n += 4) out.push_back(rgba(pix[n], pix[n + 1], pix[n + 2], pix[n + 3]));
        break;
    }
    return out;
}

TEST(PngRead, LibpngFilesEveryColourFilterAndLevel) {
    const LibpngImage kinds[] = {{PNG_COLOR_TYPE_GRAY, 1},
                                 {PNG_COLOR_TYPE_RGB, 3},
                                 {PNG_COLOR_TYPE_PALETTE, 1},
                                 {PNG_COLOR_TYPE_GRAY_ALPHA, 2},
                                 {PNG_COLOR_TYPE_RGB_ALPHA, 4}};
    const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH,
                           PNG_ALL_FILTERS};
    // All 256 entries are present, so no index in the picture falls outside the palette.
    const Bytes plte = pattern(256 * 3, 99);
    TempDir dir("rivo2_png");
    std::string path = (dir / "ref.png").string();
    const int w = 37, h = 23;
    for (const LibpngImage& k : kinds) {
        Bytes pix = pattern(size_t(w * h * k.channels), uint32_t(k.color + 5));
        // The conditional makes a temporary vector, and binding it to the reference keeps it alive
        // for the rest of the loop body.
        const Bytes& pal = k.color == PNG_COLOR_TYPE_PALETTE ? plte : Bytes{};
        std::vector<uint32_t> want = expected_rgba(k.color, pix, pal);
        for (int filter : filters) {
            for (int level = 0; level <= 9; ++level) {
                SCOPED_TRACE("colour " + std::to_string(k.color) + " filter " + std::to_string(filter) + " level " +
                             std::to_string(level));
                // A libpng failure stops the test, as the file left behind would say nothing about
                // the reader.
                ASSERT_TRUE(libpng_write(path, w, h, k.color, 8, pix, filter, level, PNG_INTERLACE_NONE, pal));
                Decoded d = read_png(path);
                ASSERT_EQ(d.rc, 0);
                EXPECT_EQ(d.w, w);
                EXPECT_EQ(d.h, h);
                EXPECT_EQ(d.pixels, want);
            }
        }
    }
}

// tRNS gives palette, grey and RGB pictures their transparency: the reader
// must agree with libpng on each, and decode files without the chunk as
// opaque as before.
TEST(PngRead, TransparencyChunkAgreesWithLibpng) {
    const int w = 29, h = 17;
    const Bytes plte = pattern(256 * 3, 41);
    Bytes grey = pattern(size_t(w * h), 7), rgb = pattern(size_t(w * h * 3), 8), index = pattern(size_t(w * h), 9);
    // Make the transparent values occur more than once.
    for (size_t i = 0; i < grey.size(); i += 5) grey[i] = 0x42;
    // Every fourth pixel gets the colour that the RGB case names as transparent.
    for (size_t i = 0; i < rgb.size() / 3; i += 4) std::memcpy(&rgb[i * 3], "\x10\x20\x30", 3);
    const struct {
        const char* what;
        int color;
        const Bytes& pix;
        // Grey and RGB values are 16-bit samples. {0x01, 0x42} means 0x0142, which no 8-bit sample
        // equals, although the low byte matches the 0x42 planted in the grey picture. A reader
        // that dropped the high byte would make those pixels transparent.
        Bytes trns;
        size_t transparent_at_least; // pixels with alpha below 255
    } cases[] = {
        {"grey", PNG_COLOR_TYPE_GRAY, grey, {}, 0},
        {"grey with tRNS", PNG_COLOR_TYPE_GRAY, grey, {0x00, 0x42}, size_t(w * h / 5)},
        {"grey with a value no 8-bit sample has", PNG_COLOR_TYPE_GRAY, grey, {0x01, 0x42}, 0},
        {"RGB", PNG_COLOR_TYPE_RGB, rgb, {}, 0},
        {"RGB with tRNS", PNG_COLOR_TYPE_RGB, rgb, {0, 0x10, 0, 0x20, 0, 0x30}, size_t(w * h / 4)},
        {"palette", PNG_COLOR_TYPE_PALETTE, index, {}, 0},
        {"palette with alpha for every entry", PNG_COLOR_TYPE_PALETTE, index, pattern(256, 3), size_t(w * h / 2)},
        {"palette with alpha for the first 100 entries", PNG_COLOR_TYPE_PALETTE, index, pattern(100, 5), 1},
    };
    TempDir dir("rivo2_png");
    const std::string path = (dir / "trns.png").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes& pal = c.color == PNG_COLOR_TYPE_PALETTE ? plte : Bytes{};
        ASSERT_TRUE(libpng_write(path, w, h, c.color, 8, c.pix, PNG_ALL_FILTERS, 6, PNG_INTERLACE_NONE, pal, c.trns));
        std::vector<uint32_t> ref;
        int rw = 0, rh = 0;
        ASSERT_TRUE(libpng_read(path, ref, rw, rh));
        const Decoded d = read_png(path);
        ASSERT_EQ(d.rc, 0);
        ASSERT_EQ(d.w, rw);
        ASSERT_EQ(d.h, rh);
        // libpng's result is the reference here, so it also settles what happens to palette
        // entries beyond the end of a short tRNS.
        EXPECT_EQ(d.pixels, ref);
        size_t transparent = 0;
        for (uint32_t px : d.pixels) transparent += (px >> 24) != 255;
        if (c.trns.empty()) {
            EXPECT_EQ(transparent, 0u);
        }
        // Keeps the comparison above from passing on an opaque picture. The grey picture has 493
        // pixels with 0x42 in at least every fifth, so 493 / 5 = 98 is a lower bound.
        EXPECT_GE(transparent, c.transparent_at_least);
    }
}

TEST(PngRead, LibpngFilesOutsideTheSupportedSet) {
    struct Case {
        const char* name;
        int color, depth, interlace;
        // For eight pixels: 8 * 4 channels * 2 bytes = 64 for 16-bit RGBA, and 8 * 4 bits = 4
        // bytes for the 4-bit palette.
        size_t bytes_per_row; // at the file's depth
    };
    const int w = 8, h = 4;
    const Case cases[] = {
        {"Adam7 interlace", PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_INTERLACE_ADAM7, 32},
        {"16-bit RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 16, PNG_INTERLACE_NONE, 64},
        {"16-bit grey", PNG_COLOR_TYPE_GRAY, 16, PNG_INTERLACE_NONE, 16},
        {"4-bit palette", PNG_COLOR_TYPE_PALETTE, 4, PNG_INTERLACE_NONE, 4},
        {"1-bit grey", PNG_COLOR_TYPE_GRAY, 1, PNG_INTERLACE_NONE, 1},
    };
    TempDir dir("rivo2_png");
    std::string path = (dir / "ref.png").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes pix = pattern(c.bytes_per_row * h, 4);
        // 16 entries are all that a four-bit index can reach.
        Bytes pal = c.color == PNG_COLOR_TYPE_PALETTE ? pattern(16 * 3, 5) : Bytes{};
        // libpng accepts these files, so they are valid PNGs and the reader refuses them for their
        // format, not for damage.
        ASSERT_TRUE(libpng_write(path, w, h, c.color, c.depth, pix, PNG_FILTER_NONE, 6, c.interlace, pal));
        Decoded d = read_png(path);
        EXPECT_EQ(d.rc, -1);
        EXPECT_TRUE(d.null_on_failure);
    }
}

// ---- reader against made-up files --------------------------------------------------

TEST(PngRead, PaletteAndChunkRules) {
    TempDir dir("rivo2_png");
    std::string path = (dir / "t.png").string();
    const Bytes plte = {10, 20, 30, 40, 50, 60};
    // The palette has two entries, so 2 and 255 both lie outside it: one just past the end and one
    // at the far limit.
    const Bytes idx = {0, 1, 2, 255};
    const Bytes idat = zlib_compress(unfiltered_rows(idx, 4, 1, 1), 6);
    const std::vector<uint32_t> pal_want = {rgba(10, 20, 30, 255), rgba(40, 50, 60, 255), rgba(10, 20, 30, 255),
                                            rgba(10, 20, 30, 255)};

    // Indices past the palette show entry 0.
    write_file(path, make_png(ihdr(4, 1, 8, 3), idat, plte));
    Decoded d = read_png(path);
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(d.pixels, pal_want);

    // A corrupt CRC is ignored.
    Bytes f = make_png(ihdr(4, 1, 8, 3), idat, plte);
    // 8 bytes of signature, 8 of length and type and 13 of data come first, so this is the first
    // CRC byte.
    f[8 + 8 + 13] ^= 0xFF; // IHDR's CRC
    // IEND takes the last 12 bytes, so this is the last byte of the CRC before it.
    f[f.size() - 13] ^= 0xFF; // IDAT's CRC
    write_file(path, f);
    d = read_png(path);
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(d.pixels, pal_want);

    // IDAT split over several chunks with an unknown chunk between them.
    Bytes g = pattern(6 * 3 * 3, 8);
    Bytes z = zlib_compress(unfiltered_rows(g, 6, 3, 3), 9);
    Bytes split = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    chunk(split, "IHDR", ihdr(6, 3, 8, 2));
    // The first piece holds the two-byte zlib header and a single byte of the first block, so
    // decoding has to continue across the gap.
    chunk(split, "IDAT", Bytes(z.begin(), z.begin() + 3));
    chunk(split, "tEXt", {'k', 0, 'v'});
    chunk(split, "IDAT", Bytes(z.begin() + 3, z.end()));
    chunk(split, "IEND", {});
    chunk(split, "IHDR", ihdr(0, 0, 8, 0)); // after IEND: never read
    write_file(path, split);
    d = read_png(path);
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(d.pixels, expected_rgba(PNG_COLOR_TYPE_RGB, g, {}));

    // A palette of more than 256 entries uses the first 256.
    Bytes big_pal = pattern(300 * 3, 3);
    // The highest index, whose colour starts at byte 255 * 3 = 765. It shows that the cut to 256
    // entries does not lose the last one.
    Bytes one = {255};
    write_file(path, make_png(ihdr(1, 1, 8, 3), zlib_compress(unfiltered_rows(one, 1, 1, 1), 6), big_pal));
    d = read_png(path);
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(d.pixels[0], rgba(big_pal[765], big_pal[766], big_pal[767], 255));

    // A uniform picture compresses near DEFLATE's highest ratio and still reads.
    Bytes flat(1024 * 1024 * 4, 0);
    Bytes flat_z = zlib_compress(unfiltered_rows(flat, 1024, 1024, 4), 9);
    // Makes sure that the test input really is this dense. A reader that refused files by their
    // ratio of output to input would fail here.
    EXPECT_GT(flat.size() / flat_z.size(), 500u);
    write_file(path, make_png(ihdr(1024, 1024, 8, 6), flat_z));
    d = read_png(path);
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(d.pixels, std::vector<uint32_t>(1024 * 1024, 0));

    // The widest grey row allowed.
    Bytes wide(16384, 7);
    write_file(path, make_png(ihdr(16384, 1, 8, 0), zlib_compress(unfiltered_rows(wide, 16384, 1, 1), 6)));
    d = read_png(path);
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(d.w, 16384);
    EXPECT_EQ(d.pixels.back(), rgba(7, 7, 7, 255));
}

TEST(PngRead, MalformedFilesFail) {
    const Bytes grey = {1, 2, 3, 4, 5, 6};
    // The bytes are 0 1 2 3 0 4 5 6, with the filter bytes at 0 and 4. The cases below rely on
    // these positions.
    const Bytes good_raw = unfiltered_rows(grey, 3, 2, 1);
    const Bytes good_idat = zlib_compress(good_raw, 6);
    const Bytes good = make_png(ihdr(3, 2, 8, 0), good_idat);
    struct Case {
        const char* name;
        Bytes file;
    };
    std::vector<Case> cases;
    cases.push_back({"empty file", {}});
    cases.push_back({"signature only", Bytes(good.begin(), good.begin() + 8)});
    cases.push_back({"seven bytes", Bytes(good.begin(), good.begin() + 7)});
    cases.push_back({"bad signature", [&] {
                         Bytes b = good;
                         b[1] = 'Q';
                         return b;
                     }()});
    // Ends after the width: 8 signature bytes, 8 of length and type, and 4 of data.
    cases.push_back({"cut inside IHDR", Bytes(good.begin(), good.begin() + 20)});
    // IHDR ends at byte 33. Ten more bytes cover IDAT's length and type and two bytes of its data.
    cases.push_back({"cut inside IDAT", Bytes(good.begin(), good.begin() + 33 + 10)});
    cases.push_back({"IDAT length past the end", [&] {
                         // Removes IEND, so that IDAT is the last chunk and its enlarged length
                         // runs past the end of the file.
                         Bytes b = Bytes(good.begin(), good.end() - 12);
                         b[33] = 0x7F; // IDAT's length high byte
                         return b;
                     }()});
    cases.push_back({"IHDR of 12 bytes", [&] {
                         Bytes h = ihdr(3, 2, 8, 0);
                         h.pop_back();
                         return make_png(h, good_idat);
                     }()});
    cases.push_back({"no IDAT", [&] {
                         Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
                         chunk(b, "IHDR", ihdr(3, 2, 8, 0));
                         chunk(b, "IEND", {});
                         return b;
                     }()});
    cases.push_back({"zero width", make_png(ihdr(0, 2, 8, 0), good_idat)});
    cases.push_back({"zero height", make_png(ihdr(3, 0, 8, 0), good_idat)});
    // Complete images one pixel beyond the cap.
    cases.push_back({"width above the cap",
                     make_png(ihdr(16385, 1, 8, 0), zlib_compress(unfiltered_rows(Bytes(16385, 9), 16385, 1, 1), 6))});
    cases.push_back({"height above the cap",
                     make_png(ihdr(1, 16385, 8, 0), zlib_compress(unfiltered_rows(Bytes(16385, 9), 1, 16385, 1), 6))});
    // Becomes negative when the field is taken as a signed 32-bit number.
    cases.push_back({"negative width", make_png(ihdr(0x80000000u, 1, 8, 0), good_idat)});
    // Multiplying these two sizes overflows, so they have to be refused before a buffer size is
    // computed from them.
    cases.push_back({"huge both", make_png(ihdr(0xFFFFFFFFu, 0xFFFFFFFFu, 8, 6), good_idat)});
    cases.push_back({"colour type 5", make_png(ihdr(3, 2, 8, 5), good_idat)});
    cases.push_back({"palette without PLTE", make_png(ihdr(3, 2, 8, 3), good_idat)});
    cases.push_back({"PLTE of two bytes", make_png(ihdr(3, 2, 8, 3), good_idat, {1, 2})});
    cases.push_back({"interlace flag", make_png(ihdr(3, 2, 8, 0, 1), good_idat)});
    cases.push_back({"filter type 5", [&] {
                         Bytes raw = good_raw;
                         // The filter byte of the second row.
                         raw[4] = 5;
                         return make_png(ihdr(3, 2, 8, 0), zlib_compress(raw, 6));
                     }()});
    cases.push_back({"decodes to one byte fewer",
                     make_png(ihdr(3, 2, 8, 0), zlib_compress(Bytes(good_raw.begin(), good_raw.end() - 1), 6))});
    cases.push_back({"decodes to one byte more", [&] {
                         Bytes raw = good_raw;
                         raw.push_back(0);
                         return make_png(ihdr(3, 2, 8, 0), zlib_compress(raw, 6));
                     }()});
    cases.push_back({"bad zlib header", [&] {
                         Bytes z = good_idat;
                         // Changes the method from 8 to 9. It also adds 256 to the header value,
                         // which is no longer a multiple of 31.
                         z[0] = 0x79;
                         return make_png(ihdr(3, 2, 8, 0), z);
                     }()});
    cases.push_back({"bad DEFLATE block type", [&] {
                         Bytes z = good_idat;
                         // z[2] is the first byte after the zlib header. Its bits 1 and 2 hold the
                         // block type, and setting both gives the reserved type 3.
                         z[2] |= 0x06;
                         return make_png(ihdr(3, 2, 8, 0), z);
                     }()});
    // Takes the four trailer bytes and two bytes of block data.
    cases.push_back({"IDAT cut short", make_png(ihdr(3, 2, 8, 0), Bytes(good_idat.begin(), good_idat.end() - 6))});
    // The size is within the cap and needs 16384 * 4 = 65536 bytes of rows, but the stream decodes
    // to eight.
    cases.push_back({"claims more rows than the data", make_png(ihdr(3, 16384, 8, 0), good_idat)});

    TempDir dir("rivo2_png");
    std::string path = (dir / "bad.png").string();
    {
        // The unchanged file must read first. Otherwise the cases below could all fail for a
        // reason they share and prove nothing.
        write_file(path, good);
        Decoded d = read_png(path);
        ASSERT_EQ(d.rc, 0) << "the baseline must read";
        EXPECT_EQ(d.pixels, expected_rgba(PNG_COLOR_TYPE_GRAY, grey, {}));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(path, c.file);
        Decoded d = read_png(path);
        EXPECT_EQ(d.rc, -1);
        EXPECT_TRUE(d.null_on_failure);
    }
}

TEST(PngRead, BadArguments) {
    TempDir dir("rivo2_png");
    std::string path = (dir / "ok.png").string();
    uint32_t px = 0xFFFFFFFFu;
    ASSERT_EQ(psp_tex_png_write(path.c_str(), &px, 1, 1), 0);
    // Set to a non-null value again before the calls that are expected to clear it, as the null
    // from an earlier call would hide a missing reset.
    uint32_t* out = reinterpret_cast<uint32_t*>(uintptr_t(1));
    int w = 0, h = 0;
    EXPECT_EQ(psp_tex_png_read(nullptr, &out, &w, &h), -1);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<uint32_t*>(uintptr_t(1));
    EXPECT_EQ(psp_tex_png_read(path.c_str(), &out, nullptr, &h), -1);
    EXPECT_EQ(out, nullptr);
    // out is already null from the call before, so only the return value is tested here.
    EXPECT_EQ(psp_tex_png_read(path.c_str(), &out, &w, nullptr), -1);
    EXPECT_EQ(psp_tex_png_read(path.c_str(), nullptr, &w, &h), -1);
    std::string missing = (dir / "missing.png").string();
    EXPECT_EQ(psp_tex_png_read(missing.c_str(), &out, &w, &h), -1);
    EXPECT_EQ(psp_tex_png_read(dir.path().c_str(), &out, &w, &h), -1); // a folder
    EXPECT_EQ(out, nullptr);
}

} // namespace
