// Steps the progress model refuses because their input would write past
// its record or table: each kind is logged once and counted.
#include "guest/data/progress/progress.h"
#include "guest/register.h"

namespace {
uint32_t g_refused[PG_GUARD_COUNT];
const GuestHostState k_host_state([] {
    for (uint32_t& n : g_refused) n = 0;
});
} // namespace

void pg_guard(PgGuard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("progress: %s; step refused\n", what);
}

uint32_t data_progress_guard_count(PgGuard kind) { return g_refused[kind]; }
