// Registration table of menu screen 0: every function start, the further
// entries of the entry-list dispatcher and the value-map arms.
#include "guest/menus/screen0/screen0.h"
#include "guest/register.h"

#include <vector>

namespace {

#define SC0_ROW(a) {0x##a, psp_func_##a, false},
#define SC0_LABEL_ROW(a) {0x##a, psp_at_##a, true},

std::vector<PspRecompEntry> make_rows() {
    std::vector<PspRecompEntry> rows = {SC0_FUNCS(SC0_ROW) SC0_LABELS(SC0_LABEL_ROW)};
    for (uint32_t base : {SC0_ARMS3_A, SC0_ARMS3_B})
        for (uint32_t k = 0; k < SC0_ARMS3_COUNT; ++k) rows.push_back({base + 8 * k, sc0_arm_fn(false, k), false});
    for (uint32_t base : {SC0_ARMS2_A, SC0_ARMS2_B})
        for (uint32_t k = 0; k < SC0_ARMS2_COUNT; ++k) rows.push_back({base + 8 * k, sc0_arm_fn(true, k), false});
    return rows;
}

} // namespace

GuestTable guest_menus_screen0_table() {
    static const std::vector<PspRecompEntry> rows = make_rows();
    return {"menus/screen0", rows.data(), rows.size()};
}
