// Per play: the DataTable26 and DataTable50 record files (file-manager
// requests in play file slots 0 and 1) and the six cached files whose
// file-cache keys fill slots 2 to 7.
#include "guest/data/tables/tables.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"

namespace {

constexpr uint32_t kName26 = 0xEE35C;
constexpr uint32_t kName50 = 0xEE37C;

// One record file: its table, count, slot and record size.
struct RecordFile {
    uint32_t table, count, slot, name, stride;
};
constexpr RecordFile kFiles[2] = {
    {DB_T26, DB_T26_COUNT, DB_SLOTS + 0, kName26, 26},
    {DB_T50, DB_T50_COUNT, DB_SLOTS + 4, kName50, 50},
};

// One cached file requested on its own: its routine, name and slot.
struct CachedFile {
    uint32_t fn, name, slot;
};
constexpr CachedFile kSlot7 = {0x0008BAB4, 0xEE3F8, DB_SLOTS + 28};
constexpr CachedFile kSlot6 = {0x0008BB60, 0xEE404, DB_SLOTS + 24};

void request_one(const CachedFile& f) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0];
    if (psp_call_site(files_cache::HOLD_REQUEST, f.fn, 1,
                      {files_cache::globals::FILE_CACHE, f.name, 0, DT_CURRENT_ARENA, 0}))
        return;
    psp_write32(db + f.slot, psp_v0());
    psp_return_to(ra);
}

// The cached files' pollers: 1 while the status byte's bit 0 holds play.
void poll_cached() {
    psp_cpu.gpr[PSP_V0] = psp_read8(shell::globals::HOLD_FLAGS) & 1u;
    psp_return();
}

} // namespace

// Open: each file not loaded and not requested yet is requested.
void psp_func_0008B614() {
    constexpr uint32_t fn = 0x0008B614;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0];
    for (uint32_t k = 0; k < 2; ++k) {
        const RecordFile& f = kFiles[k];
        if (psp_read32(db + f.table) != 0 || psp_read32(db + f.slot) != 0) continue;
        psp_set_arg_list(
            {files_manager::globals::FILE_MANAGER, f.name, psp_read32(db + DB_ARCHIVE_KEY), DT_CURRENT_ARENA, 0});
        if (psp_call_site(files_manager::OPEN_MEMBER, fn, 1 + k)) return;
        psp_write32(db + f.slot, psp_v0());
    }
    psp_return_to(ra);
}

// Finish: 1 while either request loads; then each table not yet taken over
// takes its request's data (none: an empty table, tried again next time).
void psp_func_0008B6A0() {
    constexpr uint32_t fn = 0x0008B6A0;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0];
    for (uint32_t k = 0; k < 2; ++k) {
        if (psp_call_site(files_manager::STATUS, fn, 1 + k,
                          {files_manager::globals::FILE_MANAGER, psp_read32(db + kFiles[k].slot), 0, 0, 0}))
            return;
        if (psp_v0() == 0) {
            r[PSP_V0] = 1;
            psp_return_to(ra);
            return;
        }
    }
    for (uint32_t k = 0; k < 2; ++k) {
        const RecordFile& f = kFiles[k];
        if (psp_read32(db + f.table) != 0) continue;
        if (psp_call_site(files_manager::DATA, fn, 3 + 2 * k,
                          {files_manager::globals::FILE_MANAGER, psp_read32(db + f.slot), 0, 0, 0}))
            return;
        const uint32_t data = psp_v0();
        psp_write32(db + f.table, data);
        if (psp_call_site(files_manager::SIZE, fn, 4 + 2 * k,
                          {files_manager::globals::FILE_MANAGER, psp_read32(db + f.slot), 0, 0, 0}))
            return;
        const uint32_t n = psp_v0() / f.stride;
        if (data == 0 && n != 0) dt_guard(DT_GUARD_EMPTY_REQUEST, "a play record file finished without data");
        psp_write16(db + f.count, data != 0 ? n : 0);
    }
    r[PSP_V0] = 0;
    psp_return_to(ra);
}

// Release: closes each request still listed (clearing its slot); the table
// pointer goes to 0 either way and the count stays.
void psp_func_0008B7A0() {
    constexpr uint32_t fn = 0x0008B7A0;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0];
    for (uint32_t k = 0; k < 2; ++k) {
        const RecordFile& f = kFiles[k];
        if (psp_call_site(files_manager::IS_LISTED, fn, 1 + 2 * k,
                          {files_manager::globals::FILE_MANAGER, psp_read32(db + f.slot), 0, 0, 0}))
            return;
        if (psp_v0() == 1) {
            if (psp_call_site(files_manager::CLOSE, fn, 2 + 2 * k,
                              {files_manager::globals::FILE_MANAGER, psp_read32(db + f.slot), 0, 0, 0}))
                return;
            psp_write32(db + f.slot, 0);
        }
        psp_write32(db + f.table, 0);
    }
    psp_return_to(ra);
}

// DataTable26 lookup: a1 = key; the text of the first record with that key,
// else record 0's; 0 for an empty table.
void psp_func_0008B84C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t db = r[PSP_A0], key = r[PSP_A1];
    const uint32_t n = psp_read16(db + DB_T26_COUNT), table = psp_read32(db + DB_T26);
    if (n == 0) {
        r[PSP_V0] = 0;
    } else if (table == 0) {
        // Released: the count outlives the data it counted.
        dt_guard(DT_GUARD_NO_TABLE, "DataTable26 lookup without its table");
        r[PSP_V0] = 0;
    } else {
        r[PSP_V0] = table + 2;
        for (uint32_t i = 0; i < n; i = (i + 1) & 0xFFFF) {
            if (psp_read16(table + 26 * i) == key) {
                r[PSP_V0] = table + 26 * i + 2;
                break;
            }
            psp_preempt_check();
        }
    }
    psp_return();
}

// DataTable50 lookup: a1 = key, a2 = half (0 first, else second); record
// 0's first half when the key is absent.
void psp_func_0008B8C0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t db = r[PSP_A0], key = r[PSP_A1], half = r[PSP_A2];
    const uint32_t n = psp_read16(db + DB_T50_COUNT), table = psp_read32(db + DB_T50);
    r[PSP_V0] = table + 2;
    if (table == 0 && n != 0) {
        dt_guard(DT_GUARD_NO_TABLE, "DataTable50 lookup without its table");
    } else {
        for (uint32_t i = 0; i < n; i = (i + 1) & 0xFFFF) {
            if (psp_read16(table + 50 * i) == key) {
                r[PSP_V0] = table + 50 * i + (half != 0 ? 26 : 2);
                break;
            }
            psp_preempt_check();
        }
    }
    psp_return();
}

// Requests the play's cached files: a1 = play mode (low byte).
void psp_func_0008B924() {
    constexpr uint32_t fn = 0x0008B924;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0], mode = r[PSP_A1] & 0xFF;
    psp_set_arg_list({files_cache::globals::FILE_CACHE, mode == 0 ? 0xEE3C4u : 0xEE398u, 0, DT_CURRENT_ARENA, 0});
    if (psp_call_site(files_cache::HOLD_REQUEST, fn, 1)) return;
    psp_write32(db + DB_SLOTS + 8, psp_v0());
    if (mode == 1 || mode == 2) {
        psp_set_arg_list(
            {files_cache::globals::FILE_CACHE, psp_read32(db + DB_ARCHIVE_KEY), 0xEE3AC, 0, DT_CURRENT_ARENA});
        if (psp_call_site(files_cache::HOLD_REQUEST_IN_ARCHIVE, fn, 2)) return;
        psp_write32(db + DB_SLOTS + 20, psp_v0());
    }
    if (psp_call_site(files_cache::HOLD_REQUEST, fn, 3,
                      {files_cache::globals::FILE_CACHE, 0xEE3D4, 0, DT_CURRENT_ARENA, 0}))
        return;
    psp_write32(db + DB_SLOTS + 12, psp_v0());
    if (psp_call_site(files_cache::HOLD_REQUEST, fn, 4,
                      {files_cache::globals::FILE_CACHE, 0xEE3E4, 0, DT_CURRENT_ARENA, 0}))
        return;
    psp_write32(db + DB_SLOTS + 16, psp_v0());
    psp_return_to(ra);
}

void psp_func_0008BAB4() { request_one(kSlot7); }
void psp_func_0008BB60() { request_one(kSlot6); }
void psp_func_0008BA18() { poll_cached(); }
void psp_func_0008BAF4() { poll_cached(); }
void psp_func_0008BBA0() { poll_cached(); }

// Releases slot 5 (when set), then slots 2, 3 and 4.
void psp_func_0008BA3C() {
    constexpr uint32_t fn = 0x0008BA3C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0];
    static constexpr uint32_t kSlots[4] = {DB_SLOTS + 20, DB_SLOTS + 8, DB_SLOTS + 12, DB_SLOTS + 16};
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t key = psp_read32(db + kSlots[k]);
        if (k == 0 && key == 0) continue;
        if (psp_call_site(files_cache::DROP_HELD, fn, 1 + k, {files_cache::globals::FILE_CACHE, key, 0, 0, 0})) return;
        psp_write32(db + kSlots[k], 0);
    }
    psp_return_to(ra);
}

void psp_func_0008BB18() {
    constexpr uint32_t fn = 0x0008BB18;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0];
    if (psp_call_site(files_cache::DROP_HELD, fn, 1,
                      {files_cache::globals::FILE_CACHE, psp_read32(db + DB_SLOTS + 28), 0, 0, 0}))
        return;
    psp_write32(db + DB_SLOTS + 28, 0);
    psp_return_to(ra);
}

// Slot 6 goes with every pending load of the cache.
void psp_func_0008BBC4() {
    constexpr uint32_t fn = 0x0008BBC4;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0];
    if (psp_call_site(files_cache::FLUSH_HELD, fn, 1, {files_cache::globals::FILE_CACHE, 0, 0, 0, 0})) return;
    psp_write32(db + DB_SLOTS + 24, 0);
    psp_return_to(ra);
}

// Play file slot a1 (low byte) of a0.
void psp_func_0008BB4C() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_V0] = psp_read32(r[PSP_A0] + DB_SLOTS + 4u * (r[PSP_A1] & 0xFF));
    psp_return();
}
