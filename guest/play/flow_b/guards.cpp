// Steps flow B refuses because they would write outside their record or
// table, or through a missing object: each kind is logged once and counted.
#include "guest/play/flow_b/flow_b.h"
#include "guest/register.h"

namespace {
uint32_t g_refused[FB_GUARD_COUNT];
const GuestHostState k_host_state([] {
    for (uint32_t& n : g_refused) n = 0;
});
} // namespace

void fb_guard(FbGuard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("play flow B: %s; step refused\n", what);
}

uint32_t flow_b_guard_count(FbGuard kind) { return g_refused[kind]; }
