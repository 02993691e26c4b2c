// Vulkan set-up on the software device (lavapipe): the objects made once,
// the present-path choice and the direct path's fallbacks, the failure exit,
// the fence and submit helpers, and the draw shaders' per-pixel rules.
#include "frontend/window.h"
#include "graphics/render.h"
#include "graphics/vk_internal.h"
#include "graphics/vk_shaders.h"
#include "test_isolation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

namespace {

// Being a namespace-scope variable, this makes the install call run before main, and so before a
// test body sets an environment variable or starts Vulkan.
const bool isolated = test_isolation::install();

// The searched text is not printed on failure, only the missing part, and a caller may still
// stream more after the macro. The part may be a literal or a std::string; it is evaluated a
// second time for the message when the check fails.
#define EXPECT_HAS(text, part) \
    EXPECT_NE(std::string(text).find(part), std::string::npos) << "missing: " << (part)
#define EXPECT_LACKS(text, part) \
    EXPECT_EQ(std::string(text).find(part), std::string::npos) << "unexpected: " << (part)

// Reports go to stderr only with the log switched on; the switch is read
// once per process, so it is set before anything logs.
void log_on() { setenv("QUORVANTIL_LOG", "1", 1); }

// Runs set-up with stderr captured and hands back what was logged; the return code goes through
// the pointer. Set-up does its work once per process, so a test that reads this log or changes a
// switch must be the first to call vk_init in its process; a later call returns the stored answer
// and logs nothing.
std::string init_output(int* result) {
    testing::internal::CaptureStderr();
    *result = vk_init(480, 272);
    return testing::internal::GetCapturedStderr();
}

template <class T>
std::string case_name(const testing::TestParamInfo<T>& info) {
    // The label becomes part of the test's name, so it has to be unique within its suite and hold
    // only letters, digits and underscores.
    return info.param.label;
}

// The result keeps the pointer, not the handle, so the command buffer variable must outlive every
// submit that uses the returned structure.
VkSubmitInfo empty_submit(const VkCommandBuffer* cmd) {
    VkSubmitInfo si{};
    si.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    si.commandBufferCount = 1;
    si.pCommandBuffers = cmd;
    return si;
}

// Beginning a command buffer again discards its earlier recording, so a caller must have waited
// for the last submission first. The one-time flag means it has to be recorded anew before each
// submit. An ASSERT here leaves only this helper; the calling test goes on.
void record_empty(VkCommandBuffer cmd) {
    VkCommandBufferBeginInfo bi{};
    bi.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    ASSERT_EQ(vkBeginCommandBuffer(cmd, &bi), VK_SUCCESS);
    ASSERT_EQ(vkEndCommandBuffer(cmd), VK_SUCCESS);
}

} // namespace

// A stand-in window, linked in place of the front-end's window services. By
// default it answers like a window without Vulkan; a test may make it a
// Vulkan window with instance extensions and a surface. There is no display
// here, so the surface is a token: the two surface entry points that set-up
// calls are replaced too, and they say every graphics family can present
// to it.
namespace fakewin {
// Zero by default, which is the window without Vulkan. A test sets these switches before vk_init,
// since set-up asks for them while it runs.
int flagged;
bool extensions;
bool surface;
// Holds the last state the backend reported: 1 once the direct present is ready, -1 when the
// window has to show frames itself, and 0 while nothing has been reported.
int direct_state;
} // namespace fakewin

int psp_window_vk_flagged() { return fakewin::flagged; }
// The text is fixed so that the tests can find it, in brackets, inside the backend's own fallback
// messages.
const char* psp_window_vk_error() { return "fake window error"; }
int psp_window_vk_extensions(const char** names, unsigned* count) {
    // On entry the count is the room in the names array, on success the number of names written.
    // With no room for one name the call fails and writes nothing.
    if (!fakewin::flagged || !fakewin::extensions || *count < 1) return -1;
    names[0] = "VK_KHR_surface";
    *count = 1;
    return 0;
}
// Hands out the token 0x5EF, which points at nothing and may only be compared. The two Vulkan
// functions below stand in for the loader's, because a real one would treat the token as a surface
// object.
int psp_window_vk_surface(VkInstance, VkSurfaceKHR* surface) {
    if (!fakewin::flagged || !fakewin::surface) return -1;
    *surface = reinterpret_cast<VkSurfaceKHR>(uintptr_t{0x5EF});
    return 0;
}
void psp_window_vk_drawable(int* width, int* height) { *width = *height = 0; }
void psp_window_direct_state(int state) { fakewin::direct_state = state; }
int psp_window_direct_state_get() { return fakewin::direct_state; }
void psp_window_vk_attach(SDL_Window*, int) { fakewin::direct_state = 0; }

// Only the token counts as presentable. If set-up passed on another handle, it would find no
// present-capable family and the direct-path tests would fall back instead of reaching the
// resident frame.
extern "C" VKAPI_ATTR VkResult VKAPI_CALL vkGetPhysicalDeviceSurfaceSupportKHR(
    VkPhysicalDevice, uint32_t, VkSurfaceKHR surface, VkBool32* supported) {
    *supported = surface == reinterpret_cast<VkSurfaceKHR>(uintptr_t{0x5EF}) ? VK_TRUE : VK_FALSE;
    return VK_SUCCESS;
}
// There is no surface object behind the token, so destroying it has to do nothing.
extern "C" VKAPI_ATTR void VKAPI_CALL vkDestroySurfaceKHR(VkInstance, VkSurfaceKHR,
                                                          const VkAllocationCallbacks*) {}

// Expects the state of a window without the Vulkan flag: copy path, one set of command objects and
// two frame-buffer slots. The log is checked first, because its text is printed when set-up fails
// and names the step that stopped.
TEST(VkSetup, InitialisesTheCopyPathOnTheSoftwareDevice) {
    log_on();
    int r = -1;
    const std::string out = init_output(&r);
    ASSERT_EQ(r, 0) << out;
    EXPECT_HAS(out, "vulkan: start\n");
    EXPECT_HAS(out, "vulkan: present path asked for: copy (frame read back, drawn by SDL)\n");
    EXPECT_HAS(out, "vulkan: instance extensions requested: none;");
    EXPECT_HAS(out, "vulkan: vkCreateInstance -> VK_SUCCESS (0)\n");
    EXPECT_HAS(out, "vulkan: device 0: llvmpipe");
    EXPECT_HAS(out, "vulkan: vkCreateDevice -> VK_SUCCESS (0), queue family 0\n");
    EXPECT_HAS(out, "vulkan: buffer vbo       6291456 bytes -> memory type");
    EXPECT_HAS(out, "vulkan: buffer tex      33554432 bytes -> memory type");
    EXPECT_HAS(out, "render: Vulkan backend initialized on llvmpipe");
    EXPECT_HAS(out, "\nvulkan: started\n");
    EXPECT_LACKS(out, "FAILED");
    // Zero means no report came. A flagged window that ends on the copy path gets -1 instead, as
    // the fallback tests check.
    EXPECT_EQ(psp_window_direct_state_get(), 0) << "a window without the Vulkan flag is not told";

    // One set, and it is the base command objects.
    EXPECT_EQ(g_nfl, 1);
    EXPECT_EQ(g_inflight, 0);
    EXPECT_EQ(g_resident, 0);
    // Set 0 must hold the same handles as the base objects, not a second group, so code that uses
    // g_cmd and code that uses g_fl_cmd[0] work on one command buffer.
    EXPECT_EQ(g_fl_cmd[0], g_cmd);
    EXPECT_EQ(g_fl_fence[0], g_fence);
    EXPECT_EQ(g_fl_query[0], g_query_pool);
    EXPECT_NE(g_cmd, VK_NULL_HANDLE);
    EXPECT_EQ(vkGetFenceStatus(g_dev, g_fence), VK_NOT_READY) << "the base fence starts unsignalled";

    // One 32 MiB texture window and one 6 MiB vertex window, set 0 current.
    EXPECT_EQ(g_tex_cap, VK_TEX_WINDOW_ONE);
    // The allocation may be larger than the window, since a driver can round a buffer's memory
    // size up; hence at least, not equal.
    EXPECT_GE(g_tex_alloc, VK_TEX_WINDOW_ONE);
    EXPECT_GE(g_vbo_alloc, VK_VBO_WINDOW);
    EXPECT_EQ(g_tex_staging_ptr, g_tex_map);
    EXPECT_EQ(g_tex_win_off, 0u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(g_vbo_ptr), g_vbo_map);
    EXPECT_EQ(g_vbo_win_off, 0u);
    EXPECT_EQ(g_fb_nslots, 2);
    for (int i = 0; i < g_fb_nslots; ++i) {
        ASSERT_NE(g_fbs[i].ptr, nullptr);
        // One slot holds a full frame of four-byte pixels: 480 * 272 * 4 = 522240 bytes. The write
        // below goes to its last pixel, index 130559, and would fault if the mapping were shorter.
        EXPECT_GE(g_fbs[i].alloc, VkDeviceSize(480 * 272 * 4));
        g_fbs[i].ptr[480 * 272 - 1] = 0x12345678; // the whole slot is mapped
    }
    ASSERT_NE(g_zb_staging_ptr, nullptr);
    // Touches the last depth value for the same reason, as the next line does with the last byte
    // of the texture window.
    g_zb_staging_ptr[480 * 272 - 1] = 0xBEEF;
    g_tex_map[VK_TEX_WINDOW_ONE - 1] = 0x5A;

    EXPECT_NE(g_render_pass, VK_NULL_HANDLE);
    EXPECT_NE(g_framebuffer, VK_NULL_HANDLE);
    EXPECT_NE(g_sampler, VK_NULL_HANDLE);
    EXPECT_NE(g_sampler_linear, VK_NULL_HANDLE);
    EXPECT_NE(g_desc_pool, VK_NULL_HANDLE);
    EXPECT_NE(g_pipe_layout, VK_NULL_HANDLE);
    EXPECT_NE(g_vert_mod, VK_NULL_HANDLE);
    EXPECT_NE(g_frag_mod, VK_NULL_HANDLE);

    // Later calls answer at once.
    testing::internal::CaptureStderr();
    // The repeated call must neither build the objects again nor log a second start, or the
    // handles checked above would be replaced.
    EXPECT_EQ(vk_init(480, 272), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Pins the table entries to the backend's functions, so a swapped pair of members is caught here
// and not in a drawing test.
TEST(VkSetup, BackendTableAndSelection) {
    EXPECT_STREQ(psp_render_vulkan.name, "vulkan");
    EXPECT_EQ(psp_render_vulkan.init, &vk_init);
    EXPECT_EQ(psp_render_vulkan.shutdown, &vk_shutdown);
    EXPECT_EQ(psp_render_vulkan.target, &vk_set_target);
    EXPECT_EQ(psp_render_vulkan.draw, &vk_draw);
    EXPECT_EQ(psp_render_vulkan.finish, &vk_finish);
    EXPECT_EQ(psp_render_vulkan.present, &vk_present);
    EXPECT_EQ(psp_render_vulkan.frame, &vk_frame);
    ASSERT_EQ(psp_render_select("vulkan"), 0);
    EXPECT_EQ(psp_render_current(), &psp_render_vulkan);
    // Names are matched with their case. The failed choice returns -1 and leaves the earlier
    // backend selected, which the next line checks.
    EXPECT_EQ(psp_render_select("Vulkan"), -1);
    EXPECT_EQ(psp_render_current(), &psp_render_vulkan);
}

TEST(VkSetup, CompressedTexturesCanBeSwitchedOff) {
    log_on();
    // Has to be set before set-up, which decides on both formats and logs the result. The value 0
    // turns off BC7 and ASTC together, whatever the device supports.
    setenv("QUORVANTIL_TEX_COMPRESSED", "0", 1);
    int r = -1;
    const std::string out = init_output(&r);
    ASSERT_EQ(r, 0) << out;
    EXPECT_HAS(out, "vulkan: compressed textures: BC7 no, ASTC 4x4 no\n");
    EXPECT_EQ(g_gpu_bc7, 0);
    EXPECT_EQ(g_gpu_astc, 0);
}

// Without the window's Vulkan flag the variable is not even read.
TEST(VkSetup, PresentVariableIsIgnoredWithoutVulkanWindow) {
    log_on();
    // In capitals this value would draw the unknown-value message on a Vulkan window, so the
    // absence of that message shows that the variable was not looked at.
    setenv("QUORVANTIL_VK_PRESENT", "DIRECT", 1);
    int r = -1;
    const std::string out = init_output(&r);
    ASSERT_EQ(r, 0) << out;
    EXPECT_HAS(out, "vulkan: present path asked for: copy (frame read back, drawn by SDL)\n");
    EXPECT_LACKS(out, "unknown QUORVANTIL_VK_PRESENT");
    EXPECT_LACKS(out, "direct present");
    EXPECT_EQ(g_direct_req, 0);
    EXPECT_EQ(g_resident, 0);
    EXPECT_EQ(psp_window_direct_state_get(), 0);
}

TEST(VkSetup, ResultNames) {
    static const struct {
        int result;
        const char* name;
    } cases[] = {
        {-11, "VK_ERROR_FORMAT_NOT_SUPPORTED"}, {-10, "VK_ERROR_TOO_MANY_OBJECTS"},
        {-9, "VK_ERROR_INCOMPATIBLE_DRIVER"},   {-8, "VK_ERROR_FEATURE_NOT_PRESENT"},
        {-7, "VK_ERROR_EXTENSION_NOT_PRESENT"}, {-6, "VK_ERROR_LAYER_NOT_PRESENT"},
        {-5, "VK_ERROR_MEMORY_MAP_FAILED"},     {-4, "VK_ERROR_DEVICE_LOST"},
        {-3, "VK_ERROR_INITIALIZATION_FAILED"}, {-2, "VK_ERROR_OUT_OF_DEVICE_MEMORY"},
        {-1, "VK_ERROR_OUT_OF_HOST_MEMORY"},    {0, "VK_SUCCESS"},
        {1, "VK_NOT_READY"},                    {2, "VK_TIMEOUT"},
        {5, "VK_INCOMPLETE"},                   {3, "unknown VkResult"},
        {4, "unknown VkResult"},                {6, "unknown VkResult"},
        {-12, "unknown VkResult"},              {-1000001004, "unknown VkResult"},
    };
    // Codes without a name have to give the fallback text, never a null pointer. The table
    // therefore includes the gaps 3, 4 and 6, the value -12 just below the named errors, and one
    // far outside the core range.
    for (const auto& c : cases)
        EXPECT_STREQ(vk_res_name(static_cast<VkResult>(c.result)), c.name) << c.result;
}

// No driver: set-up ends with the failing step, the Vulkan window is told
// to show frames itself, and there is no second try.
TEST(VkSetup, FailureIsReportedOnceAndFinal) {
    log_on();
    fakewin::flagged = 1;
    // Points the Vulkan loader at a driver file that does not exist, so it finds no device. Both
    // variables are set because older loaders read only the first, while newer ones prefer the
    // second.
    setenv("VK_ICD_FILENAMES", "/nonexistent/rivo_icd.json", 1);
    setenv("VK_DRIVER_FILES", "/nonexistent/rivo_icd.json", 1);
    // Starts at 0, unlike in the other tests, so that the -1 checked below must come from vk_init.
    int r = 0;
    const std::string out = init_output(&r);
    EXPECT_EQ(r, -1);
    EXPECT_HAS(out, "vulkan: start\n");
    // Only the start of the message is checked, because the failing step can differ: without a
    // driver the instance itself may be refused, or it may exist and list no device.
    EXPECT_HAS(out, "vulkan: FAILED in step '");
    EXPECT_LACKS(out, "render: Vulkan backend initialized");
    EXPECT_EQ(g_vk_failed, 1);
    EXPECT_EQ(g_vk_inited, 0);
    // The window is told even though set-up failed, since otherwise it would wait for a direct
    // present that never comes.
    EXPECT_EQ(fakewin::direct_state, -1);

    // The driver is still missing, so a real second try would log again. The empty text shows that
    // the stored failure was returned at once.
    const std::string again = init_output(&r);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(again, "");
}

TEST(VkSetup, SubmitAndFenceWait) {
    vk_shutdown(); // before set-up: nothing to do
    ASSERT_EQ(vk_init(480, 272), 0);
    record_empty(g_cmd);
    const VkSubmitInfo si = empty_submit(&g_cmd);
    ASSERT_EQ(qsubmit(&si, g_fence), VK_SUCCESS);
    // Waiting leaves the fence signalled, as the next line checks. It must be reset before it goes
    // into another submit, which is why the second round below begins with vkResetFences.
    EXPECT_EQ(vk_wait_fence(g_fence), VK_SUCCESS);
    EXPECT_EQ(vkGetFenceStatus(g_dev, g_fence), VK_SUCCESS);

    VkFence signalled = VK_NULL_HANDLE;
    // Unlike the base fence, this kind is created signalled, so a first wait on it returns without
    // any earlier submit.
    ASSERT_EQ(dp_make_fence(&signalled), 0);
    EXPECT_EQ(vkGetFenceStatus(g_dev, signalled), VK_SUCCESS);
    EXPECT_EQ(vk_wait_fence(signalled), VK_SUCCESS);
    EXPECT_EQ(g_vk_lost.load(), 0);
    vkDestroyFence(g_dev, signalled, nullptr);

    // Shutdown leaves nothing running on the objects.
    ASSERT_EQ(vkResetFences(g_dev, 1, &g_fence), VK_SUCCESS);
    record_empty(g_cmd);
    ASSERT_EQ(qsubmit(&si, g_fence), VK_SUCCESS);
    // There is no wait between the submit and this call, so the signalled fence checked next
    // proves that shutdown waited for the work. The device and fence handles must still be usable
    // afterwards for that check to be possible.
    vk_shutdown();
    EXPECT_EQ(vkGetFenceStatus(g_dev, g_fence), VK_SUCCESS);
}

// Once the device is lost nothing waits: an unsignalled fence would
// otherwise block this test for good.
TEST(VkSetup, LostDeviceStopsWaitsAndSubmits) {
    log_on();
    ASSERT_EQ(vk_init(480, 272), 0);
    // The fence has to be unsignalled, or the wait below could succeed at once without showing
    // anything about the lost state.
    ASSERT_EQ(vkResetFences(g_dev, 1, &g_fence), VK_SUCCESS);
    testing::internal::CaptureStderr();
    // Only marks the state and leaves the real device working, which is why the fence can still be
    // queried at the end. The second mark, with another call and another code, must add no line:
    // the first cause is the one reported.
    vk_mark_lost("vkQueueSubmit", VK_ERROR_DEVICE_LOST);
    vk_mark_lost("vkWaitForFences", VK_TIMEOUT);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "vulkan: vkQueueSubmit -> VK_ERROR_DEVICE_LOST; the device is lost, drawing "
                   "stops\n");
    EXPECT_EQ(g_vk_lost.load(), 1);
    EXPECT_EQ(vk_wait_fence(g_fence), VK_ERROR_DEVICE_LOST);

    record_empty(g_cmd);
    const VkSubmitInfo si = empty_submit(&g_cmd);
    // The loss is checked before the queue is touched. Had the submit gone through, the software
    // device would sooner or later signal the fence and the last check would fail.
    EXPECT_EQ(qsubmit(&si, g_fence), VK_ERROR_DEVICE_LOST);
    EXPECT_EQ(vkGetFenceStatus(g_dev, g_fence), VK_NOT_READY) << "nothing was submitted";
}

// The direct-present resources can be made without a window; the test
// switch makes them fail.
TEST(VkSetup, DirectPresentResources) {
    ASSERT_EQ(vk_init(480, 272), 0);
    // This switch is read again on each attempt, as the same process first fails with 1 and then
    // succeeds with 0.
    setenv("QUORVANTIL_VK_PRESENT_FAIL", "1", 1);
    EXPECT_EQ(dp_init_resources(), -1);
    // The failed attempt leaves no front image behind, so the second one starts from an empty
    // state.
    EXPECT_EQ(g_front_img, VK_NULL_HANDLE);

    setenv("QUORVANTIL_VK_PRESENT_FAIL", "0", 1);
    ASSERT_EQ(dp_init_resources(), 0);
    EXPECT_NE(g_front_view, VK_NULL_HANDLE);
    EXPECT_NE(g_ov_view, VK_NULL_HANDLE);
    ASSERT_NE(g_ov_buf_ptr, nullptr);
    ASSERT_NE(g_rb_ptr, nullptr);
    // Writes the last pixel of the overlay and read-back buffers, index 130559, to show that both
    // mappings cover a full 480x272 frame.
    g_ov_buf_ptr[480 * 272 - 1] = 1;
    g_rb_ptr[480 * 272 - 1] = 1;
    // Signalled from the start, so that the first present can wait on its fence like the later
    // ones instead of blocking on work that was never submitted.
    for (VkFence f : {g_dp_fence[0], g_dp_fence[1], g_rbk_fence, g_pub_fence})
        EXPECT_EQ(vkGetFenceStatus(g_dev, f), VK_SUCCESS) << "present fences start signalled";
    for (VkCommandBuffer c : {g_dp_cmd[0], g_dp_cmd[1], g_rbk_cmd, g_pub_cmd})
        EXPECT_NE(c, VK_NULL_HANDLE);
    EXPECT_NE(g_dp_desc_set, VK_NULL_HANDLE);
    EXPECT_NE(g_dp_pipe_layout, VK_NULL_HANDLE);
    EXPECT_NE(g_dp_vert_mod, VK_NULL_HANDLE);
    EXPECT_NE(g_dp_frag_mod, VK_NULL_HANDLE);
    // The timestamp pools exist exactly when timestamps are usable.
    EXPECT_EQ(g_pub_ts != VK_NULL_HANDLE, g_ts_bits != 0);
    // The left side tells whether the pool exists and the right side whether the queue counts
    // timestamp bits, so the check holds on devices with and without timestamps.
    EXPECT_EQ(g_dp_ts[1] != VK_NULL_HANDLE, g_ts_bits != 0);
}

// QUORVANTIL_STAGING_SYNC makes staging buffers flush and invalidate by
// hand; other buffers keep their memory's coherence.
TEST(VkSetup, StagingSyncSwitchClearsCoherence) {
    log_on();
    ASSERT_EQ(vk_init(480, 272), 0);
    // Set after vk_init, so the buffers of set-up were made without it and only the two made below
    // can show its effect.
    setenv("QUORVANTIL_STAGING_SYNC", "1", 1);
    VkBuffer buf, plain_buf;
    VkDeviceMemory mem, plain_mem;
    void* map = nullptr;
    int coh = -1, plain_coh = -1;
    VkDeviceSize alloc = 0;
    testing::internal::CaptureStderr();
    // The fifth argument marks a staging buffer: 1 here, 0 for the plain one. The plain call also
    // passes null for the mapping and the allocated size, so both outputs are optional.
    ASSERT_EQ(create_buffer("probe", 4096, VK_BUFFER_USAGE_TRANSFER_DST_BIT, 1, &buf, &mem, &map,
                            &coh, &alloc),
              0);
    ASSERT_EQ(create_buffer("plain", 4096, VK_BUFFER_USAGE_TRANSFER_DST_BIT, 0, &plain_buf,
                            &plain_mem, nullptr, &plain_coh, nullptr),
              0);
    const std::string out = testing::internal::GetCapturedStderr();
    // The switch overrides the result, not the memory: the same device gives coherent memory to
    // the plain buffer. A caller that sees 0 has to flush its writes and invalidate before its
    // reads.
    EXPECT_EQ(coh, 0);
    EXPECT_NE(map, nullptr);
    EXPECT_GE(alloc, 4096u);
    EXPECT_HAS(out, "vulkan: buffer probe        4096 bytes -> memory type ");
    EXPECT_HAS(out, " NOT coherent)\n");
    // The device's host-visible memory is coherent (lavapipe has no other).
    EXPECT_EQ(plain_coh, 1);
    // The buffers go before the memory they are bound to. The probe's mapping needs no unmap call,
    // since freeing the memory ends it.
    for (VkBuffer b : {buf, plain_buf}) vkDestroyBuffer(g_dev, b, nullptr);
    for (VkDeviceMemory m : {mem, plain_mem}) vkFreeMemory(g_dev, m, nullptr);
}

TEST(VkSetup, ShadersAreEmbeddedSpirv) {
    static const struct {
        const uint32_t* words;
        size_t bytes;
    } blobs[] = {
        {g_vk_vert_spv, g_vk_vert_spv_size},
        {g_vk_frag_spv, g_vk_frag_spv_size},
        {g_vkp_vert_spv, g_vkp_vert_spv_size},
        {g_vkp_frag_spv, g_vkp_frag_spv_size},
    };
    for (const auto& b : blobs) {
        // A SPIR-V module opens with a header of five words, 20 bytes, so anything useful is
        // longer. Sizes are in bytes, and Vulkan wants a multiple of four.
        ASSERT_GT(b.bytes, 20u);
        EXPECT_EQ(b.bytes % 4, 0u);
        // Compared as whole words, so an array embedded in the wrong byte order fails here.
        EXPECT_EQ(b.words[0], 0x07230203u); // SPIR-V magic
        EXPECT_EQ(b.words[1], 0x00010000u); // version 1.0
    }
}

// The path choice on a Vulkan window whose instance extensions are missing:
// only the exact word "direct" asks for the direct present, which then
// falls back with its message; the window is told it must show frames.
struct PresentCase {
    const char* label;
    const char* value; // nullptr: unset
    bool asks_direct;
    bool unknown;
};

// Without this, GoogleTest would print a failing parameter as raw bytes, pointers included.
void PrintTo(const PresentCase& c, std::ostream* os) { *os << c.label; }

class VkPresentChoice : public testing::TestWithParam<PresentCase> {};

TEST_P(VkPresentChoice, OnVulkanWindowWithoutExtensions) {
    const PresentCase& c = GetParam();
    log_on();
    fakewin::flagged = 1;
    // The null case clears the variable explicitly, so a value from the environment the tests were
    // started in cannot reach it.
    if (c.value) setenv("QUORVANTIL_VK_PRESENT", c.value, 1);
    else unsetenv("QUORVANTIL_VK_PRESENT");
    int r = -1;
    const std::string out = init_output(&r);
    ASSERT_EQ(r, 0) << out;
    EXPECT_HAS(out, c.asks_direct ? "vulkan: present path asked for: direct (swapchain on the "
                                    "window)\n"
                                  : "vulkan: present path asked for: copy (frame read back, "
                                    "drawn by SDL)\n");
    // Only a value that is neither empty, copy nor direct gets this message, and it is quoted as
    // written. An empty value counts as unset.
    if (c.unknown) {
        EXPECT_HAS(out, std::string("vulkan: unknown QUORVANTIL_VK_PRESENT '") + c.value +
                            "', using the default\n");
    } else {
        EXPECT_LACKS(out, "unknown QUORVANTIL_VK_PRESENT");
    }
    // The window refuses its extensions here, since the test sets only the flag. The request for
    // the direct path is then dropped with the window's own error text, and set-up still succeeds.
    if (c.asks_direct) {
        EXPECT_HAS(out, "vulkan: direct present: the window gave no instance extensions (fake "
                        "window error)\n");
        EXPECT_LACKS(out, "vulkan: instance extensions requested: none;");
    } else {
        EXPECT_HAS(out, "vulkan: instance extensions requested: none;");
    }
    // These hold for every value, direct included: after the fallback the request flag is back to
    // 0 and the state is that of the copy path.
    EXPECT_EQ(g_direct_req, 0);
    EXPECT_EQ(g_resident, 0);
    EXPECT_EQ(g_nfl, 1);
    EXPECT_EQ(fakewin::direct_state, -1);
}

INSTANTIATE_TEST_SUITE_P(Values, VkPresentChoice,
                         testing::Values(PresentCase{"unset", nullptr, false, false},
                                         PresentCase{"empty", "", false, false},
                                         PresentCase{"copy", "copy", false, false},
                                         PresentCase{"capitals", "DIRECT", false, true},
                                         PresentCase{"other", "swapchain", false, true},
                                         PresentCase{"direct", "direct", true, false}),
                         case_name<PresentCase>);

// Sets up the case where the direct path succeeds. It must run before vk_init, and a test that
// wants a failure changes a single switch after calling it.
void ask_direct() {
    log_on();
    fakewin::flagged = 1;
    fakewin::extensions = true;
    fakewin::surface = true;
    setenv("QUORVANTIL_VK_PRESENT", "direct", 1);
}

// The direct present's own fallbacks end in the copy path, never in failure.
struct FallbackCase {
    const char* label;
    bool surface;
    bool resources_fail;
    const char* message;
};

void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.label; }

class VkDirectFallback : public testing::TestWithParam<FallbackCase> {};

TEST_P(VkDirectFallback, EndsInTheCopyPath) {
    const FallbackCase& c = GetParam();
    ask_direct();
    // Comes after ask_direct, which has just set the surface switch to true; in the other order
    // the case without a surface would be lost.
    fakewin::surface = c.surface;
    if (c.resources_fail) setenv("QUORVANTIL_VK_PRESENT_FAIL", "1", 1);
    int r = -1;
    const std::string out = init_output(&r);
    ASSERT_EQ(r, 0) << out;
    EXPECT_HAS(out, "vulkan: instance extension VK_KHR_surface\n");
    EXPECT_HAS(out, c.message);
    EXPECT_EQ(g_resident, 0);
    EXPECT_EQ(g_nfl, 1);
    // A failed direct path must also give up its sizes: one full texture window and two
    // frame-buffer slots, as if the copy path had been asked for. The resident path has a single
    // slot.
    EXPECT_EQ(g_tex_cap, VK_TEX_WINDOW_ONE);
    EXPECT_EQ(g_fb_nslots, 2);
    EXPECT_EQ(fakewin::direct_state, -1);
}

// The first message covers two log lines in one search, so they must follow each other directly.
// Without a surface no family can be tested for presenting, hence "no", although the device has
// the swapchain extension. The second case gets its surface and fails only later, through the test
// switch.
INSTANTIATE_TEST_SUITE_P(
    Cases, VkDirectFallback,
    testing::Values(
        FallbackCase{"no_surface", false, false,
                     "vulkan: direct present: no surface from the window (fake window error)\n"
                     "vulkan: direct present: not possible on this device (present-capable "
                     "graphics family: no, VK_KHR_swapchain: yes)\n"},
        FallbackCase{"no_resources", true, true,
                     "vulkan: direct present: its resources could not be created; using the "
                     "copy path\n"}),
    case_name<FallbackCase>);

// The resident frame: the number of in-flight sets and the windows per set.
struct InflightCase {
    const char* label;
    const char* value; // nullptr: unset
    int sets;
};

void PrintTo(const InflightCase& c, std::ostream* os) { *os << c.label; }

class VkInflight : public testing::TestWithParam<InflightCase> {};

TEST_P(VkInflight, SetsAndWindows) {
    const InflightCase& c = GetParam();
    ask_direct();
    if (c.value) setenv("QUORVANTIL_VK_INFLIGHT", c.value, 1);
    int r = -1;
    const std::string out = init_output(&r);
    ASSERT_EQ(r, 0) << out;
    EXPECT_HAS(out, "vulkan: direct present ready (frame resident on the GPU, 480x272)\n");
    // The resident frame needs only one frame-buffer slot, so the second slot's buffer must not
    // appear among those created.
    EXPECT_LACKS(out, "buffer fb2");
    EXPECT_EQ(g_resident, 1);
    EXPECT_EQ(fakewin::direct_state, 1);
    EXPECT_EQ(g_fb_nslots, 1);
    // An ASSERT, because the loops below index the per-set arrays with the expected count.
    ASSERT_EQ(g_nfl, c.sets);
    EXPECT_EQ(g_inflight, c.sets > 1 ? 1 : 0);
    // Several sets share one buffer, each with a smaller window of VK_TEX_WINDOW_SETS; a single
    // set gets the full window. The allocation must hold the window size times the number of sets.
    const VkDeviceSize cap = c.sets > 1 ? VK_TEX_WINDOW_SETS : VK_TEX_WINDOW_ONE;
    EXPECT_EQ(g_tex_cap, cap);
    EXPECT_GE(g_tex_alloc, cap * c.sets);
    EXPECT_GE(g_vbo_alloc, VK_VBO_WINDOW * c.sets);
    EXPECT_EQ(g_tex_staging_ptr, g_tex_map);
    EXPECT_EQ(g_fl_cmd[0], g_cmd);
    EXPECT_EQ(g_fl_fence[0], g_fence);
    for (int i = 0; i < c.sets; ++i) {
        ASSERT_NE(g_fl_cmd[i], VK_NULL_HANDLE);
        ASSERT_NE(g_fl_query[i], VK_NULL_HANDLE);
        EXPECT_EQ(vkGetFenceStatus(g_dev, g_fl_fence[i]), VK_NOT_READY) << i;
        // Sets are in flight at the same time, so a fence shared by two of them would report one
        // finished when only the other was.
        for (int j = 0; j < i; ++j) EXPECT_NE(g_fl_fence[i], g_fl_fence[j]);
    }
    // Entries beyond the chosen count stay null, so nothing is created for sets that are not used.
    for (int i = c.sets; i < VK_MAX_INFLIGHT; ++i) EXPECT_EQ(g_fl_cmd[i], VK_NULL_HANDLE);
}

// Unset and empty give three sets. Numbers are limited to the range 1 to 3: 0 becomes 1 and 7
// becomes 3. With one set the in-flight mode is off.
INSTANTIATE_TEST_SUITE_P(Values, VkInflight,
                         testing::Values(InflightCase{"unset", nullptr, 3},
                                         InflightCase{"empty", "", 3},
                                         InflightCase{"zero", "0", 1},
                                         InflightCase{"one", "1", 1},
                                         InflightCase{"two", "2", 2},
                                         InflightCase{"seven", "7", 3}),
                         case_name<InflightCase>);

// The present wait needs both device extensions: asking for it on a device
// without them (lavapipe) must not put them into the device.
TEST(VkSetup, PresentWaitNeedsTheDeviceExtensions) {
    ask_direct();
    setenv("QUORVANTIL_PRESENT_WAIT", "1", 1);
    int r = -1;
    const std::string out = init_output(&r);
    ASSERT_EQ(r, 0) << out;
    // The refused present wait must not cost the direct path: the frame is still resident, and
    // only the wait stays off.
    EXPECT_EQ(g_resident, 1);
    EXPECT_EQ(g_pw_ok, 0);
}

// ---------------------------------------------------------------------------
// The draw shaders, run on the device: one triangle covering the target with
// a constant colour and texture coordinate, read back through the first
// frame-buffer staging slot.
// ---------------------------------------------------------------------------

namespace {

constexpr uint32_t SENTINEL = 0x44332211; // the target before drawing
// A discarded fragment leaves the cleared background, so the sentinel in the result means the
// pixel was not written.
constexpr uint32_t DISCARDED = SENTINEL;
// No depth, no blending, all channels written.
constexpr uint64_t PLAIN_KEY = (7ull << 2) | (1ull << 8) | (0xFull << 24);

using TexelFn = uint32_t (*)(int x, int y);

struct ShaderCase {
    const char* label;
    // With zero, draw_case still makes a 1x1 image, because the descriptor set needs one, but the
    // shader is told there is no texture.
    int tex_w, tex_h; // the texture made, and tex_w/tex_h pushed (0: none)
    // A null function fills the texture with opaque white.
    TexelFn texel;
    uint32_t color;   // vertex colour, red in the low byte
    // In texels, not in the range 0 to 1: 1.5 is the centre of the second texel.
    float u, v;
    uint32_t flags;
    uint32_t tex_env;
    uint32_t ctest_ref, ctest_mask;
    // Allows a pushed width that differs from the real one. The case no_texture_width pushes 0
    // with a 4x4 texture, and the vertex colour must come out although the texture flag is set.
    int pushed_w;     // -1: the texture's width
    uint32_t expected;
};

void PrintTo(const ShaderCase& c, std::ostream* os) { *os << c.label; }

// Waits for all commands on both sides. That is slower than needed but correct for each transition
// in draw_case, where speed does not matter.
void barrier(VkCommandBuffer cmd, VkImage img, VkImageAspectFlags aspect, VkImageLayout from,
             VkImageLayout to, VkAccessFlags src_access, VkAccessFlags dst_access) {
    vk_image_barrier(cmd, img, aspect, 1, from, to, src_access, dst_access,
                     VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
}

// Draws the case and returns the pixel at (10, 10).
uint32_t draw_case(const ShaderCase& c) {
    VkPipeline pipe = get_pipeline(PLAIN_KEY);
    EXPECT_NE(pipe, VK_NULL_HANDLE);
    // Zero is not the expected colour of any case, so the comparison in the test fails as well.
    if (!pipe) return 0;

    VkImage tex;
    VkDeviceMemory tex_mem;
    VkImageView tex_view;
    const int w = c.tex_w > 0 ? c.tex_w : 1, h = c.tex_h > 0 ? c.tex_h : 1;
    EXPECT_EQ(create_image_mips(w, h, 1, VK_FORMAT_R8G8B8A8_UNORM,
                                VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                                VK_IMAGE_ASPECT_COLOR_BIT, &tex, &tex_mem, &tex_view),
              0);
    // Writes to the start of the texture window, matching the zero buffer offset of the copy
    // below. The copy's row length is left at zero, which means rows packed tightly at the image's
    // width.
    uint32_t* texels = reinterpret_cast<uint32_t*>(g_tex_map);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) texels[y * w + x] = c.texel ? c.texel(x, y) : 0xFFFFFFFF;

    VkDescriptorSet ds;
    VkDescriptorSetAllocateInfo ai{};
    ai.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    ai.descriptorPool = g_desc_pool;
    ai.descriptorSetCount = 1;
    ai.pSetLayouts = &g_desc_layout;
    EXPECT_EQ(vkAllocateDescriptorSets(g_dev, &ai, &ds), VK_SUCCESS);
    // Every case binds g_sampler, so a difference between filtered and unfiltered cases comes from
    // the pushed flags and the shader, not from the binding.
    VkDescriptorImageInfo ii{g_sampler, tex_view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    VkWriteDescriptorSet wr{};
    wr.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    wr.dstSet = ds;
    wr.descriptorCount = 1;
    wr.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    wr.pImageInfo = &ii;
    vkUpdateDescriptorSets(g_dev, 1, &wr, 0, nullptr);

    // The triangle is twice the target's width and height. Its long edge passes through (480,
    // 272), so even the last pixel, centred at (479.5, 271.5), lies inside. All three corners
    // carry the same colour and coordinate, so interpolation changes nothing.
    const VkVertex tri[3] = {{0, 0, 0, c.color, c.u, c.v},
                             {960, 0, 0, c.color, c.u, c.v},
                             {0, 544, 0, c.color, c.u, c.v}};
    std::memcpy(g_vbo_map, tri, sizeof tri);

    VkCommandBuffer cmd = g_cmd;
    VkCommandBufferBeginInfo bi{};
    bi.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    EXPECT_EQ(vkBeginCommandBuffer(cmd, &bi), VK_SUCCESS);
    barrier(cmd, tex, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT);
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {(uint32_t)w, (uint32_t)h, 1};
    vkCmdCopyBufferToImage(cmd, g_tex_staging_buf, tex, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                           &region);
    barrier(cmd, tex, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
            VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
            VK_ACCESS_SHADER_READ_BIT);
    barrier(cmd, g_color_img, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT);
    // The four bytes of SENTINEL, lowest first, as fractions of 255, so that the clear stores
    // exactly 0x44332211.
    VkClearColorValue bg{{0x11 / 255.0f, 0x22 / 255.0f, 0x33 / 255.0f, 0x44 / 255.0f}};
    VkImageSubresourceRange all{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdClearColorImage(cmd, g_color_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &bg, 1, &all);
    barrier(cmd, g_color_img, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
            VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
            VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
    // The framebuffer's depth image needs its attachment layout before the pass begins. Its old
    // content may be dropped, as the pipeline does no depth work.
    barrier(cmd, g_depth_img, VK_IMAGE_ASPECT_DEPTH_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
            VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, 0,
            VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT);

    VkRenderPassBeginInfo rp{};
    rp.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    rp.renderPass = g_render_pass;
    rp.framebuffer = g_framebuffer;
    rp.renderArea = {{0, 0}, {480, 272}};
    vkCmdBeginRenderPass(cmd, &rp, VK_SUBPASS_CONTENTS_INLINE);
    VkViewport vp{0, 0, 480, 272, 0, 1};
    VkRect2D sc{{0, 0}, {480, 272}};
    vkCmdSetViewport(cmd, 0, 1, &vp);
    vkCmdSetScissor(cmd, 0, 1, &sc);
    const float blend[4] = {0, 0, 0, 1};
    vkCmdSetBlendConstants(cmd, blend);
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipe);
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, g_pipe_layout, 0, 1, &ds, 0,
                            nullptr);
    const VkDeviceSize zero = 0;
    vkCmdBindVertexBuffers(cmd, 0, 1, &g_vbo_buf, &zero);
    // A pushed width of -1 stands for the texture's own width; the height is always passed on as
    // given in the case.
    const VkPushConsts pc{c.pushed_w < 0 ? c.tex_w : c.pushed_w, c.tex_h, c.flags, c.tex_env,
                          c.ctest_ref, c.ctest_mask};
    vkCmdPushConstants(cmd, g_pipe_layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof pc, &pc);
    vkCmdDraw(cmd, 3, 1, 0, 0);
    vkCmdEndRenderPass(cmd);

    barrier(cmd, g_color_img, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
            VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
            VK_ACCESS_TRANSFER_READ_BIT);
    VkBufferImageCopy back{};
    back.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    back.imageExtent = {480, 272, 1};
    vkCmdCopyImageToBuffer(cmd, g_color_img, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, g_fbs[0].buf,
                           1, &back);
    // Makes the copied pixels visible to the CPU. The fence alone says the work is finished, not
    // that the host may read its writes.
    VkMemoryBarrier host{};
    host.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    host.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    host.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1,
                         &host, 0, nullptr, 0, nullptr);
    EXPECT_EQ(vkEndCommandBuffer(cmd), VK_SUCCESS);
    const VkSubmitInfo si = empty_submit(&cmd);
    EXPECT_EQ(qsubmit(&si, g_fence), VK_SUCCESS);
    EXPECT_EQ(vk_wait_fence(g_fence), VK_SUCCESS);
    // Row 10 of 480 pixels plus 10, index 4810. The check below compares it with the last pixel,
    // index 130559.
    const uint32_t px = g_fbs[0].ptr[10 * 480 + 10];
    // The whole target is drawn alike.
    EXPECT_EQ(g_fbs[0].ptr[271 * 480 + 479], px);
    // Allowed only after the fence wait above, because the submitted commands used these objects.
    vkDestroyImageView(g_dev, tex_view, nullptr);
    vkDestroyImage(g_dev, tex, nullptr);
    vkFreeMemory(g_dev, tex_mem, nullptr);
    return px;
}

uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | g << 8 | b << 16 | a << 24;
}

// Texture contents: red is x and green 40 per row, so a fetch shows its
// coordinates.
uint32_t ramp(int x, int y) { return rgba((uint32_t)x & 0xFF, (uint32_t)y * 40, 0x80, 0xFF); }
// Tells the alpha sources apart when modulating a vertex alpha of 200: with texture alpha the
// result is 200 * 128 / 255 = 100, without it 200 stays.
uint32_t half_alpha_white(int, int) { return rgba(255, 255, 255, 128); }
// Added to (100, 10, 0) and doubled: red (200 + 100) * 2 is cut to 255, green gives 120 and blue
// 40.
uint32_t add_texel(int, int) { return rgba(200, 50, 20, 255); }
// Each channel of the texel mixes vertex and environment colour. With vertex 100 and environment
// (0, 0, 255): red 255 takes the environment's 0, green 0 keeps 100, blue 128 gives 100 * 127 /
// 255 + 128 = 178.
uint32_t blend_texel(int, int) { return rgba(255, 0, 128, 255); }
// The texel's alpha weighs the two colours: over blue 255, red becomes 128 and blue 255 * 127 /
// 255 = 127. The result keeps the vertex alpha, 77, even with the texture alpha flag set.
uint32_t decal_texel(int, int) { return rgba(255, 0, 0, 128); }
// Filtering at u = 1.25 lies 0.75 of the way from the first texel's centre at 0.5 to the second's
// at 1.5, so red is 0.75 * 200 = 150.
uint32_t two_reds(int x, int) { return rgba(x ? 200 : 0, 0, 0, 255); }

// Flag bits as the fragment shader takes them. They must match the shader's own layout; the
// texture function sits in bits 4 to 6, between CLAMP_U and TEX_ALPHA.
constexpr uint32_t TEX = 1u << 1, CLAMP_U = 1u << 2, TEX_ALPHA = 1u << 7, DOUBLE = 1u << 8;
constexpr uint32_t ATEST = 1u << 9, LINEAR = 1u << 13, HW = 1u << 14, MIPS = 1u << 15;
constexpr uint32_t CLEAR = 1u << 0;
// The cases use 0 modulate, 1 decal, 2 blend, 3 replace and 4 add.
constexpr uint32_t func(uint32_t f) { return f << 4; }
// Packs enable bit, function, reference and mask. The mask applies to both sides: with function 2,
// equal, reference 0xFF and mask 0x0F, an alpha of 0x1F passes because both give 0x0F. Example:
// atest(6, 0x80, 0xFF) is 0xFF801A00.
constexpr uint32_t atest(uint32_t f, uint32_t ref, uint32_t mask) {
    return ATEST | f << 10 | ref << 16 | mask << 24;
}
// Bit 31 enables the test, the function follows from bit 24, and the reference fills the low 24
// bits with red lowest; the mask is pushed separately. With mask 0x00FFFF the colour 0x993456
// equals the reference 0x123456, since blue is left out. A zero mask makes both sides zero, so
// equal passes and not-equal fails.
constexpr uint32_t ctest(uint32_t f, uint32_t ref) { return 0x80000000u | f << 24 | ref; }

const uint32_t VCOL = 0xC8004080; // (128, 64, 0, 200)

} // namespace

class VkShader : public testing::TestWithParam<ShaderCase> {};

TEST_P(VkShader, Fragment) {
    ASSERT_EQ(vk_init(480, 272), 0);
    const ShaderCase& c = GetParam();
    // Compares all four channels exactly, without tolerance, so a change in rounding shows up too.
    EXPECT_EQ(draw_case(c), c.expected) << std::hex << "expected 0x" << c.expected;
}

// The ramp cases can be read from their colour. At u = 300.5 a 256-wide texture wraps to texel 44
// and clamps to 255. At v = -0.5 a height of 4 must give row 3, green 120; rounding toward zero
// would give row 0. The hardware and mip cases must wrap and clamp alike. In clear mode the alpha
// test still discards, while the colour test is skipped: ctest(0, 0) would otherwise drop the
// pixel.
INSTANTIATE_TEST_SUITE_P(
    Cases, VkShader,
    testing::Values(
        ShaderCase{"no_texture_width", 4, 4, ramp, VCOL, 1.5f, 1.5f, TEX | func(3), 0, 0, 0, 0,
                   VCOL},
        ShaderCase{"texturing_off", 4, 4, ramp, VCOL, 1.5f, 1.5f, func(3), 0, 0, 0, -1, VCOL},
        ShaderCase{"wrap_u", 256, 4, ramp, VCOL, 300.5f, 1.5f, TEX | func(3), 0, 0, 0, -1,
                   rgba(44, 40, 0x80, 200)},
        ShaderCase{"clamp_u", 256, 4, ramp, VCOL, 300.5f, 1.5f, TEX | CLAMP_U | func(3), 0, 0, 0,
                   -1, rgba(255, 40, 0x80, 200)},
        ShaderCase{"wrap_negative_v", 4, 4, ramp, VCOL, 1.5f, -0.5f, TEX | func(3), 0, 0, 0, -1,
                   rgba(1, 120, 0x80, 200)},
        ShaderCase{"replace_texture_alpha", 4, 4, ramp, VCOL, 2.5f, 0.5f,
                   TEX | func(3) | TEX_ALPHA, 0, 0, 0, -1, rgba(2, 0, 0x80, 0xFF)},
        ShaderCase{"modulate_texture_alpha", 4, 4, half_alpha_white, VCOL, 0.5f, 0.5f,
                   TEX | func(0) | TEX_ALPHA, 0, 0, 0, -1, rgba(128, 64, 0, 100)},
        ShaderCase{"modulate_vertex_alpha", 4, 4, half_alpha_white, VCOL, 0.5f, 0.5f,
                   TEX | func(0), 0, 0, 0, -1, rgba(128, 64, 0, 200)},
        ShaderCase{"decal", 4, 4, decal_texel, rgba(0, 0, 255, 77), 0.5f, 0.5f,
                   TEX | func(1) | TEX_ALPHA, 0, 0, 0, -1, rgba(128, 0, 127, 77)},
        ShaderCase{"blend_with_env", 4, 4, blend_texel, rgba(100, 100, 100, 9), 0.5f, 0.5f,
                   TEX | func(2), rgba(0, 0, 255, 0), 0, 0, -1, rgba(0, 100, 178, 9)},
        ShaderCase{"add_doubled_clamps", 4, 4, add_texel, rgba(100, 10, 0, 255), 0.5f, 0.5f,
                   TEX | func(4) | DOUBLE, 0, 0, 0, -1, rgba(255, 120, 40, 255)},
        ShaderCase{"bilinear", 2, 2, two_reds, VCOL, 1.25f, 0.5f, TEX | func(3) | LINEAR, 0, 0,
                   0, -1, rgba(150, 0, 0, 200)},
        ShaderCase{"hardware_sample", 256, 4, ramp, VCOL, 300.5f, 1.5f,
                   TEX | func(3) | LINEAR | HW, 0, 0, 0, -1, rgba(44, 40, 0x80, 200)},
        ShaderCase{"mips_use_the_sampler", 256, 4, ramp, VCOL, 300.5f, 1.5f,
                   TEX | func(3) | CLAMP_U | MIPS, 0, 0, 0, -1, rgba(255, 40, 0x80, 200)},
        ShaderCase{"alpha_greater_drops_equal", 0, 0, nullptr, rgba(1, 2, 3, 0x80), 0, 0,
                   atest(6, 0x80, 0xFF), 0, 0, 0, 0, DISCARDED},
        ShaderCase{"alpha_greater_keeps_above", 0, 0, nullptr, rgba(1, 2, 3, 0x81), 0, 0,
                   atest(6, 0x80, 0xFF), 0, 0, 0, 0, rgba(1, 2, 3, 0x81)},
        ShaderCase{"alpha_mask", 0, 0, nullptr, rgba(1, 2, 3, 0x1F), 0, 0, atest(2, 0xFF, 0x0F),
                   0, 0, 0, 0, rgba(1, 2, 3, 0x1F)},
        ShaderCase{"colour_equal_mask_zero_passes", 0, 0, nullptr, rgba(1, 2, 3, 4), 0, 0, 0, 0,
                   ctest(2, 0x123456), 0, 0, rgba(1, 2, 3, 4)},
        ShaderCase{"colour_not_equal_mask_zero_fails", 0, 0, nullptr, rgba(1, 2, 3, 4), 0, 0, 0,
                   0, ctest(3, 0x123456), 0, 0, DISCARDED},
        ShaderCase{"colour_equal_masked", 0, 0, nullptr, rgba(0x56, 0x34, 0x99, 4), 0, 0, 0, 0,
                   ctest(2, 0x123456), 0x00FFFF, 0, rgba(0x56, 0x34, 0x99, 4)},
        ShaderCase{"clear_mode_alpha_test", 0, 0, nullptr, rgba(1, 2, 3, 4), 0, 0,
                   CLEAR | atest(0, 0, 0xFF), 0, 0, 0, 0, DISCARDED},
        ShaderCase{"clear_mode_no_colour_test", 0, 0, nullptr, rgba(1, 2, 3, 4), 0, 0, CLEAR, 0,
                   ctest(0, 0), 0xFFFFFF, 0, rgba(1, 2, 3, 4)}),
    case_name<ShaderCase>);
