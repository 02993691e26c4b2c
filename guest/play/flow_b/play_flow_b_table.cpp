// Registration table of play flow B.
#include "guest/register.h"
#include "guest/play/flow_b/flow_b.h"

#include <initializer_list>

namespace {

// Expands flow B's shared lists into rows, so those lists decide what is registered; the last
// field is false for functions and pieces, true for labels.
#define FB_ROW(a) {0x##a, psp_func_##a, false},
#define FB_LABEL_ROW(a) {0x##a, psp_at_##a, true},
const std::initializer_list<PspRecompEntry> k_play_flow_b_table = {
    FB_FUNCS(FB_ROW)
    FB_PIECES(FB_ROW)
    FB_LABELS(FB_LABEL_ROW)
};
#undef FB_ROW
#undef FB_LABEL_ROW

} // namespace

GuestTable guest_play_flow_b_table() {
    return {"guest/play/flow_b", k_play_flow_b_table.begin(), k_play_flow_b_table.size()};
}
