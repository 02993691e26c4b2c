// The menu page (its cue slots and number counters) and the message window
// (frame styles, name line and message, two-choice questions, portraits).
// Every callee outside this directory is reached at its guest address.
#pragma once

#include "runtime/guest.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/flow/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/text/exports.h"

// ---- globals and module data ------------------------------------------------------
constexpr uint32_t MW_NO_ARENA = 0xFFFF;
constexpr uint32_t MW_HEIGHTS = 0xE7BD4;
constexpr uint32_t MW_NAME_BASE = 0xE7DD8;
constexpr uint32_t MW_NAME_FRAME0 = 0xE7DE0, MW_NAME_FRAME1 = 0xE7DEC, MW_NAME_FRAME2 = 0xE7DF8;
constexpr uint32_t MW_NAME_BUTTON = 0xE7E04;
constexpr uint32_t MW_NAME_PORTRAITS = 0xE7E14;  // 22 names, 16 bytes apart
constexpr uint32_t MW_OWNER_QUIET = 0xBE80F97E;  // a page whose bind tells the flow nothing

constexpr uint32_t MW_CUE_CONFIRM = 1001, MW_CUE_CANCEL = 1002, MW_CUE_MOVE = 1003, MW_CUE_TICK = 0x3F7;
constexpr uint32_t PAD_LEFT = 0x80, PAD_RIGHT = 0x20, PAD_CIRCLE = 0x2000, PAD_CROSS = 0x4000;

// ---- MenuPage (0x6E8 bytes) --------------------------------------------------------
constexpr uint32_t MP_SIZE = 0x6E8;
constexpr uint32_t MP_ARENA = 0x000, MP_MANAGER = 0x004, MP_WORD8 = 0x008, MP_WORD10 = 0x010,
                   MP_SCREEN = 0x014, MP_OWNER = 0x018, MP_SLOTS = 0x01C, MP_SLOT_COUNT_WORD = 0x0DC,
                   MP_DYN_SLOTS = 0x0E0, MP_ITEMS = 0x0E4, MP_ANCHORS = 0x1D4, MP_COUNTERS = 0x2C4,
                   MP_SOURCES = 0x684, MP_ITEM_COUNT = 0x6C4, MP_ANCHOR_COUNT = 0x6C6,
                   MP_DYN_COUNT = 0x6C8, MP_TICK = 0x6CA, MP_SLOTS_USED = 0x6CC, MP_CLOSED = 0x6D0,
                   MP_COUNTING = 0x6D4, MP_STOP_LOADING = 0x6E4;
constexpr uint32_t FIXED_SLOTS = 16, COUNTERS = 20, SLOT_SIZE = 12, COUNTER_SIZE = 48;
// CueSlot
constexpr uint32_t CS_FIRST = 0, CS_NEXT = 2, CS_FLAG = 4, CS_PENDING = 8;
// NumberCounter
constexpr uint32_t NC_STATE = 0x00, NC_TARGET = 0x04, NC_SHOWN = 0x08, NC_STEP = 0x0C, NC_ANCHOR = 0x10,
                   NC_DIGITS = 0x14, NC_DIGIT_COUNT = 0x2C, NC_INTERVAL = 0x2D, NC_FRAMES = 0x2E;
constexpr uint32_t NC_MAX_DIGITS = 6;
enum : uint32_t { NC_UNBUILT = 0, NC_ARMED = 1, NC_COUNTING = 2, NC_SETTLED = 3 };

// ---- MessageWindow (0x33A4 bytes) --------------------------------------------------

// The update's 64-byte frame: the first button ids, the pad snapshots,
// the portrait-activity flag, then s0-s7, fp and ra.
constexpr uint32_t UF_SIZE = 0x40, UF_FIRST_IDS = 0x00, UF_PRESSED = 0x08, UF_REPEAT = 0x0C,
                   UF_ACTIVITY = 0x10, UF_SAVED = 0x18, UF_FP = 0x38, UF_RA = 0x3C;

// ---- calls ----------------------------------------------------------------------------
inline int32_t s16(uint32_t v) { return (int16_t)v; }

// Saving and restoring float registers in a frame.
inline void mw_save_f(uint32_t at, int first, int count) {
    for (int i = 0; i < count; ++i) psp_write_f32(at + 4u * (uint32_t)i, psp_cpu.fpr[first + 2 * i]);
}
inline void mw_load_f(uint32_t at, int first, int count) {
    for (int i = 0; i < count; ++i) psp_cpu.fpr[first + 2 * i] = psp_read_f32(at + 4u * (uint32_t)i);
}
// A frame with s0-s7 at `saved`, fp and ra after them.
inline void mw_frame_enter(uint32_t size, uint32_t saved) {
    psp_frame_enter(size, 8, saved, saved + 36);
    psp_write32(psp_cpu.gpr[PSP_SP] + saved + 32, psp_cpu.gpr[PSP_FP]);
}
inline void mw_frame_leave(uint32_t size, uint32_t saved) {
    psp_cpu.gpr[PSP_FP] = psp_read32(psp_cpu.gpr[PSP_SP] + saved + 32);
    psp_frame_leave(size, 8, saved, saved + 36);
}

// A piece of a routine that only its routine enters, carrying on with a
// register state that only the routine knows: reached any other way it is
// reported and the run ends.
#define MW_PIECE(a) void psp_func_##a() { psp_unresumable_entry(0x##a); }

// ---- refused steps --------------------------------------------------------------------
enum MwGuard : int {
    MW_GUARD_SLOT,        // a cue slot number outside the fixed 16 or the dynamic count
    MW_GUARD_NO_ARRAY,    // a dynamic start while the page has no dynamic array
    MW_GUARD_COUNTER,     // a counter number outside 0..19
    MW_GUARD_NO_MANAGER,  // a page without a layer manager
    MW_GUARD_UNBUILT,     // a redraw of a counter whose digits were never built
    MW_GUARD_DIGITS,      // a digit count above the six digit nodes
    MW_GUARD_MISSING,     // a button node, part, resource or text object that is 0
    MW_GUARD_STYLE,       // a frame style outside 0..2 where its buttons are written
    MW_GUARD_KEY,         // a character key of 0 or below
    MW_GUARD_COUNT
};
// Logs the first refusal of its kind ("windows: ...") and counts each.
void mw_guard(MwGuard kind, const char* what);
uint32_t ui_windows_guard_count(MwGuard kind);

// ---- the functions, by file -------------------------------------------------------------
// menu_page.cpp
#define MW_PAGE_FUNCS(X) X(00040710) X(00041068) X(000410F8) X(00040814) X(0004088C) X(00040FB0)
#define MW_PAGE_PIECES(X) X(000410B4) X(000408B8) X(000408FC)
// cue_slots.cpp
#define MW_SLOT_FUNCS(X) X(00041130) X(0004121C) X(00041250) X(00041300) X(00041378) X(000413A8) \
    X(00041404)
#define MW_SLOT_PIECES(X) X(00041480)
// counters.cpp
#define MW_COUNTER_FUNCS(X) X(00041568) X(00041810) X(00041868) X(000418AC) X(000418F8) X(000419F0) \
    X(00041A38) X(00041A70)
#define MW_COUNTER_PIECES(X) X(00041A50)
// window_update.cpp
#define MW_UPDATE_FUNCS(X) X(0003EDD8) X(0003FFDC) X(000402F8) X(00040350)
#define MW_UPDATE_PIECES(X) X(0003F034) X(0003F0A4) X(0003FC00) X(0003FC70) X(0003FDEC) X(0003FF18) \
    X(0003FF84) X(0003FF8C) X(0003FFB8) X(0003FFBC)
// choice_layout.cpp
#define MW_LAYOUT_FUNCS(X) X(0003E7D4) X(0003E8AC) X(0003EABC) X(0003E664)
// text_anchor.cpp
#define MW_ANCHOR_FUNCS(X) X(0003EBF4) X(0003EC80) X(0003E5E0)
#define MW_ANCHOR_ENTRIES(X) X(0003EDA4)
// text_setting.cpp
#define MW_TEXT_FUNCS(X) X(00040380)
#define MW_TEXT_PIECES(X) X(0004041C) X(0004048C) X(000405C4) X(000406C0) X(000406C4)

#define MW_DECLARE(a) void psp_func_##a();
#define MW_DECLARE_AT(a) void psp_at_##a();
MW_PAGE_FUNCS(MW_DECLARE) MW_PAGE_PIECES(MW_DECLARE)
MW_SLOT_FUNCS(MW_DECLARE) MW_SLOT_PIECES(MW_DECLARE)
MW_COUNTER_FUNCS(MW_DECLARE) MW_COUNTER_PIECES(MW_DECLARE)
MW_UPDATE_FUNCS(MW_DECLARE) MW_UPDATE_PIECES(MW_DECLARE)
MW_LAYOUT_FUNCS(MW_DECLARE)
MW_ANCHOR_FUNCS(MW_DECLARE) MW_ANCHOR_ENTRIES(MW_DECLARE_AT)
MW_TEXT_FUNCS(MW_DECLARE) MW_TEXT_PIECES(MW_DECLARE)
#undef MW_DECLARE
#undef MW_DECLARE_AT
void psp_body_0003FFDC(uint32_t entry); // portrait pass
void psp_body_000402F8(uint32_t entry); // layer update rule
void psp_body_0003E7D4(uint32_t entry); // choice layout and its two loops
void psp_body_0003EBF4(uint32_t entry); // text anchoring, its loop and epilogue
