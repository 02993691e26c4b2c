// Shared set-up of the script interpreter's tests: fakes for the heap (a
// bump allocator that can be told to fail), the file manager's requests by
// key, the current scene's archive query and every member callee, the name
// hash real over the planted case table; the module's dispatch and operator tables planted in their natural order; a
// runner in guest memory and its comparison with the reference interpreter.
#pragma once

#include "guest/register.h"
#include "guest/script/script.h"
#include "guest_kit.h"
#include "runtime/hle/game_handlers.h"
#include "script_ref.h"
#include "guest/recording_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/windows/exports.h"

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sk {

// Command statuses: 0 the next instruction in the same frame, 1 the next
// instruction next frame, 2 the same instruction next frame, 4 the script
// has ended.
constexpr uint32_t kNext = 0, kYield = 1, kWait = 2, kEnd = 4;

constexpr uint32_t kMemsetNid = 0xA089ECA4, kMemcpyNid = 0x1839852A;
constexpr uint32_t kHeapBase = 0x09000000;
constexpr uint32_t kRunner = 0x08800000, kThread = kRunner + SR_THREAD;
constexpr uint32_t kScene = 0x08700000, kSceneTable = 0x08700100, kArchiveQuery = 0x08700200;
constexpr uint32_t kFileData = 0x08A00000;
constexpr uint32_t kHolder = SH_ADDR;

struct Call {
    uint32_t addr;
    std::array<uint32_t, 8> args;
    uint32_t ra;
};
// A listed file request: a fresh one counts no users beyond its opener, each
// reuse adds one and each close takes one, the close that finds none
// unlisting it.
struct Req {
    uint32_t status = 1, data = 0, size = 0, users = 0;
};

inline std::vector<Call> g_log;
inline std::map<uint32_t, Req> g_reqs;
inline std::map<uint32_t, uint32_t> g_closes; // by key: closes of a listed request
inline uint32_t g_next_data = kFileData;      // where the next request's data lies
inline std::map<uint32_t, std::vector<uint8_t>> g_files; // by key: the data a request reads
inline std::function<bool(uint32_t size)> g_alloc_ok;
inline uint32_t g_heap_next = kHeapBase;
inline uint32_t g_archive = 0; // what the scene's archive query answers

inline void record(uint32_t addr) {
    Call c{addr, {}, psp_cpu.gpr[PSP_RA]};
    for (size_t i = 0; i < 8; ++i) c.args[i] = psp_cpu.gpr[kit::kArgRegs[i]];
    g_log.push_back(c);
}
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
// Callers may rely on no argument or temporary register across a call.
inline void clobber() {
    for (int reg : {PSP_A0, PSP_A1, PSP_A2, PSP_A3, PSP_T0, PSP_T1, PSP_T2, PSP_T3, PSP_T8, PSP_T9})
        psp_cpu.gpr[reg] = 0xDEAD0000u + (uint32_t)reg;
}
inline void answer(uint32_t addr, std::function<uint32_t(const Call&)> fn) {
    kit::fake(addr, 0, [addr, fn] {
        record(addr);
        const Call c = g_log.back();
        const uint32_t v0 = fn(c);
        clobber();
        psp_cpu.gpr[PSP_V0] = v0;
    });
}
inline void recorder(uint32_t addr, uint32_t v0 = 0) {
    answer(addr, [v0](const Call&) { return v0; });
}

// The owner's real entry, recorded like a fake, where it reads only its
// arguments and the state a test plants.
inline void record_real(const GuestTable& table, uint32_t addr) {
    kit::fake(addr, 0, [addr, real = kit::real_fn(table, addr)] {
        record(addr);
        real();
    });
}

inline uint32_t heap_alloc(uint32_t size) {
    if (g_alloc_ok && !g_alloc_ok(size)) return 0;
    const uint32_t at = g_heap_next;
    g_heap_next += ((size + 15) & ~15u) + 16; // a gap, so a test sees writes past a block
    kit::fill(at, size, 0xA5);                // a fresh block is not zero
    return at;
}

// Opens a request for the name (a fake file planted under its hash) or
// raises its count.
inline uint32_t open_request(uint32_t name) {
    const uint32_t key = kit::name_hash(kit::str(name));
    auto it = g_reqs.find(key);
    if (it != g_reqs.end()) {
        ++it->second.users;
        return key;
    }
    Req r;
    auto f = g_files.find(key);
    if (f != g_files.end()) {
        r.data = g_next_data;
        g_next_data += 0x10000;
        r.size = (uint32_t)f->second.size();
        kit::plant(r.data, f->second.data(), f->second.size());
    } else {
        r.status = 0;
    }
    g_reqs[key] = r;
    return key;
}
inline Req* req(uint32_t key) {
    auto it = g_reqs.find(key);
    return it == g_reqs.end() ? nullptr : &it->second;
}

// Module data: the dispatch table naming case body i for opcode i + 5 and
// the operator table naming the bodies in address order, and the runner's
// class.
inline void plant_module_tables() {
    for (uint32_t i = 0; i < SC_COMMANDS; ++i)
        psp_write32(SC_DISPATCH_TABLE + 4 * i, SC_CASE_BASE + SC_CASE_STRIDE * i);
    const uint32_t ops[8] = {0x2F7EC, 0x2F7F4, 0x2F7FC, 0x2F80C, 0x2F81C, 0x2F82C, 0x2F834, 0x2F83C};
    for (uint32_t k = 0; k < 8; ++k) psp_write32(SC_OPERATOR_TABLE + 4 * k, ops[k]);
    // The runner's class: the deleting destructor in its second entry.
    psp_write32(SR_CLASS + 8, 0);
    psp_write32(SR_CLASS + 12, 0x2F644);
}

// The member callees of other directories, each recording its call.
constexpr uint32_t kMemberCallees[] = {
    files_cache::SPRITE_FREE, files_cache::RELEASE, audio_sound::RELEASE_BANK, ui_layers::DESTROY, ui_layers::UPDATE,
    ui_layers::DRAW,
    ui_layers::WINDOW_DESTROY, ui_windows::WINDOW_UPDATE, ui_windows::PAGE_DESTROY, ui_windows::PAGE_DRAW,
    ui_list_sources::PAGE_REFRESH,
    gfx_bundles::UPDATE, gfx_bundles::DRAW, gfx_bundles::RELEASE, gfx_display::UNLINK_OBJECT,
    sys::HEAP_CREATE_POOL_ARENA,
    sys::HEAP_DELETE_POOL_ARENA,
};

inline void install_fakes() {
    answer(sys::HEAP_ALLOC, [](const Call& c) { return heap_alloc(c.args[1]); });
    answer(sys::HEAP_ALLOC_IN, [](const Call& c) { return heap_alloc(c.args[1]); });
    recorder(sys::HEAP_DELETE);
    record_real(guest_system_table(), sys::NAME_HASH);
    answer(files_manager::OPEN_PATH, [](const Call& c) { return open_request(c.args[1]); });
    answer(files_manager::OPEN_MEMBER, [](const Call& c) { return open_request(c.args[1]); });
    answer(files_manager::STATUS, [](const Call& c) { Req* r = req(c.args[1]); return r ? r->status : 0u; });
    answer(files_manager::SIZE, [](const Call& c) { Req* r = req(c.args[1]); return r ? r->size : 0u; });
    answer(files_manager::DATA,
           [](const Call& c) { Req* r = req(c.args[1]); return r && r->status == 1 ? r->data : 0u; });
    answer(files_manager::CLOSE, [](const Call& c) {
        if (Req* r = req(c.args[1])) {
            ++g_closes[c.args[1]];
            if (r->users == 0) g_reqs.erase(c.args[1]);
            else --r->users;
        }
        return 0u;
    });
    answer(kArchiveQuery, [](const Call&) { return g_archive; });
    for (uint32_t a : kMemberCallees) recorder(a);
    kit::fake_nid(kMemsetNid, 0, [] { record(kMemsetNid); hle_KernelMemset(); });
    kit::fake_nid(kMemcpyNid, 0, [] { record(kMemcpyNid); hle_KernelMemcpy(); });
}

// Fresh memory, the interpreter, the crt and the inline helpers real,
// everything else faked; the current scene answers its archive query.
inline void setup() {
    kit::setup();
    kit::fakes().clear();
    kit::call_log().clear();
    g_log.clear();
    g_reqs.clear();
    g_closes.clear();
    g_next_data = kFileData;
    g_files.clear();
    g_alloc_ok = nullptr;
    g_heap_next = kHeapBase;
    g_archive = 0;
    for (GuestTable t : {guest_crt_table(), guest_inline_table(), guest_script_table()})
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    install_fakes();
    rk::plant_case_table();
    plant_module_tables();
    psp_write32(shell::globals::CURRENT_SCENE, kScene);
    psp_write32(kScene + shell::scene::VTABLE, kSceneTable);
    psp_write16(kSceneTable + shell::scene::VSLOT_ARCHIVE, 0);
    psp_write32(kSceneTable + shell::scene::VSLOT_ARCHIVE + 4, kArchiveQuery);
}

// A call through the dispatcher: callee-saved registers come back and no
// unwind is left behind.
inline uint32_t call(uint32_t address, std::initializer_list<uint32_t> args = {}) {
    for (int r = PSP_S0; r <= PSP_S7; ++r) psp_cpu.gpr[r] = 0x5A000000u + (uint32_t)r;
    const kit::Preserved before = kit::preserved();
    const uint32_t v0 = kit::call(address, args);
    EXPECT_TRUE(kit::preserved() == before) << std::hex << address;
    EXPECT_EQ(psp_cpu.unwind, 0u);
    return v0;
}

inline uint32_t rd(uint32_t a) { return psp_read32(a); }

// ---- a runner in guest memory ---------------------------------------------------------

// Constructs and initialises the runner at kRunner (arena 0x500), its image
// copied into a heap block, active and loaded, the program counter at the
// image's entry.
inline void load_runner(const std::vector<uint8_t>& image) {
    call(0x2F31C, {kRunner});
    call(0x2F6A0, {kRunner, data_progress::globals::SCRIPT_VAR_0, 0x500});
    const uint32_t block = heap_alloc((uint32_t)image.size());
    kit::plant(block, image.data(), image.size());
    psp_write32(kRunner + SR_CODE, block);
    psp_write32(kRunner + SR_CODE_COPY, block);
    psp_write32(kRunner + SR_SIZE, (uint32_t)image.size());
    psp_write32(kThread + ST_PC, image.size() >= 8 ? psp_read32(block + 4) : 0);
    psp_write32(kRunner + SR_FLAGS, SRF_ACTIVE | SRF_LOADED);
    g_log.clear();
}
inline uint32_t global(uint32_t i) { return rd(data_progress::globals::SCRIPT_VAR_0 + 4 * i); }
inline uint32_t local(uint32_t i) { return rd(rd(kThread + ST_LOCALS) + 4 * i); }
inline uint32_t depth() { return rd(kThread + ST_DEPTH); }
inline uint32_t pc() { return rd(kThread + ST_PC); }
inline uint32_t code() { return rd(kRunner + SR_CODE); }
// One frame's run of the runner's script.
inline uint32_t run() { return call(0x3A3C8, {kRunner, kThread}); }

// The reference's state from the guest runner's (after load_runner).
inline Ref ref_from_guest(const std::vector<uint8_t>& image) {
    Ref r;
    for (uint32_t i = 0; i < 256; ++i) r.g[i] = global(i);
    for (uint32_t i = 0; i < 31; ++i) r.l[i] = local(i);
    r.img = image;
    r.pc = pc();
    for (uint32_t i = 0; i < depth(); ++i) r.stack.push_back(rd(rd(kThread + ST_STACK) + 4 * i));
    return r;
}
// Compares the guest runner's variables, stack, program counter and image
// with the reference's.
inline void expect_same(const Ref& r) {
    for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(global(i), r.g[i]) << "global " << i;
    for (uint32_t i = 0; i < 31; ++i) EXPECT_EQ(local(i), r.l[i]) << "local " << i;
    ASSERT_EQ(depth(), r.stack.size());
    for (uint32_t i = 0; i < depth(); ++i) EXPECT_EQ(rd(rd(kThread + ST_STACK) + 4 * i), r.stack[i]);
    EXPECT_EQ(pc(), r.pc);
    EXPECT_EQ(kit::bytes(code(), r.img.size()), r.img);
}

} // namespace sk
