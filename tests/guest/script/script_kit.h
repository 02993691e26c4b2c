// Shared set-up of the script interpreter's tests: fakes for the heap (a
// bump allocator that can be told to fail), the file manager's requests by
// key, the current scene's archive query and every member callee; the
// module's dispatch and operator tables planted in their natural order; a
// bytecode assembler; and a small reference interpreter of opcodes 5-21.
#pragma once

#include "guest/register.h"
#include "guest/script/script.h"
#include "guest_kit.h"
#include "runtime/hle/game_handlers.h"

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sk {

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
struct Req {
    uint32_t status = 1, data = 0, size = 0, refs = 1, closes = 0;
};

inline std::vector<Call> g_log;
inline std::map<uint32_t, Req> g_reqs;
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
        ++it->second.refs;
        return key;
    }
    Req r;
    auto f = g_files.find(key);
    if (f != g_files.end()) {
        r.data = kFileData + 0x10000 * (uint32_t)g_reqs.size();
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
    SC_SPRITE_FREE, SC_CACHE_RELEASE, SC_BANK_FREE, SC_UI_DESTROY, SC_UI_UPDATE, SC_UI_DRAW,
    SC_WINDOW_DESTROY, SC_WINDOW_UPDATE, SC_PAGE_DESTROY, SC_PAGE_SCREEN, SC_PAGE_UPDATE,
    SC_BUNDLE_STEP, SC_BUNDLE_DRAW, SC_BUNDLE_RELEASE, SC_OBJECT_UNLINK, SC_ARENA_CREATE,
    SC_ARENA_REMOVE,
};

inline void install_fakes() {
    answer(SC_ALLOC, [](const Call& c) { return heap_alloc(c.args[1]); });
    answer(SC_ALLOC_IN, [](const Call& c) { return heap_alloc(c.args[1]); });
    recorder(SC_FREE);
    answer(SC_NAME_HASH, [](const Call& c) { return kit::name_hash(kit::str(c.args[0])); });
    answer(SC_FM_OPEN_PATH, [](const Call& c) { return open_request(c.args[1]); });
    answer(SC_FM_OPEN_MEMBER, [](const Call& c) { return open_request(c.args[1]); });
    answer(SC_FM_STATUS, [](const Call& c) { Req* r = req(c.args[1]); return r ? r->status : 0u; });
    answer(SC_FM_SIZE, [](const Call& c) { Req* r = req(c.args[1]); return r ? r->size : 0u; });
    answer(SC_FM_DATA, [](const Call& c) { Req* r = req(c.args[1]); return r && r->status == 1 ? r->data : 0u; });
    answer(SC_FM_CLOSE, [](const Call& c) {
        if (Req* r = req(c.args[1])) ++r->closes;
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
    g_files.clear();
    g_alloc_ok = nullptr;
    g_heap_next = kHeapBase;
    g_archive = 0;
    for (GuestTable t : {guest_crt_table(), guest_inline_table(), guest_script_table()})
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    install_fakes();
    plant_module_tables();
    psp_write32(SC_CURRENT_SCENE, kScene);
    psp_write32(kScene + SCENE_VTABLE, kSceneTable);
    psp_write16(kSceneTable + SCENE_ARCHIVE_ENTRY, 0);
    psp_write32(kSceneTable + SCENE_ARCHIVE_ENTRY + 4, kArchiveQuery);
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

// ---- bytecode assembler -----------------------------------------------------------

// One operand: its two-bit kind and its raw field value.
struct Opnd {
    uint32_t kind, value;
};
inline Opnd imm(uint32_t v) { return {0, v}; }
inline Opnd glob(uint32_t i) { return {1, i}; }
inline Opnd loc(uint32_t i) { return {2, i}; }
inline Opnd op(uint32_t code) { return {3, code}; }

// Field layout of a command's operands: offset and width per ordinal.
struct Layout {
    uint32_t command, length;
    std::vector<std::pair<uint32_t, uint32_t>> fields; // {offset, width} by ordinal
};
// The operand fields of the fixed-form commands, by command.
inline const std::vector<Layout>& layouts() {
    static const std::vector<Layout> t = {
        {4, 8, {}},
        {5, 12, {{8, 2}}},
        {6, 12, {{8, 2}}},
        {7, 16, {{8, 2}, {10, 1}, {12, 2}, {14, 2}}},
        {8, 16, {{8, 2}, {10, 1}, {12, 2}, {14, 2}}},
        {9, 8, {}},
        {10, 8, {}},
        {11, 20, {{8, 2}, {10, 2}, {12, 4}, {16, 1}}},
        {12, 20, {{8, 2}, {10, 2}, {12, 4}, {16, 1}}},
        {13, 20, {{8, 2}, {10, 2}, {12, 4}, {16, 1}}},
        {14, 20, {{8, 2}, {10, 2}, {12, 4}, {16, 2}}},
        {15, 20, {{8, 2}, {10, 2}, {12, 4}, {16, 1}}},
        {16, 20, {{8, 2}, {10, 2}, {12, 4}, {16, 4}}},
    };
    return t;
}

struct Asm {
    std::vector<uint8_t> b = std::vector<uint8_t>(8, 0); // file header; entry word at 4
    uint32_t here() const { return (uint32_t)b.size(); }
    void put(uint32_t at, uint32_t v, uint32_t width) {
        for (uint32_t k = 0; k < width; ++k) b[at + k] = (uint8_t)(v >> (8 * k));
    }
    void entry(uint32_t at) { put(4, at, 4); }
    // A raw instruction: header and the operand fields given.
    uint32_t insn(uint32_t opcode, uint32_t length, uint32_t count, uint32_t kinds,
                  const std::vector<std::pair<uint32_t, uint32_t>>& fields = {},
                  const std::vector<uint32_t>& values = {}) {
        const uint32_t at = here();
        b.resize(at + length, 0);
        put(at, opcode, 2);
        b[at + 2] = (uint8_t)length;
        b[at + 3] = (uint8_t)count;
        put(at + 4, kinds, 4);
        for (size_t i = 0; i < fields.size() && i < values.size(); ++i)
            put(at + fields[i].first, values[i], fields[i].second);
        return at;
    }
    // A fixed-form command over its layout.
    uint32_t cmd(uint32_t command, const std::vector<Opnd>& ops) {
        const Layout* l = nullptr;
        for (const Layout& x : layouts())
            if (x.command == command) l = &x;
        uint32_t kinds = 0;
        std::vector<uint32_t> values;
        for (size_t i = 0; i < ops.size(); ++i) {
            kinds |= ops[i].kind << (2 * i);
            values.push_back(ops[i].value);
        }
        return insn(command + 5, l->length, (uint32_t)ops.size(), kinds, l->fields, values);
    }
    // An assignment (command 1, 2 or 3 by token width) of a postfix expression.
    uint32_t expr(uint32_t width, Opnd dest, const std::vector<Opnd>& tokens) {
        const uint32_t command = width == 1 ? 1 : width == 2 ? 2 : 3;
        uint32_t length = 8 + width * (uint32_t)(tokens.size() + 1);
        if (length < 9) length = 9;
        length = (length + 3) & ~3u;
        std::vector<std::pair<uint32_t, uint32_t>> fields = {{8, 1}};
        std::vector<uint32_t> values = {dest.value};
        uint32_t kinds = dest.kind;
        for (size_t i = 0; i < tokens.size(); ++i) {
            fields.push_back({8 + width * (uint32_t)(i + 1), width});
            values.push_back(tokens[i].value);
            if (i + 1 < 16) kinds |= tokens[i].kind << (2 * (i + 1));
        }
        return insn(command + 5, length, (uint32_t)tokens.size() + 1, kinds, fields, values);
    }
    void patch16(uint32_t at, uint32_t v) { put(at, v, 2); }
};

// ---- a runner in guest memory ---------------------------------------------------------

// Constructs and initialises the runner at kRunner (arena 0x500), its image
// copied into a heap block, active and loaded, the program counter at the
// image's entry.
inline void load_runner(const std::vector<uint8_t>& image) {
    call(0x2F31C, {kRunner});
    call(0x2F6A0, {kRunner, SC_GLOBALS, 0x500});
    const uint32_t block = heap_alloc((uint32_t)image.size());
    kit::plant(block, image.data(), image.size());
    psp_write32(kRunner + SR_CODE, block);
    psp_write32(kRunner + SR_CODE_COPY, block);
    psp_write32(kRunner + SR_SIZE, (uint32_t)image.size());
    psp_write32(kThread + ST_PC, image.size() >= 8 ? psp_read32(block + 4) : 0);
    psp_write32(kRunner + SR_FLAGS, SRF_ACTIVE | SRF_LOADED);
    g_log.clear();
}
inline uint32_t global(uint32_t i) { return rd(SC_GLOBALS + 4 * i); }
inline uint32_t local(uint32_t i) { return rd(rd(kThread + ST_LOCALS) + 4 * i); }
inline uint32_t depth() { return rd(kThread + ST_DEPTH); }
inline uint32_t pc() { return rd(kThread + ST_PC); }
inline uint32_t code() { return rd(kRunner + SR_CODE); }
// One frame's run of the runner's script.
inline uint32_t run() { return call(0x3A3C8, {kRunner, kThread}); }

// ---- reference interpreter ------------------------------------------------------------------

// Opcodes 5-21 over host state, as the commands are specified; other
// opcodes below 5 or above 238 do nothing.
struct Ref {
    std::array<uint32_t, 256> g{};
    std::array<uint32_t, 31> l{};
    std::vector<uint32_t> stack;
    std::vector<uint8_t> img;
    uint32_t pc = 0;

    uint32_t rd(uint32_t at, uint32_t w) const {
        uint32_t v = 0;
        for (uint32_t k = 0; k < w; ++k) v |= (uint32_t)img[at + k] << (8 * k);
        return v;
    }
    static uint32_t sx(uint32_t v, uint32_t w) {
        return w == 1 ? (uint32_t)(int32_t)(int8_t)v : w == 2 ? (uint32_t)(int32_t)(int16_t)v : v;
    }
    uint32_t get(uint32_t kinds, uint32_t i, uint32_t raw) const {
        const uint32_t k = (uint32_t)((int32_t)kinds >> (2 * i)) & 3;
        if (k == 1) return g[raw & 0xFF];
        if (k == 2) return (raw & 0xFF) < 31 ? l[raw & 0xFF] : 0;
        return raw;
    }
    void set(uint32_t kinds, uint32_t i, uint32_t raw, uint32_t v) {
        const uint32_t k = (uint32_t)((int32_t)kinds >> (2 * i)) & 3;
        if (k == 1) g[raw & 0xFF] = v;
        if (k == 2 && (raw & 0xFF) < 31) l[raw & 0xFF] = v;
    }
    bool push(uint32_t v) {
        if (stack.size() >= 64) return false;
        stack.push_back(v);
        return true;
    }
    uint32_t pop() {
        if (stack.empty()) return 0;
        const uint32_t v = stack.back();
        stack.pop_back();
        return v;
    }
    static uint32_t apply(uint32_t code, uint32_t a, uint32_t b) {
        const int32_t x = (int32_t)a, y = (int32_t)b;
        switch (code) {
        case 0: return a + b;
        case 1: return a - b;
        case 2: return (uint32_t)((int64_t)x * y);
        case 3: return y == 0 ? (x >= 0 ? 0xFFFFFFFFu : 1u) : (x == INT32_MIN && y == -1) ? a : (uint32_t)(x / y);
        case 4: return y == 0 ? a : (x == INT32_MIN && y == -1) ? 0u : (uint32_t)(x % y);
        case 5: return a & b;
        case 6: return a | b;
        case 7: return a ^ b;
        default: return 0;
        }
    }
    static bool holds(uint32_t code, int32_t a, int32_t b) {
        switch (code) {
        case 8: return a == b;
        case 9: return a != b;
        case 10: return a > b;
        case 11: return a >= b;
        case 12: return a < b;
        case 13: return a <= b;
        default: return false;
        }
    }
    // One instruction; its status.
    uint32_t step() {
        if (pc > img.size() || img.size() - pc < 8) return 4;
        const uint32_t at = pc, len = img[at + 2];
        if (len < 8 || len > img.size() - pc) return 4;
        pc += len;
        const uint32_t index = rd(at, 2) - 5u, kinds = rd(at + 4, 4);
        if (index >= 234) return 0;
        switch (index) {
        case 1: case 2: case 3: {
            const uint32_t w = index == 3 ? 4 : index;
            const uint32_t n = img[at + 3];
            std::vector<uint32_t> vals;
            for (uint32_t i = 1; i < n; ++i)
                vals.push_back(i < 16 ? get(kinds, i, sx(rd(at + 8 + w * i, w), w)) : 0);
            uint32_t K = kinds >> 2;
            for (uint32_t t = 1; (int32_t)t <= (int32_t)(n - 1); ++t) {
                const uint32_t k = K & 3, v = t < 16 ? vals[t - 1] : 0;
                K >>= 2;
                if (k != 3) push(v);
                else {
                    const uint32_t r = pop(), lft = pop();
                    push(apply(v, lft, r));
                }
            }
            set(kinds, 0, img[at + 8], pop());
            return 0;
        }
        case 4:
            if (stack.empty()) return 4;
            pc = pop();
            return 0;
        case 5: pc = get(kinds, 0, rd(at + 8, 2)); return 0;
        case 6:
            if (!push(pc)) return 4;
            pc = get(kinds, 0, rd(at + 8, 2));
            return 0;
        case 7: case 8: {
            const uint32_t a = get(kinds, 0, sx(rd(at + 8, 2), 2)), b = get(kinds, 2, sx(rd(at + 12, 2), 2));
            const uint32_t code = get(kinds, 1, img[at + 10]);
            if (!holds(code, (int32_t)a, (int32_t)b)) return 0;
            if (index == 8 && !push(pc)) return 4;
            pc = get(kinds, 3, rd(at + 14, 2));
            return 0;
        }
        case 11: case 12: case 13: case 14: case 15: case 16: {
            const uint32_t size = index <= 12 ? 1 : index <= 14 ? 2 : 4;
            const bool store = index % 2 == 0;
            const uint32_t off = get(kinds, 0, rd(at + 8, 2)), idx = get(kinds, 2, rd(at + 12, 4));
            const uint32_t v = store ? get(kinds, 3, sx(rd(at + 16, size), size)) : 0;
            const uint32_t rel = off + idx * size;
            const bool inside = img.size() >= size && rel <= img.size() - size;
            if (store) {
                if (inside)
                    for (uint32_t k = 0; k < size; ++k) img[rel + k] = (uint8_t)(v >> (8 * k));
            } else {
                set(kinds, 3, img[at + 16], inside ? sx(rd(rel, size), size) : 0);
            }
            return 0;
        }
        default: return 0;
        }
    }
    // One frame's run as the run loop does it for these commands.
    uint32_t run() {
        for (;;) {
            const uint32_t s = step();
            if (s != 0) return s;
        }
    }
};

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
