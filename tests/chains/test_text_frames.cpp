// A message with colour tags as the frame shows it: the script's message
// window lays the text out with a font whose page marks each glyph cell
// with a block of its own, and every pixel of the message's box is checked
// against the glyph's place, its cell's texels and its colour, through the
// 16-bit frame buffer.
#include "chains/chain_kit.h"
#include "chains/frame_runs.h"
#include "chains/message_window.h"
#include "chains/module_tables.h"
#include "chains/start_up.h"

#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kW = PSP_DISPLAY_WIDTH;

// A space first (the text sprite's own quad, whose cell the marked page
// leaves empty), then tags of letters from both ends of B to Y, one whose
// target leaves the colour as it is (S) and one outside B to Y (Z).
// An icon last.
const char16_t kMessage[] = u" A<CB>B</C>C<CL>P<CS>Q</C>R\n<CW>S</C>1<CH>2<CZ>3</C>0<CY>@</C><K1>\u138F";

// The message line's colour, the window's for its line 1.
constexpr uint32_t kLine = 0xFFD6225F;

// The colour a tag of `letter` gives: the colour of the target the module
// table names for it, or `before` for the target that leaves it.
uint32_t tag(char letter, uint32_t before) {
    struct Target {
        uint32_t address, colour;
    };
    static constexpr Target kTargets[] = {{0x81C4, 0xFF6666FF}, {0x81D8, 0xFF66FF66}, {0x81EC, 0xFFFF6666},
                                          {0x8200, 0xFF66FFFF}, {0x8214, 0xFFFF66FF}, {0x8228, 0xFFFFFF66},
                                          {0x8238, 0xFF333333}, {0x824C, 0xFFFEFEFE}};
    for (const Target& t : kTargets)
        if (t.address == chain::text_colour_target(letter)) return t.colour;
    return before;
}

// One placed cell of the message: its box (x, y from the text's origin,
// width; every cell is 16 high), the texel of its page at the box's top
// left, which the box shows 1:1, and its colour.
struct Cell {
    int x, y, w;
    uint32_t u, v;
    uint32_t colour;
};

// The layout by the text engine's rules for the boot font (every glyph 8
// texels wide, proportional, 16 x 16 cells a page) and a text object of
// scale 1 and character spacing 1: a glyph's box is 9 x 16 at (9 column,
// 16 line) from the text's origin, from its cell (16 (i mod 16),
// 16 (i / 16)) for i = c - 0x20. A tag's colour holds until the colour end
// tag gives back the line's colour. Icon K1 is cell (16, 0) of the icon
// page, 16 + 1 wide, in 0xFFFEFEFE.
Cell glyph(char16_t c, int column, int line, uint32_t colour) {
    const uint32_t i = (uint32_t)c - 0x20;
    return {9 * column, 16 * line, 9, 16 * (i % 16), 16 * (i / 16), colour};
}

std::vector<Cell> expected_cells() {
    const uint32_t l = tag('L', kLine), h = tag('H', kLine);
    return {glyph(u' ', 0, 0, kLine), glyph(u'A', 1, 0, kLine), glyph(u'B', 2, 0, tag('B', kLine)),
            glyph(u'C', 3, 0, kLine), glyph(u'P', 4, 0, l),     glyph(u'Q', 5, 0, tag('S', l)),
            glyph(u'R', 6, 0, kLine), glyph(u'S', 0, 1, tag('W', kLine)), glyph(u'1', 1, 1, kLine),
            glyph(u'2', 2, 1, h),     glyph(u'3', 3, 1, h),     glyph(u'0', 4, 1, kLine),
            glyph(u'@', 5, 1, tag('Y', kLine)), {54, 16, 17, 16, 0, 0xFFFEFEFE}};
}

// The message's box holds the message alone: the window's parts are colour
// quads, which no display-list drawer draws, every one of them lies at its
// animation's top left and no track moves one, so the text's origin is the
// screen's; the name line (its own text box, centred in it) lies right of
// x 100. What a glyph's texel does not cover stays the frame loop's black.
void expect_message_pixels(const std::vector<uint32_t>& px) {
    constexpr int kBoxW = 100, kBoxH = 40;
    std::vector<uint32_t> want((size_t)kBoxW * kBoxH, 0);
    for (const Cell& c : expected_cells())
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < c.w; ++x) {
                const uint32_t u = c.u + (uint32_t)x, v = c.v + (uint32_t)y;
                if (chain::marked_font_ink(u / 16, v / 16, u % 16, v % 16))
                    want[(size_t)(c.y + y) * kBoxW + c.x + x] = chain::as_shown(c.colour);
            }
    int wrong = 0;
    for (int y = 0; y < kBoxH; ++y)
        for (int x = 0; x < kBoxW; ++x) {
            const uint32_t got = px[(size_t)y * kW + x] & 0x00FFFFFF, expected = want[(size_t)y * kBoxW + x];
            if (got != expected && ++wrong <= 5)
                ADD_FAILURE() << "at (" << x << ", " << y << "): " << std::hex << got << ", not " << expected;
        }
    EXPECT_EQ(wrong, 0) << "pixels of the message's box that differ";
}

TEST(TextFrames, AMessagesColourTagsShowTheirColoursAtTheirGlyphsTexels) {
    // Every letter of the message's tags has a colour of its own or leaves
    // the colour, so a tag read one row off shows.
    const std::string letters = "BLWHY";
    for (size_t a = 0; a < letters.size(); ++a) {
        EXPECT_NE(tag(letters[a], kLine), kLine) << letters[a];
        for (size_t b = a + 1; b < letters.size(); ++b)
            EXPECT_NE(tag(letters[a], 0), tag(letters[b], 0)) << letters[a] << letters[b];
    }
    EXPECT_EQ(tag('S', kLine), kLine);

    chain::ChainHost host;
    chain::StartUpFiles files;
    files.first = chain::message_script();
    files.shared = chain::message_window_files();
    files.texts = {{game_files::name_hash("name1"), u"AB\u138F"}, {game_files::name_hash("text1"), kMessage}};
    files.boot = {{"font.arc", game_files::stored(chain::font_archive(chain::marked_font_page()))}};
    chain::plant_start_up(host, files);
    chain::message_window_data(host.module());
    // Only the frames once the whole message shows.
    std::atomic<bool> keep{false};
    host.keep_pixels([&keep](size_t, const chain::Frame&) { return keep.load(); });
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(host.run_until(1500, [] { return chain::window_state() == 3; }));
        // The window types the message out a character at a time: the
        // message's text object (+0x316C) has its reveal flag 0x4 set until
        // the last one shows.
        const uint32_t text = psp_read32(chain::script_window() + 0x316C);
        ASSERT_NE(text, 0u);
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 300, [text] { return (psp_read32(text + 8) & 4) == 0; }));
        keep = true;
        host.run_frames(psp_display_vblanks() + 5);
        const std::vector<chain::Frame> frames = host.frames();
        ASSERT_FALSE(frames.empty());
        const std::vector<uint32_t> px = host.pixels(frames.size() - 1);
        ASSERT_EQ(px.size(), PSP_DISPLAY_PIXELS);
        expect_message_pixels(px);
        host.expect_no_faults();
    });
}

} // namespace
