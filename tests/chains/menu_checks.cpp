/*
 * Polls guest memory through two pointer chains, one from the current scene and one from the menu
 * page.
 */
#include "chains/menu_checks.h"

#include "chains/screens.h"
#include "guest/shell/exports.h"
#include "runtime/guest.h"

namespace chain {

bool hub_settled() {
    const uint32_t scene = psp_read32(shell::globals::CURRENT_SCENE);
    // With no scene yet the answer is "not settled", so a run_until on this keeps waiting.
    if (scene == 0) return false;
    const uint32_t iface = psp_read32(scene + 68), layout = psp_read32(scene + 76);
    return iface != 1 && iface != 2 && layout != 1 && layout != 2 && psp_read32(scene + 84) != 1 &&
        psp_read32(scene + 92) != 1;
}

uint32_t bound_elements() {
    const uint32_t manager = psp_read32(menu_page() + 4);
    // Read as signed: a negative count runs the loop zero times.
    const int16_t n = (int16_t)psp_read16(manager + 0x3006);
    uint32_t bound = 0;
    for (int16_t i = 0; i < n; ++i) {
        const uint32_t element = psp_read32(manager + 0x1004 + 4 * (uint32_t)i);
        // The entry is tested before its +20 is read; entries {0, A, B} with only B bound give 1.
        if (element != 0 && psp_read32(element + 20) != 0) ++bound;
    }
    return bound;
}

} // namespace chain
