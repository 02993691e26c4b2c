// The data loader over scripted file requests, the item flags and the
// footprint stamping into both grids.
#include "view_kit.h"

#include <cstring>

using namespace vk;

namespace {

constexpr uint32_t kGridKey = 0x101, kFootKey = 0x202, kItemKey = 0x303;
constexpr uint32_t kGridAt = kFiles, kFootAt = kFiles + 0x1000, kItemAt = kFiles + 0x2000;

// Synthetic files: the grid's cell (row, col) = row * 100 + col + 1; footprint
// n sized (n + 1, n + 2) with pattern values n * 1000 + row * 10 + col; the
// item file with count `count` and records whose fields name their index.
void plant_files(uint16_t count) {
    std::vector<uint16_t> grid = {0xA1, 0xA2};
    for (uint32_t row = 0; row < 24; ++row)
        for (uint32_t col = 0; col < 34; ++col) grid.push_back((uint16_t)(row * 100 + col + 1));
    kit::plant(kGridAt, grid.data(), grid.size() * 2);
    std::vector<uint16_t> foot = {0xB1, 0xB2, 0xB3, 0xB4};
    for (uint16_t n = 0; n < 16; ++n) { foot.push_back(n + 1); foot.push_back(n + 2); }
    for (uint32_t n = 0; n < 16; ++n)
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 10; ++x) foot.push_back((uint16_t)(n * 1000 + y * 10 + x));
    kit::plant(kFootAt, foot.data(), foot.size() * 2);
    std::vector<uint8_t> items(4484, 0);
    items[0] = 0xC1;
    items[2] = (uint8_t)count;
    items[3] = (uint8_t)(count >> 8);
    for (uint32_t i = 0; i < 32; ++i) {
        uint8_t* r = &items[4 + 140 * i];
        r[0] = (uint8_t)i; r[3] = 0x5A;
        r[4] = (uint8_t)(i + 1); r[5] = (uint8_t)(i & 15);
        r[6] = (uint8_t)i; r[8] = (uint8_t)(i + 2); r[10] = (uint8_t)(i + 3);
        std::snprintf((char*)r + 12, 128, "part%u", i);
    }
    kit::plant(kItemAt, items.data(), items.size());
}

void open_requests(uint32_t grid_size = 1636) {
    psp_write32(kBoard + RB_FILE_KEYS, kGridKey);
    psp_write32(kBoard + RB_FILE_KEYS + 4, kFootKey);
    psp_write32(kBoard + RB_FILE_KEYS + 8, kItemKey);
    g_requests[kGridKey] = {0, kGridAt, grid_size, true};
    g_requests[kFootKey] = {0, kFootAt, 2632, true};
    g_requests[kItemKey] = {0, kItemAt, 4484, true};
    psp_write32(kBoard + RB_STEP, 1);
}

void step() { rk::call(0xA7A1C, {kBoard}); }

} // namespace

TEST_F(ViewTest, LoaderClimbsOneFileAtATimeAndCopiesEveryField) {
    plant_files(5);
    open_requests();
    step();
    EXPECT_EQ(state0(), 1u); // nothing ready
    g_requests[kGridKey].status = 1;
    step();
    EXPECT_EQ(state0(), 2u);
    EXPECT_EQ(psp_read32(kBoard + RB_FILE_DATA), kGridAt);
    EXPECT_EQ(psp_read16(kBoard + RB_GRID_HEADER + 2), 0xA2u);
    EXPECT_EQ(grid1(0, 0), 1);
    EXPECT_EQ(grid1(23, 33), 2334);
    EXPECT_EQ(grid1(5, 7), 508);
    EXPECT_EQ(psp_read16(kBoard + RB_FOOT_HEADER), 0u); // still as reset
    for (uint32_t a = RB_GRID2; a < RB_FOOT_HEADER; a += 2) ASSERT_EQ(psp_read16(kBoard + a), 0u);
    g_requests[kFootKey].status = 1;
    g_requests[kItemKey].status = 1;
    step(); // footprints, items and the post-load step in one call
    EXPECT_EQ(state0(), 5u);
    EXPECT_EQ(psp_read16(kBoard + RB_FOOT_HEADER + 6), 0xB4u);
    EXPECT_EQ(psp_read16(kBoard + RB_FOOT_SIZES + 4 * 15), 16u);
    EXPECT_EQ(psp_read16(kBoard + RB_FOOT_SIZES + 4 * 15 + 2), 17u);
    EXPECT_EQ(psp_read16(kBoard + RB_FOOT_PATTERNS + 160 * 15 + 20 * 7 + 2 * 9), 15079u);
    EXPECT_EQ(psp_read16(kBoard + RB_ITEM_COUNT), 5u);
    // All 32 records, whatever the count.
    const uint32_t it = rb_item(kBoard, 31);
    EXPECT_EQ(psp_read32(it), 0x5A00001Fu);
    EXPECT_EQ(psp_read8(it + BI_KIND), 32u);
    EXPECT_EQ(psp_read8(it + BI_FOOT), 15u);
    EXPECT_EQ(psp_read16(it + BI_COLUMN), 31u);
    EXPECT_EQ(psp_read16(it + BI_ROW), 33u);
    EXPECT_EQ(psp_read16(it + BI_DEPTH), 34u);
    EXPECT_EQ(kit::str(it + BI_NAME), "part31");
    EXPECT_EQ(psp_read32(kBoard + RB_FILE_DATA + 8), kItemAt);
    // States 5, 6 and 0 do nothing.
    for (uint32_t s : {5u, 6u, 0u}) {
        psp_write32(kBoard + RB_STEP, s);
        g_log.clear();
        step();
        EXPECT_EQ(state0(), s);
        EXPECT_TRUE(g_log.empty());
    }
}

TEST_F(ViewTest, ShortGridFileSuppliesOnlyWhatItHolds) {
    plant_files(0);
    open_requests(4 + 2 * 40); // header and 40 cells
    g_requests[kGridKey].status = 1;
    step();
    EXPECT_EQ(state0(), 2u);
    EXPECT_EQ(grid1(1, 5), 106); // cell 39
    EXPECT_EQ(grid1(1, 6), 0);   // cell 40 and on: as reset
    EXPECT_EQ(grid1(23, 33), 0);
    EXPECT_EQ(mv_refusals(MV_REFUSE_SHORT_FILE), 1u);
    // The exact size fills the whole grid and is no refusal.
    rk::call(0xA5DA4, {kBoard});
    open_requests(1636);
    g_requests[kGridKey].status = 1;
    step();
    EXPECT_EQ(grid1(23, 33), 2334);
    EXPECT_EQ(mv_refusals(MV_REFUSE_SHORT_FILE), 1u);
}

namespace {

void place() { rk::call(0xA77DC, {kBoard}); }

// Footprint n: size (w, h), pattern values at (y, x).
void footprint(int n, int16_t w, int16_t h, std::initializer_list<std::initializer_list<int16_t>> rows) {
    psp_write16(kBoard + RB_FOOT_SIZES + 4 * (uint32_t)n, (uint16_t)w);
    psp_write16(kBoard + RB_FOOT_SIZES + 4 * (uint32_t)n + 2, (uint16_t)h);
    uint32_t y = 0;
    for (auto row : rows) {
        uint32_t x = 0;
        for (int16_t v : row) psp_write16(kBoard + RB_FOOT_PATTERNS + 160 * (uint32_t)n + 20 * y + 2 * x++, (uint16_t)v);
        ++y;
    }
}
void item(uint32_t i, int8_t kind, int8_t foot, int16_t col, int16_t row, uint16_t value) {
    const uint32_t it = rb_item(kBoard, i);
    psp_write8(it + BI_KIND, (uint8_t)kind);
    psp_write8(it + BI_FOOT, (uint8_t)foot);
    psp_write16(it + BI_COLUMN, (uint16_t)col);
    psp_write16(it + BI_ROW, (uint16_t)row);
    record_word(i, value);
}
std::vector<int16_t> window(bool second, uint32_t row0, uint32_t col0, uint32_t rows, uint32_t cols) {
    std::vector<int16_t> out;
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < cols; ++x) out.push_back(second ? grid2(row0 + y, col0 + x) : grid1(row0 + y, col0 + x));
    return out;
}

} // namespace

TEST_F(ViewTest, ItemFlagsFollowTheRecordWords) {
    struct Row { uint32_t item; uint16_t value; uint16_t before; uint16_t after; };
    const Row rows[] = {
        {0, 0, 0xFFFF, 0xFFF0},   // absent: 0x1 cleared, high bits kept
        {19, 0, 0x0008, 0x0005},  // item 19 with 0: reveal pending and present
        {19, 4, 0x0000, 0x0001},
        {2, 1, 0x0000, 0x0001},
        {3, 137, 0x000E, 0x0001},
        {4, 138, 0x0000, 0x0003},
        {5, 0xFFFF, 0x0000, 0x0003},
    };
    for (const Row& r : rows) {
        psp_write16(rb_flags(kBoard, r.item), r.before);
        record_word(r.item, r.value);
        place();
        EXPECT_EQ(flags(r.item), r.after) << r.item << " " << r.value;
    }
}

TEST_F(ViewTest, StampingWritesPatternsAndTheSecondGridsHundredRule) {
    // Footprint 0 (2 x 2) for item 1's first grid; item 2 uses footprint 3
    // and its zone pattern 8 (3 x 1), kind 0: only the second grid.
    footprint(0, 2, 2, {{7, 0}, {0, 9}});
    footprint(3, 1, 1, {{4}});
    footprint(8, 3, 1, {{105, 3, 105}});
    psp_write16(kBoard + RB_GRID1 + RB_ROW_BYTES * 2 + 2 * 5, 55); // under item 1's hole
    item(1, 1, 0, 4, 2, 10);
    item(2, 0, 3, 10, 5, 10);
    set_grid2(5, 10, 3);   // a zone value below 100 keeps it against 105
    set_grid2(5, 12, 101); // 105 over 101 replaces it
    item(3, 0, 1, 20, 20, 10); // kind 0, footprint 1: present, stamps nothing
    item(4, 1, 0, 0, 0, 0);    // absent: nothing stamped
    footprint(0, 2, 2, {{7, 0}, {0, 9}});
    place();
    EXPECT_EQ(window(false, 2, 4, 2, 2), (std::vector<int16_t>{7, 55, 0, 9}));
    EXPECT_EQ(window(true, 5, 10, 1, 3), (std::vector<int16_t>{3, 3, 105}));
    EXPECT_EQ(grid1(0, 0), 0);
    EXPECT_EQ(window(false, 20, 20, 1, 1), (std::vector<int16_t>{0}));
    // A 3 over a cell holding 105 replaces it; a later item overwrites the
    // first grid where its pattern is non-zero.
    rk::call(0xA5DA4, {kBoard});
    footprint(3, 1, 1, {{1}});
    footprint(8, 2, 1, {{3, 105}});
    footprint(2, 1, 1, {{6}});
    footprint(7, 1, 1, {{105}});
    set_grid2(0, 0, 105);
    set_grid2(0, 1, 100); // 100 itself counts as a zone edge and is replaced
    item(5, 1, 2, 0, 0, 10);
    item(6, 1, 3, 0, 0, 10);
    place();
    EXPECT_EQ(grid1(0, 0), 1);
    EXPECT_EQ(grid2(0, 0), 3);
    EXPECT_EQ(grid2(0, 1), 105);
    EXPECT_EQ(grid1(0, 1), 0);
}

TEST_F(ViewTest, StampUsesTheLargerExtentOfBothFootprints) {
    // Footprint 2 is 1 x 1, footprint 7 is 3 x 2: both patterns are read
    // over 3 x 2, the first beyond its own size.
    footprint(2, 1, 1, {{1, 2, 3}, {4, 5, 6}});
    footprint(7, 3, 2, {{0, 101, 0}, {102, 0, 103}});
    item(9, 1, 2, 30, 21, 10);
    place();
    EXPECT_EQ(window(false, 21, 30, 2, 3), (std::vector<int16_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(window(true, 21, 30, 2, 3), (std::vector<int16_t>{0, 101, 0, 102, 0, 103}));
}

TEST_F(ViewTest, StampOutsideTheGridsIsCutAndAHugeSizeEndsAtOnce) {
    // The nearest edge: a 2 x 2 stamp in the last row and column fits.
    footprint(2, 2, 2, {{1, 1}, {1, 1}});
    footprint(7, 2, 2, {{5, 5}, {5, 5}});
    item(1, 1, 2, 32, 22, 10);
    place();
    EXPECT_EQ(window(false, 22, 32, 2, 2), (std::vector<int16_t>{1, 1, 1, 1}));
    EXPECT_EQ(window(true, 22, 32, 2, 2), (std::vector<int16_t>{5, 5, 5, 5}));
    EXPECT_EQ(mv_refusals(MV_REFUSE_STAMP_CELL), 0u);
    // One cell past the corner and a negative origin: only the cells inside
    // are written, and nothing past the grids changes.
    rk::call(0xA5DA4, {kBoard});
    kit::fill(kBoard + RB_FOOT_HEADER, 8, 0x77); // the bytes right after the second grid
    kit::fill(kBoard - 16, 16, 0x77);             // and before the board
    footprint(2, 2, 2, {{1, 1}, {1, 1}});
    footprint(7, 2, 2, {{5, 5}, {5, 5}});
    item(1, 1, 2, 33, 23, 10);
    item(2, 1, 2, -1, -1, 10);
    place();
    EXPECT_EQ(grid1(23, 33), 1);
    EXPECT_EQ(grid2(23, 33), 5);
    EXPECT_EQ(grid1(0, 0), 1);
    EXPECT_EQ(grid2(0, 0), 5);
    EXPECT_EQ(grid1(0, 1), 0);
    EXPECT_EQ(kit::bytes(kBoard + RB_FOOT_HEADER, 8), std::vector<uint8_t>(8, 0x77));
    EXPECT_EQ(kit::bytes(kBoard - 16, 16), std::vector<uint8_t>(16, 0x77));
    EXPECT_EQ(psp_read16(kBoard + RB_GRID_HEADER + 2), 0u);
    EXPECT_GT(mv_refusals(MV_REFUSE_STAMP_CELL), 0u);
    // A size of 0x7FFF x 0x7FFF ends at once and writes inside only.
    rk::call(0xA5DA4, {kBoard});
    footprint(4, 0x7FFF, 0x7FFF, {{2}});
    item(3, 1, 4, 0, 0, 10);
    const auto before = kit::bytes(kBoard + RB_FOOT_HEADER, RB_SIZE - RB_FOOT_HEADER);
    place();
    EXPECT_EQ(grid1(0, 0), 2);
    const auto after = kit::bytes(kBoard + RB_FOOT_HEADER, RB_SIZE - RB_FOOT_HEADER);
    const size_t flags_at = RB_ITEM_FLAGS - RB_FOOT_HEADER;
    EXPECT_EQ(std::memcmp(before.data(), after.data(), flags_at), 0);
    EXPECT_EQ(std::memcmp(before.data() + flags_at + 128, after.data() + flags_at + 128, before.size() - flags_at - 128), 0);
}
