// Archive slots and shared references over fake archive requests.
#include "data_kit.h"
#include "guest/files/manager/exports.h"
#include "guest/system/exports.h"

namespace {

using dk::kDb;

// Calls guest functions by address on a fresh game database and checks two ways of holding an open
// archive: the two slots, each a key word and an id halfword, and a table of up to 16 counted
// references. The fake open only answers the hash of the name and lists no request, so a test that
// needs a status or a close plants the request in g_reqs itself. The call log then tells an open
// from a share.
std::string archive_name(uint32_t id) {
    char b[32];
    std::snprintf(b, sizeof b, "arc%03u_%u", id, id);
    return b;
}
// The fakes find a request by the hash of its name, so this has to spell the name as the planted
// guest format does: id 7 gives "arc007_7".
uint32_t archive_key(uint32_t id) { return kit::name_hash(archive_name(id)); }

class ArchiveSlots : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(dk::setup());
        kit::plant_str(0xEE62C, "arc%03d_%d");
    }
};

TEST_F(ArchiveSlots, OpenInThePlayArenaAndShareSlot0WithSlot1) {
    EXPECT_EQ(dk::call(0x8CDF8, {kDb, 0x10007, 0x100}), archive_key(7)); // id and slot: low bits
    EXPECT_EQ(dk::calls_to(files_manager::OPEN_ARCHIVE_SECOND_FORM).size(), 1u);
    EXPECT_EQ(dk::calls_to(sys::HEAP_ENTER_ARENA)[0].args[1], 0x8001u);
    EXPECT_EQ(dk::calls_to(files_manager::OPEN_ARCHIVE_SECOND_FORM)[0].args[2], 0xFFFFu);
    EXPECT_TRUE(dk::g_arenas.empty());
    EXPECT_EQ(dk::w(DB_SLOT_KEYS), archive_key(7));
    EXPECT_EQ(dk::h(DB_SLOT_IDS), 7u);
    dk::g_log.clear();
    // Slot 1 asks for the id slot 0 holds, so it takes over that key without an open, and both
    // slots then name one request.
    EXPECT_EQ(dk::call(0x8CDF8, {kDb, 7, 1}), archive_key(7));
    EXPECT_EQ(dk::calls_to(files_manager::OPEN_ARCHIVE_SECOND_FORM).size(), 0u);
    EXPECT_EQ(dk::w(DB_SLOT_KEYS + 4), archive_key(7));
    EXPECT_EQ(dk::h(DB_SLOT_IDS + 2), 7u);
    // Slot 0 itself never shares, not even its own id; slot 1 shares only
    // slot 0's id.
    dk::call(0x8CDF8, {kDb, 7, 0});
    EXPECT_EQ(dk::calls_to(files_manager::OPEN_ARCHIVE_SECOND_FORM).size(), 1u);
    dk::call(0x8CDF8, {kDb, 9, 1});
    EXPECT_EQ(dk::calls_to(files_manager::OPEN_ARCHIVE_SECOND_FORM).size(), 2u);
    // Slot 1 already holds id 9, yet slot 0 opens its own: sharing goes one way only.
    dk::call(0x8CDF8, {kDb, 9, 0});
    EXPECT_EQ(dk::calls_to(files_manager::OPEN_ARCHIVE_SECOND_FORM).size(), 3u);
}

TEST_F(ArchiveSlots, PendingAndClose) {
    const uint32_t key = archive_key(3);
    dk::g_reqs[key] = {0, 0, 0, true};
    psp_write32(kDb + DB_SLOT_KEYS + 4, key);
    psp_write16(kDb + DB_SLOT_IDS + 2, 3);
    EXPECT_EQ(dk::call(0x8CF00, {kDb, 0, 1}), 1u);
    dk::g_reqs[key].status = 1;
    EXPECT_EQ(dk::call(0x8CF00, {kDb, 0, 1}), 0u);
    EXPECT_EQ(psp_read8(dk::kFm + files_manager::file_manager::MISSING_FLAG), 0u);
    // A nonzero key is asked about instead of the slot's own, which key 0 selects. The fake
    // answers 1 for an unknown request and sets the missing flag, so a missing archive reads as no
    // longer pending.
    EXPECT_EQ(dk::call(0x8CF00, {kDb, 0x777, 1}), 0u); // no such request
    EXPECT_EQ(psp_read8(dk::kFm + files_manager::file_manager::MISSING_FLAG), 1u);

    dk::call(0x8CF50, {kDb, 0, 1});
    EXPECT_FALSE(dk::req(key));
    EXPECT_EQ(dk::w(DB_SLOT_KEYS + 4), 0u);
    EXPECT_EQ(dk::h(DB_SLOT_IDS + 2), 0u);
    dk::g_log.clear();
    dk::call(0x8CF50, {kDb, 0, 1}); // empty slot: only cleared
    EXPECT_EQ(dk::callees(), (std::vector<uint32_t>{files_manager::IS_LISTED}));
}

TEST_F(ArchiveSlots, CloseBothNamesTheSharedRequestTwice) {
    dk::call(0x8CDF8, {kDb, 7, 0});
    dk::call(0x8CDF8, {kDb, 7, 1});
    dk::g_reqs[archive_key(7)] = {1, 0, 0, true};
    dk::g_log.clear();
    // Closing slot 0 unlists the request, so when slot 1 asks about the same key the answer is 0
    // and no second close follows.
    dk::call(0x8D850, {kDb});
    EXPECT_EQ(dk::callees(),
              (std::vector<uint32_t>{files_manager::IS_LISTED, files_manager::CLOSE, files_manager::IS_LISTED}));
    EXPECT_EQ(dk::g_log[2].args[1], archive_key(7));
    EXPECT_EQ(dk::w(DB_SLOT_KEYS), 0u);
    EXPECT_EQ(dk::w(DB_SLOT_KEYS + 4), 0u);
}

TEST_F(ArchiveSlots, ReferencesAreCountedAndTheLastReleaseCloses) {
    EXPECT_EQ(dk::call(0x8DA2C, {kDb, 5}), archive_key(5));
    EXPECT_EQ(dk::call(0x8DA2C, {kDb, 5}), archive_key(5));
    EXPECT_EQ(dk::calls_to(files_manager::OPEN_ARCHIVE_SECOND_FORM).size(), 1u);
    EXPECT_EQ(dk::w(DB_REF_COUNT), 1u);
    // An entry takes 8 bytes: key word at 0, id halfword at 4, count halfword at 6.
    EXPECT_EQ(dk::w(DB_REFS), archive_key(5));
    EXPECT_EQ(dk::h(DB_REFS + 4), 5u);
    EXPECT_EQ(dk::h(DB_REFS + 6), 2u);
    dk::g_reqs[archive_key(5)] = {1, 0, 0, true};
    // Release goes by key, not id. The count drops from 2 to 1 and the request stays listed; the
    // next release closes it and removes the entry.
    dk::call(0x8DC28, {kDb, archive_key(5)});
    EXPECT_TRUE(dk::req(archive_key(5)));
    EXPECT_EQ(dk::w(DB_REF_COUNT), 1u);
    dk::call(0x8DC28, {kDb, archive_key(5)});
    EXPECT_FALSE(dk::req(archive_key(5)));
    EXPECT_EQ(dk::w(DB_REF_COUNT), 0u);
    dk::call(0x8DC28, {kDb, archive_key(5)}); // no entry: nothing
    EXPECT_EQ(dk::calls_to(files_manager::CLOSE).size(), 1u);
}

TEST_F(ArchiveSlots, RemovingEntry0MovesTheLastIntoItsPlace) {
    for (uint32_t id : {1u, 2u, 3u}) dk::call(0x8DA2C, {kDb, id});
    dk::call(0x8DC28, {kDb, archive_key(1)});
    EXPECT_EQ(dk::w(DB_REF_COUNT), 2u);
    // Entries stay packed but not in order: archive 3 moves from index 2 to 0 while archive 2
    // stays at 1, so an index kept across a release may name another entry.
    EXPECT_EQ(dk::w(DB_REFS), archive_key(3));
    EXPECT_EQ(dk::w(DB_REFS + 8), archive_key(2));
    constexpr uint32_t kOut = 0x08E00000;
    psp_write32(kOut, 0xEEEE);
    EXPECT_EQ(dk::call(0x8D9EC, {kDb, archive_key(2), kOut}), 1u);
    EXPECT_EQ(psp_read32(kOut), 1u);
    // A failed lookup leaves the output word alone; the 1 is from the lookup before.
    EXPECT_EQ(dk::call(0x8D9EC, {kDb, archive_key(1), kOut}), 0u);
    EXPECT_EQ(psp_read32(kOut), 1u);
}

TEST_F(ArchiveSlots, PendingOverReferencesAndReleaseAll) {
    EXPECT_EQ(dk::call(0x8DB48, {kDb, 0}), 0u); // no entries
    for (uint32_t id : {1u, 2u}) {
        dk::call(0x8DA2C, {kDb, id});
        dk::g_reqs[archive_key(id)] = {1, 0, 0, true};
    }
    EXPECT_EQ(dk::call(0x8DB48, {kDb, 0}), 0u);
    dk::g_reqs[archive_key(2)].status = 0;
    // Key 0 asks about the whole table, so one pending archive is enough for 1.
    EXPECT_EQ(dk::call(0x8DB48, {kDb, 0}), 1u);
    EXPECT_EQ(dk::call(0x8DB48, {kDb, archive_key(1)}), 0u);
    EXPECT_EQ(dk::call(0x8DB48, {kDb, archive_key(2)}), 1u);
    dk::call(0x8DA2C, {kDb, 1}); // count 2: not consulted
    // Closes archive 1 despite its count of 2, and archive 2 while its status is still 0.
    dk::call(0x8DCCC, {kDb});
    EXPECT_FALSE(dk::req(archive_key(1)));
    EXPECT_FALSE(dk::req(archive_key(2)));
    EXPECT_EQ(dk::w(DB_REF_COUNT), 0u);
}

// Guard: the 17th reference opens nothing and answers key 0; its release
// finds nothing, and the 16 entries stay as they were.
TEST_F(ArchiveSlots, SeventeenthReferenceIsRefused) {
    for (uint32_t id = 0; id < 16; ++id) EXPECT_EQ(dk::call(0x8DA2C, {kDb, id}), archive_key(id));
    EXPECT_EQ(dk::w(DB_REF_COUNT), 16u);
    EXPECT_EQ(data_tables_guard_count(DT_GUARD_REFS_FULL), 0u);
    const std::vector<uint8_t> before = kit::bytes(kDb, GAME_DATABASE_SIZE);
    dk::g_log.clear();
    EXPECT_EQ(dk::call(0x8DA2C, {kDb, 16}), 0u);
    EXPECT_EQ(dk::calls_to(files_manager::OPEN_ARCHIVE_SECOND_FORM).size(), 0u);
    // Key 0 is what the refused call answered, so releasing it must not disturb a real entry.
    dk::call(0x8DC28, {kDb, 0});
    EXPECT_EQ(kit::bytes(kDb, GAME_DATABASE_SIZE), before);
    EXPECT_EQ(data_tables_guard_count(DT_GUARD_REFS_FULL), 1u);
    // A held id is still counted when full.
    EXPECT_EQ(dk::call(0x8DA2C, {kDb, 15}), archive_key(15));
    EXPECT_EQ(dk::h(DB_REFS + 8 * 15 + 6), 2u);
}

// Guard: a slot other than 0 and 1 is neither opened nor closed.
TEST_F(ArchiveSlots, SlotPastTwoIsRefused) {
    // The image runs 64 bytes past the record, so a write just beyond its end would show too.
    const std::vector<uint8_t> before = kit::bytes(kDb, GAME_DATABASE_SIZE + 64);
    EXPECT_EQ(dk::call(0x8CDF8, {kDb, 7, 2}), 0u);
    dk::call(0x8CF50, {kDb, 0, 2});
    EXPECT_TRUE(dk::g_log.empty());
    EXPECT_EQ(kit::bytes(kDb, GAME_DATABASE_SIZE + 64), before);
    EXPECT_EQ(data_tables_guard_count(DT_GUARD_SLOT), 2u);
}

} // namespace
