// Steps the screen refuses because they would write past its 99-entry
// lists, read through a missing item or record, or walk a directory without
// end: each kind is logged once and counted.
#include "guest/menus/screen9/screen9.h"
#include "guest/register.h"

namespace ms9 {
namespace {
uint32_t g_refused[G_COUNT];
const GuestHostState k_host_state([] {
    for (uint32_t& n : g_refused) n = 0;
});
} // namespace

void guard(Guard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("menu screen 9: %s; step refused\n", what);
}

uint32_t guard_count(Guard kind) { return g_refused[kind]; }

uint32_t item_count() {
    const uint32_t scene = psp_read32(shell::globals::CURRENT_SCENE);
    if (scene == 0) return 0;
    const uint32_t dir = psp_read32(scene + scenes::layered_scene::LISTS);
    return dir == 0 ? 0 : psp_read16(dir + scenes::item_list_set::KIND1_COUNT);
}

} // namespace ms9
