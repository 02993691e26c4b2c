// Filling the board record from its sources, the generation path with its
// seeded pickers, and the rebuild's choice of source.
#include "view_kit.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"

#include <algorithm>

using namespace vk;

namespace {

constexpr uint32_t kDbRecords = 0x08D00000;
// The link mode the fake reports. It is read at call time, so a test can change it between fills.
uint32_t g_link = 0;

uint32_t record(uint32_t i) { return data_progress::globals::PROGRESS_RECORDS + 76 * i; }

// Progress record i's stored board record: base 1000 + i, group ids
// 100 * i + slot.
void plant_record(uint32_t i) {
    // A base word followed by 26 ids. Slots count from 1 in the ids, so record 3 holds 1003 and
    // then 301 to 326, and a copy from the wrong record or slot shows at once.
    const uint32_t r = record(i) + data_progress::progress_record::STORED_BOARD;
    psp_write16(r, 1000 + i);
    for (uint32_t s = 0; s < 26; ++s) psp_write16(r + 2 + 2 * s, 100 * i + s + 1);
}

void fakes() {
    rk::answer(data_progress::PROGRESS_RECORD,
               [](const rk::Call& c) { return data_progress::globals::PROGRESS_RECORDS + 76 * c.args[1]; });
    rk::answer(data_progress::LINK_MODE, [](const rk::Call&) { return g_link; });
    rk::answer(data_tables::SELECT_TABLE212, [](const rk::Call& c) {
        // Records keyed 0x11, 0x22, 0x33; no match leaves record 0.
        uint32_t at = kDbRecords;
        for (uint32_t k = 0; k < 3; ++k)
            if (psp_read32(kDbRecords + 212 * k) == c.args[2]) at = kDbRecords + 212 * k;
        // The selection is reported twice, as an address in this word and as the returned index:
        // key 0x22 gives kDbRecords + 212 and 1.
        psp_write32(data_tables::globals::DB_T212_CURRENT, at);
        return (at - kDbRecords) / 212;
    });
}

// Gives each possible source its own number range, so the words on the board tell where they came
// from: 1000 and up or slot ids for progress records, 4242 to 4502 for the stored link record.
struct FillTest : ViewTest {
    void SetUp() override {
        ViewTest::SetUp();
        g_link = 0;
        fakes();
        for (uint32_t i = 0; i < 20; ++i) plant_record(i);
        for (uint32_t k = 0; k < 3; ++k) psp_write32(kDbRecords + 212 * k, 0x11 * (k + 1));
        // The stored link record in the progress model.
        psp_write16(shell::globals::GAME_APP + data_progress::progress_model::PEER_STORED_BASE, 4242);
        for (uint32_t s = 0; s < 17; ++s)
            psp_write16(shell::globals::GAME_APP + data_progress::progress_model::PEER_STORED_FIRST + 2 * s, 4300 + s);
        for (uint32_t s = 0; s < 6; ++s)
            psp_write16(shell::globals::GAME_APP + data_progress::progress_model::PEER_STORED_SECOND + 2 * s, 4400 + s);
        for (uint32_t s = 0; s < 3; ++s)
            psp_write16(shell::globals::GAME_APP + data_progress::progress_model::PEER_STORED_THIRD + 2 * s, 4500 + s);
    }
};

// The whole 68-byte record as 34 words: 1 base, 17 first, 7 switches, 6 second and 3 third.
std::vector<uint16_t> board_words() {
    std::vector<uint16_t> out;
    for (uint32_t i = 0; i < 34; ++i) out.push_back((uint16_t)psp_read16(kBoard + RB_RECORD + 2 * i));
    return out;
}
// The board words a copy of stored ids gives: base, 17 first, 7 switches,
// 6 second, 3 third.
std::vector<uint16_t> expect_words(uint16_t base, std::vector<uint16_t> groups, std::vector<uint16_t> sw) {
    std::vector<uint16_t> out = {base};
    out.insert(out.end(), groups.begin(), groups.begin() + 17);
    out.insert(out.end(), sw.begin(), sw.end());
    out.insert(out.end(), groups.begin() + 17, groups.end());
    return out;
}
std::vector<uint16_t> record_ids(uint32_t i) {
    std::vector<uint16_t> g;
    for (uint32_t s = 0; s < 26; ++s) g.push_back((uint16_t)(100 * i + s + 1));
    return g;
}

// A slot of -1 reaches the guest as 0xFFFFFFFF. The fill is expected to return 0 in all cases,
// refused slots included.
void fill(int32_t slot) { EXPECT_EQ(rk::call(0xA6434, {kBoard, (uint32_t)slot}), 0u); }

} // namespace

TEST_F(FillTest, SourcesByLinkModeAndSlot) {
    std::vector<uint16_t> stored;
    for (uint16_t s = 0; s < 17; ++s) stored.push_back(4300 + s);
    for (uint16_t s = 0; s < 6; ++s) stored.push_back(4400 + s);
    for (uint16_t s = 0; s < 3; ++s) stored.push_back(4500 + s);
    g_flags = {382, 381, 384, 383};
    struct Row { uint32_t link; int32_t slot; std::vector<uint16_t> words; };
    // Link modes 0 and 1 copy the progress record of the given slot; 2 and 5 copy the stored link
    // record and ignore the slot, even -1. In mode 0 the switches follow the flags; in the other
    // modes the third and fifth stay 0 although flags 381 and 384 are set.
    const Row rows[] = {
        {0, 3, expect_words(1003, record_ids(3), {1, 0, 1, 0, 1, 1, 1})},
        {0, 19, expect_words(1019, record_ids(19), {1, 0, 1, 0, 1, 1, 1})},
        {1, 7, expect_words(1007, record_ids(7), {1, 0, 0, 0, 0, 1, 1})},
        {2, 7, expect_words(4242, stored, {1, 0, 0, 0, 0, 1, 1})},
        {5, -1, expect_words(4242, stored, {1, 0, 0, 0, 0, 1, 1})},
    };
    for (const Row& r : rows) {
        g_link = r.link;
        // A word the fill forgets to write is left as 0xEEEE and fails the comparison.
        kit::fill(kBoard + RB_RECORD, 68, 0xEE);
        fill(r.slot);
        EXPECT_EQ(board_words(), r.words) << r.link << " " << r.slot;
    }
    EXPECT_EQ(mv_refusals(MV_REFUSE_RECORD_SLOT), 0u);
}

TEST_F(FillTest, EachSwitchFollowsItsOwnFlag) {
    // The order is that of the switch words, not of the flag numbers. The seventh switch has no
    // flag and is 1 throughout.
    const uint32_t flag_of[6] = {382, 379, 381, 380, 384, 383};
    for (uint32_t k = 0; k < 6; ++k) {
        g_flags = {flag_of[k]};
        fill(0);
        for (uint32_t j = 0; j < 7; ++j)
            EXPECT_EQ(psp_read16(kBoard + RB_SWITCHES + 2 * j), j == k || j == 6 ? 1u : 0u) << k << " " << j;
    }
}

TEST_F(FillTest, ARecordSlotOutsideTheArrayIsRefused) {
    // Link mode 1 with the rebuild's -1, and a save byte above 19: the
    // record stays cleared with its switches, no save word written.
    g_flags = {382};
    const uint32_t w_lo = 0x12345678;
    psp_write32(data_progress::globals::MASK64, w_lo);
    for (auto [link, slot] : {std::pair<uint32_t, int32_t>{1, -1}, {0, 20}, {1, 200}}) {
        g_link = link;
        kit::fill(kBoard + RB_RECORD, 68, 0xEE);
        g_log.clear();
        fill(slot);
        // Link mode 1 has the sixth switch at 1 though flag 383 is not set, so there it does not
        // depend on the flag.
        const std::vector<uint16_t> sw = link == 1 ? std::vector<uint16_t>{1, 0, 0, 0, 0, 1, 1}
                                                   : std::vector<uint16_t>{1, 0, 0, 0, 0, 0, 1};
        EXPECT_EQ(board_words(), expect_words(0, std::vector<uint16_t>(26, 0), sw)) << slot;
        EXPECT_TRUE(calls_to(data_progress::PROGRESS_RECORD).empty());
    }
    EXPECT_EQ(psp_read32(data_progress::globals::MASK64), w_lo);
    // The count builds up over the loop: one refusal for each of the three slots.
    EXPECT_EQ(mv_refusals(MV_REFUSE_RECORD_SLOT), 3u);
}

namespace {

// The picker over pool P of n entries as the game does it, on the host.
uint32_t host_pick(std::vector<uint8_t>& pool, uint32_t& seed, const std::set<uint32_t>& flags) {
    const uint32_t n = (uint32_t)pool.size();
    for (uint32_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Position i swaps with any of the n places, not just those still ahead. A pick thus costs
        // exactly n draws, whatever it finds, and changing that would shift all later picks.
        std::swap(pool[i], pool[(seed & 0x7FFFFFFFu) % n]);
    }
    for (uint8_t id : pool)
        if (flags.count(id + 1310u)) return id;
    return 0;
}

} // namespace

TEST_F(FillTest, GenerationReplacesUnavailableIdsWithSeededPicksAndMarksTheWord) {
    g_link = 0;
    psp_write32(data_progress::globals::SCRIPT_VAR_211, 0x22);
    const uint32_t R = kDbRecords + 212;
    // Base 0x10063 keeps its low 16 bits; first group: 0, available 5,
    // unavailable 7, then unavailable 9 to the end; second group 7s; third 7s.
    psp_write32(R + data_tables::table212_record::BASE_ID, 0x10063);
    for (uint32_t s = 0; s < 17; ++s)
        psp_write32(R + data_tables::table212_record::FIRST_GROUP + 4 * s, s == 0 ? 0 : s == 1 ? 5 : s == 2 ? 7 : 9);
    for (uint32_t s = 0; s < 6; ++s) psp_write32(R + data_tables::table212_record::SECOND_GROUP + 4 * s, 7);
    for (uint32_t s = 0; s < 3; ++s) psp_write32(R + data_tables::table212_record::THIRD_GROUP + 4 * s, 7);
    const uint32_t pools[5] = {MV_POOL_FIRST, MV_POOL_SECOND, MV_POOL_THIRD0, MV_POOL_THIRD1, MV_POOL_THIRD2};
    // The ids run from 10 to 87, 50 to 75, 90 to 113, 130 to 153 and 170 to 193. The flags set
    // below make 12, 40 and 63 available in the first pool, 63 in the second, 95 in the third and
    // 130 in the fourth.
    const uint32_t sizes[5] = {78, 26, 24, 24, 24};
    std::vector<std::vector<uint8_t>> host(5);
    for (uint32_t p = 0; p < 5; ++p)
        for (uint32_t i = 0; i < sizes[p]; ++i) {
            host[p].push_back((uint8_t)(p * 40 + i + 10));
            psp_write8(pools[p] + i, p * 40 + i + 10);
        }
    // Available: id 5 and a few pool ids; the third pool 2 has none.
    g_flags = {5 + 1310, 12 + 1310, 40 + 1310, 63 + 1310, 95 + 1310, 130 + 1310};
    // Generation needs W & M to equal E in both halves: 0xA01A & 0x00F0 is 0x0010, and 0x2000 &
    // 0x0100 is 0. Afterwards M's bits are added, giving 0xA0FA and 0x2100, so the low half no
    // longer matches and the next fill copies.
    kit::plant32(MV_GEN_MASK_LO, {0x00F0, 0x0100});
    kit::plant32(MV_GEN_EQUAL_LO, {0x0010, 0x0000});
    psp_write32(data_progress::globals::MASK64, 0xA01A);
    psp_write32(data_progress::globals::MASK64_HIGH, 0x2000);
    g_seed = 0x5EED;
    // The fill writes the 68-byte board record (+10756) and nothing else of the board.
    kit::Untouched board(kBoard, 10876);
    fill(-1);
    EXPECT_TRUE(board.only({{10756, 68}}));
    uint32_t seed = 0x5EED;
    std::vector<uint16_t> want = {0x63, 0, 5};
    // The picks share one seed, so they must be made in the guest's order: fifteen from the first
    // pool, six from the second, then one from each third pool. Slots holding 0 or an available id
    // draw nothing.
    for (uint32_t s = 2; s < 17; ++s) want.push_back((uint16_t)host_pick(host[0], seed, g_flags));
    std::vector<uint16_t> second, third;
    for (uint32_t s = 0; s < 6; ++s) second.push_back((uint16_t)host_pick(host[1], seed, g_flags));
    for (uint32_t p = 2; p < 5; ++p) third.push_back((uint16_t)host_pick(host[p], seed, g_flags));
    want.insert(want.end(), {0, 0, 0, 0, 0, 0, 1});
    want.insert(want.end(), second.begin(), second.end());
    want.insert(want.end(), third.begin(), third.end());
    EXPECT_EQ(board_words(), want);
    EXPECT_EQ(third[2], 0u); // a pool with nothing available empties its slot
    // The guest's pools must be left in the same shuffled order, as the next pick starts from it.
    for (uint32_t p = 0; p < 5; ++p) EXPECT_EQ(kit::bytes(pools[p], sizes[p]), host[p]) << p;
    // Stored into record 19 and W gained M's bits.
    const uint32_t r19 = record(19) + data_progress::progress_record::STORED_BOARD;
    EXPECT_EQ(psp_read16(r19), 0x63u);
    for (uint32_t s = 0; s < 17; ++s) EXPECT_EQ(psp_read16(r19 + 2 + 2 * s), want[1 + s]);
    // The stored record has no switches: its last nine ids follow directly at 2 + 17 * 2 = 36,
    // while in the board words they start at index 18 + 7 = 25.
    for (uint32_t s = 0; s < 9; ++s) EXPECT_EQ(psp_read16(r19 + 36 + 2 * s), want[25 + s]);
    EXPECT_EQ(psp_read32(data_progress::globals::MASK64), 0xA0FAu);
    EXPECT_EQ(psp_read32(data_progress::globals::MASK64_HIGH), 0x2100u);
    // Now W & M differs from E: record 19 is copied, nothing drawn, W kept.
    g_log.clear();
    fill(-1);
    EXPECT_EQ(board_words(), want);
    EXPECT_TRUE(calls_to(crt::RAND).empty());
    ASSERT_EQ(calls_to(data_tables::SELECT_TABLE212).size(), 1u);
    EXPECT_EQ(psp_read32(data_progress::globals::MASK64), 0xA0FAu);
}

namespace {

struct RebuildRow {
    uint32_t scene, key, kind, number;
    bool flag_set;
    // expected
    bool fills;
    // 5 is the current record's index from the fake, and -1 asks the fill for the generation path.
    int32_t slot;
    uint32_t pending, key_after;
};

} // namespace

TEST_F(FillTest, RebuildChoosesTheSourceAndRetiresACompletedKey) {
    rk::answer(data_progress::CURRENT_RECORD_INDEX, [](const rk::Call&) { return 0x05u; });
    // Scene 2 fills nothing. In scene 3 a zero key fills from the current record, a key whose flag
    // is set is cleared first and then does the same, and a key whose flag is not set fills with
    // -1 and leaves pending at 1.
    const RebuildRow rows[] = {
        {2, 0x22, 1, 5, false, false, 0, 0, 0x22},
        {3, 0, 0, 0, false, true, 5, 0, 0},
        {3, 0x22, 1, 5, true, true, 5, 0, 0},     // flag 1951 set: retired
        {3, 0x22, 0, 5, true, true, 5, 0, 0},     // flag 1991
        {3, 0x22, 1, 5, false, true, -1, 1, 0x22},
        {3, 0x99, 0, 0xFFFF, true, true, 5, 0, 0}, // no match: record 0; flag wraps to 1985
    };
    for (const RebuildRow& r : rows) {
        psp_write32(shell::globals::CURRENT_SCENE_ID, r.scene);
        psp_write32(data_progress::globals::SCRIPT_VAR_211, r.key);
        psp_write32(flow::globals::FLOW_CHOSEN_ID, 0x12340077);
        const uint32_t R = r.key == 0x99 ? kDbRecords : kDbRecords + 212;
        psp_write32(R + data_tables::table212_record::KIND, r.kind);
        psp_write32(R + data_tables::table212_record::NUMBER, r.number);
        // The flag number is cut to 16 bits: 5 gives 1951 or 1991 depending on the kind, and
        // 0xFFFF + 1986 wraps to 1985.
        const uint32_t flag = (r.number + (r.kind ? 1946 : 1986)) & 0xFFFF;
        g_flags.clear();
        if (r.flag_set) g_flags.insert(flag);
        kit::plant32(MV_GEN_MASK_LO, {0x0F0F, 0x8000});
        psp_write32(data_progress::globals::MASK64, 0xFFFF);
        psp_write32(data_progress::globals::MASK64_HIGH, 0x8001);
        psp_write32(kBoard + RB_STEP, 4);
        g_log.clear();
        rk::call(0xA69D8, {kBoard, kManager + 4});
        EXPECT_EQ(psp_read32(kBoard + RB_MANAGER), kManager + 4);
        EXPECT_EQ(state0(), 0u);
        // The fill asks for the link mode, so that call is the sign that it ran.
        const auto links = calls_to(data_progress::LINK_MODE);
        EXPECT_EQ(!links.empty(), r.fills) << r.scene << " " << r.key;
        EXPECT_EQ(psp_read32(kBoard + RB_PENDING), r.pending);
        EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_211), r.key_after);
        const bool retired = r.scene == 3 && r.key != 0 && r.flag_set;
        EXPECT_EQ(psp_read32(flow::globals::FLOW_CHOSEN_ID), retired ? 0u : 0x12340077u);
        // Retiring removes M's bits from the word: 0xFFFF without 0x0F0F is 0xF0F0, and 0x8001
        // without 0x8000 is 1.
        EXPECT_EQ(psp_read32(data_progress::globals::MASK64), retired ? 0xF0F0u : 0xFFFFu);
        EXPECT_EQ(psp_read32(data_progress::globals::MASK64_HIGH), retired ? 0x0001u : 0x8001u);
        if (r.scene == 3 && r.key != 0) {
            const auto tests = calls_to(data_progress::TEST_FLAG);
            ASSERT_FALSE(tests.empty());
            // The key's flag is tested before the fill makes its own switch tests, so it is the
            // first in the log.
            EXPECT_EQ(tests[0].args[1], flag);
        }
        if (r.fills && r.slot >= 0) {
            // The progress-record copy asks for the selected record.
            const auto at = calls_to(data_progress::PROGRESS_RECORD);
            ASSERT_EQ(at.size(), 1u);
            EXPECT_EQ(at[0].args[1], (uint32_t)r.slot);
        }
        if (r.fills && r.slot < 0) {
            EXPECT_FALSE(calls_to(data_tables::SELECT_TABLE212).empty());
        }
    }
}
