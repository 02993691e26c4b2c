// The effect objects on their flags (flag marker, wandering object, table
// rows), the effect reset, the restart rotation over ten objects and the
// characters' layer moves, against a recording layer move and unlink.
#include "draw_kit.h"
#include "guest/crt/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/system/exports.h"

namespace {

using dk::kConfig;
using dk::kRd;
using dk::kState;

// Slots are read and written straight in the renderer's memory, past the code under test, so a
// test can plant an object without a layer move and check a slot without relying on that code. An
// empty slot holds 0.
uint32_t slot(uint32_t i) { return psp_read32(kRd + RD_SLOTS + 4 * i); }
void set_slot(uint32_t i, uint32_t obj) { psp_write32(kRd + RD_SLOTS + 4 * i, obj); }
// Sets a whole flag word, not single bits: a second call for the same k replaces what the first
// one set.
void word(uint32_t k, uint32_t v) { psp_write32(kState + PSR_FLAG_WORDS + 4 * k, v); }

// The two marker tables are planted with values that give their origin away: 0x100 + i from the
// high table, 0x200 + i from the low one. An element number in a recorded layer move thus tells
// both the table and the index that were used.
class Effects : public ::testing::Test {
protected:
    // googletest runs this once before each test. The tests also call it by hand inside their
    // loops, so that every row starts with fresh memory, an empty call log and the fake layer move
    // handing out kMoved again.
    void SetUp() override {
        dk::setup();
        // The wandering object's test expects its parent to be this address + 80.
        kit::plant32(play_scene::globals::SUBOBJECT_SLOT_5, {0x0970C000});
        for (uint32_t i = 0; i < 16; ++i) {
            kit::plant16(MARKER_ELEMENTS_HIGH + 2 * i, {(uint16_t)(0x100 + i)});
            kit::plant16(MARKER_ELEMENTS_LOW + 2 * i, {(uint16_t)(0x200 + i)});
        }
        // Entry 0 of the high table has its top bit set, so that the widening of the 16-bit entry
        // shows: sign-extended it reaches the layer move as 0xFFFFFFF0, zero-extended it would be
        // 0x0000FFF0.
        kit::plant16(MARKER_ELEMENTS_HIGH, {0xFFF0});
    }
};

// Slots, renderer area and flag records must come out cleared in every row; only the fate of the
// option slots depends on the state bytes.
TEST_F(Effects, ResetEmptiesEverySlotAndTheFlagRecords) {
    struct Row { uint8_t state, sub; uint32_t reset_word; bool empties; };
    // The option slots are emptied for state 0 with sub 1 and for state 3. They stay as planted
    // for state 0 with sub 0 and for states 1 and 2, even with a reset word of 5.
    for (const Row& c : {Row{0, 0, 0, false}, Row{0, 1, 0, true}, Row{3, 0, 5, true}, Row{1, 1, 5, false}, Row{2, 0, 5, false}}) {
        SetUp();
        // The fill is a non-zero pattern, so that zeros found afterwards must have been written by
        // the reset. It comes before the slots are planted so that it cannot overwrite them.
        kit::fill(kRd + 28, 164, 0x77);
        for (uint32_t i = 0; i < 15; ++i) {
            // A hole in the middle: an empty slot must be passed over without an unlink, and must
            // not end the loop before slots 7 to 14 are reached. Hence 14 unlinks for 15 slots.
            if (i == 6) {
                set_slot(i, 0);
                continue;
            }
            // Each object gets a layer of its own, 0x16 + i, so that the unlink shows whether the
            // bundle was looked up by the object's layer. Slot 2 has layer 0x18 and must be
            // unlinked from kBundle0 + 0x1800.
            const uint32_t obj = dk::object(0x09700000 + 0x400 * i, 0x16 + i);
            set_slot(i, obj);
        }
        kit::fill(kState + 600, 48, 0x55);
        psp_write8(kState + 0, c.state);
        psp_write8(kState + 1, c.sub);
        psp_write32(kConfig + PCR_RESET_OPTIONS, c.reset_word);
        dk::option_slot(0, 0, 30);
        dk::option_slot(1, 1, 65);
        dk::call(0x00071EDC, {kRd});
        const auto un = dk::calls_to(gfx_display::UNLINK_OBJECT);
        ASSERT_EQ(un.size(), 14u);
        // n counts the unlinks and i the slots; they part at the hole, after which unlink n
        // belongs to slot n + 1. The check therefore also fixes the order, lowest slot first.
        size_t n = 0;
        for (uint32_t i = 0; i < 15; ++i) {
            EXPECT_EQ(slot(i), 0u);
            if (i == 6) continue;
            EXPECT_EQ(un[n].args[1], 0x09700000u + 0x400 * i);
            EXPECT_EQ(un[n].args[0], dk::kBundle0 + 0x100 * (0x16 + i));
            ++n;
        }
        EXPECT_EQ(kit::bytes(kRd + 28, 164), std::vector<uint8_t>(164, 0));
        EXPECT_EQ(kit::bytes(kState + 600, 48), std::vector<uint8_t>(48, 0));
        // An emptied option slot is kind 2 with id 0, not all zeros. The four halfwords are the
        // kind and id of slot 0, then those of slot 1.
        const std::vector<uint16_t> want = c.empties ? std::vector<uint16_t>{2, 0, 2, 0} : std::vector<uint16_t>{0, 30, 1, 65};
        for (uint32_t h = 0; h < 4; ++h) {
            EXPECT_EQ(psp_read16(kConfig + PCR_OPTION_SLOTS + 2 * h), want[h]) << (int)c.state << " " << (int)c.sub << " " << h;
        }
    }
}

// One case of the flag marker: word 0 and the index go in, the layer and the element number asked
// of the layer move come out.
struct Marker {
    const char* name;
    uint32_t word0;
    int32_t index;
    uint32_t layer, element;
};

TEST_F(Effects, FlagMarkerPicksItsTableAndIndex) {
    // Bit 0x10000000 picks the high table and layer 0x17, bit 0x08000000 the low one and layer
    // 0x16; with both set the high one wins. An index outside 0 to 15 falls back to entry 0 and is
    // not wrapped or clamped to the nearest end: -1 gives entry 0, not 15.
    for (const Marker& c : {Marker{"high", 0x10000000, 5, 0x17, 0x105}, Marker{"low", 0x08000000, 15, 0x16, 0x20F},
                            Marker{"both bits", 0x18000000, 3, 0x17, 0x103}, Marker{"index 16", 0x08000000, 16, 0x16, 0x200},
                            Marker{"negative index", 0x10000000, -1, 0x17, 0xFFFFFFF0},
                            Marker{"index far below", 0x08000000, INT32_MIN, 0x16, 0x200}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        word(0, c.word0);
        psp_write32(kConfig + PCR_PARAMETER_ROW, (uint32_t)c.index);
        dk::call(0x00072090, {kRd});
        const auto mv = dk::calls_to(gfx_bundles::LAYER_TABLE_MOVE);
        ASSERT_EQ(mv.size(), 1u);
        EXPECT_EQ(mv[0].args, (std::array<uint32_t, 4>{gfx_bundles::globals::LAYER_TABLE, 0, c.layer, c.element}));
        // The PSP calling convention passes the fifth and later integer arguments in t0 onwards,
        // so these are arguments five to seven of the layer move.
        EXPECT_EQ(mv[0].t, (std::array<uint32_t, 3>{0x2C, 0, 0}));
        const uint32_t obj = slot(2);
        ASSERT_EQ(obj, dk::kMoved);
        // The fake starts an object with flag 0x1, so 0x20F is the state after the marker's own
        // bits have been added to it.
        EXPECT_EQ(psp_read16(obj + gfx_display::display_object::FLAGS), 0x20Fu);
        EXPECT_EQ(psp_read16(obj + gfx_display::display_object::VALUE), 64u);
    }
    // The object stays while either bit is set, and goes when both clear.
    SetUp();
    word(0, 0x10000000);
    dk::call(0x00072090, {kRd});
    // Going from the high bit straight to the low one must not make a second object: which bit is
    // set matters only while the slot is empty.
    word(0, 0x08000000);
    dk::call(0x00072090, {kRd});
    EXPECT_EQ(dk::calls_to(gfx_bundles::LAYER_TABLE_MOVE).size(), 1u);
    EXPECT_EQ(slot(2), dk::kMoved);
    word(0, 0);
    dk::call(0x00072090, {kRd});
    EXPECT_EQ(slot(2), 0u);
    EXPECT_EQ(dk::calls_to(gfx_display::UNLINK_OBJECT).size(), 1u);
    // Linked-play sides leave the slot as it is.
    for (uint8_t state : {1, 2}) {
        SetUp();
        psp_write8(kState + 0, state);
        // 0x1234 is no object. With the flag word clear, a call that went on would try to take it
        // away; the empty log shows that it returns before any recorded call.
        set_slot(2, 0x1234);
        dk::call(0x00072090, {kRd});
        EXPECT_EQ(slot(2), 0x1234u);
        EXPECT_TRUE(dk::g_log.empty());
    }
    // A layer move that gives nothing leaves the slot empty and is tried again.
    SetUp();
    dk::g_move_fails = true;
    word(0, 0x10000000);
    dk::call(0x00072090, {kRd});
    dk::call(0x00072090, {kRd});
    EXPECT_EQ(slot(2), 0u);
    EXPECT_EQ(dk::calls_to(gfx_bundles::LAYER_TABLE_MOVE).size(), 2u);
    // Each failed attempt is counted by the guard, so two calls give 2.
    EXPECT_EQ(play_draw_guard_count(PD_GUARD_NO_OBJECT), 2u);
    dk::g_move_fails = false;
    dk::call(0x00072090, {kRd});
    EXPECT_EQ(slot(2), dk::kMoved);
}

// One step of the walk: position before, random answer, frame step and position after. Positions
// are in 1/32 pixel from the screen's centre at x 240.
struct Walk {
    const char* name;
    int32_t start;
    uint32_t random, step;
    int32_t want;
};

// A step moves the object by (random mod 9 - 4) * frame step. With random 17 and step 4 that is (8
// - 4) * 4 = 16, so 100 becomes 116, half a pixel further right.
TEST_F(Effects, WanderingObjectWalks) {
    // Made: half its width left of the centre; the parent is the play frame's.
    word(0, 0x80000000);
    // 4 is the middle of the nine outcomes and means no movement, so the position checked below is
    // the starting one even though the first call already walks.
    dk::g_random = {4};
    dk::call(0x000721EC, {kRd});
    const uint32_t obj = slot(3);
    ASSERT_EQ(obj, dk::kMoved);
    const auto mv = dk::calls_to(gfx_bundles::LAYER_TABLE_MOVE);
    EXPECT_EQ(mv.at(0).args[2], 0x18u);
    EXPECT_EQ(mv.at(0).args[3], 0u);
    EXPECT_EQ(mv.at(0).t[0], 0x33u);
    EXPECT_EQ(psp_read16(obj + gfx_display::display_object::VALUE), 61u);
    EXPECT_EQ(psp_read16(obj + gfx_display::display_object::FLAGS), 0x20Fu);
    // The fake's width of 1024 is in 1/16 pixel, that is 64 pixels. Half of it is 32 pixels, or
    // 1024 in the 1/32 units of the position.
    EXPECT_EQ((int32_t)psp_read32(kRd + RD_WANDER_X), -1024);
    EXPECT_EQ((int16_t)psp_read16(obj + gfx_display::display_object::PLACE), 240 - 32);
    EXPECT_EQ(psp_read32(obj + gfx_display::display_object::PARENT), 0x0970C000u + 80);
    EXPECT_EQ(dk::calls_to(sys::RANDOM_NEXT).at(0).args[0], sys::globals::RANDOM);
    // The limits themselves are allowed: -4160 - 64 = -4224 stays. A step that would pass one is
    // dropped, and the object moves 256 the other way from where it stood: 2170 + 64 = 2234 is
    // over 2176, so the result is 2170 - 256 = 1914. From 3700 one bounce gives 3444, still
    // outside; it is not clamped.
    for (const Walk& c : {Walk{"still", 100, 8, 0, 100}, Walk{"half a pixel right", 100, 8, 4, 116},
                          Walk{"mod 9", 100, 17, 4, 116}, Walk{"left", 100, 0, 4, 84},
                          Walk{"bounce at the left", -4200, 0, 16, -3944}, Walk{"far right", 3700, 8, 16, 3700 - 256},
                          // The object is 64 pixels wide: the right limit is 4224 - 2048.
                          Walk{"up to the limit", 2112, 8, 16, 2176}, Walk{"bounce at the right", 2170, 8, 16, 1914},
                          Walk{"at the left limit", -4160, 0, 16, -4224}}) {
        SCOPED_TRACE(c.name);
        psp_write32(kRd + RD_WANDER_X, (uint32_t)c.start);
        psp_write32(data_progress::globals::PROGRESS_MODEL + data_progress::progress_model::FRAME_STEP, c.step);
        dk::g_random = {c.random};
        dk::call(0x000721EC, {kRd});
        EXPECT_EQ((int32_t)psp_read32(kRd + RD_WANDER_X), c.want);
        // The division truncates toward zero, which matters left of the centre: -3944 / 32 gives
        // -123 and a place of 117, where an arithmetic shift would give -124 and 116.
        EXPECT_EQ((int16_t)psp_read16(obj + gfx_display::display_object::PLACE), c.want / 32 + 240);
    }
    // The loop runs without a new SetUp, so all its steps act on the object made at the start; a
    // second move would mean that it had been replaced.
    EXPECT_EQ(dk::calls_to(gfx_bundles::LAYER_TABLE_MOVE).size(), 1u);
    word(0, 0);
    dk::call(0x000721EC, {kRd});
    EXPECT_EQ(slot(3), 0u);
    // A layer move that gives nothing: no walk, nothing written.
    SetUp();
    dk::g_move_fails = true;
    word(0, 0x80000000);
    // 77 is a marker value: it must survive, since without an object there is no width to start
    // from.
    psp_write32(kRd + RD_WANDER_X, 77);
    dk::call(0x000721EC, {kRd});
    EXPECT_EQ(slot(3), 0u);
    EXPECT_EQ(psp_read32(kRd + RD_WANDER_X), 77u);
    EXPECT_TRUE(dk::calls_to(sys::RANDOM_NEXT).empty());
}

// Rows k = 0..7: slot 4 + k, word-0 mask 1 << k, word-1 mask 0x100 << k.
void plant_rows() {
    for (uint32_t k = 0; k < 8; ++k)
        kit::plant32(FLAG_OBJECT_TABLE + 20 * k, {0x1720 + k, 0x30 + k, 1u << k, 0x100u << k, 4 + k});
}

TEST_F(Effects, TableRowsMakeKeepAndTakeAway) {
    plant_rows();
    kit::plant32(ROTATION_CURSOR, {0});
    word(0, 0x01);          // row 0 by word 0
    // 0x4 is row 2's mask for word 0. Placed in word 1 it must not hold row 2, whose object is
    // then taken away.
    word(1, 0x200 | 0x4);   // row 1 by word 1; 0x4 is no row's word-1 mask
    set_slot(6, 0x09790000); // row 2: no bit, so it goes
    psp_write8(0x09790000 + gfx_display::display_object::LT_LAYER, 0x22);
    set_slot(7, 0x09791000); // row 3: held by its bit, kept as it is
    word(0, 0x01 | 0x08);
    // The stack pointer is kept for two checks: the call must restore it, and the copy of the
    // table must lie below it, in the callee's own frame.
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    dk::call(0x00072A64, {kRd});
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp);
    const auto mv = dk::calls_to(gfx_bundles::LAYER_TABLE_MOVE);
    ASSERT_EQ(mv.size(), 2u);
    EXPECT_EQ(mv[0].args, (std::array<uint32_t, 4>{gfx_bundles::globals::LAYER_TABLE, 0, 0x20, 0x30}));
    EXPECT_EQ(mv[0].t[0], 0x14u);
    EXPECT_EQ(mv[1].args[2], 0x21u);
    EXPECT_EQ(slot(4), dk::kMoved);
    EXPECT_EQ(slot(5), dk::kMoved + 0x400);
    // Made waiting; the first one's turn comes at once (cursor 0).
    EXPECT_EQ(psp_read16(dk::kMoved + 0x400 + gfx_display::display_object::FLAGS), 0x221u);
    EXPECT_EQ(psp_read16(dk::kMoved + 0x400 + gfx_display::display_object::VALUE), 82u);
    EXPECT_EQ(psp_read16(dk::kMoved + gfx_display::display_object::FLAGS), 0x202u);
    EXPECT_EQ(slot(6), 0u);
    EXPECT_EQ(slot(7), 0x09791000u);
    const auto un = dk::calls_to(gfx_display::UNLINK_OBJECT);
    ASSERT_EQ(un.size(), 1u);
    EXPECT_EQ(un[0].args[0], dk::kBundle0 + 0x2200);
    // The copy of the table is read, not the table: the memcpy was asked for.
    const auto cp = dk::calls_to(crt::MEMCPY);
    ASSERT_EQ(cp.size(), 1u);
    EXPECT_EQ(cp[0].args[1], 0xF4044u); // the flag-object table
    // Eight rows of five words: 8 * 20 = 160 bytes.
    EXPECT_EQ(cp[0].args[2], 160u);
    EXPECT_LT(cp[0].args[0], sp);
    // A row naming slot 15 or beyond is passed over.
    SetUp();
    plant_rows();
    // Offset 16 is the slot field of row 0. Slots run from 0 to 14, so 15 is the first index out
    // of range; the row's bit is set, so that only the index check can stop the move.
    kit::plant32(FLAG_OBJECT_TABLE + 16, {15});
    word(0, 0x01);
    dk::call(0x00072A64, {kRd});
    EXPECT_TRUE(dk::calls_to(gfx_bundles::LAYER_TABLE_MOVE).empty());
    EXPECT_GE(play_draw_guard_count(PD_GUARD_SLOT_INDEX), 1u);
}

// Entries 0 to 7 are the objects of the table rows, 8 is CHARACTER_B and 9 is CHARACTERS.
struct Rotation {
    const char* name;
    uint32_t cursor;
    std::array<int32_t, 10> flags; // -1 = no object
    uint32_t want_cursor;
    std::array<int32_t, 10> want;
};

// From the cursor on, an ended object (0x2000) is set waiting again with 0x220 and passed, while
// an absent or self-removing one (0x800) is passed untouched. The first waiting object (0x20) is
// restarted and keeps the turn; a running one keeps it as it is. At most ten entries are visited
// per call.
TEST_F(Effects, RestartRotation) {
    constexpr int32_t N = -1;
    for (const Rotation& c : {
             Rotation{"cursor 10 counts as 0", 10, {0x20, N, N, N, N, N, N, N, N, N}, 0, {0x202, N, N, N, N, N, N, N, N, N}},
             Rotation{"all absent from 0", 0, {N, N, N, N, N, N, N, N, N, N}, 10, {N, N, N, N, N, N, N, N, N, N}},
             Rotation{"all absent from 4", 4, {N, N, N, N, N, N, N, N, N, N}, 4, {N, N, N, N, N, N, N, N, N, N}},
             Rotation{"ended ones wait again", 0, {0x2000, 0x2001, 0x2000, 0x20, 0x20, N, N, N, N, N}, 3,
                      {0x2220, 0x2221, 0x2220, 0x202, 0x20, N, N, N, N, N}},
             Rotation{"waiting and ended restarts", 2, {N, N, 0x2020, N, N, N, N, N, N, N}, 2, {N, N, 0x202, N, N, N, N, N, N, N}},
             Rotation{"a running one holds the turn", 5, {0x20, N, N, N, N, 0x0002, N, N, N, N}, 5,
                      {0x20, N, N, N, N, 0x0002, N, N, N, N}},
             Rotation{"self-removing ones are passed", 6, {N, N, N, N, N, N, 0x0820, 0x2800, 0x0020, 0x20}, 8,
                      {N, N, N, N, N, N, 0x0820, 0x2800, 0x0202, 0x20}},
             Rotation{"characters, then around", 8, {0x20, N, N, N, N, N, N, N, 0x2000, 0x2000}, 0,
                      {0x202, N, N, N, N, N, N, N, 0x2220, 0x2220}},
             Rotation{"cursor 23", 23, {N, N, N, 0x20, N, N, N, N, N, N}, 3, {N, N, N, 0x202, N, N, N, N, N, N}},
             Rotation{"all ended", 7, {0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000}, 7,
                      {0x2220, 0x2220, 0x2220, 0x2220, 0x2220, 0x2220, 0x2220, 0x2220, 0x2220, 0x2220}},
         }) {
        SCOPED_TRACE(c.name);
        SetUp();
        plant_rows();
        kit::plant32(ROTATION_CURSOR, {c.cursor});
        std::array<uint32_t, 10> obj{};
        // The same call first makes and removes the row objects. A bit without an object would
        // make one, and an object without its bit would be unlinked before the rotation saw it, so
        // bits and objects must agree.
        uint32_t held = 0; // the rows whose objects exist keep them; the others stay empty
        for (uint32_t k = 0; k < 10; ++k) {
            if (c.flags[k] < 0) continue;
            if (k < 8) held |= 1u << k;
            obj[k] = dk::object(0x09700000 + 0x400 * k);
            psp_write16(obj[k] + gfx_display::display_object::FLAGS, (uint32_t)c.flags[k]);
            // The third word is the current position, 0x5000, and the first the start, different
            // for each object. Only a restart copies the start over the position, which the last
            // check uses to tell a restart from a mere change of flags.
            kit::plant32(obj[k] + gfx_display::display_object::START, {0x1000 + k, 0, 0x5000});
            if (k < 8) set_slot(4 + k, obj[k]);
        }
        word(0, held);
        psp_write32(kState + play_context::play_state_record::CHARACTER_B, obj[8]);
        psp_write32(kState + play_context::play_state_record::CHARACTERS, obj[9]);
        dk::call(0x00072A64, {kRd});
        EXPECT_TRUE(dk::calls_to(gfx_bundles::LAYER_TABLE_MOVE).empty());
        EXPECT_EQ(psp_read32(ROTATION_CURSOR), c.want_cursor);
        for (uint32_t k = 0; k < 10; ++k) {
            if (c.want[k] < 0) continue;
            EXPECT_EQ(psp_read16(obj[k] + gfx_display::display_object::FLAGS), (uint32_t)c.want[k]) << k;
            EXPECT_EQ(psp_read32(obj[k] + gfx_display::display_object::POS), c.want[k] == 0x202 ? 0x1000 + k : 0x5000u)
                << k;
        }
    }
}

// Four functions, two for each character. One kind moves in element 0, keeps the new object and
// sets it waiting with 0x220. The other moves in element 1, starts it with 0xA02, which includes
// the self-removing bit 0x800, and clears the pointer, so that the state record holds no object
// that will remove itself.
TEST_F(Effects, CharacterLayerMoves) {
    struct Row { uint32_t fn, field, layer, element; bool kept; uint16_t or_flags; };
    for (const Row& c : {Row{0x000734C8, play_context::play_state_record::CHARACTERS, 0x22, 0, true, 0x220},
                         Row{0x00073454, play_context::play_state_record::CHARACTER_B, 0x23, 0, true, 0x220},
                         Row{0x000733F0, play_context::play_state_record::CHARACTERS, 0x22, 1, false, 0xA02},
                         Row{0x0007338C, play_context::play_state_record::CHARACTER_B, 0x23, 1, false, 0xA02}}) {
        // The current object goes to the move as its second argument, and a 0 there is passed on
        // just the same: having no object yet does not skip the move.
        for (uint32_t current : {0u, 0x09790000u}) {
            SetUp();
            psp_write32(kState + c.field, current);
            dk::call(c.fn, {kRd});
            const auto mv = dk::calls_to(gfx_bundles::LAYER_TABLE_MOVE);
            ASSERT_EQ(mv.size(), 1u);
            EXPECT_EQ(mv[0].args,
                      (std::array<uint32_t, 4>{gfx_bundles::globals::LAYER_TABLE, current, c.layer, c.element}));
            EXPECT_EQ(mv[0].t, (std::array<uint32_t, 3>{20, 0, 0}));
            // The move gives the current object up and answers a fresh one.
            const uint32_t obj = dk::kMoved;
            EXPECT_EQ(psp_read32(kState + c.field), c.kept ? obj : 0u) << std::hex << c.fn;
            EXPECT_EQ(psp_read16(obj + gfx_display::display_object::FLAGS), 0x1u | c.or_flags);
            EXPECT_EQ(psp_read16(obj + gfx_display::display_object::VALUE), 82u);
        }
        // A move that gives nothing leaves the pointer 0.
        SetUp();
        dk::g_move_fails = true;
        // A non-zero pointer is planted, so that the 0 afterwards must come from the call: the old
        // object was handed to the move and may not stay referenced.
        psp_write32(kState + c.field, 0x09790000);
        dk::call(c.fn, {kRd});
        EXPECT_EQ(psp_read32(kState + c.field), 0u);
    }
}

} // namespace
