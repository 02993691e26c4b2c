// The gameplay scene: the song-play scene object, the play's set-up and
// teardown, its seven per-frame states with the flow choice, the end of
// play with the results hand-over, the play element pool, the effect
// spawners, the scroll timing and the timing state's sorted element list.
#pragma once

#include "runtime/guest.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/flow/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/timed/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

// ---- the scene object (offsets from its start) -------------------------------
enum : uint32_t {
    GS_SIZE = 4360,
    GS_CONTROLLER = 44,
    GS_RECORD_PTR_CTL = 260,
    GS_LINK = 3884,
    GS_RECORD = 3916,
    GS_PRIMARY_FILE = 3920,
    GS_SELECTION_FILE = 3924,
    GS_SOUND_EVENTS = 3928,
    GS_VT_PLAY = 0xF6F18,
};

// ---- globals of the play ---------------------------------------------------------
enum : uint32_t {
    SC_PLAY_ARENA = 0x8001,
    SC_STATE_TABLE = 0xE7210,
    SC_POOL_EVENTS = 0xEB8B0,
    SC_EFFECT_ELEMENTS = 0xEB8D0,
    SC_EFFECT_LIST = 0xEBAC8,
    SC_RANDOM_CASES9 = 0xEBB20,
    SC_RANDOM_CASES8 = 0xEBB48,
    SC_VISIBLE_RANGE = 0xEC860,
};

// ---- PlayContext and PlayStateRecord -------------------------------------------

// ---- element pool -------------------------------------------------------------------
enum : uint32_t {
    EP_ELEMENT_COUNT = 0,
    EP_ELEMENTS = 4,
    EP_GROUP_COUNT = 8,
    EP_GROUPS = 12,
    EL_SIZE = 84,
    EL_IN_USE = 0,
    EL_OBJECT = 4,
    EL_UPDATE = 8,
    EL_NEXT = 12,
    EL_KEY = 16,
    EL_END_TIME = 16,
    EL_OFFSET = 28,
    EL_SPEED = 40,
    EL_BASE = 56,
    EG_SIZE = 68,
    EG_IN_USE = 0,
    EG_OBJECT = 12,
    EG_PARTS = 16,
    EG_PART_COUNT = 10,
    EG_UPDATE = 56,
    TS_CONTEXT = 0,
    TS_RECORD = 4,
    TS_CONTEXT2 = 24,
    TS_LIST = 44,
};

// ---- neighbours reached by address ------------------------------------------------
enum : uint32_t {
    SC_TIMING_INIT = 0x0006B5DC,
    };

// ---- refused steps ------------------------------------------------------------------
enum ScGuard : int {
    SC_GUARD_OWN_SLOT,    // an own slot index past the four linked-play slots
    SC_GUARD_PLAYERS,     // a linked-play player count above four
    SC_GUARD_PEER_SLOT,   // a player without a peer slot (the mapping gave 4 or more)
    SC_GUARD_NO_OBJECT,   // a spawner or scroll step without a display object
    SC_GUARD_NO_ARRAY,    // a pool allocation that the heap refused
    SC_GUARD_COUNT
};
void sc_guard(ScGuard kind, const char* what);
uint32_t scene_guard_count(ScGuard kind);

// ---- call helpers --------------------------------------------------------------------
inline uint32_t sc_context() { return psp_read32(play_context::globals::PLAY_CONTEXT_PTR); }
inline uint32_t sc_slot(uint32_t k) { return psp_read32(play_context::globals::PLAY_SUBOBJECT_TABLE + 4 * k); }

// The entries, by file: SC_FUNC a function start, SC_PIECE a start inside a
// body that another piece jumps to with its registers and frame in place,
// SC_DEAD a return point or branch target whose state nothing records (it
// ends the run with the dispatcher's report).
#define SC_FUNC(a) void psp_func_##a();
#define SC_PIECE(a) void psp_func_##a();
#define SC_AT(a) void psp_at_##a();
#define SC_DEAD(a)
#include "guest/play/scene/scene_entries.def"
#undef SC_FUNC
#undef SC_PIECE
#undef SC_AT
#undef SC_DEAD
