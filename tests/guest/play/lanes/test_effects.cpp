// Lane-group effects and lane key displays: creation, restart and
// replacement of their display objects, and their placement.
#include "lanes_kit.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/aux/exports.h"

using namespace lanes;

namespace {
// These guest addresses lie 0x200 apart, which is exactly the length cleared at each one in SetUp,
// so the two reference objects touch but do not overlap. Enlarging the first fill means moving the
// second address.
constexpr uint32_t kVRef = 0x08821000, kHRef = 0x08821200;

// Both helpers return what the guest function returns, the address of the display object now in
// the slot, or 0 when there is none. The vertical reference is linked for the whole suite; the
// horizontal one is merely cleared, so a test that wants mirroring has to link it and set its
// pivot and factor.
struct Effects : Fixture {
    void SetUp() override {
        Fixture::SetUp();
        anchor_all();
        kit::fill(kVRef, 0x200, 0);
        kit::fill(kHRef, 0x200, 0);
        // In the one-side layout the height comes from this object, not from the anchor: 150 here
        // gives the 149 that the placement checks expect.
        psp_write16(kVRef + gfx_display::display_object::PLACE_Y, 150);
        psp_write32(kContext + play_context::play_context::V_REF_OBJECT, kVRef);
    }
    uint32_t effect(uint32_t lane, uint32_t kind) { return call(0x75500, {kLaneInput, lane, kind}); }
    uint32_t key(uint32_t level, uint32_t lane, uint32_t extra) {
        return call(0x75D6C, {kLaneInput, level, lane, extra});
    }
};
} // namespace

// Effect slots are kept per lane group, not per lane. Lanes 3, 4 and 5 share group 1, which is
// byte offset 4 in the object words and byte offset 2 in the code halfwords.
TEST_F(Effects, GroupEffectIsCreatedRestartedAndReplaced) {
    const uint32_t o = effect(4, 2);
    ASSERT_NE(o, 0u);
    ASSERT_EQ(count(gfx_bundles::LAYER_TABLE_MOVE), 1u);
    const auto& m = calls(gfx_bundles::LAYER_TABLE_MOVE)[0].args;
    EXPECT_EQ(m[0], gfx_bundles::globals::LAYER_TABLE);
    EXPECT_EQ(m[1], 0u);
    EXPECT_EQ(m[2], 1u);
    // The element id is 300 plus the kind: kind 2 asks for 302 here and kind 3 asks for 303
    // further down.
    EXPECT_EQ(m[3], 302u);
    EXPECT_EQ(m[4], 0x41u);
    EXPECT_EQ(m[5] | m[6], 0u);
    ASSERT_EQ(count(gfx_display::LABELLED_CHILD_POSITION), 1u);
    EXPECT_EQ(calls(gfx_display::LABELLED_CHILD_POSITION)[0].args[0], bundle(4));
    EXPECT_EQ(calls(gfx_display::LABELLED_CHILD_POSITION)[0].args[2], 0x504u);
    EXPECT_EQ(w32(kLaneInput + LI_EFFECT_OBJECTS + 4), o);
    EXPECT_EQ(h16(kLaneInput + LI_EFFECT_CODES + 2), 2u);
    EXPECT_EQ(sh16(o + gfx_display::display_object::PIVOT), 32);
    EXPECT_EQ(sh16(o + gfx_display::display_object::PIVOT_Y), 16);
    EXPECT_EQ(h16(o + gfx_display::display_object::VALUE), 57u);
    EXPECT_EQ(h16(o + gfx_display::display_object::FLAGS), 7u);
    EXPECT_EQ(h16(o + gfx_display::display_object::WORD488), 2u);
    EXPECT_EQ(sh16(o + gfx_display::display_object::PLACE), 240);
    EXPECT_EQ(sh16(o + gfx_display::display_object::PLACE_Y), 149);

    // Same code on another lane of the group: restart at the group's anchor.
    psp_write32(o + gfx_display::display_object::POS, 99);
    psp_write16(o + gfx_display::display_object::VALUE, 3);
    // POS 99 and VALUE 3 tell a restart from a rebuild. A restart rewinds POS to 0 and leaves
    // VALUE alone, while a new object would carry 57. The unchanged position count shows that lane
    // 5's own anchor is not looked up.
    EXPECT_EQ(effect(5, 2), o);
    EXPECT_EQ(count(gfx_bundles::LAYER_TABLE_MOVE), 1u);
    EXPECT_EQ(count(gfx_display::LABELLED_CHILD_POSITION), 1u);
    EXPECT_EQ(w32(o + gfx_display::display_object::POS), 0u);
    EXPECT_EQ(h16(o + gfx_display::display_object::VALUE), 3u);
    EXPECT_EQ(sh16(o + gfx_display::display_object::PLACE), 240);

    // A new code replaces the object through the layer move; the anchor stays.
    const uint32_t o2 = effect(3, 3);
    ASSERT_EQ(count(gfx_bundles::LAYER_TABLE_MOVE), 2u);
    EXPECT_EQ(calls(gfx_bundles::LAYER_TABLE_MOVE)[1].args[1], o);
    EXPECT_EQ(calls(gfx_bundles::LAYER_TABLE_MOVE)[1].args[3], 303u);
    // No second lookup happens for lane 3, yet the new object stands at 240. The group therefore
    // remembers the place found for lane 4, the lane that started it first.
    EXPECT_EQ(count(gfx_display::LABELLED_CHILD_POSITION), 1u);
    EXPECT_EQ(w32(kLaneInput + LI_EFFECT_OBJECTS + 4), o2);
    EXPECT_EQ(sh16(o2 + gfx_display::display_object::PLACE), 240);
    EXPECT_EQ(h16(o2 + gfx_display::display_object::VALUE), 57u);
}

namespace {
// The members up to v_ref are inputs, the rest are the expected place and rotation. A factor of 0
// leaves its coordinate as it was and does not collapse it onto the reference.
struct PlaceCase {
    bool two_side;
    uint32_t style, lane;
    int16_t anchor_x;
    float h_factor, v_factor;
    bool v_ref;
    int16_t x, y;
    uint32_t rotation;
};
} // namespace

TEST_F(Effects, GroupEffectPlacementFollowsLayoutStyleAndScreenFactors) {
    // The horizontal factor scales the distance from the pivot: 240 + (300 - 240) * 0.5 = 270, and
    // -1 gives 180. A vertical factor of -1 adds 64, while 1 adds nothing. Style 2 brings 400 in
    // to 380 and 100 up to 117 but leaves 240. The two-side layout moves lane 2 by -206 and lane 3
    // by +206 and takes the anchor's height. The last row fixes the order: 190 + 206 = 396,
    // mirrored to 480 - 396 = 84; mirroring first would end at 496.
    const PlaceCase cases[] = {
        {false, 0, 4, 240, 0.0f, 1.0f, true, 240, 149, 0},
        {true, 0, 2, 140, 0.0f, 0.0f, true, 140 - 206, 200, LN_PI_HALF},
        {true, 0, 3, 190, 0.0f, 0.0f, true, 190 + 206, 200, LN_MINUS_PI_HALF},
        {false, 2, 4, 400, 0.0f, 0.0f, true, 380, 149, 0},
        {false, 2, 4, 100, 0.0f, 0.0f, true, 117, 149, 0},
        {false, 2, 4, 240, 0.0f, 0.0f, true, 240, 149, 0},
        {false, 0, 4, 300, -1.0f, 0.0f, true, 180, 149, 0},   // mirrored about 240
        {false, 0, 4, 300, 0.5f, 0.0f, true, 270, 149, 0},
        {false, 0, 4, 300, 0.0f, -1.0f, true, 300, 149 + 64, 0},
        {false, 0, 4, 300, 0.0f, 0.0f, false, 300, 0, 0},
        {true, 0, 3, 190, -1.0f, -1.0f, true, 84, 264, LN_MINUS_PI_HALF},  // turned, then mirrored
    };
    for (const PlaceCase& c : cases) {
        // A new guest state per row keeps the group slot empty. A leftover object with the same
        // code would just restart at its remembered place, and the row's anchor would go unused.
        setup();
        anchor_all();
        psp_write16(kVRef + gfx_display::display_object::PLACE_Y, 150);
        psp_write32(kContext + play_context::play_context::V_REF_OBJECT, c.v_ref ? kVRef : 0);
        // The mirror axis is read from the reference's PIVOT, not from its PLACE.
        psp_write16(kHRef + gfx_display::display_object::PIVOT, 240);
        psp_write32(kContext + play_context::play_context::H_REF_OBJECT, kHRef);
        psp_write_f32(kContext + play_context::play_context::H_FACTOR, c.h_factor);
        psp_write_f32(kContext + play_context::play_context::V_FACTOR, c.v_factor);
        set_style(c.style);
        if (c.two_side) set_two_side();
        // The lane is translated through a table with nine entries per style, and the anchor label
        // is built from the resulting column. Planting the anchor under the lane number would miss
        // wherever the two differ.
        const uint32_t column = b8(LN_LANE_COLUMNS + 9 * c.style + c.lane);
        anchor(0x500 + column, c.anchor_x, 200);
        const uint32_t o = effect(c.lane, 1);
        ASSERT_NE(o, 0u);
        EXPECT_EQ(sh16(o + gfx_display::display_object::PLACE), c.x) << c.lane << " " << c.anchor_x;
        EXPECT_EQ(sh16(o + gfx_display::display_object::PLACE_Y), c.y) << c.lane << " " << c.anchor_x;
        EXPECT_EQ(w32(o + gfx_display::display_object::ROTATION), c.rotation);
    }
}

// The failed call still reaches the layer move, so the retry is entry 1 of the log. Its old-object
// argument of 0 confirms that nothing from the failure was taken for a live object.
TEST_F(Effects, GroupEffectWithoutAnObjectStoresNothingAndTriesAgain) {
    g.no_objects = true;
    EXPECT_EQ(effect(0, 1), 0u);
    EXPECT_EQ(w32(kLaneInput + LI_EFFECT_OBJECTS), 0u);
    g.no_objects = false;
    const uint32_t o = effect(0, 1);
    EXPECT_NE(o, 0u);
    EXPECT_EQ(calls(gfx_bundles::LAYER_TABLE_MOVE)[1].args[1], 0u);
    EXPECT_EQ(w32(kLaneInput + LI_EFFECT_OBJECTS), o);
}

// The look adds 0x20 to the stored code, so kind 2 becomes 0x22, while the element lookup still
// receives plain 2. The later call on lane 4 compares equal with the marked code and restarts
// without another move.
TEST_F(Effects, AlternativeLookMarksTheCodeButNotTheElementId) {
    set_two_side();
    psp_write8(kState + play_context::play_state_record::FULL_GAUGE + 1, 1);
    effect(3, 2);
    EXPECT_EQ(h16(kLaneInput + LI_EFFECT_CODES + 2), 0x22u);
    EXPECT_EQ(calls(play_aux::LANE_EFFECT_ELEMENT)[0].args[0], kSub7 + 4);
    EXPECT_EQ(calls(play_aux::LANE_EFFECT_ELEMENT)[0].args[1], 2u);
    EXPECT_EQ(calls(play_aux::LANE_EFFECT_ELEMENT)[0].args[2], 1u);
    effect(4, 2);
    EXPECT_EQ(count(gfx_bundles::LAYER_TABLE_MOVE), 1u);
}

namespace {
struct LevelCase {
    uint32_t level;
    bool random_show;
    size_t effects;        // group effect calls
    bool key_object;       // the key display object exists afterwards
};
} // namespace

TEST_F(Effects, KeyDisplayLevelsChooseEffectAndDisplay) {
    // Level 1 shows the key display alone, but under random show it starts the group effect alone.
    // Level 5 starts no group effect, and levels 2, 3, 4 and 6 do both.
    const LevelCase cases[] = {
        {1, false, 0, true}, {1, true, 1, false}, {2, false, 1, true}, {3, false, 1, true},
        {4, true, 1, true}, {5, false, 0, true}, {6, false, 1, true},
    };
    for (const LevelCase& c : cases) {
        setup();
        anchor_all();
        set_flag(1, 8, c.random_show);
        const uint32_t v0 = key(c.level, 2, 0);
        EXPECT_EQ(count(play_aux::LANE_EFFECT_ELEMENT), c.effects) << c.level;
        EXPECT_EQ(w32(kLaneInput + LI_KEY_OBJECTS + 8) != 0, c.key_object) << c.level;
        // The result mirrors lane 2's key slot even when the call did nothing but start a group
        // effect; it is then 0, not the effect's address.
        EXPECT_EQ(v0, w32(kLaneInput + LI_KEY_OBJECTS + 8)) << c.level;
        if (c.key_object) {
            EXPECT_EQ(calls(play_aux::LANE_KEY_ELEMENT)[0].args[1], c.level);
        }
    }
}

TEST_F(Effects, KeyDisplayRestartsOnTheSameCodeAndReplacesOnAChangedMark) {
    const uint32_t o = key(3, 6, 0);
    ASSERT_NE(o, 0u);
    // Level 3 starts the group effect before the key display, so the key display's move is the
    // last entry in the log, not the first.
    const auto& m = calls(gfx_bundles::LAYER_TABLE_MOVE).back().args;
    EXPECT_EQ(m[2], 1u);
    EXPECT_EQ(m[3], 203u);
    EXPECT_EQ(m[4], 66u);
    EXPECT_EQ(h16(o + gfx_display::display_object::FLAGS), 7u);
    EXPECT_EQ(h16(o + gfx_display::display_object::WORD488), 16u);
    EXPECT_EQ(h16(o + gfx_display::display_object::VALUE), 56u);
    EXPECT_EQ(sh16(o + gfx_display::display_object::PLACE), 340); // lane 6's anchor, keyed by the lane
    EXPECT_EQ(calls(gfx_display::LABELLED_CHILD_POSITION).back().args[0], bundle(1));
    EXPECT_EQ(calls(gfx_display::LABELLED_CHILD_POSITION).back().args[1], kFrameObject);
    const size_t moves = count(gfx_bundles::LAYER_TABLE_MOVE);
    psp_write32(o + gfx_display::display_object::POS, 77);
    // An extra of 0x100 has a zero low byte, so the code stays 3 and the call is a restart: same
    // object, no move, POS back to 0.
    EXPECT_EQ(key(3, 6, 0x100), o);       // only the low byte of the extra counts
    EXPECT_EQ(count(gfx_bundles::LAYER_TABLE_MOVE), moves);
    EXPECT_EQ(w32(o + gfx_display::display_object::POS), 0u);
    const uint32_t o2 = key(3, 6, 1);
    // One move is added, not two, because the group effect started by level 3 still has its code
    // and merely restarts. The mark turns code 3 into 0x13 and changes the element id from 203 to
    // 13.
    ASSERT_EQ(count(gfx_bundles::LAYER_TABLE_MOVE), moves + 1);
    EXPECT_EQ(calls(gfx_bundles::LAYER_TABLE_MOVE).back().args[1], o);
    EXPECT_EQ(calls(gfx_bundles::LAYER_TABLE_MOVE).back().args[2], 16u);
    EXPECT_EQ(calls(gfx_bundles::LAYER_TABLE_MOVE).back().args[3], 13u);
    EXPECT_EQ(calls(gfx_display::LABELLED_CHILD_POSITION).back().args[0], bundle(16));
    EXPECT_EQ(h16(kLaneInput + LI_KEY_CODES + 12), 0x13u);
    EXPECT_EQ(w32(kLaneInput + LI_KEY_OBJECTS + 24), o2);
}

TEST_F(Effects, KeyDisplayUnderTheAlternativeLookIsReplacedEveryCall) {
    psp_write8(kState + play_context::play_state_record::FULL_GAUGE, 1);
    key(2, 1, 0);
    EXPECT_EQ(h16(kLaneInput + LI_KEY_CODES + 2), 0x22u);
    key(2, 1, 0);
    // The first call makes two moves, one for the group effect and one for the key display. The
    // second adds one more, giving three.
    EXPECT_EQ(count(gfx_bundles::LAYER_TABLE_MOVE), 1u + 2u);   // the group effect restarts, the key display does not
}

TEST_F(Effects, KeyDisplayPlacementInBothLayouts) {
    psp_write16(kHRef + gfx_display::display_object::PIVOT, 240);
    psp_write32(kContext + play_context::play_context::H_REF_OBJECT, kHRef);
    psp_write_f32(kContext + play_context::play_context::H_FACTOR, -1.0f);
    psp_write_f32(kContext + play_context::play_context::V_FACTOR, -1.0f);
    // Level 5 starts no group effect, so these calls exercise the key display alone.
    uint32_t o = key(5, 1, 0);   // anchor x 90: mirrored to 390, no 64 for the vertical factor
    EXPECT_EQ(sh16(o + gfx_display::display_object::PLACE), 390);
    EXPECT_EQ(sh16(o + gfx_display::display_object::PLACE_Y), 149);
    set_two_side();
    // The extra of 1 changes lane 1's code from 5 to 0x15. With the old code the call would
    // restart the object placed under the one-side layout. Both factors are still -1, yet x is 90
    // - 206 and y is 200, so key displays ignore them in the two-side layout.
    o = key(5, 1, 1);
    EXPECT_EQ(sh16(o + gfx_display::display_object::PLACE), 90 - 206);
    EXPECT_EQ(sh16(o + gfx_display::display_object::PLACE_Y), 200);
    EXPECT_EQ(w32(o + gfx_display::display_object::ROTATION), 0x3FC90FDBu); // pi / 2
    o = key(5, 7, 0);
    EXPECT_EQ(sh16(o + gfx_display::display_object::PLACE), 390 + 206);
    EXPECT_EQ(w32(o + gfx_display::display_object::ROTATION), 0xBFC90FDBu);
    // No element for the key: x and y stay as the layer move left them.
    g.anchors.clear();
    // Lane 8 has not been used in this test, so its slot is empty and a new object is made. The
    // side shift is still added to the untouched x: 0 + 206.
    o = key(5, 8, 0);
    EXPECT_EQ(sh16(o + gfx_display::display_object::PLACE), 206);
    EXPECT_EQ(sh16(o + gfx_display::display_object::PLACE_Y), 0);
}
