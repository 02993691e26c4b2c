// The party's figure on the map: a character actor with a tile position,
// a 16-step tween toward its target, a facing, the motion it shows through
// the layer manager's elements and one pending sound cue.
#pragma once

#include "runtime/guest.h"
#include "guest/data/progress/exports.h"
#include "guest/multiplayer/draw/exports.h"

namespace pma {

// ---- PartyAvatar (196 bytes; the character actor fills 0..107) --------------
inline constexpr uint32_t AV_SIZE = 196;
inline constexpr uint32_t AV_LAYERS = 108, AV_CHARACTER = 112, AV_BASE_ELEMENT = 116, AV_VARIANT = 118, AV_LAYER = 119,
                          AV_FACING_X = 120, AV_FACING_Y = 124, AV_STEPS = 128, AV_OFFSET_X = 132, AV_OFFSET_Y = 136,
                          AV_SPARE = 140, AV_TARGET_X = 148, AV_TARGET_Y = 152, AV_TILE_X = 156, AV_TILE_Y = 160,
                          AV_SPARE2 = 164, AV_FACING_CODE = 168, AV_SHOWN = 172, AV_MOTION = 176, AV_SOURCE = 180,
                          AV_STATE = 184, AV_CUE = 188, AV_SWAY = 190, AV_ARRIVED = 192;
inline constexpr uint32_t SET_FIRST = 0, SET_SECOND = 16; // the two directional sets
inline constexpr uint32_t FACE_UP = 0, FACE_RIGHT = 2, FACE_DOWN = 4, FACE_LEFT = 6;
inline constexpr uint32_t STATE_BUILD = 1;           // figure build requested
inline constexpr uint32_t AVATAR_VTABLE = 0x000F7288;
inline constexpr uint32_t BUNDLE_PARAM = 300;
inline constexpr uint32_t TWEEN_STEPS = 16;
inline constexpr float PITCH_X = 48.0f, PITCH_Y = 32.0f, ORIGIN_X = -128.0f, ORIGIN_Y = -224.0f;
inline constexpr float TWEEN_X = 3.0f, TWEEN_Y = 2.0f;
inline constexpr int32_t SWAY_STEP = 4, SWAY_LIMIT = 16;
inline constexpr uint32_t DRAW_BASE = 119;

// Frames. The constructor, display update, layout, place and cue step keep
// s0 (the avatar) at +0 and ra at +4 in 16 bytes; the destructor, load,
// step, step with cue and update keep s0 at +0, s1 at +4 and ra at +8 (s1:
// the flags, the base element id, the sway flag, the sway flag, the motion
// entry bound next); the cue request keeps s0-s2 (avatar, cue A, cue B) at
// +0 and ra at +12. The motion select's loop head runs with a0 the avatar,
// a1 the code and a2 the entry to compare.
inline constexpr uint32_t AV_FRAME = 16;

// Refused steps, counted per kind (host-side; reset with the guest state).
enum Guard : uint32_t { GUARD_NO_NAME, GUARD_UNBOUND_MOTION, GUARD_MOTION_COUNT, GUARD_COUNT };
void guard(Guard g, const char* what);
uint32_t guard_count(Guard g);

} // namespace pma

// Construction, destruction, binding and load.
void psp_func_000A48BC();
void psp_at_000A48C0();
void psp_at_000A48C4();
void psp_func_000A494C();
void psp_func_000A4954();
void psp_at_000A4958();
void psp_at_000A495C();
void psp_at_000A4960();
void psp_func_000A49BC();
void psp_func_000A49C4();
void psp_at_000A49C8();
void psp_at_000A49CC();
void psp_at_000A49D0();
void psp_at_000A49D4();
// Display update, moving query and layout.
void psp_func_000A4AFC();
void psp_at_000A4B00();
void psp_at_000A4B04();
void psp_at_000A4B08();
void psp_func_000A4C24();
void psp_at_000A4C5C();
void psp_at_000A4C64();
void psp_func_000A4C6C();
void psp_at_000A4C70();
void psp_at_000A4C74();
// Step, cue handling, cue request, shift, place and the draw hook.
void psp_func_000A4DC8();
void psp_at_000A4DCC();
void psp_at_000A4DD0();
void psp_at_000A4DD4();
void psp_func_000A4EEC();
void psp_at_000A4EF0();
void psp_at_000A4EF4();
void psp_func_000A4F58();
void psp_at_000A4F5C();
void psp_at_000A4F60();
void psp_func_000A4FA8();
void psp_func_000A5200();
void psp_at_000A5204();
void psp_func_000A5114();
void psp_func_000A5168();
void psp_at_000A516C();
// Figure build, motion select and the single-motion query.
void psp_func_000A4FB0();
void psp_at_000A4FB4();
void psp_at_000A4FB8();
void psp_at_000A4FBC();
void psp_at_000A4FC0();
void psp_at_000A4FC4();
void psp_func_000A5048();
void psp_func_000A5088();
void psp_func_000A50F0();
void psp_func_000A51C0();
void psp_func_000A51D0();

// The avatar's rows of the directory's registration table.
#define PMA_AVATAR_ROWS(FN, AT)                                                                                \
    FN(000A48BC) AT(000A48C0) AT(000A48C4) FN(000A494C) FN(000A4954) AT(000A4958) AT(000A495C) AT(000A4960)    \
    FN(000A49BC) FN(000A49C4) AT(000A49C8) AT(000A49CC) AT(000A49D0) AT(000A49D4)                            \
    FN(000A4AFC) AT(000A4B00) AT(000A4B04) AT(000A4B08) FN(000A4C24) AT(000A4C5C) AT(000A4C64)               \
    FN(000A4C6C) AT(000A4C70) AT(000A4C74)                                                                   \
    FN(000A4DC8) AT(000A4DCC) AT(000A4DD0) AT(000A4DD4) FN(000A4EEC) AT(000A4EF0) AT(000A4EF4)               \
    FN(000A4F58) AT(000A4F5C) AT(000A4F60) FN(000A4FA8) FN(000A5200) AT(000A5204) FN(000A5114)               \
    FN(000A5168) AT(000A516C)                                                                                \
    FN(000A4FB0) AT(000A4FB4) AT(000A4FB8) AT(000A4FBC) AT(000A4FC0) AT(000A4FC4) FN(000A5048) FN(000A5088)  \
    FN(000A50F0) FN(000A51C0) FN(000A51D0)
