// The room scripts' placement commands: the code resolver and its arms, the
// position setter with its spots, and the commands that fill a placement,
// place, animate and walk every actor of a code.
#include "room_kit.h"
#include "guest/multiplayer/draw/exports.h"

#include <gtest/gtest.h>

namespace roomk {
namespace {

// Arms in a table order of the test's own choosing (reversed), so a code
// reaches its arm only through the module table.
constexpr uint32_t kArms[10] = {0x231BC, 0x231E0, 0x23204, 0x23214, 0x23224,
                                0x23234, 0x23244, 0x23254, 0x23264, 0x23274};

// Gives the module table and the spot tables known contents and zeroes the placements. The helpers
// take k from 0 while the script commands number placements from 1, so command index 18 is read
// back as k = 17.
struct Room_Commands : RoomTest {
    void SetUp() override {
        RoomTest::SetUp();
        // Code 256 + i gets arm 9 - i: 256 leads to 0x23274 and 265 to 0x231BC.
        for (uint32_t i = 0; i < 10; ++i) psp_write32(RESOLVE_TABLE + 4 * i, kArms[9 - i]);
        // The halfwords 0x130 to 0x137 feed the eight arms that sit 16 bytes apart from 0x23204,
        // so the result tells which arm ran.
        for (uint32_t i = 0; i < 8; ++i) psp_write16(data_progress::globals::PM_BLOCK_10 + 2 * i, 0x130 + i);
        for (uint32_t s = 0; s < SPOTS; ++s) {
            psp_write16(SPOT_X + 2 * s, 0xA000 | s);          // upper bits are not the cell's
            // Cells are 12-bit signed numbers of 16 units. Spot 2 stores y as 0xFFD, which is -3
            // and gives -48; the 0xA000 in its x has to drop out and leave 2, giving 32.
            psp_write16(SPOT_Y + 2 * s, (0x1000 - s - 1) & 0xFFF); // -1 - s
        }
        psp_write16(SPOT_Y + 2 * 22, 0x0111); // past the tables: never read
        kit::fill(kScene + SC_PLACEMENTS, PLACEMENTS * PL_SIZE, 0);
        psp_write32(kScene + shell::scene::VTABLE, 0xF6EC8);
    }
    uint32_t code_of(uint32_t k) { return psp_read8(placement(kScene, k) + PL_CODE); }
    int16_t x_of(uint32_t k) { return (int16_t)psp_read16(placement(kScene, k) + PL_X); }
    int16_t y_of(uint32_t k) { return (int16_t)psp_read16(placement(kScene, k) + PL_Y); }
};

TEST_F(Room_Commands, ResolverMapsTheTenCodesThroughTheModuleTable) {
    // The choice is compared with 2 as a signed number: -5 and 1 are low, 2 and 9 are not.
    for (int32_t choice : {-5, 1, 2, 9}) {
        SCOPED_TRACE(choice);
        psp_write32(data_progress::globals::SCRIPT_VAR_63, (uint32_t)choice);
        const bool low = choice < 2;
        for (uint32_t i = 0; i < 10; ++i) {
            const uint32_t arm = kArms[9 - i];
            uint32_t expect;
            // The first two arms give 0x65 and 0x66 in opposite order, and a choice of 2 or more
            // swaps them.
            if (arm == 0x231BC) expect = low ? 0x65 : 0x66;
            else if (arm == 0x231E0) expect = low ? 0x66 : 0x65;
            else expect = 0x130 + (arm - 0x23204) / 16;
            EXPECT_EQ(rk::call(0x23190, {kScene, 256 + i}), expect) << i;
            EXPECT_EQ(rk::call(0x23190, {kScene, 0xABCD0000 | (256 + i)}), expect) << i; // low 16 bits
            // Called without a scene or a code, an arm still gives the same result, so it works
            // from the globals alone.
            EXPECT_EQ(rk::call(arm), expect) << std::hex << arm;                        // the arm alone
        }
    }
    // Codes outside 256 to 265 pass through unchanged; 255 and 266 are the neighbours of that
    // range.
    for (uint32_t code : {0u, 101u, 255u, 266u, 0xFFFFu})
        EXPECT_EQ(rk::call(0x23190, {kScene, code}), code);
    EXPECT_EQ(rk::call(0x23190, {kScene, 0x10000 | 300}), 300u);
}

TEST_F(Room_Commands, PositionSetterTakesCoordinatesOrASpot) {
    struct Case {
        uint32_t n, x, y;
        int16_t ex, ey;
        uint32_t refused_index, refused_spot;
    };
    // A y whose low 16 bits are negative turns x into a spot number; otherwise both are
    // coordinates. n counts from 1 and only its low byte matters, so 0x102 is placement 2. In
    // refused rows ex and ey are not compared.
    const Case cases[] = {
        {1, 5, 7, 5, 7, 0, 0},
        {18, 0xFFF0, 0, -16, 0, 0, 0},            // y = 0 is a coordinate
        {0x102, 0x10030, 0x20004, 0x30, 4, 0, 0}, // low bits of every operand
        {3, 0, 0xFFFF, 0, -16, 0, 0},             // spot 0: cells 0 and -1
        {4, 21, 0x8000, 21 * 16, -22 * 16, 0, 0}, // the last spot
        {5, 22, 0xFFFF, -0x1111, -0x1111, 0, 1},  // past the tables
        {6, 0xFFFE, 0xFFFF, -0x1111, -0x1111, 0, 1},
        {0, 5, 7, -0x1111, -0x1111, 1, 0},        // would write the class pointer
        {19, 5, 7, -0x1111, -0x1111, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n * 1000 + (c.x & 0xFFFF));
        refusals_reset();
        // The fill also covers four bytes before the first record and four after the last, so
        // writes next to the array show up too.
        kit::fill(kScene + SC_PLACEMENTS - 4, PLACEMENTS * PL_SIZE + 8, 0xEE);
        const auto before = kit::bytes(kScene + SC_PLACEMENTS - 4, PLACEMENTS * PL_SIZE + 8);
        rk::call(0x2328C, {kScene, c.n, c.x, c.y});
        auto expect = before;
        const uint32_t n = c.n & 0xFF;
        if (c.refused_index + c.refused_spot == 0) {
            const uint32_t at = 4 + PL_SIZE * (n - 1);
            expect[at + PL_X] = (uint8_t)c.ex;
            expect[at + PL_X + 1] = (uint8_t)((uint16_t)c.ex >> 8);
            expect[at + PL_Y] = (uint8_t)c.ey;
            expect[at + PL_Y + 1] = (uint8_t)((uint16_t)c.ey >> 8);
        }
        EXPECT_EQ(kit::bytes(kScene + SC_PLACEMENTS - 4, PLACEMENTS * PL_SIZE + 8), expect);
        EXPECT_EQ(refusals(REFUSE_INDEX), c.refused_index);
        EXPECT_EQ(refusals(REFUSE_SPOT), c.refused_spot);
    }
}

TEST_F(Room_Commands, SetPlacementStoresFlagCodePositionAndThirdValue) {
    // The flag is 1 for a literal code and 0 for one of 256 or more, even if no arm takes it:
    // 0x1FF is stored as 0xFF with flag 0. The code is cut to 16 bits first, so 0x10064 is 100
    // with flag 1.
    struct Case {
        uint32_t n, code, x, y, third;
        uint8_t ecode, eflag;
        int16_t ex, ey;
    };
    psp_write32(data_progress::globals::SCRIPT_VAR_63, 0);
    // Table reversed: code 265 reaches the first arm (0x65 for choice 0).
    for (Case c : {Case{1, 100, 10, 20, 0x12345, 100, 1, 10, 20}, Case{18, 255, 0, 0, 3, 255, 1, 0, 0},
                   Case{2, 265, 2, 0xFFFF, 0xFFFF, 0x65, 0, 32, -48},
                   Case{3, 256, 1, 1, 0, 0x37, 0, 1, 1}, // the last arm: game code 7
                   Case{4, 0x1FF, 1, 1, 0, 0xFF, 0, 1, 1}, Case{5, 0x10064, 1, 1, 0, 100, 1, 1, 1}}) {
        SCOPED_TRACE(c.n);
        rk::call(0x23300, {kScene, c.n, c.code, c.x, c.y, c.third});
        const uint32_t p = placement(kScene, c.n - 1);
        EXPECT_EQ(psp_read8(p + PL_CODE), c.ecode);
        EXPECT_EQ(psp_read8(p + PL_OPTION), c.eflag);
        EXPECT_EQ(x_of(c.n - 1), c.ex);
        EXPECT_EQ(y_of(c.n - 1), c.ey);
        EXPECT_EQ(psp_read16(p + PL_THIRD), c.third & 0xFFFF);
    }
}

TEST_F(Room_Commands, SetPlacementRefusesIndicesOutsideTheRecords) {
    // 0x100 has a low byte of 0 and is refused like a plain 0; 19 is one past the last record.
    for (uint32_t n : {0u, 19u, 0x100u}) {
        SCOPED_TRACE(n);
        refusals_reset();
        // The class pointer lies directly before the records, so the compared range runs from it
        // to four bytes past the last record.
        kit::fill(kScene + shell::scene::VTABLE, 4 + PLACEMENTS * PL_SIZE + 4, 0xEE);
        const auto before = kit::bytes(kScene + shell::scene::VTABLE, 4 + PLACEMENTS * PL_SIZE + 4);
        rk::call(0x23300, {kScene, n, 100, 1, 2, 3});
        EXPECT_EQ(kit::bytes(kScene + shell::scene::VTABLE, 4 + PLACEMENTS * PL_SIZE + 4), before);
        EXPECT_EQ(refusals(REFUSE_INDEX), 1u);
    }
    // The nearest index that names a record is taken whole.
    refusals_reset();
    rk::call(0x23300, {kScene, 18, 100, 1, 2, 3});
    EXPECT_EQ(code_of(17), 100u);
    EXPECT_EQ(refusals(REFUSE_INDEX), 0u);
}

TEST_F(Room_Commands, PlaceMovesEveryPlacementOfTheCodeAndItsActor) {
    for (uint32_t k : {2u, 5u}) psp_write8(placement(kScene, k) + PL_CODE, 7);
    psp_write8(placement(kScene, 9) + PL_CODE, 8);
    // 300 is 0x12C, so this record holds 44; a compare that cut the code to a byte would move it.
    psp_write8(placement(kScene, 11) + PL_CODE, 300 & 0xFF);
    for (uint32_t k = 0; k < PLACEMENTS; ++k)
        kit::plant_f32(actor(kScene, k) + multiplayer_draw::player_actor::POS_X, {-1.0f, -1.0f});
    rk::call(0x23440, {kScene, 7, 0xFFF0, 3});
    for (uint32_t k = 0; k < PLACEMENTS; ++k) {
        SCOPED_TRACE(k);
        const bool hit = k == 2 || k == 5;
        EXPECT_EQ(x_of(k), hit ? -16 : 0);
        EXPECT_EQ(y_of(k), hit ? 3 : 0);
        // The operand 0xFFF0 is read in two ways: the placement's halfword reads back as -16, but
        // the actor's float gets the unsigned 65520.
        EXPECT_EQ(psp_read_f32(actor(kScene, k) + multiplayer_draw::player_actor::POS_X), hit ? 65520.0f : -1.0f);
        EXPECT_EQ(psp_read_f32(actor(kScene, k) + multiplayer_draw::player_actor::POS_Y), hit ? 3.0f : -1.0f);
    }
    // A code above 255 matches no placement, not even one carrying its low byte.
    rk::call(0x23440, {kScene, 300, 1, 1});
    EXPECT_EQ(x_of(11), 0);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(Room_Commands, AnimateAndWalkCallTheActorsOfTheCode) {
    // 0 and 17 are the two ends of the records, so a loop that starts late or stops early loses a
    // call.
    for (uint32_t k : {0u, 17u}) psp_write8(placement(kScene, k) + PL_CODE, 0x66);
    psp_write8(placement(kScene, 4) + PL_CODE, 0x65);
    psp_write32(data_progress::globals::SCRIPT_VAR_63, 3); // code 265 (first arm, reversed table) resolves to 0x66
    // The pose is cut to 16 bits, 0x10005 to 5, and the last operand is sign-extended, 0xFFFF to
    // -1.
    rk::call(0x234D8, {kScene, 265, 0x10005, 0xFFFF});
    auto anim = rk::calls_to(multiplayer_draw::ACTOR_SHOW_POSE_CODE);
    ASSERT_EQ(anim.size(), 2u);
    EXPECT_EQ(anim[0].args[0], actor(kScene, 0));
    EXPECT_EQ(anim[1].args[0], actor(kScene, 17));
    for (const rk::Call& c : anim) {
        EXPECT_EQ(c.args[1], 5u);
        EXPECT_EQ(c.args[2], 0xFFFFFFFFu); // no follow-up
    }
    EXPECT_EQ(x_of(0), 0); // animate leaves positions
    g_log.clear();
    // Walk targets are signed: 0xFFE0 reaches the actor as -32, where the place command would pass
    // the unsigned value. The target is also stored in the placement at once.
    rk::call(0x23370, {kScene, 0x66, 0xFFE0, 0x10});
    auto walk = rk::calls_to(multiplayer_draw::ACTOR_SET_WALK_TARGET);
    ASSERT_EQ(walk.size(), 2u);
    EXPECT_EQ(walk[0].args[0], actor(kScene, 0));
    EXPECT_EQ(walk[1].args[0], actor(kScene, 17));
    for (const rk::Call& c : walk) {
        EXPECT_EQ(c.args[1], 0xFFFFFFE0u);
        EXPECT_EQ(c.args[2], 0x10u);
    }
    EXPECT_EQ(x_of(17), -32);
    EXPECT_EQ(y_of(4), 0);
    g_log.clear();
    rk::call(0x23370, {kScene, 0x65, 0, 0});
    walk = rk::calls_to(multiplayer_draw::ACTOR_SET_WALK_TARGET);
    ASSERT_EQ(walk.size(), 1u);
    EXPECT_EQ(walk[0].args[1], 0u);
    EXPECT_EQ(walk[0].args[2], 0u);
}

// The placement loops resume from the frame: s0 scene, s1 k, s2 code, s3 and
// s4 the operands; the loop pops the 32-byte frame and gives back s0..s4.
TEST_F(Room_Commands, PlacementLoopsResumeFromTheFrame) {
    // Both carry code 9, but the loops are resumed at 2, so just placement 6 may react.
    for (uint32_t k : {1u, 6u}) psp_write8(placement(kScene, k) + PL_CODE, 9);
    // A callee of 0 marks the place loop, which makes no logged call and is judged by the actor's
    // position instead.
    struct Case {
        uint32_t entry, callee;
    };
    for (Case c : {Case{0x2347C, 0}, Case{0x23520, multiplayer_draw::ACTOR_SHOW_POSE_CODE},
                   Case{0x233C8, multiplayer_draw::ACTOR_SET_WALK_TARGET}}) {
        SCOPED_TRACE(c.entry);
        g_log.clear();
        psp_write16(placement(kScene, 1) + PL_X, 0);
        const uint32_t sp = psp_cpu.gpr[PSP_SP];
        psp_cpu.gpr[PSP_SP] = sp - 32;
        // These are the saved s0 to s4 and the return address. 0xA0 to 0xA4 differ from the
        // working values set below, so the last check proves that the registers came back from the
        // frame.
        kit::plant32(sp - 32, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0});
        uint32_t* r = psp_cpu.gpr;
        r[PSP_S0] = kScene;
        r[PSP_S1] = 2;
        r[PSP_S2] = 9;
        r[PSP_S3] = 40;
        r[PSP_S4] = 8;
        kit::call(c.entry);
        if (c.callee != 0) {
            const auto calls = rk::calls_to(c.callee);
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].args[0], actor(kScene, 6));
        } else {
            EXPECT_EQ(psp_read_f32(actor(kScene, 6) + multiplayer_draw::player_actor::POS_X), 40.0f);
        }
        EXPECT_EQ(x_of(1), 0); // before the resumed index
        EXPECT_EQ(r[PSP_SP], sp);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(r[PSP_S0 + i], 0xA0u + (uint32_t)i);
    }
}

} // namespace
} // namespace roomk
