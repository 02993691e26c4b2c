// Registration table of the ad-hoc link: every function start, and as
// further entries the job-table, event-table and dispatch-table arms, the
// pieces their functions continue in and the return sequences.
#include "guest/multiplayer/adhoc/adhoc.h"
#include "guest/register.h"

#include <initializer_list>

namespace {

#define AH_FUNC(a) {0x##a, psp_func_##a, false},
#define AH_ENTRY(a) {0x##a, psp_func_##a, true},
const std::initializer_list<PspRecompEntry> k_multiplayer_adhoc_table = {
    AH_LINK_FUNCS(AH_FUNC)
    AH_JOB_FUNCS(AH_FUNC) AH_JOB_ENTRIES(AH_ENTRY)
    AH_MD5_FUNCS(AH_FUNC) AH_MD5_ENTRIES(AH_ENTRY)
    AH_MATCHING_FUNCS(AH_FUNC) AH_MATCHING_ENTRIES(AH_ENTRY)
    AH_SESSION_FUNCS(AH_FUNC) AH_SESSION_ENTRIES(AH_ENTRY)
    AH_LAYER_FUNCS(AH_FUNC) AH_LAYER_ENTRIES(AH_ENTRY)
    AH_DIALOG_FUNCS(AH_FUNC)
};
#undef AH_FUNC
#undef AH_ENTRY

} // namespace

GuestTable guest_multiplayer_adhoc_table() {
    return {"guest/multiplayer/adhoc", k_multiplayer_adhoc_table.begin(), k_multiplayer_adhoc_table.size()};
}
