// Steps flow A refuses because they would write outside their record or
// table: each kind is logged once and counted.
#include "guest/play/flow_a/flow_a.h"
#include "guest/register.h"

namespace {
uint32_t g_refused[FA_GUARD_COUNT];
const GuestHostState k_host_state([] {
    for (uint32_t& n : g_refused) n = 0;
});
} // namespace

void fa_guard(FaGuard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("play flow A: %s; step refused\n", what);
}

uint32_t flow_a_guard_count(FaGuard kind) { return g_refused[kind]; }
