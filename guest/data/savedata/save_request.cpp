// The save requests of the game object: the five operations that record a
// request and start its job (or ask first when a memory stick has come in
// since the last confirmation), the restart of the recorded operation and
// its error question.
#include "guest/data/savedata/savedata.h"
#include "guest/ui/dialogs/exports.h"

namespace {

constexpr uint32_t M = INSTALL_MANAGER_ADDR;
constexpr uint32_t kRequestBase = 0x50000; // s0 of the delete starter

struct Kind {
    uint32_t confirm;  // the question asked after a new memory stick
    uint32_t error;    // the question asked after a failure
};
constexpr Kind kKinds[5] = {
    {ui_dialogs::QUESTION_E5D50, ui_dialogs::QUESTION_E5C80},
    {ui_dialogs::QUESTION_E5CE0, ui_dialogs::QUESTION_E5C4C},
    {ui_dialogs::QUESTION_E5CE0, ui_dialogs::QUESTION_E5C4C},
    {ui_dialogs::QUESTION_E5DC0, ui_dialogs::QUESTION_E5CB4},
    {ui_dialogs::QUESTION_E5E38, ui_dialogs::QUESTION_E5C4C},
};

// A stick inserted since the last confirmation and still there: the kind's
// question, status -2. True when it asked (or an unwind passed: *unwound).
bool confirm(uint32_t g, uint32_t kind, uint32_t fn, uint32_t site, bool* unwound) {
    *unwound = false;
    if (psp_read32(M + IM_ARRIVAL) == 0 || psp_read32(M + IM_STICK) == 0) return false;
    psp_set_arg_list({ui_dialogs::globals::MESSAGE_DIALOG, 0, 0, 0, 0, 0});
    if (psp_call_site(kKinds[kind].confirm, fn, site)) {
        *unwound = true;
        return true;
    }
    psp_write8(g + SR_STATUS, (uint32_t)-2);
    return true;
}

bool texts(uint32_t fn, uint32_t site) {
    return psp_call_fn_site(psp_func_000158A0, fn, site, {M, SR_TITLE, SR_SAVE_TITLE, SR_SAVE_TITLE, 0, 0});
}

// The save-file job of the load and save operations.
bool file_job(uint32_t g, psp_fn job, uint32_t fn, uint32_t site) {
    return psp_call_fn_site(
        job, fn, site, {M, SR_FILE, g + shell::game_object::SAVE_BLOCK, data_progress::save_block::SIZE, SR_SAVE, 0});
}

// Load, save and fresh save: request bytes written, then check, texts, job.
void file_operation(uint32_t fn, uint32_t kind, psp_fn job) {
    const uint32_t g = psp_cpu.gpr[PSP_A0];
    psp_frame_enter(16, 0, 0, 0);
    bool unwound = false;
    if (confirm(g, kind, fn, 1, &unwound)) {
        if (unwound) return;
        psp_frame_leave(16, 0, 0, 0);
        return psp_return();
    }
    if (texts(fn, 2)) return;
    if (file_job(g, job, fn, 3)) return;
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

} // namespace

void psp_func_0001BFF8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t g = r[PSP_A0], variant = r[PSP_A1] & 0xFF;
    psp_write8(g + SR_VARIANT, variant);
    psp_write8(g + SR_STATUS, 0);
    psp_write8(g + SR_KIND, SR_KIND_LOAD);
    file_operation(0x0001BFF8, SR_KIND_LOAD, variant == 0 ? psp_func_0001535C : psp_func_00015400);
}

void psp_func_0001BEB4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t g = r[PSP_A0], variant = r[PSP_A1] & 0xFF;
    psp_write8(g + SR_VARIANT, variant);
    psp_write8(g + SR_NOTIFY, 1);
    psp_write8(g + SR_STATUS, 0);
    psp_write8(g + SR_KIND, SR_KIND_SAVE);
    file_operation(0x0001BEB4, SR_KIND_SAVE, variant == 0 ? psp_func_000154BC : psp_func_00015564);
}

void psp_func_0001BDCC() {
    const uint32_t g = psp_cpu.gpr[PSP_A0];
    psp_write8(g + SR_STATUS, 0);
    psp_write8(g + SR_NOTIFY, 1);
    psp_write8(g + SR_KIND, SR_KIND_FRESH);
    file_operation(0x0001BDCC, SR_KIND_FRESH, psp_func_000154BC);
}

void psp_func_0001C128() {
    constexpr uint32_t fn = 0x0001C128;
    const uint32_t g = psp_cpu.gpr[PSP_A0];
    psp_write8(g + SR_STATUS, 0);
    psp_write8(g + SR_KIND, SR_KIND_INSTALL);
    psp_frame_enter(16, 0, 0, 0);
    bool unwound = false;
    if (confirm(g, SR_KIND_INSTALL, fn, 1, &unwound)) {
        if (unwound) return;
        psp_frame_leave(16, 0, 0, 0);
        return psp_return();
    }
    psp_set_arg_list({M, SR_INSTALL_DATA, SR_INSTALL_TITLE, SR_INSTALL_TEXT, SR_INSTALL_TEXT, 0});
    if (psp_call_fn_site(psp_func_00015858, fn, 2)) return;
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

void psp_func_0001C1C4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t g = r[PSP_A0];
    psp_write8(g + SR_NOTIFY, r[PSP_A1] & 0xFF);
    psp_write8(g + SR_STATUS, 0);
    psp_write8(g + SR_KIND, SR_KIND_DELETE);
    r[PSP_SP] -= 16;
    psp_write32(r[PSP_SP], r[PSP_S0]);
    r[PSP_S0] = g + kRequestBase;
    r[PSP_A0] = M;
    psp_func_0001C200();
}

// In the frame 0x1C1C4 opened (s0 saved at +0), s0 = the game object +
// 0x50000 and a0 = the manager.
void psp_func_0001C200() {
    constexpr uint32_t fn = 0x0001C200;
    uint32_t* r = psp_cpu.gpr;
    psp_write32(r[PSP_SP] + 4, r[PSP_RA]);
    const uint32_t g = r[PSP_S0] - kRequestBase;
    bool unwound = false;
    if (!confirm(g, SR_KIND_DELETE, fn, 1, &unwound)) {
        if (psp_call_fn_site(psp_func_00015628, fn, 2, {M, SR_SAVE, 0, 0, 0, 0})) return;
    } else if (unwound) {
        return;
    }
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

void psp_func_0001C25C() {
    constexpr uint32_t fn = 0x0001C25C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t g = r[PSP_A0];
    const uint32_t kind = sd_s8(g + SR_KIND);
    if (kind >= SR_KIND_NONE) return psp_return();
    static constexpr psp_fn kStarters[5] = {psp_func_0001BFF8, psp_func_0001BEB4, psp_func_0001BDCC,
                                            psp_func_0001C128, psp_func_0001C1C4};
    psp_frame_enter(16, 0, 0, 0);
    uint32_t a1 = 0;
    if (kind == SR_KIND_LOAD || kind == SR_KIND_SAVE) a1 = psp_read8(g + SR_VARIANT);
    if (kind == SR_KIND_DELETE) a1 = psp_read8(g + SR_NOTIFY);
    psp_set_arg_list({g, a1, 0, 0, 0, 0});
    if (psp_call_fn_site(kStarters[kind], fn, 1 + kind)) return;
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

void psp_func_0001C31C() {
    constexpr uint32_t fn = 0x0001C31C;
    const uint32_t g = psp_cpu.gpr[PSP_A0];
    const uint32_t kind = sd_s8(g + SR_KIND);
    if (kind >= SR_KIND_NONE) return psp_return();
    psp_frame_enter(16, 0, 0, 0);
    psp_set_arg_list({ui_dialogs::globals::MESSAGE_DIALOG, 0, 0, 0, 0, 0});
    if (psp_call_site(kKinds[kind].error, fn, 1)) return;
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}
