// Shared pieces of the command handlers of opcodes 179 to 238: the objects
// and callees they reach by address, the checks that keep a command inside
// the runner's slot tables and the party maps, and the scene tests.
#pragma once

#include "guest/script/commands.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/savedata/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/multiplayer/draw/exports.h"
#include "guest/multiplayer/scene/exports.h"
#include "guest/partymap/control/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/shell/exports.h"
#include "guest/ui/dialogs/exports.h"

// ---- fixed objects and module data ------------------------------------------------------------
inline constexpr uint32_t SC_STORAGE_SCRIPT = 0xE7700, SC_DATA_DIR_A = 0xE7710, SC_DATA_DIR_B = 0xE771C,
                          SC_NUMBER_FORMAT = 0xE76FC, SC_EXEC_PATH = 0xE7724, SC_EXT_TABLE = 0xE7788, SC_EXT_COUNT = 16;
// Runner fields of these commands (the storage marks and the two tables).
inline constexpr uint32_t
    SR_TEXTS = 68, SR_SPRITES = 72, SR_TEXT_COUNT = 88, SR_SPRITE_COUNT = 89, SR_STORAGE_RAN = 96,
    SR_FILE_SLOTS = 4, SRF_QUESTION = 8, SRF_LOAD = 0x10;
// Object fields.
inline constexpr uint32_t TR_BYTES = 32, TR_A = 0, TR_B = 4, TR_WORD = 8, TR_TEXT = 12, TR_LENGTH = 16,
                          TR_CAPACITY = 20, TR_W24 = 24, TR_BYTE = 28, TEXT_MAX = 0x3FF;

// ---- checks ------------------------------------------------------------------------------------------
// True when the current scene's id is `id`; otherwise the step is refused.
bool sc_in_scene(const ScCmd& c, uint32_t id);
// The word at `object + offset`, refused (0) when the object is 0 or the
// word is.
uint32_t sc_link(const ScCmd& c, uint32_t object, uint32_t offset);
// Bundle slot s of the runner (its record's address), 0 when s lies outside
// 0..15 or, with `need_object`, the slot has no bundle or no display object.
uint32_t sc_bundle_slot(const ScCmd& c, uint32_t s, bool need_object);
// File slot t's word, 0 when t lies outside 0..3.
uint32_t sc_file_slot(const ScCmd& c, uint32_t t);
// The event word's address of cell (x, y) of party map m, 0 when the map
// lies outside 0..5 or the cell outside the map's 4,096.
uint32_t sc_cell(const ScCmd& c, uint32_t m, uint32_t x, uint32_t y);
// The PartyController of the current party-map scene (0, refused, in any
// other scene or with a 0 in the chain).
uint32_t sc_party_controller(const ScCmd& c);
// Appends the string at `source` to a text buffer of 0x400 bytes through the
// run-time library's strcat, cut so that the text keeps within 1,023 bytes;
// false when an unwind passes.
bool sc_append_text(ScCmd& c, uint32_t buffer, uint32_t source);
// Host length of the string at s, at most `limit`.
uint32_t sc_length(uint32_t s, uint32_t limit);
