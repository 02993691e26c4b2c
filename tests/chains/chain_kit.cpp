#include "chains/chain_kit.h"
#include "chains/module_tables.h"
#include "chains/observe.h"

#include "frontend/controls_config.h"
#include "frontend/hooks.h"
#include "frontend/input.h"
#include "frontend/save_profiles.h"
#include "graphics/ge.h"
#include "graphics/render.h"
#include "guest/register.h"
#include "host_files.h"
#include "program/startup.h"
#include "runtime/guest.h"
#include "runtime/hle/ctrl.h"
#include "runtime/hle/display.h"
#include "runtime/hle/game_table.h"
#include "runtime/hle/io.h"
#include "runtime/hle/services.h"
#include "runtime/log.h"
#include "runtime/memory.h"
#include "runtime/module.h"
#include "runtime/threadman.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace chain {

namespace {

constexpr uint32_t kGuestWidth = 480, kGuestHeight = 272;

// The texts of the log that show a fault: the memory accessors log every
// bad access, the dispatcher's miss report names an address that is no
// function, the firmware table names calls it does not know.
const char* const kFaultMarks[] = {"refused", "bad access", "corvandel: bad ", "not a recompiled function",
                                   "unimplemented"};
// What the game's code logs is a guard that refused a step or kept a bad
// value from spreading: every line the game's directories write starts
// with its directory's name. The code reader's note is the one line that is
// no refusal.
const char* const kGuestPrefixes[] = {
    "adhoc: ",        "bundles: ", "cache: ",         "commands: ", "crt: ",       "data tables: ",  "dialogs: ",
    "display: ",      "files: ",   "flow: ",          "gdata: ",    "gfx: ",       "guest: ",        "inline: ",
    "judge: ",        "lanes: ",   "layered scene: ", "layers: ",   "linked: ",    "list sources: ", "lobby: ",
    "menu screen ",   "menus/",    "module scene: ",  "mpscene: ",  "mpview: ",    "multiplayer/",   "partymap ",
    "play ",          "play/",     "progress: ",      "records: ",  "savedata: ",  "scenes/",        "screen5: ",
    "screen6: ",      "screen8: ", "screens: ",       "script: ",   "sequencer: ", "shell: ",        "sound: ",
    "sound_choice: ", "system: ",  "text layer: ",    "text: ",     "text_roll: ", "texture: ",      "windows: "};
const char* const kGuestNotes[] = {"text: code "};

bool guest_refusal(const std::string& line) {
    for (const char* note : kGuestNotes)
        if (line.rfind(note, 0) == 0) return false;
    for (const char* prefix : kGuestPrefixes)
        if (line.rfind(prefix, 0) == 0) return true;
    return false;
}

// Whether one line of the log shows a fault; `out` gets the fault's text.
bool fault_in(const std::string& line, std::string* out) {
    // Text read from poisoned module data: a poison word's two high bytes,
    // 0xDx 0xBA or 0xCx 0xE5, in what the game printed.
    for (size_t i = 1; i < line.size(); ++i) {
        const uint8_t hi = (uint8_t)line[i], lo = (uint8_t)line[i - 1] & 0xF0;
        if ((hi == 0xBA && lo == 0xD0) || (hi == 0xE5 && lo == 0xC0)) {
            *out = "text from unplanted module data: " + line;
            return true;
        }
    }
    if (const uint32_t from = observe::printed_poison(line)) {
        char what[80];
        std::snprintf(what, sizeof what, "a value read from unplanted module data at 0x%05X: ", from);
        *out = what + line;
        return true;
    }
    bool fault = guest_refusal(line);
    for (const char* mark : kFaultMarks) fault = fault || line.find(mark) != std::string::npos;
    if (fault) *out = line;
    return fault;
}

// The services' log read as it grows, a line at a time: the first fault
// line ends a chain while it runs.
struct FaultWatch {
    int fd = -1;
    off_t at = 0;
    std::string partial;
    uint64_t vblank = ~0ull; // the vertical blank of the last look
    std::chrono::steady_clock::time_point when{}; // and its time
    std::string fault; // the first fault line found

    // Reads what the log has gained, at a new vertical blank or, for a game
    // whose frames have stopped, every 20 ms; true once a fault line is
    // among it.
    bool look() {
        if (fd < 0 || !fault.empty()) return !fault.empty();
        const uint64_t now = psp_display_vblanks();
        const auto time = std::chrono::steady_clock::now();
        if (now == vblank && time - when < std::chrono::milliseconds(20)) return false;
        vblank = now;
        when = time;
        char buffer[8192];
        for (ssize_t n; fault.empty() && (n = pread(fd, buffer, sizeof buffer, at)) > 0;) {
            at += n;
            for (ssize_t i = 0; i < n && fault.empty(); ++i) {
                if (buffer[i] != '\n') {
                    partial.push_back(buffer[i]);
                    continue;
                }
                fault_in(partial, &fault);
                partial.clear();
            }
        }
        return !fault.empty();
    }
};
FaultWatch g_watch;

// The frames the display published in this process; the display's hook
// runs on the flipping guest thread while the host thread may be reading.
struct FrameLog {
    std::mutex m;
    std::vector<Frame> frames;
    std::map<size_t, std::vector<uint32_t>> kept;
    std::function<bool(size_t, const Frame&)> keep;
    std::function<void(uint64_t)> each;
};

FrameLog& frame_log() {
    static FrameLog log;
    return log;
}

// The hash of the GE's depth buffer, read while the display publishes (the
// GE lock is held then, so no draw is half done). Rows outside guest memory
// count as zeros rather than as faulting reads.
uint64_t depth_hash() {
    const uint32_t addr = g_ds.zbuf_addr, width = g_ds.zbuf_width;
    if (addr == 0 || width == 0) return 0;
    static std::vector<uint32_t> values(kGuestWidth * kGuestHeight);
    for (uint32_t y = 0; y < kGuestHeight; ++y) {
        uint32_t* out = values.data() + (size_t)y * kGuestWidth;
        const uint64_t row = (uint64_t)addr + (uint64_t)y * width * 2;
        const void* host = row + kGuestWidth * 2 <= 0x100000000ull ? psp_mem_ptr((uint32_t)row, kGuestWidth * 2)
                                                                   : nullptr;
        for (uint32_t x = 0; x < kGuestWidth; ++x) {
            uint16_t v = 0;
            if (host) std::memcpy(&v, static_cast<const uint8_t*>(host) + 2 * x, 2);
            out[x] = v;
        }
    }
    return frame_hash(values.data(), values.size());
}

void note_frame(uint64_t vblank, const uint32_t* pixels, int width, int height) {
    const size_t n = (size_t)width * (size_t)height;
    const Frame frame{vblank, frame_hash(pixels, n), depth_hash()};
    FrameLog& log = frame_log();
    std::lock_guard<std::mutex> lock(log.m);
    const size_t index = log.frames.size();
    log.frames.push_back(frame);
    if (log.keep && log.keep(index, frame)) log.kept[index].assign(pixels, pixels + n);
    if (log.each) log.each(vblank);
    observe::frame(vblank, frame.hash);
}

} // namespace

uint64_t frame_hash(const uint32_t* pixels, size_t n) {
    // FNV-1a over the words: the same pixels give the same hash in every
    // build and on every run.
    uint64_t h = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ pixels[i]) * 0x100000001B3ull;
    return h;
}

std::string frames_text(const std::vector<Frame>& frames) {
    std::string text;
    char line[64];
    for (const Frame& f : frames) {
        std::snprintf(line, sizeof line, "%llu %016llx %016llx\n", (unsigned long long)f.vblank,
                      (unsigned long long)f.hash, (unsigned long long)f.depth);
        text += line;
    }
    return text;
}

std::vector<Frame> frames_from_text(const std::string& text) {
    std::vector<Frame> frames;
    std::istringstream in(text);
    unsigned long long vblank = 0, hash = 0, depth = 0;
    while (in >> std::dec >> vblank >> std::hex >> hash >> depth) frames.push_back({vblank, hash, depth});
    return frames;
}

std::string pad_script(const std::vector<Press>& presses) {
    std::string text;
    char entry[64];
    // The stand-in reads entries separated by commas (or lines): a blank
    // would leave every press after the first unread.
    for (const Press& p : presses) {
        std::snprintf(entry, sizeof entry, "%llu:%x:%u,", (unsigned long long)p.frame, p.buttons, p.frames);
        text += entry;
    }
    return text;
}

ChainHost::ChainHost(const char* name) : dir_(name) { fs::create_directories(data() / "ms"); }

ChainHost::~ChainHost() { observe::folder(dir_.path(), data() / "module" / "eboot.elf"); }

uint32_t ChainHost::entry() {
    std::set<uint32_t> taken;
    size_t count = 0;
    const GuestTable* tables = guest_tables(&count);
    for (size_t t = 0; t < count; ++t)
        for (size_t i = 0; i < tables[t].count; ++i) taken.insert(tables[t].rows[i].address);
    for (uint32_t a = 0x100; a < kDataStart; a += 4)
        if (!taken.count(a)) return a;
    return 0;
}

fs::path ChainHost::write_module() {
    const uint32_t module_entry = entry();
    const fs::path path = data() / "module" / "eboot.elf";
    if (module_entry == 0 || !module_.write_module(path, module_entry)) {
        ADD_FAILURE() << "the module file could not be written";
        return {};
    }
    module_path_ = path;
    return path;
}

void ChainHost::start() {
    // Everything the services say goes to the log file, which the chain
    // reads back. The clock is guest time, which only parks advance (a frame
    // wait by one frame), so the game's frames are the same on every run.
    // Every yield of the host thread parks for a tick of guest time too,
    // and how many fall between two frames depends on the host: the guest
    // time at a given vertical blank differs from run to run, so a chain
    // counts in vertical blanks.
    const std::string log_path = (dir_ / "services.log").string();
    const int fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_GE(dup2(fd, 2), 0);
    close(fd);
    if (g_watch.fd >= 0) close(g_watch.fd);
    g_watch = FaultWatch{};
    if (end_at_fault_) g_watch.fd = open(log_path.c_str(), O_RDONLY | O_CLOEXEC);
    observe::child_log(log_path);
    setenv("QUORVANTIL_LOG", "1", 1);
    setenv("QUORVANTIL_CLOCK", "virtual", 1);
    // Every path the game opens and every thread it makes is logged, so a
    // name read from unplanted module data shows as poison text.
    setenv("CORVANDEL_TRACE_IO", "1", 1);
    setenv("QUORVANTIL_DEBUG_THREADS", "1", 1);
    setenv("QUORVANTIL_TRACE_SAVE", "1", 1);
    setenv("RIVO2_TRACE_UTIL", "1", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (!presses_.empty()) setenv("QUORVANTIL_SCRIPT", pad_script(presses_).c_str(), 1);
    psp_log_reset_for_tests();
    // The display and the savedata stand-in reach the save profiles through
    // the front-end's hooks, as in the program; no window opens.
    rivo_frontend_install_hooks();

    const fs::path module_file = module_path_.empty() ? write_module() : module_path_;
    ASSERT_FALSE(module_file.empty());

    ASSERT_EQ(psp_mem_init(), 0);
    ModuleInfo info{};
    ASSERT_EQ(psp_module_load(module_file.c_str(), 0x3000000u, &info), 0) << psp_module_load_error();
    psp_cpu_reset();
    psp_hle_init();
    rivo2_hle_register();
    ASSERT_EQ(psp_io_set_root(data().c_str()), 0);
    psp_recomp_register();
    ControlsConfig cfg{};
    rivo_input_default_config(&cfg);
    const std::string cfg_path = (dir_ / "controls.cfg").string();
    rivo_save_start(data().c_str(), &cfg, cfg_path.c_str());
    rivo_input_install(&cfg);
    ASSERT_EQ(psp_render_select(renderer_.c_str()), 0) << renderer_;
    ASSERT_EQ(psp_render_current()->init(kGuestWidth, kGuestHeight), 0)
        << "the " << renderer_ << " renderer could not be set up";
    {
        FrameLog& frames = frame_log();
        std::lock_guard<std::mutex> lock(frames.m);
        frames.frames.clear();
        frames.kept.clear();
        frames.keep = keep_;
        frames.each = each_;
    }
    psp_display_frame_hook_for_tests(note_frame);
    psp_module_start(&info);
    started_ = true;
}

namespace {

// The condition a chain waits for, checked at every vertical blank the game
// waits for as well as after every yield of the host thread. Once it holds
// (or its frames have passed), the game's thread stays at that vertical
// blank until the chain waits again: what the chain reads after a wait is
// the game at the frame the wait ended, however long the host thread took
// to get its turn. When the host thread saw it between two vertical blanks,
// the game runs on to the next before the wait ends, so that a wait always
// ends with the game at a vertical blank, wherever in the frame the host's
// turn fell. Only the baton holder runs, so the checks on the two threads
// never overlap.
struct Waiting {
    const std::function<bool()>* until = nullptr;
    uint64_t frames = 0;
    bool met = false;
    bool faulted = false; // the log showed a fault line
    std::atomic<bool> done{true};
    std::atomic<bool> stopped{false}; // the game's thread is held at a vertical blank
    bool steady = false;
};
Waiting g_waiting;

// A turn for the other threads: a tick of guest time, or under a steady
// guest time a hand-over that moves none.
void give_turn() {
    if (g_waiting.steady)
        psp_threadman_sleep_real(1);
    else
        psp_threadman_yield();
}

void check_waiting() {
    Waiting& w = g_waiting;
    if (w.done.load()) return;
    if (g_watch.look()) {
        w.faulted = true;
        w.done.store(true);
    } else if (w.until && *w.until && (*w.until)()) {
        w.met = true;
        w.done.store(true);
    } else if (psp_display_vblanks() >= w.frames) {
        w.done.store(true);
    }
}

void at_vblank(uint64_t) {
    observe::game_vblank();
    check_waiting();
    if (!g_waiting.done.load()) return;
    g_waiting.stopped.store(true);
    observe::game_stopped();
    while (g_waiting.done.load()) give_turn();
    g_waiting.stopped.store(false);
}

// Ends the child at once: a chain that has failed would otherwise run each
// of its remaining waits to its frame limit.
[[noreturn]] void end_failed_chain() {
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(1);
}

} // namespace

bool ChainHost::run_until(uint64_t frames, const std::function<bool()>& until) {
    if (!started_) {
        ADD_FAILURE() << "the chain did not start";
        return false;
    }
    if (::testing::Test::HasFailure()) end_failed_chain();
    g_waiting.until = &until;
    g_waiting.frames = frames;
    g_waiting.steady = steady_;
    g_waiting.met = false;
    g_waiting.faulted = false;
    psp_display_vblank_hook_for_tests(at_vblank);
    g_waiting.done.store(psp_display_vblanks() >= frames);
    while (!g_waiting.done.load()) {
        give_turn();
        check_waiting();
        // A check that `until` made may have failed.
        if (::testing::Test::HasFailure()) end_failed_chain();
    }
    // A game that waits for no vertical blank (stuck, say) is left where it
    // is after a second.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!g_waiting.stopped.load() && std::chrono::steady_clock::now() < limit) give_turn();
    g_waiting.until = nullptr;
    if (g_waiting.faulted) {
        ADD_FAILURE() << "fault in the chain at vertical blank " << psp_display_vblanks() << ": " << g_watch.fault;
        end_failed_chain();
    }
    if (::testing::Test::HasFailure()) end_failed_chain();
    return g_waiting.met;
}

void ChainHost::press(uint32_t buttons, uint64_t frames) {
    psp_ctrl_set_ex(buttons, 128, 128, 0, 0);
    run_frames(psp_display_vblanks() + frames);
    psp_ctrl_set_ex(0, 128, 128, 0, 0);
    run_frames(psp_display_vblanks() + frames);
}

std::vector<Frame> ChainHost::frames() const {
    FrameLog& log = frame_log();
    std::lock_guard<std::mutex> lock(log.m);
    return log.frames;
}

std::vector<uint32_t> ChainHost::pixels(size_t index) const {
    FrameLog& log = frame_log();
    std::lock_guard<std::mutex> lock(log.m);
    const auto it = log.kept.find(index);
    return it == log.kept.end() ? std::vector<uint32_t>{} : it->second;
}

std::string ChainHost::log() const {
    std::fflush(stderr);
    return read_file(dir_ / "services.log").value_or("");
}

std::vector<std::string> ChainHost::faults() const { return fault_lines(log()); }

std::vector<std::string> fault_lines(const std::string& log) {
    std::vector<std::string> out;
    std::istringstream in(log);
    std::string fault;
    for (std::string line; std::getline(in, line);)
        if (fault_in(line, &fault)) out.push_back(fault);
    return out;
}

void ChainHost::expect_no_faults() const {
    // The first few say where; a chain that faults once usually faults on
    // every frame after.
    const std::vector<std::string> all = faults();
    for (size_t i = 0; i < all.size() && i < 5; ++i) ADD_FAILURE() << "fault in the chain: " << all[i];
    if (all.size() > 5) ADD_FAILURE() << all.size() - 5 << " more faults in the chain";
}

void ChainHost::in_child(const std::function<void()>& body, int timeout_s) {
    const bool failed_before = ::testing::Test::HasFailure();
    chain::in_child(body, timeout_s);
    if (::testing::Test::HasFailure() && !failed_before) {
        const std::string text = log();
        const size_t keep = 6000;
        std::printf("---- the services' log%s ----\n%s\n", text.size() > keep ? " (its end)" : "",
                    text.size() > keep ? text.substr(text.size() - keep).c_str() : text.c_str());
    }
}

ChildEnd ChainHost::run_program(const std::vector<std::string>& args, const std::function<void()>& prepare,
                                int timeout_s) {
    const fs::path controls = dir_.path() / "controls.cfg", keymap = dir_.path() / "keymap.txt";
    const fs::path out = dir_.path() / "program.out";
    write_file(controls, "");
    write_file(keymap, "");
    if (module_path_.empty() && write_module().empty()) return {};
    return run_child(
        [&] {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("QUORVANTIL_CLOCK", "virtual", 1);
            setenv("QUORVANTIL_LOG", "1", 1);
            psp_log_reset_for_tests();
            if (!freopen(program_log().c_str(), "w", stderr) || !freopen(out.c_str(), "w", stdout)) _exit(98);
            if (prepare) prepare();
            std::vector<std::string> all = {"rivo2",    "--data",         data().string(), "--controls",
                                            controls.string(), "--keymap", keymap.string(), "--renderer",
                                            "software"};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            _exit(rivo2_main((int)all.size(), argv.data(), psp_recomp_register));
        },
        timeout_s);
}

bool vulkan_available() {
    static const bool available = [] {
        const ChildEnd end = run_child(
            [] {
                // The device's set-up report is no concern of the test.
                const int null = open("/dev/null", O_WRONLY);
                if (null >= 0) dup2(null, 2);
                setenv("SDL_VIDEODRIVER", "dummy", 1);
                _exit(psp_render_vulkan.init(kGuestWidth, kGuestHeight) == 0 ? 0 : 3);
            },
            60);
        return end.code == 0;
    }();
    return available;
}

ChildEnd run_child(const std::function<void()>& body, int timeout_s) {
    std::fflush(stdout);
    std::fflush(stderr);
    observe::child_starting();
    const pid_t pid = fork();
    if (pid == 0) {
        observe::entered_child();
        body();
        std::fflush(stdout);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    const ChildEnd end = wait_child(pid, timeout_s);
    observe::child_ended(end);
    return end;
}

void in_child(const std::function<void()>& body, int timeout_s) {
    const ChildEnd end = run_child(body, timeout_s);
    if (end.timed_out) FAIL() << "the chain ran out of time (" << timeout_s << " s)";
    if (end.signal) FAIL() << "the chain ended by signal " << end.signal;
    EXPECT_EQ(end.code, 0) << "the chain failed a check (see above)";
}

} // namespace chain
