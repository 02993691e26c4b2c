// What a caller does with a handle after an open: status, size, data and
// load-result queries, the blocking wait, read windows, the exclusive mark
// and close; and the close job itself, which releases a request (and, for
// an archive, every member its directory lists) or hands a close that the
// firmware refuses to the deferred-close state.
#include "guest/files/manager/manager.h"
#include "guest/inline/exports.h"

namespace {

constexpr uint32_t kStep = 0x000122C0;

// The request with this handle, or 0 (call site ret).
bool find(uint32_t fm, uint32_t handle, uint32_t ret, uint32_t* req) {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_A0] = fm + MGR_REQUESTS;
    r[PSP_A1] = handle;
    psp_call_addr_at(inlined::FILE_REQUEST_FIND, ret);
    if (psp_cpu.unwind) return false;
    *req = r[PSP_V0];
    return true;
}

// ---- queries --------------------------------------------------------------------------

enum class Answer {
    status,            // the handle must be listed
    status_or_ready,   // a missing request reads as ready
    status_or_missing, // a missing request answers -1
    size,              // the handle must be listed
    load_result,
    data_when_ready,
    listed,
};

uint32_t answer(Answer a, uint32_t req, uint32_t handle) {
    if (req == 0) {
        switch (a) {
        case Answer::status:
        case Answer::size:
            fm_refuse(FM_REFUSE_UNLISTED, handle, 0);
            return 0;
        case Answer::status_or_ready: return 1;
        case Answer::status_or_missing: return 0xFFFFFFFFu;
        case Answer::load_result: return 0xFFFFFFFFu;
        case Answer::data_when_ready: return 0;
        case Answer::listed: return 0;
        }
    }
    const uint32_t status = psp_read32(req + REQ_STATUS);
    switch (a) {
    case Answer::status:
    case Answer::status_or_ready:
    case Answer::status_or_missing: return status;
    case Answer::size: return psp_read32(req + REQ_SIZE);
    case Answer::load_result: {
        const uint32_t error = psp_read32(req + REQ_LAST_ERROR);
        if (psp_read32(req + REQ_MODE) == PATH_SECOND && error != 0) return error;
        return status == 0 ? 0xFFFFFFFEu : 0;
    }
    case Answer::data_when_ready: return status == 1 ? psp_read32(req + REQ_DATA) : 0;
    case Answer::listed: return 1;
    }
    return 0;
}

// a0 FileManager, a1 handle; v0 the answer. The lookup is call site +4.
void query(uint32_t start, Answer a) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], handle = r[PSP_A1];
    uint32_t req;
    if (!find(r[PSP_A0], handle, start + 4, &req)) return;
    r[PSP_V0] = answer(a, req, handle);
    psp_return_to(ra);
}

// ---- close ------------------------------------------------------------------------------

// Frame of the close job: 16 bytes, s0 (the request) at sp+0, s1 (the file
// manager) at sp+4, s2 (the entry index) at sp+8, ra at sp+12.
constexpr uint32_t kCloseFrame = 16;

// The requests whose close is under way on this thread, read from the guest
// stack: the close job's own request in s0, and for every close job that
// called it from its directory loop (the frame's return address is that
// call site) the request saved at the frame's sp+0. An archive whose
// directory names one of them (itself, or an archive that lists this one)
// would otherwise close it again without end; nothing of it is kept on the
// host, so a thread that ends inside a nested close leaves nothing behind.
constexpr uint32_t kMaxClosing = 64;
constexpr uint32_t kNestedCloseReturn = 0x00010964;

bool close_refused(uint32_t node) {
    uint32_t req = psp_cpu.gpr[PSP_S0], sp = psp_cpu.gpr[PSP_SP];
    for (uint32_t depth = 1;; ++depth) {
        if (req == node || depth >= kMaxClosing) return true;
        if (psp_read32(sp + kCloseFrame - 4) != kNestedCloseReturn) return false;
        req = psp_read32(sp + 0);
        sp += kCloseFrame;
    }
}

// A plain load closes its own file when its read ends; one closed before
// that still holds the descriptor its open stored, which nothing else would
// ever release. Only the states between a stored descriptor and the end of
// the read hold one: a finished load (status 1) closed it but kept the
// number, which the firmware may have handed to another file since; state 0
// has not opened yet or was closed by the restart; the failure path after
// the read stores -1.
bool plain_load_open(uint32_t req) {
    const uint32_t state = psp_read32(req + REQ_STATE);
    return psp_read32(req + REQ_STATUS) != 1 && (int32_t)psp_read32(req + REQ_FD) >= 0 && state != IO_START &&
           state < IO_IDLE;
}

// Frees the name copy, unlists the request and frees the record (call
// sites ret, ret + 4, ret + 8). False when an unwind cut it short.
bool destroy(uint32_t fm, uint32_t req, uint32_t ret) {
    uint32_t* r = psp_cpu.gpr;
    if (const uint32_t name = psp_read32(req + REQ_NAME)) {
        fm_free(name, ret);
        if (psp_cpu.unwind) return false;
        psp_write32(req + REQ_NAME, 0);
    }
    r[PSP_A0] = fm + MGR_REQUESTS;
    r[PSP_A1] = req;
    psp_call_addr_at(inlined::FILE_REQUEST_REMOVE, ret + 4);
    if (psp_cpu.unwind) return false;
    fm_free(req, ret + 8);
    return !psp_cpu.unwind;
}

void psp_body_00010844(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x00010844) {
        const uint32_t req = r[PSP_A1];
        const uint32_t count = psp_read32(req + REQ_OPEN_COUNT);
        if ((int32_t)count > 0) {
            psp_write32(req + REQ_OPEN_COUNT, count - 1);
            psp_return();
            return;
        }
        psp_frame_enter_top(kCloseFrame, 3);
        r[PSP_S0] = req;
        r[PSP_S1] = r[PSP_A0];
    }
    const uint32_t req = r[PSP_S0], fm = r[PSP_S1];
    switch (entry) {
    case 0x00010844: {
        if (psp_read32(fm + MGR_EXCLUSIVE_OWNER) == req) psp_write32(fm + MGR_EXCLUSIVE_OWNER, 0);
        const uint32_t kind = psp_read32(req + REQ_KIND);
        if (kind == KIND_KEEP_OPEN || kind == KIND_WINDOW) {
            r[PSP_A0] = psp_read32(req + REQ_FD);
            psp_call_fn_at(psp_import_sceIoClose, 0x00010848);
            if (psp_cpu.unwind) goto unwound;
            if (r[PSP_V0] != 0) {
                psp_write32(req + REQ_STATE, IO_DEFERRED_CLOSE);
            } else if (!destroy(fm, req, 0x0001084C)) {
                goto unwound;
            }
            goto leave;
        }
        const uint32_t data = psp_read32(req + REQ_DATA);
        if (data == 0 || (int8_t)psp_read8(data) != 65 || (int8_t)psp_read8(data + 1) != 67) goto rest;
        r[PSP_S2] = 0;
    }
        [[fallthrough]];
    case 0x00010958:
        for (;;) {
            r[PSP_A0] = fm;
            r[PSP_A1] = req;
            r[PSP_A2] = r[PSP_S2];
            psp_call_fn_at(psp_func_0001080C, 0x0001095C);
            if (psp_cpu.unwind) goto unwound;
            const uint32_t key = r[PSP_V0];
            if (key == 0) break;
            uint32_t node;
            if (!find(fm, key, 0x00010960, &node)) goto unwound;
            if (node != 0 && close_refused(node)) {
                fm_refuse(FM_REFUSE_CLOSE_CYCLE, key, psp_read32(req + REQ_NAME_HASH));
            } else if (node != 0) {
                psp_write32(node + REQ_OPEN_COUNT, 0);
                r[PSP_A0] = fm;
                r[PSP_A1] = node;
                psp_call_fn_at(psp_func_00010844, 0x00010964);
                if (psp_cpu.unwind) goto unwound;
            }
            r[PSP_S2] += 1;
            psp_preempt_check();
        }
        [[fallthrough]];
    case 0x0001099C:
    rest: {
        if (psp_read32(req + REQ_PARENT) == 0 &&
            (psp_read32(req + REQ_KIND) != KIND_PLAIN || plain_load_open(req))) {
            r[PSP_A0] = psp_read32(req + REQ_FD);
            psp_call_fn_at(psp_import_sceIoClose, 0x000109A0);
            if (psp_cpu.unwind) goto unwound;
        }
        const uint32_t data = psp_read32(req + REQ_DATA);
        if (psp_read32(req + REQ_DATA_BORROWED) == 0 && data != 0) {
            fm_free(data, 0x000109A4);
            if (psp_cpu.unwind) goto unwound;
            psp_write32(req + REQ_DATA, 0);
        }
        if (!destroy(fm, req, 0x000109A8)) goto unwound;
        break;
    }
    default: psp_unresumable_entry(entry);
    }
leave:
    psp_frame_leave_top(kCloseFrame, 3);
    psp_return();
    return;
unwound:
    return;
}

// ---- the blocking wait: 16-byte frame, s0 (the file manager) at sp+0, s1
// (the handle) at sp+4, ra at sp+12 ----------------------------------------------------

void psp_body_00012FEC(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x00012FEC) {
        psp_frame_enter_top(16, 2);
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S1] = r[PSP_A1];
    }
    // The request is found again before every test: a request given up
    // after its error message is destroyed while the wait runs.
    for (;;) {
        uint32_t req;
        if (!find(r[PSP_S0], r[PSP_S1], 0x00013018, &req)) return;
        if (req == 0 || psp_read32(req + REQ_STATUS) != 0) break;
        r[PSP_A0] = r[PSP_S0];
        psp_call_addr_at(kStep, 0x0001301C);
        if (psp_cpu.unwind) return;
        psp_call_fn_at(psp_import_sceDisplayWaitVblankStart, 0x00013020);
        if (psp_cpu.unwind) return;
        psp_preempt_check();
    }
    psp_frame_leave_top(16, 2);
    psp_return();
}

} // namespace


// ---- queries ----------------------------------------------------------------------------

void psp_func_000130BC() { query(0x000130BC, Answer::status); }
void psp_func_000130DC() { query(0x000130DC, Answer::status_or_ready); }
void psp_func_00013118() { query(0x00013118, Answer::status_or_missing); }
void psp_func_00013184() { query(0x00013184, Answer::size); }
void psp_func_000131A4() { query(0x000131A4, Answer::load_result); }
void psp_func_00013228() { query(0x00013228, Answer::data_when_ready); }
void psp_func_00013274() { query(0x00013274, Answer::listed); }

// The status, with a missing request raising the file manager's missing flag.
void psp_func_00013154() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fm = r[PSP_A0];
    psp_call_fn_at(psp_func_00013118, 0x00013158);
    if (psp_cpu.unwind) return;
    if (r[PSP_V0] == 0xFFFFFFFFu) {
        psp_write8(fm + MGR_MISSING_FLAG, 1);
        r[PSP_V0] = 1;
    }
    psp_return_to(ra);
}

// Member handle by index (a2, signed) of a loaded archive.
void psp_func_000132D4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fm = r[PSP_A0], handle = r[PSP_A1], index = r[PSP_A2];
    uint32_t req;
    if (!find(fm, handle, 0x000132D8, &req)) return;
    if (req == 0) {
        fm_refuse(FM_REFUSE_UNLISTED, handle, 0);
        r[PSP_V0] = 0;
        psp_return_to(ra);
        return;
    }
    r[PSP_A0] = fm;
    r[PSP_A1] = req;
    r[PSP_A2] = index;
    psp_call_fn_at(psp_func_0001080C, 0x000132DC);
    if (psp_cpu.unwind) return;
    psp_return_to(ra);
}

// Directory entry lookup: a1 the request, a2 the index (signed).
void psp_func_0001080C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t dir = psp_read32(r[PSP_A1] + REQ_DATA);
    const int32_t index = (int32_t)r[PSP_A2];
    if (dir == 0 || index < 0) {
        fm_refuse(FM_REFUSE_BAD_INDEX, (uint32_t)index, dir);
        r[PSP_V0] = 0;
    } else if (index < (int32_t)(int16_t)psp_read16(dir + DIR_ENTRY_COUNT)) {
        r[PSP_V0] = psp_read32(dir + DIR_ENTRIES + DIR_ENTRY_SIZE * (uint32_t)index + DIR_MEMBER_HASH);
    } else {
        r[PSP_V0] = 0;
    }
    psp_return();
}

void psp_func_00012FEC() { psp_body_00012FEC(0x00012FEC); }
void psp_func_00013014() { psp_body_00012FEC(0x00013014); }

// Restart as a read window: a2 buffer, a3 byte count, t0 position (signed;
// negative = the descriptor's current position).
void psp_func_00012BDC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], handle = r[PSP_A1];
    const uint32_t buffer = r[PSP_A2], count = r[PSP_A3], position = r[PSP_T0];
    uint32_t req;
    if (!find(r[PSP_A0], handle, 0x00012BE0, &req)) return;
    if (req == 0 || psp_read32(req + REQ_STATUS) != 1) {
        r[PSP_V0] = 0;
        psp_return_to(ra);
        return;
    }
    psp_write32(req + REQ_DATA, buffer);
    psp_write32(req + REQ_DATA_BORROWED, 1);
    psp_write32(req + REQ_OFFSET, position);
    psp_write32(req + REQ_SIZE, count);
    psp_write32(req + REQ_KIND, KIND_WINDOW);
    psp_write32(req + REQ_STATUS, 0);
    psp_write32(req + REQ_STATE, IO_START);
    r[PSP_V0] = psp_read32(req + REQ_NAME_HASH);
    psp_return_to(ra);
}

void psp_func_00013074() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    uint32_t req;
    if (!find(r[PSP_A0], r[PSP_A1], 0x00013078, &req)) return;
    if (req != 0) psp_write32(req + REQ_EXCLUSIVE, 1);
    psp_return_to(ra);
}

void psp_func_00013044() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fm = r[PSP_A0];
    uint32_t req;
    if (!find(fm, r[PSP_A1], 0x00013048, &req)) return;
    if (req != 0) {
        r[PSP_A0] = fm;
        r[PSP_A1] = req;
        psp_call_fn_at(psp_func_00010844, 0x0001304C);
        if (psp_cpu.unwind) return;
    }
    psp_return_to(ra);
}

// The request-list walk: follows the links and does nothing else. The loop
// head at 0x1333C has the current node in v0.
void psp_func_0001332C() {
    psp_cpu.gpr[PSP_V0] = psp_read32(psp_cpu.gpr[PSP_A0] + MGR_REQUESTS + LIST_HEAD);
    psp_func_0001333C();
}
void psp_func_0001333C() {
    uint32_t* r = psp_cpu.gpr;
    while (r[PSP_V0] != 0) {
        r[PSP_V0] = psp_read32(r[PSP_V0] + REQ_NEXT);
        psp_preempt_check();
    }
    psp_return();
}

// ---- close job: 0x10958 is the loop over the directory (s0 the request, s1
// the file manager, s2 the index), 0x1099C the rest after the directory
// test; both on the close job's frame -----------------------------------------------------

void psp_func_00010844() { psp_body_00010844(0x00010844); }
void psp_func_00010958() { psp_body_00010844(0x00010958); }
void psp_func_0001099C() { psp_body_00010844(0x0001099C); }
