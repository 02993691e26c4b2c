// The read steps: buffer preparation, the job of state 5 and the IO error
// handler, and scripted firmware reads driving the file manager's step.
#include "manager_kit.h"
#include "zlib_encode.h"

#include "guest/files/cache/inflate_fixture.h"
#include "guest/ui/dialogs/exports.h"

#include <memory>
#include <zlib.h>

namespace {

using namespace files_kit;

std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = (uint8_t)(seed + i * 7);
    return v;
}

// ---- buffer preparation ------------------------------------------------------------------

struct PrepCase {
    const char* what;
    uint32_t kind, parent, mode, in_place, first;
    int file_size;        // -1: no such file
    uint32_t header_load; // kind 1 full pass: the header block's load size (0 = no block)
    uint32_t v0, size;    // expected
    uint32_t arena;       // expected arena of the new block (0 = no block)
    bool freed_header;
};
void PrintTo(const PrepCase& c, std::ostream* os) { *os << c.what; }

class BufferPreparation : public ::testing::TestWithParam<PrepCase> {};

TEST_P(BufferPreparation, SizesAndAllocatesByTheRequestsForm) {
    const PrepCase& c = GetParam();
    setup();
    if (c.file_size >= 0) add_file("disc0:/a.bin", pattern((size_t)c.file_size, 1));
    const int32_t fd = open_fd("disc0:/a.bin");
    uint32_t header = 0;
    if (c.header_load) {
        header = allocate(8, 64, 1);
        kit::plant8(header, {'A', 'C', 2, 0});
        kit::plant32(header + 4, {c.header_load});
    }
    const uint32_t q = add_request({.name = "a.bin", .parent = c.parent, .fd = fd, .data = header,
                                    .in_place = c.in_place, .mode = c.mode, .size = 77, .kind = c.kind});
    kit::call_log().clear();
    const kit::Preserved saved = kit::preserved();
    EXPECT_EQ(kit::call(0x10AF0, {FM, q, c.first}), c.v0);
    EXPECT_TRUE(kit::preserved() == saved);
    EXPECT_EQ(at(q, REQ_SIZE), c.size);
    const uint32_t block = at(q, REQ_DATA);
    if (c.arena) {
        ASSERT_NE(block, header);
        ASSERT_TRUE(live(block));
        EXPECT_EQ(arena_of(block), c.arena);
        EXPECT_EQ(heap().live.at(block).size, c.size);
        EXPECT_EQ(heap().live.at(block).align, 64u);
    } else {
        EXPECT_EQ(block, header);
    }
    EXPECT_EQ(header && was_freed(header), c.freed_header);
    // Only a plain load without a parent asks the firmware for a size.
    const bool asked = calls_to(kNidGetstat) + calls_to(kNidLseek) != 0;
    EXPECT_EQ(asked, c.kind == 0u && c.parent == 0);
    EXPECT_EQ(io().fds[fd].pos, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BufferPreparation,
    ::testing::Values(
        PrepCase{"disc path, staging block", KIND_PLAIN, 0, PATH_DISC, 0, 1, 300, 0, 1, 300, 1, false},
        PrepCase{"disc path, in place", KIND_PLAIN, 0, PATH_DISC, 1, 1, 300, 0, 1, 300, 5, false},
        PrepCase{"disc path, no file", KIND_PLAIN, 0, PATH_DISC, 0, 1, -1, 0, 0, 77, 0, false},
        PrepCase{"install path, end seek", KIND_PLAIN, 0, PATH_INSTALL, 0, 1, 500, 0, 1, 500, 1, false},
        PrepCase{"second path, empty file", KIND_PLAIN, 0, PATH_SECOND, 0, 1, 0, 0, 0, 0, 0, false},
        PrepCase{"archive header pass", KIND_ARCHIVE, 0, PATH_DISC, 0, 1, 300, 0, 1, 8, 1, false},
        PrepCase{"archive full pass", KIND_ARCHIVE, 0, PATH_DISC, 1, 0, 300, 1234, 1, 1234, 5, true},
        PrepCase{"child keeps its size", KIND_PLAIN, 0x08500000, PATH_DISC, 0, 1, 300, 0, 1, 77, 1, false},
        PrepCase{"window keeps its size", KIND_WINDOW, 0, PATH_DISC, 0, 1, 300, 0, 1, 77, 1, false}));

TEST(BufferPreparationGuard, FailedAllocationIsNoBuffer) {
    setup();
    add_file("disc0:/a.bin", pattern(300, 1));
    heap().fails = [](uint32_t size) { return size == 300; };
    const uint32_t q = add_request({.name = "a.bin"});
    EXPECT_EQ(kit::call(0x10AF0, {FM, q, 1}), 0u);
    EXPECT_EQ(at(q, REQ_DATA), 0u);
    EXPECT_EQ(fm_refusals(FM_REFUSE_NO_BUFFER), 1u);
}

// ---- state 5 -----------------------------------------------------------------------------------

struct ReadCase {
    const char* what;
    uint32_t kind, parent;
    uint32_t pending;   // polls answering 1
    int64_t result;     // the finished poll's result (INT64_MIN: the bytes read)
    bool bad_fd;        // the descriptor is not open (a failed re-open)
    uint32_t state, status, busy, last_error; // state: 5 read poll, 6 restart, 13 idle
    bool closed;        // the job closed the descriptor
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.what; }

class ReadWait : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadWait, PollDecidesBetweenWaitingFailingAndFinishing) {
    const ReadCase& c = GetParam();
    setup();
    const std::vector<uint8_t> bytes = pattern(100, 3);
    add_file("disc0:/a.bin", bytes);
    const int32_t fd = open_fd("disc0:/a.bin");
    const uint32_t block = allocate(100, 64, 1);
    const uint32_t q = add_request({.parent = c.parent, .fd = fd, .data = block, .size = 100, .state = IO_READ_WAIT,
                                    .kind = c.kind});
    EXPECT_EQ(kit::call(0x10DDC, {FM, q}), 0u);
    io().pending[fd] = c.pending;
    if (c.result != INT64_MIN) io().poll_result[fd] = c.result;
    if (c.bad_fd) io().fds.erase(fd);
    const kit::Preserved saved = kit::preserved();
    kit::call(0x111A4, {FM, q});
    EXPECT_TRUE(kit::preserved() == saved);
    EXPECT_EQ(at(q, REQ_STATE), c.state);
    EXPECT_EQ(at(q, REQ_STATUS), c.status);
    EXPECT_EQ(at(FM, MGR_BUSY), c.busy);
    EXPECT_EQ(at(q, REQ_LAST_ERROR), c.last_error);
    EXPECT_EQ(!c.bad_fd && !fd_open(fd), c.closed);
    if (c.status == 1) {
        // The unpacking step ran: the data moved into the request's arena.
        const uint32_t data = at(q, REQ_DATA);
        EXPECT_EQ(arena_of(data), 5u);
        EXPECT_EQ(kit::bytes(data, 100), bytes);
        EXPECT_TRUE(was_freed(block));
    } else {
        EXPECT_EQ(at(q, REQ_DATA), block);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadWait,
    ::testing::Values(
        ReadCase{"pending", KIND_PLAIN, 0, 1, INT64_MIN, false, 5u, 0, 1, 0, false},
        ReadCase{"plain load done", KIND_PLAIN, 0, 0, INT64_MIN, false, 13u, 1, 0, 0, true},
        ReadCase{"archive stays open", KIND_ARCHIVE, 0, 0, INT64_MIN, false, 13u, 1, 0, 0, false},
        ReadCase{"child leaves its parent's file", KIND_PLAIN, 0x08500000, 0, INT64_MIN, false, 13u, 1, 0, 0,
                 false},
        ReadCase{"result at the floor", KIND_PLAIN, 0, 0, 0, false, 13u, 1, 0, 0, true},
        ReadCase{"result below the floor", KIND_PLAIN, 0, 0, -5, false, 6u, 0, 0, 0xFFFFFFFB, false},
        ReadCase{"bad descriptor", KIND_PLAIN, 0, 0, INT64_MIN, true, 6u, 0, 0, 0x80020323u, false}));

// ---- IO error handler -------------------------------------------------------------------------

struct ErrorCase {
    const char* what;
    std::vector<uint32_t> modes; // the request, then its parent, grandparent...
    uint32_t code;
    std::vector<uint32_t> modes_after;
    uint32_t saved_state, state; // expected (the request was in state 6, saved_state 99)
    uint32_t alt_flag, aborts;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.what; }

class ErrorHandler : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorHandler, RecordsTheCodeAndPicksTheRecovery) {
    const ErrorCase& c = GetParam();
    setup();
    uint32_t parent = 0;
    std::vector<uint32_t> chain(c.modes.size());
    for (size_t i = c.modes.size(); i-- > 0;) {
        chain[i] = add_request({.parent = parent, .mode = c.modes[i], .state = IO_RESTART, .saved_state = 99});
        parent = chain[i];
    }
    const uint32_t q = chain[0];
    kit::plant32(FM + MGR_EXCLUSIVE_OWNER, {q});
    kit::call_log().clear();
    // Every byte as planted; the margins patterned.
    const kit::Untouched manager(FM, MGR_RECORD_SIZE, {{0, MGR_RECORD_SIZE}});
    std::vector<std::unique_ptr<kit::Untouched>> requests;
    for (uint32_t r : chain) requests.push_back(std::make_unique<kit::Untouched>(r, REQ_RECORD_SIZE,
                                                                                 kit::Fields{{0, REQ_RECORD_SIZE}}));
    const kit::Preserved saved = kit::preserved();
    kit::call(0x10CB0, {FM, q, c.code});
    EXPECT_TRUE(kit::preserved() == saved);
    EXPECT_TRUE(manager.only({{MGR_EXCLUSIVE_OWNER, 4}, {MGR_ALT_ERROR_FLAG, 1}}));
    EXPECT_TRUE(requests[0]->only({{REQ_MODE, 4}, {REQ_STATE, 4}, {REQ_SAVED_STATE, 4}, {REQ_LAST_ERROR, 4}}));
    for (size_t i = 1; i < chain.size(); ++i) EXPECT_TRUE(requests[i]->only({{REQ_MODE, 4}})) << i;
    EXPECT_EQ(at(q, REQ_LAST_ERROR), c.code);
    EXPECT_EQ(at(FM, MGR_EXCLUSIVE_OWNER), 0u);
    for (size_t i = 0; i < chain.size(); ++i) EXPECT_EQ(at(chain[i], REQ_MODE), c.modes_after[i]) << i;
    EXPECT_EQ(at(q, REQ_SAVED_STATE), c.saved_state);
    EXPECT_EQ(at(q, REQ_STATE), c.state);
    EXPECT_EQ(psp_read8(FM + MGR_ALT_ERROR_FLAG), c.alt_flag);
    EXPECT_EQ(calls_to(ui_dialogs::MSG_DIALOG_ABORT), c.aborts);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorHandler,
    ::testing::Values(
        ErrorCase{"busy code only records", {1}, 0x80020329u, {1}, 99, 6u, 0, 0},
        ErrorCase{"install file itself", {1, 0}, 0x80010002, {3, 0}, 6u, 7u, 0, 1},
        ErrorCase{"install grandparent", {0, 0, 1}, 0x80010002, {0, 0, 3}, 6u, 10u, 0, 1},
        ErrorCase{"second path form", {2}, 0x80010002, {2}, 13u, 7u, 1, 1},
        ErrorCase{"nearest wins", {0, 2, 1}, 0x80010002, {0, 2, 1}, 13u, 7u, 1, 1},
        ErrorCase{"disc only: plain retry", {0, 3, 0}, 0x80010002, {0, 3, 0}, 99, 6u, 0, 0}));

TEST(ErrorHandlerGuard, ParentLoopEndsTheWalk) {
    setup();
    const uint32_t a = add_request({.state = IO_RESTART});
    const uint32_t b = add_request({.parent = a, .state = IO_RESTART});
    kit::plant32(a + REQ_PARENT, {b});
    kit::call(0x10CB0, {FM, a, 0x80010002});
    EXPECT_EQ(at(a, REQ_STATE), 6u);
    EXPECT_EQ(fm_refusals(FM_REFUSE_PARENT_LOOP), 1u);
}

// ---- scripted reads through the step ----------------------------------------------------------

// Three plain loads whose reads were started: the first lost its descriptor
// (a failed re-open), the second's read stays pending for two polls, the
// third's is done at once. The lost descriptor is an error, not a wait, so
// it holds back nobody; the pending read holds back the third until it ends.
TEST(ScriptedReads, PendingPollsAndALostDescriptorDriveTheStep) {
    setup();
    kit::fake(0x11D1C); // the restart job: it would open the first file anew
    std::vector<uint32_t> q;
    std::vector<int32_t> fds;
    for (int i = 0; i < 3; ++i) {
        const std::string path = "disc0:/f" + std::to_string(i);
        add_file(path, pattern(40 + i, (uint8_t)i));
        fds.push_back(open_fd(path));
        q.push_back(add_request({.name = "f" + std::to_string(i), .fd = fds[i], .data = allocate(40 + i, 64, 1),
                                 .size = 40u + i, .state = IO_READ_WAIT}));
        kit::call(0x10DDC, {FM, q[i]});
    }
    io().fds.erase(fds[0]);
    io().pending[fds[1]] = 2;
    struct Frame {
        uint32_t state0, state1, state2, busy;
    };
    const Frame want[] = {
        {6u, 5u, 5u, 1},
        {6u, 5u, 5u, 1},
        {6u, 13u, 13u, 0},
    };
    for (const Frame& f : want) {
        step();
        EXPECT_EQ(at(q[0], REQ_STATE), f.state0);
        EXPECT_EQ(at(q[1], REQ_STATE), f.state1);
        EXPECT_EQ(at(q[2], REQ_STATE), f.state2);
        EXPECT_EQ(at(FM, MGR_BUSY), f.busy);
    }
    EXPECT_EQ(at(q[0], REQ_LAST_ERROR), 0x80020323u);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(at(q[i], REQ_STATUS), 1u);
        EXPECT_EQ(kit::bytes(at(q[i], REQ_DATA), 40 + i), pattern(40 + i, (uint8_t)i));
        EXPECT_FALSE(fd_open(fds[i]));
    }
}

// Two plain loads opened by name, the first a zlib-packed file: the open's
// poll waits one frame and the read's two, and the second load, behind the
// first in the list, is not served before the first one's wait ends; once
// nothing waits it goes from open to data within one step.
TEST(ScriptedReads, OpenReadAndUnpackFrameByFrame) {
    setup();
    std::vector<uint8_t> text(3000);
    for (size_t i = 0; i < text.size(); ++i) text[i] = (uint8_t)("rhythm and time "[i % 16]);
    std::vector<uint8_t> packed = {'Z', 'C', 1, 0x94, 0, 0, 0, 0};
    const uint32_t n = (uint32_t)text.size();
    std::memcpy(packed.data() + 4, &n, 4);
    const std::vector<uint8_t> z = zlib_encode::compress(text, 9, 15);
    packed.insert(packed.end(), z.begin(), z.end());
    add_file("disc0:/song.bin", packed);
    add_file("disc0:/b.bin", pattern(64, 5));
    {
        const GuestTable t = guest_files_cache_table();
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
        inflate_fixture::plant_tables();
    }
    heap().stack = {6};
    const uint32_t a = kit::call(0x12434, {FM, name_hash("song.bin"), 0xFFFFFFFF, KIND_PLAIN, 0,
                                           str("song.bin"), PATH_DISC, 0xFFFF});
    const uint32_t b = kit::call(0x12434, {FM, name_hash("b.bin"), 0xFFFFFFFF, KIND_PLAIN, 0,
                                           str("b.bin"), PATH_DISC, 0xFFFF});
    kit::plant32(a + REQ_STATE, {IO_START});
    kit::plant32(b + REQ_STATE, {IO_START});
    io().pending_per_op[io().next_fd] = {1, 2}; // the first descriptor: its open, then its read
    struct Frame {
        uint32_t state_a, status_a, state_b, status_b, busy;
    };
    const Frame want[] = {
        {2u, 0, 0u, 0, 1},
        {5u, 0, 0u, 0, 1},
        {5u, 0, 0u, 0, 1},
        {IO_IDLE, 1, IO_IDLE, 1, 0},
    };
    int frame = 0;
    for (const Frame& f : want) {
        SCOPED_TRACE(frame++);
        step();
        EXPECT_EQ(at(a, REQ_STATE), f.state_a);
        EXPECT_EQ(at(a, REQ_STATUS), f.status_a);
        EXPECT_EQ(at(b, REQ_STATE), f.state_b);
        EXPECT_EQ(at(b, REQ_STATUS), f.status_b);
        EXPECT_EQ(at(FM, MGR_BUSY), f.busy);
    }
    EXPECT_EQ(at(a, REQ_SIZE), n);
    EXPECT_EQ(kit::bytes(at(a, REQ_DATA), n), text);
    EXPECT_EQ(arena_of(at(a, REQ_DATA)), 6u);
    EXPECT_EQ(kit::bytes(at(b, REQ_DATA), 64), pattern(64, 5));
    EXPECT_FALSE(fd_open((int32_t)at(a, REQ_FD)));
    EXPECT_FALSE(fd_open((int32_t)at(b, REQ_FD)));
    // Only the two data blocks, the records and their names are left.
    EXPECT_EQ(heap().live.size(), 6u);
}

} // namespace
