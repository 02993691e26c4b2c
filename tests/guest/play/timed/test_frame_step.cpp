// The frame step: the parent header refresh, the countdown and the list
// walk that takes each next pointer before the walk runs on a node.
#include "timed_kit.h"
#include "guest/play/scene/exports.h"
#include "guest/play/timed/exports.h"

namespace {

using tk::kOwner;
using tk::kState;

class TimedFrameStep : public tk::TimedTest {
protected:
    uint32_t source = 0x08930000;
    void SetUp() override {
        tk::TimedTest::SetUp();
        for (uint32_t i = 0; i < OW_HEADER_SIZE; ++i) psp_write8(source + i, 0x40 + i);
        kit::fill(kOwner + OW_HEADER, OW_HEADER_SIZE, 0x11);
        // The walk: recorded, and it spoils the next pointer of its node.
        kit::fake(TM_WALK, 0, [] {
            rk::record(TM_WALK);
            psp_write32(psp_cpu.gpr[PSP_A1] + TO_NEXT, 0xBAD);
            psp_return();
        });
    }
    // The owner under guard: the words the step reads, and the header as planted, keep their values.
    static kit::Untouched guard_owner() {
        return kit::Untouched(kOwner, play_timed::timed_object_owner::SIZE,
                              {{OW_STATE, 4}, {OW_LIST, 4}, {OW_HEADER_SOURCE, 4}, {OW_HEADER, OW_HEADER_SIZE}});
    }
    // Nodes 0..n-1 linked in order; objects given by `with_object`.
    void link(std::initializer_list<bool> with_object) {
        uint32_t prev = kOwner + OW_LIST, i = 0;
        for (bool o : with_object) {
            const uint32_t T = tk::plant_note(i, 1000);
            if (!o) psp_write32(T + play_scene::play_element::OBJECT, 0);
            psp_write32(prev, T);
            prev = T + TO_NEXT;
            ++i;
        }
    }
};

TEST_F(TimedFrameStep, RefreshesTheHeaderCountsDownAndWalksInListOrder) {
    psp_write32(kOwner + OW_HEADER_SOURCE, source);
    link({true, false, true});
    const kit::Untouched owner = guard_owner();
    rk::call(TM_FRAME_STEP, {kOwner});
    owner.expect_only({{OW_HEADER, OW_HEADER_SIZE}});
    for (uint32_t i = 0; i < OW_HEADER_SIZE; ++i) {
        EXPECT_EQ(psp_read8(kOwner + OW_HEADER + i), i == 66 ? 0xFFu : 0x40 + i) << i;
    }
    EXPECT_EQ(tk::order(), (std::vector<uint32_t>{play_scene::LANE_COUNTDOWN, TM_WALK, TM_WALK}));
    EXPECT_EQ(rk::g_log[0].args[0], kOwner);
    EXPECT_EQ(rk::g_log[1].args[0], kOwner);
    EXPECT_EQ(rk::g_log[1].args[1], tk::element(0));
    EXPECT_EQ(rk::g_log[2].args[1], tk::element(2));
}

TEST_F(TimedFrameStep, WithoutASourceOnlyTheAlphaIsSet) {
    link({});
    const kit::Untouched owner = guard_owner();
    rk::call(TM_FRAME_STEP, {kOwner});
    owner.expect_only({{OW_HEADER + 66, 1}});
    for (uint32_t i = 0; i < OW_HEADER_SIZE; ++i) {
        EXPECT_EQ(psp_read8(kOwner + OW_HEADER + i), i == 66 ? 0xFFu : 0x11u) << i;
    }
    EXPECT_EQ(tk::order(), std::vector<uint32_t>{play_scene::LANE_COUNTDOWN});
}

TEST_F(TimedFrameStep, TheTwoSlotPlayOnlyWalks) {
    psp_write32(kOwner + OW_HEADER_SOURCE, source);
    psp_write8(kState + TP_PLAY_STATE, 3);
    link({true});
    const kit::Untouched owner = guard_owner();
    rk::call(TM_FRAME_STEP, {kOwner});
    owner.expect_only();
    EXPECT_EQ(kit::bytes(kOwner + OW_HEADER, 112u), std::vector<uint8_t>(112u, 0x11));
    EXPECT_EQ(tk::order(), std::vector<uint32_t>{TM_WALK});
}

} // namespace
