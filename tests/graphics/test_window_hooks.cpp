// The window's services as the renderer reaches them: forwarded to what the
// window installed, and the no-window answers before it does.
#include "frontend/hooks.h"
#include "graphics/window_hooks.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks that the gfx_window_ calls answer from the WindowHooks table installed last, and from
// fixed defaults where a member is null. The fakes are lambdas without captures, so the
// direct-state one leaves its argument in this global for the test to read back. The installed
// table outlives a test, so the fixture's TearDown calls rivo_frontend_install_hooks before the
// next one starts.
int g_state = 0;

class WindowHooksTest : public ::testing::Test {
protected:
    void TearDown() override { rivo_frontend_install_hooks(); }
};

TEST_F(WindowHooksTest, WithoutAWindowEveryServiceAnswersAsNoWindow) {
    gfx_window_hooks_install(WindowHooks{});
    EXPECT_EQ(gfx_window_vk_flagged(), 0);
    EXPECT_STREQ(gfx_window_vk_error(), "no error");
    const char* names[4] = {};
    unsigned count = 4;
    EXPECT_EQ(gfx_window_vk_extensions(names, &count), -1);
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    EXPECT_EQ(gfx_window_vk_surface(VK_NULL_HANDLE, &surface), -1);
    EXPECT_EQ(surface, VK_NULL_HANDLE);
    // Both start at 7, so the zeros expected below show that the call wrote them.
    int w = 7, h = 7;
    gfx_window_vk_drawable(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    gfx_window_direct_state(1);  // nothing to tell
    EXPECT_EQ(gfx_window_overlay_gen(), 0u);
    uint32_t px[4] = {1, 2, 3, 4};
    EXPECT_EQ(gfx_window_overlay_apply(px, 2, 2), 0);
    EXPECT_EQ(px[3], 4u);
}

TEST_F(WindowHooksTest, InstalledServicesAreCalledWithTheirArguments) {
    WindowHooks h{};
    h.vk_flagged = [] { return 1; };
    h.vk_error = [] { return "lost"; };
    h.vk_extensions = [](const char** names, unsigned* count) {
        names[0] = "ext";
        *count = 1;
        return 0;
    };
    h.vk_drawable = [](int* w, int* h2) { *w = 640, *h2 = 360; };
    h.direct_state = [](int s) { g_state = s; };
    h.overlay_gen = []() -> uint64_t { return 42; };
    // Weighting the width by 100 tells the two sizes apart: 3 by 4 gives 304, swapped arguments
    // would give 403.
    h.overlay_apply = [](uint32_t* px, int w, int h2) {
        px[0] = (uint32_t)(w * 100 + h2);
        return 1;
    };
    gfx_window_hooks_install(h);
    EXPECT_EQ(gfx_window_vk_flagged(), 1);
    EXPECT_STREQ(gfx_window_vk_error(), "lost");
    const char* names[1] = {};
    unsigned count = 1;
    EXPECT_EQ(gfx_window_vk_extensions(names, &count), 0);
    EXPECT_STREQ(names[0], "ext");
    // A member left null keeps its no-window answer.
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    EXPECT_EQ(gfx_window_vk_surface(VK_NULL_HANDLE, &surface), -1);
    int w = 0, hh = 0;
    gfx_window_vk_drawable(&w, &hh);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(hh, 360);
    // -1 differs from the 0 that g_state starts with, so a hook that never ran would show.
    gfx_window_direct_state(-1);
    EXPECT_EQ(g_state, -1);
    EXPECT_EQ(gfx_window_overlay_gen(), 42u);
    uint32_t px[1] = {0};
    EXPECT_EQ(gfx_window_overlay_apply(px, 3, 4), 1);
    EXPECT_EQ(px[0], 304u);
}

} // namespace
