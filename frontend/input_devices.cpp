// Input devices and sampling: the game controllers and raw HID joysticks the
// window thread holds open, and the one pad state it hands to the controller
// firmware on every loop pass. Everything here runs on the window thread,
// except the hook setters (main thread, before the window starts).
#include "frontend/window_internal.h"

#include "runtime/guest.h"
#include "runtime/hle/ctrl.h"
#include "runtime/hle/display.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Null until registered. Each use loads the pointer once into a local, so the test and the call
// see the same value.
std::atomic<PspJoyClassifier> g_classifier{nullptr};
std::atomic<PspInputHook> g_input_hook{nullptr};
std::atomic<PspHotkeyCallback> g_hotkey_cb{nullptr};

// -1 not decided yet, else 0 / 1; kept for the run once decided.
std::atomic<int> g_host_input{-1};
std::atomic<int> g_trace_input{-1};

// A null entry is a free slot. One call of psp_input_open fills at most one slot across both
// tables.
SDL_GameController* g_pads[PSP_PAD_SLOTS];
SDL_Joystick* g_hids[PSP_HID_SLOTS];

// Built afresh for every sample; no allocation on the 1 kHz path.
HidDeviceState g_hid_rec[PSP_HID_SLOTS];

// The last traced sample. It starts as a centred pad with no buttons, so an idle start logs
// nothing.
uint32_t g_last_buttons = 0;
uint32_t g_last_x = 128;
uint32_t g_last_y = 128;

// Squared radius of the stick's dead zone (7849 ^ 2): a resting stick must
// not push the pad's analog values off centre.
constexpr int64_t kDeadZoneSq = 61606801;
// SDL reports a trigger as 0 to 32767, so it counts as pressed from about a quarter of its travel;
// 8000 is still off.
constexpr int kTriggerOn = 8001;

struct PadButton {
    SDL_GameControllerButton button;
    uint32_t psp;
};
static const PadButton k_pad_buttons[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x0010},    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x0020},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x0040},  {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x0080},
    {SDL_CONTROLLER_BUTTON_A, 0x4000},          {SDL_CONTROLLER_BUTTON_B, 0x2000},
    {SDL_CONTROLLER_BUTTON_X, 0x8000},          {SDL_CONTROLLER_BUTTON_Y, 0x1000},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x0100}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x0200},
    {SDL_CONTROLLER_BUTTON_START, 0x0008},      {SDL_CONTROLLER_BUTTON_BACK, 0x0001},
};

// Unset, empty and exactly "0" are off; anything else, even "00" or "no", is on.
bool switch_on(const char* value) { return value && value[0] != '\0' && std::strcmp(value, "0") != 0; }

// QUORVANTIL_HOST_INPUT wins when it is not empty, and only its first character counts: "0" turns
// input off, "no" turns it on. Otherwise the mere presence of QUORVANTIL_SCRIPT, even empty, or
// the dummy video driver turns it off.
bool decide_host_input() {
    const char* host = std::getenv("QUORVANTIL_HOST_INPUT");
    if (host && host[0] != '\0') return host[0] != '0';
    if (std::getenv("QUORVANTIL_SCRIPT")) return false;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && std::strcmp(driver, "dummy") == 0) return false;
    return true;
}

// Presence alone turns the trace on, even with the value 0. Relaxed order is enough, as the flag
// guards no other data.
bool trace_input() {
    int t = g_trace_input.load(std::memory_order_relaxed);
    if (t < 0) {
        t = std::getenv("QUORVANTIL_TRACE_INPUT") ? 1 : 0;
        g_trace_input.store(t, std::memory_order_relaxed);
    }
    return t == 1;
}

// SDL may return a null name, which must not reach a %s.
const char* or_unknown(const char* name) { return name ? name : "?"; }

// Compares instance ids, which stay with a device while it is connected; device indices shift as
// others come and go.
bool instance_open(SDL_JoystickID id) {
    for (SDL_GameController* pad : g_pads) {
        if (pad && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == id) return true;
    }
    for (SDL_Joystick* js : g_hids) {
        if (js && SDL_JoystickInstanceID(js) == id) return true;
    }
    return false;
}

// Only the log line tells the kinds apart.
int pad_kind(SDL_GameControllerType type, uint16_t vendor, uint16_t product) {
    int kind = 1;
    switch ((int)type) {
    case 3: case 4: case 7: kind = 2; break;
    case 5: case 11: case 12: case 13: kind = 3; break;
    default: break;
    }
    // Tested last, so it overrides the type. Product 0x1205 gives kind 4 whatever the type;
    // another product of this vendor needs kind still at 1 and the environment switch on.
    if (vendor == 0x28DE && (product == 0x1205 || (kind == 1 && switch_on(std::getenv("SteamDeck")))))
        kind = 4;
    return kind;
}

void fill_record(HidDeviceState& r, SDL_Joystick* js) {
    // Records are reused from sample to sample and only held buttons and existing axes are written
    // below, so without the clear a released button would stay down.
    std::memset(&r, 0, sizeof r);
    r.instance_id = SDL_JoystickInstanceID(js);
    r.vendor = SDL_JoystickGetVendor(js);
    r.product = SDL_JoystickGetProduct(js);
    if (const char* name = SDL_JoystickName(js)) {
        std::strncpy(r.name, name, sizeof r.name - 1);
        r.name[sizeof r.name - 1] = '\0';
    }
    // The counts keep what the device reports, while only 64 buttons, 8 axes and the first hat are
    // stored: with 70 buttons, buttons is 70 but the loop stops after button 63.
    r.buttons = SDL_JoystickNumButtons(js);
    r.axes_count = SDL_JoystickNumAxes(js);
    r.hats = SDL_JoystickNumHats(js);
    const int buttons = r.buttons < 64 ? r.buttons : 64;
    for (int j = 0; j < buttons; ++j) {
        if (!SDL_JoystickGetButton(js, j)) continue;
        // Split in two words because a shift by 32 or more is undefined; button 35 becomes bit 3
        // of buttons_hi.
        if (j < 32) r.buttons_lo |= 1u << j;
        else r.buttons_hi |= 1u << (j - 32);
    }
    if (r.hats > 0) r.hat = SDL_JoystickGetHat(js, 0);
    const int axes = r.axes_count < 8 ? r.axes_count : 8;
    for (int a = 0; a < axes; ++a) r.axes[a] = SDL_JoystickGetAxis(js, a);
}

// High byte of the signed axis, recentred on 128.
uint8_t stick_byte(int16_t v) { return (uint8_t)(((uint16_t)v >> 8) + 128); }

} // namespace

// Passing null to any of these three setters turns that callback off.
void psp_window_set_joy_classifier(PspJoyClassifier classifier) { g_classifier.store(classifier); }
void psp_window_set_input_hook(PspInputHook hook) { g_input_hook.store(hook); }
void psp_window_set_hotkey_callback(PspHotkeyCallback callback) { g_hotkey_cb.store(callback); }

void psp_input_hotkey(int scancode) {
    if (PspHotkeyCallback cb = g_hotkey_cb.load()) cb(scancode);
}

int psp_input_host_enabled() {
    int on = g_host_input.load();
    if (on < 0) {
        int undecided = -1;
        // Writes only while the cell is still -1, and the result is loaded again, so threads that
        // decide at the same time all return the value stored first.
        g_host_input.compare_exchange_strong(undecided, decide_host_input() ? 1 : 0);
        on = g_host_input.load();
    }
    return on;
}

// Takes SDL's device index, not the instance id the two remove functions take. The classifier is
// asked first; only a device it declines can become a traditional controller.
void psp_input_open(int index) {
    if (!psp_input_host_enabled()) return;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
    // A device announced twice must not take a second slot. A negative id identifies no device, so
    // it cannot be compared.
    if (id >= 0 && instance_open(id)) return;
    const int gc = SDL_IsGameController(index) ? 1 : 0;

    if (PspJoyClassifier classify = g_classifier.load()) {
        // SDL gives the button count only for an open joystick, so the device is opened just to be
        // classified.
        if (SDL_Joystick* js = SDL_JoystickOpen(index)) {
            const char* name = SDL_JoystickName(js);
            if (classify(name ? name : "", SDL_JoystickGetVendor(js), SDL_JoystickGetProduct(js), gc,
                         SDL_JoystickNumButtons(js))) {
                // Said to be raw HID: never offered as a controller, even
                // when no raw slot is left.
                for (SDL_Joystick*& slot : g_hids) {
                    if (slot) continue;
                    slot = js;
                    psp_log("pad: opened raw HID '%s' vid=%04x pid=%04x btns=%d axes=%d hats=%d (is_gc=%d)\n",
                            or_unknown(name), SDL_JoystickGetVendor(js), SDL_JoystickGetProduct(js),
                            SDL_JoystickNumButtons(js), SDL_JoystickNumAxes(js), SDL_JoystickNumHats(js), gc);
                    return;
                }
                SDL_JoystickClose(js);
                return;
            }
            // Declined: SDL counts opens per device, so this one must be paired with a close
            // before the controller path opens its own handle.
            SDL_JoystickClose(js);
        }
    }

    // A device that is neither claimed nor mapped by SDL is ignored. With every pad slot taken,
    // the loop ends without opening anything.
    if (!gc) return;
    for (SDL_GameController*& slot : g_pads) {
        if (slot) continue;
        slot = SDL_GameControllerOpen(index);
        // A failed open leaves the slot null, so it stays free for the next device.
        if (!slot) return;
        const uint16_t vendor = SDL_GameControllerGetVendor(slot);
        const uint16_t product = SDL_GameControllerGetProduct(slot);
        const SDL_GameControllerType type = SDL_GameControllerGetType(slot);
        psp_log("pad: opened traditional '%s' type=%d vid=%04x pid=%04x kind=%d\n",
                or_unknown(SDL_GameControllerName(slot)), (int)type, vendor, product,
                pad_kind(type, vendor, product));
        return;
    }
}

void psp_input_remove_hid(SDL_JoystickID id) {
    for (SDL_Joystick*& slot : g_hids) {
        if (!slot || SDL_JoystickInstanceID(slot) != id) continue;
        // Logged before the close, because the name belongs to the open joystick.
        psp_log("pad: closed raw HID '%s'\n", or_unknown(SDL_JoystickName(slot)));
        SDL_JoystickClose(slot);
        slot = nullptr;
    }
}

void psp_input_remove_controller(SDL_JoystickID id) {
    for (SDL_GameController*& slot : g_pads) {
        // The instance id belongs to the joystick beneath the controller, so the comparison goes
        // through it. An unknown id changes nothing.
        if (!slot || SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(slot)) != id) continue;
        SDL_GameControllerClose(slot);
        slot = nullptr;
    }
}

// Gathers pads, then raw HID records, then the keyboard, and lets the hook rewrite the merge. With
// host input off the hook still runs and a pad state is still sent.
void psp_input_sample() {
    uint8_t ax = 128, ay = 128;
    int32_t stick_moved = 0;
    int32_t triggers = 0;
    uint32_t pad_buttons = 0;
    uint32_t keymap_buttons = 0;
    int hid_count = 0;
    const uint8_t* keys = nullptr;
    int key_count = 0;
    int alt = 0;

    if (psp_input_host_enabled()) {
        for (SDL_GameController* pad : g_pads) {
            if (!pad) continue;
            for (const PadButton& b : k_pad_buttons) {
                if (SDL_GameControllerGetButton(pad, b.button)) pad_buttons |= b.psp;
            }
            if (SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT) >= kTriggerOn) triggers |= 1;
            if (SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) >= kTriggerOn) triggers |= 2;
            const int16_t x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
            const int16_t y = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
            // The sum needs 64 bits: both axes at -32768 give 2147483648, one more than a 32-bit
            // int holds. A resting stick is skipped so that it cannot recentre one pushed on an
            // earlier pad; of two pushed sticks, the later slot wins.
            if ((int64_t)x * x + (int64_t)y * y > kDeadZoneSq) {
                // -32768 becomes 0, 0 becomes 128 and 32767 becomes 255.
                ax = stick_byte(x);
                ay = stick_byte(y);
                stick_moved = 1;
            }
        }

        for (SDL_Joystick* js : g_hids) {
            // The count advances only for occupied slots, so the records are packed: joysticks in
            // slots 0 and 2 fill records 0 and 1.
            if (js) fill_record(g_hid_rec[hid_count++], js);
        }

        SDL_Window* win = g_win;
        // Without focus keys stays null and the keyboard adds nothing, while pads and raw devices
        // still count.
        if (win && (SDL_GetWindowFlags(win) & SDL_WINDOW_INPUT_FOCUS)) {
            alt = (SDL_GetModState() & KMOD_ALT) != 0 ? 1 : 0;
            keys = SDL_GetKeyboardState(&key_count);
            int dir = 0;
            uint32_t trig = (uint32_t)triggers;
            keymap_buttons = psp_window_keymap_bits(keys, alt, &dir, &trig);
            triggers = (int32_t)trig;
            // Keys steer x only when no stick has left its dead zone, and stick_moved stays 0 for
            // them.
            if (!stick_moved && dir != 0) ax = dir > 0 ? 255 : 0;
        }
    }

    uint32_t buttons = pad_buttons | keymap_buttons;
    // The outputs already hold the default merge, so whatever the hook leaves alone goes to the
    // firmware as it is.
    if (PspInputHook hook = g_input_hook.load()) {
        hook(keys, keys ? key_count : 0, alt, g_hid_rec, hid_count, pad_buttons, keymap_buttons, &buttons, &ax,
             &ay, &triggers, &stick_moved);
    }
    psp_ctrl_set_ex(buttons, ax, ay, (uint32_t)triggers, stick_moved);

    // Logs changes only, as a line per sample would flood the log. A change of the triggers alone
    // prints nothing.
    if (trace_input() && (buttons != g_last_buttons || ax != g_last_x || ay != g_last_y)) {
        psp_log("input[%llu]: final=%04X pad=%04X kbd=%04X raw=%d ax=%u ay=%u\n",
                (unsigned long long)psp_display_vblanks(), buttons, pad_buttons, keymap_buttons, hid_count,
                (unsigned)ax, (unsigned)ay);
        g_last_buttons = buttons;
        g_last_x = ax;
        g_last_y = ay;
    }
}

void psp_input_reset_for_tests() {
    psp_input_close_all();
    g_classifier.store(nullptr);
    g_input_hook.store(nullptr);
    g_hotkey_cb.store(nullptr);
    // Back to undecided, so the next use reads the environment again.
    g_host_input.store(-1);
    g_trace_input.store(-1);
    for (HidDeviceState& r : g_hid_rec) r = HidDeviceState{};
    g_last_buttons = 0;
    g_last_x = 128;
    g_last_y = 128;
}

// Each slot is nulled after its close, so a second call does nothing and the slots can be filled
// again.
void psp_input_close_all() {
    for (SDL_GameController*& slot : g_pads) {
        if (slot) SDL_GameControllerClose(slot);
        slot = nullptr;
    }
    for (SDL_Joystick*& slot : g_hids) {
        if (slot) SDL_JoystickClose(slot);
        slot = nullptr;
    }
}
