// The item text by number, its digit loop through the module's writer table,
// and the item tint setter.
#include "screens_kit.h"
#include "guest/ui/dialogs/exports.h"

#include <string>

namespace {

using scr::calls_to;
using scr::kPage;

constexpr uint32_t kElement = 0x08830000, kEntry = 0x08831000;
constexpr uint32_t kWriters[10] = {0x4453C, 0x44528, 0x44520, 0x44518, 0x44510,
                                   0x44508, 0x44500, 0x444F8, 0x444F0, 0x444E8};

std::vector<std::u16string> g_drawn; // each drawn string, its 11 units in full
std::vector<std::u16string> g_units;

void world() {
    scr::setup();
    scr::tables(4, 4);
    scr::bind(0, kElement, 1, kEntry, {1, 2, 3, 1, 1, 50, 20}, 0xFF000000);
    psp_write16(scr::item(3) + ITEM_ANCHOR, 0);
    for (uint32_t d = 0; d < 10; ++d) kit::plant32(SCR_DIGIT_WRITERS + 4 * d, {kWriters[d]});
    g_drawn.clear();
    g_units.clear();
    scr::answer(ui_dialogs::PLACE_TEXT, [](const scr::Call& c) {
        std::u16string s, all;
        for (uint32_t i = 0; i < 11; ++i) all += (char16_t)psp_read16(c.args[2] + 2 * i);
        for (char16_t u : all) {
            if (u == 0) break;
            s += u;
        }
        g_drawn.push_back(s);
        g_units.push_back(all);
        return 0u;
    });
}

void number(int32_t value, uint32_t flag, uint32_t places) {
    scr::call(0x44410, {kPage, 3, 5, (uint32_t)value, flag, places});
}

TEST(NumberText, DigitsRightAlignedInTheirPlaces) {
    struct Case {
        int32_t value;
        uint32_t flag, places;
        std::u16string text;
    };
    const Case cases[] = {
        {7, 1, 4, u"   7"},       {0, 0, 3, u"  0"},        {0, 1, 3, u"  0"},
        {105, 0, 5, u"  105"},    {105, 1, 5, u"  105"},    {100, 1, 3, u"100"},
        {100, 0, 3, u"1 0"},      {1200, 0, 4, u"12 0"},    {1200, 1, 4, u"1200"},
        {123456, 1, 4, u"3456"},  {12345, 1, 0x102, u"45"}, {-5, 1, 2, u" 0"},
        {98765432, 1, 8, u"98765432"}, {1234567890, 0, 10, u"1234567890"}, {5, 1, 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        SCOPED_TRACE(c.places);
        world();
        number(c.value, c.flag, c.places);
        ASSERT_EQ(g_drawn.size(), 1u);
        EXPECT_EQ(g_drawn[0], c.text);
        EXPECT_EQ(scr_guard_count(SCR_GUARD_PLACES), 0u);
    }
}

TEST(NumberText, ClearedBufferOfElevenUnitsAndKeyZero) {
    world();
    number(42, 1, 3);
    const auto memset = calls_to(scr::kNidMemset);
    ASSERT_EQ(memset.size(), 1u);
    EXPECT_EQ(memset[0].args[1], 0u);
    EXPECT_EQ(memset[0].args[2], 22u);
    const auto draw = calls_to(ui_dialogs::PLACE_TEXT);
    ASSERT_EQ(draw.size(), 1u);
    EXPECT_EQ(draw[0].args[2], memset[0].args[0]);
    EXPECT_EQ(g_units[0], std::u16string(u" 42") + std::u16string(8, u'\0'));
    EXPECT_EQ(scr::w(scr::item(3) + ITEM_STRING_KEY), 0u);
    EXPECT_EQ(scr::w(scr::item(3) + ITEM_KIND), 5u);
}

// More than 10 places are cut to 10: the text keeps its end unit.
TEST(NumberText, MoreThanTenPlacesAreCutToTen) {
    for (uint32_t places : {11u, 12u, 255u}) {
        SCOPED_TRACE(places);
        world();
        number(1234567890, 1, places);
        ASSERT_EQ(g_drawn.size(), 1u);
        EXPECT_EQ(g_units[0], std::u16string(u"1234567890") + u'\0');
        EXPECT_EQ(scr_guard_count(SCR_GUARD_PLACES), 1u);
    }
}

// The writer table decides what each digit writes.
TEST(NumberText, DigitWritersComeFromTheModuleTable) {
    world();
    kit::plant32(SCR_DIGIT_WRITERS + 4 * 3, {kWriters[8]});
    number(1333, 1, 4);
    EXPECT_EQ(g_drawn[0], u"1888");
}

// The loop head carries on from its frame: s0 page, s1 item, s2 kind, s3 the
// value left, s4 seen, s5 places, s6 the pass; the buffer at sp+0.
TEST(NumberText, LoopHeadResumesFromItsRegistersAndFrame) {
    world();
    const uint32_t sp = kit::kStackTop - 64;
    kit::fill(sp, 64, 0);
    kit::plant16(sp, {0, 0, '9'}); // pass 0 wrote the units
    psp_cpu.gpr[PSP_SP] = sp;
    uint32_t* r = psp_cpu.gpr;
    r[PSP_S0] = kPage;
    r[PSP_S1] = 3;
    r[PSP_S2] = 5;
    r[PSP_S3] = 40;
    r[PSP_S4] = 1;
    r[PSP_S5] = 3;
    r[PSP_S6] = 1;
    kit::call(0x444A4);
    EXPECT_EQ(g_drawn, std::vector<std::u16string>{u"409"});
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
    EXPECT_EQ(psp_cpu.gpr[PSP_S0], 0u);
}

TEST(ItemTint, StoresTheWordOfTheItem) {
    world();
    psp_write32(kPage + ui_windows::menu_page::ITEMS + 16, 0x08890000); // stale, past the count
    kit::fill(0x08890000, 128, 0x77);
    const kit::Untouched u(scr::item(3), 128); // the item's tint word +92 alone changes
    scr::call(0x445C0, {kPage, 0x10003, 0x80FF0000});
    EXPECT_TRUE(u.only({{92, 4}}));
    EXPECT_EQ(scr::w(scr::item(3) + ITEM_TINT), 0x80FF0000u);
    scr::call(0x445C0, {kPage, 4, 0x12345678});
    EXPECT_EQ(kit::bytes(0x08890000, 128), std::vector<uint8_t>(128, 0x77));
    EXPECT_EQ(scr_guard_count(SCR_GUARD_ITEM), 1u);
}

} // namespace
