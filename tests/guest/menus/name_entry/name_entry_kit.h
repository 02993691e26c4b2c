// Shared set-up of the name-entry tests: a screen in guest memory, the real
// step-state helpers, fake file requests, keyboard, message dialog,
// power-event word, the real name hash, text conversion and string
// routines of the run-time library, the real code reader of the text
// engine, and sceKernelMemcpy and sceWlanGetEtherAddr through the runtime's
// own handlers; every call to a fake is recorded.
#pragma once

#include "guest/menus/name_entry/name_entry.h"
#include "guest/recording_kit.h"
#include "guest/register.h"
#include "guest/ui/text/text.h"
#include "guest_kit.h"
#include "runtime/hle/game_handlers.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/text/exports.h"
#include "guest/data/progress/exports.h"

#include <string>
#include <vector>

namespace ne {

using namespace rk;

constexpr uint32_t kScreen = 0x08800000;
constexpr uint32_t kPage = 0x08801000;
constexpr uint32_t kLm = 0x08810000;
constexpr uint32_t kTableA = 0x08820000, kTableB = 0x08821000; // the table files' data
constexpr uint32_t kCacheText = 0x08830000;                      // the mode-0 initial text
constexpr uint32_t kKeyA = 0x1111, kKeyB = 0x2222;
constexpr uint32_t kNidMemset = 0xA089ECA4, kNidMemcpy = 0x1839852A, kNidWlan = 0x0C622081;

// What the fakes answer.
inline uint32_t g_loading = 0;            // the layer manager's loading answer
inline uint32_t g_kb_done = 1;            // keyboard status
inline uint32_t g_files_ready = 1;        // status of both requests
inline uint32_t g_power = 0;              // power-event word
inline uint32_t g_msg_status = 0;         // message dialog status
inline uint32_t g_button = 1;             // 1 yes

inline void install_fakes() {
    answer(ui_layers::LOADING, [](const Call&) { return g_loading; });
    answer(ui_layers::SET_FLOW_KEY, [](const Call&) { return 0u; });
    answer(files_manager::OPEN_PATH, [](const Call& c) { return c.args[1] == NE_TABLE_PATH_A ? kKeyA : kKeyB; });
    answer(files_manager::STATUS, [](const Call&) { return g_files_ready; });
    answer(files_manager::DATA, [](const Call& c) { return c.args[1] == kKeyA ? kTableA : kTableB; });
    answer(files_manager::CLOSE, [](const Call&) { return 0u; });
    answer(crt::INSTALL_CONVERSION, [](const Call&) { return 0u; });
    answer(ui_dialogs::KEYBOARD_START, [](const Call&) {
        psp_write32(ui_dialogs::globals::KEYBOARD_LENGTH, 0xFFFFFFFFu);
        return 0u;
    });
    answer(ui_dialogs::KEYBOARD_DONE, [](const Call&) { return g_kb_done; });
    answer(ui_dialogs::FIND_TEXT, [](const Call&) { return kCacheText; });
    answer(shell::POWER_EVENT, [](const Call&) { return g_power; });
    answer(ui_dialogs::NOTICE_E5F7C, [](const Call&) { return 0u; });
    answer(ui_dialogs::QUESTION_YES_E5FA0, [](const Call&) { return 0u; });
    answer(ui_dialogs::MSG_DIALOG_STATUS, [](const Call&) { return g_msg_status; });
    answer(ui_dialogs::MSG_DIALOG_BUTTON, [](const Call&) { return g_button; });
    answer(data_tables::LOCAL_PROFILE, [](const Call& c) { return c.args[0] + 0x19AEC; });
    answer(ui_screens::SCREEN_EXIT, [](const Call&) { return 0u; });
    answer(sys::HEAP_DELETE, [](const Call&) { return 0u; });
    real_nid(kNidMemset, hle_KernelMemset);
    real_nid(kNidMemcpy, hle_KernelMemcpy);
    real_nid(kNidWlan, hle_WlanGetEtherAddr);
}

// The code reader as the text engine's table registers it (the rest of that
// table stays out: the screen calls nothing else of it).
inline void setup() {
    kit::setup();
    kit::fakes().clear();
    kit::call_log().clear();
    g_log.clear();
    heap_reset();
    g_loading = 0;
    g_kb_done = 1;
    g_files_ready = 1;
    g_power = 0;
    g_msg_status = 0;
    g_button = 1;
    for (GuestTable t : {guest_crt_table(), guest_inline_table(), guest_menus_name_entry_table()})
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    kit::register_real(guest_ui_text_table(), ui_text::READ_CODE);
    install_fakes();
    // The name hash reads only the text and the character classes, the
    // conversion only its text: the real ones run, recorded.
    record_real(guest_system_table(), sys::NAME_HASH);
    record_real(guest_crt_table(), crt::WIDE_TO_MB);
    rk::plant_case_table();
}

inline uint32_t w(uint32_t at) { return psp_read32(at); }

// A screen through the constructor and init with the script's mode and
// record index; the log cleared.
inline void make_screen(uint32_t mode, uint32_t record = 0) {
    psp_write32(data_progress::globals::SCRIPT_VAR_0, mode);
    psp_write32(data_progress::globals::SCRIPT_VAR_1, record);
    kit::fill(kScreen, 0x38, 0xCC);
    call(0x55174, {kScreen});
    call(0x55220, {kScreen, 5, kLm, kPage});
    g_log.clear();
}
inline uint32_t state() { return w(kScreen + ui_screens::menu_screen::STEP); }
inline void frame() { call(0x555F4, {kScreen}); }

// The screen in state 2 with its requests open (as state 0 and four frames
// of state 1 leave it); the log cleared.
inline void to_keyboard(uint32_t mode, uint32_t record = 0) {
    make_screen(mode, record);
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(state(), 2u);
    g_log.clear();
}

// The keyboard's finished text.
inline void typed(const std::u16string& s, int32_t count = -1) {
    kit::fill(ui_dialogs::globals::KEYBOARD_OUTPUT, 128, 0xBB);
    for (size_t i = 0; i < s.size(); ++i) psp_write16(ui_dialogs::globals::KEYBOARD_OUTPUT + 2 * (uint32_t)i, s[i]);
    psp_write16(ui_dialogs::globals::KEYBOARD_OUTPUT + 2 * (uint32_t)s.size(), 0);
    psp_write32(ui_dialogs::globals::KEYBOARD_LENGTH, count < 0 ? (uint32_t)s.size() : (uint32_t)count);
}

inline std::vector<uint8_t> units(const std::u16string& s, bool end = true) {
    std::vector<uint8_t> b;
    for (char16_t c : s) { b.push_back((uint8_t)c); b.push_back((uint8_t)(c >> 8)); }
    if (end) { b.push_back(0); b.push_back(0); }
    return b;
}

} // namespace ne
