// The ad-hoc link of up to four consoles: the link object with its job
// machine, matching session, host list, player slots and network dialogs,
// the PDP packet layer, the link messages sealed with an MD5 digest, and
// the link layer with its flag words, keep-alives and time-outs.
#pragma once

#include "runtime/guest.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/system/exports.h"

// ---- the link object (offsets from its start) --------------------------------
inline constexpr uint32_t ADHOC_LINK = 0x00196C00;
inline constexpr uint32_t AL_JOB = 0, AL_HELLO = 4, AL_HOST_MIRROR = 132, AL_IS_HOST = 136,
                          AL_MEMBER_COUNT = 140, AL_MEMBER_LIMIT = 142, AL_SESSION_HELLO = 152,
                          AL_SELECTED = 156, AL_MATCHING_ID = 164, AL_OWN_MAC = 168, AL_HOST_MAC = 174,
                          AL_PEERS = 180, AL_SESSION_NAME = 260, AL_LOCAL_SLOT = 268, AL_PLAYER_COUNT = 272,
                          AL_HOSTS = 276, AL_HOST_COUNT = 2836, AL_ADHOC_ID = 2840, AL_EVENT_BITS = 2856,
                          AL_ERROR = 2860, AL_HANDLER_ID = 2864, AL_DIALOG = 2868, AL_MATCHING = 3660,
                          AL_PDP_SOCKET = 3676, AL_RECV = 3680, AL_VTABLE = 9680;
inline constexpr uint32_t AL_SIZE = 9684, AL_SESSION_FIELDS = 276, HELLO_SIZE = 148;
inline constexpr uint32_t PEER_SIZE = 20, PEER_SLOTS = 4;
inline constexpr uint32_t PR_STATE = 0, PR_MAC = 4, PR_PLAYER = 12, PR_COUNTDOWN = 16;
inline constexpr uint32_t HOST_SIZE = 160, HOST_RECORDS = 16;
inline constexpr uint32_t HR_STATE = 0, HR_MAC = 4, HR_HELLO = 12;
inline constexpr uint32_t MATCHING_CONTEXT = ADHOC_LINK + AL_MATCHING;
inline constexpr uint32_t NET_DIALOG = ADHOC_LINK + AL_DIALOG;
inline constexpr uint32_t RECV_SIZE = 6000, PDP_PORT = 777;
inline uint32_t al_peer(uint32_t slot) { return ADHOC_LINK + AL_PEERS + PEER_SIZE * slot; }
inline uint32_t al_host(uint32_t index) { return ADHOC_LINK + AL_HOSTS + HOST_SIZE * index; }

// Peer slot states.
inline constexpr uint32_t PEER_MEMBER = 1, PEER_WAITING = 2, PEER_NUMBERED = 4, PEER_TIMED_OUT = (uint32_t)-10;

// ---- the matching context and the dialogs (offsets from their starts) --------
inline constexpr uint32_t MC_OPTION_NAME = 0, MC_OPTION_SLOT = 8, MC_VTABLE = 12, SELECT_OPTION_SIZE = 12;
inline constexpr uint32_t ND_NETCONF = 0, ND_MESSAGE = 80, ND_VTABLE = 788;
inline constexpr uint32_t NETCONF_SIZE = 68, MESSAGE_SIZE = 708, DIALOG_RESULT = 28;

// ---- the link layer (offsets from its start) ----------------------------------
inline constexpr uint32_t LINK_LAYER = 0x001991D8;
inline constexpr uint32_t LL_FLAGS = 0, LL_FLAG_COUNTER = 40, LL_EVENT_OUT = 44, LL_EVENT_IN = 48,
                          LL_EVENT_COUNTER = 52, LL_REPLY_WAIT = 56, LL_KEEPALIVE = 64, LL_MODE = 68,
                          LL_ACTIVE = 72, LL_RECEIVER_A = 76, LL_RECEIVER_B = 80, LL_VTABLE = 84;
inline constexpr uint32_t LL_SIZE = 88, FLAG_WORDS = 10, FLAG_MARKED = 0xFFFF;
inline constexpr uint32_t COUNTDOWN_RELOAD = 1200, KEEPALIVE_RELOAD = 60;

// ---- link messages ---------------------------------------------------------------
inline constexpr uint32_t LINK_MAGIC = 0x0004C554, LINK_HEADER = 16, LINK_DIGEST = 16;
// The message types are multiplayer_adhoc::msg (exports.h).
inline constexpr uint32_t CONTROL_PAYLOAD = 36, CONTROL_SIZE = 68, PEER_TABLE_PAYLOAD = 84, PEER_TABLE_SIZE = 116;

// ---- module data --------------------------------------------------------------------
inline constexpr uint32_t AH_JOB_TABLE = 0x000E69E8, AH_JOB_ROWS = 20;
inline constexpr uint32_t AH_HOST_EVENTS = 0x000E6790, AH_CLIENT_EVENTS = 0x000E67C8, AH_EVENT_ROWS = 13;
inline constexpr uint32_t AH_MESSAGE_TABLE = 0x000E6A38, AH_MESSAGE_ROWS = 9;
inline constexpr uint32_t AH_MD5_STEPS = 0x000F1FE4;
inline constexpr uint32_t AH_PRODUCT_CODE = 0x000E6800;
inline constexpr uint32_t AH_LINK_VTABLE = 0x000F6D08, AH_MATCHING_VTABLE = 0x000F6CF8,
                          AH_DIALOG_VTABLE = 0x000F6D28, AH_LAYER_VTABLE = 0x000F6D18;
inline constexpr uint32_t AH_LINK_DTOR_RECORD = 0x000F34D4, AH_LAYER_DTOR_RECORD = 0x000F34E0;

// ---- neighbours reached by address ----------------------------------------------

// Firmware codes the link tells apart.
inline constexpr uint32_t NO_PACKET = 0x80410709;
inline constexpr uint32_t MD5_BAD_ARGUMENT = 0x80000103, MD5_FINISHED = 0x80000021;

// ---- refused steps ------------------------------------------------------------------
enum AhGuard : int {
    AH_GUARD_SHORT_MESSAGE, // a message shorter than what its entry reads
    AH_GUARD_FLAG_INDEX,    // a flag index other than 0 to 9
    AH_GUARD_SLOT,          // a peer slot other than 0 to 3
    AH_GUARD_HOST_INDEX,    // a host record other than 0 to 15
    AH_GUARD_MEMBER_SLOT,   // a joining console whose record has no peer slot
    AH_GUARD_SELECT_OPTION, // a select option naming a slot other than 1 to 3
    AH_GUARD_COUNT
};
// Logs the first refusal of its kind and counts each.
void ah_guard(AhGuard kind, const char* what);
uint32_t multiplayer_adhoc_guard_count(AhGuard kind);

// ---- call helpers ---------------------------------------------------------------------
inline int32_t ah_s32(uint32_t address) { return (int32_t)psp_read32(address); }
// Guest stack space: sp down by `size` (the new sp), and back up.
inline uint32_t ah_push(uint32_t size) { return psp_cpu.gpr[PSP_SP] -= size; }
inline void ah_pop(uint32_t size) { psp_cpu.gpr[PSP_SP] += size; }

// A piece of a body that only the code before it enters, with a register
// state nothing records.
#define AH_PIECE(a) void psp_func_##a() { psp_unresumable_entry(0x##a); }

// ---- the functions, by file (X-macros for declarations and registration) --
#define AH_LINK_FUNCS(X) X(00019D30) X(00018E48) X(00018E90) X(00018FA4) X(00018F20) X(00018EFC) \
    X(00019008) X(000187C4) X(000187D8) X(0001AB2C) X(0001AB40) X(00018E1C) X(00018DA8) \
    X(00019DB4) X(00019E4C) X(00019794) X(00019700) X(00019788)
#define AH_JOB_FUNCS(X) X(00019488) X(00019010) X(000190A4) X(0001907C) X(00019158) X(000191A8) \
    X(000192BC) X(00019334) X(000193FC) X(00019444) X(000195F0) X(00019570)
#define AH_JOB_ENTRIES(X) X(000194C4) X(000194D4) X(000194E4) X(000194F4) X(00019504) X(00019514) \
    X(00019528) X(00019538) X(00019548) X(00019520) X(0001954C) X(0001955C) X(00019530) X(00019544) \
    X(0001909C) X(0001965C) X(00019684) X(00019624) X(0001962C) X(0001968C) X(00019590) X(000195A0) X(000195D4)
#define AH_MD5_FUNCS(X) X(000D49AC) X(000D4694) X(000D4818) X(000BF010)
#define AH_MD5_ENTRIES(X) X(000BF0B0) X(000BF048) X(000BF050)
#define AH_MATCHING_FUNCS(X) X(00018B14) X(000189D8) X(000188B0) X(00018814) X(00018860) X(00018C60) \
    X(00018170) X(00018D7C) X(0001899C) X(000186F0) X(0001819C) X(00018440)
#define AH_MATCHING_ENTRIES(X) X(00018B50) X(00018238) X(000182F8) X(00018344) X(00018384) X(0001838C) \
    X(000183FC) X(000183F4) X(00018414) X(000184F4) X(00018538) X(00018574) X(000185D0) X(00018604) \
    X(00018650) X(000186A0) X(000186B0) X(000186C8)
#define AH_SESSION_FUNCS(X) X(000198D8) X(00019914) X(00019BBC) X(00019EB8) X(00019AC0) X(000199D8) \
    X(00019A98) X(00019DD4) X(00019E00) X(00019E70) X(00019E28) X(00019CCC)
#define AH_SESSION_ENTRIES(X) X(00019F54)
#define AH_LAYER_FUNCS(X) X(00019F7C) X(0001A1B4) X(00019FB8) X(0001A044) X(00019D5C) X(00019D78) \
    X(0001AB00) X(0001A670) X(0001A6AC) X(0001A518) X(0001A5C8) X(0001A614) X(0001A660) \
    X(0001A2F4) X(0001A33C) X(0001A440) X(0001A4A8) X(0001A4E0) X(0001A230) X(0001A2D4) X(0001A6FC) \
    X(0001A6D8) X(0001A7A0) X(0001A780) X(0001A748) X(0001A7C4) X(0001A7E8) X(0001A850) X(0001A738) \
    X(0001A894) X(0001A510) X(0001A89C)
#define AH_LAYER_ENTRIES(X) X(0001A098) X(0001A0B0) X(0001A0E4) X(0001A0FC) X(0001A120) X(0001A130) \
    X(0001A148) X(0001A16C) X(0001A198) X(0001A690) X(0001A6BC) X(0001A370) X(0001A4EC) X(0001A754) \
    X(0001A860) X(0001A940) X(0001A9AC) X(0001AAC0) X(0001AAD4)
#define AH_DIALOG_FUNCS(X) X(0001AB7C) X(0001AC3C) X(0001AC5C) X(0001AC7C) X(0001AC9C) X(0001AD20) \
    X(0001ADB8) X(0001AD18)

#define AH_DECLARE(a) void psp_func_##a();
AH_LINK_FUNCS(AH_DECLARE)
AH_JOB_FUNCS(AH_DECLARE) AH_JOB_ENTRIES(AH_DECLARE)
AH_MD5_FUNCS(AH_DECLARE) AH_MD5_ENTRIES(AH_DECLARE)
AH_MATCHING_FUNCS(AH_DECLARE) AH_MATCHING_ENTRIES(AH_DECLARE)
AH_SESSION_FUNCS(AH_DECLARE) AH_SESSION_ENTRIES(AH_DECLARE)
AH_LAYER_FUNCS(AH_DECLARE) AH_LAYER_ENTRIES(AH_DECLARE)
AH_DIALOG_FUNCS(AH_DECLARE)
#undef AH_DECLARE
