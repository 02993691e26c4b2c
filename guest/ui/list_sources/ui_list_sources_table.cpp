// Registration table of the list data sources.
#include "guest/register.h"
#include "guest/ui/list_sources/list_sources.h"

#include <initializer_list>

namespace {

// Builds the guest's lookup rows for the list sources: each address token is pasted into both the
// guest address and the host function's name, so the two cannot drift apart, and the entry lists
// alone set the flag.
#define LS_ROW(a) {0x##a, psp_func_##a, false},
#define LS_ROW_AT(a) {0x##a, psp_at_##a, true},

const std::initializer_list<PspRecompEntry> k_ui_list_sources_table = {
    LS_SOURCE0_FUNCS(LS_ROW) LS_SOURCE0_PIECES(LS_ROW)
    LS_SOURCE_FUNCS(LS_ROW) LS_SOURCE_PIECES(LS_ROW) LS_SOURCE_ENTRIES(LS_ROW_AT)
    LS_TEARDOWN_FUNCS(LS_ROW) LS_TEARDOWN_ENTRIES(LS_ROW_AT)
    LS_SOURCE5_FUNCS(LS_ROW) LS_ROW_FUNCS(LS_ROW)
};

} // namespace

GuestTable guest_ui_list_sources_table() {
    return {"ui/list_sources", k_ui_list_sources_table.begin(), k_ui_list_sources_table.size()};
}
