// Animation stepping (positions per update, loops, finishing, leaving the
// list, speed) and the animation ranges by index and by label.
#include "display_kit.h"

using namespace display_kit;

namespace {

// Steps objects over hand-planted parts and checks their position, range and flags after each
// call. Positions count in 1/32 of a frame, and a speed of 100 moves one frame, 32, per step.
// Animation 0 has parts over frames 0 to 4, 10 to 19 and 3 to 6, the end in a record being
// exclusive; its first and last part share label 7, so lookups by label have a duplicate to decide
// on.
class AnimationStepping : public DisplayTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DisplayTest::SetUp());
        Package p;
        p.anims.push_back({"a", 1, 1, {0, 32, 64}});
        p.anims.push_back({"b", 1, 1, {96}});
        plant_package(p);
        plant_element(0, Element{.kind = 2, .label = 7, .first = 0, .end = 5});
        plant_element(32, Element{.kind = 2, .label = 9, .first = 10, .end = 20});
        plant_element(64, Element{.kind = 2, .label = 7, .first = 3, .end = 7});
        plant_element(96, Element{.kind = 2, .label = 1, .first = 0, .end = 1});
    }
    // The positions the transform sees over `n` steps of object o.
    static std::vector<int32_t> seen(uint32_t o, int n) {
        std::vector<int32_t> v;
        for (int i = 0; i < n; ++i) {
            // The position is noted before the step, so the first entry is the start position and
            // the effect of the last step is not in the list.
            v.push_back((int32_t)u32(o + DO_POS));
            call(0x65A4C, {kBundle, o});
        }
        return v;
    }
};

TEST_F(AnimationStepping, PositionsLoopFinishAndRunBackwards) {
    struct Case {
        uint32_t flags;
        int32_t start_pos, speed;
        std::vector<int32_t> seen;
        bool finished;
    };
    // Bit 0x0008 loops, 0x0010 runs backwards and 0x2000 marks the end as reached. Forwards, 64 is
    // still shown once before the loop returns to 0. Backwards, a loop re-enters at 63, one below
    // the end, and 31 - 32 is held at 0 for one step before it wraps. A negative speed without
    // 0x0010 runs below the start and neither stops nor finishes.
    const std::vector<Case> cases = {
        {0x0003, 0, 100, {0, 32, 64, 64, 64}, true},
        {0x000B, 0, 100, {0, 32, 64, 0, 32, 64, 0}, false},
        {0x001B, 64, 100, {64, 32, 0, 63, 31, 0, 63}, false},
        {0x0013, 64, 100, {64, 32, 0, 0, 0}, true},
        {0x0003, 0, 50, {0, 16, 32, 48, 64, 64}, true},
        {0x0003, 20, 0, {20, 20, 20}, false},
        {0x0003, 0, -100, {0, -32, -64, -96}, false},
        {0x0001, 32, 100, {32, 32}, false},
        {0x4000, 0, 100, {0, 0}, false},
        {0x8003, 0, 100, {0, 0}, false},
        {0x2003, 0, 100, {0, 0}, true},
        {0x0403, 0, 100, {0, 0}, false},
        {0x0103, 0, 100, {0, 0}, false},
    };
    for (const Case& k : cases) {
        const uint32_t o = make(0, 0, k.flags);
        psp_write32(o + DO_END, 64);
        psp_write32(o + DO_POS, (uint32_t)k.start_pos);
        psp_write32(o + DO_SPEED, (uint32_t)k.speed);
        EXPECT_EQ(seen(o, (int)k.seen.size()), k.seen) << std::hex << k.flags << std::dec << " " << k.speed;
        EXPECT_EQ((u16(o + DO_FLAGS) & 0x2000u) != 0, k.finished) << std::hex << k.flags;
        // The shared step amount must read 32 after a step at whatever speed, or one object's
        // speed would leak into the next.
        EXPECT_EQ(u32(gfx_bundles::globals::STEP_AMOUNT), 32u);
        call(0x67B60, {kBundle, o});
    }
}

TEST_F(AnimationStepping, TheTransformRunsBeforeTheAdvanceEvenWhenNotPlaying) {
    const uint32_t o = make(0, 0, 0x0001);
    kit::plant16(o + DO_PLACE, {3, 0});
    psp_write32(o + DO_SPEED, 50);
    psp_write32(o + DO_POS, 32);
    call(0x65A4C, {kBundle, o});
    // The transform works in sixteenths of a pixel, so a place of 3 gives 48.
    EXPECT_EQ(f32(o + 48), 48.0f);
    EXPECT_EQ(children(o).size(), 1u); // made at frame 1 from part 0
    EXPECT_EQ(u32(gfx_bundles::globals::STEP_AMOUNT), 32u);
    // Flags 0x4000 alone: neither transformed nor stepped.
    const uint32_t idle = make(0, 0, 0x4000);
    call(0x65A4C, {kBundle, idle});
    EXPECT_TRUE(children(idle).empty());
}

TEST_F(AnimationStepping, ObjectsThatLeaveAtTheEndDoNotStopTheWalk) {
    EXPECT_EQ(kit::call_log().size(), kit::call_log().size());
    call(0x65C08, {kBundle}); // an empty list: nothing happens
    // Bit 0x0800 makes an object leave the list at its end. The first update only brings all three
    // to 32, which is the end itself; the second one goes past it.
    const uint32_t a = make(0, 3, 0x0803), b = make(0, 2, 0x0003), c = make(0, 1, 0x080B);
    for (uint32_t o : {a, b, c}) psp_write32(o + DO_END, 32);
    call(0x65C08, {kBundle});
    EXPECT_EQ(display_list(), (std::vector<uint32_t>{a, b, c}));
    for (uint32_t o : {a, b, c}) EXPECT_EQ(u32(o + DO_POS), 32u);
    call(0x65C08, {kBundle});
    // a ended and left; the walk went on to b and c; c looped and left too.
    EXPECT_EQ(display_list(), std::vector<uint32_t>{b});
    EXPECT_EQ(u8(a + DO_IN_USE), 0u);
    EXPECT_EQ(u32(c + DO_POS), 0u);
    EXPECT_NE(u16(b + DO_FLAGS) & 0x2000u, 0u);
}

TEST_F(AnimationStepping, RangesByIndexAndByLabel) {
    const uint32_t o = make(0, 0, 0x0002);
    struct Case {
        uint32_t fn;
        uint32_t a2, a3;
        uint32_t flags_before;
        int32_t start, end, pos;
        uint32_t flags_after;
    };
    // Ranges are stored as first * 32 to (end - 1) * 32, so label 9 with frames 10 to 20 gives 320
    // to 608. The position starts at the end if 0x0010 is set, except for the whole animation at
    // 0x6677C, which starts at 0. 0x6681C sets the flags to 3 and drops the loop and backwards
    // bits, while 0x668BC clears 0x2000 and 0x0002 but keeps 0x0010.
    const std::vector<Case> cases = {
        {0x667B4, 2, 5, 0x0002, 64, 160, 64, 0x0002},
        {0x667B4, 2, 5, 0x0012, 64, 160, 160, 0x0012},
        {0x667B4, 0xFFFF, 1, 0x0002, -32, 32, -32, 0x0002},
        {0x6677C, 0, 0, 0x0012, 0, 19 * 32, 0, 0x0012},
        {0x6681C, 9, 0, 0x0018, 320, 608, 320, 0x0003},        // label 9: part 1
        {0x6681C, 7, 0, 0x0010, 0, 128, 0, 0x0003},            // label 7: the earlier part
        {0x668BC, 2, 0, 0x2012, 96, 192, 192, 0x0011},
        {0x6693C, 9, 0, 0x2002, 320, 608, 320, 0x0001},
    };
    for (const Case& k : cases) {
        psp_write16(o + DO_FLAGS, k.flags_before);
        call(k.fn, {kBundle, o, k.a2, k.a3});
        EXPECT_EQ((int32_t)u32(o + DO_START), k.start) << std::hex << k.fn;
        EXPECT_EQ((int32_t)u32(o + DO_END), k.end) << std::hex << k.fn;
        EXPECT_EQ((int32_t)u32(o + DO_POS), k.pos) << std::hex << k.fn;
        EXPECT_EQ(u16(o + DO_FLAGS), k.flags_after) << std::hex << k.fn;
    }
    // The queries: the range record and the part of a label.
    kit::plant16(kArgs, {0xAAAA, 0xBBBB});
    call(0x66750, {kBundle, o, 1, kArgs});
    // The range record holds first and last frame as halfwords, with the last one inclusive: 10
    // and 19.
    EXPECT_EQ(kit::bytes(kArgs, 4), (std::vector<uint8_t>{10, 0, 19, 0}));
    EXPECT_EQ(call(0x667F4, {kBundle, o, 7}), 0u);
    EXPECT_EQ(call(0x667F4, {kBundle, o, 9}), 1u);
    EXPECT_EQ(call(0x667F4, {kBundle, o, 8}), 0xFFFFFFFFu);
    // An unknown label or a negative part changes nothing.
    psp_write16(o + DO_FLAGS, 0x0012);
    const std::vector<uint8_t> before = kit::bytes(o + DO_START, 12);
    call(0x6681C, {kBundle, o, 8});
    call(0x6693C, {kBundle, o, 8});
    call(0x668BC, {kBundle, o, 0xFFFFFFFFu});
    EXPECT_EQ(kit::bytes(o + DO_START, 12), before);
    EXPECT_EQ(u16(o + DO_FLAGS), 0x0012u);
    // Whole animation when every part ends at frame 1 or earlier: end 0.
    const uint32_t short_one = make(1);
    call(0x6677C, {kBundle, short_one});
    // The only part covers frame 0 alone, so the end is (1 - 1) * 32.
    EXPECT_EQ(u32(short_one + DO_END), 0u);
    // An animation index outside the package: no part, no range.
    psp_write16(short_one + DO_ANIM, 2);
    // The package has animations 0 and 1, so 2 is outside. The planted 99 shows that the end is
    // really written as 0 and not just left over from the call before.
    psp_write32(short_one + DO_END, 99);
    call(0x6677C, {kBundle, short_one});
    EXPECT_EQ(u32(short_one + DO_END), 0u);
    EXPECT_EQ(call(0x667F4, {kBundle, short_one, 1}), 0xFFFFFFFFu);
    kit::plant16(kArgs, {0xAAAA, 0xBBBB});
    call(0x66750, {kBundle, short_one, 0, kArgs});
    // Unlike an unknown label, which changes nothing, the range query does write here: zeros
    // replace the planted pattern.
    EXPECT_EQ(kit::bytes(kArgs, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
}

} // namespace
