// Graphics bundles: the object that loads one graphics package (an archive
// of animations, element records and texture members) over several frames,
// keeps its tables and its file-cache references, and updates and draws the
// display objects that play its animations; the package readers, parser and
// read loop, the package table accessors and element-list queries, two
// element extension handler pairs, two transform helpers, and the layer
// table with its forty bundle slots and the factories that fill them.
#pragma once

#include "runtime/guest.h"
#include "guest/crt/exports.h"
#include "guest/gfx/displaylist/exports.h"
#include "guest/inline/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

#include <initializer_list>

// ---- neighbours, all reached by address ------------------------------------------

// Firmware: sceKernelMemset and sceKernelMemcpy through their import stubs.
constexpr uint32_t BD_NID_MEMSET = 0xA089ECA4, BD_NID_MEMCPY = 0x1839852A;

// Globals.
constexpr uint32_t BD_STEP_AMOUNT = 0x00107060;  // u32 32
constexpr uint32_t BD_STEP_SCALE = 0x00107064;   // float 32.0
constexpr uint32_t BD_STEP_FACTOR = 0x00107068;  // float 1.0
constexpr uint32_t BD_CUE_HOOK = 0x000F3D20;
constexpr uint32_t BD_EXT_HANDLERS = 0x000F3D28; // rows {create, draw}, by kind
constexpr uint32_t BD_OBJECT_TABLE = 0x000F3D48; // word: address of the object table or 0
constexpr uint32_t BD_EVENT_TABLE = 0x000EB890;  // eight event routine addresses
constexpr uint32_t BD_LAYER_DTOR_RECORD = 0x000F3D50;

constexpr uint32_t BD_ARENA_SYSTEM = 0x100, BD_ARENA_REQUESTS = 0x400, BD_ARENA_BUNDLES = 0x8001;
constexpr uint32_t BD_ARENA_CURRENT = 0xFFFF;

// ---- GraphicsBundle (0xC60 bytes) ----------------------------------------------------

enum : uint32_t {
    GB_KEY = 0x004, GB_ELEMENTS = 0x008, GB_INDEX = 0x00C, GB_REQ_ARENA = 0x010, GB_BLOCK_ARENA = 0x012,
    GB_FILTER = 0x014, GB_SLOTS = 0x018, GB_COUNTS = 0x818, GB_CURSOR = 0xC18, GB_HANDLED = 0xC24,
    GB_FINISHED = 0xC28, GB_LIST = 0xC2C, GB_DESC = 0xC3C, GB_RECT = 0xC40, GB_DRAW_COUNTER = 0xC48,
    GB_DEPTH = 0xC4C, GB_STATE = 0xC50, GB_SYS_COST = 0xC54, GB_UPLOAD = 0xC58, GB_ARENA = 0xC5A,
    GB_ARENA_COST = 0xC5C, GB_SIZE = 0xC60,
};
constexpr uint32_t GB_SLOT_COUNT = 512;
constexpr uint32_t GB_SLOTS_BYTES = 0x800, GB_COUNTS_BYTES = 0x400;
enum : uint32_t { GB_OPENING = 0, GB_READING = 1, GB_LOADED = 2 };

// Package descriptor (40 bytes).
enum : uint32_t {
    PD_ELEMENTS = 0x00, PD_ANIMS = 0x04, PD_RECORDS = 0x08, PD_LISTS = 0x0C, PD_ELEMENT_BASE = 0x10,
    PD_ATTR_BASE = 0x14, PD_ENTRIES = 0x18, PD_SIZES = 0x1C, PD_COLOUR_BASE = 0x20, PD_KEY = 0x24,
    PD_SIZE = 0x28,
};
// Package header (start of the index block).
enum : uint32_t {
    PH_ANIMS = 0x04, PH_RECORDS = 0x08, PH_ELEMENT_AREA = 0x0C, PH_ATTR_AREA = 0x10, PH_COLOUR_AREA = 0x14,
    PH_LISTS = 0x1C, PH_ENTRIES = 0x20, PH_SIZES = 0x24,
};
constexpr uint32_t PK_ENTRY_BYTES = 24;
// Element record (26 + 2 x attribute count bytes).
enum : uint32_t {
    ER_KIND = 0x00, ER_WIDTH = 0x02, ER_HEIGHT = 0x04, ER_ID = 0x06, ER_ARG = 0x08, ER_SLOT = 0x0A,
    ER_FIRST = 0x14, ER_END = 0x16, ER_ATTRS = 0x18, ER_BYTES = 26,
};
enum : uint32_t { ER_TEXTURED = 1, ER_CALLBACK = 2, ER_NESTED = 3, ER_COLOUR = 4 };
constexpr uint32_t PK_READ_BUDGET = 50;
constexpr uint32_t PK_LIST_SCAN = 1000;
constexpr int32_t PK_FIRST_MEMBER = 2, PK_LAST_MEMBER = 513;

// ---- display objects and element instances (their directory's records) --------------

constexpr uint32_t XR_SLOT = 0x02;  // slot record
constexpr uint32_t XR_OBJECT_INDEX = 0x02, XR_OBJECT = 0x0C; // object record
constexpr uint32_t XT_SLOT_ID = 0x40A, XT_OBJECT_BIT = 0x800;

// ---- LayerTable ------------------------------------------------------------------------

constexpr uint32_t LT_TABLE = 0x00199310;
constexpr uint32_t LT_LAYERS = 40;
enum : uint32_t {
    LT_POOL_A = 0xA0, LT_POOL_B = 0x300A0, LT_ROVER_A = 0x71AA0, LT_ROVER_B = 0x71AA4, LT_SIZE = 0x71AA8,
};
constexpr uint32_t LT_POOL_A_COUNT = 384, LT_POOL_B_COUNT = 800;
constexpr uint32_t LT_EVENTS = 8;

// ---- refused steps ---------------------------------------------------------------------

enum BdRefusal : uint32_t {
    BD_REFUSE_MEMBER,      // read loop: member index outside the slots or the archive
    BD_REFUSE_RECORDS,     // read loop: element record count of 0 or below
    BD_REFUSE_NAME,        // parse: a name that fills its whole entry
    BD_REFUSE_DESCRIPTOR,  // load: no room for the descriptor
    BD_REFUSE_BLOCK,       // fetch: no room for an element or index block
    BD_REFUSE_BUNDLE,      // factory: no room for the bundle
    BD_REFUSE_NO_PATH,     // load: no path to open (request key 0)
    BD_REFUSE_SLOT,        // bind: slot outside the 512 slots
    BD_REFUSE_MOVE,        // layer move: no bundle on the layer or no display object
    BD_REFUSE_LAYER,       // layer number past the 40 slots
    BD_REFUSE_KINDS,
};
void bd_refuse(BdRefusal kind, uint32_t a, uint32_t b);
uint32_t bd_refusals(BdRefusal kind);

// ---- call helpers ----------------------------------------------------------------------

inline int32_t bd_s16(uint32_t address) { return (int32_t)(int16_t)psp_read16(address); }

// Built neighbours called directly.
// strcmp
// strlen
// array construct
// register a static destructor record
// find_key_record8
// find_key_record20
// mat4_identity
// mat4_transform

// Ends a load as a missing package: slots and counts emptied, the
// descriptor (when there is one) read as 0 animations and 0 records, the
// load state loaded. False when an unwind passed through.
bool bd_end_empty(uint32_t bundle, uint32_t ret);

// The functions other files of the directory call.
void psp_func_00063A30(); void psp_func_00063A98(); void psp_func_00063AEC(); void psp_func_00063BF0();
void psp_func_00063E34(); void psp_func_00063F74(); void psp_func_00064078(); void psp_func_000641F8();
void psp_func_000641C0(); void psp_func_000641DC(); void psp_func_000644FC();
void psp_func_00064588(); void psp_func_00063A28();
void psp_func_00066C2C(); void psp_func_00066C38(); void psp_func_00066C68(); void psp_func_00066CC4();
void psp_func_00066D2C(); void psp_func_00066D8C(); void psp_func_00066DF8(); void psp_func_00066E54();
void psp_func_00066EBC(); void psp_func_00067070();
void psp_func_00067448(); void psp_func_0006720C(); void psp_func_000674BC(); void psp_func_0006751C();
void psp_func_00067A2C(); void psp_func_000679D4(); void psp_func_000678D4(); void psp_func_000678F8();
void psp_func_0006757C(); void psp_func_00067598(); void psp_func_000676B8();
void psp_func_00069278(); void psp_func_0006933C(); void psp_func_00069398(); void psp_func_00069334();
void psp_func_00069318(); void psp_func_000693F4(); void psp_func_00069428(); void psp_func_0006943C();
void psp_func_00069464(); void psp_func_000691C8();
