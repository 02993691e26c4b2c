// The frame fade and the style object over frames: counters, opacities,
// when the play frame's opacity is re-applied, and the style object's make
// and removal.
#include "draw_kit.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"

namespace {

using dk::kRd;
using dk::kState;

constexpr uint32_t kRoot = 0x09708000;

class Fades : public ::testing::Test {
protected:
    void SetUp() override {
        dk::setup();
        // Plain address with no object made there; the style object's parent is expected 80 bytes
        // into it.
        kit::plant32(play_scene::globals::SUBOBJECT_SLOT_5, {0x0970C000});
        psp_write32(kState + PSR_FRAME_ROOT, dk::object(kRoot));
    }
    // Replaces the whole first flag word, so raising one flag drops the others.
    static void word0(uint32_t v) { psp_write32(kState + PSR_FLAG_WORDS, v); }
    static void step(int32_t s) {
        psp_write32(data_progress::globals::PROGRESS_MODEL + data_progress::progress_model::FRAME_STEP, (uint32_t)s);
    }
    // Frames in which the play frame's opacity was applied: one root transform each.
    static size_t applied() {
        // Counts over the whole log since the last setup, hence the running totals f + 1 and 8 in
        // the fade test.
        size_t n = 0;
        for (const dk::Call& c : dk::calls_to(gfx_display::UPDATE_OBJECT)) n += c.args[1] == kRoot;
        return n;
    }
};

TEST_F(Fades, FrameFadeOutAndBackIn) {
    step(16);
    word0(1);
    // The opacity last applied starts at full, so the first frame's 224 differs from it and has to
    // be applied.
    psp_write8(kRd + RD_FRAME_APPLIED, 255);
    // The opacity is 256 - 2 * counter: 16 gives 224 and the end value 128 gives 0.
    const uint32_t want[] = {224, 192, 160, 128, 96, 64, 32, 0};
    for (uint32_t f = 0; f < 8; ++f) {
        dk::call(0x0007305C, {kRd});
        EXPECT_EQ(psp_read32(kRd + RD_FRAME_FADE_N), 16 * (f + 1));
        EXPECT_EQ(psp_read32(kState + PSR_FRAME_OPACITY), want[f]);
        EXPECT_EQ(psp_read8(kRoot + gfx_display::display_object::ALPHA), want[f]);
        EXPECT_EQ(applied(), f + 1);
    }
    // At the limit the counter stays at 128 and the opacity at 0, so further frames must not
    // transform the root again.
    for (int f = 0; f < 3; ++f) dk::call(0x0007305C, {kRd});
    EXPECT_EQ(psp_read32(kRd + RD_FRAME_FADE_N), 128u);
    EXPECT_EQ(applied(), 8u);
    // Released with step 48: 80, 32, then the fade ends in the frame it reaches 0.
    word0(0);
    step(48);
    // A nonzero value here proves that the end of the fade clears this counter.
    psp_write16(kRd + RD_FADE_COUNTER, 1234);
    dk::call(0x0007305C, {kRd});
    dk::call(0x0007305C, {kRd});
    EXPECT_EQ(psp_read32(kRd + RD_FRAME_FADE_N), 32u);
    EXPECT_EQ(psp_read32(kRd + RD_FRAME_FADE), 1u);
    dk::call(0x0007305C, {kRd});
    EXPECT_EQ(psp_read32(kRd + RD_FRAME_FADE_N), 0u);
    EXPECT_EQ(psp_read32(kRd + RD_FRAME_FADE), 0u);
    EXPECT_EQ(psp_read16(kRd + RD_FADE_COUNTER), 0u);
    EXPECT_EQ(psp_read32(kState + PSR_FRAME_OPACITY), 255u);
    EXPECT_EQ(psp_read8(kRd + RD_FRAME_APPLIED), 255u);
    // Idle: nothing more happens.
    const size_t before = dk::g_log.size();
    // The value 77 differs from the applied 255; an idle fade must neither apply it nor put 255
    // back.
    psp_write32(kState + PSR_FRAME_OPACITY, 77);
    dk::call(0x0007305C, {kRd});
    EXPECT_EQ(dk::g_log.size(), before);
    EXPECT_EQ(psp_read32(kState + PSR_FRAME_OPACITY), 77u);
}

TEST_F(Fades, FrameFadeWithALargeStep) {
    step(48);
    word0(1);
    // The counter runs 48, 96 and then 144, which is held at 128. Without that limit the last
    // opacity would be 256 - 288, below zero.
    for (uint32_t want : {160u, 64u, 0u}) {
        dk::call(0x0007305C, {kRd});
        EXPECT_EQ(psp_read32(kState + PSR_FRAME_OPACITY), want);
    }
    EXPECT_EQ(psp_read32(kRd + RD_FRAME_FADE_N), 128u);
}

TEST_F(Fades, StyleObjectElementPerPlayStyle) {
    struct Row { uint32_t style, element; };
    // Style 2 takes element 0, style 1 takes element 1 and the other values tried fall to element
    // 2. The row 0x101 shows that the whole word is compared and not its low byte.
    for (const Row& c : {Row{2, 0}, Row{1, 1}, Row{0, 2}, Row{3, 2}, Row{0xFFFFFFFF, 2}, Row{0x101, 2}}) {
        SetUp();
        psp_write32(dk::kConfig + PCR_PLAY_STYLE, c.style);
        word0(0x4000);
        dk::call(0x00073150, {kRd});
        const auto mv = dk::calls_to(gfx_bundles::LAYER_TABLE_MOVE);
        // Stops here if no move was made, since the next lines index the first call.
        ASSERT_EQ(mv.size(), 1u);
        EXPECT_EQ(mv[0].args, (std::array<uint32_t, 4>{gfx_bundles::globals::LAYER_TABLE, 0, 0x1A, c.element}))
            << c.style;
        EXPECT_EQ(mv[0].t, (std::array<uint32_t, 3>{0x4E, 0, 0}));
        const uint32_t obj = psp_read32(kRd + RD_STYLE_SLOT);
        // Later checks read through this pointer, so a wrong one ends the test.
        ASSERT_EQ(obj, dk::kMoved);
        EXPECT_EQ(psp_read16(obj + gfx_display::display_object::FLAGS), 0x20Fu);
        EXPECT_EQ(psp_read32(obj + gfx_display::display_object::PARENT), 0x0970C000u + 80);
        EXPECT_EQ(psp_read16(obj + gfx_display::display_object::VALUE), 46u);
    }
}

TEST_F(Fades, StyleObjectFadesInAndOut) {
    step(64);
    word0(0x4000);
    // The opacity follows the counter as it stood before the frame's step.
    const uint32_t want[] = {0, 8, 17, 25, 34};
    for (uint32_t f = 0; f < 5; ++f) {
        dk::call(0x00073150, {kRd});
        EXPECT_EQ(psp_read8(dk::kMoved + gfx_display::display_object::ALPHA), want[f]) << f;
        EXPECT_EQ(psp_read32(kRd + RD_STYLE_N), 64 * (f + 1));
    }
    // Near the top, 1900 + 64 = 1964 has to stop at 1920.
    psp_write32(kRd + RD_STYLE_N, 1900);
    dk::call(0x00073150, {kRd});
    EXPECT_EQ(psp_read32(kRd + RD_STYLE_N), 1920u);
    // With the frame fade running the opacity is scaled by the frame's.
    psp_write32(kRd + RD_FRAME_FADE, 1);
    // The counter is full, so the object's own 255 scaled by the frame's 128 out of 255 leaves
    // 128.
    psp_write32(kState + PSR_FRAME_OPACITY, 128);
    dk::call(0x00073150, {kRd});
    EXPECT_EQ(psp_read8(dk::kMoved + gfx_display::display_object::ALPHA), 128u);
    // Cleared again so that the fade-out below is measured without the frame's scaling.
    psp_write32(kRd + RD_FRAME_FADE, 0);
    // Released: falls, and in the frame it reaches 0 the object goes.
    word0(0);
    step(1000);
    dk::call(0x00073150, {kRd});
    EXPECT_EQ(psp_read32(kRd + RD_STYLE_N), 920u);
    // Still full, because the opacity came from 1920 before the counter dropped to 920.
    EXPECT_EQ(psp_read8(dk::kMoved + gfx_display::display_object::ALPHA), 255u);
    // Raised again during the fade-out: reverses without a new object.
    word0(0x4000);
    step(64);
    dk::call(0x00073150, {kRd});
    EXPECT_EQ(psp_read32(kRd + RD_STYLE_N), 984u);
    EXPECT_EQ(dk::calls_to(gfx_bundles::LAYER_TABLE_MOVE).size(), 1u);
    word0(0);
    // From 984 a step of 1000 would go below zero; the counter stops at 0 and the same frame ends
    // the effect.
    step(1000);
    dk::call(0x00073150, {kRd});
    EXPECT_EQ(psp_read32(kRd + RD_STYLE_N), 0u);
    EXPECT_EQ(psp_read32(kRd + RD_STYLE_ACTIVE), 0u);
    EXPECT_EQ(psp_read32(kRd + RD_STYLE_SLOT), 0u);
    const auto un = dk::calls_to(gfx_display::UNLINK_OBJECT);
    ASSERT_EQ(un.size(), 1u);
    // The last two arguments are compared with themselves, so they are left open. The bundle is
    // the one for layer 0x1A, 0x100 bytes per layer.
    EXPECT_EQ(un[0].args, (std::array<uint32_t, 4>{dk::kBundle0 + 0x1A00, dk::kMoved, un[0].args[2], un[0].args[3]}));
    // Inactive: nothing runs.
    const size_t before = dk::g_log.size();
    dk::call(0x00073150, {kRd});
    EXPECT_EQ(dk::g_log.size(), before);
}

TEST_F(Fades, StyleObjectWithoutAnObject) {
    // Makes the move yield no object. The effect must still count up and turn itself off, with the
    // slot at 0 throughout.
    dk::g_move_fails = true;
    step(64);
    word0(0x4000);
    dk::call(0x00073150, {kRd});
    EXPECT_EQ(psp_read32(kRd + RD_STYLE_SLOT), 0u);
    EXPECT_EQ(psp_read32(kRd + RD_STYLE_ACTIVE), 1u);
    EXPECT_EQ(psp_read32(kRd + RD_STYLE_N), 64u);
    EXPECT_EQ(play_draw_guard_count(PD_GUARD_NO_OBJECT), 1u);
    word0(0);
    // The first frame takes the counter from 64 to 0 and the second must cope with the finished
    // effect. With no object held, nothing may be unlinked.
    dk::call(0x00073150, {kRd});
    dk::call(0x00073150, {kRd});
    EXPECT_EQ(psp_read32(kRd + RD_STYLE_ACTIVE), 0u);
    EXPECT_TRUE(dk::calls_to(gfx_display::UNLINK_OBJECT).empty());
}

} // namespace
