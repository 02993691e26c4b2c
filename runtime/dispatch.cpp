// The dispatcher: guest address -> host function, and the guest call-frame
// rules behind `jr ra`.
#include "runtime/dispatch.h"

#include "runtime/log.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Eight bytes per entry keep the game's 64K-slot table (512 KB) inside the
// L2 cache: the function is stored as its distance from an anchor in this
// file, and a free slot carries an address no registration may take (code
// addresses are word aligned; 0 is a real one once the module sits at 0).
struct DispatchEntry {
    uint32_t address;
    int32_t offset; // fn - anchor; NO_FN for an entry registered without one
};

constexpr uint32_t FREE_SLOT = 0xFFFFFFFFu;
constexpr int32_t NO_FN = INT32_MIN;

constexpr DispatchEntry FREE_ENTRY = {FREE_SLOT, NO_FN};

// Before the first registration lookups probe this one free slot.
DispatchEntry g_no_table[1] = {FREE_ENTRY};
DispatchEntry* g_table = g_no_table;
uint32_t g_mask;
uint32_t g_cap;
uint32_t g_count;
bool g_fail_growth;
PspMissContext g_miss_context;

[[noreturn]] void miss(uint32_t address);

inline intptr_t anchor() { return reinterpret_cast<intptr_t>(&miss); }

// The stored form of fn; false when fn lies beyond the reach of 32 bits.
bool encode(psp_fn fn, int32_t* offset) {
    if (!fn) {
        *offset = NO_FN;
        return true;
    }
    const intptr_t d = reinterpret_cast<intptr_t>(fn) - anchor();
    if (d <= (intptr_t)INT32_MIN || d > (intptr_t)INT32_MAX) return false;
    *offset = (int32_t)d;
    return true;
}

inline psp_fn decode(int32_t offset) {
    return offset == NO_FN ? nullptr : reinterpret_cast<psp_fn>(anchor() + offset);
}

inline uint32_t hash(uint32_t address) { return (address >> 2) * 0x9E3779B1u; }

inline uint32_t slot_of(uint32_t address, uint32_t cap) { return hash(address) & (cap - 1); }

void place(DispatchEntry* table, uint32_t cap, DispatchEntry entry) {
    uint32_t s = slot_of(entry.address, cap);
    while (table[s].address != FREE_SLOT) s = (s + 1) & (cap - 1);
    table[s] = entry;
}

DispatchEntry* new_table(uint64_t cap) {
    auto* table = static_cast<DispatchEntry*>(std::malloc(cap * sizeof(DispatchEntry)));
    if (table) std::fill(table, table + cap, FREE_ENTRY);
    return table;
}

// Doubles the table (or makes the first one). False when the memory for it
// cannot be had.
bool grow() {
    const uint64_t cap = g_cap ? (uint64_t)g_cap * 2 : 4096;
    if (g_fail_growth || cap > 0x80000000u) return false;
    DispatchEntry* table = new_table(cap);
    if (!table) return false;
    for (uint32_t i = 0; i < g_cap; ++i)
        if (g_table[i].address != FREE_SLOT) place(table, (uint32_t)cap, g_table[i]);
    if (g_cap) std::free(g_table);
    g_table = table;
    g_cap = (uint32_t)cap;
    g_mask = g_cap - 1;
    return true;
}

// The entry of a registered address, or a free slot, whose offset decodes
// to no function (so the free mark itself is found as "none").
inline const DispatchEntry& probe(uint32_t address) {
    const DispatchEntry* t = g_table;
    const uint32_t mask = g_mask;
    uint32_t s = hash(address) & mask;
    // Nearly all probes end within the first four slots: those are tested at
    // once, so the varying probe length does not cost mispredicted jumps.
#if defined(__SSE2__)
    if (s + 3 <= mask) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + s));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + s + 2));
        const __m128i a = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(lo), _mm_castsi128_ps(hi),
                                                          _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i ends = _mm_or_si128(_mm_cmpeq_epi32(a, _mm_set1_epi32((int)address)),
                                          _mm_cmpeq_epi32(a, _mm_set1_epi32((int)FREE_SLOT)));
        const unsigned hits = (unsigned)_mm_movemask_ps(_mm_castsi128_ps(ends));
        if (__builtin_expect(hits != 0, 1)) return t[s + (uint32_t)__builtin_ctz(hits)];
        s = (s + 4) & mask;
    }
#endif
    for (;;) {
        const DispatchEntry& e = t[s];
        if (e.address == address || e.address == FREE_SLOT) return e;
        s = (s + 1) & mask;
    }
}

DispatchEntry* find(uint32_t address) {
    DispatchEntry& e = const_cast<DispatchEntry&>(probe(address));
    return e.address == FREE_SLOT ? nullptr : &e;
}

int insert(uint32_t address, psp_fn fn, bool replace) {
    // Either refusal ends the run at the address's first dispatch, so the
    // reason goes to standard error whether logging is on or not.
    int32_t offset;
    if (address == FREE_SLOT) {
        std::fprintf(stderr, "corvandel: 0x%08X is no code address, not registered\n", address);
        return -1;
    }
    if (!encode(fn, &offset)) {
        std::fprintf(stderr,
                     "corvandel: the function of 0x%08X lies out of the dispatcher's reach, not "
                     "registered\n",
                     address);
        return -1;
    }
    if (DispatchEntry* e = find(address)) {
        if (replace) e->offset = offset;
        return 0;
    }
    // A table that cannot grow refuses the entry: filling it past 3/4 would
    // end with a probe that never meets a free slot.
    if ((g_cap == 0 || (uint64_t)g_count * 4 + 4 >= (uint64_t)g_cap * 3) && !grow()) {
        psp_log("corvandel: dispatch table full, 0x%08X not registered\n", address);
        return -1;
    }
    place(g_table, g_cap, {address, offset});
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

psp_fn psp_lookup(uint32_t address) { return decode(probe(address).offset); }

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

void psp_dispatch_reset_for_tests() {
    if (g_cap) std::free(g_table);
    g_table = g_no_table;
    g_mask = 0;
    g_cap = 0;
    g_count = 0;
    g_fail_growth = false;
    g_miss_context = nullptr;
}
