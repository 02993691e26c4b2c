// The compiled shaders; each .inc is glslc's brace-enclosed word list.
#include "graphics/vk_shaders.h"

const uint32_t g_vk_vert_spv[] =
#include "draw.vert.inc"
    ;
const uint32_t g_vk_frag_spv[] =
#include "draw.frag.inc"
    ;
const uint32_t g_vkp_vert_spv[] =
#include "overlay.vert.inc"
    ;
const uint32_t g_vkp_frag_spv[] =
#include "overlay.frag.inc"
    ;

// Sizes are in bytes, so a five-word array gives 20, not 5. They are taken here because only the
// initializers above fix the array lengths that sizeof needs.
const size_t g_vk_vert_spv_size = sizeof g_vk_vert_spv;
const size_t g_vk_frag_spv_size = sizeof g_vk_frag_spv;
const size_t g_vkp_vert_spv_size = sizeof g_vkp_vert_spv;
const size_t g_vkp_frag_spv_size = sizeof g_vkp_frag_spv;
