// One frame's worth of actor steps: 18 player actors moving over a record
// board whose grid has wall runs and blocking cells, so every step takes the
// probe, wall and clamp passes (a third of them cross a wall, a third stop
// at a blocking cell). The frame lasts 16.683 ms; the aim is under 0.2 ms.
#include "guest/multiplayer/grid/grid.h"
#include "guest/register.h"
#include "runtime/memory.h"

#include <benchmark/benchmark.h>

namespace {

constexpr uint32_t kOwner = 0x08A00000, kActors = 0x08A10000;
constexpr int kActorCount = 18;

void set_cell(int col, int row, int16_t v) {
    psp_write16(kOwner + multiplayer_view::record_board::GRID1 +
                    multiplayer_view::record_board::ROW_BYTES * (uint32_t)row + 2u * (uint32_t)col,
                (uint16_t)v);
}
void put(uint32_t a, float x, float y, float z) {
    psp_write_f32(a, x);
    psp_write_f32(a + 4, y);
    psp_write_f32(a + 8, z);
}

// Per actor: output, position, speed, direction (48 bytes).
uint32_t actor(int i) { return kActors + 64u * (uint32_t)i; }

bool guest_ready() {
    static const bool ready = [] {
        if (psp_mem_init() != 0 || psp_mem_map_module(0, 0x3000000) != 0) return false;
        psp_cpu_reset();
        psp_cpu.gpr[PSP_SP] = 0x08F00000;
        for (GuestTable t : {guest_crt_table(), guest_inline_table(), guest_multiplayer_grid_table()})
            if (psp_register_table(t.rows, t.count) != 0) return false;
        const uint32_t step_cases[7] = {0xA80D4, 0xA811C, 0xA8080, 0xA811C, 0xA80AC, 0xA811C, 0xA80FC};
        const uint32_t probe_cases[8] = {0xA973C, 0xA993C, 0xA98BC, 0xA99F8, 0xA97BC, 0xA9B70, 0xA983C, 0xA9AB4};
        const uint32_t corner_cases[7] = {0xAB178, 0xAB1E4, 0xAB194, 0xAB1E4, 0xAB1CC, 0xAB1E4, 0xAB1B0};
        for (uint32_t i = 0; i < 7; ++i) psp_write32(GRID_STEP_CASES + 4 + 4 * i, step_cases[i]);
        for (uint32_t i = 0; i < 8; ++i) psp_write32(GRID_PROBE_CASES + 4 * i, probe_cases[i]);
        for (uint32_t i = 0; i < 7; ++i) psp_write32(GRID_CORNER_CASES + 4 * i, corner_cases[i]);
        for (int j = 0; j < 24; ++j)
            for (int i = 0; i < 34; ++i) set_cell(i, j, 0);
        // Three kinds of lanes, six actors each: a wall run to cross, a
        // blocking cell to stop at, and open ground on a diagonal.
        const float dirs[3][2] = {{1, 0}, {1, 1}, {0.8761f, 0.8761f}};
        for (int i = 0; i < kActorCount; ++i) {
            const int kind = i % 3, lane = i / 3;
            const float y = 40.0f + 56.0f * (float)lane;
            const int row = (int)(y / 16.0f);
            if (kind == 0) set_cell(7, row, 1010);
            if (kind == 1) set_cell(16 + 1, row + 1, 5);
            const float x = kind == 0 ? 95.0f : kind == 1 ? 16.0f * 16 + 4 : 400.0f;
            put(actor(i) + 12, x, kind == 1 ? 16.0f * (float)row + 5.0f : y, 0);
            put(actor(i) + 24, 8, 8, 0);
            psp_write_f32(actor(i) + 36, dirs[kind][0]);
            psp_write_f32(actor(i) + 40, dirs[kind][1]);
        }
        return true;
    }();
    return ready;
}

void BM_FrameOfActorSteps(benchmark::State& state) {
    if (!guest_ready()) {
        state.SkipWithError("guest memory");
        return;
    }
    const uint32_t index[3] = {2, 3, 3};
    for (auto _ : state) {
        for (int i = 0; i < kActorCount; ++i) {
            const uint32_t a = actor(i);
            uint32_t* r = psp_cpu.gpr;
            r[PSP_A0] = kOwner;
            r[PSP_A1] = a;
            r[PSP_A2] = a + 12;
            r[PSP_A3] = a + 24;
            r[PSP_T0] = a + 36;
            r[PSP_T1] = index[i % 3];
            r[PSP_RA] = 0;
            psp_call_from_host(0xAA85C);
        }
        benchmark::DoNotOptimize(psp_read_f32(actor(0)));
    }
}
BENCHMARK(BM_FrameOfActorSteps)->Unit(benchmark::kMicrosecond);

} // namespace
