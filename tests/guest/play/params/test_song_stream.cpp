// The song stream start: the name from planted formats and records on a
// private copy of the GameDatabase, handed to bgm_start with the volume.
#include "params_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"

namespace {

// Calls the three song starts with a database query, a half lookup and a formatter that are all
// faked, and checks the name and arguments that reach bgm_start. The play starts query a copy of
// the GameDatabase; the source found there leads either to the archive id list or to one half of a
// record, and the menu start skips the query. Afterwards the stream handles must be cleared and
// the shared database unchanged.
constexpr uint32_t kSc = PP_SOUND_CONTROL;
constexpr uint32_t kPc = 0x09100000;        // the PlayContext
constexpr uint32_t kRecord = 0x09101000;    // the selected DataTable88 record
constexpr uint32_t kIds = 0x09102000;       // the archive record set's id list
constexpr uint32_t kHalves = 0x09103000;    // the DataTable50 record's halves

struct Song : pk::Fixture {
    // The query fake reads these at the moment of the call, so a test sets them before it starts a
    // song.
    uint32_t source = 0, index = 0;
    std::vector<uint32_t> query_keys, lookups;   // query key; lookup key * 2 + half
    std::vector<std::string> names;              // the names bgm_start was given
    kit::Fake* bgm = nullptr;
    void SetUp() override {
        pk::Fixture::SetUp();
        kit::plant_str(PP_ARCHIVE_SONG_FORMAT, "ar%04d%s");
        kit::plant_str(PP_SONG_FORMAT, "so%s");
        kit::plant_str(PP_MENU_SONG_FORMAT, "me%s");
        kit::plant_str(kHalves + 2, "first");
        kit::plant_str(kHalves + 26, "second");
        kit::plant32(PLAY_CONTEXT_PTR, {kPc});
        // The shared record with query fields of its own.
        kit::fill(data_tables::globals::GAME_DATABASE, data_tables::game_database::SIZE, 0x11);
        kit::plant32(data_tables::globals::GAME_DATABASE + data_tables::game_database::SET_IDS, {kIds});
        kit::fake(crt::MEMCPY, 0, [] {
            const uint32_t d = psp_cpu.gpr[PSP_A0], s = psp_cpu.gpr[PSP_A1], n = psp_cpu.gpr[PSP_A2];
            // The copy has to be real: the code under test takes the id list pointer from its own
            // database copy.
            for (uint32_t i = 0; i < n; ++i) psp_write8(d + i, psp_read8(s + i));
            psp_cpu.gpr[PSP_V0] = d;
        });
        kit::fake(data_tables::QUERY_RECORD, 0, [this] {
            const uint32_t db = psp_cpu.gpr[PSP_A0];
            query_keys.push_back(psp_cpu.gpr[PSP_A2]);
            EXPECT_EQ(psp_cpu.gpr[PSP_A1], 1u);
            // The answer goes into whichever database was passed in. That is what lets the later
            // checks tell the copy from the shared record.
            psp_write32(db + 20, 1);
            psp_write32(db + 24, index);
            psp_write32(db + 28, kRecord);
            psp_write8(db + 204, source);
        });
        kit::fake(data_tables::TABLE50_HALF, 0, [this] {
            // Packs key and half into one number: key 9 gives 18 for the first half and 19 for the
            // second.
            lookups.push_back(psp_cpu.gpr[PSP_A1] * 2 + (psp_cpu.gpr[PSP_A2] != 0));
            // The lookup too must be given the private copy.
            EXPECT_NE(psp_cpu.gpr[PSP_A0], data_tables::globals::GAME_DATABASE);
            psp_cpu.gpr[PSP_V0] = kHalves + (psp_cpu.gpr[PSP_A2] != 0 ? 26 : 2);
        });
        // snprintf with one %d and one %s or one %s, as the planted formats need.
        kit::fake(crt::SNPRINTF, 0, [] {
            const uint32_t buf = psp_cpu.gpr[PSP_A0], cap = psp_cpu.gpr[PSP_A1];
            const std::string fmt = kit::str(psp_cpu.gpr[PSP_A2]);
            char out[1024];
            // Only the archive format has a number. Its string then moves from the fourth argument
            // to the fifth, which is in T0.
            if (fmt.find("%04d") != std::string::npos)
                std::snprintf(out, sizeof out, fmt.c_str(), (int)psp_cpu.gpr[PSP_A3],
                              kit::str(psp_cpu.gpr[PSP_T0]).c_str());
            else
                std::snprintf(out, sizeof out, fmt.c_str(), kit::str(psp_cpu.gpr[PSP_A3]).c_str());
            const std::string s = out;
            // Cuts the text to the buffer as snprintf does but returns the full length below, so
            // the caller can detect a name that did not fit. The capacity must be at least 1, or
            // the subtraction wraps.
            const size_t n = std::min<size_t>(s.size(), cap - 1);
            kit::plant(buf, s.data(), n);
            kit::plant8(buf + n, {0});
            psp_cpu.gpr[PSP_V0] = (uint32_t)s.size();
        });
        // The name is read during the call, while the caller's buffer still holds it.
        bgm = &kit::fake(audio_sound::BGM_START, 0, [this] { names.push_back(kit::str(psp_cpu.gpr[PSP_A1])); });
        kit::plant8(data_progress::globals::VOLUMES, {77});
        // Live-looking handles, so that their change to all ones is visible.
        kit::plant32(kSc + SC_HANDLE, {3, 4});
    }
    void expect_after() {
        EXPECT_EQ(pk::w(kSc + SC_HANDLE), 0xFFFFFFFFu);
        EXPECT_EQ(pk::w(kSc + SC_HANDLE2), 0xFFFFFFFFu);
        // The shared record's query fields are as they were.
        for (uint32_t off = 20; off < 36; ++off)
            EXPECT_EQ(pk::b(data_tables::globals::GAME_DATABASE + off), 0x11u) << off;
        EXPECT_EQ(pk::b(data_tables::globals::GAME_DATABASE + data_tables::game_database::Q_SOURCE), 0x11u);
    }
};

// The select value picks a bit of the record's word by its low five bits: 37 & 31 is 5, so 37 and
// 5 give the same half. A set bit means the second half and a clear one the first, as 0xFFFFFFDF
// shows with only bit 5 clear.
TEST_F(Song, PlayStartTakesTheHalfByTheSongBit) {
    struct Case {
        uint32_t bits, select;
        const char* name;
        uint32_t half;
    } cases[] = {{1u << 5, 37, "sosecond", 1}, {1u << 5, 5, "sosecond", 1}, {1u << 5, 4, "sofirst", 0},
                 {0xFFFFFFDF, 37, "sofirst", 0}, {0x80000000, 31, "sosecond", 1}, {1, 0, "sosecond", 1}};
    for (const Case& c : cases) {
        names.clear();
        lookups.clear();
        bgm->calls.clear();
        kit::plant32(kRecord + 84, {c.bits});
        kit::plant32(kPc + 224, {c.select});
        const auto keep = kit::preserved();
        const kit::Untouched sound(kSc, SC_WORD120 + 4);
        const kit::Untouched shared(data_tables::globals::GAME_DATABASE, data_tables::game_database::SIZE,
                                    {{data_tables::game_database::SET_IDS, 4}});
        // The arguments carry excess high bits on purpose: 0x12345 must be cut to the key 0x2345,
        // and 0x1FF to 0xFF. The last one, 0x999, must leave no trace in the name.
        EXPECT_EQ(kit::call(0x8AB1C, {kSc, 0x12345, 0x1FF, 0x7C1D4, 0x999}), 0xFFFFFFFFu);
        EXPECT_TRUE(kit::preserved() == keep);
        sound.expect_only({{SC_HANDLE, 8}});
        shared.expect_only(); // the queries run on a copy
        // Restores the pattern for expect_after. This also overwrites the id list pointer, which
        // does not matter here because source 0 takes no name from that list.
        kit::fill(data_tables::globals::GAME_DATABASE, data_tables::game_database::SIZE, 0x11);
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0], c.name) << c.select;
        EXPECT_EQ(lookups, (std::vector<uint32_t>{0x2345 * 2 + c.half}));
        const auto a = bgm->calls[0].args;
        EXPECT_EQ(a[0], audio_sound::globals::BGM);
        EXPECT_EQ(a[2], 0xFFu);
        // The one stored volume is passed twice, as the fourth and the fifth argument.
        EXPECT_EQ(a[3], 77u);
        EXPECT_EQ(a[4], 77u);
        EXPECT_EQ(a[5], 0u);
        EXPECT_EQ(a[6], 0x7C1D4u);
        EXPECT_EQ(a[7], 0u);
        expect_after();
    }
    EXPECT_EQ(query_keys.back(), 0x2345u);
}

TEST_F(Song, ArchiveSongsAreNamedFromTheIdListAndFlagged) {
    source = 2;
    // Index 3 selects the fourth halfword of the list below, 4321, and the suffix argument is
    // added after it.
    index = 3;
    kit::plant16(kIds, {10, 11, 12, 4321, 14});
    kit::plant_str(0x09104000, "-x");
    kit::call(0x8AB1C, {kSc, 7, 1, 0x7C1D4, 0x09104000});
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], "ar4321-x");
    EXPECT_TRUE(lookups.empty());
    // This last argument is 1 for an archive song and 0 for the others.
    EXPECT_EQ(bgm->calls[0].args[7], 1u);
    expect_after();
}

TEST_F(Song, ShortVariantAndMenuStart) {
    kit::plant32(kRecord + 84, {0xFFFFFFFF});
    kit::plant32(kPc + 224, {0});
    EXPECT_EQ(kit::call(0x8ACE0, {kSc, 0x10009, 0x102, 0x7C1D4, 0x999}), 0xFFFFFFFFu);
    ASSERT_EQ(bgm->calls.size(), 1u);
    EXPECT_EQ(bgm->calls[0].args[2], 2u);
    EXPECT_EQ(bgm->calls[0].args[6], 0u);   // no callback
    EXPECT_EQ(query_keys.back(), 9u);
    // The menu start: no query, always the first half, its own format, no callback.
    query_keys.clear();
    lookups.clear();
    // The first start has already cleared the handles, so they are set again to show that the menu
    // start clears them too.
    kit::plant32(kSc + SC_HANDLE, {3, 4});
    EXPECT_EQ(kit::call(0x8B07C, {kSc, 0x10009, 0x1FF}), 0xFFFFFFFFu);
    EXPECT_TRUE(query_keys.empty());
    // Every song bit is set, so choosing by the bit would give 19. The menu start still asks for
    // the first half, 18.
    EXPECT_EQ(lookups, (std::vector<uint32_t>{9 * 2}));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1], "mefirst");
    const auto a = bgm->calls[1].args;
    EXPECT_EQ(a[2], 0xFFu);
    EXPECT_EQ(a[3], 77u);
    EXPECT_EQ(a[6], 0u);
    EXPECT_EQ(a[7], 0u);
    expect_after();
}

// Names up to the stream player's 127 characters go whole; a longer one
// starts nothing and is logged, and the handles are still cleared.
TEST_F(Song, NamesUpToTheStreamPlayersLengthAndNoLonger) {
    // Pairs on each side of 32 and of 128 characters, so a shorter limit would show at 32 already.
    for (size_t len : {31u, 32u, 127u, 128u}) {
        names.clear();
        bgm->calls.clear();
        // The format adds the two characters of "me", hence len - 2. The longer names run over the
        // second half at +26, which the menu start does not read.
        kit::plant_str(kHalves + 2, std::string(len - 2, 'n'));
        kit::plant32(kRecord + 84, {0});
        const uint32_t refused = play_params_guard_count(PP_GUARD_LONG_NAME);
        kit::plant32(kSc + SC_HANDLE, {3, 4});
        EXPECT_EQ(kit::call(0x8B07C, {kSc, 1, 0}), 0xFFFFFFFFu);
        if (len < 128) {
            ASSERT_EQ(names.size(), 1u) << len;
            EXPECT_EQ(names[0].size(), len);
            EXPECT_EQ(play_params_guard_count(PP_GUARD_LONG_NAME), refused);
        } else {
            // The refusal comes before bgm_start, so a cut-off name is never played.
            EXPECT_TRUE(names.empty());
            EXPECT_EQ(play_params_guard_count(PP_GUARD_LONG_NAME), refused + 1);
        }
        expect_after();
    }
}

} // namespace
