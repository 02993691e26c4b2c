// The slot-6 screen's row side: the row refresh that hands the anchor
// node's position to the list pages, the item column of text slots, the
// item change and the mode-0 toggle pair.
#include "guest/menus/screen6/screen.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/scenes/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

// Fills the screen's rows from its current item and value, and moves from one item to another. An
// item change calls the item column, which writes the text slots and ends in the row refresh,
// where the anchor position goes to the list pages. The column body is a chain of entry points
// that share their state through guest registers s0 to s3 and the guest frame. The slot flags it
// leaves in the screen choose the page value at its end and also steer the input step. A helper
// that returns true reports an unwind, and its caller returns at once.
uint32_t page(uint32_t s) { return psp_read32(s + ui_screens::menu_screen::PAGE); }
uint32_t lm(uint32_t s) { return psp_read32(s + ui_screens::menu_screen::LAYERS); }

bool hash(uint32_t name, uint32_t fn, uint32_t site, uint32_t* out) {
    psp_set_args8(name, 0xFFFFFFFF);
    if (psp_call_site(sys::NAME_HASH, fn, site)) return true;
    *out = psp_v0();
    return false;
}
// The node made current with display flags (1, 0, 0).
bool show(uint32_t s, uint32_t node, uint32_t fn, uint32_t& site) {
    // The node has to be focused first, because the second call takes no node and works on the
    // current one.
    psp_set_args8(lm(s), node);
    if (psp_call_site(ui_layers::FOCUS, fn, ++site)) return true;
    psp_set_args8(lm(s), 1, 0, 0);
    return psp_call_site(ui_layers::RESTART_CURRENT, fn, ++site);
}

// ---- item column ----
constexpr uint32_t kColumn = 0x4B2C4, kRecordSlot0 = 0x4B3B0, kNextRecord = 0x4B414, kAfterRing = 0x4B424,
                   kRecordSlots = 0x4B434, kChoiceSlots = 0x4B650, kColumnExit = 0x4B7F8;
constexpr uint32_t kChoicesEnd = 0; // the common end of modes 1 to 3 (reached only inside the body)
// 144-byte frame: the slot offsets at sp+0, the record copy at sp+16, s0..s3
// (screen, base value, slot index, record) at sp+112, ra at sp+140.
constexpr uint32_t kColFrame = 144, kOffsetsAt = 0, kCopyAt = 16, kColSaveAt = 112, kColRaAt = 140;

// The ring record at base + k copied into the frame's record copy.
bool fetch_record(uint32_t base, uint32_t k, uint32_t fn, uint32_t site) {
    psp_set_args8(data_progress::globals::PROGRESS_MODEL, base, k);
    if (psp_call_site(data_progress::RING_RECORD, fn, site)) return true;
    // Left in s3 and not returned, because the piece at kRecordSlots can be entered by itself and
    // expects the record there.
    psp_cpu.gpr[PSP_S3] = psp_v0();
    return false;
}
void copy_record() {
    // The copy runs from sp+16 and the saved registers begin at sp+112, so a record may take at
    // most 96 bytes before it would overwrite them.
    const uint32_t copy = psp_cpu.gpr[PSP_SP] + kCopyAt, rec = psp_cpu.gpr[PSP_S3];
    for (uint32_t o = 0; o < 22; ++o) psp_write8(copy + o, 0);
    psp_write16(copy + 22, 0);
    for (uint32_t o = 24; o < data_progress::progress_record::SIZE; ++o) psp_write8(copy + o, 0);
    for (uint32_t h = 0; h < data_progress::progress_record::SIZE; h += 2) psp_write16(copy + h, psp_read16(rec + h));
}
bool record_slot(uint32_t s, uint32_t slot, uint32_t node, uint32_t fn, uint32_t& site) {
    copy_record();
    psp_set_args8(page(s), slot, 5, psp_cpu.gpr[PSP_SP] + kCopyAt);
    if (psp_call_site(ui_screens::ITEM_TEXT_BY_STRING, fn, ++site)) return true;
    return show(s, node, fn, site);
}

// The entry at position p of the current item's list (one empty position
// past the last choice for items 2..6 outside mode 2).
bool lookup(uint32_t s, uint32_t p, uint32_t fn, uint32_t& site, uint32_t* e) {
    const uint32_t i = ms6_s16(s + S6_ITEM), m = psp_read32(s + S6_MODE);
    psp_set_args8(psp_read32(shell::globals::CURRENT_SCENE), i, p);
    // The two conditions go together as one test: only items 2 and up outside mode 2 may yield no
    // entry. wrap_bound() in the input step lets the value reach that extra position for the same
    // items, so both must change together.
    if (psp_call_site(m != 2 && (int32_t)i >= 2 ? scenes::CATALOG_ENTRY_AT_OR_NONE : scenes::CATALOG_ENTRY_AT, fn,
                      ++site)) return true;
    *e = psp_v0();
    return false;
}
bool entry_text(uint32_t e, uint32_t fn, uint32_t& site, uint32_t* h) {
    // Three cases: no entry gives the no-choice text, an entry whose word at offset 8 is 0 gives
    // the unavailable text, and any other entry supplies its own key through the pointer in its
    // first word.
    if (e == 0) return hash(MS6_NO_CHOICE_NAME, fn, ++site, h);
    if (psp_read32(e + 8) == 0) return hash(MS6_UNAVAILABLE_NAME, fn, ++site, h);
    *h = psp_read32(psp_read32(e) + 56);
    return false;
}
bool choice_slot(uint32_t s, uint32_t slot, uint32_t e, uint32_t node, uint32_t fn, uint32_t& site) {
    uint32_t h = 0;
    if (entry_text(e, fn, site, &h)) return true;
    psp_set_args8(page(s), slot, 9, h);
    if (psp_call_site(ui_screens::ITEM_TEXT_BY_KEY, fn, ++site)) return true;
    return show(s, node, fn, site);
}

} // namespace

// Row refresh: the anchor node's screen position handed to the list pages.
void psp_func_0004B1D8() {
    constexpr uint32_t fn = 0x4B1D8, frame = 16, ra_at = 12;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t s = r[PSP_A0];
    // Without the second layer manager nothing is placed. Both early returns come before the frame
    // is entered, so there is no frame to leave.
    if (psp_read32(s + S6_LM2) == 0) {
        psp_return();
        return;
    }
    const uint32_t m = psp_read32(s + S6_MODE);
    const bool wide = m == 2 || m == 3;
    const uint32_t anchor = psp_read32(s + (wide ? S6_ROOT : S6_ANCHOR_NODE));
    if (anchor == 0) {
        psp_return();
        return;
    }
    psp_frame_enter(frame, 0, 0, ra_at);
    const uint32_t buf = r[PSP_SP];
    psp_set_args8(lm(s), anchor);
    if (psp_call_site(ui_layers::FOCUS, fn, 1)) return;
    psp_set_args8(lm(s), buf, 0x800, wide ? 0 : 1);
    if (psp_call_site(ui_layers::PART_POSITION, fn, 2)) return;
    // The position arrives as signed halfwords, so 0xFFF6 becomes -10.0. Only x and y are written
    // here; S6_ANCHOR_Z keeps its value.
    psp_write_f32(s + S6_ANCHOR_X, (float)(int16_t)psp_read16(buf));
    psp_write_f32(s + S6_ANCHOR_Y, (float)(int16_t)psp_read16(buf + 2));
    psp_set_args8(s + S6_PAGES, s + S6_ANCHOR_X);
    if (psp_call_site(MS6_PAGES_PLACE, fn, 3)) return;
    psp_frame_leave(frame, 0, 0, ra_at);
    psp_return();
}

// Item column display: slot 0 shows the current value, the slots below the
// values from it on. The pieces are entered in the 144-byte frame with s0
// the screen, s1 the base value, s2 the slot index and s3 the ring record.
void psp_body_0004B2C4(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t site = 0;
    for (;;) {
        switch (entry) {
        case kColumn: {
            psp_frame_enter(kColFrame, 4, kColSaveAt, kColRaAt);
            const uint32_t s = r[PSP_S0] = r[PSP_A0];
            // The table takes 16 bytes and ends exactly where the record copy begins. The slot
            // loops read their offsets from it, so a piece entered by itself needs it already
            // filled.
            for (uint32_t k = 0; k < 8; ++k) psp_write16(r[PSP_SP] + kOffsetsAt + 2 * k, (uint16_t)k);
            if (psp_read32(s + S6_MODE) == 0) {
                // Mode 0 reads the value of item 0 whatever S6_ITEM holds, and it leaves both slot
                // flags as they were.
                r[PSP_S1] = ms6_s16(s + S6_VALUES);
                entry = kRecordSlot0;
                continue;
            }
            const uint32_t i = ms6_s16(s + S6_ITEM);
            r[PSP_S1] = ms6_s16(s + S6_VALUES + 2 * i);
            uint32_t e = 0;
            if (lookup(s, r[PSP_S1], kColumn, site, &e)) return;
            const bool none = e == 0, available = !none && psp_read32(e + 8) != 0;
            // Both flags describe slot 0 alone; the lookups for the slots below do not touch them.
            psp_write32(s + S6_SLOT_AVAILABLE, available ? 1 : 0);
            psp_write32(s + S6_SLOT_NONE, none ? 1 : 0);
            if (choice_slot(s, 0, e, psp_read32(s + S6_SLOT0_NODE), kColumn, site)) return;
            r[PSP_S2] = 0;
            entry = kChoiceSlots;
            continue;
        }
        case kRecordSlot0: {
            const uint32_t s = r[PSP_S0];
            if (fetch_record(r[PSP_S1], 0, kRecordSlot0, 1)) return;
            uint32_t s0site = 1;
            if (record_slot(s, 0, psp_read32(s + S6_SLOT0_NODE), kRecordSlot0, s0site)) return;
            r[PSP_S2] = 0;
            entry = kNextRecord;
            continue;
        }
        case kNextRecord:
            if (fetch_record(r[PSP_S1], psp_read16(r[PSP_SP] + kOffsetsAt + 2 * r[PSP_S2]), kNextRecord, 4))
                return;
            entry = kRecordSlots;
            continue;
        case kRecordSlots: { // s2 = k, s3 = the record for slot k + 1
            const uint32_t s = r[PSP_S0], k = r[PSP_S2];
            uint32_t ksite = 0;
            // Slot k + 1 shows base + k, so slot 1 repeats slot 0. With a base of 4, slots 0 and 1
            // show record 4, slot 2 shows 5 and slot 8 is asked for 4 + 7.
            if (record_slot(s, k + 1, psp_read32(s + S6_SLOT_NODES + 4 * k), kRecordSlots, ksite)) return;
            r[PSP_S2] = k + 1;
            psp_preempt_check();
            if (r[PSP_S2] < 8) {
                entry = kNextRecord;
                continue;
            }
            psp_set_args8(s + S6_PAGES, r[PSP_S1]);
            if (psp_call_site(MS6_PAGES_LAYOUT, kRecordSlots, ++ksite)) return;
            psp_set_args8(s);
            if (psp_call_fn_site(psp_func_0004B1D8, kRecordSlots, ++ksite)) return;
            entry = kColumnExit;
            continue;
        }
        case kChoiceSlots: { // s2 = k
            const uint32_t s = r[PSP_S0], m = psp_read32(s + S6_MODE);
            const uint32_t n = (m == 2 || m == 3) ? 5 : 8;
            uint32_t ksite = 0;
            while (r[PSP_S2] < n) {
                const uint32_t k = r[PSP_S2];
                uint32_t e = 0;
                // The sum is passed on without wrapping, so it can exceed the item's last
                // position, and the catalogue call has to deal with that.
                if (lookup(s, r[PSP_S1] + psp_s16(psp_read16(r[PSP_SP] + kOffsetsAt + 2 * k)), kChoiceSlots, ksite,
                           &e))
                    return;
                if (choice_slot(s, k + 1, e, psp_read32(s + S6_SLOT_NODES + 4 * k), kChoiceSlots, ksite)) return;
                r[PSP_S2] = k + 1;
                psp_preempt_check();
            }
            entry = kChoicesEnd;
            continue;
        }
        case kChoicesEnd: {
            const uint32_t s = r[PSP_S0], i = ms6_s16(s + S6_ITEM);
            // Picks the position handed to the pages. With value 4, count 5 and start 2, an
            // available choice gives 4 and an unavailable one gives 2. When there is no entry at
            // all, the count 5 is used, which is the empty position itself.
            uint32_t from = S6_STARTS;
            if (psp_read32(s + S6_SLOT_AVAILABLE) != 0) from = S6_VALUES;
            else if (psp_read32(s + S6_SLOT_NONE) != 0) from = S6_COUNTS;
            psp_set_args8(s + S6_PAGES, ms6_s16(s + from + 2 * i));
            // Fixed numbers, because the count kept in kChoiceSlots is local to that case. The
            // calls made under kColumn itself reach 5 at most, so 40 and 41 repeat none of them.
            if (psp_call_site(MS6_PAGES_CHOICE, kColumn, 40)) return;
            psp_set_args8(s);
            if (psp_call_fn_site(psp_func_0004B1D8, kColumn, 41)) return;
            entry = kColumnExit;
            continue;
        }
        default: // kColumnExit
            psp_frame_leave(kColFrame, 4, kColSaveAt, kColRaAt);
            psp_return();
            return;
        }
    }
}

#define MS6_STUB(a) void psp_func_##a() { psp_body_0004B2C4(0x##a); }
// kChoicesEnd gets no stub, so it is reached only from kChoiceSlots.
MS6_STUB(0004B2C4) MS6_STUB(0004B3B0) MS6_STUB(0004B414) MS6_STUB(0004B434) MS6_STUB(0004B650) MS6_STUB(0004B7F8)
#undef MS6_STUB

// Toggle-pair display: the selected node of the pair plays group 1.
void psp_func_0004B828() {
    constexpr uint32_t fn = 0x4B828;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], s = r[PSP_A0];
    // A toggle of 0 gives group 1 to S6_TOGGLE_A and group 0 to S6_TOGGLE_B; any other value swaps
    // them.
    const uint32_t first = psp_read16(s + S6_TOGGLE) == 0 ? 1 : 0;
    const uint32_t pair[][2] = {{S6_TOGGLE_A, first}, {S6_TOGGLE_B, 1 - first}};
    uint32_t site = 0;
    for (const auto& p : pair) {
        psp_set_args8(lm(s), psp_read32(s + p[0]));
        if (psp_call_site(ui_layers::FOCUS, fn, ++site)) return;
        psp_set_args8(lm(s), p[1], 1, 0, 0);
        if (psp_call_site(ui_layers::RESTART_CURRENT_FRAME_GROUP, fn, ++site)) return;
    }
    psp_return_to(ra);
}

// Item change: a0 the screen, a1 the step (low 16 bits, signed).
void psp_func_0004B8F8() {
    constexpr uint32_t fn = 0x4B8F8;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], s = r[PSP_A0];
    const int16_t step = (int16_t)r[PSP_A1];
    // The page builder of mode 0 makes no number node, so this test keeps the item change from
    // running on a page without one.
    if (psp_read32(s + S6_NUMBER_NODE) == 0) {
        psp_return();
        return;
    }
    int32_t i = (int16_t)psp_read16(s + S6_ITEM);
    // The item runs in a ring of seven: 6 plus 1 gives 7 and is stored as 0, and 0 minus 1 gives
    // -1 and is stored as 6. A step of 0 keeps the item but still redraws everything below.
    if (step > 0) {
        psp_write16(s + S6_ITEM, (uint16_t)(i + 1));
        i = (int16_t)psp_read16(s + S6_ITEM);
        if (i >= 7) psp_write16(s + S6_ITEM, 0);
    } else if (step < 0) {
        psp_write16(s + S6_ITEM, (uint16_t)(i - 1));
        i = (int16_t)psp_read16(s + S6_ITEM);
        if (i < 0) psp_write16(s + S6_ITEM, 6);
    }
    const uint32_t asked = ms6_s16(s + S6_ITEM);
    uint32_t site = 0;
    psp_set_args8(s + S6_PAGES, asked, psp_s16((uint32_t)(uint16_t)step));
    if (psp_call_site(MS6_PAGES_SELECT, fn, ++site)) return;
    const uint32_t got = psp_s16(psp_v0());
    // The pages may answer with a different item from the one asked for, and that answer wins. The
    // compare is unsigned, so a negative answer looks huge and is refused like one that is too
    // large, and the asked item stays.
    if (got < MS6_ITEMS) psp_write16(s + S6_ITEM, (uint16_t)got);
    else ms6_guard(MS6_GUARD_ITEM, "a page selection outside items 0..6");
    psp_set_args8(s + S6_PAGES, s + 108, s + 110, s + 112, s + 114, s + 116, s + 118, s + 120);
    if (psp_call_site(MS6_PAGES_RESULTS, fn, ++site)) return;
    psp_set_args8(s);
    // Runs after the item is settled, because the column reads S6_ITEM to choose the value and the
    // list it shows.
    if (psp_call_fn_site(psp_func_0004B2C4, fn, ++site)) return;
    psp_set_args8(s + S6_NUMBER_TEXT, 0, 32);
    if (psp_call_fn_site(psp_import_000E4838, fn, ++site)) return;
    // The number counts from 1, so item 0 is formatted as 1 and item 6 as 7. The formatted string
    // is not shown directly: its hash is the key under which the text for slot 9 is found.
    psp_set_args8(s + S6_NUMBER_TEXT, MS6_NUMBER_FORMAT, ms6_s16(s + S6_ITEM) + 1);
    if (psp_call_site(crt::SPRINTF, fn, ++site)) return;
    uint32_t h = 0;
    if (hash(s + S6_NUMBER_TEXT, fn, ++site, &h)) return;
    psp_set_args8(page(s), 9, 2, h);
    if (psp_call_site(ui_screens::ITEM_TEXT_BY_KEY, fn, ++site)) return;
    // Only the page of modes 2 and 3 has node 13 and the two number rows built on it, so other
    // pages skip these updates.
    if (psp_read32(s + S6_NODE13) != 0) {
        const uint32_t cur = ms6_s16(s + S6_ITEM);
        psp_set_args8(page(s), 0, ms6_s16(s + S6_SECONDS + 2 * cur));
        if (psp_call_site(ui_windows::COUNTER_SET, fn, ++site)) return;
        const uint32_t t = ms6_choices();
        // Without the scene's choices row 1 keeps the number it had, whereas the page builder
        // starts it at 0 in that case.
        if (t == 0) {
            ms6_guard(MS6_GUARD_NO_CHOICES, "a number row without the scene's item choices");
        } else {
            psp_set_args8(page(s), 1, ms6_s16(t + scenes::item_catalog::TOTAL + 2 * cur));
            if (psp_call_site(ui_windows::COUNTER_SET, fn, ++site)) return;
        }
    }
    psp_return_to(ra);
}

// The return points after the calls of the row refresh and the ring fetch
// of the item column: nothing records the registers they would resume with.
#define MS6_UNRESUMABLE(a) void psp_at_##a() { psp_unresumable_entry(0x##a); }
MS6_ROW_LABELS(MS6_UNRESUMABLE)
#undef MS6_UNRESUMABLE
