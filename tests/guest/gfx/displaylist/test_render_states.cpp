// Render-state switches: every case's words through the module's switch
// table, the scissor and colour-doubling cases, the enabled-state record for
// numbers the switch does not know, and a switch with no list to write to.
#include "guest/gfx/displaylist/list_kit.h"
#include "guest/gfx/displaylist/exports.h"

namespace {

using list_kit::words;

constexpr uint32_t kCtx = GFX_CONTEXTS + GFX_CONTEXT_SIZE * 4;
constexpr uint32_t kList = 0x08800000;
constexpr uint32_t kMarker = 0xA5A5A5A5;

// The case entries in address order: the table row of each state number as
// this test's data image holds it.
constexpr uint32_t k_case_entries[22] = {
    0x000D7424, 0x000D7440, 0x000D744C, 0x000D74E4, 0x000D74F0, 0x000D74FC, 0x000D7508, 0x000D7514,
    0x000D7520, 0x000D752C, 0x000D7538, 0x000D7544, 0x000D7550, 0x000D755C, 0x000D7568, 0x000D7574,
    0x000D7580, 0x000D758C, 0x000D7598, 0x000D75A4, 0x000D75B0, 0x000D75BC,
};
constexpr uint32_t kScissorState = 2, kDoublingState = 21;

class RenderStates : public ::testing::Test {
protected:
    void SetUp() override {
        kit::setup();
        ASSERT_EQ(list_kit::register_displaylist(), 0);
        for (uint32_t n = 0; n < 22; ++n) kit::plant32(GFX_STATE_TABLE + 4 * n, {k_case_entries[n]});
        list_kit::open_list(kCtx, kList, 16 * 4);
        kit::plant32(kCtx + GFX_CTX_DISPLAY_W, {480, 272});
    }
    // Switches state n and checks the registers callers keep.
    void run(uint32_t fn, uint32_t n) {
        psp_cpu.gpr[PSP_S0] = 0x5000;
        psp_cpu.gpr[PSP_S1] = 0x5001;
        const kit::Preserved before = kit::preserved();
        kit::call(fn, {n});
        EXPECT_TRUE(kit::preserved() == before);
    }
    uint32_t write_ptr() { return psp_read32(kCtx + GFX_CTX_WRITE); }
};

// Every one-word case: enabling writes command | 1, disabling the command
// alone; one word each, and the state's bit follows.
TEST_F(RenderStates, OneWordCasesWriteTheirCommandWithTheSwitchValue) {
    static const uint32_t commands[22] = {0x22, 0x23, 0,    0x24, 0x21, 0x1D, 0x20, 0x1F, 0x1C, 0x1E, 0x17,
                                          0x18, 0x19, 0x1A, 0x1B, 0x25, 0x26, 0x27, 0x28, 0x51, 0x38, 0};
    for (uint32_t n = 0; n < 22; ++n) {
        if (n == kScissorState || n == kDoublingState) continue;
        SCOPED_TRACE(n);
        kit::plant32(kCtx + GFX_CTX_WRITE, {kList});
        kit::plant32(kList, {kMarker, kMarker, kMarker});
        run(gfx_displaylist::ENABLE, n);
        EXPECT_EQ(psp_read32(GFX_ENABLED_STATES) & (1u << n), 1u << n);
        run(gfx_displaylist::DISABLE, n);
        EXPECT_EQ(words(kList, 3), (std::vector<uint32_t>{(commands[n] << 24) | 1, commands[n] << 24, kMarker}));
        EXPECT_EQ(write_ptr(), kList + 8);
        EXPECT_EQ(psp_read32(GFX_ENABLED_STATES) & (1u << n), 0u);
    }
}

TEST_F(RenderStates, ScissorCaseWritesRectangleOrWholeArea) {
    kit::plant32(kCtx + GFX_CTX_SCISSOR_LEFT, {10, 20, 99, 199});
    run(gfx_displaylist::ENABLE, kScissorState);
    EXPECT_EQ(words(kList, 5), (std::vector<uint32_t>{0xD400500A, 0xD5031C63, 0x15000000, 0x16031C63, kMarker}));
    EXPECT_EQ(write_ptr(), kList + 16);
    EXPECT_EQ(psp_read32(kCtx + GFX_CTX_SCISSOR_ON), 1u);

    run(gfx_displaylist::DISABLE, kScissorState);
    EXPECT_EQ(words(kList + 16, 5), (std::vector<uint32_t>{0xD4000000, 0xD5043DDF, 0x15000000, 0x16043DDF, kMarker}));
    EXPECT_EQ(write_ptr(), kList + 32);
    EXPECT_EQ(psp_read32(kCtx + GFX_CTX_SCISSOR_ON), 0u);
}

TEST_F(RenderStates, ColourDoublingRewritesTextureFunction) {
    kit::plant32(kCtx + GFX_CTX_TEX_FUNCTION, {0, 1});
    run(gfx_displaylist::ENABLE, kDoublingState);
    EXPECT_EQ(psp_read32(kCtx + GFX_CTX_COLOUR_DOUBLE), 1u);
    run(gfx_displaylist::DISABLE, kDoublingState);
    EXPECT_EQ(psp_read32(kCtx + GFX_CTX_COLOUR_DOUBLE), 0u);
    EXPECT_EQ(words(kList, 3), (std::vector<uint32_t>{0xC9010100, 0xC9000100, kMarker}));
    EXPECT_EQ(write_ptr(), kList + 8);
}

// Numbers past the table write nothing; the bit is state mod 32.
TEST_F(RenderStates, UnknownNumbersOnlyRecordTheirBit) {
    for (uint32_t n : {22u, 31u, 40u, 0xFFFFFFFFu}) run(gfx_displaylist::ENABLE, n);
    EXPECT_EQ(psp_read32(GFX_ENABLED_STATES), (1u << 22) | (1u << 31) | (1u << 8));
    run(gfx_displaylist::DISABLE, 0xFFFFFFFFu);
    EXPECT_EQ(psp_read32(GFX_ENABLED_STATES), (1u << 22) | (1u << 8));
    EXPECT_EQ(write_ptr(), kList);
    EXPECT_EQ(psp_read32(kList), kMarker);
}

// With no current list nothing is written through address 0; the record
// still follows and the refusal is counted.
TEST_F(RenderStates, NoCurrentListIsRefused) {
    kit::fill(0, 256, 0xEE);
    kit::plant32(GFX_CURRENT_CONTEXT, {0});
    for (uint32_t n : {0u, kScissorState, kDoublingState}) run(gfx_displaylist::ENABLE, n);
    EXPECT_EQ(kit::bytes(0, 256), std::vector<uint8_t>(256, 0xEE));
    EXPECT_EQ(psp_read32(GFX_ENABLED_STATES), 1u | (1u << kScissorState) | (1u << kDoublingState));
    EXPECT_GE(gfx_refusals(GFX_REFUSE_NULL_LIST), 3u);
}

} // namespace
