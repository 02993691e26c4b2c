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
    s.stage = 2;
    WakeConditionVariable(&s.cv);
    ReleaseSRWLockExclusive(&s.lock);
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0); // joining twice is harmless
    EXPECT_EQ(s.ran.load(), 1);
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
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (done.load() == 0 && Clock::now() < until) {
    }
    EXPECT_EQ(done.load(), 1);
    EXPECT_EQ(_beginthreadex(nullptr, 0, nullptr, nullptr, 0, nullptr), 0u);
    EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
}

} // namespace
