// Drawing system-font texts: the GE state and transform sequence, the
// layers drawn lowest first with their own palette and image, the skipped
// layers and texts, the filter by scale and the scissor reset.
#include "font_kit.h"

#include <cmath>

using namespace font_kit;

namespace {

struct FontDraw : ::testing::Test {
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(tex_kit::setup()); }
};

using Call = std::pair<uint32_t, std::vector<uint32_t>>;

std::vector<Call> calls() {
    std::vector<Call> out;
    for (const Rec& r : st().log) {
        size_t n = 5;
        switch (r.addr) {
        case MS_PUSH: case MS_IDENTITY: case MS_RESTORE: n = 0; break;
        case DL_ENABLE: case DL_DISABLE: case DL_CLEAR_COLOUR: case DL_CLEAR_STENCIL: case DL_CLEAR_DEPTH:
        case DL_MATERIAL: case MS_TRANSLATE: case MS_ROTATE: case MS_SCALE: n = 1; break;
        case DL_TEX_FILTER: case DL_TEX_FUNC: case DL_TEX_WRAP: case DL_CLUT_LOAD: case kWritebackRangeNid: n = 2; break;
        case DL_ALPHA_FUNC: n = 3; break;
        case DL_SCISSOR: case DL_TEX_MODE: case DL_CLUT_MODE: n = 4; break;
        default: break;
        }
        out.push_back({r.addr, std::vector<uint32_t>(r.args.begin(), r.args.begin() + n)});
    }
    return out;
}

std::vector<Call> expected(std::initializer_list<uint32_t> layers, uint32_t min = 4, uint32_t mag = 0) {
    const uint32_t o = kText;
    std::vector<Call> w = {
        {DL_SCISSOR, {12, 34, 100, 50}}, {DL_ENABLE, {2}}, {DL_TEX_MODE, {4, 0, 0, 0}}, {DL_TEX_FILTER, {min, mag}},
        {DL_TEX_FUNC, {0, 1}}, {DL_TEX_WRAP, {1, 1}}, {DL_ENABLE, {9}}, {DL_ALPHA_FUNC, {6, 0, 0xFF}},
        {DL_ENABLE, {0}}, {DL_BLEND_FUNC, {0, 2, 3, 0, 0}}, {DL_ENABLE, {4}}, {DL_DISABLE, {1}},
        {DL_CLEAR_COLOUR, {0}}, {DL_CLEAR_STENCIL, {0}}, {DL_CLEAR_DEPTH, {0}}, {DL_MATERIAL, {0xFFFFFFFFu}},
        {DL_CLUT_MODE, {2, 0, 0xFF, 0}}, {MS_PUSH, {}}, {MS_IDENTITY, {}}, {MS_TRANSLATE, {o + 392}},
        {MS_ROTATE, {o + 404}}, {MS_SCALE, {o + 416}},
    };
    for (uint32_t l : layers) {
        w.push_back({DL_CLUT_LOAD, {1, kPalettes + 32 * l}});
        w.push_back({DL_TEX_IMAGE, {0, kW, kH, kW, kImages + l * kLayerBytes}});
        for (uint32_t q = 0; q < 4; ++q) w.push_back({MS_DRAW, {4, 0x1E3, 4, 0, o + 512 + 128 * q}});
    }
    w.push_back({MS_RESTORE, {}});
    w.push_back({kWritebackRangeNid, {o + 512, 0x200}});
    w.push_back({DL_SCISSOR, {0, 0, 480, 272}});
    return w;
}

void text(uint32_t layers) {
    make_text(layers);
    kit::plant32(kText + FT_SCISSOR, {12, 34, 100, 50});
}

TEST_F(FontDraw, EnabledLayersLowestFirstWithTheirOwnPaletteAndImage) {
    text(4);
    psp_write32(kText + FT_LAYER_ON + 4, 0); // layer 1 off
    psp_write32(kText + FT_LAYER_ON + 16, 1); // layer 4 on, beyond the count
    const std::vector<uint8_t> before = kit::bytes(kText, 1152);
    const kit::Preserved regs = kit::preserved();
    kit::call(0x3F4C, {kText});
    EXPECT_TRUE(regs == kit::preserved());
    EXPECT_EQ(calls(), expected({0, 2, 3}));
    EXPECT_EQ(kit::bytes(kText, 1152), before); // the text itself is not written
}

TEST_F(FontDraw, NoLayersStillSetsStateAndResetsTheScissor) {
    text(0);
    kit::call(0x3F4C, {kText});
    EXPECT_EQ(calls(), expected({}));
}

TEST_F(FontDraw, TextsNotReadyOrWithoutImagesEmitNothing) {
    for (uint32_t state : {0u, 2u, 3u}) {
        text(1);
        psp_write32(kText + FT_STATE, state);
        kit::call(0x3F4C, {kText});
    }
    text(1);
    psp_write32(kText + FT_IMAGES, 0);
    const kit::Preserved regs = kit::preserved();
    kit::call(0x3F4C, {kText});
    EXPECT_TRUE(regs == kit::preserved());
    EXPECT_TRUE(st().log.empty());
}

TEST_F(FontDraw, FilterFollowsTheScaleOfXAndY) {
    struct Row {
        float x, y, z;
        bool nearest;
    };
    static const Row rows[] = {{1, 1, 5, true}, {1.0001f, 1, 1, false}, {1, NAN, 1, false}, {-1, 1, 1, false}};
    for (const Row& row : rows) {
        st().log.clear();
        text(1);
        kit::plant_f32(kText + FT_SCALE, {row.x, row.y, row.z});
        kit::call(0x3F4C, {kText});
        EXPECT_EQ(calls(), expected({0}, row.nearest ? 4 : 7, row.nearest ? 0 : 1)) << row.x << " " << row.y;
    }
}

// The loop pieces resume from the frame's registers: the layer loop's head
// entered with s1 = layer 1 of 2 draws that layer and finishes the text.
TEST_F(FontDraw, LayerLoopHeadResumesFromItsRegisters) {
    text(2);
    psp_cpu.gpr[PSP_SP] -= 32;
    kit::plant32(psp_cpu.gpr[PSP_SP], {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0});
    psp_cpu.gpr[PSP_S0] = kText;
    psp_cpu.gpr[PSP_S1] = 1;
    psp_cpu.gpr[PSP_S3] = 2;
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    kit::call(0x40DC);
    std::vector<Call> want = expected({1});
    want.erase(want.begin(), want.begin() + 22);
    EXPECT_EQ(calls(), want);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp + 32);
    EXPECT_EQ(psp_cpu.gpr[PSP_S0], 0x11u);
    EXPECT_EQ(psp_cpu.gpr[PSP_S5], 0x16u);
}

} // namespace
