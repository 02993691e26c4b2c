// List submission against firmware fakes: the list send at the head or the
// tail with its argument record and the recorded id, the stall-address
// update and when it stays quiet, and the synchronisation by mode through
// the synchronisation table.
#include "list_kit.h"

#include "graphics/ge.h"
#include "graphics/render.h"

#include <vector>

namespace {

using namespace list_kit;

// The same list address goes into every send, so a fake's first argument can be compared with it
// directly.
constexpr uint32_t kList = 0x08A00000;
constexpr uint32_t kCallbackId = 0x33;

class ListSubmit : public ::testing::Test {
protected:
    // The default state is set up by the module's own routine before the words the tests depend on
    // are overwritten. Putting that call last could undo the initialised flag or the callback id.
    void SetUp() override {
        kit::setup();
        ASSERT_EQ(register_displaylist(), 0);
        kit::call(0x000D8380); // default state
        psp_write32(GFX_INITIALISED, 1);
        psp_write32(GFX_CALLBACK_ID, kCallbackId);
        // Eight distinct values go into the saved registers, so a routine that restores them in
        // the wrong order is caught as well as one that loses them.
        for (int i = 0; i < 8; ++i) psp_cpu.gpr[PSP_S0 + i] = 0x5E000000u + (uint32_t)i;
    }
};

struct SendCase {
    uint32_t position;
    bool head;
};

TEST_F(ListSubmit, SendQueuesTheWholeListWithItsRecord) {
    std::vector<uint32_t> record;
    // The record is read while the fake runs, because it lies in the send's own stack frame and is
    // no longer valid once the send returns. The fake also supplies the id 0x80004, which should
    // end up in GFX_SENT_ID while the send itself returns 0.
    auto keep_record = [&record] {
        record.clear();
        for (uint32_t i = 0; i < 4; ++i) record.push_back(psp_read32(psp_cpu.gpr[PSP_A3] + 4 * i));
        psp_cpu.gpr[PSP_V0] = 0x80004;
    };
    kit::Fake& tail = kit::fake_nid(kEnqueue, 0, keep_record);
    kit::Fake& head = kit::fake_nid(kEnqueueHead, 0, keep_record);
    // Only position 1 goes to the head. Positions 0 and 2 both go to the tail, so the choice is a
    // test for 1 and not for non-zero.
    static const SendCase cases[] = {{1, true}, {0, false}, {2, false}};
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.position);
        tail.calls.clear();
        head.calls.clear();
        // The signal count starts at 9 and the id at 0, so the reset and the recording both show
        // as changes.
        psp_write32(GFX_SIGNAL_COUNT, 9);
        psp_write32(GFX_SENT_ID, 0);
        const kit::Preserved before = kit::preserved();
        EXPECT_EQ(kit::call(0x000D5148, {c.position, kList, 0x11, 0x22, 0x33}), 0u);
        EXPECT_TRUE(before == kit::preserved());
        const kit::Fake& used = c.head ? head : tail;
        EXPECT_TRUE((c.head ? tail : head).calls.empty());
        ASSERT_EQ(used.calls.size(), 1u);
        EXPECT_EQ(used.calls[0].args[0], kList);
        // A stall address of 0 lets the GE run the list to its end.
        EXPECT_EQ(used.calls[0].args[1], 0u);
        EXPECT_EQ(used.calls[0].args[2], kCallbackId);
        EXPECT_EQ(used.calls[0].args[3], before.gpr[9] - 32); // the record in the send's frame
        // The first word is the record's own size: four words of 4 bytes make 16. The caller's
        // last three arguments follow in order.
        EXPECT_EQ(record, (std::vector<uint32_t>{16, 0x11, 0x22, 0x33}));
        EXPECT_EQ(psp_read32(GFX_SENT_ID), 0x80004u);
        EXPECT_EQ(psp_read32(GFX_SIGNAL_COUNT), 0u);
    }
}

// The error code has its top bit set, so it is negative as a signed number. It goes back to the
// caller unchanged and the earlier id survives.
TEST_F(ListSubmit, FailedSendKeepsThePreviousId) {
    kit::fake_nid(kEnqueue, 0x80020190u);
    psp_write32(GFX_SENT_ID, 0x80001);
    EXPECT_EQ(kit::call(0x000D5148, {0, kList, 0, 0, 0}), 0x80020190u);
    EXPECT_EQ(psp_read32(GFX_SENT_ID), 0x80001u);
}

struct StallCase {
    const char* name;
    uint32_t kind, hold, firmware_result;
    bool called;
    uint32_t result;
};

// The firmware is called only for kind 0 with a clear hold word. A positive firmware result such
// as 5 becomes 0, while a negative one is passed on.
TEST_F(ListSubmit, StallUpdateFollowsTheImmediateListsWritePointer) {
    kit::Fake& update = kit::fake_nid(kUpdateStall);
    const StallCase cases[] = {
        {"immediate", 0, 0, 0, true, 0},
        {"positive firmware result", 0, 0, 5, true, 0},
        {"firmware error", 0, 0, 0x800201A2u, true, 0x800201A2u},
        {"hold word", 0, 1, 0, false, 0},
        {"deferred list", 4, 0, 0, false, 0},
        {"no list", 0xFFFFFFFFu, 0, 0, false, 0},
    };
    for (const StallCase& c : cases) {
        SCOPED_TRACE(c.name);
        update.calls.clear();
        update.result = c.firmware_result;
        // Kinds 0 to 4 have a context. 0xFFFFFFFF has none, so address 0 is planted and the hold
        // and write words are skipped.
        const uint32_t ctx = c.kind < 5 ? gfx_context_addr(c.kind) : 0;
        psp_write32(GFX_CURRENT_KIND, c.kind);
        psp_write32(GFX_CURRENT_CONTEXT, ctx);
        if (ctx) {
            psp_write32(ctx + GFX_CTX_HOLD, c.hold);
            // The uncached bit 0x40000000 is part of the write pointer and must reach the firmware
            // unchanged.
            psp_write32(ctx + GFX_CTX_WRITE, 0x48A00124u);
        }
        psp_write32(GFX_IMMEDIATE_ID, 0x80007);
        const kit::Preserved before = kit::preserved();
        EXPECT_EQ(kit::call(0x000D848C), c.result);
        EXPECT_TRUE(before == kit::preserved());
        ASSERT_EQ(update.calls.size(), c.called ? 1u : 0u);
        if (c.called) {
            EXPECT_EQ(update.calls[0].args[0], 0x80007u);
            EXPECT_EQ(update.calls[0].args[1], 0x48A00124u);
        }
    }
}

struct SyncCase {
    uint32_t mode;
    uint32_t nid; // 0: no firmware call
    uint32_t a0;
};

TEST_F(ListSubmit, SynchronisationByMode) {
    // The table has five rows and the last repeats the first, so mode 4 acts as mode 0. Modes 5, 7
    // and 0xFFFFFFFF fall outside it and must return 0 without a firmware call.
    kit::plant32(GFX_SYNC_TABLE, {kSyncDraw, kSyncNone, kSyncImmediate, kSyncLastSent, kSyncDraw});
    psp_write32(GFX_IMMEDIATE_ID, 0x80002);
    psp_write32(GFX_SENT_ID, 0x80005);
    kit::Fake& draw_sync = kit::fake_nid(kDrawSync, 0x71);
    kit::Fake& list_sync = kit::fake_nid(kListSync, 0x72);
    static const SyncCase cases[] = {
        {0, kDrawSync, 0x9}, {1, 0, 0}, {2, kListSync, 0x80002}, {3, kListSync, 0x80005},
        {4, kDrawSync, 0x9}, {5, 0, 0}, {7, 0, 0},           {0xFFFFFFFFu, 0, 0},
    };
    for (const SyncCase& c : cases) {
        SCOPED_TRACE(c.mode);
        draw_sync.calls.clear();
        list_sync.calls.clear();
        kit::call_log().clear();
        // A stale value in the result register proves that the 0 for an unknown mode is set by the
        // routine and not left over.
        psp_cpu.gpr[PSP_V0] = 0xDEAD;
        const kit::Preserved before = kit::preserved();
        const uint32_t result = kit::call(0x000D5BEC, {c.mode, 0x9});
        EXPECT_TRUE(before == kit::preserved());
        if (c.nid == 0) {
            EXPECT_EQ(result, 0u);
            EXPECT_TRUE(kit::call_log().empty());
            continue;
        }
        EXPECT_EQ(result, c.nid == kDrawSync ? 0x71u : 0x72u);
        ASSERT_EQ(kit::call_log(), (std::vector<uint32_t>{c.nid}));
        const kit::Fake& f = c.nid == kDrawSync ? draw_sync : list_sync;
        ASSERT_EQ(f.calls.size(), 1u);
        // Draw sync receives the caller's second argument, 9, as its first. List sync receives the
        // chosen list id first and the 9 after it.
        EXPECT_EQ(f.calls[0].args[0], c.a0);
        if (c.nid == kListSync) {
            EXPECT_EQ(f.calls[0].args[1], 0x9u);
        }
    }
}

// The immediate list on the runtime's own GE: words past the stall address
// wait for the next stall-address update, and the finish lets the GE run
// the rest of the list.
TEST(ImmediateListOnTheGe, GeRunsUpToTheStallAddressOnly) {
    ASSERT_NO_FATAL_FAILURE(setup_on_runtime_ge());
    fake_interrupts();
    plant_close_table();
    kit::call(0x000D8380);
    psp_write32(GFX_INITIALISED, 1);
    psp_write32(GFX_DEFAULTS_DONE, 1);
    psp_write32(GFX_DRAW_FORMAT, 2);
    g_psm = 0;

    ASSERT_EQ(kit::call(0x000D4BD4, {0, 0x48A00000u, 0x1000}), 0u);
    psp_ge_drain();
    EXPECT_EQ(g_psm, 0u); // the draw-buffer words lie past the stall address
    EXPECT_EQ(kit::call(0x000D848C), 0u);
    psp_ge_drain();
    EXPECT_EQ(g_psm, 2u);

    // The word is stored by hand at the returned pointer, and the next call moves the write
    // pointer past it. Neither step moves the stall address, so g_psm stays 2 until the finish,
    // when the word's data value 1 takes effect.
    const uint32_t p = kit::call(0x000D59A0, {0});
    psp_write32(p, 0xD2000001u);
    kit::call(0x000D59DC, {p + 4});
    psp_ge_drain();
    EXPECT_EQ(g_psm, 2u);
    EXPECT_EQ(kit::call(0x000D58C4), 24u);
    psp_ge_drain();
    EXPECT_EQ(g_psm, 1u);
    EXPECT_EQ(psp_read32(GFX_CURRENT_KIND), 0xFFFFFFFFu);
}

} // namespace
