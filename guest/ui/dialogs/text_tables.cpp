// Text tables: a loaded file of keyed UTF-16 texts, its load through the
// file manager, its parse and its lookups.
#include "guest/ui/dialogs/dialogs.h"
#include "guest/crt/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

namespace {

// A count word followed by a word that is not 0 when the file's numbers need their bytes swapped.
constexpr uint32_t kHeaderBytes = 8;
constexpr uint32_t kMinRecordBytes = 6; // key and an empty text's end unit

// True when [at, at + n) lies inside [data, end).
bool inside(uint32_t at, uint64_t n, uint32_t data, uint64_t end) {
    // The sum is made in 64 bits so that it cannot wrap: 0xFFFFFFFE + 4 is 0x100000002 here and
    // fails the test, while in 32 bits it would be 2 and pass.
    return at >= data && (uint64_t)at + n <= end;
}

// True when a 0 unit lies at or after `at` before `end`.
bool text_ends_before(uint32_t at, uint64_t end) {
    // Only whole units are read. With 5 bytes left the units at 0 and 2 are looked at, and the odd
    // byte at 4 is not.
    for (uint64_t p = at; p + 2 <= end; p += 2) {
        if (psp_read16((uint32_t)p) == 0) return true;
        psp_preempt_check();
    }
    return false;
}

} // namespace

// Sets up an empty table. The loop clears each word from offset 0 up to and including
// TT_BYTE_ORDER, so a word field placed after that one would need its own store. The arena is then
// marked as none, and the table itself is returned.
void psp_func_00005C30() {
    const uint32_t t = psp_cpu.gpr[PSP_A0];
    for (uint32_t off = 0; off <= TT_BYTE_ORDER; off += 4) psp_write32(t + off, 0);
    psp_write16(t + TT_ARENA, UI_NO_ARENA);
    psp_cpu.gpr[PSP_V0] = t;
    psp_return();
}

// Destroys a table: the entries are freed, and with bit 0 of the flags the table's own memory as
// well. A table inside another object must be passed with that bit clear, as psp_func_00007880
// does with 2. The file data is not freed here; psp_func_00005CBC does that and has to run first.
// A null table is ignored.
void psp_func_00005C58() {
    constexpr uint32_t fn = 0x5C58;
    const uint32_t t = psp_cpu.gpr[PSP_A0], flags = psp_cpu.gpr[PSP_A1];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (t == 0) { psp_return(); return; }
    const uint32_t entries = psp_read32(t + TT_ENTRIES);
    if (entries != 0) {
        if (psp_call_site(sys::HEAP_DELETE, fn, 1, {sys::globals::HEAP, entries, 0, 0, 0})) return;
        psp_write32(t + TT_ENTRIES, 0);
    }
    if (flags & 1) {
        if (psp_call_site(sys::HEAP_DELETE, fn, 2, {sys::globals::HEAP, t, 0, 0, 0})) return;
    }
    psp_return_to(ra);
}

// Takes a table back to its unparsed state and frees entries and data. TT_PARSED guards it, so a
// second run does nothing. Texts handed out by the lookups point into the data freed here and must
// not be used afterwards. The request is left in place.
void psp_func_00005CBC() {
    constexpr uint32_t fn = 0x5CBC;
    const uint32_t t = psp_cpu.gpr[PSP_A0];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (psp_read32(t + TT_PARSED) == 0) { psp_return(); return; }
    psp_write32(t + TT_PARSED, 0);
    // The count drops to 0 before anything is freed, so a lookup made during the frees stops at
    // the count and does not read the old entries.
    psp_write32(t + TT_COUNT, 0);
    const uint32_t entries = psp_read32(t + TT_ENTRIES);
    if (entries != 0) {
        if (psp_call_site(sys::HEAP_DELETE, fn, 1, {sys::globals::HEAP, entries, 0, 0, 0})) return;
        psp_write32(t + TT_ENTRIES, 0);
    }
    // The data came from the file manager, but once parsing has stored it here the table is the
    // one to free it.
    const uint32_t data = psp_read32(t + TT_DATA);
    if (data != 0) {
        if (psp_call_site(sys::HEAP_DELETE, fn, 2, {sys::globals::HEAP, data, 0, 0, 0})) return;
        psp_write32(t + TT_DATA, 0);
    }
    psp_return_to(ra);
}

// Starts a load and returns the request; psp_func_00005E10 then has to be polled until it returns
// 0.
void psp_func_00005D40() {
    constexpr uint32_t fn = 0x5D40;
    const uint32_t t = psp_cpu.gpr[PSP_A0], name = psp_cpu.gpr[PSP_A1], archive = psp_cpu.gpr[PSP_A2];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    // The old contents must go first. With TT_PARSED still set, the poll would report the new load
    // as finished without ever reading its data.
    if (psp_call_fn_site(psp_func_00005CBC, fn, 1, {t, 0, 0, 0, 0})) return;
    const uint32_t arena = psp_read16(t + TT_ARENA);
    if (ui_enter(arena, fn, 2)) return;
    // Archive 0 means that the name is a path of its own; otherwise it names a member of that
    // archive.
    if (archive != 0) {
        if (psp_call_site(files_manager::OPEN_MEMBER, fn, 3,
                          {files_manager::globals::FILE_MANAGER, name, archive, arena, 0}))
            return;
    } else {
        if (psp_call_site(files_manager::OPEN_PATH, fn, 4, {files_manager::globals::FILE_MANAGER, name, arena, 0, 0}))
            return;
    }
    psp_write32(t + TT_REQUEST, psp_v0());
    if (ui_leave_arena(arena, fn, 5)) return;
    // Read back from the table because leaving the arena may have changed v0.
    psp_cpu.gpr[PSP_V0] = psp_read32(t + TT_REQUEST);
    psp_return_to(ra);
}

// Poll and parse. The records are read only inside the request's data, as
// long as its size says: a count past them, or one whose entry table would
// wrap, is cut to the records there, and a record whose text has no end
// unit inside the data ends the table before it.
void psp_func_00005E10() {
    // Returns 1 while the file is still loading and 0 once there is nothing more to wait for. A
    // failed load also gives 0, so the result does not tell success from failure; the table is
    // then simply empty or shorter.
    constexpr uint32_t fn = 0x5E10;
    const uint32_t t = psp_cpu.gpr[PSP_A0];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (psp_call_site(files_manager::STATUS_OR_READY, fn, 1,
                      {files_manager::globals::FILE_MANAGER, psp_read32(t + TT_REQUEST), 0, 0, 0}))
        return;
    if (psp_v0() == 0) {
        psp_cpu.gpr[PSP_V0] = 1;
        psp_return_to(ra);
        return;
    }
    // Later polls stop here, which keeps the entries from being built twice.
    if (psp_read32(t + TT_PARSED) != 0) {
        psp_cpu.gpr[PSP_V0] = 0;
        psp_return_to(ra);
        return;
    }
    if (psp_call_site(files_manager::DATA, fn, 2,
                      {files_manager::globals::FILE_MANAGER, psp_read32(t + TT_REQUEST), 0, 0, 0}))
        return;
    const uint32_t data = psp_v0();
    if (data == 0) {
        // The request is gone: an empty table, and nothing left to wait for.
        ui_guard(UI_GUARD_TABLE_GONE, "a text table's request has no data");
        // TT_PARSED stays 0 on this path, so a later reset finds nothing to free.
        psp_write32(t + TT_COUNT, 0);
        psp_cpu.gpr[PSP_V0] = 0;
        psp_return_to(ra);
        return;
    }
    psp_write32(t + TT_DATA, data);
    psp_write32(t + TT_PARSED, data);
    if (psp_call_site(files_manager::SIZE, fn, 3,
                      {files_manager::globals::FILE_MANAGER, psp_read32(t + TT_REQUEST), 0, 0, 0}))
        return;
    // Held in 64 bits so that data lying near the top of the address range cannot make the end
    // wrap below its start.
    const uint64_t end = (uint64_t)data + psp_v0();
    uint32_t count = 0, order = 0;
    if (inside(data, kHeaderBytes, data, end)) {
        const uint32_t second = psp_read32(data + 4);
        // A second word other than 0 says that the numbers are stored high byte first. The bytes
        // 00 00 00 03 are then read as 0x03000000 and swapped to a count of 3. Otherwise the count
        // is taken as read and the order stays 0.
        if (second != 0) {
            if (psp_call_site(inlined::BYTE_SWAP32_A, fn, 4, {psp_read32(data), 0, 0, 0, 0})) return;
            count = psp_v0();
            if (psp_call_site(inlined::BYTE_SWAP32_A, fn, 5, {second, 0, 0, 0, 0})) return;
            order = psp_v0();
        } else {
            count = psp_read32(data);
        }
    } else {
        ui_guard(UI_GUARD_TABLE_DATA, "a text table shorter than its header");
    }
    // The most records the data could hold. With 32 bytes it is (32 - 8) / 6 = 4, so a header that
    // claims 10 is cut to 4. The comparison comes first because the subtraction is unsigned and
    // would turn huge for data shorter than the header.
    const uint32_t room = end >= (uint64_t)data + kHeaderBytes ? (uint32_t)((end - data - kHeaderBytes) / kMinRecordBytes) : 0;
    if (count > room) {
        ui_guard(UI_GUARD_TABLE_DATA, "a text table's count passes its data");
        count = room;
    }
    psp_write32(t + TT_COUNT, count);
    psp_write32(t + TT_BYTE_ORDER, order);
    const uint32_t arena = psp_read16(t + TT_ARENA);
    if (ui_enter(arena, fn, 6)) return;
    if (psp_read32(t + TT_ENTRIES) == 0) {
        // Each entry takes 8 bytes: the key, then the address of its text.
        if (psp_call_site(sys::HEAP_ALLOC, fn, 7, {sys::globals::HEAP, count * 8, 0, 0, 0})) return;
        psp_write32(t + TT_ENTRIES, psp_v0());
    }
    if (ui_leave_arena(arena, fn, 8)) return;
    const uint32_t entries = psp_read32(t + TT_ENTRIES);
    // A null entry table matters only when there are records to store. The count is then set to 0,
    // which keeps the lookups from reading through the null pointer.
    if (entries == 0 && count != 0) {
        ui_guard(UI_GUARD_TABLE_ALLOC, "a text table's entries did not fit");
        psp_write32(t + TT_COUNT, 0);
        count = 0;
    }
    if (count == 0) {
        psp_cpu.gpr[PSP_V0] = 0;
        psp_return_to(ra);
        return;
    }
    // The record loop.
    uint32_t cursor = data + kHeaderBytes;
    for (uint32_t i = 0; i < count; ++i) {
        // Both tests come before any read of the record. The length call below is given no limit,
        // so it may run only once an end unit is known to lie inside the data.
        if (!inside(cursor, 4, data, end) || !text_ends_before(cursor + 4, end)) {
            ui_guard(UI_GUARD_TABLE_DATA, "a text table record passes its data");
            // The records before this one stay usable: a fault at i = 3 leaves a count of 3, with
            // entries 0 to 2 filled.
            psp_write32(t + TT_COUNT, i);
            break;
        }
        // Read as two halves because a record is aligned only to 2 bytes. After a first text of
        // two units, which takes 4 + 4 + 2 = 10 bytes, the next key lies at data + 18.
        uint32_t key = psp_read16(cursor) + (psp_read16(cursor + 2) << 16);
        cursor += 4;
        // The same test on the raw header word that chose the swap of the count. Only the key is
        // swapped; the text units stay as they are in the file.
        if (psp_read32(data + 4) != 0) {
            if (psp_call_site(inlined::BYTE_SWAP32_B, fn, 9, {key, 0, 0, 0, 0})) return;
            key = psp_v0();
        }
        psp_write32(entries + 8 * i, key);
        // The entry points at the text inside the file data, with no copy made, so the data must
        // live as long as the entries.
        psp_write32(entries + 8 * i + 4, cursor);
        if (psp_call_site(crt::WIDE_STRLEN, fn, 10, {cursor, 0, 0, 0, 0})) return;
        // Steps over the text and its end unit: three units give 2 * 3 + 2 = 8 bytes.
        cursor += 2 * psp_v0() + 2;
        psp_preempt_check();
    }
    psp_cpu.gpr[PSP_V0] = 0;
    psp_return_to(ra);
}
UI_PIECE(00005F40)

void psp_func_000061E8() {
    const uint32_t t = psp_cpu.gpr[PSP_A0], index = psp_cpu.gpr[PSP_A1];
    // Text by position, with the address in the second word of the entry. The index is not
    // compared with the count here, so it must already be below TT_COUNT.
    psp_cpu.gpr[PSP_V0] = psp_read32(psp_read32(t + TT_ENTRIES) + 8 * index + 4);
    psp_return();
}

// Looks up a text by key and returns 0 if there is none. An empty table is answered before the
// entries are touched, since they may be null. Otherwise the search is entered directly with first
// index 0 and returns to this function's caller by itself.
void psp_func_000061FC() {
    const uint32_t t = psp_cpu.gpr[PSP_A0];
    const uint32_t count = psp_read32(t + TT_COUNT);
    if (count == 0) {
        psp_cpu.gpr[PSP_V0] = 0;
        psp_return();
        return;
    }
    psp_set_arg_list({psp_read32(t + TT_ENTRIES), psp_cpu.gpr[PSP_A1], count, 0, 0});
    psp_func_00006214();
}

// The key search: a0 entry table, a1 key, a2 count, a3 first index.
void psp_func_00006214() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t entries = r[PSP_A0], key = r[PSP_A1], count = r[PSP_A2];
    // A plain walk in file order, so the first of several equal keys wins. The comparison is
    // signed: a count with its top bit set gives no pass at all.
    for (uint32_t i = r[PSP_A3]; (int32_t)i < (int32_t)count; ++i) {
        if (psp_read32(entries + 8 * i) == key) {
            r[PSP_V0] = psp_read32(entries + 8 * i + 4);
            psp_return();
            return;
        }
        psp_preempt_check();
    }
    r[PSP_V0] = 0;
    psp_return();
}
