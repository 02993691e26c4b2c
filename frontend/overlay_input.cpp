// The overlay's input hook: while the menu is open it takes every sample,
// keeps the live nine-button mask for the key pages, finishes a running key
// or HID capture, and otherwise turns the sample into menu navigation with
// auto-repeat. It runs on the window thread; the menu state it shares is
// read and written under g_ov_lock, which it releases before an action.
#include "frontend/overlay_internal.h"

#include "frontend/window_internal.h"

#include <SDL.h>

#include <cstring>

namespace {

// Size of g_prev_ks, 512 bytes. Each compare with that array and each copy into it is cut to this
// length, so a longer key array from the caller can't run past its end.
constexpr int kPrevKeys = (int)sizeof g_prev_ks;
// Only these bits auto-repeat. CIRCLE and CROSS act once per press, so holding one can't trigger
// an item or go back again and again.
constexpr uint32_t kDirBits = PSP_BTN_UP | PSP_BTN_RIGHT | PSP_BTN_DOWN | PSP_BTN_LEFT;
constexpr uint32_t kFirstRepeatMs = 350;
constexpr uint32_t kRepeatMs = 110;

// SDL scancodes the hook reads itself.
constexpr int kScanEscape = 41;
constexpr int kScanF9 = 66;
constexpr int kScanF11 = 68;
constexpr int kScanF12 = 69;
constexpr int kScanLShift = 225;
constexpr int kScanRShift = 229;
// Scancodes below this are no keys (0 unknown, 1..3 error codes).
constexpr int kFirstRealKey = 4;

struct KeyNav {
    int scancode;
    uint32_t bits;
};
const KeyNav k_key_nav[] = {
    {82, PSP_BTN_UP},     {81, PSP_BTN_DOWN},   {80, PSP_BTN_LEFT},  {79, PSP_BTN_RIGHT},
    {40, PSP_BTN_CIRCLE}, {44, PSP_BTN_CIRCLE}, {42, PSP_BTN_CROSS},
};

// A new hat direction becomes a binding in this order of preference.
struct HatBind {
    uint8_t bit;
    int32_t kind;
};
const HatBind k_hat_binds[] = {
    {1, HID_BIND_HAT_UP}, {4, HID_BIND_HAT_DOWN}, {8, HID_BIND_HAT_LEFT}, {2, HID_BIND_HAT_RIGHT}};

uint64_t device_buttons(const HidDeviceState& d) { return (uint64_t)d.buttons_hi << 32 | d.buttons_lo; }

bool held(const uint8_t* keys, int key_count, int scancode) {
    return keys && scancode > 0 && scancode < key_count && keys[scancode] != 0;
}

// Builds the mask in which bit i stands for play slot i, set when its key or its HID button is
// down. The buttons of all devices are ORed together first, so a binding holds for whichever
// device reports that button.
uint32_t live_mask_locked(const uint8_t* keys, int key_count, const HidDeviceState* hid, int hid_count) {
    uint64_t hid_held = 0;
    if (hid)
        for (int d = 0; d < hid_count; ++d) hid_held |= device_buttons(hid[d]);
    uint32_t mask = 0;
    for (int i = 0; i < RIVO_PLAY_SLOTS; ++i) {
        const HidBind& b = g_ov_cfg.hid_bind[i];
        // The index must lie in 0..63 before the shift below: shifting a 64-bit value by a
        // negative amount or by 64 and more is undefined.
        const bool by_hid = hid && hid_count > 0 && b.kind == HID_BIND_BUTTON && b.index >= 0 && b.index < 64 &&
                            ((hid_held >> b.index) & 1u) != 0;
        if (held(keys, key_count, g_ov_cfg.kbd_key[i]) || by_hid) mask |= 1u << i;
    }
    return mask;
}

enum class Captured { Nothing, Cancelled, Key, HidButton, HidHat };

// Binds the lowest scancode that is down now but was up in g_prev_ks. The navigation path of
// overlay_input_cb keeps that array current too, so the key that started the capture, say 40 still
// held, is not new and doesn't bind itself.
Captured capture_key_locked(const uint8_t* keys, int key_count) {
    if (!keys) return Captured::Nothing;
    const int n = key_count < kPrevKeys ? key_count : kPrevKeys;
    Captured out = Captured::Nothing;
    for (int k = kFirstRealKey; k < n; ++k) {
        // Stopping at a hot key leaves g_capture_slot set, so the capture goes on waiting. The
        // copy after the loop still records the key as down.
        if (!keys[k] || g_prev_ks[k]) continue;
        // The window's hot keys keep their meaning during a capture.
        if (k == kScanF9 || k == kScanF11 || k == kScanF12) break;
        if (k == kScanEscape) {
            out = Captured::Cancelled;
            g_esc_consumed = true;
        } else {
            g_ov_cfg.kbd_key[g_capture_slot] = k;
            out = Captured::Key;
        }
        g_capture_slot = -1;
        break;
    }
    // Runs for every outcome, also when nothing was bound: a release has to be recorded here
    // before the same key can count as new again.
    if (n > 0) std::memcpy(g_prev_ks, keys, (size_t)n);
    return out;
}

// Merges all devices and looks for bits that were clear in the sample before. With previous
// buttons 0b0001 and current 0b0101, the new bits are 0b0100 and button index 2 is bound. A new
// button wins over a new hat direction.
Captured capture_hid_locked(const HidDeviceState* hid, int hid_count) {
    if (!hid || hid_count <= 0) return Captured::Nothing;
    uint64_t buttons = 0;
    uint8_t hat = 0;
    for (int d = 0; d < hid_count; ++d) {
        buttons |= device_buttons(hid[d]);
        hat |= hid[d].hat;
    }
    const uint64_t new_buttons = buttons & ~g_prev_hid_btns;
    const uint8_t new_hat = (uint8_t)(hat & ~g_prev_hid_hat);
    g_prev_hid_btns = buttons;
    g_prev_hid_hat = hat;
    HidBind& bind = g_ov_cfg.hid_bind[g_capture_slot];
    if (new_buttons) {
        // Counting trailing zeros picks the lowest new button. The builtin is undefined for 0,
        // which the test above rules out.
        bind = {HID_BIND_BUTTON, __builtin_ctzll(new_buttons)};
        g_capture_slot = -1;
        return Captured::HidButton;
    }
    // A diagonal sets two bits at once and the table order decides: a new hat value of 3 holds
    // bits 1 and 2, and binds up rather than right.
    for (const HatBind& h : k_hat_binds) {
        if (!(new_hat & h.bit)) continue;
        bind = {h.kind, 0};
        g_capture_slot = -1;
        return Captured::HidHat;
    }
    return Captured::Nothing;
}

// Call without g_ov_lock: set_status takes it itself, and a std::mutex locked twice by one thread
// is undefined behaviour. Cancelling changes no binding, so it skips apply_cfg_live.
void finish_capture(Captured c) {
    switch (c) {
    case Captured::Nothing: return;
    case Captured::Cancelled: set_status("Captura cancelada."); return;
    case Captured::Key: apply_cfg_live(); set_status("Tecla salva em controls.cfg!"); return;
    case Captured::HidButton: apply_cfg_live(); set_status("Botao HID salvo em controls.cfg!"); return;
    case Captured::HidHat: apply_cfg_live(); set_status("Hat HID salvo em controls.cfg!"); return;
    }
}

// Moves the selection one item up or down, round the ends, and scrolls the
// list so that it stays in view.
void move_selection_locked(bool up) {
    const int count = page_item_count_locked(g_page);
    if (count <= 0) return;
    // Clamped first, since the stored selection may lie outside the current item count.
    int32_t sel = g_sel < 0 ? 0 : g_sel >= count ? count - 1 : g_sel;
    if (up) sel = sel > 0 ? sel - 1 : count - 1;
    else sel = sel < count - 1 ? sel + 1 : 0;
    g_sel = sel;
    // Scrolls by the least amount that shows the selection. With 10 items and 8 rows, going up
    // from item 0 wraps to 9 and sets the scroll to 9 - 8 + 1 = 2; going down from 9 returns both
    // to 0.
    const int rows = page_rows(g_page);
    if (sel < g_scroll) g_scroll = sel;
    else if (sel >= g_scroll + rows) g_scroll = sel - rows + 1 > 0 ? sel - rows + 1 : 0;
}

} // namespace

// Returns 0 while the menu is closed and 1 for every sample while it is open, even one that
// changes nothing.
int overlay_input_cb(const uint8_t* keys, int key_count, const HidDeviceState* hid, int hid_count,
                     uint32_t pad_buttons, uint32_t keymap_buttons) {
    if (!g_open.load()) return 0;

    std::unique_lock<std::mutex> lock(g_ov_lock);
    const uint32_t mask = live_mask_locked(keys, key_count, hid, hid_count);
    bool redraw = false;
    // The mask is stored on every page, but a change asks for a redraw only on pages 2 and 3.
    if (mask != g_live_9btn_mask) {
        g_live_9btn_mask = mask;
        redraw = g_page == 2 || g_page == 3;
    }

    // A running capture uses up the whole sample: it returns before navigation, so the key being
    // bound doesn't also move the menu in that sample.
    if (g_capture_slot >= 0) {
        Captured c = Captured::Nothing;
        if (g_capture_slot < RIVO_SLOT_COUNT) {
            c = g_capture_hid ? capture_hid_locked(hid, hid_count) : capture_key_locked(keys, key_count);
        } else {
            g_capture_slot = -1; // no such slot: nothing to bind
        }
        lock.unlock();
        if (redraw) ov_bump_gen();
        finish_capture(c);
        return 1;
    }

    bool shift = false;
    uint32_t bits = pad_buttons | keymap_buttons;
    if (keys) {
        const int n = key_count < kPrevKeys ? key_count : kPrevKeys;
        if (n > 0) std::memcpy(g_prev_ks, keys, (size_t)n);
        shift = (key_count >= kScanLShift + 1 && keys[kScanLShift]) ||
                (key_count >= kScanRShift + 1 && keys[kScanRShift]);
        for (const KeyNav& k : k_key_nav)
            if (k.scancode < key_count && keys[k.scancode]) bits |= k.bits;
    }
    // Bound play slots steer the menu too, each through the PSP buttons that menu_btn gives it.
    for (int i = 0; i < RIVO_PLAY_SLOTS; ++i)
        if (mask & (1u << i)) bits |= g_ov_cfg.menu_btn[i];

    const uint32_t now = SDL_GetTicks();
    // Only newly set bits act: with UP held and CIRCLE added, action is CIRCLE alone. Any new
    // press also restarts the repeat delay, so a direction pressed at 1000 ms first repeats at
    // 1350 and then about every 110 ms.
    uint32_t action = bits & ~g_prev_nav_bits;
    if (action) {
        g_repeat_ticks = now + kFirstRepeatMs;
    } else if ((bits & kDirBits) && (int32_t)(now - g_repeat_ticks) >= 0) {
        action = bits & kDirBits;
        g_repeat_ticks = now + kRepeatMs;
    }
    g_prev_nav_bits = bits;

    // Vertical movement comes before the other actions, and up wins over down. The generation is
    // raised here in any case, which also covers a pending redraw.
    if (action & (PSP_BTN_UP | PSP_BTN_DOWN)) {
        move_selection_locked((action & PSP_BTN_UP) != 0);
        lock.unlock();
        ov_bump_gen();
        return 1;
    }
    // Copied while the lock is held, because the page and selection may change once it is released
    // for the action.
    const OverlayItem item = get_page_item_locked(g_page, g_sel);
    lock.unlock();
    if (redraw) ov_bump_gen();

    if (action & (PSP_BTN_LEFT | PSP_BTN_RIGHT)) {
        // Left and right change value items only, passing -1 or +1 as the direction; CIRCLE passes
        // 0 for any item.
        if (item.flags) activate_item(item.id, (action & PSP_BTN_LEFT) ? -1 : 1, shift);
    } else if (action & PSP_BTN_CIRCLE) {
        activate_item(item.id, 0, shift);
    } else if (action & PSP_BTN_CROSS) {
        go_back();
    }
    return 1;
}
