#include "runtime/hle/display.h"

#include "graphics/window_hooks.h"
#include "graphics/ge.h"
#include "graphics/render.h"
#include "graphics/texture_fetch.h"
#include "graphics/vk_present.h"
#include "platform/file_replace.h"
#include "runtime/guest.h"
#include "runtime/hle.h"
#include "runtime/hle/game_handlers.h"
#include "runtime/memory.h"
#include "runtime/threadman.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t kDefaultWidth = 512;
constexpr uint32_t kFormat8888 = 3;
// Waits closer together than this are one vertical blank: a game that waits
// twice per frame must not run the counter at twice the display rate.
constexpr uint64_t kVblankMinGapUs = 8000;
constexpr double kFrameUs = 16683.0;
// Larger frames than any back-end delivers are a broken back-end, not a
// picture to allocate for.
constexpr int64_t kMaxFramePixels = 4096 * 4096;
constexpr uint64_t kHashStart = 0x14650FB0739D0383ull;
constexpr uint64_t kHashPrime = 0x100000001B3ull;

// ---- frame-buffer record: the flip writes it, captures read it anywhere ----

std::atomic<uint32_t> g_fb_addr{0};
std::atomic<uint32_t> g_fb_width{kDefaultWidth};
std::atomic<uint32_t> g_fb_format{kFormat8888};
std::atomic<uint64_t> g_vblank_count{0};
uint64_t g_last_vb_us = 0; // baton holder only

// ---- snapshot: a sequence lock with the flip as its only writer ----

// Pixels and size travel together, so a reader that picked up a buffer
// never pairs it with another buffer's size.
struct SnapBuffer {
    int32_t w;
    int32_t h;
    std::unique_ptr<uint32_t[]> px;
    SnapBuffer* older; // retired buffers, kept because a reader may still copy from one
};

std::atomic<SnapBuffer*> g_snap{nullptr};
std::atomic<uint32_t> g_snap_seq{0};
std::atomic<uint64_t> g_snap_us{0};
std::atomic<uint32_t> g_snap_waiting{0};
std::mutex g_snap_m;
std::condition_variable g_snap_cv;

SnapBuffer* snap_alloc(int32_t w, int32_t h, SnapBuffer* older) {
    SnapBuffer* b = new (std::nothrow) SnapBuffer{w, h, nullptr, older};
    if (!b) return nullptr;
    b->px.reset(new (std::nothrow) uint32_t[(size_t)w * (size_t)h]());
    if (!b->px) {
        delete b;
        return nullptr;
    }
    return b;
}

void snap_free_all(SnapBuffer* b) {
    while (b) {
        SnapBuffer* next = b->older;
        delete b;
        b = next;
    }
}

size_t snap_pixels(const SnapBuffer* b) { return (size_t)b->w * (size_t)b->h; }

// Readers copy the pixels while a flip may be rewriting them and throw the
// copy away when the sequence moved; word-wise relaxed atomics keep that
// race well defined.
void snap_store_words(uint32_t* dst, const uint32_t* src, size_t n) {
    for (size_t i = 0; i < n; ++i) __atomic_store_n(&dst[i], src[i], __ATOMIC_RELAXED);
}
void snap_load_words(uint32_t* dst, const uint32_t* src, size_t n) {
    for (size_t i = 0; i < n; ++i) dst[i] = __atomic_load_n(&src[i], __ATOMIC_RELAXED);
}

std::atomic<PspDisplayFrameHook> g_frame_hook{nullptr};
std::atomic<PspDisplayVblankHook> g_vblank_hook{nullptr};

// The decode target of the publishing flip; flips publish one at a time,
// under the GE mutex.
uint32_t g_publish_stage[PSP_DISPLAY_PIXELS];

// Writer side: odd before the pixels change, even (+2) once they are whole.
void snap_write_begin(uint32_t seq) {
    g_snap_seq.store(seq + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
}
void snap_write_end(uint32_t seq) { g_snap_seq.store(seq + 2, std::memory_order_release); }

// The fence pairs with the waiter's increment-then-check, so either the
// waiter sees the new sequence or the writer sees the waiter.
void snap_wake_waiters() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (g_snap_waiting.load(std::memory_order_relaxed) == 0) return;
    std::lock_guard<std::mutex> lock(g_snap_m);
    g_snap_cv.notify_all();
}

// One reader attempt. 1 = copied a whole snapshot of sequence s1, 0 = the
// sequence moved during the copy, -1 = too large for dst.
int snap_try_copy(uint32_t* dst, size_t capacity, uint32_t s1, const SnapBuffer* b) {
    const size_t n = snap_pixels(b);
    if (n > capacity) {
        std::atomic_thread_fence(std::memory_order_acquire);
        return g_snap_seq.load(std::memory_order_relaxed) == s1 ? -1 : 0;
    }
    snap_load_words(dst, b->px.get(), n);
    std::atomic_thread_fence(std::memory_order_acquire);
    return g_snap_seq.load(std::memory_order_relaxed) == s1 ? 1 : 0;
}

// ---- switches, read at first use ----

// -1 until read. Read from the flip with the baton released too, so atomic;
// every reader computes the same value.
std::atomic<int> g_trace_fps{-1};

bool trace_fps_on() {
    int v = g_trace_fps.load(std::memory_order_relaxed);
    if (v < 0) {
        const char* e = std::getenv("QUORVANTIL_TRACE_FPS");
        v = (e && e[0] && e[0] != '0') ? 1 : 0;
        g_trace_fps.store(v, std::memory_order_relaxed);
    }
    return v != 0;
}

uint32_t g_debug_fb_last = 0; // baton holder only

// Screenshot settings (baton holder only).
constexpr size_t kShotDirMax = 511;
constexpr size_t kShotListMax = 8191;
constexpr size_t kShotPathMax = 599;
constexpr size_t kShotEntriesMax = kShotListMax / 2 + 1;

bool g_shot_read = false;
char g_shot_dir[kShotDirMax + 1];
uint64_t g_shot_list[kShotEntriesMax];
size_t g_shot_n = 0;
long g_shot_every = 0;

void copy_cut(char* dst, const char* src, size_t max) {
    const size_t n = std::min(std::strlen(src), max);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

void read_shot_settings() {
    g_shot_read = true;
    copy_cut(g_shot_dir, psp_host_temp_dir(), kShotDirMax);
    const char* dir = std::getenv("QUORVANTIL_SHOT_DIR");
    if (dir && dir[0]) copy_cut(g_shot_dir, dir, kShotDirMax);

    g_shot_n = 0;
    static char list[kShotListMax + 1];
    const char* shot = std::getenv("QUORVANTIL_SHOT");
    copy_cut(list, shot ? shot : "", kShotListMax);
    // An entry that is no number is skipped: it must never match vertical
    // blank 0.
    for (const char* p = list; *p;) {
        char* end = nullptr;
        const unsigned long v = std::strtoul(p, &end, 0);
        if (end != p && g_shot_n < kShotEntriesMax) g_shot_list[g_shot_n++] = v;
        const char* comma = std::strchr(p, ',');
        if (!comma) break;
        p = comma + 1;
    }
    const char* every = std::getenv("QUORVANTIL_SHOT_EVERY");
    g_shot_every = every ? std::atol(every) : 0;
}

bool shot_due(uint64_t vb) {
    if (g_shot_every > 0 && vb % (uint64_t)g_shot_every == 0) return true;
    for (size_t i = 0; i < g_shot_n; ++i)
        if (g_shot_list[i] == vb) return true;
    return false;
}

// Experimental extra frame wait (baton holder only).
bool g_exp_read = false;
int g_exp_skipvb = 0;
uint64_t g_exp_from = 0;

// ---- vblank delta trace (baton holder only) ----

struct VbdtState {
    int state; // -1 unread, 0 off, 1 on
    uint64_t lo, hi;
    uint64_t us, calls, atrac, avc, checkcb; // values at the previous counted vblank
};
VbdtState g_vbdt{-1, 0, 0, 0, 0, 0, 0, 0};

// ---- FPS trace (baton holder only, except the frame hash) ----

struct RaEntry {
    uint32_t ra;
    uint32_t count;
};

struct FpsTrace {
    RaEntry wait_ra[4];
    RaEntry flip_ra[4];
    uint64_t vblanks, flips, fbchg, distinct, maxrep, real, realrep;
    uint64_t run, real_run;
    uint64_t last_hash;
    uint32_t last_a0;
    uint64_t last_second;
    uint64_t last_ge_cmds;
    std::unique_ptr<uint32_t[]> prev; // the snapshot at the previous vblank
    std::unique_ptr<uint32_t[]> cur;
    size_t prev_n, cur_cap;
};
FpsTrace g_fps;
// Written by the flip with the baton released.
std::atomic<uint64_t> g_frame_hash{kHashStart};

uint64_t frame_hash(const uint32_t* px, size_t n) {
    uint64_t h = kHashStart;
    for (size_t i = 0; i < n; ++i) h = (h ^ (uint64_t)px[i]) * kHashPrime;
    return h;
}

void ra_note(RaEntry* table, uint32_t ra) {
    for (int i = 0; i < 4; ++i) {
        if (table[i].ra == ra || table[i].count == 0) {
            table[i].ra = ra;
            ++table[i].count;
            return;
        }
    }
}

void tf_ra_print(const char* name, RaEntry* table) {
    psp_log(" %s=", name);
    for (int i = 0; i < 4 && table[i].count != 0; ++i)
        psp_log("%s0x%X:%u", i == 0 ? "" : ",", table[i].ra, table[i].count);
    std::memset(table, 0, 4 * sizeof(RaEntry));
}

void fps_note_flip(uint32_t a0, uint32_t ra) {
    ++g_fps.flips;
    ra_note(g_fps.flip_ra, ra);
    if (a0 != g_fps.last_a0) {
        ++g_fps.fbchg;
        g_fps.last_a0 = a0;
    }
}

size_t snap_copy_latest(uint32_t* dst, size_t capacity, uint32_t* seq);

void fps_note_vblank(uint32_t ra) {
    FpsTrace& f = g_fps;
    ++f.vblanks;
    ra_note(f.wait_ra, ra);
    const uint64_t h = g_frame_hash.load(std::memory_order_relaxed);
    if (h == f.last_hash) {
        ++f.run;
    } else {
        ++f.distinct;
        f.maxrep = std::max(f.maxrep, f.run);
        f.run = 1;
        f.last_hash = h;
    }

    // The flip may be writing the snapshot right now (it releases the
    // baton), so the comparison works on a consistent copy.
    int w = 0, hgt = 0;
    psp_display_size(&w, &hgt);
    const size_t want = (size_t)w * (size_t)hgt;
    if (want > f.cur_cap) {
        f.cur.reset(new (std::nothrow) uint32_t[want]);
        f.cur_cap = f.cur ? want : 0;
    }
    uint32_t seq = 0;
    const size_t n = f.cur ? snap_copy_latest(f.cur.get(), f.cur_cap, &seq) : 0;
    if (n != 0) {
        if (n != f.prev_n) {
            f.prev.reset(new (std::nothrow) uint32_t[n]());
            f.prev_n = f.prev ? n : 0;
        }
        if (f.prev) {
            size_t differ = 0;
            for (size_t i = 0; i < n; ++i) differ += f.prev[i] != f.cur[i];
            std::memcpy(f.prev.get(), f.cur.get(), n * sizeof(uint32_t));
            if (differ * 500 > n) {
                ++f.real;
                f.realrep = std::max(f.realrep, f.real_run);
                f.real_run = 1;
            } else {
                ++f.real_run;
            }
        }
    }

    const uint64_t now = psp_clock_us();
    const uint64_t second = now / 1000000;
    if (second == f.last_second) return;
    f.last_second = second;
    const uint64_t ge = psp_ge_command_count();
    psp_log("fps[%llu]: t=%llus vblanks=%llu flips=%llu fbchg=%llu distinct=%llu maxrep=%llu "
            "real=%llu realrep=%llu",
            (unsigned long long)g_vblank_count.load(std::memory_order_relaxed),
            (unsigned long long)second, (unsigned long long)f.vblanks,
            (unsigned long long)f.flips, (unsigned long long)f.fbchg,
            (unsigned long long)f.distinct, (unsigned long long)std::max(f.maxrep, f.run),
            (unsigned long long)f.real, (unsigned long long)std::max(f.realrep, f.real_run));
    tf_ra_print("wait_ra", f.wait_ra);
    tf_ra_print("flip_ra", f.flip_ra);
    psp_log(" ge_cmds=%llu\n", (unsigned long long)(ge - f.last_ge_cmds));
    f.last_ge_cmds = ge;
    f.vblanks = f.flips = f.fbchg = f.distinct = f.maxrep = f.real = f.realrep = 0;
}

void fps_reset() {
    FpsTrace& f = g_fps;
    std::memset(f.wait_ra, 0, sizeof f.wait_ra);
    std::memset(f.flip_ra, 0, sizeof f.flip_ra);
    f.vblanks = f.flips = f.fbchg = f.distinct = f.maxrep = f.real = f.realrep = 0;
    f.run = f.real_run = 0;
    f.last_hash = 0;
    f.last_a0 = 0;
    f.last_second = 0;
    f.last_ge_cmds = 0;
    f.prev.reset();
    f.cur.reset();
    f.prev_n = f.cur_cap = 0;
    g_frame_hash.store(kHashStart, std::memory_order_relaxed);
}

void vbdt_note(uint64_t vb) {
    if (g_vbdt.state < 0) {
        const char* e = std::getenv("QUORVANTIL_TRACE_VBDT");
        g_vbdt.state = (e && e[0]) ? 1 : 0;
        if (g_vbdt.state) {
            char* end = nullptr;
            g_vbdt.lo = std::strtoull(e, &end, 0);
            g_vbdt.hi = (end && *end == '-') ? std::strtoull(end + 1, nullptr, 0) : g_vbdt.lo;
        }
    }
    if (!g_vbdt.state) return;
    const uint64_t now = psp_clock_us();
    const uint64_t calls = psp_hle_calls_named(nullptr);
    const uint64_t atrac = psp_hle_calls_named("sceMpegGetAtracAu");
    const uint64_t avc = psp_hle_calls_named("sceMpegGetAvcAu");
    const uint64_t checkcb = psp_hle_calls_named("sceKernelCheckCallback");
    if (vb >= g_vbdt.lo && vb <= g_vbdt.hi) {
        const uint64_t dt = now - g_vbdt.us;
        psp_log("vbdt[%llu]: dt=%llu us (%.2f frames) calls=%llu atracAu=%llu avcAu=%llu "
                "checkcb=%llu\n",
                (unsigned long long)vb, (unsigned long long)dt, (double)dt / kFrameUs,
                (unsigned long long)(calls - g_vbdt.calls),
                (unsigned long long)(atrac - g_vbdt.atrac), (unsigned long long)(avc - g_vbdt.avc),
                (unsigned long long)(checkcb - g_vbdt.checkcb));
        char label[40];
        std::snprintf(label, sizeof label, "vbdt[%llu]", (unsigned long long)vb);
        psp_hle_delta_report(label, 200);
    } else {
        psp_hle_delta_report("", UINT64_MAX);
    }
    g_vbdt.us = now;
    g_vbdt.calls = calls;
    g_vbdt.atrac = atrac;
    g_vbdt.avc = avc;
    g_vbdt.checkcb = checkcb;
}

void vblank_diagnostics(uint64_t vb, uint32_t ra) {
    vbdt_note(vb);
    if (trace_fps_on()) fps_note_vblank(ra);
    if (std::getenv("QUORVANTIL_DEBUG_FB") && vb % 100 == 0)
        psp_log("vblank %llu\n", (unsigned long long)vb);
}

// ---- the flip's publication ----

bool frame_size_ok(const uint32_t* px, int w, int h) {
    return px && w > 0 && h > 0 && (int64_t)w * h <= kMaxFramePixels;
}

// Publishes the frame the previous flip named, with the GE mutex held and
// the baton released.
void publish_snapshot() {
    if (psp_render_direct_live() && !trace_fps_on()) {
        // The frame stays on the GPU: only the moment and the sequence move.
        g_snap_us.store(psp_host_mono_us(), std::memory_order_relaxed);
        g_snap_seq.fetch_add(2, std::memory_order_release);
        snap_wake_waiters();
        return;
    }
    const uint32_t seq = g_snap_seq.load(std::memory_order_relaxed);
    SnapBuffer* b = g_snap.load(std::memory_order_relaxed);
    const uint32_t* px = nullptr;
    int w = PSP_DISPLAY_WIDTH, h = PSP_DISPLAY_HEIGHT;
    const bool from_backend = psp_render_frame(&px, &w, &h) == 0 && frame_size_ok(px, w, h);
    if (!from_backend) {
        w = PSP_DISPLAY_WIDTH;
        h = PSP_DISPLAY_HEIGHT;
    }
    // Decoding guest memory always fills 480x272, so that path needs a buffer
    // of exactly that size too.
    if (!b || b->w != w || b->h != h) {
        SnapBuffer* fresh = snap_alloc(w, h, b);
        if (!fresh) return; // nothing published; the sequence stays even
        snap_write_begin(seq);
        g_snap.store(fresh, std::memory_order_release);
        b = fresh;
    } else {
        snap_write_begin(seq);
    }
    if (!from_backend) {
        if (psp_display_read(g_publish_stage) != 0) std::memset(g_publish_stage, 0, sizeof g_publish_stage);
        px = g_publish_stage;
    }
    snap_store_words(b->px.get(), px, snap_pixels(b));
    g_snap_us.store(psp_host_mono_us(), std::memory_order_relaxed);
    if (trace_fps_on())
        g_frame_hash.store(frame_hash(px, snap_pixels(b)), std::memory_order_relaxed);
    snap_write_end(seq);
    if (const PspDisplayFrameHook hook = g_frame_hook.load(std::memory_order_acquire))
        hook(g_vblank_count.load(std::memory_order_relaxed), b->px.get(), b->w, b->h);
    snap_wake_waiters();
}

size_t snap_copy_latest(uint32_t* dst, size_t capacity, uint32_t* seq) {
    for (;;) {
        const uint32_t s1 = g_snap_seq.load(std::memory_order_acquire);
        const SnapBuffer* b = g_snap.load(std::memory_order_acquire);
        if (!b) return 0;
        if (s1 & 1u) {
            sched_yield();
            continue;
        }
        const int r = snap_try_copy(dst, capacity, s1, b);
        if (r < 0) return 0;
        if (r > 0) {
            *seq = s1;
            return snap_pixels(b);
        }
    }
}

// ---- PPM files ----

bool write_all(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t k = ::write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= (size_t)k;
    }
    return true;
}

bool write_ppm_body(int fd, const uint32_t* px, int w, int h) {
    char header[64];
    const int hn = std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", w, h);
    if (hn <= 0 || !write_all(fd, header, (size_t)hn)) return false;
    std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[(size_t)w * 3]);
    if (!row) return false;
    for (int y = 0; y < h; ++y) {
        const uint32_t* src = px + (size_t)y * (size_t)w;
        for (int x = 0; x < w; ++x) {
            row[3 * x + 0] = (uint8_t)(src[x] & 0xFFu);
            row[3 * x + 1] = (uint8_t)((src[x] >> 8) & 0xFFu);
            row[3 * x + 2] = (uint8_t)((src[x] >> 16) & 0xFFu);
        }
        if (!write_all(fd, row.get(), (size_t)w * 3)) return false;
    }
    return true;
}

// A fresh file beside path, renamed over it once whole: the final name is
// never opened, so a link planted there is replaced rather than followed,
// and a reader sees either the old file or the new one. A folder, FIFO or
// device of that name is refused and stays.
int write_ppm(const char* path, const uint32_t* px, int w, int h) {
    RivoReplace out;
    if (rivo_replace_open(&out, path, 0) != 0) return -1;
    if (!write_ppm_body(out.fd, px, w, h)) {
        rivo_replace_abort(&out);
        return -1;
    }
    return rivo_replace_commit(&out);
}

// Each thread that captures decodes into its own buffer: the window thread
// and a flipping guest thread may capture at the same time.
thread_local std::unique_ptr<uint32_t[]> t_capture_px;

int capture_locked(const char* path);

void take_screenshot() {
    if (!g_shot_read) read_shot_settings();
    const uint64_t vb = g_vblank_count.load(std::memory_order_relaxed);
    if (!shot_due(vb)) return;
    char path[kShotPathMax + 1];
    std::snprintf(path, sizeof path, "%s/frame_%llu.ppm", g_shot_dir, (unsigned long long)vb);
    // The flip holds the GE lock already.
    if (capture_locked(path) == 0)
        psp_log("Saved screenshot %s t=%.4f\n", path, (double)psp_clock_us() / 1e6);
}

struct DisplayRegistration {
    uint32_t nid;
    const char* function;
    PspHleHandler handler;
};

static const DisplayRegistration kDisplayTable[] = {
    {0x0E20F177, "sceDisplaySetMode", hle_SetMode},
    {0x289D82FE, "sceDisplaySetFrameBuf", hle_SetFrameBuf},
    {0x46F186C3, "sceDisplayWaitVblankStartCB", hle_WaitVblank},
};

constexpr uint32_t kWaitVblankCbNid = 0x46F186C3;

} // namespace

// ---- lifecycle and registration ----

void psp_display_init() {
    g_fb_addr.store(0, std::memory_order_relaxed);
    g_fb_width.store(kDefaultWidth, std::memory_order_relaxed);
    g_fb_format.store(kFormat8888, std::memory_order_relaxed);
    g_vblank_count.store(0, std::memory_order_relaxed);
    g_last_vb_us = 0;
    g_snap_seq.store(0, std::memory_order_relaxed);
    g_snap_us.store(0, std::memory_order_relaxed);
    // Runs before any reader exists, so buffers of an earlier run may go.
    SnapBuffer* b = g_snap.load(std::memory_order_relaxed);
    if (b && b->w == PSP_DISPLAY_WIDTH && b->h == PSP_DISPLAY_HEIGHT) {
        snap_free_all(b->older);
        b->older = nullptr;
        std::memset(b->px.get(), 0, snap_pixels(b) * sizeof(uint32_t));
    } else {
        snap_free_all(b);
        b = snap_alloc(PSP_DISPLAY_WIDTH, PSP_DISPLAY_HEIGHT, nullptr);
        g_snap.store(b, std::memory_order_release);
    }
    g_trace_fps.store(-1, std::memory_order_relaxed);
    g_debug_fb_last = 0;
    g_shot_read = false;
    g_exp_read = false;
    g_vbdt.state = -1;
    g_vbdt.us = g_vbdt.calls = g_vbdt.atrac = g_vbdt.avc = g_vbdt.checkcb = 0;
    fps_reset();
}

void psp_display_register() {
    for (const DisplayRegistration& r : kDisplayTable)
        psp_hle_register(r.nid, "sceDisplay", r.function, r.handler);
}

uint64_t psp_display_vblanks() { return g_vblank_count.load(std::memory_order_relaxed); }

uint32_t psp_display_framebuffer() { return g_fb_addr.load(std::memory_order_relaxed); }

const char* psp_host_temp_dir() {
    const char* t = std::getenv("TEMP");
    return (t && t[0]) ? t : "/tmp";
}

// ---- frame-buffer decoding and captures ----

int psp_display_read(uint32_t* dst) {
    // One consistent record even while a flip on another thread replaces it.
    const uint32_t addr = g_fb_addr.load(std::memory_order_relaxed);
    if (addr == 0) return -1;
    const uint64_t width = g_fb_width.load(std::memory_order_relaxed);
    const uint32_t format = g_fb_format.load(std::memory_order_relaxed);
    const uint64_t bpp = format == kFormat8888 ? 4 : 2;
    const uint64_t row_bytes = (uint64_t)PSP_DISPLAY_WIDTH * bpp;
    for (int r = 0; r < PSP_DISPLAY_HEIGHT; ++r) {
        uint32_t* out = dst + (size_t)r * PSP_DISPLAY_WIDTH;
        // Address and stride are the game's: a row outside guest memory is
        // shown black instead of costing 480 faulting reads.
        const uint64_t row = (uint64_t)addr + (uint64_t)r * width * bpp;
        if (!hle_guest_range_ok(row, row_bytes)) {
            std::memset(out, 0, PSP_DISPLAY_WIDTH * sizeof(uint32_t));
            continue;
        }
        const uint32_t at = (uint32_t)row;
        if (const void* host = psp_mem_ptr(at, row_bytes)) {
            psp_color_expand_row(host, out, PSP_DISPLAY_WIDTH, format);
            continue;
        }
        // A row across two regions: pixel by pixel through the accessors.
        for (int c = 0; c < PSP_DISPLAY_WIDTH; ++c)
            out[c] = format == kFormat8888 ? psp_read32(at + 4u * (uint32_t)c)
                                           : psp_color_expand(psp_read16(at + 2u * (uint32_t)c), format);
    }
    return 0;
}

namespace {

// With the GE lock held: the back-end's frame is read back with its own
// command buffer and staging memory, which the flush uses too, and the
// pixels it hands out stay valid only until the next read-back.
int capture_locked(const char* path) {
    if (!path || !path[0]) return -1;
    const uint32_t* px = nullptr;
    int w = PSP_DISPLAY_WIDTH, h = PSP_DISPLAY_HEIGHT;
    if (psp_render_frame(&px, &w, &h) != 0 || !frame_size_ok(px, w, h)) {
        if (!t_capture_px) t_capture_px.reset(new (std::nothrow) uint32_t[PSP_DISPLAY_PIXELS]);
        if (!t_capture_px) return -1;
        if (psp_display_read(t_capture_px.get()) != 0) return -1;
        px = t_capture_px.get();
        w = PSP_DISPLAY_WIDTH;
        h = PSP_DISPLAY_HEIGHT;
    }
    std::unique_ptr<uint32_t[]> copy;
    const char* overlay = std::getenv("QUORVANTIL_SHOT_OVERLAY");
    if (overlay && overlay[0] == '1') {
        // Without memory for the copy the frame goes out without the overlay.
        const size_t n = (size_t)w * (size_t)h;
        copy.reset(new (std::nothrow) uint32_t[n]);
        if (copy) {
            std::memcpy(copy.get(), px, n * sizeof(uint32_t));
            if (gfx_window_overlay_apply(copy.get(), w, h) != 0) px = copy.get();
        }
    }
    return write_ppm(path, px, w, h);
}

} // namespace

int psp_display_capture(const char* path) {
    psp_ge_lock();
    const int r = capture_locked(path);
    psp_ge_unlock();
    return r;
}

// ---- snapshot readers ----

uint32_t psp_display_seq() { return g_snap_seq.load(std::memory_order_acquire); }

uint64_t psp_display_snap_us() { return g_snap_us.load(std::memory_order_relaxed); }

void psp_display_size(int* width, int* height) {
    const SnapBuffer* b = g_snap.load(std::memory_order_acquire);
    if (width) *width = b ? b->w : PSP_DISPLAY_WIDTH;
    if (height) *height = b ? b->h : PSP_DISPLAY_HEIGHT;
}

int psp_display_snapshot(uint32_t* dst, size_t capacity, uint32_t* seq) {
    for (;;) {
        const uint32_t s1 = g_snap_seq.load(std::memory_order_acquire);
        const SnapBuffer* b = g_snap.load(std::memory_order_acquire);
        if (!b || s1 == *seq || (s1 & 1u)) return 0;
        const int r = snap_try_copy(dst, capacity, s1, b);
        if (r < 0) return -1;
        if (r > 0) {
            *seq = s1;
            return 1;
        }
    }
}

void psp_display_copy_latest(uint32_t* dst, size_t capacity, uint32_t* seq) {
    snap_copy_latest(dst, capacity, seq);
}

void psp_display_wait_snapshot_us(uint32_t seq, uint64_t timeout_us) {
    // The monotonic clock: a wall-clock step must not stretch or cut a wait.
    constexpr uint64_t kMaxWaitUs = 24ull * 3600 * 1000000;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::microseconds(std::min(timeout_us, kMaxWaitUs));
    std::unique_lock<std::mutex> lock(g_snap_m);
    g_snap_waiting.fetch_add(1, std::memory_order_seq_cst);
    if (g_snap_seq.load(std::memory_order_seq_cst) == seq) g_snap_cv.wait_until(lock, deadline);
    g_snap_waiting.fetch_sub(1, std::memory_order_seq_cst);
}

void psp_display_wait_snapshot(uint32_t seq, uint32_t timeout_ms) {
    psp_display_wait_snapshot_us(seq, (uint64_t)timeout_ms * 1000);
}

void psp_display_wake() { snap_wake_waiters(); }

void psp_display_vblank_hook_for_tests(PspDisplayVblankHook hook) {
    g_vblank_hook.store(hook, std::memory_order_release);
}

void psp_display_frame_hook_for_tests(PspDisplayFrameHook hook) { g_frame_hook.store(hook, std::memory_order_release); }

// ---- firmware handlers ----

void hle_SetMode() { psp_cpu.gpr[PSP_V0] = 0; }

void hle_SetFrameBuf() {
    const uint32_t addr = psp_cpu.gpr[PSP_A0];
    const uint32_t width = psp_cpu.gpr[PSP_A1];
    const uint32_t format = psp_cpu.gpr[PSP_A2];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];

    if (std::getenv("QUORVANTIL_DEBUG_FB") && addr != g_debug_fb_last) {
        psp_log("SetFrameBuf changed: 0x%08X -> 0x%08X width=%u fmt=%u vb=%llu\n", g_debug_fb_last,
                addr, width, format,
                (unsigned long long)g_vblank_count.load(std::memory_order_relaxed));
        g_debug_fb_last = addr;
    }

    psp_ge_drain();
    psp_ge_lock();
    const int token = psp_threadman_host_work_begin();
    const RenderBackend* backend = psp_render_current();
    if (backend && backend->present) backend->present();
    // The frame named by the previous flip is complete now.
    if (g_fb_addr.load(std::memory_order_relaxed) != 0) publish_snapshot();
    psp_ge_unlock();
    psp_threadman_host_work_end(token);

    if (trace_fps_on()) fps_note_flip(addr, ra);

    psp_ge_lock();
    take_screenshot();
    psp_ge_unlock();

    g_fb_addr.store(addr, std::memory_order_relaxed);
    g_fb_width.store(width ? width : kDefaultWidth, std::memory_order_relaxed);
    g_fb_format.store(format, std::memory_order_relaxed);
    psp_cpu.gpr[PSP_V0] = 0;
}

void hle_WaitVblank() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    psp_threadman_frame_wait();
    const uint64_t now = psp_clock_us();
    const uint64_t count = g_vblank_count.load(std::memory_order_relaxed);
    if (count == 0 || now >= g_last_vb_us + kVblankMinGapUs) {
        g_last_vb_us = now;
        g_vblank_count.store(count + 1, std::memory_order_relaxed);
        vblank_diagnostics(count + 1, ra);
        if (const PspDisplayVblankHook hook = g_vblank_hook.load(std::memory_order_acquire)) hook(count + 1);
    }

    if (!g_exp_read) {
        g_exp_read = true;
        const char* n = std::getenv("QUORVANTIL_EXP_SKIPVB");
        const char* from = std::getenv("QUORVANTIL_EXP_FROM");
        g_exp_skipvb = n ? std::atoi(n) : 0;
        g_exp_from = from ? std::strtoull(from, nullptr, 0) : 0;
    }
    const uint64_t vb = g_vblank_count.load(std::memory_order_relaxed);
    if (g_exp_skipvb > 0 && vb >= g_exp_from && vb % (uint64_t)g_exp_skipvb == 0)
        psp_threadman_frame_wait();
    psp_cpu.gpr[PSP_V0] = 0;
}

void hle_DisplayWaitVblankStart() { psp_hle_call(kWaitVblankCbNid); }

void hle_DisplayGetVcount() {
    psp_cpu.gpr[PSP_V0] = (uint32_t)g_vblank_count.load(std::memory_order_relaxed);
}
