// Rendering a text into the colour layers of a system-font text with the
// firmware font library: a 16-bit working copy of the multibyte text, each
// character measured and drawn straight into the current layer's 4-bit
// image, and a small markup: a tag with the letter C and a digit selects
// the layer, a tag with the letter N breaks the line, other tags vanish.
//
// The work runs in a 96-byte frame (the character information record at
// +16, ra at +80) that the epilogue 0x4500 pops. Its other entries keep
// their values (pen, index, length) in host locals and cannot be resumed.
#include "guest/gfx/texture/texture.h"
#include "guest/crt/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

namespace {

// Turns a multibyte string into glyphs inside one layer's image. The string is widened into a heap
// copy that the text owns while the render runs; the loop then either draws the character at the
// index or obeys a tag and cuts it out of the copy. The layer index in PAGE and the image address
// in GLYPH_BUF must change together, since the glyph call draws wherever GLYPH_BUF points. At the
// end the pen goes back to the text in whole pixels and the copy is freed.
constexpr uint32_t kFrame = 96, kRa = 80, kInfo = 16;
// Left and top are whole pixels and get multiplied by 64 in draw_char, while the advance is added
// as it stands, already in 1/64 pixel.
constexpr uint32_t kInfoLeft = 8, kInfoTop = 12, kInfoAdvance = 48;
constexpr uint32_t CH_OPEN = 0x3C, CH_CLOSE = 0x3E, CH_SPACE = 0x20, CH_C = 0x43, CH_N = 0x4E, CH_0 = 0x30;

// A position in 1/64 pixel, y being the baseline. The fields are unsigned so that sums wrap as in
// guest registers; the sign returns with the arithmetic shift at the end of the render.
struct Pen {
    uint32_t x, y; // 26.6
};

// PAGE is the layer index: with PAGE 2 the image starts two PAGE_BYTES past PIXELS.
uint32_t layer_image(uint32_t o) {
    return psp_read32(o + sys::text_surface::PIXELS) +
        psp_read8(o + sys::text_surface::PAGE) * psp_read32(o + sys::text_surface::PAGE_BYTES);
}

// One character at index i of the working copy w.
bool draw_char(uint32_t o, uint32_t w, uint32_t i, uint32_t ch, Pen& pen) {
    uint32_t* r = psp_cpu.gpr;
    // The record lives in the guest frame, so the caller must have entered its 96-byte frame
    // first. A false result means a call did not come back normally, and the caller has to return
    // at once.
    const uint32_t info = r[PSP_SP] + kInfo;
    psp_set_args(psp_read32(o + sys::text_surface::FONT), ch, info);
    if (psp_call_fn_ret(psp_import_000E4B50, 0x444C)) return false;
    psp_write32(o + sys::text_surface::GLYPH_X, pen.x + psp_read32(info + kInfoLeft) * 64);
    // Top is measured up from the baseline while y grows downwards: a baseline of 1280 (20 pixels)
    // and a top of 14 give 1280 - 896 = 384, which is row 6.
    psp_write32(o + sys::text_surface::GLYPH_Y, pen.y - psp_read32(info + kInfoTop) * 64);
    psp_set_args(psp_read32(o + sys::text_surface::FONT), psp_read16(w + 2 * i), o + sys::text_surface::GLYPH, 0);
    r[PSP_T0] = 0;
    // Both limits are the signed 16-bit image size less 2, so an image 256 wide passes 254.
    r[PSP_T1] = (uint32_t)(int32_t)(int16_t)psp_read16(o + sys::text_surface::WIDTH) - 2;
    r[PSP_T2] = (uint32_t)(int32_t)(int16_t)psp_read16(o + sys::text_surface::HEIGHT) - 2;
    if (psp_call_fn_ret(psp_import_000E4B48, 0x449C)) return false;
    // LINE_SPACING acts sideways here, as extra whole pixels after each character: an advance of
    // 640 with a spacing of 1 moves the pen by 704, or 11 pixels.
    pen.x += psp_read32(info + kInfoAdvance) + psp_read32(o + sys::text_surface::LINE_SPACING) * 64;
    return true;
}

} // namespace

static void psp_body_000041B4(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x4500) {
        psp_frame_leave(kFrame, 0, 0, kRa);
        psp_return();
        return;
    }
    // Pen, index and length exist only in host locals, so apart from the epilogue nothing but the
    // start address can run.
    if (entry != 0x41B4) psp_unresumable_entry(entry);
    const uint32_t o = r[PSP_A0], text = r[PSP_A1], x = r[PSP_A2], y = r[PSP_A3];
    psp_frame_enter(kFrame, 0, 0, kRa);
    const uint32_t old = psp_read32(o + sys::text_surface::TEXT);
    // A copy still held from before is released first, even when the new text turns out to be null
    // or empty.
    if (old != 0) {
        if (!tex_heap_free(old, 0x4208)) return;
        psp_write32(o + sys::text_surface::TEXT, 0);
    }
    if (text == 0) {
        psp_frame_leave(kFrame, 0, 0, kRa);
        psp_return();
        return;
    }
    r[PSP_A0] = text;
    if (psp_call_ret(crt::MB_CHAR_COUNT, 0x421C)) return;
    uint32_t n = r[PSP_V0];
    // The count is tested as signed, so a negative result ends the render just as an empty text
    // does.
    if ((int32_t)n <= 0) {
        psp_frame_leave(kFrame, 0, 0, kRa);
        psp_return();
        return;
    }
    // Two bytes per character plus a terminator: 5 characters take 12 bytes.
    const uint32_t bytes = 2 * (n + 1);
    r[PSP_A0] = bytes;
    if (psp_call_ret(shell::OPERATOR_NEW, 0x4234)) return;
    const uint32_t w = r[PSP_V0];
    if (w == 0) {
        // Without a working copy there is nothing to render into the layers.
        tex_refuse(TEX_REFUSE_WORK_COPY, o, bytes);
        psp_frame_leave(kFrame, 0, 0, kRa);
        psp_return();
        return;
    }
    psp_write32(o + sys::text_surface::TEXT, w);
    psp_set_args(w, 0, bytes);
    if (psp_call_fn_ret(psp_import_000E4838, 0x4248)) return;
    psp_set_args(w, bytes, text);
    if (psp_call_ret(crt::MB_TO_WIDE, 0x4258)) return;

    psp_write32(o + sys::text_surface::GLYPH, 0);
    psp_write16(o + sys::text_surface::GLYPH_BUF_W, psp_read16(o + sys::text_surface::WIDTH));
    psp_write16(o + sys::text_surface::GLYPH_BUF_H, psp_read16(o + sys::text_surface::HEIGHT));
    // Bytes per image row: at 4 bits a pixel two pixels share a byte, so a width of 256 gives 128.
    psp_write16(o + sys::text_surface::GLYPH_BUF_LINE,
                (uint32_t)((int32_t)(int16_t)psp_read16(o + sys::text_surface::WIDTH) >> 1));
    psp_write16(o + sys::text_surface::GLYPH_PAD, 0);
    psp_write32(o + sys::text_surface::GLYPH_BUF, layer_image(o));

    const uint32_t ascender = psp_read32(o + sys::text_surface::ASCENDER);
    const uint32_t gap = psp_read32(o + sys::text_surface::ADVANCE) * 64;
    const uint32_t x0 = x * 64;
    // The caller's y is the top of the line, so the ascender, already in 1/64 pixel, is added to
    // reach the baseline: y = 10 with an ascender of 768 gives 1408, or 22 pixels.
    Pen pen{x0, y * 64 + ascender};
    uint32_t i = 0;
    while (i < n) {
        const uint32_t ch = psp_read16(w + 2 * i);
        if (ch != CH_OPEN) {
            if (!draw_char(o, w, i, ch, pen)) return;
            ++i;
            psp_preempt_check();
            continue;
        }
        // k becomes the index of the closing bracket, letter the first character in the tag that
        // is not a space, and p the index right after that letter.
        uint32_t k = n, letter = 0, p = 0;
        bool closed = false, has_letter = false;
        for (uint32_t j = i + 1; j < n; ++j) {
            const uint32_t c = psp_read16(w + 2 * j);
            if (c == CH_CLOSE) {
                k = j;
                closed = true;
                break;
            }
            if (!has_letter && c != CH_SPACE) {
                has_letter = true;
                letter = c;
                p = j + 1;
            }
            psp_preempt_check();
        }
        // A bracket that is never closed, or a tag holding only spaces, is no markup: the opening
        // bracket is drawn and the rest follows as plain characters.
        if (!closed || !has_letter) {
            if (!draw_char(o, w, i, ch, pen)) return;
            ++i;
            psp_preempt_check();
            continue;
        }
        if (letter == CH_C) {
            // Layer 0 is the fallback for a tag without a digit or with one out of range.
            psp_write8(o + sys::text_surface::PAGE, 0);
            if (p < k) {
                // The mask makes characters below the digit 0 wrap to large values, so a single
                // unsigned compare rejects both sides. Only the character directly after the
                // letter counts: a space there gives 0xFFF0 and leaves layer 0 selected.
                const uint32_t d = (psp_read16(w + 2 * p) - CH_0) & 0xFFFF;
                if (d < psp_read8(o + sys::text_surface::PAGE_COUNT)) psp_write8(o + sys::text_surface::PAGE, d);
            }
            // The glyph call draws through GLYPH_BUF, so without this the text would go on filling
            // the previous layer.
            psp_write32(o + sys::text_surface::GLYPH_BUF, layer_image(o));
        } else if (letter == CH_N) {
            pen.x = x0;
            // A line is the ascender plus ADVANCE whole pixels: 768 and an ADVANCE of 2 move the
            // pen down by 896, or 14 pixels.
            pen.y += gap + ascender;
        }
        // The tag leaves the copy: the rest, its terminator included, moves down.
        for (uint32_t s = k + 1, d = i; s <= n; ++s, ++d) {
            psp_write16(w + 2 * d, psp_read16(w + 2 * s));
            psp_preempt_check();
        }
        // i stays put, as the next character has moved into its place. With A, a line-break tag of
        // three characters and B, n = 5, i = 1 and k = 3: B moves to index 1, the terminator to 2,
        // and n becomes 2.
        n -= k - i + 1;
    }
    // Taking the ascender off turns the baseline back into the top of the line, the form in which
    // the caller passed y.
    psp_set_args(o, psp_sra(pen.x, 6), psp_sra(pen.y - ascender, 6), psp_read8(o + sys::text_surface::PAGE));
    if (psp_call_ret(sys::TEXT_SURFACE_SET_PEN, 0x44E0)) return;
    if (psp_call_fn_ret(psp_import_000E46A0, 0x44E8)) return;
    if (!tex_heap_free(w, 0x44FC)) return;
    // Cleared after the free, so the next render does not release the same block again.
    psp_write32(o + sys::text_surface::TEXT, 0);
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}

void psp_func_000041B4() { psp_body_000041B4(0x41B4); }
// Of the further entries below, only 0x4500 does any work, popping the frame; the others end in
// psp_unresumable_entry.
void psp_at_00004208() { psp_body_000041B4(0x4208); }
void psp_at_0000420C() { psp_body_000041B4(0x420C); }
void psp_at_0000421C() { psp_body_000041B4(0x421C); }
void psp_at_00004234() { psp_body_000041B4(0x4234); }
void psp_at_00004248() { psp_body_000041B4(0x4248); }
void psp_at_00004258() { psp_body_000041B4(0x4258); }
void psp_func_000042E4() { psp_body_000041B4(0x42E4); }
void psp_func_0000430C() { psp_body_000041B4(0x430C); }
void psp_at_00004338() { psp_body_000041B4(0x4338); }
void psp_at_0000433C() { psp_body_000041B4(0x433C); }
void psp_at_00004344() { psp_body_000041B4(0x4344); }
void psp_at_0000434C() { psp_body_000041B4(0x434C); }
void psp_at_00004378() { psp_body_000041B4(0x4378); }
void psp_at_00004398() { psp_body_000041B4(0x4398); }
void psp_func_000043C4() { psp_body_000041B4(0x43C4); }
void psp_func_000043D4() { psp_body_000041B4(0x43D4); }
void psp_func_000043E8() { psp_body_000041B4(0x43E8); }
void psp_func_000043EC() { psp_body_000041B4(0x43EC); }
void psp_func_00004410() { psp_body_000041B4(0x4410); }
void psp_func_00004440() { psp_body_000041B4(0x4440); }
void psp_func_00004444() { psp_body_000041B4(0x4444); }
void psp_at_0000444C() { psp_body_000041B4(0x444C); }
void psp_at_0000449C() { psp_body_000041B4(0x449C); }
void psp_func_000044B8() { psp_body_000041B4(0x44B8); }
void psp_at_000044C8() { psp_body_000041B4(0x44C8); }
void psp_at_000044E0() { psp_body_000041B4(0x44E0); }
void psp_at_000044E8() { psp_body_000041B4(0x44E8); }
void psp_at_000044FC() { psp_body_000041B4(0x44FC); }
void psp_at_00004500() { psp_body_000041B4(0x4500); }

// ---- render from layer 0: the same arguments --------------------------------------------

static void psp_body_00004530(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x4540) psp_unresumable_entry(entry);
    // The return address is kept in a host local across the call, which is why 0x4540 cannot be
    // resumed.
    const uint32_t ra = r[PSP_RA];
    // A layer tag leaves PAGE changed after its render, so this entry resets it to make the new
    // text start in layer 0.
    psp_write8(r[PSP_A0] + sys::text_surface::PAGE, 0);
    if (psp_call_fn_ret(psp_func_000041B4, 0x4540)) return;
    r[PSP_RA] = ra;
    psp_return();
}

void psp_func_00004530() { psp_body_00004530(0x4530); }
void psp_at_00004540() { psp_body_00004530(0x4540); }
