// Every test starts from the process's environment, with the log, the baton,
// the GE queue, the back-end choice, the texture pack, the texture dump and
// the present-shot settings, the texture hash cache and trace switches as a
// fresh process has them.
#include "graphics/ge.h"
#include "graphics/render.h"
#include "graphics/tex_dump.h"
#include "graphics/tex_pack.h"
#include "graphics/vk_internal.h"
#include "graphics/vk_present_internal.h"
#include "runtime/threadman.h"
#include "test_isolation.h"

namespace {
const bool installed = test_isolation::install([] {
    psp_threadman_reset_for_tests();
    psp_ge_reset_for_tests();
    psp_render_reset_for_tests();
    pack_reset_for_tests();
    tex_dump_reset_for_tests();
    dp_shot_reset_for_tests();
    vk_tex_switches_reset_for_tests();
});
} // namespace
