// Elements: binding to the current object, the lookup, tests and switch,
// the restart of an element's clip and placing.
#include "layers_kit.h"
#include "guest/gfx/display/exports.h"

namespace {

using namespace lk;

// ICON is the current object of layer 1, and no element is bound yet. Binding stores the current
// object, its layer and a frame range in an element; from then on the object is reached through
// the element's id, whichever object is current.
class LayersElements : public ::testing::Test {
protected:
    void SetUp() override {
        lk::setup();
        manager(2, 8);
        loaded(1);
        parts({"FRAME", "ICON"});
        obj = create(1, "ICON");
        d = display_of(obj);
        g_log.clear();
    }
    uint32_t obj = 0, d = 0;
};

// Number 3 means id 0x203, with 0x383 as the fallback. Both are listed here, so the single lookup
// and frames 10 to 15 show that a hit ends the search. The element id is cut to 16 bits: 0x10002
// is element 2.
TEST_F(LayersElements, BindingByNumberPrefersThePlainId) {
    g_anim_ids[{d, 0x203}] = 4;
    g_anim_ids[{d, 0x383}] = 6;
    g_ranges[4] = {10, 15};
    g_ranges[6] = {30, 35};
    const uint32_t e = element(2);
    psp_write32(e + ELEM_FLAGS, 0xF0);
    call(0x3B840, {kMgr, 0x10002, 3, 7, 0});
    EXPECT_EQ(calls_to(gfx_display::PART_INDEX_OF_LABEL).size(), 1u);
    EXPECT_EQ(sh(e + ELEM_FIRST), 10);
    EXPECT_EQ(sh(e + ELEM_LAST), 15);
    EXPECT_EQ(w(e + ELEM_KEY), kit::name_hash("ICON"));
    EXPECT_EQ(w(e + ELEM_FLAGS), 0xF1u); // other bits stay
    EXPECT_EQ(h(e + ELEM_LAYER), 1u);
    EXPECT_EQ(w(e + ELEM_LAYER_PTR), layer(1));
    EXPECT_EQ(w(e + ELEM_OBJECT), obj);
    // The fallback id only when the plain one is missing.
    g_anim_ids.erase({d, 0x203});
    // The last two arguments set bits 0 and 1 on any nonzero value and clear them on zero, so 0, 9
    // turns 0xF1 into 0xF2.
    call(0x3B840, {kMgr, 2, 3, 0, 9});
    EXPECT_EQ(sh(e + ELEM_FIRST), 30);
    EXPECT_EQ(w(e + ELEM_FLAGS), 0xF2u);
    // Neither: the old range stays.
    g_anim_ids.clear();
    g_log.clear();
    call(0x3B840, {kMgr, 2, 3, 1, 1});
    EXPECT_TRUE(calls_to(gfx_display::PART_FRAME_RANGE).empty());
    EXPECT_EQ(sh(e + ELEM_FIRST), 30);
    EXPECT_EQ(sh(e + ELEM_LAST), 35);
    EXPECT_EQ(w(e + ELEM_FLAGS), 0xF3u);
    // A missing clip does not stop the binding: the options above were still stored, and only this
    // counter reports the miss.
    EXPECT_EQ(ui_layers_guard_count(LM_GUARD_NO_ANIMATION), 1u);
}

TEST_F(LayersElements, BindingByIndexAndByRange) {
    g_ranges[2] = {4, 9};
    const uint32_t e = element(5);
    call(0x3B9EC, {kMgr, 5, 2, 1, 1});
    EXPECT_EQ(sh(e + ELEM_FIRST), 4);
    EXPECT_EQ(sh(e + ELEM_LAST), 9);
    EXPECT_EQ(w(e + ELEM_FLAGS), 3u);
    call(0x3B9EC, {kMgr, 5, 0xFFFFFFFF, 0, 0}); // a missing index keeps the range
    EXPECT_EQ(sh(e + ELEM_FIRST), 4);
    EXPECT_EQ(w(e + ELEM_FLAGS), 0u);
    struct Row {
        uint32_t first, span;
        int32_t last;
    };
    // The last frame is first plus span in 16 bits: 0xFFFB counts as -5, so 20 gives 15, and
    // 0x7FFF + 1 wraps to -32768. A span of 0 is a single frame.
    for (const Row& row : {Row{20, 0, 20}, Row{20, 0xFFFB, 15}, Row{0x7FFF, 1, -32768}}) {
        psp_write32(e + ELEM_FLAGS, 2);
        call(0x3BB14, {kMgr, 5, row.first, row.span, 1});
        EXPECT_EQ(h(e + ELEM_FIRST), row.first & 0xFFFF);
        EXPECT_EQ(sh(e + ELEM_LAST), row.last);
        EXPECT_EQ(w(e + ELEM_FLAGS), 1u); // the loop from t0, the second option cleared
    }
}

// The table holds ids 0 to 7, so 8 is the first one past it. In the third call the id is good and
// only the current object is missing.
TEST_F(LayersElements, BindingWithoutAnElementOrCurrentObjectDoesNothing) {
    const std::vector<uint8_t> before = kit::bytes(element(7), ELEM_SIZE);
    call(0x3BB14, {kMgr, 8, 1, 1, 1});         // past the count
    call(0x3BB14, {kMgr, 0xFFFF, 1, 1, 1});
    psp_write32(layer(1) + LAYER_CURRENT, 0);
    call(0x3BB14, {kMgr, 7, 1, 1, 1});
    EXPECT_EQ(kit::bytes(element(7), ELEM_SIZE), before);
    EXPECT_TRUE(g_log.empty());
}

// A bound element: id 1 on the object, frames 2..9.
class LayersElementBound : public LayersElements {
protected:
    void SetUp() override {
        LayersElements::SetUp();
        // Binding by range needs no planted animation. The last frame is 2 + 7 = 9, and at 32
        // positions a frame the clip runs from 64 to 288.
        call(0x3BB14, {kMgr, 1, 2, 7, 0});
        e = element(1);
        g_log.clear();
    }
    uint32_t e = 0;
};

TEST_F(LayersElementBound, TestsReadTheFlagsAndPositions) {
    EXPECT_EQ(call(0x3BEF4, {kMgr, 0x10001}), d);
    struct Row {
        uint32_t flags;
        int32_t pos, end;
        uint32_t done, at_end, shown, first, last;
    };
    // The rows tell similar tests apart. Done follows bit 0x2000 and not the position; at_end
    // compares the position with the display object's END; first and last compare it with the
    // element's own frames, at 64 and 288. So -5 with an END of -10 is at the end but has reached
    // neither frame, which also shows that the comparison with 64 is signed.
    const Row rows[] = {
        {0x0003, 63, 288, 0, 0, 1, 0, 0},
        {0x0003, 64, 288, 0, 0, 1, 1, 0},
        {0x200B, 287, 288, 1, 0, 1, 1, 0},
        {0x0023, 288, 288, 0, 1, 0, 1, 1},
        {0x2000, -5, -10, 1, 1, 1, 0, 0},
    };
    for (const Row& row : rows) {
        psp_write16(d + gfx_display::display_object::FLAGS, row.flags);
        psp_write32(d + gfx_display::display_object::POS, (uint32_t)row.pos);
        psp_write32(d + gfx_display::display_object::END, (uint32_t)row.end);
        EXPECT_EQ(call(0x3C144, {kMgr, 1}), row.done) << row.flags;
        EXPECT_EQ(call(0x3C1AC, {kMgr, 1}), row.at_end) << row.pos;
        EXPECT_EQ(call(0x3C25C, {kMgr, 1}), row.shown) << row.flags;
        EXPECT_EQ(call(0x3C294, {kMgr, 1}), row.first) << row.pos;
        EXPECT_EQ(call(0x3C2F4, {kMgr, 1}), row.last) << row.pos;
    }
    // A missing element is not running: ended, every frame reached, not shown.
    for (uint32_t id : {3u, 8u}) {
        psp_write32(element(3) + ELEM_OBJECT, 0);
        EXPECT_EQ(call(0x3BEF4, {kMgr, id}), 0u);
        EXPECT_EQ(call(0x3C144, {kMgr, id}), 1u);
        EXPECT_EQ(call(0x3C1AC, {kMgr, id}), 1u);
        EXPECT_EQ(call(0x3C25C, {kMgr, id}), 0u);
        EXPECT_EQ(call(0x3C294, {kMgr, id}), 1u);
        EXPECT_EQ(call(0x3C2F4, {kMgr, id}), 1u);
    }
}

TEST_F(LayersElementBound, TheSwitchSetsHiddenAndStoresTheValue) {
    struct Row {
        uint32_t before, value, after;
    };
    for (const Row& row : {Row{0x2029, 2, 0x2009}, Row{0x0023, 0, 0x0023}, Row{0x1008, 0, 0x1028}}) {
        psp_write16(d + gfx_display::display_object::FLAGS, row.before);
        call(0x3C1F4, {kMgr, 1, row.value});
        EXPECT_EQ(h(d + gfx_display::display_object::FLAGS), row.after);
        EXPECT_EQ(w(obj + OBJ_SHOWN), row.value);
    }
    call(0x3C1F4, {kMgr, 6, 0}); // unbound: nothing
    EXPECT_EQ(w(obj + OBJ_SHOWN), 0u);
}

TEST_F(LayersElementBound, RestartBuildsTheFlagWordAndStartsTheRange) {
    struct Row {
        uint32_t element_flags, backwards, flags;
        int32_t pos;
    };
    // Bit 0 of the element's flags becomes 0x8 and bit 1 becomes 0x1000, on a base of 3. Any
    // nonzero third argument, 0x100 included, adds 0x10 and starts at the last frame, 9 * 32 =
    // 288. The old hidden and done bits do not survive.
    const Row rows[] = {{0, 0, 0x0003, 64}, {3, 5, 0x101B, 288}, {1, 0, 0x000B, 64}, {2, 0, 0x1003, 64},
                        {0, 0x100, 0x0013, 288}};
    for (const Row& row : rows) {
        g_log.clear();
        psp_write32(e + ELEM_FLAGS, row.element_flags);
        psp_write16(d + gfx_display::display_object::FLAGS, 0x2023);
        call(0x3C048, {kMgr, 0x10001, row.backwards});
        EXPECT_EQ(h(d + gfx_display::display_object::FLAGS), row.flags) << row.element_flags;
        EXPECT_EQ(h(d + gfx_display::display_object::VALUE), 40u);
        EXPECT_EQ(w(d + gfx_display::display_object::START), 64u);
        EXPECT_EQ(w(d + gfx_display::display_object::END), 288u);
        EXPECT_EQ((int32_t)w(d + gfx_display::display_object::POS), row.pos);
        ASSERT_EQ(calls_to(gfx_display::UPDATE_OBJECT).size(), 1u);
        EXPECT_EQ(calls_to(gfx_display::UPDATE_OBJECT)[0].args[0], layer(1) + 4);
    }
}

TEST_F(LayersElementBound, PlacingResolvesOnlyWithTheSwitchAndAlwaysTransforms) {
    // The anchor now becomes the current object, but element 1 still leads to the object bound
    // before.
    const uint32_t anchor = create(1, "FRAME");
    psp_write32(obj + OBJ_ANCHOR, anchor);
    psp_write32(obj + OBJ_DETACHED, 0);
    psp_write32(d + gfx_display::display_object::PARENT, 0x99);
    g_log.clear();
    call(0x3BF14, {kMgr, obj});
    EXPECT_EQ(callees(), std::vector<uint32_t>{gfx_display::UPDATE_OBJECT});
    EXPECT_EQ(calls_to(gfx_display::UPDATE_OBJECT)[0].args[2], 0x99u);
    EXPECT_FALSE(h(d + gfx_display::display_object::FLAGS) & gfx_display::display_object::FLAG_NO_CHILDREN);
    // With the switch on, placing looks for the attach point on the anchor's display object. None
    // is planted yet, so the restart's 0x0003 ends as 0x0023 and the object is marked detached.
    psp_write32(kMgr + MGR_ATTACH, 1);
    g_log.clear();
    call(0x3C048, {kMgr, 1, 0}); // the restart's placing hides it again
    EXPECT_EQ(h(d + gfx_display::display_object::FLAGS), 0x0023u);
    EXPECT_EQ(w(obj + OBJ_DETACHED), 1u);
    ASSERT_EQ(calls_to(gfx_display::UPDATE_OBJECT).size(), 1u);
    EXPECT_EQ(calls_to(gfx_display::UPDATE_OBJECT)[0].args[2], 0u); // the follow target the miss left
    // With the attach point there it stays shown.
    g_entries_by_id[{display_of(anchor), 0x200}] = entry();
    call(0x3C048, {kMgr, 1, 0});
    EXPECT_EQ(h(d + gfx_display::display_object::FLAGS), 0x0003u);
}

TEST_F(LayersElementBound, AttachmentByElementId) {
    EXPECT_EQ(call(0x3D5E4, {kMgr, 1}), 1u);          // no anchor
    psp_write32(obj + OBJ_ANCHOR, obj);
    EXPECT_EQ(call(0x3D5E4, {kMgr, 1}), 0u);          // no attach point
    EXPECT_EQ(call(0x3D5E4, {kMgr, 0x10001}), 0u);    // a full-word index past the table
    EXPECT_EQ(call(0x3D5E4, {kMgr, 4}), 0u);          // unbound
    // Both lookups belong to the second call, the only one with a bound object and an anchor. Had
    // 0x10001 been cut to 16 bits as in the restart, it would have reached element 1 and added two
    // more.
    EXPECT_EQ(calls_to(gfx_display::FIND_CHILD_BY_LABEL).size(), 2u);
}

// Id 8 is past the table, id 3 is in it but unbound, and the placing gets a null object. Each must
// return before it writes to the display object or calls out.
TEST_F(LayersElementBound, RestartOfAMissingElementDoesNothing) {
    const std::vector<uint8_t> before = kit::bytes(d, 512);
    call(0x3C048, {kMgr, 8, 0});
    call(0x3C048, {kMgr, 3, 0});
    call(0x3BF14, {kMgr, 0});
    EXPECT_EQ(kit::bytes(d, 512), before);
    EXPECT_TRUE(g_log.empty());
}

} // namespace
