// Number counters: builds (settled and armed, digit tags, instance
// numbers), the counting sequences with their tick cadence and redraws,
// change, set, finish, start, the settled tests, and the refused calls.
#include "page_kit.h"
#include "guest/ui/layers/exports.h"

using namespace win;

namespace {

// Stands for the name handed to the digit nodes. The tests compare the address alone and plant no
// string here.
constexpr uint32_t kName = 0x08890000;
constexpr uint32_t kAnchor = 0x08870000;

// Drives the number counters of a bound menu page through their guest entry points: 0x41568
// builds, 0x418AC starts, 0x418F8 changes, 0x41810 sets, 0x41868 finishes, and 0x419F0 and 0x41A38
// ask whether one or all are settled. An armed build leaves state 1, a start or change moves it to
// 2, and reaching the target gives 3. Time passes only through count_frame, which needs the page's
// counting flag and steps each counter in state 2. Redraws are seen as animation restarts in the
// log, one for each digit.
class Counters : public ::testing::Test {
protected:
    void SetUp() override {
        setup();
        make_page(0xFFFF, plant_node(30));
    }
    // build: tags of digits 0..5 (digit 0 on the stack), base, armed.
    uint32_t build(uint32_t i, uint32_t value, std::array<int32_t, 6> tags, uint32_t base, uint32_t armed) {
        // The first eight arguments go in registers and the other four on the stack, so sp is
        // lowered for the call and put back afterwards. The tags run backwards, digit 5 first,
        // which leaves digit 0 as the first stack word.
        const uint32_t sp = psp_cpu.gpr[PSP_SP] - 0x20;
        psp_cpu.gpr[PSP_SP] = sp;
        kit::plant32(sp, {(uint32_t)tags[0], kName, base, armed});
        const uint32_t v0 = call(0x41568, {kPage, i, value, (uint32_t)tags[5], (uint32_t)tags[4],
                                           (uint32_t)tags[3], (uint32_t)tags[2], (uint32_t)tags[1]});
        psp_cpu.gpr[PSP_SP] = sp + 0x20;
        return v0;
    }
    // The digits the last redraw of a counter started, units first.
    std::vector<uint32_t> last_digits(size_t n) {
        const auto anim = calls_to(ui_layers::RESTART_CURRENT_ANIMATION);
        std::vector<uint32_t> out;
        for (size_t k = anim.size() - n; k < anim.size(); ++k) out.push_back(anim[k].args[1]);
        return out;
    }
    uint32_t state(uint32_t i) { return w32(counter_at(i) + NC_STATE); }
    int32_t shown(uint32_t i) { return (int32_t)w32(counter_at(i) + NC_SHOWN); }
};

TEST_F(Counters, SettledBuildClampsAndShowsZeros) {
    const uint32_t k = counter_at(2);
    kit::Untouched rec(k, COUNTER_SIZE, {}, 4);
    EXPECT_EQ(build(2, (uint32_t)-5, {1, 2, -1, -1, -1, -1}, 0, 0), k + NC_DIGITS);
    // Two digits were asked for, so the node words of digits 2 to 5 must stay unwritten.
    rec.expect_only({{0, NC_DIGITS + 4 * 2}, {NC_DIGIT_COUNT, 3}}); // the nodes of two digits
    EXPECT_EQ(state(2), 3u);
    EXPECT_EQ(w32(k + NC_TARGET), 0u);
    EXPECT_EQ(shown(2), 0);
    EXPECT_EQ(w32(k + NC_STEP), 0u);
    EXPECT_EQ(psp_read8(k + NC_DIGIT_COUNT), 2u);
    EXPECT_EQ(psp_read8(k + NC_INTERVAL), 2u);
    EXPECT_EQ(psp_read8(k + NC_FRAMES), 0u);
    EXPECT_EQ(w32(k + NC_ANCHOR), w32(kLayer + ui_layers::ui_layer::CURRENT));
    // A settled build does not put the page into counting; an armed one does.
    EXPECT_EQ(w32(kPage + MP_COUNTING), 0u);
    // Zero is drawn on both digits: leading zeros are not hidden.
    EXPECT_EQ(last_digits(2), (std::vector<uint32_t>{0, 0}));
}

TEST_F(Counters, DigitTagsEndAtTheFirstNegativeAboveDigitZero) {
    // The tag -1 at digit 1 ends the list, so the valid tags after it are ignored. Base 7 gives
    // digit 0 the instance number 100 * 7 + 0 = 700.
    build(0, 5, {3, -1, 4, 4, 4, 4}, 7, 0);
    auto made = calls_to(ui_layers::CREATE_ATTACHED);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].args[0], kManager);
    EXPECT_EQ(made[0].args[1], 3u);
    EXPECT_EQ(made[0].args[2], kName);
    EXPECT_EQ(made[0].args[3], 700u);
    EXPECT_EQ(psp_read8(counter_at(0) + NC_DIGIT_COUNT), 1u);
    // Digit 0 is built whatever its tag.
    g_log.clear();
    build(1, 5, {-3, -1, 0, 0, 0, 0}, 1, 0);
    ASSERT_EQ(count(ui_layers::CREATE_ATTACHED), 1u);
    EXPECT_EQ(calls_to(ui_layers::CREATE_ATTACHED)[0].args[1], 0xFFFFFFFDu);
    // Six tags: each digit its own tag, instances 100B + k.
    g_log.clear();
    const uint32_t k = counter_at(19);
    // The last tag, 0x1000F, must arrive as 15: just its low 16 bits count.
    EXPECT_EQ(build(19, 5, {10, 11, 12, 13, 14, 0x1000F}, 12, 0), k + NC_DIGITS);
    made = calls_to(ui_layers::CREATE_ATTACHED);
    ASSERT_EQ(made.size(), 6u);
    for (uint32_t d = 0; d < 6; ++d) {
        EXPECT_EQ(made[d].args[1], 10 + d);
        // The nodes are handed out in order and the two builds above took one each, hence d + 2.
        EXPECT_EQ(made[d].args[3], 1200 + d);
        EXPECT_EQ(w32(k + NC_DIGITS + 4 * d), kNodes + 0x40 * (d + 2));
    }
    EXPECT_EQ(psp_read8(k + NC_DIGIT_COUNT), 6u);
}

TEST_F(Counters, CountsUpThenDownWithTicksAndRedraws) {
    build(5, 1234, {0, 1, 2, 3, -1, -1}, 0, 1);
    EXPECT_EQ(state(5), 1u);
    EXPECT_EQ(shown(5), 0);
    // The distance 1234 gives a step of 200; further down, distances of 234 and 40 give 20 and 2.
    EXPECT_EQ(w32(counter_at(5) + NC_STEP), 200u);
    EXPECT_EQ(w32(kPage + MP_COUNTING), 1u);
    EXPECT_EQ(last_digits(4), (std::vector<uint32_t>{0, 0, 0, 0}));
    call(0x418AC, {kPage, 5, 3});
    EXPECT_EQ(state(5), 2u);
    // Ticks on every third frame: 200, 400, ..., 1200, then 1234 settled.
    std::vector<int32_t> values;
    std::vector<int> tick_frames;
    // Seven steps of three frames each. Six of them reach 1200; the seventh would pass 1234, so
    // the value is cut to the target and the counter settles.
    for (int frame = 1; frame <= 21; ++frame) {
        g_log.clear();
        if (count_frame(kPage)) tick_frames.push_back(frame);
        if (frame % 3 == 0) {
            values.push_back(shown(5));
            EXPECT_EQ(count(ui_layers::RESTART_CURRENT_ANIMATION), 4u);
        } else {
            EXPECT_EQ(count(ui_layers::RESTART_CURRENT_ANIMATION), 0u) << frame;
        }
    }
    EXPECT_EQ(values, (std::vector<int32_t>{200, 400, 600, 800, 1000, 1200, 1234}));
    EXPECT_EQ(last_digits(4), (std::vector<uint32_t>{4, 3, 2, 1}));
    EXPECT_EQ(state(5), 3u);
    // The first counted frame plays the sound and loads the wait with 5, so five silent frames lie
    // between two ticks.
    EXPECT_EQ(tick_frames, (std::vector<int>{1, 7, 13, 19}));
    // Down to 1000: distance 234, step -20, restarted at the shown value.
    call(0x418F8, {kPage, 5, 1000});
    EXPECT_EQ(state(5), 2u);
    EXPECT_EQ((int32_t)w32(counter_at(5) + NC_STEP), -20);
    EXPECT_EQ(psp_read8(counter_at(5) + NC_INTERVAL), 3u);
    // After frame 21 the wait stood at 3. The change clears it, so the new count is heard from its
    // first frame.
    EXPECT_EQ(h16(kPage + MP_TICK), 0u);
    EXPECT_EQ(shown(5), 1234);
    values.clear();
    tick_frames.clear();
    // Twelve steps of three frames: eleven lead from 1234 to 1014, and the twelfth, which would
    // give 994, stops at 1000.
    for (int frame = 1; frame <= 36; ++frame) {
        if (count_frame(kPage)) tick_frames.push_back(frame);
        if (frame % 3 == 0) values.push_back(shown(5));
    }
    EXPECT_EQ(values.front(), 1214);
    EXPECT_EQ(values[10], 1014);
    EXPECT_EQ(values.back(), 1000);
    EXPECT_EQ(state(5), 3u);
    EXPECT_EQ(last_digits(4), (std::vector<uint32_t>{0, 0, 0, 1}));
    EXPECT_EQ(tick_frames.front(), 1);
    EXPECT_EQ(tick_frames[1], 7);
}

TEST_F(Counters, ArmedZeroSettlesAtItsFirstTick) {
    build(0, 0, {0, -1, -1, -1, -1, -1}, 0, 1);
    EXPECT_EQ(w32(counter_at(0) + NC_STEP), 0u);
    kit::Untouched rec(counter_at(0), COUNTER_SIZE, {{0, NC_INTERVAL}}, 4);
    // The upper bits of the argument must be dropped: 0x101 is taken as 1, so the first frame
    // already makes a step.
    call(0x418AC, {kPage, 0, 0x101}); // the low byte: interval 1
    rec.expect_only({{NC_STATE, 4}, {NC_INTERVAL, 1}, {NC_FRAMES, 1}});
    EXPECT_EQ(psp_read8(counter_at(0) + NC_INTERVAL), 1u);
    count_frame(kPage);
    // With step 0 and target 0 neither direction has any way left to go, so the first step settles
    // the counter.
    EXPECT_EQ(state(0), 3u);
    EXPECT_EQ(shown(0), 0);
}

TEST_F(Counters, ChangeToTheShownValueDoesNothing) {
    build(3, 40, {0, -1, -1, -1, -1, -1}, 0, 0);
    // A wait other than 0 shows that the refused change does not restart the tick either, as a
    // real change would.
    psp_write16(kPage + MP_TICK, 4);
    const auto before = kit::bytes(kPage, MP_SIZE);
    g_log.clear();
    call(0x418F8, {kPage, 3, 40});
    // A settled counter is finished first (a redraw); nothing else changes.
    EXPECT_EQ(kit::bytes(kPage, MP_SIZE), before);
    // The counter has one digit, so one redraw is one restart.
    EXPECT_EQ(count(ui_layers::RESTART_CURRENT_ANIMATION), 1u);
    const uint32_t k3 = MP_COUNTERS + COUNTER_SIZE * 3;
    kit::Untouched page(kPage, MP_SIZE, {{MP_MANAGER, 4}, {k3, COUNTER_SIZE}});
    call(0x418F8, {kPage, 3, (uint32_t)-1}); // clamped to 0: counts down
    page.expect_only({{MP_COUNTING, 4}, {MP_TICK, 2}, {k3, COUNTER_SIZE}});
    EXPECT_EQ(state(3), 2u);
    // From 40 down to 0 the step is 2, with the sign of the direction.
    EXPECT_EQ((int32_t)w32(counter_at(3) + NC_STEP), -2);
    EXPECT_EQ(w32(counter_at(3) + NC_TARGET), 0u);
}

TEST_F(Counters, StartAndTheSettledTestsWhileThePageIsNotCounting) {
    build(1, 300, {0, -1, -1, -1, -1, -1}, 0, 1);
    // The armed build has put the page into counting, so a counter that has not started yet holds
    // back both answers.
    EXPECT_EQ(call(0x419F0, {kPage, 1}), 0u);
    EXPECT_EQ(call(0x41A38, {kPage}), 0u);
    // Binding again takes the page out of counting. The start is then ignored, and both tests
    // answer 1 although the counter is still armed.
    call(0x41068, {kPage, kManager});
    call(0x418AC, {kPage, 1, 3});
    EXPECT_EQ(state(1), 1u);
    EXPECT_EQ(call(0x419F0, {kPage, 1}), 1u);
    EXPECT_EQ(call(0x41A38, {kPage}), 1u);
}

TEST_F(Counters, AllSettledLooksAtEveryCounter) {
    // Without this flag the answer would be 1 before a single counter was looked at.
    psp_write32(kPage + MP_COUNTING, 1);
    for (uint32_t i = 0; i < COUNTERS; ++i) psp_write32(counter_at(i) + NC_STATE, NC_SETTLED);
    // An unbuilt counter in the middle must not hold back the page.
    psp_write32(counter_at(7) + NC_STATE, NC_UNBUILT);
    EXPECT_EQ(call(0x41A38, {kPage}), 1u);
    for (uint32_t s : {NC_ARMED, NC_COUNTING}) {
        // Counter 19 is the last one, so a search that stopped early would miss it.
        psp_write32(counter_at(19) + NC_STATE, s);
        EXPECT_EQ(call(0x41A38, {kPage}), 0u) << s;
    }
    // A state outside the known ones passes here, since armed and counting are what block. The
    // test of a single counter is stricter and asks for state 3 itself.
    psp_write32(counter_at(19) + NC_STATE, 4);
    EXPECT_EQ(call(0x41A38, {kPage}), 1u);
    EXPECT_EQ(call(0x419F0, {kPage, 7}), 0u); // only state 3 is settled
    EXPECT_EQ(call(0x419F0, {kPage, 0}), 1u);
}

TEST_F(Counters, SetAndFinishStopACount) {
    build(2, 5000, {0, 1, 2, 3, -1, -1}, 0, 1);
    // Interval 1 makes every frame a step, and it stays in force for the change to 4000 below.
    call(0x418AC, {kPage, 2, 1});
    count_frame(kPage);
    EXPECT_EQ(shown(2), 200);
    call(0x41810, {kPage, 2, 77});
    EXPECT_EQ(state(2), 3u);
    EXPECT_EQ(shown(2), 77);
    EXPECT_EQ(w32(counter_at(2) + NC_TARGET), 77u);
    // Setting a value leaves the old step in place; state 3 is what stops the count.
    EXPECT_EQ(w32(counter_at(2) + NC_STEP), 200u);
    EXPECT_EQ(last_digits(4), (std::vector<uint32_t>{7, 7, 0, 0}));
    count_frame(kPage);
    EXPECT_EQ(shown(2), 77);
    call(0x418F8, {kPage, 2, 4000});
    count_frame(kPage);
    // The change counts on from the value shown: 77 + 200 = 277.
    EXPECT_EQ(shown(2), 277);
    call(0x41868, {kPage, 2});
    EXPECT_EQ(state(2), 3u);
    // Finishing jumps to the target of the running count, not to the value it had reached.
    EXPECT_EQ(shown(2), 4000);
    EXPECT_EQ(last_digits(4), (std::vector<uint32_t>{0, 0, 0, 4}));
    call(0x41810, {kPage, 2, (uint32_t)-9});
    EXPECT_EQ(shown(2), 0);
}

TEST_F(Counters, NeverBuiltCountersChangeButRedrawNothing) {
    call(0x41810, {kPage, 6, 12});
    EXPECT_EQ(shown(6), 12);
    EXPECT_EQ(state(6), 3u);
    call(0x41868, {kPage, 8});
    EXPECT_EQ(state(8), 3u);
    call(0x418F8, {kPage, 9, 30});
    EXPECT_EQ(state(9), 2u);
    for (int frame = 0; frame < 5; ++frame) count_frame(kPage); // the constructor's interval 5
    EXPECT_EQ(shown(9), 2);
    EXPECT_TRUE(g_log.empty());
    // One for each redraw tried without digits: the set, the finish, and the single step of
    // counter 9.
    EXPECT_EQ(ui_windows_guard_count(MW_GUARD_UNBUILT), 3u);
}

TEST_F(Counters, NumbersOutsideZeroToNineteenAndPagesWithoutAManager) {
    // The compared range goes 0x100 bytes past the page, so a write through a number that is too
    // large would show there too.
    const auto before = kit::bytes(kPage, MP_SIZE + 0x100);
    EXPECT_EQ(build(20, 5, {0, -1, -1, -1, -1, -1}, 0, 1), 0u);
    call(0x41810, {kPage, 0xFFFF, 5});
    call(0x41868, {kPage, 20});
    call(0x418AC, {kPage, 20, 3});
    call(0x418F8, {kPage, 20, 9});
    // The page is not counting, so the answer is 1 whatever the number.
    EXPECT_EQ(call(0x419F0, {kPage, 20}), 1u);
    EXPECT_EQ(kit::bytes(kPage, MP_SIZE + 0x100), before);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(ui_windows_guard_count(MW_GUARD_COUNTER), 5u); // settled answers before it looks
    // Counter 19 is the last one built.
    build(19, 5, {0, -1, -1, -1, -1, -1}, 0, 0);
    EXPECT_EQ(shown(19), 5);
    psp_write32(kPage + MP_MANAGER, 0);
    g_log.clear();
    const uint32_t k = counter_at(4);
    // Without a manager the build still returns the address of the digit words, but creates no
    // nodes and leaves the counter and the counting flag as they were.
    EXPECT_EQ(build(4, 5, {0, -1, -1, -1, -1, -1}, 0, 1), k + NC_DIGITS);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(state(4), 0u);
    EXPECT_EQ(w32(kPage + MP_COUNTING), 0u);
}

} // namespace
