// Menu screen 6 (factory slot 6) from the menu hub, in its mode 0 (script
// word 2 of a fresh save is 0): the screen browses the ring of the 19
// progress records with down and up, flips a toggle with right and left,
// and leaves on circle with the chosen record and the toggle, or on cross
// cancelled. Either exit hands code 1 to the flow, whose hub state restarts
// the hub's script: a new runner with a new page, which waits at the gate.
#include "chains/menu_screen6.h"
#include "chains/screens.h"

#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

namespace {

// The controller's bits.
constexpr uint32_t kUp = 0x10, kRight = 0x20, kDown = 0x40, kLeft = 0x80, kCircle = 0x2000, kCross = 0x4000;

// MenuScreen6 fields: the update's state (4 interactive), the value of
// item 0 (in mode 0 the chosen progress record), its number of choices,
// the mode and the toggle.
constexpr uint32_t kState = 8, kValue0 = 108, kCount0 = 122, kMode = 40, kToggle = 212;
// The save block's current progress-record index and script words 10 to
// 16, which a confirmed mode-0 screen writes.
constexpr uint32_t kRecordIndex = 0x18767C, kScriptWords = 0x1876A8;
// The script holder's runner slots and a runner's menu page (+80); a
// page's layer manager (+4), its screen (+20) and its closed mark (+0x6D0).
constexpr uint32_t kRunnerSlots = 0x1328CC + 4, kRunnerPage = 80;
constexpr uint32_t kPageManager = 4, kPageScreen = 20, kPageClosed = 0x6D0;

// The menu pages of the script runners.
std::set<uint32_t> pages() {
    std::set<uint32_t> out;
    for (uint32_t i = 0; i < 4; ++i)
        if (const uint32_t runner = psp_read32(kRunnerSlots + 4 * i))
            if (const uint32_t page = psp_read32(runner + kRunnerPage)) out.insert(page);
    return out;
}

// What a layer manager holds: UI elements bound to an object (the element
// table at +0x1004, its size at +0x3006, an element's object at +20) and
// objects in its layers (the layer table at +4, its count at +0x3004, a
// layer's object count at +0xC70).
struct ManagerUse {
    uint32_t bound, objects;
    bool operator==(const ManagerUse&) const = default;
};
ManagerUse manager_use(uint32_t m) {
    ManagerUse u{0, 0};
    for (uint32_t i = 0; i < psp_read16(m + 0x3006); ++i) {
        const uint32_t e = psp_read32(m + 0x1004 + 4 * i);
        if (e != 0 && psp_read32(e + 20) != 0) ++u.bound;
    }
    for (uint32_t i = 0; i < psp_read16(m + 0x3004); ++i)
        if (const uint32_t layer = psp_read32(m + 4 + 4 * i)) u.objects += psp_read32(layer + 0xC70);
    return u;
}
// The mode-0 page builder's nodes (root, node 4, node 9, the eight slot
// nodes, nodes 19, 20, 24, 25 and 30) and its UI elements 0 to 6: the
// screen's close leaves them in the page's manager, whose owner releases
// them with it.
constexpr ManagerUse kMode0Page = {7, 16};

// A press the screen takes once: held for one vblank, which the game's
// frames may read more than once; a held down or up steps again only
// after the value step's transition (16 frames), and right, left, circle
// and cross act on their first frame, the input cool-down (10 frames)
// covering the rest.
chain::Press tap(uint64_t frame, uint32_t buttons) { return {frame, buttons, 1}; }

struct Expect {
    uint32_t value, toggle, state;
};

// One session: lets the waiting script open the screen on `page`, closes
// the gate behind it, checks the screen's record 15 frames after each
// press (the presses are 40 frames apart: a yield of the host may span a
// few vblanks) and waits until the screen has closed.
void session(chain::ChainHost& host, uint32_t page, const std::vector<chain::Press>& presses,
             const std::vector<Expect>& after) {
    psp_write32(chain::kGateWord, 1);
    ASSERT_TRUE(host.run_until(psp_display_vblanks() + 200, [&] { return psp_read32(page + kPageScreen) != 0; }));
    psp_write32(chain::kGateWord, 0); // the flow's next script waits
    const uint32_t s = psp_read32(page + kPageScreen);
    ASSERT_TRUE(host.run_until(presses.front().frame, [&] { return psp_read32(s + kState) == 4; }))
        << "the screen takes input before the first press";
    // A fresh save's current record is 0; mode 0 edits one item of 19.
    EXPECT_EQ(psp_read32(s + kMode), 0u);
    EXPECT_EQ(psp_read16(s + kValue0), 0u);
    EXPECT_EQ(psp_read16(s + kCount0), 19u);
    for (size_t i = 0; i < after.size(); ++i) {
        host.run_frames(presses[i].frame + 15);
        ASSERT_LT(psp_display_vblanks(), presses[i + 1].frame) << "checked before the next press";
        EXPECT_EQ(psp_read16(s + kValue0), after[i].value) << "after press " << i;
        EXPECT_EQ(psp_read16(s + kToggle), after[i].toggle) << "after press " << i;
        EXPECT_EQ(psp_read32(s + kState), after[i].state) << "after press " << i;
    }
    ASSERT_TRUE(host.run_until(presses.back().frame + 200, [&] { return psp_read32(page + kPageClosed) != 0; }));
    EXPECT_EQ(psp_read32(page + kPageScreen), 0u);
    EXPECT_EQ(manager_use(psp_read32(page + kPageManager)), kMode0Page);
}

// Lets the script of `page` end (gate 2) and waits until the flow's
// restarted script has its own page; that page.
uint32_t next_page(chain::ChainHost& host, uint32_t page) {
    uint32_t next = 0;
    psp_write32(chain::kGateWord, 2);
    EXPECT_TRUE(host.run_until(psp_display_vblanks() + 200, [&] {
        const std::set<uint32_t> now = pages();
        if (now.count(page) || now.size() != 1) return false;
        next = *now.begin();
        return true;
    }));
    psp_write32(chain::kGateWord, 0);
    host.run_frames(psp_display_vblanks() + 10);
    return next;
}

// First session: right sets the toggle; circle with the toggle at 1 and
// record 0 is refused (the screen stays interactive); down steps to record
// 1; cross cancels: the screen leaves and writes nothing. Second session,
// from the restarted script's page: down, down, up give records 1, 2, 1;
// right, left, right flip the toggle; circle confirms: the screen leaves,
// record 1 becomes the current one and script words 10 to 16 take the
// seven item values 1, 0, ..., 0. The second session leaves the heap as it
// found it once its script has ended.
TEST(MenuScreen6, RecordAndToggleChoiceWithCancelAndConfirm) {
    chain::ChainHost host;
    chain::plant_menu_screen6(host);
    const std::vector<chain::Press> first = {tap(160, kRight), tap(200, kCircle), tap(240, kDown), tap(280, kCross)};
    const std::vector<chain::Press> second = {tap(560, kDown),  tap(600, kDown),  tap(640, kUp),    tap(680, kRight),
                                              tap(720, kLeft), tap(760, kRight), tap(800, kCircle)};
    std::vector<chain::Press> all = first;
    all.insert(all.end(), second.begin(), second.end());
    host.pad(all);
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(chain::run_to_menu_page(host));
        const uint32_t page1 = chain::menu_page();
        session(host, page1, first, {{0, 1, 4}, {0, 1, 4}, {1, 1, 4}});
        EXPECT_EQ(psp_read8(kRecordIndex), 0u) << "a cancel writes nothing";
        host.expect_no_faults();

        const uint32_t page2 = next_page(host, page1);
        ASSERT_NE(page2, 0u);
        const std::vector<chain::ArenaUse> heap = chain::heap_use();
        ASSERT_EQ(manager_use(psp_read32(page2 + kPageManager)), (ManagerUse{0, 0}));
        session(host, page2, second, {{1, 0, 4}, {2, 0, 4}, {1, 0, 4}, {1, 1, 4}, {1, 0, 4}, {1, 1, 4}});
        EXPECT_EQ(psp_read8(kRecordIndex), 1u);
        const uint32_t words[7] = {1, 0, 0, 0, 0, 0, 0};
        for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(psp_read32(kScriptWords + 4 * i), words[i]) << i;

        // The third script stands where the second stood.
        ASSERT_NE(next_page(host, page2), 0u);
        EXPECT_EQ(chain::heap_use(), heap) << "the second session leaves the heap as it found it";
        host.expect_no_faults();
    });
}

} // namespace
