// EventFlagMutex: construction, the state bits through the kernel flag,
// the volume setter's clamp and rescale, and the fades step by step.
#include "sound_kit.h"

using namespace sound_kit;

namespace {

constexpr uint32_t O = 0x08400000;

// Builds a fresh object at O and fails unless the constructor returns O. A failed ASSERT leaves
// only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
void make() {
    ASSERT_NO_FATAL_FAILURE(setup());
    fake_event_flags();
    // The fill makes a field the constructor skips read as 0xEEEEEEEE; over zeroed memory it would
    // look the same as one set to 0.
    kit::fill(O, 32, 0xEE);
    ASSERT_EQ(checked_call(0x17DB8, {O}), O);
}
uint32_t level() { return psp_read32(O + EFM_LEVEL); }
// Goes through the handle stored in the object, so it is of no use once a test has overwritten
// EFM_FLAG.
uint32_t bits() { return host().flags.at(psp_read32(O + EFM_FLAG)); }

} // namespace

TEST(EventFlag, ConstructorCreatesFlagAndMutex) {
    ASSERT_NO_FATAL_FAILURE(make());
    EXPECT_EQ(psp_read32(O + EFM_VTABLE), 0xF6CB0u);
    EXPECT_EQ(psp_read32(O + EFM_FADE_LEN), 0xEEEEEEEEu);
    for (uint32_t off : {EFM_FADE_STEP, EFM_VOLUME, EFM_LEVEL, EFM_SLOT}) EXPECT_EQ(psp_read32(O + off), 0u);
    EXPECT_EQ(psp_read32(O + EFM_MUTEX), 0x77u);
    const auto flag = calls_to(kNidCreateFlag);
    ASSERT_EQ(flag.size(), 1u);
    EXPECT_EQ(flag[0].args[0], 0xE6770u);
    EXPECT_EQ(flag[0].args[1], 0x200u);
    EXPECT_EQ(calls_to(kNidCreateMutex)[0].args[0], 0xE6780u);
    EXPECT_EQ(bits(), 0u);
}

TEST(EventFlag, BitsAndSlotWord) {
    ASSERT_NO_FATAL_FAILURE(make());
    EXPECT_EQ(checked_call(0x17EF0, {O, 0x46}), 0u);
    EXPECT_EQ(checked_call(0x17F0C, {O, 0x04}), 0u);
    EXPECT_EQ(bits(), 0x42u);
    // 0x46 with 0x04 cleared left 0x42. The query for 0x06 answers 1 because 0x02 is set, although
    // 0x04 is not: one matching bit is enough.
    EXPECT_EQ(checked_call(0x17F54, {O, 0x06}), 1u);
    EXPECT_EQ(checked_call(0x17F54, {O, 0x04}), 0u);
    // With a handle that belongs to no flag the query answers 0, even for 0x02, which is still set
    // in the real one.
    psp_write32(O + EFM_FLAG, 0x999);
    EXPECT_EQ(checked_call(0x17F54, {O, 0x02}), 0u);
    checked_call(0x18124, {O, 0x1234});
    EXPECT_EQ(checked_call(0x17F84, {O}), 0x1234u);
}

TEST(EventFlag, SetVolumeClampsAndRescales) {
    struct Row {
        uint32_t old_volume, old_level, v, volume, level;
    };
    // The level keeps its ratio to the volume: 0x6000 * 0x4000 / 0x8000 = 0x3000, and 0x10 * 0x20
    // / 1 = 0x200. An old volume of 0 gives no ratio, so the level stays. 0xFFFFFFFB is -5 and
    // clamps to 0; 0x9000 clamps to 0x8000.
    const Row rows[] = {
        {0, 0x100, 0xFFFFFFFB, 0, 0x100},   {0, 0, 0x9000, 0x8000, 0},
        {0x8000, 0x6000, 0x4000, 0x4000, 0x3000}, {0, 0x6000, 0x4000, 0x4000, 0x6000},
        {0x8000, 0x8000, 0, 0, 0}, {1, 0x10, 0x20, 0x20, 0x200},
    };
    for (const Row& row : rows) {
        ASSERT_NO_FATAL_FAILURE(make());
        // Only the volume setting (+16) and the faded level (+20) change.
        const kit::Untouched object(O, 32, {{16, 8}});
        // Both writes fall in the eight bytes the check leaves out, so they may come after it is
        // set up.
        psp_write32(O + EFM_VOLUME, row.old_volume);
        psp_write32(O + EFM_LEVEL, row.old_level);
        checked_call(0x17E98, {O, row.v});
        EXPECT_TRUE(object.only({{16, 8}}));
        EXPECT_EQ(checked_call(0x17F7C, {O}), row.volume) << std::hex << row.v;
        EXPECT_EQ(level(), row.level) << std::hex << row.v;
    }
}

TEST(EventFlag, FadesRampOverLengthPlusOneSteps) {
    struct Row {
        uint32_t direction, length, pre_bits;
        std::vector<uint32_t> levels; // after the start, then after each step
    };
    // A fade-in level is volume * step / length, so step 1 of 4 gives 0x8000 * 1 / 4 = 0x2000. The
    // start itself yields step 0, hence five levels for length 4. Length 0, or bit 0x08 set
    // beforehand, goes to the final level at once.
    const Row rows[] = {
        {1, 4, 0, {0, 0x2000, 0x4000, 0x6000, 0x8000}},
        {0, 4, 0, {0x8000, 0x6000, 0x4000, 0x2000, 0}},
        {1, 0, 0, {0x8000}},
        {0, 0, 0, {0}},
        {1, 4, 0x08, {0x8000}},
        {0, 4, 0x08, {0}},
    };
    for (const Row& row : rows) {
        ASSERT_NO_FATAL_FAILURE(make());
        psp_write32(O + EFM_VOLUME, 0x8000);
        // Both direction bits (0x30) are set before the start, with 0x100 as an unrelated bit;
        // after the fade the first two must be gone and the last kept.
        host().flags[psp_read32(O + EFM_FLAG)] = row.pre_bits | 0x30 | 0x100;
        uint32_t v0 = checked_call(0x180A8, {O, row.direction, row.length});
        for (size_t i = 0; i < row.levels.size(); ++i) {
            const bool last = i + 1 == row.levels.size();
            EXPECT_EQ(level(), row.levels[i]) << row.direction << " step " << i;
            EXPECT_EQ(v0, last ? 0u : 1u) << row.direction << " step " << i;
            // The start and the step function answer alike, 1 while the fade runs and 0 when it is
            // done, so one check serves both.
            if (!last) v0 = checked_call(0x17F8C, {O});
        }
        EXPECT_EQ(bits(), row.pre_bits | 0x100) << "direction bit cleared, others kept";
        EXPECT_EQ(psp_read32(O + EFM_FADE_STEP), 0u);
        EXPECT_EQ(psp_read32(O + EFM_VOLUME), 0x8000u);
    }
}

TEST(EventFlag, StepWithoutAFadeAndWithBothBits) {
    ASSERT_NO_FATAL_FAILURE(make());
    psp_write32(O + EFM_VOLUME, 0x8000);
    psp_write32(O + EFM_LEVEL, 0x1234);
    EXPECT_EQ(checked_call(0x17F8C, {O}), 0u);
    EXPECT_EQ(level(), 0x1234u);
    host().flags[psp_read32(O + EFM_FLAG)] = 0x30;
    // At step 1 of 2 the level is 0x8000 * 1 / 2 = 0x4000, and the answer is 1 because the fade
    // has not reached its end.
    psp_write32(O + EFM_FADE_LEN, 2);
    psp_write32(O + EFM_FADE_STEP, 1);
    EXPECT_EQ(checked_call(0x17F8C, {O}), 1u);
    EXPECT_EQ(level(), 0x4000u) << "the fade-in branch runs";
}

TEST(EventFlag, Destructor) {
    ASSERT_NO_FATAL_FAILURE(make());
    at(0x534);
    log().clear();
    checked_call(0x17E30, {0, 1});
    EXPECT_TRUE(log().empty());
    // A different vtable word goes in first, so that the destructor's own write of 0xF6CB0 shows.
    psp_write32(O + EFM_VTABLE, 0xF6C68);
    checked_call(0x17E30, {O, 0});
    EXPECT_EQ(psp_read32(O + EFM_VTABLE), 0xF6CB0u);
    EXPECT_EQ(order(), (std::vector<uint32_t>{kNidDeleteMutex, kNidDeleteFlag}));
    log().clear();
    // With 1 as the second argument the destructor also calls 0x534 with the heap and the object.
    // That call must come last, after the kernel objects are deleted.
    checked_call(0x17E30, {O, 1});
    ASSERT_EQ(order().back(), 0x534u);
    EXPECT_EQ(log().back().args[0], sys::globals::HEAP);
    EXPECT_EQ(log().back().args[1], O);
}
