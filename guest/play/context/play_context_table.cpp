// Registration table of the play context.
#include "guest/register.h"
#include "guest/play/context/context.h"

#include <initializer_list>

namespace {

// The bare hex digits are pasted twice, so 0006FA24 yields both the address 0x0006FA24 and the
// name psp_func_0006FA24.
#define PX_ROW(a) {0x##a, psp_func_##a, false},
#define PX_LABEL_ROW(a) {0x##a, psp_at_##a, true},
const std::initializer_list<PspRecompEntry> k_play_context_table = {
    PX_ALL_FUNCS(PX_ROW)
    PX_SECTION_LABELS(PX_LABEL_ROW)
};
#undef PX_ROW
#undef PX_LABEL_ROW

} // namespace

// The returned pointer stays valid because the namespace-scope list's backing array has static
// lifetime.
GuestTable guest_play_context_table() {
    return {"guest/play/context", k_play_context_table.begin(), k_play_context_table.size()};
}
