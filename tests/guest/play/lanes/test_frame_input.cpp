// The per-frame lane input over pad scripts, frame by frame: held sets,
// press displays and their animation, press sounds, key displays, combo
// requests and the random-show mode.
#include "lanes_kit.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/draw/exports.h"

using namespace lanes;

namespace {
constexpr uint32_t kVRef = 0x08821000;

// Kept apart from SetUp so that a table-driven test can repeat it after setup(). The planted masks
// are indexed by lane: 0x80 is lane 0, 0x40 is lane 2, 0x1000 is lane 5, and both 0x20 and 0x8000
// belong to lane 4.
void prepare() {
    call(0x76218, {kLaneInput});
    kit::plant32(data_progress::globals::KEY_LAYOUT_STYLE0,
                 {0x800080, 0x100, 0x400040, 0x100010, 0x208020, 0x1000, 0x4000, 0x200, 0x2000});
    // Run state 1 lets presses and judged events through; with 3, as a later test shows, neither
    // produces a display.
    psp_write8(kState + PSR_RUN_STATE, 1);
    // A recognisable value that the sound lookup must receive unchanged as its third argument.
    psp_write32(kState + PSR_SOUND_DATA, 0x0AB0);
    anchor_all();
}

// The fixture remembers the previous frame's buttons so that a script needs to give held sets
// alone. These members live on the host side, so setup() does not reset them.
struct FrameInput : Fixture {
    void SetUp() override {
        Fixture::SetUp();
        prepare();
    }
    // One frame with these held buttons; pressed = held and not held the frame before.
    void frame(uint32_t held, uint32_t stick = 0) {
        // The edge has to be worked out before last_ is overwritten below, or no button would ever
        // count as pressed.
        psp_write32(sys::globals::PAD_PRESSED, held & ~last_);
        psp_write32(sys::globals::PAD_HELD, held);
        psp_write32(sys::globals::PAD_STICK_PRESSED, stick & ~last_stick_);
        psp_write32(sys::globals::PAD_STICK_HELD, stick);
        last_ = held;
        last_stick_ = stick;
        call(0x76248, {kLaneInput});
    }
    uint32_t press(uint32_t lane) { return w32(kLaneInput + LI_PRESS_OBJECTS + 4 * lane); }
    uint32_t last_ = 0, last_stick_ = 0;
};
} // namespace

// The numbers are chosen to separate the terms of the placement. PLACE_Y is 10 (lane offset) + 5
// (judgement line) + 0 (reference) - 1 = 14, and SCALE_Y is 10 * 16 / 512 + 1 = 1.3125.
TEST_F(FrameInput, APressShowsPlaysAndHoldsItsAnimationUntilRelease) {
    psp_write16(kState + PSR_LANE_OFFSET, 10);
    psp_write16(kContext + play_context::play_context::JUDGEMENT_LINE_Y, 5);
    kit::fill(kVRef, 0x200, 0);
    psp_write32(kContext + play_context::play_context::V_REF_OBJECT, kVRef);
    frame(0x20);
    const uint32_t o = press(4);
    ASSERT_NE(o, 0u);
    ASSERT_EQ(count(gfx_bundles::LAYER_TABLE_MOVE), 1u);
    const auto& m = calls(gfx_bundles::LAYER_TABLE_MOVE)[0].args;
    EXPECT_EQ(m[1], 0u);
    EXPECT_EQ(m[2], 1u);
    EXPECT_EQ(m[3], 141u);
    EXPECT_EQ(m[4], 0x4Cu);
    ASSERT_EQ(count(play_context::LANE_SOUND), 1u);
    EXPECT_EQ(calls(play_aux::LANE_MAP_LOOKUP)[0].args[0], kSub2);
    EXPECT_EQ(calls(play_aux::LANE_MAP_LOOKUP)[0].args[1], 4u);
    EXPECT_EQ(calls(play_aux::LANE_MAP_LOOKUP)[0].args[2], 0x0AB0u);
    EXPECT_EQ(calls(play_aux::LANE_MAP_LOOKUP)[0].args[3], 0u);
    EXPECT_EQ(calls(play_context::LANE_SOUND)[0].args[0], kSub1);
    EXPECT_EQ(calls(play_context::LANE_SOUND)[0].args[1], 44u);
    EXPECT_EQ(calls(play_context::LANE_SOUND)[0].args[2], 100u);
    EXPECT_EQ(w32(o + gfx_display::display_object::PARENT), kSub5 + 80);
    EXPECT_EQ(sh16(o + gfx_display::display_object::PIVOT), 32);
    EXPECT_EQ(sh16(o + gfx_display::display_object::PIVOT_Y), 32);
    EXPECT_EQ(h16(o + gfx_display::display_object::VALUE), 0x31u);
    EXPECT_EQ(h16(o + gfx_display::display_object::WORD488), 2u);
    EXPECT_EQ(sh16(o + gfx_display::display_object::PLACE), 240);
    EXPECT_EQ(sh16(o + gfx_display::display_object::PLACE_Y), 14);
    EXPECT_EQ(f32(o + gfx_display::display_object::SCALE_Y), 10.0f * 16.0f / 512.0f + 1.0f);
    ASSERT_EQ(count(gfx_display::SET_OBJECT_RECT), 1u);
    EXPECT_EQ(calls(gfx_display::SET_OBJECT_RECT)[0].args[0], bundle(1));
    EXPECT_EQ(calls(gfx_display::SET_OBJECT_RECT)[0].args[4], 0x400u);
    EXPECT_EQ(calls(gfx_display::SET_OBJECT_RECT)[0].args[5], 0x200u);
    // The lane's event byte stays 1 while the button is held and falls to 0 on release, as the
    // script below follows.
    EXPECT_EQ(b8(kLaneInput + 4), 1u);
    EXPECT_EQ(b8(kLaneInput + LI_SHOWN + 4), 1u);

    psp_write32(o + gfx_display::display_object::END, 64);
    struct Step { uint32_t held; uint32_t time, flags; uint8_t event; };
    // A held frame moves POS on by 32 and stops at END: 0, 32, 64, 64. Releasing sets flag bit 2,
    // so 5 becomes 7, and POS stays where it is.
    const Step script[] = {
        {0x20, 32, 5, 1}, {0x20, 64, 5, 1}, {0x20, 64, 5, 1}, {0, 64, 7, 0}, {0, 64, 7, 0}};
    psp_write32(o + gfx_display::display_object::POS, 0);
    for (const Step& s : script) {
        frame(s.held);
        EXPECT_EQ(w32(o + gfx_display::display_object::POS), s.time);
        EXPECT_EQ(h16(o + gfx_display::display_object::FLAGS), s.flags);
        EXPECT_EQ(b8(kLaneInput + 4), s.event);
    }
    // Five more frames add neither a move nor a sound, because holding a button is not a new
    // press.
    EXPECT_EQ(count(gfx_bundles::LAYER_TABLE_MOVE), 1u);
    EXPECT_EQ(count(play_context::LANE_SOUND), 1u);
    psp_write16(o + gfx_display::display_object::FLAGS, 0x2007);
    frame(0);
    // Bit 0x2000 marks an animation that has ended. The frame then adds 0x8020, turning 0x2007
    // into 0xA027; the restart below brings the flags back to 5.
    EXPECT_EQ(h16(o + gfx_display::display_object::FLAGS), 0xA027u);
    // Pressed again with the same level: no move, a restart and the sound.
    frame(0x8000);
    EXPECT_EQ(count(gfx_bundles::LAYER_TABLE_MOVE), 1u);
    EXPECT_EQ(count(play_context::LANE_SOUND), 2u);
    EXPECT_EQ(h16(o + gfx_display::display_object::FLAGS), 5u);
}

TEST_F(FrameInput, AStickDirectionPlaysLikeItsButton) {
    frame(0, 0x20);
    EXPECT_NE(press(4), 0u);
    EXPECT_EQ(b8(kLaneInput + 4), 1u);
    // The stick is now held but no longer newly pressed, so the event byte has to be kept up by
    // the held set alone.
    frame(0, 0x20);
    EXPECT_EQ(b8(kLaneInput + 4), 1u);
    frame(0, 0);
    EXPECT_EQ(b8(kLaneInput + 4), 0u);
}

namespace {
struct EventCase {
    uint32_t level, combo;
    bool held_off;       // flag word 0 mask 4
    uint32_t request;    // expected request of side 0
};
} // namespace

TEST_F(FrameInput, AJudgedEventShowsItsKeyDisplayAndAsksForAPopup) {
    // A combo of 2 is enough for a popup and 1 is not. Level 5 asks for none even at 9. In the
    // last row it is the flag that blocks the request, since level 2 does ask for one in the
    // two-side test.
    const EventCase cases[] = {
        {3, 5, false, 3}, {4, 2, false, 3}, {3, 1, false, 0}, {5, 9, false, 0}, {2, 9, true, 0},
    };
    for (const EventCase& c : cases) {
        setup();
        prepare();
        psp_write32(kState + play_context::play_state_record::COMBO, c.combo);
        set_flag(0, 4, c.held_off);
        // The high bit marks a freshly judged event. The frame consumes it, leaving the bare
        // level, and also clears the extra byte after it has put 0x10 into the key display's code.
        psp_write8(kLaneInput + 2, 0x80 | c.level);
        psp_write8(kLaneInput + LI_EXTRA + 2, 1);
        // Written directly because frame() would also report the button as pressed, and a press
        // plays a sound. Held without pressed is what keeps the sound count at 0.
        psp_write32(sys::globals::PAD_HELD, 0x40); // lane 2 stays held
        call(0x76248, {kLaneInput});
        EXPECT_EQ(w32(kLaneInput + LI_POPUP_REQUESTS), c.request) << c.level << " " << c.combo;
        EXPECT_EQ(count(play_context::LANE_SOUND), 0u);
        EXPECT_EQ(b8(kLaneInput + 2), c.level);
        EXPECT_EQ(b8(kLaneInput + LI_EXTRA + 2), 0u);
        // The press display is looked up with the judged level in place of the 1 that a plain
        // press uses.
        EXPECT_EQ(calls(play_aux::LANE_ELEMENT)[0].args[2], c.level);
        const uint32_t key = w32(kLaneInput + LI_KEY_OBJECTS + 8);
        ASSERT_NE(key, 0u);
        EXPECT_EQ(h16(kLaneInput + LI_KEY_CODES + 4), c.level | 0x10);
    }
}

TEST_F(FrameInput, RandomShowReplacesJudgedLevelsButNotPresses) {
    set_flag(1, 8);
    g.seed = 7;
    // Lane 6 receives a judged level in the same frame as lane 0 is pressed, so one frame shows
    // both treatments. Two random numbers are drawn, both for lane 6: one for its press display
    // and one for its key display.
    psp_write8(kLaneInput + 6, 0x83);
    frame(0x80);   // lane 0 pressed
    ASSERT_EQ(g.randoms.size(), 2u);
    EXPECT_EQ(b8(kLaneInput + LI_SHOWN + 0), 1u);
    EXPECT_EQ(b8(kLaneInput + LI_SHOWN + 6), g.randoms[0]);
    // Lane 0 is handled first, which makes lane 6's element lookup entry 1.
    EXPECT_EQ(calls(play_aux::LANE_ELEMENT)[1].args[2], g.randoms[0]);
    // The key display got the second value: its code is that level (a 1
    // there only starts the group effect).
    if (g.randoms[1] != 1) {
        EXPECT_EQ(h16(kLaneInput + LI_KEY_CODES + 12), g.randoms[1]);
    } else {
        EXPECT_EQ(w32(kLaneInput + LI_KEY_OBJECTS + 24), 0u);
    }
}

TEST_F(FrameInput, TwoSideLayoutSharesSoundTermsAndSendsRequestsToSideOne) {
    set_two_side();
    // The combo of side one lies 8 bytes after that of side zero.
    psp_write32(kState + play_context::play_state_record::COMBO + 8, 4);
    psp_write8(kLaneInput + 7, 0x82);
    frame(0x20);   // lane 4
    // Lane 7's judged event adds no lookup; the single one comes from the press on lane 4, which
    // the two-side layout turns into term 1 of side 1.
    ASSERT_EQ(count(play_aux::LANE_MAP_LOOKUP), 1u);
    EXPECT_EQ(calls(play_aux::LANE_MAP_LOOKUP)[0].args[1], 1u);
    EXPECT_EQ(calls(play_aux::LANE_MAP_LOOKUP)[0].args[3], 1u);
    EXPECT_EQ(w32(kLaneInput + LI_POPUP_REQUESTS + 4), 8u);
    EXPECT_EQ(w32(kLaneInput + LI_POPUP_REQUESTS), 0u);
    const uint32_t o = press(4);
    EXPECT_EQ(w32(o + gfx_display::display_object::PARENT), 0u);
    EXPECT_EQ(w32(o + gfx_display::display_object::ROTATION), 0xBFC90FDBu);
    EXPECT_EQ(sh16(o + gfx_display::display_object::PLACE), 240 + 206);
    // The offset and the odd height of 77 are planted after the object exists. A held frame leaves
    // both PLACE_Y and SCALE_Y alone, so the lane offset does not stretch or move press displays
    // in this layout.
    psp_write16(kState + PSR_LANE_OFFSET, 10);
    psp_write16(o + gfx_display::display_object::PLACE_Y, 77);
    frame(0x20);
    EXPECT_EQ(sh16(o + gfx_display::display_object::PLACE_Y), 77);
    EXPECT_EQ(f32(o + gfx_display::display_object::SCALE_Y), 0.0f);
}

// Lane 5's key display has ended and lane 0's press display has not, so a single frame shows which
// objects the flag pass touches. The posted event on lane 0 is dropped to 0 and lane 4's press
// leaves no event.
TEST_F(FrameInput, WithoutTheRunningStateOnlyTheHeldAndFlagPassesRun) {
    const uint32_t key = new_object(1), press0 = new_object(1);
    psp_write16(key + gfx_display::display_object::FLAGS, 0x2002);
    psp_write32(kLaneInput + LI_KEY_OBJECTS + 20, key);
    psp_write32(kLaneInput + LI_PRESS_OBJECTS, press0);
    psp_write16(press0 + gfx_display::display_object::FLAGS, 0x0002);
    psp_write8(kState + PSR_RUN_STATE, 3);
    psp_write8(kLaneInput + 0, 0x83);
    frame(0x20);
    EXPECT_EQ(count(gfx_bundles::LAYER_TABLE_MOVE), 0u);
    EXPECT_EQ(count(play_draw::FLAGS_TEST), 0u);
    EXPECT_EQ(b8(kLaneInput + 0), 0u);
    EXPECT_EQ(b8(kLaneInput + 4), 0u);
    EXPECT_EQ(h16(key + gfx_display::display_object::FLAGS), 0xA022u);
    EXPECT_EQ(h16(press0 + gfx_display::display_object::FLAGS), 0x0002u); // playing, not ended: left alone
    // No buttons: both sets empty, lane 0's object untouched by the held branch.
    EXPECT_EQ(w32(press0 + gfx_display::display_object::POS), 0u);
}

TEST_F(FrameInput, ALayerMoveWithoutAnObjectLeavesTheSlotEmpty) {
    g.no_objects = true;
    frame(0x80);
    EXPECT_EQ(press(0), 0u);
    EXPECT_EQ(count(gfx_display::SET_OBJECT_RECT), 0u);
    // The shown level must stay 0 along with the slot. If it were recorded, the next press would
    // look like a repeat of the same level and try to restart an object that does not exist.
    EXPECT_EQ(b8(kLaneInput + LI_SHOWN), 0u);
    g.no_objects = false;
    // An empty frame is needed in between, since without a release the next 0x80 would count as
    // held and not as pressed.
    frame(0);
    frame(0x80);
    EXPECT_NE(press(0), 0u);
}

TEST_F(FrameInput, JudgedEventsEveryFrameGivePopupsPacedFiveFramesApart) {
    psp_write32(kState + play_context::play_state_record::COMBO, 6);
    std::vector<int> spawned;
    for (int n = 0; n < 12; ++n) {
        // The event is posted again on each pass because the frame strips the high bit. The button
        // stays down throughout, so after the first frame there are no further presses.
        psp_write8(kLaneInput + 5, 0x83);   // the judgement posts level 3 on lane 5
        const size_t before = count(play_aux::LANE_NUMBER_SPAWN);
        frame(0x1000);
        if (count(play_aux::LANE_NUMBER_SPAWN) > before) spawned.push_back(n);
    }
    // The request of frame 0 is served in frame 1, then every fifth frame.
    EXPECT_EQ(spawned, (std::vector<int>{1, 6, 11}));
    EXPECT_EQ(calls(play_aux::LANE_NUMBER_SPAWN)[0].args[1], 6u);
    // 290 fits lane 5 in the anchors' spacing of 50, between 240 for lane 4 and 340 for lane 6.
    EXPECT_EQ(calls(play_aux::LANE_NUMBER_SPAWN)[0].args[2], 290u);
}
