// Steps of menu screen 5 that would write past a list or show an element
// that does not exist: each kind is logged once and counted.
#include "guest/register.h"
#include "guest/menus/screen5/screen5.h"

namespace {
uint32_t g_refused[MS5_GUARD_KINDS];
GuestHostState g_state(ms5_guards_reset);
} // namespace

void ms5_guard(Ms5Guard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("screen5: %s; step refused\n", what);
}

uint32_t ms5_guard_count(Ms5Guard kind) { return g_refused[kind]; }

void ms5_guards_reset() {
    for (uint32_t& n : g_refused) n = 0;
}
