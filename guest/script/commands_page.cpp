// Opcodes 88 to 152 that do more than one plain call: the runner's menu
// page made anew (88), the jump once its screen has closed (92), the number
// rows built from a named part (93 to 98 shown at once, 100 to 105 set up to
// count), the items and list-source names given as strings (114, 119, 120,
// 121 with its name loop), and the list-source shows (127 to 151). A runner
// without a page runs these as nothing; a name buffer that does not fit
// makes the command do nothing as well.
#include "guest/script/commands.h"
#include "guest/system/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

// ---- opcode 88: a new menu page in place of the runner's ---------------------------------------
void new_page() {
    ScCmd c = sc_cmd(0x0003216C);
    if (const uint32_t old = psp_read32(c.R + SR_PAGE)) {
        if (psp_call_ret(ui_windows::PAGE_DESTROY, c.site(), {old, 3, 0, 0, 0, 0})) return;
        psp_write32(c.R + SR_PAGE, 0);
    }
    if (psp_call_ret(sys::HEAP_ALLOC, c.site(), {sys::globals::HEAP, PAGE_BYTES, 0, 0, 0, 0})) return;
    const uint32_t p = psp_v0();
    if (p != 0) {
        if (psp_call_ret(ui_windows::PAGE_INIT, c.site(), {p, psp_read16(c.R + SR_ARENA), 0, 0, 0, 0})) return;
    }
    psp_write32(c.R + SR_PAGE, p);
    if (p == 0) {
        sc_refuse(SC_REFUSE_PAGE_ALLOC, PAGE_BYTES, c.R);
        sc_finish(c, SS_NEXT);
        return;
    }
    // The binding reads the key base, so it is stored first.
    psp_write32(p + PAGE_KEY_BASE, psp_read32(c.R + SR_KEY));
    if (psp_call_ret(ui_windows::PAGE_BIND, c.site(), {p, psp_read32(c.R + SR_UI), 0, 0, 0, 0})) return;
    sc_finish(c, SS_NEXT);
}

// ---- opcode 92: jump once the page's screen has been closed ---------------------------------------
void jump_when_closed() {
    ScCmd c = sc_cmd(0x000323A8);
    const uint32_t p = sc_page(c);
    if (p != 0 && psp_read32(p + PAGE_SCREEN_CLOSED) != 0 && !sc_jump(c, 8, 0)) return;
    sc_finish(c, SS_NEXT);
}

// ---- opcodes 93 to 98 and 100 to 105: a number row of 1 to 6 parts -----------------------------
struct RowCmd {
    uint32_t handler, parts, mode; // mode 0: shown at once; 1: set up to count
};
constexpr RowCmd k_rows[12] = {
    {0x000323EC, 1, 0}, {0x00032560, 2, 0}, {0x00032700, 3, 0}, {0x000328CC, 4, 0},
    {0x00032AC4, 5, 0}, {0x00032CE4, 6, 0}, {0x00032F98, 1, 1}, {0x00033118, 2, 1},
    {0x000332C4, 3, 1}, {0x00033494, 4, 1}, {0x00033690, 5, 1}, {0x000338B4, 6, 1},
};

void add_row(const RowCmd& r) {
    ScCmd c = sc_cmd(r.handler);
    const uint32_t page = sc_page(c);
    if (page == 0) {
        sc_finish(c, SS_NEXT);
        return;
    }
    const uint32_t n = r.parts;
    uint32_t row = 0, value = 0, offset = 0, block = 0, buffer = 0;
    uint32_t part[6] = {};
    if (!sc_read(c, 8, F_S16, 0, &row)) return;
    if (!sc_read(c, 12, F_W32, 1, &value)) return;
    for (uint32_t i = 0; i < n; ++i) {
        if (!sc_read(c, 16 + 4 * i, F_W32, 2 + i, &part[i])) return;
        part[i] = psp_s16(part[i]);
    }
    if (!sc_read(c, 16 + 4 * n, F_U16, n + 2, &offset)) return;
    if (!sc_read(c, 18 + 4 * n, F_S16, n + 3, &block)) return;
    if (!sc_name_alloc(c, &buffer)) return;
    if (buffer == 0) {
        sc_finish(c, SS_NEXT);
        return;
    }
    if (!sc_name_fill(c, buffer, offset & 0xFFFF)) return;
    // Slot k takes part operand n + 2 - k (the last part is slot 1); the
    // slots above n get -1.
    uint32_t slot[7];
    for (uint32_t k = 1; k <= 6; ++k) slot[k] = k <= n ? part[n - k] : 0xFFFFFFFF;
    uint32_t* g = psp_cpu.gpr;
    g[PSP_SP] -= 16;
    const uint32_t sp = g[PSP_SP];
    psp_write32(sp + 0, slot[1]);
    psp_write32(sp + 4, buffer);
    psp_write32(sp + 8, psp_s16(block));
    psp_write32(sp + 12, r.mode);
    psp_set_arg_list({page, psp_s16(row), value, slot[6], slot[5], slot[4]});
    g[PSP_T2] = slot[3];
    g[PSP_T3] = slot[2];
    if (psp_call_ret(ui_windows::COUNTER_BUILD, c.site())) return;
    g[PSP_SP] += 16;
    if (!sc_name_free(c, buffer)) return;
    sc_finish(c, SS_NEXT);
}

// ---- opcodes 114, 119, 120: texts named by strings, handed on as name hashes -----------------------
struct NamedCmd {
    uint32_t handler, callee;
    uint8_t operands;
    struct {
        uint8_t offset;
        ScField field;
        bool name;
    } op[3];
};
constexpr NamedCmd k_named[3] = {
    // item number, layout mode, the text's name
    {0x00033E50, ui_screens::ITEM_TEXT_BY_KEY, 3, {{8, F_S16, false}, {10, F_S16, false}, {12, F_U16, true}}},
    // two resource names for list source 0
    {0x0003413C, ui_list_sources::SOURCE0_LOAD, 2, {{8, F_U16, true}, {10, F_U16, true}}},
    // a number and a resource name for list source 0
    {0x00034244, ui_list_sources::SOURCE0_FETCH, 2, {{8, F_S16, false}, {10, F_U16, true}}},
};

void named_call(const NamedCmd& n) {
    ScCmd c = sc_cmd(n.handler);
    const uint32_t page = sc_page(c);
    if (page == 0) {
        sc_finish(c, SS_NEXT);
        return;
    }
    uint32_t v[3] = {}, buffer = 0;
    for (uint32_t i = 0; i < n.operands; ++i) {
        if (!sc_read(c, n.op[i].offset, n.op[i].field, i, &v[i])) return;
        v[i] = n.op[i].name ? v[i] & 0xFFFF : psp_s16(v[i]);
    }
    if (!sc_name_alloc(c, &buffer)) return;
    if (buffer != 0) {
        for (uint32_t i = 0; i < n.operands; ++i)
            if (n.op[i].name && !sc_name_key(c, buffer, v[i], &v[i])) return;
        if (psp_call_ret(n.callee, c.site(), {page, v[0], v[1], v[2], 0, 0})) return;
        if (!sc_name_free(c, buffer)) return;
    }
    sc_finish(c, SS_NEXT);
}

// ---- opcode 121: the list source 5 record from two numbers and four names --------------------------
// The frame that the handler lays out and its name loop (0x34428) runs on
// in: the four text offsets (u16) from sp + 0, their hashes from sp + 8,
// s0 = runner, s1 = name buffer, s2 = the loop's counter, s3 and s4 = the
// two numbers, ra at sp + 44.
constexpr uint32_t kRecordFrame = 48, kRecordSaved = 5, kRecordSaveAt = 24, kRecordRa = 44,
                   kRecordOffsets = 0, kRecordKeys = 8, kRecordNames = 4, kRecordLoop = 0x00034428;

void record_leave() {
    psp_frame_leave(kRecordFrame, kRecordSaved, kRecordSaveAt, kRecordRa);
    sc_ret(SS_NEXT);
}

void record_start() {
    uint32_t* g = psp_cpu.gpr;
    psp_frame_enter(kRecordFrame, kRecordSaved, kRecordSaveAt, kRecordRa);
    ScCmd c = sc_cmd(0x00034320);
    sc_s(0) = c.R;
    if (sc_page(c) == 0) {
        record_leave();
        return;
    }
    uint32_t v = 0;
    if (!sc_read(c, 8, F_S16, 0, &v)) return;
    sc_s(3) = psp_s16(v);
    if (!sc_read(c, 10, F_S16, 1, &v)) return;
    sc_s(4) = psp_s16(v);
    for (uint32_t k = 0; k < kRecordNames; ++k) {
        if (!sc_read(c, 12 + 2 * k, F_U16, 2 + k, &v)) return;
        psp_write16(g[PSP_SP] + kRecordOffsets + 2 * k, v);
    }
    uint32_t buffer = 0;
    if (!sc_name_alloc(c, &buffer)) return;
    if (buffer == 0) {
        record_leave();
        return;
    }
    sc_s(1) = buffer;
    sc_s(2) = 0;
    psp_func_00034428();
}

// The name loop and the rest of the handler, from the frame above.
void record_names() {
    const uint32_t R = sc_s(0), sp = psp_cpu.gpr[PSP_SP];
    const uint32_t insn = psp_read32(R + SR_THREAD + ST_INSN);
    while (sc_s(2) < kRecordNames) {
        // Every pass makes its calls from the same sites.
        ScCmd c{kRecordLoop, 0, R, R + SR_THREAD, insn, 0};
        const uint32_t k = sc_s(2);
        uint32_t key = 0;
        if (!sc_name_key(c, sc_s(1), psp_read16(sp + kRecordOffsets + 2 * k), &key)) return;
        psp_write32(sp + kRecordKeys + 4 * k, key);
        ++sc_s(2);
        psp_preempt_check();
    }
    ScCmd c{kRecordLoop, 0, R, R + SR_THREAD, insn, 3};
    psp_set_arg_list({psp_read32(R + SR_PAGE), sc_s(3), sc_s(4), psp_read32(sp + kRecordKeys),
                      psp_read32(sp + kRecordKeys + 4), psp_read32(sp + kRecordKeys + 8)});
    psp_cpu.gpr[PSP_T2] = psp_read32(sp + kRecordKeys + 12);
    if (psp_call_ret(ui_list_sources::SOURCE5_CREATE, c.site())) return;
    if (!sc_name_free(c, sc_s(1))) return;
    record_leave();
}

// ---- opcodes 127 to 151: show values in entries 0 to n - 1 of a list source ------------------------
struct ShowCmd {
    uint32_t handler, source, count;
};
constexpr ShowCmd k_shows[16] = {
    {0x00034638, 1, 1}, {0x0003467C, 1, 2}, {0x00034710, 1, 3}, {0x000347E0, 1, 4},
    {0x000349B4, 2, 1}, {0x000349F8, 2, 2}, {0x00034A64, 2, 3}, {0x00034AF0, 2, 4},
    {0x00034C64, 3, 1}, {0x00034CA8, 3, 2}, {0x00034D14, 3, 3}, {0x00034DA0, 3, 4},
    {0x00034F14, 4, 1}, {0x00034F58, 4, 2}, {0x00034FC4, 4, 3}, {0x00035050, 4, 4},
};

void show(const ShowCmd& s) {
    ScCmd c = sc_cmd(s.handler);
    const uint32_t page = sc_page(c);
    const uint32_t callee = SC_LIST_OPS[s.source - 1][3];
    if (page != 0 && s.source == 1) {
        // One call per entry, each value cut to 16 bits.
        uint32_t v[4] = {};
        for (uint32_t k = 0; k < s.count; ++k)
            if (!sc_read(c, 8 + 2 * k, F_S16, k, &v[k])) return;
        for (uint32_t k = 0; k < s.count; ++k) {
            if (psp_call_ret(callee, c.site(), {page, k, psp_s16(v[k]), 0, 0, 0})) return;
        }
    } else if (page != 0) {
        // The whole values in an array in this frame, for the one call.
        uint32_t* g = psp_cpu.gpr;
        g[PSP_SP] -= 16;
        for (uint32_t k = 0; k < s.count; ++k) {
            uint32_t v = 0;
            if (!sc_read(c, 8 + 2 * k, F_S16, k, &v)) return;
            psp_write32(g[PSP_SP] + 4 * k, v);
        }
        if (psp_call_ret(callee, c.site(), {page, g[PSP_SP], s.count, 0, 0, 0})) return;
        g[PSP_SP] += 16;
    }
    sc_finish(c, SS_NEXT);
}

} // namespace

void psp_func_0003216C() { new_page(); }
void psp_func_000323A8() { jump_when_closed(); }
void psp_func_000323EC() { add_row(k_rows[0]); }
void psp_func_00032560() { add_row(k_rows[1]); }
void psp_func_00032700() { add_row(k_rows[2]); }
void psp_func_000328CC() { add_row(k_rows[3]); }
void psp_func_00032AC4() { add_row(k_rows[4]); }
void psp_func_00032CE4() { add_row(k_rows[5]); }
void psp_func_00032F98() { add_row(k_rows[6]); }
void psp_func_00033118() { add_row(k_rows[7]); }
void psp_func_000332C4() { add_row(k_rows[8]); }
void psp_func_00033494() { add_row(k_rows[9]); }
void psp_func_00033690() { add_row(k_rows[10]); }
void psp_func_000338B4() { add_row(k_rows[11]); }
void psp_func_00033E50() { named_call(k_named[0]); }
void psp_func_0003413C() { named_call(k_named[1]); }
void psp_func_00034244() { named_call(k_named[2]); }
void psp_func_00034320() { record_start(); }
void psp_func_00034428() { record_names(); }
void psp_func_00034638() { show(k_shows[0]); }
void psp_func_0003467C() { show(k_shows[1]); }
void psp_func_00034710() { show(k_shows[2]); }
void psp_func_000347E0() { show(k_shows[3]); }
void psp_func_000349B4() { show(k_shows[4]); }
void psp_func_000349F8() { show(k_shows[5]); }
void psp_func_00034A64() { show(k_shows[6]); }
void psp_func_00034AF0() { show(k_shows[7]); }
void psp_func_00034C64() { show(k_shows[8]); }
void psp_func_00034CA8() { show(k_shows[9]); }
void psp_func_00034D14() { show(k_shows[10]); }
void psp_func_00034DA0() { show(k_shows[11]); }
void psp_func_00034F14() { show(k_shows[12]); }
void psp_func_00034F58() { show(k_shows[13]); }
void psp_func_00034FC4() { show(k_shows[14]); }
void psp_func_00035050() { show(k_shows[15]); }
