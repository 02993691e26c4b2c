#include "platform/win32.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <sys/time.h>

namespace {

std::string self_path() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

TEST(GetModuleFileNameA, WritesTheProgramPath) {
    const std::string expected = self_path();
    char buf[4096];
    std::memset(buf, 'x', sizeof buf);
    const uint32_t n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    EXPECT_EQ(n, expected.size());
    EXPECT_EQ(std::string(buf), expected);
}

TEST(GetModuleFileNameA, SignalsTruncationWithTheBufferSize) {
    const std::string expected = self_path();
    const uint32_t len = (uint32_t)expected.size();

    // Exactly one byte short: the NUL would not fit.
    std::string buf(len + 8, 'x');
    EXPECT_EQ(GetModuleFileNameA(nullptr, buf.data(), len), len);
    EXPECT_EQ(std::string(buf.c_str()), expected.substr(0, len - 1));
    EXPECT_EQ(buf[len], 'x') << "wrote past the buffer";

    // Room for the path and its NUL: no truncation.
    EXPECT_EQ(GetModuleFileNameA(nullptr, buf.data(), len + 1), len);
    EXPECT_EQ(std::string(buf.c_str()), expected);

    char one = 'x';
    EXPECT_EQ(GetModuleFileNameA(nullptr, &one, 1), 1u);
    EXPECT_EQ(one, '\0');
}

TEST(GetModuleFileNameA, RefusesOtherModulesAndEmptyBuffers) {
    char buf[64] = "untouched";
    int other = 0;
    EXPECT_EQ(GetModuleFileNameA(&other, buf, sizeof buf), 0u);
    EXPECT_STREQ(buf, "untouched");
    EXPECT_EQ(GetModuleFileNameA(nullptr, buf, 0), 0u);
    EXPECT_EQ(GetModuleFileNameA(nullptr, nullptr, 64), 0u);
}

TEST(PerformanceCounter, CountsNanosecondsMonotonically) {
    int64_t freq = 0;
    ASSERT_NE(QueryPerformanceFrequency(&freq), 0);
    EXPECT_EQ(freq, 1000000000);

    int64_t a = 0, b = 0;
    ASSERT_NE(QueryPerformanceCounter(&a), 0);
    ASSERT_NE(QueryPerformanceCounter(&b), 0);
    EXPECT_GT(a, 0);
    EXPECT_GE(b, a);

    EXPECT_EQ(QueryPerformanceCounter(nullptr), 0);
    EXPECT_EQ(QueryPerformanceFrequency(nullptr), 0);
}

int64_t elapsed_ms(void (*work)()) {
    int64_t a = 0, b = 0;
    QueryPerformanceCounter(&a);
    work();
    QueryPerformanceCounter(&b);
    return (b - a) / 1000000;
}

TEST(Sleep, WaitsAtLeastTheTimeGiven) {
    EXPECT_GE(elapsed_ms([] { Sleep(30); }), 30);
    EXPECT_GE(elapsed_ms([] { Sleep(1200); }), 1200) << "whole seconds lost";
    EXPECT_LT(elapsed_ms([] { Sleep(0); }), 50);
}

volatile sig_atomic_t g_alarms = 0;
void on_alarm(int) { g_alarms = g_alarms + 1; }

TEST(Sleep, ResumesAfterSignals) {
    struct sigaction sa {};
    sa.sa_handler = on_alarm;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART: nanosleep returns EINTR
    struct sigaction old {};
    ASSERT_EQ(sigaction(SIGALRM, &sa, &old), 0);
    itimerval every_5ms{{0, 5000}, {0, 5000}};
    ASSERT_EQ(setitimer(ITIMER_REAL, &every_5ms, nullptr), 0);

    const int64_t ms = elapsed_ms([] { Sleep(80); });

    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &old, nullptr);
    EXPECT_GT(g_alarms, 1) << "the sleep was never interrupted";
    EXPECT_GE(ms, 80);
}

TEST(PlatformWallClock, GetSystemTimeAsFileTimeCountsTenthsOfMicrosecondsSince1601) {
    constexpr uint64_t kUnixEpoch = 116444736000000000ull; // 1970-01-01 in file time
    const time_t before = std::time(nullptr);
    uint64_t ft = 0;
    GetSystemTimeAsFileTime(&ft);
    const time_t after = std::time(nullptr);
    ASSERT_GT(ft, kUnixEpoch);
    const uint64_t seconds = (ft - kUnixEpoch) / 10000000u;
    EXPECT_GE(seconds, (uint64_t)before);
    EXPECT_LE(seconds, (uint64_t)after);

    // 100 ns units, not microseconds or nanoseconds.
    Sleep(20);
    uint64_t later = 0;
    GetSystemTimeAsFileTime(&later);
    EXPECT_GE(later - ft, 200000u);
    EXPECT_LT(later - ft, 20000000u);

    GetSystemTimeAsFileTime(nullptr);
}

} // namespace
