// --test-controls: fixed samples through the pure merge and the classifier
// of the input layer, compared with what the default arcade mapping gives,
// so a player sees at once whether a controls.cfg keeps it intact.
#include "frontend/input.h"

#include "frontend/window_internal.h"

#include <cstdio>
#include <cstring>

namespace {

// Builds small input samples, runs them through rivo_input_eval_pure with a given ControlsConfig
// and counts how many results equal the expected pad bits. rivo_input_run_self_tests fills the
// config, run_checks makes the samples and hands each comparison to check, and the Tally decides
// the return value. The samples do not depend on one another, except in the menu-to-gameplay
// sequence, which carries its prev and masked words from call to call. The samples press fixed
// keys and buttons, so a config that remaps them can fail here without being malformed.
constexpr int kKeyCount = 512;
constexpr int kReturn = 40;
constexpr int kKeyB = 5;
constexpr int kKeyC = 6;

// The nine play keys C F V G B H N J M.
static const int k_play_keys[RIVO_PLAY_SLOTS] = {6, 9, 25, 10, 5, 11, 17, 13, 16};
// Same order as k_play_keys: index 4 is B and expects 0x2000 in menus, the bit that the red HID
// button gives as well.
static const uint32_t k_menu_expect[RIVO_PLAY_SLOTS] = {0x4000, 0x0100, 0x0080, 0x0010, 0x2000,
                                                        0x0040, 0x0020, 0x0200, 0x1000};
// For C, index 0, this table holds 0x2000 where the menu table holds 0x4000, so the custom-lane
// check cannot pass by way of the menu mapping.
static const uint32_t k_custom_lanes[RIVO_PLAY_SLOTS] = {0x2000, 0x0200, 0x4000, 0x1000, 0x0020,
                                                         0x0010, 0x0040, 0x0100, 0x0080};

struct Tally {
    int passed = 0;
    int failed = 0;
};

// A failure is counted and printed but does not stop the run, so one pass reports all mismatches.
// The line is a parameter because __LINE__ in here would name this function and not the check.
void check(Tally& t, bool ok, const char* text, int line) {
    if (ok) {
        ++t.passed;
        return;
    }
    ++t.failed;
    std::fprintf(stderr, "FAIL: %s (line %d)\n", text, line);
}

// One made-up sample: nothing pressed, Alt up, the built-in lanes.
struct Sample {
    uint8_t keys[kKeyCount] = {};
    bool keyboard = true;
    // Borrowed pointer: the device must outlive the sample, since eval passes it straight on.
    const HidDeviceState* hid = nullptr;
    uint32_t pad = 0;
    uint32_t keymap = 0;
    int alt = 0;
    const uint32_t* lanes = nullptr;
};

// The cells: by default the sample's own gameplay flag and nothing masked,
// so no change of meaning is seen.
uint32_t eval(const ControlsConfig& cfg, const Sample& s, int gameplay, int32_t* prev = nullptr,
              uint32_t* masked = nullptr) {
    int32_t own_prev = gameplay;
    uint32_t own_masked = 0;
    // The two cells go together: if either pointer is missing, both are replaced by the local
    // pair.
    if (!prev || !masked) {
        prev = &own_prev;
        masked = &own_masked;
    }
    uint32_t lanes[RIVO_PLAY_SLOTS];
    for (int i = 0; i < RIVO_PLAY_SLOTS; ++i) lanes[i] = s.lanes ? s.lanes[i] : k_controls_slots[i].lane;
    // With keyboard off, the key array goes in as null with a count of 0, so the result comes from
    // the other sources.
    return rivo_input_eval_pure(&cfg, s.keyboard ? s.keys : nullptr, s.keyboard ? kKeyCount : 0, s.alt, s.hid,
                                s.hid ? 1 : 0, s.pad, s.keymap, gameplay, lanes, prev, masked);
}

// The scancode indexes keys directly, so it must lie in 0 to 511.
Sample with_key(int scancode) {
    Sample s;
    s.keys[scancode] = 1;
    return s;
}

// Pressed buttons are bits of buttons_lo: 0x10 presses b4 and 0x4 presses b2. The memset leaves
// the fields not set here at zero.
HidDeviceState arcade_device(uint32_t buttons_lo) {
    HidDeviceState d;
    std::memset(&d, 0, sizeof d);
    std::snprintf(d.name, sizeof d.name, "%s", "DAO Ri'vo Tempo ASC");
    d.buttons = 11;
    d.buttons_lo = buttons_lo;
    return d;
}

struct Device {
    const char* text;
    const char* name;
    uint16_t vendor, product;
    int is_gc, buttons;
    int expected;
    // Each row keeps its own source line, because the loop over the table would report one and the
    // same line for all rows.
    int line;
};

static const Device k_devices[] = {
    {"Xbox controller classified as Traditional Gamepad", "Xbox Series X Controller", 0x045E, 0x0B12, 1, 16,
     0, __LINE__},
    {"PS5 DualSense classified as Traditional Gamepad", "DualSense Wireless Controller", 0x054C, 0x0CE6, 1, 18,
     0, __LINE__},
    {"Generic 12-button raw HID joystick auto-classified as Arcade HID", "Generic USB Joystick", 0x0079,
     0x0006, 0, 12, 1, __LINE__},
    {"Named Ri'vo ASC forced to Arcade HID even when SDL_IsGameController=1", "DJDAO Ri'vo Controller",
     0x1CCF, 0x1004, 1, 11, 1, __LINE__},
};

void run_checks(const ControlsConfig& cfg, Tally& t) {
    // The expected lane comes from the same table that eval passes in, so this tests which slot a
    // key belongs to, not the lane values themselves.
    for (int i = 0; i < RIVO_PLAY_SLOTS; ++i)
        check(t, eval(cfg, with_key(k_play_keys[i]), 1) == k_controls_slots[i].lane,
              "CFVGBHNJM individual lane matches 9B/7B/5B bitmask", __LINE__);

    Sample all;
    for (int key : k_play_keys) all.keys[key] = 1;
    // 0xF3D0 has nine bits set, one per play key, so a lane that was lost or cancelled against
    // another would show.
    check(t, eval(cfg, all, 1) == 0xF3D0, "All 9 simultaneous keys (CFVGBHNJM) pass through with zero SOCD",
          __LINE__);

    Sample trad;
    trad.keymap = 0x6008;
    // 0x6008 is 0x6000 plus 0x0008: gameplay drops the first two bits and lets the last one
    // through.
    check(t, eval(cfg, trad, 1) == 0x0008, "Traditional Z/X muted in gameplay while START stays active", __LINE__);

    for (int i = 0; i < RIVO_PLAY_SLOTS; ++i)
        check(t, eval(cfg, with_key(k_play_keys[i]), 0) == k_menu_expect[i],
              "CFVGBHNJM maps to Ri'vo Arcade cabinet navigation in Menus", __LINE__);

    Sample arrows;
    arrows.keymap = 0x8040;
    check(t, eval(cfg, arrows, 0) == 0x8040, "Traditional keyboard arrows/A work in parallel in Menus", __LINE__);

    const HidDeviceState red = arcade_device(0x10);
    Sample hid_red;
    hid_red.keyboard = false;
    hid_red.hid = &red;
    check(t, eval(cfg, hid_red, 0) == 0x2000, "HID Arcade Red (b4) confirms (CIRCLE) in Menus", __LINE__);
    check(t, eval(cfg, hid_red, 1) == 0x8000, "HID Arcade Red (b4) hits Lane 5 (SQUARE) in Gameplay", __LINE__);

    const HidDeviceState green = arcade_device(0x4);
    Sample merged = with_key(kKeyB);
    merged.hid = &green;
    merged.pad = 0x1000;
    // B gives 0x2000, button b2 gives the menu bit of slot 2, 0x0080, and the pad adds 0x1000;
    // OR-ed together they make 0x3080.
    check(t, eval(cfg, merged, 0) == 0x3080,
          "Simultaneous Traditional Pad + HID Arcade + Keyboard merge cleanly in Menus", __LINE__);

    // The calls below share these two cells and must keep their order. B is held in the menu,
    // stays suppressed after the flip to gameplay, is let go by the empty sample, and then gives
    // its lane 0x8000 when pressed again.
    int32_t prev = 0;
    uint32_t masked = 0;
    const Sample b = with_key(kKeyB);
    check(t, eval(cfg, b, 0, &prev, &masked) == 0x2000, "Pre-transition Red = CIRCLE in Menu", __LINE__);
    check(t, eval(cfg, b, 1, &prev, &masked) == 0, "Anti-ghosting suppresses held Red across Menu->Gameplay flip",
          __LINE__);
    (void)eval(cfg, Sample{}, 1, &prev, &masked);
    check(t, eval(cfg, b, 1, &prev, &masked) == 0x8000, "Fresh Red press in Gameplay fires Lane 5 after release",
          __LINE__);

    for (const Device& d : k_devices)
        check(t, rivo_input_classify_device(&cfg, d.name, d.vendor, d.product, d.is_gc, d.buttons) == d.expected,
              d.text, d.line);

    Sample custom = with_key(kKeyC);
    custom.lanes = k_custom_lanes;
    check(t, eval(cfg, custom, 1) == 0x2000, "Custom in-game Key Config lane table honored seamlessly", __LINE__);

    Sample alt_enter = with_key(kReturn);
    alt_enter.alt = 1;
    check(t, eval(cfg, alt_enter, 1) == 0, "Alt+Enter does not trigger START", __LINE__);
}

} // namespace

int rivo_input_run_self_tests(const char* controls_path) {
    Tally t;
    ControlsConfig cfg;
    if (controls_path && controls_path[0]) {
        const int bad = rivo_input_load_config(&cfg, controls_path, 1);
        // However many entries were invalid, this counts as one failed check, and the mapping
        // checks still run on the config as loaded.
        check(t, bad == 0, "controls.cfg parsed cleanly with 0 invalid entries", __LINE__);
    } else {
        rivo_input_default_config(&cfg);
    }
    run_checks(cfg, t);
    rivo_input_print_config(&cfg, stdout);
    std::printf("\nrivo_input self-tests: %d passed, %d failed\n", t.passed, t.failed);
    // The number of failures is folded to 0 or 1, which suits a process exit status.
    return t.failed > 0 ? 1 : 0;
}
