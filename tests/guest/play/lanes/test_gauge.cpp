// The gauge bar and tip, the centre indicator and the opacity follower.
#include "lanes_kit.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/scene/exports.h"

using namespace lanes;

namespace {
constexpr uint32_t kParts = 0x08822000;

// The bar is a display object with a linked list of parts, driven through the play element el.
// bar_step() runs the bar's update, which also takes the tip's element from the pool; tip_step()
// is therefore meaningful only after a bar_step() that managed to spawn it.
struct Gauge : Fixture {
    uint32_t bar = 0, el = 0;
    void SetUp() override {
        Fixture::SetUp();
        bar = new_object(0);
        psp_write16(bar + gfx_display::display_object::VALUE, 0x3B);
        // Three parts with ids 3, 4, 5; part 4 carries an object.
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t p = kParts + 0x200 * k;
            kit::fill(p, 0x200, 0);
            psp_write16(p + gfx_display::child_element::PART, 3 + k);
            // All three parts start out marked, so a step has to clear the others as well as mark
            // its own.
            psp_write16(p + gfx_display::child_element::FLAGS, 0x2);
            // The chain ends with a zero link on the third part.
            psp_write32(p + gfx_display::child_element::LINK, k < 2 ? p + 0x200 : 0);
        }
        psp_write32(kParts + 0x200 + gfx_display::child_element::NESTED, new_object(0));
        psp_write32(bar + gfx_display::display_object::CHILDREN, kParts);
        el = 0x08823000;
        kit::fill(el, 84, 0);
        psp_write8(el, 1);
        psp_write32(el + play_scene::play_element::OBJECT, bar);
        psp_write32(el + play_scene::play_element::UPDATE, 0x77484);
        // The word at 0x10 holds the last marked index. Starting at -1 makes the first step with
        // any segments count as a change.
        psp_write32(el + 0x10, 0xFFFFFFFF);
        psp_write32(play_context::globals::PLAY_LANE_OBJECTS_SLOT, kHud);
    }
    void segments(int32_t v) { psp_write32(kState + play_context::play_state_record::PLAYER_SEGMENTS, (uint32_t)v); }
    void bar_step() { call(0x77484, {el}); }
    // The tip takes the pool's first element, so its address is known in advance.
    uint32_t tip() { return kElements; }
    void tip_step() { call(0x77724, {tip()}); }
};
} // namespace

// Five segments put the bar at 5 * 1920 and mark index 5 - 1 = 4, the part whose id is 4. The
// tip's VALUE is the bar's 0x3B plus one.
TEST_F(Gauge, BarFollowsTheSegmentsAndSpawnsItsTipOnce) {
    segments(5);
    bar_step();
    const uint32_t t = tip();
    const uint32_t o = w32(t + play_scene::play_element::OBJECT);
    ASSERT_NE(o, 0u);
    EXPECT_EQ(calls(gfx_bundles::LAYER_TABLE_MOVE)[0].args[3], 71u);
    EXPECT_EQ(calls(gfx_bundles::LAYER_TABLE_MOVE)[0].args[4], 0x3Eu);
    EXPECT_EQ(h16(o + gfx_display::display_object::FLAGS), 0x25u);
    EXPECT_EQ(h16(o + gfx_display::display_object::VALUE), 0x3Cu);
    EXPECT_EQ(sh16(o + gfx_display::display_object::PIVOT), 32);
    EXPECT_EQ(w32(t + play_scene::play_element::UPDATE), 0x77724u);
    EXPECT_EQ(w32(bar + gfx_display::display_object::POS), 5u * 1920u);
    EXPECT_EQ(b8(w32(kParts + 0x200 + gfx_display::child_element::NESTED) + gfx_display::display_object::ALPHA), 255u);
    // Part 4 (the fifth segment, index 4) is marked and its position stored.
    EXPECT_EQ(h16(kParts + gfx_display::child_element::FLAGS), 0u);
    EXPECT_EQ(h16(kParts + 0x200 + gfx_display::child_element::FLAGS), 2u);
    EXPECT_EQ(sh16(kState + play_context::play_state_record::SEGMENT_X), 104);
    EXPECT_EQ(sh16(kState + play_context::play_state_record::SEGMENT_Y), 200);
    EXPECT_EQ(w32(el + 0x10), 4u);
    EXPECT_EQ(count(gfx_display::UPDATE_OBJECT), 1u);

    segments(0);
    bar_step();
    EXPECT_EQ(w32(bar + gfx_display::display_object::POS), 0u);
    EXPECT_EQ(h16(kParts + 0x200 + gfx_display::child_element::FLAGS), 0u);
    // With no segments the mark is removed but the remembered index stays 4 and does not return to
    // -1. Going back to five segments is therefore no change, which the next step checks.
    EXPECT_EQ(w32(el + 0x10), 4u);
    segments(5);
    // Zeroing SEGMENT_X exposes a rewrite: it would return to 104 if the part were processed
    // again.
    psp_write16(kState + play_context::play_state_record::SEGMENT_X, 0);
    bar_step();
    EXPECT_EQ(h16(kParts + 0x200 + gfx_display::child_element::FLAGS), 0u); // index still 4: nothing marked
    EXPECT_EQ(sh16(kState + play_context::play_state_record::SEGMENT_X), 0);
    EXPECT_EQ(count(play_scene::POOL_TAKE_ELEMENT), 1u);
    // An opacity word above 255 re-transforms the attached part object every step.
    psp_write32(kState + PSR_FRAME_OPACITY, 0x1FF);
    const size_t before = count(gfx_display::UPDATE_OBJECT);
    bar_step();
    bar_step();
    EXPECT_EQ(count(gfx_display::UPDATE_OBJECT), before + 2);
}

TEST_F(Gauge, TipLooksAndPositionsOverTheSegmentCount) {
    psp_write8(kState + PSR_PLAY_STATE, 1);
    segments(1);
    bar_step();
    const uint32_t t = tip();
    // 0x55 differs from the 0x3C given at creation, so the checks in the loop prove that a rebuilt
    // object inherits VALUE from the one it replaces.
    psp_write16(w32(t + play_scene::play_element::OBJECT) + gfx_display::display_object::VALUE, 0x55);
    struct Step { int32_t v; int16_t x, y; uint32_t look, moves, flags; };
    // x is 111 + 10 * v, so 3 gives 141 and 20 gives 311. The look changes between 16 and 17, and
    // y goes from 251 to 247 with it. The move count includes the one from the spawn and rises
    // when the look changes, not when the segment count does.
    const Step script[] = {
        {3, 141, 251, 0, 1, 0xF}, {16, 271, 251, 0, 1, 0xF}, {17, 281, 247, 1, 2, 0xF},
        {17, 281, 247, 1, 2, 0xF}, {16, 271, 251, 0, 3, 0xF}, {20, 311, 247, 1, 4, 0xF}};
    for (const Step& s : script) {
        segments(s.v);
        tip_step();
        // Read again on each pass, because a change of look puts a different object into the
        // element.
        const uint32_t o = w32(t + play_scene::play_element::OBJECT);
        EXPECT_EQ(sh16(o + gfx_display::display_object::PLACE), s.x) << s.v;
        EXPECT_EQ(sh16(o + gfx_display::display_object::PLACE_Y), s.y) << s.v;
        EXPECT_EQ(h16(t + 2), s.look) << s.v;
        EXPECT_EQ(count(gfx_bundles::LAYER_TABLE_MOVE), s.moves) << s.v;
        EXPECT_EQ(h16(o + gfx_display::display_object::FLAGS), s.flags) << s.v;
        EXPECT_EQ(h16(o + gfx_display::display_object::VALUE), 0x55u) << s.v;
    }
    EXPECT_EQ(calls(gfx_bundles::LAYER_TABLE_MOVE)[1].args[3], 72u);
    EXPECT_EQ(calls(gfx_bundles::LAYER_TABLE_MOVE)[2].args[3], 71u);
    EXPECT_EQ(calls(gfx_bundles::LAYER_TABLE_MOVE)[1].args[1], g.moves[0]);   // the rebuild gives the old object up
    segments(0);
    const uint32_t o = w32(t + play_scene::play_element::OBJECT);
    // The 9 must survive: at zero segments the tip gains flag 0x20 and is not placed.
    psp_write16(o + gfx_display::display_object::PLACE, 9);
    tip_step();
    EXPECT_EQ(h16(o + gfx_display::display_object::FLAGS), 0x2Fu);
    EXPECT_EQ(sh16(o + gfx_display::display_object::PLACE), 9);
}

TEST_F(Gauge, NoTipWithoutAnElementOrAnObject) {
    g.no_elements = true;
    segments(2);
    bar_step();
    g.no_elements = false;
    bar_step();
    // The second step does not try the pool again although an element is now available; the spawn
    // is attempted once per bar.
    EXPECT_EQ(count(play_scene::POOL_TAKE_ELEMENT), 1u);
    EXPECT_EQ(count(gfx_bundles::LAYER_TABLE_MOVE), 0u);

    // The whole state is rebuilt so that the bar counts as new and makes its one attempt again,
    // this time with an element but no display object. That element has to go back to the pool
    // with its in-use byte cleared.
    setup();
    SetUp();
    g.no_objects = true;
    bar_step();
    ASSERT_EQ(count(play_scene::POOL_GIVE_ELEMENT), 1u);
    EXPECT_EQ(calls(play_scene::POOL_GIVE_ELEMENT)[0].args[1], tip());
    EXPECT_EQ(b8(tip()), 0u);
    EXPECT_EQ(play_lanes_guard_count(LN_GUARD_NO_OBJECT), 1u);
}

TEST_F(Gauge, CentreIndicatorFadesInAndIsGivenBackAfterFadingOut) {
    psp_write32(play_context::globals::PLAY_LANE_OBJECTS_SLOT, kHud);
    const uint32_t e = 0x08824000, o = new_object(3);
    kit::fill(e, 84, 0);
    psp_write8(e, 1);
    psp_write32(e + play_scene::play_element::OBJECT, o);
    psp_write8(e + 0x17, 2);
    // The index 2 at 0x17 selects a halfword in the table at 0x6A, hence the offset of 2 * 2 = 4.
    // While it is nonzero the indicator fades in.
    psp_write16(kSub6 + 0x6A + 4, 1);
    std::vector<uint32_t> seen;
    // The timer moves by 32 a call up to 1920 and the opacity is timer * 255 / 1920, rounded down:
    // call 1 gives 4, call 59 gives 250 and call 60 gives 255. The first call still shows 0.
    for (int n = 0; n < 61; ++n) {
        call(0x784CC, {e});
        seen.push_back(b8(o + gfx_display::display_object::ALPHA));
    }
    EXPECT_EQ(seen[0], 0u);
    EXPECT_EQ(seen[1], 4u);
    EXPECT_EQ(seen[2], 8u);
    EXPECT_EQ(seen[59], 250u);
    EXPECT_EQ(seen[60], 255u);
    EXPECT_EQ(sh16(e + 0xE), 1920);
    psp_write16(kSub6 + 0x6A + 4, 0);
    int given = -1;
    // From 1920 it takes 60 calls to reach 0 and one more to pass it, so the element is given back
    // at n = 60. The limit of 70 ends the loop if that does not happen.
    for (int n = 0; n < 70 && given < 0; ++n) {
        call(0x784CC, {e});
        if (count(play_scene::POOL_GIVE_ELEMENT) != 0) given = n;
    }
    EXPECT_EQ(given, 60);
    EXPECT_EQ(calls(play_scene::POOL_GIVE_ELEMENT)[0].args[0], kPool);
    EXPECT_EQ(count(play_draw::FLAGS_TEST), 0u);
    // Index -1: the flag test decides; false at once gives the element back.
    psp_write8(e, 1);
    psp_write16(e + 0xE, 0);
    psp_write8(e + 0x17, 0xFF);
    // The fade-out takes the timer below 0 and back to 0 in its own halfword.
    using namespace play_scene::play_element;
    const kit::Untouched u(e, SIZE, {{IN_USE, 1}, {OBJECT, 4}, {0xE, 2}, {0x17, 1}});
    call(0x784CC, {e});
    // The index byte at 0x17 is absent from this list, so the call must leave it alone, and the
    // timer write must stay within its two bytes.
    EXPECT_TRUE(u.only({{IN_USE, 1}, {OBJECT, 4}, {UPDATE, 4}, {0xE, 2}}));
    EXPECT_EQ(sh16(e + 0xE), 0);
    EXPECT_EQ(calls(play_draw::FLAGS_TEST)[0].args[0], kSub6);
    EXPECT_EQ(calls(play_draw::FLAGS_TEST)[0].args[2], 2u);
    EXPECT_EQ(count(play_scene::POOL_GIVE_ELEMENT), 2u);
}

TEST_F(Gauge, OpacityFollowerCopiesTheHudOpacity) {
    const uint32_t e = 0x08824000, o = new_object(3);
    psp_write32(e + play_scene::play_element::OBJECT, o);
    psp_write32(kState + PSR_FRAME_OPACITY, 0x180);
    call(0x78508, {e});
    // The low byte alone is stored: 0x180 becomes 0x80 and is not limited to 0xFF.
    EXPECT_EQ(b8(o + gfx_display::display_object::ALPHA), 0x80u);
}
