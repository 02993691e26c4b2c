// Registration table of the timed-object owner's routines of the gameplay
// scene, and their refused steps.
#include "guest/play/scene/timed_owner.h"
#include "guest/register.h"

#include <initializer_list>

namespace {

uint32_t g_refused[OW_GUARD_COUNT];
const GuestHostState k_host_state([] {
    for (uint32_t& n : g_refused) n = 0;
});

#define OW_ROW(a) {0x##a, psp_func_##a, false},
const std::initializer_list<PspRecompEntry> k_play_scene2_table = {OW_FUNCS(OW_ROW)};
#undef OW_ROW

} // namespace

void ow_guard(OwnerGuard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("play/scene: %s\n", what);
}

uint32_t timed_owner_guard_count(OwnerGuard kind) { return g_refused[kind]; }

GuestTable guest_play_scene2_table() {
    return {"play/scene (timed-object owner)", k_play_scene2_table.begin(), k_play_scene2_table.size()};
}
