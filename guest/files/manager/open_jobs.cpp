// The jobs that take a request from its start to the moment its data read is
// under way: the start job (exclusive slot, then a seek inside an open file
// or an asynchronous open by the path its mode selects), the jobs that poll
// the seek, the open and the header read of a two-pass load, and the restart
// job that closes and frees before a request starts again. Where the next
// step can begin at once a job runs the next state's job itself.
#include "guest/files/manager/manager.h"
#include "guest/crt/exports.h"

namespace {

constexpr uint32_t kPrepareBuffer = 0x00010AF0;
constexpr uint32_t kStartRead = 0x00010DDC;
constexpr uint32_t kReadJob = 0x000111A4;
constexpr uint32_t kErrorHandler = 0x00010CB0;

constexpr uint32_t kOpenAsyncReadOnly = 0x40000001;

// Frame of the start job: 272 bytes, the path at sp+0 (240 bytes), the
// upper-cased name at sp+240, s0 (the request) at sp+260, s1 (the file
// manager) at sp+264, ra at sp+268. Its later entry points run on it.
constexpr uint32_t kStartFrame = 272;
constexpr uint32_t kPathBytes = 240;
constexpr uint32_t kUpperName = 240;
constexpr uint32_t kUpperMax = 16;

// Frame of the polling jobs: 16 bytes, the 8-byte result slot at sp+0.
constexpr uint32_t kPollFrame = 16;

// Frame of the open continuation: 16 bytes, s0 (the request) at sp+0, s1
// (the file manager) at sp+4, ra at sp+12.
constexpr uint32_t kContFrame = 16;

void set_state(uint32_t req, uint32_t state) { psp_write32(req + REQ_STATE, state); }

// A job of this file or of the read steps (a0 FileManager, a1 request).
bool report_error(uint32_t fm, uint32_t req, uint32_t code, uint32_t ret) {
    psp_cpu.gpr[PSP_A2] = code;
    return !psp_call_ret(kErrorHandler, ret, {fm, req});
}
bool prepare(uint32_t fm, uint32_t req, uint32_t first_pass, uint32_t ret, uint32_t* ready) {
    psp_cpu.gpr[PSP_A2] = first_pass;
    if (psp_call_ret(kPrepareBuffer, ret, {fm, req})) return false;
    *ready = psp_cpu.gpr[PSP_V0];
    return true;
}
bool start_read(uint32_t fm, uint32_t req, uint32_t ret, uint32_t* result) {
    if (psp_call_ret(kStartRead, ret, {fm, req})) return false;
    *result = psp_cpu.gpr[PSP_V0];
    return true;
}
// Frees the request's data block (call site ret) and clears `data`.
bool drop_data(uint32_t req, uint32_t ret) {
    fm_free(fm_field(req, REQ_DATA), ret);
    if (psp_cpu.unwind) return false;
    psp_write32(req + REQ_DATA, 0);
    return true;
}

// The poll step of states 1, 2 and 4, with the result slot at sp: 1 when the
// operation ended well, 0 when it is pending (busy raised) and -1 when it
// failed, with the error code in *code. -2: an unwind.
int poll(uint32_t fm, uint32_t req, uint32_t ret, uint32_t* code) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t slot = r[PSP_SP];
    r[PSP_A0] = fm_field(req, REQ_FD);
    r[PSP_A1] = slot;
    psp_call_fn_at(psp_import_sceIoPollAsync, ret);
    if (psp_cpu.unwind) return -2;
    const uint32_t v0 = r[PSP_V0];
    if (v0 != 0) {
        if (files_poll_failed(v0)) {
            *code = v0;
            return -1;
        }
        psp_write32(fm + MGR_BUSY, 1);
        return 0;
    }
    const int64_t result = (int64_t)(((uint64_t)psp_read32(slot + 4) << 32) | psp_read32(slot));
    if (result < files_async_floor()) {
        *code = (uint32_t)result;
        return -1;
    }
    return 1;
}

void poll_frame_enter() { psp_cpu.gpr[PSP_SP] -= kPollFrame; }
void poll_frame_leave(uint32_t ra) {
    psp_cpu.gpr[PSP_SP] += kPollFrame;
    psp_return_to(ra);
}

// ---- the start job -------------------------------------------------------------------

// Opens the path at sp asynchronously (call site ret).
bool open_path(uint32_t flags, uint32_t ret) {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_A0] = r[PSP_SP];
    r[PSP_A1] = flags;
    r[PSP_A2] = FILES_OPEN_PERMISSIONS;
    psp_call_fn_at(psp_import_sceIoOpenAsync, ret);
    return !psp_cpu.unwind;
}

void psp_body_000118F0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x000118F0: {
        psp_frame_enter(kStartFrame, 2, kStartFrame - 12, kStartFrame - 4);
        const uint32_t sp = r[PSP_SP];
        r[PSP_S0] = r[PSP_A1];
        r[PSP_S1] = r[PSP_A0];
        const uint32_t req = r[PSP_S0], fm = r[PSP_S1];
        if (fm_field(req, REQ_EXCLUSIVE) != 0) {
            // A request that already holds the slot and is back in state 0
            // (a packed archive reloaded in one pass, a buffer that could
            // not be had, a kept-open file restarted as a read window) has
            // not passed the error handler or the close that give the slot
            // back: waiting for it would wait for itself, for good, and
            // hold back every other exclusive request. It waits only while
            // another request holds the slot.
            const uint32_t owner = fm_field(fm, MGR_EXCLUSIVE_OWNER);
            if (owner != 0 && owner != req) break;
            psp_write32(fm + MGR_EXCLUSIVE_OWNER, req);
        }
        const uint32_t kind = fm_field(req, REQ_KIND);
        bool seek = false;
        if (fm_field(req, REQ_PARENT) != 0) {
            uint32_t ready;
            if (!prepare(fm, req, 1, 0x000118F4, &ready)) return;
            if (ready == 0) break;
            seek = true;
        } else if (kind == KIND_WINDOW) {
            if ((int32_t)fm_field(req, REQ_OFFSET) >= 0) {
                seek = true;
            } else {
                uint32_t result;
                if (!start_read(fm, req, 0x000118F8, &result)) return;
                if ((int32_t)result < 0) {
                    set_state(req, IO_START);
                    if (!report_error(fm, req, result, 0x000118FC)) return;
                } else {
                    set_state(req, IO_READ_WAIT);
                    if (psp_call_ret(kReadJob, 0x00011900, {fm, req})) return;
                }
                break;
            }
        }
        if (seek) {
            const uint32_t offset = fm_field(req, REQ_OFFSET);
            r[PSP_A0] = fm_field(req, REQ_FD);
            r[PSP_A2] = offset;
            r[PSP_A3] = (int32_t)offset < 0 ? 0xFFFFFFFFu : 0;
            r[PSP_T0] = 0;
            psp_call_fn_at(psp_import_sceIoLseekAsync, 0x00011904);
            if (psp_cpu.unwind) return;
            const uint32_t result = r[PSP_V0];
            if ((int32_t)result < 0) {
                if (kind != KIND_WINDOW && fm_field(req, REQ_DATA) != 0 && !drop_data(req, 0x00011908)) return;
                if (!report_error(fm, req, result, 0x0001190C)) return;
            } else {
                set_state(req, IO_SEEK_WAIT);
                if (psp_call_fn_ret(psp_func_000114D0, 0x00011910, {fm, req})) return;
            }
            break;
        }
        const uint32_t mode = fm_field(req, REQ_MODE);
        if (mode == PATH_INSTALL) {
            psp_func_00011B48();
            return;
        }
        r[PSP_A0] = sp;
        r[PSP_A1] = kPathBytes;
        r[PSP_A2] = mode == PATH_SECOND ? FILES_FMT_SECOND : FILES_FMT_DISC;
        r[PSP_A3] = fm_field(req, REQ_NAME);
        psp_call_addr_at(crt::SNPRINTF, 0x00011914);
        if (psp_cpu.unwind) return;
        if (!open_path(mode == PATH_SECOND ? kOpenAsyncReadOnly : FILES_OPEN_READ_ONLY, 0x00011918)) return;
        psp_func_00011BF0();
        return;
    }
    case 0x00011B48: {
        // Path mode 1: the install directory's two names and the file name,
        // upper-cased and cut to 16 characters.
        const uint32_t sp = r[PSP_SP], req = r[PSP_S0], fm = r[PSP_S1];
        const uint32_t name = fm_field(req, REQ_NAME);
        uint32_t n = 0;
        for (; n < kUpperMax; ++n) {
            const uint32_t c = psp_read8(name + n);
            if (c == 0) break;
            const uint32_t cls = psp_read8(crt::globals::CTYPE + (uint32_t)(int32_t)(int8_t)c);
            psp_write8(sp + kUpperName + n, (cls & 0x02) ? c - 0x20 : c);
            psp_preempt_check();
        }
        psp_write8(sp + kUpperName + n, 0);
        r[PSP_A0] = sp;
        r[PSP_A1] = kPathBytes;
        r[PSP_A2] = FILES_FMT_INSTALL;
        r[PSP_A3] = fm + MGR_INSTALL_GAME_NAME;
        r[PSP_T0] = fm + MGR_INSTALL_SAVE_NAME;
        r[PSP_T1] = sp + kUpperName;
        psp_call_addr_at(crt::SNPRINTF, 0x00011B4C);
        if (psp_cpu.unwind) return;
        if (!open_path(kOpenAsyncReadOnly, 0x00011B50)) return;
    }
        [[fallthrough]];
    case 0x00011BF0: {
        // v0 the open's result.
        const uint32_t req = r[PSP_S0], fm = r[PSP_S1], fd = r[PSP_V0];
        psp_write32(req + REQ_FD, fd);
        if ((int32_t)fd < 0) {
            if (!report_error(fm, req, fd, 0x00011BF4)) return;
        } else {
            set_state(req, IO_OPEN_WAIT);
            if (psp_call_fn_ret(psp_func_0001170C, 0x00011BF8, {fm, req})) return;
        }
        break;
    }
    case 0x000119F8: break;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_leave(kStartFrame, 2, kStartFrame - 12, kStartFrame - 4);
    psp_return();
}

// ---- the open continuation: buffer, read start, and the next state's job --------------

void psp_body_0001163C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x0001163C) {
        psp_frame_enter_top(kContFrame, 2);
        r[PSP_S0] = r[PSP_A1];
        r[PSP_S1] = r[PSP_A0];
        const uint32_t req = r[PSP_S0], fm = r[PSP_S1];
        uint32_t ready, result;
        if (!prepare(fm, req, 1, 0x00011640, &ready)) return;
        if (ready == 0) {
            set_state(req, IO_RESTART);
        } else if (!start_read(fm, req, 0x00011644, &result)) {
            return;
        } else if ((int32_t)result < 0) {
            set_state(req, IO_RESTART);
            if (!report_error(fm, req, result, 0x00011648)) return;
        } else if (fm_field(req, REQ_KIND) == KIND_ARCHIVE) {
            set_state(req, IO_HEADER_WAIT);
            if (psp_call_fn_ret(psp_func_0001129C, 0x0001164C, {fm, req})) return;
        } else {
            set_state(req, IO_READ_WAIT);
            if (psp_call_ret(kReadJob, 0x00011650, {fm, req})) return;
        }
    } else if (entry != 0x000116F4) {
        psp_unresumable_entry(entry);
    }
    psp_frame_leave_top(kContFrame, 2);
    psp_return();
}

} // namespace

void psp_func_000118F0() { psp_body_000118F0(0x000118F0); }
void psp_func_00011B48() { psp_body_000118F0(0x00011B48); }
void psp_func_00011BF0() { psp_body_000118F0(0x00011BF0); }
void psp_func_000119F8() { psp_body_000118F0(0x000119F8); }

void psp_func_0001163C() { psp_body_0001163C(0x0001163C); }
void psp_func_000116F4() { psp_body_0001163C(0x000116F4); }

// State 1: the seek has been started; poll it, then start the read.
void psp_func_000114D0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fm = r[PSP_A0], req = r[PSP_A1];
    poll_frame_enter();
    uint32_t code = 0, result;
    const int polled = poll(fm, req, 0x000114D4, &code);
    if (polled == -2) return;
    if (polled == -1) {
        set_state(req, IO_START);
        if (!report_error(fm, req, code, 0x000114D8)) return;
    } else if (polled == 1) {
        if (!start_read(fm, req, 0x000114DC, &result)) return;
        if ((int32_t)result < 0) {
            if (fm_field(req, REQ_KIND) != KIND_WINDOW && fm_field(req, REQ_DATA) != 0 && !drop_data(req, 0x000114E0))
                return;
            set_state(req, IO_START);
            if (!report_error(fm, req, result, 0x000114E4)) return;
        } else if (fm_field(req, REQ_KIND) == KIND_ARCHIVE) {
            set_state(req, IO_HEADER_WAIT);
            if (psp_call_fn_ret(psp_func_0001129C, 0x000114E8, {fm, req})) return;
        } else {
            set_state(req, IO_READ_WAIT);
            if (psp_call_ret(kReadJob, 0x000114EC, {fm, req})) return;
        }
    }
    poll_frame_leave(ra);
}

// State 2: the open has been started; poll it. A keep-open request ends
// here; the others go on with the buffer and the read.
void psp_func_0001170C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fm = r[PSP_A0], req = r[PSP_A1];
    poll_frame_enter();
    uint32_t code = 0;
    const int polled = poll(fm, req, 0x00011710, &code);
    if (polled == -2) return;
    if (polled == -1) {
        set_state(req, IO_START);
        if (!report_error(fm, req, code, 0x00011714)) return;
    } else if (polled == 1) {
        if (fm_field(req, REQ_KIND) == KIND_KEEP_OPEN) {
            psp_write32(req + REQ_STATUS, 1);
            set_state(req, IO_IDLE);
        } else if (psp_call_fn_ret(psp_func_0001163C, 0x00011718, {fm, req})) {
            return;
        }
    }
    poll_frame_leave(ra);
}

// State 4: the 8-byte header of a two-pass load has been read. A packed file
// starts again as a one-pass load; an archive header sizes the full read.
void psp_func_0001129C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fm = r[PSP_A0], req = r[PSP_A1];
    poll_frame_enter();
    uint32_t code = 0, ready, result;
    const int polled = poll(fm, req, 0x000112A0, &code);
    if (polled == -2) return;
    if (polled == -1) {
        set_state(req, IO_RESTART);
        if (!report_error(fm, req, code, 0x000112A4)) return;
    } else if (polled == 1) {
        if (files_is_packed_header(fm_field(req, REQ_DATA))) {
            psp_write32(req + REQ_KIND, KIND_PLAIN);
            set_state(req, IO_RESTART);
        } else if (!prepare(fm, req, 0, 0x000112A8, &ready)) {
            return;
        } else if (ready == 0) {
            set_state(req, IO_RESTART);
        } else {
            r[PSP_A0] = fm_field(req, REQ_FD);
            r[PSP_A2] = psp_read32(FILES_ASYNC_RESULT_FLOOR);
            r[PSP_A3] = psp_read32(FILES_ASYNC_RESULT_FLOOR + 4);
            r[PSP_T0] = 0;
            psp_call_fn_at(psp_import_sceIoLseek, 0x000112AC);
            if (psp_cpu.unwind) return;
            const uint32_t rewound = r[PSP_V0];
            if ((int32_t)rewound < 0) {
                set_state(req, IO_RESTART);
                if (!report_error(fm, req, rewound, 0x000112B0)) return;
            } else if (!start_read(fm, req, 0x000112B4, &result)) {
                return;
            } else if ((int32_t)result < 0) {
                set_state(req, IO_RESTART);
                if (!report_error(fm, req, result, 0x000112B8)) return;
            } else {
                set_state(req, IO_READ_WAIT);
                if (psp_call_ret(kReadJob, 0x000112BC, {fm, req})) return;
            }
        }
    }
    poll_frame_leave(ra);
}

// State 6: close the request's own file, free its own data, start again.
void psp_func_00011D1C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], req = r[PSP_A1];
    if (fm_field(req, REQ_PARENT) == 0 && fm_field(req, REQ_KIND) != KIND_WINDOW) {
        r[PSP_A0] = fm_field(req, REQ_FD);
        psp_call_fn_at(psp_import_sceIoClose, 0x00011D20);
        if (psp_cpu.unwind) return;
    }
    if (fm_field(req, REQ_DATA_BORROWED) == 0 && fm_field(req, REQ_DATA) != 0 && !drop_data(req, 0x00011D24)) return;
    set_state(req, IO_START);
    psp_return_to(ra);
}
