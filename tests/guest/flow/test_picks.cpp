// The pick maps through their module jump tables (planted as the module
// lays them out: the arms in address order) and the sound-cue wrappers.
#include "flow_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"

namespace {

using fk::kFc;

// One run of numbers: `head` maps id 1 to `first_value`, id 2 to the next value, up to `size`.
// Arms stand 8 bytes apart from `first_arm`. A zero `table` means no jump table has to be planted,
// as in the last row.
struct Group {
    uint32_t head, table, first_arm, first_value, size;
};
constexpr Group kGroups[] = {
    {0x97E00, 0xEF090, 0x97E44, 1, 18},  {0x97EFC, 0xEF0D8, 0x97F40, 19, 8},
    {0x97FA8, 0xEF0F8, 0x97FEC, 27, 10}, {0x98064, 0xEF120, 0x980A8, 37, 12},
    {0x98130, 0xEF150, 0x98174, 49, 13}, {0x98204, 0xEF188, 0x98248, 62, 11},
    {0x982C8, 0xEF1B8, 0x9830C, 73, 9},  {0x9837C, 0, 0, 82, 5},
};

class FlowPicks : public ::testing::Test {
protected:
    void SetUp() override {
        fk::setup();
        // Entry k holds the arm for id k + 1. In the first group id 3 uses entry 2 at 0xEF098,
        // which holds 0x97E54, and must come out as 3.
        for (const Group& g : kGroups)
            for (uint32_t k = 0; g.table && k < g.size; ++k) psp_write32(g.table + 4 * k, g.first_arm + 8 * k);
    }
};

TEST_F(FlowPicks, EveryGroupMapsItsNumbersAndNothingElse) {
    for (const Group& g : kGroups) {
        // Ids just outside the group give 94, the value after the last arm's 93. 0x10001 must act
        // as id 1, because just the low half of the id counts.
        std::vector<std::pair<uint32_t, uint32_t>> ids = {{0, 94}, {0xFFFF, 94}, {g.size + 1, 94}, {0x10001, g.first_value}};
        for (uint32_t k = 1; k <= g.size; ++k) ids.push_back({k, g.first_value + k - 1});
        for (auto [id, want] : ids) {
            // The number is cut to its low half too, then reduced to 0 or 1: 0x10000 picks 0 and
            // 0xFFFF picks 1.
            for (auto [number, pick] : {std::pair{0u, 0u}, {1u, 1u}, {0x10000u, 0u}, {0xFFFFu, 1u}}) {
                fk::g_log.clear();
                fk::call(g.head, {kFc, number, id});
                ASSERT_EQ(fk::order(), (std::vector<uint32_t>{data_progress::SET_SELECTION_PAIR})) << std::hex << g.head << " " << id;
                const fk::Call& c = fk::g_log[0];
                EXPECT_EQ(c.args[0], data_progress::globals::PROGRESS_MODEL);
                EXPECT_EQ(c.args[1], pick) << std::hex << g.head << " " << number;
                EXPECT_EQ(c.args[2], want) << std::hex << g.head << " " << id;
                EXPECT_EQ(c.args[3], 0u);
                EXPECT_EQ(c.sp, kit::kStackTop - 16); // in the head's frame
            }
        }
    }
}

// Group 8 has arms and a tail but no head; its arms run like the others.
TEST_F(FlowPicks, HeadlessGroupArmsStoreTheirValues) {
    for (uint32_t k = 0; k < 7; ++k) {
        fk::g_log.clear();
        uint32_t* r = psp_cpu.gpr;
        // With no head to open the frame, the test lowers the stack pointer by 16 itself and puts
        // the pick in A2. The shared tail must give the 16 bytes back.
        r[PSP_SP] = kit::kStackTop - 16;
        psp_write32(r[PSP_SP], 0);
        r[PSP_A2] = 1;
        kit::call(0x98460 + 8 * k);
        EXPECT_EQ(r[PSP_SP], kit::kStackTop);
        ASSERT_EQ(fk::g_log.size(), 1u);
        EXPECT_EQ(fk::g_log[0].args[1], 1u);
        EXPECT_EQ(fk::g_log[0].args[2], 87 + k);
    }
}

TEST_F(FlowPicks, CueWrappersPlayTheirIdsAndPassV0On) {
    const std::pair<uint32_t, uint32_t> cues[] = {
        {0x985C0, 1001}, {0x985E4, 1163}, {0x9862C, 1002}, {0x98650, 1013}, {0x98674, 1003},
        {0x98698, 1004}, {0x986BC, 1005}, {0x986E0, 1006}, {0x98704, 1008},
    };
    for (auto [fn, id] : cues) {
        fk::g_log.clear();
        // The answer differs for each id, so a wrapper that returned a fixed or stale V0 would
        // show.
        fk::g_answer[audio_sound::PLAY_SYSTEM_SOUND] = 0x700 + id;
        EXPECT_EQ(fk::call(fn, {1, 2, 3, 4}), 0x700 + id) << std::hex << fn;
        ASSERT_EQ(fk::g_log.size(), 1u);
        EXPECT_EQ(fk::g_log[0].args[0], audio_sound::globals::BGM);
        EXPECT_EQ(fk::g_log[0].args[1], id) << std::hex << fn;
    }
}

} // namespace
