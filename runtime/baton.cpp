// The execution baton: guest threads run on host threads of their own, but
// only the holder of the baton runs guest code and owns psp_cpu. Parking,
// hand-over, preemption at loop back-edges, host work, start-up and the dump.
#include "runtime/threadman_internal.h"

#include "runtime/log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

GuestThread g_thread[kThreadSlots];

SRWLOCK g_baton_m;
std::atomic<GuestThread*> g_current{nullptr};
int32_t g_baton_waiters;

thread_local GuestThread* g_tls_me;
thread_local int g_tls_depth;
thread_local uint64_t g_tls_frame_index;

std::atomic<uint32_t> psp_preempt_req{0};

namespace {

thread_local int t_intr_depth;
// The main loop's way out while a guest thread keeps the baton: checked
// while the boot thread waits to take the baton back (see
// psp_threadman_yield_unless).
thread_local bool (*t_give_up)() = nullptr;
thread_local bool t_gave_up = false;
constexpr uint64_t kGiveUpPollUs = 50000;

// Guarded by g_baton_m.
bool g_baton_owned;
GuestThread* g_baton_owner;
uint64_t g_owner_since_us;
CONDITION_VARIABLE g_baton_cv;
CONDITION_VARIABLE g_ho_cv;
int32_t g_acq_sleepers;
int32_t g_ho_sleepers;
uint64_t g_takes;     // every take counts, so a hand-over can tell it was taken up
int32_t g_starting;   // used records with start pending
// Parking threads on their way to take the baton back, from their release
// (or the end of their host wait) to their taking the lock again: a release
// must count them, or it wins the baton straight back while the host has
// not even run them yet.
std::atomic<int32_t> g_returning{0};

// Settings, read once at start-up.
bool g_baton_targeted;
bool g_preempt_on = true;
uint64_t g_preempt_us = 3000;
bool g_sched_trace;
int g_host_work_release = -1; // read at the first host work

constexpr uint64_t kCourtesyUs = 20000;
// A paced wait sleeps until this close to its deadline and spins the rest:
// a sleep alone returns late by the host's wake-up latency.
constexpr uint64_t kPaceSpinUs = 200;
constexpr uint64_t kSchedTraceLimit = 2000;

std::atomic<uint64_t> g_sched_lines{0};
std::atomic<uint64_t> g_handover_expired{0};

enum class Sleep { woken, timed_out };

const char* kind_name(int32_t kind) {
    switch (kind) {
    case PARK_DELAY: return "delay";
    case PARK_EVENT_FLAG: return "event flag";
    case PARK_THREAD_END: return "thread end";
    default: return "-";
    }
}

// Sleeps on the condition until the host-monotonic deadline itself: a wait
// rounded up to whole milliseconds would overshoot every frame.
Sleep host_cond_until(CONDITION_VARIABLE* cv, SRWLOCK* lock, uint64_t deadline) {
    if (psp_host_mono_us() >= deadline) return Sleep::timed_out;
    if (SleepConditionVariableSRWUntil(cv, lock, deadline)) return Sleep::woken;
    if (GetLastError() != ERROR_TIMEOUT) host_sync_failed();
    return Sleep::timed_out;
}

void host_cond_wait(CONDITION_VARIABLE* cv, SRWLOCK* lock) {
    if (!SleepConditionVariableSRW(cv, lock, INFINITE, 0)) host_sync_failed();
}

bool is_guest_thread(const GuestThread* t) { return t && t != &g_thread[kBootSlot]; }

bool may_request_preemption(const GuestThread* me) {
    return is_guest_thread(me) && g_preempt_on && me->priority != kNeverPreempt;
}

// Lowers a sleep deadline so that a more urgent waiter notices when the
// holder's slice is over, and asks the holder to hand over once it is.
uint64_t preemption_deadline_locked(const GuestThread* me, uint64_t now, uint64_t deadline) {
    deadline = std::min(deadline, now + g_preempt_us);
    if (g_baton_owner && me->priority < g_baton_owner->priority) {
        const uint64_t due = g_owner_since_us + g_preempt_us;
        if (now >= due) psp_preempt_req.store(1, std::memory_order_relaxed);
        else deadline = std::min(deadline, due);
    }
    return deadline;
}

bool thread_starting_locked() { return g_starting > 0; }

bool baton_contended_locked() {
    return g_baton_owned || g_baton_waiters > 0 || thread_starting_locked();
}

CONDITION_VARIABLE* handover_cv() { return g_baton_targeted ? &g_ho_cv : &g_baton_cv; }

// A more urgent thread that wants the CPU: acquiring, or about to start.
bool urgent_candidate_locked(const GuestThread* me) {
    for (const GuestThread& t : g_thread) {
        if (&t == me || &t == &g_thread[kBootSlot] || !t.used) continue;
        if ((t.acquiring || t.start_pending) && t.priority < me->priority) return true;
    }
    return false;
}

void save_context(GuestThread* me) {
    std::memcpy(&me->saved, &psp_cpu, sizeof psp_cpu);
    g_current.store(nullptr, std::memory_order_relaxed);
}

void restore_context(GuestThread* me) {
    std::memcpy(&psp_cpu, &me->saved, sizeof psp_cpu);
    g_current.store(me, std::memory_order_relaxed);
}

void read_settings() {
    const char* v = std::getenv("QUORVANTIL_PREEMPT");
    g_preempt_on = !(v && v[0] == '0') && !g_clock_virtual;
    g_preempt_us = 3000;
    v = std::getenv("QUORVANTIL_PREEMPT_US");
    if (v && v[0]) {
        char* end = nullptr;
        const unsigned long long n = std::strtoull(v, &end, 10);
        if (n >= 200 && n <= 100000) g_preempt_us = n;
    }
}

} // namespace

[[noreturn]] void host_sync_failed() {
    // Fatal, so it reaches standard error whether logging is on or not.
    std::fputs("corvandel: host synchronization failed\n", stderr);
    std::fflush(stderr);
    std::abort();
}

void join_host_thread(GuestThread* t) {
    if (!t->has_handle) return;
    if (WaitForSingleObject(t->handle, INFINITE) != WAIT_OBJECT_0) host_sync_failed();
    if (!CloseHandle(t->handle)) host_sync_failed();
    t->handle = 0;
    t->has_handle = 0;
}

void sched_trace(const char* format, ...) {
    if (!g_sched_trace) return;
    const uint64_t n = g_sched_lines.fetch_add(1, std::memory_order_relaxed) + 1;
    if (n > kSchedTraceLimit) return;
    char text[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    psp_log("[sched %llu] %s", (unsigned long long)n, text);
    if (n == kSchedTraceLimit)
        psp_log("[sched] %d lines is the limit; the rest is counted, not printed\n", (int)kSchedTraceLimit);
}

bool baton_free_locked() {
    g_baton_owned = false;
    if (g_baton_targeted) {
        if (g_acq_sleepers > 0) WakeConditionVariable(&g_baton_cv);
        if (g_ho_sleepers > 0) WakeAllConditionVariable(&g_ho_cv);
    } else if (g_ho_sleepers > 0) {
        WakeAllConditionVariable(&g_baton_cv);
    } else if (g_acq_sleepers > 0) {
        // Acquirers alone: any one of them takes a free baton, and the next
        // release wakes the next.
        WakeConditionVariable(&g_baton_cv);
    }
    // Threads holding back sleep as hand-over sleepers: one that is still
    // asleep has seen a take since its own release, so it wants the baton.
    return g_acq_sleepers + g_ho_sleepers > 0 || g_returning.load(std::memory_order_relaxed) > 0;
}

void threadman_set_start_pending_locked(GuestThread* t, int32_t pending) {
    pending = pending ? 1 : 0;
    if (t->start_pending == pending) return;
    t->start_pending = pending;
    g_starting += pending ? 1 : -1;
}

// Called while the baton is held: only hand-over sleepers, who also wait for
// starting threads, have anything to see; acquirers would find it held.
void threadman_wake_all_sleepers_locked() {
    if (g_ho_sleepers > 0) WakeAllConditionVariable(handover_cv());
}

void baton_wait_free_locked() {
    GuestThread* me = g_tls_me;
    if (me) me->acquiring = 1;
    while (g_baton_owned) {
        ++g_acq_sleepers;
        if (may_request_preemption(me)) {
            const uint64_t now = psp_host_mono_us();
            host_cond_until(&g_baton_cv, &g_baton_m, preemption_deadline_locked(me, now, UINT64_MAX));
        } else {
            host_cond_wait(&g_baton_cv, &g_baton_m);
        }
        --g_acq_sleepers;
    }
    if (me) me->acquiring = 0;
}

void baton_take_locked() {
    g_baton_owned = true;
    g_baton_owner = g_tls_me;
    g_owner_since_us = psp_host_mono_us();
    ++g_takes;
}

void set_park_kind(GuestThread* t, ParkKind kind) {
    AcquireSRWLockExclusive(&t->lock);
    t->park_kind = kind;
    ReleaseSRWLockExclusive(&t->lock);
}

namespace {

// The host wait of a park: none, host_us from the moment the baton is
// released, or until an absolute host-monotonic deadline with a spin at its
// end.
struct HostWait {
    uint64_t us;
    bool until;
};

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield"); // a hint to the core, not to the scheduler
#endif
}

// Sleeps on me's wake condition, me's lock held, until woken or the deadline.
void wait_woken_locked(GuestThread* me, uint64_t deadline, bool spin_tail) {
    while (!me->woken) {
        const uint64_t now = psp_host_mono_us();
        if (now >= deadline) return;
        if (spin_tail && deadline - now <= kPaceSpinUs) break;
        const uint64_t until = spin_tail ? deadline - kPaceSpinUs : deadline;
        host_cond_until(&me->wake, &me->lock, until);
    }
    if (me->woken) return;
    // The spin lets wakers in between its looks; it never yields the host
    // CPU (a yield measured worse than the spin alone).
    ReleaseSRWLockExclusive(&me->lock);
    for (;;) {
        if (psp_host_mono_us() >= deadline) break;
        AcquireSRWLockExclusive(&me->lock);
        const bool woken = me->woken;
        ReleaseSRWLockExclusive(&me->lock);
        if (woken) break;
        cpu_relax();
    }
    AcquireSRWLockExclusive(&me->lock);
}

// The acquire wait of a park. With a give-up test (the main loop's), the
// wait looks at it between slices and returns false, the baton not taken,
// once it holds: a guest thread that never lets go of the baton must not
// keep the program from ending.
bool park_wait_free_locked() {
    if (!t_give_up) {
        baton_wait_free_locked();
        return true;
    }
    GuestThread* me = g_tls_me;
    if (me) me->acquiring = 1;
    bool free = true;
    while (g_baton_owned) {
        if (t_give_up()) {
            free = false;
            break;
        }
        ++g_acq_sleepers;
        host_cond_until(&g_baton_cv, &g_baton_m, psp_host_mono_us() + kGiveUpPollUs);
        --g_acq_sleepers;
    }
    if (me) me->acquiring = 0;
    return free;
}

void park(uint64_t guest_us, HostWait wait) {
    GuestThread* me = g_tls_me;
    const int depth = g_tls_depth;
    if (me) {
        save_context(me);
        AcquireSRWLockExclusive(&me->lock);
        me->parked = 1;
        me->woken = 0;
        ReleaseSRWLockExclusive(&me->lock);
    }
    sched_trace("park enter: depth=%d t=%s\n", depth, me ? me->name : "(none)");
    bool gave = false;
    uint64_t released_at = 0;
    if (depth > 0) {
        AcquireSRWLockExclusive(&g_baton_m);
        gave = baton_free_locked();
        if (wait.us == 0) g_returning.fetch_add(1, std::memory_order_relaxed);
        released_at = g_takes;
        ReleaseSRWLockExclusive(&g_baton_m);
        g_tls_depth = 0;
    }

    int woken = 0;
    if (me) {
        AcquireSRWLockExclusive(&me->lock);
        if (!me->woken && wait.us > 0) {
            const uint64_t deadline = wait.until ? wait.us : psp_host_mono_us() + wait.us;
            wait_woken_locked(me, deadline, wait.until);
        }
        woken = me->woken;
        me->woken = 0;
        me->parked = 0;
        me->park_kind = PARK_NONE;
        ReleaseSRWLockExclusive(&me->lock);
    }

    if (depth > 0) {
        if (wait.us != 0) g_returning.fetch_add(1, std::memory_order_relaxed);
        AcquireSRWLockExclusive(&g_baton_m);
        g_returning.fetch_sub(1, std::memory_order_relaxed);
        // Holding back: a thread that gave the baton to sleepers would
        // otherwise win it straight back and park again and again before
        // any of them got going. It waits, within the courtesy limit, until
        // someone else has taken the baton; it is no candidate meanwhile,
        // so a preempted thread does not wait for it.
        const auto holding_back = [&] { return gave && g_takes == released_at; };
        if (holding_back() || baton_contended_locked()) {
            // Courtesy: a thread that is starting (or waiting for its first
            // turn) gets the CPU first, for up to 20 ms.
            const uint64_t limit = psp_host_mono_us() + kCourtesyUs;
            bool expired = false, courtesy = false;
            for (;;) {
                const bool hold = holding_back();
                if (!hold && !baton_contended_locked()) break;
                courtesy = courtesy || !hold;
                if (me) me->acquiring = hold ? 0 : 1;
                const uint64_t now = psp_host_mono_us();
                uint64_t d = limit;
                if (may_request_preemption(me)) d = preemption_deadline_locked(me, now, limit);
                ++g_ho_sleepers;
                const Sleep r = host_cond_until(handover_cv(), &g_baton_m, d);
                --g_ho_sleepers;
                if (r == Sleep::timed_out && psp_host_mono_us() >= limit) {
                    expired = courtesy || !holding_back();
                    break;
                }
            }
            if (me) me->acquiring = 0;
            if (expired && g_handover_expired.fetch_add(1, std::memory_order_relaxed) == 0)
                psp_log("corvandel: CPU handover exceeded %d ms; further expiries are counted\n",
                        (int)(kCourtesyUs / 1000));
        }
        if (!park_wait_free_locked()) {
            // Given up: the context stays saved and this thread holds
            // nothing; the caller only ends the program from here.
            ReleaseSRWLockExclusive(&g_baton_m);
            t_gave_up = true;
            sched_trace("park given up: %s\n", me ? me->name : "(none)");
            return;
        }
        baton_take_locked();
        ReleaseSRWLockExclusive(&g_baton_m);
        g_tls_depth = depth;
    }

    g_vtime_us.fetch_add(guest_us, std::memory_order_relaxed);
    if (me) {
        ++me->parks;
        restore_context(me);
    }
    sched_trace("park done: %s woken=%d\n", me ? me->name : "(none)", woken);
}

} // namespace

bool psp_threadman_yield_unless(bool (*give_up)()) {
    t_give_up = give_up;
    t_gave_up = false;
    psp_threadman_yield();
    t_give_up = nullptr;
    return !t_gave_up;
}

void park_us_timed(uint64_t guest_us, uint64_t host_us) { park(guest_us, HostWait{host_us, false}); }

void park_until(uint64_t guest_us, uint64_t deadline_us) {
    // A deadline already passed is a pure hand-over.
    park(guest_us, HostWait{deadline_us > psp_host_mono_us() ? deadline_us : 0, true});
}

void park_for(ParkKind kind, uint64_t guest_us) {
    GuestThread* me = g_tls_me;
    if (me) {
        set_park_kind(me, kind);
        if (me->parks <= 1)
            psp_log("thread %u parks  : %s (virtual time %llu us)\n", me->uid, kind_name(kind),
                    (unsigned long long)g_vtime_us.load(std::memory_order_relaxed));
    }
    park_us_timed(guest_us, g_clock_virtual ? 0 : std::min<uint64_t>(guest_us, 400));
}

void wake_parked(ParkKind kind) {
    for (GuestThread& t : g_thread) {
        if (!t.used || !t.sync_ready) continue;
        AcquireSRWLockExclusive(&t.lock);
        if (t.parked && t.park_kind == kind) {
            t.woken = 1;
            WakeConditionVariable(&t.wake);
        }
        ReleaseSRWLockExclusive(&t.lock);
    }
}

void psp_preempt_point() {
    psp_preempt_req.store(0, std::memory_order_relaxed);
    GuestThread* me = g_tls_me;
    if (!g_preempt_on || !is_guest_thread(me) || g_tls_depth <= 0) return;
    if (t_intr_depth > 0) return;

    AcquireSRWLockExclusive(&g_baton_m);
    if (!urgent_candidate_locked(me)) {
        ReleaseSRWLockExclusive(&g_baton_m);
        return;
    }
    const int depth = g_tls_depth;
    save_context(me);
    baton_free_locked();
    g_tls_depth = 0;
    sched_trace("preempt: %s\n", me->name);

    const uint64_t limit = psp_host_mono_us() + kCourtesyUs;
    while (g_baton_owned || urgent_candidate_locked(me)) {
        ++g_ho_sleepers;
        const Sleep r = host_cond_until(handover_cv(), &g_baton_m, limit);
        --g_ho_sleepers;
        if (r == Sleep::timed_out) break;
    }
    baton_wait_free_locked();
    baton_take_locked();
    ReleaseSRWLockExclusive(&g_baton_m);
    g_tls_depth = depth;
    restore_context(me);
}

int psp_threadman_host_work_begin() {
    if (g_host_work_release < 0) {
        const char* v = std::getenv("QUORVANTIL_HOST_WORK");
        g_host_work_release = !g_clock_virtual && !(v && v[0] == '0');
    }
    GuestThread* me = g_tls_me;
    if (!g_host_work_release || !is_guest_thread(me) || g_tls_depth <= 0 || t_intr_depth > 0)
        return 0;
    const int depth = g_tls_depth;
    AcquireSRWLockExclusive(&g_baton_m);
    save_context(me);
    baton_free_locked();
    ReleaseSRWLockExclusive(&g_baton_m);
    g_tls_depth = 0;
    return depth;
}

void psp_threadman_host_work_end(int token) {
    if (token <= 0) return;
    GuestThread* me = g_tls_me;
    AcquireSRWLockExclusive(&g_baton_m);
    baton_wait_free_locked();
    baton_take_locked();
    ReleaseSRWLockExclusive(&g_baton_m);
    g_tls_depth = token;
    restore_context(me);
}

void psp_threadman_run_exclusive(void (*job)(void*), void* arg) {
    // The baton is the only lock taken here, and it is taken first: a job
    // may then take any lock a guest thread takes while holding the baton.
    AcquireSRWLockExclusive(&g_baton_m);
    baton_wait_free_locked();
    baton_take_locked();
    ReleaseSRWLockExclusive(&g_baton_m);
    job(arg);
    AcquireSRWLockExclusive(&g_baton_m);
    baton_free_locked();
    ReleaseSRWLockExclusive(&g_baton_m);
}

uint32_t psp_threadman_current_uid() {
    const GuestThread* me = g_tls_me;
    return me ? me->uid : 0;
}

int psp_threadman_intr_suspend() {
    return t_intr_depth++ == 0 ? 1 : 0;
}

void psp_threadman_intr_resume(int flag) {
    if (flag) t_intr_depth = 0;
    else if (t_intr_depth > 0) --t_intr_depth;
}

void psp_threadman_reset_for_tests() {
    AcquireSRWLockExclusive(&g_baton_m);
    g_baton_owned = false;
    g_baton_owner = nullptr;
    g_baton_waiters = 0;
    ReleaseSRWLockExclusive(&g_baton_m);
    g_tls_me = nullptr;
    g_current.store(nullptr, std::memory_order_relaxed);
    g_tls_depth = 0;
    g_tls_frame_index = 0;
    t_intr_depth = 0;
    g_host_work_release = -1;
}

void psp_threadman_init() {
    timeBeginPeriod(1);
    const char* clock = std::getenv("QUORVANTIL_CLOCK");
    g_clock_virtual = clock && std::strcmp(clock, "virtual") == 0;
    threadman_clock_reset();
    read_settings();

    for (GuestThread& t : g_thread) {
        t.used = 0;
        t.sync_ready = 0;
    }
    threadman_threads_reset();
    threadman_sync_reset();
    threadman_callbacks_reset();
    threadman_reset_uids();

    const char* baton = std::getenv("QUORVANTIL_BATON");
    g_baton_targeted = baton && std::strcmp(baton, "targeted") == 0;

    AcquireSRWLockExclusive(&g_baton_m);
    g_baton_owned = true;
    g_baton_waiters = 0;
    g_starting = 0; // the records were cleared above
    psp_preempt_req.store(0, std::memory_order_relaxed);
    g_tls_depth = 1;
    t_intr_depth = 0;

    GuestThread& boot = g_thread[kBootSlot];
    boot.uid = kBootUid;
    std::snprintf(boot.name, sizeof boot.name, "boot");
    boot.priority = 0;
    boot.state = 2;
    boot.used = 1;
    InitializeSRWLock(&boot.lock);
    InitializeConditionVariable(&boot.wake);
    boot.sync_ready = 1;

    g_tls_me = &boot;
    g_current.store(&boot, std::memory_order_relaxed);
    g_baton_owner = &boot;
    g_owner_since_us = psp_host_mono_us();
    ReleaseSRWLockExclusive(&g_baton_m);

    const char* trace = std::getenv("CORVANDEL_TRACE_SCHED");
    g_sched_trace = trace && trace[0] == '1';
}

void psp_threadman_dump(FILE* out) {
    const GuestThread* cur = g_current.load(std::memory_order_relaxed);
    std::fprintf(out, "CPU               : %s\n", cur ? cur->name : "(none)");
    for (GuestThread& t : g_thread) {
        if (!t.used) continue;
        const char* state = t.state == 1 ? "ready" : t.state == 2 ? "running" : "dormant";
        const char* park = "on CPU";
        if (t.sync_ready) {
            AcquireSRWLockExclusive(&t.lock);
            if (t.parked) park = kind_name(t.park_kind);
            ReleaseSRWLockExclusive(&t.lock);
        }
        std::fprintf(out, "  thread %u %-16s %-9s %s, parks %llu, wakeups %llu%s\n", t.uid, t.name,
                     state, park, (unsigned long long)t.parks, 0ull, t.ended.load() ? ", exited" : "");
    }
}
