// The overlay menu's picture: two primitives (an alpha-blended rectangle and
// a 5x7 glyph) in a virtual 480x272 space scaled to the layer, and the menu
// laid out with them. Everything shown comes from one OverlayView, taken
// under the overlay's lock, so a draw never mixes two states of the menu.
#include "frontend/input.h"
#include "frontend/overlay_internal.h"

#include <SDL.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

// Paints the open menu into a 32-bit pixel layer, back to front: backdrop, panel, title, item
// rows, then the page's extras and the help box. overlay_draw_cb takes a snapshot of the menu
// state and hands it to overlay_draw_view, which asks the page helpers for rows and items. Text is
// broken into characters, characters into single virtual pixels, and pixels are written in
// fill_rect alone, so scaling, clipping and blending live there. item_value_text and wrap_help
// only work out text and line breaks and touch no pixels. Later shapes blend over earlier ones, so
// the order of the calls is part of the picture.
static_assert(std::endian::native == std::endian::little,
              "colours are numbers whose lowest byte is the pixel's first (red) byte");

namespace {

// Layout coordinates are in this space whatever the layer's real size: on a 960x544 layer one
// virtual pixel becomes a 2x2 block.
constexpr int VIRT_W = 480;
constexpr int VIRT_H = 272;
// Five glyph columns plus one blank column. The right-aligned values in draw_item_row and the
// centred digits in draw_button_test depend on this width.
constexpr int GLYPH_ADVANCE = 6;
// Seven glyph rows plus two blank ones.
constexpr int LINE_ADVANCE = 9;
// 68 characters of 6 pixels take 408, which is the 420-wide help box less 6 pixels of padding on
// each side. A wider font or a narrower box needs a new limit.
constexpr int HELP_LINE_MAX = 68;

// Packs red into the lowest byte and alpha into the highest, so rgba(255, 0, 0) is 0xFF0000FF.
// Arguments are not masked: a value above 255 would spill into the next channel.
constexpr uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
    return r | g << 8 | b << 16 | a << 24;
}

// Characters 32..126, seven rows each from the top; bit 4 is the leftmost column.
static const uint8_t k_font5x7[95 * 7] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // ' '
    0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04, // '!'
    0x0A, 0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00, // '"'
    0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A, // '#'
    0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04, // '$'
    0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03, // '%'
    0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D, // '&'
    0x0C, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00, // "'"
    0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02, // '('
    0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08, // ')'
    0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00, // '*'
    0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00, // '+'
    0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08, // ','
    0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00, // '-'
    0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C, // '.'
    0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00, // '/'
    0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E, // '0'
    0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E, // '1'
    0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F, // '2'
    0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E, // '3'
    0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02, // '4'
    0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E, // '5'
    0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E, // '6'
    0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08, // '7'
    0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E, // '8'
    0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C, // '9'
    0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00, // ':'
    0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08, // ';'
    0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02, // '<'
    0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00, // '='
    0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08, // '>'
    0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04, // '?'
    0x0E, 0x11, 0x01, 0x0D, 0x15, 0x15, 0x0E, // '@'
    0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11, // 'A'
    0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E, // 'B'
    0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E, // 'C'
    0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C, // 'D'
    0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F, // 'E'
    0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10, // 'F'
    0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F, // 'G'
    0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11, // 'H'
    0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E, // 'I'
    0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C, // 'J'
    0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11, // 'K'
    0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F, // 'L'
    0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11, // 'M'
    0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11, // 'N'
    0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E, // 'O'
    0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10, // 'P'
    0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D, // 'Q'
    0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11, // 'R'
    0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E, // 'S'
    0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, // 'T'
    0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E, // 'U'
    0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04, // 'V'
    0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A, // 'W'
    0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11, // 'X'
    0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, // 'Y'
    0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F, // 'Z'
    0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E, // '['
    0x00, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00, // backslash
    0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E, // ']'
    0x04, 0x0A, 0x11, 0x00, 0x00, 0x00, 0x00, // '^'
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F, // '_'
    0x08, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00, // '`'
    0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F, // 'a'
    0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E, // 'b'
    0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E, // 'c'
    0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F, // 'd'
    0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E, // 'e'
    0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08, // 'f'
    0x00, 0x00, 0x0F, 0x11, 0x0F, 0x01, 0x0E, // 'g'
    0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11, // 'h'
    0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E, // 'i'
    0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0C, // 'j'
    0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12, // 'k'
    0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E, // 'l'
    0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11, // 'm'
    0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11, // 'n'
    0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E, // 'o'
    0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10, // 'p'
    0x00, 0x00, 0x0D, 0x13, 0x0F, 0x01, 0x01, // 'q'
    0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10, // 'r'
    0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E, // 's'
    0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06, // 't'
    0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D, // 'u'
    0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04, // 'v'
    0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A, // 'w'
    0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11, // 'x'
    0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E, // 'y'
    0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F, // 'z'
    0x02, 0x04, 0x04, 0x08, 0x04, 0x04, 0x02, // '{'
    0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, // '|'
    0x08, 0x04, 0x04, 0x02, 0x04, 0x04, 0x08, // '}'
    0x00, 0x00, 0x00, 0x0D, 0x12, 0x00, 0x00, // '~'
};

// The nine arcade buttons, slot 0..8.
static const uint32_t k_rivo_colors[RIVO_PLAY_SLOTS] = {
    rgba(240, 240, 240), rgba(248, 216, 48), rgba(80, 208, 80),  rgba(48, 144, 240), rgba(248, 64, 64),
    rgba(48, 144, 240),  rgba(80, 208, 80),  rgba(248, 216, 48), rgba(240, 240, 240),
};

// A one-pixel outline along the inside of (x, y, w, h).
void frame_rect(const OverlayLayer& layer, int x, int y, int w, int h, uint32_t colour) {
    // The four strips overlap at the corners, so a translucent colour would be blended twice
    // there. The callers here all pass opaque colours.
    fill_rect(layer, x, y, w, 1, colour);
    fill_rect(layer, x, y + h - 1, w, 1, colour);
    fill_rect(layer, x, y, 1, h, colour);
    fill_rect(layer, x + w - 1, y, 1, h, colour);
}

// n characters of text (fewer when it ends first); a newline starts a new
// line below at the starting x.
void draw_text_n(const OverlayLayer& layer, int x, int y, const char* text, size_t n, uint32_t colour) {
    // A null label or text draws nothing, so callers can pass item fields on without checking
    // them.
    if (!text) return;
    int cx = x;
    // The count is tested before the character is read, so a buffer without a terminating zero can
    // be drawn when n is its length.
    for (size_t i = 0; i < n && text[i]; ++i) {
        if (text[i] == '\n') {
            cx = x;
            y += LINE_ADVANCE;
            continue;
        }
        // Each byte makes one glyph, so a two-byte UTF-8 letter would appear as two question marks
        // and take two cells.
        draw_char(layer, cx, y, (unsigned char)text[i], colour);
        cx += GLYPH_ADVANCE;
    }
}

void draw_text(const OverlayLayer& layer, int x, int y, const char* text, uint32_t colour) {
    // With SIZE_MAX only the terminating zero ends the text, so fixed-size fields that may lack
    // one must go through draw_text_n instead.
    draw_text_n(layer, x, y, text, SIZE_MAX, colour);
}

const char* on_off(int32_t value) { return value ? "Ligado" : "Desligado"; }

// Gives a printable name for any number, with "none" for those out of range. Zero is SDL's unknown
// scancode and falls under the same test.
const char* scancode_name(int32_t scancode) {
    // The scancode comes from controls.cfg; SDL's name table ends at SDL_NUM_SCANCODES.
    if (scancode < 1 || scancode >= SDL_NUM_SCANCODES) return "none";
    const char* name = SDL_GetScancodeName((SDL_Scancode)scancode);
    // SDL gives an empty string for a scancode that has no name; this turns it into "none" so the
    // row doesn't look blank.
    return name && name[0] ? name : "none";
}

// The key rows run on to ids 110 and 130, but their last two slots have no entry in k_rivo_colors.
// Widening these ranges would make draw_item_row read past that table.
bool is_swatch_id(uint32_t id) { return (id >= 100 && id <= 108) || (id >= 120 && id <= 128); }

// The notice of the main page.
void draw_notice(const OverlayLayer& layer) {
    // The notice covers y 156 to 189, just above the help box at 196. Rows start at 36 and are 16
    // apart, so an eighth row (148 to 162) would be painted over.
    fill_rect(layer, 30, 156, 420, 34, rgba(52, 24, 24, 230));
    frame_rect(layer, 30, 156, 420, 34, rgba(220, 110, 90));
    draw_text(layer, 36, 161, "AVISO: Este projeto e 100% GRATUITO (open-source).", rgba(255, 220, 130));
    draw_text(layer, 36, 174, "Se voce comprou este jogo/recomp, voce foi enganado!", rgba(255, 190, 180));
}

// The live state of the nine buttons on the key pages.
void draw_button_test(const OverlayLayer& layer, uint32_t live_mask) {
    draw_text(layer, 32, 177, "Teste 9B:", rgba(180, 195, 220));
    for (int i = 0; i < RIVO_PLAY_SLOTS; ++i) {
        // Nine boxes of 32 with gaps of 6: the last starts at 400 and ends before 432, inside the
        // panel. They start at y 174, which leaves room for eight item rows above them.
        const int x = 96 + 38 * i;
        const uint32_t c = k_rivo_colors[i];
        // Bit i of the mask belongs to slot i, the same index as the colour table.
        const bool lit = (live_mask >> i) & 1;
        uint32_t fill = c, outline = rgba(255, 255, 255), digit = rgba(15, 15, 20);
        if (!lit) {
            // An unlit button keeps its hue at 90/255 of the brightness: a channel of 240 becomes
            // 84.
            fill = rgba((c & 0xFF) * 90 / 255, (c >> 8 & 0xFF) * 90 / 255, (c >> 16 & 0xFF) * 90 / 255, 220);
            outline = rgba(60, 70, 90);
            digit = rgba(220, 220, 230);
        }
        fill_rect(layer, x, 174, 32, 14, fill);
        frame_rect(layer, x, 174, 32, 14, outline);
        char number[4];
        std::snprintf(number, sizeof number, "%d", i + 1);
        // A 6-pixel cell in a 32-pixel box leaves 26, so 13 on the left centres the digit.
        draw_text(layer, x + 13, 178, number, digit);
    }
}

void draw_item_row(const OverlayLayer& layer, const OverlayView& v, const OverlayItem& item, int y,
                   bool selected) {
    // The row is 15 high on a pitch of 16, which leaves a one-pixel gap between neighbours.
    if (selected) {
        fill_rect(layer, 30, y, 420, 15, rgba(58, 96, 165, 235));
        frame_rect(layer, 30, y, 420, 15, rgba(130, 185, 255));
    } else {
        fill_rect(layer, 30, y, 420, 15, rgba(30, 35, 50, 180));
    }
    int label_x = 38;
    if (is_swatch_id(item.id)) {
        // Both id ranges map to the same nine colours: 105 and 125 are each slot 5.
        const uint32_t slot = item.id >= 120 ? item.id - 120 : item.id - 100;
        fill_rect(layer, 36, y + 3, 8, 9, k_rivo_colors[slot]);
        frame_rect(layer, 36, y + 3, 8, 9, rgba(10, 10, 15));
        label_x = 48;
    }
    draw_text(layer, label_x, y + 4, item.label,
              selected ? rgba(255, 255, 255) : rgba(210, 220, 235));
    char value[64];
    item_value_text(v, item.id, value, sizeof value);
    const int len = (int)std::strlen(value);
    // Values are right-aligned to x 442, so the start depends on the length: "[Vazio]" has 7
    // characters and starts at 400. Nothing checks for a collision with a long label.
    if (len > 0)
        draw_text(layer, 442 - GLYPH_ADVANCE * len, y + 4, value,
                  selected ? rgba(255, 235, 130) : rgba(165, 210, 255));
}

// Needs count greater than rows; equal numbers would divide by zero in the offset.
// overlay_draw_view makes that check before calling.
void draw_scroll_bar(const OverlayLayer& layer, int rows, int count, int32_t scroll) {
    const int track = 16 * rows;
    fill_rect(layer, 452, 36, 3, track, rgba(40, 48, 65, 220));
    // The thumb's share of the track is the visible share of the items: 8 rows of 12 items give a
    // track of 128 and a thumb of 85.
    const unsigned thumb = (unsigned)(rows * track) / (unsigned)count;
    // Multiplying before dividing keeps the small steps. With the track of 128 and thumb of 85,
    // scroll 2 gives 43 * 2 / 4 = 21, and the last scroll, 4, gives 43, so the thumb ends exactly
    // at the track's end.
    const int offset = (track - (int)thumb) * scroll / (count - rows);
    fill_rect(layer, 452, 36 + offset, 3, (int)thumb, rgba(130, 185, 255));
}

void draw_help_box(const OverlayLayer& layer, const OverlayView& v, uint32_t now_ticks) {
    fill_rect(layer, 30, 196, 420, 58, rgba(15, 20, 32, 245));
    frame_rect(layer, 30, 196, 420, 58, rgba(80, 130, 200));

    // The help follows the selected item, even while the status line replaces the header above it.
    const OverlayItem item = view_page_item(v, v.page, v.sel);
    // The status line stays for 3.5 s, then the help header returns.
    const size_t status_len = strnlen(v.status_msg, sizeof v.status_msg);
    // The unsigned difference stays right when the 32-bit tick counter wraps: a message set at
    // 0xFFFFFF00 and drawn at 0x100 is 512 ms old.
    if (status_len > 0 && (uint32_t)(now_ticks - v.status_ticks) <= 3499) {
        // status_msg is drawn by measured length because it may fill its array with no terminating
        // zero.
        draw_text_n(layer, 36, 201, v.status_msg, status_len, rgba(130, 245, 150));
    } else {
        draw_text(layer, 36, 201, "AJUDA:", rgba(130, 190, 255));
        draw_text(layer, 78, 201, item.label, rgba(255, 240, 160));
    }

    OverlayHelpLine lines[OV_HELP_LINES];
    // The lines are offsets into item.help, not copies. A null help gives zero lines, so the loop
    // below never touches the pointer. Four lines fit the box (the fourth covers y 240 to 246); a
    // fifth would cross its bottom edge.
    const int n = wrap_help(item.help, lines);
    for (int k = 0; k < n; ++k)
        draw_text_n(layer, 36, 213 + LINE_ADVANCE * k, item.help + lines[k].start, (size_t)lines[k].length,
                    rgba(215, 225, 240));
}

} // namespace

// Maps a virtual rectangle to layer pixels, clips it and either overwrites or blends. Parts
// outside the layer are dropped, so callers may pass coordinates beyond the edges.
void fill_rect(const OverlayLayer& layer, int x, int y, int w, int h, uint32_t colour) {
    const uint32_t a = colour >> 24;
    if (a == 0 || !layer.pixels || layer.width <= 0 || layer.height <= 0) return;
    // Wide products: the same truncated quotients as 32-bit ones, without
    // overflow on very large layers.
    const int64_t W = layer.width, H = layer.height;
    // Both edges are scaled, not the width, so rectangles that touch in virtual space also touch
    // on the layer, without gaps or double blending. On a 720-wide layer, virtual column 0 covers
    // pixel 0 and column 1 covers pixels 1 and 2.
    const int x0 = (int)std::max<int64_t>(0, W * x / VIRT_W);
    const int x1 = (int)std::min<int64_t>(W, W * ((int64_t)x + w) / VIRT_W);
    const int y0 = (int)std::max<int64_t>(0, H * y / VIRT_H);
    const int y1 = (int)std::min<int64_t>(H, H * ((int64_t)y + h) / VIRT_H);
    // Also catches shapes that shrink to nothing: on a layer narrower than 480, some one-pixel
    // columns get no pixel at all.
    if (x0 >= x1 || y0 >= y1) return;

    if (a == 255) {
        for (int py = y0; py < y1; ++py) {
            // Rows are taken to lie directly after each other, with width pixels per row and no
            // padding.
            uint32_t* row = layer.pixels + (size_t)py * (size_t)layer.width;
            std::fill(row + x0, row + x1, colour);
        }
        return;
    }
    // The destination's alpha does not weight its colour, so over a cleared pixel the result is
    // the colour already multiplied by its alpha.
    const uint32_t inv = 255 - a;
    const uint32_t sr = (colour & 0xFF) * a, sg = (colour >> 8 & 0xFF) * a, sb = (colour >> 16 & 0xFF) * a;
    for (int py = y0; py < y1; ++py) {
        uint32_t* row = layer.pixels + (size_t)py * (size_t)layer.width;
        for (int px = x0; px < x1; ++px) {
            const uint32_t d = row[px];
            // Source 200 at alpha 128 over 100 gives (25600 + 12700) / 255 = 150. The sum stays
            // within 255 * 255, so 32 bits are ample.
            const uint32_t r = (sr + (d & 0xFF) * inv) / 255;
            const uint32_t g = (sg + (d >> 8 & 0xFF) * inv) / 255;
            const uint32_t b = (sb + (d >> 16 & 0xFF) * inv) / 255;
            // Coverage builds up with each layer: the panel's 240 over the backdrop's 185 gives
            // 240 + 185 * 15 / 255 = 250.
            const uint32_t out_a = std::min<uint32_t>(255, a + (d >> 24) * inv / 255);
            row[px] = rgba(r, g, b, out_a);
        }
    }
}

void draw_char(const OverlayLayer& layer, int x, int y, int ch, uint32_t colour) {
    // The replacement also keeps the table index in range, since the font holds only codes 32 to
    // 126.
    if (ch < 32 || ch > 126) ch = '?';
    // 'A' is 65, so its seven rows start at byte 231.
    const uint8_t* glyph = &k_font5x7[(ch - 32) * 7];
    // Each set bit becomes a separate virtual pixel: 0x0E, the top row of 'A', fills columns 1 to
    // 3.
    for (int r = 0; r < 7; ++r)
        for (int j = 0; j < 5; ++j)
            if (glyph[r] & (0x10 >> j)) fill_rect(layer, x + j, y + r, 1, 1, colour);
}

// Splits the text into at most OV_HELP_LINES pieces and returns their number. The caller's array
// must hold that many, and text left over after the last line is dropped.
int wrap_help(const char* text, OverlayHelpLine* lines) {
    if (!text) return 0;
    int pos = 0, n = 0;
    while (n < OV_HELP_LINES) {
        while (text[pos] == ' ') ++pos;
        // Tested after the spaces are skipped, so trailing spaces don't produce an empty last
        // line.
        if (!text[pos]) break;
        int run = 0;
        while (run < HELP_LINE_MAX && text[pos + run] && text[pos + run] != '\n') ++run;
        int cut = run;
        const char next = text[pos + run];
        // A break is looked for only when the line is full and more text follows on it; a line
        // that ends at a newline or at the end of the text is kept whole.
        if (run == HELP_LINE_MAX && next && next != '\n') {
            // Leading spaces were skipped, so a space found here leaves a non-empty line.
            for (int k = run - 1; k > 0; --k)
                if (text[pos + k] == ' ') {
                    // The space itself stays out of the line. A last space at index 60 gives a
                    // line of characters 0 to 59, and the next one starts at 61.
                    cut = k;
                    break;
                }
        }
        // If no space was found, cut is still the full run, so a word longer than 68 characters is
        // split in the middle.
        lines[n++] = OverlayHelpLine{pos, cut};
        pos += cut;
        // Exactly one separator is consumed, so two newlines in a row leave an empty line between
        // paragraphs. This step also moves the loop on when a line has zero length.
        if (text[pos] == '\n' || text[pos] == ' ') ++pos;
    }
    return n;
}

void item_value_text(const OverlayView& v, uint32_t id, char* buf, size_t size) {
    if (!buf || size == 0) return;
    // Set first so that ids without a value come back as an empty string, which draw_item_row
    // reads as nothing to draw.
    buf[0] = '\0';
    const ControlsConfig& c = v.cfg;
    if (id >= 100 && id <= 110) {
        const int slot = (int)id - 100;
        // The keyboard and HID rows share slot numbers, so capture_hid decides which of the two
        // shows the prompt.
        if (v.capture_slot == slot && v.capture_hid == 0)
            std::snprintf(buf, size, "[APERTE TECLA...]");
        else
            std::snprintf(buf, size, "%s", scancode_name(c.kbd_key[slot]));
        return;
    }
    if (id >= 120 && id <= 130) {
        const int slot = (int)id - 120;
        if (v.capture_slot == slot && v.capture_hid == 1)
            std::snprintf(buf, size, "[APERTE BOTAO...]");
        else
            rivo_input_format_hid_bind(&c.hid_bind[slot], buf, size);
        return;
    }
    if (id >= 270 && id <= 274) {
        const SaveSlotInfo& info = v.save_info[id - 270];
        const char* mark = info.active ? "* " : "";
        if (info.exists) {
            // The name may fill its array with no terminating zero, so both the length test and
            // the print are bounded by the array's size. An active, fully unlocked slot with an
            // empty name reads "* RIVO [100%]".
            const char* name = strnlen(info.name, sizeof info.name) > 0 ? info.name : "RIVO";
            std::snprintf(buf, size, "%s%.*s [%s]", mark, (int)sizeof info.name, name,
                          info.full_unlock ? "100%" : "Normal");
        } else {
            std::snprintf(buf, size, "%s[Vazio]", mark);
        }
        return;
    }
    switch (id) {
    case 12: {
        // Asked of the input layer at draw time, not taken from the view.
        const int mode = rivo_input_get_mode();
        std::snprintf(buf, size, "< %s >", mode == 0 ? "AUTO" : mode == 1 ? "GAMEPLAY" : "MENU");
        break;
    }
    case 13: std::snprintf(buf, size, "< %s >", on_off(c.arcade_keyboard)); break;
    case 14: std::snprintf(buf, size, "< %s >", on_off(c.arcade_hid)); break;
    // The plus flag prints a sign for zero and positive offsets too: 0 reads "< +0 ms >".
    case 200: std::snprintf(buf, size, "< %+d ms >", c.audio_offset_ms); break;
    case 201: std::snprintf(buf, size, "< %+d ms >", c.visual_offset_ms); break;
    case 202: std::snprintf(buf, size, "< %d ms >", c.key_trim_ms); break;
    case 220: std::snprintf(buf, size, "< %d%% >", c.master_volume); break;
    case 221: std::snprintf(buf, size, "< %d ms >", c.audio_buf_ms); break;
    case 240: {
        const int mode = psp_window_get_display_mode();
        // Any mode other than 0 and 1 is shown as full screen.
        std::snprintf(buf, size, "< %s >", mode == 0 ? "Janela" : mode == 1 ? "Sem Borda" : "Tela Cheia");
        break;
    }
    case 241: std::snprintf(buf, size, "< %s >", on_off(c.vsync)); break;
    // This value and the two after it are fixed text and depend on no setting.
    case 242: std::snprintf(buf, size, "1x (PSP)"); break;
    case 260: std::snprintf(buf, size, "Japones"); break;
    case 261: std::snprintf(buf, size, "Desativado"); break;
    default: break;
    }
}

// Returns 1 when it has drawn and 0 when the layer was left untouched. The time is a parameter, so
// the same view and tick always give the same status line.
int overlay_draw_view(const OverlayView& v, uint32_t* pixels, int width, int height, uint32_t now_ticks) {
    if (!v.open || !pixels || width <= 0 || height <= 0) return 0;
    const OverlayLayer layer{pixels, width, height};

    fill_rect(layer, 0, 0, VIRT_W, VIRT_H, rgba(8, 10, 18, 185));
    fill_rect(layer, 22, 10, 436, 252, rgba(22, 26, 38, 240));
    frame_rect(layer, 22, 10, 436, 252, rgba(90, 140, 220));
    fill_rect(layer, 23, 11, 434, 20, rgba(35, 52, 85));
    char title[48];
    // The title buffer is lent to page_title and must outlive the draw, since the returned text
    // may lie in it.
    draw_text(layer, 32, 17, page_title(v.page, title, sizeof title), rgba(245, 248, 255));
    draw_text(layer, 384, 17, "ESC: Voltar", rgba(170, 200, 240));

    const int rows = page_rows(v.page);
    const int count = view_page_item_count(v, v.page);
    // The second test ends the list early when fewer items than rows remain after the scroll
    // position.
    for (int i = 0; i < rows && v.scroll + i < count; ++i) {
        const OverlayItem item = view_page_item(v, v.page, v.scroll + i);
        draw_item_row(layer, v, item, 36 + 16 * i, v.scroll + i == v.sel);
    }
    // Equal numbers need no bar, and this test is also what keeps the divisors in draw_scroll_bar
    // above zero.
    if (count > rows) draw_scroll_bar(layer, rows, count, v.scroll);

    if (v.page == 0) draw_notice(layer);
    if (v.page == 2 || v.page == 3) draw_button_test(layer, v.live_9btn_mask);
    draw_help_box(layer, v, now_ticks);
    return 1;
}

int overlay_draw_cb(uint32_t* pixels, int width, int height) {
    // A cheap exit for frames with the menu closed, before the view is taken. The menu may still
    // close in between, which is why overlay_draw_view tests the view's own open flag again.
    if (!g_open.load()) return 0;
    OverlayView v;
    overlay_take_view(&v);
    return overlay_draw_view(v, pixels, width, height, SDL_GetTicks());
}
