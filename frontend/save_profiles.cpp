// Five save profiles beside the game's single save RIV2DAT. RIV2DAT always
// holds the active profile's image: each game save is copied to the active
// profile's file, and selecting a profile puts its image in RIV2DAT and in
// the game's live save block.
//
// A save file is only ever replaced whole: the new bytes go to a fresh file
// in the same folder, which is renamed over the old one once it is on disk,
// so a failed or interrupted write leaves the old file. Operations that put
// two files in place (create, select) take the first one back when the
// second cannot follow.
//
// The window thread's operations run holding the execution baton, so the
// live save block is never copied while guest code runs; every file write
// of this module also holds g_write_lock (baton first, then the lock), which
// keeps a game save on a guest thread and a profile operation apart.
#include "frontend/save_profiles.h"
#include "platform/regular_file.h"

#include "frontend/controls_config.h"
#include "platform/file_replace.h"
#include "runtime/memory.h"
#include "runtime/threadman.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kImage = RIVO_SAVE_IMAGE_SIZE;
constexpr size_t kPathMax = 1200;
constexpr size_t kRootMax = 1024;
constexpr uint32_t kLiveBlock = 0x133C70;
constexpr size_t kNameOffset = 8;
constexpr int kNameUnits = 8;
constexpr size_t kMapsOffset = 1864;
constexpr size_t kUnlockOffset = 343556;
constexpr size_t kUnlockSize = 300;

char g_data_root[kRootMax] = "work/data";
std::atomic<int> g_active_slot{1};

// Held around every file write and removal of this module.
std::mutex g_write_lock;
// Set for good by rivo_save_quiesce; read and written under g_write_lock.
bool g_quiesced = false;

// Bytes of a fresh image; every byte not listed is 0.
struct TemplateRow {
    uint32_t offset;
    uint8_t length;
    uint8_t bytes[16];
};

static const TemplateRow kTemplate[] = {
    {0, 4, {0x03, 0x00, 0x00, 0x00}},
    {4, 4, {0x38, 0x3F, 0x05, 0x00}},
    {72, 8, {0x5E, 0x00, 0x5E, 0x00, 0x5E, 0x00, 0x65, 0x00}},
    {80, 4, {0x01, 0x00, 0x00, 0x00}},
    {84, 2, {0xC7, 0x00}},
    {1672, 4, {0x01, 0x00, 0x00, 0x00}},
    {1680, 4, {0x01, 0x00, 0x00, 0x00}},
    {1704, 3, {0x7F, 0x40, 0x7F}},
    {1716, 16, {0xC0, 0x00, 0xC0, 0x00, 0x10, 0x01, 0x10, 0x00, 0x20, 0x80, 0x20, 0x00, 0x00, 0x12, 0x00, 0x00}},
    {1732, 4, {0x00, 0x60, 0x00, 0x00}},
    {1748, 16, {0x00, 0x01, 0x00, 0x00, 0xC0, 0x00, 0xC0, 0x00, 0x10, 0x00, 0x10, 0x00, 0x20, 0x80, 0x20, 0x00}},
    {1764, 8, {0x00, 0x10, 0x00, 0x00, 0x00, 0x60, 0x00, 0x00}},
    {1772, 4, {0x00, 0x02, 0x00, 0x00}},
    {1780, 16, {0x80, 0x00, 0x80, 0x00, 0x00, 0x01, 0x00, 0x00, 0x40, 0x00, 0x40, 0x00, 0x10, 0x00, 0x10, 0x00}},
    {1796, 16, {0x20, 0x80, 0x20, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00}},
    {1812, 4, {0x00, 0x20, 0x00, 0x00}},
    {100232, 7, {'K', '0', '1', '0', '1', '0', '1'}},
    {100253, 2, {0xFF, 0xFF}},
    {342744, 4, {0x01, 0x00, 0x00, 0x00}},
    {342832, 4, {0x01, 0x00, 0x00, 0x00}},
    {342844, 4, {0x01, 0x00, 0x00, 0x00}},
    {343296, 1, {0x01}},
    {343857, 1, {0x01}},
};

// The unlock bitmap of a fresh image without full unlock.
static const TemplateRow kUnlockDefault[] = {
    {343556, 1, {0x01}},
    {343603, 12, {0x18, 0xFE, 0xFF, 0x03, 0x80, 0x03, 0x06, 0x10, 0x00, 0xC0, 0x03, 0x01}},
    {343698, 9, {0xF8, 0x3F, 0x0D, 0xE8, 0x87, 0xA0, 0x39, 0x84, 0x7F}},
    {343720, 2, {0x08, 0x80}},
    {343724, 3, {0x80, 0x00, 0x08}},
    {343730, 1, {0x80}},
    {343744, 1, {0x20}},
    {343785, 1, {0x80}},
    {343808, 10, {0xFC, 0xFF, 0x07, 0x00, 0x07, 0x0C, 0x20, 0x00, 0x80, 0x07}},
};

constexpr size_t kFillOffset = 1544;
constexpr size_t kFillLength = 126;

bool slot_ok(int slot) {
    return slot >= 1 && slot <= RIVO_SAVE_SLOTS;
}

bool main_path(char (&out)[kPathMax]) {
    const int n = std::snprintf(out, sizeof out, "%s/ms/PSP/SAVEDATA/QKTZ04183/RIV2DAT", g_data_root);
    return n >= 0 && (size_t)n < sizeof out;
}

bool slot_path(int slot, char (&out)[kPathMax]) {
    const int n = std::snprintf(out, sizeof out, "%s/ms/PSP/SAVEDATA/QKTZ04183/RIV2DAT_slot%d", g_data_root, slot);
    return n >= 0 && (size_t)n < sizeof out;
}

// A fresh buffer with the file's image; null when the file is not exactly
// one image long. The size is checked before anything is allocated.
uint8_t* read_image(const char* path) {
    FILE* f = rivo_open_user_file(path, "rb", "save file");
    if (!f) return nullptr;
    long length = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
    uint8_t* image = nullptr;
    if (length == (long)kImage && std::fseek(f, 0, SEEK_SET) == 0) image = (uint8_t*)std::malloc(kImage);
    if (image && std::fread(image, 1, kImage, f) != kImage) {
        std::free(image);
        image = nullptr;
    }
    std::fclose(f);
    return image;
}

bool has_maps(const uint8_t* image) {
    static const uint8_t kMarker[4] = {'M', 'P', 0, 0};
    return std::memcmp(image + kMapsOffset, kMarker, sizeof kMarker) == 0;
}

bool fully_unlocked(const uint8_t* image) {
    for (size_t i = 0; i < kUnlockSize; ++i)
        if (image[kUnlockOffset + i] != 0xFF) return false;
    return true;
}

void seed(uint8_t* image) {
    rivo_save_ensure_party_maps(image, kImage, g_data_root);
}

// A complete new file beside its target, on disk but not yet in place.
struct Staged {
    RivoReplace file;
};

int stage(Staged* s, const char* path, const void* data, size_t length) {
    if (rivo_replace_open(&s->file, path, RIVO_REPLACE_DURABLE | RIVO_REPLACE_FOLDERS) != 0) return -1;
    if (rivo_replace_write(&s->file, data, length) != 0) {
        rivo_replace_abort(&s->file);
        return -1;
    }
    return rivo_replace_finish(&s->file);
}

void discard(Staged* s) {
    rivo_replace_abort(&s->file);
}

int commit(Staged* s) {
    return rivo_replace_commit(&s->file);
}

const char* base_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// A write of the start-up has no caller to hand its failure to; it is said
// on standard error, as a failed save is, and the file there stays as it
// was.
void say_not_written(const char* path, int cause) {
    std::fprintf(stderr, "profiles: could not write %s: %s\n", path, std::strerror(cause));
}

void write_or_say(const char* path, const uint8_t* image) {
    if (write_entire_file(path, image, kImage) != 0) say_not_written(path, errno);
}

// ---- the update record -----------------------------------------------------
//
// A profile switch replaces the profile file (when it changes), RIV2DAT and,
// through the overlay, controls.cfg with the new active_slot; a game save
// replaces the active profile's file and then, in the savedata firmware,
// RIV2DAT. A crash between two of these would leave RIV2DAT, the profile
// files and controls.cfg telling different stories, and the next game save
// would write one profile's data into another's file. So before the first
// file is replaced a small record beside RIV2DAT names the profile that the
// update makes active and the complete new files still waiting beside
// their targets; it goes once the last file is in place. Start-up finds a
// record only after a crash and finishes that update: the waiting files go
// in place, RIV2DAT takes the profile's image, and controls.cfg the
// profile's number. Without a record nothing is changed, so a RIV2DAT the
// user placed by hand stays as it is.

constexpr const char kRecordName[] = "RIV2DAT.rivo2.update";
constexpr const char kRecordHead[] = "rivo2 profile update";
constexpr size_t kRecordMax = 4096;

// The record names a profile that controls.cfg does not name yet.
bool g_switch_pending = false;
// A game save wrote the profile file and RIV2DAT is still to follow.
bool g_game_write_open = false;

bool record_path(char (&out)[kPathMax]) {
    const int n = std::snprintf(out, sizeof out, "%s/ms/PSP/SAVEDATA/QKTZ04183/%s", g_data_root, kRecordName);
    return n >= 0 && (size_t)n < sizeof out;
}

int write_record(int active, Staged* const* staged, int count) {
    char path[kPathMax];
    if (!record_path(path)) return -1;
    char text[kRecordMax];
    int n = std::snprintf(text, sizeof text, "%s\nactive %d\n", kRecordHead, active);
    for (int i = 0; i < count && n >= 0 && (size_t)n < sizeof text; ++i) {
        const RivoReplace& f = staged[i]->file;
        n += std::snprintf(text + n, sizeof text - (size_t)n, "%s %s\n", base_name(f.temp), base_name(f.target));
    }
    if (n < 0 || (size_t)n >= sizeof text) return -1;
    return rivo_replace_file(path, text, (size_t)n, RIVO_REPLACE_DURABLE);
}

// Only a record this module could have written goes: a FIFO or a folder
// under its name is the user's, as it would be for any writer here.
void drop_record() {
    char path[kPathMax];
    if (record_path(path) && rivo_replaceable_target(path)) unlink(path);
}

// After an update ended without a crash: the record stays only for a
// profile switch whose controls.cfg is still to be written.
void settle_record() {
    if (g_switch_pending) write_record(g_active_slot, nullptr, 0);
    else drop_record();
}

// A target the record may name: RIV2DAT or a profile file.
bool record_target(const char* name) {
    if (std::strcmp(name, "RIV2DAT") == 0) return true;
    return std::strncmp(name, "RIV2DAT_slot", 12) == 0 && name[12] >= '1' && name[12] <= '0' + RIVO_SAVE_SLOTS &&
           name[13] == 0;
}

// A waiting file of that target, as rivo_replace_open names it.
bool record_temp(const char* temp, const char* target) {
    const size_t t = std::strlen(target), n = std::strlen(temp), suffix = sizeof RIVO_TEMP_SUFFIX - 1;
    return n == t + 7 + suffix && std::strncmp(temp, target, t) == 0 && temp[t] == '.' &&
           std::strcmp(temp + n - suffix, RIVO_TEMP_SUFFIX) == 0 && !std::strchr(temp, '/');
}

// The interrupted update of the record, finished; g_active_slot is its
// profile. False when there is no usable record (an unusable record file is
// removed, as it could only mislead a later start; something that is no
// regular file under its name is said, left and read as no record).
bool finish_update() {
    char path[kPathMax];
    if (!record_path(path)) return false;
    // A FIFO under the record's name would hold the start until a writer came.
    FILE* f = rivo_open_user_file(path, "rb", "update record");
    if (!f) return false;
    char text[kRecordMax + 1];
    const size_t got = std::fread(text, 1, kRecordMax, f);
    const bool whole = std::fgetc(f) == EOF && !std::ferror(f);
    std::fclose(f);
    text[got] = 0;

    char folder[kPathMax];
    std::snprintf(folder, sizeof folder, "%s", path);
    *std::strrchr(folder, '/') = 0;
    int active = 0;
    bool ok = whole;
    char* save = nullptr;
    char* line = strtok_r(text, "\n", &save);
    ok = ok && line && std::strcmp(line, kRecordHead) == 0;
    line = ok ? strtok_r(nullptr, "\n", &save) : nullptr;
    ok = ok && line && std::sscanf(line, "active %d", &active) == 1 && slot_ok(active);
    // The waiting files go in place in the order they were to.
    while (ok && (line = strtok_r(nullptr, "\n", &save)) != nullptr) {
        char temp[256], target[32];
        if (std::sscanf(line, "%255s %31s", temp, target) != 2 || !record_target(target) ||
            !record_temp(temp, target)) {
            ok = false;
            break;
        }
        char from[kPathMax * 2], to[kPathMax * 2];
        std::snprintf(from, sizeof from, "%s/%s", folder, temp);
        std::snprintf(to, sizeof to, "%s/%s", folder, target);
        struct stat st{};
        // Gone: it was put in place before the crash.
        if (lstat(from, &st) == 0 && S_ISREG(st.st_mode) && rivo_replaceable_target(to)) std::rename(from, to);
    }
    char slot_file[kPathMax], main_file[kPathMax];
    uint8_t* image = ok && slot_path(active, slot_file) && main_path(main_file) ? read_image(slot_file) : nullptr;
    if (!image) {
        drop_record();
        return false;
    }
    uint8_t* current = read_image(main_file);
    if (!current || std::memcmp(current, image, kImage) != 0) write_or_say(main_file, image);
    std::free(current);
    std::free(image);
    g_active_slot = active;
    return true;
}

// The temporary files that crashed writes left in the folders the program
// saves into.
void remove_stale_temps() {
    char saves[kPathMax];
    const int n = std::snprintf(saves, sizeof saves, "%s/ms/PSP/SAVEDATA", g_data_root);
    if (n < 0 || (size_t)n >= sizeof saves) return;
    DIR* d = opendir(saves);
    if (!d) return;
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        char folder[kPathMax * 2];
        std::snprintf(folder, sizeof folder, "%s/%s", saves, e->d_name);
        struct stat st{};
        if (lstat(folder, &st) == 0 && S_ISDIR(st.st_mode)) rivo_remove_stale_temps(folder, nullptr);
    }
    closedir(d);
}

// What a file held before it was replaced, to put it back.
struct Previous {
    bool present;
    uint8_t* data;
    size_t size;
};

// 0 when the file is absent or a regular file read whole (any size, empty
// too); -1 when its old state could not be kept.
int keep_previous(const char* path, Previous* p) {
    *p = {false, nullptr, 0};
    struct stat st{};
    if (stat(path, &st) != 0) return errno == ENOENT ? 0 : -1;
    if (!S_ISREG(st.st_mode)) return -1;
    // The name may have been replaced since the stat.
    FILE* f = rivo_open_regular(path, "rb");
    if (!f) return -1;
    const size_t size = (size_t)st.st_size;
    p->data = (uint8_t*)std::malloc(size ? size : 1);
    bool ok = p->data && std::fread(p->data, 1, size, f) == size;
    // Grown since the stat: the copy would not be the whole file.
    ok = ok && std::fgetc(f) == EOF;
    std::fclose(f);
    if (!ok) {
        std::free(p->data);
        p->data = nullptr;
        return -1;
    }
    p->present = true;
    p->size = size;
    return 0;
}

int put_back(const char* path, const Previous* p) {
    if (p->present) return write_entire_file(path, p->data, p->size);
    return unlink(path) == 0 || errno == ENOENT ? 0 : -1;
}

// The image as the profile file (when write_slot) and as RIV2DAT, under the
// update record of a switch to slot: both files are replaced, or neither.
int write_both(const char* slot_file, bool write_slot, const char* main_file, const uint8_t* image, int slot) {
    Staged first{}, second{};
    if (write_slot && stage(&first, slot_file, image, kImage) != 0) return -1;
    if (stage(&second, main_file, image, kImage) != 0) {
        discard(&first);
        return -1;
    }
    Previous old{};
    Staged* files[2] = {&first, &second};
    Staged* const* staged = write_slot ? files : files + 1;
    if ((write_slot && keep_previous(slot_file, &old) != 0) || write_record(slot, staged, write_slot ? 2 : 1) != 0) {
        discard(&first);
        discard(&second);
        std::free(old.data);
        return -1;
    }
    int r = 0;
    if (write_slot && commit(&first) != 0) {
        discard(&second);
        r = -1;
    } else if (commit(&second) != 0) {
        if (write_slot) put_back(slot_file, &old);
        r = -1;
    }
    if (r != 0) settle_record();
    std::free(old.data);
    return r;
}

void copy_live(const uint8_t* image) {
    void* live = psp_mem_ptr(kLiveBlock, kImage);
    if (!live) return;
    std::memcpy(live, image, kImage);
    psp_mem_note_write(kLiveBlock, kImage);
}

uint8_t* build_fresh_save_buf(int slot, int full) {
    uint8_t* image = (uint8_t*)std::calloc(1, kImage);
    if (!image) return nullptr;
    for (const TemplateRow& row : kTemplate) std::memcpy(image + row.offset, row.bytes, row.length);
    std::memset(image + kFillOffset, 0xFF, kFillLength);
    char name[8];
    std::snprintf(name, sizeof name, "RIVO%d", slot);
    for (size_t i = 0; name[i]; ++i) image[kNameOffset + 2 * i] = (uint8_t)name[i];
    if (full) {
        std::memset(image + kUnlockOffset, 0xFF, kUnlockSize);
    } else {
        for (const TemplateRow& row : kUnlockDefault) std::memcpy(image + row.offset, row.bytes, row.length);
    }
    return image;
}

void name_of(const uint8_t* image, char* out) {
    int n = 0;
    for (int i = 0; i < kNameUnits; ++i) {
        const uint16_t unit = (uint16_t)(image[kNameOffset + 2 * i] | image[kNameOffset + 2 * i + 1] << 8);
        if (unit == 0) break;
        char c = '?';
        if (unit >= 32 && unit <= 126) c = (char)unit;
        else if (unit >= 0xFF01 && unit <= 0xFF5E) c = (char)(unit - 0xFEE0);
        out[n++] = c;
    }
    out[n] = 0;
    if (n == 0 || std::strcmp(out, "????") == 0) std::strcpy(out, "RIVO");
}

// ---- operations, run holding the baton and g_write_lock ------------------

int select_locked(int slot, int) {
    char slot_file[kPathMax], main_file[kPathMax];
    if (!slot_path(slot, slot_file) || !main_path(main_file)) return -1;
    uint8_t* image = read_image(slot_file);
    if (!image) return -1;
    const bool seeded = rivo_save_ensure_party_maps(image, kImage, g_data_root) == 1;
    const int r = write_both(slot_file, seeded, main_file, image, slot);
    if (r == 0) {
        g_active_slot = slot;
        g_switch_pending = true;
        copy_live(image);
    }
    std::free(image);
    return r;
}

int create_locked(int slot, int full) {
    char slot_file[kPathMax], main_file[kPathMax];
    if (!slot_path(slot, slot_file) || !main_path(main_file)) return -1;
    uint8_t* image = build_fresh_save_buf(slot, full);
    if (!image) return -1;
    seed(image);
    const int r = write_both(slot_file, true, main_file, image, slot);
    if (r == 0) {
        g_active_slot = slot;
        g_switch_pending = true;
        copy_live(image);
    }
    std::free(image);
    return r;
}

int unlock_locked(int slot, int) {
    char slot_file[kPathMax], main_file[kPathMax];
    if (!slot_path(slot, slot_file) || !main_path(main_file)) return -1;
    uint8_t* image = read_image(slot_file);
    if (!image) return -1;
    seed(image);
    std::memset(image + kUnlockOffset, 0xFF, kUnlockSize);
    const int r = write_entire_file(slot_file, image, kImage);
    if (r == 0 && slot == g_active_slot) {
        // The profile file is the one that counts: the game's next save
        // writes the live block, unlocked now, to RIV2DAT as well.
        write_entire_file(main_file, image, kImage);
        copy_live(image);
    }
    std::free(image);
    return r;
}

int remove_file(const char* path) {
    return unlink(path) == 0 || errno == ENOENT ? 0 : -1;
}

// A folder in the file's place refuses the removal: found before either
// file goes, so a refused delete leaves both.
bool removable(const char* path) {
    struct stat st{};
    if (lstat(path, &st) != 0) return errno == ENOENT;
    return !S_ISDIR(st.st_mode);
}

int delete_locked(int slot, int) {
    char slot_file[kPathMax], main_file[kPathMax];
    if (!slot_path(slot, slot_file) || !main_path(main_file)) return -1;
    const bool with_main = slot == g_active_slot;
    if (!removable(slot_file) || (with_main && !removable(main_file))) return -1;
    // A profile file that stays keeps RIV2DAT too.
    if (remove_file(slot_file) != 0) return -1;
    if (with_main && remove_file(main_file) != 0) return -1;
    return 0;
}

struct Job {
    int (*run)(int slot, int arg);
    int slot;
    int arg;
    int result;
};

void run_job(void* p) {
    Job* job = (Job*)p;
    std::lock_guard<std::mutex> hold(g_write_lock);
    job->result = g_quiesced ? -1 : job->run(job->slot, job->arg);
}

int exclusive(int (*run)(int, int), int slot, int arg) {
    if (!slot_ok(slot)) return -1;
    Job job{run, slot, arg, -1};
    psp_threadman_run_exclusive(run_job, &job);
    return job.result;
}

void set_root(const char* root) {
    std::lock_guard<std::mutex> hold(g_write_lock);
    std::snprintf(g_data_root, sizeof g_data_root, "%s", root);
}

int info_check(int slot, int exists, int full, const char* name) {
    SaveSlotInfo info{};
    if (rivo_save_get_slot_info(slot, &info) != 0) return 1;
    if (info.exists != exists) return 1;
    if (exists && (info.full_unlock != full || std::strcmp(info.name, name) != 0)) return 1;
    return 0;
}

void delete_all() {
    for (int s = 1; s <= RIVO_SAVE_SLOTS; ++s) rivo_save_delete_slot(s);
}

} // namespace

const char* rivo_save_data_root() {
    return g_data_root;
}

int write_entire_file(const char* path, const void* data, size_t length) {
    if (!path || (!data && length > 0)) {
        errno = EINVAL;
        return -1;
    }
    return rivo_replace_file(path, data, length, RIVO_REPLACE_DURABLE | RIVO_REPLACE_FOLDERS) == 0 ? 0 : -1;
}

void rivo_save_init(const char* root, int active) {
    std::lock_guard<std::mutex> hold(g_write_lock);
    // A root cut to fit would name another folder: it stays as it was.
    if (root && root[0] && std::strlen(root) < sizeof g_data_root) std::strcpy(g_data_root, root);
    g_active_slot = slot_ok(active) ? active : 1;
    if (g_quiesced) return;
    g_game_write_open = false;
    g_switch_pending = finish_update() && g_active_slot != (slot_ok(active) ? active : 1);
    if (!g_switch_pending) drop_record();
    remove_stale_temps();
    char slot_file[kPathMax], main_file[kPathMax];
    if (!slot_path(g_active_slot, slot_file) || !main_path(main_file)) return;

    if (uint8_t* image = read_image(main_file)) {
        if (rivo_save_ensure_party_maps(image, kImage, g_data_root) == 1) write_or_say(main_file, image);
        // Only whether the name exists counts: opening it could block on a FIFO.
        struct stat st;
        if (stat(slot_file, &st) != 0) write_or_say(slot_file, image);
        std::free(image);
        return;
    }
    if (uint8_t* image = read_image(slot_file)) {
        seed(image);
        write_or_say(main_file, image);
        std::free(image);
    }
}

int rivo_save_get_active_slot() {
    return g_active_slot;
}

int rivo_save_on_game_write(uint8_t* image, size_t size) {
    if (!image) return 1;
    if (size != kImage) return 0;
    // The caller holds the baton: only the lock is taken here.
    std::lock_guard<std::mutex> hold(g_write_lock);
    if (g_quiesced) return -1;
    char slot_file[kPathMax];
    if (!slot_path(g_active_slot, slot_file)) return -1;
    seed(image);
    Staged file{};
    if (stage(&file, slot_file, image, kImage) != 0) return -1;
    Staged* staged[1] = {&file};
    if (write_record(g_active_slot, staged, 1) != 0) {
        discard(&file);
        return -1;
    }
    if (commit(&file) != 0) {
        settle_record();
        return -1;
    }
    g_game_write_open = true;
    return 0;
}

void rivo_save_game_write_done(int ok) {
    std::lock_guard<std::mutex> hold(g_write_lock);
    if (!g_game_write_open) return;
    g_game_write_open = false;
    // A RIV2DAT that could not follow is taken from the profile file at the
    // next start, which the record stays for.
    if (ok) settle_record();
}

void rivo_save_settings_written(int active_slot) {
    std::lock_guard<std::mutex> hold(g_write_lock);
    if (!g_switch_pending || active_slot != g_active_slot) return;
    g_switch_pending = false;
    if (!g_game_write_open) drop_record();
}

int rivo_save_switch_pending() {
    std::lock_guard<std::mutex> hold(g_write_lock);
    return g_switch_pending ? 1 : 0;
}

void rivo_save_start(const char* root, ControlsConfig* cfg, const char* cfg_path) {
    if (cfg_path && cfg_path[0]) rivo_remove_stale_temps_of(cfg_path);
    rivo_save_init(root, cfg ? cfg->active_slot : 1);
    if (!cfg || !rivo_save_switch_pending()) return;
    cfg->active_slot = g_active_slot;
    if (!cfg_path || !cfg_path[0]) return;
    // Not written, the record stays and the next start finishes the switch again.
    if (rivo_input_save_config(cfg, cfg_path) == 0) rivo_save_settings_written(cfg->active_slot);
    else say_not_written(cfg_path, errno);
}

int rivo_save_get_slot_info(int slot, SaveSlotInfo* info) {
    if (!slot_ok(slot) || !info) return -1;
    *info = {};
    info->active = slot == g_active_slot;
    char slot_file[kPathMax];
    uint8_t* image = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_write_lock);
        if (slot_path(slot, slot_file)) image = read_image(slot_file);
    }
    if (!image) return 0;
    info->exists = 1;
    info->party_maps = has_maps(image);
    info->full_unlock = fully_unlocked(image);
    name_of(image, info->name);
    std::free(image);
    return 0;
}

int rivo_save_select_slot(int slot) {
    return exclusive(select_locked, slot, 0);
}

int rivo_save_create_slot(int slot, int full_unlock) {
    return exclusive(create_locked, slot, full_unlock);
}

int rivo_save_apply_full_unlock(int slot) {
    return exclusive(unlock_locked, slot, 0);
}

int rivo_save_delete_slot(int slot) {
    return exclusive(delete_locked, slot, 0);
}

void rivo_save_reset_for_tests() {
    std::lock_guard<std::mutex> hold(g_write_lock);
    g_quiesced = false;
    g_switch_pending = false;
    g_game_write_open = false;
    std::strcpy(g_data_root, "work/data");
    g_active_slot = 1;
}

void rivo_save_quiesce() {
    std::lock_guard<std::mutex> hold(g_write_lock);
    g_quiesced = true;
}

int rivo_save_run_self_tests() {
    char saved_root[kRootMax];
    std::memcpy(saved_root, g_data_root, sizeof saved_root);
    const int saved_active = g_active_slot;
    const bool saved_pending = rivo_save_switch_pending() != 0;
    set_root("work/_test_save_tmp");
    g_active_slot = 1;
    delete_all();

    int failed = 0;
    failed += info_check(2, 0, 0, "");
    failed += rivo_save_create_slot(2, 0) != 0;
    failed += rivo_save_get_active_slot() != 2;
    failed += info_check(2, 1, 0, "RIVO2");
    failed += rivo_save_create_slot(4, 1) != 0;
    failed += rivo_save_get_active_slot() != 4;
    failed += info_check(4, 1, 1, "RIVO4");
    failed += rivo_save_apply_full_unlock(2) != 0;
    failed += info_check(2, 1, 1, "RIVO2");
    failed += rivo_save_select_slot(2) != 0 || rivo_save_get_active_slot() != 2;
    rivo_save_delete_slot(4);
    failed += info_check(4, 0, 0, "");

    const char* disc_file = "work/data/disc/PSP_GAME/USRDIR/MSICON.pak";
    uint8_t* image = (uint8_t*)std::calloc(1, kImage);
    FILE* f = image ? rivo_open_regular(disc_file, "rb") : nullptr;
    if (f) {
        std::fclose(f);
        failed += rivo_save_ensure_party_maps(image, kImage, "work/data") != 1 || !has_maps(image);
        failed += rivo_save_ensure_party_maps(image, kImage, "work/data") != 0;
    }
    std::free(image);

    delete_all();
    {
        // The scratch switches leave no record behind.
        std::lock_guard<std::mutex> hold(g_write_lock);
        drop_record();
        g_switch_pending = saved_pending;
    }
    set_root(saved_root);
    g_active_slot = saved_active;
    return failed;
}
