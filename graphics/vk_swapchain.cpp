// The direct present's swapchain on the front-end's window: its creation and
// re-creation with every per-image object, its teardown, and the render pass
// and pipeline that draw the overlay layer over the picture.
#include "graphics/vk_present_internal.h"
#include "graphics/vk_shaders.h"
#include "graphics/window_hooks.h"
#include "runtime/log.h"

#include <algorithm>
#include <cstdlib>

// Creates and tears down the swapchain the picture is shown through, with the objects that hang on
// it. dp_swapchain frees the old set, queries the surface, lets the dp_choose_* functions decide,
// then makes the swapchain, the pipeline and the per-image objects in that order, because the
// frame buffers need the render pass. dp_free_swapchain waits for the device to go idle before
// destroying, and creation also calls it to undo a partial set. The render pass and pipeline
// survive a teardown and are rebuilt when the format changes. g_pw_wait_m guards the swapchain
// handle against the present-wait thread.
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
// dp_swapchain clears this as its last step before reporting success, so a failed attempt leaves
// it as it was.
uint8_t g_dp_need_new;
VkRenderPass g_dp_rp;
VkPipeline g_dp_pipe;
// Set to 1 when the current images were created with transfer-source usage; without that usage
// Vulkan does not allow copying out of them.
uint8_t g_dp_shot_ok;
int g_dp_jitter_us;
// Goes up with each dp_free_swapchain call, so code that remembered a value can tell that the
// swapchain it belonged to is gone.
std::atomic<uint64_t> g_dp_sc_gen{0};
// Stays 1 from just before dp_free_swapchain asks for g_pw_wait_m until the teardown has ended.
std::atomic<int> g_pw_retiring{0};

namespace {

// The format g_dp_rp and g_dp_pipe were built for.
VkFormat s_pipe_fmt = VK_FORMAT_UNDEFINED;

// Capacity of the fixed arrays in dp_swapchain. A driver with more entries returns VK_INCOMPLETE,
// which is accepted there, and entries beyond the capacity are not considered.
constexpr uint32_t MAX_FORMATS = 32;
constexpr uint32_t MAX_MODES = 16;

// Looks at the first character alone, by the same rule as dp_choose_present_mode, so the log names
// the wish that the choice acted on. Unset or empty counts as vsync on.
bool vsync_off() {
    const char* v = std::getenv("QUORVANTIL_VSYNC");
    return v && v[0] == '0';
}

// Any non-empty value asks for it, "0" included.
bool shot_asked() {
    const char* v = std::getenv("QUORVANTIL_VK_PRESENT_SHOT");
    return v && v[0] != '\0';
}

// With n = 0 the search returns its own end and the answer is false, which is how a failed mode
// query ends in FIFO.
bool offered(const VkPresentModeKHR* modes, uint32_t n, VkPresentModeKHR mode) {
    return std::find(modes, modes + n, mode) != modes + n;
}

// The default covers FIFO, the one remaining value dp_choose_present_mode can return.
const char* mode_name(VkPresentModeKHR mode, bool lower) {
    switch (mode) {
    case VK_PRESENT_MODE_MAILBOX_KHR: return lower ? "mailbox" : "MAILBOX";
    case VK_PRESENT_MODE_IMMEDIATE_KHR: return lower ? "immediate" : "IMMEDIATE";
    default: return lower ? "fifo" : "FIFO";
    }
}

const char* present_wait_text() {
    if (g_pw_ok) return "on";
    if (g_pw_avail) return "available (QUORVANTIL_PRESENT_WAIT=1 turns it on)";
    return "not offered";
}

VkResult make_semaphore(VkSemaphore* out) {
    VkSemaphoreCreateInfo si{};
    si.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    return vkCreateSemaphore(g_dev, &si, nullptr, out);
}

// Step 16: a view, a frame buffer and a render-finished semaphore per image,
// then the two acquire semaphores.
bool make_image_objects() {
    // Stops at the first failure and leaves what it has made in the global arrays; the caller then
    // runs dp_free_swapchain, which destroys every non-null entry.
    for (uint32_t i = 0; i < g_dp_nimg; ++i) {
        VkImageViewCreateInfo vi{};
        vi.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        vi.image = g_dp_img[i];
        vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
        vi.format = (VkFormat)g_dp_fmt;
        vi.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                         VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY};
        vi.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        if (vkCreateImageView(g_dev, &vi, nullptr, &g_dp_view[i]) != VK_SUCCESS) {
            // A failed create need not leave a usable handle behind, so it is nulled here; the
            // teardown takes any non-null value for a live object.
            g_dp_view[i] = VK_NULL_HANDLE;
            return false;
        }
        VkFramebufferCreateInfo fi{};
        fi.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        // dp_make_pipeline must have run first, since it sets g_dp_rp. The size has to match the
        // swapchain images, hence g_dp_ext_w and g_dp_ext_h.
        fi.renderPass = g_dp_rp;
        fi.attachmentCount = 1;
        fi.pAttachments = &g_dp_view[i];
        fi.width = g_dp_ext_w;
        fi.height = g_dp_ext_h;
        fi.layers = 1;
        if (vkCreateFramebuffer(g_dev, &fi, nullptr, &g_dp_fbo[i]) != VK_SUCCESS) {
            g_dp_fbo[i] = VK_NULL_HANDLE;
            return false;
        }
        // Kept per image because the presentation engine's wait on it is known to be over only
        // once that same image has been acquired again.
        if (make_semaphore(&g_dp_rend[i]) != VK_SUCCESS) {
            g_dp_rend[i] = VK_NULL_HANDLE;
            return false;
        }
    }
    // These cannot be per image: the semaphore has to be named in the acquire call, before the
    // image index is known.
    for (VkSemaphore& s : g_dp_acq) {
        if (make_semaphore(&s) != VK_SUCCESS) {
            s = VK_NULL_HANDLE;
            return false;
        }
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// The choices, free of Vulkan calls
// ---------------------------------------------------------------------------

VkPresentModeKHR dp_choose_present_mode(const VkPresentModeKHR* modes, uint32_t n,
                                        const char* vsync) {
    // FIFO is the one mode Vulkan requires of every surface, so it is returned without a look at
    // the list.
    if (!vsync || vsync[0] != '0') return VK_PRESENT_MODE_FIFO_KHR;
    // Mailbox goes first because it replaces the waiting image without tearing; immediate may
    // tear.
    if (offered(modes, n, VK_PRESENT_MODE_MAILBOX_KHR)) return VK_PRESENT_MODE_MAILBOX_KHR;
    if (offered(modes, n, VK_PRESENT_MODE_IMMEDIATE_KHR)) return VK_PRESENT_MODE_IMMEDIATE_KHR;
    return VK_PRESENT_MODE_FIFO_KHR;
}

// Asks for one image above the minimum, so that an acquire is less likely to wait for the display.
// A max_count of 0 means the surface sets no limit. Before the VK_DP_MAX_IMAGES cap, (2, 0) gives
// 3 and (3, 3) gives 3.
uint32_t dp_choose_image_count(uint32_t min_count, uint32_t max_count) {
    uint32_t n = min_count + 1;
    if (max_count != 0) n = std::min(n, max_count);
    return std::min(n, VK_DP_MAX_IMAGES);
}

VkExtent2D dp_choose_extent(const VkSurfaceCapabilitiesKHR& caps, uint32_t drawable_w,
                            uint32_t drawable_h) {
    // A width of 0xFFFFFFFF means the surface takes its size from the swapchain; any other value
    // is the size to use. In the first case the drawable size is clamped to the limits: 5000 with
    // limits 1 to 4096 becomes 4096.
    if (caps.currentExtent.width != 0xFFFFFFFFu) return caps.currentExtent;
    VkExtent2D e;
    // std::clamp is undefined when its low bound exceeds its high one. The std::max prevents that:
    // limits of min 1 and max 0 become 1 and 1.
    e.width = std::clamp(drawable_w, caps.minImageExtent.width,
                         std::max(caps.minImageExtent.width, caps.maxImageExtent.width));
    e.height = std::clamp(drawable_h, caps.minImageExtent.height,
                          std::max(caps.minImageExtent.height, caps.maxImageExtent.height));
    return e;
}

// Returns an index into formats, or -1. The wanted formats form the outer loop, so preference
// beats list order: for {R8G8B8A8, B8G8R8A8}, both UNORM with the sRGB non-linear colour space,
// the result is 1.
int dp_choose_format(const VkSurfaceFormatKHR* formats, uint32_t n) {
    static const VkFormat k_wanted[] = {VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM};
    for (VkFormat want : k_wanted) {
        for (uint32_t i = 0; i < n; ++i) {
            if (formats[i].format == want &&
                formats[i].colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR)
                return (int)i;
        }
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Creation and teardown
// ---------------------------------------------------------------------------

int dp_swapchain() {
    // The surface is kept, as it can carry the next swapchain. Each later failure returns -1 with
    // no swapchain in place.
    dp_free_swapchain(0);
    if (!g_dp_surf) {
        VkSurfaceKHR s = VK_NULL_HANDLE;
        if (gfx_window_vk_surface(g_inst, &s) != 0 || s == VK_NULL_HANDLE) return -1;
        g_dp_surf = s;
    }

    VkSurfaceCapabilitiesKHR caps{};
    VkResult r = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(g_phys, g_dp_surf, &caps);
    if (r != VK_SUCCESS) {
        // A lost surface cannot be used again. Dropping it makes the next call ask the window for
        // a new one.
        if (r == VK_ERROR_SURFACE_LOST_KHR) dp_free_swapchain(1);
        return -1;
    }

    int dw = 0, dh = 0;
    if (caps.currentExtent.width == 0xFFFFFFFFu) gfx_window_vk_drawable(&dw, &dh);
    // A negative size is raised to 0 before the cast; -1 would otherwise turn into 4294967295 and
    // be clamped to the largest extent.
    const VkExtent2D ext = dp_choose_extent(caps, (uint32_t)std::max(dw, 0), (uint32_t)std::max(dh, 0));
    // Vulkan does not allow a swapchain with a zero extent, which some platforms report for a
    // minimised window.
    if (ext.width == 0 || ext.height == 0) return -1;

    VkSurfaceFormatKHR formats[MAX_FORMATS];
    uint32_t nf = MAX_FORMATS;
    r = vkGetPhysicalDeviceSurfaceFormatsKHR(g_phys, g_dp_surf, &nf, formats);
    // A cut-off list is still usable. Any other failure empties it, and dp_choose_format then
    // returns -1.
    if (r != VK_SUCCESS && r != VK_INCOMPLETE) nf = 0;
    const int fi = dp_choose_format(formats, nf);
    if (fi < 0) {
        psp_report("vulkan: direct present: no UNORM surface format\n");
        return -1;
    }
    const VkSurfaceFormatKHR fmt = formats[fi];

    VkPresentModeKHR modes[MAX_MODES];
    uint32_t nm = MAX_MODES;
    r = vkGetPhysicalDeviceSurfacePresentModesKHR(g_phys, g_dp_surf, &nm, modes);
    if (r != VK_SUCCESS && r != VK_INCOMPLETE) nm = 0;
    const char* vsync = std::getenv("QUORVANTIL_VSYNC");
    const VkPresentModeKHR mode = dp_choose_present_mode(modes, nm, vsync);

    // The picture is blitted into the image and the overlay is then drawn on it as an attachment,
    // so both usages are required.
    const VkImageUsageFlags need = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if ((caps.supportedUsageFlags & need) != need) {
        psp_report("vulkan: direct present: swapchain images cannot be a blit target and an "
                   "attachment\n");
        return -1;
    }
    VkImageUsageFlags usage = need;
    // Cleared first so that the answer for the previous swapchain does not carry over.
    g_dp_shot_ok = 0;
    if (shot_asked() && (caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT)) {
        usage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
        g_dp_shot_ok = 1;
    }

    const uint32_t count = dp_choose_image_count(caps.minImageCount, caps.maxImageCount);
    // With identity the images are drawn upright and the compositor does any rotation. Otherwise
    // the current transform is passed on.
    const VkSurfaceTransformFlagBitsKHR transform =
        (caps.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR)
            ? VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR
            : caps.currentTransform;

    VkSwapchainCreateInfoKHR ci{};
    ci.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    ci.surface = g_dp_surf;
    ci.minImageCount = count;
    ci.imageFormat = fmt.format;
    ci.imageColorSpace = fmt.colorSpace;
    ci.imageExtent = ext;
    ci.imageArrayLayers = 1;
    ci.imageUsage = usage;
    ci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ci.preTransform = transform;
    // Opaque makes the compositor ignore the image's alpha, which the overlay pipeline does not
    // write.
    ci.compositeAlpha = (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR)
                            ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
                            : VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    ci.presentMode = mode;
    ci.clipped = VK_TRUE;
    // There is no old swapchain to hand over: the call at the top has already destroyed it.
    ci.oldSwapchain = VK_NULL_HANDLE;
    VkSwapchainKHR sc = VK_NULL_HANDLE;
    r = vkCreateSwapchainKHR(g_dev, &ci, nullptr, &sc);
    {
        // The present-wait thread looks at the swapchain under its lock.
        std::lock_guard<std::mutex> wait_lock(g_pw_wait_m);
        g_dp_sc = r == VK_SUCCESS ? sc : VK_NULL_HANDLE;
    }
    if (r != VK_SUCCESS) {
        psp_report("vulkan: direct present: vkCreateSwapchainKHR -> %s (%d)\n", vk_res_name(r), (int)r);
        // The lock taken above has been released by its block. dp_free_swapchain locks g_pw_wait_m
        // itself, and a thread must not lock a std::mutex it already holds.
        if (r == VK_ERROR_SURFACE_LOST_KHR) dp_free_swapchain(1);
        return -1;
    }

    psp_report("vulkan: direct present: present mode %s asked, %s got (supported:%s%s%s%s), %u "
               "images asked, extent %ux%u, present_wait/present_id %s\n",
               vsync_off() ? "MAILBOX/IMMEDIATE" : "FIFO", mode_name(mode, false),
               offered(modes, nm, VK_PRESENT_MODE_FIFO_KHR) ? " FIFO" : "",
               offered(modes, nm, VK_PRESENT_MODE_MAILBOX_KHR) ? " MAILBOX" : "",
               offered(modes, nm, VK_PRESENT_MODE_IMMEDIATE_KHR) ? " IMMEDIATE" : "",
               offered(modes, nm, VK_PRESENT_MODE_FIFO_RELAXED_KHR) ? " FIFO_RELAXED" : "", count,
               ext.width, ext.height, present_wait_text());

    const char* jitter = std::getenv("QUORVANTIL_HFPS_TEST_JITTER_US");
    g_dp_jitter_us = jitter ? std::atoi(jitter) : 0;
    dp_phase_open();

    // Stored before the calls below, because dp_make_pipeline reads the format and
    // make_image_objects reads both format and extent.
    g_dp_fmt = (uint32_t)fmt.format;
    g_dp_ext_w = ext.width;
    g_dp_ext_h = ext.height;
    // Goes in as the capacity of g_dp_img and comes back as the number of handles written, which
    // may exceed the count asked for.
    uint32_t n = VK_DP_MAX_IMAGES;
    r = vkGetSwapchainImagesKHR(g_dev, g_dp_sc, &n, g_dp_img);
    if ((r != VK_SUCCESS && r != VK_INCOMPLETE) || n == 0) {
        dp_free_swapchain(0);
        return -1;
    }
    g_dp_nimg = std::min(n, VK_DP_MAX_IMAGES);

    dp_pw_start();

    if (dp_make_pipeline() != 0 || !make_image_objects()) {
        dp_free_swapchain(0);
        return -1;
    }

    g_dp_need_new = 0;
    // True when identity was chosen although the display is turned, for example with a current
    // transform of 90 degrees.
    const bool rotates = transform != caps.currentTransform;
    psp_perf_note("present: direct, swapchain %ux%u %s, %u images, %s%s\n", ext.width, ext.height,
                  fmt.format == VK_FORMAT_B8G8R8A8_UNORM ? "B8G8R8A8" : "R8G8B8A8", g_dp_nimg,
                  mode_name(mode, true), rotates ? " (compositor rotates)" : "");
    psp_report("vulkan: direct present: swapchain %ux%u, %u images, %s\n", ext.width, ext.height,
               g_dp_nimg, mode_name(mode, true));
    return 0;
}

// Callers must hold neither g_pw_wait_m nor g_q_lock, as both are taken here, in that order. The
// flag is raised before the lock is requested, so it can be seen while this call still waits. With
// free_surface 0 the surface stays for the next swapchain.
void dp_free_swapchain(int free_surface) {
    g_pw_retiring.store(1);
    std::lock_guard<std::mutex> wait_lock(g_pw_wait_m);
    // Skipped when there is neither a swapchain nor an image, as on the very first dp_swapchain
    // call.
    if (g_dev && (g_dp_sc || g_dp_nimg)) {
        // vkDeviceWaitIdle needs every queue of the device kept free of other calls meanwhile,
        // hence the queue lock. A failed wait is reported and the teardown goes on.
        std::lock_guard<std::mutex> q(g_q_lock);
        const VkResult r = vkDeviceWaitIdle(g_dev);
        if (r != VK_SUCCESS) vk_mark_lost("vkDeviceWaitIdle", r);
    }
    dp_free_scratch();
    if (g_dev) {
        // Runs over the whole arrays and tests each handle, so a set that was only partly built is
        // freed as well.
        for (uint32_t i = 0; i < VK_DP_MAX_IMAGES; ++i) {
            if (g_dp_fbo[i]) vkDestroyFramebuffer(g_dev, g_dp_fbo[i], nullptr);
            if (g_dp_view[i]) vkDestroyImageView(g_dev, g_dp_view[i], nullptr);
            if (g_dp_rend[i]) vkDestroySemaphore(g_dev, g_dp_rend[i], nullptr);
            g_dp_fbo[i] = VK_NULL_HANDLE;
            g_dp_view[i] = VK_NULL_HANDLE;
            g_dp_rend[i] = VK_NULL_HANDLE;
            // The images belong to the swapchain and go with it, so just the handle is cleared.
            g_dp_img[i] = VK_NULL_HANDLE;
        }
        for (VkSemaphore& s : g_dp_acq) {
            if (s) vkDestroySemaphore(g_dev, s, nullptr);
            s = VK_NULL_HANDLE;
        }
        if (g_dp_sc) vkDestroySwapchainKHR(g_dev, g_dp_sc, nullptr);
    }
    g_dp_nimg = 0;
    g_dp_sc = VK_NULL_HANDLE;
    // Vulkan requires a surface's swapchains to be destroyed before the surface itself.
    if (free_surface && g_dp_surf) {
        vkDestroySurfaceKHR(g_inst, g_dp_surf, nullptr);
        g_dp_surf = VK_NULL_HANDLE;
    }
    g_dp_sc_gen.fetch_add(1);
    g_pw_retiring.store(0);
}

// ---------------------------------------------------------------------------
// The overlay's render pass and pipeline
// ---------------------------------------------------------------------------

namespace {

bool make_render_pass(VkFormat format) {
    VkAttachmentDescription att{};
    att.format = format;
    att.samples = VK_SAMPLE_COUNT_1_BIT;
    // Loading keeps the picture already blitted into the image; a clear would erase it before the
    // overlay is drawn.
    att.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    att.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    att.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    att.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // The image must already be in this layout when the pass begins. The pass itself moves it to
    // the present layout at its end, so no barrier for that has to follow.
    att.initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    att.finalLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    const VkAttachmentReference ref{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription sub{};
    sub.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    sub.colorAttachmentCount = 1;
    sub.pColorAttachments = &ref;
    VkRenderPassCreateInfo ri{};
    ri.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    ri.attachmentCount = 1;
    ri.pAttachments = &att;
    ri.subpassCount = 1;
    ri.pSubpasses = &sub;
    if (vkCreateRenderPass(g_dev, &ri, nullptr, &g_dp_rp) != VK_SUCCESS) {
        g_dp_rp = VK_NULL_HANDLE;
        return false;
    }
    return true;
}

// Needs g_dp_rp from make_render_pass, and the two shader modules and the pipeline layout made
// elsewhere.
bool make_overlay_pipeline() {
    VkPipelineShaderStageCreateInfo stages[2]{};
    stages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = g_dp_vert_mod;
    stages[0].pName = "main";
    // Copies the structure type and the entry point name; stage and module are then replaced.
    stages[1] = stages[0];
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = g_dp_frag_mod;

    // Left empty: no vertex buffer is bound, so the vertex shader has to produce the corners
    // itself.
    VkPipelineVertexInputStateCreateInfo vin{};
    vin.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    VkPipelineInputAssemblyStateCreateInfo ia{};
    ia.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    ia.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    VkPipelineViewportStateCreateInfo vp{};
    vp.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    // Only the counts are given, since viewport and scissor are dynamic. One pipeline therefore
    // serves every window size, but both must be set in the command buffer before the draw.
    vp.viewportCount = 1;
    vp.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo rs{};
    rs.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    rs.polygonMode = VK_POLYGON_MODE_FILL;
    rs.cullMode = VK_CULL_MODE_NONE;
    rs.frontFace = VK_FRONT_FACE_CLOCKWISE;
    rs.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo ms{};
    ms.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    // The layer is premultiplied: "over" with the source taken as it is.
    VkPipelineColorBlendAttachmentState blend{};
    blend.blendEnable = VK_TRUE;
    // Half-transparent red is stored as (0.5, 0, 0, 0.5); over white it gives 0.5 + 0.5 = 1 for
    // red and 0 + 0.5 = 0.5 for green and blue.
    blend.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
    blend.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blend.colorBlendOp = VK_BLEND_OP_ADD;
    blend.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    blend.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blend.alphaBlendOp = VK_BLEND_OP_ADD;
    // Alpha is left out, so the image keeps the alpha it had before the overlay.
    blend.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT;
    VkPipelineColorBlendStateCreateInfo cb{};
    cb.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    cb.attachmentCount = 1;
    cb.pAttachments = &blend;
    static const VkDynamicState k_dyn[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dyn{};
    dyn.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dyn.dynamicStateCount = 2;
    dyn.pDynamicStates = k_dyn;

    VkGraphicsPipelineCreateInfo pi{};
    pi.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    pi.stageCount = 2;
    pi.pStages = stages;
    pi.pVertexInputState = &vin;
    pi.pInputAssemblyState = &ia;
    pi.pViewportState = &vp;
    pi.pRasterizationState = &rs;
    pi.pMultisampleState = &ms;
    pi.pColorBlendState = &cb;
    pi.pDynamicState = &dyn;
    pi.layout = g_dp_pipe_layout;
    pi.renderPass = g_dp_rp;
    pi.subpass = 0;
    if (vkCreateGraphicsPipelines(g_dev, VK_NULL_HANDLE, 1, &pi, nullptr, &g_dp_pipe) != VK_SUCCESS) {
        g_dp_pipe = VK_NULL_HANDLE;
        return false;
    }
    return true;
}

} // namespace

int dp_make_pipeline() {
    // A resize keeps the format in most cases and ends here, with the old render pass used for the
    // new frame buffers.
    if (g_dp_pipe && s_pipe_fmt == (VkFormat)g_dp_fmt) return 0;
    // Nothing still uses the old pair: the swapchain teardown waited for
    // the device to go idle.
    if (g_dp_pipe) vkDestroyPipeline(g_dev, g_dp_pipe, nullptr);
    if (g_dp_rp) vkDestroyRenderPass(g_dev, g_dp_rp, nullptr);
    g_dp_pipe = VK_NULL_HANDLE;
    g_dp_rp = VK_NULL_HANDLE;
    // Stays undefined until both objects exist. If the pipeline fails after the render pass was
    // made, the next call destroys that pass and builds both again.
    s_pipe_fmt = VK_FORMAT_UNDEFINED;
    if (!make_render_pass((VkFormat)g_dp_fmt) || !make_overlay_pipeline()) return -1;
    s_pipe_fmt = (VkFormat)g_dp_fmt;
    return 0;
}
