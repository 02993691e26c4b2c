// Opcodes 156 to 174 that do more than one plain call: the runner's message
// window made anew and set loading (156), messages and choice windows whose
// texts are named by strings (158 to 164), and the pictures put into the
// window's two channels with their optional slot operands (170, 171, 173,
// 174). A runner without a window runs these as nothing; a name buffer that
// does not fit makes a message command do nothing as well.
#include "guest/script/commands.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

// ---- opcode 156: a new message window in place of the runner's -------------------------------------
void new_window() {
    ScCmd c = sc_cmd(0x00035438);
    if (const uint32_t old = psp_read32(c.R + SR_WINDOW)) {
        if (psp_call_ret(ui_layers::WINDOW_DESTROY, c.site(), {old, 3, 0, 0, 0, 0})) return;
        psp_write32(c.R + SR_WINDOW, 0);
    }
    if (psp_call_ret(sys::HEAP_ALLOC, c.site(), {sys::globals::HEAP, WINDOW_BYTES, 0, 0, 0, 0})) return;
    const uint32_t w = psp_v0();
    if (w != 0) {
        if (psp_call_ret(ui_layers::WINDOW_INIT, c.site(), {w, 0, 0, 0, 0, 0})) return;
    }
    psp_write32(c.R + SR_WINDOW, w);
    if (w == 0) {
        sc_refuse(SC_REFUSE_WINDOW_ALLOC, WINDOW_BYTES, c.R);
        sc_finish(c, SS_NEXT);
        return;
    }
    if (psp_call_ret(ui_layers::WINDOW_RESET, c.site(), {w, psp_read32(c.R + SR_KEY), 0, 0, 0, 0})) return;
    if (psp_call_ret(ui_layers::WINDOW_LOAD, c.site(), {w, 0, 0, 0, 0, 0})) return;
    sc_finish(c, SS_NEXT);
}

// ---- opcodes 158 to 164: show a form with its message texts, and its choices ----------------------
struct MessageCmd {
    uint32_t handler, form;
    uint8_t names; // the name operands at +8, +10, ...; a choice window's flag follows them
    bool choices;
};
constexpr MessageCmd k_messages[7] = {
    {0x00035528, 0, 2, false}, {0x00035640, 0, 2, false}, {0x00035758, 1, 2, false},
    {0x00035870, 2, 1, false}, {0x00035928, 0, 4, true},  {0x00035B30, 1, 4, true},
    {0x00035D38, 2, 3, true},
};

void message(const MessageCmd& m) {
    ScCmd c = sc_cmd(m.handler);
    const uint32_t w = sc_window(c);
    if (w == 0) {
        sc_finish(c, SS_NEXT);
        return;
    }
    uint32_t key[4] = {}, flag = 0, buffer = 0;
    for (uint32_t i = 0; i < m.names; ++i) {
        if (!sc_read(c, 8 + 2 * i, F_U16, i, &key[i])) return;
        key[i] &= 0xFFFF;
    }
    if (m.choices) {
        if (!sc_read(c, 8 + 2 * m.names, F_S8, m.names, &flag)) return;
        flag = sc_s8(flag);
    }
    if (!sc_name_alloc(c, &buffer)) return;
    if (buffer == 0) {
        sc_finish(c, SS_NEXT);
        return;
    }
    for (uint32_t i = 0; i < m.names; ++i)
        if (!sc_name_key(c, buffer, key[i], &key[i])) return;
    // Forms 0 and 1 take two message lines; form 2 its one line as line 2.
    const uint32_t lines = m.form == 2 ? 1 : 2;
    if (psp_call_ret(ui_layers::WINDOW_OPEN, c.site(), {w, m.form, 0, 0, 0, 0})) return;
    if (lines == 2) psp_set_arg_list({w, key[0], key[1], 0, 0, 0});
    else psp_set_arg_list({w, 0, key[0], 0, 0, 0});
    if (psp_call_ret(ui_windows::WINDOW_SET_TEXTS, c.site())) return;
    if (m.choices) {
        if (psp_call_ret(ui_windows::WINDOW_SET_CHOICES, c.site(), {w, key[lines], key[lines + 1], flag, 0, 0})) return;
    }
    if (!sc_name_free(c, buffer)) return;
    sc_finish(c, SS_NEXT);
}

// ---- opcodes 170, 171, 173, 174: pictures with an optional slot operand ----------------------------
struct PictureCmd {
    uint32_t handler, callee, fallback;
    bool id; // arrivals: the picture id first, the slot only when two operands are given
};
constexpr PictureCmd k_pictures[4] = {
    {0x00036010, ui_layers::FIGURE_A_ENTER, 2, true},
    {0x0003608C, ui_layers::FIGURE_B_ENTER, 3, true},
    {0x00036140, ui_layers::FIGURE_A_LEAVE, 4, false},
    {0x000361A8, ui_layers::FIGURE_B_LEAVE, 5, false},
};

void picture(const PictureCmd& p) {
    ScCmd c = sc_cmd(p.handler);
    const uint32_t w = sc_window(c);
    if (w != 0) {
        const uint32_t count = psp_read8(c.insn + 3);
        uint32_t id = 0, slot = p.fallback;
        if (p.id) {
            if (!sc_read(c, 8, F_S16, 0, &id)) return;
            if (count >= 2 && !sc_read(c, 10, F_S16, 1, &slot)) return;
            psp_set_arg_list({w, id & 0xFFFF, slot & 0xFFFF, 0, 0, 0});
        } else {
            // A departure from a rest slot (0 or 1) leaves from the default.
            if (count > 0) {
                if (!sc_read(c, 8, F_S16, 0, &slot)) return;
                if ((slot & 0xFFFF) < 2) slot = p.fallback;
            }
            psp_set_arg_list({w, slot & 0xFFFF, 0, 0, 0, 0});
        }
        if (psp_call_ret(p.callee, c.site())) return;
    }
    sc_finish(c, SS_NEXT);
}

} // namespace

void psp_func_00035438() { new_window(); }
void psp_func_00035528() { message(k_messages[0]); }
void psp_func_00035640() { message(k_messages[1]); }
void psp_func_00035758() { message(k_messages[2]); }
void psp_func_00035870() { message(k_messages[3]); }
void psp_func_00035928() { message(k_messages[4]); }
void psp_func_00035B30() { message(k_messages[5]); }
void psp_func_00035D38() { message(k_messages[6]); }
void psp_func_00036010() { picture(k_pictures[0]); }
void psp_func_0003608C() { picture(k_pictures[1]); }
void psp_func_00036140() { picture(k_pictures[2]); }
void psp_func_000361A8() { picture(k_pictures[3]); }
