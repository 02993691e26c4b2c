// The gameplay-module scene: the bar-range preview. It loads one chart,
// lays its notes and bar lines out on a scrolling sheet, lets the player
// pick a first and a last bar, and writes the range into the play request
// record that the play code reads.
#pragma once

#include "guest/play/context/play_records.h"
#include "runtime/guest.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/play/context/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

// ---- PlayModuleScene: 6516 bytes --------------------------------------------------
inline constexpr uint32_t MOD_SCENE_SIZE = 6516;
inline constexpr uint32_t MS_OBJECTS = 44;         // u32 x 12: the scene's own display objects
inline constexpr uint32_t MS_OBJECT_COUNT = 12;
inline constexpr uint32_t MS_PLAIN_A = 44;
inline constexpr uint32_t MS_NOTE_FRAME = 48;      // locators of the note lanes
inline constexpr uint32_t MS_PLAIN_B = 52;
inline constexpr uint32_t MS_FRAME = 56;           // locators of the bar line, labels and title
inline constexpr uint32_t MS_PART = 60;
inline constexpr uint32_t MS_ANIM_A = 64, MS_ANIM_B = 68, MS_ANIM_C = 72;
inline constexpr uint32_t MS_VARIANT_OBJ = 76;     // the one object on layer 1
inline constexpr uint32_t MS_FIXED = 80;
inline constexpr uint32_t MS_MARK = 84;            // mark of the selected bound
inline constexpr uint32_t MS_BASELINE = 88;        // its y is the sheet's base line
inline constexpr uint32_t MS_FILE1 = 92;           // key of the first resident file
inline constexpr uint32_t MS_FILE2 = 96;           // key of the second resident file
inline constexpr uint32_t MS_CHART_REQ = 100;      // hash of the chart file request
inline constexpr uint32_t MS_BANK = 104;           // sound bank handle
inline constexpr uint32_t MS_SELECTOR = 108;       // u8: 0 first bar, else last bar
inline constexpr uint32_t MS_FIRST = 110;          // s16
inline constexpr uint32_t MS_LAST = 112;           // s16
inline constexpr uint32_t MS_TEMPO_LABEL = 116;    // number records
inline constexpr uint32_t MS_FIRST_LABEL = 120;
inline constexpr uint32_t MS_LAST_LABEL = 124;
inline constexpr uint32_t MS_POOL = 128;           // PlayElementPool member, 16 bytes
inline constexpr uint32_t MS_CHART = 144;          // play sub-object [1] member, 268 bytes
inline constexpr uint32_t MS_REQUEST = 412;        // the PlayRequestRecord
inline constexpr uint32_t MS_STATE_RECORD = 416;   // PlayContext + 736
inline constexpr uint32_t MS_PANEL = 420;          // TitlePanelRecord, 19 words
inline constexpr uint32_t MS_ENTRIES = 496;        // PreviewEntry x 500
inline constexpr uint32_t MS_ENTRY_COUNT = 6496;   // u16
inline constexpr uint32_t MS_BARS = 6500;          // table of bar start times
inline constexpr uint32_t MS_SCROLL = 6504;        // u8: 0 idle, 1 lowered, 2 raised
inline constexpr uint32_t MS_SCROLL_STEP = 6505;   // u8: 0..8
inline constexpr uint32_t MS_SPRITE = 6508;        // the range bar sprite
inline constexpr uint32_t MS_DATA_FILE = 6512;     // 1 while a database data file is used

// PreviewEntry: 12 bytes.
inline constexpr uint32_t PV_OBJECT = 0, PV_Y = 4, PV_KIND = 6, PV_BAR = 7, PV_TEMPO = 8;
inline constexpr uint32_t PV_SIZE = 12, PV_COUNT = 500;
inline constexpr uint32_t mod_entry(uint32_t scene, uint32_t k) { return scene + MS_ENTRIES + PV_SIZE * k; }

// TitlePanelRecord words, as scene offsets.
inline constexpr uint32_t TP_TEXT_TABLE = 420, TP_TEXT_SET = 424, TP_OBJECT = 428, TP_STRING = 432;
inline constexpr uint32_t TP_COLOUR = 492;
inline constexpr uint32_t MOD_TITLE_OBJECT = 0x3C7343CA;
inline constexpr uint32_t MOD_TITLE_COLOUR = 0xFF00FFFF;

// ---- PlayRequestRecord --------------------------------------------------------------
inline constexpr uint32_t RQ_VARIANT = 8, RQ_SONG = 12, RQ_PART_SELECTOR = 32, RQ_ANIM_BYTES = 34;
inline constexpr uint32_t RQ_WHOLE = 52, RQ_START = 56, RQ_END = 60, RQ_FIRST = 64, RQ_LAST = 66;
inline constexpr uint32_t RQ_FLAG = 68, RQ_LEAD_IN = 72;

// ---- globals ------------------------------------------------------------------------------
inline constexpr uint32_t MOD_RETURN_SCENE = 7;

// ---- module data ----------------------------------------------------------------------------
inline constexpr uint32_t MOD_CLASS = 0xF6F68;
inline constexpr uint32_t MOD_NOTE_ELEMENTS = 0xE7230;   // 3 rows of 9 s16
inline constexpr uint32_t MOD_TITLE_FORMAT = 0xE7278;
inline constexpr uint32_t MOD_BAR_TEXTURE = 0xE7288;
inline constexpr uint32_t MOD_FILE1_NAME = 0xE7298, MOD_FILE2_NAME = 0xE72A8;
inline constexpr uint32_t MOD_LAYER0_NAME = 0xE72B4, MOD_LAYER1_NAME = 0xE72C8, MOD_LAYER2_NAME = 0xE72D4;
inline constexpr uint32_t MOD_NOTE_CASES = 0xE72E0;      // 7 words: the row case of each variant
inline constexpr uint32_t MOD_FRAME_CASES = 0xE7300;     // 7 words: the element case of +48
inline constexpr uint32_t MOD_STATE_TABLE = 0xE7320;     // 7 words: the update's state arms
inline constexpr uint32_t MOD_VARIANT_ELEMENTS = 0xF3BF0; // 7 bytes: element of +76
inline constexpr uint32_t MOD_LANE_LOCATORS = 0xF3BF8;   // 9 s16
inline constexpr uint32_t MOD_PART_IDS = 0xF3C0A;        // 12 u16
inline constexpr uint32_t MOD_VARIANTS = 7;

// ---- display objects ------------------------------------------------------------------------
// Number record (an element of the pool's array B).
inline constexpr uint32_t NR_VALUE = 4, NR_SLOTS = 16, NR_SLOT_COUNT = 10, NR_MAX_SHOWN = 9;

// ---- refused steps ------------------------------------------------------------------------------
enum ModGuard : int {
    MOD_GUARD_NO_CONTEXT,    // the play context could not be allocated
    MOD_GUARD_EVENT_COUNT,   // a chart walk reached the chart's event count without an end
    MOD_GUARD_ENTRIES_FULL,  // a window with more than 500 notes and bar lines
    MOD_GUARD_BAR_NUMBER,    // a bar line numbered past the bar table
    MOD_GUARD_VARIANT,       // a chart variant outside the byte table's rows
    MOD_GUARD_SELECTOR,      // a negative part selector
    MOD_GUARD_LONG_TEXT,     // a database title longer than its buffer
    MOD_GUARD_NO_TEXT_SET,   // a text set the resource cache lacks
    MOD_GUARD_NO_OBJECT,     // a display object or sprite the layer table or pool could not give
    MOD_GUARD_COUNT
};
// Logs the first refusal of its kind and counts each.
void mod_guard(ModGuard kind, const char* what);
uint32_t module_scene_guard_count(ModGuard kind);

// ---- call helpers -------------------------------------------------------------------------------
inline uint32_t mod_layer_bundle(uint32_t layer) { return psp_read32(gfx_bundles::globals::LAYER_TABLE + 4 * layer); }
inline int32_t mod_s16(uint32_t address) { return (int16_t)psp_read16(address); }
// The bar being edited: the first bar while the selector is 0.
inline int32_t mod_edited_bar(uint32_t scene) {
    return mod_s16(scene + (psp_read8(scene + MS_SELECTOR) == 0 ? MS_FIRST : MS_LAST));
}

// A chart walk's bound: the events of the kinds the chart summary counts, so
// that a walk of a chart without an end event stops once it has seen them all.
struct ModWalk {
    uint32_t left;
    explicit ModWalk(uint32_t scene);
    // False once the walk has used up the chart's events (logged).
    bool next(uint32_t event);
};

// A piece whose working values live only in the code before it: reached
// otherwise, it is reported and the run ends.
#define MOD_PIECE(a) void psp_func_##a() { psp_unresumable_entry(0x##a); }
#define MOD_PIECE_LABEL(a) void psp_at_##a() { psp_unresumable_entry(0x##a); }

// ---- the functions, by file ---------------------------------------------------------------------
#define MOD_OBJECT_FUNCS(X) X(00027E20) X(00027EF8) X(00028044) X(00027F70) X(0002814C)
#define MOD_SHEET_FUNCS(X) X(000281A4) X(00028310) X(00028370) X(00028378) X(00028380) X(00028384) \
    X(00028460) X(00028B58) X(00028ABC)
#define MOD_NUMBER_FUNCS(X) X(00028524) X(000288D4) X(00028A28) X(000290C0) X(00029164)
#define MOD_RANGE_FUNCS(X) X(000293F8) X(000293A8) X(00029208) X(00028F74) X(00029258)
#define MOD_FRAME_FUNCS(X) X(0002981C) X(00029874) X(000298C4) X(000299D0) X(00029A9C) X(00029DC0) \
    X(00029E7C) X(00029F48) X(00029A20) X(00029908) X(00029930) X(00029958) X(000299A4)
#define MOD_FRAME_LABELS(X) X(00029980)
#define MOD_TITLE_FUNCS(X) X(0002A06C) X(0002A000) X(000297C0)
#define MOD_STATE_FUNCS(X) X(0002AA94) X(0002AAD4) X(0002AAF4) X(0002AB90) X(0002AC3C) X(0002AD10) \
    X(0002AD78) X(0002ADCC) X(0002AE48)
#define MOD_CHART_FUNCS(X) X(0002A980) X(0002AA38) X(0002A510) X(0002A610) X(0002A718) X(0002A654)
#define MOD_BUILD_FUNCS(X) X(0002A330) X(0002A2A4) X(0002A950) X(0002A8CC) X(0002A3F0) X(0002A830) \
    X(0002A4C8) X(0002A808)
// Loop heads, continuations and call-return points that only the code
// before them can enter with its working values.
#define MOD_PIECES(X) X(00028068) X(000281F0) X(000282A4) X(00028C50) X(00028D18) X(00028F28) \
    X(00028AFC) X(00028B34) X(000294CC) X(000294D0) X(000292A4) X(00029350) X(0002A544) X(0002A6CC) \
    X(0002A704) X(0002A8F0) X(0002A414)
#define MOD_PIECE_LABELS(X) X(00029840) X(0002984C) X(00029860) X(000297EC) X(000297F8) X(00029804) \
    X(0002980C)

#define MOD_ALL_FUNCS(X) MOD_OBJECT_FUNCS(X) MOD_SHEET_FUNCS(X) MOD_NUMBER_FUNCS(X) MOD_RANGE_FUNCS(X) \
    MOD_FRAME_FUNCS(X) MOD_TITLE_FUNCS(X) MOD_STATE_FUNCS(X) MOD_CHART_FUNCS(X) MOD_BUILD_FUNCS(X) \
    MOD_PIECES(X)
#define MOD_ALL_LABELS(X) MOD_FRAME_LABELS(X) MOD_PIECE_LABELS(X)

#define MOD_DECLARE(a) void psp_func_##a();
#define MOD_DECLARE_LABEL(a) void psp_at_##a();
MOD_ALL_FUNCS(MOD_DECLARE)
MOD_ALL_LABELS(MOD_DECLARE_LABEL)
#undef MOD_DECLARE
#undef MOD_DECLARE_LABEL
