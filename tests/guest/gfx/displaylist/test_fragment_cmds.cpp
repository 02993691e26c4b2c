// Fragment-test, blending, scissor and shading words: masked and unmasked
// fields, the scissor rectangle kept in the context with the test on and
// off, the shading tail's result register, the further entries, and the
// refusal without a list.
#include "list_kit.h"

namespace {

using namespace list_kit;

void scissor_on() { psp_write32(kCtx + GFX_CTX_SCISSOR_ON, 1); }

std::vector<WriterCase> cases() {
    return {
        {"AlphaTestReferenceCut", 0x000D7078, {6, 0x180, 0xFF}, {0xDBFF8006}},
        {"AlphaTestMaskCut", 0x000D7078, {7, 0x12, 0x1F0}, {0xDBF01207}},
        {"AlphaTestFunctionNotMasked", 0x000D7078, {0x10000, 0, 0}, {0xDB010000}},
        {"DepthFunction", 0x000D70B4, {4}, {0xDE000004}},
        {"DepthFunctionNotMasked", 0x000D70B4, {0x1000007}, {0xDF000007}},
        {"ScissorFullScreen", 0x000D713C, {0, 0, 480, 272}, {0xD4000000, 0xD5043DDF, 0x15000000, 0x16043DDF},
         scissor_on},
        {"ScissorInset", 0x000D713C, {10, 20, 100, 50}, {0xD400500A, 0xD501146D, 0x15000000, 0x1601146D},
         scissor_on},
        {"ScissorTestOff", 0x000D713C, {0, 0, 480, 272}, {}},
        {"ScissorInContext", 0x000D8220, {kCtx, 1, 2, 3, 4}, {0xD4000801, 0xD5001403, 0x15000000, 0x16001403},
         scissor_on},
        {"Blend", 0x000D7208, {0, 2, 3, 0x12345678, 0}, {0xDF000032, 0xE0345678, 0xE1000000}},
        {"BlendEveryField", 0x000D7208, {5, 10, 0xA, 0xFFFFFFFF, 0x80C0FFEE}, {0xDF0005AA, 0xE0FFFFFF, 0xE1C0FFEE}},
        {"ShadingSmooth", 0x000D82A0, {kCtx, 5}, {0x50000001}},
        {"ShadingFlat", 0x000D82A0, {kCtx, 0}, {0x50000000}},
    };
}

class FragmentCmds : public Writers {};
TEST_P(FragmentCmds, AppendsExactWords) { run_case(); }
INSTANTIATE_TEST_SUITE_P(All, FragmentCmds, ::testing::ValuesIn(cases()), case_name);

TEST(FragmentCmdsState, ScissorKeepsTheRectangleWhetherOrNotTheTestIsOn) {
    struct Row {
        uint32_t on;
        Words args;      // left, top, width, height
        Words rectangle; // left, top, right, bottom as kept
    };
    const Row rows[] = {
        {0, {0, 0, 480, 272}, {0, 0, 479, 271}},
        {1, {0, 0, 480, 272}, {0, 0, 479, 271}},
        {1, {16, 8, 1, 1}, {16, 8, 16, 8}},
        {0, {5, 6, 0, 0}, {5, 6, 4, 5}}, // no size: one less than the start
    };
    for (const Row& row : rows) {
        setup_list();
        psp_write32(kCtx + GFX_CTX_SCISSOR_ON, row.on);
        kit::call(0x000D713C, {row.args[0], row.args[1], row.args[2], row.args[3]});
        EXPECT_EQ(list_kit::words(kCtx + GFX_CTX_SCISSOR_LEFT, 4), row.rectangle);
        EXPECT_EQ(psp_read32(kCtx + GFX_CTX_WRITE), kList + (row.on ? 16u : 0u));
    }
}

TEST(FragmentCmdsState, ShadingEntriesAndTail) {
    setup_list();
    uint32_t* const r = psp_cpu.gpr;
    // The non-zero branch with its word already chosen.
    r[PSP_V1] = 0x50000001;
    kit::call(0x000D82C4, {kCtx});
    EXPECT_EQ(list_kit::words(kList, 1), Words{0x50000001});
    // The tail stores at v0 and leaves v1 = v0 + 4 for its caller.
    r[PSP_V0] = kList + 4;
    r[PSP_V1] = 0x50000000;
    kit::call(0x000D82B4, {kCtx});
    EXPECT_EQ(list_kit::words(kList, 3), (Words{0x50000001, 0x50000000, kMarker}));
    EXPECT_EQ(psp_read32(kCtx + GFX_CTX_WRITE), kList + 8);
    EXPECT_EQ(r[PSP_V1], kList + 8);
    // The scissor writer's early return writes nothing.
    kit::call(0x000D8298, {kCtx});
    EXPECT_EQ(psp_read32(kCtx + GFX_CTX_WRITE), kList + 8);
}

TEST(FragmentCmdsState, RefusedWithoutAList) {
    expect_all_refused_without_list({
        {0x000D7078, {6, 0x80, 0xFF}}, {0x000D70B4, {4}},         {0x000D713C, {0, 0, 480, 272}},
        {0x000D8220, {0, 0, 0, 8, 8}},  {0x000D7208, {0, 2, 3, 1, 2}}, {0x000D82A0, {0, 1}},
    });
}

} // namespace
