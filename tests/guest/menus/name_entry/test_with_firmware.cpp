// The name-entry screen over the real keyboard and message dialog, the real
// code reader and the runtime's own keyboard and dialog firmware: the
// keyboard enters "RIVO", the dialog answers yes.
#include "guest/ui/dialogs/dialogs_kit.h"
#include "name_entry_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/shell/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/dialogs/exports.h"

namespace {

using namespace rk;

constexpr uint32_t kScreen = ne::kScreen, kPage = ne::kPage, kLm = ne::kLm;

class NameEntryWithFirmware : public ::testing::Test {
protected:
    void SetUp() override {
        dlg::setup();
        const GuestTable t = guest_menus_name_entry_table();
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
        kit::register_real(guest_ui_text_table(), ui_text::READ_CODE);
        for (uint32_t a : {ui_layers::LOADING, ui_layers::SET_FLOW_KEY, files_manager::CLOSE, shell::POWER_EVENT,
                           ui_screens::SCREEN_EXIT})
            answer(a, [](const Call&) { return 0u; });
        answer(files_manager::OPEN_PATH, [](const Call& c) { return c.args[1]; });
        answer(files_manager::STATUS, [](const Call&) { return 1u; });
        answer(files_manager::DATA, [](const Call& c) { return c.args[1] + 0x100; });
        answer(data_tables::LOCAL_PROFILE, [](const Call& c) { return c.args[0] + 0x19AEC; });
        real_nid(ne::kNidWlan, hle_WlanGetEtherAddr);
        psp_write32(NE_WORD_TABLE, 0);
        kit::plant_str(0xE5FA0, "keep this name?");
        kit::fill(dlg::kMsg, 764, 0);
        call(ui_dialogs::KEYBOARD_CTOR, {dlg::kOsk});
        call(ui_dialogs::CACHE_CTOR, {dlg::kCache});
        kit::fill(data_progress::globals::SAVE_PLAYER_NAME, 16, 0xEE);
        kit::fill(data_progress::globals::PROFILES, 24, 0xEE);
    }
    // One frame of the game: the screen, the dialogs' frame steps and the
    // firmware's end-of-frame updates.
    void frame() {
        call(0x555F4, {kScreen});
        call(ui_dialogs::KEYBOARD_END_DRAW, {dlg::kOsk});
        call(ui_dialogs::MSG_DIALOG_BEGIN_FRAME, {dlg::kMsg});
        call(ui_dialogs::MSG_DIALOG_END_DRAW, {dlg::kMsg});
        hle_OskGetStatus();
        if (psp_cpu.gpr[PSP_V0] == 2) hle_OskUpdate();
        hle_MsgDialogGetStatus();
        if (psp_cpu.gpr[PSP_V0] == 2) hle_MsgDialogUpdate();
    }
    // A screen of this mode from construction to its exit; false when it
    // never gets there.
    bool run_screen(uint32_t mode) {
        psp_write32(data_progress::globals::SCRIPT_VAR_0, mode);
        call(0x55174, {kScreen});
        call(0x55220, {kScreen, 0xFFFF, kLm, kPage});
        const size_t exits = calls_to(ui_screens::SCREEN_EXIT).size();
        for (int frames = 0; frames < 40; ++frames) {
            frame();
            if (calls_to(ui_screens::SCREEN_EXIT).size() > exits) return true;
        }
        return false;
    }
};

TEST_F(NameEntryWithFirmware, ThePlayerNameIsTypedConfirmedAndStored) {
    psp_write32(data_progress::globals::SCRIPT_VAR_0, 0);
    call(0x55174, {kScreen});
    call(0x55220, {kScreen, 0xFFFF, kLm, kPage});
    int frames = 0;
    while (calls_to(ui_screens::SCREEN_EXIT).empty() && frames < 40) {
        frame();
        ++frames;
    }
    ASSERT_EQ(calls_to(ui_screens::SCREEN_EXIT).size(), 1u);
    EXPECT_EQ(calls_to(ui_screens::SCREEN_EXIT)[0].args[1], 1u);
    EXPECT_EQ(calls_to(dlg::kNidMsgInit).size(), 1u); // the yes/no question, once
    // "RIVO" and its end unit at the player name; the profile gets the 14
    // bytes of the field (the marker bytes behind the short name included)
    // and the runtime's network address.
    const std::vector<uint8_t> name = {'R', 0, 'I', 0, 'V', 0, 'O', 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(kit::bytes(data_progress::globals::SAVE_PLAYER_NAME, 14), name);
    EXPECT_EQ(kit::bytes(data_progress::globals::PROFILES, 14), name);
    const std::vector<uint8_t> address = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0xEE};
    EXPECT_EQ(kit::bytes(data_progress::globals::PROFILES + 14, 7), address);
    // The tables were installed before the check.
    EXPECT_EQ(psp_read32(0xFA954), NE_TABLE_PATH_A + 0x100);
    EXPECT_EQ(psp_read32(0xFA958), NE_TABLE_PATH_B + 0x100);
}

// The code is typed in mode 4 and read in mode 1, from the keyboard's last
// run: both screens reach their exit with code 1, and the code reader
// leaves script word 208 as mode 4 set it.
TEST_F(NameEntryWithFirmware, ACodeTypedInMode4IsReadInMode1) {
    kit::fill(shell::globals::CODE_TEXT, shell::game_object::CODE_TEXT_SIZE + 2, 0xEE);
    psp_write16(shell::globals::CODE_TEXT, 0);
    ASSERT_TRUE(run_screen(4));
    EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_208), 3u);
    EXPECT_EQ(psp_read16(shell::globals::CODE_TEXT), 0u); // mode 4 stores nothing
    EXPECT_EQ(txt_codes_unread(), 0u);
    ASSERT_TRUE(run_screen(1));
    const std::vector<Call> exits = calls_to(ui_screens::SCREEN_EXIT);
    ASSERT_EQ(exits.size(), 2u);
    EXPECT_EQ(exits[0].args[1], 1u);
    EXPECT_EQ(exits[1].args[1], 1u);
    const std::vector<uint8_t> code = {'R', 0, 'I', 0, 'V', 0, 'O', 0, 0, 0, 0xEE};
    EXPECT_EQ(kit::bytes(shell::globals::CODE_TEXT, 11), code);
    EXPECT_EQ(txt_codes_unread(), 1u);
    EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_208), 3u);
    EXPECT_EQ(calls_to(dlg::kNidOskInit).size(), 1u); // mode 1 starts no keyboard
}

} // namespace
