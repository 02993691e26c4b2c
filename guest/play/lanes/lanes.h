// Lanes and play input: the lane mapping through the key layouts of the save
// block, the LaneInput object with its lane events, lane-group effects, key
// displays, combo popups and judgement marks, the per-frame lane input, the
// lane key guide, the play display elements of the PlayHud (gauge, centre
// and side indicators, side reactions, texts, challenge caption and panel)
// and the challenge evaluation. Callees outside this directory are reached
// at their guest addresses.
#pragma once

#include "guest/play/context/play_records.h"
#include "runtime/guest.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/flow/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

// ---- globals and module data --------------------------------------------------------
constexpr uint32_t LN_KEY_CONFIG_TABLE = 0xF40E8; // u32[3]: the key layout of style s at +4s
constexpr uint32_t LN_LANE_MASKS = 0xEC394;        // u16[3] lane-enable masks
constexpr uint32_t LN_LANE_COLUMNS = 0xEC39C;      // u8[3][9] screen column of a lane per style
constexpr uint32_t LN_ELEMENT_KEYS = 0xEC2F0;      // s16 anchor key per column (or lane)
constexpr uint32_t LN_KEY_ICONS = 0xEC3C0;         // 14 x {u32 button, u16 one, u16 two}
constexpr uint32_t LN_KEY_ICON_RECTS = 0xF40F8;    // 12-byte {s16 u, v, w, h, u32 colour}
constexpr uint32_t LN_GUIDE_FILE_NAME = 0xEC430;
constexpr uint32_t LN_REACTION_FIRST_NAME = 0xEC440;
constexpr uint32_t LN_CENTRE_NAME = 0xEC46C;
constexpr uint32_t LN_REACTION_LOOKS = 0xF4260;    // u32[13] part names
constexpr uint32_t LN_COMBO_THRESHOLDS = 0xF4294; // s16[18]
constexpr uint32_t LN_PI_HALF = 0x3FC90FDB, LN_MINUS_PI_HALF = 0xBFC90FDB;

// ---- LaneInput (216 bytes) ------------------------------------------------------------
constexpr uint32_t LI_EVENTS = 0, LI_SHOWN = 9, LI_EXTRA = 18, LI_PRESS_OBJECTS = 28, LI_KEY_CODES = 64,
                   LI_KEY_OBJECTS = 84, LI_EFFECT_CODES = 120, LI_EFFECT_OBJECTS = 128, LI_ANCHORS = 140,
                   LI_POPUPS = 152, LI_POPUP_REQUESTS = 160, LI_POPUP_TIMERS = 168, LI_LATCHED = 172,
                   LI_COLLECTING = 174, LI_STATE = 176, LI_SETTINGS = 180, LI_PROGRESS = 184,
                   LI_CONTEXT = 188, LI_SUB6 = 192, LI_SUB2 = 196, LI_SUB1 = 200, LI_POOL = 204,
                   LI_READER = 208, LI_SUB10 = 212;
constexpr uint32_t LI_SIZE = 216, LI_STATE_BYTES = 0xB0;
constexpr uint32_t LANES = 9;

// ---- PlayStateRecord and PlayContext fields: the shared records' words by the names
constexpr uint32_t PSR_GAUGE = PSR_MODE_GAUGE;          // s32 + 40p: gauge value 0..1024
constexpr uint32_t PSR_SCORING_MODE = PSR_FLOW_C_STARTED; // u8: non-zero = five grades
constexpr uint32_t PSR_SCORE = PSR_RESULTS; // s32 + 40p: score
constexpr uint32_t PSR_JUDGED = PSR_GRADE_COUNTS; // s16 + 8s: notes judged
constexpr uint32_t PSR_SLIDE = PSR_FIELD_SCALE + 4;     // f32: vertical slide factor
// The word the shared records call the song time in ms: the press sound lookup
// takes it as its sound data.
constexpr uint32_t PSR_SOUND_DATA = PSR_TIME_MS;
constexpr uint32_t PSR_LANE_OFFSET = PSR_SCALED_FIELD + 2; // s16: lane vertical offset
constexpr uint32_t PSR_GUIDE_FADE_A = PSR_FIELD_OBJECTS, PSR_GUIDE_FADE_B = PSR_FIELD_OBJECTS + 4;

// ---- DisplayObject fields -------------------------------------------------------------

// ---- calls ----------------------------------------------------------------------------
inline uint32_t sx16(uint32_t v) { return (uint32_t)(int32_t)(int16_t)v; }
inline int32_t s16v(uint32_t v) { return (int16_t)v; }
inline int32_t s16at(uint32_t a) { return (int16_t)psp_read16(a); }
inline int32_t s32at(uint32_t a) { return (int32_t)psp_read32(a); }
inline uint32_t ln_bundle_of(uint32_t object) {
    return psp_read32(gfx_bundles::globals::LAYER_TABLE +
                      4 * psp_read8(object + gfx_display::display_object::LT_LAYER));
}
// Pivot from the placed part's size: truncating division by 32.
inline void ln_pivot(uint32_t object) {
    psp_write16(object + gfx_display::display_object::PIVOT,
                (uint32_t)(s32at(object + gfx_display::display_object::RECT1_W) / 32));
    psp_write16(object + gfx_display::display_object::PIVOT_Y,
                (uint32_t)(s32at(object + gfx_display::display_object::RECT1_H) / 32));
}
// The screen factor about a reference object's x: cx + trunc(f * (x - cx)).
inline uint32_t ln_scale_x(uint32_t ref, float f, uint32_t x) {
    const int32_t cx = s16at(ref + gfx_display::display_object::PIVOT);
    const float d = (float)(s16v(x) - cx);
    return (uint32_t)cx + psp_trunc_w_s(f * d);
}

// A piece of a routine that only its routine enters, carrying on with a
// register state only the routine knows: reached any other way it is
// reported and the run ends.
#define LN_PIECE(a) void psp_func_##a() { psp_unresumable_entry(0x##a); }

// ---- refused steps --------------------------------------------------------------------
enum LnGuard : int {
    LN_GUARD_LANE,          // a lane event offset above 8
    LN_GUARD_NO_OBJECT,     // a layer move that gave no object
    LN_GUARD_NO_RECORD,     // a missing resource-cache record or layout object
    LN_GUARD_STYLE,         // a play style of 3 or more
    LN_GUARD_NO_SPRITE,     // a key guide icon that got no sprite
    LN_GUARD_ICONS,         // a key guide lane with more than two icons
    LN_GUARD_SLOT,          // a text slot other than 0 and 1
    LN_GUARD_COUNT
};
void ln_guard(LnGuard kind, const char* what);
uint32_t play_lanes_guard_count(LnGuard kind);

// An element callback: a 16-byte frame holding ra, a1 = the element, a0 =
// the PlayHud, and the kind's step; `ret` is the call's return point.
inline void ln_trampoline(psp_fn step, uint32_t ret) {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 0, 0, 0);
    r[PSP_A1] = r[PSP_A0];
    r[PSP_A0] = psp_read32(play_context::globals::PLAY_LANE_OBJECTS_SLOT);
    if (psp_call_fn_ret(step, ret)) return;
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

// PlayHud fields.
constexpr uint32_t HUD_STATE = 4, HUD_SETTINGS = 8, HUD_PROGRESS = 12, HUD_POOL = 16, HUD_SUB6 = 20,
                   HUD_LANE_INPUT = 24, HUD_SUB4 = 28, HUD_SUB7 = 32, HUD_OWNER_GEN = 60, HUD_TEXTS_UP = 64,
                   HUD_SLOTS = 68, HUD_CAPTION_RECORDS = 220, HUD_CAPTION_OBJECTS = 228, HUD_CAPTION_ENTRIES = 236;
