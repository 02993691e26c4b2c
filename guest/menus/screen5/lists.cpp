// The candidate lists of the three groups and six categories, and the group
// pick: the weighted random choice that resolves a list's random entry, and
// the panel that shows a group's pick or its hidden state.
#include "guest/menus/screen5/screen5.h"
#include "guest/data/commands/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"

namespace {

// PickEntry: u16 record index, s16 key (the level rank).
constexpr uint32_t kEntry = 4;
// The pick's frame: the ranked array at sp+0, the top array at sp+120.
constexpr uint32_t kPickFrame = 256, kRanked = 0, kTop = 120;

// The byte is signed and the division truncates toward zero: 45 gives 2, 100 gives 5, and -1 to
// -19 still give 0. A negative rank therefore needs a value of -20 or lower.
int32_t level_rank(uint32_t record) {
    return (int32_t)(int8_t)psp_read8(data_progress::globals::ITEM_VALUES + record) / 20;
}

// Each category is the half-open index range between two neighbouring bounds: 48 falls in category
// 0, 49 in category 1 and 93 in category 5.
uint32_t category_of(int32_t i) {
    static constexpr int32_t kFirst[MS5_CATEGORIES + 1] = {37, 49, 62, 73, 82, 87, 94};
    for (int32_t n = 0; n < MS5_CATEGORIES; ++n)
        if (i >= kFirst[n] && i < kFirst[n + 1]) return (uint32_t)n;
    // Indices below 37 and from 94 up belong to no category; the list builder compares with this
    // all-ones value before it uses the result as a list number.
    return 0xFFFFFFFFu;
}

// Appends a record index to list (g, n); a full list keeps its fifteen.
void append(uint32_t obj, uint32_t g, uint32_t n, uint32_t index) {
    const uint32_t at = ms5_count_at(obj, g, n);
    const uint32_t count = psp_read16(at);
    if (count >= (uint32_t)MS5_LIST_CAPACITY) {
        ms5_guard(MS5_GUARD_LIST_FULL, "a sixteenth candidate for one list");
        return;
    }
    // The old count is the position of the new element, so the count goes up only after the index
    // is stored. Duplicates are not looked for.
    psp_write16(ms5_list(obj, g, n) + 2 * count, index);
    psp_write16(at, count + 1);
}

} // namespace

// Only a1, the record index, is used; a0 is ignored, and the list builder passes 0 there.
void psp_func_000584D8() {
    psp_cpu.gpr[PSP_V0] = category_of((int32_t)psp_cpu.gpr[PSP_A1]);
    psp_return();
}

// Walks the records in ascending index and appends each to the lists it belongs to, so every list
// ends up in index order. The counts are not cleared here: they must be zero beforehand, or a
// second run would append the same indices again.
void psp_func_00058564() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], obj = r[PSP_A0];
    for (uint32_t i = MS5_FIRST_LISTED; (int32_t)i < (int32_t)psp_read32(data_tables::globals::T436_COUNT); ++i) {
        psp_set_args6(data_tables::globals::GAME_DATABASE, i);
        if (psp_call_site(data_tables::TABLE436_RECORD, MS5_BUILD_LISTS, 1)) return;
        const uint32_t rec = psp_v0();
        const int32_t group = (int32_t)psp_read32(rec + data_tables::table436_record::GROUP);
        // A record of group 0 is a candidate everywhere, so it goes into each category of each
        // group, with no unlock test here.
        if (group == 0) {
            for (uint32_t g = 0; g < (uint32_t)MS5_GROUPS; ++g)
                for (uint32_t n = 0; n < (uint32_t)MS5_CATEGORIES; ++n) append(obj, g, n, i);
        } else if (group >= 1 && group <= 3) {
            // Groups 1 to 3 map to list groups 0 to 2, and the index alone gives the category:
            // index 50 with group 2 lands in list (1, 1).
            psp_set_args6(0, i);
            if (psp_call_fn_site(psp_func_000584D8, MS5_BUILD_LISTS, 2)) return;
            const uint32_t n = psp_v0();
            bool listed = n != 0xFFFFFFFFu;
            // The progress flag is asked for only when the record says it needs unlocking; other
            // records are listed whatever their flag holds.
            if (listed && psp_read32(rec + data_tables::table436_record::NEEDS_UNLOCK) == 1) {
                psp_set_args6(data_progress::globals::PROGRESS_MODEL, (MS5_FLAG_BASE + i) & 0xFFFF);
                if (psp_call_site(data_progress::TEST_FLAG, MS5_BUILD_LISTS, 3)) return;
                listed = psp_v0() != 0;
            }
            if (listed) append(obj, (uint32_t)group - 1, n, i);
        }
        psp_preempt_check();
    }
    psp_return_to(ra);
}

// Recursive quicksort of the entries a2 to a3, both inclusive, by descending key. The range must
// hold at least one entry, and equal keys may change their order. For keys 3, 5, 1 the pivot is 5;
// the first swap gives 5, 3, 1, and only the right part, 1 to 2, is sorted again.
void psp_func_000587E4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], obj = r[PSP_A0], entries = r[PSP_A1];
    const int32_t low = (int32_t)r[PSP_A2], high = (int32_t)r[PSP_A3];
    auto key = [entries](int32_t k) { return (int32_t)(int16_t)psp_read16(entries + kEntry * (uint32_t)k + 2); };
    int32_t i = low, j = high;
    const int32_t pivot = key((low + high) / 2);
    // The scans need no bounds check: the pivot stops them in the first round and the entries just
    // swapped stop them later. That relies on the strict comparisons, which halt on a key equal to
    // the pivot.
    for (;;) {
        while (key(i) > pivot) { ++i; psp_preempt_check(); }
        while (key(j) < pivot) { --j; psp_preempt_check(); }
        if (i >= j) break;
        const uint32_t a = entries + kEntry * (uint32_t)i, b = entries + kEntry * (uint32_t)j;
        // The whole word is swapped, so a record index always travels with its key.
        const uint32_t t = psp_read32(a);
        psp_write32(a, psp_read32(b));
        psp_write32(b, t);
        ++i;
        --j;
        psp_preempt_check();
    }
    if (low < i - 1) {
        psp_set_args6(obj, entries, (uint32_t)low, (uint32_t)(i - 1));
        if (psp_call_fn_site(psp_func_000587E4, MS5_SORT, 1)) return;
    }
    if (j + 1 < high) {
        psp_set_args6(obj, entries, (uint32_t)(j + 1), (uint32_t)high);
        if (psp_call_fn_site(psp_func_000587E4, MS5_SORT, 2)) return;
    }
    psp_return_to(ra);
}

// Gathers the group's candidates from all categories, sorts them by rank and draws at random among
// those that share the highest rank; lower ranks are never drawn. v0 is the record index, or
// NO_ITEM when nothing qualifies.
void psp_func_0005898C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], obj = r[PSP_A0], g = psp_s16(r[PSP_A1]);
    r[PSP_SP] -= kPickFrame;
    const uint32_t sp = r[PSP_SP];
    auto leave = [&](uint32_t result) {
        r[PSP_SP] = sp + kPickFrame;
        r[PSP_V0] = result;
        psp_return_to(ra);
    };
    // One loop clears both arrays, as the top array starts right behind the thirty four-byte
    // ranked entries, at sp+120.
    for (uint32_t k = 0; k < 2 * (uint32_t)MS5_PICK_CAPACITY; ++k) psp_write32(sp + kRanked + kEntry * k, 0);
    int32_t n = 0;
    // An index listed in several categories is gathered once for each, so a group 0 record can
    // hold several places in the draw and is then more likely to come up.
    for (uint32_t c = 0; c < (uint32_t)MS5_CATEGORIES; ++c) {
        const int32_t count = (int32_t)(int16_t)psp_read16(ms5_count_at(obj, g, c));
        for (int32_t k = 0; k < count; ++k) {
            const uint32_t index = psp_read16(ms5_list(obj, g, c) + 2 * (uint32_t)k);
            // The random entry is itself a list member and must be skipped, or the pick could
            // resolve to the very placeholder it is meant to replace.
            if (index == data_progress::progress_model::NO_ITEM || index == MS5_RANDOM_ENTRY) continue;
            if (n >= MS5_PICK_CAPACITY) {
                ms5_guard(MS5_GUARD_PICK_FULL, "a candidate past the thirtieth of one pick");
                continue;
            }
            psp_write16(sp + kRanked + kEntry * (uint32_t)n, index);
            psp_write16(sp + kRanked + kEntry * (uint32_t)n + 2, (uint32_t)level_rank(index));
            ++n;
            psp_preempt_check();
        }
    }
    // This exit must come before the sort: with n = 0 the upper bound would be -1 and the sort
    // would read in front of the array.
    if (n == 0) {
        leave(data_progress::progress_model::NO_ITEM);
        return;
    }
    psp_set_args6(obj, sp + kRanked, 0, (uint32_t)(n - 1));
    if (psp_call_fn_site(psp_func_000587E4, MS5_PICK, 1)) return;
    // After the descending sort the first entry holds the highest rank. If that is negative, the
    // top array stays empty and the result is NO_ITEM.
    const int32_t top = (int32_t)(int16_t)psp_read16(sp + kRanked + 2);
    uint32_t m = 0;
    if (top >= 0) {
        for (int32_t k = 0; k < n; ++k) {
            // Read as one little-endian word, an entry has its index in the low half and its key
            // in the high half: 0x00040032 is index 50 with rank 4.
            const uint32_t e = psp_read32(sp + kRanked + kEntry * (uint32_t)k);
            if ((int32_t)(int16_t)(e >> 16) == top) psp_write32(sp + kTop + kEntry * m++, e);
        }
    }
    if (m == 0) {
        leave(data_progress::progress_model::NO_ITEM);
        return;
    }
    // A rejected candidate stays in the array and can be drawn again, so the attempt limit is what
    // ends the loop when none passes. The upper bound m - 1 is the last valid position.
    for (int32_t attempt = 0; attempt < MS5_PICK_ATTEMPTS; ++attempt) {
        psp_set_args6(sys::globals::RANDOM, 0, m - 1);
        if (psp_call_site(sys::RANDOM_RANGE, MS5_PICK, 2)) return;
        const uint32_t j = psp_v0();
        const uint32_t index = psp_read16(sp + kTop + kEntry * j);
        psp_set_args6(data_progress::globals::PROGRESS_MODEL, (MS5_FLAG_BASE + index) & 0xFFFF);
        if (psp_call_site(data_progress::TEST_FLAG, MS5_PICK, 3)) return;
        if (psp_v0() != 0) {
            psp_set_args6(0);
            if (psp_call_site(data_commands::MODE_IS_0_0_0, MS5_PICK, 4)) return;
            const uint32_t base = psp_v0();
            psp_set_args6(data_tables::globals::GAME_DATABASE, index);
            if (psp_call_site(data_tables::TABLE436_RECORD, MS5_PICK, 5)) return;
            const uint32_t rec = psp_v0();
            // The mode query picks which of the record's two eligibility words must be 1.
            if (psp_read32(rec +
                           (base != 0 ? data_tables::table436_record::ELIGIBLE_BASE
                                      : data_tables::table436_record::ELIGIBLE_OTHER)) == 1) {
                leave(index);
                return;
            }
        }
        psp_preempt_check();
    }
    leave(data_progress::progress_model::NO_ITEM);
}

// Mode 1 shows the group's pick, with the mark of its rank and its title; any other mode shows the
// hidden state, which is the sixth level element and the blank text.
void psp_func_00058C88() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], obj = r[PSP_A0], g = psp_s16(r[PSP_A1]), mode = r[PSP_A2];
    const uint32_t ui = psp_read32(obj + ui_screens::menu_screen::LAYERS),
                   page = psp_read32(obj + ui_screens::menu_screen::PAGE);
    const uint32_t levels = obj + SCR5_PANELS + PANEL_SIZE * g + PANEL_LEVELS;
    const uint32_t item = psp_s16(psp_read16(obj + SCR5_TITLE_ITEM + 2 * g));
    if (mode != 1) {
        psp_set_args6(ui, psp_s16(psp_read16(levels + 2 * 5)), 0);
        if (psp_call_site(ui_layers::RESTART_ELEMENT, MS5_SHOW, 1)) return;
        psp_set_args6(page, item, 5, MS5_BLANK_TEXT);
        if (psp_call_site(ui_screens::ITEM_TEXT_BY_STRING, MS5_SHOW, 2)) return;
        psp_return_to(ra);
        return;
    }
    uint32_t index = psp_read16(obj + SCR5_PICKED + 2 * g);
    if (index == MS5_RANDOM_ENTRY) {
        psp_set_args6(obj, g);
        if (psp_call_fn_site(psp_func_0005898C, MS5_SHOW, 3)) return;
        index = psp_v0() & 0xFFFF;
        // The resolved index replaces the random entry in the object, so later calls show the same
        // pick instead of drawing anew. A NO_ITEM result is stored in the same way.
        psp_write16(obj + SCR5_PICKED + 2 * g, index);
    }
    const int32_t q = (int32_t)(int8_t)level_rank(index);
    // The rank indexes the level elements directly, so one outside the marks is refused and
    // counted; the title is still set.
    if (q >= 0 && q < MS5_MARKS) {
        psp_set_args6(ui, psp_s16(psp_read16(levels + 2 * (uint32_t)q)), 0);
        if (psp_call_site(ui_layers::RESTART_ELEMENT, MS5_SHOW, 4)) return;
    } else {
        ms5_guard(MS5_GUARD_MARK, "a level rank with no mark");
    }
    psp_set_args6(data_tables::globals::GAME_DATABASE, index);
    if (psp_call_site(data_tables::TABLE436_RECORD, MS5_SHOW, 5)) return;
    const uint32_t rec = psp_v0();
    psp_set_args6(psp_read32(obj + ui_screens::menu_screen::PAGE), item, 5,
                  psp_read32(rec + data_tables::table436_record::TITLE));
    if (psp_call_site(ui_screens::ITEM_TEXT_BY_KEY, MS5_SHOW, 6)) return;
    psp_return_to(ra);
}
