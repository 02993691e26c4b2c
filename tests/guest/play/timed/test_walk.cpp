// The per-frame walk of one timed object against recording fakes: its
// guards, the time tests and the wrong-column press, scrolling with speed
// changes and the catch-up drain, the line clamp, the stale mark and the end
// of life.
#include "timed_kit.h"
#include "guest/play/context/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/judge/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/scene/exports.h"

namespace {

using tk::kOwner;
using tk::kState;
using tk::kContext;

// The setup gives a running scroll, a line at y 200 and a gauge that is not empty, so a walk goes
// its full way unless a test closes one of the guards.
class TimedWalk : public tk::TimedTest {
protected:
    void SetUp() override {
        tk::TimedTest::SetUp();
        psp_write32(kContext + play_context::play_context::STATE_LINE_ON, 1);
        psp_write16(kContext + play_context::play_context::STATE_SCALED_FIELD, 201); // line 200
        psp_write8(kState + play_context::play_state_record::RUN_STATE, 1);
        // 400 px per nine beats at a rate that makes one speed unit one pixel a frame.
        tk::g_effect[play_scene::SCROLL_RATE] = [](const rk::Call& c) { psp_cpu.fpr[0] = c.fargs[0] * 32.0f; };
        psp_write32(kContext + play_context::play_context::STATE_GAUGE, 4096);
    }
    // The object's y is this start plus its distance, and the start may be negative, above the
    // screen. Each call plants at index 0, so a test works with one note at a time.
    uint32_t note(uint32_t due, int16_t y0, uint8_t kind = 0) {
        const uint32_t T = tk::plant_note(0, due, kind);
        psp_write16(T + TO_START, (uint16_t)y0);
        return T;
    }
    // The 0xEE fill makes a local that is read before it is set show up as odd data and not as a
    // handy zero.
    void walk(uint32_t T, uint32_t now) {
        psp_write32(kState + TP_CLOCK, now);
        kit::fill(kit::kStackTop - 0x1000, 0x1000, 0xEE); // old frames under the walk's own
        rk::call(TM_WALK, {kOwner, T});
    }
    static uint32_t D(uint32_t T) { return psp_read32(T + play_scene::play_element::OBJECT); }
    // Read as signed 16 bits, since an object above the screen has a negative y.
    static int16_t y(uint32_t T) { return (int16_t)psp_read16(D(T) + gfx_display::display_object::PLACE_Y); }
};

// The two guards sit on either side of the walk counter. Play state 3 returns before it, so
// PENDING stays 0; a pause returns after it, so two walks make 2. In both cases no call is made
// and the element keeps its bytes.
TEST_F(TimedWalk, TwoSlotPlayDoesNothingAndAPauseOnlyCounts) {
    const uint32_t T = note(5000, 0);
    psp_write8(kState + TP_PLAY_STATE, 3);
    const auto before = kit::bytes(T, play_scene::play_element::SIZE);
    walk(T, 1000);
    EXPECT_TRUE(rk::g_log.empty());
    EXPECT_EQ(psp_read16(kContext + play_context::play_context::PENDING), 0u);
    EXPECT_EQ(kit::bytes(T, play_scene::play_element::SIZE), before);

    psp_write8(kState + TP_PLAY_STATE, 0);
    psp_write32(kState + TP_PAUSE, 1);
    // Paused, the walk counter is the one word of the play context that moves.
    const kit::Untouched context(kContext, PC_STATE, {{play_context::play_context::PENDING, 2}});
    walk(T, 1000);
    walk(T, 1000);
    context.expect_only({{play_context::play_context::PENDING, 2}});
    EXPECT_TRUE(rk::g_log.empty());
    EXPECT_EQ(psp_read16(kContext + play_context::play_context::PENDING), 2u);
    EXPECT_EQ(kit::bytes(T, play_scene::play_element::SIZE), before);
}

// The gauge is taken in whole units of 1024, rounded toward zero, so -1023 to 1023 all count as
// empty while -1024 does not. On an empty gauge the object goes back to the pool and the walk
// stops there, without a key event.
TEST_F(TimedWalk, KindOneRefreshesItsFrameAndLeavesAnEmptyGauge) {
    struct Row { int32_t gauge; bool released; };
    for (const Row row : {Row{1023, true}, Row{-1023, true}, Row{0, true}, Row{1024, false}, Row{-1024, false}}) {
        rk::g_log.clear();
        const uint32_t T = note(5000, 0, 1);
        psp_write8(T + TO_VARIANT, 2);
        psp_write8(kState + play_context::play_state_record::VARIANT_BYTES + 2, 3);
        psp_write32(kContext + play_context::play_context::STATE_GAUGE, (uint32_t)row.gauge);
        walk(T, 1000);
        // Variant 2 selects the byte set to 3 above, and 384 is 3 * 128. The released rows are
        // checked too: the frame is written even when the object is given back in the same walk.
        EXPECT_EQ(psp_read32(D(T) + gfx_display::display_object::START), 384u) << row.gauge;
        EXPECT_EQ(psp_read32(D(T) + gfx_display::display_object::END), 384u) << row.gauge;
        if (row.released) {
            ASSERT_EQ(tk::order(), std::vector<uint32_t>{play_scene::POOL_GIVE_ELEMENT}) << row.gauge;
            EXPECT_EQ(rk::g_log[0].args[0], tk::kPool);
            EXPECT_EQ(rk::g_log[0].args[1], T);
        } else {
            EXPECT_EQ(rk::calls_to(play_scene::POOL_GIVE_ELEMENT).size(), 0u) << row.gauge;
            EXPECT_EQ(rk::calls_to(play_judge::KEY_EVENT).size(), 1u) << row.gauge;
        }
    }
}

// The time used is clock + offset - 9. An object is active from its due time up to, but not
// including, 100 ms later. At +100 with offset 9 it has passed, while offset 8 makes that +99 and
// still active. At -1, offset 10 brings it to 0, which is already active.
TEST_F(TimedWalk, ClassifiesAgainstTheOffsetCorrectedClock) {
    struct Row { int32_t at; int32_t offset; bool active; bool passed; };
    const Row rows[] = {
        {-1, 9, false, false}, {0, 9, true, false}, {99, 9, true, false}, {100, 9, false, true},
        {-1, 10, true, false}, {100, 8, true, false},
    };
    for (const Row& row : rows) {
        rk::g_log.clear();
        g_visual_offset_ms.store(row.offset);
        const uint32_t T = note(5000, -100);
        // A start distance of 10 tells the cases apart: an active object is put onto the line,
        // while the others move by one pixel to 11.
        psp_write_f32(T + TO_DISTANCE, 10.0f);
        walk(T, (uint32_t)(5000 + row.at));
        const auto key = rk::calls_to(play_judge::KEY_EVENT);
        ASSERT_EQ(key.size(), 1u);
        // The judge gets the corrected time and not the raw clock: -1 with offset 10 arrives as
        // 5000.
        EXPECT_EQ(key[0].args[2], (uint32_t)(5000 + row.at + row.offset - 9));
        const float dist = psp_read_f32(T + TO_DISTANCE);
        if (row.active) {
            EXPECT_EQ(dist, 300.0f) << row.at; // on the line: 200 - (-100)
            EXPECT_EQ(psp_read8(T + TO_STATE), 0u);
        } else if (row.passed) {
            EXPECT_EQ(psp_read8(T + TO_STATE), 7u);
            EXPECT_EQ(psp_read32(kState + play_context::play_state_record::LAST_JUDGEMENT), 7u);
            EXPECT_EQ(dist, 11.0f); // the tempo rate at speed 1.0
        } else {
            EXPECT_EQ(dist, 11.0f) << row.at;
            EXPECT_EQ(psp_read8(T + TO_STATE), 0u);
        }
    }
}

// A span of 0 or less is replaced by the timeline's 250, which is stored back in the object. At
// 150 past due the object is then still active, while its own span of 1 has run out. The -5 shows
// that the 16 bits are read as signed.
TEST_F(TimedWalk, ASpanOfZeroOrLessTakesThePlaysDefault) {
    tk::g_v0[play_context::LAST_TIMING_BOUND] = 250;
    for (int16_t span : {0, -5, 1}) {
        rk::g_log.clear();
        const uint32_t T = note(5000, 0);
        psp_write16(T + TO_SPAN, (uint16_t)span);
        walk(T, 5150);
        const auto calls = rk::calls_to(play_context::LAST_TIMING_BOUND);
        if (span <= 0) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].args[0], tk::kTimeline);
            EXPECT_EQ(psp_read16(T + TO_SPAN), 250u);
            EXPECT_EQ(psp_read8(T + TO_STATE), 0u); // still active at +150
        } else {
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(psp_read8(T + TO_STATE), 7u);
        }
    }
}

// The button map is asked only in sub-state 1, with a button pressed and the object active. The
// mark is then set when bit 4, the object's own column, is missing from the answer, so an empty
// mask counts as wrong too.
TEST_F(TimedWalk, WrongColumnPressMarksOnlyOtherColumnsWhileActive) {
    struct Row { uint8_t sub; uint32_t pad; uint32_t columns; int32_t at; bool asked; bool marked; };
    const Row rows[] = {
        {1, 0x40, 1u << 4, 10, true, false},  // own column among the pressed
        {1, 0x40, 1u << 2, 10, true, true},   // another column only
        {1, 0x40, 0, 10, true, true},         // buttons of no column
        {1, 0, 0, 10, false, false},          // nothing pressed
        {0, 0x40, 1u << 2, 10, false, false}, // another sub-state
        {2, 0x40, 1u << 2, 10, false, false},
        {1, 0x40, 1u << 2, -10, false, false}, // upcoming
        {1, 0x40, 1u << 2, 200, false, false}, // passed
    };
    psp_write32(tk::kConfig + TR_STYLE, 0x102);
    for (const Row& row : rows) {
        rk::g_log.clear();
        const uint32_t T = note(5000, 0);
        psp_write8(T + TO_COLUMN, 4);
        psp_write8(kState + TP_SUB_STATE, row.sub);
        psp_write32(sys::globals::PAD_PRESSED, row.pad);
        tk::g_v0[play_lanes::MAP_BUTTONS] = row.columns;
        walk(T, (uint32_t)(5000 + row.at));
        const auto asked = rk::calls_to(play_lanes::MAP_BUTTONS);
        EXPECT_EQ(asked.size(), row.asked ? 1u : 0u) << row.columns << " " << row.at;
        if (!asked.empty()) {
            EXPECT_EQ(asked[0].args[0], tk::kLanes);
            EXPECT_EQ(asked[0].args[1], row.pad);
            // Style 0x102 reaches the map as 2, its low byte alone.
            EXPECT_EQ(asked[0].args[2], 2u);
        }
        const auto marks = rk::calls_to(play_judge::SET_MISS_FLAG);
        EXPECT_EQ(marks.size(), row.marked ? 1u : 0u) << row.columns << " " << row.at;
        if (!marks.empty()) {
            EXPECT_EQ(marks[0].args[0], tk::kController);
        }
    }
}

// Flag 0x2000000 doubles the base speed and 0x4000000 makes it four times as high, but the result
// is held to 12: 7.0 doubled would be 14. Under 0x8000000 both 2.0 and 1.0 come out as 1.0. Kind 1
// ignores the doubling flag and keeps 7.0.
TEST_F(TimedWalk, TargetSpeedsUnderThePlayFlags) {
    struct Row { float base; uint32_t flags; uint8_t kind; float speed; };
    const Row rows[] = {
        {7.0f, 0x2000000, 0, 12.0f}, {1.5f, 0x6000000, 0, 12.0f}, {1.5f, 0x2000000, 0, 3.0f},
        {1.5f, 0x4000000, 0, 6.0f},  {2.0f, 0x8000000, 0, 1.0f},  {1.0f, 0x8000000, 0, 1.0f},
        {3.0f, 0x12000000, 0, 0.6f}, {1.0f, 0, 0, 1.0f},         {7.0f, 0x2000000, 1, 7.0f},
    };
    for (const Row& row : rows) {
        rk::g_log.clear();
        psp_write32(kState + TP_FLAGS0, row.flags);
        // Due 5000 ms ahead, so the object is upcoming and asks for the rate at its own target
        // speed; a passed one would ask at 1.0.
        const uint32_t T = note(10000, -200, row.kind);
        psp_write_f32(T + TO_SPEED, row.base);
        walk(T, 5000);
        const auto rate = rk::calls_to(play_scene::SCROLL_RATE);
        ASSERT_EQ(rate.size(), 1u);
        EXPECT_FLOAT_EQ(rate[0].fargs[0], row.speed) << row.base << " " << std::hex << row.flags;
        EXPECT_EQ(rate[0].args[0], kOwner);
        // The stored value is the factor and not the target: 12 / 7 for the first row.
        EXPECT_FLOAT_EQ(psp_read_f32(T + TO_MULT), row.speed / row.base);
    }
}

TEST_F(TimedWalk, ASpeedChangeFeedsItsCatchUpInOverSixteenFrames) {
    psp_write32(kState + TP_FLAGS0, 0x2000000);
    const uint32_t T = note(10000, -200);
    psp_write_f32(T + TO_SPEED, 7.0f);
    // The way left, 400, rescaled from speed 7 to 12.
    const float start_rest = 400.0f - (400.0f * 12.0f) / 7.0f;
    float total = 0.0f;
    for (int frame = 1; frame <= 17; ++frame) {
        rk::g_log.clear();
        // The walk works out the rest during frame 1, so it cannot be read from the object before
        // that. Later frames start from what the frame before left.
        const float rest = frame == 1 ? start_rest : psp_read_f32(T + TO_CATCHUP);
        const float before = psp_read_f32(T + TO_DISTANCE);
        walk(T, 5000); // 300 frames left: the catch-up gets all 16
        EXPECT_FLOAT_EQ(psp_read_f32(T + TO_MULT), 12.0f / 7.0f);
        const int left = frame <= 16 ? 16 - frame : 0;
        EXPECT_EQ(psp_read8(T + TO_CATCHUP_FRAMES), (uint32_t)left) << frame;
        const float move = frame <= 16 ? (1.0f - (float)left * 0.0625f) * rest : 0.0f;
        const auto fade = rk::calls_to(play_scene::POSITION_FADE);
        ASSERT_EQ(fade.size(), 1u);
        // The fade is given the catch-up part alone, cut toward zero: -17 in frame 1, although the
        // distance changes by 12 - 17.9.
        EXPECT_EQ((int32_t)fade[0].args[3], (int32_t)std::trunc(move)) << frame;
        EXPECT_NEAR(psp_read_f32(T + TO_DISTANCE) - before, 12.0f + move, 0.001f) << frame;
        total += move;
        EXPECT_EQ(rk::calls_to(play_scene::SCROLL_RATE).size(), 1u);
    }
    // Nothing is left and frame 17 added nothing: a target speed that stays the same starts no new
    // catch-up.
    EXPECT_EQ(psp_read_f32(T + TO_CATCHUP), 0.0f);
    EXPECT_NEAR(total, start_rest, 0.01f);
}

// The flag changes the speed and so calls for a catch-up, but a feed over 16 frames would end long
// after the note is due. Both the frame count and the rest must therefore be 0 after a single
// walk.
TEST_F(TimedWalk, TwoFramesLeftAddTheWholeCatchUpAtOnce) {
    psp_write32(kState + TP_FLAGS0, 0x10000000);
    const uint32_t T = note(5033, 0); // (33 * 60) / 1000 = 1 frame
    walk(T, 5000);
    EXPECT_EQ(psp_read8(T + TO_CATCHUP_FRAMES), 0u);
    EXPECT_EQ(psp_read_f32(T + TO_CATCHUP), 0.0f);
}

TEST_F(TimedWalk, UpcomingObjectsWaitOnTheLineAndCarryTheOffset) {
    psp_write16(kState + play_context::play_state_record::NOTE_Y_OFFSET, 3);
    const uint32_t T = note(9000, 190);
    psp_write_f32(T + TO_SPEED, 15.0f);
    // 190 + 15 = 205 would be past the line at 200, so the distance is cut back to 10. The offset
    // of 3 goes into the drawn y only, which gives 203.
    walk(T, 5000);
    EXPECT_EQ(y(T), 203);
    EXPECT_EQ(psp_read_f32(T + TO_DISTANCE), 10.0f);
    // Exactly on the line is not past it: the distance keeps its fraction.
    const uint32_t V = note(9000, 187);
    psp_write_f32(V + TO_SPEED, 13.5f);
    // 187 + 13.5 = 200.5 is cut to 200 before it is compared with the line, so the clamp does not
    // act.
    walk(V, 5000);
    EXPECT_EQ(psp_read_f32(V + TO_DISTANCE), 13.5f);
    // Without the scroll switch nothing moves and no speed is changed.
    psp_write8(kState + play_context::play_state_record::RUN_STATE, 0);
    psp_write32(kState + TP_FLAGS0, 0x2000000);
    const uint32_t U = note(9000, 50);
    rk::g_log.clear();
    // The y is still refreshed with its offset, 50 + 3, while the doubling flag leaves the factor
    // at 1.
    walk(U, 5000);
    EXPECT_EQ(y(U), 53);
    EXPECT_TRUE(rk::calls_to(play_scene::SCROLL_RATE).empty());
    EXPECT_FLOAT_EQ(psp_read_f32(U + TO_MULT), 1.0f);
}

TEST_F(TimedWalk, PassedObjectsFallAtTheTempoRateBelowTheLine) {
    const uint32_t T = note(5000, 100);
    psp_write_f32(T + TO_SPEED, 3.0f);
    psp_write_f32(T + TO_DISTANCE, 150.0f);
    psp_write_f32(audio_sound::globals::STREAM_CLOCK_STEP, 2.5f);
    walk(T, 6000);
    const auto rate = rk::calls_to(play_scene::SCROLL_RATE);
    ASSERT_EQ(rate.size(), 1u);
    EXPECT_EQ(rate[0].fargs[0], 1.0f);
    EXPECT_EQ(y(T), 100 + 152); // 150 + 2.5, truncated
    const auto fade = rk::calls_to(play_scene::POSITION_FADE);
    ASSERT_EQ(fade.size(), 1u);
    EXPECT_EQ(fade[0].args[0], kOwner);
    EXPECT_EQ(fade[0].args[1], T);
    EXPECT_EQ(fade[0].args[2], 252u);
    // The 2.5 pixels moved in this frame, also cut to a whole number.
    EXPECT_EQ(fade[0].args[3], 2u);
    EXPECT_EQ(fade[0].args[4], 1u);
}

// The limit is strict: at 4000 past due the state stays 0, and at 4001 it becomes 0x0F.
TEST_F(TimedWalk, StaleAfterFourSecondsUnjudged) {
    for (uint32_t late : {4000u, 4001u}) {
        const uint32_t T = note(5000, 0);
        // Keeps the object active at both times. With a span shorter than 4000 it would have
        // passed by then and taken state 7.
        psp_write16(T + TO_SPAN, 6000);
        walk(T, 5000 + late);
        EXPECT_EQ(psp_read8(T + TO_STATE), late > 4000 ? 0x0Fu : 0u) << late;
    }
}

// An unjudged object of kind 0 gets the lane effect and a miss, while one in state 3 or TS_STALE
// is only counted. Kinds 1 and 2 go back to the pool with neither. Where the object is released,
// that is the last call, and no key event is sent for it.
TEST_F(TimedWalk, EndOfLifeByKindAndState) {
    struct Row { uint8_t kind; uint8_t state; float yscale; std::vector<uint32_t> calls; };
    const Row rows[] = {
        {0, 0, 1.0f, {play_lanes::LANE_EFFECT, play_judge::RECORD_MISS, play_scene::POOL_GIVE_ELEMENT}},
        {0, 3, 1.0f, {play_judge::COUNT_NOTE, play_scene::POOL_GIVE_ELEMENT}},
        {0, TS_STALE, 1.0f, {play_judge::COUNT_NOTE, play_scene::POOL_GIVE_ELEMENT}},
        {1, 0, 1.0f, {play_scene::POOL_GIVE_ELEMENT}},
        {2, 0, 1.0f, {play_scene::POOL_GIVE_ELEMENT}},
        {0, 0, 5.0f, {play_judge::KEY_EVENT}}, // 240 + 60 is below y 290
    };
    // Left out of the comparison, so that the order shows just the calls that judge or end the
    // object.
    const std::initializer_list<uint32_t> skip = {play_scene::SCROLL_RATE, play_scene::POSITION_FADE,
                                                  play_scene::SIZE_RESTORE, play_draw::FLAGS_TEST};
    for (const Row& row : rows) {
        rk::g_log.clear();
        const uint32_t T = note(5000, 290, row.kind);
        psp_write8(T + TO_STATE, row.state);
        psp_write8(T + TO_COLUMN, 0xFE);
        // At scale 1 a y of 290 is beyond the bottom limit. At scale 5 the limit lies at 300, so
        // the object lives on and is handed to the judge.
        psp_write_f32(tk::object(0) + gfx_display::display_object::SCALE_Y, row.yscale);
        // A zero rate adds no distance, so y is still 290 when the limit is tested.
        tk::g_effect[play_scene::SCROLL_RATE] = [](const rk::Call&) { psp_cpu.fpr[0] = 0.0f; };
        walk(T, 6000);
        EXPECT_EQ(tk::order(skip), row.calls) << (int)row.kind << " " << (int)row.state;
        for (const rk::Call& c : rk::g_log) {
            if (c.addr == play_lanes::LANE_EFFECT) {
                EXPECT_EQ(c.args[0], tk::kLanes);
                // Column 0xFE arrives as -2, because the byte is sign-extended on its way to the
                // lane effect.
                EXPECT_EQ(c.args[1], 0xFFFFFFFEu);
            }
            if (c.addr == play_judge::RECORD_MISS || c.addr == play_judge::COUNT_NOTE) {
                EXPECT_EQ(c.args[0], tk::kJudge);
                EXPECT_EQ(c.args[1], 0u);
            }
            if (c.addr == play_scene::POOL_GIVE_ELEMENT) {
                EXPECT_EQ(c.args[0], tk::kPool);
                EXPECT_EQ(c.args[1], T);
            }
            if (c.addr == play_judge::KEY_EVENT) {
                EXPECT_EQ(c.args[0], tk::kJudge);
                EXPECT_EQ(c.args[1], T);
                EXPECT_EQ(c.args[2], 6000u);
                EXPECT_EQ(c.args[3], 0u);
            }
        }
    }
}

} // namespace
