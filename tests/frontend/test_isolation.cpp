// Every test starts from the process's environment, a log that reads its
// switches afresh, no boot thread holding the baton, no input device, no
// input, overlay or present hook and the default keymap.
#include "frontend/window.h"
#include "frontend/window_internal.h"
#include "runtime/threadman.h"
#include "test_isolation.h"

namespace {
const bool installed = test_isolation::install([] {
    psp_threadman_reset_for_tests();
    psp_input_reset_for_tests();
    psp_window_set_keymap(nullptr);
    psp_window_set_overlay(nullptr);
    psp_window_set_overlay_gen(nullptr);
    psp_present_set_probe(nullptr);
});
} // namespace
