// The play screen's package and picture loading: the common pass over the
// name table, the figures per play state with their keys and packages, the
// player pictures and the layer-17 package, against a fake game database,
// file cache and layer table.
#include "owner_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/play/controller/exports.h"

#include <set>
#include <string>

using namespace ok;

namespace {

constexpr uint32_t kRecords = 0x08890000; // 88-byte database records
constexpr uint32_t kRowCount = 5;         // rows of the first record table
constexpr uint32_t kController = 0x08870100;
constexpr uint32_t kBundles = 0x088A0000;
constexpr uint32_t kSongKey = 0x5151, kSongFigure = 0x30, kSecondFigure = 0x77;
constexpr uint32_t kDefaultSource = 0xD7;
constexpr uint32_t kTaken = 0x80000000;   // the cache's answer: key ^ kTaken
constexpr uint32_t kNameKey = 0x00FF00FF; // the picture-name key: key ^ kNameKey

struct Found {
    uint32_t rec;
    uint8_t source;
};

class Packages : public OwnerTest {
protected:
    void SetUp() override {
        OwnerTest::SetUp();
        db.clear();
        auto_figures = true;
        empty_layers.clear();
        created = 0;
        // The global database: its words the copy must carry.
        kit::fill(data_tables::globals::GAME_DATABASE, data_tables::game_database::SIZE, 0);
        psp_write32(data_tables::globals::GAME_DATABASE, kRecords); // the first table
        copy_checked = false;
        psp_write16(data_tables::globals::GAME_DATABASE + data_tables::game_database::T88_COUNT, kRowCount);
        psp_write32(data_tables::globals::GAME_DATABASE + data_tables::game_database::Q_STATUS, 0x11111111);
        psp_write32(data_tables::globals::GAME_DATABASE + data_tables::game_database::Q_REC88, 0x22222222);
        psp_write32(data_tables::globals::GAME_DATABASE + data_tables::game_database::SLOTS + 4 * 7, kDefaultSource);
        for (uint32_t i = 0; i < 4; ++i)
            psp_write32(data_tables::globals::GAME_DATABASE + data_tables::game_database::FIGURE_SOURCES + 4 * i,
                        0x5300 + i);
        // The row after the last: words that are no picture keys.
        kit::fill(kRecords + 88 * kRowCount, 88, 0xEE);
        next_record = kRecords + 88 * 8;
        const uint32_t song = new_record(1, 0, 0, kSongFigure);
        db[{COL_RECORD_KEY, kSongKey}] = {song, 1};
        psp_write32(config_record() + play_context::play_config_record::RECORD_KEY, kSongKey);
        psp_write32(play_scene::globals::CONTROLLER_PTR, kController);
        psp_write32(data_progress::globals::PROGRESS_MODEL + data_progress::progress_model::PLAY_REQUEST, 7);
        psp_write32(flow::globals::PLAY_MODE, 0);
        for (uint32_t j = 0; j < 4; ++j) psp_write32(player(j), 0x40 + j);
        // Name rows 0..9, row 10 empty; load bits on rows 0..2.
        kit::fill(PACKAGE_NAMES, 384 + 24, 0);
        for (uint32_t k = 0; k < 10; ++k) kit::plant_str(PACKAGE_NAMES + 32 * k, "pkg" + std::to_string(k));
        for (uint32_t k = 0; k < 3; ++k) psp_write8(PACKAGE_FLAGS + 2 * k, 1);
        kit::fill(gfx_bundles::globals::LAYER_TABLE, 4 * 40, 0);
        kit::fill(play_timed::globals::LOOKS, 108, 0x5E);
        fakes();
    }

    uint32_t player(uint32_t j) {
        return config_record() + play_context::play_config_record::PLAYERS +
            play_context::play_config_record::PLAYER_SIZE * j;
    }
    uint32_t new_record(uint32_t word0, uint32_t key1, uint32_t key2, uint32_t figure) {
        const uint32_t rec = next_record;
        next_record += 88;
        kit::fill(rec, 88, 0);
        psp_write32(rec, word0);
        psp_write32(rec + data_tables::record88::FIRST_KEY, key1);
        psp_write32(rec + data_tables::record88::SECOND_KEY, key2);
        psp_write32(rec + data_tables::record88::FIGURE, figure);
        return rec;
    }
    // A figure id that column 0x13 finds, with keys id.1 and id.2.
    void figure(uint32_t id, uint8_t source = 1) { db[{COL_FIGURE, id}] = {new_record(1, id << 8 | 1, id << 8 | 2, id), source}; }

    void fakes() {
        fake(data_tables::QUERY_RECORD);
        g_effect[data_tables::QUERY_RECORD] = [this](const Call& c) {
            const uint32_t d = c.args[0];
            if (!copy_checked) { // the first query sees the copy whole
                copy_checked = true;
                EXPECT_EQ(kit::bytes(d, data_tables::game_database::SIZE),
                          kit::bytes(data_tables::globals::GAME_DATABASE, data_tables::game_database::SIZE));
            }
            auto it = db.find({c.args[1], c.args[2]});
            if (it == db.end() && auto_figures && c.args[1] == COL_FIGURE) {
                figure(c.args[2]);
                it = db.find({c.args[1], c.args[2]});
            }
            if (it == db.end()) {
                // The first table runs past its rows.
                psp_write32(d + data_tables::game_database::Q_INDEX,
                            psp_read16(d + data_tables::game_database::T88_COUNT));
                psp_write32(d + data_tables::game_database::Q_REC88,
                            kRecords + 88 * psp_read16(d + data_tables::game_database::T88_COUNT));
                psp_write32(d + data_tables::game_database::Q_STATUS, 0);
                psp_write8(d + data_tables::game_database::Q_SOURCE, 1);
                return;
            }
            psp_write32(d + data_tables::game_database::Q_INDEX, 1);
            psp_write32(d + data_tables::game_database::Q_REC88, it->second.rec);
            psp_write32(d + data_tables::game_database::Q_STATUS, psp_read32(it->second.rec) == 0 ? 0xFFFFFFFF : 0);
            psp_write8(d + data_tables::game_database::Q_SOURCE, it->second.source);
        };
        fake(data_tables::PLAY_FILE_SLOT);
        g_effect[data_tables::PLAY_FILE_SLOT] = [](const Call& c) {
            psp_cpu.gpr[PSP_V0] = psp_read32(c.args[0] + 52 + 4 * (c.args[1] & 0xFF));
        };
        fake(files_cache::GET_BY_HASH);
        g_effect[files_cache::GET_BY_HASH] = [](const Call& c) { psp_cpu.gpr[PSP_V0] = c.args[1] ^ kTaken; };
        fake(data_tables::PICTURE_NAME_KEY);
        g_effect[data_tables::PICTURE_NAME_KEY] = [](const Call& c) { psp_cpu.gpr[PSP_V0] = c.args[1] ^ kNameKey; };
        fake(play_controller::RECORD_COLUMN_LOOKUP);
        g_effect[play_controller::RECORD_COLUMN_LOOKUP] = [](const Call&) { psp_cpu.gpr[PSP_V0] = kSecondFigure; };
        fake(gfx_bundles::CREATE_BUNDLE);
        g_effect[gfx_bundles::CREATE_BUNDLE] = [this](const Call& c) {
            const uint32_t layer = c.args[2] & 0xFF;
            const uint32_t bundle = kBundles + 0x100 * created++;
            kit::fill(bundle, 64, 0);
            psp_write32(gfx_bundles::globals::LAYER_TABLE + 4 * layer, empty_layers.count(layer) ? 0 : bundle);
        };
    }

    void state(uint8_t s, uint8_t sub = 0) {
        psp_write8(state_record() + PSR_PLAY_STATE, s);
        psp_write8(state_record() + PSR_SUB_STATE, sub);
    }
    void load() { call(0x6BC00, {kOwner}); }

    // The layers of the bundle creations, in order, each with its name row.
    std::vector<uint32_t> layers() {
        std::vector<uint32_t> out;
        for (const Call& c : calls_to(gfx_bundles::CREATE_BUNDLE)) {
            EXPECT_EQ(c.args[0], gfx_bundles::globals::LAYER_TABLE);
            const uint32_t layer = c.args[2];
            const uint32_t row = layer >= 18 ? 7 + (layer - 18) : layer - 11;
            EXPECT_EQ(c.args[1], PACKAGE_NAMES + 32 * row) << layer;
            out.push_back(layer);
        }
        return out;
    }
    // The figure ids behind the key pairs (0 = an empty pair).
    std::vector<uint32_t> pair_ids() {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t first = psp_read32(kOwner + play_timed::timed_object_owner::FIGURE_KEYS + 8 * i);
            const uint32_t second = psp_read32(kOwner + play_timed::timed_object_owner::FIGURE_KEYS + 8 * i + 4);
            if (first == 0 && second == 0) {
                out.push_back(0);
                continue;
            }
            EXPECT_EQ(first ^ kTaken, ((second ^ kTaken) & ~0xFFu) | 1) << i;
            out.push_back((first ^ kTaken) >> 8);
        }
        return out;
    }
    bool marked(uint32_t row) { return (psp_read8(PACKAGE_FLAGS + 2 * row + 1) & 1) != 0; }

    std::map<std::pair<uint32_t, uint32_t>, Found> db;
    uint32_t next_record = kRecords;
    bool auto_figures = true;
    std::set<uint32_t> empty_layers;
    uint32_t created = 0;
    bool copy_checked = false;
};

TEST_F(Packages, FiguresAndLayersPerPlayState) {
    struct Row {
        uint8_t state, sub;
        uint32_t mode, chosen;
        int32_t players;
        std::vector<uint32_t> ids; // the figures, pair by pair
        uint32_t count;
        std::vector<uint32_t> layers;
        uint32_t bounded; // refused player counts
    };
    const std::vector<uint32_t> common = {11, 12, 13};
    const auto with = [&common](std::vector<uint32_t> more) {
        std::vector<uint32_t> v = common;
        v.insert(v.end(), more.begin(), more.end());
        return v;
    };
    const Row rows[] = {
        {3, 0, 0, 7, 4, {7, kSecondFigure, 0, 0}, 2, {11, 12, 18, 19}, 0},
        {3, 1, 2, 7, 4, {7, kSecondFigure, 0, 0}, 2, {11, 12, 18, 19}, 0},
        {1, 0, 0, 7, 0, {0, 0, 0, 0}, 0, with({17}), 0},
        {1, 0, 2, 7, 1, {0x40, 0, 0, 0}, 1, with({18, 17}), 0},
        {2, 0, 0, 7, 3, {0x40, 0x41, 0x42, 0}, 3, with({18, 19, 20, 17}), 0},
        {1, 0, 0, 7, 4, {0x40, 0x41, 0x42, 0x43}, 4, with({18, 19, 20, 21, 17}), 0},
        {2, 0, 0, 7, 5, {0x40, 0x41, 0x42, 0x43}, 4, with({18, 19, 20, 21, 17}), 1},
        {1, 0, 0, 7, -1, {0, 0, 0, 0}, 0xFFFFFFFF, with({17}), 0},
        {0, 1, 2, 7, 4, {0x65, 0x66, 0, 0}, 2, with({18, 19}), 0},
        {0, 2, 0, 0x44E, 4, {0x65, 0x66, 0, 0}, 2, with({18, 19}), 0},
        {0, 0, 2, 0x44E, 4, {0x44E, kSecondFigure, 0, 0}, 2, with({18, 19}), 0},
        {0, 0, 2, 7, 4, {0x44D, kSecondFigure, 0, 0}, 2, with({18, 19}), 0},
        {0, 0, 3, 7, 4, {0x44D, kSecondFigure, 0, 0}, 2, with({18, 19}), 0},
        {0, 0, 1, 7, 4, {7, kSecondFigure, 0, 0}, 2, with({18, 19}), 0},
        {0, 0, 4, 7, 4, {7, kSecondFigure, 0, 0}, 2, with({18, 19}), 0},
        {0, 0, 2, 0x65, 4, {0x65, kSecondFigure, 0, 0}, 2, with({18, 19}), 0},
        {0, 0, 3, 0x66, 4, {0x66, kSecondFigure, 0, 0}, 2, with({18, 19}), 0},
        {4, 0, 2, 0x44C, 4, {0x44D, kSecondFigure, 0, 0}, 2, with({18, 19}), 0},
    };
    for (const Row& row : rows) {
        SetUp();
        state(row.state, row.sub);
        psp_write32(flow::globals::PLAY_MODE, row.mode);
        psp_write32(data_progress::globals::PROGRESS_MODEL + data_progress::progress_model::PLAY_REQUEST, row.chosen);
        psp_write32(config_record() + PCR_PLAYER_COUNT, (uint32_t)row.players);
        kit::fill(kOwner + play_timed::timed_object_owner::FIGURE_KEYS, 52, 0xAB);
        kit::fill(kOwner + 312, 8, 0xAB);
        kit::fill(kit::kStackTop - 0x1000, 0x1000, 0xEE); // the stack holds old frames
        load();
        const std::string what = "state " + std::to_string(row.state) + " sub " + std::to_string(row.sub) +
                                 " mode " + std::to_string(row.mode) + " players " + std::to_string(row.players);
        EXPECT_EQ(pair_ids(), row.ids) << what;
        EXPECT_EQ(psp_read32(kOwner + play_timed::timed_object_owner::FIGURE_COUNT), row.count) << what;
        EXPECT_EQ(layers(), row.layers) << what;
        EXPECT_EQ(timed_owner_guard_count(OW_GUARD_PLAYERS), row.bounded) << what;
        EXPECT_EQ(kit::bytes(kOwner + 312, 8), std::vector<uint8_t>(8, 0xAB)) << what;
        // The second figure: the song's figure, column 0x13, restricted in modes 2 and 3.
        const auto second = calls_to(play_controller::RECORD_COLUMN_LOOKUP);
        ASSERT_EQ(second.size(), 1u) << what;
        EXPECT_EQ(second[0].args[0], kController);
        EXPECT_EQ(second[0].args[1], kSongFigure);
        EXPECT_EQ(second[0].args[2], 0x13u);
        EXPECT_EQ(second[0].args[3], row.mode == 2 || row.mode == 3 ? 1u : 0u) << what;
        // Figure packages filter their records; flag row 7 is marked, row 6 in linked plays.
        for (uint32_t layer = 18; layer < 22; ++layer) {
            const uint32_t b = psp_read32(gfx_bundles::globals::LAYER_TABLE + 4 * layer);
            if (b != 0) { EXPECT_EQ(psp_read32(b + gfx_bundles::graphics_bundle::FILTER), 0x6B500u) << what; }
        }
        EXPECT_TRUE(marked(7)) << what;
        const bool linked = row.state == 1 || row.state == 2;
        EXPECT_EQ(marked(6), linked) << what;
        if (linked) {
            const uint32_t b = psp_read32(gfx_bundles::globals::LAYER_TABLE + 4 * 17);
            EXPECT_EQ(psp_read32(b + gfx_bundles::graphics_bundle::FILTER), 0x6B52Cu) << what;
            for (uint32_t j = 0; j < 4; ++j) {
                const uint32_t key = ((0x40 + j) << 8 | 1) ^ kTaken;
                EXPECT_EQ(psp_read32(kOwner + play_timed::timed_object_owner::PLAYER_KEYS + 4 * j), key)
                    << what << " player " << j;
                EXPECT_EQ(psp_read32(player(j) + play_context::play_player_record::SECOND_KEY), key ^ kNameKey ^ kTaken)
                    << what;
            }
        } else {
            EXPECT_EQ(kit::bytes(kOwner + play_timed::timed_object_owner::PLAYER_KEYS, 16),
                      std::vector<uint8_t>(16, 0xAB))
                << what;
        }
    }
}

TEST_F(Packages, KeysComeFromTheCopyWithTheirSources) {
    state(2);
    psp_write32(config_record() + PCR_PLAYER_COUNT, 4);
    auto_figures = false;
    // Figure 0x40: no first key in column 0x13, both keys from column 0x14
    // of the second record table.
    db[{COL_FIGURE, 0x40}] = {new_record(1, 0, 0x999, 0x40), 1};
    db[{COL_ALTERNATE, 0x40}] = {new_record(1, 0xA1, 0xA2, 0x40), 2};
    // Figure 0x41: one key only; its record's status is -1, which the
    // figure step does not look at and the player step does.
    db[{COL_FIGURE, 0x41}] = {new_record(0, 0xB1, 0, 0x41), 1};
    db[{COL_ALTERNATE, 0x41}] = {new_record(1, 0xC1, 0xC2, 0x41), 1};
    // Figure 0x42: no record in either column.
    // Figure 0x43: from the second table.
    db[{COL_FIGURE, 0x43}] = {new_record(1, 0xD1, 0xD2, 0x43), 2};
    load();

    EXPECT_EQ(psp_read32(kOwner + play_timed::timed_object_owner::FIGURE_COUNT), 4u);
    const uint32_t pairs[8] = {0xA1 ^ kTaken, 0xA2 ^ kTaken, 0xB1 ^ kTaken, 0, 0, 0, 0xD1 ^ kTaken, 0xD2 ^ kTaken};
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(psp_read32(kOwner + play_timed::timed_object_owner::FIGURE_KEYS + 4 * i), pairs[i]) << i;
    }
    // The takes in order, each with its file source: the copy's word of the
    // figure for the second table, its default word otherwise.
    std::vector<std::pair<uint32_t, uint32_t>> takes;
    for (const Call& c : calls_to(files_cache::GET_BY_HASH)) {
        EXPECT_EQ(c.args[0], files_cache::globals::FILE_CACHE);
        takes.push_back({c.args[1], c.args[2]});
    }
    const std::vector<std::pair<uint32_t, uint32_t>> want = {
        {0xA1, 0x5300}, {0xA2, 0x5300}, {0xB1, kDefaultSource}, {0xD1, 0x5303}, {0xD2, 0x5303},
        // The player step: player 0 by column 0x13's first key (0: none),
        // player 1 by column 0x14's second key, player 2 none, player 3.
        {0xC2, kDefaultSource}, {0xC2 ^ kTaken ^ kNameKey, kDefaultSource},
        {0xD1, kDefaultSource}, {0xD1 ^ kTaken ^ kNameKey, kDefaultSource},
    };
    EXPECT_EQ(takes, want);
    const uint32_t player_keys[4] = {0, 0xC2 ^ kTaken, 0, 0xD1 ^ kTaken};
    for (uint32_t j = 0; j < 4; ++j) {
        EXPECT_EQ(psp_read32(kOwner + play_timed::timed_object_owner::PLAYER_KEYS + 4 * j), player_keys[j]) << j;
    }
    EXPECT_EQ(psp_read32(player(1) + play_context::play_player_record::SECOND_KEY), 0xC2 ^ kNameKey);
    EXPECT_EQ(psp_read32(player(3) + play_context::play_player_record::SECOND_KEY), 0xD1 ^ kNameKey);
    EXPECT_EQ(psp_read32(player(0) + play_context::play_player_record::SECOND_KEY), 0u); // not written
    // The second picture's name comes from the copy and the taken key.
    const auto names = calls_to(data_tables::PICTURE_NAME_KEY);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].args[1], 0xC2 ^ kTaken);
    // Every query runs on a private copy; the global object keeps its result fields.
    for (uint32_t a : {data_tables::QUERY_RECORD, data_tables::PLAY_FILE_SLOT, data_tables::PICTURE_NAME_KEY}) {
        for (const Call& c : calls_to(a)) {
            EXPECT_NE(c.args[0], data_tables::globals::GAME_DATABASE);
            EXPECT_GT(c.args[0], 0x08E00000u);
        }
    }
    EXPECT_EQ(psp_read32(data_tables::globals::GAME_DATABASE + data_tables::game_database::Q_STATUS), 0x11111111u);
    EXPECT_EQ(psp_read32(data_tables::globals::GAME_DATABASE + data_tables::game_database::Q_REC88), 0x22222222u);
    // The figure without a record, in both steps (two queries each).
    EXPECT_EQ(timed_owner_guard_count(OW_GUARD_NO_RECORD), 4u);
    // The queries of the figure step, in order.
    std::vector<std::pair<uint32_t, uint32_t>> queries;
    for (const Call& c : calls_to(data_tables::QUERY_RECORD)) queries.push_back({c.args[1], c.args[2]});
    const std::vector<std::pair<uint32_t, uint32_t>> qwant = {
        {1, kSongKey}, {0x13, 0x40}, {0x14, 0x40}, {0x13, 0x41}, {0x13, 0x42}, {0x14, 0x42}, {0x13, 0x43},
        {0x13, 0x40},  {0x13, 0x41}, {0x14, 0x41}, {0x13, 0x42}, {0x14, 0x42}, {0x13, 0x43},
    };
    EXPECT_EQ(queries, qwant);
}

TEST_F(Packages, FigureWithARecordTakesItsGarbageFreeKeys) {
    // The nearest edge of the no-record refusal: a record at the last row
    // of the first table is a record.
    state(3);
    auto_figures = false;
    db[{COL_FIGURE, 7}] = {new_record(1, 0x71, 0x72, 7), 1};
    g_effect[data_tables::QUERY_RECORD] = [this, inner = g_effect[data_tables::QUERY_RECORD]](const Call& c) {
        inner(c);
        if (c.args[1] == COL_FIGURE && c.args[2] == 7)
            psp_write32(c.args[0] + data_tables::game_database::Q_INDEX, kRowCount - 1);
    };
    load();
    EXPECT_EQ(psp_read32(kOwner + play_timed::timed_object_owner::FIGURE_KEYS), 0x71 ^ kTaken);
    EXPECT_EQ(psp_read32(kOwner + play_timed::timed_object_owner::FIGURE_KEYS + 4), 0x72 ^ kTaken);
    // The second figure has no record: no picture, and its row-after-the-last
    // words are never taken.
    EXPECT_EQ(psp_read32(kOwner + play_timed::timed_object_owner::FIGURE_KEYS + 8), 0u);
    EXPECT_EQ(psp_read32(kOwner + play_timed::timed_object_owner::FIGURE_KEYS + 12), 0u);
    for (const Call& c : calls_to(files_cache::GET_BY_HASH)) {
        EXPECT_NE(c.args[1], 0xEEEEEEEEu);
    }
    EXPECT_EQ(calls_to(files_cache::GET_BY_HASH).size(), 2u);
    EXPECT_EQ(timed_owner_guard_count(OW_GUARD_NO_RECORD), 2u);
}

TEST_F(Packages, PlayersWithoutAnIdAreSkipped) {
    state(1);
    auto_figures = false;
    figure(0x40);
    figure(0x42);
    psp_write32(config_record() + PCR_PLAYER_COUNT, 2);
    psp_write32(player(1), 0);
    psp_write32(player(3), 0);
    kit::fill(kOwner + play_timed::timed_object_owner::PLAYER_KEYS, 16, 0xAB);
    psp_write32(player(1) + play_context::play_player_record::SECOND_KEY, 0x12345678);
    load();
    EXPECT_EQ(psp_read32(kOwner + play_timed::timed_object_owner::PLAYER_KEYS + 4), 0u);
    EXPECT_EQ(psp_read32(kOwner + play_timed::timed_object_owner::PLAYER_KEYS + 12), 0u);
    EXPECT_EQ(psp_read32(kOwner + play_timed::timed_object_owner::PLAYER_KEYS + 8), (0x42u << 8 | 1) ^ kTaken);
    EXPECT_EQ(psp_read32(player(1) + play_context::play_player_record::SECOND_KEY), 0x12345678u);
    // Only the figure step asks for id 0 (columns 0x13 and 0x14); the
    // player step asks nothing for it.
    size_t zero_queries = 0;
    for (const Call& c : calls_to(data_tables::QUERY_RECORD)) zero_queries += c.args[2] == 0 ? 1 : 0;
    EXPECT_EQ(zero_queries, 2u);
    // The figure step shows player 1's id 0 as a figure without pictures.
    EXPECT_EQ(pair_ids(), (std::vector<uint32_t>{0x40, 0, 0, 0}));
}

TEST_F(Packages, FilterStoreNeedsABundleOnTheLayer) {
    state(2);
    psp_write32(config_record() + PCR_PLAYER_COUNT, 3);
    empty_layers = {19, 17};
    load();
    EXPECT_EQ(layers(), (std::vector<uint32_t>{11, 12, 13, 18, 19, 20, 17}));
    EXPECT_EQ(psp_read32(gfx_bundles::globals::LAYER_TABLE + 4 * 19), 0u);
    EXPECT_EQ(psp_read32(gfx_bundles::globals::LAYER_TABLE + 4 * 17), 0u);
    EXPECT_EQ(psp_read32(psp_read32(gfx_bundles::globals::LAYER_TABLE + 4 * 18) + gfx_bundles::graphics_bundle::FILTER),
              TO_FIGURE_FILTER);
    EXPECT_EQ(psp_read32(psp_read32(gfx_bundles::globals::LAYER_TABLE + 4 * 20) + gfx_bundles::graphics_bundle::FILTER),
              TO_FIGURE_FILTER);
    EXPECT_EQ(timed_owner_guard_count(OW_GUARD_NO_BUNDLE), 2u);
    EXPECT_EQ(psp_read32(gfx_bundles::graphics_bundle::FILTER), 0u);
    // The common packages get no filter.
    for (uint32_t layer : {11u, 12u, 13u}) {
        EXPECT_EQ(psp_read32(psp_read32(gfx_bundles::globals::LAYER_TABLE + 4 * layer) +
                             gfx_bundles::graphics_bundle::FILTER),
                  0u)
            << layer;
    }
    // With every bundle in place nothing is refused.
    SetUp();
    state(2);
    psp_write32(config_record() + PCR_PLAYER_COUNT, 3);
    load();
    EXPECT_EQ(timed_owner_guard_count(OW_GUARD_NO_BUNDLE), 0u);
    EXPECT_EQ(psp_read32(psp_read32(gfx_bundles::globals::LAYER_TABLE + 4 * 17) + gfx_bundles::graphics_bundle::FILTER),
              TO_PLAYER_FILTER);
    EXPECT_EQ(psp_read32(psp_read32(gfx_bundles::globals::LAYER_TABLE + 4 * 19) + gfx_bundles::graphics_bundle::FILTER),
              TO_FIGURE_FILTER);
}

TEST_F(Packages, CommonPassSkipsRowsAndMarksWhatItCreates) {
    state(0);
    // Load bits on rows 0, 2, 7 and 9; row 10 is the empty row.
    for (uint32_t k = 0; k < 12; ++k) {
        psp_write8(PACKAGE_FLAGS + 2 * k, (k == 0 || k == 2 || k == 7 || k == 9) ? 0x81 : 0x80);
        psp_write8(PACKAGE_FLAGS + 2 * k + 1, 0xFE);
    }
    load();
    // Row 7 and the first figure package share layer 18: the common pass's
    // bundle is replaced by the figure step's.
    EXPECT_EQ(layers(), (std::vector<uint32_t>{11, 13, 18, 20, 18, 19}));
    EXPECT_EQ(psp_read32(psp_read32(gfx_bundles::globals::LAYER_TABLE + 4 * 18) + gfx_bundles::graphics_bundle::FILTER),
              TO_FIGURE_FILTER);
    const uint8_t state_bytes[12] = {1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0xFE, 0xFE};
    for (uint32_t k = 0; k < 12; ++k) {
        EXPECT_EQ(psp_read8(PACKAGE_FLAGS + 2 * k + 1), state_bytes[k]) << k;
        EXPECT_EQ(psp_read8(PACKAGE_FLAGS + 2 * k), (k == 0 || k == 2 || k == 7 || k == 9) ? 0x81u : 0x80u) << k;
    }
    EXPECT_EQ(timed_owner_guard_count(OW_GUARD_NAME_ROWS), 0u);

    // Play state 3 looks at rows 0 and 1 only.
    SetUp();
    state(3);
    for (uint32_t k = 0; k < 4; ++k) psp_write8(PACKAGE_FLAGS + 2 * k, 1);
    load();
    EXPECT_EQ(layers(), (std::vector<uint32_t>{11, 12, 18, 19}));
}

TEST_F(Packages, NameTableWithoutAnEmptyRowEndsAtItsTwelfthRow) {
    state(0);
    const std::vector<uint8_t> looks = kit::bytes(play_timed::globals::LOOKS, 108);
    for (uint32_t k = 0; k < 12; ++k) {
        kit::plant_str(PACKAGE_NAMES + 32 * k, "row" + std::to_string(k));
        psp_write8(PACKAGE_FLAGS + 2 * k, 1);
        psp_write8(PACKAGE_FLAGS + 2 * k + 1, 0xFE);
    }
    load();
    EXPECT_EQ(layers(), (std::vector<uint32_t>{11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 18, 19}));
    EXPECT_EQ(kit::bytes(play_timed::globals::LOOKS, 108), looks);
    EXPECT_EQ(timed_owner_guard_count(OW_GUARD_NAME_ROWS), 2u); // the reset and the pass
    for (uint32_t k = 0; k < 12; ++k) {
        EXPECT_EQ(psp_read8(PACKAGE_FLAGS + 2 * k + 1), 1u) << k;
    }
    // The nearest edge: eleven names and an empty twelfth row.
    SetUp();
    state(0);
    for (uint32_t k = 0; k < 11; ++k) {
        kit::plant_str(PACKAGE_NAMES + 32 * k, "row" + std::to_string(k));
        psp_write8(PACKAGE_FLAGS + 2 * k, 1);
    }
    psp_write8(PACKAGE_FLAGS + 2 * 11, 1);
    load();
    EXPECT_EQ(layers(), (std::vector<uint32_t>{11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 18, 19}));
    EXPECT_EQ(timed_owner_guard_count(OW_GUARD_NAME_ROWS), 0u);
    EXPECT_EQ(kit::bytes(play_timed::globals::LOOKS, 108), looks);
}

TEST_F(Packages, FlagResetLoopRunsFromItsRegisters) {
    for (uint32_t k = 0; k < 12; ++k) psp_write8(PACKAGE_FLAGS + 2 * k + 1, 0xFE);
    // Entered at row 8: rows 8 and 9 (row 10 is empty).
    psp_cpu.gpr[PSP_A0] = PACKAGE_FLAGS + 16;
    psp_cpu.gpr[PSP_A2] = PACKAGE_NAMES + 32 * 8;
    psp_cpu.gpr[PSP_A1] = psp_read8(PACKAGE_NAMES + 32 * 8);
    psp_cpu.gpr[PSP_RA] = 0;
    psp_call_from_host(0x6B6A4);
    for (uint32_t k = 0; k < 12; ++k) {
        EXPECT_EQ(psp_read8(PACKAGE_FLAGS + 2 * k + 1), (k == 8 || k == 9) ? 0u : 0xFEu) << k;
    }
}

} // namespace

namespace {

// A piece of a routine entered with the routine's frame in place: it runs
// the rest from its registers and pops the frame.
TEST_F(Packages, PiecesResumeFromTheRoutinesFrame) {
    struct Row {
        uint32_t piece, frame, s_at, ra_at;
        uint8_t state;
        std::vector<uint32_t> layers;
    };
    const Row rows[] = {
        {0x6BD34, 16, 0, 8, 1, {17}},       // the player step and the return
        {0x6BD34, 16, 0, 8, 0, {}},
        {0x6B99C, 544, 512, 528, 0, {18, 19}}, // the figure packages
        {0x6BB38, 512, 496, 504, 0, {17}},  // the player pictures and layer 17
    };
    for (const Row& row : rows) {
        SetUp();
        state(row.state);
        psp_write32(kOwner + play_timed::timed_object_owner::FIGURE_COUNT, 2);
        uint32_t* r = psp_cpu.gpr;
        const uint32_t sp = r[PSP_SP];
        r[PSP_SP] = sp - row.frame;
        psp_write32(r[PSP_SP] + row.s_at, 0x5A000010);  // the caller's s0
        psp_write32(r[PSP_SP] + row.ra_at, 0);          // back to the host
        r[PSP_S0] = kOwner;
        r[PSP_RA] = 0;
        psp_call_from_host(row.piece);
        EXPECT_EQ(psp_cpu.unwind, 0u);
        EXPECT_EQ(r[PSP_SP], sp) << std::hex << row.piece;
        EXPECT_EQ(r[PSP_S0], 0x5A000010u) << std::hex << row.piece;
        EXPECT_EQ(layers(), row.layers) << std::hex << row.piece;
    }
}

} // namespace
