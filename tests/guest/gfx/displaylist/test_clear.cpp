// Clearing: the three setters, the rectangle and strip procedures word by
// word with their vertex blocks, the stencil merged into the colour by
// pixel format, the continuation pieces entered with their registers, and a
// clear with no list.
#include "guest/gfx/displaylist/list_kit.h"

namespace {

using list_kit::words;

constexpr uint32_t kCtx = GFX_CONTEXTS + GFX_CONTEXT_SIZE * 4;
constexpr uint32_t kList = 0x08812340;
constexpr uint8_t kMarker = 0xA5;
constexpr uint32_t kMarkerWord = 0xA5A5A5A5;

class Clear : public ::testing::Test {
protected:
    void SetUp() override {
        kit::setup();
        ASSERT_EQ(list_kit::register_displaylist(), 0);
        list_kit::open_list(kCtx, kList, 512);
    }
    void values(uint32_t format, uint32_t colour, uint32_t stencil, uint32_t depth) {
        kit::plant32(kCtx + GFX_CTX_FORMAT, {format});
        kit::call(0x000D669C, {colour});
        kit::call(0x000D66B0, {stencil});
        kit::call(0x000D66C0, {depth});
    }
    uint32_t write_ptr() { return psp_read32(kCtx + GFX_CTX_WRITE); }
};

uint32_t base(uint32_t a) { return 0x10000000 | (((a >> 24) & 0xF) << 16); }
uint32_t jump(uint32_t a) { return 0x08000000 | (a & 0xFFFFFF); }
uint32_t vaddr(uint32_t a) { return 0x01000000 | (a & 0xFFFFFF); }

struct Vertex {
    uint32_t colour;
    uint16_t x, y, z;
};
// The ten written bytes of a 12-byte clear vertex; the last two are checked
// to keep the marker.
void expect_vertex(uint32_t at, const Vertex& v) {
    EXPECT_EQ(psp_read32(at), v.colour) << std::hex << at;
    EXPECT_EQ(psp_read16(at + 4), v.x) << std::hex << at;
    EXPECT_EQ(psp_read16(at + 6), v.y) << std::hex << at;
    EXPECT_EQ(psp_read16(at + 8), v.z) << std::hex << at;
    EXPECT_EQ(psp_read16(at + 10), 0xA5A5u) << std::hex << at;
}

TEST_F(Clear, SettersKeepTheirValuesInTheCurrentContext) {
    values(0, 0xFF123456, 0x1FF, 0x12345);
    EXPECT_EQ(words(kCtx + GFX_CTX_CLEAR_COLOUR, 3), (std::vector<uint32_t>{0x123456, 0x1FF, 0x12345}));
    EXPECT_EQ(write_ptr(), kList);
}

// The rectangle procedure: one rectangle over the scissor rectangle in 56
// bytes. Rows: format, stencil and flags with the colour word and clear
// argument they give.
struct RectCase {
    uint32_t format, stencil, flags;
    uint32_t colour, clear_arg;
};
const RectCase k_rect_cases[] = {
    {1, 0, 0x01, 0x00ABCDEF, 0x101},
    {2, 3, 0x00, 0x30ABCDEF, 0x001},       // stencil merged with flag bit 1 clear
    {1, 3, 0x02, 0x80ABCDEF, 0x201},       // one alpha bit: only stencil bit 0
    {0, 3, 0x06, 0x00ABCDEF, 0x601},       // no alpha: nothing merged
    {3, 0x1FF, 0x07, 0xFFABCDEF, 0x701},   // stencil bit 8 shifted out
    {3, 0x12, 0x2B, 0x12ABCDEF, 0x301},    // other flag bits ignored
};

TEST_F(Clear, RectangleCoversTheScissorRectangle) {
    for (const RectCase& c : k_rect_cases) {
        SCOPED_TRACE(c.format * 1000 + c.flags);
        SetUp();
        values(c.format, 0xFFABCDEF, c.stencil, 0x12345);
        kit::plant32(kCtx + GFX_CTX_SCISSOR_LEFT, {10, 20, 109, 69});
        const kit::Preserved before = kit::preserved();
        kit::call(0x000D66D0, {c.flags});
        EXPECT_TRUE(kit::preserved() == before);
        const uint32_t p = kList;
        EXPECT_EQ(words(p, 2), (std::vector<uint32_t>{base(p + 32), jump(p + 32)}));
        expect_vertex(p + 8, {c.colour, 10, 20, 0x2345});
        expect_vertex(p + 20, {c.colour, 110, 70, 0x2345});
        EXPECT_EQ(words(p + 32, 7), (std::vector<uint32_t>{0xD3000000 | c.clear_arg, 0x1280011C, base(p + 8),
                                                           vaddr(p + 8), 0x04060002, 0xD3000000, kMarkerWord}));
        EXPECT_EQ(write_ptr(), p + 56);
    }
}

// The strip procedure over 512 x 272: 16 strips of 32 pixels for the 32-bit
// format, 8 of 64 otherwise.
struct StripCase {
    uint32_t format, count, width, colour;
};
const StripCase k_strip_cases[] = {
    {3, 32, 32, 0x01000000},
    {1, 16, 64, 0x80000000},
    {0, 16, 64, 0x00000000},
};

TEST_F(Clear, StripsCoverTheWholeArea) {
    for (const StripCase& c : k_strip_cases) {
        SCOPED_TRACE(c.format);
        SetUp();
        values(c.format, 0xFF000000, 1, 0);
        kit::call(0x000D66D0, {0x17});
        const uint32_t p = kList, block = 8 + 12 * c.count, d = p + block;
        EXPECT_EQ(words(p, 2), (std::vector<uint32_t>{base(d), jump(d)}));
        for (uint32_t e = 0; e < c.count; ++e) {
            const uint16_t x = (uint16_t)(c.width * ((e >> 1) + (e & 1)));
            expect_vertex(p + 8 + 12 * e, {c.colour, x, (uint16_t)((e & 1) ? 272 : 0), 0});
        }
        EXPECT_EQ(psp_read16(p + 8 + 12 * (c.count - 1) + 4), 512u);
        EXPECT_EQ(words(d, 7), (std::vector<uint32_t>{0xD3000701, 0x1280011C, base(p + 8), vaddr(p + 8),
                                                      0x04060000 | c.count, 0xD3000000, kMarkerWord}));
        EXPECT_EQ(write_ptr(), d + 24);
        EXPECT_EQ(write_ptr() - p, c.format == 3 ? 416u : 224u);
    }
}

// A list high in memory carries address bits 24-27 in its base words.
TEST_F(Clear, BaseWordsCarryUpperAddressBits) {
    const uint32_t high = 0x09FFFFF0;
    kit::fill(high, 64, kMarker);
    kit::plant32(kCtx + GFX_CTX_WRITE, {high});
    kit::call(0x000D66D0, {1});
    EXPECT_EQ(words(high, 2), (std::vector<uint32_t>{0x100A0000, 0x08000010}));
    EXPECT_EQ(psp_read32(high + 40), 0x10090000u);
    EXPECT_EQ(psp_read32(high + 44), 0x01FFFFF8u);
}

// The continuation pieces run from the registers and the frame they are
// given: the strip piece with a 16-bit format, the rectangle piece with its
// corner and size, and the resume point of the public clear.
TEST_F(Clear, ContinuationPiecesRunFromTheirRegisters) {
    uint32_t* const r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP];
    auto enter = [&](uint32_t address) {
        r[PSP_SP] = sp - 16;
        kit::plant32(sp - 16, {0x5E5E});
        r[PSP_T3] = kCtx;
        r[PSP_S0] = 1, r[PSP_T9] = 0, r[PSP_T8] = 1;
        kit::call(address);
        EXPECT_EQ(r[PSP_SP], sp);
        EXPECT_EQ(r[PSP_S0], 0x5E5Eu);
    };
    r[PSP_V1] = 1, r[PSP_T0] = 0x11223344, r[PSP_T2] = 7;
    enter(0x000D7A60);
    expect_vertex(kList + 8 + 12 * 15, {0x11223344, 512, 272, 7});
    EXPECT_EQ(words(kList + 200, 6), (std::vector<uint32_t>{0xD3000501, 0x1280011C, base(kList + 8),
                                                           vaddr(kList + 8), 0x04060010, 0xD3000000}));

    kit::plant32(kCtx + GFX_CTX_WRITE, {kList});
    r[PSP_T4] = 0x55, r[PSP_T5] = 3, r[PSP_T6] = 4, r[PSP_T0] = 5, r[PSP_T1] = 6, r[PSP_T7] = 9;
    enter(0x000D7C8C);
    expect_vertex(kList + 8, {0x55, 3, 4, 9});
    expect_vertex(kList + 20, {0x55, 8, 10, 9});
    EXPECT_EQ(write_ptr(), kList + 56);

    r[PSP_SP] = sp - 16;
    kit::plant32(sp - 16, {0}); // the saved ra: the host caller's
    kit::call(0x000D66EC);
    EXPECT_EQ(r[PSP_SP], sp);
}

TEST_F(Clear, NoCurrentListIsRefused) {
    kit::fill(0, 512, 0xEE);
    kit::plant32(GFX_CURRENT_CONTEXT, {0});
    const kit::Preserved before = kit::preserved();
    for (uint32_t fn : {0x000D669Cu, 0x000D66B0u, 0x000D66C0u, 0x000D66D0u}) kit::call(fn, {0x17});
    EXPECT_TRUE(kit::preserved() == before);
    EXPECT_EQ(kit::bytes(0, 512), std::vector<uint8_t>(512, 0xEE));
    EXPECT_GE(gfx_refusals(GFX_REFUSE_NULL_LIST), 1u);

    // A context whose write pointer is 0 is refused as well.
    kit::plant32(GFX_CURRENT_CONTEXT, {kCtx});
    kit::plant32(kCtx + GFX_CTX_WRITE, {0});
    kit::call(0x000D66D0, {0x01});
    EXPECT_EQ(kit::bytes(0, 512), std::vector<uint8_t>(512, 0xEE));
    EXPECT_EQ(write_ptr(), 0u);
}

} // namespace
