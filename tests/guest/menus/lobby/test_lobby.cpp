// The lobby: object, build and host rows, the start-up and its retry, the
// lobby menu, the host list, joining and the guest's exit.
#include "lobby_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/scenes/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

using namespace lk;

namespace {

const uint8_t kMacA[6] = {1, 2, 3, 4, 5, 6}, kMacB[6] = {9, 9, 9, 9, 9, 9};

TEST_F(Lobby, ObjectConstructionInitAndDestruction) {
    {
        // The header and both step records; everything from +0x3C is left
        // for the interface build.
        kit::Untouched u(kObj, 0x134);
        rk::call(CTOR, {kObj});
        EXPECT_TRUE(u.only({{0, 2}, {4, 4}, {8, 16}, {24, 4}, {28, 2}, {32, 4}, {36, 24}}));
    }
    kit::fill(kObj, SIZE, 0xC3);
    EXPECT_EQ(rk::call(CTOR, {kObj}), kObj);
    EXPECT_EQ(w(kObj + ui_screens::menu_screen::VTABLE), 0xF71C8u);
    EXPECT_EQ(h(kObj + ui_screens::menu_screen::ARENA), 0u);
    EXPECT_EQ(w(kObj + ui_screens::menu_screen::LAYERS), 0u);
    for (uint32_t off = ui_screens::menu_screen::STEP; off < STEPS3 + 24; off += 4)
        if (off != ui_screens::menu_screen::VTABLE && off != ui_screens::menu_screen::PAGE + 4) {
            EXPECT_EQ(w(off + kObj) & (off == ui_screens::menu_screen::SETTLE ? 0xFFFF : ~0u), 0u) << off;
        }
    EXPECT_EQ(w(kObj + FRAME_PART), 0xC3C3C3C3u); // left for the build
    kit::fill(data_progress::globals::PLAYER_CARDS - 4, data_progress::progress_model::PLAYER_CARDS_SIZE + 8, 0x77);
    g_log.clear();
    // The header and both step records only.
    kit::Untouched u(kObj, 0x134, {{32, 4}});
    rk::call(INIT, {kObj, 0x10002, kUi, kPage});
    EXPECT_TRUE(u.only({{0, 2}, {4, 4}, {8, 16}, {24, 4}, {36, 24}}));
    EXPECT_EQ(h(kObj + ui_screens::menu_screen::ARENA), 2u);
    EXPECT_EQ(w(kObj + ui_screens::menu_screen::PAGE), kPage);
    EXPECT_EQ(kit::bytes(data_progress::globals::PLAYER_CARDS, data_progress::progress_model::PLAYER_CARDS_SIZE),
              std::vector<uint8_t>(data_progress::progress_model::PLAYER_CARDS_SIZE, 0));
    EXPECT_EQ(psp_read8(data_progress::globals::PLAYER_CARDS - 1), 0x77u);
    EXPECT_EQ(psp_read8(data_progress::globals::PLAYER_CARDS + data_progress::progress_model::PLAYER_CARDS_SIZE),
              0x77u);
    ASSERT_EQ(calls_to(ui_layers::LOAD_BUNDLE).size(), 1u);
    EXPECT_EQ(calls_to(ui_layers::LOAD_BUNDLE)[0].args[2], 0xEB2A0u);
    EXPECT_EQ(calls_to(ui_screens::ITEM_TABLES)[0].args[1], 12u);
    EXPECT_EQ(calls_to(kScenePackage).size(), 1u);
    // Flags without bit 0 keep the memory; a null object is ignored.
    g_log.clear();
    rk::call(DTOR, {kObj, 2});
    rk::call(DTOR, {0, 3});
    EXPECT_TRUE(calls_to(sys::HEAP_DELETE).empty());
    EXPECT_EQ(w(kObj + ui_screens::menu_screen::VTABLE), 0xF78B0u);
    rk::call(DTOR, {kObj, 3});
    ASSERT_EQ(calls_to(sys::HEAP_DELETE).size(), 1u);
    EXPECT_EQ(calls_to(sys::HEAP_DELETE)[0].args[1], kObj);
}

TEST_F(Lobby, BuildShowsTheFirstOptionAndEmptyRows) {
    // Of the screen, the build frame writes the interface records, the
    // cursor, delay and scroll words, the start-up flag, the countdown and
    // the step; the row slots' +4..+7 and +10..+11 keep what they held.
    kit::Untouched u(kObj, 0x134, {{0, 0x134}});
    frame();
    EXPECT_TRUE(u.only({{8, 16}, {28, 2}, {0x3C, 16}, {0x4C, 24}, {0x64, 12}, {0x70, 4}, {0x78, 2}, {0x7C, 4},
                        {0x84, 2}, {0x88, 4}, {0x90, 2}, {0x94, 4}, {0x9C, 2}, {0xA0, 4}, {0xA8, 2}, {0xAC, 4},
                        {0xB4, 2}, {0xB8, 96}, {0x118, 4}, {0x124, 4}, {0x128, 2}, {0x12C, 4}}));
    EXPECT_EQ(w(kObj + CURSOR), 0u);
    EXPECT_EQ(h(kObj + REFRESH_DELAY), 0u);
    EXPECT_EQ(w(kObj + SCROLL_FRAMES), 0u);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(h(kObj + FRAME_ELEMENTS + 2 * k), k);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(h(kObj + LIST_FRAME_ELEMENTS + 2 * k), 8 + k);
    const uint32_t opt[] = {4, 5, 6, 7};
    for (uint32_t j = 0; j < 2; ++j) {
        EXPECT_EQ(h(kObj + OPTIONS + OPTION_SIZE * j + OPTION_CURRENT), opt[2 * j]);
        EXPECT_EQ(h(kObj + OPTIONS + OPTION_SIZE * j + OPTION_OTHER), opt[2 * j + 1]);
        EXPECT_EQ(h(kObj + OPTIONS + OPTION_SIZE * j + OPTION_TEXTS), 2 * j);
        EXPECT_EQ(h(kObj + OPTIONS + OPTION_SIZE * j + OPTION_TEXTS + 2), 2 * j + 1);
    }
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(h(kObj + HOST_ROWS + ROW_SIZE * i + ROW_TEXT), i + 4);
        EXPECT_EQ(w(kObj + HOST_ROWS + ROW_SIZE * i + 4), 0xC3C3C3C3u);
    }
    // Element bindings: id, animation, bits.
    const std::vector<std::array<uint32_t, 4>> binds = {
        {0, 0, 0, 1}, {1, 1, 1, 1}, {2, 2, 1, 1}, {3, 3, 0, 1}, {4, 1, 1, 1}, {5, 2, 1, 1},
        {6, 1, 1, 1}, {7, 2, 1, 1}, {8, 0, 0, 1}, {9, 1, 1, 1}, {10, 2, 0, 1}, {11, 3, 0, 1}};
    const auto got = calls_to(ui_layers::BIND_ELEMENT);
    ASSERT_EQ(got.size(), binds.size());
    for (size_t i = 0; i < binds.size(); ++i)
        EXPECT_EQ((std::array<uint32_t, 4>{got[i].args[1], got[i].args[2], got[i].args[3], got[i].args[4]}), binds[i]);
    // The last two restarts of the build are 4 then 7; the rows show host indices 0..5.
    const auto first_slot = calls_to(ui_windows::START_CUE).at(0);
    EXPECT_EQ((std::array<uint32_t, 5>{first_slot.args[1], first_slot.args[2], first_slot.args[3], first_slot.args[4], first_slot.args[5]}),
              (std::array<uint32_t, 5>{0, 0, 0, 1, 0}));
    EXPECT_EQ(calls_to(ui_screens::ITEM_TEXT_BY_KEY).size(), 4u + 6u);
    const auto keys = calls_to(ui_screens::ITEM_TEXT_BY_KEY);
    for (uint32_t t = 0; t < 4; ++t) {
        EXPECT_EQ(keys[t].args[1], t);
        EXPECT_EQ(keys[t].args[3], key_of(t < 2 ? T_HOST : T_JOIN));
    }
    EXPECT_EQ(keys[4].args[3], key_of(0xEB2B4u));
    EXPECT_EQ(calls_to(ui_windows::COUNTER_BUILD).size(), 24u);
}

// Host rows from cursor 12: the ring wraps after 14; an open host shows its
// name and full mark, a host not open or empty shows the empty-row text.
TEST_F(Lobby, HostRowsFollowTheRing) {
    frame();
    host_record(12, 2, kMacA, "HOSTA", 2, 4, 0x111, 0x222);
    host_record(13, 2, kMacA, "HOSTB", 2, 3);
    host_record(14, 2, kMacA, "SHUT", 1, 9, 0x333, 0x444);
    g_log.clear();
    psp_write32(kObj + CURSOR, 12);
    rk::call(HOST_ROWS_FN, {kObj});
    std::vector<uint32_t> numbers, colours;
    for (const Call& c : calls_to(ui_layers::RESTART_CURRENT_FRAME_GROUP)) (numbers.size() == colours.size() / 2 ? numbers : colours).push_back(c.args[1]);
    EXPECT_EQ(numbers, (std::vector<uint32_t>{12, 13, 14, 0, 1, 2}));
    EXPECT_EQ(colours, (std::vector<uint32_t>{2, 2, 3, 3, 4, 4, 0, 0, 1, 1, 2, 2}));
    EXPECT_EQ(args_of(ui_layers::SET_CURRENT_SHOWN, 1), (std::vector<uint32_t>{1, 0, 0, 0, 0, 0}));
    ASSERT_EQ(calls_to(ui_screens::ITEM_TEXT_BY_STRING).size(), 2u);
    EXPECT_EQ(calls_to(ui_screens::ITEM_TEXT_BY_STRING)[0].args[3], host(12) + multiplayer_adhoc::host_record::HELLO);
    EXPECT_EQ(calls_to(ui_screens::ITEM_TEXT_BY_STRING)[1].args[1], 5u);
    EXPECT_EQ(args_of(ui_screens::ITEM_TEXT_BY_KEY, 1), (std::vector<uint32_t>{6, 7, 8, 9}));
    const auto rows = calls_to(ui_windows::COUNTER_BUILD);
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[0].args[2], 0x111u);
    EXPECT_EQ(rows[5].args[2], 0x444u); // not open, values still carried
    // The last row's stack words are still in place after the call.
    EXPECT_EQ((std::array<uint32_t, 8>{rows[11].args[1], rows[11].args[3], rows[11].args[6], rows[11].args[7],
                                       psp_read32(rows[11].sp), psp_read32(rows[11].sp + 4),
                                       psp_read32(rows[11].sp + 8), psp_read32(rows[11].sp + 12)}),
              (std::array<uint32_t, 8>{11, 0xFFFFFFFFu, 9, 8, 7, LIST_ROW_NAME, 11, 0}));
}

// A peer's name without its end inside the field is drawn cut at the field;
// one that ends on the field's last byte is drawn from the record.
TEST_F(Lobby, HostNameStaysInsideItsField) {
    frame();
    host_record(0, 2, kMacA, "", 2);
    host_record(1, 2, kMacA, "", 2);
    for (uint32_t k = 0; k < multiplayer_adhoc::host_record::HELLO_FREE_BYTES; ++k)
        psp_write8(host(0) + multiplayer_adhoc::host_record::HELLO + k, 'A');
    for (uint32_t k = 0; k < multiplayer_adhoc::host_record::HELLO_FREE_BYTES - 1; ++k)
        psp_write8(host(1) + multiplayer_adhoc::host_record::HELLO + k, 'B');
    g_log.clear();
    rk::call(HOST_ROWS_FN, {kObj});
    const auto drawn = calls_to(ui_screens::ITEM_TEXT_BY_STRING);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_NE(drawn[0].args[3], host(0) + multiplayer_adhoc::host_record::HELLO);
    EXPECT_EQ(kit::str(drawn[0].args[3]), std::string(multiplayer_adhoc::host_record::HELLO_FREE_BYTES - 1, 'A'));
    EXPECT_EQ(drawn[1].args[3], host(1) + multiplayer_adhoc::host_record::HELLO);
    EXPECT_EQ(guard_count(GUARD_NAME), 1u);
}

// Over a start-up that always fails: one try on F+5, then every 62 frames,
// the flow key once per cycle; cross before the first failure does nothing,
// cross after it leaves as the menu's cancel (exit code 2).
TEST_F(Lobby, FailingStartUpRetriesAndCrossLeaves) {
    g_loading = 1;
    frames(3);
    EXPECT_TRUE(calls_to(ui_layers::CREATE_IN_LAYER).empty());
    g_loading = 0;
    const uint32_t f = g_frame;
    frame();
    EXPECT_FALSE(calls_to(ui_layers::CREATE_IN_LAYER).empty());
    press(PAD_CROSS);
    frames(2);
    press(0);
    frames(200);
    EXPECT_EQ(frames_of(multiplayer_adhoc::NET_START), (std::vector<uint32_t>{f + 5, f + 67, f + 129, f + 191}));
    EXPECT_EQ(frames_of(ui_layers::SET_FLOW_KEY), (std::vector<uint32_t>{f + 4, f + 66, f + 128, f + 190}));
    EXPECT_TRUE(cues().empty());
    EXPECT_EQ(w(kObj + PHASE), 0u);
    g_log.clear();
    g_frames_of.clear();
    press(PAD_CROSS);
    frame();
    press(0);
    EXPECT_EQ(cues(), (std::vector<uint32_t>{1002u}));
    EXPECT_EQ(restarted(), (std::vector<uint32_t>{3}));
    EXPECT_EQ((int32_t)w(kObj + CURSOR), -1);
    g_part_shown = 0;
    frames(5);
    g_part_shown = 1;
    frames(2);
    EXPECT_TRUE(calls_to(ui_screens::SCREEN_EXIT).empty());
    frame();
    ASSERT_EQ(calls_to(ui_screens::SCREEN_EXIT).size(), 1u);
    EXPECT_EQ(calls_to(ui_screens::SCREEN_EXIT)[0].args[1], 2u);
    EXPECT_EQ(calls_to(multiplayer_adhoc::NET_SHUTDOWN).size(), 1u);
    EXPECT_TRUE(calls_to(multiplayer_adhoc::NET_START).empty());
}

// The menu's opening and its cancel call in their order: the opening
// focuses the title part before re-flagging it; the cancel sounds, gives
// the closing look, then sets state 2.
TEST_F(Lobby, MenuOpeningAndCancelOrder) {
    const uint32_t watched[] = {audio_sound::PLAY_SYSTEM_SOUND, ui_layers::RESTART_ELEMENT, ui_layers::FOCUS,
                                ui_layers::RESTART_CURRENT, inlined::STEP3_SET};
    auto order = [&watched] {
        std::vector<uint32_t> out;
        for (uint32_t a : rk::callees())
            for (uint32_t x : watched)
                if (a == x) out.push_back(a);
        return out;
    };
    g_start_up = 0;
    frames(6);
    g_log.clear();
    frame();
    ASSERT_EQ(w(kObj + MENU_STATE), 1u);
    std::vector<uint32_t> opening = order();
    opening.resize(2);
    EXPECT_EQ(opening, (std::vector<uint32_t>{ui_layers::FOCUS, ui_layers::RESTART_CURRENT}));
    g_log.clear();
    press(PAD_CROSS);
    frame();
    press(0);
    std::vector<uint32_t> cancel = order();
    cancel.resize(5);
    EXPECT_EQ(cancel, (std::vector<uint32_t>{audio_sound::PLAY_SYSTEM_SOUND, ui_layers::RESTART_ELEMENT,
                                             ui_layers::FOCUS, ui_layers::RESTART_CURRENT, inlined::STEP3_SET}));
    EXPECT_EQ(w(kObj + MENU_STATE), 2u);
}

// The loading frame sets the countdown, a 16-bit word: the two bytes
// after it stay.
TEST_F(Lobby, TheCountdownIsAHalfWord) {
    g_loading = 1;
    frame();
    kit::Untouched after(kObj + ui_screens::menu_screen::SETTLE + 2, 2, {}, 0);
    g_loading = 0;
    frame();
    EXPECT_EQ(h(kObj + ui_screens::menu_screen::SETTLE), 3u);
    EXPECT_TRUE(after.only({}));
}

TEST_F(Lobby, SuccessfulStartUpWritesTheHello) {
    kit::plant8(data_progress::globals::SAVE_PLAYER_NAME,
                {'N', 0, 'A', 0, 'M', 0, 0, 0, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB});
    psp_write32(data_progress::globals::SCRIPT_VAR_212, 0x1234);
    psp_write32(data_progress::globals::SCRIPT_VAR_213, 0x5678);
    psp_write32(data_progress::globals::SCRIPT_VAR_189, 7);
    kit::fill(multiplayer_adhoc::globals::LINK_HELLO, 16, 0xEE);
    g_start_up = 0;
    frames(6);
    EXPECT_EQ(kit::bytes(multiplayer_adhoc::globals::LINK_HELLO, 13),
              (std::vector<uint8_t>{'N', 0, 'A', 0, 'M', 0, 0, 0, 0x55, 0x66, 0x77, 0x88, 0xEE}));
    EXPECT_EQ(w(multiplayer_adhoc::globals::LINK_HELLO_VALUE_A), 0x1234u);
    EXPECT_EQ(w(multiplayer_adhoc::globals::LINK_HELLO_VALUE_B), 0x5678u);
    EXPECT_EQ(w(data_progress::globals::SCRIPT_VAR_189), 0u);
    EXPECT_EQ(calls_to(data_progress::INSTALL_LINK_HANDLER).size(), 1u);
    EXPECT_EQ(w(kObj + PHASE), 1u);
    EXPECT_EQ(w(kObj + MENU_STATE), 0u);
    // Cross in a lobby whose start-up succeeded is the menu's, not the start-up's.
    EXPECT_EQ(w(kObj + START_FAILED), 0u);
}

// Lobby menu input: a table of button words and the cursor they leave.
TEST_F(Lobby, MenuChoiceInput) {
    struct Case {
        uint32_t cursor, pressed, repeat;
        int32_t cursor_after;
        uint32_t state_after;
        std::vector<uint32_t> cues, restarts;
        uint32_t busy;
    };
    const std::vector<Case> cases = {
        {0, PAD_CIRCLE | PAD_CROSS, 0, 0, HOST_WAIT, {CUE_CONFIRM}, {}, 0},
        {1, PAD_CIRCLE, 0, 1, GUEST_WAIT, {CUE_CONFIRM}, {}, 0},
        {0, PAD_CROSS, PAD_DOWN, -1, MENU_LEAVE, {CUE_CANCEL}, {3}, 0},
        {0, 0, PAD_UP | PAD_DOWN, 0, MENU_CHOOSE, {}, {}, 0},
        {0, 0, PAD_DOWN, 1, MENU_CHOOSE, {CUE_CURSOR}, {2, 5, 6}, 0},
        {1, 0, PAD_UP, 0, MENU_CHOOSE, {CUE_CURSOR}, {1, 4, 7}, 0},
        {1, 0, PAD_DOWN, 1, MENU_CHOOSE, {}, {}, 0},
        {0, PAD_DOWN, 0, 0, MENU_CHOOSE, {}, {}, 0},
        {0, PAD_CIRCLE, PAD_DOWN, 0, MENU_CHOOSE, {}, {}, 1},
        {0, PAD_CIRCLE, PAD_DOWN, 0, MENU_CHOOSE, {}, {}, 2},
    };
    for (const Case& k : cases) {
        setup();
        to_menu();
        psp_write32(kObj + CURSOR, k.cursor);
        g_slot_active = k.busy == 1;
        g_row_active = k.busy == 2;
        press(k.pressed, k.repeat);
        frame();
        EXPECT_EQ((int32_t)w(kObj + CURSOR), k.cursor_after) << k.pressed << " " << k.repeat;
        EXPECT_EQ(w(kObj + MENU_STATE), k.state_after) << k.pressed << " " << k.repeat;
        EXPECT_EQ(cues(), k.cues) << k.pressed << " " << k.repeat;
        EXPECT_EQ(restarted(), k.restarts) << k.pressed << " " << k.repeat;
    }
}

// As host: the link start waits for job 19; an idle link goes back to the
// choice; the closing wait then writes the host set-up and exits with 1.
TEST_F(Lobby, HostStartsAndLeavesWithTheSetUp) {
    to_menu();
    press(PAD_CIRCLE);
    frame();
    press(0);
    EXPECT_EQ(calls_to(multiplayer_adhoc::START_AS_HOST).size(), 1u);
    psp_write32(multiplayer_adhoc::globals::ADHOC_LINK, 0);
    frame();
    EXPECT_EQ(w(kObj + MENU_STATE), 1u);
    press(PAD_CIRCLE);
    frame();
    press(0);
    for (int32_t job : {4, 18, -1, 10}) {
        psp_write32(multiplayer_adhoc::globals::ADHOC_LINK, (uint32_t)job);
        frame();
        EXPECT_EQ(w(kObj + MENU_STATE), 10u) << job;
    }
    psp_write32(multiplayer_adhoc::globals::ADHOC_LINK, multiplayer_adhoc::adhoc_link::JOB_HOST_UP);
    frame();
    EXPECT_EQ(w(kObj + MENU_STATE), 11u);
    kit::fill(data_progress::globals::PLAYER_CARDS, 32, 0xA5);
    g_log.clear();
    frame();
    EXPECT_EQ(restarted(), (std::vector<uint32_t>{3}));
    EXPECT_TRUE(cues().empty());
    frames(2);
    EXPECT_TRUE(calls_to(ui_screens::SCREEN_EXIT).empty());
    frame();
    ASSERT_EQ(calls_to(ui_screens::SCREEN_EXIT).size(), 1u);
    EXPECT_EQ(calls_to(ui_screens::SCREEN_EXIT)[0].args[1], 1u);
    EXPECT_TRUE(calls_to(multiplayer_adhoc::NET_SHUTDOWN).empty());
    EXPECT_EQ(kit::bytes(data_progress::globals::PLAYER_CARDS, 16),
              (std::vector<uint8_t>{1, 0, 0xA5, 0xA5, 2, 0, 0xA5, 0xA5, 0, 0, 0, 0, 0x10, 0x01, 0x80, 0x00}));
    EXPECT_EQ(psp_read8(data_progress::globals::LINK_MODE_BYTE), 1u);
}

// As guest: the join choice, the host list, a join through the peer list,
// the join message, the guest set-up and the exit with code 1.
TEST_F(Lobby, GuestJoinsAHostAndLeaves) {
    to_menu();
    press(0, PAD_DOWN);
    frame();
    press(PAD_CIRCLE);
    frame();
    press(0);
    EXPECT_EQ(calls_to(multiplayer_adhoc::START_AS_GUEST).size(), 1u);
    psp_write32(multiplayer_adhoc::globals::ADHOC_LINK, multiplayer_adhoc::adhoc_link::JOB_GUEST_UP);
    frames(2);
    frames(3);
    EXPECT_EQ(w(data_progress::globals::SCRIPT_VAR_189), 1u);
    EXPECT_EQ(w(kObj + PHASE), 4u);
    EXPECT_EQ(w(kObj + MENU_STATE), 0u);
    EXPECT_TRUE(calls_to(ui_screens::SCREEN_EXIT).empty());
    // The list opens on cursor 13: host 0 is selected.
    host_record(0, 2, kMacA, "HOST", 2);
    frame();
    EXPECT_EQ(w(kObj + CURSOR), 13u);
    EXPECT_EQ(w(kObj + MENU_STATE), 1u);
    peers({{0, kMacB}, {PEER_RECORD_SIZE * 3, kMacA}});
    g_log.clear();
    press(PAD_CIRCLE);
    frame();
    press(0);
    EXPECT_EQ(cues(), (std::vector<uint32_t>{1001u}));
    ASSERT_EQ(calls_to(multiplayer_adhoc::JOIN_HOST).size(), 1u);
    EXPECT_EQ(calls_to(multiplayer_adhoc::JOIN_HOST)[0].args[1], 0u);
    EXPECT_EQ(calls_to(crt::MEMCMP).size(), 2u);
    EXPECT_EQ(w(kObj + MENU_STATE), 20u);
    // Job 11, 13, 14 wait; 15 sends once and waits for peer slot 0.
    for (uint32_t job : {11u, 13u, 14u}) {
        psp_write32(multiplayer_adhoc::globals::ADHOC_LINK, job);
        frame();
    }
    EXPECT_TRUE(calls_to(multiplayer_adhoc::SEND_CONTROL).empty());
    psp_write32(multiplayer_adhoc::globals::ADHOC_LINK, multiplayer_adhoc::adhoc_link::JOB_JOINED);
    psp_write32(multiplayer_adhoc::globals::LINK_PEERS, 0);
    frames(4);
    ASSERT_EQ(calls_to(multiplayer_adhoc::SEND_CONTROL).size(), 1u);
    const Call send = calls_to(multiplayer_adhoc::SEND_CONTROL)[0];
    EXPECT_EQ((std::array<uint32_t, 7>{send.args[0], send.args[1], send.args[2], send.args[3], send.args[4],
                                       send.args[5], send.args[6]}),
              (std::array<uint32_t, 7>{multiplayer_adhoc::globals::LINK_LAYER, 0, 80000001, 0, 0, 0, 0}));
    psp_write32(multiplayer_adhoc::globals::LINK_PEERS, 1);
    frame();
    g_log.clear();
    frame();
    EXPECT_EQ(restarted(), (std::vector<uint32_t>{11}));
    EXPECT_EQ(w(kObj + MENU_STATE), 3u);
    // The guest's own slot 2: its roster record, the peer slot, the cleared save bytes.
    psp_write32(multiplayer_adhoc::globals::LINK_LOCAL_SLOT, 0x302);
    kit::fill(data_progress::globals::PLAYER_CARDS, data_progress::progress_model::PLAYER_CARDS_SIZE, 0xA5);
    kit::fill(data_progress::globals::LINKED_PLAYERS - 1, data_progress::linked_player::TABLE_SIZE + 2, 0x3C);
    g_shown = 0;
    frame();
    EXPECT_TRUE(calls_to(ui_screens::SCREEN_EXIT).empty());
    g_shown = 1;
    frame();
    ASSERT_EQ(calls_to(ui_screens::SCREEN_EXIT).size(), 1u);
    EXPECT_EQ(calls_to(ui_screens::SCREEN_EXIT)[0].args[1], 1u);
    EXPECT_EQ(calls_to(ui_screens::SCREEN_EXIT)[0].args[2], 0u);
    EXPECT_EQ(kit::bytes(data_progress::globals::PLAYER_CARDS, 4), (std::vector<uint8_t>{1, 2, 0xA5, 0xA5}));
    EXPECT_EQ(kit::bytes(scenes::globals::ENTRIES, 12), std::vector<uint8_t>(12, 0xA5));
    EXPECT_EQ(kit::bytes(scenes::globals::ENTRIES + 664, 14),
              (std::vector<uint8_t>{2, 2, 0xA5, 0xA5, 0, 0, 0, 0, 0xC0, 0x01, 0x80, 0x00, 0xA5, 0xA5}));
    EXPECT_EQ(psp_read8(data_progress::globals::LINK_MODE_BYTE), 2u);
    ASSERT_EQ(calls_to(multiplayer_adhoc::SET_PEER).size(), 1u);
    EXPECT_EQ(calls_to(multiplayer_adhoc::SET_PEER)[0].args[1], 2u);
    EXPECT_EQ(calls_to(multiplayer_adhoc::SET_PEER)[0].args[2], 2u);
    EXPECT_EQ(calls_to(multiplayer_adhoc::SET_PEER)[0].args[3], 0u);
    EXPECT_EQ(kit::bytes(data_progress::globals::LINKED_PLAYERS, data_progress::linked_player::TABLE_SIZE),
              std::vector<uint8_t>(data_progress::linked_player::TABLE_SIZE, 0));
    EXPECT_EQ(psp_read8(data_progress::globals::LINKED_PLAYERS - 1), 0x3Cu);
    EXPECT_EQ(psp_read8(data_progress::globals::LINKED_PLAYERS + data_progress::linked_player::TABLE_SIZE), 0x3Cu);
}

// Into the host list with the join choice made.
void to_list() {
    to_menu();
    psp_write32(kObj + CURSOR, 1);
    psp_write32(kObj + MENU_STATE, MENU_LEAVE);
    frames(3);
    ASSERT_EQ(w(kObj + PHASE), 4u);
    frame();
    ASSERT_EQ(w(kObj + MENU_STATE), 1u);
    g_log.clear();
    g_frames_of.clear();
}

// Cross leaves the group, waits for the idle link, closes and reopens the menu.
TEST_F(Lobby, CancelledListReturnsToTheMenu) {
    to_list();
    kit::fill(data_progress::globals::LINKED_PLAYERS, 16, 0x3C);
    press(PAD_CIRCLE | PAD_CROSS);
    frame();
    press(0);
    EXPECT_EQ(cues(), (std::vector<uint32_t>{1002u}));
    EXPECT_EQ(calls_to(multiplayer_adhoc::LEAVE_GROUP).size(), 1u);
    EXPECT_TRUE(calls_to(kNidPeerList).empty());
    EXPECT_EQ(w(kObj + MENU_STATE), 10u);
    frames(3);
    EXPECT_TRUE(restarted().empty());
    psp_write32(multiplayer_adhoc::globals::ADHOC_LINK, 0);
    frame();
    EXPECT_EQ(restarted(), (std::vector<uint32_t>{11}));
    // The closing look: the title part's flags become 0x1013 (0, 1, 1).
    const std::vector<rk::Call> looks = calls_to(ui_layers::RESTART_CURRENT);
    ASSERT_EQ(looks.size(), 1u);
    EXPECT_EQ(std::vector<uint32_t>(looks[0].args.begin() + 1, looks[0].args.begin() + 4),
              (std::vector<uint32_t>{0, 1, 1}));
    frame();
    EXPECT_EQ(w(kObj + PHASE), 1u);
    EXPECT_EQ(w(kObj + MENU_STATE), 0u);
    EXPECT_EQ(w(data_progress::globals::SCRIPT_VAR_189), 0u);
    frame();
    EXPECT_EQ(w(kObj + CURSOR), 0u);
    EXPECT_EQ(kit::bytes(data_progress::globals::LINKED_PLAYERS, 16), std::vector<uint8_t>(16, 0x3C));
    EXPECT_TRUE(calls_to(ui_screens::SCREEN_EXIT).empty());
}

// Scrolling: left wins over right, the ring wraps, rows refresh on the
// scroll's first frame after left and its 13th after right, browsing
// resumes on the 18th frame.
TEST_F(Lobby, ListScrollTiming) {
    struct Case {
        uint32_t cursor, repeat, cursor_after, refresh_frame, flag;
    };
    for (const Case& k : {Case{0, PAD_LEFT | PAD_RIGHT, 14, 1, 1}, Case{14, PAD_RIGHT, 0, 13, 0}}) {
        setup();
        to_list();
        psp_write32(kObj + CURSOR, k.cursor);
        press(0, k.repeat);
        frame();
        press(0, k.repeat);
        EXPECT_EQ(w(kObj + CURSOR), k.cursor_after);
        ASSERT_EQ(calls_to(ui_windows::START_CUE).size(), 1u);
        EXPECT_EQ(calls_to(ui_windows::START_CUE)[0].args[2], 10u);
        EXPECT_EQ(calls_to(ui_windows::START_CUE)[0].args[3], k.flag);
        EXPECT_EQ(cues(), (std::vector<uint32_t>{1004u}));
        const uint32_t f = g_frame;
        frames(17);
        EXPECT_EQ(frames_of(ui_layers::SET_CURRENT_SHOWN).size(), 6u);
        EXPECT_EQ(frames_of(ui_layers::SET_CURRENT_SHOWN)[0], f + k.refresh_frame - 1);
        EXPECT_EQ(w(kObj + MENU_STATE), 1u);
        EXPECT_EQ(calls_to(ui_windows::START_CUE).size(), 1u);
        frame();
        EXPECT_EQ(calls_to(ui_windows::START_CUE).size(), 2u);
    }
}

// Idle rows refresh on the 62nd frame and every 62 after, also while busy.
TEST_F(Lobby, IdleListRefreshesEvery62Frames) {
    to_list();
    g_slot_active = 1;
    press(PAD_CROSS, PAD_LEFT);
    frames(62 * 2);
    EXPECT_TRUE(cues().empty());
    std::vector<uint32_t> refreshes;
    const auto fr = frames_of(ui_layers::SET_CURRENT_SHOWN);
    for (size_t i = 0; i < fr.size(); i += 6) refreshes.push_back(fr[i] - fr[0]);
    EXPECT_EQ(refreshes, (std::vector<uint32_t>{0, 62}));
    EXPECT_EQ(fr[0] - (g_frame - 124), 61u);
}

// The join check: a host missing from the peer list, a failing query, a
// host not open or not seen; and the chain guard with its nearest edge.
TEST_F(Lobby, JoinCheckCases) {
    struct Case {
        const char* what;
        uint32_t state, open;
        int mode; // 0 found, 1 not listed, 2 query fails, 3 chain leaves, 4 chain loops, 5 sixteen records
        bool joins, emptied;
        uint32_t refused;
    };
    const std::vector<Case> cases = {
        {"found", 2, 2, 0, true, false, 0},
        {"not listed", 2, 2, 1, false, true, 0},
        {"query fails", 2, 2, 2, false, true, 0},
        {"not open", 2, 1, 0, false, true, 0},
        {"being joined", 4, 2, 0, false, false, 0},
        {"chain leaves", 2, 2, 3, false, true, 1},
        {"chain loops", 2, 2, 4, false, true, 1},
        {"sixteen records", 2, 2, 5, true, false, 0},
    };
    for (const Case& k : cases) {
        setup();
        to_list();
        psp_write32(kObj + CURSOR, 12); // selects host 14
        host_record(14, k.state, kMacA, "H", k.open);
        switch (k.mode) {
        case 0: peers({{0, kMacA}}); break;
        case 1: peers({{0, kMacB}}); break;
        case 2: g_peer_list = nullptr; break;
        case 3:
            peers({{0, kMacB}});
            g_peer_list = [](uint32_t len, uint32_t buffer) {
                psp_write32(buffer + PEER_NEXT, buffer + PEER_BUFFER_SIZE - PEER_RECORD_SIZE + 4);
                psp_write32(len, PEER_BUFFER_SIZE);
                return 0;
            };
            break;
        case 4:
            g_peer_list = [](uint32_t len, uint32_t buffer) {
                psp_write32(buffer + PEER_NEXT, buffer);
                psp_write32(len, PEER_RECORD_SIZE);
                return 0;
            };
            break;
        case 5: {
            std::vector<std::pair<uint32_t, const uint8_t*>> recs;
            for (uint32_t i = 0; i < 16; ++i) recs.push_back({PEER_RECORD_SIZE * i, i == 15 ? kMacA : kMacB});
            peers(recs);
            break;
        }
        }
        press(PAD_CIRCLE);
        frame();
        EXPECT_EQ(calls_to(multiplayer_adhoc::JOIN_HOST).size(), k.joins ? 1u : 0u) << k.what;
        EXPECT_EQ(cues().size(), k.joins ? 1u : 0u) << k.what;
        EXPECT_EQ(calls_to(multiplayer_adhoc::REMOVE_HOST).size(), k.emptied ? 1u : 0u) << k.what;
        if (k.emptied) {
            EXPECT_EQ(calls_to(multiplayer_adhoc::REMOVE_HOST)[0].args[0], multiplayer_adhoc::globals::ADHOC_LINK)
                << k.what;
            EXPECT_EQ(calls_to(multiplayer_adhoc::REMOVE_HOST)[0].args[1], 14u) << k.what;
            EXPECT_EQ(calls_to(multiplayer_adhoc::REMOVE_HOST)[0].args[2], 0u) << k.what;
            EXPECT_EQ(calls_to(ui_layers::SET_CURRENT_SHOWN).size(), 6u) << k.what;
        }
        EXPECT_EQ(w(kObj + MENU_STATE), k.joins ? 20u : 1u) << k.what;
        EXPECT_EQ(guard_count(GUARD_PEER_CHAIN), k.refused) << k.what;
        EXPECT_LE(calls_to(crt::MEMCMP).size(), 16u) << k.what;
    }
}

// A failed join shows message 0 once and resumes browsing when it closes.
TEST_F(Lobby, FailedJoinShowsTheMessage) {
    to_list();
    psp_write32(kObj + MENU_STATE, LIST_JOIN_WAIT);
    psp_write32(multiplayer_adhoc::globals::ADHOC_LINK, multiplayer_adhoc::adhoc_link::JOB_JOIN_FAILED);
    g_dialog = 3;
    frames(4);
    ASSERT_EQ(calls_to(ui_dialogs::NOTICE_BY_NUMBER).size(), 1u);
    EXPECT_EQ(calls_to(ui_dialogs::NOTICE_BY_NUMBER)[0].args[0], ui_dialogs::globals::MESSAGE_DIALOG);
    EXPECT_EQ(calls_to(ui_dialogs::NOTICE_BY_NUMBER)[0].args[1], 0u);
    EXPECT_EQ(w(kObj + MENU_STATE), 20u);
    g_dialog = 0;
    frame();
    EXPECT_EQ(w(kObj + MENU_STATE), 1u);
}

// A local slot past the four peer slots writes nothing of the set-up;
// slot 3, the last one, is written in full.
TEST_F(Lobby, GuestSetUpSlotGuard) {
    for (uint32_t slot : {3u, 4u, 0xFFu}) {
        setup();
        kit::fill(data_progress::globals::PLAYER_CARDS, data_progress::progress_model::PLAYER_CARDS_SIZE, 0xA5);
        kit::fill(data_progress::globals::LINKED_PLAYERS, 8, 0x3C);
        psp_write32(multiplayer_adhoc::globals::LINK_LOCAL_SLOT, slot);
        rk::call(GUEST_SETUP, {kObj});
        if (slot == 3) {
            EXPECT_EQ(kit::bytes(scenes::globals::ENTRIES + 996, 12),
                      (std::vector<uint8_t>{2, 3, 0xA5, 0xA5, 0, 0, 0, 0, 0xC0, 0x01, 0x80, 0x00}));
            EXPECT_EQ(kit::bytes(data_progress::globals::PLAYER_CARDS, 2), (std::vector<uint8_t>{1, 3}));
            EXPECT_EQ(calls_to(multiplayer_adhoc::SET_PEER).size(), 1u);
            EXPECT_EQ(psp_read8(data_progress::globals::LINKED_PLAYERS), 0u);
            EXPECT_EQ(guard_count(GUARD_LOCAL_SLOT), 0u);
        } else {
            EXPECT_EQ(
                kit::bytes(data_progress::globals::PLAYER_CARDS, data_progress::progress_model::PLAYER_CARDS_SIZE),
                std::vector<uint8_t>(data_progress::progress_model::PLAYER_CARDS_SIZE, 0xA5))
                << slot;
            EXPECT_TRUE(calls_to(multiplayer_adhoc::SET_PEER).empty());
            EXPECT_EQ(psp_read8(data_progress::globals::LINKED_PLAYERS), 0x3Cu);
            EXPECT_EQ(guard_count(GUARD_LOCAL_SLOT), 1u);
        }
    }
}

TEST_F(Lobby, TableResolves) {
    const GuestTable t = guest_menus_lobby_table();
    kit::expect_table_resolves(t.rows, t.count);
    // Host-list states without a handler, and values past the table, do nothing.
    to_list();
    for (uint32_t s : {4u, 21u, 0x80000000u}) {
        psp_write32(kObj + MENU_STATE, s);
        press(PAD_CIRCLE, PAD_LEFT);
        frame();
    }
    EXPECT_TRUE(g_log.empty());
}

} // namespace
