// The timed-object owner's set-up, the size save and restore, the lane
// countdown and the list reset.
#include "owner_kit.h"

#include <cstring>

using namespace ok;

namespace {

// ---- set-up ----------------------------------------------------------------------------------

TEST_F(OwnerTest, SetUpClearsTheRecordAndWritesItsFields) {
    // Each slot holds a different address, so a field filled from the wrong slot fails the
    // comparison. Slot 5 is the owner itself, the record being set up.
    const uint32_t slots[13] = {0x08810000, 0x08811000, 0x08812000, 0x08813000, 0x08814000, kOwner, 0x08816000,
                                0x08817000, 0x08818000, 0x08819000, 0x0881A000, 0x0881B000, 0x0881C000};
    for (uint32_t k = 0; k < 13; ++k) psp_write32(play_subobject_slot(k), slots[k]);
    // The non-zero fill starts 16 bytes before the record and ends 16 bytes after it, so a byte
    // the set-up fails to clear and a store past either end both show up.
    kit::fill(kOwner - 16, play_timed::timed_object_owner::SIZE + 32, 0xC3);
    call(0x6B5DC, {kOwner});

    // The expected record starts as zeros, so every byte not put below must come out cleared. The
    // slots don't land in index order: slot 1 is at 16, slot 6 at 20, slots 2 to 4 at 28 to 36 and
    // slot 0 at 40. Slots 5 and 7 to 12 are expected nowhere in the record.
    std::vector<uint8_t> want(play_timed::timed_object_owner::SIZE, 0);
    const auto put = [&want](uint32_t at, uint32_t v) { std::memcpy(&want[at], &v, 4); };
    put(0, kContext);
    put(4, kContext + 0x2E0);
    put(8, kContext + 200);
    put(12, 0x132928);
    put(16, slots[1]);
    put(20, slots[6]);
    put(24, kContext);
    put(28, slots[2]);
    put(32, slots[3]);
    put(36, slots[4]);
    put(40, slots[0]);
    // Offset 72 lies past the second clear, which covers bytes 48 to 65, so that clear cannot wipe
    // this value.
    put(72, 2);
    EXPECT_EQ(kit::bytes(kOwner, play_timed::timed_object_owner::SIZE), want);
    // Nothing outside the record.
    EXPECT_EQ(kit::bytes(kOwner - 16, 16), std::vector<uint8_t>(16, 0xC3));
    EXPECT_EQ(kit::bytes(kOwner + play_timed::timed_object_owner::SIZE, 16), std::vector<uint8_t>(16, 0xC3));
    // The whole clear comes first, then the column array's 18 bytes.
    const auto sets = calls_to(kMemsetNid);
    // This has to stop the test on a mismatch, because the lines below index both entries.
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].args[0], kOwner);
    EXPECT_EQ(sets[0].args[1], 0u);
    EXPECT_EQ(sets[0].args[2], 0x140u);
    EXPECT_EQ(sets[1].args[0], kOwner + 48);
    EXPECT_EQ(sets[1].args[1], 0u);
    EXPECT_EQ(sets[1].args[2], 18u);
}

// ---- size save and restore -----------------------------------------------------------------------

TEST_F(OwnerTest, SizeSaveKeepsTheLowHalvesAndRestoreSignExtends) {
    constexpr uint32_t kObject = 0x08880000, kTimed = 0x08881000;
    struct Row {
        int32_t width, height;
        int16_t saved_w, saved_h;
        int32_t restored_w, restored_h;
    };
    // Saving keeps 16 bits: 70000 - 65536 = 4464, and 65535 is 0xFFFF, which reads back as -1. In
    // 0x12348000 only 0x8000 survives, giving -32768. A size outside the signed 16-bit range
    // therefore does not survive a save and restore.
    const Row rows[] = {
        {70000, 320, 4464, 320, 4464, 320},
        {-40, -1, -40, -1, -40, -1},
        {0x12348000, 0x7FFF, -32768, 32767, -32768, 32767},
        {0, 65535, 0, -1, 0, -1},
    };
    for (const Row& row : rows) {
        // The two records get different fill bytes, so a stray copy between them would change the
        // snapshots.
        kit::fill(kTimed, 84, 0xB1);
        kit::fill(kObject, 512, 0xB2);
        psp_write32(kTimed + TO_DISPLAY, kObject);
        psp_write32(kObject + gfx_display::display_object::RECT1_W, (uint32_t)row.width);
        psp_write32(kObject + gfx_display::display_object::RECT1_H, (uint32_t)row.height);
        // Taken after the sizes are written and used twice: the save must leave the object exactly
        // like this, and so must the restore once its two words are put back.
        const std::vector<uint8_t> object = kit::bytes(kObject, 512);
        call(0x6BF14, {kOwner, kTimed});
        EXPECT_EQ((int16_t)psp_read16(kTimed + play_timed::timed_object::WIDTH), row.saved_w) << row.width;
        EXPECT_EQ((int16_t)psp_read16(kTimed + play_timed::timed_object::HEIGHT), row.saved_h) << row.height;
        EXPECT_EQ(kit::bytes(kObject, 512), object);
        // Taken after the save, so it already holds the saved sizes; the restore may only read
        // them.
        std::vector<uint8_t> timed = kit::bytes(kTimed, 84);
        call(0x6C130, {kOwner, kTimed});
        EXPECT_EQ(kit::bytes(kTimed, 84), timed);
        EXPECT_EQ((int32_t)psp_read32(kObject + gfx_display::display_object::RECT1_W), row.restored_w);
        EXPECT_EQ((int32_t)psp_read32(kObject + gfx_display::display_object::RECT1_H), row.restored_h);
        // Only the two words change.
        psp_write32(kObject + gfx_display::display_object::RECT1_W, (uint32_t)row.width);
        // With both original sizes back in place, a remaining difference from the snapshot would
        // be a byte the restore should not have touched.
        psp_write32(kObject + gfx_display::display_object::RECT1_H, (uint32_t)row.height);
        EXPECT_EQ(kit::bytes(kObject, 512), object);
    }
}

// ---- lane countdown -------------------------------------------------------------------------------

TEST_F(OwnerTest, LaneCountersCountDownByTheStepWordAndStopAtZero) {
    const uint32_t counters = state_record() + PSR_LANE_COUNTERS;
    struct Row {
        uint32_t step;
        std::array<int16_t, 12> before, after;
    };
    // Results are clamped at zero: with step 32, 33 becomes 1 while 31 and 6 become 0. A negative
    // counter also ends at 0, even with step 0, as -3 does in the second row. In the last row the
    // low half of 0x10005 is 5, so 20 becomes 15 and 4 becomes 0.
    const Row rows[] = {
        {32, {70, 38, 6, 0, 32, 33, 31, 1000, 32767, -5, 64, 100},
         {38, 6, 0, 0, 0, 1, 0, 968, 32735, 0, 32, 68}},
        {0, {70, 0, 5, -3, 1, 2, 3, 4, 5, 6, 7, 8}, {70, 0, 5, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {100, {99, 100, 101, 200, 300, 0, 50, 150, 250, 350, 450, 550},
         {0, 0, 1, 100, 200, 0, 0, 50, 150, 250, 350, 450}},
        // A step word past 16 bits counts with its low half.
        {0x10005, {10, 5, 4, 0, 1, 2, 3, 6, 7, 8, 9, 20}, {5, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 15}},
    };
    for (const Row& row : rows) {
        psp_write32(data_progress::globals::PROGRESS_MODEL + data_progress::progress_model::FRAME_STEP, row.step);
        // The 32 bytes are 4 guard bytes, 12 counters of 2 bytes each, and 4 more guard bytes,
        // which are checked after the call.
        kit::fill(counters - 4, 32, 0x77);
        for (uint32_t i = 0; i < 12; ++i) psp_write16(counters + 2 * i, (uint16_t)row.before[i]);
        call(0x6BD88, {kOwner});
        for (uint32_t i = 0; i < 12; ++i) {
            EXPECT_EQ((int16_t)psp_read16(counters + 2 * i), row.after[i]) << "lane " << i << " step " << row.step;
        }
        EXPECT_EQ(kit::bytes(counters - 4, 4), std::vector<uint8_t>(4, 0x77));
        EXPECT_EQ(kit::bytes(counters + 24, 4), std::vector<uint8_t>(4, 0x77));
    }
    // 70 counts 38, 6, 0 over three updates.
    psp_write32(data_progress::globals::PROGRESS_MODEL + data_progress::progress_model::FRAME_STEP, 32);
    // Only lane 0 is set again, since it is the only one followed here. The third update would
    // reach 6 - 32 = -26 and stops at 0.
    psp_write16(counters, 70);
    std::vector<int16_t> seen;
    for (int i = 0; i < 3; ++i) {
        call(0x6BD88, {kOwner});
        seen.push_back((int16_t)psp_read16(counters));
    }
    EXPECT_EQ(seen, (std::vector<int16_t>{38, 6, 0}));
}

TEST_F(OwnerTest, LaneCountdownReadsTheOwnersPointersForEveryLane) {
    // The step word's record changes under the loop: a progress model whose
    // step word the countdown's own store of lane 0 overwrites.
    const uint32_t counters = state_record() + PSR_LANE_COUNTERS;
    // Moving the pointer back by the field's offset makes the step word overlap lanes 0 and 1.
    // With lane 0 at 10 and lane 1 at 0, the little-endian word reads 10 until lane 0 is stored as
    // 0.
    psp_write32(kOwner + play_timed::timed_object_owner::PROGRESS,
                counters - data_progress::progress_model::FRAME_STEP);
    for (uint32_t i = 0; i < 12; ++i) psp_write16(counters + 2 * i, 10);
    psp_write16(counters + 2, 0); // the step word's high half
    call(0x6BD88, {kOwner});
    // Lane 0 counts down by 10 to 0; every other lane then by 0.
    EXPECT_EQ(psp_read16(counters), 0u);
    // A step read once before the loop would bring these lanes to 10 - 10 = 0, so the value 10
    // proves it is read again. Lane 1 is left out because it started at 0 and would show nothing.
    for (uint32_t i = 2; i < 12; ++i) {
        EXPECT_EQ(psp_read16(counters + 2 * i), 10u) << i;
    }
}

// Enters the countdown at 0x6BD90, inside the routine that the other tests call at 0x6BD88, so the
// loop has to work from the registers it is given instead of starting at lane 0.
TEST_F(OwnerTest, CountdownLoopRunsFromItsRegisters) {
    const uint32_t counters = state_record() + PSR_LANE_COUNTERS;
    for (uint32_t i = 0; i < 12; ++i) psp_write16(counters + 2 * i, 100);
    // Entered at lane 10 (byte offset 20): lanes 10 and 11 only.
    psp_cpu.gpr[PSP_A2] = 20;
    // The lane index and the byte offset are separate registers and must agree: lane 10 times 2
    // bytes is 20.
    psp_cpu.gpr[PSP_A3] = 10;
    psp_cpu.gpr[PSP_A0] = kOwner;
    psp_cpu.gpr[PSP_RA] = 0;
    psp_call_from_host(0x6BD90);
    for (uint32_t i = 0; i < 12; ++i) {
        // The counted lanes lose the step of 32 already in place, 100 - 32 = 68, as this test sets
        // none itself. Lanes 0 to 9 staying at 100 show that the loop did not start over.
        EXPECT_EQ(psp_read16(counters + 2 * i), i >= 10 ? 68u : 100u) << i;
    }
}

// ---- list reset -----------------------------------------------------------------------------------

TEST_F(OwnerTest, ListResetClearsOnlyTheHead) {
    constexpr uint32_t kElement = 0x08882000;
    kit::fill(kOwner, play_timed::timed_object_owner::SIZE, 0x3C);
    psp_write32(kOwner + play_timed::timed_object_owner::LIST, kElement);
    kit::fill(kElement, 84, 0x4D);
    // Copied after the head is written, so the expected record differs from the current one only
    // in the four bytes cleared next, 44 to 47.
    std::vector<uint8_t> want = kit::bytes(kOwner, play_timed::timed_object_owner::SIZE);
    std::fill(want.begin() + 44, want.begin() + 48, 0);
    call(0x6BD80, {kOwner});
    EXPECT_EQ(kit::bytes(kOwner, play_timed::timed_object_owner::SIZE), want);
    // The element the head pointed to keeps its contents: the reset drops the list without walking
    // it or clearing its elements.
    EXPECT_EQ(kit::bytes(kElement, 84), std::vector<uint8_t>(84, 0x4D));
    // The reset makes no logged call either, so the head is cleared by a plain store and not
    // through the memset that the set-up uses.
    EXPECT_TRUE(g_log.empty());
}

} // namespace
