// Registration table of the party map view.
#include "guest/partymap/view/view.h"
#include "guest/register.h"

#include <initializer_list>

namespace {

#define MV_FN(a) {0x##a, psp_func_##a, false},
#define MV_AT(a) {0x##a, psp_at_##a, true},

const std::initializer_list<PspRecompEntry> k_partymap_view_table = {
    MV_FN(0009F098) MV_FN(0009F0EC) MV_FN(0009F1B4) MV_FN(0009F4D8)
    MV_OBJECT_ENTRIES(MV_AT)
};

} // namespace

GuestTable guest_partymap_view_table() {
    return {"partymap/view", k_partymap_view_table.begin(), k_partymap_view_table.size()};
}
