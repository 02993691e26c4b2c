// Every test starts from the process's environment, with the log, the GE
// queue and the back-end choice as a fresh process has them.
#include "graphics/ge.h"
#include "graphics/render.h"
#include "test_isolation.h"

namespace {
const bool installed = test_isolation::install([] {
    psp_ge_reset_for_tests();
    psp_render_reset_for_tests();
});
} // namespace
