// The slot-8 menu screen: the standings of up to four players over the
// rounds played so far. It tallies every round on a chart, ranks the rows,
// holds each round, plays the final results and leaves with exit code 1.
// Every callee outside this directory is reached at its guest address.
#pragma once

#include "runtime/guest.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/flow/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/screens/exports.h"

namespace ms8 {

// ---- globals and module data ---------------------------------------------------------
constexpr uint32_t PAD_CROSS = 0x4000;
constexpr uint32_t RECORD_KEYS = 0x132888 + 1872;   // s16 per player index
constexpr uint32_t NAME_TEXT_IDS = 0x132888 + 544;  // s32, 332 bytes apart
constexpr uint32_t VTABLE = 0xF7258;
constexpr uint32_t FIXED_TEXT = 0xEB680;            // UTF-16; also the unit table (U = [0xEB67C + 4n])
constexpr uint32_t UNIT_TABLE = 0xEB67C;
constexpr uint32_t PACKAGE_NAME = 0xEB694, FINAL_FILE = 0xEB6A8, PLAYER_FILE = 0xEB6C4, ROUND_FILE = 0xEB6E0;
constexpr uint32_t CHART_ORIGIN = 0xEB750, SLOT_COLOURS = 0xEB7B0, NO_LABEL_TEXT = 0xEB7F4;
constexpr uint32_t UPDATE_TABLE = 0xEB810, DRAW_TABLE = 0xEB840, STEPS = 11;
constexpr uint32_t ANY_ARENA = 0xFFFF;

// ---- MenuScreen8 (0x290C bytes) -------------------------------------------------------
constexpr uint32_t SIZE = 0x290C;
constexpr uint32_t STEP = 8, DELAY = 28, PAGE_COPY = 40, BUNDLE = 44, BANNER = 48, BASE_COPY = 52, ROUND_COUNT_OBJ = 56,
                   PICTURE = 60, ROUND_MARK = 64, ROUND_TITLE = 68, ROUND_BADGE = 72, ROW_OBJ = 76, ROW_CELLS = 92,
                   FINAL_IMAGE = 204, FINAL_MARK = 208, CHART_TAG = 228, FINAL_PLAYER = 244, CHANGE_MARKS = 260,
                   SLOT_VALUES = 388, FRAME_COUNT = 404, ROUND_INDEX = 408, STEP_INDEX = 412, MARK_COUNT = 416,
                   LEADER = 420, TALLY = 424, TOTALS = 5032, ROUND_UNIT = 5048, STEP_COUNT = 5052, CHART_X_STEP = 5056,
                   CHART_Y_SCALE = 5060, SPRITES = 5064, LABELS = 9672, MARKER_LABELS = 9748, NAME_LABELS = 10052,
                   MARKER_SHOWN = 10356, SHOWN_RANK = 10360, RANK_Y = 10376, SLIDE_LEFT = 10392, SLIDE_STEP = 10408,
                   FINAL_ARCHIVE = 10424, FINAL_HASH = 10428, ROUND_ARCHIVE = 10436, ROUND_HASH = 10440,
                   PLAYER_ARCHIVE = 10456, PLAYER_HASH = 10460, PLAYER_RECORD = 10476, PLAYER_RECORD_ALT = 10492;
constexpr uint32_t MAX_SLOTS = 4, MAX_ROUNDS = 4, COLUMNS = 72, MAX_MARKS = 32;
constexpr uint32_t SLOT_STRIDE = 1152, ROUND_STRIDE = 288;
constexpr uint32_t HIDDEN_Y = 300;
// The step values.
enum Step : uint32_t { LOAD_START, LOAD_POLL, DISPLAY, DIGITS, PLACE, TALLY_STEP, HOLD, FINAL, EXIT_WAIT,
                       CLOSING, MESSAGE_WAIT };

// ---- refused steps ---------------------------------------------------------------------
enum Guard : int {
    GUARD_PLAYERS,    // a player count above 4
    GUARD_ROUNDS,     // a round count outside 1..4
    GUARD_UNIT,       // a tally step outside the 72-step round block
    GUARD_LOCAL_ID,   // a local player id outside 0..3
    GUARD_NO_BUNDLE,  // the bundle the heap could not give
    GUARD_NO_SPRITE,  // a dot the sprite pool could not supply
    GUARD_NO_CHILD,   // a missing child of a display object
    GUARD_NO_TAG,     // a chart tag not made yet
    GUARD_KINDS
};
void guard(Guard kind, const char* what);
uint32_t guard_count(Guard kind);
void guards_reset();

// ---- helpers ---------------------------------------------------------------------------
inline int32_t s16at(uint32_t at) { return (int32_t)(int16_t)psp_read16(at); }
inline int32_t s32at(uint32_t at) { return (int32_t)psp_read32(at); }
inline bool linked() { return (psp_read32(flow::globals::FLOW_CONTROLLER) & flow::flow_controller::BIT_LINKED) != 0; }
// A counted loop over a count word re-read at every test, held to the
// entries the per-slot or per-round arrays have; the test is the loop's
// back edge, so it also lets a waiting thread run.
inline bool below(uint32_t i, uint32_t count_at, uint32_t cap, Guard kind) {
    psp_preempt_check();
    const int32_t n = s32at(count_at);
    if ((int32_t)i >= n) return false;
    if (i >= cap) {
        guard(kind, kind == GUARD_PLAYERS ? "player count above 4" : "round count above 4");
        return false;
    }
    return true;
}
inline bool players_below(uint32_t i) { return below(i, data_progress::globals::LINK_SLOTS, MAX_SLOTS, GUARD_PLAYERS); }
inline bool rounds_below(uint32_t i) { return below(i, data_progress::globals::PLAY_RECORD, MAX_ROUNDS, GUARD_ROUNDS); }
inline uint32_t cell(uint32_t base, uint32_t p, uint32_t r, uint32_t t) {
    return base + SLOT_STRIDE * p + ROUND_STRIDE * r + 4 * t;
}
inline uint32_t result(uint32_t r, uint32_t p) {
    return data_progress::globals::STEP_BLOCKS + data_progress::step_block::SIZE * r + 8 +
        data_progress::step_block::RESULT_SIZE * p;
}

// Call sites: the listed return points in order, else the function's start
// plus four times the call's position.
struct Sites {
    uint32_t fn;
    const uint32_t* rets = nullptr;
    uint32_t n = 0;
    uint32_t k = 0;
    bool call(uint32_t target) {
        const uint32_t ret = k < n ? rets[k] : fn + 4u * (k + 1);
        ++k;
        return psp_call_ret(target, ret);
    }
};
// Animation selection: index, frame pair into the buffer at `buf`, play.
bool select_anim(Sites& s, uint32_t bundle, uint32_t obj, uint32_t anim, uint32_t buf);
// The anchor position of a part (+200 - +168, +202 - +170) into obj's x, y
// with extra offsets; a missing part hides obj.
void pin(uint32_t obj, uint32_t part, int32_t dx, int32_t dy);
// Draws a label with a peer's name, the name held to 16 units on the stack.
bool draw_peer_name(Sites& s, uint32_t label, uint32_t slot);
// Draws a row's name label: the peer name of player id i in linked play,
// else the label's own text.
bool draw_name_label(Sites& s, uint32_t label, uint32_t player);

} // namespace ms8

// ---- functions and pieces --------------------------------------------------------------
// Pieces and return points whose registers no description gives: only a
// computed jump could reach them, and they report and end the run.
#define MS8_UNRESUMABLE_FUNCS(X) X(000601EC) X(00060204) X(00060238) X(00060264) X(00060254) X(0006025C) \
    X(0006046C) X(000604B0) X(000604E8) X(000604F0) X(000604F8) X(00060598) X(000605B8) X(000605D0)         \
    X(000605F4) X(0006061C) X(000607D4) X(00060880) X(00060974) X(000609B4) X(000609EC) X(00060CF4)         \
    X(00060EDC) X(00060EE4) X(00061178) X(000611CC) X(00061214) X(00061220) X(00061248) X(00061250)         \
    X(00061320) X(0006157C) X(00061640) X(00061C34) X(00061C54) X(00061CB4) X(000618F0) X(00061D64)         \
    X(000621F4) X(000623A8) X(000623E8) X(00062408) X(00062444) X(000624B8) X(00062580) X(00062678)         \
    X(0006267C) X(00062F14) X(00062FE4) X(00063014) X(00063028) X(00063094) X(000630AC) X(000630C8)         \
    X(000630EC) X(000630F4) X(00063134) X(00063144) X(00063158) X(00063180) X(0006318C) X(000631D0)         \
    X(000631F0) X(00063228) X(00063234) X(00063250) X(0006327C) X(000638C8) X(000638E8) X(00063948)         \
    X(00063980)
#define MS8_UNRESUMABLE_LABELS(X) X(000602D8) X(000602E8) X(0006037C) X(00060390) X(00060398) X(000603E0) \
    X(00060A50) X(00060A7C) X(00060A90) X(00060AA4) X(00060AB8) X(00060AE4) X(00060AF8) X(00060B68)         \
    X(00060BB4) X(00060BE4) X(00060C10) X(00060C24) X(00060C38) X(00060C4C) X(00060C78) X(00060C8C)         \
    X(00060CA0) X(00060CB0) X(00060CC4) X(00060CD4) X(00060E2C) X(00060E18) X(00060D08) X(00060D3C)         \
    X(00060D50) X(00060D64) X(00060D74) X(00060D88) X(00060D9C) X(00060DB0) X(00060DC4) X(00060F6C)         \
    X(00060F7C) X(00060EF8) X(00060FFC) X(00061040) X(00061050) X(0006105C) X(00061098) X(000610A8)         \
    X(000610B4) X(000610F0) X(00061100) X(0006110C) X(0006114C) X(00061160) X(00061264) X(0006126C)         \
    X(00061290) X(000612A4) X(000612B8) X(000612CC) X(00061420) X(0006143C) X(00061190) X(00061378)         \
    X(00061384) X(00061390) X(000613A8) X(000613B0) X(000613BC) X(000614FC) X(00061880) X(00061C04)         \
    X(000616BC) X(000616E8) X(00061774) X(0006182C) X(0006185C) X(00061C48) X(00061C64) X(00061CBC)         \
    X(00061968) X(00061970) X(00061978) X(00061980) X(00061988) X(0006198C) X(000619B4) X(000619C0)         \
    X(000619D8) X(000619EC) X(00061A00) X(00061A74) X(00061A78) X(00061B08) X(00061B20) X(00061B54)         \
    X(00061B68) X(00061B6C) X(00061BD8) X(00061E54) X(00061DEC) X(00061DF4) X(00061DFC) X(00061E04)         \
    X(00061E0C) X(00061E10) X(00061E34) X(00061E38) X(0006222C) X(00062088) X(0006219C) X(00062398)         \
    X(000623BC) X(00062458) X(000626B8) X(00062428) X(00062430) X(000624C8) X(00062510) X(00062554)         \
    X(0006256C) X(00062600) X(0006264C) X(00062654) X(00062660) X(0006392C)
// Whole functions.
#define MS8_FUNCS(X) X(000602A0) X(000603B0) X(000601BC) X(000603EC) X(00060654) X(0006090C) X(00060A0C) \
    X(00060E5C) X(00060FAC) X(00061478) X(00061D04) X(00061E80) X(00061FF4) X(00062700) X(00062320)         \
    X(000629B4) X(00062AB0) X(00062B18) X(00062C38) X(00062C88) X(00063A04)
// Pieces that resume from the registers and frame their description gives.
#define MS8_RESUMING_FUNCS(X) X(00061EF8) X(00062804) X(00062904) X(00062B50) X(00062B60) X(00062B70)      \
    X(00062B80) X(00062B90) X(00062BA0) X(00062BC0) X(00062BE8) X(00062C10) X(00062C18) X(00062C20)         \
    X(00062C28) X(00062C68) X(00062C74) X(00062C7C)
#define MS8_RESUMING_LABELS(X) X(00061FC4) X(00061F8C) X(00061FB0) X(0006287C) X(0006292C) X(00062B58)     \
    X(00062B68) X(00062B78) X(00062B88) X(00062B98) X(00062BA8) X(00062BB0) X(00062BB8) X(00062BC8)         \
    X(00062BD0) X(00062BD8) X(00062BE0) X(00062BF0) X(00062BF8) X(00062C00) X(00062C08)

#define MS8_DECLARE(a) void psp_func_##a();
#define MS8_DECLARE_AT(a) void psp_at_##a();
MS8_UNRESUMABLE_FUNCS(MS8_DECLARE) MS8_FUNCS(MS8_DECLARE) MS8_RESUMING_FUNCS(MS8_DECLARE)
MS8_UNRESUMABLE_LABELS(MS8_DECLARE_AT) MS8_RESUMING_LABELS(MS8_DECLARE_AT)
#undef MS8_DECLARE
#undef MS8_DECLARE_AT
