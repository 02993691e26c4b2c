// Saves and settings that survive a crash: a child process saves in a loop
// and is killed at random points; after each kill the next start must find
// whole files that agree with each other (the state before the interrupted
// save or after it), no temporary file, and the user's own files untouched.
#include "frontend/controls_config.h"
#include "frontend/save_profiles.h"
#include "platform/file_replace.h"
#include "runtime/hle/io.h"
#include "runtime/hle/savedata.h"

#include "guest_kit.h"
#include "host_files.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr size_t kImage = RIVO_SAVE_IMAGE_SIZE;
constexpr int kKills = 25;
constexpr auto kTimeBudget = std::chrono::seconds(20);
constexpr uint32_t kParams = 0x08800000;
constexpr uint32_t kBuf = 0x08810000;
const std::string kUserFile = "a copy the user keeps";

Bytes image_of(uint32_t tag) {
    Bytes b(kImage, 0);
    // The header the game checks before it accepts a save: version 3, then
    // the image's size. Anything else would be kept aside before a save.
    const uint32_t header[2] = {3, (uint32_t)kImage};
    std::memcpy(b.data(), header, sizeof header);
    std::memcpy(b.data() + 100, &tag, sizeof tag);
    b[kImage - 1] = (uint8_t)tag;
    return b;
}

uint32_t tag_of(const Bytes& b) {
    uint32_t tag = 0;
    if (b.size() == kImage) std::memcpy(&tag, b.data() + 100, sizeof tag);
    return tag;
}

Bytes read_bytes(const fs::path& p) {
    const auto s = read_file(p);
    return s ? Bytes(s->begin(), s->end()) : Bytes{};
}

void write_bytes(const fs::path& p, const Bytes& b) {
    write_file(p, std::string(b.begin(), b.end()));
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

bool same(const ControlsConfig& a, const ControlsConfig& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Forks a child that runs `work` until it is killed, lets it get under way,
// then kills it after a random pause. False when the child ended by itself
// or did not start.
bool run_and_kill(const std::function<void(int pipe_fd)>& work, std::mt19937& rng) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        work(fds[1]);
        _exit(3);
    }
    close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    const bool started = poll(&p, 1, 5000) == 1 && read(fds[0], &c, 1) == 1;
    close(fds[0]);
    if (started) std::this_thread::sleep_for(std::chrono::microseconds(rng() % 4000));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return started && WIFSIGNALED(status);
}

// Tells the parent the loop is under way, once.
void signal_started(int fd, bool& told) {
    if (told) return;
    told = write(fd, "s", 1) == 1;
    close(fd);
}

class CrashDuringSave : public ::testing::Test {
protected:
    void SetUp() override {
        kit::setup();
        seed_ = std::random_device{}();
        rng_.seed(seed_);
        start_ = std::chrono::steady_clock::now();
    }
    bool out_of_time() const { return std::chrono::steady_clock::now() - start_ > kTimeBudget; }

    fs::path root() const { return dir_.path() / "data"; }
    fs::path saves() const { return root() / "ms/PSP/SAVEDATA/QKTZ04183"; }
    fs::path main_file() const { return saves() / "RIV2DAT"; }
    fs::path slot_file(int n) const { return saves() / ("RIV2DAT_slot" + std::to_string(n)); }
    fs::path cfg_path() const { return dir_.path() / "controls.cfg"; }

    // The program's start: controls.cfg, then the save profiles with it.
    ControlsConfig start() {
        ControlsConfig cfg;
        EXPECT_EQ(rivo_input_load_config(&cfg, cfg_path().c_str(), 0), 0) << "controls.cfg whole";
        rivo_save_start(root().c_str(), &cfg, cfg_path().c_str());
        return cfg;
    }

    // The save folder holds the expected files and nothing a crash left.
    void expect_clean_saves(const std::set<std::string>& allowed) {
        for (const std::string& n : names_in(saves())) EXPECT_TRUE(allowed.count(n)) << "left behind: " << n;
        EXPECT_EQ(read_file(saves() / "RIV2DAT.backup"), kUserFile);
    }

    TempDir dir_{"rivo2_crash"};
    unsigned seed_ = 0;
    std::mt19937 rng_;
    std::chrono::steady_clock::time_point start_;
};

TEST_F(CrashDuringSave, ControlsFileIsTheOldOrTheNewRecord) {
    SCOPED_TRACE("seed " + std::to_string(seed_));
    ControlsConfig a, b;
    rivo_input_default_config(&a);
    rivo_input_default_config(&b);
    a.active_slot = 2;
    a.master_volume = 40;
    b.active_slot = 4;
    b.vsync = 0;
    std::snprintf(b.arcade_device_match, sizeof b.arcade_device_match, "%s", std::string(200, 'm').c_str());
    ASSERT_EQ(rivo_input_save_config(&a, cfg_path().c_str()), 0);
    fs::create_directories(saves());
    write_file(saves() / "RIV2DAT.backup", kUserFile);

    int kills = 0;
    for (int i = 0; i < kKills && !out_of_time(); ++i) {
        const bool killed = run_and_kill(
            [&](int fd) {
                bool told = false;
                for (uint64_t k = 0;; ++k) {
                    rivo_input_save_config(k % 2 ? &a : &b, cfg_path().c_str());
                    signal_started(fd, told);
                }
            },
            rng_);
        ASSERT_TRUE(killed);
        ++kills;
        const ControlsConfig got = start();
        EXPECT_TRUE(same(got, a) || same(got, b)) << "after kill " << i;
        EXPECT_EQ(names_in(dir_.path()), (std::set<std::string>{"controls.cfg", "data"})) << "after kill " << i;
    }
    EXPECT_GT(kills, 0);
    expect_clean_saves({"RIV2DAT.backup"});
}

// A profile switch as the overlay makes it: the profile files, RIV2DAT, then
// controls.cfg with the new active_slot.
TEST_F(CrashDuringSave, ProfileSwitchLeavesOneConsistentProfile) {
    SCOPED_TRACE("seed " + std::to_string(seed_));
    write_bytes(slot_file(1), image_of(1));
    write_bytes(slot_file(2), image_of(2));
    write_bytes(main_file(), image_of(1));
    write_file(saves() / "RIV2DAT.backup", kUserFile);
    ControlsConfig cfg;
    rivo_input_default_config(&cfg);
    ASSERT_EQ(rivo_input_save_config(&cfg, cfg_path().c_str()), 0);
    // The fresh profile 3 as a create writes it.
    start();
    ASSERT_EQ(rivo_save_create_slot(3, 0), 0);
    const Bytes fresh3 = read_bytes(slot_file(3));
    ASSERT_EQ(fresh3.size(), kImage);
    rivo_save_settings_written(3);
    fs::remove(slot_file(3));
    ASSERT_EQ(rivo_save_select_slot(1), 0);
    rivo_save_settings_written(1);

    struct Step {
        int slot;
        bool create;
    };
    static const Step kSteps[] = {{2, false}, {1, false}, {3, true}, {2, false}, {3, false}};
    int kills = 0;
    for (int i = 0; i < kKills && !out_of_time(); ++i) {
        const bool killed = run_and_kill(
            [&](int fd) {
                bool told = false;
                ControlsConfig live = start();
                for (uint64_t k = 0;; ++k) {
                    const Step& s = kSteps[k % (sizeof kSteps / sizeof kSteps[0])];
                    if ((s.create ? rivo_save_create_slot(s.slot, 0) : rivo_save_select_slot(s.slot)) != 0) continue;
                    live.active_slot = s.slot;
                    if (rivo_input_save_config(&live, cfg_path().c_str()) == 0) rivo_save_settings_written(s.slot);
                    signal_started(fd, told);
                }
            },
            rng_);
        ASSERT_TRUE(killed);
        ++kills;
        const ControlsConfig got = start();
        const int active = rivo_save_get_active_slot();
        EXPECT_EQ(got.active_slot, active) << "after kill " << i;
        ControlsConfig on_disk;
        EXPECT_EQ(rivo_input_load_config(&on_disk, cfg_path().c_str(), 0), 0);
        EXPECT_EQ(on_disk.active_slot, active) << "after kill " << i;
        EXPECT_TRUE(read_bytes(main_file()) == read_bytes(slot_file(active))) << "after kill " << i;
        EXPECT_TRUE(read_bytes(slot_file(1)) == image_of(1));
        EXPECT_TRUE(read_bytes(slot_file(2)) == image_of(2));
        EXPECT_TRUE(!fs::exists(slot_file(3)) || read_bytes(slot_file(3)) == fresh3);
        expect_clean_saves({"RIV2DAT", "RIV2DAT_slot1", "RIV2DAT_slot2", "RIV2DAT_slot3", "RIV2DAT.backup"});
        EXPECT_EQ(names_in(dir_.path()), (std::set<std::string>{"controls.cfg", "data"}));
    }
    EXPECT_GT(kills, 0);
}

// A game save through the savedata stand-in: the active profile's file, then
// RIV2DAT.
TEST_F(CrashDuringSave, GameSaveLeavesProfileAndRiv2datAlike) {
    SCOPED_TRACE("seed " + std::to_string(seed_));
    write_bytes(slot_file(1), image_of(0));
    write_bytes(main_file(), image_of(0));
    write_file(saves() / "RIV2DAT.backup", kUserFile);
    ControlsConfig cfg;
    rivo_input_default_config(&cfg);
    ASSERT_EQ(rivo_input_save_config(&cfg, cfg_path().c_str()), 0);
    ASSERT_EQ(psp_io_set_root(root().c_str()), 0);

    uint32_t newest = 0;
    int kills = 0;
    for (uint32_t i = 1; i <= (uint32_t)kKills && !out_of_time(); ++i) {
        const bool killed = run_and_kill(
            [&](int fd) {
                bool told = false;
                start();
                for (uint32_t k = 0;; ++k) {
                    const Bytes image = image_of(i << 20 | k);
                    kit::plant(kBuf, image.data(), image.size());
                    kit::fill(kParams, 1500, 0);
                    kit::plant32(kParams + 48, {1});
                    kit::plant(kParams + 60, "QKTZ04183", 9);
                    kit::plant(kParams + 76, "<>", 2);
                    kit::plant(kParams + 100, "RIV2DAT", 7);
                    kit::plant32(kParams + 116, {kBuf, (uint32_t)kImage, (uint32_t)kImage});
                    kit::set_args({kParams});
                    hle_SavedataInitStart();
                    hle_SavedataShutdownStart();
                    signal_started(fd, told);
                }
            },
            rng_);
        ASSERT_TRUE(killed);
        ++kills;
        start();
        const Bytes main = read_bytes(main_file());
        ASSERT_EQ(main.size(), kImage) << "after kill " << i;
        EXPECT_TRUE(main == read_bytes(slot_file(1))) << "after kill " << i;
        EXPECT_TRUE(main == image_of(tag_of(main))) << "a whole image";
        EXPECT_GE(tag_of(main), newest) << "never older than a save already found";
        newest = tag_of(main);
        expect_clean_saves({"RIV2DAT", "RIV2DAT_slot1", "RIV2DAT.backup"});
    }
    EXPECT_GT(kills, 0);
    EXPECT_GT(newest, 0u);

    // Without a crash record the start leaves a hand-placed RIV2DAT as it is.
    write_bytes(main_file(), image_of(77));
    start();
    EXPECT_TRUE(read_bytes(main_file()) == image_of(77));
    EXPECT_EQ(tag_of(read_bytes(slot_file(1))), newest);
}

// The crash this is all about, made by hand: RIV2DAT already holds the new
// profile and controls.cfg still names the old one.
TEST_F(CrashDuringSave, SwitchWithoutItsControlsWriteIsFinishedAtStart) {
    write_bytes(slot_file(1), image_of(1));
    write_bytes(slot_file(2), image_of(2));
    write_bytes(main_file(), image_of(1));
    ControlsConfig cfg;
    rivo_input_default_config(&cfg);
    ASSERT_EQ(rivo_input_save_config(&cfg, cfg_path().c_str()), 0);
    start();
    ASSERT_EQ(rivo_save_select_slot(2), 0);
    EXPECT_EQ(rivo_save_switch_pending(), 1);
    EXPECT_TRUE(read_bytes(main_file()) == image_of(2));

    const ControlsConfig got = start();
    EXPECT_EQ(got.active_slot, 2);
    EXPECT_EQ(rivo_save_get_active_slot(), 2);
    ControlsConfig on_disk;
    EXPECT_EQ(rivo_input_load_config(&on_disk, cfg_path().c_str(), 0), 0);
    EXPECT_EQ(on_disk.active_slot, 2);
    EXPECT_EQ(rivo_save_switch_pending(), 0);
    EXPECT_EQ(names_in(saves()), (std::set<std::string>{"RIV2DAT", "RIV2DAT_slot1", "RIV2DAT_slot2"}));

    // Once controls.cfg names the profile, the switch leaves nothing behind.
    ASSERT_EQ(rivo_save_select_slot(1), 0);
    cfg.active_slot = 1;
    ASSERT_EQ(rivo_input_save_config(&cfg, cfg_path().c_str()), 0);
    rivo_save_settings_written(1);
    EXPECT_EQ(rivo_save_switch_pending(), 0);
    EXPECT_EQ(names_in(saves()), (std::set<std::string>{"RIV2DAT", "RIV2DAT_slot1", "RIV2DAT_slot2"}));
    EXPECT_EQ(start().active_slot, 1);
    EXPECT_TRUE(read_bytes(main_file()) == image_of(1));
}

} // namespace
