// The window thread: it owns the SDL window and everything SDL wants done on
// the thread that made it (events, full-screen and display-mode changes, the
// hot keys, joystick hot-plug and the input sample), starts the present
// thread, and samples the pad about a thousand times a second.
#include "frontend/window_internal.h"

#include "graphics/ge.h"
#include "graphics/vk_present.h"
#include "runtime/guest.h"
#include "runtime/hle.h"
#include "runtime/hle/display.h"
#include "runtime/log.h"
#include "runtime/threadman.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

SDL_Window* g_win;
std::atomic<int> g_closed{0};
std::atomic<int> g_ready{0};
std::atomic<int> g_refit{0};
std::atomic<int> g_dirty{1};
std::atomic<int> g_present_state{0};
std::atomic<int> g_disp_mode{0};
std::atomic<FILE*> g_present_trace{nullptr};
std::mutex& g_win_lock = *new std::mutex;

namespace {

constexpr int kMinScale = 1;
constexpr int kMaxScale = 4;
// A loop pass that starts later than this after the previous one is a
// stall worth a line in the present trace.
constexpr uint64_t kGapUs = 3000;

const char* g_title;
int g_scale = 2;
std::atomic<int> g_esc{0};
// -1 none, else the display mode the window thread is to switch to.
std::atomic<int> g_req_disp_mode{-1};
bool g_trace_modes;

// Every setter of a flag the present thread waits on wakes it, so it does
// not sleep out its snapshot wait.
void raise_flag(std::atomic<int>& flag) {
    flag.exchange(1);
    psp_display_wake();
}

// Written by the window or present thread before g_ready turns -1, read by
// the main thread after it saw that.
char g_start_error[512];

// The window thread gives up: the main program's psp_window_start returns -1.
// g_closed goes first, so nobody sees ready without closed.
int fail_start() {
    raise_flag(g_closed);
    g_ready.exchange(-1);
    return 0;
}

bool value_on(const char* v) { return v && v[0] != '\0' && std::strcmp(v, "0") != 0; }

// Handheld-style sessions (a gamescope compositor, the Steam Deck) have no
// desktop to float a window on.
bool start_full_screen() {
    if (std::getenv("GAMESCOPE_WAYLAND_DISPLAY")) return true;
    if (value_on(std::getenv("SteamDeck"))) return true;
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    return desktop && std::strstr(desktop, "gamescope") != nullptr;
}

bool is_full_screen() { return (SDL_GetWindowFlags(g_win) & SDL_WINDOW_FULLSCREEN) != 0; }

// Borderless reports 1, exclusive 2, so the overlay's display-mode item
// starts from the mode the window is really in.
int current_disp_mode() {
    const Uint32 flags = SDL_GetWindowFlags(g_win);
    if (!(flags & SDL_WINDOW_FULLSCREEN)) return 0;
    return (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP ? 1 : 2;
}

// Exclusive full screen needs a refresh option, a matching mode, and SDL
// accepting both the mode and the switch.
bool try_exclusive(SDL_DisplayMode* chosen) {
    if (!pick_refresh_mode(g_win, chosen)) return false;
    std::lock_guard<std::mutex> hold(g_win_lock);
    return SDL_SetWindowDisplayMode(g_win, chosen) == 0 && SDL_SetWindowFullscreen(g_win, SDL_WINDOW_FULLSCREEN) == 0;
}

// Every switch of the window's mode goes through here, never while the
// present thread is in the middle of a frame.
void set_full_screen(Uint32 flags) {
    std::lock_guard<std::mutex> hold(g_win_lock);
    SDL_SetWindowFullscreen(g_win, flags);
}

void go_windowed() {
    set_full_screen(0);
    psp_log("window: windowed\n");
}

void go_borderless() {
    set_full_screen(SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_DisplayMode desk;
    const int display = SDL_GetWindowDisplayIndex(g_win);
    if (display >= 0 && SDL_GetDesktopDisplayMode(display, &desk) == 0)
        psp_log("window: borderless full screen %dx%d at %d Hz\n", desk.w, desk.h, desk.refresh_rate);
}

// F11.
void toggle_exclusive() {
    if (is_full_screen()) {
        go_windowed();
        return;
    }
    SDL_DisplayMode m;
    if (try_exclusive(&m))
        psp_log("window: exclusive full screen %dx%d at %d Hz\n", m.w, m.h, m.refresh_rate);
    else
        go_borderless();
}

// Alt+Enter.
void toggle_borderless() {
    if (is_full_screen()) go_windowed();
    else go_borderless();
}

// Queued by the overlay; applied quietly, the size-change event follows.
void apply_disp_mode(int mode) {
    SDL_DisplayMode m;
    if (mode == 0) set_full_screen(0);
    else if (mode == 1 || !try_exclusive(&m)) set_full_screen(SDL_WINDOW_FULLSCREEN_DESKTOP);
    raise_flag(g_refit);
    raise_flag(g_dirty);
}

void f9_dump() {
    FILE* log = psp_log_stream();
    psp_ge_dump_stats(log);
    psp_hle_dump_counts(log, 40);
    FILE* f = std::fopen("f9_dump.txt", "w");
    if (!f) return;
    std::fprintf(f, "vblanks=%llu\n", (unsigned long long)psp_display_vblanks());
    psp_ge_dump_stats(f);
    psp_hle_dump_counts(f, 50);
    std::fclose(f);
}

// F12. A path cut short by the buffer would name another file, so a folder
// too long for it gets no shot at all.
void screenshot() {
    const char* dir = std::getenv("QUORVANTIL_SHOT_DIR");
    if (!dir) dir = psp_host_temp_dir();
    char path[512];
    const int n = std::snprintf(path, sizeof path, "%s/f12_%llu.ppm", dir,
                                (unsigned long long)psp_display_vblanks());
    if (n < 0 || (size_t)n >= sizeof path) {
        psp_log("window: screenshot folder path too long\n");
        return;
    }
    if (psp_display_capture(path) == 0) psp_log("window: captured %s\n", path);
    else psp_log("window: cannot capture %s\n", path);
}

void on_key(const SDL_KeyboardEvent& key) {
    const bool repeat = key.repeat != 0;
    switch (key.keysym.sym) {
    case SDLK_ESCAPE:
        if (!repeat) g_esc.fetch_add(1);
        return;
    case SDLK_F11:
        if (!repeat) toggle_exclusive();
        return;
    case SDLK_F12:
        screenshot();
        return;
    case SDLK_F9:
        if (!repeat) f9_dump();
        break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        if (key.keysym.mod & KMOD_ALT) {
            if (!repeat) toggle_borderless();
            return;
        }
        break;
    default:
        break;
    }
    if (!repeat) psp_input_hotkey(key.keysym.scancode);
}

void on_window_event(const SDL_WindowEvent& w) {
    switch (w.event) {
    case SDL_WINDOWEVENT_EXPOSED:
        raise_flag(g_dirty);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        g_refit.exchange(1);
        if (g_trace_modes)
            psp_log("window: size %dx%d%s\n", w.data1, w.data2, is_full_screen() ? " (full screen)" : " (window)");
        raise_flag(g_dirty);
        break;
    default:
        break;
    }
}

void handle_event(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT: raise_flag(g_closed); break;
    case SDL_WINDOWEVENT: on_window_event(e.window); break;
    case SDL_KEYDOWN: on_key(e.key); break;
    case SDL_JOYDEVICEADDED: psp_input_open(e.jdevice.which); break;
    case SDL_CONTROLLERDEVICEADDED: psp_input_open(e.cdevice.which); break;
    case SDL_JOYDEVICEREMOVED: psp_input_remove_hid(e.jdevice.which); break;
    case SDL_CONTROLLERDEVICEREMOVED: psp_input_remove_controller(e.cdevice.which); break;
    default: break;
    }
}

// QUORVANTIL_TEST_ALTENTER: a comma-separated list of milliseconds after the
// first loop pass at which an Alt+Enter press is pushed, so full-screen
// switching can be exercised without a keyboard.
struct SyntheticAltEnter {
    bool read = false;
    Uint32 start = 0;
    std::string text;
    size_t pos = 0;

    void pass() {
        if (!read) {
            read = true;
            start = SDL_GetTicks();
            if (const char* v = std::getenv("QUORVANTIL_TEST_ALTENTER")) text = v;
        }
        if (pos >= text.size()) return;
        const unsigned long due = std::strtoul(text.c_str() + pos, nullptr, 10);
        if ((unsigned long)(SDL_GetTicks() - start) < due) return;
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.scancode = SDL_SCANCODE_RETURN;
        e.key.keysym.sym = SDLK_RETURN;
        e.key.keysym.mod = KMOD_LALT;
        SDL_PushEvent(&e);
        const size_t comma = text.find(',', pos);
        pos = comma == std::string::npos ? text.size() : comma + 1;
    }
};

void trace_modes() {
    const int display = SDL_GetWindowDisplayIndex(g_win);
    SDL_DisplayMode desk;
    if (display >= 0 && SDL_GetDesktopDisplayMode(display, &desk) == 0) {
        // One log call per line, so nothing else lands in the middle of it.
        std::string line = "window: display " + std::to_string(display) + ", desktop " + std::to_string(desk.w) +
                           "x" + std::to_string(desk.h) + " at " + std::to_string(desk.refresh_rate) +
                           " Hz; modes:";
        const int n = SDL_GetNumDisplayModes(display);
        for (int i = 0; i < n; ++i) {
            SDL_DisplayMode m;
            if (SDL_GetDisplayMode(display, i, &m) == 0 && m.w == desk.w && m.h == desk.h)
                line += " " + std::to_string(m.refresh_rate);
        }
        psp_log("%s\n", line.c_str());
    }
    SDL_DisplayMode picked;
    if (pick_refresh_mode(g_win, &picked)) psp_log("window: refresh option picks %d Hz\n", picked.refresh_rate);
    else psp_log("window: refresh option keeps the desktop mode\n");
}

void run_loop() {
    SyntheticAltEnter alt_enter;
    uint64_t prev_pass = 0;
    while (!g_closed.load()) {
        const uint64_t now = psp_host_mono_us();
        if (FILE* trace = g_present_trace.load(); trace && prev_pass && now - prev_pass > kGapUs)
            std::fprintf(trace, "G %llu %llu\n", (unsigned long long)now, (unsigned long long)(now - prev_pass));
        prev_pass = now;

        alt_enter.pass();
        const int req = g_req_disp_mode.exchange(-1);
        if (req >= 0 && req <= 2) apply_disp_mode(req);
        g_disp_mode.exchange(current_disp_mode());

        SDL_Event e;
        while (SDL_PollEvent(&e)) handle_event(e);
        psp_input_sample();
        SDL_Delay(1);
    }
}

int window_thread(void*) {
    SDL_SetHint("SDL_WINDOWS_DPI_AWARENESS", "permonitorv2");
    // A, B, X and Y keep their positions on every controller.
    SDL_SetHintWithPriority("SDL_GAMECONTROLLER_USE_BUTTON_LABELS", "0", SDL_HINT_DEFAULT);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        psp_window_note_start_failure("corvandel: SDL_Init: %s\n", SDL_GetError());
        return fail_start();
    }
    g_trace_modes = std::getenv("QUORVANTIL_TRACE_MODES") != nullptr;

    bool vulkan = psp_render_direct_wanted() != 0;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (start_full_screen()) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    const int w = PSP_DISPLAY_WIDTH * g_scale, h = PSP_DISPLAY_HEIGHT * g_scale;
    SDL_Window* win = SDL_CreateWindow(g_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                       flags | (vulkan ? SDL_WINDOW_VULKAN : 0));
    if (!win && vulkan) {
        psp_log("window: a Vulkan window could not be created (%s); using an ordinary one\n", SDL_GetError());
        vulkan = false;
        win = SDL_CreateWindow(g_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    }
    if (!win) {
        psp_window_note_start_failure("corvandel: cannot open a window: %s\n", SDL_GetError());
        return fail_start();
    }
    g_win = win;
    psp_window_vk_attach(win, vulkan ? 1 : 0);

    if (g_trace_modes) trace_modes();
    const char* trace_path = std::getenv("QUORVANTIL_TRACE_PRESENT");
    if (trace_path && trace_path[0]) g_present_trace.store(std::fopen(trace_path, "w"));

    g_present_state.exchange(0);
    SDL_Thread* present = SDL_CreateThread(psp_present_thread, "psp_present", nullptr);
    if (!present) {
        psp_window_note_start_failure("corvandel: cannot start the present thread: %s\n", SDL_GetError());
        return fail_start();
    }
    while (g_present_state.load() == 0) SDL_Delay(1);
    if (g_present_state.load() < 0) {
        fail_start();
        SDL_WaitThread(present, nullptr);
        return 0;
    }
    g_ready.exchange(1);

    const int joysticks = SDL_NumJoysticks();
    for (int i = 0; i < joysticks; ++i) psp_input_open(i);

    run_loop();

    raise_flag(g_closed);
    SDL_WaitThread(present, nullptr);
    if (FILE* trace = g_present_trace.exchange(nullptr)) std::fclose(trace);
    psp_input_close_all();
    // Nobody may reach the window through the Vulkan services once it is gone.
    psp_window_vk_attach(nullptr, 0);
    g_win = nullptr;
    SDL_DestroyWindow(win);
    return 0;
}

} // namespace

void psp_window_note_start_failure(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    psp_log_kept(g_start_error, sizeof g_start_error, format, ap);
    va_end(ap);
}

const char* psp_window_start_error() { return g_start_error; }

void psp_window_reset_for_tests() {
    g_closed.store(0);
    g_ready.store(0);
    g_refit.store(0);
    g_dirty.store(1);
    g_present_state.store(0);
    g_disp_mode.store(0);
    g_req_disp_mode.store(-1);
    g_esc.store(0);
    g_title = nullptr;
    g_scale = 2;
    g_trace_modes = false;
    g_start_error[0] = '\0';
}

int psp_window_start(const char* title, int scale) {
    g_start_error[0] = '\0';
    if (title) g_title = title;
    // The window size is 480 x scale by 272 x scale; outside 1..4 the
    // product may overflow or give no window at all.
    g_scale = scale < kMinScale ? kMinScale : scale > kMaxScale ? kMaxScale : scale;
    g_closed.exchange(0);
    g_ready.exchange(0);
    SDL_Thread* t = SDL_CreateThread(window_thread, "psp_window", nullptr);
    if (!t) {
        std::snprintf(g_start_error, sizeof g_start_error, "corvandel: cannot start the window thread: %s",
                      SDL_GetError());
        return -1;
    }
    SDL_DetachThread(t);
    while (g_ready.load() == 0) SDL_Delay(1);
    return g_ready.load() == 1 ? 0 : -1;
}

int psp_window_closed() { return g_closed.load() ? 1 : 0; }

void psp_window_request_close() { raise_flag(g_closed); }

int psp_window_take_escape() { return g_esc.exchange(0); }

void psp_window_set_display_mode(unsigned mode) {
    if (mode <= 2) g_req_disp_mode.exchange((int)mode);
}

int psp_window_get_display_mode() { return g_disp_mode.load(); }

int pick_refresh_mode_from(const char* refresh, const SDL_DisplayMode& desktop, const SDL_DisplayMode* modes,
                           int count) {
    if (!refresh || !refresh[0] || std::strcmp(refresh, "native") == 0 || !modes) return -1;
    static const int k60[] = {60};
    static const int k120[] = {120};
    static const int kBoth[] = {60, 120};
    const int* rates = kBoth;
    int n_rates = 2;
    if (std::strcmp(refresh, "60") == 0) rates = k60, n_rates = 1;
    else if (std::strcmp(refresh, "120") == 0) rates = k120, n_rates = 1;
    for (int r = 0; r < n_rates; ++r) {
        int best = -1, best_diff = 0;
        for (int i = 0; i < count; ++i) {
            if (modes[i].w != desktop.w || modes[i].h != desktop.h) continue;
            const int diff = std::abs(modes[i].refresh_rate - rates[r]);
            if (diff <= 1 && (best < 0 || diff < best_diff)) best = i, best_diff = diff;
        }
        if (best >= 0) return best;
    }
    return -1;
}

int pick_refresh_mode(SDL_Window* window, SDL_DisplayMode* mode) {
    const char* refresh = std::getenv("QUORVANTIL_REFRESH");
    if (!refresh || !refresh[0] || std::strcmp(refresh, "native") == 0 || !mode) return 0;
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0) return 0;
    SDL_DisplayMode desk;
    if (SDL_GetDesktopDisplayMode(display, &desk) != 0) return 0;
    const int n = SDL_GetNumDisplayModes(display);
    if (n <= 0) return 0;
    // A mode SDL cannot read stays zero-sized and never matches the desktop.
    std::vector<SDL_DisplayMode> modes((size_t)n, SDL_DisplayMode{});
    for (int i = 0; i < n; ++i) {
        if (SDL_GetDisplayMode(display, i, &modes[(size_t)i]) != 0) modes[(size_t)i] = SDL_DisplayMode{};
    }
    const int k = pick_refresh_mode_from(refresh, desk, modes.data(), n);
    if (k < 0) return 0;
    *mode = modes[(size_t)k];
    return 1;
}
