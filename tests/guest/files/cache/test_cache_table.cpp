// The file cache's entry table: searches, accessors, insertion with
// reference counting, the reference drop, purge, release of all, clear and
// construction.
#include "cache_test_kit.h"
#include "guest/gfx/gdata/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

#include <algorithm>

using namespace cache_kit;

namespace {

// Passed as the first argument of the calls into the cache. The entry array begins at this very
// address, so kit::bytes(C, n * FC_ENTRY_SIZE) is a snapshot of the first n slots.
constexpr uint32_t C = FILE_CACHE;

// Gives the guest address of the entry, or 0 on a miss. A hit also stores its index in the cache,
// and the reference drop at 0x10040 relies on that index, so the drop tests call this first.
uint32_t search(uint32_t hash) { return kit::call(0xFF54, {C, hash}); }

// Takes an unsigned word, so -1 is planted as 0xFFFFFFFF. Tests plant a value that the call under
// test would not produce, which makes both a write and a missing write visible.
void set_last_index(uint32_t v) { kit::plant32(C + FC_LAST_INDEX, {v}); }

// Reads no further than the entry count, so stale slots behind the last entry do not show up in
// the result.
std::vector<uint32_t> hashes() {
    std::vector<uint32_t> h;
    for (int32_t i = 0; i < entry_count(); ++i) h.push_back(entry((uint32_t)i).hash);
    return h;
}

// The planted hashes lie on both sides of 0x80000000. A signed comparison would take 0x80000000
// and 0xF0000000 for negative numbers, see the table as unsorted and miss entries.
TEST(CacheSearch, BinarySearchIsUnsignedAndRemembersHits) {
    setup();
    plant_entries({0x10, 0x7FFFFFFF, 0x80000000, 0xF0000000});
    struct Case {
        uint32_t hash;
        int32_t index; // -1: not found
    };
    static const Case cases[] = {
        {0x10, 0}, {0x7FFFFFFF, 1}, {0x80000000, 2}, {0xF0000000, 3},
        {0x0F, -1}, {0x11, -1}, {0x80000001, -1}, {0xFFFFFFFF, -1},
    };
    for (const Case& c : cases) {
        // 77 is no valid index in a table of four, so a hit must replace it and a miss must leave
        // it.
        set_last_index(77);
        const uint32_t got = search(c.hash);
        if (c.index < 0) {
            EXPECT_EQ(got, 0u) << std::hex << c.hash;
            EXPECT_EQ(last_index(), 77) << "a miss leaves the remembered index";
        } else {
            EXPECT_EQ(got, entry_addr((uint32_t)c.index)) << std::hex << c.hash;
            EXPECT_EQ(last_index(), c.index);
        }
    }
}

TEST(CacheSearch, EmptyAndSingleTables) {
    setup();
    plant_entries({0x55});
    set_last_index(3);
    EXPECT_EQ(search(0x55), entry_addr(0));
    EXPECT_EQ(last_index(), 0);
    // The miss comes after a hit at index 0, and the remembered index stays 0 instead of turning
    // into -1.
    EXPECT_EQ(search(0x56), 0u);
    EXPECT_EQ(last_index(), 0);
    // The slot still holds the hash, but an empty table has no entries.
    kit::plant32(C + FC_ENTRY_COUNT, {0});
    // Both searches are bounded by the count: with a count of 0 neither the hash nor the object
    // still lying in slot 0 is found, and the 9 stays.
    set_last_index(9);
    EXPECT_EQ(search(0x55), 0u);
    EXPECT_EQ(kit::call(0xFFE8, {C, entry(0).object}), 0u);
    EXPECT_EQ(last_index(), 9);
}

// Entry 2 is given the object of entry 1, so two entries match. The search goes up from index 0
// and answers entry 1; a miss leaves the remembered index, as in the search by hash.
TEST(CacheSearch, ByObjectTakesTheFirstMatch) {
    setup();
    std::vector<uint32_t> o = plant_entries({1, 2, 3});
    kit::plant32(entry_addr(2) + FCE_OBJECT, {o[1]});
    EXPECT_EQ(kit::call(0xFFE8, {C, o[1]}), entry_addr(1));
    EXPECT_EQ(last_index(), 1);
    EXPECT_EQ(kit::call(0xFFE8, {C, 0x12345678}), 0u);
    EXPECT_EQ(last_index(), 1);
}

// Enters the search loops past their start, with the loop state already in t0 and t1. For the
// binary search these are the low and high index, the high one inclusive: 0 and 3 span four
// entries. The two linear searches keep their running index in t0.
TEST(CacheSearch, LoopHeadsResumeFromTheirRegisters) {
    setup();
    plant_entries({0x10, 0x20, 0x30, 0x40});
    // Key 0x99 is listed twice, so the start index decides the answer: from 0 it is the first
    // record, from 1 the third, two records of 8 bytes further on.
    plant_records(FC_LOADS, FC_LOAD_COUNT, {{0x99, 0}, {0x77, 1}, {0x99, 1}});
    struct Case {
        uint32_t entry;
        uint32_t a1;
        uint32_t t0, t1;
        uint32_t want;
    };
    const Case cases[] = {
        {0xFF78, 0x40, 0, 3, entry_addr(3)},          // full range
        {0xFF78, 0x10, 1, 3, 0},                      // lo already past the hash
        {0x10008, entry(1).object, 0, 0, entry_addr(1)},
        {0x10008, entry(1).object, 2, 0, 0},          // i already past the match
        {0xF730, 0x99, 0, 0, C + FC_LOADS},
        {0xF730, 0x99, 1, 0, C + FC_LOADS + 16},      // done records are not skipped
    };
    for (const Case& c : cases) {
        // The registers are set right before the call because the loop heads read them as they
        // are; they are no arguments of kit::call.
        psp_cpu.gpr[PSP_T0] = c.t0;
        psp_cpu.gpr[PSP_T1] = c.t1;
        EXPECT_EQ(kit::call(c.entry, {C, c.a1}), c.want) << std::hex << c.entry << " t0 " << c.t0;
    }
}

// Each accessor looks up the hash first and then touches one field of the entry found. For an
// uncached hash the readers answer 0 and the writers change nothing.
TEST(CacheAccessors, ReadAndWriteTheFieldOfTheHash) {
    setup();
    std::vector<uint32_t> o = plant_entries({5, 9});
    EXPECT_EQ(kit::call(0xFC98, {C, 9}), o[1]);
    EXPECT_EQ(kit::call(0xFC98, {C, 7}), 0u);
    EXPECT_EQ(kit::call(0x105D8, {C, 9}), entry(1).width);
    EXPECT_EQ(kit::call(0x105F8, {C, 5}), entry(0).height);
    EXPECT_EQ(kit::call(0x105D8, {C, 7}), 0u);

    EXPECT_EQ(kit::call(0xFC50, {C, 9, 1}), entry_addr(1));
    EXPECT_EQ(entry(1).keep, 1u);
    // Covers the two entries and the free slot behind them, so a stray write for the uncached hash
    // 7 would show there too.
    const std::vector<uint8_t> before = kit::bytes(C, 3 * FC_ENTRY_SIZE);
    EXPECT_EQ(kit::call(0xFC50, {C, 7, 1}), 0u);
    EXPECT_EQ(kit::bytes(C, 3 * FC_ENTRY_SIZE), before);

    constexpr uint32_t words = 0x2A0000;
    // Starts one word before the target and ends one word after it. The outer words must keep
    // 0xCD, which proves that exactly two words, width and then height, are written.
    kit::fill(words - 4, 16, 0xCD);
    kit::call(0x10618, {C, words, 5});
    std::vector<uint8_t> want(16, 0xCD);
    const uint32_t w = entry(0).width, h = entry(0).height;
    std::memcpy(&want[4], &w, 4);
    std::memcpy(&want[8], &h, 4);
    EXPECT_EQ(kit::bytes(words - 4, 16), want);
    // Hash 7 is not cached: the two words keep the size of hash 5 and are not set to zero.
    kit::call(0x10618, {C, words, 7});
    EXPECT_EQ(kit::bytes(words - 4, 16), want);
}

// The hashes stay in place because they are the sort key; moving them along with the contents
// would break the binary search.
TEST(CacheAccessors, ExchangeSwapsContentsButKeepsHashes) {
    setup();
    std::vector<uint32_t> o = plant_entries({5, 9, 12});
    // Four words from the archive key on: archive, width, height and keep. They differ between the
    // two entries, so a field left out of the exchange is noticed.
    kit::plant32(entry_addr(0) + FCE_ARCHIVE_KEY, {0xA0, 1, 2, 1});
    kit::plant32(entry_addr(2) + FCE_ARCHIVE_KEY, {0xA2, 3, 4, 0});
    const Entry a = entry(0), c = entry(2);
    kit::call(0xFDDC, {C, 5, 12});
    // Index 2 belongs to hash 12, the second of the two hashes passed.
    EXPECT_EQ(last_index(), 2);
    const Entry a2 = entry(0), c2 = entry(2);
    EXPECT_EQ(a2.hash, 5u);
    EXPECT_EQ(c2.hash, 12u);
    EXPECT_EQ((std::array<uint32_t, 5>{a2.object, a2.archive, a2.width, a2.height, a2.keep}),
              (std::array<uint32_t, 5>{c.object, c.archive, c.width, c.height, c.keep}));
    EXPECT_EQ((std::array<uint32_t, 5>{c2.object, c2.archive, c2.width, c2.height, c2.keep}),
              (std::array<uint32_t, 5>{a.object, a.archive, a.width, a.height, a.keep}));
    // A lookup of hash 5 now gives the object that was planted for hash 12.
    EXPECT_EQ(kit::call(0xFC98, {C, 5}), o[2]);

    const std::vector<uint8_t> before = kit::bytes(C, 3 * FC_ENTRY_SIZE);
    // An exchange of an entry with itself, and one where the second hash is not cached, must both
    // leave the three entries byte for byte as they were.
    kit::call(0xFDDC, {C, 9, 9});
    kit::call(0xFDDC, {C, 9, 77});
    EXPECT_EQ(kit::bytes(C, 3 * FC_ENTRY_SIZE), before);
}

// ---- insertion -------------------------------------------------------------------------

struct InsertCase {
    const char* name;
    // Has to be in ascending unsigned order, since the entries are planted as listed and the
    // insertion searches them as a sorted table.
    std::vector<uint32_t> present;
    uint32_t hash;
    // Index at which the new entry must end up, counted after the insertion.
    uint32_t position;
    uint32_t copies; // entries moved up
};

class CacheInsert : public ::testing::TestWithParam<InsertCase> {};

// The new entry gets the archive key passed, keep 0 and a fresh object with one reference. Its
// place follows from the unsigned order of the hashes.
TEST_P(CacheInsert, NewHashGoesToItsSortedPlace) {
    const InsertCase& c = GetParam();
    setup();
    for (uint32_t i = 0; i < c.present.size(); ++i) {
        // The words are hash, object, archive, width, height and keep. Nearly every field depends
        // on the index, so a record moved only in part would differ from the snapshot.
        kit::plant32(entry_addr(i), {c.present[i], make_object(1), 0xA0 + i, 100 + i, 200 + i, i & 1});
    }
    kit::plant32(C + FC_ENTRY_COUNT, {(uint32_t)c.present.size()});
    // The free slot holds garbage instead of zeros. Where the new entry lands in it, as in the
    // cases "empty" and "greatest", keep reads 0 only if the insertion writes it.
    kit::fill(entry_addr((uint32_t)c.present.size()), FC_ENTRY_SIZE, 0xEE);
    set_last_index(5);
    // One slot more than there are entries, so the snapshots before and after the insertion have
    // the same length.
    const std::vector<uint8_t> before = kit::bytes(C, FC_ENTRY_SIZE * (c.present.size() + 1));
    kit::call_log().clear();

    const uint32_t got = kit::call(0x10378, {C, c.hash, 0xABCD});
    ASSERT_EQ(got, entry_addr(c.position));
    // One memcpy for each entry moved up. The moves have to begin at the last entry, or a record
    // would be overwritten before it was copied.
    EXPECT_EQ(calls_to(kMemcpyNid), c.copies);
    EXPECT_EQ(entry_count(), (int32_t)c.present.size() + 1);
    // The lookup before the insertion is a miss, and the insertion itself does not record its
    // position either.
    EXPECT_EQ(last_index(), 5);
    const Entry e = entry(c.position);
    EXPECT_EQ(e.hash, c.hash);
    EXPECT_EQ(e.archive, 0xABCDu);
    EXPECT_EQ(e.keep, 0u);
    EXPECT_EQ(refs(e.object), 1);
    // Entries before the position stay, those after moved up as whole records.
    const size_t at = FC_ENTRY_SIZE * c.position;
    const std::vector<uint8_t> after = kit::bytes(C, FC_ENTRY_SIZE * (c.present.size() + 1));
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + at, after.begin()));
    // In the case "middle" the position is 2 of three entries: at is 48, and the old bytes 48 to
    // 71 must be found again at 72 to 95.
    EXPECT_TRUE(std::equal(before.begin() + at, before.begin() + FC_ENTRY_SIZE * c.present.size(),
                           after.begin() + at + FC_ENTRY_SIZE));
}

// 0x25 falls between 0x20 and 0x30, so it takes index 2 and moves one entry. In the case
// "unsigned" 0x80000000 goes behind 0x7FFFFFFF, while a signed order would put it first.
INSTANTIATE_TEST_SUITE_P(Positions, CacheInsert,
                         ::testing::Values(InsertCase{"empty", {}, 0x40, 0, 0},
                                           InsertCase{"greatest", {0x10, 0x20}, 0x30, 2, 0},
                                           InsertCase{"smallest", {0x10, 0x20, 0x30}, 0x05, 0, 3},
                                           InsertCase{"middle", {0x10, 0x20, 0x30}, 0x25, 2, 1},
                                           InsertCase{"unsigned", {0x10, 0x7FFFFFFF}, 0x80000000, 2, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The entry keeps its archive key 0x77 although 0x99 is passed, and no object is created. The
// count of the existing object goes from 4 to 5, and the hit is remembered as index 1.
TEST(CacheInsertion, PresentHashAddsAReference) {
    setup();
    std::vector<uint32_t> o = plant_entries({0x10, 0x20}, {1, 4});
    kit::plant32(entry_addr(1) + FCE_ARCHIVE_KEY, {0x77});
    kit::call_log().clear();
    EXPECT_EQ(kit::call(0x10378, {C, 0x20, 0x99}), entry_addr(1));
    EXPECT_EQ(refs(o[1]), 5);
    EXPECT_EQ(entry(1).archive, 0x77u);
    EXPECT_EQ(entry_count(), 2);
    EXPECT_EQ(last_index(), 1);
    EXPECT_EQ(calls_to(gfx_gdata::CREATE), 0u);
}

TEST(CacheInsertion, FullTableOrNoObjectInsertsNothing) {
    setup();
    // Even hashes from 2 to 2752, so hash 1 is absent and would sort before the first entry.
    for (uint32_t i = 0; i < FC_MAX_ENTRIES; ++i) kit::plant32(entry_addr(i), {2 * i + 2, make_object(1)});
    kit::plant32(C + FC_ENTRY_COUNT, {FC_MAX_ENTRIES});
    kit::call_log().clear();
    EXPECT_EQ(kit::call(0x10378, {C, 1, 0}), 0u);
    EXPECT_EQ(calls_to(gfx_gdata::CREATE), 0u);
    EXPECT_EQ(entry_count(), 1376);
    // The lookup comes before the limit: a hash that is present still gets its reference in a full
    // table, here 1 + 1 = 2.
    EXPECT_EQ(kit::call(0x10378, {C, 2 * 1375 + 2, 0}), entry_addr(1375));
    EXPECT_EQ(refs(entry(1375).object), 2);

    // With a count of 1 there is room again, so this time it is the failing object creation that
    // stops the insertion.
    kit::plant32(C + FC_ENTRY_COUNT, {1});
    lib().make_fails = true;
    // Hash 1 would go to index 0 and push hash 2 up. Unchanged bytes show that no entry is moved
    // when there is no object to insert.
    const std::vector<uint8_t> before = kit::bytes(C, 3 * FC_ENTRY_SIZE);
    EXPECT_EQ(kit::call(0x10378, {C, 1, 0}), 0u);
    EXPECT_EQ(kit::bytes(C, 3 * FC_ENTRY_SIZE), before);
    EXPECT_EQ(entry_count(), 1);
}

// ---- reference drop -----------------------------------------------------------------------

TEST(CacheDrop, CountsDownThenRemovesAtTheLastReference) {
    setup();
    std::vector<uint32_t> o = plant_entries({1, 2, 3}, {1, 3, 1});
    // Sets the remembered index to 1. The drop is given the entry's address, but a removal takes
    // the position from this index.
    search(2);
    kit::call(0x10040, {C, entry_addr(1)});
    EXPECT_EQ(refs(o[1]), 2);
    EXPECT_EQ(entry_count(), 3);

    // The reference count is the first word of the object, so this makes the next drop the last
    // one.
    kit::plant32(o[1], {1});
    const std::vector<uint8_t> third = kit::bytes(entry_addr(2), FC_ENTRY_SIZE);
    search(2);
    kit::call(0x10040, {C, entry_addr(1)});
    EXPECT_TRUE(destroyed(o[1]));
    EXPECT_EQ(hashes(), (std::vector<uint32_t>{1, 3}));
    // The whole record of hash 3 moves down into the gap, and its old slot loses hash and object.
    EXPECT_EQ(kit::bytes(entry_addr(1), FC_ENTRY_SIZE), third);
    EXPECT_EQ(entry(2).hash, 0u);
    EXPECT_EQ(entry(2).object, 0u);
    // A removal shifts the indexes, so the remembered one is reset. The next removal needs a new
    // search first.
    EXPECT_EQ(last_index(), -1);

    // The last entry: nothing moves.
    kit::call_log().clear();
    // After the first removal hash 3 sits at index 1 and is the last entry.
    search(3);
    kit::call(0x10040, {C, entry_addr(1)});
    EXPECT_EQ(calls_to(kMemcpyNid), 0u);
    EXPECT_EQ(hashes(), (std::vector<uint32_t>{1}));
    EXPECT_EQ(entry(1).hash, 0u);
    EXPECT_EQ(entry(1).object, 0u);
    EXPECT_TRUE(destroyed(o[2]));
    EXPECT_FALSE(destroyed(o[0]));
}

// A null entry address and an entry without object are ignored. A last reference dropped with no
// valid index still destroys the object, but the entry stays listed.
TEST(CacheDrop, IgnoresNullAndRefusesARemovalWithoutIndex) {
    setup();
    std::vector<uint32_t> o = plant_entries({1, 2});
    kit::plant32(entry_addr(1) + FCE_OBJECT, {0});
    const std::vector<uint8_t> before = kit::bytes(C, FC_ENTRY_SIZE * 3);
    kit::call(0x10040, {C, 0});
    kit::call(0x10040, {C, entry_addr(1)});
    EXPECT_EQ(kit::bytes(C, FC_ENTRY_SIZE * 3), before);

    // No search before the drop: last_index is -1, which would copy entry 0
    // over the words before the table.
    kit::fill(C - 32, 32, 0xAB);
    // Index -1 would stand for the 24 bytes in front of the table; the 32 bytes filled with 0xAB
    // cover them.
    set_last_index(0xFFFFFFFFu);
    kit::call(0x10040, {C, entry_addr(0)});
    EXPECT_TRUE(destroyed(o[0]));
    EXPECT_EQ(entry(0).object, 0u);
    // The slot keeps its place in the count with a null object, and the refusal is counted once.
    EXPECT_EQ(entry_count(), 2);
    EXPECT_EQ(kit::bytes(C - 32, 32), std::vector<uint8_t>(32, 0xAB));
    EXPECT_EQ(cache_refusals(CACHE_REFUSE_BAD_INDEX), 1u);
}

// ---- purge, release of all, clear ------------------------------------------------------------

struct PurgeCase {
    const char* name;
    // With 1 the keep field of each entry is respected, with 0 it is ignored.
    uint32_t mode;
    std::vector<uint32_t> keep;     // per entry of {1, 2, 3, 4}
    std::vector<uint32_t> survivors;
};

class CachePurge : public ::testing::TestWithParam<PurgeCase> {};

// The planted counts 1, 5 and 2 make no difference: an entry is either kept as it is or its object
// is destroyed at once.
TEST_P(CachePurge, DestroysEveryEntryNotKeptWhateverItsCount) {
    const PurgeCase& c = GetParam();
    setup();
    std::vector<uint32_t> o = plant_entries({1, 2, 3, 4}, {1, 5, 2, 1});
    for (uint32_t i = 0; i < 4; ++i) kit::plant32(entry_addr(i) + FCE_KEEP, {c.keep[i]});
    // An entry whose object is already gone is removed without a release.
    kit::plant32(entry_addr(3) + FCE_OBJECT, {0});
    set_last_index(2);
    kit::call(0xFC34, {C, c.mode});
    EXPECT_EQ(hashes(), c.survivors);
    EXPECT_EQ(last_index(), -1);
    // Stops before the fourth entry, whose object was set to null and so cannot be destroyed.
    for (uint32_t i = 0; i < 3; ++i) {
        const bool kept = std::count(c.survivors.begin(), c.survivors.end(), i + 1) != 0;
        EXPECT_EQ(destroyed(o[i]), !kept) << "entry " << i;
    }
    // One release for each of the three real objects that does not survive. Entry 4 has none and
    // is left out: survivors {1, 3} give 3 - 2 = 1, and {1, 2, 3, 4} give 3 - 3 = 0.
    EXPECT_EQ(calls_to(gfx_gdata::RELEASE), 3 - (uint32_t)std::count_if(c.survivors.begin(), c.survivors.end(),
                                                                  [](uint32_t h) { return h != 4; }));
}

// "mode0_empties" marks each entry as kept and still expects an empty table. In "all_kept" entry 4
// survives without an object, so a null object alone is no reason for removal.
INSTANTIATE_TEST_SUITE_P(Modes, CachePurge,
                         ::testing::Values(PurgeCase{"kept_survive", 1, {1, 0, 1, 0}, {1, 3}},
                                           PurgeCase{"mode0_empties", 0, {1, 1, 1, 1}, {}},
                                           PurgeCase{"none_kept", 1, {0, 0, 0, 0}, {}},
                                           PurgeCase{"all_kept", 1, {1, 1, 1, 1}, {1, 2, 3, 4}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CachePurgeEmpty, OnlyForgetsTheIndex) {
    setup();
    set_last_index(4);
    kit::call_log().clear();
    kit::call(0xFC34, {C, 1});
    EXPECT_EQ(last_index(), -1);
    EXPECT_TRUE(kit::call_log().empty());
}

TEST(CacheReleaseAll, DestroysEverythingAndClearKeepsEverything) {
    setup();
    // Whatever the count, even one past 16 bits, the release sets it to 1.
    std::vector<uint32_t> o = plant_entries({1, 2, 3}, {1, 0x10004, 2});
    // The release of everything must ignore the keep field, unlike a purge with mode 1.
    kit::plant32(entry_addr(1) + FCE_KEEP, {1});
    const std::vector<uint8_t> before = kit::bytes(C, FC_ENTRY_SIZE * 3);
    // The clear resets just the count and the remembered index. Entries and objects stay in
    // memory, which is why restoring the count below brings them back.
    kit::call(0xFE8C, {C});
    EXPECT_EQ(entry_count(), 0);
    EXPECT_EQ(last_index(), -1);
    EXPECT_EQ(kit::bytes(C, FC_ENTRY_SIZE * 3), before);
    EXPECT_TRUE(lib().destroyed.empty());

    kit::plant32(C + FC_ENTRY_COUNT, {3, 1});
    kit::call(0xFEAC, {C});
    for (uint32_t x : o) EXPECT_TRUE(destroyed(x));
    EXPECT_EQ(entry_count(), 0);
    EXPECT_EQ(last_index(), -1);
    // The release nulls the objects but leaves the hashes, while the removal by a drop clears both
    // in the slot it vacates.
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(entry(i).hash, i + 1);
        EXPECT_EQ(entry(i).object, 0u);
    }
}

TEST(CacheTableLifecycle, ConstructsEntriesInPlaceAndFreesOnlyWhenAsked) {
    setup();
    kit::Fake& construct = kit::fake_array_construct();
    // Stands in for the routine that zeroes the words at offsets 12 and 16, the width and height
    // of an entry, and returns its argument.
    kit::fake(inlined::CLEAR_WORDS_12_16, 0, [] {
        kit::plant32(psp_cpu.gpr[PSP_A0] + 12, {0, 0});
        psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A0];
    });
    // Garbage in the first two slots shows which fields construction writes: width and height
    // become 0, the hash keeps its 0xEE bytes.
    kit::fill(C, FC_ENTRY_SIZE * 2, 0xEE);
    EXPECT_EQ(kit::call(0xFE24, {C}), C);
    ASSERT_EQ(construct.calls.size(), 1u);
    EXPECT_EQ(construct.calls[0].args[1], 1376u);
    EXPECT_EQ(construct.calls[0].args[2], 24u);
    EXPECT_EQ(construct.calls[0].args[3], 0xDE1F8u);
    EXPECT_EQ(entry(1).hash, 0xEEEEEEEEu);
    EXPECT_EQ(entry(1).width, 0u);
    EXPECT_EQ(entry(1).height, 0u);

    kit::Fake& free = kit::fake(sys::HEAP_DELETE);
    // Bit 0 of the second argument asks for the memory to be freed. It is clear in 2 and set in 3,
    // and a null table is not freed even with the bit set.
    kit::call(0xFE5C, {C, 2});
    kit::call(0xFE5C, {0, 1});
    EXPECT_TRUE(free.calls.empty());
    kit::call(0xFE5C, {C, 3});
    ASSERT_EQ(free.calls.size(), 1u);
    EXPECT_EQ(free.calls[0].args[0], 0x105BC0u);
    EXPECT_EQ(free.calls[0].args[1], C);
}

// Runs an insertion, a search, a drop and a purge in a row and compares the registers that a
// callee must preserve.
TEST(CacheTable, CallsKeepTheCallersRegisters) {
    setup();
    plant_entries({1, 2, 3});
    psp_cpu.gpr[PSP_S0] = 0x5050;
    psp_cpu.gpr[PSP_S5] = 0x5555;
    const kit::Preserved before = kit::preserved();
    // Hash 0 sorts before 1, so the insertion goes through its moving loop for all three entries.
    kit::call(0x10378, {C, 0, 0});
    search(2);
    kit::call(0x10040, {C, entry_addr(1)});
    kit::call(0xFC34, {C, 1});
    // The return address register is put to 0 before the comparison, so what the calls left in it
    // does not count.
    psp_cpu.gpr[PSP_RA] = 0;
    EXPECT_TRUE(kit::preserved() == before);
}

} // namespace
