// Registration table of menu screen 9: every function start and piece, and
// the further entries that other pieces continue at.
#include "guest/menus/screen9/screen9.h"
#include "guest/register.h"

namespace {

#define MS9_ROW(a) {0x##a, psp_func_##a, false},
#define MS9_LABEL(a) {0x##a, psp_at_##a, true},

const std::initializer_list<PspRecompEntry> k_screen9_table = {MS9_FUNCS(MS9_ROW) MS9_LABELS(MS9_LABEL)};

} // namespace

GuestTable guest_menus_screen9_table() {
    return {"menus/screen9", k_screen9_table.begin(), k_screen9_table.size()};
}
