// The game's graphics interface end to end: the display-list library and the
// matrix stack, registered as the game registers them, write their lists
// into guest memory; the runtime's GE interprets them and the software
// back-end draws into video memory. Start-up runs as the game's system
// layer does it, and each test compares the frame buffer with the picture
// it computes from the drawing it asked for: a clear, a textured sprite, a
// strip transformed through the game's orthographic projection and view
// matrix, and an immediate list that the GE follows through its stall
// address as it is written.
#include "guest/gfx/scene_kit.h"
#include "guest/gfx/displaylist/exports.h"
#include "guest/gfx/matrix/exports.h"

#include <cmath>

namespace {

using namespace scene_kit;

// The library's entries beyond the shared ones.
constexpr uint32_t kTexMode = 0x000D6B58, kTexFilter = 0x000D6B94, kTexFunction = 0x000D6BC0,
                   kTexWrap = 0x000D6C28, kTexImage = 0x000D6D54;

// The render-state numbers this test plants in the module's table.
constexpr uint32_t kStateTexture = 8;

constexpr uint32_t kTexels = 0x08BA0000;

// ---- the scene -------------------------------------------------------------------------

constexpr uint32_t kClearRgb = 0x00203040;  // stencil 1 gives its alpha bit
constexpr uint32_t kStripColour = 0xFF08F880;
constexpr uint32_t kSpriteColour = 0xFFFFFFFF;

// The sprite: 8 x 8 texels drawn 4:1 at (16, 24).
constexpr int kSpriteX = 16, kSpriteY = 24, kSpriteScale = 4, kTexSize = 8;

uint32_t texel(int i, int j) { return 0xFF880000u | (uint32_t)(j * 32) << 8 | (uint32_t)(i * 32); }

// The strip: the unit square scaled, turned a quarter about z and moved.
constexpr float kStripScale[3] = {0.5f, 1.065f, 1.0f};
constexpr float kStripTurn[3] = {0.0f, 0.0f, 1.5707964f};
constexpr float kStripMove[3] = {-1.25f, 0.25f, 0.0f};

// The game's projection and view: eye (0, 0, 5) looking at the origin, the
// ortho box 7.5 x 4.26, the viewport centred at 2048 and the screen offset
// that puts the centre at pixel (240, 136).
constexpr float kOrthoBounds[6] = {-3.75f, 3.75f, -2.13f, 2.13f, -10.0f, 1000.0f};

// A world point's pixel as the GE rounds it; computed on the host in
// double precision, independently of the guest's matrices.
int pixel_x(double wx) { return (int)std::floor(240.0 + 240.0 * (wx / 3.75) + 0.5); }
int pixel_y(double wy) { return (int)std::floor(136.0 - 136.0 * (wy / 2.13) + 0.5); }

class GfxEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        kit::setup();
        ASSERT_NO_FATAL_FAILURE(
            register_tables({guest_gfx_displaylist_table(), guest_gfx_matrix_table(), guest_crt_table()}));
        use_software_ge();
        plant_module_data(kListStates);
    }

    // The system layer's start-up: library, immediate list with the three
    // buffers and the screen offset, synchronisation, matrix stacks.
    void start_up() {
        ASSERT_NO_FATAL_FAILURE(scene_kit::start_up());
        call(gfx_matrix::INIT, {kMatrixBuffer, 4, 4, 32, 4});
    }

    // The frame set-up: draw-buffer words, viewport, depth range, the clear
    // and the two matrices, leaving mode 2 selected.
    void frame_set_up() {
        scene_kit::frame_set_up(kClearRgb, 1);
        camera(kOrthoBounds);
    }

    static void textured_sprite() {
        for (int j = 0; j < kTexSize; ++j)
            for (int i = 0; i < kTexSize; ++i) kit::plant32(kTexels + 4 * (uint32_t)(i + kTexSize * j), {texel(i, j)});
        call(kTexMode, {3, 0, 0, 0});
        call(kTexImage, {0, kTexSize, kTexSize, kTexSize, kTexels});
        call(kTexFunction, {3, 1});  // the texel replaces the colour, alpha included
        call(kTexFilter, {0, 0});
        call(kTexWrap, {1, 1});
        call(gfx_displaylist::ENABLE, {kStateTexture});
        sprite(kSpriteX, kSpriteY, kSpriteX + kSpriteScale * kTexSize, kSpriteY + kSpriteScale * kTexSize,
               kSpriteColour, kTexSize, kTexSize);
        call(gfx_displaylist::DISABLE, {kStateTexture});
    }

    // The unit square as a four-vertex strip of float positions, drawn
    // through the matrix stack in mode 2.
    static void transformed_strip() {
        struct StripVertex {
            uint32_t colour;
            float x, y, z;
        };
        const StripVertex v[4] = {{kStripColour, -1, -1, 0}, {kStripColour, 1, -1, 0},
                                  {kStripColour, -1, 1, 0}, {kStripColour, 1, 1, 0}};
        const uint32_t block = call(gfx_displaylist::GET_MEMORY, {sizeof v});
        kit::plant(block, v, sizeof v);
        call(gfx_matrix::PUSH);
        call(gfx_matrix::LOAD_IDENTITY);
        call(gfx_matrix::TRANSLATE, {vec(3, kStripMove)});
        call(gfx_matrix::ROTATE, {vec(4, kStripTurn)});
        call(gfx_matrix::SCALE, {vec(5, kStripScale)});
        call(gfx_matrix::DRAW, {4, (7u << 2) | (3u << 7), 4, 0, block});
        call(gfx_matrix::POP);
    }

    static void expect_open_lists(int32_t kind) { EXPECT_EQ((int32_t)psp_read32(GFX_CURRENT_KIND), kind); }

    // The pictures, built from the drawing asked for.
    static Picture cleared(uint32_t rgb) {
        Picture p;
        p.fill(0, 0, kWidth, kHeight, pack5551(0x80000000u | rgb));
        return p;
    }
    static void add_textured_sprite(Picture& p) {
        for (int j = 0; j < kTexSize; ++j)
            for (int i = 0; i < kTexSize; ++i)
                p.fill(kSpriteX + kSpriteScale * i, kSpriteY + kSpriteScale * j, kSpriteX + kSpriteScale * (i + 1),
                       kSpriteY + kSpriteScale * (j + 1), pack5551(texel(i, j)));
    }
    static void add_strip(Picture& p) {
        // A quarter turn maps the scaled square's x extent onto y and its
        // y extent onto x.
        const double half_x = kStripScale[1], half_y = kStripScale[0];
        const int x0 = pixel_x(kStripMove[0] - half_x), x1 = pixel_x(kStripMove[0] + half_x);
        const int y0 = pixel_y(kStripMove[1] + half_y), y1 = pixel_y(kStripMove[1] - half_y);
        p.fill(x0, y0, x1, y1, pack5551(kStripColour));
    }
};

TEST_F(GfxEndToEnd, AFrameClearsDrawsATexturedSpriteAndATransformedStrip) {
    psp_ge_set_async(0);
    start_up();
    expect_open_lists(-1);

    ASSERT_EQ(call(gfx_displaylist::LIST_START, {4, kFrameArea, kListSize}), 0u);
    frame_set_up();
    textured_sprite();
    transformed_strip();
    const uint32_t bytes = call(gfx_displaylist::LIST_FINISH);
    EXPECT_GT(bytes, 0u);
    EXPECT_LT(bytes, kListSize);
    expect_open_lists(-1);
    // A deferred list reaches the GE only when it is sent.
    expect_picture(Picture{});

    ASSERT_EQ(call(gfx_displaylist::LIST_SEND, {0, kFrameArea, 0, 0, 0}), 0u);
    EXPECT_EQ(call(gfx_displaylist::SYNC, {0, 0}), 0u);

    Picture want = cleared(kClearRgb);
    add_textured_sprite(want);
    add_strip(want);
    expect_picture(want);
    // Every matrix went out before the strip; only the drop after it has
    // flagged the world matrix again.
    for (uint32_t k = 0; k < MTX_MODES; ++k) EXPECT_EQ(psp_read32(mtx_changed_addr(k)), k == 2 ? 1u : 0u) << k;
    EXPECT_EQ(gfx_refusals(GFX_REFUSE_NULL_LIST), 0u);
    EXPECT_EQ(mtx_refusals(MTX_REFUSE_NO_MATRIX), 0u);
}

// The immediate list, with the GE running synchronously or on its worker
// thread: the GE runs exactly up to the stall address, which the draws and
// the finish move.
class ImmediateListEndToEnd : public GfxEndToEnd, public ::testing::WithParamInterface<bool> {};

TEST_P(ImmediateListEndToEnd, TheGeFollowsTheStallAddress) {
    psp_ge_set_async(GetParam() ? 1 : 0);
    start_up();

    ASSERT_EQ(call(gfx_displaylist::LIST_START, {0, kImmediateArea, kListSize}), 0u);
    expect_open_lists(0);
    clear(kClearRgb, 1, 0x17);
    psp_ge_drain();
    expect_picture(Picture{});  // the clear lies past the stall address

    sprite(100, 50, 140, 90, 0xFF0000F8, 0, 0);
    psp_ge_drain();
    Picture want = cleared(kClearRgb);
    want.fill(100, 50, 140, 90, pack5551(0xFF0000F8));
    expect_picture(want);

    // A second clear waits for the next stall-address update, which the
    // finish makes after its closing words.
    clear(0x00F80000, 0, 0x11);
    psp_ge_drain();
    expect_picture(want);
    EXPECT_GT((int32_t)call(gfx_displaylist::LIST_FINISH), 0);
    call(gfx_displaylist::SYNC, {0, 0});
    expect_open_lists(-1);
    // Colour only: every pixel keeps its alpha bit.
    want.fill(0, 0, kWidth, kHeight, pack5551(0x80F80000));
    expect_picture(want);
}

INSTANTIATE_TEST_SUITE_P(GeModes, ImmediateListEndToEnd, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Worker" : "Inline"; });

} // namespace
