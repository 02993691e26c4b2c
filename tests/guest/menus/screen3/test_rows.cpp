// The list-row refresh, the entry colour and the threshold test.
#include "screen3_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

using namespace m3;

// Checks three guest routines directly: the refresh that starts a cue for each list row, the
// colour chosen for an entry, and the test of whether an entry's threshold is reached. Each test
// plants the screen fields its routine reads, calls it by address, and compares the returned word
// or the recorded calls.
class Screen3Rows : public ::testing::Test {
protected:
    void SetUp() override {
        setup();
        make_screen();
    }
};

// List row 0 takes its pair of ids from the panel and rows 1 to 12 from the screen's row blocks 0
// to 11. Row 5, for example, reads block 4 and passes 409 from +6 and 408 from +4. The caller's
// second argument goes through whole.
TEST_F(Screen3Rows, TheRefreshFillsListRowsZeroToTwelve) {
    psp_write16(kScreen + M3S_PANEL + 4, 0x8001); // negative ids go sign-extended
    psp_write16(kScreen + M3S_PANEL + 6, 301);
    for (uint32_t k = 0; k < 12; ++k) {
        psp_write16(kScreen + M3S_ROW0 + 52 * k + 4, 400 + 2 * k);
        psp_write16(kScreen + M3S_ROW0 + 52 * k + 6, 401 + 2 * k);
    }
    call(0x56068, {kScreen, 0xABCD0001});
    const std::vector<Call> rows = calls_to(ui_windows::START_DYNAMIC_CUE);
    ASSERT_EQ(rows.size(), 13u);
    for (uint32_t j = 0; j < 13; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(rows[j].args[0], kPage);
        EXPECT_EQ(rows[j].args[1], j);
        EXPECT_EQ(rows[j].args[2], j == 0 ? 301u : 401 + 2 * (j - 1));
        EXPECT_EQ(rows[j].args[3], 0xABCD0001u);
        EXPECT_EQ(rows[j].args[4], j == 0 ? 0xFFFF8001u : 400 + 2 * (j - 1));
        EXPECT_EQ(rows[j].args[5], 0u);
    }
}

// Dimming needs stage exactly 1 and an unpaired entry: stages 2 and 0xFF leave entry 8 at full
// colour. The second colour needs both toggle 1 and form 1, so form 2 counts as plain.
TEST_F(Screen3Rows, TheEntryColourFollowsPickStageToggleAndForm) {
    constexpr uint32_t kFirst = 0x08A00000;
    psp_write32(kScreen + M3S_SLOT0 + M3P_RECORD, kFirst);
    psp_write32(kFirst + 52 + 4 * 7, 1);   // entry 7 goes with the first pick
    psp_write32(kFirst + 52 + 4 * 8, 0);   // entry 8 does not
    struct Row { uint32_t stage, toggle, form, entry, colour; };
    const Row rows[] = {
        {0, 0, 1, 8, 0xFFFF0000u}, {0, 1, 0, 8, 0xFFFF0000u}, {0, 1, 1, 8, 0xFF0000FFu},
        {0, 1, 2, 8, 0xFFFF0000u}, {2, 0, 0, 8, 0xFFFF0000u}, {0xFF, 1, 1, 8, 0xFF0000FFu},
        {1, 0, 0, 7, 0xFFFF0000u}, {1, 1, 1, 7, 0xFF0000FFu},
        {1, 0, 0, 8, 0xFF7F7F7Fu}, {1, 1, 1, 8, 0x7F00007Fu}, {1, 1, 0, 8, 0xFF7F7F7Fu},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.stage << " " << r.toggle << " " << r.form << " " << r.entry);
        psp_write8(kScreen + M3S_PICK_STAGE, r.stage);
        psp_write8(kScreen + M3S_TOGGLE, r.toggle);
        psp_write32(db_record(r.entry) + data_tables::table436_record::FORM, r.form);
        // The added 0x10000 must not matter, as only the low half of the entry is used.
        EXPECT_EQ(call(0x56100, {kScreen, 0x10000 + r.entry}), r.colour);
    }
    // The words come from the screen, not from constants.
    psp_write8(kScreen + M3S_PICK_STAGE, 0);
    psp_write8(kScreen + M3S_TOGGLE, 0);
    // Word +900 holds the plain colour, the one used with stage and toggle both 0.
    psp_write32(kScreen + 900, 0x12345678);
    EXPECT_EQ(call(0x56100, {kScreen, 8}), 0x12345678u);
    EXPECT_EQ(calls_to(data_tables::TABLE436_RECORD).back().args[1], 8u);
}

// `threshold` is the lowest count the arm accepts. INT32_MIN marks the arm that always answers 1,
// INT32_MAX the one that always answers 0.
struct Arm { uint32_t address; int32_t threshold; };
constexpr Arm kArms[] = {
    {0x56280, 50}, {0x5628C, INT32_MIN}, {0x56294, 100}, {0x562A8, 150}, {0x562BC, 200}, {0x562D0, 250},
    {0x562E4, 300}, {0x562F8, 400}, {0x5630C, 500}, {0x56320, 600}, {0x56334, 700}, {0x56348, 800},
    {0x5635C, 900}, {0x56370, 1000}, {0x56384, 1100}, {0x56398, 1200}, {0x563AC, 1300}, {0x563C0, 1400},
    {0x563D4, 1500}, {0x563E8, 100}, {0x563FC, 50}, {0x56410, 30}, {0x56424, 20}, {0x56438, 10},
    {0x5644C, 5}, {0x56458, INT32_MAX},
};

TEST_F(Screen3Rows, EveryThresholdArmAnswersAtItsThreshold) {
    // Entry id 1 leads to each arm in turn.
    for (const Arm& a : kArms) {
        SCOPED_TRACE(::testing::Message() << std::hex << a.address);
        psp_write32(M3_THRESHOLD_TABLE, a.address);
        const bool always = a.threshold == INT32_MIN, never = a.threshold == INT32_MAX;
        std::vector<int32_t> counts = {-1, INT32_MIN, 0, 2000};
        // An ordinary arm is also probed on both sides of its limit: for 50, count 49 gives 0 and
        // 50 gives 1. The two marker values are skipped, since INT32_MIN - 1 would overflow. The
        // negative counts above show that the comparison is signed.
        if (!always && !never) {
            counts.push_back(a.threshold - 1);
            counts.push_back(a.threshold);
        }
        for (int32_t n : counts) {
            psp_write32(kScreen + M3S_COUNT, (uint32_t)n);
            const uint32_t want = always ? 1u : never ? 0u : (n >= a.threshold ? 1u : 0u);
            EXPECT_EQ(call(0x56258, {kScreen, 1}), want) << n;
        }
    }
}

TEST_F(Screen3Rows, EachIdReadsItsOwnTableEntryAndOthersAreOpen) {
    // The table holds 24 words, so the last two arms are not planted here.
    for (uint32_t i = 0; i < 24; ++i) psp_write32(M3_THRESHOLD_TABLE + 4 * i, kArms[i].address);
    // One below 50, so ids 1 and 21 stay closed, while id 2 (always) and ids 22 to 24 (30, 20, 10)
    // are open.
    psp_write32(kScreen + M3S_COUNT, 49);
    for (uint32_t id = 1; id <= 24; ++id) {
        const int32_t t = kArms[id - 1].threshold;
        EXPECT_EQ(call(0x56258, {kScreen, id}), t == INT32_MIN || 49 >= t ? 1u : 0u) << id;
    }
    psp_write32(kScreen + M3S_COUNT, 0);
    // Ids outside 1 to 24 are open even at count 0. 0x10001 shows that the whole word is compared:
    // cut to its low half it would be id 1, whose limit of 50 answers 0.
    for (uint32_t id : {0u, 25u, 0xFFFFFFFFu, 0x10001u}) EXPECT_EQ(call(0x56258, {kScreen, id}), 1u) << id;
    // An arm entered through the dispatcher answers from a0 as well.
    EXPECT_EQ(call(0x56438, {10}), 1u);
    EXPECT_EQ(call(0x56438, {9}), 0u);
}

} // namespace
