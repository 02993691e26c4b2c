// The records screen's element build: every layer object, UiElement and
// text slot of the screen, in one pass, then the first entry panel,
// ranking and list rows.
#include "guest/menus/records/records.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

// Guest address of this build, reported with the number of each call made from it.
constexpr uint32_t kBuild = 0x4F3C4;

// One pass of calls with consecutive call sites; every helper answers
// true when an unwind passes. The object stays in s0.
struct Build : PspCallSites {
    // Call sites are numbered in the order the calls are made, so inserting, removing or
    // reordering a call renumbers those after it.
    Build() : PspCallSites{kBuild} {}
    // The object, its layer manager and its page are read again at each use, not cached, so every
    // call gets the values as they stand after the previous one.
    uint32_t obj() const { return psp_cpu.gpr[PSP_S0]; }
    uint32_t lm() const { return psp_read32(obj() + ui_screens::menu_screen::LAYERS); }
    uint32_t page() const { return psp_read32(obj() + ui_screens::menu_screen::PAGE); }
    bool root(uint32_t part, uint32_t at) {
        if (psp_call_next(ui_layers::CREATE_IN_LAYER, *this, {lm(), 0, part, 0, 1})) return true;
        psp_write32(obj() + at, psp_v0());
        return false;
    }
    // No parent is passed: the new object goes under whichever object is current, so the focus
    // call made before a group of creates decides where the group hangs. The handle from v0 is
    // kept at the given offset for later focus calls.
    bool create(uint32_t id, uint32_t part, uint32_t key, uint32_t at) {
        if (psp_call_next(ui_layers::CREATE_ATTACHED, *this, {lm(), id, part, key})) return true;
        psp_write32(obj() + at, psp_v0());
        return false;
    }
    bool focus(uint32_t at) { return psp_call_next(ui_layers::FOCUS, *this, {lm(), psp_read32(obj() + at)}); }
    bool priority(uint32_t p) { return psp_call_next(ui_layers::SET_CURRENT_PRIORITY, *this, {lm(), p}); }
    // The element number is stored before the call, and restart reads it back from the same
    // offset; a restart must therefore follow the bind of its field.
    bool bind(uint32_t e, uint32_t anim, uint32_t f, uint32_t g, uint32_t at) {
        psp_write16(obj() + at, e);
        return psp_call_next(ui_layers::BIND_ELEMENT, *this, {lm(), e, anim, f, g});
    }
    bool restart(uint32_t at) { return psp_call_next(ui_layers::RESTART_ELEMENT, *this,
                                                     {lm(), psp_read16(obj() + at), 0}); }
    // A text slot needs both calls, anchor n first and then the item with the slot's own number.
    // The || skips the second when the first unwinds.
    bool slot(uint32_t k, uint32_t n) {
        return psp_call_next(ui_screens::BIND_ANCHOR, *this,
                             {page(), k, n}) || psp_call_next(ui_screens::ATTACH_ITEM, *this, {page(), k, k});
    }
    bool animate(uint32_t a) { return psp_call_next(ui_layers::RESTART_CURRENT_FRAME_GROUP, *this,
                                                    {lm(), a, 1, 0, 0}); }
    // The priority call names no object and acts on the current one, so the focus has to come
    // first. The same holds for animate.
    bool focus_priority(uint32_t at, uint32_t p) { return focus(at) || priority(p); }
    bool bound_row(uint32_t at, uint32_t e) { return bind(e, 0, 1, 1, at) || restart(at); }
};

bool steps(Build& b) {
    // The delete confirmation on root part A.
    if (b.root(RC_PART_A, RC_ROOT_A) || b.priority(10)) return true;
    // Both elements are bound, but only the first is restarted here.
    if (b.bind(0, 0, 1, 0, RC_E0) || b.bind(1, 1, 1, 0, RC_E1) || b.restart(RC_E0)) return true;
    for (uint32_t n = 0; n < 3; ++n) {
        if (b.slot(56 + n,
                   n) || psp_call_next(ui_screens::ITEM_TEXT_BY_STRING, b, {b.page(), 56 + n, 5, RC_EMPTY_TEXT})) return true;
        // Slots 56, 57 and 58 go to offsets 0, 2 and 4 of the field, as 16-bit numbers.
        psp_write16(b.obj() + RC_ASK_SLOTS + 2 * n, 56 + n);
    }
    // The confirmation is complete by now and is kept from showing until it is asked for.
    if (psp_call_next(ui_layers::SET_ELEMENT_SHOWN, b, {b.lm(), psp_read16(b.obj() + RC_E0), 0})) return true;
    psp_write16(b.obj() + RC_CHOICE, 0);
    // Root part B and the objects created under it.
    if (b.root(RC_PART_B, RC_ROOT_B) || b.priority(50)) return true;
    // List row 0 has a part of its own and id 10; the loop below gives rows 1 to 9 the common part
    // and ids 11 to 19.
    if (b.create(4, RC_PART_4, 0, RC_OBJ4) || b.create(5, RC_PART_5, 0, RC_OBJ5) ||
        b.create(6, RC_PART_6, 0, RC_OBJ6) || b.create(30, RC_PART_30, 0, RC_OBJ30) ||
        b.create(10, RC_PART_ROW0, 0, RC_LIST_ROWS))
        return true;
    for (uint32_t i = 1; i < RC_LIST_LENGTH; ++i)
        if (b.create(10 + i, RC_PART_ROW, 10 + i, RC_LIST_ROWS + RC_ROW_SIZE * i)) return true;
    if (b.bind(2, 0, 0, 1, RC_E2) || b.bind(3, 1, 1, 1, RC_E3) || b.bind(4, 2, 0, 1, RC_E4) ||
        b.bind(5, 3, 0, 1, RC_E5))
        return true;
    // The cue takes the element numbers from the object's fields, so it can only follow the binds
    // above.
    if (psp_call_next(ui_windows::START_CUE, b,
                      {b.page(), 0, psp_read16(b.obj() + RC_E2), 0, psp_read16(b.obj() + RC_E3), 0}))
        return true;
    if (b.focus_priority(RC_OBJ4, 30) || psp_call_next(ui_layers::RESTART_CURRENT, b, {b.lm(), 0, 0, 0})) return true;
    if (b.focus_priority(RC_OBJ5, 30) || psp_call_next(ui_layers::RESTART_CURRENT, b, {b.lm(), 1, 0, 0})) return true;
    // Object 30 is focused last, which leaves it current for the creates that follow. Another
    // focus in between would hang them elsewhere.
    if (b.focus_priority(RC_OBJ30, 40)) return true;
    // Objects created under object 30.
    if (b.create(90, RC_PART_90, 0, RC_OBJ90) || b.create(91, RC_PART_90, 1, RC_OBJ91) ||
        b.create(31, RC_PART_31, 0, RC_OBJ31) || b.create(40, RC_PART_40, 0, RC_OBJ40) ||
        b.create(41, RC_PART_40, 1, RC_OBJ41))
        return true;
    for (uint32_t i = 0; i < 4; ++i)
        if (b.create(80 + i, RC_PART_DIGIT, i, RC_DIGITS + 4 * i)) return true;
    // Ids 11 and up were already used for list rows; here they are given out again under object
    // 30, and the handles go to separate fields.
    for (uint32_t i = 0; i < RC_ENTRIES; ++i)
        if (b.create(11 + i, RC_PART_ENTRY, i, RC_ENTRY_ROWS + RC_ROW_SIZE * i)) return true;
    for (uint32_t i = 0; i < RC_LIST_LENGTH; ++i)
        if (b.create(21 + i, RC_PART_RANK, i, RC_RANK_ROWS + RC_ROW_SIZE * i)) return true;
    for (uint32_t i = 0; i < RC_ENTRIES; ++i)
        if (b.create(50 + i, RC_PART_ICON, i, RC_ICONS + RC_ICON_SIZE * i)) return true;
    if (b.bind(6, 1, 1, 1, RC_E6) || b.bind(7, 0, 1, 1, RC_E7)) return true;
    // Both elements are bound, but only the one matching the mode is started: E7 for mode 1, E6
    // for any other value.
    if (b.restart((int8_t)psp_read8(b.obj() + RC_MODE) == 1 ? RC_E7 : RC_E6)) return true;
    if (b.slot(59, 0)) return true;
    // The entry panel writes the song title into this slot, so the number must be stored before
    // the panel is drawn below.
    psp_write16(b.obj() + RC_TITLE_SLOT, 59);
    if (b.focus_priority(RC_OBJ40, 38) || b.bound_row(RC_E8, 8)) return true;
    if (b.focus_priority(RC_OBJ41, 38) || b.bound_row(RC_E9, 9)) return true;
    if (b.focus_priority(RC_OBJ31, 39)) return true;
    // The ranking sorts and reads scores by this entry index, so it has to be set before the
    // ranking call further down.
    psp_write16(b.obj() + RC_ENTRY, 0);
    if (b.animate(psp_s16(psp_read16(b.obj() + RC_ENTRY)))) return true;
    // The occupied-slot counter: "30" and the count's two digits.
    for (uint32_t i = 0; i < 4; ++i) {
        const int32_t n = (int8_t)psp_read8(b.obj() + RC_FILLED);
        // The digits run from the lowest place up, total first: a count of 17 gives 0, 3, 7, 1,
        // which reads as 17 and 30.
        const int32_t digit[4] = {0, 3, n % 10, n / 10};
        if (b.focus_priority(RC_DIGITS + 4 * i, 29) || b.animate((uint32_t)digit[i])) return true;
    }
    // Entry i takes element 10 + i and slots 10 + 2i and 11 + 2i. Ranking elements start at 17 and
    // ranking slots at 25, so more than seven entries would run into both ranges.
    for (uint32_t i = 0; i < RC_ENTRIES; ++i) {
        const uint32_t er = RC_ENTRY_ROWS + RC_ROW_SIZE * i;
        if (b.focus_priority(er, 39) || b.bound_row(er + ROW_ELEMENT, 10 + i)) return true;
        if (b.slot(10 + 2 * i, 0)) return true;
        psp_write16(b.obj() + er + ROW_A, 10 + 2 * i);
        if (b.slot(11 + 2 * i, 1)) return true;
        psp_write16(b.obj() + er + ROW_B, 11 + 2 * i);
    }
    // The panel reads the slot numbers, icon handles and title slot stored so far. It saves and
    // restores s0, so the object is still there for the rest of the build.
    psp_set_arg_list({b.obj()});
    if (psp_call_fn_site(psp_func_0004F030, kBuild, ++b.site)) return true;
    for (uint32_t i = 0; i < RC_LIST_LENGTH; ++i) {
        const uint32_t rr = RC_RANK_ROWS + RC_ROW_SIZE * i;
        if (b.focus_priority(rr, 39) || b.bound_row(rr + ROW_ELEMENT, 17 + i)) return true;
        const uint32_t slots[3] = {ROW_A, ROW_B, ROW_C};
        for (uint32_t n = 0; n < 3; ++n) {
            // Three slots per rank, one for each anchor: row 2 gets 31, 32 and 33, and row 9 ends
            // at 54, below the confirmation's 56.
            if (b.slot(25 + 3 * i + n, n)) return true;
            psp_write16(b.obj() + rr + slots[n], 25 + 3 * i + n);
        }
    }
    // Only now do all ranking rows have their slots, which the drawing routine looks up row by
    // row.
    psp_set_arg_list({b.obj()});
    if (psp_call_fn_site(psp_func_0004F200, kBuild, ++b.site)) return true;
    // This comes after the panel, which started the same icons on their entries' levels, so frame
    // group 1 is the last one the build sets on them.
    for (uint32_t i = 0; i < RC_ENTRIES; ++i)
        if (b.focus_priority(RC_ICONS + RC_ICON_SIZE * i, 38) || b.animate(1)) return true;
    if (b.focus_priority(RC_OBJ90, 40) || b.bound_row(RC_E27, 27)) return true;
    if (b.focus_priority(RC_OBJ91, 40)) return true;
    if (b.bind(28, 1, 1, 1, RC_E28) || b.restart(RC_E28)) return true;
    // The list rows, each showing the song of its own row number; a row
    // with no item table behind it shows no title.
    for (uint32_t i = 0; i < RC_LIST_LENGTH; ++i) {
        const uint32_t lr = RC_LIST_ROWS + RC_ROW_SIZE * i;
        // Row 0 gets priority 25, the other nine 49.
        if (b.focus_priority(lr, i == 0 ? 25 : 49) || b.bound_row(lr + ROW_ELEMENT, 29 + i)) return true;
        if (b.slot(i, 0)) return true;
        uint32_t data = 0;
        // The result only tells of an unwind; whether a song was found shows in data, which stays
        // 0 if there is none.
        if (rc_song(i, kBuild, ++b.site, data)) return true;
        if (data != 0 &&
            psp_call_next(ui_screens::ITEM_TEXT_BY_KEY, b,
                          {b.page(), i, 7, psp_read32(data + scenes::list_record::TITLE)}))
            return true;
        // In list rows these fields hold the song and profile index the row shows, not slot
        // numbers as in the entry and ranking rows. The slot of a list row is simply i.
        psp_write16(b.obj() + lr + ROW_A, i);
        psp_write16(b.obj() + lr + ROW_B, i);
    }
    return false;
}

} // namespace

// Element build: a0 the object.
void psp_func_0004F3C4() {
    constexpr uint32_t kSize = 16, kSaveAt = 0, kRaAt = 12;
    psp_frame_enter(kSize, 1, kSaveAt, kRaAt);
    // Done after the frame is entered, since entering it saves the caller's s0, which would
    // otherwise be lost.
    psp_cpu.gpr[PSP_S0] = psp_cpu.gpr[PSP_A0];
    Build b;
    // On an unwind the frame is deliberately not left here; only a completed build restores s0 and
    // ra.
    if (steps(b)) return;
    psp_frame_leave(kSize, 1, kSaveAt, kRaAt);
    psp_return();
}
