// The name-entry screen (screen-factory slot 10) on the menu-screen chain:
// its class table, the module texts and the word table it reads, and the
// two conversion-table files it loads before every check.
#pragma once

#include "chains/chain_kit.h"
#include "chains/disc.h"

#include <cstdint>
#include <vector>

namespace chain {

// The screen's class table at 0xF7138.
void name_entry_class_table(ModuleImage& m);
// The names the keyboard start looks texts up by: the mode-0 initial text's
// name at 0xE8B58 and the keyboard's prompt names at 0xE6510, 0xE6524,
// 0xE6538 and 0xE654C; the text find's fallback text at 0xE6290.
void name_entry_text_names(ModuleImage& m);
// The two message dialogs' texts: the rejection notice at 0xE5F7C and the
// confirmation question at 0xE5FA0.
void name_entry_dialog_texts(ModuleImage& m);
// The forbidden-word table at 0xE9ED8: one word, kNameEntryForbidden, of
// kind 1 (contained anywhere), then the end.
void name_entry_word_table(ModuleImage& m);
// The Shift_JIS word the table forbids; a text holding it is rejected.
constexpr const char* kNameEntryForbidden = "XX";
// The paths of the two character-conversion tables at 0xEAF4C and 0xEAF5C,
// and the two files on the disc.
void name_entry_conversion_tables(ModuleImage& m, const Disc& disc);

// Everything the screen reads besides the menu-screen path.
void name_entry_data(ModuleImage& m, const Disc& disc);

// A first script for the hub that opens one slot's screen more than once:
// it gives its runner a UI layer manager and a menu page, then for k = 1
// to `screens` waits for gate word k and opens the screen of `slot` on the
// page until it has closed, and ends at gate word screens + 1. The flow
// starts the hub's state again on every screen exit; a start while the
// gate word is not 0 ends at once, so the heap after an exit holds what it
// held before the screen. Given `modes`, the script sets global 0 to
// modes[k - 1] before it opens screen k, as the game's scripts choose a
// screen's mode.
game_files::Bytes guarded_menu_script(int16_t slot, int16_t screens, const std::vector<int16_t>& modes = {});

// The start-up, the hub's first script (guarded_menu_script of slot 10,
// one screen for each of `modes`, which the script writes into the mode
// word, script global 0, before it opens that screen), the factory's slot
// table and name_entry_data.
void plant_name_entry(ChainHost& host, const std::vector<int16_t>& modes);

} // namespace chain
