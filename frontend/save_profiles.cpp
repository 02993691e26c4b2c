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

#include "runtime/memory.h"
#include "runtime/threadman.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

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

void make_folders(const char* path) {
    char folder[kPathMax];
    if (std::strlen(path) >= sizeof folder) return;
    std::strcpy(folder, path);
    char* cut = std::strrchr(folder, '/');
    char* back = std::strrchr(folder, '\\');
    if (back && (!cut || back > cut)) cut = back;
    if (!cut) return;
    *cut = 0;
    for (size_t i = 1; folder[i]; ++i) {
        if (folder[i] != '/' && folder[i] != '\\') continue;
        const char keep = folder[i];
        folder[i] = 0;
        mkdir(folder, 0777);
        folder[i] = keep;
    }
    // Existing folders are the usual case; a real failure shows at the open.
    mkdir(folder, 0777);
}

// A complete new file beside its target, not yet in place.
struct Staged {
    char temp[kPathMax + 8];
    const char* path;
};

int stage(Staged* s, const char* path, const void* data, size_t length) {
    s->path = path;
    s->temp[0] = 0;
    const int n = std::snprintf(s->temp, sizeof s->temp, "%s.XXXXXX", path);
    if (n < 0 || (size_t)n >= sizeof s->temp) return -1;
    make_folders(path);
    const int fd = mkstemp(s->temp);
    if (fd < 0) {
        s->temp[0] = 0;
        return -1;
    }
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        unlink(s->temp);
        s->temp[0] = 0;
        return -1;
    }
    bool ok = fchmod(fd, 0644) == 0;
    ok = ok && std::fwrite(data, 1, length, f) == length;
    ok = ok && std::fflush(f) == 0;
    // On disk before the rename, so a crash cannot leave an empty save.
    ok = ok && fsync(fd) == 0;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        unlink(s->temp);
        s->temp[0] = 0;
        return -1;
    }
    return 0;
}

void discard(Staged* s) {
    if (s->temp[0]) unlink(s->temp);
    s->temp[0] = 0;
}

int commit(Staged* s) {
    const int r = std::rename(s->temp, s->path) == 0 ? 0 : -1;
    if (r != 0) unlink(s->temp);
    s->temp[0] = 0;
    return r;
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

// The image as the profile file (when write_slot) and as RIV2DAT: both
// files are replaced, or neither.
int write_both(const char* slot_file, bool write_slot, const char* main_file, const uint8_t* image) {
    if (!write_slot) return write_entire_file(main_file, image, kImage);
    Staged first{}, second{};
    if (stage(&first, slot_file, image, kImage) != 0) return -1;
    if (stage(&second, main_file, image, kImage) != 0) {
        discard(&first);
        return -1;
    }
    Previous old{};
    if (keep_previous(slot_file, &old) != 0) {
        discard(&first);
        discard(&second);
        return -1;
    }
    int r = 0;
    if (commit(&first) != 0) {
        discard(&second);
        r = -1;
    } else if (commit(&second) != 0) {
        put_back(slot_file, &old);
        r = -1;
    }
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
    const int r = write_both(slot_file, seeded, main_file, image);
    if (r == 0) {
        g_active_slot = slot;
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
    const int r = write_both(slot_file, true, main_file, image);
    if (r == 0) {
        g_active_slot = slot;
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
    if (!path || (!data && length > 0)) return -1;
    Staged s{};
    if (stage(&s, path, data, length) != 0) return -1;
    return commit(&s);
}

void rivo_save_init(const char* root, int active) {
    std::lock_guard<std::mutex> hold(g_write_lock);
    // A root cut to fit would name another folder: it stays as it was.
    if (root && root[0] && std::strlen(root) < sizeof g_data_root) std::strcpy(g_data_root, root);
    g_active_slot = slot_ok(active) ? active : 1;
    if (g_quiesced) return;
    char slot_file[kPathMax], main_file[kPathMax];
    if (!slot_path(g_active_slot, slot_file) || !main_path(main_file)) return;

    if (uint8_t* image = read_image(main_file)) {
        if (rivo_save_ensure_party_maps(image, kImage, g_data_root) == 1) write_entire_file(main_file, image, kImage);
        // Only whether the name exists counts: opening it could block on a FIFO.
        struct stat st;
        if (stat(slot_file, &st) != 0) write_entire_file(slot_file, image, kImage);
        std::free(image);
        return;
    }
    if (uint8_t* image = read_image(slot_file)) {
        seed(image);
        write_entire_file(main_file, image, kImage);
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
    return write_entire_file(slot_file, image, kImage);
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

void rivo_save_quiesce() {
    std::lock_guard<std::mutex> hold(g_write_lock);
    g_quiesced = true;
}

int rivo_save_run_self_tests() {
    char saved_root[kRootMax];
    std::memcpy(saved_root, g_data_root, sizeof saved_root);
    const int saved_active = g_active_slot;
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
    set_root(saved_root);
    g_active_slot = saved_active;
    return failed;
}
