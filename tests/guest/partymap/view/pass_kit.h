// Fixture of the path, event, camera, pan and placement tests: a 10 x 8
// grid record (with cells past its end holding a marker tile, so a read
// outside the map shows), an event table, an empty window and free slots,
// and recording fakes of every callee outside these functions.
#pragma once

#include "view_kit.h"
#include "guest/data/progress/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/script/exports.h"

#include <set>
#include <vector>

namespace pk {

using namespace mv;
using vk::kMo;

constexpr uint32_t kGrid = 0x08B10000, kTable = 0x08B30000, kPics = 0x08C00000;
constexpr uint32_t kW = 10, kH = 8;
// What a cell outside the map would read.
constexpr uint16_t kOutside = 0x0185;

struct PassTest : vk::ViewTest {
    std::set<uint32_t> flags_set; // progress flags that are set
    uint32_t script_running = 0;

    void SetUp() override {
        vk::ViewTest::SetUp();
        for (uint32_t a : {CELL_ANIMATION, partymap_objects::EVENT_LAYOUT, partymap_objects::EVENT_DISPLAY_SETUP,
                           partymap_objects::EVENT_START, partymap_objects::EVENT_CHANGE_NUMBER,
                           gfx_display::UPDATE_OBJECT, FILL_CELL,
                           WINDOW_RELEASE, SLIDE_RIGHT, SLIDE_LEFT, SLIDE_DOWN, SLIDE_UP, TILE_REFRESH,
                           gfx_bundles::UPDATE, partymap_objects::EVENT_UPDATE_HOOK, partymap_objects::AVATAR_CUE_STEP})
            rk::answer(a, [](const rk::Call&) { return 0u; });
        rk::answer(data_progress::TEST_FLAG,
                   [this](const rk::Call& c) { return flags_set.count(c.args[1]) ? 1u : 0u; });
        rk::answer(script::ANY_SCRIPT_RUNNING, [this](const rk::Call&) { return script_running; });
        kit::fill(kGrid, 8 + 4 * GRID_MAX_CELLS, 0);
        for (uint32_t i = kW * kH; i < kW * kH + 64; ++i) kit::plant16(kGrid + 8 + 4 * i, {kOutside});
        kit::plant16(kGrid + GRID_WIDTH, {(uint16_t)kW, (uint16_t)kH});
        kit::fill(kTable, 8 * 1000, 0);
        kit::plant32(kMo + GRID, {kGrid, kTable});
        kit::fill(kMo + WINDOW, WIN_ROWS * WIN_ROW, 0);
        for (uint32_t i = 0; i < SLOT_COUNT; ++i) psp_write8(slot(i) + partymap_objects::map_event_object::IN_USE, 0);
        kit::plant32(kMo + FLAGS, {0});
        kit::plant32(kMo + MAP_ARC, {0x09100000, 0x09110000, 0x09120000, 0x09130000, 0x08B40000});
        kit::plant_f32(kMo + CAM_X, {4, 3, 0, 0, 0, 0, 4, 3, -2, -3});
        kit::plant32(kMo + SCROLL_FRAMES, {0});
        psp_write8(kMo + MAP_NUMBER, 2);
    }

    static uint32_t slot(uint32_t i) { return kMo + SLOTS + partymap_objects::map_event_object::SIZE * i; }
    static uint32_t cell(uint32_t c, uint32_t r) { return kGrid + 8 + 4 * (r * kW + c); }
    static uint16_t tile(uint32_t c, uint32_t r) { return (uint16_t)psp_read16(cell(c, r)); }
    static uint16_t code(uint32_t c, uint32_t r) { return (uint16_t)psp_read16(cell(c, r) + 2); }
    static void set_tile(uint32_t c, uint32_t r, uint16_t w, uint16_t e = 0) { kit::plant16(cell(c, r), {w, e}); }
    static uint32_t wcell(uint32_t wc, uint32_t wr) { return kMo + WINDOW + WIN_ROW * wr + WIN_CELL * wc; }
    static uint32_t pic(uint32_t wc, uint32_t wr) { return kPics + 512 * (WIN_COLS * wr + wc); }
    // An event record: kind word, parameter word, second code, follow-up code.
    static void record(uint32_t code, uint16_t kind, uint16_t param, uint16_t second, uint16_t follow) {
        kit::plant16(kTable + 8 * (code % 1000), {kind, param, second, follow});
    }
    static float fl(uint32_t f) { return psp_read_f32(kMo + f); }
    static uint32_t u32(uint32_t f) { return psp_read32(kMo + f); }
};

// A piece reached by a jump runs in its function's frame: the frame of
// `size` bytes is laid out below the stack top with markers for the saved
// s0.. (from `save_at`) and ra 0, and sp points at it. Set the piece's
// registers, then run_piece; afterwards the epilogue must have put the
// markers back and popped the frame.
inline uint32_t piece_frame(uint32_t size, uint32_t save_at, int saved, uint32_t ra_at) {
    const uint32_t sp = kit::kStackTop - size;
    for (int i = 0; i < saved; ++i) psp_write32(sp + save_at + 4u * (uint32_t)i, 0x5A000000u + (uint32_t)(PSP_S0 + i));
    psp_write32(sp + ra_at, 0);
    psp_cpu.gpr[PSP_SP] = sp;
    return sp;
}
inline void run_piece(uint32_t entry, int saved) {
    psp_cpu.gpr[PSP_RA] = 0;
    psp_call_from_host(entry);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop) << std::hex << entry;
    for (int i = 0; i < saved; ++i) EXPECT_EQ(psp_cpu.gpr[PSP_S0 + i], 0x5A000000u + (uint32_t)(PSP_S0 + i)) << i;
    EXPECT_EQ(psp_cpu.unwind, 0u);
}

} // namespace pk
