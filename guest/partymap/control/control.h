// The party map's control layer: the party controller (its members, its
// step start, its per-frame update and draw) and the map loader that brings
// a freshly set-up controller to a playable map. Everything lives in guest
// memory; callees of other directories are reached by address.
#pragma once

#include "runtime/guest.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/partymap/view/exports.h"
#include "guest/script/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

namespace pmc {

// ---- the party controller (96 bytes) ------------------------------------------
inline constexpr uint32_t CTRL_SIZE = 96;
inline constexpr uint32_t MAP_ID = 0, POS_X = 4, POS_Y = 8, STEP_X = 12, STEP_Y = 16, MAP_W = 20, MAP_H = 24,
                          MAP_FILE_KEY = 28, FLAGS = 32, STEP_DX = 36, STEP_DY = 40, LAST_VCOUNT = 44,
                          BUMP_COOLDOWN = 48, PAN_X = 52, PAN_Y = 56, PAN_STEP_X = 60, PAN_STEP_Y = 64,
                          PAN_FRAMES = 68, PAN_PHASE = 72, PAN_HOLD = 76, UI_LAYERS = 80, BG = 84, MAP_OBJ = 88,
                          P2 = 92;
inline constexpr uint32_t LOAD_PENDING = 0x1, MAP_READY = 0x2, STEPPED = 0x4;

// ---- members' sizes and fields used ------------------------------------------------
inline constexpr uint32_t UI_LAYER_COUNT = 3, UI_ELEMENT_COUNT = 50;

// ---- fixed guest objects --------------------------------------------------------------

// ---- sound effects --------------------------------------------------------------------
inline constexpr uint32_t CUE_STEP = 1018, CUE_PASSAGE = 1021;

// ---- walking ---------------------------------------------------------------------------
inline constexpr uint32_t BTN_UP = 0x0010, BTN_RIGHT = 0x0020, BTN_DOWN = 0x0040, BTN_LEFT = 0x0080,
                          BTN_CIRCLE = 0x2000;
inline constexpr uint32_t MOTION_STEP = 16;
inline constexpr uint32_t BUMP_FRAMES = 60, CUE_BUMP = 1030;

// The input step's frame (32 bytes): held and pressed copies at +0 and +4,
// the motion id at +8, s0 at +16, ra at +20; s0 holds the controller.
inline constexpr uint32_t INPUT_FRAME = 32, IN_HELD = 0, IN_PRESSED = 4, IN_MOTION = 8, IN_S0 = 16, IN_RA = 20;
// The walk driver's frame (32 bytes): the motion id at +16, the kept map
// flags at +20.
inline constexpr uint32_t DRIVER_FRAME = 32, DRV_MOTION = 16, DRV_KEPT = 20;

// The attribute byte of the cell at (col, row) of the map object's grid; a
// cell outside the map or past the record is a stop cell of attribute 0.
uint32_t cell_attribute(uint32_t map_obj, uint32_t col, uint32_t row);

// ---- return walk, script wait, covering ---------------------------------------------
inline constexpr uint32_t MOTION_RETURN = 31, MOTION_WAIT = 26;

// ---- map switch -------------------------------------------------------------------------

// ---- region focus ------------------------------------------------------------------------
inline constexpr uint32_t FOCUS_FRAMES = 60;
// The set-up's frame (48 bytes): the region's middle at +16, the copy of
// `pan` at +24.
inline constexpr uint32_t FOCUS_FRAME = 48, FOCUS_MIDDLE = 16, FOCUS_PAN = 24;

// ---- region focus sequence ----------------------------------------------------------------
inline constexpr uint32_t PHASE_TABLE = 0x000EFCF0; // seven arm addresses, by phase
inline constexpr uint32_t PHASE_COUNT = 7;
inline constexpr uint32_t CUE_REGION = 1019;
// The sequence's frame (32 bytes): the zero step at +0, the map size at +8,
// the copy of `pos` at +16, s0 at +24, ra at +28; s0 holds the controller
// in every arm.
inline constexpr uint32_t SEQ_FRAME = 32, SEQ_ZERO = 0, SEQ_SIZE = 8, SEQ_POS = 16, SEQ_S0 = 24, SEQ_RA = 28;

// ---- the loader's frame ------------------------------------------------------------------
// 32 bytes; the avatar's float pair at +16.
inline constexpr uint32_t LOADER_FRAME = 32, LOADER_PAIR = 16;

// Refused steps, counted per kind (host-side; reset with the guest state).
enum Guard : uint32_t { GUARD_NO_MEMBER, GUARD_CELL, GUARD_NO_SPRITE, GUARD_MAP_NUMBER, GUARD_COUNT };
void guard(Guard g, const char* what);
uint32_t guard_count(Guard g);

} // namespace pmc

// The controller: constructor, set-up, release, deleting destructor, step
// start and the step start along a stored vector.
void psp_func_0009CF30();
void psp_func_0009D05C();
void psp_func_0009CF70();
void psp_func_0009D00C();
void psp_func_0009D1E0();
void psp_func_0009D5B0();
// Its per-frame update and draw.
void psp_func_0009DBC0();
void psp_func_0009DBF8();
// The map loader.
void psp_func_0009E32C();
// The walk input step (and its continuation), the walk frame step and the
// walk driver.
void psp_body_0009D5D0(uint32_t entry);
void psp_func_0009D5D0();
void psp_at_0009D774();
void psp_func_0009D8C8();
void psp_func_0009DA0C();
// The return walk frame, the script wait frame and the covering step.
void psp_func_0009D328();
void psp_func_0009D510();
void psp_func_0009DC38();
// The map switch and the re-placement step.
void psp_func_0009E664();
void psp_func_0009E708();
// The script object command.
void psp_func_0009E8FC();
// The point clamp and the region focus set-up with its loop pieces.
void psp_func_0009DC84();
void psp_func_0009DD04();
void psp_func_0009DD88();
void psp_body_0009DDA0(uint32_t entry);
void psp_func_0009DDA0();
void psp_func_0009DDFC();
void psp_body_0009DE18(uint32_t entry);
void psp_func_0009DE18();
// The region focus sequence, its phase arms and their common return.
void psp_func_0009DFA8();
void psp_func_0009E078();
void psp_body_0009DFE4(uint32_t entry);
void psp_func_0009DFE4();
void psp_body_0009E090(uint32_t entry);
void psp_func_0009E090();
void psp_body_0009E0E4(uint32_t entry);
void psp_func_0009E0E4();
void psp_body_0009E1B8(uint32_t entry);
void psp_func_0009E1B8();
void psp_body_0009E278(uint32_t entry);
void psp_func_0009E278();
void psp_body_0009E234(uint32_t entry);
void psp_func_0009E234();
void psp_func_0009E304();

namespace pmc {
// Is the member at ctrl + slot there? Logs (once) and counts a refusal.
inline bool member(uint32_t ctrl, uint32_t slot) {
    if (psp_read32(ctrl + slot) != 0) return true;
    guard(GUARD_NO_MEMBER, "a member that could not be allocated: its call is skipped");
    return false;
}
} // namespace pmc
