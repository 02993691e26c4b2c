// The DataTable88/DataTable40 boot pair and the record query over it and
// the archive record set. The tables are the files' data, read in place.
#include "guest/data/tables/tables.h"
#include "guest/files/manager/exports.h"
#include "guest/system/exports.h"

namespace {

// Guest addresses, handed to OPEN_MEMBER as the names of the two members.
constexpr uint32_t kName88 = 0xEE328;
constexpr uint32_t kName40 = 0xEE344;

// One boot finder: which table, its count and its stride.
struct Finder {
    // table and count are field offsets from the record in a0, not addresses; stride is the size
    // of one table record in bytes.
    uint32_t table, count, stride;
};
constexpr Finder kFind88 = {DB_T88, DB_T88_COUNT, 88};
constexpr Finder kFind40 = {DB_T40, DB_T40_COUNT, 40};

// First record whose column equals the key; 0 for none, so record 0 is
// also the fallback.
void find_boot(const Finder& f) {
    // The arguments come straight from a0 to a2, so a wrapper must leave those registers as its
    // caller set them.
    uint32_t* r = psp_cpu.gpr;
    const uint32_t db = r[PSP_A0];
    const uint32_t column = psp_s16(r[PSP_A1]), key = r[PSP_A2];
    const uint32_t table = psp_read32(db + f.table);
    const uint32_t n = psp_read16(db + f.count);
    r[PSP_V0] = 0;
    // A missing table gives 0, the same answer as a match in record 0, so a caller that goes on to
    // read the record has to test the table itself.
    if (table != 0) {
        for (uint32_t i = 0; i < n; ++i) {
            // The column counts 32-bit words: record 2, column 3 of the 88-byte table is read at
            // table + 176 + 12.
            if (psp_read32(table + f.stride * i + 4u * column) == key) {
                r[PSP_V0] = i;
                break;
            }
            psp_preempt_check();
        }
    }
    psp_return();
}

} // namespace

// Boot start: a0 = the record, a1 = archive key.
void psp_func_0008B20C() {
    constexpr uint32_t fn = 0x0008B20C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0];
    // Stored ahead of the early return, so a repeated start still changes the archive key that
    // later opens read.
    psp_write32(db + DB_ARCHIVE_KEY, r[PSP_A1]);
    if (psp_read32(db + DB_T88) != 0) {
        psp_return();
        return;
    }
    // Both opens ask for DT_CURRENT_ARENA, so they have to stay between this enter and the leave
    // below. A true result from any call means an unwind is passing, and the routine leaves at
    // once.
    if (psp_call_site(sys::HEAP_ENTER_ARENA, fn, 1, {sys::globals::HEAP, DT_RESIDENT_ARENA, 0, 0, 0})) return;
    psp_set_arg_list(
        {files_manager::globals::FILE_MANAGER, kName88, psp_read32(db + DB_ARCHIVE_KEY), DT_CURRENT_ARENA, 0});
    if (psp_call_site(files_manager::OPEN_MEMBER, fn, 2)) return;
    // Saved before the next open, which puts its own key in v0.
    psp_write32(db + DB_T88_KEY, psp_v0());
    psp_set_arg_list(
        {files_manager::globals::FILE_MANAGER, kName40, psp_read32(db + DB_ARCHIVE_KEY), DT_CURRENT_ARENA, 0});
    if (psp_call_site(files_manager::OPEN_MEMBER, fn, 3)) return;
    psp_write32(db + DB_T40_KEY, psp_v0());
    if (psp_call_site(sys::HEAP_LEAVE_ARENA, fn, 4, {sys::globals::HEAP, 0, 0, 0, 0})) return;
    psp_return_to(ra);
}

// Boot finish: v0 = 1 while either file loads, else 0 with the pair taken
// over. A request that ended without data gives an empty table.
void psp_func_0008B2B8() {
    constexpr uint32_t fn = 0x0008B2B8;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0];
    if (psp_call_site(files_manager::STATUS, fn, 1,
                      {files_manager::globals::FILE_MANAGER, psp_read32(db + DB_T88_KEY), 0, 0, 0}))
        return;
    // Status 0 means still loading. Both requests are tested before any field is written, so a
    // call that comes too early changes nothing and can be repeated.
    if (psp_v0() == 0) goto loading;
    if (psp_call_site(files_manager::STATUS, fn, 2,
                      {files_manager::globals::FILE_MANAGER, psp_read32(db + DB_T40_KEY), 0, 0, 0}))
        return;
    if (psp_v0() == 0) goto loading;
    {
        if (psp_call_site(files_manager::SIZE, fn, 3,
                          {files_manager::globals::FILE_MANAGER, psp_read32(db + DB_T88_KEY), 0, 0, 0}))
            return;
        // The file has no count of its own that is read here; whole records are counted from its
        // size, so 200 bytes give 2 records and the last 24 bytes are ignored.
        const uint32_t n88 = psp_v0() / 88;
        if (psp_call_site(files_manager::SIZE, fn, 4,
                          {files_manager::globals::FILE_MANAGER, psp_read32(db + DB_T40_KEY), 0, 0, 0}))
            return;
        const uint32_t n40 = psp_v0() / 40;
        if (psp_call_site(files_manager::DATA, fn, 5,
                          {files_manager::globals::FILE_MANAGER, psp_read32(db + DB_T88_KEY), 0, 0, 0}))
            return;
        const uint32_t d88 = psp_v0();
        if (psp_call_site(files_manager::DATA, fn, 6,
                          {files_manager::globals::FILE_MANAGER, psp_read32(db + DB_T40_KEY), 0, 0, 0}))
            return;
        const uint32_t d40 = psp_v0();
        if ((d88 == 0 && n88 != 0) || (d40 == 0 && n40 != 0))
            dt_guard(DT_GUARD_EMPTY_REQUEST, "a boot-pair request finished without data");
        // The count drops to 0 along with a missing table, whatever size was reported.
        psp_write16(db + DB_T88_COUNT, d88 != 0 ? n88 : 0);
        psp_write16(db + DB_T40_COUNT, d40 != 0 ? n40 : 0);
        // These addresses point into the requests' own data, so the records can be read only while
        // the requests stay open. A nonzero DB_T88 also makes 0008B20C return early from now on.
        psp_write32(db + DB_T88, d88);
        psp_write32(db + DB_T40, d40);
    }
    r[PSP_V0] = 0;
    psp_return_to(ra);
    return;
loading:
    r[PSP_V0] = 1;
    psp_return_to(ra);
}

// Boot release: closes whichever of the two requests is still listed.
void psp_func_0008B398() {
    constexpr uint32_t fn = 0x0008B398;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0];
    static constexpr uint32_t kKeys[2] = {DB_T88_KEY, DB_T40_KEY};
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t key = psp_read32(db + kKeys[k]);
        // Call sites run 1 and 2 for the first key, 3 and 4 for the second.
        if (psp_call_site(files_manager::IS_LISTED, fn, 1 + 2 * k,
                          {files_manager::globals::FILE_MANAGER, key, 0, 0, 0}))
            return;
        if (psp_v0() == 1) {
            if (psp_call_site(files_manager::CLOSE, fn, 2 + 2 * k,
                              {files_manager::globals::FILE_MANAGER, key, 0, 0, 0}))
                return;
        }
    }
    psp_return_to(ra);
}

void psp_func_0008B414() { find_boot(kFind88); }
void psp_func_0008B468() { find_boot(kFind40); }

// Record query: a0 = the record, a1 = column, a2 = key. The archive record
// set answers first; otherwise the boot pair, with source 1.
void psp_func_0008B4BC() {
    constexpr uint32_t fn = 0x0008B4BC;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0];
    const uint32_t column = psp_s16(r[PSP_A1]), key = r[PSP_A2];
    // A nonzero answer sends the same column and key on to 0008DE24, and the boot tables are not
    // searched.
    if (psp_call_fn_site(psp_func_0008DF04, fn, 1, {db, column, key, 0, 0})) return;
    if (psp_v0() != 0) {
        psp_write8(db + DB_Q_SOURCE, 2);
        if (psp_call_fn_site(psp_func_0008DE24, fn, 2, {db, column, key, 0, 0})) return;
        psp_return_to(ra);
        return;
    }
    psp_write32(db + DB_Q_STATUS, 0);
    if (psp_call_fn_site(psp_func_0008B414, fn, 3, {db, column, key, 0, 0})) return;
    {
        const uint32_t i = psp_v0();
        psp_write32(db + DB_Q_INDEX, i);
        const uint32_t table = psp_read32(db + DB_T88);
        // Tested here because the finder's 0 does not tell a missing table from record 0.
        if (table == 0) {
            // Nothing loaded yet: no record to read.
            dt_guard(DT_GUARD_NO_TABLE, "record query before the boot pair is loaded");
            psp_write32(db + DB_Q_STATUS, 0xFFFFFFFFu);
            psp_write32(db + DB_Q_REC88, 0);
            psp_write32(db + DB_Q_REC40, 0);
            psp_write8(db + DB_Q_SOURCE, 1);
            psp_return_to(ra);
            return;
        }
        const uint32_t rec = table + 88u * i;
        psp_write32(db + DB_Q_REC88, rec);
        // Word 1 of the 88-byte record is the key into column 0 of the 40-byte table. With i = 3
        // the record is at table + 264 and the key at table + 268; no match selects record 0
        // there.
        if (psp_call_fn_site(psp_func_0008B468, fn, 4, {db, 0, psp_read32(rec + 4), 0, 0})) return;
        const uint32_t j = psp_v0();
        psp_write32(db + DB_Q_REC40, psp_read32(db + DB_T40) + 40u * j);
        // A first word of 0 marks the chosen record as no answer. A failed search lands on record
        // 0, so it gets this status only if that record starts with 0; both record addresses stay
        // stored either way.
        if (psp_read32(psp_read32(db + DB_Q_REC88)) == 0) psp_write32(db + DB_Q_STATUS, 0xFFFFFFFFu);
        psp_write8(db + DB_Q_SOURCE, 1);
    }
    psp_return_to(ra);
}
