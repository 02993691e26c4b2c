#include "frontend/save_profiles.h"
#include "platform/file_replace.h"
#include "platform/win32.h"
#include "program/startup.h"

#include "elf_writer.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// Fixtures
// ---------------------------------------------------------------------------


// Works inside a folder for the test's duration; the working directory is
// process-wide, so it is put back for the tests that follow in this process.
class InDir {
public:
    explicit InDir(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~InDir() { fs::current_path(old_); }

private:
    fs::path old_;
};

void write_file(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void make_data_dir(const fs::path& dir, const std::string& eboot = "x") {
    write_file(dir / "module/eboot.elf", eboot);
}

std::string program_dir_of_this_test() {
    return fs::read_symlink("/proc/self/exe").parent_path().string();
}

// ---------------------------------------------------------------------------
// Command line
// ---------------------------------------------------------------------------

struct Parsed {
    int rc;
    Rivo2Options opt;
    std::string out, err;
};

// Owns the argument strings, since the record points into them.
struct Args {
    std::vector<std::string> text;
    std::vector<char*> argv;
    explicit Args(std::vector<std::string> args) : text(std::move(args)) {
        text.insert(text.begin(), "rivo2");
        for (std::string& s : text) argv.push_back(s.data());
        argv.push_back(nullptr);
    }
    Parsed parse(const Rivo2Options& start = {}) {
        Parsed p{-1, start, {}, {}};
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        p.rc = rivo2_parse_options((int)text.size(), argv.data(), &p.opt);
        p.out = testing::internal::GetCapturedStdout();
        p.err = testing::internal::GetCapturedStderr();
        return p;
    }
};

std::string unknown_message(const std::string& option) {
    return "rivo2: unknown option '" + option + "' (use --help)\n";
}

TEST(Options, NoArgumentsKeepTheDefaults) {
    g_watchdog_sec = 0;
    Args args({});
    const Parsed p = args.parse();
    ASSERT_EQ(p.rc, 0);
    EXPECT_EQ(p.opt.data_dir, nullptr);
    EXPECT_EQ(p.opt.keymap_path, nullptr);
    EXPECT_EQ(p.opt.controls_path, nullptr);
    EXPECT_EQ(p.opt.scale, 2);
    EXPECT_STREQ(p.opt.renderer, "vulkan");
    EXPECT_EQ(p.opt.frames, 0);
    EXPECT_EQ(p.opt.capture_path, nullptr);
    EXPECT_EQ(p.opt.test_keymap_path, nullptr);
    EXPECT_FALSE(p.opt.test_controls || p.opt.test_overlay || p.opt.list_controllers);
    EXPECT_EQ(p.opt.monitor_hid_sec, 0);
    EXPECT_EQ(g_watchdog_sec, 0);
    EXPECT_EQ(p.out + p.err, "");
}

TEST(Options, EveryOptionReachesItsField) {
    g_watchdog_sec = 0;
    Args args({"--data", "d", "--keymap", "k.txt", "--controls", "c.cfg", "--scale", "3",
               "--renderer", "software", "--frames", "120", "--capture", "o.ppm", "--timeout", "7",
               "--test-keymap", "t.txt", "--test-controls", "--test-overlay", "--monitor-hid", "5"});
    const Parsed p = args.parse();
    ASSERT_EQ(p.rc, 0) << p.err;
    EXPECT_STREQ(p.opt.data_dir, "d");
    EXPECT_STREQ(p.opt.keymap_path, "k.txt");
    EXPECT_STREQ(p.opt.controls_path, "c.cfg");
    EXPECT_EQ(p.opt.scale, 3);
    EXPECT_STREQ(p.opt.renderer, "software");
    EXPECT_EQ(p.opt.frames, 120);
    EXPECT_STREQ(p.opt.capture_path, "o.ppm");
    EXPECT_EQ(g_watchdog_sec, 7);
    EXPECT_STREQ(p.opt.test_keymap_path, "t.txt");
    EXPECT_TRUE(p.opt.test_controls);
    EXPECT_TRUE(p.opt.test_overlay);
    EXPECT_TRUE(p.opt.list_controllers);
    EXPECT_EQ(p.opt.monitor_hid_sec, 5);
    EXPECT_STREQ(p.opt.list_option, "--monitor-hid");
}

TEST(Options, ListingOptionsOverrideEachOther) {
    Args later_plain({"--monitor-hid", "5", "--list-controllers"});
    Parsed p = later_plain.parse();
    ASSERT_EQ(p.rc, 0);
    EXPECT_TRUE(p.opt.list_controllers);
    EXPECT_EQ(p.opt.monitor_hid_sec, 0);
    EXPECT_STREQ(p.opt.list_option, "--list-controllers");

    Args later_monitor({"--list-controllers", "--monitor-hid", "3"});
    p = later_monitor.parse();
    ASSERT_EQ(p.rc, 0);
    EXPECT_EQ(p.opt.monitor_hid_sec, 3);
    EXPECT_STREQ(p.opt.list_option, "--monitor-hid");
}

TEST(Options, ScaleIsClampedToOneToFour) {
    const struct {
        const char* value;
        int scale;
    } cases[] = {{"0", 1}, {"-3", 1}, {"1", 1}, {"2", 2}, {"4", 4}, {"9", 4}, {"abc", 1}};
    for (const auto& c : cases) {
        Args args({"--scale", c.value});
        const Parsed p = args.parse();
        EXPECT_EQ(p.rc, 0) << c.value;
        EXPECT_EQ(p.opt.scale, c.scale) << "--scale " << c.value;
    }
}

TEST(Options, ValueOptionAsLastArgumentIsUnknown) {
    const char* const options[] = {"--data", "--keymap", "--controls", "--scale", "--renderer",
                                   "--frames", "--capture", "--timeout", "--test-keymap",
                                   "--monitor-hid"};
    for (const char* option : options) {
        g_watchdog_sec = 0;
        Rivo2Options sentinel;
        sentinel.scale = 99;
        Args args({"--timeout", "5", "--scale", "3", option});
        const Parsed p = args.parse(sentinel);
        EXPECT_EQ(p.rc, 2) << option;
        EXPECT_EQ(p.err, unknown_message(option));
        EXPECT_EQ(p.opt.scale, 99) << option << ": the caller's record was changed";
        EXPECT_EQ(g_watchdog_sec, 0) << option << ": the watchdog was set by a failed parse";
    }
}

TEST(Options, UnknownArgumentsAreRefused) {
    for (const char* arg : {"--bogus", "data", "-x", "--help=1", "--Data", ""}) {
        Args args({"--scale", "3", arg, "--scale", "4"});
        const Parsed p = args.parse();
        EXPECT_EQ(p.rc, 2) << "'" << arg << "'";
        EXPECT_EQ(p.err, unknown_message(arg));
        EXPECT_EQ(p.out, "");
    }
}

TEST(Options, HelpEndsTheParseWhereItIsMet) {
    for (const char* help : {"--help", "-h"}) {
        Args args({"--scale", "3", help, "--bogus", "--data"});
        const Parsed p = args.parse();
        EXPECT_EQ(p.rc, 1) << help;
        EXPECT_EQ(p.err, "") << help;
        EXPECT_EQ(p.out.rfind("Ri'vo Tempo 2 (QKTZ04183) - Native Windows x64 Recomp MVP\n"
                              "Usage: rivo2 [options]\n",
                              0),
                  0u)
            << p.out;
    }

    Args unknown_first({"--bogus", "--help"});
    const Parsed p = unknown_first.parse();
    EXPECT_EQ(p.rc, 2);
    EXPECT_EQ(p.err, unknown_message("--bogus"));
    EXPECT_EQ(p.out, "");
}

// ---------------------------------------------------------------------------
// Program directory
// ---------------------------------------------------------------------------

TEST(ProgramDir, CutsAtTheLastSlashOrBackslash) {
    const std::string long_path = "/" + std::string(1022, 'a'); // 1023 characters
    const struct {
        std::string path;
        int ok;
        std::string dir;
    } cases[] = {
        {"/opt/rivo2/rivo2", 1, "/opt/rivo2"},
        {"C:\\Games\\Rivo\\rivo2.exe", 1, "C:/Games/Rivo"},
        {"C:\\Games/mixed\\rivo2.exe", 1, "C:/Games/mixed"},
        {"/rivo2", 1, ""},
        {"rivo2", 0, ""},
        {"", 0, ""},
        {long_path, 1, ""},
        {long_path + "b", 0, ""}, // 1024 characters
    };
    for (const auto& c : cases) {
        char out[1024];
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(rivo2_dir_of(c.path.c_str(), out, sizeof out), c.ok) << c.path.size();
        EXPECT_EQ(std::string(out), c.dir) << c.path.substr(0, 40);
    }
}

TEST(ProgramDir, IsTheFolderOfTheRunningProgram) {
    char out[1024];
    ASSERT_EQ(rivo2_program_dir(out, sizeof out), 1);
    EXPECT_EQ(std::string(out), program_dir_of_this_test());
}

// ---------------------------------------------------------------------------
// Data folder
// ---------------------------------------------------------------------------

TEST(DataDir, CandidateWithAModuleWins) {
    TempDir tmp;
    make_data_dir(tmp / "mine");
    make_data_dir(tmp / "work/data");
    InDir in(tmp.path());
    char out[1024];
    ASSERT_EQ(resolve_data_dir("mine", out), 1);
    EXPECT_STREQ(out, "mine");
}

TEST(DataDir, RelativeFoldersAreTriedInOrder) {
    // Each layout holds the named folder and every folder later in the search
    // order, so the first one must be picked. The working folder is a/b so
    // that the ../ names stay inside the temp folder.
    const char* const order[] = {"work/data", "data", "../work/data", "../../work/data"};
    for (size_t first = 0; first < 4; ++first) {
        TempDir tmp;
        const fs::path cwd = tmp / "a/b";
        fs::create_directories(cwd);
        for (size_t i = first; i < 4; ++i) make_data_dir(cwd / order[i]);
        InDir in(cwd);
        char out[1024];
        ASSERT_EQ(resolve_data_dir(nullptr, out), 1) << order[first];
        EXPECT_STREQ(out, order[first]);
    }
}

TEST(DataDir, CandidateWithoutModuleFallsBackToTheSearch) {
    TempDir tmp;
    fs::create_directories(tmp / "empty/module");
    make_data_dir(tmp / "data");
    fs::create_directories(tmp / "dir_eboot/module/eboot.elf"); // not a regular file
    InDir in(tmp.path());
    char out[1024];
    for (const char* candidate : {"empty", "dir_eboot", "missing", ""}) {
        ASSERT_EQ(resolve_data_dir(candidate, out), 1) << candidate;
        EXPECT_STREQ(out, "data") << candidate;
    }
}

TEST(DataDir, NothingFoundGivesZero) {
    TempDir tmp;
    const fs::path cwd = tmp / "a/b";
    fs::create_directories(cwd / "work/data/module/eboot.elf"); // a folder, not a file
    InDir in(cwd);
    char out[1024] = "";
    EXPECT_EQ(resolve_data_dir("nowhere", out), 0);
}

// What a named folder's module is, as the reason it is passed over gives it:
// only a missing one is "no module"; a FIFO (also through a link) is
// looked at, never opened.
TEST(DataDir, ProblemNamesWhatTheModuleIs) {
    TempDir tmp;
    for (const char* name : {"missing", "folder", "fifo", "link", "good"})
        fs::create_directories(tmp.path() / name / "module");
    fs::create_directories(tmp / "folder/module/eboot.elf");
    ASSERT_EQ(mkfifo((tmp / "fifo/module/eboot.elf").c_str(), 0600), 0);
    fs::create_symlink(tmp / "fifo/module/eboot.elf", tmp / "link/module/eboot.elf");
    write_file(tmp / "good/module/eboot.elf", "x");
    const struct {
        const char* folder;
        const char* why; // nullptr = qualifies
    } cases[] = {
        {"missing", "no module/eboot.elf in that folder"},
        {"folder", "module/eboot.elf is not a regular file"},
        {"fifo", "module/eboot.elf is not a regular file"},
        {"link", "module/eboot.elf is not a regular file"},
        {"good", nullptr},
    };
    for (const auto& c : cases) {
        const char* why = rivo2_data_dir_problem((tmp.path() / c.folder).c_str());
        EXPECT_STREQ(why, c.why) << c.folder;
    }
}

// ---------------------------------------------------------------------------
// Configuration files
// ---------------------------------------------------------------------------

TEST(ConfigFile, GivenRegularFileIsUsed) {
    TempDir tmp;
    write_file(tmp / "mine.cfg", "x");
    write_file(tmp / "controls.cfg", "x");
    InDir in(tmp.path());
    char out[1200];
    ASSERT_EQ(resolve_config_file("mine.cfg", "controls.cfg", out, sizeof out), 1);
    EXPECT_STREQ(out, "mine.cfg");
}

TEST(ConfigFile, UnusableGivenPathFallsBackToTheDefault) {
    TempDir tmp;
    write_file(tmp / "controls.cfg", "x");
    fs::create_directories(tmp / "folder.cfg");
    InDir in(tmp.path());
    char out[1200];
    for (const char* given : {"missing.cfg", "folder.cfg", ""}) {
        ASSERT_EQ(resolve_config_file(given, "controls.cfg", out, sizeof out), 1) << given;
        EXPECT_STREQ(out, "controls.cfg");
    }
}

TEST(ConfigFile, NameIsTriedBeforeTwoFoldersUp) {
    TempDir tmp;
    const fs::path cwd = tmp / "a/b";
    write_file(tmp / "rivo2_probe.cfg", "x");
    fs::create_directories(cwd);
    InDir in(cwd);
    char out[1200];
    ASSERT_EQ(resolve_config_file(nullptr, "rivo2_probe.cfg", out, sizeof out), 1);
    EXPECT_STREQ(out, "../../rivo2_probe.cfg");

    write_file(cwd / "rivo2_probe.cfg", "x");
    ASSERT_EQ(resolve_config_file(nullptr, "rivo2_probe.cfg", out, sizeof out), 1);
    EXPECT_STREQ(out, "rivo2_probe.cfg");
}

TEST(ConfigFile, FoundBesideTheProgram) {
    const std::string name = "rivo2_probe_" + std::to_string(getpid()) + ".cfg";
    const fs::path beside = fs::path(program_dir_of_this_test()) / name;
    write_file(beside, "x");
    TempDir tmp;
    InDir in(tmp.path());
    char out[1200];
    const int rc = resolve_config_file(nullptr, name.c_str(), out, sizeof out);
    fs::remove(beside);
    ASSERT_EQ(rc, 1);
    EXPECT_EQ(std::string(out), beside.string());
}

TEST(ConfigFile, NothingFoundGivesZero) {
    TempDir tmp;
    InDir in(tmp.path());
    char out[1200];
    EXPECT_EQ(resolve_config_file("missing.cfg", "rivo2_no_such_file.cfg", out, sizeof out), 0);
}

TEST(ConfigFile, CandidateNamesAreCutAt255Characters) {
    TempDir tmp;
    const std::string name(300, 'n');
    write_file(tmp.path() / name.substr(0, 255), "x");
    InDir in(tmp.path());
    char out[1200];
    ASSERT_EQ(resolve_config_file(nullptr, name.c_str(), out, sizeof out), 1);
    EXPECT_EQ(std::string(out), name.substr(0, 255));
}

// ---------------------------------------------------------------------------
// The passed-over line
// ---------------------------------------------------------------------------

// A name of several thousand characters: the line keeps both ends of it,
// and the reason and the fallback come whole at its end.
TEST(PassedOver, LongNameKeepsItsEndsTheReasonAndTheFallback) {
    const std::string head = "/" + std::string(3000, 'h'), tail = std::string(3000, 't') + "/end";
    const std::string given = head + tail;
    const std::string line =
        rivo2_passed_over_line("--controls", given.c_str(), "name too long", "the built-in defaults");
    const std::string end = tail.substr(tail.size() - 100) + ": name too long; using the built-in defaults";
    EXPECT_EQ(line.rfind("rivo2: --controls " + head.substr(0, 100), 0), 0u) << line.substr(0, 120);
    ASSERT_GT(line.size(), end.size());
    EXPECT_EQ(line.substr(line.size() - end.size()), end);
    EXPECT_NE(line.find("..."), std::string::npos);
    EXPECT_LT(line.size(), given.size()) << "shortened for the reader";

    // Cut between characters, never inside one.
    std::string wide;
    for (int i = 0; i < 3000; ++i) wide += "\xC3\xA9";
    const std::string prefix = "rivo2: --data ", suffix = ": no such folder";
    const std::string cut = rivo2_passed_over_line("--data", wide.c_str(), "no such folder", nullptr);
    ASSERT_EQ(cut.rfind(prefix, 0), 0u);
    ASSERT_EQ(cut.substr(cut.size() - suffix.size()), suffix);
    std::string middle = cut.substr(prefix.size(), cut.size() - prefix.size() - suffix.size());
    const size_t dots = middle.find("...");
    ASSERT_NE(dots, std::string::npos);
    middle.erase(dots, 3);
    ASSERT_EQ(middle.size() % 2, 0u);
    for (size_t i = 0; i < middle.size(); i += 2) ASSERT_EQ(middle.substr(i, 2), "\xC3\xA9") << i;
}

// ---------------------------------------------------------------------------
// The executable
// ---------------------------------------------------------------------------

struct RunResult {
    int rc = -1;
    std::string out, err;
    long max_rss_kb = 0; // the child's peak resident memory
};

// Runs the program in `cwd` with stdout and stderr captured in files of
// `logs`; argv[0] is the program path. With `as_user` the program runs
// under that user and group id and no supplementary group, as another user
// would start it (the caller is root then).
RunResult run_program(const fs::path& exe, const std::vector<std::string>& args, const fs::path& cwd,
                      const fs::path& logs, std::optional<uid_t> as_user = std::nullopt) {
    std::vector<std::string> text{exe.string()};
    text.insert(text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : text) argv.push_back(s.data());
    argv.push_back(nullptr);

    const std::string out_path = (logs / "stdout.txt").string();
    const std::string err_path = (logs / "stderr.txt").string();
    const std::string in_path = (logs / "stdin.txt").string();
    write_file(in_path, "");
    RunResult r;
    // Between the fork and the exec only calls that are safe in the child
    // of a threaded process.
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(in_path.c_str(), O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        if (as_user && (setgroups(0, nullptr) != 0 || setgid(*as_user) != 0 || setuid(*as_user) != 0)) _exit(126);
        execve(argv[0], argv.data(), environ);
        _exit(127);
    }
    if (pid < 0) {
        ADD_FAILURE() << "cannot start " << exe << ": " << std::strerror(errno);
        return r;
    }
    int status = 0;
    struct rusage usage{};
    if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) r.rc = WEXITSTATUS(status);
    r.max_rss_kb = usage.ru_maxrss;
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    return r;
}

// A copy of the program in its own folder, so what it writes beside itself
// lands in the test's temp folder. The folders are nested so that the
// program-relative ../../work/data stays inside the temp folder too.
class ProgramCopy : public testing::Test {
protected:
    void SetUp() override {
        bin_ = tmp_ / "inst/x/bin";
        cwd_ = tmp_ / "cwd/x/y";
        logs_ = tmp_ / "logs";
        for (const fs::path& d : {bin_, cwd_, logs_}) fs::create_directories(d);
        exe_ = bin_ / "rivo2";
        fs::copy_file(RIVO2_EXE, exe_);
        fs::permissions(exe_, fs::perms::owner_all);
    }
    RunResult run(const std::vector<std::string>& args) { return run_program(exe_, args, cwd_, logs_); }

    TempDir tmp_;
    fs::path bin_, cwd_, logs_, exe_;
};

// One PT_LOAD header placing a few bytes at guest address 0, with the
// module-information record inside the segment. The entry is the run-time
// library's start-up code, whose main thread then reaches the game's main
// function, which this build does not have.
std::string tiny_elf() {
    ElfWriter w;
    w.entry = 0x8;
    w.add_load(0, ElfWriter::words({0x03E00008u, 0, 0, 0}));
    w.set_module_info(0x00012340u, 0, 16);
    const std::vector<uint8_t> bytes = w.build();
    return std::string(bytes.begin(), bytes.end());
}

const char kLoaded[] = "rivo2: loaded module 0x";
const char kNotTranslated[] = "which is not a recompiled function";

TEST_F(ProgramCopy, HelpPrintsTheWholeText) {
    const RunResult r = run({"--scale", "3", "--help", "--bogus"});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.err, "");
    const std::string expected =
        "Ri'vo Tempo 2 (QKTZ04183) - Native Windows x64 Recomp MVP\n"
        "Usage: " + exe_.string() + " [options]\n"
        "  --data <dir>          Data folder with disc/, module/eboot.elf, ms/ (default: auto-detected)\n"
        "  --keymap <file>       Traditional/menu keyboard config file (default: auto-detected keymap.txt)\n"
        "  --controls <file>     Unified Arcade+HID controls config (default: auto-detected controls.cfg)\n"
        "  --scale <1..4>        Window scale multiplier (default: 2 -> 960x544; internal stays 1x)\n"
        "  --renderer <name>     vulkan | software | null (default: vulkan, fallback: software)\n"
        "  --frames <N>          Stop after N vblanks (bring-up / automated testing)\n"
        "  --capture <out.ppm>   Save framebuffer PPM when --frames is reached\n"
        "  --timeout <sec>       Watchdog timeout in seconds (0 = disabled)\n"
        "  --test-keymap <file>  Validate keymap file with SDL2 and exit\n"
        "  --test-controls       Run automated dual-input (Traditional + Arcade + HID) self-tests\n"
        "  --test-overlay        Run automated In-Game Overlay self-tests\n"
        "  --list-controllers    List connected Traditional & Arcade HID controllers and exit\n"
        "  --monitor-hid <sec>   List controllers and print live raw HID button presses for N seconds\n"
        "  --help                Show this help\n";
    EXPECT_EQ(r.out, expected);
}

TEST_F(ProgramCopy, OptionErrorsExitWithTwo) {
    const struct {
        std::vector<std::string> args;
        const char* offending;
    } cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--scale", "2", "--data"}, "--data"},
        {{"--bogus", "--help"}, "--bogus"},
    };
    for (const auto& c : cases) {
        const RunResult r = run(c.args);
        EXPECT_EQ(r.rc, 2) << c.offending;
        EXPECT_EQ(r.err, unknown_message(c.offending));
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(fs::exists(bin_ / "rivo2_error.log")) << "option errors are not fatal start-up errors";
}

TEST_F(ProgramCopy, ModesRunInTheirOrder) {
    // Several modes at once: the first in the order the program tries them
    // wins, and each one's own output shows which ran.
    constexpr const char* kControls = "rivo_input self-tests:";
    constexpr const char* kOverlay = "rivo_overlay self-tests:";
    constexpr const char* kListing = "Connected controllers/joysticks:";
    constexpr const char* kKeymap = "rivo2: cannot open keymap file 'k.txt'";
    const struct {
        std::vector<std::string> args;
        const char* marker;
    } cases[] = {
        {{"--test-controls"}, kControls},
        {{"--test-overlay"}, kOverlay},
        {{"--list-controllers"}, kListing},
        {{"--monitor-hid", "1"}, kListing},
        {{"--test-keymap", "k.txt"}, kKeymap},
        {{"--test-keymap", "k.txt", "--list-controllers", "--test-overlay"}, kOverlay},
        {{"--test-keymap", "k.txt", "--monitor-hid", "1", "--test-controls"}, kControls},
        {{"--test-keymap", "k.txt", "--monitor-hid", "1"}, kListing},
    };
    for (const auto& c : cases) {
        const RunResult r = run(c.args);
        const std::string both = r.out + r.err;
        for (const char* m : {kControls, kOverlay, kListing, kKeymap})
            EXPECT_EQ(both.find(m) != std::string::npos, m == c.marker) << c.args[0] << " / " << m << "\n" << both;
    }
}

// The start-up failures that end the run before the window: each says why,
// on standard error and in rivo2_error.log beside the program, in one report.
TEST_F(ProgramCopy, FatalStartUpErrorsSayWhy) {
    const std::string tmp = tmp_.path().string();
    const std::string part_line = "rivo2: could not locate module/eboot.elf (tried work/data, data, ../../work/data)\n";
    make_data_dir(tmp_ / "bad", "not an ELF file, but long enough to be read whole by the loader....");
    fs::create_directories(tmp_ / "empty");
    fs::create_directories(tmp_ / "dir/module/eboot.elf");
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string report; // standard error and the log alike
    } cases[] = {
        {"named folder that does not exist, nothing found", {"--data", tmp + "/nothing"},
         "rivo2: --data " + tmp + "/nothing: no such folder\n" + part_line},
        {"named folder without module, nothing found", {"--data", tmp + "/empty"},
         "rivo2: --data " + tmp + "/empty: no module/eboot.elf in that folder\n" + part_line},
        {"module that is a folder, nothing found", {"--data", tmp + "/dir"},
         "rivo2: --data " + tmp + "/dir: module/eboot.elf is not a regular file\n" + part_line},
        {"no folder named, nothing found", {}, part_line},
        {"module that is no ELF file", {"--data", tmp + "/bad"},
         "corvandel: " + tmp + "/bad/module/eboot.elf is not a decrypted ELF module\n"
         "rivo2: psp_module_load failed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(bin_ / "rivo2_error.log");
        const RunResult r = run(c.args);
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.err, c.report);
        EXPECT_EQ(read_file(bin_ / "rivo2_error.log"), c.report);
        EXPECT_FALSE(fs::exists(cwd_ / "rivo2_error.log"));
        EXPECT_EQ(r.out.find(kLoaded), std::string::npos);
    }
}

// A module file is read by its headers and segments only: a huge file that
// holds a small module loads without taking its size in memory.
TEST_F(ProgramCopy, LargeModuleFileIsNotReadWhole) {
    const fs::path data = tmp_ / "data";
    make_data_dir(data, tiny_elf());
    // Sparse: costs the disk nothing.
    fs::resize_file(data / "module/eboot.elf", 3ull << 30);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    const RunResult r = run({"--data", data.string(), "--renderer", "null", "--timeout", "20"});
    EXPECT_NE(r.out.find(kLoaded), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.err.find(kNotTranslated), std::string::npos) << r.err;
    EXPECT_LT(r.max_rss_kb, 1l << 20) << "a whole file read would have taken 3 GB";
}

// The overlay's checks pass in a fresh folder, leave it as they found it,
// and leave what a user keeps under work/ alone.
TEST_F(ProgramCopy, OverlaySelfTestPassesInAFreshFolderAndLeavesNothing) {
    for (int round = 0; round < 2; ++round) {
        const RunResult r = run({"--test-overlay"});
        EXPECT_EQ(r.rc, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(" 0 failed\n"), std::string::npos) << r.out;
        EXPECT_TRUE(fs::is_empty(cwd_)) << "round " << round;
    }
    make_data_dir(cwd_ / "work/data");
    const RunResult r = run({"--test-overlay"});
    EXPECT_EQ(r.rc, 0) << r.out << r.err;
    EXPECT_EQ(read_file(cwd_ / "work/data/module/eboot.elf"), "x");
    EXPECT_FALSE(fs::exists(cwd_ / "work/_test_save_tmp"));
    EXPECT_FALSE(fs::exists(cwd_ / "work/_test_overlay_controls.cfg"));
}

TEST_F(ProgramCopy, GivenDataFolderGetsPastTheModuleLoad) {
    const fs::path data = tmp_ / "game";
    make_data_dir(data, tiny_elf());
    // The game's main function is no translated function of this build, so
    // the run stops when the module's main thread calls it, after everything
    // before it.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    const RunResult r = run({"--data", data.string(), "--scale", "9", "--renderer", "null"});
    EXPECT_NE(r.out.find(kLoaded), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.err.find(kNotTranslated), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_directory(data / "ms"));
    EXPECT_FALSE(fs::exists(bin_ / "rivo2_error.log"));
}

TEST_F(ProgramCopy, DataFolderIsFoundBesideTheProgram) {
    make_data_dir(bin_ / "data", tiny_elf());
    fs::create_directories(bin_ / "data/ms"); // an existing ms folder is fine
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    const RunResult r = run({"--renderer", "null"});
    EXPECT_NE(r.out.find(kLoaded), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.err.find(kNotTranslated), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_directory(bin_ / "data/ms"));
    EXPECT_FALSE(fs::exists(cwd_ / "data"));
}

// A named settings file that exists but cannot be read is passed over with
// the open's reason, as a missing one is, and the search goes on past it;
// one the search finds that cannot be read is passed over without a word.
// Root reads any file, so as root the program runs as another user, in a
// folder of that user's, on files root keeps to itself.
TEST_F(ProgramCopy, NamedSettingsThatCannotBeReadAreSaid) {
    constexpr uid_t kOtherUser = 65534;
    const bool root = geteuid() == 0;
    const fs::path data = tmp_ / "game";
    make_data_dir(data, tiny_elf());
    if (root) {
        for (const auto& e : fs::recursive_directory_iterator(tmp_.path()))
            ASSERT_EQ(lchown(e.path().c_str(), kOtherUser, kOtherUser), 0) << e.path();
        ASSERT_EQ(lchown(tmp_.path().c_str(), kOtherUser, kOtherUser), 0);
    }
    auto unreadable = [root](const fs::path& p) {
        write_file(p, "");
        fs::permissions(p, root ? fs::perms::owner_read | fs::perms::owner_write : fs::perms::none);
    };
    const fs::path controls = tmp_ / "secret.cfg", keymap = tmp_ / "secret.txt";
    unreadable(controls);
    unreadable(keymap);
    const std::string denied = ": cannot be read (Permission denied); using ";
    const std::string controls_line = "rivo2: --controls " + controls.string() + denied;
    const std::string keymap_line = "rivo2: --keymap " + keymap.string() + denied;
    const std::string no_keymap = "rivo2: no keymap.txt found, using built-in defaults\n";
    const struct {
        const char* what;
        bool name_keymap;      // --keymap with the unreadable file; else one in the working folder
        bool cwd_controls;     // a readable controls.cfg for the search to find
        std::string err;       // expected in standard error, in this order
        std::string out;       // expected in standard output
    } cases[] = {
        {"nothing else found", true, false,
         controls_line + "the built-in defaults\n" + keymap_line + "the built-in defaults\n",
         "rivo2: no controls.cfg found, using built-in Arcade defaults"},
        {"the search finds a controls.cfg and only an unreadable keymap.txt", false, true,
         controls_line + "controls.cfg\n", no_keymap},
    };
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(cwd_ / "controls.cfg");
        fs::remove(cwd_ / "keymap.txt");
        if (c.cwd_controls) {
            write_file(cwd_ / "controls.cfg", "");
            if (root) {
                ASSERT_EQ(lchown((cwd_ / "controls.cfg").c_str(), kOtherUser, kOtherUser), 0);
            }
        }
        if (!c.name_keymap) unreadable(cwd_ / "keymap.txt");
        std::vector<std::string> args = {"--data", data.string(), "--controls", controls.string(), "--renderer",
                                         "null"};
        if (c.name_keymap) args.insert(args.end(), {"--keymap", keymap.string()});
        const RunResult r = root ? run_program(exe_, args, cwd_, logs_, kOtherUser) : run(args);
        EXPECT_NE(r.out.find(kLoaded), std::string::npos) << r.out << r.err;
        std::string said;
        for (size_t at = r.err.find("rivo2: --"); at != std::string::npos; at = r.err.find("rivo2: --", at + 1))
            said += r.err.substr(at, r.err.find('\n', at) + 1 - at);
        EXPECT_EQ(said, c.err) << r.err;
        EXPECT_EQ(r.err.find("keymap.txt"), std::string::npos) << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    }
}

// The saves and settings as a start finds them after a crash: an empty
// controls file is said once, and a profile switch that a crash cut off
// before its controls.cfg write is finished, so the game does not start on
// one profile with another one's number.
TEST_F(ProgramCopy, StartFinishesAnInterruptedProfileSwitch) {
    const fs::path data = tmp_ / "game";
    make_data_dir(data, tiny_elf());
    const fs::path saves = data / "ms/PSP/SAVEDATA/QKTZ04183";
    const std::string one(RIVO_SAVE_IMAGE_SIZE, '1'), two(RIVO_SAVE_IMAGE_SIZE, '2');
    write_file(saves / "RIV2DAT_slot1", one);
    write_file(saves / "RIV2DAT_slot2", two);
    write_file(saves / "RIV2DAT", one);
    write_file(saves / ("RIV2DAT.a1b2c3" + std::string(RIVO_TEMP_SUFFIX)), "left by a crash");
    write_file(saves / "RIV2DAT.backup", "the user's");
    const fs::path cfg = tmp_ / "controls.cfg";
    write_file(cfg, "");
    // The switch as the overlay starts it, up to RIV2DAT.
    rivo_save_init(data.c_str(), 1);
    ASSERT_EQ(rivo_save_select_slot(2), 0);
    ASSERT_EQ(read_file(saves / "RIV2DAT"), two);

    setenv("SDL_VIDEODRIVER", "dummy", 1);
    const RunResult r = run({"--data", data.string(), "--controls", cfg.string(), "--renderer", "null"});
    EXPECT_NE(r.out.find(kLoaded), std::string::npos) << r.out << r.err;
    const std::string empty = "rivo2: controls.cfg is empty; using the defaults\n";
    const size_t said = r.err.find(empty);
    EXPECT_NE(said, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(empty, said + 1), std::string::npos) << "said once";
    EXPECT_NE(read_file(cfg).find("[save]\nactive_slot = 2\n"), std::string::npos) << read_file(cfg);
    EXPECT_EQ(read_file(saves / "RIV2DAT"), two);
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(saves)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"RIV2DAT", "RIV2DAT_slot1", "RIV2DAT_slot2", "RIV2DAT.backup"}));
}

} // namespace

namespace {

void start_watchdog_and_wait() {
    g_watchdog_sec = 1;
    if (rivo2_watchdog_start() != 0) std::exit(3);
    Sleep(10000); // the watchdog ends the process long before
    std::exit(4);
}

TEST(WatchdogDeathTest, PrintsTheCountersAndEndsWith124) {
    EXPECT_EXIT(start_watchdog_and_wait(), testing::ExitedWithCode(124),
                "\nrivo2: watchdog timeout \\(1 s\\) -- printing diagnostics and exiting\n"
                "  vblanks=0 fb=0x00000000 ge_cmds=0 ge_verts=0 bad_mem=0 unimpl_hle=0\n"
                "firmware calls, busiest first:\n");
}

} // namespace
