// Playback: the play order of each mode with a scripted generator, the
// next song to the end or over again, the cursor following the song, and
// the preview of a record.
#include "screen9_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/play/params/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/screens/exports.h"

namespace s9 {
namespace {

// Checks how playing builds an order of list positions and how each later step walks it. Play
// writes the order starting at the cursor, resets the position to 0 and starts the first song;
// next advances the position, starts that entry's song and moves the cursor and first visible row
// after it. The tests read songs by id, where position p holds id 100 + p, so a song number gives
// its list position directly. The preview tests are separate: they follow a record key through the
// lookup and the name formatting to the start of the track.
std::vector<int> order() {
    std::vector<int> v;
    // The slots are read as signed halves, so an unused 0xFFFF slot comes back as -1.
    for (uint32_t i = 0; i < LIST_SLOTS; ++i) v.push_back(sh(kObj + PLAY_ORDER + 2 * i));
    while (!v.empty() && v.back() == -1) v.pop_back();
    // Only trailing -1 slots are dropped, so a gap inside the order would still show up as a
    // mismatch.
    return v;
}
// Leaves the guest just after a play: n entries with ids from 100, first visible row 0, and the
// order built for the given mode.
void start(uint32_t n, int cursor, int mode) {
    set_list_of(n, cursor, 0, 100);
    psp_write16(kObj + PLAY_MODE, (uint32_t)mode);
    // 0x5555 is neither -1 nor a valid position, so a slot that the play fails to write is not
    // trimmed away by order().
    for (uint32_t i = 0; i < LIST_SLOTS; ++i) psp_write16(kObj + PLAY_ORDER + 2 * i, 0x5555);
    rk::call(F_PLAY, {kObj});
}

// Mode 0 plays in order, 1 shuffles and 2 repeats. The base order is (cursor + i) % n, so cursor 3
// of 5 gives 3 4 0 1 2; the shuffle then exchanges positions within it.
TEST_F(Screen9, PlayOrderOfEachMode) {
    struct Case {
        const char* name;
        uint32_t n;
        int cursor, mode;
        std::deque<uint32_t> draws;
        std::vector<int> order;
        size_t draw_calls;
    };
    // A shuffle of two or more entries makes 2n exchanges with two draws each: 8 draws for 2
    // entries, 20 for 5.
    const std::vector<Case> cases = {
        {"in order from the cursor", 5, 3, 0, {}, {3, 4, 0, 1, 2}, 0},
        {"repeat builds the same order", 5, 3, 2, {}, {3, 4, 0, 1, 2}, 0},
        {"one entry shuffled draws nothing", 1, 0, 1, {}, {0}, 0},
        {"two entries shuffled: four pairs of (1, 1)", 2, 1, 1, {}, {1, 0}, 8},
        // Pairs (1,2) (3,3) (4,1) (2,4) then (1,1) for the rest: order
        // 0 1 2 3 4 -> 0 2 1 3 4 -> 0 4 1 3 2 -> 0 4 2 3 1.
        {"shuffled keeps the cursor entry first", 5, 0, 1, {1, 2, 3, 3, 4, 1, 2, 4}, {0, 4, 2, 3, 1}, 20},
        {"an empty list plays nothing in order", 0, 0, 0, {}, {}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        setup();
        g_random = k.draws;
        start(k.n, k.cursor, k.mode);
        EXPECT_EQ(order(), k.order);
        const auto draws = calls_to(sys::RANDOM_RANGE);
        ASSERT_EQ(draws.size(), k.draw_calls);
        // Draws range over 1..n-1, so position 0 is never exchanged and the cursor's entry stays
        // first.
        for (const Call& c : draws) {
            EXPECT_EQ(c.args[0], (uint32_t)sys::globals::RANDOM);
            EXPECT_EQ(c.args[1], 1u);
            EXPECT_EQ(c.args[2], k.n - 1);
        }
        // Playing leaves the cursor where it was, records it as the start and begins at position 0
        // of the order.
        EXPECT_EQ((int32_t)w(kObj + LIST_CURSOR), k.cursor);
        EXPECT_EQ(sh(kObj + PLAY_START), k.cursor);
        EXPECT_EQ(sh(kObj + PLAY_POSITION), 0);
        // The empty case has no first entry, so k.order[0] must not be read for it.
        if (k.n > 0) {
            EXPECT_EQ(songs_started(), std::vector<uint32_t>{100u + (uint32_t)k.order[0]});
            EXPECT_EQ(nth(play_params::MENU_SONG_START, 0).args[0], (uint32_t)play_params::globals::SOUND_EVENTS);
            EXPECT_EQ(nth(play_params::MENU_SONG_START, 0).args[2], 1u);
            EXPECT_EQ(shown_entries(), std::vector<uint32_t>{100u + (uint32_t)k.cursor});
        }
    }
}

TEST_F(Screen9, NextSongStepsToTheEndOrStartsOver) {
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        setup();
        psp_write16(kObj + PLAYBACK, 1);
        start(5, 3, mode == 1 ? 0 : mode); // shuffle with no exchange is the rotation
        psp_write16(kObj + PLAY_MODE, (uint32_t)mode);
        // Drops the song that start() itself played, so the lists below hold only what the seven
        // steps did.
        g_log.clear();
        for (int i = 0; i < 7; ++i) rk::call(F_NEXT, {kObj});
        if (mode == 2) {
            // The order is 3 4 0 1 2. Four steps reach its end, the fifth wraps to position 0 and
            // song 103, and two more leave the position at 2.
            EXPECT_EQ(songs_started(), (std::vector<uint32_t>{104, 100, 101, 102, 103, 104, 100}));
            EXPECT_EQ(sh(kObj + PLAYBACK), 1);
            EXPECT_EQ(sh(kObj + PLAY_POSITION), 2);
        } else {
            EXPECT_EQ(songs_started(), (std::vector<uint32_t>{104, 100, 101, 102}));
            EXPECT_EQ(sh(kObj + PLAYBACK), 0);
            // Steps five to seven find no next entry, and each of them restarts state 15, the
            // first playback icon.
            EXPECT_EQ(restarted(), (std::vector<uint32_t>{15, 15, 15}));
        }
        // The running stream is stopped on each step, including those that start no song.
        EXPECT_EQ(calls_to(play_params::STREAM_STOP).size(), 7u);
    }
}

TEST_F(Screen9, AFullListPlaysAllNinetyNineThenEnds) {
    psp_write16(kObj + PLAYBACK, 1);
    start(99, 0, 0);
    g_log.clear();
    for (int i = 0; i < 99; ++i) rk::call(F_NEXT, {kObj});
    const auto songs = songs_started();
    // Position 0 was played by start(), so 99 steps start 98 songs. The last step moves the
    // position to 99, one past the final slot, and clears the playback flag.
    ASSERT_EQ(songs.size(), 98u);
    EXPECT_EQ(songs.back(), 198u);
    EXPECT_EQ(sh(kObj + PLAYBACK), 0);
    EXPECT_EQ(sh(kObj + PLAY_POSITION), 99);
}

TEST_F(Screen9, TheCursorFollowsTheSong) {
    struct Case {
        const char* name;
        uint32_t n;
        int cursor, mode;
        int next_cursor, next_top;
    };
    // t below the cursor: first row t - 8 (not below 0); above: t - 1; equal: t - 8.
    const std::vector<Case> cases = {
        {"below, near the start", 20, 3, 0, 4, 0},
        {"below, further on", 20, 14, 0, 15, 7},
        {"wrapped to the start", 20, 19, 0, 0, 0},
        {"repeat with one entry", 1, 0, 2, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        setup();
        start(k.n, k.cursor, k.mode);
        g_log.clear();
        g_entries.clear();
        rk::call(F_NEXT, {kObj});
        EXPECT_EQ((int32_t)w(kObj + LIST_CURSOR), k.next_cursor);
        EXPECT_EQ(sh(kObj + LIST_TOP), k.next_top);
        // A filled row makes one table lookup and an empty row two blank strings, so the sum
        // counts rows: 11 means the list page was drawn exactly once.
        EXPECT_EQ(calls_to(data_tables::SELECT_TABLE132).size() + calls_to(ui_screens::ITEM_TEXT_BY_STRING).size() / 2,
                  11u);
        EXPECT_EQ(shown_entries().size(), 1u);
    }
    // Above the cursor (a shuffled order): first row t - 1.
    setup();
    // The first exchange swaps positions 1 and 5; the remaining ones are (1, 1) and change
    // nothing.
    g_random = {1, 5};
    start(10, 0, 1); // order 0 5 2 3 4 1 6 7 8 9
    // Planting the cursor at 9 puts the next entry, 5, above it, so the first visible row becomes
    // 5 - 1 = 4. The next song comes from the play order, not from the cursor.
    psp_write32(kObj + LIST_CURSOR, 9);
    rk::call(F_NEXT, {kObj});
    EXPECT_EQ((int32_t)w(kObj + LIST_CURSOR), 5);
    EXPECT_EQ(sh(kObj + LIST_TOP), 4);
}

// Both pieces run inside the next-song frame with the object in s0, so each must restore s0 and
// release NF_SIZE bytes when it finishes.
TEST_F(Screen9, PlayEntryAndCursorPiecesResumeInTheNextSongFrame) {
    set_list_of(20, 2, 0, 100);
    for (uint32_t i = 0; i < LIST_SLOTS; ++i) psp_write16(kObj + PLAY_ORDER + 2 * i, i < 20 ? (i + 5) % 20 : 0xFFFF);
    psp_write16(kObj + PLAY_POSITION, 10); // t = 15
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP];
    r[PSP_SP] = sp - NF_SIZE;
    psp_write32(sp - NF_SIZE + NF_S0, 0x5A5A);
    psp_write32(sp - NF_SIZE + NF_RA, 0);
    r[PSP_S0] = kObj;
    // The argument 7 selects the song, while the cursor target comes from the order: slot 10 holds
    // (10 + 5) % 20 = 15, giving first row 15 - 8 = 7.
    kit::call(F_PLAY_ENTRY, {7});
    EXPECT_EQ(songs_started(), std::vector<uint32_t>{107});
    EXPECT_EQ((int32_t)w(kObj + LIST_CURSOR), 15);
    EXPECT_EQ(sh(kObj + LIST_TOP), 7);
    EXPECT_EQ(r[PSP_SP], sp);
    EXPECT_EQ(r[PSP_S0], 0x5A5Au);
    // The cursor move alone: a1's low half sign-extended, a negative top clamped.
    g_log.clear();
    r[PSP_SP] = sp - NF_SIZE;
    psp_write32(sp - NF_SIZE + NF_S0, 0x5B5B);
    r[PSP_S0] = kObj;
    // The low half of 0x1FFFE is 0xFFFE, which is -2 as a signed half, so the first row is clamped
    // to 0.
    kit::call(F_MOVE_CURSOR, {3, 0x1FFFE});
    EXPECT_EQ((int32_t)w(kObj + LIST_CURSOR), 3);
    EXPECT_EQ(sh(kObj + LIST_TOP), 0);
    EXPECT_EQ(r[PSP_S0], 0x5B5Bu);
    EXPECT_EQ(r[PSP_SP], sp);
}

TEST_F(Screen9, PreviewNamesTheStreamOfTheRecord) {
    psp_write8(data_progress::globals::SYSTEM_VOLUME, 0x42);
    // A record of the second record set: entry w of the numbers for both.
    g_query_source = 2;
    g_query_index = 3;
    psp_write32(data_tables::globals::DB_SET_IDS, kNumbers);
    // Query index 3 selects 0xBEEF, the value expected twice among the format arguments.
    kit::plant16(kNumbers, {10, 11, 12, 0xBEEF});
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    rk::call(F_PREVIEW, {kObj, 77});
    EXPECT_EQ(callees(),
              (std::vector<uint32_t>{data_tables::FINISH_PLAY_FILES, data_tables::QUERY_RECORD, kNidMemset, crt::SNPRINTF, audio_sound::BGM_START}));
    EXPECT_EQ(nth(data_tables::QUERY_RECORD, 0).args[1], 1u);
    EXPECT_EQ(nth(data_tables::QUERY_RECORD, 0).args[2], 77u);
    const Call fmt = nth(crt::SNPRINTF, 0);
    const uint32_t name = nth(kNidMemset, 0).args[0];
    EXPECT_EQ(nth(kNidMemset, 0).args[2], (uint32_t)NAME_BUFFER);
    EXPECT_LT(name, sp);
    // The name buffer has to lie on the preview's own stack, within 352 bytes below the caller's
    // stack pointer.
    EXPECT_GE(name, psp_cpu.gpr[PSP_SP] - 352);
    EXPECT_EQ(std::vector<uint32_t>(fmt.args.begin(), fmt.args.begin() + 5),
              (std::vector<uint32_t>{name, NAME_BUFFER, FMT_SECOND_SET, 0xBEEF, 0xBEEF}));
    const Call bgm = nth(audio_sound::BGM_START, 0);
    EXPECT_EQ(std::vector<uint32_t>(bgm.args.begin(), bgm.args.end()),
              (std::vector<uint32_t>{audio_sound::globals::BGM, name, 1, 0x42, 0x42, 5, 0, 0}));
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp);
}

TEST_F(Screen9, PreviewOfASongRecordFormatsABoundedCopyOfItsName) {
    // The record keyed 77 is the table's last; 50 name bytes from its first
    // name field with no terminator among them, more bytes after.
    song_table({5, 9, 77});
    // The bytes after the 50 letters are 'x', so a copy that ran past the name field would be
    // longer and end in them.
    kit::fill(song_name(2), 64, 'x');
    for (uint32_t i = 0; i < 50; ++i) psp_write8(song_name(2) + i, 'a' + i % 26);
    std::string copy;
    answer(crt::SNPRINTF, [&copy](const Call& c) {
        // Argument 3 is the first value after the format. It is read during the call, while the
        // preview's copy is still live.
        copy = kit::str(c.args[3]);
        return 0u;
    });
    rk::call(F_PREVIEW, {kObj, 77});
    EXPECT_EQ(nth(data_tables::TABLE50_HALF, 0).args[1], 77u);
    EXPECT_EQ(nth(crt::SNPRINTF, 0).args[1], (uint32_t)NAME_BUFFER);
    EXPECT_EQ(nth(crt::SNPRINTF, 0).args[2], (uint32_t)FMT_SONG);
    EXPECT_EQ(copy, kit::str(song_name(2)).substr(0, 50));
    EXPECT_EQ(copy.size(), 50u);
    EXPECT_EQ(calls_to(audio_sound::BGM_START).size(), 1u);
    EXPECT_EQ(guard_count(G_NO_SONG), 0u);
}

// While the database loads, the play files are still finished, but there is no query, no name
// formatting and no track start.
TEST_F(Screen9, PreviewIsSkippedWhileLoading) {
    g_db_loading = 1;
    rk::call(F_PREVIEW, {kObj, 77});
    EXPECT_EQ(callees(), std::vector<uint32_t>{data_tables::FINISH_PLAY_FILES});
}

// A key no song record has: the lookup falls back to the first record's
// name, so a track still starts.
TEST_F(Screen9, PreviewOfAnUnknownKeyUsesTheFirstSongRecord) {
    song_table({5, 9});
    kit::plant_str(song_name(0), "first");
    std::string copy;
    answer(crt::SNPRINTF, [&copy](const Call& c) {
        copy = kit::str(c.args[3]);
        return 0u;
    });
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    rk::call(F_PREVIEW, {kObj, 77});
    EXPECT_EQ(copy, "first");
    EXPECT_EQ(calls_to(audio_sound::BGM_START).size(), 1u);
    // Falling back to the first record does not count as a guard hit.
    EXPECT_EQ(guard_count(G_NO_SONG), 0u);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp);
}

} // namespace
} // namespace s9
