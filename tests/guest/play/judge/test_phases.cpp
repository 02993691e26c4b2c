// Start-up phases of flows A and B with the cue object, the pause and
// standby-resume handler, and the cue object step.
#include "judge_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/controller/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/params/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/shell/exports.h"

using namespace jk;

namespace {

// Guest address that the layer table answers with, so the code under test takes it for a cue
// object. The tests touch its halfwords at +64 (key) and +124 (flags) and its word at +436, all
// within the 512 bytes that SetUp clears.
constexpr uint32_t kCueObject = 0x09190000;
// Holds every bit the button mask clears (0xF3F0) plus bits 0 and 3, which the mask keeps. A
// masked pad word therefore reads 0xF3F9 & 0xFFFF0C0F = 0x0009 and an unmasked one stays as
// written, so one value shows both outcomes.
constexpr uint32_t kAll = 0xF3F9;

// Fixture that puts the phase steps on their success path by default: the stream reports state 2,
// the layer table yields an object and the queried record carries pair 1. A test then changes just
// the answer it is about. Many tests call SetUp again inside a loop, so it has to restore
// everything a row may have changed.
class PhaseTest : public JudgeTest {
protected:
    void SetUp() override {
        JudgeTest::SetUp();
        kit::fill(kCueObject, 512, 0);
        // Wider than 16 bits on purpose. The song start is expected to receive 0x2345, the low
        // halfword, while the record query receives the full 0x12345.
        kit::plant32(kSetup + play_context::play_config_record::PLAY_ID, {0x12345});
        g_answer[play_aux::THEME_PART3_LAYER] = 3;
        g_answer[play_params::CUE_ELEMENT] = 9;
        g_answer[gfx_bundles::LAYER_TABLE_MOVE] = kCueObject;
        g_answer[play_params::STREAM_STATE] = 2;
        // The query delivers its result through memory, so a plain return value is not enough. The
        // action writes the pair byte at +204 of the record whose address is in the first argument
        // register.
        g_action[data_tables::QUERY_RECORD] = [] { psp_write8(psp_cpu.gpr[PSP_A0] + 204, table_pair); };
        // A static outlives the fixture object, so the value from an earlier row or test would
        // leak into the next one without this reset.
        table_pair = 1;
    }
    // Static so that the action above can read it without capturing the fixture.
    static inline uint8_t table_pair = 1;
    void phase(uint32_t p) { psp_write32(kPsr + play_context::play_state_record::PHASE, p); }
    // Runs the start step of the song flow once and returns the phase it reports.
    uint32_t song_step() {
        // The step masks the pad words in place. Refilling all four before each call keeps the
        // mask of one step from showing up in the checks of the next.
        for (uint32_t a : {sys::globals::PAD_HELD, sys::globals::PAD_PRESSED, sys::globals::PAD_STICK_PRESSED,
                           sys::globals::PAD_STICK_HELD})
            psp_write32(a, kAll);
        return call(0x83D24, {kCtrl});
    }
};

} // namespace

// Each row is one step from a given phase. Phase 0 waits for the banks, then goes to 7 if the file
// flag is set, or starts the song and goes to 1. Phase 1 waits for stream state 2, creates the cue
// and goes to 2. Phase 2 goes to 3 once the cue is finished. Phases 3, 7 and -1 stay where they
// are.
TEST_F(PhaseTest, SongStartStepAsAStateTable) {
    const struct { uint32_t from; uint32_t banks; uint8_t file_status; uint8_t pair; uint32_t stream; uint32_t cue_done;
                   uint32_t to; uint32_t songs; uint32_t creates; } rows[] = {
        {0, 1, 0, 1, 2, 0, 0, 0, 0},
        {0, 0, 1, 1, 2, 0, 7, 0, 0},
        {0, 0, 0, 1, 2, 0, 1, 1, 0},
        {1, 1, 0, 1, 2, 0, 1, 0, 0},
        {1, 1, 0, 2, 2, 0, 2, 0, 1},
        {1, 1, 0, 0, 2, 0, 2, 0, 1},   // only table pair 1 waits for the banks
        {1, 0, 0, 1, 0, 0, 1, 0, 0},
        {1, 0, 0, 1, 2, 0, 2, 0, 1},
        {2, 0, 0, 1, 2, 0, 2, 0, 0},
        {2, 0, 0, 1, 2, 1, 3, 0, 0},
        {3, 0, 0, 1, 2, 1, 3, 0, 0},
        {7, 0, 0, 1, 2, 1, 7, 0, 0},
        {(uint32_t)-1, 0, 0, 1, 2, 1, (uint32_t)-1, 0, 0},
    };
    for (auto row : rows) {
        // The expected call counts are per row, so each row needs a fresh call log and a cleared
        // play state.
        SetUp();
        phase(row.from);
        g_answer[audio_sound::UPDATE_BANKS] = row.banks;
        psp_write8(files_manager::globals::FILE_MANAGER_MISSING_FLAG, row.file_status);
        table_pair = row.pair;
        g_answer[play_params::STREAM_STATE] = row.stream;
        // Only the later phases get an object beforehand. In phase 1 an existing object would make
        // the create routine return early, and the expected creation count of 1 could not be
        // reached.
        if (row.from == 2 || row.from == 3 || row.from == 7 || row.from == (uint32_t)-1) {
            psp_write32(kPsr + play_context::play_state_record::CUE_OBJECT, kCueObject);
            // Bit 0x2000 of the halfword at +124 marks the cue as finished, which is what phase 2
            // waits for.
            psp_write16(kCueObject + 124, row.cue_done ? 0x2000 : 0);
        }
        EXPECT_EQ(song_step(), row.to) << row.from << " " << row.banks;
        EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::PHASE), row.to);
        EXPECT_EQ(count(play_params::SONG_STREAM_START), row.songs) << row.from;
        EXPECT_EQ(count(gfx_bundles::LAYER_TABLE_MOVE), row.creates) << row.from;
        // RUN_STATE turns 1 exactly on the step from 2 to 3. A row that starts in phase 3 leaves
        // it at 0, so the byte belongs to the transition and not to the phase.
        EXPECT_EQ(psp_read8(kPsr + play_context::play_state_record::RUN_STATE), row.from == 2 && row.to == 3 ? 1u : 0u);
        // Mode word 0: nothing masked.
        EXPECT_EQ(psp_read32(sys::globals::PAD_PRESSED), kAll);
    }
    // The song start's arguments.
    SetUp();
    song_step();
    const auto& a = calls(play_params::SONG_STREAM_START).at(0).args;
    EXPECT_EQ((std::vector<uint32_t>{a[0], a[1], a[2], a[3], a[4]}),
              (std::vector<uint32_t>{play_params::globals::SOUND_EVENTS, 0x2345, 0, play_controller::SONG_CALLBACK,
                                     kCtrl + JK_STREAM_NAME}));
    // Phase 1 queries a copy of the GameDatabase for the song.
    SetUp();
    phase(1);
    song_step();
    // The query must work on a private copy, so the address it gets may not be that of the global
    // database. The pair byte is then read back from that copy.
    EXPECT_NE(arg(data_tables::QUERY_RECORD, 0, 0), data_tables::globals::GAME_DATABASE);
    EXPECT_EQ(arg(data_tables::QUERY_RECORD, 0, 1), 1u);
    EXPECT_EQ(arg(data_tables::QUERY_RECORD, 0, 2), 0x12345u);
    // The recreated cue object: flags 5, key 0x3D, on the parameter layer and element.
    EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::CUE_OBJECT), kCueObject);
    EXPECT_EQ(psp_read16(kCueObject + 124), 5u);
    EXPECT_EQ(psp_read16(kCueObject + 64), 0x3Du);
    // The 3 and the 9 are the answers SetUp gives for the layer and the cue element, which shows
    // that both lookups feed the creation call.
    const auto& c = calls(gfx_bundles::LAYER_TABLE_MOVE).at(0).args;
    EXPECT_EQ((std::vector<uint32_t>{c[0], c[1], c[2], c[3], c[4], c[5], c[6]}),
              (std::vector<uint32_t>{gfx_bundles::globals::LAYER_TABLE, 0, 3, 9, 0x14, 0, 0}));
}

// With SECTION_MODE 1, phase 1 also moves the stream to the section start before it goes on to
// phase 2, and the early phases hide part of the buttons from the rest of the program.
TEST_F(PhaseTest, ModeOnePositionsTheStreamAndMasksButtons) {
    psp_write32(kPsr + play_context::play_state_record::SECTION_MODE, 1);
    phase(1);
    g_answer[play_context::START_TIME] = 1000;
    // The seek target is the difference of the two times converted to samples: 3000 - 1000 = 2000
    // ms, and 2000 * 44.1 = 88200.
    kit::plant32(kProgress + 104, {3000});
    song_step();
    ASSERT_EQ(count(play_params::STREAM_RESTART_AT), 1u);
    EXPECT_EQ(arg(play_params::STREAM_RESTART_AT, 0, 1), 88200u);
    EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::PHASE), 2u);
    // Masking still applies on the very step that leaves phase 1, since the phase word already
    // reads 2 here.
    EXPECT_EQ(psp_read32(sys::globals::PAD_PRESSED), kAll & 0xFFFF0C0F);
    EXPECT_EQ(psp_read32(sys::globals::PAD_HELD), kAll & 0xFFFF0C0F);
    EXPECT_EQ(psp_read32(sys::globals::PAD_STICK_HELD), kAll & 0xFFFF0C0F);
    // Equal times: no seek, the phase still moves.
    SetUp();
    psp_write32(kPsr + play_context::play_state_record::SECTION_MODE, 1);
    phase(1);
    g_answer[play_context::START_TIME] = 3000;
    kit::plant32(kProgress + 104, {3000});
    song_step();
    EXPECT_EQ(count(play_params::STREAM_RESTART_AT), 0u);
    EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::PHASE), 2u);
    // Phases 3 and 7 mask nothing.
    for (uint32_t p : {3u, 7u}) {
        // SECTION_MODE is still 1 here, so it is the phase that lifts the mask.
        phase(p);
        song_step();
        EXPECT_EQ(psp_read32(sys::globals::PAD_PRESSED), kAll) << p;
    }
    phase(0);
    // Busy banks hold the step in phase 0, which shows that waiting there masks the buttons just
    // as phase 1 does.
    g_answer[audio_sound::UPDATE_BANKS] = 1;
    song_step();
    EXPECT_EQ(psp_read32(sys::globals::PAD_PRESSED), kAll & 0xFFFF0C0F);
}

// The linked flow visits its phases in the order 1, 2, 4, 3. Phase 1 waits for the banks and for
// stream state 2, phase 2 for a ready halfword of exactly 1 (0 and 2 both wait), and phase 4 for
// the cue to finish. Phases 0, 3 and 5 do not move, and no row starts a song.
TEST_F(PhaseTest, LinkedStartStepAsAStateTable) {
    const struct { uint32_t from; uint32_t banks; uint32_t stream; int16_t ready; uint32_t cue_done; uint32_t to; } rows[] = {
        {0, 0, 2, 1, 1, 0}, {1, 1, 2, 1, 1, 1}, {1, 0, 0, 1, 1, 1}, {1, 0, 2, 1, 1, 2}, {2, 0, 2, 0, 1, 2},
        {2, 0, 2, 2, 1, 2}, {2, 0, 2, 1, 1, 4}, {3, 0, 2, 1, 1, 3}, {4, 0, 2, 1, 0, 4}, {4, 0, 2, 1, 1, 3},
        {5, 0, 2, 1, 1, 5},
    };
    for (auto row : rows) {
        SetUp();
        phase(row.from);
        g_answer[audio_sound::UPDATE_BANKS] = row.banks;
        g_answer[play_params::STREAM_STATE] = row.stream;
        psp_write16(kExchange, (uint16_t)row.ready);
        psp_write32(kPsr + play_context::play_state_record::CUE_OBJECT, kCueObject);
        psp_write16(kCueObject + 124, row.cue_done ? 0x2000 : 0);
        // The new object gets an address of its own. With kCueObject for both, the check after the
        // step from 2 to 4 could not tell a replaced cue from one that was left in place.
        g_answer[gfx_bundles::LAYER_TABLE_MOVE] = 0x091A0000;
        kit::fill(0x091A0000, 256, 0);
        EXPECT_EQ(call(0x84018, {kCtrl}), row.to) << row.from;
        EXPECT_EQ(psp_read8(kPsr + play_context::play_state_record::RUN_STATE), row.to == 3 && row.from == 4 ? 1u : 0u);
        if (row.from == 2 && row.to == 4) {
            // The old cue has to be unlinked before the pointer is overwritten, otherwise it would
            // stay in the display list with nothing referring to it.
            EXPECT_EQ(count(gfx_display::UNLINK_OBJECT), 1u);
            EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::CUE_OBJECT), 0x091A0000u);
        }
        EXPECT_EQ(count(play_params::SONG_STREAM_START), 0u);
    }
    // Phase 4 with the cue finished writes the phase and the run-state byte, nothing beside them.
    SetUp();
    phase(4);
    psp_write32(kPsr + play_context::play_state_record::CUE_OBJECT, kCueObject);
    psp_write16(kCueObject + 124, 0x2000);
    // The pairs are field offset and width in bytes: four for the phase word, one for the
    // run-state byte.
    kit::Untouched u(kPsr, 16, {{play_context::play_state_record::PHASE, 4}});
    EXPECT_EQ(call(0x84018, {kCtrl}), 3u);
    EXPECT_TRUE(u.only({{play_context::play_state_record::PHASE, 4}, {play_context::play_state_record::RUN_STATE, 1}}));
}

// Walks one cue through its life: 0x83C64 creates it, 0x83CF4 tells whether it has finished and
// 0x83C18 removes it. Having no object counts as finished, and removing nothing makes no unlink
// call.
TEST_F(PhaseTest, CueObjectCreateRemoveAndFinished) {
    EXPECT_EQ(call(0x83CF4, {kCtrl}), 1u);   // none: finished
    call(0x83C18, {kCtrl});
    EXPECT_EQ(count(gfx_display::UNLINK_OBJECT), 0u);
    call(0x83C64, {kCtrl});
    EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::CUE_OBJECT), kCueObject);
    // Creating while an object is present does nothing, so the layer table is still asked just
    // once.
    call(0x83C64, {kCtrl});
    EXPECT_EQ(count(gfx_bundles::LAYER_TABLE_MOVE), 1u);
    EXPECT_EQ(call(0x83CF4, {kCtrl}), 0u);
    // The finished bit is tested on its own: 0x2005 still carries the creation flags 5 and counts
    // as finished.
    psp_write16(kCueObject + 124, 0x2005);
    EXPECT_EQ(call(0x83CF4, {kCtrl}), 1u);
    // The unlink call receives the word stored at LAYER3_BUNDLE and not the address of that
    // variable, hence a recognisable value here.
    kit::plant32(gfx_bundles::globals::LAYER3_BUNDLE, {0x0ABC0000});
    call(0x83C18, {kCtrl});
    EXPECT_EQ(arg(gfx_display::UNLINK_OBJECT, 0, 0), 0x0ABC0000u);
    EXPECT_EQ(arg(gfx_display::UNLINK_OBJECT, 0, 1), kCueObject);
    EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::CUE_OBJECT), 0u);
    // No object from the layer table: nothing written, the cue counts as ended.
    g_answer[gfx_bundles::LAYER_TABLE_MOVE] = 0;
    call(0x83C64, {kCtrl});
    EXPECT_EQ(judge_guard_count(JG_GUARD_NO_OBJECT), 1u);
    EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::CUE_OBJECT), 0u);
    EXPECT_EQ(call(0x83CF4, {kCtrl}), 1u);
    // A failed creation must not stall the start. Phase 2 finds no object, takes the cue as
    // finished and moves on to 3.
    phase(2);
    EXPECT_EQ(song_step(), 3u);
}

// Follows the per-step handling of a live cue: hold it back, start it with its sound, leave it
// running, then unlink it and clear the pointer once the finished bit is set.
TEST_F(PhaseTest, CueObjectStep) {
    g_answer[gfx_bundles::LAYER_TABLE_MOVE] = kCueObject;
    call(0x84318, {kCtrl});   // none: nothing
    EXPECT_EQ(count(play_params::PLAY_EVENT_SOUND), 0u);
    psp_write32(kPsr + play_context::play_state_record::CUE_OBJECT, kCueObject);
    psp_write16(kCueObject + 124, 5);
    psp_write8(kPsr + play_context::play_state_record::BANNER_FLAG, 1);
    call(0x84318, {kCtrl});   // kind 0 with the effect byte: waits
    EXPECT_EQ(psp_read16(kCueObject + 124), 5u);
    psp_write8(kPsr + play_context::play_state_record::PLAY_STATE, 1);
    // Empties the log so that the sound looked up below is the one from the next step.
    clear_calls();
    call(0x84318, {kCtrl});   // another kind ignores the effect byte
    EXPECT_EQ(log_of({play_params::PLAY_EVENT_SOUND}).size(), 1u);
    const auto& a = calls(play_params::PLAY_EVENT_SOUND).at(0).args;
    EXPECT_EQ((std::vector<uint32_t>{a[0], a[1], a[2], a[3]}),
              (std::vector<uint32_t>{play_params::globals::SOUND_EVENTS, 0x40F, 100, 100}));
    // Starting the cue sets bit 1 of the flags, 5 | 2 = 7, and keeps the other two.
    EXPECT_EQ(psp_read16(kCueObject + 124), 7u);
    // By the second step bit 1 is already set and +436 is no longer zero, so the sound is not
    // repeated.
    psp_write32(kCueObject + 436, 0x100);
    call(0x84318, {kCtrl});
    EXPECT_EQ(count(play_params::PLAY_EVENT_SOUND), 1u);   // running: no sound
    psp_write16(kCueObject + 124, 0x2000);
    call(0x84318, {kCtrl});
    EXPECT_EQ(count(gfx_display::UNLINK_OBJECT), 1u);
    // Starting from 0x2000, bit 1 is set on the finishing step too. The object's flags are
    // otherwise kept; just the pointer in the play state is dropped.
    EXPECT_EQ(psp_read16(kCueObject + 124), 0x2002u);
    EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::CUE_OBJECT), 0u);
}

// ---- pause and standby resume -----------------------------------------------------------------
namespace {
class PauseTest : public PhaseTest {
protected:
    // The handler returns 2 when it has dealt with a standby resume and 0 in the other cases
    // tested here, including an ordinary pause.
    uint32_t handle() { return call(0x84118, {kCtrl}); }
    // The least state in which a pause can happen: phase 3 with RUN_STATE 1.
    void playing() {
        phase(3);
        psp_write8(kPsr + play_context::play_state_record::RUN_STATE, 1);
        psp_write32(kPsr + play_context::play_state_record::NOTE_TOTAL, 10);
    }
};
} // namespace

TEST_F(PauseTest, StandbyResumeComesFirst) {
    // The first three rows pause: RUN_STATE goes from 1 to 4 and PAUSE becomes 3, even over an
    // earlier PAUSE of 2. The last two have RUN_STATE 2 and 0 and keep both values, yet the calls
    // checked below happen for them as well.
    const struct { uint8_t kind; uint8_t sub; uint32_t phase_word; uint32_t pause; uint8_t step; uint8_t step_after; uint32_t pause_after; } rows[] = {
        {0, 0, 3, 0, 1, 4, 3}, {2, 0, 3, 0, 1, 4, 3}, {1, 4, 0, 2, 1, 4, 3}, {0, 0, 3, 0, 2, 2, 0}, {0, 0, 1, 1, 0, 0, 1},
    };
    for (auto row : rows) {
        SetUp();
        g_answer[shell::POWER_EVENT] = 2;
        psp_write8(kPsr + play_context::play_state_record::PLAY_STATE, row.kind);
        psp_write8(kPsr + play_context::play_state_record::SUB_STATE, row.sub);
        phase(row.phase_word);
        psp_write32(kPsr + play_context::play_state_record::PAUSE, row.pause);
        psp_write8(kPsr + play_context::play_state_record::RUN_STATE, row.step);
        EXPECT_EQ(handle(), 2u);
        EXPECT_EQ(psp_read8(kPsr + play_context::play_state_record::RUN_STATE), row.step_after);
        EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::PAUSE), row.pause_after);
        EXPECT_EQ(log_of({shell::POWER_EVENT, play_lanes::RELEASE, shell::CLEAR_POWER_EVENT, data_progress::SET_FLAG}),
                  (std::vector<uint32_t>{shell::POWER_EVENT, play_lanes::RELEASE, shell::CLEAR_POWER_EVENT,
                                         data_progress::SET_FLAG}));
        EXPECT_EQ(arg(data_progress::SET_FLAG, 0, 0), data_progress::globals::PROGRESS_MODEL);
        EXPECT_EQ(arg(data_progress::SET_FLAG, 0, 1), 0x890u);
        EXPECT_EQ(arg(shell::POWER_EVENT, 0, 0), shell::globals::GAME_APP);
    }
    // The hold word stops everything, even the standby check.
    SetUp();
    g_answer[shell::POWER_EVENT] = 2;
    // A nonzero word here makes the handler return before it even asks for the power event, so the
    // resume stays pending.
    kit::plant32(kSetup + play_context::play_config_record::RESET_OPTIONS, {1});
    EXPECT_EQ(handle(), 0u);
    EXPECT_EQ(count(shell::POWER_EVENT), 0u);
    // A suspending flag (1) is left alone.
    SetUp();
    g_answer[shell::POWER_EVENT] = 1;
    playing();
    EXPECT_EQ(handle(), 0u);
    EXPECT_EQ(count(shell::CLEAR_POWER_EVENT), 0u);
}

// Bit 8 of the pressed word asks for the pause. It is honoured for kinds 0 and 3, in sub-state 0,
// phase 3 and with PAUSE 0. Kind 2 ignores it here although a standby resume does pause that kind.
// With no notes left, or with RUN_STATE 2, the lanes are still released but the pause is not
// entered. The row with 0xFFF7 presses everything except bit 8.
TEST_F(PauseTest, StartDuringThePlayProper) {
    const struct { uint8_t kind; uint8_t sub; uint32_t phase_word; uint32_t pause; uint8_t step; uint32_t left; uint32_t pressed;
                   uint8_t step_after; uint32_t pause_after; uint32_t lane_resets; } rows[] = {
        {0, 0, 3, 0, 1, 5, 8, 4, 3, 1},
        {0, 0, 3, 0, 1, 0, 8, 1, 0, 1},
        {0, 0, 3, 0, 2, 5, 8, 2, 0, 1},
        {0, 0, 3, 0, 1, 5, 0, 1, 0, 0},
        {0, 0, 3, 0, 1, 5, 0xFFF7, 1, 0, 0},
        {1, 0, 3, 0, 1, 5, 8, 1, 0, 0},
        {2, 0, 3, 0, 1, 5, 8, 1, 0, 0},
        {3, 0, 3, 0, 1, 5, 8, 4, 3, 1},
        {0, 1, 3, 0, 1, 5, 8, 1, 0, 0},
        {0, 0, 2, 0, 1, 5, 8, 1, 0, 0},
        {0, 0, 3, 3, 1, 5, 8, 1, 3, 0},
        {0, 0, 3, 4, 1, 5, 8, 1, 4, 0},
    };
    for (auto row : rows) {
        SetUp();
        psp_write8(kPsr + play_context::play_state_record::PLAY_STATE, row.kind);
        psp_write8(kPsr + play_context::play_state_record::SUB_STATE, row.sub);
        phase(row.phase_word);
        psp_write32(kPsr + play_context::play_state_record::PAUSE, row.pause);
        psp_write8(kPsr + play_context::play_state_record::RUN_STATE, row.step);
        g_answer[play_lanes::NOTES_LEFT] = row.left;
        kit::plant32(sys::globals::PAD_PRESSED, {row.pressed});
        EXPECT_EQ(handle(), 0u);
        EXPECT_EQ(psp_read8(kPsr + play_context::play_state_record::RUN_STATE), row.step_after)
            << (int)row.kind << " " << row.pressed;
        EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::PAUSE), row.pause_after)
            << (int)row.kind << " " << row.pressed;
        EXPECT_EQ(count(play_lanes::RELEASE), row.lane_resets) << (int)row.kind << " " << row.pressed;
    }
}

// PAUSE 1 waits for stream state 0, starts the song again and becomes 2. PAUSE 2 waits for stream
// state 2 and then rebuilds the play. The work is split because the stream needs several steps to
// stop and to get ready again.
TEST_F(PauseTest, RestartInTwoHalves) {
    playing();
    psp_write32(kPsr + play_context::play_state_record::PAUSE, 1);
    psp_write32(kPsr + play_context::play_state_record::SAVED_CHART, 0xC0DE);
    g_answer[play_params::STREAM_STATE] = 3;
    handle();
    EXPECT_EQ(count(play_params::SONG_STREAM_START), 0u);
    g_answer[play_params::STREAM_STATE] = 0;
    handle();
    ASSERT_EQ(count(play_params::SONG_STREAM_START), 1u);
    // Same arguments as the first start except for the last, which is 0 here instead of the stream
    // name's address.
    const auto& a = calls(play_params::SONG_STREAM_START).at(0).args;
    EXPECT_EQ(
        (std::vector<uint32_t>{a[0], a[1], a[2], a[3], a[4]}),
        (std::vector<uint32_t>{play_params::globals::SOUND_EVENTS, 0x2345, 0, play_controller::SONG_CALLBACK, 0}));
    EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::PAUSE), 2u);
    handle();   // stream not ready yet: idle, then any state but 2
    g_answer[play_params::STREAM_STATE] = 3;
    handle();
    EXPECT_EQ(count(play_scene::POOL_RELEASE_ELEMENTS), 0u);
    g_answer[play_params::STREAM_STATE] = 2;
    // The display reset writes to the play state. The action does the same, so the handler carries
    // on with PAUSE 0 and phase 1 as it would after a real reset.
    g_action[play_controller::DISPLAY_RESET] = [] {
        psp_write32(kPsr + play_context::play_state_record::PAUSE, 0);
        psp_write32(kPsr + play_context::play_state_record::PHASE, 1);
    };
    clear_calls();
    EXPECT_EQ(handle(), 0u);
    EXPECT_EQ(log_of({play_scene::POOL_RELEASE_ELEMENTS, play_scene::POOL_RELEASE_GROUPS, play_context::SET_CHART, play_context::TIMELINE_RESET, play_controller::DISPLAY_RESET, play_controller::PLAY_UPDATE}),

              (std::vector<uint32_t>{play_scene::POOL_RELEASE_ELEMENTS, play_scene::POOL_RELEASE_GROUPS,
                                     play_context::SET_CHART, play_context::TIMELINE_RESET,
                                     play_controller::DISPLAY_RESET,
                                     play_controller::PLAY_UPDATE}));
    EXPECT_EQ(arg(play_scene::POOL_RELEASE_ELEMENTS, 0, 0), kPool);
    EXPECT_EQ(arg(play_context::SET_CHART, 0, 0), kSub1);
    // The chart comes from SAVED_CHART, so that word has to survive until the second half of the
    // restart.
    EXPECT_EQ(arg(play_context::SET_CHART, 0, 1), 0xC0DEu);
    EXPECT_EQ(arg(play_context::TIMELINE_RESET, 0, 1), 0u);
    // The action leaves this byte alone, so its drop from 1 to 0 is the work of the restart path.
    EXPECT_EQ(psp_read8(kPsr + play_context::play_state_record::RUN_STATE), 0u);
    // Back in phase 1 nothing acts until the play is in phase 3 again.
    clear_calls();
    kit::plant32(sys::globals::PAD_PRESSED, {8});
    handle();
    EXPECT_EQ(count(play_lanes::RELEASE), 0u);
}
