// The guest test kit: guest memory with a module region, planting module
// data, calling guest functions through the dispatcher, and recording fakes
// at guest addresses standing in for callees of other directories.
#pragma once

#include "runtime/dispatch.h"
#include "runtime/guest.h"
#include "runtime/hle.h"
#include "runtime/hle/ge.h"
#include "runtime/hle/services.h"
#include "runtime/memory.h"
#include "guest/register.h"

#include "elf_writer.h"
#include "game_files.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <initializer_list>
#include <source_location>
#include <string>
#include <utility>
#include <vector>

// Defined by the guest library; binaries without it have no guest state.
void guest_reset_host_state() __attribute__((weak));

namespace kit {

constexpr uint32_t kModuleSpan = 0x3000000; // the game's module region
constexpr uint32_t kStackTop = 0x08F00000;  // where module start puts sp

[[noreturn]] inline void die(const char* what, uint32_t address) {
    std::fprintf(stderr, "guest kit: %s at 0x%08X\n", what, address);
    std::abort();
}

// Fresh guest memory, the module region at 0, a reset CPU with a stack and
// the host state of every guest file put back as it is at program start, so
// cases pass in any order and in one process. Fakes stay registered (kits
// that make theirs once per process rely on that); a fixture that makes its
// fakes per case retires the earlier ones with retire_fakes.
inline void setup(uint32_t module_span = kModuleSpan) {
    if (psp_mem_init() != 0) die("psp_mem_init failed", 0);
    if (psp_mem_map_module(0, module_span) != 0) die("cannot map module", 0);
    psp_cpu_reset();
    psp_cpu.gpr[PSP_SP] = kStackTop;
    if (guest_reset_host_state) guest_reset_host_state();
}

// ---- planting and reading guest data --------------------------------------

inline void plant(uint32_t address, const void* data, size_t n) {
    if (psp_mem_write_block(address, data, n) != 0) die("cannot plant", address);
}
inline void plant8(uint32_t address, std::initializer_list<uint8_t> v) {
    plant(address, v.begin(), v.size());
}
inline void plant16(uint32_t address, std::initializer_list<uint16_t> v) {
    for (uint16_t x : v) { plant(address, &x, 2); address += 2; }
}
inline void plant32(uint32_t address, std::initializer_list<uint32_t> v) {
    for (uint32_t x : v) { plant(address, &x, 4); address += 4; }
}
inline void plant_f32(uint32_t address, std::initializer_list<float> v) {
    for (float x : v) { plant(address, &x, 4); address += 4; }
}
// The text and its NUL.
inline void plant_str(uint32_t address, const std::string& s) {
    plant(address, s.c_str(), s.size() + 1);
}
// Marker bytes, so a comparison also sees the bytes nobody wrote.
inline void fill(uint32_t address, size_t n, uint8_t marker) {
    std::vector<uint8_t> b(n, marker);
    plant(address, b.data(), n);
}

inline std::vector<uint8_t> bytes(uint32_t address, size_t n) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = (uint8_t)psp_read8(address + (uint32_t)i);
    return out;
}
inline std::string str(uint32_t address, size_t limit = 4096) {
    std::string s;
    for (size_t i = 0; i < limit; ++i) {
        const char c = (char)psp_read8(address + (uint32_t)i);
        if (!c) break;
        s += c;
    }
    return s;
}

// ---- bytes a call must leave alone --------------------------------------------

// A field of a record: its offset from the record (negative in the margin
// before it) and width in bytes. Wide parameters take a record's unsigned
// offset constants and their sums without a cast.
struct Field {
    constexpr Field(int64_t at, int64_t bytes) : offset(at), width(bytes) {}
    int64_t offset, width;
};
using Fields = std::initializer_list<Field>;

// A record, and a margin on each side, filled with a pattern that no store
// of 0, -1 or a neighbour's bytes reproduces, then snapshotted: after the
// call, every byte outside the fields that may change must still match. A
// store wider than its field then fails even when it writes zeros. The
// fields the call reads keep the values the test gave them (`keep`); or the
// test plants them after the guard is made and calls rearm().
class Untouched {
public:
    Untouched(uint32_t base, uint32_t size, Fields keep = {}, uint32_t margin = 16)
        : base_(base), start_(base - margin), margin_(margin) {
        std::vector<uint8_t> b = bytes(start_, size + 2 * margin);
        for (size_t i = 0; i < b.size(); ++i)
            if (!kept(keep, (int64_t)i - margin)) b[i] = (uint8_t)(0xA0 + i % 0x4F);
        plant(start_, b.data(), b.size());
        before_ = std::move(b);
    }

    // The bytes as they are now become the ones to keep.
    void rearm() { before_ = bytes(start_, before_.size()); }

    // Success when nothing outside `changed` differs from the snapshot, else
    // the first changed byte and how many changed outside the fields.
    ::testing::AssertionResult only(Fields changed) const {
        const std::vector<uint8_t> now = bytes(start_, before_.size());
        size_t first = now.size(), n = 0;
        for (size_t i = 0; i < now.size(); ++i)
            if (now[i] != before_[i] && !kept(changed, (int64_t)i - margin_)) {
                if (first == now.size()) first = i;
                ++n;
            }
        if (n == 0) return ::testing::AssertionSuccess();
        const int64_t off = (int64_t)first - margin_;
        char text[160];
        std::snprintf(text, sizeof text,
                      "byte %c0x%X (0x%08X) changed from 0x%02X to 0x%02X outside the fields that may change; "
                      "%zu such byte(s) in all",
                      off < 0 ? '-' : '+', (unsigned)(off < 0 ? -off : off), start_ + (uint32_t)first,
                      before_[first], now[first], n);
        return ::testing::AssertionFailure() << text;
    }

    // `only` as a test's own check, reported at the caller's line.
    void expect_only(Fields changed = {}, std::source_location at = std::source_location::current()) const {
        if (const ::testing::AssertionResult r = only(changed); !r)
            ADD_FAILURE_AT(at.file_name(), (int)at.line())
                << "record at 0x" << std::hex << std::uppercase << base_ << ": " << r.message();
    }

private:
    static bool kept(Fields fields, int64_t off) {
        for (const Field& f : fields)
            if (off >= f.offset && off < f.offset + f.width) return true;
        return false;
    }
    uint32_t base_, start_, margin_;
    std::vector<uint8_t> before_;
};

// The system layer's name hash (0x200C) on the host, for the file handles
// and keys that tests expect: upper-cased bytes up to a NUL or a space,
// h = h * 31 + byte.
inline uint32_t name_hash(const std::string& s) { return game_files::name_hash(s); }

// ---- registers and calls ----------------------------------------------------

// a0-a3 then t0-t3.
constexpr std::array<int, 8> kArgRegs = {PSP_A0, PSP_A1, PSP_A2, PSP_A3,
                                         PSP_T0, PSP_T1, PSP_T2, PSP_T3};

inline void set_args(std::initializer_list<uint32_t> args) {
    size_t i = 0;
    for (uint32_t a : args) {
        if (i >= kArgRegs.size()) die("more than 8 register arguments", 0);
        psp_cpu.gpr[kArgRegs[i++]] = a;
    }
}

// Calls the function at a guest address the way host code enters guest
// code (a barrier frame, ra = 0); returns v0.
inline uint32_t call(uint32_t address, std::initializer_list<uint32_t> args = {}) {
    set_args(args);
    psp_cpu.gpr[PSP_RA] = 0;
    psp_call_from_host(address);
    return psp_cpu.gpr[PSP_V0];
}

inline uint32_t reg(int r) { return psp_cpu.gpr[r]; }

// The registers every guest function must give back unchanged.
struct Preserved {
    std::array<uint32_t, 12> gpr; // s0-s7, gp, sp, fp, ra
    std::array<float, 12> fpr;    // f20-f31
};
inline Preserved preserved() {
    Preserved p{};
    static constexpr int regs[12] = {PSP_S0, PSP_S1, PSP_S2, PSP_S3, PSP_S4, PSP_S5,
                                     PSP_S6, PSP_S7, PSP_GP, PSP_SP, PSP_FP, PSP_RA};
    for (int i = 0; i < 12; ++i) p.gpr[i] = psp_cpu.gpr[regs[i]];
    for (int i = 0; i < 12; ++i) p.fpr[i] = psp_cpu.fpr[20 + i];
    return p;
}
inline bool operator==(const Preserved& a, const Preserved& b) {
    return a.gpr == b.gpr && std::memcmp(a.fpr.data(), b.fpr.data(), sizeof a.fpr) == 0;
}

// Registers a directory's table and checks that every row resolves.
inline void expect_table_resolves(const PspRecompEntry* rows, size_t count) {
    EXPECT_EQ(psp_register_table(rows, count), 0);
    for (size_t i = 0; i < count; ++i) {
        const psp_fn found = psp_lookup(rows[i].address);
        EXPECT_NE(found, nullptr) << std::hex << rows[i].address;
        if (!rows[i].label) {
            EXPECT_EQ(found, rows[i].fn) << std::hex << rows[i].address;
        }
    }
}

// ---- recording fakes ----------------------------------------------------------

struct FakeCall {
    std::array<uint32_t, 8> args; // a0-a3, t0-t3
    std::array<float, 8> fargs;   // f12-f19
    uint32_t sp;
    uint32_t ra;
};

struct Fake {
    uint32_t address = 0;
    uint32_t result = 0;           // v0 on return
    std::function<void()> action;  // runs instead of setting v0 when given
    std::vector<FakeCall> calls;
    bool firmware = false;         // a firmware handler by NID (address = NID)
    bool retired = false;          // left by an earlier case
};

inline std::deque<Fake>& fakes() {
    static std::deque<Fake> all;
    return all;
}

// The address (or NID) of every fake call in the order the calls came, across
// all fakes; a test that checks an order of steps clears it first.
inline std::vector<uint32_t>& call_log() {
    static std::vector<uint32_t> log;
    return log;
}

inline void run_fake(size_t index) {
    Fake& f = fakes()[index];
    // The dispatcher cannot forget an address, so a fake of an earlier case
    // stays registered: it answers as if nothing were there (the miss
    // report, or an unknown NID's v0 = 0).
    if (f.retired) {
        if (!f.firmware) psp_unresumable_entry(f.address);
        psp_cpu.gpr[PSP_V0] = 0;
        return;
    }
    call_log().push_back(f.address);
    FakeCall c{};
    for (size_t i = 0; i < 8; ++i) c.args[i] = psp_cpu.gpr[kArgRegs[i]];
    for (size_t i = 0; i < 8; ++i) c.fargs[i] = psp_cpu.fpr[12 + i];
    c.sp = psp_cpu.gpr[PSP_SP];
    c.ra = psp_cpu.gpr[PSP_RA];
    f.calls.push_back(c);
    if (f.action) f.action();
    else psp_cpu.gpr[PSP_V0] = f.result;
    // A firmware handler returns through its import stub, not through ra.
    if (!f.firmware) psp_return();
}

constexpr size_t kMaxFakes = 1024;

template <size_t I>
void fake_trampoline() { run_fake(I); }

template <size_t... I>
constexpr std::array<psp_fn, sizeof...(I)> make_trampolines(std::index_sequence<I...>) {
    return {&fake_trampoline<I>...};
}
inline constexpr auto kTrampolines = make_trampolines(std::make_index_sequence<kMaxFakes>{});

// Every fake made so far answers from now on as if nothing were at its
// address, and the call log is emptied.
inline void retire_fakes() {
    for (Fake& f : fakes()) {
        f.retired = true;
        f.action = {};
        f.calls.clear();
    }
    call_log().clear();
}

// A slot for a new fake: a retired one at the same address (its trampoline
// is registered there already, so no other address can reach it), else a
// new one.
inline size_t fake_slot(uint32_t address, bool firmware) {
    auto& all = fakes();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].retired && all[i].address == address && all[i].firmware == firmware) return i;
    if (all.size() >= kMaxFakes) die("too many fakes", address);
    all.emplace_back();
    return all.size() - 1;
}

// The real entry at `address`, taken from its directory's table, where a
// test runs it instead of a fake (its own state planted).
// The row of the real entry at `address` in its directory's table, or null.
inline const PspRecompEntry* table_row(const GuestTable& table, uint32_t address) {
    for (size_t i = 0; i < table.count; ++i)
        if (table.rows[i].address == address) return &table.rows[i];
    return nullptr;
}

inline void register_real(const GuestTable& table, uint32_t address) {
    const PspRecompEntry* row = table_row(table, address);
    ASSERT_NE(row, nullptr) << table.directory << " has no entry 0x" << std::hex << address;
    ASSERT_EQ(psp_register_table(row, 1), 0);
}

// The host function of the real entry at `address` in its directory's
// table, for a fake that records the call and then runs the real code.
inline psp_fn real_fn(const GuestTable& table, uint32_t address) {
    const PspRecompEntry* row = table_row(table, address);
    if (!row) die("no real entry in its directory's table", address);
    return row->fn;
}

// A fake at a guest address that records each call and returns `result`
// in v0 (or runs `action`, which sets whatever it likes).
inline Fake& fake(uint32_t address, uint32_t result = 0, std::function<void()> action = {}) {
    const size_t i = fake_slot(address, false);
    fakes()[i] = Fake{address, result, std::move(action), {}, false, false};
    psp_register(address, kTrampolines[i]);
    return fakes()[i];
}

// Array construction in place as the run-time library does it (0xBF9E0):
// the constructor once per element in ascending order, v0 = the array.
inline Fake& fake_array_construct() {
    return fake(0xBF9E0, 0, [] {
        uint32_t* r = psp_cpu.gpr;
        const uint32_t base = r[PSP_A0], n = r[PSP_A1], size = r[PSP_A2], ctor = r[PSP_A3];
        const uint32_t ra = r[PSP_RA];
        for (uint32_t i = 0; i < n; ++i) {
            r[PSP_A0] = base + size * i;
            r[PSP_RA] = 0xBFA40;
            psp_call_guest_addr(ctor, 0xBFA40);
        }
        r[PSP_RA] = ra;
        r[PSP_V0] = base;
    });
}

// ---- firmware fakes ---------------------------------------------------------

// A fake firmware handler for an NID, recording each call like the address
// fakes and returning `v0` (or running `action`). It replaces whatever
// handler the NID had, so import stubs and forwarding handlers reach it.
inline Fake& fake_nid(uint32_t nid, uint32_t v0 = 0, std::function<void()> action = {}) {
    const size_t i = fake_slot(nid, true);
    fakes()[i] = Fake{nid, v0, std::move(action), {}, true, false};
    psp_hle_register(nid, "test", "fake", kTrampolines[i]);
    return fakes()[i];
}

} // namespace kit
