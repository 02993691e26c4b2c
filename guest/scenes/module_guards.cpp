// Steps the bar-range preview refuses because their input would write
// through a missing object or past a table, and the bound of its chart
// walks: each refusal is logged once and counted.
#include "guest/register.h"
#include "guest/scenes/module.h"

namespace {
uint32_t g_refused[MOD_GUARD_COUNT];
const GuestHostState k_host_state([] {
    for (uint32_t& n : g_refused) n = 0;
});
} // namespace

void mod_guard(ModGuard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("module scene: %s; step refused\n", what);
}

uint32_t module_scene_guard_count(ModGuard kind) { return g_refused[kind]; }

// The summary counts notes only on its twelve lane counters, and the kinds
// 2 to 8, 10 and 11; the end event is the last event it counts.
ModWalk::ModWalk(uint32_t scene) : left(0) {
    for (uint32_t k = 0; k < play_context::chart_timeline::COUNTER_WORDS; ++k)
        left += psp_read32(scene + MS_CHART + play_context::chart_timeline::NOTES + 4 * k);
}

bool ModWalk::next(uint32_t event) {
    if (left == 0) {
        mod_guard(MOD_GUARD_EVENT_COUNT, "a chart walk past the chart's counted events");
        return false;
    }
    const uint32_t kind = psp_read8(event + PE_KIND);
    const bool counted = kind == EV_NOTE ? psp_read8(event + PE_LANE) < PLAY_LANE_SLOTS
                                         : (kind >= 2 && kind <= 8) || kind == 10 || kind == 11;
    if (counted) --left;
    return true;
}

MOD_PIECES(MOD_PIECE)
MOD_PIECE_LABELS(MOD_PIECE_LABEL)
