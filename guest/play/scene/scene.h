// The gameplay scene: the song-play scene object, the play's set-up and
// teardown, its seven per-frame states with the flow choice, the end of
// play with the results hand-over, the play element pool, the effect
// spawners, the scroll timing and the timing state's sorted element list.
#pragma once

#include "runtime/guest.h"

// ---- the scene object (offsets from its start) -------------------------------
enum : uint32_t {
    GS_SIZE = 4360,
    GS_STATE = 0, GS_COUNTS = 20, GS_VTABLE = 40, GS_CONTROLLER = 44, GS_RECORD_PTR_CTL = 260,
    GS_LINK = 3884, GS_RECORD = 3916, GS_PRIMARY_FILE = 3920, GS_SELECTION_FILE = 3924,
    GS_SOUND_EVENTS = 3928,
    GS_VT_SCENE = 0xF7540, GS_VT_PLAY = 0xF6F18,
};

// ---- globals of the play ---------------------------------------------------------
enum : uint32_t {
    SC_HEAP = 0x105BC0, SC_PLAY_ARENA = 0x8001,
    SC_CONTEXT_PTR = 0x199230,
    SC_SLOTS = 0x1992D8, SC_SLOT_COUNT = 13,
    SC_CONTROLLER_PTR = 0x19930C,
    SC_LAYERS = 0x199310,
    SC_EXIT_FLAG_OWNER = 0x132888,
    SC_PROGRESS = 0x132928,
    SC_LINK_BLOCK = 0x132FB0, SC_LINK_SLOT_SIZE = 632,
    SC_SLOT_RECORDS = 0x132A90, SC_SLOT_RECORD_SIZE = 332,
    SC_GLOBALS = 0x187680,
    SC_DB = 0x187C70,
    SC_FLOW_MODE = 0x187E9C,
    SC_NOTICE = 0x187FDC,
    SC_SOUND = 0x188100,
    SC_FILE_MANAGER = 0x128518, SC_FILE_ERROR = 0x128568, SC_FILE_ERROR2 = 0x128569,
    SC_FILE_CACHE = 0x128570,
    SC_PAD_FLAGS = 0x106F70,
    SC_RANDOM = 0x106FD8,
    SC_FADER = 0x108ABC,
    SC_DIALOG = 0x108644,
    SC_HOLD_FLAGS = 0x132880,
    SC_SCENE_HOLDER = 0x132890, SC_GAME_MODE = 0x1328BC,
    SC_LINK_LAYER = 0x1991D8, SC_LINK_WORD76 = 0x199224,
    SC_ONE_STAGE = 0x13299C,
    SC_STREAM_STEP = 0x196B90,
    SC_STATE_TABLE = 0xE7210,
    SC_POOL_EVENTS = 0xEB8B0,
    SC_EFFECT_ELEMENTS = 0xEB8D0, SC_EFFECT_LIST = 0xEBAC8,
    SC_RANDOM_CASES9 = 0xEBB20, SC_RANDOM_CASES8 = 0xEBB48,
    SC_EFFECT_HANDLERS = 0xF3EF8,
    SC_VISIBLE_RANGE = 0xEC860,
};

// ---- PlayContext and PlayStateRecord -------------------------------------------
enum : uint32_t {
    PC_SIZE = 1832,
    PC_TEMPO = 180, PC_WORD200 = 200, PC_EFFECT_ROW = 208, PC_SEL_KEY = 220, PC_SEL_VARIANT = 224,
    PC_ENTRY = 228, PC_OPTIONS = 234, PC_EFFECT_OPTION = 244, PC_LINK_COUNT = 400, PC_OWN_SLOT = 404,
    PC_PLAY_SLOTS = 408, PC_PLAY_SLOT_SIZE = 80, PC_SAVE_WORDS = 728, PC_RECORD = 736,
    PC_FLAGS636 = 636, PC_HANDLER_KEY = 1368, PC_LINK_LAYER_INDEX = 1380, PC_LIMIT16 = 1458,
    PC_LIMIT_ON = 1496, PC_LAYER_INDEX2 = 1828,
    PR_CLEAR_BYTES = 888,
    PR_MODE = 0, PR_SUB_MODE = 1, PR_WORD4 = 4, PR_END_REQUEST = 8, PR_POSITIONS = 672, PR_TIME = 680,
    PR_WORD880 = 880, PR_BYTE884 = 884, PR_BYTE885 = 885,
};

// ---- element pool -------------------------------------------------------------------
enum : uint32_t {
    EP_ELEMENT_COUNT = 0, EP_ELEMENTS = 4, EP_GROUP_COUNT = 8, EP_GROUPS = 12,
    EL_SIZE = 84, EL_IN_USE = 0, EL_OBJECT = 4, EL_UPDATE = 8, EL_NEXT = 12, EL_KEY = 16, EL_END_TIME = 16,
    EL_OFFSET = 28, EL_SPEED = 40, EL_BASE = 56,
    EG_SIZE = 68, EG_IN_USE = 0, EG_OBJECT = 12, EG_PARTS = 16, EG_PART_COUNT = 10, EG_UPDATE = 56,
    DO_ALPHA = 66, DO_FLAGS = 124, DO_FLAGS2 = 126, DO_WIDTH = 452, DO_HEIGHT = 456, DO_XSCALE = 468,
    DO_YSCALE = 472, DO_YOFFSET = 486, DO_LAYER = 508,
    DO_HIDE_BITS = 0x0420,
    TS_CONTEXT = 0, TS_RECORD = 4, TS_CONTEXT2 = 24, TS_LIST = 44,
};

// ---- neighbours reached by address ------------------------------------------------
enum : uint32_t {
    SC_TIMING_INIT = 0x0006B5DC,
    };

// ---- refused steps ------------------------------------------------------------------
enum ScGuard : int {
    SC_GUARD_OWN_SLOT,    // an own slot index past the four linked-play slots
    SC_GUARD_PLAYERS,     // a linked-play player count above four
    SC_GUARD_PEER_SLOT,   // a player without a peer slot (the mapping gave 4 or more)
    SC_GUARD_NO_OBJECT,   // a spawner or scroll step without a display object
    SC_GUARD_NO_ARRAY,    // a pool allocation that the heap refused
    SC_GUARD_COUNT
};
void sc_guard(ScGuard kind, const char* what);
uint32_t scene_guard_count(ScGuard kind);

// ---- call helpers --------------------------------------------------------------------
inline uint32_t sc_context() { return psp_read32(SC_CONTEXT_PTR); }
inline uint32_t sc_slot(uint32_t k) { return psp_read32(SC_SLOTS + 4 * k); }

// The entries, by file: SC_FUNC a function start, SC_PIECE a start inside a
// body that another piece jumps to with its registers and frame in place,
// SC_DEAD a return point or branch target whose state nothing records (it
// ends the run with the dispatcher's report).
#define SC_FUNC(a) void psp_func_##a();
#define SC_PIECE(a) void psp_func_##a();
#define SC_AT(a) void psp_at_##a();
#define SC_DEAD(a)
#include "guest/play/scene/scene_entries.def"
#undef SC_FUNC
#undef SC_PIECE
#undef SC_AT
#undef SC_DEAD
