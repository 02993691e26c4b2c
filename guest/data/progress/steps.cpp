// The flow controller's construction, reset and destruction with its step
// score table, the step index, the link-handler installation, the item
// value update after a flow step, the step summary and standings, the
// step score conversion and the item-number lookup by name hash.
//
// Lookup frame: the 20-byte name buffer at +0, ra at +28.
#include "guest/data/progress/progress.h"
#include "guest/crt/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

namespace {

// Keeps the scores of a four-step flow. The controller record is zeroed on construction and
// carries its step score table inside itself; the summary function fills one record of such a
// table from the progress model's globals. The standings function works on the step block's player
// results instead, adds bonuses and files ranks in the progress model. The item update reads the
// local slot's rank from there, so it sees the current step's rank only if the standings ran
// first. Calls return true when an unwind passes, and the calling function then returns at once
// with its remaining writes not done.
constexpr uint32_t kStepBlocks = data_progress::globals::PROGRESS_MODEL + PM_STEP_BLOCKS;
constexpr uint32_t kRecordCount = GAME_DATABASE_ADDR + DB_T436_COUNT;
// Item records below 37 are skipped by the value update, and item values are held within 0 to 99.
constexpr uint32_t kFirstItemRecord = 37, kMaxItemPositions = 3, kRandomItem = 91, kMaxValue = 99;
constexpr uint32_t kNameBuf = 0, kNameBufSize = 20, kLookupRa = 28, kLookupFrame = 32;
constexpr uint32_t kItems = 95;
constexpr uint32_t kStackName = 0x666DAAE8;

// The call address is fixed to the item update's record loop, so this helper fits only calls made
// from there. The drawn number is left in v0; the return value only tells whether an unwind
// passed.
bool random_in(uint32_t lo, uint32_t hi, uint32_t site) {
    return psp_call_site(sys::RANDOM_RANGE, 0x00090CC0, site, {sys::globals::RANDOM, lo, hi, 0, 0});
}

} // namespace

// ---- step score table, step index, link handler ----------------------------------

void psp_func_00091784() {
    // Works as a constructor: the table's address goes in as a0 and comes back in v0, which has to
    // be set after the fill because the call may overwrite it.
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], table = r[PSP_A0];
    if (psp_call_fn_site(psp_import_000E4838, 0x00091784, 1, {table, 0, STEP_SCORE_TABLE_SIZE, 0, 0})) return;
    r[PSP_V0] = table;
    psp_return_to(ra);
}

void psp_func_000917B4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], table = r[PSP_A0];
    // Bit 0 of a1 decides whether the memory goes back to the heap. A table embedded in a larger
    // object must be passed with that bit clear, as the controller's destructor does with 2.
    if (table != 0 && (r[PSP_A1] & 1)) {
        if (psp_call_site(sys::HEAP_DELETE, 0x000917B4, 1, {sys::globals::HEAP, table, 0, 0, 0})) return;
    }
    psp_return_to(ra);
}

void psp_func_000917E4() {
    // The stored step number counts from 1 and the index from 0: step 3 gives index 2. Zero and
    // negative numbers, with no step under way, give index 0 as well, so a caller can't tell them
    // from step 1.
    const int32_t step = (int32_t)psp_read32(data_progress::globals::PROGRESS_MODEL + PM_STEP_NUMBER);
    psp_cpu.gpr[PSP_V0] = step > 0 ? (uint32_t)(step - 1) : 0;
    psp_return();
}

// Stores the guest address of the link message handler in its slot; nothing is called here.
void psp_func_00090E74() {
    psp_write32(PG_LINK_HANDLER_SLOT, data_tables::LINK_MESSAGE_HANDLER);
    psp_return();
}

// ---- flow controller -------------------------------------------------------------------

void psp_func_00091DE4() {
    constexpr uint32_t fn = 0x00091DE4;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fc = r[PSP_A0];
    // The return address and the controller are held in host locals because the guest calls below
    // may change both registers.
    if (psp_call_site(inlined::STORE_ZERO_WORD, fn, 1, {fc, 0, 0, 0, 0})) return;
    psp_write32(fc + flow::flow_controller::FOLLOW, kStackName);
    psp_write32(fc + flow::flow_controller::COUNT, 0);
    psp_write32(fc + 0x048, 0);
    psp_write32(fc + 0x050, 0);
    // The stage count is the one plain counter that does not start at zero: it is set to the fixed
    // number of steps.
    psp_write32(fc + flow::flow_controller::STAGE_COUNT, STEP_COUNT);
    for (uint32_t off : {0x0F8u, 0x0FAu, 0x0FCu, 0x0FEu}) psp_write16(fc + off, 0);
    for (uint32_t off : {0x100u, 0x104u, 0x108u}) psp_write32(fc + off, 0);
    psp_write16(fc + 0x10C, 0);
    // The step area takes 144 bytes. The next fill covers 0x0E8 to 0x0F7 and so ends exactly where
    // the halfwords cleared above begin; a change to either length has to respect that border.
    if (psp_call_fn_site(psp_import_000E4838, fn, 2, {fc + flow::flow_controller::STEPS, 0, 144, 0, 0})) return;
    if (psp_call_fn_site(psp_import_000E4838, fn, 3, {fc + 0x0E8, 0, 16, 0, 0})) return;
    psp_write8(fc + 0x110, 0);
    psp_write16(fc + 0x112, 0);
    // The score table lies inside the controller, so it is constructed in place and has no heap
    // block of its own.
    if (psp_call_fn_site(psp_func_00091784, fn, 4, {fc + flow::flow_controller::STEP_SCORES, 0, 0, 0, 0})) return;
    psp_write32(fc + 0x164, 0);
    if (psp_call_fn_site(psp_import_000E4838, fn, 5, {fc + flow::flow_controller::STACK, 0, 15, 0, 0})) return;
    r[PSP_V0] = fc;
    psp_return_to(ra);
}

// A reset empties only the 15-byte stack and its count. Steps, step scores and the other fields
// keep their values, so this does not replace construction.
void psp_func_00091EE4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fc = r[PSP_A0];
    if (psp_call_fn_site(psp_import_000E4838, 0x00091EE4, 1, {fc + flow::flow_controller::STACK, 0, 15, 0, 0})) return;
    psp_write32(fc + flow::flow_controller::COUNT, 0);
    psp_return_to(ra);
}

void psp_func_00091E90() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fc = r[PSP_A0], flags = r[PSP_A1];
    // A null controller is accepted and nothing is done; v0 keeps whatever it held.
    if (fc == 0) return psp_return();
    // The flag value 2 has bit 0 clear, so the embedded table is not handed to the heap. Passing
    // the caller's flags on instead would free an address in the middle of the controller's block.
    if (psp_call_fn_site(psp_func_000917B4, 0x00091E90, 1, {fc + flow::flow_controller::STEP_SCORES, 2, 0, 0, 0}))
        return;
    // Only here may the whole block be freed, after the last use of its members.
    if (flags & 1) {
        if (psp_call_site(sys::HEAP_DELETE, 0x00091E90, 2, {sys::globals::HEAP, fc, 0, 0, 0})) return;
    }
    psp_return_to(ra);
}

// ---- item values ------------------------------------------------------------------

// Unlocked items get their starting value, then every item record of each
// selection position moves its item's value by a random share of its
// change: the selected item's, or the others'.
void psp_func_00090C00() {
    constexpr uint32_t fn = 0x00090C00;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], pm = r[PSP_A0];
    // Has to come before the record loop, which skips items whose value is still negative.
    if (psp_call_fn_site(psp_func_0008FC14, fn, 1, {pm, 0, 0, 0, 0})) return;
    for (uint32_t n = 1; n <= kMaxItemPositions; ++n) {
        psp_set_arg_list({PG_ITEM_LOG_FORMAT, n, psp_s16(psp_read16(pm + PM_SELECTED_ITEMS + 2 * (n - 1))), 0, 0});
        if (psp_call_site(crt::PRINTF, 0x00090C54, 1)) return;
        psp_preempt_check();
    }
    for (uint32_t p = 0; p < kMaxItemPositions; ++p) {
        const uint32_t selected = psp_s16(psp_read16(pm + PM_SELECTED_ITEMS + 2 * p));
        // Looks at the earlier selection of the same position: if it held no item, the items not
        // selected now move by only 30 percent of their change.
        const bool none = psp_read16(pm + PM_EARLIER_ITEMS + 2 * p) == NO_ITEM;
        // The record count is read anew on each pass, not cached, so the loop follows the guest's
        // table as it stands.
        for (uint32_t i = kFirstItemRecord; i < psp_read32(kRecordCount); ++i) {
            if (i > kFirstItemRecord) psp_preempt_check();
            if (psp_call_site(data_tables::TABLE436_RECORD, 0x00090CC0, 1, {GAME_DATABASE_ADDR, i, 0, 0, 0})) return;
            const uint32_t rec = psp_v0();
            if (psp_read32(rec + 0x1C) == 0) continue;
            const uint32_t n = psp_read32(rec + 0x00);
            // The item number is used as a byte offset into the value array, so a number past its
            // end would write into whatever follows. Such a record is reported and passed over.
            if (n >= ITEM_VALUES) {
                pg_guard(PG_GUARD_ITEM, "an item record past the item values");
                continue;
            }
            const uint32_t at = pm + PM_ITEM_VALUES + n;
            const int32_t b = (int8_t)psp_read8(at);
            // A negative value marks an item that is not in play. It must be tested before the
            // sum, since the clamp below would otherwise turn it into 0 or more.
            if (b < 0) continue;
            // The record's position counts from 1, so 2 belongs to p = 1, and 0 wraps to a number
            // that matches no position. The no-item record is given the current p and therefore
            // takes part in all three passes.
            const uint32_t q = n == NO_ITEM ? p : psp_read32(rec + 0x20) - 1;
            // The draw comes before the position test on purpose of order: records of other
            // positions use up a random number too. Moving the test up would change how many
            // numbers are drawn and so shift the later results.
            if (random_in(100, 120, 2)) return;
            const int32_t share = (int32_t)psp_v0();
            if (q != p) continue;
            // This item ignores its old value and its change; it gets a fresh random value limited
            // by 0 and 99.
            if (n == kRandomItem) {
                if (random_in(0, kMaxValue, 3)) return;
                psp_write8(at, psp_v0() & 0xFF);
                continue;
            }
            int32_t u, f;
            if (n == selected) {
                u = (int16_t)psp_read16(rec + 0x34);
                // Ranks count from 0, so 3 is last of four. A local player in that place gains
                // only 80 percent of the selected item's change.
                const int16_t rank_word = (int16_t)psp_read16(pm + PM_SLOT_RANKS + 2 * psp_read32(pm + PM_LOCAL_SLOT));
                f = rank_word >= 3 ? 80 : 100;
            } else {
                u = (int16_t)psp_read16(rec + 0x30);
                f = none ? 30 : 100;
            }
            // Factor and share are both percentages, hence the 10000. With a change of 10, factor
            // 80 and share 110 the product is 88000 and the quotient 8; a value of 95 becomes 103
            // and is cut to 99.
            psp_div((uint32_t)u * (uint32_t)f * (uint32_t)share, 10000);
            // The sum is narrowed to 16 signed bits before the clamp, so a sum beyond that range
            // wraps first and is limited afterwards.
            int32_t v = (int16_t)(uint16_t)((uint32_t)b + psp_cpu.lo);
            if (v < 0) v = 0;
            if (v > (int32_t)kMaxValue) v = kMaxValue;
            psp_write8(at, (uint32_t)v);
        }
    }
    psp_return_to(ra);
}

// ---- step summary and standings ---------------------------------------------------

// a0 = StepSummary, a1 = the step score table, a2 = step index.
void psp_func_00091804() {
    constexpr uint32_t fn = 0x00091804;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], out = r[PSP_A0], table = r[PSP_A1], i = r[PSP_A2];
    const uint32_t pm = data_progress::globals::PROGRESS_MODEL;
    if (i >= STEP_COUNT) {
        // No record of that step: nothing filed, the local profile's
        // first entry named so that readers stay inside the profile.
        pg_guard(PG_GUARD_STEP, "a step summary for a step past the four");
        if (psp_call_fn_site(psp_func_00090398, fn, 1, {pm, 0, 0, 0, 0})) return;
        psp_write32(out + 0, 0);
        psp_write32(out + 4, 0);
        psp_write32(out + 8, 0);
        psp_write32(out + 12, psp_v0());
        r[PSP_V0] = out;
        return psp_return_to(ra);
    }
    uint32_t key, entry;
    // A positive global 88 means key and entry are taken from the step's own block. Otherwise they
    // come from the flow controller and global 87, which describe the current step and do not
    // depend on i.
    if ((int32_t)psp_read32(pm_global(88)) > 0) {
        key = psp_read32(kStepBlocks + STEP_BLOCK_SIZE * i + 0);
        entry = psp_read32(kStepBlocks + STEP_BLOCK_SIZE * i + 4);
    } else {
        if (psp_call_site(data_commands::CURRENT_STEP_KEY, fn, 2, {flow::globals::FLOW_CONTROLLER, 0, 0, 0, 0})) return;
        key = psp_v0();
        entry = psp_read32(pm_global(87));
    }
    // The score record is filled completely before its address is passed on below. The counters at
    // +8 to +14 keep only their low 16 bits.
    const uint32_t rec = table + STEP_SCORE_SIZE * i;
    psp_write32(rec + 0, psp_read32(pm_global(97)));
    psp_write32(rec + 4, psp_read32(pm_global(96)));
    psp_write16(rec + 8, psp_read32(pm_global(98)) & 0xFFFF);
    psp_write16(rec + 10, psp_read32(pm_global(95)) & 0xFFFF);
    psp_write16(rec + 12, psp_read32(pm_global(93)) & 0xFFFF);
    psp_write32(rec + 16, 0);
    psp_write16(rec + 14, psp_read32(pm_global(92)) & 0xFFFF);
    if (psp_call_fn_site(psp_func_00090424, fn, 3, {pm, key, entry, rec, 0})) return;
    // Must be saved here, because the lookup that follows returns its own result in v0.
    const uint32_t best = psp_v0();
    // One argument list serves both lookups; the signed key comparison only picks the function.
    // Keys below the limit use the same function as the out-of-range case above.
    psp_set_arg_list({pm, key, entry, 0, 0});
    if ((int32_t)key < (int32_t)LOCAL_KEYS) {
        if (psp_call_fn_site(psp_func_00090398, fn, 4)) return;
    } else {
        if (psp_call_fn_site(psp_func_000903D0, fn, 5)) return;
    }
    psp_write32(out + 0, key);
    psp_write32(out + 4, entry);
    psp_write32(out + 8, best);
    psp_write32(out + 12, psp_v0());
    r[PSP_V0] = out;
    psp_return_to(ra);
}

// a0 = StepStandings, a1 = the step score table, a2 = step index: points
// with bonuses, totals and ranks of the step block's player slots.
void psp_func_00091980() {
    constexpr uint32_t fn = 0x00091980;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], out = r[PSP_A0], table = r[PSP_A1], i = r[PSP_A2];
    const uint32_t pm = data_progress::globals::PROGRESS_MODEL;
    // These host arrays have exactly four entries, which is why the slot count is cut to four
    // before any loop uses it. Entries past the count stay zero and are still written to the
    // output.
    int32_t value[4] = {0, 0, 0, 0}, base[4] = {0, 0, 0, 0}, total[4] = {-10000, 0, 0, 0}, points[4] = {0, 0, 0, 0};
    int32_t rank[4] = {0, 0, 0, 0};
    // Without linked play four slots are counted; with the linked flag set the progress model
    // gives the number.
    int32_t n = STEP_COUNT;
    if (psp_read32(flow::globals::FLOW_CONTROLLER + flow::flow_controller::FLAGS) & flow::flow_controller::BIT_LINKED)
        n = (int32_t)psp_read32(pm + PM_LINK_SLOTS);
    if (n > (int32_t)STEP_COUNT) {
        pg_guard(PG_GUARD_SLOT_COUNT, "a linked-play slot count above four");
        n = STEP_COUNT;
    }
    if (i < STEP_COUNT) {
        auto result = [i](int32_t k) { return kStepBlocks + STEP_BLOCK_SIZE * i + 8 + STEP_RESULT_SIZE * (uint32_t)k; };
        auto get = [](uint32_t a) { return (int32_t)psp_read32(a); };
        // Starting at 1 means that a step in which nobody got above 0 awards no best-result bonus.
        int32_t best = 1;
        for (int32_t k = 0; k < n; ++k) {
            if (psp_call_site(data_tables::PLAYER_LINK_SLOT, 0x00091A58, 1, {pm, (uint32_t)k, 0, 0, 0})) return;
            // The value is read through the link slot that belongs to player k, while results and
            // ranks are indexed by k itself. The two orders may differ, so they must not be
            // exchanged.
            value[k] = (int16_t)psp_read16(pm + PM_SLOT_VALUES + 2 * psp_v0());
            const uint32_t R = result(k);
            if (get(R + 0x04) > best) best = get(R + 0x04);
            const int32_t grade = get(R + 0x08);
            // A grade of 17 or more raises the flag at +0x20, and exactly 24 or exactly 17 raises
            // one more. The flags are only set here, not cleared, so one that was already set
            // still counts below.
            if (grade >= 17) {
                psp_write32(R + 0x20, 1);
                if (get(R + 0x08) == 24) psp_write32(R + 0x24, 1);
                if (get(R + 0x08) == 17) psp_write32(R + 0x28, 1);
            }
            // Points are rebuilt from the grade each time, so a second run over the same step does
            // not pile bonuses on top of bonuses.
            psp_write32(R + 0x0C, 100u * (uint32_t)get(R + 0x08));
            base[k] = get(R + 0x0C);
            psp_preempt_check();
        }
        // Needs a loop of its own, since the best result is known only after all slots were read.
        // Slots that tie for it are all marked.
        for (int32_t k = 0; k < n; ++k)
            if (get(result(k) + 0x04) == best) psp_write32(result(k) + 0x1C, 1);
        for (int32_t k = 0; k < n; ++k) {
            const uint32_t R = result(k);
            // Grade 24 with the best result gives 2400 + 3000 + 5000 + 1000 = 11400 points; grade
            // 17 without it gives 1700 + 5000 + 1000 = 7700; grade 16 without flags gives just
            // 1600.
            uint32_t p = (uint32_t)get(R + 0x0C);
            if (get(R + 0x1C) != 0) p += 3000;
            if (get(R + 0x20) != 0) p += 5000;
            if (get(R + 0x24) != 0) p += 1000;
            if (get(R + 0x28) != 0) p += 1000;
            points[k] = (int32_t)p;
            // The word at +0x00 is read but not updated, so the new total exists only for the
            // ranking.
            total[k] = (int32_t)((uint32_t)get(R + 0x00) + p);
        }
        // A rank is the number of slots with a strictly higher total, so equal totals share one:
        // 9000, 9000, 4000 and 0 rank 0, 0, 2 and 3. The comparison spans four slots even when
        // fewer play; the unused ones hold 0 and so outrank only a negative total.
        for (int32_t j = 0; j < 4; ++j)
            for (int32_t k = 0; k < 4; ++k)
                if (k != j && total[j] < total[k]) ++rank[j];
        for (int32_t k = 0; k < n; ++k) {
            const uint32_t R = result(k);
            // The stored points now include the bonuses, while the output below reports the bare
            // grade points kept in base.
            psp_write32(R + 0x0C, (uint32_t)points[k]);
            psp_write16(pm + PM_SLOT_RANKS + 2 * (uint32_t)k, (uint32_t)rank[k] & 0xFFFF);
            psp_write32(R + 0x18, psp_s16((uint32_t)rank[k]));
        }
    } else {
        pg_guard(PG_GUARD_STEP, "step standings for a step past the four");
    }
    // Reached for an out-of-range step too; the output is then filled with the slot count, the
    // local slot and zeros.
    if (psp_call_fn_site(psp_func_00091964, fn, 1, {table, i, 0, 0, 0})) return;
    psp_write32(out + 0x00, (uint32_t)n);
    psp_write32(out + 0x04, psp_read32(pm + PM_LOCAL_SLOT));
    for (uint32_t k = 0; k < 4; ++k) {
        psp_write32(out + 0x08 + 4 * k, (uint32_t)value[k]);
        psp_write32(out + 0x18 + 4 * k, (uint32_t)base[k]);
    }
    r[PSP_V0] = out;
    psp_return_to(ra);
}

// Does nothing but return, so the standings' call to it leaves the score table as it is.
void psp_func_00091964() { psp_return(); }
void psp_func_0009196C() { psp_return(); }

// ---- score conversion, item lookup ---------------------------------------------------

void psp_func_00091D44() {
    // Maps the score linearly onto a scale with 25000 as offset: -25000 gives 0, 0 gives 6.25 and
    // 75000 gives 25. The result is not clamped. Folding the multiplication and division into one
    // factor could round differently in single precision.
    const float s = psp_cpu.fpr[12] + 25000.0f;
    const float m = s * 25.0f;
    psp_cpu.fpr[0] = m / 100000.0f;
    psp_return();
}

// The item number 1..95 whose name has hash a0, or 94. The name is cut to
// its buffer.
void psp_func_00091D78() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t hash = r[PSP_A0];
    psp_frame_enter(kLookupFrame, 0, 0, kLookupRa);
    // The name buffer is guest stack memory because guest functions write and hash it. Its 20
    // bytes end below the return address saved at +28.
    const uint32_t buf = r[PSP_SP] + kNameBuf;
    // Preset to the no-item number, which is what a hash without a match returns.
    uint32_t found = NO_ITEM;
    for (uint32_t n = 1; n <= kItems; ++n) {
        if (psp_call_site(crt::SNPRINTF, 0x00091D94, 1, {buf, kNameBufSize, PG_ITEM_FORMAT, n, 0})) return;
        if (psp_call_site(sys::NAME_HASH, 0x00091D94, 2, {buf, 0xFFFFFFFFu, 0, 0, 0})) return;
        // The first match ends the search, so if two names shared a hash the lower item number
        // would win.
        if (psp_v0() == hash) {
            found = n;
            break;
        }
        psp_preempt_check();
    }
    r[PSP_V0] = found;
    psp_frame_leave(kLookupFrame, 0, 0, kLookupRa);
    psp_return();
}

void psp_func_00091F18() { psp_return(); }

PG_STEP_PIECES(PG_PIECE)
