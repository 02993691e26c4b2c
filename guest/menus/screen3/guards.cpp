// Steps of menu screen 3 that would write outside its records:
// each kind is logged once and counted.
#include "guest/menus/screen3/screen3.h"
#include "guest/register.h"

namespace {
uint32_t g_refused[M3_GUARD_KINDS];
void reset() {
    for (uint32_t& n : g_refused) n = 0;
}
GuestHostState g_state(reset);
} // namespace

void m3_guard(M3Guard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("menus/screen3: %s; step refused\n", what);
}

uint32_t m3_guard_count(M3Guard kind) { return g_refused[kind]; }
