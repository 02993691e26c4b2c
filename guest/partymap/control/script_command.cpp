// The script object command: four keys mean the party's avatar, any other
// key the map's event objects that carry it as their id. v0 is what the
// routed operation left.
#include "guest/partymap/control/control.h"
#include "guest/partymap/objects/exports.h"

using namespace pmc;

// a0 = controller, a1 = key (low 16 bits), a2 = value (low 16 bits, signed).
void psp_func_0009E8FC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t ctrl = r[PSP_A0];
    const uint32_t key = r[PSP_A1] & 0xFFFF;
    const uint32_t value = psp_s16(r[PSP_A2]);
    if (key == 101 || key == 102 || key == 256 || key == 257) {
        if (member(ctrl, P2)) {
            psp_set_args(psp_read32(ctrl + P2), value, key, key);
            if (psp_call_site(partymap_objects::AVATAR_SELECT_MOTION, 0x0009E8FC, 1)) return;
        }
    } else if (member(ctrl, MAP_OBJ)) {
        psp_set_args(psp_read32(ctrl + MAP_OBJ), key, value);
        if (psp_call_site(partymap_objects::APPLY_SELECTION_BY_KEY, 0x0009E8FC, 2)) return;
    }
    psp_return_to(ra);
}
