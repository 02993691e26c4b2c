// The sprite-pool slot's constructor and destructor and the two-word zero
// store: record images over marker bytes, the Sprite calls and the heap
// free by flags, resuming at the return points from the guest frame, and
// the refusals at address 0.
#include "guest/inline/inline.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "inline_kit.h"
#include "guest/gfx/texture/exports.h"
#include "guest/system/exports.h"

#include <vector>

namespace {

constexpr uint32_t kSlot = 0x08800000, kSlotSize = 188;
constexpr uint32_t kHeap = 0x105BC0;
constexpr uint8_t kMarker = 0xA5;

class SlotTest : public ::testing::Test {
protected:
    kit::Fake* ctor_ = nullptr;
    kit::Fake* dtor_ = nullptr;
    kit::Fake* free_ = nullptr;

    void SetUp() override {
        inline_kit::setup();
        kit::fill(kSlot, kSlotSize, kMarker);
        ctor_ = &kit::fake(gfx_texture::SPRITE_CONSTRUCT, 0x1111);
        dtor_ = &kit::fake(gfx_texture::SPRITE_DESTROY, 0x2222);
        free_ = &kit::fake(sys::HEAP_DELETE, 0x3333);
        kit::call_log().clear();
        psp_cpu.gpr[PSP_S0] = 0x50505050;
        psp_cpu.gpr[PSP_S1] = 0x51515151;
    }
};

TEST_F(SlotTest, ConstructorBuildsTheSpriteAtPlusEightAndReturnsTheSlot) {
    const kit::Preserved before = kit::preserved();
    EXPECT_EQ(kit::call(0xDE028, {kSlot}), kSlot);
    EXPECT_TRUE(kit::preserved() == before);
    ASSERT_EQ(ctor_->calls.size(), 1u);
    EXPECT_EQ(ctor_->calls[0].args[0], kSlot + 8);
    EXPECT_EQ(ctor_->calls[0].ra, 0xDE040u);
    EXPECT_EQ(ctor_->calls[0].sp, kit::kStackTop - 16);
    // The fake writes nothing, so every byte, +0..+7 included, is the marker.
    EXPECT_EQ(kit::bytes(kSlot, kSlotSize), std::vector<uint8_t>(kSlotSize, kMarker));
}

struct DtorCase {
    uint32_t flags;
    bool frees;
};

class SlotDtor : public SlotTest, public ::testing::WithParamInterface<DtorCase> {};

TEST_P(SlotDtor, DestroysTheSpriteAndFreesOnlyWithBitZero) {
    const DtorCase c = GetParam();
    const kit::Preserved before = kit::preserved();
    kit::call(0xDE060, {kSlot, c.flags});
    EXPECT_TRUE(kit::preserved() == before);
    std::vector<uint32_t> want = {gfx_texture::SPRITE_DESTROY};
    if (c.frees) want.push_back(sys::HEAP_DELETE);
    EXPECT_EQ(kit::call_log(), want);
    ASSERT_EQ(dtor_->calls.size(), 1u);
    EXPECT_EQ(dtor_->calls[0].args[0], kSlot + 8);
    EXPECT_EQ(dtor_->calls[0].args[1], 2u);
    EXPECT_EQ(dtor_->calls[0].ra, 0xDE088u);
    if (c.frees) {
        EXPECT_EQ(free_->calls[0].args[0], kHeap);
        EXPECT_EQ(free_->calls[0].args[1], kSlot);
        EXPECT_EQ(free_->calls[0].ra, 0xDE0A0u);
        EXPECT_EQ(kit::reg(PSP_V0), 0x3333u);
    } else {
        EXPECT_EQ(kit::reg(PSP_V0), 0x2222u); // left by the last call
    }
    EXPECT_EQ(kit::bytes(kSlot, kSlotSize), std::vector<uint8_t>(kSlotSize, kMarker));
}

INSTANTIATE_TEST_SUITE_P(Flags, SlotDtor,
                         ::testing::Values(DtorCase{0, false}, DtorCase{2, false}, DtorCase{1, true},
                                           DtorCase{3, true}));

TEST_F(SlotTest, DestructorOfSlotZeroCallsNothingAndKeepsV0) {
    for (uint32_t flags : {1u, 3u}) {
        psp_cpu.gpr[PSP_V0] = 0xBEEF;
        const kit::Preserved before = kit::preserved();
        kit::call(0xDE060, {0, flags});
        EXPECT_TRUE(kit::preserved() == before);
        EXPECT_TRUE(kit::call_log().empty());
        EXPECT_EQ(kit::reg(PSP_V0), 0xBEEFu);
    }
}

// A return point picks up from the guest frame: the slot in s1, the flags
// in s0, the caller's s0, s1 and ra at sp+0, +4, +8.
TEST_F(SlotTest, ReturnPointsResumeFromTheFrame) {
    const uint32_t sp = kit::kStackTop - 16;
    kit::plant32(sp, {0x70, 0x71, 0});
    psp_cpu.gpr[PSP_SP] = sp;
    psp_cpu.gpr[PSP_S0] = 1;
    psp_cpu.gpr[PSP_S1] = kSlot;
    kit::call(0xDE088);
    EXPECT_EQ(kit::call_log(), std::vector<uint32_t>{sys::HEAP_DELETE});
    EXPECT_EQ(free_->calls[0].args[1], kSlot);
    EXPECT_EQ(kit::reg(PSP_S0), 0x70u);
    EXPECT_EQ(kit::reg(PSP_S1), 0x71u);
    EXPECT_EQ(kit::reg(PSP_SP), kit::kStackTop);

    // The constructor's return point: v0 = s0, then s0 and ra come back.
    kit::plant32(sp, {0x80, 0});
    psp_cpu.gpr[PSP_SP] = sp;
    psp_cpu.gpr[PSP_S0] = kSlot;
    EXPECT_EQ(kit::call(0xDE040), kSlot);
    EXPECT_EQ(kit::reg(PSP_S0), 0x80u);
    EXPECT_EQ(kit::reg(PSP_SP), kit::kStackTop);
}

TEST_F(SlotTest, TwoWordStoreClearsOnlyPlusTwelveAndSixteen) {
    psp_cpu.gpr[PSP_A1] = 0x77;
    EXPECT_EQ(kit::call(0xDE1F8, {kSlot}), kSlot);
    std::vector<uint8_t> want(kSlotSize, kMarker);
    for (size_t i = 12; i < 20; ++i) want[i] = 0;
    EXPECT_EQ(kit::bytes(kSlot, kSlotSize), want);
    EXPECT_TRUE(kit::call_log().empty());
}

TEST_F(SlotTest, AddressZeroIsRefused) {
    kit::fill(0, 32, kMarker);
    EXPECT_EQ(kit::call(0xDE028, {0}), 0u);
    EXPECT_TRUE(kit::call_log().empty());
    EXPECT_EQ(kit::call(0xDE1F8, {0}), 0u);
    EXPECT_EQ(kit::bytes(0, 32), std::vector<uint8_t>(32, kMarker));
    EXPECT_EQ(inline_texture_sprite_refusals(), 2u);
}

} // namespace
