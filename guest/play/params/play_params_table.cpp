// Registration table of the play parameter objects and play sound.
#include "guest/register.h"
#include "guest/play/params/params.h"

#include <initializer_list>

namespace {

// Turns the macro lists of params.h into rows of guest address, native function and a flag that is
// true for the switches' inner labels. One token gives both parts: 00089394 becomes 0x00089394 and
// psp_func_00089394. The returned table points into the static row list.
#define PP_ROW(a) {0x##a, psp_func_##a, false},
#define PP_ACCESSOR_ROW(a, t, o) {0x##a, psp_func_##a, false},
#define PP_LABEL_ROWS(s, a, b, c, d, e, r) \
    {0x##a, psp_at_##a, true}, {0x##b, psp_at_##b, true}, {0x##c, psp_at_##c, true}, \
    {0x##d, psp_at_##d, true}, {0x##e, psp_at_##e, true}, {0x##r, psp_at_##r, true},
const std::initializer_list<PspRecompEntry> k_play_params_table = {
    PP_ACCESSORS(PP_ACCESSOR_ROW)
    PP_ALL_FUNCS(PP_ROW)
    PP_SWITCH_LABELS(PP_LABEL_ROWS)
};
#undef PP_ROW
#undef PP_ACCESSOR_ROW
#undef PP_LABEL_ROWS

} // namespace

GuestTable guest_play_params_table() {
    return {"guest/play/params", k_play_params_table.begin(), k_play_params_table.size()};
}
