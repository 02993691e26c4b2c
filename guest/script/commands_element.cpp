// Opcodes 66 to 87: bindings of UI elements to the current node, the
// restarts, shows, cells, resets, draw layers and part marks of elements
// and of the current node, and the branches on their state. Each is one
// call into the runner's UI layer manager, one definition over a table of
// operand fields and call arguments; a runner without a manager runs them
// as nothing, and its branches do not jump.
#include "guest/script/commands.h"
#include "guest/ui/layers/exports.h"

namespace {

// How an operand's value is narrowed before the call.
enum Narrow : uint8_t { N_WHOLE, N_S16, N_U16, N_S8, N_SWITCH };
struct Operand {
    uint8_t offset;
    ScField field;
    Narrow narrow;
};
// An argument register past a0: operand i's value, or a constant.
struct Arg {
    int8_t operand; // -1: the constant
    uint32_t constant;
};
constexpr Arg O(int8_t i) { return {i, 0}; }
constexpr Arg K(uint32_t v) { return {-1, v}; }

struct UiCmd {
    uint32_t handler, callee;
    uint8_t operands;
    Operand op[4];
    uint8_t args;
    Arg arg[4]; // a1, a2, a3, t0
};

constexpr Operand kId{8, F_S16, N_S16};
constexpr Operand kWord12{12, F_W32, N_WHOLE};
constexpr Operand kSwitch16{16, F_S8, N_SWITCH};

constexpr UiCmd k_ui[] = {
    // bindings: opcodes 66 to 70
    {0x0003185C, ui_layers::BIND_ELEMENT, 3, {kId, kWord12, kSwitch16}, 4, {O(0), O(1), O(2), K(0)}},
    {0x000318FC, ui_layers::BIND_ELEMENT, 3, {kId, kWord12, kSwitch16}, 4, {O(0), O(1), O(2), K(1)}},
    {0x00031998, ui_layers::BIND_ELEMENT_BY_INDEX, 3, {kId, kWord12, kSwitch16}, 4, {O(0), O(1), O(2), K(0)}},
    {0x00031A38, ui_layers::BIND_ELEMENT_BY_INDEX, 3, {kId, kWord12, kSwitch16}, 4, {O(0), O(1), O(2), K(1)}},
    {0x00031AD4, ui_layers::BIND_ELEMENT_RANGE, 4,
     {kId, {10, F_S16, N_S16}, {12, F_S16, N_S16}, {14, F_S8, N_SWITCH}}, 4, {O(0), O(1), O(2), O(3)}},
    // element restarts (opcodes 71, 72) and show value (74)
    {0x00031B98, ui_layers::RESTART_ELEMENT, 1, {kId}, 2, {O(0), K(0)}},
    {0x00031BDC, ui_layers::RESTART_ELEMENT, 1, {kId}, 2, {O(0), K(1)}},
    {0x00031CA0, ui_layers::SET_ELEMENT_SHOWN, 2, {kId, {10, F_S8, N_S8}}, 2, {O(0), O(1)}},
    // current-node restarts, opcodes 78 to 81: loop, backwards, 0x1000
    {0x00031E90, ui_layers::RESTART_CURRENT, 1, {{8, F_S8, N_S8}}, 3, {O(0), K(0), K(0)}},
    {0x00031ED8, ui_layers::RESTART_CURRENT, 1, {{8, F_S8, N_S8}}, 3, {O(0), K(0), K(1)}},
    {0x00031F20, ui_layers::RESTART_CURRENT, 1, {{8, F_S8, N_S8}}, 3, {O(0), K(1), K(0)}},
    {0x00031F68, ui_layers::RESTART_CURRENT, 1, {{8, F_S8, N_S8}}, 3, {O(0), K(1), K(1)}},
    // the current node's cell play (82), reset (83), draw layer (85), part mark (86), show value (87)
    {0x00031FB0, ui_layers::RESTART_CURRENT_FRAME_GROUP, 1, {kId}, 4, {O(0), K(1), K(0), K(0)}},
    {0x00031FFC, ui_layers::HIDE_AND_REWIND_CURRENT, 0, {}, 0, {}},
    {0x0003207C, ui_layers::SET_CURRENT_PRIORITY, 1, {{8, F_S16, N_U16}}, 1, {O(0)}},
    {0x000320C0, ui_layers::SET_ATTACH_ENTRY_SHOWN, 2, {{8, F_W32, N_WHOLE}, {12, F_S8, N_S8}}, 2, {O(0), O(1)}},
    {0x0003212C, ui_layers::SET_CURRENT_SHOWN, 1, {{8, F_S8, N_S8}}, 1, {O(0)}},
};

uint32_t narrow(uint32_t v, Narrow n) {
    switch (n) {
    case N_S16: return psp_s16(v);
    case N_U16: return v & 0xFFFF;
    case N_S8: return sc_s8(v);
    case N_SWITCH: return (v & 0xFF) != 0 ? 1 : 0;
    default: return v;
    }
}

void psp_call_site(const UiCmd* u) {
    ScCmd c = sc_cmd(u->handler);
    const uint32_t m = sc_manager(c);
    if (m != 0) {
        uint32_t v[4] = {};
        for (uint32_t i = 0; i < u->operands; ++i) {
            if (!sc_read(c, u->op[i].offset, u->op[i].field, i, &v[i])) return;
            v[i] = narrow(v[i], u->op[i].narrow);
        }
        static constexpr int regs[4] = {PSP_A1, PSP_A2, PSP_A3, PSP_T0};
        psp_cpu.gpr[PSP_A0] = m;
        for (uint32_t i = 0; i < u->args; ++i)
            psp_cpu.gpr[regs[i]] = u->arg[i].operand < 0 ? u->arg[i].constant : v[u->arg[i].operand];
        if (psp_call_ret(u->callee, c.site())) return;
    }
    sc_finish(c, SS_NEXT);
}

// ---- branches, opcodes 73, 75, 76, 77, 84: jump when the manager's test answers yes -------------
struct BranchCmd {
    uint32_t handler, test;
    bool element; // the element id at +8 first, the target at +10; else the target at +8
};
constexpr BranchCmd k_branch[5] = {
    {0x00031C20, ui_layers::ELEMENT_SETTLED, true},      {0x00031D10, ui_layers::ELEMENT_SHOWN, true},
    {0x00031D90, ui_layers::ELEMENT_PAST_FIRST_FRAME,
     true},      {0x00031E10, ui_layers::ELEMENT_PAST_LAST_FRAME, true},
    {0x0003201C, ui_layers::CURRENT_SETTLED, false},
};

void branch(const BranchCmd& b) {
    ScCmd c = sc_cmd(b.handler);
    if (const uint32_t m = sc_manager(c)) {
        uint32_t id = 0;
        if (b.element && !sc_read(c, 8, F_S16, 0, &id)) return;
        if (psp_call_ret(b.test, c.site(), {m, psp_s16(id), 0, 0, 0, 0})) return;
        if (psp_v0() != 0 && !sc_jump(c, b.element ? 10 : 8, b.element ? 1 : 0)) return;
    }
    sc_finish(c, SS_NEXT);
}

} // namespace

void psp_func_0003185C() { psp_call_site(&k_ui[0]); }
void psp_func_000318FC() { psp_call_site(&k_ui[1]); }
void psp_func_00031998() { psp_call_site(&k_ui[2]); }
void psp_func_00031A38() { psp_call_site(&k_ui[3]); }
void psp_func_00031AD4() { psp_call_site(&k_ui[4]); }
void psp_func_00031B98() { psp_call_site(&k_ui[5]); }
void psp_func_00031BDC() { psp_call_site(&k_ui[6]); }
void psp_func_00031C20() { branch(k_branch[0]); }
void psp_func_00031CA0() { psp_call_site(&k_ui[7]); }
void psp_func_00031D10() { branch(k_branch[1]); }
void psp_func_00031D90() { branch(k_branch[2]); }
void psp_func_00031E10() { branch(k_branch[3]); }
void psp_func_00031E90() { psp_call_site(&k_ui[8]); }
void psp_func_00031ED8() { psp_call_site(&k_ui[9]); }
void psp_func_00031F20() { psp_call_site(&k_ui[10]); }
void psp_func_00031F68() { psp_call_site(&k_ui[11]); }
void psp_func_00031FB0() { psp_call_site(&k_ui[12]); }
void psp_func_00031FFC() { psp_call_site(&k_ui[13]); }
void psp_func_0003201C() { branch(k_branch[4]); }
void psp_func_0003207C() { psp_call_site(&k_ui[14]); }
void psp_func_000320C0() { psp_call_site(&k_ui[15]); }
void psp_func_0003212C() { psp_call_site(&k_ui[16]); }
