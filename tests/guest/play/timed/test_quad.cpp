// The quad drawer: sprite, texture, colour, blend mode, corners, texture
// words, depth and the clip rectangle of the frame part.
#include "timed_kit.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/inline/exports.h"

namespace {

using tk::kOwner;
using tk::kState;

// Runs the guest quad drawer on a planted quad record and checks what it hands to the sprite
// routines. SetUp gives the record, the sprite and the frame part fixed guest addresses and plants
// the return values, so that the allocator yields the sprite and the label search yields the part.
// Two effects copy the corner and clip floats out of guest memory during the call itself. Each
// test then changes an input, draws, and compares these copies, the sprite's fields and the call
// log.
class TimedQuad : public tk::TimedTest {
protected:
    uint32_t Q = 0x08950000, desc = 0x08951000, sprite = 0x08952000, part = 0x08953000;
    std::vector<float> corners, xy, wh;
    void SetUp() override {
        tk::TimedTest::SetUp();
        kit::fill(Q, QD_SIZE, 0);
        kit::fill(sprite, 256, 0);
        psp_write32(desc + 4, 0x7E57);
        psp_write32(Q + QD_TEXTURE, desc);
        psp_write32(Q + QD_COLOUR, 0x80FF8040);
        // Corners are in sixteenths, and the uneven values show the rounding: -17 must give -1,
        // towards zero, where an arithmetic shift would give -2, and 15 must give 0.
        kit::plant16(Q + QD_CORNERS, {(uint16_t)-17, (uint16_t)-16, 15, 16, 32, 48, 0x7FF0, (uint16_t)-32});
        kit::plant16(Q + QD_TEX0, {0x001F, 0xFFFF, 0, 0x0040, 0x0080});
        psp_write32(gfx_bundles::globals::LAYER_TABLE, tk::kBundles);
        psp_write32(kState + play_context::play_state_record::FRAME_OBJECT, tk::object(9));
        kit::plant16(part + gfx_display::child_element::CORNERS, {(uint16_t)-8, 16});
        kit::plant16(part + gfx_display::child_element::CORNER2_X, {328, 4800});
        tk::g_v0[files_cache::SPRITE_ALLOC] = sprite;
        tk::g_v0[gfx_display::FIND_CHILD_BY_LABEL] = part;
        tk::g_effect[gfx_texture::SPRITE_SET_QUAD] = [this](const rk::Call& c) {
            corners.clear();
            for (uint32_t i = 0; i < 12; ++i) corners.push_back(psp_read_f32(c.args[1] + 4 * i));
        };
        tk::g_effect[gfx_texture::SPRITE_SET_CLIP] = [this](const rk::Call& c) {
            xy = {psp_read_f32(c.args[1]), psp_read_f32(c.args[1] + 4)};
            wh = {psp_read_f32(c.args[2]), psp_read_f32(c.args[2] + 4)};
        };
    }
    void draw() { rk::call(TM_QUAD_DRAW, {kOwner, Q}); }
};

TEST_F(TimedQuad, DrawsOneSpriteWithTheRecordsQuad) {
    psp_write16(Q + QD_BLEND, 0x6);
    draw();
    // The log indexes used below rest on this order: entry 3 is the quad call and entry 4 the
    // label search.
    EXPECT_EQ(tk::order(),
              (std::vector<uint32_t>{files_cache::SPRITE_ALLOC, inlined::SET_FLAGS32, gfx_texture::SPRITE_SET_TEXTURE, gfx_texture::SPRITE_SET_QUAD,
                                                  gfx_display::FIND_CHILD_BY_LABEL, gfx_texture::SPRITE_SET_CLIP}));
    EXPECT_EQ(rk::g_log[0].args[0], files_cache::globals::SPRITE_POOL);
    EXPECT_EQ(psp_read32(sprite + gfx_texture::sprite::FLAGS), 0x300u);
    EXPECT_EQ(rk::g_log[1].args[0], sprite);
    EXPECT_EQ(rk::g_log[1].args[1], 0x8u);
    EXPECT_EQ(rk::g_log[1].args[2], 1u);
    EXPECT_EQ(rk::g_log[2].args[1], 0x7E57u);
    EXPECT_EQ(rk::g_log[2].args[2], 0u);
    EXPECT_EQ(psp_read32(sprite + gfx_texture::sprite::COLOUR), 0x80FF8040u);
    EXPECT_EQ(psp_read8(sprite + gfx_texture::sprite::BLEND), 1u);
    EXPECT_EQ(corners, (std::vector<float>{-1, -1, 0, 0, 1, 0, 2, 3, 0, 2047, -2, 0}));
    // Words 0, 1, 2, 3 from +32, +34, +40, +38.
    EXPECT_EQ(rk::g_log[3].args[2], 1u);
    // 0xFFFF / 16 = 4095, so the texture words are unsigned, unlike the corners.
    EXPECT_EQ(rk::g_log[3].args[3], 4095u);
    EXPECT_EQ(rk::g_log[3].args[4], 8u);
    EXPECT_EQ(rk::g_log[3].args[5], 4u);
    EXPECT_EQ(psp_read_f32(sprite + gfx_texture::sprite::DEPTH), 18432.0f);
    const std::array<uint32_t, 4> search = {tk::kBundles, tk::object(9), 0x201, 1};
    EXPECT_EQ((std::array<uint32_t, 4>{rk::g_log[4].args[0], rk::g_log[4].args[1], rk::g_log[4].args[2], rk::g_log[4].args[3]}), search);
    EXPECT_EQ(xy, (std::vector<float>{0.0f, 1.0f}));
    // Each edge is divided before the subtraction: 328 / 16 is 20 and -8 / 16 is 0, which gives a
    // width of 20, where (328 + 8) / 16 would give 21. The height is 300 - 1.
    EXPECT_EQ(wh, (std::vector<float>{20.0f, 299.0f}));
}

TEST_F(TimedQuad, BlendModes) {
    // Bit 0x2 wins over 0x4, since 0x6 gives mode 1. The step from mode 2 to mode 0 on the same
    // sprite shows that 0 is really written.
    for (auto [bits, mode] : {std::pair{0x6u, 1u}, std::pair{0x4u, 2u}, std::pair{0x1u, 0u}, std::pair{0x2u, 1u}}) {
        psp_write16(Q + QD_BLEND, bits);
        draw();
        EXPECT_EQ(psp_read8(sprite + gfx_texture::sprite::BLEND), mode) << bits;
    }
}

TEST_F(TimedQuad, NothingWithoutTextureOrSpriteAndUnclippedWithoutTheFramePart) {
    psp_write32(Q + QD_TEXTURE, 0);
    draw();
    // The texture is tested before the allocation, so a record without one takes no sprite.
    EXPECT_TRUE(rk::g_log.empty());
    psp_write32(Q + QD_TEXTURE, desc);
    tk::g_v0[files_cache::SPRITE_ALLOC] = 0;
    draw();
    EXPECT_EQ(tk::order(), std::vector<uint32_t>{files_cache::SPRITE_ALLOC});
    rk::g_log.clear();
    tk::g_v0[files_cache::SPRITE_ALLOC] = sprite;
    tk::g_v0[gfx_display::FIND_CHILD_BY_LABEL] = 0;
    draw();
    EXPECT_EQ(rk::calls_to(gfx_texture::SPRITE_SET_QUAD).size(), 1u);
    EXPECT_TRUE(rk::calls_to(gfx_texture::SPRITE_SET_CLIP).empty());
}

} // namespace
