// The party map overview's worst case: a full 64 x 64 grid record with a
// code sprite and an object sprite on every cell, so every visible cell
// takes two strips, plus the marker and both pictures. The display-list,
// cache and graphics-data callees are stand-ins at their addresses that
// write what the list would hold. The frame lasts 16.683 ms; the aim is
// well under 1 ms.
#include "guest/partymap/effects/effects.h"
#include "guest/register.h"
#include "runtime/memory.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/displaylist/exports.h"
#include "guest/gfx/gdata/exports.h"

#include <benchmark/benchmark.h>

namespace {

constexpr uint32_t kObj = 0x08A00000, kGrid = 0x08A01000, kKinds = 0x08A08000;
constexpr uint32_t kList = 0x08B00000, kListSize = 0x40000;
uint32_t g_write = kList;

void ret() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (psp_ra_is_jump(ra)) psp_dispatch(ra);
}
void word(uint32_t w) {
    psp_write32(g_write, w);
    g_write += 4;
}
// Base and jump words, then the block.
void reserve() {
    const uint32_t n = (psp_cpu.gpr[PSP_A0] + 3) & ~3u;
    const uint32_t e = g_write + 8 + n;
    word(0x10000000u | (((e >> 24) & 0xF) << 16));
    word(0x08000000u | (e & 0xFFFFFF));
    psp_cpu.gpr[PSP_V0] = g_write;
    g_write = e;
    ret();
}
// Vertex type, address pair, primitive.
void draw_array() {
    const uint32_t* r = psp_cpu.gpr;
    word(0x12000000u | (r[PSP_A1] & 0xFFFFFF));
    word(0x10000000u | ((r[PSP_T0] >> 8) & 0xF0000));
    word(0x01000000u | (r[PSP_T0] & 0xFFFFFF));
    word(0x04000000u | ((r[PSP_A0] & 7) << 16) | r[PSP_A2]);
    ret();
}
void material() {
    word(0x55000000u | (psp_cpu.gpr[PSP_A0] & 0xFFFFFF));
    ret();
}
void cache_data() {
    psp_cpu.gpr[PSP_V0] = 0x08A0F000;
    ret();
}
void gfx_draw() { ret(); }

bool guest_ready() {
    static const bool ready = [] {
        if (psp_mem_init() != 0 || psp_mem_map_module(0, 0x3000000) != 0) return false;
        psp_cpu_reset();
        psp_cpu.gpr[PSP_SP] = 0x08F00000;
        const GuestTable t = guest_partymap_effects_table();
        if (psp_register_table(t.rows, t.count) != 0) return false;
        psp_register(gfx_displaylist::GET_MEMORY, reserve);
        psp_register(gfx_displaylist::DRAW, draw_array);
        psp_register(gfx_displaylist::SET_COLOUR, material);
        psp_register(files_cache::DATA, cache_data);
        psp_register(gfx_gdata::DRAW, gfx_draw);
        for (uint32_t i = 0; i < 6; ++i) psp_write32(ovw::CELL_COLUMNS + 4 * i, i);
        for (uint32_t i = 0; i < 6; ++i) psp_write32(ovw::CODE_COLUMNS + 4 * i, i);
        psp_write16(kGrid + 4, 64);
        psp_write16(kGrid + 6, 64);
        for (uint32_t c = 0; c < 64 * 64; ++c) {
            psp_write16(kGrid + 8 + 4 * c, (c % 2) ? 0x8085 : 0x8031);
            psp_write16(kGrid + 10 + 4 * c, 1 + c % 7);
        }
        for (uint32_t k = 1; k <= 7; ++k) psp_write16(kKinds + 8 * k, 0x8000 | (k == 4 ? 24 : k == 5 ? 30 : k));
        psp_write_f32(kObj + ovw::VIEW_X, 32.0f);
        psp_write_f32(kObj + ovw::VIEW_Y, 32.0f);
        psp_write_f32(kObj + ovw::START_X, 32.0f);
        psp_write_f32(kObj + ovw::START_Y, 32.0f);
        psp_write32(kObj + ovw::GRID, kGrid);
        psp_write32(kObj + ovw::MAP_WORD, kKinds);
        return true;
    }();
    return ready;
}

void BM_OverlayDrawWorstCase(benchmark::State& state) {
    if (!guest_ready()) {
        state.SkipWithError("guest memory");
        return;
    }
    uint32_t clock = 0;
    for (auto _ : state) {
        g_write = kList;
        psp_write32(kObj + ovw::VCOUNT, clock++);
        psp_cpu.gpr[PSP_A0] = kObj;
        psp_cpu.gpr[PSP_RA] = 0;
        psp_call_from_host(0xB2808);
        if (g_write - kList > kListSize) {
            state.SkipWithError("list overflow");
            return;
        }
    }
    state.counters["list_bytes"] = (double)(g_write - kList);
}
BENCHMARK(BM_OverlayDrawWorstCase)->Unit(benchmark::kMicrosecond);

} // namespace
