// One system-font text end to end: rendered into its colour layer through
// a fake font service, drawn by the text drawing through the real
// display-list library and matrix stack, interpreted by the runtime's GE
// and drawn by the software back-end; the frame buffer must show the
// picture the test computes from the layer's texels and palette.
#include "font_kit.h"

#include "guest/gfx/scene_kit.h"
#include "guest/gfx/displaylist/exports.h"
#include "guest/gfx/matrix/exports.h"

using namespace font_kit;
using namespace scene_kit;

namespace {

constexpr uint32_t kClearRgb = 0x00402010;

// 64 pixels per world unit both ways, the origin at pixel (240, 136).
constexpr float kOrtho[6] = {-3.75f, 3.75f, -2.125f, 2.125f, -10.0f, 1000.0f};

// Palette entry c (4444): opaque, its own colour; entry 0 clear.
uint16_t entry(uint32_t c) {
    return c == 0 ? 0 : (uint16_t)(0xF000 | (c / 2) << 8 | (15 - c) << 4 | c);
}
uint32_t rgba8888(uint16_t e) {
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) out |= ((e >> (4 * k)) & 0xFu) * 17u << (8 * k);
    return out;
}

class FontEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_state();
        ASSERT_NO_FATAL_FAILURE(register_tables({guest_gfx_displaylist_table(), guest_gfx_matrix_table(),
                                                 guest_crt_table(), guest_gfx_texture_table()}));
        use_software_ge();
        fake_heap();
        fake_firmware();
        fake_font();
        // States in the numbering the text drawing uses.
        plant_module_data(kDrawingStates);
    }
};

TEST_F(FontEndToEnd, ARenderedTextDrawsItsLayerThroughTheGe) {
    psp_ge_set_async(0);
    // The text: one 64 x 32 layer, its palette, and four strips of eight
    // texel rows each, the layer's top-left corner at the world origin.
    make_text(1);
    for (uint32_t c = 0; c < 16; ++c) kit::plant16(kPalettes + 2 * c, {entry(c)});
    for (uint32_t q = 0; q < 4; ++q)
        for (uint32_t k = 0; k < 4; ++k) {
            const float u = (float)(k & 1), v = (float)(q + (k >> 1)) / 4.0f;
            kit::plant_f32(kText + sys::text_surface::VERTICES + 128 * q + 32 * k, {u, v, 0, 0, 1, u, -v * 0.5f, 0});
        }
    kit::plant_str(kString, "Hi<N>ok");
    call(0x4530, {kText, kString, 2, 1});
    ASSERT_EQ(glyphs().size(), 4u);
    const std::vector<uint8_t> layer = kit::bytes(kImages, kLayerBytes);

    ASSERT_NO_FATAL_FAILURE(start_up());
    call(gfx_matrix::INIT, {kMatrixBuffer, 4, 4, 32, 4});

    ASSERT_EQ(call(gfx_displaylist::LIST_START, {4, kFrameArea, kListSize}), 0u);
    frame_set_up(kClearRgb, 0);
    camera(kOrtho);
    call(0x3F4C, {kText});
    const uint32_t bytes = call(gfx_displaylist::LIST_FINISH);
    ASSERT_GT(bytes, 0u);
    ASSERT_LT(bytes, kListSize);
    ASSERT_EQ(call(gfx_displaylist::LIST_SEND, {0, kFrameArea, 0, 0, 0}), 0u);
    EXPECT_EQ(call(gfx_displaylist::SYNC, {0, 0}), 0u);

    Picture want;
    want.fill(0, 0, kWidth, kHeight, pack5551(kClearRgb));
    int texels = 0;
    for (int j = 0; j < kH; ++j)
        for (int i = 0; i < kW; ++i) {
            const uint32_t b = layer[(size_t)j * (kW / 2) + i / 2];
            const uint32_t c = (i & 1) ? b >> 4 : b & 0xF;
            if (c == 0) continue;
            ++texels;
            want.at(240 + i, 136 + j) = pack5551(rgba8888(entry(c)));
        }
    EXPECT_EQ(texels, 4 * kGlyphW * kGlyphH);
    expect_picture(want);
}

} // namespace
