// Steps the layered scene refuses because their input would write through
// a missing table or read past one: each kind is logged once and counted.
#include "guest/register.h"
#include "guest/scenes/layered.h"

namespace {
uint32_t g_refused[LAY_GUARD_COUNT];
const GuestHostState k_host_state([] {
    for (uint32_t& n : g_refused) n = 0;
});
} // namespace

void lay_guard(LayGuard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("layered scene: %s; step refused\n", what);
}

uint32_t layered_guard_count(LayGuard kind) { return g_refused[kind]; }
