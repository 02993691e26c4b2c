// The play controller: the GameplayScene's member through which every play
// flow sets up, steps, draws and grades one play. Its object and
// initialisation, the play-screen set-up sequence, the per-frame draw,
// input and end steps, the play update with its gauge steps, the
// end-of-play result step, and the settings store, record lookup and song
// callback.
#pragma once

#include "guest/play/context/play_records.h"
#include "guest/play/aux/exports.h"
#include "guest/play/params/exports.h"
#include "runtime/guest.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/flow_a/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/play/timed/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

// ---- PlayController: 3840 bytes ---------------------------------------------------
inline constexpr uint32_t CTL_SIZE = 3840;
inline constexpr uint32_t CTL_HANDLES = 0;            // u32 x 11: file request handles
inline constexpr uint32_t CTL_HANDLES_SIZE = 44;
inline constexpr uint32_t CTL_CONTEXT = 212;          // PlayContext
inline constexpr uint32_t CTL_STATE = 216;            // PlayStateRecord (PlayContext + 736)
inline constexpr uint32_t CTL_SETUP = 220;            // PlaySetupRecord (PlayContext + 200)
inline constexpr uint32_t CTL_TAIL = 224;             // PlayContext + 1628
inline constexpr uint32_t CTL_RECORD_SLOTS = 228;     // first 40-byte play-record slot
inline constexpr uint32_t CTL_PROGRESS = 232;         // ProgressModel
inline constexpr uint32_t CTL_SOUND_EVENTS = 236;
inline constexpr uint32_t CTL_TIMELINE = 240;         // sub-object [1]
inline constexpr uint32_t CTL_LANE_ROWS = 244;        // sub-object [2]
inline constexpr uint32_t CTL_POOL = 248;             // sub-object [0]
inline constexpr uint32_t CTL_LANE_INPUT = 252;       // sub-object [3]
inline constexpr uint32_t CTL_SCORE = 256;            // sub-object [4]
inline constexpr uint32_t CTL_OWNER = 260;            // sub-object [5]
inline constexpr uint32_t CTL_PARAMETERS = 264;       // sub-object [7]
inline constexpr uint32_t CTL_SOURCE_A = 268;         // [7] + 0
inline constexpr uint32_t CTL_SOURCE_B = 272;         // [7] + 12
inline constexpr uint32_t CTL_SOURCE_C = 276;         // [7] + 16
inline constexpr uint32_t CTL_OVERLAY = 280;          // sub-object [8], the PlayOverlay
inline constexpr uint32_t CTL_SUB9 = 284;
inline constexpr uint32_t CTL_SUB10 = 288;
inline constexpr uint32_t CTL_SUB11 = 292;
inline constexpr uint32_t CTL_RENDERER = 296;         // sub-object [6]

// The sub-object cached at each word +240..+296 (except the three parameter sources).
struct CtlSlot { uint32_t offset, index, add; };
inline constexpr CtlSlot CTL_SLOTS[] = {
    {CTL_TIMELINE, 1, 0}, {CTL_LANE_ROWS, 2, 0}, {CTL_POOL, 0, 0}, {CTL_LANE_INPUT, 3, 0},
    {CTL_SCORE, 4, 0}, {CTL_OWNER, 5, 0}, {CTL_PARAMETERS, 7, 0}, {CTL_SOURCE_A, 7, 0},
    {CTL_SOURCE_B, 7, 12}, {CTL_SOURCE_C, 7, 16}, {CTL_OVERLAY, 8, 0}, {CTL_SUB9, 9, 0},
    {CTL_SUB10, 10, 0}, {CTL_SUB11, 11, 0}, {CTL_RENDERER, 6, 0},
};

// ---- PlayStateRecord fields the controller uses (offsets from the record) -----------
inline constexpr uint32_t CTL_END_COUNTDOWN = 57600;
inline constexpr int32_t CTL_POST_RESULT_LIMIT = 7680;
inline constexpr int32_t CTL_GAUGE_FULL = 3072;

// ---- PlaySetupRecord fields (offsets from the record) --------------------------------

// ---- display objects ------------------------------------------------------------------

// ---- ProgressModel words ------------------------------------------------------------------

// ---- globals and module data ----------------------------------------------------------------
inline constexpr uint32_t CTL_VARIANT_TABLE = 0xEC4B0; // 7 words: the arm of chart index k
inline constexpr uint32_t CTL_VARIANT_ROWS = 7;

// ---- neighbours reached by address --------------------------------------------------------
inline constexpr uint32_t CTL_LANE_FRAME = 0x0007A950;
inline constexpr uint32_t CTL_LAYER0_PIECE = 0x0007ABC8;
inline constexpr uint32_t CTL_LAYER2_PANEL = 0x0007AC68;
inline constexpr uint32_t CTL_LAYER2_PIECE = 0x0007AD70;
inline constexpr uint32_t CTL_GAUGE_PIECE = 0x0007AE10;
inline constexpr uint32_t CTL_LAYER0_MARK = 0x0007AF20;
inline constexpr uint32_t CTL_STATUS_OBJECTS = 0x0007B1B4;
inline constexpr uint32_t CTL_OVERLAY_LABEL = 0x0007A5E0;
inline constexpr uint32_t CTL_START_DECORATION = 0x0007B49C;
inline constexpr uint32_t CTL_DISPLAY_RESET = 0x0007B54C;
inline constexpr uint32_t CTL_STATUS_UPDATE = 0x0007B07C;
inline constexpr uint32_t CTL_RESULT_MARK = 0x0007A1F0;
inline constexpr uint32_t CTL_RECORD_MARK = 0x0007A4B0;

// ---- PlayOverlay: 332 bytes (sub-object [8]) ----------------------------------------------
inline constexpr uint32_t OV_SIZE = 332;
inline constexpr uint32_t OV_STATE = 4;               // PlayStateRecord
inline constexpr uint32_t OV_SETUP = 8;               // PlaySetupRecord
inline constexpr uint32_t OV_PROGRESS = 12;           // ProgressModel
inline constexpr uint32_t OV_POOL = 16;               // PlayElementPool
inline constexpr uint32_t OV_RENDERER = 20;           // sub-object [6]
inline constexpr uint32_t OV_LANE_INPUT = 24;         // sub-object [3]
inline constexpr uint32_t OV_SCORE = 28;              // sub-object [4]
inline constexpr uint32_t OV_SOURCE_A = 32;           // parameter sources
inline constexpr uint32_t OV_SOURCE_B = 36;
inline constexpr uint32_t OV_SOURCE_C = 40;
inline constexpr uint32_t OV_FILES = 44;              // u32 x 4: the song's external files
inline constexpr uint32_t OV_HALF_60 = 60;            // u16
inline constexpr uint32_t OV_STYLE = 64;              // u32: verdict-mark style word
inline constexpr uint32_t OV_TEXT1 = 68;              // text draw records, 76 bytes each
inline constexpr uint32_t OV_TEXT2 = 144;
inline constexpr uint32_t OV_WORD_244 = 244;
inline constexpr uint32_t OV_TEXT3 = 248;
inline constexpr uint32_t OV_WORD_324 = 324;
inline constexpr uint32_t TDR_SIZE = 76;
inline constexpr uint32_t TDR_TEXT_KEY = 0;
inline constexpr uint32_t TDR_RESOURCE = 4;
inline constexpr uint32_t TDR_ITEM = 8;
inline constexpr uint32_t TDR_ENTRY = 12;

// ---- pool elements, 84 bytes ------------------------------------------------------------------

inline constexpr uint32_t CTL_SIDE_DESCRIPTORS = 0xEC440;

// ---- goal checks ------------------------------------------------------------------------------
inline constexpr uint32_t GE_INDEX = 12;              // s16
inline constexpr uint32_t GE_DECIDED = 14; // s16
inline constexpr uint32_t CTL_GOAL_ENTRY_FIRST = 398;

// ---- the layer-5 bundle and the song's external files -----------------------------------------
inline constexpr uint32_t CTL_LAYER5_SLOT = gfx_bundles::globals::LAYER_TABLE + 4 * 5;
inline constexpr uint32_t CTL_LAYER5_DESCRIPTOR = 0xEC488;
constexpr uint32_t PR_KIND = 0, PR_CLEARED = 6, PR_VARIANT = 8, PR_SLOT = 10, PR_TRAIL = 24;
inline constexpr uint32_t PR_HEAD = 26;
inline constexpr int32_t CTL_WALK_LIMIT = 32767;      // the walk's 16-bit ordinal
inline constexpr uint32_t CTL_FILTER_HASHES[4] = {0x652C8FF8, 0x653AA779, 0x6548BEFA, 0x6556D67B};

// ---- the overlay label -------------------------------------------------------------------------
inline constexpr uint32_t OV_LABEL_ON = 244;          // u32
inline constexpr uint32_t OV_LABEL = 324;             // u32: the label's text object
inline constexpr uint32_t OV_LABEL_COLOUR = 328;      // u32: colour last given
inline constexpr uint32_t TDR_VALUES = 16;            // f32 x 6
inline constexpr uint32_t TDR_SCALE = 40;             // f32 x 2
inline constexpr uint32_t TDR_BOX = 48;               // f32 x 6
inline constexpr uint32_t TDR_COLOUR = 72;
inline constexpr uint32_t CTL_LABEL_ITEM = 0x3C7343CA;
inline constexpr uint32_t CTL_LABEL_ENTRY = 408;
inline constexpr uint32_t CTL_NAME_FORMAT_EVENT = 0xEC494; // ids 2001..2005
inline constexpr uint32_t CTL_NAME_FORMAT = 0xEC4A0;
inline constexpr uint32_t CTL_TEXT_BUFFER = 528;      // bytes: 264 UTF-16 units
inline constexpr uint32_t CTL_TEXT_UNITS_MAX = 263; // units that leave the final zero

// ---- the display reset ---------------------------------------------------------------------------
inline constexpr uint32_t CTL_SIDE_PIECES = 0x0007A0DC;
inline constexpr uint32_t CTL_GOAL_ELEMENT = 0x0007A440;
inline constexpr uint32_t CTL_PART_BUILDERS[7] = {play_aux::BAD_COUNT_BUILD, play_aux::GRADE2_COUNT_BUILD,
                                                  play_aux::GRADE3_COUNT_BUILD, play_aux::GRADE4_COUNT_BUILD,
                                                  play_aux::NUMBER100_BUILD, play_aux::NUMBER101_BUILD,
                                                  play_aux::NUMBER102_BUILD};

// ---- marks, banner, side pieces and goal elements ---------------------------------------------
inline constexpr uint32_t CTL_RESULT_MARK_ROUTINE = 0x0007A2E0;
inline constexpr uint32_t CTL_NO_GOAL = 94;

// ---- status objects -----------------------------------------------------------------------------
inline constexpr uint32_t CTL_DECORATION_TABLE = 0xF42B8;
inline constexpr uint32_t CTL_STATUS_ELEMENTS[4] = {play_params::STATUS0_ELEMENT, play_params::STATUS1_ELEMENT,
                                                    play_params::STATUS2_ELEMENT, play_params::STATUS3_ELEMENT};

// ---- frame and panel set-ups -------------------------------------------------------------------
inline constexpr uint32_t CTL_FRAME_TABLES[4] = {play_params::FRAME_STYLE0_ELEMENT, play_params::FRAME_STYLE1_ELEMENT,
                                                 play_params::FRAME_STYLE2_ELEMENT, play_params::FRAME_STYLE3_ELEMENT};

// ---- refused steps ----------------------------------------------------------------------
enum CtlGuard : int {
    CTL_GUARD_NO_OBJECT,     // a layer move that gave no display object
    CTL_GUARD_NO_PACKAGE,    // a layer-5 bundle without package data
    CTL_GUARD_RECORD_COUNT,  // a package record count outside 1..32767
    CTL_GUARD_RECORD_LENGTH, // a package record with a negative length field
    CTL_GUARD_LONG_TEXT,     // a database text longer than the label's buffer holds
    CTL_GUARD_NO_LABEL,      // a missing layout resource or label object
    CTL_GUARD_COUNT
};
// Logs the first refusal of its kind and counts each.
void ctl_guard(CtlGuard kind, const char* what);
uint32_t play_controller_guard_count(CtlGuard kind);

// ---- call helpers ---------------------------------------------------------------------------
inline uint32_t ctl_word(uint32_t ctl, uint32_t off) { return psp_read32(ctl + off); }

// Unsigned 32-bit to single precision as the code forms it.
inline float ctl_u2f(uint32_t v) {
    float f = (float)(int32_t)v;
    if ((int32_t)v < 0) f = f + 4294967296.0f;
    return f;
}

// A continuation whose working values live only in the code before it:
// reached otherwise, it is reported and the run ends.
#define CTL_PIECE(a) void psp_func_##a() { psp_unresumable_entry(0x##a); }

// ---- the functions, by file ---------------------------------------------------------------
#define CTL_OBJECT_FUNCS(X) X(0007C200) X(0007C208) X(0007C238) X(0007BB2C) X(0007B918)
#define CTL_STEP_FUNCS(X) X(0007BA7C) X(0007B9C0) X(0007BAC4) X(0007BAF4) X(0007BEE4) X(0007BE28) \
    X(0007BFA4) X(0007BBC0) X(0007BDB0)
#define CTL_STEP_PIECES(X) X(0007BE94)
#define CTL_SETTINGS_FUNCS(X) X(0007C03C) X(0007C078) X(0007C088) X(0007C098) X(0007C0AC) X(0007C1D4)
#define CTL_SETTINGS_PIECES(X) X(0007C0F0)
#define CTL_SETTINGS_LABELS(X) X(0007C0A4)
#define CTL_OVERLAY_FUNCS(X) X(00079B80) X(00079C00) X(00079C7C) X(00079C98) X(00079C34)
#define CTL_SPAWNER_FUNCS(X) X(000797B0) X(00079CCC) X(00079D90)
#define CTL_GOAL_FUNCS(X) X(00079B14) X(000798F8) X(00079780)
#define CTL_BUNDLE_FUNCS(X) X(00079E50) X(00079E90) X(00079B3C) X(00079F48) X(00079FAC)
#define CTL_LABEL_FUNCS(X) X(0007A5E0) X(0007A54C) X(0007A858)
#define CTL_RESET_FUNCS(X) X(0007B54C) X(0007B5E0) X(0007B61C) X(0007B794) X(0007B804)
#define CTL_RESET_PIECES(X) X(0007B904)
#define CTL_MARK_FUNCS(X) X(0007A1F0) X(0007A2E0) X(0007A4B0) X(0007A320) X(0007A0DC) X(0007A440)
#define CTL_MARK_PIECES(X) X(0007A348)
#define CTL_STATUS_FUNCS(X) X(0007B07C) X(0007B1B4) X(0007B474) X(0007B49C)
#define CTL_FRAME_FUNCS(X) X(0007A950) X(0007ABC8) X(0007AC68) X(0007AD70) X(0007AE10) X(0007AF20)

#define CTL_ALL_FUNCS(X) CTL_OBJECT_FUNCS(X) CTL_STEP_FUNCS(X) CTL_STEP_PIECES(X) CTL_SETTINGS_FUNCS(X) \
    CTL_SETTINGS_PIECES(X) CTL_OVERLAY_FUNCS(X) CTL_SPAWNER_FUNCS(X) \
    CTL_GOAL_FUNCS(X) CTL_BUNDLE_FUNCS(X) CTL_LABEL_FUNCS(X) CTL_RESET_FUNCS(X) CTL_RESET_PIECES(X) \
    CTL_MARK_FUNCS(X) CTL_MARK_PIECES(X) CTL_STATUS_FUNCS(X) \
    CTL_FRAME_FUNCS(X)
#define CTL_ALL_LABELS(X) CTL_SETTINGS_LABELS(X)

#define CTL_DECLARE(a) void psp_func_##a();
#define CTL_DECLARE_LABEL(a) void psp_at_##a();
CTL_ALL_FUNCS(CTL_DECLARE)
CTL_ALL_LABELS(CTL_DECLARE_LABEL)
#undef CTL_DECLARE
#undef CTL_DECLARE_LABEL
