// Start-up, default state and shutdown against firmware fakes: the calls of
// a start-up in order with their arguments, the exact image of the global
// block afterwards, each failure path, the refusals of a second start-up
// and of a shutdown before it, the hook installation, and the GE signal and
// finish handlers with and without user hooks.
#include "list_kit.h"

#include "graphics/ge.h"
#include "graphics/render.h"

#include <vector>

namespace {

using namespace list_kit;
using Words = std::vector<uint32_t>;

// A word of four such bytes reads back as kMarker, so a word that still equals kMarker after a
// call was not written by it.
constexpr uint8_t kMarkerByte = 0xA5;
constexpr uint32_t kMarker = 0xA5A5A5A5u;
// The three ids differ from each other, so an id that is stored in the wrong word or passed to the
// wrong call fails the comparison.
constexpr uint32_t kFlagId = 0x4001, kCallbackId = 0x2, kListId = 0x80003;

// Non-owning pointers to the fakes that SetUp registers. A test changes a fake's result to force a
// failure and reads its recorded calls afterwards.
struct Firmware {
    kit::Fake* edram;
    kit::Fake* create;
    kit::Fake* set_callback;
    kit::Fake* enqueue;
    kit::Fake* list_sync;
    kit::Fake* draw_sync;
    kit::Fake* remove;
    kit::Fake* unset;
};

// Fixture for the start-up, shutdown and hook tests. Each test begins with a marker-filled global
// block whose initialised word is 0, and with firmware fakes that all succeed.
class LibInit : public ::testing::Test {
protected:
    Firmware fw{};
    Words handler_record;

    void SetUp() override {
        kit::setup();
        ASSERT_EQ(register_displaylist(), 0);
        fw.edram = &kit::fake_nid(kEdramAddr, 0x04000000);
        fw.create = &kit::fake_nid(kCreateFlag, kFlagId);
        // The four words at a0 are copied while the call runs, because the guest may reuse that
        // memory once the call returns. The lambda also puts the result into v0, so a test forces
        // a failure through set_callback_result and not through the fake's own result.
        fw.set_callback = &kit::fake_nid(kSetCallback, 0, [this] {
            handler_record = words(psp_cpu.gpr[PSP_A0], 4);
            psp_cpu.gpr[PSP_V0] = set_callback_result;
        });
        fw.enqueue = &kit::fake_nid(kEnqueue, kListId);
        fw.list_sync = &kit::fake_nid(kListSync, 0);
        fw.draw_sync = &kit::fake_nid(kDrawSync, 0);
        fw.remove = &kit::fake_nid(kDeleteFlag, 0);
        fw.unset = &kit::fake_nid(kUnsetCallback, 0);
        kit::fill(GFX_GLOBALS, GFX_GLOBALS_END - GFX_GLOBALS, kMarkerByte);
        // Must come after the fill: a marker in this word is not zero, and the start-up refuses to
        // run when the block counts as initialised.
        psp_write32(GFX_INITIALISED, 0);
        // Each callee-saved register gets its own value, so a routine that loses one or restores
        // two in the wrong order changes what the test compares.
        for (int i = 0; i < 8; ++i) psp_cpu.gpr[PSP_S0 + i] = 0x5E000000u + (uint32_t)i;
        // Cleared last, so that the log holds only the calls which the test itself causes.
        kit::call_log().clear();
    }

    uint32_t set_callback_result = kCallbackId;
};

// The global block after a successful start-up from a marker-filled block.
std::vector<uint8_t> expected_globals() {
    // Starts from the marker too, so a byte that neither table below sets is expected to stay
    // unwritten. A stray store by the start-up therefore fails the comparison.
    std::vector<uint8_t> image(GFX_GLOBALS_END - GFX_GLOBALS, kMarkerByte);
    // Stores a word in the guest's little-endian order: 480 is 0x1E0 and becomes the bytes E0 01
    // 00 00.
    auto put = [&image](uint32_t address, uint32_t value) {
        for (uint32_t i = 0; i < 4; ++i) image[address - GFX_GLOBALS + i] = (uint8_t)(value >> (8 * i));
    };
    const std::pair<uint32_t, uint32_t> globals[] = {
        {GFX_SIGNAL_HOOK, 0},      {GFX_FINISH_HOOK, 0},      {GFX_EVENT_FLAG, kFlagId},
        {GFX_INITIALISED, 1},      {GFX_DEFAULTS_DONE, 0},    {GFX_DISPLAY_ON, 0},
        {GFX_CURRENT_KIND, ~0u},   {GFX_CALL_CLOSE_FLAG, 0},  {GFX_EDRAM_BASE, 0x04000000},
        {GFX_IMMEDIATE_ID, kListId}, {GFX_CALLBACK_ID, kCallbackId}, {GFX_DRAW_FORMAT, 1},
        {GFX_FB_WIDTH, 480},       {GFX_DRAW_OFFSET, 0},      {GFX_DISPLAY_OFFSET, 0},
        {GFX_DEPTH_OFFSET, 0},     {GFX_DEPTH_WIDTH, 0},      {GFX_DISPLAY_WIDTH, 480},
        {GFX_DISPLAY_HEIGHT, 272}, {GFX_ENABLED_STATES, 0},   {GFX_CURRENT_CONTEXT, 0},
    };
    for (const auto& [a, v] : globals) put(a, v);
    // Offset and value pairs, the same for all five contexts. The gaps count as well: offsets 4 to
    // 15 and 20 to 147 are not listed, so the start-up must leave the marker there.
    const std::pair<uint32_t, uint32_t> fields[] = {
        {0, 4},   {16, 0},  {148, 100}, {152, 0}, {156, 1}, {160, 480}, {164, 272}, {168, 0},
        {172, 0}, {176, 0}, {180, 0},   {184, 0}, {188, 0}, {192, 0},   {196, 0},   {200, 0},
        {204, 0}, {208, 0}, {212, 0xFFFF}, {216, 0}, {220, 1}, {224, 0}, {228, 0}, {232, 0},
        {236, 0}, {240, 0}, {244, 0},   {248, ~0u},
    };
    for (uint32_t k = 0; k < 5; ++k)
        for (const auto& [off, v] : fields) put(gfx_context_addr(k) + off, v);
    return image;
}

TEST_F(LibInit, StartUpCallsFirmwareInOrderAndWritesTheDefaultState) {
    // f20 is callee-saved, and a value other than zero makes a missing restore visible.
    psp_cpu.fpr[20] = 2.5f;
    const kit::Preserved before = kit::preserved();
    EXPECT_EQ(kit::call(0x000D4A98), 0u);
    EXPECT_TRUE(before == kit::preserved());
    EXPECT_EQ(kit::call_log(),
              (Words{kEdramAddr, kCreateFlag, kSetCallback, kEnqueue, kListSync, kDrawSync}));
    const kit::FakeCall& create = fw.create->calls.at(0);
    EXPECT_EQ(Words(create.args.begin(), create.args.begin() + 4), (Words{0x000F20FC, 0x200, 1, 0}));
    // The record pairs each handler with the argument it will receive: first the signal handler,
    // then the finish handler, both with the global block. The GeHandlers tests call these same
    // two addresses directly.
    EXPECT_EQ(handler_record, (Words{0x000D82CC, GFX_GLOBALS, 0x000D834C, GFX_GLOBALS}));
    const kit::FakeCall& q = fw.enqueue->calls.at(0);
    // The order is list, stall address, callback id and argument. A stall address of 0 lets the GE
    // run the list to its end, and the id is 0xFFFFFFFF although a callback was registered just
    // before.
    EXPECT_EQ(Words(q.args.begin(), q.args.begin() + 4), (Words{0x000F2C34, 0, 0xFFFFFFFFu, 0}));
    // The wait must use the id that the queue call returned. It comes before the wait for drawing,
    // as the call log above requires.
    EXPECT_EQ(fw.list_sync->calls.at(0).args[0], kListId);
    EXPECT_EQ(fw.list_sync->calls.at(0).args[1], 0u);
    EXPECT_EQ(fw.draw_sync->calls.at(0).args[0], 0u);
    EXPECT_EQ(kit::bytes(GFX_GLOBALS, GFX_GLOBALS_END - GFX_GLOBALS), expected_globals());

    // A second start-up changes nothing.
    psp_write32(GFX_DISPLAY_WIDTH, 360);
    // The image is taken after the width was changed to 360. A second start-up that wrote the
    // defaults again would put back 480 and differ from it.
    const std::vector<uint8_t> image = kit::bytes(GFX_GLOBALS, GFX_GLOBALS_END - GFX_GLOBALS);
    kit::call_log().clear();
    // The empty log shows that the refusal comes before the first firmware call, so nothing is
    // registered twice.
    EXPECT_EQ(kit::call(0x000D4A98), 0x80000020u);
    EXPECT_TRUE(kit::call_log().empty());
    EXPECT_EQ(kit::bytes(GFX_GLOBALS, GFX_GLOBALS_END - GFX_GLOBALS), image);
    EXPECT_TRUE(before == kit::preserved());
}

// One failing start-up: the results of the three calls that can fail, the expected call log, and
// the two id words afterwards. kMarker in an id word means it was never written, 0xFFFFFFFF that
// it was reset during the undo.
struct FailureCase {
    const char* name;
    uint32_t create, set_callback, enqueue;
    Words calls;
    uint32_t flag_word, callback_word;
};

TEST_F(LibInit, FailedStartUpsUndoWhatTheyRegistered) {
    // Each case fails one step later than the one before. A failed event flag leaves nothing to
    // undo, a failed callback deletes the flag, and a failed queue deletes the flag and then
    // unsets the callback.
    const FailureCase cases[] = {
        {"event flag", 0x80020190u, kCallbackId, kListId, {kEdramAddr, kCreateFlag}, kMarker, kMarker},
        {"callback", kFlagId, 0x80000023u, kListId,
         {kEdramAddr, kCreateFlag, kSetCallback, kDeleteFlag}, 0xFFFFFFFFu, kMarker},
        {"queue", kFlagId, kCallbackId, 0x80020190u,
         {kEdramAddr, kCreateFlag, kSetCallback, kEnqueue, kDeleteFlag, kUnsetCallback}, 0xFFFFFFFFu,
         0xFFFFFFFFu},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The block is refilled for each case, since the undo of an earlier one leaves 0xFFFFFFFF
        // where a later one may expect the marker.
        kit::fill(GFX_GLOBALS, GFX_GLOBALS_END - GFX_GLOBALS, kMarkerByte);
        psp_write32(GFX_INITIALISED, 0);
        for (kit::Fake& f : kit::fakes()) f.calls.clear();
        kit::call_log().clear();
        fw.create->result = c.create;
        set_callback_result = c.set_callback;
        fw.enqueue->result = c.enqueue;
        // The expected return value is the first result that is not the good id. In the callback
        // case create is 0x4001, so the choice falls to 0x80000023.
        const uint32_t failure = c.create != kFlagId         ? c.create
                                 : c.set_callback != kCallbackId ? c.set_callback
                                                                 : c.enqueue;
        const kit::Preserved before = kit::preserved();
        EXPECT_EQ(kit::call(0x000D4A98), failure);
        EXPECT_TRUE(before == kit::preserved());
        EXPECT_EQ(kit::call_log(), c.calls);
        // Both loops may run zero times. The log comparison above already fixes how many undo
        // calls there are, so these only check that each one gets the right id.
        for (const kit::FakeCall& d : fw.remove->calls) EXPECT_EQ(d.args[0], kFlagId);
        for (const kit::FakeCall& u : fw.unset->calls) EXPECT_EQ(u.args[0], kCallbackId);
        EXPECT_EQ(psp_read32(GFX_EVENT_FLAG), c.flag_word);
        EXPECT_EQ(psp_read32(GFX_CALLBACK_ID), c.callback_word);
        EXPECT_EQ(psp_read32(GFX_INITIALISED), 0u);
        EXPECT_EQ(psp_read32(GFX_CURRENT_KIND), 0xFFFFFFFFu); // the defaults are written
        // Holds for the event flag case as well, which stops at the second firmware call: the base
        // address is stored before anything can fail.
        EXPECT_EQ(psp_read32(GFX_EDRAM_BASE), 0x04000000u);
    }
}

TEST_F(LibInit, ShutdownAndStartUpAgain) {
    const std::vector<uint8_t> untouched = kit::bytes(GFX_GLOBALS, GFX_GLOBALS_END - GFX_GLOBALS);
    // The initialised word is 0 here, so the shutdown refuses, calls no firmware and leaves the
    // block as it was, byte for byte.
    EXPECT_EQ(kit::call(0x000D584C), 0x80000001u);
    EXPECT_TRUE(kit::call_log().empty());
    EXPECT_EQ(kit::bytes(GFX_GLOBALS, GFX_GLOBALS_END - GFX_GLOBALS), untouched);

    ASSERT_EQ(kit::call(0x000D4A98), 0u);
    // Gives the shutdown an open context to clear. After a fresh start-up the word is 0 already
    // and the check below would prove nothing.
    psp_write32(GFX_CURRENT_CONTEXT, gfx_context_addr(4));
    kit::call_log().clear();
    const kit::Preserved before = kit::preserved();
    EXPECT_EQ(kit::call(0x000D584C), 0u);
    EXPECT_TRUE(before == kit::preserved());
    // The shutdown releases in the same order as the undo of a failed start-up: event flag first,
    // then callback.
    EXPECT_EQ(kit::call_log(), (Words{kDeleteFlag, kUnsetCallback}));
    EXPECT_EQ(fw.remove->calls.at(0).args[0], kFlagId);
    EXPECT_EQ(fw.unset->calls.at(0).args[0], kCallbackId);
    EXPECT_EQ(psp_read32(GFX_EVENT_FLAG), 0xFFFFFFFFu);
    EXPECT_EQ(psp_read32(GFX_CALLBACK_ID), 0xFFFFFFFFu);
    EXPECT_EQ(psp_read32(GFX_CURRENT_CONTEXT), 0u);
    EXPECT_EQ(psp_read32(GFX_INITIALISED), 0u);

    // Leftovers planted while the library is down: a current context, and a link to kind 3 in
    // context 2. The next start-up must overwrite both.
    psp_write32(GFX_CURRENT_CONTEXT, gfx_context_addr(4));
    psp_write32(gfx_context_addr(2) + GFX_CTX_LINK, 3);
    EXPECT_EQ(kit::call(0x000D4A98), 0u);
    EXPECT_EQ(psp_read32(GFX_CURRENT_CONTEXT), 0u);
    EXPECT_EQ(ctx_word(2, GFX_CTX_LINK), 0xFFFFFFFFu);
    EXPECT_EQ(psp_read32(GFX_INITIALISED), 1u);
}

TEST_F(LibInit, HookInstallationTellsBothHooksAndReturnsTheDrawHooksResult) {
    constexpr uint32_t kDisplayHook = 0x00200000, kDrawHook = 0x00200100;
    kit::Fake& display = kit::fake(kDisplayHook, 0x33);
    kit::Fake& draw = kit::fake(kDrawHook, 0x44);
    // Three words in a row: format, buffer width and draw offset. The draw hook receives them in
    // another order, as format, offset, width.
    kit::plant32(GFX_DRAW_FORMAT, {3, 512, 0x88000});
    kit::plant32(GFX_DISPLAY_WIDTH, {480, 272});
    kit::call_log().clear();
    const kit::Preserved before = kit::preserved();
    // Installing the hooks calls both at once. The result is the draw hook's 0x44, and the display
    // hook's 0x33 is dropped.
    EXPECT_EQ(kit::call(0x000D57E0, {0x00200200, 0x00200300, kDisplayHook, kDrawHook}), 0x44u);
    EXPECT_TRUE(before == kit::preserved());
    EXPECT_EQ(words(GFX_HOOK_PRE_SWAP, 4), (Words{0x00200200, 0x00200300, kDisplayHook, kDrawHook}));
    EXPECT_EQ(kit::call_log(), (Words{kDisplayHook, kDrawHook}));
    const kit::FakeCall& d = display.calls.at(0);
    EXPECT_EQ(Words(d.args.begin(), d.args.begin() + 3), (Words{3, 480, 272}));
    // The return address pins the call site inside the routine: 0x48 bytes from its start for the
    // display hook and 0x58 for the draw hook.
    EXPECT_EQ(d.ra, 0x000D5828u);
    const kit::FakeCall& w = draw.calls.at(0);
    EXPECT_EQ(Words(w.args.begin(), w.args.begin() + 3), (Words{3, 0x88000, 512}));
    EXPECT_EQ(w.ra, 0x000D5838u);
}

// Fixture for calling the two GE handlers directly, without a start-up. It sets just the words
// they use: both hooks, the signal count and the event flag id.
class GeHandlers : public ::testing::Test {
protected:
    kit::Fake* set_flag = nullptr;
    void SetUp() override {
        kit::setup();
        ASSERT_EQ(register_displaylist(), 0);
        set_flag = &kit::fake_nid(kSetFlag, 0);
        // The words below must be written after this fill. A marker left in a hook word is not
        // zero and would be taken for a hook address.
        kit::fill(GFX_GLOBALS, 52, kMarkerByte);
        psp_write32(GFX_SIGNAL_HOOK, 0);
        psp_write32(GFX_FINISH_HOOK, 0);
        psp_write32(GFX_SIGNAL_COUNT, 0);
        psp_write32(GFX_EVENT_FLAG, kFlagId);
        for (int i = 0; i < 8; ++i) psp_cpu.gpr[PSP_S0 + i] = 0x5E000000u + (uint32_t)i;
        kit::call_log().clear();
    }
};

TEST_F(GeHandlers, SignalsFillTheRingCallTheHookThenSetTheFlag) {
    constexpr uint32_t kHook = 0x00200400;
    kit::Fake& hook = kit::fake(kHook, 0);
    psp_write32(GFX_SIGNAL_HOOK, kHook);
    const kit::Preserved before = kit::preserved();
    // The upper half of the signal value changes on every call and must be dropped. For i = 5 the
    // argument is 0x00062345, and 0x2345 reaches the ring and the hook.
    for (uint32_t i = 0; i < 17; ++i) kit::call(0x000D82CC, {0x00010000u * (i + 1) + 0x2340 + i, GFX_GLOBALS, 0xCAFE});
    EXPECT_TRUE(before == kit::preserved());
    EXPECT_EQ(psp_read32(GFX_SIGNAL_COUNT), 17u);
    EXPECT_EQ(psp_read16(GFX_SIGNAL_HISTORY), 0x2340u + 16); // the seventeenth overwrote the first
    // Slots 1 to 15 still hold the second to the sixteenth signal. The count itself goes on to 17
    // and does not wrap with the ring.
    for (uint32_t k = 1; k < 16; ++k) EXPECT_EQ(psp_read16(GFX_SIGNAL_HISTORY + 2 * k), 0x2340u + k);
    Words order;
    for (int i = 0; i < 17; ++i) order.insert(order.end(), {kHook, kSetFlag});
    EXPECT_EQ(kit::call_log(), order);
    EXPECT_EQ(hook.calls.at(5).args[0], 0x2345u);
    // The hook's second argument is the handler's third one. The handler's second argument, the
    // global block, is not passed on.
    EXPECT_EQ(hook.calls.at(5).args[1], 0xCAFEu);
    EXPECT_EQ(set_flag->calls.at(0).args[0], kFlagId);
    EXPECT_EQ(set_flag->calls.at(0).args[1], 1u);
    EXPECT_EQ(psp_read32(GFX_EVENT_FLAG + 4), kMarker); // nothing past the record's words
}

TEST_F(GeHandlers, WithoutHooksOnlyTheRingAndTheFlag) {
    kit::call(0x000D82CC, {0x00012345, GFX_GLOBALS, 0});
    EXPECT_EQ(psp_read16(GFX_SIGNAL_HISTORY), 0x2345u);
    // The next slot keeps its marker, so one signal writes one halfword.
    EXPECT_EQ(psp_read16(GFX_SIGNAL_HISTORY + 2), 0xA5A5u);
    EXPECT_EQ(kit::call_log(), (Words{kSetFlag}));
    kit::call_log().clear();
    const std::vector<uint8_t> image = kit::bytes(GFX_GLOBALS, 52);
    const kit::Preserved before = kit::preserved();
    // Without a hook the finish handler does nothing visible: no call, and no change in the first
    // 52 bytes of the block.
    kit::call(0x000D834C, {0x00012345, GFX_GLOBALS, 0});
    EXPECT_TRUE(before == kit::preserved());
    EXPECT_TRUE(kit::call_log().empty());
    EXPECT_EQ(kit::bytes(GFX_GLOBALS, 52), image);
}

TEST_F(GeHandlers, FinishCallsOnlyItsHook) {
    constexpr uint32_t kHook = 0x00200500;
    kit::Fake& hook = kit::fake(kHook, 0);
    psp_write32(GFX_FINISH_HOOK, kHook);
    const std::vector<uint8_t> image = kit::bytes(GFX_GLOBALS, 52);
    const kit::Preserved before = kit::preserved();
    kit::call(0x000D834C, {0x00012345, GFX_GLOBALS, 0xBEEF});
    EXPECT_TRUE(before == kit::preserved());
    EXPECT_EQ(kit::call_log(), (Words{kHook}));
    EXPECT_EQ(hook.calls.at(0).args[0], 0x2345u);
    EXPECT_EQ(hook.calls.at(0).args[1], 0xBEEFu);
    EXPECT_EQ(hook.calls.at(0).ra, 0x000D8378u);
    // Unlike the signal handler, the finish handler leaves the ring and the count alone and sets
    // no event flag, even when it has a hook to call.
    EXPECT_EQ(kit::bytes(GFX_GLOBALS, 52), image);
}

// With the runtime's own GE: the callback id is 0 and the module's initial
// list has run when the start-up returns.
TEST(LibInitOnTheGe, InitialListHasRunWhenStartUpReturns) {
    // A fatal failure inside a helper only returns from the helper. This wrapper ends the test as
    // well, so the start-up does not run on a half-made GE.
    ASSERT_NO_FATAL_FAILURE(setup_on_runtime_ge());
    kit::fake_nid(kCreateFlag, kFlagId);
    // Planted at the address which the start-up queues: a pixel format word with value 2, then
    // finish and end. g_psm is set to 0 next, so the 2 read later can only come from this list.
    kit::plant32(0x000F2C34, {0xD2000002u, 0x0F000000u, 0x0C000000u});
    g_psm = 0;
    EXPECT_EQ(kit::call(0x000D4A98), 0u);
    EXPECT_EQ(g_psm, 2u);
    EXPECT_EQ(psp_read32(GFX_CALLBACK_ID), 0u);
    EXPECT_EQ(psp_read32(GFX_IMMEDIATE_ID), 0x80000u);
    EXPECT_EQ(psp_read32(GFX_EDRAM_BASE), 0x04000000u);
    EXPECT_EQ(psp_read32(GFX_INITIALISED), 1u);
}

} // namespace
