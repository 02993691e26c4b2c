// The game's graphics interface end to end: the display-list library and the
// matrix stack, registered as the game registers them, write their lists
// into guest memory; the runtime's GE interprets them and the software
// back-end draws into video memory. Start-up runs as the game's system
// layer does it, and each test compares the frame buffer with the picture
// it computes from the drawing it asked for: a clear, a textured sprite, a
// strip transformed through the game's orthographic projection and view
// matrix, and an immediate list that the GE follows through its stall
// address as it is written.
#include "guest/gfx/displaylist/displaylist.h"
#include "guest/gfx/matrix/matrix.h"
#include "guest/register.h"

#include "graphics/ge.h"
#include "graphics/render.h"
#include "ge_list.h"
#include "guest_kit.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// ---- the library's entries ----------------------------------------------------------

constexpr uint32_t kStartUp = 0x000D4A98, kListStart = 0x000D4BD4, kListFinish = 0x000D58C4,
                   kListSend = 0x000D5148, kSync = 0x000D5BEC, kGetMemory = 0x000D58E0;
constexpr uint32_t kDrawBuffer = 0x000D5390, kDisplayBuffer = 0x000D5CE4, kDepthBuffer = 0x000D5E60,
                   kDrawBufferWords = 0x000D5E10;
constexpr uint32_t kViewport = 0x000D66F8, kDepthRange = 0x000D679C, kScreenOffset = 0x000D67F0;
constexpr uint32_t kEnable = 0x000D5EB4, kDisable = 0x000D5F0C;
constexpr uint32_t kClearColour = 0x000D669C, kClearStencil = 0x000D66B0, kClearDepth = 0x000D66C0,
                   kClear = 0x000D66D0;
constexpr uint32_t kTexMode = 0x000D6B58, kTexFilter = 0x000D6B94, kTexFunction = 0x000D6BC0,
                   kTexWrap = 0x000D6C28, kTexImage = 0x000D6D54;
constexpr uint32_t kPlainDraw = 0x000D612C;
constexpr uint32_t kMtxInit = 0x000D89E0, kMtxIdentity = 0x000D8BDC, kMtxMode = 0x000DC1A0,
                   kMtxPush = 0x000DC1F8, kMtxDrop = 0x000DC274, kMtxDraw = 0x000DC370,
                   kMtxTranslate = 0x000DB90C, kMtxScale = 0x000DBA0C, kMtxRotate = 0x000D8C38,
                   kMtxOrtho = 0x000D97DC, kMtxView = 0x000D9B7C;

// Firmware faked here: everything but the GE.
constexpr uint32_t kSuspendIntr = 0x092968F4, kResumeIntr = 0x5F10D406, kCreateFlag = 0x55C20A00,
                   kSetMode = 0x0E20F177, kSetFrameBuf = 0x289D82FE;

// The render-state numbers this test plants in the module's table.
constexpr uint32_t kStateTexture = 8;

// ---- guest memory of the test ------------------------------------------------------

constexpr uint32_t kImmediateArea = 0x08B00000;  // cached: the list start pads it
constexpr uint32_t kFrameArea = 0x08B40000;
constexpr uint32_t kListSize = 0x10000;
constexpr uint32_t kMatrixBuffer = 0x08B80000;  // 2,816 bytes for depths 4, 4, 32, 4
constexpr uint32_t kVectors = 0x08B90000;
constexpr uint32_t kTexels = 0x08BA0000;
constexpr uint32_t kVram = 0x04000000;
constexpr uint32_t kStride = 512;
constexpr int kWidth = 480, kHeight = 272;

// ---- the picture -----------------------------------------------------------------------

// The game's frame-buffer format 1: 5-5-5-1, packed by truncation.
uint16_t pack5551(uint32_t rgba) {
    const uint32_t r = rgba & 0xFF, g = (rgba >> 8) & 0xFF, b = (rgba >> 16) & 0xFF, a = rgba >> 24;
    return (uint16_t)((r >> 3) | (g >> 3) << 5 | (b >> 3) << 10 | (a >> 7) << 15);
}

struct Picture {
    std::vector<uint16_t> px = std::vector<uint16_t>((size_t)kWidth * kHeight, 0);
    void fill(int x0, int y0, int x1, int y1, uint16_t v) {
        for (int y = std::max(y0, 0); y < std::min(y1, kHeight); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, kWidth); ++x) px[(size_t)y * kWidth + x] = v;
    }
};

Picture frame_buffer(uint32_t offset = 0) {
    Picture p;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            p.px[(size_t)y * kWidth + x] = (uint16_t)psp_read16(kVram + offset + 2 * (uint32_t)(x + y * (int)kStride));
    return p;
}

void expect_picture(const Picture& want, uint32_t offset = 0) {
    const Picture got = frame_buffer(offset);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const size_t i = (size_t)y * kWidth + x;
            if (got.px[i] == want.px[i]) continue;
            if (++wrong <= 8) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): 0x" << std::hex << got.px[i] << " instead of 0x"
                              << want.px[i];
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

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
        plant_module_data();
    }

    // What the game's data image holds for the library, as far as the
    // library reads it: tables of entries and the constants of its Parts.
    static void plant_module_data() {
        kit::plant32(0x000F2C34, {0x0F000000, 0x0C000000});                     // initial list
        kit::plant_str(0x000F20FC, "gfx");                                       // event flag name
        kit::plant32(GFX_CLOSE_TABLE, {0x000D4E9C, 0x000D4FB0, 0x000D4F5C, 0x000D4ED4, 0x000D4FB0});
        kit::plant32(GFX_SYNC_TABLE, {0x000D5C18, 0x000D5C2C, 0x000D5C34, 0x000D5C4C, 0x000D5C18});
        kit::plant32(GFX_STATE_TABLE, {0x000D7424, 0x000D7440, 0x000D74E4, 0x000D74F0, 0x000D74FC, 0x000D7508,
                                       0x000D7514, 0x000D7520, 0x000D752C, 0x000D7538, 0x000D7544, 0x000D7550,
                                       0x000D755C, 0x000D7568, 0x000D7574, 0x000D7580, 0x000D758C, 0x000D7598,
                                       0x000D75A4, 0x000D75B0, 0x000D744C, 0x000D75BC});
        kit::fill(0x000F2FA0, 64, 0);                                            // dither table
        kit::plant_f32(0x000F2FE0, {1.0f, 0.5f, -0.5f});                         // tex scale, viewport
        kit::plant_f32(0x000F2FF4, {0.5f, 0.5f});                                // depth factors
        kit::plant_f32(MTX_IDENTITY_ONE, {1.0f});
        kit::plant_f32(MTX_ORTHO_ONE, {1.0f, -2.0f});
        kit::plant_f32(MTX_VIEW_ONE, {1.0f});
    }

    static uint32_t call(uint32_t fn, std::initializer_list<uint32_t> args = {}) { return kit::call(fn, args); }
    static uint32_t vec(uint32_t slot, const float v[3]) {
        const uint32_t a = kVectors + 16 * slot;
        kit::plant_f32(a, {v[0], v[1], v[2]});
        return a;
    }

    // The system layer's start-up: library, immediate list with the three
    // buffers and the screen offset, synchronisation, matrix stacks.
    void start_up() {
        ASSERT_EQ(call(kStartUp), 0u);
        ASSERT_EQ(call(kListStart, {0, kImmediateArea, kListSize}), 0u);
        call(kDrawBuffer, {1, 0, kStride});
        call(kDisplayBuffer, {480, 272, 0x44000, kStride});
        call(kDepthBuffer, {0x88000, kStride});
        call(kScreenOffset, {1808, 1912});
        ASSERT_LT((int32_t)call(kListFinish), 0x1000);
        call(kSync, {0, 0});
        call(kMtxInit, {kMatrixBuffer, 4, 4, 32, 4});
    }

    // The frame set-up: draw-buffer words, viewport, depth range, the clear
    // and the two matrices, leaving mode 2 selected.
    void frame_set_up() {
        call(kDrawBufferWords, {1, 0, kStride});
        call(kViewport, {2048, 2048, 480, 272});
        call(kDepthRange, {65535, 0});
        clear(kClearRgb, 1, 0x17);
        static const float eye[3] = {0, 0, 5}, centre[3] = {0, 0, 0}, up[3] = {0, 1, 0};
        call(kMtxMode, {1});
        call(kMtxIdentity);
        call(kMtxView, {vec(0, eye), vec(1, centre), vec(2, up)});
        call(kMtxMode, {0});
        call(kMtxIdentity);
        for (int i = 0; i < 6; ++i) psp_cpu.fpr[12 + i] = kOrthoBounds[i];
        call(kMtxOrtho);
        call(kMtxMode, {2});
    }

    static void clear(uint32_t rgb, uint32_t stencil, uint32_t flags) {
        call(kClearColour, {0xFF000000u | rgb});
        call(kClearStencil, {stencil});
        call(kClearDepth, {0});
        call(kClear, {flags});
    }

    // Two through-mode corners in a block of the list.
    static void sprite(int x0, int y0, int x1, int y1, uint32_t colour, int u1, int v1) {
        const ge_list::ListVertex v[2] = {ge_list::lv((int16_t)x0, (int16_t)y0, colour, 0, 0, 0),
                                          ge_list::lv((int16_t)x1, (int16_t)y1, colour, 0, (uint16_t)u1,
                                                      (uint16_t)v1)};
        const uint32_t block = call(kGetMemory, {sizeof v});
        kit::plant(block, v, sizeof v);
        call(kPlainDraw, {6, ge_list::LIST_VTYPE, 2, 0, block});
    }

    static void textured_sprite() {
        for (int j = 0; j < kTexSize; ++j)
            for (int i = 0; i < kTexSize; ++i) kit::plant32(kTexels + 4 * (uint32_t)(i + kTexSize * j), {texel(i, j)});
        call(kTexMode, {3, 0, 0, 0});
        call(kTexImage, {0, kTexSize, kTexSize, kTexSize, kTexels});
        call(kTexFunction, {3, 1});  // the texel replaces the colour, alpha included
        call(kTexFilter, {0, 0});
        call(kTexWrap, {1, 1});
        call(kEnable, {kStateTexture});
        sprite(kSpriteX, kSpriteY, kSpriteX + kSpriteScale * kTexSize, kSpriteY + kSpriteScale * kTexSize,
               kSpriteColour, kTexSize, kTexSize);
        call(kDisable, {kStateTexture});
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
        const uint32_t block = call(kGetMemory, {sizeof v});
        kit::plant(block, v, sizeof v);
        call(kMtxPush);
        call(kMtxIdentity);
        call(kMtxTranslate, {vec(3, kStripMove)});
        call(kMtxRotate, {vec(4, kStripTurn)});
        call(kMtxScale, {vec(5, kStripScale)});
        call(kMtxDraw, {4, (7u << 2) | (3u << 7), 4, 0, block});
        call(kMtxDrop);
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

    ASSERT_EQ(call(kListStart, {4, kFrameArea, kListSize}), 0u);
    frame_set_up();
    textured_sprite();
    transformed_strip();
    const uint32_t bytes = call(kListFinish);
    EXPECT_GT(bytes, 0u);
    EXPECT_LT(bytes, kListSize);
    expect_open_lists(-1);
    // A deferred list reaches the GE only when it is sent.
    expect_picture(Picture{});

    ASSERT_EQ(call(kListSend, {0, kFrameArea, 0, 0, 0}), 0u);
    EXPECT_EQ(call(kSync, {0, 0}), 0u);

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

    ASSERT_EQ(call(kListStart, {0, kImmediateArea, kListSize}), 0u);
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
    EXPECT_GT((int32_t)call(kListFinish), 0);
    call(kSync, {0, 0});
    expect_open_lists(-1);
    // Colour only: every pixel keeps its alpha bit.
    want.fill(0, 0, kWidth, kHeight, pack5551(0x80F80000));
    expect_picture(want);
}

INSTANTIATE_TEST_SUITE_P(GeModes, ImmediateListEndToEnd, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Worker" : "Inline"; });

} // namespace
