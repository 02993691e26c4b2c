// Registration table of the interface layer manager and the message window.
#include "guest/register.h"
#include "guest/ui/layers/layers.h"

#include <initializer_list>

namespace {

// Pairs guest addresses with their host functions, pasting one token into both: 0003D2E0 gives
// 0x0003D2E0 beside psp_func_0003D2E0.
#define LM_ROW(a) {0x##a, psp_func_##a, false},

const std::initializer_list<PspRecompEntry> k_ui_layers_table = {
    LM_MANAGER_FUNCS(LM_ROW) LM_MANAGER_PIECES(LM_ROW)
    LM_LOAD_FUNCS(LM_ROW) LM_LOAD_PIECES(LM_ROW)
    LM_OBJECT_FUNCS(LM_ROW)
    LM_ELEMENT_FUNCS(LM_ROW)
    LM_CURRENT_FUNCS(LM_ROW)
    LM_PICTURE_FUNCS(LM_ROW) LM_PICTURE_PIECES(LM_ROW)
    LM_WINDOW_FUNCS(LM_ROW) LM_WINDOW_PIECES(LM_ROW)
};

#undef LM_ROW

} // namespace

// The pointer stays valid because the list and its backing array live for the whole run.
GuestTable guest_ui_layers_table() {
    return {"ui/layers", k_ui_layers_table.begin(), k_ui_layers_table.size()};
}
