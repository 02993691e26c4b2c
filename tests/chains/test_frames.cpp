// The frames the start-up chain shows: every frame the display publishes,
// drawn by the software renderer, the same frames on a second run, and the
// same frames through the Vulkan renderer.
//
// The start-up scene's dialogs are the firmware's and draw nothing into the
// frame buffer, and the screen fader's cover is black over the frame loop's
// black clear (only its alpha shows, in the 5551 frame buffer's alpha bit),
// so the only picture of the start-up is the notice panel: the menu hub
// requests it on entering and closes it at its hand-over, a few frames
// later. Its pictures are the sizes the chain's part table gives, textured
// with the white default texel, at the places the panel puts them.
//
// The menu hub's page of the demo game, reached in-process, shows its
// picture's texels through either renderer, and under the screen fader's
// cover each fade level as the GE blends it over the picture.
#include "chains/chain_kit.h"
#include "chains/demo_game.h"
#include "chains/frame_runs.h"
#include "chains/module_tables.h"
#include "chains/start_up.h"

#include "graphics/render.h"
#include "guest/shell/exports.h"
#include "host_files.h"
#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kW = PSP_DISPLAY_WIDTH;
constexpr size_t kPixels = PSP_DISPLAY_PIXELS;

bool in_menu_hub() {
    return psp_read32(shell::globals::CURRENT_SCENE) != 0 && psp_read32(shell::globals::CURRENT_SCENE_ID) == 7;
}

// What a chain's child hands back: every frame, and the pixels of the first
// frame of each picture (by hash).
using StartUpRun = chain::FrameRun;

// The start-up on an empty memory stick to the menu hub and `after` frames
// on, with the given renderer.
StartUpRun run_start_up(const char* renderer, uint64_t after = 30) {
    chain::ChainHost host;
    chain::plant_start_up(host);
    host.renderer(renderer);
    std::set<uint64_t> seen;
    host.keep_pixels([seen](size_t, const chain::Frame& f) mutable { return seen.insert(f.hash).second; });
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(host.run_until(900, in_menu_hub));
        host.run_frames(psp_display_vblanks() + after);
        EXPECT_STREQ(psp_render_current()->name, renderer);
        chain::save_frames(host);
        host.expect_no_faults();
    });
    return chain::load_frames(host);
}

// The frames of both runs up to the last vertical blank both reached: the
// host thread stops a run only between its yields, which may span several
// vertical blanks.
std::vector<chain::Frame> up_to(const std::vector<chain::Frame>& frames, uint64_t vblank) {
    return chain::frames_before(frames, vblank + 1);
}

uint64_t common_end(const StartUpRun& a, const StartUpRun& b) {
    if (a.frames.empty() || b.frames.empty()) return 0;
    return std::min(a.frames.back().vblank, b.frames.back().vblank);
}

bool lit(const std::vector<uint32_t>& px, int x, int y) { return (px[(size_t)y * kW + x] & 0x00FFFFFF) != 0; }

// A 5:6:5 texel widened to 8 bits a channel (a 5-bit field x to
// x << 3 | x >> 2, the 6-bit one to x << 2 | x >> 4), opaque.
uint32_t expand_565(uint16_t t) {
    const uint32_t r = t & 31, g = t >> 5 & 63, b = t >> 11 & 31;
    return (r << 3 | r >> 2) | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2) << 16 | 0xFF000000u;
}

// The first frames of the run that are not black: the notice panel's.
std::vector<const std::vector<uint32_t>*> panel_frames(const StartUpRun& run) {
    std::vector<const std::vector<uint32_t>*> out;
    for (const auto& [vblank, px] : run.pixels)
        if (std::any_of(px.begin(), px.end(), [](uint32_t p) { return (p & 0x00FFFFFF) != 0; })) out.push_back(&px);
    return out;
}

// Every frame from the first flip on is published once, in order; the
// start-up is black until the hub's notice panel shows: its bands at the
// top (0, 0), the rule at y 64 and the bottom band at y 240, figure 0 at
// (232, 102) in the frame of the build and, in the next frame, 4 rows
// higher (bob value -9, halved toward zero), with the captions from y 122
// up by as much.
TEST(ShownFrames, TheStartUpDrawsTheNoticePanelThroughTheSoftwareRenderer) {
    const StartUpRun run = run_start_up("software");
    ASSERT_GT(run.frames.size(), 40u);
    EXPECT_EQ(run.frames.front().vblank, 1u);
    for (size_t i = 1; i < run.frames.size(); ++i)
        ASSERT_EQ(run.frames[i].vblank, run.frames[i - 1].vblank + 1) << "frame " << i;
    ASSERT_TRUE(run.pixels.count(1));
    const std::vector<uint32_t>& first = run.pixels.at(1);
    EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](uint32_t p) { return (p & 0x00FFFFFF) == 0; }));

    const std::vector<const std::vector<uint32_t>*> panel = panel_frames(run);
    ASSERT_GE(panel.size(), 2u) << "the panel's build frame and the frame after it";
    struct Spot {
        int x, y;
        bool build, next; // lit in the build frame, in the next frame
    };
    const Spot spots[] = {
        {240, 12, true, true},   {240, 30, false, false}, // top band, 24 rows
        {240, 64, true, true},   {240, 67, false, false}, // the rule
        {240, 250, true, true},  {240, 238, false, false}, // bottom band
        {250, 100, false, true}, {250, 104, true, true}, // figure 0's top edge
        {250, 140, true, false}, // ... and its bottom edge
        {280, 120, false, true}, {280, 134, true, false}, // caption 3
        {400, 200, true, true}, // the icon frames
    };
    for (const Spot& s : spots) {
        EXPECT_EQ(lit(*panel[0], s.x, s.y), s.build) << "build frame at " << s.x << "," << s.y;
        EXPECT_EQ(lit(*panel[1], s.x, s.y), s.next) << "next frame at " << s.x << "," << s.y;
    }
    // Their colour: every picture takes the default texel under the
    // sprite's colour (white from its reset, which the panel keeps), so a
    // pixel the panel drew is the texel as the frame buffer shows it, its
    // alpha bit set (the texel is opaque); all else is the clear's black.
    // The three bands span the screen: each of their rows is that white.
    const uint32_t ink = chain::as_shown(expand_565(chain::kDefaultTexel)) | 0xFF000000u;
    ASSERT_EQ(ink, 0xFFFFFFFFu);
    for (int k = 0; k < 2; ++k) {
        const std::vector<uint32_t>& px = *panel[k];
        const size_t other = (size_t)std::count_if(px.begin(), px.end(), [ink](uint32_t p) { return p != 0 && p != ink; });
        EXPECT_EQ(other, 0u) << "pixels of neither the panel's colour nor black, in panel frame " << k;
        struct Band {
            int from, rows;
        };
        std::vector<int> not_white;
        for (const Band& b : {Band{0, 24}, Band{64, 2}, Band{240, 32}})
            for (int y = b.from; y < b.from + b.rows; ++y)
                if (std::count(px.begin() + (size_t)y * kW, px.begin() + (size_t)(y + 1) * kW, ink) != kW)
                    not_white.push_back(y);
        EXPECT_TRUE(not_white.empty()) << not_white.size() << " band rows not all white in panel frame " << k
                                       << ", the first " << not_white.front();
    }
    // After the hand-over the panel is gone and the screen is black again.
    const chain::Frame& last = run.frames.back();
    EXPECT_EQ(last.hash, run.frames.front().hash);
}

// The cover's alpha in each frame of a fade from alpha `from` to `to` over
// `frames` updates (the fader's rules): the k-th update shows the level
// from x 1024 + (k - 1) x step, step = (to - from) x 1024 / frames
// truncated toward zero, alpha = level / 1024 rounded down; a fade-in frees
// its cover in its last update, before that frame is drawn (-1: no cover).
std::vector<int> fade_alphas(int from, int to, uint32_t frames) {
    const int32_t step = (to - from) * 1024 / (int32_t)frames;
    std::vector<int> out;
    for (uint32_t k = 1; k <= frames; ++k) out.push_back((from * 1024 + (int32_t)(k - 1) * step) / 1024);
    if (to == 0) out.back() = -1;
    return out;
}

// The main function's fade-in and the hub's, at its hand-over, both of
// preset 0: the frame buffer's alpha bit is set over the whole screen, its
// colour black, in the frames whose cover alpha is 128 or more (6 of the
// planted 12: 255, 233, 212, 191, 170, 148, then 127). The hub's
// fade begins in the frame after the panel's last.
TEST(ShownFrames, TheFadeInsCoverTheScreenWithAlphaForTheFramesOfPreset0) {
    const std::vector<int> alphas = fade_alphas(255, 0, chain::kFadeFrames[0]);
    const uint64_t opaque = (uint64_t)std::count_if(alphas.begin(), alphas.end(), [](int a) { return a >= 128; });
    const StartUpRun run = run_start_up("software");
    struct Stretch {
        uint64_t hash, from, frames;
    };
    std::vector<Stretch> stretches;
    for (const chain::Frame& f : run.frames) {
        if (stretches.empty() || stretches.back().hash != f.hash) stretches.push_back({f.hash, f.vblank, 0});
        ++stretches.back().frames;
    }
    // The pixels of each picture, kept at its first frame.
    std::map<uint64_t, const std::vector<uint32_t>*> picture;
    for (const chain::Frame& f : run.frames)
        if (run.pixels.count(f.vblank)) picture[f.hash] = &run.pixels.at(f.vblank);
    std::vector<Stretch> covered;
    uint64_t panel_end = 0;
    for (const Stretch& s : stretches) {
        ASSERT_TRUE(picture.count(s.hash)) << "vertical blank " << s.from;
        const std::vector<uint32_t>& px = *picture.at(s.hash);
        if (std::all_of(px.begin(), px.end(), [](uint32_t p) { return p == 0xFF000000u; })) covered.push_back(s);
        if (std::any_of(px.begin(), px.end(), [](uint32_t p) { return (p & 0x00FFFFFF) != 0; }))
            panel_end = s.from + s.frames;
    }
    ASSERT_EQ(covered.size(), 2u);
    EXPECT_EQ(covered[0].frames, opaque);
    EXPECT_EQ(covered[1].frames, opaque);
    EXPECT_LT(covered[0].from, panel_end);
    EXPECT_EQ(covered[1].from, panel_end);
}

// Two runs of the same chain in two processes show the same frames, the
// notice panel's among them.
TEST(ShownFrames, TheStartUpShowsTheSameFramesOnEveryRun) {
    const StartUpRun a = run_start_up("software"), b = run_start_up("software");
    const uint64_t end = common_end(a, b);
    ASSERT_GT(end, 50u);
    const std::vector<chain::Frame> fa = up_to(a.frames, end), fb = up_to(b.frames, end);
    EXPECT_EQ(chain::frames_text(fa), chain::frames_text(fb));
    std::set<uint64_t> hashes;
    for (const chain::Frame& f : fa) hashes.insert(f.hash);
    EXPECT_GE(hashes.size(), 3u) << "black and at least two panel frames";
}

// The Vulkan renderer (off-screen, its frames written back to guest memory)
// gives every frame byte for byte as the software renderer does, and leaves
// the same depth buffer.
TEST(ShownFrames, TheVulkanRendererShowsTheSoftwareRenderersFrames) {
    if (!chain::vulkan_available()) GTEST_SKIP() << "no Vulkan device can be set up here";
    const StartUpRun soft = run_start_up("software"), vk = run_start_up("vulkan");
    const uint64_t end = common_end(soft, vk);
    ASSERT_GT(end, 50u);
    const std::vector<chain::Frame> fs = up_to(soft.frames, end), fv = up_to(vk.frames, end);
    ASSERT_EQ(fs.size(), fv.size());
    for (size_t i = 0; i < fs.size(); ++i) {
        ASSERT_EQ(fv[i].vblank, fs[i].vblank) << "frame " << i;
        EXPECT_EQ(fv[i].depth, fs[i].depth) << "the depth buffer at vertical blank " << fs[i].vblank;
        if (fv[i].hash == fs[i].hash) continue;
        // The first pixel that differs, when both runs kept the frame.
        const auto s = soft.pixels.find(fs[i].vblank), v = vk.pixels.find(fv[i].vblank);
        std::string where = "(pixels not kept)";
        if (s != soft.pixels.end() && v != vk.pixels.end()) {
            const auto diff = std::mismatch(s->second.begin(), s->second.end(), v->second.begin());
            const size_t at = (size_t)(diff.first - s->second.begin());
            char text[96];
            std::snprintf(text, sizeof text, "at (%zu, %zu): software 0x%08X, Vulkan 0x%08X", at % kW, at / kW,
                          *diff.first, *diff.second);
            where = text;
        }
        ADD_FAILURE() << "frame of vertical blank " << fs[i].vblank << " differs " << where;
    }
    EXPECT_GE(panel_frames(vk).size(), 2u) << "the Vulkan run drew the notice panel";
}

// The demo game from the module entry to the menu hub's page in-process,
// with the given renderer: the frames of vertical blanks 230 and on are
// kept, and the page must be on screen in the last of them (by vertical
// blank 240, as the program's own run shows it).
void expect_hubs_page(const char* renderer) {
    chain::ChainHost host;
    chain::plant_demo_game(host);
    host.renderer(renderer);
    host.keep_pixels([](size_t, const chain::Frame& f) { return f.vblank >= 230; });
    host.in_child([&] {
        host.start();
        host.run_frames(240);
        EXPECT_STREQ(psp_render_current()->name, renderer);
        chain::save_frames(host);
        host.expect_no_faults();
    });
    const chain::FrameRun run = chain::load_frames(host);
    ASSERT_FALSE(run.pixels.empty());
    const std::vector<uint32_t>& px = run.pixels.rbegin()->second;
    chain::expect_demo_page([&px](uint32_t x, uint32_t y) { return px[(size_t)y * kW + x] & 0x00FFFFFF; });
}

TEST(ShownFrames, TheHubsPageShowsItsTexelsThroughTheSoftwareRenderer) { expect_hubs_page("software"); }

TEST(ShownFrames, TheHubsPageShowsItsTexelsThroughTheVulkanRenderer) {
    if (!chain::vulkan_available()) GTEST_SKIP() << "no Vulkan device can be set up here";
    expect_hubs_page("vulkan");
}

// The fades the hub's page script runs once the page has settled, each
// through command 19 (opcode 24: the command table runs command i at
// opcode i + 5) and then command 20 (opcode 25), which waits while the fade
// runs: the mode (0 fade in, 1 fade out, both with colour 0) and the preset.
// Fades out and in take turns, each with a preset of its own.
struct PageFade {
    int16_t mode;
    int16_t preset;
};
constexpr PageFade kPageFades[] = {{1, 1}, {0, 2}, {1, 3}, {0, 4}, {1, 5}, {0, 6}, {1, 7}, {0, 0}};
constexpr uint16_t kFadeOp = 24, kWaitFadeOp = 25, kYieldOp = 23;
// Script global 201 counts the frames before the first fade; no code of the
// chain uses it.
constexpr uint8_t kFrameCount = 201;
constexpr int16_t kSettle = 50;

void page_fades(chain::Script& s) {
    s.set_global(kFrameCount, 0);
    const uint32_t wait = s.here();
    s.add_to_global(kFrameCount, 1).op(kYieldOp).jump_if_global(kFrameCount, 9, kSettle, (uint16_t)wait);
    // Mode at +8, the preset as a 32-bit word at +12.
    for (const PageFade& f : kPageFades) s.op(kFadeOp, {f.mode, 0, f.preset, 0}).op(kWaitFadeOp);
}

uint32_t widen5(uint32_t v) { return v << 3 | v >> 2; }

// The pixel shown where the page shows `page` (R, G, B bytes, red lowest),
// under a cover of `alpha`: the cover is black with that alpha, blended
// with source alpha and one minus source alpha over the 16-bit frame
// buffer: each channel of the buffer (its five bits widened, d) becomes
// ((255 - alpha) x d + 127) / 255 (the black source adds nothing), kept to
// its top five bits and widened again by the display; the buffer's alpha
// bit takes the fragment's alpha, set from 128 on.
uint32_t under_cover(uint32_t page, int alpha) {
    uint32_t out = alpha >= 128 ? 0xFF000000u : 0;
    for (int c = 0; c < 3; ++c) {
        const uint32_t d = page >> (8 * c) & 0xFF;
        out |= widen5(((255 - (uint32_t)alpha) * d + 127) / 255 >> 3) << (8 * c);
    }
    return out;
}

// The frames of the hub's page as its script fades it out and in: from
// the frame in which the first fade starts, each frame shows the cover of
// the fade's alphas by the fader's rules, each fade lasting exactly the
// frames of its own preset; a script that waits for a fade goes on in the
// frame in which the fade's bit is first seen clear, the frame after its
// last update, and starts the next fade there. After the last fade-in the
// page shows again. Every pixel of each frame is checked but the column and
// the row where two quarters meet (the texture filter's blend). The
// software renderer draws these frames: the Vulkan one blends within a
// frame over its 32-bit target, where the page's lit channels are still
// the texels' 248 rather than the 16-bit buffer's 255, and shows the
// covered page one step of five bits darker.
TEST(ShownFrames, TheHubsPageFadesOutAndInByEachPresetsFramesAndLevels) {
    std::vector<int> alphas;
    for (const PageFade& f : kPageFades) {
        const bool out = f.mode == 1;
        const std::vector<int> one = fade_alphas(out ? 0 : 255, out ? 255 : 0, chain::kFadeFrames[f.preset]);
        alphas.insert(alphas.end(), one.begin(), one.end());
    }
    // A cover of alpha 0 is not drawn: the sprite draws nothing of a colour
    // whose alpha byte is 0.
    for (int& a : alphas)
        if (a == 0) a = -1;
    // The first wrong pixel of a frame under a cover of `alpha` (-1: the
    // page as it is, its colour only), or "" when all are right.
    const auto wrong = [&](const std::vector<uint32_t>& px, int alpha) -> std::string {
        if (px.size() != kPixels) return "not kept";
        for (uint32_t y = 0; y < 272; ++y)
            for (uint32_t x = 0; x < 480; ++x) {
                uint32_t page = 0;
                if (!chain::demo_page_pixel(x, y, &page)) continue;
                const uint32_t got = px[(size_t)y * kW + x];
                const uint32_t want = alpha < 0 ? page : under_cover(page, alpha);
                if ((alpha < 0 ? got & 0x00FFFFFF : got) != want) {
                    char text[96];
                    std::snprintf(text, sizeof text, "at (%u, %u): 0x%08X, not 0x%08X", x, y, got, want);
                    return text;
                }
            }
        return "";
    };
    chain::ChainHost host;
    chain::plant_demo_game(host, page_fades);
    // The page's layout fades in by itself first and has settled well
    // before the script's wait ends; the frames are checked in the child,
    // where they are.
    constexpr uint64_t kFrom = 60;
    host.keep_pixels([](size_t, const chain::Frame& f) { return f.vblank >= kFrom; });
    host.in_child([&] {
        host.start();
        host.run_frames(100 + kSettle + alphas.size() + 20);
        host.expect_no_faults();
        const std::vector<chain::Frame> frames = host.frames();
        size_t at = 0;
        while (at < frames.size() && frames[at].vblank < kFrom) ++at;
        // The settled page, then the first frame that is not: the second
        // of the first fade-out.
        while (at < frames.size() && !wrong(host.pixels(at), -1).empty()) ++at;
        const size_t settled = at;
        while (at < frames.size() && wrong(host.pixels(at), -1).empty()) ++at;
        ASSERT_GE(at, settled + 2) << "the page settles before the first fade";
        const size_t start = at - 1;
        ASSERT_LE(start + alphas.size() + 10, frames.size());
        for (size_t i = 0; i < alphas.size() + 10; ++i) {
            const int alpha = i < alphas.size() ? alphas[i] : -1;
            const std::string w = wrong(host.pixels(start + i), alpha);
            EXPECT_TRUE(w.empty()) << "frame " << i << " of the fades (vertical blank " << frames[start + i].vblank
                                   << "), cover alpha " << alpha << ": " << w;
        }
    });
}

} // namespace
