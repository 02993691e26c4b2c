// The per-frame update: loading and build, the opening delay, browsing with
// one input per frame, the end-of-frame redraw timers, and the leaving
// states that write the picks and end the screen. One guest function with
// one 32-byte frame: the pad copies at sp+0 (directions) and sp+4
// (buttons), s0..s3 from sp+8, ra at sp+24; s0 holds the object throughout.
#include "guest/menus/screen5/screen5.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/flow/exports.h"
#include "guest/inline/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

// Dispatches on the state word once per frame and leaves through one shared return that pops the
// frame. Loading waits for the bundle, builds lists and parts, and prints the item values; opening
// counts down; browsing handles input and then, for some inputs, runs the timers that redraw the
// list; confirming and leaving share a wait before the exit. The pieces called at the end of a
// path run in the update's own frame, so each path must reach the shared return once, while an
// unwound call returns without it. The cursor, the two timers and the category-busy byte link the
// input of one frame to the drawing of later ones.
constexpr uint32_t kFrame = 32, kRepeat = 0, kPressed = 4, kSaveAt = 8, kSaved = 4, kRaAt = 24;
constexpr uint32_t kBrowse = 0x59F00; // return addresses of the browsing calls
// One line per item value, indices 0 to 95.
constexpr uint32_t kTraceLines = 96;

uint32_t s16_at(uint32_t a) { return psp_s16(psp_read16(a)); }

bool cue(PspCallSites& c, uint32_t id) {
    psp_set_args6(audio_sound::globals::BGM, id);
    return psp_call_next(audio_sound::PLAY_SYSTEM_SOUND, c);
}
// Restarts record 0 of the page, the one the build started, with two element ids and a flag that
// callers set to 0 or 1 by direction.
bool slot_record(PspCallSites& c, uint32_t obj, uint32_t a, uint32_t flag, uint32_t b) {
    psp_set_args6(psp_read32(obj + ui_screens::menu_screen::PAGE), 0, a, flag, b, 0);
    return psp_call_next(ui_windows::START_CUE, c);
}
// Takes the element id itself, unlike the helper of the same name in the set-up, which takes the
// address of a stored id.
bool restart(PspCallSites& c, uint32_t obj, uint32_t id) {
    psp_set_args6(psp_read32(obj + ui_screens::menu_screen::LAYERS), id, 0);
    return psp_call_next(ui_layers::RESTART_ELEMENT, c);
}
bool set_state(PspCallSites& c, uint32_t obj, uint32_t value) {
    psp_set_args6(obj + SCR5_STEPS, 0, value);
    return psp_call_next(inlined::STEP2_SET, c);
}
// Show the pick of group g in mode m, or redraw from position 0, or highlight a tab.
bool show(PspCallSites& c, uint32_t obj, uint32_t g, uint32_t mode) {
    psp_set_args6(obj, g, mode);
    return psp_call_fn_next(psp_func_00058C88, c);
}
bool view_reset(PspCallSites& c, uint32_t obj) {
    psp_set_args6(obj);
    return psp_call_fn_next(psp_func_00059278, c);
}
bool tabs(PspCallSites& c, uint32_t obj, uint32_t g) {
    psp_set_args6(obj, g);
    return psp_call_fn_next(psp_func_00058DB4, c);
}
// The position is read from the object at the moment of the call, so whether the cursor is stepped
// before or after decides which entry is drawn.
bool view(PspCallSites& c, uint32_t obj) {
    psp_set_args6(obj, s16_at(obj + SCR5_CURSOR));
    return psp_call_fn_next(psp_func_00058E3C, c);
}
void step_cursor(uint32_t obj) {
    // Wraps against the count saved by the last Down press: with 7 entries 6 goes to 0. A count of
    // zero also gives 0.
    int32_t cursor = (int16_t)psp_read16(obj + SCR5_CURSOR) + 1;
    if (cursor >= (int16_t)psp_read16(obj + SCR5_LIST_COUNT)) cursor = 0;
    psp_write16(obj + SCR5_CURSOR, (uint32_t)cursor);
}

// Cross in group 0 and square: the toggle part re-sorted and restarted,
// the countdown, the cue and the leaving state.
bool start_leaving(PspCallSites& c, uint32_t obj, uint32_t kind) {
    // The priority and restart calls below act on the current part, so toggle C is focused first.
    const uint32_t ui = psp_read32(obj + ui_screens::menu_screen::LAYERS);
    psp_set_args6(ui, psp_read32(obj + SCR5_TOGGLE_C));
    if (psp_call_next(ui_layers::FOCUS, c)) return true;
    psp_set_args6(ui, 10);
    if (psp_call_next(ui_layers::SET_CURRENT_PRIORITY, c)) return true;
    psp_set_args6(ui, 0, 0, 0);
    if (psp_call_next(ui_layers::RESTART_CURRENT, c)) return true;
    if (restart(c, obj, s16_at(obj + SCR5_BASE_ELEMENTS + 8))) return true;
    // Kind 0 becomes exit code 2 and kind 1 exit code 3 once the wait is over.
    psp_write32(obj + SCR5_LEAVE_KIND, kind);
    psp_write16(obj + SCR5_COUNTDOWN, 2);
    if (cue(c, CUE_CANCEL)) return true;
    return set_state(c, obj, MS5_LEAVING_STATE);
}

// What a browsing frame does after its input.
enum Next { kUnwound, kReturn, kTimers };

// Inputs are tested in a fixed order (Down, Up, Right or Left, Circle, Cross, Square, Triangle)
// and the first match ends the frame's input. The result decides the rest: kReturn skips the
// timers for this frame, kTimers runs them, and kUnwound returns with the frame left in place.
Next browse(uint32_t obj, uint32_t sp) {
    PspCallSites c{kBrowse};
    const uint32_t ui = psp_read32(obj + ui_screens::menu_screen::LAYERS),
                   page = psp_read32(obj + ui_screens::menu_screen::PAGE);
    psp_set_args6(sp + kRepeat, psp_read32(sys::globals::PAD_REPEAT));
    if (psp_call_next(inlined::STORE_WORD, c)) return kUnwound;
    psp_set_args6(sp + kPressed, psp_read32(sys::globals::PAD_PRESSED));
    if (psp_call_next(inlined::STORE_WORD, c)) return kUnwound;
    // The pad words are taken back from the frame copies, not from the globals again, so the whole
    // frame works on one reading.
    uint32_t dirs = psp_read32(sp + kRepeat), buttons = psp_read32(sp + kPressed);
    // While the overlay is open only Triangle counts, and not before record 0 has finished its
    // cue. The timers stand still because every path here skips them.
    if (psp_read8(obj + SCR5_OVERLAY) == 1) {
        psp_set_args6(page, 0);
        if (psp_call_next(ui_windows::CUE_PENDING, c)) return kUnwound;
        if (psp_v0() != 0 || (buttons & PAD_TRIANGLE) == 0) return kReturn;
        psp_write8(obj + SCR5_OVERLAY, 0);
        if (slot_record(c, obj, 0xFFFFFFFFu, 0, 0xFFFFFFFFu)) return kUnwound;
        if (restart(c, obj, s16_at(obj + SCR5_FRAME_ELEMENTS + 4))) return kUnwound;
        return cue(c, CUE_OVERLAY) ? kUnwound : kReturn;
    }
    psp_set_args6(page, 0);
    if (psp_call_next(ui_windows::CUE_PENDING, c)) return kUnwound;
    bool busy = psp_v0() != 0;
    // The second query is made only if the first found nothing pending.
    if (!busy) {
        psp_set_args6(page, 0);
        if (psp_call_next(ui_windows::DYNAMIC_CUE_PENDING, c)) return kUnwound;
        busy = psp_v0() != 0;
    }
    // A running cue drops the input but not the frame: with both words zero no test below matches,
    // and the timers still run.
    if (busy) dirs = buttons = 0;
    const uint32_t g = psp_read8(obj + SCR5_GROUP);
    const int32_t k = (int16_t)psp_read16(obj + SCR5_CATEGORY_NOW);
    // Points at the count of the category shown now; the Left and Right branch changes the
    // category afterwards without using it again.
    const uint32_t count_at = ms5_count_at(obj, g, (uint32_t)k);
    const uint32_t marks = obj + SCR5_CATEGORY_MARKS;
    if (dirs & PAD_DOWN) {
        // A redraw timer of -1 means no redraw is waiting, and the cursor then steps at once.
        // Otherwise the step timer is set to 0, and the timer piece first draws the present entry
        // and only then steps, so a quick second press does not skip drawing the first.
        const int32_t was = (int8_t)psp_read8(obj + SCR5_REDRAW_TIMER);
        psp_write16(obj + SCR5_STEP_TIMER, 0xFFFF);
        const uint32_t n = psp_read16(count_at);
        if (was != -1) psp_write16(obj + SCR5_STEP_TIMER, 0);
        // Eight timer runs bring this to 0 and the ninth draws. This frame does not count, since
        // it returns without the timers, and another press sets the wait back to 8.
        psp_write8(obj + SCR5_REDRAW_TIMER, 8);
        psp_write16(obj + SCR5_LIST_COUNT, n);
        if ((int16_t)psp_read16(obj + SCR5_STEP_TIMER) < 0) step_cursor(obj);
        if (slot_record(c, obj, s16_at(obj + SCR5_BASE_ELEMENTS + 4), 0, s16_at(obj + SCR5_BASE_ELEMENTS + 2)))
            return kUnwound;
        return cue(c, CUE_CURSOR) ? kUnwound : kReturn;
    }
    if (dirs & PAD_UP) {
        // Unlike Down, Up asks for the redraw at the next timer run.
        psp_write8(obj + SCR5_REDRAW_TIMER, 0);
        int32_t cursor = (int16_t)psp_read16(obj + SCR5_CURSOR) - 1;
        // Going up from the first entry lands on the last: with 7 entries the cursor becomes 6.
        if (cursor < 0) cursor = (int16_t)psp_read16(count_at) - 1;
        psp_write16(obj + SCR5_CURSOR, (uint32_t)cursor);
        if (slot_record(c, obj, s16_at(obj + SCR5_BASE_ELEMENTS + 4), 1, s16_at(obj + SCR5_BASE_ELEMENTS + 2)))
            return kUnwound;
        return cue(c, CUE_CURSOR) ? kUnwound : kReturn;
    }
    if (dirs & (PAD_RIGHT | PAD_LEFT)) {
        // A category change in progress blocks another one until its final redraw clears the byte.
        if (psp_read8(obj + SCR5_CATEGORY_BUSY) != 0) return kTimers;
        const bool right = (dirs & PAD_RIGHT) != 0;
        psp_write8(obj + SCR5_REDRAW_TIMER, 7);
        psp_write8(obj + SCR5_CATEGORY_BUSY, 1);
        // Asks for an early draw as soon as the first row's element is past its first frame, in
        // addition to the one from the redraw timer.
        psp_write32(obj + SCR5_REDRAW_PENDING, 1);
        // Even mark 2m belongs to category m and odd mark 2m + 1 to the move between m and m + 1.
        // Right from 2 uses marks 5 and 6 and goes to 3; right from 5 uses 11 and wraps to mark 0
        // and category 0.
        int32_t a = 2 * k + 1, b = (2 * k + 2) % 12, next = k + 1 >= MS5_CATEGORIES ? 0 : k + 1;
        if (!right) {
            // Left uses the odd mark before the present category and the even mark of the one it
            // enters. From 3 that is 5 and 4, so the move between 2 and 3 shares mark 5 in both
            // directions and only the flag differs. From 0 it is 11 and 10, entering category 5.
            a = 2 * k - 1 < 0 ? 11 : 2 * k - 1;
            b = 2 * k - 2 < 0 ? 10 : 2 * k - 2;
            next = k - 1 < 0 ? MS5_CATEGORIES - 1 : k - 1;
        }
        const uint32_t flag = right ? 0 : 1;
        if (slot_record(c, obj, s16_at(marks + 2 * (uint32_t)a), flag, s16_at(marks + 2 * (uint32_t)b)))
            return kUnwound;
        psp_set_args6(obj, flag);
        if (psp_call_fn_next(psp_func_00058444, c)) return kUnwound;
        psp_write16(obj + SCR5_CATEGORY_NOW, (uint32_t)next);
        psp_write16(obj + SCR5_CURSOR, 0);
        return cue(c, CUE_CATEGORY) ? kUnwound : kReturn;
    }
    if (buttons & PAD_CIRCLE) {
        if (g <= 1) {
            // The pick is shown for the old group before the group byte moves on. The view reset
            // gets only the object, so the new group has to be stored before that call.
            if (show(c, obj, g, 1)) return kUnwound;
            psp_write8(obj + SCR5_GROUP, g + 1);
            if (view_reset(c, obj) || tabs(c, obj, g + 1)) return kUnwound;
        } else if (g == 2) {
            // Group 3 matches no tab, so none stays highlighted once the third pick is made.
            if (show(c, obj, 2, 1) || tabs(c, obj, 3)) return kUnwound;
            if (restart(c, obj, s16_at(obj + SCR5_BASE_ELEMENTS + 8))) return kUnwound;
            psp_write16(obj + SCR5_COUNTDOWN, 2);
            if (set_state(c, obj, MS5_CONFIRMING)) return kUnwound;
        }
        return cue(c, CUE_CONFIRM) ? kUnwound : kTimers;
    }
    if (buttons & PAD_CROSS) {
        // Cross in the first group leaves the screen; in the others it steps back one group and
        // shows that group's pick again with mode 0.
        if (g == 0) return start_leaving(c, obj, 0) ? kUnwound : kReturn;
        if (g <= 2) {
            psp_write8(obj + SCR5_GROUP, g - 1);
            if (show(c, obj, g - 1, 0) || view_reset(c, obj) || tabs(c, obj, g - 1)) return kUnwound;
        }
        return cue(c, CUE_CANCEL) ? kUnwound : kTimers;
    }
    if (buttons & PAD_SQUARE) return start_leaving(c, obj, 1) ? kUnwound : kTimers;
    if (buttons & PAD_TRIANGLE) {
        psp_set_args6(ui, s16_at(obj + SCR5_FRAME_ELEMENTS + 4));
        if (psp_call_next(ui_layers::ELEMENT_SETTLED, c)) return kUnwound;
        // The overlay opens only if the third frame element has settled, the same element that
        // closing the overlay restarts. Otherwise the press does nothing.
        if (psp_v0() == 1) {
            psp_write8(obj + SCR5_OVERLAY, 1);
            if (slot_record(c, obj, s16_at(obj + SCR5_FRAME_ELEMENTS), 0, s16_at(obj + SCR5_FRAME_ELEMENTS + 2)))
                return kUnwound;
            psp_set_args6(audio_sound::globals::BGM, CUE_OVERLAY);
            psp_call_addr_at(audio_sound::PLAY_SYSTEM_SOUND, MS5_UPDATE_LAST_RETURN);
            if (psp_cpu.unwind) return kUnwound;
        }
    }
    return kTimers;
}

} // namespace

void psp_func_00059D84() { psp_body_00059D84(MS5_UPDATE); }
void psp_func_00059E08() { psp_body_00059D84(MS5_TRACE_LOOP); }
// These two labels are return addresses inside the update. The body accepts only its start and the
// trace loop, so entering at either label ends in the unresumable-entry call.
void psp_at_00059DC0() { psp_body_00059D84(MS5_UPDATE_FIRST_RETURN); }
void psp_at_0005A5F8() { psp_body_00059D84(MS5_UPDATE_LAST_RETURN); }

// The start (a0 the object) and the trace loop (s1 the line, in the frame).
void psp_body_00059D84(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != MS5_UPDATE && entry != MS5_TRACE_LOOP) psp_unresumable_entry(entry);
    if (entry == MS5_UPDATE) {
        psp_frame_enter(kFrame, kSaved, kSaveAt, kRaAt);
        const uint32_t obj = r[PSP_S0] = r[PSP_A0];
        const uint32_t ui = psp_read32(obj + ui_screens::menu_screen::LAYERS);
        // With no layer object there is nothing to update, and the state is left as it is.
        if (ui == 0) {
            psp_func_0005A83C();
            return;
        }
        const uint32_t state = psp_read32(obj + SCR5_STEPS);
        if (state == MS5_LOADING) {
            PspCallSites c{MS5_UPDATE_FIRST_RETURN};
            psp_set_args6(ui);
            psp_call_addr_at(ui_layers::LOADING, MS5_UPDATE_FIRST_RETURN);
            if (psp_cpu.unwind) return;
            // While the bundle is still loading the frame ends here, and the state stays the same
            // so that the next frame asks again.
            if (psp_v0() != 0) {
                psp_func_0005A83C();
                return;
            }
            psp_set_args6(data_progress::globals::PROGRESS_MODEL);
            // The item values are seeded before the candidate lists are built, and the parts come
            // last because the set-up ends by drawing the view from those lists.
            if (psp_call_next(data_progress::SEED_UNLOCKED_ITEM_VALUES, c)) return;
            psp_set_args6(obj);
            if (psp_call_fn_next(psp_func_00058564, c)) return;
            psp_set_args6(obj);
            if (psp_call_fn_next(psp_func_00059298, c)) return;
            psp_write16(obj + SCR5_COUNTDOWN, 3);
            // The trace loop keeps its index in s1 rather than in a local, because the loop is
            // also an entry of its own.
            r[PSP_S1] = 0;
        } else if (state == MS5_OPENING) {
            PspCallSites c{MS5_UPDATE};
            // The loading state left 3 here, so the values run 2, 1, 0, -1 and the fourth frame
            // opens the screen.
            const int32_t left = (int16_t)psp_read16(obj + SCR5_COUNTDOWN) - 1;
            psp_write16(obj + SCR5_COUNTDOWN, (uint32_t)left);
            if (left < 0) {
                psp_write16(obj + SCR5_COUNTDOWN, 0);
                psp_set_args6(ui, 0);
                if (psp_call_next(ui_layers::SET_FLOW_KEY, c)) return;
                psp_set_args6(obj + SCR5_STEPS, 0);
                if (psp_call_next(inlined::STEP2_ADVANCE, c)) return;
            }
            psp_func_0005A83C();
            return;
        } else if (state == MS5_BROWSING) {
            const Next next = browse(obj, r[PSP_SP]);
            if (next == kUnwound) return;
            if (next == kReturn) {
                psp_func_0005A83C();
                return;
            }
            // The timer piece expects the busy byte in a0 and the object in s0, and it pops this
            // frame itself.
            r[PSP_A0] = psp_read8(obj + SCR5_CATEGORY_BUSY);
            psp_func_0005A5FC();
            return;
        } else if (state == MS5_LEAVING_STATE || state == MS5_CONFIRMING) {
            psp_func_0005A708();
            return;
        } else {
            psp_func_0005A83C();
            return;
        }
    }
    const uint32_t obj = r[PSP_S0];
    while (r[PSP_S1] < kTraceLines) {
        // The byte is sign-extended, so a value of 0xFF prints as -1.
        psp_set_args6(MS5_TRACE_FORMAT, r[PSP_S1],
                      (uint32_t)(int32_t)(int8_t)psp_read8(data_progress::globals::ITEM_VALUES + r[PSP_S1]));
        if (psp_call_site(crt::PRINTF, MS5_TRACE_LOOP, 1)) return;
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    // The state advances after the whole trace, which makes loading and building a one-time step.
    psp_set_args6(obj + SCR5_STEPS, 0);
    if (psp_call_site(inlined::STEP2_ADVANCE, MS5_TRACE_LOOP, 2)) return;
    psp_func_0005A83C();
}

// The end-of-frame timers: s0 the object, a0 its category_busy byte, in the
// update's frame.
void psp_func_0005A5FC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_S0], ui = psp_read32(obj + ui_screens::menu_screen::LAYERS);
    PspCallSites c{MS5_TIMERS};
    // With no category change under way only the delayed cursor step is handled here; otherwise
    // the two element tests below decide what may be drawn.
    if ((r[PSP_A0] & 0xFF) == 0) {
        const int32_t step = (int16_t)psp_read16(obj + SCR5_STEP_TIMER);
        if (step > 0) {
            psp_write16(obj + SCR5_STEP_TIMER, (uint32_t)(step - 1));
        } else if (step == 0) {
            // The timer is put back to -1 before drawing so that the step happens once. The view
            // comes before the cursor step to show the entry the earlier press had reached.
            psp_write16(obj + SCR5_STEP_TIMER, 0xFFFF);
            if (view(c, obj)) return;
            step_cursor(obj);
        }
    } else {
        psp_set_args6(ui, s16_at(ms5_slot(obj, 0) + SLOT_ELEMENT));
        if (psp_call_next(ui_layers::ELEMENT_PAST_FIRST_FRAME, c)) return;
        // The pending word limits this early draw to one per category change, however many frames
        // the element test stays true.
        if (psp_v0() == 1 && psp_read32(obj + SCR5_REDRAW_PENDING) == 1) {
            if (view(c, obj)) return;
            psp_write32(obj + SCR5_REDRAW_PENDING, 0);
        }
        psp_set_args6(ui, s16_at(ms5_slot(obj, SLOT_DETAIL) + SLOT_ROW_ELEMENT));
        if (psp_call_next(ui_layers::ELEMENT_PAST_FIRST_FRAME, c)) return;
        // A nonzero answer for the detail slot's element ends the frame before the redraw timer,
        // which therefore does not count down during that time.
        if (psp_v0() != 0) {
            psp_func_0005A83C();
            return;
        }
    }
    // Read as a signed byte: above 0 it counts, at 0 it draws, and -1 (stored as 0xFF) matches
    // neither branch and stays idle.
    const int32_t redraw = (int8_t)psp_read8(obj + SCR5_REDRAW_TIMER);
    if (redraw > 0) {
        psp_write8(obj + SCR5_REDRAW_TIMER, (uint32_t)(redraw - 1));
    } else if (redraw == 0) {
        psp_write8(obj + SCR5_REDRAW_TIMER, 0xFF);
        if (view(c, obj)) return;
        // This is where a category change ends: the byte is cleared after the final draw, and Left
        // and Right work again.
        psp_write8(obj + SCR5_CATEGORY_BUSY, 0);
    }
    psp_func_0005A83C();
}

// States 4 and 3: s0 the object, in the update's frame. The exit frees the
// object, so nothing of it is read after that call.
void psp_func_0005A708() { psp_body_0005A708(MS5_LEAVING); }
void psp_at_0005A718() { psp_body_0005A708(MS5_LEAVING_FIRST_RETURN); }
void psp_at_0005A79C() { psp_body_0005A708(MS5_LEAVING_LAST_RETURN); }

void psp_body_0005A708(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != MS5_LEAVING) psp_unresumable_entry(entry);
    const uint32_t obj = r[PSP_S0], ui = psp_read32(obj + ui_screens::menu_screen::LAYERS);
    PspCallSites c{MS5_LEAVING_FIRST_RETURN};
    // The settled query names no part, so the base part is focused first. Until it has settled the
    // countdown does not move.
    psp_set_args6(ui, psp_read32(obj + SCR5_BASE_PART));
    psp_call_addr_at(ui_layers::FOCUS, MS5_LEAVING_FIRST_RETURN);
    if (psp_cpu.unwind) return;
    psp_set_args6(ui);
    if (psp_call_next(ui_layers::CURRENT_SETTLED, c)) return;
    if (psp_v0() == 0) {
        psp_func_0005A83C();
        return;
    }
    // The old value is tested, not the decremented one: from 2, the settled frames see 2, 1 and 0,
    // and the third one exits.
    const int32_t t = (int16_t)psp_read16(obj + SCR5_COUNTDOWN);
    psp_write16(obj + SCR5_COUNTDOWN, (uint32_t)(t - 1));
    if (t > 0) {
        psp_func_0005A83C();
        return;
    }
    // Both states share the wait above; confirming goes on to hand over the picks, while leaving
    // exits without touching them.
    if (psp_read32(obj + SCR5_STEPS) != MS5_LEAVING_STATE) {
        psp_func_0005A7C8();
        return;
    }
    const uint32_t code = psp_read32(obj + SCR5_LEAVE_KIND) == 0 ? 2 : 3;
    const uint32_t page = psp_read32(obj + ui_screens::menu_screen::PAGE);
    // The state is closed before the exit call, as the object cannot be written afterwards; the
    // page handle and exit code are already in locals.
    if (set_state(c, obj, MS5_CLOSED)) return;
    psp_set_args6(page, code, 0);
    psp_call_addr_at(ui_screens::SCREEN_EXIT, MS5_LEAVING_LAST_RETURN);
    if (psp_cpu.unwind) return;
    psp_func_0005A83C();
}

void psp_func_0005A7C8() { psp_body_0005A7C8(MS5_EXIT_PICKS); }
void psp_at_0005A81C() { psp_body_0005A7C8(MS5_EXIT_PICKS_R1); }
void psp_at_0005A82C() { psp_body_0005A7C8(MS5_EXIT_PICKS_R2); }

// Exit 1: the picks go to the save block and the flow step before the exit.
void psp_body_0005A7C8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != MS5_EXIT_PICKS) psp_unresumable_entry(entry);
    const uint32_t obj = r[PSP_S0], page = psp_read32(obj + ui_screens::menu_screen::PAGE);
    // Copies the three picks as raw 16-bit values in group order; the flow call below receives the
    // same picks sign-extended.
    for (uint32_t g = 0; g < 3; ++g)
        psp_write16(data_progress::globals::EARLIER_ITEMS + 2 * g, psp_read16(obj + SCR5_PICKED + 2 * g));
    psp_set_args6(flow::globals::FLOW_CONTROLLER, s16_at(obj + SCR5_PICKED), s16_at(obj + SCR5_PICKED + 2),
                  s16_at(obj + SCR5_PICKED + 4));
    psp_call_addr_at(flow::SCREEN5_EXIT, MS5_EXIT_PICKS_R1);
    if (psp_cpu.unwind) return;
    // Closing the state has to come between the flow step and the screen exit, while the object
    // still exists.
    psp_set_args6(obj + SCR5_STEPS, 0, MS5_CLOSED);
    if (psp_call_site(inlined::STEP2_SET, MS5_EXIT_PICKS, 1)) return;
    psp_set_args6(page, 1, 0);
    psp_call_addr_at(ui_screens::SCREEN_EXIT, MS5_EXIT_PICKS_R2);
    if (psp_cpu.unwind) return;
    psp_func_0005A83C();
}

// The shared return: s0..s3 and ra from the frame, the frame popped.
void psp_func_0005A83C() {
    // Works from the stack frame alone, so it can run after the exit has freed the object.
    psp_frame_leave(kFrame, kSaved, kSaveAt, kRaAt);
    psp_return();
}
