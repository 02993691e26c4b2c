// Text composition: the composed text with its inserted page breaks,
// substitutions, colour and icon tags, the fallback text, the page-count
// wrap, the elements of the first page, and the refused steps (no block, a
// full block). The font's cells are 16 x 16 with spacing 1: advance 17,
// line height 16.
#include "text_kit.h"

namespace {

using namespace text_kit;

std::u16string repeat(const std::u16string& s, int n) {
    std::u16string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

const std::u16string kPB = u"<PS>";

TEST_F(TextTest, ComposeResetsAppliesTheBoxAndLaysOutPageOne) {
    kit::plant16(kText + TXO_SPEED, {5, 3});
    kit::plant8(kText + TXO_PAGE, {4});
    kit::plant_f32(kText + TXO_SCROLL, {8.0f, 9.0f});
    kit::plant32(kText + TXO_SCROLL_PHASE, {301, 7, 9});
    const std::u16string text = u"ab";
    const kit::Preserved saved = kit::preserved();
    compose(&text, {0.0f, 0.0f, 0xFF00FF00, 2.0f, 0.5f});
    EXPECT_TRUE(kit::preserved() == saved);
    EXPECT_EQ(composed(), u"ab");
    EXPECT_EQ(pages(), 1u);
    EXPECT_EQ(psp_read8(kText + TXO_PAGE), 0u);
    EXPECT_EQ(psp_read16(kText + TXO_SPEED), 0u);
    EXPECT_EQ(psp_read16(kText + TXO_COUNTER), 0u);
    EXPECT_EQ(f32(kText + TXO_SCROLL), 0.0f);
    for (uint32_t off : {TXO_SCROLL_PHASE + 0u, TXO_SCROLL_POS + 0u, TXO_SCROLL_TIMER + 0u}) EXPECT_EQ(u32(kText + off), 0u);
    EXPECT_EQ(f32(kText + TXO_GLYPH_SCALE), 2.0f);
    EXPECT_EQ(f32(kText + TXO_GLYPH_SCALE + 4), 0.5f);
    EXPECT_EQ(f32(kText + TXO_SCALE), 1.0f);
    EXPECT_EQ(u32(kText + TXO_BASE_COLOUR), 0xFF00FF00u);
    EXPECT_EQ(u32(kText + TXO_COLOUR), 0xFF00FF00u); // it equalled the old base colour
    // advance 16*2 + 1*2 = 34, line height 16*0.5 = 8.
    const std::vector<uint32_t> e = elements();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(placed(e[0]), (Placed{0, 0, 34, 8, 'a' * 16 % 256, 'a' / 16 * 16}));
    EXPECT_EQ(placed(e[1]).x, 34);
    EXPECT_EQ(u32(e[0] + TXE_FLAGS), 0x2u);
    EXPECT_EQ(f32(kText + TXO_MEASURED_W), 68.0f);
    EXPECT_EQ(st().heap.live.at(u32(kText + TXO_TEXT)), 2u * 2 + 512);
    // A second pass replaces the block and the elements.
    const uint32_t old_block = u32(kText + TXO_TEXT);
    compose(&text);
    EXPECT_EQ(st().heap.live.count(old_block), 0u);
    EXPECT_EQ(st().heap.live.count(e[0]), 0u);
    EXPECT_EQ(count(), 2u);
}

TEST_F(TextTest, FallbackText) {
    struct Row {
        const char* name;
        int units; // -1: no text
        bool fallback;
    } rows[] = {{"no text", -1, true}, {"513 units", 513, true}, {"512 units", 512, false}, {"empty", 0, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setup();
        const std::u16string text = repeat(u"a", row.units < 0 ? 0 : row.units);
        compose(row.units < 0 ? nullptr : &text);
        if (row.fallback) {
            EXPECT_EQ(composed(), u"...\u138F");
            EXPECT_EQ(count(), 3u);
            EXPECT_EQ(st().heap.live.at(u32(kText + TXO_TEXT)), 4u * 2 + 512);
        } else {
            EXPECT_EQ(composed(), text);
            EXPECT_EQ(count(), (uint32_t)row.units);
        }
        EXPECT_EQ(pages(), 1u);
    }
}

TEST_F(TextTest, InsertedPageBreaks) {
    // Three cells per line, one line per page.
    const std::u16string text = u"abcdef\u138Fg";
    compose(&text, {51.0f, 16.0f});
    EXPECT_EQ(composed(), u"abc<PS>def\u138F<PS>g");
    EXPECT_EQ(pages(), 3u);
    const std::vector<uint32_t> e = elements();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(placed(e[2]).x, 34);
    // Area height 0: never a page break.
    compose(&text, {51.0f, 0.0f});
    EXPECT_EQ(composed(), text);
    EXPECT_EQ(count(), 7u); // the end marker stops the layout of a page, not the composition
    EXPECT_EQ(placed(elements()[5]).y, 16);
    EXPECT_EQ(placed(elements()[6]).y, 32);
}

TEST_F(TextTest, PageCountWrapsAtTwentyOne) {
    for (int breaks : {19, 20, 100}) {
        SCOPED_TRACE(breaks);
        const std::u16string text = repeat(u"a" + kPB, breaks) + u"z";
        compose(&text);
        EXPECT_EQ(pages(), breaks + 1 >= 21 ? 1u : (uint32_t)breaks + 1);
        EXPECT_EQ(count(), 1u); // page 1 only
        EXPECT_EQ(composed(), text);
    }
}

TEST_F(TextTest, PageBreakTagMovesThePenToTheTopOfTheNextPage) {
    const std::u16string text = u"ab<PS>c";
    compose(&text);
    EXPECT_EQ(count(), 2u);
    kit::call(0x8CF4, {kText});
    ASSERT_EQ(count(), 1u);
    EXPECT_EQ(placed(elements()[0]).y, 0);
    EXPECT_EQ(placed(elements()[0]).x, 0);
}

TEST_F(TextTest, Substitutions) {
    const std::u16string xy = u"XY", s30 = repeat(u"s", 30), s31 = repeat(u"t", 31), nine = u"9";
    substitution(3, &xy);
    substitution(4, nullptr);
    substitution(5, &s30);
    substitution(6, &s31);
    substitution(9, &nine);
    const std::u16string empty;
    substitution(7, &empty);
    struct Row {
        std::u16string text, want;
        uint32_t elements;
    } rows[] = {
        {u"a<I3>b", u"aXYb", 4},
        {u"a<I4>b", u"ab", 2},
        {u"<I5>", s30, 30},
        {u"a<I6>b", u"ab", 2},
        {u"<IA>", u"9", 1},
        {u"<I:>", u"9", 1},
        {u"<I0>", u"", 0},
        {u"a<I7>b", u"ab", 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.text.begin(), row.text.end()));
        compose(&row.text);
        EXPECT_EQ(composed(), row.want);
        EXPECT_EQ(count(), row.elements);
    }
}

TEST_F(TextTest, SubstitutionUnitsBreakPagesAndTakeTags) {
    const std::u16string s = u"c<CB>d";
    substitution(2, &s);
    const std::u16string text = u"ab<I2>";
    compose(&text, {51.0f, 16.0f});
    // Every unit of the string is written as a character; the full page
    // puts its break before the unit.
    EXPECT_EQ(composed(), u"abc<PS><d"); // the tag is stepped over after its first unit
    EXPECT_EQ(pages(), 2u);
    EXPECT_EQ(count(), 3u);
    EXPECT_EQ(u32(elements()[2] + TXE_COLOUR), 0xFFFFFFFFu);
}

TEST_F(TextTest, ColourTagsAndTheirElements) {
    const std::u16string text = u"<CB>a</C>b<CZ>c";
    compose(&text);
    EXPECT_EQ(composed(), u"<CB>a</C>b<CZ>c");
    const std::vector<uint32_t> e = elements();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(u32(e[0] + TXE_COLOUR), kColours[0]);
    EXPECT_EQ(u32(e[0] + TXE_FLAGS), 0x2u | 0x1u);
    EXPECT_EQ(u32(e[1] + TXE_COLOUR), 0xFFFFFFFFu);
    EXPECT_EQ(u32(e[1] + TXE_FLAGS), 0x2u);
    EXPECT_EQ(u32(e[2] + TXE_FLAGS), 0x2u);
    // The Sprite took the tag's colour with the first element.
    EXPECT_EQ(u32(sprite(0) + gfx_texture::sprite::COLOUR), kColours[0]);
    // A colour equal to the base colour marks nothing.
    const std::u16string same = u"<CB>a";
    compose(&same, {0.0f, 0.0f, kColours[0]});
    EXPECT_EQ(u32(elements()[0] + TXE_FLAGS), 0x2u);
}

TEST_F(TextTest, IconsOnThePageAndPastIt) {
    kit::plant32(kText + TXO_COLOUR, {0xFFFFFFFF});
    const std::u16string text = u"a<K3>b<B9>";
    compose(&text);
    EXPECT_EQ(composed(), text);
    std::vector<uint32_t> e = elements();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(u32(e[1] + TXE_COLOUR), 0xFFFEFEFEu);
    EXPECT_EQ(u32(e[1] + TXE_FLAGS), 0x2u | 0x1u);
    EXPECT_EQ(placed(e[1]), (Placed{17, 0, 17, 16, 48, 0}));
    EXPECT_EQ(u32(e[1] + TXE_PAGE_DATA), kPageData + 0x10000 * kIconPage);
    EXPECT_EQ(u32(e[2] + TXE_COLOUR), 0xFFFFFFFFu);
    EXPECT_EQ(u32(e[2] + TXE_FLAGS), 0x2u);
    EXPECT_EQ(placed(e[3]), (Placed{51, 0, 33, 16, 64, 16}));
    EXPECT_EQ(u32(kText + TXO_COLOUR), 0xFFFFFFFFu);
    // An icon that does not fit: its units, then the break; the pen moves on.
    const std::u16string wide = u"ab<B9>c";
    compose(&wide, {51.0f, 16.0f});
    // The c keeps the icon's advance (a fixed-pitch glyph writes none), so
    // it does not fit behind the icon either.
    EXPECT_EQ(composed(), u"ab<B9><PS><PS>c");
    EXPECT_EQ(count(), 2u);
    EXPECT_EQ(pages(), 3u);
    EXPECT_EQ(kit::call(0x8CF4, {kText}), 0u);
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(kit::call(0x8CF4, {kText}), 1u);
    ASSERT_EQ(count(), 1u);
    EXPECT_EQ(placed(elements()[0]).x, 0);
}

TEST_F(TextTest, LineBreaksAndTheEndMarkerAreCopied) {
    const std::u16string text = u"a\nb\r\u0D0Ac\u138F";
    compose(&text);
    EXPECT_EQ(composed(), text);
    const std::vector<uint32_t> e = elements();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(placed(e[1]), (Placed{0, 16, 17, 16, (uint16_t)('b' % 16 * 16), (uint16_t)('b' / 16 * 16)}));
    EXPECT_EQ(placed(e[2]).y, 48);
    // An unknown tag is plain units, its '<' included.
    const std::u16string odd = u"<X1>";
    compose(&odd);
    EXPECT_EQ(composed(), odd);
    EXPECT_EQ(count(), 4u);
}

TEST_F(TextTest, ComposeInTheTextsArena) {
    setup(7);
    const std::u16string text = u"ab";
    compose(&text);
    EXPECT_EQ(st().heap.depth, 0);
    // The block between one enter and leave, then the two elements' own.
    EXPECT_EQ(st().heap.arena, (std::vector<int32_t>{7, -1, 7, -1, 7, -1, 7, -1, 7, -1}));
}

TEST_F(TextTest, NoComposedTextBlock) {
    setup(7);
    const std::u16string text = u"abc";
    st().heap.fail_size = [](uint32_t size) { return size == 3 * 2 + 512; };
    compose(&text);
    EXPECT_EQ(u32(kText + TXO_TEXT), 0u);
    EXPECT_EQ(psp_read16(kText + TXO_LENGTH), 0u);
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(pages(), 1u);
    EXPECT_EQ(st().heap.depth, 0);
    EXPECT_EQ(txt_refusals(TXT_REFUSE_TEXT_BLOCK), 1u);
    // The page layout and the reveal see an empty text.
    EXPECT_EQ(kit::call(0x893C, {kText, 0}), 1u);
    EXPECT_EQ(count(), 0u);
    // With a block the same text composes.
    st().heap.fail_size = {};
    compose(&text);
    EXPECT_EQ(composed(), text);
}

TEST_F(TextTest, FullBlockStopsTheComposition) {
    // Every cell is past the page's bottom: a break before each unit, five
    // units per unit of text. 64 units fill the block (64 + 256) exactly.
    const std::u16string exact = repeat(u"a", 64), over = repeat(u"a", 65);
    compose(&exact, {0.0f, 8.0f});
    EXPECT_EQ(psp_read16(kText + TXO_LENGTH), 320u);
    EXPECT_EQ(composed(), repeat(kPB + u"a", 64));
    EXPECT_EQ(txt_refusals(TXT_REFUSE_FULL), 0u);
    EXPECT_EQ(pages(), 1u); // 65 pages wrap to 1
    compose(&over, {0.0f, 8.0f});
    const uint32_t block = u32(kText + TXO_TEXT);
    EXPECT_EQ(st().heap.live.at(block), 65u * 2 + 512);
    EXPECT_EQ(psp_read16(kText + TXO_LENGTH), 320u);
    EXPECT_EQ(composed(), repeat(kPB + u"a", 64));
    EXPECT_EQ(txt_refusals(TXT_REFUSE_FULL), 1u);
    // Nothing past the block.
    for (uint32_t i = 2 * 320; i < 65u * 2 + 512 + 16; ++i)
        EXPECT_EQ(psp_read8(block + i), i < 65u * 2 + 512 ? 0xCCu : 0u) << i;
}

TEST_F(TextTest, FailedElementBlockDuringComposition) {
    const std::u16string text = u"<CB>abc";
    st().heap.fail_call = 2; // the block, then a, then b fails
    compose(&text);
    EXPECT_EQ(composed(), text);
    const std::vector<uint32_t> e = elements();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(u32(e[1] + TXE_FLAGS), 0x2u | 0x1u);
    EXPECT_EQ(placed(e[1]).x, 34);
    EXPECT_EQ(txt_refusals(TXT_REFUSE_ELEMENT), 1u);
}

} // namespace
