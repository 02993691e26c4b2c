// The input layer: the installed controls record, the arcade mode override,
// the overlay's input hook and the merge of one input sample into the PSP
// button word.
//
// The record is copied in and out by the overlay (window and main threads)
// while the window thread evaluates samples, so it lives behind one mutex;
// the hook evaluates under it, which also covers the anti-ghosting cells
// that install resets. The lock is held only for the fixed-size merge and
// never while a hook or probe runs, so those may call back in.
#include "frontend/input.h"

#include "frontend/window_internal.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_cfg_lock;
ControlsConfig g_cfg{};            // guarded by g_cfg_lock
// -1 means no sample has been judged yet, so the first one cannot count as a switch between menu
// and play.
int32_t g_prev_gameplay = -1;      // guarded by g_cfg_lock
// Slots that were held when menu and play switched; each is ignored until it is released.
uint32_t g_masked_slots = 0;       // guarded by g_cfg_lock

std::atomic<RivoOverlayInputHook> g_overlay_input_hook{nullptr};
std::atomic<int> g_mode{0};

// About half of an axis's travel; exactly 16000 is not yet a press.
constexpr int kAxisThreshold = 16000;
constexpr int32_t kReturn = 40;
constexpr int32_t kKeypadEnter = 88;

// The cast matters: isspace is undefined for a negative char.
bool is_blank(char c) { return std::isspace((unsigned char)c) != 0; }

// Case-insensitive substring test; token is not empty.
bool contains_ci(const char* text, const char* token) {
    // The token is tried at every start position. Text that runs out in mid-match leaves i below
    // n, so it does not count.
    const size_t n = std::strlen(token);
    for (; *text; ++text) {
        size_t i = 0;
        while (i < n && text[i] &&
               std::tolower((unsigned char)text[i]) == std::tolower((unsigned char)token[i]))
            ++i;
        if (i == n) return true;
    }
    return false;
}

bool equal_ci(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower((unsigned char)*a) != std::tolower((unsigned char)*b)) return false;
    // True only if both strings ended together, so "ab" does not equal "abc".
    return *a == *b;
}

bool bind_pressed(const HidBind& bind, const HidDeviceState& dev) {
    const int32_t idx = bind.index;
    switch (bind.kind) {
    case HID_BIND_BUTTON:
        // Checked before the shift, since a negative or too large shift is undefined. Index 35
        // tests bit 3 of buttons_hi.
        if (idx < 0 || idx > 63) return false;
        return ((idx < 32 ? dev.buttons_lo >> idx : dev.buttons_hi >> (idx - 32)) & 1u) != 0;
    // The hat is a bit set, so a diagonal presses two binds: 3 is up and right together.
    case HID_BIND_HAT_UP: return (dev.hat & 1) != 0;
    case HID_BIND_HAT_DOWN: return (dev.hat & 4) != 0;
    case HID_BIND_HAT_LEFT: return (dev.hat & 8) != 0;
    case HID_BIND_HAT_RIGHT: return (dev.hat & 2) != 0;
    case HID_BIND_AXIS_NEG: return idx >= 0 && idx < 8 && dev.axes[idx] < -kAxisThreshold;
    case HID_BIND_AXIS_POS: return idx >= 0 && idx < 8 && dev.axes[idx] > kAxisThreshold;
    default: return false;
    }
}

} // namespace

void rivo_input_layer_reset_for_tests() {
    {
        std::lock_guard<std::mutex> lock(g_cfg_lock);
        g_cfg = ControlsConfig{};
        g_prev_gameplay = -1;
        g_masked_slots = 0;
    }
    g_overlay_input_hook.store(nullptr);
    g_mode.store(0);
}

void rivo_input_install(const ControlsConfig* cfg) {
    {
        std::lock_guard<std::mutex> lock(g_cfg_lock);
        // A null record keeps the current one, but the anti-ghosting cells are still cleared and
        // the callbacks still registered.
        if (cfg) g_cfg = *cfg;
        g_prev_gameplay = -1;
        g_masked_slots = 0;
    }
    psp_window_set_joy_classifier(cb_classify_joy);
    psp_window_set_input_hook(cb_input_hook);
    psp_window_set_hotkey_callback(cb_hotkey);
}

void rivo_input_get_config(ControlsConfig* out) {
    if (!out) return;
    std::lock_guard<std::mutex> lock(g_cfg_lock);
    *out = g_cfg;
}

// Unlike install, this leaves the anti-ghosting cells alone, so a masked slot stays masked across
// a settings change.
void rivo_input_update_config(const ControlsConfig* cfg) {
    if (!cfg) return;
    std::lock_guard<std::mutex> lock(g_cfg_lock);
    g_cfg = *cfg;
}

void rivo_input_set_overlay_hook(RivoOverlayInputHook hook) {
    // Pairs with the acquire load in cb_input_hook: what the caller wrote before setting the hook
    // is visible when it runs.
    g_overlay_input_hook.store(hook, std::memory_order_release);
}

// Takes the lock itself, so it must not be called with g_cfg_lock held; the mutex is not
// recursive.
int rivo_input_live_keyconfig() {
    std::lock_guard<std::mutex> lock(g_cfg_lock);
    return g_cfg.read_live_keyconfig;
}

int rivo_input_get_mode() { return g_mode.load(); }
void rivo_input_set_mode(int mode) { g_mode.exchange(mode); }

int rivo_input_classify_device(const ControlsConfig* cfg, const char* name, uint16_t vendor, uint16_t product,
                               int is_gc, int buttons) {
    // arcade_hid switches everything off. After that a match in the comma-separated list accepts
    // even a device SDL knows as a controller, and the automatic rule comes last.
    if (!cfg || !cfg->arcade_hid) return 0;
    // The record may come from anywhere: never read past its text field.
    const size_t len = strnlen(cfg->arcade_device_match, RIVO_DEVICE_MATCH_SIZE - 1);
    if (len > 0) {
        char ids[16];
        // Lower-case hex padded to four digits, so 0x0AB1 and 0x2 give "0ab1:0002". An id token
        // must match in full, a name token anywhere in the name.
        std::snprintf(ids, sizeof ids, "%04x:%04x", vendor, product);
        char match[RIVO_DEVICE_MATCH_SIZE];
        // Copied because the loop below cuts the list up in place by writing terminators.
        std::memcpy(match, cfg->arcade_device_match, len);
        match[len] = '\0';
        const bool named = name && name[0] != '\0';
        char* token = match;
        for (;;) {
            char* end = std::strchr(token, ',');
            const bool last = end == nullptr;
            if (last) end = token + std::strlen(token);
            *end = '\0';
            while (is_blank(*token)) ++token;
            char* tail = end;
            while (tail > token && is_blank(tail[-1])) --tail;
            *tail = '\0';
            // An empty token, as from a doubled comma, must be skipped: contains_ci would find it
            // in every non-empty name.
            if (*token != '\0') {
                if (equal_ci(token, ids)) return 1;
                if (named && contains_ci(name, token)) return 1;
            }
            if (last) break;
            token = end + 1;
        }
    }
    // Eight buttons are not enough; nine are.
    return cfg->arcade_hid_auto && !is_gc && buttons > 8 ? 1 : 0;
}

uint32_t rivo_input_eval_pure(const ControlsConfig* cfg, const uint8_t* keys, int key_count, int alt,
                              const HidDeviceState* hid, int hid_count, uint32_t pad_buttons,
                              uint32_t keymap_buttons, int gameplay, const uint32_t* lanes,
                              int32_t* prev_gameplay, uint32_t* masked_slots) {
    // Without a record there are no binds to apply, so both traditional sources pass through.
    if (!cfg) return pad_buttons | keymap_buttons;
    uint32_t pressed = 0;

    if (keys && key_count > 0 && cfg->arcade_keyboard) {
        for (int k = 0; k < RIVO_SLOT_COUNT; ++k) {
            const int32_t s = cfg->kbd_key[k];
            // Zero is SDL's unknown scancode and serves as unbound.
            if (s <= 0 || s >= key_count || !keys[s]) continue;
            // Alt with either Enter key does not press the start slot; the same key bound to
            // another slot still counts.
            if (alt && k == RIVO_SLOT_START && (s == kReturn || s == kKeypadEnter)) continue;
            pressed |= 1u << k;
        }
    }

    if (hid && hid_count > 0 && cfg->arcade_hid) {
        const int count = hid_count < PSP_HID_SLOTS ? hid_count : PSP_HID_SLOTS;
        for (int d = 0; d < count; ++d)
            for (int k = 0; k < RIVO_SLOT_COUNT; ++k)
                if (bind_pressed(cfg->hid_bind[k], hid[d])) pressed |= 1u << k;
    }

    constexpr uint32_t kCombo = (1u << 0) | (1u << 8);
    // Both bits must be set, hence the comparison with the whole mask. Slots 0 and 8 stay pressed
    // as well, so their own buttons go out with Start.
    if (cfg->arcade_start_combo && (pressed & kCombo) == kCombo) pressed |= 1u << RIVO_SLOT_START;

    uint32_t effective = pressed;
    if (prev_gameplay && masked_slots) {
        // A slot held across the switch would otherwise press its new button at once. With slots 0
        // and 3 held, pressed and mask are 0x9 and nothing gets through; releasing 3 shrinks the
        // mask to 0x1, and pressing it again gives 0x8.
        if (*prev_gameplay >= 0 && *prev_gameplay != gameplay) *masked_slots = pressed;
        *prev_gameplay = gameplay;
        *masked_slots &= pressed;
        effective = pressed & ~*masked_slots;
    }

    // Pad buttons bypass the slots, so neither the mask nor the mode affects them.
    uint32_t out = pad_buttons;
    if (gameplay) {
        for (int k = 0; k < RIVO_PLAY_SLOTS; ++k)
            if (effective & (1u << k)) out |= lanes ? lanes[k] : k_controls_slots[k].lane;
        if (effective & (1u << RIVO_SLOT_START)) out |= PSP_BTN_START;
        if (effective & (1u << RIVO_SLOT_SELECT)) out |= PSP_BTN_SELECT;
        // Keeps a key bound to a lane from also pressing its traditional button during play.
        const bool start_select_only = cfg->arcade_keyboard && !cfg->kbd_trad_in_gameplay;
        out |= start_select_only ? keymap_buttons & (PSP_BTN_START | PSP_BTN_SELECT) : keymap_buttons;
    } else {
        // In menus all slots, start and select included, go through the configurable menu_btn
        // table.
        for (int k = 0; k < RIVO_SLOT_COUNT; ++k)
            if (effective & (1u << k)) out |= cfg->menu_btn[k];
        // Here the keymap is dropped whole, its Start and Select too.
        if (!(cfg->arcade_keyboard && !cfg->kbd_menu_arrows)) out |= keymap_buttons;
    }
    return out;
}

int cb_classify_joy(const char* name, uint16_t vendor, uint16_t product, int is_gc, int buttons) {
    std::lock_guard<std::mutex> lock(g_cfg_lock);
    return rivo_input_classify_device(&g_cfg, name, vendor, product, is_gc, buttons);
}

void cb_input_hook(const uint8_t* keys, int key_count, int alt, const HidDeviceState* hid, int hid_count,
                   uint32_t pad_buttons, uint32_t keymap_buttons, uint32_t* buttons, uint8_t* stick_x,
                   uint8_t* stick_y, int32_t* triggers, int32_t* stick_moved) {
    if (RivoOverlayInputHook overlay = g_overlay_input_hook.load(std::memory_order_acquire)) {
        // The overlay took the sample, so the game gets a neutral pad. The anti-ghosting cells
        // keep their earlier values.
        if (overlay(keys, key_count, hid, hid_count, pad_buttons, keymap_buttons)) {
            if (buttons) *buttons = 0;
            if (stick_x) *stick_x = 128;
            if (stick_y) *stick_y = 128;
            if (triggers) *triggers = 0;
            if (stick_moved) *stick_moved = 0;
            return;
        }
    }
    const int mode = g_mode.load();
    // A forced mode skips the memory probe.
    const int gameplay = mode == 1 ? 1 : mode == 2 ? 0 : rivo_input_is_gameplay_active();
    uint32_t lanes[RIVO_PLAY_SLOTS];
    // Must come before the lock: it calls rivo_input_live_keyconfig, which takes the same mutex
    // and would deadlock.
    rivo_input_get_lane_masks(lanes);

    std::lock_guard<std::mutex> lock(g_cfg_lock);
    const uint32_t out = rivo_input_eval_pure(&g_cfg, keys, key_count, alt, hid, hid_count, pad_buttons,
                                              keymap_buttons, gameplay, lanes, &g_prev_gameplay,
                                              &g_masked_slots);
    // Only the button word is replaced; stick and triggers stay as the caller set them.
    if (buttons) *buttons = out;
}
