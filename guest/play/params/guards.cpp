// Steps the play parameter code refuses because they would write through
// address 0 or hand the stream player a cut name: each kind is logged once
// and counted.
#include "guest/play/params/params.h"
#include "guest/register.h"

namespace {
uint32_t g_refused[PP_GUARD_COUNT];
const GuestHostState k_host_state([] {
    for (uint32_t& n : g_refused) n = 0;
});
} // namespace

void pp_guard(PpGuard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("play params: %s; step refused\n", what);
}

uint32_t play_params_guard_count(PpGuard kind) { return g_refused[kind]; }
