// libFuzzer target for the disc's start-sector list and the raw disc reads it
// steers: the input is disc_lba.txt, read as the data folder is set, then
// raw reads of any length at sectors around each archive's start. Checked:
// no crash, no read or write past the buffer; a read gives at most what was
// asked and moves the sector by the sectors it gave.
#include "fuzz_support.h"

#include "runtime/hle/io.h"

#include <vector>

namespace {

constexpr uint32_t kSector = PSP_IO_SECTOR;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const fuzz::fs::path& root = fuzz::scratch("fuzz_disc");
    psp_io_init();
    if (psp_io_set_root(root.c_str()) != 0) std::abort();
    // Each archive a few sectors long, so reads find data.
    std::vector<uint8_t> body(5 * kSector + 100, 0x5A);
    for (int i = 0; i < PSP_IO_DISC_ARCHIVES; ++i) {
        char host[PSP_IO_HOST_PATH];
        if (psp_io_map_path(psp_io_disc_archives()[i].guest_path, host) != 0) std::abort();
        fuzz::write_file(host, body.data(), body.size() - (size_t)i * 700);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::fs::path& root = fuzz::scratch_root();
    fuzz::write_file(root / "disc_lba.txt", data, size);
    psp_io_init();
    if (psp_io_set_root(root.c_str()) != 0) std::abort();
    const uint32_t length = size ? (uint32_t)data[size - 1] * 97 + 1 : 2048;
    std::vector<uint8_t> buffer(length);
    for (int i = 0; i < PSP_IO_DISC_ARCHIVES; ++i) {
        const uint64_t start = psp_io_disc_archives()[i].start_sector;
        for (uint64_t delta : {0ull, 1ull, 4ull, 6ull, ~0ull}) {
            uint64_t sector = start + delta;
            const uint64_t before = sector;
            const size_t got = psp_io_raw_read(&sector, buffer.data(), length);
            if (got > length) std::abort();
            if (sector - before != (got + kSector - 1) / kSector) std::abort();
        }
    }
    return 0;
}
