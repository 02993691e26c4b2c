// The markup parser: every tag and unit it knows, in both modes, with the
// tag's effect on the text object, the position and the pen.
#include "text_kit.h"

namespace {

using namespace text_kit;

// Scratch areas 16 bytes apart for the parser's pointer arguments: the position word, the pen as
// two floats, the box as two floats of which the second is the line step, and the output word.
constexpr uint32_t kPos = kRecs, kPen = kRecs + 0x10, kBox = kRecs + 0x20, kOut = kRecs + 0x30;

// What one call left behind: its return value, then the words read back from the scratch areas and
// the text object.
struct Parsed {
    uint32_t v0, pos, out, colour, icon;
    float pen_x, pen_y;
};

// Parses the text at position 2 (two plain units before it).
Parsed parse(const std::u16string& units, uint32_t mode, uint32_t colour = 0xFFFFFFFF) {
    // The rows count from here: an I7 tag fills units 2 to 5, so a position of 5 means it was left
    // on the closing bracket, and 2 means it did not move.
    plant_u16(kSource, u"ab" + units);
    kit::plant32(kPos, {2});
    kit::plant_f32(kPen, {7.0f, 3.0f});
    kit::plant_f32(kBox, {11.0f, 20.0f});
    kit::plant32(kOut, {0xDEAD});
    kit::plant32(kText + TXO_COLOUR, {colour});
    // Differs from the colours the tests pass in, so a colour end tag that copies the base colour
    // back shows as a change.
    kit::plant32(kText + TXO_BASE_COLOUR, {0xFF00FF00});
    // Starts non-zero, so the 0 expected in every row without an icon tag proves that the parser
    // clears this field on each call.
    kit::plant16(kText + TXO_ICON, {0x5555});
    const uint32_t v0 = kit::call(0x8010, {kText, mode, kSource, kPos, kPen, kBox, kOut});
    return {v0, u32(kPos), u32(kOut), u32(kText + TXO_COLOUR), psp_read16(kText + TXO_ICON), f32(kPen), f32(kPen + 4)};
}

struct Row {
    const char* name;
    std::u16string units;
    uint32_t mode;
    uint32_t v0;
    uint32_t pos;     // position afterwards
    uint32_t out;     // output word
    uint32_t colour;  // colour afterwards (from 0x11223344)
    uint32_t icon;
    bool new_line;    // pen at (0, 3 + 20)
};

// kNone must equal the word parse() plants at kOut: it marks the rows in which the parser writes
// no output.
constexpr uint32_t kC = 0x11223344, kNone = 0xDEAD;

TEST_F(TextTest, ParserTable) {
    const Row rows[] = {
        {"plain", u"A<I7>", 0, 0, 2, kNone, kC, 0, false},
        {"line feed", u"\nx", 0, 1, 2, kNone, kC, 0, true},
        {"return", u"\rx", 1, 1, 2, kNone, kC, 0, true},
        {"0x0D0A", u"\u0D0Ax", 0, 1, 2, kNone, kC, 0, true},
        {"end marker", u"\u138Fx", 0, 2, 2, kNone, kC, 0, false},
        {"end marker mode 1", u"\u138Fx", 1, 2, 2, kNone, kC, 0, false},
        {"substitution mode 0", u"<I7>", 0, 3, 5, 7, kC, 0, false},
        {"substitution mode 1", u"<I7>", 1, 1, 5, kNone, kC, 0, false},
        {"substitution mode 2", u"<I7>", 2, 0, 2, kNone, kC, 0, false},
        {"substitution mode -1", u"<I7>", 0xFFFFFFFF, 0, 2, kNone, kC, 0, false},
        {"substitution non-digit", u"<IA>", 0, 3, 5, 0x11, kC, 0, false},
        {"substitution below '0'", u"<I >", 0, 3, 5, 0xFFFFFFF0, kC, 0, false},
        {"page break mode 0", u"<PS>", 0, 4, 5, kNone, kC, 0, true},
        {"page break mode 1", u"<PS>", 1, 2, 2, kNone, kC, 0, false},
        {"page break mode 2", u"<PS>", 2, 0, 2, kNone, kC, 0, false},
        {"page break mode -1", u"<PS>", 0xFFFFFFFF, 0, 2, kNone, kC, 0, false},
        {"P tag not S", u"<PX>", 0, 0, 2, kNone, kC, 0, false},
        {"colour B", u"<CB>", 0, 6, 5, kNone, kColours[0], 0, false},
        {"colour Y (last in the table)", u"<CY>", 1, 6, 5, kNone, kC, 0, false},
        {"colour Z (outside)", u"<CZ>", 0, 6, 5, kNone, kC, 0, false},
        {"colour A (below)", u"<CA>", 0, 6, 5, kNone, kC, 0, false},
        {"colour end", u"</C>", 0, 7, 5, kNone, 0xFF00FF00, 0, false},
        {"colour end mode 1", u"</C>", 1, 7, 5, kNone, 0xFF00FF00, 0, false},
        {"slash tag not C", u"</X>", 0, 0, 2, kNone, kC, 0, false},
        {"icon K3", u"<K3>", 0, 8, 5, kNone, kC, 0x4B03, false},
        {"icon B9", u"<B9>", 1, 8, 5, kNone, kC, 0x4209, false},
        {"icon non-digit", u"<K!>", 0, 8, 5, kNone, kC, 0xFFF1, false},
        {"icon letter", u"<KA>", 0, 8, 5, kNone, kC, 0x4B11, false},
        {"unknown letter", u"<X1>", 0, 0, 2, kNone, kC, 0, false},
        {"unclosed", u"<K3x", 0, 0, 2, kNone, kC, 0, false},
        {"unclosed at the end", u"<K", 0, 0, 2, kNone, kC, 0, false},
        {"lower-case letter", u"<k3>", 0, 0, 2, kNone, kC, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Parsed p = parse(row.units, row.mode, kC);
        EXPECT_EQ(p.v0, row.v0);
        EXPECT_EQ(p.pos, row.pos);
        // The substitution number is the tag's unit minus '0', digit or not: 'A' gives 0x41 - 0x30
        // = 0x11, and a space gives -16, seen here as 0xFFFFFFF0.
        EXPECT_EQ(p.out, row.out);
        EXPECT_EQ(p.colour, row.colour);
        // The icon is the letter in the high byte ORed with the unit minus '0': K3 gives 0x4B03.
        // For '!' the difference is -15, whose sign bits cover the letter and leave 0xFFF1.
        EXPECT_EQ(p.icon, row.icon);
        EXPECT_EQ(p.pen_x, row.new_line ? 0.0f : 7.0f);
        EXPECT_EQ(p.pen_y, row.new_line ? 23.0f : 3.0f);
    }
}

// Every target the module's table can name, by the letter that reaches it.
TEST_F(TextTest, ParserColourTargets) {
    // Letters B to J: the first eight each select their own entry of kColours, while J is consumed
    // with code 6 and leaves the colour as it was.
    for (uint32_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        const std::u16string tag = {u'<', u'C', (char16_t)(u'B' + i), u'>'};
        const Parsed p = parse(tag, 0, kC);
        EXPECT_EQ(p.v0, 6u);
        EXPECT_EQ(p.pos, 5u);
        EXPECT_EQ(p.colour, i < 8 ? kColours[i] : kC);
    }
    // The table, not the letter, picks the target.
    kit::plant32(TXT_COLOUR_TABLE + 4 * ('X' - 'B'), {0x8238});
    // X is entry 22, at byte 88 of the table.
    EXPECT_EQ(parse(u"<CX>", 0, kC).colour, 0xFF333333u);
    // Y is the table's last letter.
    kit::plant32(TXT_COLOUR_TABLE + 4 * ('Y' - 'B'), {0x81D8});
    EXPECT_EQ(parse(u"<CY>", 0, kC).colour, kColours[1]);
}

TEST_F(TextTest, ParserLeavesRegistersAndTouchesNothingElse) {
    // The marker makes any stray write inside the object show up in the whole-object comparison at
    // the end.
    kit::fill(kText, TXO_SIZE, kMarker);
    kit::plant32(kText + TXO_BASE_COLOUR, {0x01020304});
    const auto before = kit::bytes(kText, TXO_SIZE);
    plant_u16(kSource, u"</C>");
    kit::plant32(kPos, {0});
    // Taken after all the planting, so that only the call itself can disturb the registers
    // compared.
    const kit::Preserved saved = kit::preserved();
    EXPECT_EQ(kit::call(0x8010, {kText, 0, kSource, kPos, kPen, kBox, kOut}), 7u);
    EXPECT_TRUE(kit::preserved() == saved);
    auto after = kit::bytes(kText, TXO_SIZE);
    auto want = before;
    // Guest words are little-endian, so the expected bytes are 04 03 02 01.
    for (uint32_t i = 0; i < 4; ++i) want[TXO_COLOUR + i] = (uint8_t)(0x01020304 >> (8 * i));
    want[TXO_ICON] = want[TXO_ICON + 1] = 0;
    EXPECT_EQ(after, want);
}

} // namespace
