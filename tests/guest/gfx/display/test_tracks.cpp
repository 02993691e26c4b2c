// Keyframe tracks: the range test, the binding through the game's jump
// table, the evaluators' interpolation with its truncation, clamping and
// search hints.
#include "display_kit.h"

using namespace display_kit;

namespace {

constexpr uint32_t kSlot = kArgs + 0x800;

class KeyframeTracks : public DisplayTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DisplayTest::SetUp());
        kit::plant32(DP_TRACK_JUMPS, {0x64AC8, 0x64AD0, 0x64AD8, 0x64AE0, 0x64AE8, 0x64AE8, 0x64AE8, 0x64AE8});
        e = element(3);
        kit::fill(e, CE_BYTES, 0);
        psp_write32(e + CE_RECORD, kElements);
        psp_write32(e + CE_TRACKS, kTrackData);
    }
    // Evaluator `fn` on the slot at frame t; the slot's first word is the track.
    static void eval(uint32_t fn, uint32_t track, int32_t t) {
        psp_write32(kSlot, track);
        call(fn, {0, 0, kSlot, track, 0, (uint32_t)t});
    }
    uint32_t e = 0;
};

TEST_F(KeyframeTracks, TheRangeTestTruncatesTheFrame) {
    struct Case {
        int32_t pos;
        int16_t first, end;
        uint32_t want;
    };
    for (const Case& k : {Case{63, 1, 2, 1}, Case{64, 1, 2, 0}, Case{31, 1, 2, 0}, Case{-31, 0, 1, 1},
                          Case{-33, 0, 1, 0}, Case{-33, -1, 0, 1}}) {
        plant_element(0, Element{.first = k.first, .end = k.end});
        EXPECT_EQ(call(0x64604, {0, e, (uint32_t)k.pos}), k.want) << k.pos;
    }
}

TEST_F(KeyframeTracks, BindingFollowsTheJumpTableInsideTheEvaluationsFrame) {
    // Types 1, 2, 3, 4, 6, then 9 and 0 (skipped), then 5 replacing 6.
    const std::vector<int16_t> types = {1, 2, 3, 4, 6, 9, 0, 5};
    std::vector<uint16_t> offsets;
    for (size_t i = 0; i < types.size(); ++i) {
        plant_track(16 * (uint32_t)i, types[i], {{0, 7, 8}});
        offsets.push_back((uint16_t)(16 * i));
    }
    offsets.resize(5);
    plant_element(0, Element{.tracks = offsets});
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    call(0x64A34, {0, e, 0});
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp);
    EXPECT_EQ(u16(e + CE_BOUND), 1u);
    const uint32_t slots[5] = {CE_PIVOT_SLOT, CE_SCALE_SLOT, CE_ROT_SLOT, CE_POS_SLOT, CE_OPAC_SLOT};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(u32(e + slots[i]), kTrackData + 32 * i) << i;
    EXPECT_EQ(u8(e + CE_OPACITY_MODE), 1u);
    // All five evaluated at once: the pivot output is its one key.
    EXPECT_EQ(s16(e + CE_PIVOT_X), 7);
    EXPECT_EQ(s16(e + CE_POS_Y), 8);

    // A second binding never happens; a fresh element binds types 9, 0, 5.
    kit::fill(e, CE_BYTES, 0);
    psp_write32(e + CE_RECORD, kElements);
    psp_write32(e + CE_TRACKS, kTrackData);
    plant_element(0, Element{.tracks = {16 * 4, 16 * 5, 16 * 6, 16 * 7}});
    psp_write8(e + CE_OPACITY_MODE, 9);
    call(0x64A34, {0, e, 0});
    EXPECT_EQ(u32(e + CE_OPAC_SLOT), kTrackData + 2 * 16 * 7);
    EXPECT_EQ(u8(e + CE_OPACITY_MODE), 0u);
    for (int16_t type : {7, 8}) {
        plant_track(0, type, {{0, 5}});
        kit::fill(e, CE_BYTES, 0);
        psp_write32(e + CE_RECORD, kElements);
        psp_write32(e + CE_TRACKS, kTrackData);
        plant_element(0, Element{.tracks = {0}});
        call(0x64A34, {0, e, 0});
        EXPECT_EQ(u8(e + CE_OPACITY_MODE), (uint32_t)(type - 5));
    }
    // An element without tracks is marked bound and nothing is evaluated.
    kit::fill(e, CE_BYTES, 0);
    psp_write32(e + CE_RECORD, kElements);
    plant_element(0, Element{});
    call(0x64A34, {0, e, 0});
    EXPECT_EQ(u16(e + CE_BOUND), 1u);
    EXPECT_EQ(u32(e + CE_PIVOT_SLOT), 0u);
}

TEST_F(KeyframeTracks, InterpolationClampsAndTruncatesTowardZero) {
    struct Case {
        uint32_t fn;
        int16_t type;
        std::vector<std::vector<int16_t>> keys;
        int32_t t;
        std::vector<int32_t> want; // outputs in the slot's order
    };
    const uint32_t kPivot = 0x64648, kScale = 0x64808, kValue = 0x64940;
    const std::vector<Case> cases = {
        {kPivot, 1, {{0, 0, 0}, {3, 10, -10}}, 1, {3, -3}},
        {kPivot, 1, {{0, 0, 0}, {3, 10, -10}}, 2, {6, -6}},
        {kPivot, 1, {{0, 0, 0}, {3, 10, -10}}, -5, {0, 0}},
        {kPivot, 1, {{0, 0, 0}, {3, 10, -10}}, 9, {10, -10}},
        {kPivot, 1, {{4, 11, 12}}, 99, {11, 12}},
        {kPivot, 1, {{5, 10, 20}, {5, 30, 40}}, 5, {9, 19}}, // equal times: 0 / 0 = -1
        {kScale, 2, {{0, 100, 50}, {10, 200, 150}}, 5, {150, 100}},
        {kScale, 2, {{2, 7, 8}}, 0, {7, 8}},
        {kValue, 3, {{0, 0}, {4, 90}}, 3, {67}},
        {kValue, 5, {{0, 100}, {10, 0}, {20, 100}}, 15, {50}},
        {kValue, 5, {{0, 100}, {10, -1}}, 9, {(int16_t)(100 + (9 * -101) / 10)}},
    };
    for (const Case& k : cases) {
        plant_track(0, k.type, k.keys);
        kit::fill(kSlot, 12, 0);
        eval(k.fn, kTrackData, k.t);
        std::vector<int32_t> got;
        const bool two = k.fn != kValue;
        const uint32_t first = k.fn == kPivot ? 4 : 6;
        got.push_back(s16(kSlot + first));
        if (two) got.push_back(s16(kSlot + first + 2));
        EXPECT_EQ(got, k.want) << std::hex << k.fn << std::dec << " t " << k.t;
        EXPECT_EQ(psp_cpu.gpr[PSP_V0], k.fn == kPivot ? 0u : 1u);
    }
    // No keys: the pivot evaluator still interpolates its first two
    // "keys"; scale and value write nothing.
    for (uint32_t fn : {kScale, kValue}) {
        plant_track(0, 2, {});
        kit::fill(kSlot, 12, 0x77);
        eval(fn, kTrackData, 0);
        EXPECT_EQ(kit::bytes(kSlot + 4, 8), std::vector<uint8_t>(8, 0x77));
    }
}

TEST_F(KeyframeTracks, PivotSearchesKeepAHintOthersStartOver) {
    plant_track(0, 1, {{0, 0, 0}, {10, 100, 0}, {20, 200, 0}, {30, 300, 0}, {40, 400, 0}});
    kit::fill(kSlot, 12, 0);
    struct Step {
        int32_t t, x, hint;
    };
    // After a backward jump the search runs out once (the old pose stays),
    // then starts from the first interval.
    for (const Step& s : {Step{15, 150, 1}, Step{35, 350, 2}, Step{5, 350, 0}, Step{5, 50, 0}, Step{40, 400, 3},
                          Step{45, 400, 0}}) {
        call(0x64648, {0, 0, kSlot, kTrackData, 0, (uint32_t)s.t});
        EXPECT_EQ(s16(kSlot + 4), s.x) << s.t;
        EXPECT_EQ(s16(kSlot + 8), s.hint) << s.t;
    }
    // Two keys interpolate without touching the hint.
    plant_track(0, 1, {{0, 0, 0}, {10, 100, 0}});
    psp_write16(kSlot + 8, 7);
    call(0x64648, {0, 0, kSlot, kTrackData, 0, 5});
    EXPECT_EQ(s16(kSlot + 4), 50);
    EXPECT_EQ(s16(kSlot + 8), 7);
    // The scale's hint is only ever reset: a stale one starts the search over.
    plant_track(0, 2, {{0, 0, 0}, {10, 100, 100}, {20, 200, 200}});
    kit::fill(kSlot, 12, 0);
    psp_write16(kSlot + 4, 5);
    call(0x64808, {0, 0, kSlot, kTrackData, 0, 15});
    EXPECT_EQ(s16(kSlot + 6), 150);
    EXPECT_EQ(s16(kSlot + 4), 0);
    call(0x64808, {0, 0, kSlot, kTrackData, 0, 5});
    EXPECT_EQ(s16(kSlot + 6), 50);
    EXPECT_EQ(s16(kSlot + 4), 0);
}

} // namespace
