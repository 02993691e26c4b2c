// Registration table of the party map's objects.
#include "guest/partymap/objects/objects.h"
#include "guest/partymap/objects/avatar.h"
#include "guest/register.h"

#include <initializer_list>

namespace {

uint32_t g_refused[pmo::GUARD_COUNT];
const GuestHostState k_host_state([] {
    for (uint32_t& n : g_refused) n = 0;
});

#define PMO_FN(a) {0x##a, psp_func_##a, false},
#define PMO_AT(a) {0x##a, psp_at_##a, true},

const std::initializer_list<PspRecompEntry> k_partymap_objects_table = {
    // The record.
    PMO_FN(000A2588) PMO_FN(000A25D4) PMO_FN(000A25F8) PMO_FN(000A26E0) PMO_FN(000A2730)
    PMO_FN(000A2754) PMO_FN(000A275C)
    // Tests and the avatar reaction.
    PMO_FN(000A276C) PMO_AT(000A2794) PMO_FN(000A279C) PMO_AT(000A27B8) PMO_FN(000A27C4)
    PMO_AT(000A27E0) PMO_FN(000A27E8) PMO_AT(000A2814) PMO_AT(000A2830) PMO_AT(000A284C)
    PMO_AT(000A2864) PMO_AT(000A286C) PMO_FN(000A2874) PMO_AT(000A28BC) PMO_FN(000A28C4)
    PMO_AT(000A28D8) PMO_AT(000A28EC) PMO_AT(000A28FC) PMO_AT(000A290C) PMO_AT(000A2920)
    PMO_FN(000A2928)
    // Map view reset and script-event relocation.
    PMO_FN(000A2400) PMO_AT(000A245C) PMO_AT(000A2490) PMO_FN(000A2244) PMO_FN(000A22B4)
    PMO_FN(000A22C0) PMO_AT(000A236C) PMO_AT(000A23A4) PMO_AT(000A23B0) PMO_FN(000A23C0)
    PMO_FN(000A23D0)
    // Display selection and element by kind.
    PMO_FN(000A2D44) PMO_FN(000A2DE4) PMO_FN(000A30FC) PMO_FN(000A21BC)
    PMO_ELEMENT_PIECES(PMO_FN)
    // Kind dispatch and handlers.
    PMO_FN(000A3A40) PMO_FN(000A451C) PMO_FN(000A4088) PMO_FN(000A40C0) PMO_FN(000A4464)
    PMO_FN(000A44E4) PMO_FN(000A44F4) PMO_FN(000A4514)
    PMO_HANDLER_PIECES(PMO_FN)
    // Counter objects.
    PMO_FN(000A3294) PMO_AT(000A32E8) PMO_AT(000A3314) PMO_AT(000A3350) PMO_AT(000A3370) PMO_AT(000A33AC)
    PMO_FN(000A3448) PMO_AT(000A34F4) PMO_AT(000A3520) PMO_AT(000A3560) PMO_AT(000A358C) PMO_AT(000A35CC)
    PMO_AT(000A35F4) PMO_AT(000A3634)
    PMO_FN(000A3144) PMO_FN(000A33C8) PMO_AT(000A3434) PMO_AT(000A3440) PMO_FN(000A3654) PMO_AT(000A3678)
    // Event start, named scripts and the number change.
    PMO_FN(000A2B70) PMO_FN(000A2C18) PMO_FN(000A2CB8)
    // The event step.
    PMO_FN(000A293C)
    // The party avatar.
    PMA_AVATAR_ROWS(PMO_FN, PMO_AT)
    // Event-object layout and display set-up, the party-map menu and its update.
    PMO_FN(000A3680) PMO_LAYOUT_ENTRIES(PMO_AT)
    PMO_FN(000A4540) PMO_SETUP_ENTRIES(PMO_AT)
    PMO_MENU_PIECES(PMO_FN)
};

} // namespace

void pmo::guard(Guard g, const char* what) {
    if (g_refused[g]++ == 0) psp_log("partymap objects: %s\n", what);
}
uint32_t pmo::guard_count(Guard g) { return g_refused[g]; }

GuestTable guest_partymap_objects_table() {
    return {"partymap/objects", k_partymap_objects_table.begin(), k_partymap_objects_table.size()};
}
