// The read steps that the open and read jobs share: preparing the block a
// file is read into, starting the asynchronous read, the job of state 5
// that waits for it and hands the data to the unpacking step, and the IO
// error handler that records a firmware error and picks the recovery.
#include "guest/files/manager/manager.h"
#include "guest/crt/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

namespace {


constexpr uint32_t kPathSize = 256;
constexpr uint32_t kStatFileSize = 8; // s64 in the 88-byte status record
constexpr uint32_t kDataAlign = 64;
constexpr uint32_t kHeaderPass = 8;

uint32_t* const r = psp_cpu.gpr;


} // namespace

// ---- buffer preparation --------------------------------------------------------------
// a0 the file manager, a1 the request, a2 the first-pass flag; v0 1 = the
// block is in `data`, 0 = no size (or no block). Frame 368: s0-s2 at
// sp+0..8, the path at sp+16, the status record at sp+272, ra at sp+364.
// s0 the file manager, s1 the request, s2 the flag; 0x10C34 (allocation)
// runs on that frame.

static void psp_body_00010AF0(uint32_t entry) {
    uint32_t& fm = r[PSP_S0];
    uint32_t& req = r[PSP_S1];
    uint32_t& first = r[PSP_S2];
    auto leave = [](uint32_t v0) {
        r[PSP_V0] = v0;
        psp_frame_leave_top(368, 3);
        psp_return();
    };
    switch (entry) {
    case 0x00010AF0: {
        psp_frame_enter_top(368, 3);
        fm = r[PSP_A0];
        req = r[PSP_A1];
        first = r[PSP_A2];
        const uint32_t kind = fm_field(req, REQ_KIND);
        if (fm_field(req, REQ_PARENT) != 0 || kind != KIND_PLAIN) {
            if (kind == KIND_ARCHIVE) {
                if (first != 0) {
                    psp_write32(req + REQ_SIZE, kHeaderPass);
                } else if (const uint32_t header = fm_field(req, REQ_DATA)) {
                    psp_write32(req + REQ_SIZE, psp_read32(header + DIR_LOAD_SIZE));
                } else {
                    fm_refuse(FM_REFUSE_NO_HEADER, fm_field(req, REQ_NAME_HASH), 0);
                    return leave(0);
                }
            }
        } else if (fm_field(req, REQ_MODE) != PATH_DISC) {
            const uint32_t lo = psp_read32(FILES_ASYNC_RESULT_FLOOR);
            const uint32_t hi = psp_read32(FILES_ASYNC_RESULT_FLOOR + 4);
            r[PSP_A0] = fm_field(req, REQ_FD);
            r[PSP_A2] = lo;
            r[PSP_A3] = hi;
            r[PSP_T0] = 2;
            psp_call_fn_at(psp_import_sceIoLseek, 0x10AF4);
            if (psp_cpu.unwind) return;
            psp_write32(req + REQ_SIZE, r[PSP_V0]);
            if ((int32_t)r[PSP_V0] <= 0) return leave(0);
            r[PSP_A0] = fm_field(req, REQ_FD);
            r[PSP_A2] = lo;
            r[PSP_A3] = hi;
            r[PSP_T0] = 0;
            psp_call_fn_at(psp_import_sceIoLseek, 0x10AF8);
            if (psp_cpu.unwind) return;
        } else {
            const uint32_t path = r[PSP_SP] + 16, stat = r[PSP_SP] + 272;
            r[PSP_A0] = path;
            r[PSP_A1] = kPathSize;
            r[PSP_A2] = FILES_FMT_DISC;
            r[PSP_A3] = fm_field(req, REQ_NAME);
            psp_call_addr_at(crt::SNPRINTF, 0x10AFC);
            if (psp_cpu.unwind) return;
            r[PSP_A0] = path;
            r[PSP_A1] = stat;
            psp_call_fn_at(psp_import_sceIoGetstat, 0x10B00);
            if (psp_cpu.unwind) return;
            if ((int32_t)r[PSP_V0] < 0) return leave(0);
            psp_write32(req + REQ_SIZE, psp_read32(stat + kStatFileSize));
        }
    }
        [[fallthrough]];
    case 0x00010C34: {
        r[PSP_A0] = sys::globals::HEAP;
        r[PSP_A1] = fm_field(req, REQ_SIZE);
        r[PSP_A2] = kDataAlign;
        r[PSP_A3] = psp_read16(fm_field(req, REQ_IN_PLACE) != 0 ? req + REQ_ARENA_ID : fm + MGR_ARENA_ID);
        psp_call_addr_at(sys::HEAP_ALLOC_IN, 0x10C38);
        if (psp_cpu.unwind) return;
        const uint32_t block = r[PSP_V0];
        if (block == 0) {
            // Reading into address 0 would overwrite the module: no buffer,
            // and the caller restarts the request as for a missing size.
            fm_refuse(FM_REFUSE_NO_BUFFER, fm_field(req, REQ_NAME_HASH), fm_field(req, REQ_SIZE));
            return leave(0);
        }
        if (fm_field(req, REQ_KIND) == KIND_ARCHIVE && first == 0 && fm_field(req, REQ_DATA) != 0) {
            fm_free(fm_field(req, REQ_DATA), 0x10C3C);
            if (psp_cpu.unwind) return;
            psp_write32(req + REQ_DATA, 0);
        }
        psp_write32(req + REQ_DATA, block);
        return leave(1);
    }
    default:
        psp_unresumable_entry(entry);
    }
}

void psp_func_00010AF0() { psp_body_00010AF0(0x00010AF0); }
void psp_func_00010C34() { psp_body_00010AF0(0x00010C34); }

// ---- read start ------------------------------------------------------------------------
// v0 0 = started, negative = the firmware's error code.

void psp_func_00010DDC() {
    const uint32_t ra = r[PSP_RA];
    const uint32_t req = r[PSP_A1];
    r[PSP_A0] = fm_field(req, REQ_FD);
    r[PSP_A1] = fm_field(req, REQ_DATA);
    r[PSP_A2] = fm_field(req, REQ_SIZE);
    psp_call_fn_at(psp_import_sceIoReadAsync, 0x10DE0);
    if (psp_cpu.unwind) return;
    psp_return_to(ra);
}

// ---- state 5: wait for the read ------------------------------------------------------
// Frame 32: s0-s1 at sp+0..4, the poll's result slot at sp+8, ra at sp+28.
// s0 the file manager, s1 the request; 0x11280 (unpack and return) runs on
// that frame.

static void psp_body_000111A4(uint32_t entry) {
    uint32_t& fm = r[PSP_S0];
    uint32_t& req = r[PSP_S1];
    auto leave = [] {
        psp_frame_leave_top(32, 2);
        psp_return();
    };
    switch (entry) {
    case 0x000111A4: {
        psp_frame_enter_top(32, 2);
        fm = r[PSP_A0];
        req = r[PSP_A1];
        const uint32_t slot = r[PSP_SP] + 8;
        r[PSP_A0] = fm_field(req, REQ_FD);
        r[PSP_A1] = slot;
        psp_call_fn_at(psp_import_sceIoPollAsync, 0x111A8);
        if (psp_cpu.unwind) return;
        const uint32_t polled = r[PSP_V0];
        if (polled != 0 && !files_poll_failed(polled)) {
            psp_write32(fm + MGR_BUSY, 1);
            return leave();
        }
        // A poll that failed is a failed read with the poll's own code.
        const uint32_t lo = polled != 0 ? polled : psp_read32(slot);
        const int64_t result = (int64_t)(((uint64_t)psp_read32(slot + 4) << 32) | lo);
        if (polled != 0 || result < files_async_floor()) {
            psp_write32(req + REQ_STATE, IO_RESTART);
            r[PSP_A0] = fm;
            r[PSP_A1] = req;
            r[PSP_A2] = lo;
            psp_call_fn_at(psp_func_00010CB0, 0x111AC);
            if (psp_cpu.unwind) return;
            return leave();
        }
        psp_write32(req + REQ_STATUS, 1);
        psp_write32(req + REQ_STATE, IO_IDLE);
        if (fm_field(req, REQ_PARENT) == 0 && fm_field(req, REQ_KIND) == KIND_PLAIN) {
            r[PSP_A0] = fm_field(req, REQ_FD);
            psp_call_fn_at(psp_import_sceIoClose, 0x111B0);
            if (psp_cpu.unwind) return;
        }
    }
        [[fallthrough]];
    case 0x00011280:
        r[PSP_A0] = fm;
        r[PSP_A1] = req;
        psp_call_fn_at(psp_func_0001100C, 0x11284);
        if (psp_cpu.unwind) return;
        return leave();
    default:
        psp_unresumable_entry(entry);
    }
}

void psp_func_000111A4() { psp_body_000111A4(0x000111A4); }
void psp_func_00011280() { psp_body_000111A4(0x00011280); }

// ---- IO error handler ------------------------------------------------------------------
// a0 the file manager, a1 the request, a2 the firmware error code. Frame 16:
// s0-s2 at sp+0..8, ra at sp+12. s0 the file manager, s1 the request, s2 the
// request t of the ancestor walk that 0x10D38 continues.

static void psp_body_00010CB0(uint32_t entry) {
    uint32_t& fm = r[PSP_S0];
    uint32_t& req = r[PSP_S1];
    uint32_t& t = r[PSP_S2];
    auto leave = [] {
        psp_frame_leave_top(16, 3);
        psp_return();
    };
    auto abort_dialog = [](uint32_t ret) {
        r[PSP_A0] = ui_dialogs::globals::MESSAGE_DIALOG;
        psp_call_addr_at(ui_dialogs::MSG_DIALOG_ABORT, ret);
    };
    switch (entry) {
    case 0x00010CB0: {
        psp_frame_enter_top(16, 3);
        fm = r[PSP_A0];
        req = r[PSP_A1];
        const uint32_t code = r[PSP_A2];
        psp_write32(req + REQ_LAST_ERROR, code);
        if (psp_read32(fm + MGR_EXCLUSIVE_OWNER) == req) psp_write32(fm + MGR_EXCLUSIVE_OWNER, 0);
        if (code == FILES_ERR_ASYNC_BUSY) return leave();
        if (fm_field(req, REQ_MODE) == PATH_INSTALL) {
            abort_dialog(0x10CB4);
            if (psp_cpu.unwind) return;
            psp_write32(req + REQ_MODE, PATH_DISC_AFTER_INSTALL);
            psp_write32(req + REQ_SAVED_STATE, fm_field(req, REQ_STATE));
            psp_write32(req + REQ_STATE, IO_ERROR_MESSAGE);
            return leave();
        }
        t = req;
    }
        [[fallthrough]];
    case 0x00010D38: {
        uint32_t steps = psp_read32(fm + MGR_REQUESTS + LIST_COUNT) + 1;
        while (t != 0) {
            const uint32_t mode = fm_field(t, REQ_MODE);
            if (mode == PATH_INSTALL) {
                abort_dialog(0x10D3C);
                if (psp_cpu.unwind) return;
                psp_write32(t + REQ_MODE, PATH_DISC_AFTER_INSTALL);
                psp_write32(req + REQ_SAVED_STATE, fm_field(req, REQ_STATE));
                psp_write32(req + REQ_STATE, IO_FALLBACK_MESSAGE);
                return leave();
            }
            if (mode == PATH_SECOND) {
                psp_write8(fm + MGR_ALT_ERROR_FLAG, 1);
                abort_dialog(0x10D40);
                if (psp_cpu.unwind) return;
                psp_write32(req + REQ_SAVED_STATE, IO_IDLE);
                psp_write32(req + REQ_STATE, IO_ERROR_MESSAGE);
                return leave();
            }
            t = fm_field(t, REQ_PARENT);
            if (--steps == 0) {
                fm_refuse(FM_REFUSE_PARENT_LOOP, req, psp_read32(fm + MGR_REQUESTS + LIST_COUNT));
                break;
            }
            psp_preempt_check();
        }
        return leave();
    }
    default:
        psp_unresumable_entry(entry);
    }
}

void psp_func_00010CB0() { psp_body_00010CB0(0x00010CB0); }
void psp_func_00010D38() { psp_body_00010CB0(0x00010D38); }
