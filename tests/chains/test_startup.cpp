// Start-up of the whole game on a module image and a data folder the test
// makes: the run-time library's start, the main function's set-up, the frame
// loop and the first scene, in-process and as the program.
#include "chains/chain_kit.h"
#include "chains/module_tables.h"
#include "chains/observe.h"
#include "chains/start_up.h"

#include "guest/shell/exports.h"
#include "host_files.h"
#include "program/startup.h"
#include "runtime/guest.h"
#include "runtime/hle/dialogs.h"
#include "runtime/hle/display.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <string>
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

// An empty memory stick: boot loading, the start-up save scene finds no save
// data, makes a new save block from the data archive and writes it, and the
// game goes on to the menu hub.
TEST(StartUp, AnEmptyMemoryStickGetsANewSaveAndTheGameReachesTheMenuHub) {
    chain::ChainHost host;
    chain::plant_start_up(host);
    host.in_child([&] {
        host.start();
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
        // The header and option defaults of a new block: version 3, its size,
        // then the five option words from 0x187890.
        EXPECT_EQ(le32(file, 0), 3u);
        EXPECT_EQ(le32(file, 4), 0x53F38u);
        const uint32_t options[5] = {1, 1, 2, 2, 2};
        for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(le32(file, 0x187890 - kSaveBlock + 4 * i), options[i]) << i;
        // The six party maps of the data archive, 0x4008 bytes apart.
        for (uint32_t i = 0; i < 6; ++i) {
            const size_t at = 0x1343B8 - kSaveBlock + 0x4008 * i;
            EXPECT_EQ(file.substr(at, 4), std::string("MP\0\0", 4)) << i;
            EXPECT_EQ((uint8_t)file[at + 4], 0x10 + i) << i;
        }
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
    ASSERT_FALSE(host.write_module().empty());
    const fs::path controls = host.folder() / "controls.cfg", keymap = host.folder() / "keymap.txt";
    const fs::path capture = host.folder() / "out.ppm", out = host.folder() / "program.log";
    write_file(controls, "");
    write_file(keymap, "");
    const chain::ChildEnd end = chain::run_child([&] {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("QUORVANTIL_CLOCK", "virtual", 1);
        setenv("QUORVANTIL_LOG", "1", 1);
        if (!freopen(out.c_str(), "w", stderr)) _exit(98);
        std::vector<std::string> args = {
            "rivo2",    "--data",        host.data().string(), "--controls", controls.string(),
            "--keymap", keymap.string(), "--renderer",         "software",   "--frames",
            "120",      "--capture",     capture.string()};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        _exit(rivo2_main((int)args.size(), argv.data(), psp_recomp_register));
    });
    EXPECT_FALSE(end.timed_out);
    EXPECT_EQ(end.code, 0);
    const std::string picture = read_file(capture).value_or("");
    EXPECT_EQ(picture.rfind("P6\n480 272\n255\n", 0), 0u) << picture.substr(0, 20);
    const std::string log = read_file(out).value_or("");
    for (const std::string& line : chain::fault_lines(log)) ADD_FAILURE() << "fault in the program's run: " << line;
    // The program's run made and wrote the save as the in-process chain does.
    EXPECT_EQ(read_file(host.data() / kSaveFile).value_or("").size(), kSaveSize);
}

} // namespace
