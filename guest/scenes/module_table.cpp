// Registration table of the gameplay-module scene.
#include "guest/register.h"
#include "guest/scenes/module.h"

#include <initializer_list>

namespace {

// One bare hex number is pasted into both the address and the function name, so the two cannot
// drift apart.
#define MOD_ROW(a) {0x##a, psp_func_##a, false},
#define MOD_LABEL_ROW(a) {0x##a, psp_at_##a, true},
const std::initializer_list<PspRecompEntry> k_module_table = {
    MOD_ALL_FUNCS(MOD_ROW)
    MOD_ALL_LABELS(MOD_LABEL_ROW)
};
#undef MOD_ROW
#undef MOD_LABEL_ROW

} // namespace

// The list has static storage, so the pointer returned stays valid.
GuestTable register_scenes_module_table() {
    return {"guest/scenes (module)", k_module_table.begin(), k_module_table.size()};
}
