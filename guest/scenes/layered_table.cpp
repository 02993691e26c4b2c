// Registration table of the layered scene.
#include "guest/register.h"
#include "guest/scenes/layered.h"

#include <initializer_list>

namespace {

#define LS_ROW(a) {0x##a, psp_func_##a, false},
#define LS_LABEL_ROW(a) {0x##a, psp_at_##a, true},
const std::initializer_list<PspRecompEntry> k_scenes_layered_table = {
    LS_ALL_FUNCS(LS_ROW)
    LS_ALL_LABELS(LS_LABEL_ROW)
};
#undef LS_ROW
#undef LS_LABEL_ROW

} // namespace

GuestTable register_scenes_layered_table() {
    return {"guest/scenes", k_scenes_layered_table.begin(), k_scenes_layered_table.size()};
}
