// Registration table of the multiplayer scene's room and the map menu's
// build step.
#include "guest/multiplayer/view/view.h"
#include "guest/register.h"

#include <initializer_list>

namespace {

// The last field is false for a function's own start and true for an entry inside a body, as MV_AT
// sets it.
#define MV_FN(a) {0x##a, psp_func_##a, false},
#define MV_AT(a) {0x##a, psp_at_##a, true},
// Drops s and v, because the generated function loads them into a1 and a2 itself.
#define MV_SET(a, s, v) {0x##a, psp_func_##a, false},

// The list macros also produce the declarations in view.h, so an entry added to one is declared
// and registered together.
const std::initializer_list<PspRecompEntry> k_multiplayer_view_table = {
    MV_FN(000A5E7C) MV_FN(000A5DA4) MV_FN(000A5F10) MV_FN(000A5FA0)
    MV_FN(000A57C0)
    MV_FN(000A6434) MV_FN(000A69D8) MV_FN(000A5FFC) MV_FN(000A60D4) MV_FN(000A61AC) MV_FN(000A6284)
    MV_FN(000A635C) MV_FILL_PIECES(MV_AT)
    MV_FN(000A6CA4) MV_FN(000A6B7C) MV_FN(000A6C10) MV_POSITION_PIECES(MV_AT)
    MV_FN(000A6F44) MV_FN(000A70A8) MV_FN(000A7184) MV_FN(000A71F4) MV_FN(000A7258) MV_FN(000A72BC)
    MV_FN(000A7320) MV_FN(000A73F4) MV_ZONE_CASE_ENTRIES(MV_AT) MV_FN(000A75DC) MV_ITEM18_SETS(MV_SET)
    MV_FN(000A7A1C) MV_FN(000A77DC) MV_LOADER_PIECES(MV_AT)
    MV_FN(000A86F8) MV_FN(000A8628) MV_SETUP_PIECES(MV_AT)
    MV_FN(000A8E18) MV_FN(000A8678) MV_VIEW_ENTRIES(MV_AT)
};

} // namespace

// The pointer stays valid because the list has static storage.
GuestTable guest_multiplayer_view_table() {
    return {"multiplayer/view", k_multiplayer_view_table.begin(), k_multiplayer_view_table.size()};
}
