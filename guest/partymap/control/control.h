// The party map's control layer: the party controller (its members, its
// step start, its per-frame update and draw) and the map loader that brings
// a freshly set-up controller to a playable map. Everything lives in guest
// memory; callees of other directories are reached by address.
#pragma once

#include "runtime/guest.h"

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
inline constexpr uint32_t BG_SIZE = 52, MAP_OBJ_SIZE = 0x2834, UI_SIZE = 0x301C, AVATAR_SIZE = 196;
inline constexpr uint32_t UI_LAYER_COUNT = 3, UI_ELEMENT_COUNT = 50;
// Map object: its grid, camera, the party's step and the visible window's origin.
inline constexpr uint32_t MO_GRID = 0, MO_CAM_X = 10216, MO_CAM_Y = 10220, MO_STEP_X = 10224, MO_STEP_Y = 10228,
                          MO_WIN_X = 10248, MO_WIN_Y = 10252;
// Grid record: u16 width and height, then 4-byte cells in rows.
inline constexpr uint32_t GRID_WIDTH = 4, GRID_HEIGHT = 6, GRID_CELLS = 8;
// The largest grid a map record holds.
inline constexpr uint32_t GRID_MAX_CELLS = 4096;
// Avatar: its step pair and the vtable of its deleting destructor.
inline constexpr uint32_t AV_STEP_X = 140, AV_STEP_Y = 144, AV_VTABLE = 104;

// ---- fixed guest objects --------------------------------------------------------------
inline constexpr uint32_t HEAP = 0x00105BC0;
inline constexpr uint32_t BGM = 0x00187FB4;
inline constexpr uint32_t FILE_MANAGER = 0x00128518;
inline constexpr uint32_t CURRENT_SCENE = 0x001328B0;
inline constexpr uint32_t SCENE_VTABLE = 40;
inline constexpr uint32_t LOOK_WORD = 0x0018777C;

// ---- sound effects --------------------------------------------------------------------
inline constexpr uint32_t CUE_STEP = 1018, CUE_PASSAGE = 1021;

// ---- callees of other directories -----------------------------------------------------
inline constexpr uint32_t HEAP_FREE = 0x00000534;
inline constexpr uint32_t HEAP_ALLOC = 0x0000109C;
inline constexpr uint32_t FILE_READY = 0x000130BC;
inline constexpr uint32_t UI_INIT = 0x0003A8E4;
inline constexpr uint32_t UI_DELETE = 0x0003AB04;
inline constexpr uint32_t UI_TABLES = 0x0003AD84;
inline constexpr uint32_t UI_UPDATE = 0x0003AF34;
inline constexpr uint32_t UI_DRAW = 0x0003B118;
inline constexpr uint32_t PLAY_SE = 0x0009C380;
inline constexpr uint32_t BG_CTOR = 0x0009EAC8;
inline constexpr uint32_t BG_DELETE = 0x0009EB38;
inline constexpr uint32_t BG_SELECT = 0x0009EB88;
inline constexpr uint32_t BG_BUNDLE_STEP = 0x0009EC94;
inline constexpr uint32_t BG_DRAW = 0x0009ECB0;
inline constexpr uint32_t BG_LOAD_STEP = 0x0009ECD8;
inline constexpr uint32_t BG_PLACE = 0x0009F008;
inline constexpr uint32_t MO_CTOR = 0x0009F098;
inline constexpr uint32_t MO_DELETE = 0x0009F1B4;
inline constexpr uint32_t MO_LOAD = 0x0009F224;
inline constexpr uint32_t MO_UPDATE = 0x000A10E0;
inline constexpr uint32_t MO_DRAW = 0x000A1178;
inline constexpr uint32_t MO_BUILD_STEP = 0x000A12A0;
inline constexpr uint32_t MO_SETTLE = 0x000A1554;
inline constexpr uint32_t MO_FOLLOW = 0x000A16D4;
inline constexpr uint32_t AV_CTOR = 0x000A48BC;
inline constexpr uint32_t AV_SET_UI = 0x000A49BC;
inline constexpr uint32_t AV_LOAD = 0x000A49C4;
inline constexpr uint32_t AV_DRAW = 0x000A4FA8;
inline constexpr uint32_t AV_LOAD_STEP = 0x000A4FB0;
inline constexpr uint32_t AV_PLACE = 0x000A5168;
inline constexpr uint32_t FLAG_BITS = 0x000DC620;
inline constexpr uint32_t ZERO_WORD = 0x000DC7B8;

// ---- the loader's frame ------------------------------------------------------------------
// 32 bytes; the avatar's float pair at +16.
inline constexpr uint32_t LOADER_FRAME = 32, LOADER_PAIR = 16;

// Refused steps, counted per kind (host-side; reset with the guest state).
enum Guard : uint32_t { GUARD_NO_MEMBER, GUARD_CELL, GUARD_COUNT };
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

namespace pmc {
// Is the member at ctrl + slot there? Logs (once) and counts a refusal.
inline bool member(uint32_t ctrl, uint32_t slot) {
    if (psp_read32(ctrl + slot) != 0) return true;
    guard(GUARD_NO_MEMBER, "a member that could not be allocated: its call is skipped");
    return false;
}
} // namespace pmc
