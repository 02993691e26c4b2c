// abs, rand, and malloc/free over the firmware's user partition.
#include "guest/register.h"
#include "guest_kit.h"
#include "runtime/sysmem.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kAbs = 0xB4290, kMalloc = 0xB43F4, kFree = 0xB4418, kRand = 0xB444C;
constexpr uint32_t kNidAlloc = 0x237DBD4F, kNidFree = 0xB6D61D02;

class CrtStdlib : public ::testing::Test {
protected:
    void SetUp() override {
        kit::setup();
        psp_recomp_register();
        psp_sysmem_init();
        psp_sysmem_register();
    }
};

TEST_F(CrtStdlib, AbsOfEveryKindOfValue) {
    struct Case { int32_t in; uint32_t out; };
    static const Case cases[] = {{0, 0},          {5, 5}, {-5, 5}, {INT_MAX, INT_MAX}, {-INT_MAX, INT_MAX},
                                 {INT_MIN, 0x80000000u}, {-1, 1}};
    for (const Case& c : cases) EXPECT_EQ(kit::call(kAbs, {(uint32_t)c.in}), c.out) << c.in;
}

TEST_F(CrtStdlib, RandFollowsItsSequenceFromTheDefaultSeed) {
    // state = state * 1103515245 + 12345 from 1; the result keeps the low
    // 31 bits of the whole state
    static const uint32_t first[] = {1103527590, 377401575, 662824084, 1147902781, 2035015474,
                                     368800899,  1508029952, 486256185, 1062517886, 267834847};
    for (uint32_t expected : first) EXPECT_EQ(kit::call(kRand), expected);
    uint32_t state = 267834847; // the bit above 31 is 0 here, so this is the state
    for (int i = 0; i < 1000; ++i) {
        state = state * 1103515245u + 12345u;
        ASSERT_EQ(kit::call(kRand), state & 0x7FFFFFFFu) << i;
    }
}

TEST_F(CrtStdlib, MallocGivesSeparateAlignedWritableBlocksAndFreeReleasesThem) {
    kit::Fake& alloc = kit::fake_nid(kNidAlloc, 0, [] { hle_AllocPartitionMemory(); });
    static const uint32_t sizes[] = {100, 0, 1, 16, 4096, 6080, 255};
    std::vector<uint32_t> blocks;
    psp_cpu.gpr[PSP_RA] = 0;
    const kit::Preserved before = kit::preserved();
    for (uint32_t size : sizes) {
        const uint32_t p = kit::call(kMalloc, {size});
        ASSERT_NE(p, 0u) << size;
        EXPECT_EQ(p % 16, 0u);
        for (uint32_t i = 0; i < size; ++i) psp_write8(p + i, (uint8_t)(blocks.size() + 1));
        blocks.push_back(p);
    }
    EXPECT_TRUE(kit::preserved() == before);
    for (size_t i = 0; i < blocks.size(); ++i)
        for (uint32_t k = 0; k < sizes[i]; ++k)
            ASSERT_EQ(psp_read8(blocks[i] + k), i + 1) << "block " << i << " byte " << k;
    // the request: user partition, a name, lowest address first, the header added
    ASSERT_EQ(alloc.calls.size(), std::size(sizes));
    EXPECT_EQ(alloc.calls[0].args[0], 2u);
    EXPECT_EQ(kit::str(alloc.calls[0].args[1]), "crt heap");
    EXPECT_EQ(alloc.calls[0].args[2], 0u);
    EXPECT_EQ(alloc.calls[0].args[3], 116u);

    kit::Fake& release = kit::fake_nid(kNidFree, 0, [] { hle_FreePartitionMemory(); });
    kit::call(kFree, {blocks[1]});
    EXPECT_EQ(release.calls.size(), 1u);
    // the freed space is handed out again, the rest stays in use
    EXPECT_EQ(kit::call(kMalloc, {8}), blocks[1]);
    EXPECT_TRUE(kit::preserved() == before);
    kit::call(kFree, {0});
    EXPECT_EQ(release.calls.size(), 1u);
}

TEST_F(CrtStdlib, MallocFailsCleanlyWhenNothingFitsOrTheSizeWraps) {
    kit::Fake& alloc = kit::fake_nid(kNidAlloc, 0, [] { hle_AllocPartitionMemory(); });
    static const uint32_t sizes[] = {0xFFFFFFFFu, 0xFFFFFFF0u, 0x7FFFFFFFu, 0x10000000u};
    for (uint32_t size : sizes) EXPECT_EQ(kit::call(kMalloc, {size}), 0u) << std::hex << size;
    // the wrapping sizes never reach the firmware
    EXPECT_EQ(alloc.calls.size(), 2u);
    EXPECT_NE(kit::call(kMalloc, {64}), 0u);
}

TEST_F(CrtStdlib, FreeRefusesWhatMallocDidNotHandOut) {
    const uint32_t a = kit::call(kMalloc, {64});
    const uint32_t b = kit::call(kMalloc, {64});
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    kit::Fake& release = kit::fake_nid(kNidFree, 0, [] { hle_FreePartitionMemory(); });
    // a pointer inside a, whose "header" names b's block
    psp_write32(a, psp_read32(b - 16));
    kit::call(kFree, {a + 16});
    kit::call(kFree, {a});
    kit::call(kFree, {a}); // a second time
    EXPECT_EQ(release.calls.size(), 1u);
    // b is still in use: a new block does not land on it
    const uint32_t c = kit::call(kMalloc, {64});
    EXPECT_NE(c, b);
    EXPECT_EQ(c, a);
}

} // namespace
