// The controls record: how the keyboard and raw HID arcade controllers drive
// the eleven arcade slots, how the slots act in menus, and the sync, audio,
// video and save-profile settings the overlay edits. Plain data, copied whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// PSP controller word.
constexpr uint32_t PSP_BTN_SELECT = 0x0001;
constexpr uint32_t PSP_BTN_START = 0x0008;
constexpr uint32_t PSP_BTN_UP = 0x0010;
constexpr uint32_t PSP_BTN_RIGHT = 0x0020;
constexpr uint32_t PSP_BTN_DOWN = 0x0040;
constexpr uint32_t PSP_BTN_LEFT = 0x0080;
constexpr uint32_t PSP_BTN_L = 0x0100;
constexpr uint32_t PSP_BTN_R = 0x0200;
constexpr uint32_t PSP_BTN_TRIANGLE = 0x1000;
constexpr uint32_t PSP_BTN_CIRCLE = 0x2000;
constexpr uint32_t PSP_BTN_CROSS = 0x4000;
constexpr uint32_t PSP_BTN_SQUARE = 0x8000;

// Slots btn1 ... btn9, start, select; slot k is bit k of a slot word.
constexpr int RIVO_SLOT_COUNT = 11;
constexpr int RIVO_PLAY_SLOTS = 9;
constexpr int RIVO_SLOT_START = 9;
constexpr int RIVO_SLOT_SELECT = 10;

// Kinds of HidBind.
enum HidBindKind : int32_t {
    HID_BIND_NONE = 0,
    HID_BIND_BUTTON = 1,    // index 0-63
    HID_BIND_HAT_UP = 2,
    HID_BIND_HAT_DOWN = 3,
    HID_BIND_HAT_LEFT = 4,
    HID_BIND_HAT_RIGHT = 5,
    HID_BIND_AXIS_NEG = 6,  // index 0-7
    HID_BIND_AXIS_POS = 7,  // index 0-7
};

struct HidBind {
    int32_t kind;
    int32_t index;
};

constexpr size_t RIVO_DEVICE_MATCH_SIZE = 256;

struct ControlsConfig {
    int32_t arcade_keyboard;
    int32_t arcade_hid;
    int32_t arcade_hid_auto;
    int32_t kbd_menu_arrows;
    int32_t kbd_trad_in_gameplay;
    int32_t read_live_keyconfig;
    int32_t arcade_start_combo;
    int32_t kbd_key[RIVO_SLOT_COUNT];  // SDL scancodes, 0 = none
    HidBind hid_bind[RIVO_SLOT_COUNT];
    uint32_t menu_btn[RIVO_SLOT_COUNT]; // PSP masks pressed in menus
    char arcade_device_match[RIVO_DEVICE_MATCH_SIZE];
    int32_t audio_offset_ms;  // -150..150
    int32_t visual_offset_ms; // -150..150
    int32_t key_trim_ms;      // 0..50
    int32_t master_volume;    // 0..100
    int32_t audio_buf_ms;     // 10, 16 or 32
    int32_t vsync;
    int32_t display_mode;     // 0 window, 1 borderless, 2 exclusive
    int32_t active_slot;      // 1..5
};

// One row of the fixed slot table.
struct ControlsSlot {
    const char* key;    // key in the slot sections of controls.cfg
    const char* label;  // colour label, padded to eight characters
    int32_t kbd_key;    // default SDL scancode
    uint32_t menu_btn;  // default menu button
    uint32_t lane;      // built-in gameplay lane
};
extern const ControlsSlot k_controls_slots[RIVO_SLOT_COUNT];

void rivo_input_default_config(ControlsConfig* cfg);

// controls.cfg. The loader fills the defaults first: -1 when the file cannot
// be opened, else the number of bad lines and invalid entries.
int rivo_input_load_config(ControlsConfig* cfg, const char* path, int verbose);
// The same parse over size bytes of text already in memory ("(buffer)" in
// its messages): -1 only when the buffer cannot be read.
int rivo_input_parse_config(ControlsConfig* cfg, const char* text, size_t size, int verbose);
// Replaces the file with the whole record: 0, or -1 when nothing could be
// written (no record, no or empty path, a path that names something other
// than a regular file, or the file could not be written); the old file then
// stays as it was.
int rivo_input_save_config(const ControlsConfig* cfg, const char* path);
// The readable dump of the record.
void rivo_input_print_config(const ControlsConfig* cfg, FILE* out);
void rivo_input_format_hid_bind(const HidBind* bind, char* buffer, size_t size);
const char* rivo_input_psp_btn_name(uint32_t mask);

// The reader's helpers. eq_ci: same length and equal after tolower; false
// when either is absent. parse_bool: 1 for 1/true/yes/on, 0 for
// 0/false/no/off (any case); anything else gives 0 with *valid set to 0.
bool eq_ci(const char* text, const char* word);
int parse_bool(const char* text, int* valid);
