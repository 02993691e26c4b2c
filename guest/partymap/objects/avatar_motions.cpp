// The party avatar's figure: built once its bundle has loaded, with one
// bound element per motion entry; the selection of a motion by its
// animation number and the query whether a single motion is on show.
#include "guest/partymap/objects/avatar.h"
#include "guest/multiplayer/draw/exports.h"
#include "guest/ui/layers/exports.h"

using namespace pma;

// Update: a0 = avatar; v0 = 0 while the layer manager loads, else 1. The
// pieces run from s0 (the avatar), s1 (the entry bound next) and the
// frame: the return points, the loop head 0xA5088 and the common exit
// 0xA5048 (v0 set), so a bind loop of any length keeps the host stack flat.
void psp_body_000A4FB0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t pc = entry;
    for (;;) {
        switch (pc) {
        case 0x000A4FB0:
            psp_frame_enter(AV_FRAME, 2, 0, 8);
            r[PSP_S0] = r[PSP_A0];
            psp_set_args(psp_read32(r[PSP_S0] + AV_LAYERS));
            psp_call_addr_at(ui_layers::LOADING, 0x000A4FB4);
            if (psp_cpu.unwind) return;
            pc = 0x000A4FB4;
            break;
        case 0x000A4FB4: {
            const uint32_t av = r[PSP_S0];
            if (r[PSP_V0] != 0) {
                r[PSP_V0] = 0;
                pc = 0x000A5048;
                break;
            }
            const uint32_t flags = psp_read32(av + AV_STATE);
            if ((flags & STATE_BUILD) == 0) {
                r[PSP_V0] = 1;
                pc = 0x000A5048;
                break;
            }
            psp_write32(av + AV_STATE, flags & ~STATE_BUILD);
            psp_set_args(av, psp_read32(av + AV_CHARACTER), psp_read8(av + AV_VARIANT));
            psp_call_addr_at(multiplayer_draw::CHARACTER_PART_NAME, 0x000A4FB8);
            if (psp_cpu.unwind) return;
            pc = 0x000A4FB8;
            break;
        }
        case 0x000A4FB8: {
            const uint32_t av = r[PSP_S0];
            if (r[PSP_V0] == 0) {
                // No part name (a character id past the named ones): no
                // figure, so no element gets bound to one.
                guard(GUARD_NO_NAME, "avatar character without a resource name: nothing loaded");
                r[PSP_V0] = 1;
                pc = 0x000A5048;
                break;
            }
            psp_set_args(psp_read32(av + AV_LAYERS), psp_s16(psp_read8(av + AV_LAYER)), r[PSP_V0], 0);
            r[PSP_T0] = 1;
            psp_call_addr_at(ui_layers::CREATE_IN_LAYER, 0x000A4FBC);
            if (psp_cpu.unwind) return;
            pc = 0x000A4FBC;
            break;
        }
        case 0x000A4FBC:
            r[PSP_S1] = 0;
            pc = 0x000A5088;
            break;
        case 0x000A5088: { // loop head: the motion count, asked afresh
            const uint32_t av = r[PSP_S0];
            const uint32_t vt = psp_read32(av + multiplayer_draw::character_actor::CLASS);
            r[PSP_A0] = av + psp_s16(psp_read16(vt + multiplayer_draw::character_actor::VT_MOTION_COUNT));
            psp_call_addr_at(psp_read32(vt + multiplayer_draw::character_actor::VT_MOTION_COUNT + 4), 0x000A4FC0);
            if (psp_cpu.unwind) return;
            pc = 0x000A4FC0;
            break;
        }
        case 0x000A4FC0: {
            const uint32_t av = r[PSP_S0];
            const uint32_t i = r[PSP_S1];
            if ((int32_t)i >= (int32_t)r[PSP_V0]) {
                r[PSP_V0] = 1;
                pc = 0x000A5048;
                break;
            }
            if (i >= multiplayer_draw::character_actor::POSE_COUNT) {
                guard(GUARD_MOTION_COUNT, "avatar motion count past the motion table: binding stops");
                r[PSP_V0] = 1;
                pc = 0x000A5048;
                break;
            }
            const uint32_t row = av + multiplayer_draw::character_actor::POSES + 2 * i;
            psp_set_args(psp_read32(av + AV_LAYERS), psp_s16(psp_read16(av + AV_BASE_ELEMENT) + i), psp_read8(row),
                         psp_read8(row + 1));
            r[PSP_T0] = 0;
            psp_call_addr_at(ui_layers::BIND_ELEMENT, 0x000A4FC4);
            if (psp_cpu.unwind) return;
            pc = 0x000A4FC4;
            break;
        }
        case 0x000A4FC4:
            r[PSP_S1] += 1;
            psp_preempt_check();
            pc = 0x000A5088;
            break;
        default: // 0x000A5048: s0, s1 and ra back, v0 as set
            psp_frame_leave(AV_FRAME, 2, 0, 8);
            psp_return();
            return;
        }
    }
}
void psp_func_000A4FB0() { psp_body_000A4FB0(0x000A4FB0); }
void psp_at_000A4FB4() { psp_body_000A4FB0(0x000A4FB4); }
void psp_at_000A4FB8() { psp_body_000A4FB0(0x000A4FB8); }
void psp_at_000A4FBC() { psp_body_000A4FB0(0x000A4FBC); }
void psp_at_000A4FC0() { psp_body_000A4FB0(0x000A4FC0); }
void psp_at_000A4FC4() { psp_body_000A4FB0(0x000A4FC4); }
void psp_func_000A5048() { psp_body_000A4FB0(0x000A5048); }
void psp_func_000A5088() { psp_body_000A4FB0(0x000A5088); }

// Single-motion query: a0 = avatar; 0 while a directional set is on show.
void psp_func_000A50F0() {
    const uint32_t shown = psp_read32(psp_cpu.gpr[PSP_A0] + AV_SHOWN);
    psp_cpu.gpr[PSP_V0] = shown != SET_FIRST && shown != SET_SECOND ? 1 : 0;
    psp_return();
}

// Motion select by code: a0 = avatar, a1 = animation number (low 16 bits,
// sign-extended). The loop head 0xA51D0 runs with a1 the code and a2 the
// entry to compare; the first match wins, none leaves 38.
void psp_body_000A51C0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x000A51C0) {
        r[PSP_A1] = psp_s16(r[PSP_A1]);
        r[PSP_A2] = 0;
    }
    const uint32_t av = r[PSP_A0];
    for (;;) {
        const uint32_t i = r[PSP_A2];
        if (i >= multiplayer_draw::character_actor::POSE_COUNT) {
            psp_write32(av + AV_MOTION, multiplayer_draw::character_actor::POSE_COUNT);
            break;
        }
        if (psp_read8(av + multiplayer_draw::character_actor::POSES + 2 * i) == r[PSP_A1]) {
            psp_write32(av + AV_MOTION, i);
            break;
        }
        r[PSP_A2] = i + 1;
        psp_preempt_check();
    }
    psp_return();
}
void psp_func_000A51C0() { psp_body_000A51C0(0x000A51C0); }
void psp_func_000A51D0() { psp_body_000A51C0(0x000A51D0); }
