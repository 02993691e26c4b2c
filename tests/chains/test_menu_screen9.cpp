// The playlist screen of factory slot 9, opened from the menu hub over the
// hub's three song items (menu_screen9.h).
#include "chains/menu_shared_data.h"
#include "chains/menu_screen9.h"

#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kUp = 0x10, kRight = 0x20, kDown = 0x40, kR = 0x200, kTriangle = 0x1000, kCircle = 0x2000,
                   kCross = 0x4000, kSquare = 0x8000;
// The screen: state, options panel, list page shown, item index, list
// cursor, list count and ids, play mode.
constexpr uint32_t kState = 8, kOptionsOpen = 288, kListPage = 292, kItemIndex = 300, kListCursor = 304,
                   kListCount = 314, kListIds = 316, kPlayMode = 514, kOptionChoice = 518;
// The page mirror word; the game database's per-play request slots.
constexpr uint32_t kMirror = 0x00187974, kPlayFiles = 0x00187C70 + 52;

// The record id of item k of the current scene's kind-1 list (list 1 of
// its ItemListSet at +0xC104, slots at +0x15C; a ListItem's record at +4,
// the record's id at +4).
uint32_t song_item_id(uint32_t k) {
    const uint32_t set = psp_read32(psp_read32(0x001328B0) + 0xC104);
    return psp_read32(psp_read32(psp_read32(set + 0x15C + 4 * k) + 4) + 4);
}

TEST(MenuScreen9, TheItemPageAddsTwoSongsAndTheListPageLeaves) {
    chain::ChainHost host;
    chain::plant_menu_screen9(host);
    // Down, Circle twice on the item page; Right to the list page, Up, R,
    // then Cross leaves (exit code 2).
    host.pad({{90, kDown},
              {120, kCircle},
              {150, kDown},
              {180, kCircle},
              {210, kRight},
              {240, kUp},
              {270, kR},
              {300, kCross}});
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(chain::run_to_title_page(host));
        const uint32_t page = chain::menu_page(), mgr = psp_read32(page + 4), arena = psp_read16(page);
        const std::vector<chain::ArenaUse> before = chain::heap_use();
        ASSERT_TRUE(chain::open_screen(host));
        const uint32_t screen = chain::page_screen();
        ASSERT_TRUE(host.run_until(89, [&] { return psp_read32(screen + kState) == 2; }))
            << "the screen is interactive before the first press";
        const uint32_t elements = chain::bound_elements(mgr);
        EXPECT_GT(elements, 0u);
        EXPECT_EQ(psp_read32(kMirror), 0u);
        EXPECT_EQ((int16_t)psp_read16(screen + kListCount), 0);

        ASSERT_TRUE(host.run_until(210, [&] {
            return psp_read32(screen + kItemIndex) == 2 && (int16_t)psp_read16(screen + kListCount) == 2;
        })) << "two Downs and two appends";
        EXPECT_EQ(psp_read16(screen + kListIds), song_item_id(1)) << "the header item after one Down";
        EXPECT_EQ(psp_read16(screen + kListIds + 2), song_item_id(2));
        EXPECT_EQ((int16_t)psp_read16(screen + kListIds + 4), -1);
        EXPECT_EQ(psp_read32(screen + kListCursor), 1u) << "the cursor stands on the appended entry";
        EXPECT_TRUE(host.run_until(240, [&] { return psp_read8(screen + kListPage) == 1; })) << "Right";
        EXPECT_EQ(psp_read32(kMirror), 1u);
        EXPECT_TRUE(host.run_until(270, [&] { return psp_read32(screen + kListCursor) == 0; })) << "Up";
        EXPECT_TRUE(host.run_until(300, [&] { return (int16_t)psp_read16(screen + kPlayMode) == 1; })) << "R";
        const uint32_t open = chain::arena_used(chain::heap_use(), arena);

        ASSERT_TRUE(host.run_until(600, [] { return chain::page_screen_closed(); }));
        EXPECT_EQ(chain::exit_code_seen(), 2) << "the exit code, as the flow took it";
        EXPECT_EQ(chain::page_screen(), 0u);
        host.expect_no_faults();
        EXPECT_EQ(psp_read32(kPlayFiles), 0u) << "the per-play files are released before the exit";
        EXPECT_EQ(psp_read32(kPlayFiles + 4), 0u);
        // The close frees the screen, which owns no other block, back to the
        // page's arena, and leaves the elements bound in the page's manager;
        // every other arena but the scene's, the list sources' file arena
        // and arena 1, where the background song the item page's preview
        // started plays on after the screen, is as before.
        EXPECT_EQ(chain::bound_elements(mgr), elements);
        const std::vector<chain::ArenaUse> closed = chain::heap_use();
        EXPECT_EQ(open - chain::arena_used(closed, arena), chain::heap_block(0x3B4)) << "the screen is freed";
        chain::expect_arenas_as_before(before, closed, {1, arena, 0x8001, 0x8002});
        chain::let_script_end();
    });
}

// Triangle opens the options panel (mirror word 3), Down moves its cursor,
// Square leaves the screen from the open panel, with exit code 2 as Cross
// does (the screen has no exit of code 1 or 3).
TEST(MenuScreen9, SquareLeavesFromTheOptionsPanel) {
    chain::ChainHost host;
    chain::plant_menu_screen9(host);
    host.pad({{90, kTriangle}, {120, kDown}, {150, kSquare}});
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(chain::run_to_menu_page(host));
        ASSERT_TRUE(chain::open_screen(host));
        const uint32_t screen = chain::page_screen();
        EXPECT_TRUE(host.run_until(120, [&] { return psp_read32(screen + kOptionsOpen) == 1; })) << "Triangle";
        EXPECT_EQ(psp_read32(kMirror), 3u);
        EXPECT_TRUE(host.run_until(150, [&] { return (int16_t)psp_read16(screen + kOptionChoice) == 1; }))
            << "the option cursor moved to fill";
        ASSERT_TRUE(host.run_until(400, [] { return chain::page_screen_closed(); }));
        EXPECT_EQ(chain::exit_code_seen(), 2) << "the exit code, as the flow took it";
        host.expect_no_faults();
        chain::let_script_end();
    });
}

} // namespace
