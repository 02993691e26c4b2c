// Registration table of the play auxiliary objects.
#include "guest/register.h"
#include "guest/play/aux/aux.h"

#include <initializer_list>

namespace {

#define AX_ROW(a) {0x##a, psp_func_##a, false},
#define AX_LABEL_ROW(a) {0x##a, psp_at_##a, true},
#define AX_ARM_ROW(a, c) {0x##a, psp_at_##a, true},
// A namespace-scope initializer_list keeps its backing array for the whole run, so the pointer
// that guest_play_aux_table takes from begin() stays valid after it returns. Functions register
// with false, labels with true.
const std::initializer_list<PspRecompEntry> k_play_aux_table = {
    AX_FUNCS(AX_ROW)
    AX_PIECES(AX_ROW)
    AX_LABELS(AX_LABEL_ROW)
    AX_COLOUR_ARMS(AX_ARM_ROW)
};
#undef AX_ROW
#undef AX_LABEL_ROW
#undef AX_ARM_ROW

} // namespace

GuestTable guest_play_aux_table() {
    return {"guest/play/aux", k_play_aux_table.begin(), k_play_aux_table.size()};
}
