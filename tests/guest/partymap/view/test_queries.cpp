// The party-at-rest and active-event queries, on a controller, a map object
// and a 10-wide grid record the tests lay out.
#include "view_kit.h"
#include "guest/partymap/objects/exports.h"

#include <cmath>
#include <vector>

using namespace mv;
using vk::kMo;

namespace {

constexpr uint32_t kPc = 0x08B00000, kGrid = 0x08B10000, kTable = 0x08B30000, kAvatar = 0x08B40000;

struct Queries : vk::ViewTest {
    uint32_t avatar_moving = 0;
    void SetUp() override {
        vk::ViewTest::SetUp();
        kit::fill(kGrid, 8 + 4 * GRID_MAX_CELLS + 64, 0xCC); // the bytes past the record show a stray read
        kit::fill(kTable, 8 * 1000, 0);
        grid(10, 8);
        kit::plant32(kPc + partymap_control::party_controller::MAP, {kMo, kAvatar});
        kit::plant32(kMo + GRID, {kGrid, kTable});
        kit::plant_f32(kMo + CAM_X, {1, 1});
        kit::plant_f32(kMo + ORG_X, {1, 1});
        rk::answer(partymap_objects::AVATAR_MOVING, [this](const rk::Call&) { return avatar_moving; });
    }
    static void grid(uint16_t w, uint16_t h) {
        kit::plant16(kGrid + GRID_WIDTH, {w, h});
        kit::fill(kGrid + GRID_CELLS, 4u * w * h, 0);
    }
    static void at(float x, float y) { kit::plant_f32(kPc + partymap_control::party_controller::POS_X, {x, y}); }
    static void cell(uint32_t index, uint16_t tile, uint16_t code) {
        kit::plant16(kGrid + GRID_CELLS + 4 * index, {tile, code});
    }
};

TEST_F(Queries, AtRestNeedsAnOrdinaryTileNoPendingMoveAndAStillAvatar) {
    struct Row {
        float x, y;
        uint16_t tile;
        float org_x;
        uint32_t moving;
        uint32_t want;
        std::vector<uint32_t> calls;
    };
    const std::vector<Row> rows = {
        {3.0f, 2.0f, 0x0001, 1, 0, 1, {partymap_objects::AVATAR_MOVING}},
        {3.9f, 2.99f, 0x8000, 1, 0, 1, {partymap_objects::AVATAR_MOVING}}, // truncation; bit 15 is not bit 7
        {3.0f, 2.0f, 0x0080, 1, 0, 0, {}},
        {3.5f, 2.5f, 0x01C0, 1, 0, 0, {}},
        {3.0f, 2.0f, 0x0001, 6, 0, 0, {}},               // a move is pending
        {3.0f, 2.0f, 0x0001, 1, 1, 0, {partymap_objects::AVATAR_MOVING}},  // the avatar still walks
    };
    for (const Row& r : rows) {
        rk::g_log.clear();
        at(r.x, r.y);
        cell(23, r.tile, 0);
        kit::plant_f32(kMo + ORG_X, {r.org_x});
        avatar_moving = r.moving;
        EXPECT_EQ(rk::call(0x9E964, {kPc}), r.want) << r.x << "," << r.y << " tile " << r.tile;
        EXPECT_EQ(rk::callees(), r.calls) << r.tile;
        if (!r.calls.empty()) {
            EXPECT_EQ(rk::g_log[0].args[0], kAvatar);
        }
    }
}

TEST_F(Queries, ActiveEventByTheKindOfTheCodesRecord) {
    struct Row {
        uint16_t code, kind_word;
        uint32_t want;
    };
    const Row rows[] = {
        {0, 0x0005, 0},   {1004, 0x0005, 1}, {2004, 0x1004, 0}, {4, 0x1000, 0},
        {4, 0x0004, 0},   {999, 0x0FFF, 1},  {65535, 0x0003, 1},
    };
    for (const Row& r : rows) {
        at(3.0f, 2.0f);
        cell(23, 0x0001, r.code);
        kit::fill(kTable, 8 * 1000, 0);
        kit::plant16(kTable + 8 * (r.code % 1000), {r.kind_word});
        if (r.code == 0) kit::plant16(kTable, {0x0005}); // code 0 reads no record
        EXPECT_EQ(rk::call(0x9EA30, {kPc}), r.want) << r.code << " " << r.kind_word;
    }
    // The kind test on its own takes the raw word in a0.
    EXPECT_EQ(rk::call(0x9EAA0, {0x2007}), 1u);
    EXPECT_EQ(rk::call(0x9EAA0, {0x3004}), 0u);
    EXPECT_EQ(rk::call(0x9EAC0, {0x2007}), 0u);
}

// A position off the map (or a grid record claiming more than 4,096 cells)
// reads no cell: a stop tile without an event. The cell at the map's last
// column and row is still read.
TEST_F(Queries, CellsOffTheMapAreStopTilesWithoutEvents) {
    kit::plant16(kTable + 8 * 7, {0x0005});
    struct Row {
        uint16_t w, h;
        float x, y;
        bool inside;
    };
    const Row rows[] = {
        {10, 8, 9.9f, 7.9f, true}, {10, 8, 10.0f, 0.0f, false}, {10, 8, 0.0f, 8.0f, false},
        {10, 8, -1.0f, 0.0f, false}, {64, 64, 63.0f, 63.0f, true}, {65, 64, 1.0f, 63.5f, false},
        {64, 65, 0.0f, 64.0f, false},
    };
    for (const Row& r : rows) {
        grid(r.w, r.h);
        const uint32_t before = guard_count(GUARD_CELL_OUTSIDE);
        at(r.x, r.y);
        const uint32_t index = (uint32_t)(int32_t)r.y * r.w + (uint32_t)(int32_t)r.x;
        if (r.inside) cell(index, 0x0080, 7);
        // Past the grid's cells a stray read would find 0xCCCC: bit 7 set, code 0xCCCC.
        EXPECT_EQ(rk::call(0x9E964, {kPc}), r.inside ? 0u : 1u) << r.w << "x" << r.h << " " << r.x << "," << r.y;
        EXPECT_EQ(rk::call(0x9EA30, {kPc}), r.inside ? 1u : 0u) << r.w << "x" << r.h << " " << r.x << "," << r.y;
        EXPECT_EQ(guard_count(GUARD_CELL_OUTSIDE) - before, r.inside ? 0u : 2u) << r.w << "x" << r.h << " " << r.x;
    }
}

// Without an event table the codes' records read as zeros: kind 0.
TEST_F(Queries, NoEventTableReadsAsKindZero) {
    at(3.0f, 2.0f);
    cell(23, 0x0001, 1005);
    kit::plant16(kTable + 8 * 5, {0x0005});
    EXPECT_EQ(rk::call(0x9EA30, {kPc}), 1u);
    EXPECT_EQ(guard_count(GUARD_NO_EVENT_TABLE), 0u);
    kit::plant32(kMo + EVENT_TABLE, {0});
    kit::plant16(0x8 * 5, {0x0005}); // what a read through address 0 would find
    EXPECT_EQ(rk::call(0x9EA30, {kPc}), 0u);
    EXPECT_EQ(guard_count(GUARD_NO_EVENT_TABLE), 1u);
}

// The query's entries carry on from s0 (controller), s1 and the frame.
TEST_F(Queries, AtRestEntriesResumeFromTheirFrame) {
    struct Row {
        uint32_t entry, s1, v0, moving, want;
        std::vector<uint32_t> calls;
    };
    const std::vector<Row> rows = {
        {0x9E9DC, 0, 0, 0, 1, {partymap_objects::AVATAR_MOVING}}, {0x9E9DC, 0, 1, 0, 0, {}},
        {0x9EA04, 0, 0, 1, 0, {partymap_objects::AVATAR_MOVING}}, {0x9EA0C, 0, 0, 0, 1, {}},
        {0x9EA0C, 0, 1, 0, 0, {}},              {0x9EA18, 0x101, 0, 0, 1, {}},
        {0x9E9EC, 1, 1, 0, 0, {}},
    };
    for (const Row& r : rows) {
        rk::g_log.clear();
        avatar_moving = r.moving;
        const uint32_t sp = kit::kStackTop - 16;
        kit::plant32(sp, {0x5A000010, 0x5A000011, 0});
        psp_cpu.gpr[PSP_SP] = sp;
        psp_cpu.gpr[PSP_S0] = kPc;
        psp_cpu.gpr[PSP_S1] = r.s1;
        psp_cpu.gpr[PSP_V0] = r.v0;
        EXPECT_EQ(kit::call(r.entry), r.want) << std::hex << r.entry;
        EXPECT_EQ(rk::callees(), r.calls) << std::hex << r.entry;
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
        EXPECT_EQ(psp_cpu.gpr[PSP_S0], 0x5A000010u);
        EXPECT_EQ(psp_cpu.gpr[PSP_S1], 0x5A000011u);
    }
}

} // namespace
