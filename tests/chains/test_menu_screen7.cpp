// Menu screen 7 from the menu hub: the wheel of sixteen entries opened on
// the hub script's page, turned both ways, switched between its two view
// modes and left, under a scripted pad.
#include "chains/menu_close_checks.h"
#include "chains/menu_screen7.h"

#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The save block's remembered entry (script global 210), progress flag
// 1839 + i, which unlocks entry i, and the command that sets a progress
// flag.
constexpr uint8_t kRememberedGlobal = 210;
constexpr uint32_t kRememberedEntry = 0x00187680 + 4 * kRememberedGlobal;
constexpr uint16_t kFirstEntryFlag = 1839, kSetFlag = 227;
// The screen's fields: its main state, cursor and view mode.
constexpr uint32_t kState = 8, kCursor = 160, kViewMode = 176;
// The screen's base part, the object its seven elements are bound to.
constexpr uint32_t kBasePart = 36;

constexpr uint32_t kUp = 0x10, kRight = 0x20, kLeft = 0x80, kTriangle = 0x1000, kCircle = 0x2000, kCross = 0x4000;

// The screen opens at frame 75, once the hub's own layout has settled, and
// takes input from its fifth update after its bundle has loaded (some ten
// frames; the first press leaves room for a slow file read); the presses
// come 40 frames apart, more than a wheel move's 18 frames of blocked
// input.
constexpr uint64_t kOpenAt = 75, kFirstPress = 150, kPressGap = 40;

// What the screen shows while it takes input or closes.
struct Seen {
    uint32_t state;
    int32_t cursor;
    uint32_t view_mode;
    bool operator==(const Seen&) const = default;
};
void PrintTo(const Seen& s, std::ostream* os) {
    *os << "{state " << s.state << ", cursor " << s.cursor << ", mode " << s.view_mode << "}";
}

struct WheelCase {
    const char* name;
    uint32_t unlocked; // entries unlocked besides those of the new save
    std::vector<uint32_t> buttons; // one press each, in order
    std::vector<Seen> seen; // every change while it takes input, from the first input frame
    uint32_t remembered_after; // the save block's entry once the screen has gone
};

// The remembered entry is 5 before the screen opens, so the set-up starts
// the wheel there. Up and right move back, left forward; triangle toggles
// the view mode; circle on a locked entry does nothing; cross leaves
// without touching the remembered entry, circle on an unlocked one stores
// it; both start the closing (state 4), after which the screen exits.
const WheelCase kCases[] = {
    {"TurnsSwitchesAndLeavesWithCross",
     0,
     {kUp, kRight, kTriangle, kLeft, kTriangle, kCircle, kCross},
     {{2, 5, 0}, {2, 4, 0}, {2, 3, 0}, {2, 3, 1}, {2, 4, 1}, {2, 4, 0}, {4, 4, 0}},
     5},
    {"ConfirmsAnUnlockedEntryWithCircle", 1u << 4, {kUp, kCircle}, {{2, 5, 0}, {2, 4, 0}, {4, 4, 0}}, 4},
};

void PrintTo(const WheelCase& c, std::ostream* os) { *os << c.name; }

class MenuScreen7 : public testing::TestWithParam<WheelCase> {};

TEST_P(MenuScreen7, RunsUnderTheScriptedPadAndCloses) {
    const WheelCase& wc = GetParam();
    chain::ChainHost host;
    // A save whose remembered entry is 5, and the case's entries unlocked
    // besides those of the new save: the hub's script sets them before it
    // opens the screen.
    chain::plant_screen7(host, [&wc](chain::Script& s) {
        s.set_global(kRememberedGlobal, 5);
        for (uint16_t i = 0; i < 16; ++i)
            if (wc.unlocked >> i & 1) s.op(kSetFlag, {(int16_t)(kFirstEntryFlag + i)});
    });
    std::vector<chain::Press> presses;
    for (size_t i = 0; i < wc.buttons.size(); ++i) presses.push_back({kFirstPress + kPressGap * i, wc.buttons[i]});
    host.pad(presses);
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(chain::run_to_menu_page(host));
        chain::ScreenStart start;
        ASSERT_TRUE(chain::open_noted_screen(host, kOpenAt, &start));
        const uint32_t screen = start.screen;
        ASSERT_TRUE(host.run_until(kFirstPress, [&] { return psp_read32(screen + kState) == 2; }));

        std::vector<Seen> seen;
        uint64_t closing_at = 0;
        uint32_t base = 0;
        host.run_until(kFirstPress + kPressGap * wc.buttons.size() + 60, [&] {
            if (chain::page_screen() != screen) return true;
            const Seen now{psp_read32(screen + kState), (int32_t)psp_read32(screen + kCursor),
                           psp_read32(screen + kViewMode)};
            if (now.state != 2 && now.state != 4) return false;
            base = psp_read32(screen + kBasePart);
            if (seen.empty() || !(seen.back() == now)) seen.push_back(now);
            if (now.state == 4 && closing_at == 0) closing_at = psp_display_vblanks();
            return false;
        });
        EXPECT_EQ(seen, wc.seen);
        // The closing starts with the last press, not with an ignored
        // circle before it.
        EXPECT_GE(closing_at, kFirstPress + kPressGap * (wc.buttons.size() - 1));
        ASSERT_TRUE(chain::page_screen_closed());
        host.expect_no_faults();
        EXPECT_EQ(psp_read32(kRememberedEntry), wc.remembered_after);
        // The close frees the screen alone: its parts and the seven
        // elements bound to its base part stay with the page's manager.
        std::vector<uint32_t> bound(start.elements, 0u);
        for (uint32_t id = 0; id < 7; ++id) bound[id] = base;
        EXPECT_EQ(chain::element_objects(start.ui, start.elements), bound);
        // Exit code 1 has the flow start the hub's script again.
        chain::expect_script_end_releases(host, start, chain::AfterExit::script_again);
    });
}

INSTANTIATE_TEST_SUITE_P(Wheel, MenuScreen7, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<WheelCase>& i) { return std::string(i.param.name); });

} // namespace
