// The screen table set-up and the anchor binding.
#include "screens_kit.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

using scr::calls_to;
using scr::kPage;

// Builds the 128 bytes expected of a fresh item: zeros, then 1.0f (0x3F800000) at 28, 44 and 48,
// all ones at 76, 0xFFFF at 88 and opaque black at 124. put() stores words low byte first, as the
// guest does. Bytes 90 and 91 keep the 0xA5 that the block held before, so the set-up must clear
// field by field there and not rely on zeroed memory.
std::vector<uint8_t> new_item_image() {
    std::vector<uint8_t> b(128, 0);
    auto put = [&](uint32_t off, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[off + i] = (uint8_t)(v >> (8 * i));
    };
    for (uint32_t off : {28u, 44u, 48u}) put(off, 0x3F800000);
    put(76, 0xFFFFFFFF);
    b[88] = b[89] = 0xFF;
    b[90] = b[91] = 0xA5; // not written
    put(124, 0xFF000000);
    return b;
}

TEST(ScreenTables, SetUpBuildsItemsAndAnchorsInThePageArena) {
    scr::setup();
    // The page's arena number is 3. Every allocation has to fall between entering that arena and
    // leaving it.
    scr::make_page(3);
    scr::call(0x4386C, {kPage, 0x10003, 2}); // counts are the low 16 bits
    ASSERT_EQ(scr::callees(),
              (std::vector<uint32_t>{sys::HEAP_ENTER_ARENA, sys::HEAP_ALLOC, sys::HEAP_ALLOC, sys::HEAP_ALLOC, sys::HEAP_ALLOC,
                                                     sys::HEAP_ALLOC, sys::HEAP_LEAVE_ARENA}));
    EXPECT_EQ(scr::nth(sys::HEAP_ENTER_ARENA, 0).args[0], sys::globals::HEAP);
    EXPECT_EQ(scr::nth(sys::HEAP_ENTER_ARENA, 0).args[1], 3u);
    EXPECT_EQ(scr::g_alloc_arenas, (std::vector<uint32_t>{3, 3, 3, 3, 3}));
    const auto allocs = calls_to(sys::HEAP_ALLOC);
    for (size_t i = 0; i < allocs.size(); ++i) {
        EXPECT_EQ(allocs[i].args[0], sys::globals::HEAP);
        // The items come first, 128 bytes each, then the anchors with 8 bytes each: 3 + 2 = 5
        // allocations here.
        EXPECT_EQ(allocs[i].args[1], i < 3 ? 128u : 8u);
        EXPECT_EQ(allocs[i].args[2], 0u);
    }
    EXPECT_EQ(scr::h(kPage + ui_windows::menu_page::ITEM_COUNT), 3u);
    EXPECT_EQ(scr::h(kPage + ui_windows::menu_page::ANCHOR_COUNT), 2u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(kit::bytes(scr::item(i), 128), new_item_image()) << i;
    // An empty anchor has a null element, part 0 and 0xFFFF as its stored lookup result.
    for (uint32_t k = 0; k < 2; ++k)
        EXPECT_EQ(kit::bytes(scr::anchor(k), 8), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xFF, 0xFF})) << k;
    EXPECT_EQ(scr::w(kPage + ui_windows::menu_page::ITEMS + 12), 0xEEEEEEEEu); // past the count: untouched
    EXPECT_EQ(scr::w(kPage + ui_windows::menu_page::ANCHORS + 8), 0xEEEEEEEEu);
}

TEST(ScreenTables, ZeroCountsAllocateNothingAndReleaseNothing) {
    scr::setup();
    scr::make_page(3);
    scr::call(0x4386C, {kPage, 0, 0});
    // The arena is entered and left as a pair even when there is nothing to allocate. A page
    // without old items also makes no release call.
    ASSERT_EQ(scr::callees(), (std::vector<uint32_t>{sys::HEAP_ENTER_ARENA, sys::HEAP_LEAVE_ARENA}));
    EXPECT_EQ(scr::h(kPage + ui_windows::menu_page::ITEM_COUNT), 0u);
    EXPECT_EQ(scr::h(kPage + ui_windows::menu_page::ANCHOR_COUNT), 0u);
}

// The release runs only for a non-zero item count: anchors without items
// keep their old blocks.
TEST(ScreenTables, SecondSetUpReleasesTheOldTablesFirst) {
    struct Case {
        int items;
        bool released;
    };
    for (const Case c : {Case{2, true}, Case{0, false}}) {
        SCOPED_TRACE(c.items);
        scr::setup();
        // The answer zeroes both counts, so the set-up goes on from an empty page as it would
        // after a release.
        scr::answer(ui_windows::PAGE_RELEASE_ITEMS, [](const scr::Call& call) {
            psp_write16(call.args[0] + ui_windows::menu_page::ITEM_COUNT, 0);
            psp_write16(call.args[0] + ui_windows::menu_page::ANCHOR_COUNT, 0);
            return 0u;
        });
        scr::make_page(3);
        scr::tables(c.items, 2);
        scr::call(0x4386C, {kPage, 1, 1});
        std::vector<uint32_t> want{sys::HEAP_ENTER_ARENA, sys::HEAP_ALLOC, sys::HEAP_ALLOC, sys::HEAP_LEAVE_ARENA};
        // The release must come before the arena is entered, so it goes at the very front of the
        // list.
        if (c.released) want.insert(want.begin(), ui_windows::PAGE_RELEASE_ITEMS);
        ASSERT_EQ(scr::callees(), want);
        // The set-up frees no block itself; it leaves that to the release call, whose answer here
        // frees nothing.
        EXPECT_TRUE(scr::g_freed.empty());
        EXPECT_EQ(scr::h(kPage + ui_windows::menu_page::ITEM_COUNT), 1u);
        EXPECT_EQ(scr::h(kPage + ui_windows::menu_page::ANCHOR_COUNT), 1u);
    }
}

TEST(ScreenTables, SixtyFillTheTablesExactly) {
    scr::setup();
    // A marker in the page that must survive: writing 60 pointers into each table may not reach
    // this word.
    kit::fill(kPage + 708, 4, 0xCC);
    scr::call(0x4386C, {kPage, 60, 60});
    ASSERT_EQ(scr::callees(), std::vector<uint32_t>(120, sys::HEAP_ALLOC)); // arena 0xFFFF: none entered
    for (uint32_t i = 0; i < 60; ++i) {
        // Blocks come in call order, 144 bytes apart for items and 16 for anchors, so anchor 0
        // lies at 144 x 60 = 8640 from the heap base.
        EXPECT_EQ(scr::item(i), scr::kHeapBase + 144 * i);
        EXPECT_EQ(scr::anchor(i), scr::kHeapBase + 144 * 60 + 16 * i);
    }
    EXPECT_EQ(scr::w(kPage + 708), 0xCCCCCCCCu);
}

TEST(ScreenTables, CountsOutsideTheTablesAreRefusedAndTheTablesKept) {
    // 61 is the first count refused, and one bad count is enough to refuse both. -1 arrives as
    // 0xFFFF in the low 16 bits, so it is too large rather than negative.
    for (auto [items, anchors] : {std::pair{61, 5}, {5, 61}, {-1, 5}, {5, 0xFFFF}}) {
        SCOPED_TRACE(items * 1000 + anchors);
        scr::setup();
        scr::tables(2, 2);
        // The page already has two items, so the empty log also shows that the counts are checked
        // before the old tables are released.
        const auto before = kit::bytes(kPage, 0x6E8);
        scr::call(0x4386C, {kPage, (uint32_t)items, (uint32_t)anchors});
        EXPECT_TRUE(scr::g_log.empty());
        EXPECT_EQ(kit::bytes(kPage, 0x6E8), before);
        EXPECT_EQ(scr_guard_count(SCR_GUARD_COUNTS), 1u);
    }
}

TEST(ScreenTables, FailedAllocationLeavesAnEmptySlotAndGoesOn) {
    scr::setup();
    int n = 0;
    // Only the second request fails, which is the one for item 1.
    scr::g_alloc_ok = [&n](uint32_t) { return n++ != 1; };
    scr::call(0x4386C, {kPage, 3, 1});
    EXPECT_EQ(calls_to(sys::HEAP_ALLOC).size(), 4u);
    EXPECT_NE(scr::item(0), 0u);
    EXPECT_EQ(scr::item(1), 0u);
    EXPECT_NE(scr::item(2), 0u);
    // The count stays 3 although slot 1 is null. An index below the count therefore does not
    // promise an item, and users of the table must check the slot as well.
    EXPECT_EQ(scr::h(kPage + ui_windows::menu_page::ITEM_COUNT), 3u);
}

constexpr uint32_t kLayer = 0x08820000, kElement = 0x08830000;

// Sets up the path by which the binding finds its element: the manager's current index 2, then
// slot 2 of its layers (+8), then that layer's current element.
void current_element(uint32_t element) {
    psp_write16(scr::kLm + ui_layers::ui_layer_manager::CURRENT, 2);
    psp_write32(scr::kLm + ui_layers::ui_layer_manager::LAYERS + 8, kLayer);
    psp_write32(kLayer + ui_layers::ui_layer::CURRENT, element);
}

TEST(AnchorBinding, BindsTheCurrentElementAndTheLastBindingWins) {
    scr::setup();
    scr::tables(2, 2);
    current_element(kElement);
    scr::g_lookup_result = 4;
    // The part number is 0x800 plus the third argument, so 2 asks for 0x802. The lookup result is
    // returned as well as stored.
    EXPECT_EQ(scr::call(0x43AA4, {kPage, 1, 2}), 4u);
    current_element(kElement + 0x40);
    scr::g_lookup_result = 0xFFFFFFFF;
    // The third argument is signed: 0xFFFF is -1 and gives part 0x7FF. The failed lookup does not
    // undo the binding; element and part are stored all the same.
    EXPECT_EQ(scr::call(0x43AA4, {kPage, 0x10001, 0xFFFF}), 0xFFFFFFFFu);
    const auto lookups = calls_to(ui_layers::CURRENT_PART_INDEX);
    ASSERT_EQ(lookups.size(), 2u);
    EXPECT_EQ(lookups[0].args[0], scr::kLm);
    EXPECT_EQ(lookups[0].args[1], 0x802u);
    EXPECT_EQ(lookups[1].args[1], 0x7FFu);
    // Low byte first: element 0x08830040, part 0x07FF, then the failed lookup as 0xFFFF. Nothing
    // of the first binding remains.
    EXPECT_EQ(kit::bytes(scr::anchor(1), 8), (std::vector<uint8_t>{0x40, 0, 0x83, 0x08, 0xFF, 0x07, 0xFF, 0xFF}));
    EXPECT_EQ(kit::bytes(scr::anchor(0), 8), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xFF, 0xFF}));
}

TEST(AnchorBinding, AnAnchorThePageDoesNotHoldBindsNothing) {
    for (uint32_t k : {2u, 0xFFFFu}) {
        SCOPED_TRACE(k);
        scr::setup();
        scr::tables(2, 2);
        // The pointer leads to a readable block, so a binding that ignored the count would change
        // its bytes.
        psp_write32(kPage + ui_windows::menu_page::ANCHORS + 8, 0x08890000); // a stale pointer past the count
        current_element(kElement);
        const auto before = kit::bytes(0x08890000, 8);
        EXPECT_EQ(scr::call(0x43AA4, {kPage, k, 0}), 0xFFFFFFFFu);
        EXPECT_TRUE(scr::g_log.empty());
        EXPECT_EQ(kit::bytes(0x08890000, 8), before);
        EXPECT_EQ(scr_guard_count(SCR_GUARD_ANCHOR), 1u);
    }
}

TEST(AnchorBinding, AnEmptySlotBindsNothingAndTheLastSlotBinds) {
    scr::setup();
    scr::tables(3, 3);
    // Slot 1 is within the count but empty, so the binding must stop before the lookup and return
    // -1.
    psp_write32(kPage + ui_windows::menu_page::ANCHORS + 4, 0);
    current_element(kElement);
    EXPECT_EQ(scr::call(0x43AA4, {kPage, 1, 0}), 0xFFFFFFFFu);
    EXPECT_TRUE(scr::g_log.empty());
    // Index 2 is the last of three anchors, and the empty slot before it does not matter.
    scr::call(0x43AA4, {kPage, 2, 0});
    EXPECT_EQ(scr::w(scr::anchor(2) + ANCHOR_ELEMENT), kElement);
}

} // namespace
