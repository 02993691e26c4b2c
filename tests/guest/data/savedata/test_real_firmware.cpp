// The save requests over the runtime's own savedata, install and message
// dialog stand-ins on a temporary data folder: every request kind and
// variant, with and without a save there, the questions that come up, the
// file written when the player asked for it, and a failed write reaching
// the game as a failure. The message-dialog directory's calls are stand-ins
// at their addresses that run the real firmware dialog.
#include "savedata_kit.h"
#include "temp_dir.h"

#include "frontend/save_profiles.h"
#include "runtime/hle.h"
#include "runtime/hle/dialogs.h"
#include "runtime/hle/io.h"
#include "runtime/hle/savedata.h"
#include "guest/ui/dialogs/exports.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace sk;
namespace fs = std::filesystem;

constexpr uint32_t kMsgBlock = kD + 0x34;
constexpr uint32_t kSite = 0x00001000; // the stand-ins' return address

// The dialogs the stand-ins showed, by name.
std::vector<std::string> g_questions;

void msg_start(const char* name) {
    g_questions.push_back(name);
    kit::fill(kMsgBlock, 0x2C4, 0);
    psp_write32(kMsgBlock, 0x2C4);
    psp_cpu.gpr[PSP_A0] = kMsgBlock;
    psp_call_guest_fn(psp_import_sceUtilityMsgDialogInitStart, kSite);
}

void install_stand_ins() {
    psp_hle_register(kSdInit, "test", "real", hle_SavedataInitStart);
    psp_hle_register(kSdStatus, "test", "real", hle_SavedataGetStatus);
    psp_hle_register(kSdShutdown, "test", "real", hle_SavedataShutdownStart);
    psp_hle_register(kSdUpdate, "test", "real", hle_SavedataUpdate);
    psp_hle_register(kGiInit, "test", "real", hle_InstallInitStart);
    psp_hle_register(kGiStatus, "test", "real", hle_InstallGetStatus);
    psp_hle_register(kGiShutdown, "test", "real", hle_InstallShutdownStart);
    psp_hle_register(kGiUpdate, "test", "real", hle_InstallUpdate);
    psp_hle_register(kMsgInit, "test", "real", hle_MsgDialogInitStart);
    psp_hle_register(kMsgStatus, "test", "real", hle_MsgDialogGetStatus);
    psp_hle_register(kMsgShutdown, "test", "real", hle_MsgDialogShutdownStart);
    psp_hle_register(kMsgUpdate, "test", "real", hle_MsgDialogUpdate);
    psp_hle_register(kMsgAbort, "test", "real", hle_MsgDialogAbort);
    psp_hle_register(kDevctlNid, "test", "real", hle_Devctl);
    psp_hle_register(kIoOpen, "test", "real", hle_Open);
    psp_hle_register(kIoClose, "test", "real", hle_Close);
    static const std::map<uint32_t, const char*> kShows = {
        {ui_dialogs::MSG_DIALOG_ERROR_CODE, "error message"},      {ui_dialogs::QUESTION_BY_CHOICE, "question"},
        {ui_dialogs::NOTICE_BY_CODE, "message"},        {ui_dialogs::NOTICE_BY_KIND, "canned message"},
        {ui_dialogs::QUESTION_E5768, "overwrite"},      {ui_dialogs::NOTICE_E5C28, "delete done"},
        {ui_dialogs::QUESTION_E5C4C, "save error"},    {ui_dialogs::QUESTION_E5C80, "load error"},
        {ui_dialogs::QUESTION_E5CB4, "install error"}, {ui_dialogs::QUESTION_E5CE0, "save confirmation"},
        {ui_dialogs::QUESTION_E5D50, "load confirmation"}, {ui_dialogs::QUESTION_E5DC0, "install confirmation"},
        {ui_dialogs::QUESTION_E5E38, "delete confirmation"},
    };
    for (const auto& [addr, name] : kShows) {
        const uint32_t a = addr;
        const char* n = name;
        kit::fake(a, 0, [a, n] {
            const uint32_t a1 = psp_cpu.gpr[PSP_A1];
            std::string what = n;
            if (a == ui_dialogs::QUESTION_BY_CHOICE || a == ui_dialogs::NOTICE_BY_CODE || a == ui_dialogs::NOTICE_BY_KIND) what += " " + std::to_string(a1);
            msg_start(what.c_str());
            psp_cpu.gpr[PSP_V0] = 0;
        });
    }
    kit::fake(ui_dialogs::MSG_DIALOG_STATUS, 0,
              [] { psp_call_guest_fn(psp_import_sceUtilityMsgDialogGetStatus, kSite); });
    kit::fake(ui_dialogs::MSG_DIALOG_ABORT, 0, [] { psp_call_guest_fn(psp_import_sceUtilityMsgDialogAbort, kSite); });
    kit::fake(ui_dialogs::MSG_DIALOG_BUTTON, 0, [] { psp_cpu.gpr[PSP_V0] = psp_read32(kButtonWord); });
}

// The system layer's end of frame: running utilities updated, a finished
// message dialog shut down by its owner's service.
void real_end_frame() {
    hle_SavedataGetStatus();
    if (psp_cpu.gpr[PSP_V0] == 2) hle_SavedataUpdate();
    hle_InstallGetStatus();
    if (psp_cpu.gpr[PSP_V0] == 2) hle_InstallUpdate();
    hle_MsgDialogGetStatus();
    if (psp_cpu.gpr[PSP_V0] == 2) hle_MsgDialogUpdate();
    else if (psp_cpu.gpr[PSP_V0] == 3) hle_MsgDialogShutdownStart();
}

int32_t real_drive(uint32_t interactive, int* frames) {
    int32_t v = 0;
    for (*frames = 0; *frames < 300 && v == 0; ++*frames) {
        call(0x15038, {kIm});
        v = (int32_t)call(0x1CA1C, {kG, interactive});
        real_end_frame();
    }
    return v;
}

std::string image(uint8_t seed, uint32_t version) {
    std::string s(RIVO_SAVE_IMAGE_SIZE, 0);
    for (size_t i = 0; i < s.size(); ++i) s[i] = (char)(uint8_t)(seed + i * 13 + (i >> 9));
    const uint32_t head[2] = {version, (uint32_t)RIVO_SAVE_IMAGE_SIZE};
    std::memcpy(s.data(), head, sizeof head);
    return s;
}
std::string read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}
void write_file(const fs::path& p, const std::string& s) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << s;
}

class RealFirmware : public ::testing::Test {
protected:
    TempDir dir{"rivo2_guest_save"};

    void SetUp() override {
        sk::setup(false);
        std::error_code ec;
        fs::remove_all(dir.path() / "ms", ec);
        fs::remove_all(dir.path() / "profiles", ec);
        savedata_reset();
        ASSERT_EQ(psp_io_set_root(dir.path().c_str()), 0);
        rivo_save_init((dir.path() / "profiles").c_str(), 1);
        install_stand_ins();
        g_questions.clear();
        call(0x13980, {kIm, 0xE6D2C, 0, 0xFFFF, 0});
        for (int i = 0; i < 4; ++i) real_end_frame(); // nothing left over from an earlier case
    }
    fs::path save_file() const { return dir.path() / "ms/PSP/SAVEDATA" / (kGameName + kSaveName) / kSaveFile; }
    // The save block as the game holds it.
    void plant_block(const std::string& s) { kit::plant(kG + shell::game_object::SAVE_BLOCK, s.data(), s.size()); }
    std::string block() const {
        std::string s(RIVO_SAVE_IMAGE_SIZE, 0);
        for (size_t i = 0; i < s.size(); ++i) s[i] = (char)psp_read8(kG + shell::game_object::SAVE_BLOCK + (uint32_t)i);
        return s;
    }
};

using Questions = std::vector<std::string>;

struct Case {
    const char* name;
    uint32_t starter, a1, interactive;
    bool existing;       // an accepted save lies there before
    int32_t answer;
    Questions questions;
    bool written;        // the game's block is in the file afterwards
    int frames;
};

// The stand-ins answer every question with its first button (yes) and find
// no data only for a read: a write of mode 12 creates the file, so a save
// never takes the new-save path, and mode 21 deletes nothing.
const Case kCases[] = {
    {"save", 0x1BEB4, 0, 1, false, 1, {"question 1", "canned message 5"}, true, 13},
    {"save over a save", 0x1BEB4, 0, 1, true, 1, {"question 1", "canned message 5"}, true, 13},
    {"save at once", 0x1BEB4, 1, 1, false, 1, {}, true, 6},
    {"save at once over a save", 0x1BEB4, 1, 1, true, 1, {}, true, 6},
    {"fresh save", 0x1BDCC, 0, 1, false, 1, {"question 1", "canned message 5"}, true, 13},
    {"fresh save over a save", 0x1BDCC, 0, 1, true, 1, {"question 1", "canned message 5"}, true, 13},
    {"load", 0x1BFF8, 0, 1, true, 1, {"canned message 6"}, false, 6},
    {"load, second variant", 0x1BFF8, 1, 1, true, 1, {}, false, 3},
    {"load without a save", 0x1BFF8, 0, 1, false, 1, {"error message", "load error"}, false, 9},
    {"load without a save, second variant", 0x1BFF8, 1, 1, false, 1, {"load error"}, false, 6},
    {"load without a save, not interactive", 0x1BFF8, 0, 0, false, -2, {"error message"}, false, 6},
    {"install", 0x1C128, 0, 1, false, 1, {}, false, 3},
    {"delete", 0x1C1C4, 0, 1, true, 1, {}, false, 3},
    {"delete, then a fresh save", 0x1C1C4, 1, 1, true, 1,
     {"delete done", "question 1", "canned message 5"}, true, 18},
    {"delete without a save", 0x1C1C4, 0, 1, false, 1, {}, false, 3},
};

TEST_F(RealFirmware, EveryRequestKindAndVariant) {
    for (const Case& c : kCases) {
        SetUp();
        SCOPED_TRACE(c.name);
        const std::string before = image(1, 3), game = image(2, 3);
        if (c.existing) write_file(save_file(), before);
        plant_block(game);
        call(c.starter, {kG, c.a1});
        int frames = 0;
        EXPECT_EQ(real_drive(c.interactive, &frames), c.answer);
        EXPECT_EQ(g_questions, c.questions);
        const bool loads = c.starter == 0x1BFF8;
        if (c.written) {
            EXPECT_TRUE(read_file(save_file()) == game);
        } else if (c.existing) {
            EXPECT_TRUE(read_file(save_file()) == before);
        } else {
            EXPECT_FALSE(fs::exists(save_file()));
        }
        if (loads && c.existing) {
            EXPECT_TRUE(block().substr(0, 4096) == before.substr(0, 4096));
            EXPECT_EQ(blk(SB_DATA_SIZE), (uint32_t)RIVO_SAVE_IMAGE_SIZE);
        } else {
            EXPECT_TRUE(block() == game);
        }
        EXPECT_FALSE(fs::exists(save_file().string() + ".bak"));
        EXPECT_EQ(frames, c.frames);
    }
}

// A save over a file the game would not load keeps that file beside it.
TEST_F(RealFirmware, SaveOverARefusedFileKeepsIt) {
    const std::string other = image(7, 2), game = image(8, 3);
    write_file(save_file(), other);
    plant_block(game);
    call(0x1BEB4, {kG, 1});
    int frames = 0;
    EXPECT_EQ(real_drive(1, &frames), 1);
    EXPECT_TRUE(read_file(save_file()) == game);
    EXPECT_TRUE(read_file(save_file().string() + ".bak") == other);
}

// Runs body in a forked child whose files cannot grow past limit bytes, as
// on a full disk; returns what the body reported.
std::string in_full_disk_child(const std::function<std::string()>& body) {
    int report[2];
    if (pipe(report) != 0) return "no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small{};
        getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 4096;
        if (setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(3);
        const std::string out = body();
        const bool sent = write(report[1], out.data(), out.size()) == (ssize_t)out.size();
        _exit(sent ? 0 : 4);
    }
    close(report[1]);
    std::string all;
    char chunk[256];
    ssize_t n;
    while ((n = read(report[0], chunk, sizeof chunk)) > 0) all.append(chunk, (size_t)n);
    close(report[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return all;
}

// A write that fails reaches the game: the firmware's error message, then
// -2 for a caller that does not ask, or the save's question for one that
// does; the old save stays whole.
TEST_F(RealFirmware, FailedWriteReachesTheGame) {
    const std::string before = image(3, 3);
    for (uint32_t interactive : {0u, 1u}) {
        SetUp();
        write_file(save_file(), before);
        plant_block(image(4, 3));
        const std::string got = in_full_disk_child([&] {
            call(0x1BEB4, {kG, 1});
            int frames = 0;
            const int32_t v = real_drive(interactive, &frames);
            std::string out = std::to_string(v);
            for (const std::string& q : g_questions) out += "|" + q;
            return out + "|" + std::to_string(calls_to(ui_dialogs::MSG_DIALOG_ERROR_CODE).size());
        });
        EXPECT_EQ(got, interactive ? "1|error message|save error|0" : "-2|error message|0");
        EXPECT_TRUE(read_file(save_file()) == before);
    }
}

} // namespace
