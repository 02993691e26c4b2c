// Registration table of the screen items and anchors, the page pictures,
// the item number text and the screen factory.
#include "guest/register.h"
#include "guest/ui/screens/screens.h"

#include <initializer_list>

namespace {

#define SCR_ROW(a) {0x##a, psp_func_##a, false},

const std::initializer_list<PspRecompEntry> k_ui_screens_table = {
    SCR_TABLE_FUNCS(SCR_ROW) SCR_SYNC_FUNCS(SCR_ROW) SCR_PICTURE_FUNCS(SCR_ROW)
    SCR_TEXT_FUNCS(SCR_ROW) SCR_REFRESH_FUNCS(SCR_ROW)
    SCR_FACTORY_FUNCS(SCR_ROW) SCR_FACTORY_PIECES(SCR_ROW)
    SCR_NUMBER_FUNCS(SCR_ROW) SCR_NUMBER_PIECES(SCR_ROW)
};

} // namespace

GuestTable guest_ui_screens_table() {
    return {"ui/screens", k_ui_screens_table.begin(), k_ui_screens_table.size()};
}
