// Menu screen 7 (screen-factory slot 7): a wheel of sixteen entries, each
// unlocked by one progress flag, turned with the directions, shown in two
// view modes; confirming an unlocked entry stores its index in the save
// block, and confirming or cancelling leaves with exit code 1. Every callee
// outside this directory is reached at its guest address.
#pragma once

#include "runtime/guest.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/screens/exports.h"

namespace screen7 {

// ---- globals and module data -------------------------------------------------------
constexpr uint32_t VTABLE = 0xF71F8;
constexpr uint32_t BUNDLE_NAME = 0xEB428, LABEL_FORMAT = 0xEB438, LOCKED_LABEL = 0xEB448;
constexpr uint32_t P_BASE = 0xEB454, P_10 = 0xEB460, P_11 = 0xEB474, P_12 = 0xEB488, P_CAPTION = 0xEB49C,
                   P_ROW = 0xEB4A8, T_CAPTION = 0xEB4B4, T_ROW = 0xEB4C0, P_15 = 0xEB4CC, P_PICTURE = 0xEB4DC,
                   P_THUMB = 0xEB4E8, P_7 = 0xEB4F4, P_HINT = 0xEB504;
constexpr uint32_t ENTRIES = 16, FIRST_FLAG = 1839, LABEL_SIZE = 32, IDLE_SHOW = 600;

// ---- the object (offsets) -----------------------------------------------------------
constexpr uint32_t SIZE = 0xB8;
constexpr uint32_t STEPS = 8, COUNTDOWN = 28, BASE_PART = 36, SLOT_IDS = 40, PART10 = 56, PART11 = 60, PART12 = 64,
                   ROWS = 68, PART15 = 132, PICTURE = 136, THUMB_PREV = 140, THUMB_CURRENT = 144, PART7 = 148,
                   PART6 = 152, PART7B = 156, CURSOR = 160, REFRESH_DELAY = 164, SCROLLING = 168, SCROLL_FRAMES = 172,
                   VIEW_MODE = 176, IDLE_FRAMES = 180;
constexpr uint32_t ROW_SIZE = 8, ROW_PART = 0, ROW_TEXT = 4, ROW_COUNT = 8;

constexpr uint32_t ST_LOADING = 0, ST_DELAY = 1, ST_INPUT = 2, ST_CLOSING = 4;
constexpr uint32_t PAD_UP = 0x10, PAD_RIGHT = 0x20, PAD_DOWN = 0x40, PAD_LEFT = 0x80, PAD_TRIANGLE = 0x1000,
                   PAD_CIRCLE = 0x2000, PAD_CROSS = 0x4000;
constexpr uint32_t CUE_CONFIRM = 1001, CUE_CANCEL = 1002, CUE_MODE = 1003, CUE_CURSOR = 1004;

// ---- the class's functions ----------------------------------------------------------
constexpr uint32_t CTOR = 0x5C258, DTOR = 0x5C2CC, INIT = 0x5C308, EMPTY = 0x5C418, REFRESH = 0x5C420,
                   REFRESH_ROWS = 0x5C628, SETUP = 0x5C6E4, SETUP_ROWS = 0x5C920, SETUP_REST = 0x5C9D0,
                   HINTS = 0x5CCD4, MODE0 = 0x5CDB0, MODE0_SCROLL_LOAD = 0x5D070, MODE0_SCROLL = 0x5D074,
                   MODE0_RETURN = 0x5D0C0, RESET_PARTS = 0x5D0D8, RESET_ROWS = 0x5D154, MODE1 = 0x5D1D0,
                   MODE1_AFTER_MOVE = 0x5D3F0, MODE1_SCROLLING = 0x5D478, MODE1_SCROLL_LOAD = 0x5D4AC,
                   MODE1_SCROLL = 0x5D4B0, MODE1_RETURN = 0x5D500, UPDATE = 0x5D518, UPDATE_RETURN = 0x5D654;

// Frames. The wheel refresh: the label buffer at sp+16, s0..s2 from sp+48,
// ra at sp+60; its row loop runs with s0 = the screen, s1 = the row, s2 =
// the entry. The set-up and the part reset: s0..s2 from sp+16, ra at
// sp+28; the set-up's loops keep their counter in s1, the reset's loop the
// row's record in s1 and the row in s2. The input handlers: the same
// layout, s0 the screen. The update and the hint routine: s0 at sp+8, ra
// at sp+12.
constexpr uint32_t REFRESH_FRAME = 64, REFRESH_BUFFER = 16, REFRESH_SAVE = 48, REFRESH_RA = 60;
constexpr uint32_t MID_FRAME = 32, MID_SAVE = 16, MID_RA = 28;
constexpr uint32_t SMALL_FRAME = 16, SMALL_S0 = 8, SMALL_RA = 12;


bool focus(PspCallSites& c, uint32_t obj, uint32_t part);
bool priority(PspCallSites& c, uint32_t obj, uint32_t p);
bool display(PspCallSites& c, uint32_t obj, uint32_t a, uint32_t b, uint32_t d);
bool animate(PspCallSites& c, uint32_t obj, uint32_t anim);
bool cue(PspCallSites& c, uint32_t id);

} // namespace screen7

// ---- functions ------------------------------------------------------------------------
#define SCREEN7_FUNCS(X)                                                                            \
    X(0005C258) X(0005C2CC) X(0005C308) X(0005C418) X(0005C420) X(0005C628) X(0005C6E4) X(0005C920) \
    X(0005C9D0) X(0005CCD4) X(0005CDB0) X(0005D070) X(0005D074) X(0005D0C0) X(0005D0D8) X(0005D154) \
    X(0005D1D0) X(0005D4AC) X(0005D4B0) X(0005D500) X(0005D518) X(0005D654)
// Further entries: the return points and join points of the bodies (BODY,
// ADDRESS). Only the two continuations of the mode-1 handler carry a state
// that they can resume from; the others are reached by no path of play.
#define SCREEN7_LABELS(X)                                                                           \
    X(0005C258, 0005C28C) X(0005C258, 0005C29C) X(0005C2CC, 0005C2FC)                               \
    X(0005C308, 0005C344) X(0005C308, 0005C36C) X(0005C308, 0005C39C) X(0005C308, 0005C3B8)         \
    X(0005C308, 0005C3C0) X(0005C308, 0005C3D8) X(0005C308, 0005C3DC) X(0005C308, 0005C3EC)         \
    X(0005C308, 0005C3FC)                                                                           \
    X(0005C420, 0005C480) X(0005C420, 0005C488) X(0005C420, 0005C498) X(0005C420, 0005C4BC)         \
    X(0005C420, 0005C4C8) X(0005C420, 0005C4DC) X(0005C420, 0005C4E4) X(0005C420, 0005C4EC)         \
    X(0005C420, 0005C500) X(0005C420, 0005C528) X(0005C420, 0005C534) X(0005C420, 0005C548)         \
    X(0005C420, 0005C550) X(0005C420, 0005C558) X(0005C420, 0005C56C) X(0005C420, 0005C594)         \
    X(0005C420, 0005C59C) X(0005C420, 0005C5B0) X(0005C420, 0005C5B4) X(0005C420, 0005C5C4)         \
    X(0005C420, 0005C5E0) X(0005C420, 0005C5EC) X(0005C420, 0005C5F8) X(0005C420, 0005C600)         \
    X(0005C420, 0005C60C) X(0005C420, 0005C620)                                                     \
    X(0005C628, 0005C638) X(0005C628, 0005C654) X(0005C628, 0005C660) X(0005C628, 0005C670)         \
    X(0005C628, 0005C678) X(0005C628, 0005C684) X(0005C628, 0005C698) X(0005C628, 0005C6A4)         \
    X(0005C6E4, 0005C724) X(0005C6E4, 0005C734) X(0005C6E4, 0005C754) X(0005C6E4, 0005C774)         \
    X(0005C6E4, 0005C794) X(0005C6E4, 0005C7B4) X(0005C6E4, 0005C7D4) X(0005C6E4, 0005C7F4)         \
    X(0005C6E4, 0005C810) X(0005C6E4, 0005C82C) X(0005C6E4, 0005C838) X(0005C6E4, 0005C850)         \
    X(0005C6E4, 0005C86C) X(0005C6E4, 0005C888) X(0005C6E4, 0005C898) X(0005C6E4, 0005C8A4)         \
    X(0005C6E4, 0005C8B8) X(0005C6E4, 0005C8C4) X(0005C6E4, 0005C8D0) X(0005C6E4, 0005C8E4)         \
    X(0005C6E4, 0005C8F0) X(0005C6E4, 0005C908)                                                     \
    X(0005C920, 0005C930) X(0005C920, 0005C950) X(0005C920, 0005C95C) X(0005C920, 0005C970)         \
    X(0005C920, 0005C980) X(0005C920, 0005C990) X(0005C920, 0005C9A4) X(0005C920, 0005C9B8)         \
    X(0005C9D0, 0005C9D8) X(0005C9D0, 0005C9E4) X(0005C9D0, 0005C9F8) X(0005C9D0, 0005CA14)         \
    X(0005C9D0, 0005CA24) X(0005C9D0, 0005CA34) X(0005C9D0, 0005CA48) X(0005C9D0, 0005CA64)         \
    X(0005C9D0, 0005CA7C) X(0005C9D0, 0005CA8C) X(0005C9D0, 0005CA98) X(0005C9D0, 0005CAAC)         \
    X(0005C9D0, 0005CAC4) X(0005C9D0, 0005CAD4) X(0005C9D0, 0005CAE0) X(0005C9D0, 0005CAF8)         \
    X(0005C9D0, 0005CB04) X(0005C9D0, 0005CB20) X(0005C9D0, 0005CB30) X(0005C9D0, 0005CB3C)         \
    X(0005C9D0, 0005CB54) X(0005C9D0, 0005CB60) X(0005C9D0, 0005CB74) X(0005C9D0, 0005CB84)         \
    X(0005C9D0, 0005CB90) X(0005C9D0, 0005CBA8) X(0005C9D0, 0005CBB4) X(0005C9D0, 0005CBCC)         \
    X(0005C9D0, 0005CBDC) X(0005C9D0, 0005CBE8) X(0005C9D0, 0005CBFC) X(0005C9D0, 0005CC18)         \
    X(0005C9D0, 0005CC30) X(0005C9D0, 0005CC40) X(0005C9D0, 0005CC4C) X(0005C9D0, 0005CC60)         \
    X(0005C9D0, 0005CC6C) X(0005C9D0, 0005CC78) X(0005C9D0, 0005CC8C) X(0005C9D0, 0005CCA4)         \
    X(0005D1D0, 0005D3F0) X(0005D1D0, 0005D478)
#define SCREEN7_DECLARE(a) void psp_func_##a();
SCREEN7_FUNCS(SCREEN7_DECLARE)
#undef SCREEN7_DECLARE
#define SCREEN7_DECLARE_AT(body, a) void psp_at_##a();
SCREEN7_LABELS(SCREEN7_DECLARE_AT)
#undef SCREEN7_DECLARE_AT
#define SCREEN7_BODIES(X) X(0005C258) X(0005C2CC) X(0005C308) X(0005C420) X(0005C628) X(0005C6E4) X(0005C920) X(0005C9D0) X(0005D1D0)
#define SCREEN7_DECLARE_BODY(a) void psp_body_##a(uint32_t entry);
SCREEN7_BODIES(SCREEN7_DECLARE_BODY)
#undef SCREEN7_DECLARE_BODY
