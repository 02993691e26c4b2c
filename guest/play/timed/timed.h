// The timed play objects: the notes and the two special kinds that scroll
// to the judgement line, their per-frame walk and frame step, their column
// placement, motion set-up and spawn with the play-flag modifiers, the
// spawn entries of the per-frame play update, the quad drawer of the note
// copies, the copy passes with the end-of-frame list reset, the scrolling
// markers and the image-slot patching of the play's bundles.
#pragma once

#include "guest/play/context/play_records.h"
#include "runtime/guest.h"
#include "guest/play/draw/exports.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

// ---- TimedObject: the 84-byte element of the play element pool ----------------------
enum : uint32_t {
    TO_NEXT = 12,
    TO_DUE = 16,
    TO_APPEAR = 20,
    TO_FLAGS = 24,
    TO_DISTANCE = 28,
    TO_XSCALE = 32,
    TO_YSCALE = 36,
    TO_SPEED = 40,
    TO_MULT = 44,
    TO_CATCHUP = 48,
    TO_SHIFT_X = 52,
    TO_X = 54,
    TO_START = 56,
    TO_SPAN = 58,
    TO_LOOK = 60,
    TO_STAMP = 62,
    TO_WIDTH = 64,
    TO_HEIGHT = 66,
    TO_CATCHUP_FRAMES = 68,
    TO_ZONE = 69,
    TO_VARIANT = 70,
    TO_KIND = 71,
    TO_STATE = 72,
    TO_LANE = 73,
    TO_COLUMN = 74,
    TO_TARGET = 75,
    TO_XPCT = 76,
    TO_YPCT = 77,
};
// Flags word +24.
enum : uint32_t {
    TF_SLOT2 = 0x2, TF_PULSE = 0x4, TF_PULSE_X = 0x8, TF_SPIN = 0x10, TF_SWAY = 0x20,
    TF_CIRCLE = 0x40, TF_BOUNCE = 0x80, TF_SHIFT = 0x100, TF_SWAPPED = 0x200, TF_SIZE_A = 0x400,
    TF_SIZE_B = 0x800, TF_SIZE_C = 0x1000, TF_PERCENT = 0x2000, TF_LOOK46 = 0x4000,
    TF_LEFT_EDGE = 0x8000, TF_RIGHT_EDGE = 0x100000, TF_JUDGED = 0x200000,
};
// State byte +72.
enum : uint8_t { TS_OPEN = 0, TS_PASSED = 7, TS_STALE = 0x0F };

// ---- TimedObjectOwner: play sub-object [5], 320 bytes --------------------------------
enum : uint32_t {
    OW_CONTEXT = 0, OW_STATE = 4, OW_CONFIG = 8, OW_PROGRESS = 12, OW_TIMELINE = 16,
    OW_FLAGS_OBJECT = 20, OW_CONTEXT2 = 24, OW_AUX = 28, OW_LANE_INPUT = 32, OW_JUDGE = 36,
    OW_POOL = 40, OW_LIST = 44, OW_COLUMN_X = 48, OW_HEADER_SOURCE = 68, OW_LEAD = 72,
    OW_HEADER = 80, OW_HEADER_SIZE = 112, OW_HEADER_ALPHA = 146, OW_CUTOFF = 210,
    OW_FIGURE_KEYS = 260, OW_FIGURE_COUNT = 292, OW_PLAYER_KEYS = 296,
};

// ---- PlayContext (offsets from the PlayContext) ----------------------------------------
// Fields the shared record header names with the same meaning are taken from
// it; the others are named here as the timed objects use them.
enum : uint32_t {
    TC_TIME = PC_SONG_TIME,
};
// The record at PlayContext +200 (offsets from that record).
enum : uint32_t {
    TR_STYLE = PCR_PLAY_STYLE,
};
// PlayStateRecord (offsets from the record).
enum : uint32_t {
    TP_PLAY_STATE = PSR_PLAY_STATE,
    TP_SUB_STATE = PSR_SUB_STATE,
    TP_PAUSE = PSR_PAUSE,
    TP_GRADES = PSR_GRADE_COUNTS,
    TP_FLAGS0 = PSR_FLAG_WORDS,
    TP_FLAGS1 = PSR_FLAG_WORDS + 4,
    TP_CLOCK = PSR_TIME_MS,
};
enum : uint8_t { TM_STATE_KIND1 = 1, TM_STATE_TWO_SLOT = 3 };

// ---- DisplayObject fields ---------------------------------------------------------------
// A part of a display object's part list, and the quad record of the copies.
enum : uint32_t {
    QD_BLEND = 4, QD_CORNERS = 16, QD_C2Y = 26, QD_TEX0 = 32, QD_TEX1 = 34, QD_TEX3 = 38,
    QD_TEX2 = 40, QD_COLOUR = 48, QD_TEXTURE = 64, QD_SIZE = 80,
};
// Sprite fields the quad drawer writes.
// GraphicsBundle fields and the package data of a loaded package.

// ---- globals and module data ---------------------------------------------------------------
enum : uint32_t {
    TM_LOOKS = 0xF3EF8,
    TM_LOOK_ROW = 12,
    TM_LOOK_SEARCH_BYTES = 108,
    TM_SPEEDS = 0xEC870,
    TM_SPEED_ROW = 16,
    TM_COLUMN_ENTRIES = 0xEC2F0,
    TM_SLOT_ELEMENTS = 0xEB8D0,
    TM_VARIANT_ELEMENTS = 0xEBAC8,
    TM_COLUMN_FRAMES = 0xF3FDC,
    TM_VARIANT_INDEX = 0xF3FE8,
    TM_LAYER37_NAME = 0xEBB10,
};
inline constexpr uint32_t TM_COLUMNS = 9;

// ---- neighbours reached by address ------------------------------------------------------------
// The routines of this directory, by address (callers inside it call these
// through the dispatcher as well).
enum : uint32_t {
    TM_WALK = 0x0006C150, TM_WALK_RESUME = 0x0006CA28, TM_SWAP = 0x0006C868, TM_SWAP_TAIL = 0x0006C9B0,
    TM_FRAME_STEP = 0x0006D214, TM_PLACE_COLUMN = 0x0006D2D4, TM_MOTION_SETUP = 0x0006D414,
    TM_SPAWN = 0x0006D940, TM_EVENT_ENTRY = 0x0006E1EC, TM_UNIT_TEST = 0x0006E318,
    TM_KIND1_ENTRY = 0x0006E398, TM_KIND2_ENTRY = 0x0006E548, TM_SPECIAL_ENTRY = 0x0006E68C,
    TM_QUAD_DRAW = 0x0006E6F4, TM_PATCH_FIGURES = 0x0006ECFC, TM_PATCH_PLAYERS = 0x0006EEA4,
    TM_CREATE_LAYER37 = 0x0006F038, TM_PATCH_LAYER37 = 0x0006F080, TM_MARKER_SPAWN = 0x0006F224,
    TM_COPY_PASSES = 0x0006F488,
};

// ---- refused steps ----------------------------------------------------------------------------
enum TmGuard : int {
    TM_GUARD_COLUMN,       // a column outside 0..8: nothing spawned, nothing indexed
    TM_GUARD_NO_PACKAGE,   // a layer without bundle or package data: nothing patched
    TM_GUARD_RECORD_WALK,  // a record count outside 1..32767 or a negative record length
    TM_GUARD_SLOT_IMAGE,   // a layer-37 record with an image outside 2..513
    TM_GUARD_NO_MARKER,    // a marker without display object: nothing written through it
    TM_GUARD_NO_LINE,      // no judgement line object: the marker keeps its x
    TM_GUARD_NO_RESKIN,    // a re-skin that gave no object: the object is kept
    TM_GUARD_COUNT
};
void tm_guard(TmGuard kind, const char* what);
uint32_t play_timed_guard_count(TmGuard kind);

// ---- small helpers --------------------------------------------------------------------------------
inline int32_t tm_s16(uint32_t address) { return (int16_t)psp_read16(address); }
inline int32_t tm_s8(uint32_t address) { return (int8_t)psp_read8(address); }
inline int32_t tm_trunc(float f) { return (int32_t)psp_trunc_w_s(f); }
// The judgement line: the y at which an object is due.
inline int32_t tm_line(uint32_t context) {
    return psp_read32(context + play_context::play_context::STATE_LINE_ON) == 0
        ? 0
        : tm_s16(context + play_context::play_context::STATE_SCALED_FIELD) - 1;
}
// The play-flag test of word k with a mask (v0 = 1 when a bit is set); true
// when an unwind passes.
inline bool tm_flag_test(uint32_t owner, uint32_t k, uint32_t mask, uint32_t fn, uint32_t site) {
    psp_set_args(psp_read32(owner + OW_FLAGS_OBJECT), k, mask);
    return psp_call_site(play_draw::FLAGS_TEST, fn, site);
}
inline uint32_t tm_layer_bundle(uint32_t object) {
    return psp_read32(gfx_bundles::globals::LAYER_TABLE +
                      4 * psp_read8(object + gfx_display::display_object::LT_LAYER));
}

// ---- entries ------------------------------------------------------------------------------------
void psp_func_0006C150();
void psp_at_0006CA28();
void psp_func_0006C868();
void psp_func_0006C9B0();
void psp_func_0006D214();
void psp_func_0006D254();
void psp_func_0006D298();
void psp_func_0006D2C0();
void psp_func_0006D2D4();
void psp_func_0006D414();
void psp_func_0006D940();
void psp_func_0006E1EC();
void psp_func_0006E274();
void psp_func_0006E318();
void psp_func_0006E35C();
void psp_func_0006E398();
void psp_func_0006E548();
void psp_func_0006E68C();
void psp_func_0006E6F4();
void psp_func_0006ECFC();
void psp_func_0006ED54();
void psp_func_0006ED8C();
void psp_func_0006EEA4();
void psp_func_0006EF08();
void psp_func_0006F038();
void psp_func_0006F080();
void psp_func_0006F0E4();
void psp_func_0006F224();
void psp_func_0006F488();
void psp_at_0006F4D4();
void psp_at_0006F7EC();
void psp_func_0006F4F8();
void psp_func_0006F510();
void psp_func_0006F5E4();
void psp_func_0006F60C();
void psp_func_0006F610();
void psp_func_0006F6E0();
void psp_at_0006F718();
void psp_func_0006F720();
void psp_func_0006F784();
void psp_func_0006F7B8();
void psp_func_0006F7BC();
void psp_func_0006F7C8();
void psp_func_0006F7DC();
void psp_at_0006F7E4();
