// Writes the seed corpus of fuzz_inflate: zlib-made raw, zlib and gzip
// streams of the generated data kinds, each behind the fuzz target's three
// selector bytes (capacity 64 KiB + remainder, entry, output address).
#include "inflate_fixture.h"

#include "zlib_encode.h"

#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> compress(const std::vector<uint8_t>& data, int level, int strategy, int window_bits) {
    return zlib_encode::compress(data, level, window_bits, strategy);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_inflate_seedgen <seed directory>\n");
        return 2;
    }
    struct Setting {
        int level, strategy;
    };
    static const Setting settings[] = {{0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY}, {6, Z_DEFAULT_STRATEGY},
                                       {9, Z_DEFAULT_STRATEGY}, {6, Z_FIXED},            {6, Z_HUFFMAN_ONLY},
                                       {6, Z_RLE}};
    // Selector byte 2: entry in bits 2-3 (0 raw, 2 zlib, 3 gzip).
    static const struct {
        int window_bits;
        uint8_t selector;
    } containers[] = {{-15, 0x00}, {15, 0x08}, {31, 0x0C}, {-15, 0x10}};
    int n = 0;
    for (int kind = 0; kind < 4; ++kind) {
        const std::vector<uint8_t> data = inflate_fixture::make_data((inflate_fixture::Kind)kind, 3000 + 1000 * kind, 9);
        for (const Setting& s : settings)
            for (const auto& c : containers) {
                std::vector<uint8_t> file = {0x00, 0x40, c.selector}; // capacity 1 KiB
                file[0] = (uint8_t)((data.size() + 100) >> 12);
                file[1] = (uint8_t)(((data.size() + 100) >> 4) & 0xFF);
                const std::vector<uint8_t> z = compress(data, s.level, s.strategy, c.window_bits);
                file.insert(file.end(), z.begin(), z.end());
                const std::string name = std::string(argv[1]) + "/seed" + std::to_string(n++);
                FILE* f = std::fopen(name.c_str(), "wb");
                if (!f) return 1;
                std::fwrite(file.data(), 1, file.size(), f);
                std::fclose(f);
            }
    }
    return 0;
}
