/*
 * Feeds SDL scancodes straight to the hotkey callback and checks what each press leaves behind: a
 * console line and a new input mode for F6, text files in the working folder for F9. The fixture
 * gives every test its own folder, so a file found there was written by that test. The F9 cases
 * plant a chain of objects in guest memory, press the key and compare the whole dump with the
 * expected text. The planting helpers build on each other, from a bare scene up to a full party
 * map.
 */
#include "frontend/input.h"

#include "guest_kit.h"
#include "host_files.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// SDL scancodes, not characters: F1 is 58, so F6 is 58 + 5 = 63 and F9 is 66.
constexpr int kF6 = 63;
constexpr int kF9 = 66;
constexpr int kKeyC = 6;

// The dump prints a base of 0x00132888. The step words lie 8 bytes above it, the requested ones
// 24, the scene pointer 40 and the level index 44.
constexpr uint32_t kScenePtr = 0x1328B0;
constexpr uint32_t kLevel = 0x1328B4;
constexpr uint32_t kSteps = 0x132890;
constexpr uint32_t kRequested = 0x1328A0;
// The dump goes past its two header lines only for a scene whose vtable word equals this address.
constexpr uint32_t kMapVt = 0xF6D88;

constexpr uint32_t kScene = 0x08800000;
constexpr uint32_t kMgr = 0x08810000;
constexpr uint32_t kCtrl = 0x08820000;
constexpr uint32_t kBg = 0x08830000;
constexpr uint32_t kMapObj = 0x08840000;
constexpr uint32_t kGrid = 0x08870000;

// Runs each test in a fresh folder, since F9 writes into the working one.
class InTempDir : public ::testing::Test {
protected:
    void SetUp() override {
        kit::setup();
        // The old folder must be recorded before the change. TearDown returns to it while dir_
        // still exists, since members are destroyed after TearDown.
        saved_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
    }
    void TearDown() override { std::filesystem::current_path(saved_); }

    std::string press(int scancode) {
        ::testing::internal::CaptureStdout();
        cb_hotkey(scancode);
        return ::testing::internal::GetCapturedStdout();
    }

    TempDir dir_;
    std::filesystem::path saved_;
};

// ---- F6 -----------------------------------------------------------------------

using HotkeyF6 = InTempDir;

// One menu-meaning and one lane-meaning sample of key C after each press:
// a release first, so the anti-ghosting of the change does not hide it.
uint32_t sample_key_c() {
    std::vector<uint8_t> keys(SDL_NUM_SCANCODES, 0);
    uint32_t buttons = 0;
    uint8_t sx = 128, sy = 128;
    int32_t trig = 0, moved = 0;
    // No devices, no pad buttons and a centred stick, so only the key can set bits. The variable
    // buttons is not cleared between the calls; the second starts from what the first left.
    cb_input_hook(keys.data(), (int)keys.size(), 0, nullptr, 0, 0, 0, &buttons, &sx, &sy, &trig, &moved);
    keys[kKeyC] = 1;
    cb_input_hook(keys.data(), (int)keys.size(), 0, nullptr, 0, 0, 0, &buttons, &sx, &sy, &trig, &moved);
    return buttons;
}

TEST_F(HotkeyF6, CyclesTheOverrideAndTheHookFollows) {
    ControlsConfig cfg;
    rivo_input_default_config(&cfg);
    rivo_input_update_config(&cfg);
    rivo_input_set_mode(0);
    struct Step {
        const char* line;
        int mode;
        uint32_t key_c; // no scene in memory, so AUTO means menus
    };
    // The fourth row repeats the first to show that the cycle 0, 1, 2, 0, 1 wraps. Key C tells the
    // modes apart: left in gameplay, cross in menus.
    static const Step steps[] = {
        {"rivo_input: F6 mode override -> FORCE GAMEPLAY (9B)\n", 1, PSP_BTN_LEFT},
        {"rivo_input: F6 mode override -> FORCE MENU (Arcade Nav)\n", 2, PSP_BTN_CROSS},
        {"rivo_input: F6 mode override -> AUTO (Gameplay/Menu)\n", 0, PSP_BTN_CROSS},
        {"rivo_input: F6 mode override -> FORCE GAMEPLAY (9B)\n", 1, PSP_BTN_LEFT},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(press(kF6), s.line);
        EXPECT_EQ(rivo_input_get_mode(), s.mode);
        EXPECT_EQ(sample_key_c(), s.key_c) << s.line;
    }
}

// A stored value outside 0-2 acts as AUTO, so the next press forces gameplay.
TEST_F(HotkeyF6, OutOfRangeModeCyclesLikeAuto) {
    // A bare (mode + 1) % 3 would not pass: it takes 7 to 2 and -1 to 0, where both must give 1.
    for (int stored : {7, -1, -5, 3}) {
        rivo_input_set_mode(stored);
        EXPECT_EQ(press(kF6), "rivo_input: F6 mode override -> FORCE GAMEPLAY (9B)\n") << stored;
        EXPECT_EQ(rivo_input_get_mode(), 1) << stored;
    }
}

TEST_F(HotkeyF6, OtherScancodesDoNothing) {
    rivo_input_set_mode(2);
    kit::plant32(kScenePtr, {kScene});
    // Holds the direct neighbours of F6 and F9, and also 512, which equals SDL_NUM_SCANCODES and
    // is one past the last valid scancode.
    for (int sc : {58, 59, 60, 61, 62, 64, 65, 67, 0, -1, 512, 4}) {
        EXPECT_EQ(press(sc), "") << sc;
        EXPECT_EQ(rivo_input_get_mode(), 2) << sc;
    }
    EXPECT_FALSE(std::filesystem::exists("f9_scene.txt"));
    EXPECT_FALSE(std::filesystem::exists("f9_ge_frame.txt"));
}

// ---- F9 -----------------------------------------------------------------------

struct DumpCase {
    const char* name;
    // Runs in the test body, after SetUp has called kit::setup; the table that holds it is built
    // at program start.
    std::function<void()> plant;
    std::string expect;
};
void PrintTo(const DumpCase& c, std::ostream* os) { *os << c.name; }

class HotkeyF9 : public InTempDir, public ::testing::WithParamInterface<DumpCase> {};

TEST_P(HotkeyF9, WritesTheSceneDump) {
    GetParam().plant();
    EXPECT_EQ(press(kF9), "");
    EXPECT_EQ(read_file("f9_scene.txt").value_or("(missing)"), GetParam().expect);
    EXPECT_TRUE(std::filesystem::exists("f9_ge_frame.txt"));
}

void scene(uint32_t vt, uint32_t state) {
    kit::plant32(kScenePtr, {kScene});
    kit::plant32(kScene, {state});
    kit::plant32(kScene + 40, {vt});
}

void level(uint32_t idx) {
    kit::plant32(kLevel, {idx});
    kit::plant32(kSteps, {10, 11, 12, 13});
    kit::plant32(kRequested, {20, 21, 22, 23}); // also step word 4, not to be shown
}

// The party map down to the grid; `bg` and `grid` chosen by the row.
void party_map(uint32_t bg, uint32_t grid) {
    scene(kMapVt, 4);
    kit::plant32(kScene + 44, {kMgr});
    kit::plant32(kMgr + 24, {kCtrl});
    kit::plant_f32(kCtrl + 4, {12.5f, -3.25f});
    kit::plant_f32(kCtrl + 20, {1024.0f, 768.0f});
    kit::plant32(kCtrl + 32, {0x105});
    kit::plant32(kCtrl + 84, {bg, kMapObj, 0x08850000});
    kit::plant_f32(kBg, {1.5f, 2.25f});
    kit::plant32(kBg + 40, {0x08860000});
    kit::plant32(kMapObj, {grid});
    kit::plant32(kMapObj + 10184, {0x11, 0x08880000});
    kit::plant_f32(kMapObj + 10216, {100.0f, 200.0f});
    kit::plant_f32(kMapObj + 10240, {-8.0f, 16.0f});
    kit::plant32(kGrid, {0xCAFE0001});
    kit::plant16(kGrid + 4, {40, 30});
    // Active tile sprites: row 0 col 1 by +8, row 5 col 7 by +12, row 11
    // col 12 by both. Words at +0/+4 and the word past the last record
    // do not count.
    auto rec = [](uint32_t row, uint32_t col) { return kMapObj + row * 208 + col * 16; };
    // Records are 16 bytes, 13 to a row of 208 bytes, in 12 rows: 2496 bytes in all. Record (5, 7)
    // starts at 5 * 208 + 7 * 16 = 1152. A record counts once if either of its last two words is
    // nonzero, so the three active ones give 3 although four words are set.
    kit::plant32(rec(0, 1) + 8, {1});
    kit::plant32(rec(5, 7) + 12, {0x80000000});
    kit::plant32(rec(11, 12) + 8, {3, 4});
    kit::plant32(rec(3, 3), {5, 6});
    kit::plant32(kMapObj + 2496 + 8, {7, 7});
}

// These strings must stay above kDumpCases: objects in one source file are initialised from top to
// bottom, and the table's rows and pc_line read them while it is being built.
const std::string kPartyHead = "scene=0x08800000 vtable=0x000F6D88 state=4 bad_mem=0\n"
                               "g13=0x00132888 idx=0 a=0 b=0\n";
const std::string kPcLine = "pc: flags=0x00000105 pos=(12.50,-3.25) map_wh=(1024.00,768.00) bg=0x%08X "
                            "map_obj=0x08840000 p2=0x08850000\n";

std::string pc_line(uint32_t bg) {
    char buf[200];
    std::snprintf(buf, sizeof buf, kPcLine.c_str(), bg);
    return buf;
}

const DumpCase kDumpCases[] = {
    {"MenuScene",
     [] {
         scene(0xF7000, 4);
         level(2);
     },
     "scene=0x08800000 vtable=0x000F7000 state=4 bad_mem=0\n"
     "g13=0x00132888 idx=2 a=12 b=22\n"},
    {"NoScene", [] { level(1); },
     "scene=0x00000000 vtable=0x00000000 state=0 bad_mem=0\n"
     "g13=0x00132888 idx=1 a=11 b=21\n"},
    // A scene pointer outside RAM is not followed, even where it could be read.
    {"SceneOutsideRam",
     [] {
         kit::plant32(kScenePtr, {0x00100000});
         kit::plant32(0x00100000, {4});
         kit::plant32(0x00100000 + 40, {kMapVt});
     },
     "scene=0x00100000 vtable=0x00000000 state=0 bad_mem=0\n"
     "g13=0x00132888 idx=0 a=0 b=0\n"},
    {"LevelFour",
     [] {
         // Index 4 is one past the four step words. Without a bounds check, a would be read from
         // kSteps + 16, which is kRequested, and show 20 instead of 0.
         scene(0xF7000, 2);
         level(4);
     },
     "scene=0x08800000 vtable=0x000F7000 state=2 bad_mem=0\n"
     "g13=0x00132888 idx=4 a=0 b=0\n"},
    {"LevelHuge", [] { level(0xFFFFFFFF); },
     "scene=0x00000000 vtable=0x00000000 state=0 bad_mem=0\n"
     "g13=0x00132888 idx=4294967295 a=0 b=0\n"},
    {"PartyMapWithoutManager", [] { scene(kMapVt, 4); },
     kPartyHead + "mgr=0x00000000 party_ctrl=0x00000000\n"},
    {"PartyMapManagerOutsideRam",
     [] {
         scene(kMapVt, 4);
         kit::plant32(kScene + 44, {0x00100000});
         kit::plant32(0x00100000 + 24, {kCtrl});
     },
     kPartyHead + "mgr=0x00100000 party_ctrl=0x00000000\n"},
    {"PartyMapWithoutController",
     [] {
         scene(kMapVt, 4);
         kit::plant32(kScene + 44, {kMgr});
     },
     kPartyHead + "mgr=0x08810000 party_ctrl=0x00000000\n"},
    {"PartyMapFullChain", [] { party_map(kBg, kGrid); },
     kPartyHead + "mgr=0x08810000 party_ctrl=0x08820000\n" + pc_line(kBg) +
         "bg: xy=(1.50,2.25) spr=0x08860000\n"
         "mo: grid=0x08870000 flags=0x00000011 map_arc=0x08880000 cam=(100.00,200.00) org=(-8.00,16.00)\n"
         "grid hdr: 0xCAFE0001 w=40 h=30\n"
         "mo: active_tile_sprites=3\n"},
    {"PartyMapBackgroundAndGridOutsideRam", [] { party_map(0x00100000, 0x00200000); },
     kPartyHead + "mgr=0x08810000 party_ctrl=0x08820000\n" + pc_line(0x00100000) +
         "mo: grid=0x00200000 flags=0x00000011 map_arc=0x08880000 cam=(100.00,200.00) org=(-8.00,16.00)\n"
         "mo: active_tile_sprites=3\n"},
    // A map object at the very end of RAM: its far fields read as zeros.
    {"PartyMapObjectAtEndOfRam",
     [] {
         scene(kMapVt, 4);
         kit::plant32(kScene + 44, {kMgr});
         kit::plant32(kMgr + 24, {kCtrl});
         // This is the map object slot, the second pointer of the three at offset 84. Only 16
         // bytes remain from 0x0BFFFFF0 to the end of RAM, just enough for the first tile record,
         // so its word at +8 gives a count of 1.
         kit::plant32(kCtrl + 88, {0x0BFFFFF0});
         kit::plant32(0x0BFFFFF0 + 8, {1});
     },
     kPartyHead + "mgr=0x08810000 party_ctrl=0x08820000\n" +
         "pc: flags=0x00000000 pos=(0.00,0.00) map_wh=(0.00,0.00) bg=0x00000000 map_obj=0x0BFFFFF0 "
         "p2=0x00000000\n"
         "mo: grid=0x00000000 flags=0x00000000 map_arc=0x00000000 cam=(0.00,0.00) org=(0.00,0.00)\n"
         "mo: active_tile_sprites=1\n"},
};
INSTANTIATE_TEST_SUITE_P(Cases, HotkeyF9, ::testing::ValuesIn(kDumpCases),
                         [](const auto& info) { return std::string(info.param.name); });

using HotkeyF9Files = InTempDir;

TEST_F(HotkeyF9Files, EachPressRewritesTheDumpAndCountsBadReads) {
    party_map(kBg, kGrid);
    cb_hotkey(kF9);
    const std::string first = read_file("f9_scene.txt").value();
    // Point the map object past the end of RAM: the second dump still
    // completes, and the third shows the bad reads the second made.
    kit::plant32(kCtrl + 88, {0x0BFFFFF0});
    cb_hotkey(kF9);
    const std::string second = read_file("f9_scene.txt").value();
    EXPECT_NE(second.find("mo: active_tile_sprites=0\n"), std::string::npos) << second;
    // A shorter second file proves that the dump is rewritten and not appended to: the grid header
    // line is gone and the coordinates shrink to 0.00.
    EXPECT_LT(second.size(), first.size());
    cb_hotkey(kF9);
    const std::string third = read_file("f9_scene.txt").value();
    EXPECT_EQ(third.rfind("scene=0x08800000 vtable=0x000F6D88 state=4 bad_mem=", 0), 0u);
    // The counter is printed in the first line, before the dump's own reads of the map object, so
    // bad reads show up one press later.
    EXPECT_EQ(third.find("bad_mem=0\n"), std::string::npos) << third;
}

TEST_F(HotkeyF9Files, DumpThatCannotBeCreatedIsSkipped) {
    // A directory that already has the dump's name makes opening the file for writing fail.
    std::filesystem::create_directory("f9_scene.txt");
    scene(kMapVt, 4);
    EXPECT_EQ(press(kF9), "");
    EXPECT_TRUE(std::filesystem::is_directory("f9_scene.txt"));
}

} // namespace
