// Keymap of the emulated pad: sixteen pad actions, each bound to one
// keyboard scancode. Written by the main thread before the game starts and
// read by the window thread on every input sample, so every entry is its
// own atomic word and nothing takes a lock.
#include "frontend/window.h"

#include "frontend/controls_config.h"

#include <atomic>
#include <cctype>
#include <cstring>

namespace {

// Turns a keyboard state array into pad button bits, a stick direction and trigger flags through
// sixteen bindings of an action to a scancode. The index of an action ties together its name, its
// default, its pad bit and its entry in g_keys, so the tables must keep the same order.
// psp_window_set_keymap resets the bindings and passes each action=key entry to
// psp_window_set_key, which swaps keys so that two actions do not share one.
// psp_window_keymap_bits then just reads the result.
constexpr int kActions = 16;
constexpr int kStart = 10;
constexpr int kStickLeft = 12;
constexpr int kStickRight = 13;
constexpr int kTriggerLeft = 14;
constexpr int kTriggerRight = 15;

constexpr uint32_t kReturn = 40;
constexpr uint32_t kKeypadEnter = 88;

static const char* const k_act_name[kActions] = {
    "up", "down", "left", "right", "cross", "circle", "square", "triangle",
    "l", "r", "start", "select", "stick_left", "stick_right", "trigger_left", "trigger_right",
};

// Must hold the same scancodes that g_keys starts with, or a reset would give another map than
// startup does. The two zeros leave the triggers unbound.
static const uint32_t k_def[kActions] = {82, 81, 80, 79, 29, 27, 4, 22, 20, 26, 40, 42, 8, 21, 0, 0};

// Pad bits of actions 0..11; the stick and trigger actions have effects of
// their own.
static const uint32_t k_act_bit[12] = {
    PSP_BTN_UP,     PSP_BTN_DOWN,     PSP_BTN_LEFT, PSP_BTN_RIGHT, PSP_BTN_CROSS, PSP_BTN_CIRCLE,
    PSP_BTN_SQUARE, PSP_BTN_TRIANGLE, PSP_BTN_L,    PSP_BTN_R,     PSP_BTN_START, PSP_BTN_SELECT,
};

// Hot keys of the window: Escape, F9, F11, F12.
static const uint32_t k_reserved[] = {41, 66, 68, 69};

std::atomic<uint32_t> g_keys[kActions] = {82, 81, 80, 79, 29, 27, 4, 22, 20, 26, 40, 42, 8, 21, 0, 0};

bool reserved(uint32_t s) {
    for (uint32_t r : k_reserved)
        if (s == r) return true;
    return false;
}

// Scancode 0 means unbound and does not count as held. The upper bound keeps the index inside
// state, which must have SDL_NUM_SCANCODES entries.
bool held(const uint8_t* state, uint32_t s) { return s != 0 && s < SDL_NUM_SCANCODES && state[s] != 0; }

// Copies at most max characters of [begin, end) into out (max + 1 bytes).
void copy_cut(char* out, size_t max, const char* begin, const char* end) {
    size_t n = (size_t)(end - begin);
    if (n > max) n = max;
    std::memcpy(out, begin, n);
    out[n] = '\0';
}

} // namespace

const char* psp_window_action_name(unsigned index) { return index < kActions ? k_act_name[index] : nullptr; }

int act_index(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < kActions; ++i)
        if (std::strcmp(name, k_act_name[i]) == 0) return i;
    return -1;
}

int psp_window_key_name(const char* action, char* buffer, size_t size) {
    // A null buffer is handled as size 0, which returns below before size - 1 could wrap round.
    if (!buffer) size = 0;
    const int i = act_index(action);
    if (i < 0) {
        if (size > 0) buffer[0] = '\0';
        return -1;
    }
    if (size == 0) return 0;
    const uint32_t s = g_keys[i].load();
    const char* name = s ? SDL_GetKeyName(SDL_GetKeyFromScancode((SDL_Scancode)s)) : nullptr;
    if (!name || name[0] == '\0') name = "none";
    // Tested on the full name, before any cutting: Return cut to R must keep its capital, while
    // the letter key Z is reported as z.
    const bool one_capital = name[0] >= 'A' && name[0] <= 'Z' && name[1] == '\0';
    copy_cut(buffer, size - 1, name, name + std::strlen(name));
    if (one_capital) buffer[0] = (char)std::tolower((unsigned char)buffer[0]);
    return 0;
}

int psp_window_set_key(const char* action, const char* key) {
    const int i = act_index(action);
    if (i < 0) return -1;
    uint32_t s = 0;
    if (key) {
        // A comma separates the entries of a keymap list, so it cannot be part of a key name.
        if (std::strchr(key, ',')) return -1;
        if (key[0] != '\0' && std::strcmp(key, "none") != 0) {
            const SDL_Keycode code = SDL_GetKeyFromName(key);
            if (code == SDLK_UNKNOWN) return -1;
            s = (uint32_t)SDL_GetScancodeFromKey(code);
            if (s == 0) return -1;
            if (reserved(s)) return -2;
        }
    }
    if (s == 0) {
        // Null, an empty name and "none" all arrive here as 0, which the two triggers accept and
        // the other actions refuse.
        if (i != kTriggerLeft && i != kTriggerRight) return -1;
    } else {
        // An action that already uses this key takes over the old key of action i. From the
        // defaults, cross=x gives cross 27 and hands 29 to circle.
        const uint32_t previous = g_keys[i].load();
        for (int j = 0; j < kActions; ++j)
            if (j != i && g_keys[j].load() == s) g_keys[j].store(previous);
    }
    g_keys[i].store(s);
    return 0;
}

int psp_window_set_keymap(const char* list) {
    // The list is applied on top of the defaults, not on top of the map in force, and in order,
    // since a swap by one entry can move a key that a later entry names.
    for (int i = 0; i < kActions; ++i) g_keys[i].store(k_def[i]);
    if (!list) return 0;
    int refused = 0;
    const char* item = list;
    for (;;) {
        const char* end = std::strchr(item, ',');
        if (!end) end = item + std::strlen(item);
        const void* eq_at = std::memchr(item, '=', (size_t)(end - item));
        if (eq_at) {
            const char* eq = static_cast<const char*>(eq_at);
            char action[32];
            char key[64];
            // The longest action name has 13 characters, so a name cut to 31 cannot match one by
            // accident.
            copy_cut(action, sizeof action - 1, item, eq);
            copy_cut(key, sizeof key - 1, eq + 1, end);
            if (psp_window_set_key(action, key) != 0) ++refused;
        } else if (end != item) {
            // Text without an equals sign counts as refused, while an empty item, as after a
            // trailing comma, is passed over.
            ++refused;
        }
        if (*end == '\0') break;
        item = end + 1;
    }
    return refused;
}

uint32_t psp_window_keymap_bits(const uint8_t* state, int alt, int* dir, uint32_t* trig) {
    if (!state) {
        if (dir) *dir = 0;
        return 0;
    }
    uint32_t bits = 0;
    for (int i = 0; i < 12; ++i)
        if (held(state, g_keys[i].load())) bits |= k_act_bit[i];
    if (alt) {
        // With Alt down, Return and keypad Enter must not press START. A start action bound to
        // some other key keeps working with Alt.
        const uint32_t start = g_keys[kStart].load();
        if (start == kReturn || start == kKeypadEnter) bits &= ~PSP_BTN_START;
    }
    const bool left = held(state, g_keys[kStickLeft].load());
    const bool right = held(state, g_keys[kStickRight].load());
    // Left and right held together cancel out to 0.
    if (dir) *dir = left == right ? 0 : (right ? 1 : -1);
    if (trig) {
        // The trigger bits are OR-ed in, so the caller has to give *trig a starting value.
        if (held(state, g_keys[kTriggerLeft].load())) *trig |= 1;
        if (held(state, g_keys[kTriggerRight].load())) *trig |= 2;
    }
    return bits;
}
