// The browse state's actions (cursor step, tab step, view mode, sort flag,
// info panel), its end-of-frame work (the pending view switch, the deferred
// refreshes and the delayed step, the preview track) and the exit states,
// with the per-frame method's common return. Pieces of the per-frame
// method's 80-byte frame (s0 at sp+32, s1-s7 at sp+36..60, ra at sp+64).
#include "guest/menus/screen0/screen0.h"
#include "guest/audio/sound/exports.h"
#include "guest/flow/exports.h"
#include "guest/inline/exports.h"
#include "guest/scenes/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

uint32_t mgr(uint32_t s) { return psp_read32(s + ui_screens::menu_screen::LAYERS); }
uint32_t page(uint32_t s) { return psp_read32(s + ui_screens::menu_screen::PAGE); }
// Busy covers both a load in progress and one still waiting out its delay, so either nonzero word
// is enough.
bool page_busy(uint32_t s) {
    const uint32_t p = page(s);
    return psp_read32(p + ui_windows::menu_page::LOAD_BUSY) != 0 ||
        psp_read32(p + ui_windows::menu_page::LOAD_DELAY) != 0;
}
int32_t limit_of(uint32_t s, uint32_t list, uint32_t tab) {
    // The view picks the count table: views 0 to 5 read LIST_COUNT_A, view 6 and up LIST_COUNT_B.
    // Counts are signed halfwords, so tab 2 is read 4 bytes into the table.
    const uint32_t table = (int16_t)psp_read16(s + SC0_VIEW) < 6 ? LIST_COUNT_A : LIST_COUNT_B;
    return (int16_t)psp_read16(list + table + 2 * tab);
}
// The cursor of the list's current tab, or 0 (and the step refused) when
// the tab lies outside the arrays.
uint32_t cursor_slot(uint32_t list) {
    // Returns a guest address, not an index. Callers get the tab back from it: tab 2 gives list +
    // LIST_CURSOR + 4, and (4) / 2 is 2 again.
    const int32_t tab = (int16_t)psp_read16(list + LIST_TAB);
    if (sc0_tab_ok(tab)) return list + LIST_CURSOR + 2 * (uint32_t)tab;
    sc0_guard(SC0_GUARD_TAB, "a current tab outside the tab arrays");
    return 0;
}
uint32_t entry_key(uint32_t record) {
    // A null record and a record without data end the same way: the guard is raised and the key is
    // 0, so callers must not take 0 as proof of a real entry.
    const uint32_t data = record ? psp_read32(record + scenes::list_item::RECORD) : 0;
    if (data == 0) {
        sc0_guard(SC0_GUARD_NO_ITEM, "no entry under the cursor to take a key from");
        return 0;
    }
    return psp_read32(data + scenes::list_record::ID);
}

} // namespace

// ---- actions ---------------------------------------------------------------------------------
// s0 = screen, s3 = the active list, a1 = the filtered repeat word; the
// filtered pressed word at sp+4, the held copy at sp+8.
void psp_func_00054778() {
    // One input is handled per frame: Down wins over Up, Up over Right and Left, and the other
    // buttons are looked at when none of these repeats. A true result from a call means it
    // unwound, so the function leaves at once and the end-of-frame chain does not run.
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0x54778;
    const uint32_t s = r[PSP_S0], list = r[PSP_S3], rep = r[PSP_A1];
    bool moved = true;
    if (rep & BTN_DOWN) {
        if (psp_call_site(ui_windows::START_CUE, f, 1, {page(s), 0, sc0_s16(s + 48), 0, sc0_s16(s + 46), 0})) return;
        // -1 means no delayed step. If a scroll is still under way the countdown becomes 1
        // instead, and the cursor stays put for now: this frame's end takes it to 0, and the next
        // frame's end makes the step.
        psp_write32(s + SC0_STEP_CD, 0xFFFFFFFFu);
        if ((psp_read32(s + SC0_FLAGS) & (SC0_F_UP | SC0_F_DOWN)) != 0) {
            psp_write32(s + SC0_STEP_CD, 1);
            if (psp_call_site(inlined::SET_FLAGS32, f, 2, {s + SC0_FLAGS, SC0_F_UP | SC0_F_UP_HOLD, 0})) return;
        }
        if ((int32_t)psp_read32(s + SC0_STEP_CD) < 0) {
            if (const uint32_t at = cursor_slot(list)) {
                // The step wraps at the count: with 8 entries, cursor 7 becomes 8 and is stored as
                // 0. An empty tab also ends at 0.
                const int32_t v = (int16_t)(psp_read16(at) + 1);
                const uint32_t tab = (at - list - LIST_CURSOR) / 2;
                psp_write16(at, v >= limit_of(s, list, tab) ? 0 : (uint32_t)v);
            }
        }
        // The refresh waits in this countdown, which psp_func_00054C54 serves while SC0_F_DOWN is
        // set, so the flag below has to go with it.
        psp_write32(s + SC0_REFRESH_CD, 1);
        psp_write32(s + SC0_ROW_DIR, 0);
        if (psp_call_site(inlined::SET_FLAGS32, f, 3, {s + SC0_FLAGS, SC0_F_DOWN, 1})) return;
    } else if (rep & BTN_UP) {
        if (psp_call_site(ui_windows::START_CUE, f, 4, {page(s), 0, sc0_s16(s + 48), 1, sc0_s16(s + 46), 0})) return;
        // Up does not delay its step. A scroll under way is finished here by psp_func_000539EC,
        // and dropping SC0_F_DOWN also shelves a delayed Down step, since that countdown is served
        // under this flag alone.
        if ((psp_read32(r[PSP_S0] + SC0_FLAGS) & (SC0_F_UP | SC0_F_DOWN)) != 0) {
            if (psp_call_fn_site(psp_func_000539EC, f, 5, {r[PSP_S0]})) return;
            if (psp_call_site(inlined::SET_FLAGS32, f, 6, {r[PSP_S0] + SC0_FLAGS, SC0_F_DOWN, 0})) return;
        }
        if (const uint32_t at = cursor_slot(r[PSP_S3])) {
            const int32_t v = (int16_t)(psp_read16(at) - 1);
            const uint32_t tab = (at - r[PSP_S3] - LIST_CURSOR) / 2;
            // Stepping above the first entry wraps to the last: with 8 entries, 0 becomes -1 and
            // is stored as 7.
            psp_write16(at, v < 0 ? (uint32_t)(limit_of(r[PSP_S0], r[PSP_S3], tab) - 1) : (uint32_t)v);
        }
        psp_write32(r[PSP_S0] + SC0_REFRESH_CD, 1);
        psp_write32(r[PSP_S0] + SC0_ROW_DIR, 1);
        if (psp_call_site(inlined::SET_FLAGS32, f, 7, {r[PSP_S0] + SC0_FLAGS, SC0_F_UP | SC0_F_UP_HOLD, 1})) return;
    } else if (rep & (BTN_RIGHT | BTN_LEFT)) {
        // Right gives 0 and Left 1, with Right winning if both are set. The same value steers both
        // calls and the row direction.
        const uint32_t back = (rep & BTN_RIGHT) ? 0 : 1;
        if (psp_call_fn_site(psp_func_00051690, f, 8, {s, back})) return;
        if (psp_call_fn_site(psp_func_00051834, f, 9, {r[PSP_S0], back})) return;
        psp_write32(r[PSP_S0] + SC0_ROW_DIR, back);
        // The rebuild for the new tab is left to psp_func_00054DF8, which acts on this flag once
        // psp_func_000518E0 returns nonzero.
        psp_write32(r[PSP_S0] + SC0_MOVED, 1);
    } else {
        moved = false;
    }
    if (moved) {
        if (psp_call_site(flow::PLAY_CUE_1004, f, 10, {})) return;
        const uint32_t s2 = r[PSP_S0];
        if (psp_read32(s2 + SC0_GROUP_OK) != 0 && page_busy(s2)) {
            // A move while the page is loading marks the work as deferred and asks the page to
            // stop loading, as the cursor no longer stands where that load began.
            psp_write32(s2 + SC0_DEFER, 1);
            psp_write32(page(s2) + ui_windows::menu_page::STOP_LOADING, 1);
        }
    } else if ((psp_read32(r[PSP_SP] + 8) & (BTN_L | BTN_R)) != (BTN_L | BTN_R)) {
        // Reached when L and R are not both held; holding the pair blocks the view step, Triangle
        // and Start alike. View 6 is open by default and is checked below when the group is on.
        uint32_t allowed = 1;
        if (psp_read32(s + SC0_GROUP_ON) != 0) {
            if (psp_call_fn_site(psp_func_00050C58, f, 11, {s})) return;
            const uint32_t data = psp_read32(psp_v0() + scenes::list_item::RECORD);
            // Offset 56 is 32 + 4 * 6, the word for view 6 in the per-view array that the exit
            // state reads too. An entry without data closes view 6.
            allowed = data != 0 && psp_read32(data + 56) < 1000 ? 1 : 0;
        }
        const uint32_t s2 = r[PSP_S0];
        const uint32_t pressed = psp_read32(r[PSP_SP] + 4);
        if (rep & (BTN_R | BTN_L)) {
            const bool next = (rep & BTN_R) != 0;
            // The views form a ring of 7, or of 6 when view 6 is closed. With it closed, R from 5
            // gives 6 and wraps to 0, and L from 0 gives -1 and wraps to 5.
            int32_t v = (int16_t)psp_read16(s2 + SC0_VIEW) + (next ? 1 : -1);
            if (next && v >= (allowed ? 7 : 6)) v = 0;
            if (!next && v < 0) v = allowed ? 6 : 5;
            psp_write16(s2 + SC0_VIEW, (uint32_t)v);
            if (psp_call_fn_site(psp_func_00051604, f, 12, {s2})) return;
            if (psp_call_fn_site(psp_func_00051834, f, 13, {r[PSP_S0], next ? 0u : 1u})) return;
            psp_write32(r[PSP_S0] + SC0_ROW_DIR, next ? 0 : 1);
            // As with a tab step, the list is rebuilt later through SC0_MOVED, not in this frame's
            // input handling.
            psp_write32(r[PSP_S0] + SC0_MOVED, 1);
            if (psp_call_site(flow::PLAY_CUE_1003, f, 14, {})) return;
        } else if (pressed & BTN_TRIANGLE) {
            if (psp_call_site(flow::PLAY_CUE_1005, f, 15, {})) return;
            // The sort flag flips before psp_func_000513D0 and psp_func_000539EC run, the same
            // pair in the same order that psp_func_00054DF8 uses to finish a move. Here they run
            // at once.
            psp_write32(r[PSP_S0] + SC0_SORT, psp_read32(r[PSP_S0] + SC0_SORT) == 0 ? 1 : 0);
            if (psp_call_fn_site(psp_func_000513D0, f, 16, {r[PSP_S0]})) return;
            if (psp_call_fn_site(psp_func_000539EC, f, 17, {r[PSP_S0]})) return;
        } else if (pressed & BTN_START) {
            // The panel object takes focus before either branch, because the element ids used
            // below (116 and 118) were bound while it was current.
            if (psp_call_site(ui_layers::FOCUS, f, 18, {mgr(s2), psp_read32(s2 + SC0_OBJ24)})) return;
            const uint32_t s3 = r[PSP_S0];
            if (psp_read32(s3 + SC0_PANEL_OPEN) == 0) {
                psp_write32(s3 + SC0_PANEL_OPEN, 1);
                if (psp_call_site(ui_windows::START_CUE, f, 19,
                                  {page(s3), 1, sc0_s16(s3 + 116), 0, sc0_s16(s3 + 118), 0}))
                    return;
            } else {
                psp_write32(s3 + SC0_PANEL_OPEN, 0);
                if (psp_call_site(ui_layers::RESTART_ELEMENT, f, 20, {mgr(s3), sc0_s16(s3 + 116), 1})) return;
            }
            if (psp_call_site(audio_sound::PLAY_SYSTEM_SOUND, f, 21, {audio_sound::globals::BGM, 1007})) return;
        }
    }
    // The next piece tests a0, not memory, so the flag is loaded here, after the last call that
    // could overwrite the register.
    r[PSP_A0] = psp_read32(r[PSP_S0] + SC0_SWITCH);
    psp_func_00054C54();
}

// ---- end of the browse frame -------------------------------------------------------------------
// s0 = screen, s3 = the active list, a0 = the view-switch flag.
void psp_func_00054C54() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0x54C54;
    // A view switch waits until cues 2 and 4 have both ended, the two header cues started by the
    // build. The second is asked about when the first is idle, and a busy one leaves the flag set
    // for the next frame.
    if (r[PSP_A0] != 0) {
        if (psp_call_site(ui_windows::CUE_PENDING, f, 1, {page(r[PSP_S0]), 2})) return;
        bool busy = psp_v0() != 0;
        if (!busy) {
            if (psp_call_site(ui_windows::CUE_PENDING, f, 2, {page(r[PSP_S0]), 4})) return;
            busy = psp_v0() != 0;
        }
        if (!busy) {
            if (psp_call_fn_site(psp_func_000539EC, f, 3, {r[PSP_S0]})) return;
            const uint32_t s = r[PSP_S0];
            psp_write32(s + SC0_SWITCH, 0);
            // If the page is still loading after the switch, psp_func_0005151C is put off:
            // SC0_F_WAIT_IDLE stays set until a later frame finds the page idle.
            if (psp_read32(s + SC0_GROUP_OK) != 0 && psp_read32(s + SC0_GROUP_ON) == 0 && page_busy(s))
                psp_write32(s + SC0_FLAGS, psp_read32(s + SC0_FLAGS) | SC0_F_WAIT_IDLE);
        }
    }
    {
        const uint32_t s = r[PSP_S0];
        if ((psp_read32(s + SC0_FLAGS) & SC0_F_WAIT_IDLE) != 0 && !page_busy(s)) {
            // The bit is cleared before the call, so the wait ends in one run of psp_func_0005151C
            // and not one per frame.
            psp_write32(s + SC0_FLAGS, psp_read32(s + SC0_FLAGS) & ~SC0_F_WAIT_IDLE);
            if (psp_call_fn_site(psp_func_0005151C, f, 4, {s})) return;
        }
    }
    // While this word is nonzero the call repeats each frame; nothing in this function resets it.
    if (psp_read32(r[PSP_S0] + SC0_SHOW) != 0) {
        if (psp_call_fn_site(psp_func_0005151C, f, 5, {r[PSP_S0]})) return;
    }
    if ((psp_read32(r[PSP_S0] + SC0_FLAGS) & SC0_F_DOWN) != 0) {
        // The delayed Down step: a positive count drops by one, 0 makes the step and parks the
        // countdown at -1, and a negative value does nothing. The old scroll is finished by
        // psp_func_000539EC before the cursor moves.
        const int32_t t = (int32_t)psp_read32(r[PSP_S0] + SC0_STEP_CD);
        if (t > 0) {
            psp_write32(r[PSP_S0] + SC0_STEP_CD, (uint32_t)(t - 1));
        } else if (t == 0) {
            if (psp_call_fn_site(psp_func_000539EC, f, 6, {r[PSP_S0]})) return;
            const uint32_t s = r[PSP_S0], list = r[PSP_S3];
            if (const uint32_t at = cursor_slot(list)) {
                const int32_t v = (int16_t)(psp_read16(at) + 1);
                const uint32_t tab = (at - list - LIST_CURSOR) / 2;
                psp_write16(at, v >= (int16_t)psp_read16(list + LIST_COUNT_A + 2 * tab) ? 0 : (uint32_t)v);
            }
            psp_write32(s + SC0_STEP_CD, 0xFFFFFFFFu);
        }
        // The refresh countdown stands still while cue 0 is pending. From 1, the first idle frame
        // takes it to 0 and the second refreshes, parks it at -1 and ends the Down state.
        if (psp_call_site(ui_windows::CUE_PENDING, f, 7, {page(r[PSP_S0]), 0})) return;
        if (psp_v0() == 0) {
            const int32_t d = (int32_t)psp_read32(r[PSP_S0] + SC0_REFRESH_CD);
            if (d > 0) {
                psp_write32(r[PSP_S0] + SC0_REFRESH_CD, (uint32_t)(d - 1));
            } else if (d == 0) {
                if (psp_call_fn_site(psp_func_000539EC, f, 8, {r[PSP_S0]})) return;
                const uint32_t s = r[PSP_S0];
                psp_write32(s + SC0_REFRESH_CD, 0xFFFFFFFFu);
                psp_write32(s + SC0_FLAGS, psp_read32(s + SC0_FLAGS) & ~SC0_F_DOWN);
            }
        }
    }
    // The up bit is handed on in a0, read after the Down work so that changes made there are seen.
    r[PSP_A0] = psp_read32(r[PSP_S0] + SC0_FLAGS) & SC0_F_UP;
    psp_func_00054DF8();
}

// s0 = screen, a0 = the flag word's up bit.
void psp_func_00054DF8() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0x54DF8;
    if (r[PSP_A0] != 0) {
        // Up counts the same word without waiting for cue 0. Set to 1 by the press, it reaches 0
        // in that same frame, and the refresh comes in the next one.
        const int32_t d = (int32_t)psp_read32(r[PSP_S0] + SC0_REFRESH_CD);
        if (d > 0) {
            psp_write32(r[PSP_S0] + SC0_REFRESH_CD, (uint32_t)(d - 1));
        } else if (d == 0) {
            if (psp_call_fn_site(psp_func_000539EC, f, 1, {r[PSP_S0]})) return;
            const uint32_t s = r[PSP_S0];
            psp_write32(s + SC0_REFRESH_CD, 0xFFFFFFFFu);
            psp_write32(s + SC0_FLAGS, psp_read32(s + SC0_FLAGS) & ~SC0_F_UP);
        } else {
            if (psp_call_site(ui_windows::CUE_PENDING, f, 2, {page(r[PSP_S0]), 0})) return;
            if (psp_v0() == 0) {
                const uint32_t s = r[PSP_S0];
                psp_write32(s + SC0_FLAGS, psp_read32(s + SC0_FLAGS) & ~SC0_F_UP_HOLD);
            }
        }
    }
    // A tab or view move is finished here. The rebuild shares the refresh countdown with Up and
    // Down: a positive value is run down first, while 0 or -1 lets it go ahead. SC0_MOVED is
    // cleared last, so a call that unwinds leaves the work pending.
    if (psp_read32(r[PSP_S0] + SC0_MOVED) != 0) {
        if (psp_call_fn_site(psp_func_000518E0, f, 3, {r[PSP_S0]})) return;
        if (psp_v0() != 0) {
            const int32_t e = (int32_t)psp_read32(r[PSP_S0] + SC0_REFRESH_CD);
            if (e > 0) {
                psp_write32(r[PSP_S0] + SC0_REFRESH_CD, (uint32_t)(e - 1));
            } else {
                if (psp_call_fn_site(psp_func_000513D0, f, 4, {r[PSP_S0]})) return;
                if (psp_call_fn_site(psp_func_000539EC, f, 5, {r[PSP_S0]})) return;
                psp_write32(r[PSP_S0] + SC0_MOVED, 0);
            }
        }
    }
    // With the countdown used up, the entry under the cursor is offered to psp_func_00051F28. A
    // nonzero result sets 660 frames until the next attempt; a zero result leaves the count alone,
    // so the next frame tries again.
    const int32_t y = (int32_t)psp_read32(r[PSP_S0] + SC0_PREVIEW_CD);
    if (y > 0) {
        psp_write32(r[PSP_S0] + SC0_PREVIEW_CD, (uint32_t)(y - 1));
    } else {
        const bool group = psp_read32(r[PSP_S0] + SC0_GROUP_ON) != 0;
        if (psp_call_fn_site(group ? psp_func_00050C58 : psp_func_00050C94, f, group ? 6 : 7, {r[PSP_S0]})) return;
        const uint32_t record = psp_v0();
        if (record != 0 && psp_read32(record + scenes::list_item::RECORD) != 0) {
            if (psp_call_fn_site(psp_func_00051F28, f, 8, {r[PSP_S0], entry_key(record)})) return;
            if (psp_v0() != 0) psp_write32(r[PSP_S0] + SC0_PREVIEW_CD, 660);
        } else {
            // Called for its guard alone; the key is dropped and no preview is asked for.
            entry_key(record);
        }
    }
    // Negative means no stop is wanted and 0 stops at once. A positive value is not counted down
    // here: it waits until the song state is 2, 3 or 4.
    const int32_t z = (int16_t)psp_read16(r[PSP_S0] + SC0_STOP_CD);
    bool stop = z == 0;
    if (z > 0) {
        if (psp_call_site(audio_sound::SONG_STATE, f, 9, {audio_sound::globals::SOUND_SYSTEM})) return;
        const uint32_t st = psp_v0();
        stop = st == 2 || st == 3 || st == 4;
    }
    if (stop) {
        // Written after the preview block, so it replaces a 660 set in this same frame. The
        // halfword below goes to -1 so that the stop happens once.
        psp_write32(r[PSP_S0] + SC0_PREVIEW_CD, 60);
        if (psp_call_site(audio_sound::BGM_STOP, f, 10, {audio_sound::globals::BGM, 0})) return;
        psp_write16(r[PSP_S0] + SC0_STOP_CD, 0xFFFF);
    }
    psp_func_00055148();
}

// ---- exit states ---------------------------------------------------------------------------------
// s0 = screen, a1 = the screen state.
void psp_func_00054FA4() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0x54FA4;
    const uint32_t state = r[PSP_A1];
    if (state != 3 && state != 4) return psp_func_00055148();
    // The state moves to s1 because a1 does not survive the calls below, and it is needed again to
    // choose the kind of exit.
    r[PSP_S1] = state;
    const uint32_t s = r[PSP_S0];
    if (psp_call_site(ui_layers::FOCUS, f, 1, {mgr(s), psp_read32(s + SC0_ROOT)})) return;
    if (psp_call_site(ui_layers::CURRENT_SETTLED, f, 2, {mgr(r[PSP_S0])})) return;
    if (psp_v0() == 0) return psp_func_00055148();
    if (psp_call_site(audio_sound::ANY_VOICE_SOUNDING, f, 3, {audio_sound::globals::VOICE_PLAYER})) return;
    if (psp_v0() != 0) return psp_func_00055148();
    // Counts frames in which the root has settled and no voice sounds. The old value is tested, so
    // from 0 the frames seeing 0 and 1 wait and the third goes on.
    const int32_t t = (int16_t)psp_read16(r[PSP_S0] + ui_screens::menu_screen::SETTLE);
    psp_write16(r[PSP_S0] + ui_screens::menu_screen::SETTLE, (uint32_t)(t + 1));
    if (t < 2) return psp_func_00055148();
    // State 4 leaves with exit code 2 and passes no entry on; state 3 goes on to hand over the
    // choice and leaves with code 1.
    if (r[PSP_S1] == 4) {
        if (psp_call_site(ui_screens::SCREEN_EXIT, f, 4, {page(r[PSP_S0]), 2, 0})) return;
        return psp_func_00055148();
    }
    if (psp_call_fn_site(psp_func_00050C94, f, 5, {r[PSP_S0]})) return;
    r[PSP_S2] = psp_v0();
    // The key of the list entry is cut to 16 bits and kept in s4. With the group on, the flow call
    // takes the group entry's key instead, but the marks cleared at the end still go by this one.
    const uint32_t entry = psp_s16(entry_key(r[PSP_S2]));
    r[PSP_S4] = entry;
    if (psp_read32(r[PSP_S0] + SC0_GROUP_ON) == 0) {
        if (psp_call_site(flow::SCREEN0_EXIT, f, 6,
                          {flow::globals::FLOW_CONTROLLER, entry, sc0_s16(r[PSP_S0] + SC0_VIEW)}))
            return;
    } else {
        if (psp_call_fn_site(psp_func_00050C58, f, 7, {r[PSP_S0]})) return;
        const uint32_t q = psp_v0();
        const uint32_t p = q ? psp_read32(q + scenes::list_item::RECORD) : 0;
        uint32_t h = sc0_s16(r[PSP_S0] + SC0_VIEW);
        // A view of 6 or more needs a word below 1001 in the group entry. For view 6 the word is
        // at 32 + 24 = 56; if it holds 1001, the view falls back to 5 both on the screen and in
        // the call.
        if (p != 0 && (int32_t)h >= 6 && psp_read32(p + 32 + 4 * h) >= 1001) {
            psp_write16(r[PSP_S0] + SC0_VIEW, 5);
            h = 5;
        }
        if (psp_call_site(flow::SCREEN0_EXIT, f, 8, {flow::globals::FLOW_CONTROLLER, psp_s16(entry_key(q)), h})) return;
    }
    if (psp_call_fn_site(psp_func_00050D10, f, 9, {r[PSP_S0], 0})) return;
    if (psp_call_site(scenes::CLEAR_ITEM_MARKS, f, 10, {psp_read32(shell::globals::CURRENT_SCENE), r[PSP_S4]})) return;
    if (psp_call_site(ui_screens::SCREEN_EXIT, f, 11, {page(r[PSP_S0]), 1, 0})) return;
    psp_func_00055148();
}

void psp_func_00055148() {
    uint32_t* r = psp_cpu.gpr;
    // The frame is popped here for each path that ran to its end; paths left by an unwound call
    // skip this. The saves are read through the old sp, which is moved up by 80 after the last
    // read.
    const uint32_t sp = r[PSP_SP];
    for (int i = 0; i < 8; ++i) r[PSP_S0 + i] = psp_read32(sp + 32 + 4 * (uint32_t)i);
    r[PSP_RA] = psp_read32(sp + 64);
    r[PSP_SP] = sp + 80;
    psp_return();
}
