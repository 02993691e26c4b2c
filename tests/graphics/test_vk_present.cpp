// The Vulkan back-end's presentation: the picture rectangle, the scaling
// choice, the overlay layer's composition and the swapchain's choices as
// tables; then the direct path on the software device (lavapipe) presenting
// into real windows under a private X server, whose pixels are read back
// from the server, and the copy path when the direct one is off.
#include "fake_display.h"
#include "guest_kit.h"
#include "temp_dir.h"
#include "xvfb_server.h"

#include "frontend/window.h"
#include "frontend/window_internal.h"
#include "graphics/ge.h"
#include "graphics/render.h"
#include "graphics/vk_present.h"
#include "graphics/vk_present_internal.h"
#include "runtime/hle.h"
#include "runtime/hle/display.h"
#include "runtime/hle/services.h"
#include "runtime/memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <dlfcn.h>

namespace {

constexpr uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
    return r | g << 8 | b << 16 | a << 24;
}

bool wait_for(const std::function<bool()>& done, int seconds = 10) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// ---------------------------------------------------------------------------
// Picture rectangle and scaling choice
// ---------------------------------------------------------------------------

struct RectCase {
    uint32_t w, h;
    DpRect pic;
    VkFilter filter;
    int two_step, k, scr_w, scr_h;
};
static const RectCase kRectCases[] = {
    {480, 272, {0, 0, 480, 272}, VK_FILTER_NEAREST, 0, 0, 0, 0},
    {960, 544, {0, 0, 960, 544}, VK_FILTER_NEAREST, 0, 0, 0, 0},
    // Both axes multiples: the smaller factor, bars above and below.
    {1440, 1088, {0, 136, 1440, 816}, VK_FILTER_NEAREST, 0, 0, 0, 0},
    // 600 is no multiple of 272: the fit gives an exact double anyway.
    {960, 600, {0, 28, 960, 544}, VK_FILTER_NEAREST, 0, 0, 0, 0},
    {1920, 1080, {7, 0, 1905, 1080}, VK_FILTER_LINEAR, 1, 4, 2881, 1621},
    {3840, 2160, {14, 0, 3811, 2160}, VK_FILTER_LINEAR, 1, 8, 5761, 3241},
    // Less than twice the frame: one LINEAR blit.
    {800, 600, {0, 73, 800, 453}, VK_FILTER_LINEAR, 0, 0, 0, 0},
    {959, 544, {0, 0, 959, 543}, VK_FILTER_LINEAR, 0, 0, 0, 0},
    // Wider than the fit: the height decides.
    {1000, 544, {20, 0, 960, 544}, VK_FILTER_NEAREST, 0, 0, 0, 0},
    {480, 1000, {0, 364, 480, 272}, VK_FILTER_NEAREST, 0, 0, 0, 0},
};

TEST(DpPictureRect, CentredFitAndScalingChoice) {
    for (const RectCase& c : kRectCases) {
        const std::string at = std::to_string(c.w) + "x" + std::to_string(c.h);
        const DpRect r = dp_picture_rect(c.w, c.h);
        EXPECT_EQ(r.ox, c.pic.ox) << at;
        EXPECT_EQ(r.oy, c.pic.oy) << at;
        EXPECT_EQ(r.w, c.pic.w) << at;
        EXPECT_EQ(r.h, c.pic.h) << at;
        const DpScale s = dp_scale_plan(r, c.w, c.h);
        EXPECT_EQ(s.filter, c.filter) << at;
        EXPECT_EQ(s.two_step, c.two_step) << at;
        if (c.two_step) {
            EXPECT_EQ(s.k, c.k) << at;
            EXPECT_EQ(s.scr_w, c.scr_w) << at;
            EXPECT_EQ(s.scr_h, c.scr_h) << at;
            // The first step fits into the scratch and is at least the picture.
            EXPECT_LE(480 * s.k, s.scr_w) << at;
            EXPECT_LE(272 * s.k, s.scr_h) << at;
            EXPECT_GE(480 * s.k, r.w) << at;
            EXPECT_GE(272 * s.k, r.h) << at;
        }
    }
}

// ---------------------------------------------------------------------------
// Overlay composition: the menu painted on black and on white
// ---------------------------------------------------------------------------

struct MergeCase {
    const char* name;
    uint32_t on_black, on_white;
    uint32_t want;
};
static const MergeCase kMergeCases[] = {
    {"opaque pixel keeps its colour at full alpha", rgba(10, 200, 30, 255), rgba(10, 200, 30, 255),
     rgba(10, 200, 30, 255)},
    {"untouched pixel is transparent black", rgba(0, 0, 0, 0), rgba(255, 255, 255, 255), rgba(0, 0, 0, 0)},
    {"half-blended white is half colour at alpha 128", rgba(128, 128, 128, 0), rgba(255, 255, 255, 255),
     rgba(128, 128, 128, 128)},
    {"half-blended red", rgba(128, 0, 0, 0), rgba(255, 127, 127, 255), rgba(128, 0, 0, 128)},
    // Unequal channel differences: their mean, rounded down.
    {"mean of the differences", rgba(0, 10, 20, 0), rgba(100, 110, 121, 0), rgba(0, 10, 20, 255 - 100)},
};

TEST(DpOverlayMerge, RecoversPremultipliedLayer) {
    std::vector<uint32_t> blk, wht;
    for (const MergeCase& c : kMergeCases) {
        blk.push_back(c.on_black);
        wht.push_back(c.on_white);
    }
    dp_ov_merge(blk.data(), wht.data(), wht.size());
    for (size_t i = 0; i < wht.size(); ++i) EXPECT_EQ(wht[i], kMergeCases[i].want) << kMergeCases[i].name;
}

// ---------------------------------------------------------------------------
// Swapchain choices
// ---------------------------------------------------------------------------

struct ModeCase {
    const char* vsync; // null: unset
    std::vector<VkPresentModeKHR> offered;
    VkPresentModeKHR want;
};

TEST(DpSwapchainChoice, PresentModeFollowsVsync) {
    const VkPresentModeKHR F = VK_PRESENT_MODE_FIFO_KHR, M = VK_PRESENT_MODE_MAILBOX_KHR,
                           I = VK_PRESENT_MODE_IMMEDIATE_KHR, R = VK_PRESENT_MODE_FIFO_RELAXED_KHR;
    const ModeCase cases[] = {
        {nullptr, {F, M, I}, F},  {"", {F, M, I}, F},   {"1", {F, M, I}, F}, {"0", {F, M, I}, M},
        {"0", {F, I}, I},         {"0", {F, R}, F},     {"0x", {I, M}, M},   {"01", {F, I}, I},
        {"0", {}, F}, // the mode list could not be read
    };
    for (const ModeCase& c : cases)
        EXPECT_EQ(dp_choose_present_mode(c.offered.data(), (uint32_t)c.offered.size(), c.vsync), c.want)
            << (c.vsync ? c.vsync : "(unset)") << " with " << c.offered.size() << " modes";
}

TEST(DpSwapchainChoice, ImageCountIsOneAboveTheMinimumWithinTheLimits) {
    struct {
        uint32_t min, max, want;
    } const cases[] = {{2, 3, 3}, {3, 0, 4}, {8, 0, 8}, {1, 2, 2}, {2, 2, 2}, {7, 0, 8}, {9, 16, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(dp_choose_image_count(c.min, c.max), c.want) << c.min << ".." << c.max;
}

TEST(DpSwapchainChoice, ExtentIsTheCurrentOneOrTheClampedDrawable) {
    struct {
        uint32_t cur_w, cur_h, dw, dh, want_w, want_h;
    } const cases[] = {
        {0xFFFFFFFFu, 0xFFFFFFFFu, 100, 50, 200, 100},   // below the minimum
        {0xFFFFFFFFu, 0xFFFFFFFFu, 9000, 300, 4096, 300}, // above the maximum on one axis
        {0xFFFFFFFFu, 0xFFFFFFFFu, 960, 544, 960, 544},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 200, 100},
        {1280, 720, 100, 50, 1280, 720}, // the surface's own extent wins
        {0, 0, 960, 544, 0, 0},          // a minimised window
    };
    for (const auto& c : cases) {
        VkSurfaceCapabilitiesKHR caps{};
        caps.currentExtent = {c.cur_w, c.cur_h};
        caps.minImageExtent = {200, 100};
        caps.maxImageExtent = {4096, 4096};
        const VkExtent2D e = dp_choose_extent(caps, c.dw, c.dh);
        EXPECT_EQ(e.width, c.want_w) << c.dw << "x" << c.dh;
        EXPECT_EQ(e.height, c.want_h) << c.dw << "x" << c.dh;
    }
}

TEST(DpSwapchainChoice, FormatIsTheFirstUnormWithSrgbNonlinear) {
    const VkColorSpaceKHR S = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    const VkColorSpaceKHR X = VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT;
    struct {
        const char* name;
        std::vector<VkSurfaceFormatKHR> formats;
        int want;
    } const cases[] = {
        {"BGRA first", {{VK_FORMAT_B8G8R8A8_SRGB, S}, {VK_FORMAT_R8G8B8A8_UNORM, S}, {VK_FORMAT_B8G8R8A8_UNORM, S}}, 2},
        {"RGBA only", {{VK_FORMAT_R8G8B8A8_UNORM, S}}, 0},
        {"sRGB only", {{VK_FORMAT_B8G8R8A8_SRGB, S}}, -1},
        {"wrong colour space", {{VK_FORMAT_B8G8R8A8_UNORM, X}, {VK_FORMAT_R8G8B8A8_UNORM, S}}, 1},
        {"none", {}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dp_choose_format(c.formats.data(), (uint32_t)c.formats.size()), c.want) << c.name;
}

// ---------------------------------------------------------------------------
// Asking for the direct path
// ---------------------------------------------------------------------------

TEST(DirectWanted, OnlyVulkanWithDirect) {
    setenv("QUORVANTIL_LOG", "1", 1);
    struct {
        const char* backend;
        const char* value; // null: unset
        int want;
        bool message;
    } const cases[] = {
        {"vulkan", "direct", 1, false}, {"vulkan", "copy", 0, false},  {"vulkan", nullptr, 0, false},
        {"vulkan", "", 0, false},       {"vulkan", "DIRECT", 0, true}, {"software", "direct", 0, false},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(psp_render_select(c.backend), 0);
        if (c.value) setenv("QUORVANTIL_VK_PRESENT", c.value, 1);
        else unsetenv("QUORVANTIL_VK_PRESENT");
        testing::internal::CaptureStderr();
        EXPECT_EQ(psp_render_direct_wanted(), c.want) << c.backend << " " << (c.value ? c.value : "(unset)");
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("vulkan: unknown QUORVANTIL_VK_PRESENT 'DIRECT', using the default\n") !=
                      std::string::npos,
                  c.message)
            << log;
    }
}

// ---------------------------------------------------------------------------
// Windows on a private X server
// ---------------------------------------------------------------------------

// Xlib through its own connection, loaded at run time: the tests read the
// window's pixels back from the server and resize it behind SDL's back.
class XReader {
public:
    XReader() {
        lib_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!lib_) return;
        open_ = reinterpret_cast<Display* (*)(const char*)>(dlsym(lib_, "XOpenDisplay"));
        close_ = reinterpret_cast<int (*)(Display*)>(dlsym(lib_, "XCloseDisplay"));
        get_ = reinterpret_cast<XImage* (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int)>(
            dlsym(lib_, "XGetImage"));
        resize_ = reinterpret_cast<int (*)(Display*, Window, unsigned, unsigned)>(dlsym(lib_, "XResizeWindow"));
        sync_ = reinterpret_cast<int (*)(Display*, int)>(dlsym(lib_, "XSync"));
        attrs_ = reinterpret_cast<int (*)(Display*, Window, XWindowAttributes*)>(
            dlsym(lib_, "XGetWindowAttributes"));
        if (open_ && close_ && get_ && resize_ && sync_ && attrs_) dpy_ = open_(nullptr);
    }
    ~XReader() {
        if (dpy_) close_(dpy_);
        if (lib_) dlclose(lib_);
    }
    bool ok() const { return dpy_ != nullptr; }

    // The window's pixels as 0xRRGGBB, or empty when it cannot be read.
    // Empty too while the window is not shown at that size: reading it then
    // is an X error, which ends the process.
    std::vector<uint32_t> grab(Window w, int width, int height) {
        std::vector<uint32_t> px;
        XWindowAttributes a{};
        if (!attrs_(dpy_, w, &a) || a.map_state != IsViewable || a.width != width || a.height != height)
            return px;
        XImage* img = get_(dpy_, w, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
        if (!img) return px;
        px.resize((size_t)width * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) px[(size_t)y * width + x] = (uint32_t)(XGetPixel(img, x, y) & 0xFFFFFF);
        XDestroyImage(img);
        return px;
    }
    void resize(Window w, int width, int height) {
        resize_(dpy_, w, (unsigned)width, (unsigned)height);
        sync_(dpy_, 0);
    }

private:
    void* lib_ = nullptr;
    Display* dpy_ = nullptr;
    Display* (*open_)(const char*) = nullptr;
    int (*close_)(Display*) = nullptr;
    XImage* (*get_)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
    int (*resize_)(Display*, Window, unsigned, unsigned) = nullptr;
    int (*sync_)(Display*, int) = nullptr;
    int (*attrs_)(Display*, Window, XWindowAttributes*) = nullptr;
};

Window x_window(SDL_Window* w) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

// The X server's pixel of an RGBA8 colour.
constexpr uint32_t xrgb(uint32_t c) { return (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF); }

bool near(uint32_t a, uint32_t b, int tolerance) {
    for (int s = 0; s < 24; s += 8) {
        const int d = (int)((a >> s) & 0xFF) - (int)((b >> s) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

constexpr uint32_t kBack = rgba(20, 60, 200);
constexpr uint32_t kSquare = rgba(250, 30, 10);
// The square covers guest pixels [100, 200) x [60, 160).
constexpr int kSqX0 = 100, kSqY0 = 60, kSqX1 = 200, kSqY1 = 160;

uint8_t g_clut[1024];

void sprite(int x0, int y0, int x1, int y1, uint32_t color) {
    GeDrawState st = psp_ge_default_draw_state(g_clut);
    st.scissor_x1 = 0;
    st.scissor_y1 = 0;
    st.scissor_x2 = 479;
    st.scissor_y2 = 271;
    const GeVertex v[2] = {{x0, y0, (float)x0, (float)y0, 0, color, 0, 0, 0},
                           {x1, y1, (float)x1, (float)y1, 0, color, 0, 0, 0}};
    vk_draw(6, v, 2, &st);
}

// The test frame: a square on a plain background, drawn by the back-end.
void draw_frame() {
    vk_set_target(PSP_VRAM_BASE, 512, 3);
    sprite(0, 0, 480, 272, kBack);
    sprite(kSqX0, kSqY0, kSqX1, kSqY1, kSquare);
}

// The flip's call of the present slot, with the lock the flip holds.
void present_slot() {
    psp_ge_lock();
    vk_present();
    psp_ge_unlock();
}

// Present requests and the swapchain are the present thread's, under its lock.
template <class F>
auto under_dp_lock(F f) {
    std::lock_guard<std::mutex> lock(g_dp_lock);
    return f();
}
uint32_t presents() {
    return under_dp_lock([] { return g_dp_frame; });
}
std::pair<uint32_t, uint32_t> extent() {
    return under_dp_lock([] { return std::make_pair(g_dp_ext_w, g_dp_ext_h); });
}

// The guest pixel (gx, gy) as the window shows it for a picture rectangle:
// the centre of its block.
uint32_t shown_at(const std::vector<uint32_t>& px, int win_w, const DpRect& pic, double gx, double gy) {
    const int x = pic.ox + (int)((gx + 0.5) * pic.w / 480.0);
    const int y = pic.oy + (int)((gy + 0.5) * pic.h / 272.0);
    return px[(size_t)y * win_w + x];
}

// One overlay: an opaque green bar over the top left of the virtual screen
// and a half-strength white veil over the square's left half.
std::atomic<int> g_paints{0};
std::atomic<uint64_t> g_ov_gen{1};
int paint_menu(uint32_t* px, int w, int h) {
    g_paints.fetch_add(1);
    if (g_ov_gen.load() == 1) return 0; // closed
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t& p = px[(size_t)y * w + x];
            if (x < 80 && y < 40) {
                p = rgba(0, 255, 0);
            } else if (x >= kSqX0 && x < 150 && y >= kSqY0 && y < kSqY1) {
                uint32_t out = 0xFF000000u;
                for (int s = 0; s < 24; s += 8) out |= ((((p >> s) & 0xFF) + 255 + 1) / 2) << s;
                p = out;
            }
        }
    return 1;
}
uint64_t menu_gen() { return g_ov_gen.load(); }

// A Vulkan window of the test's own, handed to the window services; the
// test thread makes the present requests itself.
class DirectWindow : public ::testing::Test {
protected:
    XvfbServer& x_ = XvfbServer::shared("2048x1536x24");
    TempDir dir_;
    SDL_Window* win_ = nullptr;
    Window xwin_ = 0;
    std::unique_ptr<XReader> xr_;

    void SetUp() override {
        ASSERT_TRUE(x_.ok()) << "Xvfb did not start";
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("QUORVANTIL_TEX_PACK", (dir_.path() / "none").c_str(), 1);
        setenv("QUORVANTIL_VK_PRESENT", "direct", 1);
        setenv("QUORVANTIL_VSYNC", "0", 1);
        kit::setup();
        psp_display_init();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        xr_ = std::make_unique<XReader>();
        ASSERT_TRUE(xr_->ok()) << "no second X connection";
    }
    void open(int w, int h) {
        win_ = SDL_CreateWindow("direct", 0, 0, w, h, SDL_WINDOW_SHOWN | SDL_WINDOW_VULKAN);
        ASSERT_NE(win_, nullptr) << SDL_GetError();
        xwin_ = x_window(win_);
        ASSERT_NE(xwin_, 0u);
        psp_window_vk_attach(win_, 1);
        ASSERT_EQ(psp_render_select("vulkan"), 0);
        ASSERT_EQ(vk_init(480, 272), 0);
        ASSERT_EQ(psp_render_direct_live(), 1) << "the direct path did not come up";
    }
    void TearDown() override {
        // The swapchain goes before its window.
        if (psp_render_direct_live()) under_dp_lock([] {
                dp_free_swapchain(1);
                return 0;
            });
        psp_window_set_overlay(nullptr);
        psp_window_set_overlay_gen(nullptr);
        psp_window_vk_attach(nullptr, 0);
        if (win_) SDL_DestroyWindow(win_);
    }
    // Waits until the window's pixels pass the check.
    bool window_shows(int w, int h, const std::function<bool(const std::vector<uint32_t>&)>& check,
                      std::vector<uint32_t>* last = nullptr) {
        std::vector<uint32_t> px;
        const bool ok = wait_for([&] {
            px = xr_->grab(xwin_, w, h);
            return !px.empty() && check(px);
        });
        if (last) last->swap(px);
        return ok;
    }
};

TEST_F(DirectWindow, RequestBeforeTheFirstFrameMakesNoSwapchain) {
    open(960, 544);
    EXPECT_EQ(psp_render_direct_present(2), 1);
    EXPECT_EQ(psp_render_direct_present(1), 1);
    EXPECT_EQ(under_dp_lock([] { return g_dp_sc; }), VK_NULL_HANDLE);
    EXPECT_EQ(presents(), 0u);
}

TEST_F(DirectWindow, FramePresentedAgainOnEveryRequest) {
    open(960, 544);
    draw_frame();
    present_slot();
    ASSERT_EQ(psp_render_direct_present(2), 0);
    EXPECT_EQ(extent(), std::make_pair(960u, 544u));
    const DpRect pic = dp_picture_rect(960, 544);
    // Doubled with NEAREST: the square's edges fall exactly on even pixels.
    std::vector<uint32_t> px;
    EXPECT_TRUE(window_shows(
        960, 544,
        [&](const std::vector<uint32_t>& p) {
            return p[(size_t)(2 * kSqY0) * 960 + 2 * kSqX0] == xrgb(kSquare) &&
                   p[(size_t)(2 * kSqY0) * 960 + 2 * kSqX0 - 1] == xrgb(kBack) &&
                   p[(size_t)(2 * kSqY0 - 1) * 960 + 2 * kSqX0] == xrgb(kBack) &&
                   p[(size_t)(2 * kSqY1 - 1) * 960 + 2 * kSqX1 - 1] == xrgb(kSquare) &&
                   p[(size_t)(2 * kSqY1) * 960 + 2 * kSqX1] == xrgb(kBack) && p[0] == xrgb(kBack) &&
                   p[543 * 960 + 959] == xrgb(kBack);
        },
        &px))
        << "window pixel at the square: " << std::hex << shown_at(px, 960, pic, 150, 110);

    // No new frame: the same picture again (a repeat), and a refit.
    ASSERT_EQ(psp_render_direct_present(0), 0);
    ASSERT_EQ(psp_render_direct_present(1), 0);
    EXPECT_EQ(presents(), 3u);

    // A new frame replaces the old one.
    vk_set_target(PSP_VRAM_BASE, 512, 3);
    sprite(0, 0, 480, 272, kSquare);
    present_slot();
    ASSERT_EQ(psp_render_direct_present(2), 0);
    EXPECT_TRUE(window_shows(960, 544, [&](const std::vector<uint32_t>& p) {
        return p[0] == xrgb(kSquare) && p[(size_t)300 * 960 + 700] == xrgb(kSquare);
    }));
}

struct WindowCase {
    int w, h;
};
class DirectWindowSizes : public DirectWindow, public ::testing::WithParamInterface<WindowCase> {};

// Each size shows the picture in its rectangle with black bars around it:
// the exact multiples sharp, the two-step scale and the single LINEAR blit
// close to the frame's colours away from the square's edges.
TEST_P(DirectWindowSizes, PictureFillsItsRectangleWithBlackBars) {
    const WindowCase c = GetParam();
    open(c.w, c.h);
    draw_frame();
    present_slot();
    ASSERT_EQ(psp_render_direct_present(2), 0);
    ASSERT_EQ(extent(), std::make_pair((uint32_t)c.w, (uint32_t)c.h));
    const DpRect pic = dp_picture_rect((uint32_t)c.w, (uint32_t)c.h);
    std::vector<uint32_t> px;
    const bool shown = window_shows(c.w, c.h, [&](const std::vector<uint32_t>& p) {
        return near(shown_at(p, c.w, pic, 150, 110), xrgb(kSquare), 2) &&
               near(shown_at(p, c.w, pic, 20, 20), xrgb(kBack), 2) &&
               near(shown_at(p, c.w, pic, 479, 271), xrgb(kBack), 2) &&
               near(shown_at(p, c.w, pic, 0, 0), xrgb(kBack), 2);
    }, &px);
    ASSERT_TRUE(shown) << std::hex << shown_at(px, c.w, pic, 150, 110);
    // The bars are black, the picture's own edge rows and columns are not.
    int bar_wrong = 0, edge_wrong = 0;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const bool inside = x >= pic.ox && x < pic.ox + pic.w && y >= pic.oy && y < pic.oy + pic.h;
            const uint32_t p = px[(size_t)y * c.w + x];
            if (!inside) bar_wrong += p != 0;
            else if (x == pic.ox || y == pic.oy || x == pic.ox + pic.w - 1 || y == pic.oy + pic.h - 1)
                edge_wrong += !near(p, xrgb(kBack), 2);
        }
    EXPECT_EQ(bar_wrong, 0);
    EXPECT_EQ(edge_wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DirectWindowSizes,
                         ::testing::Values(WindowCase{1440, 1088}, WindowCase{1920, 1080}, WindowCase{800, 600},
                                           WindowCase{960, 600}),
                         [](const testing::TestParamInfo<WindowCase>& i) {
                             return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
                         });

// The window grows behind the renderer's back: the old swapchain no longer
// fits the surface (the software device calls it suboptimal), and the
// requests that follow rebuild it without being asked to.
TEST_F(DirectWindow, ResizedWindowGetsANewSwapchain) {
    open(960, 544);
    draw_frame();
    present_slot();
    ASSERT_EQ(psp_render_direct_present(2), 0);
    ASSERT_EQ(extent(), std::make_pair(960u, 544u));
    const uint64_t gen = g_dp_sc_gen.load();

    xr_->resize(xwin_, 1440, 1088);
    EXPECT_TRUE(wait_for([] {
        psp_render_direct_present(0);
        return extent() == std::make_pair(1440u, 1088u);
    })) << "the swapchain stayed at " << extent().first << "x" << extent().second;
    EXPECT_GT(g_dp_sc_gen.load(), gen);
    ASSERT_EQ(psp_render_direct_present(0), 0);
    const DpRect pic = dp_picture_rect(1440, 1088);
    EXPECT_TRUE(window_shows(1440, 1088, [&](const std::vector<uint32_t>& p) {
        return p[(size_t)10 * 1440 + 700] == 0 && p[(size_t)1080 * 1440 + 700] == 0 &&
               shown_at(p, 1440, pic, 150, 110) == xrgb(kSquare) && shown_at(p, 1440, pic, 20, 20) == xrgb(kBack);
    }));
}

// The overlay is composed from its painter once per generation token and
// blended over the picture: opaque where it is opaque, half-strength where
// it blends, the picture untouched elsewhere.
TEST_F(DirectWindow, OverlayIsDrawnOverThePictureAndComposedOncePerToken) {
    open(960, 544);
    psp_window_set_overlay(paint_menu);
    psp_window_set_overlay_gen(menu_gen);
    draw_frame();
    present_slot();

    // Closed: the painter is asked once, the picture shows alone.
    ASSERT_EQ(psp_render_direct_present(2), 0);
    ASSERT_EQ(psp_render_direct_present(0), 0);
    EXPECT_EQ(g_paints.load(), 1);
    const DpRect pic = dp_picture_rect(960, 544);
    EXPECT_TRUE(window_shows(960, 544, [&](const std::vector<uint32_t>& p) {
        return shown_at(p, 960, pic, 10, 10) == xrgb(kBack) && shown_at(p, 960, pic, 120, 110) == xrgb(kSquare);
    }));

    // Open: painted on black and on white, once.
    g_ov_gen.store(5);
    ASSERT_EQ(psp_render_direct_present(0), 0);
    EXPECT_EQ(g_paints.load(), 3);
    const auto over = [](uint32_t c) {
        uint32_t out = 0;
        for (int s = 0; s < 24; s += 8) out |= ((((c >> s) & 0xFF) + 255 + 1) / 2) << s;
        return out;
    };
    std::vector<uint32_t> px;
    const auto menu_shown = [&](const std::vector<uint32_t>& p) {
        return shown_at(p, 960, pic, 10, 10) == 0x00FF00u && shown_at(p, 960, pic, 79, 39) == 0x00FF00u &&
               shown_at(p, 960, pic, 80, 10) == xrgb(kBack) &&
               near(shown_at(p, 960, pic, 120, 110), xrgb(over(kSquare)), 3) &&
               shown_at(p, 960, pic, 170, 110) == xrgb(kSquare) && shown_at(p, 960, pic, 300, 200) == xrgb(kBack);
    };
    EXPECT_TRUE(window_shows(960, 544, menu_shown, &px))
        << std::hex << shown_at(px, 960, pic, 10, 10) << " " << shown_at(px, 960, pic, 120, 110);

    // The same token with a refit: a new swapchain, the menu drawn again
    // from the GPU's copy, nothing painted.
    const uint64_t gen = g_dp_sc_gen.load();
    ASSERT_EQ(psp_render_direct_present(1), 0);
    ASSERT_EQ(psp_render_direct_present(0), 0);
    EXPECT_GT(g_dp_sc_gen.load(), gen);
    EXPECT_EQ(g_paints.load(), 3);
    EXPECT_TRUE(window_shows(960, 544, menu_shown));

    // Closed again: the picture alone.
    g_ov_gen.store(1);
    ASSERT_EQ(psp_render_direct_present(0), 0);
    EXPECT_TRUE(window_shows(960, 544, [&](const std::vector<uint32_t>& p) {
        return shown_at(p, 960, pic, 10, 10) == xrgb(kBack) && shown_at(p, 960, pic, 120, 110) == xrgb(kSquare);
    }));
}

// A capture reads the resident frame back with the command buffer and the
// staging memory the flush uses, so it must not run beside a flush: here a
// second thread keeps drawing and flushing under the GE lock while the
// window's thread captures.
TEST_F(DirectWindow, CaptureOfTheResidentFrameWaitsForTheFlush) {
    open(960, 544);
    draw_frame();
    present_slot();
    std::atomic<bool> stop{false};
    std::thread drawer([&] {
        while (!stop.load()) {
            psp_ge_lock();
            sprite(kSqX0, kSqY0, kSqX1, kSqY1, kSquare);
            vk_flush();
            psp_ge_unlock();
        }
    });
    const std::string path = (dir_.path() / "shot.ppm").string();
    int good = 0;
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(psp_display_capture(path.c_str()), 0);
        std::ifstream in(path, std::ios::binary);
        const std::string ppm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string head = "P6\n480 272\n255\n";
        ASSERT_EQ(ppm.size(), head.size() + 480 * 272 * 3);
        ASSERT_EQ(ppm.compare(0, head.size(), head), 0);
        const auto px = [&](int x, int y) {
            const size_t at = head.size() + (size_t)(y * 480 + x) * 3;
            return rgba((uint8_t)ppm[at], (uint8_t)ppm[at + 1], (uint8_t)ppm[at + 2]);
        };
        good += px(150, 110) == kSquare && px(20, 20) == kBack;
    }
    stop.store(true);
    drawer.join();
    EXPECT_EQ(good, 20);
}

// A Vulkan window with the copy path chosen: nothing is presented directly,
// and the flush writes every frame back into guest video memory.
TEST_F(DirectWindow, CopyPathWritesTheFrameBackWhenDirectIsOff) {
    setenv("QUORVANTIL_VK_PRESENT", "copy", 1);
    win_ = SDL_CreateWindow("copy", 0, 0, 960, 544, SDL_WINDOW_SHOWN | SDL_WINDOW_VULKAN);
    ASSERT_NE(win_, nullptr) << SDL_GetError();
    psp_window_vk_attach(win_, 1);
    ASSERT_EQ(psp_render_select("vulkan"), 0);
    ASSERT_EQ(vk_init(480, 272), 0);
    EXPECT_EQ(psp_render_direct_live(), 0);
    EXPECT_EQ(psp_window_direct_state_get(), -1);
    draw_frame();
    present_slot();
    EXPECT_EQ(psp_read32(PSP_VRAM_BASE + (uint32_t)(110 * 512 + 150) * 4), kSquare);
    EXPECT_EQ(psp_read32(PSP_VRAM_BASE + (uint32_t)(10 * 512 + 10) * 4), kBack);
    EXPECT_EQ(psp_render_direct_present(2), -1);
    EXPECT_EQ(g_front_valid, 0);
}

// ---------------------------------------------------------------------------
// The whole road: the front-end's window and present threads
// ---------------------------------------------------------------------------

bool task_alive(const char* name) {
    DIR* d = opendir("/proc/self/task");
    if (!d) return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string n;
        std::getline(comm, n);
        if (n == name) found = true;
    }
    closedir(d);
    return found;
}

// The window thread makes a Vulkan window because the direct path is asked
// for; the flip copies each frame into the front image and publishes it,
// and the present thread presents it. Growing the window makes the window
// thread ask for a refit, which rebuilds the swapchain at the new size.
TEST(DirectPresentThread, FlipsReachTheWindowAndResizesRefit) {
    // The window is centred: the screen must hold all of it after it grew,
    // or the server will not hand out its pixels.
    XvfbServer& x = XvfbServer::shared("3072x2304x24");
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    TempDir dir;
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("QUORVANTIL_TEX_PACK", (dir.path() / "none").c_str(), 1);
    setenv("QUORVANTIL_VK_PRESENT", "direct", 1);
    setenv("QUORVANTIL_VSYNC", "0", 1);
    kit::setup();
    psp_hle_init();
    psp_display_init();
    ASSERT_EQ(psp_render_select("vulkan"), 0);
    ASSERT_EQ(psp_window_start("direct", 2), 0);
    ASSERT_EQ(psp_window_vk_flagged(), 1) << "the window was not made for Vulkan";
    XReader xr;
    ASSERT_TRUE(xr.ok());

    ASSERT_EQ(vk_init(480, 272), 0);
    ASSERT_EQ(psp_render_direct_live(), 1);
    ASSERT_EQ(psp_window_direct_state_get(), 1);
    draw_frame();
    fake_display::flip(); // names the frame buffer
    draw_frame();
    fake_display::flip();
    EXPECT_TRUE(wait_for([] { return presents() >= 1; })) << "the present thread presented nothing";
    EXPECT_EQ(extent(), std::make_pair(960u, 544u));

    SDL_Window* win = g_win;
    const Window xwin = x_window(win);
    ASSERT_NE(xwin, 0u);
    const DpRect pic = dp_picture_rect(960, 544);
    std::vector<uint32_t> px;
    EXPECT_TRUE(wait_for([&] {
        px = xr.grab(xwin, 960, 544);
        return !px.empty() && shown_at(px, 960, pic, 150, 110) == xrgb(kSquare) &&
               shown_at(px, 960, pic, 20, 20) == xrgb(kBack);
    }));

    const uint32_t before = presents();
    vk_set_target(PSP_VRAM_BASE, 512, 3);
    sprite(0, 0, 480, 272, kSquare);
    fake_display::flip();
    EXPECT_TRUE(wait_for([&] { return presents() > before; }));

    xr.resize(xwin, 1440, 1088);
    EXPECT_TRUE(wait_for([] { return extent() == std::make_pair(1440u, 1088u); }))
        << "the swapchain stayed at " << extent().first << "x" << extent().second;
    EXPECT_TRUE(wait_for([&] {
        px = xr.grab(xwin, 1440, 1088);
        return !px.empty() && px[(size_t)10 * 1440 + 700] == 0 && px[(size_t)500 * 1440 + 700] == xrgb(kSquare);
    }));

    // The window thread joins the present thread and lets the window go; the
    // X server must outlive both.
    psp_window_request_close();
    EXPECT_TRUE(wait_for([] { return psp_window_direct_state_get() == 0; }));
    EXPECT_TRUE(wait_for([] { return !task_alive("psp_window"); }));
}

} // namespace
