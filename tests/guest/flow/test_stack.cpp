// The state stack's idioms against the controller built by the progress
// model's code layout: push (with its register promise and its guard on a
// full stack), drop, the previous-state and stage-count answers; the
// release of a state's interface; the scene, song and cue services.
#include "flow_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/scenes/exports.h"

#include <algorithm>

namespace {

using fk::fw;
using fk::kFc;
using fk::set_fw;

class FlowStack : public ::testing::Test {
protected:
    void SetUp() override { fk::setup(); }
};

uint32_t push(uint32_t hash) {
    psp_cpu.gpr[PSP_V0] = 0x11110000;
    psp_cpu.gpr[PSP_A1] = hash;
    psp_cpu.gpr[PSP_T0] = 0x22220000;
    psp_cpu.gpr[PSP_T1] = 0x33330000;
    psp_cpu.gpr[PSP_V1] = 0x44440000;
    return fk::call(0x962A8, {kFc, hash});
}

TEST_F(FlowStack, PushRaisesTheCountThenStoresAndKeepsEveryRegisterButA0A2A3) {
    kit::fill(kFc, 360, 0xCC);
    set_fw(FL_COUNT, 0);
    push(0x1234);
    EXPECT_EQ(fw(FL_COUNT), 1u);
    EXPECT_EQ(fw(FL_STACK + 4), 0x1234u);
    EXPECT_EQ(fw(FL_STACK), 0xCCCCCCCCu); // entry 0 untouched
    EXPECT_EQ(fw(FL_STACK + 8), 0xCCCCCCCCu);
    EXPECT_EQ(kit::reg(PSP_V0), 0x11110000u);
    EXPECT_EQ(kit::reg(PSP_A1), 0x1234u);
    EXPECT_EQ(kit::reg(PSP_T0), 0x22220000u);
    EXPECT_EQ(kit::reg(PSP_T1), 0x33330000u);
    EXPECT_EQ(kit::reg(PSP_V1), 0x44440000u);
    EXPECT_TRUE(fk::g_log.empty()); // a leaf
}

// Reset then push X (count 1, entry 0 = 0): no state beneath; a second push
// gives one. Reset and set bottom: top X, count 0, nothing beneath.
TEST_F(FlowStack, PreviousStateAndStageCountAnswersFollowTheIdioms) {
    fk::call(0x98C7C, {kFc}); // reset; push 0xF805926E
    EXPECT_EQ(fk::call(data_commands::HAS_PREVIOUS_STATE, {kFc}), 0u);
    push(0x3A88C8AD);
    EXPECT_EQ(fw(FL_COUNT), 2u);
    EXPECT_EQ(fk::call(data_commands::HAS_PREVIOUS_STATE, {kFc}), 1u);
    fk::call(0x98A8C, {kFc}); // reset; bottom
    EXPECT_EQ(fw(FL_COUNT), 0u);
    EXPECT_EQ(fw(FL_STACK), 0x9F31F884u);
    EXPECT_EQ(fk::call(data_commands::HAS_PREVIOUS_STATE, {kFc}), 0u);
    set_fw(FL_STAGE_COUNT, 3);
    for (auto [counter, want] : {std::pair{2u, 0u}, {3u, 1u}, {4u, 1u}, {0xFFFFFFFFu, 0u}}) {
        fk::set_gl(88, counter);
        EXPECT_EQ(fk::call(data_commands::LAST_STAGE_REACHED, {kFc}), want) << counter;
    }
}

// The push at count 13 fills entry 14 (+60); at count 14 nothing is written
// (the follow state and the count stay), and the drop that matches the
// refused push pops nothing, so the drop after it removes entry 14.
// The controller as the progress model's code builds and initialises it:
// top 0 and nothing beneath, follow state and stage count as constructed,
// and the idioms work on that layout.
TEST_F(FlowStack, IdiomsOnTheConstructedController) {
    const GuestTable t = guest_data_progress_table();
    ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    kit::fill(kFc, 360, 0xAB);
    fk::call(0x91DE4, {kFc});
    EXPECT_EQ(fw(FL_STACK), 0u);
    EXPECT_EQ(fw(FL_COUNT), 0u);
    EXPECT_EQ(fw(FL_FOLLOW), 0x666DAAE8u);
    EXPECT_EQ(fw(FL_STAGE_COUNT), 4u);
    EXPECT_EQ(fk::call(data_commands::HAS_PREVIOUS_STATE, {kFc}), 0u);
    push(0x3A88C8AD);
    push(0x7F0F7D25);
    EXPECT_EQ(fk::stack_entries(3), (std::vector<uint32_t>{0, 0x3A88C8AD, 0x7F0F7D25}));
    EXPECT_EQ(fk::call(data_commands::HAS_PREVIOUS_STATE, {kFc}), 1u);
    fk::call(0x98808, {kFc});
    EXPECT_EQ(fw(FL_COUNT), 1u);
    EXPECT_EQ(fw(FL_STACK + 8), 0x7F0F7D25u); // the dropped entry keeps its value
    fk::call(0x91EE4, {kFc});
    EXPECT_EQ(fw(FL_COUNT), 0u);
    EXPECT_EQ(fw(FL_STACK), 0u);
    EXPECT_EQ(psp_read8(kFc + 19), 0xABu);
    EXPECT_EQ(fk::call(data_commands::HAS_PREVIOUS_STATE, {kFc}), 0u);
}

TEST_F(FlowStack, PushOnAFullStackIsRefusedAndItsDropPopsNothing) {
    set_fw(FL_FOLLOW, 0x666DAAE8);
    set_fw(FL_COUNT, 13);
    push(0xAAAA);
    EXPECT_EQ(fw(FL_COUNT), 14u);
    EXPECT_EQ(fw(FL_STACK + 56), 0xAAAAu);
    EXPECT_EQ(flow_guard_count(FL_GUARD_PUSH), 0u);
    push(0xBBBB);
    push(0xCCCC);
    EXPECT_EQ(fw(FL_COUNT), 14u);
    EXPECT_EQ(fw(FL_FOLLOW), 0x666DAAE8u);
    EXPECT_EQ(fw(FL_STACK + 56), 0xAAAAu);
    EXPECT_EQ(flow_guard_count(FL_GUARD_PUSH), 2u);
    fk::call(0x98808, {kFc});
    fk::call(0x98808, {kFc});
    EXPECT_EQ(fw(FL_COUNT), 14u); // the two refused pushes dropped
    fk::call(0x98808, {kFc});
    EXPECT_EQ(fw(FL_COUNT), 13u);
    EXPECT_EQ(fw(FL_STACK + 56), 0xAAAAu); // the dropped entry keeps its value
}

TEST_F(FlowStack, DropLowersAPositiveCountOnlyAndKeepsV0) {
    for (auto [count, want] : {std::pair{3u, 2u}, {1u, 0u}, {0u, 0u}, {0xFFFFFFFEu, 0xFFFFFFFEu}}) {
        set_fw(FL_COUNT, count);
        set_fw(FL_STACK + 12, 0x77);
        psp_cpu.gpr[PSP_V0] = 0x5150;
        EXPECT_EQ(fk::call(0x98808, {kFc}), 0x5150u);
        EXPECT_EQ(fw(FL_COUNT), want) << count;
        EXPECT_EQ(fw(FL_STACK + 12), 0x77u);
    }
}

// ---- release of a state's interface --------------------------------------------

constexpr uint32_t kScriptStates[] = {
    0x0F34ED35, 0x14D6D503, 0x1E539E71, 0x1E584D39, 0x22DDEEFA, 0x27F106EC, 0x2F690E3A, 0x34C5D3B2,
    0x3A88C8AD, 0x3A96E02E, 0x45F17FED, 0x639E4479, 0x666DAAE8, 0x744105B7, 0x785BA131, 0x8C63046D,
    0x8F2AE30F, 0x91AEB1CE, 0x9F31F884, 0xA256C13A, 0xAA455C87, 0xAE62B0B4, 0xB1200B41, 0xB4CA1B25,
    0xB4D832A6, 0xB4E64A27, 0xCD069924, 0xD45E255B, 0xD4FDEADB, 0xD78B72F1, 0xE201DC35, 0xE3D4AAE5,
    0xE61A1AEA, 0xEED492D5, 0xF1AF14AF, 0xF35763B1,
};

TEST_F(FlowStack, ReleaseMarksOnlyTheScriptStatesAndPlaysThePendingCueOnce) {
    for (uint32_t h : kScriptStates) {
        fk::g_log.clear();
        set_fw(FL_FLAGS, 0x10);
        set_fw(FL_PENDING_CUE, 1070);
        EXPECT_EQ(fk::call(0x9676C, {kFc, h}), 1u) << std::hex << h;
        EXPECT_EQ(fw(FL_FLAGS), 0x12u);
        EXPECT_EQ(fw(FL_PENDING_CUE), 0u);
        ASSERT_EQ(fk::order(), (std::vector<uint32_t>{audio_sound::PLAY_SYSTEM_SOUND})) << std::hex << h;
        EXPECT_EQ(fk::g_log[0].args[0], audio_sound::globals::BGM);
        EXPECT_EQ(fk::g_log[0].args[1], 1070u);
    }
    // Neighbours of the list's members, the interlude and the scene states.
    std::vector<uint32_t> outside = {0, 0x720A6DBA, 0x74808859, 0xF800070E, 0xF805926E, 0xF80326F2, 0xFFFFFFFF};
    for (uint32_t h : kScriptStates) outside.insert(outside.end(), {h - 1, h + 1});
    for (uint32_t h : outside) {
        if (std::find(std::begin(kScriptStates), std::end(kScriptStates), h) != std::end(kScriptStates)) continue;
        fk::g_log.clear();
        set_fw(FL_FLAGS, 0x10);
        set_fw(FL_PENDING_CUE, 1072);
        EXPECT_EQ(fk::call(0x9676C, {kFc, h}), 0u) << std::hex << h;
        EXPECT_EQ(fw(FL_FLAGS), 0x10u);
        EXPECT_EQ(fw(FL_PENDING_CUE), 1072u);
        EXPECT_TRUE(fk::g_log.empty());
    }
    // A second release only sets the bit again.
    fk::g_log.clear();
    set_fw(FL_PENDING_CUE, 1070);
    EXPECT_EQ(fk::call(0x9676C, {kFc, 0x666DAAE8}), 1u);
    set_fw(FL_FLAGS, 0);
    EXPECT_EQ(fk::call(0x9676C, {kFc, 0x666DAAE8}), 1u);
    EXPECT_EQ(fw(FL_FLAGS), 2u);
    EXPECT_EQ(fk::calls_to(audio_sound::PLAY_SYSTEM_SOUND).size(), 1u);
}

// ---- scene, song, cue -------------------------------------------------------------

TEST_F(FlowStack, LayeredSceneTestKeepsA2ToT1) {
    for (auto [id, want] : {std::pair{7u, 1u}, {20u, 1u}, {5u, 0u}, {3u, 0u}, {0u, 0u}, {0xFFFFFFF9u, 0u}}) {
        psp_write32(shell::globals::CURRENT_SCENE_ID, id);
        for (int r : {PSP_A2, PSP_A3, PSP_T0, PSP_T1}) psp_cpu.gpr[r] = 0x900 + (uint32_t)r;
        EXPECT_EQ(fk::call(0x9874C), want) << id;
        EXPECT_EQ(kit::reg(PSP_A0), id);
        EXPECT_EQ(kit::reg(PSP_A1), 20u);
        for (int r : {PSP_A2, PSP_A3, PSP_T0, PSP_T1}) EXPECT_EQ(kit::reg(r), 0x900 + (uint32_t)r);
    }
}

TEST_F(FlowStack, FocusAndSongChangeRunOnlyInLayeredScenes) {
    psp_write32(shell::globals::CURRENT_SCENE, 0x09100000);
    fk::g_answer[scenes::FOCUS_REQUEST] = 0x66;
    fk::g_answer[audio_sound::BGM_CHANGE_SONG] = 1;
    for (uint32_t id : {7u, 20u}) {
        fk::g_log.clear();
        psp_write32(shell::globals::CURRENT_SCENE_ID, id);
        EXPECT_EQ(fk::call(0x9877C, {kFc, 0xFFFF, 0x18000, 0x12345, 0x1FFFF}), 0x66u);
        const auto f = fk::calls_to(scenes::FOCUS_REQUEST);
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0].args[0], 0x09100000u);
        EXPECT_EQ(f[0].args[1], 0xFFFFFFFFu);
        EXPECT_EQ(f[0].args[2], 0xFFFF8000u);
        EXPECT_EQ(f[0].args[3], 0x2345u);
        EXPECT_EQ(f[0].args[4], 0xFFFFu);
        EXPECT_EQ(fk::call(0x987D8, {kFc, 0}), 1u); // song 0: stop
        const auto s = fk::calls_to(audio_sound::BGM_CHANGE_SONG);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].args[0], audio_sound::globals::BGM);
        EXPECT_EQ(s[0].args[1], 0u);
        EXPECT_EQ(s[0].args[2], 0u);
        fk::call(0x987D8, {kFc, 17});
        EXPECT_EQ(fk::calls_to(audio_sound::BGM_CHANGE_SONG)[1].args[1], 17u);
        EXPECT_EQ(fk::calls_to(audio_sound::BGM_CHANGE_SONG)[1].args[2], 17u);
    }
    fk::g_log.clear();
    psp_write32(shell::globals::CURRENT_SCENE_ID, 5);
    EXPECT_EQ(fk::call(0x9877C, {kFc, 1, 2, 3, 4}), 0u);
    EXPECT_EQ(fk::call(0x987D8, {kFc, 3}), 0u);
    EXPECT_TRUE(fk::g_log.empty());
}

TEST_F(FlowStack, VoiceCueIsLoadedThenKeptOverAnEarlierOne) {
    set_fw(FL_PENDING_CUE, 1070);
    fk::g_answer[audio_sound::BGM_REQUEST_BANK] = 0x4321;
    EXPECT_EQ(fk::call(0x98820, {kFc, 1072}), 0x4321u);
    EXPECT_EQ(fw(FL_PENDING_CUE), 1072u);
    const auto b = fk::calls_to(audio_sound::BGM_REQUEST_BANK);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].args[0], audio_sound::globals::BGM);
    EXPECT_EQ(b[0].args[1], 1072u);
    fk::call(0x96730, {kFc});
    EXPECT_EQ(fw(FL_PENDING_CUE), 0u);
    EXPECT_EQ(fk::calls_to(audio_sound::PLAY_SYSTEM_SOUND).at(0).args[1], 1072u);
    fk::call(0x96730, {kFc}); // nothing pending: nothing played
    EXPECT_EQ(fk::calls_to(audio_sound::PLAY_SYSTEM_SOUND).size(), 1u);
}

} // namespace
