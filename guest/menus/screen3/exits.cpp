// The exit states of the per-frame method: once the closing object shows
// its end flags and every voice has ended, the screen counts three frames
// and leaves through the screen exit, handing its picks on for code 1.
#include "guest/menus/screen3/screen3.h"
#include "guest/audio/sound/exports.h"
#include "guest/flow/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"

namespace {

// The per-frame method's 48-byte frame: s0 at sp+12, s1..s4 at sp+16..28,
// ra at sp+32.
constexpr uint32_t kFrame = 48, kS0At = 12, kRaAt = 32;
constexpr uint32_t kExits = 0x58068;

void method_return() {
    psp_frame_leave(kFrame, 5, kS0At, kRaAt);
    psp_return();
}

} // namespace

// States 3, 4 and 5: s0 the screen, a1 the state, in the method's frame.
void psp_func_00058068() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t self = r[PSP_S0], state = r[PSP_A1];
    uint32_t code;
    if (state == M3_STATE_CANCEL) code = 2;
    else if (state == M3_STATE_OTHER) code = 3;
    else if (state == M3_STATE_DONE) code = 1;
    else {
        method_return();
        return;
    }
    const uint32_t lm = psp_read32(self + ui_screens::menu_screen::LAYERS);
    psp_set_args6(lm, psp_read32(self + M3S_BASE_OBJECT));
    if (psp_call_site(ui_layers::FOCUS, kExits, 1)) return;
    psp_set_args6(lm);
    if (psp_call_site(ui_layers::CURRENT_SETTLED, kExits, 2)) return;
    if (psp_v0() == 0) {
        method_return();
        return;
    }
    psp_set_args6(audio_sound::globals::VOICE_PLAYER);
    if (psp_call_site(audio_sound::ANY_VOICE_SOUNDING, kExits, 3)) return;
    if (psp_v0() != 0) {
        method_return();
        return;
    }
    const int32_t t = (int16_t)psp_read16(self + ui_screens::menu_screen::SETTLE);
    psp_write16(self + ui_screens::menu_screen::SETTLE, (uint16_t)(t + 1));
    if (t < 2) {
        method_return();
        return;
    }
    if (code == 1) {
        const uint32_t id0 = psp_read32(self + M3S_PICK_IDS), id1 = psp_read32(self + M3S_PICK_IDS + 4),
                       kind0 = psp_read32(self + M3S_PICK_KINDS), kind1 = psp_read32(self + M3S_PICK_KINDS + 4);
        psp_write16(data_progress::globals::PAIR0_ITEM, id0 & 0xFFFF);
        psp_write16(data_progress::globals::PAIR1_ITEM, id1 & 0xFFFF);
        psp_write16(data_progress::globals::PAIRS, kind0 & 0xFFFF);
        psp_write16(data_progress::globals::PAIR1_VALUE, kind1 & 0xFFFF);
        psp_set_args6(flow::globals::FLOW_CONTROLLER, psp_s16(id0), psp_s16(id1), psp_s16(kind0), psp_s16(kind1));
        if (psp_call_site(flow::SCREEN3_EXIT, kExits, 4)) return;
    }
    psp_set_args6(psp_read32(self + ui_screens::menu_screen::PAGE), code, 0);
    if (psp_call_site(ui_screens::SCREEN_EXIT, kExits, 5)) return;
    method_return(); // the screen is gone: nothing of it is read again
}

// The per-frame method's return block.
void psp_func_00058214() { method_return(); }
