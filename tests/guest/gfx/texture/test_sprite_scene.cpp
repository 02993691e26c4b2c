// A small scene of pooled sprites end to end: taken from the real sprite
// pool, drawn by its draw step in depth order through the real display-list
// library and graphics-data library, interpreted by the runtime's GE and
// drawn by the software back-end; the frame buffer must show the picture
// the test computes. A second scene adds one texture set, loaded from its
// list file and texture image by the set's own step through the registry,
// and drawn through the real matrix stack with a projection.
#include "set_kit.h"
#include "guest/gfx/scene_kit.h"

#include "guest/gfx/displaylist/displaylist.h"
#include "guest/gfx/matrix/matrix.h"

#include "graphics/ge.h"
#include "graphics/render.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/displaylist/exports.h"
#include "guest/gfx/matrix/exports.h"
#include "guest/inline/exports.h"

#include <map>

using namespace set_kit;

namespace {

constexpr uint32_t kSuspendIntr = 0x092968F4, kResumeIntr = 0x5F10D406, kCreateFlag = 0x55C20A00,
                   kSetMode = 0x0E20F177, kSetFrameBuf = 0x289D82FE;

constexpr uint32_t kPool = 0x00108C18, kPoolFlags = 0x1E008;
constexpr uint32_t kDefaultTexture = 0x000F29C0;

constexpr uint32_t kImmediateArea = 0x08B00000, kFrameArea = 0x08B40000, kListSize = 0x10000;
constexpr uint32_t kArgs = 0x08BA0000;
constexpr uint32_t kMatrixBuffer = 0x08B80000, kVectors = 0x08B90000, kListName = 0x08BB0000;
constexpr uint32_t kVram = 0x04000000, kStride = 512;
constexpr int kWidth = 480, kHeight = 272;
constexpr uint32_t kClearRgb = 0x00402010;

// 64 pixels per world unit both ways, the origin at pixel (240, 136): the
// scale the texture objects' placement assumes.
constexpr float kOrtho[6] = {-3.75f, 3.75f, -2.125f, 2.125f, -10.0f, 1000.0f};

// The set's one texture: a 32 x 16 picture in 8888, each texel its own
// colour, the texels of one diagonal band clear (the alpha test drops them).
constexpr int kPicW = 32, kPicH = 16;
constexpr int kPicX = 220, kPicY = 180; // where the set places it
uint32_t texel(int i, int j) {
    if ((i + 2 * j) % 11 == 0) return 0x00FFFFFFu;
    return 0xFF000000u | (uint32_t)(i * 8) | (uint32_t)(j * 16) << 8 | (uint32_t)(255 - i * 4) << 16;
}

uint16_t pack5551(uint32_t rgba) {
    const uint32_t r = rgba & 0xFF, g = (rgba >> 8) & 0xFF, b = (rgba >> 16) & 0xFF, a = rgba >> 24;
    return (uint16_t)((r >> 3) | (g >> 3) << 5 | (b >> 3) << 10 | (a >> 7) << 15);
}

// The frame list's commands after the clear, decoded: jumps over vertex
// blocks are followed, each draw's vertices listed as u, v, x, y, z.
std::vector<std::string> decoded(uint32_t bytes) {
    static const std::map<uint32_t, const char*> names = {
        {0x21, "blend"},  {0xDF, "blendfunc"}, {0xE0, "fixsrc"},  {0xE1, "fixdst"},  {0xD4, "region1"},
        {0xD5, "region2"}, {0x15, "scissor1"}, {0x16, "scissor2"}, {0x1E, "texture"}, {0x55, "ambient"},
        {0x58, "alpha"},  {0x56, "diffuse"},   {0x57, "specular"}, {0x12, "vtype"},   {0x04, "prim"},
        {0xC6, "filter"}, {0xC9, "texfunc"},   {0xC7, "wrap"},     {0xC2, "tmode"},   {0xC3, "tpsm"},
        {0xA0, "tbp0"},   {0xA8, "tbw0"},      {0xB8, "tsize0"},   {0xCB, "tflush"},
    };
    std::vector<std::string> out;
    uint32_t base = 0, vaddr = 0;
    bool started = false;
    char b[96];
    for (uint32_t a = kFrameArea; a < kFrameArea + bytes; a += 4) {
        const uint32_t w = psp_read32(a), cmd = w >> 24, arg = w & 0xFFFFFF;
        if (cmd == 0x10) { base = (arg & 0x0F0000) << 8; continue; }
        if (cmd == 0x08) { a = (base | arg) - 4; continue; }
        if (cmd == 0x01) { vaddr = base | arg; continue; }
        if (!started && cmd != 0x21) continue;
        started = true;
        auto it = names.find(cmd);
        if (it == names.end()) continue;
        std::snprintf(b, sizeof b, "%s %X", it->second, arg);
        out.push_back(b);
        if (cmd == 0x04)
            for (uint32_t i = 0; i < (arg & 0xFFFF); ++i) {
                const uint32_t v = vaddr + 16 * i;
                std::snprintf(b, sizeof b, "  v %g %g %d %d %d", psp_read_f32(v), psp_read_f32(v + 4),
                              (int16_t)psp_read16(v + 8), (int16_t)psp_read16(v + 10), psp_read16(v + 12));
                out.push_back(b);
            }
    }
    return out;
}

const std::vector<std::string> kSceneWords = {
    // Green flat square (depth 5): blending, scissor off, texturing off.
    "blend 1", "blendfunc 32", "fixsrc 0", "fixdst 0", "region1 0", "region2 43DDF", "scissor1 0",
    "scissor2 43DDF", "texture 0", "ambient FF00", "alpha FF", "diffuse FF00", "specular FF00", "vtype 800103",
    "prim 40004", "  v 0 0 100 50 5", "  v 0 0 100 90 5", "  v 0 0 160 50 5", "  v 0 0 160 90 5",
    // Blue flat square (depth 2) under its clip window (320, 120) 30 x 20.
    "blend 1", "blendfunc 32", "fixsrc 0", "fixdst 0", "region1 0", "region2 0", "scissor1 0", "scissor2 0",
    "region1 1E140", "region2 22D5D", "scissor1 0", "scissor2 22D5D", "texture 0", "ambient FF0000", "alpha FF",
    "diffuse FF0000", "specular FF0000", "vtype 800103", "prim 40004", "  v 0 0 300 100 2", "  v 0 0 300 200 2",
    "  v 0 0 400 100 2", "  v 0 0 400 200 2",
    // Red textured square (depth 1): the default texture, white tint.
    "blend 1", "blendfunc 32", "fixsrc 0", "fixdst 0", "region1 0", "region2 43DDF", "scissor1 0",
    "scissor2 43DDF", "texture 1", "filter 101", "texfunc 100", "wrap 101", "tmode 0", "tpsm 0", "tbp0 F29C0",
    "tbw0 8", "tsize0 0", "tflush 0", "ambient FFFFFF", "alpha FF", "diffuse FFFFFF", "specular FFFFFF",
    "vtype 800103", "prim 40004", "  v 0 0 130 70 1", "  v 0 1 130 120 1", "  v 1 0 180 70 1", "  v 1 1 180 120 1",
};

class SpriteScene : public ::testing::Test {
protected:
    void SetUp() override {
        kit::setup();
        kit::fakes().clear();
        kit::call_log().clear();
        st() = State{};
        tex_reset_refusals();
        for (GuestTable t : {guest_gfx_displaylist_table(), guest_gfx_gdata_table(), guest_crt_table(),
                             guest_inline_table(), guest_files_cache_table(), guest_gfx_texture_table()})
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
        // The file cache holds none of the scene's textures: every sprite
        // draws with the library's default texture.
        kit::fake(files_cache::DATA, 0);
        kit::plant32(0x000F2C34, {0x0F000000, 0x0C000000});
        kit::plant_str(0x000F20FC, "gfx");
        kit::plant32(GFX_CLOSE_TABLE, {0x000D4E9C, 0x000D4FB0, 0x000D4F5C, 0x000D4ED4, 0x000D4FB0});
        kit::plant32(GFX_SYNC_TABLE, {0x000D5C18, 0x000D5C2C, 0x000D5C34, 0x000D5C4C, 0x000D5C18});
        kit::plant32(GFX_STATE_TABLE, {0x000D7424, 0x000D7440, 0x000D744C, 0x000D74E4, 0x000D74F0, 0x000D74FC,
                                       0x000D7508, 0x000D7514, 0x000D7520, 0x000D752C, 0x000D7538, 0x000D7544,
                                       0x000D7550, 0x000D755C, 0x000D7568, 0x000D7574, 0x000D7580, 0x000D758C,
                                       0x000D7598, 0x000D75A4, 0x000D75B0, 0x000D75BC});
        // The default texture's one texel (5650): pure red.
        kit::plant16(kDefaultTexture, {0x001F});
        // The pool's flags byte is also the screen-clamp switch of the clip:
        // bit 0 runs the pool's frame steps, bit value 4 stays clear.
        static_assert(kPool + kPoolFlags == CLIP_SWITCH);
        kit::plant8(kPool + kPoolFlags, {1});
    }
    static uint32_t call(uint32_t fn, std::initializer_list<uint32_t> args = {}) { return kit::call(fn, args); }
    // A sprite from the pool: a rectangle, a colour, depth z, visible.
    static uint32_t sprite(float x, float y, float w, float h, uint32_t colour, float z) {
        const uint32_t s = call(files_cache::SPRITE_ALLOC, {kPool});
        EXPECT_NE(s, 0u);
        kit::plant_f32(kArgs, {x, y, 0.0f, w, h});
        call(0xDFCC, {s, kArgs, kArgs + 12, 0, 0, 1, 1});
        psp_write32(s + SP_COLOUR, colour);
        psp_write_f32(s + SP_POS + 8, z);
        call(inlined::SET_FLAGS32, {s, SPF_VISIBLE, 1});
        return s;
    }
    // Green flat square (deepest, so first), a red textured one over it, a
    // blue flat one clipped to a window, and one left invisible.
    static void make_sprites() {
        const uint32_t flat = sprite(100, 50, 60, 40, 0xFF00FF00, 5.0f);
        const uint32_t tex = sprite(130, 70, 50, 50, 0xFFFFFFFF, 1.0f);
        call(0xE504, {tex, 0x1234, 0});
        const uint32_t clipped = sprite(300, 100, 100, 100, 0xFFFF0000, 2.0f);
        kit::plant_f32(kArgs + 32, {320.0f, 120.0f, 30.0f, 20.0f});
        call(0xE22C, {clipped, kArgs + 32, kArgs + 40});
        const uint32_t hidden = sprite(0, 0, 480, 272, 0xFFFFFFFF, 9.0f);
        call(inlined::SET_FLAGS32, {hidden, SPF_VISIBLE, 0});
        EXPECT_EQ(psp_read32(flat + SP_FLAGS), 0x19u);
        EXPECT_EQ(psp_read32(tex + SP_FLAGS), 0x29u);
        EXPECT_EQ(psp_read32(clipped + SP_FLAGS), 0x1Du);
    }
    // The display start-up list, the matrix stack when asked, then the frame
    // list opened and cleared.
    static void open_frame(bool matrix_stack = false) {
        ASSERT_NO_FATAL_FAILURE(scene_kit::start_up());
        if (matrix_stack) call(gfx_matrix::INIT, {kMatrixBuffer, 4, 4, 32, 4});

        ASSERT_EQ(call(gfx_displaylist::LIST_START, {4, kFrameArea, kListSize}), 0u);
        call(gfx_displaylist::DRAW_BUFFER_COMMANDS, {1, 0, kStride});
        call(gfx_displaylist::VIEWPORT, {2048, 2048, 480, 272});
        call(gfx_displaylist::DEPTH_RANGE, {65535, 0});
        call(gfx_displaylist::SET_CLEAR_COLOUR, {0xFF000000u | kClearRgb});
        call(gfx_displaylist::SET_CLEAR_STENCIL, {0});
        call(gfx_displaylist::SET_CLEAR_DEPTH, {0});
        call(gfx_displaylist::CLEAR, {0x17});
    }
    // The frame list closed, sent and drawn; its length.
    static uint32_t close_frame() {
        const uint32_t bytes = call(gfx_displaylist::LIST_FINISH);
        EXPECT_GT(bytes, 0u);
        EXPECT_LT(bytes, kListSize);
        EXPECT_EQ(call(gfx_displaylist::LIST_SEND, {0, kFrameArea, 0, 0, 0}), 0u);
        EXPECT_EQ(call(gfx_displaylist::SYNC, {0, 0}), 0u);
        return bytes;
    }
    // The picture of the sprites over the clear colour.
    static std::vector<uint16_t> sprite_picture() {
        std::vector<uint16_t> want((size_t)kWidth * kHeight, pack5551(kClearRgb));
        auto paint = [&](int x0, int y0, int w, int h, uint32_t rgba) {
            for (int y = y0; y < y0 + h; ++y)
                for (int x = x0; x < x0 + w; ++x) want[(size_t)y * kWidth + x] = pack5551(rgba);
        };
        paint(100, 50, 60, 40, 0xFF00FF00);
        paint(130, 70, 50, 50, 0xFF0000FF); // the red texel, tinted white
        paint(320, 120, 30, 20, 0xFFFF0000);
        return want;
    }
    static void expect_frame_buffer(const std::vector<uint16_t>& want) {
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint16_t got = (uint16_t)psp_read16(kVram + 2 * (uint32_t)(x + y * (int)kStride));
                const uint16_t w = want[(size_t)y * kWidth + x];
                if (got != w && ++wrong <= 8)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): 0x" << std::hex << got << " instead of 0x"
                                  << w;
            }
        EXPECT_EQ(wrong, 0);
    }
};

TEST_F(SpriteScene, PooledSpritesDrawInDepthOrderThroughTheGe) {
    psp_ge_set_async(0);
    make_sprites();
    ASSERT_NO_FATAL_FAILURE(open_frame());
    call(files_cache::SPRITE_POOL_DRAW, {kPool});
    const uint32_t bytes = close_frame();
    EXPECT_EQ(decoded(bytes), kSceneWords);
    expect_frame_buffer(sprite_picture());
}

// The registry, the texture object's class, the name format and the vertex
// template (four strips of a quarter of the picture each, one unit wide and
// high around the origin) planted; the set constructed.
class SpriteAndSetScene : public SpriteScene {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SpriteScene::SetUp());
        ASSERT_EQ(psp_register_table(guest_gfx_matrix_table().rows, guest_gfx_matrix_table().count), 0);
        fake_file_manager();
        fake_name_hash();
        fake_snprintf();
        kit::fill(0x000F2FA0, 64, 0);
        kit::plant_f32(0x000F2FE0, {1.0f, 0.5f, -0.5f});
        kit::plant_f32(0x000F2FF4, {0.5f, 0.5f});
        kit::plant_f32(MTX_IDENTITY_ONE, {1.0f});
        kit::plant_f32(MTX_ORTHO_ONE, {1.0f, -2.0f});
        kit::plant_f32(MTX_VIEW_ONE, {1.0f});
        kit::plant_str(TS_NAME_FORMAT, "%s%s");
        kit::plant_str(kPrefix, "tex/");
        kit::plant32(TO_CLASS, {0, 0, 0, 0xA58C});
        for (uint32_t q = 0; q < 4; ++q)
            for (uint32_t k = 0; k < 4; ++k) {
                const float u = (float)(k & 1), v = (float)(q + (k >> 1)) / 4.0f;
                kit::plant_f32(TO_TEMPLATE + 128 * q + 32 * k, {u, v, 0, 0, 1, u - 0.5f, 0.5f - v, 0});
            }
        call(0xAE1C, {TEX_REGISTRY});
        call(0xAE8C, {TEX_REGISTRY, 0xFFFF, 0});
        kit::fill(kSet, 160, kMarker);
        call(0xB544, {kSet});
    }
    static uint32_t vec(uint32_t slot, std::initializer_list<float> v) {
        const uint32_t a = kVectors + 16 * slot;
        kit::plant_f32(a, v);
        return a;
    }
};

TEST_F(SpriteAndSetScene, SpritesAndOneTextureSetDrawTogetherThroughTheGe) {
    psp_ge_set_async(0);
    // The set's list file: one texture, then a stream that places it.
    const Stream stream = Stream().place(7, 1, kPicX, kPicY, 0).end();
    std::vector<uint8_t> list = {0x11, 0x22, 1, 0, 0x33, 0x44, 0, 0, 1, 0};
    for (char c : std::string("pic.pd")) list.push_back((uint8_t)c);
    list.push_back(0);
    list[6] = (uint8_t)list.size();
    list.insert(list.end(), stream.b.begin(), stream.b.end());
    file("tex/scene.lst", list, 1);
    // The texture image: format 3 (8888, no palette), then the texels.
    std::vector<uint8_t> pic = {0x50, 0x44, 3, 0x77, kPicW, 0, kPicH, 0};
    for (int j = 0; j < kPicH; ++j)
        for (int i = 0; i < kPicW; ++i)
            for (int b = 0; b < 4; ++b) pic.push_back((uint8_t)(texel(i, j) >> (8 * b)));
    file("tex/pic.pd", pic, 1);

    // The set's own step loads it: the list file, then the texture through
    // the registry, then the stream; running, it places the texture.
    kit::plant_str(kListName, "scene.lst");
    ASSERT_EQ(call(0xB700, {kSet, kListName, 0x44, kPrefix}), 1u);
    for (int frame = 0; frame < 4 && u32(kSet + TS_STATE) != TS_LOADED; ++frame) call(0xBD58, {kSet});
    ASSERT_EQ(u32(kSet + TS_STATE), 3u);
    const uint32_t object = entry_object(1);
    ASSERT_NE(object, 0u);
    EXPECT_EQ(u32(object + TO_STATE), 2u);
    psp_write32(kSet + TS_RUNNING, 1);
    call(0xBD58, {kSet});
    EXPECT_EQ(elements(), (std::vector<El>{{7, 1, (float)kPicX, (float)kPicY, 0}}));
    EXPECT_EQ(u32(object + TO_DRAW), 1u);
    for (uint32_t k = 0; k < TEX_REFUSE_KINDS; ++k) EXPECT_EQ(tex_refusals((TexRefusal)k), 0u) << k;

    make_sprites();
    ASSERT_NO_FATAL_FAILURE(open_frame(true));
    call(files_cache::SPRITE_POOL_DRAW, {kPool});
    // The set draws through the matrix stack: a view from +z and an
    // orthographic projection, the model matrix the set's own.
    call(gfx_matrix::SELECT_MODE, {1});
    call(gfx_matrix::LOAD_IDENTITY);
    call(gfx_matrix::LOOK_AT, {vec(0, {0, 0, 5}), vec(1, {0, 0, 0}), vec(2, {0, 1, 0})});
    call(gfx_matrix::SELECT_MODE, {0});
    call(gfx_matrix::LOAD_IDENTITY);
    for (int i = 0; i < 6; ++i) psp_cpu.fpr[12 + i] = kOrtho[i];
    call(gfx_matrix::ORTHO);
    call(gfx_matrix::SELECT_MODE, {2});
    call(0xB798, {kSet});
    const uint32_t bytes = close_frame();
    // The sprites' commands come first, as in the sprite scene.
    const std::vector<std::string> words = decoded(bytes);
    ASSERT_GE(words.size(), kSceneWords.size());
    EXPECT_EQ(std::vector<std::string>(words.begin(), words.begin() + (long)kSceneWords.size()), kSceneWords);
    // Then the set's texture object: its picture in video memory as the
    // texture, and its four strips of transformed vertices.
    const uint32_t pixels = u32(object + TO_PIXELS);
    char b[32];
    std::vector<std::string> want_words = {"tpsm 3"};
    std::snprintf(b, sizeof b, "tbw0 %X", (pixels >> 8 & 0x0F0000) | kPicW);
    want_words.push_back(b);
    std::snprintf(b, sizeof b, "tbp0 %X", pixels & 0xFFFFFF);
    want_words.push_back(b);
    want_words.push_back("tsize0 405");
    for (int q = 0; q < 4; ++q) want_words.insert(want_words.end(), {"vtype 1E3", "prim 40004"});
    std::vector<std::string> set_words;
    for (size_t i = kSceneWords.size(); i < words.size(); ++i)
        for (const char* name : {"tpsm ", "tbw0 ", "tbp0 ", "tsize0 ", "vtype ", "prim "})
            if (words[i].rfind(name, 0) == 0) set_words.push_back(words[i]);
    EXPECT_EQ(set_words, want_words);

    std::vector<uint16_t> want = sprite_picture();
    int texels = 0;
    for (int j = 0; j < kPicH; ++j)
        for (int i = 0; i < kPicW; ++i) {
            const uint32_t t = texel(i, j);
            if ((t >> 24) == 0) continue;
            ++texels;
            want[(size_t)(kPicY + j) * kWidth + kPicX + i] = pack5551(t);
        }
    EXPECT_GT(texels, kPicW * kPicH * 3 / 4);
    expect_frame_buffer(want);
}

} // namespace
