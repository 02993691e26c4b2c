// Steps the lane code refuses because their input would write outside its
// record or through address 0: each kind is logged once and counted.
#include "guest/play/lanes/lanes.h"
#include "guest/register.h"

namespace {
uint32_t g_refused[LN_GUARD_COUNT];
void reset() {
    for (uint32_t& n : g_refused) n = 0;
}
GuestHostState g_state(reset);
} // namespace

void ln_guard(LnGuard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("lanes: %s; step refused\n", what);
}

uint32_t play_lanes_guard_count(LnGuard kind) { return g_refused[kind]; }
