// Texture-file reading against the common libraries, on one 512x512 RGBA
// picture of the kind texture packs hold (smooth gradients, hard-edged
// shapes, a little noise), written by libpng at zlib's default level with
// libpng's own filter choice:
// - BM_Inflate: the PNG's joined IDAT stream into its filtered rows, by our
//   inflater, zlib's inflate and libdeflate;
// - BM_PngDecode: the whole file to RGBA8, by psp_tex_png_read and libpng.
// Both report bytes_per_second over the decoded bytes. BM_InflateVsPeer and
// BM_PngDecodeVsPeer run ours and one peer (row i: table entry i) paired in
// each iteration; their ratio, ours / peer, holds while the shared machine's
// load changes. psp_tex_png_read's time includes its own megabyte-sized
// buffers, which glibc serves from the heap or from fresh pages depending on
// what ran before, so its figure alone can move by a millisecond or so
// between runs.
//
// Our reader checks neither the chunk CRCs nor the stream's Adler-32, so the
// peers it is weighed against skip them too: zlib and libdeflate inflate the
// stream's body raw, libpng runs with both checks off. The rows named
// ..._with_adler32 / ..._with_crc_and_adler32 are the libraries' usual
// checked calls, kept to show what the checks cost.
#include "paired.h"
#include "graphics/png.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int PIC_W = 512, PIC_H = 512;
constexpr size_t FILTERED_BYTES = size_t(PIC_H) * (size_t(PIC_W) * 4 + 1);

[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "bench_texfiles: %s\n", what);
    std::abort();
}

std::vector<uint32_t> make_picture() {
    std::vector<uint32_t> px(size_t(PIC_W) * PIC_H);
    uint32_t noise = 0x12345678u;
    for (int y = 0; y < PIC_H; ++y) {
        for (int x = 0; x < PIC_W; ++x) {
            noise = noise * 1664525u + 1013904223u;
            uint32_t r = uint32_t(x) / 2, g = uint32_t(y) / 2, b = uint32_t(x + y) / 4, a = 255;
            const int cx = x - 256, cy = y - 200;
            if (cx * cx + cy * cy < 120 * 120) r = 230, g = 200 - uint32_t(y) / 8, b = 40; // disc
            if ((x / 64 + y / 64) % 5 == 0) a = 0, r = g = b = 0;                       // cut-outs
            if (y > 400) r = g = b = 90;                                                 // flat band
            const uint32_t n = (noise >> 29) & 3u; // sensor-like noise in the low bits
            r = (r + n) & 255, g = (g + n) & 255, b = (b + n) & 255;
            px[size_t(y) * PIC_W + size_t(x)] = r | g << 8 | b << 16 | a << 24;
        }
    }
    return px;
}

struct Fixture {
    std::string path;
    std::vector<uint8_t> idat;
    std::vector<uint32_t> picture;
};

char g_pic_path[] = "/tmp/bench_texfiles_XXXXXX";

void write_with_libpng(const Fixture& f) {
    FILE* out = std::fopen(f.path.c_str(), "wb");
    if (!out) die("cannot create the picture file");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) die("libpng cannot write the picture");
    png_init_io(png, out);
    png_set_compression_level(png, Z_DEFAULT_COMPRESSION);
    png_set_IHDR(png, info, PIC_W, PIC_H, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < PIC_H; ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(f.picture.data() + size_t(y) * PIC_W));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(out) != 0) die("cannot finish the picture file");
}

std::vector<uint8_t> read_idat(const std::string& path) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) die("cannot open the picture file");
    std::vector<uint8_t> file;
    uint8_t buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) file.insert(file.end(), buf, buf + n);
    std::fclose(in);
    std::vector<uint8_t> idat;
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t len = uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 |
                             file[at + 3];
        if (len > file.size() - at - 12) die("bad chunk in the picture file");
        if (std::memcmp(&file[at + 4], "IDAT", 4) == 0)
            idat.insert(idat.end(), file.begin() + long(at + 8), file.begin() + long(at + 8 + len));
        at += 12 + size_t(len);
    }
    return idat;
}

const Fixture& fixture() {
    static Fixture f = [] {
        Fixture x;
        const int fd = mkstemp(g_pic_path);
        if (fd < 0) die("mkstemp failed");
        close(fd);
        std::atexit([] { std::remove(g_pic_path); });
        x.path = g_pic_path;
        x.picture = make_picture();
        write_with_libpng(x);
        x.idat = read_idat(x.path);
        return x;
    }();
    return f;
}

// ---- inflating --------------------------------------------------------------

bool inflate_ours(const std::vector<uint8_t>& in, uint8_t* out) {
    return inflate_zlib(in.data(), in.size(), out, FILTERED_BYTES) == 0;
}

// The zlib stream's deflate body, past its two-byte header; a raw decoder
// stops at the last block, before the Adler-32 trailer.
const uint8_t* body(const std::vector<uint8_t>& in) { return in.data() + 2; }
size_t body_size(const std::vector<uint8_t>& in) { return in.size() - 2; }

bool inflate_zlib_raw(const std::vector<uint8_t>& in, uint8_t* out) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(body(in));
    z.avail_in = uInt(body_size(in));
    z.next_out = out;
    z.avail_out = uInt(FILTERED_BYTES);
    const bool ok = inflate(&z, Z_FINISH) == Z_STREAM_END && z.total_out == FILTERED_BYTES;
    inflateEnd(&z);
    return ok;
}

bool inflate_zlib_uncompress(const std::vector<uint8_t>& in, uint8_t* out) {
    uLongf len = FILTERED_BYTES;
    return uncompress(out, &len, in.data(), uLong(in.size())) == Z_OK && len == FILTERED_BYTES;
}

libdeflate_decompressor* libdeflate() {
    static libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    return d;
}

bool inflate_libdeflate_raw(const std::vector<uint8_t>& in, uint8_t* out) {
    return libdeflate_deflate_decompress(libdeflate(), body(in), body_size(in), out, FILTERED_BYTES, nullptr) ==
           LIBDEFLATE_SUCCESS;
}

bool inflate_libdeflate_zlib(const std::vector<uint8_t>& in, uint8_t* out) {
    return libdeflate_zlib_decompress(libdeflate(), in.data(), in.size(), out, FILTERED_BYTES, nullptr) ==
           LIBDEFLATE_SUCCESS;
}

struct InflateCase {
    const char* name;
    bool (*run)(const std::vector<uint8_t>&, uint8_t*);
};
const InflateCase kInflaters[] = {
    {"ours", inflate_ours},
    {"zlib_inflate_raw", inflate_zlib_raw},
    {"libdeflate_deflate_raw", inflate_libdeflate_raw},
    {"zlib_uncompress_wrapped_with_adler32", inflate_zlib_uncompress},
    {"libdeflate_zlib_wrapped_with_adler32", inflate_libdeflate_zlib},
};

void BM_Inflate(benchmark::State& state) {
    const InflateCase& c = kInflaters[state.range(0)];
    const Fixture& f = fixture();
    std::vector<uint8_t> out(FILTERED_BYTES), reference(FILTERED_BYTES);
    if (!inflate_zlib_uncompress(f.idat, reference.data())) die("zlib cannot inflate the picture");
    if (!c.run(f.idat, out.data()) || out != reference) die("an inflater disagrees with zlib");
    for (auto _ : state) {
        if (!c.run(f.idat, out.data())) die("inflating failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(std::string(c.name) + ", " + std::to_string(f.idat.size()) + " -> " +
                   std::to_string(FILTERED_BYTES) + " bytes");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FILTERED_BYTES));
}
BENCHMARK(BM_Inflate)->DenseRange(0, int(std::size(kInflaters)) - 1)->Unit(benchmark::kMillisecond);

void BM_InflateVsPeer(benchmark::State& state) {
    const InflateCase& peer = kInflaters[state.range(0)];
    const Fixture& f = fixture();
    std::vector<uint8_t> ours(FILTERED_BYTES), theirs(FILTERED_BYTES);
    bool ok = true;
    paired::run(
        state, double(FILTERED_BYTES), [&] { ok = kInflaters[0].run(f.idat, ours.data()) && ok; },
        [&] { ok = peer.run(f.idat, theirs.data()) && ok; });
    if (!ok || ours != theirs) die("the inflaters disagree");
    state.SetLabel(std::string("ours vs ") + peer.name);
}
BENCHMARK(BM_InflateVsPeer)->DenseRange(1, int(std::size(kInflaters)) - 1)->Unit(benchmark::kMillisecond);

// ---- whole PNG files ----------------------------------------------------------

bool decode_ours(const std::string& path, std::vector<uint32_t>& out) {
    uint32_t* px = nullptr;
    int w = 0, h = 0;
    if (psp_tex_png_read(path.c_str(), &px, &w, &h) != 0) return false;
    const bool ok = w == PIC_W && h == PIC_H;
    if (ok) std::memcpy(out.data(), px, out.size() * 4);
    std::free(px);
    return ok;
}

// libpng's simplified reader: a file in, RGBA8 rows out, as a program that
// just wants the pixels would use it.
bool decode_libpng(const std::string& path, std::vector<uint32_t>& out) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    img.format = PNG_FORMAT_RGBA;
    const bool ok = img.width == PIC_W && img.height == PIC_H &&
                    png_image_finish_read(&img, nullptr, out.data(), 0, nullptr) != 0;
    png_image_free(&img);
    return ok;
}

// libpng's full reader with the chunk CRCs and the Adler-32 left unchecked,
// as our reader leaves them; the transforms turn any 8-bit picture into
// RGBA8 and do nothing to this one.
bool decode_libpng_unchecked(const std::string& path, std::vector<uint32_t>& out) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    volatile bool ok = false;
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, in);
        png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
        png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
        png_read_info(png, info);
        if (png_get_image_width(png, info) == PIC_W && png_get_image_height(png, info) == PIC_H &&
            png_get_interlace_type(png, info) == PNG_INTERLACE_NONE) {
            png_set_expand(png);
            png_set_strip_16(png);
            png_set_gray_to_rgb(png);
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
            png_read_update_info(png, info);
            for (int y = 0; y < PIC_H; ++y)
                png_read_row(png, reinterpret_cast<png_bytep>(out.data() + size_t(y) * PIC_W), nullptr);
            png_read_end(png, nullptr);
            ok = true;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(in);
    return ok;
}

struct DecodeCase {
    const char* name;
    bool (*run)(const std::string&, std::vector<uint32_t>&);
};
const DecodeCase kDecoders[] = {
    {"psp_tex_png_read", decode_ours},
    {"libpng_unchecked", decode_libpng_unchecked},
    {"libpng_simplified_with_crc_and_adler32", decode_libpng},
};

void BM_PngDecode(benchmark::State& state) {
    const DecodeCase& c = kDecoders[state.range(0)];
    const Fixture& f = fixture();
    std::vector<uint32_t> out(size_t(PIC_W) * PIC_H);
    if (!c.run(f.path, out) || out != f.picture) die("a decoder gives other pixels than were written");
    for (auto _ : state) {
        if (!c.run(f.path, out)) die("decoding failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(c.name);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size() * 4));
}
BENCHMARK(BM_PngDecode)->DenseRange(0, int(std::size(kDecoders)) - 1)->Unit(benchmark::kMillisecond);

void BM_PngDecodeVsPeer(benchmark::State& state) {
    const DecodeCase& peer = kDecoders[state.range(0)];
    const Fixture& f = fixture();
    std::vector<uint32_t> ours(size_t(PIC_W) * PIC_H), theirs(ours.size());
    bool ok = true;
    paired::run(
        state, double(ours.size() * 4), [&] { ok = kDecoders[0].run(f.path, ours) && ok; },
        [&] { ok = peer.run(f.path, theirs) && ok; });
    if (!ok || ours != f.picture || theirs != f.picture) die("the decoders disagree");
    state.SetLabel(std::string("psp_tex_png_read vs ") + peer.name);
}
BENCHMARK(BM_PngDecodeVsPeer)->DenseRange(1, int(std::size(kDecoders)) - 1)->Unit(benchmark::kMillisecond);

} // namespace
