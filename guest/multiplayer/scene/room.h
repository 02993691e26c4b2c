// The multiplayer scene's room mode: the scene's update, draw and hand-over
// hooks, and the script commands that place and move the room's characters.
#pragma once

#include "runtime/guest.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/flow/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/multiplayer/draw/exports.h"
#include "guest/multiplayer/scene/exports.h"
#include "guest/multiplayer/scene/scene.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/script/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

namespace room {

using namespace mp_scene;

constexpr uint32_t CLASS_ROOM = 0xF6EC8;
constexpr uint32_t ROOM_ARENA = 0x8001;

// ---- guest globals and module data ---------------------------------------------------
constexpr uint32_t SPOT_X = 0xE6FEC, SPOT_Y = 0xE7018;
constexpr uint32_t SPOTS = 22;                   // the room the two tables leave
constexpr uint32_t RESOLVE_TABLE = 0xE7108;      // ten case addresses
constexpr uint32_t EXTRA_FILE_NAME = 0xE6FE4;
constexpr uint32_t EXTRA_FILE_ARENA = 0x8002;
constexpr uint32_t NO_ARENA = 0xFFFF;

constexpr uint32_t LINK_WORD48 = multiplayer_adhoc::globals::EVENT_IN;
constexpr uint32_t FLAG_MASK = 0xE6F88; // u32 low, u32 high
constexpr uint32_t ROOM_FILE_NAME = 0xE6F90;
constexpr uint32_t FMT_PENDING = 0xE6F9C, FMT_FIRST = 0xE6FAC, FMT_SECOND = 0xE6FD0;
constexpr uint32_t NAME_FIRST = 0xE6FC0, NAME_SECOND = 0xE6FC8;
constexpr uint32_t SCRIPT_NAME_SIZE = 32;
constexpr uint32_t FLAG_PLACED = 645, FLAG_SECOND = 657;

// ---- callees reached by address ------------------------------------------------------
constexpr uint32_t ROOM_DRIVER = 0x223C4;
constexpr uint32_t JOINED_DRIVER = 0x23D0C;
constexpr uint32_t HOST_DRIVER = 0x259C8;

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

// ==== Room mode driver, its set-up states and its per-frame tail ===================
namespace room {

// The driver's guest frame: the two temporary actors the set-up builds in,
// its locals, then s0..s4 and ra. Every inner entry runs in this frame with
// s0 = scene; s1 is the index of whichever loop runs, s2 the ready flag of
// state 3 or the actor count of the talk and keep-apart loops, s3 and s4 the
// slot and depth counters of the other actors' build.
constexpr uint32_t DRV_ACTOR_A = 0, DRV_ACTOR_B = multiplayer_draw::player_actor::SIZE;
constexpr uint32_t DRV_PRESSED_FIRST = 2 * multiplayer_draw::player_actor::SIZE; // 7080
constexpr uint32_t DRV_PRESSED_SECOND = DRV_PRESSED_FIRST + 4;
constexpr uint32_t DRV_VARIANT = DRV_PRESSED_FIRST + 8;
constexpr uint32_t DRV_RESULT = DRV_PRESSED_FIRST + 12;
constexpr uint32_t DRV_SAVED = DRV_PRESSED_FIRST + 16; // s0..s4
constexpr int DRV_SAVED_COUNT = 5;
constexpr uint32_t DRV_RA = DRV_SAVED + 4 * DRV_SAVED_COUNT;
constexpr uint32_t DRV_FRAME = (DRV_RA + 4 + 15) & ~15u; // 7120

// Entries of the driver's body.
enum DriverEntry : uint32_t {
    DRV_START = 0x223C4,
    DRV_VARIANT_0 = 0x22664,
    DRV_VARIANT_1 = 0x22684,
    DRV_BUILD_LOCAL = 0x22688,
    DRV_BUILD_OTHERS = 0x2274C,
    DRV_READY_LOOP = 0x22914,
    DRV_START_LOOP = 0x22978,
    DRV_TAIL = 0x22A00,
    DRV_TALK_LOOP = 0x22AAC,
    DRV_APART_ENTER = 0x22B1C,
    DRV_APART = 0x22B20,
    DRV_APART_LOOP = 0x22B44,
    DRV_EVENT_RESULT = 0x22C58,
    DRV_EVENT = 0x22C5C,
    DRV_ARM_FIRST = 0x22CC8, // the seven event arms lie in 0x22CC8..0x22E10
    DRV_ARM_LAST = 0x22E10,
    DRV_REST_ENTER = 0x22E38,
    DRV_REST = 0x22E3C,
    DRV_REST_LOOP = 0x22E64,
    DRV_REST_STEPS = 0x22E84,
    DRV_RETURN = 0x22F24,
};
constexpr uint32_t DRV_STOP = 0; // the frame's work is done (returned, unwound or jumped away)

// One piece of the body: runs from the entry `at` and answers the entry
// the body goes on at, or DRV_STOP. The set-up pieces run up to the tail,
// the tail pieces from it to the common return.
uint32_t driver_setup_piece(uint32_t at);
uint32_t driver_tail_piece(uint32_t at);

constexpr uint32_t PAD_START = 0x0008, PAD_CIRCLE = 0x2000;
constexpr uint32_t APART_WIDTH = 0xE70E0;  // f64: low word, high word
constexpr uint32_t EVENT_TABLE = 0xE70E8;  // seven arm addresses
constexpr uint32_t EVENT_ARMS = 7;
constexpr uint32_t CODE_INDEX = 0xE705C, CODE_VALUE = 0xE7046; // signed byte tables
constexpr uint32_t CODE_FIRST = 101, CODE_SECOND = 102;
constexpr uint32_t SLOT_LOCAL = 34, SLOT_FIRST = 36, DEPTH_FIRST = 50;
constexpr uint32_t KIND_LOCAL = 1, KIND_OTHER = 2;
constexpr float TALK_RANGE_SQ = 256.0f, APART_STEP = 2.0f;
// The flags that enable the event arms; arm F's is also set by the room
// script start in the linked modes and cleared by the destructor.
constexpr uint32_t FLAG_ARM_A = 382, FLAG_ARM_B = 379, FLAG_ARM_C = 381, FLAG_ARM_D = 380, FLAG_ARM_E = 384,
                   FLAG_ARM_F = 383;

// Steps the room skipped because the MapMenu could not be made.
enum MenuSkip : uint32_t { SKIP_MENU_SETUP, SKIP_MENU_READY, MENU_SKIPS };
void menu_skip(MenuSkip what);
uint32_t menu_skips(MenuSkip what);

} // namespace room

#define ROOM_DRIVER_ENTRIES(X)                                                                   \
    X(00022664) X(00022684) X(00022688) X(0002274C) X(00022914) X(00022978) X(00022A00)          \
    X(00022AAC) X(00022B1C) X(00022B20) X(00022B44) X(00022C58) X(00022C5C) X(00022CC8)          \
    X(00022CF4) X(00022D30) X(00022D68) X(00022DA0) X(00022DD8) X(00022E10) X(00022E38)          \
    X(00022E3C) X(00022E64) X(00022E84) X(00022F24)

// The room mode driver (one body, its inner entries), the character index
// of a code, and the view step.
void psp_body_000223C4(uint32_t entry);
void psp_func_000223C4();
ROOM_DRIVER_ENTRIES(ROOM_DECLARE_AT)
void psp_func_00022108();
void psp_func_000221BC();
