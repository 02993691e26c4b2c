// Vulkan draw recording: the pipeline key and push constants a draw state
// gives, the expansion of primitives into triangles, batching and merging of
// commands, the flush triggers, the pipeline cache, and a few primitives
// drawn through the device into guest memory.
//
// The key, expansion and batching tests need no device: they point the
// vertex window at host memory and mark the back-end initialised. The rest
// run on the software Vulkan device and skip when set-up fails.
#include "graphics/ge.h"
#include "graphics/render.h"
#include "graphics/vk_internal.h"
#include "guest_kit.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace {

uint8_t clut[1024];

GeDrawState base_state() { return psp_ge_default_draw_state(clut); }

GeVertex vtx(int32_t x, int32_t y, uint32_t color, float z = 0, float u = 0, float v = 0, uint32_t culled = 0) {
    return GeVertex{x, y, (float)x, (float)y, z, color, u, v, culled};
}

// VkBlendFactor, VkBlendOp and VkCompareOp values as numbers, so that the
// expectations below do not lean on the mapping under test.
constexpr uint32_t F_ZERO = 0, F_ONE = 1, F_CONST = 10;
constexpr uint32_t OP_ALWAYS = 7;
constexpr uint64_t MASK_RGB = 0x7ull << 24, MASK_A = 0x8ull << 24, MASK_ALL = 0xFull << 24;

uint64_t make_key(int ztest, int zwrite, uint32_t zop, int blend, uint32_t src, uint32_t dst, uint32_t op,
                  uint64_t mask) {
    return (uint64_t)ztest | (uint64_t)zwrite << 1 | (uint64_t)zop << 2 | (uint64_t)blend << 6 |
           (uint64_t)src << 8 | (uint64_t)dst << 14 | (uint64_t)op << 20 | mask;
}
const uint64_t PLAIN_KEY = make_key(0, 0, OP_ALWAYS, 0, F_ONE, F_ZERO, 0, MASK_ALL);

constexpr uint32_t FB = 0x04000000;
constexpr uint32_t ZB = 0x04088000;
constexpr uint32_t ZB2 = 0x04110000;
constexpr uint32_t STRIDE = 512;

// ---------------------------------------------------------------------------
// Key, blend constant and push constants
// ---------------------------------------------------------------------------

struct DepthCase {
    uint32_t clear, clear_depth, ztest, func, zwrite, zaddr, zwidth;
    int uses;
    uint64_t depth_bits; // key bits 0-5
};

TEST(VkDrawKey, DepthUseAndDepthState) {
    static const uint32_t ZOPS[8] = {0, 7, 2, 5, 1, 3, 4, 6};
    std::vector<DepthCase> cases = {
        {0, 0, 1, 4, 1, 0, 512, 0, OP_ALWAYS << 2},  // no depth buffer
        {0, 0, 1, 4, 1, ZB, 0, 0, OP_ALWAYS << 2},   // width 0
        {0, 0, 0, 4, 1, ZB, 512, 0, OP_ALWAYS << 2}, // test off
        {0, 1, 0, 4, 1, ZB, 512, 0, OP_ALWAYS << 2}, // clear depth outside clear mode
        {1, 1, 0, 4, 0, ZB, 512, 1, 1 | 2 | OP_ALWAYS << 2}, // clear: test and write, always
        {1, 0, 1, 4, 1, ZB, 512, 0, OP_ALWAYS << 2},         // clear without depth
        {1, 1, 1, 4, 1, 0, 512, 0, OP_ALWAYS << 2},          // clear, no buffer
    };
    for (uint32_t f = 0; f < 8; ++f) {
        cases.push_back({0, 0, 1, f, 1, ZB, 512, 1, 1 | 2 | (uint64_t)ZOPS[f] << 2});
        cases.push_back({0, 0, 1, f, 0, ZB, 512, 1, 1 | (uint64_t)ZOPS[f] << 2});
    }
    for (const DepthCase& c : cases) {
        GeDrawState s = base_state();
        s.clear_mode = c.clear;
        s.clear_color = c.clear;
        s.clear_depth = c.clear_depth;
        s.ztest_enable = c.ztest;
        s.ztest_func = c.func;
        s.zwrite = c.zwrite;
        s.zbuf_addr = c.zaddr;
        s.zbuf_width = c.zwidth;
        const int uses = vk_uses_depth(s);
        EXPECT_EQ(uses, c.uses) << "clear " << c.clear << " test " << c.ztest << " func " << c.func;
        const VkDrawKey k = vk_draw_key(s, uses, 1, 1);
        EXPECT_EQ(k.key & 0x3F, c.depth_bits) << "clear " << c.clear << " func " << c.func << " zwrite " << c.zwrite;
    }
}

TEST(VkDrawKey, ClearModeMasksAndWritesColour) {
    struct Case {
        uint32_t color, alpha;
        uint64_t mask;
        int writes;
    };
    static const Case CASES[] = {
        {1, 1, MASK_ALL, 1}, {1, 0, MASK_RGB, 1}, {0, 1, MASK_A, 1}, {0, 0, 0, 0},
    };
    for (const Case& c : CASES) {
        GeDrawState s = base_state();
        s.clear_mode = 1;
        s.clear_color = c.color;
        s.clear_alpha = c.alpha;
        // Neither blending nor the colour test take part in a clear.
        s.blend_enable = 1;
        s.blend_src = 10;
        s.blend_fix_a = 0x808080;
        s.ctest_enable = 1;
        const VkDrawKey k = vk_draw_key(s, 0, 1, 1);
        EXPECT_EQ(k.key, make_key(0, 0, OP_ALWAYS, 0, F_ONE, F_ZERO, 0, c.mask)) << c.color << c.alpha;
        EXPECT_EQ(k.writes_color, c.writes);
        EXPECT_EQ(k.blend[0], 0.0f);
        EXPECT_EQ(k.blend[3], 1.0f);
        EXPECT_EQ(k.pc.flags & 1u, 1u);
        EXPECT_EQ(k.pc.ctest_ref, 0u);
        EXPECT_EQ(k.pc.ctest_mask, 0u);
    }
    // Outside clear mode every draw writes colour, whatever the clear bits say.
    GeDrawState s = base_state();
    EXPECT_EQ(vk_draw_key(s, 0, 1, 1).key, PLAIN_KEY);
    EXPECT_EQ(vk_draw_key(s, 0, 1, 1).writes_color, 1);
}

TEST(VkDrawKey, BlendFunctionsAndEquations) {
    static const uint32_t SRC[10] = {4, 5, 6, 7, 8, 9, 6, 7, 8, 9};
    static const uint32_t DST[10] = {2, 3, 6, 7, 8, 9, 6, 7, 8, 9};
    static const uint32_t OPS[8] = {0, 1, 2, 3, 4, 0, 0, 0};
    for (uint32_t src = 0; src < 10; ++src)
        for (uint32_t dst = 0; dst < 10; ++dst) {
            GeDrawState s = base_state();
            s.blend_enable = 1;
            s.blend_src = src;
            s.blend_dst = dst;
            const VkDrawKey k = vk_draw_key(s, 0, 1, 1);
            EXPECT_EQ(k.key, make_key(0, 0, OP_ALWAYS, 1, SRC[src], DST[dst], 0, MASK_ALL)) << src << "," << dst;
            EXPECT_EQ(k.blend[0], 0.0f);
            EXPECT_EQ(k.blend[3], 1.0f);
        }
    for (uint32_t eq = 0; eq < 8; ++eq) {
        GeDrawState s = base_state();
        s.blend_enable = 1;
        s.blend_src = 2;
        s.blend_dst = 3;
        s.blend_eq = eq;
        EXPECT_EQ(vk_draw_key(s, 0, 1, 1).key, make_key(0, 0, OP_ALWAYS, 1, 6, 7, OPS[eq], MASK_ALL)) << eq;
        // With blending off the functions do not reach the key.
        s.blend_enable = 0;
        EXPECT_EQ(vk_draw_key(s, 0, 1, 1).key, PLAIN_KEY) << eq;
    }
}

TEST(VkDrawKey, FixedBlendColours) {
    struct Case {
        uint32_t src, dst, fix_a, fix_b;
        uint32_t src_f, dst_f;
        uint32_t constant; // RGB of the blend constant
    };
    static const Case CASES[] = {
        {10, 1, 0x808080, 0, F_CONST, 3, 0x808080},
        {10, 1, 0x000000, 0, F_ZERO, 3, 0},
        {10, 1, 0xFFFFFF, 0, F_ONE, 3, 0},
        {15, 1, 0xFF000000, 0, F_ZERO, 3, 0}, // only the low 24 bits count
        {2, 10, 0, 0x0000FF, 6, F_CONST, 0x0000FF},
        {2, 10, 0x123456, 0x000000, 6, F_ZERO, 0},
        {2, 10, 0x123456, 0xFFFFFF, 6, F_ONE, 0},
        {10, 10, 0x102030, 0x405060, F_CONST, F_CONST, 0x102030}, // one constant: fixed A
        {10, 10, 0xFFFFFF, 0x405060, F_ONE, F_CONST, 0x405060},
        {11, 12, 0x000000, 0x405060, F_ZERO, F_CONST, 0x405060},
    };
    for (const Case& c : CASES) {
        GeDrawState s = base_state();
        s.blend_enable = 1;
        s.blend_src = c.src;
        s.blend_dst = c.dst;
        s.blend_fix_a = c.fix_a;
        s.blend_fix_b = c.fix_b;
        const VkDrawKey k = vk_draw_key(s, 0, 1, 1);
        EXPECT_EQ(k.key, make_key(0, 0, OP_ALWAYS, 1, c.src_f, c.dst_f, 0, MASK_ALL)) << c.src << "," << c.dst;
        EXPECT_FLOAT_EQ(k.blend[0], (float)(c.constant & 0xFF) / 255.0f);
        EXPECT_FLOAT_EQ(k.blend[1], (float)((c.constant >> 8) & 0xFF) / 255.0f);
        EXPECT_FLOAT_EQ(k.blend[2], (float)((c.constant >> 16) & 0xFF) / 255.0f);
        EXPECT_EQ(k.blend[3], 1.0f);
    }
}

TEST(VkDrawKey, PushConstantPacking) {
    GeDrawState s = base_state();
    s.tex_enable = 1;
    s.tex_w = 256;
    s.tex_h = 64;
    s.clamp_u = 1;
    s.clamp_v = 0;
    s.tex_func = 5;
    s.tex_alpha = 1;
    s.color_double = 1;
    s.atest_enable = 1;
    s.atest_func = 6;
    s.atest_ref = 0x80;
    s.atest_mask = 0xF0;
    s.filter = 1;
    s.tex_env_color = 0x00ABCDEF;
    s.ctest_enable = 1;
    s.ctest_func = 2;
    s.ctest_ref = 0x123456;
    s.ctest_mask = 0xFFFF00;

    VkDrawKey k = vk_draw_key(s, 0, 3, 2);
    EXPECT_EQ(k.pc.tex_w, 512);
    EXPECT_EQ(k.pc.tex_h, 128);
    const uint32_t flags = 1u << 1 | 1u << 2 | 5u << 4 | 1u << 7 | 1u << 8 | 1u << 9 | 6u << 10 | 1u << 13 |
                           1u << 15 | 0x80u << 16 | 0xF0u << 24;
    EXPECT_EQ(k.pc.flags, flags);
    EXPECT_EQ(k.pc.tex_env, 0xABCDEFu);
    EXPECT_EQ(k.pc.ctest_ref, 0x82123456u);
    EXPECT_EQ(k.pc.ctest_mask, 0xFFFF00u);

    // Scale 0 and 1 both mean 1; one mip level leaves bit 15 clear; the
    // other clamp flag; no colour test gives zero words.
    s.clamp_u = 0;
    s.clamp_v = 1;
    s.ctest_enable = 0;
    s.tex_alpha = 0;
    k = vk_draw_key(s, 0, 1, 0);
    EXPECT_EQ(k.pc.tex_w, 256);
    EXPECT_EQ(k.pc.tex_h, 64);
    EXPECT_EQ(k.pc.flags, (flags & ~(1u << 15 | 1u << 2 | 1u << 7)) | 1u << 3);
    EXPECT_EQ(k.pc.ctest_ref, 0u);
    EXPECT_EQ(k.pc.ctest_mask, 0u);
    // Texturing off still sends the texture size.
    s.tex_enable = 0;
    k = vk_draw_key(s, 0, 1, 1);
    EXPECT_EQ(k.pc.tex_w, 256);
    EXPECT_EQ(k.pc.flags & 2u, 0u);
}

// ---------------------------------------------------------------------------
// Expansion into the vertex window
// ---------------------------------------------------------------------------

class VkExpand : public ::testing::Test {
protected:
    std::vector<VkVertex> buf = std::vector<VkVertex>(4096);
    void SetUp() override {
        g_vbo_ptr = buf.data();
        g_vbo_count = 0;
        g_uv_scale = 1;
    }
    // Seven points of a zig-zag, no three consecutive ones on a line; the
    // colour of each is its index.
    static std::vector<GeVertex> zigzag() {
        std::vector<GeVertex> v;
        for (int i = 0; i < 7; ++i) v.push_back(vtx((i & 1) * 10, (i / 2) * 10, (uint32_t)i));
        return v;
    }
    std::vector<uint32_t> colours() const {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < g_vbo_count; ++i) out.push_back(buf[i].color);
        return out;
    }
};

TEST_F(VkExpand, TriangleTypesByVertexOrder) {
    struct Case {
        int prim, count;
        std::vector<uint32_t> order;
    };
    const Case cases[] = {
        {4, 5, {0, 1, 2, 1, 2, 3, 2, 3, 4}}, // strip: no winding swap
        {5, 5, {0, 1, 2, 0, 2, 3, 0, 3, 4}}, // fan
        {3, 7, {0, 1, 2, 3, 4, 5}},          // trailing vertex ignored
        {3, 2, {}},
        {4, 2, {}},
        {5, 2, {}},
        {0, 7, {}}, // points, lines, line strips and unknown types draw nothing
        {1, 7, {}},
        {2, 7, {}},
        {7, 7, {}},
    };
    GeDrawState s = base_state();
    s.shading = 1;
    const std::vector<GeVertex> v = zigzag();
    for (const Case& c : cases) {
        g_vbo_count = 0;
        const uint32_t added = vk_expand(c.prim, v.data(), c.count, s);
        EXPECT_EQ(added, (uint32_t)c.order.size()) << "prim " << c.prim;
        EXPECT_EQ(colours(), c.order) << "prim " << c.prim;
    }
    // Positions, depth and texture coordinates come from the float fields.
    std::vector<GeVertex> w = {vtx(1, 2, 0, 100.5f, 3, 4), vtx(30, 2, 0, 7, 5, 6), vtx(1, 40, 0, 8, 9, 10)};
    w[0].fx = 1.25f;
    w[0].fy = 2.75f;
    g_vbo_count = 0;
    g_uv_scale = 2;
    ASSERT_EQ(vk_expand(3, w.data(), 3, s), 3u);
    EXPECT_EQ(buf[0].x, 1.25f);
    EXPECT_EQ(buf[0].y, 2.75f);
    EXPECT_EQ(buf[0].z, 100.5f);
    EXPECT_EQ(buf[0].u, 6.0f);
    EXPECT_EQ(buf[0].v, 8.0f);
}

TEST_F(VkExpand, FlatShadingTakesTheThirdColour) {
    const std::vector<GeVertex> v = {vtx(0, 0, 0xFF0000FF), vtx(10, 0, 0xFF00FF00), vtx(0, 10, 0xFFFF0000)};
    GeDrawState s = base_state();
    s.shading = 0;
    ASSERT_EQ(vk_expand(3, v.data(), 3, s), 3u);
    EXPECT_EQ(colours(), (std::vector<uint32_t>{0xFFFF0000, 0xFFFF0000, 0xFFFF0000}));
    g_vbo_count = 0;
    s.shading = 1;
    ASSERT_EQ(vk_expand(3, v.data(), 3, s), 3u);
    EXPECT_EQ(colours(), (std::vector<uint32_t>{0xFF0000FF, 0xFF00FF00, 0xFFFF0000}));
}

TEST_F(VkExpand, CulledAndCollinearTrianglesAreSkipped) {
    std::vector<GeVertex> v = {
        vtx(0, 0, 1), vtx(10, 0, 1), vtx(0, 10, 1, 0, 0, 0, 1), // culled third vertex
        vtx(0, 0, 2), vtx(1, 1, 2), vtx(2, 2, 2),                // collinear on integers...
        vtx(0, 0, 3), vtx(10, 0, 3), vtx(0, 10, 3),              // drawn
        vtx(5, 5, 4), vtx(5, 5, 4), vtx(9, 1, 4),                // two equal corners
    };
    v[4].fx = 1.0f; // ...even when the float positions are not
    v[4].fy = 0.0f;
    GeDrawState s = base_state();
    s.shading = 1;
    EXPECT_EQ(vk_expand(3, v.data(), (int)v.size(), s), 3u);
    EXPECT_EQ(colours(), (std::vector<uint32_t>{3, 3, 3}));
}

TEST_F(VkExpand, Sprites) {
    // First corner top-right, second bottom-left: x and y are sorted apart.
    std::vector<GeVertex> v = {vtx(50, 20, 0xAA, 1.0f, 5, 2), vtx(10, 40, 0xBB, 7.0f, 1, 4)};
    v[0].culled = 1; // not consulted for sprites
    v[0].fx = 50.5f;
    v[1].fy = 40.25f;
    GeDrawState s = base_state();
    g_uv_scale = 2;
    ASSERT_EQ(vk_expand(6, v.data(), 2, s), 6u);
    struct Corner {
        float x, y, u, v;
    };
    const float L = 10, R = 50.5f, T = 20, B = 40.25f;
    const Corner want[6] = {{L, T, 2, 4}, {R, T, 10, 4}, {L, B, 2, 8}, {R, T, 10, 4}, {R, B, 10, 8}, {L, B, 2, 8}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(buf[i].x, want[i].x) << i;
        EXPECT_EQ(buf[i].y, want[i].y) << i;
        EXPECT_EQ(buf[i].u, want[i].u) << i;
        EXPECT_EQ(buf[i].v, want[i].v) << i;
        EXPECT_EQ(buf[i].z, 7.0f) << i;
        EXPECT_EQ(buf[i].color, 0xBBu) << i;
    }

    // Zero width or height on the integer positions draws nothing, whatever
    // the floats say; a trailing odd vertex is ignored.
    std::vector<GeVertex> z = {vtx(30, 10, 1), vtx(30, 50, 1), vtx(10, 60, 2), vtx(90, 60, 2),
                               vtx(0, 0, 3),   vtx(4, 4, 3),   vtx(100, 100, 4)};
    z[1].fx = 30.7f;
    z[3].fy = 60.5f;
    g_vbo_count = 0;
    EXPECT_EQ(vk_expand(6, z.data(), (int)z.size(), s), 6u);
    EXPECT_EQ(colours(), (std::vector<uint32_t>(6, 3)));
    g_vbo_count = 0;
    EXPECT_EQ(vk_expand(6, z.data(), 1, s), 0u);
}

// ---------------------------------------------------------------------------
// Batching without a device
// ---------------------------------------------------------------------------

// Marks the back-end initialised over a host vertex window. Only untextured
// primitives that cause no flush may be drawn here.
class VkBatch : public ::testing::Test {
protected:
    std::vector<VkVertex> buf = std::vector<VkVertex>(VK_VBO_MAX_VERTS);
    void SetUp() override {
        kit::setup();
        g_vk_inited = 1;
        g_vbo_ptr = buf.data();
        g_vbo_count = 0;
        g_num_cmds = 0;
        // An empty dirty rectangle, as a flush leaves it.
        g_dirty_x0 = VK_RT_W;
        g_dirty_y0 = VK_RT_H;
        g_dirty_x1 = 0;
        g_dirty_y1 = 0;
        vk_set_target(FB, STRIDE, 3);
    }
    // The vertex window dies with the fixture: nothing later may write to it.
    void TearDown() override {
        g_vk_inited = 0;
        g_vbo_ptr = nullptr;
        g_vbo_count = 0;
        g_num_cmds = 0;
    }
    static void tri(const GeDrawState& s, int x = 10, int y = 10) {
        const GeVertex v[3] = {vtx(x, y, 0xFFFFFFFF), vtx(x + 20, y, 0xFFFFFFFF), vtx(x, y + 20, 0xFFFFFFFF)};
        vk_draw(3, v, 3, &s);
    }
};

TEST_F(VkBatch, ConsecutiveIdenticalPrimitivesMerge) {
    const GeDrawState s = base_state();
    tri(s);
    tri(s, 40, 40);
    ASSERT_EQ(g_num_cmds, 1);
    EXPECT_EQ(g_cmds[0].first, 0u);
    EXPECT_EQ(g_cmds[0].count, 6u);
    EXPECT_EQ(g_vbo_count, 6u);

    // Each pair differs in one field of the command only and must give two
    // commands.
    struct Change {
        const char* what;
        void (*a)(GeDrawState&);
        void (*b)(GeDrawState&);
    };
    static const Change CHANGES[] = {
        {"key", [](GeDrawState&) {}, [](GeDrawState& t) { t.blend_enable = 1; }},
        {"linear", [](GeDrawState&) {}, [](GeDrawState& t) { t.filter = 1; }},
        {"scissor", [](GeDrawState&) {}, [](GeDrawState& t) { t.scissor_x1 = 1; }},
        {"pc", [](GeDrawState&) {}, [](GeDrawState& t) { t.tex_env_color = 0x10; }},
        {"blend constant",
         [](GeDrawState& t) { t.blend_enable = 1, t.blend_src = 10, t.blend_fix_a = 0x808080; },
         [](GeDrawState& t) { t.blend_enable = 1, t.blend_src = 10, t.blend_fix_a = 0x404040; }},
    };
    for (const Change& c : CHANGES) {
        GeDrawState a = base_state(), b = base_state();
        c.a(a);
        c.b(b);
        g_num_cmds = 0;
        g_vbo_count = 0;
        tri(a);
        tri(b);
        ASSERT_EQ(g_num_cmds, 2) << c.what;
        EXPECT_EQ(g_cmds[1].first, 3u) << c.what;
        EXPECT_EQ(g_cmds[1].count, 3u) << c.what;
    }
}

TEST_F(VkBatch, CommandFields) {
    GeDrawState s = base_state();
    s.scissor_x1 = 5;
    s.scissor_y1 = 6;
    s.scissor_x2 = 1000; // clamped to 479
    s.scissor_y2 = 300;  // clamped to 271
    s.filter = 1;
    const GeVertex v[2] = {vtx(10, 10, 0xFF0000FF), vtx(50, 40, 0xFF0000FF)};
    vk_draw(6, v, 2, &s);
    ASSERT_EQ(g_num_cmds, 1);
    const VkDrawCmd& c = g_cmds[0];
    EXPECT_EQ(c.count, 6u);
    EXPECT_EQ(c.key, PLAIN_KEY);
    EXPECT_EQ(c.slot, 0);
    EXPECT_EQ(c.linear, 1);
    EXPECT_EQ(c.sx, 5);
    EXPECT_EQ(c.sy, 6);
    EXPECT_EQ(c.sw, 475);
    EXPECT_EQ(c.sh, 266);
    EXPECT_EQ(c.writes_color, 1);
    EXPECT_EQ(c.blend[3], 1.0f);

    // The slot's scale reaches the texture coordinates and the shader's
    // texture size, its mip count flags bit 15.
    g_tex_cache[0].scale = 2;
    g_tex_cache[0].mips = 3;
    s = base_state();
    s.tex_w = 64;
    const GeVertex t[2] = {vtx(10, 10, 1, 0, 4, 8), vtx(50, 40, 1, 0, 12, 16)};
    vk_draw(6, t, 2, &s);
    ASSERT_EQ(g_num_cmds, 2);
    EXPECT_EQ(g_cmds[1].pc.tex_w, 128);
    EXPECT_NE(g_cmds[1].pc.flags & (1u << 15), 0u);
    EXPECT_EQ(g_vbo_ptr[6].u, 8.0f);
    EXPECT_EQ(g_vbo_ptr[6].v, 16.0f);
}

TEST_F(VkBatch, DrawsThatRecordNothing) {
    struct Case {
        const char* what;
        int prim, count;
        void (*apply)(GeDrawState&);
        uint32_t fb;
    };
    static const Case CASES[] = {
        {"left past right", 3, 3, [](GeDrawState& t) { t.scissor_x1 = 10, t.scissor_x2 = 9; }, FB},
        {"top past bottom", 3, 3, [](GeDrawState& t) { t.scissor_y1 = 200, t.scissor_y2 = 100; }, FB},
        {"left off screen", 3, 3, [](GeDrawState& t) { t.scissor_x1 = 600, t.scissor_x2 = 700; }, FB},
        {"no vertices", 3, 0, [](GeDrawState&) {}, FB},
        {"points", 0, 3, [](GeDrawState&) {}, FB},
        {"no target", 3, 3, [](GeDrawState&) {}, 0},
        {"culled", 3, 3, [](GeDrawState&) {}, FB},
    };
    tri(base_state()); // a queued command that a flush would take away
    const uint64_t batch = g_batch_id;
    const int x0 = g_dirty_x0, x1 = g_dirty_x1;
    for (const Case& c : CASES) {
        GeDrawState s = base_state();
        c.apply(s);
        g_fb_addr = c.fb;
        GeVertex v[3] = {vtx(100, 100, 1), vtx(120, 100, 1), vtx(100, 120, 1)};
        if (std::strcmp(c.what, "culled") == 0) v[1].culled = 1;
        vk_draw(c.prim, v, c.count, &s);
        EXPECT_EQ(g_num_cmds, 1) << c.what;
        EXPECT_EQ(g_vbo_count, 3u) << c.what;
        EXPECT_EQ(g_batch_id, batch) << c.what;
        EXPECT_EQ(g_dirty_x0, x0) << c.what;
        EXPECT_EQ(g_dirty_x1, x1) << c.what;
    }
}

TEST_F(VkBatch, DirtyRectangleGrowsInsideTheScissor) {
    GeDrawState s = base_state();
    s.scissor_x1 = 100;
    s.scissor_y1 = 50;
    s.scissor_x2 = 200;
    s.scissor_y2 = 150;
    GeVertex v[3] = {vtx(120, 60, 1), vtx(130, 60, 1), vtx(120, 70, 1)};
    v[1].fx = 130.9f; // truncated
    vk_draw(3, v, 3, &s);
    EXPECT_EQ(g_dirty_x0, 120);
    EXPECT_EQ(g_dirty_y0, 60);
    EXPECT_EQ(g_dirty_x1, 131);
    EXPECT_EQ(g_dirty_y1, 71);
    // Vertices outside the scissor count at its edges (x2, y2 inclusive).
    const GeVertex w[3] = {vtx(-50, 20, 1), vtx(900, 20, 1), vtx(150, 600, 1)};
    vk_draw(3, w, 3, &s);
    EXPECT_EQ(g_dirty_x0, 100);
    EXPECT_EQ(g_dirty_y0, 50);
    EXPECT_EQ(g_dirty_x1, 201);
    EXPECT_EQ(g_dirty_y1, 151);
    // The default scissor clamps to the screen.
    const GeDrawState d = base_state();
    const GeVertex big[3] = {vtx(-500, -500, 1), vtx(5000, -500, 1), vtx(-500, 5000, 1)};
    vk_draw(3, big, 3, &d);
    EXPECT_EQ(g_dirty_x0, 0);
    EXPECT_EQ(g_dirty_y0, 0);
    EXPECT_EQ(g_dirty_x1, 480);
    EXPECT_EQ(g_dirty_y1, 272);
}

TEST_F(VkBatch, DepthUseIsRecorded) {
    struct Case {
        const char* what;
        uint32_t clear, clear_depth, ztest, zwrite, zaddr;
        int has_z, zwrite_out;
    };
    static const Case CASES[] = {
        {"test and write", 0, 0, 1, 1, ZB, 1, 1},
        {"test only", 0, 0, 1, 0, ZB, 1, 0},
        {"clear depth", 1, 1, 0, 0, ZB, 1, 1},
        {"test off", 0, 0, 0, 1, ZB, 0, 0},
        {"no buffer", 0, 0, 1, 1, 0, 0, 0},
    };
    for (const Case& c : CASES) {
        g_num_cmds = 0;
        g_vbo_count = 0;
        g_batch_has_z = g_batch_zwrite = 0;
        g_batch_zaddr = g_batch_zbw = 0;
        GeDrawState s = base_state();
        s.clear_mode = c.clear;
        s.clear_color = c.clear;
        s.clear_depth = c.clear_depth;
        s.ztest_enable = c.ztest;
        s.zwrite = c.zwrite;
        s.zbuf_addr = c.zaddr;
        s.zbuf_width = 512;
        tri(s);
        EXPECT_EQ(g_batch_has_z, c.has_z) << c.what;
        EXPECT_EQ(g_batch_zwrite, c.zwrite_out) << c.what;
        EXPECT_EQ(g_batch_zaddr, c.has_z ? ZB : 0u) << c.what;
        EXPECT_EQ(g_batch_zbw, c.has_z ? 512u : 0u) << c.what;
    }
    // A later primitive that only tests keeps the batch's write flag.
    g_batch_has_z = g_batch_zwrite = 0;
    GeDrawState s = base_state();
    s.ztest_enable = 1;
    s.zbuf_addr = ZB;
    s.zbuf_width = 512;
    tri(s);
    s.zwrite = 0;
    tri(s);
    EXPECT_EQ(g_batch_zwrite, 1);
}

// ---------------------------------------------------------------------------
// On the device
// ---------------------------------------------------------------------------

class VkDevice : public ::testing::Test {
protected:
    void SetUp() override {
        kit::setup();
        if (vk_init(VK_RT_W, VK_RT_H) != 0) GTEST_SKIP() << "no Vulkan device";
    }
    static void draw(int prim, std::vector<GeVertex> v, const GeDrawState& s) {
        vk_draw(prim, v.data(), (int)v.size(), &s);
    }
    static uint32_t px(int x, int y) { return psp_read32(FB + (uint32_t)(x + y * (int)STRIDE) * 4); }
};

TEST_F(VkDevice, PipelinesAreCachedAndTheCacheOverflowStillDraws) {
    const int before = g_num_pipelines;
    const VkPipeline p = get_pipeline(PLAIN_KEY);
    ASSERT_NE(p, VK_NULL_HANDLE);
    EXPECT_EQ(get_pipeline(PLAIN_KEY), p);
    EXPECT_EQ(g_num_pipelines, before + 1);

    // Distinct valid keys until the cache is full, then one more.
    std::set<uint64_t> keys = {PLAIN_KEY};
    for (uint32_t src = 2; src <= 10 && (int)keys.size() < 200; ++src)
        for (uint32_t dst = 2; dst <= 10 && (int)keys.size() < 200; ++dst)
            for (uint32_t op = 0; op <= 4 && (int)keys.size() < 200; ++op)
                keys.insert(make_key(0, 0, OP_ALWAYS, 1, src, dst, op, MASK_ALL));
    uint64_t last = 0;
    VkPipeline last_p = VK_NULL_HANDLE;
    for (uint64_t k : keys) {
        if (g_num_pipelines == 128) {
            last = k;
            break;
        }
        ASSERT_NE(get_pipeline(k), VK_NULL_HANDLE);
    }
    ASSERT_EQ(g_num_pipelines, 128);
    last_p = get_pipeline(last);
    EXPECT_NE(last_p, VK_NULL_HANDLE);
    EXPECT_EQ(g_num_pipelines, 128);
    EXPECT_EQ(get_pipeline(last), last_p); // kept aside, not made again
    EXPECT_EQ(get_pipeline(PLAIN_KEY), p);
}

TEST_F(VkDevice, FlushTriggers) {
    vk_set_target(FB, STRIDE, 3);
    GeDrawState s = base_state();
    const std::vector<GeVertex> t = {vtx(10, 10, 0xFF0000FF), vtx(30, 10, 0xFF0000FF), vtx(10, 30, 0xFF0000FF)};

    // The same target again keeps the batch; another one flushes it.
    draw(3, t, s);
    vk_set_target(FB, STRIDE, 3);
    EXPECT_EQ(g_num_cmds, 1);
    uint64_t batch = g_batch_id;
    vk_set_target(FB, STRIDE, 1);
    EXPECT_EQ(g_num_cmds, 0);
    EXPECT_GT(g_batch_id, batch);
    vk_set_target(FB, STRIDE, 3);

    // Another depth buffer flushes; a primitive without depth does not care.
    s.ztest_enable = 1;
    s.ztest_func = 1;
    s.zbuf_addr = ZB;
    s.zbuf_width = 512;
    draw(3, t, s);
    GeDrawState nz = s;
    nz.ztest_enable = 0;
    nz.zbuf_addr = ZB2;
    draw(3, t, nz);
    EXPECT_EQ(g_num_cmds, 2);
    batch = g_batch_id;
    s.zbuf_addr = ZB2;
    draw(3, t, s);
    EXPECT_GT(g_batch_id, batch);
    EXPECT_EQ(g_num_cmds, 1);
    EXPECT_EQ(g_batch_zaddr, ZB2);

    // A vertex window that cannot take 3 x count more vertices is flushed
    // before the primitive is recorded.
    vk_flush();
    g_vbo_count = VK_VBO_MAX_VERTS - 8;
    batch = g_batch_id;
    s = base_state();
    draw(3, t, s);
    EXPECT_GT(g_batch_id, batch);
    ASSERT_EQ(g_num_cmds, 1);
    EXPECT_EQ(g_cmds[0].first, 0u);
    vk_flush();
}

TEST_F(VkDevice, PrimitivesReachGuestMemory) {
    vk_set_target(FB, STRIDE, 3);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) psp_write32(FB + (uint32_t)(x + y * (int)STRIDE) * 4, 0x11FF0000);

    // A clear of colour only keeps the alpha channel (the write mask).
    GeDrawState c = base_state();
    c.clear_mode = 1;
    c.clear_color = 1;
    draw(6, {vtx(0, 0, 0xAA3366CC), vtx(16, 16, 0xAA3366CC)}, c);
    // Half-transparent red over blue with source alpha / one minus.
    GeDrawState b = base_state();
    b.blend_enable = 1;
    b.blend_src = 2;
    b.blend_dst = 3;
    draw(6, {vtx(32, 0, 0x800000FF), vtx(48, 16, 0x800000FF)}, b);
    // Flat triangle: the third vertex's colour.
    draw(3, {vtx(0, 32, 0xFF0000FF), vtx(30, 32, 0xFF00FF00), vtx(0, 62, 0xFFFFFF00)}, base_state());
    vk_flush();

    EXPECT_EQ(px(8, 8), 0x113366CCu);
    EXPECT_EQ(px(20, 8), 0x11FF0000u); // outside every primitive
    const uint32_t m = px(40, 8);
    EXPECT_NEAR((int)(m & 0xFF), 128, 2);
    EXPECT_NEAR((int)((m >> 16) & 0xFF), 127, 2);
    EXPECT_EQ((m >> 24) & 0xFF, 0x80u); // alpha is the source's
    EXPECT_EQ(px(4, 36), 0xFFFFFF00u);
}

TEST(VkDrawFallback, SoftwareDrawsWhenSetUpFailed) {
    kit::setup();
    g_vk_inited = 0;
    g_vk_failed = 1;
    vk_set_target(FB, STRIDE, 3);
    const GeDrawState s = base_state();
    const GeVertex v[2] = {vtx(10, 10, 0xFF0000FF), vtx(20, 20, 0xFF0000FF)};
    vk_draw(6, v, 2, &s);
    EXPECT_EQ(psp_read32(FB + (15 + 15 * STRIDE) * 4), 0xFF0000FFu);
    EXPECT_EQ(psp_read32(FB + (25 + 25 * STRIDE) * 4), 0u);
    EXPECT_EQ(g_num_cmds, 0);
}

} // namespace
