// The step set-up, step name, step reward and step result procedures that
// the dispatcher runs around a progress step; they leave their results in
// script globals for the script that follows.
//
// Frames: step name: name buffer at +0, resource request at +20, ra at +36
// (48 bytes); step reward: name buffer at +0, ra at +28 (32 bytes); step
// result: name buffer at +0, step summary at +20, ra at +36 (48 bytes).
#include "guest/data/commands/commands.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/shell/exports.h"

namespace {

constexpr uint32_t kChosen132 = CM_DB + DB_T132_CUR;   // 0x187CD0
constexpr uint32_t kChosen88 = CM_DB + DB_SET_CHOSEN;  // 0x187E30
constexpr uint32_t kSavedEntry = CM_SAVE_BLOCK + 0x68E;
// Goes to variable 1 in place of an item's name hash when the step has two items.
constexpr uint32_t kItemsBound = 0x19852186;
// Values from 1001 up are treated apart: the second record word is exported as 0, and the limit
// word can lower the entry.
constexpr uint32_t kBig = 1001;
// The 20-byte name buffer ends where the request starts, and the request's four words end at +36,
// where ra is stored. Neither can grow without moving ra.
constexpr uint32_t kNameFrame = 48, kNameRa = 36, kRequest = 20, kSummary = 20;
constexpr uint32_t kRewardFrame = 32, kRewardRa = 28;

// The answer is in v0; a true return means that the caller must return at once. It also serves
// procedures that are not yes-or-no tests, such as the step key and the run reset.
bool predicate(psp_fn f, uint32_t fn, uint32_t site) {
    return psp_call_fn_site(f, fn, site, {CM_FC, 0, 0, 0, 0});
}

// Variable 17: 0 before the first step, 4 at the last step, else the step.
bool step_position(uint32_t fn, uint32_t site) {
    const uint32_t n = cm_sg(88);
    if (n == 0) {
        cm_set_sg(17, 0);
        return false;
    }
    if (predicate(psp_func_00091F50, fn, site)) return true;
    // With three stages, step 2 gives 2 and step 3 gives 4.
    cm_set_sg(17, psp_v0() != 0 ? 4 : n);
    return false;
}

bool select_132(uint32_t key, uint32_t fn, uint32_t site) {
    return psp_call_site(data_tables::SELECT_TABLE132, fn, site, {CM_DB, 1, key, 0, 0});
}

} // namespace

// ---- step set-up ---------------------------------------------------------------

void psp_func_0009276C() {
    // Gathers the step's record values, settles the mode and the entry number, and looks up the
    // best value last, because that lookup depends on the entry left in variable 87.
    constexpr uint32_t fn = 0x0009276C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    if (predicate(psp_func_0009262C, fn, 1)) return;
    const uint32_t v = psp_v0();
    uint32_t x, y, w, z;
    // Local keys and extended keys live in different tables with different field offsets. The
    // second table's record supplies no value for variable 12, so it is set to 0.
    if (v < LOCAL_KEYS) {
        if (select_132(v, 0x000927F0, 1)) return;
        const uint32_t rec = psp_read32(kChosen132);
        x = psp_read32(rec + 0x20);
        y = psp_read32(rec + 0x24);
        w = psp_read32(rec + 0x78);
        z = psp_read32(rec + 0x44);
    } else {
        if (psp_call_site(data_tables::SELECT_SECOND_RECORD, fn, 2, {CM_DB, 1, v, 0, 0})) return;
        const uint32_t rec = psp_read32(kChosen88);
        x = psp_read32(rec + 0x18);
        y = psp_read32(rec + 0x1C);
        w = 0;
        z = psp_read32(rec + 0x38);
    }
    cm_set_sg(10, x);
    // 1000 passes unchanged, 1001 becomes 0.
    cm_set_sg(11, y < kBig ? y : 0);
    cm_set_sg(12, w);
    if (step_position(0x0009282C, 1)) return;
    // Stays 1 unless variable 49 is 1 or the saved-selection mode is on.
    uint32_t m = 1;
    if (predicate(psp_func_00091F7C, 0x0009282C, 2)) return;
    if (psp_v0() != 0) m = 0;
    if (predicate(psp_func_00091FE4, 0x0009282C, 3)) return;
    if (psp_v0() != 0) {
        // In this mode the entry comes from the progress model's word for its current step block
        // and replaces what the script had set.
        const uint32_t j = psp_read32(CM_PM + data_progress::progress_model::STEP_BLOCK_INDEX);
        cm_set_sg(87, psp_read32(CM_PM + data_progress::progress_model::STEP_WORDS + 4 * j));
    }
    if (predicate(psp_func_00092098, 0x0009282C, 4)) return;
    if (psp_v0() != 0) {
        cm_set_sg(87, psp_s16(psp_read16(kSavedEntry)));
        m = 0;
    }
    cm_set_sg(16, m);
    if (predicate(psp_func_00091F20, 0x0009282C, 5)) return;
    const bool f = psp_v0() != 0;
    // Combines two answers: m = 1 gives 2 with a state below the top one and 3 without; m = 0
    // gives 0 and 1.
    cm_set_sg(189, m == 1 ? (f ? 2 : 3) : (f ? 0 : 1));
    // Runs after both overrides of variable 87, so it sees the final entry. Entry 6 is lowered to
    // 5 when the record's word is 1001 or more, and variable 14 reports the change.
    if (z >= kBig && cm_sg(87) == 6) {
        cm_set_sg(87, 5);
        cm_set_sg(14, 1);
    } else {
        cm_set_sg(14, 0);
    }
    // An entry of -1 is out of range and asks for the current one: variable 87 as just set, or the
    // saved entry in the saved-selection mode, where the lowering above has no effect on the
    // lookup.
    if (psp_call_fn_site(psp_func_000926B8, 0x0009282C, 6, {CM_FC, 0xFFFFFFFFu, 0, 0, 0})) return;
    cm_set_sg(13, psp_v0());
    r[PSP_V0] = cm_sg(13);
    psp_return_to(ra);
}

// ---- step name -----------------------------------------------------------------

void psp_func_00092974() {
    // Leaves the step's name hash in variable 0, an item hash or the two-item marker in variable 1
    // and a record word in variable 2.
    constexpr uint32_t fn = 0x00092974;
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kNameFrame, 0, 0, kNameRa);
    const uint32_t buf = r[PSP_SP], req = r[PSP_SP] + kRequest;
    const uint32_t e = cm_step_entry(cm_step_index());
    if (select_132(psp_read32(e + 0), fn, 1)) return;
    // The pointer is taken right after the selection and kept for the last export below.
    const uint32_t rec = psp_read32(kChosen132);
    const uint32_t a = cm_sg(55), b = cm_sg(56);
    const bool numbered = (int32_t)b > 0 && b < 5;
    const bool small = (int32_t)a < 100;
    // Two tests choose among four formats, and the argument list must follow: a = 7, b = 0 uses
    // 0xEE850 with one value; a = 120, b = 2 uses 0xEE85C with two.
    const uint32_t format = small ? (numbered ? 0x000EE840 : 0x000EE850) : (numbered ? 0x000EE85C : 0x000EE86C);
    if (numbered ? cm_format_hash(buf, format, fn, 2, {a, b}) : cm_format_hash(buf, format, fn, 2, {a})) return;
    cm_set_sg(0, psp_v0());
    // Without a second item, the first item's hash is passed straight to the script.
    if (psp_read32(e + 0x18) == NO_ITEM) {
        if (cm_format_hash(buf, CM_ITEM_FORMAT, fn, 5, {psp_read32(e + 0x10)})) return;
        cm_set_sg(1, psp_v0());
    } else {
        psp_write32(req + 0x8, 0);
        psp_write32(req + 0xC, 0);
        // The first two words serve both items; the hash and the slot number are rewritten on each
        // pass.
        psp_write32(req + 0x0, psp_read32(shell::globals::BOOT_HANDLES));
        psp_write32(req + 0x4, psp_read32(shell::globals::BOOT_GROUP));
        const uint32_t items[2] = {psp_read32(e + 0x10), psp_read32(e + 0x18)};
        for (uint32_t j = 0; j < 2; ++j) {
            // The format helper uses three site numbers, so each item takes four with its bind
            // call: 8 to 11, then 12 to 15.
            if (cm_format_hash(buf, CM_ITEM_FORMAT, fn, 8 + 4 * j, {items[j]})) return;
            psp_write32(req + 0x8, psp_v0());
            // The first item goes to text slot 8, the second to slot 9.
            psp_write32(req + 0xC, 8 + j);
            if (psp_call_site(ui_dialogs::BIND_TEXT_SLOT_BY_NAME, fn, 11 + 4 * j,
                              {ui_dialogs::globals::RESOURCE_CACHE, req, 0, 0, 0}))
                return;
        }
        cm_set_sg(1, kItemsBound);
    }
    cm_set_sg(2, psp_read32(rec + 0x2C));
    psp_frame_leave(kNameFrame, 0, 0, kNameRa);
    psp_return();
}

// ---- step reward ----------------------------------------------------------------

void psp_func_00092C80() {
    constexpr uint32_t fn = 0x00092C80;
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kRewardFrame, 0, 0, kRewardRa);
    const uint32_t buf = r[PSP_SP];
    const uint32_t i = cm_step_index();
    if (select_132(psp_read32(cm_step_entry(i) + 0), fn, 1)) return;
    const uint32_t rec = psp_read32(kChosen132);
    if (i < STEP_COUNT) {
        // A value already in the block is kept, so a repeated call does not replace it. Past the
        // four blocks nothing is stored, but the reward is still worked out.
        if (psp_read32(cm_step_block(i) + 8) == 0) psp_write32(cm_step_block(i) + 8, cm_sg(97));
    } else {
        cm_guard(CM_GUARD_STEP, "a step reward for a step past the four");
    }
    // Integer steps of 10000: 82000 in variable 97 gives 107000 / 10000 = 10, so variable 2 is
    // 250. With 300 in variable 1, variable 3 becomes 300 * 250 / 10 = 7500.
    psp_div(cm_sg(97) + 25000, 10000);
    const uint32_t q = psp_cpu.lo;
    cm_set_sg(1, psp_read32(rec + 0x2C));
    cm_set_sg(2, q * 25);
    psp_div(cm_sg(1) * cm_sg(2), 10);
    cm_set_sg(3, psp_cpu.lo);
    if (psp_call_fn_site(psp_import_000E4838, fn, 2, {buf, 0, CM_NAME_SIZE, 0, 0})) return;
    // This test can also write: when it answers yes outside mode 1, it sets variables 90 and 91 to
    // 1 for items that the step lacks.
    if (predicate(psp_func_00092BE0, fn, 3)) return;
    const bool cleared = psp_v0() != 0;
    const uint32_t n = cm_sg(55);
    const bool small = (int32_t)n < 100;
    cm_set_sg(4, cleared ? 1 : 0);
    const uint32_t format = cleared ? (small ? 0x000EE878 : 0x000EE884) : (small ? 0x000EE890 : 0x000EE89C);
    if (psp_call_site(CM_SNPRINTF, fn, 4, {buf, CM_NAME_SIZE, format, n, 0})) return;
    if (cleared) {
        // Two flags per number: 12 gives 396 and 482. Both are set when the first is found clear,
        // so clearing the same step again changes neither.
        const uint32_t first = (n + 384) & 0xFFFF, second = (n + 470) & 0xFFFF;
        if (psp_call_site(data_progress::TEST_FLAG, fn, 5, {CM_PM, first, 0, 0, 0})) return;
        if (psp_v0() == 0) {
            if (psp_call_site(data_progress::SET_FLAG, fn, 6, {CM_PM, first, 0, 0, 0})) return;
            if (psp_call_site(data_progress::SET_FLAG, fn, 7, {CM_PM, second, 0, 0, 0})) return;
        }
    } else {
        // A failed step keeps its multiplier in variable 2, but its base value and product are
        // zeroed.
        cm_set_sg(1, 0);
        cm_set_sg(3, 0);
    }
    if (psp_call_site(CM_NAME_HASH, fn, 8, {buf, 0xFFFFFFFFu, 0, 0, 0})) return;
    cm_set_sg(0, psp_v0());
    psp_frame_leave(kRewardFrame, 0, 0, kRewardRa);
    psp_return();
}

// ---- step result -----------------------------------------------------------------

void psp_func_00092F28() {
    // Takes the step index from the score table, stores the result, ranks it and requests the
    // music, then exports the item names and flags. The clear test must run before variables 90
    // and 91 are overwritten with 2 further down.
    constexpr uint32_t fn = 0x00092F28;
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kNameFrame, 0, 0, kNameRa);
    const uint32_t buf = r[PSP_SP], summary = r[PSP_SP] + kSummary;
    const uint32_t table = CM_FC + flow::flow_controller::STEP_SCORES;
    if (psp_call_site(data_progress::STEP_INDEX, fn, 1, {table, 0, 0, 0, 0})) return;
    const uint32_t i = psp_v0();
    if (predicate(psp_func_00092BE0, fn, 2)) return;
    const uint32_t cleared = psp_v0();
    if (psp_call_site(data_progress::FILL_STEP_SUMMARY, fn, 3, {summary, table, i, 0, 0})) return;
    const uint32_t e = cm_step_entry(i);
    // The summary's word at +8 is reduced to 0 or 1 before it is stored in the step entry and
    // exported.
    const uint32_t best = psp_read32(summary + 8) != 0 ? 1 : 0;
    const uint32_t k = psp_read32(CM_PM + PM_LOCAL_SLOT);
    if (i < STEP_COUNT) psp_write32(e + 0x1C, best);
    cm_set_sg(6, best);
    // Both indexes are checked, because the block holds one result per player slot.
    if (i < STEP_COUNT && k < STEP_COUNT)
        psp_write32(cm_step_block(i) + 0x28 + STEP_RESULT_SIZE * k, cleared);
    else
        cm_guard(CM_GUARD_STEP, "a step result for a step or player slot past the four");

    uint32_t rank, cue;
    if (cleared != 0) {
        const uint32_t entry = psp_read32(summary + 0xC);
        const uint32_t s = psp_read32(entry + 0), mark = psp_read8(entry + 7);
        // The top rank needs the mark as well as the score: 96000 with mark 4 gives 5, with
        // another mark 4. Below that, 85000 gives 4, 70000 gives 3 and lower scores 2.
        if (s >= 95000 && mark == 4) rank = 5, cue = 1041;
        else if (s >= 85000) rank = 4, cue = 1043;
        else if (s >= 70000) rank = 3, cue = 1042;
        else rank = 2, cue = 1044;
    } else if ((int32_t)cm_sg(98) < 17) {
        rank = 0, cue = 1047;
    } else {
        // Variable 98 has reached the clear test's bound of 17, so the step failed on variable 90
        // or 91 instead.
        rank = 1, cue = 1046;
    }
    cm_set_sg(5, rank);
    if (psp_call_site(audio_sound::BGM_REQUEST_BANK, fn, 4, {audio_sound::globals::BGM, cue, 0, 0, 0})) return;

    const uint32_t n = cm_sg(88);
    // Variable 57 is written outside a stage run or on its last stage; in between it keeps its
    // value.
    if (n == 0 || (int32_t)n >= (int32_t)psp_read32(CM_FC + flow::flow_controller::STAGE_COUNT)) {
        if (cleared != 0) {
            cm_set_sg(57, 1);
        } else {
            cm_set_sg(57, 0);
            if (n == 0) {
                if (psp_call_site(data_progress::TEST_FLAG, fn, 5, {CM_PM, 871, 0, 0, 0})) return;
                // The run is reset after a failure with no stage counted, when flag 871 is set and
                // variable 55 is not 85.
                if (psp_v0() != 0 && cm_sg(55) != 85) {
                    if (predicate(psp_func_00092E9C, fn, 6)) return;
                }
            }
        }
    }
    const uint32_t a = psp_read32(e + 0x10);
    if (cm_format_hash(buf, CM_ITEM_FORMAT, fn, 7, {a})) return;
    cm_set_sg(0, psp_v0());
    // The hash is made even for a missing item; the 2 here is what tells the script that there is
    // none. It replaces the 1 that the clear test may have left.
    if (a == NO_ITEM) cm_set_sg(90, 2);
    const uint32_t b = psp_read32(e + 0x18);
    if (cm_format_hash(buf, CM_ITEM_FORMAT, fn, 10, {b})) return;
    cm_set_sg(1, psp_v0());
    if (b == NO_ITEM) cm_set_sg(91, 2);
    // The words that the play request pairs with the first and second item.
    cm_set_sg(3, psp_read32(e + 0xC));
    cm_set_sg(4, psp_read32(e + 0x14));
    cm_set_sg(2, cleared != 0 ? 1 : 0);
    const bool linked = (psp_read32(CM_FC + flow::flow_controller::FLAGS) & flow::flow_controller::BIT_LINKED) != 0;
    if (linked) {
        cm_set_sg(7, 1);
    } else {
        // Without a link, variable 7 is 1 when variables 49, 50 and 51 are 0, 0 and 2.
        if (predicate(psp_func_00091FA4, fn, 13)) return;
        cm_set_sg(7, psp_v0() != 0 ? 1 : 0);
    }
    if (step_position(fn, 14)) return;
    if (linked) {
        // Sent last, after the cleared mark has been stored.
        if (psp_call_site(data_tables::SEND_LOCAL_PROFILE, fn, 15, {CM_PM, 0, 0, 0, 0})) return;
    }
    psp_frame_leave(kNameFrame, 0, 0, kNameRa);
    psp_return();
}

CM_SETUP_PIECES(CM_PIECE)
