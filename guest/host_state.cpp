// The resets of the host-side state that guest files keep (a fresh guest
// run, a test, starts from none). Apart from the registration tables, so that
// a guest file built on its own (the fuzz targets) links with it alone.
#include "guest/register.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Filled by static initialisers, so a plain array rather than an object
// whose construction order would matter.
constexpr size_t kMaxHostStates = 1024;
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
