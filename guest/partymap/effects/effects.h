// The party map's full-screen overview overlay: its 56-byte object, the two
// background pictures, and the three strip generators that draw one 24x20
// sheet sprite per marked cell, per map object and for the party's marker.
// Everything lives in guest memory; callees of other directories are reached
// by address.
#pragma once

#include "runtime/guest.h"
#include "guest/data/progress/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/partymap/view/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

namespace ovw {

// ---- the overlay object (56 bytes) ------------------------------------------
inline constexpr uint32_t VIEW_X = 0, VIEW_Y = 4, START_X = 8, START_Y = 12, FLAGS = 16, GRID = 20,
                          MAP_WORD = 24, PICTURE_SET = 28, ARCHIVE = 32, SHEET_KEY = 36, UPPER_KEY = 40,
                          LOWER_KEY = 44, VCOUNT = 48, LAST_VCOUNT = 52;

// ---- grid record and map-object kinds -----------------------------------------

// ---- game data ----------------------------------------------------------------
inline constexpr uint32_t PICTURE_PAIRS = 0x000F5EF8; // {upper name, lower name} per picture set
inline constexpr uint32_t SHEET_NAME = 0x000F0B38;
inline constexpr uint32_t CELL_COLUMNS = 0x000F0B48;  // six sheet columns of the bit-15-clear cells
inline constexpr uint32_t CODE_COLUMNS = 0x000F0B60;  // six sheet columns of the second generator
inline constexpr uint32_t VARIANT_BYTES = 0x000F0B78; // signed, by variant index

// ---- drawing ------------------------------------------------------------------
inline constexpr uint32_t PRIM_STRIP = 4;
inline constexpr uint32_t VTYPE = 0x800182; // through mode, float positions, 16-bit texels
inline constexpr uint32_t BLOCK = 64;       // four 16-byte vertices

// ---- the strip generators' frames ----------------------------------------------
// First and second: 64 bytes. Screen words (left, top, right, bottom) at +0,
// sheet words (u, v, u end, v end) at +8, s0-s7 at +16, fp +48, ra +52.
// Third: 96 bytes. Ninth argument at +0, screen words at +8, sheet words at
// +16, s0-s7 at +24, fp +56, ra +60, f20 +64.
// Walk registers: s0 the overlay, s1 row, s2 column, s3 the width last read,
// s4 cells visited; the third keeps float(row) in f20.
inline constexpr uint32_t FRAME_SMALL = 64, FRAME_LARGE = 96;

// Refused steps, counted per kind (host-side; reset with the guest state).
enum Guard : uint32_t { GUARD_WALK_CELLS, GUARD_COUNT };
void guard(Guard g, const char* what);
uint32_t guard_count(Guard g);

} // namespace ovw

// 60.101: the overlay object.
void psp_func_000B1080();
void psp_func_000B10C0();
void psp_func_000B10E4();
void psp_func_000B1134();
void psp_func_000B1374();
void psp_func_000B11E4();
void psp_func_000B2868();
// The draw and its picture pass.
void psp_func_000B2808();
void psp_func_000B13BC();
// Cell rectangles of the first generator.
void psp_func_000B1548();
void psp_func_000B15DC();
// Rectangles of the second and third generators.
void psp_func_000B1A94();
void psp_func_000B1B28();
void psp_func_000B1E7C();
void psp_func_000B1F60();

// The strip generators: entry, row continuation, cell body, end of row and
// return of each.
#define OVW_STRIP_PIECES(X)                                                                          \
    X(000B188C) X(000B18E0) X(000B18EC) X(000B1A58) X(000B1A64)                                    \
    X(000B1C70) X(000B1CC4) X(000B1CD0) X(000B1E40) X(000B1E4C)                                    \
    X(000B2348) X(000B23A0) X(000B23B4) X(000B27C8) X(000B27D4)
#define OVW_DECL(a) void psp_func_##a();
OVW_STRIP_PIECES(OVW_DECL)
#undef OVW_DECL
