// Registration table of menu screen 3.
#include "guest/menus/screen3/screen3.h"
#include "guest/register.h"

#include <initializer_list>

namespace {

#define M3_ROW(a, ...) {0x##a, psp_func_##a, false},
// The extra arguments swallow the threshold that M3_THRESHOLD_ARMS passes beside each address, so
// X(00056280, 50) becomes {0x00056280, psp_func_00056280, true}.
#define M3_PIECE_ROW(a, ...) {0x##a, psp_func_##a, true},

const std::initializer_list<PspRecompEntry> k_table = {
    M3_ROW(00055B6C) M3_ROW(00055C70) M3_ROW(00055CDC) M3_ROW(00055E5C) M3_ROW(00055E64) M3_ROW(00056068)
    M3_ROW(00056100) M3_ROW(00056258) M3_ROW(00056460) M3_ROW(0005738C) M3_ROW(00056820)
    M3_PIECE_ROW(00055FD4) M3_PIECE_ROW(000560AC) M3_PIECE_ROW(000564D0) M3_PIECE_ROW(00057F58) M3_PIECE_ROW(00058068) M3_PIECE_ROW(00058214)
    {0x00057170, psp_at_00057170, true},
    M3_BUILD_PIECES(M3_PIECE_ROW) M3_MAP_ARMS(M3_PIECE_ROW) M3_THRESHOLD_ARMS(M3_PIECE_ROW)
};

} // namespace

// The pointer handed out stays valid after the return because k_table and its backing array have
// static storage.
GuestTable guest_menus_screen3_table() {
    return {"menus/screen3", k_table.begin(), k_table.size()};
}
