// Registration table of the game flow controller.
#include "guest/register.h"
#include "guest/flow/flow.h"
#include "guest/flow/handler.h"

#include <initializer_list>

namespace {

// Expands the shared name lists into rows of guest address, host function and flag, and
// guest_flow_table hands them out; the flag is true just for the further entries inside bodies.
#define FL_ROW(a) {0x##a, psp_func_##a, false},
#define FL_PICK_ARM(a) FL_ROW(a)
const std::initializer_list<PspRecompEntry> k_flow_table = {
    FL_STACK_FUNCS(FL_ROW)
    FL_ARM_FUNCS(FL_ROW)
    FL_COURSE_FUNCS(FL_ROW)
    FL_RUN_FUNCS(FL_ROW) FL_RUN_PIECES(FL_ROW)
    FL_SECTION_FUNCS(FL_ROW)
    FL_EXIT_FUNCS(FL_ROW)
    FL_PICK_HEADS(FL_ROW) FL_PICK_TAILS(FL_ROW)
#include "guest/flow/pick_arms.def"
    FL_CUE_FUNCS(FL_ROW)
    FL_RESTART_FUNCS(FL_ROW)
    FL_HANDLER_BODIES(FL_ROW)
    FL_HANDLER_FUNCS(FL_ROW)
#define FL_AT(b, a) {0x##a, psp_at_##a, true},
#include "guest/flow/handler_entries.def"
#undef FL_AT
};
#undef FL_PICK_ARM
#undef FL_ROW

} // namespace

GuestTable guest_flow_table() {
    // Passing a bare pointer and count is enough, as the list's array has static storage.
    return {"guest/flow", k_flow_table.begin(), k_flow_table.size()};
}
