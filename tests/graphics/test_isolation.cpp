// Every test starts from the process's environment, with the log, the baton,
// the GE queue, the back-end choice, the texture pack and the texture dump
// as a fresh process has them.
#include "graphics/ge.h"
#include "graphics/render.h"
#include "graphics/tex_dump.h"
#include "graphics/tex_pack.h"
#include "runtime/threadman.h"
#include "test_isolation.h"

namespace {
const bool installed = test_isolation::install([] {
    psp_threadman_reset_for_tests();
    psp_ge_reset_for_tests();
    psp_render_reset_for_tests();
    pack_reset_for_tests();
    tex_dump_reset_for_tests();
});
} // namespace
