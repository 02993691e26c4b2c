// The stream player's record through its lifecycle: construction, open and
// the deferred open, start, pause and resume, the stops, the destructor,
// as byte images and the firmware calls the fakes saw.
#include "stream_kit.h"
#include "guest/files/manager/exports.h"

using namespace stream_kit;

namespace {

constexpr uint32_t kName = 0x08500000;

// Runs the real open with the player, the name's address and the channel. Whether it opens or only
// stores a deferred request depends on fields the test set beforehand.
void open_song(const char* name = "disc0:/bgm/song1.at3", uint32_t channel = 0) {
    kit::plant_str(kName, name);
    checked_call(0x15BA8, {SP, kName, channel});
}
// Key of the default song in the fake file manager; it matches open_song only when that is called
// with its default name.
uint32_t song_hash() { return kit::name_hash("disc0:/bgm/song1.at3"); }

// Opened and loaded as the frame step leaves it.
void loaded_song() {
    open_song();
    // Loading is imitated by hand: the loaded bit, mode 2, state 0 (open left 1) and decoder 3,
    // which the stop test expects to see released. The log is cleared so that tests see only their
    // own calls.
    set_flags(flags() | STRB_LOADED);
    psp_write8(SP + STR_MODE, 2);
    psp_write32(SP + STR_STATE, 0);
    psp_write32(SP + STR_ATRAC, 3);
    log().clear();
}

} // namespace

TEST(StreamPlayer, ConstructorImage) {
    ASSERT_NO_FATAL_FAILURE(setup_player());
    const auto img = kit::bytes(SP, STR_SIZE);
    // Joins four bytes in little-endian order. The cast on the top byte keeps a value of 0x80 or
    // more from being shifted into the sign bit of an int.
    auto word = [&](uint32_t off) { return img[off] | img[off + 1] << 8 | img[off + 2] << 16 | (uint32_t)img[off + 3] << 24; };
    EXPECT_EQ(word(EFM_VTABLE), 0xF6C68u);
    // The first word is the id of an event flag that exists in the host; the status bits read by
    // flags() are kept there and not in the record.
    EXPECT_EQ(host().flags.count(word(0)), 1u);
    EXPECT_EQ(word(EFM_MUTEX), 0x77u);
    for (uint32_t off : {STR_STATE, STR_FILE_ERROR, STR_CALLBACK, STR_WORD, STR_VOLUME, STR_FADE, STR_VARIANT,
                         STR_DEFERRED, STR_POS, STR_PREV_POS, STR_BASE, STR_DECODED, STR_SEEN, STR_SPARE})
        EXPECT_EQ(word(off), 0u) << std::hex << off;
    // Checked as single bytes, because a word would take in neighbouring fields.
    EXPECT_EQ(img[STR_MODE], 0);
    EXPECT_EQ(img[STR_AUTOPLAY], 0);
    EXPECT_EQ(img[STR_INDEX], 0);
    EXPECT_EQ(word(STR_SOURCE_FREE), 1u);
    EXPECT_EQ(word(STR_TICK_LO), 0x01234567u);
    EXPECT_EQ(word(STR_TICK_HI), 0x89ABCDEFu);
    // Left alone: buffers, thread, decoder, samples, the deferred block,
    // frame time, late count and the catch-up step.
    for (uint32_t off : std::initializer_list<uint32_t>{STR_THREAD, STR_BUF, STR_ATRAC, STR_REQUEST, STR_END, STR_LENGTH, STR_D_WORD,
                         STR_D_NAME + 124, STR_FRAME_TIME, STR_LATE, STR_STEP, 0x140u, 0x144u})
        EXPECT_EQ(word(off), 0xEEEEEEEEu) << std::hex << off;
    EXPECT_EQ(img[0x74], 0xEE);
    EXPECT_EQ(img[STR_D_AUTOPLAY], 0xEE);
}

TEST(StreamPlayer, OpenRequestsTheSongAndCreatesTheThread) {
    for (uint32_t variant : {0u, 1u}) {
        ASSERT_NO_FATAL_FAILURE(setup_player());
        psp_write32(SP + STR_VARIANT, variant);
        psp_write32(SP + STR_VOLUME, 127);
        // Nonzero values, so that the zeros expected below prove that open resets the playback
        // positions and counters.
        for (uint32_t off : {STR_POS, STR_PREV_POS, STR_BASE, STR_DECODED, STR_SEEN, STR_SPARE}) psp_write32(SP + off, 9);
        psp_write8(SP + STR_INDEX, 9);
        psp_write32(SP + STR_FILE_ERROR, 0);
        open_song("disc0:/bgm/song1.at3", 2);
        // The variant only picks which of two file manager calls opens the song. The thread is
        // created here but not started; that is left to 0x15D24.
        EXPECT_EQ(order(),
                  (std::vector<uint32_t>{variant ? files_manager::OPEN_NEW_KEEP_OPEN_SECOND_FORM : files_manager::OPEN_NEW_KEEP_OPEN, kNidCreateThread, kNidSetFlag}));
        const Rec t = calls_to(kNidCreateThread).at(0);
        EXPECT_EQ(t.args[0], 0xE6708u);
        EXPECT_EQ(t.args[1], 0x16040u);
        EXPECT_EQ(t.args[2], 0x10u);
        EXPECT_EQ(t.args[3], 0x10000u);
        EXPECT_EQ(t.args[4], 0u);
        EXPECT_EQ(t.args[5], 0u);
        EXPECT_EQ(log()[0].args[0], FM);
        EXPECT_EQ(w(STR_BUF), kReadBuf);
        EXPECT_EQ(w(STR_BUF_SIZE), 0x40000u);
        EXPECT_EQ(w(STR_BUF2), kSecondBuf);
        EXPECT_EQ(w(STR_BUF2_SIZE), 0x10000u);
        EXPECT_EQ(w(EFM_SLOT), 2u);
        // The player keeps the name's hash to find its request in the file manager later, as the
        // stop does.
        EXPECT_EQ(w(STR_REQUEST), song_hash());
        EXPECT_EQ(w(STR_THREAD), kThreadId);
        EXPECT_EQ(w(EFM_VOLUME), 32766u) << "127 x 258";
        EXPECT_EQ(w(STR_STATE), 1u);
        EXPECT_EQ(b(STR_MODE), 1u);
        EXPECT_EQ(flags(), 0x01u);
        for (uint32_t off : {STR_POS, STR_PREV_POS, STR_BASE, STR_DECODED, STR_SEEN, STR_SPARE})
            EXPECT_EQ(w(off), 0u) << std::hex << off;
        EXPECT_EQ(b(STR_INDEX), 0u);
        EXPECT_EQ(b(STR_MODE + 1), 0u) << "autoplay untouched";
    }
}

TEST(StreamPlayer, VolumeRequestsGiveTheLevel) {
    // The level is the request times 258, held at 0x8000. 127 gives 32766, while 128 would give
    // 33024 and is cut to 32768, as is 255.
    const std::pair<uint32_t, uint32_t> rows[] = {{0, 0}, {1, 258}, {127, 32766}, {128, 0x8000}, {255, 0x8000}};
    for (auto [request, level] : rows) {
        ASSERT_NO_FATAL_FAILURE(setup_player());
        psp_write32(SP + STR_VOLUME, request);
        open_song();
        EXPECT_EQ(w(EFM_VOLUME), level) << request;
    }
}

TEST(StreamPlayer, OpenDefersWhileARequestOrAFileErrorWaits) {
    // Either field alone is enough to turn an open into a deferred one.
    for (uint32_t field : {STR_DEFERRED, STR_FILE_ERROR}) {
        ASSERT_NO_FATAL_FAILURE(setup_player());
        psp_write32(SP + field, 1);
        // The filler after the name's terminator shows that the copy has a fixed length of 128
        // bytes and does not stop at the end of the string.
        kit::fill(kName, 0x100, 0x5C);
        kit::plant_str(kName, "disc0:/bgm/late.at3");
        const auto before = kit::bytes(SP, STR_SIZE);
        checked_call(0x15BA8, {SP, kName, 3});
        EXPECT_EQ(order(), std::vector<uint32_t>{}) << "only the kernel's copy";
        auto after = kit::bytes(SP, STR_SIZE);
        EXPECT_EQ(kit::bytes(SP + STR_D_NAME, 0x80), kit::bytes(kName, 0x80)) << "all 128 bytes";
        EXPECT_EQ(w(STR_D_CHANNEL), 3u);
        // Outside the deferred channel and name no byte may change, so the song in progress is not
        // disturbed.
        for (uint32_t i = 0; i < STR_SIZE; ++i)
            if (i < STR_D_CHANNEL || i >= STR_D_NAME + 0x80) {
                ASSERT_EQ(after[i], before[i]) << std::hex << i;
            }
        // A second deferred open overwrites the first.
        kit::plant_str(kName, "disc0:/bgm/later.at3");
        // There is room for one deferred open only; the latest name and channel win.
        checked_call(0x15BA8, {SP, kName, 1});
        EXPECT_EQ(kit::str(SP + STR_D_NAME), "disc0:/bgm/later.at3");
        EXPECT_EQ(w(STR_D_CHANNEL), 1u);
        EXPECT_EQ(w(0x70u), field == 0x70u ? 1u : 0u) << "open never sets the flag itself";
    }
}

TEST(StreamPlayer, StartFadesInAndStartsTheThread) {
    struct Row {
        uint32_t fade, file_error, want_state;
    };
    // The last row asks for a fade while a file error is pending: the fade state is not entered,
    // yet the start still succeeds and the thread still runs.
    for (Row row : {Row{0, 0, 0}, Row{30, 0, 4}, Row{30, 1, 0}}) {
        ASSERT_NO_FATAL_FAILURE(setup_player());
        loaded_song();
        // Set after the song is opened, since an open with a file error pending would only be
        // deferred.
        psp_write32(SP + STR_FILE_ERROR, row.file_error);
        psp_write32(SP + EFM_VOLUME, 0x4000);
        EXPECT_EQ(checked_call(0x15D24, {SP, row.fade}), 0u);
        EXPECT_EQ(w(STR_STATE), row.want_state) << row.fade << " " << row.file_error;
        // Bit 0x10 follows the requested fade and not the state, so the row with the file error
        // sets it too although its state stays 0.
        EXPECT_EQ(flags() & (0x04u | 0x10u), row.fade ? 0x04u | 0x10u : 0x04u);
        const Rec s = calls_to(kNidStartThread).at(0);
        EXPECT_EQ(s.args[0], kThreadId);
        EXPECT_EQ(s.args[1], 0x148u);
        EXPECT_EQ(psp_read32(s.args[2]), SP) << "the argument word at the bottom of the frame";
        EXPECT_EQ(s.args[2] % 16, 0u);
    }
}

TEST(StreamPlayer, StartRefusesWhenNotLoadedOrStarted) {
    ASSERT_NO_FATAL_FAILURE(setup_player());
    open_song();
    log().clear();
    EXPECT_EQ(checked_call(0x15D24, {SP, 0}), 0xFFFFFFFFu) << "not loaded";
    EXPECT_TRUE(calls_to(kNidStartThread).empty());
    set_flags(flags() | STRB_LOADED);
    EXPECT_EQ(checked_call(0x15D24, {SP, 0}), 0u);
    const auto before = kit::bytes(SP, STR_SIZE);
    const uint32_t bits = flags();
    EXPECT_EQ(checked_call(0x15D24, {SP, 10}), 0xFFFFFFFFu) << "already started";
    // A refused start must leave both the record and the event flag bits as they were, and must
    // not start the thread again.
    EXPECT_EQ(kit::bytes(SP, STR_SIZE), before);
    EXPECT_EQ(flags(), bits);
    EXPECT_EQ(calls_to(kNidStartThread).size(), 1u);
}

TEST(StreamPlayer, StopWithFade) {
    // An immediate fade waits for the thread, whose end writes mode 6: mode 5 stays.
    ASSERT_NO_FATAL_FAILURE(setup_player());
    loaded_song();
    checked_call(0x15D24, {SP, 0});
    // Imitates the thread's last write. Finding mode 5 afterwards shows that the stop writes its
    // own mode after the wait and not before.
    nid(kNidWaitEnd, 0, [] { psp_write8(SP + STR_MODE, 6); });
    log().clear();
    checked_call(0x15DD4, {SP, 0, 0});
    EXPECT_EQ(calls_to(kNidWaitEnd).size(), 1u);
    EXPECT_EQ(calls_to(kNidWaitEnd)[0].args[0], kThreadId);
    EXPECT_EQ(calls_to(kNidWaitEnd)[0].args[1], 0u);
    EXPECT_EQ(b(STR_MODE), 5u);
    EXPECT_EQ(flags() & (0x04u | 0x20u), 0u);
    EXPECT_EQ(w(STR_STATE), 0u);

    // A running fade leaves the wait to the frame step.
    for (uint32_t file_error : {0u, 1u}) {
        ASSERT_NO_FATAL_FAILURE(setup_player());
        loaded_song();
        checked_call(0x15D24, {SP, 0});
        psp_write32(SP + STR_FILE_ERROR, file_error);
        log().clear();
        // A length of 20 makes this a real fade-out: state 5, started bit cleared and bit 0x20
        // set. With a file error pending the state stays 0, but the mode and the bits change just
        // the same.
        checked_call(0x15DD4, {SP, 0, 20});
        EXPECT_TRUE(calls_to(kNidWaitEnd).empty());
        EXPECT_EQ(w(STR_STATE), file_error ? 0u : 5u);
        EXPECT_EQ(b(STR_MODE), 5u);
        EXPECT_EQ(flags() & (0x04u | 0x20u), 0x20u);
    }

    // Neither loaded nor started: nothing.
    ASSERT_NO_FATAL_FAILURE(setup_player());
    open_song();
    log().clear();
    const auto before = kit::bytes(SP, STR_SIZE);
    checked_call(0x15DD4, {SP, 0, 0});
    EXPECT_EQ(kit::bytes(SP, STR_SIZE), before);
    // The status poll is the only firmware call: it finds neither bit and the function returns.
    EXPECT_EQ(order(), (std::vector<uint32_t>{kNidPollFlag}));
}

TEST(StreamPlayer, PauseAndResume) {
    struct Row {
        uint32_t pause, fade, file_error, paused_before;
        // Mode 3 is a pause and 4 a resume. A wanted mode of 2 is the one loaded_song wrote,
        // meaning the call changed nothing.
        uint32_t want_mode, want_state, want_paused;
    };
    const Row rows[] = {
        {1, 0, 0, 0, 3, 0, 1},   // immediate: paused now
        {1, 20, 0, 0, 3, 5, 0},  // the frame step pauses at the fade's end
        {1, 20, 0, 1, 3, 0, 1},  // while paused the fade is immediate
        {0, 20, 0, 0, 4, 4, 0},  // resume with a fade-in
        {0, 20, 0, 1, 4, 0, 0},  // the fade start still sees the paused bit: immediate
        {0, 0, 0, 1, 4, 0, 0},
        {1, 0, 1, 0, 2, 0, 0},   // a pending file error: nothing
        {0, 20, 1, 1, 2, 0, 1},
    };
    for (const Row& row : rows) {
        ASSERT_NO_FATAL_FAILURE(setup_player());
        loaded_song();
        checked_call(0x15D24, {SP, 0});
        // Set directly and not through a pause call, so that the mode is still 2 when the call
        // under test begins.
        if (row.paused_before) set_flags(flags() | STRB_PAUSED);
        psp_write32(SP + STR_FILE_ERROR, row.file_error);
        checked_call(0x15E54, {SP, 0, row.pause, row.fade});
        // Names the failing row as pause/fade/error/paused, for example 1/20/0/1.
        const std::string at = std::to_string(row.pause) + "/" + std::to_string(row.fade) + "/" +
                               std::to_string(row.file_error) + "/" + std::to_string(row.paused_before);
        EXPECT_EQ(b(STR_MODE), row.want_mode) << at;
        EXPECT_EQ(w(STR_STATE), row.want_state) << at;
        EXPECT_EQ((flags() & 0x08u) != 0, row.want_paused != 0) << at;
    }
    // Paused query.
    ASSERT_NO_FATAL_FAILURE(setup_player());
    loaded_song();
    EXPECT_EQ(checked_call(0x15F28, {SP}), 0u);
    set_flags(flags() | STRB_PAUSED);
    EXPECT_EQ(checked_call(0x15F28, {SP}), 1u);
    // Neither loaded nor started.
    ASSERT_NO_FATAL_FAILURE(setup_player());
    open_song();
    checked_call(0x15E54, {SP, 0, 1, 0});
    EXPECT_EQ(b(STR_MODE), 1u);
    EXPECT_EQ(flags(), 0x01u);
}

TEST(StreamPlayer, StopAndRelease) {
    // A never-opened player.
    ASSERT_NO_FATAL_FAILURE(setup_player());
    // Leftovers that stop has to clear even when nothing was opened, including a deferred open
    // that would otherwise still be waiting.
    psp_write32(SP + STR_CALLBACK, kCallback);
    psp_write32(SP + STR_DEFERRED, 1);
    psp_write32(SP + STR_STATE, 3);
    psp_write8(SP + STR_MODE, 4);
    checked_call(0x15A60, {SP});
    EXPECT_EQ(order(), (std::vector<uint32_t>{kNidPollFlag}));
    EXPECT_EQ(b(STR_MODE), 0u);
    EXPECT_EQ(w(STR_CALLBACK), 0u);
    EXPECT_EQ(w(STR_DEFERRED), 0u);
    EXPECT_EQ(w(STR_STATE), 0u);
    EXPECT_EQ(w(STR_SOURCE_FREE), 1u);

    // An opened song, its request still listed and then gone.
    for (bool listed : {true, false}) {
        ASSERT_NO_FATAL_FAILURE(setup_player());
        loaded_song();
        checked_call(0x15D24, {SP, 0});
        // A request the file manager no longer lists must not be closed, so the CLOSE call drops
        // out of the order.
        files().reqs[song_hash()].listed = listed;
        log().clear();
        checked_call(0x15A60, {SP});
        // The thread is stopped, waited for and deleted before the file request is closed and the
        // decoder released, so it has ended before either of them goes. The status bits are
        // cleared last.
        std::vector<uint32_t> want = {kNidPollFlag, kVStop, kNidWaitEnd, kNidDeleteThread, files_manager::IS_LISTED};
        if (listed) want.push_back(files_manager::CLOSE);
        want.push_back(kNidRelease);
        want.push_back(kNidClearFlag);
        EXPECT_EQ(order(), want);
        const Rec v = calls_to(kVStop).at(0);
        EXPECT_EQ(v.args[0], SP);
        EXPECT_EQ(v.args[1], 0xFFFFFFFFu);
        EXPECT_EQ(v.args[2], 0u);
        EXPECT_EQ(calls_to(kNidDeleteThread)[0].args[0], kThreadId);
        EXPECT_EQ(calls_to(kNidRelease)[0].args[0], 3u);
        if (listed) {
            EXPECT_EQ(calls_to(files_manager::CLOSE)[0].args[1], song_hash());
        }
        EXPECT_EQ(flags(), 0u);
        // Unlike the never-opened player above, which keeps 1 here, a player that had a song ends
        // with 0.
        EXPECT_EQ(w(STR_SOURCE_FREE), 0u);
        EXPECT_EQ(b(STR_MODE), 0u);
    }

    // A pending file error keeps the thread, the request and the decoder.
    ASSERT_NO_FATAL_FAILURE(setup_player());
    loaded_song();
    psp_write32(SP + STR_FILE_ERROR, 1);
    // A marker: with the error pending the state survives, while the mode and the callback are
    // still cleared.
    psp_write32(SP + STR_STATE, 7);
    psp_write32(SP + STR_CALLBACK, kCallback);
    checked_call(0x15A60, {SP});
    EXPECT_TRUE(order().empty());
    EXPECT_EQ(w(STR_STATE), 7u);
    EXPECT_EQ(b(STR_MODE), 0u);
    EXPECT_EQ(w(STR_CALLBACK), 0u);
    EXPECT_EQ(flags(), 0x01u | 0x02u);
}

TEST(StreamPlayer, ClassTableAdjustsTheRecord) {
    ASSERT_NO_FATAL_FAILURE(setup_player());
    loaded_song();
    // The halfword 0xFFF0 is -16 when sign-extended, so the virtual stop must receive SP - 16.
    kit::plant16(kVtable + 0x30, {(uint16_t)0xFFF0});
    checked_call(0x15A60, {SP});
    EXPECT_EQ(calls_to(kVStop).at(0).args[0], SP - 16);
}

TEST(StreamPlayer, Destructor) {
    struct Row {
        bool opened;
        uint32_t flags;
    };
    // Bit 0 of the flags asks for the object's memory to be freed. 2 leaves it alone and 3 frees
    // it, so the other bit has no say in this.
    for (Row row : {Row{true, 0}, Row{true, 2}, Row{false, 1}, Row{true, 3}}) {
        ASSERT_NO_FATAL_FAILURE(setup_player());
        if (row.opened) loaded_song();
        // Read before the call so that the event flag's absence can be checked by id afterwards.
        const uint32_t flag_id = w(0);
        checked_call(0x15B2C, {SP, row.flags});
        // The table pointer has moved from 0xF6C68, set by the constructor, to 0xF6CB0. The record
        // can still be read after a free because the host only notes the address.
        EXPECT_EQ(w(EFM_VTABLE), 0xF6CB0u);
        EXPECT_EQ(host().flags.count(flag_id), 0u) << "event flag deleted";
        EXPECT_EQ(calls_to(kNidDeleteMutex).size(), 1u);
        EXPECT_EQ(calls_to(kNidDeleteThread).size(), row.opened ? 1u : 0u);
        EXPECT_EQ(b(STR_MODE), 0u);
        EXPECT_EQ(host().freed, (row.flags & 1) ? std::vector<uint32_t>{SP} : std::vector<uint32_t>{});
    }
    ASSERT_NO_FATAL_FAILURE(setup_player());
    // A null object is ignored even when the free bit is set.
    checked_call(0x15B2C, {0, 1});
    EXPECT_TRUE(order().empty());
}
