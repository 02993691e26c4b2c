// The record board's constructor, reset, release and deleting destructor.
#include "view_kit.h"
#include "guest/files/manager/exports.h"
#include "guest/system/exports.h"

using namespace vk;

TEST_F(ViewTest, ConstructionLeavesTheDescribedBoard) {
    EXPECT_EQ(psp_read32(kBoard + RB_CLASS), 0xF72A0u);
    EXPECT_EQ(psp_read16(kBoard + RB_ARENA), 0xFFFFu);
    EXPECT_EQ(psp_read_f32(kBoard + RB_SCALE_X), 1.0f);
    EXPECT_EQ(psp_read_f32(kBoard + RB_SCALE_Y), 1.0f);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(psp_read_f32(kBoard + RB_PLACED + 4 * k), 0.0f);
    EXPECT_EQ(psp_read32(kBoard + RB_ITEM18_STATE), 1u);
    // Grids, footprints, items, flags, handles and the first 34 record bytes
    // are 0; the last 34 record bytes and the name buffer keep the marker.
    const auto zero = [](uint32_t from, uint32_t to) {
        for (uint32_t a = from; a < to; ++a) ASSERT_EQ(psp_read8(kBoard + a), 0u) << a;
    };
    zero(RB_GRID_HEADER, RB_ITEM24_VARIANT);
    zero(RB_ROOTS, RB_MARKER + 14);
    zero(RB_RECORD, RB_RECORD + 34);
    EXPECT_EQ(psp_read8(kBoard + RB_RECORD + 34), 0xEEu);
    EXPECT_EQ(psp_read8(kBoard + RB_NAME_BUF), 0xEEu);
    for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(psp_read32(kBoard + RB_STEP + 4 * k), 0u);
}

// The fields the reset writes: arena, manager, the set-up's two s16, the
// step state, the scales, the three data blocks, the item-18/24 words, the
// request hashes, root and item handles, data addresses, countdown, the
// cleared u16 and the pending flag; nothing else of the 10,876 bytes.
TEST_F(ViewTest, ResetAndConstructionWriteOnlyTheirFields) {
    kit::Untouched reset(kBoard, 10876);
    rk::call(0xA5DA4, {kBoard});
    EXPECT_TRUE(reset.only({{0, 2}, {4, 4}, {8, 24}, {32, 2}, {34, 2}, {48, 8}, {56, 3268}, {3324, 2632},
                            {5956, 4612}, {10568, 12}, {10580, 12}, {10592, 8}, {10600, 128}, {10728, 12},
                            {10864, 2}, {10866, 2}, {10868, 4}}));
    EXPECT_EQ(psp_read16(kBoard), 0xFFFFu);
    EXPECT_EQ(psp_read32(kBoard + 10572), 1u);
    // Construction adds the position floats, the marker fields, the first 34
    // record bytes and the class table pointer.
    kit::Untouched made(kBoard, 10876);
    EXPECT_EQ(rk::call(0xA5E7C, {kBoard}), kBoard);
    EXPECT_EQ(psp_read32(kBoard + 10872), 0xF72A0u);
    EXPECT_TRUE(made.only({{0, 2},      {4, 4},      {8, 24},    {32, 2},     {34, 2},     {36, 12},    {48, 8},
                           {56, 3268},  {3324, 2632}, {5956, 4612}, {10568, 12}, {10580, 12}, {10592, 8},
                           {10600, 128}, {10728, 12}, {10740, 14}, {10756, 34}, {10864, 2}, {10866, 2}, {10868, 4},
                           {10872, 4}}));
}

TEST_F(ViewTest, ResetForgetsTheLoadButKeepsPositionRecordAndClass) {
    psp_write32(kBoard + RB_CLASS, RB_CLASS_PAGES);
    psp_write_f32(kBoard + RB_PLACED, -32.0f);
    psp_write32(kBoard + RB_STEP, 6);
    psp_write32(kBoard + RB_FILE_KEYS, 0x1234);
    psp_write32(kBoard + RB_FILE_DATA + 8, 0x5678);
    set_handle(7, 0xABC);
    psp_write16(kBoard + RB_GRID1 + 10, 9);
    psp_write16(kBoard + RB_GRID2 + 10, 9);
    psp_write16(kBoard + RB_FOOT_PATTERNS, 9);
    psp_write16(rb_flags(kBoard, 31), 9);
    record_word(0, 77);
    psp_write32(kBoard + RB_PENDING, 1);
    rk::call(0xA5DA4, {kBoard});
    EXPECT_EQ(psp_read32(kBoard + RB_CLASS), 0xF72D0u);
    EXPECT_EQ(psp_read_f32(kBoard + RB_PLACED), -32.0f);
    EXPECT_EQ(state0(), 0u);
    EXPECT_EQ(psp_read32(kBoard + RB_FILE_KEYS), 0u);
    EXPECT_EQ(psp_read32(kBoard + RB_FILE_DATA + 8), 0u);
    EXPECT_EQ(psp_read32(rb_handle(kBoard, 7)), 0u);
    EXPECT_EQ(psp_read16(kBoard + RB_GRID1 + 10), 0u);
    EXPECT_EQ(psp_read16(kBoard + RB_GRID2 + 10), 0u);
    EXPECT_EQ(psp_read16(kBoard + RB_FOOT_PATTERNS), 0u);
    EXPECT_EQ(flags(31), 0u);
    EXPECT_EQ(psp_read16(kBoard + RB_RECORD), 77u);
    EXPECT_EQ(psp_read32(kBoard + RB_PENDING), 0u);
    EXPECT_EQ(psp_read32(kBoard + RB_MANAGER), 0u);
}

TEST_F(ViewTest, ReleaseClosesListedRequestsOnlyAndDeleteFreesOnBitZero) {
    psp_write32(kBoard + RB_FILE_KEYS, 11);
    psp_write32(kBoard + RB_FILE_KEYS + 4, 0);
    psp_write32(kBoard + RB_FILE_KEYS + 8, 33);
    g_requests[11] = {1, 0, 0, true};
    g_requests[33] = {1, 0, 0, true};
    rk::call(0xA5F10, {kBoard});
    auto closes = calls_to(files_manager::CLOSE);
    ASSERT_EQ(closes.size(), 2u);
    EXPECT_EQ(closes[0].args[1], 11u);
    EXPECT_EQ(closes[1].args[1], 33u);
    EXPECT_EQ(psp_read32(kBoard + RB_FILE_KEYS), 11u); // hashes stay

    // The scene's teardown: flags 2, nothing listed any more, not freed.
    g_log.clear();
    psp_write32(kBoard + RB_CLASS, RB_CLASS_PAGES);
    rk::call(0xA5FA0, {kBoard, 2});
    EXPECT_TRUE(calls_to(files_manager::CLOSE).empty());
    EXPECT_TRUE(calls_to(sys::HEAP_DELETE).empty());
    EXPECT_EQ(psp_read32(kBoard + RB_CLASS), 0xF72A0u);

    rk::call(0xA5FA0, {kBoard, 1});
    auto frees = calls_to(sys::HEAP_DELETE);
    ASSERT_EQ(frees.size(), 1u);
    EXPECT_EQ(frees[0].args[0], sys::globals::HEAP);
    EXPECT_EQ(frees[0].args[1], kBoard);

    g_log.clear();
    rk::call(0xA5FA0, {0, 1});
    EXPECT_TRUE(g_log.empty());
}
