// --list-controllers and --monitor-hid: every connected joystick with the
// verdict the input layer would give it, and then, for a while, the raw
// button numbers and hat changes of the listed devices, so that a player can
// fill in the [arcade_hid] section of controls.cfg.
//
// This runs on the main thread before anything else starts, so it talks to
// SDL's joystick functions directly and prints to standard output.
#include "frontend/controller_list.h"

#include "frontend/input.h"

#include <SDL.h>

#include <cstdio>

namespace {

constexpr int kMaxListed = 16;
constexpr int kMaxButtons = 64;
constexpr Uint32 kPollMs = 5;

struct Listed {
    SDL_Joystick* joy;
    const char* name; // "?" when SDL gives none; SDL keeps it while open
    int buttons;
    int hats;
    HidMonitorSeen seen;
};

int clamp_count(int n, int limit) { return n < 0 ? 0 : n > limit ? limit : n; }

const char* verdict(int arcade, int is_gc) {
    if (arcade) return "ARCADE HID";
    return is_gc ? "TRADITIONAL PAD" : "IGNORED (add to arcade_device_match)";
}

int list_devices(const ControlsConfig* cfg, Listed* listed) {
    SDL_JoystickUpdate();
    const int n = SDL_NumJoysticks();
    std::printf("Connected controllers/joysticks: %d\n", n < 0 ? 0 : n);
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const int is_gc = SDL_IsGameController(i) ? 1 : 0;
        SDL_Joystick* joy = SDL_JoystickOpen(i);
        if (!joy) continue;
        const char* sdl_name = SDL_JoystickName(joy);
        const uint16_t vendor = SDL_JoystickGetVendor(joy);
        const uint16_t product = SDL_JoystickGetProduct(joy);
        const int buttons = SDL_JoystickNumButtons(joy);
        const int axes = SDL_JoystickNumAxes(joy);
        const int hats = SDL_JoystickNumHats(joy);
        const int arcade =
            rivo_input_classify_device(cfg, sdl_name ? sdl_name : "", vendor, product, is_gc, buttons);
        const char* name = sdl_name ? sdl_name : "?";
        std::printf("  [%d] '%s'  vid=%04x pid=%04x  btns=%d axes=%d hats=%d  SDL_GC=%d  => %s\n", i, name,
                    vendor, product, buttons, axes, hats, is_gc, verdict(arcade, is_gc));
        if (count < kMaxListed) {
            listed[count++] = Listed{joy, name, buttons, hats, HidMonitorSeen{0, 0}};
        } else {
            SDL_JoystickClose(joy);
        }
    }
    return count;
}

void monitor(Listed* listed, int count, int seconds) {
    std::printf("Monitoring raw HID presses for %d seconds (press each button on your arcade controller)...\n",
                seconds);
    // 64-bit ticks: a long monitor neither overflows the span nor trips over
    // the 32-bit tick counter wrapping.
    const Uint64 start = SDL_GetTicks64();
    const Uint64 span = (Uint64)seconds * 1000u;
    while (SDL_GetTicks64() - start < span) {
        SDL_JoystickUpdate();
        for (int d = 0; d < count; ++d) {
            Listed& dev = listed[d];
            uint64_t now = 0;
            const int buttons = clamp_count(dev.buttons, kMaxButtons);
            for (int j = 0; j < buttons; ++j)
                if (SDL_JoystickGetButton(dev.joy, j)) now |= 1ull << j;
            const uint8_t hat = dev.hats > 0 ? SDL_JoystickGetHat(dev.joy, 0) : 0;
            rivo_input_monitor_report(stdout, d, dev.name, now, hat, &dev.seen);
        }
        SDL_Delay(kPollMs);
    }
}

} // namespace

void rivo_input_monitor_report(FILE* out, int device, const char* name, uint64_t buttons, uint8_t hat,
                               HidMonitorSeen* seen) {
    if (!out || !seen) return;
    if (!name) name = "?";
    const uint64_t fresh = buttons & ~seen->buttons;
    for (int j = 0; j < kMaxButtons; ++j)
        if (fresh & (1ull << j)) std::fprintf(out, "  [dev %d '%s'] PRESSED button: b%d\n", device, name, j);
    if (hat != 0 && hat != seen->hat)
        std::fprintf(out, "  [dev %d '%s'] HAT0: 0x%02X (%s%s%s%s)\n", device, name, (unsigned)hat,
                     hat & SDL_HAT_UP ? "hat_up " : "", hat & SDL_HAT_DOWN ? "hat_down " : "",
                     hat & SDL_HAT_LEFT ? "hat_left " : "", hat & SDL_HAT_RIGHT ? "hat_right " : "");
    seen->buttons = buttons;
    seen->hat = hat;
}

int rivo_input_list_controllers(const ControlsConfig* cfg, int monitor_sec) {
    SDL_SetMainReady();
    if (SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "rivo2: SDL_Init(JOYSTICK) failed: %s\n", SDL_GetError());
        return 1;
    }
    Listed listed[kMaxListed];
    const int count = list_devices(cfg, listed);
    if (monitor_sec > 0 && count > 0) monitor(listed, count, monitor_sec);
    for (int d = 0; d < count; ++d) SDL_JoystickClose(listed[d].joy);
    SDL_Quit();
    return 0;
}
