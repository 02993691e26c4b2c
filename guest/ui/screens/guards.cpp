// Steps of the screen side that would read or write outside a table, through
// an empty slot or a missing object: each kind is logged once and counted.
#include "guest/register.h"
#include "guest/ui/screens/screens.h"

namespace {
uint32_t g_refused[SCR_GUARD_KINDS];
GuestHostState g_state(scr_guards_reset);
} // namespace

void scr_guard(ScrGuard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("screens: %s; step refused\n", what);
}

uint32_t scr_guard_count(ScrGuard kind) { return g_refused[kind]; }

void scr_guards_reset() {
    for (uint32_t& n : g_refused) n = 0;
}
