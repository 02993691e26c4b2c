// Registration table of the script interpreter, and the return points that
// can only end the run.
#include "guest/register.h"
#include "guest/script/commands.h"

#include <initializer_list>

// The list is included twice. In this first pass only SC_AT yields code, so the other two expand
// to nothing.
#define SC_FUNC(a)
#define SC_RESUME(a)
#define SC_AT(a) void psp_at_##a(); void psp_at_##a() { psp_unresumable_entry(0x##a); }
#include "guest/script/entries.def"
#undef SC_FUNC
#undef SC_RESUME
#undef SC_AT

namespace {

// In this pass each name becomes a table row of address, function and a flag that is true for
// return points and false for function starts.
#define SC_FUNC(a) {0x##a, psp_func_##a, false},
#define SC_RESUME(a) {0x##a, psp_at_##a, true},
#define SC_AT(a) {0x##a, psp_at_##a, true},
#define SC_CASE(i, body, resume, handler) {0x##body, psp_func_##body, false}, {0x##resume, psp_at_##resume, true},
// The last case has no resume address, so it adds one row instead of two.
#define SC_LAST_CASE(i, body, resume, handler) {0x##body, psp_func_##body, false},
const std::initializer_list<PspRecompEntry> k_script_table = {
#include "guest/script/entries.def"
#include "guest/script/commands.def"
#include "guest/script/cases.def"
};
#undef SC_FUNC
#undef SC_RESUME
#undef SC_AT
#undef SC_CASE
#undef SC_LAST_CASE

} // namespace

// The list has static storage, so the pointer handed out here stays valid for the whole run.
GuestTable guest_script_table() { return {"guest/script", k_script_table.begin(), k_script_table.size()}; }
