// Combo popups: requests become popups beside their lane, paced by the
// hold-off timer, and go when the combo breaks or their animation ends.
#include "lanes_kit.h"
#include "guest/play/aux/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/system/exports.h"

using namespace lanes;

namespace {
// Steps the guest's per-frame popup routine (0x7597C) and checks what it spawns and gives back. A
// test sets a side's combo and request; the routine takes the request once the hold-off timer
// allows, spawns a number element beside the lane and keeps its pointer for that side. Later
// frames return the element to the pool when it is replaced, when the combo drops to 0 or when its
// animation has ended. The spawner is a fake, so its logged arguments show the number, position
// and angle chosen.
constexpr uint32_t kVRef = 0x08821000;

struct Popups : Fixture {
    void SetUp() override {
        Fixture::SetUp();
        anchor_all();
        kit::fill(kVRef, 0x200, 0);
        psp_write16(kVRef + gfx_display::display_object::PLACE_Y, 150);
        psp_write32(kContext + play_context::play_context::V_REF_OBJECT, kVRef);
    }
    void combo(uint32_t side, uint32_t n) {
        psp_write32(kState + play_context::play_state_record::COMBO + 8 * side, n);
    }
    // The lane is stored plus one, so that a zero word can mean no request.
    void request(uint32_t side, uint32_t lane) { psp_write32(kLaneInput + LI_POPUP_REQUESTS + 4 * side, lane + 1); }
    void frame() { call(0x7597C, {kLaneInput}); }
    uint32_t popup(uint32_t side) { return w32(kLaneInput + LI_POPUPS + 4 * side); }
};
} // namespace

TEST_F(Popups, RequestsArePacedFiveFramesApartAndAReplacedPopupStartsAt256) {
    combo(0, 5);
    std::vector<int> spawned;
    for (int n = 0; n < 11; ++n) {
        // A request is made on each frame, so the gaps between spawns come from the timer alone.
        request(0, 2);
        const size_t before = count(play_aux::LANE_NUMBER_SPAWN);
        frame();
        if (count(play_aux::LANE_NUMBER_SPAWN) > before) spawned.push_back(n);
    }
    EXPECT_EQ(spawned, (std::vector<int>{0, 5, 10}));
    const auto& first = calls(play_aux::LANE_NUMBER_SPAWN)[0];
    EXPECT_EQ(first.args[0], kSub10);
    EXPECT_EQ(first.args[1], 5u);
    // Lane 2 gives 40 + 50 * 2 = 140, and y is one above the reference object's 150.
    EXPECT_EQ(first.args[2], 140u);
    EXPECT_EQ(first.args[3], 149u);
    EXPECT_EQ(first.fargs[0], 0.0f);
    // Three spawns give back only two elements, because the first had nothing to replace and the
    // last is still showing.
    ASSERT_EQ(count(play_scene::POOL_GIVE_GROUP), 2u);
    EXPECT_EQ(calls(play_scene::POOL_GIVE_GROUP)[0].args[0], kPool);
    EXPECT_EQ(w32(w32(popup(0) + 12) + gfx_display::display_object::POS), 256u);
    // The first popup started where the spawner put it.
    EXPECT_EQ(w32(w32(kElements + 12) + gfx_display::display_object::POS), 0u);
}

TEST_F(Popups, AComboBelowTwoUsesTheRequestUpAndZeroReleasesAtOnce) {
    combo(1, 1);
    request(1, 4);
    frame();
    EXPECT_EQ(count(play_aux::LANE_NUMBER_SPAWN), 0u);
    // A combo of 1 shows no number, but the request is used up and the hold-off starts all the
    // same.
    EXPECT_EQ(w32(kLaneInput + LI_POPUP_REQUESTS + 4), 0u);
    EXPECT_EQ(sh16(kLaneInput + LI_POPUP_TIMERS + 2), 128);
    // These four frames run out the rest of the hold-off; without them the next request would have
    // to wait.
    for (int n = 0; n < 4; ++n) frame();
    combo(1, 3);
    request(1, 4);
    frame();
    ASSERT_EQ(count(play_aux::LANE_NUMBER_SPAWN), 1u);
    const uint32_t el = popup(1);
    combo(1, 0);
    frame();   // during the hold-off
    EXPECT_EQ(popup(1), 0u);
    ASSERT_EQ(count(play_scene::POOL_GIVE_GROUP), 1u);
    EXPECT_EQ(calls(play_scene::POOL_GIVE_GROUP)[0].args[1], el);
}

TEST_F(Popups, APopupWhoseAnimationEndedGoesOnceTheHoldOffIsOver) {
    combo(0, 4);
    request(0, 0);
    frame();
    const uint32_t object = w32(popup(0) + 12);
    // A position that has reached the end marks the animation as finished.
    psp_write32(object + gfx_display::display_object::END, 50);
    psp_write32(object + gfx_display::display_object::POS, 50);
    for (int n = 0; n < 4; ++n) frame();
    // The finished popup stays through the hold-off and goes on the fifth frame after its spawn.
    EXPECT_NE(popup(0), 0u);
    frame();
    EXPECT_EQ(popup(0), 0u);
    EXPECT_EQ(count(play_scene::POOL_GIVE_GROUP), 1u);
}

namespace {
struct SpotCase {
    bool two_side;
    uint32_t style, side, lane;
    float v_factor;
    int16_t x, y;
    uint32_t angle;
};
} // namespace

TEST_F(Popups, PlacementPerLayoutStyleAndSide) {
    // With a factor of -1 the popup moves down 64 pixels, from 149 to 213. In the two-side layout
    // y is fixed at 200 and the lane's x is shifted by 206, to the left for side 0 and to the
    // right for side 1, with opposite quarter turns. The pull in the third row is 150 / 8 = 18.75
    // cut to 18.
    const SpotCase cases[] = {
        {false, 0, 0, 6, 0.0f, 340, 149, 0},
        {false, 0, 0, 6, -1.0f, 340, 213, 0},
        {false, 2, 0, 8, 0.0f, 390 - 18, 149, 0},     // column 7 at 390: pulled by -(150 / 8)
        {true, 0, 0, 1, 0.0f, 90 - 206, 200, LN_MINUS_PI_HALF},
        {true, 0, 1, 5, 0.0f, 290 + 206, 200, LN_PI_HALF},
    };
    for (const SpotCase& c : cases) {
        // Each case starts over, so the anchors and the reference object are planted again and the
        // single spawn counted belongs to this case.
        setup();
        anchor_all();
        psp_write16(kVRef + gfx_display::display_object::PLACE_Y, 150);
        psp_write32(kContext + play_context::play_context::V_REF_OBJECT, kVRef);
        set_style(c.style);
        if (c.two_side) set_two_side();
        psp_write_f32(kState + PSR_SLIDE, c.v_factor);
        combo(c.side, 2);
        request(c.side, c.lane);
        frame();
        ASSERT_EQ(count(play_aux::LANE_NUMBER_SPAWN), 1u) << c.lane;
        const auto& s = calls(play_aux::LANE_NUMBER_SPAWN)[0];
        EXPECT_EQ((int32_t)s.args[2], c.x) << c.lane;
        EXPECT_EQ((int32_t)s.args[3], c.y) << c.lane;
        // The angle is compared by its raw float bits, so it must match the constant exactly.
        EXPECT_EQ(psp_f2u(s.fargs[0]), c.angle) << c.lane;
    }
}

TEST_F(Popups, RandomShowValuesAndAMissingAnchorOrElement) {
    // This flag makes the popup show a random entry of the value list in place of the combo, 9
    // here.
    set_flag(1, 8);
    combo(0, 9);
    // With neither anchors nor a reference object the popup is still spawned, at 0, 0.
    g.anchors.clear();
    psp_write32(kContext + play_context::play_context::V_REF_OBJECT, 0);
    const uint32_t values[7] = {573, 333, 777, 794, 1192, 1492, 2011};
    for (int round = 0; round < 3; ++round) {
        request(0, 3);
        // Five frames cover the hold-off, so each round's request leads to a spawn of its own.
        for (int n = 0; n < 5; ++n) frame();
    }
    ASSERT_EQ(count(play_aux::LANE_NUMBER_SPAWN), 3u);
    ASSERT_EQ(g.randoms.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(calls(play_aux::LANE_NUMBER_SPAWN)[k].args[1], values[g.randoms[k]]);
        EXPECT_EQ(calls(play_aux::LANE_NUMBER_SPAWN)[k].args[2], 0u);
        EXPECT_EQ(calls(play_aux::LANE_NUMBER_SPAWN)[k].args[3], 0u);
    }
    EXPECT_EQ(calls(sys::RANDOM_RANGE)[0].args[0], sys::globals::RANDOM);
    g.no_elements = true;
    request(0, 3);
    frame();
    // When no element can be had, the side's pointer ends up null and does not keep the popup it
    // had before.
    EXPECT_EQ(popup(0), 0u);
}
