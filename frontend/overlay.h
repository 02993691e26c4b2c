// The in-game overlay menu as the rest of the program sees it.
#pragma once

#include <cstdint>

// Start-up, after the input layer is installed and the window started: the
// file the menu writes controls.cfg to (null or empty keeps "controls.cfg").
void rivo_overlay_init(const char* cfg_path);
// One Escape press counted by the window (main thread).
void rivo_overlay_on_escape();
// 1 once a restart of the program was asked for from the menu.
int rivo_overlay_restart_requested();
void rivo_overlay_request_restart();
// The visual-offset correction of a song time in milliseconds (guest threads).
int rivo_overlay_apply_visual_offset(int t);
// --test-overlay: the process exit code, 1 when a check failed.
int rivo_overlay_run_self_tests();
