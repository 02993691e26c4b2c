// Steps the cache, the lookups and the dialogs refuse because their input
// would read or write outside its record or file: each kind is logged once
// and counted.
#include "guest/register.h"
#include "guest/ui/dialogs/dialogs.h"

namespace {
uint32_t g_refused[UI_GUARD_COUNT];
GuestHostState g_state(ui_dialogs_reset);
} // namespace

void ui_guard(UiGuard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("dialogs: %s; step refused\n", what);
}

uint32_t ui_dialogs_guard_count(UiGuard kind) { return g_refused[kind]; }

void ui_dialogs_reset() {
    for (uint32_t& n : g_refused) n = 0;
}
