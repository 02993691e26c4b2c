// The sound choice screen (factory slot 4): seven entries, the cursor kept
// in a script variable, the chosen entry's own sound on confirm.
#pragma once

#include "guest/menus/sound_choice/screen_calls.h"
#include "guest/data/progress/exports.h"

// ---- module data and globals --------------------------------------------------------
constexpr uint32_t SC_VTABLE = 0xF70A8;
constexpr uint32_t SC_BUNDLE_NAME = 0xE84E0;
constexpr uint32_t SC_PART_OFFERED = 0xE84F4;     // layout part with entry 2
constexpr uint32_t SC_PART_HIDDEN = 0xE8504;      // layout part without it
constexpr uint32_t SC_MASK_LO = 0xE8518, SC_MASK_HI = 0xE851C;
constexpr uint32_t SC_SOUND_TABLE = 0xE8520;      // the entry sounds' jump table

// ---- the object (offsets) ------------------------------------------------------------
constexpr uint32_t SC_SIZE = 0x68;
constexpr uint32_t SC_ROOT = 36, SC_OPENING = 40, SC_SELECTION = 54, SC_STEP = 68, SC_DECISION = 82,
                   SC_HIDDEN = 96, SC_TIMER = 100;
constexpr uint32_t SC_ENTRIES = 7, SC_HIDDEN_ENTRY = 2;

constexpr uint32_t SC_CONFIRM_FRAMES = 60, SC_CONFIRM_WAIT = 5, SC_CANCEL_WAIT = 2, SC_ROWS = 20;
constexpr uint32_t SC_EXIT_CHOSEN = 1, SC_EXIT_CANCELLED = 2;

// The entry sounds: body address and sound id.
#define SC_SOUND_BODIES(X) X(0004E7C0, 1065) X(0004E7D0, 1063) X(0004E7E0, 1069) X(0004E7F0, 1067) \
    X(0004E800, 1064) X(0004E810, 1066) X(0004E820, 1068)

// ---- refused steps -------------------------------------------------------------------
enum SchGuard : int {
    SCH_GUARD_CHOICE, // a saved choice outside 0..6, or 2 while entry 2 is hidden
    SCH_GUARD_KINDS
};
void sch_guard(SchGuard kind, const char* what);
uint32_t sch_guard_count(SchGuard kind);
void sch_guards_reset();

// ---- functions ---------------------------------------------------------------------------
#define SC_FUNCS(X) X(0004E280) X(0004E2F4) X(0004E330) X(0004E430) X(0004E438) X(0004E620)
// The element build's loop head; the per-frame method's sound bodies, the
// last body's return, the common tail and the common return.
#define SC_ENTRY_POINTS(X) X(0004E4FC) X(0004E7C0) X(0004E7D0) X(0004E7E0) X(0004E7F0) X(0004E800) \
    X(0004E810) X(0004E820) X(0004E828) X(0004E82C) X(0004EB34)

#define SC_DECLARE(a) void psp_func_##a();
SC_FUNCS(SC_DECLARE)
#undef SC_DECLARE
#define SC_DECLARE_AT(a) void psp_at_##a();
SC_ENTRY_POINTS(SC_DECLARE_AT)
#undef SC_DECLARE_AT
