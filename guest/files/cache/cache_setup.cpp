// The file cache as a whole: its static initialisation, constructor and
// destructor, the reset that start-up runs once, the flushes that give the
// requests of the held and load lists back to the file manager, and the
// release of everything.
#include "guest/files/cache/cache.h"
#include "guest/crt/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/system/exports.h"

namespace {

constexpr uint32_t kCacheDestructorRecord = 0xF3440;

} // namespace

// Constructor: s0 the cache.
void psp_func_0000EF30() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(32, 6);
    r[PSP_S0] = r[PSP_A0];
    psp_call_fn_at(psp_func_0000FE24, 0xEF34);
    if (psp_cpu.unwind) return;
    psp_write8(r[PSP_S0] + FC_FLAGS, 0);
    psp_write32(r[PSP_S0] + FC_HELD_COUNT, 0);
    r[PSP_V0] = r[PSP_S0];
    psp_frame_leave_top(32, 6);
    psp_return();
}

void cache_deleting_dtor(psp_fn teardown, uint32_t free_ret) {
    uint32_t* r = psp_cpu.gpr;
    if (r[PSP_A0] == 0) {
        psp_return();
        return;
    }
    psp_frame_enter_top(32, 6);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    teardown();
    if (psp_cpu.unwind) return;
    if (r[PSP_S1] & 1) {
        r[PSP_A0] = sys::globals::HEAP;
        r[PSP_A1] = r[PSP_S0];
        psp_call_addr_at(sys::HEAP_DELETE, free_ret);
        if (psp_cpu.unwind) return;
    }
    psp_frame_leave_top(32, 6);
    psp_return();
}

// Destructor: closes nothing and releases no object; the entry table goes
// with flags 2.
static void cache_teardown() {
    psp_cpu.gpr[PSP_A1] = 2;
    psp_call_fn_at(psp_func_0000FE5C, 0xEF74);
}
void psp_func_0000EF70() { cache_deleting_dtor(cache_teardown, 0xEF78); }

// Reset: held records and their requests stay. s0 the cache.
void psp_func_0000EFC4() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(32, 6);
    r[PSP_S0] = r[PSP_A0];
    psp_call_fn_at(psp_func_0000FE8C, 0xEFC8);
    if (psp_cpu.unwind) return;
    psp_write32(r[PSP_S0] + FC_LOAD_COUNT, 0);
    psp_write8(r[PSP_S0] + FC_FLAGS, 0);
    psp_frame_leave_top(32, 6);
    psp_return();
}

// The two flushes walk their list the same way: close each record's request
// that the file manager still lists, then empty the list. The held flush
// does nothing while held requests are loading. s0 the cache, s1 i; the loop
// entry resumes at its head.
struct Flush {
    uint32_t start, loop;
    uint32_t list, count;
    bool skip_while_held_busy;
};
static const Flush kHeldFlush = {0xF000, 0xF054, FC_HELD, FC_HELD_COUNT, true};
static const Flush kLoadsClear = {0xF0A8, 0xF0E8, FC_LOADS, FC_LOAD_COUNT, false};

static void flush(const Flush& f, uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t& cache = r[PSP_S0];
    uint32_t& i = r[PSP_S1];
    if (entry == f.start) {
        if (f.skip_while_held_busy && (psp_read8(r[PSP_A0] + FC_FLAGS) & FC_HELD_BUSY)) {
            psp_return();
            return;
        }
        psp_frame_enter_top(32, 6);
        cache = r[PSP_A0];
        i = 0;
    }
    while ((int32_t)i < (int32_t)psp_read32(cache + f.count)) {
        const uint32_t key = psp_read32(cache + f.list + PR_SIZE * i + PR_KEY);
        r[PSP_A0] = files_manager::globals::FILE_MANAGER;
        r[PSP_A1] = key;
        psp_call_addr_at(files_manager::IS_LISTED, f.start + 4);
        if (psp_cpu.unwind) return;
        if (r[PSP_V0] != 0) {
            r[PSP_A0] = files_manager::globals::FILE_MANAGER;
            r[PSP_A1] = psp_read32(cache + f.list + PR_SIZE * i + PR_KEY);
            psp_call_addr_at(files_manager::CLOSE, f.start + 8);
            if (psp_cpu.unwind) return;
        }
        i = i + 1;
        psp_preempt_check();
    }
    psp_write32(cache + f.count, 0);
    psp_frame_leave_top(32, 6);
    psp_return();
}

void psp_func_0000F000() { flush(kHeldFlush, 0xF000); }
void psp_func_0000F054() { flush(kHeldFlush, 0xF054); }
void psp_func_0000F0A8() { flush(kLoadsClear, 0xF0A8); }
void psp_func_0000F0E8() { flush(kLoadsClear, 0xF0E8); }

// Release of everything: s0 the cache.
void psp_func_0000F13C() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(32, 6);
    r[PSP_S0] = r[PSP_A0];
    static const psp_fn steps[3] = {psp_func_0000FEAC, psp_func_0000F000, psp_func_0000F0A8};
    for (uint32_t k = 0; k < 3; ++k) {
        r[PSP_A0] = r[PSP_S0];
        psp_call_fn_at(steps[k], 0xF140 + 4 * k);
        if (psp_cpu.unwind) return;
    }
    psp_write8(r[PSP_S0] + FC_FLAGS, 0);
    psp_frame_leave_top(32, 6);
    psp_return();
}

// Static initialisation of the global cache, from the module's list of
// static constructors.
void psp_func_0000FDF8() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(32, 6);
    r[PSP_A0] = FILE_CACHE;
    psp_call_fn_at(psp_func_0000EF30, 0xFDFC);
    if (psp_cpu.unwind) return;
    r[PSP_A0] = kCacheDestructorRecord;
    psp_call_addr_at(crt::REGISTER_STATIC_DTOR, 0xFE00);
    if (psp_cpu.unwind) return;
    psp_frame_leave_top(32, 6);
    psp_return();
}
