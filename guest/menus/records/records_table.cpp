// Registration table of the records screen.
#include "guest/menus/records/records.h"
#include "guest/register.h"

#include <initializer_list>

namespace {

// Expands RC_FUNCS into rows such as {0x0004EB50, psp_func_0004EB50, false} and hands them out as
// one registration table.
#define RC_ROW(a) {0x##a, psp_func_##a, false},
const std::initializer_list<PspRecompEntry> k_table = {RC_FUNCS(RC_ROW)};

} // namespace

GuestTable guest_menus_records_table() {
    return {"menus/records", k_table.begin(), k_table.size()};
}
