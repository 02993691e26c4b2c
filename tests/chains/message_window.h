// The message window's module data and files: the names of its two packages
// and its picture file, the part names its build makes nodes of, the
// portraits' height table; the packages themselves.
#pragma once

#include "chains/disc.h"
#include "chains/module_image.h"
#include "game_files.h"

#include <vector>

namespace chain {

// The window's names and tables in the module.
void message_window_data(ModuleImage& m);
// The height the window's table (0xE7BD4) gives the portraits of a
// character key, 1 to 128: each key its own.
constexpr uint32_t portrait_height(uint32_t key) { return 100 + key; }
// The window's packages and picture file, members of the archive the
// current scene gives as its package source.
std::vector<game_files::Member> message_window_files();

// A new message window for the script (156), and a frame at a time while
// it loads (157 jumps to the pause while the window is loading).
void new_message_window(Script& s);
// A script that makes and loads the window, shows the texts "name1" (the
// name line) and "text1" (the message) in form 0, waits for the message
// to be acknowledged, closes the window and ends once the gate opens.
game_files::Bytes message_script();
// The message window of the script's runner (runner +76), or 0.
uint32_t script_window();
// The window's display state (+0x3028): 3 waits for the player, 0 closed;
// all ones with no window.
uint32_t window_state();

// A font page of 4 x 4 cells of 16 x 16 texels (64 x 64, 32 bits a
// texel) in which each cell shows a block of its own: opaque white texels
// in columns 1 + row to 4 + row and rows 1 + 3 column to 3 + 3 column of
// the cell (column and row the cell's place in the page), every other
// texel transparent black; cell 0, the space's, is all transparent. A
// glyph drawn from the wrong cell shows its block elsewhere; one drawn in
// a text's colour shows that colour alone.
game_files::Bytes marked_font_page();
// Whether texel (x, y) of a cell of the marked page at cell column `column`
// and row `row` is one of the cell's white block.
bool marked_font_ink(uint32_t column, uint32_t row, uint32_t x, uint32_t y);

} // namespace chain
