// The walk's horizontal placement: the lane shift with its mid-course
// display swap, the motion effects and the scale pulse, and the crop to the
// play window with its edge flags.
#include "timed_kit.h"
#include "guest/crt/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/displaylist/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/judge/exports.h"
#include "guest/play/scene/exports.h"

#include <cmath>

namespace {

using tk::kContext;
using tk::kOwner;
using tk::kState;

// Runs the walk on a single planted note and checks where its display object ends up. The fixture
// puts the judgement line at Y 300 and uses the real maths routines, so the expected values can be
// computed here with the same formulas. note() plants the note with its height and flags, walk()
// sets the clock to 5000, before the due time of 9000, and runs the step, and D() reads the object
// address afresh because a lane shift can replace the object during the walk. Each call of note()
// plants the same slot again, so an earlier note is gone once the next one is made.
class TimedPlacement : public tk::TimedTest {
protected:
    void SetUp() override {
        tk::TimedTest::SetUp();
        tk::real_maths();
        psp_write32(kContext + play_context::play_context::STATE_LINE_ON, 1);
        psp_write16(kContext + play_context::play_context::STATE_SCALED_FIELD, 301); // line 300: nothing is clamped
        psp_write32(kContext + play_context::play_context::STATE_GAUGE, 4096);
    }
    // An upcoming note that stays where it is (no scroll switch) at y.
    uint32_t note(int16_t y, uint32_t flags = 0) {
        const uint32_t T = tk::plant_note(0, 9000);
        psp_write16(T + TO_START, (uint16_t)y);
        psp_write32(T + TO_FLAGS, flags);
        return T;
    }
    void walk(uint32_t T) {
        psp_write32(kState + TP_CLOCK, 5000);
        rk::call(TM_WALK, {kOwner, T});
    }
    static uint32_t D(uint32_t T) { return psp_read32(T + play_scene::play_element::OBJECT); }
};

TEST_F(TimedPlacement, LaneShiftAcrossTheBand) {
    // The shift runs over the heights 70 to 140, from the shift X to the note's own X. At 105 the
    // fraction is 35/70, which gives 100 + 70 / 2 = 135 and frame 800 / 2 = 400. Outside the band
    // X rests at one end and the frame is 0. A look other than 0 leaves the frame alone, so the
    // planted 777 stays. None of these heights swaps the object, not even 141.
    struct Row { int16_t y; int16_t key; int16_t x; int32_t frame; };
    const Row rows[] = {
        {69, 0, 100, 0}, {141, 0, 170, 0}, {105, 0, 135, 400}, {70, 0, 100, 0}, {105, 7, 135, 777},
    };
    for (const Row& row : rows) {
        const uint32_t T = note(row.y, TF_SHIFT);
        psp_write16(T + TO_SHIFT_X, 100);
        psp_write16(T + TO_X, 170);
        psp_write16(T + TO_LOOK, (uint16_t)row.key);
        psp_write32(D(T) + gfx_display::display_object::END, 800);
        psp_write32(D(T) + gfx_display::display_object::POS, 777);
        walk(T);
        EXPECT_EQ((int16_t)psp_read16(D(T) + gfx_display::display_object::PLACE), row.x) << row.y;
        EXPECT_EQ((int32_t)psp_read32(D(T) + gfx_display::display_object::POS), row.frame) << row.y;
        EXPECT_TRUE(rk::calls_to(play_scene::RESKIN).empty()) << row.y;
    }
    // Kinds 1 and 2 keep the x they had.
    const uint32_t T = note(105, TF_SHIFT);
    psp_write8(T + TO_KIND, 2);
    psp_write16(D(T) + gfx_display::display_object::PLACE, 55);
    walk(T);
    EXPECT_EQ(psp_read16(D(T) + gfx_display::display_object::PLACE), 55u);
}

// At height 106 the fraction is 36/70, just over a half, so the object is exchanged for the one
// the reskin call returns. The new object must continue the animation, flags and rotation of the
// old one, but takes its pivot and scale from its own picture.
TEST_F(TimedPlacement, TheSwapRunsOnceDeeperThanHalfwayAndKeepsTheObjectsState) {
    const uint32_t T = note(106, TF_SHIFT | TF_PERCENT);
    const uint32_t old = D(T), fresh = tk::object(5);
    psp_write16(T + TO_SHIFT_X, 100);
    psp_write16(T + TO_X, 170);
    psp_write16(T + TO_LOOK, 0);
    psp_write8(T + TO_COLUMN, 1);
    psp_write8(T + TO_TARGET, 6);
    psp_write8(T + TO_XPCT, 50);
    psp_write8(T + TO_YPCT, 200);
    // A different value in each byte shows that the head is copied byte for byte and in place.
    for (uint32_t i = 0; i < gfx_display::display_object::HEAD_BYTES; ++i) psp_write8(old + i, 0x30 + i);
    psp_write8(old + gfx_display::display_object::LT_LAYER, 4);
    psp_write32(gfx_bundles::globals::LAYER_TABLE + 16, tk::kBundles);
    psp_write16(old + gfx_display::display_object::FLAGS, 0x1234);
    const uint32_t anim[] = {11, 800, 33, 44};
    for (uint32_t k = 0; k < 4; ++k) psp_write32(old + gfx_display::display_object::START + 4 * k, anim[k]);
    psp_write_f32(old + gfx_display::display_object::ROTATION, 1.5f);
    // The new object starts with a pattern of its own, so a field that was not carried over cannot
    // match by accident.
    kit::fill(fresh, gfx_display::display_object::SIZE, 0x77);
    psp_write32(fresh + gfx_display::display_object::RECT1_W, 100);
    psp_write32(fresh + gfx_display::display_object::RECT1_H, (uint32_t)-33);
    psp_write_f32(fresh + gfx_display::display_object::SCALE, 2.0f);
    psp_write_f32(fresh + gfx_display::display_object::SCALE_Y, 0.5f);
    psp_write8(fresh + gfx_display::display_object::LT_LAYER, 4);
    tk::g_v0[play_scene::RESKIN] = fresh;
    walk(T);
    const auto reskin = rk::calls_to(play_scene::RESKIN);
    ASSERT_EQ(reskin.size(), 1u);
    EXPECT_EQ(reskin[0].args[0], kOwner);
    EXPECT_EQ(reskin[0].args[1], old);
    EXPECT_EQ(reskin[0].args[2], 6u);
    EXPECT_EQ(reskin[0].args[3], 0u);
    EXPECT_EQ(reskin[0].args[4], 1u);
    // The bit 0x200 marks the swap as done and is already in the flags handed to the call, so it
    // is set before the reskin and not after it.
    EXPECT_EQ(reskin[0].args[5], 0x100u | 0x2000u | 0x200u);
    EXPECT_EQ(D(T), fresh);
    for (uint32_t i = 0; i < gfx_display::display_object::HEAD_BYTES; ++i) {
        if (i != gfx_display::display_object::DEPTH &&
            i != gfx_display::display_object::DEPTH + 1) { // the crop's marker, set after the swap
            EXPECT_EQ(psp_read8(fresh + i), 0x30 + i) << i;
        }
    }
    EXPECT_EQ(psp_read16(fresh + gfx_display::display_object::FLAGS) & ~0x8020u, 0x1234u & ~0x8020u);
    EXPECT_EQ(psp_read32(fresh + gfx_display::display_object::START), 11u);
    EXPECT_EQ(psp_read32(fresh + gfx_display::display_object::SPEED), 44u);
    // The frame position is not copied but worked out from the shift: 800 * 36 / 70 is 411.4, cut
    // to 411.
    EXPECT_EQ(psp_read32(fresh + gfx_display::display_object::POS), (uint32_t)(int32_t)(800.0f * (36.0f / 70.0f)));
    EXPECT_EQ(psp_read_f32(fresh + gfx_display::display_object::ROTATION), 1.5f);
    // The pivot is the new object's size divided by 32 and cut towards zero: 100 gives 3 and -33
    // gives -1.
    EXPECT_EQ((int16_t)psp_read16(fresh + gfx_display::display_object::PIVOT), 3);
    EXPECT_EQ((int16_t)psp_read16(fresh + gfx_display::display_object::PIVOT_Y), -1);
    // The note's percentages are applied to the new object's own scale: 2.0 at 50 percent and 0.5
    // at 200 percent both come to 1.0.
    EXPECT_EQ(psp_read_f32(fresh + gfx_display::display_object::SCALE), 1.0f);
    EXPECT_EQ(psp_read_f32(fresh + gfx_display::display_object::SCALE_Y), 1.0f);
    EXPECT_EQ(psp_read_f32(T + TO_XSCALE), 1.0f);
    // The note now belongs to its target column, so later steps that look up the column use the
    // new one.
    EXPECT_EQ(psp_read8(T + TO_COLUMN), 6u);
    const auto transform = rk::calls_to(gfx_display::UPDATE_OBJECT);
    ASSERT_EQ(transform.size(), 1u);
    EXPECT_EQ(transform[0].args[0], tk::kBundles);
    EXPECT_EQ(transform[0].args[1], fresh);
    EXPECT_EQ(transform[0].args[2], kOwner + OW_HEADER);
    EXPECT_EQ(psp_read32(fresh + gfx_display::display_object::PARENT), kOwner + OW_HEADER);
    // The swap, with its own transform update, comes before the size is saved and the fade is
    // worked out, so these already act on the new object.
    EXPECT_EQ(tk::order({play_draw::FLAGS_TEST, crt::FMODF, gfx_displaylist::SIN, gfx_displaylist::COS}),
              (std::vector<uint32_t>{play_scene::RESKIN, gfx_display::UPDATE_OBJECT, play_scene::SIZE_SAVE,
                                     play_scene::POSITION_FADE, play_scene::SIZE_RESTORE, play_judge::KEY_EVENT}));
    // The height is still past halfway, so it is the bit 0x200 in the note's flags that prevents a
    // second swap.
    rk::g_log.clear();
    walk(T);
    EXPECT_TRUE(rk::calls_to(play_scene::RESKIN).empty());
    // Exactly halfway does not swap.
    const uint32_t U = note(105, TF_SHIFT);
    rk::g_log.clear();
    walk(U);
    EXPECT_TRUE(rk::calls_to(play_scene::RESKIN).empty());
}

TEST_F(TimedPlacement, ARefusedReskinKeepsTheObject) {
    // The reskin call may return 0 or the same object. In both cases the note keeps its object and
    // gets the done bit, so a refusal is not tried again on the next frame. Only the 0 is counted
    // by the guard.
    for (bool refuse : {true, false}) {
        const uint32_t T = note(120, TF_SHIFT);
        const uint32_t old = D(T);
        psp_write16(old + gfx_display::display_object::FLAGS, 0x0F);
        psp_write16(old + gfx_display::display_object::PLACE_Y, 9);
        tk::g_v0[play_scene::RESKIN] = refuse ? 0 : old;
        const uint32_t before = play_timed_guard_count(TM_GUARD_NO_RESKIN);
        walk(T);
        EXPECT_EQ(D(T), old);
        EXPECT_EQ(psp_read32(T + TO_FLAGS) & 0x200u, 0x200u);
        EXPECT_EQ(psp_read32(old + gfx_display::display_object::PARENT), kOwner + OW_HEADER);
        EXPECT_EQ(play_timed_guard_count(TM_GUARD_NO_RESKIN), before + (refuse ? 1 : 0));
    }
}

TEST_F(TimedPlacement, MotionEffectsFollowTheDistanceToTheLine) {
    // The column's X differs from the note's own 170, which shows that sway and circle swing
    // around the column while the other effects leave X at 170.
    psp_write16(kOwner + OW_COLUMN_X + 2 * 3, 150);
    struct Row { uint32_t flags; int16_t y; };
    for (const Row row : {Row{TF_SPIN, 280}, Row{TF_SWAY | TF_PULSE, 260}, Row{TF_CIRCLE, 240}, Row{TF_BOUNCE, 200},
                          Row{TF_SPIN | TF_SWAY | TF_BOUNCE, 300}}) {
        const uint32_t T = note(row.y, row.flags);
        psp_write8(T + TO_COLUMN, 3);
        psp_write16(T + TO_X, 170);
        walk(T);
        // The effects depend on the height left to the line and not on time. At height 300 this is
        // 0, so the last row has no rotation, no bounce and no swing.
        const float d = 300.0f - (float)row.y;
        const uint32_t O = D(T);
        if (row.flags & TF_SPIN) {
            EXPECT_FLOAT_EQ(psp_read_f32(O + gfx_display::display_object::ROTATION), -std::fmod(d * 0.1f, 6.2831855f));
        }
        int32_t want_x = 170, want_y = row.y;
        float want_scale = 1.0f;
        if (row.flags & (TF_SWAY | TF_CIRCLE)) {
            const float a = std::fmod(d * 0.125f, 6.2831855f);
            // For height 260 the distance is 40 and the angle 5.0, so X is 150 - 12.27 = 137.73,
            // stored as 137.
            want_x = (int32_t)(150.0f + 12.8f * std::sin(a));
            if (row.flags & TF_SWAY) want_scale = 1.0f + 0.5f * (1.0f - std::cos(a));
            // The offset is cut to an integer before it is added. For height 240 it is about
            // -8.36, which becomes -8 and puts the note at 232.
            if (row.flags & TF_CIRCLE) want_y += (int32_t)(12.8f * std::cos(a) - 12.8f);
            EXPECT_EQ(psp_read32(T + TO_FLAGS) & 0x4u, 0u);
        }
        // The absolute value makes the bounce go upwards only. At height 200 the angle is 5.0 and
        // the lift 36.8, so the note sits at 200 - 36 = 164.
        if (row.flags & TF_BOUNCE) want_y -= (int32_t)std::fabs(38.4f * std::sin(std::fmod(d * 0.05f, 6.2831855f)));
        EXPECT_EQ((int16_t)psp_read16(O + gfx_display::display_object::PLACE), want_x) << std::hex << row.flags;
        EXPECT_EQ((int16_t)psp_read16(O + gfx_display::display_object::PLACE_Y), want_y) << std::hex << row.flags;
        EXPECT_FLOAT_EQ(psp_read_f32(O + gfx_display::display_object::SCALE), want_scale) << std::hex << row.flags;
    }
}

// The offset of 40 moves the drawn note to 320, beyond the line at 300. The spin must still use
// 300 - 280 = 20. With the shifted height the distance would be -20 and the rotation would change
// its sign.
TEST_F(TimedPlacement, ThePlaysVerticalOffsetDoesNotEnterTheDistance) {
    psp_write16(kState + play_context::play_state_record::NOTE_Y_OFFSET, 40);
    const uint32_t T = note(280, TF_SPIN);
    walk(T);
    EXPECT_EQ(psp_read16(D(T) + gfx_display::display_object::PLACE_Y), 320u);
    EXPECT_FLOAT_EQ(psp_read_f32(D(T) + gfx_display::display_object::ROTATION), -std::fmod(20.0f * 0.1f, 6.2831855f));
}

TEST_F(TimedPlacement, ScalePulseAndThePassedNoteLosesItsEffects) {
    // The timer's 2.0 is added to the horizontal factor alone, so the X scale is 2.5 * 2 + 2 = 7
    // while the Y scale stays at 0.5 * 4 + 4 = 6.
    tk::g_f0[play_context::BEAT_FLASH_TIMER] = 2.0f;
    const uint32_t T = note(100, TF_PULSE_X);
    psp_write_f32(T + TO_XSCALE, 2.0f);
    psp_write_f32(T + TO_YSCALE, 4.0f);
    walk(T);
    const auto timer = rk::calls_to(play_context::BEAT_FLASH_TIMER);
    ASSERT_EQ(timer.size(), 1u);
    EXPECT_EQ(timer[0].args[0], tk::kTimeline);
    EXPECT_FLOAT_EQ(psp_read_f32(D(T) + gfx_display::display_object::SCALE), 2.5f * 2.0f + 2.0f);
    EXPECT_FLOAT_EQ(psp_read_f32(D(T) + gfx_display::display_object::SCALE_Y), 0.5f * 4.0f + 4.0f);
    // Passed: 0x8 becomes 0x4, the x goes back to the column.
    psp_write32(kState + TP_CLOCK, 9500);
    // A wrong X is planted so that the check below proves that the walk writes it back.
    psp_write16(D(T) + gfx_display::display_object::PLACE, 3);
    psp_write_f32(T + TO_DISTANCE, 0.0f);
    rk::call(TM_WALK, {kOwner, T});
    EXPECT_EQ(psp_read32(T + TO_FLAGS) & (0x4u | 0x8u), 0x4u);
    EXPECT_EQ(psp_read16(D(T) + gfx_display::display_object::PLACE), 0u);
    // The timer no longer contributes once the note has passed, so the factor is back to 0.5 and
    // the scale is 0.5 * 2 + 2 = 3.
    EXPECT_FLOAT_EQ(psp_read_f32(D(T) + gfx_display::display_object::SCALE), 0.5f * 2.0f + 2.0f);
}

TEST_F(TimedPlacement, CropToThePlayWindow) {
    // Sizes are in sixteenths of a pixel, so 320 is 20 pixels, 10 on each side of the centre. The
    // expected values put the window at X 108 to 372 and Y 16 to 238. A note at 370 ends at 380, 8
    // pixels outside, and loses 8 * 16 = 128 of its width. A cut on the left or top moves the
    // origin and keeps the size. At scale 2 and X 117, the 11 pixels outside are 5.5 of the
    // picture, which gives 88.
    struct Row {
        int16_t x, y; int32_t w, h; float sx; bool hidden_before;
        uint16_t mark; int32_t left, top, width, height; bool hidden; uint32_t edges;
    };
    const Row rows[] = {
        {240, 120, 320, 320, 1.0f, false, 0, 0, 0, 320, 320, false, 0},
        {118, 120, 320, 320, 1.0f, false, 0, 0, 0, 320, 320, false, TF_LEFT_EDGE},
        {362, 120, 320, 320, 1.0f, false, 0, 0, 0, 320, 320, false, TF_RIGHT_EDGE},
        {120, 120, 192, 320, 1.0f, false, 0, 0, 0, 192, 320, false, TF_LEFT_EDGE},
        // A sixth of the half width is 16 pixels here: each edge test at its threshold and one pixel past.
        {124, 120, 192, 320, 1.0f, false, 0, 0, 0, 192, 320, false, 0},
        {123, 120, 192, 320, 1.0f, false, 0, 0, 0, 192, 320, false, TF_LEFT_EDGE},
        {356, 120, 192, 320, 1.0f, false, 0, 0, 0, 192, 320, false, 0},
        {357, 120, 192, 320, 1.0f, false, 0, 0, 0, 192, 320, false, TF_RIGHT_EDGE},
        {50, 5, 320, 320, 1.0f, false, 50, 320, 0, 320, 320, true, TF_LEFT_EDGE},
        {117, 120, 320, 320, 2.0f, false, 50, 88, 0, 320, 320, false, TF_LEFT_EDGE},
        {370, 120, 320, 320, 1.0f, false, 50, 0, 0, 320 - 128, 320, false, TF_RIGHT_EDGE},
        {240, 20, 320, 320, 1.0f, false, 50, 0, 96, 320, 320, false, 0},
        {240, 260, 320, 320, 1.0f, false, 50, 0, 0, 320, 0, true, 0},
        {240, 230, 320, 320, 1.0f, false, 50, 0, 0, 320, 320 - 32, false, 0},
        {50, 5, 320, 320, 1.0f, true, 0, 0, 0, 320, 320, true, 0},
    };
    for (const Row& row : rows) {
        // The note starts with both edge flags set, so each row also proves that the walk clears a
        // flag that no longer applies.
        const uint32_t T = note(row.y, TF_LEFT_EDGE | TF_RIGHT_EDGE);
        const uint32_t O = D(T);
        psp_write16(T + TO_X, (uint16_t)row.x);
        psp_write32(O + gfx_display::display_object::RECT1_W, (uint32_t)row.w);
        psp_write32(O + gfx_display::display_object::RECT1_H, (uint32_t)row.h);
        psp_write_f32(O + gfx_display::display_object::SCALE, row.sx);
        // An object that is hidden beforehand is not cropped and gets no edge flag, although the
        // last row lies at the same place as the row that is cropped away completely.
        psp_write16(O + gfx_display::display_object::FLAGS,
                    row.hidden_before ? (uint32_t)gfx_display::display_object::FLAG_NO_CHILDREN : 0u);
        // The origin, like the marker further down, starts with a stale value. The walk must reset
        // it even when nothing is cut, or the crop of an earlier frame would remain.
        psp_write32(O + gfx_display::display_object::RECT1_X, 7);
        psp_write32(O + gfx_display::display_object::RECT1_Y, 7);
        psp_write16(O + gfx_display::display_object::DEPTH, 9);
        walk(T);
        // The marker is 50 when something was cut and 0 otherwise. Edges that just touch the
        // window, as at X 118 and 362, do not count as cut.
        EXPECT_EQ(psp_read16(O + gfx_display::display_object::DEPTH), row.mark) << row.x << "," << row.y;
        EXPECT_EQ((int32_t)psp_read32(O + gfx_display::display_object::RECT1_X), row.left) << row.x << "," << row.y;
        EXPECT_EQ((int32_t)psp_read32(O + gfx_display::display_object::RECT1_Y), row.top) << row.x << "," << row.y;
        EXPECT_EQ((int32_t)psp_read32(O + gfx_display::display_object::RECT1_W), row.width) << row.x << "," << row.y;
        EXPECT_EQ((int32_t)psp_read32(O + gfx_display::display_object::RECT1_H), row.height) << row.x << "," << row.y;
        EXPECT_EQ(
            (psp_read16(O + gfx_display::display_object::FLAGS) & gfx_display::display_object::FLAG_NO_CHILDREN) != 0,
            row.hidden)
            << row.x << "," << row.y;
        // A note can be near an edge without being cropped, so these flags are checked apart from
        // the marker.
        EXPECT_EQ(psp_read32(T + TO_FLAGS) & (0x8000u | TF_RIGHT_EDGE), row.edges) << row.x << "," << row.y;
    }
}

} // namespace
