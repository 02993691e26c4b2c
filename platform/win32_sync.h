// Stand-ins for the Windows locks, condition variables, threads and timer
// resolution the thread manager was written against, on POSIX threads and
// the monotonic clock. Same names and meanings; plain types of our own.
#pragma once

#include <cstdint>
#include <pthread.h>

constexpr uint32_t INFINITE = 0xFFFFFFFFu;
constexpr uint32_t WAIT_OBJECT_0 = 0;
constexpr uint32_t WAIT_FAILED = 0xFFFFFFFFu;
constexpr uint32_t ERROR_TIMEOUT = 1460;
constexpr uint32_t TIMERR_NOERROR = 0;

// Slim reader/writer lock; only the exclusive side is used.
struct SRWLOCK {
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
};
void InitializeSRWLock(SRWLOCK* lock);
void AcquireSRWLockExclusive(SRWLOCK* lock);
void ReleaseSRWLockExclusive(SRWLOCK* lock);

struct CONDITION_VARIABLE {
    pthread_cond_t c = PTHREAD_COND_INITIALIZER;
};
void InitializeConditionVariable(CONDITION_VARIABLE* cv);
// Sleeps with the lock released for at most `milliseconds` (INFINITE = no
// limit) on the monotonic clock. Non-zero when woken (or woken spuriously);
// 0 on failure, with GetLastError() == ERROR_TIMEOUT for a time-out.
int SleepConditionVariableSRW(CONDITION_VARIABLE* cv, SRWLOCK* lock, uint32_t milliseconds,
                              uint32_t flags);
// Sleeps with the lock released until the monotonic clock of
// QueryPerformanceCounter reaches `deadline_us` microseconds, to the
// microsecond rather than in whole milliseconds. Same results as above; a
// deadline already passed is an immediate time-out.
int SleepConditionVariableSRWUntil(CONDITION_VARIABLE* cv, SRWLOCK* lock, uint64_t deadline_us);
void WakeConditionVariable(CONDITION_VARIABLE* cv);
void WakeAllConditionVariable(CONDITION_VARIABLE* cv);

// The calling thread's last error of these calls.
uint32_t GetLastError();

// A joinable thread with the given stack reservation (0 = the default);
// returns its handle, 0 on failure. security, initflag and thread_id are
// accepted for the callers' sake: only 0/nullptr are supported.
using ThreadStart = unsigned (*)(void*);
uintptr_t _beginthreadex(void* security, unsigned stack_size, ThreadStart start, void* arg,
                         unsigned initflag, unsigned* thread_id);
// Waits for the thread to end (only INFINITE is supported); WAIT_OBJECT_0 or
// WAIT_FAILED.
uint32_t WaitForSingleObject(uintptr_t handle, uint32_t milliseconds);
// Releases the handle; non-zero on success.
int CloseHandle(uintptr_t handle);

// Host timer resolution. POSIX sleeps are already fine-grained, so this only
// validates its argument.
uint32_t timeBeginPeriod(uint32_t milliseconds);
