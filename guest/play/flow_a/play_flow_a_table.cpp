// Registration table of play flow A.
#include "guest/register.h"
#include "guest/play/flow_a/flow_a.h"

#include <initializer_list>

namespace {

// Builds the address table of flow A's functions, inner pieces and labels and returns it as a
// GuestTable; label rows use psp_at_ handlers and carry true.
#define FA_ROW(a) {0x##a, psp_func_##a, false},
#define FA_LABEL_ROW(a) {0x##a, psp_at_##a, true},
const std::initializer_list<PspRecompEntry> k_play_flow_a_table = {
    FA_FUNCS(FA_ROW)
    FA_PIECES(FA_ROW)
    FA_LABELS(FA_LABEL_ROW)
};
#undef FA_ROW
#undef FA_LABEL_ROW

} // namespace

GuestTable guest_play_flow_a_table() {
    return {"guest/play/flow_a", k_play_flow_a_table.begin(), k_play_flow_a_table.size()};
}
