// The display firmware: vertical blanks and the game's two display calls.
#pragma once

#include <cstdint>

// Vertical blanks since start-up.
uint64_t psp_display_vblanks();

void hle_DisplayWaitVblankStart();
void hle_DisplayGetVcount();
