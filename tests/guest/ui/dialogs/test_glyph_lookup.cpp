// The glyph lookup over a built glyph table.
#include "dialogs_kit.h"

namespace {

using namespace dlg;

constexpr uint32_t F = 0x08800000;

class GlyphLookup : public ::testing::Test {
protected:
    void SetUp() override {
        setup();
        build(full_codes());
    }
    void build(const std::vector<uint16_t>& codes) {
        setup();
        call(0x625C, {F});
        file("g", glyph_file(codes));
        call(0x65D0, {F, name("g"), 0});
        ASSERT_EQ(call(0x6E44, {F}), 0u);
        table_ = w(F + FONT_GLYPH_TABLE);
    }
    // The entry number a lookup names, -1 for none.
    int entry(uint32_t fn, uint32_t code) {
        const uint32_t at = call(fn, {F, code});
        if (at == 0) return -1;
        EXPECT_EQ((at - table_) % 12, 0u);
        return (int)((at - table_) / 12);
    }
    uint32_t table_ = 0;
};

TEST_F(GlyphLookup, CodesAsTheTablesOfBlocksAndRangesName) {
    // full_codes: ASCII 0x20-0x7E 0-94, U+3001 95, hiragana from 96,
    // katakana from 179, U+30FC 265, kanji 266-268, full-width from 269,
    // U+FFE1 359.
    struct Row {
        uint32_t code;
        int plain, fallback;
    };
    const std::vector<Row> rows = {
        {0x41, 33, 33},      {0x20, 0, 0},         {0x7A, 90, 90},       {0x7B, 91, 91},
        {0x7E, 94, 94},      {0x3041, 96, 96},     {0x3042, 97, 97},     {0x3093, 178, 178},
        {0x30A1, 179, 179},  {0x30F6, 264, 264},   {0x30FC, 265, 265},   {0x3001, 95, 95},
        {0x4E8C, 267, 267},  {0x65E5, 268, 268},   {0x4E01, -1, 359},    {0xFF01, 269, 269},
        {0xFF10, 284, 284},  {0xFF5A, 358, 358},   {0xFFE1, 359, 359},   {0x10041, 33, 33},
        {0x1F, -1, 359},     {0xFF5B, -1, 359},    {0x3000, -1, 359},    {0xFFFF, -1, 359},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(entry(0x6B1C, r.code), r.plain) << std::hex << r.code;
        EXPECT_EQ(entry(0x6CEC, r.code), r.fallback) << std::hex << r.code;
    }
}

// The blocks are indexed from their section fields, not searched: with
// fields that do not match the table, the arithmetic's entry comes back at
// both ends of every block, and the codes just outside are searched.
TEST_F(GlyphLookup, BlocksAreIndexedDirectlyAtBothEnds) {
    build(full_codes({0x4E00, 0x4E8C, 0xFF00}));
    psp_write32(F + FONT_HIRAGANA, 10);
    psp_write32(F + FONT_KATAKANA, 20);
    psp_write32(F + FONT_FULLWIDTH, 268);
    struct Row {
        uint32_t code;
        int entry;
    };
    for (const Row& r : std::vector<Row>{{0x20, 0},      {0x7A, 90},     {0x1F, -1},     {0x7B, 91},
                                         {0x3041, 10},   {0x3093, 92},   {0x3040, -1},   {0x3094, -1},
                                         {0x30A1, 20},   {0x30F6, 105},  {0x30A0, -1},   {0x30F7, -1},
                                         {0xFF01, 268},  {0xFF5A, 357},  {0xFF5B, -1},   {0xFFE1, 359},
                                         {0x4E8C, 267},  {0xFF00, -1}})
        EXPECT_EQ(entry(0x6B1C, r.code), r.entry) << std::hex << r.code;
    // U+FF00 belongs to the kanji range.
    psp_write32(F + FONT_FULLWIDTH, 269);
    EXPECT_EQ(entry(0x6B1C, 0xFF00), 268);
}

TEST_F(GlyphLookup, SectionFieldsBoundTheSearchRanges) {
    // kanjiBase 0: the whole low range is empty.
    psp_write32(F + FONT_KANJI, 0);
    EXPECT_EQ(entry(0x6B1C, 0x7B), -1);
    EXPECT_EQ(entry(0x6B1C, 0x3001), -1);
    // fullwidthBase not above kanjiBase: no kanji range.
    psp_write32(F + FONT_KANJI, 266);
    psp_write32(F + FONT_FULLWIDTH, 266);
    EXPECT_EQ(entry(0x6B1C, 0x4E00), -1);
    // Without a fallback glyph U+FFE1 is entry 0.
    psp_write32(F + FONT_FALLBACK, 0);
    EXPECT_EQ(entry(0x6B1C, 0xFFE1), 0);
}

TEST_F(GlyphLookup, NothingOutsideTheTableIsNamed) {
    // A font whose table is not built has no glyphs.
    const uint32_t table = w(F + FONT_GLYPH_TABLE);
    psp_write32(F + FONT_GLYPH_TABLE, 0);
    EXPECT_EQ(call(0x6B1C, {F, 0x41}), 0u);
    EXPECT_EQ(call(0x6CEC, {F, 0x4E01}), 0u);
    psp_write32(F + FONT_GLYPH_TABLE, table);
    // A font that lacks part of a block: direct indexes past the count.
    build({0x20, 0x21, 0x22, 0x3041});
    EXPECT_EQ(entry(0x6B1C, 0x22), 2);
    EXPECT_EQ(entry(0x6B1C, 0x23), 3); // whatever entry the arithmetic names
    EXPECT_EQ(entry(0x6B1C, 0x24), -1);
    EXPECT_EQ(entry(0x6B1C, 0x3050), -1);
    EXPECT_EQ(ui_dialogs_guard_count(UI_GUARD_NO_GLYPH), 2u);
    // Section fields past the table do not widen the search.
    psp_write32(F + FONT_FULLWIDTH, 0);
    psp_write32(F + FONT_KANJI, 1000);
    EXPECT_EQ(entry(0x6B1C, 0x7B), -1);
    EXPECT_EQ(entry(0x6B1C, 0x3000), -1);
}

} // namespace
