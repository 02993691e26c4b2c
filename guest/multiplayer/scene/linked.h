// The multiplayer scene's linked modes: the handshake gate before each
// frame of the second mode, the scene's own link messages and the ready
// check on the host's status words.
#pragma once

#include "runtime/guest.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/flow/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/multiplayer/draw/exports.h"
#include "guest/multiplayer/scene/scene.h"
#include "guest/scenes/exports.h"
#include "guest/script/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/layers/exports.h"

namespace linked {

using namespace mp_scene;

// The handshake state in SC_LINK_WORD_A.
constexpr uint32_t HS_SEND = 0, HS_WAIT = 100, HS_SETTLED = 200;
constexpr int32_t HS_WAIT_FRAMES = 30;

// The scene's own link message types (plain numbers, unlike the link
// layer's own ones in multiplayer_adhoc::msg), with their payload and total
// sizes; 102 asks the host's progress-record handler for its record.
constexpr uint32_t MSG_SUMMARY = 2, MSG_POSITION = 3, MSG_ALL_SLOTS = 4, MSG_ROSTER = 5, MSG_RECORDS_REQUEST = 7,
                   MSG_RECORDS = 8, MSG_HANDSHAKE = 102;
constexpr uint32_t SUMMARY_PAYLOAD = 92, SUMMARY_TOTAL = 124;
constexpr uint32_t ALL_SLOTS_PAYLOAD = 36, ALL_SLOTS_TOTAL = 68;
constexpr uint32_t ROSTER_PAYLOAD = 300, ROSTER_TOTAL = 332;
constexpr uint32_t RECORDS_PAYLOAD = 1448, RECORDS_TOTAL = 1480;

constexpr uint32_t STATUS_READY = 2;            // status word 2: the group is ready
constexpr uint32_t STATUS_ALL = 2;              // query answer for 0xFFFF

// Guest frames this directory lays out (sp offsets).
constexpr uint32_t GATE_FRAME = 16, GATE_S0 = 0, GATE_RA = 4;
constexpr uint32_t SUMMARY_FRAME = 144, SUMMARY_BUF = 0, SUMMARY_RA = 0x80;
constexpr uint32_t READY_FRAME = 16, READY_S0 = 0, READY_RA = 8;

// Refused steps, counted per kind (tests reset them).
enum Refusal : uint32_t {
    R_SLOT, R_SENDER, R_SHORT, R_ROSTER, R_VIEW_SLOT, R_NO_WINDOW,
    R_PLAYER_ID, R_WINDOW_ALLOC, R_LINK_SLOT, R_COUNT
};
void linked_refuse(Refusal kind, const char* what);
uint32_t linked_refusals(Refusal kind);
void linked_reset();

} // namespace linked

// link_gate.cpp
void psp_body_00023B74(uint32_t entry); void psp_func_00023B74(); void psp_at_00023C1C();
// link_messages.cpp
void psp_func_00023A2C();
void psp_body_0002397C(uint32_t entry); void psp_func_0002397C(); void psp_at_000239A8();
void psp_func_00023954();
void psp_body_00023AB4(uint32_t entry); void psp_func_00023AB4(); void psp_at_00023B00();
void psp_func_00023CCC();

namespace linked {

// ---- the scene's message receiver --------------------------------------------------
constexpr uint32_t LK_CUE_PROFILE = 1038;
constexpr uint32_t LK_TYPE_TABLE = 0xE7130;   // types 2..8 to the receiver's arms

// The receiver's frame: the type-8 reply at sp + 0, then s0 (message),
// s1 (sender's slot), s2 (loop counter) and ra.
constexpr uint32_t RECV_FRAME = 1504, RECV_S0 = 1488, RECV_RA = 1500;

} // namespace linked

// linked_receiver.cpp
void psp_body_00023590(uint32_t entry); void psp_func_00023590();
#define LK_RECEIVER_ENTRIES(X) X(000235E8) X(0002369C) X(000236F4) X(00023708) X(00023774) X(000237BC) \
    X(0002376C) X(0002380C) X(0002386C) X(00023884) X(0002392C)
#define LK_DECLARE_AT(a) void psp_at_##a();
LK_RECEIVER_ENTRIES(LK_DECLARE_AT)

namespace linked {

// ---- the second mode's view step (inside the driver: s0 = scene, s1 = the
// local slot, s2 = the actor loop's index) -----------------------------------------------
constexpr uint32_t LK_FAILURE_CHECK = 0x00024B20;
constexpr uint32_t LK_DRIVER_RETURN = 0x00024610; // the second driver's common return path

} // namespace linked

// linked_view.cpp
void psp_body_00024424(uint32_t entry); void psp_func_00024424(); void psp_func_00024448(); void psp_func_00024494();

namespace linked {

// ---- link prompts --------------------------------------------------------------------
constexpr uint32_t LK_PROMPT_TEXT_1 = 0xE7188, LK_PROMPT_TEXT_2 = 0xE71B0, LK_PROMPT_TEXT_10 = 0xE71C0;
constexpr uint32_t LK_CHOICE_FIRST = 0xE7198, LK_CHOICE_SECOND = 0xE71A4;

} // namespace linked

// linked_prompts.cpp
void psp_func_0002464C();

namespace linked {

// ---- ready barriers and the play set-up message ------------------------------------------
constexpr uint32_t LK_ALL_SLOTS = 0xFFFFFFFF;

// The stage step's frame: the type-5 message at sp + 0, s0 (scene), s1
// (player id of the loop) and ra.
constexpr uint32_t STAGE_FRAME = 352, STAGE_S0 = 336, STAGE_RA = 344;

} // namespace linked

// linked_stages.cpp
void psp_body_000250C8(uint32_t entry); void psp_func_000250C8(); void psp_at_00025188(); void psp_at_00025340();
void psp_func_00024F50();

namespace linked {

// ---- the set-up step of both linked modes ----------------------------------------------
constexpr uint32_t LK_WINDOW_LAYOUT = 0xE71D0;
constexpr uint32_t SONG_FIELD = 7, SOUND_FIELD = 2;
constexpr uint32_t UI_LAYERS = 80, UI_ELEMENTS = 800;
constexpr uint32_t ACTOR_FIRST_LAYER = 34, ACTOR_OWN_KIND = 1, ACTOR_PEER_KIND = 4;
constexpr int32_t HOST_CALL_FRAMES = 30;

constexpr uint32_t LK_ROOM_SCRIPT_START = 0x00021EC0; // the room side of the scene

// The set-up step's frame: a PlayerActor work area at sp + 0, then s0
// (scene), s1 (slot or actor index), s2 (layer, or the ready flag of
// state 3), s3 (depth) and ra.
constexpr uint32_t SETUP_FRAME = 0xE00, SETUP_S0 = 0xDE0, SETUP_RA = 0xDF0;
// The placement builder's frame: its three tables (words at +0, codes at
// +16, variants at +20), then s0 (scene) and s1 (slot).
constexpr uint32_t BUILD_FRAME = 32, BUILD_WORDS = 0, BUILD_CODES = 16, BUILD_VARIANTS = 20, BUILD_S0 = 24;

// ---- peer slot watch and position broadcast ---------------------------------------------
constexpr uint32_t SCENE_LINK_LOST = 16;
constexpr uint32_t SHOWN_X = 448, SHOWN_Y = 128, HIDDEN_X = 576, HIDDEN_Y = 0;
// The watch's frame: s0 (scene), s1 (slot), ra. The broadcast's: the
// message at sp + 0, then s0 (scene), s1 (slot), ra.
constexpr uint32_t WATCH_FRAME = 16, WATCH_S0 = 0, WATCH_RA = 8;
constexpr uint32_t CAST_FRAME = 96, CAST_S0 = 80, CAST_RA = 88;

// ---- the second mode's driver ------------------------------------------------------------
constexpr uint32_t PAD_DIRECTIONS = 0xF0;
constexpr uint32_t LK_EXPLAIN_SCRIPT = 0xE7150, LK_JOINED_ACTIONS = 0xE7168;
constexpr uint32_t WATCHDOG_FRAMES = 2400;
constexpr uint32_t SCENE_AFTER_LINK = 4;
constexpr uint32_t CODE_IDLE = 9;

// The pressed button and the code it selects on the local actor, first
// match wins (both drivers).
struct ButtonCode {
    uint32_t button, code;
};
constexpr ButtonCode BUTTON_CODES[] = {
    {0x2000, 31}, {0x1000, 30}, {0x8000, 27}, {0x100, 25}, {0x200, 32}, {0x8, 28},
};

// The driver's frame: s0 (scene), s1 (local slot), s2 (the action code,
// then the view step's actor index) and ra. Every inner entry and the view
// step run in it; the common return path pops it.
constexpr uint32_t JOINED_FRAME = 16, JOINED_S0 = 0, JOINED_RA = 12;

// ---- the mode-one driver (the hosting console) -------------------------------------------
constexpr uint32_t LK_HOST_ACTIONS = 0xE71F0, LK_HOST_SCRIPT = 0xE71DC;
// 112 bytes: the pad words' locals at +0 and +4, f20, f22, f24 at +16..+24,
// s0..s7 at +32, fp at +64 and ra at +68. s4 = scene, s5 = own index,
// s6 = the action code, then the follower index; f20, f22 and f24 hold
// the camera's lower bounds 48, 128 and 0.
constexpr uint32_t HOST_FRAME = 112, HOST_HELD = 0, HOST_PRESSED = 4, HOST_F20 = 16;
constexpr uint32_t HOST_S0 = 32, HOST_FP = 64, HOST_RA = 68;

} // namespace linked

// linked_setup.cpp
void psp_body_00025364(uint32_t entry); void psp_func_00025364();
void psp_at_0002555C(); void psp_at_00025748(); void psp_at_00025830();
void psp_body_000248CC(uint32_t entry); void psp_func_000248CC(); void psp_at_00024934();
void psp_func_0002487C();
// linked_watch.cpp
void psp_body_00024B20(uint32_t entry); void psp_func_00024B20(); void psp_at_00024D08();
void psp_body_00024FDC(uint32_t entry); void psp_func_00024FDC(); void psp_at_00025024();
// linked_driver.cpp
void psp_body_00023D0C(uint32_t entry); void psp_func_00023D0C();
#define LK_JOINED_ENTRIES(X) X(000240E4) X(00023FC8) X(000240C8) X(00023EDC) X(00023F2C) X(00023F70) \
    X(00023F24) X(00024610)
LK_JOINED_ENTRIES(LK_DECLARE_AT)
// linked_host.cpp
void psp_body_000259C8(uint32_t entry); void psp_func_000259C8();
#define LK_HOST_ENTRIES(X) X(00025AC4) X(00025B04) X(00025B4C) X(00025B54) X(00025B88) X(00025BE4) \
    X(00025D08) X(0002603C) X(00026064) X(000260B0) X(00026230)
LK_HOST_ENTRIES(LK_DECLARE_AT)
