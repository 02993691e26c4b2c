// Taking and returning event object slots.
#include "view_kit.h"
#include "guest/partymap/objects/exports.h"

#include <vector>

using namespace mv;
using vk::kMo;

namespace {

// Runs the guest routines that take (0x9F688) and return (0x9F5B8) an event object slot in the map
// object, with the display set-up replaced by a recording fake. Taking scans for the first slot
// whose in-use byte is 0, marks it, stores the third argument at +24 and passes the map number,
// the code and its table record to the set-up. Returning calls the same set-up with zeros, then
// leaves the slot free for the next take. The last test enters both routines partway through, so
// it has to supply the registers and stack frame itself.
constexpr uint32_t kTable = 0x08B30000;

struct Slots : vk::ViewTest {
    void SetUp() override {
        vk::ViewTest::SetUp();
        rk::answer(partymap_objects::EVENT_DISPLAY_SETUP, [](const rk::Call&) { return 0u; });
        // The base fixture fills the whole map object with 0xEE, so without this loop every slot
        // would count as taken.
        for (uint32_t i = 0; i < SLOT_COUNT; ++i) psp_write8(slot(i) + partymap_objects::map_event_object::IN_USE, 0);
        kit::fill(kTable, 8 * 1000, 0);
        kit::plant32(kMo + EVENT_TABLE, {kTable});
        psp_write8(kMo + MAP_NUMBER, 3);
    }
    static uint32_t slot(uint32_t i) { return kMo + SLOTS + partymap_objects::map_event_object::SIZE * i; }
};

TEST_F(Slots, TakeSetsUpTheFirstFreeSlotFromTheCodesRecord) {
    struct Row {
        uint32_t code, used, record;
    };
    // The code is cut to 16 bits and the record is that value modulo 1000: 65535 gives record 535,
    // and 0x10005 becomes 5. The set-up still receives the 16-bit code, not the record number.
    const Row rows[] = {{1234, 1234, 234}, {65535, 65535, 535}, {0x10005, 5, 5}, {7, 7, 7}};
    for (const Row& r : rows) {
        rk::g_log.clear();
        // Repeated for each row, because the row before left slot 5 in use.
        for (uint32_t i = 0; i < SLOT_COUNT; ++i)
            psp_write8(slot(i) + partymap_objects::map_event_object::IN_USE, i < 5 ? 1 : 0);
        kit::plant16(kTable + 8 * r.record, {0x8004, 135});
        // The in-use byte and the anchor of the slot taken; nothing else of the map object.
        const kit::Untouched u(kMo, MO_SIZE, {{0, MO_SIZE}});
        EXPECT_EQ(rk::call(0x9F688, {kMo, r.code, 0x0AAA0000}), slot(5)) << r.code;
        EXPECT_TRUE(u.only({{slot(5) - kMo + partymap_objects::map_event_object::IN_USE, 1},
                            {slot(5) - kMo + partymap_objects::map_event_object::ANCHOR, 4}}))
            << r.code;
        EXPECT_EQ(psp_read8(slot(5) + partymap_objects::map_event_object::IN_USE), 1u);
        EXPECT_EQ(psp_read32(slot(5) + 24), 0x0AAA0000u);
        EXPECT_EQ(psp_read8(slot(6) + partymap_objects::map_event_object::IN_USE), 0u);
        const auto c = rk::calls_to(partymap_objects::EVENT_DISPLAY_SETUP);
        ASSERT_EQ(c.size(), 1u);
        EXPECT_EQ(c[0].args[0], slot(5));
        EXPECT_EQ(c[0].args[1], 3u);
        EXPECT_EQ(c[0].args[2], r.used);
        // The kind has its top bit set, so a sign-extending load would show here as 0xFFFF8004.
        EXPECT_EQ(c[0].args[3], 0x8004u);
        EXPECT_EQ(c[0].args[4], 135u);
        kit::plant16(kTable + 8 * r.record, {0, 0});
    }
}

TEST_F(Slots, TakeWithEveryOrAllButTheLastSlotInUse) {
    for (uint32_t i = 0; i < SLOT_COUNT; ++i) psp_write8(slot(i) + partymap_objects::map_event_object::IN_USE, 1);
    const std::vector<uint8_t> before = kit::bytes(kMo + SLOTS, SLOT_COUNT * partymap_objects::map_event_object::SIZE);
    // With no free slot the answer is 0, and neither the set-up nor any slot byte is touched.
    EXPECT_EQ(rk::call(0x9F688, {kMo, 5, 1}), 0u);
    EXPECT_TRUE(rk::g_log.empty());
    EXPECT_EQ(kit::bytes(kMo + SLOTS, SLOT_COUNT * partymap_objects::map_event_object::SIZE), before);
    psp_write8(slot(79) + partymap_objects::map_event_object::IN_USE, 0);
    EXPECT_EQ(rk::call(0x9F688, {kMo, 5, 1}), slot(79));
}

// Without an event table the set-up gets a kind and parameter word of 0.
TEST_F(Slots, NoEventTableSetsUpWithZeros) {
    kit::plant32(kMo + EVENT_TABLE, {0});
    kit::plant16(8 * 5, {0x8004, 135}); // what a read through address 0 would find
    EXPECT_EQ(rk::call(0x9F688, {kMo, 5, 1}), slot(0));
    const auto c = rk::calls_to(partymap_objects::EVENT_DISPLAY_SETUP)[0];
    EXPECT_EQ(c.args[3], 0u);
    EXPECT_EQ(c.args[4], 0u);
}

TEST_F(Slots, ReturnTakesThePicturesDownAndFreesTheSlot) {
    EXPECT_EQ(rk::call(0x9F688, {kMo, 5, 0x0AAA0000}), slot(0));
    EXPECT_EQ(rk::call(0x9F688, {kMo, 6, 0x0BBB0000}), slot(1));
    rk::g_log.clear();
    rk::call(0x9F5B8, {kMo, slot(0)});
    EXPECT_EQ(psp_read32(slot(0) + 24), 0u);
    EXPECT_EQ(psp_read8(slot(0) + partymap_objects::map_event_object::IN_USE), 0u);
    const auto c = rk::calls_to(partymap_objects::EVENT_DISPLAY_SETUP)[0];
    // Only the first five arguments are checked; the last three are compared with themselves.
    EXPECT_EQ(c.args, (std::array<uint32_t, 8>{slot(0), 3, 0, 0, 0, c.args[5], c.args[6], c.args[7]}));
    // Slot 1 is still held, so getting slot 0 shows that the scan restarts from the beginning.
    EXPECT_EQ(rk::call(0x9F688, {kMo, 7, 2}), slot(0)); // reused first
    rk::g_log.clear();
    // A null object is ignored: no set-up call is made.
    rk::call(0x9F5B8, {kMo, 0});
    EXPECT_TRUE(rk::g_log.empty());
}

// The pieces carry on from their registers and the frame.
TEST_F(Slots, EntriesResumeFromTheirRegisters) {
    const uint32_t sp = kit::kStackTop - 16;
    // Each piece pops this 16-byte frame, so it is planted again before every entry. The word at
    // +0 is the saved s0, which the exits must bring back.
    auto frame = [&] {
        kit::plant32(sp, {0x5A000010, 0});
        psp_cpu.gpr[PSP_SP] = sp;
    };
    // The found path: a2 the cursor at slot 2.
    frame();
    // The cursor is the map object plus the index times the slot size, without the SLOTS offset;
    // the result is still slot(2). The first value ends up at +24 and the 9 is passed on as the
    // code.
    kit::set_args({0x0CCC0000, kMo, kMo + 2 * partymap_objects::map_event_object::SIZE, 3, 9});
    psp_cpu.gpr[PSP_RA] = 0;
    psp_call_from_host(0x9F6D8);
    EXPECT_EQ(kit::reg(PSP_V0), slot(2));
    EXPECT_EQ(psp_read32(slot(2) + 24), 0x0CCC0000u);
    EXPECT_EQ(rk::calls_to(partymap_objects::EVENT_DISPLAY_SETUP)[0].args[2], 9u);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
    // The search head with slots 0-3 taken, from slot 1 on.
    for (uint32_t i = 0; i < 4; ++i) psp_write8(slot(i) + partymap_objects::map_event_object::IN_USE, 1);
    frame();
    EXPECT_EQ(kit::call(0x9F6AC, {1, kMo, kMo + partymap_objects::map_event_object::SIZE, 0, 5}), slot(4));
    // After the set-up: s0 the object.
    frame();
    psp_cpu.gpr[PSP_S0] = slot(7);
    // The routine's result is taken from s0, which held the object across the set-up call.
    EXPECT_EQ(kit::call(0x9F718), slot(7));
    EXPECT_EQ(psp_cpu.gpr[PSP_S0], 0x5A000010u);
    // Return's: after the set-up, s0 the object; the exit.
    frame();
    psp_cpu.gpr[PSP_S0] = slot(4);
    kit::call(0x9F5E8);
    EXPECT_EQ(psp_read8(slot(4) + partymap_objects::map_event_object::IN_USE), 0u);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
    frame();
    kit::call(0x9F5EC);
    EXPECT_EQ(psp_cpu.gpr[PSP_S0], 0x5A000010u);
}

} // namespace
