// The multiplayer scene's room mode: the scene's update, draw and hand-over
// hooks, and the script commands that place and move the room's characters.
#pragma once

#include "runtime/guest.h"

namespace room {

// ---- MultiplayerScene layout -------------------------------------------------------
constexpr uint32_t SC_STATE = 0;
constexpr uint32_t SC_CLASS = 40;
constexpr uint32_t SC_PLACEMENTS = 44;     // ActorPlacement x 18, 10 bytes each
constexpr uint32_t SC_ARENA = 224;         // u16, 0xFFFF = no arena entered
constexpr uint32_t SC_ROOM_REQUEST = 228;
constexpr uint32_t SC_EXTRA_REQUEST = 232;
constexpr uint32_t SC_UI = 236;
constexpr uint32_t SC_ACTORS = 0x3108;     // PlayerActor x 18
constexpr uint32_t SC_ACTOR_COUNT = 0x129F0;
constexpr uint32_t SC_BOARD = 0x129F4;
constexpr uint32_t SC_MAP_MENU = 0x15470;
constexpr uint32_t SC_MESSAGE_WINDOW = 0x15474;
constexpr uint32_t SC_PROGRESS = 0x15478;
constexpr uint32_t SC_COUNT = 20;
constexpr uint32_t SC_VIEW = 0x1547C;      // f32 x, y, z
constexpr uint32_t SC_SCRIPT_SLOT = 0x15488;
constexpr uint32_t SC_VIEW_RECENTRE = 0x15489;
constexpr uint32_t SC_FOLLOWED = 0x1548A;
constexpr uint32_t SC_VIEW_SHIFT = 0x1548C; // f32 x 3
constexpr uint32_t SC_LINK_A = 0x15498, SC_LINK_B = 0x1549C, SC_LINK_FRAMES = 0x154A0;
constexpr uint32_t SC_SIZE = 0x154A4;
constexpr uint32_t CLASS_SCENE = 0xF7540, CLASS_ROOM = 0xF6EC8;
constexpr uint32_t ROOM_ARENA = 0x8001;

constexpr uint32_t PLACEMENTS = 18;
constexpr uint32_t PL_SIZE = 10;
constexpr uint32_t PL_CODE = 0, PL_FLAG = 1, PL_X = 4, PL_Y = 6, PL_THIRD = 8;
constexpr uint32_t ACTOR_SIZE = 3540;
constexpr uint32_t ACTOR_PANEL = 128;
constexpr uint32_t ACTOR_X = 3496, ACTOR_Y = 3500;

inline uint32_t placement(uint32_t scene, uint32_t k) { return scene + SC_PLACEMENTS + PL_SIZE * k; }
inline uint32_t actor(uint32_t scene, uint32_t k) { return scene + SC_ACTORS + ACTOR_SIZE * k; }

// ---- guest globals and module data ---------------------------------------------------
constexpr uint32_t HEAP = 0x105BC0;
constexpr uint32_t FILE_MANAGER = 0x128518;
constexpr uint32_t SCRIPTS = 0x1328CC;
constexpr uint32_t PREVIOUS_SCENE = 0x1328BC;
constexpr uint32_t CHOICE_WORD = 0x18777C;       // s32: the player's character choice
constexpr uint32_t GAME_CODES = 0x132938;        // u16 x 8
constexpr uint32_t SPOT_X = 0xE6FEC, SPOT_Y = 0xE7018;
constexpr uint32_t SPOTS = 22;                   // the room the two tables leave
constexpr uint32_t RESOLVE_TABLE = 0xE7108;      // ten case addresses
constexpr uint32_t EXTRA_FILE_NAME = 0xE6FE4;
constexpr uint32_t EXTRA_FILE_ARENA = 0x8002;
constexpr uint32_t PANEL_SCRIPT = 0x67497648;    // no actor panel while it runs
constexpr uint32_t NO_ARENA = 0xFFFF;

constexpr uint32_t PROGRESS = 0x132928;
constexpr uint32_t NOTICE_PANEL = 0x187FDC;
constexpr uint32_t PAD_FLAGS = 0x106F70;
constexpr uint32_t FLOW_WORD = 0x187E4C;
constexpr uint32_t BGM = 0x187FB4;
constexpr uint32_t LINK_LAYER = 0x1991D8;
constexpr uint32_t LINK_CALLBACK = 0x199224;
constexpr uint32_t LINK_WORD48 = LINK_LAYER + 48;
constexpr uint32_t FILE_CACHE = 0x128570;
constexpr uint32_t SAVE_WORD_CLEARED = 0x187744;
constexpr uint32_t FLAG_MASK = 0xE6F88;         // u32 low, u32 high
constexpr uint32_t PENDING_NAME = 0x14C3E8;     // 16 bytes
constexpr uint32_t PENDING_NAME_SIZE = 16;
constexpr uint32_t LAST_NAME = 0x14C3F8;
constexpr uint32_t ROOM_FILE_NAME = 0xE6F90;
constexpr uint32_t FMT_PENDING = 0xE6F9C, FMT_FIRST = 0xE6FAC, FMT_SECOND = 0xE6FD0;
constexpr uint32_t NAME_FIRST = 0xE6FC0, NAME_SECOND = 0xE6FC8;
constexpr uint32_t SCRIPT_NAME_SIZE = 32;
constexpr uint32_t MESSAGE_RECEIVER = 0x23590;
constexpr uint32_t FLAG_BOARD = 383, FLAG_EVENT = 644, FLAG_PLACED = 645, FLAG_UP = 646, FLAG_SECOND = 657;

// ---- callees reached by address ------------------------------------------------------
constexpr uint32_t LINK_MODE = 0x90310;           // byte +258 of the progress model
constexpr uint32_t ROOM_DRIVER = 0x223C4;
constexpr uint32_t JOINED_DRIVER = 0x23D0C;
constexpr uint32_t HOST_DRIVER = 0x259C8;
constexpr uint32_t UI_DRAW = 0x3B118;
constexpr uint32_t MENU_READY = 0xA57C0;
constexpr uint32_t MENU_DRAW = 0xA5798;
constexpr uint32_t SCRIPT_RUNNING = 0x4797C;
constexpr uint32_t PANEL_DRAW = 0xB012C;
constexpr uint32_t ARENA_ENTER = 0x7DC;
constexpr uint32_t ARENA_LEAVE = 0x8CC;
constexpr uint32_t FILE_OPEN_MARKED = 0x12AE4;
constexpr uint32_t FILE_CLOSE = 0x13044;
constexpr uint32_t ACTOR_WALK = 0xAEB68;
constexpr uint32_t ACTOR_ANIMATE = 0xAEA04;
constexpr uint32_t STATE_SET = 0xDEE08;
constexpr uint32_t UI_INIT = 0x3A8E4, UI_RELEASE_ALL = 0x3AAD8, UI_DESTROY = 0x3AB04;
constexpr uint32_t ARRAY_CONSTRUCT = 0xBF9E0, ARRAY_DESTROY = 0xBFD18;
constexpr uint32_t ACTOR_CONSTRUCT = 0xAE614, ACTOR_DELETE = 0xAE6F4, ACTOR_PANEL_RELEASE = 0xB00E0;
constexpr uint32_t BOARD_CONSTRUCT = 0xA5E7C, BOARD_RELEASE_FILES = 0xA5F10, BOARD_DESTROY = 0xA5FA0;
constexpr uint32_t FLAG_TEST = 0x8FBB0;
constexpr uint32_t FLAG_MASK_SET = 0x8F4C0, FLAG_SET = 0x8F698, FLAG_CLEAR = 0x90048;
constexpr uint32_t WINDOW_DELETE = 0x3D884, MENU_DELETE = 0xA5308;
constexpr uint32_t HEAP_FREE = 0x534;
constexpr uint32_t NOTICE_REQUEST = 0x90F40;
constexpr uint32_t BITS_SET = 0xDC620;
constexpr uint32_t SONG_START = 0x9C2A0, SOUND_PLAY = 0x9C4E4;
constexpr uint32_t FILE_OPEN = 0x12AA4;
constexpr uint32_t LINK_OFF = 0x1A6AC, LINK_ON = 0x1A670, LINK_STATUS_CLEAR = 0x1A4E0;
constexpr uint32_t SCRIPTS_STOP = 0x47A78, SCRIPT_START = 0x47880;
constexpr uint32_t CACHE_PURGE = 0xFC34;
constexpr uint32_t SPRINTF = 0xB3F44, STRCPY = 0xB4D14;

// ---- refused steps --------------------------------------------------------------------
enum Refusal : uint32_t { REFUSE_INDEX, REFUSE_SPOT, REFUSALS };
// Logs the first refusal of its kind and counts each.
void refuse(Refusal what, uint32_t value);
uint32_t refusals(Refusal what);
void refusals_reset();

} // namespace room

#define ROOM_RESOLVE_CASES(X)                                                                    \
    X(000231BC) X(000231E0) X(00023204) X(00023214) X(00023224) X(00023234) X(00023244)          \
    X(00023254) X(00023264) X(00023274)

#define ROOM_DECLARE_AT(a) void psp_at_##a();

// The scene object: constructor, deleting destructor, enter, leave and its
// two tail entries, and the room script start.
void psp_func_00021A58();
void psp_func_00021BB4();
void psp_func_00021CB4();
void psp_func_00022034();
ROOM_DECLARE_AT(000220A4)
ROOM_DECLARE_AT(000220C4)
void psp_func_00021EC0();

// Update, draw and hand-over hooks.
void psp_func_00022F5C();
void psp_func_00022FE0();
ROOM_DECLARE_AT(0002307C)
ROOM_DECLARE_AT(00023098)
void psp_func_000230B0();
void psp_func_00023154();

// Script commands and actor placements.
void psp_func_00023300();
void psp_func_00023440();
ROOM_DECLARE_AT(0002347C)
void psp_func_000234D8();
ROOM_DECLARE_AT(00023520)
void psp_func_00023370();
ROOM_DECLARE_AT(000233C8)
void psp_func_00023190();
ROOM_RESOLVE_CASES(ROOM_DECLARE_AT)
void psp_func_0002328C();
