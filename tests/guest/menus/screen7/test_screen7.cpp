// Menu screen 7: object, set-up, wheel refresh, view modes and the state
// machine with its scroll block, idle hints and exit.
#include "screen7_kit.h"
#include <map>
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

using namespace s7;

namespace {

TEST_F(Screen7, ObjectConstructionInitAndDestruction) {
    kit::fill(kObj, SIZE, 0xC3);
    // Construction writes the header (arena id, manager, steps, page,
    // countdown, vptr) and the scrolling word, nothing else of the 0xB8 bytes.
    const kit::Untouched built(kObj, 0xB8);
    EXPECT_EQ(rk::call(CTOR, {kObj}), kObj);
    EXPECT_TRUE(built.only({{0, 2}, {4, 4}, {8, 16}, {24, 4}, {28, 2}, {32, 4}, {168, 4}}));
    EXPECT_EQ(w(kObj + ui_screens::menu_screen::VTABLE), 0xF71F8u);
    EXPECT_EQ(kit::bytes(kObj + STEPS, 16), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(psp_read16(kObj + COUNTDOWN), 0u);
    EXPECT_EQ(w(kObj + SCROLLING), 0u);

    EXPECT_EQ(calls_to(kNidMemset).size(), 2u);
    // The scene's package path: entry 6 asked twice, the second answer loads.
    g_scene_answers = {5, 0x1234};
    g_log.clear();
    const kit::Untouched inited(kObj, 0xB8);
    rk::call(INIT, {kObj, 0x30004, kUi, kPage});
    EXPECT_TRUE(inited.only({{0, 2}, {4, 4}, {8, 16}, {24, 4}}));
    EXPECT_EQ(w(kObj + 4), kUi);
    EXPECT_EQ(w(kObj + 24), kPage);
    EXPECT_EQ(w(kObj + 8), 0u);
    EXPECT_EQ(psp_read16(kObj + ui_screens::menu_screen::ARENA), 4u);
    ASSERT_EQ(calls_to(ui_layers::LOAD_BUNDLE_FROM).size(), 1u);
    EXPECT_EQ(calls_to(ui_layers::LOAD_BUNDLE_FROM)[0].args[1], 0x1234u);
    EXPECT_EQ(calls_to(ui_layers::LOAD_BUNDLE_FROM)[0].args[3], 0xEB428u);
    EXPECT_EQ(calls_to(ui_layers::LOAD_BUNDLE_FROM)[0].args[4], 2000u);
    EXPECT_EQ(calls_to(kScenePackage)[0].args[0], kScene + 8);
    EXPECT_EQ(args_of(ui_screens::ITEM_TABLES, 1), (std::vector<uint32_t>{9}));
    g_log.clear();
    const kit::Untouched destroyed(kObj, 0xB8);
    rk::call(DTOR, {kObj, 0});
    EXPECT_TRUE(destroyed.only({{32, 4}}));
    rk::call(DTOR, {0, 1});
    EXPECT_TRUE(calls_to(sys::HEAP_DELETE).empty());
    EXPECT_EQ(w(kObj + ui_screens::menu_screen::VTABLE), 0xF78B0u);
    rk::call(DTOR, {kObj, 1});
    EXPECT_EQ(args_of(sys::HEAP_DELETE, 1), (std::vector<uint32_t>{kObj}));
}

TEST_F(Screen7, SetUpBuildsThePartTree) {
    psp_write32(data_progress::globals::SCRIPT_VAR_210, 9);
    kit::fill(kObj + SCROLL_FRAMES, 8, 0x11);
    kit::plant_str(0xEB4B4u, "CAP");
    kit::plant_str(0xEB4C0u, "ROW");
    frame();
    EXPECT_EQ(w(kObj + CURSOR), 9u);
    EXPECT_EQ(w(kObj + VIEW_MODE), 0u);
    EXPECT_EQ(w(kObj + SCROLL_FRAMES), 0u);
    EXPECT_EQ(w(kObj + SCROLLING), 0u);
    EXPECT_EQ(psp_read16(kObj + COUNTDOWN), 3u);
    EXPECT_EQ(w(kObj + STEPS), 1u); // the short delay
    // The part tree: field, tag, name, occurrence and the field of the
    // parent (the part current at creation).
    struct Tree { uint32_t field, tag, name, instance, parent; };
    const Tree tree[] = {
        {56, 10, 0xEB460, 0, 36},  {60, 11, 0xEB474, 0, 36}, {64, 12, 0xEB488, 0, 36}, {68, 30, 0xEB49C, 0, 36},
        {132, 15, 0xEB4CC, 0, 36}, {136, 0, 0xEB4DC, 0, 132}, {140, 8, 0xEB4E8, 1, 36}, {144, 9, 0xEB4E8, 2, 36},
        {148, 7, 0xEB4F4, 0, 36},  {152, 6, 0xEB504, 0, 148}, {156, 7, 0xEB504, 1, 148},
    };
    for (const Tree& t : tree) {
        const Part* p = part(w(kObj + t.field));
        ASSERT_NE(p, nullptr) << t.field;
        EXPECT_EQ(p->tag, t.tag) << t.field;
        EXPECT_EQ(p->name, t.name) << t.field;
        EXPECT_EQ(p->instance, t.instance) << t.field;
        EXPECT_EQ(p->parent, w(kObj + t.parent)) << t.field;
    }
    for (uint32_t r = 1; r < 8; ++r) {
        const Part* row = part(w(kObj + 68 + 8 * r));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->name, 0xEB4A8u);
        EXPECT_EQ(row->instance, r - 1);
        EXPECT_EQ(row->parent, w(kObj + 36)) << r;
    }
    for (uint32_t r = 0; r < ROW_COUNT; ++r) {
        const Part* row = part(w(kObj + ROWS + ROW_SIZE * r));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->tag, r == 0 ? 30u : 19 + r);
        EXPECT_EQ(psp_read16(kObj + ROWS + ROW_SIZE * r + ROW_TEXT), r);
    }
    // The parts in the order the set-up focuses them, each with the display
    // flags it gets there (x, y, z; the pictures take an animation instead).
    std::vector<uint32_t> focused;
    std::map<uint32_t, std::vector<uint32_t>> flags;
    uint32_t current = 0;
    for (const Call& c : g_log) {
        if (c.addr == ui_layers::FOCUS) focused.push_back(current = c.args[1]);
        if (c.addr == ui_layers::RESTART_CURRENT) flags[current] = {c.args[1], c.args[2], c.args[3]};
    }
    std::vector<uint32_t> want = {w(kObj + 36), w(kObj + 56), w(kObj + 60), w(kObj + 36)};
    for (uint32_t r = 0; r < 8; ++r) want.push_back(w(kObj + 68 + 8 * r));
    for (uint32_t f : {36u, 132u, 136u, 36u, 140u, 36u, 144u, 36u, 148u, 152u, 156u}) want.push_back(w(kObj + f));
    ASSERT_GE(focused.size(), want.size());
    EXPECT_EQ(std::vector<uint32_t>(focused.begin(), focused.begin() + (long)want.size()), want);
    const std::vector<std::pair<uint32_t, std::vector<uint32_t>>> display = {
        {56, {0, 0, 1}}, {60, {1, 0, 1}}, {68, {1, 0, 0}}, {132, {1, 0, 1}}, {148, {1, 0, 1}}, {152, {1, 0, 1}},
        {156, {1, 0, 1}}};
    for (const auto& [field, f] : display) EXPECT_EQ(flags[w(kObj + field)], f) << field;
    for (uint32_t r = 1; r < 8; ++r) EXPECT_EQ(flags[w(kObj + 68 + 8 * r)], (std::vector<uint32_t>{1, 0, 0})) << r;
    uint32_t rows = 0;
    for (const Part& p : g_parts) rows += p.name == 0xEB4A8 ? 1 : 0;
    EXPECT_EQ(rows, 7u);
    const std::vector<std::pair<uint32_t, uint32_t>> priorities = {
        {BASE_PART, 50}, {PART10, 30}, {PART11, 30}, {ROWS, 30}, {PART15, 40}, {PICTURE, 30},
        {THUMB_PREV, 10}, {THUMB_CURRENT, 15}, {PART7, 5}, {PART6, 4}, {PART7B, 4}};
    for (const auto& [field, p] : priorities) EXPECT_EQ(g_priority[w(kObj + field)], p) << field;
    for (uint32_t r = 1; r < ROW_COUNT; ++r) EXPECT_EQ(g_priority[w(kObj + ROWS + ROW_SIZE * r)], 40u);
    EXPECT_EQ(g_priority.count(w(kObj + PART12)), 0u);
    // Element ids 0..6: ids 1 and 4 carry bit 0, all carry bit 1.
    const auto binds = calls_to(ui_layers::BIND_ELEMENT);
    ASSERT_EQ(binds.size(), 7u);
    for (uint32_t k = 0; k < 7; ++k) {
        EXPECT_EQ(binds[k].args[1], k);
        EXPECT_EQ(binds[k].args[3], (k == 1 || k == 4) ? 1u : 0u);
        EXPECT_EQ(binds[k].args[4], 1u);
    }
    // The initial texts, then the refresh's eight labels.
    const auto keys = args_of(ui_screens::ITEM_TEXT_BY_KEY, 3);
    ASSERT_EQ(keys.size(), 16u);
    EXPECT_EQ(keys[0], kit::name_hash("CAP"));
    for (uint32_t r = 1; r < ROW_COUNT; ++r) EXPECT_EQ(keys[r], kit::name_hash("ROW"));
    EXPECT_EQ(args_of(ui_screens::ATTACH_ITEM, 2), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(g_labels.size(), 8u);
}

// The wheel refresh: pictures and labels of the entries around `cursor`.
TEST_F(Screen7, WheelRefreshShowsLockedAndUnlockedEntries) {
    struct Case {
        uint32_t cursor;
        std::vector<uint32_t> unlocked;
        std::vector<uint32_t> pictures; // thumb_prev, thumb_current, picture
        std::vector<std::string> labels;
    };
    const std::vector<Case> cases = {
        {0, {15, 0, 3}, {16, 1, 1}, {"E1", "E1", "LOCKED", "LOCKED", "E4", "LOCKED", "LOCKED", "LOCKED"}},
        {12, {12, 15, 0, 2}, {0, 13, 13}, {"E13", "E13", "LOCKED", "LOCKED", "E16", "E1", "LOCKED", "E3"}},
        {5, {}, {0, 0, 0}, std::vector<std::string>(8, "LOCKED")},
        {1, {0}, {1, 0, 0}, std::vector<std::string>(8, "LOCKED")}, // the previous entry of 1 is 0
    };
    frame();
    for (const Case& k : cases) {
        lock_all();
        for (uint32_t e : k.unlocked) unlock(e);
        g_log.clear();
        g_labels.clear();
        psp_write32(kObj + CURSOR, k.cursor);
        rk::call(REFRESH, {kObj, 0x99});
        EXPECT_EQ(args_of(ui_layers::RESTART_CURRENT_FRAME_GROUP, 1), k.pictures) << k.cursor;
        EXPECT_EQ(args_of(ui_layers::FOCUS, 1),
                  (std::vector<uint32_t>{w(kObj + THUMB_PREV), w(kObj + THUMB_CURRENT), w(kObj + PICTURE)}));
        EXPECT_EQ(g_labels, k.labels) << k.cursor;
        EXPECT_EQ(args_of(ui_screens::ITEM_TEXT_BY_KEY, 1), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
        EXPECT_EQ(args_of(ui_screens::ITEM_TEXT_BY_KEY, 2), std::vector<uint32_t>(8, 5));
        EXPECT_EQ(args_of(crt::SNPRINTF, 1), std::vector<uint32_t>(8, 32));
        // Each label is shown by the name hash of what the formatter wrote.
        const auto keys = args_of(ui_screens::ITEM_TEXT_BY_KEY, 3);
        ASSERT_EQ(keys.size(), k.labels.size());
        for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], kit::name_hash(k.labels[i])) << i;
    }
    // Flags 1839 to 1854 are bits 15 to 30 of the save-block word 0x187B58:
    // entry 15 by bit 30 alone.
    lock_all();
    psp_write32(0x187B58, 1u << 30);
    g_labels.clear();
    psp_write32(kObj + CURSOR, 15);
    // The refresh writes nothing of the screen: every field it does not read
    // holds a pattern.
    const kit::Untouched u(kObj, 0xB8, {{4, 4}, {24, 4}, {68, 64}, {136, 12}, {160, 4}});
    rk::call(REFRESH, {kObj, 0});
    EXPECT_TRUE(u.only({}));
    EXPECT_EQ(g_labels, (std::vector<std::string>{"E16", "E16", "LOCKED", "LOCKED", "LOCKED", "LOCKED", "LOCKED",
                                                  "LOCKED"}));
}

// The input delay: the set-up on the first call, the flow key on the
// fifth, the first handler call on the sixth.
TEST_F(Screen7, DelayBeforeInput) {
    g_loading = 1;
    frames(2);
    EXPECT_TRUE(calls_to(ui_layers::CREATE_IN_LAYER).empty());
    g_loading = 0;
    frame();
    EXPECT_FALSE(calls_to(ui_layers::CREATE_IN_LAYER).empty());
    frames(3);
    EXPECT_TRUE(calls_to(ui_layers::SET_FLOW_KEY).empty());
    frame();
    EXPECT_EQ(calls_to(ui_layers::SET_FLOW_KEY).size(), 1u);
    EXPECT_TRUE(calls_to(ui_windows::CUE_PENDING).empty());
    frame();
    EXPECT_EQ(calls_to(ui_windows::CUE_PENDING).size(), 1u);
    // A layer manager of 0 makes the update do nothing.
    psp_write32(kObj + ui_screens::menu_screen::LAYERS, 0);
    g_log.clear();
    frame();
    EXPECT_TRUE(g_log.empty());
}

// Wheel moves: the directions, the wrap, the slot record's ids per mode.
TEST_F(Screen7, WheelMovesWrapAndUseTheModesIds) {
    struct Case {
        uint32_t mode, cursor, repeat, after, first, flag, second, delay;
    };
    const std::vector<Case> cases = {
        {0, 0, BTN_UP, 15, 2, 0, 1, 17},         {0, 15, BTN_DOWN, 0, 2, 1, 1, 1},
        {0, 3, BTN_RIGHT, 2, 2, 0, 1, 17},       {0, 3, BTN_LEFT, 4, 2, 1, 1, 1},
        {0, 3, BTN_UP | BTN_DOWN, 2, 2, 0, 1, 17}, {1, 0, BTN_RIGHT, 15, 5, 0, 4, 17},
        {1, 15, BTN_LEFT, 0, 5, 1, 4, 1},
    };
    for (const Case& k : cases) {
        setup();
        to_input(k.cursor);
        psp_write32(kObj + VIEW_MODE, k.mode);
        press(0, k.repeat);
        frame();
        EXPECT_EQ(w(kObj + CURSOR), k.after) << k.mode << " " << k.repeat;
        ASSERT_EQ(calls_to(ui_windows::START_CUE).size(), 1u);
        const Call s = calls_to(ui_windows::START_CUE)[0];
        EXPECT_EQ((std::array<uint32_t, 4>{s.args[2], s.args[3], s.args[4], s.args[5]}),
                  (std::array<uint32_t, 4>{k.first, k.flag, k.second, 0}))
            << k.mode << " " << k.repeat;
        EXPECT_EQ(cues(), (std::vector<uint32_t>{1004}));
        EXPECT_EQ(w(kObj + SCROLLING), 1u);
        EXPECT_EQ(w(kObj + SCROLL_FRAMES), 17u);
        EXPECT_EQ((int16_t)psp_read16(kObj + REFRESH_DELAY), (int16_t)(k.delay - 1));
        EXPECT_EQ(calls_to(ui_layers::HIDE_AND_REWIND_CURRENT).size(), k.mode == 1 ? 3u : 0u);
    }
}

// A move blocks input for 18 frames; the wheel refreshes on frame 2 after a
// forward move, on frame 18 after a backward one; frame 19 moves again.
TEST_F(Screen7, ScrollBlocksInputForEighteenFrames) {
    for (uint32_t repeat : {BTN_DOWN, BTN_UP}) {
        setup();
        to_input(4);
        unlock(4);
        unlock(3);
        unlock(5);
        std::vector<uint32_t> refresh_frames, move_frames;
        for (uint32_t f = 1; f <= 19; ++f) {
            const size_t labels = g_labels.size(), moves = calls_to(ui_windows::START_CUE).size();
            // Circle and triangle during the scroll are dropped, not queued.
            press(f > 1 && f < 19 ? BTN_CIRCLE | BTN_TRIANGLE : 0, repeat);
            frame();
            if (g_labels.size() != labels) refresh_frames.push_back(f);
            if (calls_to(ui_windows::START_CUE).size() != moves) move_frames.push_back(f);
        }
        EXPECT_EQ(refresh_frames, (std::vector<uint32_t>{repeat == BTN_DOWN ? 2u : 18u})) << repeat;
        EXPECT_EQ(move_frames, (std::vector<uint32_t>{1, 19})) << repeat;
        EXPECT_EQ(w(kObj + STEPS), 2u); // input
        EXPECT_EQ(w(kObj + VIEW_MODE), 0u);
        EXPECT_TRUE(calls_to(audio_sound::PLAY_SYSTEM_SOUND).size() == 2u);
        // The slot record still animating blocks as well.
        g_slot_active = 1;
        for (uint32_t f = 0; f < 30; ++f) frame();
        EXPECT_EQ(calls_to(ui_windows::START_CUE).size(), 2u);
    }
}

// Confirm and cancel: a locked entry ignores circle (and a cross with it);
// an unlocked one is stored; cross leaves the save word; both exit with 1
// on the third frame the base part passes the test.
TEST_F(Screen7, ConfirmCancelAndExit) {
    struct Case {
        uint32_t mode, pressed;
        bool unlocked;
        std::vector<uint32_t> cues;
        uint32_t saved;
        std::vector<uint32_t> restarts;
    };
    const std::vector<Case> cases = {
        {0, BTN_CIRCLE | BTN_CROSS, false, {}, 99, {}},
        {0, BTN_CIRCLE | BTN_CROSS | BTN_TRIANGLE, true, {1001}, 7, {3}},
        {1, BTN_CROSS, false, {1002}, 99, {6}},
        {1, BTN_CIRCLE, true, {1001}, 7, {6}},
    };
    for (const Case& k : cases) {
        setup();
        to_input(7);
        psp_write32(data_progress::globals::SCRIPT_VAR_210, 99);
        psp_write32(kObj + VIEW_MODE, k.mode);
        if (k.unlocked) unlock(7);
        press(k.pressed, BTN_DOWN);
        frame();
        press(0);
        EXPECT_EQ(cues(), k.cues) << k.mode << " " << k.pressed;
        EXPECT_EQ(w(data_progress::globals::SCRIPT_VAR_210), k.saved) << k.mode << " " << k.pressed;
        EXPECT_EQ(args_of(ui_layers::RESTART_ELEMENT, 1), k.restarts);
        EXPECT_TRUE(calls_to(ui_windows::START_CUE).empty());
        if (k.cues.empty()) {
            EXPECT_EQ(w(kObj + STEPS), 2u); // input
            continue;
        }
        EXPECT_EQ(w(kObj + STEPS), 4u); // closing
        if (k.mode == 0) {
            EXPECT_EQ(args_of(ui_layers::FOCUS, 1), (std::vector<uint32_t>{w(kObj + PART12)}));
            std::vector<uint32_t> order;
            for (const Call& c : g_log)
                if (c.addr == ui_layers::RESTART_ELEMENT || c.addr == ui_layers::FOCUS) order.push_back(c.addr);
            EXPECT_EQ(order, (std::vector<uint32_t>{ui_layers::RESTART_ELEMENT, ui_layers::FOCUS}));
            EXPECT_EQ(args_of(ui_layers::SET_CURRENT_PRIORITY, 1), (std::vector<uint32_t>{30}));
        }
        g_part_shown = 0;
        frames(4);
        g_part_shown = 1;
        frames(2);
        EXPECT_TRUE(calls_to(ui_screens::SCREEN_EXIT).empty());
        frame();
        ASSERT_EQ(calls_to(ui_screens::SCREEN_EXIT).size(), 1u);
        EXPECT_EQ(calls_to(ui_screens::SCREEN_EXIT)[0].args[0], kPage);
        EXPECT_EQ(calls_to(ui_screens::SCREEN_EXIT)[0].args[1], 1u);
        EXPECT_EQ(calls_to(ui_screens::SCREEN_EXIT)[0].args[2], 0u);
    }
}

// Triangle switches the view mode (a direction with it is ignored); mode 1
// shows the hints at once, hides them on a move and shows them again on
// the 601st idle call after the scroll, once.
TEST_F(Screen7, ViewModesAndIdleHints) {
    to_input(2);
    press(BTN_TRIANGLE, BTN_DOWN);
    frame();
    EXPECT_EQ(w(kObj + VIEW_MODE), 1u);
    EXPECT_EQ(w(kObj + CURSOR), 2u);
    EXPECT_EQ(cues(), (std::vector<uint32_t>{1003}));
    EXPECT_EQ(args_of(ui_layers::RESTART_ELEMENT, 1), (std::vector<uint32_t>{4}));
    // The element restarts before the sound, the sound before the refresh.
    std::vector<uint32_t> order;
    for (const Call& c : g_log)
        if (c.addr == ui_layers::RESTART_ELEMENT || c.addr == audio_sound::PLAY_SYSTEM_SOUND || c.addr == crt::SNPRINTF)
            order.push_back(c.addr);
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(std::vector<uint32_t>(order.begin(), order.begin() + 3),
              (std::vector<uint32_t>{ui_layers::RESTART_ELEMENT, audio_sound::PLAY_SYSTEM_SOUND, crt::SNPRINTF}));
    EXPECT_EQ(g_labels.size(), 8u);
    EXPECT_EQ(args_of(ui_layers::RESTART_CURRENT, 1), (std::vector<uint32_t>{1, 1, 1}));
    EXPECT_EQ(args_of(ui_layers::FOCUS, 1).back(), w(kObj + PART7B));
    press(0, BTN_DOWN);
    frame();
    EXPECT_EQ(calls_to(ui_layers::HIDE_AND_REWIND_CURRENT).size(), 3u);
    press(0);
    frames(17);
    EXPECT_EQ(w(kObj + SCROLLING), 0u);
    g_log.clear();
    frames(600);
    EXPECT_TRUE(calls_to(ui_layers::RESTART_CURRENT).empty());
    frame();
    EXPECT_EQ(calls_to(ui_layers::RESTART_CURRENT).size(), 3u);
    frames(700);
    EXPECT_EQ(calls_to(ui_layers::RESTART_CURRENT).size(), 3u);
    // Back to mode 0: the rows' draw order and flags put back.
    g_log.clear();
    press(BTN_TRIANGLE);
    frame();
    EXPECT_EQ(w(kObj + VIEW_MODE), 0u);
    EXPECT_EQ(args_of(ui_layers::RESTART_ELEMENT, 1), (std::vector<uint32_t>{1}));
    EXPECT_EQ(args_of(ui_layers::SET_CURRENT_PRIORITY, 1),
              (std::vector<uint32_t>{30, 30, 40, 40, 40, 40, 40, 40, 40, 40}));
    std::vector<uint32_t> focused = {w(kObj + PART11)};
    for (uint32_t r = 0; r < ROW_COUNT; ++r) focused.push_back(w(kObj + ROWS + ROW_SIZE * r));
    focused.push_back(w(kObj + PART15));
    EXPECT_EQ(args_of(ui_layers::FOCUS, 1), focused);
    EXPECT_EQ(args_of(ui_layers::RESTART_CURRENT, 1), std::vector<uint32_t>(10, 1));
    EXPECT_EQ(args_of(ui_layers::RESTART_CURRENT, 2), std::vector<uint32_t>(10, 0));
    EXPECT_EQ(args_of(ui_layers::RESTART_CURRENT, 3), (std::vector<uint32_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
}

TEST_F(Screen7, TableResolvesAndUnrecordedEntriesStop) {
    const GuestTable t = guest_menus_screen7_table();
    kit::expect_table_resolves(t.rows, t.count);
    EXPECT_DEATH(kit::call(0x5C344), "");
}

} // namespace
