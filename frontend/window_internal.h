// State the window thread shares with the present thread and the input
// sampling. Every flag is a 32-bit atomic word; the one lock guards the
// window's mode against the renderer.
#pragma once

#include "frontend/window.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>

// The device record handed to the input hook, one per open raw HID device.
struct HidDeviceState {
    int32_t instance_id;
    uint16_t vendor;
    uint16_t product;
    char name[128];
    int32_t buttons;
    int32_t axes_count;
    int32_t hats;
    uint32_t buttons_lo; // buttons 0..31
    uint32_t buttons_hi; // buttons 32..63
    uint8_t hat;         // hat 0: up 1, right 2, down 4, left 8
    int16_t axes[8];
};
constexpr int PSP_HID_SLOTS = 8;
constexpr int PSP_PAD_SLOTS = 4;

// window.cpp
extern SDL_Window* g_win;
extern std::atomic<int> g_closed;
extern std::atomic<int> g_ready;
extern std::atomic<int> g_refit;
extern std::atomic<int> g_dirty;
extern std::atomic<int> g_present_state;
extern std::atomic<int> g_disp_mode;
// Open when QUORVANTIL_TRACE_PRESENT names a file; written by both threads,
// one whole line per write.
extern std::atomic<FILE*> g_present_trace;
// Held by the window thread around every change of the window's mode or
// size, and by the present thread around its renderer's set-up, each
// frame's render-and-present and the teardown: SDL's renderers and the GL
// driver do not survive the window changing under a frame. Event pumping
// stays outside it, and neither thread waits for the other while holding it.
// Never destroyed, so a thread still running at exit can use it.
extern std::mutex& g_win_lock;

// Logs why the window could not start and keeps the line for
// psp_window_start_error.
void psp_window_note_start_failure(const char* format, ...) __attribute__((format(printf, 1, 2)));

// present.cpp: the body of the present thread "psp_present".
int psp_present_thread(void* unused);

// present.cpp: the overlay layer the present thread keeps between overlay
// generations. Plane a ends as the overlay premultiplied by its coverage
// with the coverage as alpha; plane b is scratch. Box ends are exclusive.
struct PresentLayer {
    uint32_t* a;
    uint32_t* b;
    int w, h;
    uint64_t gen;
    int drawn;
    int x0, y0, x1, y1;
};
// Turns plane a (overlay drawn on transparent black) and plane b (drawn on
// opaque white) into the layer and its box; an empty box clears drawn.
void psp_present_layer_merge(PresentLayer* layer);
// Blends the layer's box over a frame of the layer's size, exact rounding.
void psp_present_layer_blend(const PresentLayer* layer, uint32_t* frame);
// The whole factor of the intermediate texture for an ow x oh output of a
// w x h frame; 0 when the frame is copied straight to the window.
int psp_present_sharp_factor(int ow, int oh, int w, int h);
// Test-only: called on the present thread after every present of the copy
// path with the renderer and the sequence shown. The software renderer keeps
// the presented picture, so SDL_RenderReadPixels there reads what was shown.
using PspPresentProbe = void (*)(SDL_Renderer* renderer, uint32_t seq);
void psp_present_set_probe(PspPresentProbe probe);

// input_devices.cpp, all on the window thread.
void psp_input_open(int device_index);
void psp_input_remove_hid(SDL_JoystickID id);
void psp_input_remove_controller(SDL_JoystickID id);
void psp_input_sample();
void psp_input_close_all();
// For tests: closes every device, clears the hooks and forgets the host-input
// and trace switches and the last traced sample.
void psp_input_reset_for_tests();
// For tests, with no window thread running: the flags, the display mode and
// its request, the Escape count and the start error as at program start.
void psp_window_reset_for_tests();
// Hands a hot key (SDL scancode) to the registered hot-key callback, if any.
void psp_input_hotkey(int scancode);
// The host-input switch, decided on first use.
int psp_input_host_enabled();
