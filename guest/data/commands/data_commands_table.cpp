// Registration table of the named-command dispatcher and its procedures.
#include "guest/register.h"
#include "guest/data/commands/commands.h"

#include <initializer_list>

namespace {

// Expands the name lists of commands.h into address and function pairs for the recompiler's table,
// so a function added to a list there is declared and registered together, without an edit here.
#define CM_ROW(a) {0x##a, psp_func_##a, false},
const std::initializer_list<PspRecompEntry> k_data_commands_table = {
    CM_PREDICATE_FUNCS(CM_ROW) CM_PREDICATE_PIECES(CM_ROW)
    CM_STEP_FUNCS(CM_ROW) CM_STEP_PIECES(CM_ROW)
    CM_DISPATCH_FUNCS(CM_ROW)
    CM_EXPORT_FUNCS(CM_ROW) CM_EXPORT_PIECES(CM_ROW)
    CM_KEY_FUNCS(CM_ROW)
};
#undef CM_ROW

} // namespace

GuestTable guest_data_commands_table() {
    return {"guest/data/commands", k_data_commands_table.begin(), k_data_commands_table.size()};
}
