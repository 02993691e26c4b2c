// libFuzzer target for the PNG reader and its inflater: any bytes as a PNG
// file. Besides the sanitizers' checks, a picture that reads must agree with
// the header-only size query, and must survive a write and a second read
// unchanged.
#include "fuzz_memfile.h"
#include "graphics/png.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_png: %s\n", what);
    std::abort();
}

// The writer replaces its target through a file beside it, which a memfd
// cannot have: the round trip goes through a folder of this process's own.
class OutFile {
public:
    OutFile() {
        const char* tmp = std::getenv("TMPDIR");
        std::snprintf(dir_, sizeof dir_, "%s/fuzz_png_XXXXXX", tmp && tmp[0] ? tmp : "/tmp");
        if (!mkdtemp(dir_)) fail("cannot make the output folder");
        std::snprintf(path_, sizeof path_, "%s/out.png", dir_);
    }
    ~OutFile() {
        unlink(path_);
        rmdir(dir_);
    }
    const char* path() const { return path_; }

private:
    char dir_[512];
    char path_[600];
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzMemFile in("fuzz_png_in");
    static OutFile out;
    in.set(data, size);

    uint32_t* px = reinterpret_cast<uint32_t*>(1);
    int w = -1, h = -1;
    if (psp_tex_png_read(in.path(), &px, &w, &h) != 0) {
        if (px) fail("a failed read left a picture");
        return 0;
    }
    if (!px || w < 1 || h < 1 || w > PSP_PNG_MAX_DIM || h > PSP_PNG_MAX_DIM) fail("bad picture from a read");

    int iw = 0, ih = 0;
    if (psp_tex_png_info(in.path(), &iw, &ih) != 0 || iw != w || ih != h)
        fail("the size query disagrees with the reader");

    // The writer stores the picture uncompressed: keep the round trip small.
    if ((uint64_t)w * (uint64_t)h <= (1u << 18)) {
        if (psp_tex_png_write(out.path(), px, w, h) != 0) fail("cannot write a picture that was read");
        uint32_t* back = nullptr;
        int bw = 0, bh = 0;
        if (psp_tex_png_read(out.path(), &back, &bw, &bh) != 0) fail("cannot read back a written picture");
        if (bw != w || bh != h || std::memcmp(back, px, (size_t)w * (size_t)h * 4) != 0)
            fail("the picture changed through a write and read");
        std::free(back);
    }
    std::free(px);
    return 0;
}
