// The element-number accessors read the entry of the current theme row
// from their own table, through the settings pointer of the part they get.
#include "params_kit.h"

namespace {

struct Row {
    uint32_t fn, table, settings_at;
};
// (accessor, table, offset of the settings word in its part): the part-1
// accessors take theirs from +4.
const Row k_rows[] = {
    {0x00088758, 0xED848, 0},
    {0x00088778, 0xED86E, 0},
    {0x00088798, 0xED894, 0},
    {0x000887B8, 0xED8BA, 0},
    {0x000887D8, 0xED8E0, 0},
    {0x000887F8, 0xED906, 0},
    {0x00088818, 0xED92C, 0},
    {0x00088838, 0xED952, 0},
    {0x00088858, 0xED978, 0},
    {0x00088878, 0xED99E, 0},
    {0x00088898, 0xED9C4, 0},
    {0x000888B8, 0xED9EA, 0},
    {0x000888D8, 0xEDA10, 0},
    {0x000888F8, 0xEDA36, 0},
    {0x00088918, 0xEDA5C, 0},
    {0x00088938, 0xEDA82, 0},
    {0x00088958, 0xEDAA8, 0},
    {0x00088978, 0xEDACE, 0},
    {0x000889F8, 0xEDB66, 0},
    {0x00088A18, 0xEDB8C, 0},
    {0x000886C0, 0xED59C, 4},
    {0x000886E0, 0xED5C2, 4},
    {0x00088B58, 0xEE0F0, 0},
    {0x00088B78, 0xEE116, 0},
    {0x00088B98, 0xEE13C, 0},
    {0x00088BB8, 0xEE162, 0},
    {0x00088BD8, 0xEE188, 0},
    {0x00088BF8, 0xEE1AE, 0},
    {0x00088C18, 0xEE1D4, 0},
    {0x00088AA0, 0xEDE18, 0},
    {0x00088AC0, 0xEDE3E, 0},
    {0x00088AE0, 0xEDE64, 0},
};

constexpr uint32_t kPart = 0x09000000, kSettings = 0x09000100, kDecoy = 0x09000200;

struct Accessors : pk::Fixture {};

// The tables as the module lays them out: 23 + 2 + 7 + 3 tables, 38 bytes
// apart, every entry a value of its own (table index * 19 + row + 1), so a
// wrong table, row or stride shows.
void plant_tables() {
    const std::pair<uint32_t, uint32_t> parts[] = {{0xED848, 23}, {0xED59C, 2}, {0xEE0F0, 7}, {0xEDE18, 3}};
    uint16_t v = 1;
    for (auto [first, count] : parts)
        for (uint32_t k = 0; k < count; ++k)
            for (uint32_t row = 0; row < 19; ++row) kit::plant16(first + 38 * k + 2 * row, {v++});
}

TEST_F(Accessors, EachReadsItsTableAtTheThemeRowThroughItsPartsSettingsWord) {
    plant_tables();
    for (const Row& row : k_rows) {
        for (uint32_t theme : {0u, 7u, 18u}) {
            // The other settings word points at a record with another row.
            kit::plant32(kPart, {row.settings_at == 0 ? kSettings : kDecoy, row.settings_at == 4 ? kSettings : kDecoy});
            kit::plant32(kSettings + 4, {theme});
            kit::plant32(kDecoy + 4, {theme == 0 ? 5u : 0u});
            const uint32_t want = psp_read16(row.table + 2 * theme);
            EXPECT_EQ(kit::call(row.fn, {kPart}), want) << std::hex << row.fn << " row " << theme;
        }
    }
}

TEST_F(Accessors, EntriesAreSignExtended) {
    kit::plant32(kPart, {kSettings, kSettings});
    for (const Row& row : k_rows) {
        kit::plant32(kSettings + 4, {18});
        kit::plant16(row.table + 36, {0xFFFF});
        EXPECT_EQ(kit::call(row.fn, {kPart}), 0xFFFFFFFFu) << std::hex << row.fn;
        kit::plant16(row.table + 36, {0x7FFF});
        EXPECT_EQ(kit::call(row.fn, {kPart}), 32767u) << std::hex << row.fn;
        kit::plant32(kSettings + 4, {0});
        kit::plant16(row.table, {0x8000});
        EXPECT_EQ(kit::call(row.fn, {kPart}), 0xFFFF8000u) << std::hex << row.fn;
    }
}

} // namespace
