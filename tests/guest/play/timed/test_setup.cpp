// A new note's column placement and its motion and appearance set-up.
#include "timed_kit.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/play/timed/exports.h"
#include "guest/system/exports.h"

namespace {

using tk::kConfig;
using tk::kContext;
using tk::kOwner;
using tk::kState;

// Calls the guest's column placement and motion set-up on planted records and compares the bytes
// they leave and the calls they log. The first fixture places a display object in a column, which
// uses a per-column frame counter, the column's label and the owner's table of column positions.
// The second plants the speeds, the fade zones and a fall time, then sets up one note and checks
// its start, distance, speed, zone and first visibility. Many tests run the routine repeatedly on
// the same note, so they replant the inputs and clear the log where a count or a start value
// matters.
class TimedColumnPlacement : public tk::TimedTest {
protected:
    void place(uint32_t D, uint32_t column) { rk::call(TM_PLACE_COLUMN, {kOwner, D, column}); }
};

TEST_F(TimedColumnPlacement, FramesRotatePerColumnAndTheStartComesFromTheBundle) {
    const uint32_t D = tk::object(0);
    kit::fill(D, gfx_display::display_object::SIZE, 0);
    psp_write8(D + gfx_display::display_object::LT_LAYER, 3);
    psp_write32(gfx_bundles::globals::LAYER_TABLE + 12, tk::kBundles);
    psp_write32(kState + play_context::play_state_record::FRAME_ROOT, 0xCAFE);
    // One signed halfword label per column. The last one, for column 8, is negative to show that
    // it is sign-extended on the way to the lookup.
    kit::plant16(TM_COLUMN_ENTRIES, {10, 11, 12, 13, 14, 15, 16, 17, 0xFFF0});
    tk::g_effect[gfx_display::LABELLED_CHILD_POSITION] = [](const rk::Call& c) {
        // The position depends on the label, so the result tells which entry was used: label -16
        // gives 200 - 16 = 184, with the unsigned sum wrapping round.
        psp_write16(c.args[3], 200 + c.args[2]);
        psp_write16(c.args[3] + 2, 50);
        psp_cpu.gpr[PSP_V0] = 1; // found, not a nested object
    };
    // The frame is 53 plus the column's counter, which runs 0, 1, 2 and back to 0.
    const uint32_t frames[] = {53, 54, 55, 53};
    for (uint32_t f : frames) {
        place(D, 2);
        EXPECT_EQ(psp_read16(D + gfx_display::display_object::VALUE), f);
    }
    // Four placements leave the counter at 1, because the third one wrapped it.
    EXPECT_EQ(psp_read8(TM_COLUMN_FRAMES + 2), 1u);
    place(D, 8);
    // Column 8 starts at 53 again, so its counter is separate from that of column 2.
    EXPECT_EQ(psp_read16(D + gfx_display::display_object::VALUE), 53u);
    const auto lookups = rk::calls_to(gfx_display::LABELLED_CHILD_POSITION);
    ASSERT_EQ(lookups.size(), 5u);
    EXPECT_EQ(lookups[4].args[0], tk::kBundles);
    EXPECT_EQ(lookups[4].args[1], 0xCAFEu);
    EXPECT_EQ(lookups[4].args[2], 0xFFFFFFF0u);
    EXPECT_EQ(lookups[4].args[3], D + gfx_display::display_object::PLACE);
    EXPECT_EQ(lookups[4].args[4], 0u);
    EXPECT_EQ((int16_t)psp_read16(D + gfx_display::display_object::PLACE), 200 - 16);
    // The lookup gave 50 and the placement adds 32 to it.
    EXPECT_EQ(psp_read16(D + gfx_display::display_object::PLACE_Y), 82u);
    EXPECT_EQ((int16_t)psp_read16(kOwner + OW_COLUMN_X + 16), 200 - 16);
    EXPECT_EQ(psp_read16(D + gfx_display::display_object::FLAGS), 0x000Fu);
    EXPECT_EQ(psp_read16(D + gfx_display::display_object::DEPTH), 0u);
}

TEST_F(TimedColumnPlacement, PivotFlagsAndAFailedLookup) {
    const uint32_t D = tk::object(0);
    struct Row { int32_t w; int16_t pivot; uint8_t state; uint16_t flags; };
    // The pivots are the sizes divided by 32, rounded towards zero: -33 gives -1 and 31 gives 0.
    // The row with play state 3 also ends with the bits 0x420, which the states 0 and 1 do not
    // get.
    for (const Row row : {Row{-33, -1, 0, 0x000F}, Row{4096, 128, 3, 0x042F}, Row{31, 0, 1, 0x000F}}) {
        kit::fill(D, gfx_display::display_object::SIZE, 0);
        psp_write16(D + gfx_display::display_object::FLAGS, 0xFFFF);
        psp_write16(D + gfx_display::display_object::FLAGS_HIGH, 0x8001); // the flag halfword's neighbour stays
        psp_write16(D + gfx_display::display_object::PLACE, 77);
        psp_write16(D + gfx_display::display_object::PLACE_Y, 10);
        psp_write32(D + gfx_display::display_object::RECT1_W, (uint32_t)row.w);
        psp_write32(D + gfx_display::display_object::RECT1_H, (uint32_t)(2 * row.w));
        psp_write8(kState + TP_PLAY_STATE, row.state);
        using namespace gfx_display::display_object;
        // The guards name the ranges whose planted values have to survive until the call. The
        // later expect_only lists are the bytes the placement may change, so a new write to these
        // records has to be added there.
        kit::Untouched object(D, SIZE, {{FLAGS_HIGH, 2}, {PLACE, 4}, {RECT1_W, 8}, {LT_LAYER, 1}});
        kit::Untouched owner(kOwner, play_timed::timed_object_owner::SIZE, {{OW_STATE, 4}});
        kit::Untouched frames(TM_COLUMN_FRAMES, TM_COLUMNS, {{4, 1}}, 0);
        place(D, 4);
        // The x half of the place is missing from this list because no effect is planted for the
        // lookup here, and the x stays at 77.
        object.expect_only({{VALUE, 2}, {DEPTH, 2}, {FLAGS, 2}, {PIVOT, 4}, {PLACE_Y, 2}});
        owner.expect_only({{OW_COLUMN_X + 8, 2}});
        frames.expect_only({{4, 1}});
        EXPECT_EQ((int16_t)psp_read16(D + gfx_display::display_object::PIVOT), row.pivot);
        // The height is twice the width, so -33 gives -66 / 32 = -2 and 31 gives 62 / 32 = 1.
        EXPECT_EQ((int16_t)psp_read16(D + gfx_display::display_object::PIVOT_Y), (int16_t)((2 * row.w) / 32));
        EXPECT_EQ(psp_read16(D + gfx_display::display_object::FLAGS), row.flags);
        EXPECT_EQ(psp_read16(D + gfx_display::display_object::FLAGS_HIGH), 0x8001u);
        EXPECT_EQ(psp_read16(D + gfx_display::display_object::PLACE_Y), 42u);
        // The owner's column table still takes the object's x after a failed lookup, here the old
        // 77.
        EXPECT_EQ(psp_read16(kOwner + OW_COLUMN_X + 8), 77u);
    }
}

TEST_F(TimedColumnPlacement, AColumnOutsideTheTablesIndexesNothing) {
    const uint32_t D = tk::object(0);
    kit::fill(D, gfx_display::display_object::SIZE, 0);
    // The window starts 16 bytes before the counters and runs past them, so a stray write for
    // column 9 or column -1 would show up in it.
    kit::fill(TM_COLUMN_FRAMES - 16, 48, 0);
    const auto owner = kit::bytes(kOwner, 320);
    const uint32_t before = play_timed_guard_count(TM_GUARD_COLUMN);
    place(D, 9);
    // A column outside the tables is counted once by the guard, and the lookup, the frame counter
    // and the owner's column table are all skipped.
    EXPECT_EQ(play_timed_guard_count(TM_GUARD_COLUMN), before + 1);
    EXPECT_TRUE(rk::calls_to(gfx_display::LABELLED_CHILD_POSITION).empty());
    EXPECT_EQ(kit::bytes(kOwner, 320), owner);
    EXPECT_EQ(kit::bytes(TM_COLUMN_FRAMES - 16, 48), std::vector<uint8_t>(48, 0));
    // The rest of the placement still runs: the y goes from 0 to 32.
    EXPECT_EQ(psp_read16(D + gfx_display::display_object::PLACE_Y), 32u);
    place(D, 0xFFFF); // -1
    EXPECT_EQ(kit::bytes(TM_COLUMN_FRAMES - 16, 48), std::vector<uint8_t>(48, 0));
}

// The planted numbers keep the sums short: the landing line is at 200, the fall takes 2000, and
// speed row r holds 1 + r / 2. A note at speed 1 travels 400, so it starts at 200 - 400 = -200.
class TimedMotionSetup : public tk::TimedTest {
protected:
    uint32_t T = 0, D = 0;
    void SetUp() override {
        tk::TimedTest::SetUp();
        psp_write32(kContext + play_context::play_context::STATE_LINE_ON, 1);
        psp_write16(kContext + play_context::play_context::STATE_SCALED_FIELD, 201); // Y = 200
        for (uint32_t row = 0; row < 12; ++row) psp_write_f32(TM_SPEEDS + 16 * row, 1.0f + 0.5f * (float)row);
        psp_write_f32(TM_SPEEDS, 1.0f);
        // Two halfwords per row, the first being the hide bound: 0 for row 0, -256 for row 1, 3
        // for row 2 and 0x7000 for row 3.
        kit::plant16(play_scene::globals::FADE_ZONES, {0, 0, 0xFF00, 0, 3, 0, 0x7000, 0});
        tk::g_v0[play_draw::BACK_SPAN] = 2000;
        T = tk::plant_note(0, 0);
        D = tk::object(0);
        psp_write_f32(D + gfx_display::display_object::SCALE, 1.25f);
        psp_write_f32(D + gfx_display::display_object::SCALE_Y, 0.75f);
    }
    void setup(uint32_t now, uint32_t due, uint32_t kind = 0, uint32_t slot = 0, uint32_t lane = 1, uint32_t column = 2) {
        // The guest takes slot and kind last. The helper puts kind before slot so that tests of a
        // kind can leave the slot at 0.
        rk::call(TM_MOTION_SETUP, {kOwner, T, lane, column, now, due, slot, kind});
    }
};

TEST_F(TimedMotionSetup, TheWorkedPositions) {
    {
        using namespace gfx_display::display_object;
        kit::Untouched note(T, play_scene::play_element::SIZE, {{play_scene::play_element::OBJECT, 4}});
        kit::Untouched object(D, SIZE, {{SCALE, 8}});
        // This first run is for the byte ranges and the second one below is for the values.
        setup(7967, 10000);
        // Slot 0 leaves the flag word; the sizes at +64 and +66 belong to the size save.
        note.expect_only({{TO_DUE, 8}, {TO_DISTANCE, 24}, {TO_START, 2}, {TO_ZONE, 1}, {TO_LANE, 2}});
        object.expect_only({{ALPHA, 1}, {FLAGS, 2}, {PLACE_Y, 2}});
        // The guards covered both records, so the note and its scales are planted again. The log
        // is cleared because the checks below expect a single fall time query.
        tk::plant_note(0, 0);
        psp_write_f32(D + SCALE, 1.25f);
        psp_write_f32(D + SCALE_Y, 0.75f);
        rk::g_log.clear();
    }
    setup(7967, 10000);
    EXPECT_EQ((int16_t)psp_read16(T + TO_START), -200);
    EXPECT_EQ((int16_t)psp_read16(D + gfx_display::display_object::PLACE_Y), -200);
    // The set-up looks 33 ahead: 7967 + 33 = 8000 is exactly the appear time, 10000 - 2000, so the
    // distance is 0.
    EXPECT_EQ(psp_read_f32(T + TO_DISTANCE), 0.0f);
    EXPECT_EQ(
        psp_read16(D + gfx_display::display_object::FLAGS) & gfx_display::display_object::FLAGS_NOT_STEPPED_OR_DRAWN,
        0x420u);
    EXPECT_EQ(psp_read32(T + TO_DUE), 10000u);
    EXPECT_EQ(psp_read32(T + TO_APPEAR), 8000u);
    EXPECT_EQ(psp_read8(T + TO_LANE), 1u);
    EXPECT_EQ(psp_read8(T + TO_COLUMN), 2u);
    EXPECT_EQ(psp_read_f32(T + TO_SPEED), 1.0f);
    EXPECT_EQ(psp_read_f32(T + TO_MULT), 1.0f);
    EXPECT_EQ(psp_read_f32(T + TO_CATCHUP), 0.0f);
    EXPECT_EQ(psp_read_f32(T + TO_XSCALE), 1.25f);
    EXPECT_EQ(psp_read_f32(T + TO_YSCALE), 0.75f);
    const auto fall = rk::calls_to(play_draw::BACK_SPAN);
    ASSERT_EQ(fall.size(), 1u);
    EXPECT_EQ(fall[0].args[0], tk::kTimeline);
    EXPECT_EQ(fall[0].args[1], 10000u);
    EXPECT_EQ(tk::order({play_draw::FLAGS_TEST}), (std::vector<uint32_t>{play_draw::BACK_SPAN, play_scene::SIZE_SAVE}));
    EXPECT_EQ(rk::calls_to(play_scene::SIZE_SAVE)[0].args[1], T);

    setup(8967, 10000);
    EXPECT_EQ((int16_t)psp_read16(D + gfx_display::display_object::PLACE_Y), 0);
    // The time left is 10000 - 9000 = 1000, so 400 * 1000 / 2000 = 200 is still to go and the
    // distance is 400 - 200. The y is the start plus the distance, -200 + 200 = 0.
    EXPECT_EQ(psp_read_f32(T + TO_DISTANCE), 200.0f);
    setup(10000 - 33, 10000);
    EXPECT_EQ((int16_t)psp_read16(D + gfx_display::display_object::PLACE_Y), 200);
    EXPECT_EQ(psp_read_f32(T + TO_DISTANCE), 400.0f);
    // A fall time of 0 divides as the guest does: -1 for a dividend of 0 or more.
    tk::g_v0[play_draw::BACK_SPAN] = 0;
    setup(7967, 10000);
    // The part still to go becomes -1, and 400 - (-1) = 401.
    EXPECT_EQ(psp_read_f32(T + TO_DISTANCE), 401.0f);
}

TEST_F(TimedMotionSetup, SpeedRowsByKindAndSetting) {
    struct Row { uint32_t kind; int16_t setting; uint32_t row; };
    // Kind 1 takes the setting as its row, with 12 taken off from 12 upwards, so 13 gives row 1.
    // Kind 2 takes the row below its setting but never less than row 1: 0 and 2 give 1, and 5
    // gives 4.
    const Row rows[] = {
        {1, 0, 0}, {1, 13, 1}, {1, 12, 0}, {2, 0, 1}, {2, 1, 1}, {2, 2, 1}, {2, 3, 2}, {2, 5, 4}, {0, 7, 7},
    };
    for (const Row& row : rows) {
        psp_write16(kConfig + play_context::play_config_record::BAND_SPEED, (uint16_t)row.setting);
        setup(7967, 10000, row.kind);
        EXPECT_EQ(psp_read_f32(T + TO_SPEED), psp_read_f32(TM_SPEEDS + 16 * row.row)) << row.kind << " " << row.setting;
    }
    psp_write_f32(TM_SPEEDS + 16 * 5, 1.5f);
    psp_write16(kConfig + play_context::play_config_record::BAND_SPEED, 5);
    setup(7967, 10000, 1);
    EXPECT_EQ((int16_t)psp_read16(T + TO_START), 200 - 600);
    // The travel is cut to a whole number before it is taken from the line: 400 * 0.003 = 1.2
    // becomes 1, which gives 199.
    psp_write_f32(TM_SPEEDS + 16 * 5, 0.003f);
    setup(7967, 10000, 1);
    EXPECT_EQ((int16_t)psp_read16(T + TO_START), 199);
    // The random factor for notes under word 0 bit 0x20000000: the setting is the row.
    psp_write32(kState + TP_FLAGS0, 0x20000000);
    tk::g_f0[play_aux::RANDOM_SPEED_FACTOR] = 2.5f;
    psp_write16(kConfig + play_context::play_config_record::BAND_SPEED, 14);
    rk::g_log.clear();
    setup(7967, 10000, 0);
    const auto random = rk::calls_to(play_aux::RANDOM_SPEED_FACTOR);
    ASSERT_EQ(random.size(), 1u);
    EXPECT_EQ(random[0].args[0], tk::kAux);
    // The setting goes to the random routine as it is, without taking off 12.
    EXPECT_EQ(random[0].args[1], 14u);
    EXPECT_EQ(psp_read_f32(T + TO_SPEED), 2.5f);
    // Kind 1 keeps to the table under the same flag: 14 - 12 is row 2.
    setup(7967, 10000, 1);
    EXPECT_EQ(psp_read_f32(T + TO_SPEED), psp_read_f32(TM_SPEEDS + 16 * 2));
}

// In play state 3 the speed and the appearance come from the entries of the note's slot, and the
// landing line is at 400 instead of 200.
TEST_F(TimedMotionSetup, TheTwoSlotPlayUsesTheSlotsSettings) {
    psp_write8(kState + TP_PLAY_STATE, 3);
    psp_write16(kConfig + play_context::play_config_record::SLOT_SPEED + 2, 15);
    psp_write8(kConfig + play_context::play_config_record::SLOT_APPEARANCE + 1, 1);
    psp_write32(kState + TP_FLAGS1, 0x60);
    kit::Untouched note(T, play_scene::play_element::SIZE, {{play_scene::play_element::OBJECT, 4}});
    setup(7967, 10000, 0, 1);
    // Slot 1 also writes the flag word, so the range at TO_DUE is 12 bytes here and 8 for slot 0.
    note.expect_only({{TO_DUE, 12}, {TO_DISTANCE, 24}, {TO_START, 2}, {TO_ZONE, 1}, {TO_LANE, 2}});
    EXPECT_EQ(psp_read_f32(T + TO_SPEED), psp_read_f32(TM_SPEEDS + 16 * 3));
    const int32_t fall = (int32_t)(400.0f * psp_read_f32(TM_SPEEDS + 16 * 3));
    // Setting 15 gives row 3 with speed 2.5, so the travel is 1000 and the start is 400 - 1000 =
    // -600.
    EXPECT_EQ((int16_t)psp_read16(T + TO_START), 400 - fall);
    EXPECT_EQ(psp_read32(T + TO_FLAGS) & 0x2u, 0x2u);
    EXPECT_EQ(psp_read8(T + TO_ZONE), 1u); // the slot's option; word 1 is not read
    // Visible by its distance (0 above the bound -256), though its y (-600) is not.
    EXPECT_EQ((int16_t)psp_read16(D + gfx_display::display_object::PLACE_Y), 400 - fall);
    EXPECT_EQ(psp_read8(D + gfx_display::display_object::ALPHA), 0xFFu);
}

TEST_F(TimedMotionSetup, FadeZoneRowsAndFirstVisibility) {
    struct Row { uint8_t m; uint32_t flags1; uint8_t kind; uint32_t range; uint32_t next; uint32_t row; int draws; };
    // Flags 0x20, 0x40 and 0x80 add the bits 2, 1 and 3 to the option, so 2 with 0x40 gives row 3,
    // but kind 1 ignores 0x20. Flag 0x100 draws at random: option 0 takes a row from the range 0
    // to 3, option 1 or 2 gains its other bit when the draw is odd (2 with 5 gives 3, with 4 stays
    // 2), and option 3 needs no draw.
    const Row rows[] = {
        {0, 0, 0, 0, 0, 0, 0},      {1, 0, 0, 0, 0, 1, 0},      {2, 0, 0, 0, 0, 2, 0},
        {3, 0, 0, 0, 0, 3, 0},      {0, 0x20, 0, 0, 0, 2, 0},   {0, 0x40, 0, 0, 0, 1, 0},
        {0, 0x80, 0, 0, 0, 3, 0},   {2, 0x40, 0, 0, 0, 3, 0},   {0, 0x20, 1, 0, 0, 0, 0},
        {0, 0x100, 0, 2, 0, 2, 1},  {2, 0x100, 0, 0, 5, 3, 1},  {2, 0x100, 0, 0, 4, 2, 1},
        {1, 0x100, 0, 0, 7, 3, 1},  {3, 0x100, 0, 0, 0, 3, 0},  {5, 0, 0, 0, 0, 5, 0},
    };
    for (const Row& row : rows) {
        rk::g_log.clear();
        psp_write8(kConfig + play_context::play_config_record::APPEARANCE, row.m);
        psp_write32(kState + TP_FLAGS1, row.flags1);
        tk::g_v0[sys::RANDOM_RANGE] = row.range;
        tk::g_v0[sys::RANDOM_NEXT] = row.next;
        setup(7967, 10000, row.kind);
        EXPECT_EQ(psp_read8(T + TO_ZONE), row.row) << (int)row.m << " " << std::hex << row.flags1;
        const size_t draws = rk::calls_to(sys::RANDOM_RANGE).size() + rk::calls_to(sys::RANDOM_NEXT).size();
        EXPECT_EQ(draws, (size_t)row.draws) << (int)row.m << " " << std::hex << row.flags1;
        for (const rk::Call& c : rk::g_log) {
            if (c.addr == sys::RANDOM_RANGE) {
                EXPECT_EQ(c.args[0], sys::globals::RANDOM);
                EXPECT_EQ(c.args[1], 0u);
                EXPECT_EQ(c.args[2], 3u);
            }
        }
    }
    // Visible once the y passes the hide bound of the row; the other flag bits stay.
    struct Vis { uint32_t now; uint8_t m; bool hidden; };
    // At 9000 the time left is 967, and 400 * 967 / 2000 is cut to 193, so the distance is 207 and
    // the y is 7. That passes the bound 3, while a y of 0 does not.
    for (const Vis v : {Vis{8967, 2, true}, Vis{9000, 2, false}, Vis{8967, 1, false}}) {
        psp_write8(kConfig + play_context::play_config_record::APPEARANCE, v.m);
        psp_write32(kState + TP_FLAGS1, 0);
        psp_write16(D + gfx_display::display_object::FLAGS, 0x8001);
        psp_write8(D + gfx_display::display_object::ALPHA, 0x55);
        setup(v.now, 10000); // y 0 at 8967, 7 at 9000; bound 3 for row 2, -256 for row 1
        // Hiding adds 0x420 to the planted 0x8001, and showing leaves these other bits alone.
        EXPECT_EQ(psp_read16(D + gfx_display::display_object::FLAGS), v.hidden ? 0x8421u : 0x8001u) << v.now;
        EXPECT_EQ(psp_read8(D + gfx_display::display_object::ALPHA), v.hidden ? 0u : 0xFFu) << v.now;
    }
}

} // namespace
