// Writes the seed corpora of the fuzz_png and fuzz_qvtx libFuzzer targets:
// small valid files of every kind the readers take. Usage:
//   texfiles_seedgen <work dir>
// The work folder is emptied and gets png/seeds, png/corpus, qvtx/seeds and
// qvtx/corpus.
#include "graphics/png.h"
#include "graphics/qvtx.h"

#include "zlib_encode.h"

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

// Builds small PNG and QVTX files byte by byte and writes them below a freshly emptied work
// folder. main first saves two pictures through psp_tex_png_write, then sends a table of PngSeed
// rows through write_png, and last joins QVTX headers to BC7 or patterned ASTC payloads. PNG
// fields go through be32 because that format is big-endian, QVTX sizes through le32. Write results
// gather in one flag, so a failed file does not stop the later ones but turns the exit status to
// 1.
void be32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}
void le32(Bytes& b, uint32_t v) {
    for (int s = 0; s < 32; s += 8) b.push_back(uint8_t(v >> s));
}

// Row bytes of a test picture: every row uses the next filter type, with
// contents varied enough that the filters do not cancel out.
Bytes filtered_rows(int w, int h, int bpp) {
    Bytes raw;
    for (int y = 0; y < h; ++y) {
        // PNG numbers its row filters 0 to 4, so a picture needs five rows to use them all; the
        // 8x3 one stops at filter 2.
        raw.push_back(uint8_t(y % 5));
        for (int x = 0; x < w * bpp; ++x) raw.push_back(uint8_t(x * 37 + y * 11 + (x * y) % 7));
    }
    return raw;
}

// bpp is bytes per pixel and must agree with color at 8 bits a channel (6 takes 4, 2 takes 3, 4
// takes 2, 0 and 3 take 1); nothing checks it. idat_parts divides the data size, so it must be at
// least 1.
struct PngSeed {
    const char* name;
    int w, h;
    uint8_t color;
    int bpp;
    int strategy; // zlib strategy; -1: stored blocks only (level 0)
    int idat_parts;
};

bool write_png(const fs::path& path, const PngSeed& s) {
    const Bytes raw = filtered_rows(s.w, s.h, s.bpp);
    const int level = s.strategy < 0 ? 0 : Z_DEFAULT_COMPRESSION;
    // -1 is this table's own mark and no zlib strategy, so it is swapped for the default before
    // the call.
    const Bytes zdata = zlib_encode::compress(raw, level, 15, s.strategy < 0 ? Z_DEFAULT_STRATEGY : s.strategy);
    if (zdata.empty()) return false;

    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    bool good = std::fwrite(kSig, 1, 8, f) == 8;
    Bytes ihdr;
    be32(ihdr, (uint32_t)s.w);
    be32(ihdr, (uint32_t)s.h);
    // Bit depth 8, the colour type, then zeros for compression, filter method and no interlacing.
    for (uint8_t v : {uint8_t(8), s.color, uint8_t(0), uint8_t(0), uint8_t(0)}) ihdr.push_back(v);
    good = good && put_chunk(f, "IHDR", ihdr.data(), (uint32_t)ihdr.size()) == 0;
    // Colour type 3 needs its palette before the image data; this one has 16 RGB entries.
    if (s.color == 3) {
        Bytes plte;
        for (int i = 0; i < 16 * 3; ++i) plte.push_back(uint8_t(i * 17));
        good = good && put_chunk(f, "PLTE", plte.data(), (uint32_t)plte.size()) == 0;
    }
    // The added 1 keeps the count of chunks within idat_parts despite the rounded division: 100
    // bytes in 3 parts gives 34, 34 and 32.
    const size_t part = zdata.size() / (size_t)s.idat_parts + 1;
    for (size_t at = 0; at < zdata.size(); at += part) {
        const size_t n = zdata.size() - at < part ? zdata.size() - at : part;
        good = good && put_chunk(f, "IDAT", zdata.data() + at, (uint32_t)n) == 0;
    }
    good = good && put_chunk(f, "IEND", nullptr, 0) == 0;
    // fclose comes first so that the file is closed even after a failed write, and its result
    // catches errors in flushing buffered bytes.
    return std::fclose(f) == 0 && good;
}

bool write_bytes(const fs::path& path, const Bytes& b) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool good = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && good;
}

// The header is 16 bytes: magic, format, three zero bytes, width and height. trailing appends that
// many filler bytes after the payload.
Bytes qvtx_file(uint8_t format, int w, int h, const Bytes& payload, size_t trailing) {
    Bytes b = {'Q', 'V', 'T', 'X', format, 0, 0, 0};
    le32(b, (uint32_t)w);
    le32(b, (uint32_t)h);
    b.insert(b.end(), payload.begin(), payload.end());
    b.insert(b.end(), trailing, 0xA5);
    return b;
}

Bytes bc7_payload(int w, int h) {
    std::vector<uint32_t> px((size_t)w * (size_t)h);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t(i * 0x01050B13u) | (i % 3 ? 0xFF000000u : 0x40000000u);
    Bytes blocks(psp_qvtx_payload_size(w, h));
    psp_bc7_encode(px.data(), w, h, blocks.data());
    return blocks;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <work dir>\n", argc > 0 ? argv[0] : "texfiles_seedgen");
        return 2;
    }
    const fs::path work = argv[1];
    std::error_code ec;
    // Deletes the whole tree under the given path; a folder that does not exist yet is no error
    // here.
    fs::remove_all(work, ec);
    for (const char* sub : {"png/seeds", "png/corpus", "qvtx/seeds", "qvtx/corpus"}) fs::create_directories(work / sub);
    const fs::path png = work / "png/seeds", qvtx = work / "qvtx/seeds";
    bool ok = true;

    // Our own writer: stored blocks.
    const uint32_t one = 0x80402010u;
    // &= does not short-circuit, so the remaining files are still attempted after a failure.
    ok &= psp_tex_png_write((png / "stored_1x1.png").c_str(), &one, 1, 1) == 0;
    const uint32_t six[6] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x00000000u, 0x7F7F7F7Fu, 0xFFFFFFFFu};
    ok &= psp_tex_png_write((png / "stored_3x2.png").c_str(), six, 3, 2) == 0;

    // Every colour type, dynamic and fixed Huffman codes, split image data.
    static const PngSeed kPng[] = {
        {"rgba_dynamic.png", 8, 8, 6, 4, Z_DEFAULT_STRATEGY, 1},
        {"rgba_fixed.png", 6, 5, 6, 4, Z_FIXED, 1},
        {"rgb_split.png", 7, 6, 2, 3, Z_DEFAULT_STRATEGY, 3},
        {"grey.png", 9, 4, 0, 1, Z_HUFFMAN_ONLY, 1},
        {"grey_alpha_rle.png", 5, 5, 4, 2, Z_RLE, 1},
        {"palette.png", 8, 3, 3, 1, Z_DEFAULT_STRATEGY, 2},
        {"stored_zlib.png", 4, 4, 6, 4, -1, 1},
    };
    for (const PngSeed& s : kPng) ok &= write_png(png / s.name, s);

    ok &= write_bytes(qvtx / "bc7_8x8.qvtx", qvtx_file(PSP_QVTX_BC7, 8, 8, bc7_payload(8, 8), 0));
    ok &= write_bytes(qvtx / "bc7_5x3_trailing.qvtx", qvtx_file(PSP_QVTX_BC7, 5, 3, bc7_payload(5, 3), 7));
    Bytes astc(psp_qvtx_payload_size(6, 4));
    for (size_t i = 0; i < astc.size(); ++i) astc[i] = uint8_t(i * 29 + 3);
    ok &= write_bytes(qvtx / "astc_6x4.qvtx", qvtx_file(PSP_QVTX_ASTC4X4, 6, 4, astc, 0));

    if (!ok) std::fprintf(stderr, "texfiles_seedgen: cannot write into %s\n", work.c_str());
    return ok ? 0 : 1;
}
