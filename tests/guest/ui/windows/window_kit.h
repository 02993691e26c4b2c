// A message window as its init, reset and load leave it, the game data the
// update reads, the open and close commands as the layer manager's window
// commands do them, and one update per frame with the pad words planted.
#pragma once

#include "windows_kit.h"

namespace win {

constexpr uint32_t W = kWindow;
constexpr uint32_t kWindowKey = 0x1000;
constexpr uint32_t kRecordA = 0xAAA0, kRecordB = 0xBBB0, kResourceKey = 0xCCC0;

inline uint32_t style_at(uint32_t s) { return W + MW_STYLES + STYLE_SIZE * s; }
inline uint32_t button_at(uint32_t s, uint32_t i) { return style_at(s) + WS_BUTTONS + BUTTON_SIZE * i; }
inline uint32_t item_at(uint32_t k) { return W + MW_ITEMS + ITEM_SIZE * k; }
inline uint32_t display() { return w32(W + MW_DISPLAY); }
inline uint32_t choice_state() { return w32(W + MW_CHOICE_STATE); }

inline void make_window(uint32_t phase = 1) {
    kit::fill(W, 0x33A4, 0);
    for (uint32_t k = 0; k < 4; ++k) {
        for (uint32_t off : {0x18u, 0x28u, 0x2Cu}) psp_write_f32(item_at(k) + off, 1.0f);
        psp_write32(item_at(k) + TI_COLOUR, 0xFFFFFFFF);
    }
    for (uint32_t s = 0; s < 3; ++s)
        for (uint32_t i = 0; i < 2; ++i) psp_write_f32(button_at(s, i) + CB_STRETCH, 1.0f);
    psp_write_f32(W + MW_REMEMBERED_HEIGHT, 34.0f);
    psp_write32(W + MW_STYLE, 2);
    psp_write16(W + MW_KEY_A, 1);
    psp_write16(W + MW_KEY_B, 1);
    psp_write32(W + MW_WINDOW_KEY, kWindowKey);
    psp_write32(W + MW_PHASE, phase);
    kit::plant32(MW_TEXT_RECORD_A, {kRecordA, kRecordB, 0, kResourceKey});
    // Heights of the characters: key k uses entry k - 1.
    kit::plant32(MW_HEIGHTS, {1, 3, 0});
}

inline void set_display(uint32_t d, uint32_t s = 0) {
    psp_write32(W + MW_DISPLAY, d);
    psp_write32(W + MW_CHOICE_STATE, s);
    psp_write32(W + 0x3030, 0);
    psp_write32(W + 0x3034, 0);
}

// The open and close commands (as the layer manager's window commands do
// them; the button hiding and restarts they also make are left out).
inline void open_window(uint32_t style) {
    const uint32_t cur = w32(W + MW_STYLE);
    if (display() == 0) {
        psp_write32(W + MW_OLD_FRAME, 0);
        psp_write16(W + MW_WAIT_ELEMENT, h16(style_at(style) + WS_OPEN));
    } else {
        psp_write32(W + MW_OLD_FRAME, style == cur ? 0 : w32(style_at(cur) + WS_FRAME));
        psp_write16(W + MW_WAIT_ELEMENT, h16(style_at(style) + WS_IDLE));
    }
    psp_write32(W + MW_STYLE, style);
    set_display(1, 0);
}
inline void close_window() {
    const uint32_t s = w32(W + MW_STYLE);
    if (w32(W + MW_FLAGS) & MW_CHOICE_MODE) {
        psp_write32(W + MW_CHOICE, 3);
        for (uint32_t i = 0; i < 2; ++i) {
            const uint32_t b = button_at(s, i);
            psp_write16(b + CB_SHOWN, h16(b + CB_DECIDED + 2 * w32(b + CB_HIGHLIGHT)));
        }
        psp_write32(W + MW_CHOICE_STATE, 3);
    } else {
        psp_write16(W + MW_WAIT_ELEMENT, h16(style_at(s) + WS_OPEN));
        set_display(5, 0);
    }
}

// One update with these pad words.
inline void frame(uint32_t pressed = 0, uint32_t repeat = 0) {
    psp_write32(MW_PAD_PRESSED, pressed);
    psp_write32(MW_PAD_REPEAT, repeat);
    g_log.clear();
    call(0x3EDD8, {W});
}

// Text objects of the four items in one resource, by their +0x08 keys.
struct Texts {
    uint32_t resource, name, message, first, second;
};
inline Texts plant_texts() {
    Texts t{};
    t.resource = new_object(0x20);
    g_resources[kResourceKey] = t.resource;
    t.name = plant_text(20.0f);
    t.message = plant_text(100.0f, 2, 0, 0);
    t.first = plant_text(30.0f);
    t.second = plant_text(70.0f);
    const uint32_t objs[4] = {t.name, t.message, t.first, t.second};
    for (uint32_t k = 0; k < 4; ++k) g_entries[{t.resource, kWindowKey + 0x0D + 2 * k}] = objs[k];
    return t;
}

// Runs the build (the window already loading) and the flow frame.
inline void build_window() {
    frame();
    frame();
}

} // namespace win
