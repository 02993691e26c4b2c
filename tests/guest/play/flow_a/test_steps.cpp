// Flow A's initialise, prepare, play-frame, end-of-frame and release steps.
#include "flow_a_kit.h"
#include "guest/data/commands/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/controller/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/judge/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/system/exports.h"
#include "guest/inline/exports.h"

#include <cmath>

namespace {

using namespace fk;

// Runs the initialise step at 0x0007C338. Modes 0, 2, 4 and 5 want row 9 without asking the
// predicate. The other modes ask it once and want 9 when it is not 0; when it is 0, mode 3 wants
// 18 and modes 1 and 6 want 0.
TEST(FlowAInitialise, ParameterRowSlotAndPoolCounts) {
    struct Case {
        uint32_t mode, predicate, slot_index;
        uint32_t want_row;
        bool slot_cleared;
    };
    // The slot is cleared in mode 2 even with slot index 5, but in mode 3 only with index 0: index
    // 2 means that earlier records of the series are still needed and must stay.
    const Case cases[] = {
        {0, 0, 0, 9, false}, {4, 0, 0, 9, false}, {5, 0, 0, 9, false}, {2, 0, 5, 9, true},
        {3, 0, 0, 18, true}, {3, 1, 0, 9, true}, {3, 0, 2, 18, false}, {1, 0, 0, 0, false},
        {1, 1, 0, 9, false}, {6, 0, 0, 0, false}, {7, 1, 0, 9, false},
    };
    for (const Case& c : cases) {
        setup();
        kit::plant32(flow::globals::PLAY_MODE, {c.mode});
        kit::plant32(kProgress + 112, {c.slot_index});
        g_answer[data_commands::MODE_IS_0_0_3] = c.predicate;
        kit::plant32(kSetup, {9, 0x77});
        kit::plant32(kSetup + play_context::play_config_record::PLAY_ID, {3});
        // The third argument names the words planted just above. The song id 3 is already valid,
        // so the parameter row is the one word of this record that may change.
        const kit::Untouched setup_record(kSetup, 64, {{0, 4}, {play_context::play_config_record::PLAY_ID, 4}});
        const kit::Untouched state(kPsr, PSR_FLOW_C_STARTED + 4);
        // Two slots of 40 bytes are watched, although at most the first is cleared, so that a
        // clear running into the second is noticed.
        const kit::Untouched slots(FA_SLOT_AREA, 2 * 40, {}, 0);
        call(0x0007C338, {kCtrl});
        setup_record.expect_only({{play_context::play_config_record::PARAMETER_ROW, 4}});
        state.expect_only({{0, 1}, {PSR_FLOW_C_STARTED, 1}});
        if (c.slot_cleared)
            slots.expect_only({{0, 40}}); // the first play-record slot only
        else
            slots.expect_only();
        EXPECT_EQ(psp_read32(kSetup + play_context::play_config_record::PARAMETER_ROW), c.want_row)
            << c.mode << " " << c.predicate;
        EXPECT_EQ(count(data_commands::MODE_IS_0_0_3),
                  (c.mode == 0 || c.mode == 2 || c.mode == 4 || c.mode == 5) ? 0u : 1u);
        if (c.slot_cleared) { EXPECT_EQ(kit::bytes(FA_SLOT_AREA, 40), std::vector<uint8_t>(40, 0)) << c.mode; }
        EXPECT_EQ(psp_read8(kPsr), 0u);
        EXPECT_EQ(psp_read8(kPsr + PSR_FLOW_C_STARTED), 1u);
        // The pool gets its element count before its group count, and the lanes are cleared last
        // of these four.
        EXPECT_EQ(log_of({play_context::CLEAR_FLAG_BIT0, play_scene::POOL_SET_ELEMENT_COUNT, play_scene::POOL_SET_GROUP_COUNT, play_lanes::CLEAR}),

                  (std::vector<uint32_t>{play_context::CLEAR_FLAG_BIT0, play_scene::POOL_SET_ELEMENT_COUNT,
                                         play_scene::POOL_SET_GROUP_COUNT, play_lanes::CLEAR}));
        EXPECT_EQ(arg(play_scene::POOL_SET_ELEMENT_COUNT, 0, 1), 300u);
        EXPECT_EQ(arg(play_scene::POOL_SET_GROUP_COUNT, 0, 1), 64u);
        EXPECT_EQ(arg(play_lanes::CLEAR, 0, 0), kSub3);
    }
}

// The lower bound is a signed comparison: 0xFFFFFFFB is -5 and becomes 1, just as 0 does, while 1
// and 200 pass through.
TEST(FlowAInitialise, SongKeyIsAtLeastOne) {
    for (auto [in, want] : {std::pair<uint32_t, uint32_t>{0, 1}, {0xFFFFFFFB, 1}, {1, 1}, {200, 200}}) {
        setup();
        kit::plant32(kSetup + play_context::play_config_record::PLAY_ID, {in});
        call(0x0007C338, {kCtrl});
        EXPECT_EQ(psp_read32(kSetup + play_context::play_config_record::PLAY_ID), want) << in;
    }
}

// Runs the prepare step at 0x0007CD30. The marker needs section mode 1, a flag that is not 0, a
// free pool element and an object from the layer table, in that order; each case below lets one of
// these fail. The goals, the cursor and the quad are set up whatever becomes of the marker.
TEST(FlowAPrepare, MarkerGoalsCursorAndQuad) {
    struct Case {
        const char* name;
        uint32_t variant;
        uint8_t flag;
        uint32_t element, object;
        bool marker;
    };
    constexpr uint32_t kElement = 0x09160000, kObject = 0x09161000;
    const Case cases[] = {
        {"variant 1 with a flag", 1, 1, kElement, kObject, true},
        {"flag 0", 1, 0, kElement, kObject, false},
        {"variant 2", 2, 1, kElement, kObject, false},
        {"variant 0", 0, 0xFF, kElement, kObject, false},
        {"full pool", 1, 0xFF, 0, kObject, false},
        {"no object", 1, 1, kElement, 0, false},
    };
    for (const Case& c : cases) {
        setup();
        kit::plant32(kPsr + PSR_SECTION_MODE, {c.variant});
        kit::plant8(kPsr + play_context::play_state_record::MARKER_FLAG, {c.flag});
        // The 0xAA pattern tells an element that was never taken from one that was taken and
        // cleared.
        kit::fill(kElement, 84, 0xAA);
        kit::fill(kObject, 128, 0);
        kit::plant16(kObject + 126, {0x1234}); // the flag halfword's neighbour
        // The pool hands out its element cleared, marked in use.
        const uint32_t element = c.element;
        // The fake copies the element address by value and returns 0 for the full pool, writing
        // nothing in that case.
        g_action[play_scene::POOL_TAKE_ELEMENT] = [element] {
            if (element != 0) {
                kit::fill(element, 84, 0);
                psp_write8(element, 1);
            }
            psp_cpu.gpr[PSP_V0] = element;
        };
        g_answer[gfx_bundles::LAYER_TABLE_MOVE] = c.object;
        // Four different values show the reordering: slots 1, 2, 3, 4 end up at offsets 298 to 304
        // as 1, 3, 2, 4.
        kit::plant16(kSetup + play_context::play_config_record::OPTION_SLOTS, {1, 2, 3, 4});
        // Byte 24 starts at 9 and byte 28 at 0xF0. With the option word at 0 the first becomes 0
        // and the second 0xF1, so its lowest bit is set and its upper bits stay.
        kit::plant8(kCursor + 24, {9, 0, 0, 0, 0xF0});
        kit::plant32(data_progress::globals::SCRIPT_VAR_132, {0});
        const kit::Untouched state(kPsr, PSR_SECTION_MODE + 8,
                                   {{PSR_SECTION_MODE, 4}, {play_context::play_state_record::MARKER_FLAG, 1}});
        const kit::Untouched cursor(kCursor, 32, {{24, 5}});
        const kit::Untouched object(kObject, gfx_display::display_object::SIZE, {{126, 2}});
        call(0x0007CD30, {kCtrl});
        state.expect_only({{298, 8}}); // the two goals
        cursor.expect_only({{24, 1}, {28, 1}});
        if (c.marker)
            object.expect_only({{gfx_display::display_object::FLAGS, 2}});
        else
            object.expect_only();
        const bool took = c.variant == 1 && c.flag != 0;
        EXPECT_EQ(count(play_scene::POOL_TAKE_ELEMENT), took ? 1u : 0u) << c.name;
        EXPECT_EQ(count(gfx_bundles::LAYER_TABLE_MOVE), took && c.element ? 1u : 0u) << c.name;
        if (count(gfx_bundles::LAYER_TABLE_MOVE)) {
            const auto& m = calls(gfx_bundles::LAYER_TABLE_MOVE)[0].args;
            // The marker comes from layer 39, the layer whose package the load step creates only
            // in section mode 1. That is why the other modes must not get this far.
            EXPECT_EQ((std::vector<uint32_t>(m.begin(), m.begin() + 7)),
                      (std::vector<uint32_t>{gfx_bundles::globals::LAYER_TABLE, 0, 39, 0, 21, 0, 0}));
        }
        const bool taken = took && c.element != 0;
        // Word +4 of the element links to the object. It is 0 when an element was taken but no
        // object came back, and keeps the 0xAA pattern when no element was taken.
        EXPECT_EQ(psp_read32(kElement + 4), c.marker ? kObject : taken ? 0u : 0xAAAAAAAAu) << c.name;
        EXPECT_EQ(psp_read32(kElement + 8), taken ? 0u : 0xAAAAAAAAu) << c.name;
        if (c.marker) { EXPECT_EQ(psp_read16(kObject + 124), 5u) << c.name; }
        EXPECT_EQ(psp_read16(kObject + 126), 0x1234u) << c.name;
        // An element without an object would stay in use for nothing, so it has to go back to the
        // same pool, and the guard counts the event once.
        const bool gave_back = took && c.element && !c.object;
        EXPECT_EQ(count(play_scene::POOL_GIVE_ELEMENT), gave_back ? 1u : 0u) << c.name;
        if (gave_back) {
            EXPECT_EQ(arg(play_scene::POOL_GIVE_ELEMENT, 0, 0), kPool);
            EXPECT_EQ(arg(play_scene::POOL_GIVE_ELEMENT, 0, 1), kElement);
        }
        EXPECT_EQ(flow_a_guard_count(FA_GUARD_MARKER), gave_back ? 1u : 0u);
        EXPECT_EQ(psp_read16(kPsr + 298), 1u);
        EXPECT_EQ(psp_read16(kPsr + 300), 3u);
        EXPECT_EQ(psp_read16(kPsr + 302), 2u);
        EXPECT_EQ(psp_read16(kPsr + 304), 4u);
        EXPECT_EQ(psp_read8(kCursor + 24), 0u);
        EXPECT_EQ(psp_read8(kCursor + 28), 0xF1u);
        // The sprite allocation belongs to the quad's set-up and comes after the screen, the start
        // banner and the key guide.
        EXPECT_EQ(log_of({play_controller::SCREEN_SETUP, play_controller::START_BANNER_SPAWN, play_lanes::KEY_GUIDE_SETUP, files_cache::SPRITE_ALLOC}),

                  (std::vector<uint32_t>{play_controller::SCREEN_SETUP, play_controller::START_BANNER_SPAWN,
                                         play_lanes::KEY_GUIDE_SETUP, files_cache::SPRITE_ALLOC}));
        EXPECT_EQ(arg(play_controller::START_BANNER_SPAWN, 0, 0), kOverlay);
    }
    // An option word that is not 0 leaves the cursor bytes as the set-up left them.
    setup();
    kit::plant8(kCursor + 24, {9, 0, 0, 0, 0xF0});
    kit::plant32(data_progress::globals::SCRIPT_VAR_132, {5});
    call(0x0007CD30, {kCtrl});
    EXPECT_EQ(psp_read8(kCursor + 24), 9u);
    EXPECT_EQ(psp_read8(kCursor + 28), 0xF0u);
}

// One frame of the play-frame step from a given step byte.
struct FrameCase {
    const char* name;
    // Value planted in the run-state byte before the frame: 1 is playing, 2 song over, 3 the wait,
    // 4 the store and 7 the leave step.
    uint8_t step;
    // The phase is written by the faked start-up step, not planted. post_result is the answer of
    // POST_RESULT_DONE, first_word opens the 40-byte result record, and slot_index is the word at
    // kProgress + 112.
    uint32_t phase_after_startup, pause_word, post_result, mode, first_word, slot_index;
    uint8_t want_step;
    int stored_slot; // -1 = nothing stored
};

// Runs one frame of 0x0007CF38 per case. Several steps can pass in that one frame: a step of 2
// with pause word 3 stores the record and reaches 7 before the call returns.
TEST(FlowAPlayFrame, StepByteSequenceAndRecordStore) {
    // A record is stored only in modes 2 and 3, and only for slot indices 0 to 3; in the other
    // modes step 4 still goes on to 7. In mode 3 a first word of 0 ends the play from step 1,
    // while the same word in mode 2 changes nothing. Step 7 stores nothing again, even with a
    // pause word of 3 and a finished wait.
    const FrameCase cases[] = {
        {"playing", 1, 3, 0, 0, 2, 5, 0, 1, -1},
        {"song over: wait", 2, 3, 0, 0, 2, 5, 0, 3, -1},
        {"song over, word +4 = 3", 2, 3, 3, 0, 2, 5, 0, 7, 0},
        {"wait, counter short", 3, 3, 0, 0, 2, 5, 0, 3, -1},
        {"wait over", 3, 3, 0, 1, 3, 5, 2, 7, 2},
        {"series record used up", 1, 3, 0, 0, 3, 0, 1, 7, 1},
        {"series record left", 1, 3, 0, 0, 3, 1, 1, 1, -1},
        {"record used up outside a series", 1, 3, 0, 0, 2, 0, 1, 1, -1},
        {"store in mode 0", 4, 3, 0, 0, 0, 5, 0, 7, -1},
        {"store in mode 1", 4, 3, 0, 0, 1, 5, 0, 7, -1},
        {"store in mode 4", 4, 3, 0, 0, 4, 5, 0, 7, -1},
        {"store in mode 5", 4, 3, 0, 0, 5, 5, 0, 7, -1},
        {"slot 3, the last", 4, 3, 0, 0, 3, 5, 3, 7, 3},
        {"slot 4 is past the area", 4, 3, 0, 0, 3, 5, 4, 7, -1},
        {"leave stays", 7, 3, 3, 1, 2, 5, 0, 7, -1},
    };
    for (const FrameCase& c : cases) {
        setup();
        kit::plant8(kPsr + PSR_RUN_STATE, {c.step, 0x5A}); // the byte after the step byte stays
        kit::plant32(kPsr + PSR_PAUSE, {c.pause_word});
        uint32_t step_at_result = 0;
        // The step byte is sampled while the result step runs, because after the frame it has
        // already moved on.
        g_action[play_controller::RESULT_STEP] = [&step_at_result] {
            step_at_result = psp_read8(kPsr + PSR_RUN_STATE);
        };
        kit::plant32(kPsr + play_context::play_state_record::PLAYER_RESULTS, {c.first_word});
        // First word and filler make up the 40 bytes of the record, giving it contents that can be
        // recognised in a slot.
        kit::fill(kPsr + play_context::play_state_record::PLAYER_RESULTS + 4, 36, 0x5C);
        kit::plant32(flow::globals::PLAY_MODE, {c.mode});
        kit::plant32(kProgress + 112, {c.slot_index});
        g_answer[play_controller::POST_RESULT_DONE] = c.post_result;
        const uint32_t phase = c.phase_after_startup;
        g_action[play_judge::SONG_START_STEP] = [phase] { psp_write32(kPsr + PSR_PHASE, phase); };
        // The four slots and the table after them; the word before them is the play context pointer.
        const kit::Untouched slots(FA_SLOT_AREA, 200, {}, 0);
        call(0x0007CF38, {kCtrl});
        if (c.stored_slot >= 0)
            slots.expect_only({{40 * c.stored_slot, 40}});
        else
            slots.expect_only();
        EXPECT_EQ(psp_read8(kPsr + PSR_RUN_STATE), c.want_step) << c.name;
        EXPECT_EQ(psp_read8(kPsr + PSR_RUN_STATE + 1), 0x5Au) << c.name;
        // The result step runs before a finished song's 2 becomes 3.
        if (c.step == 2) {
            EXPECT_EQ(step_at_result, 2u) << c.name;
        }
        // The fifth round looks at the table behind the slots. stored_slot is at most 3, so a
        // match there always fails.
        for (int k = 0; k < 5; ++k) {
            const bool want = k == c.stored_slot;
            EXPECT_EQ(kit::bytes(FA_SLOT_AREA + 40 * k, 40) ==
                          kit::bytes(kPsr + play_context::play_state_record::PLAYER_RESULTS, 40),
                      want)
                << c.name << " slot " << k;
        }
        EXPECT_EQ(flow_a_guard_count(FA_GUARD_SLOT), c.slot_index >= 4 && c.mode == 3 && c.step == 4 ? 1u : 0u);
        // A song that is over moves from 2 to 3 and asks for the end of the wait in the same
        // frame, unless pause word 3 sends it straight to the store.
        EXPECT_EQ(count(play_controller::POST_RESULT_DONE),
                  c.step == 3 || (c.step == 2 && c.pause_word != 3) ? 1u : 0u) << c.name;
        EXPECT_EQ(count(play_controller::DRAW_STEP), 1u);
    }
}

// The whole call log is compared here, so extra calls fail too. A fader word of 2 stops the frame
// after the labels, and the latched value stays 1. With the fader idle the pending 2 moves into
// the latched halfword and pending becomes 0, even though phase 0 ends the frame right after the
// start-up step.
TEST(FlowAPlayFrame, FadeAndStartUpStopTheFrameEarly) {
    setup();
    kit::plant32(sys::globals::FADER, {2});
    kit::plant16(kPc + PC_LATCHED, {1, 2});
    call(0x0007CF38, {kCtrl});
    EXPECT_EQ(kit::call_log(), std::vector<uint32_t>{play_controller::LABELS_UPDATE});
    EXPECT_EQ(psp_read16(kPc + PC_LATCHED), 1u);
    setup();
    kit::plant16(kPc + PC_LATCHED, {1, 2});
    call(0x0007CF38, {kCtrl}); // the phase word stays 0
    EXPECT_EQ(kit::call_log(), (std::vector<uint32_t>{play_controller::LABELS_UPDATE, play_judge::SONG_START_STEP}));
    EXPECT_EQ(psp_read16(kPc + PC_LATCHED), 2u);
    EXPECT_EQ(psp_read16(kPc + PC_PENDING), 0u);
    // Phase 1: the pause handler and the rest run, the play update does not.
    setup();
    kit::plant32(kPsr + PSR_PHASE, {1});
    kit::plant8(kPsr + PSR_SUB_STATE, {1});
    kit::plant8(kSetup + play_context::play_config_record::CLEARED_BYTE, {1});
    call(0x0007CF38, {kCtrl});
    EXPECT_EQ(kit::call_log(),
              (std::vector<uint32_t>{play_controller::LABELS_UPDATE, play_judge::SONG_START_STEP, play_judge::PAUSE_HANDLER, play_controller::RESULT_STEP, play_judge::CUE_OBJECT_STEP,
                                                      sys::PAD_CLEAR, play_controller::DRAW_STEP}));
    EXPECT_EQ(arg(sys::PAD_CLEAR, 0, 0), sys::globals::PAD);
}

// With RESET_OPTIONS set, each frame takes 32 from the countdown. From 100 it goes to 68, 36 and
// 4, which still counts as playing, and at -28 the step byte becomes 7, the saved options are
// restored and the flag is cleared.
TEST(FlowAPlayFrame, EndCountdownRunsOutOrAButtonEndsIt) {
    setup();
    kit::plant32(kPsr + PSR_PHASE, {3});
    kit::plant8(kPsr + PSR_RUN_STATE, {1});
    kit::plant32(kSetup + play_context::play_config_record::RESET_OPTIONS, {1});
    kit::plant32(kPsr + play_context::play_state_record::END_COUNTDOWN, {100});
    std::vector<int32_t> left;
    for (int f = 0; f < 4; ++f) {
        call(0x0007CF38, {kCtrl});
        left.push_back((int32_t)psp_read32(kPsr + play_context::play_state_record::END_COUNTDOWN));
        EXPECT_EQ(psp_read8(kPsr + PSR_RUN_STATE), f < 3 ? 1u : 7u);
    }
    EXPECT_EQ(left, (std::vector<int32_t>{68, 36, 4, -28}));
    EXPECT_EQ(psp_read32(kSetup + play_context::play_config_record::RESET_OPTIONS), 0u);
    ASSERT_EQ(count(play_aux::OPTION_SNAPSHOT_RESTORE), 1u);
    EXPECT_EQ(arg(play_aux::OPTION_SNAPSHOT_RESTORE, 0, 0), kSub2);
    EXPECT_EQ(arg(play_aux::OPTION_SNAPSHOT_RESTORE, 0, 1), kSetup);
    // A press ends it at once; a flag of 0 leaves the countdown alone.
    for (uint32_t on : {1u, 0u}) {
        setup();
        kit::plant32(kPsr + PSR_PHASE, {3});
        kit::plant8(kPsr + PSR_RUN_STATE, {1});
        kit::plant32(kSetup + play_context::play_config_record::RESET_OPTIONS, {on});
        kit::plant32(kPsr + play_context::play_state_record::END_COUNTDOWN, {5000});
        // A held-over countdown of 5000 is far from its end, so reaching 7 here can come only from
        // the press. One subtraction still happens in that frame: 5000 - 32 = 4968.
        kit::plant32(sys::globals::PAD_PRESSED, {8});
        call(0x0007CF38, {kCtrl});
        EXPECT_EQ(psp_read8(kPsr + PSR_RUN_STATE), on ? 7u : 1u);
        EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::END_COUNTDOWN), on ? 4968u : 5000u);
    }
}

// Runs the end-of-frame step at 0x0007D3A4. It sends the quad's four source points through the
// matrix at kSub5 + 80, turns the results into halfword corners, fits the sprite to them and
// copies the 68-byte element to kSub5 + 192.
TEST(FlowAEndOfFrame, QuadThroughTheMatrixAndTheSprite) {
    setup();
    constexpr uint32_t kSprite = 0x09170000;
    kit::fill(kSprite, 200, 0);
    call(0x0007CB90, {kCtrl}); // the quad's starting form (sprite 0 from the fake)
    kit::plant32(kCtrl + FA_QUAD_SPRITE, {kSprite});
    // Chosen for the conversion from sixteenths with a signed shift: 8 becomes 0, 0xFFF0 is -16
    // and becomes -1, passed on as 0xFFFF, 4224 becomes 264 and 3552 becomes 222.
    kit::plant16(kCtrl + FA_QUAD_TEXTURE, {8, 0xFFF0, 0, 0, 4224, 3552});
    // Identity through the fake, but corner 1's x becomes -0.9.
    g_action[gfx_bundles::TRANSFORM_POINT] = [] {
        // Argument 0 is the output point and argument 2 the input. The value -0.9 has to become
        // corner 0, which shows that the conversion cuts toward zero; rounding down would give -1.
        const uint32_t out = psp_cpu.gpr[PSP_A0], in = psp_cpu.gpr[PSP_A2];
        for (uint32_t i = 0; i < 12; i += 4) psp_write32(out + i, psp_read32(in + i));
        if (in == kCtrl + FA_QUAD_SOURCE + 12) psp_write_f32(out, -0.9f);
    };
    kit::fill(kSub5 + 192, 68, 0xAA);
    kit::call_log().clear();
    call(0x0007D3A4, {kCtrl});
    EXPECT_EQ(log_of({play_controller::END_STEP, play_lanes::KEY_GUIDE_UPDATE, gfx_bundles::TRANSFORM_POINT,
                      gfx_texture::SPRITE_SET_RECT, inlined::SET_FLAGS32}),

              (std::vector<uint32_t>{play_controller::END_STEP, play_lanes::KEY_GUIDE_UPDATE,
                                     gfx_bundles::TRANSFORM_POINT, gfx_bundles::TRANSFORM_POINT,
                                     gfx_bundles::TRANSFORM_POINT, gfx_bundles::TRANSFORM_POINT,
                                     gfx_texture::SPRITE_SET_RECT, inlined::SET_FLAGS32}));
    EXPECT_EQ(arg(gfx_bundles::TRANSFORM_POINT, 2, 1), kSub5 + 80);
    EXPECT_EQ(arg(gfx_bundles::TRANSFORM_POINT, 2, 2), kCtrl + FA_QUAD_SOURCE + 24);
    EXPECT_EQ(arg(gfx_bundles::TRANSFORM_POINT, 2, 0), kCtrl + FA_QUAD_MOVED + 24);
    const std::vector<int16_t> corners = {1728, 256, 0, 3808, 5952, 3808, 5952, 256};
    for (uint32_t i = 0; i < 8; ++i) { EXPECT_EQ((int16_t)psp_read16(kCtrl + FA_QUAD_CORNERS + 2 * i), corners[i]) << i; }
    // The copy is compared after the step, so it must carry the new corners and the sprite, whose
    // pointer is the last of the 68 bytes' words: 192 + 64 = 256.
    EXPECT_EQ(kit::bytes(kSub5 + 192, 68), kit::bytes(kCtrl + FA_QUAD_ELEMENT, 68));
    EXPECT_EQ(psp_read32(kSub5 + 256), kSprite);
    const kit::FakeCall& fit = calls(gfx_texture::SPRITE_SET_RECT)[0];
    EXPECT_EQ(fit.args[0], kSprite);
    // Position and size are passed by pointer and in whole pixels: 1728 / 16 = 108 and 256 / 16 =
    // 16, then 264 by 222. They are read after the step has returned, so guest code must not run
    // between the call and these checks.
    EXPECT_EQ(psp_read_f32(fit.args[1]), 108.0f);
    EXPECT_EQ(psp_read_f32(fit.args[1] + 4), 16.0f);
    EXPECT_EQ(psp_read_f32(fit.args[1] + 8), 0.0f);
    EXPECT_EQ(psp_read_f32(fit.args[2]), 264.0f);
    EXPECT_EQ(psp_read_f32(fit.args[2] + 4), 222.0f);
    EXPECT_EQ((std::vector<uint32_t>(fit.args.begin() + 3, fit.args.begin() + 7)),
              (std::vector<uint32_t>{0, 0xFFFF, 264, 222}));
    EXPECT_EQ(psp_read32(kSprite + 68), 0xFF000000u);
    EXPECT_EQ(psp_read_f32(kSprite + 28), 20736.0f);
    EXPECT_EQ((std::vector<uint32_t>{arg(inlined::SET_FLAGS32, 0, 0), arg(inlined::SET_FLAGS32, 0, 1),
                                     arg(inlined::SET_FLAGS32, 0, 2)}),
              (std::vector<uint32_t>{kSprite, 8, 1}));
    // Without a sprite the corners and the hand-over still happen.
    setup();
    call(0x0007CB90, {kCtrl});
    call(0x0007D3A4, {kCtrl});
    EXPECT_EQ(count(gfx_bundles::TRANSFORM_POINT), 4u);
    EXPECT_EQ(count(gfx_texture::SPRITE_SET_RECT), 0u);
    EXPECT_EQ(kit::bytes(kSub5 + 192, 68), kit::bytes(kCtrl + FA_QUAD_ELEMENT, 68));
}

// Runs the release step at 0x0007D434 over the controller's first eleven words. A word of 0 is
// skipped without asking the file manager; any other handle is closed only if the manager still
// lists it, and the closes follow the order of the words.
TEST(FlowARelease, FileRequestsByHandle) {
    struct Case {
        const char* name;
        std::vector<uint32_t> handles;   // the eleven words
        std::vector<uint32_t> listed;
        std::vector<uint32_t> closed;
    };
    const Case cases[] = {
        {"none", std::vector<uint32_t>(11, 0), {}, {}},
        {"first and last", {0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20}, {0x10, 0x20}, {0x10, 0x20}},
        {"an unlisted one is skipped", {0x10, 0x11, 0x12, 0, 0, 0, 0, 0, 0, 0, 0}, {0x10, 0x12}, {0x10, 0x12}},
    };
    for (const Case& c : cases) {
        setup();
        for (size_t i = 0; i < 11; ++i) kit::plant32(kCtrl + 4 * (uint32_t)i, {c.handles[i]});
        std::vector<uint32_t> listed = c.listed;
        // The list is captured by value, so the fake keeps its own copy while the guest loop runs.
        g_action[files_manager::IS_LISTED] = [listed] {
            const uint32_t h = psp_cpu.gpr[PSP_A1];
            psp_cpu.gpr[PSP_V0] = std::find(listed.begin(), listed.end(), h) != listed.end();
        };
        call(0x0007D434, {kCtrl});
        size_t nonzero = 0;
        for (uint32_t h : c.handles) nonzero += h != 0;
        EXPECT_EQ(count(files_manager::IS_LISTED), nonzero) << c.name;
        std::vector<uint32_t> closed;
        for (const auto& k : calls(files_manager::CLOSE)) {
            closed.push_back(k.args[1]);
            EXPECT_EQ(k.args[0], files_manager::globals::FILE_MANAGER);
        }
        EXPECT_EQ(closed, c.closed) << c.name;
        EXPECT_EQ(arg(play_draw::RENDERER_RELEASE, 0, 0), kSub6);
        EXPECT_EQ(arg(play_lanes::KEY_GUIDE_RELEASE, 0, 0), kCursor);
        EXPECT_EQ(arg(play_controller::OVERLAY_RELEASE, 0, 0), kOverlay);
    }
}

// The file loop resumes from the registers the release step keeps in its frame.
TEST(FlowARelease, FileLoopEntryResumesFromItsRegisters) {
    setup();
    kit::plant32(kCtrl, {0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20});
    g_answer[files_manager::IS_LISTED] = 1;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP];
    r[PSP_SP] = sp - 32;
    // The 32-byte frame holds the caller's S0 to S3 in its first four words and the return address
    // at +16. A separate pattern per register shows a value restored from the wrong place.
    for (int i = 0; i < 4; ++i) psp_write32(sp - 32 + 4 * (uint32_t)i, 0x5A000000u + (uint32_t)(PSP_S0 + i));
    psp_write32(sp - 32 + 16, 0);
    r[PSP_S0] = kCtrl;
    r[PSP_S1] = files_manager::globals::FILE_MANAGER;
    // S2 is the byte offset and S3 the index of the same word, so they must agree: 4 * 5 = 20.
    // Starting at index 5 leaves handle 0x10 at index 0 behind, and only 0x20 at index 10 is
    // closed.
    r[PSP_S2] = 4 * 5;
    r[PSP_S3] = 5;
    r[PSP_RA] = 0;
    // Called directly because this entry takes its state from the registers set above instead of
    // from arguments.
    psp_call_from_host(0x0007D4B8);
    EXPECT_EQ(count(files_manager::CLOSE), 1u);
    EXPECT_EQ(arg(files_manager::CLOSE, 0, 1), 0x20u);
    EXPECT_EQ(count(play_controller::OVERLAY_RELEASE), 1u);
    EXPECT_EQ(r[PSP_SP], sp);
    EXPECT_EQ(r[PSP_S0], 0x5A000000u + (uint32_t)PSP_S0);
}

} // namespace
