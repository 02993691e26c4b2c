// The once-per-frame step of the timed objects: the owner's parent header
// refreshed from its source block, the lane counters counted down, and the
// walk run on every live object of the active list.
//
// Frame (16 bytes): s0 +0, s1 +4, s2 +8, ra +12. Registers of the pieces:
// s0 = the owner, s1 = the next node to visit; the copy loop runs with a0 =
// the source word pair, a1 = the destination pair, a2 = the pairs left.
#include "guest/play/timed/timed.h"
#include "guest/play/scene/exports.h"

namespace {

enum : uint32_t { FS_SIZE = 16, FS_SAVED = 0, FS_RA = 12 };

// Byte +146 opaque, then the countdown; true when an unwind passes.
bool opaque_and_count(uint32_t fn, uint32_t site) {
    const uint32_t O = psp_cpu.gpr[PSP_S0];
    psp_write8(O + OW_HEADER_ALPHA, 0xFF);
    psp_cpu.gpr[PSP_A0] = O;
    return psp_call_site(play_scene::LANE_COUNTDOWN, fn, site);
}

} // namespace

void psp_func_0006D214() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(FS_SIZE, 3, FS_SAVED, FS_RA);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = psp_read32(r[PSP_S0] + OW_LIST);
    if (psp_read8(psp_read32(r[PSP_S0] + OW_STATE) + TP_PLAY_STATE) == TM_STATE_TWO_SLOT) {
        psp_func_0006D298();
        return;
    }
    const uint32_t source = psp_read32(r[PSP_S0] + OW_HEADER_SOURCE);
    if (source != 0) {
        psp_set_args(source, r[PSP_S0] + OW_HEADER, OW_HEADER_SIZE / 8);
        psp_func_0006D254();
        return;
    }
    if (opaque_and_count(TM_FRAME_STEP, 1)) return;
    psp_func_0006D298();
}

// The copy loop, then the opaque byte and the countdown.
void psp_func_0006D254() {
    uint32_t* r = psp_cpu.gpr;
    while (r[PSP_A2] != 0) {
        psp_write32(r[PSP_A1], psp_read32(r[PSP_A0]));
        psp_write32(r[PSP_A1] + 4, psp_read32(r[PSP_A0] + 4));
        r[PSP_A0] += 8;
        r[PSP_A1] += 8;
        r[PSP_A2] -= 1;
        psp_preempt_check();
    }
    if (opaque_and_count(0x6D254, 1)) return;
    psp_func_0006D298();
}

// The list loop: the next pointer is taken before the walk runs on a node.
void psp_func_0006D298() {
    uint32_t* r = psp_cpu.gpr;
    while (r[PSP_S1] != 0) {
        r[PSP_S2] = r[PSP_S1];
        r[PSP_S1] = psp_read32(r[PSP_S2] + TO_NEXT);
        if (psp_read32(r[PSP_S2] + play_scene::play_element::OBJECT) != 0) {
            psp_set_args(r[PSP_S0], r[PSP_S2]);
            if (psp_call_site(TM_WALK, 0x6D298, 1)) return;
        }
        psp_preempt_check();
    }
    psp_func_0006D2C0();
}

void psp_func_0006D2C0() {
    psp_frame_leave(FS_SIZE, 3, FS_SAVED, FS_RA);
    psp_return();
}
