// Input devices and sampling, driven by SDL virtual joysticks. Each test runs
// in its own process, so the host-input switch and the input trace (both
// decided once) start fresh.
#include "xvfb_server.h"

#include "frontend/window_internal.h"
#include "runtime/hle/ctrl.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

// What the input hook was handed on its last call (the in-values of the
// five in/out arguments).
struct Seen {
    // Counts hook calls since the fixture's reset, so 0 means the hook has not run.
    int calls;
    // Only the pointer is kept, not the key states, so a test that indexes it sees the array as it
    // is at that moment. Null means the keyboard was not read.
    const uint8_t* keys;
    int key_count;
    int alt;
    int hid_count;
    // Entries from hid_count upwards keep what an earlier sample stored there, so check hid_count
    // before reading a record.
    HidDeviceState hid[PSP_HID_SLOTS];
    uint32_t pad_buttons;
    uint32_t keymap_buttons;
    uint32_t buttons;
    uint8_t x;
    uint8_t y;
    int32_t triggers;
    int32_t moved;
};
Seen g_seen;

void record_hook(const uint8_t* keys, int key_count, int alt, const HidDeviceState* hid, int hid_count,
                 uint32_t pad_buttons, uint32_t keymap_buttons, uint32_t* buttons, uint8_t* x, uint8_t* y,
                 int32_t* triggers, int32_t* moved) {
    // The in/out arguments are only read here, so the pad still receives the values as they were
    // sampled. Tests can therefore compare g_seen with psp_ctrl_sample directly.
    ++g_seen.calls;
    g_seen.keys = keys;
    g_seen.key_count = key_count;
    g_seen.alt = alt;
    g_seen.hid_count = hid_count;
    // Bounded by the array as well as by the reported count, so a wrong count fails an expectation
    // instead of writing past g_seen.
    for (int i = 0; i < hid_count && i < PSP_HID_SLOTS; ++i) g_seen.hid[i] = hid[i];
    g_seen.pad_buttons = pad_buttons;
    g_seen.keymap_buttons = keymap_buttons;
    g_seen.buttons = *buttons;
    g_seen.x = *x;
    g_seen.y = *y;
    g_seen.triggers = *triggers;
    g_seen.moved = *moved;
}

// Stores values unlike anything its test samples (0x2000, 255, 128), so each one found in the pad
// must have come from the hook. Triggers are zeroed to keep L and R out of the buttons.
void rewriting_hook(const uint8_t*, int, int, const HidDeviceState*, int, uint32_t, uint32_t, uint32_t* buttons,
                    uint8_t* x, uint8_t* y, int32_t* triggers, int32_t* moved) {
    *buttons = 0x1001;
    *x = 7;
    *y = 250;
    *triggers = 0;
    *moved = 1;
}

struct ClassifyCall {
    // A copy of the text, because the name pointer handed to the classifier need not outlive the
    // call.
    std::string name;
    uint16_t vendor;
    uint16_t product;
    int is_gc;
    int buttons;
};
std::vector<ClassifyCall> g_classified;

// Devices whose name starts with "Arcade" are raw HID.
int classify_by_name(const char* name, uint16_t vendor, uint16_t product, int is_gc, int buttons) {
    // Recorded before the decision, so the list also shows the calls that were answered with no,
    // and its size tells whether the classifier was reached at all.
    g_classified.push_back({name, vendor, product, is_gc, buttons});
    return std::strncmp(name, "Arcade", 6) == 0;
}

// No scancode is -1, so this value means that the callback has not run yet.
int g_hotkey = -1;
void record_hotkey(int scancode) { g_hotkey = scancode; }

// Returns SDL's device index, or -1 when attaching fails. The index is a position in the current
// device list and may shift when another device is detached; id_of turns it into the instance id
// that stays with the device.
int attach(Uint16 type, const char* name, int buttons, int axes, int hats, uint16_t vendor, uint16_t product) {
    SDL_VirtualJoystickDesc d{};
    // SDL rejects a description whose version field does not match.
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = type;
    d.naxes = (Uint16)axes;
    d.nbuttons = (Uint16)buttons;
    d.nhats = (Uint16)hats;
    d.vendor_id = vendor;
    d.product_id = product;
    d.name = name;
    return SDL_JoystickAttachVirtualEx(&d);
}

// A virtual game controller: SDL maps its 15 buttons and 6 axes in SDL's
// own button and axis order.
int add_pad(const char* name = "Test Pad", uint16_t vendor = 0x054C, uint16_t product = 0x09CC) {
    return attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, name, 15, 6, 0, vendor, product);
}

int add_hid(const char* name, int buttons = 12, int axes = 2, int hats = 1) {
    // The unknown type keeps SDL from treating the device as a game controller, so the classifier
    // is told is_gc = 0.
    return attach(SDL_JOYSTICK_TYPE_UNKNOWN, name, buttons, axes, hats, 0x1CCF, 0x1004);
}

SDL_JoystickID id_of(int index) { return SDL_JoystickGetDeviceInstanceID(index); }

// The device as the code under test opened it; null when it is not open.
SDL_Joystick* opened(int index) { return SDL_JoystickFromInstanceID(id_of(index)); }

void set_button(int index, int button, int down) {
    // Virtual state can only be set through an open joystick. A failed assertion leaves this
    // helper alone; the calling test is marked as failed but runs on.
    ASSERT_NE(opened(index), nullptr);
    SDL_JoystickSetVirtualButton(opened(index), button, (Uint8)down);
    // SDL holds the new virtual state back until an update. Without this call, a test that samples
    // without pumping events would still see the old state.
    SDL_JoystickUpdate();
}

void set_axis(int index, int axis, int value) {
    ASSERT_NE(opened(index), nullptr);
    SDL_JoystickSetVirtualAxis(opened(index), axis, (Sint16)value);
    SDL_JoystickUpdate();
}

// Trigger axes run 0..32767 on the controller side, scaled from the
// joystick's full range: the raw value that lands exactly on `value`.
void set_trigger(int index, SDL_GameControllerAxis axis, int value) {
    // Inverts the scaling and rounds up, as SDL's own division rounds down. For 8001, 8001 * 65535
    // / 32767 is about 16002.2, rounded up to 16003, which gives a raw value of -16765. The ends
    // map exactly: 0 to -32768 and 32767 to 32767.
    const int raw = (int)(((int64_t)value * 65535 + 32766) / 32767) - 32768;
    set_axis(index, axis, raw);
    SDL_GameController* pad = SDL_GameControllerFromInstanceID(id_of(index));
    ASSERT_NE(pad, nullptr);
    // Reads the value back through the controller, so a scaling mismatch is reported here and not
    // as a wrong trigger bit later.
    ASSERT_EQ(SDL_GameControllerGetAxis(pad, axis), value);
}

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class InputDevices : public ::testing::Test {
protected:
    // Derived fixtures change the environment by overriding these three methods. SetUp calls them,
    // not a constructor, so the overrides take effect. The explicit "1" is needed because the
    // dummy video driver alone would switch host input off.
    virtual const char* host_input() const { return "1"; }
    virtual const char* video_driver() const { return "dummy"; }
    virtual Uint32 sdl_systems() const { return SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER; }

    void SetUp() override {
        // The variables must be in place before SDL_Init picks its video driver and before the
        // first call that asks for the host-input switch, whose answer is then kept for the whole
        // process.
        setenv("SDL_VIDEODRIVER", video_driver(), 1);
        setenv("QUORVANTIL_HOST_INPUT", host_input(), 1);
        setenv("QUORVANTIL_LOG", "1", 1);
        unsetenv("QUORVANTIL_SCRIPT");
        unsetenv("QUORVANTIL_TEST_NAME");
        ASSERT_EQ(SDL_Init(sdl_systems()), 0) << SDL_GetError();
        g_seen = Seen{};
        g_classified.clear();
        psp_window_set_input_hook(record_hook);
        psp_window_set_joy_classifier(nullptr);
    }
    void TearDown() override {
        // Devices have to be closed while SDL is still running, because SDL_Quit shuts down the
        // joystick subsystem their handles belong to.
        psp_input_close_all();
        // A test may have pointed this at a window of its own that it has since destroyed.
        g_win = nullptr;
        SDL_Quit();
    }
    // One loop pass as the window thread makes it: events pumped, then the sample.
    static void sample() {
        SDL_PumpEvents();
        psp_input_sample();
    }
};

// ---- the host-input switch ------------------------------------------------------

struct HostCase {
    const char* name;
    // In the three environment fields a null pointer means the variable is unset, which is not the
    // same case as an empty string.
    const char* host;
    const char* script;
    const char* driver;
    int on;
};
void PrintTo(const HostCase& c, std::ostream* out) { *out << c.name; }

// Does not derive from InputDevices, whose SetUp would set the very variables under test.
class HostSwitch : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostSwitch, DecidedOnceFromTheEnvironment) {
    const HostCase& c = GetParam();
    const char* names[] = {"QUORVANTIL_HOST_INPUT", "QUORVANTIL_SCRIPT", "SDL_VIDEODRIVER"};
    const char* values[] = {c.host, c.script, c.driver};
    for (int i = 0; i < 3; ++i) {
        if (values[i]) setenv(names[i], values[i], 1);
        else unsetenv(names[i]);
    }
    // The first call takes the decision. The variable is then set to demand the opposite, so an
    // equal second answer can only come from the kept one.
    EXPECT_EQ(psp_input_host_enabled(), c.on);
    // Kept for the run whatever the environment says later.
    setenv("QUORVANTIL_HOST_INPUT", c.on ? "0" : "1", 1);
    EXPECT_EQ(psp_input_host_enabled(), c.on);
}

// The rows spell out the precedence. A non-empty host value decides alone: off if its first
// character is 0, otherwise on. If it is unset or empty, a script variable that is set, even to
// nothing, means off. After that only the exact driver name "dummy" means off, and everything else
// is on.
static const HostCase k_host_cases[] = {
    {"OnDespiteScriptAndDummy", "1", "script.txt", "dummy", 1},
    {"AnyOtherValueIsOn", "yes", nullptr, nullptr, 1},
    {"ZeroIsOff", "0", nullptr, "x11", 0},
    {"LeadingZeroIsOff", "0x", nullptr, nullptr, 0},
    {"EmptyFallsBackToScript", "", "script.txt", "x11", 0},
    {"EmptyScriptStillCounts", nullptr, "", nullptr, 0},
    {"DummyDriverIsOff", nullptr, nullptr, "dummy", 0},
    {"OnlyExactDummy", nullptr, nullptr, "dummy2", 1},
    {"EmptyWithRealDriverIsOn", "", nullptr, "x11", 1},
    {"NothingSetIsOn", nullptr, nullptr, nullptr, 1},
};
INSTANTIATE_TEST_SUITE_P(Cases, HostSwitch, ::testing::ValuesIn(k_host_cases),
                         [](const ::testing::TestParamInfo<HostCase>& info) { return std::string(info.param.name); });

// ---- opening ----------------------------------------------------------------------

TEST_F(InputDevices, DeviceReportedAsJoystickAndControllerIsOpenedOnce) {
    psp_window_set_joy_classifier(classify_by_name);
    const int pad = add_pad();
    const int hid = add_hid("Arcade Stick");
    testing::internal::CaptureStderr();
    // SDL announces a game controller both as a joystick and as a controller, so the same index
    // can arrive twice.
    for (int index : {pad, pad, hid, hid}) psp_input_open(index);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(log, "pad: opened traditional 'Test Pad' type=4 vid=054c pid=09cc kind=2\n"), 1) << log;
    EXPECT_EQ(count_of(log, "pad: opened raw HID 'Arcade Stick' vid=1ccf pid=1004 btns=12 axes=2 hats=1 (is_gc=0)\n"),
              1)
        << log;
    // The second arrival never reached the classifier.
    EXPECT_EQ(g_classified.size(), 2u);

    // Both are open once each: a second controller still finds a slot, and
    // only one HID record is built.
    set_button(pad, SDL_CONTROLLER_BUTTON_A, 1);
    sample();
    EXPECT_EQ(g_seen.hid_count, 1);
    EXPECT_EQ(g_seen.pad_buttons, 0x4000u);
}

TEST_F(InputDevices, KindInTheOpenLogFollowsTypeAndVendor) {
    struct Case {
        uint16_t vendor;
        uint16_t product;
        // Null removes the variable. As the rows show, only the value "1" has an effect, and only
        // for vendor 0x28DE: product 0x1142 then changes from kind 1 to kind 4, while vendor
        // 0x1234 stays at 1.
        const char* steam_deck;
        int kind;
    };
    static const Case cases[] = {
        {0x045E, 0x028E, nullptr, 1}, // type 1
        {0x054C, 0x0268, nullptr, 2}, // type 3
        {0x054C, 0x0CE6, nullptr, 2}, // type 7
        {0x057E, 0x2009, nullptr, 3}, // type 5
        {0x057E, 0x2007, nullptr, 3}, // type 12
        {0x28DE, 0x1205, nullptr, 4}, {0x28DE, 0x1142, nullptr, 1}, {0x28DE, 0x1142, "1", 4},
        {0x28DE, 0x1142, "0", 1},     {0x28DE, 0x1142, "", 1},      {0x1234, 0x5678, "1", 1},
    };
    for (const Case& c : cases) {
        if (c.steam_deck) setenv("SteamDeck", c.steam_deck, 1);
        else unsetenv("SteamDeck");
        const int index = add_pad("Kind Pad", c.vendor, c.product);
        testing::internal::CaptureStderr();
        psp_input_open(index);
        const std::string log = testing::internal::GetCapturedStderr();
        const size_t at = log.find("kind=");
        ASSERT_NE(at, std::string::npos) << log;
        // Skips the five characters of "kind="; atoi stops at the first character that is not a
        // digit.
        EXPECT_EQ(std::atoi(log.c_str() + at + 5), c.kind) << log;
        // Frees the controller slot for the next row. There are eleven rows but only four slots,
        // so without this the fifth row would open nothing and log no kind.
        psp_input_close_all();
        SDL_JoystickDetachVirtual(index);
    }
}

TEST_F(InputDevices, ClassifierDecidesRawHidOrController) {
    struct Case {
        bool gc;
        const char* name;
        bool classifier;
        int hid_records; // 1 when opened raw
        bool controller; // opened as a game controller
    };
    // A yes from the classifier opens the device raw, even one that SDL knows as a controller.
    // After a no, or with no classifier set, a controller is opened as such and any other joystick
    // stays closed.
    static const Case cases[] = {
        {false, "Arcade Stick", true, 1, false}, {true, "Arcade Pad", true, 1, false},
        {true, "Test Pad", true, 0, true},       {false, "Plain Stick", true, 0, false},
        {true, "Arcade Pad", false, 0, true},    {false, "Arcade Stick", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        psp_window_set_joy_classifier(c.classifier ? classify_by_name : nullptr);
        g_classified.clear();
        // The plain joystick gets the same 15 buttons and 6 axes as the pad, so one expected
        // button count serves both kinds.
        const int index = c.gc ? add_pad(c.name) : add_hid(c.name, 15, 6, 0);
        psp_input_open(index);
        if (c.classifier) {
            ASSERT_EQ(g_classified.size(), 1u);
            EXPECT_EQ(g_classified[0].name, c.name);
            EXPECT_EQ(g_classified[0].is_gc, c.gc ? 1 : 0);
            EXPECT_EQ(g_classified[0].buttons, 15);
            EXPECT_EQ(g_classified[0].vendor, c.gc ? 0x054C : 0x1CCF);
            EXPECT_EQ(g_classified[0].product, c.gc ? 0x09CC : 0x1004);
        }
        EXPECT_EQ(opened(index) != nullptr, c.hid_records == 1 || c.controller);
        // This lookup finds only devices opened through the controller interface, so it stays null
        // for a pad that was opened raw.
        EXPECT_EQ(SDL_GameControllerFromInstanceID(id_of(index)) != nullptr, c.controller);
        if (opened(index)) set_button(index, 0, 1); // A of a controller, button 0 of a raw device
        sample();
        EXPECT_EQ(g_seen.hid_count, c.hid_records);
        EXPECT_EQ(g_seen.pad_buttons, c.controller ? 0x4000u : 0u);
        if (c.hid_records) {
            EXPECT_EQ(g_seen.hid[0].buttons_lo, 1u);
        }
        psp_input_close_all();
        SDL_JoystickDetachVirtual(index);
    }
}

TEST_F(InputDevices, NinthRawDeviceAndFifthControllerStayClosed) {
    psp_window_set_joy_classifier(classify_by_name);
    std::vector<int> hids;
    // One device more than the eight raw slots, and below one controller more than the four
    // controller slots. All are attached before the first is opened, so the indices stay fixed
    // throughout.
    for (int i = 0; i < 9; ++i) hids.push_back(add_hid("Arcade Stick"));
    // Classified raw, no raw slot left: closed, not taken as a controller.
    const int raw_pad = add_pad("Arcade Pad");
    std::vector<int> pads;
    for (int i = 0; i < 5; ++i) pads.push_back(add_pad());

    testing::internal::CaptureStderr();
    for (int index : hids) psp_input_open(index);
    psp_input_open(raw_pad);
    for (int index : pads) psp_input_open(index);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(log, "pad: opened raw HID"), 8) << log;
    EXPECT_EQ(count_of(log, "pad: opened traditional"), 4) << log;
    EXPECT_EQ(opened(hids[8]), nullptr);
    EXPECT_EQ(opened(raw_pad), nullptr);
    EXPECT_EQ(opened(pads[4]), nullptr);

    sample();
    EXPECT_EQ(g_seen.hid_count, 8);

    // A freed raw slot is the first free one and the next device fills it.
    psp_input_remove_hid(id_of(hids[2]));
    psp_input_open(hids[8]);
    sample();
    ASSERT_EQ(g_seen.hid_count, 8);
    // The ninth device takes the place of the third, and its neighbour keeps position 3. Records
    // follow slot order, not the order in which devices were opened.
    EXPECT_EQ(g_seen.hid[2].instance_id, id_of(hids[8]));
    EXPECT_EQ(g_seen.hid[3].instance_id, id_of(hids[3]));
}

// ---- host input off ----------------------------------------------------------------

class HostInputOff : public InputDevices {
protected:
    const char* host_input() const override { return "0"; }
};

TEST_F(HostInputOff, NothingIsOpenedAndThePadStaysNeutral) {
    psp_window_set_joy_classifier(classify_by_name);
    const int pad = add_pad();
    const int hid = add_hid("Arcade Stick");
    psp_input_open(pad);
    psp_input_open(hid);
    EXPECT_EQ(opened(pad), nullptr);
    EXPECT_EQ(opened(hid), nullptr);
    // The switch is checked before the classifier is asked, so a disabled host never reaches it.
    EXPECT_TRUE(g_classified.empty());

    // Puts a pressed, deflected state into the pad first. The neutral values read below then prove
    // that the pass overwrote it and did not merely leave the pad untouched.
    psp_ctrl_set_ex(0xFFFF, 0, 0, 3, 1);
    sample();
    // The hook and the firmware are still fed on every pass.
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.keys, nullptr);
    EXPECT_EQ(g_seen.key_count, 0);
    EXPECT_EQ(g_seen.hid_count, 0);
    EXPECT_EQ(g_seen.buttons, 0u);
    EXPECT_EQ(g_seen.x, 128);
    EXPECT_EQ(g_seen.triggers, 0);
    EXPECT_EQ(g_seen.moved, 0);
    const PspCtrlSample s = psp_ctrl_sample(0);
    EXPECT_EQ(s.buttons, 0u);
    EXPECT_EQ(s.x, 128);
    EXPECT_EQ(s.y, 128);
}

// ---- controllers --------------------------------------------------------------------

TEST_F(InputDevices, ControllerButtonsMapToPadBits) {
    struct Case {
        SDL_GameControllerButton button;
        uint32_t bit;
    };
    // The last two rows expect 0: the guide button and the stick click have no pad bit.
    static const Case cases[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x0010},      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x0020},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x0040},    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x0080},
        {SDL_CONTROLLER_BUTTON_A, 0x4000},            {SDL_CONTROLLER_BUTTON_B, 0x2000},
        {SDL_CONTROLLER_BUTTON_X, 0x8000},            {SDL_CONTROLLER_BUTTON_Y, 0x1000},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x0100}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x0200},
        {SDL_CONTROLLER_BUTTON_START, 0x0008},        {SDL_CONTROLLER_BUTTON_BACK, 0x0001},
        {SDL_CONTROLLER_BUTTON_GUIDE, 0},             {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0},
    };
    const int pad = add_pad();
    psp_input_open(pad);
    for (const Case& c : cases) {
        set_button(pad, c.button, 1);
        sample();
        EXPECT_EQ(g_seen.pad_buttons, c.bit) << c.button;
        // The recording hook changes nothing, so the same bits must arrive in the firmware sample.
        EXPECT_EQ(psp_ctrl_sample(0).buttons, c.bit) << c.button;
        set_button(pad, c.button, 0);
    }

    // Buttons of several controllers add up.
    const int second = add_pad();
    psp_input_open(second);
    set_button(pad, SDL_CONTROLLER_BUTTON_A, 1);
    set_button(second, SDL_CONTROLLER_BUTTON_START, 1);
    sample();
    // 0x4000 from the first controller combined with 0x0008 from the second.
    EXPECT_EQ(g_seen.pad_buttons, 0x4008u);
}

TEST_F(InputDevices, LeftStickDeadZoneAndHighByteMapping) {
    struct Case {
        int x, y;
        uint8_t ax, ay;
        int moved;
    };
    // The dead zone is round: the stick counts as moved when x * x + y * y exceeds 7849 * 7849. So
    // 7000,3000 (length about 7616) stays centred, while 6000,6000 (about 8485) moves although
    // neither axis passes 7849 alone. A moved axis becomes (v + 32768) >> 8: 7850 gives 40618 >> 8
    // = 158, and -7850 gives 24918 >> 8 = 97.
    static const Case cases[] = {
        {7000, 3000, 128, 128, 0},   {7849, 0, 128, 128, 0},       {7850, 0, 158, 128, 1},
        {-32768, 0, 0, 128, 1},      {32767, 0, 255, 128, 1},      {0, -32768, 128, 0, 1},
        {-7850, 0, 97, 128, 1},      {6000, 6000, 151, 151, 1},    {0, 0, 128, 128, 0},
    };
    const int pad = add_pad();
    psp_input_open(pad);
    for (const Case& c : cases) {
        // Both axes are set in every row, so nothing is left over from the row before.
        set_axis(pad, SDL_CONTROLLER_AXIS_LEFTX, c.x);
        set_axis(pad, SDL_CONTROLLER_AXIS_LEFTY, c.y);
        sample();
        EXPECT_EQ(g_seen.x, c.ax) << c.x << "," << c.y;
        EXPECT_EQ(g_seen.y, c.ay) << c.x << "," << c.y;
        EXPECT_EQ(g_seen.moved, c.moved) << c.x << "," << c.y;
        const PspCtrlSample s = psp_ctrl_sample(0);
        EXPECT_EQ(s.x, c.ax);
        EXPECT_EQ(s.y, c.ay);
    }
}

TEST_F(InputDevices, LaterControllerStickWinsOnlyWhenMoved) {
    const int first = add_pad();
    const int second = add_pad();
    psp_input_open(first);
    psp_input_open(second);
    set_axis(first, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    // A deflection of 100 lies inside the dead zone, so this later controller must not pull the
    // first one's 255 back to the centre.
    set_axis(second, SDL_CONTROLLER_AXIS_LEFTX, 100);
    sample();
    EXPECT_EQ(g_seen.x, 255);
    set_axis(second, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    sample();
    EXPECT_EQ(g_seen.x, 0);
}

TEST_F(InputDevices, TriggerBitsFromThreshold) {
    struct Case {
        int left, right;
        int32_t bits;
    };
    // A trigger counts as pressed above 8000, not at it. The left one is bit 0 and the right one
    // bit 1.
    static const Case cases[] = {{8000, 0, 0}, {8001, 0, 1}, {0, 8001, 2}, {32767, 8000, 1}, {32767, 32767, 3}};
    const int pad = add_pad();
    psp_input_open(pad);
    for (const Case& c : cases) {
        set_trigger(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, c.left);
        set_trigger(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, c.right);
        sample();
        EXPECT_EQ(g_seen.triggers, c.bits) << c.left << "," << c.right;
        EXPECT_EQ(g_seen.pad_buttons, 0u);
        // The firmware folds the trigger bits into L and R.
        EXPECT_EQ(psp_ctrl_sample(0).buttons, (uint32_t)c.bits << 8);
    }
}

// ---- raw HID records ------------------------------------------------------------------

TEST_F(InputDevices, HidRecordsCarryTheFirst64ButtonsHatAndEightAxes) {
    psp_window_set_joy_classifier(classify_by_name);
    const int big = add_hid("Arcade Big", 80, 10, 2);
    const int small = add_hid("Arcade Small", 4, 2, 0);
    psp_input_open(big);
    psp_input_open(small);
    // Picks both ends of each 32-bit word plus two buttons beyond the 64 that a record holds.
    // Buttons 0 and 31 give 0x80000001 in the low word, 32 and 63 the same in the high word, and
    // 64 and 79 are dropped.
    for (int b : {0, 31, 32, 63, 64, 79}) set_button(big, b, 1);
    set_axis(big, 0, -32768);
    set_axis(big, 7, 1234);
    // The ninth axis has no place in the record, although axes_count still reports all ten.
    set_axis(big, 8, 999);
    // The hats are set without an update of their own; the set_button call for the small device
    // below updates every open joystick. Only hat 0 reaches the record.
    SDL_JoystickSetVirtualHat(opened(big), 0, SDL_HAT_RIGHTUP);
    SDL_JoystickSetVirtualHat(opened(big), 1, SDL_HAT_DOWN);
    set_button(small, 3, 1);
    set_axis(small, 1, 32767);

    sample();
    ASSERT_EQ(g_seen.hid_count, 2);
    const HidDeviceState& r = g_seen.hid[0];
    EXPECT_EQ(r.instance_id, id_of(big));
    EXPECT_EQ(r.vendor, 0x1CCF);
    EXPECT_EQ(r.product, 0x1004);
    EXPECT_STREQ(r.name, "Arcade Big");
    EXPECT_EQ(r.buttons, 80);
    EXPECT_EQ(r.axes_count, 10);
    EXPECT_EQ(r.hats, 2);
    EXPECT_EQ(r.buttons_lo, 0x80000001u);
    EXPECT_EQ(r.buttons_hi, 0x80000001u);
    EXPECT_EQ(r.hat, SDL_HAT_RIGHTUP);
    static const int16_t big_axes[8] = {-32768, 0, 0, 0, 0, 0, 0, 1234};
    for (int a = 0; a < 8; ++a) EXPECT_EQ(r.axes[a], big_axes[a]) << a;

    const HidDeviceState& s = g_seen.hid[1];
    EXPECT_STREQ(s.name, "Arcade Small");
    EXPECT_EQ(s.buttons_lo, 0x8u);
    EXPECT_EQ(s.buttons_hi, 0u);
    EXPECT_EQ(s.hat, 0);
    static const int16_t small_axes[8] = {0, 32767, 0, 0, 0, 0, 0, 0};
    for (int a = 0; a < 8; ++a) EXPECT_EQ(s.axes[a], small_axes[a]) << a;

    // Raw devices never press pad bits themselves.
    EXPECT_EQ(g_seen.pad_buttons, 0u);
    EXPECT_EQ(g_seen.buttons, 0u);
}

// ---- removal ---------------------------------------------------------------------------

TEST_F(InputDevices, RemovalClosesOnlyTheMatchingKind) {
    psp_window_set_joy_classifier(classify_by_name);
    const int a = add_hid("Arcade A");
    const int b = add_hid("Arcade B");
    const int c = add_hid("Arcade C");
    const int pad = add_pad();
    for (int index : {a, b, c, pad}) psp_input_open(index);
    set_button(pad, SDL_CONTROLLER_BUTTON_A, 1);

    // Instance ids of the other kind are left alone.
    psp_input_remove_hid(id_of(pad));
    psp_input_remove_controller(id_of(b));
    sample();
    EXPECT_EQ(g_seen.hid_count, 3);
    EXPECT_EQ(g_seen.pad_buttons, 0x4000u);

    testing::internal::CaptureStderr();
    psp_input_remove_hid(id_of(b));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "pad: closed raw HID 'Arcade B'\n");
    EXPECT_EQ(opened(b), nullptr);
    sample();
    // No gap where the removed device was.
    ASSERT_EQ(g_seen.hid_count, 2);
    EXPECT_EQ(g_seen.hid[0].instance_id, id_of(a));
    EXPECT_EQ(g_seen.hid[1].instance_id, id_of(c));

    testing::internal::CaptureStderr();
    psp_input_remove_controller(id_of(pad));
    // Unlike a raw device, a controller is closed without a log line.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(opened(pad), nullptr);
    sample();
    // Button A was never released, so the bit disappears only because the controller is gone.
    EXPECT_EQ(g_seen.pad_buttons, 0u);

    psp_input_close_all();
    EXPECT_EQ(opened(a), nullptr);
    EXPECT_EQ(opened(c), nullptr);
    sample();
    EXPECT_EQ(g_seen.hid_count, 0);
}

// ---- hook, firmware and trace -------------------------------------------------------------

TEST_F(InputDevices, HookResultIsWhatThePadGets) {
    const int pad = add_pad();
    psp_input_open(pad);
    set_button(pad, SDL_CONTROLLER_BUTTON_B, 1);
    set_axis(pad, SDL_CONTROLLER_AXIS_LEFTX, 32767);

    // Without a hook: controller | keymap, the stick as sampled.
    psp_window_set_input_hook(nullptr);
    sample();
    PspCtrlSample s = psp_ctrl_sample(0);
    EXPECT_EQ(s.buttons, 0x2000u);
    EXPECT_EQ(s.x, 255);
    // SetUp installed the recording hook, but it was replaced before the first sample.
    EXPECT_EQ(g_seen.calls, 0);

    psp_window_set_input_hook(rewriting_hook);
    sample();
    s = psp_ctrl_sample(0);
    // Exactly the hook's value: the sampled 0x2000 is replaced, not combined with it.
    EXPECT_EQ(s.buttons, 0x1001u);
    EXPECT_EQ(s.x, 7);
    EXPECT_EQ(s.y, 250);

    // Without window focus the keyboard is not read.
    psp_window_set_input_hook(record_hook);
    sample();
    EXPECT_EQ(g_seen.keys, nullptr);
    EXPECT_EQ(g_seen.key_count, 0);
    EXPECT_EQ(g_seen.keymap_buttons, 0u);
    EXPECT_EQ(g_seen.buttons, 0x2000u);
}

TEST_F(InputDevices, TraceLogsOnlyChangesOfButtonsOrStick) {
    // Must come before the first sample, because the trace switch is read once and then kept.
    setenv("QUORVANTIL_TRACE_INPUT", "1", 1);
    const int pad = add_pad();
    psp_input_open(pad);
    // Each trace line starts with the vblank count. It is read once here, so the expected text
    // relies on the count standing still during the samples.
    const unsigned long long vb = (unsigned long long)psp_display_vblanks();
    const std::string prefix = "input[" + std::to_string(vb) + "]: ";

    testing::internal::CaptureStderr();
    sample(); // equal to the initial 0 / 128 / 128
    set_button(pad, SDL_CONTROLLER_BUTTON_A, 1);
    sample();
    sample();
    set_trigger(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767); // triggers are not traced
    sample();
    set_axis(pad, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    sample();
    // Two changes before a single sample give one line. The six samples therefore log three:
    // button down, stick up, and both released.
    set_button(pad, SDL_CONTROLLER_BUTTON_A, 0);
    set_axis(pad, SDL_CONTROLLER_AXIS_LEFTY, 0);
    sample();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, prefix + "final=4000 pad=4000 kbd=0000 raw=0 ax=128 ay=128\n" + prefix +
                       "final=4000 pad=4000 kbd=0000 raw=0 ax=128 ay=0\n" + prefix +
                       "final=0000 pad=0000 kbd=0000 raw=0 ax=128 ay=128\n");
}

TEST_F(InputDevices, HotkeyReachesTheRegisteredCallback) {
    psp_input_hotkey(SDL_SCANCODE_F6); // none registered: nothing happens
    psp_window_set_hotkey_callback(record_hotkey);
    psp_input_hotkey(SDL_SCANCODE_F6);
    EXPECT_EQ(g_hotkey, SDL_SCANCODE_F6);
    psp_window_set_hotkey_callback(nullptr);
    psp_input_hotkey(SDL_SCANCODE_F9);
    // Still the earlier scancode: once the callback is cleared, F9 reaches nobody.
    EXPECT_EQ(g_hotkey, SDL_SCANCODE_F6);
}

// ---- keyboard with a real window --------------------------------------------------------

class KeyboardFocus : public InputDevices {
protected:
    const char* video_driver() const override { return "x11"; }
    Uint32 sdl_systems() const override { return SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER; }
    void SetUp() override {
        // The server reference is bound when the fixture is constructed, before SetUp, and must be
        // usable before the base SetUp starts SDL's video.
        ASSERT_TRUE(x_.ok());
        // SDL's X11 start-up would otherwise reach for a session bus, which
        // a headless test has no business with (and libdbus keeps a buffer
        // of it past exit).
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        InputDevices::SetUp();
    }
    static bool focus(SDL_Window* w) {
        // X grants focus asynchronously, so the request is repeated and events are pumped until
        // the flag appears. The limit is 1000 rounds of 5 ms, at least five seconds, before giving
        // up.
        for (int i = 0; i < 1000 && !(SDL_GetWindowFlags(w) & SDL_WINDOW_INPUT_FOCUS); ++i) {
            SDL_RaiseWindow(w);
            SDL_SetWindowInputFocus(w);
            SDL_PumpEvents();
            SDL_Delay(5);
        }
        return (SDL_GetWindowFlags(w) & SDL_WINDOW_INPUT_FOCUS) != 0;
    }
    // SDL keeps the key states in one array; the test holds keys by writing
    // it, as SDL itself would on key events.
    static void hold(SDL_Scancode key, bool down) {
        const_cast<uint8_t*>(SDL_GetKeyboardState(nullptr))[key] = down ? 1 : 0;
    }
    XvfbServer& x_ = XvfbServer::shared();
};

TEST_F(KeyboardFocus, KeysCountOnlyWhileTheWindowHasFocus) {
    SDL_Window* win = SDL_CreateWindow("pad", 0, 0, 64, 64, SDL_WINDOW_SHOWN);
    SDL_Window* other = SDL_CreateWindow("other", 100, 0, 64, 64, SDL_WINDOW_SHOWN);
    ASSERT_NE(win, nullptr);
    ASSERT_NE(other, nullptr);
    g_win = win;
    // Focus has to be settled before the keys are held, because SDL releases all keys when a
    // window loses the keyboard focus.
    ASSERT_TRUE(focus(win));
    const int pad = add_pad();
    psp_input_open(pad);
    set_button(pad, SDL_CONTROLLER_BUTTON_Y, 1);

    // Default keys: Z is cross, R pushes the stick right.
    hold(SDL_SCANCODE_Z, true);
    hold(SDL_SCANCODE_R, true);
    SDL_SetModState(KMOD_LALT);
    // Sampled without pumping, so no window event can change the key states or modifiers written
    // just above.
    psp_input_sample();
    ASSERT_NE(g_seen.keys, nullptr);
    EXPECT_EQ(g_seen.key_count, SDL_NUM_SCANCODES);
    EXPECT_EQ(g_seen.keys[SDL_SCANCODE_Z], 1);
    EXPECT_EQ(g_seen.alt, 1);
    EXPECT_EQ(g_seen.keymap_buttons, 0x4000u);
    EXPECT_EQ(g_seen.pad_buttons, 0x1000u);
    // Z on the keyboard (0x4000) combined with Y on the controller (0x1000).
    EXPECT_EQ(g_seen.buttons, 0x5000u);
    EXPECT_EQ(g_seen.x, 255);
    EXPECT_EQ(g_seen.y, 128);
    // Moved reports the controller's stick only, so a stick pushed by a key leaves it at 0.
    EXPECT_EQ(g_seen.moved, 0);
    SDL_SetModState(KMOD_NONE);

    // A controller that moved its stick keeps it against the keys.
    set_axis(pad, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    psp_input_sample();
    // R is still held and would give 255; the controller's full left deflection gives 0.
    EXPECT_EQ(g_seen.x, 0);
    EXPECT_EQ(g_seen.moved, 1);
    EXPECT_EQ(g_seen.alt, 0);
    set_axis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);

    // Another window takes the focus: keys stop, the controller goes on.
    ASSERT_TRUE(focus(other));
    // Held again because the focus change cleared the key states. Otherwise the missing keyboard
    // bits could be put down to a key that was no longer pressed.
    hold(SDL_SCANCODE_Z, true);
    psp_input_sample();
    EXPECT_EQ(g_seen.keys, nullptr);
    EXPECT_EQ(g_seen.keymap_buttons, 0u);
    EXPECT_EQ(g_seen.buttons, 0x1000u);
    EXPECT_EQ(g_seen.x, 128);
    EXPECT_EQ(psp_ctrl_sample(0).buttons, 0x1000u);

    // No sample may follow this, since g_win names the window until TearDown clears it.
    SDL_DestroyWindow(other);
    SDL_DestroyWindow(win);
}

} // namespace
