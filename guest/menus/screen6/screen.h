// The slot-6 menu screen: an editor of up to seven item values (choices
// from the current scene's item-choice lists, or in mode 0 one progress
// record), with its embedded list pages at +236 and a second layer manager
// for the record board. Every callee outside this file group, the list
// pages included, is reached at its guest address.
#pragma once

#include "runtime/guest.h"
#include "guest/data/progress/exports.h"
#include "guest/flow/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/scenes/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"

// ---- globals and module data ---------------------------------------------------------
constexpr uint32_t MS6_VTABLE = 0xF7048;
constexpr uint32_t MS6_BUNDLE_NAME = 0xE82C8, MS6_NUMBER_FORMAT = 0xE82B8, MS6_NUMBER_TEXT_NAME = 0xE8398;
constexpr uint32_t MS6_NO_CHOICE_NAME = 0xE8464, MS6_UNAVAILABLE_NAME = 0xE8474;
constexpr uint32_t MS6_ARMS_TABLE = 0xE8480;      // the item-value arms, one per item
constexpr uint32_t MS6_NO_ARENA = 0xFFFF;
constexpr uint32_t MS6_SCALE_WIDE = 0x3F333333;   // 0.7: modes 2 and 3
constexpr uint32_t MS6_SCALE_NARROW = 0x3EB851EC; // 0.36: modes 0 and 1

// ---- neighbours at their addresses -----------------------------------------------------
// The menu page and its screen side.
// The progress model.
// System cues through the flow controller.
// The record board and the list pages.
constexpr uint32_t MS6_PAGES_CONSTRUCT = 0x000AB718, MS6_PAGES_DESTROY = 0x000AB844,
                   MS6_PAGES_PARAMS = 0x000AB8A4, MS6_PAGES_RESULTS = 0x000AB91C, MS6_PAGES_REQUESTS = 0x000AB958,
                   MS6_PAGES_PLACE = 0x000ABB90, MS6_PAGES_SELECT = 0x000AC5F0, MS6_PAGES_CHOICE = 0x000ACE68,
                   MS6_PAGES_SCROLL = 0x000ACEC0, MS6_PAGES_KEEP = 0x000AD3A4, MS6_PAGES_PUT_BACK = 0x000AD3D0,
                   MS6_PAGES_WRITE_BACK = 0x000AD404, MS6_PAGES_LAYOUT = 0x000AD994, MS6_PAGES_DRIVE = 0x000ADC98;

// ---- MenuScreen6 (0x2E30 bytes) -------------------------------------------------------
constexpr uint32_t MS6_SIZE = 0x2E30;
constexpr uint32_t S6_STEP = 8, S6_STATE = 8, S6_COUNTER = 28, S6_FLAGS = 36, S6_MODE = 40, S6_ROOT = 44, S6_EL0 = 48,
                   S6_EL1 = 50, S6_EL2 = 52, S6_EL3 = 54, S6_NODE4 = 56, S6_EL4 = 60, S6_EL5 = 62, S6_EL6 = 64,
                   S6_MODE_NODE = 68, S6_SLOT0_NODE = 72, S6_SLOT_NODES = 76, S6_VALUES = 108, S6_COUNTS = 122,
                   S6_SECONDS = 136, S6_STARTS = 150, S6_ANCHOR_NODE = 176, S6_NODE30 = 180, S6_NODE184 = 184,
                   S6_NUMBER_NODE = 188, S6_NODE192 = 192, S6_NODE196 = 196, S6_ITEM = 200, S6_TOGGLE_A = 204,
                   S6_TOGGLE_B = 208, S6_TOGGLE = 212, S6_NODE13 = 216, S6_NODE220 = 220, S6_REDRAW_WAIT = 224,
                   S6_BACK_STATE = 228, S6_BACK_BOUND = 232, S6_PAGES = 236, S6_PAGES_LOADING = 244,
                   S6_BOARD_SCALE_X = 284, S6_BOARD_SCALE_Y = 288, S6_VIEW_ONLY = 0x2DEC, S6_LM2 = 0x2DF0,
                   S6_SPARE = 0x2DF4, S6_ANCHOR_X = 0x2DF8, S6_ANCHOR_Y = 0x2DFC, S6_ANCHOR_Z = 0x2E00,
                   S6_SLOT_AVAILABLE = 0x2E04, S6_SLOT_NONE = 0x2E08, S6_NUMBER_TEXT = 0x2E0C, S6_EXIT_ARG = 0x2E2C,
                   S6_COOLDOWN = 0x2E2E;
constexpr uint32_t MS6_ITEMS = 7;
constexpr uint32_t S6_STEP_BACK = 4, S6_STEP_FORWARD = 8;
// Pad bits.
constexpr uint32_t PAD_UP = 0x10, PAD_RIGHT = 0x20, PAD_DOWN = 0x40, PAD_LEFT = 0x80, PAD_L = 0x100,
                   PAD_R = 0x200, PAD_CIRCLE = 0x2000, PAD_CROSS = 0x4000, PAD_SQUARE = 0x8000;

// ---- calls ----------------------------------------------------------------------------
// The current scene's ItemChoiceTable, 0 when there is no scene or table.
inline uint32_t ms6_choices() {
    const uint32_t scene = psp_read32(shell::globals::CURRENT_SCENE);
    return scene == 0 ? 0 : psp_read32(scene + scenes::layered_scene::CATALOG);
}
inline uint32_t ms6_s16(uint32_t at) { return psp_s16(psp_read16(at)); }

// ---- refused steps ---------------------------------------------------------------------
enum Ms6Guard : int {
    MS6_GUARD_RECORD_INDEX, // a square write-back with a record index past 19
    MS6_GUARD_NO_CHOICES,   // a step that reads the scene's item-choice table, without one
    MS6_GUARD_NO_MANAGER,   // the second layer manager did not fit
    MS6_GUARD_NO_NODE,      // a page part missing from the bundle
    MS6_GUARD_ITEM,         // a page selection answering an item outside 0..6
    MS6_GUARD_KINDS
};
// Logs the first refusal of its kind ("screen6: ...") and counts each.
void ms6_guard(Ms6Guard kind, const char* what);
uint32_t ms6_guard_count(Ms6Guard kind);
void ms6_guards_reset();

// ---- functions and pieces --------------------------------------------------------------
#define MS6_OBJECT_FUNCS(X) X(0004AF4C) X(0004B0D8) X(0004B134) X(0004B1A8)
#define MS6_OBJECT_LABELS(X) X(0004AF80) X(0004AF90) X(0004AFB0) X(0004AFF4) X(0004B004) X(0004B014) \
    X(0004B024) X(0004B034) X(0004B044) X(0004B068) X(0004B07C) X(0004B098) X(0004B0F8) X(0004B10C)  \
    X(0004B110) X(0004B114) X(0004B124) X(0004B164) X(0004B170) X(0004B194) X(0004B1C4)
#define MS6_UPDATE_FUNCS(X) X(0004D444) X(0004D7C0) X(0004D7EC) X(0004D7F0) X(0004D804) X(0004D8E8)
#define MS6_INPUT_FUNCS(X) X(0004CCA8) X(0004D344) X(0004D348) X(0004D42C)
#define MS6_ROW_FUNCS(X) X(0004B1D8) X(0004B2C4) X(0004B3B0) X(0004B414) X(0004B434) X(0004B650) \
    X(0004B7F8) X(0004B828) X(0004B8F8)
#define MS6_ROW_LABELS(X) X(0004B208) X(0004B21C) X(0004B230) X(0004B25C) X(0004B264) X(0004B274) \
    X(0004B288) X(0004B2B4) X(0004B424)
#define MS6_INIT_FUNCS(X) X(0004BCF8) X(0004BF28) X(0004BF74) X(0004BF88) X(0004BFD8) X(0004BFF4) \
    X(0004C010) X(0004C02C) X(0004C048) X(0004C064) X(0004C080) X(0004C0D0) X(0004C0D4) X(0004BB2C) X(0004BA7C)
#define MS6_INIT_LABELS(X) X(0004BEF8) X(0004BF18) X(0004BFE0) X(0004BFEC) X(0004BFFC) \
    X(0004C008) X(0004C018) X(0004C024) X(0004C034) X(0004C040) X(0004C050) X(0004C05C) X(0004C06C) \
    X(0004C078) X(0004C088) X(0004C094)
#define MS6_PAGE_FUNCS(X) X(0004C16C) X(0004C6A4)

#define MS6_DECLARE(a) void psp_func_##a();
#define MS6_DECLARE_AT(a) void psp_at_##a();
MS6_OBJECT_FUNCS(MS6_DECLARE) MS6_UPDATE_FUNCS(MS6_DECLARE) MS6_INPUT_FUNCS(MS6_DECLARE)
MS6_ROW_FUNCS(MS6_DECLARE) MS6_INIT_FUNCS(MS6_DECLARE) MS6_PAGE_FUNCS(MS6_DECLARE)
MS6_OBJECT_LABELS(MS6_DECLARE_AT) MS6_ROW_LABELS(MS6_DECLARE_AT) MS6_INIT_LABELS(MS6_DECLARE_AT)
#undef MS6_DECLARE
#undef MS6_DECLARE_AT
