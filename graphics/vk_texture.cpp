// Vulkan texture cache and texture key. (Being written: stubs for now.)
#include "graphics/vk_internal.h"
#include "graphics/ge.h"

VkTexSlot g_tex_cache[VK_TEX_SLOTS]; VkTexUpload g_tex_uploads[VK_MAX_UPLOADS];
int g_num_tex_uploads; VkDeviceSize g_tex_staging_off; uint64_t g_use_tick;

uint64_t texture_key(uint64_t H, uint64_t C, uint32_t fmt, uint32_t w, uint32_t h) {
    const uint64_t k1 = (uint64_t)fmt * 0x100000001B3ull;
    const uint64_t k2 = (((uint64_t)w << 32) | h) * 0xC2B2AE3D27D4EB4Full;
    const uint64_t k3 = (H << 6) + (H >> 2) + C + 0x9E3779B97F4A7C15ull;
    return H ^ k1 ^ k2 ^ k3;
}
uint64_t tex_byte_size(const GeDrawState&) { return 0; }
uint64_t tex_wide_hash(const uint8_t*, uint64_t) { return 0; }
uint64_t tex_clut_hash(const GeDrawState&) { return 0; }
uint64_t hash_texture_data(const GeDrawState&) { return 0; }
uint64_t hash_texture_data_uncached(const GeDrawState&) { return 0; }
int resolve_texture(const GeDrawState&) { return 0; }
int alloc_tex_slot(int, int, int, int) { return -1; }
void tex_decode(const GeDrawState&, uint32_t*, int, int) {}
int tex_desc_write(int) { return -1; }
void queue_solid_texture(int, uint32_t) {}
