// Flow B's driver and its event handlers 0 to 7 against recording fakes.
#include "flow_b_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/controller/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/flow_a/exports.h"
#include "guest/play/judge/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/params/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/play/timed/exports.h"
#include "guest/ui/dialogs/exports.h"

#include <algorithm>
#include <cstring>

using namespace fb;

namespace {

// Fixture for tests that run guest code by address through call() and then check three things: the
// log of fakes it reached, the arguments they were given, and guest memory. Tests with a table of
// cases call SetUp() again at the top of each round, because call counts and argument indices have
// to start from zero for every case.
class FlowBEvents : public ::testing::Test {
protected:
    void SetUp() override {
        // The driver at 0x81C80 reaches its handlers through this table, so it must be planted
        // before an event is sent. Event 4, for instance, takes the fifth word, 0x81C30.
        setup();
        // The dispatch table names the eight case arms in event order.
        kit::plant32(FB_DISPATCH_TABLE, {0x81BE0, 0x81BF4, 0x81C08, 0x81C1C, 0x81C30, 0x81C44, 0x81C58, 0x81C6C});
    }
};

// Event k's first fake, the one that shows its handler ran.
constexpr uint32_t kFirstCall[8] = {multiplayer_adhoc::LOCAL_PLAYER_ID, data_tables::PLAY_FILE_SLOT,
                                    play_params::PLAY_HOOK, play_controller::SCREEN_SETUP,
                                    play_controller::LABELS_UPDATE, play_controller::INPUT_STEP,
                                    gfx_texture::SPRITE_SET_RECT, files_cache::SPRITE_FREE};

// Sends all eight events through one guest state without a new SetUp(), so whatever one handler
// changes is still there for the next. The log must begin with the handler's own first fake and
// end with the layer table, sound and pool members, in that order.
TEST_F(FlowBEvents, DriverRunsTheHandlerThenTheThreeMembers) {
    // Badge 0 shown, so event 6 draws it; a phase and mode 1 for event 4.
    kit::plant32(kCtrl + FB_BADGES + SR_SPRITE, {kSprites});
    // The level belongs with the sprite above: without a shown badge event 6 never calls
    // SPRITE_SET_RECT, as the late update test further down shows, and the filtered log would hold
    // only the three members.
    kit::plant32(kCtrl + FB_BADGES + SR_LEVEL, {960});
    set_mode(1);
    for (uint32_t e = 0; e < 8; ++e) {
        kit::call_log().clear();
        call(0x81C80, {kCtrl, e});
        // log_of keeps only the listed addresses, so other fakes a handler calls do not disturb
        // the positions checked below.
        const auto log = log_of({kFirstCall[e], gfx_bundles::LAYER_TABLE_EVENT, play_params::SOUND_CONTROL_EVENT,
                                 play_scene::POOL_EVENT});
        // A handler may call its first fake more than once (event 7 frees up to four sprites),
        // hence at least four entries and not exactly four. The check must stop the test, because
        // size() - 3 would wrap around on a shorter log.
        ASSERT_GE(log.size(), 4u) << e;
        EXPECT_EQ(log[0], kFirstCall[e]) << e;
        EXPECT_EQ(log[log.size() - 3], gfx_bundles::LAYER_TABLE_EVENT) << e;
        EXPECT_EQ(log[log.size() - 2], play_params::SOUND_CONTROL_EVENT) << e;
        EXPECT_EQ(log[log.size() - 1], play_scene::POOL_EVENT) << e;
        // Index n - 1 is the latest recorded call. The count of the pool member serves for the
        // other two as well, which relies on all three running equally often.
        const size_t n = count(play_scene::POOL_EVENT);
        EXPECT_EQ(arg(gfx_bundles::LAYER_TABLE_EVENT, n - 1, 0), gfx_bundles::globals::LAYER_TABLE);
        EXPECT_EQ(arg(gfx_bundles::LAYER_TABLE_EVENT, n - 1, 1), e);
        EXPECT_EQ(arg(play_params::SOUND_CONTROL_EVENT, n - 1, 0), kSound);
        EXPECT_EQ(arg(play_scene::POOL_EVENT, n - 1, 0), kPool);
        EXPECT_EQ(arg(play_scene::POOL_EVENT, n - 1, 1), e);
        // Event 0 rewrites the play state byte from GAME_MODE, so mode 1 is put back before the
        // next event.
        set_mode(1);
    }
}

// 8 is the first code past the table, and 0xFFFFFFFF would pass as -1 in a signed comparison, so
// the pair pins an unsigned range check. The whole log is compared, not a filtered one, so a call
// from any handler would fail the test.
TEST_F(FlowBEvents, CodesOfEightAndAboveRunNoHandlerButReachTheMembers) {
    for (uint32_t e : {8u, 0xFFFFFFFFu}) {
        kit::call_log().clear();
        call(0x81C80, {kCtrl, e});
        EXPECT_EQ(kit::call_log(),
                  (std::vector<uint32_t>{gfx_bundles::LAYER_TABLE_EVENT, play_params::SOUND_CONTROL_EVENT, play_scene::POOL_EVENT}));
    }
}

// A driver that loaded the sound and pool words before running the handler would pass on the old
// pointers. No phase is set, so event 4 stops right after its text update and the fake's two
// writes are the only change to these words.
TEST_F(FlowBEvents, MemberWordsAreReadAfterTheHandler) {
    // Event 4's text update moves the sound member and the pool.
    g_action[play_controller::LABELS_UPDATE] = [] {
        kit::plant32(kCtrl + play_controller::play_controller::SOUND_EVENTS, {0x1234});
        kit::plant32(kCtrl + play_controller::play_controller::POOL, {0x5678});
    };
    call(0x81C80, {kCtrl, 4});
    EXPECT_EQ(arg(play_params::SOUND_CONTROL_EVENT, 0, 0), 0x1234u);
    EXPECT_EQ(arg(play_scene::POOL_EVENT, 0, 0), 0x5678u);
}

// ---- event 0 -------------------------------------------------------------------------------

struct SetupCase {
    // Mode 2 is play without a link; the test treats every other mode, 1 and 7 here, as linked.
    uint8_t mode;
    int32_t players;
    // Play id before and after event 0. Only 0 is replaced, by 1; 5 stays, and so does 0xFFFFFFFF,
    // which shows that the check is for zero and not for a value below one.
    uint32_t row_key, row_key_after;
};

// Event 0 picks its sources by mode: linked play takes the local index and player count from the
// ad hoc module and the results from the kPc block, while mode 2 uses index 0, the roster count
// and the kPsr block.
TEST_F(FlowBEvents, SetupWritesLinkWordsModeParticipantsAndStatics) {
    const SetupCase cases[] = {{2, 3, 0, 1}, {1, 4, 5, 5}, {7, 2, 0xFFFFFFFF, 0xFFFFFFFF}, {2, 5, 0, 1}};
    for (const SetupCase& c : cases) {
        SetUp();
        kit::plant8(data_progress::globals::GAME_MODE, {c.mode});
        set_players(c.players);
        kit::plant32(kRoster + play_context::play_config_record::PLAY_ID, {c.row_key});
        // The link reports 3 players while the linked cases have rosters of 4 and 2, so a count
        // taken from the wrong source shows. The roster of 5 does the same for mode 2.
        kit::plant32(multiplayer_adhoc::globals::PLAYER_COUNT, {3});
        kit::plant32(play_scene::globals::SUBOBJECT_SLOT_12, {0xABCD});
        g_answer[multiplayer_adhoc::LOCAL_PLAYER_ID] = 2;
        // 0xEE goes into the memory that event 0 has to clear, so the all-zero comparisons further
        // down fail for each byte it leaves out.
        kit::fill(0x20AE58, 0x538, 0xEE);      // every static of the file
        kit::fill(kCtrl + FB_ACTIONS, 1920, 0xEE);
        // A marker for mode 2, where no candidates are collected and the count must keep its old
        // value.
        kit::plant16(kCtrl + FB_CANDIDATE_COUNT, {0x77});
        // The answers for the random draws, one per slot. The negative one checks the narrowing to
        // a halfword: -200 is 0xFFFFFF38 in the register and 0xFF38 in the slot.
        g_draws = {100, (uint32_t)-200, 300, 400};
        call(0x7EC8C, {kCtrl});
        EXPECT_EQ(psp_read32(kCtrl + FB_LINK_LAYER_WORD), multiplayer_adhoc::globals::LINK_LAYER);
        EXPECT_EQ(psp_read32(kCtrl + FB_RESULT_TABLE), kProgress + 1672);
        EXPECT_EQ(psp_read32(kCtrl + FB_MESSAGES), 0xABCDu);
        EXPECT_EQ(psp_read8(kPsr + PSR_PLAY_STATE), c.mode);
        const bool linked = c.mode != 2;
        EXPECT_EQ(psp_read32(kPc + FBC_LOCAL), linked ? 2u : 0u);
        EXPECT_EQ(psp_read32(kPc + FBC_PARTICIPANTS), linked ? 3u : (uint32_t)c.players);
        EXPECT_EQ(psp_read32(FB_RESULTS_PTR), linked ? kPc + FBC_RESULTS : kPsr + FBS_RESULTS);
        EXPECT_EQ(count(multiplayer_adhoc::LOCAL_PLAYER_ID), linked ? 1u : 0u);
        if (!linked) {
            EXPECT_EQ(s16(kCtrl + FB_CANDIDATE_COUNT), 0x77);
        }
        EXPECT_EQ(psp_read32(kRoster + play_context::play_config_record::PARAMETER_ROW), 17u);
        EXPECT_EQ(psp_read32(kRoster + play_context::play_config_record::PLAY_ID), c.row_key_after);
        EXPECT_EQ(psp_read8(kPsr + PSR_FLOW_C_STARTED), 1);
        // One draw per roster player in -5760..5760, the other countdowns 0.
        // A roster of five draws for the four slots only.
        const int drawn_for = std::min(c.players, 4);
        ASSERT_EQ(g_ranges.size(), (size_t)drawn_for);
        // The guard is counted once for the roster of five, and not at all for rosters that fit
        // the four slots.
        EXPECT_EQ(flow_b_guard_count(FB_GUARD_PLAYERS), c.players > 4 ? 1u : 0u);
        for (auto [lo, hi] : g_ranges) {
            EXPECT_EQ(lo, -5760);
            EXPECT_EQ(hi, 5760);
        }
        // Expected image of the four 8-byte slots, zero except for the drawn halfword at offset 4.
        // Player 1's -200 therefore lands in bytes 12 and 13 as 0x38, 0xFF. Slots past the roster
        // stay all zero.
        std::vector<uint8_t> slots(32, 0);
        const int16_t drawn[4] = {100, -200, 300, 400};
        for (int p = 0; p < drawn_for; ++p) std::memcpy(&slots[8 * p + 4], &drawn[p], 2);
        EXPECT_EQ(kit::bytes(FB_EVENT_SLOTS, 32), slots);
        EXPECT_EQ(kit::bytes(FB_ROWS, 628), std::vector<uint8_t>(628, 0));
        EXPECT_EQ(kit::bytes(FB_LABELS, 336 * 2), std::vector<uint8_t>(672, 0));
        EXPECT_EQ(kit::bytes(kCtrl + FB_ACTIONS, 1920), std::vector<uint8_t>(1920, 0));
        EXPECT_EQ(arg(play_scene::POOL_SET_ELEMENT_COUNT, 0, 1), 300u);
        EXPECT_EQ(arg(play_scene::POOL_SET_GROUP_COUNT, 0, 1), 64u);
        EXPECT_EQ(arg(play_lanes::CLEAR, 0, 0), kSub3);
        EXPECT_EQ(arg(play_context::CLEAR_FLAG_BIT0, 0, 0), kSub1);
    }
}

// Candidate ids: the save byte, the progress flag (id + 1112) and word +28 of
// the id's record decide; 87 and 88 never enter.
TEST_F(FlowBEvents, SetupCollectsCandidateIdsInLinkedPlay) {
    kit::plant8(data_progress::globals::GAME_MODE, {1});
    set_players(2);
    constexpr uint32_t kRecords = kTables;
    kit::fill(kRecords, 436 * 91, 0);
    // Ids 0 to 90 all start out eligible by their record word, so each exception below fails
    // exactly one condition. Ids under 37 are eligible here too, yet are not expected in the list,
    // which pins 37 as the lower end of the scan.
    for (uint32_t id = 0; id <= 90; ++id) kit::plant32(kRecords + 436 * id + 28, {1});
    kit::plant8(kProgress + 6480 + 40, {0x80});             // negative save byte
    kit::plant32(kRecords + 436 * 41 + 28, {2});            // record word other than 1
    // The flag is clear only for index 1112 + 42 = 1154, which removes id 42 and no other.
    g_action[data_progress::TEST_FLAG] = [] { psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A1] == 1112 + 42 ? 0 : 1; };
    // Finds the record from the id alone and ignores the database argument, so the planted records
    // are used even though the handler passes a copy of the database.
    g_action[data_tables::TABLE436_RECORD] = [] { psp_cpu.gpr[PSP_V0] = kRecords + 436 * psp_cpu.gpr[PSP_A1]; };
    call(0x7EC8C, {kCtrl});
    std::vector<int16_t> want;
    // 37 to 90 makes 54 ids; the two fixed exclusions and the three failing ids leave 49, in
    // ascending order.
    for (int16_t id = 37; id <= 90; ++id)
        if (id != 87 && id != 88 && id != 40 && id != 41 && id != 42) want.push_back(id);
    ASSERT_EQ(s16(kCtrl + FB_CANDIDATE_COUNT), (int16_t)want.size());
    for (size_t k = 0; k < want.size(); ++k) EXPECT_EQ(s16(kCtrl + FB_CANDIDATES + 2 * (uint32_t)k), want[k]) << k;
    // The record lookups ran on a copy of the database on the stack.
    EXPECT_NE(arg(data_tables::TABLE436_RECORD, 0, 0), data_tables::globals::GAME_DATABASE);
    EXPECT_EQ(arg(data_progress::TEST_FLAG, 0, 0), kProgress);
}

// ---- event 1 -------------------------------------------------------------------------------

TEST_F(FlowBEvents, FileRequestsPerMode) {
    // hashes lists the opens expected for a mode, in order. Mode 2 requests four files; the other
    // modes request only the last of them.
    struct Case { uint8_t mode; std::vector<uint32_t> hashes; };
    const Case cases[] = {{2, {0x26BAA570, 0xCCFB4C6A, 0x0A3946C3, 0x02267CDA}}, {1, {0x02267CDA}}, {7, {0x02267CDA}}};
    for (const Case& c : cases) {
        SetUp();
        set_mode(c.mode);
        // Markers in the four key words at offsets 28 to 40, to show which of them a mode leaves
        // alone.
        kit::plant32(kCtrl + 28, {0xAAAA, 0xBBBB, 0xCCCC, 0xDDDD});
        g_answer[data_tables::PLAY_FILE_SLOT] = 0x5555;
        // Each key is stored before the next open starts.
        std::vector<uint32_t> seen_before;
        // The fake captures this round's vector by reference, so it must be installed anew in each
        // round. It answers with the hash with its lowest bit flipped, so a stored key can be told
        // from the hash that was requested.
        g_action[files_manager::OPEN_MEMBER_BY_HASH] = [&] {
            seen_before.push_back(psp_read32(kCtrl + 28));
            psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A1] ^ 0x1;
        };
        call(0x7F000, {kCtrl});
        EXPECT_EQ(arg(data_tables::PLAY_FILE_SLOT, 0, 0), data_tables::globals::GAME_DATABASE);
        // The answer to this lookup, 0x5555, has to come back as the third argument of every open.
        EXPECT_EQ(arg(data_tables::PLAY_FILE_SLOT, 0, 1), 5u);
        ASSERT_EQ(count(files_manager::OPEN_MEMBER_BY_HASH), c.hashes.size());
        for (size_t k = 0; k < c.hashes.size(); ++k) {
            EXPECT_EQ(arg(files_manager::OPEN_MEMBER_BY_HASH, k, 0), files_manager::globals::FILE_MANAGER);
            EXPECT_EQ(arg(files_manager::OPEN_MEMBER_BY_HASH, k, 1), c.hashes[k]);
            EXPECT_EQ(arg(files_manager::OPEN_MEMBER_BY_HASH, k, 2), 0x5555u);
            EXPECT_EQ(arg(files_manager::OPEN_MEMBER_BY_HASH, k, 3), 0xFFFFu);
            EXPECT_EQ(arg(files_manager::OPEN_MEMBER_BY_HASH, k, 4), 0u);
            EXPECT_EQ(arg(files_manager::OPEN_MEMBER_BY_HASH, k, 5), 0u);
        }
        if (c.mode == 2) {
            // As the second open starts, word 28 must already hold the first key, 0x26BAA571. A
            // handler that gathered all keys and stored them at the end would still show the
            // marker 0xAAAA.
            EXPECT_EQ(seen_before[1], 0x26BAA570u ^ 1);
            EXPECT_EQ(psp_read32(kCtrl + 36), 0x0A3946C3u ^ 1);
        } else {
            // Linked modes skip the first three requests, so these markers survive; the last
            // file's key goes to word 40 in every mode.
            EXPECT_EQ(psp_read32(kCtrl + 28), 0xAAAAu);
            EXPECT_EQ(psp_read32(kCtrl + 36), 0xCCCCu);
        }
        EXPECT_EQ(psp_read32(kCtrl + 40), 0x02267CDAu ^ 1);
    }
}

// ---- event 2 -------------------------------------------------------------------------------

TEST_F(FlowBEvents, PreparationOpensTexturesAndOnePartBundlePerOtherPlayer) {
    // layered lists the roster indices that must get a part bundle: everyone except the local
    // player. In mode 2 the local player is index 0 without asking the ad hoc module. The answer 9
    // matches nobody, so if it were used, player 0 would get a bundle as well.
    struct Case { uint8_t mode; int32_t players; uint32_t local; std::vector<int> layered; };
    const Case cases[] = {{1, 4, 2, {0, 1, 3}}, {2, 1, 9, {}}, {2, 3, 9, {1, 2}}, {1, 0, 0, {}}};
    for (const Case& c : cases) {
        SetUp();
        set_mode(c.mode);
        set_players(c.players);
        g_answer[multiplayer_adhoc::LOCAL_PLAYER_ID] = c.local;
        g_answer[data_tables::PLAY_FILE_SLOT] = 0x3333;
        // Answers hash + 1, so the words at offset 12 onward are shown to hold the returned value
        // and not the hash.
        g_action[files_cache::GET_BY_HASH] = [] { psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A1] + 1; };
        // Key 100 + i: column 19 gives 0 for player 1, so column 20 decides.
        g_rows = {Row{{{19, 999}}}, Row{{{19, 100}, {4, 70}}}, Row{{{19, 101}, {4, 0}, {5, 0}}},
                  Row{{{20, 101}, {5, 81}}}, Row{{{19, 102}, {4, 72}}}, Row{{{19, 103}, {4, 73}}}};
        plant_rows();
        // All four roster records are filled whatever the player count is, so a write past the
        // roster replaces a 0xEEEE marker and is noticed.
        for (uint32_t i = 0; i < 4; ++i) {
            kit::plant32(kRoster + play_context::play_config_record::PLAYERS + 80 * i, {100 + i});
            kit::plant16(kRoster + play_context::play_config_record::PLAYERS + 80 * i +
                             play_context::play_config_record::PLAYER_LAYER,
                         {0xEEEE});
        }
        // Snapshot of the database: the handler may read it for its lookups but must leave it
        // unchanged.
        const auto db_before = kit::bytes(data_tables::globals::GAME_DATABASE, 476);
        call(0x7F01C, {kCtrl});
        EXPECT_EQ(psp_read32(kSound + 16), 1u);
        EXPECT_EQ(kit::bytes(data_tables::globals::GAME_DATABASE, 476), db_before);
        const uint32_t tex[4] = {0xE361D22E, 0xE36FE9AF, 0xE37E0130, 0xE38C18B1};
        ASSERT_EQ(count(files_cache::GET_BY_HASH), 4u);
        for (uint32_t t = 0; t < 4; ++t) {
            EXPECT_EQ(arg(files_cache::GET_BY_HASH, t, 0), files_cache::globals::FILE_CACHE);
            EXPECT_EQ(arg(files_cache::GET_BY_HASH, t, 2), 0x3333u);
            EXPECT_EQ(psp_read32(kCtrl + 12 + 4 * t), tex[t] + 1);
            EXPECT_EQ(arg(data_tables::PLAY_FILE_SLOT, t, 1), 3u);
        }
        EXPECT_EQ(count(multiplayer_adhoc::LOCAL_PLAYER_ID), c.mode == 1 ? 1u : 0u);
        ASSERT_EQ(count(gfx_bundles::CREATE_BUNDLE_BY_KEY), c.layered.size());
        for (size_t k = 0; k < c.layered.size(); ++k) {
            const int i = c.layered[k];
            // A key is looked up in column 19 and gives column 4; if that is 0, it is looked up in
            // column 20 and gives column 5. Player 1's key 101 finds row 2 with 0, then row 3 with
            // 81. Key 102 gets 72 on the first try. Row 0, with 999, matches nobody.
            const uint32_t want = i == 0 ? 70 : i == 1 ? 81 : i == 2 ? 72 : 73;
            EXPECT_EQ(arg(gfx_bundles::CREATE_BUNDLE_BY_KEY, k, 0), gfx_bundles::globals::LAYER_TABLE);
            EXPECT_EQ(arg(gfx_bundles::CREATE_BUNDLE_BY_KEY, k, 1), want) << i;
            // Layers are numbered by bundles created, starting at 8, not by player index. With
            // local player 2 of four, players 0, 1 and 3 get layers 8, 9 and 10.
            EXPECT_EQ(arg(gfx_bundles::CREATE_BUNDLE_BY_KEY, k, 2), 8 + k);
            EXPECT_EQ(psp_read16(kRoster + play_context::play_config_record::PLAYERS + 80 * (uint32_t)i +
                                 play_context::play_config_record::PLAYER_LAYER),
                      8 + k);
        }
        for (int i = 0; i < 4; ++i) {
            if (std::find(c.layered.begin(), c.layered.end(), i) == c.layered.end()) {
                EXPECT_EQ(psp_read16(kRoster + play_context::play_config_record::PLAYERS + 80 * (uint32_t)i +
                                     play_context::play_config_record::PLAYER_LAYER),
                          0xEEEE);
            }
        }
        EXPECT_EQ(log_of({play_params::PLAY_HOOK, play_flow_a::LOAD_SHARED_PARTS, play_timed::CREATE_LAYER37, play_flow_a::OPEN_CHART_FILE}),

                  (std::vector<uint32_t>{play_params::PLAY_HOOK, play_flow_a::LOAD_SHARED_PARTS,
                                         play_timed::CREATE_LAYER37, play_flow_a::OPEN_CHART_FILE}));
    }
}

// ---- event 3 -------------------------------------------------------------------------------

TEST_F(FlowBEvents, PlayStartCarriesMetersAndBuildsTheScreen) {
    // The meters are carried over only if the roster's key is not 0 and differs from the stored
    // one: 5 against 9 copies, 5 against 5 does not. Key 0 copies nothing either and resets the
    // stored key to 0. A copy leaves the stored key as it was.
    struct Case { uint32_t key, stored; bool copies; uint32_t stored_after; uint32_t option; uint8_t mode; };
    const Case cases[] = {{0, 9, false, 0, 1, 1}, {5, 5, false, 5, 0, 2}, {5, 9, true, 9, 1, 2}};
    for (const Case& c : cases) {
        SetUp();
        set_mode(c.mode);
        set_players(2);
        kit::plant32(kRoster + play_context::play_config_record::CARRY, {c.key});
        kit::plant32(kProgress + 80, {c.stored});
        // The saved meters are signed halfwords, and 0xFFFE is there to check the widening: it has
        // to arrive as 0xFFFFFFFE, not 0x0000FFFE.
        kit::plant16(kProgress + 70, {0xFFFE, 2, 3, 4});
        // The 32 bytes cover two arrays of four words, GAUGE and GAUGE_SHOWN. Both get the carried
        // values, or both keep 0xEE.
        kit::fill(kPsr + play_context::play_state_record::GAUGE, 32, 0xEE);
        kit::plant32(data_progress::globals::SCRIPT_VAR_132, {c.option});
        kit::plant8(kCursor + 24, {9});
        kit::plant8(kCursor + 28, {0x10});
        // Word 40 is where event 1 leaves the key of its last file. Event 3 asks for that file's
        // data and keeps the answer, 0x7777, as the action table.
        kit::plant32(kCtrl + 40, {0x4444});
        g_answer[files_manager::DATA] = 0x7777;
        call(0x7FC0C, {kCtrl});
        const uint32_t marker = psp_read32(kPsr + play_context::play_state_record::GAUGE_ELEMENT);
        // The field checks below read relative to this pointer, so the test cannot go on without
        // it.
        ASSERT_NE(marker, 0u);
        EXPECT_EQ(arg(gfx_bundles::LAYER_TABLE_MOVE, 0, 2), 37u);
        EXPECT_EQ(arg(gfx_bundles::LAYER_TABLE_MOVE, 0, 3), 10u);
        EXPECT_EQ(arg(gfx_bundles::LAYER_TABLE_MOVE, 0, 4), 60u);
        EXPECT_EQ(psp_read16(marker + 124), 1);
        EXPECT_EQ(psp_read16(marker + 64), 64);
        EXPECT_EQ(psp_read16(marker + 484), 360);
        EXPECT_EQ(psp_read16(marker + 486), 216);
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t want = c.copies ? (uint32_t)(int32_t)(int16_t)psp_read16(kProgress + 70 + 2 * k) : 0xEEEEEEEEu;
            EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::GAUGE + 4 * k), want);
            EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::GAUGE_SHOWN + 4 * k), want);
        }
        EXPECT_EQ(psp_read32(kProgress + 80), c.stored_after);
        // Option 0 clears byte 24 and sets bit 0 of byte 28, so 0x10 becomes 0x11 with the other
        // bits kept. Any other option value used here leaves both bytes alone.
        EXPECT_EQ(psp_read8(kCursor + 24), c.option == 0 ? 0 : 9);
        EXPECT_EQ(psp_read8(kCursor + 28), c.option == 0 ? 0x11 : 0x10);
        EXPECT_EQ(psp_read32(kCtrl + FB_ACTION_TABLE), 0x7777u);
        EXPECT_EQ(arg(files_manager::DATA, 0, 1), 0x4444u);
        // Two player rows (panel, tag, overlay for the other player).
        EXPECT_EQ(count(play_scene::POOL_TAKE_ELEMENT), 5u);
        // The builder runs in mode 2 only: three more table bindings.
        EXPECT_EQ(count(files_manager::DATA), c.mode == 2 ? 4u : 1u);
        EXPECT_EQ(log_of({play_controller::SCREEN_SETUP, play_timed::PATCH_PLAYERS, play_timed::PATCH_LAYER37, play_lanes::KEY_GUIDE_SETUP, play_flow_a::QUAD_SETUP}),

                  (std::vector<uint32_t>{play_controller::SCREEN_SETUP, play_timed::PATCH_PLAYERS,
                                         play_timed::PATCH_LAYER37, play_lanes::KEY_GUIDE_SETUP,
                                         play_flow_a::QUAD_SETUP}));
    }
}

TEST_F(FlowBEvents, PlayStartWithoutPlayersOrMarker) {
    set_players(0);
    // With no object left to hand out, the marker cannot be created. Its pointer must then read 0,
    // and the missing-object guard counts once. The empty roster keeps the player rows from taking
    // pool elements.
    g_objects_left = 0;
    call(0x7FC0C, {kCtrl});
    EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::GAUGE_ELEMENT), 0u);
    EXPECT_EQ(count(play_scene::POOL_TAKE_ELEMENT), 0u);
    EXPECT_EQ(flow_b_guard_count(FB_GUARD_MISSING), 1u);
}

// ---- event 4 -------------------------------------------------------------------------------

struct UpdateCase {
    // The run state before the update; step_after is the state expected when it returns.
    uint8_t mode, step;
    // Answers given by POST_RESULT_WAIT_DONE and LINK_DOWN. The first is asked only in steps 2 and
    // 3, the second only in mode 1 at step 4.
    uint32_t wait, link_down;
    uint8_t step_after;
    // What one update shows from outside: the character drivers ran, the result hand-over wrote
    // its table, the drawing steps ran.
    bool characters, results, drawn;
};

// Step 2 follows the wait's answer: 1 hands the results over and goes to 7, 2 goes to 3. Step 3
// stays while the answer is 0. Step 5 hands over at once. Linked step 4 also ends at 7, with the
// results if the link is up, but without results or drawing if it is down. Steps 0, 1, 6 and 7
// stay put.
TEST_F(FlowBEvents, UpdateStepsTheClosingMachine) {
    const UpdateCase cases[] = {
        {2, 1, 0, 0, 1, true, false, true},  {2, 2, 1, 0, 7, false, true, true},
        {2, 2, 2, 0, 3, false, false, true}, {2, 3, 0, 0, 3, false, false, true},
        {2, 5, 0, 0, 7, false, true, true},  {1, 4, 0, 1, 7, false, false, false},
        {1, 4, 0, 0, 7, false, true, true},  {2, 7, 1, 0, 7, false, false, true},
        {2, 6, 1, 0, 6, false, false, true}, {2, 0, 1, 0, 0, false, false, true},
    };
    for (const UpdateCase& c : cases) {
        SetUp();
        set_mode(c.mode);
        set_players(1);
        kit::plant32(kCtrl + FB_RESULT_TABLE, {kTables});
        // The hand-over writes the word at offset 8 of this table, so losing its 0xEE pattern is
        // the sign that it ran.
        kit::fill(kTables, 16, 0xEE);
        kit::plant8(kPsr + PSR_RUN_STATE, {c.step});
        // Any phase but 0 will do; with 0 the update would return before it reaches the run state.
        kit::plant32(kPsr + PSR_PHASE, {3});
        kit::plant32(kPsr + play_context::play_state_record::GAUGE_ELEMENT, {0x8888});
        g_answer[play_flow_a::POST_RESULT_WAIT_DONE] = c.wait;
        g_answer[multiplayer_adhoc::LINK_DOWN] = c.link_down;
        call(0x8156C, {kCtrl});
        const std::string at = "mode " + std::to_string(c.mode) + " step " + std::to_string(c.step);
        EXPECT_EQ(psp_read8(kPsr + PSR_RUN_STATE), c.step_after) << at;
        EXPECT_EQ(count(play_judge::SONG_START_STEP), c.mode == 2 ? 1u : 0u) << at;
        EXPECT_EQ(count(play_judge::LINKED_START_STEP), c.mode == 2 ? 0u : 1u) << at;
        EXPECT_EQ(count(play_context::UPDATE), 1u) << at;
        EXPECT_EQ(psp_read32(kTables + 8) != 0xEEEEEEEEu, c.results) << at;
        EXPECT_EQ(count(play_draw::COUNT_SIGN), c.characters ? 1u : 0u) << at;
        EXPECT_EQ(count(multiplayer_adhoc::LINK_DOWN), c.mode == 1 && c.step == 4 ? 1u : 0u) << at;
        EXPECT_EQ(count(multiplayer_adhoc::LINK_IDLE), c.link_down ? 1u : 0u) << at;
        EXPECT_EQ(count(play_controller::DRAW_STEP), c.drawn ? 1u : 0u) << at;
        EXPECT_EQ(count(play_judge::CUE_OBJECT_STEP), c.drawn ? 1u : 0u) << at;
        if (c.drawn) {
            EXPECT_EQ(arg(play_controller::GAUGE_APPROACH_STEP, 0, 1), 0x8888u) << at;
        }
        EXPECT_EQ(count(play_flow_a::POST_RESULT_WAIT_DONE), (c.step == 2 || c.step == 3) ? 1u : 0u) << at;
    }
}

TEST_F(FlowBEvents, UpdateReturnsEarlyOnFadeOrNoPhase) {
    // Fader busy: only the text update; the latch keeps its values.
    kit::plant32(sys::globals::FADER, {2});
    // The latched halfword, 5, followed by the pending one, 6. When the latch moves, 6 becomes the
    // latched value and the pending one is cleared; with the fader busy, 5 must stay.
    kit::plant16(kPc + PC_LATCHED, {5, 6});
    // A phase is set so that the busy fader is the only reason for the early return.
    kit::plant32(kPsr + PSR_PHASE, {3});
    call(0x8156C, {kCtrl});
    EXPECT_EQ(kit::call_log(), std::vector<uint32_t>{play_controller::LABELS_UPDATE});
    EXPECT_EQ(s16(kPc + PC_LATCHED), 5);
    // Phase 0: the latch moves, then nothing.
    SetUp();
    kit::plant16(kPc + PC_LATCHED, {5, 6});
    call(0x8156C, {kCtrl});
    EXPECT_EQ(kit::call_log(), std::vector<uint32_t>{play_controller::LABELS_UPDATE});
    EXPECT_EQ(s16(kPc + PC_LATCHED), 6);
    EXPECT_EQ(s16(kPc + PC_PENDING), 0);
}

TEST_F(FlowBEvents, UpdateRunsCharacterDriversOnlyWhileRunning) {
    set_mode(2);
    set_players(2);
    kit::plant32(kPsr + PSR_PHASE, {3});
    kit::plant8(kPsr + PSR_RUN_STATE, {1});
    // Song at 50 %: the tally step takes row 6 when the count is 6.
    kit::plant32(kSongRecord + 432, {1200, 600});
    kit::plant32(FB_ROWS, {6});
    // This value must turn up in tally row 6, at 0x30 + 8 * 6 = 0x60 bytes into FB_TALLY, and the
    // row count then moves from 6 to 7.
    kit::plant32(kPsr + FBS_RESULTS + 8, {4321});
    call(0x8156C, {kCtrl});
    EXPECT_EQ(psp_read32(FB_ROWS), 7u);
    EXPECT_EQ(psp_read32(FB_TALLY + 0x30 + 8 * 6), 4321u);
    EXPECT_EQ(count(play_draw::COUNT_SIGN), 1u);  // the event slots ran
    EXPECT_EQ(log_of({play_draw::COUNT_SIGN, play_controller::RESULT_STEP}),
              (std::vector<uint32_t>{play_draw::COUNT_SIGN, play_controller::RESULT_STEP}));
}

// Result hand-over: four blocks into entry n, meters, local index, carry key.
TEST_F(FlowBEvents, HandOverCopiesTalliesMetersAndKey) {
    // The carry key n doubles as the index of the result entry, with 0 to 3 allowed. For 4 the
    // tally is not copied and the guard counts once, but the meters, the local index and the key
    // are still written.
    struct Case { uint8_t mode; uint32_t n; bool copies; };
    for (const Case& c : {Case{2, 2, true}, Case{1, 0, true}, Case{1, 3, true}, Case{1, 4, false}}) {
        SetUp();
        set_mode(c.mode);
        kit::plant32(kRoster + play_context::play_config_record::CARRY, {c.n});
        kit::plant32(kPc + FBC_LOCAL, {3});
        // Each word carries its own offset, so a block copied to the wrong place or in the wrong
        // order shows up.
        for (uint32_t b = 0; b < 624; b += 4) kit::plant32(FB_TALLY + b, {0x1000 + b});
        // Only the low halfword of a meter is kept: 0x12345 is saved as 0x2345, 0x10002 as 2 and
        // 0xFFFFFFFF as 0xFFFF.
        kit::plant32(kPsr + play_context::play_state_record::GAUGE, {0x12345, 0x10002, 3, 0xFFFFFFFF});
        const uint32_t table = kProgress + 1672;
        kit::plant32(kCtrl + FB_RESULT_TABLE, {table});
        // Five entries are filled though only four may be written, so a copy to index 4 would be
        // caught. Entries are 632 bytes apart and 624 are copied, so the last 8 bytes of each must
        // survive; entry 2 starts at 224 + 2 * 632 = 1488.
        kit::fill(table, 224 + 632 * 5, 0xEE);
        const kit::Untouched results(table, 224 + 632 * 5, {{224, 632 * 5}});
        const kit::Untouched progress(kProgress + 70, 14); // from the four meters to the entry index
        call(0x81474, {kCtrl});
        if (c.copies)
            results.expect_only({{8, 4}, {224 + 632 * c.n, 624}});
        else
            results.expect_only({{8, 4}});
        // Within these 14 bytes the four meters take 0 to 7 and the key takes 10 to 13; the two
        // bytes between them must not change.
        progress.expect_only({{0, 8}, {10, 4}});
        for (uint32_t n = 0; n < 5; ++n) {
            const auto got = kit::bytes(table + 224 + 632 * n, 624);
            if (c.copies && n == c.n) {
                EXPECT_EQ(got, kit::bytes(FB_TALLY, 624));
            } else {
                EXPECT_EQ(got, std::vector<uint8_t>(624, 0xEE)) << n;
            }
        }
        EXPECT_EQ(psp_read16(kProgress + 70), 0x2345);
        EXPECT_EQ(psp_read16(kProgress + 72), 0x0002);
        EXPECT_EQ(psp_read16(kProgress + 76), 0xFFFF);
        // Mode 2 records local index 0 even though the planted local word is 3; linked play
        // records the 3.
        EXPECT_EQ(psp_read32(table + 8), c.mode == 2 ? 0u : 3u);
        EXPECT_EQ(psp_read32(kProgress + 80), c.n);
        EXPECT_EQ(flow_b_guard_count(FB_GUARD_RESULT_INDEX), c.copies ? 0u : 1u);
    }
}

// ---- events 5 and 6 ----------------------------------------------------------------------------

TEST_F(FlowBEvents, InputAndLateUpdateCallTheirSteps) {
    call(0x81754, {kCtrl});
    EXPECT_EQ(kit::call_log(), std::vector<uint32_t>{play_controller::INPUT_STEP});
    kit::call_log().clear();
    // No badge is shown in this test, so the late update draws none and the log holds just its
    // three fixed steps.
    call(0x81A10, {kCtrl});
    EXPECT_EQ(kit::call_log(),
              (std::vector<uint32_t>{play_controller::END_STEP, play_lanes::KEY_GUIDE_UPDATE, play_flow_a::QUAD_UPDATE}));
    EXPECT_EQ(arg(play_lanes::KEY_GUIDE_UPDATE, 0, 0), kCursor);
}

// ---- event 7 -------------------------------------------------------------------------------

TEST_F(FlowBEvents, ReleaseAfterAFailedLoadClosesOnlyListedKeys) {
    // Keys 0x100 to 0x10A fill the first eleven words of the controller, so an argument seen later
    // tells which word it came from.
    for (uint32_t i = 0; i < 11; ++i) kit::plant32(kCtrl + 4 * i, {0x100 + i});
    for (uint32_t k = 0; k < 4; ++k) kit::plant32(kCtrl + FB_BADGES + FB_BADGE_SIZE * k + SR_SPRITE, {0x900 + k});
    // Only odd keys count as listed, as after a load that got part of the way: 0x101, 0x103,
    // 0x105, 0x107 and 0x109 are to be closed and the six even ones skipped.
    g_action[files_manager::IS_LISTED] = [] { psp_cpu.gpr[PSP_V0] = (psp_cpu.gpr[PSP_A1] & 1) ? 1 : 0; };
    set_players(2);
    kit::plant32(FB_LABELS + FB_STATIC_RECORDS + 4, {0x61});  // label 0's resource key
    g_answer[ui_dialogs::CACHE_FIND_FONT] = 0x6000;
    call(0x81AA8, {kCtrl});
    // Fixes the order of the release steps; the file and label calls are left out of this list and
    // are checked by count below.
    const auto order = log_of({files_cache::SPRITE_FREE, play_flow_a::QUAD_SPRITE_FREE, play_params::PLAY_HOOK,
                               play_params::STREAM_STOP, play_context::TIMELINE_RELEASE,
                               audio_sound::KEY_OFF_ALL, audio_sound::RELEASE_BANK, audio_sound::BGM_RELEASE_BANK_SLOTS,
                               audio_sound::CLEAR_SOUND_RECORDS, play_draw::RENDERER_RELEASE,
                               play_lanes::KEY_GUIDE_RELEASE, play_controller::OVERLAY_RELEASE});
    EXPECT_EQ(order,
              (std::vector<uint32_t>{files_cache::SPRITE_FREE, files_cache::SPRITE_FREE, files_cache::SPRITE_FREE, files_cache::SPRITE_FREE,
                                            play_flow_a::QUAD_SPRITE_FREE, play_params::PLAY_HOOK,
                                            play_params::STREAM_STOP, play_context::TIMELINE_RELEASE,
                                            audio_sound::KEY_OFF_ALL, audio_sound::RELEASE_BANK,
                                            audio_sound::BGM_RELEASE_BANK_SLOTS, audio_sound::CLEAR_SOUND_RECORDS,
                                            play_draw::RENDERER_RELEASE, play_lanes::KEY_GUIDE_RELEASE,
                                            play_controller::OVERLAY_RELEASE}));
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(arg(files_cache::SPRITE_FREE, k, 0), sys::globals::SPRITE_POOL);
        EXPECT_EQ(arg(files_cache::SPRITE_FREE, k, 1), 0x900 + k);
    }
    EXPECT_EQ(arg(play_params::STREAM_STOP, 0, 1), 8u);
    // The bank comes from word 2, key 0x102. That key is even and so not listed, which shows that
    // the bank is released whether or not its file is.
    EXPECT_EQ(arg(audio_sound::RELEASE_BANK, 0, 1), 0x102u);
    EXPECT_EQ(arg(audio_sound::BGM_RELEASE_BANK_SLOTS, 0, 0), audio_sound::globals::BGM);
    EXPECT_EQ(arg(audio_sound::BGM_RELEASE_BANK_SLOTS, 0, 1), 0u);
    // All eleven keys are asked about, but only the five listed ones are closed.
    ASSERT_EQ(count(files_manager::IS_LISTED), 11u);
    ASSERT_EQ(count(files_manager::CLOSE), 5u);
    for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(arg(files_manager::CLOSE, k, 1), 0x101 + 2 * k);
    // The labels of both roster players are deleted; no status panel existed.
    EXPECT_EQ(count(ui_dialogs::DISCARD_TEXT_OBJECT), 2u);
    // The font found through the cache, 0x6000, is the first argument when a label's text object
    // is discarded.
    EXPECT_EQ(arg(ui_dialogs::DISCARD_TEXT_OBJECT, 0, 0), 0x6000u);
}

} // namespace
