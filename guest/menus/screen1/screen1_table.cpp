// Registration table of menu screen 1.
#include "guest/register.h"
#include "guest/menus/screen1/screen1.h"

#include <initializer_list>

namespace {

// The address lists of the screen expand here to rows of guest address, host function and flag,
// true for piece labels alone. guest_menus_screen1_table returns a pointer into that static
// storage with the row count.
#define M1_ROW(a) {0x##a, psp_func_##a, false},
#define M1_LABEL_ROW(a) {0x##a, psp_at_##a, true},

const std::initializer_list<PspRecompEntry> k_menus_screen1_table = {
    M1_OBJECT_FUNCS(M1_ROW) M1_CHOICE_FUNCS(M1_ROW) M1_ROW_FUNCS(M1_ROW) M1_INIT_FUNCS(M1_ROW)
    M1_BUILD_FUNCS(M1_ROW) M1_UPDATE_FUNCS(M1_ROW) M1_PIECES(M1_ROW) M1_PIECE_LABELS(M1_LABEL_ROW)
};

} // namespace

GuestTable guest_menus_screen1_table() {
    return {"menus/screen1", k_menus_screen1_table.begin(), k_menus_screen1_table.size()};
}
