// The controls record's fixed slot table and its defaults.
#include "frontend/controls_config.h"

#include <cstring>

const ControlsSlot k_controls_slots[RIVO_SLOT_COUNT] = {
    {"btn1", "White L ", 6, PSP_BTN_CROSS, PSP_BTN_LEFT},
    {"btn2", "Yellow L", 9, PSP_BTN_L, PSP_BTN_L},
    {"btn3", "Green L ", 25, PSP_BTN_LEFT, PSP_BTN_DOWN},
    {"btn4", "Blue L  ", 10, PSP_BTN_UP, PSP_BTN_UP},
    {"btn5", "Red     ", 5, PSP_BTN_CIRCLE, PSP_BTN_SQUARE},
    {"btn6", "Blue R  ", 11, PSP_BTN_DOWN, PSP_BTN_TRIANGLE},
    {"btn7", "Green R ", 17, PSP_BTN_RIGHT, PSP_BTN_CROSS},
    {"btn8", "Yellow R", 13, PSP_BTN_R, PSP_BTN_R},
    {"btn9", "White R ", 16, PSP_BTN_TRIANGLE, PSP_BTN_CIRCLE},
    {"start", "Start   ", 40, PSP_BTN_START, PSP_BTN_START},
    {"select", "Select  ", 42, PSP_BTN_SELECT, PSP_BTN_SELECT},
};

static const char k_default_device_match[] = "rivo,ri'vo,gamo2,djdao,dao,yuancon,asc";

void rivo_input_default_config(ControlsConfig* cfg) {
    if (!cfg) return;
    std::memset(cfg, 0, sizeof *cfg);
    cfg->arcade_keyboard = 1;
    cfg->arcade_hid = 1;
    cfg->arcade_hid_auto = 1;
    cfg->kbd_menu_arrows = 1;
    cfg->kbd_trad_in_gameplay = 0;
    cfg->read_live_keyconfig = 1;
    cfg->arcade_start_combo = 0;
    for (int k = 0; k < RIVO_SLOT_COUNT; ++k) {
        cfg->kbd_key[k] = k_controls_slots[k].kbd_key;
        cfg->hid_bind[k] = {HID_BIND_BUTTON, k};
        cfg->menu_btn[k] = k_controls_slots[k].menu_btn;
    }
    static_assert(sizeof k_default_device_match <= RIVO_DEVICE_MATCH_SIZE, "device match default too long");
    std::memcpy(cfg->arcade_device_match, k_default_device_match, sizeof k_default_device_match);
    cfg->audio_offset_ms = 0;
    cfg->visual_offset_ms = 0;
    cfg->key_trim_ms = 0;
    cfg->master_volume = 100;
    cfg->audio_buf_ms = 16;
    cfg->vsync = 1;
    cfg->display_mode = 0;
    cfg->active_slot = 1;
}
