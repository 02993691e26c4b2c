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
constexpr uint32_t SC_SIZE = 0x154A4;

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
