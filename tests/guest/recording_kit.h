// What the guest directories' tests share for the callees they fake: one
// log of every call a fake saw (its address or NID, the eight argument
// registers, f12 and f13, ra and sp), the queries over it, and fakes that
// record the call, answer v0 and leave the argument and temporary
// registers holding junk; the call that checks what a guest function
// keeps; and a fake heap with an arena stack. A kit clears g_log and
// calls heap_reset in its set-up.
#pragma once

#include "guest_kit.h"
#include "guest/crt/exports.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

namespace rk {

// One call a fake saw.
struct Call {
    uint32_t addr; // address or NID
    std::array<uint32_t, 8> args;
    uint32_t ra;
    uint32_t sp;
    std::array<float, 2> fargs; // f12, f13
};

inline std::vector<Call> g_log;

inline std::vector<uint32_t> callees() {
    std::vector<uint32_t> out;
    for (const Call& c : g_log) out.push_back(c.addr);
    return out;
}
inline std::vector<Call> calls_to(uint32_t addr) {
    std::vector<Call> out;
    for (const Call& c : g_log)
        if (c.addr == addr) out.push_back(c);
    return out;
}

inline void record(uint32_t addr) {
    const uint32_t* r = psp_cpu.gpr;
    Call c{addr, {}, r[PSP_RA], r[PSP_SP], {psp_cpu.fpr[12], psp_cpu.fpr[13]}};
    for (size_t i = 0; i < 8; ++i) c.args[i] = r[kit::kArgRegs[i]];
    g_log.push_back(c);
}

// Callers may rely on no argument or temporary register across a call.
inline void clobber() {
    for (int reg : {PSP_A0, PSP_A1, PSP_A2, PSP_A3, PSP_T0, PSP_T1, PSP_T2, PSP_T3, PSP_T8, PSP_T9})
        psp_cpu.gpr[reg] = 0xDEAD0000u + (uint32_t)reg;
}

// A recording fake at a guest address whose answer `fn` computes from the call.
inline void answer(uint32_t addr, std::function<uint32_t(const Call&)> fn) {
    kit::fake(addr, 0, [addr, fn] {
        record(addr);
        const Call c = g_log.back();
        const uint32_t v0 = fn(c);
        clobber();
        psp_cpu.gpr[PSP_V0] = v0;
    });
}

// A recording fake of a firmware function: recorded and answered, the
// other registers left as they are.
inline void answer_nid(uint32_t nid, std::function<uint32_t(const Call&)> fn) {
    kit::fake_nid(nid, 0, [nid, fn] {
        record(nid);
        const Call c = g_log.back();
        psp_cpu.gpr[PSP_V0] = fn(c);
    });
}

// A firmware function through the runtime's own handler, recorded.
inline void real_nid(uint32_t nid, void (*handler)()) {
    kit::fake_nid(nid, 0, [nid, handler] {
        record(nid);
        handler();
    });
}

// The owner's real entry at a guest address, run in place of a fake where
// it reads only its arguments and the state a test plants; its calls are
// recorded like a fake's.
inline void record_real(const GuestTable& table, uint32_t addr) {
    const psp_fn real = kit::real_fn(table, addr);
    kit::fake(addr, 0, [addr, real] {
        record(addr);
        real();
    });
}

// A call through the dispatcher, s0..s7 marked: callee-saved registers
// come back and no unwind is left behind.
inline uint32_t call(uint32_t address, std::initializer_list<uint32_t> args = {}) {
    for (int r = PSP_S0; r <= PSP_S7; ++r) psp_cpu.gpr[r] = 0x5A000000u + (uint32_t)r;
    const kit::Preserved before = kit::preserved();
    const uint32_t v0 = kit::call(address, args);
    EXPECT_TRUE(kit::preserved() == before) << std::hex << address;
    EXPECT_EQ(psp_cpu.unwind, 0u);
    return v0;
}

// ---- a fake heap with an arena stack ----

constexpr uint32_t kHeapBase = 0x09000000;
inline std::vector<uint32_t> g_arenas;                // the arena stack
inline std::vector<uint32_t> g_alloc_arenas;          // arena of each allocation
inline std::function<bool(uint32_t size)> g_alloc_ok; // null: every allocation fits
inline uint32_t g_heap_next = kHeapBase;

inline void heap_reset() {
    g_arenas.clear();
    g_alloc_arenas.clear();
    g_alloc_ok = nullptr;
    g_heap_next = kHeapBase;
}

// Where a directory's heap calls live and how its fake lays blocks out:
// each block takes its size plus `gap` bytes, rounded up to 16, and an
// allocation made with no arena entered is noted as in arena `no_arena`.
struct HeapCalls {
    uint32_t enter, leave, alloc;
    uint32_t gap;
    uint32_t no_arena;
};

// Recording fakes of the arena entry (a1 pushed) and exit (popped, nothing
// when empty).
inline void fake_arenas(uint32_t enter, uint32_t leave) {
    answer(enter, [](const Call& c) { g_arenas.push_back(c.args[1]); return 0u; });
    answer(leave, [](const Call&) { if (!g_arenas.empty()) g_arenas.pop_back(); return 0u; });
}

// Those and a recording fake of the allocation (a1 bytes, refused where
// g_alloc_ok says so; a fresh block is not zero).
inline void fake_heap(const HeapCalls& h) {
    fake_arenas(h.enter, h.leave);
    answer(h.alloc, [h](const Call& c) {
        if (g_alloc_ok && !g_alloc_ok(c.args[1])) return 0u;
        const uint32_t at = g_heap_next;
        g_heap_next += (c.args[1] + h.gap + 15) & ~15u;
        g_alloc_arenas.push_back(g_arenas.empty() ? h.no_arena : g_arenas.back());
        kit::fill(at, c.args[1], 0xA5);
        return at;
    });
}

// ---- fakes whose effect the code under test depends on ----

// memset and memcpy as the firmware does them, recorded.
inline void fake_memset(uint32_t nid) {
    kit::fake_nid(nid, 0, [nid] {
        record(nid);
        uint32_t* r = psp_cpu.gpr;
        for (uint32_t i = 0; i < r[PSP_A2]; ++i) psp_write8(r[PSP_A0] + i, r[PSP_A1] & 0xFF);
        r[PSP_V0] = r[PSP_A0];
    });
}
inline void fake_memcpy(uint32_t nid) {
    kit::fake_nid(nid, 0, [nid] {
        record(nid);
        uint32_t* r = psp_cpu.gpr;
        for (uint32_t i = 0; i < r[PSP_A2]; ++i) psp_write8(r[PSP_A0] + i, psp_read8(r[PSP_A1] + i));
        r[PSP_V0] = r[PSP_A0];
    });
}

// The step-state helpers: a record of `levels` levels keeps state[i] at +4i
// and its frame count at +4*levels + 4i; set(record, level, step) starts
// `step` at `level` and sends every deeper level back to step 0, advance
// (record, level) is set(record, level, state[level] + 1).
inline void step_set_effect(uint32_t record, uint32_t level, uint32_t step, uint32_t levels) {
    for (uint32_t l = level; l < levels; ++l) {
        psp_write32(record + 4 * l, l == level ? step : 0);
        psp_write32(record + 4 * levels + 4 * l, 0);
    }
}
inline void fake_step_helpers(uint32_t set, uint32_t advance, uint32_t levels = 2) {
    answer(set, [levels](const Call& c) {
        step_set_effect(c.args[0], c.args[1], c.args[2], levels);
        return 0u;
    });
    answer(advance, [levels](const Call& c) {
        step_set_effect(c.args[0], c.args[1], psp_read32(c.args[0] + 4 * c.args[1]) + 1, levels);
        return 0u;
    });
}

// The lower-case bits of the run-time library's character-class table, as
// the module's data has them: the real name hash folds by that table.
inline void plant_case_table() {
    kit::fill(crt::globals::CTYPE, 256, 0);
    for (int c = 'a'; c <= 'z'; ++c) psp_write8(crt::globals::CTYPE + (uint32_t)c, crt::ctype::LOWER);
}

// Answers taken from the front of `queue`, 0 once it is empty.
inline std::function<uint32_t(const Call&)> from_queue(std::vector<uint32_t>& queue) {
    return [&queue](const Call&) {
        if (queue.empty()) return 0u;
        const uint32_t v = queue.front();
        queue.erase(queue.begin());
        return v;
    };
}

} // namespace rk
