// Steps the ad-hoc link refuses because their input, much of it from
// peers, would reach past its records: each kind is logged once and counted.
#include "guest/multiplayer/adhoc/adhoc.h"
#include "guest/register.h"

namespace {
uint32_t g_refused[AH_GUARD_COUNT];
const GuestHostState k_host_state([] {
    for (uint32_t& n : g_refused) n = 0;
});
} // namespace

void ah_guard(AhGuard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("adhoc: %s; step refused\n", what);
}

uint32_t multiplayer_adhoc_guard_count(AhGuard kind) { return g_refused[kind]; }
