// The text anchoring that keeps the window's four texts on their text-box
// parts (position, depth, scale, opacity), and the portrait settle test.
#include "guest/ui/windows/windows.h"
#include "guest/crt/exports.h"
#include "guest/inline/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/text/exports.h"

namespace {

// The 0xF0-byte frame: four box records, a three-float and a two-float
// vector, f20, then s0-s7, fp and ra.
constexpr uint32_t AF_SIZE = 0xF0, AF_BOXES = 0x00, AF_VEC3 = 0x80, AF_VEC2 = 0x90, AF_F20 = 0xC0,
                   AF_SAVED = 0xC4;
// Moves each of the window's text objects onto its text-box part by copying the part's placement
// into it, then answers separately whether the portraits have settled. The anchoring body can be
// entered at its start, at its loop or at its epilogue, so everything the loop needs lives in
// guest registers and in the frame and not in locals. It relies on the text objects and parts that
// text setting stores in the window, line by line.
constexpr uint32_t fn = 0x3EBF4, loop = 0x3EC80, epilogue = 0x3EDA4;

} // namespace

void psp_body_0003EBF4(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    float* f = psp_cpu.fpr;
    switch (entry) {
    case fn: {
        const uint32_t w = r[PSP_A0];
        // The frame has to be open before f20 is saved, because the save slot is addressed from
        // the new stack pointer.
        mw_frame_enter(AF_SIZE, AF_SAVED);
        const uint32_t sp = r[PSP_SP];
        psp_write_f32(sp + AF_F20, f[20]);
        if (psp_call_site(crt::ARRAY_CONSTRUCT, fn, 1,
                          {sp + AF_BOXES, 4, ui_layers::part_placement::SIZE, inlined::POINTS_COLOUR_CTOR, 0, 0}))
            return;
        // Without a message text there is nothing to anchor, but the frame is already open, so the
        // way out leads through the epilogue.
        if (psp_read32(w + ui_layers::message_window::LINE_ENTRY1) == 0) {
            psp_body_0003EBF4(epilogue);
            return;
        }
        if (psp_call_site(ui_layers::FOCUS, fn, 2,
                          {w, psp_read32(w + ui_layers::message_window::NAME_OBJECT), 0, 0, 0, 0}))
            return;
        // s0 steps through the window's word arrays, s3 through its line records, and s1, s2 and
        // s4 through the boxes, s4 pointing at the scale. s6, fp, s7 and f20 stay fixed for the
        // whole loop.
        r[PSP_S6] = r[PSP_S0] = r[PSP_S3] = w;
        r[PSP_S1] = r[PSP_S2] = sp + AF_BOXES;
        r[PSP_S4] = sp + AF_BOXES + ui_layers::part_placement::SCALE_X;
        r[PSP_S5] = 0;
        f[20] = 10.0f;
        r[PSP_FP] = sp + AF_VEC3;
        r[PSP_S7] = sp + AF_VEC2;
    }
        [[fallthrough]];
    case loop:
        while ((int32_t)r[PSP_S5] < 4) {
            const uint32_t text = psp_read32(r[PSP_S0] + ui_layers::message_window::LINE_ENTRIES);
            const uint32_t part = psp_read32(r[PSP_S0] + ui_layers::message_window::LINE_WORDS);
            // A line needs both its text and its part. Text setting zeroes all four part words
            // first, so in style 2 the name line is skipped here even if its old text object is
            // still listed.
            if (text != 0 && part != 0) {
                if (psp_call_site(ui_layers::PART_PLACEMENT, loop, 1, {r[PSP_S6], r[PSP_S1], part, 0, 0, 0})) return;
                const uint32_t box = r[PSP_S2];
                psp_write_f32(r[PSP_FP] + 0, psp_read_f32(box + ui_layers::part_placement::X));
                psp_write_f32(r[PSP_FP] + 4, psp_read_f32(box + ui_layers::part_placement::Y));
                // The text sits 10 less deep than its box: a box at depth 50 puts the text at 40.
                psp_write_f32(r[PSP_FP] + 8, psp_read_f32(box + ui_layers::part_placement::DEPTH) - f[20]);
                if (psp_call_site(ui_text::SET_POSITION, loop, 2, {text, r[PSP_FP], 0, 0, 0, 0})) return;
                psp_write_f32(r[PSP_S7] + 0, psp_read_f32(r[PSP_S4]));
                psp_write_f32(r[PSP_S7] + 4, psp_read_f32(r[PSP_S2] + ui_layers::part_placement::SCALE_Y));
                psp_set_arg_list(
                    {psp_read32(r[PSP_S0] + ui_layers::message_window::LINE_ENTRIES), r[PSP_S7], 0, 0, 0, 0});
                if (psp_call_site(ui_text::SET_SCALE, loop, 3)) return;
                const uint32_t colour = (psp_read32(r[PSP_S2] + ui_layers::part_placement::COLOUR) & 0xFF000000u) +
                    (psp_read32(r[PSP_S3] + ui_layers::message_window::LINES + ui_layers::text_line::COLOUR) &
                     0x00FFFFFFu);
                psp_set_arg_list({psp_read32(r[PSP_S0] + ui_layers::message_window::LINE_ENTRIES), colour, 0, 0, 0, 0});
                if (psp_call_site(ui_text::SET_COLOUR, loop, 4)) return;
                // Comes after position, scale and colour have been set, so one call covers all
                // three.
                if (psp_call_site(ui_text::APPLY, loop, 5,
                                  {psp_read32(r[PSP_S0] + ui_layers::message_window::LINE_ENTRIES), 0, 0, 0, 0, 0}))
                    return;
            }
            // The steps are taken for skipped lines too, which keeps the pointers in line with the
            // index.
            r[PSP_S0] += 4;
            r[PSP_S1] += ui_layers::part_placement::SIZE;
            r[PSP_S2] += ui_layers::part_placement::SIZE;
            r[PSP_S4] += ui_layers::part_placement::SIZE;
            r[PSP_S3] += ui_layers::text_line::SIZE;
            r[PSP_S5] += 1;
            psp_preempt_check();
        }
        [[fallthrough]];
    case epilogue: {
        const uint32_t sp = r[PSP_SP];
        // f20 must be reloaded while the stack pointer still addresses this frame, before the
        // frame is closed.
        f[20] = psp_read_f32(sp + AF_F20);
        mw_frame_leave(AF_SIZE, AF_SAVED);
        psp_return();
        return;
    }
    default:
        psp_unresumable_entry(entry);
    }
}

void psp_func_0003EBF4() { psp_body_0003EBF4(fn); }
// Entering here needs the frame open and the loop registers already set, as the first part of the
// body leaves them.
void psp_func_0003EC80() { psp_body_0003EBF4(loop); }
void psp_at_0003EDA4() { psp_body_0003EBF4(epilogue); }

// A load step of 0 or below gives 1 without asking about the elements. Otherwise both groups'
// elements have to be settled, and the second is asked about only once the first has answered yes.
// The answer is reduced to 0 or 1.
void psp_func_0003E5E0() {
    constexpr uint32_t self = 0x3E5E0;
    const uint32_t w = psp_cpu.gpr[PSP_A0], ra = psp_cpu.gpr[PSP_RA];
    uint32_t v0 = 1;
    if ((int32_t)psp_read32(w + ui_layers::message_window::LOAD_STEP) > 0) {
        if (psp_call_site(ui_layers::ELEMENT_SETTLED, self, 1,
                          {w, psp_s16(psp_read16(w + ui_layers::message_window::SLOT_ELEMENT)), 0, 0, 0, 0}))
            return;
        v0 = 0;
        if (psp_v0() != 0) {
            if (psp_call_site(ui_layers::ELEMENT_SETTLED, self, 2,
                              {w, psp_s16(psp_read16(w + ui_layers::message_window::SLOT_ELEMENT_B)), 0, 0, 0, 0}))
                return;
            v0 = psp_v0() != 0 ? 1 : 0;
        }
    }
    psp_cpu.gpr[PSP_V0] = v0;
    psp_return_to(ra);
}
