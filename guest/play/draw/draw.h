// The play-screen renderer (play sub-object [6]) and the code around it: the
// play-flag test, the option records, the flag-mask table and its queries,
// the tempo map with its back span, and the chart event handlers. Shares the
// play records' offsets with the rest of the play code.
#pragma once

#include "guest/play/context/play_records.h"
#include "runtime/guest.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/timed/exports.h"
#include "guest/system/exports.h"

// ---- PlayScreenRenderer: 808 bytes -----------------------------------------------
inline constexpr uint32_t PSR_RENDERER_SIZE = 808;
inline constexpr uint32_t RD_CONTEXT = 0;         // u32: PlayContext
inline constexpr uint32_t RD_STATE = 4;           // u32: PlayStateRecord
inline constexpr uint32_t RD_CONFIG = 8;          // u32: PlayConfigRecord
inline constexpr uint32_t RD_PROGRESS = 12;       // u32: ProgressModel
inline constexpr uint32_t RD_TIMELINE = 16;       // u32: ChartTimeline
inline constexpr uint32_t RD_PARAMETERS = 20;     // u32: play sub-object [7]
inline constexpr uint32_t RD_LANE_ROWS = 24;      // u32: play sub-object [2]
inline constexpr uint32_t RD_OPTION_PASS = 28;    // u8: 0 not applied, 1 applied, 2 cleared
inline constexpr uint32_t RD_PENDING = 32;        // s32: pending amount of the count panel
inline constexpr uint32_t RD_COMMITTED = 36;      // s32: committed total of the count panel
inline constexpr uint32_t RD_SLOTS = 40;          // 15 x u32: effect slots
inline constexpr uint32_t RD_SLOT_COUNT = 15;
inline constexpr uint32_t RD_PASS_SWITCH = 116;   // u8
inline constexpr uint32_t RD_ANNOUNCE = 188;      // u8
inline constexpr uint32_t RD_MODE_PHASE = 189;    // u8: 0..3
inline constexpr uint32_t RD_ELEMENT_LENGTH = 192;// s32: -1 after the initialiser
inline constexpr uint32_t RD_BADGE = 196;         // u32: badge sprite
inline constexpr uint32_t RD_BAND = 200;          // +200..+799: the scrolling band area
inline constexpr uint32_t RD_BAND_SIZE = 600;
inline constexpr uint32_t RD_BAND_SPRITE0 = 336;  // +336 + 72k: sprite of band tile k
inline constexpr uint32_t RD_BAND_TILE = 72;
inline constexpr uint32_t RD_BAND_TILES = 6;
inline constexpr uint32_t RD_TEXTURE_KEY = 800;   // u32: FileCache key
inline constexpr uint32_t RD_TEXTURE_DATA = 804;  // u32: FileCache data
inline constexpr uint32_t RD_CLEAR_A = 28, RD_CLEAR_A_BYTES = 88;
inline constexpr uint32_t RD_CLEAR_B = 116, RD_CLEAR_B_BYTES = 76;

// PlayFlagRecord: {u32 option id, u32 word 0, u32 word 1, u32 word 2}.
inline constexpr uint32_t PFR_OPTION = 0, PFR_WORD0 = 4, PFR_WORD1 = 8, PFR_WORD2 = 12, PFR_SIZE = 16;

// The flag-mask table of the game module.
inline constexpr uint32_t FLAG_MASK_TABLE = 0xEBBB0;
inline constexpr uint32_t FLAG_MASK_ROWS = 58;
inline constexpr uint32_t FLAG_MASK_ROW = 24;
inline constexpr uint32_t FMR_FLAGS = 0, FMR_KEY = 4, FMR_WORD0 = 8, FMR_WORD1 = 12, FMR_VALUES = 16;

// The tempo map's sentinels lie this far before its first and after its
// last tempo event.
inline constexpr int32_t TEMPO_SENTINEL_SPAN = 600000;

// ---- guest addresses outside this directory ---------------------------------------
inline constexpr uint32_t PD_BUNDLE_DESCRIPTORS = 0xEC120;
inline constexpr uint32_t PD_BUNDLE_DESCRIPTOR = 32;
inline constexpr uint32_t PD_FIRST_LAYER = 0x16;
inline constexpr uint32_t PD_TEXTURE_NAME = 0xEC2E0;

inline constexpr uint32_t PLAY_BADGE_TEXTURE_SLOT = 0x1992D8 + 4 * 9; // play sub-object [9]: u32 +12 texture hash

// The fourteen draw passes, in the order the draw-pass list runs them.
inline constexpr uint32_t PD_PASSES[14] = {0x00071B5C, 0x00072088, 0x00073740, 0x00072090, 0x000721EC, 0x00072650,
                                           0x00072824, 0x00072990, 0x00072A64, 0x0007305C, 0x00073150, 0x00073BFC,
                                           0x00074364, 0x00074868};

inline constexpr uint32_t RD_STEP_SEEN = 120;     // s32
inline constexpr uint32_t RD_COUNTDOWN = 124;     // s16
inline constexpr uint32_t RD_SPAWN_FLAGS = 106;   // 4 x s16
inline constexpr uint32_t RD_MOST_TARGETS = 114; // s16
inline constexpr uint32_t EFFECT_TARGETS = 4;
// An effect record of the effect list.
inline constexpr uint32_t ER_NEXT = 8, ER_MASK_A = 12, ER_MASK_B = 16, ER_KIND = 20, ER_TIME = 26, ER_TARGET = 36;

inline constexpr uint32_t BAND_SPEEDS = 0xEC870;           // 12 rows of 16 bytes, f32 at +0
inline constexpr uint32_t RD_BAND_STATE = 180; // u32: 0 idle, 1 shown, 2 leaving

inline constexpr uint32_t RD_ENTRY_SLOT = RD_SLOTS, RD_PANEL_SLOT = RD_SLOTS + 4;

// The effect objects' game data and the rotation cursor.
inline constexpr uint32_t MARKER_ELEMENTS_HIGH = 0xF4000;  // 16 x s16
inline constexpr uint32_t MARKER_ELEMENTS_LOW = 0xF4020;   // 16 x s16
inline constexpr uint32_t ROTATION_CURSOR = 0xF4040;       // u32
inline constexpr uint32_t FLAG_OBJECT_TABLE = 0xF4044;     // 8 rows of 20 bytes
inline constexpr uint32_t FLAG_OBJECT_ROWS = 8, FLAG_OBJECT_ROW = 20;
inline constexpr uint32_t FOR_LAYER = 0, FOR_ELEMENT = 4, FOR_MASK0 = 8, FOR_MASK1 = 12, FOR_SLOT = 16;
inline constexpr uint32_t RD_MARKER_SLOT = RD_SLOTS + 4 * 2, RD_WANDER_SLOT = RD_SLOTS + 4 * 3;
inline constexpr uint32_t RD_STYLE_SLOT = RD_SLOTS + 4 * 12;
inline constexpr uint32_t RD_WANDER_X = 100;     // s32, 1/32 pixel from x 240
inline constexpr uint32_t RD_FADE_COUNTER = 126; // s16
inline constexpr uint32_t RD_FRAME_FADE = 160, RD_FRAME_FADE_N = 164, RD_FRAME_APPLIED = 168;
inline constexpr uint32_t RD_STYLE_ACTIVE = 172, RD_STYLE_N = 176;

// Renderer fields of the motion effects.
inline constexpr uint32_t RD_SHAKE_STATE = 136, RD_SHAKE_PHASE = 140;
inline constexpr uint32_t RD_DIP_STATE = 144, RD_DIP_PHASE = 148;
inline constexpr uint32_t RD_STRETCH_STATE = 152, RD_STRETCH_LEVEL = 156;
inline constexpr uint32_t RD_PULSE_STATE = 128, RD_PULSE_PHASE = 132;

// ---- refused steps -------------------------------------------------------------------
enum PdGuard : int {
    PD_GUARD_TEMPO_ARRAY,   // a tempo map whose array could not be allocated
    PD_GUARD_TEMPO_ZERO,    // a tempo event of 0
    PD_GUARD_TEMPO_EXCESS,  // more tempo events than the chart summary counted
    PD_GUARD_BACK_SPAN,     // a back span on a map without tempo events or before its first sentinel
    PD_GUARD_BEAT_LENGTH,   // a back span step on a beat length not above 0
    PD_GUARD_TIMING_BOUND,  // a timing-bound event past the six bounds
    PD_GUARD_SOUND_SLOT,    // a lane sound id past the twelve slots
    PD_GUARD_NO_OBJECT,     // a layer move that gave no object
    PD_GUARD_SLOT_INDEX,    // a flag-object row naming a slot past the fifteen
    PD_GUARD_CURSOR,        // a negative rotation cursor
    PD_GUARD_NO_SPRITE,     // a badge sprite the pool had no room for
    PD_GUARD_TARGET,        // an effect target outside 0..3
    PD_GUARD_NO_ANCHOR,     // a fade of an anchor or linked object that does not exist
    PD_GUARD_BAND_ANCHOR,   // band tiles placed while there is no anchor object
    PD_GUARD_COUNT
};
// Logs the first refusal of its kind and counts each.
void pd_guard(PdGuard kind, const char* what);
uint32_t play_draw_guard_count(PdGuard kind);

// ---- call helpers ------------------------------------------------------------------
inline void pd_fargs(float f12, float f13 = 0.0f) {
    psp_cpu.fpr[12] = f12;
    psp_cpu.fpr[13] = f13;
}

// A piece of a body that only the code before it enters.
#define PD_PIECE(a) void psp_func_##a() { psp_unresumable_entry(0x##a); }

// ---- the functions, by file (X-macros for declarations and registration) ------
#define PD_RENDERER_FUNCS(X) X(00071854) X(0007185C) X(0007188C) X(00071CE4) X(0007192C) \
    X(00071A10) X(00071A1C) X(00071CC8) X(00071AAC) X(00071AC0) X(00071A28) X(00071A54)
#define PD_RENDERER_PIECES(X) X(00071D30) X(00071980) X(00071978)
#define PD_OPTION_FUNCS(X) X(00071AE0) X(000719EC) X(00071B5C) X(00071B54) \
    X(00072004) X(00072080) X(00072088) \
    X(00073630) X(00073654) X(00073678) X(000736AC) X(000736B4) X(000736E4) X(00073700)
#define PD_OPTION_PIECES(X) X(00071AF4) X(00071B30) X(00071C10) X(00071C30) X(00071C68) X(00071C84) \
    X(0007200C) X(00072034) X(0007205C)
#define PD_TEMPO_FUNCS(X) X(000710E0) X(000712D0) X(00071098) X(000710B4) X(000710D0) X(000710D8)
#define PD_TEMPO_PIECES(X) X(00071178) X(00071210) X(000712FC) X(0007130C) X(0007133C)
#define PD_EVENT_FUNCS(X) X(0007163C) X(00071790) X(00071798) X(00071824) X(0007183C) X(000717D0) \
    X(000716FC) X(000717A0) X(00071644) X(000714C4)
#define PD_FIELD_FUNCS(X) X(00072528) X(000725BC) X(00072384) X(00072400) X(0007245C) \
    X(00072C78) X(00072EF0) X(0007353C) X(00072650) X(00072824) X(00072990) X(00073740)

#define PD_EFFECT_FUNCS(X) X(00071EDC) X(00072090) X(000721EC) X(00072A64) X(00072B94) \
    X(000733F0) X(0007338C) X(000734C8) X(00073454) X(0007305C) X(00073150)
#define PD_EFFECT_PIECES(X) X(00071F10) X(00072AB8)

#define PD_LIST_FUNCS(X) X(00074BE8)
#define PD_BAND_FUNCS(X) X(00073BFC)
#define PD_BAND_PIECES(X) X(00073CF0) X(00073D00) X(00073D14) X(00073D48) X(00073F68) X(00073FE4) X(00073FFC) \
    X(0007404C) X(00074304)
#define PD_PHASE_FUNCS(X) X(00074364) X(00074868)
#define PD_PHASE_PIECES(X) X(00074914) X(00074A6C) X(00074AD4) X(00074BB8)

#define PD_DECLARE(a) void psp_func_##a();
PD_RENDERER_FUNCS(PD_DECLARE) PD_RENDERER_PIECES(PD_DECLARE)
PD_OPTION_FUNCS(PD_DECLARE) PD_OPTION_PIECES(PD_DECLARE)
PD_TEMPO_FUNCS(PD_DECLARE) PD_TEMPO_PIECES(PD_DECLARE)
PD_EVENT_FUNCS(PD_DECLARE)
PD_FIELD_FUNCS(PD_DECLARE)
PD_EFFECT_FUNCS(PD_DECLARE) PD_EFFECT_PIECES(PD_DECLARE)
PD_LIST_FUNCS(PD_DECLARE)
PD_BAND_FUNCS(PD_DECLARE) PD_BAND_PIECES(PD_DECLARE)
PD_PHASE_FUNCS(PD_DECLARE) PD_PHASE_PIECES(PD_DECLARE)
#undef PD_DECLARE
