// The party map view: the map object that holds the tile window, the event
// object slots, the four picture bundles and the party's position and
// target, and the functions that load, move and draw it. Everything lives
// in guest memory; callees of other directories are reached by address.
#pragma once

#include "runtime/guest.h"
#include "guest/data/progress/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/partymap/control/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/script/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

namespace mv {

// ---- the map object (10,292 bytes) ------------------------------------------
inline constexpr uint32_t MO_SIZE = 10292;
inline constexpr uint32_t GRID = 0, EVENT_TABLE = 4, WINDOW = 8, SLOTS = 2504, FLAGS = 10184, MAP_ARC = 10188,
                          BUNDLE2 = 10192, BUNDLE3 = 10196, BUNDLE4 = 10200, AVATAR = 10204,
                          OBJECT_REQUEST = 10208, TABLE_REQUEST = 10212, CAM_X = 10216, CAM_Y = 10220,
                          OBJ_OFF_X = 10224, OBJ_OFF_Y = 10228, SCROLL_X = 10232, SCROLL_Y = 10236,
                          ORG_X = 10240, ORG_Y = 10244, WIN_X = 10248, WIN_Y = 10252, SCROLL_FRAMES = 10264,
                          REPORT_MAP = 10268, REPORT_X = 10272, REPORT_Y = 10276, REPORT_A = 10280,
                          REPORT_B = 10282, MAP_NUMBER = 10284, ARCHIVE = 10288;
inline constexpr uint32_t SLOT_COUNT = 80;

// ---- the map grid record and the event table ------------------------------------
inline constexpr uint32_t GRID_WIDTH = 4, GRID_HEIGHT = 6, GRID_CELLS = 8;
// A grid record holds at most this many cells (64 x 64).
inline constexpr uint32_t GRID_MAX_CELLS = 4096;
inline constexpr uint32_t EVENT_RECORD = 8;

// ---- the party controller's fields the view reads --------------------------------

// ---- game objects -------------------------------------------------------------

// ---- callees of other directories --------------------------------------------
inline constexpr uint32_t TILE_REFRESH = 0x000A0F7C; // tile picture refresh of this view
inline constexpr uint32_t CELL_ANIMATION = 0x0009F72C; // starts animation 512 + n on a window cell
inline constexpr uint32_t REVEAL = 0x000A04EC;     // reveal around a tile, of this view
inline constexpr uint32_t EVENT_PASS = 0x000A0B70; // event-object pass, of this view
// The scroll-direction variants: slide the window one cell and fill the edge
// that comes into view.
inline constexpr uint32_t SLIDE_RIGHT = 0x0009FBDC, SLIDE_LEFT = 0x0009FDB4, SLIDE_DOWN = 0x0009FF60,
                          SLIDE_UP = 0x000A013C;

// ---- frames -------------------------------------------------------------------
// Constructor: 16 bytes, s0 (the map object) at +0, ra at +4.
// Release and deleting destructor: 16 bytes, s0 at +0, s1 at +4, ra at +8;
// the release keeps the map object in s0 and the bundle word it is at in s1,
// the destructor the flags in s0 and the map object in s1.
inline constexpr uint32_t FRAME = 16;

// A map cell: its tile word and event code, or a cell that is never read
// or written (outside the map or past the record's cells), which answers
// as a stop tile without an event.
struct Cell {
    uint32_t address; // 0 outside
    uint16_t tile, code;
};
// The cell (column, row) of the grid record at `grid`; columns and rows are
// the low 16 bits of the truncated positions.
Cell cell_at(uint32_t grid, uint32_t column, uint32_t row);
// The event definition record of `code` in the table at `table`, or 0 when
// there is no table to read it from.
uint32_t event_record(uint32_t table, uint32_t code);
// The first u16 of an event record (0 when it is not there).
uint16_t event_kind_word(uint32_t table, uint32_t code);

// Refused steps, counted per kind (host-side; reset with the guest state).
enum Guard : uint32_t { GUARD_CELL_OUTSIDE, GUARD_NO_EVENT_TABLE, GUARD_NO_BUNDLE, GUARD_COUNT };
void guard(Guard g, const char* what);
uint32_t guard_count(Guard g);

} // namespace mv

// The map object: constructor, release, deleting destructor, scroll-pending test.
void psp_func_0009F098();
void psp_func_0009F0EC();
void psp_func_0009F1B4();
void psp_func_0009F4D8();
void psp_body_0009F4D8(uint32_t entry);
// Party map queries.
void psp_func_0009E964();
void psp_func_0009EA30();
void psp_func_0009EA18();
#define MV_QUERY_ENTRIES(X) X(0009E9DC) X(0009E9EC) X(0009EA04) X(0009EA0C) X(0009EAA0) X(0009EAC0)
// Update and draw, with the slot loops they run in their frames.
void psp_func_000A10E0();
void psp_func_000A112C();
void psp_func_000A1178();
void psp_func_000A11F8();
#define MV_FRAME_ENTRIES(X)                                                                                    \
    X(000A1100) X(000A1108) X(000A1110) X(000A1118) X(000A1120) X(000A1140) X(000A1144) X(000A115C)          \
        X(000A1198) X(000A11A8) X(000A11C4) X(000A11CC) X(000A11D4) X(000A11EC) X(000A11F0) X(000A120C)     \
            X(000A1210)
// Tile picture refresh and its loop pieces.
void psp_func_000A0F7C();
void psp_func_000A0FA8();
void psp_body_000A0FE0(uint32_t entry);
void psp_func_000A0FE0();
void psp_func_000A10AC();
void psp_func_000A10B0();
#define MV_REFRESH_ENTRIES(X) X(000A1078) X(000A1084) X(000A109C) X(000A10A0)
// Movement: the party movement step and the scroll step.
void psp_func_000A0F18();
void psp_func_000A0A10();
#define MV_MOVE_ENTRIES(X)                                                                                     \
    X(000A0F4C) X(000A0F54) X(000A0F64) X(000A0A30) X(000A0A90) X(000A0AB4) X(000A0AD8) X(000A0B00)          \
        X(000A0B08) X(000A0B58) X(000A0B60)
// Event object slots: take and return.
void psp_func_0009F688();
void psp_body_0009F6AC(uint32_t entry);
void psp_func_0009F6AC();
void psp_body_0009F5B8(uint32_t entry);
void psp_func_0009F5B8();
#define MV_SLOT_ENTRIES(X) X(0009F6D8) X(0009F718) X(0009F5E8) X(0009F5EC)
// Map scrolling: window origin, the one-cell slide, place window and place cell.
void psp_body_0009F520(uint32_t entry);
void psp_func_0009F520();
void psp_body_000A02F0(uint32_t entry);
void psp_func_000A02F0();
void psp_body_000A07B0(uint32_t entry);
void psp_func_000A07B0();
void psp_func_000A0958();
void psp_func_000A096C();
void psp_body_000A09A0(uint32_t entry);
void psp_func_000A09A0();
void psp_func_000A09F4();
void psp_func_000A09F8();
#define MV_SCROLL_ENTRIES(X)                                                                                   \
    X(0009F56C) X(0009F57C) X(0009F58C) X(0009F59C) X(000A0308) X(000A0328) X(000A032C) X(000A0348)          \
        X(000A034C) X(000A0368) X(000A036C) X(000A0388) X(000A09E4) X(000A09E8) X(000A086C) X(000A0880)     \
            X(000A0898) X(000A08B4) X(000A08C4) X(000A08C8) X(000A093C) X(000A094C) X(000A0950)
#define MV_OBJECT_ENTRIES(X)                                                                                   \
    X(0009F0C4) X(0009F0D0) X(0009F108) X(0009F110) X(0009F118) X(0009F120) X(0009F134) X(0009F13C)          \
        X(0009F14C) X(0009F154) X(0009F164) X(0009F16C) X(0009F17C) X(0009F184) X(0009F194) X(0009F1A0)     \
            X(0009F1D8) X(0009F1F8) X(0009F210) X(0009F510) X(0009F518)
#define MV_DECL(a) void psp_at_##a();
MV_OBJECT_ENTRIES(MV_DECL)
MV_QUERY_ENTRIES(MV_DECL)
MV_SCROLL_ENTRIES(MV_DECL)
MV_FRAME_ENTRIES(MV_DECL)
MV_REFRESH_ENTRIES(MV_DECL)
MV_MOVE_ENTRIES(MV_DECL)
MV_SLOT_ENTRIES(MV_DECL)
#undef MV_DECL

// ---- loading and build, background, tile window, scroll-direction variants ----
namespace mv {

inline constexpr uint32_t GRIDS = 0x00132928 + 6800, GRID_RECORD = 16392;
// Module data the loader, the fill and the background read.
inline constexpr uint32_t NAME_MAP_ARC = 0xEFDA0, NAME_BUNDLE2 = 0xEFDA8, NAME_BUNDLE3 = 0xEFDC0,
                          NAME_BUNDLE4 = 0xEFDD8, NAME_OBJECTS = 0xEFDF8, NAME_EVENTS = 0xEFE14;
inline constexpr uint32_t WINDOW_TEMPLATE = 0xF5E28;
inline constexpr uint32_t TILE_CODES = 0xEFE38, TILE_BASE = 0xEFE80, TILE_OVERLAY = 0xEFEC8, START_TILES = 0xEFF10;
inline constexpr uint32_t BG_NAMES = 0xF5E10, BG_FACTORS = 0xEFD10;
// Six maps and six backgrounds: a number past them counts as 0.
inline constexpr uint32_t MAP_COUNT = 6;

// The map background record (52 bytes).
inline constexpr uint32_t BG_X = 0, BG_Y = 4, BG_W = 8, BG_H = 12, BG_FX = 16, BG_FY = 20, BG_DX = 24, BG_DY = 28,
                          BG_FLAGS = 32, BG_BUNDLE = 36, BG_SPRITE = 40, BG_ID = 44, BG_HASH = 48;

// A window cell (column, row) of the map object at `mo`.
inline uint32_t window_cell(uint32_t mo, uint32_t column, uint32_t row) {
    return mo + WINDOW + 208 * row + 16 * column;
}

// Refused steps of the loading, the background and the tile window.
enum BuildGuard : uint32_t {
    BGUARD_MAP_NUMBER,    // a map number past the six grid records
    BGUARD_BACKGROUND_ID, // a background id past the six names
    BGUARD_NO_BUNDLE,     // the heap could not supply a bundle
    BGUARD_NO_SPRITE,     // the background's picture could not be made
    BGUARD_EVENT_HELD,    // a build over a cell that still holds an event object
    BGUARD_TABLE_END,     // an event record past the table file's data
    BGUARD_NO_START_TILE, // a map searched for its start tile that has none
    BGUARD_COUNT
};
void build_guard(BuildGuard g, const char* what);
uint32_t build_guard_count(BuildGuard g);
// The event table the build step fetched and its file's length; a record
// of that table past the length reads as zeros.
void note_event_table(uint32_t table, uint32_t length);
bool event_record_fits(uint32_t table, uint32_t offset);

} // namespace mv

// Loader and build step, with their pieces.
void psp_func_0009F224();
void psp_func_0009F45C();
void psp_func_0009F464();
void psp_func_000A12A0();
void psp_func_000A1418();
void psp_func_000A142C();
void psp_func_000A1484();
void psp_func_000A149C();
void psp_func_000A14BC();
void psp_func_000A14C0();
void psp_body_000A14D8(uint32_t entry);
void psp_func_000A14D8();
#define MV_BUILD_ENTRIES(X)                                                                                    \
    X(0009F2AC) X(0009F2C8) X(0009F2CC) X(0009F2EC) X(0009F314) X(0009F330) X(0009F344) X(0009F348)          \
        X(0009F368) X(0009F380) X(0009F394) X(0009F398) X(0009F3B8) X(0009F3D0) X(0009F3E4) X(0009F3E8)     \
            X(0009F408) X(0009F428) X(0009F448) X(0009F4B4) X(000A12D0) X(000A12E4) X(000A12F8) X(000A130C) \
                X(000A1324) X(000A1338) X(000A13A4) X(000A13CC) X(000A13F4) X(000A1470) X(000A14C8)         \
                    X(000A14F8)
// Map background.
void psp_func_0009EAC8();
void psp_func_0009EAF8();
void psp_func_0009EB38();
void psp_func_0009EB88();
void psp_func_0009ECD8();
void psp_func_0009EBD4();
void psp_func_0009EC94();
void psp_func_0009ECB0();
void psp_func_0009EE54();
void psp_func_0009EEE4();
void psp_func_0009EF80();
void psp_func_0009EFE8();
void psp_func_0009F008();
#define MV_BACKGROUND_ENTRIES(X)                                                                               \
    X(0009EAE0) X(0009EB10) X(0009EB24) X(0009EB28) X(0009EB5C) X(0009EB74) X(0009EBA0) X(0009EBB8)          \
        X(0009EBC8) X(0009EC00) X(0009EC20) X(0009EC40) X(0009EC60) X(0009EC8C) X(0009ECA4) X(0009ECCC)     \
            X(0009ECFC) X(0009ED2C) X(0009ED40) X(0009ED44) X(0009ED7C) X(0009ED8C) X(0009ED98) X(0009EDD4) \
                X(0009EDE8) X(0009EE24) X(0009EE3C) X(0009EE88) X(0009EE8C) X(0009EEA4) X(0009EEBC)         \
                    X(0009EED8) X(0009EF04) X(0009EF74) X(0009EF98) X(0009EFFC) X(0009F048) X(0009F080)     \
                        X(0009F08C)
// Tile window: fill (with its table walk), build, release, clear, cell
// animation, release all.
void psp_body_0009FA40(uint32_t entry);
void psp_func_0009FA40();
void psp_body_0009FB70(uint32_t entry);
void psp_func_0009FB70();
void psp_body_0009F800(uint32_t entry);
void psp_func_0009F800();
void psp_body_0009F5FC(uint32_t entry);
void psp_func_0009F5FC();
void psp_func_0009F678();
void psp_body_0009F72C(uint32_t entry);
void psp_func_0009F72C();
void psp_func_000A1238();
void psp_func_000A1258();
void psp_body_000A125C(uint32_t entry);
void psp_func_000A125C();
#define MV_GRID_ENTRIES(X)                                                                                     \
    X(0009FAEC) X(0009FAF4) X(0009FAF8) X(0009FB04) X(0009FB34) X(0009FB58) X(0009FB98) X(0009FB9C)          \
        X(0009F878) X(0009F8AC) X(0009F8C4) X(0009F8EC) X(0009F8F4) X(0009F8F8) X(0009F930) X(0009F990)     \
            X(0009F99C) X(0009F9D0) X(0009F9F4) X(0009F9FC) X(0009FA14) X(0009F640) X(0009F650) X(0009F660) \
                X(0009F780) X(0009F794) X(0009F7A8) X(0009F7C0) X(0009F7D4) X(0009F7E8) X(000A1268)
// Scroll-direction variants and the fill's shared exit.
void psp_func_0009FBAC();
void psp_func_0009FBDC();
void psp_func_0009FC30();
void psp_body_0009FC30(uint32_t entry);
void psp_func_0009FC6C();
void psp_body_0009FC6C(uint32_t entry);
void psp_func_0009FDB4();
void psp_func_0009FDF0();
void psp_body_0009FDF0(uint32_t entry);
void psp_func_0009FE2C();
void psp_body_0009FE2C(uint32_t entry);
void psp_func_0009FF60();
void psp_func_0009FFB4();
void psp_body_0009FFB4(uint32_t entry);
void psp_func_0009FFF0();
void psp_body_0009FFF0(uint32_t entry);
void psp_func_000A013C();
void psp_func_000A0178();
void psp_body_000A0178(uint32_t entry);
void psp_func_000A01B8();
void psp_body_000A01B8(uint32_t entry);
#define MV_SLIDE_ENTRIES(X)                                                                                    \
    X(0009FC58) X(0009FC98) X(0009FCC4) X(0009FD0C) X(0009FD10) X(0009FD1C) X(0009FD20) X(0009FD68)          \
        X(0009FE18) X(0009FE58) X(0009FE84) X(0009FECC) X(0009FED0) X(0009FEDC) X(0009FEE0) X(0009FF1C)     \
            X(0009FFDC) X(000A001C) X(000A0048) X(000A0094) X(000A0098) X(000A00A4) X(000A00A8) X(000A00F0) \
                X(000A01A0) X(000A01E4) X(000A0210) X(000A025C) X(000A0260) X(000A026C) X(000A0270)         \
                    X(000A02AC)
#define MV_DECL(a) void psp_at_##a();
MV_BUILD_ENTRIES(MV_DECL)
MV_BACKGROUND_ENTRIES(MV_DECL)
MV_GRID_ENTRIES(MV_DECL)
MV_SLIDE_ENTRIES(MV_DECL)
// ---- paths, the event pass, the camera, the pan, tile events, placement ----
namespace mv {
inline constexpr uint32_t GATE_BASES = 0x000EFE20; // u32 per party map number
inline constexpr uint32_t FILL_CELL = 0x0009FA40;     // build a window cell from its map cell
inline constexpr uint32_t WINDOW_RELEASE = 0x000A1238; // release every window cell
inline constexpr uint32_t CAMERA_MOVE = 0x000A1554;
// Window geometry and a window cell's words.
inline constexpr uint32_t WIN_COLS = 13, WIN_ROWS = 12, WIN_ROW = 208, WIN_CELL = 16;
inline constexpr uint32_t WC_OVERLAY = 0, WC_BASE = 4, WC_OBJECT = 8;
// The window cell of (column, row) with the window origin truncated per
// axis, or 0 when it lies outside the 13 x 12 window.
uint32_t window_cell_of(uint32_t mo, int32_t column, int32_t row);
} // namespace mv

// Path reveal and passability.
void psp_body_000A0398(uint32_t entry);
void psp_func_000A0398();
void psp_func_000A0498();
void psp_body_000A04B4(uint32_t entry);
void psp_func_000A04B4();
void psp_func_000A04EC();
void psp_func_000A052C();
void psp_body_000A0570(uint32_t entry);
void psp_func_000A0570();
void psp_body_000A0670(uint32_t entry);
void psp_func_000A0670();
void psp_body_000A0724(uint32_t entry);
void psp_func_000A0724();
void psp_func_000A075C();
void psp_body_000A0760(uint32_t entry);
void psp_func_000A0760();
void psp_body_000A076C(uint32_t entry);
void psp_func_000A076C();
#define MV_REVEAL_ENTRIES(X)                                                                                   \
    X(000A0430) X(000A0438) X(000A0468) X(000A04E0) X(000A0608) X(000A0610) X(000A0620) X(000A0638)          \
        X(000A06A8) X(000A06AC)
// The event-object pass.
void psp_func_000A0B70();
void psp_func_000A0CC8();
#define MV_PASS_ENTRIES(X)                                                                                     \
    X(000A0C80) X(000A0C8C) X(000A0C90) X(000A0D04) X(000A0D40) X(000A0D64) X(000A0DBC) X(000A0DE0)          \
        X(000A0E04) X(000A0E34) X(000A0EA0) X(000A0EA4) X(000A0EB0) X(000A0EB4) X(000A0EDC)
// The camera: move and follow step.
void psp_body_000A1554(uint32_t entry);
void psp_func_000A1554();
void psp_func_000A1584();
void psp_body_000A15A0(uint32_t entry);
void psp_func_000A15A0();
void psp_func_000A1618();
void psp_body_000A1620(uint32_t entry);
void psp_func_000A1620();
void psp_body_000A1680(uint32_t entry);
void psp_func_000A1680();
void psp_body_000A16D4(uint32_t entry);
void psp_func_000A16D4();
#define MV_CAMERA_ENTRIES(X)                                                                                   \
    X(000A157C) X(000A15C8) X(000A1608) X(000A1610) X(000A1638) X(000A1650) X(000A1698) X(000A16B4)          \
        X(000A1704) X(000A1774) X(000A17BC) X(000A17C0) X(000A180C) X(000A1854) X(000A1858) X(000A1890)     \
            X(000A1898)
// Map pan, its tile steps and the gate reveal.
void psp_body_000A1A00(uint32_t entry);
void psp_func_000A1A00();
void psp_body_000A1A70(uint32_t entry);
void psp_func_000A1A70();
void psp_body_000A18A8(uint32_t entry);
void psp_func_000A18A8();
void psp_func_000A1AB8();
void psp_func_000A1ADC();
void psp_body_000A1B10(uint32_t entry);
void psp_func_000A1B10();
void psp_func_000A1BAC();
void psp_func_000A1BB0();
#define MV_PAN_ENTRIES(X)                                                                                      \
    X(000A1A5C) X(000A1A64) X(000A1A88) X(000A190C) X(000A1914) X(000A1918) X(000A1950) X(000A1958)          \
        X(000A195C) X(000A199C) X(000A19A4) X(000A19A8) X(000A19E0) X(000A19E8) X(000A1B9C) X(000A1BA0)
// Tile events: the trigger with its path walk and shared exit, the activation.
void psp_body_000A1BD8(uint32_t entry);
void psp_func_000A1BD8();
void psp_body_000A1D94(uint32_t entry);
void psp_func_000A1D94();
void psp_func_000A1E6C();
void psp_body_000A1EA0(uint32_t entry);
void psp_func_000A1EA0();
#define MV_TILE_EVENT_ENTRIES(X) X(000A1D14) X(000A1D88) X(000A1E64) X(000A1F90)
// Event-object placement after a code change.
void psp_body_000A2020(uint32_t entry);
void psp_func_000A2020();
#define MV_PLACEMENT_ENTRIES(X)                                                                                \
    X(000A20F4) X(000A2124) X(000A212C) X(000A2134) X(000A2144) X(000A215C) X(000A2188) X(000A2190)          \
        X(000A2198)
#define MV_DECL(a) void psp_at_##a();
MV_REVEAL_ENTRIES(MV_DECL)
MV_PASS_ENTRIES(MV_DECL)
MV_CAMERA_ENTRIES(MV_DECL)
MV_PAN_ENTRIES(MV_DECL)
MV_TILE_EVENT_ENTRIES(MV_DECL)
MV_PLACEMENT_ENTRIES(MV_DECL)
#undef MV_DECL
