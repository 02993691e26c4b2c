#include "chains/menu_close_checks.h"
#include "chains/menu_checks.h"

#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

namespace chain {

namespace {

// The page's layer manager (+4); the manager's element count (+0x3006)
// and element table (+0x1004); an element's object (+20).
constexpr uint32_t kPageManager = 4, kElementCount = 0x3006, kElements = 0x1004, kElementObject = 20;
// The menu hub scene's arena.
constexpr uint32_t kHubArena = 0x8001;

} // namespace

bool open_noted_screen(ChainHost& host, uint64_t open_at, ScreenStart* out) {
    if (!run_to_menu_page(host)) {
        ADD_FAILURE() << "the hub's script made no page";
        return false;
    }
    host.run_frames(open_at);
    // The hub frees memory of its own until its layout has settled.
    if (!host.run_until(psp_display_vblanks() + 300, hub_settled)) {
        ADD_FAILURE() << "the hub did not settle";
        return false;
    }
    out->heap = heap_use();
    out->ui = psp_read32(menu_page() + kPageManager);
    out->elements = psp_read16(out->ui + kElementCount);
    out->page_arena = psp_read16(menu_page());
    if (!open_screen(host)) {
        ADD_FAILURE() << "the factory put no screen on the page";
        return false;
    }
    out->screen = page_screen();
    return true;
}

std::vector<uint32_t> element_objects(uint32_t ui, uint32_t n) {
    std::vector<uint32_t> out;
    for (uint32_t id = 0; id < n; ++id) out.push_back(psp_read32(psp_read32(ui + kElements + 4 * id) + kElementObject));
    return out;
}

void expect_script_end_releases(ChainHost& host, const ScreenStart& start, AfterExit after) {
    let_script_end();
    const bool done = host.run_until(psp_display_vblanks() + 120, [&] {
        const uint32_t page = menu_page();
        if (after == AfterExit::nothing) return page == 0;
        return page != 0 && psp_read32(page + kPageManager) != start.ui && page_screen() == 0;
    });
    ASSERT_TRUE(done) << (after == AfterExit::nothing ? "the runner kept its page"
                                                      : "the flow started no new runner of the hub's script");
    // Not all the old page gives back is freed by the frame the new page
    // appears in (the textures slot 8's screen drew go a frame later): a
    // frame more lets the heap settle.
    host.run_frames(psp_display_vblanks() + 2);
    host.expect_no_faults();
    const std::vector<ArenaUse> heap = heap_use();
    if (after == AfterExit::script_again) {
        EXPECT_EQ(heap, start.heap);
        const uint32_t fresh = psp_read32(menu_page() + kPageManager);
        EXPECT_EQ(element_objects(fresh, start.elements), std::vector<uint32_t>(start.elements, 0u));
        return;
    }
    ASSERT_EQ(heap.size(), start.heap.size());
    for (size_t i = 0; i < heap.size(); ++i) {
        ASSERT_EQ(heap[i].id, start.heap[i].id);
        if (heap[i].id == start.page_arena) {
            EXPECT_EQ(heap[i].used, 0u) << "the page's arena";
        } else if (heap[i].id == kHubArena) {
            EXPECT_LT(heap[i].used, start.heap[i].used) << "the hub's arena";
        } else {
            EXPECT_EQ(heap[i].used, start.heap[i].used) << "arena " << std::hex << heap[i].id;
        }
    }
}

} // namespace chain
