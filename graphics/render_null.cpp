// The back-end that discards everything: for runs that measure the
// interpreter and the game without any drawing cost.
#include "graphics/render.h"

static int null_init(int, int) { return 0; }
static void null_noop() {}
static void null_target(uint32_t, uint32_t, uint32_t) {}
static void null_draw(int, const GeVertex*, int, const GeDrawState*) {}

const RenderBackend psp_render_null = {
    "null", null_init, null_noop, null_target, null_draw, null_noop, null_noop, nullptr,
};
