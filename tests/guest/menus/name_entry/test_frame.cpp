// The name-entry screen's per-frame method: loading and settling, the
// keyboard's outcome by mode, the dialogs, the stores and the exit.
#include "name_entry_kit.h"

#include "runtime/log.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"

#include <cstdlib>

namespace {

using namespace ne;

// The marker differs from the 0xCC that make_screen fills the screen with and the 0xBB that
// typed() fills the keyboard output with, so a marker byte found in a store field means that the
// screen left it alone.
constexpr uint8_t kMarker = 0xEE;

// The loops and the multi-part tests below call SetUp again by hand, because the framework runs it
// once per test and each row needs fresh fakes, an empty log and marked fields.
class NameEntryFrame : public ::testing::Test {
protected:
    void SetUp() override {
        setup();
        // No forbidden words unless a test plants some.
        psp_write32(NE_WORD_TABLE, 0);
        for (uint32_t at : {data_progress::globals::SAVE_PLAYER_NAME, data_progress::globals::SAVE_NAME_FIELD,
                            shell::globals::CODE_TEXT, data_progress::globals::PROFILES})
            kit::fill(at, 64, kMarker);
        // The 64 extra bytes lie past the last record, so a store that runs beyond the table shows
        // there.
        kit::fill(data_progress::globals::PROGRESS_RECORDS,
                  data_progress::progress_record::SIZE * data_progress::progress_record::COUNT + 64, kMarker);
    }
    // Pads the expected bytes with the marker up to n. For example "RIVO" with its end unit is 10
    // bytes, so marked(units(u"RIVO"), 38) is those 10 bytes and then 28 markers.
    std::vector<uint8_t> marked(std::vector<uint8_t> b, size_t n) {
        b.resize(n, kMarker);
        return b;
    }
};

TEST_F(NameEntryFrame, LoadingThenFourFramesOfSettling) {
    make_screen(2);
    // While the layer manager answers that it is loading, step 0 must hold without starting the
    // keyboard.
    g_loading = 1;
    frame();
    EXPECT_EQ(state(), 0u);
    EXPECT_TRUE(calls_to(ui_dialogs::KEYBOARD_START).empty());
    g_loading = 0;
    // The loading frame writes the countdown, the two request keys and the
    // step; the keyboard start reads the mode and record words.
    kit::Untouched u(kScreen, 0x38, {{0, 8}, {24, 4}, {32, 4}, {40, 8}, {8, 16}});
    frame();
    EXPECT_TRUE(u.only({{8, 16}, {36, 4}, {48, 8}}));
    EXPECT_EQ(state(), 1u);
    EXPECT_EQ(w(kScreen + NES_COUNTDOWN), 3u);
    EXPECT_EQ(calls_to(ui_dialogs::KEYBOARD_START).size(), 1u);
    const std::vector<Call> opens = calls_to(files_manager::OPEN_PATH);
    ASSERT_EQ(opens.size(), 2u);
    // The paths are compared as plain addresses, since the fake only tells NE_TABLE_PATH_A from
    // everything else and would answer kKeyB for a wrong second path.
    EXPECT_EQ(opens[0].args[1], 0xEAF4Cu);
    EXPECT_EQ(opens[1].args[1], 0xEAF5Cu);
    for (const Call& c : opens) {
        EXPECT_EQ(c.args[0], files_manager::globals::FILE_MANAGER);
        EXPECT_EQ(c.args[2], 1u);
        EXPECT_EQ(c.args[3], 0u);
    }
    EXPECT_EQ(w(kScreen + NES_REQUEST_A), kKeyA);
    EXPECT_EQ(w(kScreen + NES_REQUEST_B), kKeyB);
    // The countdown starts at 3 and these frames leave 2, 1 and 0. Zero does not end the settling
    // yet.
    for (int i = 0; i < 3; ++i) {
        frame();
        EXPECT_EQ(state(), 1u) << i;
        EXPECT_EQ(w(kScreen + NES_COUNTDOWN), (uint32_t)(2 - i));
    }
    EXPECT_TRUE(calls_to(ui_layers::SET_FLOW_KEY).empty());
    // The fourth frame takes the countdown from 0 to 0xFFFFFFFF, and that is the frame which moves
    // to step 2 and sets the flow key once.
    frame();
    EXPECT_EQ(state(), 2u);
    EXPECT_EQ(w(kScreen + NES_COUNTDOWN), 0xFFFFFFFFu);
    ASSERT_EQ(calls_to(ui_layers::SET_FLOW_KEY).size(), 1u);
    EXPECT_EQ(calls_to(ui_layers::SET_FLOW_KEY)[0].args[0], kLm);
    EXPECT_EQ(calls_to(ui_layers::SET_FLOW_KEY)[0].args[1], 0u);

    // Without a layer manager nothing moves.
    make_screen(2);
    // g_loading is still 0 here, so only the null layer manager can hold the screen. make_screen
    // emptied the log, so the empty log covers just these three frames.
    psp_write32(kScreen + ui_screens::menu_screen::LAYERS, 0);
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(state(), 0u);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(NameEntryFrame, EachModeStoresWhereItShould) {
    // dst 0 marks a mode that stores nothing, field is the destination's size in bytes with the
    // end unit, and checked says whether the text is converted for the forbidden-word check.
    struct Row { uint32_t mode, record; uint32_t dst; size_t field; bool checked; };
    const Row rows[] = {
        {1, 0, shell::globals::CODE_TEXT, 34, false},
        {2, 0, data_progress::globals::SAVE_NAME_FIELD, 50, true},
        {3, 5, data_progress::globals::PROGRESS_RECORDS + 76 * 5, 22, true},
        {4, 0, 0, 0, true},
        {9, 0, 0, 0, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        SetUp();
        to_keyboard(r.mode, r.record);
        typed(u"RIVO");
        frame();
        EXPECT_EQ(state(), 3u);
        // Code mode skips the word check, so the conversion to multibyte runs for the other modes
        // only. Modes 4 and 9 are checked although they store nothing.
        EXPECT_EQ(calls_to(crt::WIDE_TO_MB).size(), r.checked ? 1u : 0u);
        ASSERT_EQ(calls_to(crt::INSTALL_CONVERSION).size(), 1u);
        EXPECT_EQ(calls_to(crt::INSTALL_CONVERSION)[0].args[0], kTableA);
        EXPECT_EQ(calls_to(crt::INSTALL_CONVERSION)[0].args[1], kTableB);
        const std::vector<Call> copies = calls_to(kNidMemcpy);
        ASSERT_EQ(copies.size(), r.dst ? 1u : 0u);
        if (r.dst) {
            EXPECT_EQ(copies[0].args[0], r.dst);
            // The copy takes only the units typed and the end unit: (4 + 1) * 2 = 10 bytes.
            EXPECT_EQ(copies[0].args[2], 10u);
            // Reads four bytes past the field, so both the unused rest of the field and its
            // neighbour must still hold the marker.
            EXPECT_EQ(kit::bytes(r.dst, r.field + 4), marked(units(u"RIVO"), r.field + 4));
        }
        for (uint32_t at : {data_progress::globals::SAVE_PLAYER_NAME, data_progress::globals::SAVE_NAME_FIELD,
                            shell::globals::CODE_TEXT})
            if (at != r.dst) {
                EXPECT_EQ(psp_read8(at), kMarker);
            }
        // Mode 1 is the first row, so the later rows also need SetUp to have dropped the code that
        // row entered.
        EXPECT_EQ(txt_codes_unread(), r.mode == 1 ? 1u : 0u); // the real code reader
        // The exit: the requests closed, B first, and code 1.
        g_log.clear();
        frame();
        EXPECT_EQ(callees(),
                  (std::vector<uint32_t>{files_manager::CLOSE, files_manager::CLOSE, ui_screens::SCREEN_EXIT}));
        EXPECT_EQ(g_log[0].args[1], kKeyB);
        EXPECT_EQ(g_log[1].args[1], kKeyA);
        EXPECT_EQ(g_log[2].args[0], kPage);
        EXPECT_EQ(g_log[2].args[1], 1u);
        EXPECT_EQ(g_log[2].args[2], 0u);
    }
}

// Code mode over the real code reader: the reader sees the text the screen
// copied (cut to its field when longer), the script words stay as they
// were, and the screen goes on to its exit.
TEST_F(NameEntryFrame, CodeModeReadsTheCodeAndRunsThroughToTheExit) {
    constexpr uint32_t kScriptBytes = shell::globals::CODE_TEXT - data_progress::globals::SCRIPT_VAR_0;
    // The code field is 34 bytes, which is 16 units and an end unit, so 40 typed units must be
    // read back as 16.
    struct Row { std::u16string typed; std::string read; };
    const Row rows[] = {
        {u"RIVO", "\"RIVO\" (4 units)"},
        {std::u16string(40, u'A'), "\"" + std::string(16, 'A') + "\" (16 units)"},
    };
    const char* had = std::getenv("QUORVANTIL_LOG");
    // The value is copied because setenv may invalidate the pointer from getenv. After this, had
    // serves only to tell whether the variable existed.
    const std::string was = had ? had : "";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.read);
        SetUp();
        kit::fill(data_progress::globals::SCRIPT_VAR_0, kScriptBytes, kMarker);
        psp_write32(data_progress::globals::SCRIPT_VAR_208, 3);
        to_keyboard(1);
        // Taken after to_keyboard, because make_screen writes the mode and the record index into
        // the first script words. From here on the frame must change none of them.
        const std::vector<uint8_t> script = kit::bytes(data_progress::globals::SCRIPT_VAR_0, kScriptBytes);
        typed(r.typed);
        // Logging is on for the one frame whose line is wanted. The old value is put back before
        // the checks, and the log is reset after both changes.
        setenv("QUORVANTIL_LOG", "1", 1);
        psp_log_reset_for_tests();
        testing::internal::CaptureStderr();
        frame();
        const std::string err = testing::internal::GetCapturedStderr();
        if (had) setenv("QUORVANTIL_LOG", was.c_str(), 1);
        else unsetenv("QUORVANTIL_LOG");
        psp_log_reset_for_tests();
        EXPECT_NE(err.find("text: code " + r.read + " entered"), std::string::npos) << err;
        EXPECT_EQ(txt_codes_unread(), 1u);
        EXPECT_EQ(txt_refusals(TXT_REFUSE_CODE_OWNER), 0u);
        EXPECT_EQ(kit::bytes(data_progress::globals::SCRIPT_VAR_0, kScriptBytes), script);
        // This is the first byte after the code field, which the 40-unit text would reach if it
        // were not cut.
        EXPECT_EQ(psp_read8(shell::globals::CODE_TEXT + shell::game_object::CODE_TEXT_SIZE), kMarker);
        EXPECT_EQ(state(), 3u);
        g_log.clear();
        frame();
        EXPECT_EQ(callees(),
                  (std::vector<uint32_t>{files_manager::CLOSE, files_manager::CLOSE, ui_screens::SCREEN_EXIT}));
        EXPECT_EQ(g_log[2].args[1], 1u);
        // The exit frame must not read the code a second time.
        EXPECT_EQ(txt_codes_unread(), 1u);
    }
}

TEST_F(NameEntryFrame, ThePlayerNameGoesToTheSaveBlockAndTheProfile) {
    struct Row { std::u16string name; };
    // Six units and the end unit fill the 14-byte name field exactly, while "AB" takes 6 bytes and
    // leaves 8 markers in it.
    for (const Row& r : {Row{u"ABCDEF"}, Row{u"AB"}}) {
        SCOPED_TRACE(r.name.size());
        SetUp();
        to_keyboard(0);
        typed(r.name);
        frame();
        EXPECT_EQ(state(), 6u);
        ASSERT_EQ(calls_to(ui_dialogs::QUESTION_YES_E5FA0).size(), 1u);
        EXPECT_EQ(calls_to(ui_dialogs::QUESTION_YES_E5FA0)[0].args[0], ui_dialogs::globals::MESSAGE_DIALOG);
        // The name is held back until the question is answered, so nothing may be copied yet.
        EXPECT_TRUE(calls_to(kNidMemcpy).empty());
        // The dialog still up: nothing.
        g_msg_status = 2;
        g_log.clear();
        frame();
        EXPECT_EQ(callees(), std::vector<uint32_t>{ui_dialogs::MSG_DIALOG_STATUS});
        // With the dialog gone, g_button is still 1 from setup, which is the answer yes.
        g_msg_status = 0;
        frame();
        EXPECT_EQ(state(), 3u);
        const std::vector<uint8_t> name = marked(units(r.name), 14);
        EXPECT_EQ(kit::bytes(data_progress::globals::SAVE_PLAYER_NAME, 16), marked(name, 16));
        EXPECT_EQ(kit::bytes(data_progress::globals::PROFILES, 14), name);
        // These six bytes are the address that the runtime's own handler gives. It follows the
        // 14-byte name in the profile, and the two markers show that nothing is written after it.
        const std::vector<uint8_t> address = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, kMarker, kMarker};
        EXPECT_EQ(kit::bytes(data_progress::globals::PROFILES + 14, 8), address);
        const std::vector<Call> copies = calls_to(kNidMemcpy);
        // The order matters: the name goes to the save block first, because the third copy reads
        // it from there. That copy always takes 14 bytes, so the markers behind a short name reach
        // the profile as well.
        ASSERT_EQ(copies.size(), 3u);
        EXPECT_EQ(copies[0].args[2], 2 * r.name.size() + 2);
        EXPECT_EQ(copies[1].args[0], data_progress::globals::PROFILES + 14);
        EXPECT_EQ(copies[1].args[2], 6u);
        EXPECT_EQ(copies[2].args[0], data_progress::globals::PROFILES);
        EXPECT_EQ(copies[2].args[1], data_progress::globals::SAVE_PLAYER_NAME);
        EXPECT_EQ(copies[2].args[2], 14u);
        // The fake answers its argument plus 0x19AEC, so the profile address comes out right only
        // if the progress model is passed.
        EXPECT_EQ(calls_to(data_tables::LOCAL_PROFILE)[0].args[0], data_progress::globals::PROGRESS_MODEL);
    }
}

TEST_F(NameEntryFrame, RoadsThatStoreNothing) {
    // Keyboard still running, or a table file not ready: the screen waits.
    to_keyboard(2);
    typed(u"RIVO");
    // The keyboard is asked first, and while it runs the table files are not looked at.
    g_kb_done = 0;
    frame();
    EXPECT_EQ(callees(), std::vector<uint32_t>{ui_dialogs::KEYBOARD_DONE});
    g_kb_done = 1;
    g_files_ready = 0;
    g_log.clear();
    frame();
    // One status call is enough: the first request that is not ready ends the frame before the
    // second is asked about.
    EXPECT_EQ(callees(), (std::vector<uint32_t>{ui_dialogs::KEYBOARD_DONE, files_manager::STATUS}));
    EXPECT_EQ(state(), 2u);
    g_files_ready = 1;

    // Unchanged or cancelled: straight to the exit, unchecked.
    typed(u"", 0);
    g_log.clear();
    frame();
    EXPECT_EQ(state(), 3u);
    EXPECT_TRUE(calls_to(crt::WIDE_TO_MB).empty());
    EXPECT_TRUE(calls_to(kNidMemcpy).empty());

    // Rejected: the plain message, then the keyboard again once it is gone.
    SetUp();
    // Planted after SetUp, which empties the word table. The row holds the word's address and the
    // match kind, and the zero words after it end the table.
    kit::plant_str(0xEA000, "RIVO");
    kit::plant32(NE_WORD_TABLE, {0xEA000, NE_MATCH_EQUALS, 0, 0});
    to_keyboard(2);
    typed(u"RIVO");
    frame();
    EXPECT_EQ(state(), 7u);
    ASSERT_EQ(calls_to(ui_dialogs::NOTICE_E5F7C).size(), 1u);
    EXPECT_EQ(calls_to(ui_dialogs::NOTICE_E5F7C)[0].args[0], ui_dialogs::globals::MESSAGE_DIALOG);
    EXPECT_TRUE(calls_to(kNidMemcpy).empty());
    // A dialog status other than 0 keeps the screen waiting in step 7.
    g_msg_status = 3;
    frame();
    EXPECT_EQ(state(), 7u);
    g_msg_status = 0;
    g_log.clear();
    frame();
    EXPECT_EQ(state(), 1u);
    // The restart goes through the full settling again, with the countdown back at 3.
    EXPECT_EQ(w(kScreen + NES_COUNTDOWN), 3u);
    ASSERT_EQ(calls_to(ui_dialogs::KEYBOARD_START).size(), 1u);
    // The third argument is the initial text. Mode 2 offers the stored name field again, not the
    // rejected text.
    EXPECT_EQ(calls_to(ui_dialogs::KEYBOARD_START)[0].args[2], data_progress::globals::SAVE_NAME_FIELD);
    EXPECT_EQ(psp_read8(data_progress::globals::SAVE_NAME_FIELD), kMarker);

    // The answer no: the keyboard again on the mode-0 text.
    SetUp();
    to_keyboard(0);
    typed(u"RIVO");
    frame();
    g_button = 2;
    g_log.clear();
    frame();
    EXPECT_EQ(state(), 1u);
    ASSERT_EQ(calls_to(ui_dialogs::KEYBOARD_START).size(), 1u);
    EXPECT_EQ(calls_to(ui_dialogs::KEYBOARD_START)[0].args[2], kCacheText);
    EXPECT_TRUE(calls_to(kNidMemcpy).empty());
    EXPECT_EQ(psp_read8(data_progress::globals::SAVE_PLAYER_NAME), kMarker);
    // Requests are not opened again by a restart.
    EXPECT_TRUE(calls_to(files_manager::OPEN_PATH).empty());
}

TEST_F(NameEntryFrame, APowerEventRestartsTheKeyboard) {
    to_keyboard(2);
    typed(u"RIVO");
    g_power = 1;
    frame();
    EXPECT_EQ(state(), 1u);
    EXPECT_EQ(calls_to(ui_dialogs::KEYBOARD_START).size(), 1u);
    // The conversion tables are installed before the power event is looked at, so a restart has
    // installed them too.
    EXPECT_EQ(calls_to(crt::INSTALL_CONVERSION).size(), 1u);
    EXPECT_TRUE(calls_to(kNidMemcpy).empty());

    // The power event is looked at before the count: a keyboard left with
    // no units restarts too instead of leaving.
    SetUp();
    to_keyboard(2);
    typed(u"", 0);
    g_power = 1;
    frame();
    EXPECT_EQ(state(), 1u);
    EXPECT_EQ(calls_to(ui_dialogs::KEYBOARD_START).size(), 1u);

    // In the confirmation with yes: the keyboard starts again (and stays
    // running) and the store still runs, reading the count the new run
    // set: no units, only the end unit's room of 0 bytes; the profile gets
    // the name field as it was and the address. The screen leaves.
    SetUp();
    to_keyboard(0);
    typed(u"RIVO");
    frame();
    // Set only now, because a power event in the frame before would have restarted the keyboard
    // instead of raising the question.
    g_power = 1;
    g_log.clear();
    frame();
    EXPECT_EQ(calls_to(ui_dialogs::KEYBOARD_START).size(), 1u);
    // The restart inside this frame sets step 1, but the store that follows it ends in step 3. The
    // countdown of 3 checked below is what remains of the restart.
    EXPECT_EQ(state(), 3u);
    ASSERT_EQ(calls_to(kNidMemcpy).size(), 3u);
    // The keyboard start writes 0xFFFFFFFF as the length, and that count plus the end unit wraps
    // to 0 units, hence 0 bytes.
    EXPECT_EQ(calls_to(kNidMemcpy)[0].args[2], 0u);
    EXPECT_EQ(kit::bytes(data_progress::globals::PROFILES, 14), std::vector<uint8_t>(14, kMarker));
    EXPECT_EQ(psp_read8(data_progress::globals::PROFILES + 14), 0x00u);
    EXPECT_EQ(psp_read8(data_progress::globals::PROFILES + 19), 0x55u);
    EXPECT_EQ(w(kScreen + NES_COUNTDOWN), 3u);
}

TEST_F(NameEntryFrame, OtherStates) {
    struct Row { uint32_t state; bool exits; uint32_t code; };
    for (const Row& r : {Row{4, true, 2}, Row{5, false, 0}, Row{8, false, 0}, Row{0x100, false, 0}}) {
        SCOPED_TRACE(r.state);
        make_screen(2);
        // The step is written directly, with no frame run before it. Step 4 still closes both
        // request slots, though nothing was opened, and leaves with code 2 instead of the usual 1.
        psp_write32(kScreen + ui_screens::menu_screen::STEP, r.state);
        frame();
        EXPECT_EQ(calls_to(ui_screens::SCREEN_EXIT).size(), r.exits ? 1u : 0u);
        if (r.exits) {
            EXPECT_EQ(calls_to(files_manager::CLOSE).size(), 2u);
            EXPECT_EQ(calls_to(ui_screens::SCREEN_EXIT)[0].args[1], r.code);
        } else {
            EXPECT_TRUE(g_log.empty());
        }
        // The exit does not change the step either.
        EXPECT_EQ(state(), r.state);
    }
}

TEST_F(NameEntryFrame, TheRecordIndexMustNameAProgressRecord) {
    // 19 is the last record and 20 the first index past it. 0x80000000 is negative when read as
    // signed, and times 76 it wraps to 0 in 32 bits, so its address would be that of record 0.
    for (uint32_t record : {19u, 20u, 0x80000000u}) {
        SCOPED_TRACE(record);
        SetUp();
        to_keyboard(3, record);
        typed(u"RIVO");
        frame();
        // A refused index drops the store but not the exit, and the guard counts it once.
        EXPECT_EQ(state(), 3u);
        EXPECT_EQ(calls_to(kNidMemcpy).size(), record < 20 ? 1u : 0u);
        EXPECT_EQ(ne_guard_count(NE_GUARD_RECORD_INDEX), record < 20 ? 0u : 1u);
        if (record == 19) {
            EXPECT_EQ(kit::bytes(data_progress::globals::PROGRESS_RECORDS + 76 * 19, 10), units(u"RIVO"));
        }
    }
    EXPECT_EQ(psp_read8(data_progress::globals::PROGRESS_RECORDS + 76 * 20), kMarker);
}

TEST_F(NameEntryFrame, EveryCopyStaysInsideItsField) {
    struct Row { uint32_t mode; uint32_t dst; uint32_t field; };
    for (const Row& r :
         {Row{0, data_progress::globals::SAVE_PLAYER_NAME, 14}, Row{1, shell::globals::CODE_TEXT, 34},
          Row{2, data_progress::globals::SAVE_NAME_FIELD, 50}, Row{3, data_progress::globals::PROGRESS_RECORDS, 22}}) {
        for (uint32_t extra : {0u, 1u, 40u}) {
            SCOPED_TRACE(::testing::Message() << r.mode << " +" << extra);
            SetUp();
            to_keyboard(r.mode, 0);
            // The units that fit beside the end unit: 6, 16, 24 and 10 for the fields of 14, 34,
            // 50 and 22 bytes.
            const uint32_t units_fit = r.field / 2 - 1;
            typed(std::u16string(units_fit + extra, u'A'));
            frame();
            // Mode 0 stores only after the question, so it needs a second frame to take the yes.
            if (r.mode == 0) frame();
            EXPECT_EQ(state(), 3u);
            std::vector<uint8_t> want = units(std::u16string(units_fit, u'A'));
            // A cut text still ends with its end unit and fills the field exactly. The two bytes
            // after the field must keep the marker.
            EXPECT_EQ(kit::bytes(r.dst, r.field + 2), marked(want, r.field + 2));
            // An exact fit is not counted as long text. A longer one counts once, also in mode 0,
            // where two frames handle it.
            EXPECT_EQ(ne_guard_count(NE_GUARD_LONG_TEXT), extra ? 1u : 0u);
            if (r.mode == 0) { EXPECT_EQ(kit::bytes(data_progress::globals::PROFILES, 14), want); }
        }
    }
}

} // namespace
