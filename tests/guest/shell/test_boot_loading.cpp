// Boot loading over fake file requests and loaders: frame by frame from a
// pending archive to the end, everything in one call when all is ready, each
// poll that holds the end of boot, the states that do nothing, and entries
// that continue the step from its guest frame.
#include "guest/register.h"
#include "guest/shell/shell.h"
#include "guest_kit.h"
#include "shell_kit.h"

#include <array>
#include <deque>
#include <map>
#include <vector>

namespace {

constexpr uint32_t kApp = GAME_APP;
constexpr uint32_t kDb = kApp + GAME_DATABASE;
constexpr uint32_t kFm = 0x128518, kCache = 0x108620, kFileCache = 0x128570, kHeap = 0x105BC0;
constexpr uint32_t kArchive = 0x0A2C4E60; // the boot archive's request key
constexpr uint32_t kFirstEntry = 0xE1, kSecondEntry = 0xE2, kGroup = 0x6000, kResident = 0x7000;
constexpr uint32_t kStep = 0x1B5D8;
constexpr uint8_t kMarker = 0xA5;

// Addresses of the callees by role.
enum : uint32_t {
    STATUS = 0x130DC, LOAD = 0x73C4, OPEN = 0x12944, GROUP = 0x74B4, PART = 0x7648, PART2 = 0x7674,
    RESIDENT = 0xF998, RESIDENT_WORD = 0xFC50, ENTER = 0x7DC, LEAVE = 0x8CC, DB_MAIN = 0x8B20C,
    DB_OPEN1 = 0x8BDBC, DB_OPEN2 = 0x8BBF4, DB_OPEN3 = 0x8C04C, DB_OPEN4 = 0x8C250, BGM_OPEN = 0x9C3B0,
    ADVANCE = 0xDE94C, CACHE_STEP = 0x774C, DB_MAIN_POLL = 0x8B2B8, DB_POLL1 = 0x8BE34,
    DB_POLL2 = 0x8BC6C, DB_POLL3 = 0x8C0C4, DB_POLL4 = 0x8C2C8, BGM_POLL = 0x9C3EC, CLOSE = 0x13044,
    PRINTF = 0xB3DD4, REFRESH = 0x8FC14,
};

using shell_kit::g_log;
using shell_kit::Rec;
// Results handed out in turn per callee; once a queue is empty the callee
// answers its default.
std::map<uint32_t, std::deque<uint32_t>> g_script;
std::map<uint32_t, uint32_t> g_default;

std::vector<uint32_t> callees() {
    std::vector<uint32_t> out;
    for (const Rec& r : g_log) out.push_back(r.addr);
    return out;
}

void answer(uint32_t addr) {
    shell_kit::record(addr);
    const Rec r = g_log.back();
    uint32_t v0 = g_default[addr];
    auto& q = g_script[addr];
    if (!q.empty()) {
        v0 = q.front();
        q.pop_front();
    }
    if (addr == ADVANCE) {
        psp_write32(r.args[0], psp_read32(r.args[0]) + 1);
        psp_write32(r.args[0] + 4, 0);
    }
    if (addr == LOAD) v0 = 0x100 + (uint32_t)g_log.size();
    if (addr == OPEN) v0 = r.args[1] == 0xE6AA4 ? kFirstEntry : kSecondEntry;
    shell_kit::clobber();
    psp_cpu.gpr[PSP_V0] = v0;
}

const uint32_t kAllCallees[] = {
    STATUS, LOAD, OPEN, GROUP, PART, PART2, RESIDENT, RESIDENT_WORD, ENTER, LEAVE, DB_MAIN,
    DB_OPEN1, DB_OPEN2, DB_OPEN3, DB_OPEN4, BGM_OPEN, ADVANCE, CACHE_STEP, DB_MAIN_POLL, DB_POLL1,
    DB_POLL2, DB_POLL3, DB_POLL4, BGM_POLL, CLOSE, PRINTF, REFRESH,
};

// State 1's calls once the archive is in, and state 2's polls.
const std::vector<uint32_t> kStartCalls = {
    LOAD, LOAD, LOAD, OPEN, GROUP, PART, PART, PART2, OPEN, RESIDENT, RESIDENT_WORD, ENTER,
    DB_MAIN, DB_OPEN1, DB_OPEN2, DB_OPEN3, DB_OPEN4, BGM_OPEN, LEAVE, ADVANCE,
};
const std::vector<uint32_t> kPolls = {CACHE_STEP, DB_MAIN_POLL, DB_POLL1, DB_POLL2, DB_POLL3, DB_POLL4, BGM_POLL};
const std::vector<uint32_t> kFinish = {CLOSE, CLOSE, PRINTF, REFRESH, ADVANCE};

std::vector<uint32_t> cat(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class BootLoading : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(shell_kit::setup());
        g_log.clear();
        g_script.clear();
        g_default.clear();
        for (uint32_t a : kAllCallees) kit::fake(a, 0, [a] { answer(a); });
        g_default[STATUS] = 1;
        g_default[GROUP] = kGroup;
        g_default[RESIDENT] = kResident;
        kit::fill(kApp + GAME_BOOT_HANDLES, 0x24, kMarker);
        psp_write32(kApp + GAME_BOOT_ARCHIVE, kArchive);
        psp_write32(kApp + GAME_BOOT_STATE, 1);
        psp_write32(kApp + GAME_BOOT_COUNT, 0);
        psp_write8(0x132880, 0);
        shell_kit::mark_saved();
    }
    uint32_t step() {
        g_log.clear();
        const kit::Preserved before = kit::preserved();
        const uint32_t v0 = kit::call(kStep, {kApp});
        EXPECT_TRUE(kit::preserved() == before);
        return v0;
    }
    uint32_t state() { return psp_read32(kApp + GAME_BOOT_STATE); }
};

// The archive stays pending for two frames, the resource cache for two
// more, one table for one more; then boot ends and later calls do nothing.
TEST_F(BootLoading, StepsAcrossFrames) {
    g_script[STATUS] = {0, 0};
    g_script[CACHE_STEP] = {1, 1};
    g_script[DB_POLL3] = {1};
    struct Frame {
        uint32_t v0, state;
        std::vector<uint32_t> calls;
    };
    const Frame frames[] = {
        {1, 1, {STATUS}},
        {1, 1, {STATUS}},
        {1, 2, cat({{STATUS}, kStartCalls, {CACHE_STEP}})},
        {1, 2, {CACHE_STEP}},
        {1, 2, {CACHE_STEP, DB_MAIN_POLL, DB_POLL1, DB_POLL2, DB_POLL3}},
        {0, 3, cat({kPolls, kFinish})},
        {0, 3, {}},
    };
    int n = 0;
    for (const Frame& f : frames) {
        SCOPED_TRACE(testing::Message() << "frame " << ++n);
        EXPECT_EQ(step(), f.v0);
        EXPECT_EQ(state(), f.state);
        EXPECT_EQ(callees(), f.calls);
        EXPECT_EQ(psp_read32(kApp + GAME_BOOT_COUNT), 0u);
    }
}

// With everything ready at once both states run in one call; every call's
// arguments and return point, and the boot fields afterwards.
TEST_F(BootLoading, ReadyArchiveFinishesInOneCall) {
    EXPECT_EQ(step(), 0u);
    EXPECT_EQ(state(), 3u);
    struct Want {
        uint32_t addr;
        std::vector<uint32_t> args;
        uint32_t ret;
    };
    const Want want[] = {
        {STATUS, {kFm, kArchive}, 0x1B62C},
        {LOAD, {kCache, 0xE6A6C, kArchive}, 0x1B650},
        {LOAD, {kCache, 0xE6A80, kArchive}, 0x1B670},
        {LOAD, {kCache, 0xE6A94, kArchive}, 0x1B690},
        {OPEN, {kFm, 0xE6AA4, kArchive, 0xFFFF}, 0x1B6B8},
        {GROUP, {kCache, 0xE6AB4, 0xE6AC4, 0xE6AD4, kFirstEntry}, 0x1B6E8},
        {PART, {kCache, kGroup, 0xE6AE4, kFirstEntry}, 0x1B70C},
        {PART, {kCache, kGroup, 0xE6AF4, kFirstEntry}, 0x1B724},
        {PART2, {kCache, kGroup, 0xE6B04, kFirstEntry}, 0x1B73C},
        {OPEN, {kFm, 0xE6B14, kArchive, 0xFFFF}, 0x1B754},
        {RESIDENT, {kFileCache, 0xE6B30, kSecondEntry}, 0x1B77C},
        {RESIDENT_WORD, {kFileCache, kResident, 1}, 0x1B798},
        {ENTER, {kHeap, 0x600}, 0x1B7AC},
        {DB_MAIN, {kDb, kArchive}, 0x1B7C4},
        {DB_OPEN1, {kDb}, 0x1B7CC},
        {DB_OPEN2, {kDb}, 0x1B7D4},
        {DB_OPEN3, {kDb}, 0x1B7DC},
        {DB_OPEN4, {kDb}, 0x1B7E4},
        {BGM_OPEN, {kApp + 0x5572C, 0x600}, 0x1B7F8},
        {LEAVE, {kHeap}, 0x1B800},
        {ADVANCE, {kApp, 0}, 0x1B80C},
        {CACHE_STEP, {kCache}, 0x1B828},
        {DB_MAIN_POLL, {kDb}, 0x1B850},
        {DB_POLL1, {kDb}, 0x1B860},
        {DB_POLL2, {kDb}, 0x1B870},
        {DB_POLL3, {kDb}, 0x1B880},
        {DB_POLL4, {kDb}, 0x1B890},
        {BGM_POLL, {kApp + 0x5572C}, 0x1B8A4},
        {CLOSE, {kFm, kSecondEntry}, 0x1B8C4},
        {CLOSE, {kFm, kFirstEntry}, 0x1B8DC},
        {PRINTF, {0xE6B3C}, 0x1B8E8},
        {REFRESH, {kApp + 0xA0}, 0x1B8F0},
        {ADVANCE, {kApp, 0}, 0x1B8FC},
    };
    ASSERT_EQ(g_log.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(testing::Message() << "call " << i);
        EXPECT_EQ(g_log[i].addr, want[i].addr);
        for (size_t k = 0; k < want[i].args.size(); ++k) EXPECT_EQ(g_log[i].args[k], want[i].args[k]) << k;
        EXPECT_EQ(g_log[i].ra, want[i].ret);
    }
    // Handles as the loaders returned them; the second entry closed and
    // cleared, the first entry and the archive still held.
    const uint32_t fields[][2] = {
        {GAME_BOOT_HANDLES + 0, 0x102}, {GAME_BOOT_HANDLES + 4, 0x103}, {GAME_BOOT_HANDLES + 8, 0x104},
        {GAME_BOOT_GROUP, kGroup},      {GAME_BOOT_FILE, kFirstEntry},  {GAME_BOOT_ARCHIVE, kArchive},
        {GAME_BOOT_FILE2, 0},           {GAME_BOOT_RESIDENT, kResident}, {GAME_EXIT_CALLBACK, 0xA5A5A5A5},
    };
    for (const auto& f : fields) EXPECT_EQ(psp_read32(kApp + f[0]), f[1]) << std::hex << f[0];
}

// Each poll of state 2 that reports work keeps boot busy and stops the
// frame's polls there; only exactly 1 from the main tables counts.
TEST_F(BootLoading, PollsThatHoldBoot) {
    struct Case {
        const char* what;
        uint32_t callee, result;
        bool hold_flag;
        uint32_t v0;
        size_t polls_made;
    };
    const Case cases[] = {
        {"resource cache loading", CACHE_STEP, 1, false, 1, 1},
        {"resource cache any nonzero", CACHE_STEP, 0x80000000, false, 1, 1},
        {"hold flag", 0, 0, true, 1, 1},
        {"main tables 1", DB_MAIN_POLL, 1, false, 1, 2},
        {"main tables 2 is done", DB_MAIN_POLL, 2, false, 0, 7},
        {"main tables -1 is done", DB_MAIN_POLL, 0xFFFFFFFF, false, 0, 7},
        {"first table", DB_POLL1, 2, false, 1, 3},
        {"second table", DB_POLL2, 0xFFFFFFFF, false, 1, 4},
        {"third table", DB_POLL3, 1, false, 1, 5},
        {"fourth table", DB_POLL4, 0x10, false, 1, 6},
        {"sound data", BGM_POLL, 1, false, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_script.clear();
        if (c.callee) g_script[c.callee] = {c.result};
        psp_write8(0x132880, c.hold_flag ? 0x02 : 0);
        psp_write32(kApp + GAME_BOOT_STATE, 2);
        psp_write32(kApp + GAME_BOOT_FILE2, kSecondEntry);
        EXPECT_EQ(step(), c.v0);
        const std::vector<uint32_t> polls(kPolls.begin(), kPolls.begin() + (long)c.polls_made);
        EXPECT_EQ(callees(), c.v0 ? polls : cat({polls, kFinish}));
        EXPECT_EQ(state(), c.v0 ? 2u : 3u);
        EXPECT_EQ(psp_read32(kApp + GAME_BOOT_FILE2), c.v0 ? kSecondEntry : 0u);
    }
    // A set bit other than bit 1 does not hold.
    g_script.clear();
    psp_write8(0x132880, 0xFD);
    psp_write32(kApp + GAME_BOOT_STATE, 2);
    EXPECT_EQ(step(), 0u);
}

// A request that never becomes ready keeps boot in state 2 and busy; there
// is no time-out, and nothing is closed.
TEST_F(BootLoading, NeverReadyStaysBusy) {
    g_default[BGM_POLL] = 1;
    EXPECT_EQ(step(), 1u);
    for (int frame = 0; frame < 300; ++frame) {
        ASSERT_EQ(step(), 1u) << frame;
        ASSERT_EQ(callees(), kPolls) << frame;
    }
    EXPECT_EQ(state(), 2u);
    EXPECT_EQ(psp_read32(kApp + GAME_BOOT_FILE2), kSecondEntry);
}

// Boot states other than 1 and 2 return 0 without a call or a store; any
// archive status other than 0 lets state 1 start everything.
TEST_F(BootLoading, StatesAndArchiveStatus) {
    for (uint32_t s : {0u, 3u, 4u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(testing::Message() << "state " << s);
        psp_write32(kApp + GAME_BOOT_STATE, s);
        const std::vector<uint8_t> fields = kit::bytes(kApp + GAME_BOOT_HANDLES, 0x24);
        EXPECT_EQ(step(), 0u);
        EXPECT_TRUE(g_log.empty());
        EXPECT_EQ(state(), s);
        EXPECT_EQ(kit::bytes(kApp + GAME_BOOT_HANDLES, 0x24), fields);
    }
    for (uint32_t status : {1u, 0x80010002u}) {
        SCOPED_TRACE(testing::Message() << "status " << status);
        psp_write32(kApp + GAME_BOOT_STATE, 1);
        g_script.clear();
        g_script[STATUS] = {status};
        g_script[CACHE_STEP] = {1};
        EXPECT_EQ(step(), 1u);
        EXPECT_EQ(state(), 2u);
        EXPECT_EQ(callees(), cat({{STATUS}, kStartCalls, {CACHE_STEP}}));
    }
}

// Entries continue the step from its 48-byte frame (s0-s7 at sp+0, ra at
// sp+32) with s0 = the game object and s1 = 1.
TEST_F(BootLoading, EntriesContinueTheStep) {
    struct Case {
        const char* what;
        uint32_t entry, state, v0_in;
        uint32_t v0;
        std::vector<uint32_t> calls;
    };
    const Case cases[] = {
        {"busy exit", 0x1B92C, 2, 0, 1, {}},
        {"state-2 test in state 3", 0x1B80C, 3, 0, 0, {}},
        {"after the archive status, not ready", 0x1B62C, 1, 0, 1, {}},
        {"after the main tables open", 0x1B7C4, 1, 0, 1,
         {DB_OPEN1, DB_OPEN2, DB_OPEN3, DB_OPEN4, BGM_OPEN, LEAVE, ADVANCE, CACHE_STEP}},
        {"after the third poll, ready", 0x1B880, 2, 0, 0, cat({{DB_POLL4, BGM_POLL}, kFinish})},
        {"after the printf", 0x1B8E8, 2, 0, 0, {REFRESH, ADVANCE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_log.clear();
        g_script.clear();
        g_script[CACHE_STEP] = {1};
        psp_write32(kApp + GAME_BOOT_STATE, c.state);
        const uint32_t sp = kit::kStackTop - 48;
        for (uint32_t i = 0; i < 8; ++i) psp_write32(sp + 4 * i, 0x5000 + i);
        psp_write32(sp + 32, 0xCAFE0);
        psp_cpu.gpr[PSP_SP] = sp;
        psp_cpu.gpr[PSP_S0] = kApp;
        psp_cpu.gpr[PSP_S1] = 1;
        psp_cpu.gpr[PSP_V0] = c.v0_in;
        psp_call_from_host(c.entry);
        EXPECT_EQ(psp_cpu.gpr[PSP_V0], c.v0);
        EXPECT_EQ(callees(), c.calls);
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
        EXPECT_EQ(psp_cpu.gpr[PSP_RA], 0xCAFE0u);
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(psp_cpu.gpr[PSP_S0 + i], 0x5000 + i);
    }
}

} // namespace
