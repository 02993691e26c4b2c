// End to end: an object's picture, built by the library's constructors and
// selected by the draw entry, drawn as a sprite through the display-list
// library, the GE and the software back-end, shows its texels.
#include "guest/gfx/displaylist/displaylist.h"
#include "guest/gfx/matrix/matrix.h"

#include "graphics/ge.h"
#include "graphics/render.h"
#include "ge_list.h"
#include "gdata_kit.h"

#include <vector>

namespace {

using namespace gd_kit;

constexpr uint32_t kStartUp = 0x000D4A98, kListStart = 0x000D4BD4, kListFinish = 0x000D58C4,
                   kListSend = 0x000D5148, kSync = 0x000D5BEC, kGetMemory = 0x000D58E0;
constexpr uint32_t kDrawBuffer = 0x000D5390, kDisplayBuffer = 0x000D5CE4, kDepthBuffer = 0x000D5E60,
                   kDrawBufferWords = 0x000D5E10;
constexpr uint32_t kViewport = 0x000D66F8, kDepthRange = 0x000D679C, kScreenOffset = 0x000D67F0;
constexpr uint32_t kEnable = 0x000D5EB4, kDisable = 0x000D5F0C;
constexpr uint32_t kClearColour = 0x000D669C, kClearStencil = 0x000D66B0, kClearDepth = 0x000D66C0,
                   kClear = 0x000D66D0;
constexpr uint32_t kPlainDraw = 0x000D612C;
constexpr uint32_t kSuspendIntr = 0x092968F4, kResumeIntr = 0x5F10D406, kCreateFlag = 0x55C20A00,
                   kSetMode = 0x0E20F177, kSetFrameBuf = 0x289D82FE;
constexpr uint32_t kStateTexture = 8;

constexpr uint32_t kImmediateArea = 0x08B00000, kFrameArea = 0x08B40000, kListSize = 0x10000;
constexpr uint32_t kVram = 0x04000000, kStride = 512;
constexpr int kWidth = 480, kHeight = 272;

uint16_t pack5551(uint32_t rgba) {
    const uint32_t r = rgba & 0xFF, g = (rgba >> 8) & 0xFF, b = (rgba >> 16) & 0xFF, a = rgba >> 24;
    return (uint16_t)((r >> 3) | (g >> 3) << 5 | (b >> 3) << 10 | (a >> 7) << 15);
}

constexpr int kTex = 8, kScale = 4, kX = 40, kY = 32;
uint32_t texel(int i, int j) { return 0xFF000000u | (uint32_t)(i * 32) << 16 | (uint32_t)(j * 32) << 8 | 0x40; }

class GdataEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        gd_kit::setup();
        for (GuestTable t : {guest_gfx_displaylist_table(), guest_gfx_matrix_table(), guest_crt_table()})
            ASSERT_EQ(psp_register_table(t.rows, t.count), 0) << t.directory;
        psp_ge_init();
        psp_ge_register();
        psp_render_use(&psp_render_software);
        kit::fake_nid(kSuspendIntr, 0x51);
        kit::fake_nid(kResumeIntr, 0);
        kit::fake_nid(kCreateFlag, 1);
        kit::fake_nid(kSetMode, 0);
        kit::fake_nid(kSetFrameBuf, 0);
        kit::plant32(0x000F2C34, {0x0F000000, 0x0C000000});
        kit::plant_str(0x000F20FC, "gfx");
        kit::plant32(GFX_CLOSE_TABLE, {0x000D4E9C, 0x000D4FB0, 0x000D4F5C, 0x000D4ED4, 0x000D4FB0});
        kit::plant32(GFX_SYNC_TABLE, {0x000D5C18, 0x000D5C2C, 0x000D5C34, 0x000D5C4C, 0x000D5C18});
        kit::plant32(GFX_STATE_TABLE, {0x000D7424, 0x000D7440, 0x000D74E4, 0x000D74F0, 0x000D74FC, 0x000D7508,
                                       0x000D7514, 0x000D7520, 0x000D752C, 0x000D7538, 0x000D7544, 0x000D7550,
                                       0x000D755C, 0x000D7568, 0x000D7574, 0x000D7580, 0x000D758C, 0x000D7598,
                                       0x000D75A4, 0x000D75B0, 0x000D744C, 0x000D75BC});
        kit::fill(0x000F2FA0, 64, 0);
        kit::plant_f32(0x000F2FE0, {1.0f, 0.5f, -0.5f});
        kit::plant_f32(0x000F2FF4, {0.5f, 0.5f});
        kit::plant_f32(MTX_IDENTITY_ONE, {1.0f});
    }
    static uint32_t call(uint32_t fn, std::initializer_list<uint32_t> args = {}) { return kit::call(fn, args); }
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
    ASSERT_EQ(call(kStartUp), 0u);
    ASSERT_EQ(call(kListStart, {0, kImmediateArea, kListSize}), 0u);
    call(kDrawBuffer, {1, 0, kStride});
    call(kDisplayBuffer, {480, 272, 0x44000, kStride});
    call(kDepthBuffer, {0x88000, kStride});
    call(kScreenOffset, {1808, 1912});
    ASSERT_LT((int32_t)call(kListFinish), 0x1000);
    call(kSync, {0, 0});

    ASSERT_EQ(call(kListStart, {4, kFrameArea, kListSize}), 0u);
    call(kDrawBufferWords, {1, 0, kStride});
    call(kViewport, {2048, 2048, 480, 272});
    call(kDepthRange, {65535, 0});
    call(kClearColour, {0xFF102030});
    call(kClearStencil, {1});
    call(kClearDepth, {0});
    call(kClear, {0x17});
    EXPECT_EQ(call(0xC90D8, {o}), 1u);
    call(kEnable, {kStateTexture});
    const ge_list::ListVertex v[2] = {
        ge_list::lv((int16_t)kX, (int16_t)kY, 0xFFFFFFFF, 0, 0, 0),
        ge_list::lv((int16_t)(kX + kScale * kTex), (int16_t)(kY + kScale * kTex), 0xFFFFFFFF, 0, kTex, kTex)};
    const uint32_t block = call(kGetMemory, {sizeof v});
    kit::plant(block, v, sizeof v);
    call(kPlainDraw, {6, ge_list::LIST_VTYPE, 2, 0, block});
    call(kDisable, {kStateTexture});
    call(kListFinish);
    ASSERT_EQ(call(kListSend, {0, kFrameArea, 0, 0, 0}), 0u);
    EXPECT_EQ(call(kSync, {0, 0}), 0u);

    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint32_t want = 0x80102030;
            if (x >= kX && x < kX + kScale * kTex && y >= kY && y < kY + kScale * kTex)
                want = texel((x - kX) / kScale, (y - kY) / kScale);
            const uint32_t got = psp_read16(kVram + 2 * (uint32_t)(x + y * (int)kStride));
            if (got != pack5551(want) && ++wrong <= 8)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): 0x" << std::hex << got << " instead of 0x"
                              << pack5551(want);
        }
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
