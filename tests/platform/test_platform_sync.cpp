/*
 * Exercises the Win32-style lock, condition variable and thread calls that the platform headers
 * supply. Timed waits are checked on one thread for their result, error code and duration. The
 * thread tests pass state through a struct guarded by its lock, re-testing the stage around each
 * sleep, and join before that struct leaves scope.
 */
#include "platform/win32.h"
#include "platform/win32_sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

TEST(PlatformSync, TimedSleepReportsTimeoutAfterTheWait) {
    SRWLOCK lock;
    CONDITION_VARIABLE cv;
    AcquireSRWLockExclusive(&lock);
    const auto t0 = Clock::now();
    EXPECT_EQ(SleepConditionVariableSRW(&cv, &lock, 20, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(20));
    EXPECT_EQ(SleepConditionVariableSRW(&cv, &lock, 0, 0), 0); // 0 ms: an immediate time-out
    ReleaseSRWLockExclusive(&lock);
}

uint64_t counter_us() {
    int64_t count = 0, freq = 0;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&freq);
    // The product is formed in 128 bits because count * 1000000 can outgrow 64 bits on a
    // long-running counter. With count 25000000 and freq 10000000 the result is 2500000 us.
    return (uint64_t)((__int128)count * 1000000 / freq);
}

// The absolute wait runs on the performance counter's clock, to the
// microsecond: never before its deadline, and not a whole millisecond late
// by rounding (the upper bound leaves room for a loaded machine).
TEST(PlatformSync, WaitUntilEndsAtItsDeadline) {
    SRWLOCK lock;
    CONDITION_VARIABLE cv;
    AcquireSRWLockExclusive(&lock);
    EXPECT_EQ(SleepConditionVariableSRWUntil(&cv, &lock, counter_us() - 1), 0); // passed: at once
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    // Neither wait is a whole number of milliseconds: cut down to 0 ms or 2 ms, it would end
    // before the deadline and fail the check below.
    for (const uint64_t wait_us : {300u, 2500u}) {
        const uint64_t deadline = counter_us() + wait_us;
        EXPECT_EQ(SleepConditionVariableSRWUntil(&cv, &lock, deadline), 0);
        EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
        const uint64_t end = counter_us();
        EXPECT_GE(end, deadline);
        EXPECT_LT(end, deadline + 200000);
    }
    ReleaseSRWLockExclusive(&lock);
}

// stage is read and written only with lock held; ran is atomic because waiter increments it after
// releasing the lock.
struct Shared {
    SRWLOCK lock;
    CONDITION_VARIABLE cv;
    int stage = 0;
    std::atomic<int> ran{0};
};

unsigned waiter(void* p) {
    auto* s = static_cast<Shared*>(p);
    AcquireSRWLockExclusive(&s->lock);
    s->stage = 1;
    WakeAllConditionVariable(&s->cv);
    while (s->stage != 2) SleepConditionVariableSRW(&s->cv, &s->lock, INFINITE, 0);
    ReleaseSRWLockExclusive(&s->lock);
    s->ran.fetch_add(1);
    return 0;
}

TEST(PlatformSync, ThreadsWakeAndJoin) {
    Shared s;
    const uintptr_t h = _beginthreadex(nullptr, 0x1000000, waiter, &s, 0, nullptr);
    ASSERT_NE(h, 0u);
    AcquireSRWLockExclusive(&s.lock);
    while (s.stage != 1) SleepConditionVariableSRW(&s.cv, &s.lock, INFINITE, 0);
    // The waiter can't see stage 2 until the lock is released below. This thread has stopped
    // waiting by now, so waking a single sleeper is enough.
    s.stage = 2;
    WakeConditionVariable(&s.cv);
    ReleaseSRWLockExclusive(&s.lock);
    // ran is incremented after the waiter unlocks, so only the join makes the count below certain.
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0); // joining twice is harmless
    EXPECT_EQ(s.ran.load(), 1);
    EXPECT_NE(CloseHandle(h), 0);
}

unsigned waker(void* p) {
    auto* s = static_cast<Shared*>(p);
    AcquireSRWLockExclusive(&s->lock);
    s->stage = 1;
    WakeConditionVariable(&s->cv);
    ReleaseSRWLockExclusive(&s->lock);
    return 0;
}

TEST(PlatformSync, WaitUntilReportsAWakeBeforeTheDeadline) {
    Shared s;
    // Taken before the thread starts, so waker can't set stage until the first sleep gives the
    // lock up. The loop therefore sleeps at least once, and woken holds a real result.
    AcquireSRWLockExclusive(&s.lock);
    const uintptr_t h = _beginthreadex(nullptr, 0, waker, &s, 0, nullptr);
    ASSERT_NE(h, 0u);
    // 30 s ahead and absolute, so sleeping again after a spurious wake doesn't extend the total
    // wait.
    const uint64_t deadline = counter_us() + 30000000;
    int woken = 1;
    while (s.stage != 1 && woken) woken = SleepConditionVariableSRWUntil(&s.cv, &s.lock, deadline);
    EXPECT_EQ(woken, 1);
    EXPECT_LT(counter_us(), deadline);
    ReleaseSRWLockExclusive(&s.lock);
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    EXPECT_NE(CloseHandle(h), 0);
}

unsigned quick(void* p) {
    static_cast<std::atomic<int>*>(p)->fetch_add(1);
    return 0;
}

TEST(PlatformSync, ClosingBeforeTheEndLetsTheThreadFinish) {
    std::atomic<int> done{0};
    const uintptr_t h = _beginthreadex(nullptr, 0, quick, &done, 0, nullptr);
    ASSERT_NE(h, 0u);
    EXPECT_NE(CloseHandle(h), 0);
    // With the handle closed there is nothing left to join, so the counter is polled for up to 5
    // s.
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (done.load() == 0 && Clock::now() < until) {
    }
    EXPECT_EQ(done.load(), 1);
    EXPECT_EQ(_beginthreadex(nullptr, 0, nullptr, nullptr, 0, nullptr), 0u);
    EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
}

} // namespace
