// Registration table of the layered scene.
#include "guest/register.h"
#include "guest/scenes/layered.h"

#include <initializer_list>

namespace {

// Expands the scene's function and label lists into rows of guest address, host function and a
// flag that is true for labels, then returns them as pointer and count.
#define LAY_ROW(a) {0x##a, psp_func_##a, false},
#define LAY_LABEL_ROW(a) {0x##a, psp_at_##a, true},
const std::initializer_list<PspRecompEntry> k_scenes_layered_table = {
    LAY_ALL_FUNCS(LAY_ROW)
    LAY_ALL_LABELS(LAY_LABEL_ROW)
};
#undef LAY_ROW
#undef LAY_LABEL_ROW

} // namespace

GuestTable register_scenes_layered_table() {
    return {"guest/scenes", k_scenes_layered_table.begin(), k_scenes_layered_table.size()};
}
