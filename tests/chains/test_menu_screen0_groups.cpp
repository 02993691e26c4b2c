// The list screen of factory slot 0 with its group list: the start-up loads
// the game database's archive record set from the disc, the screen lists
// its records in two flat tabs and a tab per group, and its cursor memory
// brings the group list back on the next visit.
#include "chains/menu_screen0.h"
#include "chains/menu_screen0_groups.h"
#include "chains/screens.h"

#include "runtime/guest.h"
#include "runtime/hle/ctrl.h"
#include "runtime/hle/dialogs.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// The controller's bits.
constexpr uint32_t kUp = 0x10, kRight = 0x20, kDown = 0x40, kLeft = 0x80, kCircle = 0x2000, kSquare = 0x8000;

constexpr uint32_t kCurrentScene = 0x1328B0;
// The script holder's runner slots and a runner's menu page (+80).
constexpr uint32_t kRunnerSlots = 0x1328CC + 4, kRunnerPage = 80;
// The game-mode word (script global 49) whose value 1 picks cursor memory
// slot 1, that slot's remembered key and tab, the flag word whose bit 0 is
// slot 1's list choice (the tests' mask), and the remembered view mode.
constexpr uint8_t kModeGlobal = 49;
constexpr uint32_t kSlot1Key = 0x187980, kSlot1Tab = 0x187984, kFlagWord = 0x187BA0, kViewWord = 0x1877DC;

// The hub's layered scene has settled (its states +68 and +76 at 3).
bool hub_settled() {
    const uint32_t scene = psp_read32(kCurrentScene);
    return scene != 0 && psp_read32(scene + 68) == 3 && psp_read32(scene + 76) == 3;
}

// What the pad changes on the screen: the active list (+1856), its tab (the
// group list's at +1226, the category list's at +610) and that tab's cursor.
struct Seen {
    uint32_t group;
    int16_t tab, cursor;
    bool operator==(const Seen&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Seen& s) {
    return o << "{group " << s.group << ", tab " << s.tab << ", cursor " << s.cursor << "}";
}
Seen seen(uint32_t screen) {
    const uint32_t group = psp_read32(screen + 1856);
    const uint32_t list = screen + (group != 0 ? 1226 : 610);
    const int16_t tab = (int16_t)psp_read16(list);
    return {group, tab, (int16_t)psp_read16(list + 4 + 2 * (uint32_t)tab)};
}

// Opens the screen from the page of the waiting script, the one runner,
// presses `buttons` one at a time, 30 frames apart (past the screen's rate
// limit of ten frames and its refreshes), until the screen has closed; what
// the browse state showed, change by change. The closed screen is gone from
// the page (whose closed mark is +0x6D0), whose layer manager keeps the
// elements it had (its owner releases them with it).
std::vector<Seen> visit(chain::ChainHost& host, uint32_t page, const std::vector<uint32_t>& buttons) {
    std::vector<Seen> trace;
    const uint32_t manager = psp_read32(page + 4);
    const uint16_t elements = psp_read16(manager + 0x3006);
    if (!chain::open_screen(host)) return trace;
    psp_write32(chain::kGateWord, 0); // the flow's next start of the script waits
    const uint32_t screen = psp_read32(page + 20);
    const auto closed = [&] { return psp_read32(page + 0x6D0) != 0; };
    const auto note = [&] {
        if (closed()) return true;
        if (psp_read32(screen + 8) == 2 && (trace.empty() || !(trace.back() == seen(screen))))
            trace.push_back(seen(screen));
        return false;
    };
    host.run_until(psp_display_vblanks() + 60, note);
    for (uint32_t b : buttons) {
        psp_ctrl_set_ex(b, 128, 128, 0, 0);
        host.run_until(psp_display_vblanks() + 2, note);
        psp_ctrl_set_ex(0, 128, 128, 0, 0);
        host.run_until(psp_display_vblanks() + 30, note);
    }
    EXPECT_TRUE(host.run_until(psp_display_vblanks() + 60, closed));
    EXPECT_EQ(psp_read32(page + 20), 0u);
    EXPECT_EQ(psp_read16(manager + 0x3006), elements);
    return trace;
}

// Lets the script of the page's runner end and waits until the runner has
// left its slot and the flow's restarted script has its page; then the heap
// holds what it held before the screen opened.
void expect_script_end_releases(chain::ChainHost& host, uint32_t page, const std::vector<chain::ArenaUse>& before) {
    uint32_t slot = kRunnerSlots;
    while (psp_read32(psp_read32(slot) + kRunnerPage) != page) slot += 4;
    const uint32_t runner = psp_read32(slot);
    chain::let_script_end();
    ASSERT_TRUE(host.run_until(psp_display_vblanks() + 60, [&] { return psp_read32(slot) != runner; }));
    psp_write32(chain::kGateWord, 0);
    ASSERT_TRUE(chain::run_to_menu_page(host, psp_display_vblanks() + 60));
    EXPECT_EQ(chain::heap_use(), before);
}

// The record set holds ids 11 and 12 of group 1 and id 13 of group 2, whose
// sort words order them 13, 12, 11: tab 0 and tab 1 (the flat lists) hold
// 13, 12, 11, tab 2 (group 1) 12, 11 and tab 3 (group 2) 13.
//   First visit, in cursor memory slot 1 with the group list not chosen:
// the category list is active on item id 1 (position 2). SQUARE switches to
// the group list at tab 0, position 0; DOWN steps to 1 (id 12); RIGHT steps
// to tab 1 at 0 (id 13), and the re-sort after the move sets every tab's
// cursor to the position of id 13 (0 where a tab lacks it); RIGHT to tab 2
// at 0 (id 12), whose re-sort sets tab 1's cursor to id 12's position, 1;
// DOWN, DOWN step 1 and wrap to 0 at the tab's two items; LEFT back to tab 1
// at 1; UP to 0 (id 13); CIRCLE confirms: slot 1 remembers tab 1 and key
// 13, the flag word gets the slot's mask bit, the view mode 0 is saved.
//   Second visit, from the restarted script: the group list comes back on
// tab 1 at key 13's position, 0, and the preview starts the track of id
// 13's archive; SQUARE goes back to the category list, tab 0 at 0 (the
// restore cleared it), whose item is id 3; CIRCLE confirms: slot 1 now
// remembers tab 0 and key 3 and the mask bit is cleared.
//   After each visit the script's end leaves the heap as it was before the
// screen opened.
TEST(MenuScreen0Groups, BrowsesTheGroupListAndComesBackToIt) {
    chain::ChainHost host;
    // The hub's script sets the game mode before it opens the screen.
    chain::plant_screen0_groups(host, [](chain::Script& s) { s.set_global(kModeGlobal, 1); });
    host.pad({{0, 0, 1}});
    host.in_child([&] {
        // The new save's announcement and the record set's offer are
        // answered; the message shown while the record set loads stays
        // until the load ends it.
        psp_dialogs_answer_for_tests({1, 1});
        host.start();
        ASSERT_TRUE(chain::run_to_menu_page(host));
        ASSERT_TRUE(host.run_until(90, hub_settled));
        // Slot 1's list choice not made. The game sets and clears the mode
        // flags' bits in the flow's run steps and the party map, by masks of
        // their own that no menu chain runs: the test clears the bit.
        const uint32_t flags = psp_read32(kFlagWord) & ~1u;
        psp_write32(kFlagWord, flags);
        const std::vector<chain::ArenaUse> before = chain::heap_use();
        const uint32_t page1 = chain::menu_page();

        const std::vector<Seen> first = {{0, 0, 2}, {1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 2, 0},
                                         {1, 2, 1}, {1, 2, 0}, {1, 1, 1}, {1, 1, 0}};
        EXPECT_EQ(visit(host, page1, {kSquare, kDown, kRight, kRight, kDown, kDown, kLeft, kUp, kCircle}), first);
        EXPECT_EQ(psp_read32(kSlot1Tab), 1u);
        EXPECT_EQ(psp_read32(kSlot1Key), 13u);
        EXPECT_EQ(psp_read32(kFlagWord), flags | 1u);
        EXPECT_EQ(psp_read32(kViewWord), 0u);
        host.expect_no_faults();
        expect_script_end_releases(host, page1, before);

        const std::vector<chain::ArenaUse> again = chain::heap_use();
        const uint32_t page2 = chain::menu_page();
        EXPECT_EQ(visit(host, page2, {kSquare, kCircle}), (std::vector<Seen>{{1, 1, 0}, {0, 0, 0}}));
        EXPECT_NE(host.log().find("/g3.at3\" flags 0x40000001: ok"), std::string::npos);
        EXPECT_EQ(psp_read32(kSlot1Tab), 0u);
        EXPECT_EQ(psp_read32(kSlot1Key), 3u);
        EXPECT_EQ(psp_read32(kFlagWord), flags);
        host.expect_no_faults();
        expect_script_end_releases(host, page2, again);
        host.expect_no_faults();
    });
}

} // namespace
