// Play flow B: linked play over the ad-hoc link (play mode 1) and play
// against sides driven on this console (play mode 2). The driver and its
// event handlers, the opponent blocks and the computer-side driver, the
// action records with their chooser, update and list walk, the player event
// slots and tally rows, and the labels, status panels, badges and number
// displays of the linked-play screen.
#pragma once

#include "guest/play/context/play_records.h"
#include "guest/play/flow_a/flow_a.h"
#include "runtime/guest.h"
#include "guest/data/progress/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/controller/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

// ---- PlayController fields (flow A's names where they are the same word) -------------
inline constexpr uint32_t FB_LINK_LAYER_WORD = 396;
inline constexpr uint32_t FB_RESULT_TABLE = 400;
inline constexpr uint32_t FB_MESSAGES = 404;
inline constexpr uint32_t FB_BADGE_BLOCK = 408;      // 404 bytes
inline constexpr uint32_t FB_BADGE_BLOCK_SIZE = 404;
inline constexpr uint32_t FB_BADGES = 412;           // 4 x 76-byte SpriteRecord
inline constexpr uint32_t FB_BADGE_SIZE = 76;
inline constexpr uint32_t FB_CORNERS_A = 716;        // 4 x 3 f32
inline constexpr uint32_t FB_CORNERS_B = 764;
inline constexpr uint32_t FB_BLOCKS = 812;           // OpponentBlock of side k at +812 + 236 (k - 1)
inline constexpr uint32_t FB_BLOCK_SIZE = 236;
inline constexpr uint32_t FB_BLOCKS_SIZE = 944;
inline constexpr uint32_t FB_INDEX_TABLE = 1756;
inline constexpr uint32_t FB_CURVE_TABLE = 1760;
inline constexpr uint32_t FB_SCALE_TABLE = 1764;
inline constexpr uint32_t FB_CANDIDATE_COUNT = 1768; // s16
inline constexpr uint32_t FB_CANDIDATES = 1770;      // s16[]
inline constexpr uint32_t FB_ACTIONS = 1888;         // 48 x 40-byte PlayAction
inline constexpr uint32_t FB_ACTION_SIZE = 40;
inline constexpr uint32_t FB_ACTION_COUNT = 48;
inline constexpr uint32_t FB_ACTION_TABLE = 3808;    // 60 pairs of s16

// ---- SpriteRecord (badge) ------------------------------------------------------------
inline constexpr uint32_t SR_COLOUR = 0, SR_CORNERS = 16, SR_TEXTURE = 32, SR_SPRITE = 64, SR_SHOWN = 68,
                          SR_LEVEL = 72;

// ---- OpponentBlock -----------------------------------------------------------------------
inline constexpr uint32_t OB_STEP = 0x00, OB_ROW = 0x04, OB_PART = 0x08, OB_CURVE = 0x0C, OB_VALUES = 0x0E,
                          OB_STEPS = 0x18, OB_TIMER = 0xB8, OB_LEVEL = 0xBA, OB_LIMITS = 0xC0,
                          OB_SUM = 0xD4, OB_LIST = 0xD8, OB_MASK0 = 0xE4, OB_MASK1 = 0xE8;
inline constexpr uint32_t OS_THRESHOLD = 0x0, OS_TRIGGER = 0x4, OS_CHANGES = 0x6, OS_SIZE = 16;

// ---- PlayAction and PlayActionList -------------------------------------------------------
inline constexpr uint32_t PA_USED = 0, PA_PREV = 4, PA_NEXT = 8, PA_MASK0 = 12, PA_MASK1 = 16, PA_ID = 20,
                          PA_FIRST_ID = 22, PA_SECOND_ID = 24, PA_TIME = 26, PA_SECOND_TIME = 28,
                          PA_VALUE = 30, PA_SECOND_VALUE = 32, PA_FLAG = 34, PA_SOURCE = 36, PA_TARGET = 37;
inline constexpr uint32_t AL_COUNT = 0, AL_FIRST = 4, AL_LAST = 8;

// ---- PlayerRoster (PlayContext +200) -------------------------------------------------

// ---- PlayStateRecord fields of flow B (PSR_PLAY_STATE is the play mode byte,
// PSR_RUN_STATE the play step byte; flow B's names for the shared offsets) ---------------
inline constexpr uint32_t FBS_RESULTS = PSR_MODE_GAUGE;      // 4 x 40-byte PlayerResult (play mode 2)
inline constexpr uint32_t FBS_SCORES = PSR_RESULTS; // s32 score of side k at +280 + 40k
inline constexpr uint32_t FBS_REFLECT1 = PSR_BADGE_SWITCHES, FBS_REFLECT2 = PSR_BADGE_SWITCHES + 4;
inline constexpr uint32_t FBS_DATA = PSR_FIELD_OBJECTS;      // data record, byte +66 the badge opacity
inline constexpr uint32_t FBS_PROGRESS = PSR_FIELD_OBJECTS + 16;

// ---- PlayContext fields ------------------------------------------------------------------
inline constexpr uint32_t FBC_RESULTS = PC_TAIL + 16;                 // 4 x 40-byte PlayerResult (linked)
inline constexpr uint32_t FBC_PARTICIPANTS = PC_TAIL + PTR_LINK_WORD_A;
inline constexpr uint32_t FBC_LOCAL = PC_TAIL + PTR_LINK_WORD_B;

// ---- statics of the source file ------------------------------------------------------
inline constexpr uint32_t FB_SLOT_IDS = 0x20AE40;    // s16[4][3]
inline constexpr uint32_t FB_EVENT_SLOTS = 0x20AE58; // 4 x 8 bytes
inline constexpr uint32_t FB_ROWS = 0x20AE78;        // u32 row count, then 4 x 156-byte tally blocks
inline constexpr uint32_t FB_TALLY = 0x20AE7C;
inline constexpr uint32_t FB_TALLY_SIZE = 156;
inline constexpr uint32_t FB_RESULTS_PTR = 0x20B0EC;
inline constexpr uint32_t FB_LABELS = 0x20B0F0;      // state words, records at +16, pointers at +320
inline constexpr uint32_t FB_PANELS = 0x20B240;
inline constexpr uint32_t FB_STATIC_RECORDS = 16, FB_STATIC_POINTERS = 320, FB_TEXT_RECORD = 76;

// ---- other globals -----------------------------------------------------------------------
inline constexpr uint32_t FB_DISPATCH_TABLE = 0xEC5B8;
inline constexpr uint32_t FB_LOCAL_PANELS = 0xF42D8, FB_OTHER_PANELS = 0xF42D0;

// ---- neighbours reached by address (flow A's FX_ names where it has them) ------------------

// ---- refused steps -----------------------------------------------------------------------
enum FbGuard : int {
    FB_GUARD_PLAYERS,     // a player count above the four slots
    FB_GUARD_RESULT_INDEX,// a result entry index past the result table
    FB_GUARD_SIDE,        // a side outside 0..3
    FB_GUARD_MISSING,     // a missing element, sprite, object or resource
    FB_GUARD_SLOT,        // a label, panel or event slot outside 0..3
    FB_GUARD_COUNT
};
void fb_guard(FbGuard kind, const char* what);
uint32_t flow_b_guard_count(FbGuard kind);

// ---- small helpers ---------------------------------------------------------------------
inline uint32_t fb_word(uint32_t base, uint32_t off) { return psp_read32(base + off); }
inline int32_t fb_s16(uint32_t a) { return (int32_t)(int16_t)psp_read16(a); }
inline uint32_t fb_context() { return psp_read32(PLAY_CONTEXT_PTR); }
inline uint32_t fb_player_count(uint32_t ctrl) {
    return psp_read32(fb_word(ctrl, play_controller::play_controller::SETUP) +
                      play_context::play_config_record::LINK_WORD);
}
// The count as it bounds writes into four-entry arrays.
inline int32_t fb_bounded(int32_t count) {
    if (count > 4) {
        fb_guard(FB_GUARD_PLAYERS, "a player count above four");
        return 4;
    }
    return count;
}
inline uint32_t fb_action_list(uint32_t ctrl, int32_t side) {
    return side == 0 ? fb_word(ctrl, play_controller::play_controller::STATE) + PSR_EFFECT_LIST
                     : ctrl + FB_BLOCKS + FB_BLOCK_SIZE * (uint32_t)(side - 1) + OB_LIST;
}

#define FB_PIECE(a) void psp_func_##a() { psp_unresumable_entry(0x##a); }

// ---- the functions ---------------------------------------------------------------------
#define FB_FUNCS(X) X(00081C80) X(00081BB4) X(0008156C) X(00081474) X(00081754) X(00081A10) X(00081770) \
    X(00081AA8) X(00081A4C) X(0007EC8C) X(0007EB98) X(0007EC30) X(0007EC40) X(0007EC68) X(0007E344) \
    X(0007E760) X(0007E7E8) X(0007EACC) X(0007EA50) X(0007E994) X(0007F000) X(0007EED8) X(0007F01C) \
    X(0007F254) X(0007F514) X(0007F738) X(0007F76C) X(0007FB5C) X(0007F9CC) X(0007F7CC) X(0007F8E0) \
    X(0007FC0C) X(0007FF14) X(0007FFAC) X(0007FF74) X(0007FDCC) X(0007FE1C) X(0007FFE8) X(0007FF04) \
    X(0007FF0C) X(00080560) X(00080528) X(00080B04) X(00080A5C) X(00080BFC) X(00081200) X(00081150) \
    X(000810C0) X(000810D4) X(0007E3CC) X(0007E648) X(0007E710) X(0007E5B0) X(0007E20C) X(0007E1D0) \
    X(0007E0CC)
// The dispatcher's case arms: they run in its frame with a0 = the controller.
#define FB_LABELS(X) X(00081BE0) X(00081BF4) X(00081C08) X(00081C1C) X(00081C30) X(00081C44) X(00081C58) \
    X(00081C6C)
// Pieces entered only from the code before them.
#define FB_PIECES(X) X(000814B8) X(000814D8) X(000817D0) X(000817DC) X(00081864) X(00081B34) X(00081A74) \
    X(0007ED84) X(0007EDD0) X(0007EBE8) X(0007E37C) X(0007E798) X(0007E9E8) X(0007F080) X(0007F198) \
    X(0007F224) X(0007F55C) X(0007F5CC) X(0007F6C0) X(0007FBB4) X(0007FA74) X(0007F808) X(0007F870) \
    X(0007F890) X(0007F910) X(0007F980) X(0007FCA0) X(0007FD30) X(0007FF2C) X(0007FF84) X(00080398) \
    X(000804B4) X(0008084C) X(000809DC) X(00080B38) X(00080CA4) X(00080D68) X(00080E50) X(00080E78) \
    X(0008126C) X(000811D0)

#define FB_DECLARE(a) void psp_func_##a();
FB_FUNCS(FB_DECLARE)
FB_PIECES(FB_DECLARE)
#undef FB_DECLARE
#define FB_DECLARE_LABEL(a) void psp_at_##a();
FB_LABELS(FB_DECLARE_LABEL)
#undef FB_DECLARE_LABEL

static_assert(FBS_RESULTS == 272 && FBS_SCORES == 280 && FBS_REFLECT1 == 536 && FBS_DATA == 748 &&
              FBS_PROGRESS == 764 && FBC_RESULTS == 1644 && FBC_PARTICIPANTS == 1824 && FBC_LOCAL == 1828);
