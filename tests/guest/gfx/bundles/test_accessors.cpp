// The package table accessors with their register contract, and the
// queries over an animation's element list.
#include "bundles_kit.h"

#include <cstring>

namespace {

using namespace bundles_kit;

// Guest addresses the fixture fills by hand. They lie far enough apart that the tables don't run
// into each other: the longest list ends near kIndex + 0xD62.
constexpr uint32_t kDesc = 0x00D00000, kIndex = 0x00D10000, kLists = 0x00D10100;
constexpr uint32_t kBase = 0x00D20000, kAttr = 0x00D28000, kEntries = 0x00D30000, kSizes = 0x00D38000;
constexpr uint32_t kColour = 0x00D40000;

struct BundleAccessors : Fixture {
    uint32_t b = kBundle;
    void SetUp() override {
        Fixture::SetUp();
        kit::fill(b, GB_SIZE, 0);
        psp_write32(b + GB_INDEX, kIndex);
        kit::plant32(kDesc, {0, 3, 7, kLists, kBase, kAttr, kEntries, kSizes, kColour, 0});
        // Byte offsets from the index base, one per animation. Animation 1 reads 0x80, so its
        // element list starts at kIndex + 0x80.
        kit::plant32(kLists, {0x40, 0x80, 0x400});
        // Width and height pairs as signed halfwords. The second pair, 0xFFFF and 0x8000, must
        // come back sign-extended as -1 and -32768.
        kit::plant16(kSizes, {64, 32, 0xFFFF, 0x8000, 5, 6});
        // Each slot holds 0x9000 plus its own number, so a result names the slot that was read.
        for (uint32_t s = 0; s < 512; ++s) psp_write32(b + GB_SLOTS + 4 * s, 0x9000 + s);
        kit::plant_str(kEntries, "title_win");
        kit::plant_str(kEntries + 24, "idle");
        kit::plant_str(kEntries + 48, "idle");
    }
};

// Every register but the ones each accessor's contract names keeps its value.
TEST_F(BundleAccessors, TheTableAccessorsAndTheRegistersTheyChange) {
    struct Case {
        const char* name;
        uint32_t address;
        uint32_t a1, a2;
        uint32_t result;
        bool v0_only; // else a0, a1, a2 may change too
    };
    // The a1 value 0x10005 reads slot 5, so the slot number is cut to its low 16 bits. Colour
    // records are two bytes wide: 0x21 gives kColour + 0x42. Animation entries are 24 bytes: index
    // 2 gives kEntries + 48.
    const Case cases[] = {
        {"element list", 0x0006757C, kDesc, 1, kIndex + 0x80, false},
        {"element base", 0x00067598, kDesc, 9, kBase, true},
        {"attribute base", 0x000675A0, kDesc, 9, kAttr, false},
        {"slot hash", 0x000675A8, 0x10005, 0, 0x9005, false},
        {"slot hash 511", 0x000675A8, 511, 0, 0x9000 + 511, false},
        {"animation entry", 0x000675C0, kDesc, 2, kEntries + 48, false},
        {"colour record", 0x00067668, kDesc, 0x21, kColour + 0x42, false},
        {"width", 0x0006783C, kDesc, 0, 64, false},
        {"height", 0x00067850, kDesc, 0, 32, false},
        {"width -1", 0x0006783C, kDesc, 1, 0xFFFFFFFF, false},
        {"height -32768", 0x00067850, kDesc, 1, 0xFFFF8000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A different value in each register makes a stray write or a copy between registers
        // visible.
        for (int i = 1; i < 32; ++i) psp_cpu.gpr[i] = 0x77000000u + (uint32_t)i;
        psp_cpu.gpr[PSP_SP] = kit::kStackTop;
        psp_cpu.gpr[PSP_A0] = b;
        psp_cpu.gpr[PSP_A1] = c.a1;
        psp_cpu.gpr[PSP_A2] = c.a2;
        uint32_t before[32];
        // The snapshot is taken after the arguments are set, so a v0_only case also proves that
        // a0, a1 and a2 survive the call.
        std::memcpy(before, psp_cpu.gpr, sizeof before);
        psp_cpu.gpr[PSP_RA] = 0;
        psp_call_from_host(c.address);
        EXPECT_EQ(psp_cpu.gpr[PSP_V0], c.result);
        for (int r = 1; r < 32; ++r) {
            if (r == PSP_V0 || r == PSP_RA) continue;
            if (!c.v0_only && (r == PSP_A0 || r == PSP_A1 || r == PSP_A2)) continue;
            EXPECT_EQ(psp_cpu.gpr[r], before[r]) << "register " << r;
        }
    }
}

TEST_F(BundleAccessors, FindAnimationTakesTheLowerIndexAndComparesCase) {
    struct Case {
        const char* name;
        int32_t count;
        uint32_t result;
    };
    // The count bounds the search: "idle" sits at index 1 and is not found with a count of 1. A
    // count of -2 finds nothing, so it is treated as signed.
    for (const Case& c : {Case{"title_win", 3, 0}, Case{"idle", 3, 1}, Case{"Idle", 3, 0xFFFFFFFF},
                          Case{"walk", 3, 0xFFFFFFFF}, Case{"idle", 1, 0xFFFFFFFF}, Case{"title_win", 0, 0xFFFFFFFF},
                          Case{"title_win", -2, 0xFFFFFFFF}}) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.count));
        psp_write32(kDesc + PD_ANIMS, (uint32_t)c.count);
        const kit::Preserved p = kit::preserved();
        EXPECT_EQ(kit::call(0x000675D8, {b, kDesc, str(c.name)}), c.result);
        // The return address is put back from the snapshot before the comparison, which then
        // covers the other preserved state.
        psp_cpu.gpr[PSP_RA] = p.gpr[11];
        EXPECT_TRUE(kit::preserved() == p);
    }
}

// ---- element lists -------------------------------------------------------------------

struct BundleElementLists : BundleAccessors {
    // Records at halfword offsets 1, 20, 40, 60: {id, first, end}.
    void record(uint32_t hw, int16_t id, int16_t first, int16_t end) {
        // Offsets count halfwords, so record 20 starts 40 bytes after kBase.
        const uint32_t r = kBase + 2 * hw;
        psp_write16(r + ER_ID, (uint16_t)id);
        psp_write16(r + ER_FIRST, (uint16_t)first);
        psp_write16(r + ER_END, (uint16_t)end);
    }
    void SetUp() override {
        BundleAccessors::SetUp();
        record(1, 7, 10, 20);
        record(20, 0x0C05, 0, 35);
        record(40, 7, 3, 4);
        record(60, -1, -5, -2);
        kit::plant16(kIndex + 0x40, {1, 20, 40, 0xFFFF});       // animation 0
        // 0x8000 ends a list just as 0xFFFF does: the end is a negative halfword, not one fixed
        // value.
        kit::plant16(kIndex + 0x80, {0x8000});                  // animation 1: empty
        // Even positions name record 40 and odd ones record 1, whose ends are 4 and 20. Position
        // 1100 alone names record 60.
        for (uint32_t i = 0; i < 1200; ++i) psp_write16(kIndex + 0x400 + 2 * i, i == 1100 ? 60 : (i % 2 ? 1 : 40));
        psp_write16(kIndex + 0x400 + 2 * 1200, 0xFFFF);         // animation 2: 1200 values
        record(60, 99, 0, 500);                                 // only at position 1100
    }
    uint32_t q(uint32_t address, uint32_t anim, uint32_t a3 = 0, uint32_t t0 = 0) {
        return kit::call(address, {b, kDesc, anim, a3, t0});
    }
};

TEST_F(BundleElementLists, CountsLengthsOffsetsAndSearches) {
    struct Case {
        const char* name;
        uint32_t address, anim, a3, t0, result;
    };
    // A length is 32 times the largest end less one: ends 20, 35 and 4 give 32 * 34. In animation
    // 2 the count and the length stop at 1000 elements, so the end of 500 at position 1100 is not
    // seen, while the search by id does reach it. Ids are compared at full width, so 0x10007 does
    // not match 7.
    const Case cases[] = {
        {"count", 0x00067678, 0, 0, 0, 3},
        {"count empty", 0x00067678, 1, 0, 0, 0},
        {"count capped", 0x00067678, 2, 0, 0, 1000},
        {"length", 0x000676B8, 0, 0, 0, 32 * 34},
        {"length empty", 0x000676B8, 1, 0, 0, 0},
        {"length ignores from 1000 on", 0x000676B8, 2, 0, 0, 32 * 19},
        {"offset", 0x000677B4, 0, 1, 0, 20},
        {"offset terminator", 0x000677B4, 0, 3, 0, 0xFFFFFFFF},
        {"find", 0x00067864, 0, 0x0C05, 0, 1},
        {"find lower of two", 0x00067864, 0, 7, 0, 0},
        {"find none", 0x00067864, 0, 8, 0, 0xFFFFFFFF},
        {"find wide id", 0x00067864, 0, 0x10007, 0, 0xFFFFFFFF},
        {"find empty", 0x00067864, 1, 0, 0, 0xFFFFFFFF},
        {"find past 1000", 0x00067864, 2, 99, 0, 1100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(q(c.address, c.anim, c.a3, c.t0), c.result);
    }
}

TEST_F(BundleElementLists, AnElementIsActiveFromItsFirstFrameUpToItsEndFrame) {
    struct Case {
        uint32_t frame, active;
    };
    // Position 0 is record 1, active from frame 10 up to but not including 20. Frame 0x1000A is
    // cut to 16 bits and counts as frame 10.
    for (const Case& c : {Case{9, 0}, Case{10, 1}, Case{19, 1}, Case{20, 0}, Case{0x1000A, 1}, Case{0xFFFF, 0}}) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(q(0x00067730, 0, 0, c.frame), c.active);
    }
    // The 0xEE filler shows that just two halfwords are written: the first frame and the last
    // active one, which is the end less one (20 gives 19).
    kit::fill(0x00D50000, 8, 0xEE);
    q(0x000677DC, 0, 0, 0x00D50000);
    EXPECT_EQ(kit::bytes(0x00D50000, 6), (std::vector<uint8_t>{10, 0, 19, 0, 0xEE, 0xEE}));
    q(0x000677DC, 0, 2, 0x00D50000);
    EXPECT_EQ(kit::bytes(0x00D50000, 4), (std::vector<uint8_t>{3, 0, 3, 0}));
}

// A length whose largest end frame is not above 0 is 0.
TEST_F(BundleElementLists, ALengthIsZeroWhenNoEndFrameExceedsZero) {
    // Animation 0 now lists record 60 alone, so its end frame decides the length: an end of 1
    // gives 32 * 0, an end of 2 gives 32 * 1.
    kit::plant16(kIndex + 0x40, {60, 0xFFFF});
    record(60, 1, -5, -2);
    EXPECT_EQ(q(0x000676B8, 0), 0u);
    record(60, 1, 0, 1);
    EXPECT_EQ(q(0x000676B8, 0), 0u);
    record(60, 1, 0, 2);
    EXPECT_EQ(q(0x000676B8, 0), 32u);
}

} // namespace
