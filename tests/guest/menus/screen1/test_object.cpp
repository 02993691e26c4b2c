// The screen object's life cycle and the cursor walk over its ring.
#include "screen1_kit.h"
#include "guest/system/exports.h"

using namespace s1;

namespace {
// Checks the routines that create, destroy and empty the screen object, and the one that finds an
// entry relative to the cursor. Tests fill the screen's memory or plant lists with make_list, call
// a guest routine by address, then read the fields and the logged heap calls. The lists are shared
// state: release empties both, and the walk reads whichever one S1_ACTIVE points at, taking its
// start from EL_CURRENT or, while that is zero, from EL_POS.
struct MenuScreen1Object : ::testing::Test {
    void SetUp() override { s1::setup(); }
};
} // namespace

TEST_F(MenuScreen1Object, ConstructorClearsWhatItOwnsAndLeavesTheRest) {
    // Filling with 0xEE makes a cleared field differ from one the constructor skipped.
    kit::fill(kScreen, M1_SIZE, 0xEE);
    EXPECT_EQ(call(0x47C58, {kScreen}), kScreen);
    EXPECT_EQ(sw(ui_screens::menu_screen::VTABLE), 0xF7018u);
    for (uint32_t off :
         {ui_screens::menu_screen::LAYERS, ui_screens::menu_screen::STEP, ui_screens::menu_screen::STEP + 4,
          ui_screens::menu_screen::STEP + 8, ui_screens::menu_screen::STEP + 12, ui_screens::menu_screen::PAGE,
          S1_REDRAW, S1_MODE, S1_RING, S1_DELAY, S1_ACTIVE, S1_HAS_B, S1_ON_B, S1_DEFERRED})
        EXPECT_EQ(sw(off), 0u) << off;
    // A list header is five words, and both headers are cleared in full.
    for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(sw(S1_LIST_A + 4 * k) | sw(S1_LIST_B + 4 * k), 0u);
    for (uint32_t k = 0; k < 7; ++k) EXPECT_EQ(sw(S1_PAIR1 + 4 * k), 0u);
    EXPECT_EQ(psp_read16(kScreen + ui_screens::menu_screen::ARENA) |
                  psp_read16(kScreen + ui_screens::menu_screen::SETTLE) | psp_read16(kScreen + S1_TEXT_SLOT) |
                  psp_read16(kScreen + S1_LOCKED_CUE),
              0u);
    // Left as the heap gave them.
    EXPECT_EQ(sw(S1_LOCK), 0xEEEEEEEEu);
    EXPECT_EQ(sw(S1_SAVED_BALANCE), 0xEEEEEEEEu);
    EXPECT_EQ(sw(S1_ROOT), 0xEEEEEEEEu);
}

TEST_F(MenuScreen1Object, DestructorRestoresTheBaseTableAndFreesOnlyWithBitZero) {
    for (uint32_t flags : {0u, 2u, 3u}) {
        g_log.clear();
        // The previous round left the base table here, so the derived one is put back to make the
        // change visible.
        psp_write32(kScreen + ui_screens::menu_screen::VTABLE, 0xF7018u);
        // No field is touched besides the class-table word at +32.
        const kit::Untouched u(kScreen, 0x1DC, {{32, 4}});
        call(0x47D4C, {kScreen, flags});
        EXPECT_EQ(sw(ui_screens::menu_screen::VTABLE), 0xF78B0u);
        EXPECT_TRUE(u.only({{32, 4}})) << flags;
        const auto frees = of(sys::HEAP_DELETE);
        // Flags 2 has a bit set but not bit 0, so it frees nothing, like 0; flags 3 frees the
        // object once.
        ASSERT_EQ(frees.size(), (flags & 1) ? 1u : 0u) << flags;
        if (flags & 1) {
            EXPECT_EQ(frees[0].args[0], sys::globals::HEAP);
            EXPECT_EQ(frees[0].args[1], kScreen);
        }
    }
    g_log.clear();
    // A null object is ignored even with the free bit set: no call is logged.
    call(0x47D4C, {0, 3});
    EXPECT_TRUE(g_log.empty());
}

TEST_F(MenuScreen1Object, ReleaseFreesEveryNodeOnceListAFirstEachFromItsTail) {
    const auto a = make_list(S1_LIST_A, {{1}, {2}, {3}});
    // The second list's nodes are planted 0x1000 further on so that they do not overlap the first
    // list's.
    const auto b = make_list(S1_LIST_B, {{7}, {8}}, kNodes + 0x1000);
    call(0x47D88, {kScreen});
    std::vector<uint32_t> freed;
    for (const Call& c : of(sys::HEAP_DELETE)) freed.push_back(c.args[1]);
    EXPECT_EQ(freed, (std::vector<uint32_t>{a[2], a[1], a[0], b[1], b[0]}));
    // The zeroed counts are what make a second release harmless, as the next call shows.
    EXPECT_EQ(sw(S1_LIST_A + EL_COUNT) | sw(S1_LIST_B + EL_COUNT), 0u);
    // A screen whose init never ran frees nothing.
    g_log.clear();
    call(0x47D88, {kScreen});
    EXPECT_TRUE(of(sys::HEAP_DELETE).empty());
}

TEST_F(MenuScreen1Object, ReleaseOfACountWithoutNodesStopsThere) {
    // The count claims two entries but the list has no node. Release stops at the first missing
    // one, so the guard is hit once and not twice.
    psp_write32(kScreen + S1_LIST_A + EL_COUNT, 2);
    call(0x47D88, {kScreen});
    EXPECT_TRUE(of(sys::HEAP_DELETE).empty());
    EXPECT_EQ(m1_guard_count(M1_GUARD_NO_ENTRY), 1u);
}

TEST_F(MenuScreen1Object, CursorWalkGoesRoundTheRing) {
    const auto n = make_list(S1_LIST_A, {{10}, {11}, {12}});
    psp_write32(kScreen + S1_LIST_A + EL_CURRENT, n[1]);
    // The result is (1 + offset) mod 3, with the offset cut to a signed 16-bit value. 5 gives 6
    // mod 3 = 0, -2 gives -1, which wraps to 2, 0x10001 counts as 1, and 0xFFFF as -1.
    const struct { uint32_t offset; int at; } rows[] = {
        {0, 1}, {1, 2}, {2, 0}, {5, 0}, {0xFFFFFFFEu, 2}, {0xFFFFFFFFu, 0}, {0x10001, 2}, {0xFFFF, 0},
        {0xFFFFFFFCu, 0}, {3, 1}};
    for (const auto& r : rows) EXPECT_EQ(call(0x47E38, {kScreen, r.offset}), n[(size_t)r.at]) << r.offset;
    // The walk is a lookup: neither the current node nor the position moves.
    EXPECT_EQ(sw(S1_LIST_A + EL_CURRENT), n[1]);
    EXPECT_EQ(sw(S1_LIST_A + EL_POS), 0u);
    const auto one = make_list(S1_LIST_B, {{5}}, kNodes + 0x1000);
    // Switching S1_ACTIVE is enough to redirect the walk. In a ring of one, any offset leads back
    // to the same node.
    psp_write32(kScreen + S1_ACTIVE, kScreen + S1_LIST_B);
    for (uint32_t off : {0u, 1u, 4u, 0xFFFFFFFBu}) EXPECT_EQ(call(0x47E38, {kScreen, off}), one[0]);
}

TEST_F(MenuScreen1Object, CursorWalkResolvesTheRememberedPositionFirst) {
    const auto n = make_list(S1_LIST_A, {{10}, {11}, {12}, {13}});
    psp_write32(kScreen + S1_LIST_A + EL_POS, 2);
    // With no current node yet, position 2 is resolved to n[2] and stored, and the offset is then
    // counted from there to n[3].
    EXPECT_EQ(call(0x47E38, {kScreen, 1}), n[3]);
    EXPECT_EQ(sw(S1_LIST_A + EL_CURRENT), n[2]);
    EXPECT_EQ(sw(S1_LIST_A + EL_POS), 2u);
}

TEST_F(MenuScreen1Object, CursorWalkWithoutAnEntryYieldsNone) {
    // An empty list, a position at the count, and offset -32768.
    make_list(S1_LIST_A, {});
    EXPECT_EQ(call(0x47E38, {kScreen, 1}), 0u);
    make_list(S1_LIST_A, {{10}, {11}});
    // Positions start at 0, so with two entries position 2 is one past the end. Nothing is stored
    // in EL_CURRENT.
    psp_write32(kScreen + S1_LIST_A + EL_POS, 2);
    EXPECT_EQ(call(0x47E38, {kScreen, 0}), 0u);
    EXPECT_EQ(sw(S1_LIST_A + EL_CURRENT), 0u);
    // The nearest edge: the last position still resolves.
    const auto n = make_list(S1_LIST_A, {{10}, {11}});
    psp_write32(kScreen + S1_LIST_A + EL_POS, 1);
    EXPECT_EQ(call(0x47E38, {kScreen, 0}), n[1]);
    // 0x8000 is -32768 as a signed 16-bit offset, a value with no positive counterpart in that
    // width. The walk answers with no entry.
    EXPECT_EQ(call(0x47E38, {kScreen, 0x8000}), 0u);
    EXPECT_EQ(call(0x47E38, {kScreen, 0x8001}), n[0]); // -32767 steps round two entries
    // The three hits are the empty list, position 2 of two, and offset -32768.
    EXPECT_EQ(m1_guard_count(M1_GUARD_NO_ENTRY), 3u);
}
