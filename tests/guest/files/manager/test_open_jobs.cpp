// The open, seek, header-check and restart jobs driven by the file manager's
// real per-frame step over scripted firmware file calls: the state after
// each step for every kind of request, the paths of the three path modes,
// the exclusive slot, the retries after firmware errors, and a poll that
// reports a bad descriptor.
#include "manager_kit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace files_kit;

// Tests that run several rows in a loop clear the manager and the scripted calls again for
// themselves, since this runs just once per test.
struct FilesJobTest : ::testing::Test {
    void SetUp() override { files_kit::setup(); }
};

// Steps the whole manager, so other requests advance too. The request is looked up again after
// each step, and 0xFFFFFFFF stands for one that is gone, which keeps the result as long as the
// number of steps.
std::vector<uint32_t> states_over(uint32_t hash, int steps) {
    std::vector<uint32_t> out;
    for (int i = 0; i < steps; ++i) {
        step();
        const uint32_t r = find(hash);
        out.push_back(r ? at(r, REQ_STATE) : 0xFFFFFFFFu);
    }
    return out;
}

// Writes little-endian and grows the vector when the word does not fit: on the 4 bytes of a magic,
// put32(b, 4, 20) leaves 8 bytes ending in 14 00 00 00.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
}

std::vector<uint8_t> archive_file() {
    // Directory of one member at 20 (load size 20), then 12 bytes of member.
    std::vector<uint8_t> b = {'A', 'C', 1, 0};
    // The two 20s differ in meaning: here it is the length of the directory, at 12 the offset of
    // the member. They agree because the member follows the directory directly. The 12 at offset
    // 16 must match the length of the member's text, and the whole file is 32 bytes.
    put32(b, 4, 20);
    put32(b, 8, name_hash("m.txt"));
    put32(b, 12, 20);
    put32(b, 16, 12);
    const std::string member = "member bytes";
    b.insert(b.end(), member.begin(), member.end());
    return b;
}

// What an archive request holds once it is ready: the first 20 of the 32 bytes, without the
// member.
std::vector<uint8_t> archive_dir() {
    const std::vector<uint8_t> b = archive_file();
    return {b.begin(), b.begin() + 20};
}

// The third byte is 0 and the payload follows as it is, so no compressor is needed. "inside" gives
// 8 + 6 = 14 bytes, and the loaded request is expected to hold just the 6.
std::vector<uint8_t> packed_stored(const std::string& payload) {
    std::vector<uint8_t> b = {'Z', 'C', 0, 0x94};
    put32(b, 4, (uint32_t)payload.size());
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// One request for disc0:/f.bin and what it should look like afterwards. The length of states also
// decides how many steps are run, so status, data, opened and busy belong to the step of its last
// entry.
struct Sequence {
    const char* name;
    uint32_t kind;
    std::vector<uint8_t> file;
    uint32_t pending_polls;
    // Runs after the file is planted and before the request is made, so it can remove the file
    // again or queue an error. It may be empty.
    std::function<void()> inject;
    std::vector<uint32_t> states;  // after each step
    uint32_t status;               // after the last step
    std::vector<uint8_t> data;     // the request's data then (when status is 1)
    std::vector<std::string> opened;
    uint32_t busy;                 // after the last step
};

const std::vector<uint8_t> kText = text_bytes("hello, disc");

TEST_F(FilesJobTest, StateSequencesOfEachKindOfRequest) {
    // With no polls pending a load goes through open and read in one step, hence {13}. With one
    // pending, the archive stops at 2 for the open, 4 for the header and 5 for the directory read.
    // A failed read or rewind shows 6, then 0 once the restart job has run, then 13 after a second
    // open. A bad descriptor on the open poll goes back to 0 directly.
    const Sequence rows[] = {
        {"plain, immediate", KIND_PLAIN, kText, 0, {}, {13}, 1, kText, {"disc0:/f.bin"}, 0},
        {"plain, two polls pending each", KIND_PLAIN, kText, 2, {}, {2, 2, 5, 5, 13}, 1, kText, {"disc0:/f.bin"}, 0},
        {"keep open", KIND_KEEP_OPEN, kText, 1, {}, {2, 13}, 1, {}, {"disc0:/f.bin"}, 0},
        {"archive: header, then the directory", KIND_ARCHIVE, archive_file(), 0, {}, {13}, 1,
         archive_dir(), {"disc0:/f.bin"}, 0},
        {"archive, header pending", KIND_ARCHIVE, archive_file(), 1, {}, {2, 4, 5, 13}, 1,
         archive_dir(), {"disc0:/f.bin"}, 0},
        {"archive that is a packed file: reloaded as one pass", KIND_ARCHIVE, packed_stored("inside"), 0, {},
         {6, 0, 13}, 1, text_bytes("inside"), {"disc0:/f.bin", "disc0:/f.bin"}, 0},
        {"missing file: retried from state 0", KIND_PLAIN, {}, 0, [] { io().files.erase("disc0:/f.bin"); },
         {0, 0}, 0, {}, {"disc0:/f.bin", "disc0:/f.bin"}, 0},
        {"read cannot start: restart", KIND_PLAIN, kText, 0, [] { io().read_errors = {0x80020190}; },
         {6, 0, 13}, 1, kText, {"disc0:/f.bin", "disc0:/f.bin"}, 0},
        {"open polled as a bad descriptor: an error, not pending", KIND_PLAIN, kText, 0,
         [] { io().poll_errors = {0x80020323u}; }, {0, 13}, 1, kText, {"disc0:/f.bin", "disc0:/f.bin"}, 0},
        {"header rewind fails", KIND_ARCHIVE, archive_file(), 0, [] { io().seek_errors = {0xFFFFFFFF}; },
         {6, 0, 13}, 1, archive_dir(),
         {"disc0:/f.bin", "disc0:/f.bin"}, 0},
    };
    for (const Sequence& s : rows) {
        SCOPED_TRACE(s.name);
        // The rows ask for the same name and so get the same handle; a request left from the row
        // before would be mistaken for the new one.
        kit::fill(FM, 16, 0);
        io() = Io{};
        add_file("disc0:/f.bin", s.file);
        io().pending_polls = s.pending_polls;
        if (s.inject) s.inject();
        // This call takes the kind as its last argument, so one line serves all the rows. The
        // other tests mostly use the calls with a fixed kind.
        const uint32_t h = kit::call(0x125C8, {FM, str("f.bin"), 0xFFFF, s.kind});
        EXPECT_EQ(states_over(h, (int)s.states.size()), s.states);
        const uint32_t r = find(h);
        ASSERT_NE(r, 0u);
        EXPECT_EQ(at(r, REQ_STATUS), s.status);
        EXPECT_EQ(at(FM, MGR_BUSY), s.busy);
        EXPECT_EQ(io().opened, s.opened);
        // An empty data means there is nothing to compare: the kept-open file is ready after its
        // open alone, with nothing read.
        if (s.status == 1 && !s.data.empty()) {
            EXPECT_EQ(at(r, REQ_SIZE), s.data.size());
            EXPECT_EQ(kit::bytes(at(r, REQ_DATA), s.data.size()), s.data);
        }
        // The kind is taken from the record and not from the row, because a packed file asked for
        // as an archive is reloaded as a plain load and then has to close its file.
        const bool keeps_file = at(r, REQ_KIND) == KIND_ARCHIVE || at(r, REQ_KIND) == KIND_KEEP_OPEN;
        if (s.status == 1) {
            EXPECT_EQ(io().fds.count(at(r, REQ_FD)), keeps_file ? 1u : 0u);
        }
    }
}

TEST_F(FilesJobTest, FailedOpensOnlyRetry) {
    // With the dialog fakes idle, a disc file that cannot be opened stays in
    // state 0 with the error stored; the step is not held up by it.
    add_file("disc0:/ok.bin", kText);
    // The missing file is asked for first, so the second one being ready after the same step shows
    // that the failure did not stop the walk through the requests.
    const uint32_t bad = kit::call(0x12964, {FM, str("bad.bin"), 0xFFFF});
    const uint32_t ok = kit::call(0x12964, {FM, str("ok.bin"), 0xFFFF});
    step();
    EXPECT_EQ(at(find(bad), REQ_STATE), 0u);
    EXPECT_EQ(at(find(bad), REQ_LAST_ERROR), kNotFound);
    EXPECT_EQ(at(find(ok), REQ_STATUS), 1u);
}

TEST_F(FilesJobTest, ABadDescriptorPollDoesNotHoldBackTheRequestsBehind) {
    add_file("disc0:/a.bin", kText);
    add_file("disc0:/b.bin", text_bytes("bbb"));
    const uint32_t a = kit::call(0x12964, {FM, str("a.bin"), 0xFFFF});
    const uint32_t b = kit::call(0x12964, {FM, str("b.bin"), 0xFFFF});
    // One queued answer, used up by the first poll of the step, which belongs to the open of a.
    // The polls of b then get normal answers, so b finishes in this step while a is back in state
    // 0.
    io().poll_errors = {0x80020323u};
    step();
    EXPECT_EQ(at(find(a), REQ_STATE), 0u);
    EXPECT_EQ(at(find(a), REQ_LAST_ERROR), 0x80020323u);
    EXPECT_EQ(at(find(b), REQ_STATUS), 1u);
    EXPECT_EQ(at(FM, MGR_BUSY), 0u);

    // Any other non-zero answer is pending: busy, and what follows waits.
    kit::fill(FM, 16, 0);
    const uint32_t c = kit::call(0x12964, {FM, str("a.bin"), 0xFFFF});
    const uint32_t d = kit::call(0x12964, {FM, str("b.bin"), 0xFFFF});
    io().poll_errors = {0x80020329};
    step();
    // The open of c stays in progress in state 2 and no error sends it back; d has not even been
    // opened.
    EXPECT_EQ(at(find(c), REQ_STATE), 2u);
    EXPECT_EQ(at(FM, MGR_BUSY), 1u);
    EXPECT_EQ(at(find(d), REQ_STATE), 0u);
}

// The names planted here form the install folder: game name and save name are joined without a
// separator, giving GAME01SAVE.
TEST_F(FilesJobTest, PathModesBuildTheirPathsAndFlags) {
    kit::plant_str(FM + MGR_INSTALL_GAME_NAME, "GAME01");
    kit::plant_str(FM + MGR_INSTALL_SAVE_NAME, "SAVE");
    struct Row {
        uint32_t mode;
        const char* name;
        const char* path;
        uint32_t flags;
    };
    // Install paths are upper-cased and the long name is cut: "sound/bgm_title_01.at3" keeps its
    // first 16 characters, "SOUND/BGM_TITLE_", while the 5 characters of "x-9_z" all stay. The
    // second folder and the disc keep the name's case. Mode 7 has no path of its own and falls
    // back to the disc.
    const Row rows[] = {
        {PATH_DISC, "Data/a.bin", "disc0:/Data/a.bin", 1},
        {PATH_INSTALL, "sound/bgm_title_01.at3", "ms0:/inst/GAME01SAVE/SOUND/BGM_TITLE_", 0x40000001},
        {PATH_INSTALL, "x-9_z", "ms0:/inst/GAME01SAVE/X-9_Z", 0x40000001},
        {PATH_SECOND, "Data/a.bin", "ms0:/second/Data/a.bin", 0x40000001},
        {PATH_DISC_AFTER_INSTALL, "Data/a.bin", "disc0:/Data/a.bin", 1},
        {7, "Data/a.bin", "disc0:/Data/a.bin", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        kit::fill(FM, 16, 0);
        io().opened.clear();
        io().open_flags.clear();
        add_file(row.path, kText);
        // A kept-open request is ready after its open, so exactly one path and one set of flags
        // are recorded. The mode can still be changed in the record here because the path is built
        // only when the step opens the file.
        const uint32_t h = kit::call(0x125C8, {FM, str(row.name), 0xFFFF, KIND_KEEP_OPEN});
        set(find(h), REQ_MODE, row.mode);
        step();
        ASSERT_EQ(io().opened.size(), 1u);
        EXPECT_EQ(io().opened[0], row.path);
        EXPECT_EQ(io().open_flags[0], row.flags);
        EXPECT_EQ(at(find(h), REQ_STATUS), 1u);
    }
}

TEST_F(FilesJobTest, TheExclusiveSlotAdmitsOneRequestUntilItIsClosed) {
    add_file("disc0:/a.bin", kText);
    add_file("disc0:/b.bin", kText);
    const uint32_t a = kit::call(0x12964, {FM, str("a.bin"), 0xFFFF});
    const uint32_t b = kit::call(0x12964, {FM, str("b.bin"), 0xFFFF});
    // Marking a request does not take the slot. Both are marked here, yet after a is closed the
    // owner is 0 until the next step gives the slot to b.
    kit::call(0x13074, {FM, a});
    kit::call(0x13074, {FM, b});
    // The first step already completes a; the second shows that a finished request still keeps b
    // out.
    step(2);
    EXPECT_EQ(at(FM, MGR_EXCLUSIVE_OWNER), find(a));
    EXPECT_EQ(at(find(a), REQ_STATUS), 1u);
    EXPECT_EQ(at(find(b), REQ_STATE), 0u);
    EXPECT_EQ(io().opened, std::vector<std::string>{"disc0:/a.bin"});
    kit::call(0x13044, {FM, a});
    EXPECT_EQ(at(FM, MGR_EXCLUSIVE_OWNER), 0u);
    step();
    EXPECT_EQ(at(FM, MGR_EXCLUSIVE_OWNER), find(b));
    EXPECT_EQ(at(find(b), REQ_STATUS), 1u);
}

// A request that holds the slot and comes back to state 0 without passing
// the error handler or a close starts again: it does not wait for itself.
// The other exclusive request waits until the close gives the slot back.
TEST_F(FilesJobTest, TheRequestHoldingTheExclusiveSlotStartsAgainInState0) {
    // Guest memory handed over as the buffer of the read window, in place of a block from the
    // heap.
    constexpr uint32_t kWindow = 0x09E00000;
    // A's data once it has been read, by the way it came back to state 0.
    const std::vector<uint8_t> kArchive = archive_file();
    // One way for A to return to state 0. The open function is called inside the loop, after the
    // setup, because it plants files and may run steps of its own.
    struct Way {
        const char* name;
        std::function<uint32_t()> open; // opens A and marks it exclusive; its handle
        std::vector<uint8_t> data;
        std::vector<std::string> opened; // A's opens, in order
    };
    // The read buffer of one size cannot be had once.
    const auto fail_once = [](uint32_t size) {
        // The hook gets the size of an allocation and answers true to refuse it. It keeps its flag
        // between calls, so it refuses the first request of exactly this size and lets the retry
        // through: 11 bytes for the text, 12 for the archive member.
        heap().fails = [size, failed = false](uint32_t n) mutable {
            if (n != size || failed) return false;
            return failed = true;
        };
    };
    // Returns the handle it was given, so it can be wrapped around the call that opens the file.
    const auto exclusive = [](uint32_t h) {
        kit::call(0x13074, {FM, h});
        return h;
    };
    // The list of opens tells the ways apart. A restarted load opens its file a second time; the
    // member and the read window go on with a descriptor that is already open, so their file
    // appears once.
    const Way ways[] = {
        {"an archive whose file is packed: reloaded as a plain load",
         [&] {
             add_file("disc0:/a.bin", packed_stored("inside"));
             return exclusive(kit::call(0x12924, {FM, str("a.bin"), 0xFFFF}));
         },
         text_bytes("inside"), {"disc0:/a.bin", "disc0:/a.bin"}},
        {"a read buffer that cannot be had after the open: restarted",
         [&] {
             add_file("disc0:/a.bin", kText);
             fail_once((uint32_t)kText.size());
             return exclusive(kit::call(0x12964, {FM, str("a.bin"), 0xFFFF}));
         },
         kText, {"disc0:/a.bin", "disc0:/a.bin"}},
        {"a member whose read buffer cannot be had: started again",
         [&] {
             add_file("disc0:/pack.arc", kArchive);
             const uint32_t arc = kit::call(0x12924, {FM, str("pack.arc"), 0xFFFF});
             // The archive has to be ready before its member is asked for. Only the member is
             // marked exclusive, so the archive does not take the slot.
             step();
             fail_once(12);
             return exclusive(kit::call(0x12984, {FM, str("m.txt"), arc, 0xFFFF}));
         },
         text_bytes("member bytes"), {"disc0:/pack.arc"}},
        {"a kept-open file restarted as a read window",
         [&] {
             add_file("disc0:/a.bin", kArchive);
             const uint32_t h = exclusive(kit::call(0x12B48, {FM, str("a.bin")}));
             // The file must be ready and own the slot before it is turned into a window. The
             // window call then returns the same handle, and its 12 bytes at position 20 are the
             // member's text.
             step();
             EXPECT_EQ(at(find(h), REQ_STATUS), 1u);
             EXPECT_EQ(at(FM, MGR_EXCLUSIVE_OWNER), find(h));
             EXPECT_EQ(kit::call(0x12BDC, {FM, h, kWindow, 12, 20}), h);
             return h;
         },
         text_bytes("member bytes"), {"disc0:/a.bin"}},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        files_kit::setup();
        add_file("disc0:/b.bin", text_bytes("second"));
        const uint32_t a = way.open();
        const uint32_t b = exclusive(kit::call(0x12964, {FM, str("b.bin"), 0xFFFF}));
        // The record addresses are kept across the steps, since the owner field of the manager
        // holds such an address and not a handle.
        const uint32_t ra = find(a), rb = find(b);
        ASSERT_NE(ra, 0u);
        // The packed archive needs the most steps, three by its states 6, 0, 13. The fourth shows
        // that B is still held back once A is ready.
        step(4);
        EXPECT_EQ(at(ra, REQ_STATUS), 1u);
        EXPECT_EQ(at(ra, REQ_STATE), 13u);
        EXPECT_EQ(kit::bytes(at(ra, REQ_DATA), way.data.size()), way.data);
        EXPECT_EQ(at(FM, MGR_EXCLUSIVE_OWNER), ra);
        EXPECT_EQ(at(rb, REQ_STATE), 0u);
        EXPECT_EQ(at(rb, REQ_STATUS), 0u);
        EXPECT_EQ(io().opened, way.opened) << "b.bin is not opened while A holds the slot";

        kit::call(0x13044, {FM, a});
        // The closed handle no longer gives a request, and the slot is free before any step has
        // run.
        EXPECT_EQ(kit::call(0x13274, {FM, a}), 0u);
        EXPECT_EQ(at(FM, MGR_EXCLUSIVE_OWNER), 0u);
        step();
        EXPECT_EQ(at(FM, MGR_EXCLUSIVE_OWNER), rb);
        EXPECT_EQ(at(rb, REQ_STATUS), 1u);
        EXPECT_EQ(kit::str(at(rb, REQ_DATA), 6), "second");
    }
}

TEST_F(FilesJobTest, MembersAndReadWindowsReadThroughTheOpenDescriptor) {
    add_file("disc0:/pack.arc", archive_file());
    const uint32_t arc = kit::call(0x12924, {FM, str("pack.arc"), 0xFFFF});
    step();
    const uint32_t ra = find(arc);
    ASSERT_EQ(at(ra, REQ_STATUS), 1u);
    const uint32_t fd = at(ra, REQ_FD);

    // A member: seek to its offset, read its size, unpack (plain: copied).
    io().seeks.clear();
    // The seeks were cleared just before, because loading the archive rewinds after its header.
    // The single seek to 20 is therefore the member's own.
    const uint32_t m = kit::call(0x12984, {FM, str("m.txt"), arc, 0xFFFF});
    EXPECT_EQ(states_over(m, 1), std::vector<uint32_t>{13});
    EXPECT_EQ(io().seeks, std::vector<uint64_t>{20});
    EXPECT_EQ(kit::str(at(find(m), REQ_DATA), 12), "member bytes");
    // The member carries the archive's descriptor number in its own record, so finishing the
    // member must not close it.
    EXPECT_EQ(at(find(m), REQ_FD), fd);
    EXPECT_EQ(io().fds.count(fd), 1u); // the archive's file stays open

    // A kind-2 request turned into read windows: at a position, then on
    // from where the last one stopped; the descriptor is never closed.
    add_file("disc0:/s.at3", text_bytes("0123456789abcdef"));
    const uint32_t s = kit::call(0x12B48, {FM, str("s.at3")});
    step();
    const uint32_t rs = find(s);
    ASSERT_EQ(at(rs, REQ_STATUS), 1u);
    const uint32_t buf = 0x09E00000;
    io().seeks.clear();
    // The arguments after the handle are buffer, size and position: 4 bytes from 10 in
    // "0123456789abcdef" are "abcd", which leaves the file at 14.
    EXPECT_EQ(kit::call(0x12BDC, {FM, s, buf, 4, 10}), s);
    step();
    EXPECT_EQ(kit::str(buf, 4), "abcd");
    // Position 0xFFFFFFFF reads on from the current place without a seek: 2 bytes from 14 are
    // "ef", and the list of seeks still holds just the 10.
    EXPECT_EQ(kit::call(0x12BDC, {FM, s, buf, 2, 0xFFFFFFFF}), s);
    step();
    EXPECT_EQ(kit::str(buf, 2), "ef");
    EXPECT_EQ(io().seeks, std::vector<uint64_t>{10});
    EXPECT_EQ(at(rs, REQ_STATUS), 1u);
    // The data pointer is the caller's buffer itself, not a block of the manager's.
    EXPECT_EQ(at(rs, REQ_DATA), buf);
    EXPECT_EQ(io().fds.count(at(rs, REQ_FD)), 1u);
    EXPECT_TRUE(live(ra));
}

TEST_F(FilesJobTest, SeekSequencesOfMembersAndReadWindows) {
    struct Row {
        const char* name;
        bool window;      // a read window of a kept-open file, else an archive member
        uint32_t position;
        uint32_t pending_polls;
        std::function<void()> inject;
        std::vector<uint32_t> states;
        std::string data;
    };
    // State 1 is a seek still pending, so the window at the current position skips it and starts
    // at 5; nothing was read before, hence the first 3 bytes of the file. A window whose read
    // cannot start returns straight to 0, where a plain load would pass through 6.
    const Row rows[] = {
        {"member", false, 0, 0, {}, {13}, "member bytes"},
        {"member, one poll pending each", false, 0, 1, {}, {1, 5, 13}, "member bytes"},
        {"member, seek polled as a bad descriptor", false, 0, 0, [] { io().poll_errors = {0x80020323u}; },
         {0, 13}, "member bytes"},
        {"window at 20", true, 20, 1, {}, {1, 5, 13}, "memb"},
        {"window at the current position", true, 0xFFFFFFFF, 1, {}, {5, 13}, "AC\x01"},
        {"window, read cannot start", true, 20, 0, [] { io().read_errors = {0x80020190}; }, {0, 13}, "memb"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kit::fill(FM, 16, 0);
        io() = Io{};
        add_file("disc0:/pack.arc", archive_file());
        const uint32_t arc = row.window ? kit::call(0x12B48, {FM, str("pack.arc")})
                                        : kit::call(0x12924, {FM, str("pack.arc"), 0xFFFF});
        // The archive or kept-open file is made ready before pending polls and errors are set, so
        // these fall on the member or window alone.
        step();
        ASSERT_EQ(at(find(arc), REQ_STATUS), 1u);
        io().pending_polls = row.pending_polls;
        if (row.inject) row.inject();
        const uint32_t buf = 0x09E00000;
        // Rows share this buffer and some expect the same "memb", so the bytes of an earlier row
        // are wiped first.
        kit::fill(buf, 16, 0);
        // A window keeps the handle of the file it was made from, while a member gets a request of
        // its own. The expected text also sets the window's size.
        const uint32_t h = row.window ? kit::call(0x12BDC, {FM, arc, buf, (uint32_t)row.data.size(), row.position})
                                      : kit::call(0x12984, {FM, str("m.txt"), arc, 0xFFFF});
        EXPECT_EQ(states_over(h, (int)row.states.size()), row.states);
        const uint32_t r = find(h);
        EXPECT_EQ(at(r, REQ_STATUS), 1u);
        EXPECT_EQ(kit::str(at(r, REQ_DATA), row.data.size()), row.data);
        EXPECT_EQ(io().fds.count(at(r, REQ_FD)), 1u); // the file read through stays open
    }
}

TEST_F(FilesJobTest, AChildWhoseSeekCannotStartFreesItsBufferAndRetries) {
    add_file("disc0:/pack.arc", archive_file());
    const uint32_t arc = kit::call(0x12924, {FM, str("pack.arc"), 0xFFFF});
    step();
    const uint32_t m = kit::call(0x12984, {FM, str("m.txt"), arc, 0xFFFF});
    // Counted after the member's request exists but before its read buffer does, so the same count
    // after the failed step means that the buffer alone came and went.
    const uint32_t blocks = live_blocks();
    io().seek_errors = {0x80020323};
    step();
    const uint32_t r = find(m);
    EXPECT_EQ(at(r, REQ_STATE), 0u);
    EXPECT_EQ(at(r, REQ_DATA), 0u);
    EXPECT_EQ(at(r, REQ_LAST_ERROR), 0x80020323u);
    EXPECT_EQ(live_blocks(), blocks); // the buffer it prepared is freed again
    // The one queued error is used up, so the retry from state 0 gets through.
    step();
    EXPECT_EQ(at(r, REQ_STATUS), 1u);
}

TEST_F(FilesJobTest, TheRestartJobClosesAndFreesOnlyWhatIsTheRequestsOwn) {
    struct Row {
        const char* name;
        uint32_t kind;
        bool parent, borrowed;
        bool closes, frees;
    };
    // Closing and freeing are decided separately. The file is closed unless the request has a
    // parent or is a window; the data is freed unless it is borrowed. The last row shows the
    // difference: a borrowed buffer is kept while the file is still closed.
    const Row rows[] = {
        {"plain", KIND_PLAIN, false, false, true, true},
        {"child", KIND_PLAIN, true, false, false, true},
        {"window", KIND_WINDOW, false, true, false, false},
        {"borrowed", KIND_ARCHIVE, false, true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The record is built by hand and given to the job directly, so it is not in the manager's
        // list and no step touches it.
        const uint32_t req = allocate(REQ_RECORD_SIZE, 0, 1);
        kit::fill(req, REQ_RECORD_SIZE, 0);
        const uint32_t data = allocate(16, 0, 1);
        set(req, REQ_KIND, row.kind);
        set(req, REQ_PARENT, row.parent ? 0x09C00000 : 0);
        set(req, REQ_DATA, data);
        set(req, REQ_DATA_BORROWED, row.borrowed);
        set(req, REQ_FD, 11);
        set(req, REQ_STATE, IO_RESTART);
        io().closed.clear();
        kit::call(0x11D1C, {FM, req});
        EXPECT_EQ(!io().closed.empty(), row.closes);
        EXPECT_EQ(!live(data), row.frees);
        EXPECT_EQ(at(req, REQ_DATA), row.frees ? 0u : data);
        // The descriptor number stays in the record even when the file was closed; of the two,
        // only the data pointer is cleared, and only when the block was freed.
        EXPECT_EQ(at(req, REQ_FD), 11u);
        EXPECT_EQ(at(req, REQ_STATE), 0u);
    }
}

TEST_F(FilesJobTest, JobsGiveBackTheRegistersTheyUse) {
    add_file("disc0:/f.bin", archive_file());
    kit::plant_str(FM + MGR_INSTALL_GAME_NAME, "G");
    add_file("ms0:/inst/G/F.BIN", archive_file());
    // An archive is used so that the header check and the rewind run as well, and the two modes
    // cover both the plain disc path and the upper-cased install path.
    for (uint32_t mode : {PATH_DISC, PATH_INSTALL}) {
        const uint32_t h = kit::call(0x125C8, {FM, str("f.bin"), 0xFFFF, KIND_ARCHIVE});
        const uint32_t r = find(h);
        set(r, REQ_MODE, mode);
        // Recognisable values are put in the saved registers before the snapshot, so a job that
        // uses them without restoring them makes the comparison fail.
        psp_cpu.gpr[PSP_S0] = 0x5050;
        psp_cpu.gpr[PSP_S1] = 0x5151;
        const kit::Preserved p = kit::preserved();
        // Runs the job on this one request without the per-frame step; with no polls pending it
        // goes from state 0 to 13 within the call.
        kit::call(0x118F0, {FM, r});
        EXPECT_TRUE(kit::preserved() == p) << mode;
        EXPECT_EQ(at(r, REQ_STATE), 13u) << mode;
        // Both modes use the same name, so the request is closed before the next round asks for it
        // again.
        kit::call(0x13044, {FM, h});
    }
}

} // namespace
