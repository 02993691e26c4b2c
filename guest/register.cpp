// Registration of the game's translated functions with the dispatcher: every
// directory's table, in the order the directories are listed.
#include "guest/register.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Filled by static initialisers, so a plain array rather than an object
// whose construction order would matter.
constexpr size_t kMaxHostStates = 128;
void (*g_host_resets[kMaxHostStates])();
size_t g_host_reset_count;

} // namespace

GuestHostState::GuestHostState(void (*reset)()) {
    if (g_host_reset_count == kMaxHostStates) {
        std::fprintf(stderr, "guest: more than %zu files keep host state\n", kMaxHostStates);
        std::abort();
    }
    g_host_resets[g_host_reset_count++] = reset;
}

void guest_reset_host_state() {
    for (size_t i = 0; i < g_host_reset_count; ++i) g_host_resets[i]();
}

const GuestTable* guest_tables(size_t* count) {
    static const std::vector<GuestTable> tables = {
        guest_crt_table(),
        guest_system_table(),
        guest_inline_table(),
        guest_shell_table(),
        guest_files_cache_table(),
        guest_files_manager_table(),
        guest_gfx_displaylist_table(),
        guest_gfx_matrix_table(),
        guest_gfx_gdata_table(),
    };
    *count = tables.size();
    return tables.data();
}

void psp_recomp_register() {
    size_t n = 0;
    const GuestTable* t = guest_tables(&n);
    for (size_t i = 0; i < n; ++i) {
        const int refused = psp_register_table(t[i].rows, t[i].count);
        if (refused != 0) psp_log("guest: %d entries of %s were refused\n", refused, t[i].directory);
    }
    guest_crt_register_entry();
}
