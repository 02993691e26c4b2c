// The goal checks over a pool of elements: the stop tests in their order,
// the banner and its layout entry, the mark and the recorded results; the
// closing arm of the verdict dispatch.
#include "controller_kit.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/params/exports.h"
#include "guest/play/scene/exports.h"

#include <cstring>

namespace {

using cc::call;

constexpr uint32_t kOv = 0x09318000;
// The pool element whose goal is checked. The element at kMarkEl is the second one, which the
// check takes from the pool for its mark.
constexpr uint32_t kEl = 0x09510000;
constexpr uint32_t kBanner = 0x09520000;
constexpr uint32_t kMarkEl = 0x09511000;
constexpr uint32_t kMarkObj = 0x09521000;
constexpr uint32_t kLayout = 0x09530000;

// Goal 0: parameter 40, id 5; goal 1: parameter -3, id 30.
void plant_goal_play(uint32_t phase, uint32_t index, uint32_t block) {
    kit::fill(kOv, OV_SIZE, 0);
    kit::plant32(kOv + OV_STATE, {cc::kPsr, cc::kSetup});
    kit::plant32(kOv + OV_POOL, {cc::sub(0)});
    kit::plant32(kOv + OV_SOURCE_A, {cc::sub(7)});
    kit::plant32(play_scene::globals::SUBOBJECT_SLOT_8, {kOv});
    kit::plant16(cc::kSetup + play_context::play_config_record::OPTION_SLOTS, {40, 5, (uint16_t)-3, 30});
    kit::plant32(cc::kPsr + PSR_PHASE, {phase});
    kit::plant32(cc::kPsr + play_context::play_state_record::LABEL_MODE, {block});
    kit::plant32(cc::kPsr + play_context::play_state_record::FRAME_ROOT, {kLayout});
    // The results get a pattern of their own so that DecidedGoal can see which of the six
    // halfwords were written.
    kit::fill(cc::kPsr + play_context::play_state_record::GOAL_RESULTS, 12, 0x77);
    kit::fill(kEl, 84, 0);
    kit::plant8(kEl, {1});
    // The element's word at offset 8 holds the address of the very function that these tests call.
    kit::plant32(kEl + 8, {0x00079B14});
    kit::plant16(kEl + GE_INDEX, {(uint16_t)index, 0});
    kit::fill(kBanner, 512, 0xDD);
    // Sizes that do not divide evenly by 32, one negative and one positive, so the rounding
    // direction of the pivot shows.
    kit::plant32(kBanner + gfx_display::display_object::RECT1_W, {(uint32_t)-1000, 999});
    // The move is made for layer 0, but the layout lookup must use the layer byte of the object it
    // returned. With 3 here, the expected table entry is 0x09543000 and not 0x09540000.
    kit::plant8(kBanner + gfx_display::display_object::LT_LAYER, {3});
    kit::plant32(gfx_bundles::globals::LAYER_TABLE, {0x09540000, 0x09541000, 0x09542000, 0x09543000});
    kit::fill(kMarkEl, 84, 0);
    cc::g_answer[play_params::GOAL_BANNER_ELEMENT] = 21;
    cc::g_answer[play_params::VERDICT_ACHIEVED_ELEMENT] = 11;
    cc::g_answer[play_params::VERDICT_FAILED_ELEMENT] = 12;
    // The banner first, then the mark's object.
    cc::g_action[gfx_bundles::LAYER_TABLE_MOVE] = [] {
        // Tells the two moves apart by the element's object word at offset 4, which is zero until
        // the check stores the banner there. The banner must therefore be stored before the move
        // for the mark is made, or both would get the same object.
        psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_T0] == 0x31 && psp_read32(kEl + 4) == 0 ? kBanner : kMarkObj;
    };
    cc::g_action[play_scene::POOL_TAKE_ELEMENT] = [] { // cleared and in use, as the pool hands it out
        kit::fill(kMarkEl, 84, 0);
        psp_write8(kMarkEl, 1);
        psp_cpu.gpr[PSP_V0] = kMarkEl;
    };
    // Writes the position through the pointer in a3, so the banner's place must end up as 200 and
    // 100.
    cc::g_action[gfx_display::LABELLED_CHILD_POSITION] = [] {
        psp_write16(psp_cpu.gpr[PSP_A3], 200);
        psp_write16(psp_cpu.gpr[PSP_A3] + 2, 100);
        psp_cpu.gpr[PSP_V0] = 1; // found, not a nested object
    };
}

TEST(PlayControllerGoals, StopsBeforeTheVerdict) {
    struct Row { const char* name; uint32_t phase; uint16_t decided; uint32_t block; };
    // Each row trips one stop test and leaves the others open. Phases 3, 4 and 5 let the check go
    // on, as the other rows and tests use them. An empty call list means that the evaluator was
    // not even asked.
    for (const Row& c : {Row{"phase 2", 2, 0, 0}, Row{"phase -1", 0xFFFFFFFF, 0, 0},
                         Row{"decided", 3, 1, 0}, Row{"blocked", 4, 0, 1}}) {
        cc::setup();
        plant_goal_play(c.phase, 0, c.block);
        // Has to come after plant_goal_play, which clears the whole element.
        kit::plant16(kEl + GE_DECIDED, {c.decided});
        call(0x00079B14, {kEl});
        EXPECT_TRUE(cc::g_seen.empty()) << c.name;
    }
}

TEST(PlayControllerGoals, UndecidedVerdicts) {
    // Verdicts 0 and 2 leave the goal open: one evaluation, no banner, and the decided word still
    // zero, so a later frame can ask again.
    for (uint32_t v : {0u, 2u}) {
        cc::setup();
        plant_goal_play(3, 1, 0);
        cc::g_answer[play_lanes::CHALLENGE_EVALUATE] = v;
        call(0x00079B14, {kEl});
        EXPECT_EQ(cc::seen_fns(), (std::vector<uint32_t>{play_lanes::CHALLENGE_EVALUATE}));
        EXPECT_EQ(cc::g_seen[0].a0, kOv);
        // Index 1 selects the second pair of option slots, and the evaluator receives its id, 30,
        // and not the parameter -3.
        EXPECT_EQ(cc::g_seen[0].a1, 30u);
        EXPECT_EQ(psp_read16(kEl + GE_DECIDED), 0u);
    }
}

TEST(PlayControllerGoals, DecidedGoal) {
    struct Row { uint32_t index, verdict; uint32_t id, anim, key, achieved; uint16_t param; };
    // Verdict 1 gives position word 0x80 and achieved 1, while the other verdicts here give 0x100
    // and 0. The layout key is 398 plus the goal index.
    const Row rows[] = {
        {0, 1, 5, 0x80, 398, 1, 40},
        {0, 0xFFFFFFFF, 5, 0x100, 398, 0, 40},
        {1, 1, 30, 0x80, 399, 1, (uint16_t)-3},
        {1, 3, 30, 0x100, 399, 0, (uint16_t)-3}, // any other verdict counts as failed
    };
    for (const Row& c : rows) {
        cc::setup();
        plant_goal_play(5, c.index, 0);
        cc::g_answer[play_lanes::CHALLENGE_EVALUATE] = c.verdict;
        call(0x00079B14, {kEl});
        EXPECT_EQ(cc::seen_fns(),
                  (std::vector<uint32_t>{play_lanes::CHALLENGE_EVALUATE, play_aux::THEME_PART0_LAYER, play_params::GOAL_BANNER_ELEMENT,
                                                         gfx_bundles::LAYER_TABLE_MOVE,
                                                         gfx_display::LABELLED_CHILD_POSITION,
                                                         play_scene::POOL_TAKE_ELEMENT,
                                                         play_aux::THEME_PART0_LAYER,
                                                         c.verdict == 1 ? play_params::VERDICT_ACHIEVED_ELEMENT : play_params::VERDICT_FAILED_ELEMENT,

                                                         gfx_bundles::LAYER_TABLE_MOVE}))
            << c.index << " " << c.verdict;
        const cc::Seen& move = cc::g_seen[3];
        // The 21 in a3 is what the banner accessor answered, and 0x31 is the priority by which the
        // move action recognises the banner.
        EXPECT_EQ((std::vector<uint32_t>{move.a0, move.a1, move.a2, move.a3, move.t0, move.t1, move.t2}),
                  (std::vector<uint32_t>{gfx_bundles::globals::LAYER_TABLE, 0, 0, 21, 0x31, 0, 0}));
        const cc::Seen& entry = cc::g_seen[4];
        EXPECT_EQ((std::vector<uint32_t>{entry.a0, entry.a1, entry.a2, entry.a3, entry.t0}),
                  (std::vector<uint32_t>{0x09543000, kLayout, c.key, kBanner + gfx_display::display_object::PLACE, 0}));
        EXPECT_EQ(psp_read32(kBanner + gfx_display::display_object::POS), c.anim);
        // -1000 / 32 is -31.25 and becomes -31. An arithmetic shift would give -32.
        EXPECT_EQ((int16_t)psp_read16(kBanner + gfx_display::display_object::PIVOT), -31); // toward zero
        EXPECT_EQ((int16_t)psp_read16(kBanner + gfx_display::display_object::PIVOT + 2), 31);
        EXPECT_EQ(psp_read16(kBanner + gfx_display::display_object::PLACE), 200u);
        EXPECT_EQ(psp_read16(kBanner + gfx_display::display_object::PLACE + 2), 100u);
        EXPECT_EQ(psp_read16(kBanner + gfx_display::display_object::FLAGS), 1u);
        EXPECT_EQ(psp_read16(kBanner + gfx_display::display_object::VALUE), 0x3Fu);
        EXPECT_EQ(psp_read16(kEl + GE_DECIDED), 1u);
        EXPECT_EQ(psp_read32(kEl + 4), kBanner);
        EXPECT_EQ((int16_t)psp_read16(kMarkEl + 14), (int16_t)c.id);
        // The mark keeps the verdict as it came, for example 3 or -1, while the results record
        // stores just 0 or 1.
        EXPECT_EQ((int16_t)psp_read16(kMarkEl + 16), (int16_t)c.verdict);
        // The record is three pairs of halfwords: parameters at 0, ids at 4 and achieved flags at
        // 8, each indexed by goal. Goal 1 thus writes offsets 2, 6 and 10, and the halfwords of
        // goal 0 must keep 0x7777.
        std::vector<uint8_t> want(12, 0x77);
        auto put16 = [&](uint32_t off, uint16_t v) { std::memcpy(&want[off], &v, 2); };
        put16(2 * c.index, c.param);
        put16(4 + 2 * c.index, (uint16_t)c.id);
        put16(8 + 2 * c.index, (uint16_t)c.achieved);
        EXPECT_EQ(kit::bytes(cc::kPsr + play_context::play_state_record::GOAL_RESULTS, 12), want);
        // Decided once: the next frame asks nothing.
        cc::g_seen.clear();
        call(0x00079B14, {kEl});
        EXPECT_TRUE(cc::g_seen.empty());
    }
}

// No banner object: decided, but no mark and no results.
TEST(PlayControllerGoals, BannerWithoutObject) {
    cc::setup();
    plant_goal_play(3, 0, 0);
    cc::g_answer[play_lanes::CHALLENGE_EVALUATE] = 1;
    // Replaces the action installed by plant_goal_play, so it has to be set after that call.
    cc::g_action[gfx_bundles::LAYER_TABLE_MOVE] = [] { psp_cpu.gpr[PSP_V0] = 0; };
    call(0x00079B14, {kEl});
    EXPECT_EQ(cc::seen_fns(),
              (std::vector<uint32_t>{play_lanes::CHALLENGE_EVALUATE, play_aux::THEME_PART0_LAYER, play_params::GOAL_BANNER_ELEMENT,
                                                     gfx_bundles::LAYER_TABLE_MOVE}));
    // The decided word is set although nothing could be shown, so the goal is not evaluated again
    // in the next frame.
    EXPECT_EQ(psp_read16(kEl + GE_DECIDED), 1u);
    EXPECT_EQ(kit::bytes(cc::kPsr + play_context::play_state_record::GOAL_RESULTS, 12), std::vector<uint8_t>(12, 0x77));
}

// The arm closes the dispatch's frame and returns to the dispatch's caller
// (here the host, whose return address the frame's first word holds).
TEST(PlayControllerGoals, DispatchArm) {
    for (uint32_t flag : {0u, 1u}) {
        cc::setup();
        cc::g_answer[play_lanes::SCORE_GOAL_EVALUATE] = 0xFFFFFFFF;
        psp_cpu.gpr[PSP_SP] -= 16;
        // The arm is entered in the middle of the dispatch, so the test builds the 16-byte frame
        // that it expects to close.
        kit::plant32(psp_cpu.gpr[PSP_SP], {0});
        // A leftover value in v0, so that the zero expected for flag 1 must have been set by the
        // arm itself.
        psp_cpu.gpr[PSP_V0] = 0x1234;
        // The id comes first and the overlay second. The evaluator expects them the other way
        // round, so the arm has to swap them, as the checks of a0 and a1 below show. A non-zero
        // flag returns 0 without evaluating.
        const uint32_t v0 = kit::call(0x00079780, {33, kOv, flag});
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
        EXPECT_EQ(psp_cpu.unwind, 0u);
        EXPECT_EQ(v0, flag == 0 ? 0xFFFFFFFFu : 0u);
        if (flag == 0) {
            ASSERT_EQ(cc::g_seen.size(), 1u);
            EXPECT_EQ(cc::g_seen[0].a0, kOv);
            EXPECT_EQ(cc::g_seen[0].a1, 33u);
        } else {
            EXPECT_TRUE(cc::g_seen.empty());
        }
    }
}

} // namespace
