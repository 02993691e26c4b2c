// Numbered archives kept open for the game: two slots (the record-set
// loader and the play read through them) and up to 16 shared, counted
// references (the menus' list sources). A request is named by its key,
// the name hash of the archive's name.
#include "guest/data/tables/tables.h"
#include "guest/crt/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

namespace {

constexpr uint32_t kArchiveFormat = 0xEE62C;
constexpr uint32_t kNameSize = 32;
constexpr uint32_t kRefRoom = 16;
constexpr uint32_t kRefSize = 8;

// The archive's name for `id` into the zeroed 32-byte buffer at `buf`;
// two call sites of `fn` from `site` on. True when an unwind passes.
bool archive_name(uint32_t buf, uint32_t id, uint32_t fn, uint32_t site) {
    if (psp_call_fn_site(psp_import_000E4838, fn, site, {buf, 0, kNameSize, 0, 0})) return true;
    return psp_call_site(crt::SPRINTF, fn, site + 1, {buf, kArchiveFormat, id, id, 0});
}

uint32_t slot_key_field(uint32_t slot) { return DB_SLOT_KEYS + 4 * slot; }
uint32_t slot_id_field(uint32_t slot) { return DB_SLOT_IDS + 2 * slot; }

// The key a slot routine names: a1, or the slot's own when a1 is 0.
uint32_t slot_key(uint32_t db, uint32_t key, uint32_t slot) {
    return key != 0 ? key : psp_read32(db + slot_key_field(slot));
}

// Open slot frame: the name at +0, ra at +44.
constexpr uint32_t kSlotFrame = 48;
constexpr uint32_t kSlotRa = 44;

// Acquire frame: the name at +0, the found index at +32, the new entry at
// +36, ra at +44.
constexpr uint32_t kRefFrame = 48;
constexpr uint32_t kRefIndex = 32;
constexpr uint32_t kRefEntry = 36;
constexpr uint32_t kRefRa = 44;

// Release frame: the found index at +0, ra at +12.
constexpr uint32_t kRelFrame = 16;
constexpr uint32_t kRelIndex = 0;
constexpr uint32_t kRelRa = 12;

} // namespace

// Open slot: a1 = archive id, a2 = slot; v0 = the slot's request key.
// Slot 1 shares slot 0's request for the same id.
void psp_func_0008CDF8() {
    constexpr uint32_t fn = 0x0008CDF8;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0], id = r[PSP_A1] & 0xFFFF, slot = r[PSP_A2] & 0xFF;
    if (slot > 1) {
        dt_guard(DT_GUARD_SLOT, "archive slot other than 0 and 1");
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    r[PSP_SP] -= kSlotFrame;
    const uint32_t sp = r[PSP_SP];
    psp_write32(sp + kSlotRa, ra);
    if (archive_name(sp, id, fn, 1)) return;
    uint32_t key = psp_read32(db + DB_SLOT_KEYS);
    if (key != 0 && slot == 1 && psp_read16(db + DB_SLOT_IDS) == id) {
        psp_write32(db + slot_key_field(1), key);
        psp_write16(db + slot_id_field(1), id);
    } else {
        if (psp_call_site(sys::HEAP_ENTER_ARENA, fn, 3, {sys::globals::HEAP, DT_PLAY_ARENA, 0, 0, 0})) return;
        if (psp_call_site(files_manager::OPEN_ARCHIVE_SECOND_FORM, fn, 4,
                          {files_manager::globals::FILE_MANAGER, sp, DT_CURRENT_ARENA, 0, 0}))
            return;
        key = psp_v0();
        psp_write32(db + slot_key_field(slot), key);
        psp_write16(db + slot_id_field(slot), id);
        if (psp_call_site(sys::HEAP_LEAVE_ARENA, fn, 5, {sys::globals::HEAP, 0, 0, 0, 0})) return;
    }
    r[PSP_V0] = key;
    r[PSP_RA] = psp_read32(sp + kSlotRa);
    r[PSP_SP] = sp + kSlotFrame;
    psp_return();
}

// Slot pending: a1 = key or 0, a2 = slot; v0 = 1 while the request loads.
void psp_func_0008CF00() {
    constexpr uint32_t fn = 0x0008CF00;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0];
    const uint32_t key = slot_key(db, r[PSP_A1], r[PSP_A2] & 0xFF);
    if (psp_call_site(files_manager::STATUS_NOTE_MISSING, fn, 1, {files_manager::globals::FILE_MANAGER, key, 0, 0, 0}))
        return;
    r[PSP_V0] = psp_v0() == 0 ? 1 : 0;
    psp_return_to(ra);
}

// Close slot: a1 = key or 0, a2 = slot; the slot is empty afterwards.
void psp_func_0008CF50() {
    constexpr uint32_t fn = 0x0008CF50;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0], slot = r[PSP_A2] & 0xFF;
    if (slot > 1) {
        dt_guard(DT_GUARD_SLOT, "archive slot other than 0 and 1");
        psp_return();
        return;
    }
    const uint32_t key = slot_key(db, r[PSP_A1], slot);
    if (psp_call_site(files_manager::IS_LISTED, fn, 1, {files_manager::globals::FILE_MANAGER, key, 0, 0, 0})) return;
    if (psp_v0() != 0) {
        if (psp_call_site(files_manager::CLOSE, fn, 2, {files_manager::globals::FILE_MANAGER, key, 0, 0, 0})) return;
    }
    psp_write32(db + slot_key_field(slot), 0);
    psp_write16(db + slot_id_field(slot), 0);
    psp_return_to(ra);
}

void psp_func_0008D850() {
    constexpr uint32_t fn = 0x0008D850;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0];
    for (uint32_t slot = 0; slot < 2; ++slot) {
        if (psp_read32(db + slot_key_field(slot)) == 0) continue;
        if (psp_call_fn_site(psp_func_0008CF50, fn, 1 + slot, {db, 0, slot, 0, 0})) return;
    }
    psp_return_to(ra);
}

// Find reference: a1 = key, a2 = where the index goes; v0 = 1 when found.
void psp_func_0008D9EC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t db = r[PSP_A0], key = r[PSP_A1];
    const int32_t n = (int32_t)psp_read32(db + DB_REF_COUNT);
    r[PSP_V0] = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (psp_read32(db + DB_REFS + kRefSize * (uint32_t)i) == key) {
            psp_write32(r[PSP_A2], (uint32_t)i);
            r[PSP_V0] = 1;
            break;
        }
        psp_preempt_check();
    }
    psp_return();
}

// Acquire reference: a1 = archive id; v0 = the archive's request key.
void psp_func_0008DA2C() {
    constexpr uint32_t fn = 0x0008DA2C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0], id = r[PSP_A1] & 0xFFFF;
    r[PSP_SP] -= kRefFrame;
    const uint32_t sp = r[PSP_SP];
    psp_write32(sp + kRefRa, ra);
    if (archive_name(sp, id, fn, 1)) return;
    if (psp_call_site(sys::NAME_HASH, fn, 3, {sp, 0xFFFFFFFFu, 0, 0, 0})) return;
    const uint32_t hash = psp_v0();
    if (psp_call_fn_site(psp_func_0008D9EC, fn, 4, {db, hash, sp + kRefIndex, 0, 0})) return;
    uint32_t key = 0;
    if (psp_v0() != 0) {
        const uint32_t e = db + DB_REFS + kRefSize * psp_read32(sp + kRefIndex);
        psp_write16(e + 6, psp_read16(e + 6) + 1);
        key = psp_read32(e);
    } else if (psp_read32(db + DB_REF_COUNT) >= kRefRoom) {
        // No room: no request either, so the matching release finds nothing.
        dt_guard(DT_GUARD_REFS_FULL, "a 17th shared archive reference");
    } else {
        if (psp_call_site(sys::HEAP_ENTER_ARENA, fn, 5, {sys::globals::HEAP, DT_PLAY_ARENA, 0, 0, 0})) return;
        if (psp_call_site(files_manager::OPEN_ARCHIVE_SECOND_FORM, fn, 6,
                          {files_manager::globals::FILE_MANAGER, sp, DT_CURRENT_ARENA, 0, 0}))
            return;
        key = psp_v0();
        if (psp_call_site(sys::HEAP_LEAVE_ARENA, fn, 7, {sys::globals::HEAP, 0, 0, 0, 0})) return;
        psp_write32(sp + kRefEntry, key);
        psp_write16(sp + kRefEntry + 4, id);
        psp_write16(sp + kRefEntry + 6, 1);
        if (psp_call_site(inlined::PAIR_ARRAY_PUSH, fn, 8, {db + DB_REFS, sp + kRefEntry, 0, 0, 0})) return;
    }
    r[PSP_V0] = key;
    r[PSP_RA] = psp_read32(sp + kRefRa);
    r[PSP_SP] = sp + kRefFrame;
    psp_return();
}

// Reference pending: a1 = key, or 0 for any reference.
void psp_func_0008DB48() {
    constexpr uint32_t fn = 0x0008DB48;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0], key = r[PSP_A1];
    uint32_t pending = 0;
    if (key != 0) {
        if (psp_call_site(files_manager::STATUS_NOTE_MISSING, fn, 1,
                          {files_manager::globals::FILE_MANAGER, key, 0, 0, 0}))
            return;
        pending = psp_v0() == 0 ? 1 : 0;
    } else {
        const int32_t n = (int32_t)psp_read32(db + DB_REF_COUNT);
        for (int32_t i = 0; i < n && !pending; ++i) {
            psp_set_arg_list(
                {files_manager::globals::FILE_MANAGER, psp_read32(db + DB_REFS + kRefSize * (uint32_t)i), 0, 0, 0});
            if (psp_call_site(files_manager::STATUS_NOTE_MISSING, fn, 2)) return;
            pending = psp_v0() == 0 ? 1 : 0;
            psp_preempt_check();
        }
    }
    r[PSP_V0] = pending;
    psp_return_to(ra);
}

// Release reference: a1 = key; the last release closes the archive and
// moves the last entry into the freed place.
void psp_func_0008DC28() {
    constexpr uint32_t fn = 0x0008DC28;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0], key = r[PSP_A1];
    r[PSP_SP] -= kRelFrame;
    const uint32_t sp = r[PSP_SP];
    psp_write32(sp + kRelRa, ra);
    if (psp_call_fn_site(psp_func_0008D9EC, fn, 1, {db, key, sp + kRelIndex, 0, 0})) return;
    if (psp_v0() != 0) {
        const uint32_t index = psp_read32(sp + kRelIndex);
        const uint32_t e = db + DB_REFS + kRefSize * index;
        const uint32_t left = (psp_read16(e + 6) - 1) & 0xFFFF;
        psp_write16(e + 6, left);
        if ((int16_t)left <= 0) {
            if (psp_call_site(files_manager::IS_LISTED, fn, 2, {files_manager::globals::FILE_MANAGER, key, 0, 0, 0}))
                return;
            if (psp_v0() != 0) {
                if (psp_call_site(files_manager::CLOSE, fn, 3, {files_manager::globals::FILE_MANAGER, key, 0, 0, 0}))
                    return;
            }
            if (psp_call_site(inlined::PAIR_ARRAY_REMOVE, fn, 4, {db + DB_REFS, index, 0, 0, 0})) return;
        }
    }
    r[PSP_RA] = psp_read32(sp + kRelRa);
    r[PSP_SP] = sp + kRelFrame;
    psp_return();
}

// Release all: closes every referenced request, whatever its count.
void psp_func_0008DCCC() {
    constexpr uint32_t fn = 0x0008DCCC;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0];
    const int32_t n = (int32_t)psp_read32(db + DB_REF_COUNT);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t key = psp_read32(db + DB_REFS + kRefSize * (uint32_t)i);
        if (psp_call_site(files_manager::IS_LISTED, fn, 1, {files_manager::globals::FILE_MANAGER, key, 0, 0, 0}))
            return;
        if (psp_v0() != 0) {
            if (psp_call_site(files_manager::CLOSE, fn, 2, {files_manager::globals::FILE_MANAGER, key, 0, 0, 0}))
                return;
        }
        psp_preempt_check();
    }
    psp_write32(db + DB_REF_COUNT, 0);
    psp_return_to(ra);
}
