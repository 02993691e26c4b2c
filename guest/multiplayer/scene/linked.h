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
enum Refusal : uint32_t { R_SLOT, R_COUNT };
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
