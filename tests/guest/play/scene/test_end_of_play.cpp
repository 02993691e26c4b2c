// State 6: the results hand-over to the script globals, the own-slot store,
// the linked-play results for one to four players, the releases and the
// request for the next scene.
#include "scene_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/play/flow_a/exports.h"
#include "guest/shell/exports.h"

using namespace sk;

namespace {

// Base for the byte offsets used below; the results are 32-bit words, starting at +360.
constexpr uint32_t G = data_progress::globals::SCRIPT_VAR_0;

// Plants a scene in state 6 with recognisable results, for tests that run a whole frame or call
// the hand-over directly. Several tests call SetUp again per case, so a value must be planted
// after it.
class EndOfPlay : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        plant_scene();
        // The table covers states 0 to 6 with one address, and state 6 uses the last entry, at
        // +24.
        for (uint32_t i = 0; i < 7; ++i) psp_write32(SC_STATE_TABLE + 4 * i, 0x27CC8);
        psp_write32(kScene + shell::scene::STEP_STATE, 6);
        // A global that the hand-over does not write keeps reading 0xEEEEEEEE.
        kit::fill(G + 360, 160, 0xEE);
        const uint32_t R = record_addr();
        // Most result fields hold a value that names their own offset, so a global filled from the
        // wrong field is noticed. The negative halfwords check sign extension.
        psp_write16(R + 306, 0xFFFE); // -2
        psp_write16(R + 308, 308);
        psp_write16(R + 296, 296);
        psp_write16(R + 294, 294);
        psp_write16(R + 292, 292);
        // Paired with the 290 at +290: the hand-over adds the two halfwords and stores 290 - 1 =
        // 289 in the global at +380.
        psp_write16(R + 288, 0xFFFF); // -1
        psp_write16(R + 290, 290);
        psp_write32(R + 284, 0x284);
        psp_write32(R + 280, 0x280);
        psp_write32(R + 276, 12);
        psp_write32(kContext + play_context::play_context::CONFIG_RECORD_KEY, 0x220);
        psp_write32(kContext + play_context::play_context::CONFIG_SELECTION_VARIANT, 0x224);
        // Mode 0 keeps the own-slot store out of the way, and previous id 3 is one of those that
        // lead to a scene request.
        psp_write32(flow::globals::PLAY_MODE, 0);
        psp_write32(shell::globals::PREVIOUS_ID, 3);
    }
    void frame() { call(0x27924, {kScene}); }
    uint32_t g(uint32_t o) { return psp_read32(G + o); }
};

TEST_F(EndOfPlay, TheResultsGoToTheScriptGlobals) {
    frame();
    // The halfword 0xFFFE is widened with its sign to -2; a zero-extended read would give
    // 0x0000FFFE.
    EXPECT_EQ(g(360), 0xFFFFFFFEu);
    EXPECT_EQ(g(364), 308u);
    EXPECT_EQ(g(368), 296u);
    EXPECT_EQ(g(372), 294u);
    EXPECT_EQ(g(376), 292u);
    // Had the first halfword been read as unsigned, the sum would be 65535 + 290 = 65825.
    EXPECT_EQ(g(380), 289u);
    EXPECT_EQ(g(384), 0x284u);
    EXPECT_EQ(g(388), 0x280u);
    EXPECT_EQ(g(392), 12u);
    // The hand-over ends with the word at +392, so the next one keeps its fill.
    EXPECT_EQ(g(396), 0xEEEEEEEEu);
    EXPECT_EQ(psp_read32(data_progress::globals::ONE_STAGE), 0u);
    // The play flow hears code 7, the scene stays in 6.
    ASSERT_EQ(calls_to(play_flow_a::DRIVER).size(), 1u);
    EXPECT_EQ(calls_to(play_flow_a::DRIVER)[0].args[1], 7u);
    EXPECT_EQ(psp_read32(kScene + shell::scene::STEP_STATE), 6u);
}

TEST_F(EndOfPlay, ResultValueAndOptionRules) {
    // Inputs are the word at PAUSE, the result value at +276 and two context halfwords; then come
    // the expected globals. The values 0xFFFFFFFE and 308 mean that the fixture's results came
    // through unchanged.
    struct Row {
        uint32_t word4;
        int32_t value;
        int16_t x, y;
        uint32_t g360, g364, g392, one_stage;
    };
    // A value of 17 replaces the first two results with 1 when x and y are inside the range: 37
    // and 93 pass, 36 and 94 do not, and a value of 16 fails at 50, 50. With PAUSE at 3 the value
    // is stored as 0 instead of 40, the replacement does not happen and ONE_STAGE becomes 1. A
    // negative value passes through, so -5 arrives as 0xFFFFFFFB.
    const Row rows[] = {
        {0, 17, 50, 50, 1, 1, 17, 0},           {0, 17, 36, 94, 0xFFFFFFFE, 308, 17, 0},
        {0, 17, 37, 93, 1, 1, 17, 0},           {0, 16, 50, 50, 0xFFFFFFFE, 308, 16, 0},
        {3, 40, 50, 50, 0xFFFFFFFE, 308, 0, 1}, {0, -5, 50, 50, 0xFFFFFFFE, 308, 0xFFFFFFFB, 0},
        {2, 99, 94, 36, 0xFFFFFFFE, 308, 99, 0},
    };
    for (const Row& row : rows) {
        // Starts again from the fixture's results and fill, so no global written by the previous
        // row can satisfy this one.
        SetUp();
        psp_write32(record_addr() + play_context::play_state_record::PAUSE, row.word4);
        psp_write32(record_addr() + 276, (uint32_t)row.value);
        psp_write16(kContext + 236, (uint16_t)row.x);
        psp_write16(kContext + 240, (uint16_t)row.y);
        // Calls the hand-over itself rather than a frame, which keeps the releases and the scene
        // request out of these cases.
        call(0x274F0, {0});
        SCOPED_TRACE(testing::Message() << row.word4 << " " << row.value << " " << row.x << " " << row.y);
        EXPECT_EQ(g(360), row.g360);
        EXPECT_EQ(g(364), row.g364);
        EXPECT_EQ(g(392), row.g392);
        EXPECT_EQ(psp_read32(data_progress::globals::ONE_STAGE), row.one_stage);
    }
    // A sub-mode keeps every global.
    SetUp();
    // A non-zero sub-state skips the hand-over before its first store, so the ten words from +360
    // to +399 keep their fill.
    psp_write8(record_addr() + play_context::play_state_record::SUB_STATE, 1);
    call(0x274F0, {0});
    EXPECT_EQ(kit::bytes(G + 360, 40), std::vector<uint8_t>(40, 0xEE));
}

TEST_F(EndOfPlay, TheOwnSlotIsStoredInFlowModesThreeAndFour) {
    for (uint32_t flow : {0u, 3u, 4u, 5u}) {
        SetUp();
        // The first word of the play record selects the own slot. Slots are 632 bytes apart, so
        // slot 2 starts at +1264 and the three stored words at +1480.
        psp_write32(data_progress::globals::PLAY_RECORD, 2);
        psp_write32(flow::globals::PLAY_MODE, flow);
        const uint32_t B = data_progress::globals::PLAY_RECORD + 632 * 2;
        kit::fill(B + 216, 12, 0xEE);
        frame();
        const bool stored = flow == 3 || flow == 4;
        // The first two words come from the context's configuration and the third from the state
        // record at +280.
        EXPECT_EQ(psp_read32(B + 216), stored ? 0x220u : 0xEEEEEEEEu) << flow;
        EXPECT_EQ(psp_read32(B + 220), stored ? 0x224u : 0xEEEEEEEEu);
        EXPECT_EQ(psp_read32(B + 224), stored ? 0x280u : 0xEEEEEEEEu);
    }
    // An own slot past 3 is refused; slot 3, the last, is stored.
    for (uint32_t own : {3u, 4u}) {
        SetUp();
        psp_write32(data_progress::globals::PLAY_RECORD, own);
        psp_write32(flow::globals::PLAY_MODE, 4);
        // For own slot 4 this is the memory where an unchecked store would land, so the fill
        // proves that the guard acted before writing.
        kit::fill(data_progress::globals::PLAY_RECORD + 632 * own + 216, 12, 0xEE);
        frame();
        EXPECT_EQ(psp_read32(data_progress::globals::PLAY_RECORD + 632 * own + 216), own == 3 ? 0x220u : 0xEEEEEEEEu);
        EXPECT_EQ(scene_guard_count(SC_GUARD_OWN_SLOT), own == 3 ? 0u : 1u);
    }
}

// Adds linked players to the fixture. Each collected player fills a 32-byte block chosen by
// position, while the ranks are stored by player number; the tests use differing orders to keep
// those two indexes apart.
class LinkedResults : public EndOfPlay {
protected:
    // Call this after SetUp. It plants the results of four players whatever the count, so
    // collecting one too many would copy visible values.
    void plant_players(uint32_t own, int32_t count, std::vector<uint8_t> positions) {
        psp_write8(record_addr() + play_context::play_state_record::PLAY_STATE, 1);
        // The linked results take their own slot from the context, not from the first word of the
        // play record that the own-slot store uses.
        psp_write32(kContext + play_context::play_context::CONFIG_OWN_SLOT, own);
        psp_write32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::LINK_SLOTS,
                    (uint32_t)count);
        // A marker in the link word: play state 1 clears it and state 2 leaves it.
        psp_write32(multiplayer_adhoc::globals::RECEIVER_A, 0x76);
        for (uint32_t p = 0; p < positions.size(); ++p)
            psp_write8(record_addr() + play_context::play_state_record::VARIANT_BYTES + p, positions[p]);
        const uint32_t S = data_progress::globals::PLAY_RECORD + 632 * own;
        for (uint32_t p = 0; p < 4; ++p) {
            // The player number is in the low digit of each value: player 2 has 0xA2, 0xB2 and
            // 0xC2, so a block shows whose results it holds.
            psp_write32(S + 156 * p + 224, 0xA0 + p);
            psp_write32(S + 156 * p + 228, 0xB0 + p);
            psp_write32(S + 156 * p + 232, 0xC0 + p);
            // The rank is stored as a halfword, so the extra 0x10000 must be dropped: 0x100D0
            // arrives as 0xD0.
            psp_write32(S + 156 * p + 248, 0x10000 + 0xD0 + p);
        }
        // Eight bytes are four halfword ranks, and the 128 bytes below are four blocks of 32.
        kit::fill(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::SLOT_RANKS, 8, 0xEE);
        kit::fill(G + 400, 128, 0xEE);
        // The effect sets the answer anew on each presence call, from the player asked about. It
        // reads present_ at that moment, so a test may change the array before or after planting.
        g_effect[multiplayer_adhoc::PLAYER_PRESENT] = [this](const Call& c) {
            EXPECT_EQ(c.args[0], (uint32_t)multiplayer_adhoc::globals::LINK_LAYER);
            g_answer[multiplayer_adhoc::PLAYER_PRESENT] = present_[c.args[1] & 3];
        };
    }
    // Reads the eight words of position k, not of player k; block 1 starts at G + 432.
    std::vector<uint32_t> block(uint32_t k) {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < 8; ++i) out.push_back(g(400 + 32 * k + 4 * i));
        return out;
    }
    // SetUp does not reset this array, so a changed answer holds for the rest of the test.
    uint32_t present_[4] = {1, 1, 1, 1};
};

TEST_F(LinkedResults, OneToFourPlayersFillTheirPositionBlocks) {
    for (int32_t n = 1; n <= 4; ++n) {
        SetUp();
        present_[1] = 0;
        // Player 0 goes to block 2, player 1 to block 0, player 2 to block 3 and player 3 to block
        // 1. With n = 2, blocks 2 and 0 are written while 3 and 1 keep their fill.
        plant_players(1, n, {2, 0, 3, 1});
        frame();
        EXPECT_EQ(psp_read32(multiplayer_adhoc::globals::RECEIVER_A), 0u);
        EXPECT_EQ(calls_to(multiplayer_adhoc::PLAYER_PRESENT).size(), (size_t)n);
        const uint32_t positions[4] = {2, 0, 3, 1};
        for (uint32_t p = 0; p < 4; ++p) {
            const uint32_t k = positions[p];
            if ((int32_t)p < n) {
                // Three results, four words that must be cleared over the fill, and an absence
                // flag: 1 for player 1, whose presence answer is 0. An absent player's results are
                // still copied.
                EXPECT_EQ(block(k), (std::vector<uint32_t>{0xA0 + p, 0xB0 + p, 0xC0 + p, 0, 0, 0, 0,
                                                           p == 1 ? 1u : 0u})) << n << " " << p;
                // Indexed by player: with these positions player 0's rank goes to halfword 0,
                // although the results go to block 2.
                EXPECT_EQ(psp_read16(data_progress::globals::PLAY_RECORD +
                                     data_progress::play_setup_record::SLOT_RANKS + 2 * p),
                          0xD0 + p);
            } else {
                EXPECT_EQ(block(k), std::vector<uint32_t>(8, 0xEEEEEEEE)) << n << " " << p;
                EXPECT_EQ(psp_read16(data_progress::globals::PLAY_RECORD +
                                     data_progress::play_setup_record::SLOT_RANKS + 2 * p),
                          0xEEEEu);
            }
        }
    }
}

TEST_F(LinkedResults, LoopEntriesResumeWithTheirRegisters) {
    // s0 = player, s1 = count, s2 = own slot record, s3 = PlayStateRecord,
    // the 32-byte frame with ra at +24; v0 = the presence answer at 0x27774.
    struct Row {
        uint32_t entry, player, v0;
        std::vector<uint32_t> presence_asked;
    };
    // 0x27774 follows the presence test, so player 1 is written and then player 2 is asked about.
    // 0x278E8 still steps to the next player, while 0x278EC takes the number as already stepped: 2
    // is asked about, and 3 equals the count and ends the loop.
    const Row rows[] = {{0x27774, 1, 0, {2}}, {0x278E8, 1, 0, {2}}, {0x278EC, 2, 0, {2}}, {0x278EC, 3, 0, {}}};
    for (const Row& row : rows) {
        SetUp();
        plant_players(0, 3, {3, 2, 1});
        uint32_t* r = psp_cpu.gpr;
        const uint32_t sp = r[PSP_SP];
        r[PSP_SP] = sp - 32;
        // Markers in the saved-register slots; the exit must reload s0 from the first of them and
        // move sp up by 32.
        for (uint32_t i = 0; i < 6; ++i) psp_write32(sp - 32 + 4 * i, 0x5A000000u + i);
        psp_write32(sp - 32 + 24, 0);
        r[PSP_S0] = row.player;
        r[PSP_S1] = 3;
        r[PSP_S2] = data_progress::globals::PLAY_RECORD;
        r[PSP_S3] = record_addr();
        r[PSP_V0] = row.v0;
        r[PSP_RA] = 0;
        // Clears what was logged so far, so that the presence calls counted below come from the
        // resumed loop.
        g_log.clear();
        psp_call_from_host(row.entry);
        SCOPED_TRACE(testing::Message() << std::hex << row.entry);
        std::vector<uint32_t> asked;
        for (const Call& c : calls_to(multiplayer_adhoc::PLAYER_PRESENT)) asked.push_back(c.args[1]);
        EXPECT_EQ(asked, row.presence_asked);
        // Player 1 (position 2) is written only when the entry follows its presence test.
        EXPECT_EQ(block(2)[0], row.entry == 0x27774 ? 0xA1u : 0xEEEEEEEEu);
        if (row.entry == 0x27774) {
            EXPECT_EQ(block(2)[7], 1u) << "absent";
        }
        // Position 1 belongs to player 2, who is reached from each entry except the one that
        // starts at the count.
        EXPECT_EQ(block(1)[0], row.presence_asked.empty() ? 0xEEEEEEEEu : 0xA2u);
        EXPECT_EQ(r[PSP_SP], sp);
        EXPECT_EQ(r[PSP_S0], 0x5A000000u);
    }
}

TEST_F(LinkedResults, PositionsPastThreeAndModeTwo) {
    plant_players(0, 2, {4, 0});
    // Must follow plant_players, which sets the play state to 1.
    psp_write8(record_addr() + play_context::play_state_record::PLAY_STATE, 2);
    frame();
    EXPECT_EQ(psp_read32(multiplayer_adhoc::globals::RECEIVER_A), 0x76u) << "mode 2 leaves the link word";
    // Player 0's position 4 has no block, and the rank is skipped along with it. The loop still
    // goes on to player 1.
    EXPECT_EQ(psp_read16(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::SLOT_RANKS), 0xEEEEu);
    EXPECT_EQ(psp_read16(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::SLOT_RANKS + 2),
              0xD1u);
    EXPECT_EQ(block(0)[0], 0xA1u);
    for (uint32_t k = 1; k < 4; ++k) {
        EXPECT_EQ(block(k), std::vector<uint32_t>(8, 0xEEEEEEEE));
    }
    // Two players of one position: the later one's values stand.
    SetUp();
    plant_players(0, 2, {1, 1});
    frame();
    // Players are collected in ascending order and each overwrites the block, so player 1's 0xA1
    // replaces 0xA0.
    EXPECT_EQ(block(1)[0], 0xA1u);
    // No players: nothing asked.
    SetUp();
    plant_players(0, 0, {});
    frame();
    EXPECT_TRUE(calls_to(multiplayer_adhoc::PLAYER_PRESENT).empty());
}

TEST_F(LinkedResults, ABadSlotOrPlayerCountStaysInsideTheSlots) {
    // Own slot 4: nothing collected (the nearest edge, slot 3, is collected).
    plant_players(4, 2, {0, 1});
    frame();
    EXPECT_TRUE(calls_to(multiplayer_adhoc::PLAYER_PRESENT).empty());
    EXPECT_EQ(block(0), std::vector<uint32_t>(8, 0xEEEEEEEE));
    // The slot is refused before the loop, so the guard counts once and not once per player.
    EXPECT_EQ(scene_guard_count(SC_GUARD_OWN_SLOT), 1u);
    SetUp();
    plant_players(3, 2, {0, 1});
    frame();
    EXPECT_EQ(block(1)[0], 0xA1u);
    EXPECT_EQ(scene_guard_count(SC_GUARD_OWN_SLOT), 0u);
    // Nine players reported: four collected.
    SetUp();
    // The surplus players are given position 0, so collecting player 4 would overwrite the block
    // that player 0 filled.
    plant_players(0, 9, {0, 1, 2, 3, 0, 0, 0, 0, 0});
    // A fifth rank would land in this field, directly after the four halfwords.
    kit::fill(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::SLOT_VALUES, 4, 0xEE);
    frame();
    EXPECT_EQ(calls_to(multiplayer_adhoc::PLAYER_PRESENT).size(), 4u);
    EXPECT_EQ(block(0)[0], 0xA0u);
    EXPECT_EQ(psp_read32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::SLOT_VALUES),
              0xEEEEEEEEu)
        << "no halfword past player 3";
    // The count is cut to four with a single guard entry; the first four players are still
    // collected.
    EXPECT_EQ(scene_guard_count(SC_GUARD_PLAYERS), 1u);
}

TEST_F(EndOfPlay, ReleasesAndTheNextScene) {
    // Inputs are the scene's two file words, the file manager's flag byte and the previous scene
    // id; calls is the exact order expected.
    struct Row {
        uint32_t primary, selection;
        uint8_t error;
        uint32_t game;
        std::vector<uint32_t> calls;
    };
    // Either file word being set closes the archive slots. Without a selection file the slot 6
    // file is released; with one, the cache is purged if the flag is set, as in the third row, and
    // otherwise neither happens. The cached play files are released in each row. Previous ids 3,
    // 5, 7 and 10 end with a scene request, while 0, 4 and 6 do not.
    const Row rows[] = {
        {0, 0, 0, 3, {data_tables::RELEASE_SLOT6_FILE, data_tables::RELEASE_PLAY_CACHED_FILES, shell::REQUEST_SCENE}},
        {1, 0, 0, 5,
         {data_tables::CLOSE_ARCHIVE_SLOTS, data_tables::RELEASE_SLOT6_FILE, data_tables::RELEASE_PLAY_CACHED_FILES, shell::REQUEST_SCENE}},
        {0, 1, 1, 7,
         {data_tables::CLOSE_ARCHIVE_SLOTS, files_cache::PURGE, data_tables::RELEASE_PLAY_CACHED_FILES, shell::REQUEST_SCENE}},
        {0, 0, 1, 10, {data_tables::RELEASE_SLOT6_FILE, data_tables::RELEASE_PLAY_CACHED_FILES, shell::REQUEST_SCENE}},
        {1, 1, 0, 4, {data_tables::CLOSE_ARCHIVE_SLOTS, data_tables::RELEASE_PLAY_CACHED_FILES}},
        {0, 0, 0, 6, {data_tables::RELEASE_SLOT6_FILE, data_tables::RELEASE_PLAY_CACHED_FILES}},
        {0, 0, 0, 0, {data_tables::RELEASE_SLOT6_FILE, data_tables::RELEASE_PLAY_CACHED_FILES}},
    };
    for (const Row& row : rows) {
        SetUp();
        psp_write32(kScene + GS_PRIMARY_FILE, row.primary);
        psp_write32(kScene + GS_SELECTION_FILE, row.selection);
        psp_write8(files_manager::globals::FILE_MANAGER_MISSING_FLAG, row.error);
        psp_write32(shell::globals::PREVIOUS_ID, row.game);
        frame();
        // The play flow's driver call is left out of the comparison, so the list holds just the
        // releases and the request.
        EXPECT_EQ(order({play_flow_a::DRIVER}), row.calls) << row.primary << row.selection << (int)row.error << " " << row.game;
        // The order check sees addresses alone, so the purge's arguments are checked separately
        // here.
        for (const Call& c : g_log) {
            if (c.addr == files_cache::PURGE) {
                EXPECT_EQ(c.args[0], (uint32_t)files_cache::globals::FILE_CACHE);
                EXPECT_EQ(c.args[1], 1u);
            }
        }
    }
}

} // namespace
