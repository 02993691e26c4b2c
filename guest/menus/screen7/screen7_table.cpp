// Registration table of menu screen 7: every function start and the
// further entries of its bodies.
#include "guest/register.h"
#include "guest/menus/screen7/screen7.h"

#include <initializer_list>

namespace {

#define SCREEN7_ROW(a) {0x##a, psp_func_##a, false},
#define SCREEN7_LABEL(body, a) {0x##a, psp_at_##a, true},

const std::initializer_list<PspRecompEntry> k_screen7_table = {SCREEN7_FUNCS(SCREEN7_ROW)
                                                                   SCREEN7_LABELS(SCREEN7_LABEL)};

} // namespace

GuestTable guest_menus_screen7_table() {
    return {"menus/screen7", k_screen7_table.begin(), k_screen7_table.size()};
}
