// The guest thread lifecycle: create, start, exit, delete and join, the
// host-thread body of a started thread, and the thread manager's firmware
// registration.
#include "runtime/threadman_internal.h"

#include "runtime/hle.h"
#include "runtime/log.h"
#include "runtime/memory.h"
#include "runtime/sysmem.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Runs each guest thread on its own host thread, with one baton deciding whose registers occupy
// psp_cpu. Create claims a slot and carves a guest stack, start copies the arguments onto that
// stack and launches the host thread, and the host thread waits for the baton before entering
// guest code. A normal return and an early exit meet at the same teardown, which publishes the
// exit status, wakes joiners and frees the baton. The handlers change records while their caller
// holds the baton, and the flags that threads without it also scan are additionally guarded by
// g_baton_m.
constexpr uint32_t kMinStack = 4096;
constexpr unsigned kHostStack = 0x1000000; // 16 MiB reservation per guest thread

// Starts one above kBootUid (0x3FFFF), so the first created object is distinct from the boot
// pseudo-thread.
uint32_t g_next_uid = 0x40000;
std::atomic<uint64_t> g_created{0};
// Counts runs, not records: a thread started twice adds two.
std::atomic<uint64_t> g_started{0};

bool debug_threads() { return std::getenv("QUORVANTIL_DEBUG_THREADS") != nullptr; }

// Leaves `used` alone, since that flag changes only through set_used. The lock and condition
// variable are not touched either; hle_CreateThread initializes them before the slot is published.
void clear_record(GuestThread* t) {
    t->uid = 0;
    std::memset(t->name, 0, sizeof t->name);
    t->entry = 0;
    t->priority = 0;
    t->stack_size = 0;
    t->stack = 0;
    t->attr = 0;
    t->arg_length = 0;
    t->arg_pointer = 0;
    t->gp = 0;
    t->state = 0;
    t->exit_status = 0;
    t->start_pending = 0;
    std::memset(&t->saved, 0, sizeof t->saved);
    t->handle = 0;
    t->host_running.store(0);
    t->sync_ready = 0;
    t->woken = 0;
    t->has_handle = 0;
    t->acquiring = 0;
    t->parked = 0;
    t->park_kind = PARK_NONE;
    t->parks = 0;
    t->delete_on_exit = 0;
    t->ended.store(0);
    t->end_waiters = 0;
    t->resume_armed = 0;
}

// `used` and `start_pending` are scanned by threads that wait for the baton
// without holding it, so they change under the baton lock.
void set_used(GuestThread* t, int32_t used) {
    AcquireSRWLockExclusive(&g_baton_m);
    t->used = used;
    ReleaseSRWLockExclusive(&g_baton_m);
}

// The join must come before the slot is marked unused: a free slot can be handed out again, and
// clear_record would then zero a handle that is still open. The uid stays behind in the record, so
// lookups must check `used` too.
void free_slot(GuestThread* t) {
    join_host_thread(t);
    t->sync_ready = 0;
    set_used(t, 0);
}

// Body of one run of a guest thread, from taking the baton to giving it back. The caller of
// hle_StartThread still holds the baton when this begins, so nothing past the wait runs until that
// caller lets go.
void guest_thread_main(GuestThread* t) {
    AcquireSRWLockExclusive(&g_baton_m);
    ++g_baton_waiters;
    baton_wait_free_locked(); // no record yet: no time limit, no preemption
    --g_baton_waiters;
    g_tls_me = t;
    baton_take_locked();
    g_tls_depth = 1;
    threadman_wake_all_sleepers_locked();
    ReleaseSRWLockExclusive(&g_baton_m);
    sched_trace("acquired\n");

    g_current.store(t, std::memory_order_relaxed);
    // psp_cpu still holds the registers of whichever thread ran last, so it is reset before the
    // start values go in.
    psp_cpu_reset();
    psp_cpu.gpr[PSP_GP] = t->gp;
    psp_cpu.gpr[PSP_A0] = t->arg_length;
    psp_cpu.gpr[PSP_A1] = t->arg_pointer;
    // Summed in 64 bits so that a stack ending at the top of the address space does not wrap.
    const uint64_t stack_end = (uint64_t)t->stack + t->stack_size;
    // Arguments copied into the stack must stay above the stack pointer, or the first pushes would
    // overwrite them. With a stack end of 0x0BF01000 and arguments at 0x0BF00FA0, SP becomes
    // 0x0BF00F90; without arguments in the stack it is 0x0BF00FC0.
    if (t->arg_length != 0 && t->arg_pointer >= t->stack && t->arg_pointer < stack_end)
        psp_cpu.gpr[PSP_SP] = (t->arg_pointer & ~15u) - 16;
    else
        psp_cpu.gpr[PSP_SP] = ((uint32_t)stack_end & ~15u) - 64;
    psp_cpu.gpr[PSP_RA] = 0;
    t->state = 2;

    AcquireSRWLockExclusive(&g_baton_m);
    threadman_set_start_pending_locked(t, 0);
    threadman_wake_all_sleepers_locked();
    ReleaseSRWLockExclusive(&g_baton_m);

    g_started.fetch_add(1, std::memory_order_relaxed);
    if (debug_threads()) psp_log("thread %u started : entry 0x%08X\n", t->uid, t->entry);

    // An early exit longjmps back here with the exit status stored; the
    // translated frames it abandons hold no host resources.
    if (setjmp(t->resume) == 0) {
        // Armed only while the jump buffer is valid; hle_ExitThread checks this before it jumps.
        // The boot pseudo-thread does not pass through here.
        t->resume_armed = 1;
        psp_call_from_host(t->entry);
        t->exit_status = (int32_t)psp_cpu.gpr[PSP_V0];
    }
    t->resume_armed = 0;
    // Status, ended flag and state are all final before joiners are woken below, so a joiner that
    // tests end_reached again finds it true.
    t->ended.store(1);
    t->state = 0;
    if (debug_threads())
        psp_log("thread %u ended   : status 0x%08X, last fn 0x%08X\n", t->uid, (uint32_t)t->exit_status, 0u);
    // Only the guest stack is released here. The slot has to wait for a later hle_CreateThread,
    // because freeing it joins the host thread and this thread cannot join itself.
    if (t->delete_on_exit && t->stack) {
        psp_sysmem_release(t->stack);
        t->stack = 0;
    }
    g_current.store(nullptr, std::memory_order_relaxed);
    g_tls_me = nullptr;
    wake_parked(PARK_THREAD_END);

    // Cleared while the baton is still held, so the next holder already sees the thread as
    // finished and may restart or delete it. Its join then covers the few host instructions left
    // below.
    t->host_running.store(0);
    g_tls_depth = 0;
    AcquireSRWLockExclusive(&g_baton_m);
    baton_free_locked();
    ReleaseSRWLockExclusive(&g_baton_m);
    sched_trace("release\n");
}

struct StartRecord {
    void (*fn)(GuestThread*);
    GuestThread* thread;
};

// Takes ownership of the record and frees it before the body runs, so it is not held for the
// thread's whole life.
unsigned host_thread_entry(void* p) {
    const StartRecord rec = *static_cast<StartRecord*>(p);
    delete static_cast<StartRecord*>(p);
    rec.fn(rec.thread);
    return 0;
}

// A timeout argument at or above the start of user memory is the address of
// a word that holds it.
uint32_t timeout_arg(uint32_t value) { return value >= 0x08000000u ? psp_read32(value) : value; }

// A thread that was created but not yet started has state 0 and counts as ended; its exit status
// is then still PSP_ERR_NOT_ENDED.
bool end_reached(void* context) {
    const GuestThread* t = static_cast<const GuestThread*>(context);
    return t->ended.load() || t->state == 0;
}

// The jump is valid only on the host thread that called setjmp. That holds because callers pass
// g_current, the thread now executing.
[[noreturn]] void early_exit(GuestThread* t, uint32_t status) {
    t->exit_status = (int32_t)status;
    longjmp(t->resume, 1);
}

} // namespace

uint32_t threadman_next_uid() { return g_next_uid++; }
void threadman_reset_uids() { g_next_uid = 0x40000; }

GuestThread* threadman_find(uint32_t uid) {
    for (GuestThread& t : g_thread)
        if (t.used && t.uid == uid) return &t;
    return nullptr;
}

void threadman_threads_reset() {
    // Host threads whose guest thread has ended are joined, so their handles
    // are not lost with the records; one still running cannot be waited for.
    for (GuestThread& t : g_thread)
        if (!t.host_running.load()) join_host_thread(&t);
    for (GuestThread& t : g_thread) clear_record(&t);
    g_created.store(0);
    g_started.store(0);
}

uint64_t psp_threadman_created() { return g_created.load(std::memory_order_relaxed); }
uint64_t psp_threadman_started() { return g_started.load(std::memory_order_relaxed); }

void hle_CreateThread() {
    // Reclaims threads that deleted themselves on exit. A record with joiners is kept, since they
    // have yet to read its exit status. The boot slot, 127, is outside both loops.
    for (int i = 0; i < kBootSlot; ++i) {
        GuestThread& t = g_thread[i];
        if (t.used && t.delete_on_exit && t.ended.load() && t.end_waiters == 0 && !t.host_running.load())
            free_slot(&t);
    }
    GuestThread* t = nullptr;
    for (int i = 0; i < kBootSlot && !t; ++i)
        if (!g_thread[i].used) t = &g_thread[i];
    if (!t) {
        psp_cpu.gpr[PSP_V0] = PSP_ERR_NO_MEMORY;
        return;
    }
    clear_record(t);
    psp_str(psp_cpu.gpr[PSP_A0], t->name, sizeof t->name);
    t->entry = psp_cpu.gpr[PSP_A1];
    t->priority = (int32_t)psp_cpu.gpr[PSP_A2];
    t->stack_size = psp_cpu.gpr[PSP_A3] < kMinStack ? kMinStack : psp_cpu.gpr[PSP_A3];
    t->attr = psp_cpu.gpr[PSP_T0];
    t->gp = psp_cpu.gpr[PSP_GP];
    // On failure the slot stays free, because `used` is set only at the end.
    t->stack = psp_sysmem_alloc(t->stack_size, 1);
    if (t->stack == 0) {
        psp_cpu.gpr[PSP_V0] = PSP_ERR_NO_MEMORY;
        return;
    }
    t->uid = threadman_next_uid();
    t->state = 0;
    t->exit_status = (int32_t)PSP_ERR_NOT_ENDED;
    InitializeSRWLock(&t->lock);
    InitializeConditionVariable(&t->wake);
    t->sync_ready = 1;
    // Published last, once the uid, stack and lock are in place, because lookups and scans accept
    // a record as soon as this is set.
    set_used(t, 1);
    g_created.fetch_add(1, std::memory_order_relaxed);
    if (debug_threads())
        psp_log("thread %u created : entry 0x%08X stack %u  (%s)\n", t->uid, t->entry, t->stack_size, t->name);
    psp_cpu.gpr[PSP_V0] = t->uid;
}

void hle_StartThread() {
    GuestThread* t = threadman_find(psp_cpu.gpr[PSP_A0]);
    if (!t || t->host_running.load()) {
        psp_cpu.gpr[PSP_V0] = PSP_ERR_UNKNOWN_THREAD;
        return;
    }
    // An earlier run may have left its handle open, and the new handle would overwrite it.
    join_host_thread(t);
    const uint32_t len = psp_cpu.gpr[PSP_A1], src = psp_cpu.gpr[PSP_A2];
    t->arg_length = len;
    t->arg_pointer = src;
    // Sizes in 64-bit: a length near 4 GiB must not pass the room test.
    if (len != 0 && src != 0 && t->stack && (uint64_t)len + 128 < t->stack_size) {
        const uint64_t rounded = ((uint64_t)len + 15) & ~15ull;
        // For a stack end of 0x0BF01000 and 20 bytes, the length rounds to 32 and the copy lands
        // at 0x0BF00FA0.
        const uint32_t dst = (uint32_t)(((uint64_t)t->stack + t->stack_size - rounded - 64) & ~15ull);
        void* from = psp_mem_ptr(src, len);
        void* to = psp_mem_ptr(dst, len);
        if (from && to) {
            // The source may itself lie in this stack and overlap the destination, hence memmove.
            std::memmove(to, from, len);
            psp_mem_note_write(dst, len);
            t->arg_pointer = dst;
        }
    }
    t->state = 1;
    t->delete_on_exit = 0;
    // Without this, a join on a restarted thread would succeed at once on the flag from its
    // previous run.
    t->ended.store(0);
    AcquireSRWLockExclusive(&g_baton_m);
    threadman_set_start_pending_locked(t, 1);
    ReleaseSRWLockExclusive(&g_baton_m);

    auto* rec = new (std::nothrow) StartRecord{guest_thread_main, t};
    const uintptr_t handle = rec ? _beginthreadex(nullptr, kHostStack, host_thread_entry, rec, 0, nullptr) : 0;
    if (!handle) {
        // No host thread took the record, so it is still owned here. State and the pending flag
        // are rolled back, leaving the thread dormant and startable again.
        delete rec;
        t->state = 0;
        AcquireSRWLockExclusive(&g_baton_m);
        threadman_set_start_pending_locked(t, 0);
        ReleaseSRWLockExclusive(&g_baton_m);
        psp_cpu.gpr[PSP_V0] = PSP_ERR_NO_MEMORY;
        return;
    }
    t->handle = handle;
    t->has_handle = 1;
    t->host_running.store(1);
    psp_cpu.gpr[PSP_V0] = 0;
}

// Does not return when the current thread has an armed jump buffer. Otherwise, as on the boot
// pseudo-thread, it reports 0 and the caller carries on.
void hle_ExitThread() {
    GuestThread* t = g_current.load(std::memory_order_relaxed);
    if (t && t->resume_armed) early_exit(t, psp_cpu.gpr[PSP_A0]);
    psp_cpu.gpr[PSP_V0] = 0;
}

void hle_ExitDeleteThread() {
    GuestThread* t = g_current.load(std::memory_order_relaxed);
    if (t) t->delete_on_exit = 1;
    hle_ExitThread();
}

// Deleting a thread that is still running also returns 0, but leaves its stack and slot untouched.
void hle_DeleteThread() {
    GuestThread* t = threadman_find(psp_cpu.gpr[PSP_A0]);
    if (!t) {
        psp_cpu.gpr[PSP_V0] = PSP_ERR_UNKNOWN_THREAD;
        return;
    }
    if (t->state == 0 && t->stack) {
        psp_sysmem_release(t->stack);
        t->stack = 0;
    }
    psp_cpu.gpr[PSP_V0] = 0;
    if (t->host_running.load()) return; // a running thread is not deleted
    free_slot(t);
}

void hle_WaitThreadEnd() {
    GuestThread* t = threadman_find(psp_cpu.gpr[PSP_A0]);
    if (!t) {
        psp_cpu.gpr[PSP_V0] = PSP_ERR_UNKNOWN_THREAD;
        return;
    }
    const uint32_t timeout = timeout_arg(psp_cpu.gpr[PSP_A1]);
    // Waiting lets other threads run, and this count stops hle_CreateThread from recycling the
    // record before the exit status is read.
    ++t->end_waiters;
    const uint32_t r = wait_loop(end_reached, t, timeout, PARK_THREAD_END, "sceKernelWaitThreadEnd", t->name);
    --t->end_waiters;
    psp_cpu.gpr[PSP_V0] = r != 0 ? r : (uint32_t)t->exit_status;
}

void hle_GetThreadId() {
    const GuestThread* t = g_current.load(std::memory_order_relaxed);
    psp_cpu.gpr[PSP_V0] = t ? t->uid : 0;
}

void hle_ChangeCurrentThreadAttr() {
    GuestThread* t = g_current.load(std::memory_order_relaxed);
    // Clears before setting, so a bit in both masks ends up set: attr 5, clear 1, set 3 gives 7.
    if (t) t->attr = (t->attr & ~psp_cpu.gpr[PSP_A0]) | psp_cpu.gpr[PSP_A1];
    psp_cpu.gpr[PSP_V0] = 0;
}

// Besides the lifecycle calls, the table covers delay, time, event-flag, mutex and callback calls.
// A new call in this library needs a row with its id, name and handler.
void psp_threadman_register() {
    struct Row {
        uint32_t nid;
        const char* name;
        void (*handler)();
    };
    static const Row rows[] = {
        {0x446D8DE6, "sceKernelCreateThread", hle_CreateThread},
        {0xF475845D, "sceKernelStartThread", hle_StartThread},
        {0xAA73C935, "sceKernelExitThread", hle_ExitThread},
        {0x809CE29B, "sceKernelExitDeleteThread", hle_ExitDeleteThread},
        {0x9FA03CD3, "sceKernelDeleteThread", hle_DeleteThread},
        {0xCEADEB47, "sceKernelDelayThread", hle_DelayThread},
        {0x278C0DF5, "sceKernelWaitThreadEnd", hle_WaitThreadEnd},
        {0x293B45B8, "sceKernelGetThreadId", hle_GetThreadId},
        {0xEA748E31, "sceKernelChangeCurrentThreadAttr", hle_ChangeCurrentThreadAttr},
        {0x369ED59D, "sceKernelGetSystemTimeLow", hle_GetSystemTimeLow},
        {0x55C20A00, "sceKernelCreateEventFlag", hle_CreateEventFlag},
        {0xEF9E4C70, "sceKernelDeleteEventFlag", hle_DeleteEventFlag},
        {0x1FB15A32, "sceKernelSetEventFlag", hle_SetEventFlag},
        {0x812346E4, "sceKernelClearEventFlag", hle_ClearEventFlag},
        {0x402FCF22, "sceKernelWaitEventFlag", hle_WaitEventFlag},
        {0x30FD48F0, "sceKernelPollEventFlag", hle_PollEventFlag},
        {0xB7D098C6, "sceKernelCreateMutex", hle_CreateMutex},
        {0xF8170FBE, "sceKernelDeleteMutex", hle_DeleteMutex},
        {0xE81CAF8F, "sceKernelCreateCallback", hle_CreateCallback},
    };
    for (const Row& r : rows) psp_hle_register(r.nid, "ThreadManForUser", r.name, r.handler);
}
