// Fakes the texture tests share: a game heap and a video-memory arena that
// hand out blocks from two regions and can be told to fail, the firmware's
// memory copy and fill, a file manager whose requests are scripted by name,
// and recording fakes for the display-list library, the matrix stack and
// whatever else a test names. The real linked lists of the inline helpers
// run underneath the registry and the texture sets.
#pragma once

#include "guest/gfx/texture/texture.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "guest/crt/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/displaylist/exports.h"
#include "guest/gfx/matrix/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tex_kit {

using kit::name_hash;

constexpr uint32_t kHeapBase = 0x08800000;
constexpr uint32_t kVramBase = 0x09800000;
constexpr uint32_t kData = 0x08400000;  // planted file data and names
constexpr uint32_t kObj = 0x08300000;   // objects a test constructs itself
constexpr uint8_t kMarker = 0xA5;

constexpr uint32_t kMemcpyNid = 0x1839852A, kMemsetNid = 0xA089ECA4;
constexpr uint32_t kWritebackAllNid = 0x79D1C3FA, kWritebackRangeNid = 0x3EE30821;
constexpr uint32_t kCharInfoNid = 0xDCC80C2F, kGlyphNid = 0xCA1E6945;

// One call a recording fake saw.
struct Rec {
    uint32_t addr;
    std::array<uint32_t, 8> args;
    uint32_t ra;
};

struct Heap {
    uint32_t next = kHeapBase, vram_next = kVramBase;
    int fail_heap = -1; // the heap allocation (counting from 0) that answers 0
    int fail_vram = -1;
    int heap_calls = 0, vram_calls = 0;
    std::map<uint32_t, uint32_t> live; // block -> size, both arenas
    std::vector<uint32_t> freed;
    std::vector<std::pair<uint32_t, uint32_t>> arena_ops; // (enter id | leave 0xFFFFFFFF)
};

struct File {
    std::vector<uint8_t> data;
    uint32_t address = 0;
    uint32_t pending = 0;   // status polls answering 0 before `status`
    uint32_t status = 1;
    bool listed = false;
    uint32_t opens = 0, closes = 0, status_polls = 0;
};

struct State {
    Heap heap;
    std::map<uint32_t, File> files; // by key (name hash)
    uint32_t next_data = kData + 0x10000;
    std::vector<Rec> log;
    std::set<uint32_t> logged; // addresses whose calls go to the log
};
inline State& st() {
    static State s;
    return s;
}

inline void record() {
    Rec r{0, {}, psp_cpu.gpr[PSP_RA]};
    r.addr = kit::call_log().back();
    for (size_t i = 0; i < 8; ++i) r.args[i] = psp_cpu.gpr[kit::kArgRegs[i]];
    st().log.push_back(r);
}

// A recording fake whose calls land in the shared log.
inline kit::Fake& logged(uint32_t address, uint32_t v0 = 0, std::function<void()> then = {}) {
    return kit::fake(address, 0, [v0, then] {
        record();
        psp_cpu.gpr[PSP_V0] = v0;
        if (then) then();
    });
}
// The recorded calls of the fake at an address (or NID).
inline const std::vector<kit::FakeCall>& calls_of(uint32_t address) {
    for (const kit::Fake& f : kit::fakes())
        if (f.address == address) return f.calls;
    static const std::vector<kit::FakeCall> none;
    return none;
}
inline std::vector<Rec> log_of(uint32_t address) {
    std::vector<Rec> out;
    for (const Rec& r : st().log)
        if (r.addr == address) out.push_back(r);
    return out;
}

inline uint32_t alloc_block(bool vram, uint32_t size) {
    Heap& h = st().heap;
    uint32_t& next = vram ? h.vram_next : h.next;
    const uint32_t block = (next + 63) & ~63u;
    next = block + ((size + 63) & ~63u) + 64;
    h.live[block] = size;
    kit::fill(block, size, 0xCC);
    return block;
}

inline void fake_heap() {
    kit::fake(sys::HEAP_ALLOC, 0, [] {
        Heap& h = st().heap;
        if (psp_cpu.gpr[PSP_A0] != sys::globals::HEAP) ADD_FAILURE() << "allocation outside the game heap";
        psp_cpu.gpr[PSP_V0] = h.heap_calls++ == h.fail_heap ? 0 : alloc_block(false, psp_cpu.gpr[PSP_A1]);
    });
    kit::fake(sys::HEAP_ALLOC_VRAM, 0, [] {
        Heap& h = st().heap;
        if (psp_cpu.gpr[PSP_A2] != 64) ADD_FAILURE() << "video memory wants 64-byte alignment";
        psp_cpu.gpr[PSP_V0] = h.vram_calls++ == h.fail_vram ? 0 : alloc_block(true, psp_cpu.gpr[PSP_A1]);
    });
    kit::fake(shell::OPERATOR_NEW, 0, [] {
        Heap& h = st().heap;
        psp_cpu.gpr[PSP_V0] = h.heap_calls++ == h.fail_heap ? 0 : alloc_block(false, psp_cpu.gpr[PSP_A0]);
    });
    kit::fake(sys::HEAP_DELETE, 0, [] {
        Heap& h = st().heap;
        if (psp_cpu.gpr[PSP_A0] != sys::globals::HEAP) ADD_FAILURE() << "free outside the game heap";
        const uint32_t b = psp_cpu.gpr[PSP_A1];
        if (b == 0) return;
        if (!h.live.erase(b)) ADD_FAILURE() << "free of a block not allocated: " << std::hex << b;
        h.freed.push_back(b);
    });
    kit::fake(sys::HEAP_CREATE_POOL_ARENA, 0);
    kit::fake(sys::HEAP_ENTER_ARENA, 0, [] { st().heap.arena_ops.push_back({psp_cpu.gpr[PSP_A1] & 0xFFFF, 0}); });
    kit::fake(sys::HEAP_LEAVE_ARENA, 0, [] { st().heap.arena_ops.push_back({0xFFFFFFFFu, 0}); });
}

// ---- files ---------------------------------------------------------------------------

// A file the next open of `name` finds: its bytes, then `pending` status
// polls answering 0 and then `status`.
inline File& file(const std::string& name, std::vector<uint8_t> data, uint32_t pending = 0, uint32_t status = 1) {
    File& f = st().files[name_hash(name)];
    f.data = std::move(data);
    f.pending = pending;
    f.status = status;
    f.address = st().next_data;
    st().next_data += ((uint32_t)f.data.size() + 0xFFF) & ~0xFFFu;
    if (!f.data.empty()) kit::plant(f.address, f.data.data(), f.data.size());
    return f;
}
inline File* listed(uint32_t key) {
    auto it = st().files.find(key);
    return it != st().files.end() && it->second.listed ? &it->second : nullptr;
}

inline void fake_file_manager() {
    kit::fake(files_manager::OPEN_MEMBER, 0, [] {
        if (psp_cpu.gpr[PSP_A0] != files_manager::globals::FILE_MANAGER) ADD_FAILURE() << "not the file manager";
        const uint32_t key = name_hash(kit::str(psp_cpu.gpr[PSP_A1]));
        File& f = st().files[key];
        f.listed = true;
        f.opens++;
        psp_cpu.gpr[PSP_V0] = key;
    });
    kit::fake(files_manager::STATUS, 0, [] {
        File* f = listed(psp_cpu.gpr[PSP_A1]);
        if (!f) {
            ADD_FAILURE() << "status of an unlisted key " << std::hex << psp_cpu.gpr[PSP_A1];
            psp_cpu.gpr[PSP_V0] = 0xFFFFFFFFu;
            return;
        }
        f->status_polls++;
        if (f->pending > 0) {
            f->pending--;
            psp_cpu.gpr[PSP_V0] = 0;
        } else {
            psp_cpu.gpr[PSP_V0] = f->status;
        }
    });
    kit::fake(files_manager::DATA, 0, [] {
        File* f = listed(psp_cpu.gpr[PSP_A1]);
        psp_cpu.gpr[PSP_V0] = f && f->pending == 0 && f->status == 1 ? f->address : 0;
    });
    kit::fake(files_manager::SIZE, 0, [] {
        File* f = listed(psp_cpu.gpr[PSP_A1]);
        psp_cpu.gpr[PSP_V0] = f ? (uint32_t)f->data.size() : 0;
    });
    kit::fake(files_manager::CLOSE, 0, [] {
        if (File* f = listed(psp_cpu.gpr[PSP_A1])) {
            f->closes++;
            if (f->closes >= f->opens) f->listed = false;
        }
    });
    kit::fake(files_manager::IS_LISTED, 0, [] { psp_cpu.gpr[PSP_V0] = listed(psp_cpu.gpr[PSP_A1]) ? 1 : 0; });
}

inline void fake_firmware() {
    kit::fake_nid(kMemcpyNid, 0, [] {
        const uint32_t d = psp_cpu.gpr[PSP_A0], s = psp_cpu.gpr[PSP_A1], n = psp_cpu.gpr[PSP_A2];
        std::vector<uint8_t> b = kit::bytes(s, n);
        if (n) kit::plant(d, b.data(), n);
        psp_cpu.gpr[PSP_V0] = d;
    });
    kit::fake_nid(kMemsetNid, 0, [] {
        const uint32_t d = psp_cpu.gpr[PSP_A0], n = psp_cpu.gpr[PSP_A2];
        if (n) kit::fill(d, n, (uint8_t)psp_cpu.gpr[PSP_A1]);
        psp_cpu.gpr[PSP_V0] = d;
    });
    kit::fake_nid(kWritebackAllNid, 0, [] { record(); });
    kit::fake_nid(kWritebackRangeNid, 0, [] { record(); });
}

// The system layer's own name hash, recorded, over the lower-case bits of
// the run-time library's character-class table as the module's data has them.
inline void fake_name_hash() {
    kit::fill(crt::globals::CTYPE, 256, 0);
    for (int c = 'a'; c <= 'z'; ++c) psp_write8(crt::globals::CTYPE + (uint32_t)c, crt::ctype::LOWER);
    const psp_fn real = kit::real_fn(guest_system_table(), sys::NAME_HASH);
    kit::fake(sys::NAME_HASH, 0, [real] {
        if (psp_cpu.gpr[PSP_A1] != 0xFFFFFFFFu) ADD_FAILURE() << "the name hash takes the whole string";
        real();
    });
}

// The display-list library and the matrix stack, every call logged.
inline constexpr uint32_t kGe[] = {
    gfx_displaylist::SCISSOR, gfx_displaylist::ENABLE, gfx_displaylist::DISABLE, gfx_displaylist::TEX_MODE,
    gfx_displaylist::TEX_FILTER, gfx_displaylist::TEX_FUNC, gfx_displaylist::TEX_WRAP,
    gfx_displaylist::TEX_IMAGE, gfx_displaylist::CLUT_MODE, gfx_displaylist::CLUT_LOAD, gfx_displaylist::ALPHA_FUNC,
    gfx_displaylist::DEPTH_FUNC, gfx_displaylist::BLEND_FUNC,
    gfx_displaylist::SET_CLEAR_COLOUR, gfx_displaylist::SET_CLEAR_DEPTH, gfx_displaylist::SET_CLEAR_STENCIL,
    gfx_displaylist::SET_COLOUR, gfx_matrix::PUSH, gfx_matrix::LOAD_IDENTITY,
    gfx_matrix::TRANSLATE, gfx_matrix::ROTATE, gfx_matrix::SCALE, gfx_matrix::POP, gfx_matrix::DRAW,
};
inline void fake_ge() {
    for (uint32_t a : kGe) logged(a);
}

// The vertex template: 16 vertices of u, v, normal, x, y, z with values of
// the test's own.
inline float tmpl(uint32_t vertex, uint32_t field) { return (float)(vertex * 8 + field) * 0.25f - 3.0f; }
inline void plant_template() {
    for (uint32_t i = 0; i < 16; ++i)
        for (uint32_t f = 0; f < 8; ++f) kit::plant_f32(TO_TEMPLATE + 32 * i + 4 * f, {tmpl(i, f)});
}

// Fresh memory, no fakes, and every host-side static of the directory reset.
inline void fresh_state() {
    kit::setup();
    kit::fakes().clear();
    kit::call_log().clear();
    st() = State{};
    tex_reset_refusals();
}

// Fresh memory, this directory and the inline helpers registered, every
// fake in place and every host-side static of the directory reset.
inline void setup() {
    fresh_state();
    for (const GuestTable& t : {guest_gfx_texture_table(), guest_inline_table()})
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    fake_heap();
    fake_file_manager();
    fake_firmware();
    fake_name_hash();
    fake_ge();
    plant_template();
    for (int i = 0; i < 8; ++i) psp_cpu.gpr[PSP_S0 + i] = 0x5E000000u + (uint32_t)i;
    psp_cpu.gpr[PSP_FP] = 0x5F000000u;
}

// ---- texture image files -----------------------------------------------------------------

inline std::vector<uint8_t> image_file(uint8_t format, uint16_t w, uint16_t h, uint32_t clut, uint32_t pixels,
                                       uint8_t magic0 = 0x50) {
    std::vector<uint8_t> d = {magic0, 0x44, format, 0x77, (uint8_t)w, (uint8_t)(w >> 8), (uint8_t)h,
                              (uint8_t)(h >> 8)};
    for (uint32_t i = 0; i < clut; ++i) d.push_back((uint8_t)(0x10 + i * 7));
    for (uint32_t i = 0; i < pixels; ++i) d.push_back((uint8_t)(0x80 + i * 13));
    return d;
}

inline float f32(uint32_t a) { return psp_read_f32(a); }
inline uint32_t u32(uint32_t a) { return psp_read32(a); }

// A constructed texture object at `o`, its other bytes marker-filled.
inline void construct(uint32_t o) {
    kit::fill(o, TO_SIZE, kMarker);
    kit::call(0xA4E4, {o});
}

} // namespace tex_kit
