// Steps of the slot-6 screen that would read or write through a missing
// object or outside its record: each kind is logged once and counted.
#include "guest/menus/screen6/screen.h"
#include "guest/register.h"

namespace {
uint32_t g_refused[MS6_GUARD_KINDS];
GuestHostState g_state(ms6_guards_reset);
} // namespace

void ms6_guard(Ms6Guard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("screen6: %s; step refused\n", what);
}

uint32_t ms6_guard_count(Ms6Guard kind) { return g_refused[kind]; }

void ms6_guards_reset() {
    for (uint32_t& n : g_refused) n = 0;
}
