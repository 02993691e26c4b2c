// The play context's accessors.
#include "context_kit.h"
#include "guest/play/aux/exports.h"

namespace {

using namespace ck;

// The head is the first 200 bytes of the context and the clear must stop there. Filling all 1832
// bytes with 0xA5 first makes both sides visible: bytes 0 to 199 turn to zero and the remaining
// 1632 keep the pattern.
TEST(PlayContextRecord, HeadClearLeavesTheOtherRegions) {
    setup();
    kit::fill(kPc, PLAY_CONTEXT_SIZE, 0xA5);
    call(0x0006FA24);
    EXPECT_EQ(kit::bytes(kPc, 200u), std::vector<uint8_t>(200u, 0));
    EXPECT_EQ(kit::bytes(kPc + PC_CONFIG, 1832u - 200u),
              std::vector<uint8_t>(PLAY_CONTEXT_SIZE - PC_HEAD_SIZE, 0xA5));
    EXPECT_EQ(memset_calls(), 1u);
}

TEST(PlayContextRecord, FlagBitZeroClearedOthersKept) {
    // The call only masks off bit 0. 0xFF becomes 0xFE, 0x01 becomes 0x00, and 0x06, whose bit 0
    // is already clear, comes back unchanged.
    const std::pair<uint8_t, uint8_t> cases[] = {{0xFF, 0xFE}, {0x01, 0x00}, {0x06, 0x06}};
    for (auto [before, after] : cases) {
        setup();
        kit::plant8(kPc, {before});
        const kit::Untouched pc(kPc, PLAY_CONTEXT_SIZE, {{PC_FLAGS, 1}});
        call(0x0006FA60);
        EXPECT_EQ(psp_read8(kPc), after);
        EXPECT_TRUE(pc.only({{PC_FLAGS, 1}}));
    }
}

TEST(PlayContextRecord, ChartAddressStoredAndTimelineFlagsCleared) {
    setup();
    const kit::Untouched pc(kPc, PLAY_CONTEXT_SIZE);
    const kit::Untouched tl(kTl, CHART_TIMELINE_SIZE);
    call(0x0006FA7C, {kTl, kChart});
    EXPECT_EQ(pcw(PC_CHART), kChart);
    // These three words may hold leftovers from an earlier chart, so storing a chart address also
    // zeroes them. The rest of the timeline is left alone.
    for (uint32_t off : {CT_SECTION_APPLIED, CT_SECTION_END_ARMED, CT_PARTNER_PENDING}) EXPECT_EQ(w(kTl + off), 0u);
    EXPECT_TRUE(pc.only({{PC_CHART, 4}}));
    EXPECT_TRUE(tl.only({{CT_SECTION_APPLIED, 4}, {CT_SECTION_END_ARMED, 4}, {CT_PARTNER_PENDING, 4}}));
    EXPECT_EQ(call(0x0006FA98), kChart);
}

TEST(PlayContextRecord, TempoLowHalfSignExtended) {
    // Only the low halfword of the tempo word counts, read as signed. 0x00012345 loses its upper
    // half and gives 0x2345, while 0xFF38 is 65336 - 65536 = -200.
    const std::pair<uint32_t, uint32_t> cases[] = {{0x00012345, 0x2345}, {0x0000FF38, (uint32_t)-200}};
    for (auto [tempo, want] : cases) {
        setup();
        kit::plant32(kPc + PC_TEMPO, {tempo});
        EXPECT_EQ(call(0x0006FF74), want);
    }
}

TEST(PlayContextRecord, LaneSlotMapsOnlyInModeThreeOutsideThreeLanePlay) {
    struct Case {
        uint8_t mode, state;
        uint32_t want;
        size_t row_calls;
    };
    // The row lookup runs only in mode 3 with a play state other than 3; otherwise the lane itself
    // is the result. The lane is passed as 0x10005, so 5 also shows that just its low halfword is
    // used.
    const Case cases[] = {{0, 0, 5, 0}, {2, 0, 5, 0}, {3, 3, 5, 0}, {3, 0, 105, 1}, {3, 1, 105, 1}};
    for (const Case& c : cases) {
        setup();
        kit::plant8(kPc + PC_CONFIG + PCR_MODE, {c.mode});
        kit::plant8(kPsr + PSR_PLAY_STATE, {c.state});
        EXPECT_EQ(call(0x0006FF8C, {0xDEAD, 0x10005, 777}), c.want) << (int)c.mode << " " << (int)c.state;
        ASSERT_EQ(calls(play_aux::LANE_MAP_LOOKUP).size(), c.row_calls);
        if (c.row_calls == 1) {
            const kit::FakeCall& k = calls(play_aux::LANE_MAP_LOOKUP)[0];
            EXPECT_EQ(k.args[0], kRows);
            EXPECT_EQ(k.args[1], 5u);
            EXPECT_EQ(k.args[2], 777u);
            EXPECT_EQ(k.args[3], 0u);
        }
    }
}

TEST(PlayContextRecord, NegativeLaneIsSignExtended) {
    setup();
    EXPECT_EQ(call(0x0006FF8C, {0, 0xFFFF, 0}), 0xFFFFFFFFu);
}

} // namespace
