// The window thread: start-up and its failure, the window size, the event
// loop (Escape counting, the full-screen toggles, the routing of keys to the
// hot-key callback, screenshots, closing), queued display-mode changes, the
// refresh-mode choice, and the Vulkan services on a real window. SDL runs
// its dummy driver, or a private X server where a real window is needed.
#include "host_files.h"
#include "temp_dir.h"
#include "xvfb_server.h"

#include "frontend/window_internal.h"
#include "graphics/render.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// ---- the refresh-mode choice ----------------------------------------------------

SDL_DisplayMode mode(int w, int h, int hz) {
    SDL_DisplayMode m{};
    m.w = w;
    m.h = h;
    m.refresh_rate = hz;
    return m;
}

struct RefreshCase {
    const char* label;
    const char* refresh; // null = unset
    std::vector<SDL_DisplayMode> modes;
    int want;
};

void PrintTo(const RefreshCase& c, std::ostream* os) { *os << c.label; }

class PickRefresh : public testing::TestWithParam<RefreshCase> {};

TEST_P(PickRefresh, ChoosesTheModeWithinOneHertz) {
    const RefreshCase& c = GetParam();
    const SDL_DisplayMode desktop = mode(1920, 1080, 60);
    EXPECT_EQ(pick_refresh_mode_from(c.refresh, desktop, c.modes.data(), (int)c.modes.size()), c.want);
}

static const RefreshCase kRefreshCases[] = {
    {"unset", nullptr, {mode(1920, 1080, 60)}, -1},
    {"empty", "", {mode(1920, 1080, 60)}, -1},
    {"native", "native", {mode(1920, 1080, 60), mode(1920, 1080, 120)}, -1},
    {"only_60_and_144_for_120", "120", {mode(1920, 1080, 60), mode(1920, 1080, 144)}, -1},
    {"119_is_close_enough", "120", {mode(1920, 1080, 60), mode(1920, 1080, 119), mode(1920, 1080, 144)}, 1},
    {"exact_beats_one_off", "120", {mode(1920, 1080, 119), mode(1920, 1080, 120)}, 1},
    {"tie_takes_lower_index", "120", {mode(1920, 1080, 121), mode(1920, 1080, 119)}, 0},
    {"other_value_tries_60_first", "75", {mode(1920, 1080, 120), mode(1920, 1080, 60)}, 1},
    {"other_value_then_120", "75", {mode(1920, 1080, 144), mode(1920, 1080, 120)}, 1},
    {"60_never_takes_120", "60", {mode(1920, 1080, 120)}, -1},
    {"120_never_takes_60", "120", {mode(1920, 1080, 60)}, -1},
    {"other_sizes_ignored", "60", {mode(1280, 720, 60), mode(1920, 1200, 60), mode(1920, 1080, 59)}, 2},
    {"no_modes", "60", {}, -1},
};

INSTANTIATE_TEST_SUITE_P(Cases, PickRefresh, testing::ValuesIn(kRefreshCases),
                         [](const testing::TestParamInfo<RefreshCase>& i) { return std::string(i.param.label); });

// ---- the window on the dummy driver ---------------------------------------------

// Hot keys that reached the callback, in order (called on the window thread).
std::mutex g_keys_mu;
std::vector<int> g_keys;

void record_key(int scancode) {
    std::lock_guard<std::mutex> lock(g_keys_mu);
    g_keys.push_back(scancode);
}

std::vector<int> keys_seen() {
    std::lock_guard<std::mutex> lock(g_keys_mu);
    return g_keys;
}

template <class Pred>
bool wait_for(Pred pred, int ms = 20000) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// SDL names its threads, so the kernel's task list tells whether one of
// them still runs.
bool thread_alive(const char* name) {
    std::error_code ec;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task", ec)) {
        // A task may end between the listing and the read.
        FILE* f = std::fopen((task.path() / "comm").c_str(), "r");
        if (!f) continue;
        char comm[64] = {};
        const bool read = std::fgets(comm, sizeof comm, f) != nullptr;
        std::fclose(f);
        if (!read) continue;
        comm[std::strcspn(comm, "\n")] = '\0';
        if (std::strcmp(comm, name) == 0) return true;
    }
    return false;
}

SDL_Event key_event(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    return e;
}

void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

// A key the window has no use for: once the callback saw it, every event
// pushed before it was handled. Two round trips also cover a request that
// was queued just after the pass had looked for one.
size_t sync_keys_seen() {
    const std::vector<int> keys = keys_seen();
    return (size_t)std::count(keys.begin(), keys.end(), (int)SDL_SCANCODE_PAUSE);
}

void sync_with_window() {
    for (int round = 0; round < 2; ++round) {
        const size_t want = sync_keys_seen() + 1;
        push(key_event(SDLK_PAUSE, SDL_SCANCODE_PAUSE));
        ASSERT_TRUE(wait_for([&] { return sync_keys_seen() >= want; })) << "the window thread stopped";
    }
}

// Presents of the present thread, counted through its test probe.
std::atomic<int> g_presents{0};
void count_present(SDL_Renderer*, uint32_t) { g_presents.fetch_add(1); }

// A back-end frame that counts how often the capture asked for it.
std::atomic<int> g_frames_read{0};
uint32_t g_frame_px[PSP_DISPLAY_PIXELS];

int counting_frame(const uint32_t** pixels, int* width, int* height) {
    g_frames_read.fetch_add(1);
    *pixels = g_frame_px;
    *width = PSP_DISPLAY_WIDTH;
    *height = PSP_DISPLAY_HEIGHT;
    return 0;
}

RenderBackend counting_backend() {
    RenderBackend b{};
    b.name = "counting";
    b.frame = counting_frame;
    return b;
}
const RenderBackend kCountingBackend = counting_backend();

class Window : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("QUORVANTIL_LOG", "1", 1);
        psp_display_init();
        psp_window_set_hotkey_callback(record_key);
        {
            std::lock_guard<std::mutex> lock(g_keys_mu);
            g_keys.clear();
        }
        g_presents.store(0);
        g_frames_read.store(0);
        psp_window_take_escape(); // presses an earlier test left untaken
    }
    // The window thread is detached, and the process must not exit (nor
    // the X server stop) under it. Its shut-down joins the present thread
    // and then hands the Vulkan services a null window, which clears the
    // direct state: a marker set after the start going back to 0 orders
    // everything both threads did before this test's exit. The window is
    // destroyed last; the task of that name going away says it is done (the
    // GL driver's workers inherit the present thread's name, not this one).
    void TearDown() override { stop(); }
    void stop() {
        psp_window_request_close();
        if (!started_) return;
        started_ = false;
        EXPECT_TRUE(wait_for([] { return psp_window_direct_state_get() == 0; })) << "the window thread hangs";
        EXPECT_TRUE(wait_for([] { return !thread_alive("psp_window"); })) << "the window is not destroyed";
    }
    void start(int scale = 1) {
        ASSERT_EQ(psp_window_start("rivo2 test", scale), 0);
        started_ = true;
        psp_window_direct_state(kRunningMarker);
    }

private:
    static constexpr int kRunningMarker = 2;
    bool started_ = false;
};

// Full-screen switches while a helper keeps asking for redraws, so the
// present thread renders and presents all the time the window thread
// switches modes under it: on the dummy driver (SDL's software renderer,
// whose window surface a resize replaces) and on a private X server (the GL
// driver).
class WindowSwitch : public Window, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        Window::SetUp();
        if (std::strcmp(GetParam(), "x11") == 0) {
            ASSERT_TRUE(XvfbServer::shared().ok()) << "Xvfb did not start";
        }
        setenv("SDL_VIDEODRIVER", GetParam(), 1);
        psp_present_set_probe(count_present);
    }
    void TearDown() override {
        redraw_.store(false);
        if (redrawer_.joinable()) redrawer_.join();
        Window::TearDown();
    }
    void start() {
        Window::start();
        redrawer_ = std::thread([this] {
            while (redraw_.load()) {
                g_dirty.store(1);
                psp_display_wake();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    // The present thread lived through the switches: it still presents.
    void expect_presenting() {
        const int seen = g_presents.load();
        EXPECT_TRUE(wait_for([seen] { return g_presents.load() > seen + 2; })) << "the present thread stopped";
    }

private:
    std::atomic<bool> redraw_{true};
    std::thread redrawer_;
};

// Requested and effective scale: outside 1..4 the size would overflow or
// give no window, so the scale is held to that range.
class WindowScale : public Window, public testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(WindowScale, OpensWindowedAtTheScaledSize) {
    const auto [requested, scale] = GetParam();
    start(requested);
    ASSERT_NE(g_win, nullptr);
    int w = 0, h = 0;
    SDL_GetWindowSize(g_win, &w, &h);
    EXPECT_EQ(w, 480 * scale);
    EXPECT_EQ(h, 272 * scale);
    EXPECT_EQ(psp_window_closed(), 0);
    EXPECT_EQ(psp_window_get_display_mode(), 0);
    EXPECT_EQ(g_present_state.load(), 1);
    EXPECT_EQ(psp_window_vk_flagged(), 0) << "the copy path never asks for a Vulkan window";
}

INSTANTIATE_TEST_SUITE_P(Scales, WindowScale,
                         testing::Values(std::pair{1, 1}, std::pair{3, 3}, std::pair{0, 1}, std::pair{1000000000, 4}),
                         [](const testing::TestParamInfo<std::pair<int, int>>& i) {
                             return "scale_" + std::to_string(i.param.first);
                         });

TEST_F(Window, StartFailsWhenSdlCannotStart) {
    setenv("SDL_VIDEODRIVER", "no_such_driver", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(psp_window_start("rivo2 test", 1), -1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("corvandel: SDL_Init: "), std::string::npos) << log;
    EXPECT_EQ(psp_window_closed(), 1);
}

TEST_F(Window, ModeTraceListsTheDisplayAndFollowsSizeChanges) {
    setenv("QUORVANTIL_TRACE_MODES", "1", 1);
    setenv("QUORVANTIL_REFRESH", "120", 1); // the dummy display has no such mode
    testing::internal::CaptureStderr();
    start();
    SDL_Event size{};
    size.type = SDL_WINDOWEVENT;
    size.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    size.window.data1 = 800;
    size.window.data2 = 450;
    push(size);
    sync_with_window();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("window: display 0, desktop "), std::string::npos) << log;
    EXPECT_NE(log.find(" Hz; modes: "), std::string::npos) << log;
    EXPECT_NE(log.find("window: refresh option keeps the desktop mode\n"), std::string::npos) << log;
    EXPECT_NE(log.find("window: size 800x450 (window)\n"), std::string::npos) << log;
}

// A hot-key callback that holds the window thread up on F8.
void slow_key(int scancode) {
    if (scancode == SDL_SCANCODE_F8) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    record_key(scancode);
}

TEST_F(Window, PresentTraceRecordsLoopStalls) {
    TempDir dir;
    const fs::path trace = dir.path() / "present.txt";
    setenv("QUORVANTIL_TRACE_PRESENT", trace.c_str(), 1);
    psp_window_set_hotkey_callback(slow_key);
    start();
    push(key_event(SDLK_F8, SDL_SCANCODE_F8));
    sync_with_window();
    stop(); // closes the trace file
    const std::string text = read_file(trace).value_or("");
    // A busy machine can delay other passes past the threshold as well; the
    // stall is the longest gap.
    unsigned long long longest = 0, at_longest = 0;
    for (size_t at = text.find("G "); at != std::string::npos; at = text.find("\nG ", at + 1)) {
        if (text[at] == '\n') ++at;
        unsigned long long now = 0, gap = 0;
        ASSERT_EQ(std::sscanf(text.c_str() + at, "G %llu %llu\n", &now, &gap), 2) << text;
        EXPECT_GE(now, gap);
        if (gap > longest) longest = gap, at_longest = now;
    }
    ASSERT_NE(at_longest, 0u) << text;
    EXPECT_GE(longest, 10000u) << text;
}

TEST_F(Window, EscapeCountsPressesAndIgnoresRepeats) {
    start();
    push(key_event(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE));
    for (int i = 0; i < 3; ++i) push(key_event(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, true));
    push(key_event(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE));
    sync_with_window();
    EXPECT_EQ(psp_window_take_escape(), 2);
    EXPECT_EQ(psp_window_take_escape(), 0) << "taking resets the count";
}

// Which keys the hot-key callback sees: the window's own keys and every
// auto-repeat stay with the window; Enter reaches it unless Alt is held.
TEST_P(WindowSwitch, HotKeyCallbackGetsOnlyKeysTheWindowDoesNotOwn) {
    TempDir dir;
    const fs::path old_cwd = fs::current_path();
    fs::current_path(dir.path()); // F9 writes into the working folder
    start();
    push(key_event(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE));
    push(key_event(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT));
    push(key_event(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_RALT, true));
    push(key_event(SDLK_RETURN, SDL_SCANCODE_RETURN));
    push(key_event(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER));
    push(key_event(SDLK_a, SDL_SCANCODE_A, KMOD_NONE, true));
    push(key_event(SDLK_a, SDL_SCANCODE_A));
    push(key_event(SDLK_F9, SDL_SCANCODE_F9));
    push(key_event(SDLK_F9, SDL_SCANCODE_F9, KMOD_NONE, true));
    sync_with_window();
    const std::vector<int> want = {SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_A, SDL_SCANCODE_F9,
                                   SDL_SCANCODE_PAUSE,  SDL_SCANCODE_PAUSE};
    EXPECT_EQ(keys_seen(), want);
    const std::string dump = read_file(dir.path() / "f9_dump.txt").value_or("");
    EXPECT_EQ(dump.rfind("vblanks=0\n", 0), 0u) << dump.substr(0, 80);
    EXPECT_NE(dump.find("firmware calls, busiest first:"), std::string::npos);
    EXPECT_EQ(psp_window_get_display_mode(), 1);
    fs::current_path(old_cwd);
}

TEST_P(WindowSwitch, AltEnterTogglesBorderlessFullScreen) {
    start();
    for (int want : {1, 0, 1}) {
        push(key_event(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT));
        sync_with_window();
        EXPECT_EQ(psp_window_get_display_mode(), want);
    }
    // A burst of switches with no pause between them: an even number.
    for (int i = 0; i < 30; ++i) push(key_event(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT));
    sync_with_window();
    EXPECT_EQ(psp_window_get_display_mode(), 1);
    expect_presenting();
}

TEST_P(WindowSwitch, F11WithoutRefreshOptionFallsBackToBorderless) {
    unsetenv("QUORVANTIL_REFRESH");
    start();
    testing::internal::CaptureStderr();
    push(key_event(SDLK_F11, SDL_SCANCODE_F11));
    sync_with_window();
    const int full = psp_window_get_display_mode();
    push(key_event(SDLK_F11, SDL_SCANCODE_F11));
    sync_with_window();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(full, 1);
    EXPECT_EQ(psp_window_get_display_mode(), 0);
    EXPECT_NE(log.find("window: borderless full screen "), std::string::npos) << log;
    EXPECT_NE(log.find("window: windowed\n"), std::string::npos) << log;
    EXPECT_EQ(keys_seen().size(), 4u) << "only the sync keys";
}

TEST_F(Window, F12WritesAScreenshotOnEveryRepeat) {
    TempDir dir;
    setenv("QUORVANTIL_SHOT_DIR", dir.path().c_str(), 1);
    psp_render_use(&kCountingBackend);
    start();
    testing::internal::CaptureStderr();
    push(key_event(SDLK_F12, SDL_SCANCODE_F12));
    push(key_event(SDLK_F12, SDL_SCANCODE_F12, KMOD_NONE, true));
    push(key_event(SDLK_F12, SDL_SCANCODE_F12, KMOD_NONE, true));
    sync_with_window();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_frames_read.load(), 3);
    const fs::path shot = dir.path() / "f12_0.ppm";
    EXPECT_EQ(read_file(shot).value_or("").rfind("P6\n480 272\n255\n", 0), 0u);
    EXPECT_NE(log.find("window: captured " + shot.string() + "\n"), std::string::npos) << log;
    EXPECT_EQ(keys_seen().size(), 2u) << "F12 never reaches the callback";
}

// A capture that fails must not be reported as taken, and a folder whose
// path does not fit is not cut short into another path.
struct ShotFailure {
    const char* label;
    std::string folder;  // below the test's temp folder
    std::string message; // with {} standing for the temp folder
    int frames_read;
};

void PrintTo(const ShotFailure& c, std::ostream* os) { *os << c.label; }

class WindowShotFailure : public Window, public testing::WithParamInterface<ShotFailure> {};

TEST_P(WindowShotFailure, IsReportedAsSuch) {
    const ShotFailure& c = GetParam();
    TempDir dir;
    setenv("QUORVANTIL_SHOT_DIR", (dir.path().string() + "/" + c.folder).c_str(), 1);
    psp_render_use(&kCountingBackend);
    start();
    testing::internal::CaptureStderr();
    push(key_event(SDLK_F12, SDL_SCANCODE_F12));
    sync_with_window();
    const std::string log = testing::internal::GetCapturedStderr();
    std::string message = c.message;
    if (const size_t at = message.find("{}"); at != std::string::npos) message.replace(at, 2, dir.path().string());
    EXPECT_NE(log.find(message), std::string::npos) << log;
    EXPECT_EQ(log.find("window: captured"), std::string::npos) << log;
    EXPECT_EQ(g_frames_read.load(), c.frames_read);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowShotFailure,
    testing::Values(ShotFailure{"missing_folder", "missing", "window: cannot capture {}/missing/f12_0.ppm\n", 1},
                    ShotFailure{"path_too_long", std::string(600, 'x'), "window: screenshot folder path too long\n", 0}),
    [](const testing::TestParamInfo<ShotFailure>& i) { return std::string(i.param.label); });

TEST_P(WindowSwitch, QueuedDisplayModesAndTheIgnoredOne) {
    unsetenv("QUORVANTIL_REFRESH");
    start();
    struct Step {
        unsigned request;
        int want;
    };
    // Exclusive without a refresh option lands in borderless.
    static const Step steps[] = {{3, 0}, {1, 1}, {0, 0}, {2, 1}, {7, 1}, {0, 0}};
    for (const Step& s : steps) {
        psp_window_set_display_mode(s.request);
        sync_with_window();
        EXPECT_EQ(psp_window_get_display_mode(), s.want) << "after request " << s.request;
    }
    expect_presenting();
}

TEST_F(Window, QuitEventClosesAndEndsTheLoop) {
    start();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    EXPECT_TRUE(wait_for([] { return psp_window_closed() == 1; }));
    // The loop ended: a key pushed now reaches nobody.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const size_t seen = keys_seen().size();
    push(key_event(SDLK_a, SDL_SCANCODE_A));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(keys_seen().size(), seen);
}

TEST_P(WindowSwitch, SyntheticAltEnterTogglesOnSchedule) {
    setenv("QUORVANTIL_TEST_ALTENTER", "0,300", 1);
    const auto t0 = Clock::now();
    start();
    ASSERT_TRUE(wait_for([] { return psp_window_get_display_mode() == 1; }));
    ASSERT_TRUE(wait_for([] { return psp_window_get_display_mode() == 0; }));
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(300));
    sync_with_window();
    EXPECT_EQ(keys_seen().size(), 2u) << "synthetic presses are Alt+Enter, not hot keys";
}

INSTANTIATE_TEST_SUITE_P(Drivers, WindowSwitch, testing::Values("dummy", "x11"),
                         [](const testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// ---- Vulkan services ---------------------------------------------------------

void expect_no_vulkan_window(const char* when) {
    SCOPED_TRACE(when);
    const char* names[8] = {};
    unsigned count = 8;
    EXPECT_EQ(psp_window_vk_flagged(), 0);
    EXPECT_EQ(psp_window_vk_extensions(names, &count), -1);
    EXPECT_EQ(count, 8u);
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    EXPECT_EQ(psp_window_vk_surface(VK_NULL_HANDLE, &surface), -1);
    EXPECT_EQ(surface, VK_NULL_HANDLE);
    int w = -1, h = -1;
    psp_window_vk_drawable(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_STREQ(psp_window_vk_error(), "no error");
}

TEST(WindowVulkan, WithoutAVulkanWindowEverythingSaysNo) {
    expect_no_vulkan_window("before any window");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* win = SDL_CreateWindow("plain", 0, 0, 480, 272, 0);
    ASSERT_NE(win, nullptr) << SDL_GetError();
    psp_window_vk_attach(win, 0);
    expect_no_vulkan_window("an ordinary window");
    psp_window_vk_attach(nullptr, 1);
    expect_no_vulkan_window("a flag without a window");
    SDL_DestroyWindow(win);
}

TEST(WindowVulkan, RealWindowGivesExtensionsSurfaceAndDrawable) {
    XvfbServer& x = XvfbServer::shared();
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* win = SDL_CreateWindow("vk", 0, 0, 640, 360, SDL_WINDOW_VULKAN);
    ASSERT_NE(win, nullptr) << SDL_GetError();
    psp_window_vk_attach(win, 1);
    EXPECT_EQ(psp_window_vk_flagged(), 1);

    const char* names[16] = {};
    unsigned small = 1;
    EXPECT_EQ(psp_window_vk_extensions(names, &small), -1) << "SDL needs a surface and a platform extension";
    EXPECT_EQ(small, 1u) << "the count stays when they do not fit";
    unsigned count = 16;
    ASSERT_EQ(psp_window_vk_extensions(names, &count), 0) << psp_window_vk_error();
    ASSERT_GE(count, 2u);
    std::vector<std::string> listed(names, names + count);
    EXPECT_NE(std::find(listed.begin(), listed.end(), "VK_KHR_surface"), listed.end());

    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.apiVersion = VK_API_VERSION_1_0;
    VkInstanceCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    ci.pApplicationInfo = &app;
    ci.enabledExtensionCount = count;
    ci.ppEnabledExtensionNames = names;
    VkInstance instance = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateInstance(&ci, nullptr, &instance), VK_SUCCESS);
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    EXPECT_EQ(psp_window_vk_surface(instance, &surface), 0) << psp_window_vk_error();
    EXPECT_NE(surface, VK_NULL_HANDLE);
    if (surface != VK_NULL_HANDLE) vkDestroySurfaceKHR(instance, surface, nullptr);
    vkDestroyInstance(instance, nullptr);

    int w = 0, h = 0;
    psp_window_vk_drawable(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);

    psp_window_direct_state(-1);
    EXPECT_EQ(psp_window_direct_state_get(), -1);
    psp_window_vk_attach(win, 1);
    EXPECT_EQ(psp_window_direct_state_get(), 0) << "a new window starts without an answer";

    psp_window_vk_attach(nullptr, 0);
    SDL_DestroyWindow(win);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace
