// Queries by handle, the blocking wait, read windows and the exclusive mark;
// the close job with its open counts, deferred closes and archive cascades;
// the directory presence checks and the static initialisation.
#include "manager_kit.h"
#include "guest/crt/exports.h"

#include <gtest/gtest.h>

#include <csetjmp>

#include <string>
#include <vector>

namespace {

using namespace files_kit;

struct FilesQueryTest : ::testing::Test {
    void SetUp() override { files_kit::setup(); }

    // A listed request of kind 0 opened by path, with its fields set.
    uint32_t request(const std::string& name, uint32_t status, uint32_t mode = 0, uint32_t last_error = 0) {
        kit::call(0x12964, {FM, str(name), 0xFFFF});
        const uint32_t r = find(name_hash(name));
        set(r, REQ_STATUS, status);
        set(r, REQ_STATE, status ? IO_IDLE : IO_READ_WAIT);
        set(r, REQ_MODE, mode);
        set(r, REQ_LAST_ERROR, last_error);
        set(r, REQ_DATA, 0x09A00000);
        set(r, REQ_DATA_BORROWED, 1);
        set(r, REQ_SIZE, 1234);
        return r;
    }
};

// ---- queries ------------------------------------------------------------------------------

struct QueryRow {
    const char* name;
    uint32_t address;
    uint32_t loading, ready, unlisted, failed_second_form; // the answers
};

static const QueryRow kQueries[] = {
    {"status", 0x130BC, 0, 1, 0, 0},
    {"status, missing ready", 0x130DC, 0, 1, 1, 0},
    {"status, missing -1", 0x13118, 0, 1, 0xFFFFFFFF, 0},
    {"status, missing flagged", 0x13154, 0, 1, 1, 0},
    {"size", 0x13184, 1234, 1234, 0, 1234},
    {"load result", 0x131A4, 0xFFFFFFFE, 0, 0xFFFFFFFF, 0x80010002},
    {"data", 0x13228, 0, 0x09A00000, 0, 0},
    {"listed", 0x13274, 1, 1, 0, 1},
};

TEST_F(FilesQueryTest, EachQueryAnswersForLoadingReadyMissingAndFailedRequests) {
    request("loading.bin", 0);
    request("ready.bin", 1);
    request("failed.bin", 0, PATH_SECOND, 0x80010002);
    for (const QueryRow& q : kQueries) {
        SCOPED_TRACE(q.name);
        psp_write8(FM + MGR_MISSING_FLAG, 0);
        EXPECT_EQ(kit::call(q.address, {FM, name_hash("loading.bin")}), q.loading);
        EXPECT_EQ(kit::call(q.address, {FM, name_hash("ready.bin")}), q.ready);
        EXPECT_EQ(kit::call(q.address, {FM, name_hash("failed.bin")}), q.failed_second_form);
        EXPECT_EQ(psp_read8(FM + MGR_MISSING_FLAG), 0u);
        EXPECT_EQ(kit::call(q.address, {FM, name_hash("nothing.bin")}), q.unlisted);
        EXPECT_EQ(psp_read8(FM + MGR_MISSING_FLAG), q.address == 0x13154 ? 1u : 0u);
    }
    // The busy code records an error that a later good read keeps
    // reporting, for the second path form only.
    const uint32_t r = request("later.bin", 1, PATH_SECOND, 0x80020329u);
    EXPECT_EQ(kit::call(0x131A4, {FM, name_hash("later.bin")}), 0x80020329u);
    set(r, REQ_MODE, PATH_DISC);
    EXPECT_EQ(kit::call(0x131A4, {FM, name_hash("later.bin")}), 0u);
}

TEST_F(FilesQueryTest, MemberHandlesByIndexStayInsideTheDirectory) {
    const uint32_t r = request("arc.bin", 1);
    const uint32_t dir = allocate(8 + 36, 0, 1);
    kit::plant8(dir, {'A', 'C', 3, 0});
    kit::plant32(dir + 4, {44, 0x111, 0, 0, 0x222, 0, 0, 0x333, 0, 0});
    set(r, REQ_DATA, dir);
    const uint32_t h = name_hash("arc.bin");
    const struct { int32_t index; uint32_t hash; } rows[] = {{0, 0x111}, {1, 0x222}, {2, 0x333}, {3, 0}, {100, 0}, {-1, 0}};
    for (const auto& row : rows) EXPECT_EQ(kit::call(0x132D4, {FM, h, (uint32_t)row.index}), row.hash) << row.index;
    EXPECT_EQ(kit::call(0x132D4, {FM, name_hash("none"), 0}), 0u);
}

TEST_F(FilesQueryTest, ReadWindowsRestartOnlyAReadyRequest) {
    const uint32_t r = request("stream.at3", 0);
    const uint32_t h = name_hash("stream.at3");
    const std::vector<uint8_t> before = kit::bytes(r, REQ_RECORD_SIZE);
    EXPECT_EQ(kit::call(0x12BDC, {FM, h, 0x09B00000, 4096, 0}), 0u);
    EXPECT_EQ(kit::bytes(r, REQ_RECORD_SIZE), before);
    EXPECT_EQ(kit::call(0x12BDC, {FM, name_hash("nope"), 0x09B00000, 4096, 0}), 0u);

    set(r, REQ_STATUS, 1);
    set(r, REQ_DATA_BORROWED, 0);
    EXPECT_EQ(kit::call(0x12BDC, {FM, h, 0x09B00000, 4096, 0xFFFFFFFF}), h);
    EXPECT_EQ(at(r, REQ_DATA), 0x09B00000u);
    EXPECT_EQ(at(r, REQ_DATA_BORROWED), 1u);
    EXPECT_EQ(at(r, REQ_SIZE), 4096u);
    EXPECT_EQ(at(r, REQ_OFFSET), 0xFFFFFFFFu);
    EXPECT_EQ(at(r, REQ_KIND), 3u);
    EXPECT_EQ(at(r, REQ_STATUS), 0u);
    EXPECT_EQ(at(r, REQ_STATE), 0u);

    kit::call(0x13074, {FM, h});
    EXPECT_EQ(at(r, REQ_EXCLUSIVE), 1u);
    kit::call(0x13074, {FM, name_hash("nope")}); // nothing to mark
}

TEST_F(FilesQueryTest, TheWaitStepsOncePerVblankUntilReadyOrGone) {
    add_file("disc0:/slow.bin", text_bytes("slowly"));
    io().pending_polls = 2;
    const uint32_t h = kit::call(0x12964, {FM, str("slow.bin"), 0xFFFF});
    kit::call(0x12FEC, {FM, h});
    const uint32_t r = find(h);
    EXPECT_EQ(at(r, REQ_STATUS), 1u);
    // Two polls pending for the open, two for the read, then the step that
    // finishes it: one vertical blank after each step.
    EXPECT_EQ(io().vblanks, 5u);
    EXPECT_EQ(kit::str(at(r, REQ_DATA), 6), "slowly");

    // A request that is destroyed while the wait runs ends the wait.
    io().vblanks = 0;
    const uint32_t g = kit::call(0x12964, {FM, str("gone.bin"), 0xFFFF});
    io().on_vblank = [g] {
        if (io().vblanks == 2) kit::call(0x13044, {FM, g});
    };
    const kit::Preserved p = kit::preserved();
    kit::call(0x12FEC, {FM, g});
    EXPECT_EQ(io().vblanks, 2u);
    EXPECT_EQ(find(g), 0u);
    EXPECT_TRUE(kit::preserved() == p);
}

// ---- close --------------------------------------------------------------------------------

TEST_F(FilesQueryTest, CloseLowersTheOpenCountFirstThenDestroys) {
    const uint32_t blocks = live_blocks();
    for (int i = 0; i < 3; ++i) kit::call(0x12964, {FM, str("thrice.bin"), 0xFFFF});
    const uint32_t h = name_hash("thrice.bin");
    const uint32_t r = find(h);
    const uint32_t name = at(r, REQ_NAME);
    const uint32_t data = allocate(32, 0, 1);
    set(r, REQ_DATA, data);
    set(r, REQ_STATUS, 1);
    kit::call(0x13044, {FM, h});
    kit::call(0x13044, {FM, h});
    EXPECT_EQ(find(h), r);
    EXPECT_EQ(at(r, REQ_OPEN_COUNT), 0u);
    EXPECT_EQ(at(r, REQ_STATUS), 1u);
    io().closed.clear();
    kit::call(0x13044, {FM, h});
    EXPECT_EQ(find(h), 0u);
    EXPECT_FALSE(live(r));
    EXPECT_FALSE(live(name));
    EXPECT_FALSE(live(data));
    EXPECT_TRUE(io().closed.empty()); // a plain load closed its file after the read
    EXPECT_EQ(live_blocks(), blocks);
    kit::call(0x13044, {FM, h}); // no longer listed: nothing
}

struct CloseRow {
    const char* name;
    uint32_t kind;
    bool parent;
    bool borrowed;
    uint32_t close_answer;  // the firmware close's result
    bool firmware_close;    // a close of the descriptor is made
    bool destroyed;
};

static const CloseRow kCloseRows[] = {
    {"plain load", KIND_PLAIN, false, false, 0, false, true},
    {"archive", KIND_ARCHIVE, false, false, 0, true, true},
    {"archive, close fails", KIND_ARCHIVE, false, false, 0x80020329, true, true},
    {"child archive", KIND_ARCHIVE, true, false, 0, false, true},
    {"keep open", KIND_KEEP_OPEN, false, false, 0, true, true},
    {"keep open, close fails", KIND_KEEP_OPEN, false, false, 0x80020329, true, false},
    {"window, close fails", KIND_WINDOW, false, true, 0x80020329, true, false},
    {"borrowed plain", KIND_PLAIN, false, true, 0, false, true},
};

TEST_F(FilesQueryTest, CloseByKindWithDeferredClosesAndTheExclusiveSlot) {
    for (const CloseRow& c : kCloseRows) {
        SCOPED_TRACE(c.name);
        kit::fill(FM, 16, 0);
        const uint32_t h = kit::call(0x125C8, {FM, str("file.bin"), 0xFFFF, c.kind});
        const uint32_t r = find(h);
        const uint32_t data = allocate(16, 0, 1);
        set(r, REQ_DATA, data);
        set(r, REQ_DATA_BORROWED, c.borrowed ? 1 : 0);
        set(r, REQ_FD, 9);
        set(r, REQ_PARENT, c.parent ? 0x09C00000 : 0);
        set(r, REQ_STATUS, 1);
        set(FM, MGR_EXCLUSIVE_OWNER, r);
        io().fds[9] = Desc{};
        io().closed.clear();
        if (c.close_answer) io().close_errors.push_back(c.close_answer);
        kit::call(0x13044, {FM, h});
        EXPECT_EQ(at(FM, MGR_EXCLUSIVE_OWNER), 0u);
        EXPECT_TRUE(io().close_errors.empty() || !c.firmware_close);
        EXPECT_EQ(c.firmware_close && c.close_answer == 0, !io().closed.empty());
        EXPECT_EQ(find(h) == 0, c.destroyed);
        if (c.destroyed) {
            EXPECT_FALSE(live(r));
            EXPECT_EQ(live(data), c.borrowed || c.kind == 2u);
        } else {
            EXPECT_EQ(at(r, REQ_STATE), 12u);
            EXPECT_TRUE(live(r));
            EXPECT_TRUE(live(at(r, REQ_NAME)));
        }
        io().close_errors.clear();
    }
}

// A plain load closed part-way: the descriptor its open stored is released
// exactly once, by whichever of the read job, the restart and the close
// comes first, and a number that is no longer this request's own (never
// opened, already closed, or -1) is never closed.
struct MidLoadRow {
    const char* name;
    uint32_t pending_polls; // "running" answers after each operation
    bool read_fails;        // the read start answers an error
    int fail_after;         // allocations that still succeed (-1 = all)
    uint32_t mode;
    int steps;
    uint32_t state;         // where the request is when it is closed
    bool opened;            // a descriptor was handed out
    bool close_job_closes;  // the close itself releases it
};

static const MidLoadRow kMidLoadRows[] = {
    {"before the open job", 0, false, -1, PATH_DISC, 0, IO_START, false, false},
    {"open pending", 1, false, -1, PATH_DISC, 1, IO_OPEN_WAIT, true, true},
    {"read pending", 1, false, -1, PATH_DISC, 2, IO_READ_WAIT, true, true},
    {"read finished", 0, false, -1, PATH_DISC, 1, IO_IDLE, true, false},
    {"read start failed", 0, true, -1, PATH_DISC, 1, IO_RESTART, true, true},
    {"restarted after a failed read", 0, true, -1, PATH_DISC, 2, IO_START, true, false},
    {"no block for the data after the read", 0, false, 1, PATH_DISC, 1, IO_IDLE, true, false},
    {"failed second form, message shown", 0, true, -1, PATH_SECOND, 2, IO_ERROR_SECOND, true, true},
};

TEST_F(FilesQueryTest, APlainLoadClosedMidLoadReleasesItsOwnDescriptorOnce) {
    for (const MidLoadRow& c : kMidLoadRows) {
        SCOPED_TRACE(c.name);
        io() = Io{};
        heap().fail_after = -1;
        const uint32_t blocks = live_blocks();
        add_file(c.mode == PATH_SECOND ? "ms0:/second/file.bin" : "disc0:/file.bin", text_bytes("file bytes"));
        io().pending_polls = c.pending_polls;
        if (c.read_fails) io().read_errors.push_back(0x80010005);
        const uint32_t h = kit::call(0x12964, {FM, str("file.bin"), 0xFFFF});
        const uint32_t r = find(h);
        set(r, REQ_MODE, c.mode);
        heap().fail_after = c.fail_after;
        step(c.steps);
        ASSERT_EQ(at(r, REQ_STATE), c.state);
        const size_t closed_before = io().closed.size();
        kit::call(0x13044, {FM, h});
        EXPECT_EQ(find(h), 0u);
        EXPECT_EQ(io().closed.size() - closed_before, c.close_job_closes ? 1u : 0u);
        EXPECT_TRUE(io().fds.empty()); // nothing left open
        EXPECT_EQ(io().closed, c.opened ? std::vector<uint32_t>{3} : std::vector<uint32_t>{});
        EXPECT_EQ(live_blocks(), blocks);
    }
}

// A second-form load whose read fails is given up after its message: the
// give-up closes the request, and with it the file the failed read left open.
TEST_F(FilesQueryTest, AFailedLoadGivenUpAfterItsMessageReleasesItsDescriptor) {
    add_file("ms0:/second/file.bin", text_bytes("file bytes"));
    io().read_errors.push_back(0x80010005);
    const uint32_t h = kit::call(0x12964, {FM, str("file.bin"), 0xFFFF});
    set(find(h), REQ_MODE, PATH_SECOND);
    step(3);
    EXPECT_EQ(find(h), 0u);
    EXPECT_EQ(psp_read8(FM + MGR_ALT_ERROR_FLAG), 1u);
    EXPECT_EQ(io().closed, std::vector<uint32_t>{3});
    EXPECT_TRUE(io().fds.empty());
}

// An archive request whose data is a directory of `hashes`.
uint32_t archive_with(const std::string& name, const std::vector<uint32_t>& hashes, int16_t count) {
    const uint32_t h = kit::call(0x12924, {FM, str(name), 0xFFFF});
    const uint32_t r = find(h);
    const uint32_t dir = allocate(8 + 12 * (uint32_t)hashes.size(), 0, 1);
    kit::plant8(dir, {'A', 'C'});
    kit::plant16(dir + 2, {(uint16_t)count});
    for (size_t i = 0; i < hashes.size(); ++i) kit::plant32(dir + 8 + 12 * (uint32_t)i, {hashes[i], 0, 0});
    set(r, REQ_DATA, dir);
    set(r, REQ_STATUS, 1);
    set(r, REQ_FD, 5);
    return r;
}

TEST_F(FilesQueryTest, ClosingAnArchiveClosesTheMembersItsDirectoryLists) {
    struct Row {
        const char* name;
        int16_t count;
        std::vector<uint32_t> hashes;
        std::vector<bool> closed; // per member "a".."e"
    };
    const uint32_t a = name_hash("a"), b = name_hash("b"), c = name_hash("c"), d = name_hash("d");
    const Row rows[] = {
        {"all listed", 2, {a, b}, {true, true, false, false}},
        {"a zero hash ends the list", 5, {a, b, 0, c, d}, {true, true, false, false}},
        {"negative count", -1, {a, b}, {false, false, false, false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kit::fill(FM, 16, 0);
        const uint32_t arc = archive_with("pack.arc", row.hashes, row.count);
        std::vector<uint32_t> members;
        for (const char* n : {"a", "b", "c", "d"}) {
            kit::call(0x12964, {FM, str(n), 0xFFFF});
            members.push_back(find(name_hash(n)));
        }
        set(members[1], REQ_OPEN_COUNT, 3); // closed whatever its count
        kit::call(0x13044, {FM, name_hash("pack.arc")});
        EXPECT_EQ(find(name_hash("pack.arc")), 0u);
        EXPECT_FALSE(live(arc));
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(!live(members[i]), row.closed[i]) << i;
    }
}

TEST_F(FilesQueryTest, AnArchiveThatListsItselfOrItsListerIsClosedOnce) {
    // "x" lists itself and "y"; "y" lists "x".
    const uint32_t x = name_hash("x.arc"), y = name_hash("y.arc");
    const uint32_t rx = archive_with("x.arc", {x, y}, 2);
    const uint32_t ry = archive_with("y.arc", {x}, 1);
    kit::call(0x13044, {FM, x});
    EXPECT_FALSE(live(rx));
    EXPECT_FALSE(live(ry));
    EXPECT_EQ(request_count(), 0u);
    EXPECT_EQ(fm_refusals(FM_REFUSE_CLOSE_CYCLE), 2u);
}

// A thread that ends inside a nested close (its host frames left by longjmp,
// as a thread's exit leaves them) leaves no close under way behind: closing
// the outer archive again closes the member the cut close had reached.
TEST_F(FilesQueryTest, ACloseCutShortByAThreadsEndLeavesNoGuardBehind) {
    const uint32_t x = name_hash("x.arc"), y = name_hash("y.arc");
    const uint32_t rx = archive_with("x.arc", {x, y}, 2);
    const uint32_t ry = archive_with("y.arc", {x}, 1);
    static jmp_buf exit_point;
    io().on_close = [] { longjmp(exit_point, 1); };
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    if (setjmp(exit_point) == 0) kit::call(0x13044, {FM, x});
    psp_cpu.frame = nullptr;
    psp_cpu.unwind = 0;
    psp_cpu.gpr[PSP_SP] = sp;
    EXPECT_TRUE(live(rx));
    EXPECT_TRUE(live(ry));
    io().on_close = {};
    kit::call(0x13044, {FM, x});
    EXPECT_FALSE(live(rx));
    EXPECT_FALSE(live(ry));
    EXPECT_EQ(request_count(), 0u);
}

// ---- directory checks and static initialisation ----------------------------------------

TEST_F(FilesQueryTest, DirectoryChecksTryTwiceOrSixteenTimes) {
    struct Row {
        const char* name;
        uint32_t address;
        const char* first;
        const char* second;
        const char* path;       // what the check opens
        int appears_after;      // failed tries before the directory exists; -1 never
        uint32_t result, dopens;
    };
    const Row rows[] = {
        {"exists", 0x12C54, "SAVE", "", "ms0:/second/SAVE", 0, 1, 1},
        {"missing", 0x12C54, "SAVE", "", "ms0:/second/SAVE", -1, 0, 2},
        {"missing, empty name", 0x12C54, "", "", "ms0:/second/", -1, 0, 16},
        {"appears at the second try", 0x12C54, "SAVE", "", "ms0:/second/SAVE", 1, 1, 2},
        {"two names", 0x1334C, "GAME", "DATA", "ms0:/GAME/DATA", -1, 0, 16},
        {"two names, appears late", 0x1334C, "GAME", "DATA", "ms0:/GAME/DATA", 9, 1, 10},
    };
    kit::Fake& dopen = kit::fake_nid(kNidDopen);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dopen.calls.clear();
        io().dcloses = 0;
        const int appears = row.appears_after;
        const std::string want = row.path;
        dopen.action = [appears, want, &dopen] {
            EXPECT_EQ(kit::str(psp_cpu.gpr[PSP_A0]), want);
            const bool there = appears >= 0 && (int)dopen.calls.size() > appears;
            psp_cpu.gpr[PSP_V0] = there ? 4 : kNotFound;
        };
        const kit::Preserved p = kit::preserved();
        EXPECT_EQ(kit::call(row.address, {FM, str(row.first), str(row.second)}), row.result);
        EXPECT_TRUE(kit::preserved() == p);
        EXPECT_EQ(dopen.calls.size(), row.dopens);
        EXPECT_EQ(io().dcloses, row.result);
    }
    // A name too long for the path buffer: the cut path is tried.
    const std::string longname(300, 'n');
    dopen.action = [] {
        EXPECT_EQ(kit::str(psp_cpu.gpr[PSP_A0]).size(), 255u);
        psp_cpu.gpr[PSP_V0] = 4;
    };
    EXPECT_EQ(kit::call(0x12C54, {FM, str(longname)}), 1u);
}

TEST_F(FilesQueryTest, StaticInitConstructsTheManagerAndRegistersItsDestructor) {
    kit::Fake& ctor = kit::fake(0x10758);
    kit::Fake& reg = kit::fake(crt::REGISTER_STATIC_DTOR);
    kit::call_log().clear();
    kit::call(0x133C8);
    EXPECT_EQ(kit::call_log(), (std::vector<uint32_t>{0x10758, 0xBF21C}));
    EXPECT_EQ(ctor.calls[0].args[0], FM);
    EXPECT_EQ(reg.calls[0].args[0], 0xF3454u);
}

} // namespace
