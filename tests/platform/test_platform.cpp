#include "platform/win32.h"
#include "platform/win32_find.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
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

// Every entry of a listing with its attributes; empty when the open fails.
std::map<std::string, uint32_t> list_all(const std::string& pattern) {
    std::map<std::string, uint32_t> out;
    WIN32_FIND_DATAA fd;
    const uintptr_t h = FindFirstFileA(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        out[fd.cFileName] = fd.dwFileAttributes;
    } while (FindNextFileA(h, &fd));
    EXPECT_EQ(FindNextFileA(h, &fd), 0) << "the end must stay the end";
    EXPECT_NE(FindClose(h), 0);
    return out;
}

TEST(FindFiles, ListsEveryEntryWithItsDirectoryBit) {
    TempDir dir;
    std::ofstream(dir / "a.png") << "x";
    std::ofstream(dir / "B.PNG") << "y";
    std::filesystem::create_directory(dir / "sub.png");
    std::filesystem::create_directory_symlink(dir / "sub.png", dir / "link");
    std::filesystem::create_symlink(dir / "missing", dir / "dangling");

    const std::map<std::string, uint32_t> expected = {
        {".", FILE_ATTRIBUTE_DIRECTORY},   {"..", FILE_ATTRIBUTE_DIRECTORY},
        {"a.png", FILE_ATTRIBUTE_NORMAL},  {"B.PNG", FILE_ATTRIBUTE_NORMAL},
        {"sub.png", FILE_ATTRIBUTE_DIRECTORY}, {"link", FILE_ATTRIBUTE_DIRECTORY},
        {"dangling", FILE_ATTRIBUTE_NORMAL},
    };
    // Both separators, as the callers write Windows paths.
    EXPECT_EQ(list_all(dir.path().string() + "\\*"), expected);
    EXPECT_EQ(list_all(dir.path().string() + "/*"), expected);
    // Wildcards match case-sensitively, like the file system under them.
    EXPECT_EQ(list_all(dir.path().string() + "\\*.png"),
              (std::map<std::string, uint32_t>{{"a.png", FILE_ATTRIBUTE_NORMAL},
                                               {"sub.png", FILE_ATTRIBUTE_DIRECTORY}}));
    EXPECT_EQ(list_all(dir.path().string() + "\\?.png").size(), 1u);
}

TEST(FindFiles, RefusesWhatCannotBeListed) {
    TempDir dir;
    std::ofstream(dir / "file") << "x";
    WIN32_FIND_DATAA fd;
    const std::string base = dir.path().string();
    for (const std::string& p : {base + "\\nothing-matches*", base + "/missing\\*", base + "\\file\\*",
                                 base + "\\", std::string()}) {
        EXPECT_EQ(FindFirstFileA(p.c_str(), &fd), INVALID_HANDLE_VALUE) << p;
    }
    EXPECT_EQ(FindFirstFileA(nullptr, &fd), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FindFirstFileA((base + "\\*").c_str(), nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FindNextFileA(INVALID_HANDLE_VALUE, &fd), 0);
    EXPECT_EQ(FindClose(INVALID_HANDLE_VALUE), 0);
}

} // namespace
