// The character base: construction, destruction, the facing from the pad's
// direction bits and the resource names by character id.
#include "draw_kit.h"
#include "guest/system/exports.h"

using namespace dk;

// Calls the character base's routines by guest address on raw memory at kActor and compares the
// words they leave or return. The constructor clears the facing index at offset 92 and the vector
// at 96 and 100, and sets the class word at 104. The direction routine later rewrites the index
// and vector, and the destructor puts the class word back before it may free the object. The two
// name lookups depend on the id and variant passed to them.
TEST_F(MpdTest, ConstructorWritesCodesFacingAndClass) {
    kit::fill(kActor, 112, 0xA5);
    EXPECT_EQ(rk::call(0xB2AA0, {kActor}), kActor);
    const uint8_t codes[38] = {16, 15, 13, 11, 9, 10, 12, 14, 8, 7, 5, 3, 1, 2, 4, 6, 24, 23, 21,
                               19, 17, 18, 20, 22, 25, 26, 27, 28, 29, 30, 31, 32, 41, 42, 43, 44, 45, 46};
    for (uint32_t i = 0; i < 38; ++i) {
        // Each entry is two bytes, a code and then a 1. The 38 entries run from offset 16 up to
        // 92, where the facing index begins.
        EXPECT_EQ(psp_read8(kActor + 16 + 2 * i), codes[i]) << i;
        EXPECT_EQ(psp_read8(kActor + 17 + 2 * i), 1u) << i;
    }
    for (uint32_t w = 0; w < 16; w += 4) { EXPECT_EQ(psp_read32(kActor + w), 0u); }
    EXPECT_EQ(psp_read8(kActor + 92), 0u);
    EXPECT_EQ(psp_read32(kActor + 96), 0u);
    EXPECT_EQ(psp_read32(kActor + 100), 0u);
    EXPECT_EQ(psp_read32(kActor + 104), 0xF7318u);
    EXPECT_EQ(psp_read8(kActor + 108), 0xA5u); // nothing past the base
}

TEST_F(MpdTest, DestructorFreesOnlyWithBitZero) {
    // Address 0 returns without any call, even though bit 0 of the flags asks for a free.
    rk::call(0xB2B18, {0, 3});
    EXPECT_TRUE(rk::g_log.empty());
    // A different class word is planted so that the restored 0xF7318 is visible. Flags of 2 leave
    // bit 0 clear, so the object is reset but not freed.
    psp_write32(kActor + 104, 0xF7300);
    rk::call(0xB2B18, {kActor, 2});
    EXPECT_EQ(psp_read32(kActor + 104), 0xF7318u);
    EXPECT_TRUE(calls(sys::HEAP_DELETE).empty());
    rk::call(0xB2B18, {kActor, 1});
    ASSERT_EQ(calls(sys::HEAP_DELETE).size(), 1u);
    EXPECT_EQ(calls(sys::HEAP_DELETE)[0].args[0], sys::globals::HEAP);
    EXPECT_EQ(calls(sys::HEAP_DELETE)[0].args[1], kActor);
}

// Up before down, left before right; diagonals 0.8761 in each component.
TEST_F(MpdTest, DirectionFromThePad) {
    // The components are compared as float bit patterns, so the match is exact and a zero must be
    // +0.
    const uint32_t d = 0x3F604817u, nd = 0xBF604817u, one = 0x3F800000u, none = 0xBF800000u;
    struct Row { uint32_t bits; int8_t index; uint32_t x, y; };
    // Up is negative y. 0x70 holds up, right and down; up wins over down, which leaves up and
    // right, index 1. 0xA0 holds left and right, and left wins, index 6.
    const Row rows[] = {
        {0x10, 0, 0, none}, {0x30, 1, d, nd}, {0x70, 1, d, nd}, {0x20, 2, one, 0}, {0x60, 3, d, d},
        {0x40, 4, 0, one}, {0xC0, 5, nd, d}, {0x80, 6, none, 0}, {0x90, 7, nd, nd}, {0xF0, 7, nd, nd},
        {0xB0, 7, nd, nd}, {0xD0, 7, nd, nd}, {0x50, 0, 0, none}, {0xA0, 6, none, 0}, {0xE0, 5, nd, d},
    };
    for (const Row& r : rows) {
        kit::plant32(kActor + 96, {0x12345678, 0x12345678});
        // The extra bits outside 0xF0 must not change the result.
        EXPECT_EQ((int32_t)rk::call(0xB2F04, {kActor, r.bits | 0xFFFF0F00u}), r.index) << std::hex << r.bits;
        EXPECT_EQ(psp_read32(kActor + 96), r.x) << std::hex << r.bits;
        EXPECT_EQ(psp_read32(kActor + 100), r.y) << std::hex << r.bits;
    }
    // No direction bit: the stored index, sign-extended, and the vector untouched.
    for (uint32_t bits : {0x0u, 0x0Fu}) {
        // The stored byte 0xFF reads as -1, so it comes back as 0xFFFFFFFF.
        psp_write8(kActor + 92, 0xFF);
        kit::plant32(kActor + 96, {0x11, 0x22});
        EXPECT_EQ(rk::call(0xB2F04, {kActor, bits}), 0xFFFFFFFFu);
        EXPECT_EQ(psp_read32(kActor + 96), 0x11u);
        EXPECT_EQ(psp_read32(kActor + 100), 0x22u);
        EXPECT_EQ(psp_read8(kActor + 92), 0xFFu);
    }
}

// The module's switch words pick the arm (planted backwards: id i reaches
// arm 22 - i); ids from 23 on answer 0; arms 0 and 1 choose by the variant's
// low byte.
TEST_F(MpdTest, ResourceNamesById) {
    const uint32_t bundle[23] = {0xF0C00, 0xF0C30, 0xF0C68, 0xF0C80, 0xF0C98, 0xF0CB0, 0xF0CC8, 0xF0CE4,
                                 0xF0D00, 0xF0D1C, 0xF0D34, 0xF0D4C, 0xF0D68, 0xF0D84, 0xF0DA0, 0xF0DBC,
                                 0xF0DDC, 0xF0DFC, 0xF0E1C, 0xF0E38, 0xF0E54, 0xF0E70, 0xF0E8C};
    // Arms 16 and 17 share one name, so ids 6 and 5 give the same part.
    const uint32_t part[23] = {0xF0EA8, 0xF0EC8, 0xF0EF0, 0xF0F00, 0xF0F10, 0xF0F20, 0xF0F30, 0xF0F44,
                               0xF0F58, 0xF0F6C, 0xF0F7C, 0xF0F8C, 0xF0FA0, 0xF0FB4, 0xF0FC8, 0xF0FD4,
                               0xF0FDC, 0xF0FDC, 0xF0FE4, 0xF0FF0, 0xF0FFC, 0xF1008, 0xF1014};
    for (uint32_t id = 0; id < 23; ++id) {
        // The variant 0x100 has a low byte of 0, so arms 0 and 1 give their first name here.
        // Variants 1, 9 and 0x1FF below have a nonzero low byte and give the second.
        EXPECT_EQ(rk::call(0xB2B54, {kActor, id, 0x100}), bundle[22 - id]) << id;
        EXPECT_EQ(rk::call(0xB2CC4, {kActor, id, 0x100}), part[22 - id]) << id;
    }
    EXPECT_EQ(rk::call(0xB2B54, {kActor, 22, 1}), 0xF0C18u);
    EXPECT_EQ(rk::call(0xB2B54, {kActor, 21, 9}), 0xF0C4Cu);
    EXPECT_EQ(rk::call(0xB2CC4, {kActor, 22, 1}), 0xF0EB8u);
    EXPECT_EQ(rk::call(0xB2CC4, {kActor, 21, 0x1FF}), 0xF0EDCu);
    EXPECT_EQ(rk::call(0xB2B54, {kActor, 20, 1}), 0xF0C68u); // one-way arms ignore it
    // The last two ids would be negative if signed, and they must still count as beyond 22.
    for (uint32_t id : {23u, 24u, 0x80000000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(rk::call(0xB2B54, {kActor, id, 0}), 0u) << id;
        EXPECT_EQ(rk::call(0xB2CC4, {kActor, id, 1}), 0u) << id;
    }
}
