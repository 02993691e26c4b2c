// The strip generators: cell selection, the cull limits, the marker, walks
// of empty grids, the cell limit of the walk, entering a piece mid-walk and
// the worst case's list memory.
#include "effects_kit.h"
#include "guest/gfx/displaylist/exports.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace ek;
using namespace ovw;

namespace {

struct Strips : EffectsTest {};

constexpr uint32_t kGen[3] = {0xB188C, 0xB1C70, 0xB2348};

size_t draws_of(uint32_t gen) {
    g_drawn.clear();
    rk::g_log.clear();
    psp_cpu.fpr[20] = 123.0f; // the caller's, not a row
    rk::call(gen, {kObj});
    return g_drawn.size();
}

TEST_F(Strips, CellWordFlagsChooseTheGenerator) {
    struct Row {
        uint16_t word;
        bool first, second;
    };
    const Row rows[] = {
        {0x0085, false, false}, {0x8085, true, false}, {0x4085, true, false}, {0xC085, true, false},
        {0x8005, false, true},  {0x0005, false, false}, {0x8000, false, false}, {0x80FF, true, false},
        {0x8080, true, false},  {0x807F, false, true},  {0x8001, false, true},  {0x3F85, false, false},
    };
    for (const Row& row : rows) {
        grid(1, 1);
        view(0, 0);
        start(5, 5);
        cell(1, 0, 0, row.word);
        EXPECT_EQ(draws_of(kGen[0]), row.first ? 1u : 0u) << std::hex << row.word;
        EXPECT_EQ(draws_of(kGen[1]), row.second ? 1u : 0u) << std::hex << row.word;
    }
}

TEST_F(Strips, ObjectSpriteConditions) {
    kind(4, 0x8001);
    kind(5, 0x0001); // no overview sprite
    kind(6, 0x800C); // kind 12: (0, 0)
    kind(7, 0xF001); // bits 12-14 are not part of the kind
    kind(0, 0x8001); // record 0 has a sprite, but index 0 never draws one
    kind(8, 0x8004, 1); // class 1 with variant byte 1: (0, 240)
    kind(9, 0x8003);    // clock 0: (48, 0)
    kit::plant8(VARIANT_BYTES + 1, {1});
    struct Row {
        uint16_t word, object;
        bool drawn;
    };
    const Row rows[] = {
        {0x8001, 4, true},      {0x4001, 1004, true},   {0x0001, 4, false}, {0x8000, 4, false},
        {0x8001, 3000, false},  {0x8001, 5, false},     {0x8001, 6, false}, {0x8001, 7, true},
        {0x8001, 10008, true},  {0x8001, 9, true},
    };
    for (const Row& row : rows) {
        grid(1, 1);
        view(0, 0);
        start(5, 5);
        cell(1, 0, 0, row.word, row.object);
        EXPECT_EQ(draws_of(kGen[2]), row.drawn ? 1u : 0u) << std::hex << row.word << std::dec << " " << row.object;
        const auto sheet = rk::calls_to(0xB1F60); // not faked: nothing recorded
        EXPECT_TRUE(sheet.empty());
    }
}

TEST_F(Strips, CullLimits) {
    // Views whose truncated edges land on each limit and one past it.
    struct Row {
        float vx, vy;
        int left, top;
        bool drawn;
    };
    const Row rows[] = {
        {22.0625f, 0, -24, 136, true},  {22.125f, 0, -25, 136, false},
        {-20.0625f, 0, 480, 136, true}, {-20.125f, 0, 481, 136, false},
        {0, 15.625f, 240, -20, true},   {0, 15.75f, 240, -21, false},
        {0, -13.625f, 240, 272, true},  {0, -13.75f, 240, 273, false},
    };
    for (const Row& row : rows) {
        grid(1, 1);
        start(5, 5);
        cell(1, 0, 0, 0x8085);
        view(row.vx, row.vy);
        ASSERT_EQ(draws_of(kGen[0]), row.drawn ? 1u : 0u) << row.left << " " << row.top;
        if (row.drawn) {
            EXPECT_EQ(vertex(g_drawn[0], 0).x, (float)row.left);
            EXPECT_EQ(vertex(g_drawn[0], 0).y, (float)row.top);
        }
        cell(1, 0, 0, 0x8031);
        EXPECT_EQ(draws_of(kGen[1]), row.drawn ? 1u : 0u) << row.left << " " << row.top;
    }
    // The third generator culls the raised rectangle: a top of -20 after
    // raising by 6 is drawn, -21 is not.
    grid(1, 1);
    start(0, 0);
    kind(0, 0x0007);
    view(0, 15.0625f); // top -14.625 -> -14, raised to -20
    EXPECT_EQ(draws_of(kGen[2]), 1u);
    view(0, 15.125f);  // -15.25 -> -15, raised to -21
    EXPECT_EQ(draws_of(kGen[2]), 0u);
}

TEST_F(Strips, MarkerFollowsStartProgressAndClock) {
    struct Row {
        float sx, sy;
        int32_t progress, clock;
        bool drawn;
        uint32_t u, v;
    };
    const Row rows[] = {
        {0, 0, 1, 0, true, 0, 0},     {0, 0, 2, 16, true, 24, 20}, {0, 0, -7, 100, true, 0, 40},
        {0, 0, 2, 48, true, 24, 60},  {0, 0, 2, 64, true, 24, 0},  {0, 0, 0, -16, true, 0, (uint16_t)-20},
        {12.5f, 0, 0, 0, false, 0, 0}, {0, 0.5f, 0, 0, false, 0, 0}, {NAN, 0, 0, 0, false, 0, 0},
        {1, 0, 0, 0, false, 0, 0},
    };
    for (const Row& row : rows) {
        grid(1, 1); // an empty cell
        view(0, 0);
        start(row.sx, row.sy);
        kit::plant32(data_progress::globals::SCRIPT_VAR_63, {(uint32_t)row.progress});
        kit::plant32(kObj + VCOUNT, {(uint32_t)row.clock});
        ASSERT_EQ(draws_of(kGen[2]), row.drawn ? 1u : 0u) << row.sx << " " << row.progress << " " << row.clock;
        if (row.drawn) {
            const std::array<Vertex, 4> want = sprite(240, 130, 264, 150, row.u, row.v, (row.u + 24) & 0xFFFF,
                                                      (row.v + 20) & 0xFFFF);
            EXPECT_EQ(vertices(g_drawn[0]), want) << row.progress << " " << row.clock;
        }
    }
}

TEST_F(Strips, EmptyGridsDrawNothingAndReadNoCell) {
    for (uint32_t gen : kGen) {
        for (auto [w, h] : {std::pair{0u, 0u}, std::pair{0u, 5u}, std::pair{7u, 0u}, std::pair{0u, 65535u}}) {
            grid(w, h);
            view(0, 1);
            start(0, 1);
            // Records behind the header that any visited cell would draw.
            for (uint32_t i = 0; i < 16; ++i)
                kit::plant16(kGrid + 8 + 4 * i, {gen == kGen[1] ? (uint16_t)0x8031 : (uint16_t)0x8085});
            EXPECT_EQ(draws_of(gen), 0u) << w << "x" << h;
            EXPECT_TRUE(rk::g_log.empty());
        }
    }
}

TEST_F(Strips, WalkVisitsAtMostTheLargestGrid) {
    // 1 x 4097: the 4096th cell is drawn, the 4097th is refused once.
    for (uint32_t gen : {kGen[0], kGen[2]}) {
        grid(1, 4097);
        view(0, 4095);
        start(0, 4096);
        kind(1, 0x8001);
        cell(1, 0, 4095, 0x8085, 1);
        cell(1, 0, 4096, 0x8085, 1);
        const uint32_t before = guard_count(GUARD_WALK_CELLS);
        ASSERT_EQ(draws_of(gen), 1u);
        EXPECT_EQ(vertex(g_drawn[0], 0).x, 240.0f);
        EXPECT_EQ(guard_count(GUARD_WALK_CELLS), before + 1);
    }
    // A full 64 x 64 record: its last cell draws, nothing refused.
    grid(64, 64);
    view(63, 63);
    start(63, 63);
    cell(64, 63, 63, 0x8085);
    EXPECT_EQ(draws_of(kGen[0]), 1u);
    EXPECT_EQ(draws_of(kGen[2]), 1u); // the marker
    EXPECT_EQ(guard_count(GUARD_WALK_CELLS), 2u);
}

// A generator's frame as its entry lays it out, with the walk registers;
// the return piece must give back the saved registers and pop it.
struct Midwalk {
    uint32_t frame, saves, fp_at, ra_at;
};
constexpr Midwalk kSmall{64, 16, 48, 52}, kLarge{96, 24, 56, 60};

TEST_F(Strips, PiecesResumeFromRegistersAndFrame) {
    struct Row {
        uint32_t piece;
        Midwalk m;
        uint32_t row, column, width;
        size_t draws;
    };
    // 3 x 2 grid, every cell marked for the first and second generators.
    const Row rows[] = {
        {0xB18EC, kSmall, 0, 1, 3, 5}, // cell body at (1, 0): five cells left
        {0xB18E0, kSmall, 1, 3, 3, 0}, // continuation at the end of the last row
        {0xB18E0, kSmall, 1, 1, 3, 2},
        {0xB1A58, kSmall, 0, 3, 3, 3}, // end of row 0: row 1 follows
        {0xB1CD0, kSmall, 1, 2, 3, 1},
        {0xB1E40, kSmall, 1, 3, 3, 0},
        {0xB23B4, kLarge, 1, 0, 3, 1}, // third: marker on (0, 1) once f20 = 1
        {0xB27C8, kLarge, 0, 3, 3, 1},
        {0xB1A64, kSmall, 0, 0, 3, 0}, // return pieces
        {0xB1E4C, kSmall, 0, 0, 3, 0},
        {0xB27D4, kLarge, 0, 0, 3, 0},
    };
    for (const Row& row : rows) {
        grid(3, 2);
        view(1, 1);
        start(0, 1);
        for (uint32_t c = 0; c < 3; ++c)
            for (uint32_t r = 0; r < 2; ++r) cell(3, c, r, row.piece < 0xB1C70 ? 0x8085 : row.piece < 0xB2348 ? 0x8031 : 0);
        uint32_t* r = psp_cpu.gpr;
        const uint32_t sp0 = r[PSP_SP];
        r[PSP_SP] = sp0 - row.m.frame;
        const uint32_t sp = r[PSP_SP];
        for (uint32_t i = 0; i < 8; ++i) psp_write32(sp + row.m.saves + 4 * i, 0x5A000000u + i);
        psp_write32(sp + row.m.fp_at, 0x5AF00000u);
        psp_write32(sp + row.m.ra_at, 0);
        psp_write_f32(sp + 64, 7.5f);
        r[PSP_S0] = kObj;
        r[PSP_S1] = row.row;
        r[PSP_S2] = row.column;
        r[PSP_S3] = row.width;
        r[PSP_S4] = 0;
        psp_cpu.fpr[20] = (float)row.row;
        g_drawn.clear();
        kit::call(row.piece);
        EXPECT_EQ(g_drawn.size(), row.draws) << std::hex << row.piece;
        EXPECT_EQ(r[PSP_SP], sp0) << std::hex << row.piece;
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(r[PSP_S0 + i], 0x5A000000u + i) << std::hex << row.piece;
        EXPECT_EQ(r[PSP_FP], 0x5AF00000u);
        if (row.m.frame == 96) { EXPECT_EQ(psp_cpu.fpr[20], 7.5f); }
        EXPECT_EQ(psp_cpu.unwind, 0u);
    }
}

TEST_F(Strips, WorstCaseFitsTheFrameList) {
    // Every cell of a full record drawn by a code generator and carrying an
    // object sprite; the view in the middle.
    grid(64, 64);
    kind(1, 0x8001);
    for (uint32_t c = 0; c < 64; ++c)
        for (uint32_t r = 0; r < 64; ++r) cell(64, c, r, (c + r) % 2 ? 0x8085 : 0x8031, 1);
    start(32, 32);
    kit::plant32(kObj + SHEET_KEY, {1, 2, 3});
    // The view's fraction decides how many columns and rows touch the screen.
    size_t most = 0;
    for (float fx : {0.0f, 0.25f, 0.5f, 0.75f})
        for (float fy : {0.0f, 0.25f, 0.5f, 0.75f}) {
            view(32.0f + fx, 32.0f + fy);
            rk::g_log.clear();
            rk::call(0xB2808, {kObj});
            const size_t reserves = rk::calls_to(gfx_displaylist::GET_MEMORY).size();
            const size_t arrays = rk::calls_to(gfx_displaylist::DRAW).size();
            EXPECT_EQ(reserves, arrays);
            // Each reservation: base and jump words plus the block; each draw
            // array: vertex type, the address pair and the primitive; the
            // material colour.
            const size_t bytes = reserves * (8 + 64) + arrays * 16 + 4;
            EXPECT_GT(arrays, 2000u);
            EXPECT_LT(bytes, 0x40000u) << fx << " " << fy;
            most = std::max(most, bytes);
        }
    std::printf("worst case: %zu list bytes\n", most);
}

} // namespace
