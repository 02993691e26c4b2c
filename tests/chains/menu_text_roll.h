// The text roll screen's module tables and layout bundle (factory slot 11),
// for the chains that open it from the menu hub.
#pragma once

#include "chains/chain_kit.h"
#include "chains/disc.h"
#include "game_files.h"

#include <cstdint>

namespace chain {

// The mode flag bit the chains' mask at 0xE84D8 names: the screen sets it
// once it has loaded. A fresh save's flags do not have it.
constexpr uint32_t kTextRollModeBit = 0x00000400;
// The chains' line sequence: three empty steps, then the end.
constexpr int8_t kTextRollSequence[] = {0, 0, 0, -1};

// The screen's class table at 0xF7078.
void text_roll_class_table(ModuleImage& m);
// The layout bundle's name at 0xE84A0, its root part's name at 0xE84C4
// and the format of a line's text name at 0xE84B4.
void text_roll_names(ModuleImage& m);
// The 64-bit mask at 0xE84D8 the screen sets in the mode flags.
void text_roll_mode_mask(ModuleImage& m);
// The line sequence at 0xF3C50 (161 bytes).
void text_roll_line_sequence(ModuleImage& m);
// The layout bundle: one part with the 38 picture animations.
game_files::Bytes text_roll_layout();

// plant_menu_screen_on_hub for slot 11 with all of the above and
// `before_open`.
void plant_text_roll(ChainHost& host, const ScriptStep& before_open = {});

} // namespace chain
