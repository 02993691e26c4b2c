// Every test starts from the process's environment and working folder, a
// log that reads its switches afresh, the window's flags and display mode
// as at start, no boot thread holding the baton, no
// input device, no input, overlay or present hook, an empty input layer, the
// default keymap, untraced game probes, save profiles open for writing, the
// GE queue and its trace files closed, and SDL not started.
#include "frontend/input.h"
#include "frontend/save_profiles.h"
#include "frontend/window.h"
#include "frontend/window_internal.h"
#include "graphics/ge.h"
#include "runtime/threadman.h"
#include "test_isolation.h"

#include <SDL.h>

namespace {
const bool installed = test_isolation::install([] {
    // SDL down, whatever driver an earlier test started it on.
    SDL_Quit();
    psp_threadman_reset_for_tests();
    psp_ge_reset_for_tests();
    psp_input_reset_for_tests();
    psp_window_reset_for_tests();
    psp_window_set_keymap(nullptr);
    psp_window_set_overlay(nullptr);
    psp_window_set_overlay_gen(nullptr);
    psp_present_set_probe(nullptr);
    rivo_input_layer_reset_for_tests();
    rivo_input_probes_reset_for_tests();
    rivo_save_reset_for_tests();
});
} // namespace
