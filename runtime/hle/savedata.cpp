#include "runtime/hle/savedata.h"

#include "frontend/save_profiles.h"
#include "platform/regular_file.h"
#include "runtime/guest.h"
#include "runtime/hle.h"
#include "runtime/hle/game_handlers.h"
#include "runtime/hle/io.h"
#include "runtime/memory.h"

#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

// ---- status sequence ----------------------------------------------------------

void utility_status_init_start(uint32_t* status) { *status = UTILITY_STATUS_VISIBLE; }

void utility_status_update(uint32_t* status) {
    if (*status == UTILITY_STATUS_VISIBLE) *status = UTILITY_STATUS_QUIT;
}

void utility_status_shutdown(uint32_t* status) { *status = UTILITY_STATUS_FINISHED; }

void utility_status_abort(uint32_t* status) { *status = UTILITY_STATUS_QUIT; }

uint32_t utility_status_report(uint32_t* status) {
    const uint32_t value = *status;
    if (value == UTILITY_STATUS_FINISHED) *status = UTILITY_STATUS_NONE;
    return value;
}

namespace {

// Parameter block offsets.
constexpr uint32_t kOffResult = 44;
constexpr uint32_t kOffMode = 48;
constexpr uint32_t kOffGameName = 60;
constexpr uint32_t kOffSaveName = 76;
constexpr uint32_t kOffFileName = 100;
constexpr uint32_t kOffBuffer = 116;
constexpr uint32_t kOffBufferSize = 120;
constexpr uint32_t kOffDataSize = 124;
constexpr uint32_t kOffFreeRecord = 1484;
constexpr uint32_t kOffUsedRecord = 1488;

// The game's own save gets the front-end's profile services.
constexpr const char* kGameSaveFile = "RIV2DAT";
constexpr const char* kDefaultFile = "DATA.BIN";
constexpr const char* kNoSaveName = "<>";

constexpr size_t kPathMax = 512;      // 511 characters and the NUL
constexpr size_t kFolderRaw = 64;     // game and save name, 63 characters
constexpr size_t kFolderEscaped = 192;
constexpr size_t kFileEscaped = 64;
// Beside the file it replaces, so the final rename never crosses file
// systems.
constexpr const char* kTempSuffix = ".rivo2.tmp";

constexpr uint32_t kFreeRecordSize = 19;
constexpr uint32_t kUsedRecordSize = 20;

uint32_t g_savedata_status = UTILITY_STATUS_NONE;

enum class Kind { none, read, write, remove, sizes };

// error: the result of a read or write that fails, and of any file request
// whose names cannot be used.
struct ModeRow {
    Kind kind;
    uint32_t error;
};

static const ModeRow kModes[] = {
    {Kind::read, SAVEDATA_ERR_NO_DATA},         // 0
    {Kind::write, SAVEDATA_ERR_WRITE},          // 1
    {Kind::read, SAVEDATA_ERR_NO_DATA},         // 2
    {Kind::write, SAVEDATA_ERR_WRITE},          // 3
    {Kind::read, SAVEDATA_ERR_NO_DATA},         // 4
    {Kind::write, SAVEDATA_ERR_WRITE},          // 5
    {Kind::remove, SAVEDATA_ERR_NO_DATA},       // 6
    {Kind::sizes, SAVEDATA_ERR_NO_DATA},        // 7
    {Kind::remove, SAVEDATA_ERR_NO_DATA},       // 8
    {Kind::remove, SAVEDATA_ERR_NO_DATA},       // 9
    {Kind::none, 0},                            // 10
    {Kind::none, 0},                            // 11
    {Kind::write, SAVEDATA_ERR_WRITE_LATE},     // 12
    {Kind::write, SAVEDATA_ERR_WRITE_LATE},     // 13
    {Kind::read, SAVEDATA_ERR_NO_DATA_LATE},    // 14
    {Kind::read, SAVEDATA_ERR_NO_DATA_LATE},    // 15
    {Kind::read, SAVEDATA_ERR_NO_DATA_LATE},    // 16
    {Kind::write, SAVEDATA_ERR_WRITE_LATE},     // 17
    {Kind::write, SAVEDATA_ERR_WRITE_LATE},     // 18
    {Kind::remove, SAVEDATA_ERR_NO_DATA_LATE},  // 19
    {Kind::remove, SAVEDATA_ERR_NO_DATA_LATE},  // 20
    {Kind::sizes, SAVEDATA_ERR_NO_DATA_LATE},   // 21
    {Kind::sizes, SAVEDATA_ERR_NO_DATA_LATE},   // 22
};
constexpr uint32_t kModeCount = sizeof kModes / sizeof kModes[0];

struct Request {
    uint32_t params;
    uint32_t mode;
    char game[16];
    char save[24];
    char file[16];  // as the game passed it; may be empty
    const char* file_used;
    char path[kPathMax];  // "" when the names cannot be used
    uint32_t buffer;
    uint32_t buffer_size;
    uint32_t data_size;
};

bool trace_on() { return trace_enabled("RIVO2_TRACE_UTIL") != 0; }

// A name that could leave its folder, or that the host would take as the
// folder itself ("." and, on Windows, names of dots and spaces, whose
// trailing dots and spaces are dropped).
bool steps_out(const char* name) {
    if (std::strstr(name, "..")) return true;
    for (const char* p = name; *p; ++p)
        if (*p != '.' && *p != ' ') return false;
    return true;
}

// One guest name as one host path component: separators escaped so the
// name stays inside its folder, then the characters host names cannot
// hold. False with out = "" for a name that steps out, is empty or does
// not fit whole.
bool savedata_component(const char* name, char* out, size_t capacity) {
    out[0] = 0;
    if (steps_out(name)) return false;
    char separated[kFolderEscaped];
    size_t n = 0;
    for (const char* p = name; *p; ++p) {
        if (n + 4 > sizeof separated) return false;
        if (*p == '/' || *p == '\\') {
            std::snprintf(separated + n, 4, "%%%02X", (unsigned char)*p);
            n += 3;
        } else {
            separated[n++] = *p;
        }
    }
    separated[n] = 0;
    return psp_io_escape_name(separated, out, capacity) == 0 && out[0] != 0;
}

// The save path of the request, or false with path = "". A path that does
// not fit is refused rather than cut, since a cut path names another file.
bool build_path(Request& r) {
    r.path[0] = 0;
    const char* save = std::strcmp(r.save, kNoSaveName) == 0 ? "" : r.save;
    char folder_raw[kFolderRaw];
    std::snprintf(folder_raw, sizeof folder_raw, "%s%s", r.game, save);
    char folder[kFolderEscaped];
    char file[kFileEscaped];
    if (!savedata_component(folder_raw, folder, sizeof folder)) return false;
    if (!savedata_component(r.file_used, file, sizeof file)) return false;
    const int n =
        std::snprintf(r.path, sizeof r.path, "%s/ms/PSP/SAVEDATA/%s/%s", psp_io_root(), folder, file);
    if (n < 0 || (size_t)n >= sizeof r.path) {
        r.path[0] = 0;
        return false;
    }
    return true;
}

uint32_t savedata_read(const Request& r, uint32_t error) {
    const uint32_t n = r.buffer_size;
    uint8_t* dest = n != 0 && r.buffer != 0 ? (uint8_t*)psp_mem_ptr(r.buffer, n) : nullptr;
    FILE* f = dest ? rivo_open_user_file(r.path, "rb", "save file") : nullptr;
    size_t got = 0;
    bool failed = f == nullptr;
    if (f) {
        got = std::fread(dest, 1, n, f);
        // A folder opens but does not read.
        failed = std::ferror(f) != 0;
        std::fclose(f);
        psp_mem_note_write(r.buffer, got);
    }
    if (failed) {
        if (trace_on()) psp_log("util: Savedata NO DATA (res=0x%08X) for %s\n", error, r.path);
        return error;
    }
    if (got == RIVO_SAVE_IMAGE_SIZE && std::strcmp(r.file_used, kGameSaveFile) == 0 &&
        rivo_save_ensure_party_maps(dest, RIVO_SAVE_IMAGE_SIZE, psp_io_root()) == 1) {
        if (savedata_write(r.path, dest, RIVO_SAVE_IMAGE_SIZE) != 0)
            psp_log("util: Savedata could not write the completed party maps back to %s\n", r.path);
        psp_mem_note_write(r.buffer, got);
    }
    psp_write32(r.params + kOffDataSize, (uint32_t)got);
    if (trace_on()) psp_log("util: Savedata READ %d bytes <- %s\n", (int)got, r.path);
    return 0;
}

uint32_t savedata_store(const Request& r, uint32_t error) {
    const uint32_t n = r.data_size;
    if (n == 0) return error;
    uint8_t* src = r.buffer != 0 ? (uint8_t*)psp_mem_ptr(r.buffer, n) : nullptr;
    if (src && n == RIVO_SAVE_IMAGE_SIZE && std::strcmp(r.file_used, kGameSaveFile) == 0) {
        // The profile copy may complete the party maps in the game's buffer.
        rivo_save_on_game_write(src, RIVO_SAVE_IMAGE_SIZE);
        psp_mem_note_write(r.buffer, n);
    }
    if (!src) return error;
    if (savedata_write(r.path, src, n) != 0) return error;
    if (trace_on()) psp_log("util: Savedata WROTE %u bytes -> %s\n", n, r.path);
    return 0;
}

void savedata_remove(const Request& r) {
    // unlink, not remove: a folder of that name is not the save and stays.
    unlink(r.path);
}

void savedata_sizes(const Request& r) {
    const uint32_t free_record = psp_read32(r.params + kOffFreeRecord);
    const uint32_t used_record = psp_read32(r.params + kOffUsedRecord);
    if (free_record != 0 && hle_guest_range_ok(free_record, kFreeRecordSize)) {
        psp_write32(free_record + 0, 0x8000);
        psp_write32(free_record + 4, 0x4000);
        psp_write32(free_record + 8, 0x80000);
        // The text and its NUL.
        static const char kFreeText[] = "512 MB";
        for (uint32_t i = 0; i < sizeof kFreeText; ++i)
            psp_write8(free_record + 12 + i, (uint8_t)kFreeText[i]);
    }
    if (used_record != 0 && hle_guest_range_ok(used_record, kUsedRecordSize)) {
        FILE* f = rivo_open_user_file(r.path, "rb", "save file");
        if (!f) {
            psp_write32(used_record + 0, 0);
            psp_write32(used_record + 4, 0);
            return;
        }
        struct stat st{};
        const uint64_t length = fstat(fileno(f), &st) == 0 ? (uint64_t)st.st_size : 0;
        std::fclose(f);
        const uint64_t kb = (length + 1023) / 1024;
        psp_write32(used_record + 0, (uint32_t)((kb + 31) / 32));
        psp_write32(used_record + 4, (uint32_t)kb);
        psp_write32(used_record + 16, (uint32_t)kb);
    }
}

uint32_t savedata_perform(uint32_t params) {
    Request r{};
    r.params = params;
    r.mode = psp_read32(params + kOffMode);
    psp_str(params + kOffGameName, r.game, sizeof r.game);
    psp_str(params + kOffSaveName, r.save, sizeof r.save);
    psp_str(params + kOffFileName, r.file, sizeof r.file);
    r.file_used = r.file[0] ? r.file : kDefaultFile;
    r.buffer = psp_read32(params + kOffBuffer);
    r.buffer_size = psp_read32(params + kOffBufferSize);
    r.data_size = psp_read32(params + kOffDataSize);
    const bool named = build_path(r);
    if (trace_on())
        psp_log("util: SavedataInitStart mode=%u game='%s' save='%s' file='%s' path=%s bufSize=%u "
                "dataSize=%u\n",
                r.mode, r.game, r.save, r.file, r.path, r.buffer_size, r.data_size);

    const ModeRow row = r.mode < kModeCount ? kModes[r.mode] : ModeRow{Kind::none, 0};
    if (row.kind == Kind::none) return 0;
    if (!named) {
        psp_log("util: Savedata refused names game='%s' save='%s' file='%s' (res=0x%08X)\n", r.game, r.save,
                r.file, row.error);
        return row.error;
    }
    switch (row.kind) {
    case Kind::read: return savedata_read(r, row.error);
    case Kind::write: return savedata_store(r, row.error);
    case Kind::remove: savedata_remove(r); return 0;
    case Kind::sizes: savedata_sizes(r); return 0;
    case Kind::none: break;
    }
    return 0;
}

} // namespace

int savedata_write(const char* path, const void* data, size_t length) {
    char folder[kPathMax];
    // A cut copy would create folders of another path.
    if (std::strlen(path) >= sizeof folder) return -1;
    std::strcpy(folder, path);
    if (char* slash = std::strrchr(folder, '/')) {
        *slash = 0;
        for (size_t i = 1; folder[i]; ++i) {
            if (folder[i] != '/') continue;
            folder[i] = 0;
            mkdir(folder, 0777);
            folder[i] = '/';
        }
        // Existing folders are the usual case; a real failure shows at the open.
        mkdir(folder, 0777);
    }

    char temp[kPathMax + 16];
    std::snprintf(temp, sizeof temp, "%s%s", path, kTempSuffix);
    FILE* f = std::fopen(temp, "wb");
    if (!f) return -1;
    bool ok = std::fwrite(data, 1, length, f) == length;
    ok = ok && std::fflush(f) == 0;
    // On disk before the rename, so a crash cannot leave an empty save.
    ok = ok && fsync(fileno(f)) == 0;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temp, path) != 0) {
        unlink(temp);
        return -1;
    }
    return 0;
}

void hle_SavedataInitStart() {
    const uint32_t params = psp_cpu.gpr[PSP_A0];
    if (params != 0) psp_write32(params + kOffResult, savedata_perform(params));
    utility_status_init_start(&g_savedata_status);
    psp_cpu.gpr[PSP_V0] = 0;
}

void hle_SavedataUpdate() {
    utility_status_update(&g_savedata_status);
    psp_cpu.gpr[PSP_V0] = 0;
}

void hle_SavedataShutdownStart() {
    utility_status_shutdown(&g_savedata_status);
    psp_cpu.gpr[PSP_V0] = 0;
}

void hle_SavedataGetStatus() { psp_cpu.gpr[PSP_V0] = utility_status_report(&g_savedata_status); }
