// Play flow A: the driver and its event steps (initialise, load, prepare,
// play frame, input, end of frame, release), the shared part loading and
// part-set choice, the controller quad, the play restart with its sound
// set-up, and the gameplay scene's PlayLink member for linked play.
#pragma once

#include "guest/play/context/play_records.h"
#include "runtime/guest.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/flow/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/controller/exports.h"
#include "guest/play/judge/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/system/exports.h"

// ---- PlayController fields -----------------------------------------------------------
inline constexpr uint32_t FA_QUAD = 44;              // quad record +44..+211
inline constexpr uint32_t FA_QUAD_SIZE = 168;
inline constexpr uint32_t FA_QUAD_ELEMENT = 48;      // 68-byte element
inline constexpr uint32_t FA_QUAD_ELEMENT_SIZE = 68;
inline constexpr uint32_t FA_QUAD_CORNERS = 64;      // 4 x (s16, s16)
inline constexpr uint32_t FA_QUAD_TEXTURE = 80;      // 4 x (s16, s16)
inline constexpr uint32_t FA_QUAD_SPRITE = 112;
inline constexpr uint32_t FA_QUAD_SOURCE = 116;      // 4 x 3 f32
inline constexpr uint32_t FA_QUAD_MOVED = 164; // 4 x 3 f32
inline constexpr uint32_t FA_STREAM_NAME = 364;      // 32-byte text
inline constexpr uint32_t FA_STREAM_NAME_SIZE = 32;

// ---- PlaySetupRecord fields (offsets from the record) -----------------------------------

// ---- PlayStateRecord fields (offsets from the record) -----------------------------------

// ---- LinkPlayRecord (PlayContext +1628) and PlayLink -------------------------------------
inline constexpr uint32_t PL_LAYER = 0, PL_MESSAGES = 4, PL_STATE = 8, PL_RECORD = 12, PL_PROGRESS = 16,
                          PL_RENDERER = 20, PL_WAIT = 24, PL_END = 28;

// ---- globals -------------------------------------------------------------------------
inline constexpr uint32_t FA_EVENT_TABLE = 0xEC4F0;
inline constexpr uint32_t FA_LINK_EVENT_TABLE = 0xEC510;
inline constexpr uint32_t FA_PACKAGE_39 = 0xEC4D0;
inline constexpr uint32_t FA_PACKAGE_4 = 0xEC4E0;
inline constexpr uint32_t FA_NAME_FORMAT = 0xEC4EC;
inline constexpr uint32_t FA_SLOT_AREA = 0x199234;
inline constexpr uint32_t FA_SLOT_COUNT = 4;
inline constexpr uint32_t FA_START_TIMEOUT = 115200;

// ---- neighbours reached by address ------------------------------------------------------
enum : uint32_t {
    };

// ---- refused steps ----------------------------------------------------------------------
enum FaGuard : int {
    FA_GUARD_SLOT,        // a play-record slot index past the four slots
    FA_GUARD_OWN_ID,      // an own player id outside 0..3
    FA_GUARD_MARKER,      // a layer move that gave no marker object
    FA_GUARD_NAME_CUT,    // a stream name longer than its 32 bytes
    FA_GUARD_COUNT
};
void fa_guard(FaGuard kind, const char* what);
uint32_t flow_a_guard_count(FaGuard kind);

// ---- call helpers ----------------------------------------------------------------------
// Copies the GameDatabase word by word (two per step, then the last) to `to`.
inline void fa_copy_database(uint32_t to) {
    for (uint32_t i = 0; i < data_tables::game_database::SIZE; i += 4)
        psp_write32(to + i, psp_read32(data_tables::globals::GAME_DATABASE + i));
}

// A piece of a body that only the code before it enters, with working values
// nothing records: reached otherwise, it is reported and the run ends.
#define FA_PIECE(a) void psp_func_##a() { psp_unresumable_entry(0x##a); }

// ---- the functions ----------------------------------------------------------------------
#define FA_FUNCS(X) X(0007D5E8) X(0007D530) X(0007CD30) X(0007CF38) X(0007CE40) X(0007CE88) X(0007D110) \
    X(0007D3A4) X(0007D12C) X(0007D434) X(0007D3D8) X(0007C338) X(0007CB20) X(0007C9C0) X(0007CA1C) \
    X(0007C44C) X(0007CB90) X(0007D86C) X(0007D640) X(0007D8F4) X(0007D8FC) X(0007D92C) X(0007E078) \
    X(0007D984) X(0007D9B4)
// Arms and entries that resume from the registers and frame they are given.
#define FA_LABELS(X) X(0007D55C) X(0007D564) X(0007D570) X(0007D584) X(0007D598) X(0007D5AC) X(0007D5C0) \
    X(0007D5D4) X(0007E0A4) X(0007E0AC) X(0007E0B8) X(0007E0C0) X(0007D4B8) X(0007DCE8) X(0007DCEC)
// Pieces entered only from the code before them.
#define FA_PIECES(X) X(0007D400) X(0007CA50) X(0007C4A0) X(0007CBF8) X(0007CCD0) X(0007D68C) X(0007D170) \
    X(0007D184) X(0007D200) X(0007D248) X(0007DA34) X(0007DAC4) X(0007DC10)

#define FA_DECLARE(a) void psp_func_##a();
FA_FUNCS(FA_DECLARE)
FA_PIECES(FA_DECLARE)
#undef FA_DECLARE
#define FA_DECLARE_LABEL(a) void psp_at_##a();
FA_LABELS(FA_DECLARE_LABEL)
#undef FA_DECLARE_LABEL
