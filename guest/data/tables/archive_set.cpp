// The archive record set: the ids of the numbered archives that have a
// folder, read one archive per step through slot 0 into packed tables
// (a DataTable88, DataTable40 and second 88-byte record and a list entry
// per archive), and the column queries over them. Every table keeps one
// zero record past the last loaded one, which a failed search answers.
#include "guest/data/tables/tables.h"
#include "guest/crt/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

namespace {

constexpr uint32_t kIds = 1000;
constexpr uint32_t kFolderFormat = 0xEE620;
constexpr uint32_t kMemberFormats[4] = {0xEE648, 0xEE664, 0xEE680, 0xEE6A0};
constexpr uint32_t kMemberKeys[4] = {DB_MEMBER1, DB_MEMBER2, DB_MEMBER3, DB_MEMBER4};
constexpr uint32_t kFolderSize = 32;
constexpr uint32_t kMemberNameSize = 264;
// An entry starts with the 22 bytes copied from the fourth member: a halfword, then five pairs of
// offset and count. Five pointers follow from +24, so 24 + 5 * 4 = 44.
constexpr uint32_t kListSize = 44;
constexpr uint32_t kLists = 5;
constexpr uint32_t kAllLists = 0x1F;

enum : uint32_t { OPEN_NEXT = 0, WAIT_ARCHIVE = 1, WAIT_MEMBERS = 2, FINISHED = 3 };

// Ids are halfwords, packed from the front of the array, so i is a position in the set and not the
// archive's number.
uint32_t ids_at(uint32_t db, uint32_t i) { return psp_read32(db + DB_SET_IDS) + 2 * i; }

// Set-up frame: the folder name at +0, ra at +44.
constexpr uint32_t kSetupFrame = 48;
constexpr uint32_t kSetupRa = 44;
// Open-members frame: the member name at +0, ra at +268.
constexpr uint32_t kOpenFrame = 272;
constexpr uint32_t kOpenRa = 268;

// The record set's tables, in the order the set-up makes them.
struct SetTable {
    uint32_t field, stride;
};
// The order matters to the set-up loop: entries 2 and 3 are freed inside it, and their positions
// also trigger the resets of the loaded count and the list mask.
constexpr SetTable kTables[4] = {
    {DB_SET_T88, 88}, {DB_SET_T40, 40}, {DB_SET_T88B, 88}, {DB_SET_LISTS, kListSize}};

// Frees the block in `field` (when there is one) and clears it.
bool free_field(uint32_t db, uint32_t field, uint32_t fn, uint32_t site) {
    // As with the other call helpers, true means an unwind passed and the caller must return at
    // once. Clearing the field afterwards keeps a later release from freeing the same block twice.
    if (psp_call_site(sys::HEAP_DELETE, fn, site, {sys::globals::HEAP, psp_read32(db + field), 0, 0, 0})) return true;
    psp_write32(db + field, 0);
    return false;
}

// A zeroed block of `size` bytes in the current arena into `field`; *ok
// false when it did not fit. Two call sites from `site` on.
bool alloc_zeroed(uint32_t db, uint32_t field, uint32_t size, uint32_t fn, uint32_t site, bool* ok) {
    if (psp_call_site(sys::HEAP_ALLOC, fn, site, {sys::globals::HEAP, size, 0, 0, 0})) return true;
    const uint32_t block = psp_v0();
    // The field is written even when the allocation failed, so 0 in it stands for no table. That
    // case returns false with *ok false, so callers have to check both.
    psp_write32(db + field, block);
    *ok = block != 0;
    if (block == 0) return false;
    return psp_call_fn_site(psp_import_000E4838, fn, site + 1, {block, 0, size, 0, 0});
}

// One find: its table and stride.
struct SetFinder {
    uint32_t table, stride;
};
constexpr SetFinder kFind88 = {DB_SET_T88, 88};
constexpr SetFinder kFind40 = {DB_SET_T40, 40};

// Linear search for a key in one 32-bit column; the first match wins when keys repeat. The answer
// is an index, left in v0.
void find_set(const SetFinder& f) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t db = r[PSP_A0], column = psp_s16(r[PSP_A1]), key = r[PSP_A2];
    const uint32_t table = psp_read32(db + f.table);
    const int32_t n = (int32_t)psp_read32(db + DB_SET_COUNT);
    uint32_t found = 0;
    if (table != 0) {
        // A miss answers n, the index of the zero record. With 3 records and an unknown key the
        // result is 3, which callers can still turn into a valid record address. Without a table
        // the answer is 0.
        found = (uint32_t)n;
        for (int32_t i = 0; i < n; ++i) {
            // The column counts 32-bit words, so column 1 compares the word at +4 of each record.
            if (psp_read32(table + f.stride * (uint32_t)i + 4u * column) == key) {
                found = (uint32_t)i;
                break;
            }
            psp_preempt_check();
        }
    }
    r[PSP_V0] = found;
    psp_return();
}

} // namespace

// Set-up: scans the folders of ids 0..999 and makes the tables for the
// ids found (and one zero record). A table that does not fit leaves an
// empty set: count 0 and no tables.
void psp_func_0008CAC4() {
    constexpr uint32_t fn = 0x0008CAC4;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0];
    r[PSP_SP] -= kSetupFrame;
    const uint32_t sp = r[PSP_SP];
    psp_write32(sp + kSetupRa, ra);
    bool ok = true;
    uint32_t count = 0;

    if (psp_read32(db + DB_SET_IDS) != 0 && free_field(db, DB_SET_IDS, fn, 1)) return;
    // The arena entered here is where the following allocations land. Each enter needs its leave,
    // or later allocations by other code would end up in the resident arena.
    if (psp_call_site(sys::HEAP_ENTER_ARENA, fn, 2, {sys::globals::HEAP, DT_RESIDENT_ARENA, 0, 0, 0})) return;
    if (alloc_zeroed(db, DB_SET_IDS, 2 * kIds, fn, 3, &ok)) return;
    if (psp_call_site(sys::HEAP_LEAVE_ARENA, fn, 5, {sys::globals::HEAP, 0, 0, 0, 0})) return;

    psp_write32(db + DB_SET_COUNT, 0);
    // When the id array did not fit, ok is false and the scan is skipped, as there is nowhere to
    // store the ids.
    for (uint32_t id = 0; ok && id < kIds; ++id) {
        if (psp_call_fn_site(psp_import_000E4838, fn, 6, {sp, 0, kFolderSize, 0, 0})) return;
        if (psp_call_site(crt::SPRINTF, fn, 7, {sp, kFolderFormat, id, 0, 0})) return;
        if (psp_call_site(files_manager::CHECK_DIRECTORY, fn, 8, {files_manager::globals::FILE_MANAGER, sp, 0, 0, 0}))
            return;
        if (psp_v0() == 1) {
            // Ids are appended without gaps: folders 0, 2 and 5 give the array 0, 2, 5 and a count
            // of 3. At most 1000 can be found, which is the array's length.
            psp_write16(ids_at(db, count), id);
            ++count;
            psp_write32(db + DB_SET_COUNT, count);
        }
        psp_preempt_check();
    }
    psp_write32(db + DB_SET_CURSOR, 0);

    if (free_field(db, DB_SET_T88, fn, 9)) return;
    if (free_field(db, DB_SET_T40, fn, 10)) return;
    if (psp_call_site(sys::HEAP_ENTER_ARENA, fn, 11, {sys::globals::HEAP, DT_RESIDENT_ARENA, 0, 0, 0})) return;
    for (uint32_t t = 0; t < 4; ++t) {
        const SetTable& table = kTables[t];
        if (t == 3) {
            // Sets the bits of all five lists, so the loader builds each of them. The release
            // relies on bit 0 being among them.
            if (psp_call_site(inlined::SET_FLAGS32, fn, 13 + 4 * t, {db + DB_SET_MASK, kAllLists, 1, 0, 0})) return;
        }
        if (t >= 2 && free_field(db, table.field, fn, 12 + 4 * t)) return;
        if (t == 2) psp_write16(db + DB_SET_LOADED, 0);
        bool fits = true;
        // One record more than there are ids: with 3 ids the first table takes 4 * 88 = 352 bytes,
        // and record 3 stays zero for failed searches. After one failure the remaining tables are
        // not tried.
        if (ok && alloc_zeroed(db, table.field, (count + 1) * table.stride, fn, 14 + 4 * t, &fits)) return;
        ok = ok && fits;
    }
    if (psp_call_site(sys::HEAP_LEAVE_ARENA, fn, 28, {sys::globals::HEAP, 0, 0, 0, 0})) return;

    if (!ok) {
        dt_guard(DT_GUARD_SETUP_ALLOC, "the archive record set does not fit in arena 0x600");
        static constexpr uint32_t kAll[5] = {DB_SET_IDS, DB_SET_T88, DB_SET_T40, DB_SET_T88B, DB_SET_LISTS};
        for (uint32_t k = 0; k < 5; ++k) {
            if (psp_read32(db + kAll[k]) != 0 && free_field(db, kAll[k], fn, 29)) return;
            psp_write32(db + kAll[k], 0);
        }
        // With the count at 0 the loader's first step finds nothing to open and goes straight to
        // FINISHED, so the caller needs no special case for a failed set-up.
        psp_write32(db + DB_SET_COUNT, 0);
        psp_write16(db + DB_SET_LOADED, 0);
    }

    psp_write8(files_manager::globals::FILE_MANAGER + files_manager::file_manager::ALT_ERROR_FLAG, 0);
    // The loader takes this flag as the verdict on the archive it is waiting for. Left set from
    // earlier file work, it would make the loader skip the first archive.
    psp_write8(files_manager::globals::FILE_MANAGER + files_manager::file_manager::MISSING_FLAG, 0);
    if (psp_call_site(inlined::PAIR_ARRAY_CLEAR, fn, 30, {db + DB_REFS, 0, 0, 0, 0})) return;
    if (psp_call_site(inlined::STEP1_SET, fn, 31, {db + DB_SET_STATE, 0, OPEN_NEXT, 0, 0})) return;

    r[PSP_RA] = psp_read32(sp + kSetupRa);
    r[PSP_SP] = sp + kSetupFrame;
    psp_return();
}

// Loader step: a1 = abort flag; v0 = 1 while loading goes on, 0 when done.
void psp_func_0008D584() {
    constexpr uint32_t fn = 0x0008D584;
    uint32_t* r = psp_cpu.gpr;
    // ra is kept in a local because the calls below replace the register; the ways out that follow
    // a call return through this copy.
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0], abort = r[PSP_A1];
    // The cases only choose the next state, and one call after the switch stores it. Each
    // transition has its own site number, while staying in a state leaves this value as it is.
    uint32_t next = 0xFFFFFFFFu; // state to set, none
    uint32_t result = 1;
    uint32_t site = 0;
    switch (psp_read32(db + DB_SET_STATE)) {
    case OPEN_NEXT: {
        const int32_t cursor = (int32_t)psp_read32(db + DB_SET_CURSOR);
        // The cursor walks the ids found by the set-up, and DB_SET_LOADED counts the records
        // stored. They drift apart by one for each archive skipped.
        if (cursor < (int32_t)psp_read32(db + DB_SET_COUNT) && abort == 0) {
            psp_set_arg_list({db, psp_read16(ids_at(db, (uint32_t)cursor)), 0, 0, 0});
            if (psp_call_fn_site(psp_func_0008CDF8, fn, 1)) return;
            next = WAIT_ARCHIVE, site = 2;
        } else {
            // Shrinks the count to the records really stored, so searches end there and the next
            // record, still zero, becomes the answer to a miss. With 5 folders and one skipped,
            // the count becomes 4.
            psp_write32(db + DB_SET_COUNT, psp_s16(psp_read16(db + DB_SET_LOADED)));
            next = FINISHED, site = 3, result = 0;
        }
        break;
    }
    case WAIT_ARCHIVE:
        if (psp_call_fn_site(psp_func_0008CF00, fn, 4, {db, 0, 0, 0, 0})) return;
        // The wait is finished before abort is looked at, so an abort takes effect only once the
        // archive is no longer pending.
        if (psp_v0() == 1) break;
        if (abort != 0) {
            if (psp_call_fn_site(psp_func_0008CF50, fn, 5, {db, 0, 0, 0, 0})) return;
            next = FINISHED, site = 6, result = 0;
        } else if (psp_read8(files_manager::globals::FILE_MANAGER + files_manager::file_manager::MISSING_FLAG) == 1) {
            if (psp_call_fn_site(psp_func_0008CF50, fn, 7, {db, 0, 0, 0, 0})) return;
            psp_write8(files_manager::globals::FILE_MANAGER + files_manager::file_manager::ALT_ERROR_FLAG, 0);
            psp_write8(files_manager::globals::FILE_MANAGER + files_manager::file_manager::MISSING_FLAG, 0);
            const uint32_t cursor = psp_read32(db + DB_SET_CURSOR);
            // Only the cursor moves on for a missing archive; the loaded count stays, so the next
            // good one takes the free record. The flags are cleared first so that it is not judged
            // by this one's failure.
            psp_write16(ids_at(db, cursor), 0);
            psp_write32(db + DB_SET_CURSOR, cursor + 1);
            next = OPEN_NEXT, site = 8;
        } else {
            if (psp_call_fn_site(psp_func_0008CFE4, fn, 9, {db, 0, 0, 0, 0})) return;
            next = WAIT_MEMBERS, site = 10;
        }
        break;
    case WAIT_MEMBERS:
        if (psp_call_fn_site(psp_func_0008D210, fn, 11, {db, 0, 0, 0, 0})) return;
        if (psp_v0() != 0) break;
        // Runs for stored and skipped archives alike, before the next one is opened through the
        // same slot.
        if (psp_call_fn_site(psp_func_0008CF50, fn, 12, {db, 0, 0, 0, 0})) return;
        if (abort != 0) next = FINISHED, site = 13, result = 0;
        else next = OPEN_NEXT, site = 14;
        break;
    case FINISHED:
        result = 0;
        break;
    default:
        break;
    }
    if (next != 0xFFFFFFFFu) {
        if (psp_call_site(inlined::STEP1_SET, fn, site, {db + DB_SET_STATE, 0, next, 0, 0})) return;
    }
    r[PSP_V0] = result;
    psp_return_to(ra);
}

// Opens the four member files of the archive in slot 0, in arena 0x8001.
void psp_func_0008CFE4() {
    constexpr uint32_t fn = 0x0008CFE4;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0];
    r[PSP_SP] -= kOpenFrame;
    const uint32_t sp = r[PSP_SP];
    psp_write32(sp + kOpenRa, ra);
    if (psp_call_site(sys::HEAP_ENTER_ARENA, fn, 1, {sys::globals::HEAP, DT_PLAY_ARENA, 0, 0, 0})) return;
    for (uint32_t k = 0; k < 4; ++k) {
        if (psp_call_fn_site(psp_import_000E4838, fn, 2 + 3 * k, {sp, 0, kMemberNameSize, 0, 0})) return;
        // The id comes from the first slot entry, and the name buffer is cleared beforehand for
        // each of the four members.
        psp_set_arg_list({sp, kMemberFormats[k], psp_read16(db + DB_SLOT_IDS), 0, 0});
        if (psp_call_site(crt::SPRINTF, fn, 3 + 3 * k)) return;
        psp_set_arg_list(
            {files_manager::globals::FILE_MANAGER, sp, psp_read32(db + DB_SLOT_KEYS), DT_CURRENT_ARENA, 0});
        if (psp_call_site(files_manager::OPEN_MEMBER, fn, 4 + 3 * k)) return;
        // The returned key is what the takeover polls and what psp_func_0008D144 closes, so it
        // must be stored for each member before the step goes on.
        psp_write32(db + kMemberKeys[k], psp_v0());
    }
    if (psp_call_site(sys::HEAP_LEAVE_ARENA, fn, 14, {sys::globals::HEAP, 0, 0, 0, 0})) return;
    r[PSP_RA] = psp_read32(sp + kOpenRa);
    r[PSP_SP] = sp + kOpenFrame;
    psp_return();
}

// Takes the members over: v0 = 1 while one is pending, 0 when the archive
// is done with (its record stored, or skipped for a missing member).
// Copies stop at each member's size; the rest of the record stays 0.
void psp_func_0008D210() {
    constexpr uint32_t fn = 0x0008D210;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0];
    uint32_t data[4], size[4];
    for (uint32_t k = 0; k < 4; ++k) {
        psp_set_arg_list({files_manager::globals::FILE_MANAGER, psp_read32(db + kMemberKeys[k]), 0, 0, 0});
        if (psp_call_site(files_manager::STATUS_NOTE_MISSING, fn, 1 + k)) return;
        // The first pending member ends the call with nothing copied. The next call polls again
        // from member 0, so the code below runs only when all four have finished.
        if (psp_v0() == 0) {
            r[PSP_V0] = 1;
            psp_return_to(ra);
            return;
        }
    }
    const uint32_t cursor = psp_read32(db + DB_SET_CURSOR);
    // One missing member drops the whole archive, even if the other three arrived; those are still
    // closed at the end.
    if (psp_read8(files_manager::globals::FILE_MANAGER + files_manager::file_manager::MISSING_FLAG) == 1) {
        psp_write8(files_manager::globals::FILE_MANAGER + files_manager::file_manager::ALT_ERROR_FLAG, 0);
        psp_write8(files_manager::globals::FILE_MANAGER + files_manager::file_manager::MISSING_FLAG, 0);
        psp_write16(ids_at(db, cursor), 0);
        psp_write32(db + DB_SET_CURSOR, cursor + 1);
    } else {
        // The record goes to the loaded count's index and not to the cursor's, which keeps the
        // tables packed when archives were skipped.
        const uint32_t i = psp_s16(psp_read16(db + DB_SET_LOADED));
        for (uint32_t k = 0; k < 4; ++k) {
            psp_set_arg_list({files_manager::globals::FILE_MANAGER, psp_read32(db + kMemberKeys[k]), 0, 0, 0});
            if (psp_call_site(files_manager::DATA, fn, 5 + 2 * k)) return;
            data[k] = psp_v0();
            psp_set_arg_list({files_manager::globals::FILE_MANAGER, psp_read32(db + kMemberKeys[k]), 0, 0, 0});
            if (psp_call_site(files_manager::SIZE, fn, 6 + 2 * k)) return;
            // A member without data counts as size 0, so the copies below take no bytes from a
            // null pointer.
            size[k] = data[k] != 0 ? psp_v0() : 0;
        }
        // Member k goes to record i of its table, at most `want` bytes.
        static constexpr uint32_t kField[4] = {DB_SET_T88, DB_SET_T40, DB_SET_T88B, DB_SET_LISTS};
        // The list member supplies just the first 22 bytes of its 44-byte entry; the pointers
        // behind them are filled in further down.
        static constexpr uint32_t kWant[4] = {88, 40, 88, 22};
        static constexpr uint32_t kStride[4] = {88, 40, 88, kListSize};
        for (uint32_t k = 0; k < 4; ++k) {
            uint32_t n = kWant[k];
            if (size[k] < n) {
                dt_guard(DT_GUARD_SHORT_MEMBER, "archive member shorter than its record");
                n = size[k];
            }
            psp_set_arg_list({psp_read32(db + kField[k]) + kStride[k] * i, data[k], n, 0, 0});
            if (psp_call_fn_site(psp_import_000E4840, fn, 13 + k)) return;
            if (k == 2) psp_write32(db + DB_SET_T88B_COPY, psp_read32(db + DB_SET_T88B));
        }

        const uint32_t entry = psp_read32(db + DB_SET_LISTS) + kListSize * i;
        const uint32_t mask = psp_read32(db + DB_SET_MASK);
        if (psp_call_site(sys::HEAP_ENTER_ARENA, fn, 17, {sys::globals::HEAP, DT_RESIDENT_ARENA, 0, 0, 0})) return;
        // All lists of a record share one block. A list with a stored count of 3 takes 3 * 2 + 2 =
        // 8 bytes, so even an empty one takes 2.
        uint32_t total = 0;
        for (uint32_t b = 0; b < kLists; ++b)
            if (mask & (1u << b)) total += psp_read16(entry + 4 + 4 * b) * 2 + 2;
        if (psp_call_site(sys::HEAP_ALLOC, fn, 18, {sys::globals::HEAP, total, 0, 0, 0})) return;
        uint32_t pos = psp_v0();
        if (pos == 0) dt_guard(DT_GUARD_LIST_ALLOC, "a record's list block does not fit in arena 0x600");
        for (uint32_t b = 0; b < kLists; ++b) {
            // Pointers start at 0, and stay so for lists outside the mask or when the block did
            // not fit. The record itself is stored all the same.
            psp_write32(entry + 24 + 4 * b, 0);
            if (!(mask & (1u << b)) || pos == 0) continue;
            const uint32_t len = psp_read16(entry + 4 + 4 * b) * 2 + 2;
            // The stored offset counts halfwords from the start of the member: 11 means byte 22,
            // directly behind the header copied above.
            const uint32_t from = 2 * psp_read16(entry + 2 + 4 * b);
            psp_write32(entry + 24 + 4 * b, pos);
            if (psp_call_fn_site(psp_import_000E4838, fn, 19, {pos, 0, len, 0, 0})) return;
            uint32_t n = len;
            // The offset is checked first because the subtraction is unsigned. With a member of 30
            // bytes, an offset of 22 and a length of 12, 8 bytes are copied and the last 4 stay
            // zero.
            if (from >= size[3]) n = 0;
            else if (size[3] - from < n) n = size[3] - from;
            if (n != len) dt_guard(DT_GUARD_SHORT_MEMBER, "archive list runs past its member");
            if (psp_call_fn_site(psp_import_000E4840, fn, 20, {pos, data[3] + from, n, 0, 0})) return;
            // Moves on by the full length even after a short copy, matching how the total was
            // added up, so the lists never overlap.
            pos += len;
        }
        if (psp_call_site(sys::HEAP_LEAVE_ARENA, fn, 21, {sys::globals::HEAP, 0, 0, 0, 0})) return;

        // Closes the gaps left by skipped archives so that id i belongs to record i. With ids 4,
        // 7, 9 and 7 missing, the cursor is 2 and i is 1: 9 moves to position 1 and position 2
        // becomes 0. When both are equal, clearing would wipe the id just loaded.
        if (cursor != i) {
            psp_write16(ids_at(db, i), psp_read16(ids_at(db, cursor)));
            psp_write16(ids_at(db, cursor), 0);
        }
        psp_write32(db + DB_SET_CURSOR, cursor + 1);
        psp_write16(db + DB_SET_LOADED, i + 1);
    }
    // The members may be closed only now, because the data pointers used above belong to these
    // requests.
    if (psp_call_fn_site(psp_func_0008D144, fn, 22, {db, 0, 0, 0, 0})) return;
    r[PSP_V0] = 0;
    psp_return_to(ra);
}

// Closes the member requests still listed and clears their keys.
void psp_func_0008D144() {
    constexpr uint32_t fn = 0x0008D144;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0];
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t key = psp_read32(db + kMemberKeys[k]);
        if (psp_call_site(files_manager::IS_LISTED, fn, 1 + 2 * k,
                          {files_manager::globals::FILE_MANAGER, key, 0, 0, 0}))
            return;
        // A key that the file manager no longer lists is not closed, only cleared, so this can run
        // on members in any state.
        if (psp_v0() != 0) {
            if (psp_call_site(files_manager::CLOSE, fn, 2 + 2 * k,
                              {files_manager::globals::FILE_MANAGER, key, 0, 0, 0}))
                return;
        }
        psp_write32(db + kMemberKeys[k], 0);
    }
    psp_return_to(ra);
}

// Release: the records' list blocks, then every table and the id list.
void psp_func_0008D8B0() {
    constexpr uint32_t fn = 0x0008D8B0;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0];
    const int32_t n = (int32_t)psp_read32(db + DB_SET_COUNT);
    const uint32_t lists = psp_read32(db + DB_SET_LISTS);
    for (int32_t i = 0; i < n && lists != 0; ++i) {
        // Only the pointer of list 0 is freed, since it is the start of the block that all five
        // lists share. This holds as long as bit 0 of the mask is set when the record is loaded.
        const uint32_t at = lists + kListSize * (uint32_t)i + 24;
        if (psp_call_site(sys::HEAP_DELETE, fn, 1, {sys::globals::HEAP, psp_read32(at), 0, 0, 0})) return;
        psp_write32(at, 0);
        psp_preempt_check();
    }
    // The lists table goes after the loop above, because it holds the pointers to the blocks. The
    // ids go last.
    static constexpr uint32_t kOrder[5] = {DB_SET_LISTS, DB_SET_T88B, DB_SET_T88, DB_SET_T40, DB_SET_IDS};
    for (uint32_t k = 0; k < 5; ++k)
        if (free_field(db, kOrder[k], fn, 2 + k)) return;
    psp_write32(db + DB_SET_COUNT, 0);
    psp_write32(db + DB_SET_CURSOR, 0);
    psp_return_to(ra);
}

// Both finders answer the count on a miss, and psp_func_0008DF04 depends on that to tell a miss
// from a hit.
void psp_func_0008DD5C() { find_set(kFind88); }
void psp_func_0008DDC0() { find_set(kFind40); }

// Query: a1 = column, a2 = key; fills status, index and both records;
// v0 = the index. Without tables nothing is read.
void psp_func_0008DE24() {
    constexpr uint32_t fn = 0x0008DE24;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0];
    const uint32_t column = psp_s16(r[PSP_A1]), key = r[PSP_A2];
    if (psp_read32(db + DB_SET_T88) == 0) {
        dt_guard(DT_GUARD_NO_TABLE, "archive record query before the set-up");
        psp_write32(db + DB_Q_STATUS, 0xFFFFFFFFu);
        psp_write32(db + DB_Q_INDEX, 0);
        psp_write32(db + DB_Q_REC88, 0);
        psp_write32(db + DB_Q_REC40, 0);
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    psp_write32(db + DB_Q_STATUS, 0);
    if (psp_call_fn_site(psp_func_0008DD5C, fn, 1, {db, column, key, 0, 0})) return;
    const uint32_t i = psp_v0();
    psp_write32(db + DB_Q_INDEX, i);
    // After a miss i is the count, so this points at the zero record. The caller gets a readable
    // record either way and must look at the status to know whether the key was found.
    const uint32_t rec = psp_read32(db + DB_SET_T88) + 88u * i;
    psp_write32(db + DB_Q_REC88, rec);
    // The second word of the 88-byte record is the key into column 0 of the 40-byte table, so the
    // two records are joined by value and need not share an index.
    if (psp_call_fn_site(psp_func_0008DDC0, fn, 2, {db, 0, psp_read32(rec + 4), 0, 0})) return;
    const uint32_t t40 = psp_read32(db + DB_SET_T40);
    psp_write32(db + DB_Q_REC40, t40 != 0 ? t40 + 40u * psp_v0() : 0);
    // The miss is recognised by a zero first word and not by the index, so a stored record whose
    // first word is 0 also reports -1.
    if (psp_read32(rec) == 0) psp_write32(db + DB_Q_STATUS, 0xFFFFFFFFu);
    r[PSP_V0] = i;
    psp_return_to(ra);
}

// Membership: v0 = 1 when some record has the key in that column.
void psp_func_0008DF04() {
    constexpr uint32_t fn = 0x0008DF04;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0];
    const uint32_t n = psp_read32(db + DB_SET_COUNT);
    if (n == 0) {
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    if (psp_call_fn_site(psp_func_0008DD5C, fn, 1, {db, psp_s16(r[PSP_A1]), r[PSP_A2], 0, 0})) return;
    // n was read before the search and is also the finder's answer for a miss, so any other index
    // means the key was found.
    r[PSP_V0] = psp_v0() != n ? 1 : 0;
    psp_return_to(ra);
}
