// Steps refused because they would write through address 0 or outside
// their record, or never end: each kind is logged once and counted.
#include "guest/gfx/texture/texture.h"

namespace {

// Indexed straight by the kind, so callers must pass a value below TEX_REFUSE_KINDS. Counts start
// at zero as static storage.
uint32_t g_refusals[TEX_REFUSE_KINDS];

// The order must match the TexRefusal values, since the kind is the index. Each text takes exactly
// two 32-bit values, because tex_refuse hands a and b to the log in that order.
const char* const k_text[TEX_REFUSE_KINDS] = {
    "texture: video memory exhausted for object 0x%08X (%u bytes); create failed\n",
    "texture: data of object 0x%08X too short (%u bytes); create failed\n",
    "texture: no working copy for text 0x%08X (%u bytes); nothing rendered\n",
    "texture: no handle or texture object for request 0x%08X (%u); request refused\n",
    "texture: no file record for name hash 0x%08X (%u); sharing step skipped\n",
    "texture: no texture-table entry in set 0x%08X (index %u); step skipped\n",
    "texture: no element block in set 0x%08X (key %u); placement skipped\n",
    "texture: command cursor of set 0x%08X wrapped at %u; run ended\n",
    "texture: command stream of set 0x%08X not copied (offset or size %u); set failed\n",
    "texture: placement of set 0x%08X names texture %u without a texture object; skipped\n",
    "texture: set-member node 0x%08X holds no set (%u); release skipped\n",
};

} // namespace

void tex_refuse(TexRefusal kind, uint32_t a, uint32_t b) {
    // The test sees the count before the increment: the first refusal of a kind finds 0 and logs,
    // the second finds 1 and is only counted.
    if (g_refusals[kind]++ == 0) psp_log(k_text[kind], a, b);
}

uint32_t tex_refusals(TexRefusal kind) { return g_refusals[kind]; }

void tex_reset_refusals() {
    // Zeroing a count also lets the next refusal of that kind be logged again.
    for (uint32_t& n : g_refusals) n = 0;
}
