// The effect spawners: layer and element choice, enlarge and shrink, the
// size measures, the random switches with a scripted random generator, the
// keyed handlers, and a layer move that gives no object.
#include "scene_kit.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/system/exports.h"

#include <deque>

using namespace sk;

namespace {

// Calls the effect spawners and checks which layer and element they chose and what scale they
// left. The fake layer move answers a fresh object each time, gives it a size worked out from its
// element id and a scale of 1, and notes the placement in placed_; the fake random generators take
// their answers from draws_ and factors_. The planted ids encode group, row and lane, so placed_
// tells which table entry a spawner read. Several tests run SetUp again for each row, which starts
// the fresh objects at number 8 again.
constexpr uint32_t kObjects = 0x088C0000, kObjectSize = 0x200;
constexpr uint32_t kHandlers = 0x000B0000; // handler fakes from here

// One entry for each layer move that answered an object; a failed move leaves none.
struct Placement {
    uint32_t object, layer, element, priority; // the object the move answered
    uint32_t given;                            // the object handed to it (0 = none)
};

class Effects : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        publish_context();
        // Style 2 makes the spawners read row 2, the row that el() assumes. A group takes 72 bytes
        // and a row 18, so group 1, row 2, lane 3 lies at 72 + 36 + 6 = 114 and holds 1203.
        psp_write32(kContext + play_context::play_context::CONFIG_PLAY_STYLE, 2);
        // Element ids: group g, row x, lane l -> 1000 g + 100 x + l (lane 8: negative).
        for (uint32_t g = 0; g < 7; ++g)
            for (uint32_t x = 0; x < 4; ++x)
                for (uint32_t l = 0; l < 9; ++l)
                    psp_write16(SC_EFFECT_ELEMENTS + 72 * g + 18 * x + 2 * l, (uint16_t)(1000 * g + 100 * x + l));
        for (uint32_t i = 0; i < 8; ++i) psp_write16(SC_EFFECT_LIST + 2 * i, (uint16_t)(7000 + i));
        // Each slot gets its own value, so the first argument of an unlink tells which layer it
        // was for: 0x088B0000 + 11 is layer 11.
        for (uint32_t k = 0; k < 40; ++k) psp_write32(gfx_bundles::globals::LAYER_TABLE + 4 * k, 0x088B0000 + k);
        kit::fill(kObjects, kObjectSize * 16, 0);
        next_object_ = 8; // 0-7 are the callers' objects
        placed_.clear();
        draws_.clear();
        factors_.clear();
        ranges_.clear();
        fail_move_ = false;
        // The arguments are the layer table, the object given up, the layer, the element, the
        // priority and two zeros. The effect leaves its result in g_answer, which the fake reads
        // afterwards.
        g_effect[gfx_bundles::LAYER_TABLE_MOVE] = [this](const Call& c) {
            if (fail_move_) {
                // Without this, g_answer would still hold the object of an earlier move.
                g_answer[gfx_bundles::LAYER_TABLE_MOVE] = 0;
                return;
            }
            const uint32_t o = object(next_object_++); // always a fresh object, an old one given up
            psp_write8(o + gfx_display::display_object::LT_LAYER, c.args[2]);
            psp_write16(o + 392, c.args[3]);
            // Read as a signed halfword, since an id may be negative. The size depends on the last
            // two digits, which are the lane for ids of the element table: lane 5 gives 16 x 15 =
            // 240 wide and 16 x 25 = 400 high.
            const int32_t id = (int16_t)c.args[3];
            psp_write32(o + gfx_display::display_object::RECT1_W, (uint32_t)(16 * (id % 100 + 10)));
            psp_write32(o + gfx_display::display_object::RECT1_H, (uint32_t)(16 * (id % 100 + 20)));
            // Starting from 1, the scale a test reads later is the factor the spawner applied.
            psp_write_f32(o + gfx_display::display_object::SCALE, 1.0f);
            psp_write_f32(o + gfx_display::display_object::SCALE_Y, 1.0f);
            placed_.push_back({o, c.args[2], c.args[3], c.args[4], c.args[1]});
            EXPECT_EQ(c.args[0], (uint32_t)gfx_bundles::globals::LAYER_TABLE);
            EXPECT_EQ(c.args[5], 0u);
            EXPECT_EQ(c.args[6], 0u);
            g_answer[gfx_bundles::LAYER_TABLE_MOVE] = o;
        };
        // Draws are handed out in order and not held to the range asked for, so a test can feed a
        // value past a table. The upper bound goes to ranges_, and an empty queue fails the test.
        g_effect[sys::RANDOM_RANGE] = [this](const Call& c) {
            EXPECT_EQ(c.args[0], (uint32_t)sys::globals::RANDOM);
            EXPECT_EQ(c.args[1], 0u);
            ranges_.push_back(c.args[2]);
            ASSERT_FALSE(draws_.empty());
            g_answer[sys::RANDOM_RANGE] = draws_.front();
            draws_.pop_front();
        };
        // Takes the place of the fake from setup because the result goes back in f0, which answer
        // does not set.
        kit::fake(sys::RANDOM_RANGE_FLOAT, 0, [this] {
            record(sys::RANDOM_RANGE_FLOAT);
            EXPECT_EQ(psp_cpu.gpr[PSP_A0], (uint32_t)sys::globals::RANDOM);
            EXPECT_EQ(psp_cpu.gpr[PSP_A1], 1u);
            EXPECT_EQ(psp_cpu.fpr[12], 0.5f);
            EXPECT_EQ(psp_cpu.fpr[13], 2.0f);
            ASSERT_FALSE(factors_.empty());
            psp_cpu.fpr[0] = factors_.front();
            factors_.pop_front();
        });
    }
    static uint32_t object(uint32_t n) { return kObjects + kObjectSize * n; }
    float xs(uint32_t o) { return psp_read_f32(o + gfx_display::display_object::SCALE); }
    float ys(uint32_t o) { return psp_read_f32(o + gfx_display::display_object::SCALE_Y); }
    // In these tests the bit goes with the 1.25 and 0.75 scalings; the random factors alone do not
    // set it.
    bool marked(uint32_t o) { return (psp_read16(o + gfx_display::display_object::FLAGS_HIGH) & 1) != 0; }
    void mode(uint8_t m, uint8_t sub = 0) {
        psp_write8(kContext + play_context::play_context::STATE + play_context::play_state_record::PLAY_STATE, m);
        psp_write8(kContext + play_context::play_context::STATE + play_context::play_state_record::SUB_STATE, sub);
    }
    std::vector<Placement> placed_;
    std::deque<uint32_t> draws_;
    std::deque<float> factors_;
    std::vector<uint32_t> ranges_;
    uint32_t next_object_ = 8;
    bool fail_move_ = false;
};

// Element of group g for row 2 and lane l.
uint32_t el(uint32_t g, uint32_t l) { return 1000 * g + 200 + l; }

// Mode 1 gives layer 12, mode 2 the enlarged effect, and 0, 3 and 0xFF fall to layer 11. The
// enlarged effect goes to layer 18, but in play mode 1 the tail link word is added: 18 + 5 = 23.
// Play mode 2 stays at 18, so the other planted word, 9, has no part here.
TEST_F(Effects, PlacementWithAMode) {
    struct Row {
        uint32_t mode;
        uint8_t play_mode;
        uint32_t layer;
        bool enlarged;
    };
    const Row rows[] = {{1, 0, 12, false}, {1, 1, 12, false}, {2, 0, 18, true}, {2, 2, 18, true},
                        {2, 1, 23, true},  {0, 1, 11, false}, {3, 0, 11, false}, {0xFF, 0, 11, false}};
    for (const Row& row : rows) {
        SetUp();
        mode(row.play_mode);
        psp_write32(kContext + play_context::play_context::TAIL_LINK_WORD_B, 5);
        psp_write32(kContext + play_context::play_context::STATE_FLAG_WORD2, 9);
        // The caller's object is given up for the fresh one the move answers.
        const uint32_t old = object(1), o = object(8);
        // Only the low half of the lane argument counts: 0xABCD0003 is lane 3.
        EXPECT_EQ(call(0x6A2E4, {old, 0xABCD0003, row.mode}), o);
        ASSERT_EQ(placed_.size(), 1u);
        EXPECT_EQ(placed_[0].given, old);
        EXPECT_EQ(placed_[0].layer, row.layer) << row.mode << " " << (int)row.play_mode;
        EXPECT_EQ(placed_[0].element, el(0, 3));
        EXPECT_EQ(placed_[0].priority, 71u);
        EXPECT_EQ(xs(o), row.enlarged ? 1.25f : 1.0f);
        EXPECT_EQ(ys(o), row.enlarged ? 1.25f : 1.0f);
        EXPECT_EQ(psp_read16(o + gfx_display::display_object::FLAGS_HIGH), row.enlarged ? 0x1u : 0x0u);
    }
    // The option byte is the mode of 0x6A434; lane 8 reads a negative id.
    SetUp();
    // Row 2, lane 8 of group 0, at 36 + 16 = 52 bytes. 0xFFF0 is -16 as a signed halfword and has
    // to reach the move sign-extended.
    psp_write16(SC_EFFECT_ELEMENTS + 18 * 2 + 2 * 8, 0xFFF0);
    psp_write8(kContext + play_context::play_context::CONFIG_SPAWNER_BYTE, 2);
    call(0x6A434, {object(1), 8});
    ASSERT_EQ(placed_.size(), 1u);
    EXPECT_EQ(placed_[0].layer, 18u);
    EXPECT_EQ((int32_t)placed_[0].element, -16);
}

TEST_F(Effects, SingleLayerSpawners) {
    struct Row {
        uint32_t fn, layer, element, priority;
    };
    // Three of these read group 0 of the element table; 0x6B224 reads the separate list by lane
    // alone, so lane 4 gives 7004, and uses priority 70.
    const Row rows[] = {{0x6A46C, 12, el(0, 4), 71}, {0x6A9E4, 16, el(0, 4), 71}, {0x6AB64, 14, el(0, 4), 71},
                        {0x6B224, 17, 7004, 70}};
    for (const Row& row : rows) {
        SetUp();
        EXPECT_EQ(call(row.fn, {0, 4}), object(8));
        ASSERT_EQ(placed_.size(), 1u);
        EXPECT_EQ(placed_[0].layer, row.layer) << std::hex << row.fn;
        EXPECT_EQ(placed_[0].element, row.element);
        EXPECT_EQ(placed_[0].priority, row.priority);
        EXPECT_EQ(xs(object(8)), 1.0f);
    }
}

TEST_F(Effects, SizedGenericEffectTakesTheLaneSize) {
    // The measure is made fresh; the caller's object is given up for a fresh one, which takes the size.
    const uint32_t given = object(1), o = object(9);
    EXPECT_EQ(call(0x6A4DC, {given, 5}), o);
    // The first move is the measure, with the lane's element 205; the second places the effect
    // with element 0. Scaling by 1.5 and 1.25 then gives the effect the size of the measure.
    ASSERT_EQ(placed_.size(), 2u);
    EXPECT_EQ(placed_[0].object, object(8));
    EXPECT_EQ(placed_[0].element, el(0, 5));
    EXPECT_EQ(placed_[1].given, given);
    EXPECT_EQ(placed_[1].object, o);
    EXPECT_EQ(placed_[1].element, 0u) << "row 0, lane 0";
    EXPECT_EQ(placed_[1].layer, 11u);
    // Widths 16 x (5 + 10) and 16 x 10; heights 16 x 25 and 16 x 20.
    EXPECT_EQ(xs(o), 240.0f / 160.0f);
    EXPECT_EQ(ys(o), 400.0f / 320.0f);
    // The measure is taken off its layer again, so the effect alone stays placed.
    ASSERT_EQ(calls_to(gfx_display::UNLINK_OBJECT).size(), 1u);
    EXPECT_EQ(calls_to(gfx_display::UNLINK_OBJECT)[0].args[0], 0x088B0000u + 11);
    EXPECT_EQ(calls_to(gfx_display::UNLINK_OBJECT)[0].args[1], object(8));
}

TEST_F(Effects, PlayModeLayer) {
    struct Row {
        uint8_t mode, sub;
        uint32_t layer;
    };
    // Play modes 1 and 2 add the state flag word to 18, giving 27, whatever the sub-mode. In modes
    // 0 and 3, sub-mode 5 gives layer 18; the other sub-modes tried give 19. The tail link word is
    // 1, so a mix-up of the two words would show as 19 instead of 27.
    const Row rows[] = {{0, 0, 19}, {0, 5, 18}, {0, 4, 19}, {3, 5, 18}, {1, 0, 27}, {2, 5, 27}};
    for (const Row& row : rows) {
        SetUp();
        mode(row.mode, row.sub);
        psp_write32(kContext + play_context::play_context::STATE_FLAG_WORD2, 9);
        psp_write32(kContext + play_context::play_context::TAIL_LINK_WORD_B, 1);
        const uint32_t given = object(2), o = object(8); // the move answers a fresh object
        call(0x6A5E8, {given, 1});
        ASSERT_EQ(placed_.size(), 1u);
        EXPECT_EQ(placed_[0].given, given);
        EXPECT_EQ(placed_[0].layer, row.layer) << (int)row.mode << " " << (int)row.sub;
        EXPECT_EQ(xs(o), 1.25f);
        EXPECT_TRUE(marked(o));
    }
}

TEST_F(Effects, NineRandomCases) {
    const uint32_t cases[9] = {0x6A7A0, 0x6A7D0, 0x6A800, 0x6A830, 0x6A860, 0x6A890, 0x6A8C0, 0x6A968, 0x6A998};
    struct Row {
        uint32_t layer, group;
        bool enlarged;
    };
    const Row rows[9] = {{13, 1, false}, {13, 2, false}, {13, 3, false}, {13, 4, false}, {13, 5, false},
                         {13, 6, false}, {19, 0, true},  {12, 0, false}, {14, 0, false}};
    for (uint32_t r = 0; r < 9; ++r) {
        SetUp();
        // The table's order is the module's: here case r sits at slot 8 - r.
        for (uint32_t i = 0; i < 9; ++i) psp_write32(SC_RANDOM_CASES9 + 4 * i, cases[8 - i]);
        // Slot 8 - r holds cases[8 - (8 - r)], which is cases[r], so this draw reaches case r
        // through a table in reverse order. A spawner that did not read the planted table would
        // fail.
        draws_ = {8 - r};
        const uint32_t given = object(3), o = object(8); // the move answers a fresh object
        EXPECT_EQ(call(0x6A714, {given, 6}), o);
        // The upper bound is inclusive: 8 for nine slots.
        EXPECT_EQ(ranges_, std::vector<uint32_t>{8});
        ASSERT_EQ(placed_.size(), 1u);
        EXPECT_EQ(placed_[0].layer, rows[r].layer) << r;
        EXPECT_EQ(placed_[0].element, el(rows[r].group, 6)) << r;
        EXPECT_EQ(xs(o), rows[r].enlarged ? 1.25f : 1.0f) << r;
    }
    // In linked play the enlarged case uses the linked layer.
    SetUp();
    for (uint32_t i = 0; i < 9; ++i) psp_write32(SC_RANDOM_CASES9 + 4 * i, cases[i]);
    mode(2);
    psp_write32(kContext + play_context::play_context::STATE_FLAG_WORD2, 3);
    draws_ = {6};
    call(0x6A714, {object(3), 0});
    // 18 + 3 = 21: play mode 2 adds the state flag word, as in PlayModeLayer.
    EXPECT_EQ(placed_.at(0).layer, 21u);
    // A value past the table returns the object unplaced.
    SetUp();
    draws_ = {9};
    EXPECT_EQ(call(0x6A714, {object(3), 0}), object(3));
    EXPECT_TRUE(placed_.empty());
}

// Each case places its effect, and two random factors then multiply the scale it left, the first
// in width and the second in height. The shrunk case 5 ends at 0.75 x 0.5 = 0.375 and 0.75 x 2 =
// 1.5. There is no case for group 1 here.
TEST_F(Effects, EightRandomCasesWithRandomSize) {
    const uint32_t cases[8] = {0x6ADAC, 0x6ADDC, 0x6AE0C, 0x6AE3C, 0x6AE6C, 0x6AE9C, 0x6AF44, 0x6AF74};
    struct Row {
        uint32_t layer, group;
        bool shrunk;
    };
    const Row rows[8] = {{13, 2, false}, {13, 3, false}, {13, 4, false}, {13, 5, false},
                         {13, 6, false}, {19, 0, true},  {12, 0, false}, {14, 0, false}};
    for (uint32_t r = 0; r < 8; ++r) {
        SetUp();
        for (uint32_t i = 0; i < 8; ++i) psp_write32(SC_RANDOM_CASES8 + 4 * i, cases[i]);
        draws_ = {r};
        factors_ = {0.5f, 2.0f};
        // The call must bring f20 and f22 back unchanged, so they get known values, which are
        // checked at the end of the loop.
        psp_cpu.fpr[20] = 7.0f;
        psp_cpu.fpr[22] = 9.0f;
        EXPECT_EQ(call(0x6AD0C, {0, 2}), object(8));
        EXPECT_EQ(ranges_, std::vector<uint32_t>{7});
        ASSERT_EQ(placed_.size(), 1u);
        EXPECT_EQ(placed_[0].layer, rows[r].layer) << r;
        EXPECT_EQ(placed_[0].element, el(rows[r].group, 2)) << r;
        const float base = rows[r].shrunk ? 0.75f : 1.0f;
        EXPECT_EQ(xs(object(8)), base * 0.5f) << r;
        EXPECT_EQ(ys(object(8)), base * 2.0f) << r;
        EXPECT_EQ(marked(object(8)), rows[r].shrunk);
        EXPECT_EQ(psp_cpu.fpr[20], 7.0f);
        EXPECT_EQ(psp_cpu.fpr[22], 9.0f);
    }
    // The default entry rescales the received object unplaced.
    SetUp();
    // The eight slots run from 0 to 7, so 8 takes the default. The planted scales 2 and 1 become 2
    // x 1.5 = 3 and 1 x 0.6 = 0.6.
    draws_ = {8};
    factors_ = {1.5f, 0.6f};
    psp_write_f32(object(4) + gfx_display::display_object::SCALE, 2.0f);
    psp_write_f32(object(4) + gfx_display::display_object::SCALE_Y, 1.0f);
    EXPECT_EQ(call(0x6AD0C, {object(4), 2}), object(4));
    EXPECT_TRUE(placed_.empty());
    EXPECT_EQ(xs(object(4)), 3.0f);
    EXPECT_EQ(ys(object(4)), 0.6f);
}

// In row 2 the lanes 0 and 8 are brought to the size of lane 4, while lanes 1 and 3 keep their
// own. Lane 0 gets 224 / 160 = 1.4 in width and 384 / 320 = 1.2 in height; lane 8 gets 224 / 288
// and 384 / 448. Lane 0 of row 0 is left alone. Option 1 still makes and unlinks the measure but
// leaves the scale at 1. A draw of 0x10000 counts as lane 0, because its low half is used.
TEST_F(Effects, RandomLaneResizesTheOuterLanes) {
    struct Row {
        int32_t row;
        uint32_t draw;
        uint8_t option;
        bool measured, resized;
    };
    const Row rows[] = {{2, 0, 0, true, true},   {2, 8, 0, true, true},  {2, 3, 0, false, false},
                        {2, 1, 0, false, false}, {0, 0, 0, false, false}, {2, 8, 1, true, false},
                        {2, 0x10000, 0, true, true}};
    for (const Row& row : rows) {
        SetUp();
        psp_write32(kContext + play_context::play_context::CONFIG_PLAY_STYLE, (uint32_t)row.row);
        psp_write8(kContext + play_context::play_context::CONFIG_SPAWNER_BYTE, row.option);
        draws_ = {row.draw};
        const uint32_t given = object(5), o = object(8), m = object(9); // o and m are made by the moves
        EXPECT_EQ(call(0x6AA54, {given}), o);
        SCOPED_TRACE(testing::Message() << row.row << " " << row.draw << " " << (int)row.option);
        EXPECT_EQ(ranges_, std::vector<uint32_t>{8});
        // Here the effect is placed first and the measure second, the other way round from
        // 0x6A4DC.
        ASSERT_EQ(placed_.size(), row.measured ? 2u : 1u);
        const uint32_t lane = row.draw & 0xFFFF;
        EXPECT_EQ(placed_[0].element, 1000 * 0 + 100 * (uint32_t)row.row + lane);
        if (row.measured) {
            EXPECT_EQ(placed_[1].object, m);
            EXPECT_EQ(placed_[1].element, 100 * (uint32_t)row.row + 4);
            ASSERT_EQ(calls_to(gfx_display::UNLINK_OBJECT).size(), 1u);
            EXPECT_EQ(calls_to(gfx_display::UNLINK_OBJECT)[0].args[1], m);
            EXPECT_EQ(calls_to(gfx_display::UNLINK_OBJECT)[0].args[0], 0x088B0000u + placed_[1].layer);
        }
        if (row.resized) {
            EXPECT_EQ(xs(o), (float)(16 * 14) / (float)(16 * (lane + 10)));
            EXPECT_EQ(ys(o), (float)(16 * 24) / (float)(16 * (lane + 20)));
        } else {
            EXPECT_EQ(xs(o), row.option == 2 ? 1.25f : 1.0f);
        }
    }
}

TEST_F(Effects, KeyedSpawners) {
    // Eight keys, the ninth record the fallback; each handler answers its index.
    for (uint32_t i = 0; i < 9; ++i) {
        // A record is 12 bytes, with the key at 0 and the handler at 4. The first eight keys are
        // 0x100 to 0x107; the ninth handler also serves a key that is not found, such as 0x999.
        psp_write32(play_timed::globals::LOOKS + 12 * i, 0x100 + i);
        psp_write32(play_timed::globals::LOOKS + 12 * i + 4, kHandlers + 16 * i);
        const uint32_t at = kHandlers + 16 * i;
        kit::fake(at, 0, [at, i] {
            record(at);
            psp_cpu.gpr[PSP_V0] = 0x4000 + i;
        });
    }
    struct Row {
        uint32_t fn;
        uint32_t kind;      // a2 for 0x6ABD4, PlayContext +1368 otherwise
        uint8_t option;
        uint32_t handler;   // index, or 99 for none
        uint32_t layer, group;
    };
    // A kind of 0 runs no handler and the option decides: 1 gives layer 12, 3 gives layer 11, and
    // 0 leaves the spawner its own placement, such as layer 13 with group 1 for 0x6ABD4 or layer
    // 15 for 0x6B130.
    const Row rows[] = {
        {0x6ABD4, 0x103, 0, 3, 0, 0},  {0x6ABD4, 0x108, 0, 8, 0, 0}, {0x6ABD4, 0x999, 0, 8, 0, 0},
        {0x6ABD4, 0, 1, 99, 12, 0},    {0x6ABD4, 0, 0, 99, 13, 1},   {0x6ACCC, 0x101, 0, 1, 0, 0},
        {0x6ACCC, 0, 0, 99, 13, 1},    {0x6B01C, 0x100, 0, 0, 0, 0}, {0x6B01C, 0, 1, 99, 12, 0},
        {0x6B01C, 0, 0, 99, 14, 0},    {0x6B110, 0, 0, 99, 14, 0},   {0x6B130, 0x102, 0, 2, 0, 0},
        {0x6B130, 0, 0, 99, 15, 0},    {0x6B130, 0, 3, 99, 11, 0},
    };
    for (const Row& row : rows) {
        // SetUp is not run again here, as it would drop the handler fakes. The fresh objects
        // therefore count on: eight rows place one each and use numbers 8 to 15, the last of the
        // sixteen that SetUp zeroes.
        g_log.clear();
        placed_.clear();
        psp_write8(kContext + play_context::play_context::CONFIG_SPAWNER_BYTE, row.option);
        // 0x6ABD4 takes its kind from the third argument. 0x777 is no key, so reading the context
        // word instead would run the fallback and fail the row that expects handler 3.
        psp_write32(kContext + play_context::play_context::STATE_FLAG_RECORD, row.fn == 0x6ABD4 ? 0x777 : row.kind);
        const uint32_t v0 = call(row.fn, {object(6), 0xFFFF0007, row.kind});
        SCOPED_TRACE(testing::Message() << std::hex << row.fn << " " << row.kind << " " << (int)row.option);
        if (row.handler != 99) {
            EXPECT_EQ(v0, 0x4000 + row.handler);
            const auto h = calls_to(kHandlers + 16 * row.handler);
            ASSERT_EQ(h.size(), 1u);
            EXPECT_EQ(h[0].args[0], object(6));
            // Of 0xFFFF0007 just the low half reaches the handler.
            EXPECT_EQ(h[0].args[1], 7u);
            EXPECT_TRUE(placed_.empty());
        } else {
            ASSERT_EQ(placed_.size(), 1u);
            EXPECT_EQ(placed_[0].given, object(6));
            EXPECT_EQ(v0, placed_[0].object); // the fresh object the move answered
            EXPECT_EQ(placed_[0].layer, row.layer);
            EXPECT_EQ(placed_[0].element, el(row.group, 7));
        }
    }
}

TEST_F(Effects, ALayerMoveGivingNoObjectWritesNothingAfterIt) {
    fail_move_ = true;
    // A write at a field offset from a null object would land in these bytes, which are compared
    // with zeros below.
    kit::fill(0, 0x400, 0);
    // Every slot leads to the enlarged case here and to the shrunk case in the next table. Both
    // write a scale after the move, so a draw within the table reaches such a write.
    for (uint32_t i = 0; i < 9; ++i) psp_write32(SC_RANDOM_CASES9 + 4 * i, 0x6A8C0);
    for (uint32_t i = 0; i < 8; ++i) psp_write32(SC_RANDOM_CASES8 + 4 * i, 0x6AE9C);
    EXPECT_EQ(call(0x6A2E4, {0, 1, 2}), 0u);
    EXPECT_EQ(call(0x6A5E8, {0, 1}), 0u);
    // One draw each for 0x6A714, 0x6AD0C and 0x6AA54, in that order; the two factors are for
    // 0x6AD0C.
    draws_ = {1, 1, 0};
    factors_ = {0.5f, 0.5f};
    EXPECT_EQ(call(0x6A714, {0, 1}), 0u);
    EXPECT_EQ(call(0x6AD0C, {0, 1}), 0u);
    EXPECT_EQ(calls_to(sys::RANDOM_RANGE_FLOAT).size(), 2u) << "the draws are made as usual";
    psp_write32(kContext + play_context::play_context::CONFIG_PLAY_STYLE, 1);
    EXPECT_EQ(call(0x6AA54, {0}), 0u);
    EXPECT_EQ(call(0x6A4DC, {0, 1}), 0u);
    EXPECT_EQ(kit::bytes(0, 0x400), std::vector<uint8_t>(0x400, 0));
    EXPECT_GE(scene_guard_count(SC_GUARD_NO_OBJECT), 1u);
    // The measure's unlink is still asked for (with no object it does nothing).
    EXPECT_EQ(calls_to(gfx_display::UNLINK_OBJECT).size(), 1u);
    // With an object, the same calls rescale it: the nearest edge.
    SetUp();
    // SetUp has put fail_move_ back to false, so the move answers an object again and the scale is
    // written.
    EXPECT_EQ(call(0x6A2E4, {object(1), 1, 2}), object(8));
    EXPECT_EQ(xs(object(8)), 1.25f);
    EXPECT_EQ(scene_guard_count(SC_GUARD_NO_OBJECT), 0u);
}

} // namespace
