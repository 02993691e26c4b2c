// The spawn of one timed object: its look row, display object, lane shift,
// placement and the play-flag modifiers of its size and accents.
#include "timed_kit.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/inline/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/system/exports.h"

#include <deque>

namespace {

using tk::kConfig;
using tk::kContext;
using tk::kOwner;
using tk::kState;

// Spawns one timed object at a time through the guest routine and checks the element it returns,
// its display object and the order of the calls. The pool, the look functions, the column
// placement and the motion set-up are replaced by fakes, so a test sees just what the spawn itself
// decides and passes on. The fake look functions sit at made-up addresses spaced by row, from
// which the log tells which look row was chosen. All spawns of a test share one element and one
// object, and the pool's fake clears the element each time, whereas scales and planted flags have
// to be put back by the test.
constexpr uint32_t kLookFns = 0x02F00000;
uint32_t look_fn(uint32_t row) { return kLookFns + 0x10 * row; }

class TimedSpawn : public tk::TimedTest {
protected:
    std::deque<uint32_t> draws;
    uint32_t e = tk::element(0), D = tk::object(1);
    void SetUp() override {
        tk::TimedTest::SetUp();
        // Acts as the pool's take: a cleared element with its first byte marked in use. Without
        // the clearing, flags of an earlier spawn would leak into the next check.
        tk::g_effect[play_scene::POOL_TAKE_ELEMENT] = [this](const rk::Call&) {
            kit::fill(e, play_scene::play_element::SIZE, 0);
            psp_write8(e, 1);
            psp_cpu.gpr[PSP_V0] = e;
        };
        kit::fill(D, gfx_display::display_object::SIZE, 0);
        psp_write_f32(D + gfx_display::display_object::SCALE, 1.0f);
        psp_write_f32(D + gfx_display::display_object::SCALE_Y, 1.0f);
        psp_write8(D + gfx_display::display_object::LT_LAYER, 5);
        // The object's layer is 5 and the table holds words, hence offset 20.
        psp_write32(gfx_bundles::globals::LAYER_TABLE + 20, tk::kBundles);
        // Rows of 12 bytes: key, look function, flags. Rows 0 to 7 get the keys 100 to 107, apart
        // from row 5 below, and the later rows get key 0.
        for (uint32_t r = 0; r < 19; ++r) {
            kit::plant32(TM_LOOKS + 12 * r, {r < 8 ? 100 + r : 0, look_fn(r), 0});
            tk::g_v0[look_fn(r)] = D;
            tk::fake(look_fn(r));
        }
        psp_write32(TM_LOOKS + 12 * 5, 0); // row 5 carries key 0
        // The row search of the shared helpers: rows 0 .. n-2 by key, else the last.
        tk::g_effect[inlined::INDEX_BY_KEY] = [](const rk::Call& c) {
            // The third argument is the size of the searched part in bytes, so 108 means 9 rows,
            // and a key that matches none of rows 0 to 7 ends at row 8.
            const int32_t n = (int32_t)c.args[2] / 12;
            uint32_t i = 0;
            while ((int32_t)i < n - 1 && psp_read32(c.args[0] + 12 * i) != c.args[1]) ++i;
            psp_cpu.gpr[PSP_V0] = (int32_t)i < n - 1 ? i : (uint32_t)(n - 1);
        };
        tk::fake(TM_PLACE_COLUMN);
        tk::fake(TM_MOTION_SETUP);
        tk::g_effect[TM_PLACE_COLUMN] = [](const rk::Call& c) {
            // Placement and label lookup give different x values, 123 and 321, so a test can tell
            // which one ended up in the element.
            psp_write16(c.args[1] + gfx_display::display_object::PLACE, 123);
        };
        tk::g_effect[gfx_display::LABELLED_CHILD_POSITION] = [](const rk::Call& c) {
            kit::plant16(c.args[3], {321, 77});
            psp_cpu.gpr[PSP_V0] = 1; // found, not a nested object
        };
        tk::g_effect[sys::RANDOM_RANGE] = [this](const rk::Call&) {
            // Draws come from the queue in order, and 0 is returned once it is empty.
            psp_cpu.gpr[PSP_V0] = draws.empty() ? 0 : draws.front();
            if (!draws.empty()) draws.pop_front();
        };
    }
    uint32_t spawn(uint32_t kind, uint32_t lane = 1, uint32_t column = 4, uint32_t slot = 0) {
        return rk::call(TM_SPAWN, {kOwner, kind, lane, column, 7000, 9000, slot});
    }
    // Turns the address of the first look function in the log back into its row, or gives 99 when
    // none was called.
    uint32_t look_called() {
        for (const rk::Call& c : rk::g_log)
            if (c.addr >= kLookFns && c.addr < kLookFns + 0x200) return (c.addr - kLookFns) / 0x10;
        return 99;
    }
};

TEST_F(TimedSpawn, AnEmptyPoolGivesNothing) {
    tk::g_effect.erase(play_scene::POOL_TAKE_ELEMENT);
    psp_write8(TM_VARIANT_INDEX, 2);
    for (uint32_t kind : {0u, 1u, 2u}) {
        rk::g_log.clear();
        EXPECT_EQ(spawn(kind), 0u);
        EXPECT_EQ(tk::order(), std::vector<uint32_t>{play_scene::POOL_TAKE_ELEMENT});
        EXPECT_EQ(rk::g_log[0].args[0], tk::kPool);
    }
    // The pool is asked before a variant is chosen, so a failed spawn of kind 1 must not move the
    // index.
    EXPECT_EQ(psp_read8(TM_VARIANT_INDEX), 2u);
}

TEST_F(TimedSpawn, TheLookRowByKindKeyAndFlags) {
    struct Row { uint8_t state; uint32_t kind; uint32_t key; uint32_t flags; uint32_t row; };
    // Key 999 is not in the table and falls to row 8. The flags count for kind 0 when the key is
    // 0: there 0x800000 wins over 0x100000 and 0x80000 (row 11), and 0x80000 wins over 0x400000
    // (row 12). With key 102 the flag 0x80000 leaves kind 0 at row 2, while kind 2 goes to row 10.
    const Row rows[] = {
        {0, 0, 102, 0, 2},        {0, 0, 999, 0, 8},        {0, 0, 0, 0, 5},
        {0, 0, 0, 0x480000, 12},  {0, 0, 0, 0x900000, 11},  {0, 0, 0, 0x880000, 11},  {0, 0, 0, 0x100000, 13},
        {0, 0, 0, 0x200000, 14},  {0, 0, 0, 0x400000, 15},  {0, 2, 102, 0x80000, 10},
        {0, 0, 102, 0x80000, 2},
    };
    for (const Row& row : rows) {
        rk::g_log.clear();
        psp_write8(kState + TP_PLAY_STATE, row.state);
        psp_write32(kState + play_context::play_state_record::FLAG_RECORD, row.key);
        psp_write32(kState + TP_FLAGS0, row.flags);
        // The flag byte is set on the expected row alone and cleared after the spawn, so bit 0x4
        // in the element shows that this row's flags were read.
        psp_write8(TM_LOOKS + 12 * row.row + 8, 0x2);
        EXPECT_EQ(spawn(row.kind), e);
        psp_write8(TM_LOOKS + 12 * row.row + 8, 0);
        EXPECT_EQ(look_called(), row.row) << row.key << " " << std::hex << row.flags;
        EXPECT_EQ(psp_read8(e + TO_KIND), row.kind);
        EXPECT_EQ(psp_read16(e + TO_LOOK), row.key & 0xFFFF);
        // The target columns are left unplanted, so lane 1 is sent to column 0 and its x comes
        // from the lookup.
        const bool shift = (row.flags & 0x800000) != 0; // the lane shift of lane 1: column 0
        EXPECT_EQ(psp_read8(e + TO_TARGET), shift ? 0u : 4u);
        EXPECT_EQ(psp_read32(e + TO_FLAGS) & 0x4u, 0x4u) << row.row; // the row's look flags
        EXPECT_EQ(psp_read32(e + play_scene::play_element::OBJECT), D);
        EXPECT_EQ(psp_read32(e + play_scene::play_element::UPDATE), play_scene::SORTED_INSERT_ROUTINE);
        EXPECT_EQ(psp_read16(e + TO_X), shift ? 321u : 123u);
    }
    rk::g_log.clear();
    psp_write32(kState + TP_FLAGS0, 0);
    psp_write32(kState + play_context::play_state_record::FLAG_RECORD, 101);
    spawn(0, 3, 7);
    EXPECT_EQ(tk::order({play_draw::FLAGS_TEST}),
              (std::vector<uint32_t>{play_scene::POOL_TAKE_ELEMENT, inlined::INDEX_BY_KEY, look_fn(1), TM_PLACE_COLUMN, TM_MOTION_SETUP}));
    const rk::Call search = rk::calls_to(inlined::INDEX_BY_KEY)[0];
    EXPECT_EQ(search.args[0], 0xF3EF8u); // the looks table
    EXPECT_EQ(search.args[2], 108u);
    const rk::Call fn = rk::calls_to(look_fn(1))[0];
    EXPECT_EQ(fn.args[0], 0u);
    EXPECT_EQ(fn.args[1], 7u);
    const rk::Call place = rk::calls_to(TM_PLACE_COLUMN)[0];
    EXPECT_EQ(place.args[0], kOwner);
    EXPECT_EQ(place.args[1], D);
    EXPECT_EQ(place.args[2], 7u);
    const rk::Call motion = rk::calls_to(TM_MOTION_SETUP)[0];
    // Owner, element, lane, column, the two times, slot and kind, in the order the motion set-up
    // takes them.
    const std::array<uint32_t, 8> want = {kOwner, e, 3, 7, 7000, 9000, 0, 0};
    EXPECT_EQ(motion.args, want);
}

TEST_F(TimedSpawn, AnOrdinaryNoteWritesOnlyItsFieldsOfTheElementAndTheObject) {
    // The pool's take marks the element in use; its other bytes keep the guard's pattern.
    tk::g_effect[play_scene::POOL_TAKE_ELEMENT] = [this](const rk::Call&) {
        psp_write8(e, 1);
        psp_cpu.gpr[PSP_V0] = e;
    };
    psp_write32(kState + play_context::play_state_record::FLAG_RECORD, 101);
    using namespace gfx_display::display_object;
    const kit::Untouched element(e, play_scene::play_element::SIZE);
    const kit::Untouched object(D, SIZE, {{SCALE, 8}, {LT_LAYER, 1}});
    EXPECT_EQ(spawn(0), e);
    // The fields of the motion set-up are absent from this list because that routine is a fake
    // here. The eight bytes from OBJECT are the object and the update routine after it.
    element.expect_only({{play_scene::play_element::IN_USE, 1}, {play_scene::play_element::OBJECT, 8},
                         {TO_FLAGS, 4}, {TO_SHIFT_X, 4}, {TO_LOOK, 2}, {TO_VARIANT, 2}, {TO_TARGET, 3}});
    object.expect_only({{PLACE, 2}}); // the column placement's x, from its fake
    EXPECT_EQ(psp_read16(e + TO_LOOK), 101u);
}

TEST_F(TimedSpawn, KeyFortySixMarksEveryKindButOne) {
    psp_write32(kState + play_context::play_state_record::FLAG_RECORD, 46);
    for (uint32_t kind : {0u, 2u, 1u}) {
        // Kind 1 needs a variant count and an object from the layer table, so both are planted
        // although the other kinds do not use the count.
        psp_write32(kContext + play_context::play_context::TAIL_LINK_WORD_A, 4);
        tk::g_v0[gfx_bundles::LAYER_TABLE_MOVE] = D;
        spawn(kind);
        EXPECT_EQ(psp_read32(e + TO_FLAGS) & 0x4000u, kind == 1 ? 0u : 0x4000u) << kind;
    }
}

TEST_F(TimedSpawn, ALaneShiftTakesTheTargetColumnsX) {
    psp_write32(kState + TP_FLAGS0, 0x800000);
    // One word per lane: lane 2 is sent to column 6, whose label is the halfword at offset 12 of
    // the column entries.
    psp_write32(kState + play_context::play_state_record::TARGET_COLUMNS + 4 * 2, 6);
    psp_write32(kState + play_context::play_state_record::FRAME_ROOT, 0xABCD);
    kit::plant16(TM_COLUMN_ENTRIES + 12, {0xFFFE});
    spawn(0, 2, 4);
    EXPECT_EQ(psp_read8(e + TO_TARGET), 6u);
    // The object is placed in its own column 4 first, and that x is kept as the shift's start,
    // while TO_X takes the x of the target column.
    EXPECT_EQ(psp_read16(e + TO_SHIFT_X), 123u);
    EXPECT_EQ(psp_read16(e + TO_X), 321u);
    EXPECT_EQ(psp_read32(e + TO_FLAGS) & 0x100u, 0x100u);
    const auto lookup = rk::calls_to(gfx_display::LABELLED_CHILD_POSITION);
    ASSERT_EQ(lookup.size(), 1u);
    EXPECT_EQ(lookup[0].args[0], tk::kBundles);
    EXPECT_EQ(lookup[0].args[1], 0xABCDu);
    EXPECT_EQ(lookup[0].args[2], 0xFFFFFFFEu);
    EXPECT_EQ(lookup[0].args[4], 0u);
    psp_write32(kState + TP_FLAGS0, 0);
    spawn(0, 2, 4);
    // Without the flag there is no second lookup, the shift x stays 0 and the placed x is the
    // final one.
    EXPECT_EQ(psp_read16(e + TO_SHIFT_X), 0u);
    EXPECT_EQ(psp_read16(e + TO_X), 123u);
    EXPECT_EQ(psp_read32(e + TO_FLAGS) & 0x100u, 0u);
}

// In play state 3 the type of the slot chooses how the object is made: type 2 goes through the
// layer table and type 1 through the lane effect, and neither calls a look function.
TEST_F(TimedSpawn, TwoSlotPlayObjectsBySlotType) {
    psp_write8(kState + TP_PLAY_STATE, 3);
    psp_write32(kConfig + TR_STYLE, 2);
    psp_write8(kConfig + play_context::play_config_record::SLOT_TYPE + 1, 2);
    psp_write8(kConfig + play_context::play_config_record::SLOT_TYPE, 1);
    // A row is nine halfwords, one for each column, so this is row 2, column 4. The value has its
    // top bit set to show the sign extension to 0xFFFF8001.
    kit::plant16(TM_SLOT_ELEMENTS + 18 * 2 + 2 * 4, {0x8001});
    psp_write8(TM_LOOKS + 12 * 18 + 8, 0x2);
    tk::g_v0[gfx_bundles::LAYER_TABLE_MOVE] = D;
    spawn(2, 1, 4, 1);
    const auto place = rk::calls_to(gfx_bundles::LAYER_TABLE_MOVE);
    ASSERT_EQ(place.size(), 1u);
    const std::array<uint32_t, 8> want = {
        gfx_bundles::globals::LAYER_TABLE, 0, 19, 0xFFFF8001, 0x47, 0, 0, place[0].args[7]};
    EXPECT_EQ(place[0].args, want);
    EXPECT_FLOAT_EQ(psp_read_f32(D + gfx_display::display_object::SCALE), 0.9f);
    // Bit 0 of the high halfword is bit 16 of the whole flag word.
    EXPECT_EQ(psp_read16(D + gfx_display::display_object::FLAGS_HIGH) & 1, 1u);
    EXPECT_EQ(psp_read8(e + TO_KIND), 0u); // the kind does not choose here
    EXPECT_EQ(psp_read32(e + TO_FLAGS) & 0x4u, 0x4u);
    tk::g_v0[play_scene::SPAWN_LANE_EFFECT] = D;
    rk::g_log.clear();
    spawn(0, 1, 4, 0);
    const auto made = rk::calls_to(play_scene::SPAWN_LANE_EFFECT);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].args[0], 0u);
    EXPECT_EQ(made[0].args[1], 4u);
    EXPECT_EQ(made[0].args[2], 1u);
    EXPECT_EQ(look_called(), 99u);
}

TEST_F(TimedSpawn, KindOneVariantsSkipTheExcludedOne) {
    struct Row { uint32_t count, excluded; uint8_t index; uint8_t used, after; };
    // Index 1 is excluded, so 2 is used and 3 is stored. An index at or past the count starts
    // again at 0, as 3 of 3 does. With a single variant that is itself excluded, 0 is used all the
    // same, and an excluded number outside the count changes nothing.
    const Row rows[] = {{3, 1, 1, 2, 3}, {3, 1, 3, 0, 1}, {1, 0, 0, 0, 1}, {3, 7, 0, 0, 1}, {2, 5, 9, 0, 1}};
    psp_write8(kState + TP_PLAY_STATE, 1);
    for (const Row& row : rows) {
        rk::g_log.clear();
        psp_write32(kContext + play_context::play_context::TAIL_LINK_WORD_A, row.count);
        psp_write32(kContext + play_context::play_context::TAIL_LINK_WORD_B, row.excluded);
        psp_write8(TM_VARIANT_INDEX, row.index);
        // Planted for the expected variant alone and cleared at the end of the pass, so reading
        // another variant's byte would give 0. The byte is 3, and the expected start and end are 3
        // * 128 = 384.
        psp_write8(kState + play_context::play_state_record::VARIANT_BYTES + row.used, 3);
        kit::plant16(TM_VARIANT_ELEMENTS + 18 * row.used + 2 * 4, {(uint16_t)(0x700 + row.used)});
        // The object is shared by all rows, so its scale goes back to 1 before each spawn.
        psp_write_f32(D + gfx_display::display_object::SCALE, 1.0f);
        tk::g_v0[gfx_bundles::LAYER_TABLE_MOVE] = D;
        EXPECT_EQ(spawn(1), e);
        EXPECT_EQ(psp_read8(e + TO_VARIANT), row.used) << row.count << " " << (int)row.index;
        EXPECT_EQ(psp_read8(TM_VARIANT_INDEX), row.after);
        const auto place = rk::calls_to(gfx_bundles::LAYER_TABLE_MOVE);
        ASSERT_EQ(place.size(), 1u);
        EXPECT_EQ(place[0].args[2], 17u);
        EXPECT_EQ(place[0].args[3], 0x700u + row.used);
        EXPECT_EQ(place[0].args[4], 0x46u);
        EXPECT_FLOAT_EQ(psp_read_f32(D + gfx_display::display_object::SCALE), 1.25f);
        EXPECT_EQ(psp_read32(D + gfx_display::display_object::START), 384u);
        EXPECT_EQ(psp_read32(D + gfx_display::display_object::END), 384u);
        EXPECT_EQ(psp_read8(e + TO_KIND), 1u);
        EXPECT_EQ(psp_read16(e + TO_X), 123u);
        EXPECT_TRUE(rk::calls_to(play_draw::FLAGS_TEST).empty());
        ASSERT_EQ(rk::calls_to(TM_MOTION_SETUP).size(), 1u);
        EXPECT_EQ(rk::calls_to(TM_MOTION_SETUP)[0].args[7], 1u);
        psp_write8(kState + play_context::play_state_record::VARIANT_BYTES + row.used, 0);
    }
}

TEST_F(TimedSpawn, WithoutADisplayObjectTheElementComesBackUnlinked) {
    // Row 2 now returns no object. The caller still gets the element, with target column and look
    // filled in, but without an update routine and without a placement.
    tk::g_v0[look_fn(2)] = 0;
    psp_write32(kState + play_context::play_state_record::FLAG_RECORD, 102);
    EXPECT_EQ(spawn(0, 1, 6), e);
    EXPECT_EQ(psp_read32(e + play_scene::play_element::OBJECT), 0u);
    EXPECT_EQ(psp_read32(e + play_scene::play_element::UPDATE), 0u);
    EXPECT_EQ(psp_read8(e + TO_TARGET), 6u);
    EXPECT_EQ(psp_read16(e + TO_LOOK), 102u);
    EXPECT_TRUE(rk::calls_to(TM_PLACE_COLUMN).empty());
    psp_write8(TM_VARIANT_INDEX, 0);
    psp_write32(kContext + play_context::play_context::TAIL_LINK_WORD_A, 3);
    psp_write32(kContext + play_context::play_context::TAIL_LINK_WORD_B, 9);
    EXPECT_EQ(spawn(1), e);
    EXPECT_EQ(psp_read32(e + play_scene::play_element::UPDATE), 0u);
    // The index moves on although no object was made, unlike the case of an empty pool. The kind
    // is not yet written at that point and stays 0.
    EXPECT_EQ(psp_read8(TM_VARIANT_INDEX), 1u);
    EXPECT_EQ(psp_read8(e + TO_KIND), 0u);
}

TEST_F(TimedSpawn, AColumnOutsideZeroToEightSpawnsNothing) {
    const uint32_t before = play_timed_guard_count(TM_GUARD_COLUMN);
    EXPECT_EQ(spawn(0, 1, 9), 0u);
    EXPECT_EQ(spawn(1, 1, 0xFFFFFFFF), 0u);
    // The column is checked before the pool is asked, so a refused spawn takes no element. Both
    // refusals are counted, the second for column -1.
    EXPECT_TRUE(rk::g_log.empty());
    EXPECT_EQ(play_timed_guard_count(TM_GUARD_COLUMN), before + 2);
    EXPECT_EQ(spawn(0, 1, 8), e);
    EXPECT_EQ(psp_read8(e + TO_TARGET), 8u);
}

TEST_F(TimedSpawn, SizeModifiersBeforeTheMotionSetUp) {
    struct Row { uint32_t flags; std::vector<uint32_t> drawn; uint32_t bits; float x, y; };
    // The factors multiply: 0x20 and 0x2000 together give 0.65 * 0.5 across and 0.8 * 0.5 down.
    // Flag 0x200 draws two percentages, the x first, so 50 and 200 give 0.5 and 2.0.
    const Row rows[] = {
        {0, {}, 0, 1.0f, 1.0f},
        {0x20, {}, 0x400, 0.65f, 0.8f},
        {0x40, {}, 0x800, 1.8f, 1.8f},
        {0x2000, {}, 0x1000, 0.5f, 0.5f},
        {0x2020, {}, 0x1400, 0.65f * 0.5f, 0.8f * 0.5f},
        {0x200, {50, 200}, 0x2000, 0.5f, 2.0f},
    };
    psp_write32(kState + play_context::play_state_record::FLAG_RECORD, 100);
    for (const Row& row : rows) {
        rk::g_log.clear();
        psp_write32(kState + TP_FLAGS0, row.flags);
        psp_write_f32(D + gfx_display::display_object::SCALE, 1.0f);
        psp_write_f32(D + gfx_display::display_object::SCALE_Y, 1.0f);
        draws.assign(row.drawn.begin(), row.drawn.end());
        // The scales the set-up sees are the modified ones.
        float seen = 0.0f;
        // The motion set-up copies the object's scales into the note, so they have to be final
        // before it runs. The effect is planted anew on each pass because it refers to a variable
        // of the loop body.
        tk::g_effect[TM_MOTION_SETUP] = [&](const rk::Call&) {
            seen = psp_read_f32(D + gfx_display::display_object::SCALE);
        };
        spawn(0);
        EXPECT_EQ(psp_read32(e + TO_FLAGS), row.bits) << std::hex << row.flags;
        EXPECT_FLOAT_EQ(psp_read_f32(D + gfx_display::display_object::SCALE), row.x) << std::hex << row.flags;
        EXPECT_FLOAT_EQ(psp_read_f32(D + gfx_display::display_object::SCALE_Y), row.y) << std::hex << row.flags;
        EXPECT_FLOAT_EQ(seen, row.x);
        EXPECT_EQ(rk::calls_to(sys::RANDOM_RANGE).size(), row.drawn.size());
        if (!row.drawn.empty()) {
            // The drawn percentages are also kept in the element, one byte each.
            EXPECT_EQ(psp_read8(e + TO_XPCT), 50u);
            EXPECT_EQ(psp_read8(e + TO_YPCT), 200u);
            const rk::Call c = rk::calls_to(sys::RANDOM_RANGE)[0];
            EXPECT_EQ(c.args[0], sys::globals::RANDOM);
            EXPECT_EQ(c.args[1], 50u);
            EXPECT_EQ(c.args[2], 200u);
        }
    }
}

TEST_F(TimedSpawn, AccentModifiersAfterTheMotionSetUp) {
    struct Row { uint8_t look; uint8_t gate; uint32_t flags; std::vector<uint32_t> drawn; uint32_t bits; };
    // For 0x400000 the draw picks one of three neighbouring bits, 0x20 shifted left by 0, 1 or 2.
    // With 0x80000 set as well the draw is still made.
    const Row rows[] = {
        {0, 0, 0, {}, 0},          {0x2, 1, 0, {}, 0x4},      {0x4, 0, 0, {}, 0x4},
        {0x4, 1, 0, {}, 0},        {0x2, 0, 0x20000, {}, 0x8}, {0, 0, 0x40000, {}, 0x10},
        {0, 0, 0x80000, {}, 0x20}, {0, 0, 0x100000, {}, 0x40}, {0, 0, 0x200000, {}, 0x80},
        {0, 0, 0x400000, {1}, 0x40}, {0, 0, 0x400000, {2}, 0x80}, {0, 0, 0x480000, {0}, 0x20},
    };
    psp_write32(kState + play_context::play_state_record::FLAG_RECORD, 100);
    for (const Row& row : rows) {
        rk::g_log.clear();
        psp_write8(TM_LOOKS + 8, row.look);
        psp_write8(kConfig + play_context::play_config_record::SPAWNER_BYTE, row.gate);
        psp_write32(kState + TP_FLAGS0, row.flags);
        draws.assign(row.drawn.begin(), row.drawn.end());
        // Bits the set-up leaves are kept.
        tk::g_effect[TM_MOTION_SETUP] = [this](const rk::Call&) { psp_write32(e + TO_FLAGS, psp_read32(e + TO_FLAGS) | 0x4); };
        spawn(0);
        // Flag 0x20000 takes bit 0x4 away again, even though the fake set-up has just put it
        // there, which shows that the accents are applied after the set-up.
        const uint32_t kept = (row.flags & 0x20000) ? 0 : 0x4;
        EXPECT_EQ(psp_read32(e + TO_FLAGS), row.bits | kept) << std::hex << row.flags << " " << (int)row.look;
        const auto drawn = rk::calls_to(sys::RANDOM_RANGE);
        ASSERT_EQ(drawn.size(), row.drawn.size());
        if (!drawn.empty()) {
            // The draw is from 0 to 2, one value for each accent bit.
            EXPECT_EQ(drawn[0].args[1], 0u);
            EXPECT_EQ(drawn[0].args[2], 2u);
        }
    }
}

} // namespace
