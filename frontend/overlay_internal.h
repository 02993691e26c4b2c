// The overlay menu's shared state: the model, pages and actions
// (overlay.cpp), the input hook (overlay_input.cpp), the drawing
// (overlay_draw.cpp) and the self tests (overlay_selftest.cpp).
//
// Threads: the window thread runs the input hook and through it the actions;
// the main thread runs Escape and through it go_back; the present thread
// (and a display capture) draws. The menu state below is guarded by
// g_ov_lock. The lock is held only for short reads and writes of that state,
// never across a call into another module (save profiles, input layer,
// audio mixer, window), because those may wait for the execution baton while
// a guest thread that holds it burns the menu into a capture. The drawing
// works from a copy taken under the lock (overlay_take_view), so it never
// sees a half-written status text or page state.
#pragma once

#include "frontend/controls_config.h"
#include "frontend/save_profiles.h"
#include "frontend/window.h"

#include <atomic>
#include <cstdint>
#include <mutex>

constexpr int OV_PAGES = 10;
constexpr int OV_STATUS_SIZE = 96;
constexpr int OV_CFG_PATH_SIZE = 1024;

struct OverlayItem {
    const char* label;
    uint32_t id;
    uint32_t flags; // 1: value item
    const char* help;
};

struct OverlayPage {
    const OverlayItem* items;
    int count;
};

extern std::mutex g_ov_lock;

// Guarded by g_ov_lock.
extern char g_cfg_path[OV_CFG_PATH_SIZE];
extern ControlsConfig g_ov_cfg;
extern uint32_t g_page;
extern int32_t g_sel;
extern int32_t g_scroll;
extern int32_t g_capture_slot;
extern uint8_t g_capture_hid;
extern int32_t g_save_sel_slot;
extern SaveSlotInfo g_save_info[RIVO_SAVE_SLOTS];
extern uint8_t g_save_del_confirm;
extern char g_status_msg[OV_STATUS_SIZE];
extern uint32_t g_status_ticks;
extern uint32_t g_live_9btn_mask;
// The window counts every Escape press for the main thread as well; set when
// the input hook already cancelled a key capture with that press, so that
// rivo_overlay_on_escape does not act on it a second time.
extern bool g_esc_consumed;

// Input edge and repeat state: window thread only.
extern uint32_t g_prev_nav_bits;
extern uint32_t g_repeat_ticks;
extern uint8_t g_prev_ks[512];
extern uint64_t g_prev_hid_btns;
extern uint8_t g_prev_hid_hat;

// Atomic words.
extern std::atomic<int32_t> g_visual_offset_ms;
extern std::atomic<int32_t> g_open;
extern std::atomic<uint64_t> g_gen;
extern std::atomic<int32_t> g_cfg_dirty;
extern std::atomic<int32_t> g_restart_req;

inline void ov_bump_gen() { g_gen.fetch_add(1); }

// Model (overlay.cpp). Functions without "_locked" take g_ov_lock themselves.
OverlayItem get_page_item(uint32_t page, int index);
// Items of a page as the current profile infos describe it; 0 above page 9.
int page_item_count(uint32_t page);
// List rows a page shows: 7 on pages 0, 2 and 3, else 8.
int page_rows(uint32_t page);
// The page title; page 8's comes formatted into buf.
const char* page_title(uint32_t page, char* buf, size_t size);
void goto_page(uint32_t page);
void go_back();
void set_status(const char* text);
void refresh_save_slots();
// The same for a caller that already holds g_ov_lock; set_status_locked
// leaves the generation to the caller, to raise after releasing the lock.
OverlayItem get_page_item_locked(uint32_t page, int index);
int page_item_count_locked(uint32_t page);
void set_status_locked(const char* text);

// Actions (overlay.cpp).
void activate_item(uint32_t id, int dir, bool shift);
void apply_cfg_live();

// Input hook (overlay_input.cpp).
int overlay_input_cb(const uint8_t* keys, int key_count, const HidDeviceState* hid, int hid_count,
                     uint32_t pad_buttons, uint32_t keymap_buttons);

// Generation hook (overlay.cpp) and draw hook (overlay_draw.cpp).
uint64_t overlay_gen_cb();
int overlay_draw_cb(uint32_t* pixels, int width, int height);

// A consistent copy of everything the drawing shows.
struct OverlayView {
    int open;
    uint32_t page;
    int32_t sel, scroll;
    int32_t capture_slot;
    uint8_t capture_hid;
    int32_t save_sel_slot;
    SaveSlotInfo save_info[RIVO_SAVE_SLOTS];
    uint8_t save_del_confirm;
    char status_msg[OV_STATUS_SIZE];
    uint32_t status_ticks;
    uint32_t live_9btn_mask;
    ControlsConfig cfg;
};
void overlay_take_view(OverlayView* out);
// The item of a page as a view describes it (the model's get_page_item on
// the view's profile state).
OverlayItem view_page_item(const OverlayView& v, uint32_t page, int index);
int view_page_item_count(const OverlayView& v, uint32_t page);

// Drawing (overlay_draw.cpp). Positions are in a virtual 480x272 space
// scaled to the layer.
struct OverlayLayer {
    uint32_t* pixels; // width x height, bytes R, G, B, A, rows without gaps
    int width, height;
};
// Colours as numbers: R in the lowest byte, A in the top one.
void fill_rect(const OverlayLayer& layer, int x, int y, int w, int h, uint32_t colour);
void draw_char(const OverlayLayer& layer, int x, int y, int ch, uint32_t colour);
constexpr int OV_HELP_LINES = 4;
struct OverlayHelpLine {
    int start, length; // characters of the help text
};
// Breaks a help text into the lines the help box shows; their number.
int wrap_help(const char* text, OverlayHelpLine lines[OV_HELP_LINES]);
// The value shown at the right of the item's row ("" for none).
void item_value_text(const OverlayView& v, uint32_t id, char* buf, size_t size);
// The open menu as the view describes it, now_ticks standing for SDL_GetTicks;
// 0 without touching the pixels when the view is closed.
int overlay_draw_view(const OverlayView& v, uint32_t* pixels, int width, int height, uint32_t now_ticks);
