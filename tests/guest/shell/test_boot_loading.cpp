// Boot loading over fake file requests and loaders: frame by frame from a
// pending archive to the end, everything in one call when all is ready, each
// poll that holds the end of boot, the states that do nothing, and entries
// that continue the step from its guest frame.
#include "guest/register.h"
#include "guest/shell/shell.h"
#include "guest_kit.h"
#include "shell_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

#include <array>
#include <deque>
#include <map>
#include <vector>

namespace {

constexpr uint32_t kApp = GAME_APP;
constexpr uint32_t kDb = kApp + GAME_DATABASE;
constexpr uint32_t kArchive = 0x0A2C4E60; // the boot archive's request key
// Distinct made-up results, so that an argument in the log shows which earlier call it came from.
constexpr uint32_t kFirstEntry = 0xE1, kSecondEntry = 0xE2, kGroup = 0x6000, kResident = 0x7000;
constexpr uint32_t kStep = 0x1B5D8;
// Fills the boot fields before each test; a word the step never writes still reads 0xA5A5A5A5.
constexpr uint8_t kMarker = 0xA5;

// Addresses of the callees by role.

using shell_kit::g_log;
using shell_kit::Rec;
// Results handed out in turn per callee; once a queue is empty the callee
// answers its default.
std::map<uint32_t, std::deque<uint32_t>> g_script;
// A callee with no entry here answers 0, since operator[] creates a zero value. For the state 2
// polls that means finished.
std::map<uint32_t, uint32_t> g_default;

std::vector<uint32_t> callees() {
    std::vector<uint32_t> out;
    for (const Rec& r : g_log) out.push_back(r.addr);
    return out;
}

// Shared body of all the fakes. It logs the call, takes the next scripted result or the default,
// applies the side effects some callees need, then overwrites the caller's scratch registers and
// sets v0. Recording has to come first, because clobber destroys the argument registers that
// record reads.
void answer(uint32_t addr) {
    shell_kit::record(addr);
    const Rec r = g_log.back();
    uint32_t v0 = g_default[addr];
    auto& q = g_script[addr];
    if (!q.empty()) {
        v0 = q.front();
        q.pop_front();
    }
    // This callee needs a real effect: it adds one to the state word at a0 and zeroes the word
    // after it. Without that the step would never get from state 1 to 2 or from 2 to 3.
    if (addr == inlined::STEP1_ADVANCE) {
        psp_write32(r.args[0], psp_read32(r.args[0]) + 1);
        psp_write32(r.args[0] + 4, 0);
    }
    // The handle follows the call's position in the log, which already includes this call. With
    // the status check as call 1, the three text tables get 0x102, 0x103 and 0x104.
    if (addr == ui_dialogs::CACHE_LOAD_TEXT_TABLE) v0 = 0x100 + (uint32_t)g_log.size();
    // The two archive members are told apart by the address of their name, so each open returns
    // its own key.
    if (addr == files_manager::OPEN_ARCHIVE_MEMBER) v0 = r.args[1] == 0xE6AA4 ? kFirstEntry : kSecondEntry;
    shell_kit::clobber();
    psp_cpu.gpr[PSP_V0] = v0;
}

// SetUp installs a fake for each of these. A new callee of the step must be added here too, or its
// calls will not reach g_log.
const uint32_t kAllCallees[] = {
    files_manager::STATUS_OR_READY, ui_dialogs::CACHE_LOAD_TEXT_TABLE, files_manager::OPEN_ARCHIVE_MEMBER,
    ui_dialogs::CACHE_LOAD_FONT, ui_dialogs::CACHE_ADD_FONT_PAGE, ui_dialogs::CACHE_ADD_SYMBOL_PAGE,
    files_cache::GET_BY_NAME, files_cache::SET_KEEP, sys::HEAP_ENTER_ARENA, sys::HEAP_LEAVE_ARENA,
    data_tables::OPEN_BOOT_PAIR,
    data_tables::OPEN_TABLE212, data_tables::OPEN_TABLE132, data_tables::OPEN_TABLE60, data_tables::OPEN_TABLE436,
    audio_sound::BGM_OPEN_BANK_ARCHIVE, inlined::STEP1_ADVANCE, ui_dialogs::CACHE_LOADING,
    data_tables::FINISH_BOOT_PAIR, data_tables::FINISH_TABLE212,
    data_tables::FINISH_TABLE132, data_tables::FINISH_TABLE60, data_tables::FINISH_TABLE436,
    audio_sound::BGM_ARCHIVE_LOADING, files_manager::CLOSE, crt::PRINTF, data_progress::SEED_UNLOCKED_ITEM_VALUES,
};

// State 1's calls once the archive is in, and state 2's polls.
const std::vector<uint32_t> kStartCalls = {
    ui_dialogs::CACHE_LOAD_TEXT_TABLE, ui_dialogs::CACHE_LOAD_TEXT_TABLE, ui_dialogs::CACHE_LOAD_TEXT_TABLE,
    files_manager::OPEN_ARCHIVE_MEMBER, ui_dialogs::CACHE_LOAD_FONT, ui_dialogs::CACHE_ADD_FONT_PAGE,
    ui_dialogs::CACHE_ADD_FONT_PAGE, ui_dialogs::CACHE_ADD_SYMBOL_PAGE, files_manager::OPEN_ARCHIVE_MEMBER,
    files_cache::GET_BY_NAME, files_cache::SET_KEEP, sys::HEAP_ENTER_ARENA,
    data_tables::OPEN_BOOT_PAIR, data_tables::OPEN_TABLE212, data_tables::OPEN_TABLE132, data_tables::OPEN_TABLE60,
    data_tables::OPEN_TABLE436, audio_sound::BGM_OPEN_BANK_ARCHIVE, sys::HEAP_LEAVE_ARENA, inlined::STEP1_ADVANCE,
};
// The order matters: the step polls in this sequence and stops at the first one still busy, so a
// busy frame logs a prefix of this list.
const std::vector<uint32_t> kPolls = {ui_dialogs::CACHE_LOADING, data_tables::FINISH_BOOT_PAIR,
                                      data_tables::FINISH_TABLE212, data_tables::FINISH_TABLE132,
                                      data_tables::FINISH_TABLE60, data_tables::FINISH_TABLE436,
                                      audio_sound::BGM_ARCHIVE_LOADING};
// The first close is for the second entry and the second for the first entry. This list holds only
// addresses; the arguments are checked in ReadyArchiveFinishesInOneCall.
const std::vector<uint32_t> kFinish = {files_manager::CLOSE, files_manager::CLOSE, crt::PRINTF,
                                       data_progress::SEED_UNLOCKED_ITEM_VALUES, inlined::STEP1_ADVANCE};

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
        // Must follow shell_kit::setup, which retires existing fakes. The address is captured by
        // value because one body serves all the callees.
        for (uint32_t a : kAllCallees) kit::fake(a, 0, [a] { answer(a); });
        // With these defaults the archive is ready and no poll is busy, so an unscripted step runs
        // from state 1 to the end in one call. Tests script only what should hold it up.
        g_default[files_manager::STATUS_OR_READY] = 1;
        g_default[ui_dialogs::CACHE_LOAD_FONT] = kGroup;
        g_default[files_cache::GET_BY_NAME] = kResident;
        // The fill comes before the archive key is stored, which would otherwise be overwritten if
        // it lies in this range.
        kit::fill(kApp + GAME_BOOT_HANDLES, 0x24, kMarker);
        psp_write32(kApp + GAME_BOOT_ARCHIVE, kArchive);
        psp_write32(kApp + GAME_BOOT_STATE, 1);
        psp_write32(kApp + GAME_BOOT_COUNT, 0);
        // Bit 1 of this byte holds boot in state 2, so it starts clear.
        psp_write8(0x132880, 0);
        shell_kit::mark_saved();
    }
    // Runs one frame. The log is emptied first, so callees() lists this frame's calls only. The
    // result is 1 while boot is busy and 0 when there is nothing left to do.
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
    // Two zeros keep the archive pending for two frames; the third call finds the queue empty and
    // gets the default 1.
    g_script[files_manager::STATUS_OR_READY] = {0, 0};
    g_script[ui_dialogs::CACHE_LOADING] = {1, 1};
    g_script[data_tables::FINISH_TABLE60] = {1};
    struct Frame {
        uint32_t v0, state;
        std::vector<uint32_t> calls;
    };
    // Frame 3 runs state 1 and goes straight on to state 2, where the busy cache stops it. Frame 5
    // gets past the cache but stops at the 60 table. Frame 6 polls from the top again, as no
    // progress is kept between polls, and finishes. Frame 7 finds state 3 and makes no calls.
    const Frame frames[] = {
        {1, 1, {files_manager::STATUS_OR_READY}},
        {1, 1, {files_manager::STATUS_OR_READY}},
        {1, 2, cat({{files_manager::STATUS_OR_READY}, kStartCalls, {ui_dialogs::CACHE_LOADING}})},
        {1, 2, {ui_dialogs::CACHE_LOADING}},
        {1, 2,
         {ui_dialogs::CACHE_LOADING, data_tables::FINISH_BOOT_PAIR, data_tables::FINISH_TABLE212, data_tables::FINISH_TABLE132, data_tables::FINISH_TABLE60}},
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
    // ret is the value of ra during the call, the guest address where the step resumes.
    // EntriesContinueTheStep enters at several of these same addresses.
    struct Want {
        uint32_t addr;
        std::vector<uint32_t> args;
        uint32_t ret;
    };
    // The results flow onward: the first entry's key goes to the font and page loaders, the font's
    // group to the page loaders, and the second entry's key to the resident file lookup. The table
    // and sound archive opens sit between entering and leaving arena 0x600.
    const Want want[] = {
        {files_manager::STATUS_OR_READY, {files_manager::globals::FILE_MANAGER, kArchive}, 0x1B62C},
        {ui_dialogs::CACHE_LOAD_TEXT_TABLE, {ui_dialogs::globals::RESOURCE_CACHE, 0xE6A6C, kArchive}, 0x1B650},
        {ui_dialogs::CACHE_LOAD_TEXT_TABLE, {ui_dialogs::globals::RESOURCE_CACHE, 0xE6A80, kArchive}, 0x1B670},
        {ui_dialogs::CACHE_LOAD_TEXT_TABLE, {ui_dialogs::globals::RESOURCE_CACHE, 0xE6A94, kArchive}, 0x1B690},
        {files_manager::OPEN_ARCHIVE_MEMBER,
         {files_manager::globals::FILE_MANAGER, 0xE6AA4, kArchive, 0xFFFF},
         0x1B6B8},
        {ui_dialogs::CACHE_LOAD_FONT,
         {ui_dialogs::globals::RESOURCE_CACHE, 0xE6AB4, 0xE6AC4, 0xE6AD4, kFirstEntry},
         0x1B6E8},
        {ui_dialogs::CACHE_ADD_FONT_PAGE, {ui_dialogs::globals::RESOURCE_CACHE, kGroup, 0xE6AE4, kFirstEntry}, 0x1B70C},
        {ui_dialogs::CACHE_ADD_FONT_PAGE, {ui_dialogs::globals::RESOURCE_CACHE, kGroup, 0xE6AF4, kFirstEntry}, 0x1B724},
        {ui_dialogs::CACHE_ADD_SYMBOL_PAGE,
         {ui_dialogs::globals::RESOURCE_CACHE, kGroup, 0xE6B04, kFirstEntry},
         0x1B73C},
        {files_manager::OPEN_ARCHIVE_MEMBER,
         {files_manager::globals::FILE_MANAGER, 0xE6B14, kArchive, 0xFFFF},
         0x1B754},
        {files_cache::GET_BY_NAME, {files_cache::globals::FILE_CACHE, 0xE6B30, kSecondEntry}, 0x1B77C},
        {files_cache::SET_KEEP, {files_cache::globals::FILE_CACHE, kResident, 1}, 0x1B798},
        {sys::HEAP_ENTER_ARENA, {sys::globals::HEAP, 0x600}, 0x1B7AC},
        {data_tables::OPEN_BOOT_PAIR, {kDb, kArchive}, 0x1B7C4},
        {data_tables::OPEN_TABLE212, {kDb}, 0x1B7CC},
        {data_tables::OPEN_TABLE132, {kDb}, 0x1B7D4},
        {data_tables::OPEN_TABLE60, {kDb}, 0x1B7DC},
        {data_tables::OPEN_TABLE436, {kDb}, 0x1B7E4},
        {audio_sound::BGM_OPEN_BANK_ARCHIVE, {kApp + 0x5572C, 0x600}, 0x1B7F8},
        {sys::HEAP_LEAVE_ARENA, {sys::globals::HEAP}, 0x1B800},
        {inlined::STEP1_ADVANCE, {kApp, 0}, 0x1B80C},
        {ui_dialogs::CACHE_LOADING, {ui_dialogs::globals::RESOURCE_CACHE}, 0x1B828},
        {data_tables::FINISH_BOOT_PAIR, {kDb}, 0x1B850},
        {data_tables::FINISH_TABLE212, {kDb}, 0x1B860},
        {data_tables::FINISH_TABLE132, {kDb}, 0x1B870},
        {data_tables::FINISH_TABLE60, {kDb}, 0x1B880},
        {data_tables::FINISH_TABLE436, {kDb}, 0x1B890},
        {audio_sound::BGM_ARCHIVE_LOADING, {kApp + 0x5572C}, 0x1B8A4},
        {files_manager::CLOSE, {files_manager::globals::FILE_MANAGER, kSecondEntry}, 0x1B8C4},
        {files_manager::CLOSE, {files_manager::globals::FILE_MANAGER, kFirstEntry}, 0x1B8DC},
        {crt::PRINTF, {0xE6B3C}, 0x1B8E8},
        {data_progress::SEED_UNLOCKED_ITEM_VALUES, {kApp + 0xA0}, 0x1B8F0},
        {inlined::STEP1_ADVANCE, {kApp, 0}, 0x1B8FC},
    };
    // Asserted rather than expected, because the loop below indexes g_log by the length of want.
    ASSERT_EQ(g_log.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(testing::Message() << "call " << i);
        EXPECT_EQ(g_log[i].addr, want[i].addr);
        // Each fake leaves 0xDEAD00xx in the argument registers, so an argument the step forgot to
        // load again for the next call fails here.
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
    // The first entry's key stays in GAME_BOOT_FILE even though that request was closed; only
    // GAME_BOOT_FILE2 is zeroed. GAME_EXIT_CALLBACK still holds the fill, which shows that the
    // step does not write it.
    for (const auto& f : fields) EXPECT_EQ(psp_read32(kApp + f[0]), f[1]) << std::hex << f[0];
}

// Each poll of state 2 that reports work keeps boot busy and stops the
// frame's polls there; only exactly 1 from the main tables counts.
TEST_F(BootLoading, PollsThatHoldBoot) {
    // A callee of 0 means that no poll is scripted. polls_made is how many leading entries of
    // kPolls the frame gets through, the busy one included.
    struct Case {
        const char* what;
        uint32_t callee, result;
        bool hold_flag;
        uint32_t v0;
        size_t polls_made;
    };
    // The hold flag is tested after the resource cache and before the main tables, hence one poll.
    // For the main tables 2 and -1 count as done and all seven polls run, whereas the other polls
    // treat any of the nonzero values tried here as busy.
    const Case cases[] = {
        {"resource cache loading", ui_dialogs::CACHE_LOADING, 1, false, 1, 1},
        {"resource cache any nonzero", ui_dialogs::CACHE_LOADING, 0x80000000, false, 1, 1},
        {"hold flag", 0, 0, true, 1, 1},
        {"main tables 1", data_tables::FINISH_BOOT_PAIR, 1, false, 1, 2},
        {"main tables 2 is done", data_tables::FINISH_BOOT_PAIR, 2, false, 0, 7},
        {"main tables -1 is done", data_tables::FINISH_BOOT_PAIR, 0xFFFFFFFF, false, 0, 7},
        {"first table", data_tables::FINISH_TABLE212, 2, false, 1, 3},
        {"second table", data_tables::FINISH_TABLE132, 0xFFFFFFFF, false, 1, 4},
        {"third table", data_tables::FINISH_TABLE60, 1, false, 1, 5},
        {"fourth table", data_tables::FINISH_TABLE436, 0x10, false, 1, 6},
        {"sound data", audio_sound::BGM_ARCHIVE_LOADING, 1, false, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_script.clear();
        if (c.callee) g_script[c.callee] = {c.result};
        psp_write8(0x132880, c.hold_flag ? 0x02 : 0);
        // Starting in state 2 skips the opening calls. State and second entry are set again for
        // each case, since a case that finishes leaves them at 3 and 0.
        psp_write32(kApp + GAME_BOOT_STATE, 2);
        psp_write32(kApp + GAME_BOOT_FILE2, kSecondEntry);
        EXPECT_EQ(step(), c.v0);
        const std::vector<uint32_t> polls(kPolls.begin(), kPolls.begin() + (long)c.polls_made);
        // A busy frame ends with its last poll; the closing calls follow only when all seven polls
        // have passed.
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
    // Set as the default, not as a queued result, so the answer never runs out.
    g_default[audio_sound::BGM_ARCHIVE_LOADING] = 1;
    // The first step also runs state 1, so its call list is longer than kPolls; the lists are
    // compared from the next frame on.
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
        // A copy of the boot fields taken before the step, so that a store of any value that
        // changes them is noticed.
        const std::vector<uint8_t> fields = kit::bytes(kApp + GAME_BOOT_HANDLES, 0x24);
        EXPECT_EQ(step(), 0u);
        EXPECT_TRUE(g_log.empty());
        EXPECT_EQ(state(), s);
        EXPECT_EQ(kit::bytes(kApp + GAME_BOOT_HANDLES, 0x24), fields);
    }
    // Readiness is a test against zero, not for 1 and not for the sign: 0x80010002, negative as a
    // signed word, starts the loading just as 1 does.
    for (uint32_t status : {1u, 0x80010002u}) {
        SCOPED_TRACE(testing::Message() << "status " << status);
        psp_write32(kApp + GAME_BOOT_STATE, 1);
        g_script.clear();
        g_script[files_manager::STATUS_OR_READY] = {status};
        // Holds the step at its first poll. Otherwise the defaults would carry it through to state
        // 3 in the same call.
        g_script[ui_dialogs::CACHE_LOADING] = {1};
        EXPECT_EQ(step(), 1u);
        EXPECT_EQ(state(), 2u);
        EXPECT_EQ(callees(), cat({{files_manager::STATUS_OR_READY}, kStartCalls, {ui_dialogs::CACHE_LOADING}}));
    }
}

// Entries continue the step from its 48-byte frame (s0-s7 at sp+0, ra at
// sp+32) with s0 = the game object and s1 = 1.
TEST_F(BootLoading, EntriesContinueTheStep) {
    // v0_in stands for the result of the call that would just have returned to the entry address;
    // the step goes on as if it had made that call itself.
    struct Case {
        const char* what;
        uint32_t entry, state, v0_in;
        uint32_t v0;
        std::vector<uint32_t> calls;
    };
    // At 0x1B62C a v0 of 0 means the archive is pending, so the step leaves with 1 and makes no
    // calls. At 0x1B7C4 it opens the remaining tables, advances to state 2 and stops at the busy
    // cache. At 0x1B880 a v0 of 0 lets the 60 table pass, and the last two polls and the finish
    // follow.
    const Case cases[] = {
        {"busy exit", 0x1B92C, 2, 0, 1, {}},
        {"state-2 test in state 3", 0x1B80C, 3, 0, 0, {}},
        {"after the archive status, not ready", 0x1B62C, 1, 0, 1, {}},
        {"after the main tables open", 0x1B7C4, 1, 0, 1,
         {data_tables::OPEN_TABLE212, data_tables::OPEN_TABLE132, data_tables::OPEN_TABLE60, data_tables::OPEN_TABLE436,
          audio_sound::BGM_OPEN_BANK_ARCHIVE, sys::HEAP_LEAVE_ARENA, inlined::STEP1_ADVANCE,
          ui_dialogs::CACHE_LOADING}},
        {"after the third poll, ready", 0x1B880, 2, 0, 0, cat({{data_tables::FINISH_TABLE436, audio_sound::BGM_ARCHIVE_LOADING}, kFinish})},
        {"after the printf", 0x1B8E8, 2, 0, 0, {data_progress::SEED_UNLOCKED_ITEM_VALUES, inlined::STEP1_ADVANCE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_log.clear();
        g_script.clear();
        // Needed by the entry at 0x1B7C4, which reaches the cache poll. Clearing the script first
        // keeps an unused answer from carrying over to the next case.
        g_script[ui_dialogs::CACHE_LOADING] = {1};
        psp_write32(kApp + GAME_BOOT_STATE, c.state);
        // Builds by hand the frame that the skipped start of the step would have made, since the
        // exit code reloads the registers from it.
        const uint32_t sp = kit::kStackTop - 48;
        for (uint32_t i = 0; i < 8; ++i) psp_write32(sp + 4 * i, 0x5000 + i);
        psp_write32(sp + 32, 0xCAFE0);
        psp_cpu.gpr[PSP_SP] = sp;
        psp_cpu.gpr[PSP_S0] = kApp;
        psp_cpu.gpr[PSP_S1] = 1;
        psp_cpu.gpr[PSP_V0] = c.v0_in;
        // Called directly, because sp, s0, s1 and v0 were set by hand above and the entry expects
        // them as they are.
        psp_call_from_host(c.entry);
        EXPECT_EQ(psp_cpu.gpr[PSP_V0], c.v0);
        EXPECT_EQ(callees(), c.calls);
        // The exit must release all 48 bytes, which brings sp back to the stack top.
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
        EXPECT_EQ(psp_cpu.gpr[PSP_RA], 0xCAFE0u);
        // The values must come from the frame, not from the live registers: s0 held the game
        // object and s1 held 1 at the entry, yet they end as 0x5000 and 0x5001.
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(psp_cpu.gpr[PSP_S0 + i], 0x5000 + i);
    }
}

} // namespace
