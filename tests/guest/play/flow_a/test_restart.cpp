// The play restart and the play's sound set-up.
#include "flow_a_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/controller/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/params/exports.h"

namespace {

using namespace fk;

// Guest address of the planted list name, which the faked pair-name lookup returns.
constexpr uint32_t kNames = 0x09180000;

// Plants song 61 in the first table pair and song 62 in the second. Entries 1 and 2 of each file
// list are the normal and the alternative sound bank, and column 21 holds one bit per chart that
// chooses between them.
void plant_songs(uint32_t bits) {
    g_rows = {{{{1, 1}}, 1, {}},
              {{{1, 61}, {21, bits}}, 1, {0, 0xB1, 0xB2}},      // first pair
              {{{1, 62}, {21, bits}}, 2, {0, 0xB3, 0xB4}}};     // second pair
    plant_rows();
}

// Runs the restart at 0x0007D86C with handle 0x777 in the controller. The file's data must be
// bound and summarised before the tempo map is built from the events, the timeline is reset before
// the play update, and the sound set-up follows, ending with the volume update.
TEST(PlayRestart, ChartBindingOrderAndSavedChart) {
    setup();
    plant_songs(0);
    kit::plant32(kCtrl, {0x777});
    g_answer[files_manager::DATA] = 0x09600000;
    g_answer[play_context::CHART_EVENTS] = 0x09600000;
    kit::call_log().clear();
    // Covers the state record from its start through the saved-chart word, so a write to another
    // field before that word fails the check.
    const kit::Untouched state(kPsr, PSR_SAVED_CHART + 4);
    call(0x0007D86C, {kCtrl});
    state.expect_only({{PSR_PHASE, 4}, {PSR_SAVED_CHART, 4}}); // the phase word, as the song's stream starts here
    EXPECT_EQ(psp_read32(kPsr + PSR_PHASE), 1u);
    EXPECT_EQ(log_of({files_manager::DATA, play_context::SET_CHART, play_context::SUMMARY_BUILD,
                      play_context::CHART_EVENTS, play_draw::TEMPO_MAP_BUILD, play_context::TIMELINE_RESET,
                      play_controller::PLAY_UPDATE, audio_sound::BGM_REQUEST_BANK, play_params::VOLUME_UPDATE}),
              (std::vector<uint32_t>{files_manager::DATA, play_context::SET_CHART, play_context::SUMMARY_BUILD,
                                     play_context::CHART_EVENTS, play_draw::TEMPO_MAP_BUILD,
                                     play_context::TIMELINE_RESET, play_controller::PLAY_UPDATE,
                                     audio_sound::BGM_REQUEST_BANK, play_params::VOLUME_UPDATE}));
    EXPECT_EQ(arg(files_manager::DATA, 0, 0), files_manager::globals::FILE_MANAGER);
    EXPECT_EQ(arg(files_manager::DATA, 0, 1), 0x777u);
    for (uint32_t a : {play_context::SET_CHART, play_context::SUMMARY_BUILD}) {
        EXPECT_EQ(arg(a, 0, 0), kSub1);
        EXPECT_EQ(arg(a, 0, 1), 0x09600000u);
    }
    EXPECT_EQ(arg(play_context::TIMELINE_RESET, 0, 1), 0u);
    EXPECT_EQ(psp_read32(kPsr + PSR_SAVED_CHART), 0x09600000u);
}

// Runs the sound set-up at 0x0007D640 alone. The first pair starts the song's stream at once and
// sets the phase to 1; the second just writes the stream's file name into the controller and
// leaves the phase at 0.
TEST(PlayRestart, SoundSetUpForBothTablePairs) {
    struct Case {
        const char* name;
        uint32_t play, chart, bits;
        const char* list_name;
        uint32_t want_bank, want_flag, want_list;
        const char* want_text;
        bool cut;
    };
    // The chart index is a bit number in column 21. Chart 34 uses bit 34 - 32 = 2, so bits 4
    // choose bank 0xB2; chart 1 with bits 2 chooses 0xB4. The long name has 36 characters and
    // would make 42 with its prefix and ending, but is cut to 31 plus the closing zero.
    const Case cases[] = {
        {"first pair", 61, 2, 0, "", 0xB1, 0, 0xA6, nullptr, false},
        {"first pair, alternative bank", 61, 34, 4, "", 0xB2, 0, 0xA6, nullptr, false},
        {"second pair", 62, 1, 2, "song", 0xB4, 1, 0xA2, "s_song.at3", false},
        {"second pair, name too long", 62, 0, 0, "abcdefghijklmnopqrstuvwxyz0123456789", 0xB3, 0, 0xA2,
         "s_abcdefghijklmnopqrstuvwxyz012", true},
    };
    for (const Case& c : cases) {
        setup();
        plant_songs(c.bits);
        kit::fill(data_tables::globals::GAME_DATABASE, data_tables::game_database::SIZE, 0x33);
        kit::plant32(data_tables::globals::GAME_DATABASE + data_tables::game_database::SLOT1_KEY, {0xA2});
        kit::plant32(data_tables::globals::GAME_DATABASE + data_tables::game_database::SLOTS + 4 * 6, {0xA6});
        kit::plant_str(FA_NAME_FORMAT, "s_%s.at3");
        kit::plant_str(kNames, c.list_name);
        // Forty bytes are filled, 32 for the name and 8 behind it, so a name running past its
        // field would overwrite the pattern.
        kit::fill(kCtrl + FA_STREAM_NAME, 40, 0x77);
        // The set bit 16 shows which calls get the whole id: the pair-name lookup receives 0x1003E
        // for song 62, while the stream start receives the plain 61 for song 61.
        kit::plant32(kSetup + play_context::play_config_record::PLAY_ID, {0x10000 + c.play, c.chart});
        g_action[data_tables::PLAY_FILE_SLOT] = [] { psp_cpu.gpr[PSP_V0] = psp_read32(psp_cpu.gpr[PSP_A0] + 52 + 4 * psp_cpu.gpr[PSP_A1]); };
        g_answer[audio_sound::BGM_REQUEST_BANK] = 0x44;
        g_answer[audio_sound::LOAD_BANK] = 0x88;
        g_answer[data_tables::PLAY_PAIR_NAME] = kNames;
        // The rows are keyed again with the whole ids, and must then be planted a second time for
        // the guest to see the change.
        g_rows[1].columns[1] = 0x10000 + 61;
        g_rows[2].columns[1] = 0x10000 + 62;
        plant_rows();
        const std::vector<uint8_t> before = kit::bytes(data_tables::globals::GAME_DATABASE,
                                                       data_tables::game_database::SIZE);
        call(0x0007D640, {kCtrl});
        EXPECT_EQ(kit::bytes(data_tables::globals::GAME_DATABASE, data_tables::game_database::SIZE), before) << c.name;
        EXPECT_EQ(psp_read32(kCtrl + 4), 0x44u);
        EXPECT_EQ(arg(audio_sound::BGM_REQUEST_BANK, 0, 0), audio_sound::globals::BGM);
        EXPECT_EQ(arg(audio_sound::BGM_REQUEST_BANK, 0, 1), 4u);
        EXPECT_EQ(psp_read32(kCtrl + 8), 0x88u);
        const auto& b = calls(audio_sound::LOAD_BANK).at(0).args;
        EXPECT_EQ((std::vector<uint32_t>(b.begin(), b.begin() + 4)),
                  (std::vector<uint32_t>{audio_sound::globals::VOICE_PLAYER, 0, c.want_list, c.want_bank}))
            << c.name;
        const bool second = c.want_text != nullptr;
        // A song of the first pair is found with one query; the second pair takes two.
        EXPECT_EQ(g_queries.size(), second ? 2u : 1u) << c.name;
        if (second) {
            EXPECT_EQ(kit::str(kCtrl + FA_STREAM_NAME, 32), c.want_text) << c.name;
            EXPECT_EQ(psp_read32(kCtrl + FA_STREAM_NAME + 32), 0x77777777u) << c.name; // flow B's words
            EXPECT_EQ(arg(data_tables::PLAY_PAIR_NAME, 0, 3), c.want_flag) << c.name;
            EXPECT_EQ(arg(data_tables::PLAY_PAIR_NAME, 0, 2), 0x10000 + c.play);
            EXPECT_EQ(count(play_params::SONG_STREAM_START), 0u);
            EXPECT_EQ(psp_read32(kPsr + PSR_PHASE), 0u);
        } else {
            EXPECT_EQ(psp_read8(kCtrl + FA_STREAM_NAME), 0x77u);
            ASSERT_EQ(count(play_params::SONG_STREAM_START), 1u);
            const auto& s = calls(play_params::SONG_STREAM_START)[0].args;
            EXPECT_EQ((std::vector<uint32_t>(s.begin(), s.begin() + 5)),
                      (std::vector<uint32_t>{kSound, c.play, 0, play_controller::SONG_CALLBACK, 0}));
            EXPECT_EQ(psp_read32(kPsr + PSR_PHASE), 1u);
        }
        // The cut name is counted once by the guard, and a name that fits must not raise the
        // count.
        EXPECT_EQ(flow_a_guard_count(FA_GUARD_NAME_CUT), c.cut ? 1u : 0u) << c.name;
        EXPECT_EQ(kit::call_log().back(), play_params::VOLUME_UPDATE) << c.name;
        EXPECT_EQ(arg(play_params::VOLUME_UPDATE, 0, 0), kSound);
    }
}

} // namespace
