/*
 * Drives a menu screen through its phases and checks what it leaves behind, by reading the running
 * program's memory. The page noted first is the baseline for the closing check, so the note must
 * be taken while the page holds the element count expected again at the end.
 */
#include "chains/menu_screen_runs.h"

#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

namespace chain {

namespace {

// A screen's state (+8); the page's layer manager (+4), its element table
// (+0x1004) and element count (+0x3006); a UiElement's bound UiObject (+20).
constexpr uint32_t kScreenState = 8, kPageManager = 4, kElements = 0x1004, kElementCount = 0x3006, kElementObject = 20;

} // namespace

PageNote note_page() {
    PageNote out;
    out.page = menu_page();
    out.ui = psp_read32(out.page + kPageManager);
    out.elements = (int16_t)psp_read16(out.ui + kElementCount);
    return out;
}

// Both states must hold at the same moment; the result is run_until's own, so the caller has to
// test it.
bool run_to_screen_input(ChainHost& host, uint32_t screen, uint64_t frames) {
    return host.run_until(frames,
                          [screen] { return psp_read32(screen + kScreenState) == 2 && hub_layout_state() == 3; });
}

void run_phases(ChainHost& host, const PhasedPad& pad, const std::function<void(size_t)>& check) {
    for (size_t i = 0; i < pad.reads.size(); ++i) {
        host.run_until(pad.reads[i], {});
        check(i);
    }
}

void expect_left_to_page(ChainHost& host, const PageNote& page, const std::vector<ArenaUse>& running,
                         uint32_t screen_block, uint32_t element, uint32_t object, int code) {
    host.expect_no_faults();
    EXPECT_EQ(exit_code_seen(), code) << "the exit code, as the flow took it";
    EXPECT_EQ(menu_page(), page.page);
    // Only the arena whose id is the page's first halfword may differ from `running`, by exactly
    // screen_block: 5000 used less a block of 1200 must leave 3800.
    std::vector<ArenaUse> expected = running;
    for (ArenaUse& a : expected)
        if (a.id == psp_read16(page.page)) a.used -= screen_block;
    EXPECT_EQ(heap_use(), expected);
    EXPECT_EQ((int16_t)psp_read16(page.ui + kElementCount), page.elements);
    // Element slots are 4-byte pointers, so slot 3 is read at +0x1010.
    EXPECT_EQ(psp_read32(psp_read32(page.ui + kElements + 4 * element) + kElementObject), object);
    let_script_end();
    host.run_frames(psp_display_vblanks() + 10);
    host.expect_no_faults();
}

} // namespace chain
