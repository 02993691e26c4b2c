// Passability of one step and the reveal around the party's tile.
#include "pass_kit.h"
#include "guest/data/progress/exports.h"

#include <tuple>

using namespace pk;

namespace {

struct ViewPassReveal : PassTest {
    // (window column, window row, n) of each animation start.
    static std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> anims() {
        std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> out;
        for (const auto& c : rk::calls_to(CELL_ANIMATION)) {
            EXPECT_EQ(c.args[0], kMo);
            out.emplace_back(c.args[1], c.args[2], c.args[3]);
        }
        return out;
    }
    static void reveal(uint32_t c = 4, uint32_t r = 3) { rk::call(0xA04EC, {kMo, c, r}); }
};
using Anims = std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>;

// The party at (4, 3) on map 2; the gate base of map 2 is 100, so gate 5
// opens with flag 104.
TEST_F(ViewPassReveal, StepIntoOpenPaths) {
    kit::plant32(GATE_BASES + 8, {100});
    struct Row {
        uint16_t word; // the tile stepped onto
        int32_t dx, dy;
        bool flag104;
        uint32_t want;
    };
    const Row rows[] = {
        {0x0081, 1, 0, false, 1},  // horizontal path, along the row
        {0x0081, 0, 1, false, 0},  // horizontal path, along the column
        {0x0089, 1, 0, false, 0},  // vertical path, along the row
        {0x0089, 0, -1, false, 1}, // vertical path, along the column
        {0x008F, 0, 1, false, 1},  // bit 3 decides, not the low nibble's value
        {0x0087, -1, 0, false, 1},
        {0x0089, 1, 1, false, 1},  // a diagonal is judged as vertical
        {0x0081, 1, 1, false, 0},
        {0x0001, 1, 0, false, 0},  // stop tile
        {0x007F, 1, 0, false, 0},
        {0x007F, 0, 1, false, 0},  // below 128 even with bit 3 set
        {0x0000, 1, 0, false, 0},  // no tile
        {0x0581, 1, 0, false, 0},  // gate 5, flag clear
        {0x0581, 1, 0, true, 1},   // gate 5, flag set
        {0x0589, 1, 0, true, 0},   // open gate, wrong direction
    };
    for (const Row& r : rows) {
        rk::g_log.clear();
        flags_set = r.flag104 ? std::set<uint32_t>{104} : std::set<uint32_t>{};
        set_tile((uint32_t)(4 + r.dx), (uint32_t)(3 + r.dy), r.word);
        EXPECT_EQ(rk::call(0xA04B4, {kMo, (uint32_t)r.dx, (uint32_t)r.dy}), r.want) << std::hex << r.word;
        const auto tests = rk::calls_to(data_progress::TEST_FLAG);
        ASSERT_EQ(tests.size(), (r.word & 0x3F00) ? 1u : 0u) << std::hex << r.word;
        if (!tests.empty()) {
            EXPECT_EQ(tests[0].args[0], data_progress::globals::PROGRESS_MODEL);
            EXPECT_EQ(tests[0].args[1], 104u);
        }
        set_tile((uint32_t)(4 + r.dx), (uint32_t)(3 + r.dy), 0);
    }
    // (0, 0) tests the party's own tile, whichever it is.
    for (uint16_t w : {0x0081, 0x0089, 0x0001}) {
        set_tile(4, 3, w);
        EXPECT_EQ(rk::call(0xA04B4, {kMo, 0, 0}), 0u) << w;
    }
}

// The party's position is truncated; the gate flag number wraps to 16 bits;
// the test from a tile at the map's edge never reads past it.
TEST_F(ViewPassReveal, PositionsGatesAndTheEdge) {
    kit::plant_f32(kMo + CAM_X, {4.9f, 3.9f});
    set_tile(5, 3, 0x0081);
    EXPECT_EQ(rk::call(0xA04B4, {kMo, 1, 0}), 1u);
    kit::plant32(GATE_BASES + 8, {0xFFFF});
    set_tile(5, 3, 0x0381); // gate 3: 0xFFFF + 2 wraps to 1
    flags_set = {1};
    EXPECT_EQ(rk::call(0xA04B4, {kMo, 1, 0}), 1u);
    EXPECT_EQ(rk::calls_to(data_progress::TEST_FLAG).back().args[1], 1u);

    set_tile(0, 4, 0x0081);  // what a step right from (9, 3) would read
    set_tile(9, 7, 0x0089);
    EXPECT_EQ(rk::call(0xA0398, {kMo, 9, 3, 1, 0}), 0u);
    EXPECT_EQ(guard_count(GUARD_CELL_OUTSIDE), 1u);
    EXPECT_EQ(rk::call(0xA0398, {kMo, 9, 7, 0, 1}), 0u); // below the last row: the marker tile
    EXPECT_EQ(guard_count(GUARD_CELL_OUTSIDE), 2u);
    EXPECT_EQ(rk::call(0xA0398, {kMo, 9, 6, 0, 1}), 1u); // the last row is still read
    EXPECT_EQ(guard_count(GUARD_CELL_OUTSIDE), 2u);
}

// A 10 x 8 map seen from origin (3, -3): column 2 is outside the window.
// Left of the party a path (4,3) (3,3) up to the stop tile (2,3); (3,3) was
// revealed before. Above, a gated path; below, a revealed path tile with an
// unrevealed one behind it; to the right a visited path tile.
TEST_F(ViewPassReveal, FirstAndSecondReveal) {
    kit::plant_f32(kMo + WIN_X, {3.0f, -3.0f});
    kit::plant32(GATE_BASES + 8, {100});
    kit::plant_f32(kMo + CAM_X, {5, 3});
    set_tile(5, 3, 0x0001);
    set_tile(4, 3, 0x0081);
    set_tile(3, 3, 0x4081);
    set_tile(2, 3, 0x0001);
    set_tile(5, 2, 0x0589);
    set_tile(5, 1, 0x0089);
    set_tile(5, 0, 0x0002);
    set_tile(5, 4, 0x4089);
    set_tile(5, 5, 0x0089);
    set_tile(6, 3, 0x8081);
    set_tile(4, 2, 0x0081); // diagonal neighbours are passed over
    set_tile(6, 4, 0x0089);
    // Of the grid record (and the cells past it) only the marked tiles' words.
    const uint32_t span = 8 + 4 * (kW * kH + 64);
    const kit::Untouched u(kGrid, span, {{0, span}});
    reveal(5, 3);
    auto word = [](uint32_t c, uint32_t r) { return kit::Field(cell(c, r) - kGrid, 2); };
    EXPECT_TRUE(u.only({word(5, 3), word(4, 3), word(2, 3)}));
    EXPECT_EQ(tile(5, 3), 0x8001);
    EXPECT_EQ(tile(4, 3), 0x4081);
    EXPECT_EQ(tile(3, 3), 0x4081);
    EXPECT_EQ(tile(2, 3), 0x4001);
    EXPECT_EQ(tile(5, 2), 0x0589);
    EXPECT_EQ(tile(5, 5), 0x0089);
    EXPECT_EQ(tile(6, 3), 0x8081);
    EXPECT_EQ(tile(4, 2), 0x0081);
    EXPECT_EQ(tile(6, 4), 0x0089);
    // Left first (only the newly marked tile in the window is repainted),
    // then the centre.
    EXPECT_EQ(anims(), (Anims{{1, 6, 1}, {2, 6, 2}}));

    rk::g_log.clear();
    reveal(5, 3);
    EXPECT_TRUE(anims().empty());
    EXPECT_EQ(tile(5, 2), 0x0589);

    // The gate opens: only that direction is walked, up to its end tile.
    rk::g_log.clear();
    flags_set = {104};
    reveal(5, 3);
    EXPECT_EQ(tile(5, 2), 0x4589);
    EXPECT_EQ(tile(5, 1), 0x4089);
    EXPECT_EQ(tile(5, 0), 0x4002);
    EXPECT_EQ(anims(), (Anims{{2, 5, 1}, {2, 4, 1}, {2, 3, 1}}));
}

// A path that runs to the map's edge with no end tile stops there: nothing
// past the edge is read or written. After a sideways walk the next
// neighbour (a diagonal, passed over) is read at the walk's last column,
// which past the edge is refused as well.
TEST_F(ViewPassReveal, AWalkEndsAtTheMapsEdge) {
    kit::plant_f32(kMo + WIN_X, {0.0f, 0.0f});
    struct Row {
        uint32_t c, r; // the party's tile
        int32_t dc, dr;
        uint32_t steps;
        bool end_tile; // the last tile is a stop tile
        uint32_t refused;
    };
    const Row rows[] = {{3, 2, -1, 0, 3, false, 2}, {3, 2, -1, 0, 3, true, 0}, {4, 5, 0, 1, 2, false, 1},
                        {7, 6, 1, 0, 2, false, 2}};
    for (const Row& o : rows) {
        rk::g_log.clear();
        kit::fill(kGrid + 8, 4 * kW * kH, 0);
        kit::plant_f32(kMo + CAM_X, {(float)o.c, (float)o.r});
        set_tile(o.c, o.r, 0x0001);
        const uint16_t path = o.dr != 0 ? 0x0089 : 0x0081;
        for (uint32_t k = 1; k <= o.steps; ++k) {
            const bool last = k == o.steps && o.end_tile;
            set_tile(o.c + (uint32_t)(o.dc * (int32_t)k), o.r + (uint32_t)(o.dr * (int32_t)k), last ? 0x0001 : path);
        }
        set_tile(9, 1, path); // where (-1, 2) would land
        const uint32_t refused = guard_count(GUARD_CELL_OUTSIDE);
        reveal(o.c, o.r);
        for (uint32_t k = 1; k <= o.steps; ++k) {
            const bool last = k == o.steps && o.end_tile;
            EXPECT_EQ(tile(o.c + (uint32_t)(o.dc * (int32_t)k), o.r + (uint32_t)(o.dr * (int32_t)k)),
                      (last ? 0x0001 : path) | 0x4000)
                << o.c << "," << k;
        }
        EXPECT_EQ(tile(9, 1), path);
        for (uint32_t i = kW * kH; i < kW * kH + 64; ++i) EXPECT_EQ(psp_read16(kGrid + 8 + 4 * i), kOutside);
        EXPECT_EQ(anims().size(), o.steps + 1);
        EXPECT_EQ(guard_count(GUARD_CELL_OUTSIDE) - refused, o.refused) << o.c;
    }
}

// Neighbours off the map are skipped before any read: a reveal in the
// map's corners asks for no cell outside it.
TEST_F(ViewPassReveal, CornersReadNothingOutside) {
    for (auto [c, r] : {std::pair{9u, 7u}, std::pair{0u, 0u}}) {
        set_tile(c, r, 0x0001);
        reveal(c, r);
        EXPECT_EQ(tile(c, r), 0x8001);
    }
    EXPECT_EQ(guard_count(GUARD_CELL_OUTSIDE), 0u);
}

// The loop pieces resume from the frame and registers: the inner-loop test
// entered with j = 1 and i = 1 runs only the last neighbour, then returns.
TEST_F(ViewPassReveal, TheLoopTestResumesFromItsFrame) {
    set_tile(4, 3, 0x0001);
    set_tile(5, 3, 0x0081);
    set_tile(6, 3, 0x0001);
    set_tile(3, 3, 0x0081);
    const uint32_t sp = piece_frame(64, 16, 8, 52);
    kit::plant32(sp, {0, 0, 3, 4});
    psp_write32(sp + 48, 0x6F6F6F6F);
    psp_cpu.gpr[PSP_S4] = kMo;
    psp_cpu.gpr[PSP_FP] = 1; // j: the centre's column is done
    run_piece(0xA0760, 8);
    EXPECT_EQ(psp_cpu.gpr[PSP_FP], 0x6F6F6F6Fu);
    // i was 0 in the frame: j = 2 ends it, i = 1 walks right; left untouched.
    EXPECT_EQ(tile(5, 3), 0x4081);
    EXPECT_EQ(tile(6, 3), 0x4001);
    EXPECT_EQ(tile(3, 3), 0x0081);
    EXPECT_EQ(tile(4, 3), 0x0001);
}

} // namespace
