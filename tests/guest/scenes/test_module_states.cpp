// The whole update over fakes: from the start through loading, the build,
// the fade-in, the interactive preview and the fade-out to the release and
// the request for scene 7, then the holder's leave; the error roads from
// states 1 and 3 and from a missing play context; and state 6 repeated.
// The heap fake counts every block, so that what the run took and gave back
// can be compared.
#include "module_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/inline/exports.h"
#include "guest/play/context/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

namespace {

using mk::kScene;

// Guest addresses that world() plants at MOD_STATE_TABLE, one word per state: entry k is the code
// for state k, from 0 to 6. State 7 has no entry, and the last test checks that it runs nothing.
constexpr uint32_t kArms[7] = {0x0002AAD4, 0x0002AAF4, 0x0002AB90, 0x0002AC3C, 0x0002AD10, 0x0002AD78, 0x0002ADCC};
constexpr uint32_t kFileRecord = 0x09D00000;
// kChartRequest and kBank are bare handle values: the fakes hand them out and the tests look for
// them again in the release calls. Nothing is planted behind them, unlike kFileRecord, which holds
// real words.
constexpr uint32_t kChartRequest = 0x0000C0DE, kBank = 0x0000BA0C, kSprite = 0x09B00000;
constexpr uint32_t kTextSet = 0x09C00000, kText = 0x09C10000;

// What the fakes remember between calls. Each loading count is taken down by one per query, so 1
// means one busy answer and then ready, and 0 means ready at once. Going below zero is harmless,
// as the fakes only test for more than 0.
struct World {
    bool data_file = false;
    int bundles_loading = 1;  // frames the layer bundles still load
    int chart_loading = 1;    // frames the chart request still loads
    int data_loading = 1;     // frames the data file still loads
    std::set<uint32_t> listed; // requests the file manager lists
};
// Global rather than captured by the fakes, because the tests also change the counts in the middle
// of a run.
World g;

// Sets up one run: guest tables, request values and a fake for each callee whose answer matters.
// It must come before start(), and a test that wants another value, such as PREVIOUS_ID 3, has to
// plant it after this call.
void world(bool data_file = false) {
    mk::setup();
    // A whole new World, so that counts used up and requests left listed by one round of a loop do
    // not reach the next.
    g = World{};
    g.data_file = data_file;
    for (uint32_t k = 0; k < 7; ++k) kit::plant32(MOD_STATE_TABLE + 4 * k, {kArms[k]});
    kit::plant32(PLAY_CONTEXT_PTR, {0});
    kit::plant32(data_progress::globals::MODE3_KEY, {12});
    // Level 2 selects the third of the seven words planted in the file record below, 0x5002, which
    // is the member the chart request must ask for.
    kit::plant16(data_progress::globals::MODE3_LEVEL, {2});
    kit::plant16(data_progress::globals::MODE3_CLEAR_A, {3, 6});
    kit::plant32(shell::globals::PREVIOUS_ID, {7});
    // Two slot pairs. The bank fake below overwrites the first; the second is a bystander that the
    // release must leave as it is.
    kit::plant32(audio_sound::globals::BGM + audio_sound::bgm_controller::BANK_SLOTS, {9, 0x1111, 7, 0x2222});
    for (uint32_t v = 0; v < 7; ++v) kit::plant32(kFileRecord + 12 + 4 * v, {0x5000 + v});
    kit::plant_str(MOD_TITLE_FORMAT, "T%03d");
    using rk::Call;
    // The switch between the two roads: with 1 the scene takes the data file, with 0 the second
    // separate file.
    mk::g_action[data_tables::RECORD_SET_HAS_KEY] = [](const Call&) { return g.data_file ? 1u : 0u; };
    mk::g_action[data_tables::OPEN_ARCHIVE_SLOT] = [](const Call&) { return 0xDA7Au; };
    mk::g_action[data_tables::ARCHIVE_SLOT_PENDING] = [](const Call&) { return g.data_loading-- > 0 ? 1u : 0u; };
    // The name stays readable in the low bits of the handle, so a test can tell which file was
    // held. The top bit pattern also keeps a handle from being 0, which the scene fields use for
    // nothing held.
    mk::g_action[files_cache::HOLD_REQUEST] = [](const Call& c) { return 0x10000000u | c.args[1]; };
    // The answer goes through the caller's own query block, not the return value: the record's
    // address is written at Q_REC40.
    mk::g_action[data_tables::QUERY_RECORD] = [](const Call& c) {
        psp_write32(c.args[0] + data_tables::game_database::Q_REC40, kFileRecord);
        return 0u;
    };
    // Opening puts the request in the list and CLOSE takes it out, so an empty list at the end
    // proves that the chart request was given back.
    mk::g_action[files_manager::OPEN_MEMBER_BY_HASH] = [](const Call&) {
        g.listed.insert(kChartRequest);
        return kChartRequest;
    };
    // Writes the bank into the controller's first slot as well as returning it. Without that the
    // test could not show that the release clears a slot naming the freed bank.
    mk::g_action[audio_sound::BGM_REQUEST_BANK] = [](const Call& c) {
        kit::plant32(audio_sound::globals::BGM + audio_sound::bgm_controller::BANK_SLOTS, {c.args[1], kBank});
        return kBank;
    };
    // Mind the opposite senses: this callee answers 1 while it is still busy, whereas
    // STATUS_NOTE_MISSING below answers 0 while loading and 1 once the chart is there.
    mk::g_action[gfx_bundles::LAYER_TABLE_LOAD_STEP] = [](const Call&) { return g.bundles_loading-- > 0 ? 1u : 0u; };
    mk::g_action[files_manager::STATUS_NOTE_MISSING] = [](const Call&) { return g.chart_loading-- > 0 ? 0u : 1u; };
    mk::g_action[files_manager::DATA] = [](const Call&) { return mk::kEvents; };
    mk::g_action[files_manager::IS_LISTED] = [](const Call& c) { return g.listed.count(c.args[1]) ? 1u : 0u; };
    mk::g_action[files_manager::CLOSE] = [](const Call& c) {
        g.listed.erase(c.args[1]);
        return 0u;
    };
    kit::plant32(mk::kContext + PC_TEMPO, {120});
    mk::g_answer[files_cache::SPRITE_ALLOC] = kSprite;
    mk::g_action[ui_dialogs::CACHE_FIND_FONT] = [](const Call& c) { return c.args[1] != 0 ? kTextSet : 0u; };
    mk::g_answer[ui_dialogs::FIND_TEXT_OBJECT] = kText;
    // Formats on the host with a guest format string and one integer, then plants the result in
    // the guest buffer, so the name hash works on real text.
    mk::g_action[crt::SPRINTF] = [](const Call& c) {
        char out[32];
        std::snprintf(out, sizeof out, kit::str(c.args[1]).c_str(), (int)c.args[2]);
        kit::plant_str(c.args[0], out);
        return 0u;
    };
    // Bit 2 marks a running fade and nothing here clears it. A test ends the fade by planting 0 in
    // FADER, and so decides on which frame the scene may go on.
    mk::g_action[sys::FADE_IN] = [](const Call&) {
        psp_write32(sys::globals::FADER, psp_read32(sys::globals::FADER) | 2);
        return 0u;
    };
    mk::g_action[sys::FADE_OUT] = mk::g_action[sys::FADE_IN];
    kit::plant32(shell::globals::BOOT_GROUP, {0x7E57});
}

// The chart the request delivers: 8 bars, with its summary in place.
void deliver_chart() { mk::chart(mk::bars_chart(8), false); }

uint32_t state() { return mk::sw(shell::scene::STATE); }
// Runs one update. Both pad words are rewritten every time, so a press lasts exactly one frame and
// no repeat is left over.
void frame(uint32_t pressed = 0) {
    kit::plant32(sys::globals::PAD_PRESSED, {pressed});
    kit::plant32(sys::globals::PAD_REPEAT, {0});
    rk::call(0x0002AA94, {kScene});
}
// Takes the scene to just before its first frame, with the chart already in memory. The bar table
// pointer is zeroed last, so the table seen in state 4 must be one the scene allocated itself, and
// the release has that block to delete.
void start() {
    rk::call(0x00027E20, {kScene});
    rk::call(0x00028044, {kScene});
    deliver_chart();
    kit::plant32(kScene + MS_BARS, {0}); // the summary's bar table is the scene's own
}

// The whole successful run. The log is cleared at chosen points, so that the counts and first
// calls checked after each one belong to the frames since then.
TEST(ModuleSceneStates, LoadingToFadeOutAndBackToScene7) {
    world();
    start();
    ASSERT_EQ(g.listed.size(), 0u);
    ASSERT_EQ(mk::g_live_blocks.size(), 1u); // the play context
    std::vector<uint32_t> states;
    // The fourth frame uses up the bundles' busy answer and the fifth the chart's. If both were
    // asked in the same frame, state 4 would come one frame sooner, so the list also fixes that
    // the chart is asked only once the bundles are ready.
    for (int i = 0; i < 5; ++i) {
        frame();
        states.push_back(state());
    }
    // 0 -> 1 -> 2 -> 3; state 3 waits a frame for the bundles and one for the chart.
    EXPECT_EQ(states, (std::vector<uint32_t>{1, 2, 3, 3, 3}));
    EXPECT_EQ(mk::sw(MS_FILE2), 0x10000000u | MOD_FILE2_NAME);
    const auto bundles = mk::calls(gfx_bundles::CREATE_BUNDLE_PAIR);
    ASSERT_EQ(bundles.size(), 3u);
    EXPECT_EQ((std::vector<uint32_t>{bundles[0].args[1], bundles[0].args[2], bundles[0].args[3]}),
              (std::vector<uint32_t>{MOD_LAYER0_NAME, 0, 0}));
    EXPECT_EQ((std::vector<uint32_t>{bundles[2].args[1], bundles[2].args[2], bundles[2].args[3]}),
              (std::vector<uint32_t>{MOD_LAYER2_NAME, 2, 0x10000000u | MOD_FILE1_NAME}));
    const auto open = mk::calls(files_manager::OPEN_MEMBER_BY_HASH)[0];
    EXPECT_EQ((std::vector<uint32_t>{open.args[1], open.args[2], open.args[3]}),
              (std::vector<uint32_t>{0x5002, 0x10000000u | MOD_FILE2_NAME, 0xFFFF}));
    frame();
    ASSERT_EQ(state(), 4u);
    // The first file is given back on the way out of state 3, which is why the release later drops
    // only the second.
    EXPECT_EQ(mk::sw(MS_FILE1), 0u);
    EXPECT_EQ(mk::s16(kScene + MS_FIRST), 3);
    EXPECT_EQ(mk::s16(kScene + MS_LAST), 6);
    EXPECT_EQ(mk::count(sys::FADE_IN), 1u);
    EXPECT_EQ(mk::sw(MS_SPRITE), kSprite);
    // Entry k of the bar table is 1000 * (k + 1), so the last of the eight bars, entry 7, lies at
    // 8000.
    EXPECT_EQ(mk::w(mk::sw(MS_BARS) + 4 * 7), 8000u);
    // While the fade-in runs the pad is ignored; the layers are stepped.
    rk::g_log.clear();
    // The fade-in's bit is still set in FADER, so this press must not move the selector.
    frame(0x2000);
    EXPECT_EQ(state(), 4u);
    EXPECT_EQ(psp_read8(kScene + MS_SELECTOR), 0u);
    std::vector<uint32_t> layer_events;
    for (const rk::Call& c : mk::calls(gfx_bundles::LAYER_TABLE_EVENT)) layer_events.push_back(c.args[1]);
    EXPECT_EQ(layer_events, (std::vector<uint32_t>{4, 5, 6}));
    kit::plant32(sys::globals::FADER, {0});
    // The same press counts now that the fade is over: the first moves the selector from 0 to 1,
    // the next one leaves the preview.
    frame(0x2000);
    EXPECT_EQ(psp_read8(kScene + MS_SELECTOR), 1u);
    rk::g_log.clear();
    frame(0x2000);
    EXPECT_EQ(state(), 5u);
    // Leaving: the fade-out, then state 5, then the frame's three events.
    std::vector<uint32_t> leaving;
    for (const rk::Call& c : rk::g_log)
        if (c.addr == sys::FADE_OUT || c.addr == inlined::STEP5_SET || c.addr == gfx_bundles::LAYER_TABLE_EVENT)
            leaving.push_back(c.addr);
    EXPECT_EQ(leaving, (std::vector<uint32_t>{sys::FADE_OUT, inlined::STEP5_SET, gfx_bundles::LAYER_TABLE_EVENT,
                                              gfx_bundles::LAYER_TABLE_EVENT, gfx_bundles::LAYER_TABLE_EVENT}));
    ASSERT_EQ(mk::count(sys::FADE_OUT), 1u);
    EXPECT_EQ(mk::calls(sys::FADE_OUT)[0].args[0], 0x108ABCu);
    EXPECT_EQ(mk::calls(sys::FADE_OUT)[0].args[1], 0u);
    EXPECT_EQ(mk::calls(sys::FADE_OUT)[0].args[2], 1u);
    EXPECT_EQ(mk::w(data_progress::globals::PLAY_REQUEST + RQ_START), 3000u);
    EXPECT_EQ(mk::w(data_progress::globals::PLAY_REQUEST + RQ_END), 6000u);
    // The fade-out set the bit again, so state 5 waits until FADER is cleared.
    frame();
    EXPECT_EQ(state(), 5u);
    kit::plant32(sys::globals::FADER, {0});
    frame();
    EXPECT_EQ(state(), 6u);
    rk::g_log.clear();
    // State 6 releases on the frame that finds it, not on the one that enters it, hence one more
    // frame before the checks.
    frame();
    EXPECT_EQ(state(), 6u);
    EXPECT_EQ(mk::count(shell::REQUEST_SCENE), 1u);
    EXPECT_EQ(mk::calls(shell::REQUEST_SCENE)[0].args[1], 7u);
    EXPECT_EQ(mk::calls(files_cache::SPRITE_FREE)[0].args[1], kSprite);
    EXPECT_EQ(mk::calls(audio_sound::RELEASE_BANK)[0].args[1], kBank);
    EXPECT_EQ(mk::calls(files_cache::DROP_HELD)[0].args[1], 0x10000000u | MOD_FILE2_NAME);
    EXPECT_TRUE(g.listed.empty());
    EXPECT_EQ(mk::calls(ui_dialogs::DISCARD_TEXT_OBJECT)[0].args[0], kTextSet);
    // The controller's slot no longer names the freed bank.
    EXPECT_EQ((std::vector<uint32_t>{mk::w(audio_sound::globals::BGM + 12), mk::w(audio_sound::globals::BGM + 16),
                                     mk::w(audio_sound::globals::BGM + 20), mk::w(audio_sound::globals::BGM + 24)}),
              (std::vector<uint32_t>{0, 0, 7, 0x2222}));
    // The twelve words from offset 44 to 91 must be zero after the release; a handle left there
    // could be given back again on a later pass.
    for (uint32_t k = 0; k < 12; ++k) {
        EXPECT_EQ(mk::sw(44 + 4 * k), 0u);
    }
    // The holder's leave and delete: every block back.
    rk::call(0x0002814C, {kScene});
    rk::call(0x00027EF8, {kScene, 2});
    EXPECT_TRUE(mk::g_live_blocks.empty());
    // An empty set of live blocks shows nothing was lost; equal totals show that there were also
    // no extra frees.
    EXPECT_EQ(mk::g_frees.size(), mk::g_blocks_made);
}

// Repeated state 6 (entered from another scene): the first pass releases,
// later passes give nothing back twice and request no scene.
TEST(ModuleSceneStates, RepeatedReleaseFreesNothingTwice) {
    // Previous scene 3 instead of 7 keeps the release from requesting a scene. State 6 is then
    // forced, so the fade-out and state 5 never run.
    world();
    kit::plant32(shell::globals::PREVIOUS_ID, {3});
    start();
    for (int i = 0; i < 6; ++i) frame();
    ASSERT_EQ(state(), 4u);
    mk::set_step(kScene, 0, 6);
    rk::g_log.clear();
    frame();
    frame();
    frame();
    EXPECT_EQ(mk::count(files_cache::SPRITE_FREE), 1u);
    EXPECT_EQ(mk::count(audio_sound::RELEASE_BANK), 1u);
    EXPECT_EQ(mk::count(files_manager::CLOSE), 1u);
    EXPECT_EQ(mk::count(files_cache::DROP_HELD), 1u);
    EXPECT_EQ(mk::count(sys::HEAP_DELETE), 1u); // the bar table
    EXPECT_EQ(mk::count(shell::REQUEST_SCENE), 0u);
    EXPECT_EQ(mk::count(gfx_bundles::LAYER_TABLE_EVENT), 3u); // event 7 every pass
    EXPECT_EQ(mk::g_live_blocks.size(), 1u);   // the context, for the leave
}

// Each road must reach state 6 without a fade, and give back only what had been taken by then.
TEST(ModuleSceneStates, ErrorRoads) {
    struct Case { const char* name; int error_in_state; bool context; };
    for (const Case& c : {Case{"state 1", 1, true}, Case{"state 3", 3, true}, Case{"no context", 0, false}}) {
        world();
        // Refuses just the block of the play context's size; other allocations still succeed.
        if (!c.context) mk::g_alloc_ok = [](uint32_t size) { return size != PLAY_CONTEXT_SIZE; };
        start();
        if (c.error_in_state == 1) kit::plant8(files_manager::globals::FILE_MANAGER_MISSING_FLAG, {1});
        frame();
        if (c.error_in_state == 3) {
            frame();
            frame();
            kit::plant8(files_manager::globals::FILE_MANAGER_MISSING_FLAG, {1});
            // Both counts are zeroed so that no wait for loading hides the error.
            g.bundles_loading = 0;
            g.chart_loading = 0;
        }
        // Bounded, so a scene that gets stuck fails the check below instead of hanging the test.
        for (int n = 0; n < 4 && state() != 6; ++n) frame();
        EXPECT_EQ(state(), 6u) << c.name;
        frame();
        EXPECT_EQ(mk::count(shell::REQUEST_SCENE), 1u) << c.name;
        EXPECT_EQ(mk::count(sys::FADE_IN), 0u) << c.name;
        EXPECT_EQ(mk::count(sys::FADE_OUT), 0u) << c.name;
        EXPECT_EQ(mk::count(files_cache::SPRITE_FREE), 0u) << c.name;
        EXPECT_EQ(mk::count(sys::HEAP_DELETE), 0u) << c.name;
        EXPECT_EQ(mk::count(gfx_display::UNLINK_OBJECT), 0u) << c.name;
        // The bundles, the bank and the chart request come from state 2, so only the error in
        // state 3 has them to give back.
        const bool state2_ran = c.error_in_state == 3;
        EXPECT_EQ(mk::count(audio_sound::RELEASE_BANK), state2_ran ? 1u : 0u) << c.name;
        EXPECT_EQ(mk::count(files_manager::CLOSE), state2_ran ? 1u : 0u) << c.name;
        EXPECT_EQ(mk::count(files_cache::DROP_HELD), state2_ran ? 1u : 0u) << c.name;
        EXPECT_EQ(mk::count(files_manager::IS_LISTED), state2_ran ? 1u : 0u) << c.name;
        EXPECT_EQ(mk::count(data_tables::CLOSE_ARCHIVE_SLOTS), 0u) << c.name;
        EXPECT_EQ(mk::count(gfx_bundles::CREATE_BUNDLE_PAIR), state2_ran ? 3u : 0u) << c.name;
        rk::call(0x0002814C, {kScene});
        EXPECT_TRUE(mk::g_live_blocks.empty()) << c.name;
    }
}

// The data file road replaces the second held file, and two values of HOLD_FLAGS each stop a
// different state.
TEST(ModuleSceneStates, DataFileRoadAndHolds) {
    world(true);
    start();
    frame();
    EXPECT_EQ(mk::sw(MS_DATA_FILE), 1u);
    frame(); // the data file still loads
    EXPECT_EQ(state(), 1u);
    frame();
    EXPECT_EQ(state(), 2u);
    EXPECT_EQ(mk::sw(MS_FILE2), 0u);
    EXPECT_EQ(mk::count(files_cache::HOLD_REQUEST), 1u);
    kit::plant8(shell::globals::HOLD_FLAGS, {1});
    frame();
    frame();
    EXPECT_EQ(state(), 2u);
    EXPECT_EQ(mk::count(gfx_bundles::CREATE_BUNDLE_PAIR), 0u);
    // Value 1 held state 2; value 2 lets it pass but then holds state 3, even with the bundles and
    // the chart ready.
    kit::plant8(shell::globals::HOLD_FLAGS, {2});
    frame();
    EXPECT_EQ(state(), 3u);
    g.bundles_loading = 0;
    g.chart_loading = 0;
    frame();
    frame();
    EXPECT_EQ(state(), 3u);
    kit::plant8(shell::globals::HOLD_FLAGS, {0});
    frame();
    EXPECT_EQ(state(), 4u);
    mk::set_step(kScene, 0, 6);
    frame();
    // The archive opened in this run is closed once. On the error roads, where none was opened,
    // the same count is 0.
    EXPECT_EQ(mk::count(data_tables::CLOSE_ARCHIVE_SLOTS), 1u);
    EXPECT_EQ(mk::count(files_cache::DROP_HELD), 1u); // only the first file, in state 3
    // A state of 7 or more does nothing at all.
    kit::plant32(kScene + shell::scene::STATE, {7});
    rk::g_log.clear();
    frame();
    EXPECT_TRUE(rk::g_log.empty());
}

} // namespace
