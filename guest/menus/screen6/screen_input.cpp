// The slot-6 screen's input step and its value steps: the pad words with a
// cool-down, one action by a fixed button priority, and the value-step tail
// that shows a step of the current item's value over the following frames.
//
// One body in a 32-byte frame: the auto-repeat, pressed and held words at
// sp+0, sp+4 and sp+8, s0 (the screen) at sp+16, ra at sp+28. The tail is
// entered with the frame built, the screen in s0 and a0 = the step flags.
#include "guest/menus/screen6/screen.h"
#include "guest/flow/exports.h"
#include "guest/inline/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

// Turns one call's pad input into at most one action, then advances any value step still in
// progress. The body copies the pad words into its guest frame, filters them through a cool-down
// and a pending-cue test, and runs the first matching button's helper. A step changes the value
// and sets a flag bit in the screen; the tail of this and later calls counts waits down, redraws
// the item column and clears the bit. Circle and cross go straight to the return and skip the
// tail. A helper that returns true reports an unwind, and the body then returns without leaving
// its frame.
constexpr uint32_t kFn = 0x4CCA8, kLoadFlags = 0x4D344, kTail = 0x4D348, kReturn = 0x4D42C;
constexpr uint32_t kFrame = 32, kSaveAt = 16, kRaAt = 28, kRepeatAt = 0, kPressedAt = 4, kHeldAt = 8;

uint32_t page(uint32_t s) { return psp_read32(s + ui_screens::menu_screen::PAGE); }
uint32_t item(uint32_t s) { return ms6_s16(s + S6_ITEM); }
uint32_t value_at(uint32_t s) { return s + S6_VALUES + 2 * item(s); }

// The bound at which the current item's value wraps: items 2..6 of modes 1
// and 3 have one position past their last choice.
uint32_t wrap_bound(uint32_t s) {
    // Only modes 0 and 2 are tested, so modes past 3 get the longer bound too. With a count of 5
    // in mode 1, item 3 has bound 6 and values 0 to 5, where 5 is the empty position, while item 1
    // has bound 5. lookup() in the item column has to agree with this split.
    const uint32_t m = psp_read32(s + S6_MODE);
    const int32_t i = (int32_t)item(s), n = (int32_t)ms6_s16(s + S6_COUNTS + 2 * (uint32_t)i);
    return (uint32_t)((m == 0 || m == 2 || i == 0 || i == 1) ? n : n + 1);
}

bool flag_bits(uint32_t s, uint32_t mask, uint32_t on, uint32_t fn, uint32_t site) {
    psp_set_args8(s + S6_FLAGS, mask, on);
    return psp_call_site(inlined::SET_FLAGS32, fn, site);
}
bool column(uint32_t s, uint32_t fn, uint32_t site) {
    psp_set_args8(s);
    return psp_call_fn_site(psp_func_0004B2C4, fn, site);
}
bool cue(uint32_t which, uint32_t fn, uint32_t site) {
    psp_set_args8(flow::globals::FLOW_CONTROLLER);
    return psp_call_site(which, fn, site);
}
bool restart(uint32_t s, uint32_t field, uint32_t flag, uint32_t fn, uint32_t site) {
    psp_set_args8(psp_read32(s + ui_screens::menu_screen::LAYERS), ms6_s16(s + field), flag);
    return psp_call_site(ui_layers::RESTART_ELEMENT, fn, site);
}
bool busy(uint32_t fn, uint32_t site) {
    // The screen's release, psp_func_0004B0D8, passes 0 for this same bit. Each action here that
    // calls busy() goes on to set_state().
    psp_set_args8(gfx_texture::globals::CLIP_SWITCH, gfx_texture::globals::CLIP_SWITCH_BIT, 1);
    return psp_call_site(inlined::SET_FLAGS8, fn, site);
}
bool set_state(uint32_t s, uint32_t v, uint32_t fn, uint32_t site) {
    psp_set_args8(s + S6_STEP, 0, v);
    return psp_call_site(inlined::STEP2_SET, fn, site);
}
bool refresh(uint32_t s, uint32_t fn, uint32_t site) {
    psp_set_args8(s);
    return psp_call_fn_site(psp_func_0004B1D8, fn, site);
}
bool record0(uint32_t s, uint32_t direction, uint32_t fn, uint32_t site) {
    psp_set_args8(page(s), 0, ms6_s16(s + S6_EL2), direction, ms6_s16(s + S6_EL1), 0);
    return psp_call_site(ui_windows::START_CUE, fn, site);
}
bool record0_active(uint32_t s, uint32_t fn, uint32_t site, bool* active) {
    psp_set_args8(page(s), 0);
    // An unwind leaves *active unwritten, so callers start it at false and read it only after a
    // false result.
    if (psp_call_site(ui_windows::CUE_PENDING, fn, site)) return true;
    *active = psp_v0() != 0;
    return false;
}

// Forward step (down): the column shows a step already under way at once.
bool step_forward(uint32_t s, uint32_t& site) {
    if (psp_read32(s + S6_FLAGS) & (S6_STEP_BACK | S6_STEP_FORWARD)) {
        // The redraw still owed by the last step is done now, before the value moves again, so the
        // value that step reached is shown and not skipped.
        if (flag_bits(s, S6_STEP_FORWARD, 0, kFn, ++site) || column(s, kFn, ++site)) return true;
    }
    if (record0(s, 1, kFn, ++site)) return true;
    const uint32_t b = wrap_bound(s);
    const uint32_t at = value_at(s);
    psp_write16(at, (uint16_t)(psp_read16(at) + 1));
    if (!psp_slt(ms6_s16(at), b)) psp_write16(at, 0);
    // The tail runs later in this same call and takes this 1 down to 0, so the column is redrawn
    // on the next call.
    psp_write32(s + S6_REDRAW_WAIT, 1);
    return flag_bits(s, S6_STEP_FORWARD, 1, kFn, ++site);
}

// Backward step (up): a step under way defers the change to the tail.
bool step_backward(uint32_t s, uint32_t& site) {
    // In S6_BACK_STATE, -1 means nothing is deferred, a positive number counts calls to wait, and
    // 0 means tail() must lower the value now.
    psp_write32(s + S6_BACK_STATE, 0xFFFFFFFF);
    if (psp_read32(s + S6_FLAGS) & (S6_STEP_BACK | S6_STEP_FORWARD)) {
        if (flag_bits(s, S6_STEP_BACK, 0, kFn, ++site)) return true;
        // The tail of this call takes the 1 down to 0. If S6_STEP_BACK is still set on the next
        // call, its tail finds 0 and makes the change.
        psp_write32(s + S6_BACK_STATE, 1);
    }
    if (record0(s, 0, kFn, ++site)) return true;
    const uint32_t b = wrap_bound(s);
    // Kept because a deferred decrement wraps in tail(), which uses this bound and does not work
    // out a new one.
    psp_write32(s + S6_BACK_BOUND, b);
    if ((int32_t)psp_read32(s + S6_BACK_STATE) < 0) {
        const uint32_t at = value_at(s);
        psp_write16(at, (uint16_t)(psp_read16(at) - 1));
        // With bound 6, a value of 0 becomes -1 here and is then stored as 5.
        if ((int16_t)psp_read16(at) < 0) psp_write16(at, (uint16_t)(b - 1));
    }
    psp_write32(s + S6_REDRAW_WAIT, 1);
    return flag_bits(s, S6_STEP_BACK, 1, kFn, ++site);
}

// The value-step tail (a0 the step flags). True on unwind.
bool tail(uint32_t s, uint32_t flags) {
    constexpr uint32_t fn = kTail;
    uint32_t site = 0;
    if (flags & S6_STEP_FORWARD) {
        const int32_t wait = (int32_t)psp_read32(s + S6_REDRAW_WAIT);
        if (wait > 0) {
            psp_write32(s + S6_REDRAW_WAIT, (uint32_t)(wait - 1));
        } else if (column(s, fn, ++site) || flag_bits(s, S6_STEP_FORWARD, 0, fn, ++site)) {
            return true;
        }
    }
    // Read from the screen again, since the argument may be out of date after the calls above.
    // Both bits can be set together: step_backward() clears only S6_STEP_BACK, so an unfinished
    // forward step keeps its own redraw.
    if (!(psp_read32(s + S6_FLAGS) & S6_STEP_BACK)) return false;
    const int32_t back = (int32_t)psp_read32(s + S6_BACK_STATE);
    if (back > 0) {
        psp_write32(s + S6_BACK_STATE, (uint32_t)(back - 1));
    } else if (back == 0) {
        psp_write32(s + S6_BACK_STATE, 0xFFFFFFFF);
        // Drawn before the decrement so that the earlier step's value appears; the redraw at the
        // end of the tail shows the new one.
        if (column(s, fn, ++site)) return true;
        const uint32_t at = value_at(s);
        psp_write16(at, (uint16_t)(psp_read16(at) - 1));
        if ((int16_t)psp_read16(at) < 0) psp_write16(at, (uint16_t)(psp_read32(s + S6_BACK_BOUND) - 1));
    }
    bool active = false;
    if (record0_active(s, fn, ++site, &active)) return true;
    // The last redraw waits for record 0's cue to finish. A wait of 1 then costs one more call,
    // unless the forward part has already used it up: the first call after the cue only counts it
    // down, and the next one draws.
    if (active) return false;
    const int32_t wait = (int32_t)psp_read32(s + S6_REDRAW_WAIT);
    if (wait > 0) {
        psp_write32(s + S6_REDRAW_WAIT, (uint32_t)(wait - 1));
        return false;
    }
    return column(s, fn, ++site) || flag_bits(s, S6_STEP_BACK, 0, fn, ++site);
}

// Confirm in modes 0 and 1 (and any mode past 3).
bool confirm(uint32_t s, uint32_t& site) {
    return busy(kFn, ++site) || cue(flow::PLAY_CUE_1001, kFn, ++site) || restart(s, S6_EL3, 0, kFn, ++site) ||
           restart(s, S6_EL6, 0, kFn, ++site) || set_state(s, 5, kFn, ++site);
}

// Circle; true on unwind.
bool circle(uint32_t s, uint32_t& site) {
    const uint32_t m = psp_read32(s + S6_MODE);
    if (m == 1 || m == 3) {
        const uint32_t i = item(s);
        // The item column falls back on S6_STARTS when the current choice has an entry but is
        // unavailable.
        psp_write16(s + S6_STARTS + 2 * i, psp_read16(s + S6_VALUES + 2 * i));
        if (cue(flow::PLAY_CUE_1001, kFn, ++site)) return true;
        psp_set_args8(s + S6_PAGES);
        if (psp_call_site(psp_read32(s + S6_SLOT_NONE) != 0 ? MS6_PAGES_PUT_BACK : MS6_PAGES_KEEP, kFn, ++site))
            return true;
        return refresh(s, kFn, ++site);
    }
    if (m == 0) {
        // With the toggle at 1 and the value at 0 only the cue plays, and neither busy() nor
        // set_state() runs. Any other combination is confirmed.
        if (ms6_s16(s + S6_TOGGLE) == 1 && psp_read16(value_at(s)) == 0) return cue(flow::PLAY_CUE_1002, kFn, ++site);
        return confirm(s, site);
    }
    if (m == 2) {
        // S6_EL6 is not restarted as in confirm(), because the page builder of modes 2 and 3 binds
        // only S6_EL0 to S6_EL3.
        if (busy(kFn, ++site) || cue(flow::PLAY_CUE_1001, kFn, ++site) || restart(s, S6_EL3, 0, kFn, ++site))
            return true;
        psp_write32(data_progress::globals::SCRIPT_VAR_1, psp_read8(data_progress::globals::RECORD_INDEX));
        psp_write16(s + S6_EXIT_ARG, 0);
        return set_state(s, 5, kFn, ++site);
    }
    return confirm(s, site);
}

// Square: the write-back confirm of modes 1 and 3.
bool square(uint32_t s, uint32_t& site) {
    const uint32_t m = psp_read32(s + S6_MODE);
    if (m != 1 && m != 3) return false;
    if (busy(kFn, ++site) || cue(flow::PLAY_CUE_1001, kFn, ++site) || restart(s, S6_EL3, 0, kFn, ++site)) return true;
    if (m == 1 && restart(s, S6_EL6, 0, kFn, ++site)) return true;
    const uint32_t b = psp_read8(data_progress::globals::RECORD_INDEX);
    psp_write32(data_progress::globals::SCRIPT_VAR_1, b);
    // Index 19 is the last one written back. Both branches lead on to the same exit argument and
    // state 5.
    if (b <= 19) {
        psp_set_args8(s + S6_PAGES, b);
        if (psp_call_site(MS6_PAGES_WRITE_BACK, kFn, ++site)) return true;
    } else {
        // Past the twenty records lie the save words and objects behind them.
        ms6_guard(MS6_GUARD_RECORD_INDEX, "a progress-record write-back with an index past 19");
    }
    psp_write16(s + S6_EXIT_ARG, 0);
    return set_state(s, 5, kFn, ++site);
}

// Right and left: the toggle in mode 0, the item change otherwise.
bool sideways(uint32_t s, uint32_t step, uint32_t& site) {
    // The cue comes before any check, so it plays even if psp_func_0004B8F8 then returns at once
    // because there is no number node.
    if (cue(flow::PLAY_CUE_1005, kFn, ++site)) return true;
    if (psp_read32(s + S6_MODE) == 0) {
        psp_write16(s + S6_TOGGLE, psp_read16(s + S6_TOGGLE) == 0 ? 1 : 0);
        psp_set_args8(s);
        return psp_call_fn_site(psp_func_0004B828, kFn, ++site);
    }
    psp_set_args8(s, step);
    return psp_call_fn_site(psp_func_0004B8F8, kFn, ++site);
}

// L and R: the list scroll of modes 1 and 3.
bool scroll(uint32_t s, uint32_t step, uint32_t& site) {
    const uint32_t m = psp_read32(s + S6_MODE);
    if (m != 1 && m != 3) return false;
    if (cue(flow::PLAY_CUE_1008, kFn, ++site)) return true;
    psp_set_args8(s + S6_PAGES, step, psp_read32(s + S6_SLOT_NONE));
    if (psp_call_site(MS6_PAGES_SCROLL, kFn, ++site)) return true;
    return refresh(s, kFn, ++site);
}

} // namespace

void psp_body_0004CCA8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    for (;;) {
        switch (entry) {
        case kFn: {
            uint32_t site = 0;
            psp_frame_enter(kFrame, 1, kSaveAt, kRaAt);
            const uint32_t s = r[PSP_S0] = r[PSP_A0];
            const uint32_t sp = r[PSP_SP];
            const uint32_t pads[][2] = {{kRepeatAt, sys::globals::PAD_REPEAT},
                                        {kPressedAt, sys::globals::PAD_PRESSED},
                                        {kHeldAt, sys::globals::PAD_HELD}};
            for (const auto& p : pads) {
                psp_set_args8(sp + p[0], psp_read32(p[1]));
                if (psp_call_site(inlined::STORE_WORD, kFn, ++site)) return;
            }
            // A call that finds the count at 0 and any repeat or pressed bit acts on it and sets
            // the count to 10. The next ten calls see both words blanked while 10 runs down to 0,
            // and the eleventh listens again. The held word is left alone, so down and up still
            // work meanwhile.
            const int16_t k = (int16_t)psp_read16(s + S6_COOLDOWN);
            if (k > 0) {
                psp_write16(s + S6_COOLDOWN, (uint16_t)(k - 1));
                psp_write32(sp + kRepeatAt, 0);
                psp_write32(sp + kPressedAt, 0);
            } else if ((psp_read32(sp + kRepeatAt) | psp_read32(sp + kPressedAt)) != 0) {
                psp_write16(s + S6_COOLDOWN, 10);
            }
            bool active = false;
            if (record0_active(s, kFn, ++site, &active)) return;
            // A held direction cannot start another step until the cue of the last one is over.
            // With these bits gone, the chain below can still reach right, left, L or R.
            if (active) psp_write32(sp + kHeldAt, psp_read32(sp + kHeldAt) & ~(PAD_DOWN | PAD_UP));
            const uint32_t R = psp_read32(sp + kRepeatAt), P = psp_read32(sp + kPressedAt),
                           H = psp_read32(sp + kHeldAt);
            entry = kLoadFlags;
            // The first match wins: circle, cross and square from the pressed word, down and up
            // from the held word, then right, left, L and R from the repeat word. With down and up
            // both held, down is taken.
            if (P & PAD_CIRCLE) {
                if (circle(s, site)) return;
                entry = kReturn;
            } else if (P & PAD_CROSS) {
                if (busy(kFn, ++site) || cue(flow::PLAY_CUE_1002, kFn, ++site) || restart(s, S6_EL0, 1, kFn, ++site) ||
                    restart(s, S6_EL4, 1, kFn, ++site) || set_state(s, 6, kFn, ++site))
                    return;
                entry = kReturn;
            } else if (P & PAD_SQUARE) {
                // entry stays at kLoadFlags, so a step in progress still advances on this call.
                if (square(s, site)) return;
            } else if (H & PAD_DOWN) {
                if (cue(flow::PLAY_CUE_1004, kFn, ++site) || step_forward(s, site)) return;
            } else if (H & PAD_UP) {
                if (cue(flow::PLAY_CUE_1004, kFn, ++site) || step_backward(s, site)) return;
            } else if (R & PAD_RIGHT) {
                if (sideways(s, 1, site)) return;
            } else if (R & PAD_LEFT) {
                if (sideways(s, 0xFFFFFFFF, site)) return;
            } else if (R & PAD_L) {
                if (scroll(s, 0xFFFFFFFF, site)) return;
            } else if (R & PAD_R) {
                if (scroll(s, 1, site)) return;
            }
            continue;
        }
        case kLoadFlags:
            // Loaded after the button helpers, so the tail already sees a step begun in this call.
            r[PSP_A0] = psp_read32(r[PSP_S0] + S6_FLAGS);
            entry = kTail;
            continue;
        case kTail:
            if (tail(r[PSP_S0], r[PSP_A0])) return;
            entry = kReturn;
            continue;
        default: // kReturn
            psp_frame_leave(kFrame, 1, kSaveAt, kRaAt);
            psp_return();
            return;
        }
    }
}

#define MS6_STUB(a) void psp_func_##a() { psp_body_0004CCA8(0x##a); }
MS6_INPUT_FUNCS(MS6_STUB)
#undef MS6_STUB
