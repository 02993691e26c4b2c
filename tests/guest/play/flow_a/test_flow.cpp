// The flow A driver and one scripted play through events 0 to 7.
#include "flow_a_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/controller/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/judge/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/params/exports.h"
#include "guest/play/scene/exports.h"

namespace {

using namespace fk;

// Entry addresses of the dispatcher's arms in guest code, indexed by event 0 to 7. Event 1 has an
// arm as well, but it calls no neighbour of its own.
constexpr uint32_t kArms[8] = {0x7D55C, 0x7D564, 0x7D570, 0x7D584, 0x7D598, 0x7D5AC, 0x7D5C0, 0x7D5D4};

// The dispatcher reads its arm from guest memory, so this must follow setup() before an event is
// driven. Event 5, for example, finds 0x7D5AC at +20.
void plant_event_table() {
    for (uint32_t e = 0; e < 8; ++e) kit::plant32(FA_EVENT_TABLE + 4 * e, {kArms[e]});
}
// Runs the driver, which takes the controller in a0 and the event in a1, does the event's step and
// then passes the event to the three shared objects.
void drive(uint32_t e) { call(0x0007D5E8, {kCtrl, e}); }

const std::initializer_list<uint32_t> kShared = {gfx_bundles::LAYER_TABLE_EVENT, play_params::SOUND_CONTROL_EVENT,
                                                 play_scene::POOL_EVENT};

TEST(FlowADriver, EachEventRunsItsStepThenTheSharedObjectsInOrder) {
    struct Case {
        uint32_t event;
        uint32_t first; // the first neighbour the event's step calls, 0 = no step
    };
    // Events 8 and 0xFFFFFFFF probe the range check: the second would pass a signed comparison
    // with 8 and read in front of the table. Both must still reach the shared objects.
    const Case cases[] = {
        {0,
         data_commands::MODE_IS_0_0_3}, {1, 0}, {2, play_params::PLAY_HOOK}, {3, play_controller::SCREEN_SETUP}, {4, play_controller::LABELS_UPDATE},
        {5,
         play_controller::INPUT_STEP}, {6, play_controller::END_STEP}, {7, files_cache::SPRITE_FREE}, {8, 0}, {0xFFFFFFFF, 0},
    };
    for (const Case& c : cases) {
        setup();
        plant_event_table();
        kit::plant32(flow::globals::PLAY_MODE, {1}); // the initialise step asks the predicate
        kit::call_log().clear();
        drive(c.event);
        std::vector<uint32_t> want;
        if (c.first) want.push_back(c.first);
        want.insert(want.end(), kShared);
        std::initializer_list<uint32_t> watch = {c.first ? c.first : gfx_bundles::LAYER_TABLE_EVENT,
                                                 gfx_bundles::LAYER_TABLE_EVENT, play_params::SOUND_CONTROL_EVENT,
                                                 play_scene::POOL_EVENT};
        std::vector<uint32_t> got = log_of(watch);
        got.erase(std::unique(got.begin(), got.end()), got.end());
        // got holds just the watched calls, so its front shows that the step ran before the first
        // shared object.
        if (c.first) {
            ASSERT_GE(got.size(), 1u);
            EXPECT_EQ(got.front(), c.first) << c.event;
        }
        const std::vector<uint32_t> tail = log_of(kShared);
        EXPECT_EQ(tail,
                  (std::vector<uint32_t>{gfx_bundles::LAYER_TABLE_EVENT, play_params::SOUND_CONTROL_EVENT, play_scene::POOL_EVENT})) << c.event;
        EXPECT_EQ(arg(gfx_bundles::LAYER_TABLE_EVENT, 0, 0), gfx_bundles::globals::LAYER_TABLE);
        EXPECT_EQ(arg(play_params::SOUND_CONTROL_EVENT, 0, 0), kSound);
        EXPECT_EQ(arg(play_scene::POOL_EVENT, 0, 0), kPool);
        for (uint32_t a : kShared) { EXPECT_EQ(arg(a, 0, 1), c.event); }
        if (!c.first) {
            EXPECT_EQ(kit::call_log().size(), 3u) << c.event;
        }
    }
}

TEST(FlowADriver, TheTableRowDecidesTheArm) {
    setup();
    plant_event_table();
    kit::plant32(FA_EVENT_TABLE + 4 * 5, {0x7D5C0}); // event 5 through the end-of-frame arm
    drive(5);
    EXPECT_EQ(count(play_controller::INPUT_STEP), 0u);
    EXPECT_EQ(count(play_controller::END_STEP), 1u);
    // A row outside the arms is a computed jump to it, in the dispatcher's frame.
    setup();
    plant_event_table();
    // This address is none of the arms, so a recording fake there shows that the jump followed the
    // table row.
    kit::fake(0x00A00000);
    kit::plant32(FA_EVENT_TABLE + 4 * 4, {0x00A00000});
    kit::set_args({kCtrl, 4});
    psp_cpu.gpr[PSP_RA] = 0;
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    psp_call_from_host(0x0007D530);
    ASSERT_EQ(count(0x00A00000), 1u);
    // The target is reached by a jump with the dispatcher's 16-byte frame still open. Register a1
    // still holds the byte offset of the row, 4 * 4 = 16.
    EXPECT_EQ(calls(0x00A00000)[0].sp, sp - 16);
    EXPECT_EQ(arg(0x00A00000, 0, 1), 16u);
    EXPECT_EQ(arg(0x00A00000, 0, 2), 1u);
}

// The step byte over a scripted play: the start-up routine brings the phase
// word to 3 in frame 2, the play update ends the song's events in frame 4 and
// the post-result test passes in frame 6.
TEST(FlowAPlay, ScriptedPlayFromInitialiseToRelease) {
    setup();
    plant_event_table();
    kit::plant32(flow::globals::PLAY_MODE, {2});
    kit::plant32(kSetup + play_context::play_config_record::ROW_SOURCE, {7});
    // The second word is the chart index. The paired words of row 0 below differ, so the value
    // passed to the file open tells which one was chosen: index 1 gives 0xC1 at +16.
    kit::plant32(kSetup + play_context::play_config_record::PLAY_ID, {7, 1});
    kit::plant32(kSetup + play_context::play_config_record::PARTS_ON, {1});
    kit::plant32(kPsr + PSR_SECTION_MODE, {0});
    // Column 2 tells the rows apart in the checks below: 30 comes from row 0 and 40 from row 1.
    g_rows = {{{{1, 7}, {2, 30}}, 1, {0, 0xB0, 0xB1, 0xC0, 0xC1}}, {{{19, 101}, {2, 40}}, 1, {}}};
    plant_rows();
    // Four slots of 40 bytes, marked so that a write to the wrong slot shows. The results get
    // another mark, which must survive the start-up and the restart to reach slot 0.
    kit::fill(FA_SLOT_AREA, 160, 0xEE);
    kit::fill(kPsr + play_context::play_state_record::PLAYER_RESULTS, 40, 0x3C);
    // The handles differ from one another, so the release at the end can be matched to what was
    // taken.
    g_answer[files_cache::SPRITE_ALLOC] = 0x09500000;
    g_answer[files_manager::OPEN_MEMBER_BY_HASH] = 0x1234;
    g_answer[audio_sound::LOAD_BANK] = 0x5678;
    g_answer[files_manager::IS_LISTED] = 1;
    g_answer[play_controller::RECORD_COLUMN_LOOKUP] = 31;
    int frame = 0;
    // Sets the phase once. Without the test for 3, a later call of this step would put the run
    // state back to 1 after the song has ended.
    g_action[play_judge::SONG_START_STEP] = [&] {
        if (frame >= 2 && psp_read32(kPsr + PSR_PHASE) != 3) {
            psp_write32(kPsr + PSR_PHASE, 3);
            psp_write8(kPsr + PSR_RUN_STATE, 1);
        }
    };
    // The 2 does not appear in the steps below: by the end of the same frame the flow has moved it
    // on to 3.
    g_action[play_context::UPDATE] = [&] { if (frame == 4) psp_write8(kPsr + PSR_RUN_STATE, 2); };
    g_action[play_controller::POST_RESULT_DONE] = [&] { psp_cpu.gpr[PSP_V0] = frame >= 6 ? 1 : 0; };
    // The set-up sequence ends in the restart.
    g_action[play_controller::SCREEN_SETUP] = [] {
        psp_write32(kPsr + PSR_PHASE, 0);
        // The call below runs guest code from inside a fake, so ra is kept and put back for the
        // fake's own return.
        const uint32_t ra = psp_cpu.gpr[PSP_RA];
        kit::set_args({kCtrl});
        psp_cpu.gpr[PSP_RA] = 0;
        psp_call_from_host(0x0007D86C);
        psp_cpu.gpr[PSP_RA] = ra;
    };

    for (uint32_t e : {0u, 1u, 2u}) drive(e);
    EXPECT_EQ(psp_read32(kSetup + play_context::play_config_record::PARAMETER_ROW), 7u);
    EXPECT_EQ(psp_read8(kPsr + PSR_FLOW_C_STARTED), 1u);
    EXPECT_EQ(kit::bytes(FA_SLOT_AREA, 40), std::vector<uint8_t>(40, 0)); // play mode 2 clears slot 0
    EXPECT_EQ(psp_read32(kCtrl), 0x1234u);
    EXPECT_EQ(arg(files_manager::OPEN_MEMBER_BY_HASH, 0, 1), 0xC1u); // chart index 1: paired word +16
    EXPECT_EQ((int16_t)psp_read16(kPc + 1624), 30); // play mode 2, no row for 1101: row 0
    EXPECT_EQ((int16_t)psp_read16(kPc + 1626), 31);
    EXPECT_EQ(count(gfx_bundles::CREATE_BUNDLE), 1u); // layer 4 only: no section mode

    drive(3);
    EXPECT_EQ(psp_read32(kCtrl + FA_QUAD_SPRITE), 0x09500000u);
    EXPECT_EQ(psp_read32(kCtrl + play_controller::play_controller::HANDLE_2), 0x5678u);
    EXPECT_EQ(psp_read32(kPsr + PSR_PHASE), 1u); // a table-A song starts its stream in the restart

    std::vector<uint8_t> steps;
    // The actions above read this variable, so the loop is what moves the script on. It is 0
    // during events 0 to 3, which keeps the start-up step from advancing the phase early.
    for (frame = 1; frame <= 8; ++frame) {
        for (uint32_t e : {4u, 5u, 6u}) drive(e);
        steps.push_back(psp_read8(kPsr + PSR_RUN_STATE));
    }
    // The run state after event 6 of each frame: 1 from the start in frame 2, 3 from the song's
    // end in frame 4, 7 from the test passed in frame 6.
    EXPECT_EQ(steps, (std::vector<uint8_t>{0, 1, 1, 3, 3, 7, 7, 7}));
    EXPECT_EQ(kit::bytes(FA_SLOT_AREA, 40),
              kit::bytes(kPsr + play_context::play_state_record::PLAYER_RESULTS, 40)); // stored in slot 0
    EXPECT_EQ(psp_read32(FA_SLOT_AREA), 0x3C3C3C3Cu);
    EXPECT_EQ(kit::bytes(FA_SLOT_AREA + 40, 40), std::vector<uint8_t>(40, 0xEE));
    EXPECT_EQ(count(play_controller::DRAW_STEP), 8u); // the restart left the phase word at 1
    kit::call_log().clear();
    drive(7);
    // The release gives back what the play took.
    EXPECT_EQ(arg(files_cache::SPRITE_FREE, 0, 1), 0x09500000u);
    EXPECT_EQ(arg(audio_sound::RELEASE_BANK, 0, 1), 0x5678u);
    ASSERT_EQ(count(files_manager::CLOSE), 2u); // chart and bank; the handle 0 of sound id 4's bank is skipped
    EXPECT_EQ(arg(files_manager::CLOSE, 0, 1), 0x1234u);
    EXPECT_EQ(arg(files_manager::CLOSE, 1, 1), 0x5678u);
    EXPECT_EQ(arg(play_params::STREAM_STOP, 0, 1), 8u);
    // The order counts: the keys go off before the bank is released, and the sound records are
    // cleared after both. CLOSE is not in this list, so its place among these calls is not
    // checked.
    EXPECT_EQ(log_of({files_cache::SPRITE_FREE, play_params::PLAY_HOOK, play_params::STREAM_STOP,
                      play_context::TIMELINE_RELEASE, audio_sound::KEY_OFF_ALL, audio_sound::RELEASE_BANK,
                      audio_sound::BGM_RELEASE_BANK_SLOTS, audio_sound::CLEAR_SOUND_RECORDS, files_manager::IS_LISTED,
                      play_draw::RENDERER_RELEASE, play_lanes::KEY_GUIDE_RELEASE,
                      play_controller::OVERLAY_RELEASE}),
              (std::vector<uint32_t>{files_cache::SPRITE_FREE, play_params::PLAY_HOOK, play_params::STREAM_STOP,
                                     play_context::TIMELINE_RELEASE, audio_sound::KEY_OFF_ALL,
                                     audio_sound::RELEASE_BANK, audio_sound::BGM_RELEASE_BANK_SLOTS,
                                     audio_sound::CLEAR_SOUND_RECORDS, files_manager::IS_LISTED,
                                     files_manager::IS_LISTED, play_draw::RENDERER_RELEASE,
                                     play_lanes::KEY_GUIDE_RELEASE, play_controller::OVERLAY_RELEASE}));
}

} // namespace
