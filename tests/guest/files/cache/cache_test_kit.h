// Fakes the file cache's and the sprite pool's tests share: the firmware's
// memory copy, a graphics-data library that tracks its objects, the name
// hash, and a file manager whose requests stay pending for a scripted number
// of status polls and then are ready or fail.
#pragma once

#include "guest/files/cache/cache.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/gdata/exports.h"
#include "guest/system/exports.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace cache_kit {

// Import id under which fake_memcpy registers the firmware's copy, since that call is faked by id
// and not by address.
constexpr uint32_t kMemcpyNid = 0x1839852A;
// The regions lie close together: names start at 0x280000 and data at 0x290000, so 1024 name slots
// of 64 bytes fit between them. Image records start at 0x2F0000, 16 bytes apart, and would reach
// the objects after 4096 loads.
constexpr uint32_t kObjects = 0x00300000; // fake graphics-data objects, 144 bytes apart
constexpr uint32_t kObjectSize = 144;
constexpr uint32_t kNames = 0x00280000;   // planted file names
constexpr uint32_t kData = 0x00290000;    // planted file data

using kit::name_hash;

// ---- graphics-data library --------------------------------------------------------

struct Library {
    // Index of the next object. It only grows until setup, so the address of a destroyed object is
    // not handed out again and late uses of it can be recognised.
    uint32_t next = 0;
    bool make_fails = false;
    bool load_fails = false;
    std::set<uint32_t> destroyed;
    std::map<uint32_t, uint32_t> image_of; // object -> image record planted on a load
    uint32_t next_image = 0x002F0000;
    // The size the next successful load gives the object's image.
    uint16_t width = 64, height = 32;
};
inline Library& lib() {
    static Library l;
    return l;
}

// Word 0 is the reference count, and the zero fill leaves word 12, the image record's address, at
// 0 until a load succeeds. The third object made after setup is at 0x300000 + 2 * 144 = 0x300120.
inline uint32_t make_object(uint32_t count) {
    const uint32_t o = kObjects + kObjectSize * lib().next++;
    kit::fill(o, kObjectSize, 0);
    kit::plant32(o, {count});
    return o;
}
inline int32_t refs(uint32_t object) { return (int32_t)psp_read32(object); }
inline bool destroyed(uint32_t object) { return lib().destroyed.count(object) != 0; }

inline void fake_library() {
    kit::fake(gfx_gdata::CREATE, 0, [] {
        // ADD_FAILURE marks the test as failed but does not stop it, so the fake still answers
        // with an object.
        if (psp_cpu.gpr[PSP_A0] != 0) ADD_FAILURE() << "the cache makes empty objects only";
        psp_cpu.gpr[PSP_V0] = lib().make_fails ? 0 : make_object(1);
    });
    kit::fake(gfx_gdata::RELEASE, 0, [] {
        const uint32_t o = psp_cpu.gpr[PSP_A0];
        // Releasing object 0 does nothing. For any other object the count drops by one, and at 0
        // the address goes into the destroyed set while its memory keeps its contents.
        if (o == 0) return;
        if (destroyed(o)) ADD_FAILURE() << "release of a destroyed object " << std::hex << o;
        const uint32_t c = psp_read32(o) - 1;
        psp_write32(o, c);
        if (c == 0) lib().destroyed.insert(o);
    });
    kit::fake(gfx_gdata::LOAD_DATA, 0, [] {
        const uint32_t o = psp_cpu.gpr[PSP_A0];
        if (destroyed(o)) ADD_FAILURE() << "load into a destroyed object " << std::hex << o;
        // A failed load answers 0 before anything is written, so the object keeps the image record
        // it had.
        if (lib().load_fails || o == 0 || psp_cpu.gpr[PSP_A1] == 0) {
            psp_cpu.gpr[PSP_V0] = 0;
            return;
        }
        // Each successful load takes a new record, even for an object that already has one. Width
        // is the halfword at record + 8 and height the one at + 10; both come from lib() at the
        // moment of the load, so a test sets them beforehand.
        const uint32_t rec = lib().next_image;
        lib().next_image += 16;
        kit::plant16(rec + 8, {lib().width, lib().height});
        psp_write32(o + 12, rec);
        psp_cpu.gpr[PSP_V0] = 1;
    });
    kit::fake(gfx_gdata::IMAGE_BLOCK, 0, [] {
        const uint32_t o = psp_cpu.gpr[PSP_A0];
        if (destroyed(o)) ADD_FAILURE() << "image record of a destroyed object " << std::hex << o;
        // Answers 0 for object 0 and also for an object that has had no successful load.
        psp_cpu.gpr[PSP_V0] = o ? psp_read32(o + 12) : 0;
    });
}

// ---- file manager ------------------------------------------------------------------

struct Request {
    uint32_t pending = 0; // status polls that still answer 0
    uint32_t status = 1;  // the answer after them: 1 ready, anything else a failure
    uint32_t data = kData;
    uint32_t opens = 0;
    uint32_t closes = 0;
    // True from the open until the closes catch up with the opens. The record stays in the map
    // afterwards, so its counters can still be read.
    bool listed = false;
};

// The script is copied into requests when a key is opened. Scripting a key that is already listed
// therefore changes nothing until it has been closed and opened again.
struct FileManager {
    std::map<uint32_t, Request> requests; // by key
    std::map<uint32_t, Request> script;   // how a request of that key behaves once opened
};
inline FileManager& fm() {
    static FileManager f;
    return f;
}

// A request of this key, opened by any of the opens, stays pending for
// `pending` status polls and then answers `status`.
inline void script(uint32_t key, uint32_t pending, uint32_t status = 1, uint32_t data = kData) {
    Request r;
    r.pending = pending;
    r.status = status;
    r.data = data;
    fm().script[key] = r;
}

inline uint32_t open_key(uint32_t key) {
    auto it = fm().requests.find(key);
    // Opening a listed key only adds to its open count and keeps its remaining polls. An unknown
    // or closed key starts again from its script, or from the defaults, which are ready at the
    // first poll.
    if (it == fm().requests.end() || !it->second.listed) {
        Request r = fm().script.count(key) ? fm().script[key] : Request{};
        r.listed = true;
        // The counters carry over a reopen. After two opens and two closes, the next open gives 3
        // against 2, so a single close takes the request off the list again.
        r.opens = it == fm().requests.end() ? 0 : it->second.opens;
        r.closes = it == fm().requests.end() ? 0 : it->second.closes;
        fm().requests[key] = r;
    }
    fm().requests[key].opens++;
    return key;
}
inline Request* listed(uint32_t key) {
    auto it = fm().requests.find(key);
    return it != fm().requests.end() && it->second.listed ? &it->second : nullptr;
}
// The count check keeps operator[] from adding a record for a key that was never opened.
inline uint32_t opens(uint32_t key) { return fm().requests.count(key) ? fm().requests[key].opens : 0; }
inline uint32_t closes(uint32_t key) { return fm().requests.count(key) ? fm().requests[key].closes : 0; }

// Each poll uses up one pending step, so asking changes the state. With pending 2 the answers are
// 0, 0 and then the scripted status. Both status fakes draw on this same counter.
inline uint32_t status_of(uint32_t key) {
    Request* r = listed(key);
    if (!r) return 0xFFFFFFFFu;
    if (r->pending > 0) {
        r->pending--;
        return 0;
    }
    return r->status;
}

inline void fake_file_manager() {
    // The key of a request is the hash of the name in a1, so tests script a file with
    // script(name_hash(name), ...). The open by hash takes the key from a1 directly and reaches
    // the same record.
    auto by_name = [] { psp_cpu.gpr[PSP_V0] = open_key(name_hash(kit::str(psp_cpu.gpr[PSP_A1]))); };
    for (uint32_t a : {files_manager::OPEN_PATH, files_manager::OPEN_PLAIN, files_manager::OPEN_ARCHIVE,
                       files_manager::OPEN_MEMBER, files_manager::OPEN_PLAIN_MEMBER,
                       files_manager::OPEN_ARCHIVE_MEMBER})
        kit::fake(a, 0, by_name);
    kit::fake(files_manager::OPEN_MEMBER_BY_HASH, 0, [] { psp_cpu.gpr[PSP_V0] = open_key(psp_cpu.gpr[PSP_A1]); });
    kit::fake(files_manager::STATUS_OR_NONE, 0, [] { psp_cpu.gpr[PSP_V0] = status_of(psp_cpu.gpr[PSP_A1]); });
    kit::fake(files_manager::STATUS_NOTE_MISSING, 0, [] {
        const uint32_t s = status_of(psp_cpu.gpr[PSP_A1]);
        // An unlisted key sets the missing flag and answers 1, the same value as ready. A caller
        // can tell the two apart by the flag, or by the data fake, which answers 0 for an unlisted
        // key.
        if (s == 0xFFFFFFFFu)
            psp_write8(files_manager::globals::FILE_MANAGER + files_manager::file_manager::MISSING_FLAG, 1);
        psp_cpu.gpr[PSP_V0] = s == 0xFFFFFFFFu ? 1 : s;
    });
    kit::fake(files_manager::DATA, 0, [] {
        Request* r = listed(psp_cpu.gpr[PSP_A1]);
        // Asking for the data uses up no poll. With pending 1, the first poll answers 0 but brings
        // the counter to 0, so the data is available from then on if the status is 1.
        psp_cpu.gpr[PSP_V0] = r && r->pending == 0 && r->status == 1 ? r->data : 0;
    });
    kit::fake(files_manager::IS_LISTED, 0, [] { psp_cpu.gpr[PSP_V0] = listed(psp_cpu.gpr[PSP_A1]) ? 1 : 0; });
    kit::fake(files_manager::CLOSE, 0, [] {
        Request* r = listed(psp_cpu.gpr[PSP_A1]);
        if (!r) return;
        r->closes++;
        // The request leaves the list only when every open has been matched by a close. Later
        // closes find nothing listed and are not counted.
        if (r->closes >= r->opens) r->listed = false;
    });
}

// ---- set-up -------------------------------------------------------------------------

inline void fake_memcpy() {
    kit::fake_nid(kMemcpyNid, 0, [] {
        const uint32_t d = psp_cpu.gpr[PSP_A0], s = psp_cpu.gpr[PSP_A1], n = psp_cpu.gpr[PSP_A2];
        // The whole source is read before anything is written, so overlapping ranges copy
        // correctly.
        std::vector<uint8_t> b = kit::bytes(s, n);
        kit::plant(d, b.data(), n);
        psp_cpu.gpr[PSP_V0] = d;
    });
}

inline void fake_name_hash() {
    kit::fake(sys::NAME_HASH, 0, [] { psp_cpu.gpr[PSP_V0] = name_hash(kit::str(psp_cpu.gpr[PSP_A0])); });
}

// Fresh memory, the directory's functions and the fakes every cache test
// needs; the cache as the reset leaves it.
inline void setup() {
    kit::setup();
    kit::retire_fakes();
    // Both objects are function statics that outlive a test, so counters, scripts and destroyed
    // objects would leak into the next one without this.
    lib() = Library{};
    fm() = FileManager{};
    const GuestTable t = guest_files_cache_table();
    // A failed ASSERT returns from this function only. A caller that must stop as well wraps the
    // call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    fake_memcpy();
    fake_library();
    fake_file_manager();
    fake_name_hash();
    // Writes two consecutive words: an entry count of 0, then -1.
    kit::plant32(FILE_CACHE + FC_ENTRY_COUNT, {0, 0xFFFFFFFFu});
}

inline uint32_t plant_name(uint32_t slot, const std::string& s) {
    // A slot holds 63 characters and the terminator; a longer name runs into the next slot.
    const uint32_t a = kNames + 64 * slot;
    kit::plant_str(a, s);
    return a;
}

// ---- reading and planting the cache -------------------------------------------------

struct Entry {
    uint32_t hash, object, archive, width, height, keep;
};
inline uint32_t entry_addr(uint32_t i) { return FILE_CACHE + FC_ENTRY_SIZE * i; }
inline Entry entry(uint32_t i) {
    const uint32_t a = entry_addr(i);
    return {psp_read32(a), psp_read32(a + 4), psp_read32(a + 8),
            psp_read32(a + 12), psp_read32(a + 16), psp_read32(a + 20)};
}
inline int32_t entry_count() { return (int32_t)psp_read32(FILE_CACHE + FC_ENTRY_COUNT); }
inline int32_t last_index() { return (int32_t)psp_read32(FILE_CACHE + FC_LAST_INDEX); }
inline uint32_t flags() { return psp_read8(FILE_CACHE + FC_FLAGS); }
inline int32_t held_count() { return (int32_t)psp_read32(FILE_CACHE + FC_HELD_COUNT); }
inline int32_t load_count() { return (int32_t)psp_read32(FILE_CACHE + FC_LOAD_COUNT); }
// Held and load records are both 8 bytes: the key word, then a done byte at + 4.
inline uint32_t held_key(uint32_t i) { return psp_read32(FILE_CACHE + FC_HELD + 8 * i); }
inline uint32_t held_done(uint32_t i) { return psp_read8(FILE_CACHE + FC_HELD + 8 * i + 4); }
inline uint32_t load_key(uint32_t i) { return psp_read32(FILE_CACHE + FC_LOADS + 8 * i); }
inline uint32_t load_done(uint32_t i) { return psp_read8(FILE_CACHE + FC_LOADS + 8 * i + 4); }

// Sorted entries with fresh objects of the given reference counts (1 when
// not given); the table's count is set to match.
inline std::vector<uint32_t> plant_entries(std::initializer_list<uint32_t> hashes,
                                           std::initializer_list<uint32_t> counts = {}) {
    std::vector<uint32_t> objects;
    auto c = counts.begin();
    uint32_t i = 0;
    for (uint32_t h : hashes) {
        // Counts are matched to hashes by position. Hashes {5, 9} with counts {2} give objects
        // with 2 and 1 references, widths 10 and 11, and heights 20 and 21.
        const uint32_t o = make_object(c != counts.end() ? *c++ : 1);
        objects.push_back(o);
        // Entries are written in the order given, with no sorting here, so the caller lists the
        // hashes in the table's order.
        kit::plant32(entry_addr(i), {h, o, 0, 10 + i, 20 + i, 0});
        ++i;
    }
    kit::plant32(FILE_CACHE + FC_ENTRY_COUNT, {i});
    return objects;
}

inline void plant_records(uint32_t list, uint32_t count_at, std::initializer_list<std::pair<uint32_t, uint8_t>> recs) {
    uint32_t i = 0;
    for (auto [key, done] : recs) {
        kit::plant32(FILE_CACHE + list + 8 * i, {key});
        // Only the first byte is the flag. The 0xEE bytes after it make a whole-word read nonzero
        // even when done is 0.
        kit::plant8(FILE_CACHE + list + 8 * i + 4, {done, 0xEE, 0xEE, 0xEE});
        ++i;
    }
    kit::plant32(FILE_CACHE + count_at, {i});
}

inline uint32_t calls_to(uint32_t address) {
    uint32_t n = 0;
    for (uint32_t a : kit::call_log()) n += a == address;
    return n;
}

} // namespace cache_kit
