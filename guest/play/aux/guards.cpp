// Steps the play auxiliary objects refuse because they would write outside
// their record or table, or through address 0: each kind is logged once
// and counted.
#include "guest/play/aux/aux.h"
#include "guest/register.h"

namespace {
uint32_t g_refused[AX_GUARD_COUNT];
const GuestHostState k_host_state([] {
    for (uint32_t& n : g_refused) n = 0;
});
} // namespace

void ax_guard(AxGuard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("play aux: %s; step refused\n", what);
}

uint32_t play_aux_guard_count(AxGuard kind) { return g_refused[kind]; }
