// Shared pieces of the command handlers of opcodes 179 to 238: the objects
// and callees they reach by address, the checks that keep a command inside
// the runner's slot tables and the party maps, and the scene tests.
#pragma once

#include "guest/script/commands.h"

// ---- fixed objects and module data ------------------------------------------------------------
inline constexpr uint32_t
    SC_APP = 0x132888, SC_PROGRESS = 0x132928, SC_BGM = 0x187FB4, SC_STREAM_STATE = 0x196AA0,
    SC_STREAM_PLAYER = 0x196A80, SC_SOUND_SETTING = 0x13431A, SC_BUNDLE_BUSY = 0x132880,
    SC_MESSAGE_DIALOG = 0x108644, SC_INSTALL = 0x126C30, SC_INSTALL_STATE = 0x126C50,
    SC_STORAGE_GLOBAL = 0x187970, SC_STORAGE_SCRIPT = 0xE7700, SC_DATA_DIR_A = 0xE7710,
    SC_DATA_DIR_B = 0xE771C, SC_NUMBER_FORMAT = 0xE76FC, SC_EXEC_PATH = 0xE7724,
    SC_EXT_TABLE = 0xE7788, SC_EXT_COUNT = 16, SC_MAPS = 0x1343B8, SC_MAP_BYTES_EACH = 16392,
    SC_MAP_COUNT = 6, SC_MAP_CELLS = 4096, SC_OPTION_BYTES = 0x1343B2, SC_LOADED_FLAG = 0x88E,
    SCENE_MULTIPLAYER = 3, SCENE_PARTY_MAP = 5;
// Runner fields of these commands (the storage marks and the two tables).
inline constexpr uint32_t
    SR_TEXTS = 68, SR_SPRITES = 72, SR_TEXT_COUNT = 88, SR_SPRITE_COUNT = 89, SR_STORAGE_RAN = 96,
    SR_FILE_SLOTS = 4, SRF_QUESTION = 8, SRF_LOAD = 0x10;
// Object fields.
inline constexpr uint32_t
    MP_SLOTS = 34, MP_SLOT_BYTES = 10, MP_ACTORS = 0x3108, MP_ACTOR_BYTES = 0xDD4, MP_ACTOR_COUNT = 18,
    MP_MENU = 0x15470, MP_CAMERA_MODE = 0x15489, MP_CAMERA_ACTOR = 0x1548A, MP_POINT_X = 0x1548C,
    MP_POINT_Y = 0x15490, ACTOR_STANCE = 0xD68, PM_MANAGER = 0x2C, PMM_CONTROLLER = 0x18,
    PMM_MENU = 0x1C, PC_MAP = 0x58, MENU_SHOWN = 4, MENU_FLAG_40 = 0x40, DO_FRAME_COUNT = 64,
    DO_BYTE_67 = 67, DO_FLAGS = 124, DO_FLAGS_START = 0x800B, DO_STILL = 0x8000, DO_X = 484,
    DO_Y = 486, DO_SPRITE = 0x140, TR_BYTES = 32, TR_A = 0, TR_B = 4, TR_WORD = 8, TR_TEXT = 12,
    TR_LENGTH = 16, TR_CAPACITY = 20, TR_W24 = 24, TR_BYTE = 28, SP_FLAGS = 0, SP_ANCHOR = 0x14,
    SP_POSITION = 0x20, SP_COLOUR = 0x44, SP_ROTATION = 0x48, SP_SCALE = 0x4C, SP_VISIBLE = 8,
    BUNDLE_BYTES = 0xC60, TEXT_MAX = 0x3FF;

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
