// The message window's per-frame update: the build once its graphics have
// loaded, then the display states (opening, opened, active with the reading
// or the choice step, read, closing). Every running frame ends in the
// portrait pass, which leaves through the layer update rule and the
// update's epilogue.
#include "guest/ui/windows/windows.h"
#include "guest/audio/sound/exports.h"
#include "guest/inline/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/text/exports.h"

MW_UPDATE_PIECES(MW_PIECE)

namespace {

constexpr uint32_t fn = 0x3EDD8;

uint32_t style_record(uint32_t w, uint32_t s) { return w + MW_STYLES + STYLE_SIZE * s; }

// Focuses a node; a node of 0 is refused. False when the focus was skipped.
bool focus(uint32_t w, uint32_t node, uint32_t site, bool* unwind) {
    *unwind = false;
    if (node == 0) {
        mw_guard(MW_GUARD_MISSING, "window element without a node");
        return false;
    }
    psp_set_arg_list({w, node, 0, 0, 0, 0});
    *unwind = psp_call_site(ui_layers::FOCUS, fn, site);
    return !*unwind;
}
// Focuses a node and switches it on or off.
bool focus_switch(uint32_t w, uint32_t node, uint32_t on, uint32_t site) {
    bool unwind = false;
    if (focus(w, node, site, &unwind)) {
        return psp_call_site(ui_layers::SET_CURRENT_SHOWN, fn, site + 1, {w, on, 0, 0, 0, 0});
    }
    return unwind;
}
bool restart(uint32_t w, uint32_t id, uint32_t flag, uint32_t site) {
    return psp_call_site(ui_layers::RESTART_ELEMENT, fn, site, {w, psp_s16(id), flag, 0, 0, 0});
}
bool settled(uint32_t w, uint32_t id, uint32_t site, bool* unwind) {
    psp_set_arg_list({w, psp_s16(id), 0, 0, 0, 0});
    *unwind = psp_call_site(ui_layers::ELEMENT_SETTLED, fn, site);
    return !*unwind && psp_v0() != 0;
}
bool anchor(uint32_t w, uint32_t site) {
    return psp_call_fn_site(psp_func_0003EBF4, fn, site, {w, 0, 0, 0, 0, 0});
}
bool step_advance(uint32_t w, uint32_t level, uint32_t site) {
    return psp_call_site(inlined::STEP2_ADVANCE, fn, site, {w + MW_DISPLAY, level, 0, 0, 0, 0});
}
bool step_set(uint32_t w, uint32_t level, uint32_t value, uint32_t site) {
    return psp_call_site(inlined::STEP2_SET, fn, site, {w + MW_DISPLAY, level, value, 0, 0, 0});
}
bool cue(uint32_t id, uint32_t site) {
    return psp_call_site(audio_sound::PLAY_SYSTEM_SOUND, fn, site, {MW_BGM, id, 0, 0, 0, 0});
}

// A button's element of one pair (appear, normal, decided) for its own
// highlight flag.
uint32_t button_id(uint32_t b, uint32_t pair) {
    return psp_read16(b + pair + 2 * psp_read32(b + CB_HIGHLIGHT));
}
// Both buttons to an element of `pair`, each restarted with flag 0.
bool buttons_to(uint32_t b0, uint32_t b1, uint32_t pair, uint32_t site) {
    for (uint32_t b : {b0, b1}) {
        psp_write16(b + CB_SHOWN, button_id(b, pair));
        if (restart(psp_cpu.gpr[PSP_S4], psp_read16(b + CB_SHOWN), 0, site)) return true;
        ++site;
    }
    return false;
}

// The build, once loading has finished. True when it returned (or unwound)
// before the end.
bool build(uint32_t w, uint32_t sp, bool* unwind) {
    *unwind = false;
    psp_set_arg_list({w, 0, 0, 0, 0, 0});
    if ((*unwind = psp_call_site(ui_layers::LOADING, fn, 1))) return true;
    if (psp_v0() != 0) return true;
    psp_set_arg_list({MW_RESOURCE_CACHE, 0, 0, 0, 0, 0});
    if ((*unwind = psp_call_site(ui_dialogs::CACHE_LOADING, fn, 2))) return true;
    if (psp_v0() != 0) return true;
    psp_set_arg_list({w, 0, MW_NAME_BASE, 0, 1, 0});
    if ((*unwind = psp_call_site(ui_layers::CREATE_IN_LAYER, fn, 3))) return true;
    psp_write32(w + MW_BASE_NODE, psp_v0());
    static constexpr uint32_t bindings[6][3] = {{0x00, 0x0B, 0}, {0x01, 0x0C, 1}, {0x0D, 0x0D, 0},
                                                {0x0E, 0x0E, 1}, {0x1A, 0x0F, 0}, {0x1B, 0x10, 1}};
    for (const auto& b : bindings) {
        psp_set_arg_list({w, b[0], b[1], b[2], 1, 0});
        if ((*unwind = psp_call_site(ui_layers::BIND_ELEMENT, fn, 4))) return true;
    }
    static constexpr uint32_t frame_names[3] = {MW_NAME_FRAME0, MW_NAME_FRAME1, MW_NAME_FRAME2};
    for (uint32_t k = 0; k < 3; ++k) {
        psp_write16(style_record(w, k) + WS_OPEN, 0x0D * k);
        psp_write16(style_record(w, k) + WS_IDLE, 0x0D * k + 1);
    }
    for (uint32_t k = 0; k < 3; ++k) {
        psp_set_arg_list({w, 0x28 + k, frame_names[k], 0, 0, 0});
        if ((*unwind = psp_call_site(ui_layers::CREATE_ATTACHED, fn, 5))) return true;
        psp_write32(style_record(w, k) + WS_FRAME, psp_v0());
    }
    for (uint32_t k = 0; k < 3; ++k) {
        if (focus(w, psp_read32(style_record(w, k) + WS_FRAME), 6, unwind)) {
            psp_set_arg_list({w, 1, 0, 1, 0, 0});
            if ((*unwind = psp_call_site(ui_layers::RESTART_CURRENT, fn, 7))) return true;
        } else if (*unwind) {
            return true;
        }
    }
    // The choice buttons: the first ids from the frame's table.
    psp_write16(sp + UF_FIRST_IDS + 0, 0x03);
    psp_write16(sp + UF_FIRST_IDS + 2, 0x10);
    psp_write16(sp + UF_FIRST_IDS + 4, 0x1D);
    psp_write16(sp + UF_FIRST_IDS + 6, 0);
    static constexpr uint32_t animations[5][2] = {{1, 0}, {2, 1}, {3, 1}, {5, 0}, {4, 0}};
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t rec = style_record(w, k);
        if (focus(w, psp_read32(rec + WS_FRAME), 8, unwind)) {
            psp_set_arg_list({w, 0x14, MW_NAME_BUTTON, 2 * k, 0, 0});
            if ((*unwind = psp_call_site(ui_layers::CREATE_ATTACHED, fn, 9))) return true;
            psp_write32(rec + WS_BUTTONS + CB_NODE, psp_v0());
            psp_set_arg_list({w, 0x15, MW_NAME_BUTTON, 2 * k + 1, 0, 0});
            if ((*unwind = psp_call_site(ui_layers::CREATE_ATTACHED, fn, 10))) return true;
            psp_write32(rec + WS_BUTTONS + BUTTON_SIZE + CB_NODE, psp_v0());
            psp_set_arg_list({w, 0, 0, 1, 0, 0});
            if ((*unwind = psp_call_site(ui_layers::RESTART_CURRENT, fn, 11))) return true;
        } else if (*unwind) {
            return true;
        }
        psp_write32(rec + WS_BUTTONS + CB_HIGHLIGHT, 1);
        psp_write32(rec + WS_BUTTONS + BUTTON_SIZE + CB_HIGHLIGHT, 0);
        for (uint32_t b = 0; b < 2; ++b) {
            const uint32_t button = rec + WS_BUTTONS + BUTTON_SIZE * b;
            const uint32_t first = psp_read16(sp + UF_FIRST_IDS + 2 * k) + 5 * b;
            if (!focus(w, psp_read32(button + CB_NODE), 12, unwind)) {
                if (*unwind) return true;
                continue;
            }
            static constexpr uint32_t ids[6] = {0, 0, 1, 2, 3, 4};
            for (uint32_t j = 0; j < 6; ++j) psp_write16(button + CB_APPEAR + 2 * j, first + ids[j]);
            for (uint32_t j = 0; j < 5; ++j) {
                psp_set_arg_list({w, first + j, animations[j][0], animations[j][1], 0, 0});
                if ((*unwind = psp_call_site(ui_layers::BIND_ELEMENT, fn, 13))) return true;
            }
        }
    }
    // The text items.
    static constexpr uint32_t records[4] = {MW_TEXT_RECORD_A, MW_TEXT_RECORD_B, MW_TEXT_RECORD_A,
                                            MW_TEXT_RECORD_A};
    static constexpr uint32_t colours[4] = {0xFFFFFFFF, 0xFFD6225F, 0xFFA7D5D3, 0xFFA7D5D3};
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t item = w + MW_ITEMS + ITEM_SIZE * k;
        psp_write32(item + TI_RECORD, psp_read32(records[k]));
        psp_write32(item + TI_RESOURCE, psp_read32(MW_TEXT_RESOURCE));
        psp_write32(item + TI_OBJECT, psp_read32(w + MW_WINDOW_KEY) + 0x0D + 2 * k);
        psp_write32(item + TI_COLOUR, colours[k]);
    }
    for (uint32_t i = 0; i < PORTRAITS; ++i) {
        psp_set_arg_list({w, 1, MW_NAME_PORTRAITS + 16 * i, 0, 1, 0});
        if ((*unwind = psp_call_site(ui_layers::CREATE_IN_LAYER, fn, 14))) return true;
        psp_write32(w + MW_PORTRAIT_NODES + 4 * i, psp_v0());
        psp_set_arg_list({w, PORTRAIT_FIRST_ID + i, 0, 1, 0, 0});
        if ((*unwind = psp_call_site(ui_layers::BIND_ELEMENT_BY_INDEX, fn, 15))) return true;
        psp_preempt_check();
    }
    psp_write16(w + MW_INDEX_A, 0);
    psp_write16(w + MW_INDEX_B, 1);
    psp_write16(w + MW_ACTIVE_A, PORTRAIT_FIRST_ID);
    psp_write16(w + MW_ACTIVE_B, PORTRAIT_FIRST_ID + 1);
    psp_set_arg_list({w + MW_PHASE, 0, 0, 0, 0, 0});
    if ((*unwind = psp_call_site(inlined::STEP1_ADVANCE, fn, 16))) return true;
    return false;
}

// The choice step of the active state. True on unwind.
bool choice_step(uint32_t w, uint32_t sp) {
    psp_cpu.gpr[PSP_S1] = 1;
    const uint32_t s = psp_read32(w + MW_STYLE);
    if (s >= 3) {
        mw_guard(MW_GUARD_STYLE, "choice step in a frame style outside 0..2");
        return false;
    }
    const uint32_t rec = style_record(w, s);
    const uint32_t b0 = rec + WS_BUTTONS, b1 = b0 + BUTTON_SIZE;
    const uint32_t pressed = psp_read32(sp + UF_PRESSED);
    bool unwind = false;
    switch (psp_read32(w + MW_CHOICE_STATE)) {
    case 0: {
        if (!(pressed & PAD_CIRCLE)) {
            if (psp_call_site(ui_text::REVEALING, fn, 40, {psp_read32(w + MW_MESSAGE), 0, 0, 0, 0, 0})) return true;
            if (psp_v0() == 1) return false;
        }
        if (focus_switch(w, psp_read32(b0 + CB_NODE), 1, 41)) return true;
        if (focus_switch(w, psp_read32(b1 + CB_NODE), 1, 43)) return true;
        if (buttons_to(b0, b1, CB_APPEAR, 45)) return true;
        if (psp_call_site(ui_text::REVEALING, fn, 47, {psp_read32(w + MW_MESSAGE), 0, 0, 0, 0, 0})) return true;
        if (psp_v0() == 1 && psp_call_site(ui_text::REQUEST_ADVANCE, fn, 48,
                                           {psp_read32(w + MW_MESSAGE), 0, 0, 0, 0, 0}))
            return true;
        return step_advance(w, 1, 49);
    }
    case 1:
        if (!settled(w, psp_read16(b0 + CB_SHOWN), 50, &unwind)) return unwind;
        if (!settled(w, psp_read16(b1 + CB_SHOWN), 51, &unwind)) return unwind;
        if (buttons_to(b0, b1, CB_NORMAL, 52)) return true;
        return step_advance(w, 1, 54);
    case 2:
        if (pressed & PAD_CIRCLE) {
            if (cue(MW_CUE_CONFIRM, 55)) return true;
            if (buttons_to(b0, b1, CB_DECIDED, 56)) return true;
            return step_advance(w, 1, 58);
        }
        if (pressed & PAD_CROSS) {
            psp_write32(w + MW_CHOICE, 3);
            if (cue(MW_CUE_CANCEL, 59)) return true;
            if (buttons_to(b0, b1, CB_DECIDED, 60)) return true;
            return step_advance(w, 1, 62);
        }
        if (pressed & (PAD_LEFT | PAD_RIGHT)) {
            const uint32_t choice = (pressed & PAD_LEFT) ? 1 : 2;
            if (psp_read32(w + MW_CHOICE) == choice) return false;
            psp_write32(w + MW_CHOICE, choice);
            if (cue(MW_CUE_MOVE, choice == 1 ? 63 : 64)) return true;
            psp_write32(b0 + CB_HIGHLIGHT, choice == 1 ? 1 : 0);
            psp_write32(b1 + CB_HIGHLIGHT, choice == 1 ? 0 : 1);
            return buttons_to(b0, b1, CB_NORMAL, choice == 1 ? 65 : 67);
        }
        return false;
    case 3:
        if (!settled(w, psp_read16(b0 + CB_SHOWN), 69, &unwind)) return unwind;
        if (!settled(w, psp_read16(b1 + CB_SHOWN), 70, &unwind)) return unwind;
        if (psp_call_site(inlined::SET_FLAGS32, fn, 71, {w + MW_FLAGS, MW_CHOICE_MODE, 0, 0, 0, 0})) return true;
        if (focus_switch(w, psp_read32(b0 + CB_NODE), 0, 72)) return true;
        if (focus_switch(w, psp_read32(b1 + CB_NODE), 0, 74)) return true;
        psp_write16(w + MW_WAIT_ELEMENT, psp_read16(rec + WS_OPEN));
        if (restart(w, psp_read16(w + MW_WAIT_ELEMENT), 1, 76)) return true;
        psp_write32(MW_RESULT_WORD, psp_read32(w + MW_CHOICE));
        if (step_set(w, 1, 0, 77)) return true;
        return step_set(w, 0, 5, 78);
    default:
        return false;
    }
}

// The display-state step of the running phase. True on unwind.
bool display_step(uint32_t w, uint32_t sp) {
    const uint32_t text = psp_read32(w + MW_MESSAGE);
    if (text == 0) return false;
    const uint32_t s = psp_read32(w + MW_STYLE);
    bool unwind = false;
    switch (psp_read32(w + MW_DISPLAY)) {
    case 1:
        if (anchor(w, 20)) return true;
        if (!settled(w, psp_read16(w + MW_WAIT_ELEMENT), 21, &unwind)) return unwind;
        if (psp_call_site(ui_text::START_REVEAL, fn, 22, {psp_read32(w + MW_MESSAGE), 0, 0, 0, 0, 0})) return true;
        psp_write16(w + MW_WAIT_ELEMENT, psp_read16(style_record(w, s) + WS_IDLE));
        if (restart(w, psp_read16(w + MW_WAIT_ELEMENT), 1, 23)) return true;
        return step_advance(w, 0, 24);
    case 2: {
        if (anchor(w, 25)) return true;
        const uint32_t old = psp_read32(w + MW_OLD_FRAME);
        if (old != 0 && focus_switch(w, old, 0, 26)) return true;
        if (focus(w, psp_read32(style_record(w, s) + WS_FRAME), 28, &unwind)) {
            if (psp_call_site(ui_layers::RESTART_CURRENT, fn, 29, {w, 1, 0, 1, 0, 0})) return true;
        } else if (unwind) {
            return true;
        }
        return step_advance(w, 0, 30);
    }
    case 3:
        psp_set_arg_list({sp + UF_PRESSED, psp_read32(MW_PAD_PRESSED), 0, 0, 0, 0});
        if (psp_call_site(inlined::STORE_WORD, fn, 31)) return true;
        if (anchor(w, 32)) return true;
        if (psp_read32(w + MW_FLAGS) & MW_CHOICE_MODE) return choice_step(w, sp);
        psp_write32(sp + UF_REPEAT, psp_read32(MW_PAD_REPEAT));
        if (!(psp_read32(sp + UF_PRESSED) & PAD_CIRCLE) && !(psp_read32(sp + UF_REPEAT) & PAD_CROSS))
            return false;
        if (psp_call_site(ui_text::ON_LAST_PAGE, fn, 33, {psp_read32(w + MW_MESSAGE), 0, 0, 0, 0, 0})) return true;
        if (psp_v0() == 0) return psp_call_site(ui_text::REQUEST_ADVANCE, fn, 34,
                                                {psp_read32(w + MW_MESSAGE), 0, 0, 0, 0, 0});
        if (psp_call_site(ui_text::REVEALING, fn, 35, {psp_read32(w + MW_MESSAGE), 0, 0, 0, 0, 0})) return true;
        if (psp_v0() == 1) return psp_call_site(ui_text::REQUEST_ADVANCE, fn, 36,
                                                {psp_read32(w + MW_MESSAGE), 0, 0, 0, 0, 0});
        return step_advance(w, 0, 37);
    case 5:
        if (anchor(w, 38)) return true;
        if (!settled(w, psp_read16(w + MW_WAIT_ELEMENT), 39, &unwind)) return unwind;
        return step_set(w, 0, 0, 18);
    default:
        return false;
    }
}

} // namespace

void psp_func_0003EDD8() {
    uint32_t* r = psp_cpu.gpr;
    mw_frame_enter(UF_SIZE, UF_SAVED);
    const uint32_t sp = r[PSP_SP];
    r[PSP_S4] = r[PSP_A0];
    const uint32_t w = r[PSP_S4];
    psp_write32(sp + UF_ACTIVITY, 0);
    const int32_t phase = (int32_t)psp_read32(w + MW_PHASE);
    if (phase == 0) { psp_func_00040350(); return; }
    if (phase == 1) {
        bool unwind = false;
        if (build(w, sp, &unwind)) {
            if (unwind) return;
            psp_func_00040350();
            return;
        }
        r[PSP_A0] = psp_read32(w + MW_FLAGS);
        psp_func_000402F8();
        return;
    }
    if (phase < 0 || phase > 3) {
        r[PSP_A0] = psp_read32(w + MW_FLAGS);
        psp_func_000402F8();
        return;
    }
    if (phase == 2) {
        if (psp_call_site(ui_layers::SET_FLOW_KEY, fn, 17, {w, 0, 0, 0, 0, 0})) return;
        if (psp_call_site(inlined::STEP1_ADVANCE, fn, 19, {w + MW_PHASE, 0, 0, 0, 0, 0})) return;
    }
    if (display_step(w, sp)) return;
    // Into the portrait pass with its loop registers.
    r[PSP_S1] = 0;
    r[PSP_S0] = w;
    r[PSP_S2] = w;
    r[PSP_S3] = MW_HEIGHTS;
    r[PSP_FP] = ~0x20u;
    r[PSP_S7] = ~0x40u;
    r[PSP_S6] = ~0x80u;
    r[PSP_S5] = ~0x100u;
    psp_func_0003FFDC();
}
