// A play quit mid-way from its exit menu, played again and quit back to
// the menu hub.
#include "chains/chain_kit.h"
#include "chains/play_exit.h"
#include "chains/play_return.h"
#include "chains/play_run.h"
#include "chains/play_scene.h"
#include "chains/play_setup.h"
#include "chains/screens.h"
#include "chains/start_up.h"

#include "game_files.h"
#include "guest/shell/exports.h"
#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace {

using chain::in_scene;
using chain::play_context;
using chain::play_state_record;
using chain::scene_state;

constexpr uint32_t kStart = 0x8, kDown = 0x40, kCircle = 0x2000;
constexpr uint32_t kPlayMode = 0x00187E9C, kExitMode = 0x00132994;

uint32_t scene() { return psp_read32(shell::globals::CURRENT_SCENE); }
// The gameplay scene's exit menu (+3928) and play controller (+44).
uint32_t exit_menu() { return scene() + 3928; }
uint32_t controller() { return scene() + 44; }

// The resident file cache's entries: the reference count of each file's
// object, by the file's name hash; the object's address.
constexpr uint32_t kCache = 0x00128570;
std::map<uint32_t, uint32_t> cached_files() {
    std::map<uint32_t, uint32_t> files;
    for (uint32_t i = 0; i < psp_read32(kCache + 0x8100); ++i)
        files[psp_read32(kCache + 24 * i)] = psp_read32(psp_read32(kCache + 24 * i + 4));
    return files;
}
uint32_t cached_object(uint32_t hash) {
    for (uint32_t i = 0; i < psp_read32(kCache + 0x8100); ++i)
        if (psp_read32(kCache + 24 * i) == hash) return psp_read32(kCache + 24 * i + 4);
    return 0;
}

// Whether `address` lies in the range of the heap's arena `id` (its record's
// base +24 and size +28).
bool in_arena(uint32_t address, uint32_t id) {
    constexpr uint32_t kHeap = 0x00105BC0, kArenas = kHeap + 1280, kArenaCount = kHeap + 4908;
    for (uint32_t i = 0; i < psp_read32(kArenaCount) && i < 64; ++i) {
        const uint32_t rec = kArenas + 56 * i;
        if (psp_read16(rec + 46) != id) continue;
        const uint32_t base = psp_read32(rec + 24);
        return address >= base && address - base < psp_read32(rec + 28);
    }
    return false;
}

std::vector<chain::ArenaUse> sorted(std::vector<chain::ArenaUse> v) {
    std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return v;
}

// The set-up scene's linked play ends and the hub comes back with play
// mode 0, whose arm runs the play start's named command: with script
// globals 49 = 0 and 50 = 4 (the first script sets them) its procedure
// prepares a play of the third flow, with the exit menu's mode 1 (the
// level word 0, plus one). START in the middle of that play quits it
// (result -2, pause word 3) and marks the exit menu's intro ended, so the
// menu opens its two-entry panel; Circle on row 0 hands exit code 7 to the
// flow and ends the play; the hub's arm for 7 starts the play again. The
// second time Down and Circle choose row 1, exit code 6, whose arm ends the
// switch, and the hub stays.
//
// The heap: the two plays of the third flow hold the same at the same
// moment of their menus, so a play again leaves nothing behind; back in
// the hub idle, every arena holds what it held before the first play but
// the one of the resident file cache, which keeps the files the plays
// fetched through it and never drop: the song's four external files (one
// reference a play) and the linked play's four textures (the release
// closes their requests only).
TEST(PlayPauseChain, StartOpensTheExitMenuWhichPlaysAgainThenQuitsBackToTheHub) {
    chain::ChainHost host;
    std::array<uint32_t, 9> arms;
    arms.fill(chain::kFlowEnd);
    arms[0] = arms[7] = chain::kFlowPlayAgain;
    chain::plant_hub_play(host, chain::hub_play_files(), chain::chart_file(chain::small_chart(), 3500), 5000, arms);
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(host.run_until(900, [] { return in_scene(7) && scene_state() == 2; }));
        host.run_frames(psp_display_vblanks() + 30);
        const std::vector<chain::ArenaUse> before = sorted(chain::heap_use());
        const std::map<uint32_t, uint32_t> cached = cached_files();
        chain::request_play_setup();
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 60, [] { return in_scene(10) && scene_state() == 1; }));
        host.press(kCircle);
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 60, [] { return in_scene(2); }));
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 900, [] { return chain::play_ended(); }));
        std::vector<chain::ArenaUse> at_menu[2];
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            ASSERT_TRUE(host.run_until(psp_display_vblanks() + 600, [] { return in_scene(2); }));
            ASSERT_TRUE(host.run_until(psp_display_vblanks() + 600, [] {
                return chain::play_state() == 4 && psp_read32(play_state_record() + 12) == 3 &&
                    psp_read32(play_context() + 12) >= 1200;
            }));
            EXPECT_EQ(psp_read8(play_state_record() + 1), 1u) << "sub-mode: the third flow";
            EXPECT_EQ(psp_read8(kExitMode), 1u);
            EXPECT_EQ(psp_read8(exit_menu()), 1u) << "the intro runs";
            EXPECT_LT(psp_read16(play_state_record() + 436), 3u) << "notes remain";
            host.press(kStart);
            EXPECT_EQ((int32_t)psp_read32(controller() + 3828), -2);
            EXPECT_EQ(psp_read32(controller() + 3824), 1u) << "end flag";
            EXPECT_EQ(psp_read32(play_state_record() + 4), 3u) << "pause word";
            ASSERT_TRUE(host.run_until(psp_display_vblanks() + 120, [] { return psp_read8(exit_menu() + 1) == 4; }));
            EXPECT_EQ(psp_read8(exit_menu()), 2u) << "the two-entry panel";
            at_menu[run] = chain::heap_use();
            if (run == 1) host.press(kDown);
            host.press(kCircle);
            ASSERT_TRUE(host.run_until(psp_display_vblanks() + 120, [] { return psp_read8(exit_menu() + 1) == 7; }));
            EXPECT_EQ(psp_read32(kPlayMode), run == 0 ? 7u : 6u);
            EXPECT_EQ(psp_read8(play_state_record() + 8), 7u);
            ASSERT_TRUE(host.run_until(psp_display_vblanks() + 600, [] { return in_scene(7); }));
        }
        EXPECT_EQ(at_menu[1], at_menu[0]);
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 600, [] { return in_scene(7) && scene_state() == 2; }));
        host.run_frames(psp_display_vblanks() + 30);
        EXPECT_TRUE(in_scene(7)) << "the quit's arm starts nothing";
        std::map<uint32_t, uint32_t> kept = cached;
        for (uint32_t k = 0; k < 4; ++k) kept[game_files::name_hash(chain::song_file_name(k))] = 3;
        for (uint32_t hash : {0xE361D22Eu, 0xE36FE9AFu, 0xE37E0130u, 0xE38C18B1u}) kept[hash] = 1;
        EXPECT_EQ(cached_files(), kept);
        for (const auto& [hash, refs] : kept) {
            if (!cached.contains(hash)) { EXPECT_TRUE(in_arena(cached_object(hash), 0x100)) << std::hex << hash; }
        }
        std::vector<chain::ArenaUse> after = sorted(chain::heap_use());
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            ASSERT_EQ(after[i].id, before[i].id);
            if (after[i].id == 0x100)
                EXPECT_GT(after[i].used, before[i].used) << "the file cache's arena";
            else
                EXPECT_EQ(after[i].used, before[i].used) << std::hex << after[i].id;
        }
        host.expect_no_faults();
    });
}

} // namespace
