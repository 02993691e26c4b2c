// The IO error dialog jobs of states 7 to 9, driven by the real step after
// real firmware errors: the give-up course of the second path form, the
// install-directory fallback through the re-open from the disc, the wait
// while another dialog is open, and a give-up whose request was opened more
// than once.
#include "manager_kit.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/data/progress/exports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace files_kit;

struct FilesDialogTest : ::testing::Test {
    void SetUp() override {
        files_kit::setup();
        kit::plant32(0xE65E8, {0}); // the install table used after a fallback: empty
    }
};

uint32_t state_of(uint32_t hash) {
    const uint32_t r = find(hash);
    return r ? at(r, REQ_STATE) : 0xFFFFFFFFu;
}

TEST_F(FilesDialogTest, AnOpenDialogHoldsTheRequestButNotTheOnesBehindIt) {
    add_file("disc0:/next.bin", text_bytes("next"));
    for (uint32_t state : {IO_ERROR_MESSAGE, IO_ERROR_SECOND, IO_ERROR_RESUME}) {
        for (uint32_t saved : {IO_IDLE, IO_START}) {
            SCOPED_TRACE(state * 100 + saved);
            kit::fill(FM, 16, 0);
            const uint32_t h = kit::call(0x12964, {FM, str("stuck.bin"), 0xFFFF});
            set(find(h), REQ_STATE, state);
            set(find(h), REQ_SAVED_STATE, saved);
            set(find(h), REQ_FD, 0xFFFFFFFF);
            const uint32_t next = kit::call(0x12964, {FM, str("next.bin"), 0xFFFF});
            dialog().statuses = {3, 3}; // state 9 asks twice: its own job, then the state-10 job
            dialog().shown.clear();
            step();
            EXPECT_EQ(state_of(h), state);
            EXPECT_TRUE(dialog().shown.empty());
            EXPECT_EQ(at(find(next), REQ_STATUS), 1u);
        }
    }
}

TEST_F(FilesDialogTest, TheSecondPathFormGivesUpAfterItsMessage) {
    // The file is missing: the open fails with a negative descriptor.
    const uint32_t h = kit::call(0x12F84, {FM, str("net/profile.dat")});
    dialog().statuses = {0, 4, 0}; // the message of state 7, then one step open
    std::vector<uint32_t> states, results;
    for (int i = 0; i < 4; ++i) {
        step();
        states.push_back(state_of(h));
        results.push_back(kit::call(0x131A4, {FM, h}));
    }
    EXPECT_EQ(states, (std::vector<uint32_t>{7u, 8u, 8u, 0xFFFFFFFF}));
    EXPECT_EQ(results, (std::vector<uint32_t>{kNotFound, kNotFound, kNotFound, 0xFFFFFFFF}));
    EXPECT_EQ(psp_read8(FM + MGR_ALT_ERROR_FLAG), 1u);
    EXPECT_EQ(dialog().shown, std::vector<uint32_t>{ui_dialogs::NOTICE_E61EC});
    EXPECT_TRUE(io().closed.empty()); // no descriptor, no firmware close
    EXPECT_EQ(request_count(), 0u);
    EXPECT_EQ(live_blocks(), 0u);
}

TEST_F(FilesDialogTest, AGivenUpRequestOpenedThreeTimesIsClosedOverThreeSteps) {
    add_file("ms0:/second/s.at3", text_bytes("stream"));
    const uint32_t h = kit::call(0x12F84, {FM, str("s.at3")});
    step();
    const uint32_t r = find(h);
    ASSERT_EQ(at(r, REQ_STATUS), 1u);
    const uint32_t fd = at(r, REQ_FD);
    set(r, REQ_STATUS, 0);
    set(r, REQ_STATE, IO_ERROR_SECOND);
    set(r, REQ_SAVED_STATE, IO_IDLE);
    set(r, REQ_OPEN_COUNT, 2);
    std::vector<uint32_t> states;
    for (int i = 0; i < 3; ++i) {
        step();
        states.push_back(state_of(h));
    }
    EXPECT_EQ(states, (std::vector<uint32_t>{8u, 8u, 0xFFFFFFFF}));
    EXPECT_EQ(io().closed, std::vector<uint32_t>{fd});
    EXPECT_EQ(io().fds.count(fd), 0u);
}

TEST_F(FilesDialogTest, AnInstallFileFallsBackToTheDiscThroughThreeMessages) {
    kit::plant_str(FM + MGR_INSTALL_GAME_NAME, "GAME");
    kit::plant_str(FM + MGR_INSTALL_SAVE_NAME, "DATA");
    const uint32_t node = allocate(INSTALL_RECORD_SIZE, 0, 1);
    kit::fill(node, INSTALL_RECORD_SIZE, 0);
    psp_write32(node + INSTALL_NAME_HASH, name_hash("se.bin"));
    kit::plant32(FM + MGR_INSTALL_ENTRIES, {node, node, 0, 1});
    psp_write32(data_progress::globals::SCRIPT_VAR_133, 0xFFFF0000);
    add_file("disc0:/se.bin", text_bytes("from the disc")); // not in the install directory

    const uint32_t h = kit::call(0x12964, {FM, str("se.bin"), 0xFFFF});
    ASSERT_EQ(at(find(h), REQ_MODE), 1u);
    std::vector<uint32_t> states;
    for (int i = 0; i < 6; ++i) {
        step();
        states.push_back(state_of(h));
    }
    EXPECT_EQ(states, (std::vector<uint32_t>{7u, 8u, 9u, 11u,
                                             0u, 13u}));
    EXPECT_EQ(dialog().shown,
              (std::vector<uint32_t>{ui_dialogs::NOTICE_E61A8, ui_dialogs::NOTICE_E5ABC, ui_dialogs::NOTICE_E61A8}));
    EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_133), 1u);
    EXPECT_EQ(dialog().registrations, 1u);
    const uint32_t r = find(h);
    EXPECT_EQ(at(r, REQ_MODE), 3u);
    EXPECT_EQ(at(r, REQ_STATUS), 1u);
    EXPECT_EQ(kit::str(at(r, REQ_DATA), 13), "from the disc");
    ASSERT_FALSE(io().opened.empty());
    EXPECT_EQ(io().opened.front(), "ms0:/inst/GAMEDATA/SE.BIN");
    EXPECT_EQ(io().opened.back(), "disc0:/se.bin");
}

TEST_F(FilesDialogTest, JobsWaitStepAfterStepForTheDialog) {
    const uint32_t h = kit::call(0x12964, {FM, str("w.bin"), 0xFFFF});
    const uint32_t r = find(h);
    set(r, REQ_STATE, IO_ERROR_MESSAGE);
    set(r, REQ_SAVED_STATE, IO_START);
    dialog().statuses = {1, 2, 3, 0};
    std::vector<uint32_t> states;
    for (int i = 0; i < 4; ++i) {
        step();
        states.push_back(state_of(h));
    }
    EXPECT_EQ(states, (std::vector<uint32_t>{7u, 7u, 7u, 8u}));
    EXPECT_EQ(dialog().shown, std::vector<uint32_t>{ui_dialogs::NOTICE_E61A8});
}

} // namespace
