// The game's own firmware table: the functions it needs that no general
// firmware module covers.
#pragma once

// Enters the table into the firmware call table; runs after psp_hle_init and
// before the module starts.
void rivo2_hle_register();
