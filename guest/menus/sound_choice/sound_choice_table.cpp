// Registration table of the sound choice screen.
#include "guest/menus/sound_choice/sound_choice.h"
#include "guest/register.h"

#include <initializer_list>

namespace {

// Expands the header's two address lists into rows that pair each guest address with its function,
// marked false for functions and true for inner entry points.
#define SC_ROW(a) {0x##a, psp_func_##a, false},
#define SC_AT(a) {0x##a, psp_at_##a, true},
const std::initializer_list<PspRecompEntry> k_table = {SC_FUNCS(SC_ROW) SC_ENTRY_POINTS(SC_AT)};

} // namespace

GuestTable guest_menus_sound_choice_table() {
    return {"menus/sound_choice", k_table.begin(), k_table.size()};
}
