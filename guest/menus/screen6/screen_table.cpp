// Registration table of the slot-6 menu screen.
#include "guest/menus/screen6/screen.h"
#include "guest/register.h"

#include <initializer_list>

namespace {

// Builds the list that pairs guest addresses with host functions for this screen and wraps it in a
// GuestTable; function rows end in false, label rows in true.
#define MS6_ROW(a) {0x##a, psp_func_##a, false},
#define MS6_AT(a) {0x##a, psp_at_##a, true},

const std::initializer_list<PspRecompEntry> k_screen_table = {
    MS6_OBJECT_FUNCS(MS6_ROW) MS6_UPDATE_FUNCS(MS6_ROW) MS6_INPUT_FUNCS(MS6_ROW) MS6_ROW_FUNCS(MS6_ROW)
    MS6_INIT_FUNCS(MS6_ROW) MS6_PAGE_FUNCS(MS6_ROW)
    MS6_OBJECT_LABELS(MS6_AT) MS6_ROW_LABELS(MS6_AT) MS6_INIT_LABELS(MS6_AT)
};

} // namespace

// Hands out a pointer and a size, so the list must have static storage.
GuestTable guest_menus_screen6_screen_table() {
    return {"menus/screen6 (screen)", k_screen_table.begin(), k_screen_table.size()};
}
