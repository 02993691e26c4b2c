// The slot-6 screen's constructor, release, deleting destructor and draw.
#include "screen_kit.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

namespace {

using namespace s6;

TEST(Screen6Object, ConstructorLeavesTheDocumentedImage) {
    setup();
    // The 0xEE fill tells a skipped byte from a written zero, so the comparison catches a missing
    // write as well as one too many.
    kit::fill(kScreen, MS6_SIZE, 0xEE);
    EXPECT_EQ(run(0x4AF4C), kScreen);
    std::vector<uint8_t> want(MS6_SIZE, 0);
    // Bytes the constructor does not write: the halves beside u16 fields,
    // the list pages (built by their own constructor) and the number text.
    for (uint32_t o : {2u, 3u, 30u, 31u, 66u, 67u, 202u, 203u, 214u, 215u}) want[o] = 0xEE;
    for (uint32_t o = S6_PAGES; o < S6_LM2; ++o) want[o] = 0xEE;
    for (uint32_t o = S6_NUMBER_TEXT; o < S6_EXIT_ARG; ++o) want[o] = 0xEE;
    // Little-endian bytes 48 70 0F, with the zero already in the vector as the fourth, give the
    // table address 0xF7048.
    want[ui_screens::menu_screen::VTABLE] = 0x48, want[ui_screens::menu_screen::VTABLE + 1] = 0x70,
    want[ui_screens::menu_screen::VTABLE + 2] = 0x0F;
    want[S6_SLOT_AVAILABLE] = 1;
    EXPECT_EQ(kit::bytes(kScreen, MS6_SIZE), want);
    ASSERT_EQ(count(MS6_PAGES_CONSTRUCT), 1u);
    EXPECT_EQ(nth(MS6_PAGES_CONSTRUCT, 0).args[0], kScreen + 236);
}

TEST(Screen6Object, ReleaseTwiceThenDestroyTouchesTheBoardOnce) {
    constexpr uint32_t kLm2 = 0x08900000;
    // Bit 0 of the flags decides whether the memory goes back to the heap: 3 frees the screen, 2
    // only tears it down.
    for (uint32_t flags : {3u, 2u}) {
        SCOPED_TRACE(flags);
        setup();
        psp_write32(kScreen + S6_LM2, kLm2);
        // With the four low bits set, the release must clear bit 2 and leave the others: 0x0F
        // becomes 0x0B.
        psp_write8(gfx_texture::globals::CLIP_SWITCH, 0x0F);
        run(0x4B0D8);
        EXPECT_EQ(only({multiplayer_view::BOARD_RELEASE, ui_layers::DESTROY, inlined::SET_FLAGS8}),
                  (std::vector<uint32_t>{multiplayer_view::BOARD_RELEASE, ui_layers::DESTROY, inlined::SET_FLAGS8}));
        EXPECT_EQ(nth(multiplayer_view::BOARD_RELEASE, 0).args[0], kScreen + 236);
        EXPECT_EQ(nth(ui_layers::DESTROY, 0).args[0], kLm2);
        EXPECT_EQ(nth(ui_layers::DESTROY, 0).args[1], 3u);
        // This zero is what makes a repeated release skip the board and the manager.
        EXPECT_EQ(w(kScreen + S6_LM2), 0u);
        EXPECT_EQ(psp_read8(gfx_texture::globals::CLIP_SWITCH), 0x0Bu);
        g_log.clear();
        // The bit is set again because the first release's 0x0B would otherwise satisfy the later
        // check by itself.
        psp_write8(gfx_texture::globals::CLIP_SWITCH, 0x0F);
        run(0x4B134, {kScreen, flags});
        // The second release finds no manager: only the busy bit again.
        std::vector<uint32_t> want{inlined::SET_FLAGS8, MS6_PAGES_DESTROY};
        if (flags & 1) want.push_back(sys::HEAP_DELETE);
        // The pages lie inside the screen at offset 236, so they must be destroyed before the heap
        // takes the memory back.
        EXPECT_EQ(callees(), want);
        EXPECT_EQ(psp_read8(gfx_texture::globals::CLIP_SWITCH), 0x0Bu);
        EXPECT_EQ(nth(MS6_PAGES_DESTROY, 0).args[0], kScreen + 236);
        EXPECT_EQ(nth(MS6_PAGES_DESTROY, 0).args[1], 2u);
        if (flags & 1) {
            EXPECT_EQ(nth(sys::HEAP_DELETE, 0).args[0], sys::globals::HEAP);
            EXPECT_EQ(nth(sys::HEAP_DELETE, 0).args[1], kScreen);
        }
        // The destructor ends on another table address than the 0xF7048 stored by the constructor.
        EXPECT_EQ(w(kScreen + ui_screens::menu_screen::VTABLE), 0xF78B0u);
    }
}

TEST(Screen6Object, DestroyingNothingDoesNothing) {
    setup();
    psp_write8(gfx_texture::globals::CLIP_SWITCH, 0x0F);
    // Flags 3 would release and free a real screen, so the unchanged 0x0F shows that the null test
    // comes before the release.
    run(0x4B134, {0, 3});
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(psp_read8(gfx_texture::globals::CLIP_SWITCH), 0x0Fu);
}

TEST(Screen6Object, DrawCoversOnlyTheSecondManager) {
    setup();
    // Drawing before a second manager is planted must make no call, not even one with a null
    // manager.
    run(0x4B1A8);
    EXPECT_TRUE(g_log.empty());
    psp_write32(kScreen + S6_LM2, 0x08900000);
    run(0x4B1A8);
    ASSERT_EQ(callees(), std::vector<uint32_t>{ui_layers::DRAW});
    EXPECT_EQ(nth(ui_layers::DRAW, 0).args[0], 0x08900000u);
}

} // namespace
