// The overlay menu's picture: the two primitives and their scaling, the
// font, the help wrapping, the values column and the layout probed pixel by
// pixel at three layer sizes; then the --test-overlay checks in a scratch
// working folder.
#include "frontend/controls_config.h"
#include "frontend/input.h"
#include "frontend/overlay.h"
#include "frontend/overlay_internal.h"
#include "graphics/png.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
    return r | g << 8 | b << 16 | a << 24;
}

// The blend every translucent fill applies, written out from its rule.
uint32_t over(uint32_t dst, uint32_t src) {
    const uint32_t a = src >> 24, inv = 255 - a;
    auto ch = [&](int s) { return ((src >> s & 0xFF) * a + (dst >> s & 0xFF) * inv) / 255; };
    const uint32_t out_a = std::min<uint32_t>(255, a + (dst >> 24) * inv / 255);
    return rgba(ch(0), ch(8), ch(16), out_a);
}

constexpr uint32_t DIM = rgba(8, 10, 18, 185);
constexpr uint32_t PANEL = rgba(22, 26, 38, 240);
constexpr uint32_t BORDER = rgba(90, 140, 220);
constexpr uint32_t TITLE_BAR = rgba(35, 52, 85);
constexpr uint32_t TITLE_TEXT = rgba(245, 248, 255);
constexpr uint32_t BAND_SEL = rgba(58, 96, 165, 235);
constexpr uint32_t BAND = rgba(30, 35, 50, 180);
constexpr uint32_t BAND_FRAME = rgba(130, 185, 255);
constexpr uint32_t LABEL_SEL = rgba(255, 255, 255);
constexpr uint32_t LABEL = rgba(210, 220, 235);
constexpr uint32_t VALUE_SEL = rgba(255, 235, 130);
constexpr uint32_t VALUE = rgba(165, 210, 255);
constexpr uint32_t TRACK = rgba(40, 48, 65, 220);
constexpr uint32_t THUMB = rgba(130, 185, 255);
constexpr uint32_t NOTICE = rgba(52, 24, 24, 230);
constexpr uint32_t NOTICE_FRAME = rgba(220, 110, 90);
constexpr uint32_t HELP_BOX = rgba(15, 20, 32, 245);
constexpr uint32_t HELP_FRAME = rgba(80, 130, 200);
constexpr uint32_t STATUS_TEXT = rgba(130, 245, 150);
constexpr uint32_t AJUDA_TEXT = rgba(130, 190, 255);
constexpr uint32_t HEADER_LABEL = rgba(255, 240, 160);
constexpr uint32_t HELP_TEXT = rgba(215, 225, 240);

OverlayView make_view(uint32_t page, int32_t sel = 0, int32_t scroll = 0) {
    OverlayView v{};
    v.open = 1;
    v.page = page;
    v.sel = sel;
    v.scroll = scroll;
    v.capture_slot = -1;
    v.save_sel_slot = 1;
    rivo_input_default_config(&v.cfg);
    return v;
}

struct Picture {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    uint32_t at(int x, int y) const { return px[(size_t)y * w + x]; }
    // The device pixel where virtual pixel (vx, vy) starts.
    uint32_t virt(int vx, int vy) const { return at(w * vx / 480, h * vy / 272); }
    int count(uint32_t c, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) const {
        int n = 0;
        for (int y = y0; y < (y1 < 0 ? h : y1); ++y)
            for (int x = x0; x < (x1 < 0 ? w : x1); ++x) n += at(x, y) == c;
        return n;
    }
    // Leftmost and rightmost x of colour c within rows y0..y1-1, -1 when absent.
    std::pair<int, int> span(uint32_t c, int y0, int y1) const {
        int lo = -1, hi = -1;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < w; ++x)
                if (at(x, y) == c) {
                    if (lo < 0 || x < lo) lo = x;
                    if (x > hi) hi = x;
                }
        return {lo, hi};
    }
};

Picture draw(const OverlayView& v, int w, int h, uint32_t now = 0, uint32_t background = 0) {
    Picture p{w, h, std::vector<uint32_t>((size_t)w * h, background)};
    EXPECT_EQ(overlay_draw_view(v, p.px.data(), w, h, now), 1);
    return p;
}

Picture blank(int w = 480, int h = 272) { return Picture{w, h, std::vector<uint32_t>((size_t)w * h, 0)}; }

OverlayLayer layer_of(Picture& p) { return OverlayLayer{p.px.data(), p.w, p.h}; }

// Escape opens a closed menu on page 0 (and would close an open one).
void open_menu() {
    if (!g_open.load()) rivo_overlay_on_escape();
    ASSERT_EQ(g_open.load(), 1);
}

// ---------------------------------------------------------------------------
// Primitives

struct MappingCase {
    int w, h;
    int x0, x1, y0, y1; // covered pixels, ends exclusive
};

class FillRectMapping : public testing::TestWithParam<MappingCase> {};

TEST_P(FillRectMapping, PanelRectangleCoversTheScaledPixels) {
    const MappingCase& c = GetParam();
    Picture p = blank(c.w, c.h);
    fill_rect(layer_of(p), 22, 10, 436, 252, BORDER);
    EXPECT_EQ(p.count(BORDER), (c.x1 - c.x0) * (c.y1 - c.y0));
    EXPECT_EQ(p.count(BORDER, c.x0, c.y0, c.x1, c.y1), (c.x1 - c.x0) * (c.y1 - c.y0));
}

INSTANTIATE_TEST_SUITE_P(Sizes, FillRectMapping,
                         testing::Values(MappingCase{480, 272, 22, 458, 10, 262},
                                         MappingCase{640, 360, 29, 610, 13, 346},
                                         MappingCase{960, 544, 44, 916, 20, 524}));

TEST(FillRect, ClipsToTheLayerAndSkipsEmptyRectangles) {
    Picture p = blank();
    const OverlayLayer l = layer_of(p);
    fill_rect(l, -10, -5, 20, 10, BORDER);  // top-left corner: 10 x 5 remain
    fill_rect(l, 470, 268, 50, 50, BORDER); // bottom-right: 10 x 4 remain
    fill_rect(l, 100, 100, 0, 10, BORDER);
    fill_rect(l, 100, 100, -5, 10, BORDER);
    fill_rect(l, 500, 0, 10, 10, BORDER);
    EXPECT_EQ(p.count(BORDER), 50 + 40);
    EXPECT_EQ(p.at(0, 0), BORDER);
    EXPECT_EQ(p.at(479, 271), BORDER);

    // A layer too small to hold one virtual pixel gets nothing for it.
    Picture tiny = blank(100, 50);
    fill_rect(layer_of(tiny), 1, 1, 1, 1, BORDER);
    EXPECT_EQ(tiny.count(BORDER), 0);
}

TEST(FillRect, BlendsByAlpha) {
    Picture p = blank(480, 272);
    const uint32_t dst = rgba(100, 50, 200, 128);
    std::fill(p.px.begin(), p.px.end(), dst);
    const OverlayLayer l = layer_of(p);
    fill_rect(l, 0, 0, 1, 1, rgba(1, 2, 3, 0));
    EXPECT_EQ(p.at(0, 0), dst);
    fill_rect(l, 1, 0, 1, 1, rgba(200, 100, 0, 128));
    EXPECT_EQ(p.at(1, 0), rgba(150, 75, 99, 191));
    fill_rect(l, 2, 0, 1, 1, rgba(7, 8, 9, 255));
    EXPECT_EQ(p.at(2, 0), rgba(7, 8, 9, 255));
    // The alpha saturates over an opaque pixel.
    fill_rect(l, 2, 0, 1, 1, rgba(0, 0, 0, 200));
    EXPECT_EQ(p.at(2, 0) >> 24, 255u);
    EXPECT_EQ(p.at(3, 0), dst);
}

// ---------------------------------------------------------------------------
// Font

// The 5x7 dots of one character drawn at (0, 0) of a 480x272 layer, as rows.
std::vector<uint8_t> glyph_rows(int ch) {
    Picture p = blank();
    draw_char(layer_of(p), 0, 0, ch, LABEL);
    std::vector<uint8_t> rows(7, 0);
    for (int r = 0; r < 7; ++r)
        for (int j = 0; j < 5; ++j)
            if (p.at(j, r) == LABEL) rows[r] |= (uint8_t)(0x10 >> j);
    EXPECT_EQ(p.count(LABEL), p.count(LABEL, 0, 0, 5, 7)) << "dots outside the 5x7 cell for " << ch;
    return rows;
}

TEST(Font, ListedGlyphsAndQuestionMarkForOthers) {
    const struct {
        int ch;
        std::vector<uint8_t> rows;
    } cases[] = {
        {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}, {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
        {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}},
        {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}}, {'<', {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}},
    };
    for (const auto& c : cases) EXPECT_EQ(glyph_rows(c.ch), c.rows) << "glyph " << (char)c.ch;

    const std::vector<uint8_t> question = glyph_rows('?');
    for (int ch : {0, 10, 31, 127, 128, 200, 255, -56}) EXPECT_EQ(glyph_rows(ch), question) << ch;
    // Every printable character has a glyph of its own within the cell.
    for (int ch = 33; ch <= 126; ++ch) EXPECT_NE(glyph_rows(ch), std::vector<uint8_t>(7, 0)) << (char)ch;
}

TEST(Font, DotsScaleWithTheLayer) {
    Picture p = blank(960, 544);
    draw_char(layer_of(p), 10, 20, 'A', LABEL);
    // Row 3 of "A" is the bar: five dots of 2x2 pixels.
    for (int x = 20; x < 30; ++x)
        for (int y = 46; y < 48; ++y) EXPECT_EQ(p.at(x, y), LABEL) << x << "," << y;
    EXPECT_EQ(p.count(LABEL), 4 * 18); // "A" has 18 dots
}

// ---------------------------------------------------------------------------
// Help wrapping

struct WrapCase {
    const char* name;
    std::string text;
    std::vector<std::pair<int, int>> lines; // start, length
};

class HelpWrap : public testing::TestWithParam<WrapCase> {};

TEST_P(HelpWrap, Lines) {
    const WrapCase& c = GetParam();
    OverlayHelpLine lines[OV_HELP_LINES] = {};
    const int n = wrap_help(c.text.c_str(), lines);
    std::vector<std::pair<int, int>> got;
    for (int i = 0; i < n; ++i) got.emplace_back(lines[i].start, lines[i].length);
    EXPECT_EQ(got, c.lines);
}

std::string with_space_at(int length, int index) {
    std::string s(length, 'x');
    s[index] = ' ';
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HelpWrap,
    testing::Values(
        WrapCase{"SpaceAt61stOf70", with_space_at(70, 60), {{0, 60}, {61, 9}}},
        WrapCase{"WordOf100", std::string(100, 'w'), {{0, 68}, {68, 32}}},
        WrapCase{"Exactly68", std::string(68, 'w'), {{0, 68}}},
        WrapCase{"SixtyEightWithSpacesThenEnd", with_space_at(68, 30), {{0, 68}}},
        WrapCase{"SixtyEightThenNewline", std::string(68, 'w') + "\nab", {{0, 68}, {69, 2}}},
        WrapCase{"SpaceRightAfterTheLimit", std::string(68, 'w') + " ab", {{0, 68}, {69, 2}}},
        WrapCase{"FourLineLimit", "one\ntwo\nthree\nfour\nfive", {{0, 3}, {4, 3}, {8, 5}, {14, 4}}},
        WrapCase{"FourLongLines", std::string(300, 'z'), {{0, 68}, {68, 68}, {136, 68}, {204, 68}}},
        WrapCase{"LeadingSpaces", "   abc\n  de", {{3, 3}, {9, 2}}},
        WrapCase{"OnlySpaces", "     ", {}},
        WrapCase{"TrailingSpacesEndTheText", "abc\n    ", {{0, 3}}},
        WrapCase{"Newlines", "ab\ncd", {{0, 2}, {3, 2}}},
        WrapCase{"EmptyLineBetween", "ab\n\ncd", {{0, 2}, {3, 0}, {4, 2}}},
        WrapCase{"Empty", "", {}}),
    [](const testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

TEST(HelpWrapNull, NoText) {
    OverlayHelpLine lines[OV_HELP_LINES];
    EXPECT_EQ(wrap_help(nullptr, lines), 0);
}

// ---------------------------------------------------------------------------
// Values column

TEST(ValueText, ByItemId) {
    OverlayView v = make_view(4);
    v.cfg.audio_offset_ms = -10;
    v.cfg.visual_offset_ms = 5;
    v.cfg.key_trim_ms = 3;
    v.cfg.master_volume = 100;
    v.cfg.audio_buf_ms = 16;
    v.cfg.vsync = 1;
    v.cfg.arcade_keyboard = 1;
    v.cfg.arcade_hid = 0;
    v.cfg.kbd_key[5] = 0;
    v.cfg.kbd_key[6] = 100000; // beyond SDL's table
    v.cfg.hid_bind[3] = HidBind{HID_BIND_HAT_LEFT, 0};
    v.capture_slot = 2;
    v.capture_hid = 0;
    v.save_info[0] = SaveSlotInfo{1, 1, 0, 1, "ANA"};
    v.save_info[1] = SaveSlotInfo{1, 0, 1, 1, ""};
    v.save_info[2] = SaveSlotInfo{0, 0, 0, 0, ""};
    v.save_info[3] = SaveSlotInfo{0, 1, 0, 0, ""};
    std::memset(v.save_info[4].name, 'N', sizeof v.save_info[4].name); // no terminator
    v.save_info[4].exists = 1;

    const struct {
        uint32_t id;
        std::string text;
    } cases[] = {
        {13, "< Ligado >"}, {14, "< Desligado >"}, {200, "< -10 ms >"}, {201, "< +5 ms >"},
        {202, "< 3 ms >"}, {220, "< 100% >"}, {221, "< 16 ms >"}, {241, "< Ligado >"},
        {240, "< Janela >"}, {242, "1x (PSP)"}, {260, "Japones"}, {261, "Desativado"},
        {100, "C"}, {104, "B"}, {109, "Return"}, {110, "Backspace"}, {105, "none"}, {106, "none"},
        {102, "[APERTE TECLA...]"}, {122, "b2"}, {123, "hat_left"}, {130, "b10"},
        {270, "* ANA [Normal]"}, {271, "RIVO [100%]"}, {272, "[Vazio]"}, {273, "* [Vazio]"},
        {274, std::string(32, 'N') + " [Normal]"},
        {0, ""}, {1, ""}, {15, ""}, {203, ""}, {300, ""}, {111, ""}, {131, ""}, {275, ""},
    };
    for (const auto& c : cases) {
        char buf[64];
        std::memset(buf, '#', sizeof buf);
        item_value_text(v, c.id, buf, sizeof buf);
        EXPECT_EQ(std::string(buf), c.text) << "id " << c.id;
    }

    v.capture_hid = 1;
    char buf[64];
    item_value_text(v, 122, buf, sizeof buf);
    EXPECT_STREQ(buf, "[APERTE BOTAO...]");
    item_value_text(v, 102, buf, sizeof buf);
    EXPECT_STREQ(buf, "V"); // slot 2's key, the capture being a HID one

    const char* modes[] = {"< AUTO >", "< GAMEPLAY >", "< MENU >", "< MENU >"};
    for (int m = 0; m < 4; ++m) {
        rivo_input_set_mode(m);
        item_value_text(v, 12, buf, sizeof buf);
        EXPECT_STREQ(buf, modes[m]) << m;
    }
    rivo_input_set_mode(0);

    item_value_text(v, 261, buf, 5); // cut to the buffer
    EXPECT_STREQ(buf, "Desa");
}

// ---------------------------------------------------------------------------
// Layout

class LayoutAtSize : public testing::TestWithParam<std::pair<int, int>> {};

// Probes in virtual coordinates, each at the first device pixel of its virtual pixel.
TEST_P(LayoutAtSize, MainPageProbes) {
    const auto [w, h] = GetParam();
    const Picture p = draw(make_view(0), w, h);
    const uint32_t dim = over(0, DIM);
    const uint32_t panel = over(dim, PANEL);
    EXPECT_EQ(dim, rgba(5, 7, 13, 185));

    EXPECT_EQ(p.virt(10, 100), dim);
    EXPECT_EQ(p.virt(470, 5), dim);
    EXPECT_EQ(p.virt(458, 100), dim);
    EXPECT_EQ(p.virt(100, 262), dim);
    EXPECT_EQ(p.virt(25, 100), panel);
    for (auto [x, y] : {std::pair{22, 100}, {457, 100}, {100, 10}, {100, 261}}) EXPECT_EQ(p.virt(x, y), BORDER);
    EXPECT_EQ(p.virt(300, 12), TITLE_BAR);
    EXPECT_EQ(p.virt(32, 17), TITLE_TEXT); // top-left dot of "R"

    // Item 0 selected: its band and frame; item 1 plain.
    EXPECT_EQ(p.virt(300, 40), over(panel, BAND_SEL));
    for (auto [x, y] : {std::pair{300, 36}, {300, 50}, {30, 40}, {449, 40}}) EXPECT_EQ(p.virt(x, y), BAND_FRAME);
    EXPECT_EQ(p.virt(300, 56), over(panel, BAND));
    EXPECT_EQ(p.virt(300, 51), panel); // the gap between rows

    // Nine items in seven rows: track and thumb (7 * 112 / 9 = 87 high).
    EXPECT_EQ(p.virt(453, 36), THUMB);
    EXPECT_EQ(p.virt(453, 122), THUMB);
    EXPECT_EQ(p.virt(453, 123), over(panel, TRACK));
    EXPECT_EQ(p.virt(453, 147), over(panel, TRACK));
    EXPECT_EQ(p.virt(453, 148), panel);

    EXPECT_EQ(p.virt(30, 156), NOTICE_FRAME);
    EXPECT_EQ(p.virt(400, 170), over(panel, NOTICE));
    EXPECT_EQ(p.virt(30, 196), HELP_FRAME);
    EXPECT_EQ(p.virt(446, 250), over(panel, HELP_BOX));
}

// The mapping rounds down at both ends, so at twice the size every virtual
// pixel is a 2x2 block of the 480x272 picture.
TEST(Layout, DoubleSizeIsTheBasePictureInBlocks) {
    const OverlayView v = make_view(0);
    const Picture base = draw(v, 480, 272);
    const Picture big = draw(v, 960, 544);
    int mismatches = 0;
    for (int y = 0; y < 544; ++y)
        for (int x = 0; x < 960; ++x) mismatches += big.at(x, y) != base.at(x / 2, y / 2);
    EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LayoutAtSize,
                         testing::Values(std::pair{480, 272}, std::pair{640, 360}, std::pair{960, 544}));

TEST(Layout, PanelEdgesAt640x360) {
    const Picture p = draw(make_view(0), 640, 360);
    const uint32_t dim = over(0, DIM);
    EXPECT_EQ(p.at(28, 100), dim);
    EXPECT_EQ(p.at(29, 100), BORDER);
    EXPECT_EQ(p.at(609, 100), BORDER);
    EXPECT_EQ(p.at(610, 100), dim);
    EXPECT_EQ(p.at(300, 12), dim);
    EXPECT_EQ(p.at(300, 13), BORDER);
    EXPECT_EQ(p.at(300, 345), BORDER);
    EXPECT_EQ(p.at(300, 346), dim);
}

TEST(Layout, DrawsOverWhateverTheLayerHolds) {
    const Picture p = draw(make_view(0), 480, 272, 0, rgba(255, 255, 255));
    const uint32_t dim = over(rgba(255, 255, 255), DIM);
    EXPECT_EQ(p.at(5, 5), dim);
    EXPECT_EQ(p.at(25, 100), over(dim, PANEL));
}

TEST(Layout, LabelsStartAfterTheirSwatch) {
    const Picture main = draw(make_view(0), 480, 272);
    EXPECT_EQ(main.span(LABEL_SEL, 40, 47).first, 38);  // "Continuar"
    EXPECT_EQ(main.span(LABEL, 56, 63).first, 38);      // "Controles (Key Config)"

    // Page 2 from item 5: colour slots 6..9, then Start, Select and Voltar.
    const Picture keys = draw(make_view(2, 5, 5), 480, 272);
    EXPECT_EQ(keys.span(LABEL_SEL, 40, 47).first, 48); // "6: Azul D"
    EXPECT_EQ(keys.span(LABEL, 56, 63).first, 48);     // "7: Verde D"
    for (int row : {4, 5, 6}) EXPECT_EQ(keys.span(LABEL, 40 + 16 * row, 47 + 16 * row).first, 38) << row;
}

TEST(Layout, SwatchesAndTheButtonTest) {
    OverlayView v = make_view(2, 1);
    v.live_9btn_mask = 1u << 4;
    const Picture p = draw(v, 480, 272);
    const uint32_t panel = over(over(0, DIM), PANEL);
    EXPECT_EQ(p.at(40, 43), rgba(240, 240, 240)); // slot 0, white
    EXPECT_EQ(p.at(40, 59), rgba(248, 216, 48));  // slot 1, yellow
    EXPECT_EQ(p.at(40, 107), rgba(248, 64, 64));  // slot 4, red
    EXPECT_EQ(p.at(36, 39), rgba(10, 10, 15));
    EXPECT_EQ(p.at(43, 47), rgba(10, 10, 15));

    // Button 5 held: its colour and a white frame; button 1 dark.
    EXPECT_EQ(p.at(250, 176), rgba(248, 64, 64));
    EXPECT_EQ(p.at(248, 174), rgba(255, 255, 255));
    EXPECT_EQ(p.at(98, 176), over(panel, rgba(84, 84, 84, 220)));
    EXPECT_EQ(p.at(96, 174), rgba(60, 70, 90));
    EXPECT_GT(p.count(rgba(15, 15, 20), 248, 174, 280, 188), 0);   // the digit on the lit box
    EXPECT_GT(p.count(rgba(220, 220, 230), 96, 174, 128, 188), 0); // and on a dark one
    // The main page's notice is not on this page.
    EXPECT_EQ(p.count(NOTICE_FRAME), 0);
}

TEST(Layout, ValuesAreRightAligned) {
    OverlayView v = make_view(4);
    v.cfg.audio_offset_ms = -10; // "< -10 ms >": 10 characters
    v.cfg.visual_offset_ms = 5;  // "< +5 ms >": 9
    const Picture p = draw(v, 480, 272);
    EXPECT_EQ(p.span(VALUE_SEL, 40, 47), std::pair(382, 440));
    EXPECT_EQ(p.span(VALUE, 56, 63).first, 388);
    // Five items in eight rows: no scroll bar.
    EXPECT_EQ(p.at(453, 40), over(over(0, DIM), PANEL));
}

TEST(Layout, ScrollBarThumbFollowsTheScroll) {
    const Picture p = draw(make_view(0, 8, 2), 480, 272);
    const uint32_t track = over(over(over(0, DIM), PANEL), TRACK);
    // Offset (112 - 87) * 2 / 2 = 25.
    EXPECT_EQ(p.at(453, 60), track);
    EXPECT_EQ(p.at(453, 61), THUMB);
    EXPECT_EQ(p.at(453, 147), THUMB);
    EXPECT_EQ(p.at(453, 36), track);
    // Items 2..8 shown, the last one selected.
    EXPECT_EQ(p.at(300, 36 + 16 * 6), BAND_FRAME);
}

TEST(Layout, StatusLineThenHelpHeader) {
    OverlayView v = make_view(0);
    std::snprintf(v.status_msg, sizeof v.status_msg, "%s", "Tecla salva em controls.cfg!");
    v.status_ticks = 1000;
    const Picture shown = draw(v, 480, 272, 1000 + 3499);
    EXPECT_GT(shown.count(STATUS_TEXT, 36, 201, 450, 208), 0);
    EXPECT_EQ(shown.count(AJUDA_TEXT), 0);
    EXPECT_EQ(shown.count(HEADER_LABEL), 0);

    const Picture expired = draw(v, 480, 272, 1000 + 3500);
    EXPECT_EQ(expired.count(STATUS_TEXT), 0);
    EXPECT_EQ(expired.span(AJUDA_TEXT, 201, 208).first, 36);
    EXPECT_EQ(expired.span(HEADER_LABEL, 201, 208).first, 78); // "Continuar"

    // The tick counter wrapping between the two readings.
    v.status_ticks = 0xFFFFFF00u;
    EXPECT_GT(draw(v, 480, 272, 0x100).count(STATUS_TEXT), 0);
    v.status_msg[0] = '\0';
    EXPECT_GT(draw(v, 480, 272, 0xFFFFFF01u).count(AJUDA_TEXT), 0);
}

TEST(Layout, HelpTextWrapsIntoTheBox) {
    // "Continuar"'s help has 112 characters: two lines.
    const Picture p = draw(make_view(0), 480, 272);
    EXPECT_EQ(p.span(HELP_TEXT, 213, 220).first, 36);
    EXPECT_GT(p.count(HELP_TEXT, 0, 222, 480, 229), 0);
    EXPECT_EQ(p.count(HELP_TEXT, 0, 229, 480, 272), 0);
    EXPECT_EQ(p.count(HELP_TEXT, 0, 0, 480, 213), 0);
}

TEST(Layout, UnprintableCharactersShowAsQuestionMarks) {
    OverlayView v = make_view(0);
    v.status_ticks = 0;
    std::snprintf(v.status_msg, sizeof v.status_msg, "%s", "A\x80\x7F\x01\xC3Z");
    const Picture odd = draw(v, 480, 272, 10);
    std::snprintf(v.status_msg, sizeof v.status_msg, "%s", "A????Z");
    const Picture plain = draw(v, 480, 272, 10);
    EXPECT_EQ(odd.px, plain.px);
}

TEST(Layout, NewlineInTextStartsALineBelow) {
    OverlayView v = make_view(0);
    std::snprintf(v.status_msg, sizeof v.status_msg, "%s", "AB\nC");
    const Picture two_lines = draw(v, 480, 272, 10);
    std::snprintf(v.status_msg, sizeof v.status_msg, "%s", "AB");
    Picture expected = draw(v, 480, 272, 10);
    draw_char(layer_of(expected), 36, 210, 'C', STATUS_TEXT);
    // Above the help text, which is drawn after the header and covers the rest of "C".
    const size_t rows = 213 * 480;
    EXPECT_TRUE(std::equal(two_lines.px.begin(), two_lines.px.begin() + rows, expected.px.begin()));
    EXPECT_GT(two_lines.count(STATUS_TEXT, 36, 210, 42, 213), 0);
}

TEST(Layout, ClosedMenuDrawsNothing) {
    OverlayView v = make_view(0);
    v.open = 0;
    std::vector<uint32_t> px((size_t)480 * 272, 0x12345678u);
    EXPECT_EQ(overlay_draw_view(v, px.data(), 480, 272, 0), 0);
    EXPECT_EQ(std::count(px.begin(), px.end(), 0x12345678u), (long)px.size());

    g_open.store(0);
    EXPECT_EQ(overlay_draw_cb(px.data(), 480, 272), 0);
    EXPECT_EQ(std::count(px.begin(), px.end(), 0x12345678u), (long)px.size());
    EXPECT_EQ(overlay_draw_view(make_view(0), nullptr, 480, 272, 0), 0);
}

TEST(Layout, OpenMenuCoversAZeroedLayer) {
    open_menu();
    std::vector<uint32_t> px((size_t)480 * 272, 0);
    EXPECT_EQ(overlay_draw_cb(px.data(), 480, 272), 1);
    EXPECT_GT(px.size() - (size_t)std::count(px.begin(), px.end(), 0u), 50000u);
    EXPECT_EQ(std::count(px.begin(), px.end(), 0u), 0); // the dim pass reaches every pixel
}

// The present thread draws while the window and main threads change the
// menu; the drawing works from its own copy of the state.
TEST(Layout, DrawsWhileTheMenuChanges) {
    open_menu();
    std::atomic<bool> done{false};
    std::atomic<int> draws{0}, closed_draws{0};
    std::thread present([&] {
        std::vector<uint32_t> px((size_t)480 * 272);
        while (!done.load()) {
            std::fill(px.begin(), px.end(), 0u);
            closed_draws += overlay_draw_cb(px.data(), 480, 272) != 1;
            ++draws;
        }
    });
    static const uint32_t pages[] = {0, 1, 2, 3, 4, 5, 6, 9};
    char text[32];
    for (int i = 0; draws.load() < 100; ++i) {
        goto_page(pages[i % 8]);
        std::snprintf(text, sizeof text, "status %d", i);
        set_status(text);
    }
    done.store(true);
    present.join();
    EXPECT_EQ(closed_draws.load(), 0);
}

// A picture for a person to look at: page 0 at 960x544 over a mid-grey frame.
TEST(Layout, LookPicture) {
    const Picture p = draw(make_view(0), 960, 544, 0, rgba(128, 128, 128));
#ifdef RIVO_OVERLAY_LOOK_PNG
    const char* path = RIVO_OVERLAY_LOOK_PNG;
#else
    const char* path = "overlay_look.png";
#endif
    if (psp_tex_png_write(path, p.px.data(), p.w, p.h) == 0)
        std::printf("overlay picture: %s\n", path);
    else
        std::printf("overlay picture not written (%s)\n", path);
}

// ---------------------------------------------------------------------------
// --test-overlay

class OverlaySelfTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd_ = cwd;
        // The checks count the save page's items as a new process has them:
        // no profile information loaded, profile 1 selected.
        std::lock_guard<std::mutex> lock(g_ov_lock);
        g_save_sel_slot = 1;
        for (SaveSlotInfo& info : g_save_info) info = SaveSlotInfo{};
        g_save_del_confirm = 0;
    }
    void TearDown() override { ASSERT_EQ(chdir(old_cwd_.c_str()), 0); }
    // Runs the checks inside the scratch folder; stdout and stderr as text.
    int run(std::string* out, std::string* err) {
        EXPECT_EQ(chdir(dir_.path().c_str()), 0);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int rc = rivo_overlay_run_self_tests();
        *out = testing::internal::GetCapturedStdout();
        *err = testing::internal::GetCapturedStderr();
        return rc;
    }
    TempDir dir_{"rivo2_ovself"};
    std::string old_cwd_;
};

int count_of(const std::string& text, const std::string& word) {
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

TEST_F(OverlaySelfTest, AllChecksPassWithAWorkFolder) {
    std::filesystem::create_directory(dir_ / "work");
    std::string out, err;
    EXPECT_EQ(run(&out, &err), 0) << err;
    EXPECT_NE(out.find("rivo_overlay self-tests: 81 passed, 0 failed\n"), std::string::npos) << out;
    EXPECT_EQ(count_of(err, "FAIL:"), 0) << err;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "work" / "_test_overlay_controls.cfg"));
    // The user's folder stays; only what the checks made inside it goes.
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "work"));
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "work"));
}

// A fresh folder: the checks make work/ for their scratch files, pass, and
// take away every folder they made.
TEST_F(OverlaySelfTest, WithoutAWorkFolderTheChecksMakeOneAndRemoveIt) {
    std::string out, err;
    EXPECT_EQ(run(&out, &err), 0) << err;
    EXPECT_NE(out.find("rivo_overlay self-tests: 81 passed, 0 failed\n"), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

} // namespace
