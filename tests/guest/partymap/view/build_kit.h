// Shared by the tests of the loading, the background, the tile window and
// the slides: a grid record, the tile-code tables, and fakes of the
// display objects that hand out pictures from a pool and note on each its
// element and layer.
#pragma once

#include "view_kit.h"
#include "guest/gfx/display/exports.h"
#include "guest/inline/exports.h"
#include "guest/partymap/objects/exports.h"

#include <vector>

namespace bk {

constexpr uint32_t kGrid = 0x08B10000, kTable = 0x08B30000, kPics = 0x08C00000, kBundle = 0x08B50000;
constexpr uint32_t kPicSize = 512, kPicCount = 2048;

inline uint32_t g_next_pic = 0;

inline uint32_t cell(uint32_t wc, uint32_t wr) { return mv::window_cell(vk::kMo, wc, wr); }
inline uint32_t map_cell(uint32_t c, uint32_t r, uint32_t width) { return kGrid + 8 + 4 * (r * width + c); }

// Tile codes with their base and overlay elements (a negative overlay: none).
struct TileEntry {
    uint16_t code;
    int16_t base, overlay;
};
inline void tile_table(const std::vector<TileEntry>& rows) {
    for (size_t k = 0; k < rows.size(); ++k) {
        kit::plant16(mv::TILE_CODES + 2 * (uint32_t)k, {rows[k].code});
        kit::plant16(mv::TILE_BASE + 2 * (uint32_t)k, {(uint16_t)rows[k].base});
        kit::plant16(mv::TILE_OVERLAY + 2 * (uint32_t)k, {(uint16_t)rows[k].overlay});
    }
    kit::plant16(mv::TILE_CODES + 2 * (uint32_t)rows.size(), {0});
}

// A fake that keeps a2 and t0 across the call, as the shared word store and
// flag-bit helpers do, and does their work.
inline void helpers() {
    kit::fake(inlined::STORE_WORD, 0, [] {
        rk::record(inlined::STORE_WORD);
        psp_write32(psp_cpu.gpr[PSP_A0], psp_cpu.gpr[PSP_A1]);
        psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A0];
    });
    kit::fake(inlined::SET_FLAGS32, 0, [] {
        rk::record(inlined::SET_FLAGS32);
        uint32_t* r = psp_cpu.gpr;
        const uint32_t w = psp_read32(r[PSP_A0]);
        psp_write32(r[PSP_A0], r[PSP_A2] ? (w | r[PSP_A1]) : (w & ~r[PSP_A1]));
        r[PSP_A3] = 0xDEAD0007u;
        r[PSP_A2] = 0xDEAD0006u;
    });
}

// Pictures from a pool: creation notes the element and layer on the new
// picture; 0 once `g_no_pictures` is set.
inline bool g_no_pictures = false;
inline void pictures() {
    g_next_pic = 0;
    g_no_pictures = false;
    rk::answer(gfx_display::CREATE_OBJECT, [](const rk::Call& c) -> uint32_t {
        if (g_no_pictures || g_next_pic == kPicCount) return 0;
        const uint32_t pic = kPics + kPicSize * g_next_pic++;
        psp_write16(pic + gfx_display::display_object::ENTRY, c.args[2]);
        psp_write16(pic + gfx_display::display_object::LAYER, c.args[3]);
        psp_write16(pic + 64, 0);
        psp_write16(pic + 124, 0x4000);
        return pic;
    });
    rk::answer(gfx_display::UNLINK_OBJECT, [](const rk::Call&) { return 0u; });
    rk::answer(partymap_objects::EVENT_DISPLAY_SETUP, [](const rk::Call&) { return 0u; });
}

struct BuildTest : vk::ViewTest {
    void SetUp() override {
        vk::ViewTest::SetUp();
        helpers();
        pictures();
        kit::fill(kGrid, 8 + 4 * mv::GRID_MAX_CELLS, 0);
        kit::plant32(vk::kMo + mv::GRID, {kGrid});
        kit::plant32(vk::kMo + mv::MAP_ARC, {kBundle});
        kit::plant32(vk::kMo + mv::EVENT_TABLE, {kTable});
        kit::fill(kTable, 8 * 1000, 0);
        psp_write8(vk::kMo + mv::MAP_NUMBER, 0);
        kit::fill(vk::kMo + mv::WINDOW, 12 * 208, 0);
        for (uint32_t i = 0; i < mv::SLOT_COUNT; ++i)
            psp_write8(vk::kMo + mv::SLOTS + partymap_objects::map_event_object::SIZE * i +
                           partymap_objects::map_event_object::IN_USE,
                       0);
    }
    static void grid(uint16_t w, uint16_t h) { kit::plant16(kGrid + mv::GRID_WIDTH, {w, h}); }
    static uint32_t slots_in_use() {
        uint32_t n = 0;
        for (uint32_t i = 0; i < mv::SLOT_COUNT; ++i)
            n += psp_read8(vk::kMo + mv::SLOTS + partymap_objects::map_event_object::SIZE * i +
                           partymap_objects::map_event_object::IN_USE) != 0;
        return n;
    }
};

} // namespace bk
