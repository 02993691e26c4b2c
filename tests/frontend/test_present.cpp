// The present thread: the overlay layer built from its two planes and blended
// over a frame, the sharp-scaling factor, the overlay hooks, and frames
// published by the display firmware shown in a real window under a private
// X server (SDL's software renderer, read back after every present).
#include "block_grid.h"
#include "fake_display.h"
#include "guest_kit.h"
#include "temp_dir.h"
#include "xvfb_server.h"

#include "frontend/window_internal.h"
#include "graphics/ge.h"
#include "graphics/render.h"
#include "graphics/vk_present.h"
#include "runtime/hle.h"
#include "runtime/hle/display.h"
#include "runtime/hle/services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
    return r | g << 8 | b << 16 | a << 24;
}
constexpr uint32_t kBlack = rgba(0, 0, 0, 0);
constexpr uint32_t kWhite = rgba(255, 255, 255, 255);

// ---- layer: merge and blend ------------------------------------------------------

struct Planes {
    int w, h;
    std::vector<uint32_t> a, b;
    PresentLayer layer{};
    Planes(int w_, int h_) : w(w_), h(h_), a((size_t)w_ * h_, kBlack), b((size_t)w_ * h_, kWhite) {}
    void put(int x, int y, uint32_t on_black, uint32_t on_white) {
        a[(size_t)y * w + x] = on_black;
        b[(size_t)y * w + x] = on_white;
    }
    PresentLayer& merge() {
        layer = PresentLayer{a.data(), b.data(), w, h, 7, 1, 0, 0, 0, 0};
        psp_present_layer_merge(&layer);
        return layer;
    }
};

struct BlendCase {
    const char* name;
    uint32_t on_black, on_white; // what the overlay drew on each plane
    uint32_t frame;
    uint32_t want;
};
// Expected values worked out by hand from the coverage rule:
// 64 + round(F * 127 / 255) for the half-covered grey.
static const BlendCase kBlendCases[] = {
    {"opaque colour replaces the frame", rgba(10, 200, 30, 255), rgba(10, 200, 30, 255),
     rgba(1, 2, 3, 4), rgba(10, 200, 30)},
    {"opaque black is visible too", rgba(0, 0, 0, 255), rgba(0, 0, 0, 255), rgba(90, 90, 90),
     rgba(0, 0, 0)},
    {"half coverage on black and white ends", rgba(64, 64, 64, 0), rgba(191, 191, 191, 255),
     rgba(0, 100, 255, 0), rgba(64, 114, 191)},
    {"half coverage rounds to nearest", rgba(64, 64, 64, 0), rgba(191, 191, 191, 255),
     rgba(200, 1, 2, 9), rgba(164, 64, 65)},
    {"untouched pixel keeps its colour", kBlack, kWhite, rgba(17, 130, 254, 3), rgba(17, 130, 254)},
};

TEST(PresentLayer, BlendsEachPixelKindByItsCoverage) {
    for (const BlendCase& c : kBlendCases) {
        // A visible anchor pixel keeps the tested pixel inside the box.
        Planes p(5, 2);
        p.put(0, 0, rgba(5, 5, 5, 255), rgba(5, 5, 5, 255));
        p.put(4, 1, rgba(5, 5, 5, 255), rgba(5, 5, 5, 255));
        p.put(2, 1, c.on_black, c.on_white);
        PresentLayer& layer = p.merge();
        ASSERT_EQ(layer.drawn, 1) << c.name;
        std::vector<uint32_t> frame(10, rgba(9, 9, 9));
        frame[7] = c.frame;
        psp_present_layer_blend(&layer, frame.data());
        EXPECT_EQ(frame[7], c.want) << c.name;
    }
}

TEST(PresentLayer, HalfCoverageGivesAlpha128) {
    Planes p(1, 1);
    p.put(0, 0, rgba(64, 64, 64, 0), rgba(191, 191, 191, 255));
    EXPECT_EQ(p.merge().a[0], rgba(64, 64, 64, 128));
}

TEST(PresentLayer, BoxCoversExactlyTheVisiblePixelsAndNothingOutsideIsTouched) {
    Planes p(16, 8);
    p.put(3, 2, rgba(0, 0, 0, 255), rgba(0, 0, 0, 255));
    p.put(10, 5, rgba(64, 64, 64, 0), rgba(191, 191, 191, 255));
    const PresentLayer& layer = p.merge();
    EXPECT_EQ(layer.drawn, 1);
    EXPECT_EQ(layer.x0, 3);
    EXPECT_EQ(layer.y0, 2);
    EXPECT_EQ(layer.x1, 11);
    EXPECT_EQ(layer.y1, 6);
    const uint32_t f = rgba(40, 50, 60, 0x12);
    std::vector<uint32_t> frame(16 * 8, f);
    psp_present_layer_blend(&layer, frame.data());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint32_t got = frame[(size_t)y * 16 + x];
            const bool inside = x >= 3 && x < 11 && y >= 2 && y < 6;
            if (x == 3 && y == 2)
                EXPECT_EQ(got, rgba(0, 0, 0));
            else if (x == 10 && y == 5)
                EXPECT_EQ(got, rgba(64 + 20, 64 + 25, 64 + 30));
            else if (inside)
                EXPECT_EQ(got, f | 0xFF000000u) << x << "," << y;
            else
                EXPECT_EQ(got, f) << x << "," << y;
        }
}

TEST(PresentLayer, NothingDrawnClearsTheDrawnFlag) {
    Planes p(8, 4);
    EXPECT_EQ(p.merge().drawn, 0);
    std::vector<uint32_t> frame(32, rgba(1, 2, 3, 4));
    psp_present_layer_blend(&p.layer, frame.data());
    for (uint32_t px : frame) EXPECT_EQ(px, rgba(1, 2, 3, 4));
}

// The blend formula written out per channel, for any layer and frame pixel.
uint32_t reference_blend(uint32_t l, uint32_t f) {
    const uint32_t a = l >> 24;
    if (a == 255) return l | 0xFF000000u;
    uint32_t out = 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
        const uint32_t t = ((f >> (8 * c)) & 0xFF) * (255 - a);
        const uint32_t r = (t + ((t + 128) >> 8) + 128) >> 8;
        out |= std::min<uint32_t>(255, ((l >> (8 * c)) & 0xFF) + r) << (8 * c);
    }
    return out;
}

TEST(PresentLayer, BlendMatchesTheFormulaForEveryAlphaAndRowWidth) {
    // Rows of odd widths with a box that starts off the row's start, so
    // wide runs and their leftovers both occur.
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int w : {1, 3, 4, 7, 37, 256}) {
        const int h = 3;
        std::vector<uint32_t> l((size_t)w * h), f((size_t)w * h);
        for (size_t i = 0; i < l.size(); ++i) {
            l[i] = (next() & 0x00FFFFFFu) | (uint32_t)(i * 11 % 256) << 24;
            f[i] = next();
        }
        std::vector<uint32_t> want = f;
        const int x0 = w > 2 ? 1 : 0;
        for (int y = 1; y < h; ++y)
            for (int x = x0; x < w; ++x) want[(size_t)y * w + x] = reference_blend(l[(size_t)y * w + x], f[(size_t)y * w + x]);
        const PresentLayer layer{l.data(), nullptr, w, h, 1, 1, x0, 1, w, h};
        psp_present_layer_blend(&layer, f.data());
        int wrong = 0;
        for (size_t i = 0; i < f.size(); ++i) wrong += f[i] != want[i];
        EXPECT_EQ(wrong, 0) << "width " << w;
    }
}

// ---- sharp scaling factor --------------------------------------------------------

TEST(PresentScale, FactorOfTheIntermediateTexture) {
    struct Case {
        int ow, oh, w, h, k;
    };
    static const Case kCases[] = {
        {960, 544, 480, 272, 0},  // whole multiple: straight copy, integer scale
        {480, 272, 480, 272, 0},  {1280, 720, 480, 272, 3}, // 1440 x 816 intermediate
        {500, 300, 480, 272, 2},  {700, 272, 480, 272, 1},  // below 2 stays 1
        {0, 0, 480, 272, 0},      {-1, 544, 480, 272, 0},   {1920, 1080, 240, 136, 8},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(psp_present_sharp_factor(c.ow, c.oh, c.w, c.h), c.k) << c.ow << "x" << c.oh;
}

// ---- overlay hooks ---------------------------------------------------------------

int g_draw_calls = 0;
int fill_red(uint32_t* px, int w, int h) {
    ++g_draw_calls;
    for (int i = 0; i < w * h; ++i) px[i] = rgba(255, 0, 0);
    return 1;
}
uint64_t gen_five() { return 5; }

TEST(PresentHooks, ApplyAndGenerationFollowTheHooks) {
    std::vector<uint32_t> px(6, rgba(1, 1, 1));
    EXPECT_EQ(psp_window_overlay_apply(px.data(), 3, 2), 0);
    EXPECT_EQ(px[0], rgba(1, 1, 1));
    EXPECT_EQ(psp_window_overlay_gen(), 0u);
    psp_window_set_overlay(fill_red);
    psp_window_set_overlay_gen(gen_five);
    EXPECT_EQ(psp_window_overlay_apply(px.data(), 3, 2), 1);
    EXPECT_EQ(px[5], rgba(255, 0, 0));
    EXPECT_EQ(psp_window_overlay_gen(), 5u);
    EXPECT_EQ(psp_window_overlay_apply(nullptr, 3, 2), 0);
    psp_window_set_overlay(nullptr);
    psp_window_set_overlay_gen(nullptr);
    EXPECT_EQ(psp_window_overlay_apply(px.data(), 3, 2), 0);
    EXPECT_EQ(psp_window_overlay_gen(), 0u);
    EXPECT_EQ(psp_window_overlay_needs_frame(), 0);
    EXPECT_EQ(psp_window_overlay_rects(nullptr, 0), 0);
}

// ---- the thread in a real window -------------------------------------------------

using namespace fake_display;

using block_grid::block_colour;
using block_grid::block_picture;

// What the probe read back after the last present.
struct Seen {
    std::mutex m;
    uint32_t seq = 0;
    int w = 0, h = 0;
    std::vector<uint32_t> px;
};
Seen g_seen;
void read_back(SDL_Renderer* renderer, uint32_t seq) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    std::vector<uint32_t> px((size_t)w * h);
    // The logical size would clip the read to the picture; read the window.
    int lw = 0, lh = 0;
    SDL_RenderGetLogicalSize(renderer, &lw, &lh);
    SDL_RenderSetLogicalSize(renderer, 0, 0);
    const int ok = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, px.data(), w * 4);
    SDL_RenderSetLogicalSize(renderer, lw, lh);
    if (ok != 0) return;
    std::lock_guard<std::mutex> lock(g_seen.m);
    g_seen.seq = seq;
    g_seen.w = w;
    g_seen.h = h;
    g_seen.px.swap(px);
}

class PresentWindow : public ::testing::Test {
protected:
    XvfbServer& x_ = XvfbServer::shared();
    SDL_Window* window_ = nullptr;
    SDL_Thread* thread_ = nullptr;

    void SetUp() override {
        ASSERT_TRUE(x_.ok()) << "Xvfb did not start";
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("QUORVANTIL_VSYNC", "0", 1);
        kit::setup();
        psp_hle_init();
        psp_display_init();
        psp_render_use(&kFakeBackend);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    void start(int w, int h) {
        window_ = SDL_CreateWindow("present", 0, 0, w, h, SDL_WINDOW_SHOWN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        g_win = window_;
        psp_present_set_probe(read_back);
        {
            std::lock_guard<std::mutex> lock(g_seen.m);
            g_seen.seq = 0;
            g_seen.w = g_seen.h = 0;
            g_seen.px.clear();
        }
        // What the window thread sets before it starts the present thread.
        g_closed.store(0);
        g_present_state.store(0);
        g_dirty.store(1);
        // An SDL thread, as the window thread starts it: SDL frees its
        // per-thread state when the thread ends.
        thread_ = SDL_CreateThread(psp_present_thread, "psp_present", nullptr);
        ASSERT_NE(thread_, nullptr) << SDL_GetError();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (g_present_state.load() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(g_present_state.load(), 1);
        // The first pass redraws the empty snapshot (the redraw flag starts set).
        while (std::chrono::steady_clock::now() < until) {
            {
                std::lock_guard<std::mutex> lock(g_seen.m);
                if (!g_seen.px.empty()) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        flip(); // names the frame buffer; the next flip publishes
    }
    void TearDown() override {
        g_closed.store(1);
        psp_display_wake();
        if (thread_) SDL_WaitThread(thread_, nullptr);
        psp_present_set_probe(nullptr);
        psp_window_set_overlay(nullptr);
        psp_window_set_overlay_gen(nullptr);
        if (window_) SDL_DestroyWindow(window_);
        // SDL stays up, as in the program: shutting video down unloads the
        // X libraries with their memory still in use.
    }
    // Publishes the picture and waits until a present showed it.
    bool show(const std::vector<uint32_t>& px, int w, int h) {
        g_fake.w = w;
        g_fake.h = h;
        g_fake.px = px;
        return publish();
    }
    // Flips and waits until a present showed the published frame.
    bool publish() {
        flip();
        const uint32_t seq = psp_display_seq();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            {
                std::lock_guard<std::mutex> lock(g_seen.m);
                if (g_seen.seq == seq && !g_seen.px.empty()) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    uint32_t seen_at(int x, int y) {
        std::lock_guard<std::mutex> lock(g_seen.m);
        return g_seen.px[(size_t)y * g_seen.w + x];
    }
};

// The software renderer's own picture: blocks drawn as sprites into guest
// video memory, which the flip publishes (the software back-end has no
// read-back of its own), shown at twice its size.
TEST_F(PresentWindow, SoftwareRendererFrameFillsTheWindow) {
    start(960, 544);
    psp_render_use(&psp_render_software);
    block_grid::draw_blocks(psp_render_software);
    ASSERT_TRUE(publish());
    const std::vector<uint32_t> pic = block_picture(480, 272);
    std::lock_guard<std::mutex> lock(g_seen.m);
    ASSERT_EQ(g_seen.w, 960);
    ASSERT_EQ(g_seen.h, 544);
    int wrong = 0;
    for (int y = 0; y < 544; ++y)
        for (int x = 0; x < 960; ++x) wrong += g_seen.px[(size_t)y * 960 + x] != pic[(size_t)(y / 2) * 480 + x / 2];
    EXPECT_EQ(wrong, 0);
}

struct ShowCase {
    int frame_w, frame_h, win_w, win_h;
    int bar; // black columns on each side
};
class PresentShows : public PresentWindow, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(PresentShows, PublishedFrameFillsTheWindowScaled) {
    const ShowCase c = GetParam();
    start(c.win_w, c.win_h);
    const std::vector<uint32_t> pic = block_picture(c.frame_w, c.frame_h);
    ASSERT_TRUE(show(pic, c.frame_w, c.frame_h));
    EXPECT_EQ(psp_present_out_w, c.win_w);
    EXPECT_EQ(psp_present_out_h, c.win_h);
    std::lock_guard<std::mutex> lock(g_seen.m);
    ASSERT_EQ(g_seen.w, c.win_w);
    ASSERT_EQ(g_seen.h, c.win_h);
    if (c.bar == 0 && c.win_w % c.frame_w == 0 && c.win_h % c.frame_h == 0) {
        // Whole-number scale with nearest sampling: every pixel exact.
        const int s = c.win_w / c.frame_w;
        int wrong = 0;
        for (int y = 0; y < c.win_h; ++y)
            for (int x = 0; x < c.win_w; ++x)
                wrong += g_seen.px[(size_t)y * c.win_w + x] != pic[(size_t)(y / s) * c.frame_w + x / s];
        EXPECT_EQ(wrong, 0);
        return;
    }
    // Letterboxed and filtered: bars are black, block centres keep their colour.
    for (int y = 0; y < c.win_h; y += 37)
        for (int x = 0; x < c.bar; ++x) {
            EXPECT_EQ(g_seen.px[(size_t)y * c.win_w + x], rgba(0, 0, 0)) << x << "," << y;
            EXPECT_EQ(g_seen.px[(size_t)y * c.win_w + c.win_w - 1 - x], rgba(0, 0, 0));
        }
    const double scale = (double)(c.win_w - 2 * c.bar) / 8;
    for (int by = 0; by < 8; ++by)
        for (int bx = 0; bx < 8; ++bx) {
            const int x = c.bar + (int)((bx + 0.5) * scale);
            const int y = (int)((by + 0.5) * c.win_h / 8);
            EXPECT_EQ(g_seen.px[(size_t)y * c.win_w + x], block_colour(bx, by)) << bx << "," << by;
        }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PresentShows,
                         ::testing::Values(ShowCase{480, 272, 960, 544, 0}, ShowCase{480, 272, 1280, 720, 5},
                                           ShowCase{240, 136, 960, 544, 0}));

// Half-covered grey over columns 100..199 of rows 50..99, opaque green at
// (300, 200); the picture depends only on the generation.
std::atomic<int> g_menu_draws{0};
std::atomic<uint64_t> g_menu_gen{1};
int draw_menu(uint32_t* px, int w, int) {
    g_menu_draws.fetch_add(1);
    for (int y = 50; y < 100; ++y)
        for (int x = 100; x < 200; ++x) {
            uint32_t& p = px[(size_t)y * w + x];
            uint32_t out = 0xFF000000u;
            for (int c = 0; c < 3; ++c) out |= (64 + ((p >> (8 * c)) & 0xFF) * 127 / 255) << (8 * c);
            p = out;
        }
    px[(size_t)200 * w + 300] = rgba(0, 255, 0);
    return 1;
}
uint64_t menu_gen() { return g_menu_gen.load(); }

TEST_F(PresentWindow, OverlayLayerIsDrawnOncePerGenerationAndShotToFile) {
    TempDir dir;
    const std::string shot = (dir / "ov").string();
    setenv("QUORVANTIL_OVERLAY_SHOT", shot.c_str(), 1);
    psp_window_set_overlay(draw_menu);
    psp_window_set_overlay_gen(menu_gen);
    start(960, 544);
    const uint32_t f = rgba(100, 200, 10);
    std::vector<uint32_t> pic(PSP_DISPLAY_PIXELS, f);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(show(pic, PSP_DISPLAY_WIDTH, PSP_DISPLAY_HEIGHT));
    // Two planes, plus one direct draw for the self-check on every composed
    // frame: the start-up redraw and the three shown.
    EXPECT_EQ(g_menu_draws.load(), 2 + 4);
    const uint32_t grey = rgba(64 + 50, 64 + 100, 64 + 5); // 64 + round(F * 127 / 255)
    EXPECT_EQ(seen_at(2 * 150, 2 * 75), grey);
    EXPECT_EQ(seen_at(2 * 300 + 1, 2 * 200 + 1), rgba(0, 255, 0));
    EXPECT_EQ(seen_at(2 * 50, 2 * 75), f);

    g_menu_gen.store(2);
    ASSERT_TRUE(show(pic, PSP_DISPLAY_WIDTH, PSP_DISPLAY_HEIGHT));
    EXPECT_EQ(g_menu_draws.load(), 6 + 2 + 1);

    std::ifstream in(shot, std::ios::binary);
    const std::string ppm((std::istreambuf_iterator<char>(in)), {});
    const std::string header = "P6\n480 272\n255\n";
    ASSERT_EQ(ppm.size(), header.size() + 3u * PSP_DISPLAY_PIXELS);
    EXPECT_EQ(ppm.compare(0, header.size(), header), 0);
    // The single shot is of the first composed frame: the empty start-up
    // snapshot (black) under the menu.
    const size_t grey_at = header.size() + 3u * (75 * PSP_DISPLAY_WIDTH + 150);
    const size_t green_at = header.size() + 3u * (200 * PSP_DISPLAY_WIDTH + 300);
    EXPECT_EQ(ppm.substr(grey_at, 3), std::string(3, '\x40'));
    EXPECT_EQ(ppm.substr(green_at, 3), std::string("\x00\xFF\x00", 3));
}

int menu_closed(uint32_t*, int, int) { return 0; }
std::atomic<int> g_presents{0};
void count_presents(SDL_Renderer* renderer, uint32_t seq) {
    g_presents.fetch_add(1);
    read_back(renderer, seq);
}

TEST_F(PresentWindow, ClosedMenuLeavesTheFrameAndAnOversizedFrameIsPassedOver) {
    psp_window_set_overlay(menu_closed);
    start(960, 544);
    psp_present_set_probe(count_presents);
    const std::vector<uint32_t> pic = block_picture(PSP_DISPLAY_WIDTH, PSP_DISPLAY_HEIGHT);
    ASSERT_TRUE(show(pic, PSP_DISPLAY_WIDTH, PSP_DISPLAY_HEIGHT));
    EXPECT_EQ(seen_at(2 * 100, 2 * 100), pic[100 * PSP_DISPLAY_WIDTH + 100]);

    // Larger than any buffer of the thread: nothing to show, and nothing to
    // present again and again either.
    g_fake.w = 4096;
    g_fake.h = 2048;
    g_fake.px.assign((size_t)g_fake.w * g_fake.h, rgba(1, 2, 3));
    const int before = g_presents.load();
    flip();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(g_presents.load(), before);
    ASSERT_TRUE(show(pic, PSP_DISPLAY_WIDTH, PSP_DISPLAY_HEIGHT));
    EXPECT_EQ(seen_at(2 * 479, 2 * 271), pic[271 * PSP_DISPLAY_WIDTH + 479]);
}

} // namespace
