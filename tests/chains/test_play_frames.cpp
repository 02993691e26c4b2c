// The play's frames: the gameplay scene with notes falling and hit on
// time, their hits' effects and the play's texts, drawn by the software
// renderer; the same frames on a second run and through the Vulkan
// renderer.
#include "chains/chain_kit.h"
#include "chains/frame_runs.h"
#include "chains/play_frames.h"
#include "chains/play_notes.h"
#include "chains/play_scene.h"
#include "chains/play_setup.h"

#include "graphics/render.h"
#include "host_files.h"
#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kW = PSP_DISPLAY_WIDTH;
constexpr size_t kPixels = PSP_DISPLAY_PIXELS;
constexpr uint32_t kNotes = 12;
// The frames whose pixels a run keeps, for the report of a frame that
// differs: one in 25, a handful of the stretch.
constexpr uint64_t kKeepEvery = 25;

// What a run's child hands back: every frame, the play's stretch from the
// first frame that shows the song playing to the one after the last note's
// late window, and the pixels of the kept frames.
struct PlayRun : chain::FrameRun {
    uint64_t from = 0, to = 0;
};

// Each note's fall: the x of its column's anchor, the speed factor of the speed table's row of the
// play's speed setting, the fade zone row of its appearance option, and
// the note shown from the first frame it is no longer above the row's hide
// bound less the frame's scroll step (under 16 pixels a frame here).
void check_note_falls(const chain::PlayWatch& watch) {
    const uint32_t context = psp_read32(0x199230);
    // The set-up's speed (its row 0's initial value, plus one) and its
    // appearance option (row 2's), no extra fade zone flags.
    const int16_t speed = (int16_t)psp_read16(context + 242);
    const uint8_t option = psp_read8(context + 245);
    ASSERT_EQ(speed, (int16_t)(chain::kPlaySetupInitial[0] + 1));
    ASSERT_EQ(option, chain::kPlaySetupInitial[2]);
    ASSERT_EQ(psp_read32(context + 1376), 0u);
    // Options 1, 2 and 3 take zone rows 1, 2 and 3, any other its own.
    const uint8_t zone = option;
    ASSERT_EQ(watch.notes().size(), kNotes);
    for (const chain::WatchedNote& n : watch.notes()) {
        SCOPED_TRACE("the note due at " + std::to_string(n.due));
        EXPECT_EQ(n.x, chain::frames_column_x(n.column)) << "the x of its column's anchor";
        EXPECT_EQ(n.speed, chain::speed_factor((uint32_t)(speed % 12)));
        EXPECT_EQ(n.zone, zone);
        const int16_t hide = chain::kFadeZones[zone].hide;
        EXPECT_TRUE(n.shown);
        EXPECT_LT(n.last_hidden_y, hide) << "hidden below the hide bound";
        EXPECT_GE(n.shown_y, hide - 16) << "shown from the hide bound";
    }
}

// The lane-group effect of each column group, which the hits of its
// columns started with their level, 4: every note is hit at grade 4, which
// also fills the gauge, and with a full gauge side 0 takes its alternative
// look. So the group's code is 4 | 0x20 and its element that of level 4
// for the play's parameter row r in the alternative table, the s16 at
// 0xED4DE + 10 r + 2 (4 - 1).
void check_lane_effects() {
    const uint32_t context = psp_read32(0x199230), lanes = psp_read32(0x1992E4);
    const uint32_t record = context + 736, row = psp_read32(context + 204);
    ASSERT_EQ(psp_read16(record + 272 + 24), kNotes) << "grade 4 hits";
    ASSERT_EQ(psp_read8(record + 464), 1u) << "side 0's alternative look";
    ASSERT_LT(row, 19u);
    for (uint32_t g = 0; g < 3; ++g) {
        const uint32_t effect = psp_read32(lanes + 128 + 4 * g);
        ASSERT_NE(effect, 0u) << "group " << g;
        EXPECT_EQ(psp_read16(lanes + 120 + 2 * g), 0x24u) << "group " << g;
        EXPECT_EQ((int16_t)psp_read16(effect + 392), chain::theme_element(0x000ED4DE + 10 * row + 2 * 3))
            << "group " << g;
    }
}

// The play from the hub on, every note hit on time, with the given
// renderer; the notes scroll by the guest time a frame takes, which the
// chain keeps steady.
PlayRun run_play(const char* renderer) {
    chain::PlayWatch watch({});
    chain::NoteHits hits(kNotes);
    uint64_t song_from = 0; // the vertical blank of the first frame that shows the song playing
    chain::ChainHost host;
    chain::plant_frames_play(host, kNotes);
    host.renderer(renderer);
    host.steady_guest_time();
    host.each_frame([&](uint64_t vblank) {
        // The watch puts nothing on the pad: the hits' buttons go on after.
        watch.frame();
        hits.frame();
        if (song_from == 0 && chain::gameplay_state() == 4 && chain::play_time_ms() > 0) song_from = vblank;
    });
    host.keep_pixels(
        [&](size_t, const chain::Frame& f) { return song_from != 0 && (f.vblank - song_from) % kKeepEvery == 0; });
    host.in_child([&] {
        ASSERT_TRUE(chain::reach_playing(host));
        const uint32_t after = chain::frames_note_time(kNotes - 1) + 300;
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 600, [after] { return chain::play_time_ms() > after; }));
        EXPECT_EQ(chain::gameplay_state(), 4u);
        EXPECT_STREQ(psp_render_current()->name, renderer);
        // Every note was pressed and judged, none missed.
        const uint32_t record = psp_read32(0x199230) + 736;
        EXPECT_EQ(hits.pressed(), kNotes);
        EXPECT_EQ(psp_read16(record + 436), kNotes) << "notes judged";
        EXPECT_EQ(psp_read16(record + 272 + 18), 0u) << "misses";
        check_note_falls(watch);
        check_lane_effects();
        chain::save_frames(host);
        const std::string stretch = std::to_string(song_from) + " " + std::to_string(psp_display_vblanks());
        write_file(host.folder() / "stretch.txt", stretch);
        host.expect_no_faults();
    });
    PlayRun run;
    static_cast<chain::FrameRun&>(run) = chain::load_frames(host);
    std::istringstream(read_file(host.folder() / "stretch.txt").value_or("0 0")) >> run.from >> run.to;
    return run;
}

// The software run, made once for the tests of the program that use it.
const PlayRun& software_run() {
    static const PlayRun run = run_play("software");
    return run;
}

// The play's frames from the song's first frame on, as many as both runs
// have. The song starts when the stream thread has decoded its first
// frames, which may be a vertical blank earlier or later from run to run
// (the game's threads take their turns as the host schedules them); from
// then on the play's frames follow the song's clock.
std::vector<chain::Frame> stretch(const PlayRun& run, const PlayRun& other) {
    const uint64_t n = std::min(run.to - run.from, other.to - other.from);
    std::vector<chain::Frame> out;
    for (const chain::Frame& f : run.frames)
        if (f.vblank >= run.from && f.vblank < run.from + n) out.push_back(f);
    return out;
}

// The hashes of frames, picture and depth, one frame a line.
std::string hashes(const std::vector<chain::Frame>& frames) {
    std::string text;
    for (const chain::Frame& f : frames) text += std::to_string(f.hash) + " " + std::to_string(f.depth) + "\n";
    return text;
}

// The notes fall in a strip at the right edge of the screen (x 440 on),
// where nothing else shows: every pixel of it in the kept frames of the
// song is black or the notes' colour, every texel of their picture, as the
// 16-bit frame keeps and shows it, its alpha bit set (the texel is opaque).
// A note of column c stands at x 240 + c in the frame, whose parts start
// at x 232, less its pivot (half its 16 pixels): its 16 x 16 pixels start
// at x 464 + c and the screen's edge cuts them at 479. So every row of
// note pixels is one run from 464 + c to 479, and a note's rows follow one
// another 16 at a time, fewer only at the screen's top or bottom.
void expect_notes_in_their_colour(const PlayRun& run) {
    constexpr int kStrip = 440, kFirstColumnX = 464, kRows = (int)(kPixels / kW);
    const uint32_t note = chain::as_shown(chain::kFramesLayerColours[1]) | 0xFF000000u;
    size_t frames = 0, notes = 0;
    for (const auto& [vblank, px] : run.pixels) {
        if (vblank < run.from || vblank >= run.to) continue;
        ++frames;
        SCOPED_TRACE("the frame at " + std::to_string(vblank));
        int from = -1, top = 0; // the open note's first x and first row
        const auto close = [&](int y) {
            if (from >= 0 && top != 0 && y != kRows) EXPECT_EQ(y - top, 16) << "the rows of the note from row " << top;
            notes += from >= 0;
            from = -1;
        };
        for (int y = 0; y < kRows; ++y) {
            int first = -1, count = 0;
            for (int x = kStrip; x < kW; ++x) {
                const uint32_t p = px[(size_t)y * kW + x];
                if ((p & 0x00FFFFFF) == 0) continue;
                ASSERT_EQ(p, note) << "at (" << x << ", " << y << ")";
                if (first < 0) first = x;
                ++count;
            }
            if (first < 0) {
                close(y);
                continue;
            }
            ASSERT_EQ(first + count, kW) << "one run to the edge in row " << y;
            ASSERT_GE(first, kFirstColumnX) << "row " << y;
            ASSERT_LE(first, kFirstColumnX + 8) << "row " << y;
            if (first != from) {
                close(y);
                from = first;
                top = y;
            }
        }
        close(kRows);
    }
    EXPECT_GT(frames, 5u) << "kept frames of the song";
    EXPECT_GT(notes, frames) << "notes shown";
}

// Two runs in two processes show the same frames through the play, and
// the stretch is a moving picture: the notes fall a little every frame, so
// most of its frames differ from the one before (without the notes' and
// effects' pictures the play's texts alone give a handful of pictures);
// the notes show in their picture's colour.
TEST(PlayFrames, ThePlayShowsTheSameMovingFramesOnEveryRun) {
    const PlayRun& a = software_run();
    const PlayRun b = run_play("software");
    ASSERT_GT(a.from, 0u) << "the song played";
    ASSERT_GT(b.from, 0u) << "the song played";
    const std::vector<chain::Frame> fa = stretch(a, b), fb = stretch(b, a);
    ASSERT_GT(fa.size(), 200u);
    EXPECT_EQ(hashes(fa), hashes(fb));
    std::set<uint64_t> pictures;
    for (const chain::Frame& f : fa) pictures.insert(f.hash);
    EXPECT_GE(pictures.size(), fa.size() / 2) << "distinct pictures in " << fa.size() << " frames";
    expect_notes_in_their_colour(a);
}


// The Vulkan renderer (off-screen, its frames written back to guest memory)
// gives every frame of the play byte for byte as the software renderer
// does, and leaves the same depth buffer. The chain's pictures and font
// are opaque: a translucent texel over a drawn pixel would show how each
// renderer rounds a blend (the GE's rule rounds the source and destination
// terms apart, the Vulkan pipeline's fixed blending rounds their sum once),
// one step of a 5-bit channel apart once the frame is written back in 5551.
TEST(PlayFrames, TheVulkanRendererShowsTheSoftwareRenderersFrames) {
    if (!chain::vulkan_available()) GTEST_SKIP() << "no Vulkan device can be set up here";
    const PlayRun& soft = software_run();
    const PlayRun vk = run_play("vulkan");
    ASSERT_GT(vk.from, 0u) << "the song played";
    const std::vector<chain::Frame> fs = stretch(soft, vk), fv = stretch(vk, soft);
    ASSERT_GT(fs.size(), 200u);
    ASSERT_EQ(fs.size(), fv.size());
    // How many frames differ, the first of them, and the first pixel that
    // differs in the first differing frame both runs kept.
    size_t differ = 0, first = fs.size();
    std::string where;
    size_t depth_differ = 0;
    for (size_t i = 0; i < fs.size(); ++i) {
        depth_differ += fv[i].depth != fs[i].depth;
        if (fv[i].hash == fs[i].hash) continue;
        ++differ;
        first = std::min(first, i);
        const auto s = soft.pixels.find(fs[i].vblank), v = vk.pixels.find(fv[i].vblank);
        if (!where.empty() || s == soft.pixels.end() || v == vk.pixels.end()) continue;
        const auto diff = std::mismatch(s->second.begin(), s->second.end(), v->second.begin());
        const size_t at = (size_t)(diff.first - s->second.begin());
        char text[128];
        std::snprintf(text, sizeof text, "; frame %zu at (%zu, %zu): software 0x%08X, Vulkan 0x%08X", i, at % kW,
                      at / kW, *diff.first, *diff.second);
        where = text;
    }
    EXPECT_EQ(differ, 0u) << "frames of the song that differ, of " << fs.size() << ", the first " << first << where;
    EXPECT_EQ(depth_differ, 0u) << "frames of the song whose depth buffer differs, of " << fs.size();
}

} // namespace
