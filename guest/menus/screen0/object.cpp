// The screen object, its two current-item lookups, the cursor memory that
// remembers the list position per game mode, and the set-up and close.
#include "guest/menus/screen0/screen0.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/inline/exports.h"
#include "guest/scenes/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

// Entries are halfwords: tab 3 sits 6 bytes after the start of the cursor array. The tab is not
// checked here, so callers pass one that is in range.
uint32_t cursor_at(uint32_t screen, uint32_t list, uint32_t tab) {
    return screen + list + LIST_CURSOR + 2 * tab;
}

void clear_list(uint32_t screen, uint32_t list) {
    psp_write16(screen + list + LIST_TAB, 0);
    psp_write16(screen + list + LIST_TABS, 0);
    // Relies on three arrays of LIST_ARRAY bytes lying back to back from LIST_CURSOR, and clears
    // them in one run of halfwords.
    for (uint32_t i = 0; i < 3 * LIST_ARRAY; i += 2) psp_write16(screen + list + LIST_CURSOR + i, 0);
}

// The category of a category-list tab: 1 and 2 themselves, 0 for any other.
uint32_t category_of(int32_t tab) { return tab == 1 || tab == 2 ? (uint32_t)tab : 0; }

// Both members are guest addresses. The pair at words is a value and, 4 bytes on, its tab; mask
// points to a 64-bit mask in two words.
struct Slot {
    uint32_t words; // value word; the tab word follows
    uint32_t mask;  // 0: slot 0, which always remembers the category list
};

// The order of the tests decides: script variable 49 equal to 1 wins whatever the others hold, and
// variable 53 matters only when 50 is nonzero.
Slot choose_slot() {
    if (psp_read32(data_progress::globals::SCRIPT_VAR_49) == 1)
        return {data_progress::globals::SCRIPT_VAR_192, SV_MASK1};
    if (psp_read32(data_progress::globals::SCRIPT_VAR_50) == 0) return {data_progress::globals::SCRIPT_VAR_194, 0};
    if (psp_read32(data_progress::globals::SCRIPT_VAR_53) == 1)
        return {data_progress::globals::SCRIPT_VAR_196, SV_MASK2};
    return {data_progress::globals::SCRIPT_VAR_198, SV_MASK3};
}

// A remembered tab outside the 102-entry arrays restores as tab 0.
uint32_t restored_tab(uint32_t word) {
    // Uses only the low 16 bits of the word, with sign, so 0xFFFF reads as -1, fails the check and
    // comes back as tab 0.
    const int32_t tab = (int16_t)psp_read16(word);
    if (sc0_tab_ok(tab)) return (uint32_t)tab;
    sc0_guard(SC0_GUARD_TAB, "a remembered tab outside the tab arrays restores as tab 0");
    return 0;
}

} // namespace

// ---- object ----------------------------------------------------------------------
// Frame (16 bytes): s0 +0, ra +4.
void psp_func_00050AF4() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0x50AF4;
    psp_frame_enter(16, 1, 0, 4);
    const uint32_t s = r[PSP_S0] = r[PSP_A0];
    psp_write32(s + ui_screens::menu_screen::VTABLE, ui_screens::menu_screen::BASE_CLASS_TABLE);
    psp_write16(s + ui_screens::menu_screen::ARENA, 0);
    psp_write32(s + ui_screens::menu_screen::LAYERS, 0);
    for (uint32_t o = ui_screens::menu_screen::STEP; o <= ui_screens::menu_screen::STEP_COUNT1; o += 4)
        psp_write32(s + o, 0);
    psp_write32(s + ui_screens::menu_screen::PAGE, 0);
    psp_write16(s + ui_screens::menu_screen::SETTLE, 0);
    // Replaces the base table set above, so from here on virtual calls on the object reach this
    // screen's own methods.
    psp_write32(s + ui_screens::menu_screen::VTABLE, SC0_VT);
    if (psp_call_site(inlined::STORE_ZERO_WORD, f, 1, {s + SC0_FLAGS})) return;
    psp_write32(s + 108, 0);
    psp_write32(s + 112, 0);
    for (uint32_t o : {188u, 192u, 196u, 200u}) psp_write32(s + o, 0);
    for (uint32_t o : {204u, 206u, 208u}) psp_write16(s + o, 0);
    clear_list(s, SC0_CAT);
    clear_list(s, SC0_GRP);
    psp_write32(s + SC0_REFRESH_CD, 0);
    psp_write32(s + SC0_STEP_CD, 0xFFFFFFFFu);
    psp_write32(s + SC0_RATE, 0);
    psp_write32(s + SC0_PREVIEW_CD, 0);
    // 0xFFFF reads back as -1, the idle value. The browse state arms this countdown only from -1,
    // so starting at 0 would keep it from being armed.
    psp_write16(s + SC0_STOP_CD, 0xFFFF);
    psp_write16(s + SC0_BUSY_CD, 0);
    r[PSP_V0] = s;
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

// Frame (16 bytes): ra +0.
void psp_func_00050C1C() {
    // A null object is accepted and left alone. Otherwise the base table is put back, and bit 0 of
    // a1 decides whether the memory is returned to the heap too.
    uint32_t* r = psp_cpu.gpr;
    const uint32_t s = r[PSP_A0];
    if (s == 0) return psp_return();
    psp_write32(s + ui_screens::menu_screen::VTABLE, ui_screens::menu_screen::BASE_CLASS_TABLE);
    if ((r[PSP_A1] & 1) == 0) return psp_return();
    psp_frame_enter(16, 0, 0, 0);
    if (psp_call_site(sys::HEAP_DELETE, 0x50C1C, 1, {sys::globals::HEAP, s})) return;
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

// Does nothing. The set-up still calls it when group lists are available.
void psp_func_00051170() { psp_return(); }

// ---- current-item lookups --------------------------------------------------------------
// Frame (16 bytes): ra +0.
void psp_func_00050C94() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t s = r[PSP_A0];
    const int32_t tab = (int16_t)psp_read16(s + SC0_CAT + LIST_TAB);
    // The cursor is read with the tab itself, while the lookup gets its category: tab 7 would use
    // cursor entry 7 in category 0. The tab must be in range, which psp_func_00050D10 checks
    // before it calls here.
    const uint32_t cursor = sc0_s16(cursor_at(s, SC0_CAT, (uint32_t)tab));
    psp_frame_enter(16, 0, 0, 0);
    if (psp_call_site(scenes::ITEM_LIST_AT, 0x50C94, 1,
                      {psp_read32(shell::globals::CURRENT_SCENE), category_of(tab), cursor}))
        return;
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

// Frame (16 bytes): ra +0.
void psp_func_00050C58() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t s = r[PSP_A0];
    const uint32_t tab = sc0_s16(s + SC0_GRP + LIST_TAB);
    const uint32_t cursor = sc0_s16(cursor_at(s, SC0_GRP, tab));
    psp_frame_enter(16, 0, 0, 0);
    // The item comes back in v0 straight from the call. The view goes along because the group
    // lookup depends on it; the category lookup takes no such argument.
    if (psp_call_site(scenes::GROUPED_ITEM_AT, 0x50C58, 1,
                      {psp_read32(shell::globals::CURRENT_SCENE), tab, cursor, sc0_s16(s + SC0_VIEW)}))
        return;
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

// ---- cursor memory ---------------------------------------------------------------------
// Frame (32 bytes): the local flag value at sp+0, s0 +16, s1 +20, s2 +24, ra +28.
void psp_func_00050D10() {
    // a1 = 0 saves and any other value restores. v0 is 0 when slot 0 was used and 1 for the masked
    // slots; the set-up reads that as whether group lists may be offered.
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0x50D10;
    psp_frame_enter(32, 3, 16, 28);
    const uint32_t s = r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1]; // direction
    r[PSP_S2] = 0;         // result
    const uint32_t local = r[PSP_SP];
    // Works on a local copy of the 64-bit flags, so the shared words change only at the end of a
    // save.
    if (psp_call_site(
            inlined::STORE64, f, 1,
            {local, 0, psp_read32(data_progress::globals::MASK64), psp_read32(data_progress::globals::MASK64_HIGH)}))
        return;
    const bool save = r[PSP_S1] == 0;
    bool group = psp_read32(s + SC0_GROUP_ON) != 0;
    bool have_item = true; // a save with no item under the cursor stores nothing for that list
    if (save) {
        // Stored before the item checks, so the view is remembered even when the list has no item
        // to save.
        psp_write32(data_progress::globals::SCRIPT_VAR_87, sc0_s16(s + SC0_VIEW));
        const uint32_t list = group ? SC0_GRP : SC0_CAT;
        const int32_t tab = (int16_t)psp_read16(s + list + LIST_TAB);
        if (!sc0_tab_ok(tab)) {
            sc0_guard(SC0_GUARD_TAB, "a save from a tab outside the tab arrays stores nothing");
            have_item = false;
        } else {
            if (psp_call_site(group ? 0x50C58 : 0x50C94, f, group ? 2 : 3, {s})) return;
            const uint32_t item = psp_v0();
            // Either a null item or a null record counts as no item, and the remembered slot then
            // keeps its earlier content.
            const uint32_t data = item ? psp_read32(item + scenes::list_item::RECORD) : 0;
            if (data == 0) {
                sc0_guard(SC0_GUARD_NO_ITEM, "a save with no item under the cursor stores nothing");
                have_item = false;
            } else {
                // Swaps the position in the live list for the record's id, which the slot code
                // below then copies. After a save this entry is no longer a position;
                // psp_func_0005406C turns a restored id back into one.
                psp_write16(cursor_at(s, list, (uint32_t)tab), psp_read32(data + scenes::list_record::ID));
            }
        }
    } else {
        // Emptied first, so after a restore only the remembered tab has a cursor and leftovers
        // from other tabs cannot show up.
        clear_list(s, SC0_CAT);
        clear_list(s, SC0_GRP);
        psp_write16(s + SC0_VIEW, psp_read32(data_progress::globals::SCRIPT_VAR_87));
    }
    const Slot slot = choose_slot();
    group = psp_read32(s + SC0_GROUP_ON) != 0;
    // Slot 0 has no flag to say which list it belongs to, so it touches only the category list,
    // and the result stays 0.
    if (slot.mask == 0) {
        if (save) {
            if (have_item) {
                const uint32_t t = sc0_s16(s + SC0_CAT + LIST_TAB);
                psp_write32(slot.words + 4, t);
                psp_write32(slot.words, sc0_s16(cursor_at(s, SC0_CAT, t)));
            }
        } else {
            const uint32_t t = restored_tab(slot.words + 4);
            // The tab comes first, since the remembered value goes into that tab's cursor entry.
            psp_write16(s + SC0_CAT + LIST_TAB, t);
            psp_write16(cursor_at(s, SC0_CAT, t), psp_read32(slot.words));
        }
    } else {
        const uint32_t mlo = psp_read32(slot.mask), mhi = psp_read32(slot.mask + 4);
        if (save) {
            if (have_item) {
                const uint32_t list = group ? SC0_GRP : SC0_CAT;
                const uint32_t t = sc0_s16(s + list + LIST_TAB);
                psp_write32(slot.words + 4, t);
                psp_write32(slot.words, sc0_s16(cursor_at(s, list, t)));
                // Records through the slot's mask which list the saved pair belongs to. The
                // restore side tests the same bits.
                if (psp_call_site(inlined::SET_FLAGS64, f, 4, {local, 0, mlo, mhi, psp_read32(s + SC0_GROUP_ON)}))
                    return;
            }
        } else {
            // Both halves must match for the pair to count as a category position; a difference in
            // either one selects the group list.
            const bool category = (psp_read32(local) & mlo) == psp_read32(SV_MASK_MATCH) &&
                                  (psp_read32(local + 4) & mhi) == psp_read32(SV_MASK_MATCH + 4);
            const uint32_t list = category ? SC0_CAT : SC0_GRP;
            // Only 1 is ever written here. The set-up clears SC0_GROUP_ON before it asks for a
            // restore, so a category slot leaves it at 0.
            if (!category) psp_write32(s + SC0_GROUP_ON, 1);
            const uint32_t t = restored_tab(slot.words + 4);
            psp_write16(s + list + LIST_TAB, t);
            psp_write16(cursor_at(s, list, t), psp_read32(slot.words));
        }
        r[PSP_S2] = 1;
    }
    // A restore must leave the shared flags alone; only a save writes back its changed copy.
    if (save) {
        psp_write32(data_progress::globals::MASK64_HIGH, psp_read32(local + 4));
        psp_write32(data_progress::globals::MASK64, psp_read32(local));
    }
    r[PSP_V0] = r[PSP_S2];
    psp_frame_leave(32, 3, 16, 28);
    psp_return();
}

// ---- set-up and close ------------------------------------------------------------------
// Set-up frame (32 bytes), shared with its profile-table loop: s0 = screen
// +0, s1 = ProgressModel +4, s2 = counter +8, ra +12.
void psp_func_00051178() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0x51178;
    psp_frame_enter(32, 3, 0, 12);
    const uint32_t s = r[PSP_S0] = r[PSP_A0];
    // Taken out of a2 and a3 before the first call, because guest calls may overwrite argument
    // registers.
    const uint32_t manager = r[PSP_A2], page = r[PSP_A3];
    psp_write16(s + ui_screens::menu_screen::ARENA, r[PSP_A1]);
    psp_write32(s + ui_screens::menu_screen::LAYERS, manager);
    psp_write32(s + ui_screens::menu_screen::PAGE, page);
    if (psp_call_site(ui_windows::CREATE_DYNAMIC_CUES, f, 1, {page, 20})) return;
    psp_write8(psp_read32(s + ui_screens::menu_screen::LAYERS) + ui_layers::ui_layer_manager::LOAD_OPTION, 1);
    // Entry 6 of the current scene: asked with 1 whether the bundle has a
    // source object, asked with 0 for that object.
    auto scene_entry6 = [&](uint32_t a1, uint32_t site) {
        const uint32_t scene = psp_read32(shell::globals::CURRENT_SCENE);
        const uint32_t vt = psp_read32(scene + shell::scene::VTABLE);
        // A table entry is 8 bytes, so entry 6 starts at 48. Its first halfword is a signed offset
        // added to the object address, and the function address follows 4 bytes later.
        return psp_call_site(psp_read32(vt + 48 + 4), f, site, {scene + sc0_s16(vt + 48), a1});
    };
    if (scene_entry6(1, 2)) return;
    if (psp_v0() == 0) {
        if (psp_call_site(ui_layers::LOAD_BUNDLE, f, 3,
                          {psp_read32(s + ui_screens::menu_screen::LAYERS), 0, SC0_BUNDLE, SC0_LOAD_ARENA, 0}))
            return;
    } else {
        // Asked again with 0 to get the object itself. Its v0 goes straight into the load call
        // below, so no other call may come between them.
        if (scene_entry6(0, 4)) return;
        if (psp_call_site(
                ui_layers::LOAD_BUNDLE_FROM, f, 5,
                {psp_read32(s + ui_screens::menu_screen::LAYERS), psp_v0(), 0, SC0_BUNDLE, SC0_LOAD_ARENA, 0}))
            return;
    }
    if (psp_call_site(ui_screens::ITEM_TABLES, f, 6, {psp_read32(s + ui_screens::menu_screen::PAGE), 21, 21})) return;
    if (psp_call_site(ui_list_sources::SOURCE4_CREATE, f, 7, {psp_read32(s + ui_screens::menu_screen::PAGE)})) return;
    if (psp_call_site(data_tables::OPEN_PLAY_FILES, f, 8, {data_tables::globals::GAME_DATABASE})) return;
    psp_write32(s + SC0_SORT, 1);
    // SC0_GROUP_ON has to be 0 here: the restore that follows only ever raises it.
    for (uint32_t o : {SC0_ROW_DIR, SC0_GROUP_ON, SC0_MOVED, SC0_SHOW, SC0_SWITCH, SC0_DEFER, SC0_RATE})
        psp_write32(s + o, 0);
    // psp_func_000512BC takes its model and counter from s1 and s2, and also closes the frame
    // opened above.
    r[PSP_S1] = data_progress::globals::PROGRESS_MODEL;
    r[PSP_S2] = 0;
    psp_func_000512BC();
}

// The set-up from its profile-table loop on: s0 = screen, s1 =
// ProgressModel, s2 = counter (8 bits), in the set-up's frame.
void psp_func_000512BC() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0x512BC;
    // The counter is kept to 8 bits. Slot 0 is the local profile and has its own call; the others
    // are fetched by number, and the result for slot 3 goes to SC0_PROFILES + 12.
    while ((r[PSP_S2] & 0xFF) < data_progress::profile_record::SLOTS) {
        const uint32_t i = r[PSP_S2] & 0xFF;
        if (i == 0) {
            if (psp_call_site(data_tables::LOCAL_PROFILE, f, 1, {r[PSP_S1]})) return;
        } else {
            if (psp_call_site(data_progress::PROFILE, f, 2, {r[PSP_S1], i})) return;
        }
        psp_write32(r[PSP_S0] + SC0_PROFILES + 4 * i, psp_v0());
        r[PSP_S2] = (i + 1) & 0xFF;
        psp_preempt_check();
    }
    const uint32_t s = r[PSP_S0];
    psp_write32(s + SC0_GROUP_OK, psp_read32(data_tables::globals::DB_SET_COUNT) != 0 ? 1 : 0);
    if (psp_call_fn_site(psp_func_00050D10, f, 3, {s, 1})) return;
    // Slot 0 remembers only the category list, so a result of 0 also withdraws the group lists.
    if (psp_v0() == 0) psp_write32(s + SC0_GROUP_OK, 0);
    // Must follow the restore, which may have raised SC0_GROUP_ON. If a group position is
    // remembered but the set count is 0, the flag goes back to 0 and the category list opens at
    // tab 0 with an empty cursor, which psp_func_0005406C later treats as key 1.
    if (psp_read32(s + SC0_GROUP_OK) == 0) psp_write32(s + SC0_GROUP_ON, 0);
    const uint32_t ok = psp_read32(s + SC0_GROUP_OK);
    psp_write32(data_progress::globals::SCRIPT_VAR_189, ok);
    if (ok != 0 && psp_call_fn_site(psp_func_00051170, f, 4, {s})) return;
    // STEP starts at 0, so the next run of the per-frame method enters the loading chain.
    if (psp_call_site(inlined::STEP2_SET, f, 5, {s + ui_screens::menu_screen::STEP, 0, 0})) return;
    psp_frame_leave(32, 3, 0, 12);
    psp_return();
}

// Frame (16 bytes): s0 +0, ra +4.
void psp_func_000513A8() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0x513A8;
    psp_frame_enter(16, 1, 0, 4);
    r[PSP_S0] = r[PSP_A0];
    // The group records are released before the play files.
    if (psp_call_fn_site(psp_func_0005137C, f, 1, {r[PSP_S0]})) return;
    if (psp_call_site(data_tables::RELEASE_PLAY_FILES, f, 2, {data_tables::globals::GAME_DATABASE})) return;
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

// Frame (16 bytes): ra +0.
void psp_func_0005137C() {
    // Uses the same condition as the build in psp_func_00052070, so without group lists there is
    // nothing to release and no frame is opened.
    if (psp_read32(psp_cpu.gpr[PSP_A0] + SC0_GROUP_OK) == 0) return psp_return();
    psp_frame_enter(16, 0, 0, 0);
    if (psp_call_site(scenes::GROUPED_RELEASE, 0x5137C, 1, {psp_read32(shell::globals::CURRENT_SCENE)})) return;
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}
