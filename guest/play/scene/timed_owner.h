// The timed-object owner of a play (play sub-object [5]) and the routines
// of the gameplay scene that work on it: its set-up, the loading of the
// play screen's packages and pictures, the re-skin of a timed object, the
// size save and restore, the lane countdown, the list reset and the
// position fade.
#pragma once

#include "guest/play/context/play_records.h"
#include "runtime/guest.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/flow/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/timed/exports.h"
#include "guest/system/exports.h"

// ---- TimedObjectOwner: 320 bytes ------------------------------------------------------

// ---- fields of neighbouring records ----------------------------------------------------
inline constexpr uint32_t PCR_FADE_SPEED = PCR_BAND_SPEED; // s16 +42
inline constexpr uint32_t PCR_PLAYER_COUNT = PCR_LINK_WORD; // u32 +200
// The PlayStateRecord.
inline constexpr uint32_t PSR_LANE_COUNTERS = PSR_COOL_DOWN; // 12 x s16 +548
// The TimedObject.
inline constexpr uint32_t TO_DISPLAY = 4; // u32: DisplayObject
inline constexpr uint32_t GDB_DEFAULT_SOURCE_INDEX = 7;
inline constexpr uint32_t COL_RECORD_KEY = 1, COL_FIGURE = 0x13, COL_ALTERNATE = 0x14;

// ---- globals and module data -----------------------------------------------------------
inline constexpr uint32_t PACKAGE_NAMES = 0xF3D60;   // 32-byte name rows, row k for layer 11 + k
inline constexpr uint32_t PACKAGE_NAME_SIZE = 32;
inline constexpr uint32_t PACKAGE_ROWS = 12;         // the rows that lie before the flag table
inline constexpr uint32_t PACKAGE_FLAGS = 0xF3EE0;   // {u8 load flags, u8 state} per name row
inline constexpr uint32_t PACKAGE_PLAYER_ROW = 6;    // the layer-17 package
inline constexpr uint32_t PACKAGE_FIGURE_ROW = 7;    // the first figure package
inline constexpr uint32_t LAYER_COMMON = 11, LAYER_PLAYERS = 17, LAYER_FIGURES = 18;
inline constexpr uint32_t FADE_ZONES = 0xEC860;      // {s16 hide, s16 fade-out} rows

// ---- neighbours reached by address ------------------------------------------------------
inline constexpr uint32_t TO_DEFAULT_LOOK = 0x0006ABD4;
inline constexpr uint32_t TO_FIGURE_FILTER = 0x0006B500;
inline constexpr uint32_t TO_PLAYER_FILTER = 0x0006B52C;

// ---- refused steps -----------------------------------------------------------------------
enum OwnerGuard : int {
    OW_GUARD_PLAYERS,     // a player count above the four figure pairs
    OW_GUARD_NO_BUNDLE,   // a bundle creation that left its layer empty
    OW_GUARD_NAME_ROWS,   // a package name table without an empty row among its rows
    OW_GUARD_NO_RECORD,   // a figure or player id without a database record
    OW_GUARD_NO_OBJECT,   // a look step that gave no display object
    OW_GUARD_COUNT
};
void ow_guard(OwnerGuard kind, const char* what);
uint32_t timed_owner_guard_count(OwnerGuard kind);

// ---- the entries -------------------------------------------------------------------------
// Functions, and the pieces of a routine that the piece before it enters
// with the routine's registers and frame in place.
#define OW_FUNCS(X)                                                                            \
    X(0006B5DC) X(0006BC00) X(0006BC58) X(0006BCD0) X(0006BD34) X(0006B690) X(0006B6A4)        \
    X(0006B6C8) X(0006B728) X(0006B7F8) X(0006B820) X(0006B878) X(0006B87C) X(0006B8B0)        \
    X(0006B910) X(0006B99C) X(0006B9CC) X(0006BA0C) X(0006BA3C) X(0006BA78) X(0006BAB0)        \
    X(0006BB38) X(0006BDD8) X(0006BF14) X(0006C130) X(0006BD88) X(0006BD90) X(0006BD80)        \
    X(0006BF34)
#define OW_DECLARE(a) void psp_func_##a();
OW_FUNCS(OW_DECLARE)
#undef OW_DECLARE
