// The per-frame method: loading and first-frame set-up, the settle frames,
// the browse state (input filters, confirm, cancel, view switch, the
// direction and button actions, the deferred refreshes and the preview
// track) and the two exit states. One method in pieces over one 80-byte
// frame: the pad copies at sp+0 (repeat), sp+4 (pressed), sp+8 (held),
// s0 at sp+32, s1-s7 at sp+36..60, ra at sp+64.
#include "guest/menus/screen0/screen0.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/flow/exports.h"
#include "guest/inline/exports.h"
#include "guest/scenes/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

// Offsets from sp inside the open frame. They hold only while sp stands where psp_func_00053F30
// left it.
enum : uint32_t { FRAME = 80, S0_AT = 32, RA_AT = 64, REPEAT = 0, PRESSED = 4, HELD = 8 };
// Values of the STEP word. psp_func_00053F38 handles 0, 1 and 2 itself; any other value goes on to
// psp_func_00054FA4 with the state in a1.
enum : uint32_t { ST_LOADING = 0, ST_SETTLE = 1, ST_BROWSE = 2, ST_CONFIRMED = 3, ST_CANCELLED = 4 };

uint32_t mgr(uint32_t s) { return psp_read32(s + ui_screens::menu_screen::LAYERS); }
uint32_t page(uint32_t s) { return psp_read32(s + ui_screens::menu_screen::PAGE); }
uint32_t scene() { return psp_read32(shell::globals::CURRENT_SCENE); }
// Reads sp afresh on each use, so it needs the 80-byte frame to be open and sp to be back at its
// base after a guest call.
uint32_t copy(uint32_t at) { return psp_read32(psp_cpu.gpr[PSP_SP] + at); }
void set_copy(uint32_t at, uint32_t v) { psp_write32(psp_cpu.gpr[PSP_SP] + at, v); }
bool page_busy(uint32_t s) {
    const uint32_t p = page(s);
    return psp_read32(p + ui_windows::menu_page::LOAD_BUSY) != 0 ||
        psp_read32(p + ui_windows::menu_page::LOAD_DELAY) != 0;
}
// Gives the guest address of a list block. The address goes stale as soon as SC0_GROUP_ON changes,
// so it must be taken again after a view switch.
uint32_t active_list(uint32_t s) { return s + (psp_read32(s + SC0_GROUP_ON) != 0 ? SC0_GRP : SC0_CAT); }

// The list's current tab, or -1 (and the step refused) outside the arrays.
int32_t current_tab(uint32_t list) {
    // The cast keeps the sign: a stored 0xFFFF becomes -1 and not 65535 before the range test.
    const int32_t tab = (int16_t)psp_read16(list + LIST_TAB);
    if (sc0_tab_ok(tab)) return tab;
    sc0_guard(SC0_GUARD_TAB, "a current tab outside the tab arrays");
    return -1;
}

} // namespace

// ---- entry, loading, settle -------------------------------------------------------------------
void psp_func_00053F30() {
    // Only s0 is saved here, because psp_func_00053F38 overwrites it with the screen address first
    // thing. That function relies on this frame being open and saves the other registers itself.
    uint32_t* r = psp_cpu.gpr;
    r[PSP_SP] -= FRAME;
    psp_write32(r[PSP_SP] + S0_AT, r[PSP_S0]);
    psp_func_00053F38();
}

// The frame open and s0 saved: the rest of the prologue, the loading chain,
// the state dispatch, the settle frames and the browse input.
void psp_func_00053F38() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0x53F38;
    const uint32_t s = r[PSP_S0] = r[PSP_A0];
    r[PSP_A0] = psp_read32(s + ui_screens::menu_screen::LAYERS);
    // Starts at 1 since s0 is already stored; s1 lands at sp+36 and s7 at sp+60.
    for (int i = 1; i < 8; ++i) psp_write32(r[PSP_SP] + S0_AT + 4 * (uint32_t)i, r[PSP_S0 + i]);
    psp_write32(r[PSP_SP] + RA_AT, r[PSP_RA]);
    // Tested after the register saves, so this exit reaches psp_func_00055148 with the frame fully
    // written, like the later exits.
    if (r[PSP_A0] == 0) return psp_func_00055148();
    const uint32_t state = psp_read32(s + ui_screens::menu_screen::STEP);
    // Loading is polled: a nonzero v0 from a step leaves STEP at 0, and the next call starts again
    // from the first check. The later steps therefore run only in a frame where the earlier ones
    // all gave 0.
    if (state == ST_LOADING) {
        if (psp_call_site(ui_layers::LOADING, f, 1, {mgr(s)})) return;
        if (psp_v0() != 0) return psp_func_00055148();
        if (psp_call_site(ui_list_sources::SOURCE4_LOADING, f, 2, {page(s)})) return;
        if (psp_v0() != 0) return psp_func_00055148();
        if (psp_call_site(data_tables::FINISH_PLAY_FILES, f, 3, {data_tables::globals::GAME_DATABASE})) return;
        if (psp_v0() != 0) return psp_func_00055148();
        // psp_func_00052070 gives 0 on both its paths, so it never holds up the chain. It stands
        // before the bank update, so the group build runs again in each frame where that update
        // still returns nonzero.
        if (psp_call_fn_site(psp_func_00052070, f, 4, {r[PSP_S0]})) return;
        if (psp_v0() != 0) return psp_func_00055148();
        if (psp_call_site(audio_sound::UPDATE_BANKS, f, 5, {audio_sound::globals::VOICE_PLAYER})) return;
        if (psp_v0() != 0) return psp_func_00055148();
        // psp_func_00053FE0 takes its input from registers: a0 is the tab counter, starting at 0,
        // and a2 says whether the group tables are filled as well.
        r[PSP_A0] = 0;
        r[PSP_A1] = 0x10000;
        r[PSP_A2] = psp_read32(r[PSP_S0] + SC0_GROUP_OK);
        r[PSP_A3] = scene();
        r[PSP_S2] = r[PSP_S0] + ui_screens::menu_screen::STEP;
        r[PSP_S3] = shell::globals::GAME_APP;
        return psp_func_00053FE0();
    }
    if (state == ST_SETTLE) {
        // The set-up stores 3, so successive frames give 2, 1, 0 and -1, and the fourth one moves
        // on to the browse state.
        const int32_t left = (int16_t)(psp_read16(s + ui_screens::menu_screen::SETTLE) - 1);
        psp_write16(s + ui_screens::menu_screen::SETTLE, (uint32_t)left);
        if (left < 0) {
            // Puts the stored -1 back to 0 before the state advances.
            psp_write16(s + ui_screens::menu_screen::SETTLE, 0);
            if (psp_call_site(ui_layers::SET_FLOW_KEY, f, 6, {mgr(s), 0})) return;
            if (psp_call_site(inlined::STEP2_ADVANCE, f, 7, {r[PSP_S0] + ui_screens::menu_screen::STEP, 0})) return;
        }
        return psp_func_00055148();
    }
    if (state != ST_BROWSE) {
        r[PSP_A0] = mgr(s);
        r[PSP_A1] = state;
        r[PSP_A2] = 3;
        return psp_func_00054FA4();
    }
    // Browse: working copies of the pad words; the filters change only them.
    r[PSP_S1] = 1;
    const uint32_t sp = r[PSP_SP];
    if (psp_call_site(inlined::STORE_WORD, f, 8, {sp + REPEAT, psp_read32(sys::globals::PAD_REPEAT)}) ||
        psp_call_site(inlined::STORE_WORD, f, 9, {r[PSP_SP] + PRESSED, psp_read32(sys::globals::PAD_PRESSED)}) ||
        psp_call_site(inlined::STORE_WORD, f, 10, {r[PSP_SP] + HELD, psp_read32(sys::globals::PAD_HELD)}))
        return;
    // Taken from the pad word before any filter runs, so up and down stay known in frames where
    // the locks below empty the copies. The hold counter depends on that.
    const uint32_t held = psp_read32(sys::globals::PAD_HELD);
    const bool up = (held & BTN_UP) != 0 && (held & 0x3A0) == 0;
    const bool down = (held & BTN_DOWN) != 0 && (held & 0x3A0) == 0;
    const bool two_lists = psp_read32(r[PSP_S0] + SC0_GROUP_OK) != 0;
    // With group lists available the mask also takes in bit 0x8000, so that input affects the
    // preview as well.
    const uint32_t nav = two_lists ? 0x83F0u : 0x3F0u;
    // Tests the unfiltered repeat word: the preview reacts even when the slot lock or the rate
    // limit later drops the same input.
    if ((psp_read32(sys::globals::PAD_REPEAT) & nav) != 0) {
        if (psp_call_site(audio_sound::SONG_STATE, f, 11, {audio_sound::globals::SOUND_SYSTEM})) return;
        if (psp_v0() != 1) {
            psp_write32(r[PSP_S0] + SC0_PREVIEW_CD, 60);
            if (psp_call_site(audio_sound::BGM_STOP, f, 12, {audio_sound::globals::BGM, 10})) return;
        } else if ((int16_t)psp_read16(r[PSP_S0] + SC0_STOP_CD) == -1) {
            psp_write16(r[PSP_S0] + SC0_STOP_CD, 20);
        }
    }
    if (two_lists) {
        const uint32_t cd = r[PSP_S0] + SC0_BUSY_CD;
        // Counted down before it is tested. A cue sets 30, the next frame sees 29, and the
        // thirtieth frame after it sees 0 and may play the cue again.
        if ((int16_t)psp_read16(cd) > 0) psp_write16(cd, psp_read16(cd) - 1);
        if (page_busy(r[PSP_S0])) {
            if ((copy(PRESSED) & (BTN_CIRCLE | BTN_CROSS)) != 0 && (int16_t)psp_read16(cd) <= 0) {
                if (psp_call_site(flow::PLAY_CUE_1013, f, 13, {})) return;
                psp_write16(r[PSP_S0] + SC0_BUSY_CD, 30);
            }
            // Must follow the button test above, which reads the same PRESSED copy; masking first
            // could hide the press that triggers the cue.
            for (uint32_t at : {REPEAT, PRESSED, HELD}) set_copy(at, copy(at) & ~0x7000u);
        } else if (psp_read32(r[PSP_S0] + SC0_DEFER) != 0) {
            psp_write32(page(r[PSP_S0]) + ui_windows::menu_page::STOP_LOADING, 0);
            if (psp_call_fn_site(psp_func_0005151C, f, 14, {r[PSP_S0]})) return;
            psp_write32(r[PSP_S0] + SC0_DEFER, 0);
        }
    }
    // The slot lock: no input while the page's slot 0 runs, only vertical
    // input after a vertical move.
    if (psp_call_site(ui_windows::CUE_PENDING, f, 15, {page(r[PSP_S0]), 0})) return;
    bool lock = psp_v0() != 0;
    if (!lock) {
        if (psp_call_site(ui_windows::DYNAMIC_CUE_PENDING, f, 16, {page(r[PSP_S0]), 0})) return;
        // SC0_MOVED locks by itself, even when neither cue query reports anything pending.
        lock = psp_v0() != 0 || psp_read32(r[PSP_S0] + SC0_MOVED) != 0;
    }
    if (lock) {
        if ((psp_read32(r[PSP_S0] + SC0_FLAGS) & (SC0_F_DOWN | SC0_F_UP_HOLD)) == 0) {
            set_copy(REPEAT, 0);
            set_copy(PRESSED, 0);
        } else if (psp_call_site(inlined::SET_FLAGS32, f, 17, {r[PSP_SP] + REPEAT, 0x3A0, 0}) ||
                   psp_call_site(inlined::SET_FLAGS32, f, 18, {r[PSP_SP] + PRESSED, 0x3A0, 0})) {
            return;
        }
    }
    if (two_lists) {
        // The view switch further down starts cue 4 and sets SC0_SWITCH, so a switch blocks
        // further input until cues 4 and 5 and that flag are all clear.
        if (psp_call_site(ui_windows::CUE_PENDING, f, 19, {page(r[PSP_S0]), 4})) return;
        bool busy = psp_v0() != 0;
        if (!busy) {
            if (psp_call_site(ui_windows::CUE_PENDING, f, 20, {page(r[PSP_S0]), 5})) return;
            busy = psp_v0() != 0 || psp_read32(r[PSP_S0] + SC0_SWITCH) != 0;
        }
        if (busy) {
            set_copy(REPEAT, 0);
            set_copy(PRESSED, 0);
        }
    }
    // The rate limit: an accepted input blocks the next ten frames.
    const uint32_t rate = r[PSP_S0] + SC0_RATE;
    // The copies are tested after the locks have emptied them, so a press dropped by a lock does
    // not start the limit. The accepting frame keeps its input and stores 10; the next ten frames
    // count 10 down to 0 and lose theirs.
    if ((int32_t)psp_read32(rate) > 0) {
        psp_write32(rate, psp_read32(rate) - 1);
        set_copy(REPEAT, 0);
        set_copy(PRESSED, 0);
    } else if (copy(REPEAT) != 0 || copy(PRESSED) != 0) {
        psp_write32(rate, 10);
    }
    // Fast scroll after UP or DOWN held alone for 121 frames.
    if ((int16_t)psp_read16(SC0_FAST_CD) > 0) psp_write16(SC0_FAST_CD, psp_read16(SC0_FAST_CD) - 1);
    psp_write16(SC0_HOLD, up || down ? psp_read16(SC0_HOLD) + 1 : 0);
    if ((int16_t)psp_read16(SC0_HOLD) >= 121) {
        // Pins the counter, which goes to 301 and back to 300 while the button stays down. Without
        // this the signed 16-bit value would in time turn negative and stop the fast scroll.
        psp_write16(SC0_HOLD, 300);
        // Takes the bits 0x50 out of the repeat copy so that the countdown alone sets the pace: 5
        // is stored, the next frames see 4, 3, 2, 1 and 0, and each fifth frame gives one step.
        if (psp_call_site(inlined::SET_FLAGS32, f, 21, {r[PSP_SP] + REPEAT, 0x50, 0})) return;
        if ((int16_t)psp_read16(SC0_FAST_CD) <= 0) {
            // Written after the locks and the rate limit, so a fast step gets through in frames
            // where they cleared the copy. If both flags are true, DOWN is written last and wins.
            if (up) set_copy(REPEAT, BTN_UP);
            if (down) set_copy(REPEAT, BTN_DOWN);
            psp_write16(SC0_FAST_CD, 5);
        }
    }
    r[PSP_S3] = active_list(r[PSP_S0]);
    // Read after the filters, so a press dropped by a lock can neither confirm, cancel nor switch
    // the view.
    const uint32_t pressed = copy(PRESSED);
    const uint32_t s0 = r[PSP_S0];
    // Offset of the halfword element id that confirm and cancel both restart; it depends on which
    // list is shown.
    const uint32_t last = psp_read32(s0 + SC0_GROUP_ON) != 0 ? 98 : 66;
    bool leave = false;
    uint32_t next_state = 0;
    // CIRCLE is tested first, so pressing it together with CROSS confirms.
    if (pressed & BTN_CIRCLE) {
        if (psp_call_site(ui_layers::RESTART_ELEMENT, f, 22, {mgr(s0), sc0_s16(s0 + 52), 0}) ||
            psp_call_site(ui_layers::RESTART_ELEMENT, f, 23, {mgr(s0), sc0_s16(s0 + SC0_SEL_IDS), 1}) ||
            psp_call_site(ui_layers::RESTART_ELEMENT, f, 24, {mgr(s0), sc0_s16(s0 + last), 0}))
            return;
        leave = true;
        next_state = ST_CONFIRMED;
    } else if (pressed & BTN_CROSS) {
        if (psp_call_site(data_commands::HAS_PREVIOUS_STATE, f, 25, {flow::globals::FLOW_CONTROLLER})) return;
        // With no previous state to return to, leave stays false and the frame goes on to the
        // SQUARE test and the rest of browsing.
        if (psp_v0() != 0) {
            if (psp_call_site(ui_layers::RESTART_ELEMENT, f, 26, {mgr(s0), sc0_s16(s0 + 44), 1}) ||
                psp_call_site(ui_layers::RESTART_ELEMENT, f, 27, {mgr(s0), sc0_s16(s0 + SC0_SEL_IDS), 1}) ||
                psp_call_site(ui_layers::RESTART_ELEMENT, f, 28, {mgr(s0), sc0_s16(s0 + last), 0}))
                return;
            leave = true;
            next_state = ST_CANCELLED;
        }
    }
    if (leave) {
        if (psp_read32(s0 + SC0_PANEL_OPEN) != 0) {
            // Cleared before the restart call, so the panel is closed once on the way out.
            psp_write32(s0 + SC0_PANEL_OPEN, 0);
            if (psp_call_site(ui_layers::RESTART_ELEMENT, f, 29, {mgr(s0), sc0_s16(s0 + SC0_PANEL_IDS), 1})) return;
        }
        if (psp_call_site(next_state == ST_CONFIRMED ? flow::PLAY_CUE_1163 : flow::PLAY_CUE_1002, f, 30, {})) return;
        if (psp_call_site(inlined::STEP2_SET, f, 31, {r[PSP_S0] + ui_screens::menu_screen::STEP, 0, next_state}))
            return;
        return psp_func_00055148();
    }
    if ((pressed & BTN_SQUARE) != 0 && psp_read32(s0 + SC0_GROUP_OK) != 0) {
        // Taken before the flag flips, so it names the list being switched to. Cues 2 and 4 below
        // get opposite values from it: going to the group list gives 1 to the first and 0 to the
        // second.
        const bool to_group = psp_read32(s0 + SC0_GROUP_ON) == 0;
        psp_write32(s0 + SC0_GROUP_ON, to_group ? 1 : 0);
        if (psp_call_site(ui_windows::START_CUE, f, 32,
                          {page(s0), 2, sc0_s16(s0 + 62), to_group ? 1u : 0u, sc0_s16(s0 + (to_group ? 60 : 64)), 0}))
            return;
        if (psp_call_site(ui_windows::START_CUE, f, 33,
                          {page(r[PSP_S0]), 4, sc0_s16(r[PSP_S0] + 94), to_group ? 0u : 1u,
                           sc0_s16(r[PSP_S0] + (to_group ? 96 : 92)), 0}))
            return;
        psp_write32(r[PSP_S0] + SC0_SWITCH, 1);
        if (psp_call_site(flow::PLAY_CUE_1003, f, 34, {})) return;
        // The address in s3 was chosen before SC0_GROUP_ON changed and would still point at the
        // list just left.
        r[PSP_S3] = active_list(r[PSP_S0]);
        r[PSP_A0] = r[PSP_S0] + SC0_FLAGS;
        r[PSP_A1] = SC0_F_WAIT_IDLE;
        return psp_func_00054764();
    }
    r[PSP_S1] = 1;
    // Hands the filtered repeat copy on in a1; the raw pad word would bypass the locks above.
    r[PSP_A1] = copy(REPEAT);
    psp_func_00054778();
}

// The category list's limits from the scene: s0 = screen, a0 = tab
// counter, a2 = group list available.
void psp_func_00053FE0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t s = r[PSP_S0];
    for (int32_t i = (int16_t)r[PSP_A0]; i < 3; i = (int16_t)(i + 1)) {
        const uint32_t limits = psp_read32(scene() + scenes::layered_scene::LISTS) + scenes::item_list_set::COUNTS;
        const uint32_t v = psp_read16(limits + 2 * (uint32_t)i);
        // The category list has one limit per tab, so the same count goes into both arrays. The
        // group list gets two separate counts in psp_func_00054030.
        psp_write16(s + SC0_CAT + LIST_COUNT_A + 2 * (uint32_t)i, v);
        psp_write16(s + SC0_CAT + LIST_COUNT_B + 2 * (uint32_t)i, v);
        r[PSP_A0] = (uint32_t)(i + 1);
    }
    if (r[PSP_A2] != 0) {
        r[PSP_S1] = 0;
        return psp_func_00054030();
    }
    psp_func_0005406C();
}

// The group list's count tables: s0 = screen, s1 = tab counter.
void psp_func_00054030() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0x54030;
    // The counter lives in s1, which guest calls preserve, and is advanced before the preemption
    // check, so the loop can be picked up at the right tab.
    while (r[PSP_S1] < LIST_SLOTS) {
        const uint32_t i = r[PSP_S1];
        if (psp_call_site(scenes::GROUPED_FIRST_COUNT, f, 1, {scene(), i})) return;
        // v0 must be stored before the second count call replaces it.
        psp_write16(r[PSP_S0] + SC0_GRP + LIST_COUNT_A + 2 * i, psp_v0());
        if (psp_call_site(scenes::GROUPED_SECOND_COUNT, f, 2, {scene(), i})) return;
        psp_write16(r[PSP_S0] + SC0_GRP + LIST_COUNT_B + 2 * i, psp_v0());
        r[PSP_S1] = i + 1;
        psp_preempt_check();
    }
    psp_func_0005406C();
}

// The end of the set-up: the element build, the remembered key turned into
// a position, the first refresh; then the settle frames. s0 = screen.
void psp_func_0005406C() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0x5406C;
    if (psp_call_fn_site(psp_func_000520B0, f, 1, {r[PSP_S0]})) return;
    const uint32_t s = r[PSP_S0];
    const uint32_t mode = sc0_s16(s + SC0_VIEW);
    const bool group = psp_read32(s + SC0_GROUP_ON) != 0;
    const uint32_t list = s + (group ? SC0_GRP : SC0_CAT);
    const int32_t col = current_tab(list);
    // With a refused tab the key lookup is skipped and the cursor is left as it is, but the
    // refreshes and the settle frames still follow.
    if (col >= 0) {
        const uint32_t at = list + LIST_CURSOR + 2 * (uint32_t)col;
        // At this point the cursor entry holds a record key, as restored by psp_func_00050D10. An
        // empty entry, 0, becomes key 1.
        uint32_t val = sc0_s16(at);
        if (val == 0) {
            psp_write16(at, 1);
            val = 1;
        }
        if (group ? psp_call_site(scenes::GROUPED_FIND_KEY, f, 2, {scene(), (uint32_t)col, 1, val, mode})
                  : psp_call_site(scenes::ITEM_LIST_FIND_ID, f, 3, {scene(), (uint32_t)col, val, mode}))
            return;
        // Replaces the key with the position the lookup returned. Running this twice would take a
        // position for a key.
        psp_write16(r[PSP_S0] + (group ? SC0_GRP : SC0_CAT) + LIST_CURSOR + 2 * (uint32_t)col, psp_v0());
    }
    if (psp_call_fn_site(psp_func_000513D0, f, 4,
                         {r[PSP_S0]}) || psp_call_fn_site(psp_func_000539EC, f, 5, {r[PSP_S0]}) ||
        psp_call_fn_site(psp_func_0005151C, f, 6, {r[PSP_S0]}))
        return;
    psp_write16(r[PSP_S0] + ui_screens::menu_screen::SETTLE, 3);
    if (psp_call_site(inlined::STEP2_ADVANCE, f, 7, {r[PSP_S0] + ui_screens::menu_screen::STEP, 0})) return;
    psp_func_00055148();
}

// After the view switch: a0 = the flag word, a1 = its wait-for-idle bit.
void psp_func_00054764() {
    uint32_t* r = psp_cpu.gpr;
    // The pad filters use the same call with a last argument of 0 to drop bits. From here the
    // frame goes to psp_func_00054C54 and skips psp_func_00054778.
    if (psp_call_site(inlined::SET_FLAGS32, 0x54764, 1, {r[PSP_A0], r[PSP_A1], 0})) return;
    r[PSP_A0] = psp_read32(r[PSP_S0] + SC0_SWITCH);
    psp_func_00054C54();
}
