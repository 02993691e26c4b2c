// The runner's frame cycle (load completion, member updates, bundle walk,
// the frame's input in the locals, the run, the end) and the run loop.
// Both keep their state in their frames: the frame cycle s0 = runner,
// s1 = bundle entry; the run loop s0 = runner, s1 = thread. The run loop
// takes an instruction only when its header and its whole length lie inside
// the copy, so a malformed file or a jump out of it ends the script.
#include "guest/script/script.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

constexpr uint32_t kCycle = 0x0003A464, kWalk = 0x0003A5A4, kLoop = 0x0003A3E4;

bool flag(uint32_t R, uint32_t mask, uint32_t on, uint32_t ret) {
    return psp_call_ret(inlined::SET_FLAGS32, ret, {R + SR_FLAGS, mask, on, 0, 0, 0});
}

// Load completion: the request's data copied into the runner's arena.
bool complete_load(uint32_t R) {
    const uint32_t key = psp_read32(R + SR_KEY);
    if (psp_call_ret(files_manager::STATUS, kCycle + 4, {files_manager::globals::FILE_MANAGER, key, 0, 0, 0, 0}))
        return true;
    if (psp_v0() != 1) return false;
    if (psp_call_ret(files_manager::SIZE, kCycle + 8, {files_manager::globals::FILE_MANAGER, key, 0, 0, 0, 0}))
        return true;
    const uint32_t size = psp_v0();
    psp_write32(R + SR_SIZE, size);
    if (psp_call_ret(sys::HEAP_ALLOC_IN, kCycle + 12, {sys::globals::HEAP, size, 4, psp_read16(R + SR_ARENA), 0, 0}))
        return true;
    const uint32_t block = psp_v0();
    if (block == 0) {
        // No copy, no script: the request is let go and the runner ends.
        sc_refuse(SC_REFUSE_COPY_ALLOC, size, psp_read16(R + SR_ARENA));
        psp_write32(R + SR_SIZE, 0);
        if (psp_call_ret(files_manager::CLOSE, kCycle + 16, {files_manager::globals::FILE_MANAGER, key, 0, 0, 0, 0}))
            return true;
        if (flag(R, SRF_LOADING, 0, kCycle + 20)) return true;
        psp_write32(R + SR_STATUS, SS_END);
        psp_write32(R + SR_RUN, RUN_ENDED);
        return false;
    }
    psp_write32(R + SR_CODE, block);
    if (psp_call_ret(files_manager::DATA, kCycle + 24, {files_manager::globals::FILE_MANAGER, key, 0, 0, 0, 0}))
        return true;
    if (psp_call_fn_ret(psp_import_000E4840, kCycle + 28, {block, psp_v0(), size, 0, 0, 0})) return true;
    if (psp_call_ret(files_manager::CLOSE, kCycle + 32, {files_manager::globals::FILE_MANAGER, key, 0, 0, 0, 0}))
        return true;
    psp_write32(R + SR_CODE_COPY, block);
    // A file too short for its entry word starts at its end, which the run
    // loop refuses.
    psp_write32(R + SR_THREAD + ST_PC, size >= INSN_HEADER ? psp_read32(block + 4) : size);
    if (flag(R, SRF_LOADING, 0, kCycle + 36)) return true;
    return flag(R, SRF_LOADED, 1, kCycle + 40);
}

// The end of the frame cycle: a finished runner is released.
void cycle_end() {
    const uint32_t R = sc_s(0);
    if (psp_read32(R + SR_RUN) == RUN_ENDED) {
        if (psp_call_fn_ret(psp_func_0002F3F8, kWalk + 12, {R, 0, 0, 0, 0, 0})) return;
        psp_write32(R + SR_RUN, RUN_IDLE);
    }
    psp_frame_leave_packed(16, 2);
    psp_return();
}

} // namespace

void psp_func_0003A464() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_packed(16, 2);
    const uint32_t R = r[PSP_A0];
    sc_s(0) = R;
    if ((psp_read32(R + SR_FLAGS) & SRF_LOADING) && complete_load(R)) return;
    if ((psp_read32(R + SR_FLAGS) & (SRF_ACTIVE | SRF_LOADED)) != (SRF_ACTIVE | SRF_LOADED)) {
        // Only a runner refused its tables or its copy is ended here.
        if (psp_read32(R + SR_RUN) == RUN_ENDED) {
            cycle_end();
            return;
        }
        psp_frame_leave_packed(16, 2);
        psp_return();
        return;
    }
    static constexpr uint32_t members[3][2] = {
        {SR_UI, ui_layers::UPDATE}, {SR_PAGE, ui_list_sources::PAGE_REFRESH}, {SR_WINDOW, ui_windows::WINDOW_UPDATE}};
    for (uint32_t k = 0; k < 3; ++k) {
        if (const uint32_t obj = psp_read32(R + members[k][0])) {
            psp_set_arg_list({obj, 0, 0, 0, 0, 0});
            if (psp_call_ret(members[k][1], kCycle + 44 + 4 * k)) return;
        }
    }
    sc_s(1) = 0;
    psp_func_0003A5A4();
}

// The frame cycle's bundle walk, then the run and the end.
void psp_func_0003A5A4() {
    const uint32_t R = sc_s(0);
    while (sc_s(1) < psp_read8(R + SR_BUNDLE_COUNT)) {
        if (const uint32_t bundle = psp_read32(R + SR_BUNDLES + SR_BUNDLE_STRIDE * sc_s(1) + SB_BUNDLE)) {
            if (psp_call_ret(gfx_bundles::UPDATE, kWalk + 4, {bundle, 0, 0, 0, 0, 0})) return;
        }
        ++sc_s(1);
        psp_preempt_check();
    }
    if (psp_read32(R + SR_RUN) == RUN_RUNNING) {
        const uint32_t locals = psp_read32(R + SR_THREAD + ST_LOCALS);
        psp_write32(locals + 0, psp_read32(sys::globals::PAD + sys::pad_input::HELD));
        psp_write32(locals + 4, psp_read32(sys::globals::PAD + sys::pad_input::PRESSED));
        psp_write32(locals + 8, psp_read32(sys::globals::PAD + sys::pad_input::REPEAT));
        psp_write32(locals + 12, psp_read32(sys::globals::PAD + sys::pad_input::RELEASED));
        psp_write32(locals + 4 * 24, psp_read8(data_progress::globals::RESUME_MAP));
        psp_write32(locals + 4 * 25, sc_s8(psp_read8(data_progress::globals::RESUME_COL)));
        psp_write32(locals + 4 * 26, sc_s8(psp_read8(data_progress::globals::RESUME_ROW)));
        if (psp_call_fn_ret(psp_func_0003A3C8, kWalk + 8, {R, R + SR_THREAD, 0, 0, 0, 0})) return;
        if (psp_v0() == SS_END) psp_write32(R + SR_RUN, RUN_ENDED);
    }
    cycle_end();
}

void psp_func_0003A3C8() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_packed(16, 2);
    sc_s(0) = r[PSP_A0];
    sc_s(1) = r[PSP_A1];
    psp_func_0003A3E4();
}

// The run loop's instruction loop.
void psp_func_0003A3E4() {
    const uint32_t R = sc_s(0), T = sc_s(1);
    uint32_t status = SS_NEXT;
    for (;;) {
        psp_write32(R + SR_SCRATCH, 0);
        const uint32_t base = psp_read32(R + SR_CODE), size = psp_read32(R + SR_SIZE);
        const uint32_t pc = psp_read32(T + ST_PC);
        const bool header = base != 0 && pc <= size && size - pc >= INSN_HEADER;
        const uint32_t length = header ? psp_read8(base + pc + 2) : 0;
        if (!header || length < INSN_HEADER || length > size - pc) {
            sc_refuse(SC_REFUSE_INSN, pc, size);
            status = SS_END;
            break;
        }
        psp_write32(T + ST_INSN, base + pc);
        psp_write32(T + ST_PC, pc + length);
        if (psp_call_fn_ret(psp_func_000389EC, kLoop + 4, {R, T, 0, 0, 0, 0})) return;
        status = psp_v0();
        if (status != SS_NEXT) break;
        psp_preempt_check();
    }
    if (status == SS_WAIT) {
        psp_write32(T + ST_PC, psp_read32(T + ST_PC) - psp_read8(psp_read32(T + ST_INSN) + 2));
    } else if (status == SS_AGAIN) {
        if (psp_call_fn_ret(psp_func_000389EC, kLoop + 8, {R, T, 0, 0, 0, 0})) return;
        status = psp_v0();
    }
    psp_write32(R + SR_STATUS, status);
    psp_cpu.gpr[PSP_V0] = status;
    psp_frame_leave_packed(16, 2);
    psp_return();
}
