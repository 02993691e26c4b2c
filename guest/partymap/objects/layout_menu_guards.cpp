// The refusal counts of the display set-up and the map menu: logged once
// per kind with the directory's prefix, cleared with the guest state.
#include "guest/partymap/objects/objects.h"
#include "guest/register.h"

namespace {

uint32_t g_setup_refused[pmo::ds::GUARD_COUNT];
uint32_t g_unbuilt = 0;
const GuestHostState k_host_state([] {
    for (uint32_t& n : g_setup_refused) n = 0;
    g_unbuilt = 0;
});

} // namespace

void pmo::ds::guard(Guard g, const char* what) {
    if (g_setup_refused[g]++ == 0) psp_log("partymap objects: %s\n", what);
}
uint32_t pmo::ds::guard_count(Guard g) { return g_setup_refused[g]; }

void pmo::mm::refuse_unbuilt(const char* what) {
    if (g_unbuilt++ == 0) psp_log("partymap objects: %s\n", what);
}
uint32_t pmo::mm::unbuilt_count() { return g_unbuilt; }
