// Registration table of the party map view.
#include "guest/partymap/view/view.h"
#include "guest/register.h"

#include <initializer_list>

namespace {

uint32_t g_refused[mv::GUARD_COUNT];
const GuestHostState k_host_state([] {
    for (uint32_t& n : g_refused) n = 0;
});

#define MV_FN(a) {0x##a, psp_func_##a, false},
#define MV_AT(a) {0x##a, psp_at_##a, true},

const std::initializer_list<PspRecompEntry> k_partymap_view_table = {
    MV_FN(0009F098) MV_FN(0009F0EC) MV_FN(0009F1B4) MV_FN(0009F4D8)
    MV_FN(0009E964) MV_FN(0009EA30) MV_FN(0009EA18)
    MV_OBJECT_ENTRIES(MV_AT)
    MV_QUERY_ENTRIES(MV_AT)
    MV_FN(0009F520) MV_FN(000A02F0) MV_FN(000A07B0) MV_FN(000A0958) MV_FN(000A096C) MV_FN(000A09A0)
    MV_FN(000A09F4) MV_FN(000A09F8)
    MV_SCROLL_ENTRIES(MV_AT)
    MV_FN(000A10E0) MV_FN(000A112C) MV_FN(000A1178) MV_FN(000A11F8)
    MV_FRAME_ENTRIES(MV_AT)
    MV_FN(000A0F7C) MV_FN(000A0FA8) MV_FN(000A0FE0) MV_FN(000A10AC) MV_FN(000A10B0)
    MV_REFRESH_ENTRIES(MV_AT)
    MV_FN(000A0F18) MV_FN(000A0A10)
    MV_MOVE_ENTRIES(MV_AT)
    MV_FN(0009F688) MV_FN(0009F6AC) MV_FN(0009F5B8)
    MV_SLOT_ENTRIES(MV_AT)
    // Loading and build, background, tile window, scroll-direction variants.
    MV_FN(0009F224) MV_FN(0009F45C) MV_FN(0009F464) MV_FN(000A12A0) MV_FN(000A1418) MV_FN(000A142C)
    MV_FN(000A1484) MV_FN(000A149C) MV_FN(000A14BC) MV_FN(000A14C0) MV_FN(000A14D8)
    MV_BUILD_ENTRIES(MV_AT)
    MV_FN(0009EAC8) MV_FN(0009EAF8) MV_FN(0009EB38) MV_FN(0009EB88) MV_FN(0009ECD8) MV_FN(0009EBD4)
    MV_FN(0009EC94) MV_FN(0009ECB0) MV_FN(0009EE54) MV_FN(0009EEE4) MV_FN(0009EF80) MV_FN(0009EFE8)
    MV_FN(0009F008)
    MV_BACKGROUND_ENTRIES(MV_AT)
    MV_FN(0009FA40) MV_FN(0009FB70) MV_FN(0009F800) MV_FN(0009F5FC) MV_FN(0009F678) MV_FN(0009F72C)
    MV_FN(000A1238) MV_FN(000A1258) MV_FN(000A125C)
    MV_GRID_ENTRIES(MV_AT)
    MV_FN(0009FBAC) MV_FN(0009FBDC) MV_FN(0009FC30) MV_FN(0009FC6C) MV_FN(0009FDB4) MV_FN(0009FDF0)
    MV_FN(0009FE2C) MV_FN(0009FF60) MV_FN(0009FFB4) MV_FN(0009FFF0) MV_FN(000A013C) MV_FN(000A0178)
    MV_FN(000A01B8)
    MV_SLIDE_ENTRIES(MV_AT)
};

} // namespace

void mv::guard(Guard g, const char* what) {
    if (g_refused[g]++ == 0) psp_log("partymap view: %s\n", what);
}
uint32_t mv::guard_count(Guard g) { return g_refused[g]; }

GuestTable guest_partymap_view_table() {
    return {"partymap/view", k_partymap_view_table.begin(), k_partymap_view_table.size()};
}
