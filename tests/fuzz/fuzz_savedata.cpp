// libFuzzer target for the savedata stand-in's read path: a save file of any
// size under the memory-stick folder, read by one of the read or size modes
// into a guest buffer of a size the input chooses. Byte 0 picks the mode,
// byte 1 the file (the game's RIV2DAT or DATA.BIN) and whether the content is
// cut or padded to one whole game image (the party-map path), bytes 2-5 the
// buffer size. Checked: no crash, no host read or write outside guest
// memory; the data-size field never exceeds the buffer, and nothing past the
// buffer changes.
#include "fuzz_support.h"

#include "frontend/hooks.h"
#include "frontend/save_profiles.h"
#include "runtime/hle/io.h"
#include "runtime/hle/savedata.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kParams = 0x08800000;
constexpr uint32_t kBuf = 0x08810000;
constexpr uint32_t kFreeRec = 0x09000000; // past the largest buffer and its guard
constexpr uint32_t kUsedRec = 0x09000100;
constexpr uint32_t kMaxBuffer = 0x00600000; // up to 6 MB, past the end of the mark
constexpr uint32_t kGuard = 64;
constexpr uint8_t kMark = 0xA5;
constexpr uint32_t kModes[] = {0, 2, 4, 14, 15, 16, 7, 21, 22};

void plant_name(uint32_t at, size_t field, const char* name) {
    std::vector<uint8_t> z(field, 0);
    std::memcpy(z.data(), name, std::min(std::strlen(name), field));
    psp_mem_write_block(at, z.data(), z.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_stdout();
    fuzz::guest_memory();
    const fuzz::fs::path& root = fuzz::scratch("fuzz_savedata");
    rivo_frontend_install_hooks();
    rivo_save_init((root / "profiles").c_str(), 1);
    if (psp_io_set_root(root.c_str()) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    const uint32_t mode = kModes[data[0] % (sizeof kModes / sizeof kModes[0])];
    const bool game_file = (data[1] & 1) != 0;
    const uint32_t buffer_size = fuzz::word_at(data, size, 2) % kMaxBuffer;
    std::vector<uint8_t> content(data + 6, data + size);
    if (data[1] & 2) content.resize(RIVO_SAVE_IMAGE_SIZE, data[1]);
    const fuzz::fs::path file =
        fuzz::scratch_root() / "ms/PSP/SAVEDATA/QKTZ04183" / (game_file ? "RIV2DAT" : "DATA.BIN");
    fuzz::write_file(file, content.data(), content.size());

    savedata_reset();
    std::vector<uint8_t> fill(1500, 0);
    psp_mem_write_block(kParams, fill.data(), fill.size());
    const uint32_t head[2] = {0xDEADBEEF, mode};
    psp_mem_write_block(kParams + 44, head, sizeof head);
    plant_name(kParams + 60, 16, "QKTZ04183");
    plant_name(kParams + 76, 24, "<>");
    plant_name(kParams + 100, 16, game_file ? "RIV2DAT" : "");
    const uint32_t buf[3] = {kBuf, buffer_size, 0};
    psp_mem_write_block(kParams + 116, buf, sizeof buf);
    const uint32_t recs[2] = {kFreeRec, kUsedRec};
    psp_mem_write_block(kParams + 1484, recs, sizeof recs);
    std::vector<uint8_t> guard(kGuard, kMark);
    psp_mem_write_block(kBuf + buffer_size, guard.data(), guard.size());

    psp_cpu.gpr[PSP_A0] = kParams;
    hle_SavedataInitStart();

    if (psp_read32(kParams + 124) > buffer_size) std::abort();
    for (uint32_t i = 0; i < kGuard; ++i)
        if (psp_read8(kBuf + buffer_size + i) != kMark) std::abort();
    return 0;
}
