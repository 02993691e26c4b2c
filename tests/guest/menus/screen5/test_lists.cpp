// The candidate lists of the three groups and six categories, the sort and
// the weighted pick, and the panel show of a group's pick.
#include "screen5_kit.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/screens/exports.h"

namespace {

using namespace s5;

TEST_F(Screen5, CategoryOfARecordIndex) {
    struct Case {
        uint32_t index;
        uint32_t category;
    };
    for (const Case& c : {Case{36, 0xFFFFFFFFu}, Case{37, 0}, Case{48, 0}, Case{49, 1}, Case{61, 1}, Case{62, 2},
                          Case{72, 2}, Case{73, 3}, Case{81, 3}, Case{82, 4}, Case{86, 4}, Case{87, 5}, Case{93, 5},
                          Case{94, 0xFFFFFFFFu}, Case{0, 0xFFFFFFFFu}, Case{0xFFFFFFFFu, 0xFFFFFFFFu},
                          Case{0x80000025u, 0xFFFFFFFFu}})
        EXPECT_EQ(rk::call(MS5_CATEGORY, {0x1234, c.index}), c.category) << c.index;
}

// Groups, categories and unlock flags of a handful of records, as one table
// of where each record must land.
TEST_F(Screen5, CandidateListsFromGroupsCategoriesAndUnlockFlags) {
    records(100);
    record(36, 1);            // below the listed range
    record(40, 0, 1);         // every list, the unlock flag (1152) not consulted
    record(45, 4);            // no such group
    record(46, -1);           // nor this
    record(50, 1);            // group 0, category 1
    record(62, 2, 1);         // group 1, category 2 once flag 1174 is set: it is not
    record(63, 2, 1);         // flag 1175 set
    record(64, 2, 2);         // needs_unlock other than 1: no condition
    record(88, 3);            // group 2, category 5
    record(94, 3);            // past the categories
    record(95, 0);            // every list
    g_flags = {1175};
    rk::call(MS5_BUILD_LISTS, {kObj});
    for (uint32_t g = 0; g < 3; ++g)
        for (uint32_t n = 0; n < 6; ++n) {
            std::vector<uint16_t> want = {40};
            if (g == 0 && n == 1) want.push_back(50);
            if (g == 1 && n == 2) want = {40, 63, 64};
            if (g == 2 && n == 5) want.push_back(88);
            want.push_back(95);
            EXPECT_EQ(list_of(g, n), want) << g << "," << n;
        }
    std::vector<uint32_t> asked;
    for (const Call& c : calls_to(data_progress::TEST_FLAG)) {
        EXPECT_EQ(c.args[0], data_progress::globals::PROGRESS_MODEL);
        asked.push_back(c.args[1]);
    }
    EXPECT_EQ(asked, (std::vector<uint32_t>{1174, 1175}));
    // Records are fetched from 37 up to the count, one each.
    EXPECT_EQ(calls_to(data_tables::TABLE436_RECORD).size(), 63u);
    EXPECT_EQ(nth(data_tables::TABLE436_RECORD, 0).args[1], 37u);
    EXPECT_EQ(ms5_guard_count(MS5_GUARD_LIST_FULL), 0u);
}

TEST_F(Screen5, ATableOfThirtySevenRecordsOrFewerListsNothing) {
    records(37);
    for (uint32_t i = 0; i < 37; ++i) record(i, 0);
    rk::call(MS5_BUILD_LISTS, {kObj});
    EXPECT_EQ(kit::bytes(kObj + SCR5_COUNTS, 36), std::vector<uint8_t>(36, 0));
    EXPECT_TRUE(calls_to(data_tables::TABLE436_RECORD).empty());
}

// A list takes fifteen entries; a sixteenth is left out, and the counts and
// lists behind it keep their values.
TEST_F(Screen5, ASixteenthCandidateIsLeftOut) {
    for (uint32_t extra : {2u, 3u}) { // 13 + 2 fills the list exactly, 13 + 3 is one too many
        setup();
        records(100);
        for (uint32_t i = 49; i <= 61; ++i) record(i, 1); // category 1 of group 0: 13 records
        for (uint32_t k = 0; k < extra; ++k) record(94 + k, 0);
        rk::call(MS5_BUILD_LISTS, {kObj});
        std::vector<uint16_t> want;
        for (uint16_t i = 49; i <= 61; ++i) want.push_back(i);
        for (uint16_t k = 0; k < extra && want.size() < 15; ++k) want.push_back((uint16_t)(94 + k));
        EXPECT_EQ(list_of(0, 1), want) << extra;
        std::vector<uint16_t> others;
        for (uint16_t k = 0; k < extra; ++k) others.push_back((uint16_t)(94 + k));
        EXPECT_EQ(list_of(0, 2), others) << extra;
        EXPECT_EQ(ms5_guard_count(MS5_GUARD_LIST_FULL), extra == 3 ? 1u : 0u);
    }
}

constexpr uint32_t kEntries = 0x08880000;

std::vector<std::pair<uint16_t, int16_t>> sorted(std::vector<std::pair<uint16_t, int16_t>> in) {
    for (uint32_t k = 0; k < in.size(); ++k) {
        psp_write16(kEntries + 4 * k, in[k].first);
        psp_write16(kEntries + 4 * k + 2, (uint16_t)in[k].second);
    }
    rk::call(MS5_SORT, {kObj, kEntries, 0, (uint32_t)in.size() - 1});
    std::vector<std::pair<uint16_t, int16_t>> out;
    for (uint32_t k = 0; k < in.size(); ++k) out.push_back({(uint16_t)h(kEntries + 4 * k), (int16_t)sh(kEntries + 4 * k + 2)});
    return out;
}

TEST_F(Screen5, SortOrdersByKeyLargestFirstInItsOwnOrderOfEquals) {
    using V = std::vector<std::pair<uint16_t, int16_t>>;
    EXPECT_EQ(sorted({{1, 3}, {2, 5}, {3, 5}, {4, 2}}), (V{{3, 5}, {2, 5}, {1, 3}, {4, 2}}));
    EXPECT_EQ(sorted({{1, -1}, {2, 0}, {3, 4}, {4, 1}, {5, 4}, {6, -3}}),
              (V{{3, 4}, {5, 4}, {4, 1}, {2, 0}, {1, -1}, {6, -3}}));
    EXPECT_EQ(sorted({{9, 2}}), (V{{9, 2}}));
}

// Keys 3, 5, 5, 2 in the lists of group 1: the draw is among the two of key
// 5, in the order the sort left them.
TEST_F(Screen5, PickDrawsAmongTheTopRankedInSortedOrder) {
    list(1, 0, {40, 41});
    list(1, 3, {42, 95, 43});
    level(40, 60);
    level(41, 100);
    level(42, 119);
    level(43, 40);
    g_flags = {1112 + 41, 1112 + 42};
    for (uint32_t draw : {0u, 1u}) {
        g_log.clear();
        g_random = {draw};
        const uint32_t got = rk::call(MS5_PICK, {kObj, 1});
        EXPECT_EQ(got, draw == 0 ? 42u : 41u);
        const Call c = nth(sys::RANDOM_RANGE, 0);
        EXPECT_EQ(c.args[0], sys::globals::RANDOM);
        EXPECT_EQ(c.args[1], 0u);
        EXPECT_EQ(c.args[2], 1u);
        EXPECT_EQ(nth(data_progress::TEST_FLAG, 0).args[1], 1112 + got);
    }
}

TEST_F(Screen5, PickYieldsNinetyFourWhenNothingCanBePicked) {
    struct Case {
        const char* what;
        std::function<void()> plant;
        size_t draws;
    };
    const Case cases[] = {
        {"empty lists", [] {}, 0},
        {"only 94 and 95", [] { list(0, 2, {94, 95, 94}); }, 0},
        {"negative top key", [] { list(0, 0, {40, 41}); level(40, -25); level(41, -40); g_flags = {1152, 1153}; }, 0},
        {"flag clear on the only top entry", [] { list(0, 0, {40, 41}); level(40, 60); level(41, 0); g_flags = {1153}; }, 94},
    };
    for (const Case& c : cases) {
        setup();
        c.plant();
        EXPECT_EQ(rk::call(MS5_PICK, {kObj, 0}), 94u) << c.what;
        EXPECT_EQ(calls_to(sys::RANDOM_RANGE).size(), c.draws) << c.what;
    }
}

TEST_F(Screen5, EligibilityFollowsTheBaseModePredicate) {
    struct Case {
        uint32_t base_mode, eligible_base, eligible_other, want;
    };
    for (const Case& c : {Case{1, 1, 0, 40}, Case{1, 0, 1, 94}, Case{0, 0, 1, 40}, Case{0, 1, 0, 94},
                          Case{1, 2, 1, 94}}) {
        setup();
        list(2, 0, {40});
        record(40, 3, 0, c.eligible_base, c.eligible_other);
        g_flags = {1152};
        g_base_mode = c.base_mode;
        EXPECT_EQ(rk::call(MS5_PICK, {kObj, 2}), c.want) << c.base_mode << c.eligible_base << c.eligible_other;
    }
}

// Thirty candidates fit the working arrays; one more is left out of them.
TEST_F(Screen5, CandidatesPastTheThirtiethAreLeftOut) {
    for (uint32_t total : {30u, 31u}) {
        setup();
        std::vector<uint16_t> all;
        for (uint16_t i = 0; i < total; ++i) all.push_back((uint16_t)(40 + i));
        for (uint32_t n = 0; n < 3; ++n) {
            const size_t from = n * 15, to = std::min<size_t>(all.size(), from + 15);
            if (from >= to) continue;
            for (size_t k = from; k < to; ++k) psp_write16(ms5_list(kObj, 0, n) + 2 * (uint32_t)(k - from), all[k]);
            psp_write16(ms5_count_at(kObj, 0, n), (uint32_t)(to - from));
        }
        for (uint16_t i : all) {
            level(i, 0);
            g_flags.insert(1112 + i);
        }
        level(all.back(), 100); // the last candidate ranks highest
        // The frame below the pick's arrays must not be written.
        const uint32_t sp = kit::kStackTop;
        kit::fill(sp - 16, 16, 0x77);
        const uint32_t got = rk::call(MS5_PICK, {kObj, 0});
        if (total == 30) {
            EXPECT_EQ(got, all.back());
            EXPECT_EQ(calls_to(sys::RANDOM_RANGE)[0].args[2], 0u);
        } else {
            EXPECT_NE(got, all.back()); // left out: the draw is among the thirty of rank 0
            EXPECT_EQ(calls_to(sys::RANDOM_RANGE)[0].args[2], 29u);
        }
        EXPECT_EQ(kit::bytes(sp - 16, 16), std::vector<uint8_t>(16, 0x77));
        EXPECT_EQ(ms5_guard_count(MS5_GUARD_PICK_FULL), total == 31 ? 1u : 0u);
    }
}

// The panel of group 1: title item 18, marks 19..24.
void panel_group1() {
    psp_write16(kObj + SCR5_TITLE_ITEM + 2, 18);
    for (uint32_t q = 0; q < 6; ++q) psp_write16(kObj + SCR5_PANELS + PANEL_SIZE + PANEL_LEVELS + 2 * q, 19 + q);
}

TEST_F(Screen5, ShowHiddenRestartsMarkFiveAndDrawsTheBlankTitle) {
    panel_group1();
    psp_write16(kObj + SCR5_PICKED + 2, 95);
    rk::call(MS5_SHOW, {kObj, 1, 0});
    EXPECT_EQ(restarted(), (std::vector<uint32_t>{24}));
    const Call c = nth(ui_screens::ITEM_TEXT_BY_STRING, 0);
    EXPECT_EQ(std::vector<uint32_t>(c.args.begin(), c.args.begin() + 4),
              (std::vector<uint32_t>{kPage, 18, 5, 0xEB188u}));
    EXPECT_EQ(h(kObj + SCR5_PICKED + 2), 95u);
    EXPECT_TRUE(calls_to(sys::RANDOM_RANGE).empty());
}

TEST_F(Screen5, ShowConfirmedReplacesTheRandomEntryOnceAndShowsItsMark) {
    panel_group1();
    list(1, 0, {50, 95});
    level(50, 50);
    g_flags = {1162};
    psp_write16(kObj + SCR5_PICKED + 2, 95);
    for (int round = 0; round < 2; ++round) {
        g_log.clear();
        rk::call(MS5_SHOW, {kObj, 1, 1});
        EXPECT_EQ(h(kObj + SCR5_PICKED + 2), 50u);
        EXPECT_EQ(calls_to(sys::RANDOM_RANGE).size(), round == 0 ? 1u : 0u);
        EXPECT_EQ(restarted(), (std::vector<uint32_t>{21})); // rank 2
        const Call c = nth(ui_screens::ITEM_TEXT_BY_KEY, 0);
        EXPECT_EQ(std::vector<uint32_t>(c.args.begin(), c.args.begin() + 4),
                  (std::vector<uint32_t>{kPage, 18, 5, 0x7000 + 50}));
    }
}

// Ranks 0..5 have marks; a level with no mark shows none.
TEST_F(Screen5, ShowConfirmedMarkOfEachLevel) {
    struct Case {
        int8_t level;
        int mark; // -1: none
    };
    for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{19, 0}, Case{20, 1}, Case{50, 2}, Case{119, 5},
                          Case{120, -1}, Case{127, -1}, Case{-20, -1}, Case{-128, -1}}) {
        setup();
        panel_group1();
        psp_write16(kObj + SCR5_PICKED + 2, 60);
        level(60, c.level);
        rk::call(MS5_SHOW, {kObj, 1, 1});
        EXPECT_EQ(restarted(), c.mark < 0 ? std::vector<uint32_t>{} : std::vector<uint32_t>{19u + c.mark})
            << (int)c.level;
        EXPECT_EQ(calls_to(ui_screens::ITEM_TEXT_BY_KEY).size(), 1u);
        EXPECT_EQ(ms5_guard_count(MS5_GUARD_MARK), c.mark < 0 ? 1u : 0u) << (int)c.level;
    }
}

// 94 is stored and shown like any record.
TEST_F(Screen5, ShowConfirmedOfNothingShowsRecordNinetyFour) {
    panel_group1();
    psp_write16(kObj + SCR5_PICKED + 2, 95);
    level(94, 30);
    rk::call(MS5_SHOW, {kObj, 1, 1});
    EXPECT_EQ(h(kObj + SCR5_PICKED + 2), 94u);
    EXPECT_EQ(restarted(), (std::vector<uint32_t>{20}));
    EXPECT_EQ(nth(ui_screens::ITEM_TEXT_BY_KEY, 0).args[3], 0x7000u + 94);
}

} // namespace
