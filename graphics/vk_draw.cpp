// Vulkan draw recording and pipelines. (Being written: stubs for now.)
#include "graphics/vk_internal.h"
#include "graphics/ge.h"

uint32_t g_fb_addr; uint32_t g_fb_stride; uint32_t g_fb_fmt; uint32_t g_vbo_count; int g_num_cmds;
VkDrawCmd g_cmds[VK_MAX_CMDS];
int g_batch_has_z; int g_batch_zwrite; uint32_t g_batch_zaddr; uint32_t g_batch_zbw;
int g_dirty_x0 = VK_RT_W, g_dirty_y0 = VK_RT_H, g_dirty_x1, g_dirty_y1;
uint64_t g_batch_id; int g_uv_scale = 1; int g_num_pipelines;

VkDrawKey vk_draw_key(const GeDrawState&, int, int, int) { return VkDrawKey{}; }
int vk_uses_depth(const GeDrawState&) { return 0; }
void vk_set_target(uint32_t, uint32_t, uint32_t) {}
void vk_draw(int, const GeVertex*, int, const GeDrawState*) {}
void emit_tri(const GeVertex&, const GeVertex&, const GeVertex&, int) {}
uint32_t vk_expand(int, const GeVertex*, int, const GeDrawState&) { return 0; }
VkPipeline get_pipeline(uint64_t) { return VK_NULL_HANDLE; }
