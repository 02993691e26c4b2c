#include "runtime/hle/savedata.h"

#include "platform/file_replace.h"
#include "platform/regular_file.h"
#include "runtime/guest.h"
#include "runtime/hle.h"
#include "runtime/hle/game_handlers.h"
#include "runtime/hle/io.h"
#include "runtime/memory.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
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

// The profiles' hooks, read by the game thread; installed at start-up.
std::atomic<decltype(SaveProfileHooks::ensure_party_maps)> g_ensure_party_maps{nullptr};
std::atomic<decltype(SaveProfileHooks::on_game_write)> g_on_game_write{nullptr};
std::atomic<decltype(SaveProfileHooks::game_write_done)> g_game_write_done{nullptr};

int profile_ensure_party_maps(uint8_t* image, size_t size, const char* data_folder) {
    const auto f = g_ensure_party_maps.load();
    return f ? f(image, size, data_folder) : 0;
}

int profile_on_game_write(uint8_t* image, size_t size) {
    const auto f = g_on_game_write.load();
    return f ? f(image, size) : -1;
}

void profile_game_write_done(int ok) {
    if (const auto f = g_game_write_done.load()) f(ok);
}

// Parameter block offsets. The game reads the result at +28; +44, the
// result word of the header, is a reserved word that it never reads. Both
// are written, so the answer is where any reader looks.
constexpr uint32_t kOffResult = 28;
constexpr uint32_t kOffHeaderResult = 44;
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
// Where a game save that the game itself would refuse is kept before a
// save replaces it.
constexpr const char* kKeptSuffix = ".bak";
// The header that the game checks before it accepts its save at start-up.
constexpr uint32_t kGameSaveVersion = 3;
// The room a failure report needs for its cause.
constexpr size_t kCauseMax = kPathMax + 128;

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
        profile_ensure_party_maps(dest, RIVO_SAVE_IMAGE_SIZE, psp_io_root()) == 1) {
        if (savedata_write(r.path, dest, RIVO_SAVE_IMAGE_SIZE) != 0)
            psp_log("util: Savedata could not write the completed party maps back to %s\n", r.path);
        psp_mem_note_write(r.buffer, got);
    }
    psp_write32(r.params + kOffDataSize, (uint32_t)got);
    if (trace_on()) psp_log("util: Savedata READ %d bytes <- %s\n", (int)got, r.path);
    return 0;
}

// ---- failed writes ----------------------------------------------------------------

// The last failure reported, so that the game's retries of the same save do
// not fill the log: the same cause on the same path is counted until a write
// there succeeds or fails otherwise.
struct FailureRun {
    char path[kPathMax];
    char cause[kCauseMax];
    uint32_t repeats;
};
FailureRun g_failure_run{};

// A lost save must show whatever the log switches say.
void end_failure_run() {
    if (g_failure_run.path[0] && g_failure_run.repeats != 0)
        std::fprintf(stderr, "util: Savedata write to %s: the same failure %u more time%s (%s)\n",
                     g_failure_run.path, g_failure_run.repeats, g_failure_run.repeats == 1 ? "" : "s",
                     g_failure_run.cause);
    g_failure_run.path[0] = 0;
    g_failure_run.repeats = 0;
}

uint32_t store_failed(const Request& r, uint32_t error, const char* cause) {
    if (std::strcmp(g_failure_run.path, r.path) == 0 && std::strcmp(g_failure_run.cause, cause) == 0) {
        ++g_failure_run.repeats;
        return error;
    }
    end_failure_run();
    std::fprintf(stderr, "util: Savedata write failed (mode %u, res=0x%08X): %s: %s\n", r.mode, error, r.path,
                 cause);
    std::snprintf(g_failure_run.path, sizeof g_failure_run.path, "%s", r.path);
    std::snprintf(g_failure_run.cause, sizeof g_failure_run.cause, "%s", cause);
    return error;
}

void store_succeeded(const Request& r) {
    if (std::strcmp(g_failure_run.path, r.path) == 0) end_failure_run();
}

// ---- keeping a save the game would refuse -----------------------------------------

uint32_t le32(const uint8_t* p) { return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

enum class Previous { none, accepted, other, not_a_file };

// What a save at path would replace. O_NONBLOCK: a pipe of that name must
// not stall the game.
Previous previous_save(const char* path) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // ENOTDIR: a file where a folder should be, which the write reports.
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? Previous::none : Previous::other;
    struct stat st{};
    uint8_t head[8];
    Previous kind = Previous::other;
    if (fstat(fd, &st) == 0) {
        if (!S_ISREG(st.st_mode))
            kind = Previous::not_a_file;
        else if ((uint64_t)st.st_size == RIVO_SAVE_IMAGE_SIZE &&
                 pread(fd, head, sizeof head, 0) == (ssize_t)sizeof head && le32(head) == kGameSaveVersion &&
                 le32(head + 4) == RIVO_SAVE_IMAGE_SIZE)
            kind = Previous::accepted;
    }
    close(fd);
    return kind;
}

// Copies from into the new file to, whole and on disk, or fails with errno
// set and to removed.
int copy_file(const char* from, const char* to) {
    FILE* in = std::fopen(from, "rb");
    if (!in) return -1;
    FILE* out = std::fopen(to, "wb");
    if (!out) {
        const int cause = errno;
        std::fclose(in);
        errno = cause;
        return -1;
    }
    // One request at a time holds the baton, so one buffer serves all.
    static char chunk[64 * 1024];
    bool ok = true;
    int cause = 0;
    size_t got;
    while (ok && (got = std::fread(chunk, 1, sizeof chunk, in)) > 0) ok = std::fwrite(chunk, 1, got, out) == got;
    ok = ok && !std::ferror(in) && std::fflush(out) == 0 && fsync(fileno(out)) == 0;
    if (!ok) cause = errno;
    std::fclose(in);
    if (std::fclose(out) != 0 && ok) {
        ok = false;
        cause = errno;
    }
    if (ok) return 0;
    unlink(to);
    errno = cause;
    return -1;
}

// Whether kept already holds what the file at path holds: the same file
// (a second name made before) or a copy of the same bytes.
bool already_kept(const char* path, const char* kept) {
    struct stat a{}, b{};
    if (stat(path, &a) != 0 || stat(kept, &b) != 0 || !S_ISREG(a.st_mode) || !S_ISREG(b.st_mode)) return false;
    if (a.st_dev == b.st_dev && a.st_ino == b.st_ino) return true;
    if (a.st_size != b.st_size) return false;
    FILE* x = rivo_open_regular(path, "rb");
    FILE* y = x ? rivo_open_regular(kept, "rb") : nullptr;
    bool same = y != nullptr;
    // One request at a time holds the baton, so one pair of buffers serves all.
    static char left[16 * 1024], right[16 * 1024];
    while (same) {
        const size_t n = std::fread(left, 1, sizeof left, x);
        same = std::fread(right, 1, sizeof right, y) == n && std::memcmp(left, right, n) == 0;
        if (n < sizeof left) break;
    }
    same = same && !std::ferror(x) && !std::ferror(y) && std::fgetc(y) == EOF;
    if (x) std::fclose(x);
    if (y) std::fclose(y);
    return same;
}

// Keeps the file at path as kept, replacing an older one: a second name for
// the same data where the file system has them, else a copy. Made under a
// temporary name, so a failure leaves any older kept file as it was. 1 when
// kept already holds it (a retry of a save that failed after the keep), 0
// when it was kept now.
int keep_file(const char* path, const char* kept) {
    if (already_kept(path, kept)) return 1;
    char temp[kPathMax + 32];
    std::snprintf(temp, sizeof temp, "%s%s", kept, RIVO_TEMP_SUFFIX);
    unlink(temp);
    if (linkat(AT_FDCWD, path, AT_FDCWD, temp, AT_SYMLINK_FOLLOW) != 0 && copy_file(path, temp) != 0) return -1;
    const int renamed = std::rename(temp, kept);
    const int cause = errno;
    // A rename between two names of one file does nothing and leaves both;
    // the temporary name never outlives the keep.
    unlink(temp);
    errno = cause;
    return renamed == 0 ? 0 : -1;
}

// Before the game's save replaces a file that the game would not load (a
// save of another version, a cut or damaged one), the file is kept: the
// player may want it back, and only here does it exist. A save over an
// accepted one keeps nothing, so routine saves never replace what was kept.
// False, with the cause, when the file there cannot be kept.
bool keep_refused_save(const Request& r, char* cause, size_t capacity) {
    const Previous previous = previous_save(r.path);
    if (previous == Previous::none || previous == Previous::accepted) return true;
    if (previous == Previous::not_a_file) {
        std::snprintf(cause, capacity, "the name is taken by something that is not a file");
        return false;
    }
    char kept[kPathMax + 8];
    std::snprintf(kept, sizeof kept, "%s%s", r.path, kKeptSuffix);
    const int keep = keep_file(r.path, kept);
    if (keep < 0) {
        std::snprintf(cause, capacity, "cannot keep the file there as %s: %s", kept, std::strerror(errno));
        return false;
    }
    if (keep == 0) std::fprintf(stderr, "util: Savedata kept %s, which the game would not load, as %s\n", r.path, kept);
    return true;
}

uint32_t savedata_store(const Request& r, uint32_t error) {
    const uint32_t n = r.data_size;
    if (n == 0) return store_failed(r, error, "no data to write");
    uint8_t* src = r.buffer != 0 ? (uint8_t*)psp_mem_ptr(r.buffer, n) : nullptr;
    if (!src) return store_failed(r, error, "the data buffer is not guest memory");
    const bool game_save = n == RIVO_SAVE_IMAGE_SIZE && std::strcmp(r.file_used, kGameSaveFile) == 0;
    if (game_save) {
        char cause[kCauseMax];
        if (!keep_refused_save(r, cause, sizeof cause)) return store_failed(r, error, cause);
        // The profile copy may complete the party maps in the game's buffer.
        profile_on_game_write(src, RIVO_SAVE_IMAGE_SIZE);
        psp_mem_note_write(r.buffer, n);
    }
    const int written = savedata_write(r.path, src, n);
    const int cause = errno;
    if (game_save) profile_game_write_done(written == 0);
    if (written != 0) return store_failed(r, error, std::strerror(cause));
    store_succeeded(r);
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
    // A cut copy would create folders of another path.
    if (std::strlen(path) >= kPathMax) {
        errno = ENAMETOOLONG;
        return -1;
    }

    // Beside the file it replaces, so the final rename never crosses file
    // systems; on disk before the rename, so a crash cannot leave an empty
    // save.
    return rivo_replace_file(path, data, length, RIVO_REPLACE_DURABLE | RIVO_REPLACE_FOLDERS) == 0 ? 0 : -1;
}

void savedata_reset() {
    g_savedata_status = UTILITY_STATUS_NONE;
    g_failure_run = FailureRun{};
}

void hle_SavedataInitStart() {
    const uint32_t params = psp_cpu.gpr[PSP_A0];
    if (params != 0) {
        const uint32_t result = savedata_perform(params);
        psp_write32(params + kOffResult, result);
        psp_write32(params + kOffHeaderResult, result);
    }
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

void savedata_install_profile_hooks(const SaveProfileHooks& hooks) {
    g_ensure_party_maps.store(hooks.ensure_party_maps);
    g_on_game_write.store(hooks.on_game_write);
    g_game_write_done.store(hooks.game_write_done);
}
