// The screen's parts, elements and text items, built once from the bundle of
// layer 0, and the tab highlight of the current group. The element ids run
// from 0 to 208 in binding order; the pieces after the start keep the loop
// state in s0 (the object), s1 (the next element id), s2 and s3 (the loop
// indices) and share the start's frame.
#include "guest/menus/screen5/screen5.h"
#include "guest/crt/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

// Runs the build as a chain of pieces: the body switches on a piece address, does that step, then
// names the next piece until the last one pops the frame. The start creates the frame and base
// parts with their children and uses up the fixed ids 0 to 8; the later pieces number from 9 on
// through tabs, panels, category marks, detail slot and rows. Loop state stays in guest registers
// so that a piece can also be entered by its own address. A helper that returns true reports an
// unwound call, and the caller must return at once without popping the frame.
constexpr uint32_t kFrame = 32, kSaveAt = 0, kSaved = 4, kRaAt = 16;
constexpr uint32_t P_GROUPS = 0x59454, P_TAB_LOOKS = 0x59564, P_PANEL_MARKS = 0x59634, P_CATEGORY = 0x5969C,
                   P_CATEGORY_MARKS = 0x596C0, P_TOGGLES = 0x5973C, P_DETAIL = 0x597D4,
                   P_DETAIL_SETS = 0x59A14, P_DETAIL_MARKS = 0x59A78, P_ROWS = 0x59AF0, P_ROW_SETS = 0x59C78,
                   P_ROW_MARKS = 0x59C80, P_END = 0x59CA4;

uint32_t ui_of(uint32_t obj) { return psp_read32(obj + ui_screens::menu_screen::LAYERS); }

// Binds element `id` to the current part with an animation and its options.
bool bind(PspCallSites& c, uint32_t obj, uint32_t id, uint32_t anim, uint32_t bit0, uint32_t bit1) {
    psp_set_args6(ui_of(obj), id, anim, bit0, bit1);
    return psp_call_next(ui_layers::BIND_ELEMENT, c);
}
// The priority call names no part and acts on the current one, so the focus has to come first. The
// part stays current afterwards, which is what the binds and child creations that follow rely on.
bool focus(PspCallSites& c, uint32_t obj, uint32_t part, uint32_t priority) {
    psp_set_args6(ui_of(obj), part);
    if (psp_call_next(ui_layers::FOCUS, c)) return true;
    psp_set_args6(ui_of(obj), priority);
    return psp_call_next(ui_layers::SET_CURRENT_PRIORITY, c);
}
// Takes the address of a stored 16-bit id, not the id itself, so the field must be written before
// this is called.
bool restart(PspCallSites& c, uint32_t obj, uint32_t id_at) {
    psp_set_args6(ui_of(obj), psp_s16(psp_read16(id_at)), 0);
    return psp_call_next(ui_layers::RESTART_ELEMENT, c);
}
// A child part of the current part, stored at `at`.
bool child(PspCallSites& c, uint32_t obj, uint32_t at, uint32_t tag, uint32_t name, uint32_t instance) {
    psp_set_args6(ui_of(obj), tag, name, instance);
    if (psp_call_next(ui_layers::CREATE_ATTACHED, c)) return true;
    // The handle is stored after the call has completed; an unwound creation leaves the field as
    // it was.
    psp_write32(at, psp_v0());
    return false;
}
// A text item anchored to the current part, built, and drawn when `mode` is set.
bool text_item(PspCallSites& c, uint32_t obj, uint32_t item, uint32_t anchor, uint32_t mode) {
    const uint32_t page = psp_read32(obj + ui_screens::menu_screen::PAGE);
    psp_set_args6(page, item, anchor);
    if (psp_call_next(ui_screens::BIND_ANCHOR, c)) return true;
    psp_set_args6(page, item, item);
    if (psp_call_next(ui_screens::ATTACH_ITEM, c)) return true;
    // Mode 0 stops after the anchoring, as the row names do. The titles pass 5 and the detail
    // items 9, and these start out with the blank text.
    if (mode == 0) return false;
    psp_set_args6(page, item, mode, MS5_BLANK_TEXT);
    return psp_call_next(ui_screens::ITEM_TEXT_BY_STRING, c);
}
// The group part of a slot's mark set m: priority, animation field 0 and
// animation 0 from its start.
bool group_part(PspCallSites& c, uint32_t obj, uint32_t slot, uint32_t m, uint32_t priority) {
    // The animation field lies 4 bytes past the part handle in both sets (48 and 52, 56 and 60),
    // which is why the same +4 below serves either one.
    const uint32_t part_at = slot + (m == 0 ? SLOT_GROUP_A : SLOT_GROUP_B);
    if (focus(c, obj, psp_read32(part_at), priority)) return true;
    psp_write16(part_at + 4, 0);
    psp_set_args6(ui_of(obj), psp_s16(psp_read16(part_at + 4)), 1, 0, 0);
    return psp_call_next(ui_layers::RESTART_CURRENT_FRAME_GROUP, c);
}
// Each set has room for exactly six 16-bit ids: set 0 covers offsets 20 to 31 and the part handle
// of set 1 follows at 32, while set 1 covers 36 to 47 and the group handle follows at 48. A
// seventh mark would overwrite a handle.
uint32_t mark_set(uint32_t slot, uint32_t m) { return slot + (m == 0 ? SLOT_LEVEL_A : SLOT_LEVEL_B); }
uint32_t mark_part(uint32_t slot, uint32_t m) { return psp_read32(slot + (m == 0 ? SLOT_MARKS_A : SLOT_MARKS_B)); }

// Steps 1 to 10 of the build: frame, base, their children and elements,
// the page's slot record 0, list part, panels, tabs, banner and titles.
bool build_start(uint32_t obj) {
    // The counter numbers the calls made under this piece in the order they run, so adding,
    // removing or moving a call changes the site of those after it.
    PspCallSites c{MS5_SETUP};
    const uint32_t ui = ui_of(obj), page = psp_read32(obj + ui_screens::menu_screen::PAGE);
    psp_set_args6(ui, 0, MS5_P_FRAME, 0, 1);
    if (psp_call_next(ui_layers::CREATE_IN_LAYER, c)) return true;
    psp_write32(obj + SCR5_FRAME_PART, psp_v0());
    static constexpr uint32_t kFrameOpts[3][2] = {{0, 1}, {1, 1}, {0, 1}};
    for (uint32_t k = 0; k < 3; ++k) {
        // Ids 0 to 2 double as the animation numbers here; from the base elements on, id and
        // animation differ.
        psp_write16(obj + SCR5_FRAME_ELEMENTS + 2 * k, k);
        if (bind(c, obj, k, k, kFrameOpts[k][0], kFrameOpts[k][1])) return true;
    }
    psp_set_args6(ui, 0, MS5_P_BASE, 0, 1);
    if (psp_call_next(ui_layers::CREATE_IN_LAYER, c)) return true;
    psp_write32(obj + SCR5_BASE_PART, psp_v0());
    psp_set_args6(ui, 50);
    if (psp_call_next(ui_layers::SET_CURRENT_PRIORITY, c)) return true;
    // Columns are the object offset that receives the handle, the tag passed to the creation and
    // the bundle name. The last row is slot 10, at offset 52 + 68 * 10 = 732.
    static constexpr uint32_t kChildren[6][3] = {
        {SCR5_LIST_PART, 6, MS5_P_LIST},         {SCR5_CATEGORY_PART, 22, MS5_P_CATEGORY},
        {SCR5_TOGGLE_A, 5, MS5_P_TOGGLE_A},      {SCR5_TOGGLE_B, 7, MS5_P_TOGGLE_B},
        {SCR5_TOGGLE_C, 8, MS5_P_TOGGLE_C},      {SCR5_SLOTS + SLOT_SIZE * SLOT_DETAIL, 21, MS5_P_DETAIL},
    };
    for (const auto& ch : kChildren)
        if (child(c, obj, obj + ch[0], ch[1], ch[2], 0)) return true;
    // The ten rows share one bundle name and are told apart by instance k; their tags 10 to 19
    // stay clear of the tags 5 to 8, 21 and 22 used above.
    for (uint32_t k = 0; k < 10; ++k)
        if (child(c, obj, ms5_slot(obj, k) + SLOT_PART, 10 + k, MS5_P_ROW, k)) return true;
    static constexpr uint32_t kBaseOpts[5] = {0, 1, 0, 0, 0};
    for (uint32_t k = 0; k < 5; ++k) {
        // Gives ids 3 to 7. The update refers to these by position: index 1 and 2 for cursor
        // moves, index 4 when the screen confirms or leaves.
        psp_write16(obj + SCR5_BASE_ELEMENTS + 2 * k, 3 + k);
        if (bind(c, obj, psp_s16(psp_read16(obj + SCR5_BASE_ELEMENTS + 2 * k)), k, kBaseOpts[k], 1)) return true;
    }
    // Starts record 0 with ids 3 and 4. The update reuses the same record for its cursor, category
    // and overlay cues, and tests it before accepting input.
    psp_set_args6(page, 0, psp_s16(psp_read16(obj + SCR5_BASE_ELEMENTS)), 0,
             psp_s16(psp_read16(obj + SCR5_BASE_ELEMENTS + 2)), 0);
    if (psp_call_next(ui_windows::START_CUE, c)) return true;
    // From here to the end of the start the list part is current, so the panels, tabs, banner and
    // titles all hang from it.
    if (focus(c, obj, psp_read32(obj + SCR5_LIST_PART), 40)) return true;
    // Panels are stored in reverse: instance 0 goes to group 2 and instance 2 to group 0. The tab
    // tags 5, 4, 3 and the title items below run backwards in the same way.
    for (uint32_t n = 0; n < 3; ++n)
        if (child(c, obj, obj + SCR5_PANELS + PANEL_SIZE * (2 - n) + PANEL_PART, n, MS5_P_MARKS, n)) return true;
    static constexpr uint32_t kTabs[3][2] = {{MS5_P_TAB0, 5}, {MS5_P_TAB1, 4}, {MS5_P_TAB2, 3}};
    for (uint32_t g = 0; g < 3; ++g)
        if (child(c, obj, obj + SCR5_TABS + TAB_SIZE * g + TAB_PART, kTabs[g][1], kTabs[g][0], 0)) return true;
    // Id 8 is the last fixed one, which is why the caller starts the running id at 9.
    psp_write16(obj + SCR5_BANNER, 8);
    if (bind(c, obj, 8, 10, 1, 1)) return true;
    if (restart(c, obj, obj + SCR5_BANNER)) return true;
    for (uint32_t n = 0; n < 3; ++n) {
        if (text_item(c, obj, 17 + n, n + 1, 5)) return true;
        // Item 17 belongs to group 2, 18 to group 1 and 19 to group 0, in step with the reversed
        // panels.
        psp_write16(obj + SCR5_TITLE_ITEM + 2 * (2 - n), 17 + n);
    }
    return false;
}

// Step 15: the detail slot's part, children, elements and text items (s1
// the next element id).
bool build_detail(uint32_t obj) {
    PspCallSites c{P_DETAIL};
    const uint32_t slot = ms5_slot(obj, SLOT_DETAIL);
    if (focus(c, obj, psp_read32(slot + SLOT_PART), 35)) return true;
    // Mark instances continue the panels' 0 to 2 with 3 and 4; the rows go on from 5, so no two
    // users of this bundle name share an instance.
    if (child(c, obj, slot + SLOT_MARKS_A, 3, MS5_P_MARKS, 3) || child(c, obj, slot + SLOT_MARKS_B, 4, MS5_P_MARKS, 4) ||
        child(c, obj, slot + SLOT_GROUP_A, 5, MS5_P_DETAIL_GROUP, 0) ||
        child(c, obj, slot + SLOT_GROUP_B, 6, MS5_P_DETAIL_GROUP, 1))
        return true;
    uint32_t* r = psp_cpu.gpr;
    static constexpr uint32_t kFields[2][2] = {{SLOT_ROW_VALUE, 1}, {SLOT_ROW_ELEMENT, 0}};
    for (uint32_t e = 0; e < 2; ++e) {
        // With the ids bound before this step the two fields receive 45 and 46. The update later
        // polls the second one to hold back its redraw timer.
        psp_write16(slot + kFields[e][0], r[PSP_S1]);
        if (bind(c, obj, psp_s16(psp_read16(slot + kFields[e][0])), e, kFields[e][1], 1)) return true;
        r[PSP_S1] += 1;
    }
    if (restart(c, obj, slot + SLOT_ROW_VALUE)) return true;
    if (text_item(c, obj, 0, 0, 9)) return true;
    psp_write16(slot + SLOT_NAME_ITEM, 0);
    if (text_item(c, obj, 1, 2, 9)) return true;
    psp_write16(slot + SLOT_INFO_ITEM, 1);
    return false;
}

// Step 17 for row slot k (s1 the next element id).
bool build_row(uint32_t obj, uint32_t k) {
    PspCallSites c{P_ROWS};
    uint32_t* r = psp_cpu.gpr;
    const uint32_t slot = ms5_slot(obj, k);
    if (focus(c, obj, psp_read32(slot + SLOT_PART), 45)) return true;
    // Row k takes mark instances 5 + 2k and 6 + 2k and group instances 2k and 2k + 1. Row 0 gets
    // marks 5 and 6, row 9 gets marks 23 and 24 and groups 18 and 19.
    if (child(c, obj, slot + SLOT_MARKS_A, 4, MS5_P_MARKS, 5 + 2 * k) ||
        child(c, obj, slot + SLOT_MARKS_B, 5, MS5_P_MARKS, 6 + 2 * k) ||
        child(c, obj, slot + SLOT_GROUP_A, 6, MS5_P_ROW_GROUP, 2 * k) ||
        child(c, obj, slot + SLOT_GROUP_B, 7, MS5_P_ROW_GROUP, 2 * k + 1))
        return true;
    static constexpr uint32_t kFields[3][2] = {{SLOT_ROW_VALUE, 1}, {SLOT_ROW_ELEMENT, 0}, {SLOT_ELEMENT, 0}};
    for (uint32_t e = 0; e < 3; ++e) {
        // Three ids per row in field order, starting at 59 + 3k: row 0 holds 59 to 61 and row 9
        // holds 86 to 88.
        psp_write16(slot + kFields[e][0], r[PSP_S1]);
        if (bind(c, obj, psp_s16(psp_read16(slot + kFields[e][0])), e, kFields[e][1], 1)) return true;
        r[PSP_S1] += 1;
    }
    if (restart(c, obj, slot + SLOT_ROW_VALUE)) return true;
    // Row names use items 4 to 13, between the detail slot's 0 and 1 and the titles' 17 to 19.
    if (text_item(c, obj, 4 + k, 0, 0)) return true;
    psp_write16(slot + SLOT_NAME_ITEM, 4 + k);
    return false;
}

// One mark binding of a loop over q = s3 into the set at `set`.
bool bind_mark(uint32_t piece, uint32_t obj, uint32_t set) {
    uint32_t* r = psp_cpu.gpr;
    PspCallSites c{piece};
    // Mark q is bound with animation q, so the position in the set selects the look. Both counters
    // advance after the bind has completed; an unwound bind leaves s1 and s3 still naming this
    // mark.
    psp_write16(set + 2 * r[PSP_S3], r[PSP_S1]);
    if (bind(c, obj, psp_s16(psp_read16(set + 2 * r[PSP_S3])), r[PSP_S3], 1, 1)) return true;
    r[PSP_S1] += 1;
    r[PSP_S3] += 1;
    return false;
}

} // namespace

void psp_func_00059298() { psp_body_00059298(MS5_SETUP); }
// Entering through a piece address skips the frame set-up, so s0 to s3 and the start's frame must
// already be in place.
#define MS5_PIECE_STUB(a) void psp_func_##a() { psp_body_00059298(0x##a); }
MS5_SETUP_PIECES(MS5_PIECE_STUB)
#undef MS5_PIECE_STUB

void psp_body_00059298(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    for (;;) {
        // On entry at the start this still holds the caller's s0, so that case uses the register
        // after loading it from a0. The later cases get the right object because it is read again
        // on each pass.
        const uint32_t obj = r[PSP_S0];
        switch (entry) {
        case MS5_SETUP:
            psp_frame_enter(kFrame, kSaved, kSaveAt, kRaAt);
            r[PSP_S0] = r[PSP_A0];
            if (build_start(r[PSP_S0])) return;
            r[PSP_S1] = 9;
            r[PSP_S2] = 0;
            entry = P_GROUPS;
            break;
        case P_GROUPS: { // step 11, group s2
            if (r[PSP_S2] >= 3) {
                entry = P_CATEGORY;
                break;
            }
            PspCallSites c{P_GROUPS};
            // Each group takes eight ids, two looks and then six marks, from 9 + 8 * s2. Group 1
            // has looks 17 and 18 and marks 19 to 24.
            if (focus(c, obj, psp_read32(obj + SCR5_TABS + TAB_SIZE * r[PSP_S2] + TAB_PART), 39)) return;
            r[PSP_S3] = 0;
            entry = P_TAB_LOOKS;
            break;
        }
        case P_TAB_LOOKS: { // look s3 of tab s2
            const uint32_t tab = obj + SCR5_TABS + TAB_SIZE * r[PSP_S2];
            if (r[PSP_S3] < 2) {
                if (bind_mark(P_TAB_LOOKS, obj, tab + TAB_ELEMENTS)) return;
                // The counters are already advanced at this point, so the registers describe the
                // next pass completely.
                psp_preempt_check();
                break;
            }
            // The count starts beyond the site used by the loop's own bind, since both branches
            // number their calls under the same piece.
            PspCallSites c{P_TAB_LOOKS, 2};
            // Every tab starts with its first look; the highlight call in the category piece then
            // sets the two states properly.
            psp_write16(tab + TAB_STATE, 0);
            if (restart(c, obj, tab + TAB_ELEMENTS)) return;
            if (focus(c, obj, psp_read32(obj + SCR5_PANELS + PANEL_SIZE * r[PSP_S2] + PANEL_PART), 38)) return;
            r[PSP_S3] = 0;
            entry = P_PANEL_MARKS;
            break;
        }
        case P_PANEL_MARKS: { // mark s3 of panel s2
            const uint32_t levels = obj + SCR5_PANELS + PANEL_SIZE * r[PSP_S2] + PANEL_LEVELS;
            if (r[PSP_S3] < (uint32_t)MS5_MARKS) {
                if (bind_mark(P_PANEL_MARKS, obj, levels)) return;
                psp_preempt_check();
                break;
            }
            PspCallSites c{P_PANEL_MARKS, 2};
            // Restarts the sixth mark of the set, index 5: for panel 0, whose marks are 11 to 16,
            // that is id 16. The detail sets finish the same way.
            if (restart(c, obj, levels + 2 * 5)) return;
            r[PSP_S2] += 1;
            entry = P_GROUPS;
            psp_preempt_check();
            break;
        }
        case P_CATEGORY: { // steps 12 and 13
            PspCallSites c{P_CATEGORY};
            psp_set_args6(obj, psp_read8(obj + SCR5_GROUP));
            // This call uses s0 to s2 for its own loop but saves them in its own frame, so the
            // running element id in s1 survives it.
            if (psp_call_fn_site(psp_func_00058DB4, P_CATEGORY, ++c.site)) return;
            if (focus(c, obj, psp_read32(obj + SCR5_CATEGORY_PART), 45)) return;
            r[PSP_S3] = 0;
            entry = P_CATEGORY_MARKS;
            break;
        }
        case P_CATEGORY_MARKS: { // category mark s3
            PspCallSites c{P_CATEGORY_MARKS};
            const uint32_t j = r[PSP_S3];
            // Two marks per category, ids 33 to 44, with the first option set on the even ones.
            // Twelve entries fill offsets 828 to 851 exactly, and the list part handle follows at
            // 852.
            if (j < 12) {
                psp_write16(obj + SCR5_CATEGORY_MARKS + 2 * j, r[PSP_S1]);
                if (bind(c, obj, psp_s16(psp_read16(obj + SCR5_CATEGORY_MARKS + 2 * j)), j, (j & 1) == 0 ? 1 : 0, 1))
                    return;
                r[PSP_S1] += 1;
                r[PSP_S3] = j + 1;
                psp_preempt_check();
                break;
            }
            c.site = 1;
            if (restart(c, obj, obj + SCR5_CATEGORY_MARKS)) return;
            entry = P_TOGGLES;
            break;
        }
        case P_TOGGLES: { // step 14
            PspCallSites c{P_TOGGLES};
            if (focus(c, obj, psp_read32(obj + SCR5_TOGGLE_A), 10)) return;
            // The two toggles differ in the first value passed here, 0 for A and 1 for B. Toggle C
            // is left alone until the player leaves.
            psp_set_args6(ui_of(obj), 0, 0, 0);
            if (psp_call_next(ui_layers::RESTART_CURRENT, c)) return;
            if (focus(c, obj, psp_read32(obj + SCR5_TOGGLE_B), 10)) return;
            psp_set_args6(ui_of(obj), 1, 0, 0);
            if (psp_call_next(ui_layers::RESTART_CURRENT, c)) return;
            entry = P_DETAIL;
            break;
        }
        case P_DETAIL:
            if (build_detail(obj)) return;
            r[PSP_S2] = 0;
            entry = P_DETAIL_SETS;
            break;
        case P_DETAIL_SETS: { // step 16, mark set s2 of the detail slot
            const uint32_t slot = ms5_slot(obj, SLOT_DETAIL);
            if (r[PSP_S2] >= 2) {
                r[PSP_S2] = 0;
                entry = P_ROWS;
                break;
            }
            PspCallSites c{P_DETAIL_SETS};
            // The group part must be handled before the mark part is focused: the marks bind to
            // whatever part is current, and this helper moves the focus to the group part.
            if (group_part(c, obj, slot, r[PSP_S2], 34)) return;
            if (focus(c, obj, mark_part(slot, r[PSP_S2]), 33)) return;
            r[PSP_S3] = 0;
            entry = P_DETAIL_MARKS;
            break;
        }
        case P_DETAIL_MARKS: { // mark s3 of detail set s2
            const uint32_t set = mark_set(ms5_slot(obj, SLOT_DETAIL), r[PSP_S2]);
            if (r[PSP_S3] < (uint32_t)MS5_MARKS) {
                if (bind_mark(P_DETAIL_MARKS, obj, set)) return;
                psp_preempt_check();
                break;
            }
            PspCallSites c{P_DETAIL_MARKS, 1};
            if (restart(c, obj, set + 2 * 5)) return;
            r[PSP_S2] += 1;
            entry = P_DETAIL_SETS;
            psp_preempt_check();
            break;
        }
        case P_ROWS: // step 17, row slot s2
            if (r[PSP_S2] >= 10) {
                r[PSP_S2] = 0;
                entry = P_ROW_SETS;
                break;
            }
            if (build_row(obj, r[PSP_S2])) return;
            r[PSP_S2] += 1;
            psp_preempt_check();
            break;
        case P_ROW_SETS: { // step 18, s2 = 2 * slot + set
            if (r[PSP_S2] >= 20) {
                entry = P_END;
                break;
            }
            PspCallSites c{P_ROW_SETS};
            // One counter covers both sets of all ten rows: s2 = 13 means slot 6, set 1. The marks
            // take ids 89 to 208, six per pass.
            if (focus(c, obj, mark_part(ms5_slot(obj, r[PSP_S2] / 2), r[PSP_S2] & 1), 44)) return;
            r[PSP_S3] = 0;
            entry = P_ROW_MARKS;
            break;
        }
        case P_ROW_MARKS: { // mark s3 of set s2
            const uint32_t slot = ms5_slot(obj, r[PSP_S2] / 2);
            if (r[PSP_S3] < (uint32_t)MS5_MARKS) {
                if (bind_mark(P_ROW_MARKS, obj, mark_set(slot, r[PSP_S2] & 1))) return;
                psp_preempt_check();
                break;
            }
            PspCallSites c{P_ROW_MARKS, 1};
            // Rows handle the group part after the marks instead of before, which works because
            // the next pass focuses its own mark part again.
            if (group_part(c, obj, slot, r[PSP_S2] & 1, 44)) return;
            r[PSP_S2] += 1;
            entry = P_ROW_SETS;
            psp_preempt_check();
            break;
        }
        case P_END: // steps 19 and 20
            // s1 is one past the last id here: 9 + 24 + 12 + 2 + 12 + 30 + 120 = 209.
            psp_set_args6(MS5_SETUP_FORMAT, r[PSP_S1]);
            if (psp_call_site(crt::PRINTF, P_END, 1)) return;
            psp_set_args6(obj);
            // The view is reset last, once the rows, marks and text items it draws with exist.
            if (psp_call_fn_site(psp_func_00059278, P_END, 2)) return;
            psp_frame_leave(kFrame, kSaved, kSaveAt, kRaAt);
            psp_return();
            return;
        default:
            psp_unresumable_entry(entry);
        }
    }
}

// Tab highlight: s0 the object, s1 the group, s2 the tab.
void psp_func_00058DB4() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 3, 0, 12);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = psp_s16(r[PSP_A1]);
    r[PSP_S2] = 0;
    psp_body_00058DE0(MS5_TABS_LOOP);
}
void psp_func_00058DE0() { psp_body_00058DE0(MS5_TABS_LOOP); }
void psp_at_00058E10() { psp_body_00058DE0(MS5_TABS_AFTER_RESTART); }

void psp_body_00058DE0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != MS5_TABS_LOOP) psp_unresumable_entry(entry);
    while (r[PSP_S2] < 3) {
        const uint32_t tab = r[PSP_S0] + SCR5_TABS + TAB_SIZE * r[PSP_S2];
        // The state is also the index of the look to restart, 0 for the chosen tab and 1 for the
        // others. Group 3, passed after the third pick, matches no tab and gives all three the
        // second look.
        psp_write16(tab + TAB_STATE, r[PSP_S2] == r[PSP_S1] ? 0 : 1);
        psp_set_args6(ui_of(r[PSP_S0]), psp_s16(psp_read16(tab + TAB_ELEMENTS + 2 * psp_read16(tab + TAB_STATE))), 0);
        psp_call_addr_at(ui_layers::RESTART_ELEMENT, MS5_TABS_AFTER_RESTART);
        if (psp_cpu.unwind) return;
        r[PSP_S2] += 1;
        psp_preempt_check();
    }
    psp_frame_leave(16, 3, 0, 12);
    psp_return();
}
