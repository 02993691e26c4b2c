// The overlay label's set-up: base colour, anchor, the text from the game
// database or a text resource entry named after the play's id, and the
// label object left hidden for the per-frame label update.
#include "guest/play/controller/controller.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/text/exports.h"

namespace {
// These two identify the caller in the numbered calls. The text buffer runs from +16 to +544, 528
// bytes or 264 two-byte units, which leaves 263 for text and one for the final zero.
constexpr uint32_t kLabel = 0x0007A5E0, kName = 0x0007A54C;
// Frame of the set-up: the text buffer at +16, the size pair at +544, ra at +556.
constexpr uint32_t kLabelFrame = 560, kBufferAt = 16, kPairAt = 544, kLabelRaAt = 556;
// Frame of the name rule: the name buffer at +16, ra at +60.
constexpr uint32_t kNameFrame = 64, kNameAt = 16, kNameRaAt = 60;
} // namespace

// Fills the text drawing record at OV_TEXT3 first, because both ways of placing the text read it.
// It then finds the label object that the record names, scales it and leaves it hidden.
void psp_func_0007A5E0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ov = r[PSP_A0];
    r[PSP_SP] -= kLabelFrame;
    psp_write32(r[PSP_SP] + kLabelRaAt, r[PSP_RA]);
    const uint32_t buffer = r[PSP_SP] + kBufferAt;
    uint32_t site = 0;
    psp_write32(ov + OV_TEXT3 + TDR_TEXT_KEY, psp_read32(shell::globals::BOOT_HANDLES));
    psp_write32(ov + OV_TEXT3 + TDR_RESOURCE, psp_read32(shell::globals::BOOT_GROUP));
    psp_write32(ov + OV_TEXT3 + TDR_ITEM, CTL_LABEL_ITEM);
    psp_set_args(psp_read32(play_scene::globals::SUBOBJECT_SLOT_7),
                 psp_read32(psp_read32(ov + OV_SETUP) + PCR_PARAMETER_ROW));
    if (psp_call_site(play_aux::THEME_HIGHLIGHT_COLOUR, kLabel, ++site)) return;
    psp_write32(ov + OV_TEXT3 + TDR_COLOUR, psp_v0());
    // The name rule takes the play's id from a1 and returns a hash, kept as the entry to use when
    // the database has no text for this id.
    psp_set_args(0, psp_read32(psp_read32(ov + OV_SETUP) + play_context::play_config_record::PLAY_ID));
    if (psp_call_fn_site(psp_func_0007A54C, kLabel, ++site)) return;
    psp_write32(ov + OV_TEXT3 + TDR_ENTRY, psp_v0());
    const uint32_t rec = psp_read32(ov + OV_STATE);
    psp_set_args(psp_read32(gfx_bundles::globals::LAYER_TABLE),
                 psp_read32(rec + play_context::play_state_record::FRAME_ROOT), CTL_LABEL_ENTRY,
                 rec + play_context::play_state_record::LABEL_ANCHOR);
    r[PSP_T0] = 1;
    if (psp_call_site(gfx_display::LABELLED_CHILD_POSITION, kLabel, ++site)) return;
    // Moves the second coordinate by -8 in the record itself. The halfword may wrap, and the
    // signed read below undoes that: 4 is stored as 0xFFFC and read as -4.
    psp_write16(rec + play_context::play_state_record::LABEL_ANCHOR + 2,
                psp_read16(rec + play_context::play_state_record::LABEL_ANCHOR + 2) - 8);
    const float x = (float)(int16_t)psp_read16(rec + play_context::play_state_record::LABEL_ANCHOR);
    const float y = (float)(int16_t)psp_read16(rec + play_context::play_state_record::LABEL_ANCHOR + 2);
    const uint32_t dr = ov + OV_TEXT3;
    psp_write_f32(dr + TDR_BOX + 16, 0.0f);
    psp_write_f32(dr + TDR_BOX + 20, 0.0f);
    psp_write_f32(dr + TDR_VALUES + 12, -100.0f);
    psp_write_f32(dr + TDR_VALUES + 16, 0.0f);
    psp_write_f32(dr + TDR_VALUES, x);
    psp_write_f32(dr + TDR_VALUES + 8, 2560.0f);
    // The box starts 100 before the anchor: x = 240 gives 140. The same -100 is kept at TDR_VALUES
    // + 12.
    psp_write_f32(dr + TDR_BOX, x - 100.0f);
    psp_write_f32(dr + TDR_SCALE, 1.0f);
    psp_write_f32(dr + TDR_SCALE + 4, 1.0f);
    psp_write_f32(dr + TDR_VALUES + 4, y);
    psp_write_f32(dr + TDR_BOX + 8, 200.0f);
    psp_write_f32(dr + TDR_BOX + 4, y + 0.0f);
    psp_write_f32(dr + TDR_BOX + 12, 20.0f);
    const uint32_t id = psp_read32(psp_read32(ov + OV_SETUP) + play_context::play_config_record::PLAY_ID);
    psp_set_args(data_tables::globals::GAME_DATABASE, 1, id);
    if (psp_call_site(data_tables::RECORD_SET_HAS_KEY, kLabel, ++site)) return;
    // No database entry: the text comes from the resource entry hashed above. Otherwise the
    // database text is copied and placed directly.
    if (psp_v0() == 0) {
        psp_set_args(sys::globals::RESOURCE_CACHE, dr);
        if (psp_call_site(ui_dialogs::PLACE_TEXT_BY_NAME, kLabel, ++site)) return;
    } else {
        // Skips the number used by the other branch, so each call keeps a fixed site whichever way
        // is taken: 5 for placing by name, 6 to 10 for the database text.
        ++site;
        psp_set_args(data_tables::globals::GAME_DATABASE, id & 0xFFFF, 1);
        if (psp_call_site(data_tables::ENTRY_TEXT_LENGTH, kLabel, ++site)) return;
        uint32_t n = psp_v0();
        // A longer text is cut so that the buffer keeps its final zero.
        if (n > CTL_TEXT_UNITS_MAX) {
            ctl_guard(CTL_GUARD_LONG_TEXT, "a label text longer than 263 units, cut");
            n = CTL_TEXT_UNITS_MAX;
        }
        // The whole buffer is zeroed first, because the copy below brings no terminator of its
        // own. At the maximum of 263 units it writes 526 bytes and the last two stay 0.
        psp_set_args(buffer, 0, CTL_TEXT_BUFFER);
        if (psp_call_fn_site(psp_import_000E4838, kLabel, ++site)) return;
        psp_set_args(data_tables::globals::GAME_DATABASE, id & 0xFFFF, 1);
        if (psp_call_site(data_tables::ENTRY_TEXT, kLabel, ++site)) return;
        // The count is in two-byte units, so 10 units copy 20 bytes.
        psp_set_args(buffer, psp_v0(), 2 * n);
        if (psp_call_fn_site(psp_import_000E4840, kLabel, ++site)) return;
        psp_set_args(sys::globals::RESOURCE_CACHE, dr, buffer);
        if (psp_call_site(ui_dialogs::PLACE_TEXT, kLabel, ++site)) return;
    }
    // Both branches continue from 10, so the font lookup is site 11 either way.
    site = 10;
    psp_set_args(sys::globals::RESOURCE_CACHE, psp_read32(ov + OV_TEXT3 + TDR_RESOURCE));
    if (psp_call_site(ui_dialogs::CACHE_FIND_FONT, kLabel, ++site)) return;
    uint32_t label = 0;
    // The label stays 0 if the resource is not found. The object search runs only with a result to
    // search in.
    if (psp_v0() != 0) {
        psp_set_args(psp_v0(), psp_read32(ov + OV_TEXT3 + TDR_ITEM));
        if (psp_call_site(ui_dialogs::FIND_TEXT_OBJECT, kLabel, ++site)) return;
        label = psp_v0();
    }
    // Stored even when 0, since the per-frame update tests this field before it makes any text
    // call.
    psp_write32(ov + OV_LABEL, label);
    site = 12;
    if (label == 0) {
        ctl_guard(CTL_GUARD_NO_LABEL, "no layout resource or label object for the play label");
    } else {
        // The pair is passed by guest address, so it has to lie in the guest frame. Its 8 bytes
        // end at +552, below the saved ra at +556.
        const uint32_t pair = r[PSP_SP] + kPairAt;
        psp_write_f32(pair, 0.8f);
        psp_write_f32(pair + 4, 1.0f);
        psp_set_args(label, pair);
        if (psp_call_site(ui_text::SET_SCALE, kLabel, ++site)) return;
        psp_set_args(label);
        if (psp_call_site(ui_text::SCROLL_CENTRED, kLabel, ++site)) return;
        psp_set_args(label);
        if (psp_call_site(ui_text::APPLY, kLabel, ++site)) return;
        psp_set_args(label, 0);
        if (psp_call_site(ui_text::SET_SHOWN, kLabel, ++site)) return;
    }
    // Matches the hidden state set above. If this were non-zero, the update would take the label
    // as already shown and never switch it on.
    psp_write32(ov + OV_LABEL_ON, 0);
    // Records the base colour as the current one. At opacity 255 an unchanged base gives the same
    // value, so the first update pushes no colour.
    psp_write32(ov + OV_LABEL_COLOUR, psp_read32(ov + OV_TEXT3 + TDR_COLOUR));
    r[PSP_RA] = psp_read32(r[PSP_SP] + kLabelRaAt);
    r[PSP_SP] += kLabelFrame;
    psp_return();
}

// Turns a play id into a text entry hash: the id is formatted into a name in the frame and the
// name is hashed. Only the low 16 bits of a1 are used, as a signed number.
void psp_func_0007A54C() {
    uint32_t* r = psp_cpu.gpr;
    int32_t id = (int16_t)r[PSP_A1];
    r[PSP_SP] -= kNameFrame;
    psp_write32(r[PSP_SP] + kNameRaAt, r[PSP_RA]);
    const uint32_t name = r[PSP_SP] + kNameAt;
    psp_set_args(name, 0, 32);
    if (psp_call_fn_site(psp_import_000E4838, kName, 1)) return;
    uint32_t format = CTL_NAME_FORMAT_EVENT;
    // Ids 2001 to 2005 keep their number and use the event format. All others use the plain format
    // and are capped at 106: 50 stays 50, while 107 and 2006 both become 106. The range test must
    // come before the cap.
    if (id < 2001 || id > 2005) {
        if (id >= 107) id = 106;
        format = CTL_NAME_FORMAT;
    }
    psp_set_args(name, format, (uint32_t)id);
    if (psp_call_site(crt::SPRINTF, kName, 2)) return;
    // The hash stays in v0 as this routine's own result, so nothing after this call may change v0.
    psp_set_args(name, 0xFFFFFFFF);
    if (psp_call_site(sys::NAME_HASH, kName, 3)) return;
    r[PSP_RA] = psp_read32(r[PSP_SP] + kNameRaAt);
    r[PSP_SP] += kNameFrame;
    psp_return();
}

// The on and off switches happen on transitions only; the colour is pushed
// when the opacity makes it differ. Without a label object the text calls
// are skipped; an opacity above 255 counts as 255.
void psp_func_0007A858() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ov = r[PSP_A0];
    constexpr uint32_t fn = 0x0007A858;
    const uint32_t rec = psp_read32(ov + OV_STATE);
    const uint32_t label = psp_read32(ov + OV_LABEL);
    const bool on = psp_read32(ov + OV_LABEL_ON) != 0;
    if (label == 0) ctl_guard(CTL_GUARD_NO_LABEL, "no label object for the play label");
    // Mode 1 hides the label and ends the update; any other mode shows it.
    if (psp_read32(rec + play_context::play_state_record::LABEL_MODE) == 1) {
        if (on) {
            if (label != 0) {
                psp_set_args(label, 0);
                if (psp_call_site(ui_text::SET_SHOWN, fn, 1)) return;
            }
            // Updated even when there is no label object, so the on state follows the mode
            // regardless.
            psp_write32(ov + OV_LABEL_ON, 0);
        }
        psp_return_to(ra);
        return;
    }
    if (!on) {
        if (label != 0) {
            psp_set_args(label, 1);
            if (psp_call_site(ui_text::SET_SHOWN, fn, 2)) return;
        }
        psp_write32(ov + OV_LABEL_ON, 1);
    }
    psp_set_args(psp_read32(play_scene::globals::SUBOBJECT_SLOT_7),
                 psp_read32(psp_read32(ov + OV_SETUP) + PCR_PARAMETER_ROW));
    if (psp_call_site(play_aux::THEME_HIGHLIGHT_COLOUR, fn, 3)) return;
    const uint32_t base = psp_v0();
    uint32_t level = psp_read32(psp_read32(ov + OV_STATE) + PSR_FRAME_OPACITY);
    // The clamp keeps the scaled alpha within 255, so shifting it by 24 loses no bits.
    if (level > 255) level = 255;
    // Scales the base alpha by the opacity and keeps the other 24 bits. Alpha 0x80 at level 128
    // gives 16384 / 255 = 64, so 0x80FFFFFF becomes 0x40FFFFFF.
    psp_divu((base >> 24) * level, 255);
    const uint32_t colour = (psp_cpu.lo << 24) | (base & 0xFFFFFF);
    const uint32_t shown = psp_read32(ov + OV_LABEL);
    if (colour != psp_read32(ov + OV_LABEL_COLOUR) && shown != 0) {
        psp_set_args(shown, colour);
        if (psp_call_site(ui_text::SET_COLOUR, fn, 4)) return;
    }
    // Stored whether or not it was pushed, so the next update compares against the latest computed
    // colour.
    psp_write32(ov + OV_LABEL_COLOUR, colour);
    // Runs on every shown update, not only on a colour change. APPLY comes last, after the new
    // colour and scroll.
    if (shown != 0) {
        psp_set_args(shown);
        if (psp_call_site(ui_text::SCROLL_CENTRED, fn, 5)) return;
        psp_set_args(shown);
        if (psp_call_site(ui_text::APPLY, fn, 6)) return;
    }
    psp_return_to(ra);
}
