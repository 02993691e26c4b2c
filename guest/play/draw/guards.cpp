// Steps the play-screen code refuses because their input would divide by
// nothing, loop without end or write past its record: each kind is logged
// once and counted.
#include "guest/play/draw/draw.h"
#include "guest/register.h"

namespace {
uint32_t g_refused[PD_GUARD_COUNT];
const GuestHostState k_host_state([] {
    for (uint32_t& n : g_refused) n = 0;
});
} // namespace

void pd_guard(PdGuard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("play draw: %s; step refused\n", what);
}

uint32_t play_draw_guard_count(PdGuard kind) { return g_refused[kind]; }
