// libFuzzer target for the DEFLATE decoder and its gzip and zlib front ends,
// run as the game runs them: guest code on guest memory, entered through the
// dispatcher. The first three input bytes choose the output capacity, the
// entry and the output's address (one with bit 30 set among them); the
// rest is the stream. The stream and its 3 readable bytes end exactly at the
// end of guest RAM, so any read further on is a counted bad access.
#include "guest/files/cache/cache.h"
#include "inflate_fixture.h"
#include "runtime/memory.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint32_t kOut = 0x08800000;
constexpr uint32_t kPosWord = 0x08300000;
constexpr uint32_t kStackTop = 0x08F00000;
constexpr uint32_t kWork = 1344 + 64; // the decoder's work area and the containers' frames
constexpr uint32_t kGuard = 64;
constexpr uint8_t kMarker = 0xEE;
constexpr uint32_t kRamEnd = PSP_RAM_BASE + PSP_RAM_SIZE;
constexpr uint32_t kEntries[4] = {0xBE974, 0xBE974, 0xCB1D8, 0xCAED8};

void fill(uint32_t address, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) psp_write8(address + i, kMarker);
}
void expect_marked(uint32_t address, uint32_t n, const char* what) {
    for (uint32_t i = 0; i < n; ++i)
        if (psp_read8(address + i) != kMarker) {
            std::fprintf(stderr, "fuzz_inflate: write %s at 0x%08X\n", what, address + i);
            std::abort();
        }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (psp_mem_init() != 0 || psp_mem_map_module(0, 0x3000000) != 0) std::abort();
    psp_register(0xBE974, psp_func_000BE974);
    psp_register(0xCAED8, psp_func_000CAED8);
    psp_register(0xCB0FC, psp_func_000CB0FC);
    psp_register(0xCAFB0, psp_func_000CAFB0);
    psp_register(0xCB1D8, psp_func_000CB1D8);
    psp_register(0xCB2C0, psp_func_000CB2C0);
    inflate_fixture::plant_tables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 0x40000) return 0;
    // Up to 1 MiB, the capacity the file manager passes, with an odd remainder.
    const uint32_t capacity = ((uint32_t)data[0] << 12) + ((uint32_t)data[1] << 4) + (data[1] & 15);
    const uint32_t len = (uint32_t)size - 3;
    const uint32_t entry = kEntries[(data[2] >> 2) & 3];
    const uint32_t out = (data[2] & 0x10) ? (kOut | 0x40000000u) : kOut + ((data[2] >> 5) & 3);
    // The stream's alignment follows from its length.
    const uint32_t in = kRamEnd - 3 - len;
    psp_mem_write_block(in, data + 3, len);
    for (uint32_t i = 0; i < 3; ++i) psp_write8(in + len + i, 0);

    const uint32_t o = out & 0x3FFFFFFFu;
    fill(o - kGuard, kGuard);
    fill(o + capacity, kGuard);
    fill(kStackTop - kWork - kGuard, kGuard);
    fill(kStackTop, kGuard);
    psp_write32(kPosWord, 0xDEADBEEF);

    psp_cpu_reset();
    psp_cpu.gpr[PSP_SP] = kStackTop;
    psp_cpu.gpr[PSP_A0] = out;
    psp_cpu.gpr[PSP_A1] = capacity;
    psp_cpu.gpr[PSP_A2] = in;
    psp_cpu.gpr[PSP_A3] = kPosWord;
    psp_cpu.gpr[PSP_RA] = 0;
    const uint64_t bad_before = psp_mem_bad_access;
    psp_call_from_host(entry);
    const uint32_t v0 = psp_cpu.gpr[PSP_V0];

    expect_marked(o - kGuard, kGuard, "before the output buffer");
    expect_marked(o + capacity, kGuard, "past the output capacity");
    expect_marked(kStackTop - kWork - kGuard, kGuard, "below the work area");
    expect_marked(kStackTop, kGuard, "above the caller's sp");
    if (psp_cpu.gpr[PSP_SP] != kStackTop) {
        std::fprintf(stderr, "fuzz_inflate: sp not restored\n");
        std::abort();
    }
    if ((int32_t)v0 >= 0 && v0 > capacity) {
        std::fprintf(stderr, "fuzz_inflate: size %u beyond capacity %u\n", v0, capacity);
        std::abort();
    }
    // A raw stream that ended inside the input read nothing past its 3 bytes.
    if (entry == 0xBE974 && (int32_t)v0 >= 0) {
        const uint32_t pos = psp_read32(kPosWord);
        if (pos <= in + len && psp_mem_bad_access != bad_before) {
            std::fprintf(stderr, "fuzz_inflate: read past the stream's 3 bytes (ended at 0x%08X)\n", pos);
            std::abort();
        }
    }
    return 0;
}
