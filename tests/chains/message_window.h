// The message window's module data and files: the names of its two packages
// and its picture file, the part names its build makes nodes of, the
// portraits' height table; the packages themselves.
#pragma once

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

} // namespace chain
