// The interface text cache (text tables, fonts with their glyph tables,
// text objects and text slots), the glyph and text lookups, the text
// placement, and the wrappers of the firmware's message dialog and
// on-screen keyboard. Everything is reached at its guest address.
#pragma once

#include "runtime/guest.h"
#include "guest/crt/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/ui/text/exports.h"

// ---- globals and module data ------------------------------------------------
constexpr uint32_t UI_RESOURCE_CACHE = 0x108620;   // SystemCore + 2960
constexpr uint32_t UI_MESSAGE_DIALOG = 0x108644;   // SystemCore + 2996
constexpr uint32_t UI_KEYBOARD = 0x108940;         // SystemCore + 3760
constexpr uint32_t UI_FALLBACK_TEXT = 0xE6290;
constexpr uint32_t UI_MSG_VTABLE = 0xF6BC8;
constexpr uint32_t UI_OSK_VTABLE = 0xF6C18;
constexpr uint32_t UI_NO_ARENA = 0xFFFF;

// ---- records (offsets) ---------------------------------------------------------

// TextTable (28 bytes)
constexpr uint32_t TT_REQUEST = 0, TT_DATA = 4, TT_PARSED = 8, TT_ENTRIES = 12, TT_COUNT = 16,
                   TT_BYTE_ORDER = 20, TT_ARENA = 24;

// FontResource (260 bytes)
constexpr uint32_t FONT_SIZE = 260;
constexpr uint32_t FONT_KEY = 0, FONT_NEXT = 4, FONT_FLAGS = 8, FONT_ARENA = 12, FONT_TEXTS = 16,
                   FONT_PAGE_NAMES = 32, FONT_PAGE_NAME_COUNT = 72, FONT_PAGES = 76, FONT_PAGE_COUNT = 156,
                   FONT_TABLE_REQUEST = 160, FONT_TABLE_DATA = 164, FONT_METRICS_REQUEST = 168,
                   FONT_METRICS_DATA = 172, FONT_AUX_REQUEST = 176, FONT_GLYPH_COUNT = 184,
                   FONT_CELLS = 188, FONT_BYTE_ORDER = 190, FONT_GLYPH_TABLE = 192, FONT_SYMBOL_PAGE = 196,
                   FONT_SLOTS = 200, FONT_HIRAGANA = 240, FONT_KATAKANA = 244, FONT_KANJI = 248,
                   FONT_FULLWIDTH = 252, FONT_FALLBACK = 256;
constexpr uint32_t FONT_MAX_PAGES = 10, FONT_SLOT_COUNT = 10;
constexpr uint32_t FONT_METRICS_FILE = 0x1, FONT_PAGES_PENDING = 0x100000, FONT_TABLE_REQUESTED = 0x200000,
                   FONT_METRICS_REQUESTED = 0x400000;
constexpr uint32_t GLYPH_SIZE = 12, GLYPH_INDEX = 0, GLYPH_CODE = 4, GLYPH_X = 6, GLYPH_WIDTH = 8;

// ResourceCache (36 bytes) and its text node (36 bytes)
constexpr uint32_t RC_ARENA = 0, RC_TABLES = 4, RC_FONTS = 20;
constexpr uint32_t NODE_SIZE = 36, NODE_KEY = 0, NODE_TABLE = 4, NODE_ARENA = 28, NODE_NEXT = 32;

// TextSlotRequest
constexpr uint32_t TSR_TABLE = 0, TSR_FONT = 4, TSR_NAME = 8, TSR_SLOT = 12;

// TextPlacement (76 bytes)
constexpr uint32_t TP_TABLE = 0, TP_FONT = 4, TP_OBJECT = 8, TP_NAME = 12, TP_POSITION = 16, TP_OFFSET = 28,
                   TP_SCALE = 40, TP_PAIRS = 48, TP_BOX = 64, TP_COLOUR = 72;

// MessageDialog (764 bytes): the firmware block at +52.
constexpr uint32_t MD_ARENA = 0, MD_PARAMS = 52, MD_VPTR = 760;
constexpr uint32_t MSG_BLOCK_SIZE = 0x2C4;
constexpr uint32_t MSG_MODE = 52, MSG_ERROR_CODE = 56, MSG_TEXT = 60, MSG_TEXT_LAST = 571, MSG_OPTIONS = 572,
                   MSG_BUTTON = 576, MSG_AUX_TEXT = 644, MSG_AUX_LAST = 707;
constexpr uint32_t MSG_TEXT_CHARS = 511, MSG_TEXT_FIELD = 512, MSG_AUX_CHARS = 63;
// UtilityDialogHeader
constexpr uint32_t HDR_SIZE = 0, HDR_LANGUAGE = 4, HDR_BUTTON_SWAP = 8, HDR_GRAPHICS = 12, HDR_ACCESS = 16,
                   HDR_FONT = 20, HDR_SOUND = 24;

// KeyboardDialog (380 bytes)
constexpr uint32_t KB_PARAMS = 0, KB_FIELD = 64, KB_OUTPUT = 116, KB_INITIAL = 244, KB_LENGTH = 372,
                   KB_VPTR = 376;
constexpr uint32_t KB_BUFFER_BYTES = 128, KB_BUFFER_UNITS = 64;
constexpr uint32_t OSK_BLOCK_SIZE = 0x40, OSK_FIELD_COUNT = 48, OSK_FIELD_DATA = 52;
constexpr uint32_t OSKF_SIZE = 52, OSKF_LANGUAGE = 8, OSKF_MASK = 16, OSKF_LINES = 20, OSKF_PROMPT = 28,
                   OSKF_INITIAL = 32, OSKF_MAX = 36, OSKF_OUTPUT = 40, OSKF_RESULT = 44;

// ---- calls -----------------------------------------------------------------------
// Enter / leave a record's heap arena unless it is 0xFFFF. True on unwind.
inline bool ui_enter(uint32_t arena, uint32_t fn, uint32_t site) {
    if (arena == UI_NO_ARENA) return false;
    return psp_call_site(sys::HEAP_ENTER_ARENA, fn, site, {sys::globals::HEAP, arena, 0, 0, 0});
}
inline bool ui_leave_arena(uint32_t arena, uint32_t fn, uint32_t site) {
    if (arena == UI_NO_ARENA) return false;
    return psp_call_site(sys::HEAP_LEAVE_ARENA, fn, site, {sys::globals::HEAP, 0, 0, 0, 0});
}

// A piece of a routine that only its routine enters, carrying on with a
// register state that only the routine knows: reached any other way it is
// reported and the run ends.
#define UI_PIECE(a) void psp_func_##a() { psp_unresumable_entry(0x##a); }

// ---- refused steps ------------------------------------------------------------------
enum UiGuard : int {
    UI_GUARD_TABLE_DATA,     // a text table whose records or texts pass its data
    UI_GUARD_TABLE_GONE,     // a text table whose request has no data
    UI_GUARD_TABLE_ALLOC,    // a text table's entries did not fit
    UI_GUARD_GLYPH_FILES,    // a glyph-table or metrics file missing or shorter than its count
    UI_GUARD_GLYPH_ALLOC,    // a glyph table did not fit
    UI_GUARD_SLOT,           // a text slot of 10 or more
    UI_GUARD_PAGES_FULL,     // an eleventh glyph page
    UI_GUARD_NO_NAME,        // a font file request without a name
    UI_GUARD_CACHE_ALLOC,    // a cache node or font did not fit
    UI_GUARD_NO_FONT,        // a page or text bound to a font the cache does not hold
    UI_GUARD_NO_GLYPH,       // a glyph lookup without a table, or past its count
    UI_GUARD_NO_TEXT_OBJECT, // a text object without a font or heap room
    UI_GUARD_KEYBOARD_COUNT, // an entered text without its end inside the buffer
    UI_GUARD_COUNT
};
// Logs the first refusal of its kind ("dialogs: ...") and counts each.
void ui_guard(UiGuard kind, const char* what);
uint32_t ui_dialogs_guard_count(UiGuard kind);
void ui_dialogs_reset();

// ---- text tables -------------------------------------------------------------------
#define UI_TEXT_TABLE_FUNCS(X) X(00005C30) X(00005C58) X(00005CBC) X(00005D40) X(00005E10) X(000061E8) \
    X(000061FC) X(00006214)
#define UI_TEXT_TABLE_PIECES(X) X(00005F40)
// ---- fonts: record, files, set-up and teardown ----------------------------------------
#define UI_FONT_FUNCS(X) X(000064AC) X(000065D0) X(00006700) X(000067F4) X(0000684C) X(00006890) \
    X(000068D4) X(0000696C) X(0000625C) X(000062E8) X(0000623C) X(00006248) X(0000630C) X(00006348) \
    X(00006380)
#define UI_FONT_PIECES(X) X(00006914) X(000069AC)
#define UI_FONT_ENTRIES(X) X(00006398)
// ---- font load step, text slots -------------------------------------------------------
#define UI_FONT_LOAD_FUNCS(X) X(00006E44) X(00006AF0) X(00006B00)
#define UI_FONT_LOAD_PIECES(X) X(00006E94) X(00006EAC) X(00006EE8) X(00006EEC) X(00006F2C) X(00006FB0) \
    X(000070E8)
// ---- text objects ----------------------------------------------------------------------
#define UI_TEXT_OBJECT_FUNCS(X) X(00007D78) X(0000642C) X(00006448) X(00006470) X(000069F8) X(00006AD4)
#define UI_TEXT_OBJECT_PIECES(X) X(00006488)
#define UI_TEXT_OBJECT_ENTRIES(X) X(00007DA0)
// ---- resource cache --------------------------------------------------------------------
#define UI_CACHE_FUNCS(X) X(00007240) X(00007270) X(000072A0) X(000072A8) X(00007380) X(000073BC) \
    X(000073C4) X(000074B4) X(000075FC) X(000076B0) X(00007648) X(00007674) X(0000774C) X(000077FC)
#define UI_CACHE_PIECES(X) X(000072D8) X(00007304) X(00007320) X(0000735C) X(00007398) X(00007768) \
    X(000077A8) X(000077B0) X(000077CC) X(00007824) X(00007838)
// ---- text lookup, slots, placement -----------------------------------------------------
#define UI_LOOKUP_FUNCS(X) X(0000791C) X(00007880) X(00007C78) X(00007CD4) X(000079DC) X(00007B34)
#define UI_LOOKUP_PIECES(X) X(00007980) X(000079C4) X(000078AC) X(00007904)
// ---- glyph lookup ----------------------------------------------------------------------
#define UI_GLYPH_FUNCS(X) X(00006B1C) X(00006CEC)
#define UI_GLYPH_PIECES(X) X(00006B78) X(00006BAC) X(00006BEC) X(00006C3C) X(00006C7C) X(00006C88) \
    X(00006CE4)
// ---- message dialog ----------------------------------------------------------------------
#define UI_MSG_FUNCS(X) X(000045EC) X(00004600) X(0000463C) X(000046A8) X(00004708) X(00004754) \
    X(00004770) X(0000478C) X(000047BC) X(00005C28)
// ---- keyboard ----------------------------------------------------------------------------
#define UI_OSK_FUNCS(X) X(0000C45C) X(0000C470) X(0000C4AC) X(0000C4B4) X(0000C764) X(0000C76C) \
    X(0000C834) X(0000C884)
#define UI_OSK_PIECES(X) X(0000C7D0) X(0000C7F8) X(0000C80C) X(0000C824)

#define UI_DECLARE(a) void psp_func_##a();
#define UI_DECLARE_AT(a) void psp_at_##a();
UI_TEXT_TABLE_FUNCS(UI_DECLARE) UI_TEXT_TABLE_PIECES(UI_DECLARE)
UI_FONT_FUNCS(UI_DECLARE) UI_FONT_PIECES(UI_DECLARE) UI_FONT_ENTRIES(UI_DECLARE_AT)
UI_FONT_LOAD_FUNCS(UI_DECLARE) UI_FONT_LOAD_PIECES(UI_DECLARE)
UI_TEXT_OBJECT_FUNCS(UI_DECLARE) UI_TEXT_OBJECT_PIECES(UI_DECLARE) UI_TEXT_OBJECT_ENTRIES(UI_DECLARE_AT)
UI_CACHE_FUNCS(UI_DECLARE) UI_CACHE_PIECES(UI_DECLARE)
UI_LOOKUP_FUNCS(UI_DECLARE) UI_LOOKUP_PIECES(UI_DECLARE)
UI_GLYPH_FUNCS(UI_DECLARE) UI_GLYPH_PIECES(UI_DECLARE)
UI_MSG_FUNCS(UI_DECLARE)
UI_OSK_FUNCS(UI_DECLARE) UI_OSK_PIECES(UI_DECLARE)
#undef UI_DECLARE
#undef UI_DECLARE_AT

// The glyph lookup itself (the body of 0x6B1C), for the fallback lookup.
uint32_t ui_glyph_lookup(uint32_t font, uint32_t code);
