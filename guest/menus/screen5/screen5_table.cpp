// Registration table of menu screen 5: every function start and piece, and
// the further entries of its multi-entry bodies.
#include "guest/register.h"
#include "guest/menus/screen5/screen5.h"

#include <initializer_list>

namespace {

#define MS5_ROW(a) {0x##a, psp_func_##a, false},
#define MS5_LABEL(a) {0x##a, psp_at_##a, true},

const std::initializer_list<PspRecompEntry> k_screen5_table = {MS5_FUNCS(MS5_ROW) MS5_LABELS(MS5_LABEL)};

} // namespace

GuestTable guest_menus_screen5_table() {
    return {"menus/screen5", k_screen5_table.begin(), k_screen5_table.size()};
}
