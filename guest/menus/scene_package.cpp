#include "guest/menus/scene_package.h"

#include "runtime/guest.h"

namespace {
constexpr uint32_t CURRENT_SCENE = 0x1328B0;
constexpr uint32_t CLASS_TABLE = 40, ENTRY_6 = 48;
} // namespace

bool menu_scene_package(uint32_t fn, uint32_t site) {
    const uint32_t scene = psp_read32(CURRENT_SCENE);
    const uint32_t entry = psp_read32(scene + CLASS_TABLE) + ENTRY_6;
    psp_set_args(scene + psp_s16(psp_read16(entry)), 0);
    return psp_call_site(psp_read32(entry + 4), fn, site);
}
