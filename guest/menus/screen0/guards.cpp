// The steps the screen refuses because their input would index past its
// 102-entry tab arrays or read through a missing item: each refusal is
// logged once and counted.
#include "guest/menus/screen0/screen0.h"
#include "guest/register.h"

namespace {
uint32_t g_refused[SC0_GUARD_COUNT];
const GuestHostState k_host_state([] {
    for (uint32_t& n : g_refused) n = 0;
});
} // namespace

void sc0_guard(Sc0Guard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("menu screen 0: %s; step refused\n", what);
}

uint32_t sc0_guard_count(Sc0Guard kind) { return g_refused[kind]; }
