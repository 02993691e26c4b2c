// Pieces entered from outside run on from the registers and the frame their
// functions lay out, and their common return pops that frame.
#include "screen_kit.h"
#include "guest/scenes/exports.h"
#include "guest/ui/screens/exports.h"

namespace {

using namespace s6;

struct Frame {
    uint32_t size, save_at, ra_at;
    std::vector<uint32_t> regs; // s0, s1, ... as the piece starts
};

// Builds the frame as the function's start would (the caller's s-registers
// saved, ra 0 as the kit's call passes it), enters the piece and checks that
// it leaves with the frame popped and the caller's registers back.
void enter(uint32_t piece, const Frame& f, uint32_t a0, const std::function<void(uint32_t sp)>& fill = {}) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp0 = r[PSP_SP];
    const uint32_t sp = sp0 - f.size;
    for (size_t k = 0; k < f.regs.size(); ++k) psp_write32(sp + f.save_at + 4 * (uint32_t)k, 0x5A000000u + (uint32_t)k);
    psp_write32(sp + f.ra_at, 0);
    if (fill) fill(sp);
    r[PSP_SP] = sp;
    for (size_t k = 0; k < f.regs.size(); ++k) r[PSP_S0 + k] = f.regs[k];
    kit::call(piece, {a0});
    EXPECT_EQ(r[PSP_SP], sp0);
    for (size_t k = 0; k < f.regs.size(); ++k) EXPECT_EQ(r[PSP_S0 + k], 0x5A000000u + (uint32_t)k);
    EXPECT_EQ(r[PSP_RA], 0u);
}

TEST(Screen6Pieces, TheValueStepTailRedrawsAShownForwardStep) {
    setup(2);
    psp_write32(kScreen + S6_FLAGS, S6_STEP_FORWARD);
    enter(0x4D348, {32, 16, 28, {kScreen}}, S6_STEP_FORWARD);
    EXPECT_EQ(count(MS6_PAGES_CHOICE), 1u);
    EXPECT_EQ(w(kScreen + S6_FLAGS), 0u);
}

TEST(Screen6Pieces, TheItemLoopHeadFinishesTheRecordModes) {
    setup(3);
    g_record_current = 2;
    choices(5, {1, 2});
    choices(6, {1, 2});
    psp_write16(record_at(2) + 22, 2);
    psp_write16(record_at(2) + 58, 1);
    enter(0x4BF88, {32, 16, 28, {kScreen, 5}}, 0);
    ASSERT_EQ(count(scenes::CATALOG_COLUMN_SEARCH), 2u);
    EXPECT_EQ(nth(scenes::CATALOG_COLUMN_SEARCH, 0).args[1], 5u);
    EXPECT_EQ(nth(scenes::CATALOG_COLUMN_SEARCH, 1).args[1], 6u);
    EXPECT_EQ(h(kScreen + S6_VALUES + 10), 1u);
    EXPECT_EQ(h(kScreen + S6_VALUES + 12), 0u);
    EXPECT_EQ(count(MS6_PAGES_PARAMS), 1u);
}

TEST(Screen6Pieces, TheCancelledStateExitsFromItsPiece) {
    setup(3);
    answer(ui_screens::SCREEN_EXIT, [](const Call& c) { return c.args[1] * 0x10 + c.args[2]; });
    psp_write32(kScreen + S6_STATE, 6);
    psp_write16(kScreen + S6_COUNTER, 2);
    enter(0x4D804, {32, 16, 28, {kScreen, 0}}, 0);
    ASSERT_EQ(count(ui_screens::SCREEN_EXIT), 1u);
    EXPECT_EQ(nth(ui_screens::SCREEN_EXIT, 0).args[1], 2u);
    EXPECT_EQ(w(kScreen + S6_STATE), 7u);
}

TEST(Screen6Pieces, TheChoiceSlotLoopReadsItsOffsetsFromTheFrame) {
    setup(2);
    choices(0, {1, 2, 3});
    psp_write32(kScreen + S6_SLOT_NODES + 12, node(11, 3));
    psp_write32(kScreen + S6_SLOT_NODES + 16, node(12, 4));
    // Slots 4 and 5 (k = 3, 4) with offsets planted as 0 and 1.
    enter(0x4B650, {144, 112, 140, {kScreen, 1, 3, 0}}, 0, [](uint32_t sp) {
        for (uint32_t k = 0; k < 8; ++k) psp_write16(sp + 2 * k, (uint16_t)(k == 3 ? 0 : k == 4 ? 1 : 7));
    });
    ASSERT_EQ(count(ui_screens::ITEM_TEXT_BY_KEY), 2u);
    EXPECT_EQ(nth(ui_screens::ITEM_TEXT_BY_KEY, 0).args[1], 4u);
    EXPECT_EQ(nth(ui_screens::ITEM_TEXT_BY_KEY, 0).args[3], text_hash(0, 1));
    EXPECT_EQ(nth(ui_screens::ITEM_TEXT_BY_KEY, 1).args[3], text_hash(0, 2));
    EXPECT_EQ(count(MS6_PAGES_CHOICE), 1u);
}

} // namespace
