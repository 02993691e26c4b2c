// The Vulkan back-end's present slot and its two roads to the window. On the
// copy path the flush has already written the frame back into guest memory
// and the display publishes it; on the direct path the frame stays on the
// GPU: each flip copies it into a front image, and the window's present
// thread scales that image into a swapchain image, draws the overlay layer
// over it and presents it.
#include "graphics/vk_present.h"
#include "graphics/vk_present_internal.h"
#include "graphics/firmware_hooks.h"
#include "graphics/render.h"
#include "graphics/window_hooks.h"
#include "runtime/log.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

// Two threads meet at the front image: a flip fills it through vk_present, and a present request
// reads it through psp_render_direct_present, which holds g_dp_lock throughout. dp_present_locked
// keeps a fixed order: wait for the slot's fence, compose and stage the overlay, acquire an image,
// record, submit, present. The overlay's bookkeeping is committed only after the submission, so an
// attempt that stops earlier leaves it describing what the GPU really holds. dp_picture_rect and
// dp_scale_plan work out placement and filtering from sizes alone, and the record functions turn
// their answers into commands.
int psp_present_out_w;
int psp_present_out_h;

int g_direct_live;
// Stays 0 until a flip's copy has been submitted; until then dp_present_locked returns 1 without
// touching the swapchain.
uint8_t g_front_valid;
uint64_t g_front_vb;
// Counts submitted presents, and its low bit picks the slot. An attempt that stops before the
// submission does not advance it, so the next one takes the same slot again.
uint32_t g_dp_frame;
// Held for the whole of dp_present_locked. The overlay and scratch state below has no lock of its
// own and relies on this one.
std::mutex g_dp_lock;

namespace {

// The overlay is painted at the size of the rendered frame, not of the window, and is stretched
// together with the picture.
constexpr size_t OV_PIXELS = (size_t)VK_RT_W * VK_RT_H;
// One second, in nanoseconds. The limit matters because the acquire runs with g_dp_lock held.
constexpr uint64_t ACQUIRE_TIMEOUT_NS = 1000000000ull;

// The scratch image of the two-step scale; freed with the swapchain.
VkImage s_scr_img;
VkDeviceMemory s_scr_mem;
VkImageView s_scr_view;
// The size the scratch image was created with. A blit may fill only its top left part.
int s_scr_w, s_scr_h;

// Overlay layer: the two work buffers the painter draws into, the copy of
// the last upload, and the generation tokens of the present being built and
// of the last one submitted.
uint32_t* s_ov_blk;
// Starts as the painting over white; dp_ov_merge then turns it in place into the pixels that are
// uploaded.
uint32_t* s_ov_wht;
uint32_t* s_ov_prev;
// Set once s_ov_prev holds an upload that was submitted; before that its contents are
// uninitialised and must not be compared.
bool s_ov_prev_on;
bool s_ov_ready;
uint64_t s_ov_gen_try, s_ov_gen_done;
bool s_ov_try_on, s_ov_gen_on;

// g_direct_live, g_front_valid and g_front_vb cross threads without a lock:
// vk_init and the flip write them, the present thread and the flip read them.
template <class T>
T load_relaxed(T& v) {
    return std::atomic_ref<T>(v).load(std::memory_order_relaxed);
}
template <class T>
void store_relaxed(T& v, T value) {
    std::atomic_ref<T>(v).store(value, std::memory_order_relaxed);
}

bool begin_one_time(VkCommandBuffer cmd) {
    VkCommandBufferBeginInfo bi{};
    bi.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    return vkBeginCommandBuffer(cmd, &bi) == VK_SUCCESS;
}

bool wait_fence(VkFence f) { return vk_wait_fence(f) == VK_SUCCESS; }

// Steps 1-8 of the composition: on/off of the layer for this present and
// whether it differs from the last upload.
struct OverlayState {
    bool on;
    // Means something only while on is true; it decides whether the staging buffer is rewritten
    // and an upload recorded.
    bool changed;
};

// Only the black buffer is zeroed here, since compose_overlay expects it to be black on entry. The
// other two are written before they are read. If one allocation fails, those that succeeded are
// kept, the layer stays off for this present and the next repaint tries again.
bool alloc_work_buffers() {
    if (!s_ov_blk) s_ov_blk = new (std::nothrow) uint32_t[OV_PIXELS]();
    if (!s_ov_wht) s_ov_wht = new (std::nothrow) uint32_t[OV_PIXELS];
    if (!s_ov_prev) s_ov_prev = new (std::nothrow) uint32_t[OV_PIXELS];
    return s_ov_blk && s_ov_wht && s_ov_prev;
}

// Finds the layer's transparency by painting it twice, over black and over white: where both
// results agree it is opaque, and where they differ by the full range it is absent. A nonzero
// generation equal to the last submitted one skips the painting and reuses the image already on
// the GPU. Generation 0 is never treated as a match, so it repaints each time.
OverlayState compose_overlay() {
    const uint64_t g = gfx_window_overlay_gen();
    if (g != 0 && g == s_ov_gen_done) {
        s_ov_gen_try = g;
        s_ov_try_on = s_ov_gen_on;
        return {s_ov_gen_on, false};
    }
    s_ov_gen_try = g;
    OverlayState st{false, false};
    if (alloc_work_buffers() && gfx_window_overlay_apply(s_ov_blk, VK_RT_W, VK_RT_H) != 0) {
        std::memset(s_ov_wht, 0xFF, OV_PIXELS * 4);
        gfx_window_overlay_apply(s_ov_wht, VK_RT_W, VK_RT_H);
        dp_ov_merge(s_ov_blk, s_ov_wht, OV_PIXELS);
        std::memset(s_ov_blk, 0, OV_PIXELS * 4);
        st.on = true;
        // Compared with the last submitted upload rather than the last painting, because that is
        // what the overlay image holds. A new generation that paints the same pixels therefore
        // costs no upload.
        st.changed = !(s_ov_prev_on && std::memcmp(s_ov_prev, s_ov_wht, OV_PIXELS * 4) == 0);
    } else if (s_ov_blk) {
        // The painter may have drawn before it said no; black stays black.
        std::memset(s_ov_blk, 0, OV_PIXELS * 4);
    }
    // Only a tentative result; dp_present_locked copies it to s_ov_gen_on after the submission.
    s_ov_try_on = st.on;
    return st;
}

// Step 6: both slots are finished, so nothing reads the staging buffer or
// the overlay image any more.
bool stage_overlay() {
    if (!wait_fence(g_dp_fence[0]) || !wait_fence(g_dp_fence[1])) return false;
    std::memcpy(g_ov_buf_ptr, s_ov_wht, OV_PIXELS * 4);
    // Memory that is not host-coherent needs an explicit flush, or the GPU could copy stale
    // pixels.
    if (!g_ov_buf_coh) {
        VkMappedMemoryRange m{};
        m.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
        m.memory = g_ov_buf_mem;
        m.size = VK_WHOLE_SIZE;
        if (vkFlushMappedMemoryRanges(g_dev, 1, &m) != VK_SUCCESS) return false;
    }
    return true;
}

void record_overlay_upload(VkCommandBuffer cmd) {
    // UNDEFINED lets the old contents go, which is fine because the copy below covers the whole
    // image. Before the first upload there is no earlier shader read to name, so the access mask
    // is 0.
    dp_barrier(cmd, g_ov_img, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
               s_ov_ready ? VK_ACCESS_SHADER_READ_BIT : 0, VK_ACCESS_TRANSFER_WRITE_BIT,
               VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkBufferImageCopy c{};
    c.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    c.imageExtent = {(uint32_t)VK_RT_W, (uint32_t)VK_RT_H, 1};
    vkCmdCopyBufferToImage(cmd, g_ov_buf, g_ov_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &c);
    dp_barrier(cmd, g_ov_img, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
               VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT,
               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    s_ov_ready = true;
}

// Expects the picture to be in the image already, in TRANSFER_DST_OPTIMAL. The render pass has to
// keep that picture and finish in PRESENT_SRC_KHR, since no later barrier makes that change.
void record_overlay_draw(VkCommandBuffer cmd, uint32_t image, const DpRect& pic) {
    const float W = (float)g_dp_ext_w, H = (float)g_dp_ext_h;
    dp_barrier(cmd, g_dp_img[image], VK_PIPELINE_STAGE_TRANSFER_BIT,
               VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
               VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    VkRenderPassBeginInfo rb{};
    rb.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    rb.renderPass = g_dp_rp;
    rb.framebuffer = g_dp_fbo[image];
    rb.renderArea = {{0, 0}, {g_dp_ext_w, g_dp_ext_h}};
    vkCmdBeginRenderPass(cmd, &rb, VK_SUBPASS_CONTENTS_INLINE);
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, g_dp_pipe);
    const VkViewport vp{0.0f, 0.0f, W, H, 0.0f, 1.0f};
    vkCmdSetViewport(cmd, 0, 1, &vp);
    const VkRect2D sc{{0, 0}, {g_dp_ext_w, g_dp_ext_h}};
    vkCmdSetScissor(cmd, 0, 1, &sc);
    // Converts the picture's pixel edges to clip space, so the layer covers the picture and not
    // the bars. With a width of 1000, ox 100 and pic.w 800, the left edge is 2*100/1000-1 = -0.8
    // and the right edge 2*900/1000-1 = 0.8.
    const float rect[4] = {2.0f * (float)pic.ox / W - 1.0f, 2.0f * (float)pic.oy / H - 1.0f,
                           2.0f * (float)(pic.ox + pic.w) / W - 1.0f,
                           2.0f * (float)(pic.oy + pic.h) / H - 1.0f};
    vkCmdPushConstants(cmd, g_dp_pipe_layout, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof rect, rect);
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, g_dp_pipe_layout, 0, 1, &g_dp_desc_set,
                            0, nullptr);
    vkCmdDraw(cmd, 4, 1, 0, 0);
    vkCmdEndRenderPass(cmd);
}

// Steps 10b-10e: the picture scaled into swapchain image i, with black bars
// around it.
void record_picture(VkCommandBuffer cmd, uint32_t image, const DpRect& pic) {
    const VkImage dst = g_dp_img[image];
    // The source stages are the ones the submission's acquire semaphore blocks, so the layout
    // change cannot run before the image has been released to us. The old contents are dropped.
    dp_barrier(cmd, dst, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
               VK_PIPELINE_STAGE_TRANSFER_BIT, 0, VK_ACCESS_TRANSFER_WRITE_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    // The clear is needed only when the picture leaves part of the image uncovered, because the
    // UNDEFINED transition left those pixels without a defined value.
    if (pic.ox != 0 || pic.oy != 0 || (uint32_t)pic.w != g_dp_ext_w || (uint32_t)pic.h != g_dp_ext_h) {
        const VkClearColorValue black{{0.0f, 0.0f, 0.0f, 1.0f}};
        const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdClearColorImage(cmd, dst, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &range);
        // The layout stays the same; this only orders the clear before the blit, as both write the
        // same pixels.
        dp_barrier(cmd, dst, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                   VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    }

    // A sliver of a window has no picture at all, only the black clear.
    if (pic.w <= 0 || pic.h <= 0) return;
    const DpScale plan = dp_scale_plan(pic, g_dp_ext_w, g_dp_ext_h);
    VkImage src = g_front_img;
    int src_w = VK_RT_W, src_h = VK_RT_H;
    VkFilter filter = plan.filter;
    if (plan.two_step) {
        // src_w and src_h change only if the scratch image is there; otherwise they still describe
        // the front image, and the blit below reads the right area either way.
        if (dp_scratch(plan.scr_w, plan.scr_h) == 0) {
            src_w = VK_RT_W * plan.k;
            src_h = VK_RT_H * plan.k;
            dp_scr_blit(cmd, g_front_img, VK_RT_W, VK_RT_H, src_w, src_h, VK_FILTER_NEAREST);
            src = s_scr_img;
        }
        // Without a scratch image the one blit from the front image is
        // LINEAR as well.
    }

    VkImageBlit b{};
    b.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    b.srcOffsets[1] = {src_w, src_h, 1};
    b.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    b.dstOffsets[0] = {pic.ox, pic.oy, 0};
    b.dstOffsets[1] = {pic.ox + pic.w, pic.oy + pic.h, 1};
    vkCmdBlitImage(cmd, src, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, dst, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                   1, &b, filter);
}

} // namespace

// ---------------------------------------------------------------------------
// Pure helpers
// ---------------------------------------------------------------------------

DpRect dp_picture_rect(uint32_t w, uint32_t h) {
    DpRect r{};
    // A window of exact multiples takes the smaller factor: at 3*VK_RT_W by 2*VK_RT_H, k is 2, the
    // picture is 2*VK_RT_W wide and VK_RT_W/2 is left on each side.
    if (w % VK_RT_W == 0 && h % VK_RT_H == 0 && w > 0 && h > 0) {
        const uint32_t k = std::min(w / VK_RT_W, h / VK_RT_H);
        r.w = (int)(VK_RT_W * k);
        r.h = (int)(VK_RT_H * k);
    } else {
        // The full width is tried first; if the height it needs does not fit, the full height sets
        // the width instead. The products are 64-bit so that large sizes do not overflow. Division
        // rounds down, so a very small or empty window can give a side of 0, which record_picture
        // checks for.
        const uint64_t fit_h = (uint64_t)w * VK_RT_H / VK_RT_W;
        if (fit_h <= h) {
            r.w = (int)w;
            r.h = (int)fit_h;
        } else {
            r.w = (int)((uint64_t)h * VK_RT_W / VK_RT_H);
            r.h = (int)h;
        }
    }
    // An odd remainder puts the extra pixel on the right or at the bottom: 5 spare pixels become 2
    // before the picture and 3 after it.
    r.ox = ((int)w - r.w) / 2;
    r.oy = ((int)h - r.h) / 2;
    return r;
}

DpScale dp_scale_plan(const DpRect& pic, uint32_t w, uint32_t h) {
    DpScale s{0, 1, 0, 0, VK_FILTER_LINEAR};
    // Decided on the picture, not the window: a window 2*VK_RT_W wide and slightly over 2*VK_RT_H
    // high still gets an exact 2x picture and NEAREST.
    if (pic.w > 0 && pic.h > 0 && pic.w % VK_RT_W == 0 && pic.h % VK_RT_H == 0) {
        s.filter = VK_FILTER_NEAREST;
        return s;
    }
    // From twice the frame size up, the frame is first enlarged by a whole factor with NEAREST and
    // then shrunk with LINEAR, which keeps pixel edges sharper than one LINEAR blit. A picture 2.5
    // times the frame gives k = 3, so the second blit scales down from 3x to 2.5x.
    if (pic.w >= 2 * VK_RT_W && pic.h >= 2 * VK_RT_H) {
        s.two_step = 1;
        s.k = std::max((pic.w + VK_RT_W - 1) / VK_RT_W, (pic.h + VK_RT_H - 1) / VK_RT_H);
        // Big enough for any k: rounding up adds less than one frame width, which is at most half
        // of a picture at least two frames wide. At 2.5x the 3x image fits in the 3.75x allowed
        // here. Taking the size from the window lets one scratch image serve until the swapchain
        // goes.
        s.scr_w = (int)(3 * w / 2 + 1);
        s.scr_h = (int)(3 * h / 2 + 1);
    }
    return s;
}

// Rebuilds colour and alpha from the two paintings. The one over black is already colour times
// coverage, so it is kept as premultiplied colour, and alpha is 255 less the mean difference of
// the three channels. An untouched pixel has differences of 255, so d = 765, q = 255 and alpha 0;
// an opaque one has d = 0 and alpha 255.
void dp_ov_merge(const uint32_t* blk, uint32_t* wht, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const uint32_t b = blk[i], w = wht[i];
        const uint32_t d = ((w - b) & 0xFF) + (((w >> 8) - (b >> 8)) & 0xFF) + (((w >> 16) - (b >> 16)) & 0xFF);
        // Division by 3 without a divide; it is exact for every d from 0 to 765. For d = 384,
        // 384*21846 >> 16 is 128, giving alpha 127.
        const uint32_t q = (d * 0x5556u) >> 16;
        wht[i] = (b & 0x00FFFFFFu) | ((255u - q) << 24);
    }
}

// ---------------------------------------------------------------------------
// Recording helpers and the scratch image
// ---------------------------------------------------------------------------

void dp_barrier(VkCommandBuffer cmd, VkImage image, VkPipelineStageFlags src_stage,
                VkPipelineStageFlags dst_stage, VkAccessFlags src_access, VkAccessFlags dst_access,
                VkImageLayout old_layout, VkImageLayout new_layout) {
    VkImageMemoryBarrier b{};
    b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    b.srcAccessMask = src_access;
    b.dstAccessMask = dst_access;
    b.oldLayout = old_layout;
    b.newLayout = new_layout;
    b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(cmd, src_stage, dst_stage, 0, 0, nullptr, 0, nullptr, 1, &b);
}

int dp_scratch(int width, int height) {
    // An image that is too small is not replaced here, because an earlier present may still be
    // using it on the GPU. The caller falls back to a single blit.
    if (s_scr_img) return (s_scr_w >= width && s_scr_h >= height) ? 0 : -1;
    if (create_image_mips(width, height, 1, VK_FORMAT_R8G8B8A8_UNORM,
                          VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                          VK_IMAGE_ASPECT_COLOR_BIT, &s_scr_img, &s_scr_mem, &s_scr_view) != 0) {
        // A half-made image is not kept.
        dp_free_scratch();
        return -1;
    }
    s_scr_w = width;
    s_scr_h = height;
    return 0;
}

// Needs a successful dp_scratch first and src_image in TRANSFER_SRC_OPTIMAL, and leaves the
// scratch image in that layout for the next blit. The first barrier also waits for the previous
// present's transfers, as both slots share this image.
void dp_scr_blit(VkCommandBuffer cmd, VkImage src_image, int src_w, int src_h, int dst_w, int dst_h,
                 VkFilter filter) {
    dp_barrier(cmd, s_scr_img, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0,
               VK_ACCESS_TRANSFER_WRITE_BIT, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkImageBlit b{};
    b.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    b.srcOffsets[1] = {src_w, src_h, 1};
    b.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    b.dstOffsets[1] = {dst_w, dst_h, 1};
    vkCmdBlitImage(cmd, src_image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, s_scr_img,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &b, filter);
    dp_barrier(cmd, s_scr_img, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
               VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
               VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
}

// The GPU must be finished with the image before this runs. It copes with a partly created set,
// which is how dp_scratch uses it after a failure, and clearing the handles lets a later
// dp_scratch create a new image.
void dp_free_scratch() {
    if (g_dev) {
        if (s_scr_view) vkDestroyImageView(g_dev, s_scr_view, nullptr);
        if (s_scr_img) vkDestroyImage(g_dev, s_scr_img, nullptr);
        if (s_scr_mem) vkFreeMemory(g_dev, s_scr_mem, nullptr);
    }
    s_scr_view = VK_NULL_HANDLE;
    s_scr_img = VK_NULL_HANDLE;
    s_scr_mem = VK_NULL_HANDLE;
    s_scr_w = s_scr_h = 0;
}

// ---------------------------------------------------------------------------
// The present slot
// ---------------------------------------------------------------------------

void vk_present() {
    vk_flush();
    // On the copy path the flush has written the frame into guest video
    // memory and the display publishes it from there.
    if (!load_relaxed(g_direct_live) || g_vk_lost.load()) return;

    // One command buffer serves every flip, so the previous copy has to be finished before it is
    // recorded again. The fence is reset only after this wait; giving up here leaves the older
    // frame in the front image.
    if (!wait_fence(g_pub_fence)) return;
    if (vkResetFences(g_dev, 1, &g_pub_fence) != VK_SUCCESS) return;
    if (vkResetCommandBuffer(g_pub_cmd, 0) != VK_SUCCESS || !begin_one_time(g_pub_cmd)) {
        // The fence was reset: signal it again so the next flip does not
        // wait for a submission that never happened.
        VkSubmitInfo none{};
        none.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        qsubmit(&none, g_pub_fence);
        return;
    }
    const VkCommandBuffer cmd = g_pub_cmd;
    dp_barrier(cmd, g_color_img, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
               VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT,
               VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    // The whole image is overwritten, so its old contents may go, but the transfer source stage
    // still holds the copy back until earlier blits from it are done.
    dp_barrier(cmd, g_front_img, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0,
               VK_ACCESS_TRANSFER_WRITE_BIT, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkImageCopy c{};
    c.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    c.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    c.extent = {(uint32_t)VK_RT_W, (uint32_t)VK_RT_H, 1};
    vkCmdCopyImage(cmd, g_color_img, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, g_front_img,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &c);
    dp_barrier(cmd, g_front_img, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
               VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
               VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    // Returns the render target to the layout it had on entry, which the first barrier of the next
    // flip names as its old layout.
    dp_barrier(cmd, g_color_img, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
               VK_ACCESS_TRANSFER_READ_BIT,
               VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
               VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    VkSubmitInfo si{};
    si.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    if (vkEndCommandBuffer(cmd) == VK_SUCCESS) {
        si.commandBufferCount = 1;
        si.pCommandBuffers = &cmd;
    }
    // An empty submission still signals the fence; only a real copy makes
    // the front image valid.
    if (qsubmit(&si, g_pub_fence) != VK_SUCCESS || si.commandBufferCount == 0) return;
    store_relaxed(g_front_vb, gfx_firmware_vblanks());
    store_relaxed(g_front_valid, (uint8_t)1);
}

// ---------------------------------------------------------------------------
// Presentation requests
// ---------------------------------------------------------------------------

int psp_render_direct_live() { return load_relaxed(g_direct_live); }

// Only the exact value "direct" under the Vulkan renderer gives 1. Unset, empty and "copy" give 0
// silently; other text gives 0 with a log line.
int psp_render_direct_wanted() {
    if (psp_render_current() != &psp_render_vulkan) return 0;
    const char* v = std::getenv("QUORVANTIL_VK_PRESENT");
    if (!v || v[0] == '\0') return 0;
    if (std::strcmp(v, "direct") == 0) return 1;
    if (std::strcmp(v, "copy") != 0)
        psp_log("vulkan: unknown QUORVANTIL_VK_PRESENT '%s', using the default\n", v);
    return 0;
}

int psp_render_direct_present(int flags) {
    if (!load_relaxed(g_direct_live)) return -1;
    std::lock_guard<std::mutex> lock(g_dp_lock);
    g_dp_reason = (flags & 1) ? "refit" : !(flags & 2) ? "repeat" : "xj-off";
    // Checked again under the lock, as the direct path may have been taken down while this thread
    // waited for it.
    return load_relaxed(g_direct_live) ? dp_present_locked(flags & 1) : -1;
}

// The caller holds g_dp_lock. Returns 1 when there is no frame yet, -1 when the attempt stopped
// before a successful submission, and 0 once the work was submitted, even if vkQueuePresentKHR
// then reported an error.
int dp_present_locked(int refit) {
    if (!load_relaxed(g_front_valid)) return 1;
    if (g_vk_lost.load()) return -1;
    if (refit || !g_dp_sc || g_dp_need_new) {
        if (dp_swapchain() != 0) return -1;
    }
    const uint64_t frame_vb = load_relaxed(g_front_vb);
    // Must run on each present, even with no capture due, because it also clears the capture state
    // an abandoned attempt left behind.
    const int shot = dp_shot_due(frame_vb);

    const int slot = (int)(g_dp_frame & 1);
    // The fence is waited for here but reset only just before the submission. An attempt that
    // stops in between leaves it signalled, so the next one does not wait for work that was never
    // submitted.
    if (!wait_fence(g_dp_fence[slot])) return -1;

    const OverlayState ov = compose_overlay();
    bool upload = false;
    if (ov.on && ov.changed) {
        if (!stage_overlay()) return -1;
        upload = true;
    }

    if (g_dp_jitter_us != 0)
        std::this_thread::sleep_for(std::chrono::microseconds((uint32_t)std::rand() % (uint32_t)g_dp_jitter_us));

    uint32_t image = 0;
    VkResult r = vkAcquireNextImageKHR(g_dev, g_dp_sc, ACQUIRE_TIMEOUT_NS, g_dp_acq[slot], VK_NULL_HANDLE, &image);
    if (r == VK_ERROR_OUT_OF_DATE_KHR) {
        // Rebuilt and tried once more within the same request; a second out-of-date answer is left
        // to the next request.
        if (dp_swapchain() != 0) return -1;
        r = vkAcquireNextImageKHR(g_dev, g_dp_sc, ACQUIRE_TIMEOUT_NS, g_dp_acq[slot], VK_NULL_HANDLE, &image);
    }
    if (r == VK_ERROR_OUT_OF_DATE_KHR) {
        g_dp_need_new = 1;
        return -1;
    }
    if (r == VK_ERROR_SURFACE_LOST_KHR) {
        dp_free_swapchain(1);
        return -1;
    }
    if (r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR) return -1;
    // A suboptimal swapchain (the window changed size, say) still presents
    // this once; the next request replaces it, refit or not.
    if (r == VK_SUBOPTIMAL_KHR) g_dp_need_new = 1;
    // The index selects entries of g_dp_img, g_dp_fbo and g_dp_rend, so one past the known count
    // must not get further.
    if (image >= g_dp_nimg) {
        g_dp_need_new = 1;
        return -1;
    }
    g_dp_acq_us = (uint64_t)std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();

    // Computed after the acquire because a rebuild above may have changed the extent.
    const DpRect pic = dp_picture_rect(g_dp_ext_w, g_dp_ext_h);
    const VkCommandBuffer cmd = g_dp_cmd[slot];
    if (vkResetCommandBuffer(cmd, 0) != VK_SUCCESS || !begin_one_time(cmd)) {
        // The acquired image was never handed back: a new swapchain, made
        // after the device went idle, is the clean way out.
        g_dp_need_new = 1;
        return -1;
    }
    if (upload) record_overlay_upload(cmd);
    record_picture(cmd, image, pic);
    if (ov.on) {
        record_overlay_draw(cmd, image, pic);
    } else {
        dp_barrier(cmd, g_dp_img[image], VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT,
                   VK_ACCESS_TRANSFER_WRITE_BIT, 0, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                   VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
    }
    // Has to follow both branches above: the capture takes the image from PRESENT_SRC_KHR and
    // returns it there.
    if (shot) dp_shot_record(cmd, g_dp_img[image]);
    if (vkEndCommandBuffer(cmd) != VK_SUCCESS) {
        g_dp_need_new = 1;
        return -1;
    }

    if (vkResetFences(g_dev, 1, &g_dp_fence[slot]) != VK_SUCCESS) {
        g_dp_need_new = 1;
        return -1;
    }
    // A flip may have replaced the front image since frame_vb was read, so the capture notes
    // g_front_vb again at this point.
    if (shot) dp_shot_pre_submit();
    const VkPipelineStageFlags wait_stage =
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT;
    VkSubmitInfo si{};
    si.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    si.waitSemaphoreCount = 1;
    si.pWaitSemaphores = &g_dp_acq[slot];
    si.pWaitDstStageMask = &wait_stage;
    si.commandBufferCount = 1;
    si.pCommandBuffers = &cmd;
    si.signalSemaphoreCount = 1;
    // Chosen by image, not by slot: the slot's fence says nothing about when the present has
    // finished waiting on this semaphore, whereas getting the same image back from an acquire
    // does.
    si.pSignalSemaphores = &g_dp_rend[image];

    VkPresentIdKHR pid{};
    uint64_t id = 0;
    VkPresentInfoKHR pi{};
    pi.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    pi.waitSemaphoreCount = 1;
    pi.pWaitSemaphores = &g_dp_rend[image];
    pi.swapchainCount = 1;
    pi.pSwapchains = &g_dp_sc;
    pi.pImageIndices = &image;
    VkResult pr;
    {
        // Vulkan requires access to a queue to be serialised, and flips submit from another
        // thread. The lock also covers the step from g_pw_sent to the next identifier.
        std::lock_guard<std::mutex> q(g_q_lock);
        const VkResult sr = vkQueueSubmit(g_queue, 1, &si, g_dp_fence[slot]);
        if (sr != VK_SUCCESS) {
            // Nothing will signal the semaphore the present would wait for.
            vk_mark_lost("vkQueueSubmit (direct present)", sr);
            return -1;
        }
        if (g_pw_ok) {
            id = g_pw_sent.load() + 1;
            pid.sType = VK_STRUCTURE_TYPE_PRESENT_ID_KHR;
            pid.swapchainCount = 1;
            pid.pPresentIds = &id;
            pi.pNext = &pid;
        }
        pr = vkQueuePresentKHR(g_queue, &pi);
        // Published only for an accepted present, since dp_pw_thread waits on identifiers up to
        // this value.
        if (g_pw_ok && (pr == VK_SUCCESS || pr == VK_SUBOPTIMAL_KHR)) g_pw_sent.store(id);
    }

    // Advanced even if the present failed, because the slot's fence and command buffer are now in
    // use. It comes before the phase log, which uses this count as its identifier when present
    // wait is off.
    ++g_dp_frame;
    if (pr == VK_SUCCESS || pr == VK_SUBOPTIMAL_KHR) dp_phase_present(frame_vb);

    // The submitted commands now match the composed layer, so its generation and on state become
    // the ones compose_overlay may reuse.
    s_ov_gen_done = s_ov_gen_try;
    s_ov_gen_on = s_ov_try_on;
    if (upload) {
        std::memcpy(s_ov_prev, s_ov_wht, OV_PIXELS * 4);
        s_ov_prev_on = true;
    }

    if (pr == VK_ERROR_SURFACE_LOST_KHR) dp_free_swapchain(1);
    else if (pr == VK_ERROR_OUT_OF_DATE_KHR || pr == VK_SUBOPTIMAL_KHR) g_dp_need_new = 1;

    // Waits for the GPU when there is a picture to write, so a present with a capture takes
    // longer. It needs the local slot, as g_dp_frame already points to the next one.
    if (shot) dp_shot_after(slot, pic);
    return 0;
}
