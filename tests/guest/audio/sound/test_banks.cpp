// Sound banks through a scripted file manager: loads with shared keys, the
// update that finishes a bank once, releases, vanished requests, read
// errors, and the refusals of table entries and entries without memory.
#include "banks_kit.h"
#include "guest/files/manager/exports.h"
#include "guest/system/exports.h"

using namespace banks_kit;

namespace {

constexpr uint32_t kName = 0x08600000;

// The name always goes to the same address, so each load overwrites the one before. The two zeros
// mean no archive and no ready-made hash, so the returned key is the hash of the path.
uint32_t load(const std::string& path) {
    kit::plant_str(kName, path);
    return checked_call(0x16B3C, {P, kName, 0, 0});
}
// Returns 1 while a listed bank still has to be waited for and 0 when nothing is left to wait for.
uint32_t update() { return checked_call(0x170D8, {P}); }
void release(uint32_t key) { checked_call(0x16D5C, {P, key}); }
// The list's first word points to its first entry, or is 0 when nothing is listed; the number of
// entries is 12 bytes further on.
uint32_t head() { return psp_read32(P + VP_LIST); }
uint32_t listed() { return psp_read32(P + VP_LIST + 12); }

// Setup with a bank "BANK_A" whose table gives id 5 one wave (member 1)
// and id 7 two waves (members 2, 3).
uint32_t bank_a() {
    const uint32_t key = kit::name_hash("BANK_A");
    // The last four numbers of a row become the first four bytes of the record, the final one
    // being the wave count. The 3 ahead of the rows is the table's wave total, here 1 + 2.
    plant_table(0x08900000, 3, {{5, 1, 100, 64, 9, 1}, {7, 2, 127, 10, 0, 2}});
    plant_archive(key, 0x08900000, 3, 0x5000);
    return key;
}

// The order matters: setup() drops every fake and gives fresh memory, so the fakes and the player
// can only follow it.
void bank_setup() {
    ASSERT_NO_FATAL_FAILURE(setup());
    fake_heap();
    fake_file_manager();
    fresh_player();
}

} // namespace

TEST(Banks, ConstructorInitialisationAndDestructor) {
    ASSERT_NO_FATAL_FAILURE(setup());
    fake_heap();
    // Filling the player with 0xEE first shows which words the constructor and the initialiser
    // write and which they leave alone.
    kit::fill(P, 0xE138, 0xEE);
    at(0xDC7B8, 0, [] { psp_write32(psp_cpu.gpr[PSP_A0], 0); });
    EXPECT_EQ(checked_call(0x16A50, {P}), P);
    EXPECT_EQ(psp_read16(P), 0xFFFFu);
    for (uint32_t off : {4u, 8u, 12u, 16u, 20u, (uint32_t)VP_LOAD_ERROR}) EXPECT_EQ(psp_read32(P + off), 0u) << off;
    EXPECT_EQ(rec(0, REC_KEY), 0xEEEEEEEEu) << "the records are not touched";
    // The arena is stored as a halfword, so 0x10400 is kept as 0x400.
    checked_call(0x16AC8, {P, 0x10400});
    EXPECT_EQ(psp_read16(P), 0x400u);
    // 2048 records of 28 bytes make 57344 bytes, which is 0xE000. The initialiser clears exactly
    // these and leaves the slots to keep their pattern.
    EXPECT_EQ(kit::bytes(P + VP_RECORDS, 0xE000), std::vector<uint8_t>(0xE000, 0));
    EXPECT_EQ(psp_read32(P + VP_SLOTS), 0xEEEEEEEEu);
    EXPECT_EQ(psp_read32(P + VP_LOAD_ERROR), 0u);
    log().clear();
    // The second argument decides whether the memory is given back: 2 makes no call at all, while
    // 1 frees the player itself.
    checked_call(0x16A98, {P, 2});
    EXPECT_TRUE(log().empty());
    checked_call(0x16A98, {P, 1});
    EXPECT_EQ(host().freed, std::vector<uint32_t>{P});
}

TEST(Banks, LoadVariantsAndArena) {
    struct Row {
        uint32_t arena, archive, hash, opener;
    };
    // Arena 0xFFFF stands for no arena: nothing is entered or left, yet the value is still handed
    // to the opener. The archive and hash columns then choose between opening by name, as a member
    // by name, and as a member by hash.
    const Row rows[] = {{0xFFFF, 0, 0, files_manager::OPEN_PLAIN_IN_PLACE},
                        {0x400, 0, 0, files_manager::OPEN_PLAIN_IN_PLACE},
                        {0x400, 0x777, 0,
                         files_manager::OPEN_PLAIN_MEMBER_IN_PLACE}, {0x400, 0x777, 0x1234, files_manager::OPEN_PLAIN_MEMBER_BY_HASH_IN_PLACE}};
    for (const Row& row : rows) {
        ASSERT_NO_FATAL_FAILURE(bank_setup());
        fresh_player(row.arena);
        kit::plant_str(kName, "SE.BIN");
        const uint32_t key = checked_call(0x16B3C, {P, kName, row.archive, row.hash});
        // A given hash becomes the bank's key as it is; otherwise the key is the hash of the name.
        EXPECT_EQ(key, row.hash ? row.hash : kit::name_hash("SE.BIN"));
        const Rec open = calls_to(row.opener).at(0);
        EXPECT_EQ(open.args[0], FM);
        // The plain open takes no archive, so its arena argument comes one place earlier than in
        // the member opens.
        if (row.opener == files_manager::OPEN_PLAIN_IN_PLACE) {
            EXPECT_EQ(open.args[1], kName);
            EXPECT_EQ(open.args[2], row.arena);
        } else {
            EXPECT_EQ(open.args[1], row.hash ? row.hash : kName);
            EXPECT_EQ(open.args[2], 0x777u);
            EXPECT_EQ(open.args[3], row.arena);
        }
        const bool arena = row.arena != 0xFFFF;
        EXPECT_EQ(calls_to(sys::HEAP_ENTER_ARENA).size(), arena ? 1u : 0u);
        EXPECT_EQ(calls_to(sys::HEAP_LEAVE_ARENA).size(), arena ? 1u : 0u);
        if (arena) {
            EXPECT_EQ(calls_to(sys::HEAP_ENTER_ARENA)[0].args[1], row.arena);
            // Entering has to be the first call and leaving the last, so that the open and the
            // entry's own allocation both happen inside the arena.
            EXPECT_EQ(order().front(), sys::HEAP_ENTER_ARENA);
            EXPECT_EQ(order().back(), sys::HEAP_LEAVE_ARENA);
        }
        const uint32_t e = head();
        ASSERT_NE(e, 0u);
        EXPECT_EQ(psp_read32(e + BANK_KEY), key);
        // A new entry starts with its use count at 0, so the count does not yet include the first
        // load.
        for (uint32_t off : {4u, 8u, 12u, 16u}) EXPECT_EQ(psp_read32(e + off), 0u);
        EXPECT_EQ(calls_to(sys::HEAP_ALLOC).at(0).args[1], 20u);
    }
}

// An entry with no waves gets its bank count, key and four bytes; its
// wave and size words keep what they held.
TEST(Banks, AnEntryWithoutWavesWritesNoWaveWords) {
    ASSERT_NO_FATAL_FAILURE(bank_setup());
    const uint32_t key = kit::name_hash("BANK_Z");
    // The total is 1 although two rows follow: the row for id 9 adds no wave, so the walk goes on
    // to id 5 and ends there.
    plant_table(0x08900000, 1, {{9, 1, 50, 60, 3, 0}, {5, 1, 100, 64, 9, 1}});
    plant_archive(key, 0x08900000, 1, 0x5000);
    EXPECT_EQ(load("BANK_Z"), key);
    ready(key);
    // Taken after the load and just before the update, so that whatever changes in the record was
    // written by the update. The span ends right after the key word.
    const kit::Untouched record(record_of(9), REC_KEY + 4);
    EXPECT_EQ(update(), 0u);
    EXPECT_TRUE(record.only({{0, 4}, {REC_BANKS, 4}, {REC_KEY, 4}}));
    EXPECT_EQ(kit::bytes(record_of(9), 4), (std::vector<uint8_t>{50, 60, 3, 0}));
    EXPECT_EQ(rec(5, REC_WAVE), 0x08A01000u);
}

TEST(Banks, LoadTwiceThenTheUpdateFinishesOnce) {
    ASSERT_NO_FATAL_FAILURE(bank_setup());
    const uint32_t key = bank_a();
    EXPECT_EQ(load("BANK_A"), key);
    EXPECT_EQ(load("BANK_A"), key);
    EXPECT_EQ(listed(), 1u);
    const uint32_t e = head();
    // Two loads give a count of 1, since only the second load of a listed key raises it. Both
    // loads share one entry.
    EXPECT_EQ(psp_read32(e + BANK_USES), 1u);
    EXPECT_EQ(update(), 1u) << "still reading";
    EXPECT_EQ(psp_read32(e + BANK_FINISHED), 0u);
    ready(key);
    EXPECT_EQ(update(), 0u);
    EXPECT_EQ(psp_read32(e + BANK_FINISHED), 1u);
    // Finishing adds one, from 1 to 2, so the count now equals the number of loads and two
    // releases are needed to free the entry.
    EXPECT_EQ(psp_read32(e + BANK_USES), 2u);
    // id 5: one wave from member 1.
    EXPECT_EQ(kit::bytes(record_of(5), 4), (std::vector<uint8_t>{100, 64, 9, 1}));
    EXPECT_EQ(rec(5, REC_WAVE), 0x08A01000u);
    // The fake archive makes each member recognisable: member 1 has size 0x101 at 0x08A01000,
    // member 3 has 0x103 at 0x08A03000.
    EXPECT_EQ(rec(5, REC_SIZE), 0x101u);
    EXPECT_EQ(rec(5, REC_WAVE + 4), 0u);
    EXPECT_EQ(rec(5, REC_BANKS), 1u);
    EXPECT_EQ(rec(5, REC_KEY), key);
    // id 7: two waves from members 2 and 3.
    EXPECT_EQ(rec(7, REC_WAVE), 0x08A02000u);
    EXPECT_EQ(rec(7, REC_WAVE + 4), 0x08A03000u);
    EXPECT_EQ(rec(7, REC_SIZE + 4), 0x103u);
    // Wave requests are numbered from the archive's base 0x5000 by member. Each one opened while
    // finishing is closed exactly once.
    EXPECT_EQ(files().closed, (std::vector<uint32_t>{0x5001, 0x5002, 0x5003})) << "one use of each wave";
    const Rec table = calls_to(files_manager::OPEN_MEMBER_BY_HASH).at(0);
    EXPECT_EQ(table.args[1], 0x5000u);
    // The table is found in the archive under the bank's own key, so a fake archive has to be
    // planted under the name hash of the bank.
    EXPECT_EQ(table.args[2], key);
    EXPECT_EQ(table.args[3], 0xFFFFu);
    log().clear();
    EXPECT_EQ(update(), 0u);
    EXPECT_TRUE(calls_to(files_manager::OPEN_MEMBER_BY_HASH).empty()) << "a finished bank is not finished again";

    // Two releases: the first closes one use, the second clears and frees.
    files().closed.clear();
    release(key);
    EXPECT_EQ(files().closed, std::vector<uint32_t>{key});
    EXPECT_EQ(psp_read32(e + BANK_USES), 1u);
    EXPECT_EQ(rec(5, REC_KEY), key);
    release(key);
    EXPECT_EQ(files().closed.size(), 2u);
    // The last release frees the record by clearing its key and bank count. A stale wave address
    // may stay behind, so the key and count tell whether a record is in use, not the wave word.
    EXPECT_EQ(rec(5, REC_KEY), 0u);
    EXPECT_EQ(rec(5, REC_BANKS), 0u);
    EXPECT_EQ(rec(5, REC_WAVE), 0x08A01000u) << "other fields keep their values";
    EXPECT_EQ(rec(7, REC_KEY), 0u);
    EXPECT_EQ(listed(), 0u);
    EXPECT_EQ(host().freed, std::vector<uint32_t>{e});
}

TEST(Banks, ReleaseBeforeAnyUpdateAndOfUnknownKeys) {
    ASSERT_NO_FATAL_FAILURE(bank_setup());
    const uint32_t key = bank_a();
    load("BANK_A");
    // The entry's address has to be read now, since the release frees it and takes it off the
    // list.
    const uint32_t e = head();
    log().clear();
    release(key + 1);
    EXPECT_TRUE(log().empty());
    release(key);
    EXPECT_EQ(files().closed, std::vector<uint32_t>{key});
    // The bank was loaded once and never finished, so its count is 0 and a single release is
    // enough to free it.
    EXPECT_EQ(host().freed, std::vector<uint32_t>{e});
    EXPECT_EQ(listed(), 0u);
    EXPECT_EQ(rec(5, REC_KEY), 0u);
    log().clear();
    EXPECT_EQ(update(), 0u);
    EXPECT_TRUE(log().empty()) << "an empty list calls nothing";
}

TEST(Banks, UpdateStopsAtTheFirstBankStillReading) {
    ASSERT_NO_FATAL_FAILURE(bank_setup());
    const uint32_t a = bank_a();
    const uint32_t b = kit::name_hash("BANK_B");
    // Bank B uses id 5 as well, so both banks compete for the same record and the order of
    // finishing decides whose values stay.
    plant_table(0x08910000, 1, {{5, 1, 20, 30, 0, 1}});
    plant_archive(b, 0x08910000, 1, 0x6000);
    load("BANK_A");
    load("BANK_B");
    ready(b);
    // Bank A is first in the list and still reading. The walk ends there, so B is not finished
    // although its data is ready.
    EXPECT_EQ(update(), 1u);
    EXPECT_EQ(rec(5, REC_KEY), 0u) << "the second is not finished";
    // The data is in memory but the status word is still 0: wait.
    files().reqs.at(a).progress = 0;
    EXPECT_EQ(update(), 1u);
    ready(a);
    EXPECT_EQ(update(), 0u);
    // Both finished in list order: the record takes bank B's, count 2.
    EXPECT_EQ(rec(5, REC_KEY), b);
    EXPECT_EQ(rec(5, REC_BANKS), 2u);
    EXPECT_EQ(psp_read8(record_of(5)), 20u);
    // Releasing bank A (not the record's key) leaves the record alone;
    // releasing B then lowers the count to 1 and keeps B's key.
    release(a);
    release(a);
    EXPECT_EQ(rec(5, REC_BANKS), 2u);
    release(b);
    release(b);
    EXPECT_EQ(rec(5, REC_BANKS), 1u);
    EXPECT_EQ(rec(5, REC_KEY), b);
}

TEST(Banks, AVanishedRequestIsReleasedByTheUpdate) {
    ASSERT_NO_FATAL_FAILURE(bank_setup());
    const uint32_t a = bank_a();
    // Three loads leave the count at 2. With the request gone, the first update lowers it to 1 and
    // the second frees the entry.
    load("BANK_A");
    load("BANK_A");
    load("BANK_A");
    const uint32_t e = head();
    files().reqs.erase(a);
    EXPECT_EQ(update(), 0u);
    EXPECT_EQ(listed(), 1u) << "one use per update";
    EXPECT_EQ(psp_read32(e + BANK_USES), 1u);
    EXPECT_TRUE(files().closed.empty()) << "no request, nothing to close";
    EXPECT_EQ(update(), 0u);
    EXPECT_EQ(listed(), 0u);
    EXPECT_EQ(host().freed, std::vector<uint32_t>{e});
}

TEST(Banks, ReadErrorsAreReportedOnceTheRequestIsReadyOrGone) {
    ASSERT_NO_FATAL_FAILURE(bank_setup());
    const uint32_t a = bank_a();
    load("BANK_A");
    // The byte is cleared first so that the update's later write of 1 can be seen.
    psp_write8(FM + 80, 0);
    // Any progress other than -2 or 0 counts as a read error. The update notes it in the player
    // but does not touch the file manager's byte while the request is not ready.
    files().reqs.at(a).progress = (int32_t)0x80010002;
    EXPECT_EQ(update(), 1u);
    EXPECT_EQ(psp_read32(P + VP_LOAD_ERROR), 1u);
    EXPECT_EQ(psp_read8(FM + 80), 0u);
    files().reqs.at(a).progress = -2;
    EXPECT_EQ(update(), 1u);
    EXPECT_EQ(psp_read32(P + VP_LOAD_ERROR), 1u) << "still reading keeps the flag";
    // Only now is the noted error passed on: the file manager's byte becomes 1 and the player's
    // flag goes back to 0.
    ready(a);
    EXPECT_EQ(update(), 0u);
    EXPECT_EQ(psp_read8(FM + 80), 1u);
    EXPECT_EQ(psp_read32(P + VP_LOAD_ERROR), 0u);

    // A request that is gone reports a pending error too.
    ASSERT_NO_FATAL_FAILURE(bank_setup());
    const uint32_t b = bank_a();
    load("BANK_A");
    psp_write8(FM + 80, 0);
    // The flag is planted by hand, because this request never shows a read error of its own before
    // it is erased.
    psp_write32(P + VP_LOAD_ERROR, 1);
    files().reqs.erase(b);
    EXPECT_EQ(update(), 0u);
    EXPECT_EQ(psp_read8(FM + 80), 1u);
    EXPECT_EQ(psp_read32(P + VP_LOAD_ERROR), 0u);
}

TEST(Banks, TablesWithoutWavesAndWithAZeroTotal) {
    ASSERT_NO_FATAL_FAILURE(bank_setup());
    const uint32_t a = kit::name_hash("BANK_A");
    // With a total of 0 the walk does not begin, so even the row that has a wave leaves its record
    // empty.
    plant_table(0x08900000, 0, {{5, 1, 1, 2, 3, 1}});
    plant_archive(a, 0x08900000, 1, 0x5000);
    load("BANK_A");
    ready(a);
    update();
    EXPECT_EQ(rec(5, REC_KEY), 0u);

    ASSERT_NO_FATAL_FAILURE(bank_setup());
    // The walk is bounded by waves, not rows: id 4 brings none, so the total of 1 is reached only
    // after id 6.
    plant_table(0x08900000, 1, {{4, 1, 1, 2, 3, 0}, {6, 1, 4, 5, 6, 1}});
    plant_archive(a, 0x08900000, 1, 0x5000);
    load("BANK_A");
    ready(a);
    update();
    EXPECT_EQ(kit::bytes(record_of(4), 4), (std::vector<uint8_t>{1, 2, 3, 0}));
    EXPECT_EQ(rec(4, REC_KEY), a);
    EXPECT_EQ(rec(4, REC_WAVE), 0u);
    EXPECT_EQ(rec(6, REC_WAVE), 0x08A01000u) << "the walk went on to the total";
}

// Entries that would write outside the record table or past a record's two
// waves are skipped; their waves still count toward the table's total.
TEST(Banks, TableEntriesOutsideTheRecordsAreSkipped) {
    ASSERT_NO_FATAL_FAILURE(bank_setup());
    const uint32_t a = kit::name_hash("BANK_A");
    // The total of 6 is 1 + 3 + 2, skipped rows included. Id 2048 is one past the last record, id
    // 9 has three waves where a record holds two, and id 2047 just fits.
    plant_table(0x08900000, 6, {{2048, 1, 1, 1, 1, 1}, {9, 1, 1, 1, 1, 3}, {2047, 1, 7, 8, 9, 2}});
    // Two members are enough, because skipped rows take no member numbers: id 2047 gets members 1
    // and 2.
    plant_archive(a, 0x08900000, 2, 0x5000);
    kit::fill(P + 0xE138, 64, 0xEE);
    kit::fill(SOUND_STREAM_PLAYER, 64, 0xEE);
    load("BANK_A");
    ready(a);
    EXPECT_EQ(update(), 0u);
    EXPECT_EQ(sound_refusals(SOUND_REFUSE_TABLE_ENTRY), 2u);
    EXPECT_EQ(kit::bytes(SOUND_STREAM_PLAYER, 64), std::vector<uint8_t>(64, 0xEE));
    EXPECT_EQ(rec(9, REC_KEY), 0u);
    EXPECT_EQ(rec(9, REC_BANKS), 0u);
    // The nearest edge: id 2047 with two waves is filled.
    EXPECT_EQ(rec(2047, REC_KEY), a);
    EXPECT_EQ(rec(2047, REC_WAVE + 4), 0x08A02000u);
    EXPECT_EQ(files().closed.size(), 2u) << "only the accepted entry's waves were opened";
}

TEST(Banks, AnEntryWithoutMemoryIsNotListed) {
    ASSERT_NO_FATAL_FAILURE(bank_setup());
    const uint32_t a = bank_a();
    host().alloc_fails = true;
    // The key is returned even though no entry could be made, so the return value alone does not
    // tell that the bank is listed.
    EXPECT_EQ(load("BANK_A"), a);
    EXPECT_EQ(listed(), 0u);
    EXPECT_EQ(sound_refusals(SOUND_REFUSE_BANK_ALLOC), 1u);
    EXPECT_EQ(files().closed, std::vector<uint32_t>{a}) << "the load gives its use back";
    release(a);
    EXPECT_EQ(files().closed.size(), 1u) << "the release then has nothing to close";
    EXPECT_EQ(update(), 0u);
    // The failed load leaves nothing behind that blocks a later one: with memory back, the same
    // name is listed as usual and no further close is made.
    host().alloc_fails = false;
    EXPECT_EQ(load("BANK_A"), a);
    EXPECT_EQ(listed(), 1u);
    EXPECT_EQ(files().closed.size(), 1u);
}
