// Registration table of the play controller.
#include "guest/register.h"
#include "guest/play/controller/controller.h"

#include <initializer_list>

namespace {

// Expands the controller's function and label lists into one array of address, handler and label
// mark, which guest_play_controller_table hands out as a start pointer and a length.
#define CTL_ROW(a) {0x##a, psp_func_##a, false},
#define CTL_LABEL_ROW(a) {0x##a, psp_at_##a, true},
const std::initializer_list<PspRecompEntry> k_play_controller_table = {
    CTL_ALL_FUNCS(CTL_ROW)
    CTL_ALL_LABELS(CTL_LABEL_ROW)
};
#undef CTL_ROW
#undef CTL_LABEL_ROW

} // namespace

GuestTable guest_play_controller_table() {
    return {"guest/play/controller", k_play_controller_table.begin(), k_play_controller_table.size()};
}
