// Registration table of the menu page, its cue slots and counters, and the
// message window.
#include "guest/register.h"
#include "guest/ui/windows/windows.h"

#include <initializer_list>

namespace {

#define MW_ROW(a) {0x##a, psp_func_##a, false},
#define MW_ROW_AT(a) {0x##a, psp_at_##a, true},

const std::initializer_list<PspRecompEntry> k_ui_windows_table = {
    MW_PAGE_FUNCS(MW_ROW) MW_PAGE_PIECES(MW_ROW)
    MW_SLOT_FUNCS(MW_ROW) MW_SLOT_PIECES(MW_ROW)
    MW_COUNTER_FUNCS(MW_ROW) MW_COUNTER_PIECES(MW_ROW)
    MW_UPDATE_FUNCS(MW_ROW) MW_UPDATE_PIECES(MW_ROW)
    MW_LAYOUT_FUNCS(MW_ROW)
    MW_ANCHOR_FUNCS(MW_ROW) MW_ANCHOR_ENTRIES(MW_ROW_AT)
    MW_TEXT_FUNCS(MW_ROW) MW_TEXT_PIECES(MW_ROW)
};

} // namespace

GuestTable guest_ui_windows_table() {
    return {"ui/windows", k_ui_windows_table.begin(), k_ui_windows_table.size()};
}
