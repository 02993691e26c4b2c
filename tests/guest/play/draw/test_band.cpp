// The scrolling band: its set-up, speed selection, the loop of its tile
// positions, the vertical window, the sprite placement, and its leaving,
// against recording fakes for the sprite calls, the point transform and the
// scroll rate.
#include "draw_kit.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/inline/exports.h"
#include "guest/play/scene/exports.h"

namespace {

using dk::kRd;
using dk::kState;

constexpr uint32_t kOwner = 0x0970C000, kSprites = 0x09A00000;

class Band : public ::testing::Test {
protected:
    void SetUp() override {
        dk::setup();
        g_next = 0;
        g_src_y.clear();
        kit::plant32(play_scene::globals::SUBOBJECT_SLOT_5, {dk::object(kOwner)});
        kit::plant16(kOwner + play_timed::timed_object_owner::CLIP, {160, 320, 0, 0, 4000, 2000});
        psp_write32(kState + play_context::play_state_record::FIELD_OBJECTS, dk::object(0x09700000));
        psp_write_f32(0x09700000 + gfx_display::display_object::SCALE, 1.0f);
        psp_write_f32(0x09700000 + gfx_display::display_object::SCALE_Y, 2.0f);
        psp_write_f32(data_progress::globals::TIME_FACTOR, 1.0f);
        psp_write32(kRd + RD_TEXTURE_KEY, 0x7E47);
        for (uint32_t r = 0; r < 12; ++r) kit::plant_f32(BAND_SPEEDS + 16 * r, {1.0f + (float)r});
        dk::answer(files_cache::SPRITE_ALLOC, [](const dk::Call&) { return kSprites + 0x100 * g_next++; });
        for (uint32_t a : {gfx_texture::SPRITE_SET_TEXTURE, gfx_texture::SPRITE_SET_RECT, inlined::SET_FLAGS32,
                           gfx_texture::SPRITE_SET_CLIP}) dk::silent(a);
        // The identity transform; the rate 1.0 makes a step of 16.
        dk::answer(gfx_bundles::TRANSFORM_POINT, [](const dk::Call& c) {
            g_src_y.push_back(psp_read_f32(c.args[2] + 4));
            for (uint32_t i = 0; i < 12; i += 4) psp_write_f32(c.args[0] + i, psp_read_f32(c.args[2] + i));
            return 0u;
        });
        kit::fake(play_scene::SCROLL_RATE, 0,
                  [] { dk::record(play_scene::SCROLL_RATE); g_speed = psp_cpu.fpr[12]; psp_cpu.fpr[0] = 1.0f; });
    }
    static void on(bool b) { psp_write32(kState + PSR_FLAG_WORDS, b ? 0x40000000u : 0u); }
    static void run() { dk::call(0x00073BFC, {kRd}); }
    static uint32_t pos(uint32_t k) { return psp_read32(kRd + 272 + 72 * k + 68); }
    static uint32_t sprite(uint32_t k) { return psp_read32(kRd + 336 + 72 * k); }
    static inline uint32_t g_next = 0;
    static inline float g_speed = 0.0f;
    static inline std::vector<float> g_src_y;
};

TEST_F(Band, SetUpFromIdleAndDrawsAtOnce) {
    kit::fill(kRd + 200, 600, 0xCC);
    psp_write32(kRd + 800, 0x7E47);
    on(true);
    run();
    EXPECT_EQ(psp_read32(kRd + RD_BAND_STATE), 1u);
    const auto alloc = dk::calls_to(files_cache::SPRITE_ALLOC);
    ASSERT_EQ(alloc.size(), 6u);
    for (uint32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(sprite(k), kSprites + 0x100 * k);
        EXPECT_EQ((int32_t)pos(k), -1904 * (int32_t)(k / 2 + 1) + 16) << k;
        EXPECT_EQ(psp_read16(kRd + 272 + 72 * k + 16), 1808u + 2048u * (k % 2));
    }
    const auto tex = dk::calls_to(gfx_texture::SPRITE_SET_TEXTURE);
    ASSERT_EQ(tex.size(), 6u);
    EXPECT_EQ(tex[5].args[1], 0x7E47u);
    EXPECT_EQ(psp_read32(kRd + 204), 0xFFFFFFFFu);
    EXPECT_EQ(psp_read16(kRd + 208), 481u);
    EXPECT_EQ(psp_read16(kRd + 210), 0u);
    EXPECT_EQ(psp_read32(kRd + 212), 57u);
    EXPECT_EQ(psp_read32(kRd + 216), 0u);
    EXPECT_EQ(psp_read32(kRd + 784), 0u); // the whole area was cleared
    // All tiles lie above the window: every corner is clamped to its top.
    for (float y : g_src_y) {
        EXPECT_EQ(y, 256.0f);
    }
    EXPECT_EQ(dk::calls_to(gfx_texture::SPRITE_SET_RECT).size(), 6u);
    // A second frame makes nothing new.
    run();
    EXPECT_EQ(dk::calls_to(files_cache::SPRITE_ALLOC).size(), 6u);
}

TEST_F(Band, SpeedFromTheSettingAndTheFlags) {
    struct Row { int16_t setting; uint32_t flags; float base_row0; float want; };
    for (const Row& c : {Row{0, 0, 1.0f, 1.0f}, Row{-3, 0, 1.0f, 1.0f}, Row{13, 0, 1.0f, 1.0f}, Row{12, 0, 1.0f, 12.0f},
                         Row{3, 0, 1.0f, 3.0f}, Row{1, 0, 0.25f, 0.5f}, Row{1, 0x02000000, 0.25f, 1.0f},
                         Row{3, 0x06000000, 1.0f, 12.0f}, Row{2, 0x04000000, 1.0f, 8.0f}, Row{2, 0x08000000, 1.0f, 1.0f},
                         Row{12, 0x12000000, 1.0f, 0.5f}, Row{2, 0x14000000, 1.0f, 0.5f}, Row{1, 0x08000000, 0.5f, 0.5f}}) {
        SetUp();
        kit::plant_f32(BAND_SPEEDS, {c.base_row0});
        psp_write16(dk::kConfig + PCR_BAND_SPEED, (uint16_t)c.setting);
        psp_write32(kState + PSR_FLAG_WORDS, 0x40000000u | c.flags);
        run();
        EXPECT_EQ(g_speed, c.want) << c.setting << " " << std::hex << c.flags;
        EXPECT_EQ(dk::calls_to(play_scene::SCROLL_RATE).at(0).args[0], kOwner);
    }
}

TEST_F(Band, PositionsLoopAndCornersStayInTheWindow) {
    on(true);
    run();
    struct Row { int32_t before, after; };
    for (const Row& c : {Row{3823, 3839}, Row{3824, -1872}, Row{5000, 5016 - 5712}, Row{-100, -84}}) {
        psp_write32(kRd + 272 + 68, (uint32_t)c.before);
        run();
        EXPECT_EQ((int32_t)pos(0), c.after) << c.before;
    }
    // Corner 0 (y 0 in the template) 17 above the window: y 256, v raised by 17.
    psp_write32(kRd + 272 + 68, (uint32_t)(239 - 16));
    g_src_y.clear();
    dk::g_log.clear();
    run();
    EXPECT_EQ(g_src_y.at(0), 256.0f);      // corner 0: 239 clamped
    EXPECT_EQ(g_src_y.at(1), 239.0f + 1904.0f); // corner 1: inside
    const auto rect = dk::calls_to(gfx_texture::SPRITE_SET_RECT);
    ASSERT_GE(rect.size(), 1u);
    EXPECT_EQ(rect[0].args[0], sprite(0));
    EXPECT_EQ(rect[0].args[3], 0u);         // u 0
    EXPECT_EQ(rect[0].t, (std::array<uint32_t, 3>{1, 128, 118})); // v 17 -> 1 texel row, 118 high
    // Corner 1 (y 1904) past the bottom: y 3840, v lowered by the excess.
    psp_write32(kRd + 272 + 68, (uint32_t)(1937 - 16));
    g_src_y.clear();
    run();
    EXPECT_EQ(g_src_y.at(1), 3840.0f);
    EXPECT_EQ(g_src_y.at(0), 1937.0f);
}

TEST_F(Band, SpritePlacementAndClip) {
    on(true);
    run();
    psp_write32(kRd + 272 + 68, (uint32_t)(1000 - 16));
    kit::plant16(kOwner + play_timed::timed_object_owner::CLIP, {4000, 320, 0, 0, 160, 2000}); // x1 < x0
    dk::g_log.clear();
    run();
    EXPECT_EQ(psp_read32(sprite(0) + gfx_texture::sprite::COLOUR), 0xFFFFFFFFu);
    EXPECT_EQ(psp_read8(sprite(0) + gfx_texture::sprite::BLEND), 0u);
    EXPECT_EQ(psp_read_f32(sprite(0) + gfx_texture::sprite::POS_Z), 17152.0f);
    const auto clip = dk::calls_to(gfx_texture::SPRITE_SET_CLIP);
    ASSERT_GE(clip.size(), 1u);
    EXPECT_EQ(psp_read_f32(clip[0].args[1]), 10.0f);   // 250 - 240
    EXPECT_EQ(psp_read_f32(clip[0].args[1] + 4), 20.0f);
    EXPECT_EQ(psp_read_f32(clip[0].args[2]), 240.0f);
    EXPECT_EQ(psp_read_f32(clip[0].args[2] + 4), 105.0f);
    const auto shown = dk::calls_to(inlined::SET_FLAGS32);
    ASSERT_GE(shown.size(), 1u);
    EXPECT_EQ(shown[0].args[1], 8u);
    EXPECT_EQ(shown[0].args[2], 1u);
}

TEST_F(Band, LeavingHidesThenReleasesEachGroup) {
    on(true);
    run();
    // Group 0 has scrolled into the window; groups 1 and 2 are still above it.
    psp_write32(kRd + 272 + 68, 1000);
    psp_write32(kRd + 344 + 68, 1000);
    on(false);
    dk::g_log.clear();
    run();
    EXPECT_EQ(psp_read32(kRd + RD_BAND_STATE), 2u);
    const auto hidden = dk::calls_to(inlined::SET_FLAGS32);
    ASSERT_EQ(hidden.size(), 2u); // group 0's tiles are hidden in the same call
    EXPECT_EQ(hidden[0].args[0], sprite(0));
    EXPECT_EQ(hidden[0].args[2], 0u);
    EXPECT_EQ(dk::calls_to(files_cache::SPRITE_FREE).size(), 4u);
    EXPECT_EQ(sprite(2), 0u);
    EXPECT_EQ(sprite(5), 0u);
    EXPECT_TRUE(dk::calls_to(gfx_texture::SPRITE_SET_RECT).empty());
    // Its bottom edge at the window's top is not gone; one unit further up is.
    psp_write32(kRd + 272 + 68, (uint32_t)-1648);
    run();
    EXPECT_NE(sprite(0), 0u);
    EXPECT_EQ(psp_read32(kRd + RD_BAND_STATE), 2u);
    psp_write32(kRd + 272 + 68, (uint32_t)-1649);
    run();
    EXPECT_EQ(psp_read32(kRd + RD_BAND_STATE), 0u);
    for (uint32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(sprite(k), 0u);
    }
    // Idle: nothing at all.
    dk::g_log.clear();
    run();
    EXPECT_TRUE(dk::g_log.empty());
    // The flag back on from idle makes a fresh band.
    on(true);
    run();
    EXPECT_EQ(dk::calls_to(files_cache::SPRITE_ALLOC).size(), 6u);
}

} // namespace
