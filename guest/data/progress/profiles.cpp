// Profile slots and their entries: filing a step's result as the local
// player's best, counting and removing other players' profiles, the
// ranking sort of profile addresses with the rank list's comparator, and
// the table of players met in linked play.
#include "guest/data/progress/progress.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"

namespace {

constexpr uint32_t kClearGrade = 17;
// A table entry is 76 bytes: name at 0x00, data at 0x0E, value at 0x40, address at 0x42, flags at
// 0x48. An incoming record shares the name and data offsets but keeps its value at 0x4C, and its
// address arrives separately.
constexpr uint32_t kLinkedName = 0x00, kLinkedData = 0x0E, kLinkedValue = 0x40, kLinkedAddress = 0x42,
                   kLinkedFlags = 0x48, kIncomingValue = 0x4C;
constexpr uint32_t kNameBytes = 14, kDataBytes = 50, kAddressBytes = 6;
constexpr uint32_t kInUse = 1, kWritten = 2;

// Each key owns 7 entries of 8 bytes, 56 in all, counted from key 87. Key 90, entry 2 lies 56 * 3
// + 8 * 2 = 184 bytes into the table. A key below 87 would land in front of it, so callers must
// rule that out.
uint32_t extended_entry(uint32_t pm, uint32_t key, uint32_t e) {
    return pm + PM_EXTENDED_GROUPS + 56 * (key - LOCAL_KEYS) + 8 * e;
}

} // namespace

void psp_func_00090378() {
    psp_cpu.gpr[PSP_V0] = profile_slot(psp_cpu.gpr[PSP_A0], psp_cpu.gpr[PSP_A1]);
    psp_return();
}

// Finds the local profile by a call, then addresses group a1, entry a2 inside it. Both indexes are
// saved first, since the call uses the argument registers.
void psp_func_00090398() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], pm = r[PSP_A0], g = r[PSP_A1], e = r[PSP_A2];
    if (psp_call_site(data_tables::LOCAL_PROFILE, 0x00090398, 1, {pm, 0, 0, 0, 0})) return;
    r[PSP_V0] = profile_entry(psp_v0(), g, e);
    psp_return_to(ra);
}

void psp_func_000903D0() {
    psp_cpu.gpr[PSP_V0] = extended_entry(psp_cpu.gpr[PSP_A0], psp_cpu.gpr[PSP_A1], psp_cpu.gpr[PSP_A2]);
    psp_return();
}

// Copies one whole profile record from a1 over the start of the model's profile array.
void psp_func_000903FC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    psp_set_arg_list(
        {r[PSP_A0] + data_progress::progress_model::PROFILES, r[PSP_A1], data_progress::profile_record::SIZE, 0, 0});
    if (psp_call_fn_site(psp_import_000E4840, 0x000903FC, 1)) return;
    psp_return_to(ra);
}

// Files result a3 for key a1, entry a2: the best value when it is beaten
// (the local profile's with a ranking around the change), and the clear
// mark when it is raised. v0 = 1 for a new best.
void psp_func_00090424() {
    constexpr uint32_t fn = 0x00090424;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], pm = r[PSP_A0], key = r[PSP_A1], e = r[PSP_A2], rec = r[PSP_A3];
    uint32_t best = 0;
    // The signed comparison makes a negative key count as local, which takes it past the next test
    // and into the guard.
    const bool local = (int32_t)key < (int32_t)LOCAL_KEYS;
    // Keys 87 to 1086 are the extended ones; anything above is turned away quietly with v0 = 0,
    // without the guard's log.
    if (!local && key - LOCAL_KEYS >= EXTENDED_KEYS) {
        r[PSP_V0] = 0;
        return psp_return_to(ra);
    }
    if ((int32_t)key < 0 || e >= GROUP_ENTRIES) {
        pg_guard(PG_GUARD_ENTRY, "a result for a key or entry outside the group tables");
        r[PSP_V0] = 0;
        return psp_return_to(ra);
    }
    uint32_t entry;
    if (local) {
        if (psp_call_fn_site(psp_func_00090398, fn, 1, {pm, key, e, 0, 0})) return;
        entry = psp_v0();
    } else {
        entry = extended_entry(pm, key, e);
    }
    // Strictly greater and unsigned: an equal result neither rewrites the entry nor runs the
    // rankings.
    if (psp_read32(entry) < psp_read32(rec)) {
        if (local) {
            // Has to run while the old best is still in place, as the matching call below runs
            // once the new one is written.
            if (psp_call_site(data_tables::RANK_PROFILES_BEFORE, fn, 2, {pm, key, e, 0, 0})) return;
        }
        psp_write32(entry, psp_read32(rec));
        // Only the low 16 bits are kept: 70000 would be stored as 4464. The mark below compares
        // the full word.
        psp_write16(entry + 4, psp_read32(rec + 4) & 0xFFFF);
        if (local) {
            if (psp_call_site(data_tables::RANK_PROFILES_AFTER, fn, 3, {pm, key, e, 0, 0})) return;
        }
        best = 1;
    }
    uint32_t mark;
    // The tests go in order and the first match wins: a value under 17 at +8 gives 1, a positive
    // one at +10 gives 2, and then the word at +4 gives 4 if it equals the sum of the halfwords at
    // +12 and +14, otherwise 3.
    if ((int16_t)psp_read16(rec + 8) < (int32_t)kClearGrade)
        mark = 1;
    else if ((int16_t)psp_read16(rec + 10) > 0)
        mark = 2;
    else if (psp_read32(rec + 4) == psp_s16(psp_read16(rec + 12)) + psp_s16(psp_read16(rec + 14)))
        mark = 4;
    else
        mark = 3;
    // Independent of the best value: a result that misses the best can still raise the mark, and a
    // lower mark never replaces a higher one. A raised mark alone leaves v0 at 0.
    if (psp_read8(entry + 7) < mark) psp_write8(entry + 7, mark);
    r[PSP_V0] = best;
    psp_return_to(ra);
}

// Slots 1 to 30 with a name and a network address.
void psp_func_000905B4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], pm = r[PSP_A0];
    uint32_t count = 0;
    for (uint32_t s = 1; s < data_progress::profile_record::SLOTS; ++s) {
        const uint32_t slot = profile_slot(pm, s);
        if (psp_call_site(crt::WIDE_STRLEN, 0x000905F4, 1, {slot, 0, 0, 0, 0})) return;
        if (psp_v0() != 0) {
            bool address = false;
            // One non-zero byte among the six is enough, and the scan stops there.
            for (uint32_t b = 0; b < kAddressBytes && !address; ++b)
                address = psp_read8(slot + data_progress::profile_record::ADDRESS + b) != 0;
            if (address) ++count;
        }
        psp_preempt_check();
    }
    r[PSP_V0] = count;
    psp_return_to(ra);
}

// Removes slot a1: its entries cleared one by one between the rankings
// that mark the others' rank changes, the slots behind it moved down.
void psp_func_00090678() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], pm = r[PSP_A0], s = r[PSP_A1];
    // Slot 0 is left alone without a log; only slots 1 to 30 can be removed.
    if (s == 0) return psp_return_to(ra);
    if (s >= data_progress::profile_record::SLOTS) {
        pg_guard(PG_GUARD_SLOT, "the removal of a slot past the 31 profiles");
        return psp_return_to(ra);
    }
    // Makes 106 * 7 = 742 passes, each changing a single entry between its two rankings. This has
    // to finish before the slots move, because it addresses the profile by its old slot number.
    for (uint32_t g = 0; g < PROFILE_GROUPS; ++g) {
        for (uint32_t e = 0; e < GROUP_ENTRIES; ++e) {
            if (psp_call_site(data_tables::RANK_PROFILES_BEFORE, 0x000906CC, 1, {pm, g, e, 0, 0})) return;
            psp_set_arg_list({profile_entry(profile_slot(pm, s), g, e), 0, 8, 0, 0});
            if (psp_call_fn_site(psp_import_000E4838, 0x000906CC, 2)) return;
            if (psp_call_site(data_tables::RANK_PROFILES_AFTER, 0x000906CC, 3, {pm, g, e, 0, 0})) return;
            psp_preempt_check();
        }
    }
    // Going upwards, each slot is copied down before it is itself overwritten; downwards, the last
    // record would spread over the rest. Removing slot 30 skips this loop.
    for (uint32_t k = s; k < data_progress::profile_record::SLOTS - 1; ++k) {
        psp_set_arg_list({profile_slot(pm, k), profile_slot(pm, k + 1), data_progress::profile_record::SIZE, 0, 0});
        if (psp_call_fn_site(psp_import_000E4840, 0x00090754, 1)) return;
        psp_preempt_check();
    }
    // After the move slots 29 and 30 hold the same record, so the last one is zeroed. When slot 30
    // itself is removed, this wipes what is left of it.
    psp_set_arg_list(
        {profile_slot(pm, data_progress::profile_record::SLOTS - 1), 0, data_progress::profile_record::SIZE, 0, 0});
    if (psp_call_fn_site(psp_import_000E4838, 0x0009077C, 1)) return;
    if (psp_call_site(data_tables::CLEAR_RANK_LIST, 0x0009077C, 2, {pm, 0, 0, 0, 0})) return;
    psp_return_to(ra);
}

// ---- ranking sort ------------------------------------------------------------

// Sorts the profile addresses a1[a2..a3] by entry (t0, t1), highest first.
void psp_func_000907C0() {
    constexpr uint32_t fn = 0x000907C0;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], pm = r[PSP_A0], array = r[PSP_A1], g = r[PSP_T0], e = r[PSP_T1];
    // Both bounds are inclusive.
    const int32_t lo = (int32_t)r[PSP_A2], hi = (int32_t)r[PSP_A3];
    auto at = [array](int32_t i) { return array + 4 * (uint32_t)i; };
    auto key = [g, e](uint32_t p) { return psp_read32(p + data_progress::profile_record::GROUPS + 56 * g + 8 * e); };
    // Adding as unsigned avoids signed overflow in the sum.
    const int32_t mid = (int32_t)((uint32_t)lo + (uint32_t)hi) / 2;
    // Keeps the profile's address rather than its index, so swaps that move the pivot within the
    // array do not change the comparison value.
    const uint32_t pivot = psp_read32(at(mid));
    // The indexes are 16 bits wide, so the bounds must fit in a signed halfword.
    int16_t i = (int16_t)lo, j = (int16_t)hi;
    for (;;) {
        // Both scans stop on equal keys, so the pivot itself ends the first pass of each and
        // neither runs off the range. Keys 5, 9, 7 take pivot 9, swap to 9, 5, 7, and the right
        // part is then sorted to 9, 7, 5.
        while (key(pivot) < key(psp_read32(at(i)))) {
            i = (int16_t)(i + 1);
            psp_preempt_check();
        }
        while (key(psp_read32(at(j))) < key(pivot)) {
            j = (int16_t)(j - 1);
            psp_preempt_check();
        }
        if (i >= j) break;
        const uint32_t a = psp_read32(at(i)), b = psp_read32(at(j));
        psp_write32(at(i), b);
        psp_write32(at(j), a);
        i = (int16_t)(i + 1);
        j = (int16_t)(j - 1);
        psp_preempt_check();
    }
    // Parts of one element are skipped. If the indexes met on one element, its key equals the
    // pivot's and it belongs to neither part.
    if (lo < i - 1) {
        psp_set_arg_list({pm, array, (uint32_t)lo, (uint32_t)(i - 1), g});
        r[PSP_T1] = e;
        if (psp_call_fn_site(psp_func_000907C0, fn, 1)) return;
    }
    if (j + 1 < hi) {
        psp_set_arg_list({pm, array, (uint32_t)(j + 1), (uint32_t)hi, g});
        r[PSP_T1] = e;
        if (psp_call_fn_site(psp_func_000907C0, fn, 2)) return;
    }
    psp_return_to(ra);
}

// The rank list's comparator: best(a1) - best(a0), so higher values first.
void psp_func_00090318() {
    // Each argument points to a list element whose word at +4 is the address of an entry, with the
    // best value first in it. With 500 at a0 and 900 at a1 the result is 400, positive, so a1
    // sorts ahead. The sign is right while the values lie less than 0x80000000 apart.
    uint32_t* r = psp_cpu.gpr;
    r[PSP_V0] = psp_read32(psp_read32(r[PSP_A1] + 4)) - psp_read32(psp_read32(r[PSP_A0] + 4));
    psp_return();
}

// ---- linked-player table ------------------------------------------------------

// Files player record a1 under network address a2: v0 = 1 when it is in
// the table afterwards, 0 when the table was full.
void psp_func_000909D0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], pm = r[PSP_A0], rec = r[PSP_A1], address = r[PSP_A2];
    auto entry_at = [pm](uint32_t i) { return pm + PM_LINKED_PLAYERS + LINKED_PLAYER_SIZE * i; };
    // The table size, 19, stands for "none chosen" in both searches.
    uint32_t chosen = LINKED_PLAYERS;
    for (uint32_t i = 0; i < LINKED_PLAYERS && chosen == LINKED_PLAYERS; ++i) {
        bool same = true;
        for (uint32_t b = 0; b < kAddressBytes && same; ++b)
            same = psp_read8(entry_at(i) + kLinkedAddress + b) == psp_read8(address + b);
        if (same) chosen = i;
        psp_preempt_check();
    }
    // A known address keeps its entry. If name, data and value all match as well, nothing is
    // written; any difference rewrites that same entry.
    if (chosen != LINKED_PLAYERS) {
        const uint32_t ent = entry_at(chosen);
        if (psp_call_site(crt::MEMCMP, 0x00090A10, 1, {ent + kLinkedName, rec + kLinkedName, kNameBytes, 0, 0})) return;
        bool same = psp_v0() == 0;
        if (same) {
            psp_set_arg_list({ent + kLinkedData, rec + kLinkedData, kDataBytes, 0, 0});
            if (psp_call_site(crt::MEMCMP, 0x00090A10, 2)) return;
            same = psp_v0() == 0 && psp_read16(ent + kLinkedValue) == psp_read16(rec + kIncomingValue);
        }
        if (same) {
            r[PSP_V0] = 1;
            return psp_return_to(ra);
        }
    } else {
        // A new address takes the first entry whose in-use bit is clear; with none left the table
        // stays unchanged and v0 is 0.
        for (uint32_t i = 0; i < LINKED_PLAYERS && chosen == LINKED_PLAYERS; ++i) {
            if ((psp_read32(entry_at(i) + kLinkedFlags) & kInUse) == 0) chosen = i;
            else psp_preempt_check();
        }
        if (chosen == LINKED_PLAYERS) {
            r[PSP_V0] = 0;
            return psp_return_to(ra);
        }
    }
    const uint32_t ent = entry_at(chosen);
    struct Part {
        uint32_t to, from, n;
    };
    const Part clears[3] = {{kLinkedName, 0, kNameBytes}, {kLinkedData, 0, kDataBytes}, {kLinkedAddress, 0, kAddressBytes}};
    // Numbers the calls across both loops: 1 to 3 for the clears, 4 to 6 for the copies.
    uint32_t site = 1;
    for (const Part& c : clears) {
        if (psp_call_fn_site(psp_import_000E4838, 0x00090B1C, site++, {ent + c.to, 0, c.n, 0, 0})) return;
    }
    psp_write16(ent + kLinkedValue, 0);
    // The in-use bit stays off until the copies are done, so an early return among them leaves an
    // entry that a later search may still take as free.
    psp_write32(ent + kLinkedFlags, psp_read32(ent + kLinkedFlags) & ~kInUse);
    psp_write32(ent + kLinkedFlags, psp_read32(ent + kLinkedFlags) | kWritten);
    // The address comes from a2, not from the record.
    const Part copies[3] = {{kLinkedName, rec + kLinkedName, kNameBytes}, {kLinkedData, rec + kLinkedData, kDataBytes},
                            {kLinkedAddress, address, kAddressBytes}};
    for (const Part& c : copies) {
        if (psp_call_fn_site(psp_import_000E4840, 0x00090B1C, site++, {ent + c.to, c.from, c.n, 0, 0})) return;
    }
    psp_write32(ent + kLinkedFlags, psp_read32(ent + kLinkedFlags) | kInUse);
    psp_write16(ent + kLinkedValue, psp_read16(rec + kIncomingValue));
    psp_write32(ent + kLinkedFlags, psp_read32(ent + kLinkedFlags) | kWritten);
    r[PSP_V0] = 1;
    psp_return_to(ra);
}

// Defines a stub for each inner address, which passes that address to psp_unresumable_entry. Some
// of them, such as 0x00090A10 and 0x00090B1C, also name call sites above.
PG_PROFILE_PIECES(PG_PIECE)
