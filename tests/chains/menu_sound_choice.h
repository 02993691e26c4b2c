// The sound choice screen's module tables and layout bundle (factory slot
// 4), for the chains that open it from the menu hub.
#pragma once

#include "chains/chain_kit.h"
#include "game_files.h"

#include <cstdint>

namespace chain {

// The choice word: script global 86, in the save block.
constexpr uint32_t kSoundChoiceWord = 0x001877D8;
// The mode flag bit the chains' mask at 0xE8518 names: entry 2 is offered
// while it is set. A fresh save's flags do not have it.
constexpr uint32_t kEntry2ModeBit = 0x00000200;

// The screen's class table at 0xF70A8.
void sound_choice_class_table(ModuleImage& m);
// The layout bundle's name at 0xE84E0 and its two part names at 0xE84F4
// (entry 2 offered) and 0xE8504 (hidden).
void sound_choice_names(ModuleImage& m);
// The 64-bit mask at 0xE8518 of the mode flags that offer entry 2.
void sound_choice_entry2_mask(ModuleImage& m);
// The entry sounds' jump table at 0xE8520: choice v takes the v-th sound
// body in address order.
void sound_choice_sound_table(ModuleImage& m);
// The entry sounds' ids run from 1063 to 1069; bank 1 holds a wave for each.
constexpr uint16_t kFirstEntrySound = 1063;
// The layout bundle: a package with the two parts, each with the
// animations the screen's elements are bound to.
game_files::Bytes sound_choice_layout();

// The menu hub's start-up opening slot 4 with all of the above: the module
// tables, the layout bundle in the archive the screen loads it from, and
// the entry sounds' waves.
void plant_sound_choice(ChainHost& host);

} // namespace chain
