// Item-to-record mapping through planted code tables: the group dispatch
// and each group's rows lead to case entries by guest address.
#include "data_kit.h"

namespace {

struct Group {
    uint32_t fn, n, table, first, base;
};
const Group kGroups[7] = {
    {0x8C3C4, 18, 0xEE490, 0x8C3F4, 1},  {0x8C488, 8, 0xEE4D8, 0x8C4B8, 19},
    {0x8C4FC, 10, 0xEE4F8, 0x8C52C, 27}, {0x8C580, 12, 0xEE520, 0x8C5B0, 37},
    {0x8C614, 13, 0xEE550, 0x8C644, 49}, {0x8C6B0, 11, 0xEE588, 0x8C6E0, 62},
    {0x8C73C, 9, 0xEE5B8, 0x8C76C, 73},
};

class ItemMap : public ::testing::Test {
protected:
    // Group tables reversed (item k reaches the last case entry but k - 1),
    // so the rows, not the item number, pick the result; the dispatch
    // table in order.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(dk::setup());
        for (const Group& g : kGroups)
            for (uint32_t k = 0; k < g.n; ++k) psp_write32(g.table + 4 * k, g.first + 8 * (g.n - 1 - k));
        for (uint32_t k = 0; k < 8; ++k) psp_write32(0xEE5E0 + 4 * k, 0x8C850 + 20 * k);
    }
};

TEST_F(ItemMap, EveryItemOfEveryGroup) {
    for (uint32_t g = 0; g < 7; ++g)
        for (uint32_t item = 1; item <= kGroups[g].n; ++item)
            EXPECT_EQ(dk::call(0x8C820, {dk::kDb, g, item}), kGroups[g].base + kGroups[g].n - item) << g << " " << item;
    for (uint32_t item = 1; item <= 5; ++item) EXPECT_EQ(dk::call(0x8C820, {dk::kDb, 7, item}), 81 + item);
}

TEST_F(ItemMap, OutOfRangeAndWideArguments) {
    struct Row {
        uint32_t group, item, v0;
    } rows[] = {
        {8, 1, 94},      {0xFFFFFFFF, 1, 94}, {0, 0, 94},      {0, 19, 94},   {7, 6, 94},
        {7, 0, 94},      {7, 0x10003, 84},    {0, 0xFFFF, 94}, {3, 0xFFFF, 94}, {1, 0x10001, 26},
        {6, 9, 73},
    };
    for (const Row& row : rows) EXPECT_EQ(dk::call(0x8C820, {dk::kDb, row.group, row.item}), row.v0) << row.group << " " << row.item;
    // Group 8 reads no dispatch row: a poisoned one is never followed.
    psp_write32(0xEE5E0 + 32, 0xDEAD);
    EXPECT_EQ(dk::call(0x8C820, {dk::kDb, 8, 1}), 94u);
}

// A dispatch row leading to another group's case entry runs that group.
TEST_F(ItemMap, DispatchFollowsTheRowsAndLeavesNoFrame) {
    psp_write32(0xEE5E0, 0x8C850 + 20 * 7);
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    EXPECT_EQ(dk::call(0x8C820, {dk::kDb, 0, 2}), 83u);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp);
    // A group row leading outside the group's entries is dispatched there.
    kit::Fake& other = kit::fake(0x9F000, 55);
    psp_write32(kGroups[2].table, 0x9F000);
    EXPECT_EQ(dk::call(0x8C820, {dk::kDb, 2, 1}), 55u);
    EXPECT_EQ(other.calls.size(), 1u);
    // So is a dispatch row leading outside the case entries: it is jumped
    // to with the dispatch's frame still pushed, as a case entry would be.
    psp_write32(0xEE5E0 + 4 * 3, 0x9F000);
    EXPECT_EQ(kit::call(0x8C820, {dk::kDb, 3, 1}), 55u);
    EXPECT_EQ(other.calls.size(), 2u);
    EXPECT_EQ(other.calls[1].sp, sp - 16);
}

// The case entries run alone: the group's set v0 and return; the
// dispatch's call its group in the frame the dispatch pushed.
TEST_F(ItemMap, CaseEntriesRunByAddress) {
    EXPECT_EQ(dk::call(0x8C4F0, {}), 26u);
    EXPECT_EQ(dk::call(0x8C3F4, {}), 1u);
    const uint32_t sp = psp_cpu.gpr[PSP_SP] - 16;
    psp_cpu.gpr[PSP_SP] = sp;
    psp_write32(sp + 12, 0);
    psp_cpu.gpr[PSP_A2] = 4;
    EXPECT_EQ(kit::call(0x8C8DC), 85u);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp + 16);
}

} // namespace
