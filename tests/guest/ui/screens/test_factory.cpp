// The screen factory, the open and the screen exit against recording fakes
// of the heap, the page close, the screens' constructors and class tables,
// and the flow dispatch.
#include "screens_kit.h"
#include "guest/flow/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

using scr::calls_to;
using scr::kPage;

// These addresses are plain data or call targets that the fakes answer, so no real screen code
// runs here. They lie outside the fake heap's first block, which keeps an old screen distinct from
// a newly made one.
constexpr uint32_t kVtable = 0x08860000;  // a screen's class table
constexpr uint32_t kOldScreen = 0x08870000;
constexpr uint32_t kDtor = 0x00070000, kInit = 0x00070010, kCloseHook = 0x00070020;

// A row pairs the byte count the creator must ask of the heap with the constructor it must then
// call on the block.
struct SlotRow {
    uint32_t size, ctor;
};
// Object size and constructor of slots 0..12.
constexpr SlotRow kSlots[13] = {
    {0x7E4, 0x50AF4}, {0x1DC, 0x47C58}, {0x2D8, 0x4EB50}, {0x4D0, 0x55B6C}, {0x68, 0x4E280},
    {0x640, 0x58234}, {0x2E30, 0x4AF4C}, {0xB8, 0x5C258}, {0x290C, 0x602A0}, {0x3B4, 0x5D664},
    {0x38, 0x55174}, {0x248, 0x4D900}, {0x134, 0x5A858},
};

// The module's slot table, a class table whose init entry adjusts the
// object by 4, constructors that store it, and a page close that runs the
// screen's close hook and deleting destructor (flags 3) as the page does.
void world(uint32_t arena) {
    // setup() leaves a page with arena id 0xFFFF, so the page is built again with the arena the
    // test asked for. It also clears the fakes, which is why the ones below are installed
    // afterwards.
    scr::setup();
    scr::make_page(arena);
    // The creators lie 0x38 bytes apart, so slot 7 is planted as 0x44640 + 0x188 = 0x447C8.
    for (uint32_t k = 0; k < 13; ++k) kit::plant32(SCR_SLOT_TABLE + 4 * k, {0x44640 + 0x38 * k});
    // The 4 sits in the word just before kInit and is added to the object pointer for that call,
    // so init receives obj + 4. The destructor sits at byte 12 and the close hook at byte 28.
    kit::plant32(kVtable, {0, 0, 0, kDtor, 4, kInit, 0, kCloseHook, 0, 0, 0, 0});
    for (const SlotRow& s : kSlots)
        scr::answer(s.ctor, [](const scr::Call& c) {
            // Init is reached through this pointer, so a constructor that did not store it would
            // leave the creator with no class table to call through.
            psp_write32(c.args[0] + SCREEN_VTABLE, kVtable);
            return c.args[0];
        });
    scr::quiet(kDtor);
    scr::quiet(kInit);
    scr::quiet(kCloseHook);
    scr::answer(ui_windows::PAGE_CLOSE_SCREEN, [](const scr::Call& c) {
        // The two nested calls below change the return address register, so it is kept here and
        // put back before the fake returns.
        const uint32_t page = c.args[0], ra = psp_cpu.gpr[PSP_RA];
        const uint32_t screen = psp_read32(page + ui_windows::menu_page::SCREEN);
        // With no screen the fake returns before it touches the finished flag. The exit test
        // without a screen depends on this.
        if (screen == 0) return 0u;
        psp_cpu.gpr[PSP_A0] = screen;
        psp_call_addr_at(kCloseHook, 0x40830);
        psp_cpu.gpr[PSP_A0] = screen;
        psp_cpu.gpr[PSP_A1] = 3;
        psp_call_addr_at(kDtor, 0x40840);
        psp_cpu.gpr[PSP_RA] = ra;
        // The screen pointer is cleared after both calls, and the finished flag is then raised, so
        // a later successful factory call has a 1 to clear.
        psp_write32(page + ui_windows::menu_page::SCREEN, 0);
        psp_write32(page + ui_windows::menu_page::CLOSED, 1);
        return 0u;
    });
}

// Returns the recorded callee addresses in the order they were entered, so calls made inside the
// page close come after it. Heap frees are dropped, since the tests compare the screen's life
// cycle.
std::vector<uint32_t> order() {
    std::vector<uint32_t> out;
    for (const scr::Call& c : scr::g_log)
        if (c.addr != sys::HEAP_DELETE) out.push_back(c.addr);
    return out;
}

TEST(ScreenFactory, EverySlotIsMadeInThePageArenaAndInitialisedAfterLeavingIt) {
    for (uint32_t k = 0; k < 13; ++k) {
        SCOPED_TRACE(k);
        world(3);
        // The flag starts at 1 so that the 0 checked at the end must have been written by the
        // factory.
        psp_write32(kPage + ui_windows::menu_page::CLOSED, 1);
        scr::call(0x445DC, {kPage, 0x10000 + k}); // the slot is the low 16 bits
        // The heap was just reset, so the first allocation lands at its base.
        const uint32_t obj = scr::kHeapBase;
        // The constructor runs before the arena is left and init after it, so anything a
        // constructor allocates would still come from the page's arena, while init's allocations
        // would not.
        ASSERT_EQ(order(),
                  (std::vector<uint32_t>{sys::HEAP_ENTER_ARENA, sys::HEAP_ALLOC, kSlots[k].ctor, sys::HEAP_LEAVE_ARENA,
                                                  kInit}));
        EXPECT_EQ(scr::nth(sys::HEAP_ENTER_ARENA, 0).args[0], sys::globals::HEAP);
        EXPECT_EQ(scr::nth(sys::HEAP_ENTER_ARENA, 0).args[1], 3u);
        EXPECT_EQ(scr::nth(sys::HEAP_LEAVE_ARENA, 0).args[0], sys::globals::HEAP);
        const scr::Call alloc = scr::nth(sys::HEAP_ALLOC, 0);
        EXPECT_EQ(alloc.args[0], sys::globals::HEAP);
        EXPECT_EQ(alloc.args[1], kSlots[k].size);
        EXPECT_EQ(alloc.args[2], 0u);
        // This is the arena on top of the stack at the moment of the allocation, which proves more
        // than the enter call's argument alone.
        EXPECT_EQ(scr::g_alloc_arenas, std::vector<uint32_t>{3});
        EXPECT_EQ(scr::nth(kSlots[k].ctor, 0).args[0], obj);
        const scr::Call init = scr::nth(kInit, 0);
        EXPECT_EQ(init.args[0], obj + 4);
        EXPECT_EQ(init.args[1], 3u);
        EXPECT_EQ(init.args[2], scr::kLm);
        EXPECT_EQ(init.args[3], kPage);
        // An empty stack means that the enter was matched by a leave.
        EXPECT_TRUE(scr::g_arenas.empty());
        EXPECT_EQ(scr::w(kPage + ui_windows::menu_page::SCREEN), obj);
        EXPECT_EQ(scr::w(kPage + ui_windows::menu_page::CLOSED), 0u);
    }
}

TEST(ScreenFactory, PageWithoutArenaEntersNoneAndStillPassesItsId) {
    // Arena id 0xFFFF means none: both the enter and the leave are skipped, yet init still gets
    // 0xFFFF as its arena argument.
    world(0xFFFF);
    scr::call(0x445DC, {kPage, 4});
    ASSERT_EQ(order(), (std::vector<uint32_t>{sys::HEAP_ALLOC, kSlots[4].ctor, kInit}));
    EXPECT_EQ(scr::nth(kInit, 0).args[1], 0xFFFFu);
}

// A rejected slot or a screen that does not fit: the arena is left again,
// no init runs, the page stays without a screen and the finished flag stays
// as the open set it.
TEST(ScreenFactory, RejectedSlotOrFailedAllocationRunsNoInit) {
    struct Case {
        uint32_t slot;
        bool fits;
        std::vector<uint32_t> calls;
        ScrGuard guard;
    };
    // Slot 13 is the first past the table's 0..12 and 0xFFFF the largest 16-bit slot. Both expect
    // an enter and a leave, because the arena is entered before the slot is checked.
    const Case cases[] = {
        {13, true, {sys::HEAP_ENTER_ARENA, sys::HEAP_LEAVE_ARENA}, SCR_GUARD_SLOT},
        {0xFFFF, true, {sys::HEAP_ENTER_ARENA, sys::HEAP_LEAVE_ARENA}, SCR_GUARD_SLOT},
        {4, false, {sys::HEAP_ENTER_ARENA, sys::HEAP_ALLOC, sys::HEAP_LEAVE_ARENA}, SCR_GUARD_NO_SCREEN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        world(3);
        // Set after world(), which resets the heap.
        if (!c.fits) scr::g_alloc_ok = [](uint32_t) { return false; };
        psp_write32(kPage + ui_windows::menu_page::CLOSED, 1);
        // A stale pointer is planted so that the 0 expected below shows a store. The rejected
        // slots never reach a creator, so their page simply keeps the 0 it began with.
        if (!c.fits) psp_write32(kPage + ui_windows::menu_page::SCREEN, 0x1234); // the creator stores the 0
        scr::call(0x445DC, {kPage, c.slot});
        ASSERT_EQ(order(), c.calls);
        EXPECT_TRUE(scr::g_arenas.empty());
        EXPECT_EQ(scr::w(kPage + ui_windows::menu_page::SCREEN), 0u);
        EXPECT_EQ(scr::w(kPage + ui_windows::menu_page::CLOSED), 1u);
        EXPECT_EQ(scr_guard_count(c.guard), 1u);
    }
}

// The page close raises the finished flag and the factory lowers it again once the new screen is
// made, so the flag ends at 0. The old screen must be gone first, since both use the same page
// pointer.
TEST(ScreenFactory, OpenClosesTheOldScreenBeforeTheNewOneIsAllocated) {
    world(3);
    psp_write32(kOldScreen + SCREEN_VTABLE, kVtable);
    psp_write32(kPage + ui_windows::menu_page::SCREEN, kOldScreen);
    scr::call(0x44974, {kPage, 12});
    ASSERT_EQ(order(),
              (std::vector<uint32_t>{ui_windows::PAGE_CLOSE_SCREEN, kCloseHook, kDtor, sys::HEAP_ENTER_ARENA, sys::HEAP_ALLOC,
                                              kSlots[12].ctor, sys::HEAP_LEAVE_ARENA, kInit}));
    EXPECT_EQ(scr::nth(ui_windows::PAGE_CLOSE_SCREEN, 0).args[0], kPage);
    EXPECT_EQ(scr::nth(kDtor, 0).args[0], kOldScreen);
    EXPECT_EQ(scr::nth(kDtor, 0).args[1], 3u);
    EXPECT_EQ(scr::nth(sys::HEAP_ALLOC, 0).args[1], kSlots[12].size);
    EXPECT_EQ(scr::w(kPage + ui_windows::menu_page::SCREEN), scr::kHeapBase);
    EXPECT_EQ(scr::w(kPage + ui_windows::menu_page::CLOSED), 0u);
}

// The close has already set the flag to 1, and a rejected slot returns before the step that clears
// it. The page has no arena, so no heap call follows the destructor.
TEST(ScreenFactory, OpenOfARejectedSlotLeavesTheFinishedFlagSet) {
    world(0xFFFF);
    psp_write32(kOldScreen + SCREEN_VTABLE, kVtable);
    psp_write32(kPage + ui_windows::menu_page::SCREEN, kOldScreen);
    scr::call(0x44974, {kPage, 13});
    ASSERT_EQ(order(), (std::vector<uint32_t>{ui_windows::PAGE_CLOSE_SCREEN, kCloseHook, kDtor}));
    EXPECT_EQ(scr::w(kPage + ui_windows::menu_page::SCREEN), 0u);
    EXPECT_EQ(scr::w(kPage + ui_windows::menu_page::CLOSED), 1u);
}

// A creator reached by itself carries on from the factory's frame: s0 the
// page, ra at sp+12; the tail pops the frame.
TEST(ScreenFactory, CreatorResumesFromTheFactoryFrame) {
    world(5);
    // The creator leaves the arena without having entered it, so the fake stack needs an entry for
    // that leave to pop.
    scr::g_arenas.push_back(5); // entered by the factory
    // The factory's frame is 16 bytes, with the saved s0 at sp+0 and the saved ra at sp+12.
    const uint32_t sp = kit::kStackTop - 16;
    kit::plant32(sp, {0x12345678, 0, 0, 0}); // the caller's s0, and ra 0
    psp_cpu.gpr[PSP_SP] = sp;
    psp_cpu.gpr[PSP_S0] = kPage;
    // The argument registers hold junk to show that the creator takes its page from s0.
    kit::call(0x44640 + 0x38 * 7, {0xDEAD, 0xDEAD});
    // The stack pointer is back up by 16 and s0 holds the caller's value, so the creator's tail
    // has undone the factory's frame.
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
    EXPECT_EQ(psp_cpu.gpr[PSP_S0], 0x12345678u);
    ASSERT_EQ(order(), (std::vector<uint32_t>{sys::HEAP_ALLOC, kSlots[7].ctor, sys::HEAP_LEAVE_ARENA, kInit}));
    EXPECT_EQ(scr::g_alloc_arenas, std::vector<uint32_t>{5});
    EXPECT_EQ(scr::nth(sys::HEAP_ALLOC, 0).args[1], kSlots[7].size);
    EXPECT_EQ(scr::w(kPage + ui_windows::menu_page::SCREEN), scr::kHeapBase);
}

TEST(ScreenExit, ClosesTheScreenThenHandsCodeAndValueToTheFlowDispatch) {
    struct Case {
        uint32_t code, value, want_code, want_value;
    };
    // The code is cut to its low 16 bits, so 0x20001 becomes 1. The value is cut likewise and then
    // sign-extended: 0x18005 gives 0x8005, which has its top bit set and becomes 0xFFFF8005.
    for (const Case& c : {Case{2, 0, 2, 0}, Case{0x20001, 0, 1, 0}, Case{3, 0x18005, 3, 0xFFFF8005}}) {
        SCOPED_TRACE(c.code);
        world(3);
        psp_write32(kOldScreen + SCREEN_VTABLE, kVtable);
        psp_write32(kPage + ui_windows::menu_page::SCREEN, kOldScreen);
        scr::call(0x449B8, {kPage, c.code, c.value});
        // The dispatch comes last, so the flow controller acts on a page whose screen is already
        // closed.
        ASSERT_EQ(order(), (std::vector<uint32_t>{ui_windows::PAGE_CLOSE_SCREEN, kCloseHook, kDtor, flow::DISPATCH}));
        EXPECT_EQ(scr::nth(kDtor, 0).args[1], 3u);
        const scr::Call d = scr::nth(flow::DISPATCH, 0);
        EXPECT_EQ(d.args[0], flow::globals::FLOW_CONTROLLER);
        EXPECT_EQ(d.args[1], c.want_code);
        EXPECT_EQ(d.args[2], c.want_value);
        EXPECT_EQ(scr::w(kPage + ui_windows::menu_page::SCREEN), 0u);
        EXPECT_EQ(scr::w(kPage + ui_windows::menu_page::CLOSED), 1u);
    }
}

TEST(ScreenExit, WithoutAScreenTheCodeStillReachesTheFlowController) {
    world(3);
    scr::call(0x449B8, {kPage, 1, 0});
    ASSERT_EQ(order(), (std::vector<uint32_t>{ui_windows::PAGE_CLOSE_SCREEN, flow::DISPATCH}));
    // The flag stays at the 0 the page was made with: the exit itself does not raise it, the page
    // close does.
    EXPECT_EQ(scr::w(kPage + ui_windows::menu_page::CLOSED), 0u);
}

} // namespace
