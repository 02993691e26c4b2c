// Static construction and destruction of the module's global objects, and
// the array construct/destroy helpers the compiler emits for new[]/delete[].
#include "guest/crt/crt.h"
#include "guest/register.h"
#include "guest/shell/exports.h"
#include "guest/crt/exports.h"

#include <unordered_map>

namespace {

constexpr uint32_t kDtorListHead = crt::globals::DTOR_LIST_HEAD;
constexpr uint32_t kInitTable = 0x000F7498;

// Longest initialiser table taken from module data; a table without its
// zero entry stops here instead of running through memory.
constexpr uint32_t kMaxInitEntries = 4096;

bool g_inits_done;

// Element counts of arrays built with storage 0, keyed by the address of
// element 0. The count lives here rather than in a header before the
// elements, so element 0 is the start of the block operator new gave and
// callers that release element 0 with the heap's free release a real block.
std::unordered_map<uint32_t, uint32_t> g_array_counts;

uint32_t g_refused;
const GuestHostState k_host_state([] { g_inits_done = false; g_array_counts.clear(); g_refused = 0; });

void refuse(const char* what, uint32_t value) {
    if (g_refused++ == 0) psp_log("crt: %s (0x%08X) refused\n", what, value);
}

} // namespace

// register static destructor: a0 = 12-byte record; links it at the head of
// the static-destructor list (record word 0 = old head).
void psp_func_000BF21C() {
    const uint32_t record = psp_cpu.gpr[PSP_A0];
    if (record == 0) {
        refuse("destructor record at address 0", record);
    } else {
        psp_write32(record, psp_read32(kDtorListHead));
        psp_write32(kDtorListHead, record);
    }
    psp_cpu.gpr[PSP_V0] = 0;
    psp_return();
}

// run static initialisers: the 8-byte {function, priority} entries of the
// table, in ascending priority, equal priorities in table order. Runs once.
void psp_func_000BF554() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (!g_inits_done) {
        // Set first: an initialiser that reaches here again must not rerun
        // the table.
        g_inits_done = true;
        uint32_t count = 0;
        while (count < kMaxInitEntries && psp_read32(kInitTable + 8 * count) != 0) {
            ++count;
            psp_preempt_check();
        }
        if (count == kMaxInitEntries) refuse("initialiser table without an end", kInitTable);

        // Selection by (priority, index): stable and needs no copy of the table.
        bool have_last = false;
        int32_t last_prio = 0;
        uint32_t last_index = 0;
        for (uint32_t done = 0; done < count; ++done) {
            bool found = false;
            int32_t best_prio = 0;
            uint32_t best_index = 0;
            for (uint32_t i = 0; i < count; ++i) {
                const int32_t p = (int32_t)psp_read32(kInitTable + 8 * i + 4);
                const bool after = !have_last || p > last_prio || (p == last_prio && i > last_index);
                if (after && (!found || p < best_prio)) {
                    found = true;
                    best_prio = p;
                    best_index = i;
                }
                psp_preempt_check();
            }
            if (!found) break;
            have_last = true;
            last_prio = best_prio;
            last_index = best_index;
            psp_cpu.gpr[PSP_RA] = 0x000BF558;
            psp_call_guest_addr(psp_read32(kInitTable + 8 * best_index), 0x000BF558);
            if (psp_cpu.unwind) return;
            psp_preempt_check();
        }
    }
    psp_cpu.gpr[PSP_RA] = ra;
    psp_return();
}

// array construct: a0 storage or 0, a1 count, a2 element size, a3 ctor.
void psp_func_000BF9E0() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    uint32_t base = psp_cpu.gpr[PSP_A0];
    const int32_t count = (int32_t)psp_cpu.gpr[PSP_A1];
    const uint32_t size = psp_cpu.gpr[PSP_A2];
    const uint32_t ctor = psp_cpu.gpr[PSP_A3];
    const uint64_t bytes = (uint64_t)(count < 0 ? 0 : (uint32_t)count) * size;
    if (count < 0 || bytes > 0xFFFFFFFFull) {
        // A block of that many bytes cannot exist; construction fails like
        // a failed allocation instead of walking a wrapped address range.
        refuse("array size", (uint32_t)count);
        psp_cpu.gpr[PSP_V0] = base;
        psp_return();
        return;
    }
    if (base == 0) {
        psp_cpu.gpr[PSP_A0] = (uint32_t)bytes;
        psp_cpu.gpr[PSP_RA] = 0x000BF9E4;
        psp_call_guest_addr(shell::OPERATOR_NEW, 0x000BF9E4);
        if (psp_cpu.unwind) return;
        base = psp_cpu.gpr[PSP_V0];
        if (base == 0) {
            psp_cpu.gpr[PSP_RA] = ra;
            psp_return();
            return;
        }
        g_array_counts[base] = (uint32_t)count;
    }
    if (ctor != 0) {
        for (int32_t i = 0; i < count; ++i) {
            psp_cpu.gpr[PSP_A0] = base + (uint32_t)i * size;
            psp_cpu.gpr[PSP_RA] = 0x000BF9E8;
            psp_call_guest_addr(ctor, 0x000BF9E8);
            if (psp_cpu.unwind) return;
            psp_preempt_check();
        }
    }
    psp_cpu.gpr[PSP_V0] = base;
    psp_cpu.gpr[PSP_RA] = ra;
    psp_return();
}

// array destroy: a0 array, a1 count or -1, a2 size, a3 dtor or 0, t0 free
// flag; t1 is always 0 and unused.
void psp_func_000BFD18() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    const uint32_t base = psp_cpu.gpr[PSP_A0];
    int32_t count = (int32_t)psp_cpu.gpr[PSP_A1];
    const uint32_t size = psp_cpu.gpr[PSP_A2];
    const uint32_t dtor = psp_cpu.gpr[PSP_A3];
    const uint32_t free_block = psp_cpu.gpr[PSP_T0];
    if (base == 0) {
        psp_return();
        return;
    }
    const auto known = g_array_counts.find(base);
    if (count == -1) {
        if (known == g_array_counts.end()) {
            // No count was ever kept for this address: no element can be
            // named safely, so no destructor runs; the block is still freed.
            refuse("array without a kept count", base);
            count = 0;
        } else {
            count = (int32_t)known->second;
        }
    }
    // The kept count ends with the array, whichever count the caller gave.
    if (known != g_array_counts.end() && (psp_cpu.gpr[PSP_A1] == 0xFFFFFFFFu || free_block != 0))
        g_array_counts.erase(known);
    if (dtor != 0) {
        for (int32_t i = count - 1; i >= 0; --i) {
            psp_cpu.gpr[PSP_A0] = base + (uint32_t)i * size;
            psp_cpu.gpr[PSP_A1] = 2;
            psp_cpu.gpr[PSP_RA] = 0x000BFD1C;
            psp_call_guest_addr(dtor, 0x000BFD1C);
            if (psp_cpu.unwind) return;
            psp_preempt_check();
        }
    }
    if (free_block != 0) {
        psp_cpu.gpr[PSP_A0] = base;
        psp_cpu.gpr[PSP_RA] = 0x000BFD20;
        psp_call_guest_addr(shell::OPERATOR_DELETE, 0x000BFD20);
        if (psp_cpu.unwind) return;
    }
    psp_cpu.gpr[PSP_RA] = ra;
    psp_return();
}
