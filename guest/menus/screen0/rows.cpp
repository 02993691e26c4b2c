// The entry-list refresh: ten item rows around the current item and the
// detail panel, in one form per list (the group list's items carry their
// own text table, the category list's items text keys and a progress
// flag), and the five record rows of the selected entry.
#include "guest/menus/screen0/screen0.h"
#include "guest/data/progress/exports.h"
#include "guest/scenes/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

// Redraws ten list rows around the cursor, the detail panel and the five record rows.
// psp_func_000539EC picks the list: the group form runs through psp_func_000534B0 in a nested
// frame, the category form sets its list kind in s1 and stays in the same frame. Both reach
// rows_and_panel, which a Form constant steers and which calls psp_func_000531D8 for the record
// rows. An object must be focused before it is restarted, and v0 taken before the next call. A
// call that returns true ends the work at once with the frame still open.
uint32_t mgr(uint32_t s) { return psp_read32(s + ui_screens::menu_screen::LAYERS); }
uint32_t page(uint32_t s) { return psp_read32(s + ui_screens::menu_screen::PAGE); }

// ---- the record rows ---------------------------------------------------------------------
// Frame (32 bytes): s0-s6 at sp+0..24, ra +28.

// One row: cleared when the result's value is 0, else its state element
// (by the sign of the state byte), name and number.
bool record_row(uint32_t fn, uint32_t s, uint32_t row, uint32_t result, uint32_t name) {
    // The row number has three uses: objects lie 4 bytes apart, ids 2 bytes apart, and page slots
    // start at 16. Row 2 thus uses the object at +132, slot 18 and, when cleared, the id at +178.
    // A false result means the row was finished.
    const uint32_t value = psp_read32(result);
    const uint32_t slot = row + 16, ids = s + 2 * row;
    if (psp_call_site(ui_layers::FOCUS, fn, 1, {mgr(s), psp_read32(s + 4 * row + SC0_ROW_OBJ)})) return true;
    if (value == 0) {
        return psp_call_site(ui_screens::ATTACH_ITEM, fn, 2, {page(s), slot, 0xFFFFFFFFu}) ||
               psp_call_site(ui_layers::RESTART_ELEMENT, fn, 3, {mgr(s), sc0_s16(ids + SC0_ROW_ID3), 0});
    }
    const int8_t b = (int8_t)psp_read8(result + 6);
    // The byte is signed, so 0xFF counts as -1 and picks SC0_ROW_ID2, while 1 picks SC0_ROW_ID1
    // and 0 picks SC0_ROW_ID0.
    const uint32_t elem = b > 0 ? SC0_ROW_ID1 : b < 0 ? SC0_ROW_ID2 : SC0_ROW_ID0;
    return psp_call_site(ui_layers::RESTART_ELEMENT, fn, 4, {mgr(s), sc0_s16(ids + elem), 0}) ||
           psp_call_site(ui_screens::ATTACH_ITEM, fn, 5, {page(s), slot, slot}) ||
           psp_call_site(ui_screens::ITEM_TEXT_BY_STRING, fn, 6, {page(s), slot, 5, name}) ||
           psp_call_site(ui_windows::COUNTER_SET, fn, 7, {page(s), row, value});
}

} // namespace

void psp_func_000531D8() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0x531D8;
    psp_frame_enter(32, 7, 0, 28);
    const uint32_t s = r[PSP_S0] = r[PSP_A0];
    const uint32_t view = sc0_s16(s + SC0_VIEW);
    if (psp_read32(s + SC0_GROUP_ON) != 0) {
        if (psp_call_fn_site(psp_func_00050C58, f, 1, {s})) return;
        r[PSP_S1] = psp_v0();
        // Results are 8 bytes each, one per view mode, so view 3 reads at +24 of the block. The
        // item's group word must be set by now; rows_and_panel fills it for the rows it draws.
        const uint32_t result = psp_read32(r[PSP_S1] + scenes::list_item::GROUP) + 8 * view;
        // Adding 0x40 keeps the site numbers 1 to 7 used in record_row apart from this function's
        // own 1 to 3.
        if (record_row(f + 0x40, s, 0, result, data_progress::globals::SAVE_PLAYER_NAME)) return;
        // Group mode has a single result, so the other rows are cleared. The three registers start
        // one row in, and the clearing loop runs on in this frame.
        r[PSP_S1] = 1;
        r[PSP_S2] = s + 4;
        r[PSP_S3] = s + 2;
        psp_func_00053300();
        return;
    }
    if (psp_call_fn_site(psp_func_00050C94, f, 2, {s})) return;
    const uint32_t item = psp_v0();
    r[PSP_S1] = psp_read32(psp_read32(item + scenes::list_item::RECORD) + scenes::list_record::ID);
    // This must come before the ranking loop, which reads the first five profile pointers from the
    // table at SC0_PROFILES. The table has room for 31 words before SC0_STOP_CD at +2016.
    if (psp_call_site(data_progress::SORT_PROFILES, f, 3,
                      {data_progress::globals::PROGRESS_MODEL, s + SC0_PROFILES, 0, 30, r[PSP_S1], view}))
        return;
    r[PSP_S2] = 0;
    r[PSP_S4] = 56 * r[PSP_S1];
    r[PSP_S3] = r[PSP_S6] = s;
    psp_func_0005339C();
}

// Rows 1 to 4 cleared: s0 = screen, s1 = row, s2 = screen + 4 * row, s3 =
// screen + 2 * row.
void psp_func_00053300() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0x53300;
    while (r[PSP_S1] < 5) {
        const uint32_t s = r[PSP_S0];
        if (psp_call_site(ui_layers::FOCUS, f, 1, {mgr(s), psp_read32(r[PSP_S2] + SC0_ROW_OBJ)})) return;
        if (psp_call_site(ui_screens::ATTACH_ITEM, f, 2, {page(s), r[PSP_S1] + 16, 0xFFFFFFFFu})) return;
        if (psp_call_site(ui_layers::RESTART_ELEMENT, f, 3, {mgr(s), sc0_s16(r[PSP_S3] + SC0_ROW_ID3), 0})) return;
        // Row number, object pointer and id pointer must advance together, by 1, 4 and 2.
        r[PSP_S1] += 1;
        r[PSP_S2] += 4;
        r[PSP_S3] += 2;
        psp_preempt_check();
    }
    psp_func_00053488();
}

// The ranking rows: s0 = screen, s2 = row, s4 = 56 * entry number, s3 /
// s6 = screen + 4 / 2 per row.
void psp_func_0005339C() {
    uint32_t* r = psp_cpu.gpr;
    while (r[PSP_S2] < 5) {
        const uint32_t s = r[PSP_S0], row = r[PSP_S2];
        const uint32_t profile = psp_read32(r[PSP_S3] + SC0_PROFILES);
        r[PSP_S5] = row + 16;
        // Entry blocks start 24 bytes into a profile and take 56 bytes, seven results of 8. Entry
        // 3 in view 2 gives 168 + 16 + 24 = 208; a view of 7 would reach into the next entry.
        const uint32_t result = profile + r[PSP_S4] + 8 * sc0_s16(s + SC0_VIEW) + 24;
        // The profile address doubles as the name string, so the name text sits at the profile's
        // start.
        if (record_row(0x5339C, s, row, result, profile)) return;
        r[PSP_S2] = row + 1;
        r[PSP_S3] += 4;
        r[PSP_S6] += 2;
        psp_preempt_check();
    }
    psp_func_00053488();
}

// Both row loops end here; the numbers must match the frame opened in psp_func_000531D8.
void psp_func_00053488() {
    psp_frame_leave(32, 7, 0, 28);
    psp_return();
}

// ---- the entry-list refresh --------------------------------------------------------------
// Frame of both forms (48 bytes): the row offsets (s16[10]) at sp+0, s0 =
// screen +24, s1 = list kind +28, s2 = row +32, s3 +36, ra +40.
namespace {

// The ten halfword offsets take 20 bytes and stay below the saved registers, which fill 24 to 39
// under ra at 40.
enum : uint32_t { RF_FRAME = 48, RF_SAVE = 24, RF_RA = 40 };

// What differs between the two lists: map and byte are addresses of callees, the other numbers are
// byte offsets. At anim_base starts one word per view mode, so category view 3 is read at 44 + 12
// = 56.
struct Form {
    bool group;
    uint32_t map, byte, anim_base, text0, text1; // text words: item text table (group) or data record
};
constexpr Form k_group = {true, 0x51C48, 0x51F08, 32, 0, 4};
constexpr Form k_category = {false, 0x519A8, 0x51EE8, 44, 112, 116};

void write_offsets() {
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    // Offsets run from -4 to 5, which puts the current item in row 4. They are stored as halfwords
    // and need the sign extension of sc0_s16 when read back: row 0 holds 0xFFFC.
    for (uint32_t i = 0; i < 10; ++i) psp_write16(sp + 2 * i, (uint32_t)((int32_t)i - 4));
}

uint32_t cursor_of(uint32_t s, bool group) {
    const uint32_t list = s + (group ? SC0_GRP : SC0_CAT);
    return sc0_s16(list + LIST_CURSOR + 2 * sc0_s16(list + LIST_TAB));
}

bool item_at(const Form& k, uint32_t s, uint32_t index, uint32_t fn, uint32_t site) {
    const uint32_t scene = psp_read32(shell::globals::CURRENT_SCENE);
    if (k.group)
        return psp_call_site(scenes::GROUPED_ITEM_AT, fn, site,
                             {scene, sc0_s16(s + SC0_GRP + LIST_TAB), index, sc0_s16(s + SC0_VIEW)});
    // The list kind comes from s1, which has to be set before the category loop starts; the group
    // form does not read it.
    return psp_call_site(scenes::ITEM_LIST_AT, fn, site, {scene, psp_cpu.gpr[PSP_S1], index});
}

// Focus an object and restart it on an animation.
bool show(uint32_t fn, uint32_t& site, uint32_t s, uint32_t object, uint32_t anim) {
    // The site counter is shared by reference, so consecutive helpers in one function number their
    // calls without overlap.
    if (psp_call_site(ui_layers::FOCUS, fn, site++, {mgr(s), psp_read32(s + object)})) return true;
    return psp_call_site(ui_layers::RESTART_CURRENT_FRAME_GROUP, fn, site++, {mgr(s), anim, 1, 0, 0});
}

// The three value-map objects, the group-byte object; their animation
// from the item.
bool mapped(const Form& k, uint32_t fn, uint32_t& site, uint32_t s, uint32_t item, const uint32_t objects[4]) {
    for (uint32_t c = 0; c < 4; ++c) {
        if (psp_call_site(ui_layers::FOCUS, fn, site++, {mgr(s), psp_read32(s + objects[c])})) return true;
        const uint32_t m = mgr(s);
        // Objects 0 to 2 get their animation from the map callee by position, object 3 from the
        // byte callee by view mode. The answer arrives in v0 and goes straight into the restart
        // below.
        if (c < 3 ? psp_call_site(k.map, fn, site++, {s, item, c}) :
                    psp_call_site(k.byte, fn, site++, {s, item, sc0_s16(s + SC0_VIEW), m}))
            return true;
        if (psp_call_site(ui_layers::RESTART_CURRENT_FRAME_GROUP, fn, site++, {mgr(s), psp_v0(), 1, 0, 0})) return true;
    }
    return false;
}

uint32_t text_of(const Form& k, uint32_t s, uint32_t item) {
    const uint32_t base = k.group ? psp_read32(item + scenes::grouped_item::LOOKUP)
                                  : psp_read32(item + scenes::list_item::RECORD);
    // A set sort flag takes the text at +0 (group) or +112 (category), a clear one that at +4 or
    // +116.
    return psp_read32(base + (psp_read32(s + SC0_SORT) != 0 ? k.text0 : k.text1));
}

uint32_t data_anim(const Form& k, uint32_t s, uint32_t item) {
    // Both forms read this from the data record, even though group texts come from the lookup
    // table. Only the low half of the word counts, sign-extended.
    return psp_s16(psp_read32(psp_read32(item + scenes::list_item::RECORD) + k.anim_base + 4 * sc0_s16(s + SC0_VIEW)));
}

// A missing item (the item set gone) leaves its row or the panel blank:
// nothing is read through it.
bool missing(uint32_t item) {
    // An item with an empty record word counts as missing too, since ID and animation are read
    // through that word.
    if (item != 0 && psp_read32(item + scenes::list_item::RECORD) != 0) return false;
    sc0_guard(SC0_GUARD_NO_ITEM, "a list row without an item is left blank");
    return true;
}

// The rows from s2 on, the panel, the record rows; returns through the
// frame. s0 = screen, s1 = list kind (category form), s2 = row.
void rows_and_panel(const Form& k, uint32_t fn) {
    uint32_t* r = psp_cpu.gpr;
    while (r[PSP_S2] < 10) {
        const uint32_t s = r[PSP_S0], i = r[PSP_S2];
        const uint32_t offset = sc0_s16(r[PSP_SP] + 2 * i);
        // The index is not wrapped or clamped here: with the cursor at 2, row 0 asks for index -2.
        if (item_at(k, s, psp_s16(cursor_of(s, k.group) + offset), fn, 1)) return;
        r[PSP_S3] = psp_v0();
        const uint32_t item = r[PSP_S3];
        if (!missing(item)) {
            // An empty group word is filled on first sight with the address of the entry's block
            // and stays in the item, so later passes skip this and psp_func_000531D8 can read
            // through it.
            if (k.group && psp_read32(item + scenes::list_item::GROUP) == 0) {
                const uint32_t id = psp_read32(psp_read32(item + scenes::list_item::RECORD) + scenes::list_record::ID);
                psp_write32(
                    item + scenes::list_item::GROUP,
                    data_progress::globals::EXTENDED_GROUPS_BASE + data_progress::profile_record::GROUP_SIZE * id);
            }
            // This offset is relative to the screen, which is why s is added at each use. Row 1
            // starts at 248 + 36 = 284 and has its objects at +296 to +316.
            const uint32_t rec = SC0_RECORDS + SC0_RECORD_SIZE * i;
            const uint32_t objects[4] = {rec + 12, rec + 16, rec + 20, rec + 24};
            uint32_t site = 2;
            if (mapped(k, fn, site, s, item, objects)) return;
            if (show(fn, site, s, rec + 28, sc0_s16(s + SC0_VIEW))) return;
            if (show(fn, site, s, rec + 32, data_anim(k, s, r[PSP_S3]))) return;
            const uint32_t text = text_of(k, s, r[PSP_S3]);
            if (psp_call_site(k.group ? ui_screens::ITEM_TEXT_BY_STRING : ui_screens::ITEM_TEXT_BY_KEY, fn, site++,
                              {page(s), sc0_s16(s + rec + REC_INDEX), 7, text}))
                return;
        }
        // A blank row advances as well, so one missing item does not stop the rows after it.
        r[PSP_S2] = i + 1;
        psp_preempt_check();
    }
    const uint32_t s = r[PSP_S0];
    // A row's calls use sites 1 to 18, so starting at 40 keeps the panel's numbers clear of them.
    uint32_t site = 40;
    if (item_at(k, s, cursor_of(s, k.group), fn, site++)) return;
    r[PSP_S3] = psp_v0();
    if (!missing(r[PSP_S3])) {
        const uint32_t view = sc0_s16(s + SC0_VIEW);
        // The panel's words at +224 to +244 mirror a row's six objects: four mapped ones, then
        // +240 for the view mode and +244 for the data record's animation.
        if (show(fn, site, s, 240, view) || show(fn, site, s, 192, view)) return;
        if (psp_call_site(ui_layers::FOCUS, fn, site++, {mgr(s), psp_read32(s + SC0_MARK2)})) return;
        if (psp_call_site(ui_layers::RESTART_CURRENT, fn, site++, {mgr(s), 1, 0, 0})) return;
        uint32_t on = 0;
        if (!k.group) {
            const uint32_t id = psp_read32(psp_read32(r[PSP_S3] + scenes::list_item::RECORD) + scenes::list_record::ID);
            // Each entry has its own progress flag, counted from 2103: entry 5 tests flag 2108.
            if (psp_call_site(data_progress::TEST_FLAG, fn, site++,
                              {data_progress::globals::PROGRESS_MODEL, (id + 2103) & 0xFFFF}))
                return;
            on = psp_v0() != 0 ? 1 : 0;
        }
        // The group form never sets on, so this mark is hidden there; in the category form it
        // follows the flag.
        if (psp_call_site(ui_layers::SET_CURRENT_SHOWN, fn, site++, {mgr(s), on})) return;
        static constexpr uint32_t k_panel[4] = {224, 228, 232, 236};
        if (mapped(k, fn, site, s, r[PSP_S3], k_panel)) return;
        if (show(fn, site, s, 244, data_anim(k, s, r[PSP_S3]))) return;
        const uint32_t item = r[PSP_S3];
        const uint32_t base = k.group ? psp_read32(item + scenes::grouped_item::LOOKUP)
                                      : psp_read32(item + scenes::list_item::RECORD);
        const uint32_t t14 = psp_read32(base + (k.group ? 8 : 120)), t15 = psp_read32(base + (k.group ? 12 : 128));
        const uint32_t texts[3] = {text_of(k, s, item), t14, t15};
        // Slot and second number run in opposite directions: 13 with 10, 14 with 9, 15 with 8.
        // Slot 13 takes the name chosen by the sort flag.
        for (uint32_t j = 0; j < 3; ++j)
            if (psp_call_site(k.group ? ui_screens::ITEM_TEXT_BY_STRING : ui_screens::ITEM_TEXT_BY_KEY, fn, site++,
                              {page(s), 13 + j, 10 - j, texts[j]}))
                return;
    }
    // Raised even when the panel stayed blank; psp_func_0005151C lowers it again.
    psp_write32(s + SC0_SHOW, 1);
    if (psp_call_fn_site(psp_func_000531D8, fn, site++, {s})) return;
    // Closes the frame that psp_func_000534B0 or the dispatcher opened, so a starter must use the
    // same RF_ values.
    psp_frame_leave(RF_FRAME, 4, RF_SAVE, RF_RA);
    psp_return();
}

} // namespace

void psp_func_000534B0() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(RF_FRAME, 4, RF_SAVE, RF_RA);
    r[PSP_S0] = r[PSP_A0];
    write_offsets();
    r[PSP_S2] = 0;
    psp_func_00053560();
}

// The entry argument is ignored, because the loop finds its place from s2 alone.
void psp_body_00053560(uint32_t) { rows_and_panel(k_group, 0x53560); }
void psp_func_00053560() { psp_body_00053560(0x53560); }

// The dispatcher and its column test: the group list's form, or the
// category list's with its kind in s1.
void psp_body_000539EC(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x539EC: {
        psp_frame_enter(RF_FRAME, 4, RF_SAVE, RF_RA);
        const uint32_t s = r[PSP_S0] = r[PSP_A0];
        // The group form opens and closes a frame of its own, so the dispatcher must close its own
        // here. The category paths leave that to rows_and_panel.
        if (psp_read32(s + SC0_GROUP_ON) != 0) {
            if (psp_call_fn_site(psp_func_000534B0, 0x539EC, 1, {s})) return;
            psp_frame_leave(RF_FRAME, 4, RF_SAVE, RF_RA);
            psp_return();
            return;
        }
        const int32_t col = (int16_t)psp_read16(s + SC0_CAT + LIST_TAB);
        if (col == 1) goto kind1;
        if (col == 2) goto kind2;
        psp_func_00053AB0();
        return;
    }
    // This entry and 0x53AA8 skip the frame set-up and the tab test, so the frame must be open and
    // s0 must hold the screen.
    case 0x53A8C:
    kind1:
        r[PSP_S1] = 1;
        psp_func_00053AB4();
        return;
    case 0x53AA8:
    kind2:
        r[PSP_S1] = 2;
        psp_func_00053AB4();
        return;
    default:
        psp_unresumable_entry(entry);
    }
}
void psp_func_000539EC() { psp_body_000539EC(0x539EC); }
void psp_at_00053A8C() { psp_body_000539EC(0x53A8C); }
void psp_at_00053AA8() { psp_body_000539EC(0x53AA8); }

void psp_func_00053AB0() {
    // Any tab other than 1 or 2 ends up here as list kind 0.
    psp_cpu.gpr[PSP_S1] = 0;
    psp_func_00053AB4();
}

void psp_func_00053AB4() {
    // All three kinds meet here with s1 set. The offsets go to the bottom of the open frame, so
    // the stack pointer must not move before the loop reads them.
    write_offsets();
    psp_cpu.gpr[PSP_S2] = 0;
    psp_func_00053B0C();
}

void psp_body_00053B0C(uint32_t) { rows_and_panel(k_category, 0x53B0C); }
void psp_func_00053B0C() { psp_body_00053B0C(0x53B0C); }
