// End to end: an object's picture, built by the library's constructors and
// selected by the draw entry, drawn as a sprite through the display-list
// library, the GE and the software back-end, shows its texels.
#include "gdata_kit.h"
#include "guest/gfx/scene_kit.h"
#include "guest/gfx/displaylist/exports.h"

namespace {

using namespace gd_kit;
using namespace scene_kit;

constexpr uint32_t kStateTexture = 8;

constexpr int kTex = 8, kScale = 4, kX = 40, kY = 32;
uint32_t texel(int i, int j) { return 0xFF000000u | (uint32_t)(i * 32) << 16 | (uint32_t)(j * 32) << 8 | 0x40; }

class GdataEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        gd_kit::setup();
        ASSERT_NO_FATAL_FAILURE(
            register_tables({guest_gfx_displaylist_table(), guest_gfx_matrix_table(), guest_crt_table()}));
        use_software_ge();
        plant_module_data(kListStates);
    }
};

TEST_F(GdataEndToEnd, AnObjectsTexelsReachTheFrameBuffer) {
    // The object and its picture.
    const uint32_t o = call(0xC6C78, {0});
    ASSERT_NE(o, 0u);
    ASSERT_EQ(call(0xCA994, {o, 3, kTex, kTex, 1, 1, 0}), 1u);
    const uint32_t level0 = call(0xC7684, {o, 0, 0});
    ASSERT_NE(level0, 0u);
    for (int j = 0; j < kTex; ++j)
        for (int i = 0; i < kTex; ++i) kit::plant32(level0 + 4 * (uint32_t)(i + kTex * j), {texel(i, j)});
    // Replace, RGBA; nearest filters; clamp.
    kit::plant32(o + GD_TEX_FUNCTION, {3, 1, 0, 0, 1, 1});
    psp_write32(o + GD_STATE, 0xE00);

    psp_ge_set_async(0);
    ASSERT_NO_FATAL_FAILURE(start_up());

    ASSERT_EQ(call(gfx_displaylist::LIST_START, {4, kFrameArea, kListSize}), 0u);
    frame_set_up(0x102030, 1);
    EXPECT_EQ(call(0xC90D8, {o}), 1u);
    call(gfx_displaylist::ENABLE, {kStateTexture});
    sprite(kX, kY, kX + kScale * kTex, kY + kScale * kTex, 0xFFFFFFFF, kTex, kTex);
    call(gfx_displaylist::DISABLE, {kStateTexture});
    call(gfx_displaylist::LIST_FINISH);
    ASSERT_EQ(call(gfx_displaylist::LIST_SEND, {0, kFrameArea, 0, 0, 0}), 0u);
    EXPECT_EQ(call(gfx_displaylist::SYNC, {0, 0}), 0u);

    Picture want;
    want.fill(0, 0, kWidth, kHeight, pack5551(0x80102030));
    for (int y = kY; y < kY + kScale * kTex; ++y)
        for (int x = kX; x < kX + kScale * kTex; ++x) want.at(x, y) = pack5551(texel((x - kX) / kScale, (y - kY) / kScale));
    expect_picture(want);
}

} // namespace
