// Drawing system-font texts: the GE state and transform sequence, the
// layers drawn lowest first with their own palette and image, the skipped
// layers and texts, the filter by scale and the scissor reset.
#include "font_kit.h"
#include "guest/gfx/displaylist/exports.h"
#include "guest/gfx/matrix/exports.h"

#include <cmath>

using namespace font_kit;

namespace {

struct FontDraw : ::testing::Test {
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(tex_kit::setup()); }
};

using Call = std::pair<uint32_t, std::vector<uint32_t>>;

// Turns the log into addresses with argument lists. A record can hold more arguments than the
// function takes, so each is cut to its count; leftover register values would otherwise make equal
// calls differ. BLEND_FUNC, TEX_IMAGE and DRAW keep the five, and a newly logged function with
// fewer arguments needs its own case.
std::vector<Call> calls() {
    std::vector<Call> out;
    for (const Rec& r : st().log) {
        size_t n = 5;
        switch (r.addr) {
        case gfx_matrix::PUSH: case gfx_matrix::LOAD_IDENTITY: case gfx_matrix::POP: n = 0; break;
        case gfx_displaylist::ENABLE: case gfx_displaylist::DISABLE: case gfx_displaylist::SET_CLEAR_COLOUR: case gfx_displaylist::SET_CLEAR_DEPTH: case gfx_displaylist::SET_CLEAR_STENCIL:
        case gfx_displaylist::SET_COLOUR: case gfx_matrix::TRANSLATE: case gfx_matrix::ROTATE: case gfx_matrix::SCALE: n = 1; break;
        case gfx_displaylist::TEX_FILTER: case gfx_displaylist::TEX_FUNC: case gfx_displaylist::TEX_WRAP: case gfx_displaylist::CLUT_LOAD: case kWritebackRangeNid: n = 2; break;
        case gfx_displaylist::ALPHA_FUNC: n = 3; break;
        case gfx_displaylist::SCISSOR: case gfx_displaylist::TEX_MODE: case gfx_displaylist::CLUT_MODE: n = 4; break;
        default: break;
        }
        out.push_back({r.addr, std::vector<uint32_t>(r.args.begin(), r.args.begin() + n)});
    }
    return out;
}

// The whole call sequence of one draw: 22 state and transform calls, six for each listed layer and
// three to close, so {0, 2, 3} gives 22 + 18 + 3 = 43. Layers are pushed in the order given.
std::vector<Call> expected(std::initializer_list<uint32_t> layers, uint32_t min = 4, uint32_t mag = 0) {
    const uint32_t o = kText;
    std::vector<Call> w = {
        {gfx_displaylist::SCISSOR,
         {12, 34, 100, 50}}, {gfx_displaylist::ENABLE, {2}}, {gfx_displaylist::TEX_MODE, {4, 0, 0, 0}}, {gfx_displaylist::TEX_FILTER, {min, mag}},
        {gfx_displaylist::TEX_FUNC,
         {0, 1}}, {gfx_displaylist::TEX_WRAP, {1, 1}}, {gfx_displaylist::ENABLE, {9}}, {gfx_displaylist::ALPHA_FUNC, {6, 0, 0xFF}},
        {gfx_displaylist::ENABLE,
         {0}}, {gfx_displaylist::BLEND_FUNC, {0, 2, 3, 0, 0}}, {gfx_displaylist::ENABLE, {4}}, {gfx_displaylist::DISABLE, {1}},
        {gfx_displaylist::SET_CLEAR_COLOUR,
         {0}}, {gfx_displaylist::SET_CLEAR_DEPTH, {0}}, {gfx_displaylist::SET_CLEAR_STENCIL, {0}}, {gfx_displaylist::SET_COLOUR, {0xFFFFFFFFu}},
        {gfx_displaylist::CLUT_MODE,
         {2, 0, 0xFF, 0}}, {gfx_matrix::PUSH, {}}, {gfx_matrix::LOAD_IDENTITY, {}}, {gfx_matrix::TRANSLATE, {o + 392}},
        {gfx_matrix::ROTATE, {o + 404}}, {gfx_matrix::SCALE, {o + 416}},
    };
    for (uint32_t l : layers) {
        // A palette takes 32 bytes, so layer 2 reads kPalettes + 64 and its image starts at
        // kImages + 2 * kLayerBytes.
        w.push_back({gfx_displaylist::CLUT_LOAD, {1, kPalettes + 32 * l}});
        w.push_back({gfx_displaylist::TEX_IMAGE, {0, kW, kH, kW, kImages + l * kLayerBytes}});
        // Four strips of 128 bytes of vertices follow one another, at offsets 512, 640, 768 and
        // 896. Every layer draws these same vertices.
        for (uint32_t q = 0; q < 4; ++q) w.push_back({gfx_matrix::DRAW, {4, 0x1E3, 4, 0, o + 512 + 128 * q}});
    }
    w.push_back({gfx_matrix::POP, {}});
    // The GE reads memory, not the CPU cache. 0x200 bytes are the 4 * 128 of the strips, so the
    // range covers exactly the vertices drawn.
    w.push_back({kWritebackRangeNid, {o + 512, 0x200}});
    w.push_back({gfx_displaylist::SCISSOR, {0, 0, 480, 272}});
    return w;
}

// The clip rectangle matches the first scissor call in expected(); change both together.
void text(uint32_t layers) {
    make_text(layers);
    kit::plant32(kText + sys::text_surface::CLIP, {12, 34, 100, 50});
}

TEST_F(FontDraw, EnabledLayersLowestFirstWithTheirOwnPaletteAndImage) {
    text(4);
    psp_write32(kText + sys::text_surface::SHOW + 4, 0); // layer 1 off
    psp_write32(kText + sys::text_surface::SHOW + 16, 1); // layer 4 on, beyond the count
    // Taken after the two flag writes, so that the comparison below sees only what the draw itself
    // would change.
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
        psp_write32(kText + sys::text_surface::STATE, state);
        kit::call(0x3F4C, {kText});
    }
    // A fresh text, so that the missing image pointer is the only reason left to refuse. The log
    // is checked once, after all four calls.
    text(1);
    psp_write32(kText + sys::text_surface::PIXELS, 0);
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
    // Only x and y of exactly 1 give the pair 4, 0; the z of 5 in the first row does not count.
    // NAN compares unequal to 1 and so takes the pair 7, 1, as do 1.0001 and -1.
    static const Row rows[] = {{1, 1, 5, true}, {1.0001f, 1, 1, false}, {1, NAN, 1, false}, {-1, 1, 1, false}};
    for (const Row& row : rows) {
        st().log.clear();
        text(1);
        kit::plant_f32(kText + sys::text_surface::SCALE, {row.x, row.y, row.z});
        kit::call(0x3F4C, {kText});
        EXPECT_EQ(calls(), expected({0}, row.nearest ? 4 : 7, row.nearest ? 0 : 1)) << row.x << " " << row.y;
    }
}

// The loop pieces resume from the frame's registers: the layer loop's head
// entered with s1 = layer 1 of 2 draws that layer and finishes the text.
TEST_F(FontDraw, LayerLoopHeadResumesFromItsRegisters) {
    text(2);
    // Builds by hand the 32-byte frame that the loop's exit path unwinds: the first word must come
    // back in s0 and the sixth in s5, with sp raised by 32.
    psp_cpu.gpr[PSP_SP] -= 32;
    kit::plant32(psp_cpu.gpr[PSP_SP], {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0});
    psp_cpu.gpr[PSP_S0] = kText;
    psp_cpu.gpr[PSP_S1] = 1;
    psp_cpu.gpr[PSP_S3] = 2;
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    kit::call(0x40DC);
    std::vector<Call> want = expected({1});
    // Entering at the loop head skips the 22 set-up calls, which leaves six for layer 1 and the
    // three closing ones.
    want.erase(want.begin(), want.begin() + 22);
    EXPECT_EQ(calls(), want);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp + 32);
    EXPECT_EQ(psp_cpu.gpr[PSP_S0], 0x11u);
    EXPECT_EQ(psp_cpu.gpr[PSP_S5], 0x16u);
}

} // namespace
