// Menu screen 6 (factory slot 6) from the menu hub, in its mode 0 (script
// word 2 of a fresh save is 0): the screen browses the ring of the 19
// progress records with down and up, flips a toggle with right and left,
// and leaves on circle with the chosen record and the toggle, or on cross
// cancelled. Either exit hands code 1 to the flow, whose hub state restarts
// the hub's script: a new runner with a new page, which waits at the gate.
#include "chains/menu_screen6.h"
#include "chains/menu_shared_data.h"
#include "chains/screens.h"

#include "runtime/guest.h"
#include "runtime/hle/ctrl.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

namespace {

// The controller's bits.
constexpr uint32_t kUp = 0x10, kRight = 0x20, kDown = 0x40, kLeft = 0x80, kCircle = 0x2000, kCross = 0x4000,
                   kSquare = 0x8000;

// MenuScreen6 fields: the update's state (4 interactive), the value of
// item 0 (in mode 0 the chosen progress record), its number of choices,
// the mode and the toggle.
constexpr uint32_t kState = 8, kValue0 = 108, kCount0 = 122, kMode = 40, kToggle = 212;
// The save block's current progress-record index and script words 10 to
// 16 (the seven item values of mode 1, which a confirmed screen of modes 0,
// 1 and 3 writes); script globals 1 and 2 (the screen's mode), which the
// hub's script sets before it opens the screen, as the game's scripts do.
constexpr uint32_t kRecordIndex = 0x18767C, kScriptWords = 0x1876A8;
constexpr uint8_t kWord1Global = 1, kModeGlobal = 2;
// The script command that sets a progress flag.
constexpr uint16_t kSetFlag = 227;
chain::ScriptStep set_mode(int16_t mode) {
    return [mode](chain::Script& s) { s.set_global(kModeGlobal, mode); };
}
// The chains press the controller themselves, each press once the screen
// has shown the last one: a script of no presses keeps the host's own
// input devices off the controller.
const std::vector<chain::Press> kNoScriptedPresses = {{0, 0, 1}};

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
// What the page builder leaves in the page's manager, which the screen's
// close leaves there and whose owner releases it with the manager: UI
// elements 0 to 6 in modes 0 and 1, 0 to 3 in modes 2 and 3; in mode 0 the
// nodes root, 4, 9, the eight slot nodes, 19, 20, 24, 25 and 30; in mode 1
// root, 4, 8, 9, the eight slot nodes, 19, 20, 23, 21 and 22; in modes 2
// and 3 root, 4, 5, 6, 7, the five slot nodes, 13, 15 and the two parts of
// each of the page's two number rows, with 20 and 30 in mode 2 and 14 in
// mode 3.
constexpr ManagerUse kPageUse[4] = {{7, 16}, {7, 17}, {4, 18}, {4, 17}};

// The screen's record after a press: the current item (+200), its value
// and start value (+150 + 2i), the toggle, the update's state.
struct Expect {
    uint32_t item, value, start, toggle, state;
    bool operator==(const Expect&) const = default;
};
constexpr uint32_t kItem = 200, kStart0 = 150, kStepFlags = 36, kCoolDown = 0x2E2E;
// The game's pad read: the held buttons (PadInput +20).
constexpr uint32_t kHeld = 0x106F0C;

Expect record(uint32_t s) {
    const uint32_t item = psp_read16(s + kItem);
    return {item, psp_read16(s + kValue0 + 2 * item), psp_read16(s + kStart0 + 2 * item), psp_read16(s + kToggle),
            psp_read32(s + kState)};
}

// Whether selection record 0 of the page (the value step's transition)
// still runs: its pending word, page +0x1C + 8, while the page uses its
// records (+0x6CC).
bool record0_active(uint32_t page) { return psp_read32(page + 0x6CC) != 0 && psp_read32(page + 0x1C + 8) != 0; }

// One press of the test's own: once the screen is idle (no input
// cool-down, no value step being shown or running), the buttons go down on the
// controller until the game's pad read holds them, then up. The screen
// sees a press of some frames: a held down or up steps again only after
// the value step's transition (40 frames), right, left, circle, cross and
// square act on their first frame, the cool-down (10 frames) covering the
// rest.
void press(chain::ChainHost& host, uint32_t page, uint32_t s, uint32_t buttons) {
    ASSERT_TRUE(host.run_until(psp_display_vblanks() + 200, [&] {
        return psp_read16(s + kCoolDown) == 0 && psp_read32(s + kStepFlags) == 0 && !record0_active(page);
    }));
    psp_ctrl_set_ex(buttons, 128, 128, 0, 0);
    const bool held = host.run_until(psp_display_vblanks() + 100, [&] { return (psp_read32(kHeld) & buttons) != 0; });
    psp_ctrl_set_ex(0, 128, 128, 0, 0);
    ASSERT_TRUE(held);
    ASSERT_TRUE(host.run_until(psp_display_vblanks() + 100, [&] { return (psp_read32(kHeld) & buttons) == 0; }));
}

struct Step {
    uint32_t buttons;
    Expect after; // ignored for the last press, which leaves
};

// One session in `mode`: lets the waiting script open the screen on
// `page`, closes the gate behind it, presses the steps' buttons in turn,
// checks the screen's record after each press but the last, and waits
// until the screen has closed.
void session(chain::ChainHost& host, uint32_t mode, uint32_t page, const std::vector<Step>& steps,
             const std::function<void(uint32_t)>& opened = {}) {
    psp_write32(chain::kGateWord, 1);
    ASSERT_TRUE(host.run_until(psp_display_vblanks() + 200, [&] { return psp_read32(page + kPageScreen) != 0; }));
    psp_write32(chain::kGateWord, 0); // the flow's next script waits
    const uint32_t s = psp_read32(page + kPageScreen);
    ASSERT_TRUE(host.run_until(psp_display_vblanks() + 300, [&] { return psp_read32(s + kState) == 4; }));
    EXPECT_EQ(psp_read32(s + kMode), mode);
    if (opened) opened(s);
    for (size_t i = 0; i < steps.size(); ++i) {
        press(host, page, s, steps[i].buttons);
        if (i + 1 == steps.size()) break;
        // The change shows within some frames and stays until the next press.
        host.run_until(psp_display_vblanks() + 60, [&] { return record(s) == steps[i].after; });
        const Expect got = record(s);
        EXPECT_EQ(got.item, steps[i].after.item) << "after press " << i;
        EXPECT_EQ(got.value, steps[i].after.value) << "after press " << i;
        EXPECT_EQ(got.start, steps[i].after.start) << "after press " << i;
        EXPECT_EQ(got.toggle, steps[i].after.toggle) << "after press " << i;
        EXPECT_EQ(got.state, steps[i].after.state) << "after press " << i;
    }
    ASSERT_TRUE(host.run_until(psp_display_vblanks() + 200, [&] { return psp_read32(page + kPageClosed) != 0; }));
    EXPECT_EQ(psp_read32(page + kPageScreen), 0u);
    EXPECT_EQ(manager_use(psp_read32(page + kPageManager)), kPageUse[mode]);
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

// After a session that left with exit code 2: the flow has nothing to
// step back to and starts no new runner, so once the script of `page` ends
// (gate 2) no runner is left. (A code 1 would have started the hub's script
// again: a runner with a page of its own.)
void expect_no_restart(chain::ChainHost& host) {
    psp_write32(chain::kGateWord, 2);
    EXPECT_TRUE(host.run_until(psp_display_vblanks() + 120, [] { return chain::script_runners() == 0; }))
        << "exit code 2 starts no runner";
    host.run_frames(psp_display_vblanks() + 10);
    EXPECT_EQ(chain::script_runners(), 0u);
    EXPECT_TRUE(pages().empty());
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
    host.pad(kNoScriptedPresses);
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(chain::run_to_menu_page(host));
        const uint32_t page1 = chain::menu_page();
        session(host, 0, page1,
                {{kRight, {0, 0, 0, 1, 4}}, {kCircle, {0, 0, 0, 1, 4}}, {kDown, {0, 1, 0, 1, 4}}, {kCross, {}}},
                [](uint32_t s) {
                    // A fresh save's current record is 0; mode 0 edits one
                    // item of 19.
                    EXPECT_EQ(psp_read16(s + kValue0), 0u);
                    EXPECT_EQ(psp_read16(s + kCount0), 19u);
                });
        EXPECT_EQ(psp_read8(kRecordIndex), 0u) << "a cancel writes nothing";
        host.expect_no_faults();

        const uint32_t page2 = next_page(host, page1);
        ASSERT_NE(page2, 0u);
        const std::vector<chain::ArenaUse> heap = chain::heap_use();
        session(host, 0, page2,
                {{kDown, {0, 1, 0, 0, 4}},
                 {kDown, {0, 2, 0, 0, 4}},
                 {kUp, {0, 1, 0, 0, 4}},
                 {kRight, {0, 1, 0, 1, 4}},
                 {kLeft, {0, 1, 0, 0, 4}},
                 {kRight, {0, 1, 0, 1, 4}},
                 {kCircle, {}}});
        EXPECT_EQ(psp_read8(kRecordIndex), 1u);
        const uint32_t words[7] = {1, 0, 0, 0, 0, 0, 0};
        for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(psp_read32(kScriptWords + 4 * i), words[i]) << i;

        // The third script stands where the second stood.
        ASSERT_NE(next_page(host, page2), 0u);
        EXPECT_EQ(chain::heap_use(), heap) << "the second session leaves the heap as it found it";
        host.expect_no_faults();
    });
}

// The number of choices of each item: the listed entries of its catalog
// group.
constexpr uint32_t kChoices[7] = {1, 1, 1, 1, 1, 2, 1};

// Mode 1 (script word 2 = 1): seven items whose values come from script
// words 10 to 16 (their low 16 bits), each a position in the choice list
// of its catalog group (one or two choices here); items 2 to 6 have one more
// position, the one without a choice. Square confirms with exit code 1,
// which restarts the hub's script; cross cancels with exit code 2.
//   First session: square at once writes the seven values back, the words
// planted as 0x10000 and 0x10001 as 0 and 1.
//   Second session, from the restarted script's page: right, right move to
// item 2, whose value 1 is the position without a choice; down wraps it to
// 0, the one choice, which is not available (its progress flag is not
// set), so the list pages go back to the item's start value 1; circle
// accepts: the start value becomes 0, the pages keep what they show, the
// screen stays; left takes the values back from the list pages, item 2's
// as 1; square writes 0, 0, 1, 0, 1, 0, 1 to script words 10 to 16. The
// session leaves the heap as it found it once its script has ended.
//   Third session: right, then cross: the screen leaves and writes
// nothing.
TEST(MenuScreen6, ModeOneItemsWithWriteBackAndCancel) {
    chain::ChainHost host;
    chain::plant_menu_screen6(host, set_mode(1));
    host.pad(kNoScriptedPresses);
    const uint32_t planted[7] = {0x10000, 0, 0x10001, 0, 1, 0, 1};
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(chain::run_to_menu_page(host));
        // The words a previous screen left, two of them above 16 bits, which
        // no script's 16-bit immediate gives: the test plants them once, so
        // that the sessions after it find what the one before wrote.
        for (uint32_t i = 0; i < 7; ++i) psp_write32(kScriptWords + 4 * i, planted[i]);
        const uint32_t page1 = chain::menu_page();
        session(host, 1, page1, {{kSquare, {}}}, [](uint32_t s) {
            const uint32_t values[7] = {0, 0, 1, 0, 1, 0, 1};
            for (uint32_t i = 0; i < 7; ++i) {
                EXPECT_EQ(psp_read16(s + kValue0 + 2 * i), values[i]) << i;
                EXPECT_EQ(psp_read16(s + kCount0 + 2 * i), kChoices[i]) << i;
            }
        });
        const uint32_t written[7] = {0, 0, 1, 0, 1, 0, 1};
        for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(psp_read32(kScriptWords + 4 * i), written[i]) << i;
        host.expect_no_faults();

        const uint32_t page2 = next_page(host, page1);
        ASSERT_NE(page2, 0u);
        const std::vector<chain::ArenaUse> heap = chain::heap_use();
        session(host, 1, page2,
                {{kRight, {1, 0, 0, 0, 4}},
                 {kRight, {2, 1, 1, 0, 4}},
                 {kDown, {2, 0, 1, 0, 4}},
                 {kCircle, {2, 0, 0, 0, 4}},
                 {kLeft, {1, 0, 0, 0, 4}},
                 {kSquare, {}}});
        const uint32_t words[7] = {0, 0, 1, 0, 1, 0, 1};
        for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(psp_read32(kScriptWords + 4 * i), words[i]) << i;
        const uint32_t page3 = next_page(host, page2);
        ASSERT_NE(page3, 0u);
        EXPECT_EQ(chain::heap_use(), heap) << "the second session leaves the heap as it found it";

        session(host, 1, page3, {{kRight, {1, 0, 0, 0, 4}}, {kCross, {}}});
        for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(psp_read32(kScriptWords + 4 * i), words[i]) << i;
        expect_no_restart(host);
        host.expect_no_faults();
    });
}

// Mode 3 (script word 2 = 3): the seven item values come from the current
// progress record (3 here): item 5's field (+22) holds choice id 16, the
// second entry of its group, so item 5 starts at position 1. Left, left
// move from item 0 round to item 6 and then 5; down steps item 5 to 2,
// the position without a choice; square writes the current record's number
// to script word 1 and the values 0, 0, 0, 0, 0, 2, 0 to script words 10 to
// 16, and leaves with exit code 1.
TEST(MenuScreen6, ModeThreeItemsFromTheProgressRecord) {
    chain::ChainHost host;
    chain::plant_menu_screen6(host, set_mode(3));
    host.pad(kNoScriptedPresses);
    constexpr uint32_t kRecords = 0x18708C, kRecordSize = 76, kScriptWord1 = 0x187684;
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(chain::run_to_menu_page(host));
        // The current progress record's item field is what a play's result
        // leaves, and no play runs in this chain; the record index a mode-0
        // confirm chooses (the first test), and this chain's script opens
        // the screen in mode 3 only: the test writes both.
        psp_write8(kRecordIndex, 3);
        psp_write16(kRecords + 3 * kRecordSize + 22, 16);
        const uint32_t page = chain::menu_page();
        session(host, 3, page,
                {{kLeft, {6, 0, 0, 0, 4}}, {kLeft, {5, 1, 1, 0, 4}}, {kDown, {5, 2, 1, 0, 4}}, {kSquare, {}}},
                [](uint32_t s) {
                    for (uint32_t i = 0; i < 7; ++i) {
                        EXPECT_EQ(psp_read16(s + kValue0 + 2 * i), i == 5 ? 1u : 0u) << i;
                        EXPECT_EQ(psp_read16(s + kCount0 + 2 * i), kChoices[i]) << i;
                    }
                });
        EXPECT_EQ(psp_read32(kScriptWord1), 3u);
        const uint32_t words[7] = {0, 0, 0, 0, 0, 2, 0};
        for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(psp_read32(kScriptWords + 4 * i), words[i]) << i;
        // Exit code 1: the flow starts the hub's script again.
        EXPECT_NE(next_page(host, page), 0u);
        host.expect_no_faults();
    });
}

// Mode 2 (script word 2 = 2) lists only the catalog rows whose progress
// flag is set: with the flags of choices 1, 2, 4, 6 and 16 set, items 0, 1
// and 3 have one choice, item 5 two (ids 6 and 16, in sort-key order) and
// items 2, 4 and 6 none. The values come from the current progress record
// (0 here), whose item-5 field (+22) holds 16: item 5 starts at position 1.
// Right and left step over the items without choices; a value step wraps
// at the number of choices, with no position without a choice; circle
// confirms and writes the choice id of the current item's current choice
// to 0x133CC4 and the current record's number to script word 1; cross
// cancels and writes nothing.
//   First session: circle at once confirms item 0's one choice, id 1.
//   Second session, from the restarted script's page: right, right, right
// move to items 1, 3 and 5; down wraps item 5 from 1 to 0; right moves
// round to item 0 and left back to 5, whose value the list pages give back
// as 1 (a value step accepts nothing); up, up, down step it to 0, round
// back to 1 and round forward to 0; circle confirms id 6. The session
// leaves the heap as it found it once its script has ended.
//   Third session: right, then cross: nothing is written.
TEST(MenuScreen6, ModeTwoShowsOnlyTheFlaggedChoices) {
    chain::ChainHost host;
    // The script sets the mode, script word 1 to 7 (which the confirm
    // overwrites) and the flags of choices 1, 2, 4, 6 and 16.
    chain::plant_menu_screen6(host, [](chain::Script& s) {
        s.set_global(kModeGlobal, 2).set_global(kWord1Global, 7);
        for (uint32_t id : {1u, 2u, 4u, 6u, 16u}) s.op(kSetFlag, {(int16_t)chain::catalog_row_flag(id)});
    });
    host.pad(kNoScriptedPresses);
    constexpr uint32_t kRecords = 0x18708C, kScriptWord1 = 0x187684, kChoiceWord = 0x133CC4;
    const uint32_t counts[7] = {1, 1, 0, 1, 0, 2, 0};
    const auto opened = [&](uint32_t s) {
        for (uint32_t i = 0; i < 7; ++i) {
            EXPECT_EQ(psp_read16(s + kValue0 + 2 * i), i == 5 ? 1u : 0u) << i;
            EXPECT_EQ(psp_read16(s + kCount0 + 2 * i), counts[i]) << i;
        }
    };
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(chain::run_to_menu_page(host));
        // The current record's item field, which a play's result leaves.
        psp_write16(kRecords + 22, 16);
        const uint32_t page1 = chain::menu_page();
        session(host, 2, page1, {{kCircle, {}}}, opened);
        EXPECT_EQ(psp_read16(kChoiceWord), 1u);
        EXPECT_EQ(psp_read32(kScriptWord1), 0u);
        host.expect_no_faults();

        const uint32_t page2 = next_page(host, page1);
        ASSERT_NE(page2, 0u);
        const std::vector<chain::ArenaUse> heap = chain::heap_use();
        session(host, 2, page2,
                {{kRight, {1, 0, 0, 0, 4}},
                 {kRight, {3, 0, 0, 0, 4}},
                 {kRight, {5, 1, 1, 0, 4}},
                 {kDown, {5, 0, 1, 0, 4}},
                 {kRight, {0, 0, 0, 0, 4}},
                 {kLeft, {5, 1, 1, 0, 4}},
                 {kUp, {5, 0, 1, 0, 4}},
                 {kUp, {5, 1, 1, 0, 4}},
                 {kDown, {5, 0, 1, 0, 4}},
                 {kCircle, {}}},
                opened);
        EXPECT_EQ(psp_read16(kChoiceWord), 6u);
        const uint32_t page3 = next_page(host, page2);
        ASSERT_NE(page3, 0u);
        EXPECT_EQ(chain::heap_use(), heap) << "the second session leaves the heap as it found it";

        psp_write16(kChoiceWord, 0x55);
        session(host, 2, page3, {{kRight, {1, 0, 0, 0, 4}}, {kCross, {}}});
        EXPECT_EQ(psp_read16(kChoiceWord), 0x55u) << "a cancel writes nothing";
        expect_no_restart(host);
        host.expect_no_faults();
    });
}

} // namespace
