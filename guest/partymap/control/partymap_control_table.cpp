// Registration table of the party map's control layer, and its count of
// refused steps.
#include "guest/partymap/control/control.h"
#include "guest/partymap/control/manager.h"
#include "guest/register.h"

#include <initializer_list>

namespace {

uint32_t g_refused[pmc::GUARD_COUNT];
// Zeroing the counts also lets each guard log its message once more.
const GuestHostState k_host_state([] {
    for (uint32_t& n : g_refused) n = 0;
});

// The digits are pasted into both the address and the function name: 0009CF30 gives {0x0009CF30,
// psp_func_0009CF30, false}. The trailing comma is part of the macro, so entries are listed
// without separators.
#define PMC_FN(a) {0x##a, psp_func_##a, false},
#define PMC_LABEL(a) {0x##a, psp_at_##a, true},

const std::initializer_list<PspRecompEntry> k_partymap_control_table = {
    PMC_FN(0009CF30) PMC_FN(0009D05C) PMC_FN(0009CF70) PMC_FN(0009D00C) PMC_FN(0009D1E0) PMC_FN(0009D5B0)
    PMC_FN(0009DBC0) PMC_FN(0009DBF8) PMC_FN(0009E32C) PMC_FN(0009D5D0) PMC_LABEL(0009D774) PMC_FN(0009D8C8)
    PMC_FN(0009DA0C) PMC_FN(0009D328) PMC_FN(0009D510) PMC_FN(0009DC38)
    PMC_FN(0009E664) PMC_FN(0009E708) PMC_FN(0009E8FC)
    PMC_FN(0009DC84) PMC_FN(0009DD04) PMC_FN(0009DD88) PMC_FN(0009DDA0) PMC_FN(0009DDFC) PMC_FN(0009DE18)
    PMC_FN(0009DFA8) PMC_FN(0009E078) PMC_FN(0009DFE4) PMC_FN(0009E090) PMC_FN(0009E0E4) PMC_FN(0009E1B8)
    PMC_FN(0009E278) PMC_FN(0009E234) PMC_FN(0009E304)
    // The manager and its state steps.
    PMC_FN(0009C6E4) PMC_FN(0009C808) PMC_FN(0009C708) PMC_FN(0009C7B8) PMC_FN(0009CEB8) PMC_FN(0009CF04)
    PMC_FN(0009C964) PMC_FN(0009CAF8) PMC_FN(0009CB28)
    PMC_FN(0009CB6C) PMC_FN(0009C99C) PMC_FN(0009C9E4) PMC_FN(0009CA2C) PMC_FN(0009CBEC) PMC_FN(0009CC38)
    PMC_FN(0009CC54) PMC_FN(0009CC70) PMC_FN(0009CC8C) PMC_FN(0009CD64) PMC_FN(0009CE24) PMC_FN(0009CE80)
};

} // namespace

void pmc::guard(Guard g, const char* what) {
    // Counts every refusal but logs only the first per guard. Callers sharing a guard share its
    // count, so once one has logged, another's different text is not printed.
    if (g_refused[g]++ == 0) psp_log("partymap control: %s\n", what);
}
uint32_t pmc::guard_count(Guard g) { return g_refused[g]; }

GuestTable guest_partymap_control_table() {
    // Hands out a pointer into the list, which stays valid because the list has static storage.
    return {"partymap/control", k_partymap_control_table.begin(), k_partymap_control_table.size()};
}
