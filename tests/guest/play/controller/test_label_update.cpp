// The per-frame label update: switches on transitions, the colour from the
// parameter row and the opacity level, the scroll and apply steps.
#include "controller_kit.h"
#include "guest/play/aux/exports.h"
#include "guest/ui/text/exports.h"

namespace {

using cc::call;

// Guest addresses of the planted overlay record and of the label handle stored in it. The tests
// compare the handle with a0 of the text calls.
constexpr uint32_t kOv = 0x09318000;
constexpr uint32_t kLabel = 0x09591000;

// Builds one frame's inputs: the colour row goes in the setup record, the opacity level in the
// state record, and a label of 0 stands for no label object. The word planted after the label is a
// stored colour equal to what row 0 gives at level 255, so that frame has no colour to push.
void plant_update(uint32_t row, uint32_t level, uint32_t label = kLabel) {
    kit::fill(kOv, OV_SIZE, 0);
    kit::plant32(kOv + OV_STATE, {cc::kPsr, cc::kSetup});
    kit::plant32(kOv + OV_LABEL, {label, 0xFF00FFFF});
    kit::plant32(cc::kSetup + PCR_PARAMETER_ROW, {row});
    kit::plant32(cc::kPsr + PSR_FRAME_OPACITY, {level});
    // The fake answers with a second colour for row 13 alone, so a row that is not passed on in a1
    // shows up as the wrong colour.
    cc::g_action[play_aux::THEME_HIGHLIGHT_COLOUR] = [] { psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A1] == 13 ? 0xFF241CED : 0xFF00FFFF; };
}

// Frames of label modes: the calls of each frame.
TEST(PlayControllerLabelUpdate, ModeTransitions) {
    cc::setup();
    plant_update(0, 255);
    struct Frame { uint32_t mode; std::vector<uint32_t> calls; uint32_t flag; };
    const std::vector<uint32_t> shown = {play_aux::THEME_HIGHLIGHT_COLOUR, ui_text::SCROLL_CENTRED, ui_text::APPLY};
    // A frame that switches the label on makes the shown call first and then the calls of a steady
    // shown frame.
    std::vector<uint32_t> first = {ui_text::SET_SHOWN};
    first.insert(first.end(), shown.begin(), shown.end());
    // The record is planted once, so each frame starts from the flag the one before left. Mode 1
    // hides and modes 0 and 2 show: the second 0 repeats no shown call, and the opening 1 makes no
    // call because the flag is already 0.
    const Frame frames[] = {
        {1, {}, 0}, {0, first, 1}, {0, shown, 1}, {1, {ui_text::SET_SHOWN}, 0}, {1, {}, 0}, {2, first, 1},
    };
    for (const Frame& f : frames) {
        cc::g_seen.clear();
        kit::plant32(cc::kPsr + play_context::play_state_record::LABEL_MODE, {f.mode});
        call(0x0007A858, {kOv});
        EXPECT_EQ(cc::seen_fns(), f.calls) << f.mode;
        EXPECT_EQ(cc::w(kOv + OV_LABEL_ON), f.flag);
        // The new flag doubles as the argument: a1 is 1 on the frame that shows the label and 0 on
        // the frame that hides it.
        for (const cc::Seen& s : cc::g_seen) {
            if (s.fn == ui_text::SET_SHOWN) {
                EXPECT_EQ(s.a0, kLabel);
                EXPECT_EQ(s.a1, f.flag);
            }
            if (s.fn == play_aux::THEME_HIGHLIGHT_COLOUR) {
                EXPECT_EQ(s.a0, cc::sub(7));
            }
        }
    }
}

// The level replaces the top byte of the theme colour: 128 is 0x80, so 0xFF00FFFF becomes
// 0x8000FFFF. The text object gets a colour just when the result differs from the stored one.
// Level 0xFFFFFFFF must be limited as an unsigned value, giving 255 and not -1.
TEST(PlayControllerLabelUpdate, Colour) {
    struct Row { uint32_t row, level, stored, want; bool pushed; };
    const Row rows[] = {
        {13, 255, 0xFF00FFFF, 0xFF241CED, true},
        {0, 128, 0xFF00FFFF, 0x8000FFFF, true},
        {0, 0, 0xFF00FFFF, 0x0000FFFF, true},
        {0, 255, 0xFF00FFFF, 0xFF00FFFF, false},
        {0, 256, 0xFF00FFFF, 0xFF00FFFF, false},   // above 255 counts as 255
        {13, 0xFFFFFFFF, 0, 0xFF241CED, true},
    };
    for (const Row& c : rows) {
        cc::setup();
        plant_update(c.row, c.level);
        // With the flag already set, the frame is not a switch and the colour step is tested
        // alone.
        kit::plant32(kOv + OV_LABEL_ON, {1});
        kit::plant32(kOv + OV_LABEL_COLOUR, {c.stored});
        call(0x0007A858, {kOv});
        EXPECT_EQ(cc::w(kOv + OV_LABEL_COLOUR), c.want) << c.row << " " << c.level;
        bool pushed = false;
        for (const cc::Seen& s : cc::g_seen)
            if (s.fn == ui_text::SET_COLOUR) {
                pushed = true;
                EXPECT_EQ(s.a0, kLabel);
                EXPECT_EQ(s.a1, c.want);
            }
        EXPECT_EQ(pushed, c.pushed) << c.row << " " << c.level;
    }
}

// Without a label object the flag and colour are kept and no text call is made.
TEST(PlayControllerLabelUpdate, MissingLabel) {
    cc::setup();
    plant_update(0, 100, 0);
    // The order matters: mode 0 sets the flag that the mode 1 frame then has to clear.
    for (uint32_t mode : {0u, 1u}) {
        cc::g_seen.clear();
        kit::plant32(cc::kPsr + play_context::play_state_record::LABEL_MODE, {mode});
        call(0x0007A858, {kOv});
        EXPECT_EQ(cc::seen_fns(),
                  mode == 0 ? std::vector<uint32_t>{play_aux::THEME_HIGHLIGHT_COLOUR} : std::vector<uint32_t>{});
        EXPECT_EQ(cc::w(kOv + OV_LABEL_ON), mode == 0 ? 1u : 0u);
    }
    // Level 100 is 0x64 in the top byte. The value comes from the shown frame, and the hidden
    // frame after it must leave it alone.
    EXPECT_EQ(cc::w(kOv + OV_LABEL_COLOUR), 0x6400FFFFu);
    EXPECT_GE(play_controller_guard_count(CTL_GUARD_NO_LABEL), 1u);
}

} // namespace
