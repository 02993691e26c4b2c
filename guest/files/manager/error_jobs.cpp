// The end of the recovery of a file read from the install directory (states
// 10 and 11: tell the player, wait until the message is closed, re-open the
// file from the disc and hand the new descriptor to every request read
// through it) and the deferred close of state 12. None of these jobs raises
// `busy`: a request waiting here holds back no other.
#include "guest/files/manager/manager.h"
#include "guest/register.h"
#include "guest/crt/exports.h"
#include "guest/inline/exports.h"
#include "guest/ui/dialogs/exports.h"

namespace {

constexpr uint32_t kFallbackTable = 0x000E65E8;

constexpr uint32_t kPathSize = 240;

uint32_t* const r = psp_cpu.gpr;

// Depth of the hand-down in progress; a parent chain that loops would
// otherwise recurse without end.
uint32_t s_hand_down_depth;
const GuestHostState k_host_state([] { s_hand_down_depth = 0; });

// Leaves the message dialog's status in v0; true when a dialog is in use.
bool dialog_in_use(uint32_t ret) {
    r[PSP_A0] = ui_dialogs::globals::MESSAGE_DIALOG;
    psp_call_addr_at(ui_dialogs::MSG_DIALOG_STATUS, ret);
    return (int32_t)r[PSP_V0] > 0;
}

} // namespace

// ---- state 10: the fallback message ------------------------------------------------

void psp_func_00011F24() {
    const uint32_t ra = r[PSP_RA];
    const uint32_t req = r[PSP_A1];
    const bool busy = dialog_in_use(0x11F28);
    if (psp_cpu.unwind) return;
    if (!busy) {
        r[PSP_A0] = ui_dialogs::globals::MESSAGE_DIALOG;
        psp_call_addr_at(ui_dialogs::NOTICE_E61A8, 0x11F2C);
        if (psp_cpu.unwind) return;
        psp_write32(req + REQ_STATE, IO_REOPEN);
    }
    psp_return_to(ra);
}

// ---- state 11: re-open from the disc and resume ------------------------------------
// Frame 272: s0-s2 at sp+0..8, the 240-byte path at sp+16, ra at sp+268. s0
// the file manager, s1 the request, s2 the request re-opened. 0x12184 (find
// and re-open) and 0x121F0 (resume) run on that frame.

static void psp_body_0001213C(uint32_t entry) {
    uint32_t& fm = r[PSP_S0];
    uint32_t& req = r[PSP_S1];
    uint32_t& found = r[PSP_S2];
    switch (entry) {
    case 0x0001213C: {
        psp_frame_enter_top(272, 3);
        fm = r[PSP_A0];
        req = r[PSP_A1];
        const bool busy = dialog_in_use(0x12140);
        if (psp_cpu.unwind) return;
        if (busy) {
            psp_frame_leave_top(272, 3);
            psp_return();
            return;
        }
    }
        [[fallthrough]];
    case 0x00012184: {
        found = req;
        uint32_t steps = psp_read32(fm + MGR_REQUESTS + LIST_COUNT) + 1;
        for (;;) {
            const uint32_t mode = psp_read32(found + REQ_MODE);
            if (mode == PATH_INSTALL || mode == PATH_DISC_AFTER_INSTALL) break;
            found = psp_read32(found + REQ_PARENT);
            if (found == 0) break;
            if (--steps == 0) {
                fm_refuse(FM_REFUSE_PARENT_LOOP, req, psp_read32(fm + MGR_REQUESTS + LIST_COUNT));
                found = 0;
                break;
            }
            psp_preempt_check();
        }
        if (found != 0) {
            const uint32_t path = r[PSP_SP] + 16;
            r[PSP_A0] = psp_read32(found + REQ_FD);
            psp_call_fn_at(psp_import_sceIoClose, 0x12188);
            if (psp_cpu.unwind) return;
            psp_write32(found + REQ_MODE, PATH_DISC_AFTER_INSTALL);
            r[PSP_A0] = path;
            r[PSP_A1] = kPathSize;
            r[PSP_A2] = FILES_FMT_DISC;
            r[PSP_A3] = psp_read32(found + REQ_NAME);
            psp_call_addr_at(crt::SNPRINTF, 0x1218C);
            if (psp_cpu.unwind) return;
            r[PSP_A0] = path;
            r[PSP_A1] = FILES_OPEN_READ_ONLY;
            r[PSP_A2] = FILES_OPEN_PERMISSIONS;
            psp_call_fn_at(psp_import_sceIoOpen, 0x12190);
            if (psp_cpu.unwind) return;
            psp_write32(found + REQ_FD, r[PSP_V0]);
            r[PSP_A0] = fm;
            r[PSP_A1] = found;
            psp_call_fn_at(psp_func_00011F78, 0x12194);
            if (psp_cpu.unwind) return;
        }
    }
        [[fallthrough]];
    case 0x000121F0:
        psp_write32(req + REQ_STATE, psp_read32(req + REQ_SAVED_STATE));
        r[PSP_A0] = FILE_MANAGER_ADDR;
        r[PSP_A1] = FILE_MANAGER_ADDR + MGR_INSTALL_GAME_NAME;
        r[PSP_A2] = FILE_MANAGER_ADDR + MGR_INSTALL_SAVE_NAME;
        r[PSP_A3] = kFallbackTable;
        psp_call_fn_at(psp_func_00011FE0, 0x121F4);
        if (psp_cpu.unwind) return;
        psp_frame_leave_top(272, 3);
        psp_return();
        return;
    default:
        psp_unresumable_entry(entry);
    }
}

void psp_func_0001213C() { psp_body_0001213C(0x0001213C); }
void psp_func_00012184() { psp_body_0001213C(0x00012184); }
void psp_func_000121F0() { psp_body_0001213C(0x000121F0); }

// ---- handing a descriptor down -----------------------------------------------------
// a0 the file manager, a1 the request P. Frame 16: s0-s2 at sp+0..8, ra at
// sp+12. s0 the file manager, s1 P, s2 the request R of the walk; 0x11FA0
// continues the walk at R.

static void psp_body_00011F78(uint32_t entry) {
    uint32_t& fm = r[PSP_S0];
    uint32_t& parent = r[PSP_S1];
    uint32_t& at = r[PSP_S2];
    switch (entry) {
    case 0x00011F78:
        psp_frame_enter_top(16, 3);
        fm = r[PSP_A0];
        parent = r[PSP_A1];
        at = psp_read32(fm + MGR_REQUESTS + LIST_HEAD);
        [[fallthrough]];
    case 0x00011FA0: {
        const uint32_t depth = s_hand_down_depth;
        while (at != 0) {
            if (psp_read32(at + REQ_PARENT) == parent) {
                psp_write32(at + REQ_FD, psp_read32(parent + REQ_FD));
                if (depth > psp_read32(fm + MGR_REQUESTS + LIST_COUNT)) {
                    fm_refuse(FM_REFUSE_PARENT_LOOP, at, depth);
                } else {
                    s_hand_down_depth = depth + 1;
                    r[PSP_A0] = fm;
                    r[PSP_A1] = at;
                    psp_call_fn_at(psp_func_00011F78, 0x11FA4);
                    s_hand_down_depth = depth;
                    if (psp_cpu.unwind) return;
                }
            }
            at = psp_read32(at + REQ_NEXT);
            psp_preempt_check();
        }
        psp_frame_leave_top(16, 3);
        psp_return();
        return;
    }
    default:
        psp_unresumable_entry(entry);
    }
}

void psp_func_00011F78() { psp_body_00011F78(0x00011F78); }
void psp_func_00011FA0() { psp_body_00011F78(0x00011FA0); }

// ---- state 12: the deferred close ---------------------------------------------------
// Frame 16: the poll's result slot at sp+0, ra at sp+12.

void psp_func_0001222C() {
    const uint32_t ra = r[PSP_RA];
    const uint32_t fm = r[PSP_A0], req = r[PSP_A1];
    r[PSP_SP] -= 16;
    const uint32_t sp = r[PSP_SP];
    psp_write32(sp + 12, ra);
    auto leave = [&] {
        r[PSP_SP] = sp + 16;
        psp_return_to(ra);
    };
    r[PSP_A0] = psp_read32(req + REQ_FD);
    r[PSP_A1] = sp;
    psp_call_fn_at(psp_import_sceIoPollAsync, 0x12230);
    if (psp_cpu.unwind) return;
    const uint32_t polled = r[PSP_V0];
    if (polled == 1) return leave();
    if (polled == 0) {
        r[PSP_A0] = psp_read32(req + REQ_FD);
        psp_call_fn_at(psp_import_sceIoClose, 0x12234);
        if (psp_cpu.unwind) return;
    }
    if (const uint32_t name = psp_read32(req + REQ_NAME)) {
        fm_free(name, 0x12238);
        if (psp_cpu.unwind) return;
        psp_write32(req + REQ_NAME, 0);
    }
    r[PSP_A0] = fm + MGR_REQUESTS;
    r[PSP_A1] = req;
    psp_call_addr_at(inlined::FILE_REQUEST_REMOVE, 0x1223C);
    if (psp_cpu.unwind) return;
    fm_free(req, 0x12240);
    if (psp_cpu.unwind) return;
    leave();
}
