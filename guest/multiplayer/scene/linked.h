// The multiplayer scene's linked modes: the handshake gate before each
// frame of the second mode, the scene's own link messages and the ready
// check on the host's status words.
#pragma once

#include "runtime/guest.h"

namespace linked {

// ---- MultiplayerScene fields used here ----------------------------------------
constexpr uint32_t SCN_STATE = 0;
constexpr uint32_t SCN_ACTORS = 0x3108, SCN_ACTOR_SIZE = 0xDD4;
constexpr uint32_t SCN_MESSAGE_WINDOW = 0x15474;
constexpr uint32_t SCN_PROGRESS = 0x15478;
constexpr uint32_t SCN_LINK_WORD_A = 0x15498; // handshake state
constexpr uint32_t SCN_LINK_WORD_B = 0x1549C; // countdown of the wait

constexpr uint32_t HS_SEND = 0, HS_WAIT = 100, HS_SETTLED = 200;
constexpr int32_t HS_WAIT_FRAMES = 30;

// PlayerActor fields.
constexpr uint32_t ACT_ELEMENT = 0xD80, ACT_X = 0xDA8, ACT_Y = 0xDAC;

// ProgressModel: the local slot byte.
constexpr uint32_t PM_LOCAL_SLOT = 341;

// ---- guest globals ----------------------------------------------------------------
constexpr uint32_t LK_LINK = 0x1991D8;         // LinkLayer
constexpr uint32_t LK_PLAYER_COUNT = 0x196D10; // AdhocLink +272
constexpr uint32_t LK_PROGRESS = 0x132928;
constexpr uint32_t LK_GAME_APP = 0x132888;
constexpr uint32_t LK_SAVE_NAME = 0x13F0;       // SaveBlock +8 within GameApp
constexpr uint32_t LK_SAVE_WORD_A = 0x1879D0, LK_SAVE_WORD_B = 0x1879D4;
constexpr uint32_t LK_SAVE_HALVES = 0x133CB8;   // SaveBlock +0x48
constexpr uint32_t LK_OWN_HALVES = 0x134272;    // SaveBlock +0x602

// Link message kinds and sizes.
constexpr uint32_t MSG_SUMMARY = 2, MSG_POSITION = 3, MSG_HANDSHAKE = 102;
constexpr uint32_t SUMMARY_PAYLOAD = 92, SUMMARY_TOTAL = 124;
constexpr uint32_t PEER_TIMED_OUT = 0xFFFFFFF6; // -10
constexpr uint32_t STATUS_READY = 2;            // status word 2: the group is ready
constexpr uint32_t STATUS_ALL = 2;              // query answer for 0xFFFF

// ---- callees in other directories ---------------------------------------------------
constexpr uint32_t LK_LINK_BUILD = 0x00019F7C;      // header and digest
constexpr uint32_t LK_LINK_SEND = 0x00019EB8;       // one datagram
constexpr uint32_t LK_SEND_CONTROL = 0x0001A1B4;
constexpr uint32_t LK_PEER_STATE = 0x0001A2D4;
constexpr uint32_t LK_STATUS_QUERY = 0x0001A4A8;
constexpr uint32_t LK_STATUS_CLEAR = 0x0001A4E0;
constexpr uint32_t LK_PROGRESS_BYTE = 0x0008E63C;
constexpr uint32_t LK_PROGRESS_SET_BYTE = 0x0008E644;
constexpr uint32_t LK_WINDOW_CLOSE = 0x0003DE24;
constexpr uint32_t LK_STEP_SET = 0x000DEE08;

// Guest frames this directory lays out (sp offsets).
constexpr uint32_t GATE_FRAME = 16, GATE_S0 = 0, GATE_RA = 4;
constexpr uint32_t SUMMARY_FRAME = 144, SUMMARY_BUF = 0, SUMMARY_RA = 0x80;
constexpr uint32_t READY_FRAME = 16, READY_S0 = 0, READY_RA = 8;

// Refused steps, counted per kind (tests reset them).
enum Refusal : uint32_t { R_SLOT, R_SENDER, R_SHORT, R_ROSTER, R_VIEW_SLOT, R_NO_WINDOW, R_COUNT };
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
constexpr uint32_t LK_PLAY_SETUP = 0x132FB0;  // PlaySetupRecord
constexpr uint32_t LK_ROSTER_SLOT = 0x132A7D; // LinkRoster +1, the own slot
constexpr uint32_t LK_ROSTER_ENTRIES = 0x132A80, LK_ROSTER_ENTRY = 332;
constexpr uint32_t LK_PEER_RECORDS = 0x196CB4, LK_PEER_RECORD = 20; // AdhocLink +180
constexpr uint32_t LK_SHARED_RECORDS = 0x133CC8, LK_SHARED_RECORD = 76, LK_SHARED_COUNT = 19;
constexpr uint32_t LK_REPLY_WAIT = 0x199210;  // LinkLayer +56
constexpr uint32_t LK_SOUND = 0x187FB4, LK_CUE_PROFILE = 1038;
constexpr uint32_t LK_TYPE_TABLE = 0xE7130;   // types 2..8 to the receiver's arms
constexpr uint32_t MSG_RECORDS = 8, RECORDS_PAYLOAD = 1448, RECORDS_TOTAL = 1480;
constexpr uint32_t SHARED_MARKING = 1, SHARED_CHANGED = 2; // bits of word +72

constexpr uint32_t LK_PEER_SET = 0x0001A230;
constexpr uint32_t LK_LOCAL_ID = 0x0001A7A0;
constexpr uint32_t LK_SLOT_OF_ID = 0x0001A748;
constexpr uint32_t LK_STAGE_ACK = 0x0001A440;
constexpr uint32_t LK_SHARED_UPDATE = 0x000909D0;
constexpr uint32_t LK_PLAY_SOUND = 0x0009C380;
constexpr uint32_t LK_BYTES_DIFFER = 0x000B485C;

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
constexpr uint32_t SCN_PLACEMENTS = 0x30, SCN_PLACEMENT = 10; // u16 x, +2 u16 y
constexpr uint32_t SCN_UI = 0xEC;
constexpr uint32_t SCN_ACTOR_COUNT = 0x129F0, SCN_BOARD = 0x129F4, SCN_VIEW = 0x1547C;
constexpr uint32_t ACT_TARGET_X = 0xDC8, ACT_TARGET_Y = 0xDCC;

constexpr uint32_t LK_ACTOR_UPDATE = 0x000AF620;
constexpr uint32_t LK_FAILURE_CHECK = 0x00024B20;
constexpr uint32_t LK_MARKER_ROW = 0x000A6CA4;
constexpr uint32_t LK_BOARD_DRAW = 0x000A8E18;
constexpr uint32_t LK_UI_UPDATE = 0x0003AF34;
constexpr uint32_t LK_WINDOW_UPDATE = 0x0003EDD8;
constexpr uint32_t LK_DRIVER_RETURN = 0x00024610; // the second driver's common return path

} // namespace linked

// linked_view.cpp
void psp_body_00024424(uint32_t entry); void psp_func_00024424(); void psp_func_00024448(); void psp_func_00024494();

namespace linked {

// ---- link prompts --------------------------------------------------------------------
constexpr uint32_t LK_PROMPT_TEXT_1 = 0xE7188, LK_PROMPT_TEXT_2 = 0xE71B0, LK_PROMPT_TEXT_10 = 0xE71C0;
constexpr uint32_t LK_CHOICE_FIRST = 0xE7198, LK_CHOICE_SECOND = 0xE71A4;
constexpr uint32_t LK_NAME_HASH = 0x0000200C;
constexpr uint32_t LK_WINDOW_OPEN = 0x0003DBC0;
constexpr uint32_t LK_WINDOW_TEXT = 0x00040380;
constexpr uint32_t LK_WINDOW_CHOICES = 0x0003E7D4;

} // namespace linked

// linked_prompts.cpp
void psp_func_0002464C();

namespace linked {

// ---- ready barriers and the play set-up message ------------------------------------------
constexpr uint32_t LK_ADHOC = 0x196C00, LK_ADHOC_HELLO = 3660;
constexpr uint32_t LK_SAVE_NAME_AT = 0x133C78, LK_SAVE_4E = 0x133CBE, LK_SAVE_50 = 0x133CC0, LK_SAVE_56 = 0x133CC6;
constexpr uint32_t MSG_ROSTER = 5, ROSTER_PAYLOAD = 300, ROSTER_TOTAL = 332;
constexpr uint32_t MSG_STAGE_GO = 0x4C4B409; // 80000009
constexpr uint32_t LK_ALL_SLOTS = 0xFFFFFFFF;

constexpr uint32_t LK_STAGE_TEST = 0x0001A33C;
constexpr uint32_t LK_NUMBER_PLAYERS = 0x00019CCC;
constexpr uint32_t LK_READY_ANNOUNCE = 0x0001A2F4;
constexpr uint32_t LK_HELLO_PUBLISH = 0x00018D7C;

// The stage step's frame: the type-5 message at sp + 0, s0 (scene), s1
// (player id of the loop) and ra.
constexpr uint32_t STAGE_FRAME = 352, STAGE_S0 = 336, STAGE_RA = 344;

} // namespace linked

// linked_stages.cpp
void psp_body_000250C8(uint32_t entry); void psp_func_000250C8(); void psp_at_00025188(); void psp_at_00025340();
void psp_func_00024F50();
