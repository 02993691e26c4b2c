// The request interface's opens: every open form by path (kind, path mode,
// in-place reading, sharing of a listed request), and the member opens of
// an archive, resolved from the archive's bytes in memory or left to the
// jobs that read through the archive's descriptor. The file manager's own
// request creation, the list helpers, the name hash and the run-time
// library are the real ones; the heap is a tracking fake.
#include "manager_kit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace files_kit;

constexpr uint32_t kInstallNode = 0x002A0000;
constexpr uint32_t kMethodDispatch = 0x10E00;

void list_install_entry(const std::string& name) {
    kit::fill(kInstallNode, INSTALL_RECORD_SIZE, 0);
    psp_write32(kInstallNode + INSTALL_NAME_HASH, name_hash(name));
    kit::plant32(FM + MGR_INSTALL_ENTRIES, {kInstallNode, kInstallNode, 0, 1});
}

void clear_requests() { kit::fill(FM + MGR_REQUESTS, 16, 0); }

struct FilesOpenTest : ::testing::Test {
    void SetUp() override { files_kit::setup(); }
};

// ---- opens by path --------------------------------------------------------------------

struct PathForm {
    const char* name;
    uint32_t address;
    uint32_t kind_arg;   // a3 where the form takes it
    uint32_t kind;       // the created request's kind
    bool install_mode;   // mode 1 for a listed install file, else the fixed mode below
    uint32_t fixed_mode;
    uint32_t in_place;
    bool shares;         // a second open reuses the listed request
    bool manager_arena;  // the record lands in the file manager's arena, not a2's
};

static const PathForm kPathForms[] = {
    {"reference", 0x125C8, 3, 3, true, 0, 0, true, false},
    {"plain", 0x12964, 9, 0, true, 0, 0, true, false},
    {"archive", 0x12924, 9, 1, true, 0, 0, true, false},
    {"in place", 0x129A4, 2, 2, true, 0, 1, true, false},
    {"in place plain", 0x12AE4, 9, 0, true, 0, 1, true, false},
    {"in place archive", 0x12AA4, 9, 1, true, 0, 1, true, false},
    {"second form", 0x12CF8, 3, 3, false, 2, 0, true, false},
    {"second form archive", 0x12F44, 9, 1, false, 2, 0, true, false},
    {"always new", 0x12B48, 9, 2, true, 0, 0, false, true},
    {"always new second form", 0x12F84, 9, 2, false, 2, 0, false, true},
};

TEST_F(FilesOpenTest, EveryPathFormCreatesItsRequestAndSharesOrNot) {
    for (const PathForm& f : kPathForms) {
        for (bool listed : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (listed ? ", install file" : ""));
            clear_requests();
            kit::fill(FM + MGR_INSTALL_ENTRIES, 16, 0);
            if (listed) list_install_entry("sound/se.bin");
            const uint32_t path = str("sound/se.bin");
            const uint32_t hash = name_hash("sound/se.bin");
            EXPECT_EQ(kit::call(f.address, {FM, path, 0x10005, f.kind_arg}), hash);
            ASSERT_EQ(request_count(), 1u);
            const uint32_t req = find(hash);
            ASSERT_NE(req, 0u);
            EXPECT_EQ(kit::str(at(req, REQ_NAME)), "sound/se.bin");
            EXPECT_NE(at(req, REQ_NAME), path); // a private copy
            EXPECT_EQ(at(req, REQ_KIND), f.kind);
            EXPECT_EQ(at(req, REQ_MODE), f.install_mode ? (listed ? 1u : 0u) : f.fixed_mode);
            EXPECT_EQ(at(req, REQ_IN_PLACE), f.in_place);
            EXPECT_EQ(at(req, REQ_STATE), 0u);
            EXPECT_EQ(at(req, REQ_STATUS), 0u);
            EXPECT_EQ(at(req, REQ_FD), 0u);
            EXPECT_EQ(at(req, REQ_PARENT), 0u);
            EXPECT_EQ(at(req, REQ_OPEN_COUNT), 0u);
            EXPECT_EQ(psp_read16(req + REQ_ARENA_ID), f.manager_arena ? 1u : 5u); // 0x10005 cut to 5
            EXPECT_EQ(arena_of(req), f.manager_arena ? 1u : 5u);

            // A second open of the same name in another letter case and with
            // words after a space names the same file.
            EXPECT_EQ(kit::call(f.address, {FM, str("SOUND/SE.BIN extra"), 7, 1}), hash);
            EXPECT_EQ(request_count(), f.shares ? 1u : 2u);
            EXPECT_EQ(find(hash), req);
            EXPECT_EQ(at(req, REQ_OPEN_COUNT), f.shares ? 1u : 0u);
            EXPECT_EQ(at(req, REQ_KIND), f.kind); // the second call's kind is not applied
        }
    }
}

TEST_F(FilesOpenTest, SharedRequestsKeepWhatTheyWereCreatedWith) {
    const uint32_t hash = name_hash("a.bin");
    kit::call(0x12964, {FM, str("a.bin"), 0xFFFF});
    const uint32_t req = find(hash);
    set(req, REQ_STATUS, 1);
    set(req, REQ_STATE, IO_IDLE);
    // An install table that lists the file later, the second form and the
    // in-place form: the mode and state stay, only in_place is switched.
    list_install_entry("a.bin");
    kit::call(0x12CF8, {FM, str("a.bin"), 0xFFFF, 2});
    kit::call(0x125C8, {FM, str("a.bin"), 0xFFFF, 1});
    EXPECT_EQ(at(req, REQ_MODE), 0u);
    EXPECT_EQ(at(req, REQ_IN_PLACE), 0u);
    kit::call(0x129A4, {FM, str("a.bin"), 0xFFFF, 0});
    EXPECT_EQ(at(req, REQ_IN_PLACE), 1u);
    EXPECT_EQ(at(req, REQ_OPEN_COUNT), 3u);
    EXPECT_EQ(at(req, REQ_STATUS), 1u);
    EXPECT_EQ(at(req, REQ_STATE), 13u);
    EXPECT_EQ(arena_of(req), 1u); // 0xFFFF: the heap's current arena
}

// ---- archive members ------------------------------------------------------------------

// An archive request that is ready, with `bytes` as its data in a block of
// the given arena.
uint32_t ready_archive(const std::string& name, uint32_t kind, uint32_t arena, const std::vector<uint8_t>& bytes,
                       uint32_t offset = 0) {
    kit::call(0x125C8, {FM, str(name), arena, kind});
    const uint32_t req = find(name_hash(name));
    const uint32_t data = allocate((uint32_t)bytes.size(), 0, arena);
    kit::plant(data, bytes.data(), bytes.size());
    set(req, REQ_DATA, data);
    set(req, REQ_SIZE, (uint32_t)bytes.size());
    set(req, REQ_OFFSET, offset);
    set(req, REQ_FD, 7);
    set(req, REQ_STATUS, 1);
    set(req, REQ_STATE, IO_IDLE);
    return req;
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
}

struct Member {
    std::string name;
    std::vector<uint8_t> bytes; // as stored in the archive, packed-file header included
};

// "AC", the entry count, the load size, the entries, then the members.
std::vector<uint8_t> archive_bytes(const std::vector<Member>& members) {
    std::vector<uint8_t> b = {'A', 'C', (uint8_t)members.size(), 0};
    size_t pos = 8 + 12 * members.size();
    put32(b, 4, (uint32_t)pos);
    std::vector<size_t> offsets;
    for (size_t i = 0; i < members.size(); ++i) {
        put32(b, 8 + 12 * i, name_hash(members[i].name));
        put32(b, 12 + 12 * i, (uint32_t)pos);
        put32(b, 16 + 12 * i, (uint32_t)members[i].bytes.size());
        offsets.push_back(pos);
        pos += members[i].bytes.size();
    }
    b.resize(pos);
    for (size_t i = 0; i < members.size(); ++i)
        std::copy(members[i].bytes.begin(), members[i].bytes.end(), b.begin() + (long)offsets[i]);
    return b;
}

std::vector<uint8_t> stored(const std::string& payload, int8_t method = 0, uint32_t unpacked = 0xFFFFFFFF) {
    std::vector<uint8_t> b = {'Z', 'C', (uint8_t)method, 0x94};
    put32(b, 4, unpacked == 0xFFFFFFFF ? (uint32_t)payload.size() : unpacked);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

struct LoadedCase {
    const char* name;
    uint32_t member_arena, archive_arena;
    bool copied; // a block of the member's own, else a pointer into the archive
};

static const LoadedCase kLoadedCases[] = {
    {"both in arena 1", 1, 1, false},
    {"both in arena 0", 0, 0, false},
    {"member in arena 0", 0, 1, true},
    {"archive in arena 0", 1, 0, true},
};

TEST_F(FilesOpenTest, StoredMembersOfAnArchiveInMemoryAreReadyAtOnce) {
    for (const LoadedCase& c : kLoadedCases) {
        SCOPED_TRACE(c.name);
        clear_requests();
        const std::vector<uint8_t> bytes = archive_bytes({{"one.txt", stored("first")}, {"two.txt", stored("second!")}});
        const uint32_t archive = ready_archive("pack.arc", KIND_PLAIN, c.archive_arena, bytes);
        const uint32_t before = live_blocks();
        const uint32_t hash = name_hash("two.txt");
        EXPECT_EQ(kit::call(0x12984, {FM, str("two.txt"), name_hash("pack.arc"), c.member_arena}), hash);
        const uint32_t m = find(hash);
        ASSERT_NE(m, 0u);
        const uint32_t in_archive = at(archive, REQ_DATA) + 8 + 24 + 13 + 8;
        EXPECT_EQ(at(m, REQ_PARENT), archive);
        EXPECT_EQ(at(m, REQ_FD), 7u);
        EXPECT_EQ(at(m, REQ_OFFSET), 8u + 24 + 13);
        EXPECT_EQ(at(m, REQ_SIZE), 7u);
        EXPECT_EQ(at(m, REQ_STATUS), 1u);
        EXPECT_EQ(at(m, REQ_STATE), 13u);
        EXPECT_EQ(at(m, REQ_KIND), 0u);
        EXPECT_EQ(at(m, REQ_DATA_BORROWED), c.copied ? 0u : 1u);
        if (c.copied) {
            EXPECT_NE(at(m, REQ_DATA), in_archive);
            EXPECT_EQ(arena_of(at(m, REQ_DATA)), c.member_arena);
        } else {
            EXPECT_EQ(at(m, REQ_DATA), in_archive);
        }
        EXPECT_EQ(kit::str(at(m, REQ_DATA), 7), "second!");
        EXPECT_EQ(live_blocks(), before + 2 + (c.copied ? 1 : 0)); // record, name, copy
    }
}

TEST_F(FilesOpenTest, PackedMembersTakeTheMethodDispatchResultOrKeepTheirBytes) {
    // The method dispatch is a fake here: it answers a block, or 0 for
    // nothing produced.
    uint32_t answer = 0;
    kit::Fake& dispatch = kit::fake(kMethodDispatch, 0, [&answer] { psp_cpu.gpr[PSP_V0] = answer; });
    const std::vector<uint8_t> bytes = archive_bytes({{"z.bin", stored("packed", 1, 0x12345)}});
    const uint32_t archive = ready_archive("pack.arc", KIND_PLAIN, 1, bytes);
    for (uint32_t result : {0x09F00000u, 0u}) {
        SCOPED_TRACE(result);
        answer = result;
        if (result) heap().live[result] = {16, 1, 0};
        const uint32_t hash = kit::call(0x12984, {FM, str("z.bin"), name_hash("pack.arc"), 1});
        const uint32_t m = find(hash);
        ASSERT_NE(m, 0u);
        EXPECT_EQ(dispatch.calls.back().args[1], m);
        EXPECT_EQ(at(m, REQ_SIZE), 0x12345u); // the header's unpacked size, past 16 bits
        EXPECT_EQ(at(m, REQ_DATA), result ? result : at(archive, REQ_DATA) + 20);
        EXPECT_EQ(at(m, REQ_DATA_BORROWED), result ? 0u : 1u);
        EXPECT_EQ(at(m, REQ_STATUS), 1u);
        kit::call(0x13044, {FM, hash}); // close: an unpacked block is freed, a borrowed one is not
        if (result) {
            EXPECT_FALSE(live(result));
        }
        EXPECT_TRUE(live(at(archive, REQ_DATA)));
    }
}

TEST_F(FilesOpenTest, MembersOfAnOpenArchiveAreLeftToTheJobs) {
    // An archive kept open at offset 0 holds an inner archive at 1000; the
    // inner archive's members are positioned within the outermost file.
    std::vector<uint8_t> dir = {'A', 'C', 1, 0};
    put32(dir, 4, 20);
    put32(dir, 8, name_hash("inner.arc"));
    put32(dir, 12, 1000);
    put32(dir, 16, 300);
    ready_archive("outer.arc", KIND_ARCHIVE, 1, dir);
    const uint32_t inner_hash = kit::call(0x12944, {FM, str("inner.arc"), name_hash("outer.arc"), 0xFFFF});
    const uint32_t inner = find(inner_hash);
    EXPECT_EQ(at(inner, REQ_STATE), 0u);
    EXPECT_EQ(at(inner, REQ_STATUS), 0u);
    EXPECT_EQ(at(inner, REQ_KIND), 1u);
    EXPECT_EQ(at(inner, REQ_OFFSET), 1000u);
    EXPECT_EQ(at(inner, REQ_SIZE), 300u);
    EXPECT_EQ(at(inner, REQ_FD), 7u);
    EXPECT_EQ(at(inner, REQ_MODE), 0u);
    EXPECT_EQ(psp_read16(inner + REQ_ARENA_ID), 1u); // the archive's arena

    // Loaded with its own directory, the inner archive gives members at
    // 1000 + their member offset; the hash form takes no name.
    std::vector<uint8_t> inner_dir = {'A', 'C', 1, 0};
    put32(inner_dir, 4, 20);
    put32(inner_dir, 8, 0xABCDEF01);
    put32(inner_dir, 12, 40);
    put32(inner_dir, 16, 16);
    const uint32_t data = allocate(20, 0, 1);
    kit::plant(data, inner_dir.data(), inner_dir.size());
    set(inner, REQ_DATA, data);
    set(inner, REQ_SIZE, 20);
    set(inner, REQ_STATUS, 1);
    EXPECT_EQ(kit::call(0x12B24, {FM, 0xABCDEF01, inner_hash, 0xFFFF}), 0xABCDEF01u);
    const uint32_t m = find(0xABCDEF01);
    EXPECT_EQ(at(m, REQ_OFFSET), 1040u);
    EXPECT_EQ(at(m, REQ_SIZE), 16u);
    EXPECT_EQ(at(m, REQ_PARENT), inner);
    EXPECT_EQ(at(m, REQ_IN_PLACE), 1u);
    EXPECT_EQ(kit::str(at(m, REQ_NAME)), "default.bin");

    // Opening it again only counts, also through the second-path form with
    // its own argument order.
    EXPECT_EQ(kit::call(0x12DA8, {FM, 0xABCDEF01, str("n"), inner_hash, 0xFFFF, 1}), 0xABCDEF01u);
    EXPECT_EQ(at(m, REQ_OPEN_COUNT), 1u);
    EXPECT_EQ(at(m, REQ_MODE), 0u);
}

TEST_F(FilesOpenTest, SecondPathMembersArePathModeTwo) {
    ready_archive("a.arc", KIND_ARCHIVE, 1, archive_bytes({{"m.bin", stored("xyz")}}));
    const uint32_t hash = kit::call(0x12ECC, {FM, str("m.bin"), name_hash("a.arc"), 0xFFFF, 3});
    const uint32_t m = find(hash);
    ASSERT_NE(m, 0u);
    EXPECT_EQ(at(m, REQ_MODE), 2u);
    EXPECT_EQ(at(m, REQ_KIND), 3u);
    EXPECT_EQ(kit::str(at(m, REQ_NAME)), "m.bin");
    // In-place form by name.
    const uint32_t h2 = kit::call(0x12A2C, {FM, str("m.bin"), name_hash("a.arc"), 0xFFFF, 0});
    EXPECT_EQ(h2, hash);
    EXPECT_EQ(at(m, REQ_IN_PLACE), 1u);
    EXPECT_EQ(at(m, REQ_OPEN_COUNT), 1u);
}

TEST_F(FilesOpenTest, MemberOpensThatWouldReadOutsideTheArchiveAreRefused) {
    const std::vector<uint8_t> bytes =
        archive_bytes({{"ok.bin", stored("abc")}, {"long.bin", stored("defg", 0, 500)}});
    ready_archive("bad.arc", KIND_PLAIN, 1, bytes);
    const uint32_t arc = name_hash("bad.arc");

    EXPECT_EQ(kit::call(0x12984, {FM, str("missing.bin"), arc, 1}), 0u);
    EXPECT_EQ(fm_refusals(FM_REFUSE_NO_MEMBER), 1u);
    EXPECT_EQ(kit::call(0x12984, {FM, str("ok.bin"), name_hash("nowhere.arc"), 1}), 0u);
    EXPECT_EQ(fm_refusals(FM_REFUSE_NO_ARCHIVE), 1u);
    EXPECT_EQ(request_count(), 1u);

    // A stored member whose header claims more than the archive holds is cut
    // to the bytes that are there.
    const uint32_t m = find(kit::call(0x12984, {FM, str("long.bin"), arc, 1}));
    ASSERT_NE(m, 0u);
    EXPECT_EQ(at(m, REQ_SIZE), 4u);
    EXPECT_EQ(fm_refusals(FM_REFUSE_MEMBER_SHORT), 1u);

    // An entry placing the member past the end: ready with no data.
    const uint32_t archive = find(arc);
    const uint32_t dir = at(archive, REQ_DATA);
    psp_write32(dir + 8 + 12 * 0 + 4, 5000);
    const uint32_t m2 = find(kit::call(0x12984, {FM, str("ok.bin"), arc, 1}));
    ASSERT_NE(m2, 0u);
    EXPECT_EQ(at(m2, REQ_DATA), 0u);
    EXPECT_EQ(at(m2, REQ_STATUS), 1u);
    EXPECT_EQ(fm_refusals(FM_REFUSE_MEMBER_OUTSIDE), 1u);
}

} // namespace
