// Player name keys and the linked-play message routines.
#include "judge_kit.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/flow_b/exports.h"
#include "guest/system/exports.h"

#include <cstdio>
#include <string>

using namespace jk;

namespace {

// Checks the routines that linked play depends on: building a player's name key, sending a
// message, filing an opponent's event and accepting an opponent's action. SetUp() plants short
// name formats and replaces the record query, the formatter and the hash, so an expected key can
// be computed from a readable name. The found flag steers the query's answer, and key_for() runs
// the key routine and reads the key back from the player's record. The routines taking player
// numbers from messages must refuse values outside the four players before writing anything.
class LinkTest : public JudgeTest {
protected:
    bool found = false;
    void SetUp() override {
        JudgeTest::SetUp();
        kit::fill(data_tables::globals::GAME_DATABASE, data_tables::game_database::SIZE, 0x3C);
        kit::plant_str(JG_NAME_FORMATS[0], "a%d");
        kit::plant_str(JG_NAME_FORMATS[1], "b%d");
        kit::plant_str(JG_NAME_FORMATS[2], "c%d");
        kit::plant_str(JG_NAME_FORMATS[3], "n%d_%d");
        g_action[data_tables::QUERY_RECORD] = [this] { psp_write32(psp_cpu.gpr[PSP_A0] + 20,
                                                                   found ? 0u : (uint32_t)-1); };
        // A small formatter for the two integer forms the name formats use.
        g_action[crt::SPRINTF] = [] {
            uint32_t* r = psp_cpu.gpr;
            const std::string f = kit::str(r[PSP_A1]);
            char out[64];
            if (f == "n%d_%d") std::snprintf(out, sizeof out, "N%d_%d", (int32_t)r[PSP_A2], (int32_t)r[PSP_A3]);
            else std::snprintf(out, sizeof out, "%c%d", f[0] - 32, (int32_t)r[PSP_A2]);
            kit::plant_str(r[PSP_A0], out);
        };
        g_action[sys::NAME_HASH] = [] { psp_cpu.gpr[PSP_V0] = kit::name_hash(kit::str(psp_cpu.gpr[PSP_A0])); };
    }
    uint32_t key_for(uint32_t slot, uint32_t id) {
        call(0x81CD8, {kCtrl, slot, id});
        return psp_read32(data_progress::globals::PLAYER_RECORDS +
                          data_progress::progress_model::PLAYER_RECORD_SIZE * slot + 24);
    }
};

} // namespace

TEST_F(LinkTest, NameKeyFromTheId) {
    // An id and the same id plus 1000 share a format: 101 and 1101 use the first, 102 and 1102 the
    // second, 109 and 1109 the third. The suffix is 2 when the record is found and 1 when it is
    // not. Other ids print the number itself, less 1000 when found, so 2500 becomes 1500 and 500
    // becomes -500.
    const struct { uint32_t id; bool found; const char* name; } rows[] = {
        {101, false, "A1"}, {1101, true, "A2"}, {102, false, "B1"}, {1102, true, "B2"}, {109, true, "C2"},
        {1109, false, "C1"}, {2500, true, "N1500_2"}, {500, true, "N-500_2"}, {500, false, "N500_1"},
        {3000, false, "N3000_1"},
    };
    for (auto row : rows) {
        found = row.found;
        // A value no name is expected to produce, so a key that was never written cannot pass for
        // a result.
        kit::plant32(
            data_progress::globals::PLAYER_RECORDS + data_progress::progress_model::PLAYER_RECORD_SIZE * 2 + 24,
            {0xDEAD});
        EXPECT_EQ(key_for(2, row.id), kit::name_hash(row.name)) << row.id;
        // Calls add up over the rows, so the newest one is at count - 1.
        EXPECT_EQ(arg(data_tables::QUERY_RECORD, count(data_tables::QUERY_RECORD) - 1, 1), 0x14u);
    }
    // Ids run from 1 to 3000. Just outside, and for a negative id, the key must be written as 0
    // and not left at the old value, even though the query would report a match.
    for (uint32_t id : {0u, 3001u, (uint32_t)-5}) {
        found = true;
        kit::plant32(data_progress::globals::PLAYER_RECORDS + 24, {0xDEAD});
        EXPECT_EQ(key_for(0, id), 0u) << id;
    }
    // The query runs on a copy; the GameDatabase stays as it was.
    EXPECT_EQ(kit::bytes(data_tables::globals::GAME_DATABASE, data_tables::game_database::SIZE),
              std::vector<uint8_t>(data_tables::game_database::SIZE, 0x3C));
    EXPECT_NE(arg(data_tables::QUERY_RECORD, 0, 0), data_tables::globals::GAME_DATABASE);
    // The other words of the player record are untouched.
    EXPECT_EQ(
        psp_read32(data_progress::globals::PLAYER_RECORDS + data_progress::progress_model::PLAYER_RECORD_SIZE * 2 + 20),
        0u);
}

// The four arguments after the word must be explicit zeros, so they are compared as well.
TEST_F(LinkTest, SendsTypeFiveWithOneWord) {
    kit::plant32(kCtrl + play_flow_b::play_controller_fields::MESSAGES, {0x0A0B0C00});
    call(0x81FE4, {kCtrl, 4});
    const auto& a = calls(play_aux::LINK_SEND_ALL).at(0).args;
    EXPECT_EQ((std::vector<uint32_t>(a.begin(), a.begin() + 7)), (std::vector<uint32_t>{0x0A0B0C00, 5, 4, 0, 0, 0, 0}));
}

// Each player has an 8-byte slot for the pending code and a 156-byte row of 4-byte-paired
// halfwords. Codes 4 and 3 also mark the row's current entry: 4 stores 1 and player + 1, while 3
// stores 2 and the negated number, so player 2 gives 3 and player 0 gives -1. Code 5 changes only
// the pending slot.
TEST_F(LinkTest, RemoteEventCodesMarkTheEntry) {
    kit::fill(play_flow_b::globals::EVENT_SLOTS, 32, 0);
    kit::fill(play_flow_b::globals::ROWS, 48 + 156 * 4, 0x11);
    kit::plant32(play_flow_b::globals::ROWS, {3});
    // With three events counted the current entry is index 2, which starts 2 x 8 = 16 bytes into
    // the row.
    const uint32_t e2 = play_flow_b::globals::ROWS + 48 + 312 + 16, e0 = play_flow_b::globals::ROWS + 48 + 16;
    call(0x82018, {kCtrl, 2, 4});
    EXPECT_EQ(psp_read8(play_flow_b::globals::EVENT_SLOTS + 16), 4u);
    EXPECT_EQ(psp_read16(e2), 1u);
    EXPECT_EQ(psp_read16(e2 + 2), 3u);
    call(0x82018, {kCtrl, 0x100, 3});   // a signed byte: player 0
    EXPECT_EQ(psp_read16(e0), 2u);
    EXPECT_EQ((int16_t)psp_read16(e0 + 2), -1);
    call(0x82018, {kCtrl, 1, 5});
    EXPECT_EQ(psp_read8(play_flow_b::globals::EVENT_SLOTS + 8), 5u);
    EXPECT_EQ(psp_read16(play_flow_b::globals::ROWS + 48 + 156 + 16), 0x1111u);
    // Before the first event only the pending code changes.
    kit::plant32(play_flow_b::globals::ROWS, {0});
    call(0x82018, {kCtrl, 3, 4});
    EXPECT_EQ(psp_read8(play_flow_b::globals::EVENT_SLOTS + 24), 4u);
    // With a count of 0 the entry index would be -1, 8 bytes before player 3's row, so the fill
    // pattern there must survive.
    EXPECT_EQ(psp_read16(play_flow_b::globals::ROWS + 48 + 468 - 8), 0x1111u);
    // A player id outside the four files nothing.
    kit::plant32(play_flow_b::globals::ROWS, {3});
    const std::vector<uint8_t> codes = kit::bytes(play_flow_b::globals::EVENT_SLOTS, 32),
                               entries = kit::bytes(play_flow_b::globals::ROWS, 48 + 156 * 4);
    // Read as signed bytes, 0xFF and 0x80 are negative, so the check needs a lower bound as well
    // as an upper one.
    for (uint32_t id : {4u, 0xFFu, 0x80u}) call(0x82018, {kCtrl, id, 4});
    EXPECT_EQ(kit::bytes(play_flow_b::globals::EVENT_SLOTS, 32), codes);
    EXPECT_EQ(kit::bytes(play_flow_b::globals::ROWS, 48 + 156 * 4), entries);
    EXPECT_EQ(judge_guard_count(JG_GUARD_PEER), 3u);
    call(0x82018, {kCtrl, 3, 3});   // player 3, the nearest edge, is filed
    EXPECT_EQ(psp_read16(play_flow_b::globals::ROWS + 48 + 468 + 16), 2u);
    EXPECT_EQ((int16_t)psp_read16(play_flow_b::globals::ROWS + 48 + 468 + 18), -4);
}

// A received block of 28 bytes is copied behind the 12-byte head of a free 40-byte record, which
// is then updated once. The result is 0 on success and -1 when no record is free or a side is out
// of range.
TEST_F(LinkTest, ReceivedActionTakesAFreeSlot) {
    constexpr uint32_t kBlock = 0x09240000, kSlot = kCtrl + 1888;
    // Distinct byte values make a shifted or shortened copy show up. Bytes 24 and 25 are then set
    // to valid sides, with 3 as the highest allowed.
    for (uint32_t k = 0; k < 28; ++k) psp_write8(kBlock + k, (uint8_t)(k + 1));
    psp_write8(kBlock + 24, 3);
    psp_write8(kBlock + 25, 0);
    // Flow B's own take over the controller's 48 records, recorded.
    const psp_fn take = kit::real_fn(guest_play_flow_b_table(), play_flow_b::ACTION_TAKE);
    // The real routine runs behind the recorder, so slots are truly searched for and the calls can
    // still be counted.
    g_action[play_flow_b::ACTION_TAKE] = [take] { take(); };
    EXPECT_EQ(call(0x81F70, {kCtrl, kBlock}), 0u);
    EXPECT_EQ(psp_read16(kSlot), 1u); // in use
    EXPECT_EQ(kit::bytes(kSlot + 12, 28), kit::bytes(kBlock, 28));
    EXPECT_EQ(arg(play_flow_b::ACTION_UPDATE, 0, 1), kSlot);
    EXPECT_EQ(arg(play_flow_b::ACTION_UPDATE, 0, 2), 0u);
    for (uint32_t k = 0; k < 48; ++k) psp_write16(kSlot + 40 * k, 1); // every record in use
    EXPECT_EQ(call(0x81F70, {kCtrl, kBlock}), (uint32_t)-1);
    EXPECT_EQ(count(play_flow_b::ACTION_UPDATE), 1u);
    // A side outside the four players: dropped before any slot is taken.
    for (auto sides : {std::pair<uint8_t, uint8_t>{4, 0}, {0, 4}, {0xFF, 1}}) {
        psp_write8(kBlock + 24, sides.first);
        psp_write8(kBlock + 25, sides.second);
        EXPECT_EQ(call(0x81F70, {kCtrl, kBlock}), (uint32_t)-1);
    }
    // One take for the accepted block and one for the full table. The three blocks with a bad side
    // add none, which shows they were dropped first.
    EXPECT_EQ(count(play_flow_b::ACTION_TAKE), 2u);
    EXPECT_EQ(count(play_flow_b::ACTION_UPDATE), 1u);
    EXPECT_EQ(judge_guard_count(JG_GUARD_PEER), 3u);
}
