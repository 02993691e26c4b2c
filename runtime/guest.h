// The whole contract between guest code (the translated game under guest/)
// and the host runtime: the CPU context, the inline memory fast paths, the
// call/return/jump helpers, registration and the MIPS arithmetic helpers.
// Guest files include this header and nothing else of the runtime.
#pragma once

#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

// ---------------------------------------------------------------------------
// CPU context
// ---------------------------------------------------------------------------

enum PspReg : int {
    PSP_ZERO = 0, PSP_AT, PSP_V0, PSP_V1,
    PSP_A0, PSP_A1, PSP_A2, PSP_A3,
    PSP_T0, PSP_T1, PSP_T2, PSP_T3, PSP_T4, PSP_T5, PSP_T6, PSP_T7,
    PSP_S0, PSP_S1, PSP_S2, PSP_S3, PSP_S4, PSP_S5, PSP_S6, PSP_S7,
    PSP_T8, PSP_T9, PSP_K0, PSP_K1,
    PSP_GP, PSP_SP, PSP_FP, PSP_RA,
};

// Register names in index order, as diagnostics print them.
extern const char* const psp_reg_names[32];

// One active guest call. Lives in the host stack frame of whoever pushed it;
// ret == 0 marks an entry from host code, which bounds every unwind.
struct GuestCallFrame {
    uint32_t ret;
    GuestCallFrame* next;
};

struct PspCpu {
    uint32_t gpr[32];      // gpr[0] stays 0: translated code never stores it
    uint32_t hi, lo;
    uint32_t pc;           // diagnostics only; translated code leaves it at 0
    float fpr[32];
    uint32_t fcr31;        // bit 23: FPU compare condition
    float vfpu[128];       // index (v&3)*32 + ((v>>2)&7)*4 + ((v>>5)&3)
    uint32_t vfpu_cc;      // 6 bits
    GuestCallFrame* frame; // innermost active guest call, nullptr when none
    uint32_t unwind;       // return address an unwind travels to, 0 = none
};

// Owned by the holder of the execution baton.
extern PspCpu psp_cpu;

void psp_cpu_reset();

constexpr uint32_t PSP_FCR31_CC = 1u << 23;

// Bit moves between integer and float registers (mfc1/mtc1 and friends).
inline uint32_t psp_f2u(float f) { return std::bit_cast<uint32_t>(f); }
inline float psp_u2f(uint32_t u) { return std::bit_cast<float>(u); }

// ---------------------------------------------------------------------------
// Guest memory: the inline fast path of every translated load and store.
// ---------------------------------------------------------------------------

// The layout record: where the module region and user RAM live. Host code
// that needs a region's extent reads it; the inline accessors below use the
// page table instead.
struct PspMemFast {
    uint8_t* module;            // nullptr when there is no module storage
    uint32_t module_base;
    uint32_t module_span;       // 0 = no module region
    uint8_t* ram;
    uint32_t ram_size;          // 0x4000000 once memory exists
    uint32_t first_module_page; // page slot of module offset 0
    uint32_t module_page_limit; // module pages that have a slot
    uint32_t watch;             // non-zero: everything takes the slow path
    uint8_t* watched;           // per page slot
    uint32_t* counters;         // per page slot
};

extern PspMemFast psp_mem_fast;

// The masked 30-bit guest space, reserved once: user RAM and the module
// region are mapped at their guest offsets, so a guest byte a & 0x3FFFFFFF
// of a fast page lives at psp_guest_base + (a & 0x3FFFFFFF). nullptr when the
// space could not be reserved (then no page is fast). Being const, the
// pointer need not be reloaded after the stores of translated code.
extern uint8_t* const psp_guest_base;

// One entry per 4 KB guest page, telling which accesses of the page the
// inline accessors serve. `read` is 1 when every byte of the page lies in
// user RAM or in one slotted page of the module region and no write watch is
// armed; `write` is 1 when, besides, the page's write counter is not
// watched, so that a fast store never has a write to count. A zero entry
// (also the state before memory exists) sends every access of the page to
// the slow accessors, which decode, count and report as always.
//
// Only aligned accesses are served inline (they never cross a page): the
// entry index of an n-byte access carries the address's low bits below n
// above the page number (bits 20 and 21), so a misaligned access lands on
// an entry that is always zero and one test decides. Only the first
// PSP_GUEST_PAGES entries are ever written.
//
// `write` is cleared by whichever thread first stamps the page (renderers
// and the GE worker do, while guest code runs), hence its atomic accesses;
// the rest of the entry changes only when memory is set up or a watch is
// armed.
constexpr uint32_t PSP_GUEST_PAGES = 1u << 18;
struct PspPage {
    uint8_t read;
    uint8_t write;
};
extern PspPage psp_page_table[4u << 20];
extern uint16_t psp_page_slot[PSP_GUEST_PAGES]; // counter slot of each fast page

uint32_t psp_read8_slow(uint32_t address);
uint32_t psp_read16_slow(uint32_t address);
uint32_t psp_read32_slow(uint32_t address);
float psp_read_f32_slow(uint32_t address);
void psp_write8_slow(uint32_t address, uint32_t value);
void psp_write16_slow(uint32_t address, uint32_t value);
void psp_write32_slow(uint32_t address, uint32_t value);
void psp_write_f32_slow(uint32_t address, float value);

namespace psp_detail {

// Entry of an n-byte access (n = 1, 2, 4) at the masked address a.
inline const PspPage& page_of(size_t a, uint32_t n) {
    const int k = n == 4 ? 2 : n == 2 ? 1 : 0;
    return psp_page_table[std::rotr((uint32_t)a, k) >> (12 - k)];
}
inline bool fast_read(size_t a, uint32_t n) { return page_of(a, n).read != 0; }
inline bool fast_write(size_t a, uint32_t n) {
    return __atomic_load_n(&page_of(a, n).write, __ATOMIC_RELAXED) != 0;
}

// Host location of an n-byte access that the inline loads may serve, or
// nullptr when the slow accessor must decide. *slot receives the page slot.
inline uint8_t* fast_loc(uint32_t address, uint32_t n, uint32_t* slot) {
    const size_t a = address & 0x3FFFFFFFu;
    if (!fast_read(a, n)) return nullptr;
    *slot = psp_page_slot[a >> 12];
    return psp_guest_base + a;
}

// One inline access of sizeof(T) bytes, or the slow accessor's answer.
template <typename T, typename R>
inline R load(uint32_t address, R (*slow)(uint32_t)) {
    const size_t a = address & 0x3FFFFFFFu;
    if (__builtin_expect(fast_read(a, sizeof(T)), 1)) {
        T v;
        std::memcpy(&v, psp_guest_base + a, sizeof v);
        return (R)v;
    }
    return slow(address);
}

template <typename T, typename V>
inline void store(uint32_t address, V value, void (*slow)(uint32_t, V)) {
    const size_t a = address & 0x3FFFFFFFu;
    if (__builtin_expect(fast_write(a, sizeof(T)), 1)) {
        const T v = (T)value;
        std::memcpy(psp_guest_base + a, &v, sizeof v);
        return;
    }
    slow(address, value);
}

} // namespace psp_detail

// Reads return the value zero-extended; sign extension is the caller's.
inline uint32_t psp_read8(uint32_t address) { return psp_detail::load<uint8_t>(address, psp_read8_slow); }
inline uint32_t psp_read16(uint32_t address) { return psp_detail::load<uint16_t>(address, psp_read16_slow); }
inline uint32_t psp_read32(uint32_t address) { return psp_detail::load<uint32_t>(address, psp_read32_slow); }
inline float psp_read_f32(uint32_t address) { return psp_detail::load<float>(address, psp_read_f32_slow); }
inline void psp_write8(uint32_t address, uint32_t value) {
    psp_detail::store<uint8_t>(address, value, psp_write8_slow);
}
inline void psp_write16(uint32_t address, uint32_t value) {
    psp_detail::store<uint16_t>(address, value, psp_write16_slow);
}
inline void psp_write32(uint32_t address, uint32_t value) {
    psp_detail::store<uint32_t>(address, value, psp_write32_slow);
}
inline void psp_write_f32(uint32_t address, float value) {
    psp_detail::store<float>(address, value, psp_write_f32_slow);
}

// Unaligned word stores (SWL/SWR, little-endian).
inline void psp_swl(uint32_t value, uint32_t address) {
    static constexpr uint32_t shift[4] = {24, 16, 8, 0};
    static constexpr uint32_t mask[4] = {0xFFFFFF00u, 0xFFFF0000u, 0xFF000000u, 0};
    const uint32_t k = address & 3, at = address & ~3u;
    psp_write32(at, (value >> shift[k]) | (psp_read32(at) & mask[k]));
}
inline void psp_swr(uint32_t value, uint32_t address) {
    static constexpr uint32_t shift[4] = {0, 8, 16, 24};
    static constexpr uint32_t mask[4] = {0, 0xFFu, 0xFFFFu, 0xFFFFFFu};
    const uint32_t k = address & 3, at = address & ~3u;
    psp_write32(at, (value << shift[k]) | (psp_read32(at) & mask[k]));
}

// Host code (firmware handlers) that writes guest memory directly reports it.
void psp_mem_note_write(uint32_t address, uint64_t length);
// Guest memmove in ascending byte order (mem[dst + i] = mem[src + i] for i
// = 0, 1, ...): where the destination starts inside the source the bytes
// repeat, as an LZ77 match does. One bulk copy where both ranges lie in one
// region and no watch is set; otherwise byte by byte through the accessors.
void psp_mem_copy_forward(uint32_t dst, uint32_t src, uint32_t n);

// ---------------------------------------------------------------------------
// Calls, returns, jumps and registration
// ---------------------------------------------------------------------------

using psp_fn = void (*)();

// Registration of translated functions and further entries. Both return 0,
// or -1 when the dispatch table cannot take the entry.
int psp_register(uint32_t address, psp_fn fn);
int psp_register_label(uint32_t address, psp_fn fn);
psp_fn psp_lookup(uint32_t address);

// One row of a directory's registration table.
struct PspRecompEntry {
    uint32_t address;
    psp_fn fn;
    bool label; // a further entry of a multi-entry body
};
// Registers a whole table; returns the number of refused rows.
int psp_register_table(const PspRecompEntry* rows, size_t count);
// The registration of every translated function and entry (generated).
void psp_recomp_register();
// Guest address of the loaded module's entry; 0 while no module is loaded.
uint32_t psp_module_entry();

// Runs the function registered for the address, as a jump: no frame is
// pushed. An unregistered address is fatal.
void psp_dispatch(uint32_t address);
// A further entry whose register state and frame nothing records (a return
// point that only a computed jump could reach): the dispatcher's report for
// an unregistered address, then the end of the run.
[[noreturn]] void psp_unresumable_entry(uint32_t address);

// Answer for `jr ra`: 0 = return to the host caller, 1 = computed jump.
// May start an unwind to an outer frame.
int psp_ra_is_jump(uint32_t ra);

// Enters guest code from host code behind a barrier frame.
void psp_call_from_host(uint32_t address);

inline void psp_call_guest_fn(psp_fn fn, uint32_t ret) {
    GuestCallFrame frame{ret, psp_cpu.frame};
    psp_cpu.frame = &frame;
    fn();
    psp_cpu.frame = frame.next;
    if (psp_cpu.unwind == ret) psp_cpu.unwind = 0;
}

inline void psp_call_guest_addr(uint32_t target, uint32_t ret) {
    GuestCallFrame frame{ret, psp_cpu.frame};
    psp_cpu.frame = &frame;
    psp_dispatch(target);
    psp_cpu.frame = frame.next;
    if (psp_cpu.unwind == ret) psp_cpu.unwind = 0;
}

// A call site: ra = its return address, then the call; the caller tests
// psp_cpu.unwind afterwards, as after every call.
inline void psp_call_fn_at(psp_fn fn, uint32_t ret) {
    psp_cpu.gpr[PSP_RA] = ret;
    psp_call_guest_fn(fn, ret);
}
inline void psp_call_addr_at(uint32_t target, uint32_t ret) {
    psp_cpu.gpr[PSP_RA] = ret;
    psp_call_guest_addr(target, ret);
}

// The `site`-th call site of the function starting at `fn` (its guest return
// address is fn + 4 * site). True when an unwind passes: the caller returns
// at once.
inline bool psp_call_site(uint32_t target, uint32_t fn, uint32_t site) {
    psp_call_addr_at(target, fn + 4u * site);
    return psp_cpu.unwind != 0;
}
inline bool psp_call_fn_site(psp_fn target, uint32_t fn, uint32_t site) {
    psp_call_fn_at(target, fn + 4u * site);
    return psp_cpu.unwind != 0;
}
// A call with its guest return address given whole. True when an unwind
// passes: the caller returns at once.
inline bool psp_call_ret(uint32_t target, uint32_t ret) {
    psp_call_addr_at(target, ret);
    return psp_cpu.unwind != 0;
}
inline bool psp_call_fn_ret(psp_fn target, uint32_t ret) {
    psp_call_fn_at(target, ret);
    return psp_cpu.unwind != 0;
}
// Integer arguments in call order: a0-a3, then t0-t3. Registers past the
// list keep their values; more than eight is a fault of the caller.
inline void psp_set_arg_list(std::initializer_list<uint32_t> args) {
    static constexpr int regs[8] = {PSP_A0, PSP_A1, PSP_A2, PSP_A3, PSP_T0, PSP_T1, PSP_T2, PSP_T3};
    int i = 0;
    for (uint32_t a : args) {
        if (i == 8) break;
        psp_cpu.gpr[regs[i++]] = a;
    }
}
// The same calls with their arguments.
inline bool psp_call_ret(uint32_t target, uint32_t ret, std::initializer_list<uint32_t> args) {
    psp_set_arg_list(args);
    return psp_call_ret(target, ret);
}
inline bool psp_call_fn_ret(psp_fn target, uint32_t ret, std::initializer_list<uint32_t> args) {
    psp_set_arg_list(args);
    return psp_call_fn_ret(target, ret);
}
inline bool psp_call_site(uint32_t target, uint32_t fn, uint32_t site, std::initializer_list<uint32_t> args) {
    psp_set_arg_list(args);
    return psp_call_site(target, fn, site);
}
inline bool psp_call_fn_site(psp_fn target, uint32_t fn, uint32_t site, std::initializer_list<uint32_t> args) {
    psp_set_arg_list(args);
    return psp_call_fn_site(target, fn, site);
}
// The call sites of one function in the order they come: each call takes
// the next site number (1, 2, 3, ...).
struct PspCallSites {
    uint32_t fn;
    uint32_t site = 0;
};
inline bool psp_call_next(uint32_t target, PspCallSites& k, std::initializer_list<uint32_t> args = {}) {
    return psp_call_site(target, k.fn, ++k.site, args);
}
inline bool psp_call_fn_next(psp_fn target, PspCallSites& k, std::initializer_list<uint32_t> args = {}) {
    return psp_call_fn_site(target, k.fn, ++k.site, args);
}
inline uint32_t psp_v0() { return psp_cpu.gpr[PSP_V0]; }
// The argument registers of a call; the other registers keep their values.
inline void psp_set_args(uint32_t a0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_A0] = a0;
    r[PSP_A1] = a1;
    r[PSP_A2] = a2;
    r[PSP_A3] = a3;
}
// Positional arguments where every register up to t1 (six) or t3 (eight) is
// set, the ones not given to 0, as the callers' code loads them.
inline void psp_set_args6(uint32_t a0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0, uint32_t t0 = 0,
                          uint32_t t1 = 0) {
    psp_set_args(a0, a1, a2, a3);
    psp_cpu.gpr[PSP_T0] = t0;
    psp_cpu.gpr[PSP_T1] = t1;
}
inline void psp_set_args8(uint32_t a0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0, uint32_t t0 = 0,
                          uint32_t t1 = 0, uint32_t t2 = 0, uint32_t t3 = 0) {
    psp_set_args6(a0, a1, a2, a3, t0, t1);
    psp_cpu.gpr[PSP_T2] = t2;
    psp_cpu.gpr[PSP_T3] = t3;
}
inline uint32_t psp_s16(uint32_t v) { return (uint32_t)(int32_t)(int16_t)v; }

// A guest stack frame as a function's prologue lays it out: sp moves down
// by `size`, s0..s(saved-1) are stored from sp + save_at, ra at sp + ra_at.
// The epilogue reloads them and pops the frame.
inline void psp_frame_enter(uint32_t size, int saved, uint32_t save_at, uint32_t ra_at) {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_SP] -= size;
    const uint32_t sp = r[PSP_SP];
    for (int i = 0; i < saved; ++i) psp_write32(sp + save_at + 4u * (uint32_t)i, r[PSP_S0 + i]);
    psp_write32(sp + ra_at, r[PSP_RA]);
}
inline void psp_frame_leave(uint32_t size, int saved, uint32_t save_at, uint32_t ra_at) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP];
    for (int i = 0; i < saved; ++i) r[PSP_S0 + i] = psp_read32(sp + save_at + 4u * (uint32_t)i);
    r[PSP_RA] = psp_read32(sp + ra_at);
    r[PSP_SP] = sp + size;
}

// The two frame layouts most functions use: s0.. saved from sp + 0 with ra
// in the frame's top word, or with ra right after the saved registers.
inline void psp_frame_enter_top(uint32_t size, int saved) { psp_frame_enter(size, saved, 0, size - 4); }
inline void psp_frame_leave_top(uint32_t size, int saved) { psp_frame_leave(size, saved, 0, size - 4); }
inline void psp_frame_enter_packed(uint32_t size, int saved) {
    psp_frame_enter(size, saved, 0, 4u * (uint32_t)saved);
}
inline void psp_frame_leave_packed(uint32_t size, int saved) {
    psp_frame_leave(size, saved, 0, 4u * (uint32_t)saved);
}

// The end of every translated function (`jr ra` with ra restored): an
// ordinary return, the start of an unwind, or a computed jump to ra.
// Use in tail position: `psp_return(); return;`.
inline void psp_return() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (psp_ra_is_jump(ra)) psp_dispatch(ra);
}
// The end of a function that made calls: its entry ra back, then the return.
inline void psp_return_to(uint32_t ra) {
    psp_cpu.gpr[PSP_RA] = ra;
    psp_return();
}

// The deleting destructor of a class whose destructor is one release
// function: a0 = object (0: nothing), a1 = flags. The release runs at call
// site 1 of `fn` with a0 = the object; bit 0 of the flags then frees the
// object from `heap` through `free_fn` at call site 2.
inline void psp_release_and_delete(uint32_t fn, psp_fn release, uint32_t heap, uint32_t free_fn) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], obj = r[PSP_A0], flags = r[PSP_A1];
    if (obj == 0) {
        psp_return();
        return;
    }
    if (psp_call_fn_site(release, fn, 1)) return;
    if (flags & 1) {
        psp_set_args(heap, obj);
        if (psp_call_site(free_fn, fn, 2)) return;
    }
    psp_return_to(ra);
}

// Always 0: the translated code records no function-entry trace.
uint32_t psp_trace_last();

// Loop back-edges: one relaxed load, and a preemption point when asked.
extern std::atomic<uint32_t> psp_preempt_req;
void psp_preempt_point();
inline void psp_preempt_check() {
    if (psp_preempt_req.load(std::memory_order_relaxed)) psp_preempt_point();
}

// Traps for `syscall` and untranslated instructions, the VFPU helpers and
// the import stubs of the firmware functions.
#include "runtime/traps.h"
#include "runtime/vfpu.h"
#include "runtime/imports.h"

// The firmware's memset and memcpy, called through their import stubs as
// the game calls them. True when an unwind passes.
inline bool psp_fw_memset(uint32_t dst, uint32_t value, uint32_t n, uint32_t ret) {
    return psp_call_fn_ret(psp_import_000E4838, ret, {dst, value, n});
}
inline bool psp_fw_memcpy(uint32_t dst, uint32_t src, uint32_t n, uint32_t ret) {
    return psp_call_fn_ret(psp_import_000E4840, ret, {dst, src, n});
}

// ---------------------------------------------------------------------------
// The one host function guest code calls directly: the front-end's
// visual-offset correction of a song time in milliseconds (the setting 9 is
// neutral; otherwise t + setting - 9, at least 0).
// ---------------------------------------------------------------------------

int rivo_overlay_apply_visual_offset(int t);

// ---------------------------------------------------------------------------
// Log (silent unless switched on)
// ---------------------------------------------------------------------------

void psp_log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---------------------------------------------------------------------------
// MIPS arithmetic with the hardware's results and no undefined behaviour.
// ---------------------------------------------------------------------------

inline uint32_t psp_sll(uint32_t v, uint32_t s) { return v << (s & 31); }
inline uint32_t psp_srl(uint32_t v, uint32_t s) { return v >> (s & 31); }
inline uint32_t psp_sra(uint32_t v, uint32_t s) {
    return (uint32_t)((int32_t)v >> (s & 31)); // arithmetic in C++20
}
inline uint32_t psp_rotr(uint32_t v, uint32_t s) { return std::rotr(v, (int)(s & 31)); }

inline uint32_t psp_clz(uint32_t v) { return (uint32_t)std::countl_zero(v); }
inline uint32_t psp_clo(uint32_t v) { return (uint32_t)std::countl_one(v); }

inline uint32_t psp_slt(uint32_t a, uint32_t b) { return (int32_t)a < (int32_t)b ? 1u : 0u; }

// mult/multu and the accumulating forms leave the 64-bit result in hi:lo.
inline void psp_set_hilo(uint64_t v) {
    psp_cpu.lo = (uint32_t)v;
    psp_cpu.hi = (uint32_t)(v >> 32);
}
inline uint64_t psp_hilo() { return ((uint64_t)psp_cpu.hi << 32) | psp_cpu.lo; }
inline void psp_mult(uint32_t a, uint32_t b) {
    psp_set_hilo((uint64_t)((int64_t)(int32_t)a * (int64_t)(int32_t)b));
}
inline void psp_multu(uint32_t a, uint32_t b) { psp_set_hilo((uint64_t)a * b); }
inline void psp_madd(uint32_t a, uint32_t b) {
    psp_set_hilo(psp_hilo() + (uint64_t)((int64_t)(int32_t)a * (int64_t)(int32_t)b));
}
inline void psp_maddu(uint32_t a, uint32_t b) { psp_set_hilo(psp_hilo() + (uint64_t)a * b); }
inline void psp_msub(uint32_t a, uint32_t b) {
    psp_set_hilo(psp_hilo() - (uint64_t)((int64_t)(int32_t)a * (int64_t)(int32_t)b));
}
inline void psp_msubu(uint32_t a, uint32_t b) { psp_set_hilo(psp_hilo() - (uint64_t)a * b); }

// Division never traps. Zero divisor: lo = -1 for a dividend >= 0 and 1 for
// a negative one (signed), lo = 0xFFFFFFFF (unsigned); hi = the dividend.
// INT_MIN / -1 gives lo = INT_MIN, hi = 0.
inline void psp_div(uint32_t a, uint32_t b) {
    const int32_t x = (int32_t)a, y = (int32_t)b;
    if (y == 0) {
        psp_cpu.lo = x >= 0 ? 0xFFFFFFFFu : 1u;
        psp_cpu.hi = a;
    } else if (x == INT32_MIN && y == -1) {
        psp_cpu.lo = 0x80000000u;
        psp_cpu.hi = 0;
    } else {
        psp_cpu.lo = (uint32_t)(x / y);
        psp_cpu.hi = (uint32_t)(x % y);
    }
}
// The quotient and the remainder of a signed division, with the same
// results for a zero divisor and INT_MIN / -1 (hi and lo are set too).
inline int32_t psp_quot(int32_t a, int32_t b) {
    psp_div((uint32_t)a, (uint32_t)b);
    return (int32_t)psp_cpu.lo;
}
inline int32_t psp_rem(int32_t a, int32_t b) {
    psp_div((uint32_t)a, (uint32_t)b);
    return (int32_t)psp_cpu.hi;
}
inline void psp_divu(uint32_t a, uint32_t b) {
    if (b == 0) {
        psp_cpu.lo = 0xFFFFFFFFu;
        psp_cpu.hi = a;
    } else {
        psp_cpu.lo = a / b;
        psp_cpu.hi = a % b;
    }
}

// Float to 32-bit integer with the FPU's invalid-operation result: NaN and
// values outside the int32 range give 0x7FFFFFFF.
namespace psp_detail {
inline uint32_t f2w(double r) { // r is already rounded to an integer value
    if (std::isnan(r) || r >= 2147483648.0 || r < -2147483648.0) return 0x7FFFFFFFu;
    return (uint32_t)(int32_t)r;
}
} // namespace psp_detail
inline uint32_t psp_trunc_w_s(float f) { return psp_detail::f2w(std::trunc((double)f)); }
inline uint32_t psp_floor_w_s(float f) { return psp_detail::f2w(std::floor((double)f)); }
inline uint32_t psp_ceil_w_s(float f) { return psp_detail::f2w(std::ceil((double)f)); }
inline uint32_t psp_round_w_s(float f) { // nearest, ties to even
    const double d = (double)f;
    double r = std::floor(d);
    const double diff = d - r;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
    return psp_detail::f2w(r);
}
// cvt.w.s rounds as the FPU control word says (bits 0-1 of fcr31).
inline uint32_t psp_cvt_w_s(float f) {
    switch (psp_cpu.fcr31 & 3) {
    case 0: return psp_round_w_s(f);
    case 1: return psp_trunc_w_s(f);
    case 2: return psp_ceil_w_s(f);
    default: return psp_floor_w_s(f);
    }
}
