// The bar preview's rebuild on a chart of 20,000 events with the edited bar
// at its last bar: the walk reads every event from the first, so this is
// its slowest case. The layer table, pool and play-drawing services it
// calls stand in as trivial guest functions at their addresses, so the
// figure is the rebuild's own cost with its calls through the dispatcher.
#include "guest/register.h"
#include "guest/scenes/module.h"
#include "runtime/guest.h"
#include "runtime/memory.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/scene/exports.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// Guest addresses laid out by hand. The 600 objects of 0x200 bytes that place() hands out fill
// 0x08C00000 to 0x08C4B000.
constexpr uint32_t kScene = 0x08A00000, kContext = 0x08A10000, kEvents = 0x08B00000, kBars = 0x08A20000;
constexpr uint32_t kObjects = 0x08C00000, kRecord = 0x08A30000, kBaseline = 0x08A31000;
constexpr uint32_t kBarCount = 2000, kNotesPerBar = 9; // 20,000 events and the end
uint32_t g_next_object = 0;

void ret() { psp_return(); }
// V0 is set before psp_return(), so the result is in place when control goes back to the guest
// caller.
void give(uint32_t v0) {
    psp_cpu.gpr[PSP_V0] = v0;
    psp_return();
}
// Reuses the object passed in A1, or with A1 zero takes the next of 600 slots in rotation. The
// counter is not reset between iterations, so the modulo keeps a long run inside the pool: take
// 600 gets slot 0 again.
void place() {
    const uint32_t obj = psp_cpu.gpr[PSP_A1] != 0 ? psp_cpu.gpr[PSP_A1] : kObjects + 0x200 * (g_next_object++ % 600);
    psp_write8(obj + gfx_display::display_object::LT_LAYER, psp_cpu.gpr[PSP_A2]);
    psp_write16(obj + gfx_display::display_object::FLAGS, 0x4000);
    give(obj);
}
void bar_count() { give(psp_s16(psp_read32(psp_cpu.gpr[PSP_A0] + CS_MARKERS))); }
// Follows the same two pointers that guest_ready() plants, so it yields kEvents only after that
// setup.
void events() { give(psp_read32(psp_read32(PLAY_CONTEXT_PTR) + PC_CHART)); }
void span() { give(400); }
void locator() { give(0xFFFFFFFF); }
// Each call gets the same record, so nothing has to be released between rebuilds.
void record() { give(kRecord); }

// Runs once and keeps its result, failure included. The scene it builds is shared by all later
// iterations.
bool guest_ready() {
    static const bool ready = [] {
        if (psp_mem_init() != 0 || psp_mem_map_module(0, 0x3000000) != 0) return false;
        psp_cpu_reset();
        // Set after the reset and not again in the timed loop, so each rebuild must return with
        // the stack pointer restored.
        psp_cpu.gpr[PSP_SP] = 0x08F00000;
        const GuestTable t = register_scenes_module_table();
        if (psp_register_table(t.rows, t.count) != 0) return false;
        psp_register(gfx_bundles::LAYER_TABLE_MOVE, place);
        psp_register(play_draw::BAR_COUNT, bar_count);
        psp_register(play_context::CHART_EVENTS, events);
        psp_register(play_draw::BACK_SPAN, span);
        psp_register(gfx_display::LABELLED_CHILD_POSITION, locator);
        psp_register(play_scene::POOL_TAKE_GROUP, record);
        for (uint32_t a : {gfx_display::UNLINK_OBJECT, gfx_display::SET_RECT_MODE,
                           gfx_display::UPDATE_OBJECT}) psp_register(a, ret);
        uint32_t e = kEvents, counted = 0;
        for (uint32_t b = 0; b < kBarCount; ++b) {
            // Bars start 2000 apart and their notes lie 200 to 1800 after the marker, so times
            // only rise. The last bar, b = 1999, starts at 3,999,000 and its last note is at
            // 4,000,800.
            const uint32_t t = 1000 + 2000 * b;
            psp_write32(kBars + 4 * b, t);
            psp_write32(e, t);
            psp_write8(e + PE_KIND, EV_MARKER);
            // The field is one byte, so the number wraps: bar 1999 stores 207.
            psp_write8(e + PE_VALUE, b & 0xFF);
            e += PLAY_EVENT_SIZE;
            for (uint32_t k = 0; k < kNotesPerBar; ++k, e += PLAY_EVENT_SIZE) {
                psp_write32(e, t + 200 * (k + 1));
                psp_write8(e + PE_LANE, k);
                psp_write8(e + PE_KIND, EV_NOTE);
            }
            counted += 1 + kNotesPerBar;
        }
        psp_write32(e, 1000 + 2000 * kBarCount);
        psp_write8(e + PE_KIND, EV_END);
        psp_write32(PLAY_CONTEXT_PTR, kContext);
        psp_write32(kContext + PC_CHART, kEvents);
        psp_write32(kScene + MS_CHART + CS_MARKERS, kBarCount);
        // 20,000 + 1 - 2000 = 18,001: the notes plus the end event. With the markers this covers
        // every record written.
        psp_write32(kScene + MS_CHART + CS_NOTES, counted + 1 - kBarCount);
        psp_write32(kScene + MS_BARS, kBars);
        psp_write32(kScene + MS_BASELINE, kBaseline);
        psp_write16(kBaseline + gfx_display::display_object::PLACE_Y, 200);
        // Index 1999 is the last bar, which puts nearly all the events ahead of the edited range.
        psp_write16(kScene + MS_FIRST, kBarCount - 1);
        psp_write16(kScene + MS_LAST, kBarCount);
        psp_write8(kScene + MS_SELECTOR, 1);
        psp_write32(kScene + MS_REQUEST, data_progress::globals::PLAY_REQUEST);
        // Every variant's entry gets the same target, so the choice of variant does not change the
        // path taken.
        for (uint32_t k = 0; k < MOD_VARIANTS; ++k) psp_write32(MOD_NOTE_CASES + 4 * k, 0x00028380);
        return true;
    }();
    return ready;
}

void BM_RebuildAtLastBar(benchmark::State& state) {
    if (!guest_ready()) {
        state.SkipWithError("guest memory");
        return;
    }
    for (auto _ : state) {
        psp_cpu.gpr[PSP_A0] = kScene;
        psp_cpu.gpr[PSP_RA] = 0;
        psp_call_from_host(0x00028B58);
        benchmark::DoNotOptimize(psp_read16(kScene + MS_ENTRY_COUNT));
    }
    // Read after the loop, so it is the count left by the last rebuild, not a sum over iterations.
    state.counters["entries"] = psp_read16(kScene + MS_ENTRY_COUNT);
}
BENCHMARK(BM_RebuildAtLastBar)->Unit(benchmark::kMicrosecond);

} // namespace
