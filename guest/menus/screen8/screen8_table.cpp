// Registration table of the slot-8 menu screen.
#include "guest/menus/screen8/screen8.h"
#include "guest/register.h"

#include <initializer_list>

namespace {

#define MS8_ROW(a) {0x##a, psp_func_##a, false},
#define MS8_AT(a) {0x##a, psp_at_##a, true},

const std::initializer_list<PspRecompEntry> k_table = {
    MS8_FUNCS(MS8_ROW) MS8_RESUMING_FUNCS(MS8_ROW) MS8_UNRESUMABLE_FUNCS(MS8_ROW)
    MS8_RESUMING_LABELS(MS8_AT) MS8_UNRESUMABLE_LABELS(MS8_AT)
};

} // namespace

GuestTable guest_menus_screen8_table() { return {"menus/screen8", k_table.begin(), k_table.size()}; }

// Entries nothing records the registers of: the dispatcher's report, then
// the end of the run.
#define MS8_STOP_FUNC(a) void psp_func_##a() { psp_unresumable_entry(0x##a); }
#define MS8_STOP_AT(a) void psp_at_##a() { psp_unresumable_entry(0x##a); }
MS8_UNRESUMABLE_FUNCS(MS8_STOP_FUNC)
MS8_UNRESUMABLE_LABELS(MS8_STOP_AT)
