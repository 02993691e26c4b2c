// The file manager's request records and its per-frame step, and the file
// manager's own construction and start-up. Every file the game wants is one
// request keyed by its name hash; once a frame the step walks the requests
// in list order and runs the job that each one's IO state selects, stopping
// at the first job whose firmware operation is still pending.
#include "guest/files/manager/manager.h"
#include "guest/register.h"
#include "guest/crt/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

#include <cstdio>

namespace {


constexpr uint32_t kDefaultNameWord = 0x000F3450; // pointer to the default name
constexpr uint32_t kStateTable = 0x000E6600;      // 13 case-block addresses
constexpr uint32_t kClassTable = 0x000F6C38;
constexpr uint32_t kDriveName = 0x000E6560;
constexpr uint32_t kChooseArena = 0xFFFF;
constexpr uint32_t kSharedArena = 0x600;          // a parent here gives no arena

uint32_t* const r = psp_cpu.gpr;
uint32_t s_refusals[FM_REFUSE_KINDS];
const GuestHostState k_host_state([] { for (uint32_t& n : s_refusals) n = 0; });

// The case blocks of the step's dispatch table. Each calls its job with the
// file manager and the request and moves on to the block `next` (the
// move-on block, or for state 9 the block of state 10).
struct CaseBlock {
    uint32_t block;
    uint32_t job;
    uint32_t ret;  // return address of the job's call
    uint32_t next; // where the block continues
};
constexpr uint32_t kMoveOn = 0x00012418;
constexpr uint32_t kLoopHead = 0x000122DC;
constexpr uint32_t kEndStep = 0x00012420;
const CaseBlock k_case_blocks[] = {
    {0x00012324, 0x000118F0, 0x00012328, kMoveOn},    // 0 open
    {0x00012338, 0x000114D0, 0x0001233C, kMoveOn},    // 1 seek wait
    {0x0001234C, 0x0001170C, 0x00012350, kMoveOn},    // 2 open wait
    {0x00012374, 0x0001129C, 0x00012378, kMoveOn},    // 4 header wait
    {0x00012388, 0x000111A4, 0x0001238C, kMoveOn},    // 5 read wait
    {0x0001239C, 0x00011D1C, 0x000123A0, kMoveOn},    // 6 restart
    {0x000123B0, 0x00011D88, 0x000123B4, kMoveOn},    // 7 first message
    {0x000123C4, 0x00011DFC, 0x000123C8, kMoveOn},    // 8 give up or second message
    {0x000123D8, 0x00011EE4, 0x000123E4, 0x000123E4}, // 9 resume, then state 10
    {0x000123E4, 0x00011F24, 0x000123E8, kMoveOn},    // 10 fallback message
    {0x000123F8, 0x0001213C, 0x000123FC, kMoveOn},    // 11 re-open
    {0x0001240C, 0x0001222C, kMoveOn, kMoveOn},       // 12 deferred close
};

const CaseBlock* case_block(uint32_t address) {
    for (const CaseBlock& c : k_case_blocks)
        if (c.block == address) return &c;
    return nullptr;
}

// Whether the node is still one of the list's nodes; reads listed nodes only.
bool listed(uint32_t fm, uint32_t node) {
    uint32_t n = psp_read32(fm + MGR_REQUESTS + LIST_HEAD);
    for (uint32_t guard = psp_read32(fm + MGR_REQUESTS + LIST_COUNT) + 1; n != 0 && guard != 0; --guard) {
        if (n == node) return true;
        n = psp_read32(n + REQ_NEXT);
        psp_preempt_check();
    }
    return false;
}

} // namespace

void fm_refuse(FmRefusal kind, uint32_t a, uint32_t b) {
    static const char* const what[FM_REFUSE_KINDS] = {
        "request 0x%08X created with no current arena, arena %u used\n",
        "no memory for the record of request 0x%08X (%u bytes)\n",
        "no memory for the name of request 0x%08X (%u bytes)\n",
        "the job of request 0x%08X removed it and the request before it; step ended (state %u)\n",
        "no memory for an install entry of hash 0x%08X (item %u)\n",
        "parent chain of request 0x%08X longer than the request list (%u), walk ended\n",
        "no memory for the read buffer of request 0x%08X (%u bytes)\n",
        "archive request 0x%08X has no header block for its full pass (%u)\n",
        "header of request 0x%08X claims more than was read, %u bytes kept\n",
        "bare DEFLATE stream of request 0x%08X does not decode (0x%08X), kept as read\n",
        "no memory for the unpacked data of request 0x%08X (%u bytes), kept as read\n",
        "member 0x%08X of an archive that is not listed or not loaded (0x%08X): no request\n",
        "member 0x%08X is not in the directory of archive 0x%08X: no request\n",
        "member 0x%08X lies outside its archive's data (at 0x%X): ready with no data\n",
        "stored member 0x%08X larger than its bytes in the archive (%u): cut\n",
        "no block for 0x%08X (%u bytes): step refused\n",
        "query of unlisted handle 0x%08X answered %u\n",
        "directory lookup at index %d without a directory (0x%08X): 0\n",
        "member 0x%08X of archive 0x%08X is already being closed: skipped\n",
    };
    if (s_refusals[kind]++ == 0) {
        char line[192];
        std::snprintf(line, sizeof line, what[kind], a, b);
        psp_log("files: %s", line);
    }
}

uint32_t fm_refusals(FmRefusal kind) { return s_refusals[kind]; }

// ---- request creation ------------------------------------------------------------
// a0 the file manager, a1 hash, a2 fd, a3 kind, t0 parent, t1 name, t2 mode,
// t3 arena id (0xFFFF = choose).

void psp_func_00012434() {
    const uint32_t ra = r[PSP_RA];
    const uint32_t fm = r[PSP_A0], hash = r[PSP_A1], fd = r[PSP_A2], kind = r[PSP_A3];
    const uint32_t parent = r[PSP_T0], mode = r[PSP_T2];
    uint32_t name = r[PSP_T1];
    uint32_t arena = r[PSP_T3] & 0xFFFF;
    if (arena == kChooseArena) {
        if (parent != 0 && psp_read16(parent + REQ_ARENA_ID) != kSharedArena) {
            arena = psp_read16(parent + REQ_ARENA_ID);
        } else {
            r[PSP_A0] = sys::globals::HEAP;
            psp_call_addr_at(sys::HEAP_CURRENT_ARENA, 0x12438);
            if (psp_cpu.unwind) return;
            if (r[PSP_V0] != 0) {
                arena = psp_read16(r[PSP_V0] + sys::heap_arena::ID);
            } else {
                // An empty arena stack names no arena; the manager's own
                // arena keeps the record where the manager's blocks live.
                arena = psp_read16(fm + MGR_ARENA_ID);
                fm_refuse(FM_REFUSE_NO_ARENA, hash, arena);
            }
        }
    }
    r[PSP_A0] = sys::globals::HEAP;
    r[PSP_A1] = arena;
    psp_call_addr_at(sys::HEAP_ENTER_ARENA, 0x1243C);
    if (psp_cpu.unwind) return;
    if (name == 0) name = psp_read32(kDefaultNameWord);
    r[PSP_A0] = sys::globals::HEAP;
    r[PSP_A1] = REQ_RECORD_SIZE;
    r[PSP_A2] = 0;
    psp_call_addr_at(sys::HEAP_ALLOC, 0x12440);
    if (psp_cpu.unwind) return;
    const uint32_t req = r[PSP_V0];
    if (req == 0) {
        // No record to fill: the open forms get no request.
        fm_refuse(FM_REFUSE_NO_RECORD, hash, REQ_RECORD_SIZE);
    } else {
        for (uint32_t i = 0; i < REQ_RECORD_SIZE; i += 4) {
            psp_write32(req + i, 0);
            psp_preempt_check();
        }
        psp_write32(req + REQ_NAME_HASH, hash);
        psp_write32(req + REQ_FD, fd);
        psp_write32(req + REQ_PARENT, parent);
        psp_write16(req + REQ_ARENA_ID, arena);
        psp_write32(req + REQ_MODE, mode);
        psp_write32(req + REQ_KIND, kind);
        r[PSP_A0] = name;
        psp_call_addr_at(crt::STRLEN, 0x12444);
        if (psp_cpu.unwind) return;
        r[PSP_A0] = sys::globals::HEAP;
        r[PSP_A1] = r[PSP_V0] + 1;
        r[PSP_A2] = 4;
        psp_call_addr_at(sys::HEAP_ALLOC, 0x12448);
        if (psp_cpu.unwind) return;
        const uint32_t copy = r[PSP_V0];
        if (copy == 0) {
            fm_refuse(FM_REFUSE_NO_NAME, hash, r[PSP_A1]);
        } else {
            r[PSP_A0] = copy;
            r[PSP_A1] = name;
            psp_call_addr_at(crt::STRCPY, 0x1244C);
            if (psp_cpu.unwind) return;
            psp_write32(req + REQ_NAME, copy);
        }
        psp_write32(req + REQ_STATE, IO_IDLE);
        r[PSP_A0] = fm + MGR_REQUESTS;
        r[PSP_A1] = req;
        psp_call_addr_at(inlined::FILE_REQUEST_APPEND, 0x12450);
        if (psp_cpu.unwind) return;
    }
    r[PSP_A0] = sys::globals::HEAP;
    psp_call_addr_at(sys::HEAP_LEAVE_ARENA, 0x12454);
    if (psp_cpu.unwind) return;
    r[PSP_V0] = req;
    psp_return_to(ra);
}

// ---- the step --------------------------------------------------------------------
// Frame 32: s0-s3 at sp+0..12, ra at sp+28. s0 the file manager, s1 the
// request visited, s2 the request visited before it that is still listed
// (0 = none), s3 the request count when s1 was visited. The loop head, the
// case blocks and the move-on block run on that frame.

static void psp_body_000122C0(uint32_t entry) {
    uint32_t& fm = r[PSP_S0];
    uint32_t& cur = r[PSP_S1];
    uint32_t& prev = r[PSP_S2];
    uint32_t& count = r[PSP_S3];
    uint32_t at = entry;
    for (;;) {
        if (at == 0x000122C0) {
            psp_frame_enter_top(32, 4);
            fm = r[PSP_A0];
            psp_write32(fm + MGR_BUSY, 0);
            cur = psp_read32(fm + MGR_REQUESTS + LIST_HEAD);
            prev = 0;
            at = kLoopHead;
        } else if (at == kLoopHead) {
            if (cur == 0 || psp_read32(fm + MGR_BUSY) != 0) {
                at = kEndStep;
                continue;
            }
            count = psp_read32(fm + MGR_REQUESTS + LIST_COUNT);
            const uint32_t state = psp_read32(cur + REQ_STATE);
            if (psp_read32(cur + REQ_STATUS) != 0 || state >= IO_IDLE) {
                at = kMoveOn;
                continue;
            }
            at = psp_read32(kStateTable + 4 * state);
            if (!case_block(at) && at != kMoveOn && at != kLoopHead && at != kEndStep) {
                psp_dispatch(at);
                return;
            }
        } else if (at == kMoveOn) {
            // A job may have destroyed the request it was given (states 8
            // and 12), and a close may take others with it; the walk then
            // goes on after the last visited request that is still listed,
            // reading no record that was freed. Jobs never add requests, so
            // an unchanged count means nothing was removed.
            if (psp_read32(fm + MGR_REQUESTS + LIST_COUNT) == count || listed(fm, cur)) {
                prev = cur;
                cur = psp_read32(cur + REQ_NEXT);
            } else if (prev == 0) {
                cur = psp_read32(fm + MGR_REQUESTS + LIST_HEAD);
            } else if (listed(fm, prev)) {
                cur = psp_read32(prev + REQ_NEXT);
            } else {
                fm_refuse(FM_REFUSE_WALK_LOST, cur, count);
                at = kEndStep;
                continue;
            }
            psp_preempt_check();
            at = kLoopHead;
        } else if (at == kEndStep) {
            psp_frame_leave_top(32, 4);
            psp_return();
            return;
        } else if (const CaseBlock* c = case_block(at)) {
            r[PSP_A0] = fm;
            r[PSP_A1] = cur;
            psp_call_addr_at(c->job, c->ret);
            if (psp_cpu.unwind) return;
            at = c->next;
        } else {
            return;
        }
    }
}

void psp_func_000122C0() { psp_body_000122C0(0x000122C0); }
void psp_func_000122DC() { psp_body_000122C0(0x000122DC); }
void psp_func_00012324() { psp_body_000122C0(0x00012324); }
void psp_func_00012338() { psp_body_000122C0(0x00012338); }
void psp_func_0001234C() { psp_body_000122C0(0x0001234C); }
void psp_func_00012374() { psp_body_000122C0(0x00012374); }
void psp_func_00012388() { psp_body_000122C0(0x00012388); }
void psp_func_0001239C() { psp_body_000122C0(0x0001239C); }
void psp_func_000123B0() { psp_body_000122C0(0x000123B0); }
void psp_func_000123C4() { psp_body_000122C0(0x000123C4); }
void psp_func_000123D8() { psp_body_000122C0(0x000123D8); }
void psp_func_000123E4() { psp_body_000122C0(0x000123E4); }
void psp_func_000123F8() { psp_body_000122C0(0x000123F8); }
void psp_func_0001240C() { psp_body_000122C0(0x0001240C); }
void psp_func_00012418() { psp_body_000122C0(0x00012418); }
void psp_func_00012420() { psp_body_000122C0(0x00012420); }

// ---- construction, destruction and start-up ----------------------------------------

void psp_func_00010758() {
    const uint32_t fm = r[PSP_A0];
    psp_write32(fm + MGR_VTABLE, kClassTable);
    for (uint32_t i = 0; i < 32; i += 4) {
        psp_write32(fm + i, 0);
        psp_preempt_check();
    }
    psp_write32(fm + MGR_EXCLUSIVE_OWNER, 0);
    psp_write8(fm + MGR_MISSING_FLAG, 0);
    r[PSP_V0] = fm;
    psp_return();
}

// a0 the object or 0, a1 flags: bit 0 frees the object too. Requests still
// listed are not released.
void psp_func_00010794() {
    const uint32_t ra = r[PSP_RA];
    const uint32_t fm = r[PSP_A0];
    if (fm != 0) {
        psp_write32(fm + MGR_VTABLE, kClassTable);
        if (r[PSP_A1] & 1) {
            fm_free(fm, 0x10798);
            if (psp_cpu.unwind) return;
        }
    }
    psp_return_to(ra);
}

// a0 the file manager (a1 and a2 are not used): the manager's own blocks go
// to arena 1, and the disc drive is brought up before the first request.
void psp_func_000107D0() {
    const uint32_t ra = r[PSP_RA];
    psp_write16(r[PSP_A0] + MGR_ARENA_ID, 1);
    r[PSP_A0] = 1;
    r[PSP_A1] = kDriveName;
    psp_call_fn_at(psp_import_sceUmdActivate, 0x107D4);
    if (psp_cpu.unwind) return;
    r[PSP_A0] = 0x20;
    psp_call_fn_at(psp_import_sceUmdWaitDriveStat, 0x107D8);
    if (psp_cpu.unwind) return;
    psp_return_to(ra);
}
