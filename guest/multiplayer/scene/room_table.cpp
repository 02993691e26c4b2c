// Registration table of the multiplayer scene's room mode.
#include "guest/multiplayer/scene/room.h"
#include "guest/register.h"

#include <initializer_list>

namespace {

#define ROOM_FN(a) {0x##a, psp_func_##a, false},
#define ROOM_AT(a) {0x##a, psp_at_##a, true},

const std::initializer_list<PspRecompEntry> k_room_table = {
    ROOM_FN(00021A58) ROOM_FN(00021BB4) ROOM_FN(00021CB4) ROOM_FN(00022034) ROOM_AT(000220A4) ROOM_AT(000220C4)
    ROOM_FN(00021EC0)
    ROOM_FN(00022F5C) ROOM_FN(00022FE0) ROOM_AT(0002307C) ROOM_AT(00023098) ROOM_FN(000230B0) ROOM_FN(00023154)
    ROOM_FN(00023300) ROOM_FN(00023440) ROOM_AT(0002347C) ROOM_FN(000234D8) ROOM_AT(00023520)
    ROOM_FN(00023370) ROOM_AT(000233C8) ROOM_FN(00023190) ROOM_RESOLVE_CASES(ROOM_AT) ROOM_FN(0002328C)
    // The room mode driver with its inner entries, the character index and the view step.
    ROOM_FN(000223C4) ROOM_DRIVER_ENTRIES(ROOM_AT) ROOM_FN(00022108) ROOM_FN(000221BC)
};

} // namespace

GuestTable guest_multiplayer_scene_room_table() {
    return {"multiplayer/scene room", k_room_table.begin(), k_room_table.size()};
}
