// Registration table of the name-entry screen.
#include "guest/menus/name_entry/name_entry.h"
#include "guest/register.h"

#include <initializer_list>

namespace {

// The two row kinds differ only in the last flag: false for whole functions, true for addresses
// inside one.
#define NE_ROW(a) {0x##a, psp_func_##a, false},
#define NE_PIECE_ROW(a) {0x##a, psp_func_##a, true},

// At namespace scope the list's backing array lives as long as the program, so the pointer
// returned below stays valid.
const std::initializer_list<PspRecompEntry> k_table = {
    NE_ROW(00055174) NE_ROW(000551E4) NE_ROW(00055220) NE_ROW(00055274) NE_ROW(0005527C) NE_ROW(0005539C)
    NE_ROW(000555F4)
    NE_PIECE_ROW(00055964) NE_PIECE_ROW(00055B44)
    NE_KEYBOARD_PIECES(NE_PIECE_ROW) NE_CHECK_PIECES(NE_PIECE_ROW) NE_FRAME_PIECES(NE_PIECE_ROW)
};

} // namespace

GuestTable guest_menus_name_entry_table() {
    return {"menus/name_entry", k_table.begin(), k_table.size()};
}
