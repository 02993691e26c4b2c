// The interface layer manager: layers holding graphics bundles, objects made
// from named bundle parts, elements binding ids to clips, the current layer
// and object with the operations on them, the per-frame update and draw, and
// the message window built on a manager. Everything outside this directory
// is reached at its guest address.
#pragma once

#include "runtime/guest.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/flow/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

// ---- globals and module data ------------------------------------------------
constexpr uint32_t LM_DEFAULT_KEY = 0xE7B70;        // two words: low, high
constexpr uint32_t LM_WINDOW_PACKAGE0 = 0xE7B80;
constexpr uint32_t LM_WINDOW_PACKAGE1 = 0xE7B9C;
constexpr uint32_t LM_WINDOW_PICTURES = 0xE7BB8;
constexpr uint32_t LM_NO_ARENA = 0xFFFF;
constexpr uint32_t LM_ANY = 0xFFFFFFFF;            // name hash without a length limit

// ---- records (offsets) ---------------------------------------------------------
// UiLayerManager (0x301C bytes)
constexpr uint32_t MGR_SIZE = 0x301C;
constexpr uint32_t MGR_ARENA = 0x0, MGR_LAYERS = 0x4, MGR_ELEMENTS = 0x1004, MGR_LAYER_COUNT = 0x3004,
                   MGR_ELEMENT_COUNT = 0x3006, MGR_ATTACH = 0x3008, MGR_FLOW_KEY = 0x300C,
                   MGR_CREATE_MODE = 0x3010, MGR_CURRENT = 0x3014, MGR_LOAD_OPTION = 0x3016,
                   MGR_FLOW_HASH = 0x3018;
constexpr int32_t MGR_MAX_LAYERS = 1024, MGR_MAX_ELEMENTS = 2048;
// UiLayer (0xC7C bytes)
constexpr uint32_t LAYER_SIZE = 0xC7C;
constexpr uint32_t LAYER_WORD = 0x0, LAYER_BUNDLE = 0x4, LAYER_ALT = 0xC64, LAYER_LIST = 0xC68,
                   LAYER_TAIL = 0xC6C, LAYER_COUNT = 0xC70, LAYER_CURRENT = 0xC74, LAYER_ATTACH_PASS = 0xC78;
// UiObject (40 bytes)
constexpr uint32_t OBJ_SIZE = 40;
constexpr uint32_t OBJ_KEY = 0, OBJ_INSTANCE = 4, OBJ_NEXT = 8, OBJ_DO = 12, OBJ_ANCHOR = 16, OBJ_TARGET = 20,
                   OBJ_LAYER = 24, OBJ_SLOT = 28, OBJ_DETACHED = 32, OBJ_SHOWN = 36;
// UiElement (24 bytes)
constexpr uint32_t ELEM_SIZE = 24;
constexpr uint32_t ELEM_KEY = 0, ELEM_FLAGS = 4, ELEM_FIRST = 8, ELEM_LAST = 10, ELEM_LAYER = 12, ELEM_LAYER_PTR = 16,
                   ELEM_OBJECT = 20;

// MessageWindow (0x33A4 bytes)
constexpr uint32_t MW_SIZE = 0x33A4;
constexpr uint32_t MW_FLAGS = 0x301C, MW_LOAD_STEP = 0x3020, MW_LOAD_COUNT = 0x3024, MW_STATE = 0x3028,
                   MW_SUBSTATE = 0x302C, MW_LINES = 0x3038, MW_LINE_ENTRIES = 0x3168, MW_LINE_WORDS = 0x3178,
                   MW_FRAME_ELEMENT = 0x3188, MW_NAME_OBJECT = 0x318C, MW_STYLES = 0x3190,
                   MW_UNUSED_F32 = 0x32A4, MW_FIGURES = 0x32A8, MW_PAIRS = 0x3300, MW_MARKS = 0x3358,
                   MW_STYLE = 0x3384, MW_PREVIOUS = 0x3388, MW_PICTURES = 0x338C, MW_SLOT_ELEMENT = 0x3390,
                   MW_SLOT_INDEX = 0x3394, MW_SLOT_RECORD = 0x3398, MW_ANSWER = 0x339C, MW_KEY_BASE = 0x33A0;
constexpr uint32_t MW_LINE_SIZE = 76, MW_LINE_CONTAINER = 4, MW_LINE_ENTRY = 8;
constexpr uint32_t MW_STYLE_SIZE = 92, STYLE_FRAME = 0, STYLE_CHOICE_A = 4, STYLE_CHOICE_B = 44,
                   STYLE_ELEMENT = 84, STYLE_ELEMENT2 = 86;
constexpr uint32_t CHOICE_SHOWN = 20, CHOICE_ROW = 30, CHOICE_SELECTOR = 36;
constexpr uint32_t MW_FIGURE_COUNT = 22, MW_FIGURE_ELEMENT_BASE = 39;
constexpr uint32_t MWF_CHOICE = 0x1;

// A piece of a routine that only its routine enters, carrying on with a
// register state that only the routine knows: reached any other way it is
// reported and the run ends.
#define LM_PIECE(a) void psp_func_##a() { psp_unresumable_entry(0x##a); }

// ---- refused steps ------------------------------------------------------------------
enum LmGuard : int {
    LM_GUARD_TABLE_SIZE,   // a table count above the table's size
    LM_GUARD_NO_LAYER,     // a layer index outside the count, or an empty slot
    LM_GUARD_NO_ELEMENT,   // an element id outside the count, an empty slot or an unbound element
    LM_GUARD_NO_OBJECT,    // no current object, no UiObject or no DisplayObject
    LM_GUARD_NO_ROOM,      // a UiObject or DisplayObject that did not fit
    LM_GUARD_NO_ANIMATION, // an animation index that the part does not list
    LM_GUARD_NO_ENTRY,     // a part entry that is not there
    LM_GUARD_NOT_CACHED,   // a picture whose file the cache holds no data for
    LM_GUARD_NO_PICTURES,  // a picture file whose data never came
    LM_GUARD_STYLE,        // a frame style outside 0..2
    LM_GUARD_FIGURE,       // a figure index outside 0..21 or of the other slot's parity
    LM_GUARD_NO_SCENE,     // no current scene to ask for the package source
    LM_GUARD_COUNT
};
// Logs the first refusal of its kind ("layers: ...") and counts each.
void lm_guard(LmGuard kind, const char* what);
uint32_t ui_layers_guard_count(LmGuard kind);
void ui_layers_reset();

// ---- host-side lookups (no guest calls) --------------------------------------------
// The layer's bundle: the alternative one when set, else the embedded one.
inline uint32_t lm_bundle(uint32_t layer) {
    const uint32_t alt = psp_read32(layer + LAYER_ALT);
    return alt ? alt : layer + LAYER_BUNDLE;
}
// The layer of an index (low 16 bits, signed), or 0 (refused) when the index
// is outside the count or the slot is empty.
uint32_t lm_layer(uint32_t mgr, uint32_t index);
// The element of an id (low 16 bits, signed), or 0 (refused) likewise.
uint32_t lm_element(uint32_t mgr, uint32_t id);
// The element's DisplayObject, or 0 (refused) when the element, its
// UiObject or its DisplayObject is missing.
uint32_t lm_element_do(uint32_t mgr, uint32_t id);
// The current object of the current layer and its DisplayObject; false
// (refused) when either is missing.
struct LmCurrent {
    uint32_t layer, object, display;
};
bool lm_current(uint32_t mgr, LmCurrent* out);

// ---- scratch halfwords on the guest stack -----------------------------------------------
// Builds a 16-bit word in a scratch slot below sp: stores `init` (0x000E1310),
// then sets or clears each mask by its switch (0x000E1320), in order. Calls
// are sites site, site+1, ... of fn. False when an unwind passes.
struct LmBit {
    uint32_t mask, on;
};
bool lm_build16(uint32_t fn, uint32_t site, uint32_t init, const LmBit* bits, int n, uint32_t* out);

// ---- function lists ------------------------------------------------------------------------
#define LM_MANAGER_FUNCS(X) X(0003A8E4) X(0003AD84) X(0003AB54) X(0003AC74) X(0003A914) X(0003A9A4) \
    X(0003AAD8) X(0003AB04)
#define LM_MANAGER_PIECES(X) X(0003ABC8) X(0003ACE0) X(0003A94C) X(0003A9E0) X(0003AA0C) X(0003AA48) \
    X(0003AA70)
#define LM_LOAD_FUNCS(X) X(0003B1E4) X(0003B300) X(0003B1BC) X(0003B330) X(0003B3A4) X(0003ADD0) \
    X(0003AF34) X(0003B118) X(0003B190)
#define LM_LOAD_PIECES(X) X(0003B3D4) X(0003AF7C) X(0003AF9C) X(0003B0C8) X(0003B0CC) X(0003B14C)
#define LM_OBJECT_FUNCS(X) X(0003B41C) X(0003B708) X(0003B7A0) X(0003BBF0) X(0003BC10) X(0003BC64) \
    X(0003BE18) X(0003C88C)
#define LM_ELEMENT_FUNCS(X) X(0003B840) X(0003B9EC) X(0003BB14) X(0003BEF4) X(0003C144) X(0003C1AC) \
    X(0003C25C) X(0003C294) X(0003C2F4) X(0003C1F4) X(0003C048) X(0003BF14) X(0003D5E4)
#define LM_CURRENT_FUNCS(X) X(0003C354) X(0003C54C) X(0003C630) X(0003C764) X(0003C4FC) X(0003C81C) \
    X(0003C42C) X(0003C4A0) X(0003C91C) X(0003C9BC) X(0003C950) X(0003C9EC) X(0003CA10) X(0003CA38) \
    X(0003CABC) X(0003CA5C) X(0003CAC4) X(0003CB4C) X(0003CB1C) X(0003CE48) X(0003CF64) X(0003CFC4) \
    X(0003CD90) X(0003CD18)
#define LM_PICTURE_FUNCS(X) X(0003D2E0) X(0003D460) X(0003D1E0)
#define LM_PICTURE_PIECES(X) X(0003D358) X(0003D4C0)
#define LM_WINDOW_FUNCS(X) X(0003D744) X(0003D9B0) X(0003DA04) X(0003DB60) X(0003D884) X(0003DBC0) \
    X(0003DE24) X(0003DF34) X(0003DDFC) X(0003DF40) X(0003DFD0) X(0003E0C0) X(0003E1AC) X(0003E298) \
    X(0003E388) X(0003E474) X(0003DF70) X(0003E5A0) X(0003E560)
#define LM_WINDOW_PIECES(X) X(0003D8E4) X(0003D928) X(0003D988)

#define LM_DECLARE(a) void psp_func_##a();
LM_MANAGER_FUNCS(LM_DECLARE) LM_MANAGER_PIECES(LM_DECLARE)
LM_LOAD_FUNCS(LM_DECLARE) LM_LOAD_PIECES(LM_DECLARE)
LM_OBJECT_FUNCS(LM_DECLARE)
LM_ELEMENT_FUNCS(LM_DECLARE)
LM_CURRENT_FUNCS(LM_DECLARE)
LM_PICTURE_FUNCS(LM_DECLARE) LM_PICTURE_PIECES(LM_DECLARE)
LM_WINDOW_FUNCS(LM_DECLARE) LM_WINDOW_PIECES(LM_DECLARE)
#undef LM_DECLARE
