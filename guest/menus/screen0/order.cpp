// List order and selection display (re-sort, view-mode follow-up, the
// selected item handed to the page's fourth list source) and the tab step
// with its header animation and the row refresh of the eleven list rows.
#include "guest/menus/screen0/screen0.h"
#include "guest/scenes/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

// Moves the screen's list cursors after a sort or view-mode change, hands the selected item's key
// to the page, steps the current tab and starts the header and row cues. All but the row refresh
// test SC0_GROUP_ON to choose between the category and the group list. Loop state lives in the
// guest's saved registers, so psp_func_0005140C and psp_func_0005185C need the frame their starter
// opened, and the end of each chain closes it. A call site that returns true ends the function at
// once, with the frame left open.
uint32_t scene() { return psp_read32(shell::globals::CURRENT_SCENE); }

// The key of an item record; 0 (and the step refused) without an item.
uint32_t key_of(uint32_t item) {
    // The record word is tested as well as the item, because the ID is read through it; a null at
    // either level ends in the guard.
    const uint32_t data = item ? psp_read32(item + scenes::list_item::RECORD) : 0;
    if (data == 0) {
        sc0_guard(SC0_GUARD_NO_ITEM, "no item under the cursor to take a key from");
        return 0;
    }
    return psp_read32(data + scenes::list_record::ID);
}

} // namespace

// ---- re-sort ---------------------------------------------------------------------------
// Frame (32 bytes): s0 = screen +0, s1 = tab counter +4, s2 +8, ra +12.
void psp_func_000513D0() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0x513D0;
    psp_frame_enter(32, 3, 0, 12);
    const uint32_t s = r[PSP_S0] = r[PSP_A0];
    if (psp_read32(s + SC0_GROUP_ON) != 0) {
        // The group path runs on in this frame and takes only s0 and s1 from here.
        r[PSP_S1] = 0;
        psp_func_0005140C();
        return;
    }
    const uint32_t cursors = s + SC0_CAT + LIST_CURSOR;
    for (uint32_t k = 0; k < 3; ++k) {
        // Lists 0 and 1 are sorted unconditionally. List 2 needs a list set with a positive count;
        // otherwise its cursor keeps its old value.
        if (k == 2) {
            const uint32_t set = psp_read32(scene() + scenes::layered_scene::LISTS);
            if (set == 0 || (int16_t)psp_read16(set + scenes::item_list_set::COUNT_LIST2) <= 0) break;
        }
        // The old cursor goes in and the new one comes back in v0, which the next call would
        // overwrite. For k = 2 the cursor lies at 610 + 4 + 4 = +618.
        if (psp_call_site(scenes::ITEM_LIST_RESORT, f, 1 + k,
                          {scene(), k, sc0_s16(cursors + 2 * k), psp_read32(s + SC0_SORT), sc0_s16(s + SC0_VIEW)}))
            return;
        psp_write16(cursors + 2 * k, psp_v0());
    }
    psp_func_00051500();
}

// The group tabs: s0 = screen, s1 = tab counter, in the re-sort's frame.
void psp_func_0005140C() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0x5140C;
    for (;;) {
        const uint32_t s = r[PSP_S0];
        const int32_t i = (int16_t)r[PSP_S1];
        if (i >= (int16_t)psp_read16(s + SC0_GRP + LIST_TABS)) break;
        // The last valid tab, 101, has its cursor at list offset 4 + 202 = 206. Tab 102 would
        // write to 208, the start of count table A.
        if (!sc0_tab_ok(i)) {
            sc0_guard(SC0_GUARD_TAB, "a group tab count past the tab arrays");
            break;
        }
        // The item is fetched before the sort, since afterwards a cursor index may stand for a
        // different item, and kept in s2 because the next call replaces v0.
        if (psp_call_fn_site(psp_func_00050C58, f, 1, {s})) return;
        r[PSP_S2] = psp_v0();
        if (psp_call_site(scenes::GROUPED_SORT, f, 2,
                          {scene(), (uint32_t)i, psp_read32(s + SC0_SORT), sc0_s16(s + SC0_VIEW)}))
            return;
        // The key outlives the reordering where an index does not, so searching for it gives the
        // position to store as tab i's cursor.
        if (psp_call_site(scenes::GROUPED_FIND_KEY, f, 3,
                          {scene(), (uint32_t)i, 1, key_of(r[PSP_S2]), sc0_s16(s + SC0_VIEW)}))
            return;
        psp_write16(s + SC0_GRP + LIST_CURSOR + 2 * (uint32_t)i, psp_v0());
        // The counter moves on before the preempt check, so the registers already describe the
        // next tab there.
        r[PSP_S1] = psp_s16((uint32_t)i + 1);
        psp_preempt_check();
    }
    psp_func_00051500();
}

// Common end of both re-sort paths. Its frame numbers must match the enter in psp_func_000513D0,
// or the saved registers and ra would come back from the wrong slots.
void psp_func_00051500() {
    psp_frame_leave(32, 3, 0, 12);
    psp_return();
}

// ---- view-mode follow-up ------------------------------------------------------------------
// Frame (16 bytes): ra +0.
void psp_func_00051604() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t s = r[PSP_A0];
    if (psp_read32(s + SC0_GROUP_ON) != 0) {
        // Below view mode 6 the cursor is left alone. From 6 on, a cursor at or past count B
        // restarts at the top: cursor 12 with a count of 9 becomes 0, not 8.
        if ((int16_t)psp_read16(s + SC0_VIEW) >= 6) {
            const int32_t t = (int16_t)psp_read16(s + SC0_GRP + LIST_TAB);
            if (!sc0_tab_ok(t)) {
                sc0_guard(SC0_GUARD_TAB, "a current group tab outside the tab arrays");
                return psp_return();
            }
            const uint32_t cursor = s + SC0_GRP + LIST_CURSOR + 2 * (uint32_t)t;
            if ((int16_t)psp_read16(cursor) >= (int16_t)psp_read16(s + SC0_GRP + LIST_COUNT_B + 2 * (uint32_t)t))
                psp_write16(cursor, 0);
        }
        return psp_return();
    }
    // Only list 0 is re-sorted, and only while its tab is current. The frame is opened after this
    // test, so the early returns have none to close.
    if (psp_read16(s + SC0_CAT + LIST_TAB) != 0) return psp_return();
    psp_frame_enter(16, 0, 0, 0);
    const uint32_t cursor = s + SC0_CAT + LIST_CURSOR;
    if (psp_call_site(scenes::ITEM_LIST_RESORT, 0x51604, 1,
                      {scene(), 0, sc0_s16(cursor), psp_read32(s + SC0_SORT), sc0_s16(s + SC0_VIEW)}))
        return;
    psp_write16(cursor, psp_v0());
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

// ---- selection display ------------------------------------------------------------------
// Frame (16 bytes): the key pair at sp+0, s0 +8, ra +12.
void psp_func_0005151C() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0x5151C;
    const uint32_t s = r[PSP_A0];
    const bool group = psp_read32(s + SC0_GROUP_ON) != 0;
    // In category mode SC0_F_WAIT_IDLE holds the display back and SC0_SHOW keeps its value; group
    // mode ignores the flag.
    if (!group && (psp_read32(s + SC0_FLAGS) & SC0_F_WAIT_IDLE) != 0) return psp_return();
    psp_frame_enter(16, 1, 8, 12);
    r[PSP_S0] = s;
    const uint32_t pair = r[PSP_SP];
    psp_write32(pair, 0);
    psp_write32(pair + 4, 0);
    if (group) {
        if (psp_call_fn_site(psp_func_00050C58, f, 1, {s})) return;
    } else {
        const int32_t tab = (int16_t)psp_read16(s + SC0_CAT + LIST_TAB);
        // Any tab but 1 and 2 asks for list kind 0, while the cursor still comes from the tab's
        // own slot.
        const uint32_t kind = tab == 1 || tab == 2 ? (uint32_t)tab : 0;
        const uint32_t cursor = sc0_s16(s + SC0_CAT + LIST_CURSOR + 2 * (uint32_t)tab);
        if (psp_call_site(scenes::ITEM_LIST_AT, f, 2, {scene(), kind, cursor})) return;
    }
    const uint32_t key = key_of(psp_v0());
    psp_write32(pair, key);
    // A key of 0 skips the list source, but SC0_SHOW is cleared either way.
    if (key != 0 &&
        psp_call_site(ui_list_sources::SOURCE4_SHOW, f, 3,
                      {psp_read32(r[PSP_S0] + ui_screens::menu_screen::PAGE), pair, 1}))
        return;
    psp_write32(r[PSP_S0] + SC0_SHOW, 0);
    psp_frame_leave(16, 1, 8, 12);
    psp_return();
}

// ---- tab step ----------------------------------------------------------------------------
// Frame (16 bytes): ra +0.
void psp_func_00051690() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0x51690;
    const uint32_t s = r[PSP_A0];
    const bool group = psp_read32(s + SC0_GROUP_ON) != 0;
    const uint32_t list = s + (group ? SC0_GRP : SC0_CAT);
    const int32_t old = (int16_t)psp_read16(list + LIST_TAB);
    const int32_t n = (int16_t)psp_read16(list + LIST_TABS);
    const bool next = r[PSP_A1] == 0;
    // With three tabs, a step forward from 2 gives 3 and wraps to 0, and a step back from 0 gives
    // -1 and wraps to 2.
    int32_t t = next ? (int16_t)(old + 1) : (int16_t)(old - 1);
    if (next && t >= n) t = 0;
    if (!next && t < 0) t = (int16_t)(n - 1);
    psp_write16(list + LIST_TAB, (uint32_t)t);
    psp_frame_enter(16, 0, 0, 0);
    const uint32_t page = psp_read32(s + ui_screens::menu_screen::PAGE),
                   manager = psp_read32(s + ui_screens::menu_screen::LAYERS);
    if (!group) {
        // The header element between tabs k and k + 1 is +78[k]: forward
        // from k to k + 1, backward the other way, across the wrap too.
        const uint32_t k = (uint32_t)(next ? old : t);
        // With three tabs, 2 to 0 forward and 0 to 2 backward share element +78[2], told apart by
        // direction 0 or 1. The value belongs to the tab arrived at, here +72[0] or +72[2].
        if (psp_call_site(ui_windows::START_CUE, f, 1,
                          {page, 3, sc0_s16(s + SC0_TAB_ELEM + 2 * k), next ? 0u : 1u,
                           sc0_s16(s + SC0_TAB_VALUE + 2 * (uint32_t)t), 0}))
            return;
    } else {
        if (psp_call_site(ui_layers::FOCUS, f, 2, {manager, psp_read32(s + SC0_GROUP_HEADER)})) return;
        // Group tabs 0 and 1 have an animation each; later tabs share animation 2 and differ by
        // the number in counter 5.
        if (t < 2) {
            if (psp_call_site(ui_layers::RESTART_CURRENT_FRAME_GROUP, f, 3,
                              {psp_read32(s + ui_screens::menu_screen::LAYERS), (uint32_t)t, 1, 0, 1}))
                return;
        } else {
            const uint32_t set = psp_read32(scene() + scenes::layered_scene::GROUPED);
            // The first two tabs have no slot in the used list, so tab 5 reads slot 3; a 7 found
            // there is shown as 8.
            const uint32_t g = sc0_s16(set + scenes::grouped_item_table::USED_LIST + 2 * (((uint32_t)t - 2) & 0xFFFF));
            if (psp_call_site(ui_windows::COUNTER_SET, f, 4, {psp_read32(s + ui_screens::menu_screen::PAGE), 5, g + 1}))
                return;
            if (psp_call_site(ui_layers::RESTART_CURRENT_FRAME_GROUP, f, 5,
                              {psp_read32(s + ui_screens::menu_screen::LAYERS), 2, 1, 0, 1}))
                return;
        }
    }
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

// ---- row refresh -------------------------------------------------------------------------
// Frame (16 bytes), shared with its row loop: s0 = screen +0, s1 = row
// counter +4, s2 = flag +8, ra +12.
void psp_func_00051834() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 3, 0, 12);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S2] = r[PSP_A1];
    // The flag is stored in the screen as well as in s2, from where the loop hands it to each cue.
    psp_write32(r[PSP_S0] + SC0_ROW_DIR, r[PSP_S2]);
    r[PSP_S1] = 0;
    psp_func_0005185C();
}

void psp_func_0005185C() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0x5185C;
    // Records 0 to 9 start cues 1 to 10; cue 0 follows after the loop from the screen's own
    // fields.
    while (r[PSP_S1] < SC0_RECORD_COUNT) {
        const uint32_t s = r[PSP_S0], i = r[PSP_S1];
        const uint32_t rec = s + SC0_RECORDS + SC0_RECORD_SIZE * i;
        if (psp_call_site(ui_windows::START_DYNAMIC_CUE, f, 1,
                          {psp_read32(s + ui_screens::menu_screen::PAGE), i + 1, sc0_s16(rec + REC_ID1), r[PSP_S2],
                           sc0_s16(rec + REC_ID0), 0}))
            return;
        r[PSP_S1] = i + 1;
        psp_preempt_check();
    }
    const uint32_t s = r[PSP_S0];
    // These two fields are full words, so their low halves are sign-extended to match the
    // halfwords read from the records.
    if (psp_call_site(ui_windows::START_DYNAMIC_CUE, f, 2,
                      {psp_read32(s + ui_screens::menu_screen::PAGE), 0, psp_s16(psp_read32(s + SC0_ROW0_ELEM)),
                       r[PSP_S2], psp_s16(psp_read32(s + SC0_ROW0_VALUE)), 0}))
        return;
    psp_frame_leave(16, 3, 0, 12);
    psp_return();
}
