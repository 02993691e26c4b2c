// Keymap of the emulated pad. (Being written: stubs for now.)
#include "frontend/window.h"

const char* psp_window_action_name(unsigned) { return nullptr; }
int act_index(const char*) { return -1; }
int psp_window_key_name(const char*, char* buffer, size_t size) { if (size) buffer[0] = 0; return -1; }
int psp_window_set_key(const char*, const char*) { return -1; }
int psp_window_set_keymap(const char*) { return 0; }
uint32_t psp_window_keymap_bits(const uint8_t*, int, int* dir, uint32_t*) { if (dir) *dir = 0; return 0; }
