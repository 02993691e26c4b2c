// State the window thread shares with the present thread and the input
// sampling. Every flag is a 32-bit atomic word; there is no lock.
#pragma once

#include "frontend/window.h"

#include <atomic>
#include <cstdint>
#include <cstdio>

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

// present.cpp: the body of the present thread "psp_present".
int psp_present_thread(void* unused);

// input_devices.cpp, all on the window thread.
void psp_input_open(int device_index);
void psp_input_remove_hid(SDL_JoystickID id);
void psp_input_remove_controller(SDL_JoystickID id);
void psp_input_sample();
void psp_input_close_all();
// The host-input switch, decided on first use.
int psp_input_host_enabled();
