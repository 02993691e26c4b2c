// Menu screen 7 from the menu hub: the wheel of sixteen entries opened on
// the hub script's page, turned both ways, switched between its two view
// modes and left, under a scripted pad.
#include "chains/frame_runs.h"
#include "chains/menu_close_checks.h"
#include "chains/menu_screen7.h"

#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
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
    std::vector<int> animations; // the base part's, as its pictures show them from the first press on
};

// What the four picture parts show, as the 16-bit frame buffer shows it
// (opaque): every pixel black but the 16 x 16 boxes on the top row where the
// bundle places the parts, each all of the colour of one of that part's
// animations. -1 for a box left black, -2 for any other picture.
struct Shown {
    int base, picture, prev, current;
};
Shown shown(const std::vector<uint32_t>& px) {
    struct Box {
        int x;
        uint32_t (*colour)(int);
        int animations;
        int Shown::*field;
    };
    using namespace chain;
    const Box boxes[] = {{0, screen7_clip_colour, kScreen7BaseAnimations, &Shown::base},
                         {kScreen7PictureX, screen7_picture_colour, kScreen7Animations, &Shown::picture},
                         {kScreen7PrevX, screen7_thumb_colour, kScreen7Animations, &Shown::prev},
                         {kScreen7CurrentX, screen7_thumb_colour, kScreen7Animations, &Shown::current}};
    Shown s{};
    const Shown other{-2, -2, -2, -2};
    std::vector<bool> inside(px.size(), false);
    for (const Box& b : boxes) {
        std::vector<uint32_t> box;
        for (int y = 0; y < 16; ++y)
            for (int x = b.x; x < b.x + 16; ++x) {
                const size_t at = (size_t)y * PSP_DISPLAY_WIDTH + (size_t)x;
                if (at >= px.size()) return other;
                inside[at] = true;
                box.push_back(px[at]);
            }
        int& seen = s.*b.field;
        seen = -2;
        if (std::all_of(box.begin(), box.end(), [](uint32_t p) { return p == 0; })) seen = -1;
        for (int k = 0; k < b.animations && seen == -2; ++k) {
            const uint32_t ink = chain::as_shown(b.colour(k)) | 0xFF000000u;
            if (std::all_of(box.begin(), box.end(), [ink](uint32_t p) { return p == ink; })) seen = k;
        }
    }
    for (size_t at = 0; at < px.size(); ++at)
        if (!inside[at] && px[at] != 0) return other;
    return s;
}

// The remembered entry is 5 before the screen opens, so the set-up starts
// the wheel there. Up and right move back, left forward; triangle toggles
// the view mode; circle on a locked entry does nothing; cross leaves
// without touching the remembered entry, circle on an unlocked one stores
// it; both start the closing (state 4), after which the screen exits.
// The base part plays the animation of the element restarted last (element
// k is bound to its animation k): before the first press element 1, the
// page cursor's follow-up (its first, element 0, lasts one frame); a wheel
// move hands the cursor elements 2 then 1 in mode 0, 5 then 4 in mode 1,
// so the first shows for its one frame; triangle restarts element 4 in
// mode 0 and 1 in mode 1; the closing in mode 0 element 3.
const WheelCase kCases[] = {
    {"TurnsSwitchesAndLeavesWithCross",
     0,
     {kUp, kRight, kTriangle, kLeft, kTriangle, kCircle, kCross},
     {{2, 5, 0}, {2, 4, 0}, {2, 3, 0}, {2, 3, 1}, {2, 4, 1}, {2, 4, 0}, {4, 4, 0}},
     5,
     {1, 2, 1, 2, 1, 4, 5, 4, 1, 3}},
    {"ConfirmsAnUnlockedEntryWithCircle", 1u << 4, {kUp, kCircle}, {{2, 5, 0}, {2, 4, 0}, {4, 4, 0}}, 4, {1, 2, 1, 3}},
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
    host.keep_pixels([last = uint64_t{0}](size_t, const chain::Frame& f) mutable {
        return std::exchange(last, f.hash) != f.hash;
    });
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
        // The base part's pictures: the one on screen at the first press,
        // then each new one until the screen has gone (the pixels of a
        // frame are kept whenever the picture changes); the same for the
        // big picture and the thumbnails together.
        const uint64_t closed_at = psp_display_vblanks();
        const std::vector<chain::Frame> frames = host.frames();
        std::vector<int> animations;
        std::vector<std::array<int, 3>> pictures;
        for (size_t i = 0; i < frames.size() && frames[i].vblank <= closed_at; ++i) {
            const std::vector<uint32_t> px = host.pixels(i);
            if (px.empty()) continue;
            const Shown now = shown(px);
            const std::array<int, 3> three{now.picture, now.prev, now.current};
            if (frames[i].vblank <= kFirstPress) {
                animations.assign(1, now.base);
                pictures.assign(1, three);
                continue;
            }
            if (animations.empty() || animations.back() != now.base) animations.push_back(now.base);
            if (pictures.empty() || pictures.back() != three) pictures.push_back(three);
        }
        // Each wheel refresh shows on the big picture and the current
        // thumbnail the picture number of the current entry (its number + 1
        // when unlocked, else 0), on the other thumbnail that of the entry
        // before it (15 before 0). A new save sets none of the entries'
        // flags.
        const auto number = [&wc](int32_t e) { return (wc.unlocked >> e & 1) ? e + 1 : 0; };
        std::vector<std::array<int, 3>> want;
        for (const Seen& at : wc.seen) {
            const std::array<int, 3> three{number(at.cursor), number((at.cursor + 15) % 16), number(at.cursor)};
            if (want.empty() || want.back() != three) want.push_back(three);
        }
        EXPECT_EQ(pictures, want);
        EXPECT_EQ(animations, wc.animations);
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
