// Registration table of the text roll screen.
#include "guest/menus/text_roll/text_roll.h"
#include "guest/register.h"

#include <initializer_list>

namespace {

// Expands the header's address lists into rows of address, function and a flag that is true for
// the inner entry points; the returned table points into this static list.
#define TR_ROW(a) {0x##a, psp_func_##a, false},
#define TR_AT(a) {0x##a, psp_at_##a, true},
const std::initializer_list<PspRecompEntry> k_table = {TR_FUNCS(TR_ROW) TR_ENTRY_POINTS(TR_AT)};

} // namespace

GuestTable guest_menus_text_roll_table() {
    return {"menus/text_roll", k_table.begin(), k_table.size()};
}
