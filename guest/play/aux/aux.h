// Play auxiliary objects: the picture pair, the link handle with the
// linked-play messages, digit displays and the placed part numbers, the
// judgement count displays, the play and lane number displays, the lane
// maps and their lookups, the random selector factor, the play theme set
// with its lane element tables and colours, and the play option snapshot.
#pragma once

#include "guest/play/context/play_records.h"
#include "runtime/guest.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/system/exports.h"

// ---- globals ------------------------------------------------------------------------
inline constexpr uint32_t ax_layer_slot(uint32_t layer) { return gfx_bundles::globals::LAYER_TABLE + 4 * layer; }

// ---- module data ---------------------------------------------------------------------
inline constexpr uint32_t AX_PICTURE_PACKAGES = 0xEC640;  // 16 rows of 32 bytes
inline constexpr uint32_t AX_MESSAGE_TABLE = 0xEC840;     // dispatcher entries of types 1..8
inline constexpr uint32_t AX_MESSAGE_OVERRIDES = 0xF4338; // override routines of types 1..8
inline constexpr uint32_t AX_SELECTORS = 0xEC870;         // 16-byte selector entries
inline constexpr uint32_t AX_THEME_COLOURS = 0xEC930;     // 16 arm addresses
inline constexpr uint32_t AX_LANE_TABLES = 0xECBD0;       // 4 x [19][6][2] s16, 456 bytes apart
inline constexpr uint32_t AX_W4A = 0xED2F0, AX_W4B = 0xED388, AX_W5A = 0xED420, AX_W5B = 0xED4DE;
inline constexpr uint32_t AX_THEME_NAMES_0 = 0xED5E8, AX_THEME_NAMES_1 = 0xEC970, AX_THEME_NAMES_2 = 0xEDE90,
                          AX_THEME_NAMES_3 = 0xEDBB8;

// ---- records -------------------------------------------------------------------------
// PlayPicturePair (20 bytes).
inline constexpr uint32_t PP_STATE = 0, PP_SETUP = 4, PP_POOL = 8, PP_PICTURE0 = 12, PP_PICTURE1 = 16;
// PlayExchangeRecord.
inline constexpr uint32_t EX_SIZE = 196;
inline constexpr uint32_t EX_HOST = 2, EX_SIGNAL1 = 4, EX_RESULTS = 5, EX_SIGNAL2 = 6, EX_PLAYERS = 8,
                          EX_OWN_ID = 12, EX_COPIES = 16, EX_WORD4 = 176;
// Play message.
inline constexpr uint32_t MSG_SIZE = 68, MSG_PAYLOAD = 16, MSG_PAYLOAD_SIZE = 36, MSG_WORDS = 20, MSG_DIGEST = 52,
                          MSG_BLOCK_MAX = 32;
// PlayNumberContext / PlayPartOwner (play sub-object [10], 28 bytes).
inline constexpr uint32_t NC_CONTEXT = 0, NC_STATE = 4, NC_SETTINGS = 8, NC_PROGRESS = 12, NC_POOL = 16,
                          NC_PART1 = 20, NC_PART2 = 24;
// DigitDisplay / NumberDisplay (68-byte pool array-B element).
inline constexpr uint32_t DD_VALUE = 4, DD_FRAME = 12, DD_SLOTS = 16, DD_SLOT_COUNT = 10, DD_CALLBACK = 56,
                          DD_BYTE60 = 60, DD_BYTE61 = 61;
// PlayTheme parts.
inline constexpr uint32_t TH_PART1 = 4, TH_PART2 = 12, TH_PART3 = 16;
// PlayOptionSnapshot.
inline constexpr uint32_t OS_SELECTOR = 0, OS_A = 2, OS_B = 4, OS_MODE = 6;

// ---- neighbours reached by address -----------------------------------------------------

// ---- call helpers --------------------------------------------------------------------------
inline uint32_t ax_context() { return psp_read32(PLAY_CONTEXT_PTR); }
inline uint32_t ax_bundle_of(uint32_t object) {
    return psp_read32(ax_layer_slot(psp_read8(object + gfx_display::display_object::LT_LAYER)));
}

// ---- refused steps ---------------------------------------------------------------------------
enum AxGuard : uint32_t {
    AX_GUARD_NO_BUNDLE,       // the loader found no bundle on the picture layer
    AX_GUARD_NO_PACKAGE,      // the binder found no package data
    AX_GUARD_ENTRY_COUNT,     // an entry count of 0 or above 32767
    AX_GUARD_ENTRY_LENGTH,    // an entry with a negative length field
    AX_GUARD_BLOCK_SIZE,      // a block of more than 32 bytes for one message
    AX_GUARD_PLAYER_ID,       // results from a sender without a player id 0..3
    AX_GUARD_NO_OBJECT,       // a digit place whose layer call gave no object
    AX_GUARD_NO_FRAME,        // a lane number display without its frame object
    AX_GUARD_LANE_DRAW,       // a lane draw outside the style's lanes
    AX_GUARD_NO_ELEMENT,      // a placed number without a pool element
    AX_GUARD_COUNT,
};
void ax_guard(AxGuard kind, const char* what);
uint32_t play_aux_guard_count(AxGuard kind);

// A piece of a body that only the code before it enters, with working values
// nothing records: reached otherwise, it is reported and the run ends.
#define AX_PIECE(a) void psp_func_##a() { psp_unresumable_entry(0x##a); }
#define AX_LABEL(a) void psp_at_##a() { psp_unresumable_entry(0x##a); }

// ---- the functions -------------------------------------------------------------------------
#define AX_FUNCS(X) \
    X(00085A44) X(00085A78) X(00085A18) X(00085D0C) X(00085F14) X(00085E50) X(000859F0) X(000859A0) \
    X(00085FA4) X(00085FAC) X(00085FDC) X(00085FEC) \
    X(000864A0) X(000862C0) X(00086434) X(000863DC) X(00086334) X(0008622C) X(0008607C) X(000860D4) \
    X(000860EC) X(00086104) X(00086168) X(000861C4) X(000861F4) X(00086214) \
    X(000864B4) X(00086864) X(000869B8) \
    X(00086A80) X(00086C5C) X(00086E38) X(00087014) X(00086BA4) X(00086D88) X(00086F64) X(00087140) \
    X(00086C34) X(00086E10) X(00086FEC) X(000871C8) \
    X(000878FC) X(000871F0) X(000873F8) X(000875F8) X(0008735C) X(00087564) X(0008776C) X(000873D0) \
    X(000875D0) X(000877E8) X(0008795C) X(00087810) X(000878D4) \
    X(00087CF0) X(00087B18) X(00087FEC) X(000880A4) X(00087DF0) X(00087DAC) X(00087AD4) X(00087ADC) \
    X(0008830C) X(00088348) X(00088700) X(00088420) X(00088B00) X(00088A38) X(0008871C) X(00088448) \
    X(00088B1C) X(00088A54) X(00088714) X(00088440) X(00088B14) X(00088A4C) X(00088384) X(000883A4) \
    X(000883F0) X(00088484) X(0008859C) X(000885BC) X(00088644) X(00088130) X(000882A4) X(000882E8) \
    X(0008821C)
// Pieces entered only from the code before them.
#define AX_PIECES(X) \
    X(00085AEC) X(00085B2C) X(00085D70) X(00086518) X(00086574) X(000865E4) X(0008664C) X(00086688) \
    X(000866B0) X(000866B4) X(000866DC) X(00086768) X(00086788) X(000867C8) X(000867F0) X(00086830) \
    X(000868E8) X(00086968) X(0008697C)
// Return points and branch targets whose working values nothing records.
#define AX_LABELS(X) \
    X(000865B8) X(000865C0) X(00086AC0) X(00086B0C) X(00086B44) X(00086B64) X(00086C1C) X(00086C28) \
    X(00086C50)
// The arms of the theme colour's computed jump: each returns its colour.
#define AX_COLOUR_ARMS(X) X(000883C4, 0xFFFFFFFFu) X(000883D0, 0xFF411010u) X(000883DC, 0xFF241CEDu)

#define AX_DECLARE(a) void psp_func_##a();
AX_FUNCS(AX_DECLARE)
AX_PIECES(AX_DECLARE)
#undef AX_DECLARE
#define AX_DECLARE_LABEL(a) void psp_at_##a();
AX_LABELS(AX_DECLARE_LABEL)
#undef AX_DECLARE_LABEL
#define AX_DECLARE_ARM(a, c) void psp_at_##a();
AX_COLOUR_ARMS(AX_DECLARE_ARM)
#undef AX_DECLARE_ARM
