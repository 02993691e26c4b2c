// Registration table of the party map view.
#include "guest/partymap/view/view.h"
#include "guest/register.h"

#include <initializer_list>

namespace {

// Maps guest code addresses to the host functions that run them for the party map view, and counts
// refusals per guard. The table mixes function entries with the mid-function addresses listed by
// the MV_*_ENTRIES macros, and guest_partymap_view_table hands it out as a name, pointer and
// length.
uint32_t g_refused[mv::GUARD_COUNT];
const GuestHostState k_host_state([] {
    // Zeroing a count also re-arms the one-time log line in mv::guard.
    for (uint32_t& n : g_refused) n = 0;
});

// Pasting builds the address and the symbol from the same digits, so they cannot disagree:
// 000A2020 gives 0x000A2020 and psp_func_000A2020. The trailing comma lets entries follow one
// another without separators.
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
    // Paths, the event pass, the camera, the pan, tile events, placement.
    MV_FN(000A0398) MV_FN(000A0498) MV_FN(000A04B4) MV_FN(000A04EC) MV_FN(000A052C) MV_FN(000A0570)
    MV_FN(000A0670) MV_FN(000A0724) MV_FN(000A075C) MV_FN(000A0760) MV_FN(000A076C)
    MV_REVEAL_ENTRIES(MV_AT)
    MV_FN(000A0B70) MV_FN(000A0CC8)
    MV_PASS_ENTRIES(MV_AT)
    MV_FN(000A1554) MV_FN(000A1584) MV_FN(000A15A0) MV_FN(000A1618) MV_FN(000A1620) MV_FN(000A1680)
    MV_FN(000A16D4)
    MV_CAMERA_ENTRIES(MV_AT)
    MV_FN(000A1A00) MV_FN(000A1A70) MV_FN(000A18A8) MV_FN(000A1AB8) MV_FN(000A1ADC) MV_FN(000A1B10)
    MV_FN(000A1BAC) MV_FN(000A1BB0)
    MV_PAN_ENTRIES(MV_AT)
    MV_FN(000A1BD8) MV_FN(000A1D94) MV_FN(000A1E6C) MV_FN(000A1EA0)
    MV_TILE_EVENT_ENTRIES(MV_AT)
    MV_FN(000A2020)
    MV_PLACEMENT_ENTRIES(MV_AT)
};

} // namespace

void mv::guard(Guard g, const char* what) {
    // The post-increment logs only the first refusal since a reset, while later ones still count;
    // g must be below GUARD_COUNT.
    if (g_refused[g]++ == 0) psp_log("partymap view: %s\n", what);
}
uint32_t mv::guard_count(Guard g) { return g_refused[g]; }

GuestTable guest_partymap_view_table() {
    // The pointer stays valid because the list and its backing array have static storage.
    return {"partymap/view", k_partymap_view_table.begin(), k_partymap_view_table.size()};
}
