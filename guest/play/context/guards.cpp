// Steps the play context refuses because their input (disc data, mostly)
// would write past a record or table, or would not end: each kind is logged
// once and counted.
#include "guest/play/context/context.h"
#include "guest/register.h"

namespace {
uint32_t g_refused[PX_GUARD_COUNT];
const GuestHostState k_host_state([] {
    for (uint32_t& n : g_refused) n = 0;
});
} // namespace

void px_guard(PxGuard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("play context: %s; step refused\n", what);
}

uint32_t play_context_guard_count(PxGuard kind) { return g_refused[kind]; }
