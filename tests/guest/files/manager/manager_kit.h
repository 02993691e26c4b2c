// What the tests of the file manager share: the whole manager registered
// with the run-time library, the system layer's name hash and the list
// helpers; a heap that tracks every block it hands out with its arena;
// scripted firmware file calls (bytes per path, pending polls per operation,
// injected error codes and results); a message dialog that answers a
// scripted status sequence; the module data the jobs read; and requests
// made through the interface or planted in guest memory.
#pragma once

#include "guest/files/manager/manager.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace files_kit {

constexpr uint32_t FM = FILE_MANAGER_ADDR;

// Firmware NIDs.
constexpr uint32_t kNidOpen = 0x109F50BC, kNidOpenAsync = 0x89AA9906, kNidClose = 0x810C4BC3;
constexpr uint32_t kNidReadAsync = 0xA0B5A7C2, kNidPoll = 0x3251EA56, kNidLseek = 0x27EB27B8;
constexpr uint32_t kNidLseekAsync = 0x71B19E77, kNidGetstat = 0xACE946E8, kNidDopen = 0xB29DDF9C;
constexpr uint32_t kNidDclose = 0xEB092469, kNidVblank = 0x984C27E7, kNidMemcpy = 0x1839852A;
constexpr uint32_t kNidUmdActivate = 0xC6183D47, kNidUmdWait = 0x8EF08FCE;
constexpr uint32_t kNotFound = 0x80010002;

// Module data and memory of the tests' choosing.
constexpr uint32_t kDefaultName = 0x000F3000;
constexpr uint32_t kStrings = 0x08680000;      // names the tests plant
constexpr uint32_t kArenaRecords = 0x08700000; // fake HeapArena records, 64 bytes apart
constexpr uint32_t kHeapBase = 0x08800000;     // the heap's blocks

using kit::name_hash;

// ---- heap -------------------------------------------------------------------------

struct Block {
    uint32_t size;
    uint32_t arena;
    uint32_t align;
};
struct Heap {
    uint32_t next = kHeapBase;
    std::map<uint32_t, Block> live;
    std::vector<uint32_t> freed;
    std::vector<uint32_t> stack{1}; // the current-arena stack, top last
    size_t base = 1;                // entries below which a leave is an error
    int fail_after = -1;            // allocations that still succeed; -1 = all
    std::function<bool(uint32_t size)> fails; // an allocation of this size answers 0
};
inline Heap& heap() {
    static Heap h;
    return h;
}

inline uint32_t top_arena() { return heap().stack.empty() ? 0xFFFF : heap().stack.back(); }

// A live block filled with 0xCD; arena 0xFFFF is the current one.
inline uint32_t allocate(uint32_t size, uint32_t align, uint32_t arena) {
    Heap& h = heap();
    if (h.fails && h.fails(size)) return 0;
    if (h.fail_after == 0) return 0;
    if (h.fail_after > 0) --h.fail_after;
    h.next = (h.next + 63) & ~63u;
    const uint32_t b = h.next;
    h.next += size + 64;
    kit::fill(b, size ? size : 1, 0xCD);
    h.live[b] = {size, arena == 0xFFFF ? top_arena() : arena, align};
    return b;
}

inline bool live(uint32_t b) { return heap().live.count(b) != 0; }
inline uint32_t live_blocks() { return (uint32_t)heap().live.size(); }
inline bool was_freed(uint32_t b) {
    return std::find(heap().freed.begin(), heap().freed.end(), b) != heap().freed.end();
}
inline uint32_t arena_of(uint32_t b) { return heap().live.at(b).arena; }

inline void fake_heap() {
    auto& r = psp_cpu.gpr;
    kit::fake(sys::HEAP_ALLOC, 0, [&r] {
        if (r[PSP_A0] != sys::globals::HEAP) ADD_FAILURE() << "allocation from another heap";
        r[PSP_V0] = allocate(r[PSP_A1], r[PSP_A2], 0xFFFF);
    });
    kit::fake(sys::HEAP_ALLOC_IN, 0, [&r] {
        if (r[PSP_A0] != sys::globals::HEAP) ADD_FAILURE() << "allocation from another heap";
        if (r[PSP_A2] != 64) ADD_FAILURE() << "data blocks are 64-byte aligned";
        r[PSP_V0] = allocate(r[PSP_A1], r[PSP_A2], r[PSP_A3] & 0xFFFF);
    });
    kit::fake(sys::HEAP_DELETE, 0, [&r] {
        const uint32_t b = r[PSP_A1];
        if (b == 0) return;
        auto it = heap().live.find(b);
        if (it == heap().live.end()) {
            ADD_FAILURE() << "free of a block that is not live: " << std::hex << b;
            return;
        }
        heap().live.erase(it);
        heap().freed.push_back(b);
    });
    kit::fake(sys::HEAP_ENTER_ARENA, 0, [&r] { heap().stack.push_back(r[PSP_A1] & 0xFFFF); });
    kit::fake(sys::HEAP_LEAVE_ARENA, 0, [] {
        if (heap().stack.size() <= heap().base) ADD_FAILURE() << "leave with no arena entered";
        else heap().stack.pop_back();
    });
    kit::fake(sys::HEAP_CURRENT_ARENA, 0, [&r] {
        if (heap().stack.empty()) {
            r[PSP_V0] = 0;
            return;
        }
        const uint32_t id = heap().stack.back();
        const uint32_t rec = kArenaRecords + 64 * (id & 0xFF);
        kit::plant16(rec + 46, {(uint16_t)id});
        r[PSP_V0] = rec;
    });
}

// ---- firmware files ---------------------------------------------------------------

// An open descriptor; a close removes it.
struct Desc {
    std::string path;
    uint64_t pos = 0;
    int64_t result = 0; // the recorded asynchronous result
};
struct Io {
    std::map<std::string, std::vector<uint8_t>> files; // by guest path
    std::map<int32_t, Desc> fds;
    int32_t next_fd = 3;
    uint32_t pending_polls = 0;              // "running" answers after each asynchronous operation
    std::map<int32_t, uint32_t> pending;     // polls that still answer "running", per descriptor
    std::map<int32_t, int64_t> poll_result;  // the next finished poll stores this instead
    // Pending polls of each asynchronous operation started on a descriptor,
    // in the order the operations start (the open's own descriptor first);
    // where none is scripted, pending_polls.
    std::map<int32_t, std::deque<uint32_t>> pending_per_op;
    // Error codes the next calls of a kind return instead of working.
    std::deque<uint32_t> open_errors, read_errors, seek_errors, close_errors, poll_errors;
    std::vector<std::string> opened; // paths, in order
    std::vector<uint32_t> open_flags;
    std::vector<uint32_t> closed;    // descriptors asked to close
    std::vector<uint64_t> seeks;     // positions sought
    std::set<std::string> dirs;
    uint32_t dopens = 0, dcloses = 0, vblanks = 0;
    std::function<void()> on_vblank;
    std::function<void()> on_close; // runs first in every close
};
inline Io& io() {
    static Io i;
    return i;
}

inline void add_file(const std::string& path, const std::vector<uint8_t>& bytes) { io().files[path] = bytes; }
inline std::vector<uint8_t> text_bytes(const std::string& s) { return {s.begin(), s.end()}; }

inline bool take(std::deque<uint32_t>& q, uint32_t* code) {
    if (q.empty()) return false;
    *code = q.front();
    q.pop_front();
    return true;
}

// An open descriptor of a file, as the open jobs leave it.
inline int32_t open_fd(const std::string& path) {
    const int32_t fd = io().next_fd++;
    io().fds[fd] = Desc{path, 0, fd};
    return fd;
}
inline bool fd_open(int32_t fd) { return io().fds.count(fd) != 0; }
inline Desc* live_fd(uint32_t fd) {
    auto it = io().fds.find((int32_t)fd);
    return it != io().fds.end() ? &it->second : nullptr;
}
// An asynchronous operation started on the descriptor: its scripted wait.
inline void started(int32_t fd) {
    auto it = io().pending_per_op.find(fd);
    if (it == io().pending_per_op.end() || it->second.empty()) {
        io().pending[fd] = io().pending_polls;
        return;
    }
    io().pending[fd] = it->second.front();
    it->second.pop_front();
}

inline uint32_t open_file(bool async) {
    Io& s = io();
    const std::string path = kit::str(psp_cpu.gpr[PSP_A0]);
    s.opened.push_back(path);
    s.open_flags.push_back(psp_cpu.gpr[PSP_A1]);
    uint32_t code;
    if (take(s.open_errors, &code)) return code;
    if (!s.files.count(path)) return kNotFound;
    const int32_t fd = open_fd(path);
    if (async) started(fd);
    return (uint32_t)fd;
}

// A seek of the descriptor in a0 by the 64-bit a2:a3 from the origin in t0;
// false for a descriptor that is not open.
inline bool seek(Desc** out) {
    auto& r = psp_cpu.gpr;
    Desc* d = live_fd(r[PSP_A0]);
    if (!d) return false;
    const int64_t off = (int64_t)(((uint64_t)r[PSP_A3] << 32) | r[PSP_A2]);
    const int64_t size = (int64_t)io().files[d->path].size();
    const int64_t base = r[PSP_T0] == 0 ? 0 : r[PSP_T0] == 1 ? (int64_t)d->pos : size;
    d->pos = (uint64_t)(base + off);
    io().seeks.push_back(d->pos);
    *out = d;
    return true;
}

inline void fake_io() {
    auto& r = psp_cpu.gpr;
    kit::fake_nid(kNidOpenAsync, 0, [&r] { r[PSP_V0] = open_file(true); });
    kit::fake_nid(kNidOpen, 0, [&r] { r[PSP_V0] = open_file(false); });
    kit::fake_nid(kNidClose, 0, [&r] {
        if (io().on_close) io().on_close();
        uint32_t code;
        if (take(io().close_errors, &code)) {
            r[PSP_V0] = code;
            return;
        }
        io().closed.push_back(r[PSP_A0]);
        r[PSP_V0] = io().fds.erase((int32_t)r[PSP_A0]) ? 0 : 0x80020323u;
    });
    kit::fake_nid(kNidReadAsync, 0, [&r] {
        uint32_t code;
        if (take(io().read_errors, &code)) {
            r[PSP_V0] = code;
            return;
        }
        Desc* d = live_fd(r[PSP_A0]);
        if (!d) {
            r[PSP_V0] = 0x80020323u;
            return;
        }
        const std::vector<uint8_t>& f = io().files[d->path];
        const uint64_t n = std::min<uint64_t>(r[PSP_A2], f.size() > d->pos ? f.size() - d->pos : 0);
        if (n) kit::plant(r[PSP_A1], f.data() + d->pos, n);
        d->pos += n;
        d->result = (int64_t)n;
        started((int32_t)r[PSP_A0]);
        r[PSP_V0] = 0;
    });
    kit::fake_nid(kNidPoll, 0, [&r] {
        const int32_t fd = (int32_t)r[PSP_A0];
        uint32_t code;
        if (take(io().poll_errors, &code)) {
            r[PSP_V0] = code;
            return;
        }
        Desc* d = live_fd(r[PSP_A0]);
        if (!d) {
            r[PSP_V0] = 0x80020323u;
            return;
        }
        if (io().pending[fd] > 0) {
            io().pending[fd]--;
            r[PSP_V0] = 1;
            return;
        }
        int64_t v = d->result;
        if (io().poll_result.count(fd)) {
            v = io().poll_result[fd];
            io().poll_result.erase(fd);
        }
        kit::plant32(r[PSP_A1], {(uint32_t)v, (uint32_t)((uint64_t)v >> 32)});
        r[PSP_V0] = 0;
    });
    // The asynchronous seek leaves its position as the operation's result.
    auto seek_call = [&r](bool async) {
        uint32_t code;
        Desc* d;
        if (take(io().seek_errors, &code)) {
            r[PSP_V0] = code;
            if (!async) r[PSP_V1] = 0xFFFFFFFFu;
        } else if (!seek(&d)) {
            r[PSP_V0] = 0x80020323u;
        } else if (async) {
            d->result = (int64_t)d->pos;
            started((int32_t)r[PSP_A0]);
            r[PSP_V0] = 0;
        } else {
            r[PSP_V0] = (uint32_t)d->pos;
            r[PSP_V1] = (uint32_t)(d->pos >> 32);
        }
    };
    kit::fake_nid(kNidLseekAsync, 0, [seek_call] { seek_call(true); });
    kit::fake_nid(kNidLseek, 0, [seek_call] { seek_call(false); });
    kit::fake_nid(kNidGetstat, 0, [&r] {
        const std::string path = kit::str(r[PSP_A0]);
        if (!io().files.count(path)) {
            r[PSP_V0] = kNotFound;
            return;
        }
        kit::fill(r[PSP_A1], 88, 0);
        const uint64_t size = io().files[path].size();
        kit::plant32(r[PSP_A1] + 8, {(uint32_t)size, (uint32_t)(size >> 32)});
        r[PSP_V0] = 0;
    });
    kit::fake_nid(kNidDopen, 0, [&r] {
        ++io().dopens;
        r[PSP_V0] = io().dirs.count(kit::str(r[PSP_A0])) ? 1 : kNotFound;
    });
    kit::fake_nid(kNidDclose, 0, [] { ++io().dcloses; });
    kit::fake_nid(kNidVblank, 0, [] {
        ++io().vblanks;
        if (io().on_vblank) io().on_vblank();
    });
    kit::fake_nid(kNidMemcpy, 0, [&r] {
        const std::vector<uint8_t> b = kit::bytes(r[PSP_A1], r[PSP_A2]);
        if (!b.empty()) kit::plant(r[PSP_A0], b.data(), b.size());
        r[PSP_V0] = r[PSP_A0];
    });
}

// ---- message dialog ---------------------------------------------------------------

struct Dialog {
    std::deque<int32_t> statuses;  // answers of the status query; 0 once used up
    std::vector<uint32_t> shown;   // the message functions called, in order
    uint32_t aborts = 0, registrations = 0;
};
inline Dialog& dialog() {
    static Dialog d;
    return d;
}

inline void fake_dialog() {
    kit::fake(ui_dialogs::MSG_DIALOG_STATUS, 0, [] {
        int32_t s = 0;
        if (!dialog().statuses.empty()) {
            s = dialog().statuses.front();
            dialog().statuses.pop_front();
        }
        psp_cpu.gpr[PSP_V0] = (uint32_t)s;
    });
    kit::fake(ui_dialogs::MSG_DIALOG_ABORT, 0, [] { ++dialog().aborts; });
    for (uint32_t m : {ui_dialogs::NOTICE_E61A8, ui_dialogs::NOTICE_E61EC, ui_dialogs::NOTICE_E5ABC}) {
        kit::fake(m, 0, [m] { dialog().shown.push_back(m); });
    }
    kit::fake(shell::SET_SAVE_NAMES, 0, [] { ++dialog().registrations; });
}

inline uint32_t calls_to(uint32_t address) {
    uint32_t n = 0;
    for (uint32_t a : kit::call_log()) n += a == address;
    return n;
}

// ---- module data --------------------------------------------------------------------

inline void plant_module_data() {
    kit::plant_str(FILES_FMT_DISC, "disc0:/%s");
    kit::plant_str(FILES_FMT_SECOND, "ms0:/second/%s");
    kit::plant_str(FILES_FMT_INSTALL, "ms0:/inst/%s%s/%s");
    kit::plant_str(0xE6584, "ms0:/%s/%s");
    kit::plant32(FILES_ASYNC_RESULT_FLOOR, {0, 0});
    // Character classes: bit 0x02 on the lower-case letters only.
    kit::fill(0xF1191 - 128, 384, 0);
    for (int c = 'a'; c <= 'z'; ++c) kit::plant8(0xF1191 + (uint32_t)c, {0x02});
    kit::plant_str(kDefaultName, "default.bin");
    kit::plant32(0xF3450, {kDefaultName});
    // The step's dispatch table: the case block of each state (state 3,
    // never used, the move-on block).
    kit::plant32(0xE6600, {0x12324, 0x12338, 0x1234C, 0x12418, 0x12374, 0x12388, 0x1239C, 0x123B0,
                           0x123C4, 0x123D8, 0x123E4, 0x123F8, 0x1240C});
}

inline uint32_t& next_string() {
    static uint32_t next = kStrings;
    return next;
}

// Fresh memory with every table the manager reaches, the fakes above (the
// firmware file fakes unless the test uses the real ones), the module data
// and an empty file manager whose own arena is 1. A test may call it again
// for its next case. Cases fake functions of these tables (the jobs, the
// restart job) and the end-to-end cases put the real firmware in place of
// the file fakes, so every call retires those fakes and registers the
// tables and the kit's own fakes again.
inline void setup(bool fake_firmware_files = true) {
    kit::setup();
    heap() = Heap{};
    io() = Io{};
    dialog() = Dialog{};
    next_string() = kStrings;
    kit::retire_fakes();
    for (GuestTable t : {guest_crt_table(), guest_system_table(), guest_inline_table(), guest_files_cache_table(),
                         guest_files_manager_table()})
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0) << t.directory;
    fake_heap();
    if (fake_firmware_files) fake_io();
    fake_dialog();
    plant_module_data();
    kit::fill(FM, MGR_RECORD_SIZE, 0);
    psp_write16(FM + MGR_ARENA_ID, 1);
}

// ---- requests -------------------------------------------------------------------------

inline uint32_t at(uint32_t req, uint32_t field) { return psp_read32(req + field); }
inline void set(uint32_t req, uint32_t field, uint32_t v) { psp_write32(req + field, v); }

// A guest string for the test (each call its own slot).
inline uint32_t str(const std::string& s) {
    uint32_t& next = next_string();
    const uint32_t a = next;
    next += ((uint32_t)s.size() + 16) & ~7u;
    kit::plant_str(a, s);
    return a;
}

inline uint32_t head() { return psp_read32(FM + MGR_REQUESTS + LIST_HEAD); }
inline uint32_t request_count() { return psp_read32(FM + MGR_REQUESTS + LIST_COUNT); }
inline std::vector<uint32_t> listed() {
    std::vector<uint32_t> out;
    for (uint32_t n = head(); n != 0 && out.size() < 64; n = psp_read32(n + REQ_NEXT)) out.push_back(n);
    return out;
}
// The listed request with this handle (first in list order), or 0.
inline uint32_t find(uint32_t hash) {
    for (uint32_t n : listed())
        if (psp_read32(n + REQ_NAME_HASH) == hash) return n;
    return 0;
}

// The fields of a planted request.
struct Fields {
    std::string name = "file.bin";
    uint32_t parent = 0;
    int32_t fd = -1;
    uint16_t arena = 5;
    uint32_t data = 0;
    uint32_t in_place = 0;
    uint32_t mode = PATH_DISC;
    uint32_t size = 0;
    uint32_t status = 0;
    uint32_t state = IO_IDLE;
    uint32_t saved_state = 0;
    uint32_t kind = KIND_PLAIN;
    uint32_t open_count = 0;
};

// A request record on the fake heap, appended to the request list.
inline uint32_t add_request(const Fields& f) {
    const uint32_t q = allocate(REQ_RECORD_SIZE, 0, f.arena);
    kit::fill(q, REQ_RECORD_SIZE, 0);
    const uint32_t name = allocate((uint32_t)f.name.size() + 1, 4, f.arena);
    kit::plant_str(name, f.name);
    kit::plant32(q + REQ_NAME, {name, name_hash(f.name), f.parent, (uint32_t)f.fd});
    kit::plant16(q + REQ_ARENA_ID, {f.arena});
    kit::plant32(q + REQ_DATA, {f.data, 0, f.in_place, 0, f.mode, f.size});
    kit::plant32(q + REQ_STATUS, {f.status, f.state, f.saved_state, f.kind, 0, f.open_count});
    const uint32_t tail = psp_read32(FM + MGR_REQUESTS + LIST_TAIL);
    if (tail) kit::plant32(tail + REQ_NEXT, {q});
    else kit::plant32(FM + MGR_REQUESTS + LIST_HEAD, {q});
    kit::plant32(FM + MGR_REQUESTS + LIST_TAIL, {q});
    kit::plant32(FM + MGR_REQUESTS + LIST_COUNT, {request_count() + 1});
    return q;
}

// Runs of the file manager's step.
inline void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) kit::call(0x122C0, {FM});
}

} // namespace files_kit
