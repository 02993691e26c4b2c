// The PlayerActor array: clear, and push with the member-by-member copy
// (every listed member, never the table pointer at +104 or the padding),
// the count, pushes at the last slot and into a full array, and the halfword
// row head entered on its own.
#include "guest/inline/inline.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "inline_kit.h"
#include "guest/multiplayer/draw/exports.h"
#include "guest/multiplayer/scene/exports.h"

#include <vector>

namespace {

constexpr uint32_t kArray = 0x08800000;
constexpr uint32_t kCount = kArray +
    multiplayer_scene::multiplayer_scene::ACTOR_SLOTS * multiplayer_draw::player_actor::SIZE; // +0xF8E8
constexpr uint32_t kSource = 0x08900000;
constexpr uint8_t kMarker = 0xEE;

// The members of the element as {offset, bytes}, in layout order.
struct Member {
    uint32_t offset, size;
};
const Member kMembers[] = {
    {0, 16},    {16, 76},   {92, 1},    {96, 8},    {108, 20},  {128, 2},   {132, 8},
    {140, 16},  {156, 3168}, {3324, 8}, {3332, 48}, {3380, 4},  {3384, 24}, {3408, 6},
    {3416, 4},  {3420, 1},  {3424, 8},  {3432, 1},  {3436, 4},  {3440, 2},  {3442, 4},
    {3446, 2},  {3448, 4},  {3452, 8},  {3460, 48}, {3508, 4},  {3512, 16}, {3528, 12},
};

// The slot image after a copy of `src` over `before`.
std::vector<uint8_t> copied(const std::vector<uint8_t>& before, const std::vector<uint8_t>& src,
                            uint32_t from = 0) {
    std::vector<uint8_t> out = before;
    for (const Member& m : kMembers)
        if (m.offset >= from)
            for (uint32_t i = 0; i < m.size; ++i) out[m.offset + i] = src[m.offset + i];
    return out;
}

class PlayerActorArray : public ::testing::Test {
protected:
    std::vector<uint8_t> source_;

    void SetUp() override {
        inline_kit::setup();
        kit::fill(kArray,
                  multiplayer_scene::multiplayer_scene::ACTOR_SLOTS * multiplayer_draw::player_actor::SIZE + 4 + 64,
                  kMarker);
        source_.resize(multiplayer_draw::player_actor::SIZE);
        for (uint32_t i = 0; i < multiplayer_draw::player_actor::SIZE; ++i) source_[i] = (uint8_t)(i * 7 + 3);
        kit::plant(kSource, source_.data(), source_.size());
        inline_kit::mark_saved();
    }
    static std::vector<uint8_t> slot(uint32_t i) {
        return kit::bytes(kArray + i * multiplayer_draw::player_actor::SIZE, multiplayer_draw::player_actor::SIZE);
    }
    static uint32_t count() { return psp_read32(kCount); }
};

TEST_F(PlayerActorArray, MemberListCoversTheElementExceptTableAndPadding) {
    // The test's own member list: the gaps are exactly the table pointer and
    // the padding bytes, so a copy that matches it misses nothing else.
    std::vector<uint32_t> gaps;
    uint32_t at = 0;
    for (const Member& m : kMembers) {
        for (; at < m.offset; ++at) gaps.push_back(at);
        at = m.offset + m.size;
    }
    EXPECT_EQ(at, multiplayer_draw::player_actor::SIZE);
    const std::vector<uint32_t> want = {93, 94, 95, 104, 105, 106, 107, 130, 131,
                                        3414, 3415, 3421, 3422, 3423, 3433, 3434, 3435};
    EXPECT_EQ(gaps, want);
}

TEST_F(PlayerActorArray, ClearOnlyZeroesTheCount) {
    kit::plant32(kCount, {7});
    kit::call(0xDF9A8, {kArray, 0x12345678});
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(kit::reg(PSP_A0), kArray + 0x10000);
    EXPECT_EQ(kit::reg(PSP_A1), 0x10000u);
    EXPECT_EQ(
        kit::bytes(kArray, multiplayer_scene::multiplayer_scene::ACTOR_SLOTS * multiplayer_draw::player_actor::SIZE),
        std::vector<uint8_t>(multiplayer_scene::multiplayer_scene::ACTOR_SLOTS * multiplayer_draw::player_actor::SIZE,
                             kMarker));
}

TEST_F(PlayerActorArray, PushCopiesEveryMemberButTheTablePointer) {
    const std::vector<uint8_t> marker(multiplayer_draw::player_actor::SIZE, kMarker);
    kit::call(0xDF9A8, {kArray});
    const kit::Preserved before = kit::preserved();
    kit::call(0xDF9B8, {kArray, kSource});
    EXPECT_TRUE(kit::preserved() == before);
    EXPECT_EQ(count(), 1u);
    const std::vector<uint8_t> want = copied(marker, source_);
    EXPECT_EQ(slot(0), want);
    EXPECT_EQ(slot(1), marker);
    EXPECT_EQ(kit::bytes(kSource, multiplayer_draw::player_actor::SIZE), source_); // only read

    // A second push of the same source fills slot 1 the same way.
    kit::call(0xDF9B8, {kArray, kSource});
    EXPECT_EQ(count(), 2u);
    EXPECT_EQ(slot(1), want);
    EXPECT_EQ(slot(2), marker);
}

TEST_F(PlayerActorArray, PushOntoSeventeenFillsTheLastSlot) {
    kit::plant32(kCount, {17});
    kit::call(0xDF9B8, {kArray, kSource});
    EXPECT_EQ(count(), 18u);
    EXPECT_EQ(slot(17), copied(std::vector<uint8_t>(multiplayer_draw::player_actor::SIZE, kMarker), source_));
    EXPECT_EQ(slot(16), std::vector<uint8_t>(multiplayer_draw::player_actor::SIZE, kMarker));
    EXPECT_EQ(kit::bytes(kCount + 4, 64), std::vector<uint8_t>(64, kMarker));
}

TEST_F(PlayerActorArray, PushIntoAFullArrayIsRefused) {
    uint32_t refused = 0;
    for (uint32_t n : {18u, 19u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(n);
        kit::plant32(kCount, {n});
        kit::call(0xDF9B8, {kArray, kSource});
        EXPECT_EQ(count(), n);
        EXPECT_EQ(inline_player_actor_refusals(), ++refused);
        EXPECT_EQ(
            kit::bytes(kArray,
                       multiplayer_scene::multiplayer_scene::ACTOR_SLOTS * multiplayer_draw::player_actor::SIZE),
            std::vector<uint8_t>(
                multiplayer_scene::multiplayer_scene::ACTOR_SLOTS * multiplayer_draw::player_actor::SIZE, kMarker));
        EXPECT_EQ(kit::bytes(kCount + 4, 64), std::vector<uint8_t>(64, kMarker));
    }
}

// The halfword-pair row head with its registers: a0 destination, a1
// source, a2 array + 0x10000, t2 source row, t0 destination row, v0 row.
TEST_F(PlayerActorArray, HalfwordRowHeadRunsTheRestOfTheCopy) {
    kit::plant32(kCount, {3});
    const uint32_t dst = kArray + 3 * multiplayer_draw::player_actor::SIZE;
    kit::set_args({dst, kSource, kArray + 0x10000});
    psp_cpu.gpr[PSP_T2] = kSource;
    psp_cpu.gpr[PSP_T0] = dst;
    psp_cpu.gpr[PSP_V0] = 0;
    psp_cpu.gpr[PSP_RA] = 0;
    psp_call_from_host(0xDFB10);
    EXPECT_EQ(count(), 4u);
    EXPECT_EQ(slot(3), copied(std::vector<uint8_t>(multiplayer_draw::player_actor::SIZE, kMarker), source_, 3332));
}

} // namespace
