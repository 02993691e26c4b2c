// Text setting: the name line and the message placed on their text-box
// parts in the current frame style, rendered through the resource cache,
// and the message's text object put into the mode the update pages.
#include "guest/ui/windows/windows.h"
#include "guest/crt/exports.h"
#include "guest/inline/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/text/exports.h"

// Puts a name line and a message into the message window. Each text takes its position and size
// from a part of the current frame style, is placed through the resource cache, and then has its
// text object looked up and stored in the window. Styles 0 and 1 handle both lines, style 2 only
// the message. The part words and text objects stored here are what the anchoring later reads.
// Missing nodes, parts or texts are reported to the guard and their step is skipped, while the
// rest goes on.
MW_TEXT_PIECES(MW_PIECE)

namespace {

// The 0x140-byte frame as the function lays it out.
constexpr uint32_t TF_SIZE = 0x140, TF_BOXES = 0x00, TF_SCRATCH01 = 0x40, TF_SCRATCH2 = 0x74, TF_CACHE = 0xF8,
                   TF_RESOURCE = 0xFC, TF_FLOATS = 0x100, TF_SAVED = 0x114;
constexpr uint32_t fn = 0x40380;

// Copies a box read from a part into the item's position and size, keeping
// the coordinates in f20-f28 as the function does.
void place(uint32_t item, uint32_t box) {
    // The values pass through f20 to f28, which the caller of the text setting expects unchanged;
    // that is why they are saved on entry and reloaded at the end.
    float* f = psp_cpu.fpr;
    f[20] = psp_read_f32(box + ui_layers::part_placement::X);
    f[22] = psp_read_f32(box + ui_layers::part_placement::Y);
    f[24] = psp_read_f32(box + ui_layers::part_placement::DEPTH);
    f[26] = psp_read_f32(box + ui_layers::part_placement::WIDTH);
    f[28] = psp_read_f32(box + ui_layers::part_placement::HEIGHT);
    psp_write_f32(item + ui_layers::text_line::X + 0, f[20]);
    psp_write_f32(item + ui_layers::text_line::X + 4, f[22]);
    psp_write_f32(item + ui_layers::text_line::X + 8, f[24]);
    psp_write_f32(item + ui_layers::text_line::WIDTH, f[26]);
    psp_write_f32(item + ui_layers::text_line::HEIGHT, f[28]);
}

// Focuses the node and looks up the part with `key` under it; 0 when the
// node or the part is missing. True on unwind.
bool find_part(uint32_t w, uint32_t node, uint32_t key, uint32_t site, uint32_t* part) {
    *part = 0;
    // A missing node is not an unwind: the result is false with a part of 0, and the caller has to
    // test the part.
    if (node == 0) {
        mw_guard(MW_GUARD_MISSING, "frame style without a node");
        return false;
    }
    // The focus has to come first, since the part search is given only the window and a key. The
    // two calls use the numbers site and site + 1, so callers must leave both free.
    if (psp_call_site(ui_layers::FOCUS, fn, site, {w, node, 0, 0, 0, 0})) return true;
    if (psp_call_site(ui_layers::FIND_PART_ENTRY, fn, site + 1, {w, key, 1, 0, 0, 0})) return true;
    *part = psp_v0();
    if (*part == 0) mw_guard(MW_GUARD_MISSING, "text box part missing");
    return false;
}

// The item's text object from the resource (0 when there is none).
bool fetch_text(uint32_t resource, uint32_t item, uint32_t slot, uint32_t site) {
    if (resource == 0) {
        mw_guard(MW_GUARD_MISSING, "message text without its resource");
        // Zero is stored so that the window does not keep a text object from an earlier message.
        psp_write32(slot, 0);
        return false;
    }
    // The entry is read from the item at this point, after the placing call, so whatever that call
    // left there is used.
    if (psp_call_site(ui_dialogs::FIND_TEXT_OBJECT, fn, site,
                      {resource, psp_read32(item + ui_layers::text_line::ENTRY), 0, 0, 0, 0}))
        return true;
    psp_write32(slot, psp_v0());
    return false;
}

} // namespace

// Takes the window in a0 and the text hashes of the name and the message in a1 and a2. They are
// copied to locals first because the calls reuse those registers.
void psp_func_00040380() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t w = r[PSP_A0], name = r[PSP_A1], message = r[PSP_A2];
    mw_frame_enter(TF_SIZE, TF_SAVED);
    const uint32_t sp = r[PSP_SP];
    // Five floats from 0x100 end at 0x114, exactly where the saved integer registers begin.
    mw_save_f(sp + TF_FLOATS, 20, 5);
    const uint32_t base = psp_read32(w + ui_layers::message_window::NAME_OBJECT);
    if (base == 0) {
        mw_guard(MW_GUARD_MISSING, "window without its base node");
    } else {
        if (psp_call_site(ui_layers::FOCUS, fn, 1, {w, base, 0, 0, 0, 0})) return;
    }
    if (psp_call_site(crt::ARRAY_CONSTRUCT, fn, 2,
                      {sp + TF_BOXES, 2, ui_layers::part_placement::SIZE, inlined::POINTS_COLOUR_CTOR, 0, 0}))
        return;
    psp_write32(sp + TF_CACHE, ui_dialogs::globals::RESOURCE_CACHE);
    const uint32_t item0 = w + ui_layers::message_window::LINES, item1 = item0 + ui_layers::text_line::SIZE;
    // The resource is found from the message item's container alone, and both lines then fetch
    // their text objects from it.
    if (psp_call_site(
            ui_dialogs::CACHE_FIND_FONT, fn, 3,
            {ui_dialogs::globals::RESOURCE_CACHE, psp_read32(item1 + ui_layers::text_line::CONTAINER), 0, 0, 0, 0}))
        return;
    psp_write32(sp + TF_RESOURCE, psp_v0());
    psp_write32(item0 + ui_layers::text_line::TEXT, name);
    psp_write32(item1 + ui_layers::text_line::TEXT, message);
    // Clears all four part words, so lines that the current style does not set are passed over by
    // the anchoring.
    for (uint32_t k = 0; k < 4; ++k) psp_write32(w + ui_layers::message_window::LINE_WORDS + 4 * k, 0);
    const int32_t s = (int32_t)psp_read32(w + ui_layers::message_window::STYLE);
    // A style other than 0, 1 or 2 places nothing and goes on to the reveal speed with the message
    // text the window already has.
    if (s == 0 || s == 1) {
        for (uint32_t k = 0; k < 2; ++k) {
            const uint32_t item = item0 + ui_layers::text_line::SIZE * k;
            uint32_t part = 0;
            // The key is 0x800 for the name line and 0x801 for the message. Each turn uses five
            // call numbers, 4 to 8 and then 9 to 13, so the calls after the loop start at 14.
            if (find_part(
                    w, psp_read32(w + ui_layers::message_window::STYLES + ui_layers::frame_style::SIZE * (uint32_t)s),
                    0x800 + k, 4 + 5 * k, &part))
                return;
            // A missing part is stored as 0 as well; the item then keeps its previous position and
            // size, and its text is still placed.
            psp_write32(w + ui_layers::message_window::LINE_WORDS + 4 * k, part);
            if (part != 0) {
                if (psp_call_site(ui_layers::PART_PLACEMENT, fn, 6 + 5 * k,
                                  {w, sp + TF_SCRATCH01, part, 0, 0, 0})) return;
                // Copies the record word by word from the scratch area into the box belonging to
                // this line.
                for (uint32_t b = 0; b < ui_layers::part_placement::SIZE; b += 4)
                    psp_write32(sp + TF_BOXES + ui_layers::part_placement::SIZE * k + b,
                                psp_read32(sp + TF_SCRATCH01 + b));
                place(item, sp + TF_BOXES + ui_layers::part_placement::SIZE * k);
            }
            if (psp_call_site(ui_dialogs::PLACE_TEXT_BY_NAME, fn, 7 + 5 * k,
                              {ui_dialogs::globals::RESOURCE_CACHE, item, 0, 0, 0, 0}))
                return;
            if (fetch_text(psp_read32(sp + TF_RESOURCE), item, w + ui_layers::message_window::LINE_ENTRIES + 4 * k,
                           8 + 5 * k))
                return;
        }
        const uint32_t nameline = psp_read32(w + ui_layers::message_window::LINE_ENTRIES);
        if (nameline == 0) {
            mw_guard(MW_GUARD_MISSING, "name line without a text object");
        } else {
            // Only the name line is centred, and the apply call follows the change. Its text
            // object is read from the window again for that call.
            if (psp_call_site(ui_text::CENTRE_X, fn, 14, {nameline, 0, 0, 0, 0, 0})) return;
            if (psp_call_site(ui_text::APPLY, fn, 15,
                              {psp_read32(w + ui_layers::message_window::LINE_ENTRIES), 0, 0, 0, 0, 0}))
                return;
        }
    } else if (s == 2) {
        uint32_t part = 0;
        if (find_part(w, psp_read32(w + ui_layers::message_window::STYLES + ui_layers::frame_style::SIZE * 2), 0x801,
                      16, &part))
            return;
        psp_write32(w + ui_layers::message_window::LINE_WORDS + 4, part);
        if (part != 0) {
            if (psp_call_site(ui_layers::PART_PLACEMENT, fn, 18, {w, sp + TF_SCRATCH2, part, 0, 0, 0})) return;
            for (uint32_t b = 0; b < ui_layers::part_placement::SIZE; b += 4)
                psp_write32(sp + TF_BOXES + ui_layers::part_placement::SIZE + b, psp_read32(sp + TF_SCRATCH2 + b));
            place(item1, sp + TF_BOXES + ui_layers::part_placement::SIZE);
            // A vertical scale of 0 means the box is collapsed and its height is of no use, so the
            // last height seen at another scale is used. If a box of height 60 was read earlier,
            // 60 is remembered, and a later reading at scale 0 still gives the text 60.
            if (psp_read_f32(sp + TF_SCRATCH2 + ui_layers::part_placement::SCALE_Y) == 0.0f)
                psp_write_f32(item1 + ui_layers::text_line::HEIGHT,
                              psp_read_f32(w + ui_layers::message_window::REMEMBERED_HEIGHT));
            else
                psp_write_f32(w + ui_layers::message_window::REMEMBERED_HEIGHT,
                              psp_read_f32(item1 + ui_layers::text_line::HEIGHT));
        }
        // Runs after the height has been decided, because the placing call is handed the item that
        // holds it.
        if (psp_call_site(ui_dialogs::PLACE_TEXT_BY_NAME, fn, 19,
                          {ui_dialogs::globals::RESOURCE_CACHE, item1, 0, 0, 0, 0}))
            return;
        if (fetch_text(psp_read32(sp + TF_RESOURCE), item1, w + ui_layers::message_window::LINE_ENTRY1, 20)) return;
    }
    // Read back from the window because the styles reach this point by different paths, and an
    // unlisted style may leave an older object here.
    const uint32_t text = psp_read32(w + ui_layers::message_window::LINE_ENTRY1);
    if (text == 0) {
        mw_guard(MW_GUARD_MISSING, "message without a text object");
    } else {
        if (psp_call_site(ui_text::SET_REVEAL_SPEED, fn, 21, {text, 2, 0, 0, 0, 0})) return;
    }
    // The floats are addressed from this frame's stack pointer, so they are reloaded before the
    // frame is closed.
    mw_load_f(sp + TF_FLOATS, 20, 5);
    mw_frame_leave(TF_SIZE, TF_SAVED);
    psp_return();
}
