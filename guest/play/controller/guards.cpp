// Steps the play controller refuses because their input would write through
// a missing object or past a record: each kind is logged once and counted.
#include "guest/play/controller/controller.h"
#include "guest/register.h"

namespace {
uint32_t g_refused[CTL_GUARD_COUNT];
const GuestHostState k_host_state([] {
    for (uint32_t& n : g_refused) n = 0;
});
} // namespace

void ctl_guard(CtlGuard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("play controller: %s; step refused\n", what);
}

uint32_t play_controller_guard_count(CtlGuard kind) { return g_refused[kind]; }
