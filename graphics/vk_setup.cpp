// Vulkan set-up and the objects made once. (Being written: stubs for now.)
#include "graphics/vk_internal.h"
#include "graphics/render.h"

VkInstance g_inst; VkPhysicalDevice g_phys; VkDevice g_dev; VkQueue g_queue; uint32_t g_qfam;
VkPhysicalDeviceMemoryProperties g_mem_props;
int g_vk_inited; int g_vk_failed; const char* g_step = "start";
std::atomic<int> g_vk_lost{0};
int g_direct_req; int g_direct_ok; int g_resident; int g_pw_ok;
int g_precise_query; int g_gpu_bc7; int g_gpu_astc; int g_pixel_query = 1; uint32_t g_ts_bits; float g_ts_period;
VkImage g_color_img; VkDeviceMemory g_color_mem; VkImageView g_color_view;
VkImage g_depth_img; VkDeviceMemory g_depth_mem; VkImageView g_depth_view;
VkRenderPass g_render_pass; VkFramebuffer g_framebuffer;
VkCommandPool g_cmd_pool; VkCommandBuffer g_cmd; VkFence g_fence; VkQueryPool g_query_pool;
int g_nfl = 1; int g_inflight;
VkCommandBuffer g_fl_cmd[VK_MAX_INFLIGHT]; VkFence g_fl_fence[VK_MAX_INFLIGHT]; VkQueryPool g_fl_query[VK_MAX_INFLIGHT];
VkFbStage g_fbs[2]; int g_fb_nslots;
VkBuffer g_zb_staging_buf; VkDeviceMemory g_zb_staging_mem; uint16_t* g_zb_staging_ptr; int g_zb_coh; VkDeviceSize g_zb_alloc;
VkBuffer g_vbo_buf; VkDeviceMemory g_vbo_mem; uint8_t* g_vbo_map; int g_vbo_coh; VkDeviceSize g_vbo_alloc;
VkVertex* g_vbo_ptr; VkDeviceSize g_vbo_win_off;
VkBuffer g_tex_staging_buf; VkDeviceMemory g_tex_staging_mem; uint8_t* g_tex_map; int g_tex_coh; VkDeviceSize g_tex_alloc;
uint8_t* g_tex_staging_ptr; VkDeviceSize g_tex_win_off; VkDeviceSize g_tex_cap;
VkSampler g_sampler; VkSampler g_sampler_linear; VkDescriptorSetLayout g_desc_layout; VkDescriptorPool g_desc_pool;
VkPipelineLayout g_pipe_layout; VkShaderModule g_vert_mod; VkShaderModule g_frag_mod;
VkImage g_front_img; VkDeviceMemory g_front_mem; VkImageView g_front_view;
VkImage g_ov_img; VkDeviceMemory g_ov_mem; VkImageView g_ov_view;
VkBuffer g_ov_buf; VkDeviceMemory g_ov_buf_mem; uint32_t* g_ov_buf_ptr; int g_ov_buf_coh;
VkBuffer g_rb_buf; VkDeviceMemory g_rb_mem; uint32_t* g_rb_ptr; int g_rb_coh;
VkCommandPool g_dp_pool; VkCommandBuffer g_dp_cmd[2]; VkCommandBuffer g_rbk_cmd;
VkCommandPool g_pub_pool; VkCommandBuffer g_pub_cmd;
VkFence g_dp_fence[2]; VkFence g_rbk_fence; VkFence g_pub_fence;
VkQueryPool g_pub_ts; VkQueryPool g_dp_ts[2];
VkSampler g_dp_sampler; VkDescriptorSetLayout g_dp_desc_layout; VkDescriptorPool g_dp_desc_pool;
VkDescriptorSet g_dp_desc_set; VkPipelineLayout g_dp_pipe_layout; VkShaderModule g_dp_vert_mod; VkShaderModule g_dp_frag_mod;
std::mutex g_q_lock;

int vk_init(int, int) { return -1; }
void vk_shutdown() {}
int create_buffer(const char*, VkDeviceSize, VkBufferUsageFlags, int, VkBuffer*, VkDeviceMemory*, void**, int*, VkDeviceSize*) { return -1; }
int create_image_mips(int, int, int, VkFormat, VkImageUsageFlags, VkImageAspectFlags, VkImage*, VkDeviceMemory*, VkImageView*) { return -1; }
VkQueryPool ts_pool(uint32_t) { return VK_NULL_HANDLE; }
int dp_make_cmd(VkCommandPool, VkCommandBuffer*, uint32_t) { return -1; }
int dp_make_fence(VkFence*) { return -1; }
VkResult qsubmit(const VkSubmitInfo*, VkFence) { return VK_ERROR_DEVICE_LOST; }
const char* vk_res_name(VkResult) { return "unknown VkResult"; }
int dp_init_resources() { return -1; }
VkResult vk_wait_fence(VkFence) { return VK_ERROR_DEVICE_LOST; }
void vk_mark_lost(const char*, VkResult) { g_vk_lost.store(1); }

const RenderBackend psp_render_vulkan = {
    "vulkan", vk_init, vk_shutdown, vk_set_target, vk_draw, vk_finish, vk_present, vk_frame,
};
