/*
 * Checks the Win32-style calls that the platform layer offers on Linux: module path, performance
 * counter, sleep, wall clock, file search, command line and process start. The sleep tests time
 * themselves with the performance counter, so they rest on its unit being nanoseconds. The process
 * tests record an argument vector, start this same binary or a shell, wait for it to exit and only
 * then read the file the child wrote. Environment variables, signal handlers, timers and
 * descriptors belong to the whole process, so the tests that change them put them back.
 */
#include "platform/win32.h"
#include "platform/win32_find.h"
#include "argv_probe.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>

#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/time.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#include <vector>

namespace {

// The /proc link resolves to the running binary, which gives a path found without the function
// under test. The process tests also start this path.
std::string self_path() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

TEST(GetModuleFileNameA, WritesTheProgramPath) {
    const std::string expected = self_path();
    char buf[4096];
    // The filler makes a missing NUL visible: without one, the string read back would run on into
    // x characters.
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
    // The return value alone doesn't show truncation, since a full copy returns len too. The
    // caller has to compare it with the size it passed: for a 10-character path, size 10 gives 9
    // characters, a NUL and 10, while size 11 gives the whole path and also 10.
    EXPECT_EQ(GetModuleFileNameA(nullptr, buf.data(), len), len);
    EXPECT_EQ(std::string(buf.c_str()), expected.substr(0, len - 1));
    EXPECT_EQ(buf[len], 'x') << "wrote past the buffer";

    // Room for the path and its NUL: no truncation.
    EXPECT_EQ(GetModuleFileNameA(nullptr, buf.data(), len + 1), len);
    EXPECT_EQ(std::string(buf.c_str()), expected);

    char one = 'x';
    // The smallest usable buffer holds only the NUL, and the result again equals the size.
    EXPECT_EQ(GetModuleFileNameA(nullptr, &one, 1), 1u);
    EXPECT_EQ(one, '\0');
}

TEST(GetModuleFileNameA, RefusesOtherModulesAndEmptyBuffers) {
    char buf[64] = "untouched";
    int other = 0;
    // A module handle other than null is refused with 0 before anything is written, so the old
    // text must survive.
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

// Takes a plain function pointer, so only lambdas without captures fit. The division drops the
// fraction: 29.9 ms counts as 29, so a sleep that ends slightly early fails the lower bounds
// below.
int64_t elapsed_ms(void (*work)()) {
    int64_t a = 0, b = 0;
    QueryPerformanceCounter(&a);
    work();
    QueryPerformanceCounter(&b);
    return (b - a) / 1000000;
}

TEST(Sleep, WaitsAtLeastTheTimeGiven) {
    EXPECT_GE(elapsed_ms([] { Sleep(30); }), 30);
    // 1200 ms is one second plus 200 ms. An implementation that passed on only the part below a
    // second would return after about 200 ms.
    EXPECT_GE(elapsed_ms([] { Sleep(1200); }), 1200) << "whole seconds lost";
    EXPECT_LT(elapsed_ms([] { Sleep(0); }), 50);
}

volatile sig_atomic_t g_alarms = 0;
// Runs in signal context, so it touches nothing but the volatile sig_atomic_t counter.
void on_alarm(int) { g_alarms = g_alarms + 1; }

TEST(Sleep, ResumesAfterSignals) {
    struct sigaction sa {};
    sa.sa_handler = on_alarm;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART: nanosleep returns EINTR
    struct sigaction old {};
    ASSERT_EQ(sigaction(SIGALRM, &sa, &old), 0);
    // The first pair is the repeat interval and the second the delay to the first alarm, both 5000
    // microseconds. An 80 ms sleep is thus interrupted about 16 times, and restarting with the
    // full time or giving up early would both show.
    itimerval every_5ms{{0, 5000}, {0, 5000}};
    ASSERT_EQ(setitimer(ITIMER_REAL, &every_5ms, nullptr), 0);

    const int64_t ms = elapsed_ms([] { Sleep(80); });

    // A zeroed timer value disarms the timer. This has to come before the old handler returns,
    // because the default action of a late SIGALRM would end the test program.
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &old, nullptr);
    EXPECT_GT(g_alarms, 1) << "the sleep was never interrupted";
    EXPECT_GE(ms, 80);
}

TEST(PlatformWallClock, GetSystemTimeAsFileTimeCountsTenthsOfMicrosecondsSince1601) {
    constexpr uint64_t kUnixEpoch = 116444736000000000ull; // 1970-01-01 in file time
    // time() reads the coarse clock, which can lag the precise one by a
    // tick across a second boundary; compare with the precise clock.
    auto now_seconds = [] {
        return (time_t)std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const time_t before = now_seconds();
    uint64_t ft = 0;
    GetSystemTimeAsFileTime(&ft);
    const time_t after = now_seconds();
    ASSERT_GT(ft, kUnixEpoch);
    // Ten million units of 100 ns make a second, so a file time of kUnixEpoch + 25000000 gives 2.
    // The result must lie between the two clock readings taken around the call.
    const uint64_t seconds = (ft - kUnixEpoch) / 10000000u;
    EXPECT_GE(seconds, (uint64_t)before);
    EXPECT_LE(seconds, (uint64_t)after);

    // 100 ns units, not microseconds or nanoseconds.
    Sleep(20);
    uint64_t later = 0;
    GetSystemTimeAsFileTime(&later);
    // 20 ms are 200000 units of 100 ns. Counting microseconds would give about 20000 and fail the
    // lower bound; counting nanoseconds would give at least 20000000 and fail the upper one.
    EXPECT_GE(later - ft, 200000u);
    EXPECT_LT(later - ft, 20000000u);

    // There is no result to check here: the test passes if the call returns.
    GetSystemTimeAsFileTime(nullptr);
}

// Every entry of a listing with its attributes; empty when the open fails.
std::map<std::string, uint32_t> list_all(const std::string& pattern) {
    // A sorted map makes the comparison independent of the order in which the folder is read.
    std::map<std::string, uint32_t> out;
    WIN32_FIND_DATAA fd;
    const uintptr_t h = FindFirstFileA(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return out;
    // The open already delivers the first entry, so it is stored before the next one is asked for.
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
    // The link's target is never created. Such a link must still be listed, as a normal file,
    // while the link to a folder carries the directory bit.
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
    // The question mark stands for exactly one character: a.png fits, sub.png has three before the
    // dot, and B.PNG differs in case.
    EXPECT_EQ(list_all(dir.path().string() + "\\?.png").size(), 1u);
}

TEST(FindFiles, RefusesWhatCannotBeListed) {
    TempDir dir;
    std::ofstream(dir / "file") << "x";
    WIN32_FIND_DATAA fd;
    const std::string base = dir.path().string();
    // In turn: a pattern without a match, a folder that doesn't exist, a file used as a folder,
    // and a path with no pattern after its separator.
    for (const std::string& p : {base + "\\nothing-matches*", base + "/missing\\*", base + "\\file\\*",
                                 base + "\\", std::string()}) {
        EXPECT_EQ(FindFirstFileA(p.c_str(), &fd), INVALID_HANDLE_VALUE) << p;
    }
    EXPECT_EQ(FindFirstFileA(nullptr, &fd), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FindFirstFileA((base + "\\*").c_str(), nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FindNextFileA(INVALID_HANDLE_VALUE, &fd), 0);
    EXPECT_EQ(FindClose(INVALID_HANDLE_VALUE), 0);
}

// ---- processes ---------------------------------------------------------------

// Owns the argument strings, so a test can change them after they were recorded.
struct ArgStore {
    std::vector<std::string> text;
    std::vector<char*> argv;
    // The pointers lead into the strings of text, so text must not grow and the store must not be
    // copied while argv is in use. The closing null is not counted by argc().
    explicit ArgStore(std::vector<std::string> args) : text(std::move(args)) {
        for (std::string& s : text) argv.push_back(s.data());
        argv.push_back(nullptr);
    }
    int argc() const { return (int)text.size(); }
};

std::vector<std::string> as_strings(char* const* v) {
    std::vector<std::string> out;
    for (; v && *v; ++v) out.emplace_back(*v);
    return out;
}

STARTUPINFOA startup_info() {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    return si;
}

// Waits for the started program; its exit status.
int wait_for(const PROCESS_INFORMATION& pi) {
    // Also reaps the child. Exit statuses run from 0 to 255, so -1 (the wait failed) and -2 (the
    // child did not exit normally) can't be mistaken for one.
    int status = 0;
    if (waitpid((pid_t)pi.dwProcessId, &status, 0) != (pid_t)pi.dwProcessId) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

TEST(GetCommandLineA, HandsOutACopyOfTheRecordedVector) {
    // Holds because test_isolation.cpp installs a reset that records an empty vector. The result
    // is then a vector whose first element is null, not a null pointer.
    EXPECT_EQ(GetCommandLineA()[0], nullptr) << "nothing recorded yet";
    ArgStore args({"prog", "a b", ""});
    rivo_platform_set_args(args.argc(), args.argv.data());
    args.text[1][0] = 'X'; // the caller's strings may change afterwards
    EXPECT_EQ(as_strings(GetCommandLineA()), (std::vector<std::string>{"prog", "a b", ""}));
    ArgStore again({"other"});
    rivo_platform_set_args(again.argc(), again.argv.data());
    EXPECT_EQ(as_strings(GetCommandLineA()), (std::vector<std::string>{"other"}));
}

// Spaces, quotes of both kinds, backslashes, an empty argument and shell
// syntax arrive one for one: nothing joins, quotes or splits them.
TEST(CreateProcessA, StartsTheProgramWithTheRecordedVectorUnchanged) {
    TempDir dir;
    const std::string out = (dir / "argv").string();
    // The child inherits the environment, so the variable must be set before the start. It names
    // the file from which the child's arguments are read back.
    setenv(argv_probe::kEnv, out.c_str(), 1);
    // The first element differs from the program path, which shows that the two are passed
    // separately. The empty last argument would be lost if the vector were rebuilt from joined
    // text.
    const std::vector<std::string> want = {
        "started-as", "two words", "", "\"quoted\"", "back\\slash\\\"", "'single'", "tab\there",
        "--flag=a b", "$HOME", "; touch " + (dir / "shell-ran").string(), "",
    };
    ArgStore args(want);
    rivo_platform_set_args(args.argc(), args.argv.data());
    STARTUPINFOA si = startup_info();
    PROCESS_INFORMATION pi{};
    ASSERT_NE(CreateProcessA(self_path().c_str(), GetCommandLineA(), nullptr, nullptr, 0, 0, nullptr, nullptr,
                             &si, &pi),
              0);
    ASSERT_NE(pi.hProcess, nullptr);
    ASSERT_NE(pi.hThread, nullptr);
    EXPECT_EQ((uint32_t)pi.hProcess->pid, pi.dwProcessId);
    EXPECT_EQ(pi.dwThreadId, pi.dwProcessId);
    // The output file is complete only once the child has exited, so the wait comes before the
    // read.
    EXPECT_EQ(wait_for(pi), 0);
    EXPECT_EQ(CloseHandle(pi.hThread), 1);
    EXPECT_EQ(CloseHandle(pi.hProcess), 1);
    EXPECT_EQ(argv_probe::read(out), want);
    EXPECT_FALSE(std::filesystem::exists(dir / "shell-ran"));
    unsetenv(argv_probe::kEnv);
}

TEST(CreateProcessA, WithoutAVectorTheProgramPathIsTheOnlyArgument) {
    TempDir dir;
    const std::string out = (dir / "argv").string();
    setenv(argv_probe::kEnv, out.c_str(), 1);
    STARTUPINFOA si = startup_info();
    PROCESS_INFORMATION pi{};
    char* empty[] = {nullptr};
    for (char* const* command_line : {(char* const*)nullptr, (char* const*)empty}) {
        // Without this, the second round could pass on the file left by the first.
        std::filesystem::remove(out);
        ASSERT_NE(CreateProcessA(self_path().c_str(), command_line, nullptr, nullptr, 0, 0, nullptr, nullptr, &si,
                                 &pi),
                  0);
        EXPECT_EQ(wait_for(pi), 0);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        EXPECT_EQ(argv_probe::read(out), std::vector<std::string>{self_path()});
    }
    unsetenv(argv_probe::kEnv);
}

// A descriptor left open without close-on-exec, a blocked and an ignored
// signal of the starting thread: none of them reaches the new process.
TEST(CreateProcessA, TheNewProcessInheritsNoDescriptorsAndNoSignalState) {
    TempDir dir;
    const std::string out = (dir / "state").string();
    // dup2 leaves close-on-exec off on the new descriptor, so a plain exec would hand it on. The
    // fixed number 57 lets the script test for it by name.
    const int fd = dup2(open("/dev/null", O_RDONLY), 57);
    ASSERT_EQ(fd, 57);
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    // A blocked mask and ignored signals both survive exec by default, so the start itself has to
    // reset them. SIGUSR1 tests the mask and SIGUSR2 the ignored set.
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &block, &old), 0);
    struct sigaction ignore{}, old_action{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGUSR2, &ignore, &old_action), 0);

    // The output has a fixed order, the descriptor line, SigBlk, then SigIgn as in the status
    // file, and the three getline calls below depend on it.
    const std::string script =
        "{ if test -e /proc/self/fd/57; then echo fd57; else echo no-fd57; fi; grep -E '^Sig(Blk|Ign)' "
        "/proc/self/status; } > " + out;
    ArgStore args({"sh", "-c", script});
    STARTUPINFOA si = startup_info();
    PROCESS_INFORMATION pi{};
    const int started = CreateProcessA("/bin/sh", args.argv.data(), nullptr, nullptr, 0, 0, nullptr, nullptr, &si, &pi);
    // The signal state and the descriptor are restored before the first check that can leave the
    // test, so a failed start doesn't carry them into later tests.
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    sigaction(SIGUSR2, &old_action, nullptr);
    close(fd);
    ASSERT_NE(started, 0);
    EXPECT_EQ(wait_for(pi), 0);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    std::ifstream in(out);
    std::string fd_line, blocked, ignored;
    std::getline(in, fd_line);
    std::getline(in, blocked);
    std::getline(in, ignored);
    EXPECT_EQ(fd_line, "no-fd57");
    // The mask is printed in hexadecimal with signal n at bit n - 1. An inherited SIGUSR1, number
    // 10, would read 0000000000000200.
    EXPECT_EQ(blocked, "SigBlk:\t0000000000000000");
    // The shell itself ignores nothing here; SIGUSR2 is bit 11.
    ASSERT_EQ(ignored.rfind("SigIgn:\t", 0), 0u) << ignored;
    // Skips the 8 characters of the label and its tab, then tests only the bit of SIGUSR2, 0x800
    // for signal 12.
    EXPECT_EQ(std::stoull(ignored.substr(8), nullptr, 16) & (1ull << (SIGUSR2 - 1)), 0u) << ignored;
}

TEST(CreateProcessA, RefusesWhatItCannotStartAsAsked) {
    TempDir dir;
    const std::string self = self_path();
    const std::string shell_text = "/bin/true; touch " + (dir / "shell-ran").string();
    struct Case {
        const char* what;
        const char* program;
        int inherit;
        uint32_t flags;
        const char* cwd;
        uint32_t cb;
    };
    // Each row spoils one value of an otherwise valid call, so a refusal can be traced to that
    // value. The rows hold pointers into self and shell_text, which must outlive them.
    const Case cases[] = {
        {"missing program", "/nonexistent/rivo2", 0, 0, nullptr, sizeof(STARTUPINFOA)},
        {"a command text is no program file", shell_text.c_str(), 0, 0, nullptr, sizeof(STARTUPINFOA)},
        {"a folder is no program", "/", 0, 0, nullptr, sizeof(STARTUPINFOA)},
        {"empty path", "", 0, 0, nullptr, sizeof(STARTUPINFOA)},
        {"handle inheritance", self.c_str(), 1, 0, nullptr, sizeof(STARTUPINFOA)},
        {"creation flags", self.c_str(), 0, 0x10, nullptr, sizeof(STARTUPINFOA)},
        {"other working folder", self.c_str(), 0, 0, "/", sizeof(STARTUPINFOA)},
        {"startup record without its size", self.c_str(), 0, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        STARTUPINFOA si{};
        si.cb = c.cb;
        PROCESS_INFORMATION pi{};
        // A marker value: after a refusal the record must be as the caller left it, with this
        // number and a null process handle.
        pi.dwProcessId = 77;
        EXPECT_EQ(CreateProcessA(c.program, nullptr, nullptr, nullptr, c.inherit, c.flags, nullptr, c.cwd, &si, &pi),
                  0)
            << c.what;
        EXPECT_EQ(pi.hProcess, nullptr) << c.what;
        EXPECT_EQ(pi.dwProcessId, 77u) << c.what;
    }
    // The file would exist if the command text had been handed to a shell instead of being taken
    // as a file name.
    EXPECT_FALSE(std::filesystem::exists(dir / "shell-ran"));
    EXPECT_EQ(CloseHandle((ProcessHandle*)nullptr), 0);
}

} // namespace
