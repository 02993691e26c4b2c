// The choice layout of a question: both choice texts placed on their
// buttons' text boxes and measured, a button widened in steps when its text
// overflows, its six decoration parts rebuilt with the shift and stretch,
// the preset highlight and the choice mode.
#include "guest/ui/windows/windows.h"
#include "guest/inline/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/text/exports.h"

namespace {

// The layout's 0xF0-byte frame: the two box records, the offset vector,
// f20-f30, then s0-s7, fp and ra.
constexpr uint32_t LF_SIZE = 0xF0, LF_BOXES = 0x00, LF_OFFSET = 0x40, LF_FLOATS = 0xB0, LF_SAVED = 0xC8;
// Entry addresses of the shared body: its start, the loop over the two texts and the loop over the
// decorations. Calls made in each section name the section's address as their site base.
constexpr uint32_t fn = 0x3E7D4, measure = 0x3E8AC, decorate = 0x3EABC;
// Widening works in steps of 10.5 units, from at least 21 units of overflow; the stretch is worked
// out against a base width of 42.
constexpr float kMinOverflow = 21.0f, kStep = 10.5f, kBase = 42.0f;

// Button i of the current style, or 0 when the style is outside 0..2.
uint32_t button(uint32_t w, uint32_t i) {
    // The style is read anew on each call and is the only thing checked; i must be 0 or 1, as the
    // two choice_part records lie side by side from CHOICE_A.
    const uint32_t s = psp_read32(w + ui_layers::message_window::STYLE);
    if (s >= 3) {
        mw_guard(MW_GUARD_STYLE, "choice layout in a frame style outside 0..2");
        return 0;
    }
    return w + ui_layers::message_window::STYLES + ui_layers::frame_style::SIZE * s + ui_layers::frame_style::CHOICE_A +
        ui_layers::choice_part::SIZE * i;
}

// id gets 0x200 added before the part is looked up; stretched picks, in psp_func_0003E664, between
// moving the part by the whole shift and scaling it along x.
struct Decoration {
    uint32_t id;
    uint32_t stretched;
};
constexpr Decoration kDecorations[6] = {{0x1E, 0}, {0x1F, 0}, {0x22, 1}, {0x23, 1}, {0x20, 0}, {0x21, 0}};

} // namespace

// The loops keep their state in s and f registers, not in locals, so an entry at measure or
// decorate carries on from whatever index and pointers those registers hold. A failed lookup is
// reported through mw_guard and the layout goes on without that piece.
void psp_body_0003E7D4(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    float* f = psp_cpu.fpr;
    switch (entry) {
    case fn: {
        const uint32_t w = r[PSP_A0], first = r[PSP_A1], second = r[PSP_A2], preset = r[PSP_A3];
        mw_frame_enter(LF_SIZE, LF_SAVED);
        const uint32_t sp = r[PSP_SP];
        // Some of these registers hold the loop constants set below, so the caller's values are
        // kept in the frame and put back before it is released.
        mw_save_f(sp + LF_FLOATS, 20, 6);
        // ANSWER counts from 1: a preset of 0 means the first choice, anything else the second.
        psp_write32(w + ui_layers::message_window::ANSWER, preset != 0 ? 2 : 1);
        psp_write32(w + ui_layers::message_window::LINES + ui_layers::text_line::SIZE * 2 + ui_layers::text_line::TEXT,
                    first);
        psp_write32(w + ui_layers::message_window::LINES + ui_layers::text_line::SIZE * 3 + ui_layers::text_line::TEXT,
                    second);
        r[PSP_S1] = w;
        for (uint32_t i = 0; i < 2; ++i) {
            if (psp_call_site(inlined::POINTS_COLOUR_CTOR, fn, 1 + i,
                              {sp + LF_BOXES + ui_layers::part_placement::SIZE * i, 0, 0, 0, 0, 0}))
                return;
        }
        r[PSP_A0] = w + ui_layers::frame_style::SIZE * psp_read32(w + ui_layers::message_window::STYLE);
        r[PSP_S5] = 0;
        r[PSP_S4] = 0;
        r[PSP_S3] = sp + LF_BOXES;
        r[PSP_S6] = sp + LF_BOXES + ui_layers::part_placement::WIDTH;
        r[PSP_S7] = ui_dialogs::globals::RESOURCE_CACHE;
        r[PSP_FP] = sp + LF_OFFSET;
        f[22] = 0.0f;
        f[24] = kBase;
        f[26] = kStep;
        f[28] = kMinOverflow;
    }
        [[fallthrough]];
    case measure:
        while ((int32_t)r[PSP_S5] < 2) {
            const uint32_t w = r[PSP_S1], i = r[PSP_S5], k = i + 2;
            const uint32_t item = w + ui_layers::message_window::LINES + ui_layers::text_line::SIZE * k,
                           slot = w + ui_layers::message_window::LINE_ENTRIES + 4 * k;
            const uint32_t b = button(w, i);
            const uint32_t node = b != 0 ? psp_read32(b + ui_layers::choice_part::OBJECT) : 0;
            uint32_t part = 0;
            if (node == 0) {
                mw_guard(MW_GUARD_MISSING, "choice button without a node");
            } else {
                if (psp_call_site(ui_layers::FOCUS, measure, 1, {w, node, 0, 0, 0, 0})) return;
                if (psp_call_site(ui_layers::FIND_PART_ENTRY, measure, 2, {w, 0x802, 1, 0, 0, 0})) return;
                part = psp_v0();
            }
            // Written even when the lookup failed, so a part from an earlier layout does not stay
            // behind.
            psp_write32(w + ui_layers::message_window::LINE_WORDS + 4 * k, part);
            if (part != 0) {
                if (psp_call_site(ui_layers::PART_PLACEMENT, measure, 3, {w, r[PSP_S3], part, 0, 0, 0})) return;
                // Copies three consecutive words from X onward, so the line has its button's text
                // box position before the text is placed.
                for (uint32_t c = 0; c < 3; ++c)
                    psp_write32(item + ui_layers::text_line::X + 4 * c,
                                psp_read32(r[PSP_S3] + ui_layers::part_placement::X + 4 * c));
            } else if (node != 0) {
                mw_guard(MW_GUARD_MISSING, "choice button without its text box");
            }
            if (psp_call_site(ui_dialogs::PLACE_TEXT_BY_NAME, measure, 4, {r[PSP_S7], item, 0, 0, 0, 0})) return;
            // The text object found is kept in the slot, and a layout that finds it there skips
            // both lookups. A missing resource leaves the slot 0, which the test after this block
            // reports as well.
            if (psp_read32(slot) == 0) {
                psp_set_arg_list({r[PSP_S7], psp_read32(item + ui_layers::text_line::CONTAINER), 0, 0, 0, 0});
                if (psp_call_site(ui_dialogs::CACHE_FIND_FONT, measure, 5)) return;
                const uint32_t resource = psp_v0();
                if (resource == 0) {
                    mw_guard(MW_GUARD_MISSING, "choice text without its resource");
                } else {
                    psp_set_arg_list({resource, psp_read32(item + ui_layers::text_line::ENTRY), 0, 0, 0, 0});
                    if (psp_call_site(ui_dialogs::FIND_TEXT_OBJECT, measure, 6)) return;
                    psp_write32(slot, psp_v0());
                }
            }
            const uint32_t text = psp_read32(slot);
            if (text == 0) {
                mw_guard(MW_GUARD_MISSING, "choice text without a text object");
            } else if (b != 0) {
                const float width = psp_read_f32(text + ui_text::text_object::MEASURED_W);
                psp_write_f32(b + ui_layers::choice_part::WIDTH, width);
                const float overflow = width - psp_read_f32(r[PSP_S6]);
                if (!(f[22] >= overflow)) {
                    const float o = overflow < f[28] ? f[28] : overflow;
                    // Half the overflow is counted in whole steps, plus one. An overflow of 50
                    // gives 25 / 10.5 = 2 whole steps, so n = 3 and d = 31 after 31.5 is cut; an
                    // overflow of 5 is first raised to 21 and gives n = 2 and d = 21.
                    const uint32_t n = psp_trunc_w_s(o * 0.5f / f[26]) + 1;
                    const float d = (float)(int32_t)psp_trunc_w_s((float)(int32_t)n * f[26]);
                    psp_write_f32(b + ui_layers::choice_part::WIDENING, d);
                    psp_write_f32(b + ui_layers::choice_part::SHIFT, -d);
                    // The 42-unit base grows by d on both sides: d = 21 gives (42 + 42) / 42 = 2.
                    psp_write_f32(b + ui_layers::choice_part::STRETCH, (2.0f * d + f[24]) / f[24]);
                    psp_write_f32(r[PSP_FP] + 0, -d);
                    psp_write_f32(r[PSP_FP] + 4, 0.0f);
                    psp_write_f32(r[PSP_FP] + 8, 0.0f);
                    if (psp_call_site(ui_text::SET_OFFSET, measure, 7, {text, r[PSP_FP], 0, 0, 0, 0})) return;
                }
                if (psp_call_site(ui_text::APPLY, measure, 8, {psp_read32(slot), 0, 0, 0, 0, 0})) return;
            }
            r[PSP_S3] += ui_layers::part_placement::SIZE;
            r[PSP_S6] += ui_layers::part_placement::SIZE;
            r[PSP_S4] += ui_layers::choice_part::SIZE;
            r[PSP_S5] += 1;
            psp_preempt_check();
        }
        r[PSP_A0] = r[PSP_S1] + ui_layers::frame_style::SIZE * psp_read32(r[PSP_S1] + ui_layers::message_window::STYLE);
        r[PSP_S0] = 0;
        r[PSP_S2] = 0;
        [[fallthrough]];
    case decorate: {
        while ((int32_t)r[PSP_S0] < 2) {
            const uint32_t w = r[PSP_S1], i = r[PSP_S0];
            const uint32_t b = button(w, i);
            const float shift = b != 0 ? psp_read_f32(b + ui_layers::choice_part::SHIFT) : 0.0f;
            uint32_t site = 1;
            for (const Decoration& d : kDecorations) {
                psp_set_arg_list({w, d.id, i, d.stretched, 0, 0});
                // f12 must be set again for each part, since psp_func_0003E664 overwrites it when
                // it scales a stretched one.
                f[12] = shift;
                if (psp_call_fn_site(psp_func_0003E664, decorate, site++)) return;
            }
            r[PSP_S0] += 1;
            r[PSP_S2] += ui_layers::choice_part::SIZE;
            psp_preempt_check();
        }
        const uint32_t w = r[PSP_S1];
        const uint32_t b0 = button(w, 0);
        if (b0 != 0) {
            // Exactly one selector is set: an ANSWER of 1 marks the first button, any other value
            // the second, whose record follows directly.
            const bool first = psp_read32(w + ui_layers::message_window::ANSWER) == 1;
            psp_write32(b0 + ui_layers::choice_part::SELECTOR, first ? 1 : 0);
            psp_write32(b0 + ui_layers::choice_part::SIZE + ui_layers::choice_part::SELECTOR, first ? 0 : 1);
        }
        if (psp_call_site(inlined::SET_FLAGS32, decorate, 7,
                          {w + ui_layers::message_window::FLAGS, ui_layers::message_window::FLAG_CHOICE, 1, 0, 0, 0}))
            return;
        const uint32_t sp = r[PSP_SP];
        mw_load_f(sp + LF_FLOATS, 20, 6);
        mw_frame_leave(LF_SIZE, LF_SAVED);
        psp_return();
        return;
    }
    default:
        psp_unresumable_entry(entry);
    }
}

void psp_func_0003E7D4() { psp_body_0003E7D4(fn); }
// Needs the frame in place, s1 as the window, s5 as the index, s3, s6, s7 and fp as pointers, and
// f22 to f28 with their constants.
void psp_func_0003E8AC() { psp_body_0003E7D4(measure); }
// Needs the same frame, with s1 as the window and s0 as the button index.
void psp_func_0003EABC() { psp_body_0003E7D4(decorate); }

// Adjusts one decoration part of button a2: it focuses the button's node, finds part 0x200 + a1,
// focuses that part's object and then works on whatever is current. The order matters, because the
// offset and scale calls are given the window but no part. The return address is held in ra, as
// the calls made here replace the register.
void psp_func_0003E664() {
    constexpr uint32_t self = 0x3E664;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t w = r[PSP_A0], id = psp_s16(r[PSP_A1]), i = r[PSP_A2], stretched = r[PSP_A3];
    const uint32_t ra = r[PSP_RA];
    const float shift = psp_cpu.fpr[12];
    const uint32_t s = psp_read32(w + ui_layers::message_window::STYLE);
    const uint32_t b = s < 3 && i < 2 ? w + ui_layers::message_window::STYLES + ui_layers::frame_style::SIZE * s +
            ui_layers::frame_style::CHOICE_A + ui_layers::choice_part::SIZE * i
                                      : 0;
    const uint32_t node = b != 0 ? psp_read32(b + ui_layers::choice_part::OBJECT) : 0;
    uint32_t part_node = 0;
    if (node != 0) {
        if (psp_call_site(ui_layers::FOCUS, self, 1, {w, node, 0, 0, 0, 0})) return;
        if (psp_call_site(ui_layers::FIND_PART_ENTRY, self, 2, {w, 0x200 + id, 1, 0, 0, 0})) return;
        const uint32_t part = psp_v0();
        if (part != 0) {
            if (psp_call_site(ui_layers::ADOPT_PART_OBJECT, self, 3, {w, part, 0, 0, 0, 0})) return;
            part_node = psp_v0();
        }
        if (part_node != 0) {
            if (psp_call_site(ui_layers::FOCUS, self, 4, {w, part_node, 0, 0, 0, 0})) return;
        }
    }
    psp_write32(data_progress::globals::SCRIPT_VAR_184, 0);
    if (part_node == 0) {
        mw_guard(MW_GUARD_MISSING, "decoration part without a button node or display object");
        psp_return_to(ra);
        return;
    }
    // Clearing the offset first keeps repeated layouts from adding one shift to another.
    if (psp_call_site(ui_layers::SET_CURRENT_OFFSET, self, 5, {w, 0, 0, 0, 0, 0})) return;
    if (stretched == 0) {
        if (psp_call_site(ui_layers::ADD_CURRENT_OFFSET_X, self, 6,
                          {w, psp_s16(psp_trunc_w_s(shift)), 0, 0, 0, 0})) return;
    } else {
        // The move is counted in steps here: a shift of -21 gives -2, and one of -31 gives -2 as
        // well, since -2.95 is cut toward zero.
        if (psp_call_site(ui_layers::ADD_CURRENT_OFFSET_X, self, 7,
                          {w, psp_s16(psp_trunc_w_s(shift / kStep)), 0, 0, 0, 0})) return;
        psp_set_arg_list({w, 0, 0, 0, 0, 0});
        // The scale goes back to 1 before STRETCH is applied, for the same reason as the offset.
        psp_cpu.fpr[12] = 1.0f;
        psp_cpu.fpr[13] = 1.0f;
        if (psp_call_site(ui_layers::SET_CURRENT_SCALE, self, 8)) return;
        psp_set_arg_list({w, 0, 0, 0, 0, 0});
        // b cannot be 0 here, because a part node is found only through it.
        psp_cpu.fpr[12] = psp_read_f32(b + ui_layers::choice_part::STRETCH);
        if (psp_call_site(ui_layers::SCALE_CURRENT_X, self, 9)) return;
    }
    psp_return_to(ra);
}
