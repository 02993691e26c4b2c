/*
 * Checks what rivo_input_list_controllers() prints and what the monitor reports, by comparing
 * whole output texts. The Listing fixture starts SDL without real devices, attaches virtual
 * joysticks, and runs the listing with standard output captured; a duration of 0 seconds lists
 * without monitoring. Inputs have to be set on the virtual devices before run(), because the call
 * returns only when the listing and its monitoring are over. The MonitorReport tests need no SDL
 * device: they call the per-device report directly and carry one HidMonitorSeen from call to call,
 * as its contents decide what counts as new.
 */
#include "frontend/controller_list.h"
#include "frontend/input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

namespace {

ControlsConfig defaults() {
    ControlsConfig cfg;
    rivo_input_default_config(&cfg);
    return cfg;
}

// SDL's joystick subsystem with no real devices; virtual joysticks stand in
// for controllers. The listing itself calls SDL_Quit at its end.
class Listing : public ::testing::Test {
protected:
    void SetUp() override {
        // The dummy driver lets SDL run on a machine with no display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        // The expected texts hold exact counts and indices starting at 0, so a real stick would
        // shift them; the test stops here instead of failing in a puzzling way.
        ASSERT_EQ(SDL_NumJoysticks(), 0) << "a real joystick is attached";
    }
    // Covers a test that stops before run(), which would otherwise leave SDL running for the next
    // one.
    void TearDown() override { SDL_Quit(); }

    // Attaches a virtual device and opens it for the test's own handle.
    SDL_Joystick* attach(bool gc, const char* name, uint16_t vid, uint16_t pid, int buttons, int axes = 2,
                         int hats = 1) {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        // The type decides whether SDL treats the device as a game controller, which the listing
        // shows as SDL_GC=1 or SDL_GC=0.
        d.type = gc ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
        d.naxes = (Uint16)axes;
        d.nbuttons = (Uint16)buttons;
        d.nhats = (Uint16)hats;
        d.vendor_id = vid;
        d.product_id = pid;
        d.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&d);
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns a handle.
        EXPECT_GE(index, 0) << SDL_GetError();
        SDL_Joystick* joy = SDL_JoystickOpen(index);
        EXPECT_NE(joy, nullptr) << SDL_GetError();
        return joy;
    }

    // Returns the printed text and puts the listing's own return value in *result. Handles from
    // attach() must not be used afterwards, because the listing has shut SDL down by then.
    std::string run(const ControlsConfig& cfg, int seconds, int* result) {
        ::testing::internal::CaptureStdout();
        *result = rivo_input_list_controllers(&cfg, seconds);
        return ::testing::internal::GetCapturedStdout();
    }
};

TEST_F(Listing, NoDevicesListsZeroAndDoesNotMonitor) {
    int result = -1;
    // One second is asked for, yet no "Monitoring" line is expected: with nothing attached the
    // listing ends after the count.
    const std::string out = run(defaults(), 1, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, "Connected controllers/joysticks: 0\n");
}

struct VerdictCase {
    const char* name;
    // Changes the default configuration before the listing; null leaves the defaults.
    std::function<void(ControlsConfig&)> edit;
    bool gc;
    uint16_t vid, pid;
    int buttons;
    // The complete line expected for the device, newline included.
    std::string line;
};
// Makes a failing case show its name; without it googletest would dump the raw bytes of the
// struct.
void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.name; }

class Verdict : public Listing, public ::testing::WithParamInterface<VerdictCase> {};

TEST_P(Verdict, ListsTheDeviceWithItsVerdict) {
    const VerdictCase& c = GetParam();
    ControlsConfig cfg = defaults();
    if (c.edit) c.edit(cfg);
    attach(c.gc, "Test Stick", c.vid, c.pid, c.buttons);
    int result = -1;
    // Zero seconds keeps the output to the count and the device's line.
    const std::string out = run(cfg, 0, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, "Connected controllers/joysticks: 1\n" + c.line);
}

// With the defaults a raw device of 12 buttons is an arcade device and one of 8 is ignored, while
// a game controller is a traditional pad unless arcade_device_match names its ids. With arcade_hid
// off neither the button count nor a match makes an arcade device.
const VerdictCase kVerdicts[] = {
    {"RawTwelveButtons", nullptr, false, 0x0079, 0x0006, 12,
     "  [0] 'Test Stick'  vid=0079 pid=0006  btns=12 axes=2 hats=1  SDL_GC=0  => ARCADE HID\n"},
    {"RawEightButtons", nullptr, false, 0x0079, 0x0006, 8,
     "  [0] 'Test Stick'  vid=0079 pid=0006  btns=8 axes=2 hats=1  SDL_GC=0  => IGNORED (add to "
     "arcade_device_match)\n"},
    {"GameController", nullptr, true, 0x045E, 0x0B12, 15,
     "  [0] 'Test Stick'  vid=045e pid=0b12  btns=15 axes=2 hats=1  SDL_GC=1  => TRADITIONAL PAD\n"},
    {"GameControllerMatchedById",
     [](ControlsConfig& cfg) { std::snprintf(cfg.arcade_device_match, sizeof cfg.arcade_device_match, "1CCF:1004"); },
     true, 0x1CCF, 0x1004, 15,
     "  [0] 'Test Stick'  vid=1ccf pid=1004  btns=15 axes=2 hats=1  SDL_GC=1  => ARCADE HID\n"},
    {"ArcadeHidOffRaw", [](ControlsConfig& cfg) { cfg.arcade_hid = 0; }, false, 0x0079, 0x0006, 12,
     "  [0] 'Test Stick'  vid=0079 pid=0006  btns=12 axes=2 hats=1  SDL_GC=0  => IGNORED (add to "
     "arcade_device_match)\n"},
    {"ArcadeHidOffMatched",
     [](ControlsConfig& cfg) {
         // The match text names this very device, so the expected verdict shows that arcade_hid =
         // 0 outranks a match.
         cfg.arcade_hid = 0;
         std::snprintf(cfg.arcade_device_match, sizeof cfg.arcade_device_match, "test stick");
     },
     true, 0x1CCF, 0x1004, 15,
     "  [0] 'Test Stick'  vid=1ccf pid=1004  btns=15 axes=2 hats=1  SDL_GC=1  => TRADITIONAL PAD\n"},
};
INSTANTIATE_TEST_SUITE_P(Cases, Verdict, ::testing::ValuesIn(kVerdicts),
                         [](const auto& info) { return std::string(info.param.name); });

// Buttons and the hat held through the whole second: each shows once, the
// buttons in increasing order.
TEST_F(Listing, MonitorPrintsHeldInputsOnce) {
    SDL_Joystick* joy = attach(false, "Cab", 0x1CCF, 0x1004, 12);
    // Button 9 is set before button 2, so the increasing order in the output cannot come from the
    // order of the presses.
    SDL_JoystickSetVirtualButton(joy, 9, 1);
    SDL_JoystickSetVirtualButton(joy, 2, 1);
    // Up is 0x01 and right is 0x02, which gives the single line with 0x03 and both names.
    SDL_JoystickSetVirtualHat(joy, 0, SDL_HAT_UP | SDL_HAT_RIGHT);
    const Uint64 start = SDL_GetTicks64();
    int result = -1;
    const std::string out = run(defaults(), 1, &result);
    EXPECT_GE(SDL_GetTicks64() - start, 1000u);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, "Connected controllers/joysticks: 1\n"
                   "  [0] 'Cab'  vid=1ccf pid=1004  btns=12 axes=2 hats=1  SDL_GC=0  => ARCADE HID\n"
                   "Monitoring raw HID presses for 1 seconds (press each button on your arcade controller)...\n"
                   "  [dev 0 'Cab'] PRESSED button: b2\n"
                   "  [dev 0 'Cab'] PRESSED button: b9\n"
                   "  [dev 0 'Cab'] HAT0: 0x03 (hat_up hat_right )\n");
}

// Seventeen devices are all listed; only the first sixteen are watched.
TEST_F(Listing, SeventeenthDeviceIsListedButNotMonitored) {
    for (int i = 0; i < 17; ++i) {
        // The product id i + 1 makes each listed line different, and with no hats the monitor has
        // only button lines to print.
        SDL_Joystick* joy = attach(false, "Cab", 0x1CCF, (uint16_t)(i + 1), 12, 0, 0);
        // The button is held on all seventeen, so a missing line for device 16 can only come from
        // the limit on watched devices.
        SDL_JoystickSetVirtualButton(joy, 0, 1);
    }
    int result = -1;
    const std::string out = run(defaults(), 1, &result);
    EXPECT_EQ(result, 0);
    std::string expect = "Connected controllers/joysticks: 17\n";
    char line[160];
    for (int i = 0; i < 17; ++i) {
        std::snprintf(line, sizeof line,
                      "  [%d] 'Cab'  vid=1ccf pid=%04x  btns=12 axes=0 hats=0  SDL_GC=0  => ARCADE HID\n", i, i + 1);
        expect += line;
    }
    expect += "Monitoring raw HID presses for 1 seconds (press each button on your arcade controller)...\n";
    // Indices 0 to 15 are the sixteen watched devices.
    for (int d = 0; d < 16; ++d) {
        std::snprintf(line, sizeof line, "  [dev %d 'Cab'] PRESSED button: b0\n", d);
        expect += line;
    }
    EXPECT_EQ(out, expect);
}

// ---- the monitor's per-device lines -------------------------------------------

std::string report(const char* name, uint64_t buttons, uint8_t hat, HidMonitorSeen* seen) {
    // open_memstream() allocates the buffer, and text and size are certain only after the stream
    // is flushed or closed. So the string is made after fclose(), and the buffer is freed here.
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    rivo_input_monitor_report(out, 3, name, buttons, hat, seen);
    std::fclose(out);
    std::string s(text, size);
    std::free(text);
    return s;
}

TEST(MonitorReport, ButtonsPrintOnPressOnlyInIncreasingOrder) {
    // Starts with nothing seen. The calls below share this record, so their order matters.
    HidMonitorSeen seen{0, 0};
    EXPECT_EQ(report("Cab", 1ull << 4, 0, &seen), "  [dev 3 'Cab'] PRESSED button: b4\n");
    EXPECT_EQ(report("Cab", 1ull << 4, 0, &seen), "");
    // The release prints nothing but is remembered, which is why the same press prints again in
    // the next call.
    EXPECT_EQ(report("Cab", 0, 0, &seen), "");
    EXPECT_EQ(report("Cab", 1ull << 4, 0, &seen), "  [dev 3 'Cab'] PRESSED button: b4\n");
    // Button 4 is still held from the call before, so only 0, 40 and 63 are new. Bit 63 also shows
    // that the whole 64-bit mask is searched.
    EXPECT_EQ(report("Cab", (1ull << 4) | (1ull << 63) | (1ull << 40) | 1u, 0, &seen),
              "  [dev 3 'Cab'] PRESSED button: b0\n"
              "  [dev 3 'Cab'] PRESSED button: b40\n"
              "  [dev 3 'Cab'] PRESSED button: b63\n");
    // A null device name is printed as '?'.
    EXPECT_EQ(report(nullptr, 1ull << 7, 0, &seen), "  [dev 3 '?'] PRESSED button: b7\n");
}

TEST(MonitorReport, HatPrintsEachNewDirectionButNotTheCentre) {
    HidMonitorSeen seen{0, 0};
    EXPECT_EQ(report("Cab", 0, SDL_HAT_UP, &seen), "  [dev 3 'Cab'] HAT0: 0x01 (hat_up )\n");
    EXPECT_EQ(report("Cab", 0, SDL_HAT_UP, &seen), "");
    // Left (0x08) and up (0x01) make 0x09. The whole value is printed again though up was already
    // held, since the hat is compared as one value.
    EXPECT_EQ(report("Cab", 0, SDL_HAT_LEFTUP, &seen), "  [dev 3 'Cab'] HAT0: 0x09 (hat_up hat_left )\n");
    // The centre is silent but recorded; otherwise the same diagonal in the next call would count
    // as already seen.
    EXPECT_EQ(report("Cab", 0, SDL_HAT_CENTERED, &seen), "");
    EXPECT_EQ(report("Cab", 0, SDL_HAT_LEFTUP, &seen), "  [dev 3 'Cab'] HAT0: 0x09 (hat_up hat_left )\n");
    EXPECT_EQ(report("Cab", 0, SDL_HAT_RIGHTDOWN, &seen), "  [dev 3 'Cab'] HAT0: 0x06 (hat_down hat_right )\n");
    // A button and the hat in one poll: the button line first.
    EXPECT_EQ(report("Cab", 1u << 1, SDL_HAT_DOWN, &seen),
              "  [dev 3 'Cab'] PRESSED button: b1\n"
              "  [dev 3 'Cab'] HAT0: 0x04 (hat_down )\n");
}

} // namespace
