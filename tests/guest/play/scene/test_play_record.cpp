// The play record set-up: option limits, mode and sub-mode, selection and
// stored entry; the linked-play slots; the per-play data-file requests.
#include "scene_kit.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/play/controller/exports.h"
#include "guest/play/judge/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/system/exports.h"

using namespace sk;

namespace {

// Runs two guest routines, 0x268A4 and 0x26700, against planted guest memory and faked callees,
// then checks the memory they wrote and the calls they made. The base fixture plants distinct
// words at M and in the play context, so a wrong source or a missing write shows up as a wrong
// number. The two derived fixtures add linked-play slots and a small fake database. Callees are
// steered through g_answer and g_effect, and g_log keeps their calls in order. Tests that loop
// over rows call SetUp again for each row, so planted memory does not leak from one row to the
// next.
constexpr uint32_t M = data_progress::globals::PROGRESS_MODEL;
// Holds two fake entries, one at +0 and one at +8, whose first words differ so a test can tell
// which lookup supplied the entry.
constexpr uint32_t kEntryTable = 0x08980000;

class PlayRecord : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        plant_scene();
        // The 0xCC fill makes the clearing visible: bytes that read 0 after the call were written
        // by it, not left over from set-up.
        kit::fill(kContext + play_context::play_context::STATE, play_context::play_state_record::CLEAR_BYTES, 0xCC);
        // This pattern marks the two config words as untouched. A nonzero sub-mode must leave them
        // alone, and the tests recognise that by 0xCCCCCCCC still being there.
        psp_write32(kContext + play_context::play_context::CONFIG_WORD0, 0xCCCCCCCC);
        psp_write32(kContext + play_context::play_context::CONFIG_ENTRY, 0xCCCCCCCC);
        psp_write32(M + 0x34, 0x3434);
        // This word and the one at M + 0x28 are what SETTINGS_STORE receives as arguments 1 and 2
        // outside linked play.
        psp_write32(M + 0x2C, 0x2C2C);
        psp_write32(M + 0x28, 3);
        // Any nonzero value would do here; the routine has to reset this word to 0.
        psp_write32(M + 0x74, 9);
        psp_write32(play_context::globals::PLAY_SUBOBJECT_TABLE + 12, 0x08A10000);
        psp_write32(flow::globals::PLAY_MODE, 3); // no data-file requests unless a case asks
        // The entry lookups answer with an entry whose first word names them.
        psp_write32(kEntryTable, 0x10CA1);
        psp_write32(kEntryTable + 8, 0x570ED);
        g_answer[data_progress::LOCAL_ENTRY] = kEntryTable;
        g_answer[data_progress::STORED_ENTRY] = kEntryTable + 8;
    }
    uint8_t rec8(uint32_t o) { return (uint8_t)psp_read8(kContext + play_context::play_context::STATE + o); }
};

// An option above its limit is not clamped to the limit itself: 96 stays 96, but 97 and 200 both
// become 94. The options at 0x38 and 0x3C stop at 2, so 3 becomes 2. Negative values pass
// unchanged, which shows the comparison is signed and has no lower bound.
TEST_F(PlayRecord, OptionLimitsAndCopy) {
    struct Row {
        uint32_t offset;
        int16_t in, out;
    };
    const Row rows[] = {{0x3A, 96, 96}, {0x3A, 97, 94}, {0x3A, 200, 94}, {0x3A, -1, -1}, {0x38, 2, 2},
                        {0x38, 3, 2},   {0x3E, 97, 94}, {0x3E, 96, 96},  {0x3C, 3, 2},   {0x3C, -5, -5}};
    for (const Row& row : rows) {
        // The other three options get a value inside their limits, so only the row's own option
        // can trigger a correction.
        for (uint32_t o : {0x38u, 0x3Au, 0x3Cu, 0x3Eu}) psp_write16(M + o, 1);
        psp_write16(M + row.offset, (uint16_t)row.in);
        psp_write16(M + 0x40, 0x4040);
        psp_write8(M + 0x42, 0x42);
        psp_write8(M + 0x43, 0x43);
        psp_write8(M + 0x44, 0x44);
        call(0x268A4, {kScene});
        EXPECT_EQ((int16_t)psp_read16(M + row.offset), row.out) << std::hex << row.offset << " " << row.in;
        // The corrected value must reach both places, the model and the context copy. The copy
        // keeps the model's layout from 0x38 on, so offset 0x3A lands at context + 236.
        EXPECT_EQ((int16_t)psp_read16(kContext + 234 + (row.offset - 0x38)), row.out);
        EXPECT_EQ(psp_read16(kContext + 242), 0x4040u);
        EXPECT_EQ(kit::bytes(kContext + 244, 3), (std::vector<uint8_t>{0x42, 0x43, 0x44}));
    }
}

// The byte at M + 0x6C becomes the sub-mode only while the word at M + 0x64 is 0; with 5 and 7 the
// sub-mode is 0. The section mode and the two bytes after it depend on M + 0x6C alone, so that
// same row still leaves them at 0.
TEST_F(PlayRecord, NormalPlaySubModeDecidesTheRest) {
    struct Row {
        uint8_t mode, m6c;
        uint32_t m64;
        uint8_t sub;
    };
    const Row rows[] = {{0, 5, 0, 5}, {0, 0, 0, 0}, {0, 5, 7, 0}, {0, 0, 7, 0}, {3, 5, 0, 5}};
    for (const Row& row : rows) {
        // The checks below expect exactly one call per row and nothing here clears the log, so
        // they rely on this SetUp to start it afresh.
        SetUp();
        psp_write8(M + 0x24, row.mode);
        psp_write8(M + 0x6C, row.m6c);
        psp_write32(M + 0x64, row.m64);
        psp_write8(0x134316, 0x16);
        psp_write8(0x134317, 0x17);
        // Three neighbouring words get different values so that reading the wrong one is caught;
        // the first, 0xDC, is the one expected at M + 0x58.
        psp_write32(0x1879DC, 0xDC);
        psp_write32(0x1879E0, 0xE0);
        psp_write32(0x1879E4, 0xE4);
        psp_write32(M + 0x58, 1);
        call(0x268A4, {kScene});
        SCOPED_TRACE(testing::Message() << (int)row.mode << " " << (int)row.m6c << " " << row.m64);
        EXPECT_EQ(rec8(play_context::play_state_record::PLAY_STATE), row.mode);
        EXPECT_EQ(rec8(play_context::play_state_record::SUB_STATE), row.sub);
        ASSERT_EQ(calls_to(play_controller::SETTINGS_STORE).size(), 1u);
        const Call sel = calls_to(play_controller::SETTINGS_STORE)[0];
        EXPECT_EQ(sel.args[0], kScene + GS_CONTROLLER);
        EXPECT_EQ(sel.args[1], 0x2C2Cu);
        EXPECT_EQ(sel.args[2], 3u);
        // Tests the raw model byte, not the resulting sub-mode. For the row 0, 5, 7 the sub-mode
        // is 0 but this is false, so M + 0x58 keeps its 1 while the config words are still
        // written.
        const bool fresh = row.m6c == 0;
        EXPECT_EQ(
            psp_read32(kContext + play_context::play_context::STATE + play_context::play_state_record::SECTION_MODE),
            fresh ? row.m64 : 0u);
        EXPECT_EQ(rec8(play_context::play_state_record::BYTE884), fresh ? 0x16 : 0);
        EXPECT_EQ(rec8(play_context::play_state_record::BYTE885), fresh ? 0x17 : 0);
        EXPECT_EQ(psp_read32(M + 0x58), fresh ? 0xDCu : 1u);
        EXPECT_EQ(psp_read32(kContext + play_context::play_context::CONFIG_WORD0), row.sub ? 0xCCCCCCCCu : 0x3434u);
        EXPECT_EQ(psp_read32(kContext + play_context::play_context::CONFIG_ENTRY), row.sub ? 0xCCCCCCCCu : 0x10CA1u);
        EXPECT_EQ(psp_read32(kScene + GS_RECORD), kContext + play_context::play_context::STATE);
        ASSERT_EQ(calls_to(play_lanes::INSTALL_KEY_LAYOUTS).size(), 1u);
        EXPECT_EQ(calls_to(play_lanes::INSTALL_KEY_LAYOUTS)[0].args[0], 0x08A10000u);
        EXPECT_EQ(psp_read32(M + 0x74), 0u);
        // The rest of the record is cleared.
        EXPECT_EQ(rec8(100), 0);
        EXPECT_EQ(rec8(play_context::play_state_record::CLEAR_BYTES - 1), 0);
        EXPECT_EQ(
            psp_read8(kContext + play_context::play_context::STATE + play_context::play_state_record::CLEAR_BYTES), 0u)
            << "the context was planted with 0";
    }
}

// With flow mode 0 the set-up also makes the data-file requests, and their result picks the
// lookup: once the selection file is flagged, the entry comes from STORED_ENTRY and LOCAL_ENTRY is
// not called.
TEST_F(PlayRecord, StoredEntryWhenTheSelectionFileWasRequested) {
    psp_write32(flow::globals::PLAY_MODE, 0);
    psp_write32(kContext + play_context::play_context::CONFIG_RECORD_KEY,
                0); // the selection store is a fake; plant its result
    g_effect[play_controller::SETTINGS_STORE] = [](const Call& c) {
        psp_write32(kContext + play_context::play_context::CONFIG_RECORD_KEY, c.args[1]);
        psp_write32(kContext + play_context::play_context::CONFIG_SELECTION_VARIANT, c.args[2]);
    };
    // The effect sets the answer for the very call it handles, so it has to run before the answer
    // is read. Only column 1 is reported as found, which requests the selection file but not the
    // primary one.
    g_effect[data_tables::RECORD_SET_HAS_KEY] = [](const Call& c) { g_answer[data_tables::RECORD_SET_HAS_KEY] = c.args[1] == 1 ? 1 : 0; };
    psp_write32(data_tables::globals::GAME_DATABASE + data_tables::game_database::SET_IDS, 0x08990000);
    call(0x268A4, {kScene});
    EXPECT_EQ(psp_read32(kScene + GS_SELECTION_FILE), 1u);
    ASSERT_EQ(calls_to(data_progress::STORED_ENTRY).size(), 1u);
    EXPECT_TRUE(calls_to(data_progress::LOCAL_ENTRY).empty());
    const Call e = calls_to(data_progress::STORED_ENTRY)[0];
    EXPECT_EQ(e.args[0], M);
    EXPECT_EQ(e.args[1], 0x2C2Cu);
    EXPECT_EQ(e.args[2], 3u);
    EXPECT_EQ(psp_read32(kContext + play_context::play_context::CONFIG_ENTRY), 0x570EDu);
}

// ---- linked-play slots ------------------------------------------------------------------------

class LinkedSlots : public PlayRecord {
protected:
    // Every planted value carries its slot number in the low digits, so a value copied from the
    // wrong slot or with a wrong stride is easy to spot. The strides are 632 bytes for step blocks
    // and 332 for player records.
    void SetUp() override {
        PlayRecord::SetUp();
        psp_write32(data_progress::globals::PLAY_RECORD, 1); // own slot
        psp_write32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::LINK_SLOTS,
                    3); // player count
        for (uint32_t i = 0; i < 4; ++i) {
            psp_write16(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::SLOT_VALUES + 2 * i,
                        (uint16_t)(0x100 + i));
            psp_write32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::STEP_BLOCKS + 632 * i,
                        0xD800 + i);
            psp_write32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::STEP_BLOCKS +
                            data_progress::step_block::LEVEL + 632 * i,
                        0xDC00 + i);
            for (uint32_t w = 0; w < 6; ++w)
                psp_write32(data_progress::globals::PLAYER_RECORDS + 332 * i + 4 * w, 0x5000 + 16 * i + w);
        }
        psp_write16(0x133CBE, 0x7777);
        psp_write16(0x134272, 0x72);
        psp_write16(0x134274, 0x74);
        psp_write16(0x134276, 0x76);
        // Answers with the peer slot of the player in argument 1. A value of 4 in map_ stands for
        // a player with no peer.
        g_effect[data_tables::PLAYER_LINK_SLOT] = [this](const Call& c) { g_answer[data_tables::PLAYER_LINK_SLOT] = map_[c.args[1]]; };
    }
    // Clears the log after the planting, so the call counts cover this run only.
    void run(uint8_t mode) {
        psp_write8(M + 0x24, mode);
        g_log.clear();
        call(0x268A4, {kScene});
    }
    // Reads the word at offset o of player slot i in the context, where slots are 80 bytes apart.
    uint32_t slot(uint32_t i, uint32_t o) {
        return psp_read32(kContext + play_context::play_context::CONFIG_PLAYERS + 80 * i + o);
    }
    // Returns the slot and value of each SET_PLAYER_NAME_KEY call in call order, and checks on the
    // way that each one was given the scene's controller.
    std::vector<std::pair<uint32_t, uint32_t>> preparations() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const Call& c : calls_to(play_judge::SET_PLAYER_NAME_KEY)) {
            EXPECT_EQ(c.args[0], kScene + GS_CONTROLLER);
            out.push_back({c.args[1], c.args[2]});
        }
        return out;
    }
    // SetUp does not reset this map, so a change lasts through later SetUp calls in the same test.
    // Each test starts from the identity map because it gets a new fixture object.
    uint32_t map_[4] = {0, 1, 2, 3};
};

// Only the slot value goes through the peer map: player 1 with peer 3 gets 0x103, yet its level
// stays 0xDC01 and its six record words come from record 1. All four slots are filled although the
// player count is 3.
TEST_F(LinkedSlots, ModeTwoPreparesEverySlotWithItsValue) {
    map_[1] = 3; // player 1's peer is slot 3
    for (uint32_t i = 0; i < 4; ++i) // the level words are written whole
        psp_write32(kContext + play_context::play_context::CONFIG_PLAYERS + 80 * i + 8, 0xCCCCCCCC);
    run(2);
    EXPECT_EQ(psp_read32(kContext + play_context::play_context::CONFIG_LINK_WORD), 3u);
    EXPECT_EQ(psp_read32(kContext + play_context::play_context::CONFIG_OWN_SLOT), 1u);
    const uint32_t values[4] = {0x100, 0x103, 0x102, 0x103};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(slot(i, 0), values[i]) << i;
        EXPECT_EQ(slot(i, 8), 0xDC00 + i);
        for (uint32_t w = 0; w < 6; ++w) {
            EXPECT_EQ(slot(i, 48 + 4 * w), 0x5000 + 16 * i + w);
        }
    }
    EXPECT_EQ(preparations(), (std::vector<std::pair<uint32_t, uint32_t>>{
                                  {0, 0x100}, {1, 0x103}, {2, 0x102}, {3, 0x103}}));
    EXPECT_TRUE(calls_to(data_tables::SET_PLAYER_KEYS).empty());
    EXPECT_EQ(psp_read16(kContext + 728), 0x72u);
    EXPECT_EQ(psp_read16(kContext + 732), 0x76u);
    ASSERT_EQ(calls_to(play_controller::SETTINGS_STORE).size(), 1u);
    // In linked play the selection comes from the own slot's step block, here slot 1, and not from
    // M + 0x2C and M + 0x28.
    EXPECT_EQ(calls_to(play_controller::SETTINGS_STORE)[0].args[1], 0xD801u);
    EXPECT_EQ(calls_to(play_controller::SETTINGS_STORE)[0].args[2], 0xDC01u);
    EXPECT_EQ(rec8(play_context::play_state_record::SUB_STATE), 0);
    EXPECT_EQ(psp_read32(kContext + play_context::play_context::CONFIG_WORD0), 0x3434u);
    EXPECT_EQ(psp_read32(kContext + play_context::play_context::CONFIG_ENTRY), 0x10CA1u)
        << "the local entry in linked play";
}

// A zero value in slot 0 is replaced by the halfword at 0x133CBE, and the player's keys are
// refilled from it. Mode 1 prepares every slot with 0 and stops there. Mode 2 prepares slot 0 with
// 0 in the normal pass and once more with 0x7777 after slot 3.
TEST_F(LinkedSlots, SlotZeroWithoutValueTakesTheFallback) {
    for (uint8_t mode : {1, 2}) {
        SetUp();
        psp_write16(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::SLOT_VALUES, 0);
        // Changes the player record during the call, so slot 0 can hold 0x16777 only if its words
        // are copied after the refill.
        g_effect[data_tables::SET_PLAYER_KEYS] = [](const Call& c) {
            psp_write32(data_progress::globals::PLAYER_RECORDS, 0xF000 + c.args[2]);
        };
        run(mode);
        EXPECT_EQ(slot(0, 0), 0x7777u);
        ASSERT_EQ(calls_to(data_tables::SET_PLAYER_KEYS).size(), 1u);
        EXPECT_EQ(calls_to(data_tables::SET_PLAYER_KEYS)[0].args[1], 0u);
        EXPECT_EQ(calls_to(data_tables::SET_PLAYER_KEYS)[0].args[2], 0x7777u);
        EXPECT_EQ(slot(0, 48), 0xF000u + 0x7777u) << "copied again after the refill";
        if (mode == 1) {
            EXPECT_EQ(preparations(),
                      (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
        } else {
            EXPECT_EQ(preparations(), (std::vector<std::pair<uint32_t, uint32_t>>{
                                          {0, 0}, {1, 0x101}, {2, 0x102}, {3, 0x103}, {0, 0x7777}}));
        }
    }
}

// Peer 4 lies just past the four slot values, so the player gets 0 and the guard counts one hit.
// Peer 3 must still read 0x103 without a hit.
TEST_F(LinkedSlots, APlayerWithoutPeerGetsNoValue) {
    map_[2] = 4;
    run(2);
    EXPECT_EQ(slot(2, 0), 0u);
    EXPECT_EQ(preparations()[2], (std::pair<uint32_t, uint32_t>{2, 0}));
    EXPECT_EQ(scene_guard_count(SC_GUARD_PEER_SLOT), 1u);
    // The nearest edge: the last peer slot 3 is still read.
    SetUp();
    map_[2] = 3;
    run(2);
    EXPECT_EQ(slot(2, 0), 0x103u);
    EXPECT_EQ(scene_guard_count(SC_GUARD_PEER_SLOT), 0u);
}

// Slot 3 is valid even though the player count is 3, because the bound is the four step blocks.
// 0x80000000 would be negative in a signed comparison and slip under the limit, so it checks that
// the slot is compared as unsigned.
TEST_F(LinkedSlots, AnOwnSlotPastThreeStoresNoSelection) {
    for (uint32_t own : {3u, 4u, 0x80000000u}) {
        SetUp();
        psp_write32(data_progress::globals::PLAY_RECORD, own);
        run(1);
        if (own == 3) {
            ASSERT_EQ(calls_to(play_controller::SETTINGS_STORE).size(), 1u);
            EXPECT_EQ(calls_to(play_controller::SETTINGS_STORE)[0].args[1], 0xD803u);
            EXPECT_EQ(scene_guard_count(SC_GUARD_OWN_SLOT), 0u);
        } else {
            EXPECT_TRUE(calls_to(play_controller::SETTINGS_STORE).empty()) << own;
            EXPECT_EQ(scene_guard_count(SC_GUARD_OWN_SLOT), 1u);
        }
    }
}

// ---- per-play data-file requests ----------------------------------------------------------------

class DataFiles : public PlayRecord {
protected:
    // Plants a small database: row r of the id table holds file number 0x300 + r. The primary key
    // 0xAAAA and the selection key 0xBBBB differ, so a lookup with the wrong key finds nothing.
    void SetUp() override {
        PlayRecord::SetUp();
        // Both flags start at 7, a value the routine does not store, so a flag that should be
        // cleared cannot pass by having been 0 already.
        psp_write32(kScene + GS_PRIMARY_FILE, 7);
        psp_write32(kScene + GS_SELECTION_FILE, 7);
        psp_write32(M + 0x20, 0xAAAA);
        psp_write32(kContext + play_context::play_context::CONFIG_RECORD_KEY, 0xBBBB);
        psp_write32(data_tables::globals::GAME_DATABASE + data_tables::game_database::SET_IDS, 0x08990000);
        for (uint32_t i = 0; i < 8; ++i) psp_write16(0x08990000 + 2 * i, (uint16_t)(0x300 + i));
        psp_write32(flow::globals::PLAY_MODE, 0);
        // 0x26700 takes the mode from the context record, where the base fixture left 0xCC, so
        // normal play has to be planted here.
        psp_write8(kContext + play_context::play_context::STATE + play_context::play_state_record::PLAY_STATE, 0);
        // A test finds the key in the columns listed; a query stores the row.
        g_effect[data_tables::RECORD_SET_HAS_KEY] = [this](const Call& c) {
            g_answer[data_tables::RECORD_SET_HAS_KEY] = found_.count(c.args[1]) && c.args[2] == (c.args[1] == 1 ? 0xBBBBu : 0xAAAAu);
        };
        g_effect[data_tables::QUERY_RECORD_SET] = [this](const Call& c) {
            EXPECT_EQ(g_arenas, std::vector<uint32_t>{0x8001u});
            // Indexing an absent column inserts row 0. That lets a query succeed even when found_
            // is empty, as happens when a test enters the routine just past a successful key test.
            psp_write32(data_tables::globals::GAME_DATABASE + data_tables::game_database::Q_INDEX, found_[c.args[1]]);
        };
        g_effect[data_tables::OPEN_ARCHIVE_SLOT] = [](const Call&) {
            EXPECT_EQ(g_arenas, std::vector<uint32_t>{0x8001u});
        };
    }
    std::map<uint32_t, uint32_t> found_; // column -> row
};

// The primary file goes to slot 0 and the selection file to slot 1. A hit in column 0x13 ends the
// primary search, and its row 2 gives file 0x302; column 0x14 counts only when 0x13 misses. The
// arena is entered once even if nothing is found, and it is left again each time.
TEST_F(DataFiles, RequestsFollowTheKeysFound) {
    struct Row {
        std::map<uint32_t, uint32_t> found;
        uint32_t primary, selection;
        std::vector<std::pair<uint32_t, uint32_t>> requests; // file number, slot
        std::vector<uint32_t> queried;
    };
    const Row rows[] = {
        {{}, 0, 0, {}, {}},
        {{{0x13, 2}, {0x14, 5}}, 1, 0, {{0x302, 0}}, {0x13}},
        {{{0x14, 5}}, 1, 0, {{0x305, 0}}, {0x14}},
        {{{1, 6}}, 0, 1, {{0x306, 1}}, {1}},
        {{{0x13, 2}, {1, 6}}, 1, 1, {{0x302, 0}, {0x306, 1}}, {0x13, 1}},
    };
    for (const Row& row : rows) {
        SetUp();
        // Set for every row because SetUp leaves found_ as the previous row left it.
        found_ = row.found;
        g_log.clear();
        call(0x26700, {kScene});
        EXPECT_EQ(psp_read32(kScene + GS_PRIMARY_FILE), row.primary);
        EXPECT_EQ(psp_read32(kScene + GS_SELECTION_FILE), row.selection);
        std::vector<std::pair<uint32_t, uint32_t>> got;
        for (const Call& c : calls_to(data_tables::OPEN_ARCHIVE_SLOT)) got.push_back({c.args[1], c.args[2]});
        EXPECT_EQ(got, row.requests);
        std::vector<uint32_t> queried;
        for (const Call& c : calls_to(data_tables::QUERY_RECORD_SET)) queried.push_back(c.args[1]);
        EXPECT_EQ(queried, row.queried);
        EXPECT_EQ(calls_to(sys::HEAP_ENTER_ARENA).size(), 1u);
        EXPECT_TRUE(g_arenas.empty());
        // Column 0x13 is tried before 0x14 and the selection last.
        std::vector<uint32_t> tested;
        for (const Call& c : calls_to(data_tables::RECORD_SET_HAS_KEY)) tested.push_back(c.args[1]);
        const bool first = row.found.count(0x13) != 0;
        const std::vector<uint32_t> expect_tested =
            first ? std::vector<uint32_t>{0x13, 1} : std::vector<uint32_t>{0x13, 0x14, 1};
        EXPECT_EQ(tested, expect_tested);
    }
}

// Enters the routine at inner addresses, as if the key test had just returned. From 0x267A4, a v0
// of 1 goes on to query and open the file, while 0 moves on to the next column. Either way the
// routine must leave the arena and unwind its frame.
TEST_F(DataFiles, EntriesResumeInsideThePlayArena) {
    // s0 = scene, the 32-byte frame with ra at +24, the arena entered; v0 =
    // the result of the test the entry follows.
    struct Row {
        uint32_t entry, v0;
        std::vector<uint32_t> calls;
        uint32_t primary;
    };
    const Row rows[] = {
        {0x267A4, 1,
         {data_tables::QUERY_RECORD_SET, data_tables::OPEN_ARCHIVE_SLOT, data_tables::RECORD_SET_HAS_KEY, sys::HEAP_LEAVE_ARENA},
         1},
        {0x267A4, 0, {data_tables::RECORD_SET_HAS_KEY, data_tables::RECORD_SET_HAS_KEY, sys::HEAP_LEAVE_ARENA}, 0},
        {0x26834, 0, {sys::HEAP_LEAVE_ARENA}, 0},
        {0x26878, 0, {sys::HEAP_LEAVE_ARENA}, 0},
    };
    for (const Row& row : rows) {
        SetUp();
        psp_write32(kScene + GS_PRIMARY_FILE, 0);
        // These entries lie past the point where the arena is entered, so it has to be on the
        // stack beforehand for the leave call to match.
        g_arenas = {SC_PLAY_ARENA};
        uint32_t* r = psp_cpu.gpr;
        const uint32_t sp = r[PSP_SP];
        // Builds by hand the frame the skipped prologue would have made. The six words are
        // recognisable values; the first must come back in s0, and sp must return to its old
        // value.
        r[PSP_SP] = sp - 32;
        for (uint32_t i = 0; i < 6; ++i) psp_write32(sp - 32 + 4 * i, 0x5A000000u + i);
        psp_write32(sp - 32 + 24, 0);
        r[PSP_S0] = kScene;
        r[PSP_V0] = row.v0;
        r[PSP_RA] = 0;
        g_log.clear();
        psp_call_from_host(row.entry);
        SCOPED_TRACE(testing::Message() << std::hex << row.entry << " " << row.v0);
        EXPECT_EQ(order(), row.calls);
        EXPECT_EQ(psp_read32(kScene + GS_PRIMARY_FILE), row.primary);
        EXPECT_TRUE(g_arenas.empty());
        EXPECT_EQ(r[PSP_SP], sp);
        EXPECT_EQ(r[PSP_S0], 0x5A000000u);
    }
}

// Requests need both play state 0 and a flow mode of 0, 4 or 5. In the other rows the flags still
// drop from 7 to 0, but the log stays empty, so not even the arena is entered.
TEST_F(DataFiles, NothingOutsideNormalPlayOrTheFlowModes) {
    struct Row {
        uint8_t mode;
        uint32_t flow;
        bool requests;
    };
    const Row rows[] = {{1, 0, false}, {2, 0, false}, {3, 0, false}, {0, 3, false}, {0, 1, false},
                        {0, 0, true},  {0, 4, true},  {0, 5, true}};
    for (const Row& row : rows) {
        SetUp();
        // Column 0x13 would match in each row, so a missing request is due to the mode and not to
        // a key that was not found.
        found_ = {{0x13, 1}};
        psp_write8(kContext + play_context::play_context::STATE + play_context::play_state_record::PLAY_STATE,
                   row.mode);
        psp_write32(flow::globals::PLAY_MODE, row.flow);
        g_log.clear();
        call(0x26700, {kScene});
        EXPECT_EQ(psp_read32(kScene + GS_PRIMARY_FILE), row.requests ? 1u : 0u) << (int)row.mode << row.flow;
        EXPECT_EQ(psp_read32(kScene + GS_SELECTION_FILE), 0u);
        EXPECT_EQ(g_log.empty(), !row.requests);
    }
}

} // namespace
