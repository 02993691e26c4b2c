// Start-up of the whole game on a module image and a data folder the test
// makes: the run-time library's start, the main function's set-up, the frame
// loop and the first scene, in-process and as the program.
#include "chains/chain_kit.h"
#include "chains/module_tables.h"

#include "guest/shell/exports.h"
#include "host_files.h"
#include "program/startup.h"
#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The first scene after start-up is the start-up save scene (id 1); it
// waits in its state 0 for boot loading, which waits for the boot archive.
void expect_waiting_for_boot_loading() {
    const uint32_t scene = psp_read32(shell::globals::CURRENT_SCENE);
    ASSERT_NE(scene, 0u);
    EXPECT_EQ(psp_read32(shell::globals::CURRENT_SCENE_ID), 1u);
    EXPECT_EQ(psp_read32(shell::globals::PREVIOUS_ID), 0u);
    EXPECT_EQ(psp_read32(scene + 40), 0x000F6DD8u); // the start-up save scene's class
    EXPECT_EQ(psp_read32(scene), 0u); // its state 0: boot loading not finished
    EXPECT_EQ(psp_read32(shell::globals::GAME_APP), 1u); // boot state 1: waiting for the archive
}

TEST(StartUp, MainRunsItsSetUpAndTheFirstSceneWaitsForBootLoading) {
    chain::ChainHost host;
    chain::start_up_data(host.module());
    host.in_child([&] {
        host.start();
        host.run_frames(120);
        EXPECT_GE(psp_display_vblanks(), 120u);
        expect_waiting_for_boot_loading();
        host.expect_no_faults();
    });
}

// Data no builder planted fails at its first use, with the poison word that
// names its address, and not by running whatever function lies at 0.
TEST(StartUp, UnplantedModuleDataFailsAtItsFirstUse) {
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

// The same module file and data folder run as the program: the frame limit
// ends the run with its capture written and exit code 0.
TEST(StartUp, TheProgramRunsTheSameModule) {
    chain::ChainHost host;
    chain::start_up_data(host.module());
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
    for (const char* fault : {"refused", "bad access", "not a recompiled function"})
        EXPECT_EQ(log.find(fault), std::string::npos) << log;
}

} // namespace
