// Registration table of the multiplayer scene's linked modes.
#include "guest/multiplayer/scene/linked.h"
#include "guest/register.h"

#include <initializer_list>

namespace {

// The address and the function name come from the same token, so they cannot drift apart:
// LK_FN(000250C8) gives 0x000250C8 with psp_func_000250C8. The flag is false for a function start
// and true for an entry inside a body.
#define LK_FN(a) {0x##a, psp_func_##a, false},
#define LK_AT(a) {0x##a, psp_at_##a, true},

const std::initializer_list<PspRecompEntry> k_linked_table = {
    LK_FN(00023B74) LK_AT(00023C1C)
    LK_FN(00023A2C) LK_FN(0002397C) LK_AT(000239A8) LK_FN(00023954)
    LK_FN(00023AB4) LK_AT(00023B00) LK_FN(00023CCC)
    LK_FN(00023590) LK_RECEIVER_ENTRIES(LK_AT)
    LK_FN(00024424) LK_FN(00024448) LK_FN(00024494)
    LK_FN(0002464C) LK_FN(000250C8) LK_AT(00025188) LK_AT(00025340) LK_FN(00024F50)
    // the drivers of both linked modes, their set-up step and link watch
    LK_FN(00023D0C) LK_JOINED_ENTRIES(LK_AT)
    LK_FN(00025364) LK_AT(0002555C) LK_AT(00025748) LK_AT(00025830)
    LK_FN(000248CC) LK_AT(00024934) LK_FN(0002487C)
    LK_FN(00024B20) LK_AT(00024D08) LK_FN(00024FDC) LK_AT(00025024)
    LK_FN(000259C8) LK_HOST_ENTRIES(LK_AT)
};

} // namespace

GuestTable guest_multiplayer_scene_linked_table() {
    // The pointer handed out stays valid because the list and its backing array have static
    // storage.
    return {"multiplayer/scene/linked", k_linked_table.begin(), k_linked_table.size()};
}

namespace {
// Not used by name; it exists to hand linked_reset to GuestHostState during static initialisation.
const GuestHostState k_host_state(linked::linked_reset);
}
