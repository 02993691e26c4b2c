// keymap.txt: the traditional keyboard map of the emulated pad, one
// action=key entry per line.
#pragma once

#include <cstddef>
#include <cstdio>

// Applies the file through psp_window_set_keymap: -1 when it cannot be
// opened or is no regular file (a folder, a FIFO, a device), else the number of entries that were not applied.
int load_keymap_file(const char* path);
// The same over size bytes of text already in memory ("(buffer)" in its
// message): -1 only when the buffer cannot be read.
int load_keymap_text(const char* text, size_t size);
// The keymap now in force, one action per line.
void print_active_keymap(FILE* file);
