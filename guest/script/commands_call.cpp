// The commands of opcodes 88 to 178 that make one call and pass on their
// operands as they are, narrowed: the page's entries, screens, number-row
// counts, items, list sources and their waits, the flow parameters and key
// assignments, and the message window's waits, branches, close and return
// movements. One definition over a table of operand fields, call
// arguments and what the call's answer means. A runner without the page or
// window a command needs runs it as nothing: a wait ends, a branch does not
// jump.
#include "guest/script/commands.h"
#include "guest/data/commands/exports.h"
#include "guest/flow/exports.h"
#include "guest/shell/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

enum Obj : uint8_t { ON_PAGE, ON_WINDOW, ON_FLOW };
// What the call's v0 makes of the command.
enum Answer : uint8_t {
    A_NONE,      // status 0
    A_WAIT_BUSY, // status 2 while v0 is not 0
    A_WAIT_DONE, // status 2 while v0 is 0
    A_JUMP,      // jump to the target operand when v0 is not 0
};
struct Operand {
    uint8_t offset;
    ScField field;
    ScNarrow narrow;
};
// An argument register past a0: operand i's value, a constant, or the
// runner's script name hash.
struct Arg {
    int8_t operand; // -1: the constant; -2: the script key
    uint32_t constant;
};
constexpr Arg O(int8_t i) { return {i, 0}; }
constexpr Arg K(uint32_t v) { return {-1, v}; }
constexpr Arg KEY{-2, 0};

struct OneCall {
    uint32_t handler;
    Obj obj;
    uint32_t callee;
    uint8_t operands;
    Operand op[5];
    uint8_t args;
    Arg arg[6]; // a1, a2, a3, t0, t1, t2
    Answer answer;
    uint8_t target_offset, target_ordinal;
};

constexpr Operand kS16at8{8, F_S16, SN_S16}, kS16at10{10, F_S16, SN_S16}, kS16at12{12, F_S16, SN_S16},
    kS16at14{14, F_S16, SN_S16}, kS16at16{16, F_S16, SN_S16};
constexpr Operand kRowAndValue[2] = {kS16at8, {12, F_W32, SN_WHOLE}};

constexpr OneCall k_calls[] = {
    // ---- the page's entries and screens: opcodes 89, 90, 91 ----
    {0x00032200, ON_PAGE, ui_windows::START_CUE, 5, {kS16at8, kS16at10, {12, F_S8, SN_S8}, kS16at14, {16, F_S8, SN_S8}},
     5, {O(0), O(1), O(2), O(3), O(4)}, A_NONE, 0, 0},
    {0x000322E8, ON_PAGE, ui_windows::CUE_PENDING, 1, {kS16at8}, 1, {O(0)}, A_JUMP, 10, 1},
    {0x00032368, ON_PAGE, ui_screens::OPEN_SCREEN, 1, {kS16at8}, 1, {O(0)}, A_NONE, 0, 0},
    // ---- number rows: a new value (99), counts (106 to 110) ----
    {0x00032F2C, ON_PAGE, ui_windows::COUNTER_SET, 2, {kRowAndValue[0], kRowAndValue[1]}, 2, {O(0), O(1)}, A_NONE, 0,
     0},
    {0x00033B00, ON_PAGE, ui_windows::COUNTER_START, 2, {kS16at8, kS16at10}, 2, {O(0), O(1)}, A_NONE, 0, 0},
    // the target keeps only its low 16 bits, against 99's whole value
    {0x00033B70, ON_PAGE, ui_windows::COUNTER_CHANGE, 2, {kS16at8, {12, F_W32, SN_S16}}, 2, {O(0), O(1)}, A_NONE, 0, 0},
    {0x00033BE0, ON_PAGE, ui_windows::COUNTER_FINISH, 1, {kS16at8}, 1, {O(0)}, A_NONE, 0, 0},
    {0x00033C20, ON_PAGE, ui_windows::COUNTER_SETTLED, 1, {kS16at8}, 1, {O(0)}, A_JUMP, 10, 1},
    {0x00033CA0, ON_PAGE, ui_windows::COUNTERS_SETTLED, 0, {}, 0, {}, A_JUMP, 8, 0},
    // ---- items and text records: opcodes 111, 112, 113, 115, 116 ----
    {0x00033D00, ON_PAGE, ui_screens::ITEM_TABLES, 2, {kS16at8, kS16at10}, 2, {O(0), O(1)}, A_NONE, 0, 0},
    {0x00033D70, ON_PAGE, ui_screens::BIND_ANCHOR, 2, {kS16at8, kS16at10}, 2, {O(0), O(1)}, A_NONE, 0, 0},
    {0x00033DE0, ON_PAGE, ui_screens::ATTACH_ITEM, 2, {kS16at8, kS16at10}, 2, {O(0), O(1)}, A_NONE, 0, 0},
    {0x00033F5C, ON_PAGE, ui_screens::ITEM_TEXT_BY_KEY, 3, {kS16at8, kS16at10, {12, F_W32, SN_WHOLE}}, 3,
     {O(0), O(1), O(2)},
     A_NONE, 0, 0},
    {0x00033FF0, ON_PAGE, shell::SHOW_STATE_TEXT, 5, {kS16at8, kS16at10, kS16at12, kS16at14, kS16at16}, 6,
     {KEY, O(0), O(1), O(2), O(3), O(4)}, A_NONE, 0, 0},
    // ---- list source 0 and the list source 5 record: 117, 118, 122, 123 ----
    {0x000340E4, ON_PAGE, ui_list_sources::SOURCE0_CREATE, 0, {}, 0, {}, A_NONE, 0, 0},
    {0x00034104, ON_PAGE, ui_list_sources::SOURCE0_LOADING, 0, {}, 0, {}, A_WAIT_BUSY, 0, 0},
    {0x000344D0, ON_PAGE, ui_list_sources::SOURCE5_BUILD_STEP, 0, {}, 0, {}, A_WAIT_BUSY, 0, 0},
    {0x00034508, ON_PAGE, ui_screens::SELECT_PICTURE, 1, {kS16at8}, 1, {O(0)}, A_NONE, 0, 0},
    // ---- list sources 1 to 4: create, wait until loaded, bind an entry ----
    {0x00034548, ON_PAGE, SC_LIST_OPS[0][0], 0, {}, 0, {}, A_NONE, 0, 0},
    {0x00034568, ON_PAGE, SC_LIST_OPS[0][1], 0, {}, 0, {}, A_WAIT_BUSY, 0, 0},
    {0x000345A0, ON_PAGE, SC_LIST_OPS[0][2], 3, {kS16at8, kS16at10, kS16at12}, 3, {O(0), O(1), O(2)}, A_NONE, 0, 0},
    {0x000348EC, ON_PAGE, SC_LIST_OPS[1][0], 0, {}, 0, {}, A_NONE, 0, 0},
    {0x0003490C, ON_PAGE, SC_LIST_OPS[1][1], 0, {}, 0, {}, A_WAIT_BUSY, 0, 0},
    {0x00034944, ON_PAGE, SC_LIST_OPS[1][2], 2, {kS16at8, kS16at10}, 2, {O(0), O(1)}, A_NONE, 0, 0},
    {0x00034B9C, ON_PAGE, SC_LIST_OPS[2][0], 0, {}, 0, {}, A_NONE, 0, 0},
    {0x00034BBC, ON_PAGE, SC_LIST_OPS[2][1], 0, {}, 0, {}, A_WAIT_BUSY, 0, 0},
    {0x00034BF4, ON_PAGE, SC_LIST_OPS[2][2], 2, {kS16at8, kS16at10}, 2, {O(0), O(1)}, A_NONE, 0, 0},
    {0x00034E4C, ON_PAGE, SC_LIST_OPS[3][0], 0, {}, 0, {}, A_NONE, 0, 0},
    {0x00034E6C, ON_PAGE, SC_LIST_OPS[3][1], 0, {}, 0, {}, A_WAIT_BUSY, 0, 0},
    {0x00034EA4, ON_PAGE, SC_LIST_OPS[3][2], 2, {kS16at8, kS16at10}, 2, {O(0), O(1)}, A_NONE, 0, 0},
    // opcode 152: a page of source 4 from the module's byte table
    {0x000350FC, ON_PAGE, ui_list_sources::SOURCE4_SHOW_PRESETS, 1, {{8, F_S16, SN_WHOLE}}, 1, {O(0)}, A_NONE, 0, 0},
    // ---- flow parameters (153) and key assignments (155, mode 2) ----
    {0x00035138, ON_FLOW, flow::SET_STAGE_PARAMS, 4, {kS16at8, kS16at10, kS16at12, kS16at14}, 4,
     {O(0), O(1), O(2), O(3)},
     A_NONE, 0, 0},
    {0x00035398, ON_FLOW, data_commands::SYNC_KEY_LAYOUTS, 3, {kS16at8, kS16at10, kS16at12}, 4,
     {K(2), O(0), O(1), O(2)}, A_NONE, 0, 0},
    // ---- the message window: 157, waits and branches (165 to 169), close ----
    {0x000354C8, ON_WINDOW, ui_layers::WINDOW_LOADING, 0, {}, 0, {}, A_JUMP, 8, 0},
    {0x00035EE8, ON_WINDOW, ui_layers::WINDOW_OPEN_DONE, 0, {}, 0, {}, A_WAIT_DONE, 0, 0},
    {0x00035F20, ON_WINDOW, ui_layers::WINDOW_CLOSE, 0, {}, 0, {}, A_NONE, 0, 0},
    {0x00035F40, ON_WINDOW, ui_layers::WINDOW_CLOSED, 0, {}, 0, {}, A_WAIT_DONE, 0, 0},
    {0x00035F78, ON_WINDOW, ui_layers::WINDOW_CLOSED, 0, {}, 0, {}, A_JUMP, 8, 0},
    {0x00035FD8, ON_WINDOW, ui_layers::WINDOW_WAIT_DONE, 0, {}, 0, {}, A_WAIT_DONE, 0, 0},
    // ---- picture movements: waits (172, 175, 178) and returns (176, 177) ----
    {0x00036108, ON_WINDOW, ui_layers::FIGURE_ENTERS_DONE, 0, {}, 0, {}, A_WAIT_DONE, 0, 0},
    {0x00036210, ON_WINDOW, ui_layers::FIGURE_LEAVES_DONE, 0, {}, 0, {}, A_WAIT_DONE, 0, 0},
    {0x000362C0, ON_WINDOW, ui_windows::PORTRAITS_SETTLED, 0, {}, 0, {}, A_WAIT_DONE, 0, 0},
    {0x00036248, ON_WINDOW, ui_layers::FIGURE_A_LOOP, 1, {{8, F_S16, SN_U16}}, 1, {O(0)}, A_NONE, 0, 0},
    {0x00036284, ON_WINDOW, ui_layers::FIGURE_B_LOOP, 1, {{8, F_S16, SN_U16}}, 1, {O(0)}, A_NONE, 0, 0},
};

const OneCall& row_of(uint32_t handler) {
    for (const OneCall& r : k_calls)
        if (r.handler == handler) return r;
    return k_calls[0]; // every caller below names a row of the table
}

void one_call(uint32_t handler) {
    const OneCall& u = row_of(handler);
    ScCmd c = sc_cmd(handler);
    const uint32_t obj = u.obj == ON_PAGE ? sc_page(c)
        : u.obj == ON_WINDOW              ? sc_window(c)
                                          : flow::globals::FLOW_CONTROLLER;
    uint32_t status = SS_NEXT;
    if (obj != 0) {
        uint32_t v[5] = {};
        for (uint32_t i = 0; i < u.operands; ++i) {
            if (!sc_read(c, u.op[i].offset, u.op[i].field, i, &v[i])) return;
            v[i] = sc_narrow(v[i], u.op[i].narrow);
        }
        static constexpr int regs[6] = {PSP_A1, PSP_A2, PSP_A3, PSP_T0, PSP_T1, PSP_T2};
        psp_cpu.gpr[PSP_A0] = obj;
        for (uint32_t i = 0; i < u.args; ++i) {
            const Arg& a = u.arg[i];
            psp_cpu.gpr[regs[i]] = a.operand == -1   ? a.constant
                                   : a.operand == -2 ? psp_read32(c.R + SR_KEY)
                                                     : v[a.operand];
        }
        if (psp_call_ret(u.callee, c.site())) return;
        const uint32_t answer = psp_v0();
        if (u.answer == A_WAIT_BUSY && answer != 0) status = SS_WAIT;
        if (u.answer == A_WAIT_DONE && answer == 0) status = SS_WAIT;
        if (u.answer == A_JUMP && answer != 0 && !sc_jump(c, u.target_offset, u.target_ordinal)) return;
    }
    sc_finish(c, status);
}

} // namespace

uint32_t sc_page(const ScCmd& c) {
    const uint32_t p = psp_read32(c.R + SR_PAGE);
    if (p == 0) sc_refuse(SC_REFUSE_NO_PAGE, sc_opcode(c), c.R);
    return p;
}

uint32_t sc_window(const ScCmd& c) {
    const uint32_t w = psp_read32(c.R + SR_WINDOW);
    if (w == 0) sc_refuse(SC_REFUSE_NO_WINDOW, sc_opcode(c), c.R);
    return w;
}

#define SC_ONE(a) \
    void psp_func_##a() { one_call(0x##a); }
SC_ONE(00032200) SC_ONE(000322E8) SC_ONE(00032368) SC_ONE(00032F2C) SC_ONE(00033B00) SC_ONE(00033B70)
SC_ONE(00033BE0) SC_ONE(00033C20) SC_ONE(00033CA0) SC_ONE(00033D00) SC_ONE(00033D70) SC_ONE(00033DE0)
SC_ONE(00033F5C) SC_ONE(00033FF0) SC_ONE(000340E4) SC_ONE(00034104) SC_ONE(000344D0) SC_ONE(00034508)
SC_ONE(00034548) SC_ONE(00034568) SC_ONE(000345A0) SC_ONE(000348EC) SC_ONE(0003490C) SC_ONE(00034944)
SC_ONE(00034B9C) SC_ONE(00034BBC) SC_ONE(00034BF4) SC_ONE(00034E4C) SC_ONE(00034E6C) SC_ONE(00034EA4)
SC_ONE(000350FC) SC_ONE(00035138) SC_ONE(00035398) SC_ONE(000354C8) SC_ONE(00035EE8) SC_ONE(00035F20)
SC_ONE(00035F40) SC_ONE(00035F78) SC_ONE(00035FD8) SC_ONE(00036108) SC_ONE(00036210) SC_ONE(000362C0)
SC_ONE(00036248) SC_ONE(00036284)
#undef SC_ONE
