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

#include <dlfcn.h>
#include <link.h>

namespace {

// SDL going down unloads the X and GL libraries it opened, with memory they
// still hold; kept mapped, they stay for the process's life as they do in a
// program that runs one test.
void keep_loaded_libraries() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

const bool installed = test_isolation::install([] {
    // SDL down, whatever driver an earlier test started it on.
    keep_loaded_libraries();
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
