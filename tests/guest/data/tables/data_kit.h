// Shared set-up of the data-table tests: the game database in guest
// memory, fake file requests by key (status, data, size, listed), fake
// folders, a fake heap with arenas, and one log of every callee's call.
#pragma once

#include "guest/data/tables/tables.h"
#include "guest/register.h"
#include "guest/recording_kit.h"
#include "guest_kit.h"
#include "runtime/hle/game_handlers.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/system/exports.h"

#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace dk {

using namespace rk;

constexpr uint32_t kDb = GAME_DATABASE_ADDR;
constexpr uint32_t kFm = files_manager::globals::FILE_MANAGER;
constexpr uint32_t kMemsetNid = 0xA089ECA4;
constexpr uint32_t kMemcpyNid = 0x1839852A;
constexpr uint32_t kData = 0x08A00000; // file data the tests plant

struct Req {
    uint32_t status = 1;
    uint32_t data = 0;
    uint32_t size = 0;
    bool listed = true;
};

inline std::map<uint32_t, Req> g_reqs;           // by key
inline std::set<std::string> g_folders;          // folder names that exist

inline Req* req(uint32_t key) {
    auto it = g_reqs.find(key);
    return it == g_reqs.end() || !it->second.listed ? nullptr : &it->second;
}

// A request under the name's key; the file's bytes planted at `data`.
inline uint32_t file(const std::string& name, uint32_t status, uint32_t data, uint32_t size) {
    const uint32_t key = kit::name_hash(name);
    g_reqs[key] = Req{status, data, size, true};
    return key;
}

inline void install_fakes() {
    auto open = [](const Call& c) { return kit::name_hash(kit::str(c.args[1])); };
    answer(files_manager::OPEN_MEMBER, open);
    answer(files_manager::OPEN_PATH, open);
    answer(files_manager::OPEN_ARCHIVE_SECOND_FORM, open);
    answer(files_manager::OPEN_MEMBER_SECOND_FORM, open);
    answer(files_manager::STATUS, [](const Call& c) { Req* r = req(c.args[1]); return r ? r->status : 0u; });
    answer(files_manager::STATUS_OR_READY, [](const Call& c) { Req* r = req(c.args[1]); return r ? r->status : 1u; });
    answer(files_manager::STATUS_NOTE_MISSING, [](const Call& c) {
        if (Req* r = req(c.args[1])) return r->status;
        psp_write8(kFm + files_manager::file_manager::MISSING_FLAG, 1);
        return 1u;
    });
    answer(files_manager::SIZE, [](const Call& c) { Req* r = req(c.args[1]); return r ? r->size : 0u; });
    answer(files_manager::DATA,
           [](const Call& c) { Req* r = req(c.args[1]); return r && r->status == 1 ? r->data : 0u; });
    answer(files_manager::IS_LISTED, [](const Call& c) { return req(c.args[1]) ? 1u : 0u; });
    answer(files_manager::CLOSE, [](const Call& c) {
        if (Req* r = req(c.args[1])) r->listed = false;
        return 0u;
    });
    answer(files_manager::CHECK_DIRECTORY,
           [](const Call& c) { return g_folders.count(kit::str(c.args[1])) ? 1u : 0u; });
    fake_heap({sys::HEAP_ENTER_ARENA, sys::HEAP_LEAVE_ARENA, sys::HEAP_ALLOC, 0, 0});
    answer(sys::HEAP_DELETE, [](const Call&) { return 0u; });
    answer(sys::NAME_HASH, [](const Call& c) { return kit::name_hash(kit::str(c.args[0])); });
    for (uint32_t a : {files_cache::HOLD_REQUEST, files_cache::HOLD_REQUEST_IN_ARCHIVE})
        answer(a,
               [a](const Call& c) { return kit::name_hash(kit::str(c.args[a == files_cache::HOLD_REQUEST ? 1 : 2])); });
    for (uint32_t a : {files_cache::DROP_HELD, files_cache::FLUSH_HELD})
        answer(a, [](const Call&) { return 0u; });
    kit::fake_nid(kMemsetNid, 0, [] { record(kMemsetNid); hle_KernelMemset(); });
    kit::fake_nid(kMemcpyNid, 0, [] { record(kMemcpyNid); hle_KernelMemcpy(); });
}

// Fresh memory, the record zeroed but for the DataTable132 count, the
// crt's formatters and the inline helpers real, everything else faked.
inline void setup() {
    kit::setup();
    kit::fakes().clear();
    kit::call_log().clear();
    g_log.clear();
    g_reqs.clear();
    g_folders.clear();
    heap_reset();
    data_tables_reset();
    for (GuestTable t : {guest_crt_table(), guest_inline_table(), guest_data_tables_table()})
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    install_fakes();
    kit::fill(kDb, GAME_DATABASE_SIZE, 0);
    psp_write16(kDb + DB_T132_COUNT, 87);
}

inline uint32_t w(uint32_t off) { return psp_read32(kDb + off); }
inline uint32_t h(uint32_t off) { return psp_read16(kDb + off); }

// Records of `stride` bytes at `at`, each given as its words.
inline void plant_records(uint32_t at, uint32_t stride, const std::vector<std::vector<uint32_t>>& recs) {
    for (size_t i = 0; i < recs.size(); ++i) {
        kit::fill(at + stride * (uint32_t)i, stride, 0);
        for (size_t k = 0; k < recs[i].size(); ++k) psp_write32(at + stride * (uint32_t)i + 4 * (uint32_t)k, recs[i][k]);
    }
}

} // namespace dk
