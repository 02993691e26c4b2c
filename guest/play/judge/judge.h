// Judgement and scoring: the key-event handler with its character cue and
// damage object, the timing windows and grade, the simulated judgements of
// the other players, the grade recorders with note tally and combo, the
// life gauge, the score rate and the charge meter; play flow C; the play
// start-up phases, pause and standby resume and cue object step of flows A
// and B; the guide object's part-event callback; and flow B's player name
// keys, linked-play message routines, standings panels and status badges.
#pragma once

#include "guest/play/context/play_records.h"
#include "runtime/guest.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/flow/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/controller/exports.h"
#include "guest/play/flow_a/exports.h"
#include "guest/play/flow_b/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

// ---- JudgeContext (play sub-object [4], 56 bytes) -------------------------------------
inline constexpr uint32_t JC_CONTEXT = 0;        // PlayContext
inline constexpr uint32_t JC_STATE = 4;          // PlayStateRecord
inline constexpr uint32_t JC_SETUP = 8;          // PlaySetupBlock (PlayContext + 200)
inline constexpr uint32_t JC_PROGRESS = 12;      // ProgressModel
inline constexpr uint32_t JC_SUB1 = 16;          // play sub-object [1]
inline constexpr uint32_t JC_SUB6 = 20;          // play sub-object [6]
inline constexpr uint32_t JC_LANE_INPUT = 24;    // play sub-object [3]
inline constexpr uint32_t JC_CONTEXT2 = 28;      // PlayContext again
inline constexpr uint32_t JC_POOL = 32;          // PlayElementPool
inline constexpr uint32_t JC_LATE_FRAMES = 36;   // s32: late grade-4 frames
inline constexpr uint32_t JC_EARLY_FRAMES = 40;  // s32: early grade-4 frames
inline constexpr uint32_t JC_LANE_BYTES = 44;    // 9 x u8
inline constexpr uint32_t JC_LANES = 9;

// ---- PlayStateRecord fields beyond the shared header (offsets from the record) -----------
inline constexpr uint32_t JS_RESULT_SIZE = 40;
// PlayerResult fields.
inline constexpr uint32_t PR_GAUGE = 0, PR_SEGMENTS = 4, PR_RATE = 8, PR_BEST_COMBO = 12, PR_GRADE1 = 16,
                          PR_MISSES = 18, PR_GRADE2 = 20, PR_GRADE3 = 22, PR_GRADE4 = 24;
inline constexpr uint32_t js_result(uint32_t psr, uint32_t p) {
    return psr + play_context::play_state_record::PLAYER_RESULTS + JS_RESULT_SIZE * p;
}

// ---- PlaySetupBlock fields (offsets from PlayContext + 200) ----------------------------

// ---- PlayController fields ------------------------------------------------------------
inline constexpr uint32_t JK_STREAM_NAME = 364, JK_WINDOW_REQUEST = 3812, JK_WINDOW = 3816, JK_MISS = 3820,
                          JK_END = 3824, JK_RESULT = 3828, JK_CURSOR_SWITCH = 3832, JK_GUIDE = 3836;

// ---- globals ----------------------------------------------------------------------
inline constexpr uint32_t JG_FLOW_C_TABLE = 0xEC5D8, JG_GUIDE_TABLE = 0xEC5F8, JG_SORT_KEYS = 0xF42C0,
                          JG_NAME_FORMATS[4] = {0xEC580, 0xEC58C, 0xEC59C, 0xEC5A8};

// ---- neighbours reached by address --------------------------------------------------------

// ---- refused steps ----------------------------------------------------------------------
enum JudgeGuard : int {
    JG_GUARD_LANE,          // a timed object's lane outside 0..8
    JG_GUARD_PLAYERS,       // a player count above 4
    JG_GUARD_PEER,          // a remote player id or action side outside 0..3
    JG_GUARD_SAVE_BYTE,     // a save byte whose factor lies outside the table
    JG_GUARD_NO_OBJECT,     // the layer table gave no display object
    JG_GUARD_COUNT
};
void judge_guard(JudgeGuard kind, const char* what);
uint32_t judge_guard_count(JudgeGuard kind);

// ---- call helpers ----------------------------------------------------------------------
inline int32_t jd_s8(uint32_t address) { return (int32_t)(int8_t)psp_read8(address); }
inline int32_t jd_s16(uint32_t address) { return (int32_t)(int16_t)psp_read16(address); }
inline int32_t jd_s32(uint32_t address) { return (int32_t)psp_read32(address); }
inline void jd_copy_database(uint32_t to) {
    for (uint32_t i = 0; i < data_tables::game_database::SIZE; i += 4)
        psp_write32(to + i, psp_read32(data_tables::globals::GAME_DATABASE + i));
}

// An entry whose working state nothing records: reached, it is reported
// and the run ends.
#define JD_PIECE(a) void psp_func_##a() { psp_unresumable_entry(0x##a); }
#define JD_LABEL(a) void psp_at_##a() { psp_unresumable_entry(0x##a); }

// ---- the functions ----------------------------------------------------------------------
#define JD_FUNCS(X) \
    X(000853BC) X(00085844) X(00085860) X(0008590C) X(0008595C) X(00085970) \
    X(00084488) X(00084508) X(0008460C) X(0008467C) X(000846E4) X(00084768) X(00084410) \
    X(000820C4) X(00082130) X(00082234) X(00082214) X(00082450) \
    X(00084874) X(00084834) X(00084EF8) X(00084F08) \
    X(00084D54) X(00084A4C) X(00084B10) X(00084BD4) X(00084CA4) X(00084E3C) X(00084A30) X(0008478C) \
    X(00084FBC) X(00085084) X(000850DC) X(00085128) X(00085134) X(00085390) \
    X(0008353C) X(00083470) X(0008349C) X(000834B0) X(000834C4) X(000834D8) X(000834EC) X(00083500) \
    X(00083514) X(00083528) X(00082CEC) X(00082D18) X(00082D7C) X(00082D84) X(00082E88) \
    X(00082F3C) X(00082F0C) X(000831D0) X(00083354) X(00083370) X(000833F8) \
    X(00081CD8) X(00081FE4) X(00082018) X(00081F70) \
    X(00082498) X(000828C0) X(00082C38) X(00082C34) X(00082C98) \
    X(00083594) X(000835A0) X(000835A8) X(000835DC) X(00083614) X(0008361C) X(000836E0) X(00083728) \
    X(00083770) X(00083788) X(000837A0) X(000837B8) X(000837CC) X(000837D0) \
    X(00083D24) X(00083DFC) X(00083F50) X(00083F78) X(00083F7C) X(00084018) X(00083C64) X(00083CF4) \
    X(00083C18) X(00083FF4) X(00084118) X(00084318)
// Entries that resume from the registers and frame they are given.
#define JD_LABELS(X) X(00085900) X(000844B8) X(000844C0) X(000821F4) X(00083530) X(00082B04) X(00082BC4)
// Pieces entered only from the code before them.
#define JD_PIECES(X) X(0008253C) X(0008258C) X(000825F4) X(0008263C) X(0008276C) X(000827AC)
// Return points of calls, reached only by the call they follow.
#define JD_RETURNS(X) X(00085464) X(00085828) X(00085858) X(00085878) X(000858F8) X(00085934) \
    X(000846FC) X(00084750) X(00084780) X(00082180) X(00082244) X(00082438) X(00081D44) \
    X(00081F8C) X(00081FB0) X(00081FBC) X(00081FCC) X(0008200C) X(00082084) X(000820BC) \
    X(00084150) X(000842F8) X(00084358) X(000843E4)

#define JD_DECLARE(a) void psp_func_##a();
JD_FUNCS(JD_DECLARE)
JD_PIECES(JD_DECLARE)
#undef JD_DECLARE
#define JD_DECLARE_LABEL(a) void psp_at_##a();
JD_LABELS(JD_DECLARE_LABEL)
JD_RETURNS(JD_DECLARE_LABEL)
#undef JD_DECLARE_LABEL
