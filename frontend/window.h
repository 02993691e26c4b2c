// The window front-end as the runtime sees it.
#pragma once

#include <vulkan/vulkan.h>

#include <SDL.h>

#include <cstdint>

struct HidDeviceState;

// ---------------------------------------------------------------------------
// Window thread (window.cpp)
// ---------------------------------------------------------------------------

// Starts the window thread "psp_window" (which starts the present thread)
// and waits until the window is up: 0, or -1 when it could not open.
int psp_window_start(const char* title, int scale);
// Why the last start failed, as the runtime log has it without its newline
// ("corvandel: SDL_Init: ..."), or "" when no cause was recorded.
const char* psp_window_start_error();
int psp_window_closed();
void psp_window_request_close();
int psp_window_take_escape();
// 0 windowed, 1 borderless full screen, 2 exclusive full screen; larger
// values are ignored.
void psp_window_set_display_mode(unsigned mode);
int psp_window_get_display_mode();
// 1 with the display mode for exclusive full screen in *mode, else 0.
int pick_refresh_mode(SDL_Window* window, SDL_DisplayMode* mode);
// The choice itself over a desktop mode and the display's modes, with the
// QUORVANTIL_REFRESH value (null = unset); -1 when none fits, else the
// index of the chosen mode.
int pick_refresh_mode_from(const char* refresh, const SDL_DisplayMode& desktop,
                           const SDL_DisplayMode* modes, int count);

// ---------------------------------------------------------------------------
// Keymap of the emulated pad (keymap.cpp)
// ---------------------------------------------------------------------------

const char* psp_window_action_name(unsigned index);
int act_index(const char* name);
int psp_window_key_name(const char* action, char* buffer, size_t size);
// 0 bound, -1 invalid, -2 reserved key.
int psp_window_set_key(const char* action, const char* key);
// Resets to the defaults, then applies the list; the number of refused entries.
int psp_window_set_keymap(const char* list);
uint32_t psp_window_keymap_bits(const uint8_t* state, int alt, int* dir, uint32_t* trig);

// ---------------------------------------------------------------------------
// Input devices and sampling (input_devices.cpp)
// ---------------------------------------------------------------------------

using PspJoyClassifier = int (*)(const char* name, uint16_t vendor, uint16_t product, int is_gc,
                                 int buttons);
using PspInputHook = void (*)(const uint8_t* keys, int key_count, int alt, const HidDeviceState* hid,
                              int hid_count, uint32_t pad_buttons, uint32_t keymap_buttons,
                              uint32_t* buttons, uint8_t* stick_x, uint8_t* stick_y,
                              int32_t* triggers, int32_t* stick_moved);
using PspHotkeyCallback = void (*)(int scancode);
void psp_window_set_joy_classifier(PspJoyClassifier classifier);
void psp_window_set_input_hook(PspInputHook hook);
void psp_window_set_hotkey_callback(PspHotkeyCallback callback);

// ---------------------------------------------------------------------------
// Present thread and overlay layer (present.cpp)
// ---------------------------------------------------------------------------

using PspOverlayDraw = int (*)(uint32_t* pixels, int width, int height);
using PspOverlayGen = uint64_t (*)();
void psp_window_set_overlay(PspOverlayDraw draw);
void psp_window_set_overlay_gen(PspOverlayGen gen);
uint64_t psp_window_overlay_gen();
int psp_window_overlay_needs_frame();
int psp_window_overlay_rects(void* rects, int capacity);

// (present.cpp) Blends the overlay's open menu over a width x height RGBA8 buffer through
// the hook the overlay installs; 1 when it drew, 0 when it did not (overlay
// closed or no hook installed).
int psp_window_overlay_apply(uint32_t* pixels, int width, int height);

// ---------------------------------------------------------------------------
// Vulkan window services (window_vulkan.cpp)
// ---------------------------------------------------------------------------

// Vulkan services of the window. Without a window created for Vulkan the
// renderer gets: flag 0, no extensions and no surface (-1), a drawable of
// 0 x 0 and the error text "no error".
int psp_window_vk_flagged();
const char* psp_window_vk_error();
// Up to *count instance-extension names a surface on the window needs; 0 with
// *count set to the number found, -1 without a Vulkan window or when they do
// not fit.
int psp_window_vk_extensions(const char** names, unsigned* count);
// A surface on the window, owned by the caller; 0 or -1.
int psp_window_vk_surface(VkInstance instance, VkSurfaceKHR* surface);
void psp_window_vk_drawable(int* width, int* height);
// The renderer's direct-present outcome: 1 live, -1 not; read by the
// present thread.
void psp_window_direct_state(int state);
int psp_window_direct_state_get();
// The window thread hands over its window and whether it was created with
// the Vulkan flag (direct state back to 0).
void psp_window_vk_attach(SDL_Window* window, int vulkan_flag);
