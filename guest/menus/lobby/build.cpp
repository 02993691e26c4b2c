// The lobby's interface build and the host-row refresh that shows six
// consecutive entries of the ring of fifteen host indices from `cursor`.
// Both pass the page's add-row call its last four arguments on the stack
// (sp+0 the sixth part tag, sp+4 the part name, sp+8 the row, sp+12 0).
#include "guest/menus/lobby/lobby.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace lobby {
namespace {

// The name buffer starts at sp+16, just above the four words add_row writes at sp+0 to sp+12, so a
// cut name and the stack arguments never overlap.
constexpr uint32_t kRowsFrame = 160, kRowsName = 16, kRowsS0 = 152, kRowsRa = 156;
// The low 16 bytes of this frame also belong to add_row's stack arguments, which is why the saved
// registers start at 24.
constexpr uint32_t kBuildFrame = 32, kBuildS0 = 24, kBuildRa = 28;

// List row `row` of a host row: values in a1's place, six tags (the first three none).
bool add_row(PspCallSites& c, uint32_t obj, uint32_t row, uint32_t value, uint32_t t4, uint32_t t5, uint32_t t6) {
    // The stack arguments go into the caller's own frame, so a caller must have entered a frame
    // that leaves sp+0 to sp+15 free.
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    const uint32_t none = 0xFFFFFFFFu;
    psp_set_args8(psp_read32(obj + ui_screens::menu_screen::PAGE), row, value, none, none, none, t4, t5);
    psp_write32(sp + 0, t6);
    psp_write32(sp + 4, LIST_ROW_NAME);
    psp_write32(sp + 8, row);
    psp_write32(sp + 12, 0);
    // As in the other helpers here, a true result means the caller has to return at once, without
    // doing further work or leaving its frame.
    return psp_call_next(ui_windows::COUNTER_BUILD, c);
}
// The restart call takes no part number, so the part is made current first. It also stays current
// afterwards, and later calls without a part number depend on that.
bool animate(PspCallSites& c, uint32_t obj, uint32_t part, uint32_t anim) {
    if (focus(c, obj, part)) return true;
    psp_set_args8(psp_read32(obj + ui_screens::menu_screen::LAYERS), anim, 1, 0, 0);
    return psp_call_next(ui_layers::RESTART_CURRENT_FRAME_GROUP, c);
}
// Acts on whichever part is current; callers focus the part first or call this straight after
// creating it.
bool priority(PspCallSites& c, uint32_t obj, uint32_t p) {
    psp_set_args8(psp_read32(obj + ui_screens::menu_screen::LAYERS), p);
    return psp_call_next(ui_layers::SET_CURRENT_PRIORITY, c);
}
// The key is left in v0, so it has to be picked up with psp_v0() before the next guest call
// overwrites it.
bool key_of(PspCallSites& c, uint32_t name) {
    psp_set_args8(name, 0xFFFFFFFFu);
    return psp_call_next(sys::NAME_HASH, c);
}
// The caller chooses the element number. The build gives 0 to 3 to the frame, 4 to 7 to the two
// option blocks and 8 to 11 to the list frame.
bool bind(PspCallSites& c, uint32_t obj, uint32_t element, uint32_t anim, uint32_t bit0, uint32_t bit1) {
    psp_set_args8(psp_read32(obj + ui_screens::menu_screen::LAYERS), element, anim, bit0, bit1);
    return psp_call_next(ui_layers::BIND_ELEMENT, c);
}
// The host's name as the draw call gets it: the record's own text when it
// ends inside its field, else a copy cut at the field's end.
uint32_t host_name(uint32_t host, uint32_t buffer) {
    // A zero found inside the field means the text can be used where it lies, and the buffer stays
    // untouched.
    for (uint32_t k = 0; k < multiplayer_adhoc::host_record::HELLO_FREE_BYTES; ++k)
        if (psp_read8(host + multiplayer_adhoc::host_record::HELLO + k) == 0)
            return host + multiplayer_adhoc::host_record::HELLO;
    guard(GUARD_NAME, "a host name runs past its field");
    // Copies one byte less than the field holds, leaving the last byte of the buffer for the
    // terminator. The buffer must therefore be as large as the field.
    for (uint32_t k = 0; k + 1 < multiplayer_adhoc::host_record::HELLO_FREE_BYTES; ++k)
        psp_write8(buffer + k, psp_read8(host + multiplayer_adhoc::host_record::HELLO + k));
    psp_write8(buffer + multiplayer_adhoc::host_record::HELLO_FREE_BYTES - 1, 0);
    return buffer;
}

} // namespace
} // namespace lobby

using namespace lobby;

// Redraws all six rows from the host records without changing the cursor, so it can be called
// whenever a record or the cursor changes. With the cursor at 13 the rows show hosts 13, 14, 0, 1,
// 2 and 3.
void psp_func_0005AA5C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_A0];
    psp_frame_enter(kRowsFrame, 1, kRowsS0, kRowsRa);
    r[PSP_S0] = obj;
    PspCallSites c{HOST_ROWS_FN};
    // Must be 0 to 14, because it indexes the host records directly and is wrapped only when
    // stepping to the next row.
    uint32_t n = psp_read32(obj + CURSOR);
    for (uint32_t row = 0; row < 6; ++row) {
        const uint32_t marks = obj + HOST_MARKS + MARKS_SIZE * row;
        // The call-site counter starts again for each row, so every pass begins from the same site
        // number.
        c.site = 0;
        if (animate(c, obj, psp_read32(marks + MARK_NUMBER), n)) return;
        // The colours repeat every five hosts: 3, 8 and 13 all use animation 3.
        if (animate(c, obj, psp_read32(marks + MARK_COLOUR_A), n % 5)) return;
        if (animate(c, obj, psp_read32(marks + MARK_COLOUR_B), n % 5)) return;
        const uint32_t host = multiplayer_adhoc::globals::LINK_HOSTS + multiplayer_adhoc::host_record::SIZE * n;
        // Leaves the full mark current for the shown or hidden call that both branches below make
        // first.
        if (focus(c, obj, psp_read32(marks + MARK_FULL))) return;
        const uint32_t page = psp_read32(obj + ui_screens::menu_screen::PAGE);
        // A name is drawn only for a record in use whose hello reports host state 2; every other
        // row gets the fixed empty text.
        if (psp_read32(host + multiplayer_adhoc::host_record::STATE) != 0 &&
            psp_read32(host + multiplayer_adhoc::host_record::HELLO_HOST_STATE) == 2) {
            // The mark appears from four members on. The count is read as signed, so a negative
            // one hides it.
            psp_set_args8(
                psp_read32(obj + ui_screens::menu_screen::LAYERS),
                (int16_t)psp_read16(host + multiplayer_adhoc::host_record::HELLO_MEMBER_COUNT) >= 4 ? 1u : 0u);
            if (psp_call_next(ui_layers::SET_CURRENT_SHOWN, c)) return;
            // Text items 0 to 3 belong to the two options, so host row 0 uses item 4 and row 5
            // uses item 9.
            psp_set_args8(page, row + 4, 2, host_name(host, r[PSP_SP] + kRowsName));
            if (psp_call_next(ui_screens::ITEM_TEXT_BY_STRING, c)) return;
        } else {
            // The mark may still be shown for the host that this row held before, so it is hidden
            // explicitly.
            psp_set_args8(psp_read32(obj + ui_screens::menu_screen::LAYERS), 0);
            if (psp_call_next(ui_layers::SET_CURRENT_SHOWN, c)) return;
            if (key_of(c, EMPTY_ROW_TEXT)) return;
            psp_set_args8(page, row + 4, 2, psp_v0());
            if (psp_call_next(ui_screens::ITEM_TEXT_BY_KEY, c)) return;
        }
        // The full mark was current until here; the host row's part has to be current again before
        // its two list rows are added.
        if (focus(c, obj, psp_read32(obj + HOST_ROWS + ROW_SIZE * row + ROW_PART))) return;
        if (add_row(c, obj, 2 * row, psp_read32(host + multiplayer_adhoc::host_record::HELLO_VALUE_A), 6, 5, 4)) return;
        if (add_row(c, obj, 2 * row + 1, psp_read32(host + multiplayer_adhoc::host_record::HELLO_VALUE_B), 9, 8, 7))
            return;
        // Steps to the next host and wraps from 14 to 0.
        n = n + 1 < HOST_RING ? n + 1 : 0;
        psp_preempt_check();
    }
    psp_frame_leave(kRowsFrame, 1, kRowsS0, kRowsRa);
    psp_return();
}

// Creates the lobby's parts from the frame outwards, stores each part number in the object, and
// finishes with a refresh that fills the host rows. Many calls act on the current part, so the
// order of creation and focus matters.
void psp_func_0005AD08() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_A0];
    psp_frame_enter(kBuildFrame, 1, kBuildS0, kBuildRa);
    r[PSP_S0] = obj;
    PspCallSites c{BUILD};
    const uint32_t ui = psp_read32(obj + ui_screens::menu_screen::LAYERS),
                   page = psp_read32(obj + ui_screens::menu_screen::PAGE);
    // Frame.
    psp_set_args8(ui, 0, P_FRAME, 0, 1);
    if (psp_call_next(ui_layers::CREATE_IN_LAYER, c)) return;
    // The part number is in v0 only until the next call, so it is stored first.
    psp_write32(obj + FRAME_PART, psp_v0());
    if (priority(c, obj, 50)) return;
    static constexpr uint32_t kFrameBits[4][2] = {{0, 1}, {1, 1}, {1, 1}, {0, 1}};
    for (uint32_t k = 0; k < 4; ++k) {
        psp_write16(obj + FRAME_ELEMENTS + 2 * k, k);
        if (bind(c, obj, k, k, kFrameBits[k][0], kFrameBits[k][1])) return;
    }
    if (set_slot(c, obj, 0, 0, 0, 1)) return;
    if (focus(c, obj, psp_read32(obj + FRAME_PART))) return;
    // Title.
    psp_set_args8(ui, 0, P_TITLE, 0, 1);
    if (psp_call_next(ui_layers::CREATE_IN_LAYER, c)) return;
    psp_write32(obj + TITLE_PART, psp_v0());
    if (focus(c, obj, psp_read32(obj + TITLE_PART))) return;
    if (priority(c, obj, 30)) return;
    // The attach call is given no parent, so the frame is made current before the option blocks
    // are created.
    if (focus(c, obj, psp_read32(obj + FRAME_PART))) return;
    // Option blocks.
    for (uint32_t j = 0; j < 2; ++j) {
        psp_set_args8(ui, 7 + j, P_OPTION, j);
        if (psp_call_next(ui_layers::CREATE_ATTACHED, c)) return;
        psp_write32(obj + OPTIONS + OPTION_SIZE * j + OPTION_PART, psp_v0());
    }
    // Runs as a second loop so that both blocks are attached before the focus moves to either of
    // them.
    for (uint32_t j = 0; j < 2; ++j) {
        const uint32_t block = obj + OPTIONS + OPTION_SIZE * j;
        if (focus(c, obj, psp_read32(block + OPTION_PART))) return;
        if (priority(c, obj, 30)) return;
        psp_write16(block + OPTION_CURRENT, 4 + 2 * j);
        if (bind(c, obj, 4 + 2 * j, 1, 1, 1)) return;
        psp_write16(block + OPTION_OTHER, 5 + 2 * j);
        if (bind(c, obj, 5 + 2 * j, 2, 1, 1)) return;
        // k = 0 reads the element at OPTION_CURRENT and k = 1 the one two bytes later, so the two
        // element fields must stay adjacent.
        for (uint32_t k = 0; k < 2; ++k) {
            if (restart(c, obj, psp_read16(block + OPTION_CURRENT + 2 * k))) return;
            // Option 0 gets items 0 and 1, option 1 gets items 2 and 3. Both items of an option
            // carry the same text, one for each of its elements.
            const uint32_t t = 2 * j + k;
            psp_set_args8(page, t, k + 1);
            if (psp_call_next(ui_screens::BIND_ANCHOR, c)) return;
            psp_set_args8(page, t, t);
            if (psp_call_next(ui_screens::ATTACH_ITEM, c)) return;
            if (key_of(c, j == 0 ? T_HOST : T_JOIN)) return;
            psp_set_args8(page, t, 2, psp_v0());
            if (psp_call_next(ui_screens::ITEM_TEXT_BY_KEY, c)) return;
            psp_write16(block + OPTION_TEXTS + 2 * k, t);
        }
    }
    // The loop restarted element 5 last for option 0. Restarting 4 and then 7 leaves option 0 on
    // its first element and option 1 on its second.
    if (restart(c, obj, 4)) return;
    if (restart(c, obj, 7)) return;
    // List frame.
    psp_set_args8(ui, 0, P_LIST_FRAME, 0, 1);
    if (psp_call_next(ui_layers::CREATE_IN_LAYER, c)) return;
    psp_write32(obj + LIST_FRAME_PART, psp_v0());
    if (priority(c, obj, 50)) return;
    static constexpr uint32_t kListBits[4][2] = {{0, 1}, {1, 1}, {0, 1}, {0, 1}};
    for (uint32_t k = 0; k < 4; ++k) {
        // The host list reads these numbers back by offset: +0 and +2 on opening, +4 when
        // scrolling and +6 when closing.
        psp_write16(obj + LIST_FRAME_ELEMENTS + 2 * k, 8 + k);
        if (bind(c, obj, 8 + k, k, kListBits[k][0], kListBits[k][1])) return;
    }
    if (focus(c, obj, psp_read32(obj + LIST_FRAME_PART))) return;
    if (focus(c, obj, psp_read32(obj + LIST_FRAME_PART))) return;
    // Host row slots.
    for (uint32_t i = 0; i < 6; ++i) {
        psp_set_args8(ui, 8 + i, P_HOST_ROW, i);
        if (psp_call_next(ui_layers::CREATE_ATTACHED, c)) return;
        psp_write32(obj + HOST_ROWS + ROW_SIZE * i + ROW_PART, psp_v0());
    }
    // All six rows are attached while the list frame is current; only then is each one focused for
    // its own settings.
    for (uint32_t i = 0; i < 6; ++i) {
        const uint32_t slot = obj + HOST_ROWS + ROW_SIZE * i;
        if (focus(c, obj, psp_read32(slot + ROW_PART))) return;
        if (priority(c, obj, 30)) return;
        if (reflag(c, obj, 1, 0, 1)) return;
        psp_set_args8(page, i + 4, 0);
        if (psp_call_next(ui_screens::BIND_ANCHOR, c)) return;
        psp_set_args8(page, i + 4, i + 4);
        if (psp_call_next(ui_screens::ATTACH_ITEM, c)) return;
        psp_write16(slot + ROW_TEXT, i + 4);
    }
    // Host row marks and list rows.
    static constexpr uint32_t kMarks[4][3] = {
        {P_NUMBER, 3, MARK_NUMBER}, {P_COLOUR_A, 10, MARK_COLOUR_A}, {P_COLOUR_B, 11, MARK_COLOUR_B},
        {P_FULL, 1, MARK_FULL}};
    for (uint32_t i = 0; i < 6; ++i) {
        const uint32_t marks = obj + HOST_MARKS + MARKS_SIZE * i;
        if (focus(c, obj, psp_read32(obj + HOST_ROWS + ROW_SIZE * i + ROW_PART))) return;
        // Each table entry gives the part to create, its attach number and the offset in the row's
        // marks where the new part number is kept.
        for (const auto& m : kMarks) {
            psp_set_args8(ui, m[1], m[0], i);
            if (psp_call_next(ui_layers::CREATE_ATTACHED, c)) return;
            psp_write32(marks + m[2], psp_v0());
        }
        // Builds list rows 2i and 2i+1 with the same tags that the refresh uses when it passes the
        // host record's values.
        if (add_row(c, obj, 2 * i, 123, 6, 5, 4)) return;
        if (add_row(c, obj, 2 * i + 1, 456, 9, 8, 7)) return;
        if (animate(c, obj, psp_read32(marks + MARK_NUMBER), i)) return;
        if (priority(c, obj, 29)) return;
        // Walks the remaining marks as consecutive words, so MARK_COLOUR_A, MARK_COLOUR_B and
        // MARK_FULL must keep this order and spacing.
        for (uint32_t m = MARK_COLOUR_A; m <= MARK_FULL; m += 4) {
            if (focus(c, obj, psp_read32(marks + m))) return;
            if (priority(c, obj, 29)) return;
            psp_set_args8(ui, 0, 1, 0, 0);
            if (psp_call_next(ui_layers::RESTART_CURRENT_FRAME_GROUP, c)) return;
        }
        psp_preempt_check();
    }
    psp_write32(obj + SCROLL_FRAMES, 0);
    // Has to be set before the refresh below, which takes its first host index from it.
    psp_write32(obj + CURSOR, 0);
    psp_write16(obj + REFRESH_DELAY, 0);
    psp_set_args8(obj);
    if (psp_call_fn_next(psp_func_0005AA5C, c)) return;
    psp_frame_leave(kBuildFrame, 1, kBuildS0, kBuildRa);
    psp_return();
}
