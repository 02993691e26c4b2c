// The install manager: its construction at module start, its set-up in the
// game's main function, the per-frame memory-stick poll that runs the
// savedata job, and the two readings of a job's outcome.
#include "guest/crt/crt.h"
#include "guest/data/savedata/savedata.h"
#include "guest/shell/shell.h"
#include "guest/crt/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Sets up one manager record and then polls it each frame. Construction only installs the vtable;
// the later set-up clears the savedata block, allocates the install job, takes a first stick
// reading and prepares a size entry, and must be done before the first step. A step refreshes the
// stick state, flags an arrival and then hands the manager to the job runner, whose state word the
// outcome reader turns into a number.
constexpr uint32_t kNameChars = 13, kKeyBytes = 16;
constexpr uint32_t kEntryNameChars = 12;

// Init's frame: the presence word at +0x10, ra at +0x1C.
constexpr uint32_t kInitFrame = 32, kInitOut = 0x10, kInitRa = 0x1C;
// The step's frame: the presence word at +0x10, ra at +0x18.
constexpr uint32_t kStepFrame = 32, kStepOut = 0x10, kStepRa = 0x18;

// The memory-stick presence query into the word at out; v0 as the
// firmware answers. True when an unwind passes.
bool query_stick(uint32_t out, uint32_t fn, uint32_t site) {
    return psp_call_fn_site(psp_import_000E4870, fn, site, {SD_STICK_DEVICE, SD_STICK_QUERY, 0, 0, out, 4});
}

} // namespace

// Called from the static initialiser, before the heap-dependent set-up, so it touches nothing but
// the vtable pointer.
void psp_func_000138CC() {
    const uint32_t self = psp_cpu.gpr[PSP_A0];
    psp_write32(self + IM_VPTR, IM_VTABLE);
    sd_set_v0(self);
    psp_return();
}

void psp_func_000138E0() {
    constexpr uint32_t fn = 0x000138E0;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t self = r[PSP_A0], flags = r[PSP_A1];
    // Null is ignored. For a real manager bit 0 of a1 decides whether its memory is freed; the
    // install job it points to is not released here.
    if (self == 0) return psp_return();
    psp_frame_enter(16, 0, 0, 0);
    psp_write32(self + IM_VPTR, IM_VTABLE);
    if (flags & 1) {
        if (psp_call_site(sys::HEAP_DELETE, fn, 1, {sys::globals::HEAP, self, 0, 0, 0, 0})) return;
    }
    sd_set_v0(self);
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

void psp_func_00013980() {
    constexpr uint32_t fn = 0x00013980;
    uint32_t* r = psp_cpu.gpr;
    // The arena id is cut to 16 bits, the width in which it is stored and compared below.
    const uint32_t self = r[PSP_A0], name = r[PSP_A1], key = r[PSP_A2], arena = r[PSP_A3] & 0xFFFF,
                   arena_size = r[PSP_T0];
    psp_frame_enter(kInitFrame, 0, 0, kInitRa);
    const uint32_t sp = r[PSP_SP];
    if (psp_call_site(crt::STRNCPY, fn, 1, {self + IM_NAME, name, kNameChars, 0, 0, 0})) return;
    // Thirteen characters were copied, and the last is overwritten with zero here, so a longer
    // name keeps its first 12.
    psp_write8(self + IM_NAME + 12, 0);
    // A null key argument selects the default key; either way 16 bytes are copied, so the caller's
    // buffer need not outlive the call.
    psp_set_arg_list({self + IM_KEY, key ? key : SD_DEFAULT_KEY, kKeyBytes, 0, 0, 0});
    if (psp_call_fn_site(psp_import_000E4840, fn, 2)) return;
    // The name list starts empty, and its pointer refers to the manager's own buffer, so a manager
    // that is moved in memory would need the pointer set again.
    psp_write8(self + IM_NAME_LIST, 0);
    psp_write32(self + IM_NAME_LIST_PTR, self + IM_NAME_LIST);
    if (psp_call_fn_site(psp_import_000E4838, fn, 3, {self + IM_BLOCK, 0, SB_SIZE, 0, 0, 0})) return;
    psp_write16(self + IM_ARENA, arena);
    psp_write32(self + IM_JOB_STATE, JOB_NONE);
    // As with the install job, the current-arena id means that no pool is created and the size is
    // ignored.
    if (psp_read16(self + IM_ARENA) != SD_CURRENT_ARENA) {
        if (psp_call_site(sys::HEAP_CREATE_POOL_ARENA, fn, 4,
                          {sys::globals::HEAP, psp_read16(self + IM_ARENA), arena_size, 0, 0, 0}))
            return;
    }
    if (psp_call_site(sys::HEAP_ALLOC, fn, 5, {sys::globals::HEAP, IJ_SIZE, 0, 0, 0, 0})) return;
    const uint32_t job = psp_v0();
    if (job == 0) {
        // Every later step drives the install job through this pointer:
        // the game cannot run without it.
        std::fprintf(stderr, "savedata: no room for the install job (0x%X bytes) at start-up\n", IJ_SIZE);
        std::abort();
    }
    if (psp_call_fn_site(psp_func_000133F4, fn, 6, {job, 0, 0, 0, 0, 0})) return;
    psp_write32(self + IM_JOB, job);
    // The job is given the current-arena id, so it creates no pool and its size argument of 0 is
    // not used.
    if (psp_call_fn_site(psp_func_00013444, fn, 7, {job, SD_CURRENT_ARENA, 0, 0, 0, 0})) return;
    if (query_stick(sp + kInitOut, fn, 8)) return;
    const uint32_t got = psp_v0();
    // A negative answer is stored as it is, otherwise 1 for present and 0 for absent. Since an
    // error is not 0, a stick first seen by a later step does not count as an arrival after a
    // failed query here.
    psp_write32(self + IM_STICK, (int32_t)got < 0 ? got : (psp_read32(sp + kInitOut) == 1 ? 1u : 0u));
    // A stick that is already in at start-up is the initial state and not an arrival.
    psp_write32(self + IM_ARRIVAL, 0);
    if (psp_call_fn_site(psp_func_0001391C, fn, 9, {self, 0, 0, 0, 0, 0})) return;
    psp_frame_leave(kInitFrame, 0, 0, kInitRa);
    psp_return();
}

void psp_func_0001391C() {
    constexpr uint32_t fn = 0x0001391C;
    const uint32_t self = psp_cpu.gpr[PSP_A0];
    psp_frame_enter(16, 0, 0, 0);
    // The entry is 24 bytes long: a 64-bit size with its low word first, then the name at +8.
    // Twelve characters fill +8 to +19, and the closing zero and padding take +20 to +23.
    psp_set_arg_list({self + IM_SIZE_ENTRIES + 8, SD_ENTRY_NAME, kEntryNameChars, 0, 0, 0});
    if (psp_call_site(crt::STRNCPY, fn, 1)) return;
    const uint32_t high = psp_read32(SD_ENTRY_SIZE + 4), low = psp_read32(SD_ENTRY_SIZE);
    psp_write8(self + IM_SIZE_ENTRIES + 20, 0);
    psp_write32(self + IM_SIZE_ENTRIES + 4, high);
    psp_write32(self + IM_SIZE_ENTRIES, low);
    for (uint32_t i = 21; i < 24; ++i) psp_write8(self + IM_SIZE_ENTRIES + i, 0);
    psp_write32(self + IM_ENTRY_COUNT, 1);
    psp_write32(self + IM_OVERWRITE, 1);
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

void psp_func_00015038() {
    constexpr uint32_t fn = 0x00015038;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t self = r[PSP_A0];
    psp_frame_enter(kStepFrame, 0, 0, kStepRa);
    const uint32_t sp = r[PSP_SP];
    if (psp_call_site(shell::POWER_EVENT, fn, 1)) return;
    // While a suspend is under way the stick is not asked.
    if (psp_v0() != 1) {
        if (query_stick(sp + kStepOut, fn, 2)) return;
        // A failed query changes nothing, unlike in the set-up, so one bad answer does not look
        // like a removed stick.
        if ((int32_t)psp_v0() >= 0) {
            if (psp_read32(sp + kStepOut) == 1) {
                // Tested before the state is overwritten, since only the change from 0 to 1 is an
                // arrival. The step does not lower the flag again, so it stays raised until a
                // reader clears it.
                if (psp_read32(self + IM_STICK) == 0) psp_write32(self + IM_ARRIVAL, 1);
                psp_write32(self + IM_STICK, 1);
            } else {
                psp_write32(self + IM_STICK, 0);
            }
        }
    }
    if (psp_call_fn_site(psp_func_00013B7C, fn, 3, {self, 0, 0, 0, 0, 0})) return;
    if (psp_call_fn_site(psp_func_00014ED4, fn, 4, {self, 0, 0, 0, 0, 0})) return;
    psp_frame_leave(kStepFrame, 0, 0, kStepRa);
    psp_return();
}

void psp_func_000150EC() { psp_return(); }

// ---- static initialiser -------------------------------------------------------
// Frame: ra at +0.
void psp_body_000159A0(uint32_t entry) {
    switch (entry) {
    case 0x000159A0:
        psp_frame_enter(16, 0, 0, 0);
        psp_set_arg_list({INSTALL_MANAGER_ADDR, 0, 0, 0, 0, 0});
        psp_call_fn_at(psp_func_000138CC, 0x000159B4);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x000159B4:
        // The destructor record is registered only after the constructor has returned.
        psp_set_arg_list({IM_DTOR_RECORD, 0, 0, 0, 0, 0});
        psp_call_addr_at(crt::REGISTER_STATIC_DTOR, 0x000159C0);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x000159C0:
        psp_frame_leave(16, 0, 0, 0);
        psp_return();
        return;
    default: psp_unresumable_entry(entry);
    }
}
void psp_func_000159A0() { psp_body_000159A0(0x000159A0); }
void psp_at_000159B4() { psp_body_000159A0(0x000159B4); }
void psp_at_000159C0() { psp_body_000159A0(0x000159C0); }

// ---- job result -----------------------------------------------------------------
void psp_body_00015920(uint32_t entry) {
    if (entry == 0x00015920) {
        const uint32_t s = psp_read32(psp_cpu.gpr[PSP_A0] + IM_JOB_STATE);
        // No job and a finished job both read as 1, so a caller waiting for an end does not hang
        // when nothing was started. States not named here count as running and give 0.
        if (s == JOB_NONE || s == JOB_DONE) entry = 0x00015958;
        else if (s == JOB_FAILED_HARD) entry = 0x00015950;
        else if (s == JOB_FAILED) { sd_set_v0((uint32_t)-1); return psp_return(); }
        else entry = 0x00015960;
    }
    switch (entry) {
    case 0x00015950: sd_set_v0((uint32_t)-2); break;
    case 0x00015958: sd_set_v0(1); break;
    case 0x00015960: sd_set_v0(0); break;
    default: psp_unresumable_entry(entry);
    }
    psp_return();
}
void psp_func_00015920() { psp_body_00015920(0x00015920); }
void psp_at_00015950() { psp_body_00015920(0x00015950); }
void psp_at_00015958() { psp_body_00015920(0x00015958); }
void psp_at_00015960() { psp_body_00015920(0x00015960); }

// Gives the raw result word from the savedata block, whatever the job state; it is zero after
// set-up, so it does not tell by itself whether a job has ended.
void psp_func_00015918() {
    sd_set_v0(psp_read32(psp_cpu.gpr[PSP_A0] + IM_BLOCK + SB_RESULT));
    psp_return();
}
