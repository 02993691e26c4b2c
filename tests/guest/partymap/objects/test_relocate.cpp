// The map view reset and the relocation of a key's script events: scan
// order, the destination left alone, the two cell-change reports per move,
// and the refused destinations and oversized grids.
#include "objects_kit.h"
#include "guest/partymap/view/exports.h"

using namespace pmo;

namespace {

constexpr uint32_t kMo = 0x08B00000;
constexpr uint32_t kTypes = 0x08B10000;
constexpr uint32_t kGrid = data_progress::globals::MAP_RECORDS + partymap_view::map_grid::SIZE * 2;

struct Relocate : ok::ObjectsTest {
    uint32_t width = 0;
    void SetUp() override {
        ok::ObjectsTest::SetUp();
        rk::answer(partymap_view::APPLY_CELL_CHANGE, [](const rk::Call&) { return 0u; });
        rk::answer(partymap_view::WINDOW_RELEASE, [](const rk::Call&) { return 0u; });
        kit::fill(kTypes, 8 * 1000, 0);
        kit::plant32(kMo + partymap_view::map_object::GRID, {kGrid});
        kit::plant32(kMo + partymap_view::map_object::EVENT_TABLE, {kTypes});
        kit::plant16(kTypes + 8 * 4, {0x8004, 7});  // script event, key 7
        kit::plant16(kTypes + 8 * 5, {0x0004, 8});  // script event, key 8
        kit::plant16(kTypes + 8 * 6, {0x0005, 7});  // another kind, key 7
        kit::plant16(kTypes + 8 * 0, {0x0004, 9});  // code 0 reads entry 0
    }
    void grid(uint32_t w, uint32_t h) {
        width = w;
        kit::fill(kGrid, partymap_view::map_grid::SIZE, 0);
        kit::plant16(kGrid + partymap_view::map_grid::WIDTH, {(uint16_t)w, (uint16_t)h});
    }
    void set(uint32_t x, uint32_t y, uint16_t code) { kit::plant16(kGrid + 8 + 4 * (y * width + x) + 2, {code}); }
    uint32_t at(uint32_t x, uint32_t y) { return psp_read16(kGrid + 8 + 4 * (y * width + x) + 2); }
    std::vector<std::array<uint32_t, 5>> changes() {
        std::vector<std::array<uint32_t, 5>> out;
        for (const rk::Call& c : rk::calls_to(partymap_view::APPLY_CELL_CHANGE)) {
            EXPECT_EQ(c.args[0], kMo);
            out.push_back({c.args[1], c.args[2], c.args[3], c.args[4], 0});
        }
        return out;
    }
};

TEST_F(Relocate, MovesEveryMatchInScanOrderOntoTheDestination) {
    grid(4, 3);
    set(3, 0, 10004);  // key 7, first in scan order
    set(1, 1, 4);      // key 7 (code mod 1000)
    set(2, 1, 6);      // key 7 but another kind: stays
    set(0, 2, 5);      // key 8: stays
    set(2, 2, 1004);   // the destination's own code, overwritten
    // Of the grid record only the code words of the cells that moved.
    const kit::Untouched u(kGrid, 8 + 4 * 12, {{0, 8 + 4 * 12}});
    rk::call(0x000A2244, {kMo, 0x10007, 0x20002, 0x30002});
    auto code = [](uint32_t x, uint32_t y) { return kit::Field(8 + 4 * (y * 4 + x) + 2, 2); };
    EXPECT_TRUE(u.only({code(3, 0), code(1, 1), code(2, 2)}));
    EXPECT_EQ(at(3, 0), 0u);
    EXPECT_EQ(at(1, 1), 0u);
    EXPECT_EQ(at(2, 1), 6u);
    EXPECT_EQ(at(0, 2), 5u);
    EXPECT_EQ(at(2, 2), 4u); // the code moved last
    const std::vector<std::array<uint32_t, 5>> want = {
        {2, 2, 10004, 1004, 0}, {3, 0, 0, 10004, 0}, {2, 2, 4, 10004, 0}, {1, 1, 0, 4, 0}};
    EXPECT_EQ(changes(), want);
    EXPECT_EQ(guard_count(GUARD_RELOC_DEST), 0u);
}

TEST_F(Relocate, DestinationIsNeverMoved) {
    grid(3, 2);
    set(0, 0, 4);
    rk::call(0x000A2244, {kMo, 7, 2, 1}); // later in scan order: it stays there
    EXPECT_EQ(at(2, 1), 4u);
    EXPECT_EQ(at(0, 0), 0u);
    rk::g_log.clear();
    rk::call(0x000A2244, {kMo, 7, 2, 1}); // onto itself
    EXPECT_EQ(at(2, 1), 4u);
    EXPECT_TRUE(rk::calls_to(partymap_view::APPLY_CELL_CHANGE).empty());
}

TEST_F(Relocate, CodeZeroCellsAreTestedThroughEntryZero) {
    grid(2, 1);
    set(1, 0, 4);
    rk::call(0x000A2244, {kMo, 9, 1, 0}); // cell (0, 0) holds 0 and entry 0 has key 9
    EXPECT_EQ(changes(), (std::vector<std::array<uint32_t, 5>>{{1, 0, 0, 4, 0}, {0, 0, 0, 0, 0}}));
}

TEST_F(Relocate, EmptyGridsEndAtOnce) {
    for (auto [w, h] : {std::pair{0u, 5u}, {5u, 0u}}) {
        grid(w, h);
        rk::call(0x000A2244, {kMo, 9, 0, 0});
        EXPECT_TRUE(rk::calls_to(partymap_view::APPLY_CELL_CHANGE).empty());
    }
}

// A destination past the grid's edge is refused for each match; the last
// column and row are still taken.
TEST_F(Relocate, DestinationOutsideTheGridIsRefused) {
    grid(4, 3);
    set(0, 0, 4);
    set(1, 0, 4);
    for (auto [x, y] : {std::pair{4u, 0u}, {0u, 3u}, {0xFFFFu, 0xFFFFu}}) {
        rk::g_log.clear();
        rk::call(0x000A2244, {kMo, 7, x, y});
        EXPECT_TRUE(rk::calls_to(partymap_view::APPLY_CELL_CHANGE).empty()) << x << " " << y;
        EXPECT_EQ(at(0, 0), 4u);
    }
    EXPECT_EQ(guard_count(GUARD_RELOC_DEST), 6u);
    rk::call(0x000A2244, {kMo, 7, 3, 2});
    EXPECT_EQ(at(3, 2), 4u);
    EXPECT_EQ(at(0, 0), 0u);
    EXPECT_EQ(at(1, 0), 0u);
    EXPECT_EQ(guard_count(GUARD_RELOC_DEST), 6u);
}

// A header claiming more cells than the record holds: the scan stops at
// the record's last cell; a 64 x 64 grid reaches it.
TEST_F(Relocate, ScanStaysInsideTheRecord) {
    grid(64, 64);
    set(63, 63, 4);
    rk::call(0x000A2244, {kMo, 7, 0, 0});
    EXPECT_EQ(at(0, 0), 4u);
    EXPECT_EQ(at(63, 63), 0u);
    EXPECT_EQ(guard_count(GUARD_RELOC_CELLS), 0u);
    grid(64, 200);
    kit::plant16(kGrid + 8 + 4 * 4096 + 2, {4}); // just past the record's cells
    rk::call(0x000A2244, {kMo, 7, 0, 0});
    EXPECT_EQ(guard_count(GUARD_RELOC_CELLS), 1u);
    EXPECT_EQ(psp_read16(kGrid + 8 + 4 * 4096 + 2), 4u);
}

// Pieces entered with the scan's registers and frame carry on from them.
TEST_F(Relocate, PiecesResumeFromTheirRegisters) {
    grid(3, 2);
    set(0, 1, 4);
    const uint32_t sp = kit::kStackTop - RELOC_FRAME;
    kit::fill(sp, RELOC_FRAME, 0);
    for (int i = 0; i < 8; ++i) kit::plant32(sp + 4 * (uint32_t)i, {0x5A000000u + (uint32_t)i});
    auto regs = [&](uint32_t row, uint32_t col) {
        psp_cpu.gpr[PSP_SP] = sp;
        psp_cpu.gpr[PSP_S0] = kMo;
        psp_cpu.gpr[PSP_S1] = 7;
        psp_cpu.gpr[PSP_S2] = 2;
        psp_cpu.gpr[PSP_S3] = 1;
        psp_cpu.gpr[PSP_S4] = row;
        psp_cpu.gpr[PSP_S5] = col;
        psp_cpu.gpr[PSP_S6] = kGrid;
        psp_cpu.gpr[PSP_S7] = 3;
    };
    regs(1, 0);
    kit::call(0x000A22B4); // row head of row 1
    EXPECT_EQ(at(2, 1), 4u);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
    EXPECT_EQ(psp_cpu.gpr[PSP_S0], 0x5A000000u);
    EXPECT_EQ(psp_cpu.gpr[PSP_S7], 0x5A000007u);
    // After the destination's report: the source is cleared and reported.
    set(0, 0, 4);
    rk::g_log.clear();
    regs(0, 0);
    kit::call(0x000A236C);
    EXPECT_EQ(at(0, 0), 0u);
    EXPECT_EQ(changes(), (std::vector<std::array<uint32_t, 5>>{{0, 0, 0, 4, 0}}));
    // The loop test past the last column goes to the next row and ends.
    for (uint32_t e : {0x000A23A4u, 0x000A23B0u, 0x000A23C0u, 0x000A23D0u}) {
        rk::g_log.clear();
        set(0, 0, 4);
        regs(1, 2);
        kit::call(e);
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop) << std::hex << e;
        EXPECT_TRUE(rk::calls_to(partymap_view::APPLY_CELL_CHANGE).empty()) << std::hex << e;
    }
    regs(0, 0);
    set(0, 0, 4);
    kit::call(0x000A22C0);
    EXPECT_EQ(at(0, 0), 0u);
}

TEST_F(Relocate, ViewResetSwitchesTheGridOnlyForANewMap) {
    constexpr uint32_t kPos = 0x08A03000;
    for (uint32_t current : {2u, 3u}) {
        kit::fill(kMo, 10300, 0xEE);
        kit::plant8(kMo + partymap_view::map_object::MAP_NUMBER, {(uint8_t)current});
        kit::plant_f32(kPos, {5.5f, -2.0f});
        rk::g_log.clear();
        rk::call(0x000A2400, {kMo, 0x102, kPos});
        EXPECT_EQ(psp_read8(kMo + partymap_view::map_object::MAP_NUMBER), 2u);
        EXPECT_EQ(psp_read32(kMo + partymap_view::map_object::GRID),
                  current == 2 ? 0xEEEEEEEEu : data_progress::globals::MAP_RECORDS + partymap_view::map_grid::SIZE * 2);
        for (uint32_t f : {partymap_view::map_object::CAM_X, partymap_view::map_object::ORG_X}) {
            EXPECT_EQ(psp_read_f32(kMo + f), 5.5f);
            EXPECT_EQ(psp_read_f32(kMo + f + 4), -2.0f);
        }
        EXPECT_EQ(psp_read32(kMo + partymap_view::map_object::EVENT_TABLE), 0xEEEEEEEEu);
        ASSERT_EQ(rk::calls_to(partymap_view::WINDOW_RELEASE).size(), 1u);
        EXPECT_EQ(rk::calls_to(partymap_view::WINDOW_RELEASE)[0].args[0], kMo);
    }
    // Both return points close the frame.
    for (uint32_t e : {0x000A245Cu, 0x000A2490u}) {
        const uint32_t sp = kit::kStackTop - 16;
        kit::plant32(sp, {0x5A5A0001, 0});
        psp_cpu.gpr[PSP_SP] = sp;
        kit::call(e);
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
        EXPECT_EQ(psp_cpu.gpr[PSP_S0], 0x5A5A0001u);
    }
}

} // namespace
