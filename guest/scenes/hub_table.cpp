// Registration table of the party-map, start-up and menu scenes and their
// refused steps.
#include "guest/register.h"
#include "guest/scenes/hub.h"

#include <initializer_list>

namespace {

uint32_t g_refused[HUB_GUARD_COUNT];
// Zeroing the counts also re-arms the log, because hub_guard prints only while a kind's count is
// 0.
const GuestHostState k_host_state([] {
    for (uint32_t& n : g_refused) n = 0;
});

// The digits form both address and function name: HUB_FUNC(0002D840) would give {0x0002D840,
// psp_func_0002D840, false}.
#define HUB_FUNC(a) {0x##a, psp_func_##a, false},
#define HUB_AT(a) {0x##a, psp_at_##a, true},
const std::initializer_list<PspRecompEntry> k_hub_table = {
#include "guest/scenes/hub_entries.def"
};
#undef HUB_FUNC
#undef HUB_AT

} // namespace

void hub_guard(HubGuard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("scenes/hub: %s\n", what);
}

uint32_t hub_guard_count(HubGuard kind) { return g_refused[kind]; }

GuestTable register_scenes_hub_table() {
    // The pointer stays valid after return because the entries have static storage.
    return {"scenes/hub", k_hub_table.begin(), k_hub_table.size()};
}
