// Page layout and the next page: finding a page by its breaks, the page
// tests, and what ends a page.
#include "text_kit.h"

namespace {

using namespace text_kit;

// The x of each element, as characters by the 17-unit advance.
std::vector<int> xs() {
    std::vector<int> out;
    for (uint32_t e : elements()) out.push_back(placed(e).x);
    return out;
}
uint32_t layout(uint32_t k) { return kit::call(0x893C, {kText, k}); }
uint32_t current() { return psp_read8(kText + TXO_PAGE); }

TEST_F(TextTest, LayoutPagesOfAComposedText) {
    const std::u16string text = u"abc<PS>de<PS>f";
    compose(&text);
    ASSERT_EQ(pages(), 3u);
    EXPECT_EQ(xs(), (std::vector<int>{0, 17, 34}));
    EXPECT_EQ(kit::call(0x8CF4, {kText}), 0u);
    EXPECT_EQ(current(), 1u);
    EXPECT_EQ(xs(), (std::vector<int>{0, 17}));
    EXPECT_EQ(psp_read16(elements()[1] + TXE_CELL_X), (uint16_t)('e' % 16 * 16));
    // The page shown again: no clearing, no layout.
    const std::vector<uint32_t> shown = elements();
    st().log.clear();
    EXPECT_EQ(layout(1), 0u);
    EXPECT_EQ(elements(), shown);
    EXPECT_TRUE(st().log.empty());
    EXPECT_EQ(kit::call(0x8CF4, {kText}), 1u);
    EXPECT_EQ(current(), 2u);
    EXPECT_EQ(xs(), (std::vector<int>{0}));
    // Past the last page: nothing changes.
    const std::vector<uint32_t> last = elements();
    EXPECT_EQ(kit::call(0x8CF4, {kText}), 1u);
    EXPECT_EQ(layout(0xFFFFFFFF), 1u);
    EXPECT_EQ(elements(), last);
    EXPECT_EQ(current(), 2u);
    // Page 0 again (even while it is not the page shown).
    EXPECT_EQ(layout(0), 0u);
    EXPECT_EQ(xs(), (std::vector<int>{0, 17, 34}));
    EXPECT_EQ(current(), 0u);
    // Page 0 while shown is laid out again.
    st().log.clear();
    layout(0);
    EXPECT_FALSE(st().log.empty());
}

TEST_F(TextTest, LayoutPageCases) {
    struct Row {
        const char* name;
        std::u16string text;
        uint32_t pages_set; // 0: as composed
        uint32_t k;
        uint32_t v0;
        std::vector<int> xs, ys;
    } rows[] = {
        {"one page", u"abc", 0, 0, 1, {0, 17, 34}, {0, 0, 0}},
        {"empty page between breaks", u"a<PS><PS>b", 0, 1, 0, {}, {}},
        {"line break", u"a<PS>b\ncd", 0, 1, 1, {0, 0, 17}, {0, 16, 16}},
        {"end marker ends the page", u"a<PS>b\u138Fcd", 0, 1, 1, {0}, {0}},
        {"fewer breaks than the page", u"ab<PS>c", 4, 3, 1, {0, 17}, {0, 0}},
        {"unknown tag laid out", u"a<PS><X1>", 0, 1, 1, {0, 17, 34, 51}, {0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setup();
        compose(&row.text);
        if (row.pages_set) kit::plant8(kText + TXO_PAGES, {(uint8_t)row.pages_set});
        EXPECT_EQ(layout(row.k), row.v0);
        EXPECT_EQ(current(), row.k);
        EXPECT_EQ(xs(), row.xs);
        std::vector<int> ys;
        for (uint32_t e : elements()) ys.push_back(placed(e).y);
        EXPECT_EQ(ys, row.ys);
    }
}

TEST_F(TextTest, LayoutPageEndAndExtent) {
    // Three cells a line, two lines a page, set after the composition.
    const std::u16string text = u"abcdefgh";
    compose(&text);
    kit::plant_f32(kText + TXO_AREA_W, {51.0f, 32.0f});
    kit::plant8(kText + TXO_PAGES, {2});
    EXPECT_EQ(layout(0), 0u);
    EXPECT_EQ(count(), 6u);
    EXPECT_EQ(f32(kText + TXO_MEASURED_W), 51.0f);
    EXPECT_EQ(f32(kText + TXO_MEASURED_H), 32.0f);
}

TEST_F(TextTest, LayoutColoursAndIcons) {
    const std::u16string text = u"x<PS><CB>a<K3></C>b<B9>";
    compose(&text);
    EXPECT_EQ(layout(1), 1u);
    const std::vector<uint32_t> e = elements();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(u32(e[0] + TXE_COLOUR), kColours[0]);
    EXPECT_EQ(u32(e[0] + TXE_FLAGS), 0x2u | 0x1u);
    // Icons take the text's colour here, marked only when it differs.
    EXPECT_EQ(u32(e[1] + TXE_COLOUR), kColours[0]);
    EXPECT_EQ(u32(e[1] + TXE_FLAGS), 0x2u | 0x1u);
    EXPECT_EQ(placed(e[1]), (Placed{17, 0, 17, 16, 48, 0}));
    EXPECT_EQ(u32(e[2] + TXE_FLAGS), 0x2u);
    EXPECT_EQ(u32(e[3] + TXE_COLOUR), 0xFFFFFFFFu);
    EXPECT_EQ(u32(e[3] + TXE_FLAGS), 0x2u);
    EXPECT_EQ(placed(e[3]), (Placed{51, 0, 33, 16, 64, 16}));
}

// A substitution tag left in a composed text is passed over.
TEST_F(TextTest, LayoutSkipsASubstitutionTag) {
    plant_u16(kSource, u"b<I3>c", false);
    kit::plant32(kText + TXO_TEXT, {kSource});
    kit::plant16(kText + TXO_LENGTH, {6});
    EXPECT_EQ(layout(0), 1u);
    EXPECT_EQ(xs(), (std::vector<int>{0, 17}));
}

TEST_F(TextTest, LayoutOfANegativeLength) {
    const std::u16string text = u"ab";
    compose(&text);
    kit::plant8(kText + TXO_PAGES, {3});
    kit::plant16(kText + TXO_LENGTH, {0x8000});
    EXPECT_EQ(layout(1), 0u);
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(current(), 1u);
}

} // namespace
