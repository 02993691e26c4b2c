// The dispatcher: guest address -> host function, and the guest call-frame
// rules behind `jr ra`.
#include "runtime/dispatch.h"

#include "runtime/log.h"

#include <cstdlib>

namespace {

struct DispatchEntry {
    uint32_t address;
    psp_fn fn;
    uint32_t used;
};

DispatchEntry* g_table;
uint32_t g_cap;
uint32_t g_count;
bool g_fail_growth;
PspMissContext g_miss_context;

inline uint32_t slot_of(uint32_t address, uint32_t cap) {
    return ((address >> 2) * 0x9E3779B1u) & (cap - 1);
}

void place(DispatchEntry* table, uint32_t cap, uint32_t address, psp_fn fn) {
    uint32_t s = slot_of(address, cap);
    while (table[s].used) s = (s + 1) & (cap - 1);
    table[s] = {address, fn, 1};
}

// Doubles the table (or makes the first one). False when the memory for it
// cannot be had.
bool grow() {
    const uint64_t cap = g_cap ? (uint64_t)g_cap * 2 : 4096;
    if (g_fail_growth || cap > 0x80000000u) return false;
    auto* table = static_cast<DispatchEntry*>(std::calloc(cap, sizeof(DispatchEntry)));
    if (!table) return false;
    for (uint32_t i = 0; i < g_cap; ++i)
        if (g_table[i].used) place(table, (uint32_t)cap, g_table[i].address, g_table[i].fn);
    std::free(g_table);
    g_table = table;
    g_cap = (uint32_t)cap;
    return true;
}

DispatchEntry* find(uint32_t address) {
    if (!g_table) return nullptr;
    uint32_t s = slot_of(address, g_cap);
    while (g_table[s].used) {
        if (g_table[s].address == address) return &g_table[s];
        s = (s + 1) & (g_cap - 1);
    }
    return nullptr;
}

int insert(uint32_t address, psp_fn fn, bool replace) {
    if (DispatchEntry* e = find(address)) {
        if (replace) e->fn = fn;
        return 0;
    }
    // A table that cannot grow refuses the entry: filling it past 3/4 would
    // end with a probe that never meets a free slot.
    if ((!g_table || (uint64_t)g_count * 4 + 4 >= (uint64_t)g_cap * 3) && !grow()) {
        psp_log("corvandel: dispatch table full, 0x%08X not registered\n", address);
        return -1;
    }
    place(g_table, g_cap, address, fn);
    ++g_count;
    return 0;
}

// The miss report ends the process, so it goes to standard error whether
// logging is on or not.
[[noreturn]] void miss(uint32_t address) {
    const uint32_t* r = psp_cpu.gpr;
    std::fprintf(stderr,
                 "corvandel: indirect call to 0x%08X (ra=0x%08X, sp=0x%08X, a0=0x%08X, a1=0x%08X, "
                 "v0=0x%08X), which is not a recompiled function.\n"
                 "  Either discovery missed it, or it is data being called as code.\n",
                 address, r[PSP_RA], r[PSP_SP], r[PSP_A0], r[PSP_A1], r[PSP_V0]);
    std::fprintf(stderr, "  guest call stack (frame->ret):\n");
    int depth = 0;
    for (const GuestCallFrame* f = psp_cpu.frame; f && depth < 32; f = f->next, ++depth)
        std::fprintf(stderr, "    [%2d] ret=0x%08X\n", depth, f->ret);
    if (g_miss_context) g_miss_context(nullptr, 0, 0, 0);
    std::fflush(stderr);
    std::abort();
}

} // namespace

void psp_unresumable_entry(uint32_t address) { miss(address); }

int psp_register(uint32_t address, psp_fn fn) { return insert(address, fn, true); }

int psp_register_label(uint32_t address, psp_fn fn) { return insert(address, fn, false); }

int psp_register_table(const PspRecompEntry* rows, size_t count) {
    int refused = 0;
    for (size_t i = 0; i < count; ++i) {
        const int rc = rows[i].label ? psp_register_label(rows[i].address, rows[i].fn)
                                     : psp_register(rows[i].address, rows[i].fn);
        if (rc != 0) ++refused;
    }
    return refused;
}

psp_fn psp_lookup(uint32_t address) {
    const DispatchEntry* e = find(address);
    return e ? e->fn : nullptr;
}

void psp_dispatch(uint32_t address) {
    const psp_fn fn = psp_lookup(address);
    if (!fn) miss(address);
    fn(); // tail call: chains of dispatched jumps keep the host stack flat
}

int psp_ra_is_jump(uint32_t ra) {
    const GuestCallFrame* f = psp_cpu.frame;
    if (!f || f->ret == 0 || f->ret == ra) return 0;
    for (f = f->next; f && f->ret != 0; f = f->next) {
        if (f->ret == ra) {
            psp_cpu.unwind = ra;
            return 0;
        }
    }
    return 1;
}

void psp_call_from_host(uint32_t address) {
    GuestCallFrame frame{0, psp_cpu.frame};
    psp_cpu.frame = &frame;
    psp_dispatch(address);
    psp_cpu.frame = frame.next;
    psp_cpu.unwind = 0;
}

void psp_set_miss_context(PspMissContext callback) { g_miss_context = callback; }

uint32_t psp_trace_last() { return 0; }

void psp_trace_dump() {
    psp_log("  (no function trace -- build the generated code with CORVANDEL_TRACE to enable it)\n");
}

uint32_t psp_dispatch_capacity() { return g_cap; }
uint32_t psp_dispatch_count() { return g_count; }
void psp_dispatch_fail_growth(bool fail) { g_fail_growth = fail; }
