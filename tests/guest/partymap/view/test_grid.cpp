// Window cells: fill from a map cell through the tile-code tables, build,
// release, clear, cell animation and release all.
#include "build_kit.h"
#include "guest/gfx/display/exports.h"

#include <tuple>
#include <vector>

using namespace mv;
using bk::cell;
using vk::kMo;

namespace {

struct ViewBuildGrid : bk::BuildTest {
    void SetUp() override {
        bk::BuildTest::SetUp();
        grid(10, 8);
        bk::tile_table({{0x81, 11, 21}, {0x89, 12, -1}, {5, 13, 23}, {0x81, 14, 24}, {0x33, 15, -1}});
        for (uint32_t a : {gfx_display::PART_INDEX_OF_LABEL, gfx_display::PART_FRAME_RANGE,
                           gfx_display::SET_FRAME_RANGE}) rk::answer(a, [](const rk::Call&) { return 0u; });
    }
    static void tile(uint32_t c, uint32_t r, uint16_t word, uint16_t code = 0) {
        kit::plant16(bk::map_cell(c, r, 10), {word, code});
    }
    // (element, layer) of each picture made, in order.
    static std::vector<std::pair<uint32_t, uint32_t>> made() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const auto& c : rk::calls_to(gfx_display::CREATE_OBJECT)) out.emplace_back(c.args[2], c.args[3]);
        return out;
    }
    static void fill(int32_t mc, int32_t mr, uint32_t wc, uint32_t wr) {
        rk::call(0x9FA40, {kMo, (uint32_t)mc, (uint32_t)mr, wc, wr});
    }
};

using Made = std::vector<std::pair<uint32_t, uint32_t>>;

// Cells off the map and tiles of code 0 release the window cell; its
// position tag stays.
TEST_F(ViewBuildGrid, FillReleasesOffTheMapOrWithoutATile) {
    const std::tuple<int32_t, int32_t> rows[] = {{3, -1}, {3, 8}, {-1, 2}, {10, 2}, {4, 4}};
    for (const auto& [mc, mr] : rows) {
        rk::g_log.clear();
        kit::plant32(cell(2, 3), {0x0A000000, 0x0A000200, 0, 0xBEEF});
        tile(9, 7, 0x81); // the last cell is built: the bounds are exact
        fill(mc, mr, 2, 3);
        EXPECT_EQ(kit::bytes(cell(2, 3), 16), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xEF, 0xBE, 0, 0}))
            << mc << "," << mr;
        const auto unlinks = rk::calls_to(gfx_display::UNLINK_OBJECT);
        ASSERT_EQ(unlinks.size(), 2u);
        EXPECT_EQ(unlinks[0].args[1], 0x0A000200u); // base first
        EXPECT_EQ(unlinks[1].args[1], 0x0A000000u);
        EXPECT_TRUE(rk::calls_to(gfx_display::CREATE_OBJECT).empty());
    }
    fill(9, 7, 2, 3);
    EXPECT_EQ(made(), (Made{{11, 127}, {21, 126}, {14, 127}, {24, 126}}));
}

// Every matching entry builds, in table order; an unknown code builds
// nothing; the start tile is drawn with its map's code.
TEST_F(ViewBuildGrid, FillWalksTheTileCodeTable) {
    tile(1, 1, 0xC081);
    fill(1, 1, 0, 0);
    EXPECT_EQ(made(), (Made{{11, 127}, {21, 126}, {14, 127}, {24, 126}}));
    // The later entry replaces the earlier one's pictures.
    EXPECT_EQ(rk::calls_to(gfx_display::CREATE_OBJECT)[2].args[1], bk::kPics);
    EXPECT_EQ(rk::calls_to(gfx_display::CREATE_OBJECT)[3].args[1], bk::kPics + bk::kPicSize);

    rk::g_log.clear();
    kit::plant32(cell(5, 5), {1, 2, 0, 0});
    tile(2, 2, 0x0077, 9);
    fill(2, 2, 5, 5);
    EXPECT_TRUE(rk::g_log.empty());
    EXPECT_EQ(psp_read32(cell(5, 5)), 1u);

    kit::plant16(START_TILES, {5, 5, 0x33, 5});
    psp_write8(kMo + MAP_NUMBER, 2);
    tile(3, 3, 0x4030);
    rk::g_log.clear();
    fill(3, 3, 1, 1);
    EXPECT_EQ(made(), (Made{{15, 127}}));

    // A start tile whose map gives code 0 is past the code-0 test: the walk
    // finds no entry, and the cell is neither built nor released.
    kit::plant16(START_TILES + 2 * 2, {0});
    kit::plant32(cell(1, 1), {1, 2, 0, 0});
    rk::g_log.clear();
    fill(3, 3, 1, 1);
    EXPECT_TRUE(rk::g_log.empty());
    EXPECT_EQ(psp_read32(cell(1, 1)), 1u);
}

// The build: pictures with the window's fields, the tag, the event object
// and the resting animation by the tile's marks.
TEST_F(ViewBuildGrid, BuildMakesPicturesEventObjectAndRestingAnimation) {
    struct Row {
        uint16_t word;
        int32_t animation; // -1: none
    };
    const Row rows[] = {{0xC081, 516}, {0x4081, 515}, {0x0081, -1}, {0x8089, 516}};
    for (const Row& r : rows) {
        rk::g_log.clear();
        bk::g_next_pic = 0;
        kit::fill(bk::kPics, 4 * bk::kPicSize, 0);
        kit::plant32(cell(4, 2), {0, 0, 0, 0});
        tile(5, 3, r.word, 1234);
        fill(5, 3, 4, 2);
        EXPECT_EQ(psp_read16(cell(4, 2) + 12), 774u);
        const uint32_t base = psp_read32(cell(4, 2) + 4);
        ASSERT_NE(base, 0u);
        EXPECT_EQ(psp_read16(base + 64), 40u);
        EXPECT_EQ(psp_read16(base + 124), 11u);
        const uint32_t obj = psp_read32(cell(4, 2) + 8);
        ASSERT_EQ(obj, kMo + SLOTS);
        EXPECT_EQ(psp_read_f32(obj + 0), 4.0f);
        EXPECT_EQ(psp_read_f32(obj + 4), 2.0f);
        EXPECT_EQ(psp_read32(obj + 24), base);
        const auto finds = rk::calls_to(gfx_display::PART_INDEX_OF_LABEL);
        if (r.animation < 0) {
            EXPECT_TRUE(finds.empty()) << std::hex << r.word;
        } else {
            ASSERT_FALSE(finds.empty()) << std::hex << r.word;
            EXPECT_EQ(finds[0].args[2], (uint32_t)r.animation) << std::hex << r.word;
        }
        // A code without overlay unlinks the old one.
        if ((r.word & 0xFF) == 0x89) {
            EXPECT_EQ(psp_read32(cell(4, 2)), 0u);
            EXPECT_EQ(rk::calls_to(gfx_display::UNLINK_OBJECT).size(), 1u);
        }
        rk::call(0x9F5FC, {kMo, 4, 2});
        EXPECT_EQ(slots_in_use(), 0u);
    }
}

// A cell built again returns its event object first; a code of 0 returns it.
TEST_F(ViewBuildGrid, RebuildReturnsTheHeldEventObject) {
    tile(5, 3, 0x0005, 77);
    fill(5, 3, 0, 0);
    fill(5, 3, 0, 0);
    EXPECT_EQ(slots_in_use(), 1u);
    EXPECT_EQ(psp_read32(cell(0, 0) + 8), kMo + SLOTS);
    EXPECT_EQ(build_guard_count(BGUARD_EVENT_HELD), 1u);
    // A word that is no slot of this map object is not handed back.
    kit::plant32(cell(0, 0) + 8, {kMo + SLOTS + 5});
    fill(5, 3, 0, 0);
    EXPECT_EQ(slots_in_use(), 2u);
    tile(5, 3, 0x0005, 0);
    fill(5, 3, 0, 0);
    EXPECT_EQ(psp_read32(cell(0, 0) + 8), 0u);
    EXPECT_EQ(slots_in_use(), 1u);
}

// A grid record larger than its 4,096 cells: cells past them are no tile.
TEST_F(ViewBuildGrid, CellsPastTheRecordAreNotRead) {
    grid(64, 65);
    kit::plant16(bk::kGrid + 8 + 4 * 4095, {0x0005});
    rk::call(0x9FA40, {kMo, 63, 63, 0, 0});
    EXPECT_EQ(made(), (Made{{13, 127}, {23, 126}}));
    EXPECT_EQ(guard_count(GUARD_CELL_OUTSIDE), 0u);
    rk::g_log.clear();
    rk::call(0x9FA40, {kMo, 0, 64, 0, 0});
    EXPECT_TRUE(made().empty());
    EXPECT_EQ(guard_count(GUARD_CELL_OUTSIDE), 1u);
}

TEST_F(ViewBuildGrid, CellAnimationRunsOnBaseThenOverlay) {
    rk::answer(gfx_display::PART_INDEX_OF_LABEL, [](const rk::Call& c) { return c.args[1] == 0x0A000200u ? 2u : 3u; });
    rk::answer(gfx_display::PART_FRAME_RANGE, [](const rk::Call& c) {
        kit::plant16(c.args[3], {(uint16_t)-4, (uint16_t)(c.args[2] * 10)});
        return 0u;
    });
    kit::plant32(cell(12, 11), {0x0A000000, 0x0A000200});
    rk::call(0x9F72C, {kMo, 12, 11, 2});
    using C = std::vector<uint32_t>;
    std::vector<C> got;
    for (const rk::Call& c : rk::g_log) got.push_back({c.addr, c.args[0], c.args[1], c.args[2], c.args[3]});
    const uint32_t sp = rk::calls_to(gfx_display::PART_FRAME_RANGE)[0].args[3];
    EXPECT_EQ(got, (std::vector<C>{{gfx_display::PART_INDEX_OF_LABEL, bk::kBundle, 0x0A000200, 514, got[0][4]},
                                   {gfx_display::PART_FRAME_RANGE, bk::kBundle, 0x0A000200, 2, sp},
                                   {gfx_display::SET_FRAME_RANGE, bk::kBundle, 0x0A000200, 0xFFFFFFFC, 20},
                                   {gfx_display::PART_INDEX_OF_LABEL, bk::kBundle, 0x0A000000, 514, got[3][4]},
                                   {gfx_display::PART_FRAME_RANGE, bk::kBundle, 0x0A000000, 3, sp},
                                   {gfx_display::SET_FRAME_RANGE, bk::kBundle, 0x0A000000, 0xFFFFFFFC, 30}}));
    rk::g_log.clear();
    kit::plant32(cell(0, 0), {0, 0});
    rk::call(0x9F72C, {kMo, 0, 0, 1});
    EXPECT_TRUE(rk::g_log.empty());
}

TEST_F(ViewBuildGrid, ClearZeroesThreeWordsAndReleaseAllGoesRowByRow) {
    kit::plant32(cell(3, 3), {1, 2, 3, 4});
    rk::call(0x9F678, {0, cell(3, 3)});
    EXPECT_EQ(kit::bytes(cell(3, 3), 12), std::vector<uint8_t>(12, 0));
    EXPECT_EQ(psp_read32(cell(3, 3) + 12), 4u);

    for (uint32_t wr = 0; wr < 12; ++wr)
        for (uint32_t wc = 0; wc < 13; ++wc) kit::plant32(cell(wc, wr), {0, 0x0A000000 + 13 * wr + wc, 0});
    rk::g_log.clear();
    rk::call(0xA1238, {kMo});
    const auto unlinks = rk::calls_to(gfx_display::UNLINK_OBJECT);
    ASSERT_EQ(unlinks.size(), 2u * 156);
    for (uint32_t i = 0; i < 156; ++i) EXPECT_EQ(unlinks[2 * i].args[1], 0x0A000000 + i) << i;
    for (uint32_t wr = 0; wr < 12; ++wr)
        for (uint32_t wc = 0; wc < 13; ++wc) EXPECT_EQ(psp_read32(cell(wc, wr) + 4), 0u);
}

// Entries resume from the registers and frame their functions keep.
TEST_F(ViewBuildGrid, EntriesResumeFromTheirState) {
    // The build after its event object was taken: s5 the cell less 8, s2/s3
    // the window cell, s1 the map row, s7 4 x column; a 48-byte frame.
    tile(5, 3, 0x8081, 12);
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP] - 48;
    for (uint32_t i = 0; i < 8; ++i) psp_write32(sp + 4 * i, 0x77000000 + i);
    psp_write32(sp + 32, 0);
    r[PSP_SP] = sp;
    r[PSP_S0] = kMo, r[PSP_S1] = 3, r[PSP_S2] = 4, r[PSP_S3] = 2, r[PSP_S7] = 20;
    r[PSP_S5] = kMo + 208 * 2 + 16 * 4;
    r[PSP_V0] = kMo + SLOTS + 96;
    kit::call(0x9F930);
    EXPECT_EQ(psp_read32(cell(4, 2) + 8), kMo + SLOTS + 96);
    EXPECT_EQ(psp_read_f32(kMo + SLOTS + 96), 4.0f);
    ASSERT_EQ(rk::calls_to(gfx_display::PART_INDEX_OF_LABEL).size(), 0u); // no pictures in the cell
    EXPECT_EQ(r[PSP_S0], 0x77000000u);
    EXPECT_EQ(r[PSP_S7], 0x77000007u);
    EXPECT_EQ(r[PSP_SP], sp + 48);

    // Release all's column loop after the release of (12, 11): done.
    const uint32_t sp2 = r[PSP_SP] - 16;
    kit::plant32(sp2, {0x66000000, 0x66000001, 0x66000002, 0});
    r[PSP_SP] = sp2;
    r[PSP_S0] = kMo, r[PSP_S1] = 12, r[PSP_S2] = 11;
    rk::g_log.clear();
    kit::call(0xA1268);
    EXPECT_TRUE(rk::g_log.empty());
    EXPECT_EQ(r[PSP_S2], 0x66000002u);
    // ... and after (12, 10): the last row follows.
    r[PSP_SP] = sp2;
    r[PSP_S0] = kMo, r[PSP_S1] = 12, r[PSP_S2] = 10;
    kit::call(0xA1268);
    EXPECT_EQ(rk::calls_to(gfx_display::UNLINK_OBJECT).size(), 26u);
}

// The animation's return points take up the walk from s0-s2 in its 32-byte
// frame (s0 at +4, ra at +16): after the first picture's start the second
// picture follows; after the second's nothing is left.
TEST_F(ViewBuildGrid, CellAnimationResumesAfterEachStart) {
    kit::plant32(cell(12, 11), {0x0A000000, 0x0A000200});
    struct Row {
        uint32_t entry;
        std::vector<uint32_t> calls;
    };
    const Row rows[] = {
        {0x9F7A8, {gfx_display::PART_INDEX_OF_LABEL, gfx_display::PART_FRAME_RANGE, gfx_display::SET_FRAME_RANGE}},
        {0x9F7E8, {}},
    };
    for (const Row& row : rows) {
        rk::g_log.clear();
        uint32_t* r = psp_cpu.gpr;
        const uint32_t top = r[PSP_SP], sp = top - 32;
        kit::plant32(sp + 4, {0x55000000, 0x55000001, 0x55000002, 0});
        r[PSP_SP] = sp;
        r[PSP_S0] = 2, r[PSP_S1] = kMo, r[PSP_S2] = cell(12, 11) - 8;
        kit::call(row.entry);
        EXPECT_EQ(rk::callees(), row.calls) << std::hex << row.entry;
        if (!row.calls.empty()) {
            EXPECT_EQ(rk::g_log[0].args[1], 0x0A000000u); // the picture at +0 of the cell
            EXPECT_EQ(rk::g_log[0].args[2], 514u);
        }
        EXPECT_EQ(r[PSP_SP], top);
        EXPECT_EQ(r[PSP_S0], 0x55000000u);
        EXPECT_EQ(r[PSP_S2], 0x55000002u);
    }
}

} // namespace
