// The per-frame update and the two input handlers: the bundle wait and the
// set-up, the four-frame delay, one handler call per frame by view mode,
// and the closing wait that ends the screen with exit code 1. A wheel move
// blocks input for the 18 frames of its scroll; the scroll steps are the
// handlers' closing parts and run in their frame (s0 the screen, a0
// `scrolling`).
#include "guest/menus/screen7/screen7.h"
#include "guest/data/progress/exports.h"
#include "guest/inline/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

using namespace screen7;

namespace {

// Drives the screen from a step value and, during input, from one handler shared by both view
// modes; a Mode row supplies the slot ids and the functions that differ. The handler builds a
// guest frame and its closing functions take it down: it passes to a scroll step or straight to
// the epilogue, and the scroll step ends in the epilogue too. Every path that does not unwind must
// therefore reach an epilogue once. The parts share the cursor, the scroll counters and the view
// mode through the screen object, whose address stays in s0.
struct Mode {
    uint32_t fn;
    uint32_t first, second;   // slot_ids index handed to the page's slot record 0
    psp_fn scroll;            // loads `scrolling` and runs the scroll step
    psp_fn epilogue;
};
// Row 0 serves view mode 0; the update picks row 1 for any other value.
constexpr Mode kModes[2] = {
    {MODE0, 2, 1, psp_func_0005D070, psp_func_0005D0C0},
    {MODE1, 5, 4, psp_at_0005D3F0, psp_func_0005D500},
};

// The ids are packed 16-bit values, so index 3 reads SLOT_IDS + 6.
uint32_t slot_id(uint32_t obj, uint32_t k) { return psp_s16(psp_read16(obj + SLOT_IDS + 2 * k)); }
bool restart(PspCallSites& c, uint32_t obj, uint32_t k) {
    psp_set_args6(psp_read32(obj + ui_screens::menu_screen::LAYERS), slot_id(obj, k), 0);
    return psp_call_next(ui_layers::RESTART_ELEMENT, c);
}
bool hints(PspCallSites& c, uint32_t obj, uint32_t show) {
    psp_set_args6(obj, show);
    return psp_call_fn_next(psp_func_0005CCD4, c);
}

void handler(const Mode& m, uint32_t mode) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_A0];
    psp_frame_enter(MID_FRAME, 3, MID_SAVE, MID_RA);
    r[PSP_S0] = obj;
    PspCallSites c{m.fn};
    // Local copies, so that they can be cleared below without changing the pad state itself.
    uint32_t repeat = psp_read32(sys::globals::PAD_REPEAT), pressed = psp_read32(sys::globals::PAD_PRESSED);
    const uint32_t page = psp_read32(obj + ui_screens::menu_screen::PAGE);
    psp_set_args6(page, 0);
    if (psp_call_next(ui_windows::CUE_PENDING, c)) return;
    bool blocked = psp_v0() != 0;
    if (!blocked) {
        psp_set_args6(page, 0);
        if (psp_call_next(ui_windows::DYNAMIC_CUE_PENDING, c)) return;
        blocked = psp_v0() != 0 || psp_read32(obj + SCROLLING) != 0;
    }
    // Clearing both masks makes every button test fail, yet the code still falls through to the
    // bottom, where a running scroll gets its step.
    if (blocked) repeat = pressed = 0;

    if (pressed & (PAD_CIRCLE | PAD_CROSS)) {
        // Circle wins when both buttons are pressed in the same frame.
        if (pressed & PAD_CIRCLE) {
            const uint32_t cursor = psp_read32(obj + CURSOR);
            // Each cursor position has its own progress flag. If it is clear the press does
            // nothing: no confirm cue, no stored choice, no closing.
            psp_set_args6(data_progress::globals::PROGRESS_MODEL, (FIRST_FLAG + cursor) & 0xFFFF);
            if (psp_call_next(data_progress::TEST_FLAG, c)) return;
            if (psp_v0() == 0) {
                m.epilogue();
                return;
            }
            if (cue(c, CUE_CONFIRM)) return;
            // Only a confirm stores the cursor; a cancel closes the screen and leaves this word as
            // it was.
            psp_write32(data_progress::globals::SCRIPT_VAR_210, psp_read32(obj + CURSOR));
        } else {
            if (cue(c, CUE_CANCEL)) return;
        }
        if (mode == 0) {
            if (restart(c, obj, 3)) return;
            if (focus(c, obj, psp_read32(obj + PART12))) return;
            if (priority(c, obj, 30)) return;
            if (display(c, obj, 0, 0, 1)) return;
        } else {
            if (restart(c, obj, 6)) return;
        }
        // Must be set before the closing step, which counts this same field down.
        psp_write16(obj + COUNTDOWN, 2);
        psp_set_args6(obj + STEPS, 0, ST_CLOSING);
        if (psp_call_next(inlined::STEP2_SET, c)) return;
        m.epilogue();
        return;
    }
    if (pressed & PAD_TRIANGLE) {
        if (mode == 0) {
            if (restart(c, obj, 4)) return;
            if (cue(c, CUE_MODE)) return;
            psp_set_args6(obj);
            if (psp_call_fn_next(psp_func_0005C420, c)) return;
            // Takes effect on the next update, which chooses the handler from this field; the
            // current frame still ends through the old mode's epilogue.
            psp_write32(obj + VIEW_MODE, 1);
            psp_write32(obj + IDLE_FRAMES, 0);
            if (hints(c, obj, 1)) return;
        } else {
            if (restart(c, obj, 1)) return;
            if (cue(c, CUE_MODE)) return;
            psp_set_args6(obj);
            if (psp_call_fn_next(psp_func_0005D0D8, c)) return;
            psp_write32(obj + VIEW_MODE, 0);
        }
        m.epilogue();
        return;
    }
    // Uses the repeat mask, so a held direction keeps moving. If both directions are down, back
    // wins.
    const bool back = (repeat & (PAD_UP | PAD_RIGHT)) != 0;
    if (back || (repeat & (PAD_DOWN | PAD_LEFT))) {
        const int32_t cursor = (int32_t)psp_read32(obj + CURSOR);
        int32_t moved = back ? cursor - 1 : cursor + 1;
        // Signed arithmetic matters here: back from 0 gives -1, which becomes 15, and forward
        // wraps to 0 on reaching ENTRIES.
        if (back && moved < 0) moved = 15;
        if (!back && moved >= (int32_t)ENTRIES) moved = 0;
        psp_write32(obj + CURSOR, (uint32_t)moved);
        psp_set_args6(page, 0, slot_id(obj, m.first), back ? 0 : 1, slot_id(obj, m.second), 0);
        if (psp_call_next(ui_windows::START_CUE, c)) return;
        if (cue(c, CUE_CURSOR)) return;
        // The scroll step already runs in this frame. Forward, 1 drops to 0 now and the refresh
        // comes on the second frame. Back, 17 reaches 0 just in time for the refresh on frame 18,
        // the last one; a larger delay would miss it, because the scroll would be over.
        psp_write16(obj + REFRESH_DELAY, back ? 17 : 1);
        psp_write32(obj + SCROLL_FRAMES, 18);
        psp_write32(obj + SCROLLING, 1);
        if (mode == 1) {
            psp_write32(obj + IDLE_FRAMES, 0);
            if (hints(c, obj, 0)) return;
        }
        m.scroll();
        return;
    }
    if (mode == 0) {
        // Can run every frame, since the scroll step goes straight to the epilogue when nothing is
        // scrolling.
        psp_func_0005D070();
        return;
    }
    // Leaving here keeps scroll frames out of the idle count.
    if (psp_read32(obj + SCROLLING) != 0) {
        psp_at_0005D478();
        return;
    }
    const uint32_t idle = psp_read32(obj + IDLE_FRAMES);
    psp_write32(obj + IDLE_FRAMES, idle + 1);
    // Tests the value before the increment, and for equality, so the hints are requested once per
    // idle stretch, on idle frame IDLE_SHOW + 1, while the count runs on.
    if (idle == IDLE_SHOW && hints(c, obj, 1)) return;
    m.epilogue();
}

// The scroll step: a0 = `scrolling`, s0 = the screen, in the handler's frame.
void scroll_step(uint32_t fn, psp_fn epilogue) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_S0];
    // The caller must have loaded a0; zero means no scroll, and only the epilogue runs.
    if (r[PSP_A0] != 0) {
        PspCallSites c{fn};
        // Read as signed: above 0 is still waiting, 0 refreshes now, and below 0 means the refresh
        // is done.
        const int32_t d = (int16_t)psp_read16(obj + REFRESH_DELAY);
        if (d > 0) {
            psp_write16(obj + REFRESH_DELAY, (uint32_t)(d - 1));
        } else if (d == 0) {
            psp_set_args6(obj);
            if (psp_call_fn_next(psp_func_0005C420, c)) return;
            // Reads back as -1, so the refresh is not repeated during the rest of the scroll.
            psp_write16(obj + REFRESH_DELAY, 0xFFFF);
        }
        const int32_t left = (int32_t)psp_read32(obj + SCROLL_FRAMES) - 1;
        psp_write32(obj + SCROLL_FRAMES, (uint32_t)left);
        if (left <= 0) {
            psp_write32(obj + SCROLL_FRAMES, 0);
            // Lets the handler accept input again from the next frame.
            psp_write32(obj + SCROLLING, 0);
        }
    }
    epilogue();
}

// Depends on s0 already holding the screen, so it works only inside a handler's frame.
void load_scrolling() { psp_cpu.gpr[PSP_A0] = psp_read32(psp_cpu.gpr[PSP_S0] + SCROLLING); }

} // namespace

void psp_func_0005CDB0() { handler(kModes[0], 0); }
void psp_func_0005D070() {
    load_scrolling();
    psp_func_0005D074();
}
// Enters past the load, for callers that already have the flag in a0.
void psp_func_0005D074() { scroll_step(MODE0_SCROLL, psp_func_0005D0C0); }
// Takes down the frame the handler built, so the sizes and offsets must be the same in both
// places.
void psp_func_0005D0C0() {
    psp_frame_leave(MID_FRAME, 3, MID_SAVE, MID_RA);
    psp_return();
}

void psp_func_0005D1D0() { psp_body_0005D1D0(MODE1); }
void psp_body_0005D1D0(uint32_t entry) {
    // Only this entry builds a new frame; the two accepted below continue in an existing one, with
    // s0 set.
    if (entry == MODE1) {
        handler(kModes[1], 1);
        return;
    }
    if (entry != MODE1_AFTER_MOVE && entry != MODE1_SCROLLING) psp_unresumable_entry(entry);
    load_scrolling();
    psp_func_0005D4B0();
}
void psp_func_0005D4AC() {
    load_scrolling();
    psp_func_0005D4B0();
}
void psp_func_0005D4B0() { scroll_step(MODE1_SCROLL, psp_func_0005D500); }
void psp_func_0005D500() {
    psp_frame_leave(MID_FRAME, 3, MID_SAVE, MID_RA);
    psp_return();
}

void psp_func_0005D518() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_A0];
    psp_frame_enter(SMALL_FRAME, 1, SMALL_S0, SMALL_RA);
    r[PSP_S0] = obj;
    PspCallSites c{UPDATE};
    const uint32_t ui = psp_read32(obj + ui_screens::menu_screen::LAYERS);
    // Without layers no step runs, and the frame is simply taken down again.
    if (ui != 0) {
        switch (psp_read32(obj + STEPS)) {
        case ST_LOADING:
            psp_set_args6(ui);
            if (psp_call_next(ui_layers::LOADING, c)) return;
            // Still loading: the step stays as it is and is tried again next frame.
            if (psp_v0() != 0) break;
            psp_set_args6(obj);
            if (psp_call_fn_next(psp_func_0005C6E4, c)) return;
            psp_write16(obj + COUNTDOWN, 3);
            psp_set_args6(obj + STEPS, 0);
            if (psp_call_next(inlined::STEP2_ADVANCE, c)) return;
            break;
        case ST_DELAY: {
            // From 3 the frames give 2, 1, 0 and -1; the last is below 0 and moves on.
            const int32_t n = (int16_t)(psp_read16(obj + COUNTDOWN) - 1);
            psp_write16(obj + COUNTDOWN, (uint32_t)n);
            if (n >= 0) break;
            psp_write16(obj + COUNTDOWN, 0);
            psp_set_args6(ui, 0);
            if (psp_call_next(ui_layers::SET_FLOW_KEY, c)) return;
            psp_set_args6(obj + STEPS, 0);
            if (psp_call_next(inlined::STEP2_ADVANCE, c)) return;
            break;
        }
        case ST_INPUT:
            psp_set_args6(obj);
            // The handler builds its own frame inside this one, so the update's s0 and return
            // address are kept apart from it.
            if (psp_call_fn_next(psp_read32(obj + VIEW_MODE) == 0 ? psp_func_0005CDB0 : psp_func_0005D1D0, c)) return;
            break;
        case ST_CLOSING: {
            if (focus(c, obj, psp_read32(obj + BASE_PART))) return;
            psp_set_args6(ui);
            if (psp_call_next(ui_layers::CURRENT_SETTLED, c)) return;
            // Frames in which the base part has not settled do not count.
            if (psp_v0() == 0) break;
            // Tested before the decrement: from 2, settled frames read 2, 1 and 0, and the third
            // one exits.
            const int32_t n = (int16_t)psp_read16(obj + COUNTDOWN);
            psp_write16(obj + COUNTDOWN, (uint32_t)(n - 1));
            if (n > 0) break;
            psp_set_args6(psp_read32(obj + ui_screens::menu_screen::PAGE), 1, 0);
            // Comes last because the screen may not be used after it; what follows only takes down
            // the stack frame.
            if (psp_call_next(ui_screens::SCREEN_EXIT, c)) return;
            break;
        }
        default: break;
        }
    }
    psp_func_0005D654();
}
void psp_func_0005D654() {
    psp_frame_leave(SMALL_FRAME, 1, SMALL_S0, SMALL_RA);
    psp_return();
}
