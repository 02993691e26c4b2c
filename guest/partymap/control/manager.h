// The party map manager that the party map scene owns: its object, its
// set-up and release, the shared file hand-over, the map song, its update
// and draw, and the entries the scene calls for its single states.
#pragma once

#include "guest/partymap/control/control.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/flow/exports.h"
#include "guest/partymap/effects/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/shell/exports.h"

namespace pmc {

// ---- the manager (36 bytes) -----------------------------------------------------------
inline constexpr uint32_t MGR_SIZE = 36;
inline constexpr uint32_t MGR_MAP = 0, MGR_KEYS = 4, MGR_BELOW_ZERO = 16, MGR_ONE = 20, MGR_CTRL = 24,
                          MGR_MENU = 28, MGR_TIMER = 32;
// The three file requests: the map file, the shared file, the background file.
inline constexpr uint32_t KEY_MAP = MGR_KEYS, KEY_SHARED = MGR_KEYS + 4, KEY_BG = MGR_KEYS + 8;
inline constexpr uint32_t NAME_MAP = 0x000EFCB0, NAME_BG = 0x000EFCBC, NAME_SHARED = 0x000EFCE4;
inline constexpr uint32_t ARENA_PLAY = 0x8001, ARENA_UI = 0x8002;
inline constexpr uint32_t SONG_TABLE = 0x000EFCC8; // one u32 song id per map number
// The map kept with the flow controller's party-map record.
inline constexpr uint32_t MAP_KEEPS_FLOW = 5;
inline constexpr uint32_t VOICE_BANK_MAP = 3;

// ---- fixed guest objects and save block words ------------------------------------------

// ---- the frame timer's words written here ---------------------------------------------------

// The map number a song or a set-up may use: one of the six maps, else 0.
uint32_t checked_map(uint32_t map, const char* what);
// Allocates and constructs an owned object into owner + slot (0 when the
// heap had no room); false on an unwind.
bool make_owned(uint32_t owner, uint32_t slot, uint32_t size, psp_fn ctor_fn, uint32_t ctor, uint32_t fn,
                uint32_t site);

} // namespace pmc

// The manager: constructor, set-up, release, deleting destructor, shared
// file hand-over and release hook, map song, update and draw.
void psp_func_0009C6E4();
void psp_func_0009C808();
void psp_func_0009C708();
void psp_func_0009C7B8();
void psp_func_0009CEB8();
void psp_func_0009CF04();
void psp_func_0009C964();
void psp_func_0009CAF8();
void psp_func_0009CB28();
// Its state steps: loading, the two walk wrappers, play, map switch,
// re-placement, the two region focus entries and the effect sequence.
void psp_func_0009CB6C();
void psp_func_0009C99C();
void psp_func_0009C9E4();
void psp_func_0009CA2C();
void psp_func_0009CBEC();
void psp_func_0009CC38();
void psp_func_0009CC54();
void psp_func_0009CC70();
void psp_func_0009CC8C();
void psp_func_0009CD64();
void psp_func_0009CE24();
void psp_func_0009CE80();
