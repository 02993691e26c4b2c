// The key-event handler with its character cue and damage object, and the
// simulated judgements of the other players.
#include "judge_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/flow_b/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/system/exports.h"

#include <deque>

using namespace jk;

namespace {

// Sends key events for a single lane object to the guest handler and checks what they leave
// behind: grade, score counts, gauges, lane block, sound, release and the judgements drawn for the
// other players. Tests plant guest memory and canned answers for the routines the handler calls,
// run it through key() or simulate(), then read back memory and the recorded calls. Order matters
// inside the handler: the simulated players are drawn first, then a state 15 object or a blocked
// lane is refused, and only after that is the lane map asked. Object state and lane byte outlive
// an event, so a test with several events must reset or expect them.
constexpr uint32_t kTo = kElement + 12;
// The object's time. Offsets passed to key() count from it, and the assist limits are compared
// with values around it.
constexpr uint32_t kWhen = 10000;

// Object fields are addressed from kTo, 12 bytes into the element: time at 4, flags at 12, kind at
// 59, state at 60, sound at 61, lane at 62. The handler takes the element and the pool gets that
// same address back, so kElement and kTo must not be swapped.
class HandlerTest : public JudgeTest {
protected:
    // Tests also call this by hand to begin a new case, because a judged event leaves a lane byte,
    // an object state, a combo and call records that would alter the next one. Values a test
    // planted itself, such as the lane answer, have to be planted again afterwards.
    void SetUp() override {
        JudgeTest::SetUp();
        // Offsets of 50 to 100 give grade 2 and of 100 to 150 grade 1: 70 earns 2, 120 earns 1 and
        // 300 earns nothing. 0 and 40 both lie within the inner pair, yet earn 4 and 3.
        kit::plant32(kPc + play_context::play_context::TIMING_BOUNDS,
                     {(uint32_t)-150, (uint32_t)-100, (uint32_t)-50, 50, 100, 150});
        // With this byte at 1 autoplay and assist hand out grade 4; tests that clear it get 3
        // instead.
        psp_write8(kPsr + play_context::play_state_record::FLOW_C_STARTED, 1);
        // Meter gains for grades 4, 3 and 2 in that order. Grade 1 has no entry and adds nothing.
        kit::plant32(kPsr + play_context::play_state_record::GAUGE_STEPS, {30, 20, 10});
        psp_write8(kPsr + play_context::play_state_record::SLOT_BYTES, 1);
        psp_write8(kPsr + play_context::play_state_record::SLOT_BYTES + 1, 1);
        g_answer[play_context::NOTE_TOTAL] = 1000;
        kit::fill(kElement, 84, 0);
        psp_write8(kElement, 1);
        kit::plant32(kTo + 4, {kWhen});
        object(0, 3);
        // Starting above zero lets gains and losses both show: 500 becomes 503 after a grade 4 and
        // 466 after a grade 1.
        for (uint32_t p = 0; p < 4; ++p) psp_write32(res(p, PR_GAUGE), 500);
    }
    // Rewrites only these four bytes, so time and flags keep their values. The default state 0
    // makes the object judgeable again, but a lane byte left by an earlier hit still blocks it.
    // State, sound and lane are signed bytes, which is why negative lanes and sounds can be
    // tested.
    void object(uint8_t kind, int8_t lane, int8_t state = 0, int8_t sound = 7) {
        psp_write8(kTo + 59, kind);
        psp_write8(kTo + 60, (uint8_t)state);
        psp_write8(kTo + 61, (uint8_t)sound);
        psp_write8(kTo + 62, (uint8_t)lane);
    }
    // Sets the lane map's answer directly, bit n for lane n, so 1 << 3 presses lane 3 whatever the
    // pad words hold.
    void lanes(uint32_t bits) { g_answer[play_lanes::MAP_BUTTONS] = bits; }
    // Sends the event y units after the object's time. A negative y wraps in the unsigned sum and
    // comes out right: -150 gives 10000 - 150 = 9850. The result is 0 when the event judged
    // nothing.
    uint32_t key(int32_t y, uint32_t p = 0) { return call(0x853BC, {kJ, kElement, kWhen + (uint32_t)y, p}); }
    int32_t state() { return (int8_t)psp_read8(kTo + 60); }
};

} // namespace

TEST_F(HandlerTest, PressedLaneIsGradedRecordedAndReleased) {
    const struct { int32_t y; uint32_t g; uint32_t count; int32_t gauge; } rows[] = {
        {0, 4, PR_GRADE4, 503}, {40, 3, PR_GRADE3, 503}, {70, 2, PR_GRADE2, 501},
    };
    for (auto row : rows) {
        SetUp();
        lanes(1u << 3);
        psp_write32(kTo + 12, 0x4000);
        EXPECT_EQ(key(row.y), row.g);
        EXPECT_EQ(state(), (int)row.g);
        // The stored grade doubles as the lane's block: a nonzero byte makes later events in this
        // lane return 0.
        EXPECT_EQ(psp_read8(kJ + JC_LANE_BYTES + 3), row.g);
        EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::LAST_JUDGEMENT), row.g);
        EXPECT_EQ(psp_read16(res(0, row.count)), 1u);
        EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::COMBO), 1u);
        EXPECT_EQ((int32_t)psp_read32(res(0, PR_GAUGE)), row.gauge);
        EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::GAUGE),
                  10 * (row.g - 1)); // 10, 20, 30 for grades 2, 3, 4
        ASSERT_EQ(count(play_context::LANE_SOUND), 1u);
        // Outside play kind 3 the object's sound number goes through unchanged and both sides get
        // 100. TwoPlayerKindPansTheSound covers the other case.
        EXPECT_EQ(calls(play_context::LANE_SOUND)[0].args[1], 7u);
        EXPECT_EQ(calls(play_context::LANE_SOUND)[0].args[2], 100u);
        EXPECT_EQ(calls(play_context::LANE_SOUND)[0].args[3], 100u);
        ASSERT_EQ(count(play_lanes::RAISE_LANE_EVENT), 1u);
        const auto& step = calls(play_lanes::RAISE_LANE_EVENT)[0].args;
        EXPECT_EQ((std::vector<uint32_t>{step[0], step[1], step[2], step[3], step[4]}),
                  (std::vector<uint32_t>{kLanes, 3, row.g, 1, 1}));
        ASSERT_EQ(count(play_scene::POOL_GIVE_ELEMENT), 1u);
        EXPECT_EQ(arg(play_scene::POOL_GIVE_ELEMENT, 0, 0), kPool);
        EXPECT_EQ(arg(play_scene::POOL_GIVE_ELEMENT, 0, 1), kElement);
        // The lane map sees the pressed word with the extra buttons and the play style.
        EXPECT_EQ(arg(play_lanes::MAP_BUTTONS, 0, 0), kLanes);
    }
    // The lane's byte blocks further key events of that lane.
    clear_calls();
    // The last row left 2 in lane 3's byte. With the object back in state 0 and the lane still
    // pressed, that byte alone can refuse an exact hit, and it does so before the lane map is
    // asked.
    object(0, 3);
    EXPECT_EQ(key(0), 0u);
    EXPECT_EQ(count(play_lanes::MAP_BUTTONS), 0u);
}

TEST_F(HandlerTest, PressWordAndStyleReachTheLaneMap) {
    kit::plant32(sys::globals::PAD_PRESSED, {0x1000});
    g_answer[play_lanes::STICK_BUTTONS] = 0x200000;
    psp_write32(kSetup + play_context::play_config_record::PLAY_STYLE, 0x1205);
    lanes(0);
    EXPECT_EQ(key(0), 0u);
    EXPECT_EQ(arg(play_lanes::STICK_BUTTONS, 0, 1), sys::globals::PAD);
    // The pressed word 0x1000 and the stick's 0x200000 must arrive merged in one argument,
    // 0x201000.
    EXPECT_EQ(arg(play_lanes::MAP_BUTTONS, 0, 1), 0x201000u);
    // Of the style word 0x1205 only the low 5 reaches the map, so the higher digits have to be cut
    // off before the call.
    EXPECT_EQ(arg(play_lanes::MAP_BUTTONS, 0, 2), 5u);
    EXPECT_EQ(count(play_scene::POOL_GIVE_ELEMENT), 0u);
    EXPECT_EQ(count(0x846E4), 0u);
}

// Grade 1 is provisional: it is counted and breaks the combo, but the element stays in play and
// the lane stays open, so a later press can still earn more. A new grade counts only when it is
// higher than the stored state.
TEST_F(HandlerTest, GradeOneKeepsTheObjectAndTakesTheGaugeTwice) {
    lanes(1u << 3);
    psp_write32(kPsr + play_context::play_state_record::COMBO, 6);
    EXPECT_EQ(key(120), 1u);
    EXPECT_EQ(state(), 1);
    EXPECT_EQ(count(play_lanes::LANE_EFFECT), 1u);
    EXPECT_EQ(arg(play_lanes::LANE_EFFECT, 0, 1), 3u);
    EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::LAST_JUDGEMENT), 1u);
    EXPECT_EQ(psp_read16(res(0, PR_GRADE1)), 1u);
    EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::COMBO), 0u);
    // Each of the two SCALED_AMOUNT calls costs 17 here, so the gauge ends at 500 - 34 = 466.
    EXPECT_EQ((int32_t)psp_read32(res(0, PR_GAUGE)), 500 - 17 - 17);
    EXPECT_EQ(count(play_draw::SCALED_AMOUNT), 2u);
    EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::GAUGE), 0u);
    EXPECT_EQ(count(play_context::LANE_SOUND) + count(play_lanes::RAISE_LANE_EVENT) + count(play_scene::POOL_GIVE_ELEMENT),
              0u);
    // Were the grade stored here as it is for 2 to 4, the exact press at the end of this test
    // would be refused.
    EXPECT_EQ(psp_read8(kJ + JC_LANE_BYTES + 3), 0u);
    // The same grade again changes nothing; a better press judges it normally.
    EXPECT_EQ(key(120), 0u);
    EXPECT_EQ(psp_read16(res(0, PR_GRADE1)), 1u);
    EXPECT_EQ(key(0), 4u);
    EXPECT_EQ(psp_read16(res(0, PR_GRADE4)), 1u);
    EXPECT_EQ(count(play_scene::POOL_GIVE_ELEMENT), 1u);
}

// Three ways to get 0 with different reach: outside the windows and with the wrong lane pressed
// the object stays open, while state 15 ends the event before the lane map is called.
TEST_F(HandlerTest, NoGradeAndStateFifteenReturnZero) {
    lanes(1u << 3);
    EXPECT_EQ(key(300), 0u);   // outside every window
    EXPECT_EQ(state(), 0);
    object(0, 3, 15);
    clear_calls();
    EXPECT_EQ(key(0), 0u);
    EXPECT_EQ(count(play_lanes::MAP_BUTTONS), 0u);
    EXPECT_EQ(state(), 15);
    // Another lane's press does not count.
    object(0, 3);
    lanes(1u << 4);
    EXPECT_EQ(key(0), 0u);
    EXPECT_EQ(count(play_scene::POOL_GIVE_ELEMENT), 0u);
}

// The lane number indexes nine bytes, 0 to 8, so 9, 100 and -1 would touch memory beside them. The
// handler must count the guard and treat such a lane as blocked, without reading a button or
// writing to the judge object.
TEST_F(HandlerTest, LaneOutsideTheNineCountsAsBlocked) {
    for (int8_t lane : {9, -1, 100}) {
        SetUp();
        object(0, lane);
        // With every lane answered as pressed, a refusal can only come from the lane number
        // itself.
        lanes(0xFFFFFFFF);
        // Play kind 2 would allow the simulated draws; the zero pointer planted next closes their
        // gate again.
        psp_write8(kPsr + play_context::play_state_record::PLAY_STATE, 2);
        kit::plant32(kPsr + play_context::play_state_record::FURTHER_OBJECT,
                     {0}); // the simulated judgements' gate stays shut
        const std::vector<uint8_t> before = kit::bytes(kJ, 56);
        EXPECT_EQ(key(-150), 0u) << (int)lane;
        EXPECT_EQ(judge_guard_count(JG_GUARD_LANE), 1u);
        EXPECT_EQ(psp_read32(kTo + 12), 0x200000u);   // step 1 still ran
        // Comparing the whole 56-byte object catches a stray write on either side of the lane
        // bytes.
        EXPECT_EQ(kit::bytes(kJ, 56), before);
        EXPECT_EQ(count(play_lanes::MAP_BUTTONS) + count(play_scene::POOL_GIVE_ELEMENT), 0u);
    }
    // Lane 8, the nearest edge, is judged and blocked as usual.
    SetUp();
    object(0, 8);
    lanes(1u << 8);
    EXPECT_EQ(key(0), 4u);
    EXPECT_EQ(psp_read8(kJ + JC_LANE_BYTES + 8), 4u);
    EXPECT_EQ(judge_guard_count(JG_GUARD_LANE), 0u);
}

// Autoplay needs no button: from offset 0 on, the handler grants the grade itself. There is no
// upper limit, since offset 500 still earns one although it lies beyond the 150 window.
TEST_F(HandlerTest, AutoplayJudgesFromTheObjectTime) {
    psp_write8(kSetup + play_context::play_config_record::CLEARED_BYTE, 1);
    // One unit early gives nothing and must leave the object untouched, as the next call judges
    // that same object.
    EXPECT_EQ(key(-1), 0u);
    EXPECT_EQ(key(0), 4u);
    EXPECT_EQ(count(play_lanes::MAP_BUTTONS), 0u);
    EXPECT_EQ(psp_read16(res(0, PR_GRADE4)), 1u);
    EXPECT_EQ(count(play_scene::POOL_GIVE_ELEMENT), 1u);
    SetUp();
    psp_write8(kSetup + play_context::play_config_record::CLEARED_BYTE, 1);
    psp_write8(kPsr + play_context::play_state_record::FLOW_C_STARTED, 0);
    EXPECT_EQ(key(500), 3u);
    SetUp();
    psp_write8(kSetup + play_context::play_config_record::CLEARED_BYTE, 1);
    // Autoplay passes over kind 2, so the player takes no damage from it.
    object(2, 3);
    EXPECT_EQ(key(500), 0u);   // damage objects never
    EXPECT_EQ(count(gfx_bundles::LAYER_TABLE_MOVE), 0u);
}

// Assist grants a grade without a press from offset 0 on, while SECTION_MODE is set. It needs the
// word at 84 to be 0 and the one at 88 to lie above 10000, as an equal value already fails.
// 0xFFFFFFFF passes, so it does not act as -1. ASSIST_ALWAYS overrides both words, as the last row
// shows.
TEST_F(HandlerTest, AssistPrejudgesAndAPressCanRaiseIt) {
    psp_write32(kPsr + play_context::play_state_record::SECTION_MODE, 1);
    psp_write32(kProgress + 88, 20000);
    lanes(0);
    const struct { uint32_t always; uint32_t p84; uint32_t p88; uint8_t grade4; int32_t y; uint32_t want; } rows[] = {
        {0, 0, 20000, 1, 0, 4}, {0, 0, 20000, 0, 0, 3}, {0, 0, 20000, 1, -1, 0}, {0, 1, 20000, 1, 0, 0},
        {0, 0, 10000, 1, 0, 0}, {0, 0, 0xFFFFFFFF, 1, 0, 4}, {1, 1, 0, 1, 0, 4},
    };
    // No SetUp() runs between rows, so object state and lane byte are reset by hand; otherwise the
    // first granted grade would block the rows after it.
    for (auto row : rows) {
        object(0, 3);
        psp_write8(kJ + JC_LANE_BYTES + 3, 0);
        psp_write8(kPsr + play_context::play_state_record::ASSIST_ALWAYS, row.always);
        kit::plant32(kProgress + 84, {row.p84, row.p88});
        psp_write8(kPsr + play_context::play_state_record::FLOW_C_STARTED, row.grade4);
        EXPECT_EQ(key(row.y), row.want) << row.always << " " << row.p84 << " " << row.p88;
    }
    // Without the mode word no assist.
    psp_write32(kPsr + play_context::play_state_record::SECTION_MODE, 0);
    object(0, 3);
    psp_write8(kJ + JC_LANE_BYTES + 3, 0);
    EXPECT_EQ(key(0), 0u);
    // An assisted 3 rises to 4 with a good press.
    psp_write32(kPsr + play_context::play_state_record::SECTION_MODE, 1);
    // With the byte cleared the assist grants 3, which leaves room for a press to raise it.
    psp_write8(kPsr + play_context::play_state_record::FLOW_C_STARTED, 0);
    kit::plant32(kProgress + 84, {0, 20000});
    lanes(1u << 3);
    // The byte is switched on inside the lane map call, after the assist has already granted 3, so
    // the press that follows grades as 4. Setting it earlier would make the assist grant 4 at once
    // and the raise would go untested. The action also writes the result register, since it
    // provides the call's answer.
    g_action[play_lanes::MAP_BUTTONS] = [] {
        psp_write8(kPsr + play_context::play_state_record::FLOW_C_STARTED, 1);
        psp_cpu.gpr[PSP_V0] = 1u << 3;
    };
    EXPECT_EQ(key(0), 4u);
    EXPECT_EQ(state(), 4);
}

// In play kind 3 each player is heard on one side only: player 1 gets 100 and 0, player 0 gets 0
// and 100. The sound number is reduced as well, and both cases fit a signed remainder by 3: 5
// gives 2, and -4 gives -1 because the remainder keeps the sign.
TEST_F(HandlerTest, TwoPlayerKindPansTheSound) {
    psp_write8(kPsr + play_context::play_state_record::PLAY_STATE, 3);
    lanes(1u << 3);
    object(0, 3, 0, 5);
    EXPECT_EQ(key(0, 1), 4u);
    EXPECT_EQ(arg(play_context::LANE_SOUND, 0, 1), 2u);
    EXPECT_EQ(arg(play_context::LANE_SOUND, 0, 2), 100u);
    EXPECT_EQ(arg(play_context::LANE_SOUND, 0, 3), 0u);
    SetUp();
    psp_write8(kPsr + play_context::play_state_record::PLAY_STATE, 3);
    lanes(1u << 3);
    object(0, 3, 0, -4);
    EXPECT_EQ(key(0, 0), 4u);
    EXPECT_EQ(arg(play_context::LANE_SOUND, 0, 1), (uint32_t)-1);
    EXPECT_EQ(arg(play_context::LANE_SOUND, 0, 2), 0u);
    EXPECT_EQ(arg(play_context::LANE_SOUND, 0, 3), 100u);
}

// A kind 1 object starts an action instead of scoring. The id comes from the player's meter and
// slot list, the duration is looked up with it, and both go to ACTION_CHOOSE. The meter is
// emptied, and play kind 1 also sends a link message.
TEST_F(HandlerTest, CharacterCueTakesTheNextActionAndEndsInStateThree) {
    kit::plant16(kSetup + play_context::play_config_record::SLOT_IDS, {12, 94, 94, 94});
    const struct { uint8_t play_kind; uint32_t position; uint32_t id; } rows[] = {
        {0, 3 * 1024 + 5, 12}, {0, 1500, 12}, {0, 500, 12}, {1, 3 * 1024, 12},
    };
    for (auto row : rows) {
        SetUp();
        // Planted again because SetUp() has just run. 94 marks an empty slot, so the search has to
        // pass over it to reach 12.
        kit::plant16(kSetup + play_context::play_config_record::SLOT_IDS, {12, 94, 94, 94});
        psp_write8(kPsr + play_context::play_state_record::PLAY_STATE, row.play_kind);
        psp_write32(kPsr + play_context::play_state_record::GAUGE + 4,
                    row.position); // player 1's position is its meter
        // In play kind 1 the low 16 bits of this word, 0x2345, replace the player number as the
        // action's fourth argument. The extra high digit shows that the cut happens.
        psp_write32(kPc + play_context::play_context::TAIL_LINK_WORD_B, 0x12345);
        psp_write8(kTo + 58, 0x66);
        kit::plant32(kCtrl + play_flow_b::play_controller_fields::MESSAGES, {0x0BEEF000});
        g_answer[play_flow_b::ACTION_DURATION] = 0x77;
        object(1, 3);
        lanes(1u << 3);
        // An exact press would be grade 4, yet the cue returns and stores 3, while LAST_JUDGEMENT
        // still receives 4.
        EXPECT_EQ(key(0, 1), 3u);
        EXPECT_EQ(state(), 3);
        // The whole meter is spent, not just one 1024 step: 3077 also drops to 0.
        EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::GAUGE + 4), 0u);
        EXPECT_EQ(arg(play_flow_b::ACTION_DURATION, 0, 0), kCtrl);
        EXPECT_EQ(arg(play_flow_b::ACTION_DURATION, 0, 2), row.id);
        const auto& a = calls(play_flow_b::ACTION_CHOOSE).at(0).args;
        EXPECT_EQ((std::vector<uint32_t>{a[0], a[1], a[2], a[3], a[4]}),
                  (std::vector<uint32_t>{kCtrl, row.id, 0x77, row.play_kind == 1 ? 0x2345u : 1u, 0x66}));
        EXPECT_EQ(count(play_aux::LINK_SEND_ALL), row.play_kind == 1 ? 1u : 0u);
        if (row.play_kind == 1) {
            EXPECT_EQ(arg(play_aux::LINK_SEND_ALL, 0, 0), 0x0BEEF000u);
            // Type 5 with a single word is the same message that SendsTypeFiveWithOneWord checks
            // for the routine at 0x81FE4.
            EXPECT_EQ(arg(play_aux::LINK_SEND_ALL, 0, 1), 5u);
            EXPECT_EQ(arg(play_aux::LINK_SEND_ALL, 0, 2), 4u);
        }
        // Special kinds pass 5 to the lane event where an ordinary object passes its grade.
        EXPECT_EQ(arg(play_lanes::RAISE_LANE_EVENT, 0, 2), 5u);
        EXPECT_EQ(count(play_scene::POOL_GIVE_ELEMENT), 1u);
        EXPECT_EQ(count(play_context::LANE_SOUND), 0u);
        EXPECT_EQ(psp_read16(res(1, PR_GRADE4)), 0u);   // nothing is scored
        EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::LAST_JUDGEMENT), 4u);
    }
    // All ids 94: id 0. The search starts at the slot before the player's.
    SetUp();
    kit::plant16(kSetup + play_context::play_config_record::SLOT_IDS, {94, 94, 94, 94});
    object(1, 3);
    lanes(1u << 3);
    psp_write32(kPsr + play_context::play_state_record::GAUGE, 4095);
    EXPECT_EQ(key(0), 3u);
    EXPECT_EQ(arg(play_flow_b::ACTION_CHOOSE, 0, 1), 0u);
    SetUp();
    kit::plant16(kSetup + play_context::play_config_record::SLOT_IDS, {11, 22, 33, 44});
    object(1, 3);
    lanes(1u << 3);
    // 3072 / 1024 = 3, and the slot before that is index 2, which holds 33. Starting at index 3
    // would give 44.
    psp_write32(kPsr + play_context::play_state_record::GAUGE, 3 * 1024);
    EXPECT_EQ(key(0), 3u);
    EXPECT_EQ(arg(play_flow_b::ACTION_CHOOSE, 0, 1), 33u);
    // A cue pressed with grade 1 changes nothing.
    SetUp();
    object(1, 3);
    lanes(1u << 3);
    EXPECT_EQ(key(120), 0u);
    EXPECT_EQ(count(play_flow_b::ACTION_CHOOSE), 0u);
}

// A hit on a kind 2 object costs a fixed amount: grade 2 by player 2 and grade 4 by player 0 both
// bring 500 down to 296. Grade 1 leaves both object and gauge alone, and a missing hit effect must
// not cancel the damage.
TEST_F(HandlerTest, DamageObjectLowersTheGauge) {
    constexpr uint32_t kEffect = 0x09170000;
    kit::fill(kEffect, 512, 0);
    psp_write16(kEffect + 124, 0x1000);
    g_answer[gfx_bundles::LAYER_TABLE_MOVE] = kEffect;
    object(2, 3);
    lanes(1u << 3);
    EXPECT_EQ(key(70, 2), 2u);
    const auto& a = calls(gfx_bundles::LAYER_TABLE_MOVE).at(0).args;
    EXPECT_EQ((std::vector<uint32_t>{a[0], a[1], a[2], a[3], a[4], a[5], a[6]}),
              (std::vector<uint32_t>{gfx_bundles::globals::LAYER_TABLE, 0, 27, 0, 22, 0, 0}));
    // The planted 0x1000 survives and 0x0A02 is added, so the flags are combined with the old
    // value and not overwritten.
    EXPECT_EQ(psp_read16(kEffect + 124), 0x1A02u);
    EXPECT_EQ(psp_read16(kEffect + 64), 78u);
    EXPECT_EQ(psp_read32(res(2, PR_GAUGE)), 296u);
    EXPECT_EQ(count(play_scene::POOL_GIVE_ELEMENT), 1u);
    EXPECT_EQ(psp_read8(kJ + JC_LANE_BYTES + 3), 2u);
    // Grade 1 does nothing to a damage object.
    SetUp();
    object(2, 3);
    lanes(1u << 3);
    EXPECT_EQ(key(120), 0u);
    EXPECT_EQ(count(gfx_bundles::LAYER_TABLE_MOVE), 0u);
    // No hit effect from the layer table: nothing written through it, the damage applies.
    SetUp();
    object(2, 3);
    lanes(1u << 3);
    EXPECT_EQ(key(0), 4u);
    // The layer table answers null here, so the handler has to count the guard and skip its writes
    // to the effect.
    EXPECT_EQ(judge_guard_count(JG_GUARD_NO_OBJECT), 1u);
    EXPECT_EQ(psp_read32(res(0, PR_GAUGE)), 296u);
    EXPECT_EQ(count(play_scene::POOL_GIVE_ELEMENT), 1u);
    // Other special kinds get only the lane step with 5 and the release.
    SetUp();
    object(7, 3);
    lanes(1u << 3);
    EXPECT_EQ(key(0), 4u);
    EXPECT_EQ(arg(play_lanes::RAISE_LANE_EVENT, 0, 2), 5u);
    EXPECT_EQ(count(gfx_bundles::LAYER_TABLE_MOVE) + count(play_flow_b::ACTION_CHOOSE), 0u);
    EXPECT_EQ(count(play_scene::POOL_GIVE_ELEMENT), 1u);
    EXPECT_EQ(psp_read32(res(0, PR_GAUGE)), 500u);
}

// ---- simulated judgements -------------------------------------------------------------------
namespace {

constexpr uint32_t kSelected = 0x09160000;

// Opens the gate for simulated judgements on top of the handler fixture. Grades depend on three
// inputs: a rate from level and maximum that picks a factor, four weights per opponent that are
// summed and scaled by it, and one random draw compared with the resulting thresholds.
class SimulatedTest : public HandlerTest {
protected:
    std::deque<uint32_t> draws;
    void SetUp() override {
        HandlerTest::SetUp();
        psp_write8(kPsr + play_context::play_state_record::PLAY_STATE, 2);
        kit::plant32(kPsr + play_context::play_state_record::FURTHER_OBJECT, {kSimRecord});
        // The gate has three parts: play kind 2, a nonzero record pointer and a nonzero word at
        // 436 of that record. Clearing one of them stops the draws.
        kit::plant32(kSimRecord + 436, {1});
        // The player count. Players 1 to 3 are simulated and player 0 is left out.
        kit::plant32(kSetup + play_context::play_config_record::LINK_WORD, {4});
        kit::fill(kSelected, 32, 0);
        level(60, 60);   // rate 100 -> factor 80
        // Puts the selected record's address at 116 of whatever structure the guest passes in,
        // which is where the maximum is then found.
        g_action[data_tables::SELECT_TABLE212] = [] { psp_write32(psp_cpu.gpr[PSP_A0] + 116, kSelected); };
        // Answers the planted draws in order and 1 once they run out. The requested range is
        // ignored, so a test may plant a draw above it.
        g_action[sys::RANDOM_RANGE] = [this] {
            psp_cpu.gpr[PSP_V0] = draws.empty() ? 1 : draws.front();
            if (!draws.empty()) draws.pop_front();
        };
        for (uint32_t p = 1; p < 4; ++p) weights(p, {5, 3, 0, -2}, 0);
    }
    // The rate is lv x 100 / maximum, so 50 of 100 and 30 of 60 both mean 50.
    void level(uint8_t lv, uint8_t maximum) {
        psp_write8(flow::globals::FLOW_LIST_DELTA, lv);
        psp_write8(kSelected + 16, maximum);
    }
    // Blocks exist for the opponents only, so p must be 1 to 3; p - 1 would wrap for player 0.
    // Weights and offset are signed halfwords.
    void weights(uint32_t p, std::initializer_list<int16_t> w, int16_t offset) {
        uint32_t at = kCtrl + play_flow_b::opponent_block::VALUES + play_flow_b::opponent_block::SIZE * (p - 1);
        for (int16_t x : w) { psp_write16(at, (uint16_t)x); at += 2; }
        psp_write16(kCtrl + play_flow_b::opponent_block::SUM + play_flow_b::opponent_block::SIZE * (p - 1),
                    (uint16_t)offset);
    }
    void simulate() { call(0x820C4, {kCtrl}); }
};

} // namespace

TEST_F(SimulatedTest, EachOtherPlayerDrawsOnceInOrder) {
    // Weights 5, 3, 0, -2 sum to 5, 8, 9, 10, since a weight below 1 after the first still adds 1.
    // Scaled by 120 percent and cut to whole numbers, 5, 8 and 9 become 6, 9 and 10.
    level(50, 100);   // rate 50 -> factor 120: thresholds 6, 9, 10
    // 11 lies above the requested range of 1 to 10. It is planted on purpose: within the range v
    // reaches only 9, which is below the last threshold, so grade 1 would never come up.
    draws = {6, 7, 11};   // v = 5 -> 4, 6 -> 3, 10 -> 1 (v < 10 fails)
    psp_write8(flow::globals::FLOW_CHOSEN_ID, 0x42);
    // Combo counts are whole words: player 1 passes 65535, player 3's long combo breaks.
    psp_write32(kPsr + play_context::play_state_record::COMBO + 8, 0xFFFF);
    psp_write32(kPsr + play_context::play_state_record::COMBO + 8 * 3, 0x10009);
    psp_write8(kPsr + play_context::play_state_record::SLOT_BYTES + 2, 1);
    simulate();
    ASSERT_EQ(count(sys::RANDOM_RANGE), 3u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(arg(sys::RANDOM_RANGE, k, 0), sys::globals::RANDOM);
        EXPECT_EQ(arg(sys::RANDOM_RANGE, k, 1), 1u);
        EXPECT_EQ(arg(sys::RANDOM_RANGE, k, 2), 10u);   // cum = 5, 8, 9, 10
    }
    EXPECT_EQ(arg(data_tables::SELECT_TABLE212, 0, 1), 0u);
    EXPECT_EQ(arg(data_tables::SELECT_TABLE212, 0, 2), 0x42u);
    EXPECT_EQ(psp_read16(res(1, PR_GRADE4)), 1u);
    EXPECT_EQ(psp_read16(res(2, PR_GRADE3)), 1u);
    EXPECT_EQ(psp_read16(res(3, PR_GRADE1)), 1u);
    EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::GAUGE + 4), 30u);
    EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::GAUGE + 8), 20u);
    EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::COMBO + 8), 0x10000u);
    EXPECT_EQ(psp_read32(res(1, PR_BEST_COMBO)), 0x10000u);
    EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::COMBO + 24), 0u);
    EXPECT_EQ(psp_read16(res(0, PR_GRADE4)) + psp_read16(res(0, PR_GRADE1)), 0u);
    // The GameDatabase itself is untouched by the selection on the copy.
    EXPECT_NE(arg(data_tables::SELECT_TABLE212, 0, 0), data_tables::globals::GAME_DATABASE);
}

TEST_F(SimulatedTest, FactorFollowsTheRate) {
    // Weights (10, 10, 10, 10): cum 10, 20, 30, 40; the first threshold is 10 x factor / 100,
    // and a draw x gives v = x - 1.
    const struct { uint8_t lv, maximum; uint32_t draw; uint32_t grade_field; } rows[] = {
        {0, 60, 13, PR_GRADE4},   // 160: thresholds 16, 32
        {30, 60, 12, PR_GRADE4},  // 120: 12
        {20, 60, 14, PR_GRADE4},  // 33 -> 140: 14
        {45, 60, 12, PR_GRADE3},  // 75 -> 100: 10
        {150, 100, 9, PR_GRADE3}, // 80: 8, 16
        {5, 0, 14, PR_GRADE4},    // maximum 0: 140
        {40, 100, 14, PR_GRADE4}, {41, 100, 14, PR_GRADE3},   // 140 | 120
        {70, 100, 12, PR_GRADE4}, {71, 100, 12, PR_GRADE3},   // 120 | 100
        {99, 100, 10, PR_GRADE4}, {100, 100, 10, PR_GRADE3},  // 100 | 80
        {1, 100, 14, PR_GRADE4}, {0, 100, 16, PR_GRADE4},     // 140, 160
    };
    // Rate 0 gives factor 160, 1 to 40 gives 140, 41 to 70 gives 120, 71 to 99 gives 100, and 100
    // or more gives 80. Draws sit right at the edges: at 40 of 100 a draw of 14 makes v = 13,
    // below 14 and so grade 4, while at 41 the threshold is 12 and the same draw earns 3. A
    // maximum of 0 must skip the division and take 140.
    for (auto row : rows) {
        SetUp();
        // Two players leave a single opponent, so the one planted draw belongs to player 1.
        kit::plant32(kSetup + play_context::play_config_record::LINK_WORD, {2});
        weights(1, {10, 10, 10, 10}, 0);
        level(row.lv, row.maximum);
        draws = {row.draw};
        simulate();
        EXPECT_EQ(psp_read16(res(1, row.grade_field)), 1u) << (int)row.lv << "/" << (int)row.maximum;
    }
    // A positive threshold offset lowers every threshold.
    SetUp();
    kit::plant32(kSetup + play_context::play_config_record::LINK_WORD, {2});
    level(45, 60);
    weights(1, {10, 10, 10, 10}, 5);
    draws = {6};   // v 5: not below 10 - 5, below 20 - 5: grade 3
    simulate();
    EXPECT_EQ(psp_read16(res(1, PR_GRADE3)), 1u);
}

TEST_F(SimulatedTest, BestComboFromTwoOn) {
    kit::plant32(kSetup + play_context::play_config_record::LINK_WORD, {2});
    level(45, 60);   // factor 100
    weights(1, {10, 0, 0, 0}, 0);   // cum 10, 11, 12, 13
    // v is 0, 0 and 12. The first two are below 10 and earn grade 4; 12 is not below the last
    // threshold, 12, so it earns grade 1 and breaks the combo.
    draws = {1, 1, 13};
    simulate();
    EXPECT_EQ(psp_read32(res(1, PR_BEST_COMBO)), 0u);   // combo 1 does not count
    simulate();
    EXPECT_EQ(psp_read32(res(1, PR_BEST_COMBO)), 2u);
    // The simulated best goes to the result record only; this separate halfword must stay 0.
    EXPECT_EQ(psp_read16(kPsr + play_context::play_state_record::BEST_COMBO16 + 2), 0u);
    simulate();   // grade 1
    EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::COMBO + 8), 0u);
    EXPECT_EQ(psp_read32(res(1, PR_BEST_COMBO)), 2u);
}

// Each of the first three rows closes one part of the gate. Counts of 0 and 1 leave nobody to
// simulate, and 9 is held to four players, hence three draws and one guard count.
TEST_F(SimulatedTest, GateAndPlayerCount) {
    const struct { uint8_t kind; uint32_t rec; uint32_t armed; uint32_t players; size_t draws_made; } rows[] = {
        {0, kSimRecord, 1, 4, 0}, {2, 0, 1, 4, 0}, {2, kSimRecord, 0, 4, 0}, {2, kSimRecord, 1, 1, 0},
        {2, kSimRecord, 1, 0, 0}, {2, kSimRecord, 1, 2, 1}, {2, kSimRecord, 1, 4, 3}, {2, kSimRecord, 1, 9, 3},
    };
    for (auto row : rows) {
        SetUp();
        psp_write8(kPsr + play_context::play_state_record::PLAY_STATE, row.kind);
        kit::plant32(kPsr + play_context::play_state_record::FURTHER_OBJECT, {row.rec});
        kit::plant32(kSimRecord + 436, {row.armed});
        kit::plant32(kSetup + play_context::play_config_record::LINK_WORD, {row.players});
        simulate();
        EXPECT_EQ(count(sys::RANDOM_RANGE), row.draws_made) << (int)row.kind << " " << row.players;
        EXPECT_EQ(judge_guard_count(JG_GUARD_PLAYERS), row.players > 4 ? 1u : 0u);
    }
}

// The draws start at the first timing bound, -150, and not one unit earlier. Bit 0x200000 in the
// object's flags records that they ran, so later events for the same object do not draw again.
TEST_F(SimulatedTest, HandlerStartsThemOncePerObject) {
    lanes(0);
    // The draws come before the lane check, so the other players are judged even when this
    // player's lane is blocked.
    psp_write8(kJ + JC_LANE_BYTES + 3, 1);   // blocked lane: still started
    EXPECT_EQ(key(-151), 0u);
    EXPECT_EQ(count(sys::RANDOM_RANGE), 0u);
    EXPECT_EQ(key(-150), 0u);
    EXPECT_EQ(count(sys::RANDOM_RANGE), 3u);
    EXPECT_EQ(psp_read32(kTo + 12), 0x200000u);
    key(-100);
    EXPECT_EQ(count(sys::RANDOM_RANGE), 3u);
    // State 15 objects of kind 0 start them too; other kinds never.
    SetUp();
    object(0, 3, 15);
    key(0);
    EXPECT_EQ(count(sys::RANDOM_RANGE), 3u);
    SetUp();
    object(1, 3);
    key(0);
    EXPECT_EQ(count(sys::RANDOM_RANGE), 0u);
}
