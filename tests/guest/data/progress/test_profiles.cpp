// Profile entries: filing a result (best value, clear marks, the rankings
// around a local change), the occupied-slot count, slot removal, the
// ranking sort and its comparator, and the linked-player table.
#include "progress_kit.h"
#include "guest/data/tables/exports.h"

#include <algorithm>
#include <numeric>

namespace {

// ProfileRecord slot s at +0x19AEC + 5,960 s of the progress model; entry e
// of group g at +24 + 56 g + 8 e of its slot.
uint32_t profile_slot_at(uint32_t pm, uint32_t s) { return pm + 0x19AEC + 5960 * s; }
// An entry is 8 bytes and a group holds 7 of them, hence the step of 56. The header of 24 bytes
// plus 106 groups gives 24 + 56 x 106 = 5,960, the whole slot, so group 105, entry 6 is the last
// entry that fits.
uint32_t profile_entry_at(uint32_t slot, uint32_t g, uint32_t e) { return slot + 24 + 56 * g + 8 * e; }

using pk::kPm;

constexpr uint32_t kRec = 0x08700000; // a StepScoreRecord
constexpr uint32_t kIn = 0x08700100;  // an incoming player record
constexpr uint32_t kAddr = 0x08700200; // its network address
// Holds the slot addresses that the ranking sort rearranges, one 32-bit word per slot.
constexpr uint32_t kArray = 0x08700300;

uint32_t slot(uint32_t s) { return profile_slot_at(kPm, s); }
// Results with a key of 0 to 86 are filed in slot 0, so the expected address needs no slot
// argument.
uint32_t local_entry(uint32_t g, uint32_t e) { return profile_entry_at(slot(0), g, e); }
// Keys 87 to 1086 use a separate run of 1,000 groups with the same shape of 7 entries of 8 bytes.
// The key must be 87 or more, because a smaller one wraps the unsigned subtraction.
uint32_t ext_entry(uint32_t key, uint32_t e) { return kPm + PM_EXTENDED_GROUPS + 56 * (key - 87) + 8 * e; }

// Lays out the 16-byte record at kRec that the filing routine reads: two words, then four
// halfwords. The casts keep the bit pattern of negative values, so -1 is stored as 0xFFFF.
void result(uint32_t score, uint32_t companion, int16_t grade, int16_t f10, int16_t f12, int16_t f14) {
    psp_write32(kRec, score);
    psp_write32(kRec + 4, companion);
    psp_write16(kRec + 8, (uint16_t)grade);
    psp_write16(kRec + 10, (uint16_t)f10);
    psp_write16(kRec + 12, (uint16_t)f12);
    psp_write16(kRec + 14, (uint16_t)f14);
}

class Profiles : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure inside the kit's setup leaves this function at once, before the fills
        // below touch guest memory.
        ASSERT_NO_FATAL_FAILURE(pk::setup());
        // Clears the 31 slots and the 1,000 extended groups in one go. Later tests count nonzero
        // bytes over this same range, so they depend on it starting out as zero.
        kit::fill(kPm + data_progress::progress_model::PROFILES,
                  data_progress::profile_record::SIZE * data_progress::profile_record::SLOTS + 56 * 1000 + 8, 0);
        kit::fill(kPm + data_progress::progress_model::RANK_LIST, 0x208, 0);
        // Both ranking routines are replaced by stubs that return 0. The tests look at when and
        // with which arguments they are called, not at what they compute.
        pk::answer(data_tables::RANK_PROFILES_BEFORE, [](const pk::Call&) { return 0u; });
        pk::answer(data_tables::RANK_PROFILES_AFTER, [](const pk::Call&) { return 0u; });
    }
    // Reduces the call log to the two ranking routines in call order, so a test can check both the
    // number of calls and that the one before comes first.
    static std::vector<uint32_t> ranking_calls() {
        std::vector<uint32_t> out;
        for (const pk::Call& c : pk::g_log)
            if (c.addr == data_tables::RANK_PROFILES_BEFORE || c.addr == data_tables::RANK_PROFILES_AFTER) out.push_back(c.addr);
        return out;
    }
};

TEST_F(Profiles, AddressesOfSlotsAndEntries) {
    // Slot 30 is the last one: 0x19AEC + 5,960 x 30 = 0x4555C.
    EXPECT_EQ(pk::call(0x90378, {kPm, 30}), kPm + 0x4555C);
    EXPECT_EQ(pk::call(0x90398, {kPm, 86, 6}), kPm + data_progress::progress_model::PROFILES + 24 + 56 * 86 + 48);
    EXPECT_EQ(pk::call(0x903D0, {kPm, 87, 0}), kPm + PM_EXTENDED_GROUPS);
    // The last entry of key 1086 ends exactly where RECORDS begins, which ties the size of the
    // extended groups to the field that follows them.
    EXPECT_EQ(pk::call(0x903D0, {kPm, 1086, 6}), kPm + data_progress::progress_model::RECORDS - 8);
    kit::fill(0x08710000, data_progress::profile_record::SIZE, 0x5B);
    // Copies a whole record into slot 0. The nonzero fill shows that every byte arrives, and the
    // zero first byte of slot 1 shows that the copy stops at the record's end.
    pk::call(0x903FC, {kPm, 0x08710000});
    EXPECT_EQ(kit::bytes(slot(0), data_progress::profile_record::SIZE),
              std::vector<uint8_t>(data_progress::profile_record::SIZE, 0x5B));
    EXPECT_EQ(psp_read8(slot(1)), 0u);
}

TEST_F(Profiles, FilingKeepsTheBestAndRaisesTheClearMark) {
    // One filing per row: what the entry held, the record that comes in, and what must come out.
    // The mark and the best value are judged apart, so a row can raise one without the other.
    struct Row {
        uint32_t stored, score;
        int16_t grade, f10;
        uint32_t companion;
        int16_t f12, f14;
        uint8_t old_mark;
        uint32_t want_best, want_value;
        uint8_t want_mark;
    };
    const Row rows[] = {
        {100, 100, 10, 0, 7, 0, 0, 0, 0, 100, 1},                    // equal: no best, the mark still rises
        {100, 101, 20, 0, 500, 300, 200, 0, 1, 101, 4},               // companion = sum
        {100, 101, 20, 0, 500, 300, 199, 0, 1, 101, 3},
        {100, 50, 20, 1, 500, 300, 200, 0, 0, 100, 2},                // +10 above 0 wins over the sum
        {100, 50, 16, 5, 500, 300, 200, 3, 0, 100, 3},                // a mark is never lowered
        {0x7FFFFFFF, 0x80000000, 17, -1, 0xFFFFFFFF, -1, 0, 2, 1, 0x80000000, 4}, // unsigned; sign-extended sum
        {100, 200, 17, 0, 0x12345, 0, 0, 0, 1, 200, 3},
    };
    // The mark follows from the record alone. Grade 20 with +10 at 0 and companion 500 = 300 + 200
    // gives 4, while 300 + 199 gives 3. With +10 at 1 it drops to 2 even though the sum fits.
    // Grade 10 gives 1. The entry then keeps the larger of the old and the new mark.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.score);
        const uint32_t e = local_entry(5, 2);
        psp_write32(e, row.stored);
        // Patterns that no row's record contains, so a write to the companion or to byte +6 shows
        // up even when the score is not a new best.
        psp_write16(e + 4, 0xAAAA);
        psp_write8(e + 6, 0x77);
        psp_write8(e + 7, row.old_mark);
        result(row.score, row.companion, row.grade, row.f10, row.f12, row.f14);
        pk::g_log.clear();
        // The best value, its companion and the mark; byte +6 and the
        // neighbouring entries stay.
        const kit::Untouched u(e, 8, {{0, 8}});
        // Returns 1 just when the score beats the stored value, compared as unsigned. An equal
        // score gives 0, and 0x80000000 beats 0x7FFFFFFF.
        EXPECT_EQ(pk::call(0x90424, {kPm, 5, 2, kRec}), row.want_best);
        EXPECT_TRUE(u.only({{0, 6}, {7, 1}}));
        EXPECT_EQ(psp_read32(e), row.want_value);
        // The record's companion is 32 bits wide but the entry has room for 16, so 0x12345 is kept
        // as 0x2345. Without a new best the old companion stays with the old value.
        EXPECT_EQ(psp_read16(e + 4), row.want_best ? (row.companion & 0xFFFF) : 0xAAAAu);
        EXPECT_EQ(psp_read8(e + 6), 0x77u);
        EXPECT_EQ(psp_read8(e + 7), row.want_mark);
        // A new best is bracketed by two rankings, one before the entry changes and one after. A
        // raised mark alone, as in the first row, triggers neither.
        const std::vector<uint32_t> ranked = {data_tables::RANK_PROFILES_BEFORE, data_tables::RANK_PROFILES_AFTER};
        EXPECT_EQ(ranking_calls(), row.want_best ? ranked : std::vector<uint32_t>());
    }
}

TEST_F(Profiles, FilingChoosesTheTableByKey) {
    struct Row {
        uint32_t key, e, entry;
        bool ranked, filed;
    };
    // The rows sit on both sides of each limit: keys 86 and 87, 1086 and 1087, entries 6 and 7,
    // and 0xFFFFFFFF for a negative key or entry.
    const Row rows[] = {
        {86, 6, local_entry(86, 6), true, true},   {0, 0, local_entry(0, 0), true, true},
        {87, 0, ext_entry(87, 0), false, true},    {1086, 6, ext_entry(1086, 6), false, true},
        {1087, 0, 0, false, false},                {0xFFFFFFFF, 0, 0, false, false},
        {5, 7, 0, false, false},                   {90, 0xFFFFFFFF, 0, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        // Each row starts from empty tables, so the score of 9 is a new best wherever it lands and
        // the count of nonzero bytes below starts at none.
        kit::fill(kPm + data_progress::progress_model::PROFILES,
                  data_progress::profile_record::SIZE * data_progress::profile_record::SLOTS + 56 * 1000 + 8, 0);
        result(9, 3, 20, 0, 1, 2);
        pk::g_log.clear();
        EXPECT_EQ(pk::call(0x90424, {kPm, row.key, row.e, kRec}), row.filed ? 1u : 0u);
        // Extended entries are filed without any ranking, while an entry in slot 0 gets the pair.
        EXPECT_EQ(ranking_calls().size(), row.ranked ? 2u : 0u);
        const std::vector<uint8_t> all = kit::bytes(
            kPm + data_progress::progress_model::PROFILES,
            data_progress::profile_record::SIZE * data_progress::profile_record::SLOTS + 56 * 1000 + 8);
        // A filed result leaves exactly three nonzero bytes: the score 9, the companion 3 and the
        // mark 4. One byte more anywhere in the range would mean that a second place was written.
        EXPECT_EQ((size_t)std::count(all.begin(), all.end(), 0), all.size() - (row.filed ? 3 : 0));
        if (row.filed) {
            EXPECT_EQ(psp_read32(row.entry), 9u);
            EXPECT_EQ(psp_read8(row.entry + 7), 4u);
        }
    }
    // Four rows are refused but this guard counts three of them, so one refusal does not pass
    // through this counter.
    EXPECT_EQ(data_progress_guard_count(PG_GUARD_ENTRY), 3u);
}

// Gives a slot a one-character name, the last byte of its address and a word that differs from
// slot to slot. A mac_last of 0 leaves the address as it was, which after SetUp means all zero.
void occupy(uint32_t s, uint16_t name, uint8_t mac_last) {
    psp_write16(slot(s), name);
    if (mac_last) psp_write8(slot(s) + data_progress::profile_record::ADDRESS + 5, mac_last);
    psp_write32(slot(s) + data_progress::profile_record::WORD, 0x1000 + s);
}

TEST_F(Profiles, OccupiedSlotsNeedANameAndAnAddress) {
    occupy(0, 'A', 1);
    occupy(1, 'B', 2);
    occupy(2, 'C', 0);  // no address
    occupy(3, 0, 4);    // no name
    occupy(30, 'D', 5);
    // Here the first address byte is set and the last is zero, unlike in the slots that occupy
    // fills.
    psp_write8(slot(4) + data_progress::profile_record::ADDRESS, 9);
    psp_write16(slot(4), 'E');
    // Slots 2 and 3 drop out because each lacks one half. Four slots have a name and some nonzero
    // address byte (0, 1, 4 and 30), yet the expected count is three.
    EXPECT_EQ(pk::call(0x905B4, {kPm}), 3u);
}

TEST_F(Profiles, RemovalRanksAroundEveryEntryAndShiftsTheSlots) {
    for (uint32_t s = 1; s <= 5; ++s) occupy(s, (uint16_t)('A' + s), (uint8_t)s);
    // The very last entry of slot 3 gets a value, so the two handlers below can watch the moment
    // it is cleared.
    psp_write32(profile_entry_at(slot(3), 105, 6), 0x33);
    psp_write32(kPm + PM_RANK_COUNT, 9);
    // Slots 4 and 5 are saved before the removal, because they must turn up unchanged one place
    // lower.
    const std::vector<uint8_t> four = kit::bytes(slot(4), data_progress::profile_record::SIZE),
                               five = kit::bytes(slot(5), data_progress::profile_record::SIZE);
    EXPECT_EQ(pk::call(0x905B4, {kPm}), 5u);
    // The entry is clear by the ranking after it, not before.
    uint32_t seen_before = 0, seen_after = 0xFFFFFFFF;
    // The starting values 0 and 0xFFFFFFFF are both wrong answers, so a handler that is not
    // reached for this entry fails the checks instead of passing by chance.
    pk::answer(data_tables::RANK_PROFILES_BEFORE, [&seen_before](const pk::Call& c) {
        if (c.args[1] == 105 && c.args[2] == 6) seen_before = psp_read32(profile_entry_at(slot(3), 105, 6));
        return 0u;
    });
    pk::answer(data_tables::RANK_PROFILES_AFTER, [&seen_after](const pk::Call& c) {
        if (c.args[1] == 105 && c.args[2] == 6) seen_after = psp_read32(profile_entry_at(slot(3), 105, 6));
        return 0u;
    });
    pk::g_log.clear();
    pk::call(0x90678, {kPm, 3});
    EXPECT_EQ(seen_before, 0x33u);
    EXPECT_EQ(seen_after, 0u);
    std::vector<pk::Call> rankings;
    for (const pk::Call& c : pk::g_log)
        if (c.addr == data_tables::RANK_PROFILES_BEFORE || c.addr == data_tables::RANK_PROFILES_AFTER) rankings.push_back(c);
    // 106 groups of 7 entries make 742, with two rankings for each. This must be a fatal check,
    // since the loop below indexes the vector up to 1,483.
    ASSERT_EQ(rankings.size(), 2u * 742);
    for (uint32_t k = 0; k < 742; ++k) {
        for (uint32_t half = 0; half < 2; ++half) {
            const pk::Call& c = rankings[2 * k + half];
            EXPECT_EQ(c.addr, half ? data_tables::RANK_PROFILES_AFTER : data_tables::RANK_PROFILES_BEFORE);
            // Rankings walk the groups in order with the entries innermost: pair 0 is group 0,
            // entry 0, pair 8 is group 1, entry 1 and pair 741 is group 105, entry 6.
            EXPECT_EQ(c.args[1], k / 7);
            EXPECT_EQ(c.args[2], k % 7);
        }
    }
    EXPECT_EQ(kit::bytes(slot(3), data_progress::profile_record::SIZE), four);
    EXPECT_EQ(kit::bytes(slot(4), data_progress::profile_record::SIZE), five);
    // Slot 5 was occupied before, so it is zero here only because the shift pulled the empty slot
    // 6 over it.
    for (uint32_t s = 5; s <= 30; ++s)
        EXPECT_EQ(kit::bytes(slot(s), data_progress::profile_record::SIZE),
                  std::vector<uint8_t>(data_progress::profile_record::SIZE, 0))
            << s;
    EXPECT_EQ(pk::call(0x905B4, {kPm}), 4u);
    // The rank count planted as 9 is reset to 0 by the removal.
    EXPECT_EQ(psp_read32(kPm + PM_RANK_COUNT), 0u);
}

TEST_F(Profiles, RemovalOfTheLastAndOfNoSlot) {
    occupy(30, 'Z', 3);
    psp_write32(profile_entry_at(slot(30), 0, 0), 5);
    pk::g_log.clear();
    pk::call(0x90678, {kPm, 30});
    // The rankings run for the full 742 entries even though just one of them held a value.
    EXPECT_EQ(ranking_calls().size(), 2u * 742);
    EXPECT_EQ(kit::bytes(slot(30), data_progress::profile_record::SIZE),
              std::vector<uint8_t>(data_progress::profile_record::SIZE, 0));
    // Nothing lies above slot 30, so there is no slot to move down and the removal only has to
    // clear it.
    EXPECT_EQ(pk::calls_to(pk::kMemcpyNid).size(), 0u);
    EXPECT_EQ(data_progress_guard_count(PG_GUARD_SLOT), 0u);
    // Slot 0, 31 and a negative slot: nothing runs, nothing changes.
    occupy(30, 'Z', 3);
    // Slots 1 and 30 are filled again so that a removal that went ahead by mistake would have
    // something to change.
    occupy(1, 'Y', 4);
    const std::vector<uint8_t> before = kit::bytes(
        kPm + data_progress::progress_model::PROFILES,
        data_progress::profile_record::SIZE * data_progress::profile_record::SLOTS + 56 * 1000 + 8);
    for (uint32_t s : {0u, 31u, 0xFFFFFFFFu}) {
        pk::g_log.clear();
        pk::call(0x90678, {kPm, s});
        EXPECT_TRUE(pk::g_log.empty()) << s;
    }
    EXPECT_EQ(kit::bytes(kPm + data_progress::progress_model::PROFILES,
                         data_progress::profile_record::SIZE * data_progress::profile_record::SLOTS + 56 * 1000 + 8),
              before);
    // Three removals are refused and this guard counts two, so one of them is turned away without
    // it.
    EXPECT_EQ(data_progress_guard_count(PG_GUARD_SLOT), 2u);
}

// The described quicksort on the host, over keys.
void reference(std::vector<uint32_t>& a, const std::vector<uint32_t>& key_of, int32_t lo, int32_t hi) {
    auto key = [&](uint32_t p) { return key_of[p]; };
    // The pivot is kept as a slot number, not as a position, so a swap that moves it does not
    // change the key being compared against.
    const uint32_t pivot = a[(size_t)((lo + hi) / 2)];
    int32_t i = lo, j = hi;
    for (;;) {
        while (key(pivot) < key(a[(size_t)i])) ++i;
        while (key(a[(size_t)j]) < key(pivot)) --j;
        if (i >= j) break;
        // Both scans stop on equal keys, so equal elements get swapped too and the sort is not
        // stable. Stopping there also keeps the scans inside the range.
        std::swap(a[(size_t)i++], a[(size_t)j--]);
    }
    // The recursion is skipped for parts of one element or none.
    if (lo < i - 1) reference(a, key_of, lo, i - 1);
    if (j + 1 < hi) reference(a, key_of, j + 1, hi);
}

TEST_F(Profiles, RankingSortOrdersAddressesByEntryHighestFirst) {
    constexpr uint32_t g = 40, e = 3;
    // Plants one key per slot, sorts the slots' addresses and returns the resulting slot numbers.
    // The list must not be empty, because the upper bound passed to the guest is its size less
    // one.
    auto sort = [&](const std::vector<uint32_t>& keys) {
        for (uint32_t s = 0; s < keys.size(); ++s) {
            psp_write32(profile_entry_at(slot(s), g, e), keys[s]);
            psp_write32(kArray + 4 * s, slot(s));
        }
        pk::call(0x907C0, {kPm, kArray, 0, (uint32_t)keys.size() - 1, g, e});
        std::vector<uint32_t> order;
        for (uint32_t s = 0; s < keys.size(); ++s)
            order.push_back((psp_read32(kArray + 4 * s) - slot(0)) / data_progress::profile_record::SIZE);
        return order;
    };
    // The pivot is slot 1 with key 9. Slot 0 (5) and slot 2 (9) are swapped, giving 2, 1, 0, 3,
    // and the remaining part 0, 3 is already in order. Slot 2 therefore ends up ahead of slot 1
    // although their keys are equal.
    EXPECT_EQ(sort({5, 9, 9, 1}), (std::vector<uint32_t>{2, 1, 0, 3}));
    // Read as signed, 0x90000000 would be negative and come last.
    EXPECT_EQ(sort({0x10, 0x90000000}), (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(sort({7}), (std::vector<uint32_t>{0}));
    // With 31 equal keys every order is sorted, so only the exact sequence of swaps tells whether
    // the routine follows the reference.
    std::vector<uint32_t> zeros(31, 0);
    std::vector<uint32_t> all = sort(zeros), want(31);
    std::iota(want.begin(), want.end(), 0);
    reference(want, zeros, 0, 30);
    EXPECT_EQ(all, want);
    std::vector<uint32_t> mixed(31);
    // Mixes large keys with many repeats. The multiplication wraps, so a remainder of 4 gives 0
    // again: slot 1 gets 0 + 1 = 1, and slot 2, with remainder 3, gets 0xC0000002.
    for (uint32_t s = 0; s < 31; ++s) mixed[s] = (s * 7919u) % 5 * 0x40000000u + (s % 3);
    std::vector<uint32_t> ref(31);
    std::iota(ref.begin(), ref.end(), 0);
    reference(ref, mixed, 0, 30);
    EXPECT_EQ(sort(mixed), ref);
    // Checks the reference itself, so that two equal but wrongly sorted lists could not pass.
    for (size_t k = 1; k < 31; ++k) EXPECT_GE(mixed[ref[k - 1]], mixed[ref[k]]);
}

TEST_F(Profiles, ComparatorIsTheWrappingDifference) {
    struct Row {
        uint32_t a, b, want;
    };
    // The result is b less a modulo 2^32, so a larger b gives a positive number: 250 - 100 = 150.
    // For 0x10 - 0x90000000 it wraps to 0x70000010.
    for (const Row& row : {Row{100, 250, 150}, Row{250, 100, (uint32_t)-150}, Row{0x90000000, 0x10, 0x70000010},
                           Row{4, 4, 0}}) {
        kit::plant32(0x08720000, {row.a, 0, row.b});
        // The comparator gets two elements of 8 bytes and follows the pointer in the second word
        // of each. The first words, 1 and 2, must not affect the result.
        kit::plant32(0x08720100, {1, 0x08720000, 2, 0x08720008});
        EXPECT_EQ(pk::call(0x90318, {0x08720100, 0x08720108}), row.want);
    }
}

// ---- linked players ---------------------------------------------------------------

uint32_t linked(uint32_t i) { return kPm + PM_LINKED_PLAYERS + LINKED_PLAYER_SIZE * i; }

void incoming(uint16_t name, uint8_t data, int16_t value, uint8_t mac) {
    // Bytes the test does not set keep 0x99. The expected entry images contain no such filler, so
    // copying from the wrong offset is noticed.
    kit::fill(kIn, 0x50, 0x99);
    kit::fill(kIn, 14, 0);
    psp_write16(kIn, name);
    kit::fill(kIn + 0x0E, 50, data);
    psp_write16(kIn + 0x4C, (uint16_t)value);
    kit::plant8(kAddr, {0x02, 0, 0, 0, 0, mac});
}

// Builds the 76 bytes an entry should hold: name, data from 0x0E to 0x3F, value at 0x40, address
// at 0x42 and flags at 0x48, low byte first. The value moves, since the incoming record has it at
// 0x4C. For -5 the two bytes are 0xFB and 0xFF.
std::vector<uint8_t> entry_image(uint16_t name, uint8_t data, int16_t value, uint8_t mac, uint32_t flags) {
    std::vector<uint8_t> v(76, 0);
    v[0] = name & 0xFF;
    v[1] = name >> 8;
    std::fill(v.begin() + 0x0E, v.begin() + 0x40, data);
    v[0x40] = value & 0xFF;
    v[0x41] = (uint16_t)value >> 8;
    v[0x42] = 0x02;
    v[0x47] = mac;
    for (int i = 0; i < 4; ++i) v[0x48 + (size_t)i] = (uint8_t)(flags >> (8 * i));
    return v;
}

TEST_F(Profiles, LinkedPlayersAreFiledByAddress) {
    // Clears the 19 entries and the 8 bytes behind them.
    kit::fill(linked(0), 76 * 19 + 8, 0);
    incoming('A', 0x11, -5, 1);
    EXPECT_EQ(pk::call(0x909D0, {kPm, kIn, kAddr}), 1u);
    EXPECT_EQ(kit::bytes(linked(0), 76), entry_image('A', 0x11, -5, 1, 3));
    // The same record again: nothing is written, not even the flags.
    psp_write32(linked(0) + 0x48, 0x101);
    pk::g_log.clear();
    EXPECT_EQ(pk::call(0x909D0, {kPm, kIn, kAddr}), 1u);
    EXPECT_EQ(psp_read32(linked(0) + 0x48), 0x101u);
    EXPECT_TRUE(pk::calls_to(pk::kMemsetNid).empty());
    // A new address goes into the first free entry; flags' other bits stay.
    psp_write32(linked(1) + 0x48, 1);
    // Bit 0 marks an entry as taken. Entry 1 has it and is passed over despite its empty contents;
    // entry 2 has only bit 2 and counts as free. Filing sets bits 0 and 1, so 4 becomes 7.
    psp_write32(linked(2) + 0x48, 4);
    incoming('B', 0x22, 7, 2);
    EXPECT_EQ(pk::call(0x909D0, {kPm, kIn, kAddr}), 1u);
    EXPECT_EQ(kit::bytes(linked(2), 76), entry_image('B', 0x22, 7, 2, 7));
    // The same address with a change of name, data or value only: refreshed
    // in place, the neighbours kept.
    const std::vector<uint8_t> one = kit::bytes(linked(1), 76), three = kit::bytes(linked(3), 76);
    struct Row {
        uint16_t name;
        uint8_t data;
        int16_t value;
    };
    // Each row differs in one field from what the entry holds at that point, so all three fields
    // must take part in the comparison that decides on a refresh.
    for (const Row& row : {Row{'C', 0x22, 7}, Row{'C', 0x23, 7}, Row{'C', 0x23, 8}}) {
        incoming(row.name, row.data, row.value, 2);
        EXPECT_EQ(pk::call(0x909D0, {kPm, kIn, kAddr}), 1u);
        EXPECT_EQ(kit::bytes(linked(2), 76), entry_image(row.name, row.data, row.value, 2, 7));
    }
    EXPECT_EQ(kit::bytes(linked(1), 76), one);
    EXPECT_EQ(kit::bytes(linked(3), 76), three);
}

TEST_F(Profiles, AFullTableRefusesNewAddressesAndRefreshesKnownOnes) {
    kit::fill(linked(0), 76 * 19 + 8, 0);
    for (uint8_t i = 0; i < 19; ++i) {
        // The last address byte is the entry number plus one, so each call brings a new address
        // and the entries fill in order.
        incoming((uint16_t)('a' + i), i, i, (uint8_t)(i + 1));
        EXPECT_EQ(pk::call(0x909D0, {kPm, kIn, kAddr}), 1u);
    }
    const std::vector<uint8_t> full = kit::bytes(linked(0), 76 * 19 + 8);
    incoming('x', 0x40, 1, 0x50);
    EXPECT_EQ(pk::call(0x909D0, {kPm, kIn, kAddr}), 0u);
    EXPECT_EQ(kit::bytes(linked(0), 76 * 19 + 8), full);
    // The address ending in 19 belongs to entry 18, the last one, so the search for a known
    // address must reach the table's end before the table is reported as full.
    incoming('y', 0x41, 2, 19);
    EXPECT_EQ(pk::call(0x909D0, {kPm, kIn, kAddr}), 1u);
    EXPECT_EQ(kit::bytes(linked(18), 76), entry_image('y', 0x41, 2, 19, 3));
}

TEST_F(Profiles, AZeroAddressMatchesAFreeEntrysZeroBytes) {
    kit::fill(linked(0), 76 * 19 + 8, 0);
    incoming('A', 1, 1, 1);
    pk::call(0x909D0, {kPm, kIn, kAddr});
    // Entry 1 is free with zero address bytes: a zero address is found there.
    incoming('Z', 5, 3, 0);
    // The helper plants an address starting with 0x02, so it is overwritten here with zeros after
    // the call.
    kit::plant8(kAddr, {0, 0, 0, 0, 0, 0});
    EXPECT_EQ(pk::call(0x909D0, {kPm, kIn, kAddr}), 1u);
    std::vector<uint8_t> want = entry_image('Z', 5, 3, 0, 3);
    // The image builder puts in the usual 0x02, which this address lacks.
    want[0x42] = 0;
    EXPECT_EQ(kit::bytes(linked(1), 76), want);
}

} // namespace
