// Operations on the current object: restarts, hide and rewind, the
// animation-id lookup, the slot entry switch, priority, the show switch,
// state tests, accessors, part entries and their placement, the part
// position and the layer rectangle.
#include "layers_kit.h"
#include "guest/gfx/display/exports.h"

#include <cmath>

namespace {

using namespace lk;

// Each test starts with FRAME in layer 0 and ICON in layer 2. A creation makes its layer current,
// so the functions under test, which are given only the manager, act on ICON; swapping the two
// creations would aim them at FRAME. The functions are called by address and judged by the memory
// they leave and by the calls the fakes record.
class LayersCurrent : public ::testing::Test {
protected:
    void SetUp() override {
        lk::setup();
        manager(3, 4);
        loaded(2);
        parts({"FRAME", "ICON"});
        other = create(0, "FRAME");
        obj = create(2, "ICON");
        d = display_of(obj);
        // Drops the calls the creations made, so that index 0 in a test's list is the test's own
        // first call.
        g_log.clear();
    }
    uint32_t other = 0, obj = 0, d = 0;
};

// Each argument adds one bit to a base word of 3: the first 0x8, the second 0x10, the third
// 0x1000, so {5, 0, 7} gives 0x100B. The old 0x2023 is replaced and not merged, which drops its
// bits 0x2000 and 0x20.
TEST_F(LayersCurrent, RestartWithChoicesReplacesTheFlagWord) {
    struct Row {
        uint32_t a1, a2, a3, flags;
    };
    const Row rows[] = {{0, 0, 0, 0x0003}, {5, 0, 7, 0x100B}, {1, 1, 1, 0x101B}, {0x100, 0, 0, 0x000B},
                        {0, 1, 0, 0x0013}};
    for (const Row& row : rows) {
        g_log.clear();
        psp_write16(d + gfx_display::display_object::FLAGS, 0x2023);
        psp_write32(d + gfx_display::display_object::POS, 77);
        call(0x3C354, {kMgr, row.a1, row.a2, row.a3});
        EXPECT_EQ(h(d + gfx_display::display_object::FLAGS), row.flags);
        EXPECT_EQ(h(d + gfx_display::display_object::VALUE), 40u);
        // Zero also for the rows with bit 0x10, because the fake whole-range call puts the
        // position at 0 without looking at the direction.
        EXPECT_EQ(w(d + gfx_display::display_object::POS), 0u);
        EXPECT_EQ(callees(), (std::vector<uint32_t>{gfx_display::SET_WHOLE_RANGE, gfx_display::UPDATE_OBJECT}));
        EXPECT_EQ(calls_to(gfx_display::SET_WHOLE_RANGE)[0].args[0], layer(2) + 4);
    }
}

// Hiding turns 0x000B into 0x0023: the loop bit 0x8 goes and the hidden bit 0x20 comes. The object
// is then updated under the parent it already has, here the planted 0x88.
TEST_F(LayersCurrent, HideAndRewind) {
    psp_write16(d + gfx_display::display_object::FLAGS, 0x000B);
    psp_write32(d + gfx_display::display_object::PARENT, 0x88);
    call(0x3C54C, {kMgr});
    EXPECT_EQ(h(d + gfx_display::display_object::FLAGS), 0x0023u);
    EXPECT_EQ(w(obj + OBJ_SHOWN), 0u);
    EXPECT_EQ(w(d + gfx_display::display_object::POS), 0u);
    EXPECT_EQ(w(d + gfx_display::display_object::END), 99u * 32);
    EXPECT_EQ(calls_to(gfx_display::UPDATE_OBJECT)[0].args[2], 0x88u);
}

// Id 0x205 falls back to 0x385, and 0x385 to itself. When both miss, the object is hidden and the
// pair is asked once more before 0xFFFFFFFF is returned, so a full miss costs four lookups and
// changes the flag word.
TEST_F(LayersCurrent, TheIdLookupFallsBackAndHidesOnAMiss) {
    struct Row {
        uint32_t id;
        std::vector<std::pair<uint32_t, uint32_t>> listed;
        uint32_t result;
        std::vector<uint32_t> asked;
        bool hidden;
    };
    const Row rows[] = {
        {0x205, {{0x205, 3}}, 3, {0x205}, false},
        {0x205, {{0x385, 4}}, 4, {0x205, 0x385}, false},
        {0x205, {}, 0xFFFFFFFF, {0x205, 0x385, 0x205, 0x385}, true},
        {0x385, {}, 0xFFFFFFFF, {0x385, 0x385, 0x385, 0x385}, true},
    };
    for (const Row& row : rows) {
        g_log.clear();
        // The rows share one display object; an id left from the row before would turn a later
        // miss into a hit.
        g_anim_ids.clear();
        for (auto [id, index] : row.listed) g_anim_ids[{d, id}] = index;
        psp_write16(d + gfx_display::display_object::FLAGS, 0x0003);
        EXPECT_EQ(call(0x3C630, {kMgr, row.id, 0x999}), row.result);
        std::vector<uint32_t> asked;
        for (const Call& c : calls_to(gfx_display::PART_INDEX_OF_LABEL)) asked.push_back(c.args[2]);
        EXPECT_EQ(asked, row.asked);
        EXPECT_EQ(h(d + gfx_display::display_object::FLAGS), row.hidden ? 0x23u : 0x03u);
        if (row.hidden) { // the hide comes between the two pairs of lookups
            EXPECT_EQ(callees(),
                      (std::vector<uint32_t>{gfx_display::PART_INDEX_OF_LABEL, gfx_display::PART_INDEX_OF_LABEL, gfx_display::SET_WHOLE_RANGE,
                                                        gfx_display::UPDATE_OBJECT, gfx_display::PART_INDEX_OF_LABEL,
                                                        gfx_display::PART_INDEX_OF_LABEL}));
        }
    }
}

// Slot 3 reaches its entry in two steps: id 0x383 gives index 2, and index 2 gives the entry. A
// nonzero value clears the hidden bit 0x2 (7 to 5), and zero sets it (5 to 7).
TEST_F(LayersCurrent, TheSlotEntrySwitch) {
    g_anim_ids[{d, 0x383}] = 2;
    const uint32_t e = entry();
    g_entries_by_index[{d, 2}] = e;
    psp_write16(e + gfx_display::child_element::FLAGS, 0x0007);
    call(0x3C764, {kMgr, 3, 2});
    EXPECT_EQ(h(e + gfx_display::child_element::FLAGS), 0x0005u);
    call(0x3C764, {kMgr, 3, 0});
    EXPECT_EQ(h(e + gfx_display::child_element::FLAGS), 0x0007u);
    // Without the entry: nothing but the lookup's hide.
    g_log.clear();
    call(0x3C764, {kMgr, 4, 0});
    // No id is listed for slot 4, and the lookup's 0xFFFFFFFF is passed on as an index, so the
    // switch relies on the entry search answering 0.
    EXPECT_EQ(calls_to(gfx_display::FIND_CHILD_BY_PART)[0].args[2], 0xFFFFFFFFu);
    EXPECT_EQ(h(e + gfx_display::child_element::FLAGS), 0x0007u);
}

TEST_F(LayersCurrent, PriorityAndTheShowSwitch) {
    call(0x3C4FC, {kMgr, 0x1FFFF});
    ASSERT_EQ(calls_to(gfx_display::SET_PRIORITY).size(), 1u);
    EXPECT_EQ(calls_to(gfx_display::SET_PRIORITY)[0].args[0], layer(2) + 4);
    EXPECT_EQ(calls_to(gfx_display::SET_PRIORITY)[0].args[1], d);
    EXPECT_EQ(calls_to(gfx_display::SET_PRIORITY)[0].args[2], 0xFFFFu);
    struct Row {
        uint32_t before, value, after;
    };
    // Nonzero clears bit 0x20 and zero sets it, and the other bits stay. The argument is stored as
    // it is: 2 stays 2 and does not become 1.
    for (const Row& row : {Row{0x202B, 2, 0x200B}, Row{0x0023, 0, 0x0023}, Row{0x0008, 0, 0x0028}}) {
        psp_write16(d + gfx_display::display_object::FLAGS, row.before);
        call(0x3C81C, {kMgr, row.value});
        EXPECT_EQ(h(d + gfx_display::display_object::FLAGS), row.after);
        EXPECT_EQ(w(obj + OBJ_SHOWN), row.value);
    }
}

TEST_F(LayersCurrent, StateTestsAndAccessors) {
    struct Row {
        uint32_t flags, done, looping;
    };
    // A looping object counts as done even without bit 0x2000, so the first answer alone does not
    // tell a finished clip from a repeating one.
    for (const Row& row : {Row{0x0003, 0, 0}, Row{0x2003, 1, 0}, Row{0x000B, 1, 1}}) {
        psp_write16(d + gfx_display::display_object::FLAGS, row.flags);
        EXPECT_EQ(call(0x3C42C, {kMgr}), row.done) << row.flags;
        EXPECT_EQ(call(0x3C4A0, {kMgr}), row.looping) << row.flags;
    }
    kit::Untouched place(d + gfx_display::display_object::PLACE, 4, {}, 4);
    call(0x3C91C, {kMgr, 0x12345, 0xFFFFFFFD});
    place.expect_only({{0, 4}});
    EXPECT_EQ(h(d + gfx_display::display_object::PLACE), 0x2345u);
    EXPECT_EQ(sh(d + gfx_display::display_object::PLACE_Y), -3);
    // The move adds in 16 bits: 32767 + 1 wraps to -32768, and no carry reaches Y.
    psp_write16(d + gfx_display::display_object::PLACE, 32767);
    call(0x3C9BC, {kMgr, 1});
    EXPECT_EQ(sh(d + gfx_display::display_object::PLACE), -32768);
    EXPECT_EQ(sh(d + gfx_display::display_object::PLACE_Y), -3);
    // The matrix holds sixteenths, and the division rounds toward zero: 1000 / 16 = 62.5 gives 62,
    // and -24 / 16 = -1.5 gives -1.
    kit::plant_f32(d + gfx_display::display_object::MATRIX_X, {1000.0f, -24.0f});
    const uint32_t out = plant_block(4);
    call(0x3C950, {kMgr, out});
    EXPECT_EQ(sh(out), 62);
    EXPECT_EQ(sh(out + 2), -1);
    // The scales are passed in float registers. The first function takes both, the second only X,
    // so 2.5 stays in Y.
    psp_cpu.fpr[12] = 1.0f;
    psp_cpu.fpr[13] = 2.5f;
    call(0x3C9EC, {kMgr});
    psp_cpu.fpr[12] = 0.5f;
    call(0x3CA10, {kMgr});
    EXPECT_EQ(psp_read_f32(d + gfx_display::display_object::SCALE), 0.5f);
    EXPECT_EQ(psp_read_f32(d + gfx_display::display_object::SCALE_Y), 2.5f);
    kit::Untouched alpha(d + gfx_display::display_object::ALPHA, 1, {}, 2);
    call(0x3CA38, {kMgr, 0x1FF});
    alpha.expect_only({{0, 1}}); // the opacity byte behind it stays
    EXPECT_EQ(psp_read8(d + gfx_display::display_object::ALPHA), 0xFFu);
    EXPECT_EQ(call(0x3CABC, {0, obj}), d);
}

TEST_F(LayersCurrent, WithoutACurrentObjectNothingIsTouched) {
    psp_write32(layer(2) + LAYER_CURRENT, 0);
    g_anim_ids[{d, 0x200}] = 1;
    for (uint32_t f : {0x3C354u, 0x3C54Cu, 0x3C764u, 0x3C4FCu, 0x3C81Cu, 0x3C91Cu, 0x3C9BCu, 0x3C950u, 0x3C9ECu,
                       0x3CA10u, 0x3CA38u, 0x3CE48u, 0x3CFC4u, 0x3CD90u})
        call(f, {kMgr, 0, 0, 0, 0});
    // The answers for an absent object are done and not looping, so a caller waiting for the end
    // of a clip is not held up by it.
    EXPECT_EQ(call(0x3C42C, {kMgr}), 1u);
    EXPECT_EQ(call(0x3C4A0, {kMgr}), 0u);
    EXPECT_EQ(call(0x3C630, {kMgr, 0x200}), 0xFFFFFFFFu);
    EXPECT_EQ(call(0x3CA5C, {kMgr, 1, 0}), 0u);
    EXPECT_EQ(call(0x3BC10, {kMgr, 0}), 0u);
    EXPECT_TRUE(g_log.empty());
    // The same with a current layer past the count.
    psp_write32(layer(2) + LAYER_CURRENT, obj);
    // With three layers the valid indices are 0 to 2. The current object is put back first, so
    // that only the check of the index can stop these calls.
    psp_write16(kMgr + MGR_CURRENT, 3);
    call(0x3C354, {kMgr, 0, 0, 0});
    call(0x3CD18, {kMgr, 1, 2, 3, 4});
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(h(d + gfx_display::display_object::FLAGS), 0x6000u);
}

TEST_F(LayersCurrent, PartEntryLookups) {
    const uint32_t e = entry();
    g_entries_by_id[{d, 0xFFFFFF02}] = e;
    // The id is cut to 16 bits and sign-extended: 0x1FF02 becomes 0xFF02 and then 0xFFFFFF02.
    EXPECT_EQ(call(0x3CA5C, {kMgr, 0x1FF02, 0x10001}), e);
    const Call c = calls_to(gfx_display::FIND_CHILD_BY_LABEL)[0];
    EXPECT_EQ(c.args[0], layer(2) + 4);
    EXPECT_EQ(c.args[3], 1u);
    // By index, in the object's own layer, also while another is current.
    call(0x3BBF0, {kMgr, other});
    g_entries_by_index[{d, 0xFFFFFFFF}] = 0;
    g_entries_by_index[{d, 5}] = e;
    g_log.clear();
    EXPECT_EQ(call(0x3CAC4, {kMgr, obj, 5}), e);
    EXPECT_EQ(calls_to(gfx_display::FIND_CHILD_BY_PART)[0].args[0], layer(2) + 4);
    EXPECT_EQ(call(0x3CAC4, {kMgr, obj, 0xFFFF}), 0u);
    psp_write32(layer(2) + 4 + gfx_bundles::graphics_bundle::DEPTH, 0x10005);
    EXPECT_EQ(call(0x3CB1C, {kMgr, obj}), 0x10005u);
}

// Corners are x, y pairs in sixteenths. The first gives the position (160 / 16 = 10, 48 / 16 = 3),
// the fourth the width ((1760 - 160) / 16 = 100) and the second the height ((368 - 48) / 16 = 20).
// The 9999 in the third would show up if it were read.
TEST_F(LayersCurrent, PlacementFromAPartEntry) {
    const uint32_t e = entry();
    kit::plant16(e + gfx_display::child_element::CORNERS, {160, 48, 160, 368, 9999, 9999, 1760, 48});
    psp_write32(e + gfx_display::child_element::COLOUR, 0x80102030);
    psp_write32(e + gfx_display::child_element::LAYER, 0xFFFFFFFE);
    kit::plant_f32(e + gfx_display::child_element::MATRIX, {1.5f});
    kit::plant_f32(e + gfx_display::child_element::MATRIX_SCALE_Y, {0.25f});
    psp_write16(e + gfx_display::child_element::FLAGS, 0x0104);
    const uint32_t place = plant_block(32);
    // The second pass finds the hidden bit 0x2 already set and must still give the same placement.
    for (int k = 0; k < 2; ++k) {
        call(0x3CB4C, {0, place, e});
        const float expect[7] = {10.0f, 3.0f, -2.0f, 1.5f, 0.25f, 100.0f, 20.0f};
        for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(psp_read_f32(place + 4 * i), expect[i]) << i;
        EXPECT_EQ(w(place + 28), 0x80302010u);
        EXPECT_EQ(h(e + gfx_display::child_element::FLAGS), 0x0106u);
    }
    // Sixteenths round toward zero: -24 → -1, a width of -17 → -1.
    kit::plant16(e + gfx_display::child_element::CORNERS, {(uint16_t)-24, 0, 0, 0, 0, 0, (uint16_t)-41, 0});
    // A plain right shift by four would give -2 for both values.
    call(0x3CB4C, {0, place, e});
    EXPECT_EQ(psp_read_f32(place), -1.0f);
    EXPECT_EQ(psp_read_f32(place + 20), -1.0f);
    call(0x3CB4C, {0, place + 0x100, 0}); // no entry: nothing written
    EXPECT_EQ(w(place + 0x100), 0u);
}

TEST_F(LayersCurrent, RestartsOnAnIndexAnIdAndAFrameGroup) {
    g_ranges[3] = {10, 15};
    call(0x3CE48, {kMgr, 3, 0, 0, 0});
    EXPECT_EQ(h(d + gfx_display::display_object::FLAGS), 3u);
    EXPECT_EQ(w(d + gfx_display::display_object::START), 320u);
    EXPECT_EQ(w(d + gfx_display::display_object::END), 480u);
    EXPECT_EQ(w(d + gfx_display::display_object::POS), 320u);
    psp_write16(d + gfx_display::display_object::FLAGS, 0x2023);
    // The fake range call picks the start position from the flag word as it stands, and the old
    // 0x2023 lacks the reverse bit 0x10. It can put the position at 15 * 32 = 480 only if the new
    // word is stored before the range is set.
    call(0x3CE48, {kMgr, 3, 1, 1, 1});
    EXPECT_EQ(h(d + gfx_display::display_object::FLAGS), 0x101Bu);
    EXPECT_EQ(w(d + gfx_display::display_object::POS), 480u);
    // By id: looked up first; a missing id restarts nothing.
    g_anim_ids[{d, 0x204}] = 3;
    g_log.clear();
    call(0x3CF64, {kMgr, 0x204, 0, 0, 1});
    EXPECT_EQ(h(d + gfx_display::display_object::FLAGS), 0x1003u);
    EXPECT_EQ(calls_to(gfx_display::PART_FRAME_RANGE)[0].args[2], 3u);
    g_log.clear();
    call(0x3CF64, {kMgr, 0x207, 0, 0, 0});
    EXPECT_TRUE(calls_to(gfx_display::PART_FRAME_RANGE).empty());
    EXPECT_TRUE(calls_to(gfx_display::SET_FRAME_RANGE).empty());
    EXPECT_EQ(h(d + gfx_display::display_object::FLAGS), 0x0023u); // the lookup's miss hid it
    // Frame groups of four, in 16 bits.
    struct Row {
        uint32_t n;
        int32_t first, last;
    };
    // Group n covers frames 4n to 4n + 3, so 5 gives 20 to 23. The frames are signed 16-bit
    // numbers: 8192 * 4 = 32768 wraps to -32768. All rows play backwards, hence the position at
    // the last frame.
    for (const Row& row : {Row{5, 20, 23}, Row{8191, 32764, 32767}, Row{8192, -32768, -32765}}) {
        call(0x3CFC4, {kMgr, row.n, 0, 1, 0});
        EXPECT_EQ((int32_t)w(d + gfx_display::display_object::START), row.first * 32) << row.n;
        EXPECT_EQ((int32_t)w(d + gfx_display::display_object::END), row.last * 32) << row.n;
        EXPECT_EQ((int32_t)w(d + gfx_display::display_object::POS), row.last * 32) << row.n;
        EXPECT_EQ(h(d + gfx_display::display_object::FLAGS), 0x13u);
    }
}

// Id 0x800 leads to index 6 and that to the entry, whose first corner gives the position: -24 / 16
// rounds to -1 and 200 / 16 to 12. The last argument, 1, also hides the entry.
TEST_F(LayersCurrent, PartPositionAndLayerRectangle) {
    g_anim_ids[{d, 0x800}] = 6;
    const uint32_t e = entry();
    g_entries_by_index[{d, 6}] = e;
    kit::plant16(e + gfx_display::child_element::CORNERS, {(uint16_t)-24, 200, 0, 0, 0, 0, 0, 0});
    const uint32_t out = plant_block(4);
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    call(0x3CD90, {kMgr, out, 0x800, 1});
    EXPECT_EQ(sh(out), -1);
    EXPECT_EQ(sh(out + 2), 12);
    EXPECT_TRUE(h(e + gfx_display::child_element::FLAGS) & gfx_display::child_element::FLAG_HIDDEN);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp);
    // A part without an entry: nothing written.
    psp_write32(out, 0x5555);
    call(0x3CD90, {kMgr, out, 0x801, 0});
    EXPECT_EQ(w(out), 0x5555u);
    g_log.clear();
    call(0x3CD18, {kMgr, 0x1FFFF, 10, 0x2200, 0x1800});
    const Call c = calls_to(gfx_display::SET_BUNDLE_RECT)[0];
    EXPECT_EQ(c.args[0], layer(2) + 4);
    EXPECT_EQ(c.args[1], 2u);
    // The first argument is cut to 16 bits and sign-extended, so 0x1FFFF arrives as -1; the other
    // three pass unchanged.
    EXPECT_EQ(c.args[2], 0xFFFFFFFFu);
    EXPECT_EQ(c.args[3], 10u);
    EXPECT_EQ(c.args[4], 0x2200u);
    EXPECT_EQ(c.args[5], 0x1800u);
}

} // namespace
