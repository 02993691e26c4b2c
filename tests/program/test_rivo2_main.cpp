// The whole program run on a data folder the test builds: a module whose
// entry (a guest function registered by the test) starts a guest thread that
// draws through a GE list and flips every frame. Each run is a child
// process, since a run that gets through start-up ends with _exit.
#include "argv_probe.h"
#include "child_process.h"
#include "ge_list.h"
#include "host_files.h"
#include "temp_dir.h"
#include "xvfb_server.h"

#include "frontend/controls_config.h"
#include "frontend/overlay.h"
#include "runtime/guest.h"
#include "runtime/hle/display.h"
#include "program/startup.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace ge_list;

// ---- the test's module -------------------------------------------------------------

constexpr uint32_t kLoad = 0x4000;        // the module's only segment
constexpr uint32_t kEntry = 0x4800;       // module entry
constexpr uint32_t kThreadEntry = 0x4900; // the drawing thread
constexpr uint32_t kName = 0x5000;        // the thread's name
constexpr uint32_t kList = 0x6000;        // the GE list
constexpr uint32_t kVerts = 0x8000;       // its vertices
constexpr uint32_t kSegmentSize = 0x10000;
constexpr uint32_t kFrameBuf = 0x04000000;

constexpr uint32_t kBackground = 0xFF203040; // R 0x40, G 0x30, B 0x20
constexpr uint32_t kBox = 0xFF00C0FF;        // R 0xFF, G 0xC0, B 0x00
constexpr int kBoxX0 = 100, kBoxY0 = 50, kBoxX1 = 200, kBoxY1 = 150;

// How the drawing thread stops giving the CPU back.
enum class Stuck {
    no,
    firmware_loop,  // firmware calls that never block, for ever
    plain_loop,     // no firmware call at all, only the loop's preemption test
    waits_for_ever, // an event flag nobody sets
};

// What the drawing thread does besides drawing; set before the fork.
struct Script {
    int exit_after = 0;     // vertical blanks, then sceKernelExitGame; 0 = never
    bool restart = false;   // ask for the restart before exiting
    Stuck stuck = Stuck::no; // after 10 vertical blanks
    bool quit_when_stuck = false; // a quit event 300 ms after the thread got stuck
};
Script g_script;
constexpr const char* kStuckMark = "test module: stuck\n";

// A firmware call through its import stub, as translated code makes it.
uint32_t fw(psp_fn stub, std::initializer_list<uint32_t> args, uint32_t ret) {
    kit::set_args(args);
    psp_cpu.gpr[PSP_RA] = ret;
    psp_call_guest_fn(stub, ret);
    return psp_cpu.gpr[PSP_V0];
}

void plant_list() {
    ListBuilder L;
    L.cmd(op::FRAMEBUFPTR, kFrameBuf & 0xFFFFFF)
        .cmd(op::FRAMEBUFWIDTH, 512)
        .cmd(op::FRAMEBUFPIXFORMAT, 3)
        .cmd(op::SCISSOR1, 0)
        .cmd(op::SCISSOR2, 479 | 271 << 10)
        .cmd(op::BASE, (kVerts >> 8) & 0xFF0000)
        .cmd(op::VERTEXTYPE, LIST_VTYPE)
        .cmd(op::VADDR, kVerts & 0xFFFFFF);
    L.prim(6, {lv(0, 0, kBackground), lv(480, 272, kBackground)});
    L.prim(6, {lv(kBoxX0, kBoxY0, kBox), lv(kBoxX1, kBoxY1, kBox)});
    L.cmd(op::FINISH).cmd(op::END);
    kit::plant(kVerts, L.pool.data(), L.pool.size() * sizeof(ListVertex));
    L.plant(kList);
}

// The thread's end of the script: it never gives the CPU back, or waits for
// what never comes. The mark tells the test when to act.
[[noreturn]] void get_stuck() {
    if (g_script.quit_when_stuck) {
        std::thread([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }).detach();
    }
    const uint32_t flag =
        g_script.stuck == Stuck::waits_for_ever ? fw(psp_import_000E4748, {kName, 0, 0, 0}, 0x4920) : 0;
    std::fputs(kStuckMark, stdout);
    for (;;) {
        switch (g_script.stuck) {
        case Stuck::firmware_loop: fw(psp_import_sceKernelGetSystemTimeLow, {}, 0x4924); break;
        case Stuck::waits_for_ever: fw(psp_import_sceKernelWaitEventFlag, {flag, 1, 0, 0, 0}, 0x4928); break;
        default: break;
        }
        if (psp_preempt_req.load(std::memory_order_relaxed)) psp_preempt_point();
    }
}

// The drawing thread: one list, its sync, the flip and the vertical blank
// per frame, for as long as the process lives (or the script says).
void psp_func_thread() {
    bool exit_asked = false;
    for (;;) {
        if (g_script.stuck != Stuck::no && psp_display_vblanks() >= 10) get_stuck();
        const uint32_t id = fw(psp_import_000E4510, {kList, 0, 0xFFFFFFFFu, 0}, 0x4904); // sceGeListEnQueue
        fw(psp_import_000E44E0, {id, 0}, 0x4908);                                         // sceGeListSync
        fw(psp_import_000E4540, {kFrameBuf, 512, 3, 1}, 0x490C);                          // sceDisplaySetFrameBuf
        fw(psp_import_sceDisplayWaitVblankStart, {}, 0x4910);
        // Counted by the display, not by the loop: a frame that a loaded host
        // wakes late is followed by one that is no new vertical blank.
        if (g_script.exit_after > 0 && !exit_asked && psp_display_vblanks() >= (uint64_t)g_script.exit_after) {
            exit_asked = true;
            if (g_script.restart) rivo_overlay_request_restart();
            fw(psp_import_sceKernelExitGame, {}, 0x4914);
        }
    }
}

// The module entry: starts the drawing thread and returns.
void psp_func_entry() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    kit::plant_str(kName, "draw");
    plant_list();
    const uint32_t uid = fw(psp_import_sceKernelCreateThread, {kName, kThreadEntry, 0x20, 0x10000, 0, 0}, 0x4804);
    fw(psp_import_sceKernelStartThread, {uid, 0, 0}, 0x4808);
    psp_cpu.gpr[PSP_V0] = 0;
    psp_cpu.gpr[PSP_RA] = ra;
    psp_return();
}

void register_test_module() {
    psp_register(kEntry, psp_func_entry);
    psp_register(kThreadEntry, psp_func_thread);
}

void write_module(const fs::path& path) {
    ElfWriter w;
    w.entry = kEntry;
    w.add_load(kLoad, std::vector<uint8_t>(0x100, 0), kSegmentSize);
    w.set_module_info(0x00012340);
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(w.write(path.string()));
}

// ---- runs in a child ----------------------------------------------------------------

struct RunResult {
    int code = -1; // exit code; -1 when killed or timed out
    std::string out, err;
};

class ProgramRun : public ::testing::Test {
protected:
    TempDir dir_{"rivo2_main"};
    fs::path data_ = dir_ / "data";
    // Deep enough that no relative candidate of the data-folder search
    // reaches the test's own data folder or anything outside the test's.
    fs::path cwd_ = dir_ / "a/b/cwd";
    // The watchdog prints the thread table and counters while the threads
    // go on running, by design; its race reports are not the run's faults.
    bool watchdog_reads_live_state_ = false;

    void SetUp() override {
        g_script = Script{};
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        write_module(data_ / "module/eboot.elf");
        // Given explicitly, so no file outside the test's folder is found.
        write_file(dir_ / "controls.cfg", "");
        write_file(dir_ / "keymap.txt", "");
        fs::create_directories(cwd_);
    }
    // Run directly, the binary runs every test in one process.
    void TearDown() override {
        for (const char* name : {"VK_ICD_FILENAMES", "VK_DRIVER_FILES", argv_probe::kEnv}) unsetenv(name);
    }

    std::vector<std::string> base_args(const char* renderer) const {
        return {"rivo2",
                "--data", data_.string(),
                "--controls", (dir_ / "controls.cfg").string(),
                "--keymap", (dir_ / "keymap.txt").string(),
                "--renderer", renderer};
    }

    fs::path out_path() const { return dir_ / "stdout.txt"; }

    // rivo2_main in a child with its output in files; the working folder is
    // inside the test's, so nothing is searched for in the caller's.
    pid_t start(std::vector<std::string> args) {
        const fs::path out = out_path(), err = dir_ / "stderr.txt";
        // Gone before the child starts, so that nobody reads an earlier run's.
        fs::remove(out);
        fs::remove(err);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(cwd_.c_str()) != 0) _exit(99);
            _exit(rivo2_main((int)args.size(), argv.data(), register_test_module));
        }
        return pid;
    }

    RunResult run(std::vector<std::string> args, int timeout_s = 120) { return finish(start(std::move(args)), timeout_s); }

    RunResult finish(pid_t pid, int timeout_s) {
        const fs::path out = out_path(), err = dir_ / "stderr.txt";
        RunResult r;
        if (pid < 0) return r;
        const ChildEnd end = wait_child(pid, timeout_s);
        if (!end.timed_out && end.signal == 0) r.code = end.code;
        r.out = read_file(out).value_or("");
        r.err = read_file(err).value_or("");
        // A sanitizer's report in the child may come with an exit code the
        // case expects anyway, or none at all when the run ends with _exit.
        for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error:"})
            EXPECT_EQ(r.err.find(report), std::string::npos) << r.err;
        if (!watchdog_reads_live_state_) {
            EXPECT_EQ(r.err.find("ThreadSanitizer"), std::string::npos) << r.err;
        }
        return r;
    }
};

struct Summary {
    unsigned long long vblanks = 0, ge_cmds = 0, ge_verts = 0, bad_mem = 0, unimpl = 0;
    unsigned fb = 0;
    bool found = false;
};
Summary summary_of(const std::string& out) {
    Summary s;
    const size_t at = out.find("rivo2: shutdown summary:");
    if (at == std::string::npos) return s;
    s.found = std::sscanf(out.c_str() + at,
                          "rivo2: shutdown summary: vblanks=%llu fb=0x%X ge_cmds=%llu ge_verts=%llu bad_mem=%llu "
                          "unimpl_hle=%llu",
                          &s.vblanks, &s.fb, &s.ge_cmds, &s.ge_verts, &s.bad_mem, &s.unimpl) == 6;
    return s;
}

struct Ppm {
    int w = 0, h = 0;
    std::string px; // R, G, B per pixel
    uint32_t at(int x, int y) const {
        const size_t i = ((size_t)y * w + x) * 3;
        return (uint8_t)px[i] | (uint32_t)(uint8_t)px[i + 1] << 8 | (uint32_t)(uint8_t)px[i + 2] << 16;
    }
};
bool read_ppm(const fs::path& path, Ppm* ppm) {
    const std::optional<std::string> file = read_file(path);
    if (!file) return false;
    std::istringstream in(*file);
    std::string magic;
    int maxval = 0;
    in >> magic >> ppm->w >> ppm->h >> maxval;
    in.get();
    if (magic != "P6" || maxval != 255 || ppm->w <= 0 || ppm->h <= 0) return false;
    ppm->px = file->substr((size_t)in.tellg());
    return ppm->px.size() == (size_t)ppm->w * ppm->h * 3;
}

constexpr uint32_t rgb(uint32_t c) { return c & 0xFFFFFF; }

// ---- the picture through each back-end ------------------------------------------------

struct BackendCase {
    const char* renderer;   // as given on the command line
    const char* runs_as;    // the back-end named in the start-up line
    bool draws;             // false: the frame buffer stays as it was (black)
    bool needs_x;           // a real window under a private X server
};

class ProgramBackends : public ProgramRun, public ::testing::WithParamInterface<BackendCase> {};

TEST_P(ProgramBackends, RunsTheModuleForTheFrameLimitAndCapturesItsPicture) {
    const BackendCase c = GetParam();
    std::unique_ptr<XvfbServer> x;
    if (c.needs_x) {
        x = std::make_unique<XvfbServer>();
        ASSERT_TRUE(x->ok()) << "Xvfb did not start";
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    const fs::path capture = dir_ / "out.ppm";
    std::vector<std::string> args = base_args(c.renderer);
    for (const char* a : {"--frames", "120", "--capture"}) args.push_back(a);
    args.push_back(capture.string());
    const RunResult r = run(args);
    ASSERT_EQ(r.code, 0) << r.out << r.err;

    const std::string loaded = "rivo2: loaded module 0x00004000..0x00014000 entry=0x00004800 gp=0x00012340 ctors=0 "
                               "renderer=" + std::string(c.runs_as) + "\n";
    EXPECT_NE(r.out.find(loaded), std::string::npos) << r.out;
    if (std::string(c.renderer) != c.runs_as) {
        EXPECT_NE(r.err.find("rivo2: unknown renderer '" + std::string(c.renderer) + "', falling back to software\n"),
                  std::string::npos)
            << r.err;
    }
    // The thread was started; whether it has begun to run when the entry
    // returns is the scheduler's business.
    const size_t ms = r.out.find("rivo2: module_start returned 0x00000000 (threads created=1 started=");
    ASSERT_NE(ms, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(")\n", ms), std::string::npos);
    unsigned long long captured = 0;
    const size_t cap = r.out.find("rivo2: captured frame ");
    ASSERT_NE(cap, std::string::npos) << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + cap, "rivo2: captured frame %llu", &captured), 1);
    EXPECT_GE(captured, 120u);
    EXPECT_NE(r.out.find(" -> " + capture.string() + " (rc=0)\n", cap), std::string::npos) << r.out;

    const Summary s = summary_of(r.out);
    ASSERT_TRUE(s.found) << r.out;
    EXPECT_GE(s.vblanks, captured);
    EXPECT_EQ(s.fb, kFrameBuf);
    // At least one list per frame: 11 commands and 4 vertices each.
    EXPECT_GE(s.ge_cmds, 11u * 120);
    EXPECT_GE(s.ge_verts, 4u * 120);
    EXPECT_EQ(s.bad_mem, 0u);
    EXPECT_EQ(s.unimpl, 0u);
    EXPECT_LT(cap, r.out.find("rivo2: shutdown summary:")) << "capture before the summary";

    Ppm ppm;
    ASSERT_TRUE(read_ppm(capture, &ppm));
    ASSERT_EQ(ppm.w, 480);
    ASSERT_EQ(ppm.h, 272);
    int wrong = 0;
    for (int y = 0; y < 272; ++y)
        for (int x = 0; x < 480; ++x) {
            const bool in_box = x >= kBoxX0 && x < kBoxX1 && y >= kBoxY0 && y < kBoxY1;
            const uint32_t want = !c.draws ? 0u : in_box ? rgb(kBox) : rgb(kBackground);
            wrong += ppm.at(x, y) != want;
        }
    EXPECT_EQ(wrong, 0) << "at (150,100): " << std::hex << ppm.at(150, 100) << " at (10,10): " << ppm.at(10, 10);
}

INSTANTIATE_TEST_SUITE_P(Renderers, ProgramBackends,
                         ::testing::Values(BackendCase{"software", "software", true, false},
                                           BackendCase{"null", "null", false, false},
                                           BackendCase{"no-such-renderer", "software", true, false},
                                           BackendCase{"vulkan", "vulkan", true, true}),
                         [](const ::testing::TestParamInfo<BackendCase>& i) {
                             std::string n = i.param.renderer;
                             for (char& ch : n)
                                 if (ch == '-') ch = '_';
                             return n;
                         });

TEST_F(ProgramRun, RendererThatCannotStartFallsBackToSoftware) {
    // A Vulkan loader that finds no driver cannot create an instance.
    setenv("VK_ICD_FILENAMES", (dir_ / "no-driver.json").c_str(), 1);
    setenv("VK_DRIVER_FILES", (dir_ / "no-driver.json").c_str(), 1);
    std::vector<std::string> args = base_args("vulkan");
    for (const char* a : {"--frames", "3"}) args.push_back(a);
    const RunResult r = run(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("rivo2: renderer 'vulkan' init failed, falling back to software\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find(" ctors=0 renderer=software\n"), std::string::npos) << r.out;
    EXPECT_TRUE(summary_of(r.out).found);
}

// ---- ends other than the frame limit ------------------------------------------------------

TEST_F(ProgramRun, TheGameAskingToExitEndsARunWithoutFrameLimit) {
    g_script.exit_after = 30;
    const fs::path capture = dir_ / "out.ppm";
    std::vector<std::string> args = base_args("software");
    for (const std::string& a : {std::string("--frames"), std::string("0"), std::string("--capture"), capture.string()})
        args.push_back(a);
    const RunResult r = run(args);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const Summary s = summary_of(r.out);
    ASSERT_TRUE(s.found) << r.out;
    EXPECT_GE(s.vblanks, 30u);
    // --frames 0 is no limit, so the capture is never written.
    EXPECT_EQ(r.out.find("rivo2: captured frame"), std::string::npos);
    EXPECT_FALSE(fs::exists(capture));
}

TEST_F(ProgramRun, WatchdogEndsARunningGameWith124) {
    std::vector<std::string> args = base_args("null");
    for (const char* a : {"--timeout", "1"}) args.push_back(a);
    watchdog_reads_live_state_ = true;
    const auto started = std::chrono::steady_clock::now();
    const RunResult r = run(args, 60);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_EQ(r.code, 124) << r.err;
    const size_t fired = r.err.find("\nrivo2: watchdog timeout (1 s) -- printing diagnostics and exiting\n");
    ASSERT_NE(fired, std::string::npos) << r.err;
    EXPECT_NE(r.err.find("  vblanks=", fired), std::string::npos) << r.err;
    // The game was running when it fired: it had flipped to its frame buffer.
    EXPECT_NE(r.err.find(" fb=0x04000000 "), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("rivo2: shutdown summary"), std::string::npos);
}

// However the game's thread keeps the CPU, the program stays in charge: a
// signal, a quit event and the watchdog each end the run in moments, a quit
// with its summary and exit code 0.
TEST_F(ProgramRun, AStuckGameStillEndsOnQuitSignalsAndTheWatchdog) {
    enum class End { sigterm, sigint, quit_event, watchdog };
    struct Case {
        Stuck stuck;
        End end;
    };
    static const Case cases[] = {
        {Stuck::firmware_loop, End::sigterm},    {Stuck::firmware_loop, End::sigint},
        {Stuck::firmware_loop, End::quit_event}, {Stuck::firmware_loop, End::watchdog},
        {Stuck::plain_loop, End::sigterm},       {Stuck::plain_loop, End::quit_event},
        {Stuck::plain_loop, End::watchdog},      {Stuck::waits_for_ever, End::sigterm},
        {Stuck::waits_for_ever, End::sigint},    {Stuck::waits_for_ever, End::quit_event},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stuck " << (int)c.stuck << ", end " << (int)c.end);
        watchdog_reads_live_state_ = c.end == End::watchdog;
        g_script = Script{};
        g_script.stuck = c.stuck;
        g_script.quit_when_stuck = c.end == End::quit_event;
        std::vector<std::string> args = base_args("software");
        if (c.end == End::watchdog) {
            for (const char* a : {"--timeout", "2"}) args.push_back(a);
        }
        const auto started = std::chrono::steady_clock::now();
        const pid_t pid = start(args);
        ASSERT_GT(pid, 0);
        // Until the thread says it is stuck (or the child has ended).
        const auto limit = started + std::chrono::seconds(60);
        while (read_file(out_path()).value_or("").find(kStuckMark) == std::string::npos &&
               std::chrono::steady_clock::now() < limit && waitpid(pid, nullptr, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto stuck = std::chrono::steady_clock::now();
        if (c.end == End::sigterm) kill(pid, SIGTERM);
        if (c.end == End::sigint) kill(pid, SIGINT);
        const RunResult r = finish(pid, 60);
        const auto took = std::chrono::steady_clock::now() - stuck;
        ASSERT_NE(r.out.find(kStuckMark), std::string::npos) << r.out << r.err;
        if (c.end == End::watchdog) {
            EXPECT_EQ(r.code, 124) << r.err;
            EXPECT_NE(r.err.find("rivo2: watchdog timeout (2 s)"), std::string::npos) << r.err;
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2 + 3));
        } else {
            EXPECT_EQ(r.code, 0) << r.out << r.err;
            EXPECT_TRUE(summary_of(r.out).found) << r.out;
            EXPECT_LT(took, std::chrono::seconds(c.end == End::quit_event ? 3 : 2) + std::chrono::seconds(1));
        }
    }
}

// The restarted program is this test binary, which only reports the
// argument vector it was started with.
TEST_F(ProgramRun, RestartStartsTheProgramAgainWithTheSameArguments) {
    g_script.exit_after = 5;
    g_script.restart = true;
    const fs::path probe = dir_ / "restart_argv";
    setenv(argv_probe::kEnv, probe.c_str(), 1);
    std::vector<std::string> args = base_args("null");
    const fs::path odd = dir_ / "a folder with \"quotes\" and spaces";
    fs::create_directories(odd);
    // Arguments a joined command line would have split or cut; the keymap
    // file in a folder with spaces and quotes is really used by the run.
    write_file(odd / "keymap.txt", "");
    args[6] = (odd / "keymap.txt").string();
    const RunResult r = run(args);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("rivo2: loaded keymap '" + args[6] + "' (refused=0)"), std::string::npos) << r.out;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(probe) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(argv_probe::read(probe.string()), args);
}

TEST_F(ProgramRun, NoRestartWithoutTheOverlaysRequest) {
    g_script.exit_after = 3;
    const fs::path probe = dir_ / "restart_argv";
    setenv(argv_probe::kEnv, probe.c_str(), 1);
    const RunResult r = run(base_args("null"));
    ASSERT_EQ(r.code, 0) << r.err;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(probe));
}

// ---- start-up steps that end the run ---------------------------------------------------------

struct EarlyEnd {
    const char* what;
    std::vector<std::string> args; // "{data}" and "{dir}" are replaced
    int code;
    const char* out; // expected in stdout ("" = anything)
    const char* err; // expected in stderr ("" = anything)
};

TEST_F(ProgramRun, StartUpFailuresAndModesEndWithTheirCodes) {
    write_file(dir_ / "bad/module/eboot.elf", "not a module");
    write_file(dir_ / "empty/readme", "");
    write_file(dir_ / "keys.txt", "cross=x\nbogus=q\n");
    write_file(dir_ / "good_keys.txt", "# comment\n  cross=x   # end-of-line comment\n");
    // A stream that never ends, inside the test's folder: a FIFO held open
    // for writing with data in it, reached through a link.
    const std::string stream = (dir_ / "endless.fifo").string();
    ASSERT_EQ(mkfifo(stream.c_str(), 0600), 0);
    const int held = open(stream.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const std::string zeros(4096, '\0');
    ASSERT_EQ(write(held, zeros.data(), zeros.size()), (ssize_t)zeros.size());
    std::filesystem::create_symlink(stream, dir_ / "endless.txt");
    const EarlyEnd cases[] = {
        {"help", {"--help"}, 0, "Usage: rivo2 [options]\n", ""},
        {"value option without value", {"--data"}, 2, "", "rivo2: unknown option '--data' (use --help)\n"},
        {"no module anywhere", {"--data", "{dir}/empty"}, 1, "",
         "rivo2: could not locate module/eboot.elf (tried work/data, data, ../../work/data)\n"},
        {"module that does not load", {"--data", "{dir}/bad"}, 1, "", "rivo2: psp_module_load failed\n"},
        {"keymap test, missing file", {"--test-keymap", "{dir}/none.txt"}, 1, "",
         "rivo2: cannot open keymap file '{dir}/none.txt'\n"},
        // Neither reads as a keymap: the folder is no file, the stream never ends.
        {"keymap test, folder", {"--test-keymap", "{dir}"}, 1, "",
         "rivo2: {dir} is not a regular file; keymap ignored\nrivo2: cannot open keymap file '{dir}'\n"},
        {"keymap test, endless stream", {"--test-keymap", "{dir}/endless.txt"}, 1, "",
         "rivo2: {dir}/endless.txt is not a regular file; keymap ignored\n"
         "rivo2: cannot open keymap file '{dir}/endless.txt'\n"},
        {"keymap test, refused entry", {"--test-keymap", "{dir}/keys.txt"}, 1, "Active keyboard mapping:\n", ""},
        {"keymap test, clean file", {"--test-keymap", "{dir}/good_keys.txt"}, 0, "Active keyboard mapping:\n", ""},
    };
    auto fill = [this](std::string s) {
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"{dir}", dir_.path().string()},
                                         {"{data}", data_.string()}}) {
            for (size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, key.size(), value);
        }
        return s;
    };
    for (const EarlyEnd& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"rivo2"};
        for (const std::string& a : c.args) args.push_back(fill(a));
        const RunResult r = run(args, 30);
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        EXPECT_NE(r.out.find(fill(c.out)), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(fill(c.err)), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("rivo2: shutdown summary"), std::string::npos);
    }
    close(held);
}

TEST_F(ProgramRun, WindowThatCannotOpenEndsWithOne) {
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    const RunResult r = run(base_args("software"), 30);
    EXPECT_EQ(r.code, 1);
    // The cause comes first, without any logging switch.
    const size_t cause = r.err.find("corvandel: SDL_Init: ");
    EXPECT_NE(cause, std::string::npos) << r.err;
    EXPECT_LT(cause, r.err.find("rivo2: psp_window_start failed\n")) << r.err;
    EXPECT_NE(r.err.find("rivo2: psp_window_start failed\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("rivo2: loaded module"), std::string::npos) << r.out;
}

// A folder or file named on the command line that does not qualify is
// passed over as before, but with one line that says why and what is used
// instead; the run goes on. A capture that cannot be written ends the run
// with 1 after the usual shutdown.
TEST_F(ProgramRun, NamedPathsPassedOverAndFailedCapturesAreReported) {
    write_module(cwd_ / "work/data/module/eboot.elf");
    fs::create_directories(dir_ / "empty");
    fs::create_directories(dir_ / "folder.cfg");
    const std::string d = dir_.path().string();
    const std::string defaults = "rivo2: no controls.cfg found, using built-in Arcade defaults";
    const struct {
        const char* what;
        std::vector<std::string> extra; // after the base arguments, which they override
        bool cwd_controls;              // a controls.cfg in the working folder to fall back on
        int code;
        std::string err;                // expected in stderr
        std::string out;                // expected in stdout ("" = anything)
    } cases[] = {
        {"named folder without module, another found", {"--data", d + "/empty"}, false, 0,
         "rivo2: --data " + d + "/empty: no module/eboot.elf in that folder; using work/data\n",
         "rivo2: loaded module"},
        {"named folder missing, another found", {"--data", d + "/gone"}, false, 0,
         "rivo2: --data " + d + "/gone: no such folder; using work/data\n", "rivo2: loaded module"},
        {"named controls file missing", {"--controls", d + "/none.cfg"}, false, 0,
         "rivo2: --controls " + d + "/none.cfg: no such file; using the built-in defaults\n", defaults},
        {"named controls file missing, one found", {"--controls", d + "/none.cfg"}, true, 0,
         "rivo2: --controls " + d + "/none.cfg: no such file; using controls.cfg\n", ""},
        {"named controls file is a folder", {"--controls", d + "/folder.cfg"}, false, 0,
         "rivo2: --controls " + d + "/folder.cfg: not a regular file; using the built-in defaults\n", defaults},
        {"named keymap missing", {"--keymap", d + "/none.txt"}, false, 0,
         "rivo2: --keymap " + d + "/none.txt: no such file; using the built-in defaults\n",
         "rivo2: no keymap.txt found, using built-in defaults\n"},
        {"capture that cannot be written", {"--capture", d + "/no/such/folder/out.ppm"}, false, 1, "",
         "(rc=-1)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.cwd_controls) write_file(cwd_ / "controls.cfg", "");
        else fs::remove(cwd_ / "controls.cfg");
        std::vector<std::string> args = base_args("null");
        for (const char* a : {"--frames", "3"}) args.push_back(a);
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const RunResult r = run(args, 60);
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_TRUE(summary_of(r.out).found) << "the usual shutdown ran\n" << r.out;
        if (c.err.empty()) {
            EXPECT_EQ(r.err.find("rivo2: --"), std::string::npos) << r.err;
        }
    }
}

// Names of several thousand characters: each passed-over line still ends
// with its reason and what is used instead, and the fatal report of a run
// that finds no data folder still ends with its own line.
TEST_F(ProgramRun, PassedOverLinesOfLongNamesEndWithTheReasonAndTheFallback) {
    const std::string d = dir_.path().string();
    const std::string tail = std::string(2000, 't') + "/end";
    const struct {
        const char* option;
        std::string path;
        const char* ending;
    } named[] = {
        {"--data", d + "/" + std::string(3000, 'd') + tail, ": name too long; using work/data"},
        {"--controls", d + "/" + std::string(3000, 'c') + tail, ": name too long; using the built-in defaults"},
        {"--keymap", d + "/" + std::string(3000, 'k') + tail, ": name too long; using the built-in defaults"},
    };
    // The line of `option` in err, without its newline; "" when there is none.
    auto line_of = [](const std::string& err, const std::string& start) {
        const size_t at = err.find(start);
        return at == std::string::npos ? std::string() : err.substr(at, err.find('\n', at) - at);
    };
    auto ends_with = [](const std::string& s, const std::string& end) {
        return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    };
    write_module(cwd_ / "work/data/module/eboot.elf");
    std::vector<std::string> args = base_args("null");
    for (const char* a : {"--frames", "3"}) args.push_back(a);
    for (const auto& n : named) args.insert(args.end(), {n.option, n.path});
    RunResult r = run(args, 60);
    EXPECT_EQ(r.code, 0) << r.err;
    for (const auto& n : named) {
        SCOPED_TRACE(n.option);
        const std::string line = line_of(r.err, std::string("rivo2: ") + n.option + " " + n.path.substr(0, 200));
        ASSERT_FALSE(line.empty()) << r.err.substr(0, 400);
        EXPECT_TRUE(ends_with(line, n.path.substr(n.path.size() - 200) + n.ending)) << line.substr(line.size() - 300);
    }

    fs::remove_all(cwd_ / "work");
    r = run(args, 60);
    EXPECT_EQ(r.code, 1) << r.err;
    const std::string line = line_of(r.err, "rivo2: --data " + named[0].path.substr(0, 200));
    EXPECT_TRUE(ends_with(line, named[0].path.substr(named[0].path.size() - 200) + ": name too long")) << line;
    EXPECT_NE(r.err.find(": name too long\nrivo2: could not locate module/eboot.elf (tried work/data, data, "
                         "../../work/data)\n"),
              std::string::npos)
        << r.err.substr(0, 400);
}

// ---- environment defaults ----------------------------------------------------------------------

TEST(EnvironmentDefaults, SetOnlyWhatTheUserLeftUnset) {
    struct Case {
        const char* what;
        int audio_buf_ms, vsync;
        const char* preset_buf;   // nullptr = unset before
        const char* preset_vsync; // nullptr = unset before
        const char* want_buf;     // nullptr = still unset
        const char* want_vsync;
    };
    static const Case kCases[] = {
        {"defaults from the record", 16, 1, nullptr, nullptr, "16", "1"},
        {"vsync off, large buffer", 32, 0, nullptr, nullptr, "32", "0"},
        {"an empty setting stands", 10, 0, "", "", "", ""},
        {"user values stand", 32, 1, "50", "0", "50", "0"},
        {"buffer 0 sets nothing", 0, 1, nullptr, nullptr, nullptr, "1"},
        {"negative buffer sets nothing", -5, 1, nullptr, "1", nullptr, "1"},
    };
    auto set = [](const char* name, const char* value) {
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    };
    auto expect = [](const char* name, const char* want, const char* what) {
        const char* got = std::getenv(name);
        if (!want) EXPECT_EQ(got, nullptr) << what << ": " << name;
        else EXPECT_STREQ(got ? got : "(unset)", want) << what << ": " << name;
    };
    for (const Case& c : kCases) {
        set("QUORVANTIL_AUDIO_BUF_MS", c.preset_buf);
        set("QUORVANTIL_VSYNC", c.preset_vsync);
        ControlsConfig cfg{};
        cfg.audio_buf_ms = c.audio_buf_ms;
        cfg.vsync = c.vsync;
        rivo2_set_environment_defaults(&cfg);
        expect("QUORVANTIL_AUDIO_BUF_MS", c.want_buf, c.what);
        expect("QUORVANTIL_VSYNC", c.want_vsync, c.what);
    }
}

} // namespace
