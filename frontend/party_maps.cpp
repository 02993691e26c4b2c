// The six initial party maps that a save image without them receives from
// the disc: MSICON.pak is a ZC container around an AC archive, whose member
// MapInit.arc is again a ZC container around an AC archive of six ZC maps.
//
// The disc file comes from outside the program: every offset and length is
// checked in 64 bits against the bytes actually held, so no 32-bit sum can
// wrap past a limit.
#include "frontend/save_profiles.h"
#include "platform/regular_file.h"

#include "graphics/png.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

namespace {

constexpr uint32_t kMapInitKey = 0x4A690AA0;
constexpr size_t kMapsOffset = 1864;
constexpr size_t kMapSize = 16392;
constexpr int kMapCount = 6;
constexpr uint64_t kOuterMin = 32;
constexpr uint64_t kOuterMax = 4194304;
constexpr uint64_t kMapInitMax = 1048576;
constexpr size_t kPathMax = 1200;

// A legitimate MSICON.pak is at most its 4 MiB content plus the zlib
// framing; a much larger file is refused before it is read.
constexpr long kDiscFileMax = 64L * 1024 * 1024;

constexpr uint8_t kMarker[4] = {'M', 'P', 0, 0};

uint32_t rd32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

uint16_t rd16(const uint8_t* p) {
    return (uint16_t)(p[0] | p[1] << 8);
}

bool is_zc(const uint8_t* p) {
    return p[0] == 'Z' && p[1] == 'C';
}

bool is_ac(const uint8_t* p) {
    return p[0] == 'A' && p[1] == 'C';
}

int read_capped(const char* path, long max, uint8_t** data, size_t* size) {
    if (!path || !data || !size) return -1;
    FILE* f = rivo_open_user_file(path, "rb", "disc file");
    if (!f) return -1;
    // A folder opens too, and its end position is no length.
    struct stat st{};
    long length = -1;
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && std::fseek(f, 0, SEEK_END) == 0)
        length = std::ftell(f);
    uint8_t* buffer = nullptr;
    bool ok = length > 0 && length <= max && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) buffer = (uint8_t*)std::malloc((size_t)length);
    ok = ok && buffer && std::fread(buffer, 1, (size_t)length, f) == (size_t)length;
    std::fclose(f);
    if (!ok) {
        std::free(buffer);
        return -1;
    }
    *data = buffer;
    *size = (size_t)length;
    return 0;
}

// The outer container's content, a fresh buffer of *length bytes.
uint8_t* unpack_outer(const char* path, size_t* length) {
    uint8_t* file = nullptr;
    size_t file_len = 0;
    if (read_capped(path, kDiscFileMax, &file, &file_len) != 0) return nullptr;
    uint8_t* out = nullptr;
    const uint64_t unpacked = file_len >= 16 ? rd32(file + 4) : 0;
    if (file_len >= 16 && is_zc(file) && unpacked >= kOuterMin && unpacked <= kOuterMax)
        out = (uint8_t*)std::malloc((size_t)unpacked);
    if (out) {
        bool ok = false;
        if (file[2] == 1) ok = inflate_zlib(file + 8, file_len - 8, out, (size_t)unpacked) == 0;
        else if (file[2] == 0 && (uint64_t)file_len >= unpacked + 8) {
            std::memcpy(out, file + 8, (size_t)unpacked);
            ok = true;
        }
        if (!ok) {
            std::free(out);
            out = nullptr;
        }
    }
    std::free(file);
    *length = (size_t)unpacked;
    return out;
}

// MapInit.arc inside the outer archive: offset and length of the member.
bool find_map_init(const uint8_t* outer, uint64_t outer_len, uint64_t* offset, uint64_t* length) {
    if (!is_ac(outer)) return false;
    const uint32_t count = rd16(outer + 2);
    if (count == 0) return false;
    for (uint64_t i = 0; i < count && 8 + 12 * (i + 1) <= outer_len; ++i) {
        const uint8_t* entry = outer + 8 + 12 * i;
        if (rd32(entry) != kMapInitKey) continue;
        *offset = rd32(entry + 4);
        *length = rd32(entry + 8);
        return true;
    }
    return false;
}

// The inner archive: in place for a stored member, else inflated into
// *owned, which the caller frees.
const uint8_t* unpack_map_init(const uint8_t* member, uint64_t length, uint64_t* inner_len, uint8_t** owned) {
    *owned = nullptr;
    const uint64_t unpacked = rd32(member + 4);
    *inner_len = unpacked;
    if (member[2] == 0 && length >= unpacked + 8) return member + 8;
    // Too small for an archive: refused before anything is allocated.
    if (member[2] != 1 || unpacked > kMapInitMax || unpacked < 16) return nullptr;
    uint8_t* out = (uint8_t*)std::malloc((size_t)unpacked);
    if (!out || inflate_zlib(member + 8, (size_t)(length - 8), out, (size_t)unpacked) != 0) {
        std::free(out);
        return nullptr;
    }
    *owned = out;
    return out;
}

// Writes the maps of the inner archive into the image; the number seeded.
int seed_maps(uint8_t* image, const uint8_t* inner, uint64_t inner_len) {
    if (inner_len < 16 || !is_ac(inner)) return -1;
    uint64_t used = rd16(inner + 2);
    if (used == 0) return -1;
    if (used > kMapCount) used = kMapCount;
    if (used > (inner_len - 8) / 12) used = (inner_len - 8) / 12;
    int seeded = 0;
    for (uint64_t k = 0; k < used; ++k) {
        const uint8_t* entry = inner + 8 + 12 * k;
        const uint64_t offset = rd32(entry + 4);
        const uint64_t length = rd32(entry + 8);
        if (length < 12 || offset + length > inner_len) continue;
        const uint8_t* member = inner + offset;
        const uint64_t unpacked = rd32(member + 4);
        if (!is_zc(member) || unpacked > kMapSize) continue;
        uint8_t* map = image + kMapsOffset + kMapSize * k;
        std::memset(map, 0, kMapSize);
        if (member[2] == 0 && length >= unpacked + 8) {
            std::memcpy(map, member + 8, (size_t)unpacked);
            ++seeded;
        } else if (member[2] == 1) {
            if (inflate_zlib(member + 8, (size_t)(length - 8), map, (size_t)unpacked) == 0) ++seeded;
            // A stream that broke off leaves no half map behind.
            else std::memset(map, 0, kMapSize);
        }
    }
    return seeded;
}

} // namespace

int read_entire_file(const char* path, uint8_t** data, size_t* size) {
    return read_capped(path, LONG_MAX, data, size);
}

int rivo_save_ensure_party_maps(uint8_t* image, size_t size, const char* data_folder) {
    if (!image || size != RIVO_SAVE_IMAGE_SIZE) return -1;
    if (std::memcmp(image + kMapsOffset, kMarker, sizeof kMarker) == 0) return 0;
    const char* root = data_folder && data_folder[0] ? data_folder : rivo_save_data_root();
    char path[kPathMax];
    const int n = std::snprintf(path, sizeof path, "%s/disc/PSP_GAME/USRDIR/MSICON.pak", root);
    if (n < 0 || (size_t)n >= sizeof path) return -1;

    size_t outer_len = 0;
    uint8_t* outer = unpack_outer(path, &outer_len);
    if (!outer) return -1;
    int result = -1;
    uint64_t offset = 0, length = 0;
    if (find_map_init(outer, outer_len, &offset, &length) && length >= 16 && offset + length <= outer_len &&
        is_zc(outer + offset)) {
        uint64_t inner_len = 0;
        uint8_t* owned = nullptr;
        const uint8_t* inner = unpack_map_init(outer + offset, length, &inner_len, &owned);
        if (inner && seed_maps(image, inner, inner_len) == kMapCount) result = 1;
        std::free(owned);
    }
    std::free(outer);
    return result;
}
