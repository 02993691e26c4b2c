// The firmware's start-up: the one place that names every firmware module.
#pragma once

// Installs the miss report's firmware context, lends the call trace and
// graphics the display's vblank count, the data folder and the scene probe,
// then starts every firmware module and enters its functions into the call
// table, in search order. The game's own table (game_table.h) comes after.
void psp_hle_init();
