// A message window as its init, reset and load leave it, the game data the
// update reads, the open and close commands as the layer manager's window
// commands do them, and one update per frame with the pad words planted.
#pragma once

#include "windows_kit.h"

namespace win {

constexpr uint32_t W = kWindow;
constexpr uint32_t kWindowKey = 0x1000;
constexpr uint32_t kRecordA = 0xAAA0, kRecordB = 0xBBB0, kResourceKey = 0xCCC0;

inline uint32_t style_at(uint32_t s) {
    return W + ui_layers::message_window::STYLES + ui_layers::frame_style::SIZE * s;
}
inline uint32_t button_at(uint32_t s, uint32_t i) {
    return style_at(s) + ui_layers::frame_style::CHOICE_A + ui_layers::choice_part::SIZE * i;
}
inline uint32_t item_at(uint32_t k) { return W + ui_layers::message_window::LINES + ui_layers::text_line::SIZE * k; }
inline uint32_t display() { return w32(W + ui_layers::message_window::STATE); }
inline uint32_t choice_state() { return w32(W + ui_layers::message_window::SUBSTATE); }

inline void make_window(uint32_t phase = 1) {
    kit::fill(W, 0x33A4, 0);
    for (uint32_t k = 0; k < 4; ++k) {
        for (uint32_t off : {0x18u, 0x28u, 0x2Cu}) psp_write_f32(item_at(k) + off, 1.0f);
        psp_write32(item_at(k) + ui_layers::text_line::COLOUR, 0xFFFFFFFF);
    }
    for (uint32_t s = 0; s < 3; ++s)
        for (uint32_t i = 0; i < 2; ++i) psp_write_f32(button_at(s, i) + ui_layers::choice_part::STRETCH, 1.0f);
    psp_write_f32(W + ui_layers::message_window::REMEMBERED_HEIGHT, 34.0f);
    psp_write32(W + ui_layers::message_window::STYLE, 2);
    psp_write16(W + ui_layers::message_window::SLOT_RECORD, 1);
    psp_write16(W + ui_layers::message_window::SLOT_RECORD_B, 1);
    psp_write32(W + ui_layers::message_window::KEY_BASE, kWindowKey);
    psp_write32(W + ui_layers::message_window::LOAD_STEP, phase);
    kit::plant32(shell::globals::BOOT_HANDLES, {kRecordA, kRecordB, 0, kResourceKey});
    // Heights of the characters: key k uses entry k - 1.
    kit::plant32(MW_HEIGHTS, {1, 3, 0});
}

inline void set_display(uint32_t d, uint32_t s = 0) {
    psp_write32(W + ui_layers::message_window::STATE, d);
    psp_write32(W + ui_layers::message_window::SUBSTATE, s);
    psp_write32(W + 0x3030, 0);
    psp_write32(W + 0x3034, 0);
}

// The open and close commands (as the layer manager's window commands do
// them; the button hiding and restarts they also make are left out).
inline void open_window(uint32_t style) {
    const uint32_t cur = w32(W + ui_layers::message_window::STYLE);
    if (display() == 0) {
        psp_write32(W + ui_layers::message_window::PREVIOUS, 0);
        psp_write16(W + ui_layers::message_window::FRAME_ELEMENT,
                    h16(style_at(style) + ui_layers::frame_style::ELEMENT));
    } else {
        psp_write32(W + ui_layers::message_window::PREVIOUS,
                    style == cur ? 0 : w32(style_at(cur) + ui_layers::frame_style::FRAME));
        psp_write16(W + ui_layers::message_window::FRAME_ELEMENT,
                    h16(style_at(style) + ui_layers::frame_style::ELEMENT2));
    }
    psp_write32(W + ui_layers::message_window::STYLE, style);
    set_display(1, 0);
}
inline void close_window() {
    const uint32_t s = w32(W + ui_layers::message_window::STYLE);
    if (w32(W + ui_layers::message_window::FLAGS) & ui_layers::message_window::FLAG_CHOICE) {
        psp_write32(W + ui_layers::message_window::ANSWER, 3);
        for (uint32_t i = 0; i < 2; ++i) {
            const uint32_t b = button_at(s, i);
            psp_write16(b + ui_layers::choice_part::SHOWN,
                        h16(b + ui_layers::choice_part::ROW2 + 2 * w32(b + ui_layers::choice_part::SELECTOR)));
        }
        psp_write32(W + ui_layers::message_window::SUBSTATE, 3);
    } else {
        psp_write16(W + ui_layers::message_window::FRAME_ELEMENT, h16(style_at(s) + ui_layers::frame_style::ELEMENT));
        set_display(5, 0);
    }
}

// One update with these pad words.
inline void frame(uint32_t pressed = 0, uint32_t repeat = 0) {
    psp_write32(sys::globals::PAD_PRESSED, pressed);
    psp_write32(sys::globals::PAD_REPEAT, repeat);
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
