// Per play: the name, name-pair and extra files of play-data slots 0 and 1
// (members of each slot's numbered archive), their lookups by id, and the
// queries on the archive record set's 88-byte table and 44-byte entries.
//
// Frame of the two opening steps: the 264-byte name buffer at +0, ra at +280.
#include "guest/data/tables/tables.h"
#include "guest/crt/exports.h"
#include "guest/files/manager/exports.h"

namespace {

constexpr uint32_t kNameFormat = 0xEE6BC, kPairFormat = 0xEE6DC, kExtraFormat = 0xEE6FC;
constexpr uint32_t kBuffer = 264, kSaveRa = 280, kFrame = 288;

// One member file of a slot: its key, data address, count, record size.
struct Member {
    uint32_t key, data, count, stride, format;
};
constexpr Member kName = {DB_NAME_KEY, DB_NAME_DATA, DB_NAME_COUNT, 26, kNameFormat};
constexpr Member kPair = {DB_PAIR_KEY, DB_PAIR_DATA, DB_PAIR_COUNT, 50, kPairFormat};

// A slot byte other than 0 and 1 would place the slot's fields past the
// record; the step is refused.
bool bad_slot(uint32_t k) {
    if (k <= 1) return false;
    dt_guard(DT_GUARD_PLAY_SLOT, "a per-play file slot other than 0 and 1");
    return true;
}

// Formats the member's name from the slot's number into the frame's buffer
// and opens it in the archive (mode 0 with `open`, the four-argument open
// otherwise); the key goes to `key_at`. True when an unwind passes.
bool open_member(uint32_t fn, uint32_t site, uint32_t db, uint32_t k, uint32_t archive, uint32_t format,
                 uint32_t open, uint32_t key_at) {
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    if (psp_call_fn_site(psp_import_000E4838, fn, site, {sp, 0, kBuffer, 0, 0})) return true;
    if (psp_call_site(crt::SPRINTF, fn, site + 1,
                      {sp, format, psp_read16(db + DB_SLOT_IDS + 2 * k), 0, 0})) return true;
    if (psp_call_site(open, fn, site + 2, {files_manager::globals::FILE_MANAGER, sp, archive, DT_CURRENT_ARENA, 0}))
        return true;
    psp_write32(db + key_at + 4 * k, psp_v0());
    return false;
}

uint32_t archive_of(uint32_t db, uint32_t a1, uint32_t k) {
    return a1 != 0 ? a1 : psp_read32(db + DB_SLOT_KEYS + 4 * k);
}

// Takes a member's data and count when it has none yet; a request that
// ended without data keeps the count 0 with the address.
bool take(uint32_t fn, uint32_t site, uint32_t db, uint32_t k, const Member& m) {
    if (psp_read32(db + m.data + 4 * k) != 0) return false;
    if (psp_call_site(files_manager::DATA, fn, site,
                      {files_manager::globals::FILE_MANAGER, psp_read32(db + m.key + 4 * k), 0, 0, 0}))
        return true;
    const uint32_t data = psp_v0();
    psp_write32(db + m.data + 4 * k, data);
    psp_set_arg_list({files_manager::globals::FILE_MANAGER, psp_read32(db + m.key + 4 * k), 0, 0, 0});
    if (psp_call_site(files_manager::SIZE, fn, site + 1)) return true;
    uint32_t n = psp_v0() / m.stride;
    if (data == 0 && (n & 0xFFFF) != 0) {
        dt_guard(DT_GUARD_EMPTY_REQUEST, "a per-play file finished without data");
        n = 0;
    }
    psp_write16(db + m.count + 2 * k, n);
    return false;
}

// The record of the first id match, else the first record. A slot whose
// data was not taken reads no record and answers as an empty table does.
uint32_t find(uint32_t db, uint32_t k, uint32_t id, const Member& m, uint32_t name_at) {
    const uint32_t n = psp_read16(db + m.count + 2 * k), base = psp_read32(db + m.data + 4 * k);
    if (base == 0) {
        if (n != 0) dt_guard(DT_GUARD_NO_TABLE, "a per-play file lookup before its data");
        return base + 2;
    }
    for (uint32_t i = 0; i < n; ++i) {
        if (psp_read16(base + m.stride * i) == id) return base + m.stride * i + name_at;
        psp_preempt_check();
    }
    return base + 2;
}

} // namespace

// Load step: a1 = archive key or 0, a2 = slot.
void psp_func_0008DF5C() {
    constexpr uint32_t fn = 0x0008DF5C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t db = r[PSP_A0], k = r[PSP_A2] & 0xFF;
    if (bad_slot(k)) return psp_return();
    const uint32_t archive = archive_of(db, r[PSP_A1], k);
    psp_frame_enter(kFrame, 0, 0, kSaveRa);
    uint32_t site = 1;
    for (const Member* m : {&kName, &kPair}) {
        if (psp_read32(db + m->data + 4 * k) == 0 && psp_read32(db + m->key + 4 * k) == 0)
            if (open_member(fn, site, db, k, archive, m->format, files_manager::OPEN_MEMBER, m->key)) return;
        site += 3;
    }
    psp_frame_leave(kFrame, 0, 0, kSaveRa);
    psp_return();
}

// Open of the extra file: as the load step.
void psp_func_0008E364() {
    constexpr uint32_t fn = 0x0008E364;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t db = r[PSP_A0], k = r[PSP_A2] & 0xFF;
    if (bad_slot(k)) return psp_return();
    const uint32_t archive = archive_of(db, r[PSP_A1], k);
    psp_frame_enter(kFrame, 0, 0, kSaveRa);
    if (psp_read32(db + DB_EXTRA_KEY + 4 * k) == 0)
        if (open_member(fn, 1, db, k, archive, kExtraFormat, files_manager::OPEN_MEMBER_SECOND_FORM,
                        DB_EXTRA_KEY)) return;
    psp_frame_leave(kFrame, 0, 0, kSaveRa);
    psp_return();
}

// Finish step: a1 = slot; 1 while either file loads.
void psp_func_0008E06C() {
    constexpr uint32_t fn = 0x0008E06C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0], k = r[PSP_A1] & 0xFF;
    if (bad_slot(k)) {
        r[PSP_V0] = 0;
        return psp_return();
    }
    for (uint32_t i = 0; i < 2; ++i) {
        psp_set_arg_list(
            {files_manager::globals::FILE_MANAGER, psp_read32(db + (i == 0 ? kName : kPair).key + 4 * k), 0, 0, 0});
        if (psp_call_site(files_manager::STATUS_NOTE_MISSING, fn, 1 + i)) return;
        if (psp_v0() == 0) {
            r[PSP_V0] = 1;
            return psp_return_to(ra);
        }
    }
    if (psp_read8(files_manager::globals::FILE_MANAGER + files_manager::file_manager::MISSING_FLAG) != 1) {
        if (take(fn, 3, db, k, kName)) return;
        if (take(fn, 5, db, k, kPair)) return;
    }
    r[PSP_V0] = 0;
    psp_return_to(ra);
}

// Poll of the extra file: a1 = slot; 1 while it loads.
void psp_func_0008E408() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0], k = r[PSP_A1] & 0xFF;
    psp_set_arg_list({files_manager::globals::FILE_MANAGER, psp_read32(db + DB_EXTRA_KEY + 4 * k), 0, 0, 0});
    if (psp_call_site(files_manager::STATUS_NOTE_MISSING, 0x0008E408, 1)) return;
    r[PSP_V0] = psp_v0() == 0 ? 1 : 0;
    psp_return_to(ra);
}

// Release of the name and name-pair files of both slots: each listed key
// is closed; keys and data addresses go to 0, the counts stay.
void psp_func_0008E1A0() {
    constexpr uint32_t fn = 0x0008E1A0;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0];
    uint32_t site = 1;
    for (const Member* m : {&kName, &kPair}) {
        for (uint32_t k = 0; k < 2; ++k, site += 2) {
            const uint32_t key_at = db + m->key + 4 * k;
            if (psp_call_site(files_manager::IS_LISTED, fn, site,
                              {files_manager::globals::FILE_MANAGER, psp_read32(key_at), 0, 0, 0}))
                return;
            if (psp_v0() == 1) {
                if (psp_call_site(files_manager::CLOSE, fn, site + 1,
                                  {files_manager::globals::FILE_MANAGER, psp_read32(key_at), 0, 0, 0}))
                    return;
            }
            psp_write32(key_at, 0);
            psp_write32(db + m->data + 4 * k, 0);
        }
    }
    psp_return_to(ra);
}

// Release of the extra files of both slots.
void psp_func_0008E454() {
    constexpr uint32_t fn = 0x0008E454;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0];
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t key_at = db + DB_EXTRA_KEY + 4 * k;
        if (psp_call_site(files_manager::IS_LISTED, fn, 1 + 2 * k,
                          {files_manager::globals::FILE_MANAGER, psp_read32(key_at), 0, 0, 0}))
            return;
        if (psp_v0() == 1) {
            if (psp_call_site(files_manager::CLOSE, fn, 2 + 2 * k,
                              {files_manager::globals::FILE_MANAGER, psp_read32(key_at), 0, 0, 0}))
                return;
        }
        psp_write32(key_at, 0);
    }
    psp_return_to(ra);
}

// Name of an id in slot a1's name file.
void psp_func_0008E284() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_V0] = find(r[PSP_A0], r[PSP_A1] & 0xFF, r[PSP_A2], kName, 2);
    psp_return();
}

// First (a3 = 0) or second name of an id in slot a1's name-pair file.
void psp_func_0008E2EC() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_V0] = find(r[PSP_A0], r[PSP_A1] & 0xFF, r[PSP_A2], kPair, r[PSP_A3] == 0 ? 2 : 26);
    psp_return();
}

void psp_func_0008E4EC() {
    psp_cpu.gpr[PSP_V0] = psp_read32(psp_cpu.gpr[PSP_A0] + DB_SET_RECORDS);
    psp_return();
}

void psp_func_0008E4F4() {
    psp_cpu.gpr[PSP_V0] = psp_s16(psp_read16(psp_cpu.gpr[PSP_A0] + DB_SET_RECORD_COUNT));
    psp_return();
}

// Column search: the first of records 0 to n-2 whose column a1 holds a2,
// else the last record, uncompared; the chosen record's address is kept.
void psp_func_0008E4FC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t db = r[PSP_A0], value = r[PSP_A2];
    const uint32_t base = psp_read32(db + DB_SET_RECORDS), column = psp_s16(r[PSP_A1]);
    const int32_t n = (int16_t)psp_read16(db + DB_SET_RECORD_COUNT);
    uint32_t index = 0;
    if (n > 1) {
        index = (uint32_t)n - 1;
        for (uint32_t i = 0; i + 1 < (uint32_t)n; ++i) {
            if (psp_read32(base + 88 * i + 4 * column) == value) {
                index = i;
                break;
            }
            psp_preempt_check();
        }
    }
    psp_write32(db + DB_SET_CHOSEN, base + 88 * index);
    r[PSP_V0] = index;
    psp_return();
}

namespace {

// The first of the 44-byte entries with the key, 0 when none has it.
uint32_t find_entry(uint32_t db, uint32_t key, bool low16) {
    const int32_t n = (int32_t)psp_read32(db + DB_SET_ENTRY_COUNT);
    uint32_t at = psp_read32(db + DB_SET_ENTRIES);
    if (low16) key &= 0xFFFF;
    for (int32_t i = 0; i < n; ++i, at += 44) {
        if (psp_read16(at) == key) return at;
        psp_preempt_check();
    }
    return 0;
}

} // namespace

void psp_func_0008E564() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t e = find_entry(r[PSP_A0], r[PSP_A1], true);
    r[PSP_V0] = e != 0 ? psp_read32(e + 0x18 + 4 * r[PSP_A2]) : 0;
    psp_return();
}

void psp_func_0008E5F0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t e = find_entry(r[PSP_A0], r[PSP_A1], true);
    r[PSP_V0] = e != 0 ? psp_read16(e + 0x04 + 4 * r[PSP_A2]) : 0;
    psp_return();
}

void psp_func_0008E5B0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t e = find_entry(r[PSP_A0], r[PSP_A1], false);
    r[PSP_V0] = e != 0 ? e + 0x18 : 0;
    psp_return();
}

DT_PLAY_DATA_PIECES(DT_PIECE)
