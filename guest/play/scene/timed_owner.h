// The timed-object owner of a play (play sub-object [5]) and the routines
// of the gameplay scene that work on it: its set-up, the loading of the
// play screen's packages and pictures, the re-skin of a timed object, the
// size save and restore, the lane countdown, the list reset and the
// position fade.
#pragma once

#include "guest/play/context/play_records.h"
#include "runtime/guest.h"

// ---- TimedObjectOwner: 320 bytes ------------------------------------------------------
inline constexpr uint32_t OW_SIZE = 320;
inline constexpr uint32_t OW_CONTEXT = 0;        // u32: PlayContext
inline constexpr uint32_t OW_STATE = 4;          // u32: PlayStateRecord
inline constexpr uint32_t OW_CONFIG = 8;         // u32: the record at PlayContext +200
inline constexpr uint32_t OW_PROGRESS = 12;      // u32: ProgressModel
inline constexpr uint32_t OW_TIMELINE = 16;      // u32: play sub-object [1]
inline constexpr uint32_t OW_FLAG_OBJECT = 20;   // u32: play sub-object [6], a0 of the play-flag test
inline constexpr uint32_t OW_CONTEXT2 = 24;      // u32: PlayContext again
inline constexpr uint32_t OW_LANE_ROWS = 28;     // u32: play sub-object [2]
inline constexpr uint32_t OW_LANE_INPUT = 32;    // u32: play sub-object [3]
inline constexpr uint32_t OW_JUDGE = 36;         // u32: play sub-object [4]
inline constexpr uint32_t OW_POOL = 40;          // u32: play sub-object [0]
inline constexpr uint32_t OW_ACTIVE = 44;        // u32: head of the active list, 0 = empty
inline constexpr uint32_t OW_COLUMN_X = 48;      // 9 x s16
inline constexpr uint32_t OW_COLUMN_X_BYTES = 18;
inline constexpr uint32_t OW_HEADER_SOURCE = 68; // u32: source block of the parent header, 0 = none
inline constexpr uint32_t OW_SPAWN_LEAD = 72;    // u32: spawn lead in frames
inline constexpr uint32_t OW_SPAWN_LEAD_INITIAL = 2;
inline constexpr uint32_t OW_FIGURE_KEYS = 260;  // 4 x {u32 first key, u32 second key}
inline constexpr uint32_t OW_FIGURE_KEYS_BYTES = 32;
inline constexpr uint32_t OW_FIGURE_COUNT = 292; // u32: pairs in use
inline constexpr uint32_t OW_PLAYER_KEYS = 296;  // 4 x u32
inline constexpr uint32_t OW_MAX_FIGURES = 4;

// ---- fields of neighbouring records ----------------------------------------------------
// The PlayConfigRecord (the record at PlayContext +200).
inline constexpr uint32_t PCR_RECORD_KEY = 20;      // u32: matched against column 1 of the database
inline constexpr uint32_t PCR_FADE_SPEED = PCR_BAND_SPEED; // s16 +42
inline constexpr uint32_t PCR_PLAYER_COUNT = PCR_LINK_WORD; // u32 +200
inline constexpr uint32_t PCR_PLAYERS = 208;        // 4 player records of 80 bytes
inline constexpr uint32_t PCR_PLAYER_SIZE = 80;
inline constexpr uint32_t PL_FIGURE = 0;            // u32: the player's figure id
inline constexpr uint32_t PL_SECOND_KEY = 72;       // u32: the player's second picture key
// The PlayStateRecord.
inline constexpr uint32_t PSR_LANE_COUNTERS = PSR_COOL_DOWN; // 12 x s16 +548
inline constexpr uint32_t PSR_LANE_COUNTER_COUNT = 12;
inline constexpr uint32_t PSR_NOTE_Y_OFFSET = 724;  // s16: vertical offset of every timed object
// The ProgressModel.
inline constexpr uint32_t PROGRESS_MODEL = 0x132928;
inline constexpr uint32_t PM_STEP = 8;              // u32: the step word
inline constexpr uint32_t PM_FIGURE = 32;           // u32: the figure chosen for the player
// The TimedObject.
inline constexpr uint32_t TO_DISPLAY = 4;           // u32: DisplayObject
inline constexpr uint32_t TO_SAVED_WIDTH = 64;      // s16
inline constexpr uint32_t TO_SAVED_HEIGHT = 66;     // s16
inline constexpr uint32_t TO_FADE_ROW = 69;         // u8
// The DisplayObject.
inline constexpr uint32_t DOB_ALPHA = 66;           // u8
inline constexpr uint32_t DOB_FLAGS = 124;          // u16
inline constexpr uint32_t DOB_HIDDEN = 0x0420;
inline constexpr uint32_t DOB_WIDTH = 452;          // s32
inline constexpr uint32_t DOB_HEIGHT = 456;         // s32
inline constexpr uint32_t DOB_XSCALE = 468;         // f32
inline constexpr uint32_t DOB_YSCALE = 472;         // f32
// The GraphicsBundle.
inline constexpr uint32_t GB_RECORD_FILTER = 20;    // u32: guest address of the record filter
// The GameDatabase and its records.
inline constexpr uint32_t GAME_DATABASE = 0x187C70;
inline constexpr uint32_t GDB_SIZE = 476;
inline constexpr uint32_t GDB_ROW_COUNT = 16;       // u16: rows of the first record table
inline constexpr uint32_t GDB_STATUS = 20;          // u32: 0 = the record found is valid
inline constexpr uint32_t GDB_INDEX = 24;           // u32: index of the record found
inline constexpr uint32_t GDB_RECORD = 28;          // u32: the 88-byte record found
inline constexpr uint32_t GDB_SOURCE = 204;         // u8: 2 = the second record table
inline constexpr uint32_t GDB_SECOND_TABLE = 2;
inline constexpr uint32_t GDB_FIGURE_SOURCES = 396; // u32 per figure, records of the second table
inline constexpr uint32_t GDB_DEFAULT_SOURCE_INDEX = 7;
inline constexpr uint32_t REC_FIRST_KEY = 68;       // column 0x11
inline constexpr uint32_t REC_SECOND_KEY = 72;      // column 0x12
inline constexpr uint32_t REC_FIGURE = 76;          // column 0x13
inline constexpr uint32_t COL_RECORD_KEY = 1, COL_FIGURE = 0x13, COL_ALTERNATE = 0x14;

// ---- globals and module data -----------------------------------------------------------
inline constexpr uint32_t GAME_HEAP = 0x105BC0;
inline constexpr uint32_t FILE_CACHE = 0x128570;
inline constexpr uint32_t FLOW_MODE_WORD = 0x187E9C;
inline constexpr uint32_t PACKAGE_NAMES = 0xF3D60;   // 32-byte name rows, row k for layer 11 + k
inline constexpr uint32_t PACKAGE_NAME_SIZE = 32;
inline constexpr uint32_t PACKAGE_ROWS = 12;         // the rows that lie before the flag table
inline constexpr uint32_t PACKAGE_FLAGS = 0xF3EE0;   // {u8 load flags, u8 state} per name row
inline constexpr uint32_t PACKAGE_PLAYER_ROW = 6;    // the layer-17 package
inline constexpr uint32_t PACKAGE_FIGURE_ROW = 7;    // the first figure package
inline constexpr uint32_t LAYER_COMMON = 11, LAYER_PLAYERS = 17, LAYER_FIGURES = 18;
inline constexpr uint32_t LOOK_TABLE = 0xF3EF8;      // TimedObjectLook rows of 12 bytes
inline constexpr uint32_t LOOK_TABLE_BYTES = 108;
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
