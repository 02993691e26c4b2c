// Registration table of the party map's overview overlay, and its count of
// refused steps.
#include "guest/partymap/effects/effects.h"
#include "guest/register.h"

#include <initializer_list>

namespace {

// Indexed directly by the Guard value, so a value of GUARD_COUNT or above would write past the
// array.
uint32_t g_refused[ovw::GUARD_COUNT];
const GuestHostState k_host_state([] {
    for (uint32_t& n : g_refused) n = 0;
});

// Pastes the same digits into the guest address and the function name, so a row cannot pair an
// address with another address's function.
#define OVW_FN(a) {0x##a, psp_func_##a, false},

const std::initializer_list<PspRecompEntry> k_partymap_effects_table = {
    OVW_FN(000B1080) OVW_FN(000B10C0) OVW_FN(000B10E4) OVW_FN(000B1134) OVW_FN(000B1374)
    OVW_FN(000B11E4) OVW_FN(000B2868) OVW_FN(000B2808) OVW_FN(000B13BC)
    OVW_FN(000B1548) OVW_FN(000B15DC) OVW_FN(000B1A94) OVW_FN(000B1B28) OVW_FN(000B1E7C) OVW_FN(000B1F60)
    OVW_STRIP_PIECES(OVW_FN)
};

} // namespace

// The count is tested before it is raised, so only the first refusal of a kind is logged; later
// ones just count.
void ovw::guard(Guard g, const char* what) {
    if (g_refused[g]++ == 0) psp_log("partymap effects: %s\n", what);
}
uint32_t ovw::guard_count(Guard g) { return g_refused[g]; }

GuestTable guest_partymap_effects_table() {
    return {"partymap/effects", k_partymap_effects_table.begin(), k_partymap_effects_table.size()};
}
