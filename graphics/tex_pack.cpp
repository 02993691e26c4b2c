// Texture packs: the folder scan, the loader threads, the table the texture
// cache looks replacements up in, and the watch that picks up files added
// while the game runs.
//
// Pack files come from outside the program. Sizes are computed in 64 bits,
// a picture's size is weighed against the budget from its header before it
// is decoded, and every path is built with a bounds check.
#include "graphics/tex_pack.h"

#include "graphics/firmware_hooks.h"
#include "graphics/png.h"
#include "graphics/qvtx.h"
#include "graphics/vk_internal.h"
#include "platform/regular_file.h"
#include "platform/win32_find.h"
#include "runtime/log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <thread>

char g_pack_dir[512];
uint64_t g_pack_limit;
PackJob g_pj[PACK_MAX_JOBS];
int g_pj_n;
PackJob g_pa[PACK_MAX_ADDED];
int g_pa_n;
int g_pj_pending;
int g_pack_want_threads = 3;
uint64_t g_pack_t0;
// The loader threads are detached and may still be ending while the
// process exits: the lock and the condition are never destroyed under them.
std::mutex& g_pack_m = *new std::mutex;
std::condition_variable& g_pack_cv = *new std::condition_variable;
PackMark g_pack_mark;
PackEntry g_pack[PACK_TABLE];

namespace {

constexpr uint64_t kDefaultBudgetMiB = 1024;
constexpr int kMaxLevels = 14;

// Counters, under g_pack_m.
int g_pack_used;        // pictures in the table
int g_pack_qvtx;        // of them compressed
uint64_t g_pack_bytes;  // bytes they hold
// Bytes the decodes under way may still allocate. With g_pack_bytes it never
// exceeds g_pack_limit, whatever the number of loader threads.
uint64_t g_pack_reserved;
uint64_t g_pack_peak;   // the largest g_pack_bytes + g_pack_reserved seen
int g_pack_unsupported; // compressed files this GPU cannot sample
int g_pj_threads;       // loader threads started
int g_pj_running;       // loaders inside pack_worker
uint64_t g_pack_cpu_ns; // summed duration of the jobs
bool s_budget_noted;
bool s_unusable_noted;
bool s_ready_noted;

std::atomic<int> s_scan_started{0};
// Set once the folder and the ".added" marks are recorded: the watch has
// something to compare against.
std::atomic<int> s_scanned{0};

// Written by the scan before any loader starts.
int s_mips;
// QUORVANTIL_PACK_DELAY_MS, read by the first loader.
std::optional<std::once_flag> s_delay_once{std::in_place};
int s_delay_ms;

// Folder watch state, on the drawing thread.
bool s_scene_seen;
uint32_t s_scene_last;
int s_added_total;

// The scan's unsorted listing.
PackJob s_found[PACK_MAX_JOBS];

// Drawing reads the pending count without the lock to decide whether a
// missing key is worth marking; every change goes through here too.
std::atomic_ref<int> pending_count() { return std::atomic_ref<int>(g_pj_pending); }

uint64_t now_ns() {
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

bool env_on(const char* name) {
    const char* v = std::getenv(name);
    return v && v[0] && std::strcmp(v, "0") != 0;
}

// Decimal MiB, saturating instead of wrapping when shifted into bytes.
uint64_t budget_from_env() {
    const char* v = std::getenv("QUORVANTIL_TEX_PACK_MAX");
    if (!v || !v[0]) return kDefaultBudgetMiB << 20;
    uint64_t mib = 0;
    for (const char* p = v; *p >= '0' && *p <= '9'; ++p) {
        const uint64_t digit = (uint64_t)(*p - '0');
        if (mib > ((UINT64_MAX >> 20) - digit) / 10) {
            mib = UINT64_MAX >> 20;
            break;
        }
        mib = mib * 10 + digit;
    }
    return mib << 20;
}

int threads_from_env() {
    const char* v = std::getenv("QUORVANTIL_PACK_THREADS");
    if (!v || !v[0]) return 3;
    const int n = std::atoi(v);
    return n < 2 ? 1 : (n > 8 ? 8 : n);
}

// "%s/%s" into out; false when it would not fit.
bool join_path(char* out, size_t cap, const char* folder, const char* name) {
    const int n = std::snprintf(out, cap, "%s/%s", folder, name);
    return n >= 0 && (size_t)n < cap;
}

PackMark read_marks() {
    PackMark m{0, 0};
    char path[sizeof g_pack_dir + 16];
    struct stat st;
    if (join_path(path, sizeof path, g_pack_dir, ".added") && stat(path, &st) == 0) {
        m.mtime_ns = (uint64_t)st.st_mtime * 1000000000ull;
        m.size = (uint64_t)st.st_size;
    }
    return m;
}

// Why a folder named for the pack cannot be it, or nullptr. Only stat:
// opening a FIFO could wait for a writer.
const char* named_folder_problem(const char* folder) {
    struct stat st;
    if (stat(folder, &st) != 0) return errno == ENOENT || errno == ENOTDIR ? "no such folder" : std::strerror(errno);
    return S_ISDIR(st.st_mode) ? nullptr : "not a folder";
}

// Calls visit(key, kind, name) for every file of the pack folder with a pack
// file's name, until visit returns false.
template <class Visit> void list_pack_folder(Visit&& visit) {
    char pattern[sizeof g_pack_dir + 4];
    const int n = std::snprintf(pattern, sizeof pattern, "%s\\*", g_pack_dir);
    if (n < 0 || (size_t)n >= sizeof pattern) return;
    WIN32_FIND_DATAA fd;
    const uintptr_t h = FindFirstFileA(pattern, &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        uint64_t key;
        uint32_t kind;
        if (!pack_name_key(fd.cFileName, &key, &kind)) continue;
        if (!visit(key, kind, (const char*)fd.cFileName)) break;
    } while (FindNextFileA(h, &fd));
    FindClose(h);
}

void set_job(PackJob& job, uint64_t key, uint32_t kind, const char* name) {
    job.key = key;
    job.kind = kind;
    job.state = PACK_WAITING;
    job.wanted.store(0, std::memory_order_relaxed);
    job.spare = 0;
    // pack_name_key accepted the name, so it is at most 21 characters.
    const size_t n = strnlen(name, sizeof job.name - 1);
    std::memcpy(job.name, name, n);
    job.name[n] = '\0';
}

// The scanned list is sorted and holds each key once.
PackJob* scanned_job(uint64_t key) {
    PackJob* const end = g_pj + g_pj_n;
    PackJob* it = std::lower_bound(g_pj, end, key, [](const PackJob& j, uint64_t k) { return j.key < k; });
    return it != end && it->key == key ? it : nullptr;
}

PackJob* added_job(uint64_t key) {
    for (int i = 0; i < g_pa_n; ++i)
        if (g_pa[i].key == key) return &g_pa[i];
    return nullptr;
}

// Under g_pack_m: the first waiting job that is wanted, else the first
// waiting one, scanned list first.
PackJob* pick_job() {
    PackJob* first = nullptr;
    PackJob* const lists[2] = {g_pj, g_pa};
    const int counts[2] = {g_pj_n, g_pa_n};
    for (int l = 0; l < 2; ++l) {
        for (int i = 0; i < counts[l]; ++i) {
            PackJob& j = lists[l][i];
            if (j.state != PACK_WAITING) continue;
            if (j.wanted.load(std::memory_order_relaxed)) return &j;
            if (!first) first = &j;
        }
    }
    return first;
}

// One loaded picture before it enters the table.
struct Picture {
    uint8_t* data;
    int32_t width;
    int32_t height;
    int32_t format;
    uint64_t size;
    int32_t mips;
};

uint64_t level_size(int32_t format, int w, int h) {
    return format == PACK_FMT_RGBA8 ? (uint64_t)w * (uint64_t)h * 4 : psp_qvtx_payload_size(w, h);
}

int level_count(int w, int h) {
    int levels = 1;
    for (int m = std::max(w, h); m > 1 && levels < kMaxLevels; m >>= 1) ++levels;
    return levels;
}

bool wants_mips(int32_t format, int w, int h) {
    return s_mips && w >= 2 && h >= 2 && format != PACK_FMT_ASTC;
}

// The bytes the picture will hold in the table, its levels included.
uint64_t held_size(int32_t format, int w, int h) {
    if (!wants_mips(format, w, h)) return level_size(format, w, h);
    uint64_t total = 0;
    for (int l = 0, lw = w, lh = h; l < level_count(w, h); ++l) {
        total += level_size(format, lw, lh);
        lw = std::max(lw / 2, 1);
        lh = std::max(lh / 2, 1);
    }
    return total;
}

// Under g_pack_m.
bool over_budget(uint64_t size) {
    if (size <= g_pack_limit - g_pack_bytes - g_pack_reserved) return false;
    if (!s_budget_noted) {
        s_budget_noted = true;
        psp_report("tex pack: over the %llu MiB budget, keeping the original textures\n",
                   (unsigned long long)(g_pack_limit >> 20));
    }
    return true;
}

// The bytes one decode may hold until its picture enters the table: taken
// from the shared budget before anything is allocated, so that loader
// threads decoding at once cannot together pass it. What the picture does
// not use (a failed decode, mip levels that could not be made) goes back.
class Reservation {
public:
    Reservation() = default;
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    ~Reservation() {
        if (bytes_ == 0) return;
        std::lock_guard<std::mutex> lk(g_pack_m);
        release_locked();
    }
    // false when the budget cannot take the picture.
    bool take(int32_t format, int w, int h) {
        const uint64_t size = held_size(format, w, h);
        std::lock_guard<std::mutex> lk(g_pack_m);
        release_locked();
        if (over_budget(size)) return false;
        bytes_ = size;
        g_pack_reserved += size;
        g_pack_peak = std::max(g_pack_peak, g_pack_bytes + g_pack_reserved);
        return true;
    }
    // Under g_pack_m: the picture is about to enter the table.
    void release_locked() {
        g_pack_reserved -= bytes_;
        bytes_ = 0;
    }

private:
    uint64_t bytes_ = 0;
};

// One level from the previous one: the rounded average of each 2x2 square,
// with a last column or row repeated where the square runs off the edge.
// dst may be src: every pixel is written after all pixels it reads, and no
// later pixel reads it.
void halve(const uint32_t* src, int pw, int ph, uint32_t* dst, int nw, int nh) {
    for (int y = 0; y < nh; ++y) {
        const uint32_t* r0 = src + (size_t)(2 * y) * (size_t)pw;
        const uint32_t* r1 = src + (size_t)std::min(2 * y + 1, ph - 1) * (size_t)pw;
        for (int x = 0; x < nw; ++x) {
            const int x0 = 2 * x, x1 = std::min(2 * x + 1, pw - 1);
            const uint32_t p[4] = {r0[x0], r0[x1], r1[x0], r1[x1]};
            uint32_t out = 0;
            for (int c = 0; c < 32; c += 8) {
                const uint32_t sum = ((p[0] >> c) & 0xFF) + ((p[1] >> c) & 0xFF) +
                                     ((p[2] >> c) & 0xFF) + ((p[3] >> c) & 0xFF);
                out |= ((sum + 2) / 4) << c;
            }
            dst[(size_t)y * (size_t)nw + x] = out;
        }
    }
}

// Replaces the picture's data by its whole mip chain. On any failure the
// picture keeps its single level.
void build_mips(Picture* pic) {
    const int w = pic->width, h = pic->height, levels = level_count(w, h);
    const uint64_t total = held_size(pic->format, w, h);
    uint8_t* chain = static_cast<uint8_t*>(std::malloc((size_t)total));
    if (!chain) return;
    const uint64_t size0 = level_size(pic->format, w, h);
    std::memcpy(chain, pic->data, (size_t)size0);

    // RGBA8 levels are made straight from the previous level in the chain;
    // BC7 levels from a decoded copy that shrinks in place.
    uint32_t* work = nullptr;
    if (pic->format == PACK_FMT_BC7) {
        work = static_cast<uint32_t*>(std::malloc((size_t)w * (size_t)h * 4));
        if (!work || psp_bc7_decode(pic->data, w, h, work) != 0) {
            std::free(work);
            std::free(chain);
            return;
        }
    }
    uint64_t off = size0, prev_off = 0;
    for (int l = 1, pw = w, ph = h; l < levels; ++l) {
        const int nw = std::max(pw / 2, 1), nh = std::max(ph / 2, 1);
        if (work) {
            halve(work, pw, ph, work, nw, nh);
            psp_bc7_encode(work, nw, nh, chain + off);
        } else {
            halve(reinterpret_cast<const uint32_t*>(chain + prev_off), pw, ph,
                  reinterpret_cast<uint32_t*>(chain + off), nw, nh);
        }
        prev_off = off;
        off += level_size(pic->format, nw, nh);
        pw = nw;
        ph = nh;
    }
    std::free(work);
    std::free(pic->data);
    pic->data = chain;
    pic->size = total;
    pic->mips = levels;
}

// Reads the job's file; false when it gives no picture. The header is read
// first, so that an unusable or over-budget picture is never decoded.
bool load_file(uint32_t kind, const char* name, Picture* pic, Reservation* held) {
    char path[sizeof g_pack_dir + 32];
    if (!join_path(path, sizeof path, g_pack_dir, name)) return false;

    if (kind == PACK_KIND_QVTX) {
        uint8_t head[PSP_QVTX_HEADER_SIZE];
        FILE* f = rivo_open_user_file(path, "rb", "picture");
        if (!f) return false;
        const size_t got = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
        QvtxHeader hdr;
        if (psp_qvtx_parse_header(head, got, &hdr) != 0) return false;
        const bool bc7 = hdr.format == PSP_QVTX_BC7;
        if (!(bc7 ? g_gpu_bc7 : g_gpu_astc)) {
            std::lock_guard<std::mutex> lk(g_pack_m);
            ++g_pack_unsupported;
            if (!s_unusable_noted) {
                s_unusable_noted = true;
                psp_report("tex pack: %s files are not usable on this GPU, keeping the original "
                           "textures for them (make the pack again for this device)\n",
                           bc7 ? "BC7" : "ASTC");
            }
            return false;
        }
        const int32_t format = bc7 ? PACK_FMT_BC7 : PACK_FMT_ASTC;
        if (!held->take(format, (int)hdr.width, (int)hdr.height)) return false;
        int fmt = 0, w = 0, h = 0;
        uint8_t* data = nullptr;
        size_t size = 0;
        if (psp_qvtx_read(path, &fmt, &w, &h, &data, &size) != 0) return false;
        // The file may have changed since its header was weighed.
        if (fmt != hdr.format || w != (int)hdr.width || h != (int)hdr.height) {
            std::free(data);
            return false;
        }
        *pic = Picture{data, w, h, format, size, 1};
    } else {
        int w = 0, h = 0;
        if (psp_tex_png_info(path, &w, &h) != 0) return false;
        if (!held->take(PACK_FMT_RGBA8, w, h)) return false;
        uint32_t* pixels = nullptr;
        int rw = 0, rh = 0;
        if (psp_tex_png_read(path, &pixels, &rw, &rh) != 0) return false;
        if (rw != w || rh != h) {
            std::free(pixels);
            return false;
        }
        *pic = Picture{reinterpret_cast<uint8_t*>(pixels), w, h, PACK_FMT_RGBA8,
                       (uint64_t)w * (uint64_t)h * 4, 1};
    }
    if (wants_mips(pic->format, pic->width, pic->height)) build_mips(pic);
    return true;
}

// Under g_pack_m: the picture enters the table or is freed.
void insert_picture(uint64_t key, Picture& pic) {
    if (over_budget(pic.size)) {
        std::free(pic.data);
        return;
    }
    const uint32_t start = (uint32_t)(key >> 40) & (PACK_TABLE - 1);
    for (int i = 0; i < PACK_PROBE; ++i) {
        PackEntry& e = g_pack[(start + (uint32_t)i) & (PACK_TABLE - 1)];
        if (e.occupied.load(std::memory_order_relaxed)) {
            if (e.key == key) break; // the first picture of a key stays
            continue;
        }
        e.key = key;
        e.data = pic.data;
        e.width = pic.width;
        e.height = pic.height;
        e.format = pic.format;
        e.from_pack = 1;
        e.size = pic.size;
        e.mips = pic.mips;
        // Last: the drawing thread reads the fields once it sees this.
        e.occupied.store(1, std::memory_order_release);
        ++g_pack_used;
        if (pic.format != PACK_FMT_RGBA8) ++g_pack_qvtx;
        g_pack_bytes += pic.size;
        g_pack_peak = std::max(g_pack_peak, g_pack_bytes + g_pack_reserved);
        return;
    }
    std::free(pic.data);
}

// Starts up to n detached loaders; the number that started.
int start_workers(int n) {
    int started = 0;
    for (; started < n; ++started) {
        try {
            std::thread(pack_worker).detach();
        } catch (const std::system_error&) {
            break;
        }
        std::lock_guard<std::mutex> lk(g_pack_m);
        ++g_pj_threads;
    }
    return started;
}

} // namespace

int pack_name_key(const char* name, uint64_t* key, uint32_t* kind) {
    if (!name) return 0;
    const size_t n = std::strlen(name);
    uint32_t k;
    if (n == 20 && std::strcmp(name + 16, ".png") == 0) k = PACK_KIND_PNG;
    else if (n == 21 && std::strcmp(name + 16, ".qvtx") == 0) k = PACK_KIND_QVTX;
    else return 0;
    uint64_t v = 0;
    for (int i = 0; i < 16; ++i) {
        const char c = name[i];
        uint64_t d;
        if (c >= '0' && c <= '9') d = (uint64_t)(c - '0');
        else if (c >= 'a' && c <= 'f') d = (uint64_t)(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = (uint64_t)(c - 'A' + 10);
        else return 0;
        v = (v << 4) | d;
    }
    if (key) *key = v;
    if (kind) *kind = k;
    return 1;
}

bool pack_job_cmp(const PackJob& a, const PackJob& b) {
    if (a.key != b.key) return a.key < b.key;
    return a.kind == PACK_KIND_QVTX && b.kind != PACK_KIND_QVTX;
}

void pack_scan() {
    if (s_scan_started.exchange(1)) return;

    const char* dir = std::getenv("QUORVANTIL_TEX_PACK");
    const bool named = dir && dir[0];
    const int n = named ? std::snprintf(g_pack_dir, sizeof g_pack_dir, "%s", dir)
                        : std::snprintf(g_pack_dir, sizeof g_pack_dir, "%s/textures", gfx_firmware_data_root());
    // A cut path would name some other folder.
    const char* why = n < 0 || (size_t)n >= sizeof g_pack_dir ? "name too long" : nullptr;
    if (named && !why) why = named_folder_problem(g_pack_dir);
    if (why) {
        // The textures/ folder is there only when the user made one; a pack
        // the user named and does not get is said, log on or off.
        if (named) std::fprintf(stderr, "rivo2: texture pack %s: %s; not used\n", dir, why);
        g_pack_dir[0] = '\0';
        return;
    }
    g_pack_limit = budget_from_env();
    const int threads = threads_from_env();
    const char* sync_env = std::getenv("QUORVANTIL_PACK_SYNC");
    const bool sync = sync_env && sync_env[0] == '1';
    s_mips = env_on("QUORVANTIL_PACK_MIPS");

    int found = 0;
    list_pack_folder([&](uint64_t key, uint32_t kind, const char* name) {
        if (found >= PACK_MAX_JOBS) return false;
        set_job(s_found[found++], key, kind, name);
        return true;
    });

    const PackMark marks = read_marks();
    {
        std::lock_guard<std::mutex> lk(g_pack_m);
        g_pack_mark = marks;
    }
    s_scanned.store(1, std::memory_order_release);
    if (found == 0) return;

    // PackJob holds an atomic and cannot be moved, so the order is sorted
    // as indices and the jobs written once in it.
    uint16_t order[PACK_MAX_JOBS];
    for (int i = 0; i < found; ++i) order[i] = (uint16_t)i;
    std::sort(order, order + found,
              [](uint16_t a, uint16_t b) { return pack_job_cmp(s_found[a], s_found[b]); });
    {
        std::lock_guard<std::mutex> lk(g_pack_m);
        int kept = 0;
        for (int i = 0; i < found; ++i) {
            const PackJob& j = s_found[order[i]];
            if (kept > 0 && g_pj[kept - 1].key == j.key) continue; // the ".qvtx" came first
            set_job(g_pj[kept++], j.key, j.kind, j.name);
        }
        g_pj_n = kept;
        pending_count().store(kept, std::memory_order_relaxed);
        g_pack_t0 = now_ns();
        g_pack_want_threads = threads;
    }

    const int started = start_workers(threads);
    if (started == 0) pack_worker();
    psp_report("tex pack: %d files, loading on %d threads%s\n", g_pj_n, started,
               sync ? " (waiting for all of them)" : " in the background");
    if (sync) {
        std::unique_lock<std::mutex> lk(g_pack_m);
        g_pack_cv.wait(lk, [] { return pending_count().load(std::memory_order_relaxed) == 0; });
    }
}

PackMemory pack_memory() {
    std::lock_guard<std::mutex> lk(g_pack_m);
    return PackMemory{g_pack_limit, g_pack_bytes, g_pack_reserved, g_pack_peak};
}

void pack_worker() {
    struct Running {
        Running() {
            std::lock_guard<std::mutex> lk(g_pack_m);
            ++g_pj_running;
        }
        ~Running() {
            std::lock_guard<std::mutex> lk(g_pack_m);
            --g_pj_running;
            g_pack_cv.notify_all();
        }
    } running;
    std::call_once(*s_delay_once, [] {
        const char* v = std::getenv("QUORVANTIL_PACK_DELAY_MS");
        s_delay_ms = v ? std::atoi(v) : 0;
    });
    for (;;) {
        PackJob* job;
        uint64_t key;
        uint32_t kind;
        char name[sizeof(PackJob::name)];
        {
            std::lock_guard<std::mutex> lk(g_pack_m);
            if (g_pj_n == 0 && g_pa_n == 0) return;
            job = pick_job();
            if (!job) return;
            job->state = PACK_TAKEN;
            key = job->key;
            kind = job->kind;
            std::memcpy(name, job->name, sizeof name);
        }
        if (s_delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(s_delay_ms));
        const uint64_t t_start = now_ns();

        Picture pic{};
        Reservation held;
        const bool loaded = load_file(kind, name, &pic, &held);

        std::lock_guard<std::mutex> lk(g_pack_m);
        // The reservation covers at least the picture, so it still fits.
        held.release_locked();
        if (loaded) insert_picture(key, pic);
        g_pack_cpu_ns += now_ns() - t_start;
        job->state = PACK_DONE;
        const int left = pending_count().fetch_sub(1, std::memory_order_relaxed) - 1;
        if (left == 0) {
            g_pack_cv.notify_all();
            if (!s_ready_noted) {
                s_ready_noted = true;
                psp_report("tex pack: ready after %.2f s on %d threads: %d textures, %.1f MiB in memory "
                           "(%d compressed), %d skipped, %.2f s of CPU\n",
                           (double)(now_ns() - g_pack_t0) / 1e9, g_pj_threads, g_pack_used,
                           (double)g_pack_bytes / 1048576.0, g_pack_qvtx, g_pack_unsupported,
                           (double)g_pack_cpu_ns / 1e9);
            }
        }
    }
}

void pack_reset_for_tests() {
    std::unique_lock<std::mutex> lk(g_pack_m);
    g_pj_n = 0;
    g_pa_n = 0;
    g_pack_cv.wait(lk, [] { return g_pj_running == 0; });
    for (PackEntry& e : g_pack) {
        if (e.occupied.load(std::memory_order_relaxed)) std::free(e.data);
        e.key = 0;
        e.data = nullptr;
        e.width = e.height = e.format = e.from_pack = e.mips = 0;
        e.size = 0;
        e.occupied.store(0, std::memory_order_relaxed);
    }
    for (PackJob* jobs : {g_pj, g_pa, s_found}) {
        const int n = jobs == g_pa ? PACK_MAX_ADDED : PACK_MAX_JOBS;
        for (int i = 0; i < n; ++i) {
            jobs[i].key = 0;
            jobs[i].kind = jobs[i].state = jobs[i].spare = 0;
            jobs[i].wanted.store(0, std::memory_order_relaxed);
            jobs[i].name[0] = '\0';
        }
    }
    pending_count().store(0, std::memory_order_relaxed);
    g_pack_dir[0] = '\0';
    g_pack_limit = 0;
    g_pack_want_threads = 3;
    g_pack_t0 = 0;
    g_pack_mark = PackMark{};
    g_pack_used = g_pack_qvtx = g_pack_unsupported = g_pj_threads = 0;
    g_pack_bytes = g_pack_reserved = g_pack_peak = g_pack_cpu_ns = 0;
    s_budget_noted = s_unusable_noted = s_ready_noted = false;
    s_scan_started.store(0);
    s_scanned.store(0);
    s_mips = 0;
    s_delay_once.emplace();
    s_delay_ms = 0;
    s_scene_seen = false;
    s_scene_last = 0;
    s_added_total = 0;
}

const PackEntry* pack_lookup(uint64_t key, int width, int height) {
    const uint32_t start = (uint32_t)(key >> 40) & (PACK_TABLE - 1);
    for (int i = 0; i < PACK_PROBE; ++i) {
        const PackEntry& e = g_pack[(start + (uint32_t)i) & (PACK_TABLE - 1)];
        if (!e.occupied.load(std::memory_order_acquire)) break;
        if (e.key != key) continue;
        // Only a whole factor, the same both ways, keeps texture coordinates
        // mapping onto the same texels.
        if (width <= 0 || height <= 0 || e.width < width || e.height < height ||
            e.width % width != 0 || e.height % height != 0 || e.width / width != e.height / height)
            return nullptr;
        return &e;
    }
    if (pending_count().load(std::memory_order_relaxed) > 0) {
        PackJob* job = scanned_job(key);
        if (!job) job = added_job(key);
        if (job) job->wanted.store(1, std::memory_order_relaxed);
    }
    return nullptr;
}

void pack_watch_check() {
    const uint32_t scene = gfx_firmware_scene();
    if (s_scene_seen && scene == s_scene_last) return;
    s_scene_seen = true;
    s_scene_last = scene;
    if (!s_scanned.load(std::memory_order_acquire) || !g_pack_dir[0]) return;

    const PackMark marks = read_marks();
    {
        std::lock_guard<std::mutex> lk(g_pack_m);
        if (marks.mtime_ns == g_pack_mark.mtime_ns && marks.size == g_pack_mark.size) return;
        g_pack_mark = marks;
    }

    int added = 0;
    list_pack_folder([&](uint64_t key, uint32_t kind, const char* name) {
        std::lock_guard<std::mutex> lk(g_pack_m);
        if (scanned_job(key) || added_job(key)) return true;
        if (g_pj_n + g_pa_n >= PACK_MAX_JOBS || g_pa_n >= PACK_MAX_ADDED) return false;
        set_job(g_pa[g_pa_n], key, kind, name);
        ++g_pa_n;
        pending_count().fetch_add(1, std::memory_order_relaxed);
        // With nothing found at start-up, loading starts with this file.
        if (s_added_total == 0 && added == 0 && g_pj_n == 0) g_pack_t0 = now_ns();
        ++added;
        return true;
    });
    if (added == 0) return;
    s_added_total += added;
    psp_report("tex pack: +%d new files\n", added);
    start_workers(std::min(added, g_pack_want_threads));
}
