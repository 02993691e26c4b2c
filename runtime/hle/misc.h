// The miscellaneous firmware module: interrupt suspend and resume, cache
// maintenance, the standard streams, the power tick, exiting the game,
// module-manager queries, and the registration of the controller and
// sceAudio functions. It owns the exit flag and the scene probe.
#pragma once

#include <cstdint>

// Firmware start-up, before the game module starts: exit flag cleared, pad
// released and centred, the audio channels free.
void psp_misc_init();
// Enters the module's functions into the firmware call table.
void psp_misc_register();

// 1 once the game asked to exit; the main loop ends on it. Any thread.
int psp_exit_requested();

// Which scene the game shows, for the GE, renderer, dumps, input script and
// audio mixer. This system tells no scenes apart: always 0. Any thread.
uint32_t psp_scene_now();
// Always 0: no scene counts as gameplay. Any thread.
int psp_scene_is_gameplay();

void hle_CpuSuspendIntr();
void hle_CpuResumeIntr();
void hle_CacheOp();
void hle_Stdin();
void hle_Stdout();
void hle_Stderr();
void hle_ExitGame();
void hle_RegisterExitCallback();
void hle_GetModuleId();
void hle_GetModuleIdByAddress();
void hle_ModuleOk();
