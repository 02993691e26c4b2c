// The text roll screen (factory slot 11): numbered text lines rise over a
// slideshow of 19 pictures; the player may skip it unless the save locks it.
#pragma once

#include "guest/menus/sound_choice/screen_calls.h"
#include "guest/data/progress/exports.h"
#include "guest/shell/exports.h"

// ---- module data and globals --------------------------------------------------------
constexpr uint32_t TR_VTABLE = 0xF7078;
constexpr uint32_t TR_BUNDLE_NAME = 0xE84A0;
constexpr uint32_t TR_PART_NAME = 0xE84C4;
constexpr uint32_t TR_NAME_FORMAT = 0xE84B4;      // a line's text name, from its number
constexpr uint32_t TR_MASK_LO = 0xE84D8, TR_MASK_HI = 0xE84DC;
constexpr uint32_t TR_SEQUENCE = 0xF3C50; // the line sequence
constexpr uint32_t TR_SKIP_LOCKED = 0x55;

// ---- the object (offsets) ------------------------------------------------------------
constexpr uint32_t TR_SIZE = 0x248;
constexpr uint32_t TR_ROOT = 36, TR_PICTURES = 40, TR_SETTLE = 116, TR_PICTURE_TIMER = 120, TR_PICTURE = 124,
                   TR_HOLDER = 128, TR_REQUEST = 132, TR_LINES = 208, TR_RING = 568, TR_ROLL = 572,
                   TR_SEQ_INDEX = 576, TR_LINE_NUMBER = 580;
// The text request's words (object offsets).
constexpr uint32_t TR_REQ_HOLDER_KEY = 136, TR_REQ_TEXT_KEY = 140, TR_REQ_NAME = 144, TR_REQ_X = 148,
                   TR_REQ_Y = 152, TR_REQ_COLOUR = 204;
// Line record.
constexpr uint32_t TR_LINE_SIZE = 12, TR_LINE_KIND = 0, TR_LINE_SPAWN = 4, TR_LINE_KEY = 8;

constexpr uint32_t TR_PICTURE_ELEMENTS = 38, TR_PICTURE_COUNT = 19, TR_PICTURE_PERIOD = 512;
constexpr uint32_t TR_LINE_COUNT = 30, TR_SEQUENCE_LENGTH = 161, TR_NAME_BUFFER = 32;
constexpr uint32_t TR_SETTLE_FRAMES = 3, TR_SKIP_SOUND = 1002, TR_ROWS = 10;
constexpr float TR_ROLL_STEP = 0.334f, TR_STEP_SIZE = 20.0f, TR_SPAWN_Y = 272.0f, TR_REMOVAL = -288.0f;
constexpr uint32_t TR_EXIT_END = 1, TR_EXIT_SKIPPED = 2;

// ---- refused steps -------------------------------------------------------------------
enum TrGuard : int {
    TR_GUARD_SEQUENCE,  // a sequence with no end byte in its 161 bytes
    TR_GUARD_NO_TEXT,   // a line whose text holder or text object is missing
    TR_GUARD_RING,      // a ring slot outside 0..29
    TR_GUARD_KINDS
};
void tr_guard(TrGuard kind, const char* what);
uint32_t tr_guard_count(TrGuard kind);
void tr_guards_reset();

// ---- functions ---------------------------------------------------------------------------
#define TR_FUNCS(X) X(0004D900) X(0004D9E4) X(0004DA20) X(0004DB1C) X(0004DB24) X(0004DC84) X(0004DE2C)
// The element build's loop head and the per-frame method's join point,
// line step, exit step, line releases and exits, and common return.
#define TR_ENTRY_POINTS(X) X(0004DCDC) X(0004E070) X(0004E084) X(0004E188) X(0004E1A4) X(0004E1CC) \
    X(0004E1F4) X(0004E210) X(0004E238) X(0004E258)

#define TR_DECLARE(a) void psp_func_##a();
TR_FUNCS(TR_DECLARE)
#undef TR_DECLARE
#define TR_DECLARE_AT(a) void psp_at_##a();
TR_ENTRY_POINTS(TR_DECLARE_AT)
#undef TR_DECLARE_AT
