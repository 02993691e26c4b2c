// The play theme set, its colours and lane element tables, and the play
// option snapshot with the selector display.
#include "aux_kit.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"

using namespace ak;

namespace {

constexpr uint32_t kTheme = 0x09140000;
constexpr uint32_t kPart1 = kTheme + 4;
constexpr uint32_t kElementTables = AX_LANE_TABLES;
// The last table has 19 rows of five 16-bit entries, 190 bytes, so this is one past its final
// entry.
constexpr uint32_t kElementEnd = AX_W5B + 190;

// Every entry of the element tables holds its own index (from 1), so each
// answer names the entry it was read from.
int32_t entry_at(uint32_t address) { return (int32_t)((address - kElementTables) / 2 + 1); }

// Gives each test a theme already initialised over 0xEE bytes, with the log emptied afterwards so
// that a test sees only its own calls. The planting loop is one pass over a single address range,
// so the four- and five-wide tables must lie inside it for entry_at to name their entries.
struct ThemeFixture : Fixture {
    void SetUp() override {
        Fixture::SetUp();
        kit::fill(kTheme, 20, 0xEE);
        rk::call(0x8830C, {kTheme});
        rk::g_log.clear();
        for (uint32_t a = kElementTables; a < kElementEnd; a += 2) kit::plant16(a, {(uint16_t)entry_at(a)});
    }
    void row_style(uint32_t row, uint32_t style) {
        kit::plant32(kSettings + play_context::play_config_record::PARAMETER_ROW, {row, style});
    }
};

} // namespace

TEST_F(ThemeFixture, InitLinksEveryPart) {
    const kit::Untouched u(kTheme, 20);
    rk::call(0x8830C, {kTheme});
    EXPECT_TRUE(u.only({{0, 20}}));
    const uint32_t want[5] = {kSettings, kPsr, kSettings, kSettings, kSettings};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(w(kTheme + 4 * i), want[i]) << i;
}

TEST_F(ThemeFixture, LoadBindsTheRowsPackagesToLayersZeroToThree) {
    row_style(5, 0);
    kit::plant32(kPsr + 4, {7}); // what part 1 would read through the wrong pointer
    rk::call(0x88348, {kTheme});
    const auto c = rk::calls_to(gfx_bundles::CREATE_BUNDLE);
    ASSERT_EQ(c.size(), 4u);
    // Each address starts a table with 32 bytes to a row, so row 5 lies 160 bytes in: 0xED5E8
    // gives 0xED688. The position in this list is also the expected layer.
    const uint32_t names[4] = {0xED5E8, 0xEC970, 0xEDE90, 0xEDBB8};
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(c[k].args[0], gfx_bundles::globals::LAYER_TABLE);
        EXPECT_EQ(c[k].args[1], names[k] + 32 * 5) << k;
        EXPECT_EQ(c[k].args[2], k);
    }
}

TEST_F(ThemeFixture, LayersOfTheParts) {
    // The answer is the same for a null object as for a real address, so it must not depend on the
    // first argument.
    const struct { uint32_t fn, layer; } rows[] = {{0x88714, 0}, {0x88440, 1}, {0x88B14, 2}, {0x88A4C, 3}};
    for (const auto& r : rows) {
        EXPECT_EQ(rk::call(r.fn, {0}), r.layer);
        EXPECT_EQ(rk::call(r.fn, {kTheme + 12}), r.layer);
    }
}

TEST_F(ThemeFixture, Colours) {
    // Rows 12 and 14 check the neighbours of the special row 13, and 0xFFFFFFFF a row out of
    // range. The second function puts its third argument in the top byte: 0x80 on row 13 gives
    // 0x80241CED.
    for (uint32_t row : {13u, 0u, 12u, 14u, 0xFFFFFFFFu}) {
        EXPECT_EQ(rk::call(0x88384, {kTheme, row}), row == 13 ? 0xFF241CEDu : 0xFF00FFFFu);
        EXPECT_EQ(rk::call(0x883F0, {kTheme, row, 0x80}), row == 13 ? 0x80241CEDu : 0x80FFFFFFu);
    }
    EXPECT_EQ(rk::call(0x883F0, {kTheme, 1, 0}), 0x00FFFFFFu);
    EXPECT_EQ(rk::call(0x883F0, {kTheme, 13, 0xFF}), 0xFF241CEDu);
    // The theme colour comes through the table of arms, read when used.
    for (uint32_t i = 0; i < 17; ++i) kit::plant32(AX_THEME_COLOURS + 4 * i, {0x883D0});
    kit::plant32(AX_THEME_COLOURS, {0x883C4});
    kit::plant32(AX_THEME_COLOURS + 4 * 13, {0x883DC});
    kit::plant32(AX_THEME_COLOURS + 4 * 15, {0x883C4});
    kit::plant32(AX_THEME_COLOURS + 4 * 16, {0x883C4});
    // Row 16 has the white arm planted yet gives the default colour, so the lookup must stop at
    // row 15.
    const struct { uint32_t row, colour; } rows[] = {
        {0, 0xFFFFFFFF}, {13, 0xFF241CED}, {15, 0xFFFFFFFF}, {7, 0xFF411010}, {16, 0xFF411010}, {0xFFFFFFFF, 0xFF411010}};
    for (const auto& r : rows) EXPECT_EQ(rk::call(0x883A4, {kTheme, r.row}), r.colour) << r.row;
    kit::plant32(AX_THEME_COLOURS + 4 * 13, {0x883C4});
    EXPECT_EQ(rk::call(0x883A4, {kTheme, 13}), 0xFFFFFFFFu);
}

TEST_F(ThemeFixture, LaneElementByStyleLaneAndKind) {
    // A style takes 456 bytes, 19 rows of 24, and a row holds six kinds of two 16-bit columns,
    // with kinds counted from 1. Style 3, row 18, kind 6, column 1 is byte 1822, hence entry 912,
    // the last one of the four styles.
    auto at = [](uint32_t s, uint32_t r, uint32_t y, uint32_t col) {
        return entry_at(kElementTables + 456 * s + 24 * r + 4 * (y - 1) + 2 * col);
    };
    EXPECT_EQ((int32_t)rk::call(0x88484, {kPart1, 4, 1}), at(0, 0, 1, 1));
    row_style(5, 0);
    EXPECT_EQ((int32_t)rk::call(0x88484, {kPart1, 4, 1}), entry_at(0xECBD0 + 24 * 5 + 2));
    // Styles 0 to 2 take column 1 for even lanes and 0 for odd ones. Style 3 agrees on lanes 0 to
    // 2 and is the reverse from lane 3 on.
    const uint32_t style3_cols[9] = {1, 0, 1, 1, 0, 1, 0, 1, 0};
    for (uint32_t s : {0u, 1u, 2u, 3u}) {
        for (uint32_t lane = 0; lane < 9; ++lane) {
            for (uint32_t y : {1u, 6u}) {
                row_style(18, s);
                const uint32_t col = s == 3 ? style3_cols[lane] : (lane + 1) & 1;
                EXPECT_EQ((int32_t)rk::call(0x88484, {kPart1, lane, y}), at(s, 18, y, col)) << s << " " << lane;
            }
        }
    }
    // A style above 3 falls back to style 0 and row 0, dropping the row 9 set here, while the lane
    // still picks the column.
    for (uint32_t s : {4u, 7u, 0xFFFFFFFFu}) {
        row_style(9, s);
        EXPECT_EQ((int32_t)rk::call(0x88484, {kPart1, 2, 3}), at(0, 0, 3, 1)) << s;
        EXPECT_EQ((int32_t)rk::call(0x88484, {kPart1, 3, 3}), at(0, 0, 3, 0)) << s;
    }
    // Entries are signed.
    row_style(2, 1);
    kit::plant16(kElementTables + 456 + 48 + 4 * 2 + 0, {0x8001});
    EXPECT_EQ(rk::call(0x88484, {kPart1, 1, 3}), 0xFFFF8001u);
}

TEST_F(ThemeFixture, ElementsFromTheFourAndFiveWideTables) {
    constexpr uint32_t kFlags = kPsr + play_context::play_state_record::PLAYER_FULL;
    row_style(4, 0);
    auto w4a = [](uint32_t m) { return entry_at(AX_W4A + 8 * 4 + 2 * m); };
    auto w4b = [](uint32_t m) { return entry_at(AX_W4B + 8 * 4 + 2 * m); };
    auto w5a = [](uint32_t m) { return entry_at(AX_W5A + 10 * 4 + 2 * m); };
    auto w5b = [](uint32_t m) { return entry_at(AX_W5B + 10 * 4 + 2 * m); };
    // k picks the flag byte, and only the value 1 selects a b table; 2 and 0xFF count as clear.
    // The first function maps n from 2 to 5 onto entries 0 to 3 of the four-wide tables, the
    // second n from 1 to 5 onto entries 0 to 4 of the five-wide ones. Below that range both give
    // entry 0 of w5a, even with the flag at 1. The first takes n as 16 bits, so 0x10002 acts as 2.
    const struct { uint32_t fn, n, k; uint8_t flag0, flag1; int32_t v0; } rows[] = {
        {0x885BC, 0, 0, 1, 1, w5a(0)},   {0x885BC, 1, 1, 1, 1, w5a(0)},   {0x885BC, 2, 0, 0, 1, w4a(0)},
        {0x885BC, 5, 0, 1, 0, w4b(3)},   {0x885BC, 3, 1, 1, 0, w4a(1)},   {0x885BC, 3, 1, 0, 1, w4b(1)},
        {0x885BC, 4, 1, 0, 2, w4a(2)},   {0x885BC, 0x10002, 0, 0, 0, w4a(0)},
        {0x88644, 0, 0, 1, 1, w5a(0)},   {0x88644, 3, 0, 1, 0, w5b(2)},   {0x88644, 3, 1, 1, 0, w5a(2)},
        {0x88644, 5, 1, 0, 1, w5b(4)},   {0x88644, 1, 0, 0xFF, 0, w5a(0)}, {0x88644, 0xFFFF, 0, 1, 1, w5a(0)},
    };
    for (const auto& r : rows) {
        kit::plant8(kFlags, {r.flag0, r.flag1});
        EXPECT_EQ((int32_t)rk::call(r.fn, {kPart1, r.n, r.k}), r.v0) << std::hex << r.fn << " " << r.n << " " << r.k;
    }
}

TEST_F(ThemeFixture, OptionSnapshotSavesResetsAndRestores) {
    constexpr uint32_t kSnap = 0x09141000;
    kit::fill(kSnap, 8, 0);
    // Restore without a save writes zeros.
    kit::plant16(kSettings + play_context::play_config_record::BAND_SPEED, {9});
    kit::plant8(kSettings + play_context::play_config_record::SPAWNER_BYTE, {1, 2, 3});
    rk::call(0x882E8, {kSnap, kSettings});
    EXPECT_EQ(kit::bytes(kSettings + play_context::play_config_record::BAND_SPEED, 5), std::vector<uint8_t>(5, 0));
    constexpr uint32_t kSpeed = play_context::play_config_record::BAND_SPEED;
    constexpr uint32_t kBytes = play_context::play_config_record::SPAWNER_BYTE;
    kit::plant16(kSettings + kSpeed, {5});
    kit::plant8(kSettings + kBytes, {2, 0xFF, 3});
    // The speed and the three bytes are left out of the pattern, so the values just planted
    // survive as input.
    kit::Untouched settings(kSettings, PC_CONFIG_SIZE, {{kSpeed, 2}, {kBytes, 3}});
    kit::Untouched snap(kSnap, 8);
    rk::call(0x882A4, {kSnap, kSettings});
    // The three bytes are widened to halfwords without sign, so 0xFF is stored as 0xFF, 0. Saving
    // also resets the settings: speed to 1, the bytes to 0.
    EXPECT_EQ(kit::bytes(kSnap, 8), (std::vector<uint8_t>{5, 0, 2, 0, 0xFF, 0, 3, 0}));
    EXPECT_EQ(kit::bytes(kSettings + kSpeed, 5), (std::vector<uint8_t>{1, 0, 0, 0, 0}));
    EXPECT_TRUE(settings.only({{kSpeed, 2}, {kBytes, 3}}));
    EXPECT_TRUE(snap.only({{0, 8}}));
    // The bytes as they stand now become the new baseline, so the restore is judged by its own
    // writes alone.
    settings.rearm();
    snap.rearm();
    rk::call(0x882E8, {kSnap, kSettings});
    EXPECT_EQ(kit::bytes(kSettings + kSpeed, 5), (std::vector<uint8_t>{5, 0, 2, 0xFF, 3}));
    EXPECT_TRUE(settings.only({{kSpeed, 2}, {kBytes, 3}}));
    EXPECT_TRUE(snap.only({}));
}

TEST_F(ThemeFixture, SelectorDisplayTakesTheSelectorsElement) {
    constexpr uint32_t kObj = 0x09142000;
    for (uint32_t i = 0; i < 12; ++i) kit::plant16(AX_SELECTORS + 16 * i + 14, {(uint16_t)(0x40 + i)});
    kit::plant32(ax_layer_slot(6), {kBundle});
    kit::fill(kObj, 0x200, 0);
    kit::plant8(kObj + gfx_display::display_object::LT_LAYER, {6});
    // No object: nothing happens.
    rk::call(0x8821C, {});
    EXPECT_TRUE(rk::g_log.empty());
    kit::plant32(kPsr + play_context::play_state_record::PART_OBJECTS, {kObj});
    // The selector wraps at twelve: 12 gives 0x40 and 13 gives 0x41. The cast below keeps the low
    // half of 0x10003, so that case acts as selector 3.
    for (uint32_t sel : {0u, 5u, 11u, 12u, 13u, 0x10003u}) {
        rk::g_log.clear();
        // With all flags set beforehand, 0xFFDF shows that bit 0x20 alone is cleared.
        kit::plant16(kObj + gfx_display::display_object::FLAGS, {0xFFFF});
        kit::plant16(kSettings + play_context::play_config_record::BAND_SPEED, {(uint16_t)sel});
        rk::call(0x8821C, {});
        EXPECT_EQ(h(kObj + gfx_display::display_object::FLAGS), 0xFFDFu);
        const auto c = rk::calls_to(gfx_display::PLAY_LABELLED_PART);
        ASSERT_EQ(c.size(), 1u);
        EXPECT_EQ(c[0].args[0], kBundle);
        EXPECT_EQ(c[0].args[1], kObj);
        EXPECT_EQ(c[0].args[2], 0x40 + (sel & 0xFFFF) % 12) << sel;
    }
}
