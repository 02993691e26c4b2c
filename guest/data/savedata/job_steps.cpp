// The savedata job's eighteen steps. Each waits until the savedata
// utility, the message dialog or the install job is done, sorts the result
// into success, failure (mostly after a message) or the next step, and
// answers the next job state; waiting, it answers its own.
#include "guest/crt/crt.h"
#include "guest/data/savedata/savedata.h"
#include "guest/crt/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/ui/dialogs/exports.h"

namespace {

constexpr uint32_t D = ui_dialogs::globals::MESSAGE_DIALOG;
constexpr uint32_t kBlock = IM_BLOCK;

// Steps 0 to 6: s0 at +0, ra at +4. Step 7: s0, s1, ra from +0. Steps 8, 9
// and 12: the text buffer at +0, s0, s1, s2 from +0x10, ra at +0x1C.
constexpr uint32_t kSmall = 16, kBig = 32, kBigSaved = 0x10, kBigRa = 0x1C;

uint32_t state_of(uint32_t im) { return psp_read32(im + IM_JOB_STATE); }
int32_t result_of(uint32_t im) { return (int32_t)psp_read32(im + kBlock + SB_RESULT); }
uint32_t status_word(uint32_t im) { return psp_read32(im + kBlock + SB_STATUS); }

void leave_small(uint32_t v0) {
    sd_set_v0(v0);
    psp_frame_leave(kSmall, 1, 0, 4);
    psp_return();
}
void leave_plain(uint32_t v0) {
    sd_set_v0(v0);
    psp_frame_leave(kSmall, 0, 0, 0);
    psp_return();
}
void leave_big(uint32_t v0) {
    sd_set_v0(v0);
    psp_frame_leave(kBig, 3, kBigSaved, kBigRa);
    psp_return();
}

bool message4(uint32_t fn,
              uint32_t site) { return psp_call_site(ui_dialogs::NOTICE_BY_CODE, fn, site, {D, 4, 0, 0, 0, 0}); }
bool error_message(uint32_t r, uint32_t fn, uint32_t site) {
    return psp_call_site(ui_dialogs::MSG_DIALOG_ERROR_CODE, fn, site, {D, r, 0, 0, 0, 0});
}
bool savedata_status(uint32_t fn, uint32_t site) {
    return psp_call_fn_site(psp_import_sceUtilitySavedataGetStatus, fn, site);
}
bool start_utility(uint32_t im, uint32_t fn, uint32_t site) {
    return psp_call_fn_site(psp_import_000E4928, fn, site, {im + kBlock, 0, 0, 0, 0, 0});
}
bool dialog_status(uint32_t fn,
                   uint32_t site) { return psp_call_site(ui_dialogs::MSG_DIALOG_STATUS, fn, site, {D, 0, 0, 0, 0, 0}); }

// The archive of a new save, when it is still listed, is closed.
bool release_archive(uint32_t im, uint32_t fn, uint32_t site) {
    const uint32_t key = psp_read32(im + IM_ARCHIVE);
    if (psp_call_site(files_manager::IS_LISTED, fn, site, {files_manager::globals::FILE_MANAGER, key, 0, 0, 0, 0}))
        return true;
    if (psp_v0() == 0) return false;
    return psp_call_site(files_manager::CLOSE, fn, site + 1, {files_manager::globals::FILE_MANAGER, key, 0, 0, 0, 0});
}

// ---- steps 0 to 5 ---------------------------------------------------------------
enum class Success { done20, announce, done21 };
struct WaitStep {
    uint32_t fn;
    bool silent; // every failure ends with 19 and no message
    Success success;
};
constexpr WaitStep kWaitSteps[6] = {
    {0x00013BDC, false, Success::done20}, {0x00013C88, false, Success::done20},
    {0x00013D34, false, Success::announce}, {0x00013DE4, true, Success::done21},
    {0x00013E6C, false, Success::done21}, {0x00013F18, false, Success::done21},
};

void wait_step(const WaitStep& s) {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kSmall, 1, 0, 4);
    r[PSP_S0] = r[PSP_A0];
    const uint32_t im = r[PSP_S0];
    if (savedata_status(s.fn, 1)) return;
    if (psp_v0() != 0) return leave_small(state_of(im));
    const int32_t res = result_of(im);
    // r = 2 is told apart before the sign.
    if (res == 2) {
        if (s.silent) return leave_small(JOB_FAILED_HARD);
        if (message4(s.fn, 2)) return;
        return leave_small(16);
    }
    if (res < 0) {
        if (s.silent) return leave_small(JOB_FAILED_HARD);
        if (error_message((uint32_t)res, s.fn, 3)) return;
        return leave_small(17);
    }
    switch (s.success) {
    case Success::done20: return leave_small(JOB_DONE);
    case Success::done21: return leave_small(JOB_NONE);
    case Success::announce:
        if (psp_call_site(ui_dialogs::NOTICE_BY_KIND, s.fn, 4, {D, 6, 0, 0, 0, 0})) return;
        return leave_small(15);
    }
}

// ---- steps 9, 10, 12 and 13 ---------------------------------------------------------
enum class Outcome { wait, fail16, fail19, fail17, success };

// Sorts r after the utility has finished: r = 2 with w not 0 shows message 4;
// the silent codes show nothing; no_data_ok lets 0x80110327 pass; any other
// r but 0 shows the error message.
Outcome sort_result(uint32_t im, bool no_data_ok, uint32_t fn, uint32_t site) {
    const uint32_t res = (uint32_t)result_of(im);
    if (res == 2) {
        if (status_word(im) == 0) return Outcome::success;
        if (message4(fn, site)) return Outcome::wait;
        return Outcome::fail16;
    }
    if (res == 0) return Outcome::success;
    if (sd_silent(res)) return Outcome::fail19;
    if (res == SD_NO_DATA && no_data_ok) return Outcome::success;
    if (error_message(res, fn, site + 1)) return Outcome::wait;
    return Outcome::fail17;
}

// The size check of steps 9 and 12: true in *ok when the save may go on;
// otherwise message 2 with 7 characters of the record's text from the frame.
bool size_check(uint32_t im, bool* ok, uint32_t fn, uint32_t site) {
    const uint32_t record = psp_read32(im + kBlock + SB_SIZE_RECORD);
    *ok = psp_read32(record + 0x24) == 0;
    if (*ok) return false;
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    if (psp_call_site(crt::STRNCPY, fn, site, {sp, im + IM_SIZE_TEXT, 7, 0, 0, 0})) return true;
    psp_write8(sp + 7, 0);
    return psp_call_site(ui_dialogs::NOTICE_BY_CODE, fn, site + 1, {D, 2, sp, 0, 0, 0});
}

} // namespace

#define SD_WAIT(a, k) void psp_func_##a() { wait_step(kWaitSteps[k]); }
SD_WAIT(00013BDC, 0) SD_WAIT(00013C88, 1) SD_WAIT(00013D34, 2)
SD_WAIT(00013DE4, 3) SD_WAIT(00013E6C, 4) SD_WAIT(00013F18, 5)
#undef SD_WAIT

// Step 6: the first run of a write.
void psp_func_00013FC4() {
    constexpr uint32_t fn = 0x00013FC4;
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kSmall, 1, 0, 4);
    r[PSP_S0] = r[PSP_A0];
    const uint32_t im = r[PSP_S0];
    if (savedata_status(fn, 1)) return;
    if (psp_v0() != 0) return leave_small(state_of(im));
    const uint32_t res = (uint32_t)result_of(im);
    if (res == SD_NO_DATA) return psp_func_00014048();
    if (res == 2) {
        const uint32_t w = status_word(im);
        if (w == 0 || w == SD_NO_DATA) return psp_func_00014048();
        if (message4(fn, 2)) return;
        return leave_small(16);
    }
    r[PSP_A2] = res;
    psp_func_00014094();
}

// In step 6's frame with s0 = the manager: there is no save yet.
void psp_func_00014048() {
    if (psp_call_site(ui_dialogs::QUESTION_BY_CHOICE, 0x00014048, 1, {D, 0, 0, 0, 0, 0})) return;
    leave_small(7);
}

// In step 6's frame with s0 = the manager and a2 = r.
void psp_func_00014094() {
    constexpr uint32_t fn = 0x00014094;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t im = r[PSP_S0], res = r[PSP_A2];
    if ((int32_t)res >= 0) {
        if (psp_read32(im + IM_QUESTION) != 0) return leave_small(12);
        if (psp_call_site(ui_dialogs::QUESTION_BY_CHOICE, fn, 1, {D, 1, 0, 0, 0, 0})) return;
        return leave_small(11);
    }
    if (sd_silent(res)) return leave_small(JOB_FAILED_HARD);
    if (error_message(res, fn, 2)) return;
    leave_small(17);
}

// Step 7: the answer to question A.
void psp_func_00014148() {
    constexpr uint32_t fn = 0x00014148;
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kSmall, 2, 0, 8);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = D;
    const uint32_t im = r[PSP_S0];
    uint32_t v0 = state_of(im);
    auto leave = [&](uint32_t v) {
        sd_set_v0(v);
        psp_frame_leave(kSmall, 2, 0, 8);
        psp_return();
    };
    if (dialog_status(fn, 1)) return;
    if (psp_v0() != 0) return leave(v0);
    if (psp_call_site(ui_dialogs::MSG_DIALOG_BUTTON, fn, 2, {D, 0, 0, 0, 0, 0})) return;
    const uint32_t button = psp_v0();
    if (button == 1) {
        if (psp_call_site(files_manager::OPEN_PLAIN, fn, 3,
                          {files_manager::globals::FILE_MANAGER, SD_ARCHIVE_NAME, SD_CURRENT_ARENA, 0, 0, 0}))
            return;
        psp_write32(im + IM_ARCHIVE, psp_v0());
        return leave(8);
    }
    if (button == 2 || button == 3) {
        if (message4(fn, 4)) return;
        return leave(16);
    }
    leave(JOB_NONE);
}

// Step 8: the four files of the new save's archive, then the size query.
void psp_func_00014364() {
    constexpr uint32_t fn = 0x00014364;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t im = r[PSP_A0];
    psp_frame_enter(kBig, 3, kBigSaved, kBigRa);
    const uint32_t archive = psp_read32(im + IM_ARCHIVE);
    if (psp_call_site(files_manager::STATUS, fn, 1, {files_manager::globals::FILE_MANAGER, archive, 0, 0, 0, 0}))
        return;
    if (psp_v0() == 0) return leave_big(state_of(im));
    struct Member {
        uint32_t name;
        psp_fn filler;
    };
    static constexpr Member kMembers[4] = {{SD_MEMBER1, psp_func_00014234},
                                           {SD_MEMBER2, psp_func_00014278},
                                           {SD_MEMBER3, psp_func_0001428C},
                                           {SD_MEMBER4, psp_func_000142A0}};
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t site = 2 + 5 * i;
        psp_set_arg_list({files_manager::globals::FILE_MANAGER, kMembers[i].name, psp_read32(im + IM_ARCHIVE),
                          SD_CURRENT_ARENA, 0, 0});
        if (psp_call_site(files_manager::OPEN_MEMBER, fn, site)) return;
        const uint32_t key = psp_v0();
        if (psp_call_site(files_manager::DATA, fn, site + 1, {files_manager::globals::FILE_MANAGER, key, 0, 0, 0, 0}))
            return;
        const uint32_t data = psp_v0();
        if (psp_call_site(files_manager::SIZE, fn, site + 2, {files_manager::globals::FILE_MANAGER, key, 0, 0, 0, 0}))
            return;
        const uint32_t size = psp_v0();
        psp_set_arg_list({im, data, size, 0, 0, 0});
        if (psp_call_fn_site(kMembers[i].filler, fn, site + 3)) return;
        if (psp_call_site(files_manager::CLOSE, fn, site + 4, {files_manager::globals::FILE_MANAGER, key, 0, 0, 0, 0}))
            return;
    }
    if (psp_call_fn_site(psp_func_000142B4, fn, 22, {im, 2, 1, 0, 0, 0})) return;
    if (start_utility(im, fn, 23)) return;
    leave_big(9);
}

// Step 9: the size query of a new save, then mode 13.
void psp_func_00014584() {
    constexpr uint32_t fn = 0x00014584;
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kBig, 3, kBigSaved, kBigRa);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S2] = D;
    const uint32_t im = r[PSP_S0];
    if (savedata_status(fn, 1)) return;
    if (psp_v0() != 0) return leave_big(state_of(im));
    const Outcome o = sort_result(im, true, fn, 2);
    if (o == Outcome::wait) return;
    uint32_t next = 0;
    if (o == Outcome::success) {
        bool ok = false;
        if (size_check(im, &ok, fn, 4)) return;
        if (ok) {
            if (psp_call_fn_site(psp_func_0001456C, fn, 6, {im, 2, 0, 0, 0, 0})) return;
            if (start_utility(im, fn, 7)) return;
            return leave_big(10);
        }
        next = 17;
    } else {
        next = o == Outcome::fail16 ? 16 : o == Outcome::fail19 ? (uint32_t)JOB_FAILED_HARD : 17;
    }
    if (release_archive(im, fn, 8)) return;
    if (next != 17) return leave_big(next);
    r[PSP_S1] = next;
    psp_func_000147A0();
}

// Step 9's end for its answers of 17: v0 = s1, s0..s2 and ra back.
void psp_func_000147A0() { leave_big(psp_cpu.gpr[PSP_S1]); }

// Step 10: the mode-13 run, then mode 17.
void psp_func_000147D4() {
    constexpr uint32_t fn = 0x000147D4;
    const uint32_t im = psp_cpu.gpr[PSP_A0];
    psp_frame_enter(kSmall, 0, 0, 0);
    if (savedata_status(fn, 1)) return;
    if (psp_v0() != 0) return leave_plain(state_of(im));
    const Outcome o = sort_result(im, false, fn, 2);
    if (o == Outcome::wait) return;
    if (o == Outcome::success) {
        if (psp_call_fn_site(psp_func_000147BC, fn, 4, {im, 3, 0, 0, 0, 0})) return;
        if (start_utility(im, fn, 5)) return;
        return leave_plain(13);
    }
    if (release_archive(im, fn, 6)) return;
    leave_plain(o == Outcome::fail16 ? 16 : o == Outcome::fail19 ? (uint32_t)JOB_FAILED_HARD : 17);
}

// Step 11: the answer to question B.
void psp_func_00014980() {
    constexpr uint32_t fn = 0x00014980;
    const uint32_t im = psp_cpu.gpr[PSP_A0];
    psp_frame_enter(kSmall, 0, 0, 0);
    if (dialog_status(fn, 1)) return;
    if (psp_v0() != 0) return leave_plain(state_of(im));
    if (psp_call_site(ui_dialogs::MSG_DIALOG_BUTTON, fn, 2, {D, 0, 0, 0, 0, 0})) return;
    const uint32_t button = psp_v0();
    if (button == 1) {
        if (psp_call_fn_site(psp_func_000142B4, fn, 3, {im, 2, 0, 0, 0, 0})) return;
        if (start_utility(im, fn, 4)) return;
        return leave_plain(12);
    }
    if (button == 2 || button == 3) {
        if (message4(fn, 5)) return;
        return leave_plain(16);
    }
    leave_plain(JOB_NONE);
}

// Step 12: the size query of an existing save, then mode 17.
void psp_func_00014A68() {
    constexpr uint32_t fn = 0x00014A68;
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kBig, 3, kBigSaved, kBigRa);
    r[PSP_S0] = r[PSP_A0];
    const uint32_t im = r[PSP_S0];
    if (savedata_status(fn, 1)) return;
    if (psp_v0() != 0) return leave_big(state_of(im));
    const Outcome o = sort_result(im, true, fn, 2);
    if (o == Outcome::wait) return;
    if (o != Outcome::success)
        return leave_big(o == Outcome::fail16 ? 16 : o == Outcome::fail19 ? (uint32_t)JOB_FAILED_HARD : 17);
    bool ok = false;
    if (size_check(im, &ok, fn, 4)) return;
    if (!ok) return leave_big(17);
    if (psp_call_fn_site(psp_func_000147BC, fn, 6, {im, 3, 0, 0, 0, 0})) return;
    if (start_utility(im, fn, 7)) return;
    leave_big(13);
}

// Step 13: the write's result; the archive goes first on every path.
void psp_func_00014BEC() {
    constexpr uint32_t fn = 0x00014BEC;
    const uint32_t im = psp_cpu.gpr[PSP_A0];
    psp_frame_enter(kSmall, 0, 0, 0);
    if (savedata_status(fn, 1)) return;
    if (psp_v0() != 0) return leave_plain(state_of(im));
    if (release_archive(im, fn, 2)) return;
    const Outcome o = sort_result(im, false, fn, 4);
    if (o == Outcome::wait) return;
    if (o != Outcome::success)
        return leave_plain(o == Outcome::fail16 ? 16 : o == Outcome::fail19 ? (uint32_t)JOB_FAILED_HARD : 17);
    if (psp_read32(im + IM_QUESTION) != 0) return leave_plain(JOB_NONE);
    if (psp_call_site(ui_dialogs::NOTICE_BY_KIND, fn, 6, {D, 5, 0, 0, 0, 0})) return;
    leave_plain(15);
}

// Step 14: one frame of the game-data install.
void psp_func_00014D58() {
    constexpr uint32_t fn = 0x00014D58;
    const uint32_t im = psp_cpu.gpr[PSP_A0];
    psp_frame_enter(kSmall, 0, 0, 0);
    if (psp_call_fn_site(psp_func_000136C4, fn, 1, {psp_read32(im + IM_JOB), 0, 0, 0, 0, 0})) return;
    if (psp_call_fn_site(psp_func_00013828, fn, 2, {psp_read32(im + IM_JOB), 0, 0, 0, 0, 0})) return;
    const int32_t v = (int32_t)psp_v0();
    if (v == 0) return leave_plain(state_of(im));
    if (v == -1) return leave_plain(JOB_FAILED);
    if (v == -2) return leave_plain(JOB_FAILED_HARD);
    leave_plain(JOB_NONE);
}

// Steps 15 to 17: the job ends once the message has closed.
namespace {
void final_wait(uint32_t fn, uint32_t end) {
    const uint32_t im = psp_cpu.gpr[PSP_A0];
    psp_frame_enter(kSmall, 0, 0, 0);
    if (dialog_status(fn, 1)) return;
    leave_plain(psp_v0() != 0 ? state_of(im) : end);
}
} // namespace
void psp_func_00014DE4() { final_wait(0x00014DE4, JOB_NONE); }
void psp_func_00014E34() { final_wait(0x00014E34, JOB_FAILED); }
void psp_func_00014E84() { final_wait(0x00014E84, JOB_FAILED_HARD); }
