// Steps the page, its counters and the message window refuse because their
// input would write outside its record or read through address 0: each kind
// is logged once and counted.
#include "guest/register.h"
#include "guest/ui/windows/windows.h"

namespace {
uint32_t g_refused[MW_GUARD_COUNT];
void reset() {
    for (uint32_t& n : g_refused) n = 0;
}
GuestHostState g_state(reset);
} // namespace

void mw_guard(MwGuard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("windows: %s; step refused\n", what);
}

uint32_t ui_windows_guard_count(MwGuard kind) { return g_refused[kind]; }
