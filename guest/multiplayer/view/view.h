// The multiplayer scene's room: the record board (its object, fill from the
// save block, data files, item placement, resources, elements, zones and
// active spots) and the map menu's load and build step.
#pragma once

#include "runtime/guest.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/flow/exports.h"
#include "guest/script/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

// ---- RecordBoard layout (10,876 bytes) -----------------------------------------
constexpr uint32_t RB_ARENA = 0;         // u16, 0xFFFF = current arena
constexpr uint32_t RB_MANAGER = 4;
constexpr uint32_t RB_STEP = 8;          // three-level StepState, state[0] at +8
constexpr uint32_t RB_SECOND_ARG = 32;   // s16
constexpr uint32_t RB_FIRST_LAYER = 34;  // s16
constexpr uint32_t RB_PLACED = 36;       // f32 x, y, z
constexpr uint32_t RB_SCALE_X = 48, RB_SCALE_Y = 52;
constexpr uint32_t RB_GRID_HEADER = 56;
constexpr uint32_t RB_GRID1 = 60;        // s16 [24][34]
constexpr uint32_t RB_GRID2 = 1692;      // s16 [24][34]
constexpr uint32_t RB_FOOT_HEADER = 3324;
constexpr uint32_t RB_FOOT_SIZES = 3332; // 16 x {s16 columns, s16 rows}
constexpr uint32_t RB_FOOT_PATTERNS = 3396; // s16 [16][8][10]
constexpr uint32_t RB_ITEM_HEADER = 5956;
constexpr uint32_t RB_ITEM_COUNT = 5958;
constexpr uint32_t RB_ITEMS = 5960;      // BoardItem x 32, 140 bytes each
constexpr uint32_t RB_ITEM_FLAGS = 10440; // 4 bytes each, flag bits at +2
constexpr uint32_t RB_ITEM24_VARIANT = 10568;
constexpr uint32_t RB_ITEM18_STATE = 10572;
constexpr uint32_t RB_ITEM18_VARIANT = 10576;
constexpr uint32_t RB_FILE_KEYS = 10580; // grid, footprint, item
constexpr uint32_t RB_ROOTS = 10592;     // two layer root handles
constexpr uint32_t RB_HANDLES = 10600;   // u32 [32]
constexpr uint32_t RB_FILE_DATA = 10728; // three data addresses
constexpr uint32_t RB_MARKER = 10740;    // 10740..10753, the derived class's
constexpr uint32_t RB_RECORD = 10756;    // BoardRecord, 68 bytes
constexpr uint32_t RB_SWITCHES = 10792;  // 7 x u16
constexpr uint32_t RB_NAME_BUF = 10824;  // char [40]
constexpr uint32_t RB_ITEM24_COUNTDOWN = 10864;
constexpr uint32_t RB_RESET_HALF = 10866;
constexpr uint32_t RB_PENDING = 10868;
constexpr uint32_t RB_CLASS = 10872;
constexpr uint32_t RB_SIZE = 10876;

constexpr uint32_t RB_CLASS_BOARD = 0xF72A0;
constexpr uint32_t RB_CLASS_PAGES = 0xF72D0;
constexpr uint32_t RB_PART_NAME_SLOT = 40; // class table entry: root part names

constexpr uint32_t RB_COLUMNS = 34, RB_ROWS = 24, RB_ROW_BYTES = 68;
constexpr uint32_t RB_MAX_ITEMS = 32;
constexpr uint32_t BI_SIZE = 140;
constexpr uint32_t BI_KIND = 4, BI_FOOT = 5, BI_COLUMN = 6, BI_ROW = 8, BI_DEPTH = 10, BI_NAME = 12;

// Item flag bits (u16 at +10442 + 4i).
constexpr uint32_t IF_PRESENT = 0x1, IF_LARGE = 0x2, IF_REVEAL_PENDING = 0x4, IF_REVEAL_PLAYING = 0x8;

inline uint32_t rb_item(uint32_t board, uint32_t i) { return board + RB_ITEMS + BI_SIZE * i; }
inline uint32_t rb_flags(uint32_t board, uint32_t i) { return board + RB_ITEM_FLAGS + 4 * i + 2; }
inline uint32_t rb_handle(uint32_t board, uint32_t i) { return board + RB_HANDLES + 4 * i; }

// ---- StoredBoardRecord (54 bytes) and the sources that hold one ---------------

// ---- guest globals ---------------------------------------------------------------

// ---- module data read at run time --------------------------------------------------
constexpr uint32_t MV_GEN_MASK_LO = 0xF0168, MV_GEN_MASK_HI = 0xF016C;
constexpr uint32_t MV_GEN_EQUAL_LO = 0xF03D8, MV_GEN_EQUAL_HI = 0xF03DC;
constexpr uint32_t MV_POOL_FIRST = 0xF5E48, MV_POOL_SECOND = 0xF5E96, MV_POOL_THIRD0 = 0xF5EB0,
                   MV_POOL_THIRD1 = 0xF5EC8, MV_POOL_THIRD2 = 0xF5EE0;
constexpr uint32_t MV_ZONE_CASES = 0xF03E0;   // 7 words, zone code - 2
constexpr uint32_t MV_ITEM_ARMS = 0xF0450;    // 13 words, item - 18
constexpr uint32_t MV_PART_LARGE = 0xF03AC, MV_PART_SMALL = 0xF03B8;
constexpr uint32_t MV_SCRIPT_NAME = 0xF03C4;
constexpr uint32_t MV_FMT_BASE = 0xF0180, MV_FMT_FIRST = 0xF01C8, MV_FMT_FIRST_LARGE = 0xF01A0,
                   MV_FMT_SECOND = 0xF02D0, MV_FMT_THIRD0 = 0xF02F4, MV_FMT_THIRD1 = 0xF0318,
                   MV_FMT_THIRD2 = 0xF0338;
constexpr uint32_t MV_SPOT_NAMES[7] = {0xF01F0, 0xF020C, 0xF022C, 0xF024C, 0xF026C, 0xF0290, 0xF02B0};
constexpr uint32_t MV_FILE_GRID = 0xF0358, MV_FILE_FOOT = 0xF0374, MV_FILE_ITEMS = 0xF0390;
constexpr uint32_t MM_PACKAGE = 0xF0100, MM_ROOT_PART = 0xF0114, MM_FRAME1 = 0xF011C, MM_FRAME2 = 0xF0128,
                   MM_FRAME3 = 0xF0134, MM_ROW_PART = 0xF0140, MM_ROW_PART2 = 0xF0154;

// ---- refusals ------------------------------------------------------------------------
enum MvRefusal : int {
    MV_REFUSE_STAMP_CELL,    // a footprint cell outside the grids
    MV_REFUSE_ITEM_COUNT,    // an item count outside 0..32
    MV_REFUSE_SHORT_FILE,    // a board file shorter than its block
    MV_REFUSE_RECORD_SLOT,   // a progress-record copy outside 0..19
    MV_REFUSE_ZERO_HANDLE,   // focusing or writing through a zero handle
    MV_REFUSE_COUNT
};
void mv_refuse(MvRefusal what, uint32_t value);
uint32_t mv_refusals(MvRefusal what);

// ---- shared helpers -------------------------------------------------------------------
// Item count as the board's loops use it: a count from the file kept to 0..32.
uint32_t mv_item_count(uint32_t board);
inline uint32_t mv_s16(uint32_t v) { return psp_s16(v); }
// A float to a screen coordinate: truncated, low 16 bits signed.
inline uint32_t mv_screen(float f) { return psp_s16(psp_trunc_w_s(f)); }

// ---- functions and entries -------------------------------------------------------------
// board_object.cpp
void psp_func_000A5E7C(); void psp_func_000A5DA4(); void psp_func_000A5F10(); void psp_func_000A5FA0();
// map_menu.cpp
void psp_func_000A57C0();
// board_fill.cpp
void psp_func_000A6434(); void psp_func_000A69D8();
void psp_func_000A5FFC(); void psp_func_000A60D4(); void psp_func_000A61AC(); void psp_func_000A6284();
void psp_func_000A635C();
#define MV_FILL_PIECES(X) X(000A6750) X(000A6780) X(000A67B0) X(000A67E0) X(000A6830) \
    X(000A6024) X(000A606C) X(000A60FC) X(000A6144) X(000A61D4) X(000A621C) X(000A62AC) X(000A62F4) \
    X(000A6384) X(000A63CC)
// board_position.cpp
void psp_func_000A6CA4(); void psp_func_000A6B7C(); void psp_func_000A6C10();
#define MV_POSITION_PIECES(X) X(000A6D14) X(000A6D80) X(000A6F04) X(000A6F1C)
// board_zones.cpp
void psp_func_000A6F44(); void psp_func_000A70A8(); void psp_func_000A7184(); void psp_func_000A71F4();
void psp_func_000A7258(); void psp_func_000A72BC(); void psp_func_000A7320();
void psp_body_000A73F4(uint32_t entry); void psp_func_000A73F4();
#define MV_ZONE_CASE_ENTRIES(X) X(000A74B4) X(000A74E0) X(000A7508) X(000A7530) X(000A7558) X(000A7580) \
    X(000A75A0) X(000A75C8)
void psp_func_000A75DC();
#define MV_ITEM18_SETS(X) X(000A76BC, 1, 0) X(000A76D4, 1, 1) X(000A76EC, 1, 2) X(000A7704, 2, 0) \
    X(000A771C, 2, 1) X(000A7734, 2, 2) X(000A774C, 3, 0) X(000A7764, 3, 1) X(000A777C, 3, 2) \
    X(000A7794, 0, 0) X(000A77AC, 0, 1) X(000A77C4, 0, 2)
// board_loader.cpp
void psp_func_000A7A1C(); void psp_func_000A77DC();
#define MV_LOADER_PIECES(X) X(000A7A8C) X(000A7A94) X(000A7B40) X(000A7B70) X(000A7B78) X(000A7B80) \
    X(000A7C20) X(000A7C6C) X(000A780C) X(000A78A4) X(000A7940) X(000A7964) X(000A79D8) X(000A79F4) \
    X(000A79F8)
// board_setup.cpp
void psp_func_000A86F8(); void psp_func_000A8628();
#define MV_SETUP_PIECES(X) X(000A8848) X(000A8AD4)
// board_view.cpp
void psp_body_000A8E18(uint32_t entry); void psp_func_000A8E18(); void psp_func_000A8678();
#define MV_VIEW_ENTRIES(X) X(000A8FE4) X(000A931C) X(000A9338) X(000A9354) X(000A935C) X(000A9360) \
    X(000A91F4) X(000A91C0) X(000A9208) X(000A921C) X(000A9230) X(000A9304) X(000A91E0) X(000A9244) \
    X(000A9264) X(000A9284) X(000A92A4) X(000A92C4) X(000A92E4)

#define MV_DECL_AT(a) void psp_at_##a();
#define MV_DECL_SET(a, s, v) void psp_func_##a();
MV_FILL_PIECES(MV_DECL_AT)
MV_POSITION_PIECES(MV_DECL_AT)
MV_ZONE_CASE_ENTRIES(MV_DECL_AT)
MV_ITEM18_SETS(MV_DECL_SET)
MV_LOADER_PIECES(MV_DECL_AT)
MV_SETUP_PIECES(MV_DECL_AT)
MV_VIEW_ENTRIES(MV_DECL_AT)
#undef MV_DECL_AT
#undef MV_DECL_SET

// A loop piece whose registers and frame only its own function knows: a
// computed jump that ordinary play never makes could reach it, so it
// reports as an unregistered address would.
#define MV_UNRESUMABLE(a) void psp_at_##a() { psp_unresumable_entry(0x##a); }
