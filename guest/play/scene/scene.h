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
    SC_HEAP_ALLOC = 0x0000109C, SC_HEAP_DELETE = 0x00000534,
    SC_ARENA_ENTER = 0x000007DC, SC_ARENA_LEAVE = 0x000008CC,
    SC_RANDOM_RANGE = 0x00001600, SC_RANDOM_FLOAT = 0x000016EC,
    SC_FADE_IN = 0x00002FE0, SC_FADE_OUT = 0x00003018,
    SC_DIALOG_STATUS = 0x00004770,
    SC_CACHE_PURGE = 0x0000FC34,
    SC_FM_STATUS = 0x00013154, SC_FM_EXISTS = 0x00013274,
    SC_STREAM_COMMAND = 0x00017D44,
    SC_PLAYER_PRESENT = 0x0001A7E8,
    SC_CLEAR_EXIT_FLAG = 0x0001C53C,
    SC_SCENE_REQUEST = 0x0001D448,
    SC_DL_UNLINK = 0x00067B60,
    SC_LAYERS_NOP = 0x00069270, SC_LAYERS_RELEASE = 0x000692FC, SC_LAYERS_STEP = 0x000699DC,
    SC_LAYER_MOVE = 0x00069A78,
    SC_TIMING_INIT = 0x0006B5DC,
    SC_STEP_RUNNER_NEW = 0x0006F81C, SC_STEP_RUNNER_DELETE = 0x0006F9B8,
    SC_DRAW_NEW = 0x00071854, SC_DRAW_DELETE = 0x0007185C, SC_DRAW_INIT = 0x0007188C,
    SC_LANE_INIT = 0x00075080, SC_KEY_LAYOUTS = 0x00076218,
    SC_TEXT_INIT = 0x00079B80,
    SC_SELECTION_STORE = 0x0007C03C,
    SC_CTL_NEW = 0x0007C200, SC_CTL_DELETE = 0x0007C208, SC_CTL_INIT = 0x0007C238,
    SC_FLOW_A = 0x0007D5E8,
    SC_LINK_NEW = 0x0007D8F4, SC_LINK_DELETE = 0x0007D8FC, SC_LINK_INIT = 0x0007D92C,
    SC_LINK_UPDATE = 0x0007E078,
    SC_FLOW_B = 0x00081C80, SC_SLOT_PREPARE = 0x00081CD8,
    SC_FLOW_C = 0x0008353C, SC_JUDGE_INIT = 0x00084410,
    SC_AUX_INIT = 0x00085A44,
    SC_LINKREF_NEW = 0x00085FA4, SC_LINKREF_DELETE = 0x00085FAC, SC_LINKREF_INIT = 0x00085FDC,
    SC_PARTLINKS_INIT = 0x000878FC, SC_FOURPART_INIT = 0x0008830C,
    SC_SOUND_NEW = 0x00088C38, SC_SOUND_DELETE = 0x00088C84, SC_SOUND_INIT = 0x00088CE4,
    SC_SOUND_UPDATE = 0x0008A4D8,
    SC_DB_TABLES = 0x0008B614, SC_DB_TABLES_POLL = 0x0008B6A0, SC_DB_TABLES_RELEASE = 0x0008B7A0,
    SC_DB_GFX = 0x0008B924, SC_DB_GFX_POLL = 0x0008BA18, SC_DB_GFX_RELEASE = 0x0008BA3C,
    SC_DB_FILE80 = 0x0008BAB4, SC_DB_FILE80_POLL = 0x0008BAF4, SC_DB_FILE80_RELEASE = 0x0008BB18,
    SC_DB_FILE76 = 0x0008BB60, SC_DB_FILE76_POLL = 0x0008BBA0, SC_DB_FILE76_RELEASE = 0x0008BBC4,
    SC_DB_NUMBERED = 0x0008CDF8, SC_DB_PENDING = 0x0008CF00, SC_DB_NUMBERED_RELEASE = 0x0008D850,
    SC_DB_QUERY = 0x0008DE24, SC_DB_TEST = 0x0008DF04,
    SC_DB_SET = 0x0008DF5C, SC_DB_SET_POLL = 0x0008E06C, SC_DB_SET_RELEASE = 0x0008E1A0,
    SC_DB_SET2 = 0x0008E364, SC_DB_SET2_POLL = 0x0008E408, SC_DB_SET2_RELEASE = 0x0008E454,
    SC_SLOT_FILL = 0x0008EF18, SC_SLOT_MAP = 0x0008F2E0,
    SC_FLAG_CLEAR = 0x00090048, SC_LOCAL_ENTRY = 0x00090398, SC_STORED_ENTRY = 0x000903D0,
    SC_NOTICE_OPEN = 0x00090F40, SC_NOTICE_CLOSE = 0x00090FB4,
    SC_ARRAY_CTOR = 0x000BF9E0,
    SC_SET_FLAGS = 0x000DC620, SC_RECORD76 = 0x000DF1B0, SC_STEP_SET = 0x000DEE08,
    SC_RESET_STATE = 0x000DF214, SC_KEYED_LOOKUP = 0x000E2CC8,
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
