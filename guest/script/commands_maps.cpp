// Opcode 154: an identifier mapped through one of the flow controller's
// eight identifier maps into a progress slot. The handler jumps through the
// module's table of eight arms; each arm calls its map and leaves through
// the handler's frame (16 bytes, ra at sp + 0), the last one through the
// handler's common exit at 0x35388. An arm starts from a0 = identifier,
// a1 = flow controller, t1 = slot selector.
#include "guest/script/commands.h"

namespace {

constexpr uint32_t kMap = 0x000351FC, kExit = 0x00035388, kArms = 0x00035298, kArmBytes = 32, kFrame = 16;

void leave() {
    uint32_t* g = psp_cpu.gpr;
    g[PSP_V0] = SS_NEXT;
    g[PSP_RA] = psp_read32(g[PSP_SP]);
    g[PSP_SP] += kFrame;
    psp_return();
}

void psp_body_000351FC(uint32_t entry) {
    uint32_t* g = psp_cpu.gpr;
    if (entry == kExit) {
        leave();
        return;
    }
    g[PSP_SP] -= kFrame;
    psp_write32(g[PSP_SP], g[PSP_RA]);
    ScCmd c = sc_cmd(kMap);
    uint32_t map = 0, selector = 0, id = 0;
    if (!sc_read(c, 8, F_S16, 0, &map)) return;
    if (!sc_read(c, 10, F_S16, 1, &selector)) return;
    if (!sc_read(c, 12, F_S16, 2, &id)) return;
    map = psp_s16(map);
    if (map >= SC_ID_MAPS) {
        leave();
        return;
    }
    const uint32_t arm = psp_read32(SC_ID_MAP_TABLE + 4 * map);
    g[PSP_A0] = psp_s16(id);
    g[PSP_A1] = flow::globals::FLOW_CONTROLLER;
    g[PSP_T1] = psp_s16(selector);
    psp_dispatch(arm);
}

void arm(uint32_t k) {
    uint32_t* g = psp_cpu.gpr;
    const uint32_t id = g[PSP_A0], flow = g[PSP_A1], selector = g[PSP_T1];
    g[PSP_A0] = flow;
    g[PSP_A1] = selector;
    g[PSP_A2] = id;
    const bool last = k == SC_ID_MAPS - 1;
    if (psp_call_ret(SC_ID_MAP[k], last ? kExit : kArms + kArmBytes * k + 4)) return;
    if (last) {
        psp_at_00035388();
        return;
    }
    leave();
}

} // namespace

void psp_func_000351FC() { psp_body_000351FC(kMap); }
void psp_at_00035388() { psp_body_000351FC(kExit); }
void psp_func_00035298() { arm(0); }
void psp_func_000352B8() { arm(1); }
void psp_func_000352D8() { arm(2); }
void psp_func_000352F8() { arm(3); }
void psp_func_00035318() { arm(4); }
void psp_func_00035338() { arm(5); }
void psp_func_00035358() { arm(6); }
void psp_func_00035378() { arm(7); }
