// The key handling of an interactive frame: one key, in the order Down,
// Up, Right, Left (repeat word), CIRCLE, CROSS, SQUARE, TRIANGLE (pressed
// word), R, L (repeat word), on the item page, the options panel or the
// list page. The shown page is mirrored into the save block.
#include "guest/menus/screen9/screen9.h"
#include "guest/audio/sound/exports.h"
#include "guest/inline/exports.h"
#include "guest/play/params/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/windows/exports.h"

using namespace ms9;

namespace {

constexpr uint32_t kFirstSite = 100; // the update's own sites come first

// Reads the object from guest register s0 on each use, so every helper here needs s0 to still hold
// the screen object after each guest call.
uint32_t o() { return psp_cpu.gpr[PSP_S0]; }
uint32_t manager() { return psp_read32(o() + ui_screens::menu_screen::LAYERS); }
uint32_t page() { return psp_read32(o() + ui_screens::menu_screen::PAGE); }

// Returns true when the guest call unwound. Every helper passes that up at once, and the key
// handlers turn it into K_UNWOUND, so no later step runs on a call that did not finish.
bool restart(PspCallSites& c, uint32_t id) { return psp_call_next(ui_layers::RESTART_ELEMENT, c, {manager(), id, 0}); }
bool restart_at(PspCallSites& c, uint32_t id_at) { return restart(c, s16_at(o() + id_at)); }
// a_at and b_at are object offsets of halfword element ids, not ids themselves. The guest call
// takes the reverse flag between the two ids, so the argument order differs from this signature.
bool slot(PspCallSites& c, uint32_t s, uint32_t a_at, uint32_t b_at, uint32_t reverse) {
    return psp_call_next(ui_windows::START_CUE, c, {page(), s, s16_at(o() + a_at), reverse, s16_at(o() + b_at), 0});
}
bool flag_bits(PspCallSites& c, uint32_t mask, uint32_t on) {
    return psp_call_next(inlined::SET_FLAGS32, c, {o() + REDRAW_FLAGS, mask, on});
}
bool redraw(PspCallSites& c) { return psp_call_fn_next(psp_func_0005DB8C, c, {o()}); }
bool list_rows(PspCallSites& c) { return psp_call_fn_next(psp_func_0005D9F4, c, {o()}); }
bool labels(PspCallSites& c, uint32_t open) { return psp_call_fn_next(psp_func_0005DD8C, c, {o(), open}); }
// Down sets bit 1 and Up sets bit 0 of REDRAW_FLAGS once their step is made, so either bit means
// that an earlier step still waits to be drawn.
bool pending() { return (psp_read32(o() + REDRAW_FLAGS) & 3) != 0; }
int16_t get16(uint32_t f) { return (int16_t)psp_read16(o() + f); }
// Keeps the low 16 bits, so -1 is stored as 0xFFFF and get16 reads it back as -1. The tests on
// REDRAW_DELAY_B and STOP_TIMEOUT rely on this.
void set16(uint32_t f, int32_t v) { psp_write16(o() + f, (uint32_t)v); }
// The options panel closed: labels blanked, the panel's value 0.
bool close_options(PspCallSites& c, uint32_t sound) {
    psp_write32(o() + OPTIONS_OPEN, 0);
    if (labels(c, 0)) return true;
    if (psp_call_next(ui_layers::FOCUS, c, {manager(), psp_read32(o() + OPTIONS_OBJ)})) return true;
    if (psp_call_next(ui_layers::SET_CURRENT_SHOWN, c, {manager(), 0})) return true;
    if (effect(c, sound)) return true;
    psp_write32(data_progress::globals::SCRIPT_VAR_189, 0);
    return false;
}
// Leaving from a page: its leave object to the front, its animation
// forwards, the panel's leaving state, state 4 after two more frames.
bool leave(PspCallSites& c, uint32_t object_at, uint32_t panel_state) {
    // FOCUS must come first: the two calls after it name no object and act on the manager's
    // current one.
    if (psp_call_next(ui_layers::FOCUS, c, {manager(), psp_read32(o() + object_at)})) return true;
    if (psp_call_next(ui_layers::SET_CURRENT_PRIORITY, c, {manager(), 20})) return true;
    if (psp_call_next(ui_layers::RESTART_CURRENT, c, {manager(), 0, 0, 0})) return true;
    // Panel elements are halfwords, so state 3 reads the id at PANEL_ELEMS + 6 and state 6 the one
    // at PANEL_ELEMS + 12.
    if (restart_at(c, PANEL_ELEMS + 2 * panel_state)) return true;
    set16(DELAY, 2);
    if (psp_call_next(inlined::STEP2_SET, c, {o() + STEP, 0, ST_LEAVE2})) return true;
    return effect(c, SFX_CANCEL);
}

KeyEnd down(PspCallSites& c) {
    if (psp_read8(o() + LIST_PAGE) != 0) {
        // The cursor stops at the last entry instead of wrapping: with 5 entries it stays at 4. An
        // empty list gives a limit of -1, so cursor 0 is refused too.
        if (get16(PLAYBACK) != 0 || (int32_t)psp_read32(o() + LIST_CURSOR) >= get16(LIST_COUNT) - 1)
            return K_CONTINUE;
        // -1 means the step can be made in this call. If an earlier step is still pending, its
        // flags are cleared and the delay becomes 1, which makes the test below skip the cursor
        // move for now.
        set16(REDRAW_DELAY_B, -1);
        if (pending()) {
            if (flag_bits(c, 3, 0)) return K_UNWOUND;
            set16(REDRAW_DELAY_B, 1);
        }
        if (effect(c, SFX_CURSOR)) return K_UNWOUND;
        set16(STEP_COUNT, get16(LIST_COUNT));
        if (get16(REDRAW_DELAY_B) < 0) list_step_down(o());
        set16(REDRAW_DELAY_A, 1);
        return flag_bits(c, 2, 1) ? K_UNWOUND : K_CONTINUE;
    }
    if (psp_read32(o() + OPTIONS_OPEN) == 1) {
        int32_t choice = get16(OPTION_CHOICE) + 1;
        // The choice is held at 2 without wrapping, which keeps the index into the three cursor
        // elements in range. At the end the cursor still restarts and the sound still plays.
        if (choice > 2) choice = 2;
        set16(OPTION_CHOICE, choice);
        if (restart_at(c, OPTION_CURSORS + 2 * (uint32_t)choice)) return K_UNWOUND;
        return effect(c, SFX_CURSOR) ? K_UNWOUND : K_CONTINUE;
    }
    set16(REDRAW_DELAY_B, -1);
    if (pending()) {
        // Only Up's bit is cleared here, while the list page clears both. A pending Down bit stays
        // set and is set again at the end.
        if (flag_bits(c, 1, 0)) return K_UNWOUND;
        set16(REDRAW_DELAY_B, 1);
    }
    if (effect(c, SFX_CURSOR)) return K_UNWOUND;
    if (slot(c, 1, PANEL_ELEMS + 4, PANEL_ELEMS + 2, 0)) return K_UNWOUND;
    set16(STEP_COUNT, (int32_t)item_count());
    // The index moves only when no step was pending. It wraps at the item count: with 99 items, 98
    // becomes 99 and is stored as 0.
    if (get16(REDRAW_DELAY_B) < 0) {
        int32_t index = (int32_t)psp_read32(o() + ITEM_INDEX) + 1;
        if (index == get16(STEP_COUNT)) index = 0;
        psp_write32(o() + ITEM_INDEX, (uint32_t)index);
    }
    set16(REPEAT_BLOCK, 20);
    set16(REDRAW_DELAY_A, 1);
    return flag_bits(c, 2, 1) ? K_UNWOUND : K_CONTINUE;
}

KeyEnd up(PspCallSites& c) {
    if (psp_read8(o() + LIST_PAGE) != 0) {
        if (get16(PLAYBACK) != 0 || (int32_t)psp_read32(o() + LIST_CURSOR) <= 0) return K_CONTINUE;
        // Unlike Down, Up does not postpone its step: a pending one is cleared and the page
        // redrawn at once, before the cursor moves, so the step below always runs.
        if (pending() && (flag_bits(c, 3, 0) || redraw(c))) return K_UNWOUND;
        if (effect(c, SFX_CURSOR)) return K_UNWOUND;
        set16(STEP_COUNT, get16(LIST_COUNT));
        int32_t cursor = (int32_t)psp_read32(o() + LIST_CURSOR) - 1;
        if (cursor < 0) cursor = 0;
        psp_write32(o() + LIST_CURSOR, (uint32_t)cursor);
        // Scrolls the window up when the cursor reaches or passes its top row. With top 4 and
        // cursor 4 the cursor becomes 3 and the top follows to 3; with top 2 the top stays.
        if (get16(LIST_TOP) >= cursor) set16(LIST_TOP, cursor);
        set16(REDRAW_DELAY_A, 1);
        return flag_bits(c, 1, 1) ? K_UNWOUND : K_CONTINUE;
    }
    if (psp_read32(o() + OPTIONS_OPEN) == 1) {
        int32_t choice = get16(OPTION_CHOICE) - 1;
        if (choice < 0) choice = 0;
        set16(OPTION_CHOICE, choice);
        if (restart_at(c, OPTION_CURSORS + 2 * (uint32_t)choice)) return K_UNWOUND;
        return effect(c, SFX_CURSOR) ? K_UNWOUND : K_CONTINUE;
    }
    if (pending() && (flag_bits(c, 2, 0) || redraw(c))) return K_UNWOUND;
    if (effect(c, SFX_CURSOR)) return K_UNWOUND;
    // Same element pair as Down, with the reverse flag set.
    if (slot(c, 1, PANEL_ELEMS + 4, PANEL_ELEMS + 2, 1)) return K_UNWOUND;
    set16(STEP_COUNT, (int32_t)item_count());
    int32_t index = (int32_t)psp_read32(o() + ITEM_INDEX) - 1;
    // Steps back from the first item to the last: with 99 items, index 0 becomes -1 and then 98.
    if (index < 0) index = get16(STEP_COUNT) - 1;
    psp_write32(o() + ITEM_INDEX, (uint32_t)index);
    set16(REDRAW_DELAY_A, 1);
    return flag_bits(c, 1, 1) ? K_UNWOUND : K_CONTINUE;
}

KeyEnd circle(PspCallSites& c) {
    if (psp_read8(o() + LIST_PAGE) != 0) {
        if (get16(PLAYBACK) != 0) return K_CONTINUE;
        if (psp_call_fn_next(psp_func_0005DCA8, c, {o(), psp_read32(o() + LIST_CURSOR)})) return K_UNWOUND;
        if (list_rows(c)) return K_UNWOUND;
        return effect(c, SFX_CANCEL) ? K_UNWOUND : K_CONTINUE;
    }
    if (psp_read32(o() + OPTIONS_OPEN) == 1) {
        switch (get16(OPTION_CHOICE)) {
        case 0:
            if (psp_call_fn_next(psp_func_0005E058, c, {o()})) return K_UNWOUND;
            break;
        case 1:
            if (psp_call_fn_next(psp_func_0005DF9C, c, {o()})) return K_UNWOUND;
            break;
        case 2:
            if (psp_call_fn_next(psp_func_0005DF6C, c, {o()})) return K_UNWOUND;
            // This choice also redraws the entry view, which shows the id under the list cursor;
            // the other two choices redraw only the rows.
            if (psp_call_fn_next(psp_func_0005D990, c, {o()})) return K_UNWOUND;
            break;
        default:
            break;
        }
    } else {
        // ITEM_RECORD_ID is written when the item page draws its header, so this acts on the
        // record last shown there. It keeps the older id when the header found no record.
        if (psp_call_fn_next(psp_func_0005DC18, c, {o(), psp_read32(o() + ITEM_RECORD_ID)})) return K_UNWOUND;
    }
    if (list_rows(c)) return K_UNWOUND;
    return effect(c, SFX_CONFIRM) ? K_UNWOUND : K_CONTINUE;
}

KeyEnd square(PspCallSites& c) {
    if (psp_call_next(audio_sound::SONG_STATE, c, {audio_sound::globals::SOUND_SYSTEM})) return K_UNWOUND;
    // The state comes back in v0, so it is copied before another guest call can replace it.
    const uint32_t stream = psp_v0();
    if (psp_read8(o() + LIST_PAGE) != 1)
        return leave(c, ITEM_LEAVE_OBJ, 3) ? K_UNWOUND : K_CONTINUE;
    // A stream between ready and playing is stopped for real. PLAYBACK drops to 0 first, which
    // makes the list keys usable again, and this path plays no sound effect.
    if (stream >= STREAM_READY && stream <= STREAM_PLAYING) {
        set16(PLAYBACK, 0);
        if (slot(c, 0, STOP_ELEMS + 2, STOP_ELEMS, 0)) return K_UNWOUND;
        if (restart_at(c, PLAYBACK_ICONS)) return K_UNWOUND;
        return psp_call_next(play_params::STREAM_STOP, c, {psp_read32(o() + SOUND_EVENTS), 0}) ? K_UNWOUND : K_CONTINUE;
    }
    if (stream == STREAM_OPENING) {
        // A stream that is still opening is not stopped here; a countdown of 20 is armed instead.
        // It is armed only from -1, the idle value set by the constructor, so pressing SQUARE
        // again does not restart it.
        if (get16(STOP_TIMEOUT) == -1) set16(STOP_TIMEOUT, 20);
        return K_CONTINUE;
    }
    // No stream in the states above, so only the playback state, icon and cue are put back, with
    // the cancel sound.
    set16(PLAYBACK, 0);
    if (restart_at(c, PLAYBACK_ICONS)) return K_UNWOUND;
    if (slot(c, 0, STOP_ELEMS + 2, STOP_ELEMS, 0)) return K_UNWOUND;
    return effect(c, SFX_CANCEL) ? K_UNWOUND : K_CONTINUE;
}

KeyEnd triangle(PspCallSites& c) {
    if (psp_read8(o() + LIST_PAGE) != 0) {
        if (get16(LIST_COUNT) <= 0) return K_CONTINUE;
        // PLAYBACK goes from 0 to 1 when started, then alternates between 1 and 2 on each accepted
        // press, with the icon at PLAYBACK_ICONS + 2 * state. Only SQUARE brings it back to 0 in
        // these handlers.
        const int16_t state = get16(PLAYBACK);
        if (state == 0) {
            // A first id of -1 means there is no entry to start from, even if the count is
            // positive.
            if (get16(LIST_IDS) == -1) return K_CONTINUE;
            if (psp_call_fn_next(psp_func_0005E0B8, c, {o()})) return K_UNWOUND;
            set16(PLAYBACK, 1);
            return restart_at(c, PLAYBACK_ICONS + 2) ? K_UNWOUND : K_CONTINUE;
        }
        if (state == 1) {
            if (psp_call_next(play_params::STREAM_STATE, c, {psp_read32(o() + SOUND_EVENTS)})) return K_UNWOUND;
            // The press is ignored until the stream really plays, so state 2 is not entered while
            // it is still getting ready.
            if (psp_v0() != STREAM_PLAYING) return K_CONTINUE;
            set16(PLAYBACK, 2);
            if (restart_at(c, PLAYBACK_ICONS + 4)) return K_UNWOUND;
            return psp_call_next(play_params::MENU_STREAM_CUE, c,
                                 {psp_read32(o() + SOUND_EVENTS)}) ? K_UNWOUND : K_CONTINUE;
        }
        set16(PLAYBACK, 1);
        if (restart_at(c, PLAYBACK_ICONS + 2)) return K_UNWOUND;
        return psp_call_next(play_params::STREAM_START_NOW, c,
                             {psp_read32(o() + SOUND_EVENTS)}) ? K_UNWOUND : K_CONTINUE;
    }
    if (psp_read32(o() + OPTIONS_OPEN) != 1) {
        psp_write32(o() + OPTIONS_OPEN, 1);
        if (psp_call_next(ui_layers::FOCUS, c, {manager(), psp_read32(o() + OPTIONS_OBJ)})) return K_UNWOUND;
        if (psp_call_next(ui_layers::SET_CURRENT_SHOWN, c, {manager(), 1})) return K_UNWOUND;
        if (labels(c, 1)) return K_UNWOUND;
        if (effect(c, SFX_OPTIONS)) return K_UNWOUND;
        psp_write32(data_progress::globals::SCRIPT_VAR_189, 3);
        return K_CONTINUE;
    }
    // Closing the panel ends in K_RETURN, here and for CROSS; every other key that finishes
    // normally gives K_CONTINUE.
    return close_options(c, SFX_PAGE) ? K_UNWOUND : K_RETURN;
}

// R and L: the next or previous play mode, while the list page is stopped.
KeyEnd mode(PspCallSites& c, int32_t delta) {
    if (psp_read8(o() + LIST_PAGE) == 0 || get16(PLAYBACK) != 0) return K_CONTINUE;
    int32_t m = get16(PLAY_MODE) + delta;
    // The mode wraps both ways over 0 to 2: R takes 2 to 3 and then 0, L takes 0 to -1 and then 2.
    if (m > 2) m = 0;
    if (m < 0) m = 2;
    set16(PLAY_MODE, m);
    if (restart_at(c, MODE_ICONS + 2 * (uint32_t)m)) return K_UNWOUND;
    return effect(c, SFX_PAGE) ? K_UNWOUND : K_CONTINUE;
}

} // namespace

namespace ms9 {

bool effect(PspCallSites& c, uint32_t n) {
    return psp_call_next(audio_sound::PLAY_SYSTEM_SOUND, c, {audio_sound::globals::BGM, n});
}

KeyEnd handle_keys(uint32_t, uint32_t sp) {
    PspCallSites c{F_UPDATE, kFirstSite};
    // Both words come from the update's stack frame. The tests below return on the first match, so
    // with Down and CIRCLE together only Down is handled.
    const uint32_t repeat = psp_read32(sp + UF_REPEAT), pressed = psp_read32(sp + UF_PRESSED);
    if (repeat & BTN_DOWN) return down(c);
    if (repeat & BTN_UP) return up(c);
    if (repeat & BTN_RIGHT) {
        if (psp_read8(o() + LIST_PAGE) != 0 || psp_read32(o() + OPTIONS_OPEN) == 1) return K_CONTINUE;
        psp_write8(o() + LIST_PAGE, 1);
        psp_write32(data_progress::globals::SCRIPT_VAR_189, 1);
        if (slot(c, 0, PANEL_ELEMS + 8, PANEL_ELEMS + 10, 0)) return K_UNWOUND;
        return effect(c, SFX_PAGE) ? K_UNWOUND : K_CONTINUE;
    }
    if (repeat & BTN_LEFT) {
        // The list page can be left only with PLAYBACK at 0, so a running stream must be stopped
        // with SQUARE first. CROSS has the same condition on that page.
        if (psp_read8(o() + LIST_PAGE) != 1 || get16(PLAYBACK) != 0) return K_CONTINUE;
        psp_write8(o() + LIST_PAGE, 0);
        psp_write32(data_progress::globals::SCRIPT_VAR_189, 0);
        if (slot(c, 0, PANEL_ELEMS + 8, PANEL_ELEMS + 2, 1)) return K_UNWOUND;
        return effect(c, SFX_PAGE) ? K_UNWOUND : K_CONTINUE;
    }
    if (pressed & BTN_CIRCLE) return circle(c);
    if (pressed & BTN_CROSS) {
        if (psp_read8(o() + LIST_PAGE) != 0) {
            if (get16(PLAYBACK) != 0) return K_CONTINUE;
            return leave(c, LIST_LEAVE_OBJ, 6) ? K_UNWOUND : K_CONTINUE;
        }
        if (psp_read32(o() + OPTIONS_OPEN) == 1) return close_options(c, SFX_CANCEL) ? K_UNWOUND : K_RETURN;
        return leave(c, ITEM_LEAVE_OBJ, 3) ? K_UNWOUND : K_CONTINUE;
    }
    if (pressed & BTN_SQUARE) return square(c);
    if (pressed & BTN_TRIANGLE) return triangle(c);
    if (repeat & BTN_R) return mode(c, 1);
    if (repeat & BTN_L) return mode(c, -1);
    return K_CONTINUE;
}

} // namespace ms9
