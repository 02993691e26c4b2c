// The list data sources of a menu page: source 0 and its file group loads,
// the list sources 1 to 4 (create, status, bind, show, row pictures and the
// image loader), source 5 (the picture source) with its load step and the
// preset id list, the per-frame page refresh and the teardown of them all.
// Every callee outside this directory is reached at its guest address.
#pragma once

#include "runtime/guest.h"
#include "guest/system/exports.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/flow/exports.h"
#include "guest/shell/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/windows/exports.h"

// ---- globals -----------------------------------------------------------------
constexpr uint32_t LS_FM_FAILED = files_manager::globals::FILE_MANAGER + files_manager::file_manager::MISSING_FLAG;
constexpr uint32_t LS_FM_MESSAGE = files_manager::globals::FILE_MANAGER + files_manager::file_manager::ALT_ERROR_FLAG;
constexpr uint32_t LS_FC_COUNT = files_cache::globals::FILE_CACHE + files_cache::file_cache::ENTRY_COUNT;
constexpr uint32_t LS_DB_INDEX = data_tables::globals::GAME_DATABASE + data_tables::game_database::Q_INDEX;
constexpr uint32_t LS_DB_RECORD = data_tables::globals::GAME_DATABASE + data_tables::game_database::Q_REC88;
constexpr uint32_t LS_DB_SET_COUNT = data_tables::globals::GAME_DATABASE + data_tables::game_database::SET_COUNT;
constexpr uint32_t LS_DB_FILE_IDS = data_tables::globals::GAME_DATABASE + data_tables::game_database::SET_IDS;
constexpr uint32_t LS_NO_ARENA = 0xFFFF;
constexpr uint32_t LS_SOURCE_ARENA = 0x8002;
// Module data.
constexpr uint32_t LS_NAME_A = 0xE7F78;                    // source 0's file A, source 1's file
constexpr uint32_t LS_NAME_B = 0xE7F94;                    // source 0's file B, source 4's file
constexpr uint32_t LS_NAME_2 = 0xE7FA8;
constexpr uint32_t LS_NAME_3 = 0xE7FC4;
constexpr uint32_t LS_PRESET_TABLE = 0xE7FDF;
constexpr uint32_t LS_NAME_BUNDLE5 = 0xE803C;
constexpr uint32_t LS_NAME_FILES5 = 0xE8050;
constexpr uint32_t LS_FALLBACK1 = 0x06B03B1B, LS_FALLBACK2 = 0x06BE529C, LS_FALLBACK3 = 0x7F3DA92A;

// ---- neighbours at their addresses ---------------------------------------------
constexpr uint32_t LS_TICK_CUE = 1015;

// ---- MenuPage ------------------------------------------------------------------

// ---- ListSource header (sources 1 to 4) ----------------------------------------------
constexpr uint32_t LS_ARENA_ID = 0x000, LS_STATE = 0x004, LS_FILE = 0x008, LS_REQUESTED_FLAG = 0x00C,
                   LS_BUSY = 0x010, LS_REQUESTED = 0x014, LS_LOADING = 0x05C, LS_ARCHIVE = 0x0A4,
                   LS_PICTURE_KEY = 0x0EC, LS_PICTURE1_KEY = 0x0FC, LS_LOADED = 0x134,
                   LS_LOAD_STATE = 0x17C, LS_DELAY = 0x18E, LS_COUNTER = 0x190, LS_ENTRIES = 0x194;
constexpr uint32_t LS_SLOTS = 18, LS_DEFER_FRAMES = 60, PAIRED_SIZE = 0x1D4, PAIRED_ENTRIES = 4;
constexpr uint32_t PE_ELEMENT = 0, PE_PART_A = 4, PE_PART_B = 6, PE_PICTURE_A = 8, PE_PICTURE_B = 12,
                   PE_SIZE = 16;

// The three ListSource members: source 2, 3 and 4 (index 0, 1, 2).
struct LsMember {
    uint32_t slot, entries, name, placeholder;
    uint32_t create, status, bind, show;
};
inline constexpr LsMember LS_MEMBERS[3] = {
    {ui_windows::menu_page::SOURCE2, 10, LS_NAME_2, 0x130C9712, 0x42320, 0x42520, 0x425B4, 0x42600},
    {ui_windows::menu_page::SOURCE3, 4, LS_NAME_3, 0x08F14671, 0x428C4, 0x42AC4, 0x42B58, 0x42BA4},
    {ui_windows::menu_page::SOURCE4, 18, LS_NAME_B, 0x7F3DA92A, 0x42E60, 0x43060, 0x430F4, 0x43140},
};
constexpr uint32_t ls_size(uint32_t n) { return 0x194 + 14 * n; }
constexpr uint32_t ls_elements(uint32_t n) { return LS_ENTRIES + 4 * n; }
constexpr uint32_t ls_parts(uint32_t n) { return LS_ENTRIES + 8 * n; }
constexpr uint32_t ls_pictures(uint32_t n) { return LS_ENTRIES + 10 * n; }

// ---- ListSource5 / PictureSource ---------------------------------------------------
constexpr uint32_t S5_SIZE = 100;
constexpr uint32_t S5_BUNDLE = 0x00, S5_FILES = 0x04, S5_PHASE = 0x08, S5_LAYER = 0x0C, S5_KEY = 0x0E,
                   S5_SHOWN = 0x10, S5_ELEMENTS = 0x14, S5_SHOWN_ELEMENT = 0x3C, S5_REPLACED = 0x40,
                   S5_PICTURES = 0x50, S5_PLACED = 0x60;
constexpr uint32_t S5_ELEMENT_COUNT = 10;
constexpr uint32_t S5_PART_NAMES[S5_ELEMENT_COUNT] = {0xE8068, 0xE806C, 0xE8070, 0xE8074, 0xE8078,
                                                      0xE807C, 0xE8084, 0xE808C, 0xE8094, 0xE809C};

// ---- call helpers ------------------------------------------------------------------
inline void ls_result(uint32_t v0, uint32_t ra) {
    psp_cpu.gpr[PSP_V0] = v0;
    psp_return_to(ra);
}
// Enter / leave the page's arena unless its id is 0xFFFF (read afresh each
// time). True on unwind.
inline bool ls_enter_arena(uint32_t page, uint32_t fn, uint32_t site) {
    const uint32_t id = psp_read16(page + ui_windows::menu_page::ARENA);
    if (id == LS_NO_ARENA) return false;
    return psp_call_site(sys::HEAP_ENTER_ARENA, fn, site, {sys::globals::HEAP, id, 0, 0, 0, 0});
}
inline bool ls_leave_arena(uint32_t page, uint32_t fn, uint32_t site) {
    if (psp_read16(page + ui_windows::menu_page::ARENA) == LS_NO_ARENA) return false;
    return psp_call_site(sys::HEAP_LEAVE_ARENA, fn, site, {sys::globals::HEAP, 0, 0, 0, 0, 0});
}

// The first record of the FileCache's pending list with this key decides: a
// done byte of 0 means still loading (the list sources call such a picture
// resident and never release it). `count` is the list's count as read.
bool ls_pending(uint32_t key, int32_t count);
inline bool ls_pending(uint32_t key) {
    return ls_pending(key, (int32_t)psp_read32(files_cache::globals::FILE_CACHE_LOAD_COUNT));
}
// True when the FileCache holds an entry with this name hash.
bool ls_cached(uint32_t hash);
// Exchanges two FileCache entries when both are cached; a missing one is
// logged and the exchange skipped. True on unwind.
bool ls_exchange(uint32_t a, uint32_t b, uint32_t fn, uint32_t site);
// The word at `offset` of the record the last query selected, 0 when the
// query had no table to select from.
uint32_t ls_record_word(uint32_t offset);
// The current scene's archive (virtual entry +0x30 with a1 = 1); v0 holds it.
bool ls_scene_archive(uint32_t fn, uint32_t site);
// The element the page's UI layer manager has current in its current layer.
uint32_t ls_current_element(uint32_t page);

// A piece of a routine that only its routine enters, carrying on with a
// register state that only the routine knows: reached any other way it is
// reported and the run ends.
#define LS_PIECE(a) void psp_func_##a() { psp_unresumable_entry(0x##a); }

// ---- refused steps -------------------------------------------------------------------
enum LsGuard : int {
    LS_GUARD_EXCHANGE,      // an exchange with a name the FileCache does not hold
    LS_GUARD_INDEX,         // a bind index or show count outside the source's entries
    LS_GUARD_NO_RECORD,     // a query without a table to select from
    LS_GUARD_MISSING_ID,    // a loader id that selects no archive record
    LS_GUARD_ALLOC,         // source 5 without its block
    LS_GUARD_COUNT
};
void ls_guard(LsGuard kind, const char* what);
uint32_t ls_guard_count(LsGuard kind);
void ls_reset();

// ---- functions and pieces -----------------------------------------------------------
#define LS_SOURCE0_FUNCS(X) X(00041A80) X(00041C34) X(00041CE4) X(00044A80) X(00045FA8)
#define LS_SOURCE0_PIECES(X) X(00044C0C) X(00044C50) X(00044C9C) X(00044CE0) X(00044D2C) X(00044D70) \
    X(00046000) X(00046034) X(00046180) X(00046444) X(00046488) X(000464E0) X(00046524) X(0004657C) \
    X(000465C0)
#define LS_SOURCE_FUNCS(X) X(00041D3C) X(00041F14) X(00041FA8) X(00042004) \
    X(00042320) X(00042520) X(000425B4) X(00042600) X(000428C4) X(00042AC4) X(00042B58) X(00042BA4) \
    X(00042E60) X(00043060) X(000430F4) X(00043140)
#define LS_SOURCE_PIECES(X) X(00042128) X(0004216C) X(00042190) X(000421B0) X(000421F0) X(000421F4) \
    X(0004223C) X(000422FC) X(00042688) X(00042768) X(000427AC) X(000427F4) X(000427F8) X(00042850) \
    X(00042854) X(00042C2C) X(00042D0C) X(00042D50) X(00042D98) X(00042D9C) X(00042DEC) X(00042DF0) \
    X(000431C0) X(00043294) X(000432D8) X(00043320) X(00043324) X(000433B0) X(000433B4)
#define LS_SOURCE_ENTRIES(X) X(0004286C)
#define LS_TEARDOWN_FUNCS(X) X(00040968) X(00040A60) X(00040BDC) X(00040C1C) X(00040CEC) X(00040D2C) \
    X(00040DD8) X(00040E18) X(00040EC4) X(00040F04)
#define LS_TEARDOWN_ENTRIES(X) X(00040CCC) X(00040DB8) X(00040EA4) X(00040F90)
#define LS_SOURCE5_FUNCS(X) X(00043530) X(00043458) X(000434A4) X(00046630)
#define LS_ROW_FUNCS(X) X(0004560C) X(00045698) X(00045708) X(00045778) X(00044DC8) X(00045060) \
    X(00045254) X(00045448) X(000457B8) X(00045A18)

#define LS_DECLARE(a) void psp_func_##a();
#define LS_DECLARE_AT(a) void psp_at_##a();
LS_SOURCE0_FUNCS(LS_DECLARE) LS_SOURCE0_PIECES(LS_DECLARE)
LS_SOURCE_FUNCS(LS_DECLARE) LS_SOURCE_PIECES(LS_DECLARE) LS_SOURCE_ENTRIES(LS_DECLARE_AT)
LS_TEARDOWN_FUNCS(LS_DECLARE) LS_TEARDOWN_ENTRIES(LS_DECLARE_AT)
LS_SOURCE5_FUNCS(LS_DECLARE) LS_ROW_FUNCS(LS_DECLARE)
#undef LS_DECLARE
#undef LS_DECLARE_AT
