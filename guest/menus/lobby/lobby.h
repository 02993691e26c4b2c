// The lobby of linked play (screen-factory slot 12): it starts the ad-hoc
// network, offers host or join, lists the hosts that other consoles
// announce, joins one, and leaves with the link up (exit code 1) or shuts
// the network down (exit code 2). Every callee outside this directory is
// reached at its guest address.
#pragma once

#include "runtime/guest.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/screens/exports.h"

namespace lobby {

// ---- globals and module data -------------------------------------------------------
constexpr uint32_t PEER_BUFFER = 0xF7B68;       // the firmware's peer-list buffer
constexpr uint32_t PEER_BUFFER_SIZE = 0x980;
constexpr uint32_t PEER_RECORD_SIZE = 152, PEER_NEXT = 0, PEER_MAC = 132;
constexpr uint32_t LIST_STATE_TABLE = 0xEB3D0;  // 21 handler addresses of the host list
constexpr uint32_t LIST_STATES = 21;
constexpr uint32_t VTABLE = 0xF71C8;
constexpr uint32_t BUNDLE_NAME = 0xEB2A0, EMPTY_ROW_TEXT = 0xEB2B4, LIST_ROW_NAME = 0xEB2C4;
constexpr uint32_t P_FRAME = 0xEB2D4, P_TITLE = 0xEB2E0, P_OPTION = 0xEB2F0, T_HOST = 0xEB308, T_JOIN = 0xEB318,
                   P_LIST_FRAME = 0xEB328, P_HOST_ROW = 0xEB334, P_NUMBER = 0xEB340, P_COLOUR_A = 0xEB34C,
                   P_COLOUR_B = 0xEB35C, P_FULL = 0xEB368;

constexpr uint32_t HOST_RING = 15;

// ---- the object (offsets) -----------------------------------------------------------
constexpr uint32_t SIZE = 0x134;
constexpr uint32_t STEPS3 = 0x24, FRAME_PART = 0x3C, FRAME_ELEMENTS = 0x40, TITLE_PART = 0x48, OPTIONS = 0x4C,
                   LIST_FRAME_PART = 0x64, LIST_FRAME_ELEMENTS = 0x68, HOST_ROWS = 0x70, HOST_MARKS = 0xB8,
                   START_FAILED = 0x118, CURSOR = 0x124, REFRESH_DELAY = 0x128, SCROLL_FRAMES = 0x12C,
                   IDLE_FRAMES = 0x130;
constexpr uint32_t OPTION_SIZE = 12, OPTION_PART = 0, OPTION_CURRENT = 4, OPTION_OTHER = 6, OPTION_TEXTS = 8;
constexpr uint32_t ROW_SIZE = 12, ROW_PART = 0, ROW_TEXT = 8;
constexpr uint32_t MARKS_SIZE = 16, MARK_NUMBER = 0, MARK_COLOUR_A = 4, MARK_COLOUR_B = 8, MARK_FULL = 12;
// START_FAILED is one of the object's unused words: 1 from a failed network
// start-up until the next try succeeds or cross leaves; cleared by the build.
constexpr uint32_t PHASE = STEPS3, MENU_STATE = STEPS3 + 4, JOIN_STEP = STEPS3 + 8;

// Step states and lobby phases.
constexpr uint32_t FRAME_LOAD = 0, FRAME_DELAY = 1, FRAME_RUN = 2;
constexpr int32_t PHASE_START_UP = 0, PHASE_MENU = 1, PHASE_HOSTS = 4;
constexpr uint32_t MENU_OPEN = 0, MENU_CHOOSE = 1, MENU_LEAVE = 2, HOST_WAIT = 10, LINK_READY = 11,
                   GUEST_WAIT = 20;
constexpr uint32_t LIST_OPEN = 0, LIST_BROWSE = 1, LIST_SCROLL = 2, LIST_CLOSE = 3, LIST_LEAVE_WAIT = 10,
                   LIST_JOIN_WAIT = 20;

constexpr uint32_t PAD_UP = 0x10, PAD_RIGHT = 0x20, PAD_DOWN = 0x40, PAD_LEFT = 0x80, PAD_CIRCLE = 0x2000,
                   PAD_CROSS = 0x4000;
constexpr uint32_t CUE_CONFIRM = 1001, CUE_CANCEL = 1002, CUE_CURSOR = 1004;

// ---- the class's functions ----------------------------------------------------------
constexpr uint32_t CTOR = 0x5A858, DTOR = 0x5A8E8, INIT = 0x5A924, EMPTY = 0x5AA54, HOST_ROWS_FN = 0x5AA5C,
                   BUILD = 0x5AD08, HOST_SETUP = 0x5B3E0, HOST_CHECK = 0x5B41C, HOST_CHECK_RETURN = 0x5B468,
                   GUEST_CHECK = 0x5B474, GUEST_CHECK_RETURN = 0x5B4C0, MENU_STEP = 0x5B4CC,
                   MENU_OPEN_FN = 0x5B524, MENU_CHOOSE_FN = 0x5B5A0, MENU_LEAVE_FN = 0x5B784,
                   HOST_WAIT_FN = 0x5B864, GUEST_WAIT_FN = 0x5B874, LINK_READY_FN = 0x5B884,
                   MENU_RETURN = 0x5B8C4, GUEST_SETUP = 0x5B8D4, JOIN_WAIT = 0x5B9D4, LIST_STEP = 0x5BB50,
                   LIST_OPEN_FN = 0x5BBC4, LIST_BROWSE_FN = 0x5BC30, LIST_JOIN_CHECK = 0x5BD28,
                   LIST_BY_DIRECTION = 0x5BD4C, LIST_SCROLL_START = 0x5BD50, LIST_IDLE = 0x5BDC0,
                   LIST_SCROLL_FN = 0x5BEF4, LIST_CLOSE_FN = 0x5BF50, LIST_LEAVE_WAIT_FN = 0x5BFC8,
                   LIST_JOIN_WAIT_FN = 0x5C044, LIST_RETURN = 0x5C04C, UPDATE = 0x5C078,
                   UPDATE_RETURN = 0x5C244;

// The frame of the two state-table steps (lobby menu and host list): the
// pad copies at sp+0 (pressed-or-repeat) and sp+4 (pressed), the peer
// list's length word at sp+8, s0 (the screen) at sp+24, ra at sp+28. Every
// handler and piece starts from s0 and these words.
constexpr uint32_t STEP_FRAME = 32, STEP_REPEAT = 0, STEP_PRESSED = 4, STEP_LENGTH = 8, STEP_S0 = 24,
                   STEP_RA = 28;
// The frame of the per-frame update and of the two start checks: s0 at
// sp+8, ra at sp+12.
constexpr uint32_t SMALL_FRAME = 16, SMALL_S0 = 8, SMALL_RA = 12;

// ---- calls -------------------------------------------------------------------------

inline uint32_t s16_at(uint32_t a) { return psp_s16(psp_read16(a)); }

// Layer-manager and page calls the lobby makes everywhere.
bool focus(PspCallSites& c, uint32_t obj, uint32_t part);
bool restart(PspCallSites& c, uint32_t obj, uint32_t element);
bool reflag(PspCallSites& c, uint32_t obj, uint32_t a, uint32_t b, uint32_t d);
bool cue(PspCallSites& c, uint32_t id);
bool set_level(PspCallSites& c, uint32_t obj, uint32_t level, uint32_t value);
bool set_slot(PspCallSites& c, uint32_t obj, uint32_t slot, uint32_t a, uint32_t flag, uint32_t b);
// The page's slot record or row still animating: input of this frame is dropped.
bool busy(PspCallSites& c, uint32_t obj, uint32_t slot, bool* out);
// Closing look of the lobby menu: element frame_elements[3], title re-flagged (0, 1, 1).
bool closing_look(PspCallSites& c, uint32_t obj);

// ---- refused steps (logged once per kind, counted) ---------------------------------
enum Guard : uint32_t {
    GUARD_PEER_CHAIN,   // a peer record outside the firmware's buffer, or a chain that does not end
    GUARD_NAME,         // a host name without its end inside its field
    GUARD_LOCAL_SLOT,   // a local peer slot past the four slots
    GUARD_KINDS,
};
void guard(Guard kind, const char* what);
uint32_t guard_count(Guard kind);
void guards_reset();

} // namespace lobby

// ---- functions ------------------------------------------------------------------------
#define LOBBY_FUNCS(X)                                                                              \
    X(0005A858) X(0005A8E8) X(0005A924) X(0005AA54) X(0005AA5C) X(0005AD08) X(0005B3E0) X(0005B41C) \
    X(0005B468) X(0005B474) X(0005B4C0) X(0005B4CC) X(0005B524) X(0005B5A0) X(0005B784) X(0005B864) \
    X(0005B874) X(0005B884) X(0005B8C4) X(0005B8D4) X(0005B9D4) X(0005BB50) X(0005BBC4) X(0005BC30) \
    X(0005BD28) X(0005BD4C) X(0005BD50) X(0005BDC0) X(0005BEF4) X(0005BF50) X(0005BFC8) X(0005C044) \
    X(0005C04C) X(0005C078) X(0005C244)
#define LOBBY_DECLARE(a) void psp_func_##a();
LOBBY_FUNCS(LOBBY_DECLARE)
#undef LOBBY_DECLARE
void psp_body_0005B4CC(uint32_t entry);
void psp_body_0005BB50(uint32_t entry);
