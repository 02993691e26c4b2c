// Start-up of the whole game on a module image and a data folder the test
// makes: the run-time library's start, the main function's set-up, the frame
// loop and the first scene, in-process and as the program.
#include "chains/chain_kit.h"
#include "chains/demo_game.h"
#include "chains/module_tables.h"
#include "chains/observe.h"
#include "chains/start_up.h"

#include "guest/shell/exports.h"
#include "host_files.h"
#include "runtime/guest.h"
#include "runtime/hle/dialogs.h"
#include "runtime/hle/display.h"
#include "temp_dir.h"
#include "xvfb_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/wait.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSaveBlock = 0x00133C70;
constexpr uint32_t kSaveSize = 343864;
constexpr const char* kSaveFile = "ms/PSP/SAVEDATA/QKTZ04183/RIV2DAT";

using chain::in_scene;
using chain::plant_start_up;
using chain::scene_state;

uint32_t le32(const std::string& s, size_t at) {
    return (uint8_t)s[at] | (uint32_t)(uint8_t)s[at + 1] << 8 | (uint32_t)(uint8_t)s[at + 2] << 16 |
        (uint32_t)(uint8_t)s[at + 3] << 24;
}

// What the start-up scene's last state writes into the block after it was
// read or written: the three volume bytes (from the option words), script
// global 188 (set by the scene request) and the word of progress flag 0
// (set exactly when the save data was read).
struct Span {
    uint32_t at, n;
};
const Span kWrittenAfterTheSave[] = {{0x134318, 3}, {0x187970, 4}, {0x187A74, 4}};

// The first offset at which the guest's save block differs from `file`
// outside those fields, or -1.
int64_t block_differs(const std::string& file) {
    for (uint32_t i = 0; i < kSaveSize; ++i) {
        const uint32_t a = kSaveBlock + i;
        bool skipped = false;
        for (const Span& s : kWrittenAfterTheSave) skipped = skipped || (a >= s.at && a < s.at + s.n);
        if (!skipped && (uint8_t)file[i] != psp_read8(a)) return i;
    }
    return -1;
}

// The heap's arena record of arena `id` (Heap 0x105BC0: 64 records of 56
// bytes from +1280, id at +46; arenas 0 .. count-1 at +4908 in use), or 0.
uint32_t arena_record(uint32_t id) {
    constexpr uint32_t heap = 0x105BC0;
    const uint32_t count = psp_read32(heap + 4908);
    for (uint32_t i = 0; i < count && i < 64; ++i) {
        const uint32_t rec = heap + 1280 + 56 * i;
        if (psp_read16(rec + 46) == id) return rec;
    }
    return 0;
}

// The save file of a new block, as the start-up writes it before the
// game-data install: the header and option defaults (version 3, its size,
// then the five option words from 0x187890) and the six party maps of the
// data archive, 0x4008 bytes apart.
void expect_new_block(const std::string& file) {
    ASSERT_EQ(file.size(), kSaveSize);
    EXPECT_EQ(le32(file, 0), 3u);
    EXPECT_EQ(le32(file, 4), 0x53F38u);
    const uint32_t options[5] = {1, 1, 2, 2, 2};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(le32(file, 0x187890 - kSaveBlock + 4 * i), options[i]) << i;
    for (uint32_t i = 0; i < 6; ++i) {
        const size_t at = 0x1343B8 - kSaveBlock + 0x4008 * i;
        EXPECT_EQ(file.substr(at, 4), std::string("MP\0\0", 4)) << i;
        EXPECT_EQ((uint8_t)file[at + 4], 0x10 + i) << i;
    }
}

// The menu hub is the current scene, after the start-up save scene; its
// last state set the volumes from the option words 2, 2, 2. The scene
// holder's arena layout 1 is in place: arena 0x8001 of 0x300000 bytes and
// arena 0x8002 of 0x700000 bytes, both carved from the sound system's
// arena 0x400.
void expect_menu_hub() {
    EXPECT_EQ(psp_read32(shell::globals::SCENE_HOLDER + 48), 1u);
    const uint32_t large[2][2] = {{0x8001, 0x300000}, {0x8002, 0x700000}};
    for (const auto& [id, size] : large) {
        const uint32_t rec = arena_record(id);
        ASSERT_NE(rec, 0u) << std::hex << id;
        EXPECT_EQ(psp_read32(rec + 28), size) << std::hex << id;
        EXPECT_EQ(psp_read16(rec + 44), 0x400u) << std::hex << id;
    }
    EXPECT_EQ(psp_read32(psp_read32(shell::globals::CURRENT_SCENE) + 40), 0x000F6E28u);
    EXPECT_EQ(psp_read32(shell::globals::PREVIOUS_ID), 1u);
    EXPECT_EQ(psp_read32(shell::globals::GAME_APP), 3u); // boot loading finished
    EXPECT_EQ(psp_read8(0x134318), 76u);
    EXPECT_EQ(psp_read8(0x134319), 39u);
    EXPECT_EQ(psp_read8(0x13431A), 76u);
}

// The notice panel (0x187FDC): its state word +0 (2 once built), sprite
// slot s at +0x4C + 4 s; a sprite's drawn size (f32 +140, +144) and its
// texture rectangle (u16 +152 .. +158).
constexpr uint32_t kNoticePanel = 0x187FDC;

// Each slot the panel's build fills takes the part row it names: its
// size, and the rectangle of that row (a rectangle as large as it is
// drawn), as the chain's part table plants them.
void expect_notice_panel_parts() {
    struct Slot {
        uint32_t slot, row;
    };
    const Slot slots[] = {{0, 16},  {1, 17},  {2, 18},  {3, 13},  {4, 14},  {5, 15},  {6, 11}, {7, 11},
                          {8, 12},  {10, 8},  {11, 9},  {12, 10}, {13, 0},  {14, 1},  {15, 2}, {16, 3},
                          {17, 4},  {18, 5},  {19, 6},  {20, 7},  {21, 7},  {22, 7}};
    for (const Slot& sl : slots) {
        const uint32_t sprite = psp_read32(kNoticePanel + 0x4C + 4 * sl.slot);
        ASSERT_NE(sprite, 0u) << "slot " << sl.slot;
        const chain::NoticePart& p = chain::kNoticePanelParts[sl.row];
        EXPECT_EQ(psp_read_f32(sprite + 140), (float)p.w) << "slot " << sl.slot;
        EXPECT_EQ(psp_read_f32(sprite + 144), (float)p.h) << "slot " << sl.slot;
        const uint32_t rect[4] = {psp_read16(sprite + 152), psp_read16(sprite + 154), psp_read16(sprite + 156),
                                  psp_read16(sprite + 158)};
        EXPECT_EQ(rect[0], p.u) << "slot " << sl.slot;
        EXPECT_EQ(rect[1], p.v) << "slot " << sl.slot;
        EXPECT_EQ(rect[2], p.w) << "slot " << sl.slot;
        EXPECT_EQ(rect[3], p.h) << "slot " << sl.slot;
    }
    EXPECT_EQ(psp_read32(kNoticePanel + 0x4C + 4 * 9), 0u) << "slot 9 is never filled";
}

// An empty memory stick: boot loading, the start-up save scene finds no save
// data, makes a new save block from the data archive and writes it, and the
// game goes on to the menu hub, which shows the notice panel on entering.
TEST(StartUp, AnEmptyMemoryStickGetsANewSaveAndTheGameReachesTheMenuHub) {
    chain::ChainHost host;
    chain::plant_start_up(host);
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(host.run_until(900, [] { return psp_read32(kNoticePanel) == 2; }));
        expect_notice_panel_parts();
        ASSERT_TRUE(host.run_until(900, [] { return in_scene(7); }));
        expect_menu_hub();
        const std::string file = read_file(host.data() / kSaveFile).value_or("");
        ASSERT_EQ(file.size(), kSaveSize);
        // After the write the install of the game data ran, accepted (the
        // install stand-in's default), and its outcome went into the
        // install option word: 0, installed.
        EXPECT_EQ(psp_read32(0x187894), 0u);
        psp_write32(0x187894, le32(file, 0x187894 - kSaveBlock));
        EXPECT_EQ(block_differs(file), -1) << "the file holds the block as saved";
        expect_new_block(file);
        EXPECT_EQ(psp_read32(0x187A74) & 1, 0u); // progress flag 0: nothing was read
        host.expect_no_faults();
    });
}

// The game-data install the new save goes on to, declined in the install
// dialog: the start-up goes on to the menu hub all the same, with the
// install option word at 1 (not installed; the successful install of the
// empty-stick chain leaves 0).
TEST(StartUp, ADeclinedInstallIsKeptAsNotInstalled) {
    chain::ChainHost host;
    plant_start_up(host);
    const auto installs = [&host] {
        const std::string log = host.log();
        int n = 0;
        const char* line = "util: GamedataInstall ended with 0x00000001";
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    };
    host.in_child([&] {
        psp_dialogs_install_results_for_tests({1});
        host.start();
        ASSERT_TRUE(host.run_until(900, [] { return in_scene(7); }));
        expect_menu_hub();
        EXPECT_EQ(psp_read32(0x187894), 1u);
        EXPECT_EQ(installs(), 1);
        host.expect_no_faults();
    });
}

// The question whether to make new save data, answered no: the stick is
// read again and the question comes back; answered yes the second time, the
// new block is written and the game goes on.
TEST(StartUp, NoToTheNewSaveQuestionReadsTheStickAgainAndAsksAgain) {
    chain::ChainHost host;
    chain::plant_start_up(host);
    host.in_child([&] {
        host.start();
        psp_dialogs_answer_for_tests({2});
        ASSERT_TRUE(host.run_until(900, [] { return in_scene(7); }));
        const std::string log = host.log();
        const size_t first = log.find("Savedata NO DATA"), second = log.find("Savedata NO DATA", first + 1);
        const size_t written = log.find("Savedata WROTE");
        ASSERT_NE(second, std::string::npos) << "the stick was read once only";
        ASSERT_NE(written, std::string::npos);
        EXPECT_LT(second, written) << "nothing is written before the second answer";
        EXPECT_EQ(read_file(host.data() / kSaveFile).value_or("").size(), kSaveSize);
        // Its files loaded and voice bank set 1 made resident, the hub runs
        // (state 2, bank state 2); its hand-over starts the flow's first
        // script, which ends, and the hub goes on running.
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 300, [] { return scene_state() == 2; }));
        EXPECT_EQ(psp_read32(psp_read32(shell::globals::CURRENT_SCENE) + 84), 2u);
        host.run_frames(psp_display_vblanks() + 120);
        EXPECT_TRUE(in_scene(7));
        EXPECT_EQ(scene_state(), 2u);
        host.expect_no_faults();
    });
}

// A second start on the same memory stick reads the block back, accepts it
// and reaches the menu hub, writing nothing.
TEST(StartUp, ASecondStartLoadsTheSavedBlock) {
    chain::ChainHost host;
    chain::plant_start_up(host);
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(host.run_until(900, [] { return in_scene(7); }));
    });
    const std::string saved = read_file(host.data() / kSaveFile).value_or("");
    ASSERT_EQ(saved.size(), kSaveSize);
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(host.run_until(900, [] { return in_scene(7); }));
        expect_menu_hub();
        EXPECT_EQ(block_differs(saved), -1) << "the block loaded is the block saved";
        EXPECT_EQ(psp_read32(0x187A74) & 1, 1u); // progress flag 0: the save data was read
        EXPECT_EQ(host.log().find("Savedata WROTE"), std::string::npos);
        host.expect_no_faults();
    });
    EXPECT_EQ(read_file(host.data() / kSaveFile).value_or(""), saved);
}

// A save the game cannot load, and a memory stick that refuses the new one
// (a full disk: files of the run cannot grow past 300,000 bytes): the game
// asks its damaged-data question, makes a new block, fails to write it,
// reads the stick again and asks again; the old file stays as it was and
// the game never goes on to the menu hub.
TEST(StartUp, AFullMemoryStickKeepsTheOldSaveAndTheGameAsksAgain) {
    chain::ChainHost host;
    chain::plant_start_up(host);
    std::string old(kSaveSize, '\x5A');
    old[0] = 2; // another version: not loadable
    old[1] = old[2] = old[3] = 0;
    write_file(host.data() / kSaveFile, old);
    ASSERT_FALSE(host.write_module().empty());
    host.in_child([&] {
        // As the program ignores it; the in-process chain starts the
        // services without rivo2_main (see test_full_disk.cpp for the
        // program itself under the default disposition).
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
        limit.rlim_cur = 300000;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        host.start();
        const auto count = [&host](const char* text) {
            const std::string log = host.log();
            int n = 0;
            for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
            return n;
        };
        // Read, refused by the game, the new block's write refused by the
        // stick; then the stick is read again.
        ASSERT_TRUE(host.run_until(900, [&] { return count("Savedata write failed") >= 1; }));
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 300, [&] { return count("Savedata READ") >= 2; }));
        EXPECT_TRUE(in_scene(1));
        EXPECT_FALSE(host.run_until(psp_display_vblanks() + 120, [] { return in_scene(7); }));
        host.expect_no_faults();
    });
    EXPECT_EQ(read_file(host.data() / kSaveFile).value_or(""), old);
}

// The scripted pad: what each press holds from its frame on reaches the
// game's own pad read (the held buttons of the PadInput at 0x106EF8 + 0x14),
// and not before. The presses come once the hub runs, when no dialog holds
// the pad.
TEST(StartUp, TheScriptedPadReachesTheGamesPadRead) {
    chain::ChainHost host;
    chain::plant_start_up(host);
    constexpr uint32_t kHeld = 0x106EF8 + 0x14, kCircle = 0x2000, kCross = 0x4000;
    host.pad({{150, kCircle, 20}, {650, kCross, 10}});
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(host.run_until(400, [] { return (psp_read32(kHeld) & kCircle) != 0; }));
        EXPECT_GE(psp_display_vblanks(), 150u);
        EXPECT_LT(psp_display_vblanks(), 400u);
        // Released after its 20 frames.
        EXPECT_TRUE(host.run_until(600, [] { return (psp_read32(kHeld) & kCircle) == 0; }));
        // A later press of the same script comes too.
        ASSERT_TRUE(host.run_until(800, [] { return (psp_read32(kHeld) & kCross) != 0; }));
        EXPECT_GE(psp_display_vblanks(), 650u);
        host.expect_no_faults();
    });
}

// Data no builder planted fails at its first use, with the poison word that
// names its address, and not by running whatever function lies at 0.
TEST(StartUp, UnplantedModuleDataFailsAtItsFirstUse) {
    // What the start-up prints from the unplanted texts shows the bytes of
    // the run's poison.
    chain::observe::log_not_compared();
    chain::ChainHost host;
    chain::ModuleImage& m = host.module();
    chain::static_initialiser_table(m);
    chain::display_list_library_data(m);
    chain::file_manager_state_table(m);
    chain::stream_player_state_table(m);
    chain::screen_fader_tables(m);
    chain::progress_model_data(m); // no scene case table
    host.let_faults_run_on(); // the bad accesses before the abort
    const chain::ChildEnd end = chain::run_child([&] {
        host.start();
        host.run_frames(120);
    });
    EXPECT_EQ(end.signal, SIGABRT);
    const std::string log = host.log();
    char word[16];
    std::snprintf(word, sizeof word, "0x%08X", chain::poison_word(0x000E6CF8 + 4));
    EXPECT_EQ(chain::poison_source(chain::poison_word(0x000E6CFC)), 0x000E6CFCu);
    EXPECT_NE(log.find(std::string("indirect call to ") + word), std::string::npos) << log;
}

// The start-up without the 64-bit mask a new save block's flag word starts
// with: under one poison a chain that passes, for the words only go into
// the save. Run by the test below.
TEST(StartUp, DISABLED_WithoutTheNewSavesFlagWordMask) {
    chain::ChainHost host;
    chain::plant_start_up(host);
    host.module().unplant(0x000EE7E8, 8);
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(host.run_until(900, [] { return in_scene(7); }));
        host.expect_no_faults();
    });
}

// Module data read as a plain value that no builder planted: run under both
// poisons and compared, as the plain build runs every chain, the chain
// fails, naming the save file, its flag word (the block's last eight bytes,
// +0x53F30) and the address it was read from.
TEST(StartUp, TheSecondPoisonFindsAPlainValueNoBuilderPlanted) {
    const TempDir dir("rivo2_two_poisons_test");
    const fs::path out = dir.path() / "out.txt";
    const std::string command = "RIVO_CHAIN_TWO_POISONS=1 '" + fs::read_symlink("/proc/self/exe").string() +
        "' --gtest_filter=StartUp.DISABLED_WithoutTheNewSavesFlagWordMask --gtest_also_run_disabled_tests > '" +
        out.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string text = read_file(out).value_or("");
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_NE(WEXITSTATUS(status), 0) << text;
    EXPECT_NE(text.find("[  PASSED  ] 1 test."), std::string::npos) << "the first run passes\n" << text;
    EXPECT_NE(text.find("  file data/ms/PSP/SAVEDATA/QKTZ04183/RIV2DAT\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    at 0x053F30: "), std::string::npos) << text;
    EXPECT_NE(text.find("(read from 0xEE7E8, unplanted)"), std::string::npos) << text;
}

// The same module file and data folder run as the program: the frame limit
// ends the run with its capture written and exit code 0.
TEST(StartUp, TheProgramRunsTheSameModule) {
    chain::ChainHost host;
    chain::plant_start_up(host);
    const fs::path capture = host.folder() / "out.ppm";
    const chain::ChildEnd end = host.run_program({"--frames", "120", "--capture", capture.string()});
    EXPECT_FALSE(end.timed_out);
    EXPECT_EQ(end.code, 0);
    const std::string picture = read_file(capture).value_or("");
    EXPECT_EQ(picture.rfind("P6\n480 272\n255\n", 0), 0u) << picture.substr(0, 20);
    const std::string log = read_file(host.program_log()).value_or("");
    for (const std::string& line : chain::fault_lines(log)) ADD_FAILURE() << "fault in the program's run: " << line;
    // The program's run made and wrote the save as the in-process chain does.
    EXPECT_EQ(read_file(host.data() / kSaveFile).value_or("").size(), kSaveSize);
}

// ---- the built program, as a user runs it ----------------------------------

// A run of the built program in a process of its own.
struct UserRun {
    ChildEnd end;
    std::string out, err;
    double seconds = 0;
};

// The built rivo2 on the chain's data folder as a user starts it: the
// default clock, no test hook, no scripted pad; SDL's dummy audio driver and
// `video` for its video; the log with the save, utility and file traces on
// standard error. The settings files are given and the working folder is
// the chain's own, so nothing outside the chain's folder is read.
UserRun run_as_user(const chain::ChainHost& host, const char* renderer, const char* video, int frames,
                    const fs::path& capture) {
    const fs::path controls = host.folder() / "controls.cfg", keymap = host.folder() / "keymap.txt";
    const fs::path out = host.folder() / "stdout.txt", err = host.folder() / "stderr.txt";
    write_file(controls, "");
    write_file(keymap, "");
    fs::remove(capture);
    const std::vector<std::string> args = {RIVO2_EXE,  "--data",     host.data().string(), "--controls",
                                           controls.string(), "--keymap", keymap.string(), "--renderer",
                                           renderer,   "--frames",   std::to_string(frames), "--capture",
                                           capture.string()};
    const auto started = std::chrono::steady_clock::now();
    UserRun r;
    r.end = exec_child(args, out.c_str(), err.c_str(), 60, [&] {
        if (chdir(host.folder().c_str()) != 0) _exit(126);
        for (const char* name : {"QUORVANTIL_CLOCK", "QUORVANTIL_SCRIPT"}) unsetenv(name);
        setenv("SDL_VIDEODRIVER", video, 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        for (const char* trace : {"QUORVANTIL_LOG", "QUORVANTIL_TRACE_SAVE", "RIVO2_TRACE_UTIL", "CORVANDEL_TRACE_IO"})
            setenv(trace, "1", 1);
    });
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    r.out = read_file(out).value_or("");
    r.err = read_file(err).value_or("");
    return r;
}

// The menu hub's page in the capture (see chain::expect_demo_page).
void expect_hub_page(const fs::path& capture) {
    const std::string ppm = read_file(capture).value_or("");
    const std::string header = "P6\n480 272\n255\n";
    ASSERT_EQ(ppm.size(), header.size() + 480 * 272 * 3) << "no capture of 480 x 272 pixels";
    ASSERT_EQ(ppm.compare(0, header.size(), header), 0) << ppm.substr(0, 20);
    chain::expect_demo_page([&](uint32_t x, uint32_t y) {
        const size_t i = header.size() + 3 * ((size_t)y * 480 + x);
        return (uint32_t)(uint8_t)ppm[i] | (uint32_t)(uint8_t)ppm[i + 1] << 8 | (uint32_t)(uint8_t)ppm[i + 2] << 16;
    });
}

// The lines of a run's log that show a fault, and the notes of a run that
// did not end by its frame limit.
void expect_clean_run(const UserRun& r, const char* renderer, int frames, const fs::path& capture) {
    EXPECT_FALSE(r.end.timed_out) << r.out << r.err.substr(0, 4000);
    EXPECT_EQ(r.end.signal, 0);
    EXPECT_EQ(r.end.code, 0) << r.out;
    EXPECT_NE(r.out.find(std::string(" renderer=") + renderer + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("rivo2: captured frame " + std::to_string(frames) + " -> " + capture.string() + " (rc=0)\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err.find("the game kept the CPU"), std::string::npos);
    for (const std::string& line : chain::fault_lines(r.err)) ADD_FAILURE() << "fault in the program's run: " << line;
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error:"})
        EXPECT_EQ(r.err.find(report), std::string::npos) << r.err;
}

// The synthetic game run twice by the built program on one memory stick:
// the first run finds no save data, writes the new block and goes on to
// the menu hub, whose page is on screen at the frame limit; the second
// reads the block back, writes nothing and shows the same page.
void run_twice_on_one_stick(const char* renderer, const char* video) {
    constexpr int kFrames = 240;
    chain::ChainHost host;
    chain::plant_demo_game(host);
    ASSERT_FALSE(host.write_module().empty());
    const fs::path capture = host.folder() / "out.ppm", save = host.data() / kSaveFile;
    const auto count = [](const std::string& log, const char* text) {
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };

    const UserRun first = run_as_user(host, renderer, video, kFrames, capture);
    expect_clean_run(first, renderer, kFrames, capture);
    const std::string saved = read_file(save).value_or("");
    expect_new_block(saved);
    EXPECT_EQ(count(first.err, "Savedata NO DATA"), 1) << first.err;
    const size_t wrote = first.err.find("Savedata WROTE");
    ASSERT_NE(wrote, std::string::npos) << first.err;
    EXPECT_NE(first.err.find("hub_a.bin", wrote), std::string::npos) << "the hub's files after the save";
    expect_hub_page(capture);
    std::printf("first run: %.1f s\n", first.seconds);

    const UserRun second = run_as_user(host, renderer, video, kFrames, capture);
    expect_clean_run(second, renderer, kFrames, capture);
    EXPECT_EQ(read_file(save).value_or(""), saved) << "the second run changed the save";
    EXPECT_EQ(count(second.err, "Savedata READ"), 1) << second.err;
    EXPECT_EQ(count(second.err, "Savedata NO DATA"), 0);
    EXPECT_EQ(count(second.err, "Savedata WROTE"), 0);
    expect_hub_page(capture);
    std::printf("second run: %.1f s\n", second.seconds);
}

TEST(StartUpAsTheUserRunsIt, SavesThenLoadsAndShowsTheHubsPageThroughTheSoftwareRenderer) {
    run_twice_on_one_stick("software", "dummy");
}

TEST(StartUpAsTheUserRunsIt, SavesThenLoadsAndShowsTheHubsPageThroughVulkanInAWindow) {
    if (!chain::vulkan_available()) GTEST_SKIP() << "no Vulkan device can be set up here";
    XvfbServer x;
    if (!x.ok()) GTEST_SKIP() << "Xvfb did not start";
    run_twice_on_one_stick("vulkan", "x11");
}

} // namespace
