// The layered scene: the scene class behind the menu hub, with its two
// double-buffered pairs of UI layer managers (a layout pair that fades new
// layouts in, an interface pair whose new interface enters once the old one
// has left), the requests that switch them, and the three item tables the
// menu screens browse (item lists, a grouped item table, an item catalog)
// with their builds, sorts, searches and cursor accessors.
#pragma once

#include "runtime/guest.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

#include <initializer_list>

// ---- LayeredScene: 0xC118 bytes ------------------------------------------------------
inline constexpr uint32_t LAY_SIZE = 0xC118;
inline constexpr uint32_t LAY_ARENA = 44;             // u16; 0xFFFF = the current arena
inline constexpr uint32_t LAY_FILES = 48;             // u32 x 5 file request handles
inline constexpr uint32_t LAY_ARCHIVE = 60;           // the archive the bundles come from
inline constexpr uint32_t LAY_IFACE_STATE = 68;       // one-level state records
inline constexpr uint32_t LAY_LAYOUT_STATE = 76;
inline constexpr uint32_t LAY_BANK_STATE = 84;
inline constexpr uint32_t LAY_LIST_STATE = 92;
inline constexpr uint32_t LAY_FOCUS = 100;            // InterfaceFocusRecord x 2, 12 bytes each
inline constexpr uint32_t LAY_IFACE_MGR = 124;        // UiLayerManager x 2
inline constexpr uint32_t LAY_LAYOUT_MGR = 0x60B4; // UiLayerManager x 2
inline constexpr uint32_t LAY_IFACE_FRONT = 0xC0EC;   // i8 indexes
inline constexpr uint32_t LAY_IFACE_BACK = 0xC0ED;
inline constexpr uint32_t LAY_LAYOUT_FRONT = 0xC0EE;
inline constexpr uint32_t LAY_LAYOUT_BACK = 0xC0EF;
inline constexpr uint32_t LAY_FADE = 0xC0F0;          // i16
inline constexpr uint32_t LAY_LAYER_CHOICE = 0xC0F2;  // i16
inline constexpr uint32_t LAY_IFACE_SET = 0xC0F4;     // i16
inline constexpr uint32_t LAY_SELECTOR = 0xC0F6;      // i16
inline constexpr uint32_t LAY_PEND_LAYER = 0xC0F8;    // i16
inline constexpr uint32_t LAY_PEND_SET = 0xC0FA;      // i16
inline constexpr uint32_t LAY_PEND_SELECTOR = 0xC0FC; // i16
inline constexpr uint32_t LAY_PEND_PRIORITY = 0xC0FE; // u16
inline constexpr uint32_t LAY_AT_ONCE = 0xC100;       // i16
inline constexpr uint32_t LAY_LISTS = 0xC104;         // ItemListSet
inline constexpr uint32_t LAY_GROUPED = 0xC108;       // GroupedItemTable
inline constexpr uint32_t LAY_CATALOG = 0xC10C;       // ItemCatalog
inline constexpr uint32_t LAY_COMPARATOR = 0xC110;    // MethodPointer
inline constexpr uint32_t LAY_FOCUS_SIZE = 12;
inline constexpr uint32_t FR_LAYER0 = 0, FR_LAYER1 = 4, FR_PRIORITY = 8;

inline constexpr uint32_t LAY_VT_LAYERED = 0xF6FB8;
inline constexpr uint32_t LAY_VT_HUB = 0xF6E28;

// ---- UiLayerManager fields -----------------------------------------------------------

// ---- ItemListSet: 0x434 bytes ----------------------------------------------------------
inline constexpr uint32_t IL_SIZE = 0x434;
inline constexpr uint32_t IL_LIST_BYTES = 0x15C;     // 87 slots per list
inline constexpr uint32_t IL_SLOTS = 87;
inline constexpr uint32_t IL_COUNTS = 0x414;         // i16 x 3
inline constexpr uint32_t IL_RECORD_COUNT = 0x41A;   // i16
inline constexpr uint32_t IL_RECORDS = 0x41C;
inline constexpr uint32_t IL_FOUND = 0x420;
inline constexpr uint32_t IL_MODE = 0x424;
inline constexpr uint32_t IL_ASCENDING = 0x428;
inline constexpr uint32_t IL_TIE = 0x42C;
inline constexpr uint32_t IL_COLUMN = 0x430;
inline constexpr uint32_t LAY_ITEM_SIZE = 12;              // ListItem: +0 profile group, +4 record, +8 u16
inline constexpr uint32_t LAY_RECORD_SIZE = 132;             // ListRecord: +4 id, +8 list-2 word, +44 columns
inline constexpr uint32_t LR_LAST = 86;              // the walks cover records 1..86
inline constexpr uint32_t LAY_EXCLUDED_ID = 62;
inline constexpr uint32_t LAY_LISTED_FLAG = 2017;
inline constexpr uint32_t LAY_MARK_FLAG = 2103;
inline constexpr uint32_t LAY_PRESENT_LIMIT = 51;

// ---- GroupedItemTable: 0x3090 bytes -----------------------------------------------------
inline constexpr uint32_t GT_SIZE = 0x3090;
inline constexpr uint32_t GT_FLAT0 = 0, GT_FLAT1 = 4000, GT_GROUPS = 8000;
inline constexpr uint32_t GT_FLAT_PLACES = 1000, GT_SLOTS = 100, GT_PLACES = 10;
inline constexpr uint32_t GT_COUNT = 12000;          // i16
inline constexpr uint32_t GT_USED = 12002;           // i16
inline constexpr uint32_t GT_COUNT2 = 12004;         // i16
inline constexpr uint32_t GT_USED_LIST = 12006;      // i16 x 100
inline constexpr uint32_t GT_SLOT_COUNT = 12206;     // i8 x 100
inline constexpr uint32_t GT_SLOT_COUNT2 = 12306;    // i8 x 100
inline constexpr uint32_t GT_RECORDS = 12408;
inline constexpr uint32_t GT_FOUND = 12412;
inline constexpr uint32_t GT_KIND = 12416;
inline constexpr uint32_t GT_ASCENDING = 12420;
inline constexpr uint32_t GT_ORDER = 12424;
inline constexpr uint32_t GT_VIEW = 12428;
inline constexpr uint32_t GI_SIZE = 12; // GroupedItem: +0 group, +4 record, +8 lookup
inline constexpr uint32_t GT_VALUE_LIMIT = 1000;
inline constexpr uint32_t GT_LIST_LIMIT = 102;

// ---- ItemCatalog: 0x43C bytes -------------------------------------------------------------
inline constexpr uint32_t IC_SIZE = 0x43C;
inline constexpr uint32_t IC_LISTED = 0x400;         // i16 x 7
inline constexpr uint32_t IC_FLAGGED = 0x40E;        // i16 x 7
inline constexpr uint32_t IC_TOTAL = 0x41C;          // i16 x 7
inline constexpr uint32_t IC_ROW_COUNT = 0x42A;      // i16
inline constexpr uint32_t IC_ROWS = 0x42C;
inline constexpr uint32_t IC_FOUND = 0x430;
inline constexpr uint32_t IC_COLUMN = 0x434;
inline constexpr uint32_t IC_ASCENDING = 0x438;
inline constexpr uint32_t CE_SIZE = 16; // CatalogEntry: +0 row, +4 id, +8 flagged, +12 u16
inline constexpr uint32_t IC_GROUPS = 7;
inline constexpr uint32_t IC_FIRST[IC_GROUPS] = {0x000, 0x080, 0x100, 0x180, 0x224, 0x30C, 0x378};
inline constexpr uint32_t IC_SLOTS[IC_GROUPS] = {32, 32, 32, 41, 58, 27, 34};
inline constexpr uint32_t IC_ROW_FLAG_BASE = 1311;
inline constexpr uint32_t IC_SORT_COLUMN = 6;

// ---- globals and module data ------------------------------------------------------------
inline constexpr uint32_t LAY_CMP_LISTS = 0xE7340;
inline constexpr uint32_t LAY_CMP_TABLE = 0xE7348;
inline constexpr uint32_t LAY_CMP_CATALOG = 0xE7350;
inline constexpr uint32_t LAY_CMP_INITIAL = 0xE7358;
inline constexpr uint32_t LAY_LAYOUT_NAMES = 0xE7360; // 20 bytes apart
inline constexpr uint32_t LAY_ROOT_NAMES = 0xE7414;   // 16 bytes apart
inline constexpr uint32_t LAY_IFACE_BUNDLES = 0xE74A0; // 20 bytes apart
inline constexpr uint32_t LAY_IFACE_PARTS[3][2] = {{0xE7518, 0xE752C}, {0xE753C, 0xE7550}, {0xE7564, 0xE7574}};
inline constexpr uint32_t LAY_LAYOUT_JUMPS = 0xE7588;
inline constexpr uint32_t LAY_KIND_JUMPS = 0xE75B0;
inline constexpr uint32_t LAY_CAT_SORT_JUMPS = 0xE75D0;
inline constexpr uint32_t LAY_CAT_COLUMN_JUMPS = 0xE75F0;
inline constexpr uint32_t LAY_CAT_ID_JUMPS = 0xE7610;
inline constexpr uint32_t LAY_CAT_CURSOR_JUMPS = 0xE7630;
inline constexpr uint32_t LAY_CAT_CURSOR_END_JUMPS = 0xE7650;
inline constexpr uint32_t LAY_READY_JUMPS = 0xE7670;
inline constexpr uint32_t LAY_MODE_JUMPS = 0xE7698;   // 12 entries, sort mode - 6
inline constexpr uint32_t LAY_KIND_CMP_JUMPS = 0xE76C8; // 7 entries, sort kind - 8
inline constexpr uint32_t LAY_LAYOUTS = 9;
inline constexpr uint32_t LAY_LAYOUT_LOAD = 60000;
inline constexpr uint32_t LAY_SETTLED_PRIORITY = 0xFDE8;

// ---- refused steps ----------------------------------------------------------------------------
enum LayGuard : int {
    LAY_GUARD_NO_TABLE,       // a set, catalog, grouped table or item that could not be allocated
    LAY_GUARD_CAPACITY,       // a grouped record beyond what the table holds
    LAY_GUARD_SORT_BOUND,     // a sort scan that would leave its run
    LAY_GUARD_NOT_LAYERED,    // the flow's rebuild on a scene of another class
    LAY_GUARD_SHORT_TABLE,    // a record walk past the end of a shorter table
    LAY_GUARD_ROW_OUTSIDE,    // a catalog row outside the row table
    LAY_GUARD_SELECTOR,       // a ready step without a layout part to start
    LAY_GUARD_COUNT
};
// Logs the first refusal of its kind and counts each.
void lay_guard(LayGuard kind, const char* what);
uint32_t layered_guard_count(LayGuard kind);

// ---- call helpers ------------------------------------------------------------------------------
inline uint32_t lay_s8(uint32_t a) { return (uint32_t)(int32_t)(int8_t)psp_read8(a); }
inline uint32_t lay_i16(uint32_t a) { return psp_s16(psp_read16(a)); }
inline uint32_t lay_mgr(uint32_t scene, uint32_t base, uint32_t index_at) {
    return scene + base + ui_layers::ui_layer_manager::SIZE * lay_s8(scene + index_at);
}
// The bounded wrap of a signed cursor v into a list of m (16-bit
// arithmetic when narrow): v modulo m within m steps either way, else 0.
int32_t lay_wrap(int32_t v, int32_t m, bool narrow);
// One-level state value of a record.
inline uint32_t lay_state(uint32_t scene, uint32_t record) { return psp_read32(scene + record); }

// A continuation whose working values live only in the code before it:
// reached otherwise, it is reported and the run ends.
#define LAY_PIECE(a) void psp_func_##a() { psp_unresumable_entry(0x##a); }

// ---- the functions, by file ---------------------------------------------------------------------
#define LAY_OBJECT_FUNCS(X) X(0002AE60) X(0002B0AC) X(0002D1B8) X(0002D44C) X(0002D4B0) X(0002D378) \
    X(0002D300) X(0002D334)
#define LAY_UPDATE_FUNCS(X) X(0002ED18)
#define LAY_SWITCH_FUNCS(X) X(0002BC80) X(0002BD3C) X(0002BD78) X(0002BDB4) X(0002BDF0) X(0002BE2C) \
    X(0002BE68) X(0002BEA4) X(0002BEE0) X(0002BF1C) X(0002BF54) X(0002BFB4) X(0002E914) X(0002C360) \
    X(0002D580) X(0002D5FC) X(0002D630) X(0002D664) X(0002D698) X(0002D6CC) X(0002D700) X(0002D734) \
    X(0002D768) X(0002D79C) X(0002D7CC)
#define LAY_SORT_FUNCS(X) X(0002B35C) X(0002B3D8) X(0002B41C) X(0002B420) X(0002B488) X(0002B51C) \
    X(0002E05C) X(0002E0B8) X(0002E0BC) X(0002E160) X(0002E1B8) X(0002E1BC) X(0002E288)
#define LAY_LIST_FUNCS(X) X(0002B154) X(0002B18C) X(0002B1C4) X(0002B1FC) X(0002B258) X(0002B290) \
    X(0002B2D4) X(0002B304) X(0002B320) X(0002B580) X(0002B5F0) X(0002B5F4) X(0002B604) X(0002B654) \
    X(0002B664) X(0002B790) X(0002B878) X(0002B8E0) X(0002B948) X(0002B9F8) X(0002BAA4) X(0002BB40) \
    X(0002BC54) X(0002C548) X(0002C580)
#define LAY_CATALOG_FUNCS(X) X(0002D840) X(0002D978) X(0002D9E4) X(0002DA50) X(0002DABC) X(0002DB28) \
    X(0002DB94) X(0002DC00) X(0002DCB8) X(0002DD64) X(0002DEAC) X(0002CCF4) X(0002CD54) X(0002CD5C) \
    X(0002CD64) X(0002CD6C) X(0002CD74) X(0002CD7C) X(0002CD84) X(0002CD88) X(0002CDBC) X(0002CE04) \
    X(0002CE0C) X(0002CE14) X(0002CE1C) X(0002CE24) X(0002CE2C) X(0002CE34) X(0002CE38) X(0002CE4C) \
    X(0002CE80) X(0002CE94) X(0002CEC8) X(0002CED0) X(0002CEDC) X(0002CEE8) X(0002CEF4) X(0002CF00) \
    X(0002CF0C) X(0002CF14) X(0002CF24) X(0002CF40) X(0002CF50) X(0002CFC0) X(0002CFE8) X(0002D024) \
    X(0002D04C) X(0002D050) X(0002D070) X(0002D078) X(0002D080) X(0002D088) X(0002D090) X(0002D098) \
    X(0002D0A0) X(0002D0A8) X(0002D0B8) X(0002D0E4) X(0002D120) X(0002D148) X(0002D170) X(0002D178) \
    X(0002D180) X(0002D188) X(0002D190) X(0002D198) X(0002D1A0) X(0002D1A8)
#define LAY_GROUPED_FUNCS(X) X(0002C5F0) X(0002C638) X(0002C640) X(0002C720) X(0002C774) X(0002C7C0) \
    X(0002C828) X(0002C838) X(0002C848) X(0002C858) X(0002C868) X(0002C878) X(0002C888) X(0002C8B0) \
    X(0002C964) X(0002CA1C) X(0002CA74) X(0002CB34) X(0002CB78) X(0002CBA8) X(0002CBBC) X(0002CC14) \
    X(0002CC84) X(0002E300) X(0002E45C) X(0002E464) X(0002E638) X(0002E7F8) X(0002E804) X(0002E894) \
    X(0002E8DC)
// Further entries with a stated starting state.
#define LAY_LABELS(X) X(0002D35C) X(0002DE7C) X(0002CDB0)

#define LAY_ALL_FUNCS(X) LAY_OBJECT_FUNCS(X) LAY_UPDATE_FUNCS(X) LAY_SWITCH_FUNCS(X) LAY_SORT_FUNCS(X) \
    LAY_LIST_FUNCS(X) LAY_CATALOG_FUNCS(X) LAY_GROUPED_FUNCS(X)
#define LAY_ALL_LABELS(X) LAY_LABELS(X)

#define LAY_DECLARE(a) void psp_func_##a();
#define LAY_DECLARE_LABEL(a) void psp_at_##a();
LAY_ALL_FUNCS(LAY_DECLARE)
LAY_ALL_LABELS(LAY_DECLARE_LABEL)
#undef LAY_DECLARE
#undef LAY_DECLARE_LABEL
