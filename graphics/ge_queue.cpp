// The GE list queue: lists run either inside the firmware call or on one
// worker thread, which lets the game build the next list while the last one
// draws. Also the statistics report, the census of ignored commands and the
// trace switches.
//
// Locks: g_ge_m serialises every list run and every back-end call; g_q_m
// protects the slots in asynchronous mode. Nobody holds both: the worker
// drops g_q_m before it takes g_ge_m. The trace lock is a leaf.
#include "graphics/ge.h"
#include "graphics/firmware_hooks.h"
#include "graphics/render.h"

#include "runtime/log.h"
#include "runtime/threadman.h"

#include <pthread.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t FIRST_LIST_ID = 0x80000;
constexpr uint32_t ERR_QUEUE_FULL = 0x80020190;
constexpr uint32_t ERR_BAD_LIST_ID = 0x800201A2;
// Tail orders count up from 2^40 and head orders count down from 2^40 - 1, so one signed
// comparison puts head lists before tail lists.
constexpr int64_t TAIL_ORDER_START = (int64_t)1 << 40;
constexpr uint32_t ADDR_MASK = 0x3FFFFFFC;
constexpr int RUNAWAY_REPORTS = 8;

} // namespace

// Slots are guarded by g_q_m in asynchronous mode and by g_ge_m in synchronous mode. While queued
// is 1 the slot cannot be handed out again, which is what keeps a pointer to it valid across an
// unlock.
static GeListEntry g_queue[GE_QUEUE_SLOTS];
static uint32_t g_next_id = FIRST_LIST_ID;
static int64_t g_q_seq = TAIL_ORDER_START;
static int64_t g_q_head_seq = TAIL_ORDER_START - 1;
// -1 means not decided yet, 0 means lists run inside the call, 1 means they run on the worker.
// decide_mode sets it once and psp_ge_reset_for_tests returns it to -1.
static std::atomic<int> g_async{-1};
static std::atomic<int> g_async_allowed{0};
// Raised by whoever gives the worker something to do, lowered by the worker when the queue is
// empty or its first list is stalled. So 0 does not mean that the queue is empty.
static uint8_t g_q_busy;
static bool g_q_quit;    // the worker leaves (psp_ge_reset_for_tests)
static bool g_q_running; // a worker thread exists
static std::atomic<uint64_t> g_runaway{0};

static pthread_mutex_t g_ge_m = PTHREAD_MUTEX_INITIALIZER;
static pthread_mutex_t g_q_m = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_q_work = PTHREAD_COND_INITIALIZER;
static pthread_cond_t g_q_idle = PTHREAD_COND_INITIALIZER;

// Census of ignored commands.
static std::atomic<int> g_cen_on{-1};
static std::atomic<uint64_t> g_cen_lists{0};
static std::atomic<uint64_t> g_cen[256];
static std::atomic<uint64_t> g_cen_nz[256];
// Up to four distinct non-zero arguments per command, filled from the front; 0 marks a free place.
static std::atomic<uint32_t> g_cen_args[256][4];

// Trace state, all under g_trace_m.
static pthread_mutex_t g_trace_m = PTHREAD_MUTEX_INITIALIZER;
static int g_trace_oneshot;          // 0 off, 1 armed, 2 running
static FILE* g_trace_oneshot_fp;
static long g_trace_lo = -2;         // -2 = not read yet
static long g_trace_hi = -2;
static int g_trace_file_tried;
static FILE* g_trace_file;
// Cached result of the trace decision, so that psp_ge_tracing can be asked per primitive without
// taking g_trace_m.
static std::atomic<bool> g_tracing{false}; // during the current interpreter call

// ---------------------------------------------------------------------------
// Trace
// ---------------------------------------------------------------------------

static bool trace_frame_locked() {
    // A running one-shot trace wins over the vblank range from the environment.
    if (g_trace_oneshot == 2) return true;
    // The variable is parsed on first use: "120-180" gives lo 120 and hi 180, and "120" gives 120
    // for both. A leading dash is not taken as the separator, so "-5" yields a negative lo, which
    // turns the range off.
    if (g_trace_lo == -2) {
        const char* v = std::getenv("CORVANDEL_TRACE_GE");
        g_trace_lo = g_trace_hi = -1;
        if (v) {
            g_trace_lo = std::atol(v);
            const char* dash = std::strchr(v, '-');
            g_trace_hi = dash && dash != v ? std::atol(dash + 1) : g_trace_lo;
        }
    }
    if (g_trace_lo < 0) return false;
    const long long vb = (long long)gfx_firmware_vblanks();
    return g_trace_lo <= vb && vb <= g_trace_hi;
}

// Releases g_trace_m before returning because callers go on to psp_ge_trace, which takes the same
// non-recursive lock.
static bool trace_frame() {
    pthread_mutex_lock(&g_trace_m);
    const bool on = trace_frame_locked();
    pthread_mutex_unlock(&g_trace_m);
    return on;
}

static FILE* trace_out_locked() {
    // An armed one-shot already diverts output here, so enqueue lines written before its first
    // list also land in that file.
    if (g_trace_oneshot != 0 && g_trace_oneshot_fp) return g_trace_oneshot_fp;
    // The path is tried once; if opening it fails, later lines go to the log stream with no new
    // attempt per line.
    if (!g_trace_file_tried) {
        g_trace_file_tried = 1;
        const char* path = std::getenv("CORVANDEL_TRACE_GE_FILE");
        if (path && *path) g_trace_file = std::fopen(path, "w");
        // Line by line, so the trace survives a crash and can be read live.
        if (g_trace_file) std::setvbuf(g_trace_file, nullptr, _IOLBF, 0);
    }
    return g_trace_file ? g_trace_file : psp_log_stream();
}

static void vtrace(const char* format, va_list ap) {
    // The lock is held over the write, so lines from the guest thread and the worker do not mix,
    // and the one-shot file cannot be closed in the middle of one.
    pthread_mutex_lock(&g_trace_m);
    std::vfprintf(trace_out_locked(), format, ap);
    pthread_mutex_unlock(&g_trace_m);
}

void psp_ge_trace(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    vtrace(format, ap);
    va_end(ap);
}

bool psp_ge_tracing() { return g_tracing.load(std::memory_order_relaxed); }

void psp_ge_trace_next_frame(const char* path) {
    pthread_mutex_lock(&g_trace_m);
    // A request made while a one-shot file is still open is ignored. If the file cannot be opened,
    // the state stays as it was.
    if (!g_trace_oneshot_fp && path) {
        g_trace_oneshot_fp = std::fopen(path, "w");
        if (g_trace_oneshot_fp) g_trace_oneshot = 1;
    }
    pthread_mutex_unlock(&g_trace_m);
}

void psp_ge_trace_list_start() {
    pthread_mutex_lock(&g_trace_m);
    // The one-shot trace spans the time between two calls of this function: the first call moves
    // it from armed to running, the second closes the file and switches it off. The state has to
    // move before trace_frame_locked is evaluated below, since that reads it.
    if (g_trace_oneshot == 1) {
        g_trace_oneshot = 2;
    } else if (g_trace_oneshot == 2) {
        g_trace_oneshot = 0;
        if (g_trace_oneshot_fp) std::fclose(g_trace_oneshot_fp);
        g_trace_oneshot_fp = nullptr;
    }
    g_tracing.store(trace_frame_locked(), std::memory_order_relaxed);
    pthread_mutex_unlock(&g_trace_m);

    // The environment is read here on the first list, so psp_ge_census_ignored counts nothing
    // until this function has run once.
    int on = g_cen_on.load(std::memory_order_relaxed);
    if (on < 0) {
        on = std::getenv("CORVANDEL_GE_CENSUS") ? 1 : 0;
        g_cen_on.store(on, std::memory_order_relaxed);
    }
    if (on) psp_ge_bump(g_cen_lists, 1);
}

void psp_ge_census_ignored(uint32_t op, uint32_t arg) {
    if (g_cen_on.load(std::memory_order_relaxed) != 1) return;
    op &= 0xFF;
    psp_ge_bump(g_cen[op], 1);
    // Zero arguments stop here because 0 stands for a free place in the table. With arguments 5,
    // 0, 5, 7 the total becomes 4, the non-zero count 3, and the table holds 5 and 7.
    if (arg == 0) return;
    psp_ge_bump(g_cen_nz[op], 1);
    // A value already held ends the search, a free place takes the new value, and a fifth distinct
    // value is dropped while the counters still include it.
    for (auto& slot : g_cen_args[op]) {
        const uint32_t held = slot.load(std::memory_order_relaxed);
        if (held == arg) return;
        if (held == 0) {
            slot.store(arg, std::memory_order_relaxed);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Running lists
// ---------------------------------------------------------------------------

// One interpreter call with the GE mutex held. A list that used up the
// command budget without reaching END or its stall address would otherwise
// be picked again and again, keeping the queue busy for ever; it is ended
// here as END would end it.
static void run_entry(GeListEntry* e) {
    if (psp_ge_run_list(e) != GE_RUN_BUDGET) return;
    // fetch_add returns the count before this list, so values 0 to 7 are logged and later runaways
    // are only counted for the report.
    const uint64_t n = g_runaway.fetch_add(1, std::memory_order_relaxed);
    if (n < RUNAWAY_REPORTS) {
        psp_log("GE: list 0x%08X ran %u commands without END; ended at pc 0x%08X\n", e->id,
                GE_LIST_BUDGET, e->pc);
    }
    // The back-end is finished before the list is marked done, while the caller still holds
    // g_ge_m. The callers then see done and release the slot.
    psp_render_current()->finish();
    e->done = 1;
}

static bool stalled(const GeListEntry& e) {
    // An atomic load, because psp_ge_update_stall may store a new address from another thread
    // while a list runs.
    const uint32_t stall = __atomic_load_n(&e.stall, __ATOMIC_RELAXED);
    // A stall of 0 means that there is none. The top two address bits are ignored, so pc
    // 0x48800010 matches stall 0x08800010.
    return stall != 0 && ((stall ^ e.pc) & 0x3FFFFFFF) == 0;
}

// The worker picks the lowest order under g_q_m, runs it under g_ge_m alone, then returns to g_q_m
// to retire it. It picks afresh after every run, so a head list queued meanwhile goes next.
static void* ge_thread(void*) {
    pthread_mutex_lock(&g_q_m);
    for (;;) {
        int c = -1;
        for (int i = 0; i < GE_QUEUE_SLOTS; ++i) {
            const GeListEntry& e = g_queue[i];
            if (e.queued && !e.done && (c < 0 || e.order < g_queue[c].order)) c = i;
        }
        // Quitting is checked between runs, so a list in hand returns from the interpreter first,
        // and lists still queued are left unrun.
        if (g_q_quit) break;
        // Only the first list in order is tested for a stall, so later lists cannot overtake a
        // stalled one. Going idle here lets wait_idle return; otherwise a game thread waiting
        // there could never go on to move the stall address.
        if (c < 0 || stalled(g_queue[c])) {
            g_q_busy = 0;
            pthread_cond_broadcast(&g_q_idle);
            while (!g_q_busy && !g_q_quit) pthread_cond_wait(&g_q_work, &g_q_m);
            continue;
        }
        // The entry stays queued during the run, so free_slot passes over it and the pointer holds
        // while g_q_m is released.
        GeListEntry* e = &g_queue[c];
        pthread_mutex_unlock(&g_q_m);
        pthread_mutex_lock(&g_ge_m);
        run_entry(e);
        pthread_mutex_unlock(&g_ge_m);
        pthread_mutex_lock(&g_q_m);
        if (e->done) {
            e->queued = 0;
        } else if (e->queued) {
            // The list stopped short of its end and keeps its slot, so there is nothing to tell
            // those waiting for one. The next pass tests it for a stall again, which also catches
            // an address moved just after the interpreter stopped.
            continue;
        }
        // A freed slot is announced even though the worker is still busy, since enqueue_async may
        // be waiting for just one slot.
        pthread_cond_broadcast(&g_q_idle);
    }
    // Cleared under g_q_m as the last act of the thread; psp_ge_reset_for_tests waits for this
    // flag because the detached thread cannot be joined.
    g_q_running = false;
    g_q_busy = 0;
    pthread_cond_broadcast(&g_q_idle);
    pthread_mutex_unlock(&g_q_m);
    return nullptr;
}

static void decide_mode() {
    if (g_async.load(std::memory_order_relaxed) >= 0) return;
    const char* env = std::getenv("QUORVANTIL_GE_ASYNC");
    int async;
    // A virtual clock or a missing permission forces synchronous mode whatever the environment
    // says. Otherwise asynchronous is the default, and only a value starting with '0' turns it
    // off.
    if (!g_async_allowed.load(std::memory_order_relaxed) || psp_threadman_clock_virtual()) {
        async = 0;
    } else {
        async = env ? env[0] != '0' : 1;
    }
    if (async) {
        pthread_t thread;
        // Held across pthread_create so that the new thread, which takes this lock first, cannot
        // touch g_q_running before the result is stored.
        pthread_mutex_lock(&g_q_m);
        g_q_quit = false;
        g_q_running = pthread_create(&thread, nullptr, ge_thread, nullptr) == 0;
        pthread_mutex_unlock(&g_q_m);
        if (g_q_running) {
            pthread_detach(thread);
        } else {
            // Without a worker, queued lists would never be drawn, so a failed thread start falls
            // back to synchronous mode.
            async = 0;
        }
    }
    g_async.store(async, std::memory_order_relaxed);
}

static int free_slot() {
    for (int i = 0; i < GE_QUEUE_SLOTS; ++i) {
        if (!g_queue[i].queued) return i;
    }
    return -1;
}

// The caller holds the lock that guards the slots in the current mode. The entry is cleared first,
// so done and order do not carry over from the list that used the slot before.
static uint32_t take_slot(int i, uint32_t list, uint32_t stall) {
    GeListEntry& e = g_queue[i];
    e = GeListEntry{};
    e.id = g_next_id++;
    e.pc = list;
    e.stall = stall;
    e.queued = 1;
    return e.id;
}

static uint32_t enqueue_async(bool head, uint32_t list, uint32_t stall) {
    // Stays 0 unless this call really has to wait and announces host work.
    int token = 0;
    pthread_mutex_lock(&g_q_m);
    int slot = free_slot();
    // Waiting makes sense only while the worker is busy. With every slot taken and the worker
    // idle, the first list is stalled and no slot would come free, so the call reports a full
    // queue instead.
    if (slot < 0 && g_q_busy) {
        // Let other guest threads run while the worker frees a slot.
        pthread_mutex_unlock(&g_q_m);
        token = psp_threadman_host_work_begin();
        pthread_mutex_lock(&g_q_m);
        while ((slot = free_slot()) < 0 && g_q_busy) pthread_cond_wait(&g_q_idle, &g_q_m);
    }
    uint32_t id = 0;
    if (slot >= 0) {
        id = take_slot(slot, list, stall);
        // Two tail lists followed by two head lists get 2^40, 2^40 + 1, 2^40 - 1 and 2^40 - 2, so
        // the newest head list runs first. The order is set before g_q_m is released, so the
        // worker cannot see the slot without it.
        g_queue[slot].order = head ? g_q_head_seq-- : g_q_seq++;
        // Set here and not by the worker, so a wait_idle straight after this call cannot find the
        // queue idle before the worker has woken.
        g_q_busy = 1;
        pthread_cond_signal(&g_q_work);
    }
    pthread_mutex_unlock(&g_q_m);
    psp_threadman_host_work_end(token);
    if (trace_frame()) {
        psp_ge_trace("sceGeListEnQueue list=0x%08X stall=0x%08X id=0x%08X vb=%llu (async)\n", list,
                     stall, id, (unsigned long long)gfx_firmware_vblanks());
    }
    return slot >= 0 ? id : ERR_QUEUE_FULL;
}

// The list runs at once on the calling thread, so there is no order to keep and the head flag is
// not passed on. Slots matter only for lists that stop at a stall address.
static uint32_t enqueue_sync(uint32_t list, uint32_t stall) {
    pthread_mutex_lock(&g_ge_m);
    const int slot = free_slot();
    if (slot < 0) {
        pthread_mutex_unlock(&g_ge_m);
        return ERR_QUEUE_FULL;
    }
    GeListEntry* e = &g_queue[slot];
    const uint32_t id = take_slot(slot, list, stall);
    // Written before the run, so that the enqueue line comes ahead of the trace of the list's own
    // commands.
    if (trace_frame()) {
        psp_ge_trace("sceGeListEnQueue list=0x%08X stall=0x%08X id=0x%08X vb=%llu\n", list, stall,
                     id, (unsigned long long)gfx_firmware_vblanks());
    }
    const int token = psp_threadman_host_work_begin();
    run_entry(e);
    // A stalled list keeps its slot, with pc where it stopped, until psp_ge_update_stall finds it
    // by id and carries on.
    if (e->done) e->queued = 0;
    pthread_mutex_unlock(&g_ge_m);
    psp_threadman_host_work_end(token);
    return id;
}

static int find_list(uint32_t id) {
    for (int i = 0; i < GE_QUEUE_SLOTS; ++i) {
        // The queued test is needed because a retired slot still holds its old id until take_slot
        // reuses it.
        if (g_queue[i].queued && g_queue[i].id == id) return i;
    }
    return -1;
}

static void wait_idle() {
    // Nothing to wait for in synchronous mode, or before the mode is decided, as no worker holds
    // lists then.
    if (g_async.load(std::memory_order_relaxed) <= 0) return;
    const int token = psp_threadman_host_work_begin();
    pthread_mutex_lock(&g_q_m);
    while (g_q_busy) pthread_cond_wait(&g_q_idle, &g_q_m);
    pthread_mutex_unlock(&g_q_m);
    psp_threadman_host_work_end(token);
}

// ---------------------------------------------------------------------------
// Queue entry points
// ---------------------------------------------------------------------------

uint32_t psp_ge_enqueue(uint32_t list, uint32_t stall, bool head) {
    // Bits 0, 1, 30 and 31 are dropped, so both addresses are word aligned before they reach the
    // queue.
    list &= ADDR_MASK;
    stall &= ADDR_MASK;
    decide_mode();
    return g_async.load(std::memory_order_relaxed) > 0 ? enqueue_async(head, list, stall) : enqueue_sync(list, stall);
}

uint32_t psp_ge_update_stall(uint32_t id, uint32_t stall) {
    stall &= ADDR_MASK;
    if (trace_frame()) {
        psp_ge_trace("sceGeListUpdateStallAddr id=0x%08X stall=0x%08X vb=%llu\n", id, stall,
                     (unsigned long long)gfx_firmware_vblanks());
    }
    decide_mode();
    int slot;
    uint32_t next_id;
    if (g_async.load(std::memory_order_relaxed) > 0) {
        pthread_mutex_lock(&g_q_m);
        slot = find_list(id);
        if (slot >= 0) {
            // The worker may be running this very list without g_q_m, hence the atomic store.
            // Raising g_q_busy and signalling then wakes a worker that went idle on the old
            // address.
            __atomic_store_n(&g_queue[slot].stall, stall, __ATOMIC_RELAXED);
            g_q_busy = 1;
            pthread_cond_signal(&g_q_work);
        }
        next_id = g_next_id;
        pthread_mutex_unlock(&g_q_m);
    } else {
        pthread_mutex_lock(&g_ge_m);
        slot = find_list(id);
        next_id = g_next_id;
        if (slot >= 0) {
            GeListEntry* e = &g_queue[slot];
            e->stall = stall;
            if (!e->done) {
                const int token = psp_threadman_host_work_begin();
                // In synchronous mode the caller's thread resumes the list from its saved pc, up
                // to the new stall address or the end.
                run_entry(e);
                if (e->done) e->queued = 0;
                pthread_mutex_unlock(&g_ge_m);
                psp_threadman_host_work_end(token);
            } else {
                pthread_mutex_unlock(&g_ge_m);
            }
        } else {
            pthread_mutex_unlock(&g_ge_m);
        }
    }
    // An id the queue handed out and has since retired is no error.
    return slot >= 0 || (id >= FIRST_LIST_ID && id < next_id) ? 0 : ERR_BAD_LIST_ID;
}

void psp_ge_sync() {
    // Must come before g_ge_m is taken: the worker needs that mutex to run its lists, so waiting
    // with it held would not end.
    wait_idle();
    pthread_mutex_lock(&g_ge_m);
    const int token = psp_threadman_host_work_begin();
    psp_render_current()->finish();
    pthread_mutex_unlock(&g_ge_m);
    psp_threadman_host_work_end(token);
}

// ---------------------------------------------------------------------------
// Host interfaces
// ---------------------------------------------------------------------------

static void clear_counters() {
    g_ge.lists = 0;
    g_ge.commands = 0;
    g_ge.finishes = 0;
    g_ge.vertices = 0;
    g_ge.undecoded = 0;
    for (auto& c : g_ge.prims) c = 0;
    for (auto& c : g_ge.undecoded_op) c = 0;
    for (auto& c : g_ge.undecoded_arg) c = 0;
    g_cen_lists = 0;
    for (auto& c : g_cen) c = 0;
    for (auto& c : g_cen_nz) c = 0;
    for (auto& op : g_cen_args) {
        for (auto& a : op) a = 0;
    }
    g_runaway = 0;
    g_unsupported = 0;
}

void psp_ge_init() {
    // The two locks are taken one after the other, never nested, in keeping with the rule at the
    // top.
    pthread_mutex_lock(&g_q_m);
    std::memset(g_queue, 0, sizeof g_queue);
    // Ids start over, so an id from before this call can come to name a new list.
    g_next_id = FIRST_LIST_ID;
    g_q_seq = TAIL_ORDER_START;
    g_q_head_seq = TAIL_ORDER_START - 1;
    pthread_mutex_unlock(&g_q_m);
    pthread_mutex_lock(&g_ge_m);
    clear_counters();
    psp_ge_reset_state();
    psp_render_reset_pixels();
    pthread_mutex_unlock(&g_ge_m);
}

void psp_ge_reset_for_tests() {
    pthread_mutex_lock(&g_q_m);
    if (g_q_running) {
        g_q_quit = true;
        // Wakes a worker sleeping on g_q_work. The wait below ends once the worker has left its
        // loop and cleared g_q_running.
        pthread_cond_broadcast(&g_q_work);
        while (g_q_running) pthread_cond_wait(&g_q_idle, &g_q_m);
    }
    g_q_quit = false;
    g_q_busy = 0;
    pthread_mutex_unlock(&g_q_m);
    // The next enqueue or stall update decides the mode again. The permission is withdrawn too, so
    // asynchronous mode needs a new psp_ge_set_async call.
    g_async.store(-1, std::memory_order_relaxed);
    g_async_allowed.store(0, std::memory_order_relaxed);
    g_cen_on.store(-1, std::memory_order_relaxed);
    pthread_mutex_lock(&g_trace_m);
    if (g_trace_oneshot_fp) std::fclose(g_trace_oneshot_fp);
    g_trace_oneshot_fp = nullptr;
    g_trace_oneshot = 0;
    if (g_trace_file) std::fclose(g_trace_file);
    g_trace_file = nullptr;
    g_trace_file_tried = 0;
    g_trace_lo = g_trace_hi = -2;
    pthread_mutex_unlock(&g_trace_m);
    g_tracing.store(false, std::memory_order_relaxed);
    // Comes last, when the worker is gone and cannot hold a pointer into the slots being cleared.
    psp_ge_init();
}

// Has an effect only before the first enqueue or stall update; after that the mode is fixed until
// psp_ge_reset_for_tests.
void psp_ge_set_async(int flag) { g_async_allowed.store(flag != 0, std::memory_order_relaxed); }

// The mutex is not recursive. A holder must not call psp_ge_sync, which takes it again, nor
// psp_ge_drain, which could wait for a worker that is itself blocked on it.
void psp_ge_lock() { pthread_mutex_lock(&g_ge_m); }
void psp_ge_unlock() { pthread_mutex_unlock(&g_ge_m); }
void psp_ge_drain() { wait_idle(); }

uint64_t psp_ge_command_count() { return g_ge.commands.load(std::memory_order_relaxed); }
uint64_t psp_ge_vertex_count() { return g_ge.vertices.load(std::memory_order_relaxed); }

static unsigned long long ull(const std::atomic<uint64_t>& c) {
    return (unsigned long long)c.load(std::memory_order_relaxed);
}

static const char* const k_prim_names[8] = {
    "points", "lines", "line-strip", "triangles", "triangle-strip", "triangle-fan", "sprites", "?",
};

static void dump_census(FILE* f) {
    std::fprintf(f, "    GE census by scene (ignored command: total / with a non-zero argument):\n");
    if (ull(g_cen_lists)) {
        std::fprintf(f, "      scene %d: %llu lists\n", 0, ull(g_cen_lists));
        for (int op = 0; op < 256; ++op) {
            if (ull(g_cen[op])) {
                std::fprintf(f, "        scene %d cmd 0x%02X %llu / %llu\n", 0, op, ull(g_cen[op]),
                             ull(g_cen_nz[op]));
            }
        }
    }
    for (int op = 0; op < 256; ++op) {
        if (g_cen_args[op][0].load(std::memory_order_relaxed) == 0) continue;
        std::fprintf(f, "        args 0x%02X:", op);
        for (const auto& a : g_cen_args[op]) {
            const uint32_t v = a.load(std::memory_order_relaxed);
            // Places fill from the front, so the first zero ends the list of arguments.
            if (!v) break;
            std::fprintf(f, " 0x%06X", v);
        }
        std::fprintf(f, "\n");
    }
}

// Takes no queue or GE lock, so a report made while a list runs can combine counters from slightly
// different moments.
void psp_ge_dump_stats(FILE* f) {
    if (!f) return;
    std::fprintf(f, "GE: %llu lists, %llu commands, %llu finishes\n", ull(g_ge.lists),
                 ull(g_ge.commands), ull(g_ge.finishes));
    std::fprintf(f, "    framebuffer 0x%08X stride %u, vertex type 0x%06X\n", g_ge.fbp, g_ge.fbw,
                 g_ge.vtype);
    std::fprintf(f, "    vertices submitted: %llu\n", ull(g_ge.vertices));
    for (int t = 0; t < 8; ++t) {
        if (ull(g_ge.prims[t])) std::fprintf(f, "    %-15s %llu\n", k_prim_names[t], ull(g_ge.prims[t]));
    }
    if (ull(g_ge.undecoded)) {
        std::fprintf(f, "    %llu commands not individually decoded:\n", ull(g_ge.undecoded));
        for (int op = 0; op < 256; ++op) {
            if (!ull(g_ge.undecoded_op[op])) continue;
            std::fprintf(f, "      0x%02X x%-8llu last arg 0x%06X\n", op, ull(g_ge.undecoded_op[op]),
                         g_ge.undecoded_arg[op].load(std::memory_order_relaxed));
        }
    }
    if (g_cen_on.load(std::memory_order_relaxed) == 1) dump_census(f);
    std::fprintf(f, "    pixels written: %llu\n", (unsigned long long)psp_render_pixels());
    if (ull(g_xf.behind)) {
        std::fprintf(f, "    %llu vertices behind the eye; their triangles dropped (no clipping)\n",
                     ull(g_xf.behind));
    }
    if (psp_render_unsupported_texels()) {
        std::fprintf(f, "    %llu texels in an undecoded format (DXT), drawn magenta\n",
                     (unsigned long long)psp_render_unsupported_texels());
    }
    if (ull(g_unsupported)) {
        std::fprintf(f, "    %llu vertices in an unsupported format (skinned, or no position)\n",
                     ull(g_unsupported));
    }
    if (ull(g_runaway)) {
        std::fprintf(f, "    %llu lists ended after %u commands without END\n", ull(g_runaway),
                     GE_LIST_BUDGET);
    }
}
