/*
 * Checks the layer that merges key states, HID device records, controller bits and keymap bits
 * into one button word. The Eval and EvalPure tests call rivo_input_eval_pure with the record and
 * the anti-ghosting cells passed in, so one sample can be judged by itself. The Classify tests ask
 * which joysticks count as arcade devices. The Hook tests go through cb_input_hook and depend on
 * what the layer keeps between calls: the installed record, the mode, the overlay hook and the
 * slots masked after a change of meaning. Their SetUp therefore installs a default record before
 * the first sample.
 */
#include "frontend/input.h"
#include "frontend/window_internal.h"
#include "guest_kit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <ostream>
#include <thread>
#include <vector>

namespace {

// Scancodes of the default keyboard slots.
constexpr int kC = 6, kF = 9, kV = 25, kG = 10, kB = 5, kH = 11, kN = 17, kJ = 13, kM = 16;
constexpr int kReturn = 40, kKeypadEnter = 88, kSpace = 44;
// One past the last valid index of a key array, which makes it the first scancode that must not be
// read.
constexpr int kKeyCount = SDL_NUM_SCANCODES;

// Every call fills a new record, so a test can edit its copy without touching the installed one.
ControlsConfig defaults() {
    ControlsConfig cfg;
    rivo_input_default_config(&cfg);
    return cfg;
}

HidDeviceState device() {
    HidDeviceState d;
    // With everything zero no button or hat is pressed and the axes rest at centre, so a test sees
    // just the input it adds.
    std::memset(&d, 0, sizeof d);
    return d;
}

// The buttons lie in two 32-bit words, and j must be from 0 to 63. Button 40 becomes bit 8 of
// buttons_hi, while button 8 is the same bit of buttons_lo.
HidDeviceState with_button(int j) {
    HidDeviceState d = device();
    // Shifting a 32-bit value by 32 or more is undefined in C++, hence the split at 32.
    if (j < 32) d.buttons_lo |= 1u << j;
    else d.buttons_hi |= 1u << (j - 32);
    return d;
}

struct Keys {
    std::vector<uint8_t> state = std::vector<uint8_t>(kKeyCount, 0);
    // The vector already has its full size here, because member initialisers run before the body.
    // Scancodes are not checked, so they must lie between 0 and kKeyCount - 1.
    Keys(std::initializer_list<int> held) {
        for (int s : held) state[s] = 1;
    }
};

struct EvalCase {
    const char* name;
    // Left empty, the case runs on the default record.
    std::function<void(ControlsConfig&)> edit;
    std::vector<int> keys;
    int alt;
    std::vector<HidDeviceState> hid;
    // Controller and keymap bits stay apart because play filters them differently: 0x6008 as
    // keymap shrinks to 0x0008, whereas 0x0021 as pad comes through whole.
    uint32_t pad;
    uint32_t keymap;
    int gameplay;
    uint32_t expect;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name in a
// failure instead of the struct's raw bytes.
void PrintTo(const EvalCase& c, std::ostream* os) { *os << c.name; }

class Eval : public ::testing::TestWithParam<EvalCase> {};

TEST_P(Eval, MergesOneSample) {
    const EvalCase& c = GetParam();
    ControlsConfig cfg = defaults();
    // Calling an empty std::function throws, so cases without an edit have to skip this.
    if (c.edit) c.edit(cfg);
    std::vector<uint8_t> keys(kKeyCount, 0);
    for (int s : c.keys) keys[s] = 1;
    uint32_t lanes[RIVO_PLAY_SLOTS];
    // The play cases expect the lanes returned here, such as 0x0080 for slot 0 and 0x8000 for slot
    // 4. Other default lanes would break those cases but not the menu ones.
    rivo_input_get_lane_masks(lanes);
    // The two null cells at the end switch anti-ghosting off, so no case depends on the one before
    // it.
    const uint32_t got =
        rivo_input_eval_pure(&cfg, keys.data(), kKeyCount, c.alt, c.hid.empty() ? nullptr : c.hid.data(),
                             (int)c.hid.size(), c.pad, c.keymap, c.gameplay, lanes, nullptr, nullptr);
    EXPECT_EQ(got, c.expect) << std::hex << "got 0x" << got << " want 0x" << c.expect;
}

HidDeviceState hat(uint8_t bits) {
    HidDeviceState d = device();
    d.hat = bits;
    return d;
}

// The index goes straight into the array and must name a real axis. The "axis index 8" case
// therefore puts 8 in the bind and pushes axis 0.
HidDeviceState axis(int index, int16_t value) {
    HidDeviceState d = device();
    d.axes[index] = value;
    return d;
}

// Binds btn1 (lane LEFT, menu CROSS) to the given HID input, and no other slot.
std::function<void(ControlsConfig&)> bind1(int32_t kind, int32_t index) {
    // The captures must be copies, because the function runs after bind1 has returned and its
    // parameters are gone.
    return [=](ControlsConfig& cfg) {
        // Default binds would press slots of their own, as button 4 does for slot 4, and hide
        // whether the bind under test worked.
        for (HidBind& b : cfg.hid_bind) b = {HID_BIND_NONE, 0};
        cfg.hid_bind[0] = {kind, index};
    };
}

// An expected word is the OR of its sources. In "HID, key and controller merge" key B gives
// 0x2000, HID button 2 gives 0x0080 and the controller 0x1000, together 0x3080. Edge cases come in
// pairs: an axis counts only beyond 16000 in its direction, so 16000 gives nothing and 16001
// presses. Bad scancodes, button indexes and kinds press nothing. Tests are named by index because
// GoogleTest allows no blanks in a test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, Eval,
    ::testing::Values(
        EvalCase{"nine play keys press every lane", nullptr, {kC, kF, kV, kG, kB, kH, kN, kJ, kM}, 0, {}, 0, 0, 1, 0xF3D0},
        EvalCase{"nine play keys in menus", nullptr, {kC, kF, kV, kG, kB, kH, kN, kJ, kM}, 0, {}, 0, 0, 0, 0x73F0},
        EvalCase{"keymap reduced to START/SELECT in play", nullptr, {}, 0, {}, 0, 0x6008, 1, 0x0008},
        EvalCase{"keymap in play with traditional map allowed",
                 [](ControlsConfig& c) { c.kbd_trad_in_gameplay = 1; }, {}, 0, {}, 0, 0x6008, 1, 0x6008},
        EvalCase{"keyboard slots off: keys ignored, keymap whole",
                 [](ControlsConfig& c) { c.arcade_keyboard = 0; }, {kC}, 0, {}, 0, 0x6008, 1, 0x6008},
        EvalCase{"menus pass keymap buttons", nullptr, {}, 0, {}, 0, 0x8040, 0, 0x8040},
        EvalCase{"menus without keyboard arrows drop keymap",
                 [](ControlsConfig& c) { c.kbd_menu_arrows = 0; }, {}, 0, {}, 0, 0x8040, 0, 0},
        EvalCase{"controller buttons always pass", nullptr, {}, 0, {}, 0x0021, 0, 1, 0x0021},
        EvalCase{"HID b4 in menus", nullptr, {}, 0, {with_button(4)}, 0, 0, 0, 0x2000},
        EvalCase{"HID b4 in play", nullptr, {}, 0, {with_button(4)}, 0, 0, 1, 0x8000},
        EvalCase{"HID, key and controller merge", nullptr, {kB}, 0, {with_button(2)}, 0x1000, 0, 0, 0x3080},
        EvalCase{"two devices merge", nullptr, {}, 0, {with_button(0), with_button(1)}, 0, 0, 1, 0x0180},
        EvalCase{"HID off ignores devices", [](ControlsConfig& c) { c.arcade_hid = 0; }, {}, 0, {with_button(4)}, 0, 0, 0, 0},
        EvalCase{"start and select slots in play", nullptr, {kReturn}, 0, {with_button(10)}, 0, 0, 1, 0x0009},
        EvalCase{"Alt+Return presses no start", nullptr, {kReturn}, 1, {}, 0, 0, 1, 0},
        EvalCase{"Alt+keypad Enter presses no start", [](ControlsConfig& c) { c.kbd_key[9] = kKeypadEnter; },
                 {kKeypadEnter}, 1, {}, 0, 0, 1, 0},
        EvalCase{"Alt with start on Space", [](ControlsConfig& c) { c.kbd_key[9] = kSpace; }, {kSpace}, 1, {}, 0, 0, 1, 0x0008},
        EvalCase{"Alt does not stop HID start", nullptr, {kReturn}, 1, {with_button(9)}, 0, 0, 1, 0x0008},
        EvalCase{"scancode at key count", [](ControlsConfig& c) { c.kbd_key[0] = kKeyCount; }, {}, 0, {}, 0, 0, 1, 0},
        EvalCase{"scancode 0", [](ControlsConfig& c) { c.kbd_key[0] = 0; }, {0}, 0, {}, 0, 0, 1, 0},
        EvalCase{"negative scancode", [](ControlsConfig& c) { c.kbd_key[0] = -3; }, {}, 0, {}, 0, 0, 1, 0},
        EvalCase{"b40 reads the second word", bind1(HID_BIND_BUTTON, 40), {}, 0, {with_button(40)}, 0, 0, 1, 0x0080},
        EvalCase{"b40 ignores bit 8 of the first word", bind1(HID_BIND_BUTTON, 40), {}, 0, {with_button(8)}, 0, 0, 1, 0},
        EvalCase{"b63", bind1(HID_BIND_BUTTON, 63), {}, 0, {with_button(63)}, 0, 0, 1, 0x0080},
        EvalCase{"button index 64", bind1(HID_BIND_BUTTON, 64), {}, 0, {with_button(0)}, 0, 0, 1, 0},
        EvalCase{"button index -1", bind1(HID_BIND_BUTTON, -1), {}, 0, {with_button(31)}, 0, 0, 1, 0},
        EvalCase{"hat up", bind1(HID_BIND_HAT_UP, 0), {}, 0, {hat(1)}, 0, 0, 1, 0x0080},
        EvalCase{"hat right", bind1(HID_BIND_HAT_RIGHT, 0), {}, 0, {hat(2)}, 0, 0, 1, 0x0080},
        EvalCase{"hat down", bind1(HID_BIND_HAT_DOWN, 0), {}, 0, {hat(4)}, 0, 0, 1, 0x0080},
        EvalCase{"hat left", bind1(HID_BIND_HAT_LEFT, 0), {}, 0, {hat(8)}, 0, 0, 1, 0x0080},
        EvalCase{"hat up is not down", bind1(HID_BIND_HAT_DOWN, 0), {}, 0, {hat(1 | 2 | 8)}, 0, 0, 1, 0},
        EvalCase{"axis at -16000", bind1(HID_BIND_AXIS_NEG, 3), {}, 0, {axis(3, -16000)}, 0, 0, 1, 0},
        EvalCase{"axis at -16001", bind1(HID_BIND_AXIS_NEG, 3), {}, 0, {axis(3, -16001)}, 0, 0, 1, 0x0080},
        EvalCase{"axis at 16000", bind1(HID_BIND_AXIS_POS, 7), {}, 0, {axis(7, 16000)}, 0, 0, 1, 0},
        EvalCase{"axis at 16001", bind1(HID_BIND_AXIS_POS, 7), {}, 0, {axis(7, 16001)}, 0, 0, 1, 0x0080},
        EvalCase{"axis pushed the other way", bind1(HID_BIND_AXIS_POS, 0), {}, 0, {axis(0, -32768)}, 0, 0, 1, 0},
        EvalCase{"axis index 8", bind1(HID_BIND_AXIS_POS, 8), {}, 0, {axis(0, 32767)}, 0, 0, 1, 0},
        EvalCase{"unknown kind", bind1(8, 0), {}, 0, {with_button(0)}, 0, 0, 1, 0},
        EvalCase{"start combo on", [](ControlsConfig& c) { c.arcade_start_combo = 1; }, {kC, kM}, 0, {}, 0, 0, 0, 0x5008},
        EvalCase{"start combo off", nullptr, {kC, kM}, 0, {}, 0, 0, 0, 0x5000},
        EvalCase{"start combo needs both", [](ControlsConfig& c) { c.arcade_start_combo = 1; }, {kC}, 0, {}, 0, 0, 1, 0x0080},
        EvalCase{"menu mask of several bits", [](ControlsConfig& c) { c.menu_btn[4] = 0x0009; }, {kB}, 0, {}, 0, 0, 0, 0x0009}),
    [](const ::testing::TestParamInfo<EvalCase>& info) { return "case" + std::to_string(info.index); });

TEST(EvalPure, NullInputsAndOwnLanes) {
    ControlsConfig cfg = defaults();
    Keys keys{kC};
    // No keyboard state, or a count that hides the key.
    EXPECT_EQ(rivo_input_eval_pure(&cfg, nullptr, kKeyCount, 0, nullptr, 0, 0, 0, 1, nullptr, nullptr, nullptr), 0u);
    // A count of 6 covers scancodes 0 to 5, so C at index 6 is out of reach although its byte is
    // set.
    EXPECT_EQ(rivo_input_eval_pure(&cfg, keys.state.data(), kC, 0, nullptr, 0, 0, 0, 1, nullptr, nullptr, nullptr), 0u);
    // A record count of 0 ignores the records.
    HidDeviceState d = with_button(0);
    EXPECT_EQ(rivo_input_eval_pure(&cfg, nullptr, 0, 0, &d, 0, 0, 0, 1, nullptr, nullptr, nullptr), 0u);
    // The lanes given are the lanes pressed.
    const uint32_t lanes[RIVO_PLAY_SLOTS] = {0x100000, 2, 3, 4, 5, 6, 7, 8, 9};
    // C is slot 0, so the first entry comes back. As 0x100000 is none of the default lanes, the
    // array passed in must have been used.
    EXPECT_EQ(rivo_input_eval_pure(&cfg, keys.state.data(), kKeyCount, 0, nullptr, 0, 0, 0, 1, lanes, nullptr, nullptr),
              0x100000u);
}

// One sample of a sequence: keys held, gameplay flag, expected word.
struct Step {
    std::vector<int> keys;
    int gameplay;
    uint32_t expect;
};

// The caller owns both cells, and they carry the state from step to step; null leaves a cell out.
// The lanes are null too, which makes the evaluator use its own: B still gives 0x8000 in play.
void run_steps(const std::vector<Step>& steps, int32_t* prev, uint32_t* masked) {
    ControlsConfig cfg = defaults();
    for (size_t i = 0; i < steps.size(); ++i) {
        // A new array per step means that a key missing from a step counts as released.
        std::vector<uint8_t> keys(kKeyCount, 0);
        for (int s : steps[i].keys) keys[s] = 1;
        EXPECT_EQ(rivo_input_eval_pure(&cfg, keys.data(), kKeyCount, 0, nullptr, 0, 0, 0, steps[i].gameplay, nullptr,
                                       prev, masked),
                  steps[i].expect)
            << "step " << i;
    }
}

TEST(EvalPure, AntiGhostingMasksSlotsHeldAcrossAChange) {
    // -1 stands for no earlier sample, so the first step has no change to detect and B passes with
    // 0x8000.
    int32_t prev = -1;
    uint32_t masked = 0;
    run_steps({
                  {{kB}, 1, 0x8000},        // first answer: nothing to compare with
                  {{kB}, 0, 0},             // meaning changed while held
                  {{kB, kC}, 0, 0x4000},    // a newly pressed slot works at once
                  {{}, 0, 0},               // released once
                  {{kB}, 0, 0x2000},        // now B works in menus
                  {{kB, kC}, 1, 0},         // both held across the change
                  {{kB}, 1, 0},             // C released, B still masked
                  {{kB, kC}, 1, 0x0080},    // C unmasked, B still masked
                  {{}, 1, 0},
                  {{kB}, 1, 0x8000},
              },
              &prev, &masked);
    // The cell holds the gameplay flag of the last step.
    EXPECT_EQ(prev, 1);
    // The empty step released B, and the press after it came with no change of meaning, so nothing
    // was masked again.
    EXPECT_EQ(masked, 0u);

    // Without cells nothing is masked.
    run_steps({{{kB}, 0, 0x2000}, {{kB}, 1, 0x8000}}, nullptr, nullptr);
    // A mask cell is not enough by itself: without the previous flag no change can be seen, and B
    // held across it still answers 0x8000.
    uint32_t only_mask = 0;
    run_steps({{{kB}, 0, 0x2000}, {{kB}, 1, 0x8000}}, nullptr, &only_mask);
}

struct ClassifyCase {
    const char* name;
    // Null keeps the default match text, while an empty string replaces it with no tokens.
    const char* match;
    const char* device;
    uint16_t vendor, product;
    int is_gc, buttons;
    int hid, hid_auto;
    int expect;
};
void PrintTo(const ClassifyCase& c, std::ostream* os) { *os << c.name; }

class Classify : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(Classify, DecidesArcadeDevices) {
    const ClassifyCase& c = GetParam();
    ControlsConfig cfg = defaults();
    if (c.match) std::snprintf(cfg.arcade_device_match, sizeof cfg.arcade_device_match, "%s", c.match);
    cfg.arcade_hid = c.hid;
    cfg.arcade_hid_auto = c.hid_auto;
    EXPECT_EQ(rivo_input_classify_device(&cfg, c.device, c.vendor, c.product, c.is_gc, c.buttons), c.expect);
}

// A token is trimmed at both ends and then searched for in the name without regard to case: " foo
// , ,, bar " leaves foo and bar, and "My BAR stick" contains bar. A vendor:product token compares
// four hex digits each, so 0x000A and 0x00B0 match "000a:00b0". Without a token, auto accepts a
// device that is not a game controller and has more than 8 buttons. Switching HID off overrides
// both ways.
INSTANTIATE_TEST_SUITE_P(
    Cases, Classify,
    ::testing::Values(
        ClassifyCase{"auto, 12 buttons", nullptr, "Generic Pad", 1, 2, 0, 12, 1, 1, 1},
        ClassifyCase{"auto, 9 buttons", nullptr, "Generic Pad", 1, 2, 0, 9, 1, 1, 1},
        ClassifyCase{"auto, 8 buttons", nullptr, "Generic Pad", 1, 2, 0, 8, 1, 1, 0},
        ClassifyCase{"auto, game controller", nullptr, "Generic Pad", 1, 2, 1, 16, 1, 1, 0},
        ClassifyCase{"auto off", nullptr, "Generic Pad", 1, 2, 0, 12, 1, 0, 0},
        ClassifyCase{"token in any case", nullptr, "The DJdAo Controller", 1, 2, 1, 4, 1, 0, 1},
        ClassifyCase{"HID off beats a token", nullptr, "djdao", 1, 2, 0, 12, 0, 1, 0},
        ClassifyCase{"vendor:product token", "1CCF:1004", "Anything", 0x1CCF, 0x1004, 1, 2, 1, 0, 1},
        ClassifyCase{"vendor:product token, no name", "1ccf:1004", nullptr, 0x1CCF, 0x1004, 1, 2, 1, 0, 1},
        ClassifyCase{"other product", "1CCF:1004", "Anything", 0x1CCF, 0x1005, 1, 2, 1, 0, 0},
        ClassifyCase{"ids pad with zeros", "000a:00b0", "x", 0x000A, 0x00B0, 1, 2, 1, 0, 1},
        ClassifyCase{"blanks and empty tokens", " foo , ,, bar ", "My BAR stick", 1, 2, 1, 2, 1, 0, 1},
        ClassifyCase{"blank inside a token", "my pad", "My Pad 2", 1, 2, 1, 2, 1, 0, 1},
        ClassifyCase{"blank-cut token misses", " foo , bar ", "fo o", 1, 2, 1, 2, 1, 0, 0},
        ClassifyCase{"one letter matches", "x", "Xbox pad", 1, 2, 1, 2, 1, 0, 1},
        ClassifyCase{"only empty tokens", ", ,\t,", "anything", 1, 2, 1, 2, 1, 0, 0},
        ClassifyCase{"empty name never matches", "a", "", 1, 2, 1, 2, 1, 0, 0},
        ClassifyCase{"null name never matches", "a", nullptr, 1, 2, 1, 2, 1, 0, 0},
        ClassifyCase{"empty match text, auto", "", "djdao", 1, 2, 0, 12, 1, 1, 1},
        ClassifyCase{"empty match text, game controller", "", "djdao", 1, 2, 1, 12, 1, 1, 0}),
    [](const ::testing::TestParamInfo<ClassifyCase>& info) { return "case" + std::to_string(info.index); });

TEST(ClassifyDevice, NullRecordAndUnterminatedText) {
    EXPECT_EQ(rivo_input_classify_device(nullptr, "djdao", 1, 2, 0, 12), 0);
    ControlsConfig cfg = defaults();
    // With auto off, a 1 can come only from the match text.
    cfg.arcade_hid_auto = 0;
    // Fills the whole array and leaves no terminator, so the classifier has to stop at the array's
    // end by itself.
    std::memset(cfg.arcade_device_match, 'q', sizeof cfg.arcade_device_match);
    // The text is read as one token of 255 characters: a name of 255 contains it, and the next one
    // of 254 is too short.
    EXPECT_EQ(rivo_input_classify_device(&cfg, std::string(255, 'q').c_str(), 1, 2, 0, 12), 1);
    EXPECT_EQ(rivo_input_classify_device(&cfg, std::string(254, 'q').c_str(), 1, 2, 0, 12), 0);
}

// The hook as the window calls it.
struct HookOut {
    // The starting values differ from a neutral pad, so a test can tell an output that was written
    // from one left alone.
    uint32_t buttons = 0xDEAD;
    uint8_t x = 40, y = 200;
    int32_t triggers = 3, moved = 1;
};

// Each call is one sample and may change the layer's anti-ghosting state, so the order of calls
// within a test matters. Alt is passed as not held.
HookOut call_hook(const Keys& keys, const std::vector<HidDeviceState>& hid, uint32_t pad, uint32_t keymap) {
    HookOut o;
    cb_input_hook(keys.state.data(), kKeyCount, 0, hid.empty() ? nullptr : hid.data(), (int)hid.size(), pad, keymap,
                  &o.buttons, &o.x, &o.y, &o.triggers, &o.moved);
    return o;
}

class Hook : public ::testing::Test {
protected:
    void SetUp() override {
        // Guest memory as a new process has it: no scene and no key layout
        // that earlier tests planted.
        kit::setup();
        ControlsConfig cfg = defaults();
        // Installing also clears masked slots, so keys held at the end of one test cannot silence
        // the next.
        rivo_input_install(&cfg);
        rivo_input_set_mode(0);
        rivo_input_set_overlay_hook(nullptr);
    }
    // The overlay hook outlives the fixture, and one left in place would go on taking samples.
    void TearDown() override { rivo_input_set_overlay_hook(nullptr); }
};

// The hook is a plain function pointer and cannot carry test state, so its results go into
// globals.
std::atomic<int> g_overlay_calls{0};
std::atomic<uint32_t> g_overlay_seen{0};
int overlay_takes(const uint8_t*, int, const HidDeviceState*, int hid_count, uint32_t pad, uint32_t keymap) {
    g_overlay_calls.fetch_add(1);
    // Puts three arguments into one word, with the device count in the top byte: one device,
    // 0x1000 and 0x0040 give 0x01001040. This needs pad and keymap bits below bit 24.
    g_overlay_seen.store(pad | keymap | (uint32_t)hid_count << 24);
    // A result other than 0 takes the sample, so the game gets none of it.
    return 1;
}
int overlay_passes(const uint8_t*, int, const HidDeviceState*, int, uint32_t, uint32_t) {
    g_overlay_calls.fetch_add(1);
    return 0;
}

TEST_F(Hook, OverlayTakingTheSampleGivesANeutralPad) {
    g_overlay_calls.store(0);
    rivo_input_set_overlay_hook(overlay_takes);
    HookOut o = call_hook(Keys{kB, kC}, {with_button(4)}, 0x1000, 0x0040);
    EXPECT_EQ(g_overlay_calls.load(), 1);
    EXPECT_EQ(g_overlay_seen.load(), 0x01001040u);
    EXPECT_EQ(o.buttons, 0u);
    // 128 is the centre of the stick's 0 to 255 range.
    EXPECT_EQ(o.x, 128);
    EXPECT_EQ(o.y, 128);
    EXPECT_EQ(o.triggers, 0);
    EXPECT_EQ(o.moved, 0);

    rivo_input_set_overlay_hook(overlay_passes);
    o = call_hook(Keys{kB}, {}, 0x1000, 0);
    EXPECT_EQ(g_overlay_calls.load(), 2);
    // The controller's 0x1000 plus B's menu meaning 0x2000. B works at once because the sample the
    // overlay took left no trace in the mask.
    EXPECT_EQ(o.buttons, 0x3000u);
    // Stick, triggers and stick-moved pass through untouched.
    EXPECT_EQ(o.x, 40);
    EXPECT_EQ(o.y, 200);
    EXPECT_EQ(o.triggers, 3);
    EXPECT_EQ(o.moved, 1);
}

TEST_F(Hook, ModeOverride) {
    struct Case {
        int mode;
        uint32_t expect; // HID b4: SQUARE as a lane, CIRCLE in menus
    };
    // The game-state probe says "menu" here, so AUTO gives the menu meaning.
    static const Case cases[] = {{1, 0x8000}, {2, 0x2000}, {0, 0x2000}, {7, 0x2000}, {-1, 0x2000}};
    // Mode 1 forces play and 2 forces menus; other values, such as 7 and -1, act like 0 and ask
    // the probe.
    for (const Case& c : cases) {
        rivo_input_set_mode(c.mode);
        // The mode is kept as given, so 7 reads back as 7 and not as AUTO.
        EXPECT_EQ(rivo_input_get_mode(), c.mode);
        // Released between cases so that anti-ghosting does not hide the press.
        call_hook(Keys{}, {}, 0, 0);
        EXPECT_EQ(call_hook(Keys{}, {with_button(4)}, 0, 0).buttons, c.expect) << "mode " << c.mode;
    }
}

TEST_F(Hook, AntiGhostingFollowsTheHookAndInstallResetsIt) {
    EXPECT_EQ(call_hook(Keys{kB}, {}, 0, 0).buttons, 0x2000u);
    rivo_input_set_mode(1);
    // B stayed down while its meaning went from menu to lane, so it is silent until released.
    EXPECT_EQ(call_hook(Keys{kB}, {}, 0, 0).buttons, 0u);
    // An overlay taking samples leaves the mask alone.
    rivo_input_set_overlay_hook(overlay_takes);
    // Had this empty sample been evaluated, it would have counted as releasing B, and the next
    // check would see 0x8000.
    call_hook(Keys{}, {}, 0, 0);
    rivo_input_set_overlay_hook(nullptr);
    EXPECT_EQ(call_hook(Keys{kB}, {}, 0, 0).buttons, 0u);
    // Updating the record keeps the mask; installing clears it.
    ControlsConfig cfg = defaults();
    rivo_input_update_config(&cfg);
    EXPECT_EQ(call_hook(Keys{kB}, {}, 0, 0).buttons, 0u);
    rivo_input_install(&cfg);
    // After an install there is no earlier sample to compare with, so B presses its lane although
    // it was never released.
    EXPECT_EQ(call_hook(Keys{kB}, {}, 0, 0).buttons, 0x8000u);
}

TEST_F(Hook, ConfigCopiesAndClassifier) {
    ControlsConfig cfg = defaults();
    cfg.kbd_key[4] = kSpace;
    cfg.arcade_hid_auto = 0;
    rivo_input_update_config(&cfg);
    ControlsConfig back;
    // The fill pattern makes the comparison below fail if any byte is not written.
    std::memset(&back, 0xAA, sizeof back);
    rivo_input_get_config(&back);
    EXPECT_EQ(std::memcmp(&back, &cfg, sizeof cfg), 0);
    rivo_input_get_config(nullptr);
    rivo_input_update_config(nullptr);
    // Also shows that the null update above left the record in place, since Space still acts as
    // slot 4.
    EXPECT_EQ(call_hook(Keys{kSpace}, {}, 0, 0).buttons, 0x2000u);
    EXPECT_EQ(call_hook(Keys{kB}, {}, 0, 0).buttons, 0u);
    // The classifier answers on the installed record.
    EXPECT_EQ(cb_classify_joy("Generic", 1, 2, 0, 12), 0);
    // Auto is off and the device is a game controller, so only a token of the default match text
    // can give 1.
    EXPECT_EQ(cb_classify_joy("YuanCon", 1, 2, 1, 2), 1);
}

// Another thread replaces the record while samples are evaluated: every
// sample sees one whole record, never a mix.
TEST_F(Hook, SamplesNeverSeeAHalfCopiedRecord) {
    ControlsConfig a = defaults();
    ControlsConfig b = defaults();
    // Gives each slot a bit of its own from bit 16 up, away from the default menu bits, so a word
    // built from both records is recognisable.
    for (int k = 0; k < RIVO_SLOT_COUNT; ++k) b.menu_btn[k] = 0x10000u << k;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); ++i) rivo_input_update_config(i & 1 ? &b : &a);
    });
    // Holds a key for all eleven slots, so every menu_btn entry shows in the result.
    const Keys keys{kC, kF, kV, kG, kB, kH, kN, kJ, kM, kReturn, 42};
    // Record a gives the nine play keys' 0x73F0 plus START and SELECT, 0x73F9. Record b gives bits
    // 16 to 26, 0x07FF0000.
    const uint32_t from_a = 0x73F9, from_b = 0x07FF0000;
    for (int i = 0; i < 20000; ++i) {
        const uint32_t got = call_hook(keys, {}, 0, 0).buttons;
        if (got != from_a && got != from_b) {
            ADD_FAILURE() << std::hex << "mixed sample 0x" << got;
            // Leaves only the loop, because the writer must still be joined: destroying a joinable
            // std::thread ends the program.
            break;
        }
        ControlsConfig copy;
        rivo_input_get_config(&copy);
        if (std::memcmp(&copy, &a, sizeof a) != 0 && std::memcmp(&copy, &b, sizeof b) != 0) {
            ADD_FAILURE() << "mixed copy";
            break;
        }
    }
    // Must come before the join, which would otherwise wait forever.
    stop.store(true);
    writer.join();
}

} // namespace
