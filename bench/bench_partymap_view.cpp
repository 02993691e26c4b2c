// One party-map frame of the map object with all 80 event objects in use:
// the movement step (a move always under way, so the window is placed every
// frame and a completion with its reveal every 17th), the event-object pass
// over the 80 objects, the map's update with the tile refresh, and the
// layered draw. Callees of other directories are stand-ins at their
// addresses that return at once. The aim is well under 0.2 ms.
#include "guest/partymap/view/view.h"
#include "guest/register.h"
#include "runtime/memory.h"
#include "guest/data/progress/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/script/exports.h"

#include <benchmark/benchmark.h>

namespace {

using namespace mv;

constexpr uint32_t kMo = 0x08A00000, kGrid = 0x08A10000, kTable = 0x08A20000, kPics = 0x08B00000;

uint64_t g_handled = 0, g_updated = 0;

void ret() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (psp_ra_is_jump(ra)) psp_dispatch(ra);
}
void zero() {
    psp_cpu.gpr[PSP_V0] = 0;
    ret();
}
// The kind handler leaves the tile's code as it is.
void handler() {
    ++g_handled;
    psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A2];
    ret();
}

bool guest_ready() {
    static const bool ready = [] {
        if (psp_mem_init() != 0 || psp_mem_map_module(0, 0x3000000) != 0) return false;
        psp_cpu_reset();
        psp_cpu.gpr[PSP_SP] = 0x08F00000;
        const GuestTable t = guest_partymap_view_table();
        if (psp_register_table(t.rows, t.count) != 0) return false;
        psp_register(partymap_objects::EVENT_LAYOUT, [] {
            ++g_updated;
            ret();
        });
        for (uint32_t a : {CELL_ANIMATION, partymap_objects::EVENT_DISPLAY_SETUP, gfx_bundles::UPDATE,
                           gfx_bundles::DRAW, partymap_objects::EVENT_UPDATE_HOOK,
                           partymap_objects::EVENT_DRAW_HOOK, partymap_objects::AVATAR_CUE_STEP, SLIDE_RIGHT,
                           SLIDE_LEFT, SLIDE_DOWN, SLIDE_UP})
            psp_register(a, ret);
        psp_register(script::ANY_SCRIPT_RUNNING, zero);
        psp_register(data_progress::TEST_FLAG, zero);
        psp_register(partymap_objects::EVENT_DISPATCH_KIND, handler);
        // A 64 x 64 map of path tiles with events, every tile revealed.
        psp_write16(kGrid + GRID_WIDTH, 64);
        psp_write16(kGrid + GRID_HEIGHT, 64);
        for (uint32_t c = 0; c < 64 * 64; ++c) {
            psp_write16(kGrid + 8 + 4 * c, (c % 3) ? 0x4081 : 0x4001);
            psp_write16(kGrid + 10 + 4 * c, 1 + c % 9);
        }
        for (uint32_t k = 0; k < 10; ++k) psp_write16(kTable + 8 * k, 0x8000 | (k == 5 ? 23 : k));
        psp_write32(kMo + GRID, kGrid);
        psp_write32(kMo + EVENT_TABLE, kTable);
        for (uint32_t i = 0; i < 5; ++i) psp_write32(kMo + MAP_ARC + 4 * i, 0x08C00000 + 0x1000 * i);
        // Every window cell has both pictures; half of them have played out.
        for (uint32_t wr = 0; wr < WIN_ROWS; ++wr)
            for (uint32_t wc = 0; wc < WIN_COLS; ++wc) {
                const uint32_t cell = kMo + WINDOW + WIN_ROW * wr + WIN_CELL * wc;
                const uint32_t pic = kPics + 1024 * (WIN_COLS * wr + wc);
                psp_write32(cell + WC_OVERLAY, pic + 512);
                psp_write32(cell + WC_BASE, pic);
                psp_write32(pic + 432, 64);
                psp_write32(pic + 436, (wc + wr) % 2 ? 64 : 0);
            }
        // 80 objects in use spread over the window; one stands on the party's tile.
        for (uint32_t i = 0; i < SLOT_COUNT; ++i) {
            const uint32_t obj = kMo + SLOTS + partymap_objects::map_event_object::SIZE * i;
            const uint32_t wc = i % WIN_COLS, wr = (i / WIN_COLS) % WIN_ROWS;
            psp_write32(obj + partymap_objects::map_event_object::ANCHOR, kPics + 1024 * (WIN_COLS * wr + wc));
            psp_write32(obj + partymap_objects::map_event_object::FLAGS, 0);
            psp_write8(obj + partymap_objects::map_event_object::IN_USE, 1);
        }
        psp_write32(kMo + SLOTS + partymap_objects::map_event_object::ANCHOR, kPics + 1024 * (WIN_COLS * 6 + 6));
        psp_write_f32(kMo + CAM_X, 20.0f);
        psp_write_f32(kMo + CAM_Y, 20.0f);
        psp_write_f32(kMo + ORG_X, 20.0f);
        psp_write_f32(kMo + ORG_Y, 20.0f);
        psp_write_f32(kMo + WIN_X, 14.0f);
        psp_write_f32(kMo + WIN_Y, 14.0f);
        return true;
    }();
    return ready;
}

void call(uint32_t address, uint32_t a0, uint32_t a1 = 0, uint32_t a2 = 0) {
    psp_set_args(a0, a1, a2);
    psp_cpu.gpr[PSP_RA] = 0;
    psp_call_from_host(address);
}

void BM_PartyMapFrame80Objects(benchmark::State& state) {
    if (!guest_ready()) {
        state.SkipWithError("guest memory");
        return;
    }
    for (auto _ : state) {
        // At rest the next move starts: back and forth between two columns.
        if (psp_read32(kMo + CAM_X) == psp_read32(kMo + ORG_X))
            psp_write_f32(kMo + ORG_X, psp_read_f32(kMo + CAM_X) == 20.0f ? 21.0f : 20.0f);
        call(0xA0F18, kMo, 1, 0x08D00000);
        call(0xA10E0, kMo);
        call(0xA1178, kMo);
    }
    const double frames = (double)state.iterations();
    state.counters["handlers_per_frame"] = (double)g_handled / frames;
    state.counters["updates_per_frame"] = (double)g_updated / frames;
    g_handled = g_updated = 0;
}
BENCHMARK(BM_PartyMapFrame80Objects)->Unit(benchmark::kMicrosecond);

} // namespace
