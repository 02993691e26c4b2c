// The four tests that gate the party's step (counter gate, key, one-way
// passage, flag block) against the saved progress, and the avatar
// reaction that hands a cue pair and a voice to the party's figure.
#include "guest/partymap/objects/objects.h"
#include "guest/data/progress/exports.h"

using namespace pmo;

namespace {

inline uint32_t param_of(uint32_t ev) { return psp_read16(ev + EV_PARAM); }

} // namespace

// Counter gate: a0 = record; 1 when the gate counter reaches the threshold.
void psp_body_000A276C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x000A276C) {
        if (psp_read16(data_progress::globals::SCRIPT_VAR_72) >= (param_of(r[PSP_A0]) & 0xFF)) {
            r[PSP_V0] = 1;
            psp_return();
            return;
        }
    }
    r[PSP_V0] = 0; // 0xA2794
    psp_return();
}
void psp_func_000A276C() { psp_body_000A276C(0x000A276C); }
void psp_at_000A2794() { psp_body_000A276C(0x000A2794); }

// Key test: 1 while the key counter's low half is not 0.
void psp_body_000A27C4(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x000A27C4 && psp_read16(data_progress::globals::SCRIPT_VAR_74) != 0) {
        r[PSP_V0] = 1;
        psp_return();
        return;
    }
    r[PSP_V0] = 0; // 0xA27E0
    psp_return();
}
void psp_func_000A27C4() { psp_body_000A27C4(0x000A27C4); }
void psp_at_000A27E0() { psp_body_000A27C4(0x000A27E0); }

// One-way passage: a0 = record, a1 = dx, a2 = dy; 0 for the step the
// direction code closes. Each label takes up the comparison with the
// arguments still in a0..a2.
void psp_body_000A27E8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t dx = r[PSP_A1], dy = r[PSP_A2];
    const uint32_t code = param_of(r[PSP_A0]) & 0xFF;
    switch (entry) {
    case 0x000A27E8: goto start;
    case 0x000A2814: goto down;
    case 0x000A2830: goto right;
    case 0x000A284C: goto left;
    case 0x000A2864: goto open;
    default: goto closed;
    }
start:
    if (code != 1) goto down;
    if (dx == 0 && dy == 0xFFFFFFFFu) goto closed;
    goto open;
down:
    if (code != 2) goto right;
    if (dx == 0 && dy == 1) goto closed;
    goto open;
right:
    if (code != 3) goto left;
    if (dx == 1 && dy == 0) goto closed;
    goto open;
left:
    if (code == 4 && dx == 0xFFFFFFFFu && dy == 0) goto closed;
open:
    r[PSP_V0] = 1;
    psp_return();
    return;
closed:
    r[PSP_V0] = 0;
    psp_return();
}
void psp_func_000A27E8() { psp_body_000A27E8(0x000A27E8); }
void psp_at_000A2814() { psp_body_000A27E8(0x000A2814); }
void psp_at_000A2830() { psp_body_000A27E8(0x000A2830); }
void psp_at_000A284C() { psp_body_000A27E8(0x000A284C); }
void psp_at_000A2864() { psp_body_000A27E8(0x000A2864); }
void psp_at_000A286C() { psp_body_000A27E8(0x000A286C); }

// Flag block: a0 = record; 1 while the variant's flags are not set. The
// 16-byte frame keeps s0 at +0 and ra at +4; the two exits close it.
void psp_body_000A2874(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x000A2874: break;
    case 0x000A28BC: goto after_c;
    case 0x000A28D8: goto read_a;
    case 0x000A28EC: goto after_a;
    case 0x000A28FC: goto after_b;
    case 0x000A290C: goto read_d;
    default: goto after_d;
    }
    {
        psp_frame_enter(16, 1, 0, 4);
        r[PSP_S0] = r[PSP_A0];
        const uint32_t variant = param_of(r[PSP_S0]) & 0xF0;
        if (variant == 0x10) goto read_a;
        if (variant == 0x20 || variant == 0x30) goto read_d;
        if (variant != 0) {
            psp_func_000A28C4();
            return;
        }
    }
    psp_set_args(data_progress::globals::PROGRESS_MODEL, FLAG_C);
    psp_call_addr_at(data_progress::TEST_FLAG, 0x000A28BC);
    if (psp_cpu.unwind) return;
after_c:
    if (r[PSP_V0] != 0) {
        psp_func_000A2928();
        return;
    }
    psp_func_000A28C4();
    return;
read_a:
    psp_set_args(data_progress::globals::PROGRESS_MODEL, FLAG_A);
    psp_call_addr_at(data_progress::TEST_FLAG, 0x000A28EC);
    if (psp_cpu.unwind) return;
after_a:
    if (r[PSP_V0] != 0) {
        psp_func_000A2928();
        return;
    }
    psp_set_args(data_progress::globals::PROGRESS_MODEL, FLAG_B);
    psp_call_addr_at(data_progress::TEST_FLAG, 0x000A28FC);
    if (psp_cpu.unwind) return;
after_b:
    if (r[PSP_V0] != 0) {
        psp_func_000A2928();
        return;
    }
    psp_func_000A28C4();
    return;
read_d:
    psp_set_args(data_progress::globals::PROGRESS_MODEL, FLAG_D);
    psp_call_addr_at(data_progress::TEST_FLAG, 0x000A2920);
    if (psp_cpu.unwind) return;
after_d:
    if (r[PSP_V0] != 0) {
        psp_func_000A2928();
        return;
    }
    psp_func_000A28C4();
}
void psp_func_000A2874() { psp_body_000A2874(0x000A2874); }
void psp_at_000A28BC() { psp_body_000A2874(0x000A28BC); }
void psp_at_000A28D8() { psp_body_000A2874(0x000A28D8); }
void psp_at_000A28EC() { psp_body_000A2874(0x000A28EC); }
void psp_at_000A28FC() { psp_body_000A2874(0x000A28FC); }
void psp_at_000A290C() { psp_body_000A2874(0x000A290C); }
void psp_at_000A2920() { psp_body_000A2874(0x000A2920); }

// The flag-block test's two exits: the result, then s0 and ra back and the
// frame closed.
void psp_func_000A28C4() {
    psp_cpu.gpr[PSP_V0] = 1;
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}
void psp_func_000A2928() {
    psp_cpu.gpr[PSP_V0] = 0;
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

// Avatar reaction: a0 = record, a1, a2 = cue pair, a3 = voice id. The
// 16-byte frame keeps ra at +0 for the return point.
void psp_body_000A279C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x000A279C) {
        psp_frame_enter(16, 0, 0, 0);
        psp_set_args(psp_read32(r[PSP_A0] + EV_AVATAR), r[PSP_A1] & 0xFFFF, r[PSP_A2] & 0xFFFF,
                     r[PSP_A3] & 0xFFFF);
        psp_call_addr_at(AVATAR_CUE, 0x000A27B8);
        if (psp_cpu.unwind) return;
    }
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}
void psp_func_000A279C() { psp_body_000A279C(0x000A279C); }
void psp_at_000A27B8() { psp_body_000A279C(0x000A27B8); }
