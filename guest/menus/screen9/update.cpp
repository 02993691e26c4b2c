// The per-frame update: loading, the intro, the interactive frame (pad
// copies, repeat block, page lock, one key, the after-input step) and the
// leaving states, each frame closed by the end-of-song check. The pieces
// share the update's 48-byte frame: the pad copies at +0 and +4, s0..s5 from
// +12, ra at +36; s0 the object, s1 = 1 and s2 = 2 throughout.
#include "guest/menus/screen9/screen9.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/inline/exports.h"
#include "guest/play/params/exports.h"
#include "guest/scenes/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

using namespace ms9;

namespace {

// Runs one frame by handing control from piece to piece as tail calls: the entry picks a state,
// and the path ends in a shared exit that takes the frame down. A call that reports true is
// unwinding, so the piece returns at once and leaves the frame alone. The object is taken from s0
// again after guest calls. Pieces reach later frames through countdowns in the object; in
// STOP_TIMEOUT and REDRAW_DELAY_B, -1 means switched off.
uint32_t obj_s0() { return psp_cpu.gpr[PSP_S0]; }

// Stopping playback: the state, the stopped icon, the stream.
bool stop_playback(PspCallSites& c, uint32_t obj) {
    psp_write16(obj + PLAYBACK, 0);
    if (psp_call_next(ui_layers::RESTART_ELEMENT, c,
                      {psp_read32(obj + ui_screens::menu_screen::LAYERS), s16_at(obj + PLAYBACK_ICONS), 0}))
        return true;
    if (psp_call_next(play_params::STREAM_STOP, c, {psp_read32(obj_s0() + SOUND_EVENTS), 0})) return true;
    // 0xFFFF reads back as -1, which the after-input step treats as neither running nor expired,
    // so the stop is not repeated on the next frame.
    psp_write16(obj_s0() + STOP_TIMEOUT, 0xFFFF);
    return false;
}

bool stream_open(uint32_t state) { return state >= STREAM_READY && state <= STREAM_PLAYING; }

// State 0: once the bundle, the list source and the per-play files are
// ready, the screen is built in this frame.
void loading(uint32_t obj) {
    PspCallSites c{F_UPDATE};
    // A later wait is not asked until the earlier one is done. The first two report busy with a
    // nonzero value, the play files with exactly 1. A waiting frame leaves STEP as it is, so the
    // next one asks again from the top.
    if (psp_call_next(ui_layers::LOADING, c, {psp_read32(obj + ui_screens::menu_screen::LAYERS)})) return;
    if (psp_v0() != 0) return psp_func_00060198();
    if (psp_call_next(ui_list_sources::SOURCE4_LOADING, c, {psp_read32(obj_s0() + ui_screens::menu_screen::PAGE)}))
        return;
    if (psp_v0() != 0) return psp_func_00060198();
    if (psp_call_next(data_tables::FINISH_PLAY_FILES, c, {data_tables::globals::GAME_DATABASE})) return;
    if (psp_v0() == 1) return psp_func_00060198();
    if (psp_call_next(audio_sound::BGM_CHANGE_SONG, c, {audio_sound::globals::BGM, 0, 0})) return;
    if (psp_call_fn_next(psp_func_0005DF6C, c, {obj_s0()})) return;
    if (psp_call_next(scenes::ITEM_LIST_RESORT, c, {psp_read32(shell::globals::CURRENT_SCENE), 1, 0, 0, 0})) return;
    if (psp_call_fn_next(psp_func_0005E64C, c, {obj_s0()})) return;
    // Gives intro() three waiting frames: it counts 3 down to 2, 1 and 0, and on the fourth frame
    // reaches -1 and moves on.
    psp_write16(obj_s0() + DELAY, 3);
    if (psp_call_fn_next(psp_func_0005D990, c, {obj_s0()})) return;
    if (psp_call_next(inlined::STEP2_ADVANCE, c, {obj_s0() + STEP, 0})) return;
    psp_func_00060198();
}

void intro(uint32_t obj) {
    PspCallSites c{F_UPDATE, 20};
    const int32_t left = i16_at(obj + DELAY) - 1;
    psp_write16(obj + DELAY, (uint32_t)left);
    if (left >= 0) {
        // ST_INTRO is not a leaving state, so the routine called here passes a waiting frame
        // straight on to the end-of-song check.
        psp_cpu.gpr[PSP_A1] = ST_INTRO;
        psp_cpu.gpr[PSP_A2] = ST_LEAVE2;
        return psp_func_000600A0();
    }
    if (psp_call_next(ui_layers::SET_FLOW_KEY, c, {psp_read32(obj + ui_screens::menu_screen::LAYERS), 0})) return;
    // The count stands below zero here. The leaving states count the same field, where 0 adds no
    // wait.
    psp_write16(obj_s0() + DELAY, 0);
    psp_write32(obj_s0() + PREVIEW_TIMER, 60);
    if (psp_call_next(inlined::STEP2_ADVANCE, c, {obj_s0() + STEP, 0})) return;
    psp_func_00060198();
}

void active(uint32_t obj) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP];
    PspCallSites c{F_UPDATE, 30};
    if (psp_call_next(inlined::STORE_WORD, c, {sp + UF_REPEAT, psp_read32(sys::globals::PAD_REPEAT)})) return;
    if (psp_call_next(inlined::STORE_WORD, c, {sp + UF_PRESSED, psp_read32(sys::globals::PAD_PRESSED)})) return;
    const int32_t block = i16_at(obj + REPEAT_BLOCK);
    if (block > 0) {
        psp_write16(obj + REPEAT_BLOCK, (uint32_t)(block - 1));
        if (block - 1 == 7 && psp_call_next(inlined::SET_FLAGS32, c, {sp + UF_REPEAT, BTN_UP | BTN_DOWN, 0})) return;
    }
    if (psp_call_next(ui_windows::CUE_PENDING, c, {psp_read32(obj_s0() + ui_screens::menu_screen::PAGE), 0})) return;
    bool busy = psp_v0() != 0;
    if (!busy) {
        if (psp_call_next(ui_windows::DYNAMIC_CUE_PENDING, c,
                          {psp_read32(obj_s0() + ui_screens::menu_screen::PAGE), 0}))
            return;
        busy = psp_v0() != 0;
    }
    if (busy) {
        psp_write32(sp + UF_REPEAT, 0);
        psp_write32(sp + UF_PRESSED, 0);
        if (psp_call_next(audio_sound::SONG_STATE, c, {audio_sound::globals::SOUND_SYSTEM})) return;
        if (psp_v0() == STREAM_OPENING) {
            // Later busy frames find a value other than -1 and let the count run. On a nonzero
            // list page the after-input step then stops the stream once it has opened, or when the
            // 20 frames are used up.
            if (i16_at(obj_s0() + STOP_TIMEOUT) == -1) psp_write16(obj_s0() + STOP_TIMEOUT, 20);
        } else {
            // Rewritten on each such busy frame, so the 60 frames before a preview begin after the
            // last of them.
            psp_write32(obj_s0() + PREVIEW_TIMER, 60);
            if (psp_call_next(audio_sound::BGM_STOP, c, {audio_sound::globals::BGM, 10})) return;
        }
    }
    const KeyEnd end = handle_keys(obj_s0(), sp);
    if (end == K_UNWOUND) return;
    // Ends the frame here, skipping the redraws, the timers and the end-of-song check.
    if (end == K_RETURN) return psp_func_00060198();
    r[PSP_A0] = psp_read32(obj_s0() + REDRAW_FLAGS);
    psp_func_0005FD90();
}

} // namespace

namespace ms9 {

// Moves the cursor down a window of ten rows, stopping at the last entry instead of wrapping. With
// LIST_TOP 0 and the cursor at 9, the step gives 10, which is past the window, so the top becomes
// 10 - 9 = 1.
void list_step_down(uint32_t obj) {
    int32_t cursor = (int32_t)psp_read32(obj + LIST_CURSOR) + 1;
    const int32_t limit = i16_at(obj + STEP_COUNT) - 1;
    if (cursor > limit) cursor = limit;
    psp_write32(obj + LIST_CURSOR, (uint32_t)cursor);
    if (cursor >= i16_at(obj + LIST_TOP) + 10) {
        int32_t top = cursor - 9;
        // If fewer than ten entries follow the new top, it goes back by one. With LIST_COUNT 30 a
        // top of 20 stays, since 30 - 20 is 10.
        if (i16_at(obj + LIST_COUNT) - top < 10) top -= 1;
        psp_write16(obj + LIST_TOP, (uint32_t)top);
    }
}

} // namespace ms9

void psp_func_0005F00C() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(UF_SIZE, UF_SAVED, UF_SAVE, UF_RA);
    const uint32_t obj = r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = 1;
    r[PSP_S2] = 2;
    if (psp_read32(obj + ui_screens::menu_screen::LAYERS) == 0) return psp_func_00060198();
    const uint32_t state = psp_read32(obj + STEP);
    if (state == ST_LOADING) return loading(obj);
    if (state == ST_ACTIVE) return active(obj);
    if (state == ST_INTRO) return intro(obj);
    r[PSP_A1] = state;
    r[PSP_A2] = ST_LEAVE2;
    psp_func_000600A0();
}

// The after-input step: s0 the object, a0 its redraw flags.
void psp_func_0005FD90() {
    uint32_t* r = psp_cpu.gpr;
    PspCallSites c{F_AFTER_INPUT};
    uint32_t obj = obj_s0();
    if (r[PSP_A0] & 2) {
        // Counts to a single redraw: 2 goes to 1, then to 0, and the third frame redraws and
        // stores -1, so this part rests until a new delay is set.
        const int32_t b = i16_at(obj + REDRAW_DELAY_B);
        if (b > 0) {
            psp_write16(obj + REDRAW_DELAY_B, (uint32_t)(b - 1));
        } else if (b == 0) {
            psp_write16(obj + REDRAW_DELAY_B, 0xFFFF);
            // Runs before the index or cursor moves, so it works from the old position.
            if (psp_call_fn_next(psp_func_0005DB8C, c, {obj})) return;
            obj = obj_s0();
            if (psp_read8(obj + LIST_PAGE) == 0) {
                int32_t index = (int32_t)psp_read32(obj + ITEM_INDEX) + 1;
                // The item index wraps where the list cursor stops: with STEP_COUNT 6, index 5
                // gives 6 and becomes 0.
                if (index == i16_at(obj + STEP_COUNT)) index = 0;
                psp_write32(obj + ITEM_INDEX, (uint32_t)index);
            } else {
                list_step_down(obj);
            }
        }
        // Set by hand so that the calls below keep their numbers whichever branch ran above; the
        // later assignments do the same.
        c.site = 2;
        if (psp_call_next(ui_windows::CUE_PENDING, c, {psp_read32(obj_s0() + ui_screens::menu_screen::PAGE), 1}))
            return;
        obj = obj_s0();
        if (psp_v0() == 0) {
            // This delay counts once no cue is pending. Flag 2 stays up until the count is spent,
            // which brings later frames back here.
            const int32_t a = i16_at(obj + REDRAW_DELAY_A);
            if (a >= 1) {
                psp_write16(obj + REDRAW_DELAY_A, (uint32_t)(a - 1));
            } else {
                if (psp_call_fn_next(psp_func_0005DB8C, c, {obj})) return;
                if (psp_call_next(inlined::SET_FLAGS32, c, {obj_s0() + REDRAW_FLAGS, 2, 0})) return;
            }
        }
    }
    c.site = 5;
    obj = obj_s0();
    if (psp_read32(obj + REDRAW_FLAGS) & 1) {
        const int32_t a = i16_at(obj + REDRAW_DELAY_A);
        if (a > 0) {
            psp_write16(obj + REDRAW_DELAY_A, (uint32_t)(a - 1));
        } else {
            if (psp_call_fn_next(psp_func_0005DB8C, c, {obj})) return;
            if (psp_call_next(inlined::SET_FLAGS32, c, {obj_s0() + REDRAW_FLAGS, 1, 0})) return;
        }
    }
    c.site = 7;
    obj = obj_s0();
    if (psp_read8(obj + LIST_PAGE) == 0) {
        const int32_t t = (int32_t)psp_read32(obj + PREVIEW_TIMER);
        // A timer of 60 gives 60 counting frames, and the next one makes the call; 660 then sets
        // the distance to the following call. A negative timer keeps this part quiet.
        if (t > 0) {
            psp_write32(obj + PREVIEW_TIMER, (uint32_t)(t - 1));
        } else if (t == 0) {
            if (psp_call_fn_next(psp_func_0005E544, c, {obj, psp_read32(obj + ITEM_RECORD_ID)})) return;
            psp_write32(obj_s0() + PREVIEW_TIMER, 660);
        }
    } else {
        const int32_t t = i16_at(obj + STOP_TIMEOUT);
        if (t > 0) {
            psp_write16(obj + STOP_TIMEOUT, (uint32_t)(t - 1));
            if (psp_call_next(audio_sound::SONG_STATE, c, {audio_sound::globals::SOUND_SYSTEM})) return;
            // An opened stream ends the wait early: stop_playback replaces the value just counted
            // down with -1.
            if (stream_open(psp_v0()) && stop_playback(c, obj_s0())) return;
        } else if (t == 0) {
            c.site = 12;
            if (psp_call_next(audio_sound::SONG_STATE, c, {audio_sound::globals::SOUND_SYSTEM})) return;
            if (stop_playback(c, obj_s0())) return;
        }
    }
    psp_func_00060164();
}

// The leaving states: a1 the state, a2 = 4; any other state goes on to the
// end-of-song check.
void psp_func_000600A0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t state = r[PSP_A1];
    if (state != r[PSP_A2] && state != ST_LEAVE1) return psp_func_00060164();
    const uint32_t code = state == r[PSP_A2] ? 2 : 1;
    PspCallSites c{F_LEAVING};
    const uint32_t obj = obj_s0();
    if (psp_call_next(ui_layers::FOCUS, c,
                      {psp_read32(obj + ui_screens::menu_screen::LAYERS), psp_read32(obj + PANEL_OBJ)}))
        return;
    if (psp_call_next(ui_layers::CURRENT_SETTLED, c, {psp_read32(obj_s0() + ui_screens::menu_screen::LAYERS)})) return;
    if (psp_v0() == 0) return psp_func_00060198();
    const int32_t old = i16_at(obj_s0() + DELAY);
    // The old value decides: a DELAY of 2 waits on two settled frames and exits on the third.
    // Frames before the panel has settled do not count.
    psp_write16(obj_s0() + DELAY, (uint32_t)(old - 1));
    if (old > 0) return psp_func_00060198();
    if (psp_call_next(data_tables::RELEASE_PLAY_FILES, c, {data_tables::globals::GAME_DATABASE})) return;
    // The exit destroys the screen: nothing of it is read afterwards.
    if (psp_call_next(ui_screens::SCREEN_EXIT, c, {psp_read32(obj_s0() + ui_screens::menu_screen::PAGE), code, 0}))
        return;
    psp_func_00060198();
}

void psp_func_00060164() {
    psp_cpu.gpr[PSP_A0] = psp_read8(obj_s0() + LIST_PAGE);
    psp_func_00060168();
}

// The end-of-song check: a0 the list-page byte.
void psp_func_00060168() {
    PspCallSites c{F_SONG_CHECK_AT};
    const uint32_t obj = obj_s0();
    // After stop_playback has set PLAYBACK to 0, an ended stream is no longer acted on.
    if (psp_cpu.gpr[PSP_A0] == 1 && i16_at(obj + PLAYBACK) == 1) {
        if (psp_call_next(play_params::STREAM_STATE, c, {psp_read32(obj + SOUND_EVENTS)})) return;
        if (psp_v0() == STREAM_ENDED && psp_call_fn_next(psp_func_0005E22C, c, {obj_s0()})) return;
    }
    psp_func_00060198();
}

void psp_func_00060198() {
    // s0 gets the caller's value back here, so obj_s0() must not be used after this.
    psp_frame_leave(UF_SIZE, UF_SAVED, UF_SAVE, UF_RA);
    psp_return();
}
