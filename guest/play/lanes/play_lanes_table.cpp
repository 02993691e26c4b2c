// Registration table of the lanes and play input.
#include "guest/play/lanes/lanes_entries.h"
#include "guest/register.h"

#include <initializer_list>

namespace {

// Pasting one token into both the hex address and the function name keeps the two in step; the
// last field marks the psp_at_ rows.
#define LN_ROW(a) {0x##a, psp_func_##a, false},
#define LN_ROW_AT(a) {0x##a, psp_at_##a, true},

const std::initializer_list<PspRecompEntry> k_play_lanes_table = {
    LN_ALL_FUNCS(LN_ROW) LN_ALL_AT(LN_ROW_AT)
};

} // namespace

GuestTable guest_play_lanes_table() {
    return {"play/lanes", k_play_lanes_table.begin(), k_play_lanes_table.size()};
}
