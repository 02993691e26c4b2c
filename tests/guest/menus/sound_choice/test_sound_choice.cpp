// The sound choice screen against recording fakes of the layer manager, the
// page's cursor record, the cues, the sound player and the screen exit.
#include "guest/menus/sound_choice/sound_choice.h"
#include "menu_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/flow/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

using mk::Call;
using mk::kLm;
using mk::kObj;
using mk::kPage;

constexpr uint32_t kIds[7] = {1065, 1063, 1069, 1067, 1064, 1066, 1068}; // bodies in address order
constexpr uint32_t kRoot = 0x08860000;

bool g_offered = true;
uint32_t g_done = 1, g_sounding = 0;

// The jump table sends choice v to body (v + 3) mod 7, so the sound follows
// the table, not the choice's own number.
uint32_t sound_of(uint32_t v) { return kIds[(v + 3) % 7]; }

void world(bool offered, uint32_t choice) {
    mk::setup(guest_menus_sound_choice_table);
    g_offered = offered;
    g_done = 1;
    g_sounding = 0;
    for (uint32_t v = 0; v < 7; ++v) kit::plant32(SC_SOUND_TABLE + 4 * v, {0x4E7C0 + 0x10 * ((v + 3) % 7)});
    kit::plant32(SC_MASK_LO, {0x10, 0x200});
    psp_write32(data_progress::globals::SCRIPT_VAR_86, choice);
    mk::answer(data_progress::TEST_FLAG_WORD64, [](const Call&) { return g_offered ? 1u : 0u; });
    mk::answer(ui_layers::CREATE_IN_LAYER, [](const Call&) { return kRoot; });
    mk::answer(ui_layers::CURRENT_SETTLED, [](const Call&) { return g_done; });
    mk::answer(audio_sound::ANY_VOICE_SOUNDING, [](const Call&) { return g_sounding; });
    kit::fill(kObj, SC_SIZE, 0xA5);
    mk::call(0x4E280, {kObj});
    mk::call(0x4E330, {kObj, 0x10003, kLm, kPage});
}

void frame() { mk::call(0x4E620, {kObj}); }

// Up to the choosing state: the build frame and the two settling frames.
void open(bool offered, uint32_t choice) {
    world(offered, choice);
    for (int i = 0; i < 3; ++i) frame();
    ASSERT_EQ(mk::w(kObj + ui_screens::menu_screen::STEP), 2u);
    mk::g_log.clear();
}

void press(uint32_t pressed, uint32_t repeat) {
    psp_write32(sys::globals::PAD_PRESSED, pressed);
    psp_write32(sys::globals::PAD_REPEAT, repeat);
    frame();
    psp_write32(sys::globals::PAD_PRESSED, 0);
    psp_write32(sys::globals::PAD_REPEAT, 0);
}

// Element numbers of the entries: four per offered entry.
uint32_t base_of(bool offered, uint32_t i) { return 4 * (offered || i < 2 ? i : i - 1); }

TEST(SoundChoiceObject, ConstructInitAndDelete) {
    for (uint32_t source : {0u, 0x5150u}) {
        SCOPED_TRACE(source);
        mk::setup(guest_menus_sound_choice_table);
        mk::g_source = source;
        kit::fill(kObj, SC_SIZE, 0xA5);
        EXPECT_EQ(mk::call(0x4E280, {kObj}), kObj);
        std::vector<uint8_t> want(SC_SIZE, 0xA5);
        for (uint32_t i = 0; i < 32; ++i) want[i] = (i == 2 || i == 3 || i == 30 || i == 31) ? 0xA5 : 0;
        for (uint32_t i = 0; i < 4; ++i) {
            want[32 + i] = (uint8_t)(0xF70A8u >> (8 * i));
            want[96 + i] = 0;
        }
        EXPECT_EQ(kit::bytes(kObj, SC_SIZE), want);
        mk::g_log.clear();
        // Init writes the header, +100 and the step state only.
        kit::Untouched u(kObj, SC_SIZE, {{32, 4}});
        mk::call(0x4E330, {kObj, 0x10003, kLm, kPage});
        EXPECT_TRUE(u.only({{0, 2}, {4, 4}, {8, 16}, {24, 4}, {100, 4}}));
        EXPECT_EQ(mk::h(kObj + ui_screens::menu_screen::ARENA), 3u);
        EXPECT_EQ(mk::w(kObj + ui_screens::menu_screen::LAYERS), kLm);
        EXPECT_EQ(mk::w(kObj + ui_screens::menu_screen::PAGE), kPage);
        EXPECT_EQ(mk::args(mk::nth(ui_windows::CREATE_DYNAMIC_CUES, 0), 2), (std::vector<uint32_t>{kPage, 20}));
        mk::expect_bundle(0xE84E0u, source);
        EXPECT_EQ(mk::w(kObj + SC_TIMER), 0u);
        EXPECT_EQ(mk::args(mk::nth(inlined::STEP2_SET, 0), 3), (std::vector<uint32_t>{kObj + 8, 0, 0}));
    }
    // Deleting: flags bit 0 frees, and a null object is left alone.
    for (uint32_t flags : {3u, 2u}) {
        mk::g_log.clear();
        psp_write32(kObj + ui_screens::menu_screen::VTABLE, SC_VTABLE);
        mk::call(0x4E2F4, {kObj, flags});
        EXPECT_EQ(mk::w(kObj + ui_screens::menu_screen::VTABLE), 0xF78B0u);
        EXPECT_EQ(mk::count(sys::HEAP_DELETE), flags & 1);
        if (flags & 1) {
            EXPECT_EQ(mk::args(mk::nth(sys::HEAP_DELETE, 0), 2), (std::vector<uint32_t>{sys::globals::HEAP, kObj}));
        }
    }
    mk::g_log.clear();
    mk::call(0x4E2F4, {0, 3});
    EXPECT_TRUE(mk::g_log.empty());
    mk::call(0x4E430, {kObj});
}

TEST(SoundChoiceBuild, ElementsPerOfferedEntryAndTheOpeningOfTheSavedChoice) {
    for (bool offered : {true, false}) {
        SCOPED_TRACE(offered);
        world(offered, 4);
        psp_write32(ui_layers::LOADING, 0);
        mk::answer(audio_sound::UPDATE_BANKS, [](const Call&) { return 1u; });
        frame(); // a sound bank still loading
        EXPECT_EQ(mk::count(ui_layers::CREATE_IN_LAYER), 0u);
        mk::answer(audio_sound::UPDATE_BANKS, [](const Call&) { return 0u; });
        // The build writes the root, the hidden flag and the four tables (a
        // hidden entry 2 leaves its four slots), then the wait counter and
        // the step.
        kit::Untouched u(kObj, SC_SIZE, {{0, 8}, {24, 4}, {32, 4}, {100, 4}, {8, 16}});
        frame();
        if (offered) {
            EXPECT_TRUE(u.only({{8, 16}, {28, 2}, {36, 4}, {40, 56}, {96, 4}}));
        } else {
            EXPECT_TRUE(u.only({{8, 16}, {28, 2}, {36, 4}, {40, 4}, {46, 12}, {60, 12}, {74, 12}, {88, 8}, {96, 4}}));
        }
        EXPECT_EQ(mk::args(mk::nth(data_progress::TEST_FLAG_WORD64, 0), 4),
                  (std::vector<uint32_t>{data_progress::globals::PROGRESS_MODEL, 0, 0x10, 0x200}));
        EXPECT_EQ(mk::args(mk::nth(ui_layers::CREATE_IN_LAYER, 0), 5),
                  (std::vector<uint32_t>{kLm, 0, offered ? SC_PART_OFFERED : SC_PART_HIDDEN, 0, 1}));
        EXPECT_EQ(mk::w(kObj + SC_ROOT), kRoot);
        EXPECT_EQ(mk::w(kObj + SC_HIDDEN), offered ? 0u : 1u);
        EXPECT_EQ(mk::args(mk::nth(ui_layers::SET_CURRENT_PRIORITY, 0), 2), (std::vector<uint32_t>{kLm, 50}));
        std::vector<std::vector<uint32_t>> binds, want;
        for (const Call& c : mk::calls_to(ui_layers::BIND_ELEMENT)) binds.push_back(mk::args(c, 5));
        for (uint32_t i = 0; i < 7; ++i) {
            if (!offered && i == 2) continue; // its table slots: the guard above
            const uint32_t n = base_of(offered, i);
            want.push_back({kLm, n, 31 + i, 0, 0});
            want.push_back({kLm, n + 1, 1 + i, 1, 0});
            want.push_back({kLm, n + 2, 8 + i, 0, 0});
            want.push_back({kLm, n + 3, 15 + i, 0, 0});
            EXPECT_EQ(mk::h(kObj + SC_OPENING + 2 * i), n);
            EXPECT_EQ(mk::h(kObj + SC_SELECTION + 2 * i), n + 1);
            EXPECT_EQ(mk::h(kObj + SC_STEP + 2 * i), n + 2);
            EXPECT_EQ(mk::h(kObj + SC_DECISION + 2 * i), n + 3);
        }
        EXPECT_EQ(binds, want);
        const uint32_t n4 = base_of(offered, 4);
        EXPECT_EQ(mk::args(mk::nth(ui_windows::START_CUE, 0), 6), (std::vector<uint32_t>{kPage, 0, n4, 0, n4 + 1, 0}));
        // State 1 lasts two frames, then the flow key and state 2.
        EXPECT_EQ(mk::w(kObj + ui_screens::menu_screen::STEP), 1u);
        frame();
        EXPECT_EQ(mk::w(kObj + ui_screens::menu_screen::STEP), 1u);
        EXPECT_EQ(mk::count(ui_layers::SET_FLOW_KEY), 0u);
        frame();
        EXPECT_EQ(mk::w(kObj + ui_screens::menu_screen::STEP), 2u);
        EXPECT_EQ(mk::args(mk::nth(ui_layers::SET_FLOW_KEY, 0), 2), (std::vector<uint32_t>{kLm, 0}));
        EXPECT_EQ(sch_guard_count(SCH_GUARD_CHOICE), 0u);
    }
}

// A saved choice that names no built entry opens on entry 0 and is saved
// as 0; the nearest valid values open on themselves.
TEST(SoundChoiceBuild, SavedChoiceNamingNoEntryIsTakenAsZero) {
    struct Row {
        bool offered;
        uint32_t saved, opened;
    };
    const Row rows[] = {{true, 7, 0}, {true, 0xFFFFFFFF, 0}, {false, 2, 0}, {true, 6, 6}, {true, 2, 2},
                        {false, 6, 6}, {false, 3, 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.saved);
        open(row.offered, row.saved);
        EXPECT_EQ(mk::w(data_progress::globals::SCRIPT_VAR_86), row.opened);
        EXPECT_EQ(sch_guard_count(SCH_GUARD_CHOICE), row.saved == row.opened ? 0u : 1u);
        const uint32_t n = base_of(row.offered, row.opened);
        EXPECT_EQ(mk::h(kObj + SC_OPENING + 2 * row.opened), n);
    }
}

TEST(SoundChoiceInput, CursorMovesWrapAndSkipAHiddenEntry) {
    struct Row {
        bool offered;
        uint32_t from, repeat, to, step, flag;
    };
    // step names the entry whose step element plays.
    const Row rows[] = {
        {false, 1, MS_DOWN, 3, 1, 0}, {false, 3, MS_UP, 1, 1, 1},   {false, 6, MS_DOWN, 0, 6, 0},
        {false, 0, MS_UP, 6, 6, 1},   {true, 1, MS_LEFT, 2, 1, 0},  {true, 3, MS_RIGHT, 2, 2, 1},
        {true, 2, MS_DOWN | MS_UP, 3, 2, 0}, {true, 6, MS_LEFT, 0, 6, 0}, {true, 0, MS_RIGHT, 6, 6, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.from * 100 + row.repeat);
        open(row.offered, row.from);
        press(0, row.repeat);
        EXPECT_EQ(mk::w(data_progress::globals::SCRIPT_VAR_86), row.to);
        EXPECT_EQ(mk::args(mk::nth(ui_windows::START_CUE, 0), 6),
                  (std::vector<uint32_t>{kPage, 0, base_of(row.offered, row.step) + 2, row.flag,
                                         base_of(row.offered, row.to) + 1, 0}));
        EXPECT_EQ(mk::callees(),
                  (std::vector<uint32_t>{inlined::STORE_WORD, inlined::STORE_WORD, ui_windows::CUE_PENDING,
                                                        ui_windows::DYNAMIC_CUE_PENDING, ui_windows::START_CUE,
                                                        flow::PLAY_CUE_1003}));
    }
}

TEST(SoundChoiceInput, NoButtonActsWhileTheCursorRecordOrRowIsBusy) {
    for (uint32_t busy : {ui_windows::CUE_PENDING, ui_windows::DYNAMIC_CUE_PENDING}) {
        open(true, 3);
        mk::answer(busy, [](const Call&) { return 1u; });
        press(MS_CIRCLE | MS_CROSS, MS_DOWN);
        EXPECT_EQ(mk::w(kObj + ui_screens::menu_screen::STEP), 2u);
        EXPECT_EQ(mk::w(data_progress::globals::SCRIPT_VAR_86), 3u);
        EXPECT_EQ(mk::count(flow::PLAY_CUE_1001) + mk::count(flow::PLAY_CUE_1002) + mk::count(flow::PLAY_CUE_1003), 0u);
        EXPECT_EQ(mk::count(ui_windows::DYNAMIC_CUE_PENDING), busy == ui_windows::DYNAMIC_CUE_PENDING ? 1u : 0u);
    }
}

// Confirm: cue 1001 and the table's sound on the same frame, the decision
// element on the 60th frame after, the exit on the sixth frame after that
// on which the root's animation is done and no voice sounds.
TEST(SoundChoiceConfirm, PlaysTheTablesSoundAndLeavesWithTheChoice) {
    for (uint32_t v : {0u, 3u, 6u}) {
        SCOPED_TRACE(v);
        open(true, v);
        press(MS_CIRCLE | MS_CROSS, MS_DOWN);
        EXPECT_EQ(mk::callees(),
                  (std::vector<uint32_t>{inlined::STORE_WORD, inlined::STORE_WORD, ui_windows::CUE_PENDING,
                                                        ui_windows::DYNAMIC_CUE_PENDING, flow::PLAY_CUE_1001,
                                                        audio_sound::PLAY_SYSTEM_SOUND,
                                                        inlined::STEP2_SET}));
        EXPECT_EQ(mk::args(mk::nth(audio_sound::PLAY_SYSTEM_SOUND, 0), 2),
                  (std::vector<uint32_t>{audio_sound::globals::BGM, sound_of(v)}));
        // The last body's sound returns to that body's own return entry.
        if (v == 3) {
            EXPECT_EQ(mk::nth(audio_sound::PLAY_SYSTEM_SOUND, 0).ra, 0x4E828u);
        }
        EXPECT_EQ(mk::w(kObj + ui_screens::menu_screen::STEP), 3u);
        EXPECT_EQ(mk::h(kObj + ui_screens::menu_screen::SETTLE), 5u);
        EXPECT_EQ(mk::w(data_progress::globals::SCRIPT_VAR_86), v);
        for (int f = 1; f < 60; ++f) frame();
        EXPECT_EQ(mk::count(ui_layers::RESTART_ELEMENT), 0u);
        frame();
        EXPECT_EQ(mk::args(mk::nth(ui_layers::RESTART_ELEMENT, 0), 3), (std::vector<uint32_t>{kLm, 4 * v + 3, 0}));
        // Frames on which the root still plays or a voice sounds do not count.
        g_done = 0;
        frame();
        g_done = 1;
        g_sounding = 1;
        frame();
        g_sounding = 0;
        EXPECT_EQ(mk::args(mk::nth(ui_layers::FOCUS, 0), 2), (std::vector<uint32_t>{kLm, kRoot}));
        // The countdown is the 16-bit word at +28: the two bytes after it stay.
        kit::Untouched after(kObj + 30, 2, {}, 0);
        for (int f = 0; f < 5; ++f) frame();
        EXPECT_TRUE(after.only({}));
        EXPECT_EQ(mk::count(ui_screens::SCREEN_EXIT), 0u);
        frame();
        EXPECT_EQ(mk::args(mk::nth(ui_screens::SCREEN_EXIT, 0), 3), (std::vector<uint32_t>{kPage, 1, v}));
    }
}

TEST(SoundChoiceConfirm, ChoiceOutsideTheTablePlaysNoSound) {
    open(true, 5);
    psp_write32(data_progress::globals::SCRIPT_VAR_86, 7); // changed by someone else after the opening
    press(MS_CIRCLE, 0);
    EXPECT_EQ(mk::count(flow::PLAY_CUE_1001), 1u);
    EXPECT_EQ(mk::count(audio_sound::PLAY_SYSTEM_SOUND), 0u);
    EXPECT_EQ(mk::w(kObj + ui_screens::menu_screen::STEP), 3u);
    EXPECT_EQ(mk::h(kObj + ui_screens::menu_screen::SETTLE), 5u);
    EXPECT_EQ(mk::w(kObj + SC_TIMER), 60u);
}

// Cancel after moves: the last position stays saved, the opening element
// restarts with the restart flag, cue 1002, exit 2 on the third frame on
// which the root is done and no voice sounds.
TEST(SoundChoiceCancel, LeavesWithCodeTwoKeepingTheLastPosition) {
    open(false, 1);
    press(0, MS_DOWN);
    mk::g_log.clear();
    press(MS_CROSS, MS_UP);
    EXPECT_EQ(mk::w(data_progress::globals::SCRIPT_VAR_86), 3u);
    EXPECT_EQ(mk::args(mk::nth(ui_layers::RESTART_ELEMENT, 0), 3), (std::vector<uint32_t>{kLm, 8, 1}));
    EXPECT_EQ(mk::count(flow::PLAY_CUE_1002), 1u);
    EXPECT_EQ(mk::w(kObj + ui_screens::menu_screen::STEP), 4u);
    g_sounding = 1;
    frame();
    g_sounding = 0;
    frame();
    frame();
    EXPECT_EQ(mk::count(ui_screens::SCREEN_EXIT), 0u);
    frame();
    EXPECT_EQ(mk::args(mk::nth(ui_screens::SCREEN_EXIT, 0), 3), (std::vector<uint32_t>{kPage, 2, 0}));
    EXPECT_EQ(mk::w(data_progress::globals::SCRIPT_VAR_86), 3u);
}

TEST(SoundChoiceFrame, WithoutALayerManagerNothingRuns) {
    world(true, 0);
    psp_write32(kObj + ui_screens::menu_screen::LAYERS, 0);
    mk::g_log.clear();
    frame();
    EXPECT_TRUE(mk::g_log.empty());
    EXPECT_EQ(mk::w(kObj + ui_screens::menu_screen::STEP), 0u);
}

TEST(SoundChoiceTable, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_menus_sound_choice_table();
    kit::expect_table_resolves(t.rows, t.count);
}

} // namespace

namespace {

// The common tail resumes from its state: s0 the object and a1 the wait
// value in the method's frame, which its common return pops.
TEST(SoundChoiceEntries, TheCommonTailResumesInTheMethodsFrame) {
    world(true, 2);
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp0 = r[PSP_SP];
    r[PSP_SP] = sp0 - 32;
    psp_write32(r[PSP_SP] + 16, 0x5A000010); // the caller's s0
    psp_write32(r[PSP_SP] + 20, 0);          // the caller's ra: back to the host
    r[PSP_S0] = kObj;
    r[PSP_A1] = 7;
    psp_call_from_host(0x4E82C);
    EXPECT_EQ(mk::h(kObj + ui_screens::menu_screen::SETTLE), 7u);
    EXPECT_EQ(mk::w(kObj + ui_screens::menu_screen::STEP), 3u);
    EXPECT_EQ(r[PSP_SP], sp0);
    EXPECT_EQ(r[PSP_S0], 0x5A000010u);
    // The last sound's return point sets the confirm wait of 5.
    r[PSP_SP] = sp0 - 32;
    psp_write32(r[PSP_SP] + 16, 0x5A000010);
    psp_write32(r[PSP_SP] + 20, 0);
    r[PSP_S0] = kObj;
    psp_call_from_host(0x4E828);
    EXPECT_EQ(mk::h(kObj + ui_screens::menu_screen::SETTLE), 5u);
    EXPECT_EQ(r[PSP_SP], sp0);
}

} // namespace
