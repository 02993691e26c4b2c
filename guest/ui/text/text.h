// The text engine: text objects holding a composed UTF-16 text, the markup
// parser, the elements one per placed character or icon with the Sprite that
// draws them, composition and page layout, reveal and paging, the text box
// with its attribute setters, and scrolling texts.
#pragma once

#include "runtime/guest.h"
#include "guest/crt/exports.h"
#include "guest/inline/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

// ---- neighbours -------------------------------------------------------------------------

// The font's resource code.
// Module data: the colour tags' targets, one per letter B to Y.
constexpr uint32_t TXT_COLOUR_TABLE = 0x000E62A8;
constexpr uint32_t TXT_CODE_UNITS = 17;

// Built elsewhere and called directly.
// store a word
// set or clear bits of a word (t0, t1 survive)
// list initialisation
// list append

// ---- TextObject (180 bytes) --------------------------------------------------------------

enum : uint32_t {
    TXO_KEY = 0, TXO_NEXT = 4, TXO_FLAGS = 8, TXO_ARENA = 12, TXO_FIRST = 16, TXO_LAST = 20,
    TXO_CACHE = 24, TXO_COUNT = 28, TXO_POS = 32, TXO_OFFSET = 44, TXO_CLIP_XY = 56, TXO_CLIP_WH = 64,
    TXO_AREA_W = 72, TXO_AREA_H = 76, TXO_SCALE = 80, TXO_ROTATION = 88, TXO_COLOUR = 92,
    TXO_GLYPH_SCALE = 96, TXO_ICON = 104, TXO_PAGES = 106, TXO_PAGE = 107, TXO_SPEED = 108,
    TXO_COUNTER = 110, TXO_LENGTH = 112, TXO_TEXT = 116, TXO_BASE_COLOUR = 120, TXO_CELL_W = 124,
    TXO_CELL_H = 126, TXO_CHAR_SPACING = 128, TXO_LINE_SPACING = 130, TXO_MEASURED_W = 132,
    TXO_MEASURED_H = 136, TXO_ALIGN = 140, TXO_SCROLL = 152, TXO_FONT = 160, TXO_SCROLL_PHASE = 164,
    TXO_SCROLL_POS = 168, TXO_SCROLL_TIMER = 172, TXO_HIDE = 176, TXO_SIZE = 180,
};
// Flags word.
enum : uint32_t {
    TXF_ENABLED = 0x1, TXF_ADVANCE = 0x2, TXF_REVEALING = 0x4, TXF_DISPLAY = 0x10,
    TXF_CLIP = 0x400, TXF_POS = 0x800, TXF_OFFSET = 0x1000, TXF_SCALE = 0x2000, TXF_ROTATION = 0x4000,
    TXF_COLOUR = 0x8000, TXF_SCROLL = 0x10000, TXF_PENDING = 0x1FC00, TXF_DISPLAY_CHANGED = 0x100000,
};

// ---- TextElement (36 bytes) ----------------------------------------------------------------

enum : uint32_t {
    TXE_SPRITE = 0, TXE_NEXT = 4, TXE_FLAGS = 8, TXE_OWN_SPRITE = 12, TXE_X = 16, TXE_Y = 18,
    TXE_W = 20, TXE_H = 22, TXE_PAGE_DATA = 24, TXE_CELL_X = 28, TXE_CELL_Y = 30, TXE_COLOUR = 32,
    TXE_SIZE = 36,
};
enum : uint32_t { TXE_OWN_COLOUR = 0x1, TXE_VISIBLE = 0x2 };

// ---- Sprite fields the text writes -------------------------------------------------------

// ---- FontResource fields -----------------------------------------------------------------

// ---- markup -------------------------------------------------------------------------------

constexpr uint32_t TXT_END_MARKER = 0x138F;
constexpr uint32_t TXT_ICON_COLOUR = 0xFFFEFEFE;
enum : uint32_t {
    TXP_PLAIN = 0, TXP_LINE = 1, TXP_END = 2, TXP_SUBSTITUTION = 3, TXP_PAGE_BREAK = 4,
    TXP_COLOUR = 6, TXP_COLOUR_END = 7, TXP_ICON = 8,
};

// ---- refused steps ------------------------------------------------------------------------

enum TxtRefusal : uint32_t {
    TXT_REFUSE_ELEMENT,    // emission: no element block
    TXT_REFUSE_PAGE,       // emission: page index past the font's page tables
    TXT_REFUSE_TEXT_BLOCK, // composition: no composed-text block
    TXT_REFUSE_FULL,       // composition: the block is full
    TXT_REFUSE_SHORT_LIST, // a walk bounded by the count met the list's end first
    TXT_REFUSE_CODE_OWNER, // the code reader: a0 is not the game object
    TXT_REFUSE_KINDS,
};
void txt_refuse(TxtRefusal kind, uint32_t a, uint32_t b);
uint32_t txt_refusals(TxtRefusal kind);
// Codes the code reader has read and left uninterpreted.
uint32_t txt_codes_unread();

// ---- call helpers -------------------------------------------------------------------------

// The flag setter on a word: mask on (on != 0) or off. False when an
// unwind passes through: the caller returns at once.
inline bool txt_set_bits(uint32_t word, uint32_t mask, uint32_t on, uint32_t ret) {
    psp_set_args(word, mask, on);
    return !psp_call_ret(inlined::SET_FLAGS32, ret);
}
// Frames that save s0..s7, fp and ra: s0.. from `at`, fp and ra after them.
inline void txt_frame_enter(uint32_t size, int saved, uint32_t at) {
    psp_frame_enter(size, saved, at, at + 4u * (uint32_t)saved + 4);
    psp_write32(psp_cpu.gpr[PSP_SP] + at + 4u * (uint32_t)saved, psp_cpu.gpr[PSP_FP]);
}
inline void txt_frame_leave(uint32_t size, int saved, uint32_t at) {
    psp_cpu.gpr[PSP_FP] = psp_read32(psp_cpu.gpr[PSP_SP] + at + 4u * (uint32_t)saved);
    psp_frame_leave(size, saved, at, at + 4u * (uint32_t)saved + 4);
}

// ---- the directory's functions ----------------------------------------------------------

// TXT_FUNC a function start, TXT_PIECE a further start of a split body,
// TXT_AT a return point or branch target that resumes from its registers
// and frame, TXT_DEAD one whose state nothing records (it ends the run with
// the dispatcher's report).
#define TXT_FUNC(a) void psp_func_##a();
#define TXT_PIECE(a) void psp_func_##a();
#define TXT_AT(a) void psp_at_##a();
#define TXT_DEAD(a) void psp_at_##a();
#include "guest/ui/text/text_entries.def"
#undef TXT_FUNC
#undef TXT_PIECE
#undef TXT_AT
#undef TXT_DEAD
