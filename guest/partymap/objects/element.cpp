// Which bundle owns an event object's main display object and which
// element it shows, by kind: a dispatcher over the module's branch table,
// branches that run in its frame and leaf selectors of constants.
#include "guest/partymap/objects/objects.h"

using namespace pmo;

namespace {

// A leaf selector: v0 = its element.
inline void answer(uint32_t element) {
    psp_cpu.gpr[PSP_V0] = element;
    psp_return();
}

// The element by the parameter's high byte: `yes` for 0 and 0x100.
inline void by_high_byte(uint32_t yes) {
    const uint32_t h = psp_cpu.gpr[PSP_A1] & 0xFF00;
    answer(h == 0 ? yes : h == 0x100 ? yes : 0);
}

// A branch: the slot, its selector, then the dispatcher's frame closed.
inline void branch(psp_fn selector, uint32_t at, bool slot_zero = true) {
    uint32_t* r = psp_cpu.gpr;
    if (slot_zero) psp_write32(r[PSP_S0] + EV_SLOT, 0);
    if (psp_call_fn_site(selector, at, 1)) return;
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

} // namespace

// Selectors.
void psp_func_000A2E30() { answer(5); }
void psp_func_000A2E38() { by_high_byte(10); }
void psp_func_000A2E70() { by_high_byte(11); }
void psp_func_000A2EA8() { answer(14); }
void psp_func_000A2EB0() { answer(6); }
void psp_func_000A2EB8() { answer(7); }
void psp_func_000A2EC0() { answer(4); }
void psp_func_000A2EC8() { answer(8); }
void psp_func_000A2ED0() { answer(9); }
void psp_func_000A2ED8() { answer(12); }
void psp_func_000A2EE0() { answer(13); }
void psp_func_000A2EE8() { answer(0); }
void psp_func_000A2EF0() {
    const uint32_t v = psp_cpu.gpr[PSP_A1] & 0xF0;
    answer(v == 0x30 ? 1 : v == 0x20 ? 0 : v == 0x10 ? 2 : v == 0 ? 3 : 0);
}
void psp_func_000A2F44() { answer(15); }

// Branches, in the dispatcher's frame: s0 = record, a1 = parameter.
void psp_func_000A2FA8() { branch(psp_func_000A2E38, 0x000A2FA8); }
void psp_func_000A2FBC() { branch(psp_func_000A2E70, 0x000A2FBC); }
void psp_func_000A2FD0() { branch(psp_func_000A2EA8, 0x000A2FD0); }
void psp_func_000A2FE4() { branch(psp_func_000A2E30, 0x000A2FE4); }
void psp_func_000A2FF8() { branch(psp_func_000A2EB0, 0x000A2FF8); }
void psp_func_000A300C() { branch(psp_func_000A2EB8, 0x000A300C); }
void psp_func_000A3020() { branch(psp_func_000A2EC0, 0x000A3020); }
void psp_func_000A3034() { branch(psp_func_000A2EC8, 0x000A3034); }
void psp_func_000A3048() { branch(psp_func_000A2ED0, 0x000A3048); }
void psp_func_000A305C() { branch(psp_func_000A2ED8, 0x000A305C); }
void psp_func_000A3070() { branch(psp_func_000A2EE0, 0x000A3070); }
void psp_func_000A30C0() { branch(psp_func_000A2EF0, 0x000A30C0); }
void psp_func_000A30D4() { branch(psp_func_000A2F44, 0x000A30D4); }
void psp_func_000A30E8() { branch(psp_func_000A2EA8, 0x000A30E8); }
// The slot from the module's two byte tables.
void psp_func_000A3084() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t first = psp_s16((uint32_t)(int32_t)(int8_t)psp_read8(SLOT_FIRST + (r[PSP_A1] & 0xFFFF)));
    const uint32_t slot = (uint32_t)(int32_t)(int8_t)psp_read8(SLOT_SECOND + first);
    psp_write32(r[PSP_S0] + EV_SLOT, slot);
    branch(psp_func_000A2EE8, 0x000A3084, false);
}

// Dispatcher: a0 = record, a1 = kind word, a2 = parameter; v0 = the
// element. Kinds 1..30 through the module's table, every other the default.
void psp_func_000A2F4C() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 1, 0, 4);
    r[PSP_S0] = r[PSP_A0];
    const uint32_t kind = r[PSP_A1] & 0xFFF;
    const uint32_t p = r[PSP_A2] & 0xFFFF;
    r[PSP_A1] = p;
    if (p == PARAM_SPECIAL) {
        if (psp_call_fn_site(psp_func_000A2E30, 0x000A2F4C, 1)) return;
        psp_frame_leave(16, 1, 0, 4);
        psp_return();
        return;
    }
    const uint32_t k = kind - 1;
    if (k >= 30) {
        psp_func_000A30E8();
        return;
    }
    psp_dispatch(psp_read32(ELEMENT_BRANCHES + 4 * k));
}
