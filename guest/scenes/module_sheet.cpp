// The preview sheet: its note and bar-line objects, the rebuild that lays
// out every note and bar line around the edited bar, the tempo label that
// follows the edited bar, and the nine-frame slide between two bars.
#include "guest/scenes/module.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/draw/exports.h"

namespace {
constexpr uint32_t kNote = 0x00028310, kBarLine = 0x00028460;
constexpr uint32_t kRebuild = 0x00028B58, kTempoLabel = 0x00028ABC;
// This address has no case in the note body's switch, so entering with it falls straight through
// to the shared tail.
constexpr uint32_t kNoteTail = 0x00028384;
// The note object's frame: s0 scene, s1 the object passed in, s2 the lane,
// s3 the element row, ra.
constexpr uint32_t kNoteFrame = 48, kNoteSaved = 16, kNoteRa = 32;

// The stored count is clamped to the table's capacity, so a walk over the entries cannot run past
// the last one.
uint32_t entry_count(uint32_t scene) {
    const uint32_t n = psp_read16(scene + MS_ENTRY_COUNT);
    return n > PV_COUNT ? PV_COUNT : n;
}

// Both sizes are divided as signed numbers and stored as 16 bits, so a stored width of 640 gives a
// pivot of 20.
void centre_pivot(uint32_t obj) {
    psp_write16(obj + gfx_display::display_object::PIVOT,
                (uint32_t)((int32_t)psp_read32(obj + gfx_display::display_object::RECT1_W) / 32));
    psp_write16(obj + gfx_display::display_object::PIVOT_Y,
                (uint32_t)((int32_t)psp_read32(obj + gfx_display::display_object::RECT1_H) / 32));
}

void note_leave() {
    psp_frame_leave(kNoteFrame, 4, kNoteSaved, kNoteRa);
    psp_return();
}

// One body serves five entry addresses. Only kNote opens the frame and fills s0 to s2; the other
// four expect that frame to be open and those registers to be set. The loop stands in for jumps:
// each case picks the next entry and goes round again until the tail address matches no case.
void psp_body_00028310(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    for (;;) {
        switch (entry) {
        case kNote: {
            psp_frame_enter(kNoteFrame, 4, kNoteSaved, kNoteRa);
            r[PSP_S0] = r[PSP_A0];
            r[PSP_S1] = r[PSP_A1];
            r[PSP_S2] = psp_s16(r[PSP_A2]);
            const uint32_t v = psp_read32(psp_read32(r[PSP_S0] + MS_REQUEST) + RQ_VARIANT);
            // A variant beyond the case table uses element row 0 and never indexes the table.
            if (v >= MOD_VARIANTS) {
                r[PSP_S3] = 0;
                entry = kNoteTail;
                continue;
            }
            // The target comes from guest memory, so it may be an address this body does not hold.
            // Such a target is dispatched with the frame still open, and the code reached there
            // has to close it.
            const uint32_t target = psp_read32(MOD_NOTE_CASES + 4 * v);
            if (target != 0x00028370 && target != 0x00028378 && target != 0x00028380) {
                psp_dispatch(target);
                return;
            }
            entry = target;
            continue;
        }
        case 0x00028370: r[PSP_S3] = 2; entry = kNoteTail; continue;
        case 0x00028378: r[PSP_S3] = 1; entry = kNoteTail; continue;
        case 0x00028380: r[PSP_S3] = 0; entry = kNoteTail; continue;
        default: break;
        }
        break;
    }
    const uint32_t scene = r[PSP_S0], lane = r[PSP_S2];
    // A row is 18 bytes, nine 16-bit elements, one per lane. Row 2, lane 3 is read at 36 + 6 = 42
    // bytes into the table.
    const uint32_t element = psp_s16(psp_read16(MOD_NOTE_ELEMENTS + 18 * r[PSP_S3] + 2 * lane));
    // The object passed in goes to the layer table, and whatever comes back replaces it as this
    // function's result. A true result from a call site means an unwind is passing, so the
    // function returns at once without closing its frame.
    psp_set_args(gfx_bundles::globals::LAYER_TABLE, r[PSP_S1], 2, element);
    r[PSP_T0] = 0x2E;
    r[PSP_T1] = 0;
    r[PSP_T2] = 0;
    if (psp_call_site(gfx_bundles::LAYER_TABLE_MOVE, kNote, 1)) return;
    const uint32_t obj = psp_v0();
    // With no object the set-up is skipped and 0 is returned; the rebuild still counts the entry,
    // which is why its readers test PV_OBJECT.
    if (obj != 0) {
        psp_write16(obj + gfx_display::display_object::FLAGS, 0xF);
        centre_pivot(obj);
        psp_set_args(mod_layer_bundle(2), obj, 1);
        if (psp_call_site(gfx_display::SET_RECT_MODE, kNote, 2)) return;
        // The lane picks the locator, and the position is written straight into the object's
        // place. The rebuild later replaces only PLACE_Y, so the horizontal place set here stays.
        psp_set_args(mod_layer_bundle(2), psp_read32(scene + MS_NOTE_FRAME),
                     psp_s16(psp_read16(MOD_LANE_LOCATORS + 2 * lane)), obj + gfx_display::display_object::PLACE);
        r[PSP_T0] = 0;
        if (psp_call_site(gfx_display::LABELLED_CHILD_POSITION, kNote, 3)) return;
    }
    r[PSP_V0] = obj;
    note_leave();
}
} // namespace

void psp_func_00028310() { psp_body_00028310(kNote); }
void psp_func_00028370() { psp_body_00028310(0x00028370); }
void psp_func_00028378() { psp_body_00028310(0x00028378); }
void psp_func_00028380() { psp_body_00028310(0x00028380); }
void psp_func_00028384() { psp_body_00028310(kNoteTail); }

// Builds a bar line much as the note body builds a note, but from fixed element 16 in layer 0. It
// opens no guest frame: the return address and the scene are kept in host locals across the calls,
// and psp_return_to takes the saved address.
void psp_func_00028460() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], scene = r[PSP_A0];
    psp_set_args(gfx_bundles::globals::LAYER_TABLE, r[PSP_A1], 0, 16);
    r[PSP_T0] = 0x31;
    r[PSP_T1] = 0;
    r[PSP_T2] = 0;
    if (psp_call_site(gfx_bundles::LAYER_TABLE_MOVE, kBarLine, 1)) return;
    const uint32_t obj = psp_v0();
    if (obj != 0) {
        psp_write16(obj + gfx_display::display_object::FLAGS, 5);
        psp_write32(obj + gfx_display::display_object::POS, psp_read32(obj + gfx_display::display_object::END));
        centre_pivot(obj);
        psp_set_args(mod_layer_bundle(0), obj, 1);
        if (psp_call_site(gfx_display::SET_RECT_MODE, kBarLine, 2)) return;
        psp_set_args(mod_layer_bundle(0), psp_read32(scene + MS_FRAME), 0x18B,
                     obj + gfx_display::display_object::PLACE);
        r[PSP_T0] = 0;
        if (psp_call_site(gfx_display::LABELLED_CHILD_POSITION, kBarLine, 3)) return;
    }
    r[PSP_V0] = obj;
    psp_return_to(ra);
}

// Runs one frame of the slide and returns 1 while more frames follow, 0 on the last. It measures
// the gap between two neighbouring bar lines from their resting positions, takes step eighths of
// it and moves every object by that much, up or down by MS_SCROLL.
void psp_func_000281A4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t scene = r[PSP_A0];
    const uint32_t step = psp_read8(scene + MS_SCROLL_STEP);
    const bool lowered = psp_read8(scene + MS_SCROLL) == 1;
    const int32_t m = mod_edited_bar(scene);
    // The baseline's y stands in for the first line when no entry carries that bar, as happens
    // before the first bar.
    int32_t a = mod_s16(psp_read32(scene + MS_BASELINE) + gfx_display::display_object::PLACE_Y), b = 0;
    const uint32_t count = entry_count(scene);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t e = mod_entry(scene, k);
        // Kind 10 marks a bar line. Only those entries carry a bar number, so notes must not take
        // part in the match.
        if (psp_read32(e + PV_OBJECT) == 0 || psp_read8(e + PV_KIND) != 10) continue;
        const int32_t bar = (int32_t)psp_read8(e + PV_BAR), y = mod_s16(e + PV_Y);
        if (bar == (lowered ? m - 1 : m - 2)) a = y;
        if (bar == (lowered ? m : m - 1)) b = y;
        psp_preempt_check();
    }
    // With a = 260, b = 60 and step 2 the shift is 200 * 2 / 8 = 50, so objects move by -50 when
    // MS_SCROLL is 1 and by +50 otherwise. Step 0 gives no shift and step 8 the full gap.
    const int32_t d = (int16_t)(uint16_t)(((a - b) * (int32_t)step) / 8);
    const int32_t offset = lowered ? -d : d;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t e = mod_entry(scene, k), obj = psp_read32(e + PV_OBJECT);
        if (obj == 0) continue;
        // Each frame starts again from the resting y in PV_Y, which the slide never changes, so
        // rounding does not add up from frame to frame.
        psp_write16(obj + gfx_display::display_object::PLACE_Y, (uint32_t)(mod_s16(e + PV_Y) + offset));
        // The rebuild sets this flag on entries lying past the baseline; it is cleared here
        // because the slide can bring them back into range.
        psp_write16(
            obj + gfx_display::display_object::FLAGS,
            psp_read16(obj + gfx_display::display_object::FLAGS) & ~gfx_display::display_object::FLAG_NO_CHILDREN);
        psp_preempt_check();
    }
    const uint32_t next = (step + 1) & 0xFF;
    psp_write8(scene + MS_SCROLL_STEP, next);
    r[PSP_V0] = 1;
    // The call that used step 8 ends the slide and resets the counter, so the next slide starts
    // from 0. That makes nine calls, steps 0 to 8.
    if (next == 9) {
        psp_write8(scene + MS_SCROLL_STEP, 0);
        r[PSP_V0] = 0;
    }
    psp_return();
}

// Bars whose entries run past the 500 of the sheet are passed over, and the
// walk stops at the chart's counted events as well as at its end.
void psp_func_00028B58() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], scene = r[PSP_A0];
    // Edited bars count from 1, while the table of bar times is indexed from 0.
    const int32_t i = mod_edited_bar(scene) - 1;
    const uint32_t table = psp_read32(scene + MS_BARS);
    auto bar_time = [table](int32_t k) { return psp_read32(table + 4 * (uint32_t)k); };
    // The window opens one bar before the edited one, or at the edited bar itself when it is the
    // first.
    const uint32_t start = i > 0 ? bar_time(i - 1) : bar_time(i);
    psp_set_args(scene + MS_CHART);
    if (psp_call_site(play_draw::BAR_COUNT, kRebuild, 1)) return;
    const int32_t n = (int32_t)psp_v0();
    // The window closes two bars on, or as far as the table allows. With n = 10, i = 4 ends at the
    // time of index 6, while i = 8 and i = 9 both end at index 9.
    const uint32_t end = i < n - 2 ? bar_time(i + 2) : i < n - 1 ? bar_time(i + 1) : bar_time(i);
    uint32_t count = entry_count(scene);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t e = mod_entry(scene, k), obj = psp_read32(e + PV_OBJECT);
        if (obj == 0) continue;
        // Each object is unlinked from the bundle of the layer it records, since notes and bar
        // lines live in different layers. The entry is then cleared so that no later walk touches
        // the unlinked object.
        psp_set_args(mod_layer_bundle(psp_read8(obj + gfx_display::display_object::LT_LAYER)), obj);
        if (psp_call_site(gfx_display::UNLINK_OBJECT, kRebuild, 2)) return;
        psp_write32(e + PV_OBJECT, 0);
        psp_write16(e + PV_Y, 0);
        psp_write8(e + PV_KIND, 0);
        psp_write8(e + PV_BAR, 0);
        psp_write32(e + PV_TEMPO, 0);
        psp_preempt_check();
    }
    psp_set_args(scene + MS_CHART);
    if (psp_call_site(play_context::CHART_EVENTS, kRebuild, 3)) return;
    const uint32_t events = psp_v0();
    // Without events the old count stays, but its entries now hold no object and the other walks
    // pass over them.
    if (events != 0) {
        count = 0;
        psp_write16(scene + MS_ENTRY_COUNT, 0);
        const int32_t y0 = mod_s16(psp_read32(scene + MS_BASELINE) + gfx_display::display_object::PLACE_Y);
        uint32_t tempo = 0;
        ModWalk walk(scene);
        for (uint32_t ev = events;; ev += PLAY_EVENT_SIZE) {
            if (!walk.next(ev)) break;
            const uint32_t kind = psp_read8(ev + PE_KIND), time = psp_read32(ev + PE_TIME);
            // Tempo is followed from the start of the chart, before the window test below.
            // Otherwise the first bar line in the window would miss a tempo set earlier.
            if (kind == EV_TEMPO) tempo = psp_read16(ev + PE_VALUE);
            // Events exactly at the start or the end are kept. Stopping at the first later event
            // relies on the events being in time order.
            if (time < start) continue;
            if (time > end) break;
            if (kind == EV_MARKER || kind == EV_NOTE) {
                if (count >= PV_COUNT) {
                    mod_guard(MOD_GUARD_ENTRIES_FULL, "a preview window with more than 500 entries");
                    continue;
                }
                const uint32_t e = mod_entry(scene, count);
                if (kind == EV_MARKER) {
                    psp_set_args(scene, psp_read32(e + PV_OBJECT));
                    if (psp_call_fn_site(psp_func_00028460, kRebuild, 4)) return;
                    psp_write32(e + PV_OBJECT, psp_v0());
                    psp_write8(e + PV_KIND, 10);
                    // The slide and the tempo label find a bar line by this number, which is kept
                    // in one byte.
                    psp_write8(e + PV_BAR, psp_read8(ev + PE_VALUE));
                    psp_write32(e + PV_TEMPO, tempo);
                } else {
                    psp_set_args(scene, psp_read32(e + PV_OBJECT), psp_read8(ev + PE_LANE));
                    if (psp_call_fn_site(psp_func_00028310, kRebuild, 5)) return;
                    psp_write32(e + PV_OBJECT, psp_v0());
                    psp_write8(e + PV_KIND, 1);
                }
                const uint32_t obj = psp_read32(e + PV_OBJECT);
                if (obj != 0) {
                    psp_set_args(scene + MS_CHART, time, 0);
                    if (psp_call_site(play_draw::BACK_SPAN, kRebuild, 6)) return;
                    const int32_t span = (int32_t)psp_v0();
                    // The product is formed unsigned and then read as signed, so events before the
                    // bar give a negative q. With a span of 2000, an event 1033 after the bar
                    // gives 1000 * 400 / 2000 = 200.
                    const int32_t q = psp_quot((int32_t)(((time - bar_time(i)) - 33) * 400u), span);
                    // The two 400s cancel, leaving y0 - q in 16 bits. For q = 200 a bar line ends
                    // at y0 - 202 and a note at y0 - 204.
                    int32_t y = (int16_t)(uint16_t)((int16_t)(uint16_t)(y0 - 400) + (int16_t)(uint16_t)(400 - q));
                    y = (int16_t)(uint16_t)(y - (kind == EV_MARKER ? 2 : 4));
                    psp_write16(obj + gfx_display::display_object::PLACE_Y, (uint32_t)y);
                    psp_write16(e + PV_Y, (uint32_t)y);
                    // An entry more than 6 past the baseline is flagged: y0 + 6 is left alone, y0
                    // + 7 is not.
                    if (y0 + 6 < y)
                        psp_write16(obj + gfx_display::display_object::FLAGS,
                                    psp_read16(obj + gfx_display::display_object::FLAGS) |
                                        gfx_display::display_object::FLAG_NO_CHILDREN);
                }
                // The count grows only once the entry is filled, so an unwind from one of the
                // calls above leaves a half-made entry uncounted.
                ++count;
                psp_write16(scene + MS_ENTRY_COUNT, count);
            }
            if (kind == EV_END) break;
            psp_preempt_check();
        }
    }
    // The label comes last because it reads the tempo out of the bar-line entries just built.
    psp_set_args(scene);
    if (psp_call_fn_site(psp_func_00028ABC, kRebuild, 7)) return;
    psp_return_to(ra);
}

// Finds the edited bar's line among the entries and hands its tempo to the label builder, or 0
// when no such line is present.
void psp_func_00028ABC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], scene = r[PSP_A0];
    const int32_t b = mod_edited_bar(scene);
    uint32_t value = 0;
    const uint32_t count = entry_count(scene);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t e = mod_entry(scene, k);
        if (psp_read32(e + PV_OBJECT) != 0 && psp_read8(e + PV_KIND) == 10 && (int32_t)psp_read8(e + PV_BAR) == b) {
            value = psp_read32(e + PV_TEMPO);
            break;
        }
        psp_preempt_check();
    }
    // The old label goes in and the returned one is stored in its place, so the scene keeps a
    // single current label.
    psp_set_args(scene, psp_read32(scene + MS_TEMPO_LABEL), value);
    if (psp_call_fn_site(psp_func_00028A28, kTempoLabel, 1)) return;
    psp_write32(scene + MS_TEMPO_LABEL, psp_v0());
    psp_return_to(ra);
}
