// Vulkan set-up and the objects made once: instance, device, targets, command
// objects, buffers, samplers, descriptor objects, shader modules, and the
// direct-present resources. Also the creation helpers the other back-end
// files use, the queue submission lock and the fence wait.
#include "graphics/vk_internal.h"
#include "graphics/vk_present_internal.h"
#include "graphics/render.h"
#include "graphics/tex_pack.h"
#include "graphics/vk_shaders.h"
#include "graphics/window_hooks.h"
#include "runtime/log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Everything in this block has static storage, so a handle that no step has filled yet reads as
// VK_NULL_HANDLE and a mapping as null. The steps of vk_init fill these in dependency order:
// instance, physical device, queue family, device, then the queue and the objects made from the
// device. A step that reads one of them relies on the step before it having succeeded.
VkInstance g_inst; VkPhysicalDevice g_phys; VkDevice g_dev; VkQueue g_queue; uint32_t g_qfam;
VkPhysicalDeviceMemoryProperties g_mem_props;
// Both flags are final once set: vk_init returns 0 at once after a success and -1 at once after a
// failure, so set-up runs a single time per process. g_step holds a string literal that fail_setup
// prints.
int g_vk_inited; int g_vk_failed; const char* g_step = "start";
// Goes from 0 to 1 in vk_mark_lost and is not set back here. It is atomic because qsubmit,
// vk_wait_fence and vk_shutdown test it without taking a lock.
std::atomic<int> g_vk_lost{0};
// g_direct_req begins as what the user asked for and is cleared by whichever step finds the direct
// path impossible, so its meaning sharpens as set-up goes on. g_resident is the settled answer: it
// becomes 1 after dp_init_resources has succeeded, and the set count and buffer sizes follow from
// it.
int g_direct_req; int g_direct_ok; int g_resident; int g_pw_ok; int g_pw_avail;
int g_precise_query; int g_gpu_bc7; int g_gpu_astc; int g_pixel_query = 1; uint32_t g_ts_bits; float g_ts_period;
VkImage g_color_img; VkDeviceMemory g_color_mem; VkImageView g_color_view;
VkImage g_depth_img; VkDeviceMemory g_depth_mem; VkImageView g_depth_view;
VkRenderPass g_render_pass; VkFramebuffer g_framebuffer;
VkCommandPool g_cmd_pool; VkCommandBuffer g_cmd; VkFence g_fence; VkQueryPool g_query_pool;
int g_nfl = 1; int g_inflight;
// One entry per recording set. Entry 0 is the same object as g_cmd, g_fence and g_query_pool, and
// entries from g_nfl upward stay null.
VkCommandBuffer g_fl_cmd[VK_MAX_INFLIGHT]; VkFence g_fl_fence[VK_MAX_INFLIGHT]; VkQueryPool g_fl_query[VK_MAX_INFLIGHT];
// The second slot is tried on the copy path alone and may fail to be made, so loop to g_fb_nslots
// and not to 2.
VkFbStage g_fbs[2]; int g_fb_nslots;
VkBuffer g_zb_staging_buf; VkDeviceMemory g_zb_staging_mem; uint16_t* g_zb_staging_ptr; int g_zb_coh; VkDeviceSize g_zb_alloc;
// g_vbo_map is the start of the whole mapping, while g_vbo_ptr and g_vbo_win_off describe the
// window being recorded into. g_vbo_coh is 0 when writes must be flushed by hand before the GPU
// reads them.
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
// Vulkan wants a command pool used by one thread at a time, and that covers recording into its
// buffers too. g_dp_cmd and g_rbk_cmd share g_dp_pool and so must not be recorded concurrently,
// while g_pub_cmd has its own pool and is independent of them.
VkCommandPool g_dp_pool; VkCommandBuffer g_dp_cmd[2]; VkCommandBuffer g_rbk_cmd;
VkCommandPool g_pub_pool; VkCommandBuffer g_pub_cmd;
VkFence g_dp_fence[2]; VkFence g_rbk_fence; VkFence g_pub_fence;
VkQueryPool g_pub_ts; VkQueryPool g_dp_ts[2];
VkSampler g_dp_sampler; VkDescriptorSetLayout g_dp_desc_layout; VkDescriptorPool g_dp_desc_pool;
VkDescriptorSet g_dp_desc_set; VkPipelineLayout g_dp_pipe_layout; VkShaderModule g_dp_vert_mod; VkShaderModule g_dp_frag_mod;
// Vulkan requires host access to a queue to be serialised. qsubmit holds this around vkQueueSubmit
// and vk_shutdown around vkDeviceWaitIdle, which counts as access to every queue of the device.
std::mutex g_q_lock;

// The entries are matched to the fields of RenderBackend by position, so a change of order there
// needs the same change here.
const RenderBackend psp_render_vulkan = {
    "vulkan", vk_init, vk_shutdown, vk_set_target, vk_draw, vk_finish, vk_present, vk_frame,
};

namespace {

// Four bytes per pixel, matching the R8G8B8A8 colour target. The cast comes first so that the
// product is computed in 64 bits.
constexpr VkDeviceSize FB_BYTES = (VkDeviceSize)VK_RT_W * VK_RT_H * 4;
// Two bytes per pixel, matching the D16 depth target.
constexpr VkDeviceSize Z_BYTES = (VkDeviceSize)VK_RT_W * VK_RT_H * 2;
// Two seconds in nanoseconds: how long vk_wait_fence sleeps before it looks at g_vk_lost again,
// not a limit on the whole wait.
constexpr uint64_t WAIT_STEP_NS = 2000000000ull;

// Whether the window was made for Vulkan, read once at the start of vk_init;
// the failure exit needs it too.
int s_flagged;
// The chosen device's name, for the success line.
char s_dev_name[VK_MAX_PHYSICAL_DEVICE_NAME_SIZE];
// The instance was made with VK_KHR_get_physical_device_properties2, the one
// way a 1.0 instance may ask for the present features.
bool s_props2;

// Set, non-empty and not beginning with '0'.
bool env_on(const char* name) {
    // By this test "1", "yes" and "direct" are on, while "", "0" and "01" are off because the
    // first character alone decides.
    const char* v = std::getenv(name);
    return v && v[0] != '\0' && v[0] != '0';
}

// Set and beginning with '1'.
bool env_one(const char* name) {
    // Stricter than env_on: "1" and "10" pass, "yes" does not, so a feature behind it needs an
    // explicit 1.
    const char* v = std::getenv(name);
    return v && v[0] == '1';
}

// Set and beginning with '0'.
bool env_off(const char* name) {
    // For features that are on by default: unset and empty both give false here, and a leading '0'
    // is the one way to switch them off.
    const char* v = std::getenv(name);
    return v && v[0] == '0';
}

// A Vulkan version packs the patch into the low 12 bits, the minor into the next 10 and the major
// above them. For example 0x403000 gives 0x403000 >> 22 = 1, (0x403000 >> 12) & 0x3FF = 3 and
// patch 0, so 1.3.0.
unsigned ver_major(uint32_t v) { return v >> 22; }
unsigned ver_minor(uint32_t v) { return (v >> 12) & 0x3FF; }
unsigned ver_patch(uint32_t v) { return v & 0xFFF; }

// Pairs a result code with the text that vk_res_name returns for it.
struct ResName {
    VkResult result;
    const char* name;
};

// Searched from the front by vk_res_name, so the order is free. A code that is not listed prints
// as "unknown VkResult", which is why several messages log the number beside the name.
const ResName k_res_names[] = {
    {VK_ERROR_FORMAT_NOT_SUPPORTED, "VK_ERROR_FORMAT_NOT_SUPPORTED"},
    {VK_ERROR_TOO_MANY_OBJECTS, "VK_ERROR_TOO_MANY_OBJECTS"},
    {VK_ERROR_INCOMPATIBLE_DRIVER, "VK_ERROR_INCOMPATIBLE_DRIVER"},
    {VK_ERROR_FEATURE_NOT_PRESENT, "VK_ERROR_FEATURE_NOT_PRESENT"},
    {VK_ERROR_EXTENSION_NOT_PRESENT, "VK_ERROR_EXTENSION_NOT_PRESENT"},
    {VK_ERROR_LAYER_NOT_PRESENT, "VK_ERROR_LAYER_NOT_PRESENT"},
    {VK_ERROR_MEMORY_MAP_FAILED, "VK_ERROR_MEMORY_MAP_FAILED"},
    {VK_ERROR_DEVICE_LOST, "VK_ERROR_DEVICE_LOST"},
    {VK_ERROR_INITIALIZATION_FAILED, "VK_ERROR_INITIALIZATION_FAILED"},
    {VK_ERROR_OUT_OF_DEVICE_MEMORY, "VK_ERROR_OUT_OF_DEVICE_MEMORY"},
    {VK_ERROR_OUT_OF_HOST_MEMORY, "VK_ERROR_OUT_OF_HOST_MEMORY"},
    {VK_SUCCESS, "VK_SUCCESS"},
    {VK_NOT_READY, "VK_NOT_READY"},
    {VK_TIMEOUT, "VK_TIMEOUT"},
    {VK_INCOMPLETE, "VK_INCOMPLETE"},
};

// The common exit of vk_init's fatal steps, returning -1 so that the caller can pass it straight
// on. It makes the failure permanent through g_vk_failed, and a window made for Vulkan is told -1,
// the same state it gets when set-up ends on the copy path.
int fail_setup() {
    g_vk_failed = 1;
    psp_report("vulkan: FAILED in step '%s'\n", g_step);
    if (s_flagged) gfx_window_direct_state(-1);
    return -1;
}

// Pass signalled as true when the first use is a wait, which then returns at once although nothing
// was submitted. Pass false when the first use is a submission, since a fence must be unsignalled
// when it is handed to one.
VkResult make_fence(VkFence* out, bool signalled) {
    VkFenceCreateInfo fi{};
    fi.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    fi.flags = signalled ? VK_FENCE_CREATE_SIGNALED_BIT : 0;
    return vkCreateFence(g_dev, &fi, nullptr, out);
}

// The queries of a fresh pool are in an undefined state, so a command buffer must reset them
// before their first use.
VkResult make_query_pool(VkQueryType type, uint32_t n, VkQueryPool* out) {
    VkQueryPoolCreateInfo qi{};
    qi.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
    qi.queryType = type;
    qi.queryCount = n;
    return vkCreateQueryPool(g_dev, &qi, nullptr, out);
}

// The reset flag lets one command buffer be reset on its own, which initial_layouts does; without
// it only the whole pool could be reset. The pool is tied to g_qfam, so choose_queue_family must
// have run, and its buffers can go only to a queue of that family.
VkResult make_cmd_pool(VkCommandPool* out) {
    VkCommandPoolCreateInfo pi{};
    pi.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    pi.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pi.queueFamilyIndex = g_qfam;
    return vkCreateCommandPool(g_dev, &pi, nullptr, out);
}

VkResult make_sampler(VkFilter filter, VkSamplerMipmapMode mip, VkSamplerAddressMode address,
                      float max_lod, VkSampler* out) {
    VkSamplerCreateInfo si{};
    si.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    si.magFilter = filter;
    si.minFilter = filter;
    si.mipmapMode = mip;
    si.addressModeU = address;
    si.addressModeV = address;
    si.addressModeW = address;
    si.anisotropyEnable = VK_FALSE;
    si.compareEnable = VK_FALSE;
    si.minLod = 0.0f;
    si.maxLod = max_lod;
    si.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    return vkCreateSampler(g_dev, &si, nullptr, out);
}

// A one-binding layout: one combined image sampler for the fragment stage.
VkResult make_sampler_set_layout(VkDescriptorSetLayout* out) {
    VkDescriptorSetLayoutBinding b{};
    b.binding = 0;
    b.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    b.descriptorCount = 1;
    b.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    // The layout info points at a local binding, which is fine because Vulkan reads creation
    // structures during the call and keeps no pointer to them. The other helpers here rely on the
    // same rule.
    VkDescriptorSetLayoutCreateInfo li{};
    li.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    li.bindingCount = 1;
    li.pBindings = &b;
    return vkCreateDescriptorSetLayout(g_dev, &li, nullptr, out);
}

// Room for n sets of one combined image sampler, which fits the layout of make_sampler_set_layout
// exactly. The flag for freeing single sets is not given, so sets come back only by resetting or
// destroying the pool.
VkResult make_sampler_pool(uint32_t n, VkDescriptorPool* out) {
    VkDescriptorPoolSize ps{};
    ps.type = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    ps.descriptorCount = n;
    VkDescriptorPoolCreateInfo pi{};
    pi.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    pi.maxSets = n;
    pi.poolSizeCount = 1;
    pi.pPoolSizes = &ps;
    return vkCreateDescriptorPool(g_dev, &pi, nullptr, out);
}

// One descriptor set and one push constant range starting at offset 0. push_bytes must be a
// non-zero multiple of 4, and Vulkan guarantees no more than 128 bytes. Later vkCmdPushConstants
// calls must name the same stage.
VkResult make_pipe_layout(VkDescriptorSetLayout set_layout, VkShaderStageFlags stage,
                          uint32_t push_bytes, VkPipelineLayout* out) {
    VkPushConstantRange range{};
    range.stageFlags = stage;
    range.offset = 0;
    range.size = push_bytes;
    VkPipelineLayoutCreateInfo li{};
    li.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    li.setLayoutCount = 1;
    li.pSetLayouts = &set_layout;
    li.pushConstantRangeCount = 1;
    li.pPushConstantRanges = &range;
    return vkCreatePipelineLayout(g_dev, &li, nullptr, out);
}

// The size is in bytes although the code is passed as 32-bit words, so it must be a multiple of 4.
VkResult make_module(const uint32_t* words, size_t bytes, VkShaderModule* out) {
    VkShaderModuleCreateInfo mi{};
    mi.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    mi.codeSize = bytes;
    mi.pCode = words;
    return vkCreateShaderModule(g_dev, &mi, nullptr, out);
}

// ---------------------------------------------------------------------------
// vk_init's steps. Those that can end set-up return false; g_step names
// the step for the failure message.
// ---------------------------------------------------------------------------

void choose_present_path() {
    // Must run before create_instance, which asks for surface extensions only when g_direct_req is
    // set. Direct needs both a window made for Vulkan and the exact value "direct". Unset, empty
    // and "copy" quietly mean copy, and any other text means copy with a log line. Without such a
    // window the variable is not read at all.
    g_direct_req = 0;
    if (s_flagged) {
        const char* v = std::getenv("QUORVANTIL_VK_PRESENT");
        if (v && std::strcmp(v, "direct") == 0) {
            g_direct_req = 1;
        } else if (v && v[0] != '\0' && std::strcmp(v, "copy") != 0) {
            psp_log("vulkan: unknown QUORVANTIL_VK_PRESENT '%s', using the default\n", v);
        }
    }
    psp_report("vulkan: present path asked for: %s\n",
               g_direct_req ? "direct (swapchain on the window)"
                            : "copy (frame read back, drawn by SDL)");
}

// Reports only: no later step uses a result from here, and an enumeration error is printed without
// ending set-up. It comes after choose_present_path because its closing message depends on
// g_direct_req.
void instance_diagnostics() {
    // Looked up by name because a Vulkan 1.0 loader does not have this function; it then comes
    // back null and the else branch reports that.
    auto enum_version = reinterpret_cast<PFN_vkEnumerateInstanceVersion>(
        vkGetInstanceProcAddr(VK_NULL_HANDLE, "vkEnumerateInstanceVersion"));
    if (enum_version) {
        uint32_t version = 0;
        const VkResult r = enum_version(&version);
        psp_report("vulkan: vkEnumerateInstanceVersion -> %s, instance version %u.%u.%u\n",
                   vk_res_name(r), ver_major(version), ver_minor(version), ver_patch(version));
    } else {
        psp_report("vulkan: vkEnumerateInstanceVersion not provided (Vulkan 1.0 loader)\n");
    }

    // Static, as this array and the extension array below take about 33 KB each (64 x 520 and 128
    // x 260 bytes), which is a lot for a stack.
    static VkLayerProperties layers[64];
    uint32_t nl = 64;
    VkResult r = vkEnumerateInstanceLayerProperties(&nl, layers);
    // Errors are negative. VK_INCOMPLETE is positive, so with more than 64 layers the first 64 are
    // still listed.
    if (r < 0) nl = 0;
    psp_report("vulkan: vkEnumerateInstanceLayerProperties -> %s, %u layer(s)\n", vk_res_name(r),
               nl);
    for (uint32_t i = 0; i < nl; ++i) {
        const uint32_t s = layers[i].specVersion;
        psp_report("  layer %s (spec %u.%u.%u, impl %u)\n", layers[i].layerName, ver_major(s),
                   ver_minor(s), ver_patch(s), layers[i].implementationVersion);
    }

    static VkExtensionProperties exts[128];
    uint32_t ne = 128;
    r = vkEnumerateInstanceExtensionProperties(nullptr, &ne, exts);
    if (r < 0) ne = 0;
    psp_report("vulkan: vkEnumerateInstanceExtensionProperties -> %s, %u extension(s)\n",
               vk_res_name(r), ne);
    char line[4096];
    size_t len = 0;
    line[0] = '\0';
    // The limit works out as 3795 + 1 space + 255 characters = 4051, below 4096. Once the text is
    // longer than 3795 the remaining names are left out of the line.
    for (uint32_t i = 0; i < ne && len <= 3795; ++i) {
        // A name is at most 255 characters, so the text never passes the
        // buffer while the limit holds.
        const int n = std::snprintf(line + len, sizeof line - len, "%s%s", len ? " " : "",
                                    exts[i].extensionName);
        if (n < 0) break;
        // snprintf returns the length it wanted to write, not what it wrote, so the sum is held to
        // the last index of the buffer.
        len = std::min(len + (size_t)n, sizeof line - 1);
    }
    psp_report("  extensions: %s\n", line);
    if (!g_direct_req) {
        psp_report("vulkan: instance extensions requested: none; surface/swapchain: not used "
                   "(the renderer draws offscreen and SDL presents the frame)\n");
    }
}

// Asks for the count first and sizes the list to fit, unlike the fixed array of the diagnostics,
// so a long extension list is searched as a whole. An error or an empty list counts as not
// offered.
bool instance_offers(const char* name) {
    uint32_t n = 0;
    if (vkEnumerateInstanceExtensionProperties(nullptr, &n, nullptr) != VK_SUCCESS || n == 0)
        return false;
    std::vector<VkExtensionProperties> exts(n);
    const VkResult r = vkEnumerateInstanceExtensionProperties(nullptr, &n, exts.data());
    // VK_INCOMPLETE means the list grew between the two calls. n then holds the number of entries
    // written, and those are still worth searching.
    if (r != VK_SUCCESS && r != VK_INCOMPLETE) return false;
    for (uint32_t i = 0; i < n; ++i)
        if (std::strcmp(exts[i].extensionName, name) == 0) return true;
    return false;
}

// Makes the instance with the window's surface extensions when the direct path is wanted, and
// otherwise with none. Trouble with those extensions costs the direct path and not the renderer:
// g_direct_req is cleared and a plain instance is made. It returns false only when the last
// attempt failed.
bool create_instance() {
    g_step = "vkCreateInstance";
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "quorvantil";
    app.applicationVersion = VK_MAKE_VERSION(1, 0, 0);
    app.pEngineName = "corvandel";
    app.engineVersion = VK_MAKE_VERSION(1, 0, 0);
    // With 1.0 requested, anything newer has to come through an extension, which is why
    // present_wait_features depends on s_props2.
    app.apiVersion = VK_API_VERSION_1_0;

    // Holds pointers, not copies, so the strings must stay valid until the last vkCreateInstance
    // below.
    const char* names[16];
    unsigned count = 0;
    if (g_direct_req) {
        // count goes in as the capacity of names and comes back as the number of names.
        count = 16;
        if (gfx_window_vk_extensions(names, &count) != 0 || count == 0) {
            psp_report("vulkan: direct present: the window gave no instance extensions (%s)\n",
                       gfx_window_vk_error());
            g_direct_req = 0;
            count = 0;
        } else {
            // Keeps the loops below inside names even if the reported count is larger than the
            // capacity.
            count = std::min(count, 16u);
            const char* props2 = VK_KHR_GET_PHYSICAL_DEVICE_PROPERTIES_2_EXTENSION_NAME;
            // The window may already have asked for this extension, so it is looked for first and
            // not listed twice.
            s_props2 = std::any_of(names, names + count,
                                   [&](const char* n) { return std::strcmp(n, props2) == 0; });
            // Three conditions to add it: not there yet, a free place in the array, and offered by
            // the loader. Requesting an extension that is not offered would make vkCreateInstance
            // fail and lose the direct path for the sake of a diagnostic.
            if (!s_props2 && count < 16 && instance_offers(props2)) {
                names[count++] = props2;
                s_props2 = true;
            }
            for (unsigned i = 0; i < count; ++i)
                psp_report("vulkan: instance extension %s\n", names[i]);
        }
    }

    VkInstanceCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    ci.pApplicationInfo = &app;
    ci.enabledExtensionCount = count;
    ci.ppEnabledExtensionNames = count ? names : nullptr;
    VkResult r = vkCreateInstance(&ci, nullptr, &g_inst);
    if (r != VK_SUCCESS && g_direct_req) {
        psp_report("vulkan: vkCreateInstance with the surface extensions -> %s (%d); trying "
                   "without\n",
                   vk_res_name(r), (int)r);
        // The retry drops everything that depended on the extensions. s_props2 must go as well,
        // since the new instance lacks the extension that present_wait_features would call
        // through.
        g_direct_req = 0;
        s_props2 = false;
        ci.enabledExtensionCount = 0;
        ci.ppEnabledExtensionNames = nullptr;
        r = vkCreateInstance(&ci, nullptr, &g_inst);
    }
    psp_report("vulkan: vkCreateInstance -> %s (%d)\n", vk_res_name(r), (int)r);
    if (r != VK_SUCCESS) {
        g_inst = VK_NULL_HANDLE;
        return false;
    }
    return true;
}

// Takes the first discrete GPU, or device 0 when there is none. With an integrated device 0 and
// discrete devices 1 and 2 it picks 1, and the loop stops there, so device 2 is not logged. It
// also fills s_dev_name, g_ts_period and g_mem_props, which later steps read.
bool choose_device() {
    g_step = "vkEnumeratePhysicalDevices";
    uint32_t n = 0;
    VkResult r = vkEnumeratePhysicalDevices(g_inst, &n, nullptr);
    psp_report("vulkan: vkEnumeratePhysicalDevices -> %s (%d), %u device(s)\n", vk_res_name(r),
               (int)r, r < 0 ? 0u : n);
    if (r < 0 || n == 0) return false;
    VkPhysicalDevice devs[16];
    // At most 16 devices are considered. With more, the second call returns VK_INCOMPLETE, which
    // is accepted below.
    n = std::min(n, 16u);
    r = vkEnumeratePhysicalDevices(g_inst, &n, devs);
    if (r != VK_SUCCESS && r != VK_INCOMPLETE) {
        psp_report("vulkan: vkEnumeratePhysicalDevices (list) -> %s (%d)\n", vk_res_name(r),
                   (int)r);
        return false;
    }
    if (n == 0) return false;
    uint32_t pick = 0;
    for (uint32_t i = 0; i < n; ++i) {
        VkPhysicalDeviceProperties p;
        vkGetPhysicalDeviceProperties(devs[i], &p);
        psp_report("vulkan: device %u: %s (vendor 0x%04x, device 0x%04x, type %d, api %u.%u.%u, "
                   "driver 0x%x)\n",
                   i, p.deviceName, p.vendorID, p.deviceID, (int)p.deviceType,
                   ver_major(p.apiVersion), ver_minor(p.apiVersion), ver_patch(p.apiVersion),
                   p.driverVersion);
        if (p.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU) {
            pick = i;
            break;
        }
    }
    g_phys = devs[pick];
    // Read again for the chosen device, because the p of the loop is gone and may have described a
    // different one.
    VkPhysicalDeviceProperties props;
    vkGetPhysicalDeviceProperties(g_phys, &props);
    std::snprintf(s_dev_name, sizeof s_dev_name, "%s", props.deviceName);
    g_ts_period = props.limits.timestampPeriod;

    // Kept for the whole run: create_buffer and create_image_mips choose their memory types from
    // this copy.
    vkGetPhysicalDeviceMemoryProperties(g_phys, &g_mem_props);
    psp_report("vulkan: memory types (%u):\n", g_mem_props.memoryTypeCount);
    for (uint32_t i = 0; i < g_mem_props.memoryTypeCount; ++i) {
        const VkMemoryPropertyFlags f = g_mem_props.memoryTypes[i].propertyFlags;
        psp_report("  type %u heap %u flags 0x%x:%s%s%s%s\n", i,
                   g_mem_props.memoryTypes[i].heapIndex, (unsigned)f,
                   (f & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) ? " DEVICE_LOCAL" : "",
                   (f & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) ? " HOST_VISIBLE" : "",
                   (f & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) ? " HOST_COHERENT" : "",
                   (f & VK_MEMORY_PROPERTY_HOST_CACHED_BIT) ? " HOST_CACHED" : "");
    }
    return true;
}

// Returns the features to enable, each one copied from what the device reports, since asking for
// an unsupported feature makes vkCreateDevice fail. The g_ flags follow what is enabled and not
// what the hardware can do: with QUORVANTIL_TEX_COMPRESSED=0 both texture flags are 0 even on a
// device that has the formats.
VkPhysicalDeviceFeatures choose_features() {
    VkPhysicalDeviceFeatures have;
    vkGetPhysicalDeviceFeatures(g_phys, &have);
    VkPhysicalDeviceFeatures on{};
    on.occlusionQueryPrecise = have.occlusionQueryPrecise;
    if (!env_off("QUORVANTIL_TEX_COMPRESSED")) {
        on.textureCompressionBC = have.textureCompressionBC;
        on.textureCompressionASTC_LDR = have.textureCompressionASTC_LDR;
    }
    g_precise_query = on.occlusionQueryPrecise ? 1 : 0;
    g_gpu_bc7 = on.textureCompressionBC ? 1 : 0;
    g_gpu_astc = on.textureCompressionASTC_LDR ? 1 : 0;
    psp_report("vulkan: compressed textures: BC7 %s, ASTC 4x4 %s\n", g_gpu_bc7 ? "yes" : "no",
               g_gpu_astc ? "yes" : "no");
    return on;
}

// What device_extensions found. The direct path needs swapchain; the present wait needs the other
// two as well.
struct DeviceExts {
    bool swapchain;
    bool present_id;
    bool present_wait;
};

// A failed or empty query leaves all three false, which choose_queue_family treats as a device
// that cannot present directly.
DeviceExts device_extensions() {
    DeviceExts d{};
    uint32_t n = 0;
    if (vkEnumerateDeviceExtensionProperties(g_phys, nullptr, &n, nullptr) != VK_SUCCESS || !n)
        return d;
    std::vector<VkExtensionProperties> exts(n);
    const VkResult r = vkEnumerateDeviceExtensionProperties(g_phys, nullptr, &n, exts.data());
    if (r == VK_SUCCESS || r == VK_INCOMPLETE) {
        for (uint32_t i = 0; i < n; ++i) {
            const char* e = exts[i].extensionName;
            if (std::strcmp(e, VK_KHR_SWAPCHAIN_EXTENSION_NAME) == 0) d.swapchain = true;
            if (std::strcmp(e, VK_KHR_PRESENT_ID_EXTENSION_NAME) == 0) d.present_id = true;
            if (std::strcmp(e, VK_KHR_PRESENT_WAIT_EXTENSION_NAME) == 0) d.present_wait = true;
        }
    }
    return d;
}

// Whether the device supports both present features. The instance is a 1.0
// one, so the query goes through the properties2 extension when the instance
// was made with it; without it the present wait stays off.
bool present_wait_features() {
    // Called after both extension names were found, so the two structures chained below are ones
    // the driver knows.
    if (!s_props2) return false;
    auto get2 = reinterpret_cast<PFN_vkGetPhysicalDeviceFeatures2KHR>(
        vkGetInstanceProcAddr(g_inst, "vkGetPhysicalDeviceFeatures2KHR"));
    if (!get2) return false;
    VkPhysicalDevicePresentWaitFeaturesKHR pw{};
    pw.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_WAIT_FEATURES_KHR;
    VkPhysicalDevicePresentIdFeaturesKHR pid{};
    pid.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_ID_FEATURES_KHR;
    // The chain runs f2 -> pid -> pw and the driver fills in every link. The fields start at zero,
    // so a structure left untouched reads as unsupported.
    pid.pNext = &pw;
    VkPhysicalDeviceFeatures2 f2{};
    f2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    f2.pNext = &pid;
    get2(g_phys, &f2);
    return pid.presentId && pw.presentWait;
}

// Picks g_qfam and settles the present path; returns whether the present
// wait is to be enabled.
bool choose_queue_family() {
    // Needs g_phys and g_ts_period from choose_device, and must run before create_device, which
    // uses g_qfam and g_direct_req as they stand at the end here. At most 32 families are looked
    // at.
    VkQueueFamilyProperties fams[32];
    uint32_t nq = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(g_phys, &nq, nullptr);
    nq = std::min(nq, 32u);
    vkGetPhysicalDeviceQueueFamilyProperties(g_phys, &nq, fams);

    bool have_direct_family = false;
    uint32_t direct_family = 0;
    bool pw = false;
    if (g_direct_req) {
        VkSurfaceKHR surface = VK_NULL_HANDLE;
        // This surface exists only to ask which families can present to the window and is
        // destroyed right after the loop. Creating it relies on the surface extensions, which the
        // instance has whenever g_direct_req is still set here.
        if (gfx_window_vk_surface(g_inst, &surface) != 0 || surface == VK_NULL_HANDLE) {
            psp_report("vulkan: direct present: no surface from the window (%s)\n",
                       gfx_window_vk_error());
        } else {
            for (uint32_t i = 0; i < nq; ++i) {
                // One queue does both drawing and presenting, so a family must offer both. A
                // device that splits them across two families falls back to the copy path.
                if (!(fams[i].queueFlags & VK_QUEUE_GRAPHICS_BIT)) continue;
                VkBool32 ok = VK_FALSE;
                if (vkGetPhysicalDeviceSurfaceSupportKHR(g_phys, i, surface, &ok) == VK_SUCCESS &&
                    ok) {
                    have_direct_family = true;
                    direct_family = i;
                    break;
                }
            }
            vkDestroySurfaceKHR(g_inst, surface, nullptr);
        }
        const DeviceExts ext = device_extensions();
        // With no surface, have_direct_family is still false, so that case ends up in the same
        // fallback as an unsuitable device.
        g_direct_ok = have_direct_family && ext.swapchain;
        if (!g_direct_ok) {
            psp_report("vulkan: direct present: not possible on this device (present-capable "
                       "graphics family: %s, VK_KHR_swapchain: %s)\n",
                       have_direct_family ? "yes" : "no", ext.swapchain ? "yes" : "no");
            g_direct_req = 0;
        } else {
            // Named extensions are not enough: the device must report both
            // features too.
            g_pw_avail = ext.present_id && ext.present_wait && present_wait_features();
            // Available and enabled are kept apart: g_pw_avail records what the device can do,
            // while pw also needs the variable to begin with '1'.
            pw = g_pw_avail && env_one("QUORVANTIL_PRESENT_WAIT");
        }
    }
    if (g_direct_req) {
        g_qfam = direct_family;
    } else {
        // Copy path: the first graphics family will do, since nothing is presented from it. Family
        // 0 stays as the default when none is found.
        g_qfam = 0;
        for (uint32_t i = 0; i < nq; ++i) {
            if (fams[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) {
                g_qfam = i;
                break;
            }
        }
    }
    // Zero means timestamps cannot be used, and ts_pool then returns no pool. The bounds test
    // keeps an empty family list from reading an entry that was never filled.
    g_ts_bits = (g_ts_period > 0.0f && g_qfam < nq) ? fams[g_qfam].timestampValidBits : 0;
    return pw;
}

// Makes the device with a single queue from g_qfam. The swapchain extension is enabled on the
// direct path alone, and the present-wait pair only when pw is set. features must come from
// choose_features, which leaves out what the device lacks.
bool create_device(const VkPhysicalDeviceFeatures& features, bool pw) {
    g_step = "vkCreateDevice";
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo qi{};
    qi.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    qi.queueFamilyIndex = g_qfam;
    qi.queueCount = 1;
    qi.pQueuePriorities = &priority;

    // The order matters: a count of 1 enables just the swapchain and a count of 3 enables all of
    // them, so the swapchain must stay first.
    static const char* const k_exts[] = {
        VK_KHR_SWAPCHAIN_EXTENSION_NAME,
        VK_KHR_PRESENT_ID_EXTENSION_NAME,
        VK_KHR_PRESENT_WAIT_EXTENSION_NAME,
    };
    // Enabling the extension names does not turn the features on; they have to be requested
    // through this chain too. It is attached only when pw is set.
    VkPhysicalDevicePresentWaitFeaturesKHR pw_on{};
    pw_on.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_WAIT_FEATURES_KHR;
    pw_on.presentWait = VK_TRUE;
    VkPhysicalDevicePresentIdFeaturesKHR pid_on{};
    pid_on.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_ID_FEATURES_KHR;
    pid_on.pNext = &pw_on;
    pid_on.presentId = VK_TRUE;

    VkDeviceCreateInfo di{};
    di.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    di.queueCreateInfoCount = 1;
    di.pQueueCreateInfos = &qi;
    di.pEnabledFeatures = &features;
    if (g_direct_req) {
        di.enabledExtensionCount = pw ? 3 : 1;
        di.ppEnabledExtensionNames = k_exts;
        if (pw) di.pNext = &pid_on;
    }
    VkResult r = vkCreateDevice(g_phys, &di, nullptr, &g_dev);
    if (r != VK_SUCCESS && pw) {
        // The present wait is a diagnostic: without it the device is still
        // good for drawing and presenting.
        psp_report("vulkan: vkCreateDevice with present_id/present_wait -> %s (%d); trying "
                   "without\n",
                   vk_res_name(r), (int)r);
        // The chain is removed together with the two extensions, because its structures are valid
        // only while those are enabled. g_pw_avail is cleared too, so that nothing later counts on
        // the feature.
        pw = false;
        g_pw_avail = 0;
        di.enabledExtensionCount = 1;
        di.pNext = nullptr;
        r = vkCreateDevice(g_phys, &di, nullptr, &g_dev);
    }
    psp_report("vulkan: vkCreateDevice -> %s (%d), queue family %u\n", vk_res_name(r), (int)r,
               g_qfam);
    if (r != VK_SUCCESS) {
        g_dev = VK_NULL_HANDLE;
        return false;
    }
    // pw is still true here only if the device really was made with both extensions and features.
    g_pw_ok = (g_direct_req && pw) ? 1 : 0;
    return true;
}

// Both targets can be copied from and into besides being drawn to. Their formats and size must
// agree with create_render_pass, and with FB_BYTES and Z_BYTES, which are computed from the same
// dimensions. create_image_mips leaves them in the undefined layout.
bool create_targets() {
    if (create_image_mips(VK_RT_W, VK_RT_H, 1, VK_FORMAT_R8G8B8A8_UNORM,
                          VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                              VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                          VK_IMAGE_ASPECT_COLOR_BIT, &g_color_img, &g_color_mem,
                          &g_color_view) != 0)
        return false;
    return create_image_mips(VK_RT_W, VK_RT_H, 1, VK_FORMAT_D16_UNORM,
                             VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                                 VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                             VK_IMAGE_ASPECT_DEPTH_BIT, &g_depth_img, &g_depth_mem,
                             &g_depth_view) == 0;
}

// One subpass with colour at index 0 and depth at index 1, plus the framebuffer that binds the two
// targets. The pass declares no dependencies, so transfers before or after it need their own
// barriers.
bool create_render_pass() {
    VkAttachmentDescription att[2]{};
    att[0].format = VK_FORMAT_R8G8B8A8_UNORM;
    att[0].samples = VK_SAMPLE_COUNT_1_BIT;
    // Load and store keep the earlier contents, so drawing can be split over several passes on the
    // same picture. This also means the image must hold defined contents in the attachment layout
    // when a pass begins.
    att[0].loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    att[0].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    att[0].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    att[0].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    att[0].initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    att[0].finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    // The depth attachment takes over the sample count and the load and store operations; only the
    // format and the layouts differ.
    att[1] = att[0];
    att[1].format = VK_FORMAT_D16_UNORM;
    att[1].initialLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    att[1].finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    VkAttachmentReference color_ref{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkAttachmentReference depth_ref{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    VkSubpassDescription sub{};
    sub.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    sub.colorAttachmentCount = 1;
    sub.pColorAttachments = &color_ref;
    sub.pDepthStencilAttachment = &depth_ref;
    VkRenderPassCreateInfo ri{};
    ri.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    ri.attachmentCount = 2;
    ri.pAttachments = att;
    ri.subpassCount = 1;
    ri.pSubpasses = &sub;
    if (vkCreateRenderPass(g_dev, &ri, nullptr, &g_render_pass) != VK_SUCCESS) return false;

    // The order must match the attachment indices above: colour 0, depth 1. The views exist only
    // after create_targets.
    VkImageView views[2] = {g_color_view, g_depth_view};
    VkFramebufferCreateInfo fi{};
    fi.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    fi.renderPass = g_render_pass;
    fi.attachmentCount = 2;
    fi.pAttachments = views;
    fi.width = VK_RT_W;
    fi.height = VK_RT_H;
    fi.layers = 1;
    return vkCreateFramebuffer(g_dev, &fi, nullptr, &g_framebuffer) == VK_SUCCESS;
}

// Fetches queue 0 of g_qfam, the single queue create_device asked for, and makes the objects that
// later become set 0. The fence starts unsignalled because its first use is a submission.
bool create_base_objects() {
    vkGetDeviceQueue(g_dev, g_qfam, 0, &g_queue);
    if (make_cmd_pool(&g_cmd_pool) != VK_SUCCESS) return false;
    if (dp_make_cmd(g_cmd_pool, &g_cmd, 1) != 0) return false;
    if (make_fence(&g_fence, false) != VK_SUCCESS) return false;
    return make_query_pool(VK_QUERY_TYPE_OCCLUSION, 1, &g_query_pool) == VK_SUCCESS;
}

// How many frames may be recorded ahead. The copy path always gets 1. On the direct path an unset
// or empty variable gives 3, "2" gives 2, and "1", "0", negative numbers and text such as "abc"
// (which atoi reads as 0) give 1. Large values are cut to VK_MAX_INFLIGHT, the size of the g_fl_
// arrays.
int inflight_sets() {
    if (!g_resident) return 1;
    const char* v = std::getenv("QUORVANTIL_VK_INFLIGHT");
    if (!v || v[0] == '\0') return 3;
    const int n = std::atoi(v);
    if (n < 2) return 1;
    return std::min(n, VK_MAX_INFLIGHT);
}

// Must run after g_resident is settled, since inflight_sets depends on it, and before
// create_buffers, which multiplies its sizes by g_nfl.
bool create_sets() {
    g_nfl = inflight_sets();
    g_inflight = g_nfl > 1 ? 1 : 0;
    // Set 0 reuses the base objects, so g_cmd and g_fl_cmd[0] are one command buffer under two
    // names, and likewise the fence and the query pool.
    g_fl_cmd[0] = g_cmd;
    g_fl_fence[0] = g_fence;
    g_fl_query[0] = g_query_pool;
    for (int i = 1; i < g_nfl; ++i) {
        if (dp_make_cmd(g_cmd_pool, &g_fl_cmd[i], 1) != 0) return false;
        if (make_fence(&g_fl_fence[i], false) != VK_SUCCESS) return false;
        if (make_query_pool(VK_QUERY_TYPE_OCCLUSION, 1, &g_fl_query[i]) != VK_SUCCESS)
            return false;
    }
    psp_report("vulkan: timestamps: %u valid bits, %.2f ns per tick%s\n", g_ts_bits,
               (double)g_ts_period, g_ts_bits ? "" : " (unusable)");
    return true;
}

// Makes the mapped buffers that carry data between the CPU and the GPU. The vertex and texture
// buffers have one window per set, so that a set still in use by the GPU is not overwritten while
// the next is recorded. All of them are required except the second framebuffer buffer.
bool create_buffers() {
    const VkBufferUsageFlags xfer = VK_BUFFER_USAGE_TRANSFER_SRC_BIT |
                                    VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    VkFbStage& fb = g_fbs[0];
    void* map = nullptr;
    // The 1 before the outputs marks a staging buffer, for which create_buffer may choose cached
    // memory that is not coherent. The coh flag then tells users of the buffer whether they must
    // flush or invalidate.
    if (create_buffer("fb", FB_BYTES, xfer, 1, &fb.buf, &fb.mem, &map, &fb.coh, &fb.alloc) != 0)
        return false;
    fb.ptr = static_cast<uint32_t*>(map);
    g_fb_nslots = 1;

    if (create_buffer("z", Z_BYTES, xfer, 1, &g_zb_staging_buf, &g_zb_staging_mem, &map,
                      &g_zb_coh, &g_zb_alloc) != 0)
        return false;
    g_zb_staging_ptr = static_cast<uint16_t*>(map);

    if (create_buffer("vbo", VK_VBO_WINDOW * (VkDeviceSize)g_nfl,
                      VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, 0, &g_vbo_buf, &g_vbo_mem, &map,
                      &g_vbo_coh, &g_vbo_alloc) != 0)
        return false;
    g_vbo_map = static_cast<uint8_t*>(map);

    // g_tex_cap is the room of one set, not of the whole buffer, which is g_nfl times as large.
    g_tex_cap = g_inflight ? VK_TEX_WINDOW_SETS : VK_TEX_WINDOW_ONE;
    if (create_buffer("tex", g_tex_cap * (VkDeviceSize)g_nfl, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, 0,
                      &g_tex_staging_buf, &g_tex_staging_mem, &map, &g_tex_coh,
                      &g_tex_alloc) != 0)
        return false;
    g_tex_map = static_cast<uint8_t*>(map);

    if (!g_resident) {
        // Optional, so failure is only reported. create_buffer writes its outputs on success
        // alone, so on failure the slot stays empty and g_fb_nslots stays 1.
        VkFbStage& fb2 = g_fbs[1];
        if (create_buffer("fb2", FB_BYTES, xfer, 1, &fb2.buf, &fb2.mem, &map, &fb2.coh,
                          &fb2.alloc) == 0) {
            fb2.ptr = static_cast<uint32_t*>(map);
            g_fb_nslots = 2;
        } else {
            psp_report("vulkan: second framebuffer staging not available, uploads are not "
                       "skipped across targets\n");
        }
    }

    // Set 0 records first.
    g_vbo_win_off = 0;
    g_vbo_ptr = reinterpret_cast<VkVertex*>(g_vbo_map);
    g_tex_win_off = 0;
    g_tex_staging_ptr = g_tex_map;
    g_tex_staging_off = 0;
    return true;
}

// The two texture samplers differ only in their filter. The descriptor pool holds 1024 sets, which
// at two per texture slot serves 512 slots; sets are not returned, so that is a hard limit. The
// push constant range is as large as VkPushConsts and visible to the fragment stage, so the
// shader's block must match that structure.
bool create_draw_objects() {
    if (make_sampler(VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_LINEAR,
                     VK_SAMPLER_ADDRESS_MODE_REPEAT, 1000.0f, &g_sampler) != VK_SUCCESS)
        return false;
    if (make_sampler(VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_LINEAR,
                     VK_SAMPLER_ADDRESS_MODE_REPEAT, 1000.0f, &g_sampler_linear) != VK_SUCCESS)
        return false;
    if (make_sampler_set_layout(&g_desc_layout) != VK_SUCCESS) return false;
    // Sets are never freed; each texture slot takes two.
    if (make_sampler_pool(1024, &g_desc_pool) != VK_SUCCESS) return false;
    if (make_pipe_layout(g_desc_layout, VK_SHADER_STAGE_FRAGMENT_BIT, sizeof(VkPushConsts),
                         &g_pipe_layout) != VK_SUCCESS)
        return false;
    if (make_module(g_vk_vert_spv, g_vk_vert_spv_size, &g_vert_mod) != VK_SUCCESS) return false;
    return make_module(g_vk_frag_spv, g_vk_frag_spv_size, &g_frag_mod) == VK_SUCCESS;
}

// The resident frame never passes through the flush's upload barriers, so
// its targets must start in their attachment layouts.
bool initial_layouts() {
    // Borrows set 0's command buffer and fence, which is possible because no frame has been
    // recorded yet. The function waits for the GPU before it returns, so both are idle again for
    // the first real use.
    if (vkResetCommandBuffer(g_cmd, 0) != VK_SUCCESS) return false;
    VkCommandBufferBeginInfo bi{};
    bi.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (vkBeginCommandBuffer(g_cmd, &bi) != VK_SUCCESS) return false;
    VkImageMemoryBarrier b[2]{};
    for (VkImageMemoryBarrier& m : b) {
        m.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        // Coming from the undefined layout lets the driver drop the old contents, which is fine
        // here because nothing has been drawn.
        m.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        m.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        m.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        m.subresourceRange.levelCount = 1;
        m.subresourceRange.layerCount = 1;
    }
    b[0].newLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    b[0].dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    b[0].image = g_color_img;
    b[0].subresourceRange.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    b[1].newLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    b[1].dstAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                         VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    b[1].image = g_depth_img;
    b[1].subresourceRange.aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
    // There is no earlier work to wait for, hence top of pipe and no source access. The
    // destination stages are the first ones to touch each target: early fragment tests for depth
    // and attachment output for colour.
    vkCmdPipelineBarrier(g_cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                         VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                             VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                         0, 0, nullptr, 0, nullptr, 2, b);
    if (vkEndCommandBuffer(g_cmd) != VK_SUCCESS) return false;
    VkSubmitInfo si{};
    si.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    si.commandBufferCount = 1;
    si.pCommandBuffers = &g_cmd;
    if (qsubmit(&si, g_fence) != VK_SUCCESS) return false;
    if (vk_wait_fence(g_fence) != VK_SUCCESS) return false;
    // The flush expects its set's fence unsignalled before it submits.
    return vkResetFences(g_dev, 1, &g_fence) == VK_SUCCESS;
}

} // namespace

// Returns 0 when the renderer is ready and -1 otherwise; a second call repeats the first outcome
// without doing any work. The two parameters are ignored. The order of the steps is fixed by what
// each one reads: the present path decides the instance extensions, the queue family decides the
// device, and g_resident decides the sets and buffers.
int vk_init(int, int) {
    if (g_vk_inited) return 0;
    if (g_vk_failed) return -1;

    psp_report("vulkan: start\n");
    g_pixel_query = env_off("QUORVANTIL_VK_PIXEL_QUERY") ? 0 : 1;
    // Must be read before the first step that can fail, because fail_setup uses it to decide
    // whether to tell the window.
    s_flagged = gfx_window_vk_flagged();
    choose_present_path();
    instance_diagnostics();
    if (!create_instance()) return fail_setup();
    if (!choose_device()) return fail_setup();
    const VkPhysicalDeviceFeatures features = choose_features();
    const bool pw = choose_queue_family();
    if (!create_device(features, pw)) return fail_setup();

    g_step = "resources (command pool, images, buffers, pipelines)";
    if (!create_base_objects()) return fail_setup();
    pack_scan();
    if (!create_targets()) return fail_setup();
    if (g_direct_req) {
        // Not fatal: the device is just as good for the copy path, so a failure here only clears
        // g_direct_req. g_resident then stays 0, and create_sets and create_buffers take the copy
        // path's sizes.
        if (dp_init_resources() != 0) {
            psp_report("vulkan: direct present: its resources could not be created; using the "
                       "copy path\n");
            g_direct_req = 0;
        } else {
            g_resident = 1;
            psp_report("vulkan: direct present ready (frame resident on the GPU, %dx%d)\n",
                       VK_RT_W, VK_RT_H);
        }
    }
    if (!create_render_pass()) return fail_setup();
    if (!create_sets()) return fail_setup();
    if (!create_buffers()) return fail_setup();
    if (!create_draw_objects()) return fail_setup();

    // Slots 0 and 1 get solid colours, opaque white and opaque magenta; both values read the same
    // whether red or blue is the low byte. These calls come after create_buffers, which sets the
    // texture staging pointer and resets its offset.
    queue_solid_texture(0, 0xFFFFFFFFu);
    queue_solid_texture(1, 0xFFFF00FFu);

    if (g_resident && !initial_layouts()) return fail_setup();

    // Set after the last step that can fail, so a half-finished set-up does not pass for a ready
    // one.
    g_vk_inited = 1;
    // Read by the flip and the present thread without a lock.
    if (g_resident) std::atomic_ref<int>(g_direct_live).store(1, std::memory_order_relaxed);
    psp_report("render: Vulkan backend initialized on %s\n", s_dev_name);
    psp_report("vulkan: started\n");
    // The window hears 1 only when the frame really is resident. A fallback to copy is reported as
    // -1, the same as a failure.
    if (s_flagged) gfx_window_direct_state(g_resident ? 1 : -1);
    return 0;
}

// The slot has no caller in the program: the objects live until the process
// ends. What shutdown must guarantee is that nothing is still running on
// them when it returns.
void vk_shutdown() {
    // Nothing is waited for when set-up did not finish or the device is lost. Holding g_q_lock
    // keeps other threads from submitting during the wait, and vk_mark_lost does not take that
    // lock, so calling it from here cannot deadlock.
    if (!g_vk_inited || g_vk_lost.load()) return;
    std::lock_guard<std::mutex> lock(g_q_lock);
    const VkResult r = vkDeviceWaitIdle(g_dev);
    if (r != VK_SUCCESS) vk_mark_lost("vkDeviceWaitIdle", r);
}

// Creates a buffer, picks a memory type, and allocates, binds and optionally maps it. Returns 0,
// or -1 with everything it made released and no output written. out_mapped may be null to skip
// mapping; out_coherent and out_alloc may be null too, but the buffer and memory outputs may not.
// On success the caller owns both handles, and the mapping stays valid until the memory is freed.
int create_buffer(const char* name, VkDeviceSize size, VkBufferUsageFlags usage, int staging,
                  VkBuffer* out_buffer, VkDeviceMemory* out_memory, void** out_mapped,
                  int* out_coherent, VkDeviceSize* out_alloc) {
    VkBufferCreateInfo bi{};
    bi.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bi.size = size;
    bi.usage = usage;
    bi.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer buf = VK_NULL_HANDLE;
    if (vkCreateBuffer(g_dev, &bi, nullptr, &buf) != VK_SUCCESS) return -1;
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(g_dev, buf, &req);

    const VkMemoryPropertyFlags HV = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    const VkMemoryPropertyFlags HC = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    const VkMemoryPropertyFlags CA = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
    VkMemoryPropertyFlags wanted[3];
    int nwanted = 0;
    // Tried in order of preference. Cached memory makes CPU reads fast, so coherent and cached
    // comes first. A staging buffer next accepts cached without coherence, at the price of
    // explicit flushes. Say type 1 is visible and coherent and type 2 visible and cached: a
    // staging buffer gets type 2, any other gets type 1.
    wanted[nwanted++] = HV | HC | CA;
    if (staging && !env_off("QUORVANTIL_STAGING_CACHED")) wanted[nwanted++] = HV | CA;
    wanted[nwanted++] = HV | HC;
    int type = -1;
    for (int w = 0; w < nwanted && type < 0; ++w) {
        for (uint32_t i = 0; i < g_mem_props.memoryTypeCount; ++i) {
            // Bit i of memoryTypeBits says whether this buffer may live in memory type i.
            if (!(req.memoryTypeBits & (1u << i))) continue;
            // The type must have all the wanted flags; extra ones do not matter. The first match
            // is taken.
            if ((g_mem_props.memoryTypes[i].propertyFlags & wanted[w]) == wanted[w]) {
                type = (int)i;
                break;
            }
        }
    }
    if (type < 0) {
        vkDestroyBuffer(g_dev, buf, nullptr);
        return -1;
    }
    const VkMemoryPropertyFlags flags = g_mem_props.memoryTypes[type].propertyFlags;
    int coherent = (flags & HC) ? 1 : 0;
    // Makes coherent memory be treated as if it were not, so the explicit flush and invalidate
    // code runs. On coherent memory those calls are allowed and merely redundant.
    if (staging && env_on("QUORVANTIL_STAGING_SYNC")) coherent = 0;
    psp_report("vulkan: buffer %-8s %8llu bytes -> memory type %d (flags 0x%x%s%s)\n", name,
               (unsigned long long)size, type, (unsigned)flags,
               (flags & CA) ? " cached" : " uncached", coherent ? " coherent" : " NOT coherent");

    VkMemoryAllocateInfo ai{};
    ai.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    // The required size may exceed the requested one through alignment, and out_alloc hands it on
    // so that callers know the true extent of the memory.
    ai.allocationSize = req.size;
    ai.memoryTypeIndex = (uint32_t)type;
    VkDeviceMemory mem = VK_NULL_HANDLE;
    if (vkAllocateMemory(g_dev, &ai, nullptr, &mem) != VK_SUCCESS) {
        vkDestroyBuffer(g_dev, buf, nullptr);
        return -1;
    }
    void* mapped = nullptr;
    // The mapping is attempted only when the caller asked for it and the bind succeeded. Freeing
    // the memory on failure also ends any mapping, so no unmap is needed.
    if (vkBindBufferMemory(g_dev, buf, mem, 0) != VK_SUCCESS ||
        (out_mapped && vkMapMemory(g_dev, mem, 0, VK_WHOLE_SIZE, 0, &mapped) != VK_SUCCESS)) {
        vkDestroyBuffer(g_dev, buf, nullptr);
        vkFreeMemory(g_dev, mem, nullptr);
        return -1;
    }
    *out_buffer = buf;
    *out_memory = mem;
    if (out_mapped) *out_mapped = mapped;
    if (out_coherent) *out_coherent = coherent;
    if (out_alloc) *out_alloc = req.size;
    return 0;
}

// Creates a 2D image with its own memory and a view over all its mip levels. Returns 0, or -1 with
// everything it made released and no output written. The image starts in the undefined layout, so
// it needs a transition before its first use. usage must include something a view can serve, such
// as sampled or attachment use, because a view is always made.
int create_image_mips(int width, int height, int mips, VkFormat format, VkImageUsageFlags usage,
                      VkImageAspectFlags aspect, VkImage* out_image, VkDeviceMemory* out_memory,
                      VkImageView* out_view) {
    // Sizes are signed here but unsigned in Vulkan, so a negative value would turn into a huge one
    // further down.
    if (width <= 0 || height <= 0 || mips <= 0) return -1;
    VkImageCreateInfo ii{};
    ii.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    ii.imageType = VK_IMAGE_TYPE_2D;
    ii.format = format;
    ii.extent = {(uint32_t)width, (uint32_t)height, 1};
    ii.mipLevels = (uint32_t)mips;
    ii.arrayLayers = 1;
    ii.samples = VK_SAMPLE_COUNT_1_BIT;
    ii.tiling = VK_IMAGE_TILING_OPTIMAL;
    ii.usage = usage;
    ii.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ii.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImage img = VK_NULL_HANDLE;
    if (vkCreateImage(g_dev, &ii, nullptr, &img) != VK_SUCCESS) return -1;
    VkMemoryRequirements req;
    vkGetImageMemoryRequirements(g_dev, img, &req);
    int type = -1;
    // The first pass accepts only device-local memory, and the second takes any type the image
    // allows. An image therefore still gets memory on a device where no permitted type is
    // device-local.
    for (int local = 1; local >= 0 && type < 0; --local) {
        for (uint32_t i = 0; i < g_mem_props.memoryTypeCount; ++i) {
            if (!(req.memoryTypeBits & (1u << i))) continue;
            if (local && !(g_mem_props.memoryTypes[i].propertyFlags &
                           VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT))
                continue;
            type = (int)i;
            break;
        }
    }
    if (type < 0) {
        vkDestroyImage(g_dev, img, nullptr);
        return -1;
    }
    VkMemoryAllocateInfo ai{};
    ai.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    ai.allocationSize = req.size;
    ai.memoryTypeIndex = (uint32_t)type;
    VkDeviceMemory mem = VK_NULL_HANDLE;
    if (vkAllocateMemory(g_dev, &ai, nullptr, &mem) != VK_SUCCESS) {
        vkDestroyImage(g_dev, img, nullptr);
        return -1;
    }
    if (vkBindImageMemory(g_dev, img, mem, 0) != VK_SUCCESS) {
        vkDestroyImage(g_dev, img, nullptr);
        vkFreeMemory(g_dev, mem, nullptr);
        return -1;
    }
    VkImageViewCreateInfo vi{};
    vi.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    vi.image = img;
    vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
    vi.format = format;
    vi.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                     VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY};
    vi.subresourceRange.aspectMask = aspect;
    vi.subresourceRange.levelCount = (uint32_t)mips;
    vi.subresourceRange.layerCount = 1;
    VkImageView view = VK_NULL_HANDLE;
    if (vkCreateImageView(g_dev, &vi, nullptr, &view) != VK_SUCCESS) {
        vkDestroyImage(g_dev, img, nullptr);
        vkFreeMemory(g_dev, mem, nullptr);
        return -1;
    }
    *out_image = img;
    *out_memory = mem;
    *out_view = view;
    return 0;
}

// Timestamps are optional, so unusable ones and a failed creation both give VK_NULL_HANDLE, and
// callers must check for that before they record a query.
VkQueryPool ts_pool(uint32_t n) {
    if (!g_ts_bits) return VK_NULL_HANDLE;
    VkQueryPool pool = VK_NULL_HANDLE;
    if (make_query_pool(VK_QUERY_TYPE_TIMESTAMP, n, &pool) != VK_SUCCESS) return VK_NULL_HANDLE;
    return pool;
}

// out must have room for n handles. The buffers belong to the pool and go away with it.
int dp_make_cmd(VkCommandPool pool, VkCommandBuffer* out, uint32_t n) {
    VkCommandBufferAllocateInfo ai{};
    ai.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    ai.commandPool = pool;
    ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    ai.commandBufferCount = n;
    return vkAllocateCommandBuffers(g_dev, &ai, out) == VK_SUCCESS ? 0 : -1;
}

// Starts signalled, so the usual wait before reuse passes the first time round. It must be reset
// before it goes into a submission.
int dp_make_fence(VkFence* out) { return make_fence(out, true) == VK_SUCCESS ? 0 : -1; }

// The way to submit work from any thread: the lock covers the queue call alone and is released
// before the failure is reported. Any error, running out of memory included, is treated as a lost
// device, because a fence passed to a failed submission might otherwise be waited for forever. Do
// not call it with g_q_lock held, since the mutex is not recursive.
VkResult qsubmit(const VkSubmitInfo* info, VkFence fence) {
    if (g_vk_lost.load()) return VK_ERROR_DEVICE_LOST;
    VkResult r;
    {
        std::lock_guard<std::mutex> lock(g_q_lock);
        r = vkQueueSubmit(g_queue, 1, info, fence);
    }
    if (r != VK_SUCCESS) vk_mark_lost("vkQueueSubmit", r);
    return r;
}

// The returned text is a string literal, so it need not be freed and stays valid.
const char* vk_res_name(VkResult result) {
    for (const ResName& e : k_res_names)
        if (e.result == result) return e.name;
    return "unknown VkResult";
}

// Makes what the direct path needs besides the swapchain: front and overlay images, their transfer
// buffers, command objects, fences and the overlay's descriptor set. Returns -1 at the first
// failure without undoing the earlier steps, and vk_init then goes on with the copy path. Setting
// QUORVANTIL_VK_PRESENT_FAIL makes it fail before anything is created, which exercises that
// fallback.
int dp_init_resources() {
    if (env_on("QUORVANTIL_VK_PRESENT_FAIL")) return -1;
    // The front image is only copied from and into, but every image here
    // gets a view, and a view needs a usage that views serve.
    const VkImageUsageFlags front = VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                                    VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    if (create_image_mips(VK_RT_W, VK_RT_H, 1, VK_FORMAT_R8G8B8A8_UNORM, front,
                          VK_IMAGE_ASPECT_COLOR_BIT, &g_front_img, &g_front_mem,
                          &g_front_view) != 0)
        return -1;
    if (create_image_mips(VK_RT_W, VK_RT_H, 1, VK_FORMAT_R8G8B8A8_UNORM,
                          VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                          VK_IMAGE_ASPECT_COLOR_BIT, &g_ov_img, &g_ov_mem, &g_ov_view) != 0)
        return -1;
    void* map = nullptr;
    // The CPU writes this one and the GPU reads it, so it is not marked as staging and is always
    // coherent. The read-back buffer after it goes the other way and is marked, so it may land in
    // cached memory that must be invalidated before reading.
    if (create_buffer("overlay", FB_BYTES, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, 0, &g_ov_buf,
                      &g_ov_buf_mem, &map, &g_ov_buf_coh, nullptr) != 0)
        return -1;
    g_ov_buf_ptr = static_cast<uint32_t*>(map);
    if (create_buffer("frame-rb", FB_BYTES, VK_BUFFER_USAGE_TRANSFER_DST_BIT, 1, &g_rb_buf,
                      &g_rb_mem, &map, &g_rb_coh, nullptr) != 0)
        return -1;
    g_rb_ptr = static_cast<uint32_t*>(map);
    if (make_cmd_pool(&g_dp_pool) != VK_SUCCESS) return -1;
    if (make_cmd_pool(&g_pub_pool) != VK_SUCCESS) return -1;
    if (dp_make_cmd(g_dp_pool, g_dp_cmd, 2) != 0) return -1;
    if (dp_make_cmd(g_dp_pool, &g_rbk_cmd, 1) != 0) return -1;
    if (dp_make_cmd(g_pub_pool, &g_pub_cmd, 1) != 0) return -1;
    if (dp_make_fence(&g_dp_fence[0]) != 0 || dp_make_fence(&g_dp_fence[1]) != 0 ||
        dp_make_fence(&g_rbk_fence) != 0 || dp_make_fence(&g_pub_fence) != 0)
        return -1;
    // Without usable timestamps these stay none and the phase log goes
    // without them.
    g_pub_ts = ts_pool(2);
    g_dp_ts[0] = ts_pool(4);
    g_dp_ts[1] = ts_pool(4);
    if (make_sampler(VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST,
                     VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, 0.0f, &g_dp_sampler) != VK_SUCCESS)
        return -1;
    if (make_sampler_set_layout(&g_dp_desc_layout) != VK_SUCCESS) return -1;
    if (make_sampler_pool(1, &g_dp_desc_pool) != VK_SUCCESS) return -1;
    VkDescriptorSetAllocateInfo dsa{};
    dsa.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    dsa.descriptorPool = g_dp_desc_pool;
    dsa.descriptorSetCount = 1;
    dsa.pSetLayouts = &g_dp_desc_layout;
    if (vkAllocateDescriptorSets(g_dev, &dsa, &g_dp_desc_set) != VK_SUCCESS) return -1;
    VkDescriptorImageInfo ii{};
    ii.sampler = g_dp_sampler;
    ii.imageView = g_ov_view;
    // A promise about the future: the overlay image must be in this layout whenever a draw samples
    // it through this set. The set is written once here, so g_ov_img and its view must stay the
    // same for as long as it is in use.
    ii.imageLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    VkWriteDescriptorSet w{};
    w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    w.dstSet = g_dp_desc_set;
    w.dstBinding = 0;
    w.descriptorCount = 1;
    w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    w.pImageInfo = &ii;
    vkUpdateDescriptorSets(g_dev, 1, &w, 0, nullptr);
    // 16 bytes of push constants for the vertex stage. Code that pushes them must use this same
    // stage and stay within that size.
    if (make_pipe_layout(g_dp_desc_layout, VK_SHADER_STAGE_VERTEX_BIT, 16, &g_dp_pipe_layout) !=
        VK_SUCCESS)
        return -1;
    if (make_module(g_vkp_vert_spv, g_vkp_vert_spv_size, &g_dp_vert_mod) != VK_SUCCESS)
        return -1;
    if (make_module(g_vkp_frag_spv, g_vkp_frag_spv_size, &g_dp_frag_mod) != VK_SUCCESS)
        return -1;
    return 0;
}

// Waits without an overall limit but wakes every 2 s, so a loss noticed by another thread ends the
// wait even if this fence will not signal any more. Callers see VK_SUCCESS or an error, not
// VK_TIMEOUT. The fence stays signalled, so resetting it is up to the caller.
VkResult vk_wait_fence(VkFence fence) {
    for (;;) {
        if (g_vk_lost.load()) return VK_ERROR_DEVICE_LOST;
        const VkResult r = vkWaitForFences(g_dev, 1, &fence, VK_TRUE, WAIT_STEP_NS);
        if (r == VK_SUCCESS) return r;
        if (r == VK_TIMEOUT) {
            psp_log("vulkan: a fence is still pending after 2 s; waiting on\n");
            continue;
        }
        vk_mark_lost("vkWaitForFences", r);
        return r;
    }
}

// May be called from several threads at once: the exchange from 0 to 1 succeeds for a single
// caller, so the message appears once and names the first failure. From then on qsubmit and
// vk_wait_fence return VK_ERROR_DEVICE_LOST without touching the device.
void vk_mark_lost(const char* where, VkResult result) {
    int expected = 0;
    if (g_vk_lost.compare_exchange_strong(expected, 1))
        psp_report("vulkan: %s -> %s; the device is lost, drawing stops\n", where,
                   vk_res_name(result));
}
