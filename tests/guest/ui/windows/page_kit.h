// A bound menu page over the fake layer manager, and the page's per-frame
// work on its slots and counters as the page's update does it (that update
// lives with the list sources), so chains and counts can be run frame by
// frame.
#pragma once

#include "windows_kit.h"
#include "guest/ui/layers/exports.h"

namespace win {

inline uint32_t slot_at(uint32_t i) { return kPage + MP_SLOTS + SLOT_SIZE * i; }
inline uint32_t counter_at(uint32_t i) { return kPage + MP_COUNTERS + COUNTER_SIZE * i; }

// Init and bind with a quiet owner, the layer's current element `anchor`.
inline void make_page(uint32_t arena, uint32_t anchor) {
    plant_manager(anchor);
    kit::fill(kPage, MP_SIZE, 0xA5);
    call(0x40710, {kPage, arena});
    psp_write32(kPage + MP_OWNER, MW_OWNER_QUIET);
    call(0x41068, {kPage, kManager});
    g_log.clear();
}

// The cue-slot advance: a pending slot whose first element has settled
// restarts its follow-up and falls idle.
inline void advance_slots(uint32_t page) {
    const uint32_t m = w32(page + MP_MANAGER);
    auto step = [m](uint32_t slot) {
        if (w32(slot + CS_PENDING) == 0) return;
        kit::set_args({m, psp_s16(h16(slot + CS_FIRST))});
        const auto it = g_settled.find(psp_s16(h16(slot + CS_FIRST)));
        if (it != g_settled.end() && it->second == 0) return;
        g_log.push_back({ui_layers::RESTART_ELEMENT, {m, psp_s16(h16(slot + CS_NEXT)), w32(slot + CS_FLAG)}, 0, 0});
        psp_write32(slot + CS_PENDING, 0);
    };
    if (w32(page + MP_SLOTS_USED))
        for (uint32_t i = 0; i < FIXED_SLOTS; ++i) step(page + MP_SLOTS + SLOT_SIZE * i);
    if (const uint32_t dyn = w32(page + MP_DYN_SLOTS))
        for (int32_t i = 0; i < (int16_t)h16(page + MP_DYN_COUNT); ++i) step(dyn + SLOT_SIZE * (uint32_t)i);
}

// The counting of one frame; true when the tick sound played.
inline bool count_frame(uint32_t page) {
    if (w32(page + MP_MANAGER) == 0 || w32(page + MP_COUNTING) == 0) return false;
    bool counted = false;
    for (uint32_t i = 0; i < COUNTERS; ++i) {
        const uint32_t k = page + MP_COUNTERS + COUNTER_SIZE * i;
        if (w32(k + NC_STATE) != NC_COUNTING) continue;
        const int8_t frames = (int8_t)(psp_read8(k + NC_FRAMES) + 1);
        psp_write8(k + NC_FRAMES, (uint8_t)frames);
        counted = true;
        if ((int8_t)psp_read8(k + NC_INTERVAL) > frames) continue;
        psp_write8(k + NC_FRAMES, 0);
        const int32_t step = (int32_t)w32(k + NC_STEP), target = (int32_t)w32(k + NC_TARGET);
        const int32_t shown = (int32_t)w32(k + NC_SHOWN) + step;
        psp_write32(k + NC_SHOWN, (uint32_t)shown);
        if (!((step > 0 && shown < target) || (step <= 0 && target < shown))) {
            psp_write32(k + NC_SHOWN, (uint32_t)target);
            psp_write32(k + NC_STATE, NC_SETTLED);
        }
        call(0x41404, {page, i});
    }
    if (!counted) return false;
    const int16_t tick = (int16_t)h16(page + MP_TICK);
    if (tick > 0) {
        psp_write16(page + MP_TICK, (uint16_t)(tick - 1));
        return false;
    }
    psp_write16(page + MP_TICK, 5);
    return true;
}

} // namespace win
