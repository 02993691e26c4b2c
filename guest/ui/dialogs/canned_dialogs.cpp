// The canned message dialogs: one fixed text, or a text chosen or
// formatted from an argument, put into the message dialog's block before
// the firmware dialog starts.
#include "guest/ui/dialogs/canned_dialogs.h"
#include "guest/crt/exports.h"

namespace {

constexpr uint32_t kAuxSource = 0xE55B8;

// Steps 2 and 3 of every member: the block cleared, its header filled.
bool clear_and_fill(uint32_t obj, uint32_t fn, uint32_t site) {
    if (psp_call_fn_site(psp_import_000E4838, fn, site, {obj + MD_PARAMS, 0, MSG_BLOCK_SIZE, 0, 0})) return true;
    return psp_call_fn_site(psp_func_0000478C, fn, site + 1, {obj, obj + MD_PARAMS, MSG_BLOCK_SIZE, 0, 0});
}

// At most `chars` bytes of the text and always a zero byte after them.
bool copy_text(uint32_t to, uint32_t text, uint32_t chars, uint32_t fn, uint32_t site) {
    if (psp_call_site(crt::STRNCPY, fn, site, {to, text, chars, 0, 0})) return true;
    psp_write8(to + chars, 0);
    return false;
}

bool start(uint32_t obj, uint32_t fn, uint32_t site) {
    return psp_call_fn_site(psp_import_sceUtilityMsgDialogInitStart, fn, site, {obj + MD_PARAMS, 0, 0, 0, 0});
}

} // namespace

void ui_canned_member(const UiCannedMember& m, uint32_t options) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_A0];
    const uint32_t ra = r[PSP_RA];
    const uint32_t block = obj + MD_PARAMS;
    // The getter sees the member's own arguments.
    if (psp_call_fn_site(m.getter, m.fn, 1)) return;
    const uint32_t text = psp_v0();
    if (clear_and_fill(obj, m.fn, 2)) return;
    psp_write32(block + MSG_MODE, 1);
    if (options != UI_OPT_NONE) psp_write32(block + MSG_OPTIONS, options);
    if (copy_text(block + MSG_TEXT, text, MSG_TEXT_CHARS, m.fn, 4)) return;
    uint32_t site = 5;
    if (m.calls == 6) {
        if (copy_text(block + MSG_AUX_TEXT, kAuxSource, MSG_AUX_CHARS, m.fn, site++)) return;
    }
    if (start(obj, m.fn, site)) return;
    r[PSP_V0] = 0;
    psp_return_to(ra);
}

// A yes/no question by choice: choice 1 asks its question with the default
// no, every other choice the second question with the default yes.
void psp_func_00004848() {
    static const UiCannedMember m = {0x4848, psp_func_0000482C, UI_OPT_NONE, 5};
    ui_canned_member(m, psp_cpu.gpr[PSP_A1] == 1 ? 0x111 : 0x11);
}

// The savedata report: code 2 formats its text with the value, code 4 shows
// its fixed text through the same formatter, any other code is shown by
// the firmware as an error code.
void psp_func_00004C88() {
    constexpr uint32_t fn = 0x4C88;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_A0], code = r[PSP_A1], value = r[PSP_A2];
    const uint32_t ra = r[PSP_RA];
    const uint32_t block = obj + MD_PARAMS;
    if (clear_and_fill(obj, fn, 1)) return;
    if (code == 2 || code == 4) {
        if (psp_call_fn_site(code == 2 ? psp_func_00004C70 : psp_func_00004C7C, fn, 3)) return;
        psp_set_arg_list({block + MSG_TEXT, MSG_TEXT_FIELD, psp_v0(), code == 2 ? value : 0, 0});
        if (psp_call_site(crt::SNPRINTF, fn, 4)) return;
        psp_write32(block + MSG_MODE, 1);
    } else {
        psp_write32(block + MSG_ERROR_CODE, code);
        psp_write32(block + MSG_MODE, 0);
    }
    psp_write32(block + MSG_OPTIONS, 0);
    if (start(obj, fn, 5)) return;
    r[PSP_V0] = 0;
    psp_return_to(ra);
}

// One of two one-button texts by kind.
void psp_func_00004D88() {
    constexpr uint32_t fn = 0x4D88;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_A0], kind = r[PSP_A1];
    const uint32_t ra = r[PSP_RA];
    const uint32_t block = obj + MD_PARAMS;
    if (clear_and_fill(obj, fn, 1)) return;
    psp_write32(block + MSG_MODE, 1);
    psp_write32(block + MSG_OPTIONS, 1);
    if (psp_call_fn_site(psp_func_00004D68, fn, 3, {obj, kind, 0, 0, 0})) return;
    if (copy_text(block + MSG_TEXT, psp_v0(), MSG_TEXT_CHARS, fn, 4)) return;
    if (start(obj, fn, 5)) return;
    r[PSP_V0] = 0;
    psp_return_to(ra);
}

// ---- getters and selectors ----
#define UI_GETTER(g, text)                 \
    void psp_func_##g() {                  \
        psp_cpu.gpr[PSP_V0] = text;        \
        psp_return();                      \
    }
#define UI_MEMBER(member, getter, options, calls)                                  \
    void psp_func_##member() {                                                     \
        static const UiCannedMember m = {0x##member, psp_func_##getter, options, calls}; \
        ui_canned_member(m, options);                                              \
    }
#define UI_SPECIAL(member)
#include "guest/ui/dialogs/canned.def"

void psp_func_0000482C() {
    psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A1] == 0 ? 0xE55C0 : 0xE55F4;
    psp_return();
}

void psp_func_00004D68() {
    psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A1] == 5 ? 0xE59F8 : 0xE5A1C;
    psp_return();
}

void psp_func_00005524() {
    psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A1] == 1 ? 0xE5F58 : 0xE5F24;
    psp_return();
}
UI_PIECE(0000553C)
