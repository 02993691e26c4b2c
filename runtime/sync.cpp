// The wait loop of blocking calls, event flags and kernel mutexes.
#include "runtime/threadman_internal.h"

#include "runtime/hle.h"
#include "runtime/log.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kFlags = 128;
constexpr int kMutexes = 128;
// Virtual microseconds: the longest single park in wait_loop, so a waiter tests its condition
// again at least once per tick.
constexpr uint64_t kTickUs = 1000;
constexpr uint64_t kIdleTicks = 500;
constexpr uint64_t kMessageLimit = 8;

struct EventFlag {
    uint32_t uid;
    char name[32];
    uint32_t pattern;
    int32_t used;
};

struct KernelMutex {
    uint32_t uid;
    char name[32];
    int32_t used;
};

EventFlag g_flag[kFlags];
KernelMutex g_mutex[kMutexes];
uint64_t g_wait_gaveup;
uint64_t g_wait_long;

// Context handed through wait_loop's untyped pointer. It points at the live flag, so each test
// sees the current pattern rather than a snapshot.
struct FlagWait {
    EventFlag* flag;
    uint32_t bits;
    uint32_t mode;
};

constexpr uint32_t kModeOr = 0x01;
constexpr uint32_t kModeClear = 0x20;

// With pattern 6 and bits 3, t is 2: an OR wait passes, an AND wait does not. When bits is 0, an
// AND test passes at once and an OR test can never pass.
bool flag_test(const EventFlag* f, uint32_t bits, uint32_t mode) {
    const uint32_t t = f->pattern & bits;
    return (mode & kModeOr) ? t != 0 : t == bits;
}

bool flag_ready(void* context) {
    const FlagWait* w = static_cast<const FlagWait*>(context);
    return flag_test(w->flag, w->bits, w->mode);
}

// A thread other than the caller that can still change something.
bool other_thread_alive(const GuestThread* me) {
    // The scan stops before kBootSlot, so that slot never counts as a thread that could wake the
    // caller.
    for (int i = 0; i < kBootSlot; ++i) {
        const GuestThread& t = g_thread[i];
        if (&t != me && t.used && t.host_running.load() && !t.ended.load()) return true;
    }
    return false;
}

// Deleting a flag clears used but leaves its uid in the record, so both must be tested.
EventFlag* find_flag(uint32_t uid) {
    for (EventFlag& f : g_flag)
        if (f.used && f.uid == uid) return &f;
    return nullptr;
}

// A value from 0x08000000 up is taken as the guest address of the timeout; a smaller one is the
// timeout itself, so 5000 means 5000 us. A result of 0 makes the wait untimed.
uint32_t timeout_arg(uint32_t value) { return value >= 0x08000000u ? psp_read32(value) : value; }

// Looks the flag in a0 up; sets v0 to the unknown-uid error when it is not there.
EventFlag* flag_arg() {
    EventFlag* f = find_flag(psp_cpu.gpr[PSP_A0]);
    if (!f) psp_cpu.gpr[PSP_V0] = PSP_ERR_UNKNOWN_UID;
    return f;
}

} // namespace

void threadman_sync_reset() {
    std::memset(g_flag, 0, sizeof g_flag);
    std::memset(g_mutex, 0, sizeof g_mutex);
    g_wait_gaveup = 0;
    g_wait_long = 0;
}

// Returns 0 once ready passes, else the timeout error. A timeout_us of 0 sets no deadline; such a
// wait ends early only when no other thread is left to satisfy it.
uint32_t wait_loop(bool (*ready)(void*), void* context, uint64_t timeout_us, ParkKind kind,
                   const char* call, const char* object) {
    const bool timed = timeout_us != 0;
    const uint64_t deadline = g_vtime_us.load(std::memory_order_relaxed) + timeout_us;
    uint64_t idle = 0;
    const bool named = object && object[0];
    for (;;) {
        // Tested before the deadline, so a condition met just as time runs out counts as success,
        // and one already met never parks.
        if (ready(context)) return 0;
        const uint64_t now = g_vtime_us.load(std::memory_order_relaxed);
        if (timed) {
            if (now >= deadline) return PSP_ERR_WAIT_TIMEOUT;
            // The last park is cut to the time left: with 2500 us to go it asks for 1000, with 300
            // to go it asks for 300.
            park_for(kind, std::min(deadline - now, kTickUs));
            continue;
        }
        // Counts passes of the loop, not elapsed time.
        ++idle;
        if (idle > kIdleTicks) {
            // Checked on every pass beyond the 500th, because the last other thread may end long
            // after the wait began. Without this the caller would wait for ever.
            if (!other_thread_alive(g_tls_me)) {
                if (g_wait_gaveup++ < kMessageLimit)
                    psp_log("corvandel: %s%s%s waited %llu ticks with nothing to wake it, returning a timeout.\n",
                            call, named ? " '" : "", named ? object : "", (unsigned long long)kIdleTicks);
                return PSP_ERR_WAIT_TIMEOUT;
            }
            // The equality allows one notice per wait; the counter caps the total at eight until
            // the next reset.
            if (idle == kIdleTicks + 1 && g_wait_long++ < kMessageLimit)
                psp_log("corvandel: %s%s%s has waited %llu ticks; still waiting, other threads are alive\n",
                        call, named ? " '" : "", named ? object : "", (unsigned long long)kIdleTicks);
        }
        park_for(kind, kTickUs);
    }
}

// Takes the name from a0 and the starting pattern from a2; the first free record is reused, and a
// full table gives the no-memory error.
void hle_CreateEventFlag() {
    EventFlag* f = nullptr;
    for (EventFlag& e : g_flag)
        if (!e.used) {
            f = &e;
            break;
        }
    if (!f) {
        psp_cpu.gpr[PSP_V0] = PSP_ERR_NO_MEMORY;
        return;
    }
    std::memset(f, 0, sizeof *f);
    psp_str(psp_cpu.gpr[PSP_A0], f->name, sizeof f->name);
    f->pattern = psp_cpu.gpr[PSP_A2];
    f->uid = threadman_next_uid();
    f->used = 1;
    psp_cpu.gpr[PSP_V0] = f->uid;
}

void hle_DeleteEventFlag() {
    if (EventFlag* f = flag_arg()) {
        f->used = 0;
        psp_cpu.gpr[PSP_V0] = 0;
    }
}

void hle_SetEventFlag() {
    if (EventFlag* f = flag_arg()) {
        // The bits go in before the wake, so a woken waiter that tests again finds them. The wake
        // names only the kind of wait, so each waiter has to check its own flag.
        f->pattern |= psp_cpu.gpr[PSP_A1];
        wake_parked(PARK_EVENT_FLAG);
        psp_cpu.gpr[PSP_V0] = 0;
    }
}

void hle_ClearEventFlag() {
    if (EventFlag* f = flag_arg()) {
        // a1 is the mask of bits to keep: pattern 7 with a1 = 5 leaves 5. No wake is needed, since
        // removing bits cannot make a waiting test pass.
        f->pattern &= psp_cpu.gpr[PSP_A1];
        psp_cpu.gpr[PSP_V0] = 0;
    }
}

void hle_WaitEventFlag() {
    EventFlag* f = flag_arg();
    if (!f) return;
    const uint32_t bits = psp_cpu.gpr[PSP_A1], mode = psp_cpu.gpr[PSP_A2], out = psp_cpu.gpr[PSP_A3];
    const uint32_t timeout = timeout_arg(psp_cpu.gpr[PSP_T0]);
    FlagWait w{f, bits, mode};
    // The name is copied: the wait parks, and the record may be reused meanwhile.
    char name[32];
    std::memcpy(name, f->name, sizeof name);
    const uint32_t r = wait_loop(flag_ready, &w, timeout, PARK_EVENT_FLAG, "sceKernelWaitEventFlag", name);
    // Written before the clear below, so the guest sees the pattern that ended the wait; it is
    // written after a timeout too.
    if (out != 0) psp_write32(out, f->pattern);
    // Clears just the bits waited for, and not after a timeout: pattern 7 with bits 3 leaves 4.
    if (r == 0 && (mode & kModeClear)) f->pattern &= ~bits;
    psp_cpu.gpr[PSP_V0] = r;
}

void hle_PollEventFlag() {
    EventFlag* f = flag_arg();
    if (!f) return;
    const uint32_t bits = psp_cpu.gpr[PSP_A1], mode = psp_cpu.gpr[PSP_A2], out = psp_cpu.gpr[PSP_A3];
    // The guest gets the pattern even when the poll then fails.
    if (out != 0) psp_write32(out, f->pattern);
    if (!flag_test(f, bits, mode)) {
        psp_cpu.gpr[PSP_V0] = PSP_ERR_POLL_FAILED;
        return;
    }
    if (mode & kModeClear) f->pattern &= ~bits;
    psp_cpu.gpr[PSP_V0] = 0;
}

void hle_CreateMutex() {
    KernelMutex* m = nullptr;
    for (KernelMutex& e : g_mutex)
        if (!e.used) {
            m = &e;
            break;
        }
    if (!m) {
        psp_cpu.gpr[PSP_V0] = PSP_ERR_NO_MEMORY;
        return;
    }
    std::memset(m, 0, sizeof *m);
    psp_str(psp_cpu.gpr[PSP_A0], m->name, sizeof m->name);
    m->uid = threadman_next_uid();
    m->used = 1;
    psp_cpu.gpr[PSP_V0] = m->uid;
}

void hle_DeleteMutex() {
    for (KernelMutex& m : g_mutex)
        if (m.used && m.uid == psp_cpu.gpr[PSP_A0]) {
            m.used = 0;
            psp_cpu.gpr[PSP_V0] = 0;
            return;
        }
    psp_cpu.gpr[PSP_V0] = PSP_ERR_UNKNOWN_UID;
}
