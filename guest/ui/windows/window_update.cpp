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

// Drives a message window from loading to closing by keeping its progress in guest memory, so one
// call does one frame's work and resumes from the stored step on the next. The load step picks
// waiting, building or running; once running, the display state picks the work, and a pending
// question hands over to a substate of its own. Helpers wrap guest calls and mostly return true
// when the call unwound, in which case callers must return at once without touching the frame.
// focus, settled and build report unwinding through a separate flag, because their result also
// answers another question.
MW_UPDATE_PIECES(MW_PIECE)

namespace {

// Guest address of the update routine, passed with a site number to the guest calls made here. A
// helper that makes two calls uses its site and the next one, so its caller must leave a gap: 41
// is followed by 43.
constexpr uint32_t fn = 0x3EDD8;

// Address of the record for frame style s inside the window. The build fills records 0 to 2, so s
// must stay in that range; nothing is checked here.
uint32_t style_record(uint32_t w, uint32_t s) {
    return w + ui_layers::message_window::STYLES + ui_layers::frame_style::SIZE * s;
}

// Focuses a node; a node of 0 is refused. False when the focus was skipped.
bool focus(uint32_t w, uint32_t node, uint32_t site, bool* unwind) {
    *unwind = false;
    // A zero node is reported and skipped without unwinding, so the caller carries on with its
    // remaining work. False with *unwind set means the call was made but unwound, so callers have
    // to test the flag after a false result.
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
    // SET_CURRENT_SHOWN is given no node, only the window and the switch, so it depends on the
    // focus call just before it. If the focus was refused it must be skipped, or it would act on
    // whatever node was current earlier.
    bool unwind = false;
    if (focus(w, node, site, &unwind)) {
        return psp_call_site(ui_layers::SET_CURRENT_SHOWN, fn, site + 1, {w, on, 0, 0, 0, 0});
    }
    return unwind;
}
// Restarts an element by id. Ids are stored as halfwords and passed on sign-extended.
bool restart(uint32_t w, uint32_t id, uint32_t flag, uint32_t site) {
    return psp_call_site(ui_layers::RESTART_ELEMENT, fn, site, {w, psp_s16(id), flag, 0, 0, 0});
}
// True only when the call completed and reported a nonzero result. On false the states return
// *unwind: if that is false too, the state is left unchanged and the same test runs again next
// frame.
bool settled(uint32_t w, uint32_t id, uint32_t site, bool* unwind) {
    psp_set_arg_list({w, psp_s16(id), 0, 0, 0, 0});
    *unwind = psp_call_site(ui_layers::ELEMENT_SETTLED, fn, site);
    return !*unwind && psp_v0() != 0;
}
bool anchor(uint32_t w, uint32_t site) {
    return psp_call_fn_site(psp_func_0003EBF4, fn, site, {w, 0, 0, 0, 0, 0});
}
// Moves one level of the step counter on: level 0 is the display state, level 1 the substate of
// the choice step.
bool step_advance(uint32_t w, uint32_t level, uint32_t site) {
    return psp_call_site(inlined::STEP2_ADVANCE, fn, site, {w + ui_layers::message_window::STATE, level, 0, 0, 0, 0});
}
bool step_set(uint32_t w, uint32_t level, uint32_t value, uint32_t site) {
    return psp_call_site(inlined::STEP2_SET, fn, site, {w + ui_layers::message_window::STATE, level, value, 0, 0, 0});
}
bool cue(uint32_t id, uint32_t site) {
    return psp_call_site(audio_sound::PLAY_SYSTEM_SOUND, fn, site, {audio_sound::globals::BGM, id, 0, 0, 0, 0});
}

// A button's element of one pair (appear, normal, decided) for its own
// highlight flag.
uint32_t button_id(uint32_t b, uint32_t pair) {
    // The selector, 0 or 1, picks one of two neighbouring halfwords, so a highlighted and a plain
    // button get different elements from the same pair.
    return psp_read16(b + pair + 2 * psp_read32(b + ui_layers::choice_part::SELECTOR));
}
// Both buttons to an element of `pair`, each restarted with flag 0.
bool buttons_to(uint32_t b0, uint32_t b1, uint32_t pair, uint32_t site) {
    // The chosen id is stored in SHOWN before the restart, because later frames pass SHOWN to
    // settled() to learn whether this animation has ended. Uses two site numbers, one for each
    // button.
    for (uint32_t b : {b0, b1}) {
        psp_write16(b + ui_layers::choice_part::SHOWN, button_id(b, pair));
        // The window is taken from S4, not from a parameter, so S4 must still hold the value the
        // entry routine put there.
        if (restart(psp_cpu.gpr[PSP_S4], psp_read16(b + ui_layers::choice_part::SHOWN), 0, site)) return true;
        ++site;
    }
    return false;
}

// The build, once loading has finished. True when it returned (or unwound)
// before the end.
bool build(uint32_t w, uint32_t sp, bool* unwind) {
    *unwind = false;
    // Both loading checks come before anything is created. A nonzero answer returns true with
    // *unwind false; the load step stays at 1, so the next frame asks again without having built
    // anything twice.
    psp_set_arg_list({w, 0, 0, 0, 0, 0});
    if ((*unwind = psp_call_site(ui_layers::LOADING, fn, 1))) return true;
    if (psp_v0() != 0) return true;
    psp_set_arg_list({ui_dialogs::globals::RESOURCE_CACHE, 0, 0, 0, 0, 0});
    if ((*unwind = psp_call_site(ui_dialogs::CACHE_LOADING, fn, 2))) return true;
    if (psp_v0() != 0) return true;
    psp_set_arg_list({w, 0, MW_NAME_BASE, 0, 1, 0});
    if ((*unwind = psp_call_site(ui_layers::CREATE_IN_LAYER, fn, 3))) return true;
    psp_write32(w + ui_layers::message_window::NAME_OBJECT, psp_v0());
    static constexpr uint32_t bindings[6][3] = {{0x00, 0x0B, 0}, {0x01, 0x0C, 1}, {0x0D, 0x0D, 0},
                                                {0x0E, 0x0E, 1}, {0x1A, 0x0F, 0}, {0x1B, 0x10, 1}};
    // Binds the two frame elements of each style: 0x00 and 0x01, 0x0D and 0x0E, 0x1A and 0x1B.
    // These must match the ids written to the style records below.
    for (const auto& b : bindings) {
        psp_set_arg_list({w, b[0], b[1], b[2], 1, 0});
        if ((*unwind = psp_call_site(ui_layers::BIND_ELEMENT, fn, 4))) return true;
    }
    static constexpr uint32_t frame_names[3] = {MW_NAME_FRAME0, MW_NAME_FRAME1, MW_NAME_FRAME2};
    // Each style owns a block of 0x0D element ids. The first two belong to the frame, so style 2
    // gets 0x1A and 0x1B; the buttons start at offset 3 of the block.
    for (uint32_t k = 0; k < 3; ++k) {
        psp_write16(style_record(w, k) + ui_layers::frame_style::ELEMENT, 0x0D * k);
        psp_write16(style_record(w, k) + ui_layers::frame_style::ELEMENT2, 0x0D * k + 1);
    }
    for (uint32_t k = 0; k < 3; ++k) {
        psp_set_arg_list({w, 0x28 + k, frame_names[k], 0, 0, 0});
        if ((*unwind = psp_call_site(ui_layers::CREATE_ATTACHED, fn, 5))) return true;
        psp_write32(style_record(w, k) + ui_layers::frame_style::FRAME, psp_v0());
    }
    // A style whose frame node is 0 is skipped and the loop goes on to the next; only an unwind
    // ends the build.
    for (uint32_t k = 0; k < 3; ++k) {
        if (focus(w, psp_read32(style_record(w, k) + ui_layers::frame_style::FRAME), 6, unwind)) {
            psp_set_arg_list({w, 1, 0, 1, 0, 0});
            if ((*unwind = psp_call_site(ui_layers::RESTART_CURRENT, fn, 7))) return true;
        } else if (*unwind) {
            return true;
        }
    }
    // The choice buttons: the first ids from the frame's table.
    psp_write16(sp + UF_FIRST_IDS + 0, 0x03);
    // First button id per style, which is 0x0D * k + 3: 0x03, 0x10 and 0x1D.
    psp_write16(sp + UF_FIRST_IDS + 2, 0x10);
    psp_write16(sp + UF_FIRST_IDS + 4, 0x1D);
    psp_write16(sp + UF_FIRST_IDS + 6, 0);
    static constexpr uint32_t animations[5][2] = {{1, 0}, {2, 1}, {3, 1}, {5, 0}, {4, 0}};
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t rec = style_record(w, k);
        // The buttons are created as attachments, so the style's frame has to be focused first. If
        // that focus is refused, no button is created for this style, but the selectors below are
        // still set.
        if (focus(w, psp_read32(rec + ui_layers::frame_style::FRAME), 8, unwind)) {
            psp_set_arg_list({w, 0x14, MW_NAME_BUTTON, 2 * k, 0, 0});
            if ((*unwind = psp_call_site(ui_layers::CREATE_ATTACHED, fn, 9))) return true;
            psp_write32(rec + ui_layers::frame_style::CHOICE_A + ui_layers::choice_part::OBJECT, psp_v0());
            psp_set_arg_list({w, 0x15, MW_NAME_BUTTON, 2 * k + 1, 0, 0});
            if ((*unwind = psp_call_site(ui_layers::CREATE_ATTACHED, fn, 10))) return true;
            psp_write32(
                rec + ui_layers::frame_style::CHOICE_A + ui_layers::choice_part::SIZE + ui_layers::choice_part::OBJECT,
                psp_v0());
            psp_set_arg_list({w, 0, 0, 1, 0, 0});
            if ((*unwind = psp_call_site(ui_layers::RESTART_CURRENT, fn, 11))) return true;
        } else if (*unwind) {
            return true;
        }
        // The first button starts highlighted and the second plain, the same setting that choosing
        // left gives in the choice step.
        psp_write32(rec + ui_layers::frame_style::CHOICE_A + ui_layers::choice_part::SELECTOR, 1);
        psp_write32(
            rec + ui_layers::frame_style::CHOICE_A + ui_layers::choice_part::SIZE + ui_layers::choice_part::SELECTOR,
            0);
        for (uint32_t b = 0; b < 2; ++b) {
            const uint32_t button = rec + ui_layers::frame_style::CHOICE_A + ui_layers::choice_part::SIZE * b;
            // Each button takes five consecutive ids. For style 1 the first button has 0x10 to
            // 0x14 and the second 0x15 to 0x19, which ends just before style 2's block at 0x1A.
            const uint32_t first = psp_read16(sp + UF_FIRST_IDS + 2 * k) + 5 * b;
            if (!focus(w, psp_read32(button + ui_layers::choice_part::OBJECT), 12, unwind)) {
                if (*unwind) return true;
                continue;
            }
            static constexpr uint32_t ids[6] = {0, 0, 1, 2, 3, 4};
            // Six table entries are filled from five ids: entries 0 and 1 are the same, so the
            // appearing pair gives one element whatever the selector says. With first = 3 the row
            // is 3, 3, 4, 5, 6, 7.
            for (uint32_t j = 0; j < 6; ++j) psp_write16(button + ui_layers::choice_part::ROWS + 2 * j, first + ids[j]);
            for (uint32_t j = 0; j < 5; ++j) {
                psp_set_arg_list({w, first + j, animations[j][0], animations[j][1], 0, 0});
                if ((*unwind = psp_call_site(ui_layers::BIND_ELEMENT, fn, 13))) return true;
            }
        }
    }
    // The text items.
    static constexpr uint32_t records[4] = {shell::globals::BOOT_HANDLES, shell::globals::TEXT_TABLE_KEY1,
                                            shell::globals::BOOT_HANDLES, shell::globals::BOOT_HANDLES};
    static constexpr uint32_t colours[4] = {0xFFFFFFFF, 0xFFD6225F, 0xFFA7D5D3, 0xFFA7D5D3};
    // Four text items, each with its own record, colour and entry. Entry keys go up in twos from
    // the window's key base: base + 13, 15, 17 and 19. Item 1 alone takes its record from the
    // second text table.
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t item = w + ui_layers::message_window::LINES + ui_layers::text_line::SIZE * k;
        psp_write32(item + ui_layers::text_line::RECORD, psp_read32(records[k]));
        psp_write32(item + ui_layers::text_line::CONTAINER, psp_read32(shell::globals::BOOT_GROUP));
        psp_write32(item + ui_layers::text_line::ENTRY,
                    psp_read32(w + ui_layers::message_window::KEY_BASE) + 0x0D + 2 * k);
        psp_write32(item + ui_layers::text_line::COLOUR, colours[k]);
    }
    // The index i ties together a portrait's name, its node slot and its element id, so the three
    // must stay in step. For i = 2 the name is at 0xE7E34 and the element is FIGURE_ELEMENT_BASE +
    // 2.
    for (uint32_t i = 0; i < ui_layers::message_window::FIGURE_COUNT; ++i) {
        psp_set_arg_list({w, 1, MW_NAME_PORTRAITS + 16 * i, 0, 1, 0});
        if ((*unwind = psp_call_site(ui_layers::CREATE_IN_LAYER, fn, 14))) return true;
        psp_write32(w + ui_layers::message_window::FIGURES + 4 * i, psp_v0());
        psp_set_arg_list({w, ui_layers::message_window::FIGURE_ELEMENT_BASE + i, 0, 1, 0, 0});
        if ((*unwind = psp_call_site(ui_layers::BIND_ELEMENT_BY_INDEX, fn, 15))) return true;
        psp_preempt_check();
    }
    // The two portrait slots start on figures 0 and 1, and their element ids are set to match
    // those indices.
    psp_write16(w + ui_layers::message_window::SLOT_INDEX, 0);
    psp_write16(w + ui_layers::message_window::SLOT_INDEX_B, 1);
    psp_write16(w + ui_layers::message_window::SLOT_ELEMENT, ui_layers::message_window::FIGURE_ELEMENT_BASE);
    psp_write16(w + ui_layers::message_window::SLOT_ELEMENT_B, ui_layers::message_window::FIGURE_ELEMENT_BASE + 1);
    // The load step moves on only after everything is built. An earlier advance would let the
    // running phase use nodes and records that are not filled yet.
    psp_set_arg_list({w + ui_layers::message_window::LOAD_STEP, 0, 0, 0, 0, 0});
    if ((*unwind = psp_call_site(inlined::STEP1_ADVANCE, fn, 16))) return true;
    return false;
}

// The choice step of the active state. True on unwind.
bool choice_step(uint32_t w, uint32_t sp) {
    // Expects display_step to have stored this frame's pressed buttons at UF_PRESSED before the
    // call.
    psp_cpu.gpr[PSP_S1] = 1;
    const uint32_t s = psp_read32(w + ui_layers::message_window::STYLE);
    // A style above 2 would place the button writes below outside the three records. The refusal
    // returns false, so the frame still goes on to the portrait pass.
    if (s >= 3) {
        mw_guard(MW_GUARD_STYLE, "choice step in a frame style outside 0..2");
        return false;
    }
    const uint32_t rec = style_record(w, s);
    const uint32_t b0 = rec + ui_layers::frame_style::CHOICE_A, b1 = b0 + ui_layers::choice_part::SIZE;
    const uint32_t pressed = psp_read32(sp + UF_PRESSED);
    bool unwind = false;
    switch (psp_read32(w + ui_layers::message_window::SUBSTATE)) {
        case 0: {
            // Without circle, the buttons wait until the question has finished revealing. Circle
            // skips the wait: the buttons appear at once, and the second check below then asks the
            // still running text to advance.
            if (!(pressed & PAD_CIRCLE)) {
                if (psp_call_site(ui_text::REVEALING, fn, 40,
                                  {psp_read32(w + ui_layers::message_window::LINE_ENTRY1), 0, 0, 0, 0, 0}))
                    return true;
                if (psp_v0() == 1) return false;
            }
            if (focus_switch(w, psp_read32(b0 + ui_layers::choice_part::OBJECT), 1, 41)) return true;
            if (focus_switch(w, psp_read32(b1 + ui_layers::choice_part::OBJECT), 1, 43)) return true;
            if (buttons_to(b0, b1, ui_layers::choice_part::ROWS, 45)) return true;
            if (psp_call_site(ui_text::REVEALING, fn, 47,
                              {psp_read32(w + ui_layers::message_window::LINE_ENTRY1), 0, 0, 0, 0, 0}))
                return true;
            if (psp_v0() == 1 &&
                psp_call_site(ui_text::REQUEST_ADVANCE, fn, 48,
                              {psp_read32(w + ui_layers::message_window::LINE_ENTRY1), 0, 0, 0, 0, 0}))
                return true;
            return step_advance(w, 1, 49);
        }
        case 1:
            // Both appearing animations must have ended before the buttons change to their normal
            // elements; otherwise the substate stays and is tested again next frame.
            if (!settled(w, psp_read16(b0 + ui_layers::choice_part::SHOWN), 50, &unwind)) return unwind;
            if (!settled(w, psp_read16(b1 + ui_layers::choice_part::SHOWN), 51, &unwind)) return unwind;
            if (buttons_to(b0, b1, ui_layers::choice_part::ROW1, 52)) return true;
            return step_advance(w, 1, 54);
        case 2:
            // Circle is tested before cross, and cross before the directions, so circle wins when
            // several are pressed in one frame. It leaves ANSWER as the last move set it.
            if (pressed & PAD_CIRCLE) {
                if (cue(MW_CUE_CONFIRM, 55)) return true;
                if (buttons_to(b0, b1, ui_layers::choice_part::ROW2, 56)) return true;
                return step_advance(w, 1, 58);
            }
            if (pressed & PAD_CROSS) {
                // Cross answers 3, whichever button is highlighted. The selectors are not changed,
                // so the decided elements still follow the current highlight.
                psp_write32(w + ui_layers::message_window::ANSWER, 3);
                if (cue(MW_CUE_CANCEL, 59)) return true;
                if (buttons_to(b0, b1, ui_layers::choice_part::ROW2, 60)) return true;
                return step_advance(w, 1, 62);
            }
            if (pressed & (PAD_LEFT | PAD_RIGHT)) {
                // Left is answer 1 and right is answer 2; with both pressed, left wins. Pressing
                // towards the current answer returns before the cue and the restarts, so the
                // animation does not start over.
                const uint32_t choice = (pressed & PAD_LEFT) ? 1 : 2;
                if (psp_read32(w + ui_layers::message_window::ANSWER) == choice) return false;
                psp_write32(w + ui_layers::message_window::ANSWER, choice);
                if (cue(MW_CUE_MOVE, choice == 1 ? 63 : 64)) return true;
                // The two selectors are kept opposite, and must be written before buttons_to,
                // which reads them to choose the elements.
                psp_write32(b0 + ui_layers::choice_part::SELECTOR, choice == 1 ? 1 : 0);
                psp_write32(b1 + ui_layers::choice_part::SELECTOR, choice == 1 ? 0 : 1);
                return buttons_to(b0, b1, ui_layers::choice_part::ROW1, choice == 1 ? 65 : 67);
            }
            return false;
        case 3:
            // The decided animations play out before the buttons are switched off.
            if (!settled(w, psp_read16(b0 + ui_layers::choice_part::SHOWN), 69, &unwind)) return unwind;
            if (!settled(w, psp_read16(b1 + ui_layers::choice_part::SHOWN), 70, &unwind)) return unwind;
            if (psp_call_site(
                    inlined::SET_FLAGS32, fn, 71,
                    {w + ui_layers::message_window::FLAGS, ui_layers::message_window::FLAG_CHOICE, 0, 0, 0, 0}))
                return true;
            if (focus_switch(w, psp_read32(b0 + ui_layers::choice_part::OBJECT), 0, 72)) return true;
            if (focus_switch(w, psp_read32(b1 + ui_layers::choice_part::OBJECT), 0, 74)) return true;
            // The frame goes back to its first element, restarted with flag 1. Display state 5
            // then waits for the id stored in FRAME_ELEMENT to settle.
            psp_write16(w + ui_layers::message_window::FRAME_ELEMENT,
                        psp_read16(rec + ui_layers::frame_style::ELEMENT));
            if (restart(w, psp_read16(w + ui_layers::message_window::FRAME_ELEMENT), 1, 76)) return true;
            // Hands the answer (1 left, 2 right, 3 cancel) to the script variable before the
            // window moves to closing.
            psp_write32(data_progress::globals::SCRIPT_VAR_184, psp_read32(w + ui_layers::message_window::ANSWER));
            // The substate is reset first so that the next question starts again at 0; then the
            // display state jumps to 5, past state 4.
            if (step_set(w, 1, 0, 77)) return true;
            return step_set(w, 0, 5, 78);
        default:
            return false;
    }
}

// The display-state step of the running phase. True on unwind.
bool display_step(uint32_t w, uint32_t sp) {
    // Without a text entry no display state runs and the state is kept. The result is false, so
    // the portrait pass still follows.
    const uint32_t text = psp_read32(w + ui_layers::message_window::LINE_ENTRY1);
    if (text == 0) return false;
    const uint32_t s = psp_read32(w + ui_layers::message_window::STYLE);
    bool unwind = false;
    switch (psp_read32(w + ui_layers::message_window::STATE)) {
        case 1:
            if (anchor(w, 20)) return true;
            // The text starts to reveal only when the opening animation has ended. Until then each
            // frame just anchors the window again.
            if (!settled(w, psp_read16(w + ui_layers::message_window::FRAME_ELEMENT), 21, &unwind)) return unwind;
            if (psp_call_site(ui_text::START_REVEAL, fn, 22,
                              {psp_read32(w + ui_layers::message_window::LINE_ENTRY1), 0, 0, 0, 0, 0}))
                return true;
            psp_write16(w + ui_layers::message_window::FRAME_ELEMENT,
                        psp_read16(style_record(w, s) + ui_layers::frame_style::ELEMENT2));
            if (restart(w, psp_read16(w + ui_layers::message_window::FRAME_ELEMENT), 1, 23)) return true;
            return step_advance(w, 0, 24);
        case 2: {
            if (anchor(w, 25)) return true;
            // The window shown before is switched off only now, when this one has finished
            // opening. A value of 0 means there is none.
            const uint32_t old = psp_read32(w + ui_layers::message_window::PREVIOUS);
            if (old != 0 && focus_switch(w, old, 0, 26)) return true;
            if (focus(w, psp_read32(style_record(w, s) + ui_layers::frame_style::FRAME), 28, &unwind)) {
                if (psp_call_site(ui_layers::RESTART_CURRENT, fn, 29, {w, 1, 0, 1, 0, 0})) return true;
            } else if (unwind) {
                return true;
            }
            return step_advance(w, 0, 30);
        }
        case 3:
            // The pad word is copied into the frame once, and both the reading code below and
            // choice_step use that copy.
            psp_set_arg_list({sp + UF_PRESSED, psp_read32(sys::globals::PAD_PRESSED), 0, 0, 0, 0});
            if (psp_call_site(inlined::STORE_WORD, fn, 31)) return true;
            if (anchor(w, 32)) return true;
            if (psp_read32(w + ui_layers::message_window::FLAGS) & ui_layers::message_window::FLAG_CHOICE)
                return choice_step(w, sp);
            psp_write32(sp + UF_REPEAT, psp_read32(sys::globals::PAD_REPEAT));
            // Circle counts only as a fresh press, while cross is read from the repeat word, so
            // holding cross can keep the text moving.
            if (!(psp_read32(sp + UF_PRESSED) & PAD_CIRCLE) && !(psp_read32(sp + UF_REPEAT) & PAD_CROSS)) return false;
            if (psp_call_site(ui_text::ON_LAST_PAGE, fn, 33,
                              {psp_read32(w + ui_layers::message_window::LINE_ENTRY1), 0, 0, 0, 0, 0}))
                return true;
            // Three outcomes for one press: before the last page it asks for an advance; on the
            // last page with text still revealing it asks for an advance too; on a fully shown
            // last page the state goes from 3 to 4, which has no case here and so waits.
            if (psp_v0() == 0)
                return psp_call_site(ui_text::REQUEST_ADVANCE, fn, 34,
                                     {psp_read32(w + ui_layers::message_window::LINE_ENTRY1), 0, 0, 0, 0, 0});
            if (psp_call_site(ui_text::REVEALING, fn, 35,
                              {psp_read32(w + ui_layers::message_window::LINE_ENTRY1), 0, 0, 0, 0, 0}))
                return true;
            if (psp_v0() == 1)
                return psp_call_site(ui_text::REQUEST_ADVANCE, fn, 36,
                                     {psp_read32(w + ui_layers::message_window::LINE_ENTRY1), 0, 0, 0, 0, 0});
            return step_advance(w, 0, 37);
        case 5:
            if (anchor(w, 38)) return true;
            // When the closing animation has ended the display state returns to 0, for which this
            // switch does nothing.
            if (!settled(w, psp_read16(w + ui_layers::message_window::FRAME_ELEMENT), 39, &unwind)) return unwind;
            return step_set(w, 0, 0, 18);
        default:
            return false;
    }
}

} // namespace

// Entry point, with the window in A0. Opens the 64-byte frame, then continues by load step. An
// unwound call returns directly; the other paths end in a further routine, which also has to take
// care of closing this frame.
void psp_func_0003EDD8() {
    uint32_t* r = psp_cpu.gpr;
    mw_frame_enter(UF_SIZE, UF_SAVED);
    const uint32_t sp = r[PSP_SP];
    // S4 keeps the window for the whole update, since A0 is overwritten by the first call's
    // arguments.
    r[PSP_S4] = r[PSP_A0];
    const uint32_t w = r[PSP_S4];
    // Cleared on each update, so portrait activity from an earlier frame is not carried over.
    psp_write32(sp + UF_ACTIVITY, 0);
    const int32_t phase = (int32_t)psp_read32(w + ui_layers::message_window::LOAD_STEP);
    if (phase == 0) { psp_func_00040350(); return; }
    if (phase == 1) {
        bool unwind = false;
        // True without an unwind means loading is still going on, and the frame is closed with
        // nothing more done. A finished build goes straight to the layer update rule; display
        // states start on the next frame.
        if (build(w, sp, &unwind)) {
            if (unwind) return;
            psp_func_00040350();
            return;
        }
        // The layer update rule takes the window's flags in A0.
        r[PSP_A0] = psp_read32(w + ui_layers::message_window::FLAGS);
        psp_func_000402F8();
        return;
    }
    // The phase is compared as signed, so negative values are caught too. Outside 0 to 3 neither
    // the display states nor the portraits run.
    if (phase < 0 || phase > 3) {
        r[PSP_A0] = psp_read32(w + ui_layers::message_window::FLAGS);
        psp_func_000402F8();
        return;
    }
    // Runs for a single frame: the flow key is set once, the load step advances, and the first
    // display step follows in this same frame.
    if (phase == 2) {
        if (psp_call_site(ui_layers::SET_FLOW_KEY, fn, 17, {w, 0, 0, 0, 0, 0})) return;
        if (psp_call_site(inlined::STEP1_ADVANCE, fn, 19, {w + ui_layers::message_window::LOAD_STEP, 0, 0, 0, 0, 0}))
            return;
    }
    if (display_step(w, sp)) return;
    // Into the portrait pass with its loop registers.
    r[PSP_S1] = 0;
    // The portrait pass takes its inputs from these registers, not from arguments: the window in
    // S0 and S2, the height table in S3, and masks that each clear one bit, 0x20 to 0x100. They
    // are set last because the guest calls above may use the same registers.
    r[PSP_S0] = w;
    r[PSP_S2] = w;
    r[PSP_S3] = MW_HEIGHTS;
    // FP serves as an ordinary register from here on; mw_frame_enter stored its old value at 0x18
    // + 32 = 0x38 in the frame, which is UF_FP.
    r[PSP_FP] = ~0x20u;
    r[PSP_S7] = ~0x40u;
    r[PSP_S6] = ~0x80u;
    r[PSP_S5] = ~0x100u;
    psp_func_0003FFDC();
}
