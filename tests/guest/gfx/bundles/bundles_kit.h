// Test kit of the graphics bundles: a tracking heap with arenas, a scripted
// file manager that serves archives (members stored or zlib-packed, each
// with its frame), a reference-counting file cache, recording display
// objects and game database, and a builder for synthetic packages. The
// run-time library, the inline helpers and the matrix functions are the
// real ones.
#pragma once

#include "guest/gfx/bundles/bundles.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "game_files.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/system/exports.h"

#include <zlib.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bundles_kit {

using kit::name_hash;

// The fake heap ends exactly where the planted files begin, so heap_take must stop at kHeapEnd or
// blocks would run into file data.
constexpr uint32_t kHeapBase = 0x01000000, kHeapEnd = 0x01C00000;
constexpr uint32_t kFileBase = 0x01C00000;
// The fakes use two fields of such a record: the bytes in use at +36 and the arena id, as 16 bits,
// at +46.
constexpr uint32_t kArenaRecords = 0x00F80000; // fake arena records, 64 bytes each
constexpr uint32_t kStrings = 0x00F90000;
constexpr uint32_t kFilter = 0x00F9F000;       // member filter routine

// Remembers the size as requested, not rounded, so that a delete takes off exactly what the
// allocation added to the arena's use.
struct Block {
    uint32_t size, arena;
};
// The status is 0 while pending, 1 when the data is in guest memory and 0xFFFFFFFE for a file that
// does not exist. The field opens counts the holders, and the request goes away when it falls to
// 0.
struct Request {
    uint32_t key = 0, status = 0, data = 0, size = 0, opens = 0, parent = 0, kind = 0;
    uint32_t arena = 0, mode = 0;
    bool detached = false;
    std::vector<uint8_t> bytes;
};

// All that the fakes remember. It is replaced as a whole by setup(), so a new field needs no reset
// code of its own.
struct State {
    // heap
    std::map<uint32_t, Block> blocks;
    // Only moves upwards. Freed blocks are not handed out again, so a second delete of an old
    // address is not hidden by a new block there.
    uint32_t next = kHeapBase;
    std::vector<uint32_t> arena_stack{BD_ARENA_SYSTEM};
    std::vector<uint32_t> arena_ids{BD_ARENA_SYSTEM, BD_ARENA_REQUESTS, BD_ARENA_BUNDLES, 0x0200};
    // Counts down with each success: 2 lets two allocations through and refuses the third and all
    // later ones; -1 sets no limit.
    int fail_allocs_after = -1; // refuse every allocation once this many succeeded
    // Matches the exact size asked for, which lets a test fail one particular allocation without
    // counting those before it.
    std::map<uint32_t, uint32_t> refuse_size; // size -> remaining refusals
    // file manager
    std::map<std::string, std::vector<uint8_t>> files; // name -> bytes on "disc"
    std::map<uint32_t, Request> requests;
    uint32_t next_file = kFileBase;
    // file cache
    std::map<uint32_t, int> refs;
    // Keys in the order of the calls, repeats included, so tests can check order as well as
    // balance.
    std::vector<uint32_t> cache_gets, cache_releases, uploads, free_uploads;
    // member filter
    std::vector<uint32_t> refused_keys;
};
inline State& st() {
    static State s;
    return s;
}

// ---- heap ------------------------------------------------------------------------------

inline uint32_t arena_record(uint32_t id) {
    // Gives 0 for an id that is not in the list, which is also how HEAP_FIND_ARENA reports an
    // unknown arena.
    const auto& ids = st().arena_ids;
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id) return kArenaRecords + 64 * (uint32_t)i;
    return 0;
}
inline uint32_t current_arena() { return st().arena_stack.empty() ? 0 : st().arena_stack.back(); }
// Reads the count from guest memory, the same field ARENA_BYTES_USED answers from. It is the sum
// of requested sizes, without the rounding of addresses.
inline uint32_t used(uint32_t id) { return psp_read32(arena_record(id) + 36); }
inline size_t live_blocks() { return st().blocks.size(); }
inline size_t live_blocks_in(uint32_t id) {
    size_t n = 0;
    for (auto& [a, b] : st().blocks) n += b.arena == id;
    return n;
}

// The one way to get a block. Returns 0 when a refusal applies; a refusal by size does not use up
// one of the successes in fail_allocs_after.
inline uint32_t heap_take(uint32_t size, uint32_t arena) {
    State& s = st();
    if (s.fail_allocs_after == 0) return 0;
    auto it = s.refuse_size.find(size);
    if (it != s.refuse_size.end() && it->second > 0) { it->second--; return 0; }
    if (s.fail_allocs_after > 0) s.fail_allocs_after--;
    const uint32_t a = s.next;
    // Addresses advance in steps of 64 bytes: a block of 0x41 bytes moves the next one 0x80
    // further.
    s.next += (size + 0x3F) & ~0x3Fu;
    if (s.next > kHeapEnd) kit::die("fake heap exhausted", a);
    // New memory is filled with a pattern rather than zeros, so code that relies on fields it has
    // not set is noticed.
    kit::fill(a, size, 0xA5);
    s.blocks[a] = {size, arena};
    const uint32_t rec = arena_record(arena);
    psp_write32(rec + 36, psp_read32(rec + 36) + size);
    return a;
}

// Must run after the state is reset, since it lays out one record for each id in arena_ids and
// starts its use count at 0.
inline void fake_heap() {
    for (size_t i = 0; i < st().arena_ids.size(); ++i) {
        kit::fill(kArenaRecords + 64 * (uint32_t)i, 64, 0);
        psp_write16(kArenaRecords + 64 * (uint32_t)i + 46, (uint16_t)st().arena_ids[i]);
    }
    kit::fake(sys::HEAP_ALLOC, 0, [] {
        if (psp_cpu.gpr[PSP_A0] != sys::globals::HEAP) ADD_FAILURE() << "heap";
        psp_cpu.gpr[PSP_V0] = heap_take(psp_cpu.gpr[PSP_A1], current_arena());
    });
    kit::fake(sys::HEAP_ALLOC_IN, 0, [] {
        if (psp_cpu.gpr[PSP_A0] != sys::globals::HEAP) ADD_FAILURE() << "heap";
        uint32_t id = psp_cpu.gpr[PSP_A3] & 0xFFFF;
        // BD_ARENA_CURRENT is not an arena itself; it is replaced by the id on top of the stack,
        // so the use is booked on a real record.
        if (id == BD_ARENA_CURRENT) id = current_arena();
        psp_cpu.gpr[PSP_V0] = heap_take(psp_cpu.gpr[PSP_A1], id);
    });
    kit::fake(sys::HEAP_DELETE, 0, [] {
        const uint32_t a = psp_cpu.gpr[PSP_A1];
        // Deleting null does nothing, and no block is looked up.
        if (a == 0) return;
        auto it = st().blocks.find(a);
        if (it == st().blocks.end()) {
            ADD_FAILURE() << "heap_delete of a block not live: 0x" << std::hex << a;
            return;
        }
        // The use count is lowered through the block's own arena, not the current one, and before
        // the erase that makes the iterator invalid.
        const uint32_t rec = arena_record(it->second.arena);
        psp_write32(rec + 36, psp_read32(rec + 36) - it->second.size);
        st().blocks.erase(it);
    });
    kit::fake(sys::HEAP_FIND_ARENA, 0, [] { psp_cpu.gpr[PSP_V0] = arena_record(psp_cpu.gpr[PSP_A1] & 0xFFFF); });
    kit::fake(sys::HEAP_CURRENT_ARENA, 0, [] { psp_cpu.gpr[PSP_V0] = arena_record(current_arena()); });
    kit::fake(sys::HEAP_ENTER_ARENA, 0, [] { st().arena_stack.push_back(psp_cpu.gpr[PSP_A1] & 0xFFFF); });
    kit::fake(sys::HEAP_LEAVE_ARENA, 0, [] {
        if (st().arena_stack.empty()) ADD_FAILURE() << "leave without enter";
        else st().arena_stack.pop_back();
    });
    kit::fake(sys::ARENA_BYTES_USED, 0, [] { psp_cpu.gpr[PSP_V0] = psp_read32(psp_cpu.gpr[PSP_A0] + 36); });
}

// ---- archives ---------------------------------------------------------------------------

inline void put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    // Grows the vector as needed, so a field can be written past the present end; the low byte
    // goes first.
    if (v.size() < at + 2) v.resize(at + 2);
    v[at] = (uint8_t)x;
    v[at + 1] = (uint8_t)(x >> 8);
}
inline void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    put16(v, at, x & 0xFFFF);
    put16(v, at + 2, x >> 16);
}
inline uint32_t get32(const std::vector<uint8_t>& v, size_t at) {
    // The top byte is widened to unsigned before the shift, because a value of 0x80 or more would
    // not fit a signed int once shifted by 24.
    return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | (uint32_t)v[at + 3] << 24;
}

// What archive() needs for one member. The payload is given unpacked; the packing happens while
// the archive is built.
struct Member {
    uint32_t key;
    std::vector<uint8_t> payload;
    bool packed;
};

// Archive bytes: header with the member count, the directory, then each
// member's 8-byte frame and its payload (zlib-packed when asked).
inline std::vector<uint8_t> archive(const std::vector<Member>& members) {
    // Reserves 8 header bytes and 12 for each directory entry, so with two members the first frame
    // starts at 8 + 24 = 32. The entries are filled in later, when each offset is known.
    std::vector<uint8_t> out(8 + 12 * members.size(), 0);
    put16(out, 2, (uint32_t)members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        const Member& m = members[i];
        std::vector<uint8_t> body = m.payload;
        if (m.packed) {
            // n starts as the largest size the packed data could need and is set to the real size
            // by compress2; the resize then cuts off the unused tail.
            uLongf n = compressBound((uLong)m.payload.size());
            body.assign(n, 0);
            EXPECT_EQ(compress2(body.data(), &n, m.payload.data(), (uLong)m.payload.size(), 9), Z_OK);
            body.resize(n);
        }
        // Byte 2 of the frame tells packed from stored, and the word at +4 holds the unpacked
        // length, which unpack_member needs to size its output.
        std::vector<uint8_t> frame = {'Z', 'C', (uint8_t)(m.packed ? 1 : 0), 0x94, 0, 0, 0, 0};
        put32(frame, 4, (uint32_t)m.payload.size());
        // Has to be taken before the frame is appended. It counts from the start of the archive,
        // not from the end of the directory.
        const uint32_t offset = (uint32_t)out.size();
        out.insert(out.end(), frame.begin(), frame.end());
        out.insert(out.end(), body.begin(), body.end());
        put32(out, 8 + 12 * i, m.key);
        put32(out, 12 + 12 * i, offset);
        // The directory size includes the 8-byte frame, which is why unpack_member takes 8 off
        // before it inflates.
        put32(out, 16 + 12 * i, (uint32_t)(frame.size() + body.size()));
    }
    return out;
}

// A member's data as the file manager hands it out: the frame read, the
// payload inflated when packed.
inline std::vector<uint8_t> unpack_member(const std::vector<uint8_t>& arc, uint32_t offset, uint32_t size) {
    const uint8_t* p = arc.data() + offset;
    const uint32_t n = get32(arc, offset + 4);
    // A stored member is a plain copy of the n bytes after the frame; the directory size is used
    // only for packed ones.
    if (p[2] == 0) return std::vector<uint8_t>(p + 8, p + 8 + n);
    std::vector<uint8_t> out(n);
    uLongf got = n;
    EXPECT_EQ(uncompress(out.data(), &got, p + 8, size - 8), Z_OK);
    EXPECT_EQ(got, n);
    return out;
}

// ---- file manager ------------------------------------------------------------------------

inline Request* request(uint32_t key) {
    // Null when the key is not open. The pointer stays good while other requests come and go,
    // because map entries do not move.
    auto it = st().requests.find(key);
    return it == st().requests.end() ? nullptr : &it->second;
}

// Copies host bytes into guest memory at a fresh 64-byte step. File space is not reused after a
// close, so old data addresses stay distinct from new ones.
inline uint32_t plant_file(const std::vector<uint8_t>& bytes) {
    const uint32_t a = st().next_file;
    st().next_file += ((uint32_t)bytes.size() + 0x3F) & ~0x3Fu;
    if (!bytes.empty()) kit::plant(a, bytes.data(), bytes.size());
    return a;
}

// A request for a named file: shared by key, pending until the next frame.
inline uint32_t open_named_file(const std::string& name, uint32_t arena, uint32_t kind) {
    const uint32_t key = name_hash(name);
    // A second open of the same name only raises the count; the arena and kind of the first open
    // stay in force.
    if (Request* q = request(key)) {
        q->opens++;
        return key;
    }
    Request q;
    q.key = key;
    q.opens = 1;
    q.arena = arena;
    q.kind = kind;
    auto f = st().files.find(name);
    if (f != st().files.end()) q.bytes = f->second;
    else q.status = 0xFFFFFFFEu; // never becomes ready
    st().requests[key] = q;
    return key;
}

// One frame of the file manager: pending requests whose file exists are ready.
inline void fm_frame() {
    // Until this has run, a named file has no data address. Only status 0 moves on, so a missing
    // file stays at 0xFFFFFFFE however many frames pass.
    for (auto& [k, q] : st().requests) {
        if (q.status != 0) continue;
        q.data = plant_file(q.bytes);
        q.size = (uint32_t)q.bytes.size();
        q.status = 1;
    }
}

inline uint32_t arg(int r) { return psp_cpu.gpr[r]; }

inline void fake_file_manager() {
    // Checks the receiver of a call. The fakes below capture it by copy, because they run long
    // after this function has returned.
    auto fm = [] {
        if (arg(PSP_A0) != files_manager::globals::FILE_MANAGER) ADD_FAILURE() << "file manager";
    };
    // Both plain forms act alike here and differ only in the address that is called.
    for (uint32_t a : {files_manager::OPEN_PLAIN, files_manager::OPEN_PLAIN_IN_PLACE})
        kit::fake(a, 0, [fm] { fm(); psp_cpu.gpr[PSP_V0] = open_named_file(kit::str(arg(PSP_A1)), arg(PSP_A2), 0); });
    kit::fake(files_manager::OPEN_PATH_SECOND_FORM, 0, [fm] {
        fm();
        psp_cpu.gpr[PSP_V0] = open_named_file(kit::str(arg(PSP_A1)), arg(PSP_A2), 2);
    });
    for (uint32_t a : {files_manager::OPEN_PLAIN_MEMBER, files_manager::OPEN_PLAIN_MEMBER_IN_PLACE,
                       files_manager::OPEN_MEMBER_SECOND_FORM})
        kit::fake(a, 0, [fm, a] {
            fm();
            // A member opened by name is served from the files map as a file of its own; the
            // parent is noted on the request but not read. It stays pending until the next frame.
            const uint32_t key =
                open_named_file(kit::str(arg(PSP_A1)), arg(PSP_A3),
                                a == files_manager::OPEN_MEMBER_SECOND_FORM ? 2 : 0);
            request(key)->parent = arg(PSP_A2);
            psp_cpu.gpr[PSP_V0] = key;
        });
    // Unlike the opens by name, this cuts the member out of the parent's archive and makes it
    // ready at once, with no frame in between.
    kit::fake(files_manager::OPEN_MEMBER_BY_HASH, 0, [fm] {
        fm();
        const uint32_t key = arg(PSP_A1), parent = arg(PSP_A2);
        if (Request* q = request(key)) {
            q->opens++;
        } else {
            Request* p = request(parent);
            // The parent's bytes are searched here, so it must have become ready first; otherwise
            // the test fails.
            if (!p || p->status != 1) { ADD_FAILURE() << "member of a parent not in memory"; return; }
            const uint32_t count = p->bytes[2] | p->bytes[3] << 8;
            bool found = false;
            for (uint32_t i = 0; i < count && !found; ++i) {
                // Each directory entry is key, offset, size, four bytes each from +8 on: for
                // member 1 they are at 20, 24 and 28.
                if (get32(p->bytes, 8 + 12 * i) != key) continue;
                Request m;
                m.key = key;
                m.opens = 1;
                m.parent = parent;
                m.mode = arg(PSP_T0);
                m.bytes = unpack_member(p->bytes, get32(p->bytes, 12 + 12 * i), get32(p->bytes, 16 + 12 * i));
                m.data = plant_file(m.bytes);
                m.size = (uint32_t)m.bytes.size();
                m.status = 1;
                st().requests[key] = m;
                found = true;
            }
            if (!found) ADD_FAILURE() << "member key not in the directory: 0x" << std::hex << key;
        }
        psp_cpu.gpr[PSP_V0] = key;
    });
    kit::fake(files_manager::SET_EXCLUSIVE, 0, [] { if (Request* q = request(arg(PSP_A1))) q->detached = true; });
    kit::fake(files_manager::STATUS_OR_NONE, 0, [] {
        Request* q = request(arg(PSP_A1));
        // A key that is not open answers 0xFFFFFFFF, which differs from the pending 0 and from the
        // 0xFFFFFFFE of a missing file.
        psp_cpu.gpr[PSP_V0] = q ? q->status : 0xFFFFFFFFu;
    });
    kit::fake(files_manager::SIZE, 0, [] {
        Request* q = request(arg(PSP_A1));
        if (!q) ADD_FAILURE() << "size of a missing request";
        psp_cpu.gpr[PSP_V0] = q ? q->size : 0;
    });
    kit::fake(files_manager::DATA, 0, [] {
        Request* q = request(arg(PSP_A1));
        // Answers 0 for a pending request as well as for an unknown one, so callers get an address
        // only once the status is 1.
        psp_cpu.gpr[PSP_V0] = q && q->status == 1 ? q->data : 0;
    });
    kit::fake(files_manager::MEMBER_HASH, 0, [] {
        Request* q = request(arg(PSP_A1));
        if (!q || q->status != 1) { ADD_FAILURE() << "member hash of an archive not in memory"; return; }
        const int32_t count = (int16_t)(q->bytes[2] | q->bytes[3] << 8);
        const uint32_t m = arg(PSP_A2);
        // An index at or past the member count answers 0, which lets a caller that walks the
        // directory see its end.
        psp_cpu.gpr[PSP_V0] = (int32_t)m < count ? get32(q->bytes, 8 + 12 * m) : 0;
    });
    kit::fake(files_manager::CLOSE, 0, [] {
        Request* q = request(arg(PSP_A1));
        // The request is forgotten when its last holder closes it; a later open of the same name
        // starts again as pending.
        if (q && --q->opens == 0) st().requests.erase(arg(PSP_A1));
    });
}

// ---- file cache ----------------------------------------------------------------------------

inline void fake_file_cache() {
    kit::fake(files_cache::GET_BY_HASH, 0, [] {
        const uint32_t k = arg(PSP_A1);
        if (arg(PSP_A0) != files_cache::globals::FILE_CACHE) ADD_FAILURE() << "file cache";
        st().refs[k]++;
        st().cache_gets.push_back(k);
        // The key itself serves as the handle, so the handles a bundle stores can be compared
        // directly with name hashes.
        psp_cpu.gpr[PSP_V0] = k;
    });
    kit::fake(files_cache::RELEASE, 0, [] {
        const uint32_t k = arg(PSP_A1);
        st().cache_releases.push_back(k);
        // Reports a release without a matching get. Entries that reach exactly 0 are erased, so
        // refs lists just the keys still held.
        if (--st().refs[k] < 0) ADD_FAILURE() << "released more than taken: 0x" << std::hex << k;
        if (st().refs[k] == 0) st().refs.erase(k);
    });
    kit::fake(files_cache::UPLOAD, 0, [] { st().uploads.push_back(arg(PSP_A1)); });
    kit::fake(files_cache::FREE_UPLOAD, 0, [] { st().free_uploads.push_back(arg(PSP_A1)); });
}
// The sum over all keys; 0 after a bundle is destroyed means that gets and releases balanced.
inline int live_refs() {
    int n = 0;
    for (auto& [k, c] : st().refs) n += c;
    return n;
}

// ---- firmware --------------------------------------------------------------------------------

inline void fake_firmware() {
    kit::fake_nid(BD_NID_MEMCPY, 0, [] {
        const uint32_t d = arg(PSP_A0), s = arg(PSP_A1), n = arg(PSP_A2);
        // The source is read completely into a host buffer before anything is written, so
        // overlapping ranges copy correctly. A length of 0 writes nothing.
        std::vector<uint8_t> b = kit::bytes(s, n);
        if (n) kit::plant(d, b.data(), n);
        psp_cpu.gpr[PSP_V0] = d;
    });
    kit::fake_nid(BD_NID_MEMSET, 0, [] {
        const uint32_t d = arg(PSP_A0), n = arg(PSP_A2);
        if (n) kit::fill(d, n, (uint8_t)arg(PSP_A1));
        psp_cpu.gpr[PSP_V0] = d;
    });
}

// Upper-case bits of the character-class table for 'A'..'Z' (and one byte
// above 0x7F, which the fold treats by the table like any other).
inline void plant_ctype() {
    kit::fill(crt::globals::CTYPE, 256, 0);
    for (int c = 'A'; c <= 'Z'; ++c) psp_write8(crt::globals::CTYPE + (uint32_t)c, 0x01);
    psp_write8(crt::globals::CTYPE + 0xC0, 0x01);
    psp_write8(crt::globals::CTYPE + 'a', 0x02); // lower case: not folded
}

// ---- display objects and the game database ---------------------------------------------------

// Gives the fake already at an address a new action.
inline void refake(uint32_t address, std::function<void()> action) {
    // Changes the action in place, which keeps the calls recorded so far. Retired and firmware
    // fakes are passed over; if no other fake has the address, a new one is added.
    for (kit::Fake& f : kit::fakes())
        if (f.address == address && !f.retired && !f.firmware) { f.action = std::move(action); return; }
    kit::fake(address, 0, std::move(action));
}

// Returns the fake's own list, not a copy, so it shows later calls too. An address without a live
// fake stops the test at once.
inline std::vector<kit::FakeCall>& calls(uint32_t address) {
    for (kit::Fake& f : kit::fakes())
        if (f.address == address && !f.retired && !f.firmware) return f.calls;
    kit::die("no fake", address);
}

inline void fake_display_objects() {
    // These display routines are only recorded. The real ones would need display data that the
    // synthetic bundles do not set up.
    for (uint32_t a : {gfx_display::CREATE_SCALED_OBJECT, gfx_display::UNLINK_OBJECT, gfx_display::CLEAR_LIST,
                       gfx_display::STEP_LIST, gfx_display::DRAW_LIST, gfx_display::DESTROY_BUNDLE_LEVEL,
                       gfx_display::SET_SOUND_HOOK})
        kit::fake(a);
    // The one display call with an effect here: the hook is stored where code that reads
    // BD_CUE_HOOK will find it.
    refake(gfx_display::SET_SOUND_HOOK, [] { psp_write32(BD_CUE_HOOK, arg(PSP_A1)); });
}

// ---- fixture -----------------------------------------------------------------------------------

inline uint32_t str(const std::string& s) {
    // The static outlives a test while guest memory does not. The word just below kStrings serves
    // as a marker: when it reads 0 the memory is new and the position starts over.
    static uint32_t next = kStrings;
    if (psp_read32(kStrings - 4) == 0) next = kStrings; // fresh memory
    psp_write32(kStrings - 4, 1);
    const uint32_t a = next;
    kit::plant_str(a, s);
    // Keeps room for the terminator and 16-byte steps: 15 characters advance by 16, 16 characters
    // by 32.
    next += ((uint32_t)s.size() + 16) & ~15u;
    return a;
}

// The order matters: the old fakes and the state go first, then the real routines are registered,
// then the fakes are added. fake_heap() reads arena_ids from the fresh state, so the reset cannot
// come after it.
inline void setup() {
    kit::setup();
    kit::fakes().clear();
    kit::call_log().clear();
    st() = State{};
    for (const GuestTable& t : {guest_gfx_bundles_table(), guest_crt_table(), guest_inline_table(),
                                guest_gfx_displaylist_table()})
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    fake_heap();
    fake_file_manager();
    fake_file_cache();
    fake_firmware();
    fake_display_objects();
    plant_ctype();
    // Gives the registers a callee must preserve recognisable values, so a routine that fails to
    // restore one can be found out.
    for (int i = 0; i < 8; ++i) psp_cpu.gpr[PSP_S0 + i] = 0x5E000000u + (uint32_t)i;
    psp_cpu.gpr[PSP_FP] = 0x5F000000u;
}

// For tests that need nothing beyond the standard world.
struct Fixture : ::testing::Test {
    void SetUp() override { setup(); }
};

// ---- synthetic packages ----------------------------------------------------------------------

using Element = game_files::PackageElement;
using Animation = game_files::PackageAnimation;

struct Package : game_files::Package {
    // The archive: members 0 and 1, then the graphics members given.
    std::vector<uint8_t> archive_bytes(const std::vector<Member>& graphics, bool pack_blocks = true) {
        // The two blocks are taken from the package after build() has run. The element block is
        // packed unless the caller says otherwise, the index block is stored in either case, and
        // both come before the graphics members.
        build();
        std::vector<Member> m = {{name_hash("elements"), element_block, pack_blocks},
                                 {name_hash("index"), index_block, false}};
        m.insert(m.end(), graphics.begin(), graphics.end());
        return archive(m);
    }
};

// Named by position in the archive, not by position among the graphics: the first graphics member
// is "tex2".
inline uint32_t graphics_key(uint32_t member) { return name_hash("tex" + std::to_string(member)); }
// Graphics members 2 .. 2 + count - 1, every third one packed.
inline std::vector<Member> graphics(uint32_t count) {
    std::vector<Member> out;
    for (uint32_t i = 0; i < count; ++i) {
        // Sizes and fill bytes vary so that members can be told apart: i = 4 gives 28 bytes of
        // 0x44, stored, under the key of "tex6".
        std::vector<uint8_t> payload(24 + i % 5, (uint8_t)(0x40 + i));
        out.push_back({graphics_key(2 + i), payload, i % 3 == 0});
    }
    return out;
}

// ---- bundles ------------------------------------------------------------------------------------

constexpr uint32_t kBundle = 0x00E00000;

// The 0xCD fill comes before the constructor runs, so any field it leaves unset is visible. Gives
// back whatever the constructor returns.
inline uint32_t construct(uint32_t at = kBundle) {
    kit::fill(at, GB_SIZE, 0xCD);
    return kit::call(0x00063A30, {at});
}
// One step of loading, not the whole load. Files the step has opened stay pending until fm_frame()
// runs, so a test has to alternate the two.
inline uint32_t load_step(uint32_t b, uint32_t upload = 1) { return kit::call(0x000641F8, {b, upload}); }
inline uint32_t desc(uint32_t b) { return psp_read32(b + GB_DESC); }
// Slot keys are words and slot counts halfwords, hence the different strides here and in
// slot_count: slot 3 has its key at +12 and its count at +6 of their arrays.
inline uint32_t slot_key(uint32_t b, uint32_t s) { return psp_read32(b + GB_SLOTS + 4 * s); }
inline uint32_t slot_count(uint32_t b, uint32_t s) { return psp_read16(b + GB_COUNTS + 2 * s); }
inline uint32_t state(uint32_t b) { return psp_read32(b + GB_STATE); }

} // namespace bundles_kit
