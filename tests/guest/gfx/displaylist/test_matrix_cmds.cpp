// Matrix, viewport, depth-range and screen-offset words: every element of
// every matrix kind, the float arguments against a host reference with the
// same single-precision steps, the depth range and offset kept in the
// context, the further entries, and the refusal without a list.
#include "list_kit.h"

namespace {

using namespace list_kit;

constexpr uint32_t kMatrix = 0x08B00000;
// The routines read these factors from memory, so each test plants them before the call. The
// depth-range writer uses kDepthRangeF and the depth-offset writer uses kDepthOffsetF.
constexpr uint32_t kViewportX = 0x000F2FE4, kViewportY = 0x000F2FE8;
constexpr uint32_t kDepthRangeF = 0x000F2FF4, kDepthOffsetF = 0x000F2FF8;

// Element e has low fraction bits set, so dropping them is visible.
uint32_t element(uint32_t e) { return 0x3DCCCCCDu + e * 0x00123457u; }

// All sixteen elements differ, so a skipped, repeated or transposed element changes the words.
void plant_matrix() {
    for (uint32_t e = 0; e < 16; ++e) psp_write32(kMatrix + 4 * e, element(e));
}

const uint32_t k_all_elements[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// Elements 3, 7, 11 and 15 are left out: the last of each group of four, which the three-row
// matrix kinds do not send.
const uint32_t k_three_rows[12] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};

// One select word with start index 0 is followed by one data word per element, holding the float's
// upper 24 bits. Element 0 is 0x3DCCCCCD, so its data is 0x3DCCCC. The projection takes 17 words
// (68 bytes) and the other kinds 13 words (52 bytes).
Words matrix_words(uint32_t select, uint32_t data, bool all) {
    Words w{cmd(select, 0)};
    const uint32_t* order = all ? k_all_elements : k_three_rows;
    for (uint32_t i = 0; i < (all ? 16u : 12u); ++i) w.push_back(cmd(data, element(order[i]) >> 8));
    return w;
}

void plant_factors(float vx, float vy, float depth_range, float depth_offset) {
    kit::plant_f32(kViewportX, {vx, vy});
    kit::plant_f32(kDepthRangeF, {depth_range, depth_offset});
}

// The depth words as the writer computes them, one single-precision step at a time.
Words depth_words(int32_t near, int32_t far, int32_t offset, float factor) {
    // The sum is formed unsigned so that it wraps at 32 bits, as the register addition does, where
    // a signed overflow would be undefined here. For near 65535, far 0, offset 0 and factor 0.5, s
    // is 32767.5, the scale is -32767.5 and the centre is 32767.5.
    const float s = (float)(int32_t)((uint32_t)near + (uint32_t)far) * factor;
    const float scale = s - (float)near;
    const float centre = (float)offset + s;
    // The limits are sorted as signed numbers, so reversing near and far changes the sign of the
    // scale but not these two words.
    const uint32_t lo = (uint32_t)(near < far ? near : far), hi = (uint32_t)(near < far ? far : near);
    // The limits are combined without a mask, so bits above the low 24 fall on the command byte.
    return {cmd(0x44, ge_float(scale)), cmd(0x47, ge_float(centre)), cmd(0xD6, 0) | lo, cmd(0xD7, 0) | hi};
}

// Sizes are multiplied by their factors and positions are sent as they are. Command 0x44 is
// missing from the run because it belongs to the depth scale.
Words viewport_words(int32_t x, int32_t y, int32_t w, int32_t h, float fx, float fy) {
    return {cmd(0x42, ge_float((float)w * fx)), cmd(0x43, ge_float((float)h * fy)), cmd(0x45, ge_float((float)x)),
            cmd(0x46, ge_float((float)y))};
}

// Each row gives a name, an entry address, its arguments, the words it must append and, where
// needed, a step that plants its inputs.
std::vector<WriterCase> cases() {
    auto std_factors = [] {
        plant_matrix();
        plant_factors(0.5f, -0.5f, 0.5f, 0.5f);
    };
    // 0.3 and 0.001 have no exact binary form, so a different order of rounding can show in the
    // words. The two depth factors differ, which reveals a writer that reads the wrong one.
    auto odd_factors = [] {
        plant_factors(0.3f, 1.0e-3f, 0.3f, 0.25f);
        psp_write32(kCtx + GFX_CTX_DEPTH_OFFSET, 100);
    };
    // These words are written out by hand, so they check the writer without relying on
    // matrix_words. 1.0f is 0x3F800000, which gives data 0x3F8000, and with every fourth element
    // dropped the ones fall on data words 0, 4 and 8.
    const Words identity_world = {0x3A000000, 0x3B3F8000, 0x3B000000, 0x3B000000, 0x3B000000, 0x3B3F8000,
                                  0x3B000000, 0x3B000000, 0x3B000000, 0x3B3F8000, 0x3B000000, 0x3B000000,
                                  0x3B000000};
    // Matrix kinds 4 and -1 append nothing. Screen offsets are shifted left by 4, so 1808 becomes
    // 0x7100. An offset of 0x100000 becomes 0x1000000, whose set bit lands in the command byte and
    // turns 0x4C into 0x4D.
    return {
        {"IdentityWorld", 0x000D6024, {2, kMatrix}, identity_world,
         [] { kit::plant_f32(kMatrix, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}); }},
        {"Projection", 0x000D6024, {0, kMatrix}, matrix_words(0x3E, 0x3F, true), std_factors},
        {"View", 0x000D6024, {1, kMatrix}, matrix_words(0x3C, 0x3D, false), std_factors},
        {"World", 0x000D6024, {2, kMatrix}, matrix_words(0x3A, 0x3B, false), std_factors},
        {"Texture", 0x000D6024, {3, kMatrix}, matrix_words(0x40, 0x41, false), std_factors},
        {"MatrixKind4", 0x000D6024, {4, kMatrix}, {}, std_factors},
        {"MatrixKindMinus1", 0x000D6024, {0xFFFFFFFFu, kMatrix}, {}, std_factors},
        {"Viewport", 0x000D66F8, {2048, 2048, 480, 272},
         {cmd(0x42, ge_float(240.0f)), cmd(0x43, ge_float(-136.0f)), 0x45450000, 0x46450000}, std_factors},
        {"ViewportOddFactors", 0x000D66F8, {100, 0xFFFFFFFDu, 7, 1}, viewport_words(100, -3, 7, 1, 0.3f, 1.0e-3f),
         odd_factors},
        {"DepthRangeReversed", 0x000D679C, {65535, 0}, depth_words(65535, 0, 0, 0.5f), std_factors},
        {"DepthRangeOrdered", 0x000D679C, {0, 65535}, depth_words(0, 65535, 0, 0.5f), std_factors},
        {"DepthRangeEqual", 0x000D679C, {7, 7}, depth_words(7, 7, 0, 0.5f), std_factors},
        {"DepthRangeWithOffset", 0x000D679C, {1000, 50000}, depth_words(1000, 50000, 100, 0.3f), odd_factors},
        {"DepthRangeInContext", 0x000D7D60, {kCtx, 12, 0x1000000}, depth_words(12, 0x1000000, 100, 0.3f),
         odd_factors},
        {"DepthOffset", 0x000D7E08, {kCtx, 0xFFFFFF9Cu}, depth_words(1000, 50000, -100, 0.25f),
         [odd_factors] {
             // The offset writer takes near and far from the context, so they are planted there
             // first. Its argument 0xFFFFFF9C is -100 and replaces the 100 that odd_factors left.
             odd_factors();
             psp_write32(kCtx + GFX_CTX_DEPTH_NEAR, 1000);
             psp_write32(kCtx + GFX_CTX_DEPTH_FAR, 50000);
         }},
        {"ScreenOffset", 0x000D67F0, {1808, 1912}, {0x4C007100, 0x4D007780}},
        {"ScreenOffsetSpillsIntoCommand", 0x000D67F0, {0x100000, 1}, {0x4C000000 | 0x01000000, 0x4D000010}},
    };
}

// The suite needs a fixture name of its own, because the instantiation below binds its cases to
// that name.
class MatrixCmds : public Writers {};
TEST_P(MatrixCmds, AppendsExactWords) { run_case(); }
INSTANTIATE_TEST_SUITE_P(All, MatrixCmds, ::testing::ValuesIn(cases()), case_name);

TEST(MatrixCmdsState, DepthRangeKeepsItsValuesAndOffsetRebuildsTheWords) {
    setup_list();
    // Different factors show which one each writer uses: the sum 65535 gives 32767.5 in the first
    // call and 16383.75 when the offset rebuilds the words.
    plant_factors(0.5f, -0.5f, 0.5f, 0.25f);
    // This call appends four words, so the offset's words are expected from kList + 16.
    kit::call(0x000D679C, {65535, 0});
    EXPECT_EQ(list_kit::ctx_word(4, GFX_CTX_DEPTH_NEAR), 65535u);
    EXPECT_EQ(list_kit::ctx_word(4, GFX_CTX_DEPTH_FAR), 0u);

    // The offset rebuilds the four words from the kept values with its own factor...
    expect_appends(0x000D7E08, {kCtx, 100}, depth_words(65535, 0, 100, 0.25f), kCtx, kList + 16);
    EXPECT_EQ(list_kit::ctx_word(4, GFX_CTX_DEPTH_OFFSET), 100u);
    // ...and the next depth range adds it to its centre.
    expect_appends(0x000D679C, {0, 65535}, depth_words(0, 65535, 100, 0.5f), kCtx, kList + 32);
}

// The depth range keeps both values as whole words at +216 and +220 of the
// context (far above 16 bits here) and moves only its write pointer (+8).
TEST(MatrixCmdsState, DepthRangeInContextWritesOnlyItsValuesAndTheWritePointer) {
    setup_list();
    plant_factors(0.5f, -0.5f, 0.5f, 0.25f);
    // The snapshot is taken after the setup and just before the writer runs, so only the writer's
    // own changes count.
    const kit::Untouched u(kCtx, 232, {{0, 16}, {224, 4}});
    expect_appends(0x000D7D60, {kCtx, 12, 0x1000000}, depth_words(12, 0x1000000, 0, 0.5f), kCtx, kList);
    EXPECT_EQ(psp_read32(kCtx + 216), 12u);
    EXPECT_EQ(psp_read32(kCtx + 220), 0x1000000u);
    EXPECT_TRUE(u.only({{8, 4}, {216, 8}}));
}

// The documented minimum and maximum depth words of three depth ranges.
TEST(MatrixCmdsState, DepthRangeMinimumAndMaximumWords) {
    struct Row {
        uint32_t near, far, min_word, max_word;
    };
    for (const Row& row : {Row{65535, 0, 0xD6000000u, 0xD700FFFFu}, Row{0, 65535, 0xD6000000u, 0xD700FFFFu},
                           Row{7, 7, 0xD6000007u, 0xD7000007u}}) {
        SCOPED_TRACE(row.near);
        // The list is opened afresh for each row, so its words start at kList again. Words 0 and 1
        // are the scale and centre; the limits are words 2 and 3.
        setup_list();
        plant_factors(0.5f, -0.5f, 0.5f, 0.25f);
        kit::call(0x000D679C, {row.near, row.far});
        const Words got = list_kit::words(kList, 4);
        EXPECT_EQ(got[2], row.min_word);
        EXPECT_EQ(got[3], row.max_word);
    }
}

TEST(MatrixCmdsState, InContextWritersUseTheGivenContext) {
    setup_list();
    plant_matrix();
    plant_factors(0.5f, -0.5f, 0.5f, 0.25f);
    expect_appends(0x000D7608, {kOtherCtx, 0, kMatrix}, matrix_words(0x3E, 0x3F, true), kOtherCtx, kList + 0x100);
    // The projection's 17 words take 0x44 bytes, so the depth words follow at 0x100 + 0x44. The
    // current context's pointer and its first list word must stay as they were.
    expect_appends(0x000D7D60, {kOtherCtx, 3, 9}, depth_words(3, 9, 0, 0.5f), kOtherCtx, kList + 0x144);
    EXPECT_EQ(psp_read32(kCtx + GFX_CTX_WRITE), kList);
    EXPECT_EQ(psp_read32(kList), kMarker);
}

// Further entries run from the registers their contract gives.
TEST(MatrixCmdsState, FurtherEntriesContinueFromTheirRegisters) {
    setup_list();
    plant_matrix();
    struct Entry {
        uint32_t address;
        uint32_t kind;   // a1
        uint32_t v0;     // write pointer already read
        Words words;
        uint32_t advance;
    };
    // Starting two words into the list exposes an entry that writes from the list's start instead
    // of from the write pointer.
    const uint32_t at = kList + 8;
    const Entry entries[] = {
        {0x000D7748, 0, at, matrix_words(0x3E, 0x3F, true), 68},
        {0x000D7634, 3, at, matrix_words(0x40, 0x41, false), 52},
        {0x000D76B4, 2, 0, matrix_words(0x3A, 0x3B, false), 52},
        {0x000D77EC, 1, 0, matrix_words(0x3C, 0x3D, false), 52},
        {0x000D7738, 0, 0, matrix_words(0x3E, 0x3F, true), 68},
        {0x000D7738, 0xFFFFFFFFu, 0, {}, 0},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(::testing::Message() << std::hex << e.address << " kind " << e.kind);
        // Clearing the list for each row keeps the words of an earlier row from passing for the
        // output of this one. For the row without words, the unmoved write pointer is the check
        // that counts.
        kit::fill(kList, kListSpan, 0xA5);
        psp_write32(kCtx + GFX_CTX_WRITE, at);
        psp_cpu.gpr[PSP_V0] = e.v0;
        kit::call(e.address, {kCtx, e.kind, kMatrix});
        EXPECT_EQ(list_kit::words(at, (uint32_t)e.words.size()), e.words);
        EXPECT_EQ(psp_read32(kCtx + GFX_CTX_WRITE), at + e.advance);
    }
    // The shared tail only stores the new write pointer.
    psp_cpu.gpr[PSP_V0] = 0x08A00120;
    kit::call(0x000D76AC, {kCtx});
    EXPECT_EQ(psp_read32(kCtx + GFX_CTX_WRITE), 0x08A00120u);

    // The depth joins: smaller, larger, scale and centre parts already chosen.
    kit::fill(kList, kListSpan, 0xA5);
    psp_write32(kCtx + GFX_CTX_WRITE, kList);
    psp_cpu.gpr[PSP_T0] = kCtx;
    psp_cpu.gpr[PSP_T1] = 5;
    psp_cpu.fpr[3] = 10.5f;
    psp_cpu.fpr[0] = -2.25f;
    // The offset travels as integer bits in a float register and is converted by the routine: 7 +
    // 10.5 gives the centre 17.5.
    psp_cpu.fpr[1] = psp_u2f(7); // the raw offset word
    kit::call(0x000D7DAC, {9});
    EXPECT_EQ(list_kit::words(kList, 4),
              (Words{cmd(0x44, ge_float(-2.25f)), cmd(0x47, ge_float(17.5f)), 0xD6000005, 0xD7000009}));
    // This join does the last arithmetic itself: the scale is 3.0 - 1.0 and the centre 3.0 + 0.5.
    // It continues at kList + 16, where the first join left the write pointer.
    psp_cpu.gpr[PSP_T0] = kCtx;
    psp_cpu.gpr[PSP_V0] = 1;
    psp_cpu.gpr[PSP_T1] = 2;
    psp_cpu.fpr[2] = 3.0f;
    psp_cpu.fpr[3] = 0.5f;
    psp_cpu.fpr[4] = 1.0f;
    kit::call(0x000D7E58);
    EXPECT_EQ(list_kit::words(kList + 16, 4),
              (Words{cmd(0x44, ge_float(2.0f)), cmd(0x47, ge_float(3.5f)), 0xD6000001, 0xD7000002}));
}

// Entries that take a context are given 0 for it; the others depend on the current list.
TEST(MatrixCmdsState, RefusedWithoutAList) {
    expect_all_refused_without_list({
        {0x000D6024, {0, kMatrix}}, {0x000D7608, {0, 2, kMatrix}}, {0x000D66F8, {1, 2, 3, 4}},
        {0x000D679C, {1, 2}},       {0x000D7D60, {0, 1, 2}},       {0x000D7E08, {0, 5}},
        {0x000D67F0, {1, 2}},
    });
}

} // namespace
