// Side reaction placement and element, the centre indicator spawn and the
// side indicators.
#include "lanes_kit.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/scene/exports.h"

using namespace lanes;

namespace {
// Steps the guest's side reaction (0x7837C) and side indicator (0x78910) elements and calls the
// routines that place them. A reaction picks a look from the run state, grades, gauge and scores,
// and writes a byte for its side at the start of the HUD record; the indicator reads that byte to
// decide whether to fade in or out. The tests build one element by hand in kElement, step it frame
// by frame and read its bytes. The logged LAYER_TABLE_MOVE arguments tell which part was shown.
constexpr uint32_t kNames = 0x08825000;   // look k's part name: one byte 0x40 + k
constexpr uint32_t kElement = 0x08826000;

struct Sides : Fixture {
    void SetUp() override {
        Fixture::SetUp();
        // The step routines receive only the element, so they reach the HUD through this global
        // slot.
        psp_write32(play_context::globals::PLAY_LANE_OBJECTS_SLOT, kHud);
        for (uint32_t k = 0; k < 13; ++k) {
            // Stored as a little-endian halfword, the character is followed by a zero byte that
            // ends the string. That character returns as the part number, which is why last_look
            // subtracts 0x40.
            psp_write16(kNames + 4 * k, 0x40 + k);
            psp_write32(LN_REACTION_LOOKS + 4 * k, kNames + 4 * k);
        }
        kit::plant_str(LN_CENTRE_NAME, "?");
    }
    uint32_t place(uint32_t side, uint32_t mode = 1) {
        // The layer is passed as 0x106 and must arrive as 6, so only its low byte counts.
        return call(0x7774C, {kHud, 0, 0x106, side, kNames, mode});
    }
    // A reaction element of `side` with a first object.
    void make_reaction(uint32_t side, uint32_t kind = 0) {
        // Zeroing puts the element in its starting state: fade timer (+14), age (+18), final mark
        // (+19), fade stage (+20) and recorded look (+21) are all 0.
        kit::fill(kElement, 84, 0);
        psp_write8(kElement, 1);
        psp_write32(kElement + play_scene::play_element::OBJECT, new_object(6));
        psp_write32(kElement + play_scene::play_element::UPDATE, 0x7837C);
        psp_write16(kElement + 12, 6 + side);
        psp_write8(kElement + 16, side);
        psp_write8(kElement + 17, kind);
    }
    void step() { call(0x7837C, {kElement}); }
    // The look the last placement showed (its part index).
    uint32_t last_look() { return calls(gfx_bundles::LAYER_TABLE_MOVE).empty() ? 0xFF : calls(gfx_bundles::LAYER_TABLE_MOVE).back().args[3] - 0x40; }
};
} // namespace

TEST_F(Sides, PlacementBySideAndLayout) {
    struct Case { bool two_side; uint32_t side; int16_t x, y; uint32_t key, rotation; };
    // The side is cut to 16 bits and then tested for zero: 0x10000 counts as side 0, while 0x100
    // and 0xFFFF count as side 1. The two sides mirror each other on the 480-pixel screen, as in
    // 55 + 425 and 102 + 378.
    const Case cases[] = {
        {false, 0, 55, 120, 0x33, 0}, {false, 1, 425, 120, 0x32, 0}, {false, 0xFFFF, 425, 120, 0x32, 0},
        {false, 0x10000, 55, 120, 0x33, 0}, {false, 0x100, 425, 120, 0x32, 0},
        {true, 0, 102, 216, 0x33, LN_PI_HALF}, {true, 1, 378, 216, 0x32, LN_MINUS_PI_HALF}};
    for (const Case& c : cases) {
        // State 3 selects the two-side layout, in which the reactions are turned by a quarter.
        psp_write8(kState + PSR_PLAY_STATE, c.two_side ? 3 : 0);
        const uint32_t d = place(c.side);
        ASSERT_NE(d, 0u);
        const auto& m = calls(gfx_bundles::LAYER_TABLE_MOVE).back().args;
        EXPECT_EQ(m[2], 6u);
        EXPECT_EQ(m[3], 0x40u);
        EXPECT_EQ(m[4], c.key) << std::hex << c.side;
        EXPECT_EQ(m[5], 75u);
        EXPECT_EQ(m[6], 75u);
        EXPECT_EQ(sh16(d + gfx_display::display_object::PLACE), c.x) << std::hex << c.side;
        EXPECT_EQ(sh16(d + gfx_display::display_object::PLACE_Y), c.y);
        EXPECT_EQ(w32(d + gfx_display::display_object::ROTATION), c.rotation);
        EXPECT_EQ(h16(d + gfx_display::display_object::FLAGS), 3u);
        EXPECT_EQ(h16(d + gfx_display::display_object::DEPTH), 10u);
        EXPECT_EQ(h16(d + gfx_display::display_object::VALUE), 61u);
    }
    EXPECT_EQ(calls(gfx_bundles::FIND_ANIMATION)[0].args[0], bundle(6));
    EXPECT_EQ(calls(gfx_display::SET_RECT_MODE)[0].args[2], 1u);
    // When no display object can be made, the placement returns 0.
    g.no_objects = true;
    EXPECT_EQ(place(0), 0u);
}

TEST_F(Sides, CentreIndicatorSpawnAndItsFailures) {
    set_two_side();
    const uint32_t t = call(0x77904, {kHud, 9, 0xFFFFFFFF});
    ASSERT_NE(t, 0u);
    const uint32_t d = w32(t + play_scene::play_element::OBJECT);
    EXPECT_EQ(sh16(d + gfx_display::display_object::PLACE), 247);
    EXPECT_EQ(sh16(d + gfx_display::display_object::PLACE_Y), 113);
    EXPECT_EQ(h16(d + gfx_display::display_object::FLAGS), 0xBu);
    // The centre indicator starts out invisible, with alpha 0.
    EXPECT_EQ(b8(d + gfx_display::display_object::ALPHA), 0u);
    EXPECT_EQ(h16(d + gfx_display::display_object::VALUE), 62u);
    // These are the float bits of -pi / 2.
    EXPECT_EQ(w32(d + gfx_display::display_object::ROTATION), 0xBFC90FDBu);
    EXPECT_EQ(w32(t + play_scene::play_element::UPDATE), 0x784CCu);
    // Only the low byte of the third argument is kept, at +23.
    EXPECT_EQ(b8(t + 23), 0xFFu);
    EXPECT_EQ(calls(gfx_bundles::LAYER_TABLE_MOVE)[0].args[2], 9u);
    EXPECT_EQ(calls(gfx_bundles::LAYER_TABLE_MOVE)[0].args[4], 0x32u);
    // The element is taken before its object is made, so when the object fails it has to go back
    // to the pool.
    g.no_objects = true;
    EXPECT_EQ(call(0x77904, {kHud, 9, 2}), 0u);
    ASSERT_EQ(count(play_scene::POOL_GIVE_ELEMENT), 1u);
    EXPECT_EQ(play_lanes_guard_count(LN_GUARD_NO_OBJECT), 1u);
    // Here the element itself cannot be had, so there is nothing to give back and the count stays
    // at 1.
    g.no_elements = true;
    EXPECT_EQ(call(0x77904, {kHud, 9, 2}), 0u);
    EXPECT_EQ(count(play_scene::POOL_GIVE_ELEMENT), 1u);
}

TEST_F(Sides, ResultLooks) {
    struct Case { bool two_side; uint32_t side; int32_t segments; bool full; uint32_t mode; int32_t s0, s1;
                  uint32_t look, flags; };
    // In the one-side rows, 17 segments or more give side 0 look 10 and side 1 look 12, and 16
    // swap them; in mode 3 a single segment is enough. A full gauge gives side 0 look 11 even with
    // 3 segments. The two-side rows compare scores: the lower one gets look 12 with flags 0xB,
    // while a higher or equal one gets look 10 with flags 3.
    const Case cases[] = {
        {false, 0, 17, false, 0, 0, 0, 10, 0xB}, {false, 1, 17, false, 0, 0, 0, 12, 0xB},
        {false, 0, 16, false, 0, 0, 0, 12, 0xB}, {false, 1, 16, false, 0, 0, 0, 10, 0xB},
        {false, 0, 1, false, 3, 0, 0, 10, 0xB}, {false, 0, 0, false, 3, 0, 0, 12, 0xB},
        {false, 0, 3, true, 0, 0, 0, 11, 0xB}, {false, 1, 3, true, 0, 0, 0, 10, 0xB},
        {true, 0, 0, false, 0, 500, 500, 10, 3}, {true, 1, 0, false, 0, 500, 500, 10, 3},
        {true, 1, 0, false, 0, 900, 500, 12, 0xB}, {true, 0, 0, false, 0, 900, 500, 10, 3}};
    for (const Case& c : cases) {
        // Both resets are needed: the first restarts the shared kit, and the second plants this
        // fixture's names and HUD slot again.
        setup();
        SetUp();
        if (c.two_side) set_two_side();
        // Run state 3 is what makes the reaction choose a result look.
        psp_write8(kState + PSR_RUN_STATE, 3);
        psp_write32(kState + play_context::play_state_record::PLAYER_SEGMENTS, (uint32_t)c.segments);
        psp_write8(kState + play_context::play_state_record::FULL_GAUGE, c.full);
        psp_write32(flow::globals::PLAY_MODE, c.mode);
        psp_write32(kState + PSR_SCORE, (uint32_t)c.s0);
        // Side 1's score lies 40 bytes after side 0's.
        psp_write32(kState + PSR_SCORE + 40, (uint32_t)c.s1);
        make_reaction(c.side);
        step();
        EXPECT_EQ(last_look(), c.look) << c.side << " " << c.segments;
        EXPECT_EQ(b8(kElement + 21), c.look);
        EXPECT_EQ(h16(w32(kElement + play_scene::play_element::OBJECT) + gfx_display::display_object::FLAGS), c.flags);
        // The HUD byte becomes 13 for a result, not the look's own number, which is kept at +21.
        EXPECT_EQ(b8(kHud + c.side), 13u);
        EXPECT_EQ(b8(kElement + 19), 1u);
        // The final mark at +19 is now 1, so a further step must not place the part again.
        step();
        EXPECT_EQ(count(gfx_bundles::LAYER_TABLE_MOVE), 1u);
    }
    // Section mode without the progress word: final with no result look.
    setup();
    SetUp();
    psp_write8(kState + PSR_RUN_STATE, 3);
    psp_write32(kState + PSR_SECTION_MODE, 1);
    make_reaction(0);
    step();
    EXPECT_EQ(count(gfx_bundles::LAYER_TABLE_MOVE), 0u);
    EXPECT_EQ(b8(kHud), 13u);
    // Flag 0x2000 marks an ended animation; once it is seen, the final mark moves from 1 to 2.
    psp_write16(w32(kElement + play_scene::play_element::OBJECT) + gfx_display::display_object::FLAGS, 0x2000);
    step();
    EXPECT_EQ(b8(kElement + 19), 2u);
}

TEST_F(Sides, ReactionLooksFollowTheBestGradeAfterTwoAnimationEnds) {
    make_reaction(0);
    struct Frame { uint32_t grade; bool ended; bool full; uint32_t look; uint32_t age; };
    // The age at +18 goes up with each animation end, and a grade counts only from age 2. In the
    // first three rows grade 3 is ignored at age 0, the first end brings back the base look, and
    // the second shows look 3 and resets the age. The row with grade 4 needs no new end because
    // the age is already 2.
    const Frame script[] = {
        {3, false, false, 0xFF, 0},  // age 0: nothing
        {3, true, false, 0, 1},      // base look, age 1
        {3, true, false, 3, 0},      // age 2: the grade's look
        {0, true, false, 0, 1},
        {0, true, false, 0, 2},      // no grade: nothing more
        {4, false, true, 5, 0},      // full gauge: look 5
        {1, true, true, 0, 1},
        {1, true, true, 1, 0},       // grade 1 whatever the gauge
    };
    for (const Frame& f : script) {
        // Writing the latched byte directly stands in for the collect and latch calls that
        // normally fill it.
        psp_write8(kLaneInput + LI_LATCHED, f.grade);
        psp_write8(kState + play_context::play_state_record::FULL_GAUGE, f.full);
        if (f.ended)
            psp_write16(w32(kElement + play_scene::play_element::OBJECT) + gfx_display::display_object::FLAGS, 0x2003);
        const size_t before = count(gfx_bundles::LAYER_TABLE_MOVE);
        step();
        if (f.look != 0xFF) {
            EXPECT_EQ(last_look(), f.look);
        } else {
            EXPECT_EQ(count(gfx_bundles::LAYER_TABLE_MOVE), before);
        }
        EXPECT_EQ(b8(kHud), b8(kElement + 21));
        EXPECT_EQ(b8(kElement + 18), f.age);
    }
    // Twelve more ends without a grade would take the age past 10, but it stops there.
    for (int n = 0; n < 12; ++n) {
        psp_write8(kLaneInput + LI_LATCHED, 0);
        psp_write16(w32(kElement + play_scene::play_element::OBJECT) + gfx_display::display_object::FLAGS, 0x2003);
        step();
    }
    EXPECT_EQ(b8(kElement + 18), 10u);
    // The rival side: grade 1 gives look 3, any other grade look 1.
    make_reaction(1);
    // Starting at age 2 lets the grade count on the first step, without two animation ends before
    // it.
    psp_write8(kElement + 18, 2);
    psp_write8(kLaneInput + LI_LATCHED, 1);
    psp_write8(kState + PSR_SUB_STATE, 0);
    // With the flag clear, side 1 shows its reaction and does not begin to fade out.
    set_flag(0, 2, 0);
    step();
    EXPECT_EQ(last_look(), 3u);
}

TEST_F(Sides, SideOneFadesOutWhileTheFlagIsSetAndBackIn) {
    make_reaction(1);
    const uint32_t o = w32(kElement + play_scene::play_element::OBJECT);
    set_flag(0, 2);
    // The first step only enters stage 1 and takes the centre indicator; the timer starts moving
    // on the next one.
    step();
    EXPECT_EQ(b8(kElement + 20), 1u);
    EXPECT_EQ(count(play_scene::POOL_TAKE_ELEMENT), 1u);      // the centre indicator
    EXPECT_EQ(h16(o + gfx_display::display_object::FLAGS) & 0x8, 0x8u);
    for (int n = 0; n < 30; ++n) step();
    // The timer gains 32 a step, so 30 steps make 960, half of the 60-step fade, and alpha is at
    // half of 255, rounded up to 128.
    EXPECT_EQ(sh16(kElement + 14), 960);
    EXPECT_EQ(b8(o + gfx_display::display_object::ALPHA), 128u);
    // The HUD byte is 13 during the fade and no longer names a look.
    EXPECT_EQ(b8(kHud + 1), 13u);
    for (int n = 0; n < 30; ++n) step();
    EXPECT_EQ(b8(kElement + 20), 2u);
    EXPECT_EQ(b8(o + gfx_display::display_object::ALPHA), 0u);
    // The object gets flag 0x20 on the step after the fade has finished.
    step();
    EXPECT_EQ(h16(o + gfx_display::display_object::FLAGS) & 0x20, 0x20u);
    set_flag(0, 2, 0);
    step();
    EXPECT_EQ(b8(kElement + 20), 3u);
    for (int n = 0; n < 30; ++n) step();
    // Halfway back in, alpha is 127, which is 255 less the 128 seen halfway out.
    EXPECT_EQ(b8(o + gfx_display::display_object::ALPHA), 127u);
    for (int n = 0; n < 30; ++n) step();
    EXPECT_EQ(b8(kElement + 20), 0u);
    EXPECT_EQ(b8(o + gfx_display::display_object::ALPHA), 255u);
    // Flag 8 goes on when the fade starts and comes off once the object is fully opaque again.
    EXPECT_EQ(h16(o + gfx_display::display_object::FLAGS) & 0x8, 0u);
    // Special look while sub-object [6]'s byte is 3.
    g.flags[{0xAC0, 0}] = 1;
    step();
    EXPECT_EQ(last_look(), 8u);
    EXPECT_EQ(b8(kElement + 20), 4u);
    g.flags[{0xAC0, 0}] = 0;
    // Stage 4 lasts only while the condition holds, and the reaction then returns to stage 0.
    step();
    EXPECT_EQ(b8(kElement + 20), 0u);
}

TEST_F(Sides, SpecialStateAndProgressKind) {
    psp_write8(kState + PSR_SUB_STATE, 1);
    psp_write8(kState + play_context::play_state_record::SPECIAL_BITS, 1);
    psp_write32(kState + play_context::play_state_record::PLAYER_SEGMENTS, 20);
    make_reaction(1);
    step();
    // The part shown and the look recorded differ here: part 5 is placed while +21 holds 7.
    EXPECT_EQ(last_look(), 5u);
    EXPECT_EQ(b8(kElement + 21), 7u);
    EXPECT_EQ(b8(kElement + 19), 1u);

    setup();
    SetUp();
    // Kind 1 is the reaction that follows section progress; its animation position is set from the
    // section start.
    make_reaction(1, 1);
    psp_write32(kState + PSR_SECTION_MODE, 1);
    psp_write32(data_progress::globals::SECTION_MARK, 1);
    psp_write32(data_progress::globals::SECTION_START, 500);
    step();
    EXPECT_EQ(w32(w32(kElement + play_scene::play_element::OBJECT) + gfx_display::display_object::POS), 960u);
    psp_write8(kState + PSR_RUN_STATE, 1);
    g.flags[{0x6B4, 0}] = 1;
    set_flag(0, 2);
    // While the flag is set the object sits at the centre spot, and once it clears, the next step
    // puts it back at side 1's usual place.
    step();
    EXPECT_EQ(sh16(w32(kElement + play_scene::play_element::OBJECT) + gfx_display::display_object::PLACE), 240);
    EXPECT_EQ(sh16(w32(kElement + play_scene::play_element::OBJECT) + gfx_display::display_object::PLACE_Y), 113);
    set_flag(0, 2, 0);
    step();
    EXPECT_EQ(sh16(w32(kElement + play_scene::play_element::OBJECT) + gfx_display::display_object::PLACE), 425);
    EXPECT_EQ(sh16(w32(kElement + play_scene::play_element::OBJECT) + gfx_display::display_object::PLACE_Y), 120);
}

TEST_F(Sides, SideIndicatorShowsFadesAndHides) {
    kit::fill(kElement, 84, 0);
    psp_write32(kElement + play_scene::play_element::OBJECT, new_object(5));
    psp_write16(kElement + 12, 5);
    psp_write8(kElement + 16, 1);
    psp_write32(kState + PSR_FRAME_OPACITY, 128);
    auto step_ind = [] { call(0x78910, {kElement}); };
    // Side 1's HUD byte is still 0, and that look brings up no indicator.
    step_ind();
    EXPECT_EQ(count(gfx_bundles::LAYER_TABLE_MOVE), 0u);
    psp_write8(kHud + 1, 5);
    step_ind();
    ASSERT_EQ(count(gfx_bundles::LAYER_TABLE_MOVE), 1u);
    EXPECT_EQ(calls(gfx_bundles::LAYER_TABLE_MOVE)[0].args[3], 3u);
    EXPECT_EQ(calls(gfx_bundles::LAYER_TABLE_MOVE)[0].args[4], 0x34u);
    uint32_t d = w32(kElement + play_scene::play_element::OBJECT);
    EXPECT_EQ(sh16(d + gfx_display::display_object::PLACE), 425);
    EXPECT_EQ(h16(d + gfx_display::display_object::FLAGS), 0xBu);
    EXPECT_EQ(h16(d + gfx_display::display_object::VALUE), 0x3Du);
    EXPECT_EQ(b8(kElement + 21), 2u);
    // Fading in takes 15 steps of 64 to reach 960, and alpha then equals the frame opacity of 128
    // planted above.
    for (int n = 0; n < 15; ++n) step_ind();
    EXPECT_EQ(sh16(kElement + 14), 960);
    EXPECT_EQ(b8(d + gfx_display::display_object::ALPHA), 128u);
    // Look 2 does not call for the indicator, so it begins to fade out.
    psp_write8(kHud + 1, 2);
    step_ind();
    EXPECT_EQ(sh16(kElement + 14), 928);
    // Fading out is half as fast, 32 a step, so it takes 30 steps from 960 to 0. The object's
    // flags change only when the timer reaches 0.
    for (int n = 0; n < 29; ++n) step_ind();
    EXPECT_EQ(sh16(kElement + 14), 0);
    EXPECT_EQ(h16(d + gfx_display::display_object::FLAGS), 0x8001u);
    EXPECT_EQ(b8(kElement + 21), 0u);
    // Two-side placement of the indicator with the opacity follower's id.
    set_two_side();
    d = call(0x78530, {kHud, 0, 5, 0, 1});
    EXPECT_EQ(calls(gfx_bundles::LAYER_TABLE_MOVE).back().args[4], 0x35u);
    // Side 0 of the two-side layout uses the same spot and quarter turn as the reaction does.
    EXPECT_EQ(sh16(d + gfx_display::display_object::PLACE), 102);
    EXPECT_EQ(sh16(d + gfx_display::display_object::PLACE_Y), 216);
    EXPECT_EQ(w32(d + gfx_display::display_object::ROTATION), 0x3FC90FDBu); // pi / 2
    EXPECT_EQ(h16(d + gfx_display::display_object::VALUE), 0x3Cu);
    g.no_objects = true;
    EXPECT_EQ(call(0x78530, {kHud, 0, 5, 1, 2}), 0u);
}
