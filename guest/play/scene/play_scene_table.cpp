// Registration table of the gameplay scene, its refused steps and the
// entries that can only end the run.
#include "guest/play/scene/scene.h"
#include "guest/register.h"

#include <initializer_list>

// Expands one entry list twice, first to define the bodies of the SC_DEAD entries, which stop as
// unresumable, and then to build the registration table, so both stay in step.
#define SC_FUNC(a)
#define SC_PIECE(a)
#define SC_AT(a)
#define SC_DEAD(a) void psp_at_##a() { psp_unresumable_entry(0x##a); }
#include "guest/play/scene/scene_entries.def"
#undef SC_FUNC
#undef SC_PIECE
#undef SC_AT
#undef SC_DEAD

namespace {

uint32_t g_refused[SC_GUARD_COUNT];
const GuestHostState k_host_state([] {
    for (uint32_t& n : g_refused) n = 0;
});

#define SC_FUNC(a) {0x##a, psp_func_##a, false},
#define SC_PIECE(a) {0x##a, psp_func_##a, false},
// The third field is false for the psp_func_ rows and true for the psp_at_ rows.
#define SC_AT(a) {0x##a, psp_at_##a, true},
#define SC_DEAD(a) {0x##a, psp_at_##a, true},
const std::initializer_list<PspRecompEntry> k_play_scene_table = {
#include "guest/play/scene/scene_entries.def"
};
#undef SC_FUNC
#undef SC_PIECE
#undef SC_AT
#undef SC_DEAD

} // namespace

void sc_guard(ScGuard kind, const char* what) {
    // Each kind is logged on its first refusal only; later ones just raise the count.
    if (g_refused[kind]++ == 0) psp_log("play/scene: %s\n", what);
}

uint32_t scene_guard_count(ScGuard kind) { return g_refused[kind]; }

GuestTable guest_play_scene_table() {
    return {"play/scene", k_play_scene_table.begin(), k_play_scene_table.size()};
}
