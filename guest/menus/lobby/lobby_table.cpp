// Registration table of the lobby: every function start, and the handlers,
// pieces and return paths of its state steps.
#include "guest/register.h"
#include "guest/menus/lobby/lobby.h"

#include <initializer_list>

namespace {

#define LOBBY_ROW(a) {0x##a, psp_func_##a, false},

const std::initializer_list<PspRecompEntry> k_lobby_table = {LOBBY_FUNCS(LOBBY_ROW)};

} // namespace

GuestTable guest_menus_lobby_table() { return {"menus/lobby", k_lobby_table.begin(), k_lobby_table.size()}; }
