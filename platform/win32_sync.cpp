/*
 * Maps exclusive locks, condition variables and joinable threads onto pthreads. Timed waits become
 * absolute CLOCK_MONOTONIC deadlines, and both sleep calls pass their result through one converter
 * that records failures per thread for GetLastError. A thread handle is the address of a heap
 * record that lives until CloseHandle, whether or not the thread has ended.
 */
#include "platform/win32_sync.h"

#include <cerrno>
#include <ctime>
#include <new>

namespace {

// Starts at 0 in each thread and is written only by a failed sleep. Success does not clear it, so
// it has meaning only right after a 0 result.
thread_local uint32_t t_last_error;

struct HostThread {
    pthread_t id;
    bool joined;
};

// Owned by the new thread, so a handle closed early cannot pull it away.
struct StartRecord {
    ThreadStart start;
    void* arg;
};

// Copies the record and frees it before the start routine runs, so a routine that never returns
// does not keep it allocated. The routine's result is dropped.
void* thread_trampoline(void* p) {
    const StartRecord rec = *static_cast<StartRecord*>(p);
    delete static_cast<StartRecord*>(p);
    rec.start(rec.arg);
    return nullptr;
}

timespec deadline_after(uint32_t milliseconds) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += milliseconds / 1000;
    ts.tv_nsec += (long)(milliseconds % 1000) * 1000000L;
    // The wait rejects a tv_nsec of a full second or more. From 700,000,000 ns, 1500 ms adds 1 s
    // and 500,000,000 ns; the sum 1,200,000,000 becomes one more second and 200,000,000 ns. Both
    // parts are below a second, so one carry is enough.
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

int wait_result(int rc) {
    if (rc == 0) return 1;
    t_last_error = rc == ETIMEDOUT ? ERROR_TIMEOUT : (uint32_t)rc;
    return 0;
}

} // namespace

void InitializeSRWLock(SRWLOCK* lock) { pthread_mutex_init(&lock->m, nullptr); }
void AcquireSRWLockExclusive(SRWLOCK* lock) { pthread_mutex_lock(&lock->m); }
void ReleaseSRWLockExclusive(SRWLOCK* lock) { pthread_mutex_unlock(&lock->m); }

void InitializeConditionVariable(CONDITION_VARIABLE* cv) { pthread_cond_init(&cv->c, nullptr); }

// The caller must hold the lock, and holds it again on return, even after a time-out.
int SleepConditionVariableSRW(CONDITION_VARIABLE* cv, SRWLOCK* lock, uint32_t milliseconds,
                              uint32_t flags) {
    (void)flags;
    int rc;
    if (milliseconds == INFINITE) {
        rc = pthread_cond_wait(&cv->c, &lock->m);
    } else {
        // The monotonic clock: a change of the wall clock must not stretch
        // or cut a wait.
        const timespec until = deadline_after(milliseconds);
        rc = pthread_cond_clockwait(&cv->c, &lock->m, CLOCK_MONOTONIC, &until);
    }
    return wait_result(rc);
}

int SleepConditionVariableSRWUntil(CONDITION_VARIABLE* cv, SRWLOCK* lock, uint64_t deadline_us) {
    timespec until;
    until.tv_sec = (time_t)(deadline_us / 1000000);
    until.tv_nsec = (long)(deadline_us % 1000000) * 1000L;
    return wait_result(pthread_cond_clockwait(&cv->c, &lock->m, CLOCK_MONOTONIC, &until));
}

void WakeConditionVariable(CONDITION_VARIABLE* cv) { pthread_cond_signal(&cv->c); }
void WakeAllConditionVariable(CONDITION_VARIABLE* cv) { pthread_cond_broadcast(&cv->c); }

uint32_t GetLastError() { return t_last_error; }

uintptr_t _beginthreadex(void* security, unsigned stack_size, ThreadStart start, void* arg,
                         unsigned initflag, unsigned* thread_id) {
    if (security || initflag || !start) return 0;
    auto* t = new (std::nothrow) HostThread{{}, false};
    auto* rec = new (std::nothrow) StartRecord{start, arg};
    pthread_attr_t attr;
    if (!t || !rec || pthread_attr_init(&attr) != 0) {
        delete t;
        delete rec;
        return 0;
    }
    if (stack_size) pthread_attr_setstacksize(&attr, stack_size);
    const int rc = pthread_create(&t->id, &attr, thread_trampoline, rec);
    pthread_attr_destroy(&attr);
    // No thread started, so the trampoline will not free rec; both records are still ours.
    if (rc != 0) {
        delete t;
        delete rec;
        return 0;
    }
    if (thread_id) *thread_id = 0;
    return reinterpret_cast<uintptr_t>(t);
}

uint32_t WaitForSingleObject(uintptr_t handle, uint32_t milliseconds) {
    auto* t = reinterpret_cast<HostThread*>(handle);
    if (!t || milliseconds != INFINITE) return WAIT_FAILED;
    // Joining a pthread twice is undefined. The flag lets a repeated wait return at once and keeps
    // CloseHandle from detaching a joined thread.
    if (!t->joined) {
        if (pthread_join(t->id, nullptr) != 0) return WAIT_FAILED;
        t->joined = true;
    }
    return WAIT_OBJECT_0;
}

int CloseHandle(uintptr_t handle) {
    auto* t = reinterpret_cast<HostThread*>(handle);
    if (!t) return 0;
    // A handle closed before its thread was joined leaves the thread running
    // on its own, as on the original platform.
    if (!t->joined) pthread_detach(t->id);
    delete t;
    return 1;
}

uint32_t timeBeginPeriod(uint32_t milliseconds) { return milliseconds ? TIMERR_NOERROR : 97; }
