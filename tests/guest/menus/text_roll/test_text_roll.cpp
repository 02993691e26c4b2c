// The text roll screen over scripted frames, against recording fakes of the
// layer manager, the page, the resource cache and its text holder, the
// run-time library's copy and formatter, and the screen exit.
#include "guest/menus/text_roll/text_roll.h"
#include "../sound_choice/menu_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/text/exports.h"
#include "guest/ui/windows/exports.h"

#include <cstdio>
#include <map>

namespace {

using mk::Call;
using mk::kLm;
using mk::kObj;
using mk::kPage;

constexpr uint32_t kRoot = 0x08860000, kHolder = 0x08870000, kTexts = 0x08880000;

uint32_t g_holder = kHolder;
bool g_texts = true;
struct Drawn {
    uint32_t key, name, colour;
    float x, y;
};
std::vector<Drawn> g_drawn;
std::vector<float> g_moves; // the y of each move
std::vector<uint32_t> g_removed;

uint32_t text_of(uint32_t key) { return kTexts + 0x100 * key; }
uint32_t name_of(uint32_t n) { return kit::name_hash("ROLL" + std::to_string(n)); }

void fakes() {
    g_holder = kHolder;
    g_texts = true;
    g_drawn.clear();
    g_moves.clear();
    g_removed.clear();
    // The run-time library's copy, formatter and array construction, the
    // name hash and the line records' constructor run for real, recorded.
    const GuestTable crt_table = guest_crt_table();
    ASSERT_EQ(psp_register_table(crt_table.rows, crt_table.count), 0);
    for (uint32_t a : {crt::MEMCPY, crt::SNPRINTF, crt::ARRAY_CONSTRUCT}) rk::record_real(crt_table, a);
    rk::record_real(guest_system_table(), sys::NAME_HASH);
    rk::record_real(guest_inline_table(), inlined::SCREEN11_RECORD_CTOR);
    rk::plant_case_table();
    // The game data's line name format.
    kit::plant_str(TR_NAME_FORMAT, "ROLL%d");
    mk::answer(ui_layers::CREATE_IN_LAYER, [](const Call&) { return kRoot; });
    mk::answer(ui_dialogs::CACHE_FIND_FONT, [](const Call&) { return g_holder; });
    mk::answer(ui_dialogs::PLACE_TEXT_BY_NAME, [](const Call& c) {
        const uint32_t q = c.args[1] - TR_REQUEST;
        g_drawn.push_back({mk::w(q + TR_REQ_TEXT_KEY), mk::w(q + TR_REQ_NAME), mk::w(q + TR_REQ_COLOUR),
                           psp_read_f32(q + TR_REQ_X), psp_read_f32(q + TR_REQ_Y)});
        return 0u;
    });
    mk::answer(ui_dialogs::FIND_TEXT_OBJECT, [](const Call& c) { return g_texts ? text_of(c.args[1]) : 0u; });
    mk::answer(ui_text::SET_OFFSET, [](const Call& c) {
        EXPECT_EQ(psp_read_f32(c.args[1]), 0.0f);
        EXPECT_EQ(psp_read_f32(c.args[1] + 8), 0.0f);
        g_moves.push_back(psp_read_f32(c.args[1] + 4));
        return 0u;
    });
    mk::answer(ui_dialogs::DISCARD_TEXT_OBJECT, [](const Call& c) {
        EXPECT_EQ(c.args[0], kHolder);
        g_removed.push_back(c.args[1]);
        return 0u;
    });
}

void world(std::vector<int8_t> sequence) {
    mk::setup(guest_menus_text_roll_table);
    fakes();
    sequence.resize(TR_SEQUENCE_LENGTH, -1);
    kit::plant(TR_SEQUENCE, sequence.data(), sequence.size());
    kit::fill(TR_SEQUENCE + TR_SEQUENCE_LENGTH, 64, 0x01); // past the sequence: line bytes
    kit::plant32(TR_MASK_LO, {0x4000, 0x8});
    psp_write32(shell::globals::BOOT_GROUP, 0x1234);
    kit::fill(kObj, TR_SIZE, 0xA5);
    mk::call(0x4D900, {kObj});
    mk::call(0x4DA20, {kObj, 0x10002, kLm, kPage});
}

void frame() { mk::call(0x4DE2C, {kObj}); }

// Through loading (one frame) and settling (four), to the first rolling frame.
void to_rolling(std::vector<int8_t> sequence) {
    world(std::move(sequence));
    for (int i = 0; i < 5; ++i) frame();
    ASSERT_EQ(mk::w(kObj + ui_screens::menu_screen::STEP), 2u);
    mk::g_log.clear();
}

uint32_t key_of(uint32_t i) { return mk::w(kObj + TR_LINES + TR_LINE_SIZE * i + TR_LINE_KEY); }

TEST(TextRollObject, ConstructInitAndDelete) {
    for (uint32_t source : {0u, 0x77u}) {
        SCOPED_TRACE(source);
        mk::setup(guest_menus_text_roll_table);
        fakes();
        mk::g_source = source;
        // The constructor writes the base part, the class table, the text
        // request and the line ring; init the arena id, the manager, the
        // page and the step state.
        kit::Untouched u(kObj, 0x248);
        EXPECT_EQ(mk::call(0x4D900, {kObj}), kObj);
        EXPECT_TRUE(u.only({{0, 2}, {4, 4}, {8, 16}, {24, 4}, {28, 2}, {32, 4}, {132, 76}, {208, 360}}));
        EXPECT_EQ(mk::w(kObj + ui_screens::menu_screen::VTABLE), 0xF7078u);
        EXPECT_EQ(mk::args(mk::nth(0xBF9E0, 0), 4),
                  (std::vector<uint32_t>{kObj + TR_LINES, 30, 12, inlined::SCREEN11_RECORD_CTOR}));
        EXPECT_EQ(kit::bytes(kObj + TR_LINES, 360), std::vector<uint8_t>(360, 0));
        for (uint32_t at = TR_REQUEST; at < TR_REQ_COLOUR; at += 4) {
            const bool one = at == 156 || at == 172 || at == 176;
            EXPECT_EQ(mk::w(kObj + at), one ? psp_f2u(1.0f) : 0u) << at;
        }
        EXPECT_EQ(mk::w(kObj + TR_REQ_COLOUR), 0xFFFFFFFFu);
        mk::g_log.clear();
        u.rearm();
        mk::call(0x4DA20, {kObj, 0x10002, kLm, kPage});
        EXPECT_TRUE(u.only({{0, 2}, {4, 4}, {8, 16}, {24, 4}}));
        EXPECT_EQ(mk::h(kObj + ui_screens::menu_screen::ARENA), 2u);
        EXPECT_EQ(mk::args(mk::nth(ui_windows::CREATE_DYNAMIC_CUES, 0), 2), (std::vector<uint32_t>{kPage, 10}));
        mk::expect_bundle(0xE84A0, source);
        EXPECT_EQ(mk::w(kObj + ui_screens::menu_screen::STEP), 0u);
    }
    mk::g_log.clear();
    mk::call(0x4D9E4, {kObj, 3});
    EXPECT_EQ(mk::args(mk::nth(sys::HEAP_DELETE, 0), 2), (std::vector<uint32_t>{sys::globals::HEAP, kObj}));
    EXPECT_EQ(mk::w(kObj + ui_screens::menu_screen::VTABLE), 0xF78B0u);
    mk::call(0x4DB1C, {kObj});
}

TEST(TextRollBuild, PicturesRollFieldsTextHolderAndModeFlags) {
    world({});
    mk::answer(ui_layers::LOADING, [](const Call&) { return 1u; });
    psp_write32(sys::globals::PAD_PRESSED, MS_CROSS); // not looked at before the roll
    frame();
    EXPECT_EQ(mk::count(ui_layers::CREATE_IN_LAYER), 0u);
    mk::answer(ui_layers::LOADING, [](const Call&) { return 0u; });
    // The build's fields, the settle countdown and the step; nothing else.
    kit::Untouched u(kObj, 0x248, {{0, 36}, {132, 76}, {208, 360}});
    frame();
    EXPECT_TRUE(u.only({{8, 16}, {36, 4}, {40, 76}, {116, 4}, {120, 4}, {124, 4}, {128, 4}, {136, 4}, {152, 4},
                        {180, 16}, {568, 16}}));
    EXPECT_EQ(mk::args(mk::nth(ui_layers::CREATE_IN_LAYER, 0), 5), (std::vector<uint32_t>{kLm, 0, 0xE84C4, 0, 1}));
    EXPECT_EQ(mk::w(kObj + TR_ROOT), kRoot);
    EXPECT_EQ(mk::args(mk::nth(ui_layers::SET_CURRENT_PRIORITY, 0), 2), (std::vector<uint32_t>{kLm, 50}));
    const std::vector<Call> binds = mk::calls_to(ui_layers::BIND_ELEMENT);
    ASSERT_EQ(binds.size(), 38u);
    for (uint32_t i = 0; i < 38; ++i) {
        EXPECT_EQ(mk::args(binds[i], 5), (std::vector<uint32_t>{kLm, i, i + 1, i & 1, 1}));
        EXPECT_EQ(mk::h(kObj + TR_PICTURES + 2 * i), i);
    }
    EXPECT_EQ(mk::args(mk::nth(ui_windows::START_CUE, 0), 6), (std::vector<uint32_t>{kPage, 0, 0, 0, 1, 0}));
    for (uint32_t at : {TR_PICTURE, TR_PICTURE_TIMER, TR_RING, TR_ROLL, TR_SEQ_INDEX, TR_LINE_NUMBER}) {
        EXPECT_EQ(mk::w(kObj + at), 0u) << at;
    }
    EXPECT_EQ(mk::args(mk::nth(ui_dialogs::CACHE_FIND_FONT, 0), 2),
              (std::vector<uint32_t>{ui_dialogs::globals::RESOURCE_CACHE, 0x1234}));
    EXPECT_EQ(mk::w(kObj + TR_HOLDER), kHolder);
    EXPECT_EQ(mk::w(kObj + TR_REQ_HOLDER_KEY), 0x1234u);
    const std::vector<float> floats = {272.0f, 1.0f, 0, 0, 0, 1.0f, 1.0f, 0.0f, 8.0f, 480.0f, 256.0f, 0, 0};
    for (uint32_t k = 0; k < floats.size(); ++k) {
        EXPECT_EQ(psp_read_f32(kObj + TR_REQ_Y + 4 * k), floats[k]) << k;
    }
    EXPECT_EQ(mk::args(mk::nth(data_progress::UPDATE_FLAG_WORD64, 0), 5),
              (std::vector<uint32_t>{data_progress::globals::PROGRESS_MODEL, 0, 0x4000, 0x8, 1}));
    EXPECT_EQ(mk::w(kObj + TR_SETTLE), 3u);
    EXPECT_EQ(mk::w(kObj + ui_screens::menu_screen::STEP), 1u);
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(mk::w(kObj + ui_screens::menu_screen::STEP), 1u);
    EXPECT_EQ(mk::count(ui_layers::SET_FLOW_KEY), 0u);
    frame();
    EXPECT_EQ(mk::w(kObj + ui_screens::menu_screen::STEP), 2u);
    EXPECT_EQ(mk::args(mk::nth(ui_layers::SET_FLOW_KEY, 0), 2), (std::vector<uint32_t>{kLm, 0}));
    EXPECT_EQ(mk::count(audio_sound::PLAY_SYSTEM_SOUND), 0u);
}

// An unskipped roll: the first step on frame 60, 162 steps in 9728 frames
// (a sequence of 161 empty steps with no end byte: the 162nd reads as the
// end), a picture switch every 512 frames, state 3 on frame 9728 and the
// exit with code 1 on the next call.
TEST(TextRollFrame, CadencePicturesAndTheEnd) {
    to_rolling(std::vector<int8_t>(161, 0));
    // The settle countdown ran 3, 2, 1, 0 and left -1 in its word.
    EXPECT_EQ(mk::w(kObj + TR_SETTLE), 0xFFFFFFFFu);
    for (int f = 1; f < 60; ++f) frame();
    EXPECT_EQ(mk::w(kObj + TR_SEQ_INDEX), 0u);
    frame();
    EXPECT_EQ(mk::w(kObj + TR_SEQ_INDEX), 1u);
    for (int f = 61; f < 9728; ++f) frame();
    EXPECT_EQ(mk::w(kObj + ui_screens::menu_screen::STEP), 2u);
    EXPECT_EQ(mk::w(kObj + TR_SEQ_INDEX), 161u);
    EXPECT_EQ(tr_guard_count(TR_GUARD_SEQUENCE), 1u); // step 162, on frame 9699 or so
    const std::vector<Call> pictures = mk::calls_to(ui_windows::START_CUE);
    ASSERT_EQ(pictures.size(), 18u);
    for (uint32_t k = 1; k <= 18; ++k) {
        EXPECT_EQ(mk::args(pictures[k - 1], 6), (std::vector<uint32_t>{kPage, 0, 2 * k, 0, 2 * k + 1, 0}));
    }
    frame();
    EXPECT_EQ(mk::w(kObj + ui_screens::menu_screen::STEP), 3u);
    EXPECT_EQ(mk::w(kObj + TR_PICTURE), 19u);
    EXPECT_EQ(mk::count(ui_windows::START_CUE), 18u);
    EXPECT_EQ(mk::count(inlined::SCREEN11_RECORD_CTOR), 0u);
    EXPECT_EQ(g_drawn.size(), 0u);
    frame();
    EXPECT_EQ(mk::args(mk::nth(ui_screens::SCREEN_EXIT, 0), 3), (std::vector<uint32_t>{kPage, 1, 0}));
}

TEST(TextRollFrame, AnEndByteStopsTheSequenceWithoutARefusal) {
    to_rolling({0, 0, -1});
    for (int f = 0; f < 600; ++f) frame();
    EXPECT_EQ(mk::w(kObj + TR_SEQ_INDEX), 2u);
    EXPECT_EQ(tr_guard_count(TR_GUARD_SEQUENCE), 0u);
}

// Lines: spawned on steps with a line byte, styled by kind (another kind
// keeps the last style), numbered without the empty steps, moved up each
// frame and destroyed on the first frame beyond 288 units.
TEST(TextRollLines, SpawnStyleMoveAndRemoval) {
    to_rolling({1, 0, 2, 3, 4, 5, 9, -1});
    std::vector<int> spawned;
    for (int f = 1; f <= 60 * 8; ++f) {
        const size_t before = g_drawn.size();
        frame();
        if (g_drawn.size() != before) spawned.push_back(f);
    }
    ASSERT_EQ(g_drawn.size(), 6u);
    EXPECT_EQ(spawned[0], 60);
    struct Want {
        uint32_t colour;
        float x;
    };
    const Want want[6] = {{0xFF00F2FF, 240}, {0xFFFFFF00, 280}, {0xFF00F2FF, 200},
                          {0xFFFFFF00, 200}, {0xFFFFFF00, 230}, {0xFFFFFF00, 230}};
    for (uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_drawn[i].key, i + 1);
        EXPECT_EQ(g_drawn[i].name, name_of(i + 1));
        EXPECT_EQ(g_drawn[i].colour, want[i].colour);
        EXPECT_EQ(g_drawn[i].x, want[i].x);
        EXPECT_EQ(g_drawn[i].y, 272.0f);
        EXPECT_EQ(mk::w(kObj + TR_LINES + 12 * i + TR_LINE_KIND), i < 5 ? i + 1 : 9u);
    }
    EXPECT_GT(spawned[1] - spawned[0], 100); // the empty step between lines 1 and 2
    EXPECT_EQ(mk::w(kObj + TR_LINE_NUMBER), 6u);
    EXPECT_EQ(mk::w(kObj + TR_RING), 6u);
    const int32_t spawn0 = (int32_t)mk::w(kObj + TR_LINES + TR_LINE_SPAWN);
    EXPECT_EQ(spawn0, 20);
    // Line 1 lives until it stands more than 288 units above its start.
    g_moves.clear();
    int removed_at = 0;
    for (int f = 60 * 8 + 1; f < 1200 && removed_at == 0; ++f) {
        frame();
        for (uint32_t k : g_removed)
            if (k == 1) removed_at = f;
    }
    const int life = removed_at - spawned[0];
    EXPECT_TRUE(life == 862 || life == 863) << life;
    EXPECT_EQ(key_of(0), 0u);
    EXPECT_LT(psp_read_f32(kObj + TR_ROLL) - 20.0f, 288.0f + 0.334f * 1.5f);
    EXPECT_GT(psp_read_f32(kObj + TR_ROLL) - 20.0f, 288.0f);
    float lowest = 0;
    for (float y : g_moves) lowest = std::min(lowest, y);
    EXPECT_GE(lowest, -288.0f);
    EXPECT_NE(key_of(1), 0u);
}

TEST(TextRollLines, TheThirtyFirstLineTakesSlotZeroAgain) {
    world({});
    mk::call(0x4DC84, {kObj});
    for (uint32_t n = 1; n <= 31; ++n) mk::call(0x4DB24, {kObj, 1, n});
    EXPECT_EQ(g_drawn.back().key, 1u);
    EXPECT_EQ(key_of(0), 1u);
    EXPECT_EQ(mk::w(kObj + TR_RING), 1u);
    EXPECT_EQ(tr_guard_count(TR_GUARD_RING), 0u);
}

// Without a holder no text work is done and lines still leave their
// records; without a text object the line is not moved but is destroyed.
TEST(TextRollLines, MissingHolderOrTextObjectSkipsTheTextWork) {
    for (bool holder : {false, true}) {
        SCOPED_TRACE(holder);
        world({1, -1});
        g_holder = holder ? kHolder : 0;
        g_texts = false;
        for (int i = 0; i < 5; ++i) frame();
        for (int f = 0; f < 60 + 870; ++f) frame();
        EXPECT_EQ(g_drawn.size(), holder ? 1u : 0u);
        EXPECT_EQ(mk::count(ui_dialogs::FIND_TEXT_OBJECT) > 0, holder);
        EXPECT_EQ(mk::count(ui_text::SET_OFFSET) + mk::count(ui_text::APPLY), 0u);
        EXPECT_EQ(g_removed, holder ? std::vector<uint32_t>{1} : std::vector<uint32_t>{});
        EXPECT_EQ(key_of(0), 0u);
        EXPECT_EQ(mk::w(kObj + TR_LINE_NUMBER), 1u);
        EXPECT_GE(tr_guard_count(TR_GUARD_NO_TEXT), 1u);
    }
}

// The skip: ignored under the lock; otherwise sound 1002 and state 4 win
// over a picture switch on the same frame, and the next call releases the
// live lines and leaves with code 2.
TEST(TextRollSkip, LockedOrSkippedOnAPictureSwitch) {
    to_rolling({1, 1, 1, -1});
    psp_write32(data_progress::globals::SCRIPT_VAR_55, TR_SKIP_LOCKED);
    psp_write32(sys::globals::PAD_PRESSED, MS_CROSS);
    for (int f = 1; f < 512; ++f) frame();
    EXPECT_EQ(mk::count(audio_sound::PLAY_SYSTEM_SOUND), 0u);
    EXPECT_EQ(mk::w(kObj + TR_PICTURE_TIMER), 511u);
    psp_write32(data_progress::globals::SCRIPT_VAR_55, 0x54);
    frame();
    EXPECT_EQ(mk::args(mk::nth(audio_sound::PLAY_SYSTEM_SOUND, 0), 2),
              (std::vector<uint32_t>{audio_sound::globals::BGM, 1002}));
    EXPECT_EQ(mk::w(kObj + ui_screens::menu_screen::STEP), 4u);
    EXPECT_EQ(mk::w(kObj + TR_PICTURE_TIMER), 511u);
    EXPECT_EQ(mk::count(ui_windows::START_CUE), 0u);
    EXPECT_EQ(mk::count(ui_screens::SCREEN_EXIT), 0u);
    g_removed.clear();
    frame();
    EXPECT_EQ(g_removed, (std::vector<uint32_t>{1, 2, 3}));
    for (uint32_t i = 0; i < 30; ++i) {
        EXPECT_EQ(key_of(i), 0u);
    }
    EXPECT_EQ(mk::args(mk::nth(ui_screens::SCREEN_EXIT, 0), 3), (std::vector<uint32_t>{kPage, 2, 0}));
}

TEST(TextRollSkip, NoHolderReleasesNothingOnTheExit) {
    for (uint32_t state : {3u, 4u}) {
        world({});
        mk::call(0x4DC84, {kObj});
        psp_write32(kObj + TR_LINES + TR_LINE_KEY, 5);
        psp_write32(kObj + TR_HOLDER, 0);
        psp_write32(kObj + ui_screens::menu_screen::STEP, state);
        mk::g_log.clear();
        frame();
        EXPECT_EQ(mk::count(ui_dialogs::DISCARD_TEXT_OBJECT), 0u);
        EXPECT_EQ(key_of(0), 5u);
        EXPECT_EQ(mk::args(mk::nth(ui_screens::SCREEN_EXIT, 0), 3), (std::vector<uint32_t>{kPage, state - 2, 0}));
    }
}

TEST(TextRollFrame, WithoutALayerManagerNothingRuns) {
    world({});
    psp_write32(kObj + ui_screens::menu_screen::LAYERS, 0);
    mk::g_log.clear();
    frame();
    EXPECT_EQ(mk::callees(), (std::vector<uint32_t>{crt::MEMCPY}));
}

TEST(TextRollTable, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_menus_text_roll_table();
    kit::expect_table_resolves(t.rows, t.count);
}

} // namespace

namespace {

// The exit step resumes from its state: s0 the object in the method's
// frame, which the common return pops.
TEST(TextRollEntries, TheExitStepResumesInTheMethodsFrame) {
    for (uint32_t state : {3u, 4u}) {
        world({});
        mk::call(0x4DC84, {kObj});
        psp_write32(kObj + TR_LINES + 12 * 4 + TR_LINE_KEY, 5);
        psp_write32(kObj + ui_screens::menu_screen::STEP, state);
        mk::g_log.clear();
        uint32_t* r = psp_cpu.gpr;
        const uint32_t sp0 = r[PSP_SP];
        r[PSP_SP] = sp0 - 224;
        for (uint32_t i = 0; i < 3; ++i) psp_write32(r[PSP_SP] + 196 + 4 * i, 0x5A000010 + i);
        psp_write32(r[PSP_SP] + 208, 0);
        r[PSP_S0] = kObj;
        psp_call_from_host(0x4E188);
        EXPECT_EQ(g_removed, std::vector<uint32_t>{5});
        EXPECT_EQ(mk::args(mk::nth(ui_screens::SCREEN_EXIT, 0), 3), (std::vector<uint32_t>{kPage, state - 2, 0}));
        EXPECT_EQ(r[PSP_SP], sp0);
        EXPECT_EQ(r[PSP_S2], 0x5A000012u);
    }
}

} // namespace
