// The play's parameter objects and play sound: the theme's element-number
// accessors, the gameplay scene's exit menu (member, entries, choice panels,
// the per-mode handlers and event switches) and SoundControl (levels,
// one-shot sounds, event dispatch, background stream control, the stream
// clock and the song stream start).
#pragma once

#include "guest/play/context/play_records.h"
#include "runtime/guest.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/flow/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/context/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

#include <cstdint>
#include <initializer_list>

// ---- neighbours reached by address ----------------------------------------------------

// ---- objects and globals --------------------------------------------------------------
inline constexpr uint32_t PP_MENU_LAYER = 0x26;
inline constexpr uint32_t PP_MENU_BUNDLE = gfx_bundles::globals::LAYER_TABLE + 4 * PP_MENU_LAYER; // 0x1993A8
inline constexpr uint32_t PP_PAD_CIRCLE = 0x2000, PP_PAD_UP = 0x10, PP_PAD_DOWN = 0x40;
inline constexpr uint32_t PP_SOUND_CONTROL = 0x20ADC0;
inline constexpr uint32_t PP_SOUND_DTOR_RECORD = 0xF4358;

// ---- module data ------------------------------------------------------------------------
inline constexpr uint32_t PP_ENTRY_NAME_FORMAT = 0xEE224;
inline constexpr uint32_t PP_MODE_JUMP_TABLES = 0xEE238;      // 8 words per mode, mode 1 first
inline constexpr uint32_t PP_SOUND_EVENT_TABLE = 0xEE308;
inline constexpr uint32_t PP_ARCHIVE_SONG_FORMAT = 0xEE2D8;
inline constexpr uint32_t PP_SONG_FORMAT = 0xEE2E8;
inline constexpr uint32_t PP_MENU_SONG_FORMAT = 0xEE2F4;

// ---- PlayExitMenu ---------------------------------------------------------------------------
inline constexpr uint32_t EM_PHASE = 0;
inline constexpr uint32_t EM_PANEL_STATE = 1;
inline constexpr uint32_t EM_MODE_RECORD = 4;
inline constexpr uint32_t EM_CONTROLLER = 8;
inline constexpr uint32_t EM_INTRO = 12;
inline constexpr uint32_t EM_PANEL2 = 16;
inline constexpr uint32_t EM_PANEL3 = 20;
inline constexpr uint32_t EM_ENTRIES = 24;                    // u32 per entry
inline constexpr uint32_t EM_CURSOR2 = 36;
inline constexpr uint32_t EM_CURSOR3 = 120;
inline constexpr uint32_t EM_SPECS = 204;                     // TextItemSpec per entry
inline constexpr uint32_t EM_SIZE = 432;
inline constexpr uint32_t STEPPER_ROW = 48;
inline constexpr uint32_t STEPPER_CHANGED = 72;

inline constexpr uint32_t PP_TEXT_OBJECT_BASE = 0x72BEC052;  // name hash of entry 0's text object
inline constexpr uint32_t PP_WHITE = 0xFFFFFFFF, PP_BLACK = 0xFF000000;

// ---- SoundControl ---------------------------------------------------------------------------
inline constexpr uint32_t SC_LEVELS = 0;                      // L0..L7 bytes
inline constexpr uint32_t SC_HANDLE = 8, SC_HANDLE2 = 12, SC_ACTIVE = 16, SC_CALLS = 20,
                          SC_CLOCK = 24, SC_RESET_MARK = 28, SC_FADE_HANDLES = 32,
                          SC_FADE_LEVEL = 96, SC_FADE_TARGET = 104, SC_FADE_STEP = 108,
                          SC_LEVEL_TABLE = 112, SC_WORD120 = 120;
inline constexpr uint32_t SC_FADE_HANDLE_COUNT = 32;
// The stream player takes names of up to this many bytes with their NUL.
inline constexpr uint32_t PP_STREAM_NAME_SIZE = 128;

// ---- the event switches' layout -------------------------------------------------------------
// Each switch is 0x90 bytes: the bounds test and table jump, five arms of
// four instructions from +0x30 (each calls one handler with the record kept
// in s0), and the shared return at +0x80 that pops the 16-byte frame (s0 at
// +0, ra at +4).
inline constexpr uint32_t SW_FIRST_ARM = 0x30, SW_ARM_STRIDE = 0x10, SW_RETURN = 0x80, SW_ARMS = 5;
inline constexpr uint32_t SW_FRAME = 16;
inline constexpr uint32_t sw_arm(uint32_t sw, uint32_t k) { return sw + SW_FIRST_ARM + SW_ARM_STRIDE * k; }

// ---- refused steps ----------------------------------------------------------------------------
enum PpGuard : int {
    PP_GUARD_NO_CONTEXT,     // the panel's end with no PlayContext to mark
    PP_GUARD_LONG_NAME,      // a song stream name longer than the stream player takes
    PP_GUARD_COUNT
};
void pp_guard(PpGuard kind, const char* what);
uint32_t play_params_guard_count(PpGuard kind);

// ---- call helpers -------------------------------------------------------------------------------
inline uint32_t pp_mode(uint32_t menu) {
    return psp_read8(psp_read32(menu + EM_MODE_RECORD) + data_progress::play_request::EXIT_MODE);
}
inline void pp_flags_or(uint32_t obj, uint32_t bits) {
    psp_write16(obj + gfx_display::display_object::FLAGS, psp_read16(obj + gfx_display::display_object::FLAGS) | bits);
}

// ---- the functions, by file --------------------------------------------------------------------
// Accessor rows: (address, table, offset of the settings pointer in the part).
#define PP_ACCESSORS(X) \
    X(00088758, ED848, 0) X(00088778, ED86E, 0) X(00088798, ED894, 0) X(000887B8, ED8BA, 0) \
    X(000887D8, ED8E0, 0) X(000887F8, ED906, 0) X(00088818, ED92C, 0) X(00088838, ED952, 0) \
    X(00088858, ED978, 0) X(00088878, ED99E, 0) X(00088898, ED9C4, 0) X(000888B8, ED9EA, 0) \
    X(000888D8, EDA10, 0) X(000888F8, EDA36, 0) X(00088918, EDA5C, 0) X(00088938, EDA82, 0) \
    X(00088958, EDAA8, 0) X(00088978, EDACE, 0) X(000889F8, EDB66, 0) X(00088A18, EDB8C, 0) \
    X(000886C0, ED59C, 4) X(000886E0, ED5C2, 4) \
    X(00088B58, EE0F0, 0) X(00088B78, EE116, 0) X(00088B98, EE13C, 0) X(00088BB8, EE162, 0) \
    X(00088BD8, EE188, 0) X(00088BF8, EE1AE, 0) X(00088C18, EE1D4, 0) \
    X(00088AA0, EDE18, 0) X(00088AC0, EDE3E, 0) X(00088AE0, EDE64, 0)

#define PP_MEMBER_FUNCS(X) X(00088C38) X(00088C84) X(00088CE4)
#define PP_ENTRY_FUNCS(X) X(00088EDC) X(00089198) X(00088F74) X(00088F28) X(00089124) X(00089328) X(000892D8)
#define PP_PANEL_FUNCS(X) X(00089394) X(000897D4) X(00088E90) X(00089788)
#define PP_MODE_FUNCS(X) X(00088D1C) X(00088D24) X(00088DF0) X(00089B8C) X(00088D50) X(00088DA0) \
    X(00089C30) X(00089CC8) X(00089CD0) X(00089CFC) X(00089D9C) X(00089E40) \
    X(00089ED8) X(00089EE0) X(00089F0C) X(00089FAC) X(0008A050) \
    X(0008A0E8) X(0008A0F0) X(0008A11C) X(0008A1BC) X(0008A260) \
    X(0008A2F8) X(0008A300) X(0008A32C) X(0008A3CC) X(0008A440) X(0008A4D8)
// Functions with further entries: the five mode switches and the sound dispatcher.
#define PP_SWITCHES(X) X(00089C38) X(00089E48) X(0008A058) X(0008A268) X(0008A448) X(0008A8DC)
#define PP_SOUND_FUNCS(X) X(0008A5B8) X(0008A610) X(0008B1E0) X(0008A99C) X(0008AA2C) X(0008A9E4) \
    X(0008AE24) X(0008AFA4) X(0008A69C) X(0008B008) X(0008AA5C)
#define PP_STREAM_FUNCS(X) X(0008A96C) X(0008A640) X(0008A6F8) X(0008A754) X(0008A834) X(0008A8D4) \
    X(0008A7A0) X(0008A67C) X(0008A6A4) X(0008A6C8) X(0008AAFC) X(0008B1A0) X(0008B1C0) X(0008B02C) \
    X(0008B04C) X(0008A780) X(0008A760) X(0008A658) X(0008A650) X(0008A674) X(0008AD28)
#define PP_SONG_FUNCS(X) X(0008AB1C) X(0008ACE0) X(0008B07C)

#define PP_ALL_FUNCS(X) PP_MEMBER_FUNCS(X) PP_ENTRY_FUNCS(X) PP_PANEL_FUNCS(X) PP_MODE_FUNCS(X) \
    PP_SWITCHES(X) PP_SOUND_FUNCS(X) PP_STREAM_FUNCS(X) PP_SONG_FUNCS(X)

#define PP_DECLARE(a) void psp_func_##a();
PP_ALL_FUNCS(PP_DECLARE)
#undef PP_DECLARE
#define PP_DECLARE_ACCESSOR(a, t, o) void psp_func_##a();
PP_ACCESSORS(PP_DECLARE_ACCESSOR)
#undef PP_DECLARE_ACCESSOR

// Entries of the switches: (switch, arm 0..4, return).
#define PP_SWITCH_LABELS(X) \
    X(00089C38, 00089C68, 00089C78, 00089C88, 00089C98, 00089CA8, 00089CB8) \
    X(00089E48, 00089E78, 00089E88, 00089E98, 00089EA8, 00089EB8, 00089EC8) \
    X(0008A058, 0008A088, 0008A098, 0008A0A8, 0008A0B8, 0008A0C8, 0008A0D8) \
    X(0008A268, 0008A298, 0008A2A8, 0008A2B8, 0008A2C8, 0008A2D8, 0008A2E8) \
    X(0008A448, 0008A478, 0008A488, 0008A498, 0008A4A8, 0008A4B8, 0008A4C8) \
    X(0008A8DC, 0008A90C, 0008A91C, 0008A92C, 0008A93C, 0008A94C, 0008A95C)
#define PP_DECLARE_LABELS(s, a, b, c, d, e, r) \
    void psp_at_##a(); void psp_at_##b(); void psp_at_##c(); void psp_at_##d(); void psp_at_##e(); \
    void psp_at_##r();
PP_SWITCH_LABELS(PP_DECLARE_LABELS)
#undef PP_DECLARE_LABELS

// The five handlers an arm of switch `sw` calls, in arm order; false for
// an address that is no switch.
bool pp_switch_handlers(uint32_t sw, uint32_t out[SW_ARMS]);
// The body of every switch: a jump-table dispatch whose arms run in its frame.
void pp_switch_body(uint32_t sw, uint32_t entry);
