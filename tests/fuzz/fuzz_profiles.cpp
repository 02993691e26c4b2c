// libFuzzer target for what the save profiles read from outside: the disc's
// MSICON.pak that seeds missing party maps, and the profile slot files whose
// image the profile list checks. The first byte picks the reader. Checked:
// no crash, no read outside the file; an image whose maps carry the marker
// is not seeded again; a slot's name is printable
// ASCII of at most 31 characters.
#include "fuzz_support.h"

#include "frontend/save_profiles.h"

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> g_image(RIVO_SAVE_IMAGE_SIZE);
constexpr size_t kMapsOffset = 1864; // the six party maps, the first starting with the marker

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_stdout();
    const fuzz::fs::path& root = fuzz::scratch("fuzz_profiles");
    rivo_save_init(root.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const fuzz::fs::path& root = fuzz::scratch_root();
    if ((data[0] & 1) == 0) {
        fuzz::write_file(root / "disc/PSP_GAME/USRDIR/MSICON.pak", data + 1, size - 1);
        std::fill(g_image.begin(), g_image.end(), 0);
        const int r = rivo_save_ensure_party_maps(g_image.data(), g_image.size(), root.c_str());
        if (r != 1 && r != -1) std::abort();
        // A seed that failed may leave the maps it wrote (kept as the game's
        // loader expects); an image whose first map now starts with the
        // marker is not seeded again.
        static const uint8_t kMarker[4] = {'M', 'P', 0, 0};
        if (std::memcmp(g_image.data() + kMapsOffset, kMarker, 4) == 0 &&
            rivo_save_ensure_party_maps(g_image.data(), g_image.size(), root.c_str()) != 0)
            std::abort();
        return 0;
    }
    // A slot file: the bytes as they are, or cut or padded to one image so
    // the checks behind the size test run.
    std::vector<uint8_t> file(data + 1, data + size);
    if (data[0] & 2) file.resize(RIVO_SAVE_IMAGE_SIZE, data[0]);
    const int slot = 1 + (data[0] >> 2) % RIVO_SAVE_SLOTS;
    char name[64];
    std::snprintf(name, sizeof name, "ms/PSP/SAVEDATA/QKTZ04183/RIV2DAT_slot%d", slot);
    fuzz::write_file(root / name, file.data(), file.size());
    SaveSlotInfo info{};
    if (rivo_save_get_slot_info(slot, &info) != 0) std::abort();
    if (info.exists != (file.size() == RIVO_SAVE_IMAGE_SIZE)) std::abort();
    const size_t len = strnlen(info.name, sizeof info.name);
    if (len == sizeof info.name) std::abort();
    for (size_t i = 0; i < len; ++i)
        if (info.name[i] < 32 || info.name[i] > 126) std::abort();
    return 0;
}
