// Steps of the name-entry screen that would write past a field or a buffer:
// each kind is logged once and counted.
#include "guest/menus/name_entry/name_entry.h"
#include "guest/register.h"

namespace {
uint32_t g_refused[NE_GUARD_KINDS];
void reset() {
    for (uint32_t& n : g_refused) n = 0;
}
GuestHostState g_state(reset);
} // namespace

void ne_guard(NeGuard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("menus/name_entry: %s; step refused\n", what);
}

uint32_t ne_guard_count(NeGuard kind) { return g_refused[kind]; }
