// The per-frame update: loading and the element build, the settle frames,
// the input step of the interactive state, and the exits on confirm and
// cancel. One guest routine in a 144-byte frame (the pad triple at +16,
// a draw record and layout block at +40, s0..s7 at +104, fp +136, ra +140);
// its pieces continue with s0 = the screen.
#include "guest/menus/screen1/screen1.h"
#include "guest/audio/sound/exports.h"
#include "guest/flow/exports.h"
#include "guest/inline/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/text/exports.h"
#include "guest/ui/windows/exports.h"

// Runs one frame of the screen as a state machine over its STEP word. psp_body_0004A1CC opens the
// guest frame and puts the screen in s0, frame() acts on the state, and input() handles the pad
// while the state is ACTIVE. The Next value they return picks the piece that the body runs after
// them. State lives in guest memory and is read through s0, so s0 and sp must be set before a
// helper runs. A call that returns true ends the whole routine at once.
M1_PIECE_LABELS(M1_PIECE_LABEL)

namespace {

constexpr uint32_t kUpdate = 0x4A1CC, kToggled = 0x4A6FC, kConfirm = 0x4A764, kCue = 0x4A7C8,
                   kReturn = 0x4AF30;
constexpr uint32_t kFrame = 144, kRepeat = 16, kPressed = 20, kHeld = 24, kRecord = 40, kSaveS = 104,
                   kSaveFp = 136, kSaveRa = 140;
// STEP moves from 0 to 1 to 2 through advance(), is set to 3 or 4 by input() and to 8 just before
// the exit. FINISHED has no case in frame(), so a later frame in that state simply returns.
enum State : uint32_t { LOADING = 0, SETTLE = 1, ACTIVE = 2, CONFIRMED = 3, CANCELLED = 4, FINISHED = 8 };

uint32_t sp() { return psp_cpu.gpr[PSP_SP]; }
uint32_t screen() { return psp_cpu.gpr[PSP_S0]; }
uint32_t word(uint32_t at) { return psp_read32(screen() + at); }
uint32_t slot(uint32_t at) { return psp_s16(psp_read16(screen() + at)); }
uint32_t lm() { return word(ui_screens::menu_screen::LAYERS); }
uint32_t page() { return word(ui_screens::menu_screen::PAGE); }
// The page is busy while either word is nonzero, so both must reach 0 before the buttons are
// unmasked and a deferred redraw is made.
bool page_busy() {
    return psp_read32(page() + ui_windows::menu_page::LOAD_BUSY) != 0 ||
        psp_read32(page() + ui_windows::menu_page::LOAD_DELAY) != 0;
}

// Wraps the calls of one update. They share a single PspCallSites, which is why input() and
// frame() take the Step by reference. A true result means that the call is unwinding and the
// caller must return without further work.
struct Step {
    PspCallSites s{kUpdate};
    bool cue(uint32_t id) {
        psp_set_args8(0, id);
        return psp_call_next(audio_sound::PLAY_SYSTEM_SOUND, s);
    }
    bool restart(uint32_t field, uint32_t flag) {
        psp_set_args8(lm(), slot(field), flag);
        return psp_call_next(ui_layers::RESTART_ELEMENT, s);
    }
    bool state(uint32_t value) {
        psp_set_args8(screen() + ui_screens::menu_screen::STEP, 0, value);
        return psp_call_next(inlined::STEP2_SET, s);
    }
    bool advance() {
        psp_set_args8(screen() + ui_screens::menu_screen::STEP, 0);
        return psp_call_next(inlined::STEP2_ADVANCE, s);
    }
    bool redraw() {
        psp_set_args8(screen());
        return psp_call_fn_next(psp_func_000485B8, s);
    }
    bool busy(uint32_t record, bool* yes) {
        psp_set_args8(page(), record);
        if (psp_call_next(ui_windows::CUE_PENDING, s)) return true;
        *yes = psp_v0() != 0;
        return false;
    }
    bool select(uint32_t k, uint32_t a, uint32_t flag, uint32_t b) {
        psp_set_args8(page(), k, slot(a), flag, slot(b), 0);
        return psp_call_next(ui_windows::START_CUE, s);
    }
    // Passes the balance to counters 0 to 2, reading the global each time, so a new balance has to
    // be stored before this call.
    bool show_balance() {
        for (uint32_t row = 0; row < 3; ++row) {
            psp_set_args8(page(), row, psp_read32(data_progress::globals::SCRIPT_VAR_73));
            if (psp_call_next(ui_windows::COUNTER_CHANGE, s)) return true;
        }
        return false;
    }
};

void set_bits(uint32_t at, uint32_t bits, bool on) {
    const uint32_t v = word(at);
    psp_write32(screen() + at, on ? v | bits : v & ~bits);
}

// The active list's current entry, or 0 when the list is empty.
uint32_t current() {
    const uint32_t list = word(S1_ACTIVE);
    return psp_read32(list + EL_HEAD) == 0 ? 0 : psp_read32(list + EL_CURRENT);
}

// DONE says that a call has unwound and nothing more may run. The other values name the piece that
// follows, with RETURN as the plain end of a frame.
enum Next { DONE, RETURN, TOGGLED, CONFIRM };

// The interactive frame; says where the routine goes on.
Next input(Step& st) {
    const bool two = word(S1_HAS_B) != 0, multi = (int32_t)word(S1_MODE) == MODE_MULTI;
    for (uint32_t at : {kRepeat, kPressed, kHeld}) {
        const uint32_t from = at == kRepeat ? sys::globals::PAD_REPEAT
            : at == kPressed                ? sys::globals::PAD_PRESSED
                                            : sys::globals::PAD_HELD;
        psp_set_args8(sp() + at, psp_read32(from));
        if (psp_call_next(inlined::STORE_WORD, st.s)) return DONE;
    }
    auto pad = [](uint32_t at) { return psp_read32(sp() + at); };
    auto set_pad = [](uint32_t at, uint32_t v) { psp_write32(sp() + at, v); };
    if (two) {
        // The countdown comes before the test below. A cue played in frame n sets 10, frame n + 10
        // brings it to 0, and that is the earliest frame in which it can sound again.
        if ((int16_t)psp_read16(screen() + S1_LOCKED_CUE) > 0)
            psp_write16(screen() + S1_LOCKED_CUE, psp_read16(screen() + S1_LOCKED_CUE) - 1);
        if (page_busy()) {
            if ((pad(kPressed) & 0xE000) && (int16_t)psp_read16(screen() + S1_LOCKED_CUE) < 1) {
                psp_set_args8(flow::globals::FLOW_CONTROLLER);
                if (psp_call_next(flow::PLAY_CUE_1013, st.s)) return DONE;
                psp_write16(screen() + S1_LOCKED_CUE, 10);
            }
            // Bits 12 to 15 are dropped from the copies in the frame, not from the pad globals.
            // The lower bits stay, so entry steps still work on a busy page and use the deferral
            // further down.
            for (uint32_t at : {kRepeat, kPressed, kHeld}) set_pad(at, pad(at) & ~0xF000u);
        }
    }
    // The input that starts the lockout is still handled in this frame, and the next M1_LOCKOUT
    // frames see repeat and pressed as 0. If that were 3, input in frame n would drop frames n + 1
    // to n + 3 and be read again in n + 4. The held word is not cleared.
    if ((int32_t)word(S1_LOCK) > 0) {
        psp_write32(screen() + S1_LOCK, word(S1_LOCK) - 1);
        set_pad(kRepeat, 0);
        set_pad(kPressed, 0);
    } else if (pad(kRepeat) != 0 || pad(kPressed) != 0) {
        psp_write32(screen() + S1_LOCK, M1_LOCKOUT);
    }
    const uint32_t repeat = pad(kRepeat), held = pad(kHeld);
    uint32_t pressed = pad(kPressed);
    if ((pressed & PAD_CIRCLE) && psp_read32(word(S1_ACTIVE) + EL_HEAD) == 0) {
        // Nothing to confirm or pick: Circle is ignored.
        m1_guard(M1_GUARD_NO_ENTRY, "Circle on an empty list");
        pressed &= ~PAD_CIRCLE;
    }
    if (two) {
        if (pressed & PAD_SQUARE) {
            const bool to_a = word(S1_ON_B) == 1;
            // S1_ACTIVE holds the address of one of two lists inside the screen. S1_ON_B must
            // change with it, because the next Square decides by that flag. This branch returns,
            // so the Square of multi mode is reached just when there is no second list.
            psp_write32(screen() + S1_ACTIVE, screen() + (to_a ? S1_LIST_A : S1_LIST_B));
            psp_write32(screen() + S1_ON_B, to_a ? 0 : 1);
            if (st.restart(to_a ? S1_IND_A : S1_IND_B, 0) || st.cue(1003) || st.redraw()) return DONE;
            return RETURN;
        }
        // Catches up with steps taken while the page was busy. The stop flag is cleared before the
        // redraw and the deferral after it, and one redraw covers however many steps were
        // deferred.
        if (!page_busy() && word(S1_DEFERRED) != 0) {
            psp_write32(page() + ui_windows::menu_page::STOP_LOADING, 0);
            if (st.redraw()) return DONE;
            psp_write32(screen() + S1_DEFERRED, 0);
        }
    }
    if (pressed & PAD_CIRCLE) {
        if (!multi) return CONFIRM;
        const uint32_t e = current();
        if (e == 0) {
            m1_guard(M1_GUARD_NO_ENTRY, "a pick on an empty list");
            return RETURN;
        }
        const uint32_t marks = psp_read32(e + ME_MARKS);
        if (marks & MARK_LOCKED) return st.cue(1002) ? DONE : RETURN;
        const int32_t balance = (int32_t)psp_read32(data_progress::globals::SCRIPT_VAR_73);
        const int16_t left = (int16_t)psp_read16(screen() + S1_PICKS_LEFT);
        const bool picked = (marks & MARK_PICKED) != 0;
        // A pick needs at least one pick left and a balance of PICK_COST or more, so an exact
        // match passes. Un-picking skips the test because it gives both back. A refusal changes
        // nothing but plays a cue.
        if (!picked && (left <= 0 || balance < PICK_COST)) return st.cue(1002) ? DONE : RETURN;
        psp_set_args8(e + ME_MARKS, MARK_PICKED, picked ? 0 : 1);
        if (psp_call_next(inlined::SET_FLAGS32, st.s)) return DONE;
        // An un-pick reverses a pick exactly. With 2 picks left and a balance of PICK_COST, a pick
        // leaves 1 and 0, and undoing it gives 2 and PICK_COST again.
        psp_write32(data_progress::globals::SCRIPT_VAR_73, (uint32_t)(balance + (picked ? PICK_COST : -PICK_COST)));
        if (st.show_balance()) return DONE;
        if (st.select(6, picked ? S1_SLOT5 : S1_SLOT6, 0, S1_SLOT4)) return DONE;
        psp_write16(screen() + S1_PICKS_LEFT, (uint16_t)(left + (picked ? 1 : -1)));
        psp_set_args8(page(), 3, slot(S1_PICKS_LEFT));
        if (psp_call_next(ui_windows::COUNTER_SET, st.s)) return DONE;
        return TOGGLED;
    }
    if (pressed & PAD_CROSS) {
        if (st.restart(S1_SLOT0, 1) || st.restart(S1_STEP_SLOT0, 1) || st.restart(S1_CURSOR_A, 1)) return DONE;
        if (multi && st.restart(S1_MULTI_A, 1)) return DONE;
        if (st.state(CANCELLED) || st.cue(1002)) return DONE;
        return RETURN;
    }
    bool skip_to_delays = false;
    if (multi && (pressed & PAD_SQUARE)) {
        if (st.restart(S1_SLOT3, 0) || st.restart(S1_STEP_SLOT3, 0) || st.restart(S1_CURSOR_A, 1) ||
            st.restart(S1_MULTI_A, 1) || st.state(CONFIRMED) || st.cue(1007))
            return DONE;
        psp_write16(flow::globals::FLOW_LIST_DELTA, (uint16_t)(slot(S1_PICKS_MAX) - slot(S1_PICKS_LEFT)));
        // Square has confirmed, so steps and variants are passed over, but a redraw still pending
        // from an earlier step gets its turn below.
        skip_to_delays = true;
    }
    if (!skip_to_delays) {
        bool stepped = false;
        // A fresh Down or Up plays the cue and blocks entry and variant steps for this frame. The
        // movement itself is driven by the held word further down.
        if (!multi && (pressed & (PAD_DOWN | PAD_UP))) {
            if (st.cue(1004)) return DONE;
            stepped = true;
        }
        const bool empty = current() == 0 && psp_read32(word(S1_ACTIVE) + EL_HEAD) == 0;
        if (!stepped && (repeat & (PAD_RIGHT | PAD_LEFT))) {
            stepped = true;
            if (empty) {
                m1_guard(M1_GUARD_NO_ENTRY, "an entry step on an empty list");
            } else {
                const bool right = (repeat & PAD_RIGHT) != 0;
                if (st.select(2, S1_STEP_SLOT2, right ? 0 : 1, S1_STEP_SLOT1)) return DONE;
                // A redraw still pending from an earlier step is made now, before the position
                // changes. Clearing the bit of the opposite direction, then setting the own one
                // below, leaves exactly one of the two bits set after a step.
                if (word(S1_REDRAW) & 3) {
                    if (st.redraw()) return DONE;
                    set_bits(S1_REDRAW, right ? 1 : 2, false);
                }
                const uint32_t list = word(S1_ACTIVE), count = psp_read32(list + EL_COUNT);
                int32_t pos = (int32_t)psp_read32(list + EL_POS);
                int32_t ring = (int32_t)word(S1_RING);
                // Both indices wrap: with 5 entries, right from 4 gives 0 and left from 0 gives 4.
                // The ring index runs from 0 to 9 whatever the list length, so it is not the
                // position.
                if (right) {
                    pos = (uint32_t)(pos + 1) < count ? pos + 1 : 0;
                    ring = ring + 1 == 10 ? 0 : ring + 1;
                } else {
                    pos = pos - 1 < 0 ? (int32_t)count - 1 : pos - 1;
                    ring = ring - 1 < 0 ? 9 : ring - 1;
                }
                psp_write32(list + EL_POS, (uint32_t)pos);
                psp_write32(screen() + S1_RING, (uint32_t)ring);
                psp_set_args8(screen(), right ? 1u : 0xFFFFFFFFu);
                if (psp_call_fn_next(psp_func_000488FC, st.s)) return DONE;
                set_bits(S1_REDRAW, right ? 2 : 1, true);
                // Left sets bit 1 with no delay, so its redraw comes at the end of this same
                // frame. Right sets bit 2 with a delay of 1: its redraw waits until cue 2 is no
                // longer pending, lets one frame pass and comes in the next.
                psp_write32(screen() + S1_DELAY, right ? 1 : 0);
                if (st.cue(1003)) return DONE;
                if (two && page_busy()) {
                    psp_write32(screen() + S1_DEFERRED, 1);
                    psp_write32(page() + ui_windows::menu_page::STOP_LOADING, 1);
                }
            }
        }
        if (!stepped && !multi && (repeat & (PAD_L | PAD_R))) {
            const uint32_t e = current();
            if (e == 0) {
                m1_guard(M1_GUARD_NO_ENTRY, "a variant step on an empty list");
            } else {
                const int32_t n = (int8_t)psp_read8(e + ME_VARIANTS);
                int32_t v = (int8_t)psp_read8(e + ME_VARIANT);
                // With fewer than two variants nothing changes and no cue sounds. With n = 3, L
                // from 0 gives 2 and R from 2 gives 0, and L wins if both are set.
                if (n >= 2) {
                    if (repeat & PAD_L) v = v - 1 < 0 ? n - 1 : v - 1;
                    else v = v + 1 >= n ? 0 : v + 1;
                    psp_write8(e + ME_VARIANT, (uint32_t)v);
                    if (two && page_busy()) {
                        psp_write32(screen() + S1_DEFERRED, 1);
                        psp_write32(page() + ui_windows::menu_page::STOP_LOADING, 1);
                    } else if (st.redraw()) {
                        return DONE;
                    }
                    if (st.cue(1005)) return DONE;
                }
            }
        }
        if (!multi) {
            bool yes = false;
            if (st.busy(3, &yes)) return DONE;
            uint32_t part = 0;
            if (yes) {
                psp_set_args8(lm(), word(S1_TEXT_BOX), 4);
                if (psp_call_next(ui_layers::OBJECT_PART_ENTRY, st.s)) return DONE;
                part = psp_v0();
            }
            if (part != 0) {
                for (uint32_t at : {S1_BOX_W, S1_BOX_H}) {
                    // Both passes fill the same record: the first takes the float at +20 as the
                    // width, the second the one at +24 as the height. They are stored before
                    // READ_BOX below is given the same record.
                    psp_set_args8(lm(), sp() + kRecord, part);
                    if (psp_call_next(ui_layers::PART_PLACEMENT, st.s)) return DONE;
                    const float f = psp_read_f32(sp() + kRecord + (at == S1_BOX_W ? 20 : 24));
                    psp_write32(screen() + at, psp_trunc_w_s(f));
                }
                static constexpr struct { uint32_t to, from, n; } kCopies[3] = {
                    {S1_BASE_POS, 0, 3}, {S1_PAIR1, 6, 2}, {S1_PAIR2, 8, 2}};
                for (const auto& c : kCopies) {
                    psp_set_args8(word(S1_TEXT), sp() + kRecord);
                    if (psp_call_next(ui_text::READ_BOX, st.s)) return DONE;
                    for (uint32_t k = 0; k < c.n; ++k)
                        psp_write32(screen() + c.to + 4 * k, psp_read32(sp() + kRecord + 4 * (c.from + k)));
                }
            }
            // The lockout leaves the held word alone, so this call repeats in each frame that gets
            // here with the key down. Down wins over Up.
            if (held & (PAD_DOWN | PAD_UP)) {
                psp_set_args8(screen(), (held & PAD_DOWN) ? 1 : 0);
                if (psp_call_fn_next(psp_func_00048984, st.s)) return DONE;
            }
        }
    }
    if (word(S1_REDRAW) & 2) {
        bool yes = false;
        if (st.busy(2, &yes)) return DONE;
        if (!yes) {
            if ((int32_t)word(S1_DELAY) > 0) {
                psp_write32(screen() + S1_DELAY, word(S1_DELAY) - 1);
            } else {
                if (st.redraw()) return DONE;
                set_bits(S1_REDRAW, 2, false);
            }
        }
    }
    if (word(S1_REDRAW) & 1) {
        if ((int32_t)word(S1_DELAY) >= 1) {
            psp_write32(screen() + S1_DELAY, word(S1_DELAY) - 1);
        } else {
            if (st.redraw()) return DONE;
            set_bits(S1_REDRAW, 1, false);
        }
    }
    return RETURN;
}

// One frame outside the pieces; says where the routine goes on.
Next frame(Step& st) {
    uint32_t* r = psp_cpu.gpr;
    if (lm() == 0) return RETURN;
    bool yes = false;
    switch (word(ui_screens::menu_screen::STEP)) {
        // A check that still reports work ends the frame, and the next frame starts again from the
        // first one. The build therefore needs all five to report 0 in one frame.
        case LOADING: {
            psp_set_args8(lm());
            if (psp_call_next(ui_layers::LOADING, st.s)) return DONE;
            if (psp_v0() != 0) return RETURN;
            for (uint32_t loading : {ui_list_sources::SOURCE1_LOADING, ui_list_sources::SOURCE2_LOADING,
                                     ui_list_sources::SOURCE3_LOADING}) {
                psp_set_args8(page());
                if (psp_call_next(loading, st.s)) return DONE;
                if (psp_v0() != 0) return RETURN;
            }
            psp_set_args8(audio_sound::globals::VOICE_PLAYER);
            if (psp_call_next(audio_sound::UPDATE_BANKS, st.s)) return DONE;
            if (psp_v0() != 0) return RETURN;
            psp_set_args8(screen());
            if (psp_call_fn_next(psp_func_000495E4, st.s) || st.redraw()) return DONE;
            psp_write16(screen() + ui_screens::menu_screen::SETTLE, 3);
            return st.advance() ? DONE : RETURN;
        }
        case SETTLE:
            // The counter starts at 3, so the first three frames leave 2, 1 and 0, and the fourth
            // reaches -1 and sets the flow key to 0. The steps after this block run in a later
            // frame, once the key reads 0.
            if (psp_read32(lm() + ui_layers::ui_layer_manager::FLOW_KEY) != 0) {
                const int16_t left = (int16_t)(psp_read16(screen() + ui_screens::menu_screen::SETTLE) - 1);
                psp_write16(screen() + ui_screens::menu_screen::SETTLE, (uint16_t)left);
                if (left < 0) {
                    psp_set_args8(lm(), 0);
                    if (psp_call_next(ui_layers::SET_FLOW_KEY, st.s)) return DONE;
                }
                return RETURN;
            }
            if (st.busy(0, &yes)) return DONE;
            if (yes) return RETURN;
            psp_set_args8(screen());
            if (psp_call_fn_next(psp_func_000482DC, st.s)) return DONE;
            return st.advance() ? DONE : RETURN;
        case ACTIVE:
            return input(st);
        case CONFIRMED:
        case CANCELLED: {
            const bool confirmed = word(ui_screens::menu_screen::STEP) == CONFIRMED;
            // CURRENT_SETTLED is given no object, so the root has to be focused before it, again
            // in each waiting frame. After that the exit also waits until no voice is sounding.
            psp_set_args8(lm(), word(S1_ROOT));
            if (psp_call_next(ui_layers::FOCUS, st.s)) return DONE;
            psp_set_args8(lm());
            if (psp_call_next(ui_layers::CURRENT_SETTLED, st.s)) return DONE;
            if (psp_v0() == 0) return RETURN;
            psp_set_args8(audio_sound::globals::VOICE_PLAYER);
            if (psp_call_next(audio_sound::ANY_VOICE_SOUNDING, st.s)) return DONE;
            if (psp_v0() != 0) return RETURN;
            if (confirmed) {
                psp_set_args8(screen(), 0);
                if (psp_call_fn_next(psp_func_00047F18, st.s)) return DONE;
                psp_set_args8(screen());
                if (psp_call_fn_next(psp_func_0004822C, st.s)) return DONE;
            } else {
                if ((int32_t)word(S1_MODE) == MODE_SCRIPT) psp_write32(data_progress::globals::SCRIPT_VAR_84, 0);
                // Cancelling returns what the picks cost by restoring the saved balance as a
                // whole; the entries are not un-picked one by one.
                psp_write32(data_progress::globals::SCRIPT_VAR_73, word(S1_SAVED_BALANCE));
            }
            // The state is stored while the screen still exists, and the exit code below comes
            // from the local, as STEP no longer tells confirm from cancel.
            if (st.state(FINISHED)) return DONE;
            // The exit destroys the screen: nothing of it is read afterwards.
            psp_set_args8(page(), confirmed ? 1 : 2, 0);
            (void)r;
            return psp_call_next(ui_screens::SCREEN_EXIT, st.s) ? DONE : RETURN;
        }
        default:
            return RETURN;
    }
}

} // namespace

// The loop moves between pieces by changing entry. A piece entered by its own address needs the
// 144-byte frame already open and the screen in s0, because the kUpdate case alone sets these up.
// The default case is the return block.
void psp_body_0004A1CC(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    for (;;) {
        switch (entry) {
        case kUpdate: {
            r[PSP_SP] -= kFrame;
            for (int i = 0; i < 8; ++i) psp_write32(sp() + kSaveS + 4 * (uint32_t)i, r[PSP_S0 + i]);
            psp_write32(sp() + kSaveFp, r[PSP_FP]);
            psp_write32(sp() + kSaveRa, r[PSP_RA]);
            r[PSP_S0] = r[PSP_A0];
            Step st;
            const Next next = frame(st);
            // An unwind leaves the stack frame as it stands; just the return block restores the
            // registers and sp.
            if (next == DONE) return;
            entry = next == TOGGLED ? kToggled : next == CONFIRM ? kConfirm : kReturn;
            break;
        }
        case kToggled: {
            // s0 the screen, after a pick or un-pick of the current entry.
            const uint32_t e = current();
            const uint32_t picked = e != 0 && (psp_read32(e + ME_MARKS) & MARK_PICKED) ? 1 : 0;
            psp_set_args8(lm(), word(S1_PICK_MARK));
            if (psp_call_site(ui_layers::FOCUS, kToggled, 1)) return;
            psp_set_args8(lm(), picked, 1, 0, 1);
            if (psp_call_site(ui_layers::RESTART_CURRENT_FRAME_GROUP, kToggled, 2)) return;
            entry = kCue;
            break;
        }
        case kConfirm: {
            // s0 the screen, Circle outside mode 1.
            Step st;
            // Step starts with kUpdate as its base, so this piece has to put in its own address
            // before the first call.
            st.s.fn = kConfirm;
            if (st.restart(S1_SLOT3, 0) || st.restart(S1_STEP_SLOT3, 0) || st.restart(S1_CURSOR_A, 1) ||
                st.state(CONFIRMED))
                return;
            entry = kCue;
            break;
        }
        case kCue:
            psp_set_args8(0, 1001);
            if (psp_call_site(audio_sound::PLAY_SYSTEM_SOUND, kCue, 1)) return;
            entry = kReturn;
            break;
        // Reached by kReturn and by entry values without a case. It undoes the register saves and
        // the sp change made under kUpdate.
        default: {
            for (int i = 0; i < 8; ++i) r[PSP_S0 + i] = psp_read32(sp() + kSaveS + 4 * (uint32_t)i);
            r[PSP_FP] = psp_read32(sp() + kSaveFp);
            r[PSP_RA] = psp_read32(sp() + kSaveRa);
            r[PSP_SP] += kFrame;
            psp_return();
            return;
        }
        }
    }
}

#define M1_UPDATE_STUB(a) void psp_func_##a() { psp_body_0004A1CC(0x##a); }
M1_UPDATE_FUNCS(M1_UPDATE_STUB)
#undef M1_UPDATE_STUB
