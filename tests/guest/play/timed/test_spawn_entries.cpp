// The spawn entries: the notes of one event per slot with their stamps, and
// the special objects under their time, gauge and spacing conditions.
#include "timed_kit.h"
#include "guest/play/aux/exports.h"
#include "guest/play/draw/exports.h"

namespace {

using tk::kConfig;
using tk::kContext;
using tk::kOwner;
using tk::kState;

// Spawn and the lane lookup are faked. The lookup answers lane + 10 * slot, so a test can tell
// from the number which lane and which slot were asked for.
class TimedEntries : public tk::TimedTest {
protected:
    // What the faked spawn returns. The effect reads this field at call time, so a test that sets
    // it to 0 gets an empty pool from the next call on.
    uint32_t spawned = 0;
    void SetUp() override {
        tk::TimedTest::SetUp();
        tk::fake(TM_SPAWN);
        tk::g_effect[TM_SPAWN] = [this](const rk::Call&) { psp_cpu.gpr[PSP_V0] = spawned; };
        tk::g_effect[play_aux::LANE_MAP_LOOKUP] = [](const rk::Call& c) { psp_cpu.gpr[PSP_V0] = c.args[1] + 10 * c.args[3]; };
        spawned = tk::element(0);
        // Zeroed so that nonzero stamps read back later can only come from the entry under test.
        kit::fill(spawned, play_scene::play_element::SIZE, 0);
    }
};

// In state 3 slots 0 and 1 are both tried, but lanes 3 and 4 spawn nothing. In states 0 and 1 only
// slot 0 is used, and lane 4 is allowed in state 0. The serial moves once per event, whether two
// notes, one or none come of it.
TEST_F(TimedEntries, OneNotePerSlotWithItsStamps) {
    struct Row { uint8_t state; uint32_t lane; std::vector<uint32_t> slots; };
    const Row rows[] = {{3, 2, {0, 1}}, {3, 4, {}}, {3, 3, {}}, {0, 4, {0}}, {1, 7, {0}}};
    // The first event takes the counter to 0x20000, whose low 16 bits are 0. The counter keeps its
    // full width while the stamp wraps.
    uint32_t serial = 0x1FFFF;
    psp_write32(kState + play_context::play_state_record::NOTES_HANDED, serial);
    for (const Row& row : rows) {
        rk::g_log.clear();
        psp_write8(kState + TP_PLAY_STATE, row.state);
        rk::call(TM_EVENT_ENTRY, {kOwner, row.lane, 5000, 6000});
        ++serial;
        EXPECT_EQ(psp_read32(kState + play_context::play_state_record::NOTES_HANDED), serial);
        const auto spawns = rk::calls_to(TM_SPAWN);
        ASSERT_EQ(spawns.size(), row.slots.size()) << (int)row.state << " " << row.lane;
        for (size_t i = 0; i < spawns.size(); ++i) {
            const uint32_t s = row.slots[i];
            // The fourth argument is the looked-up column: lane 2 in slot 1 gives 12. The last one
            // is copied from the recorded call, so its value is left open here.
            const std::array<uint32_t, 8> want = {kOwner, 0, row.lane, row.lane + 10 * s, 5000, 6000, s, spawns[i].args[7]};
            EXPECT_EQ(spawns[i].args, want);
        }
        if (!row.slots.empty()) {
            // Both slots are given the same fake element, so only the last slot's stamps remain to
            // be read. For lane 2 and slot 1 the lane byte is 2 + 3 = 5 and the column byte is 12
            // + 3 = 15.
            const uint32_t s = row.slots.back();
            EXPECT_EQ(psp_read16(spawned + TO_STAMP), serial & 0xFFFF);
            EXPECT_EQ(psp_read8(spawned + TO_LANE), row.lane + 3 * s);
            EXPECT_EQ(psp_read8(spawned + TO_COLUMN), row.lane + 10 * s + 3 * s);
            const auto cols = rk::calls_to(play_aux::LANE_MAP_LOOKUP);
            EXPECT_EQ(cols[0].args[0], tk::kAux);
            EXPECT_EQ(cols[0].args[2], 6000u);
        }
    }
    // An empty pool: no stamps, the next slot is still tried.
    psp_write8(kState + TP_PLAY_STATE, 3);
    spawned = 0;
    rk::g_log.clear();
    rk::call(TM_EVENT_ENTRY, {kOwner, 1, 5000, 6000});
    EXPECT_EQ(rk::calls_to(TM_SPAWN).size(), 2u);
}

// The gauge divided by 1024 says how many unit values are looked at, and one value other than 0x5E
// among them gives 1. A gauge of 1023 has no unit; 3 * 1024 reaches the third. With nine units and
// the only counting value at index 8 the answer is still 0, so the search ends before that index.
// In the last row the count 0x10002 is cut to 2.
TEST_F(TimedEntries, TheGaugeUnitTest) {
    struct Row { int32_t gauge; std::vector<uint16_t> units; uint32_t v0; };
    const Row rows[] = {
        {1023, {1}, 0}, {-5000, {1, 1, 1, 1, 1}, 0}, {1024, {0x5E}, 0}, {1024, {7}, 1},
        {3 * 1024, {0x5E, 0x5E, 3}, 1},
        {9 * 1024, {0x5E, 0x5E, 0x5E, 0x5E, 0x5E, 0x5E, 0x5E, 0x5E, 1}, 0},
        {0x10000 * 1024 + 2048, {0x5E, 1}, 1}, // the count is taken as 16 bits
    };
    for (const Row& row : rows) {
        psp_write32(kContext + play_context::play_context::STATE_GAUGE, (uint32_t)row.gauge);
        // All twelve values are written, with 0x5E after the row's own, so no counting value is
        // left over from the row before.
        for (size_t i = 0; i < 12; ++i)
            psp_write16(kConfig + play_context::play_config_record::UNIT_VALUES + 2 * (uint32_t)i,
                        i < row.units.size() ? row.units[i] : 0x5E);
        EXPECT_EQ(rk::call(TM_UNIT_TEST, {kOwner}), row.v0) << row.gauge;
    }
}

// Starts from a state in which the kind 1 conditions hold: play state 1, one unit on the gauge and
// that unit counting, and the last note far ahead. The tests break conditions from there.
class TimedSpecialEntries : public TimedEntries {
protected:
    void SetUp() override {
        TimedEntries::SetUp();
        psp_write8(kState + TP_PLAY_STATE, 1);
        psp_write32(kContext + play_context::play_context::STATE_GAUGE, 1024);
        psp_write16(kConfig + play_context::play_config_record::UNIT_VALUES, 1);
        tk::g_v0[play_draw::LAST_NOTE_TIME] = 100000;
    }
    uint32_t kind1(uint32_t now) { return rk::call(TM_KIND1_ENTRY, {kOwner, 2, now, now + 3000}); }
    // Writes the time to the context as well as passing it, so the two agree during the call.
    uint32_t kind2(uint32_t now) {
        psp_write32(kContext + TC_TIME, now);
        return rk::call(TM_KIND2_ENTRY, {kOwner, 2, now, now + 3000});
    }
};

// The window word shows how far the checks went. It becomes 0 when the play state or one of the
// two time limits fails, and 1 when they hold. The unit test, the blockers and the spacing come
// after that, so they refuse the spawn with the window already at 1.
TEST_F(TimedSpecialEntries, KindOneConditionsInOrder) {
    struct Row { const char* name; std::function<void()> set; uint32_t now; uint32_t v0; uint32_t window; };
    const Row rows[] = {
        {"all hold", [] {}, 5000, 1, 1},
        {"play state 2", [] { psp_write8(kState + TP_PLAY_STATE, 2); }, 5000, 0, 0},
        {"too early", [] {}, 4999, 0, 0},
        {"limit too near", [] { tk::g_v0[play_draw::LAST_NOTE_TIME] = 4999 + 10000; }, 5000, 0, 0},
        {"limit just far enough", [] { tk::g_v0[play_draw::LAST_NOTE_TIME] = 15000; }, 5000, 1, 1},
        {"no counting unit", [] { psp_write16(kConfig + play_context::play_config_record::UNIT_VALUES, 0x5E); }, 5000,
         0, 1},
        {"first blocker", [] { psp_write8(kState + play_context::play_state_record::BADGE_SWITCHES, 1); }, 5000, 0, 1},
        {"second blocker", [] { psp_write8(kState + play_context::play_state_record::BADGE_SWITCH2, 1); }, 5000, 0, 1},
        {"4999 after the last", [] { psp_write32(kState + play_context::play_state_record::KIND1_LAST, 1); }, 5000, 0,
         1},
        {"5000 after the last", [] { psp_write32(kState + play_context::play_state_record::KIND1_LAST, 1); }, 5001, 1,
         1},
    };
    for (const Row& row : rows) {
        rk::g_log.clear();
        psp_write8(kState + TP_PLAY_STATE, 1);
        psp_write16(kConfig + play_context::play_config_record::UNIT_VALUES, 1);
        psp_write8(kState + play_context::play_state_record::BADGE_SWITCHES, 0);
        psp_write8(kState + play_context::play_state_record::BADGE_SWITCH2, 0);
        psp_write32(kState + play_context::play_state_record::KIND1_LAST, 0);
        tk::g_v0[play_draw::LAST_NOTE_TIME] = 100000;
        // Neither 0 nor 1, so the check below proves that the window is written in every row.
        psp_write32(kState + play_context::play_state_record::KIND1_WINDOW, 7);
        row.set();
        // Read after the row's own change: a refused spawn must leave this value alone, while a
        // spawn made stores the new time.
        const uint32_t last = psp_read32(kState + play_context::play_state_record::KIND1_LAST);
        EXPECT_EQ(kind1(row.now), row.v0) << row.name;
        EXPECT_EQ(psp_read32(kState + play_context::play_state_record::KIND1_WINDOW), row.window) << row.name;
        EXPECT_EQ(psp_read32(kState + play_context::play_state_record::KIND1_LAST), row.v0 ? row.now : last)
            << row.name;
        const auto spawns = rk::calls_to(TM_SPAWN);
        ASSERT_EQ(spawns.size(), row.v0) << row.name;
        if (row.v0) {
            const std::array<uint32_t, 8> want = {kOwner, 1, 2, 2, row.now, row.now + 3000, 0, spawns[0].args[7]};
            EXPECT_EQ(spawns[0].args, want);
            EXPECT_EQ(rk::calls_to(play_draw::LAST_NOTE_TIME)[0].args[0], tk::kTimeline);
        }
    }
    // An empty pool still counts as a spawn made.
    spawned = 0;
    // Without this reset the last row's 5001 would lie only 3999 before 9000, and the spacing
    // would refuse the call.
    psp_write32(kState + play_context::play_state_record::KIND1_LAST, 0);
    EXPECT_EQ(kind1(9000), 1u);
    EXPECT_EQ(psp_read32(kState + play_context::play_state_record::KIND1_LAST), 9000u);
}

// The next allowed time fits the second time, less half the span, plus 1000: 13000 - 1500 + 1000 =
// 12500. A call at exactly that time passes, one at 12499 does not.
TEST_F(TimedSpecialEntries, KindTwoConditionsAndItsSpacing) {
    psp_write32(kState + TP_FLAGS1, 0x10);
    EXPECT_EQ(kind2(1999), 0u);
    EXPECT_EQ(kind2(10000), 1u);
    EXPECT_EQ(psp_read32(kState + play_context::play_state_record::KIND2_NEXT), 12500u);
    const auto spawns = rk::calls_to(TM_SPAWN);
    ASSERT_EQ(spawns.size(), 1u);
    EXPECT_EQ(spawns[0].args[1], 2u);
    EXPECT_EQ(kind2(12499), 0u);
    EXPECT_EQ(kind2(12500), 1u);
    EXPECT_EQ(psp_read32(kState + play_context::play_state_record::KIND2_NEXT), 12500u + 2500u);
    // The halving rounds toward zero: 3001 gives 1500.
    psp_write32(kState + play_context::play_state_record::KIND2_NEXT, 0);
    EXPECT_EQ(rk::call(TM_KIND2_ENTRY, {kOwner, 2, 20000, 23001}), 1u);
    EXPECT_EQ(psp_read32(kState + play_context::play_state_record::KIND2_NEXT), 22501u);
    // The spacing is cleared so that only the last note's time can refuse. That note must be at
    // least 10000 ahead: at 20000, a limit of 29999 fails and 30000 passes.
    psp_write32(kState + play_context::play_state_record::KIND2_NEXT, 0);
    tk::g_v0[play_draw::LAST_NOTE_TIME] = 29999;
    EXPECT_EQ(kind2(20000), 0u);
    tk::g_v0[play_draw::LAST_NOTE_TIME] = 30000;
    EXPECT_EQ(kind2(20000), 1u);
    psp_write32(kState + play_context::play_state_record::KIND2_NEXT, 0);
    tk::g_v0[play_draw::LAST_NOTE_TIME] = 100000;
    // Bit 0x08 alone does not open kind 2, though time and spacing would allow it.
    psp_write32(kState + TP_FLAGS1, 0x08);
    EXPECT_EQ(kind2(20000), 0u);
    // The log runs from the start of this test. Among its calls there must be a query for mask
    // 0x10 in flag word 1.
    const auto flag = rk::g_log;
    bool flag_word_1 = false;
    for (const rk::Call& c : flag)
        if (c.addr == play_draw::FLAGS_TEST && c.args[1] == 1 && c.args[2] == 0x10 && c.args[0] == tk::kFlags) flag_word_1 = true;
    EXPECT_TRUE(flag_word_1);
}

TEST_F(TimedSpecialEntries, TheSpecialEntryTriesKindOneThenKindTwo) {
    psp_write32(kState + TP_FLAGS1, 0x10);
    EXPECT_EQ(rk::call(TM_SPECIAL_ENTRY, {kOwner, 2, 6000, 9000}), 1u);
    ASSERT_EQ(rk::calls_to(TM_SPAWN).size(), 1u);
    EXPECT_EQ(rk::calls_to(TM_SPAWN)[0].args[1], 1u);
    // Still 0, because a kind 1 spawn ends the entry before kind 2 sets its next time.
    EXPECT_EQ(psp_read32(kState + play_context::play_state_record::KIND2_NEXT), 0u);
    rk::g_log.clear();
    EXPECT_EQ(rk::call(TM_SPECIAL_ENTRY, {kOwner, 2, 7000, 9000}), 1u); // kind 1 spaced out: kind 2
    ASSERT_EQ(rk::calls_to(TM_SPAWN).size(), 1u);
    EXPECT_EQ(rk::calls_to(TM_SPAWN)[0].args[1], 2u);
    EXPECT_EQ(rk::calls_to(TM_SPAWN)[0].args[5], 9000u);
    rk::g_log.clear();
    // Both kinds are spaced out now: kind 1 was made at 6000, only 1100 earlier, and kind 2 waits
    // until 9000 - 1000 + 1000 = 9000.
    EXPECT_EQ(rk::call(TM_SPECIAL_ENTRY, {kOwner, 2, 7100, 9000}), 0u);
    EXPECT_TRUE(rk::calls_to(TM_SPAWN).empty());
}

} // namespace
