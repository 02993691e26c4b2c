// libFuzzer target for the ".qvtx" reader: any bytes as a file, through the
// header check and the whole-file read, and for BC7 payloads through the
// block codec. The reader must agree with the header check and hand back
// exactly the payload bytes of the file.
#include "fuzz_memfile.h"
#include "graphics/qvtx.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_qvtx: %s\n", what);
    std::abort();
}

// Unpacking then packing a block must give its bytes back: texel 0's index
// always fits its 3 bits after unpacking, so nothing is swapped.
void check_blocks(const uint8_t* blocks, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        Bc7Mode6Block b;
        if (psp_bc7_unpack_mode6(blocks + i * 16, &b) != 0) continue;
        uint8_t again[16];
        psp_bc7_pack_mode6(&b, again);
        if (std::memcmp(again, blocks + i * 16, 16) != 0) fail("a block changed through unpack and pack");
    }
}

void check_bc7(const uint8_t* payload, size_t size, int w, int h) {
    check_blocks(payload, size / 16 < 64 ? size / 16 : 64);
    std::vector<uint32_t> px((size_t)w * (size_t)h);
    if (psp_bc7_decode(payload, w, h, px.data()) != 0) return;
    // The encoder on whatever colours came out; keep it to small pictures.
    if (px.size() > 4096) return;
    std::vector<uint8_t> blocks(size);
    psp_bc7_encode(px.data(), w, h, blocks.data());
    std::vector<uint32_t> again(px.size());
    if (psp_bc7_decode(blocks.data(), w, h, again.data()) != 0) fail("the encoder wrote a block it cannot decode");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzMemFile in("fuzz_qvtx_in");
    in.set(data, size);

    QvtxHeader hd;
    const int parsed = psp_qvtx_parse_header(data, size, &hd);

    int fmt = -1, w = -1, h = -1;
    uint8_t* payload = reinterpret_cast<uint8_t*>(1);
    size_t n = 1;
    const int read = psp_qvtx_read(in.path(), &fmt, &w, &h, &payload, &n);
    if (read != 0) {
        if (payload || n != 0) fail("a failed read left a payload");
        if (parsed == 0 && size >= PSP_QVTX_HEADER_SIZE + psp_qvtx_payload_size((int)hd.width, (int)hd.height))
            fail("a complete file with a good header did not read");
        return 0;
    }
    if (parsed != 0) fail("a file read although its header is refused");
    if (fmt != hd.format || (uint32_t)w != hd.width || (uint32_t)h != hd.height) fail("header fields differ");
    if (n != psp_qvtx_payload_size(w, h) || n > size - PSP_QVTX_HEADER_SIZE) fail("wrong payload size");
    if (std::memcmp(payload, data + PSP_QVTX_HEADER_SIZE, n) != 0) fail("payload differs from the file");
    if (fmt == PSP_QVTX_BC7) check_bc7(payload, n, w, h);
    std::free(payload);
    return 0;
}
