// Frame-buffer text: the one-time set-up with its hooks, queue entries and
// colour conversion by pixel format, the full queue, glyph pixels painted
// into video memory (16- and 32-bit, whole glyphs only), the geometry hooks,
// a swap that paints through the real hook installation, and refused queue
// words.
#include "guest/gfx/displaylist/list_kit.h"

#include <string>

namespace {

using list_kit::words;

constexpr uint32_t kEdram = 0x04000000;
constexpr uint32_t kInstall = 0x000D57E0;
constexpr uint32_t kQueue = 0x000D84E4, kDraw = 0x000D86CC, kPostSwap = 0x000D899C,
                   kDisplayHook = 0x000D89B0, kDrawHook = 0x000D89CC;
constexpr uint32_t kText = 0x08800000;
constexpr uint32_t kFont = 0x000F3098;
constexpr uint8_t kMarker = 0xA5;
constexpr uint16_t kMarker16 = 0xA5A5;
// The glyph of 'A' (index 33) in this test's font: row r is byte r.
constexpr uint8_t kGlyph[8] = {0x01, 0x80, 0xFF, 0x00, 0x81, 0x3C, 0x55, 0xAA};

class FbText : public ::testing::Test {
protected:
    void SetUp() override {
        kit::setup();
        ASSERT_EQ(list_kit::register_displaylist(), 0);
        edram = &kit::fake_nid(list_kit::kEdramAddr, kEdram);
        kit::plant(kFont + 8 * 33, kGlyph, 8);
        kit::fill(GFX_TEXT_QUEUES, 2 * 0x4000, kMarker);
        kit::plant32(GFX_TEXT_COUNTS, {0, 0});
    }
    // The set-up as done, with a geometry of the test's choosing.
    void ready(uint32_t format, uint32_t offset = 0, uint32_t stride = 512, uint32_t w = 480, uint32_t h = 272) {
        kit::plant32(GFX_TEXT_SETUP_DONE, {1});
        kit::plant32(GFX_TEXT_EDRAM_BASE, {kEdram, format, offset, stride, w, h});
    }
    void queue(int32_t x, int32_t y, uint32_t colour, const std::string& text) {
        kit::plant_str(kText, text);
        const kit::Preserved before = kit::preserved();
        kit::call(kQueue, {(uint32_t)x, (uint32_t)y, colour, kText});
        EXPECT_TRUE(kit::preserved() == before);
    }
    void draw() {
        psp_cpu.gpr[PSP_S7] = 0x77, psp_cpu.gpr[PSP_FP] = 0xF0;
        const kit::Preserved before = kit::preserved();
        kit::call(kDraw);
        EXPECT_TRUE(kit::preserved() == before);
    }
    kit::Fake* edram = nullptr;
};

struct Entry {
    int32_t x, y;
    uint32_t colour;
    uint8_t glyph;
};
void expect_entry(uint32_t k, uint32_t i, const Entry& e) {
    const uint32_t at = GFX_TEXT_QUEUES + 0x4000 * k + 16 * i;
    EXPECT_EQ(words(at, 3), (std::vector<uint32_t>{(uint32_t)e.x, (uint32_t)e.y, e.colour})) << i;
    EXPECT_EQ(kit::bytes(at + 12, 4), (std::vector<uint8_t>{e.glyph, kMarker, kMarker, kMarker})) << i;
}
uint32_t count(uint32_t k) { return psp_read32(GFX_TEXT_COUNTS + 4 * k); }

// Either public routine's first call gets the video memory and installs the
// four hooks, once.
TEST_F(FbText, FirstCallSetsUpOnce) {
    for (uint32_t fn : {kQueue, kDraw}) {
        SCOPED_TRACE(fn);
        SetUp();
        kit::Fake& install = kit::fake(kInstall);
        kit::plant32(GFX_TEXT_QUEUE_INDEX, {1});
        kit::plant_str(kText, "");
        kit::call(fn, {0, 0, 0, kText});
        kit::call(fn, {0, 0, 0, kText});
        EXPECT_EQ(edram->calls.size(), 1u);
        ASSERT_EQ(install.calls.size(), 1u);
        const auto& a = install.calls[0].args;
        EXPECT_EQ((std::vector<uint32_t>{a[0], a[1], a[2], a[3]}),
                  (std::vector<uint32_t>{kDraw, kPostSwap, kDisplayHook, kDrawHook}));
        EXPECT_EQ(words(GFX_TEXT_QUEUE_INDEX, 2), (std::vector<uint32_t>{0, 1}));
        EXPECT_EQ(psp_read32(GFX_TEXT_EDRAM_BASE), kEdram);
    }
}

TEST_F(FbText, QueueWalksTheString) {
    ready(3);
    kit::plant32(GFX_TEXT_QUEUE_INDEX, {1});
    queue(10, 20, 0x11223344, "XY\nZ");
    EXPECT_EQ(count(1), 3u);
    EXPECT_EQ(count(0), 0u);
    expect_entry(1, 0, {10, 20, 0x11223344, 56});
    expect_entry(1, 1, {18, 20, 0x11223344, 57});
    expect_entry(1, 2, {10, 28, 0x11223344, 58});
    queue(-5, 7, 1, "");
    EXPECT_EQ(count(1), 3u);
    queue(-5, 7, 1, "\t\xFF");
    expect_entry(1, 3, {-5, 7, 1, 233});
    expect_entry(1, 4, {3, 7, 1, 223});
    EXPECT_EQ(count(1), 5u);
}

TEST_F(FbText, ColourConvertedByPixelFormat) {
    struct Case {
        uint32_t format, colour, want;
    };
    const uint32_t c = 0x80F0783C; // a 0x80, b 0xF0, g 0x78, r 0x3C
    for (const Case& k : {Case{0, c, (0x3Cu >> 3) | ((0x78u >> 2) << 5) | ((0xF0u >> 3) << 11)},
                          Case{1, c, (0x3Cu >> 3) | ((0x78u >> 3) << 5) | ((0xF0u >> 3) << 10) | (1u << 15)},
                          Case{1, 0x7FFFFFFF, 0x7FFF},
                          Case{2, c, (0x3Cu >> 4) | ((0x78u >> 4) << 4) | ((0xF0u >> 4) << 8) | (0x8u << 12)},
                          Case{3, c, c},
                          Case{7, c, c}}) {
        SCOPED_TRACE(k.format * 0x10000 + k.want);
        SetUp();
        ready(k.format);
        queue(0, 0, k.colour, "A");
        expect_entry(0, 0, {0, 0, k.want, 33});
    }
}

TEST_F(FbText, FullQueueDropsTheRest) {
    ready(1);
    kit::plant32(GFX_TEXT_COUNTS, {1023});
    queue(0, 0, 0, "AB");
    EXPECT_EQ(count(0), 1024u);
    expect_entry(0, 1023, {0, 0, 0, 33});
    EXPECT_EQ(kit::bytes(GFX_TEXT_QUEUES + 0x4000, 16), std::vector<uint8_t>(16, kMarker));
    queue(0, 0, 0, "A");
    EXPECT_EQ(count(0), 1024u);
}

// The glyph's pixels at (x + j, y + r) wherever bit j of byte r is set;
// the other pixels keep the marker.
void expect_glyph(uint32_t offset, uint32_t stride, uint32_t bytes, int32_t x, int32_t y, uint32_t colour,
                  bool drawn) {
    for (int32_t r = -1; r <= 8; ++r) {
        for (int32_t j = -1; j <= 8; ++j) {
            const int32_t px = x + j, py = y + r;
            if (px < 0 || py < 0) continue;
            const bool set = drawn && r >= 0 && r < 8 && j >= 0 && j < 8 && ((kGlyph[r] >> j) & 1);
            const uint32_t at = kEdram + offset + ((uint32_t)px + (uint32_t)py * stride) * bytes;
            if (bytes == 2) {
                EXPECT_EQ(psp_read16(at), set ? colour & 0xFFFF : kMarker16) << px << "," << py;
            } else {
                EXPECT_EQ(psp_read32(at), set ? colour : 0xA5A5A5A5u) << px << "," << py;
            }
        }
    }
}

TEST_F(FbText, DrawPaintsWholeGlyphsInsideTheDisplay) {
    struct Case {
        uint32_t format, bytes, colour;
    };
    for (const Case& c : {Case{1, 2, 0x80F0783C}, Case{3, 4, 0x80F0783C}, Case{0, 2, 0x12345678}}) {
        SCOPED_TRACE(c.format);
        SetUp();
        const uint32_t offset = 0x44000;
        kit::fill(kEdram + offset, 512 * 280 * c.bytes, kMarker);
        ready(c.format, offset, 512, 480, 272);
        queue(100, 50, c.colour, "A");
        queue(472, 264, c.colour, "A"); // x + 7 and y + 7 at the last pixel
        queue(473, 100, c.colour, "A"); // one past the right edge
        queue(200, 265, c.colour, "A"); // one past the bottom
        queue(-1, 10, c.colour, "A");
        queue(10, -1, c.colour, "A");
        const uint32_t stored = psp_read32(GFX_TEXT_QUEUES + 8);
        draw();
        EXPECT_EQ(count(0), 0u);
        expect_glyph(offset, 512, c.bytes, 100, 50, stored, true);
        expect_glyph(offset, 512, c.bytes, 472, 264, stored, true);
        expect_glyph(offset, 512, c.bytes, 473, 100, stored, false);
        expect_glyph(offset, 512, c.bytes, 200, 265, stored, false);
        expect_glyph(offset, 512, c.bytes, -1, 10, stored, false);
        expect_glyph(offset, 512, c.bytes, 10, -1, stored, false);
    }
}

TEST_F(FbText, GeometryHooks) {
    kit::call(kPostSwap);
    EXPECT_EQ(psp_read32(GFX_TEXT_QUEUE_INDEX), 1u);
    kit::call(kPostSwap);
    EXPECT_EQ(psp_read32(GFX_TEXT_QUEUE_INDEX), 0u);
    kit::plant32(GFX_TEXT_QUEUE_INDEX, {7});
    kit::call(kPostSwap);
    EXPECT_EQ(psp_read32(GFX_TEXT_QUEUE_INDEX), 0u);
    kit::call(kDisplayHook, {2, 400, 200});
    kit::call(kDrawHook, {3, 0x44000, 256});
    EXPECT_EQ(words(GFX_TEXT_FORMAT, 5), (std::vector<uint32_t>{2, 0x44000, 256, 400, 200}));
}

// Through the library: the real hook installation fills the geometry, and
// the swap paints the queued text into the draw buffer before it shows it,
// then switches queues and follows the new draw buffer.
TEST_F(FbText, SwapPaintsQueuedTextIntoTheDrawBuffer) {
    kit::fake_nid(0x289D82FE); // sceDisplaySetFrameBuf
    kit::plant32(GFX_DRAW_FORMAT, {1, 512, 0x44000, 0, 0, 0, 480, 272});
    kit::fill(kEdram + 0x44000, 512 * 280 * 2, kMarker);
    kit::plant_str(kText, "A");
    kit::call(kQueue, {30, 40, 0xFFFFFFFF, kText});
    EXPECT_EQ(words(GFX_HOOK_PRE_SWAP, 4), (std::vector<uint32_t>{kDraw, kPostSwap, kDisplayHook, kDrawHook}));
    EXPECT_EQ(words(GFX_TEXT_FORMAT, 5), (std::vector<uint32_t>{1, 0x44000, 512, 480, 272}));
    kit::call(0x000D52C8);
    expect_glyph(0x44000, 512, 2, 30, 40, 0xFFFF, true);
    EXPECT_EQ(count(0), 0u);
    EXPECT_EQ(psp_read32(GFX_TEXT_QUEUE_INDEX), 1u);
    EXPECT_EQ(psp_read32(GFX_TEXT_DRAW_OFFSET), 0u);
}

// A queue index or count outside the two queues is refused before anything
// is written.
TEST_F(FbText, QueueOutsideTheQueuesIsRefused) {
    ready(1);
    kit::plant32(GFX_TEXT_COUNTS, {0xFFFF0000});
    queue(0, 0, 0, "AB");
    kit::plant32(GFX_TEXT_COUNTS, {0});
    kit::plant32(GFX_TEXT_QUEUE_INDEX, {0x100});
    queue(0, 0, 0, "AB");
    draw();
    EXPECT_EQ(kit::bytes(GFX_TEXT_QUEUES, 0x8000), std::vector<uint8_t>(0x8000, kMarker));
    EXPECT_EQ(count(0), 0u);
    EXPECT_EQ(gfx_text_refusals(), 2u);
    kit::plant32(GFX_TEXT_QUEUE_INDEX, {0});
    kit::plant32(GFX_TEXT_COUNTS, {2000});
    draw();
    EXPECT_EQ(count(0), 2000u);
    EXPECT_EQ(gfx_text_refusals(), 3u);
}

} // namespace
