// The name-entry screen (screen-factory slot 10): the on-screen keyboard
// edits the text the game's script chose by its mode (the player name, a
// progress record's name, the further name field or the code text), the
// text is checked against the module's word table and stored. Every callee
// outside this directory is reached at its guest address.
#pragma once

#include "runtime/guest.h"
#include "guest/data/progress/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/screens/exports.h"

// ---- globals and module data ------------------------------------------------------
constexpr uint32_t NE_NAME_STRING = 0xE8B58;      // the mode-0 initial text's name
constexpr uint32_t NE_WORD_TABLE = 0xE9ED8;       // {u32 word, s32 kind}, 0 ends
constexpr uint32_t NE_TABLE_PATH_A = 0xEAF4C, NE_TABLE_PATH_B = 0xEAF5C;
constexpr uint32_t NE_VTABLE = 0xF7138;

// ---- NameEntryScreen (0x38 bytes) --------------------------------------------------
constexpr uint32_t NES_COUNTDOWN = 36, NES_MODE = 40, NES_RECORD = 44, NES_REQUEST_A = 48, NES_REQUEST_B = 52;
constexpr uint32_t NES_SETTLE_FRAMES = 3;

// Screen states.
enum : uint32_t {
    NES_LOADING = 0, NES_SETTLING = 1, NES_KEYBOARD = 2, NES_EXIT = 3, NES_EXIT_2 = 4, NES_CONFIRM = 6,
    NES_REJECTED = 7,
};

// Word-table kinds of match.
enum : int32_t { NE_MATCH_CONTAINS = 1, NE_MATCH_EQUALS = 2, NE_MATCH_BEGINS = 3, NE_MATCH_ENDS = 4 };

// ---- functions --------------------------------------------------------------------
void psp_func_00055174(); // constructor
void psp_func_000551E4(); // deleting destructor
void psp_func_00055220(); // init
void psp_func_00055274(); // empty method
void psp_func_0005527C(); // keyboard start
void psp_func_0005539C(); // name check
void psp_func_000555F4(); // per-frame method
void psp_func_00055964(); // exit and dialog states: a1 = the state, s0 = the screen
void psp_func_00055B44(); // the per-frame method's common return

// Pieces only their function's own code enters, with a state no description
// records: reached any other way they report like an unregistered address.
#define NE_KEYBOARD_PIECES(X) X(00055340) X(0005535C) X(00055384)
#define NE_CHECK_PIECES(X)                                                                                   \
    X(000553DC) X(000553E8) X(000553F0) X(0005541C) X(0005544C) X(00055450) X(0005545C) X(000554B0)           \
    X(000554B8) X(000554C0) X(000554C8) X(000554D4) X(00055508) X(00055514) X(0005555C) X(00055564)           \
    X(00055598) X(000555A0) X(000555C0)
#define NE_FRAME_PIECES(X) X(00055754) X(00055824) X(00055834) X(0005583C) X(00055944)

#define NE_DECLARE_PIECE(a) void psp_func_##a();
NE_KEYBOARD_PIECES(NE_DECLARE_PIECE)
NE_CHECK_PIECES(NE_DECLARE_PIECE)
NE_FRAME_PIECES(NE_DECLARE_PIECE)
#undef NE_DECLARE_PIECE

// ---- guards -----------------------------------------------------------------------
enum NeGuard : uint32_t {
    NE_GUARD_RECORD_INDEX,  // a mode-3 record index outside the 20 progress records
    NE_GUARD_LONG_TEXT,     // a unit count past the field the text goes to
    NE_GUARD_FOLD_BUFFER,   // a converted text that fills its buffer without an end
    NE_GUARD_KINDS
};
void ne_guard(NeGuard kind, const char* what);
uint32_t ne_guard_count(NeGuard kind);
