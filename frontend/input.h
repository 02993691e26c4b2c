// The input layer: turns the keyboard, the traditional controllers and raw
// HID arcade controllers into the one PSP button word of the emulated pad,
// through the eleven arcade slots of the installed controls record.
#pragma once

#include "frontend/controls_config.h"
#include "frontend/window.h"

#include <cstdint>

// The overlay's input hook: non-zero when the overlay has taken the sample.
using RivoOverlayInputHook = int (*)(const uint8_t* keys, int key_count, const HidDeviceState* hid,
                                     int hid_count, uint32_t pad_buttons, uint32_t keymap_buttons);

// Installs the record and registers the classifier, the input hook and the
// hot-key callback with the window. Call before the window starts.
void rivo_input_install(const ControlsConfig* cfg);
void rivo_input_get_config(ControlsConfig* out);
// Replaces the installed record; the next sample uses it.
void rivo_input_update_config(const ControlsConfig* cfg);
void rivo_input_set_overlay_hook(RivoOverlayInputHook hook);
// For tests: an empty controls record, no overlay hook, no mode override and
// fresh anti-ghosting cells.
void rivo_input_layer_reset_for_tests();

// Arcade mode override: 0 auto, 1 force gameplay, 2 force menu; any other
// value acts as 0.
int rivo_input_get_mode();
void rivo_input_set_mode(int mode);
// read_live_keyconfig of the installed record, without copying the record.
int rivo_input_live_keyconfig();

// 1 when the joystick is to be driven as a raw HID arcade controller.
int rivo_input_classify_device(const ControlsConfig* cfg, const char* name, uint16_t vendor, uint16_t product,
                               int is_gc, int buttons);

// One sample merged into the PSP button word; depends only on its arguments.
// keys is SDL's key-state array (or null) of key_count entries; lanes holds
// nine masks. Null cells turn anti-ghosting off.
uint32_t rivo_input_eval_pure(const ControlsConfig* cfg, const uint8_t* keys, int key_count, int alt,
                              const HidDeviceState* hid, int hid_count, uint32_t pad_buttons,
                              uint32_t keymap_buttons, int gameplay, const uint32_t* lanes,
                              int32_t* prev_gameplay, uint32_t* masked_slots);

// The callbacks registered with the window.
int cb_classify_joy(const char* name, uint16_t vendor, uint16_t product, int is_gc, int buttons);
void cb_input_hook(const uint8_t* keys, int key_count, int alt, const HidDeviceState* hid, int hid_count,
                   uint32_t pad_buttons, uint32_t keymap_buttons, uint32_t* buttons, uint8_t* stick_x,
                   uint8_t* stick_y, int32_t* triggers, int32_t* stick_moved);
void cb_hotkey(int scancode);

// Game-state probes: 1 while a song is played (not paused, not leaving),
// else 0; and the PSP button each of the nine play slots presses in play.
int rivo_input_is_gameplay_active();
void rivo_input_get_lane_masks(uint32_t lanes[RIVO_PLAY_SLOTS]);
// For tests: the scene trace switch is read again and the next reading is
// traced as the first one is.
void rivo_input_probes_reset_for_tests();

// --list-controllers (monitor_sec 0) and --monitor-hid <sec>: the process
// exit code.
int rivo_input_list_controllers(const ControlsConfig* cfg, int monitor_sec);
// --test-controls with the controls.cfg path it would use (or null): the
// process exit code, 1 when a check failed.
int rivo_input_run_self_tests(const char* controls_path);
