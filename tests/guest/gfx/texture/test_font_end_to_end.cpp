// One system-font text end to end: rendered into its colour layer through
// a fake font service, drawn by the text drawing through the real
// display-list library and matrix stack, interpreted by the runtime's GE
// and drawn by the software back-end; the frame buffer must show the
// picture the test computes from the layer's texels and palette.
#include "font_kit.h"

#include "guest/gfx/displaylist/displaylist.h"
#include "guest/gfx/matrix/matrix.h"

#include "graphics/ge.h"
#include "graphics/render.h"

#include <cmath>

using namespace font_kit;

namespace {

constexpr uint32_t kStartUp = 0x000D4A98, kListStart = 0x000D4BD4, kListFinish = 0x000D58C4,
                   kListSend = 0x000D5148, kSync = 0x000D5BEC;
constexpr uint32_t kDrawBuffer = 0x000D5390, kDisplayBuffer = 0x000D5CE4, kDepthBuffer = 0x000D5E60,
                   kDrawBufferWords = 0x000D5E10;
constexpr uint32_t kViewport = 0x000D66F8, kDepthRange = 0x000D679C, kScreenOffset = 0x000D67F0;
constexpr uint32_t kClear = 0x000D66D0;
constexpr uint32_t kMtxInit = 0x000D89E0, kMtxMode = 0x000DC1A0, kMtxOrtho = 0x000D97DC, kMtxView = 0x000D9B7C;
constexpr uint32_t kSuspendIntr = 0x092968F4, kResumeIntr = 0x5F10D406, kCreateFlag = 0x55C20A00,
                   kSetMode = 0x0E20F177, kSetFrameBuf = 0x289D82FE;

constexpr uint32_t kImmediateArea = 0x08B00000, kFrameArea = 0x08B40000, kListSize = 0x10000;
constexpr uint32_t kMatrixBuffer = 0x08B80000, kVectors = 0x08B90000;
constexpr uint32_t kVram = 0x04000000, kStride = 512;
constexpr int kWidth = 480, kHeight = 272;
constexpr uint32_t kClearRgb = 0x00402010;

// 64 pixels per world unit both ways, the origin at pixel (240, 136).
constexpr float kOrtho[6] = {-3.75f, 3.75f, -2.125f, 2.125f, -10.0f, 1000.0f};

uint16_t pack5551(uint32_t rgba) {
    const uint32_t r = rgba & 0xFF, g = (rgba >> 8) & 0xFF, b = (rgba >> 16) & 0xFF, a = rgba >> 24;
    return (uint16_t)((r >> 3) | (g >> 3) << 5 | (b >> 3) << 10 | (a >> 7) << 15);
}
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
        kit::setup();
        kit::fakes().clear();
        kit::call_log().clear();
        st() = State{};
        tex_reset_refusals();
        for (GuestTable t : {guest_gfx_displaylist_table(), guest_gfx_matrix_table(), guest_crt_table(),
                             guest_gfx_texture_table()})
            ASSERT_EQ(psp_register_table(t.rows, t.count), 0) << t.directory;
        psp_ge_init();
        psp_ge_register();
        psp_render_use(&psp_render_software);
        kit::fake_nid(kSuspendIntr, 0x51);
        kit::fake_nid(kResumeIntr, 0);
        kit::fake_nid(kCreateFlag, 1);
        kit::fake_nid(kSetMode, 0);
        kit::fake_nid(kSetFrameBuf, 0);
        fake_heap();
        fake_firmware();
        fake_font();
        kit::plant32(0x000F2C34, {0x0F000000, 0x0C000000});
        kit::plant_str(0x000F20FC, "gfx");
        kit::plant32(GFX_CLOSE_TABLE, {0x000D4E9C, 0x000D4FB0, 0x000D4F5C, 0x000D4ED4, 0x000D4FB0});
        kit::plant32(GFX_SYNC_TABLE, {0x000D5C18, 0x000D5C2C, 0x000D5C34, 0x000D5C4C, 0x000D5C18});
        // States in the numbering the text drawing uses: 0 alpha test, 1 depth
        // test, 2 scissor test, 4 blending, 9 texture mapping.
        kit::plant32(GFX_STATE_TABLE, {0x000D7424, 0x000D7440, 0x000D744C, 0x000D74E4, 0x000D74F0, 0x000D74FC,
                                       0x000D7508, 0x000D7514, 0x000D7520, 0x000D752C, 0x000D7538, 0x000D7544,
                                       0x000D7550, 0x000D755C, 0x000D7568, 0x000D7574, 0x000D7580, 0x000D758C,
                                       0x000D7598, 0x000D75A4, 0x000D75B0, 0x000D75BC});
        kit::fill(0x000F2FA0, 64, 0);
        kit::plant_f32(0x000F2FE0, {1.0f, 0.5f, -0.5f});
        kit::plant_f32(0x000F2FF4, {0.5f, 0.5f});
        kit::plant_f32(MTX_IDENTITY_ONE, {1.0f});
        kit::plant_f32(MTX_ORTHO_ONE, {1.0f, -2.0f});
        kit::plant_f32(MTX_VIEW_ONE, {1.0f});
    }
    static uint32_t call(uint32_t fn, std::initializer_list<uint32_t> args = {}) { return kit::call(fn, args); }
    static uint32_t vec(uint32_t slot, std::initializer_list<float> v) {
        const uint32_t a = kVectors + 16 * slot;
        kit::plant_f32(a, v);
        return a;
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
            kit::plant_f32(kText + FT_VERTICES + 128 * q + 32 * k, {u, v, 0, 0, 1, u, -v * 0.5f, 0});
        }
    kit::plant_str(kString, "Hi<N>ok");
    call(0x4530, {kText, kString, 2, 1});
    ASSERT_EQ(glyphs().size(), 4u);
    const std::vector<uint8_t> layer = kit::bytes(kImages, kLayerBytes);

    ASSERT_EQ(call(kStartUp), 0u);
    ASSERT_EQ(call(kListStart, {0, kImmediateArea, kListSize}), 0u);
    call(kDrawBuffer, {1, 0, kStride});
    call(kDisplayBuffer, {480, 272, 0x44000, kStride});
    call(kDepthBuffer, {0x88000, kStride});
    call(kScreenOffset, {1808, 1912});
    ASSERT_LT((int32_t)call(kListFinish), 0x1000);
    call(kSync, {0, 0});
    call(kMtxInit, {kMatrixBuffer, 4, 4, 32, 4});

    ASSERT_EQ(call(kListStart, {4, kFrameArea, kListSize}), 0u);
    call(kDrawBufferWords, {1, 0, kStride});
    call(kViewport, {2048, 2048, 480, 272});
    call(kDepthRange, {65535, 0});
    call(0x000D669C, {0xFF000000u | kClearRgb});
    call(0x000D66B0, {0});
    call(0x000D66C0, {0});
    call(kClear, {0x17});
    call(kMtxMode, {1});
    call(0x000D8BDC);
    call(kMtxView, {vec(0, {0, 0, 5}), vec(1, {0, 0, 0}), vec(2, {0, 1, 0})});
    call(kMtxMode, {0});
    call(0x000D8BDC);
    for (int i = 0; i < 6; ++i) psp_cpu.fpr[12 + i] = kOrtho[i];
    call(kMtxOrtho);
    call(kMtxMode, {2});
    call(0x3F4C, {kText});
    const uint32_t bytes = call(kListFinish);
    ASSERT_GT(bytes, 0u);
    ASSERT_LT(bytes, kListSize);
    ASSERT_EQ(call(kListSend, {0, kFrameArea, 0, 0, 0}), 0u);
    EXPECT_EQ(call(kSync, {0, 0}), 0u);

    std::vector<uint16_t> want((size_t)kWidth * kHeight, pack5551(kClearRgb));
    int texels = 0;
    for (int j = 0; j < kH; ++j)
        for (int i = 0; i < kW; ++i) {
            const uint32_t b = layer[(size_t)j * (kW / 2) + i / 2];
            const uint32_t c = (i & 1) ? b >> 4 : b & 0xF;
            if (c == 0) continue;
            ++texels;
            want[(size_t)(136 + j) * kWidth + 240 + i] = pack5551(rgba8888(entry(c)));
        }
    EXPECT_EQ(texels, 4 * kGlyphW * kGlyphH);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint16_t got = (uint16_t)psp_read16(kVram + 2 * (uint32_t)(x + y * (int)kStride));
            const uint16_t w = want[(size_t)y * kWidth + x];
            if (got != w && ++wrong <= 8)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): 0x" << std::hex << got << " instead of 0x" << w;
        }
    EXPECT_EQ(wrong, 0);
}

} // namespace
