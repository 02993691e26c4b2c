// The companions of counter gates and flag blocks: elements, digit frame
// ranges, leading zeros, an exhausted pool and thresholds past 99.
#include "objects_kit.h"
#include "guest/gfx/display/exports.h"

using namespace pmo;
using ok::kEv;

namespace {

// What the counter set-ups read of the record: kind and parameter, the
// avatar, the display words, the bundles and the slot.
const kit::Fields kRead = {{EV_KIND, 4}, {EV_AVATAR, 4}, {EV_LABEL, 20}, {EV_BUNDLES, 16}, {EV_SLOT, 4}};

// Fixture for the two counter set-ups. It fakes the display calls, so each test can read from the
// call log which objects were asked for and which frames they were given.
struct Counters : ok::ObjectsTest {
    uint32_t next = 0x09100000;
    // fail_at is the zero-based number of the create call that answers 0, counted from the last
    // event(). With -1 every create succeeds. event() restarts the count but leaves fail_at as it
    // was.
    int fail_at = -1, creates = 0;
    void SetUp() override {
        ok::ObjectsTest::SetUp();
        rk::answer(gfx_display::CREATE_OBJECT, [this](const rk::Call&) {
            if (creates++ == fail_at) return 0u;
            // Addresses are never reused within a test, so a slot that still holds an old object
            // can't be mistaken for a newly filled one.
            next += 0x200;
            return next;
        });
        rk::answer(gfx_display::SET_FRAME_RANGE, [](const rk::Call&) { return 0u; });
    }
    void event(uint32_t kind, uint32_t param) {
        ok::plant_event(kind, param);
        // Five neighbouring slots get distinct fake objects: label, overlay, units, tens,
        // hundreds. A create call that passes 0xC36, for instance, was made for the units slot.
        kit::plant32(kEv + EV_LABEL, {0xC28, 0xC32, 0xC36, 0xC40, 0xC44});
        kit::plant32(kEv + EV_BUNDLES, {0xB0, 0xB1, 0xB2, 0xB3});
        // Slot 1 selects the second bundle, which is why made() expects 0xB1 as the owner of every
        // created object.
        kit::plant32(kEv + EV_SLOT, {1});
        rk::g_log.clear();
        creates = 0;
    }
    // Where each create and animation call returns to: the body's next entry.
    std::vector<uint32_t> returns() {
        std::vector<uint32_t> out;
        for (const rk::Call& c : rk::g_log)
            if (c.addr == gfx_display::CREATE_OBJECT || c.addr == gfx_display::SET_FRAME_RANGE) out.push_back(c.ra);
        return out;
    }
    // (slot's object given, element) per create; (first, last) per animation.
    std::vector<std::array<uint32_t, 3>> made() {
        // The first word of each entry tags the call, 0 for a create and 1 for an animation, so
        // one list also fixes the order in which the two kinds alternate.
        std::vector<std::array<uint32_t, 3>> out;
        for (const rk::Call& c : rk::g_log) {
            if (c.addr == gfx_display::CREATE_OBJECT) {
                EXPECT_EQ(c.args[0], 0xB1u);
                EXPECT_EQ(c.args[3], 0u);
                out.push_back({0, c.args[1], c.args[2]});
            } else if (c.addr == gfx_display::SET_FRAME_RANGE) {
                out.push_back({1, c.args[2], c.args[3]});
            }
        }
        return out;
    }
};

// The gate takes its threshold from the low byte alone: 0x0107 shows 07, and 0x5A, which is 90,
// shows 0 in the ones and 9 in the tens. A digit d plays frames 4d to 4d + 1, and a leading zero
// is drawn.
TEST_F(Counters, GateShowsTwoDigits) {
    struct Row { uint32_t param, ones, tens; };
    for (const Row& row : {Row{0x0107, 7, 0}, Row{0, 0, 0}, Row{99, 9, 9}, Row{0x5A, 0, 9}}) {
        event(1, row.param);
        const kit::Untouched u(kEv, EV_SIZE, kRead);
        rk::call(0x000A3294, {kEv});
        EXPECT_TRUE(u.only({{EV_LABEL, 4}, {EV_UNITS, 8}})) << row.param; // the label and two digits
        const std::vector<std::array<uint32_t, 3>> want = {
            {0, 0xC28, 61}, {0, 0xC36, 62}, {1, 4 * row.ones, 4 * row.ones + 1},
            {0, 0xC40, 62}, {1, 4 * row.tens, 4 * row.tens + 1}};
        EXPECT_EQ(made(), want) << row.param;
        EXPECT_EQ(returns(), (std::vector<uint32_t>{0xA32E8, 0xA3314, 0xA3350, 0xA3370, 0xA33AC})) << row.param;
        EXPECT_NE(psp_read32(kEv + EV_LABEL), 0xC28u);
        EXPECT_EQ(psp_read32(kEv + EV_OVERLAY), 0xC32u);
        EXPECT_EQ(psp_read32(kEv + EV_HUNDREDS), 0xC44u);
        EXPECT_EQ(rk::calls_to(gfx_display::SET_FRAME_RANGE)[1].args[1], psp_read32(kEv + EV_TENS));
    }
    EXPECT_EQ(guard_count(GUARD_TENS), 0u);
    // 123 would ask for tens 12: it shows 9.
    event(1, 123);
    rk::call(0x000A3294, {kEv});
    // Tens are capped at 9, so the frames are 36 and 37 rather than 48 and 49, and the guard
    // counts the cap once.
    EXPECT_EQ(rk::calls_to(gfx_display::SET_FRAME_RANGE)[1].args[2], 36u);
    EXPECT_EQ(rk::calls_to(gfx_display::SET_FRAME_RANGE)[1].args[3], 37u);
    EXPECT_EQ(guard_count(GUARD_TENS), 1u);
}

// The block shows the high byte of the parameter, lowest digit first: 0x6400 is 100 and gives 0,
// 0, 1. Its digits sit one step further along than the gate's, so d plays 4d + 4 to 4d + 5.
TEST_F(Counters, BlockDigitsWithoutLeadingZeros) {
    kit::plant32(OVERLAY_ELEMENTS + 4 * 3, {0x33});
    // The word just before the table serves element 0xFFFF, which is read as a signed halfword,
    // -1. The 0x10000 added to the argument below must be ignored.
    kit::plant32(OVERLAY_ELEMENTS - 4, {0x77});
    struct Row { uint32_t param, element; std::vector<uint32_t> digits; };
    const Row rows[] = {{0x00FF, 3, {0}}, {0x0900, 3, {9}}, {0x0A00, 3, {0, 1}}, {0x6400, 3, {0, 0, 1}},
                        {0xFF00, 0xFFFF, {5, 5, 2}}};
    for (const Row& row : rows) {
        event(23, row.param);
        const kit::Untouched u(kEv, EV_SIZE, kRead);
        rk::call(0x000A3448, {kEv, 0x10000 | row.element});
        // The number of digit slots written follows the value. Slots above the highest digit keep
        // their old objects.
        EXPECT_TRUE(u.only({{EV_OVERLAY, 4}, {EV_UNITS, 4 * (int64_t)row.digits.size()}})) << std::hex << row.param;
        std::vector<std::array<uint32_t, 3>> want = {{0, 0xC32, row.element == 3 ? 0x33u : 0x77u}};
        const uint32_t fields[3] = {0xC36, 0xC40, 0xC44};
        for (size_t i = 0; i < row.digits.size(); ++i) {
            want.push_back({0, fields[i], 60});
            want.push_back({1, 4 * row.digits[i] + 4, 4 * row.digits[i] + 5});
        }
        EXPECT_EQ(made(), want) << std::hex << row.param;
        if (row.digits.size() == 3) {
            EXPECT_EQ(returns(),
                      (std::vector<uint32_t>{0xA34F4, 0xA3520, 0xA3560, 0xA358C, 0xA35CC, 0xA35F4, 0xA3634}));
        }
        if (row.digits.size() < 2) {
            EXPECT_EQ(psp_read32(kEv + EV_TENS), 0xC40u);
        }
        if (row.digits.size() < 3) {
            EXPECT_EQ(psp_read32(kEv + EV_HUNDREDS), 0xC44u);
        }
        EXPECT_EQ(psp_read32(kEv + EV_LABEL), 0xC28u);
    }
}

// A pool without a free record: the slot is left empty and the missing
// object gets no animation; the rest is built as usual.
TEST_F(Counters, ExhaustedPoolLeavesTheSlotEmpty) {
    // For a gate, create 0 is the label, 1 the units and 2 the tens, so the two passes lose one
    // digit each while the other is still animated.
    for (int fail : {1, 2}) {
        event(1, 42);
        fail_at = fail;
        rk::call(0x000A3294, {kEv});
        EXPECT_EQ(psp_read32(kEv + (fail == 1 ? EV_UNITS : EV_TENS)), 0u);
        EXPECT_EQ(rk::calls_to(gfx_display::CREATE_OBJECT).size(), 3u);
        ASSERT_EQ(rk::calls_to(gfx_display::SET_FRAME_RANGE).size(), 1u);
        EXPECT_NE(rk::calls_to(gfx_display::SET_FRAME_RANGE)[0].args[1], 0u);
    }
    // The overlay (the first object) comes; the tens digit does not.
    event(23, 0x6400);
    fail_at = 2;
    // The guard count already includes the two failures of the loop above, so only the difference
    // is compared.
    const uint32_t missing = guard_count(GUARD_NO_OBJECT);
    rk::call(0x000A3448, {kEv, 0});
    EXPECT_EQ(guard_count(GUARD_NO_OBJECT) - missing, 1u);
    EXPECT_EQ(psp_read32(kEv + EV_TENS), 0u);
    EXPECT_EQ(rk::calls_to(gfx_display::SET_FRAME_RANGE).size(), 2u);
    EXPECT_EQ(rk::calls_to(gfx_display::CREATE_OBJECT).size(), 4u);
    EXPECT_GE(guard_count(GUARD_NO_OBJECT), 3u);
    // The edge: every object supplied, every digit animated.
    event(23, 0x6400);
    fail_at = -1;
    rk::call(0x000A3448, {kEv, 0});
    EXPECT_EQ(rk::calls_to(gfx_display::SET_FRAME_RANGE).size(), 3u);
}

// Each return point resumes from s0 and v0 with the frame open.
TEST_F(Counters, ReturnPointsResume) {
    struct Row { uint32_t entry, kind, param; size_t creates, animations; };
    // Counts are the calls left after each entry. Entry 0xA3560 goes on to the tens for 100 but
    // stops for 5, and 0xA35CC goes on to the hundreds for 100 but stops for 20.
    const Row rows[] = {
        {0x000A32E8, 1, 5, 2, 2}, {0x000A3314, 1, 5, 1, 2}, {0x000A3350, 1, 5, 1, 1}, {0x000A3370, 1, 5, 0, 1},
        {0x000A33AC, 1, 5, 0, 0}, {0x000A34F4, 23, 0x6400, 3, 3}, {0x000A3520, 23, 0x6400, 2, 3},
        {0x000A3560, 23, 0x6400, 2, 2}, {0x000A3560, 23, 0x0500, 0, 0}, {0x000A358C, 23, 0x6400, 1, 2},
        {0x000A35CC, 23, 0x6400, 1, 1}, {0x000A35CC, 23, 0x1400, 0, 0}, {0x000A35F4, 23, 0x6400, 0, 1},
        {0x000A3634, 23, 0x6400, 0, 0},
    };
    for (const Row& row : rows) {
        event(row.kind, row.param);
        const uint32_t sp = kit::kStackTop - 16;
        // The first frame word is the saved s0. The body must restore it and release the 16 bytes,
        // which the last two checks confirm.
        kit::plant32(sp, {0x5A5A0001, 0});
        psp_cpu.gpr[PSP_SP] = sp;
        psp_cpu.gpr[PSP_S0] = kEv;
        psp_cpu.gpr[PSP_V0] = 0x09300000;
        kit::call(row.entry);
        EXPECT_EQ(rk::calls_to(gfx_display::CREATE_OBJECT).size(), row.creates) << std::hex << row.entry;
        EXPECT_EQ(rk::calls_to(gfx_display::SET_FRAME_RANGE).size(), row.animations) << std::hex << row.entry;
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
        EXPECT_EQ(psp_cpu.gpr[PSP_S0], 0x5A5A0001u);
    }
}

} // namespace
