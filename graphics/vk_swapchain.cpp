// Link stand-ins until the direct-present swapchain lands.
#include "graphics/vk_present_internal.h"

VkSurfaceKHR g_dp_surf;
VkSwapchainKHR g_dp_sc;
uint32_t g_dp_ext_w, g_dp_ext_h;
uint32_t g_dp_fmt;
uint32_t g_dp_nimg;
VkImage g_dp_img[VK_DP_MAX_IMAGES];
VkImageView g_dp_view[VK_DP_MAX_IMAGES];
VkFramebuffer g_dp_fbo[VK_DP_MAX_IMAGES];
VkSemaphore g_dp_rend[VK_DP_MAX_IMAGES];
VkSemaphore g_dp_acq[2];
uint8_t g_dp_need_new;
VkRenderPass g_dp_rp;
VkPipeline g_dp_pipe;
uint8_t g_dp_shot_ok;
int g_dp_jitter_us;
std::atomic<uint64_t> g_dp_sc_gen{0};
std::atomic<int> g_pw_retiring{0};

int dp_swapchain() { return -1; }
void dp_free_swapchain(int) {}
int dp_make_pipeline() { return -1; }
