// Character cells (glyphs of fixed-pitch and proportional fonts, icons) and
// the placement check (wrap, page end, measured extent).
#include "text_kit.h"

#include <cmath>

namespace {

using namespace text_kit;

// Runs the guest routines for glyph cells (0x838C), icon cells (0x82D8) and pen placement (0x850C)
// on planted text and font state, then compares what they leave in memory. They share four scratch
// records, 16 bytes apart: a pen (x, y, z), a box (advance, line height), a cell position and a
// cell size. A cell routine fills the last two and may set the advance; placement reads the box
// and moves the pen. Later calls see what earlier ones left there, so the order of plants and
// calls matters.
constexpr uint32_t kPen = kRecs, kBox = kRecs + 0x10, kPos = kRecs + 0x20, kSize = kRecs + 0x30;

struct Cell {
    uint32_t page;
    float advance;
    uint16_t x, y, w, h;
};

// The outputs start as markers: -7 still in the advance means the routine wrote none, and 0xEEEE
// would expose a position or size left unwritten. The 33 must survive, since a cell lookup does
// not touch the line height. The call's own result is the page.
Cell cell(uint32_t fn, uint32_t code) {
    kit::plant_f32(kBox, {-7.0f, 33.0f});
    kit::plant16(kPos, {0xEEEE, 0xEEEE});
    kit::plant16(kSize, {0xEEEE, 0xEEEE});
    const uint32_t v0 = kit::call(fn, {kText, code, kBox, kPos, kSize});
    EXPECT_EQ(f32(kBox + 4), 33.0f);
    return {v0, f32(kBox), (uint16_t)psp_read16(kPos), (uint16_t)psp_read16(kPos + 2),
            (uint16_t)psp_read16(kSize), (uint16_t)psp_read16(kSize + 2)};
}

TEST_F(TextTest, GlyphCells) {
    // A page holds 16 x 16 cells. Cell 300 is cell 44 of page 1, so column 12, row 2: x 192, y 32.
    // Proportional cell 289 is column 1, row 2 of page 1: x = 24 - 3 = 21, y = 2 * 20 = 40,
    // advance (7 + 2) * 0.5 = 4.5.
    struct Row {
        const char* name;
        bool proportional;
        uint32_t cell_no;
        int16_t dx, w;
        uint16_t cw, ch, spacing;
        float scale;
        Cell want;
    } rows[] = {
        {"fixed, page 1", false, 300, 0, 0, 16, 16, 1, 1.0f, {1, -7.0f, 192, 32, 16, 16}},
        {"fixed, page 0 corner", false, 255, 0, 0, 16, 16, 1, 1.0f, {0, -7.0f, 240, 240, 16, 16}},
        {"proportional", true, 17, 2, 9, 24, 24, 1, 1.0f, {0, 10.0f, 26, 24, 9, 24}},
        {"proportional, scaled", true, 256 + 33, -3, 7, 24, 20, 2, 0.5f, {1, 4.5f, 21, 40, 7, 20}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        plant_font(0xFFFF, row.proportional);
        plant_glyph('A' - 32, row.cell_no, row.dx, row.w);
        kit::plant16(kText + TXO_CELL_W, {row.cw, row.ch, row.spacing});
        kit::plant_f32(kText + TXO_GLYPH_SCALE, {row.scale});
        // The upper half of the code must be ignored; only the low 16 bits select the glyph.
        const Cell c = cell(0x838C, 'A' | 0xABCD0000);
        EXPECT_EQ(c.page, row.want.page);
        EXPECT_EQ(c.advance, row.want.advance);
        EXPECT_EQ((std::array<uint16_t, 4>{c.x, c.y, c.w, c.h}),
                  (std::array<uint16_t, 4>{row.want.x, row.want.y, row.want.w, row.want.h}));
    }
}

TEST_F(TextTest, MissingGlyphIsTheFallbackGlyph) {
    const Cell c = cell(0x838C, 0x3042);
    EXPECT_EQ(c.page, 0u);
    EXPECT_EQ(c.x, 16u); // cell 1
    const kit::Preserved saved = kit::preserved();
    cell(0x838C, 'Z');
    EXPECT_TRUE(kit::preserved() == saved);
}

TEST_F(TextTest, FontWithNoCellsPerRowDividesWithoutTrap) {
    // A zero divisor yields an all-ones quotient and leaves the dividend as remainder. 'A' is cell
    // 65, so x is 65 * 16 = 1040 and y is 0xFFFFFFF0 cut to 0xFFF0.
    kit::plant16(kFont + ui_dialogs::font_resource::CELLS, {0});
    const Cell c = cell(0x838C, 'A');
    EXPECT_EQ(c.page, 0xFFFFFFFFu);
    EXPECT_EQ(c.x, (uint16_t)('A' * 16));      // column = the cell
    EXPECT_EQ(c.y, (uint16_t)(0xFFFFFFFFu * 16)); // row = all ones
    // The element it would give has no texture.
    kit::plant_f32(kPen, {0.0f, 0.0f, 0.0f});
    const uint32_t e = kit::call(0x85E4, {kText, c.page, kPen, kBox, kPos, kSize});
    EXPECT_EQ(u32(e + TXE_PAGE_DATA), 0u);
}

TEST_F(TextTest, IconCells) {
    // The low byte picks the icon. Under 0x4B it counts 16-wide cells from x 0; under 0x42 numbers
    // below 7 start at x 112, so 3 gives 160, and from 7 on icons are 32 wide on the second row,
    // so 9 gives (9 - 7) * 32 = 64. The last row shows that bits above the low 16 are dropped.
    struct Row {
        uint32_t code;
        Cell want;
    } rows[] = {
        {0x4B03, {kIconPage, 16.0f * 1.5f + 1.5f, 48, 0, 16, 16}},
        {0x4B07, {kIconPage, 16.0f * 1.5f + 1.5f, 112, 0, 16, 16}},
        {0x4203, {kIconPage, 16.0f * 1.5f + 1.5f, 160, 0, 16, 16}},
        {0x4206, {kIconPage, 16.0f * 1.5f + 1.5f, 208, 0, 16, 16}},
        {0x4207, {kIconPage, 32.0f * 1.5f + 1.5f, 0, 16, 32, 16}},
        {0x4209, {kIconPage, 32.0f * 1.5f + 1.5f, 64, 16, 32, 16}},
        {0x1234FFF1, {kIconPage, 32.0f * 1.5f + 1.5f, (uint16_t)(0xF1 * 32 - 224), 16, 32, 16}},
    };
    kit::plant_f32(kText + TXO_GLYPH_SCALE, {1.5f});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        const Cell c = cell(0x82D8, row.code);
        EXPECT_EQ(c.page, row.want.page);
        EXPECT_EQ(c.advance, row.want.advance);
        EXPECT_EQ((std::array<uint16_t, 4>{c.x, c.y, c.w, c.h}),
                  (std::array<uint16_t, 4>{row.want.x, row.want.y, row.want.w, row.want.h}));
    }
}

// The fixed-pitch glyph leaves the advance an icon left.
TEST_F(TextTest, FixedGlyphKeepsTheIconsAdvance) {
    kit::plant_f32(kBox, {3.0f, 16.0f});
    kit::call(0x82D8, {kText, 0x4209, kBox, kPos, kSize});
    kit::call(0x838C, {kText, 'A', kBox, kPos, kSize});
    // The icon wrote 32 + 1 = 33 over the planted 3, and the glyph call left it.
    EXPECT_EQ(f32(kBox), 33.0f);
}

// Inputs come first: area, pen, advance and line height, extent so far. Then the result (1 means
// the page is full), the pen afterwards and the extent afterwards.
struct Place {
    const char* name;
    float area_w, area_h, x, y, adv, line, mw, mh;
    uint32_t v0;
    float px, py, mw_after, mh_after;
};

TEST_F(TextTest, PlacementTable) {
    const float nan = std::nanf("");
    // An area side of zero or less sets no limit, and touching an edge still fits: 90 + 10 = 100
    // stays, 95 + 10 wraps to x 0, y 20. A full page puts the pen at 0, 0 and leaves the extent
    // alone. NaN limits count as exceeded.
    const Place rows[] = {
        {"no area: no wrap", 0.0f, 0.0f, 500.0f, 0.0f, 10.0f, 20.0f, 0.0f, 0.0f, 0, 500.0f, 0.0f, 510.0f, 20.0f},
        {"negative area", -5.0f, -5.0f, 500.0f, 90.0f, 10.0f, 20.0f, 0.0f, 0.0f, 0, 500.0f, 90.0f, 510.0f, 110.0f},
        {"wrap", 100.0f, 0.0f, 95.0f, 0.0f, 10.0f, 20.0f, 0.0f, 0.0f, 0, 0.0f, 20.0f, 10.0f, 40.0f},
        {"exactly at the right edge", 100.0f, 0.0f, 90.0f, 0.0f, 10.0f, 20.0f, 0.0f, 0.0f, 0, 90.0f, 0.0f, 100.0f, 20.0f},
        {"exactly at the bottom", 0.0f, 40.0f, 0.0f, 20.0f, 10.0f, 20.0f, 0.0f, 0.0f, 0, 0.0f, 20.0f, 10.0f, 40.0f},
        {"wrap past the bottom", 100.0f, 40.0f, 95.0f, 20.0f, 10.0f, 20.0f, 3.0f, 4.0f, 1, 0.0f, 0.0f, 3.0f, 4.0f},
        {"page end without wrap", 0.0f, 40.0f, 5.0f, 30.0f, 10.0f, 20.0f, 3.0f, 4.0f, 1, 0.0f, 0.0f, 3.0f, 4.0f},
        {"extent not lowered", 0.0f, 0.0f, 0.0f, 0.0f, 10.0f, 20.0f, 300.0f, 400.0f, 0, 0.0f, 0.0f, 300.0f, 400.0f},
        {"NaN width wraps", nan, 0.0f, 5.0f, 0.0f, 10.0f, 20.0f, 0.0f, 0.0f, 0, 0.0f, 20.0f, 10.0f, 40.0f},
        {"NaN height ends the page", 0.0f, nan, 5.0f, 0.0f, 10.0f, 20.0f, 0.0f, 0.0f, 1, 0.0f, 0.0f, 0.0f, 0.0f},
        {"NaN extent is replaced", 0.0f, 0.0f, 5.0f, 0.0f, 10.0f, 20.0f, nan, nan, 0, 5.0f, 0.0f, 15.0f, 20.0f},
    };
    for (const Place& row : rows) {
        SCOPED_TRACE(row.name);
        kit::plant_f32(kText + TXO_AREA_W, {row.area_w, row.area_h});
        kit::plant_f32(kText + TXO_MEASURED_W, {row.mw, row.mh});
        kit::plant_f32(kPen, {row.x, row.y, 9.0f});
        kit::plant_f32(kBox, {row.adv, row.line});
        EXPECT_EQ(kit::call(0x850C, {kText, 1, kPen, kBox}), row.v0);
        EXPECT_EQ(f32(kPen), row.px);
        EXPECT_EQ(f32(kPen + 4), row.py);
        EXPECT_EQ(f32(kPen + 8), 9.0f);
        EXPECT_EQ(f32(kText + TXO_MEASURED_W), row.mw_after);
        EXPECT_EQ(f32(kText + TXO_MEASURED_H), row.mh_after);
    }
    // The check never moves the pen forward: a second call answers the same.
    kit::plant_f32(kText + TXO_AREA_W, {100.0f, 0.0f});
    // The box still holds the last row's 10 x 20, and 50 + 10 fits in 100.
    kit::plant_f32(kPen, {50.0f, 0.0f});
    kit::call(0x850C, {kText, 0, kPen, kBox});
    kit::call(0x850C, {kText, 0, kPen, kBox});
    EXPECT_EQ(f32(kPen), 50.0f);
}

// The entries resume from the registers they are given.
TEST_F(TextTest, PlacementEntries) {
    kit::plant_f32(kText + TXO_AREA_W, {0.0f, 40.0f});
    kit::plant_f32(kPen, {5.0f, 30.0f});
    kit::plant_f32(kBox, {10.0f, 20.0f});
    // Memory says 40, which 30 + 20 would exceed; the register's 100 lets it fit.
    psp_cpu.fpr[13] = 100.0f; // the page height as the entry sees it
    EXPECT_EQ(kit::call(0x8558, {kText, 0, kPen, kBox}), 0u);
    EXPECT_EQ(f32(kText + TXO_MEASURED_H), 50.0f);
    psp_cpu.fpr[12] = 0.0f;
    EXPECT_EQ(kit::call(0x85B0, {kText, 0, kPen, kBox}), 1u);
    EXPECT_EQ(f32(kPen + 4), 0.0f);
    // Here the register stands for the pen's x: 70 + 10 gives the width 80, which the x in memory
    // would not.
    psp_cpu.fpr[12] = 70.0f;
    EXPECT_EQ(kit::call(0x8588, {kText, 0, kPen, kBox}), 0u);
    EXPECT_EQ(f32(kText + TXO_MEASURED_W), 80.0f);
}

} // namespace
