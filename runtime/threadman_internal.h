// The thread manager's records and the baton operations shared by its
// files (baton and parking, time and pacing, thread calls, waits, callbacks).
// Nothing outside the thread manager includes this.
#pragma once

#include "platform/win32_sync.h"
#include "runtime/guest.h"
#include "runtime/threadman.h"

#include <atomic>
#include <csetjmp>
#include <cstdint>

enum ParkKind : int32_t {
    PARK_NONE = 0,
    PARK_DELAY = 1,
    PARK_EVENT_FLAG = 2,
    PARK_THREAD_END = 3,
};

constexpr int kThreadSlots = 128;
constexpr int kBootSlot = 127; // the boot pseudo-thread
constexpr uint32_t kBootUid = 0x3FFFF;
constexpr int32_t kNeverPreempt = 0x7FFFFFFF;

constexpr uint32_t PSP_ERR_NO_MEMORY = 0x80020190;
constexpr uint32_t PSP_ERR_UNKNOWN_THREAD = 0x80020197;
constexpr uint32_t PSP_ERR_UNKNOWN_UID = 0x800201A2;
constexpr uint32_t PSP_ERR_NOT_ENDED = 0x800201A4;
constexpr uint32_t PSP_ERR_WAIT_TIMEOUT = 0x800201A8;
constexpr uint32_t PSP_ERR_POLL_FAILED = 0x800201AF;

struct GuestThread {
    uint32_t uid;
    char name[32];
    uint32_t entry;
    int32_t priority;    // smaller is more urgent
    uint32_t stack_size;
    uint32_t stack;
    uint32_t attr;
    uint32_t arg_length;
    uint32_t arg_pointer;
    uint32_t gp;
    int32_t state;       // 0 dormant, 1 ready, 2 running
    int32_t exit_status;
    int32_t used;        // written under the baton lock: non-holders scan it
    int32_t start_pending; // likewise
    PspCpu saved;        // the context while the thread is off the CPU
    uintptr_t handle;
    std::atomic<int32_t> host_running;
    SRWLOCK lock;        // guards woken, parked, park_kind
    CONDITION_VARIABLE wake;
    int32_t sync_ready;
    int32_t woken;
    int32_t has_handle;
    int32_t acquiring;   // under the baton lock
    int32_t parked;
    int32_t park_kind;
    uint64_t parks;
    int32_t delete_on_exit;
    std::atomic<int32_t> ended;
    int32_t end_waiters;
    jmp_buf resume;
    int32_t resume_armed;
};

extern GuestThread g_thread[kThreadSlots];

// Baton state; everything but g_current is guarded by g_baton_m.
extern SRWLOCK g_baton_m;
extern std::atomic<GuestThread*> g_current; // whose context is in psp_cpu
extern int32_t g_baton_waiters;

// Per host thread.
extern thread_local GuestThread* g_tls_me;
extern thread_local int g_tls_depth;
extern thread_local uint64_t g_tls_frame_index;

extern bool g_clock_virtual;
extern std::atomic<uint64_t> g_vtime_us;

// Baton operations (g_baton_m held where the name says _locked). The release
// tells whether it woke or left threads that want the baton.
bool baton_free_locked();
void baton_wait_free_locked();
void baton_take_locked();
void threadman_wake_all_sleepers_locked();
// Sets a record's start pending flag and keeps the count of starting threads.
void threadman_set_start_pending_locked(GuestThread* t, int32_t pending);

// Parks the caller for guest_us of guest time, waiting at most host_us of
// host time for a wake-up (0 = no host wait).
void park_us_timed(uint64_t guest_us, uint64_t host_us);
// Likewise, waiting for a wake-up until the host-monotonic deadline_us, to
// the microsecond (frame pacing).
void park_until(uint64_t guest_us, uint64_t deadline_us);
void park_for(ParkKind kind, uint64_t guest_us);
void set_park_kind(GuestThread* t, ParkKind kind);
void wake_parked(ParkKind kind);

// Fatal: a host lock or condition failed in a way that is not a time-out.
[[noreturn]] void host_sync_failed();
// Joins and closes a host thread handle that is still held.
void join_host_thread(GuestThread* t);

void sched_trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Shared uid counter of threads, event flags, mutexes and callbacks.
uint32_t threadman_next_uid();
void threadman_reset_uids();
GuestThread* threadman_find(uint32_t uid);

// Parts of start-up that belong to the other files.
void threadman_clock_reset();
void threadman_threads_reset();
void threadman_sync_reset();
void threadman_callbacks_reset();

// The wait loop of blocking calls: 0 when ready() held, 0x800201A8 on a
// time-out or an idle give-up.
uint32_t wait_loop(bool (*ready)(void*), void* context, uint64_t timeout_us, ParkKind kind,
                   const char* call, const char* object);
