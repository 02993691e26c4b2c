// The frame cycle over fake file requests, the run loop's statuses, the
// script file's opening and release, and the runners' drawing.
#include "script_kit.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/windows/exports.h"

#include <deque>

namespace {

using namespace sk;

constexpr uint32_t kCmd17 = 0x30320; // a handler of a later group, faked

class Frame : public ::testing::Test {
protected:
    std::deque<uint32_t> statuses; // what the fake command 17 returns, in turn
    std::vector<uint32_t> seen;    // the instruction address each call saw
    // The fake notes the instruction address before it picks a status, so `seen` also holds the
    // call that ends a script. Tests queue statuses after this runs.
    void SetUp() override {
        sk::setup();
        answer(kCmd17, [this](const Call& c) {
            seen.push_back(rd(c.args[1] + ST_INSN));
            // An empty queue yields, which ends the frame after one instruction; a test that sets
            // no statuses therefore moves one instruction per cycle.
            if (statuses.empty()) return kYield;
            const uint32_t s = statuses.front();
            statuses.pop_front();
            return s;
        });
    }
    // A runner constructed, initialised and opened on `name`, active.
    void open(const std::string& name, const std::vector<uint8_t>& file) {
        // The file is registered under the hash of its name, the same value the runner keeps in
        // SR_KEY, so tests reach the request through that hash. The order matters: construct,
        // initialise, open, then set the active flag, without which a cycle does nothing. The log
        // is cleared last so that tests see only what their cycles call.
        g_files[kit::name_hash(name)] = file;
        kit::plant_str(0x08600000, name);
        call(0x2F31C, {kRunner});
        call(0x2F6A0, {kRunner, data_progress::globals::SCRIPT_VAR_0, 0x500});
        call(0x3A77C, {kRunner, 0x08600000});
        psp_write32(kRunner + SR_FLAGS, rd(kRunner + SR_FLAGS) | SRF_ACTIVE);
        g_log.clear();
    }
    void cycle() { call(0x3A464, {kRunner}); }
    // Three command-17 instructions, then a return.
    static std::vector<uint8_t> three() {
        Asm a;
        a.entry(a.here());
        // Opcode 22 is command 17 plus 5, and each instruction is 8 bytes long. The three
        // therefore lie at offsets 8, 16 and 24, which are the numbers the tests below compare
        // against.
        for (int i = 0; i < 3; ++i) a.insn(22, 8, 0, 0);
        a.cmd(4, {});
        return a.b;
    }
};

TEST_F(Frame, OpenAsksTheSceneAndOpensByPathOrAsAnArchiveMember) {
    for (uint32_t archive : {0u, 0x4242u}) {
        sk::setup();
        g_archive = archive;
        psp_write16(kSceneTable + shell::scene::VSLOT_ARCHIVE, 0xFFF8); // this-adjustment -8
        kit::plant_str(0x08600000, "script/a.bin");
        call(0x2F31C, {kRunner});
        // An old copy and the loaded flag are planted so that opening has something to discard:
        // the heap delete must come before the archive query, and the code pointer must end as 0.
        psp_write32(kRunner + SR_CODE, 0x09100000);
        psp_write32(kRunner + SR_FLAGS, SRF_ACTIVE | SRF_LOADED);
        g_log.clear();
        call(0x3A77C, {kRunner, 0x08600000});
        const uint32_t open = archive ? files_manager::OPEN_MEMBER : files_manager::OPEN_PATH;
        EXPECT_EQ(callees(), (std::vector<uint32_t>{sys::HEAP_DELETE, kArchiveQuery, open}));
        // The table's 16-bit adjustment 0xFFF8 is -8 when read as signed, so the query must
        // receive the scene address less 8. Reading it unsigned would add 65528.
        EXPECT_EQ(g_log[1].args[0], kScene - 8);
        EXPECT_EQ(g_log[1].args[1], 1u);
        const Call& c = g_log[2];
        EXPECT_EQ(c.args[0], files_manager::globals::FILE_MANAGER);
        EXPECT_EQ(c.args[1], 0x08600000u);
        // A member open takes the archive as an extra argument after the name, which moves 0xFFFF
        // and 0 one place along compared with a path open.
        if (archive) {
            EXPECT_EQ(c.args[2], archive);
            EXPECT_EQ(c.args[3], 0xFFFFu);
            EXPECT_EQ(c.args[4], 0u);
        } else {
            EXPECT_EQ(c.args[2], 0xFFFFu);
            EXPECT_EQ(c.args[3], 0u);
        }
        EXPECT_EQ(rd(kRunner + SR_KEY), kit::name_hash("script/a.bin"));
        // The runner began active and loaded. Opening keeps bit 1, drops the loaded state and sets
        // bit 2, which stays until the copy has been made or refused.
        EXPECT_EQ(rd(kRunner + SR_FLAGS), 1u | 2u);
        EXPECT_EQ(code(), 0u);
    }
}

TEST_F(Frame, ReleaseOfTheCopyFreesItOnlyWhenThereIsOne) {
    call(0x2F31C, {kRunner});
    for (uint32_t block : {0x09100000u, 0u}) {
        g_log.clear();
        psp_write32(kRunner + SR_CODE, block);
        psp_write32(kRunner + SR_CODE_COPY, 0x1234);
        psp_write32(kRunner + SR_SIZE, 0x99);
        psp_write32(kRunner + SR_KEY, 0x77);
        call(0x3A738, {kRunner});
        // With no block the heap is not called, yet the three fields are still cleared. The key
        // survives in both cases, so a runner can still be matched by name after its code has
        // gone.
        EXPECT_EQ(callees().size(), block ? 1u : 0u);
        for (uint32_t f : {SR_CODE, SR_CODE_COPY, SR_SIZE}) EXPECT_EQ(rd(kRunner + f), 0u);
        EXPECT_EQ(rd(kRunner + SR_KEY), 0x77u);
    }
}

TEST_F(Frame, TheFileIsCopiedWhenReadyAndRunsInThatFrame) {
    const auto file = three();
    open("s.bin", file);
    const uint32_t key = kit::name_hash("s.bin");
    g_reqs[key].status = 0;
    // While the request reports status 0, a cycle asks for the status and does nothing more: no
    // allocation, and no instruction run.
    for (int k = 0; k < 2; ++k) cycle();
    EXPECT_EQ(callees(), (std::vector<uint32_t>{files_manager::STATUS, files_manager::STATUS}));
    EXPECT_TRUE(seen.empty());
    g_reqs[key].status = 1;
    g_log.clear();
    statuses = {kWait};
    cycle();
    // The close has to follow the memcpy, since the data is read from the request and closing
    // drops its last user. Command 17 comes at the end of the same list, so the script loses no
    // frame between loading and running.
    EXPECT_EQ(callees(),
              (std::vector<uint32_t>{files_manager::STATUS, files_manager::SIZE, sys::HEAP_ALLOC_IN, files_manager::DATA, kMemcpyNid,
                                                files_manager::CLOSE, kCmd17}));
    EXPECT_EQ(calls_to(sys::HEAP_ALLOC_IN)[0].args[1], file.size());
    EXPECT_EQ(calls_to(sys::HEAP_ALLOC_IN)[0].args[2], 4u);
    EXPECT_EQ(calls_to(sys::HEAP_ALLOC_IN)[0].args[3], 0x500u);
    EXPECT_EQ(kit::bytes(code(), file.size()), file);
    EXPECT_EQ(rd(kRunner + SR_CODE_COPY), code());
    EXPECT_EQ(rd(kRunner + SR_SIZE), file.size());
    EXPECT_EQ(rd(kRunner + SR_FLAGS), 1u | 4u);
    EXPECT_EQ(rd(kRunner + SR_KEY), key);
    EXPECT_EQ(g_closes[key], 1u);
    EXPECT_EQ(req(key), nullptr) << "its one user is gone";
    EXPECT_EQ(pc(), 8u); // waited: back on the first instruction
    EXPECT_EQ(rd(kRunner + SR_STATUS), 2u);
}

TEST_F(Frame, StatusesDecideWhatRunsThisFrameAndNext) {
    struct Row {
        const char* what;
        std::vector<uint32_t> statuses;
        std::vector<uint32_t> calls; // instruction offsets run in the first frame
        uint32_t pc, status;
    };
    // Status 0 goes on to the next instruction in the same frame, 1 stops after advancing, and 2
    // stops with the counter back on the instruction. Status 3 calls the same instruction once
    // more at once; the second call's status is stored, but the counter stays past the
    // instruction, so {3, 2} ends at 16 where a plain {2} ends at 8. A second 3 gives no third
    // call.
    const Row rows[] = {
        {"wait", {2}, {8}, 8, 2},
        {"next then yield", {0, 1}, {8, 16}, 24, 1},
        {"again then wait", {3, 2}, {8, 8}, 16, 2},
        {"again then again", {3, 3}, {8, 8}, 16, 3},
        {"any other value", {7}, {8}, 16, 7},
        {"end", {4}, {8}, 16, 4},
        {"again then end", {3, 4}, {8, 8}, 16, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts from a fresh kit, because the runner, the requests and the log would
        // otherwise carry over from the row before.
        SetUp();
        open("s.bin", three());
        statuses.assign(row.statuses.begin(), row.statuses.end());
        seen.clear();
        cycle();
        std::vector<uint32_t> offsets;
        for (uint32_t at : seen) offsets.push_back(at - code());
        // Once the script has ended, code() is 0 and the offsets computed above mean nothing, so
        // this row checks the number of calls and not their positions or the counter.
        if (row.status == kEnd) {
            // Released in the same frame cycle: the copy is gone.
            EXPECT_EQ(rd(kRunner + SR_RUN), 0u);
            EXPECT_EQ(code(), 0u);
            EXPECT_EQ(rd(kRunner + SR_FLAGS), 1u | 4u);
            EXPECT_EQ(seen.size(), row.calls.size());
            continue;
        }
        EXPECT_EQ(offsets, row.calls);
        EXPECT_EQ(pc(), row.pc);
        EXPECT_EQ(rd(kRunner + SR_STATUS), row.status);
        EXPECT_EQ(rd(kRunner + SR_RUN), 1u);
        // The next frame takes up at the program counter.
        seen.clear();
        statuses = {kYield};
        cycle();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0] - code(), row.pc);
    }
}

TEST_F(Frame, TheLocalsGetThePadAndTheMapBytesBeforeEveryRun) {
    open("s.bin", three());
    const uint32_t pad[4] = {0x11, 0x22, 0x33, 0x44}; // held, pressed, released, repeat
    for (uint32_t k = 0; k < 4; ++k) psp_write32(sys::globals::PAD + 20 + 4 * k, pad[k]);
    kit::plant8(data_progress::globals::RESUME_MAP, {0xF0, 0xF0, 0x7F});
    cycle();
    const uint32_t locals = rd(kThread + ST_LOCALS);
    // Overwriting the locals between two cycles shows that they are written again each frame, and
    // which ones are left alone.
    kit::fill(locals, LOCAL_BYTES, 0x5A);
    cycle();
    EXPECT_EQ(local(0), 0x11u);
    EXPECT_EQ(local(1), 0x22u);
    // Locals 2 and 3 take the pad words in swapped order: repeat comes before released, although
    // released comes first in memory.
    EXPECT_EQ(local(2), 0x44u);
    EXPECT_EQ(local(3), 0x33u);
    EXPECT_EQ(local(24), 0xF0u);
    // The first two map bytes are both 0xF0, yet local 24 is zero-extended and local 25
    // sign-extended.
    EXPECT_EQ(local(25), 0xFFFFFFF0u);
    EXPECT_EQ(local(26), 0x7Fu);
    for (uint32_t i : {4u, 23u, 27u, 30u}) EXPECT_EQ(local(i), 0x5A5A5A5Au) << i;
}

TEST_F(Frame, MembersAreUpdatedThenTheBundlesOnlyWhenActiveAndLoaded) {
    open("s.bin", three());
    cycle();
    psp_write32(kRunner + SR_UI, 0x09200000);
    psp_write32(kRunner + SR_PAGE, 0x09210000);
    psp_write32(kRunner + SR_WINDOW, 0x09220000);
    psp_write8(kRunner + SR_BUNDLE_COUNT, 3);
    // Bundle entries are 12 bytes apart with the pointer at +4. Entry 1 is null and entry 3 lies
    // past the count of 3, so only entries 0 and 2 may be updated.
    for (uint32_t i = 0; i < 4; ++i)
        psp_write32(kRunner + SR_BUNDLES + 12 * i + 4, i == 1 ? 0 : 0x09300000 + i);
    g_log.clear();
    cycle();
    EXPECT_EQ(callees(),
              (std::vector<uint32_t>{ui_layers::UPDATE, ui_list_sources::PAGE_REFRESH, ui_windows::WINDOW_UPDATE, gfx_bundles::UPDATE,
                                                gfx_bundles::UPDATE, kCmd17}));
    EXPECT_EQ(g_log[0].args[0], 0x09200000u);
    EXPECT_EQ(g_log[1].args[0], 0x09210000u);
    EXPECT_EQ(g_log[2].args[0], 0x09220000u);
    EXPECT_EQ(g_log[3].args[0], 0x09300000u);
    EXPECT_EQ(g_log[4].args[0], 0x09300002u);
    // Both flags are needed. With one or neither, the cycle makes no call at all, not even a
    // status request to the file manager.
    for (uint32_t flags : {SRF_LOADED, SRF_ACTIVE, 0u}) {
        psp_write32(kRunner + SR_FLAGS, flags);
        g_log.clear();
        cycle();
        EXPECT_TRUE(g_log.empty()) << flags;
    }
}

TEST_F(Frame, EndingReleasesTheRunnerInTheSameCycle) {
    open("s.bin", three());
    psp_write32(kRunner + SR_PAGE, 0x09210000);
    statuses = {kEnd};
    cycle();
    const auto order = callees();
    EXPECT_EQ(order.front(), files_manager::STATUS);
    EXPECT_EQ(std::count(order.begin(), order.end(), ui_windows::PAGE_DESTROY), 1);
    EXPECT_EQ(rd(kRunner + SR_PAGE), 0u);
    EXPECT_EQ(rd(kRunner + SR_RUN), 0u);
    EXPECT_EQ(rd(kRunner + SR_STATUS), 4u);
    g_log.clear();
    // The run state alone stops this cycle: ending leaves the flags at 1 | 4, as the status table
    // test checks.
    cycle(); // nothing runs again
    EXPECT_TRUE(g_log.empty());
}

TEST_F(Frame, ARefusedCopyEndsTheScriptAndLetsTheRequestGo) {
    open("s.bin", three());
    // Allocation is refused only after open(), so the runner already has its tables and the copy
    // is the first thing to fail.
    g_alloc_ok = [](uint32_t) { return false; };
    cycle();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(sc_refusals(SC_REFUSE_COPY_ALLOC), 1u);
    EXPECT_EQ(g_closes[kit::name_hash("s.bin")], 1u);
    EXPECT_EQ(code(), 0u);
    EXPECT_EQ(rd(kRunner + SR_RUN), 0u);
    // The loading bit must go as well as the request, or a later cycle would ask about a file that
    // is already closed.
    EXPECT_EQ(rd(kRunner + SR_FLAGS) & 2u, 0u);
    EXPECT_EQ(calls_to(kMemcpyNid).size(), 0u);
    // The tables went with the release.
    EXPECT_EQ(rd(kThread + ST_LOCALS), 0u);
}

TEST_F(Frame, AFileTooShortForItsEntryWordEndsCleanly) {
    for (uint32_t size : {0u, 4u, 7u, 8u}) {
        SCOPED_TRACE(size);
        SetUp();
        std::vector<uint8_t> file(size, 0x16); // opcode 0x1616 if ever read
        open("s.bin", file);
        if (size == 0) g_reqs[kit::name_hash("s.bin")].size = 0;
        cycle();
        EXPECT_TRUE(seen.empty());
        EXPECT_EQ(rd(kRunner + SR_RUN), 0u);
        // The two counters are added because either check may turn the file away; what matters is
        // exactly one refusal and no instruction run.
        EXPECT_EQ(sc_refusals(SC_REFUSE_INSN) + sc_refusals(SC_REFUSE_COPY_ALLOC), 1u);
    }
}

TEST_F(Frame, ARunnerRefusedItsTablesEndsInItsFirstCycle) {
    g_files[kit::name_hash("s.bin")] = three();
    kit::plant_str(0x08600000, "s.bin");
    call(0x2F31C, {kRunner});
    // Only blocks of 0x100 bytes are refused, which is 64 words of 4 bytes, the capacity of the
    // value stack. Allocation works again before the file is opened, so the failure can only come
    // from the set-up.
    g_alloc_ok = [](uint32_t size) { return size != 0x100; };
    call(0x2F6A0, {kRunner, data_progress::globals::SCRIPT_VAR_0, 0x500});
    g_alloc_ok = nullptr;
    call(0x3A77C, {kRunner, 0x08600000});
    psp_write32(kRunner + SR_FLAGS, rd(kRunner + SR_FLAGS) | SRF_ACTIVE);
    // With the file still loading, the runner has no code to fail on, so ending now shows that the
    // missing table is noticed without waiting for the file.
    g_reqs[kit::name_hash("s.bin")].status = 0; // still loading
    cycle();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(rd(kRunner + SR_RUN), 0u);
}

TEST_F(Frame, DrawingOrdersTheMembersAndWalksTheBundles) {
    call(0x2F31C, {kRunner});
    g_log.clear();
    call(0x3A690, {kRunner});
    EXPECT_TRUE(g_log.empty());
    psp_write32(kRunner + SR_UI, 0x09200000);
    psp_write32(kRunner + SR_PAGE, 0x09210000);
    psp_write32(kRunner + SR_WINDOW, 0x09220000);
    psp_write8(kRunner + SR_BUNDLE_COUNT, 2);
    for (uint32_t i = 0; i < 3; ++i) psp_write32(kRunner + SR_BUNDLES + 12 * i + 4, i == 0 ? 0 : 0x09300000 + i);
    call(0x3A690, {kRunner});
    // Window, page, then UI is the reverse of the update order. Bundles follow: entry 0 is null
    // and entry 2 is past the count of 2, which leaves entry 1.
    EXPECT_EQ(callees(),
              (std::vector<uint32_t>{ui_layers::DRAW, ui_windows::PAGE_DRAW, ui_layers::DRAW, gfx_bundles::DRAW}));
    EXPECT_EQ(g_log[0].args[0], 0x09220000u);
    EXPECT_EQ(g_log[1].args[0], 0x09210000u);
    EXPECT_EQ(g_log[2].args[0], 0x09200000u);
    EXPECT_EQ(g_log[3].args[0], 0x09300001u);
    // The holder draws each occupied slot, whatever its state.
    kit::fill(kHolder, 92, 0);
    // The same runner sits in slots 1 and 3, with 0 and 2 empty. It has one drawable bundle, so
    // two bundle draws mean that both slots were visited and the gaps skipped.
    psp_write32(kHolder + SH_SLOTS + 4, kRunner);
    psp_write32(kHolder + SH_SLOTS + 12, kRunner);
    psp_write32(kRunner + SR_FLAGS, 0);
    g_log.clear();
    call(0x47B9C, {kHolder});
    EXPECT_EQ(calls_to(gfx_bundles::DRAW).size(), 2u);
}

} // namespace
