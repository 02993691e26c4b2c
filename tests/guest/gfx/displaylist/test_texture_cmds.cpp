// Texture and palette words: mode, filter, function (with the colour
// doubling read from the context and the pair kept there), wrap, the image
// of one level with its rounded-down size exponents, palette mode and load,
// and the refusal without a list.
#include "list_kit.h"

namespace {

using namespace list_kit;

// The flag makes the function writer set bit 16 of its word, so the pair 2 and 1 gives 0xC9010102
// instead of 0xC9000102.
void doubling_on() { psp_write32(kCtx + GFX_CTX_COLOUR_DOUBLE, 1); }

std::vector<WriterCase> cases() {
    // Image sizes are sent as exponents rounded down, height in the upper byte: 480 and 272 both
    // give 8, hence 0x0808. The level is added to the command, so level 3 turns 0xA8 into 0xAB.
    // Palette mode packs 3 | 2 << 2 into 0x0B, below the mask and the start value. The uncached
    // bit of 0x44000040 is dropped from the load address.
    return {
        {"ModeSwizzled", 0x000D6B58, {5, 0, 0, 1}, {0xC2000001, 0xC3000005, 0xCB000000}},
        {"ModeEveryField", 0x000D6B58, {0x10, 2, 3, 4}, {0xC2020304, 0xC3000010, 0xCB000000}},
        {"ModeInContext", 0x000D81DC, {kCtx, 3, 1, 2, 0}, {0xC2010200, 0xC3000003, 0xCB000000}},
        {"Filter", 0x000D6B94, {1, 0}, {0xC6000001}},
        {"FilterBothFields", 0x000D6B94, {6, 7}, {0xC6000706}},
        {"WrapClampU", 0x000D6C28, {1, 0}, {0xC7000001}},
        {"WrapClampV", 0x000D6C28, {0, 1}, {0xC7000100}},
        {"FunctionDoubled", 0x000D6BC0, {2, 1}, {0xC9010102}, doubling_on},
        {"FunctionPlain", 0x000D6BC0, {0, 0}, {0xC9000000}},
        {"ImageLevel0", 0x000D6D54, {0, 256, 128, 256, 0x04154000},
         {0xA8040100, 0xA0154000, 0xB8000708, 0xCB000000}},
        {"ImageLevel3RoundsDown", 0x000D6D54, {3, 480, 272, 512, 0x09ABCDE0},
         {0xAB090200, 0xA3ABCDE0, 0xBB000808, 0xCB000000}},
        {"ImageOnePixel", 0x000D6D54, {7, 1, 1, 1, 0x08000000}, {0xAF080001, 0xA7000000, 0xBF000000, 0xCB000000}},
        {"PaletteMode", 0x000D6E64, {3, 2, 0xFF, 0x10}, {0xC510FF0B}},
        {"PaletteLoad", 0x000D6EA0, {32, 0x09ABCDE0}, {0xB1090000, 0xB0ABCDE0, 0xC4000020}},
        {"PaletteLoadVideoMemory", 0x000D6EA0, {2, 0x44000040}, {0xB1040000, 0xB0000040, 0xC4000002}},
    };
}

// A separate fixture name keeps these cases apart from other suites built on Writers.
class TextureCmds : public Writers {};
TEST_P(TextureCmds, AppendsExactWords) { run_case(); }
INSTANTIATE_TEST_SUITE_P(All, TextureCmds, ::testing::ValuesIn(cases()), case_name);

TEST(TextureCmdsState, FunctionKeepsItsPairForTheDoublingSwitch) {
    setup_list();
    doubling_on();
    // The context keeps the plain arguments without the doubling bit, so that the switch can
    // rebuild the word either way. The second call replaces the pair, while the flag stays on and
    // still marks its word.
    kit::call(0x000D6BC0, {2, 1});
    EXPECT_EQ(list_kit::ctx_word(4, GFX_CTX_TEX_FUNCTION), 2u);
    EXPECT_EQ(list_kit::ctx_word(4, GFX_CTX_TEX_COMPONENT), 1u);
    kit::call(0x000D6BC0, {4, 0});
    EXPECT_EQ(list_kit::ctx_word(4, GFX_CTX_TEX_FUNCTION), 4u);
    EXPECT_EQ(list_kit::ctx_word(4, GFX_CTX_TEX_COMPONENT), 0u);
    EXPECT_EQ(list_kit::words(kList, 2), (Words{0xC9010102, 0xC9010004}));
}

TEST(TextureCmdsState, RefusedWithoutAList) {
    expect_all_refused_without_list({
        {0x000D6B58, {5, 0, 0, 1}}, {0x000D81DC, {0, 5, 0, 0, 1}}, {0x000D6B94, {1, 1}},
        {0x000D6BC0, {2, 1}},       {0x000D6C28, {1, 1}},          {0x000D6D54, {0, 256, 256, 256, 0x04000000}},
        {0x000D6E64, {3, 0, 0xFF, 0}}, {0x000D6EA0, {32, 0x09000000}},
    });
}

} // namespace
