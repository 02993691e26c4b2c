// The PRIM path: vertex layouts and decoding, through mode, indices, the
// transformation and lighting, refusals, and what reaches the back-end.
#include "graphics/ge.h"
#include "graphics/render.h"
#include "graphics/texture_fetch.h"

#include "guest_kit.h"
#include "temp_dir.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Vertices and indices sit 1 MiB apart, so even the largest draw here, 65,535 vertices of 3 bytes
// (196,605 bytes), stays clear of the index area.
constexpr uint32_t kV = 0x08400000; // vertices
constexpr uint32_t kI = 0x08500000; // indices
constexpr uint32_t kThrough = 0x800000;

// Vertex type fields.
constexpr uint32_t tc(uint32_t f) { return f; }
// The fields are ORed into one vertex type word: texture coordinates in bits 0-1, colour in 2-4,
// normal in 5-6, position in 7-8, index in 11-12. For example tc(2) | col(7) | pos(2) is 2 + 0x1C
// + 0x100 = 0x11E. The helpers don't mask, so an argument too wide for its field spills into the
// next one.
constexpr uint32_t col(uint32_t f) { return f << 2; }
constexpr uint32_t nrm(uint32_t f) { return f << 5; }
constexpr uint32_t pos(uint32_t f) { return f << 7; }
constexpr uint32_t idx(uint32_t f) { return f << 11; }

struct Draw {
    int prim;
    // Kept as the pointer that came in, not as a copy, so a test can check that it is the address
    // of g_ds itself. The values behind it are those of the moment it is read, not of the draw.
    const GeDrawState* state;
    std::vector<GeVertex> v;
};
// Shared by the capture back-end, which appends, and the tests, which read. Both reset() and
// prim() empty it, so what it holds belongs to the latest draw.
std::vector<Draw> g_draws;

int cap_init(int, int) { return 0; }
void cap_noop() {}
void cap_target(uint32_t, uint32_t, uint32_t) {}
void cap_draw(int prim, const GeVertex* v, int count, const GeDrawState* state) {
    // The vertices are copied here, so the tests can compare them after the call without relying
    // on the caller's buffer keeping its contents.
    g_draws.push_back(Draw{prim, state, std::vector<GeVertex>(v, v + count)});
}
// Initialised by position: the entries must stay in the member order of RenderBackend. Only
// cap_draw records anything; the other functions do nothing.
const RenderBackend kCapture = {"capture", cap_init, cap_noop, cap_target, cap_draw, cap_noop, cap_noop, nullptr};

// Three components (or two, or one) in a vertex format: 1 signed 8-bit,
// 2 signed 16-bit, 3 float.
void plant_comp(uint32_t at, uint32_t fmt, std::initializer_list<float> values) {
    // Integer formats go through the signed type first, so -3 is planted as 0xFD. The address
    // moves by the component size without padding; aligning the first component is up to the
    // caller.
    for (float x : values) {
        if (fmt == 1) {
            kit::plant8(at, {(uint8_t)(int8_t)x});
            at += 1;
        } else if (fmt == 2) {
            kit::plant16(at, {(uint16_t)(int16_t)x});
            at += 2;
        } else {
            kit::plant_f32(at, {x});
            at += 4;
        }
    }
}
// Texture coordinates: unsigned 8- or 16-bit, or float.
void plant_tc(uint32_t at, uint32_t fmt, float u, float v) {
    // The cast drops fractions for the integer formats, so callers pass raw texel units such as 64
    // or 32768 there, and real fractions only with the float format.
    if (fmt == 1) kit::plant8(at, {(uint8_t)u, (uint8_t)v});
    else if (fmt == 2) kit::plant16(at, {(uint16_t)u, (uint16_t)v});
    else kit::plant_f32(at, {u, v});
}

class GeVertexTest : public ::testing::Test {
protected:
    // Guest memory is set up first, then the GE state. Tests that loop over cases call reset()
    // again themselves, or leave it out on purpose where counters should accumulate.
    void SetUp() override {
        kit::setup();
        reset();
    }
    // Brings the GE state back to its initial values and installs the capture back-end. Cases set
    // just the fields they care about and rely on this for the rest.
    static void reset() {
        psp_ge_init();
        psp_render_use(&kCapture);
        g_draws.clear();
    }
    // Runs one PRIM; returns the vertices the back-end received (none when
    // nothing was drawn).
    static std::vector<GeVertex> prim(uint32_t vtype, uint32_t n, uint32_t type = 3, uint32_t vaddr = kV) {
        // Both registers are written on each call, so a draw made through this helper starts at
        // vaddr and not where the previous one stopped. The index address is left alone; indexed
        // tests set g_ge.iaddr beforehand.
        g_ge.vtype = vtype;
        g_ge.vaddr = vaddr;
        g_draws.clear();
        // The command word holds the primitive type from bit 16 up and the vertex count in the low
        // 16 bits, so n must not exceed 0xFFFF or it would change the type.
        psp_ge_draw_prim((type << 16) | n);
        if (g_draws.empty()) return {};
        // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns a vector.
        EXPECT_EQ(g_draws.size(), 1u);
        return g_draws[0].v;
    }
    // Sets scale, centre and screen offset. After the divide by w a coordinate becomes x * sx + cx
    // - ox, and depth becomes z * sz + cz with no offset.
    static void viewport(float sx, float sy, float cx, float cy, float ox, float oy, float sz, float cz) {
        g_xf.vp_sx = sx;
        g_xf.vp_sy = sy;
        g_xf.vp_cx = cx;
        g_xf.vp_cy = cy;
        g_xf.off_x = ox;
        g_xf.off_y = oy;
        g_xf.vp_sz = sz;
        g_xf.vp_cz = cz;
    }
};

// ---- layout and decoding ---------------------------------------------------

struct LayoutCase {
    const char* name;
    uint32_t vtype;
    // Byte offsets from the start of a vertex, and the distance to the next one. An offset of 0
    // for a component that is absent is just a filler and is not used.
    uint32_t col_off, pos_off, stride;
};

// Each case draws two through-mode vertices and checks that texture
// coordinates, colour and position are read at their offsets and that the
// second vertex starts one stride on.
TEST_F(GeVertexTest, LayoutPlacesEachComponentAtItsAlignedOffset) {
    // Components follow each other, each aligned to its own element size, and the stride is
    // rounded up to the largest alignment. In "tc8 565 pos8" the coordinates take bytes 0-1, the
    // colour 2-3 and the position 4-6; 7 bytes round up to 8 because of the 16-bit colour. In
    // "tc16 8888 nrm16 float pos" the normal ends at byte 14, so the position moves to 16 and the
    // stride is 28.
    static const LayoutCase cases[] = {
        {"tc16 8888 pos16", tc(2) | col(7) | pos(2), 4, 8, 16},
        {"tc16 pos16", tc(2) | pos(2), 0, 4, 10},
        {"tc8 565 pos8", tc(1) | col(4) | pos(1), 2, 4, 8},
        {"tc16 8888 nrm16 float pos", tc(2) | col(7) | nrm(2) | pos(3), 4, 16, 28},
        {"float pos only", pos(3), 0, 0, 12},
        {"pos8 only", pos(1), 0, 0, 3},
        {"float tc 5551 pos16", tc(3) | col(5) | pos(2), 8, 10, 16},
        {"nrm8 pos16", nrm(1) | pos(2), 0, 4, 10},
        {"4444 pos8", col(6) | pos(1), 0, 2, 6},
        {"tc8 float pos", tc(1) | pos(3), 0, 4, 16},
        {"nrm float pos8", nrm(3) | pos(1), 0, 12, 16},
        {"8888 nrm8 pos8", col(7) | nrm(1) | pos(1), 0, 7, 12},
    };
    // Raw colour per colour format and what it decodes to.
    static const uint32_t raw_colour[8] = {0, 0, 0, 0, 0xF800, 0x7C00, 0x1234, 0x80402010};
    // Indexed by colour format; 0-3 carry no colour. Narrow channels widen by repeating bits: 4444
    // turns 0x1234 into 0x11223344. The 565 format has no alpha and gets 0xFF, while 5551 takes it
    // from the top bit, which is clear in 0x7C00, hence alpha 0. 8888 passes unchanged.
    static const uint32_t decoded[8] = {0, 0, 0, 0, 0xFFFF0000, 0x00FF0000, 0x11223344, 0x80402010};
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // A material that matches none of the decoded colours shows whether the colour came from
        // the vertex or from the fallback.
        g_material = 0x5A5A5A5A;
        // Padding and normals keep the 0x77 pattern, so a read at a wrong offset gives a value
        // that differs from the planted ones instead of a harmless zero.
        kit::fill(kV, 256, 0x77);
        const uint32_t tcf = c.vtype & 3, cf = (c.vtype >> 2) & 7, pf = (c.vtype >> 7) & 3;
        for (uint32_t k = 0; k < 2; ++k) {
            const uint32_t at = kV + k * c.stride;
            // Adding k makes the two vertices differ, which exposes a wrong stride: the second
            // would otherwise look right even if the first were read twice.
            if (tcf) plant_tc(at, tcf, 1.0f + k, 2.0f + k);
            if (cf == 7) kit::plant32(at + c.col_off, {raw_colour[cf]});
            else if (cf >= 4) kit::plant16(at + c.col_off, {(uint16_t)raw_colour[cf]});
            plant_comp(at + c.pos_off, pf, {10.0f + k, 20.0f + k, 30.0f + k});
        }
        const std::vector<GeVertex> v = prim(c.vtype | kThrough, 2);
        ASSERT_EQ(v.size(), 2u);
        for (uint32_t k = 0; k < 2; ++k) {
            EXPECT_EQ(v[k].x, (int32_t)(10 + k));
            EXPECT_EQ(v[k].y, (int32_t)(20 + k));
            EXPECT_EQ(v[k].z, 30.0f + k);
            // Through mode hands the raw coordinate on without scaling; a layout without
            // coordinates gives 0.
            EXPECT_EQ(v[k].u, tcf ? 1.0f + k : 0.0f);
            EXPECT_EQ(v[k].v, tcf ? 2.0f + k : 0.0f);
            EXPECT_EQ(v[k].color, cf >= 4 ? decoded[cf] : 0x5A5A5A5Au);
        }
        // A draw without indices leaves the vertex address just past the last vertex it read.
        EXPECT_EQ(g_ge.vaddr, kV + 2 * c.stride);
    }
}

// Calls the component reader directly. Outside through mode signed bytes are divided by 128 and
// signed 16-bit values by 32768; floats are the same in both modes.
TEST_F(GeVertexTest, Read3NormalisesIntegersOutsideThroughMode) {
    struct Case {
        const char* name;
        uint32_t fmt;
        int through;
        std::vector<uint8_t> bytes;
        float expected[3];
    };
    const auto f32 = [](float a, float b, float c) {
        std::vector<uint8_t> out(12);
        std::memcpy(out.data(), &a, 4);
        std::memcpy(out.data() + 4, &b, 4);
        std::memcpy(out.data() + 8, &c, 4);
        return out;
    };
    // The s8 row reads 64 / 128 = 0.5, 0x80 = -128 giving -1, and 127 / 128 = 0.9921875, so +1
    // can't be reached. The 16-bit bytes are little-endian: 0x00, 0x80 is 0x8000, or -32768, and
    // 0xFFFF is -1 / 32768.
    const Case cases[] = {
        {"s8", 1, 0, {64, 0x80, 0x7F}, {0.5f, -1.0f, 0.9921875f}},
        {"s8 through", 1, 1, {64, 0x80, 0x7F}, {64.0f, -128.0f, 127.0f}},
        {"s16", 2, 0, {0x00, 0x80, 0x00, 0x40, 0xFF, 0xFF}, {-1.0f, 0.5f, -3.0517578125e-05f}},
        {"s16 through", 2, 1, {0x00, 0x80, 0x00, 0x40, 0xFF, 0xFF}, {-32768.0f, 16384.0f, -1.0f}},
        {"float", 3, 0, f32(1.5f, -2.25f, 1e9f), {1.5f, -2.25f, 1e9f}},
        {"float through", 3, 1, f32(1.5f, -2.25f, 1e9f), {1.5f, -2.25f, 1e9f}},
        {"format 0 reads floats", 0, 0, f32(3.0f, 4.0f, 5.0f), {3.0f, 4.0f, 5.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::plant(kV, c.bytes.data(), c.bytes.size());
        // None of the cases expects -7, so a component that the reader fails to write is noticed.
        float out[3] = {-7, -7, -7};
        psp_ge_read3(kV, c.fmt, c.through, out);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], c.expected[i]) << i;
    }
    float out[3] = {-7, -7, -7};
    psp_ge_read3(0x20000000, 3, 0, out); // unmapped: zeros, no fault
    for (float x : out) EXPECT_EQ(x, 0.0f);
}

// In through mode X and Y are signed in the integer formats, while depth is unsigned for 16 bits
// but signed for 8.
TEST_F(GeVertexTest, ThroughModeKeepsScreenCoordinatesAndRawDepth) {
    struct Case {
        const char* name;
        uint32_t vtype;
        std::function<void()> plant;
        int32_t x, y;
        float z, u, v;
    };
    const Case cases[] = {
        {"16-bit: unsigned depth", tc(2) | pos(2),
         [] {
             // Coordinates take bytes 0-3 and the position starts at byte 4. The value -5 is
             // stored as 0xFFFB and must come back negative, while 0xFFFF in the depth slot must
             // come back as 65535.
             kit::plant16(kV, {16, 32});
             kit::plant16(kV + 4, {(uint16_t)-5, 7, 0xFFFF});
         },
         -5, 7, 65535.0f, 16.0f, 32.0f},
        {"float: truncated toward zero, depth kept", tc(3) | pos(3),
         [] { kit::plant_f32(kV, {0.5f, 300.25f, -5.7f, 7.9f, 1.5f}); }, -5, 7, 1.5f, 0.5f, 300.25f},
        {"8-bit: signed depth", tc(1) | pos(1), [] { kit::plant8(kV, {255, 0, 0xFD, 100, 0xFD}); },
         -3, 100, -3.0f, 255.0f, 0.0f},
        {"huge float positions saturate", pos(3), [] { kit::plant_f32(kV, {3e10f, -3e10f, 0.0f}); },
         INT32_MAX, INT32_MIN, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // Neither lighting nor the transformation applies in through mode.
        g_lt.enable = 1;
        g_lt.emissive = 0x123456;
        // With this element 0, w would be 0 and the vertex would be flagged if it went through the
        // projection. The checks on culled and behind below show that it does not.
        g_xf.proj[15] = 0.0f;
        g_material = 0xFF00FF00;
        kit::fill(kV, 64, 0);
        c.plant();
        const std::vector<GeVertex> v = prim(c.vtype | kThrough, 1, 6);
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(v[0].x, c.x);
        EXPECT_EQ(v[0].y, c.y);
        // The float position carries the integer result, not the unrounded input: -5.7 gives x =
        // -5 and fx = -5.0.
        EXPECT_EQ(v[0].fx, (float)c.x);
        EXPECT_EQ(v[0].fy, (float)c.y);
        EXPECT_EQ(v[0].z, c.z);
        EXPECT_EQ(v[0].u, c.u);
        EXPECT_EQ(v[0].v, c.v);
        EXPECT_EQ(v[0].color, 0xFF00FF00u);
        EXPECT_EQ(v[0].culled, 0u);
        EXPECT_EQ(g_xf.behind.load(), 0u);
    }
}

// The raw value is first normalised (8-bit by 128, 16-bit by 32768, float as is), then scaled,
// offset and multiplied by the texture size.
TEST_F(GeVertexTest, TextureCoordinatesScaleToTexelsOutsideThroughMode) {
    struct Case {
        const char* name;
        uint32_t fmt;
        float raw_u, raw_v, su, sv, ou, ov;
        uint32_t w, h;
        float u, v;
    };
    // Third row: (0.25 * 2 + 0.5) * 64 = 64 and (0.5 * 1 - 0.25) * 32 = 8. Last row: 255 / 128 *
    // 0.5 + 0.25 = 1.24609375, times 8 is 9.96875. Results beyond the texture size are neither
    // wrapped nor clamped at this stage.
    static const Case cases[] = {
        {"u8 halves", 1, 64, 128, 1, 1, 0, 0, 128, 64, 64.0f, 64.0f},
        {"u16 full scale", 2, 32768, 16384, 1, 1, 0, 0, 256, 256, 256.0f, 128.0f},
        {"float with scale and offset", 3, 0.25f, 0.5f, 2, 1, 0.5f, -0.25f, 64, 32, 64.0f, 8.0f},
        {"u8 with fractions", 1, 255, 1, 0.5f, 4, 0.25f, 0, 8, 128, 9.96875f, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        g_xf.tex_su = c.su;
        g_xf.tex_sv = c.sv;
        g_xf.tex_ou = c.ou;
        g_xf.tex_ov = c.ov;
        g_ds.tex_w = c.w;
        g_ds.tex_h = c.h;
        kit::fill(kV, 64, 0);
        plant_tc(kV, c.fmt, c.raw_u, c.raw_v);
        // Float coordinates take 8 bytes. The 16-bit pair takes 4, and the 8-bit pair takes 2 plus
        // 2 of padding, since the float position needs 4-byte alignment.
        const uint32_t pos_off = c.fmt == 3 ? 8 : 4;
        kit::plant_f32(kV + pos_off, {0.0f, 0.0f, 0.0f});
        const std::vector<GeVertex> v = prim(tc(c.fmt) | pos(3), 1);
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(v[0].u, c.u);
        EXPECT_EQ(v[0].v, c.v);
    }
}

TEST_F(GeVertexTest, WithoutAColourFormatEveryVertexTakesTheMaterial) {
    g_material = 0x3CA5F00F;
    for (uint32_t k = 0; k < 3; ++k) kit::plant16(kV + 6 * k, {(uint16_t)k, 0, 0});
    // Colour formats 1-3 are "none" as well.
    for (uint32_t cf : {0u, 1u, 2u, 3u}) {
        const std::vector<GeVertex> v = prim(col(cf) | pos(2) | kThrough, 3);
        ASSERT_EQ(v.size(), 3u);
        for (const GeVertex& x : v) EXPECT_EQ(x.color, 0x3CA5F00Fu) << "format " << cf;
        // Three vertices of 6 bytes: colour formats 1-3 take no room in the vertex either,
        // otherwise the stride would grow.
        EXPECT_EQ(g_ge.vaddr, kV + 18) << "format " << cf;
    }
}

// ---- indices -------------------------------------------------------------------

TEST_F(GeVertexTest, IndexedVerticesComeFromTheIndexBuffer) {
    struct Case {
        uint32_t fmt, size;
    };
    // Index format 1 is 8-bit, 2 is 16-bit and 3 is 32-bit.
    static const Case cases[] = {{1, 1}, {2, 2}, {3, 4}};
    // Vertex k holds x = 100 + k (pos16 through, stride 6).
    for (uint32_t k = 0; k < 8; ++k) kit::plant16(kV + 6 * k, {(uint16_t)(100 + k), 1, 2});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fmt);
        // The filler shows a wrong index size: reading two bytes where one was meant, or running
        // past the list, picks vertices far from the planted eight.
        kit::fill(kI, 32, 0xEE);
        // A repeated index followed by a smaller one: vertices may be reused and the order may go
        // backwards.
        const uint32_t order[3] = {5, 5, 0};
        for (uint32_t i = 0; i < 3; ++i) {
            if (c.size == 1) kit::plant8(kI + i, {(uint8_t)order[i]});
            else if (c.size == 2) kit::plant16(kI + 2 * i, {(uint16_t)order[i]});
            else kit::plant32(kI + 4 * i, {order[i]});
        }
        g_ge.iaddr = kI;
        const std::vector<GeVertex> v = prim(idx(c.fmt) | pos(2) | kThrough, 3);
        ASSERT_EQ(v.size(), 3u);
        EXPECT_EQ(v[0].x, 105);
        EXPECT_EQ(v[1].x, 105);
        EXPECT_EQ(v[2].x, 100);
        // An indexed draw moves the index address past the indices it used, 3, 6 or 12 bytes here.
        // The vertex address stays put because it is the base that the indices count from.
        EXPECT_EQ(g_ge.iaddr, kI + 3 * c.size);
        EXPECT_EQ(g_ge.vaddr, kV);
    }
}

TEST_F(GeVertexTest, ConsecutivePrimsContinueWhereTheLastStopped) {
    for (uint32_t k = 0; k < 4; ++k) kit::plant16(kV + 6 * k, {(uint16_t)(10 * k), 0, 0});
    prim(pos(2) | kThrough, 2);
    g_draws.clear();
    // Issued directly because prim() would write the vertex address again. The first draw left it
    // at kV + 12, so this one reads x = 20 and 30 and ends at kV + 24.
    psp_ge_draw_prim((3u << 16) | 2); // no new VADDR: goes on at vertex 2
    ASSERT_EQ(g_draws.size(), 1u);
    EXPECT_EQ(g_draws[0].v[0].x, 20);
    EXPECT_EQ(g_draws[0].v[1].x, 30);
    EXPECT_EQ(g_ge.vaddr, kV + 24);
}

// ---- transformation -------------------------------------------------------------

struct XfCase {
    const char* name;
    std::function<void()> setup;
    float p[3];
    int32_t x, y;
    float z;
};

// World and view hold three columns of three and then a translation at elements 9-11. The
// projection is 4x4 by columns, with its translation at 12-15. Each case changes a few elements,
// so a swapped row and column, or a wrong order of matrices, moves the result.
TEST_F(GeVertexTest, TransformationAppliesWorldViewProjectionAndViewport) {
    // With these values the origin lands at 2048 - 1808 = 240 and 2048 - 1912 = 136. The negative
    // Y scale makes a positive y go up the screen: y = 0.5 gives 136 - 68 = 68.
    const auto usual = [] { viewport(240, -136, 2048, 2048, 1808, 1912, 100, 1000); };
    const XfCase cases[] = {
        {"identity, usual viewport", usual, {0.5f, 0.5f, 0.25f}, 360, 68, 1025.0f},
        {"origin is the screen centre", usual, {0, 0, 0}, 240, 136, 1000.0f},
        {"world scale and translation",
         [&] {
             usual();
             // x becomes 0.25 * 2 + 1 = 1.5, so 1.5 * 240 + 240 = 600: scaling comes before the
             // translation.
             g_xf.world[0] = g_xf.world[4] = g_xf.world[8] = 2.0f;
             g_xf.world[9] = 1.0f;
         },
         {0.25f, 0.25f, 0}, 600, 68, 1000.0f},
        {"world columns: y feeds x",
         [&] {
             usual();
             // Element 3 belongs to the y column and feeds x: 0.25 + 0.25 = 0.5 gives 360. Read as
             // a row element it would change y instead.
             g_xf.world[3] = 1.0f;
         },
         {0.25f, 0.25f, 0}, 360, 102, 1000.0f},
        {"view after world",
         [&] {
             usual();
             g_xf.world[9] = 1.0f; // translate, then halve: 0.75
             // (0.5 + 1) * 0.5 = 0.75 gives 180 + 240 = 420. With the view applied first the
             // result would be 1.25, or x = 540.
             g_xf.view[0] = 0.5f;
         },
         {0.5f, 0, 0}, 420, 136, 1000.0f},
        {"view translation",
         [&] {
             usual();
             g_xf.view[10] = -0.5f;
         },
         {0, 0, 0}, 240, 204, 1000.0f},
        {"perspective divide by -z",
         [&] {
             usual();
             // Together with element 15 at 0 this makes w = -z = 2. The point (1, 0.5, -2) becomes
             // (0.5, 0.25, -1), hence 360, 102 and a depth of 1000 - 100.
             g_xf.proj[11] = -1.0f;
             g_xf.proj[15] = 0.0f;
         },
         {1.0f, 0.5f, -2.0f}, 360, 102, 900.0f},
        {"projection columns and translation",
         [&] {
             usual();
             // x becomes 0.25 + 0.25 = 0.5 and y becomes 0.25 + 0.5 = 0.75, so the screen Y is 136
             // - 102 = 34.
             g_xf.proj[4] = 1.0f;  // c.x += v.y
             g_xf.proj[13] = 0.5f; // c.y += 0.5
             g_xf.proj[14] = 0.5f; // c.z += 0.5
         },
         {0.25f, 0.25f, 0}, 360, 34, 1050.0f},
        {"rounding half up", [] { viewport(1, 1, 10, 0, 0, 0, 1, 0); }, {0.5f, -0.5f, 0}, 11, 0, 0.0f},
        {"rounding just below", [] { viewport(1, 1, 10, 0, 0, 0, 1, 0); }, {0.49f, -0.6f, 0}, 10, -1, 0.0f},
        {"screen offset in sixteenths",
         [] { viewport(1, 1, 2048, 2048, 2047.5f, 2047.4375f, 1, 0); }, {0, 0, 0}, 1, 1, 0.0f},
    };
    for (const XfCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state undoes the matrix elements changed by the case before.
        reset();
        c.setup();
        kit::plant_f32(kV, {c.p[0], c.p[1], c.p[2]});
        const std::vector<GeVertex> v = prim(pos(3), 1);
        ASSERT_EQ(v.size(), 1u);
        // Positions round to the nearest integer with halves going up, also below zero: 10.5 gives
        // 11 and -0.5 gives 0, while -0.6 gives -1. A plain cast to int would give 10, and 0 for
        // the last.
        EXPECT_EQ(v[0].x, c.x);
        EXPECT_EQ(v[0].y, c.y);
        EXPECT_EQ(v[0].fx, (float)c.x);
        EXPECT_EQ(v[0].fy, (float)c.y);
        // Depth keeps its fraction and goes through a division, so it is compared with a small
        // tolerance, unlike the integer positions.
        EXPECT_FLOAT_EQ(v[0].z, c.z);
        EXPECT_EQ(v[0].culled, 0u);
    }
}

// A vertex counts as behind when w is 0 or less, which includes -0. A tiny positive w such as
// 1e-30 still goes through the divide.
TEST_F(GeVertexTest, VerticesAtOrBehindTheEyeAreFlaggedAndCounted) {
    struct Case {
        const char* name;
        float w; // projection element 15 with the identity elsewhere zero for w
        uint32_t culled;
    };
    static const Case cases[] = {
        {"w = 0", 0.0f, 1}, {"w < 0", -1.0f, 1}, {"w = -0", -0.0f, 1}, {"w tiny", 1e-30f, 0},
    };
    // The loop doesn't call reset(), so the counter in g_xf adds up across the cases and is
    // compared with a running total: 1, 2, 3, 3.
    uint64_t behind = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_xf.proj[15] = c.w;
        g_material = 0x11223344;
        kit::plant_f32(kV, {0.0f, 0.0f, 0.0f});
        const std::vector<GeVertex> v = prim(pos(3), 1);
        ASSERT_EQ(v.size(), 1u); // flagged, still handed over
        EXPECT_EQ(v[0].culled, c.culled);
        // The colour is filled in for flagged vertices too, not just for those in front.
        EXPECT_EQ(v[0].color, 0x11223344u);
        behind += c.culled;
        EXPECT_EQ(g_xf.behind.load(), behind);
    }
}

TEST_F(GeVertexTest, DegenerateProjectionGivesSaturatedCoordinates) {
    // NaN or huge screen positions must not turn into undefined conversions.
    viewport(1e30f, std::nanf(""), 0, 0, 0, 0, 1, 0);
    kit::plant_f32(kV, {1e30f, 1.0f, 0.0f});
    const std::vector<GeVertex> v = prim(pos(3), 1);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].x, INT32_MAX);
    EXPECT_EQ(v[0].y, 0);
}

// ---- refusals and the primitive itself ---------------------------------------------

TEST_F(GeVertexTest, UnsupportedPrimitivesAreCountedAndSkipped) {
    struct Case {
        const char* name;
        uint32_t vtype, vaddr, iaddr;
    };
    static const Case cases[] = {
        {"weights 8-bit", pos(2) | (1u << 9), kV, 0},
        {"weights float", pos(2) | (3u << 9), kV, 0},
        {"no position", tc(2) | col(7), kV, 0},
        {"vertex address 0", pos(2), 0, 0},
        {"indexed without index address", pos(2) | idx(2), kV, 0},
    };
    // No reset() between the cases, so this total runs on: 7, 14, up to 35 after the fifth.
    uint64_t unsupported = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_ge.iaddr = c.iaddr;
        const uint64_t prims = g_ge.prims[4].load(), verts = g_ge.vertices.load();
        EXPECT_TRUE(prim(c.vtype, 7, 4, c.vaddr).empty());
        EXPECT_TRUE(g_draws.empty());
        // Refusals are counted in vertices, not in draws: one refused draw of 7 adds 7.
        unsupported += 7;
        EXPECT_EQ(g_unsupported.load(), unsupported);
        // A refused draw leaves both addresses where they were, so it does not skip the data it
        // would have consumed.
        EXPECT_EQ(g_ge.vaddr, c.vaddr);
        EXPECT_EQ(g_ge.iaddr, c.iaddr);
        // Still counted as submitted.
        EXPECT_EQ(g_ge.prims[4].load(), prims + 1);
        EXPECT_EQ(g_ge.vertices.load(), verts + 7);
    }
}

TEST_F(GeVertexTest, EmptyPrimDrawsNothingAndMovesNothing) {
    EXPECT_TRUE(prim(pos(2) | kThrough, 0).empty());
    EXPECT_TRUE(g_draws.empty());
    EXPECT_EQ(g_ge.vaddr, kV);
    g_ge.iaddr = kI;
    EXPECT_TRUE(prim(pos(2) | idx(1) | kThrough, 0).empty());
    EXPECT_EQ(g_ge.iaddr, kI);
    // Both empty draws count as submitted primitives of type 3, and neither counts as unsupported.
    EXPECT_EQ(g_ge.prims[3].load(), 2u);
    EXPECT_EQ(g_unsupported.load(), 0u);
}

TEST_F(GeVertexTest, BackEndReceivesTypeCountAndDrawState) {
    for (uint32_t type = 0; type < 8; ++type) {
        // The vertex count differs from the type number, 1 for type 0 up to 8 for type 7, so
        // mixing up the two halves of the command word shows.
        const std::vector<GeVertex> v = prim(pos(2) | kThrough, type + 1, type);
        ASSERT_EQ(g_draws.size(), 1u);
        EXPECT_EQ(g_draws[0].prim, (int)type);
        EXPECT_EQ(g_draws[0].state, &g_ds);
        EXPECT_EQ(v.size(), type + 1);
        EXPECT_EQ(g_ge.prims[type].load(), 1u);
    }
    // 1 + 2 + ... + 8 = 36: the vertex total adds up over the draws, while the primitive counters
    // are kept per type.
    EXPECT_EQ(g_ge.vertices.load(), 36u);
    EXPECT_EQ(psp_ge_vertex_count(), 36u);
}

TEST_F(GeVertexTest, TheLargestPrimFillsEveryRecord) {
    // 65,535 vertices of 3 bytes: reads run far past the planted ones into
    // zeroed memory, and the last record is written like the first.
    kit::plant8(kV + 3 * 65534, {9, 8, 7});
    const std::vector<GeVertex> v = prim(pos(1) | kThrough, 0xFFFF);
    ASSERT_EQ(v.size(), 65535u);
    EXPECT_EQ(v[65534].x, 9);
    EXPECT_EQ(v[65534].z, 7.0f);
    EXPECT_EQ(g_ge.vaddr, kV + 3 * 65535);
}

TEST_F(GeVertexTest, VerticesOutsideGuestMemoryReadAsZero) {
    // The last vertex straddles the end of RAM, the next lies beyond it.
    const uint32_t at = 0x0C000000 - 12 - 6;
    kit::plant_f32(at, {1.0f, 2.0f, 3.0f});
    g_material = 0xFFFFFFFF;
    const std::vector<GeVertex> v = prim(pos(3) | kThrough, 3, 3, at);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].x, 1);
    EXPECT_EQ(v[1].x, 0);
    EXPECT_EQ(v[2].x, 0);
    EXPECT_EQ(v[2].z, 0.0f);
}

// ---- lighting ------------------------------------------------------------------

struct LightCase {
    const char* name;
    std::function<void()> setup;
    uint32_t nrm_fmt; // 0 none, 1 s8, 3 float
    float n[3];
    float p[3];
    // Planted as an 8888 colour for each case, even where it is 0. It matters only to cases that
    // set mat_update.
    uint32_t vcolor;
    uint32_t expected;
};

// Also enables the light, so a case that wants it off must clear the flag afterwards. Type 0 is
// directional, 1 point and 2 spot. For a directional light x, y, z give the direction towards the
// light, not the way it shines; they need not be of unit length.
void light(int k, uint32_t type, uint32_t comp, float x, float y, float z) {
    g_lt.light_enable[k] = 1;
    g_lt.type[k] = type;
    g_lt.comp[k] = comp;
    g_lt.pos[k][0] = x;
    g_lt.pos[k][1] = y;
    g_lt.pos[k][2] = z;
}
// Colours are 24-bit and laid out like the low three bytes of a vertex colour. Alpha does not come
// from the lights.
void light_colours(int k, uint32_t ambient, uint32_t diffuse, uint32_t specular) {
    g_lt.color[k][0] = ambient;
    g_lt.color[k][1] = diffuse;
    g_lt.color[k][2] = specular;
}
// The direction is the way the spot shines and need not be of unit length. The cutoff is a cosine:
// 0.5 means a cone of 60 degrees around the axis.
void spot(int k, float dx, float dy, float dz, float cutoff, float exponent) {
    g_lt.dir[k][0] = dx;
    g_lt.dir[k][1] = dy;
    g_lt.dir[k][2] = dz;
    g_lt.spot_cut[k] = cutoff;
    g_lt.spot_exp[k] = exponent;
}
// The divisor is c + l * d + q * d * d for distance d. Left unset after reset(), all three are 0.
void attenuation(int k, float c, float l, float q) {
    g_lt.att[k][0] = c;
    g_lt.att[k][1] = l;
    g_lt.att[k][2] = q;
}

TEST_F(GeVertexTest, LightingCombinesEmissiveAmbientDiffuseAndSpecular) {
    const LightCase cases[] = {
        {"directional light head on",
         [] {
             // This vertex has no normal, yet the light along z gives full diffuse, so the default
             // normal points along +z. The alpha 0x7F is the material's.
             g_material = 0x7F000000;
             light(0, 0, 0, 0, 0, 2);
             light_colours(0, 0, 0xFFFFFF, 0);
             g_lt.diffuse = 0xFFFFFF;
         },
         0, {}, {0, 0, 0}, 0, 0x7FFFFFFF},
        {"emissive and ambient light only",
         [] {
             // Each channel is emissive + ambient light * material. The middle one is 20 + 50 *
             // 128 / 255 = 45 (0x2D), the lowest 10 + 100 = 110 (0x6E).
             g_material = 0xC00080FF;
             g_lt.emissive = 0x1E140A;
             g_lt.ambient = 0xFF3264;
         },
         3, {0, 0, 1}, {0, 0, 0}, 0, 0xC01E2D6E},
        {"diffuse follows the cosine; no specular in computation 0",
         [] {
             // The direction (0, 3, 4) has length 5, so the cosine is 0.8: 50, 200 and 100 become
             // 40, 160 and 80, or 0x28, 0xA0 and 0x50.
             g_material = 0xFF000000;
             light(0, 0, 0, 0, 3, 4);
             light_colours(0, 0, 0xFFFFFF, 0xFFFFFF);
             g_lt.diffuse = 0x32C864;
             g_lt.specular = 0xFFFFFF;
             g_lt.spec_power = 1;
         },
         3, {0, 0, 1}, {0, 0, 0}, 0, 0xFF28A050},
        {"facing away gets no diffuse",
         [] {
             // The cosine is -1 and is clamped to 0. Without the clamp it would take light away
             // from the emissive part.
             g_material = 0xFF000000;
             g_lt.emissive = 0x050505;
             light(0, 0, 0, 0, 0, -1);
             light_colours(0, 0, 0xFFFFFF, 0);
             g_lt.diffuse = 0xFFFFFF;
         },
         3, {0, 0, 1}, {0, 0, 0}, 0, 0xFF050505},
        {"reverse normal turns it round",
         [] {
             g_material = 0xFF000000;
             g_lt.reverse_normal = 1;
             light(0, 0, 0, 0, 0, -1);
             light_colours(0, 0, 0xFFFFFF, 0);
             g_lt.diffuse = 0xFFFFFF;
         },
         3, {0, 0, 1}, {0, 0, 0}, 0, 0xFFFFFFFF},
        {"8-bit normal is normalised",
         [] {
             // The normal reads as 32 / 128 = 0.25; unless it is brought to unit length the result
             // would be 0x20 instead of 0x80.
             g_material = 0xFF000000;
             light(0, 0, 0, 0, 0, 1);
             light_colours(0, 0, 0xFFFFFF, 0);
             g_lt.diffuse = 0x808080;
         },
         1, {0, 0, 32}, {0, 0, 0}, 0, 0xFF808080},
        {"normal goes through the world matrix",
         [] {
             g_material = 0xFF000000;
             // x -> x, y -> z, z -> y, and everything scaled by 3
             for (float& m : g_xf.world) m = 0;
             // The normal (0, 0, 1) becomes (0, 3, 0) and is normalised after the matrix, so the
             // scale of 3 does not brighten the result.
             g_xf.world[0] = g_xf.world[5] = g_xf.world[7] = 3.0f;
             light(0, 0, 0, 0, 1, 0);
             light_colours(0, 0, 0xFFFFFF, 0);
             g_lt.diffuse = 0x404040;
         },
         3, {0, 0, 1}, {0, 0, 0}, 0, 0xFF404040},
        {"point light: attenuation halves",
         [] {
             g_material = 0xFF000000;
             light(0, 1, 0, 0, 0, 10);
             // At distance 10 the divisor is 1 + 0.01 * 100 = 2, so 0xC8 becomes 0x64.
             attenuation(0, 1, 0, 0.01f);
             light_colours(0, 0, 0xFFFFFF, 0);
             g_lt.diffuse = 0xC8C8C8;
         },
         3, {0, 0, 1}, {0, 0, 0}, 0, 0xFF646464},
        {"point light: zero attenuation counts as 1",
         [] {
             g_material = 0xFF000000;
             light(0, 1, 0, 0, 0, 10);
             light_colours(0, 0, 0xFFFFFF, 0);
             g_lt.diffuse = 0xC8C8C8;
         },
         3, {0, 0, 1}, {0, 0, 0}, 0, 0xFFC8C8C8},
        {"point light: attenuation never brightens",
         [] {
             g_material = 0xFF000000;
             light(0, 1, 0, 0, 0, 10);
             // 1 / 0.25 would be a factor of 4; it is held at 1, so 0xC8 stays as it is.
             attenuation(0, 0.25f, 0, 0);
             light_colours(0, 0, 0xFFFFFF, 0);
             g_lt.diffuse = 0xC8C8C8;
         },
         3, {0, 0, 1}, {0, 0, 0}, 0, 0xFFC8C8C8},
        {"point light: direction from the world position",
         [] {
             g_material = 0xFF000000;
             // The vertex moves to z = 20 while the light stays at 10, so the direction to it
             // turns to -z and away from the normal. With the untransformed position the vertex
             // would be fully lit.
             g_xf.world[11] = 20.0f; // the vertex ends up beyond the light
             light(0, 1, 0, 0, 0, 10);
             attenuation(0, 1, 0, 0);
             light_colours(0, 0, 0xFFFFFF, 0);
             g_lt.diffuse = 0xFFFFFF;
         },
         3, {0, 0, 1}, {0, 0, 0}, 0, 0xFF000000},
        {"point light: ambient part is attenuated too",
         [] {
             g_material = 0xFF646464;
             // The light is behind the surface, so its diffuse part is 0 and just its ambient part
             // is left: 0x64 / 2 = 0x32.
             light(0, 1, 0, 0, 0, -10);
             attenuation(0, 2, 0, 0);
             light_colours(0, 0xFFFFFF, 0xFFFFFF, 0);
         },
         3, {0, 0, 1}, {0, 0, 0}, 0, 0xFF323232},
        {"spot: inside the cone",
         [] {
             g_material = 0xFF000000;
             light(0, 2, 0, 0, 0, 10);
             attenuation(0, 1, 0, 0);
             // The length of 4 must not count. The cosine between the axis and the ray to the
             // vertex is 1, above 0.5, and 1 to the power 1 leaves the light at full strength.
             spot(0, 0, 0, -4, 0.5f, 1);
             light_colours(0, 0, 0xFFFFFF, 0);
             g_lt.diffuse = 0xC8C8C8;
         },
         3, {0, 0, 1}, {0, 0, 0}, 0, 0xFFC8C8C8},
        {"spot: outside the cone nothing, not even its ambient",
         [] {
             g_material = 0xFF404040;
             light(0, 2, 0, 0, 0, 10);
             attenuation(0, 1, 0, 0);
             // The spot shines away from the vertex, so the cosine is -1. The whole light is
             // dropped, including the ambient part that would have shown as 0x40.
             spot(0, 0, 0, 1, 0.5f, 1);
             light_colours(0, 0xFFFFFF, 0xFFFFFF, 0);
             g_lt.diffuse = 0xFFFFFF;
         },
         3, {0, 0, 1}, {0, 0, 0}, 0, 0xFF000000},
        {"spot: the cutoff itself is outside",
         [] {
             g_material = 0xFF000000;
             light(0, 2, 0, 0, 0, 10);
             attenuation(0, 1, 0, 0);
             // The cosine is exactly 1 and so is the cutoff: a vertex is lit only when its cosine
             // is greater.
             spot(0, 0, 0, -1, 1.0f, 1);
             light_colours(0, 0, 0xFFFFFF, 0);
             g_lt.diffuse = 0xFFFFFF;
         },
         3, {0, 0, 1}, {0, 0, 0}, 0, 0xFF000000},
        {"spot: exponent shapes the cone",
         [] {
             g_material = 0xFF000000;
             light(0, 2, 0, 0, 10, 10);
             attenuation(0, 1, 0, 0);
             // The ray to the vertex is 45 degrees off the axis: 0.7071 squared is 0.5 for the
             // cone, times 0.7071 for the diffuse cosine. 200 * 0.3536 = 70.7, cut to 70 (0x46),
             // not rounded.
             spot(0, 0, 0, -1, 0.5f, 2);
             light_colours(0, 0, 0xFFFFFF, 0);
             g_lt.diffuse = 0xC8C8C8;
         },
         3, {0, 0, 1}, {0, 0, 0}, 0, 0xFF464646},
        {"specular head on",
         [] {
             g_material = 0xFF000000;
             light(0, 0, 1, 0, 0, 1);
             light_colours(0, 0, 0, 0xFFFFFF);
             g_lt.specular = 0x463C32;
             g_lt.spec_power = 1;
         },
         3, {0, 0, 1}, {0, 0, 0}, 0, 0xFF463C32},
        {"specular through the half vector and power",
         [] {
             g_material = 0xFF000000;
             // With the eye along +z the half vector of (0, 0.6, 0.8) and (0, 0, 1) has a cosine
             // of 0.9487 with the normal. Its square is 0.9, and 105 * 0.9 = 94.5 is cut to 94
             // (0x5E).
             light(0, 0, 1, 0, 3, 4);
             light_colours(0, 0, 0, 0xFFFFFF);
             g_lt.specular = 0x696969;
             g_lt.spec_power = 2;
         },
         3, {0, 0, 1}, {0, 0, 0}, 0, 0xFF5E5E5E},
        {"no specular without diffuse",
         [] {
             g_material = 0xFF000000;
             // The surface faces away from the light, which switches off its specular part as
             // well.
             light(0, 0, 1, 0, 0, -1);
             light_colours(0, 0, 0, 0xFFFFFF);
             g_lt.specular = 0xFFFFFF;
             g_lt.spec_power = 1;
         },
         3, {0, 0, 1}, {0, 0, 0}, 0, 0xFF000000},
        {"powered diffuse, no specular",
         [] {
             g_material = 0xFF000000;
             // Computation 2 raises the diffuse cosine to the specular power: 0.8 squared is 0.64,
             // and 142 * 0.64 = 90.88 is cut to 90 (0x5A). The white specular colours must not
             // show.
             light(0, 0, 2, 0, 3, 4);
             light_colours(0, 0, 0xFFFFFF, 0xFFFFFF);
             g_lt.diffuse = 0x8E8E8E;
             g_lt.specular = 0xFFFFFF;
             g_lt.spec_power = 2;
         },
         3, {0, 0, 1}, {0, 0, 0}, 0, 0xFF5A5A5A},
        {"lights add up; disabled lights do not",
         [] {
             g_material = 0xFF000000;
             light(0, 0, 0, 0, 0, 1);
             light(1, 0, 0, 0, 0, 1);
             light(3, 0, 0, 0, 0, 1);
             // Undoes the flag set by light(); the white colours given to this light would
             // saturate the result if it still counted. The other two give 0x80 + 0x40 = 0xC0.
             g_lt.light_enable[3] = 0;
             light_colours(0, 0, 0x808080, 0);
             light_colours(1, 0, 0x404040, 0);
             light_colours(3, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF);
             g_lt.diffuse = 0xFFFFFF;
         },
         3, {0, 0, 1}, {0, 0, 0}, 0, 0xFFC0C0C0},
        {"channels cap at 255",
         [] {
             g_material = 0xFF000000;
             // The two lower channels reach 200 + 255 and stop at 255 instead of carrying into the
             // next byte. The top channel gets no diffuse and stays at 0xC8.
             g_lt.emissive = 0xC8C8C8;
             light(0, 0, 0, 0, 0, 1);
             light_colours(0, 0, 0xFFFFFF, 0);
             g_lt.diffuse = 0x00FFFF;
         },
         3, {0, 0, 1}, {0, 0, 0}, 0, 0xFFC8FFFF},
        {"material update 1: ambient and alpha from the vertex",
         [] {
             g_material = 0x80000000;
             // Bit 0 replaces the material's ambient colour and its alpha, so the result has alpha
             // 0x40 and not 0x80.
             g_lt.mat_update = 1;
             g_lt.ambient = 0xFFFFFF;
         },
         3, {0, 0, 1}, {0, 0, 0}, 0x40102030, 0x40102030},
        {"material update 2: diffuse from the vertex",
         [] {
             g_material = 0x80000000;
             // Bit 1 replaces the diffuse colour alone: the white material diffuse is ignored, and
             // alpha remains 0x80 from the material.
             g_lt.mat_update = 2;
             light(0, 0, 0, 0, 0, 1);
             light_colours(0, 0, 0xFFFFFF, 0);
             g_lt.diffuse = 0xFFFFFF;
         },
         3, {0, 0, 1}, {0, 0, 0}, 0x40102030, 0x80102030},
        {"material update 4: specular from the vertex",
         [] {
             g_material = 0x80000000;
             // Bit 2 does the same for the specular colour; alpha again comes from the material.
             g_lt.mat_update = 4;
             light(0, 0, 1, 0, 0, 1);
             light_colours(0, 0, 0, 0xFFFFFF);
             g_lt.spec_power = 1;
         },
         3, {0, 0, 1}, {0, 0, 0}, 0x40102030, 0x80102030},
        {"material update 0 ignores the vertex colour",
         [] {
             g_material = 0x80000000;
             light(0, 0, 0, 0, 0, 1);
             // The material's own ambient, diffuse and specular are 0, so white light gives black;
             // a vertex colour that leaked in would show.
             light_colours(0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF);
         },
         3, {0, 0, 1}, {0, 0, 0}, 0x40102030, 0x80000000},
        {"degenerate light data reads as dark, not undefined",
         [] {
             g_material = 0xFF000000;
             // The light faces away, so the cosine is 0, and 0 to the power -1 is infinite.
             // Multiplied by a black light that is a NaN, which must end up as 0 in the channel.
             light(0, 0, 2, 0, 0, -1);
             light_colours(0, 0, 0, 0);
             g_lt.diffuse = 0xFFFFFF;
             g_lt.spec_power = -1; // powf(0.0, -1) and 0 x inf
         },
         3, {0, 0, 1}, {0, 0, 0}, 0, 0xFF000000},
    };
    for (const LightCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a clean state; enable is set before setup() runs, so a case could
        // still override it.
        reset();
        g_lt.enable = 1;
        c.setup();
        kit::fill(kV, 64, 0);
        // 8888 colour at 0, normal at 4, position after it.
        kit::plant32(kV, {c.vcolor});
        // Without a normal the position follows the colour at 4. An 8-bit normal ends at 7 and is
        // padded to 8; a float one ends at 16.
        uint32_t pos_off = 4;
        if (c.nrm_fmt == 1) {
            plant_comp(kV + 4, 1, {c.n[0], c.n[1], c.n[2]});
            pos_off = 8;
        } else if (c.nrm_fmt == 3) {
            plant_comp(kV + 4, 3, {c.n[0], c.n[1], c.n[2]});
            pos_off = 16;
        }
        kit::plant_f32(kV + pos_off, {c.p[0], c.p[1], c.p[2]});
        const std::vector<GeVertex> v = prim(col(7) | nrm(c.nrm_fmt) | pos(3), 1);
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(v[0].color, c.expected) << std::hex << v[0].color;
    }
}

TEST_F(GeVertexTest, WithoutLightingTheVertexColourPassesUnchanged) {
    // The emissive colour and a white light are set up, but g_lt.enable stays off, so none of it
    // may reach the vertex.
    g_lt.emissive = 0xFFFFFF;
    light(0, 0, 0, 0, 0, 1);
    light_colours(0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF);
    kit::plant32(kV, {0x40102030});
    kit::plant_f32(kV + 4, {0, 0, 0});
    const std::vector<GeVertex> v = prim(col(7) | pos(3), 1);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].color, 0x40102030u);
}

// ---- trace ---------------------------------------------------------------------

TEST_F(GeVertexTest, TraceLinesDescribeThePrimAndItsVertices) {
    TempDir dir;
    const std::string path = (dir / "trace.txt").string();
    // The trace is armed here, starts with the next list and ends with the one after, so both
    // draws must lie between the two list starts. The second start has to come before the file is
    // read.
    psp_ge_trace_next_frame(path.c_str());
    psp_ge_trace_list_start(); // this call traces

    g_material = 0xFF112233;
    g_ds.tex_addr = 0x08600000;
    g_ds.tex_format = 3;
    g_ds.tex_w = g_ds.tex_h = 4;
    g_ds.tex_bufw = 4;
    // The first texel, found again in the trace both as tex0 and as the texel at uv 0, 0.
    kit::plant32(0x08600000, {0xCAFEF00D});
    kit::plant16(kV, {3, 4, 0x10});
    prim(pos(2) | kThrough, 1, 6);
    viewport(1, 1, 0, 0, 0, 0, 1, 0);
    // Planted 16 bytes on, past the 6 bytes of the first vertex. This draw goes through the
    // transformation, with the viewport set to pass x and y unchanged.
    kit::plant_f32(kV + 16, {2.0f, 3.0f, 0.5f});
    prim(pos(3), 1, 3, kV + 16);

    psp_ge_trace_list_start(); // the next call ends the one-shot trace
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // The xf line appears for the second draw, which is not in through mode. There the depth of
    // 0.5 is printed as 0 in the vertex line.
    const std::string expected =
        "GE prim 6 x1 vtype 800100 vaddr 08400000 tex 0 fmt 3 4x4 bw 4 at 08600000 sw 0 func 0 "
        "clut fmt 0 blend 0 atest 0 clear 0 z 0/0/1\n"
        "  mat FF112233 cbp 00000000 lt 0 tex0 CAFEF00D\n"
        "  v0 (3,4,16) rgba FF112233 uv 0.0 0.0 texel CAFEF00D\n"
        "GE prim 3 x1 vtype 000180 vaddr 08400010 tex 0 fmt 3 4x4 bw 4 at 08600000 sw 0 func 0 "
        "clut fmt 0 blend 0 atest 0 clear 0 z 0/0/1\n"
        "  xf: p=(2.00,3.00,0.50) w=(2.00,3.00,0.50) v=(2.00,3.00,0.50) c=(2.00,3.00,0.50,1.00) "
        "xscale=1.00 xpos=0.00 offx=0.00 yscale=1.00 ypos=0.00 offy=0.00\n"
        "  mat FF112233 cbp 00000000 lt 0 tex0 CAFEF00D\n"
        "  v0 (2,3,0) rgba FF112233 uv 0.0 0.0 texel CAFEF00D\n";
    // The whole text is compared, so a change to the trace format, down to spacing, must be made
    // here as well.
    EXPECT_EQ(text.str(), expected);
}

} // namespace
