// The direct present path's shared state: the presentation itself
// (vk_present.cpp), its swapchain (vk_swapchain.cpp) and its diagnostics,
// present wait, phase log and swapchain screenshots (vk_present_diag.cpp).
//
// Everything below runs on the window's present thread with g_dp_lock held,
// unless a comment says otherwise. Lock order: g_dp_lock -> g_pw_wait_m ->
// g_q_lock.
#pragma once

#include "graphics/vk_internal.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>

constexpr uint32_t VK_DP_MAX_IMAGES = 8;

// The picture rectangle inside a swapchain extent.
struct DpRect {
    int ox, oy; // offset of the picture
    int w, h;   // picture size
};

// ---------------------------------------------------------------------------
// Presentation paths (vk_present.cpp)
// ---------------------------------------------------------------------------

extern int g_direct_live;          // set by vk_init on success with the direct path
extern uint8_t g_front_valid;      // g_front_img holds a frame
extern uint64_t g_front_vb;        // vertical blank of the newest frame in g_front_img
extern uint32_t g_dp_frame;        // presents recorded so far; slot = g_dp_frame & 1
extern std::mutex g_dp_lock;       // serialises present requests

int dp_present_locked(int refit);
void dp_barrier(VkCommandBuffer cmd, VkImage image, VkPipelineStageFlags src_stage,
                VkPipelineStageFlags dst_stage, VkAccessFlags src_access, VkAccessFlags dst_access,
                VkImageLayout old_layout, VkImageLayout new_layout);
int dp_scratch(int width, int height);
void dp_scr_blit(VkCommandBuffer cmd, VkImage src_image, int src_w, int src_h, int dst_w, int dst_h,
                 VkFilter filter);
// Destroys the scratch image (called when the swapchain is freed).
void dp_free_scratch();

// The picture rectangle for a swapchain extent of w x h.
DpRect dp_picture_rect(uint32_t w, uint32_t h);

// How the 480x272 front image is scaled into a picture inside a w x h
// extent: straight (two_step 0) or first by k with NEAREST into a scratch
// image of at least scr_w x scr_h, then by the given filter.
struct DpScale {
    int two_step;
    int k;            // two-step factor: the scratch holds 480k x 272k
    int scr_w, scr_h; // smallest scratch image the two-step needs
    VkFilter filter;  // of the blit into the swapchain image
};
DpScale dp_scale_plan(const DpRect& pic, uint32_t w, uint32_t h);

// The overlay painted once on black (blk) and once on white (wht), n pixels:
// wht becomes the premultiplied layer (black's colour, alpha from the mean
// difference of the two).
void dp_ov_merge(const uint32_t* blk, uint32_t* wht, size_t n);

// ---------------------------------------------------------------------------
// Direct-present swapchain (vk_swapchain.cpp)
// ---------------------------------------------------------------------------

extern VkSurfaceKHR g_dp_surf;
extern VkSwapchainKHR g_dp_sc;
extern uint32_t g_dp_ext_w, g_dp_ext_h;  // swapchain extent
extern uint32_t g_dp_fmt;                // VK_FORMAT_B8G8R8A8_UNORM or VK_FORMAT_R8G8B8A8_UNORM
extern uint32_t g_dp_nimg;
extern VkImage g_dp_img[VK_DP_MAX_IMAGES];
extern VkImageView g_dp_view[VK_DP_MAX_IMAGES];
extern VkFramebuffer g_dp_fbo[VK_DP_MAX_IMAGES];
extern VkSemaphore g_dp_rend[VK_DP_MAX_IMAGES];
extern VkSemaphore g_dp_acq[2];
extern uint8_t g_dp_need_new;
extern VkRenderPass g_dp_rp;
extern VkPipeline g_dp_pipe;
extern uint8_t g_dp_shot_ok;               // swapchain images can be copied out
extern int g_dp_jitter_us;                 // QUORVANTIL_HFPS_TEST_JITTER_US
extern std::atomic<uint64_t> g_dp_sc_gen;  // raised by every dp_free_swapchain
extern std::atomic<int> g_pw_retiring;     // 1 while a swapchain is being freed

int dp_swapchain();
void dp_free_swapchain(int free_surface);
int dp_make_pipeline();

// The swapchain's choices, free of Vulkan calls. vsync is
// QUORVANTIL_VSYNC (null when unset); modes are the n offered ones.
VkPresentModeKHR dp_choose_present_mode(const VkPresentModeKHR* modes, uint32_t n,
                                        const char* vsync);
uint32_t dp_choose_image_count(uint32_t min_count, uint32_t max_count);
VkExtent2D dp_choose_extent(const VkSurfaceCapabilitiesKHR& caps, uint32_t drawable_w,
                            uint32_t drawable_h);
// Index of the format to use among n, or -1 when none is a UNORM one.
int dp_choose_format(const VkSurfaceFormatKHR* formats, uint32_t n);

// The device offers present id and present wait (vk_setup.cpp), whether or
// not QUORVANTIL_PRESENT_WAIT turned them on (g_pw_ok).
extern int g_pw_avail;

// ---------------------------------------------------------------------------
// Present wait, phase log and screenshots (vk_present_diag.cpp)
// ---------------------------------------------------------------------------

// Identifier of the last present vkQueuePresentKHR accepted; written by the
// present thread under g_q_lock, read by the present-wait thread.
extern std::atomic<uint64_t> g_pw_sent;
extern int g_pw_started;
extern std::mutex g_pw_wait_m;     // held around every vkWaitForPresentKHR and every teardown
extern FILE* g_phl;                // the phase log, or null
extern const char* g_dp_reason;    // "refit", "repeat" or "xj-off" of the current request
extern uint64_t g_dp_acq_us;       // monotonic microseconds of the last successful acquire

// At every swapchain creation: opens the phase log when asked for and not
// open yet.
void dp_phase_open();
// At every swapchain creation: starts the present-wait thread once when
// present wait is on.
void dp_pw_start();
// After a present that vkQueuePresentKHR accepted: the "P" line of the
// phase log (nothing when it is closed). frame_vb is g_front_vb as read at
// the start of the present.
void dp_phase_present(uint64_t frame_vb);

// Screenshots of the presented swapchain image. The shot list and mode are
// read at the first call of dp_shot_due.
// 1 when this present (of the frame of vertical blank frame_vb) captures.
int dp_shot_due(uint64_t frame_vb);
// For tests: the shot list and mode are read again at the next call, from
// the list's first entry.
void dp_shot_reset_for_tests();
// While the present is recorded, after the picture and the overlay, for a
// due present: the copy commands of the acquired image (and of the front
// image in the "both" mode). A buffer that cannot be made leaves this
// present without a shot; the entry stays due.
void dp_shot_record(VkCommandBuffer cmd, VkImage image);
// Right before the present's submission.
void dp_shot_pre_submit();
// After the present: waits for the slot's fence(s), writes the due files
// and moves on in the list. pic is this present's picture rectangle.
void dp_shot_after(int slot, const DpRect& pic);

// The shot list of QUORVANTIL_VK_PRESENT_SHOT, "<prefix>:<vblank>[,...]".
constexpr int DP_SHOT_MAX = 16;
struct DpShotList {
    char path[1024];          // the text before the last ':', cut to 1023 characters
    uint64_t vb[DP_SHOT_MAX]; // the vertical blanks, in the order given
    int n;                    // 0: nothing is captured
};
// Pure: no environment, no state. text may be null.
void dp_shot_parse(const char* text, DpShotList* out);
// QUORVANTIL_HFPS_SHOT_EXTRA (null = unset): 0 normal, 1 extra frames only,
// 2 both.
int dp_shot_mode(const char* value);
// The file dp_write_shot writes.
extern char g_dp_shot_file[1100];
// A P6 PPM of width x height 4-byte pixels (bytes 2, 1, 0 when bgra, else
// 0, 1, 2) in place of the file; 0, or -1 when it could not be written
// whole or the path names something other than a regular file, which then
// stays as it was.
int dp_write_shot(const uint32_t* pixels, uint32_t width, uint32_t height, int bgra);
// A swapchain image of ext_w x ext_h pixels whose picture is pic_w x pic_h
// at (ox, oy): the picture at 480x272 when it is a whole multiple of it,
// else the whole image; 0 or -1 as dp_write_shot.
int dp_write_shot_cut(const uint32_t* pixels, uint32_t ext_w, uint32_t ext_h, int ox, int oy,
                      int pic_w, int pic_h, int bgra);
// The present-wait thread's entry (started by dp_pw_start).
void* dp_pw_thread(void* arg);
