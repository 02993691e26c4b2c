// The menu page's screen side: its tables of screen items and anchors, the
// items' texts and their refresh on the layout parts they follow, the page's
// picture selection, the item number text and tint, and the screen factory
// with the screen exit. Every callee outside this directory is reached at
// its guest address.
#pragma once

#include "guest/menus/lobby/exports.h"
#include "guest/menus/name_entry/exports.h"
#include "guest/menus/records/exports.h"
#include "guest/menus/screen0/exports.h"
#include "guest/menus/screen1/exports.h"
#include "guest/menus/screen3/exports.h"
#include "guest/menus/screen5/exports.h"
#include "guest/menus/screen6/exports.h"
#include "guest/menus/screen7/exports.h"
#include "guest/menus/screen8/exports.h"
#include "guest/menus/screen9/exports.h"
#include "guest/menus/sound_choice/exports.h"
#include "guest/menus/text_roll/exports.h"
#include "runtime/guest.h"
#include "guest/flow/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/windows/exports.h"

// ---- globals and module data ------------------------------------------------------
constexpr uint32_t SCR_SLOT_TABLE = 0xE8128;       // the factory's 13 creators
constexpr uint32_t SCR_DIGIT_WRITERS = 0xE8100;    // the number text's 10 digit writers
constexpr uint32_t SCR_TARGET_PART_NAME = 0xE805C; // where the shown picture goes
constexpr uint32_t SCR_MENU_SCREEN_VTABLE = 0xF78B0;
constexpr uint32_t SCR_NO_ARENA = 0xFFFF;
constexpr uint32_t SCR_DEFAULT_KEY_BASE = 0x168E1017;

// ---- records (offsets) ---------------------------------------------------------------

// ScreenAnchor (8 bytes)
constexpr uint32_t ANCHOR_SIZE = 8, ANCHOR_ELEMENT = 0, ANCHOR_SELECTOR = 4, ANCHOR_PART = 6;
constexpr uint32_t SCR_PART_SELECTOR = 0x800;

// ScreenItem (128 bytes); +4..+76 is the layout drawers' draw record.
constexpr uint32_t ITEM_SIZE = 128;
constexpr uint32_t ITEM_KIND = 0, ITEM_SPEC = 4, ITEM_TABLE_KEY = 4, ITEM_LAYOUT_KEY = 8, ITEM_TEXT_KEY = 12,
                   ITEM_STRING_KEY = 16, ITEM_X = 20, ITEM_Y = 24, ITEM_DEPTH = 28, ITEM_SCALE_X = 44,
                   ITEM_SCALE_Y = 48, ITEM_RECT2_X = 52, ITEM_RECT2_Y = 56, ITEM_RECT2_W = 60, ITEM_RECT2_H = 64,
                   ITEM_BOX_W = 68, ITEM_BOX_H = 72, ITEM_COLOUR = 76, ITEM_RESOURCE = 80, ITEM_TEXT = 84,
                   ITEM_ANCHOR = 88, ITEM_TINT = 92, ITEM_CAP = 96, ITEM_CAP_X = 96, ITEM_CAP_Y = 100,
                   ITEM_CAP_DEPTH = 104, ITEM_CAP_SCALE = 108, ITEM_CAP_W = 116, ITEM_CAP_H = 120,
                   ITEM_CAP_COLOUR = 124;

constexpr uint32_t PIC_PARK = 1000;

// MenuScreen base (36 bytes): class table of six 8-byte entries
// {s16 this-adjustment, u16, u32 routine}.
constexpr uint32_t SCREEN_ARENA = 0, SCREEN_LAYERS = 4, SCREEN_PAGE = 24, SCREEN_VTABLE = 32;
constexpr uint32_t VSLOT_DESTRUCTOR = 1, VSLOT_INIT = 2, VSLOT_CLOSE = 3, VSLOT_UPDATE = 4, VSLOT_DRAW = 5;
constexpr uint32_t SCR_SLOT_COUNT = 13;
constexpr uint32_t SCR_CREATOR_BASE = 0x44640, SCR_CREATOR_STRIDE = 0x38, SCR_FACTORY_TAIL = 0x44914;

// Each slot's object size and constructor (the screens' own directories).
struct ScrSlot {
    uint32_t size;
    uint32_t ctor;
};
constexpr ScrSlot SCR_SLOTS[SCR_SLOT_COUNT] = {
    {0x7E4, menus_screen0::CONSTRUCT}, {0x1DC, menus_screen1::CONSTRUCT}, {0x2D8, menus_records::CONSTRUCT}, {0x4D0,
     menus_screen3::CONSTRUCT},
    {0x068, menus_sound_choice::CONSTRUCT}, {0x640, menus_screen5::CONSTRUCT}, {0x2E30, menus_screen6::CONSTRUCT},
     {0x0B8, menus_screen7::CONSTRUCT},
    {0x290C, menus_screen8::CONSTRUCT}, {0x3B4, menus_screen9::CONSTRUCT}, {0x038, menus_name_entry::CONSTRUCT},
     {0x248, menus_text_roll::CONSTRUCT},
    {0x134, menus_lobby::CONSTRUCT},
};

// ---- calls -----------------------------------------------------------------------------
// A virtual call through a MenuScreen's class table: a0 = object + the
// entry's adjustment, a1.. as given.
inline bool scr_vcall(uint32_t obj, uint32_t slot, uint32_t fn, uint32_t site, uint32_t a1 = 0, uint32_t a2 = 0,
                      uint32_t a3 = 0) {
    const uint32_t entry = psp_read32(obj + SCREEN_VTABLE) + 8u * slot;
    const uint32_t routine = psp_read32(entry + 4);
    return psp_call_site(routine, fn, site, {obj + psp_s16(psp_read16(entry)), a1, a2, a3, 0});
}

// ---- refused steps -----------------------------------------------------------------------
enum ScrGuard : int {
    SCR_GUARD_COUNTS,       // a table set-up with a count outside 0..60
    SCR_GUARD_ITEM,         // an item index outside its count, or an empty item slot
    SCR_GUARD_ANCHOR,       // an anchor index outside its count, or an empty anchor slot
    SCR_GUARD_NO_RESOURCE,  // an item text whose layout resource or text object was not found
    SCR_GUARD_PICTURE,      // a picture selection without a source, or an index outside 0..9
    SCR_GUARD_SLOT,         // a screen slot of 13 or more
    SCR_GUARD_NO_SCREEN,    // a screen object that did not fit
    SCR_GUARD_PLACES,       // a number text of more than 10 places
    SCR_GUARD_KINDS
};
// Logs the first refusal of its kind ("screens: ...") and counts each.
void scr_guard(ScrGuard kind, const char* what);
uint32_t scr_guard_count(ScrGuard kind);
void scr_guards_reset();

// Item i of the page, or 0 (refused and counted) when i lies outside the
// item count or its slot is empty.
uint32_t scr_item(uint32_t page, uint32_t i);
// Anchor k of the page, or 0 (refused and counted) likewise.
uint32_t scr_anchor(uint32_t page, uint32_t k);
// The rectangle record of a part entry copied into the item's capture
// (+96..+124), through a record at `record` on the caller's stack. True on
// unwind.
bool scr_capture(uint32_t lm, uint32_t item, uint32_t part, uint32_t record, uint32_t fn, uint32_t site);

// ---- functions ---------------------------------------------------------------------------
#define SCR_TABLE_FUNCS(X) X(0004386C) X(00043AA4)
#define SCR_SYNC_FUNCS(X) X(00043B14)
#define SCR_PICTURE_FUNCS(X) X(000436D8) X(000437C4)
#define SCR_TEXT_FUNCS(X) X(00044210) X(000443C4) X(000443E8) X(00043DE0) X(00043D60)
#define SCR_REFRESH_FUNCS(X) X(00043E2C)
#define SCR_FACTORY_FUNCS(X) X(000445DC) X(00044974) X(000449B8)
// The creators and the tail that the factory's jump reaches in its frame.
#define SCR_FACTORY_PIECES(X) X(00044640) X(00044678) X(000446B0) X(000446E8) X(00044720) X(00044758) \
    X(00044790) X(000447C8) X(00044800) X(00044838) X(00044870) X(000448A8) X(000448E0) X(00044914)
#define SCR_NUMBER_FUNCS(X) X(00044410) X(000445C0)
// The number text's digit loop.
#define SCR_NUMBER_PIECES(X) X(000444A4) X(000444E8) X(000444F0) X(000444F8) X(00044500) X(00044508) \
    X(00044510) X(00044518) X(00044520) X(00044528) X(00044530) X(00044534) X(0004453C) X(00044574)

#define SCR_DECLARE(a) void psp_func_##a();
SCR_TABLE_FUNCS(SCR_DECLARE) SCR_SYNC_FUNCS(SCR_DECLARE) SCR_PICTURE_FUNCS(SCR_DECLARE)
SCR_TEXT_FUNCS(SCR_DECLARE) SCR_REFRESH_FUNCS(SCR_DECLARE) SCR_FACTORY_FUNCS(SCR_DECLARE)
SCR_FACTORY_PIECES(SCR_DECLARE) SCR_NUMBER_FUNCS(SCR_DECLARE) SCR_NUMBER_PIECES(SCR_DECLARE)
#undef SCR_DECLARE
