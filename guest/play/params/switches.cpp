// The event switches: the exit menu's five per-mode switches and
// SoundControl's dispatcher. Each takes the event code in a1, jumps through
// its eight-row table in the module's data and lands on one of its arms,
// which call one handler from the switch's own frame, or on its return.
#include "guest/play/params/params.h"

namespace {

struct Switch {
    uint32_t address, table;
    uint32_t handlers[SW_ARMS];
};
// Arms in the order they lie in the code: the exit menu's init, load,
// start, update and finish handlers; SoundControl's reset, cue, handle
// clear, per-frame update and empty operation.
constexpr Switch k_switches[] = {
    {0x00089C38, PP_MODE_JUMP_TABLES + 0x00, {0x00088D1C, 0x00088D24, 0x00088DF0, 0x00089B8C, 0x00089C30}},
    {0x00089E48, PP_MODE_JUMP_TABLES + 0x20, {0x00089CC8, 0x00089CD0, 0x00089CFC, 0x00089D9C, 0x00089E40}},
    {0x0008A058, PP_MODE_JUMP_TABLES + 0x40, {0x00089ED8, 0x00089EE0, 0x00089F0C, 0x00089FAC, 0x0008A050}},
    {0x0008A268, PP_MODE_JUMP_TABLES + 0x60, {0x0008A0E8, 0x0008A0F0, 0x0008A11C, 0x0008A1BC, 0x0008A260}},
    {0x0008A448, PP_MODE_JUMP_TABLES + 0x80, {0x0008A2F8, 0x0008A300, 0x0008A32C, 0x0008A3CC, 0x0008A440}},
    {0x0008A8DC, PP_SOUND_EVENT_TABLE, {0x0008A640, 0x0008A6F8, 0x0008A754, 0x0008A834, 0x0008A8D4}},
};

const Switch* find_switch(uint32_t sw) {
    for (const Switch& s : k_switches)
        if (s.address == sw) return &s;
    return nullptr;
}

} // namespace

bool pp_switch_handlers(uint32_t sw, uint32_t out[SW_ARMS]) {
    const Switch* s = find_switch(sw);
    if (!s) return false;
    for (uint32_t k = 0; k < SW_ARMS; ++k) out[k] = s->handlers[k];
    return true;
}

// Frame: s0 at +0, ra at +4; s0 holds the record for the arms.
void pp_switch_body(uint32_t sw, uint32_t entry) {
    const Switch* s = find_switch(sw);
    if (!s) psp_unresumable_entry(entry);
    uint32_t* r = psp_cpu.gpr;
    if (entry == sw) {
        psp_frame_enter(SW_FRAME, 1, 0, 4);
        r[PSP_S0] = r[PSP_A0];
        if (r[PSP_A1] >= 8) {
            entry = sw + SW_RETURN;
        } else {
            entry = psp_read32(s->table + 4 * r[PSP_A1]);
            bool own = entry == sw + SW_RETURN;
            for (uint32_t k = 0; k < SW_ARMS; ++k) own = own || entry == sw_arm(sw, k);
            // A row that leads elsewhere continues there, still in this frame.
            if (!own) {
                psp_dispatch(entry);
                return;
            }
        }
    }
    if (entry != sw + SW_RETURN) {
        const uint32_t k = (entry - sw - SW_FIRST_ARM) / SW_ARM_STRIDE;
        if (entry < sw + SW_FIRST_ARM || k >= SW_ARMS || entry != sw_arm(sw, k)) psp_unresumable_entry(entry);
        r[PSP_A0] = r[PSP_S0];
        psp_call_addr_at(s->handlers[k], entry + 8);
        if (psp_cpu.unwind) return;
    }
    psp_frame_leave(SW_FRAME, 1, 0, 4);
    psp_return();
}

#define PP_DEFINE_SWITCH(s, a, b, c, d, e, ret) \
    void psp_func_##s() { pp_switch_body(0x##s, 0x##s); } \
    void psp_at_##a() { pp_switch_body(0x##s, 0x##a); } \
    void psp_at_##b() { pp_switch_body(0x##s, 0x##b); } \
    void psp_at_##c() { pp_switch_body(0x##s, 0x##c); } \
    void psp_at_##d() { pp_switch_body(0x##s, 0x##d); } \
    void psp_at_##e() { pp_switch_body(0x##s, 0x##e); } \
    void psp_at_##ret() { pp_switch_body(0x##s, 0x##ret); }
PP_SWITCH_LABELS(PP_DEFINE_SWITCH)
#undef PP_DEFINE_SWITCH
