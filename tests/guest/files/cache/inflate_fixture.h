// Module tables that the DEFLATE decoder reads, planted with the values that
// make it decode the standard format, and test-data generators shared by the
// decoder's tests, its fuzz target and its benchmark. Needs only guest
// memory (no test framework).
#pragma once

#include "runtime/memory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace inflate_fixture {

// The three addresses lie in one block: the order table is at byte 6 of the image and the symbol
// table at byte 60. plant_tables therefore builds and writes them together.
constexpr uint32_t kFixedImage = 0xF1E80;
constexpr uint32_t kOrder = 0xF1E86;
constexpr uint32_t kSymbols = 0xF1EBC;

constexpr uint16_t kEndOfBlock = 0xFFE7; // -25: base -2, count nibble 7 (-2)

inline void put(uint32_t address, const void* data, size_t n) {
    if (psp_mem_write_block(address, data, n) != 0) {
        std::fprintf(stderr, "inflate fixture: cannot plant at 0x%08X\n", address);
        std::abort();
    }
}
inline void put16(uint32_t address, uint16_t v) { put(address, &v, 2); }

// Bits 0..3 of the pattern are bits 3..0 of -x in four bits.
inline uint16_t length_entry(int base, int extra) {
    // Without extra bits the low nibble stays 0: base 3 gives -48, or 0xFFD0.
    if (extra == 0) return (uint16_t)(-16 * base);
    const uint32_t n = (uint32_t)(-extra) & 15;
    // Reverses the four bits of n. For base 19 with 2 extra bits, n is 14 (1110), r is 7 (0111),
    // and the entry is -304 + 7 = -297, or 0xFED7.
    const uint32_t r = ((n & 1) << 3) | ((n & 2) << 1) | ((n & 4) >> 1) | ((n & 8) >> 3);
    return (uint16_t)(-16 * base + (int)r);
}

// The symbol entry table, the code-length order table and the fixed table
// image, overlapping as the module lays them out.
inline void plant_tables() {
    // Base lengths and extra-bit counts of DEFLATE symbols 257 to 285, in order.
    static const int k_len_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int k_len_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const int k_dist_base[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                        33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    // DEFLATE's code-length order, except that symbols 17 and 18 are stored as 19 and 27.
    static const uint8_t k_order[19] = {16, 19, 27, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    // 60 bytes before the symbol table, then two groups of 32 halfwords. Bytes that no line below
    // sets, such as 25 to 29 and 36 to 59, are planted as zero.
    uint8_t image[60 + 128] = {};
    auto h16 = [&](size_t at, uint16_t v) { std::memcpy(image + at, &v, 2); };
    h16(0, 0xFFF9); // -7
    h16(2, 50);
    h16(4, 452);
    std::memcpy(image + 6, k_order, sizeof k_order);
    h16(30, 24);
    h16(32, 200);
    h16(34, 0xFFFF);
    h16(60, kEndOfBlock);
    // Slot 0 is end of block, symbol 256, so length symbol 257 + s goes into slot 1 + s. Slots 30
    // and 31 belong to 286 and 287, which DEFLATE does not use for lengths.
    for (int s = 0; s < 29; ++s) h16(60 + 2 * (1 + s), length_entry(k_len_base[s], k_len_extra[s]));
    h16(60 + 2 * 30, 0xFFFF);
    h16(60 + 2 * 31, 0xFFFF);
    // Distances start 64 bytes after the end-of-block slot and are stored less one: code 4, base
    // 5, is planted as 4. They carry no extra-bit count.
    for (int d = 0; d < 30; ++d) h16(60 + 64 + 2 * d, (uint16_t)(k_dist_base[d] - 1));
    h16(60 + 64 + 60, 0xFFFB);
    h16(60 + 64 + 62, 0xFFFF);
    put(kFixedImage, image, sizeof image);
}

// ---- test data ------------------------------------------------------------

struct Rng {
    uint64_t s;
    uint32_t next() {
        // The state wraps modulo 2^64, and the result is its top 31 bits, because the low bits of
        // such a generator repeat quickly. Equal seeds give equal data.
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return (uint32_t)(s >> 33);
    }
};

// The order must match kind_name's array, which is indexed by these values; the seed generator
// also casts 0 to 3 to this type.
enum Kind { TEXT, RANDOM, RUNS, GRADIENT };
inline const char* kind_name(Kind k) {
    static const char* const names[] = {"text", "random", "runs", "gradient"};
    return names[k];
}

inline std::vector<uint8_t> make_data(Kind kind, size_t n, uint64_t seed = 1) {
    static const char* const words[] = {"the ",   "rhythm ", "of ",   "a ",    "beat ",  "keeps ",
                                        "time ",  "while ",  "notes ", "fall ", "down ",  "and ",
                                        "every ", "player ", "taps ",  "along ", "\n",     "score: ",
                                        "combo ", "perfect "};
    Rng r{seed};
    std::vector<uint8_t> d;
    d.reserve(n);
    // A word or a run can overshoot n, and the resize at the end cuts it off. With n = 0 the loop
    // does not run and the result is empty.
    while (d.size() < n) {
        switch (kind) {
        case TEXT: {
            const char* w = words[r.next() % 20];
            d.insert(d.end(), w, w + std::strlen(w));
            if (r.next() % 7 == 0) {
                const std::string num = std::to_string(r.next() % 100000) + " ";
                d.insert(d.end(), num.begin(), num.end());
            }
            break;
        }
        case RANDOM: d.push_back((uint8_t)r.next()); break;
        // A run is 1 to 300 copies of one byte from 0 to 3.
        case RUNS: d.insert(d.end(), 1 + r.next() % 300, (uint8_t)(r.next() % 4)); break;
        case GRADIENT: {
            const size_t i = d.size();
            // Depends on the position alone, so the seed has no effect here. Each 1024 bytes shift
            // the ramp by one: byte 1023 is 255 and byte 1024 is 1.
            d.push_back((uint8_t)((i % 256) + (i / 1024)));
            break;
        }
        }
    }
    d.resize(n);
    return d;
}

} // namespace inflate_fixture
