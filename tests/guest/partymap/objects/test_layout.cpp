// The layout pass of an event object: the anchor copy, the raise and the
// lean sequences, the kinds' own adjustments, layers by row and the
// placement layers of moved objects, and the entries that resume it.
#include "objects_kit.h"
#include "guest/gfx/display/exports.h"

#include <vector>

using namespace pmo;
using namespace pmo::ds;
using ok::kEv;

namespace {

// The objects lie 0x200 bytes apart, which matches the 512 bytes event() fills for each, so no
// fill reaches into the next object.
constexpr uint32_t kM = 0x09200000, kA = 0x09200200, kX = 0x09200400, kY = 0x09200600;
constexpr uint32_t kLabel = 0x09200800, kOverlay = 0x09200A00, kUnits = 0x09200C00, kTens = 0x09200E00,
                   kHundreds = 0x09201000;
constexpr uint32_t kDir = 0x08A03000;
constexpr uint32_t kB0 = 0x09400000, kB1 = 0x09410000, kB2 = 0x09420000, kB3 = 0x09430000;
// What a layer word reads as after event() has filled the object with markers; finding it after a
// pass means the layout did not write that layer.
constexpr uint32_t kUnset = 0xEEEEEEEE;

// Runs the layout at 0x000A3680 on a planted event and reads the results back from guest memory.
// event() rebuilds the record and its display objects and clears the log; pass() runs one layout
// and keeps what the earlier passes left, so consecutive passes show how the lean and the request
// bits develop.
struct ObjLayout : ok::ObjectsTest {
    void SetUp() override {
        ok::ObjectsTest::SetUp();
        // Returns the label it was given as the part index, so the label can be followed through
        // the log; selections() takes 0x200 off it to get the selection number.
        rk::answer(gfx_display::PART_INDEX_OF_LABEL, [](const rk::Call& c) { return c.args[2]; });
        rk::answer(gfx_display::PART_FRAME_RANGE, [](const rk::Call& c) {
            // The range comes back through the pointer in the fourth argument, so the answer has
            // to write both halfwords there.
            kit::plant16(c.args[3], {1, 2});
            return 0u;
        });
        rk::answer(gfx_display::SET_FRAME_RANGE, [](const rk::Call&) { return 0u; });
        rk::answer(gfx_display::SET_PRIORITY, [](const rk::Call&) { return 0u; });
    }
    // An event on window row `row`; its main object's animation has ended
    // when `ended`, so the animation-end check frees the selection in
    // every pass and each selection the lean asks for shows as a call.
    void event(uint32_t kind, uint32_t param, float row, uint32_t slot, bool ended = false) {
        ok::plant_event(kind, param);
        kit::plant_f32(kEv + EV_POS_Y, {row});
        kit::plant16(kEv + EV_SELECTION, {0, 0});
        // Twelve consecutive words: the anchor, the label, the overlay, three digit objects, the
        // two extra objects from EV_EXTRA on, and four words of which the slot number picks one.
        kit::plant32(kEv + EV_ANCHOR, {kA, kLabel, kOverlay, kUnits, kTens, kHundreds, kX, kY, kB0, kB1, kB2, kB3});
        // In these tests slot 1 makes the object raised and slot 0 leaves it on its anchor.
        kit::plant32(kEv + EV_SLOT, {slot, kM, 0});
        for (uint32_t o : {kM, kA, kX, kY, kLabel, kOverlay, kUnits, kTens, kHundreds}) kit::fill(o, 512, ok::kMarker);
        kit::plant16(kA + gfx_display::display_object::FLAGS, {0x0003});
        kit::plant16(kA + gfx_display::display_object::PLACE, {100, 200});
        // Two equal words stand for an animation that has reached its end; 320 against 0 is one
        // still under way.
        kit::plant32(kM + gfx_display::display_object::END, {320, ended ? 320u : 0u});
        rk::g_log.clear();
    }
    // Only the first word at kDir is planted: its sign sets the direction of the lean. With g at 1
    // the layout writes the main object's layer directly.
    void pass(float f, uint32_t g = 1) {
        kit::plant_f32(kDir, {f});
        rk::call(0x000A3680, {kEv, kDir, g});
    }
    // The selections asked for since the log was cleared.
    std::vector<uint32_t> selections() {
        std::vector<uint32_t> out;
        for (const rk::Call& c : rk::calls_to(gfx_display::PART_INDEX_OF_LABEL)) out.push_back(c.args[2] - 0x200);
        return out;
    }
    int16_t lean() { return (int16_t)psp_read16(kEv + EV_LEAN); }
    uint32_t flags() { return psp_read32(kEv + EV_FLAGS); }
    uint32_t layer(uint32_t o) { return psp_read32(o + gfx_display::display_object::LAYER); }
    uint32_t x(uint32_t o) { return psp_read16(o + gfx_display::display_object::PLACE); }
    uint32_t y(uint32_t o) { return psp_read16(o + gfx_display::display_object::PLACE_Y); }
};

// With a null main object the pass ends before doing anything: both request bits stay pending in
// the record, and the extra objects are left alone as well.
TEST_F(ObjLayout, WithoutMainObjectNothingIsTouched) {
    event(7, 0, 1.0f, 1);
    kit::plant32(kEv + EV_DISPLAY, {0, 0x02u | 0x04u});
    const auto before = kit::bytes(kEv, EV_SIZE);
    pass(1.0f);
    EXPECT_EQ(kit::bytes(kEv, EV_SIZE), before);
    EXPECT_TRUE(rk::g_log.empty());
    EXPECT_EQ(layer(kX), kUnset);
}

TEST_F(ObjLayout, MainObjectFollowsItsAnchor) {
    // Raised: lifted by 112 and moved by the lean before this pass's step.
    event(9, 0, 0.0f, 1);
    kit::plant16(kEv + EV_LEAN, {8});
    // Of the record the layout writes the lean, the selection and the request bits.
    const kit::Untouched u(kEv, EV_SIZE, {{EV_POS_X, 8}, {EV_KIND, 4}, {EV_SELECTION, 4}, {EV_ANCHOR, 48},
                                          {EV_SLOT, 12}});
    pass(1.0f);
    // The four bytes at EV_SELECTION hold two halfwords, the selection and then the lean, so this
    // one entry allows for both.
    EXPECT_TRUE(u.only({{EV_SELECTION, 4}, {EV_FLAGS, 4}}));
    // The anchor is at (100, 200): 100 + 8 = 108 and 200 - 112 = 88. The lean of 8 is used before
    // it steps down to 4.
    EXPECT_EQ(x(kM), 108u);
    EXPECT_EQ(y(kM), 88u);
    EXPECT_EQ(psp_read16(kM + gfx_display::display_object::FLAGS), 0x0003u);
    EXPECT_EQ(lean(), 4);
    // Not raised: the anchor's place exactly; lean, request and selection
    // left alone, no animation-end check.
    event(9, 0, 0.0f, 0, true);
    // Plants selection 5 and lean 8 together, as the two halfwords are neighbours.
    kit::plant16(kEv + EV_SELECTION, {5, 8});
    kit::plant32(kEv + EV_FLAGS, {0x02u | 1});
    pass(1.0f);
    EXPECT_EQ(x(kM), 100u);
    EXPECT_EQ(y(kM), 200u);
    EXPECT_EQ(lean(), 8);
    EXPECT_EQ(psp_read16(kEv + EV_SELECTION), 5u);
    // The raise request is used up only while the object is raised; here it stays pending.
    EXPECT_EQ(flags(), 0x02u | 1);
    EXPECT_TRUE(selections().empty());
    // The position wraps at 16 bits.
    event(9, 0, 0.0f, 1);
    kit::plant16(kA + gfx_display::display_object::PLACE, {0xFFFE, 50});
    kit::plant16(kEv + EV_LEAN, {4});
    pass(1.0f);
    // 0xFFFE + 4 = 0x10002, which leaves 2 in a halfword; y goes below zero and is stored as
    // 65474.
    EXPECT_EQ(x(kM), 2u);
    EXPECT_EQ(y(kM), (uint32_t)(uint16_t)(50 - 112));
}

// A raised object moves its lean by 4 a pass: with the request toward +16 or -16, without it back
// to 0, never overshooting either limit. The selection depends on the lean before the step. A
// request asks for 12 or 13 only if that lean was not 0, and a drop asks for 9 only once it was 0
// already. So 4 going to 0 selects nothing, and the next pass selects 9.
TEST_F(ObjLayout, LeanSequences) {
    struct Row {
        const char* what;
        bool request;
        float f;
        int16_t start;
        std::vector<int16_t> leans;    // after each pass
        std::vector<uint32_t> selects; // asked in each pass, 0 = none
    };
    const Row rows[] = {
        {"toward +x from rest", true, 1.0f, 0, {4, 8, 12, 16, 16}, {0, 12, 12, 12, 12}},
        {"0 is not toward +x", true, 0.0f, 0, {-4, -8, -12, -16, -16}, {0, 13, 13, 13, 13}},
        {"toward -x", true, -1.0f, 0, {-4, -8}, {0, 13}},
        {"clamped at +16", true, 1.0f, 14, {16}, {12}},
        {"reversal passes through 0", true, -1.0f, 8, {4, 0, -4, -8}, {13, 13, 0, 13}},
        {"dropped at 16", false, 1.0f, 16, {12, 8, 4, 0, 0}, {0, 0, 0, 0, 9}},
        {"dropped at -16", false, -1.0f, -16, {-12, -8, -4, 0, 0}, {0, 0, 0, 0, 9}},
        {"not a multiple of 4", false, 1.0f, 6, {2, 0, 0}, {0, 0, 9}},
        {"not a multiple of 4, below", false, 1.0f, -6, {-2, 0, 0}, {0, 0, 9}},
    };
    for (const Row& row : rows) {
        // The ended animation matters: without it, a selection that is already in place would not
        // show as a call in later passes.
        event(9, 0, 0.0f, 1, true);
        kit::plant16(kEv + EV_LEAN, {(uint16_t)row.start});
        for (size_t i = 0; i < row.leans.size(); ++i) {
            // The request is planted again for each pass because the layout clears it. The bits
            // 0x41 have nothing to do with it and must survive.
            kit::plant32(kEv + EV_FLAGS, {(row.request ? 0x02u : 0u) | 0x41});
            rk::g_log.clear();
            pass(row.f);
            EXPECT_EQ(lean(), row.leans[i]) << row.what << " pass " << i;
            const std::vector<uint32_t> want = row.selects[i] ? std::vector<uint32_t>{row.selects[i]}
                                                               : std::vector<uint32_t>{};
            EXPECT_EQ(selections(), want) << row.what << " pass " << i;
            EXPECT_EQ(flags(), 0x41u) << row.what;
        }
    }
}

TEST_F(ObjLayout, LayersByRow) {
    struct Row {
        uint32_t kind, param;
        float row;
        // Bit 0x04 asks for a placement layer, which adds 160, 180, 200 or 240 for kinds 7, 10, 6
        // and 11; kind 7 on row 2 gets 160 - 8 + 120 = 272. Kinds 9 and 2 keep their ordinary
        // layer.
        uint32_t requests;
        uint32_t main;   // main object's layer
        uint32_t dy;     // main object's y below the anchor's
        uint32_t flag;   // 0x1000 on the main object
        // One below the main object's layer for kinds 1 and 23, which keeps the companion next to
        // it; the other kinds leave the label unwritten.
        uint32_t companion; // layer of the label (gate) or overlay (block)
    };
    const Row rows[] = {
        {9, 0, 0.0f, 0, 120, 0, 0, kUnset},
        {9, 0, 2.0f, 0, 112, 0, 0, kUnset},
        {9, 0, 3.9f, 0, 108, 0, 0, kUnset},
        {9, 0, -0.5f, 0, 120, 0, 0, kUnset},
        {9, 0, 11.0f, 0, 76, 0, 0, kUnset},
        {2, 0x0100, 3.9f, 0, (uint32_t)(-2 - 12 + 120), 40, 0, kUnset},
        {2, 0x0000, 1.0f, 0, 116, 8, 0, kUnset},
        {2, 0x0200, 0.0f, 0, 120, 0, 0, kUnset},
        {1, 0x0105, 0.0f, 0, 118, 40, 0x1000, 117},
        {1, 0x0005, 2.0f, 0, 112, 8, 0x1000, 111},
        {23, 0x0500, 1.0f, 0, 116, 0, 0x1000, 115},
        {7, 0, 2.0f, 0x04u, 160 - 8 + 120, 0, 0, kUnset},
        {10, 0, 2.0f, 0x04u, 180 - 8 + 120, 0, 0, kUnset},
        {6, 0, 2.0f, 0x04u, 200 - 8 + 120, 0, 0, kUnset},
        {11, 0, 2.0f, 0x04u, 240 - 8 + 120, 0, 0, kUnset},
        {9, 0, 2.0f, 0x04u, 112, 0, 0, kUnset},
        {7, 0, 2.0f, 0x02u, 112, 0, 0, kUnset},
        {2, 0x0100, 1.0f, 0x04u, (uint32_t)(-2 - 4 + 120), 40, 0, kUnset},
    };
    for (const Row& row : rows) {
        event(row.kind, row.param, row.row, 0);
        kit::plant32(kEv + EV_FLAGS, {row.requests | 0x100});
        pass(1.0f);
        const std::string what = std::to_string(row.kind) + " row " + std::to_string(row.row);
        EXPECT_EQ(layer(kM), row.main) << what;
        EXPECT_EQ(y(kM), 200 + row.dy) << what;
        EXPECT_EQ(psp_read16(kM + gfx_display::display_object::FLAGS), 0x0003 | row.flag) << what;
        // The 0x04 request is cleared even for a kind without a placement layer, while 0x02 stays
        // because slot 0 is not raised.
        EXPECT_EQ(flags(), (row.requests & ~0x04u) | 0x100) << what;
        EXPECT_EQ(layer(row.kind == 23 ? kOverlay : kLabel), row.companion) << what;
        // The extra objects follow the main object as the kinds left it.
        EXPECT_EQ(layer(kX), row.main - 1) << what;
        EXPECT_EQ(layer(kY), row.main - 2) << what;
        EXPECT_EQ(psp_read16(kX + gfx_display::display_object::FLAGS), 0x0003 | row.flag) << what;
        EXPECT_EQ(psp_read16(kY + gfx_display::display_object::FLAGS), 0x0003 | row.flag) << what;
        // The extra objects sit at fixed offsets from the main object, (16, 60) and (40, 48), so
        // they move down with it by dy.
        EXPECT_EQ(x(kX), 116u) << what;
        EXPECT_EQ(y(kX), 260 + row.dy) << what;
        EXPECT_EQ(x(kY), 140u) << what;
        EXPECT_EQ(y(kY), 248 + row.dy) << what;
        // With the direct flag set, the layer is stored in the object and no reinsertion is asked
        // for.
        EXPECT_TRUE(rk::calls_to(gfx_display::SET_PRIORITY).empty()) << what;
    }
    // The placement layer holds for the one pass that sees the request.
    event(7, 0, 2.0f, 0);
    kit::plant32(kEv + EV_FLAGS, {0x04u});
    pass(1.0f);
    EXPECT_EQ(layer(kM), 272u);
    // The first pass cleared the request, so the layer falls from 272 back to the row's own 112.
    pass(1.0f);
    EXPECT_EQ(layer(kM), 112u);
    // Empty extra slots are passed over.
    event(9, 0, 0.0f, 0);
    kit::plant32(kEv + EV_EXTRA, {0, 0});
    pass(1.0f);
    EXPECT_EQ(layer(kM), 120u);
}

// Only the low byte of the flag counts, so 0x100 behaves like 0. Slot 2 picks kB2 as the first
// argument of the call.
TEST_F(ObjLayout, WithoutDirectFlagTheMainObjectIsReinserted) {
    for (uint32_t g : {0u, 0x100u}) {
        event(9, 0, 2.0f, 2);
        pass(1.0f, g);
        const auto calls = rk::calls_to(gfx_display::SET_PRIORITY);
        ASSERT_EQ(calls.size(), 1u) << g;
        EXPECT_EQ(calls[0].args[0], kB2);
        EXPECT_EQ(calls[0].args[1], kM);
        EXPECT_EQ(calls[0].args[2], 112u);
        // The answer for SET_PRIORITY writes nothing, so the main object keeps its marker. The
        // extra objects still get 111 and 110, which shows that their layers come from the
        // computed 112 and not from the main object's field.
        EXPECT_EQ(layer(kM), kUnset);
        EXPECT_EQ(layer(kX), 111u);
        EXPECT_EQ(layer(kY), 110u);
    }
}

// Each entry resumes from s0-s3 and the frame the layout opened.
TEST_F(ObjLayout, EntriesResumeFromTheFrame) {
    constexpr uint32_t U = kUnset;
    struct Row {
        uint32_t entry, kind, param, requests;
        int16_t lean;
        // s3 carries the kind's amount for the layer into the later steps: entering at 0x000A3890
        // with 5 gives 125. At 0x000A3840 it is set afresh, so the planted 77 leaves no trace.
        uint32_t s3, v0;
        int16_t lean_after;
        uint32_t select; // asked, 0 = none
        uint32_t main, x, y;
    };
    // The -2 taken off the layer, in the unsigned form a register holds; adding 120 wraps round to
    // 118.
    const uint32_t m2 = (uint32_t)-2;
    // The entries from 0x000A393C to 0x000A3954 lie past the choice by kind, so kind 9 gets
    // placement layers there too: 160 + 120 = 280, and likewise 300, 320 and 360.
    const Row rows[] = {
        {0x000A3714, 9, 0, 0x02u, 0, 0, 0, 4, 0, 120, 119, 118},
        {0x000A374C, 9, 0, 0x02u, 4, 0, 0, 8, 12, 120, 119, 118},
        {0x000A375C, 9, 0, 0x02u, 14, 0, 0, 16, 0, 120, 119, 118},
        {0x000A3784, 9, 0, 0x02u, 0, 0, 0, -4, 0, 120, 119, 118},
        {0x000A379C, 9, 0, 0x02u, -4, 0, 0, -8, 13, 120, 119, 118},
        {0x000A37AC, 9, 0, 0x02u, -14, 0, 0, -16, 0, 120, 119, 118},
        {0x000A37D4, 9, 0, 0, 6, 0, 0, 2, 0, 120, 119, 118},
        {0x000A37FC, 9, 0, 0, -2, 0, 0, 0, 0, 120, 119, 118},
        {0x000A3820, 9, 0, 0, 0, 0, 0, 0, 9, 120, 119, 118},
        {0x000A3830, 9, 0, 0x02u, 0, 0, 0, 0, 0, 120, 119, 118},
        {0x000A3840, 2, 0x0100, 0, 0, 77, 0, 0, 0, 118, 117, 116},
        {0x000A3870, 23, 0, 0, 0, 0, 0, 0, 0, 120, 119, 118},
        {0x000A3890, 9, 0, 0, 0, 5, 0, 0, 0, 125, 124, 123},
        {0x000A3898, 1, 0x0100, 0, 0, 0, 0, 0, 0, 118, 117, 116},
        {0x000A38BC, 1, 0, 0, 0, 0, m2, 0, 0, 118, 117, 116},
        {0x000A38D0, 1, 0, 0, 0, m2, 0, 0, 0, 118, 117, 116},
        {0x000A38D8, 2, 0, 0, 0, 0, 0, 0, 0, 120, 119, 118},
        {0x000A38EC, 2, 0, 0, 0, 0, m2, 0, 0, 118, 117, 116},
        {0x000A38F0, 7, 0, 0x04u, 0, 0, 0, 0, 0, 280, 279, 278},
        {0x000A38F0, 9, 0, 0x04u, 0, 40, 0, 0, 0, 160, 159, 158},
        {0x000A393C, 9, 0, 0, 0, 0, 0, 0, 0, 280, 279, 278},
        {0x000A3944, 9, 0, 0, 0, 0, 0, 0, 0, 300, 299, 298},
        {0x000A394C, 9, 0, 0, 0, 0, 0, 0, 0, 320, 319, 318},
        {0x000A3954, 9, 0, 0, 0, 0, 0, 0, 0, 360, 359, 358},
        {0x000A395C, 9, 0, 0x04u, 0, 10, 0, 0, 0, 130, 129, 128},
        {0x000A39A0, 9, 0, 0, 0, 0, 0, 0, 0, U, 119, 118},
        {0x000A39A8, 9, 0, 0, 0, 0, 0, 0, 0, 120, 119, 118},
        {0x000A39B0, 9, 0, 0, 0, 0, 0, 0, 0, U, 119, 118},
        {0x000A39EC, 9, 0, 0, 0, 0, 0, 0, 0, U, U, 118},
        {0x000A3A24, 9, 0, 0, 0, 0, 0, 0, 0, U, U, U},
    };
    for (const Row& row : rows) {
        event(row.kind, row.param, 0.0f, 1, true);
        kit::plant16(kEv + EV_LEAN, {(uint16_t)row.lean});
        kit::plant32(kEv + EV_FLAGS, {row.requests});
        const uint32_t sp = kit::kStackTop - LAYOUT_FRAME;
        // The first four words are the caller's s0 to s3, which the layout loads back as it
        // returns; the checks at the end look for the first and the fourth.
        kit::plant32(sp, {0x5A5A0001, 0x5A5A0002, 0x5A5A0003, 0x5A5A0004, 0});
        kit::plant_f32(sp + LAYOUT_LEAN, {1.0f});
        uint32_t* r = psp_cpu.gpr;
        r[PSP_SP] = sp;
        // An entry takes its state from these registers instead of from arguments, so they have to
        // hold what the earlier part of the layout would have left.
        r[PSP_S0] = kEv;
        r[PSP_S1] = kDir;
        r[PSP_S2] = 1;
        r[PSP_S3] = row.s3;
        r[PSP_V0] = row.v0;
        kit::call(row.entry);
        // Names the entry by its distance from the start of the layout, in decimal: 0x000A3714 is
        // shown as 148.
        const std::string what = "entry " + std::to_string(row.entry - 0x000A3680);
        EXPECT_EQ(lean(), row.lean_after) << what;
        const std::vector<uint32_t> want = row.select ? std::vector<uint32_t>{row.select} : std::vector<uint32_t>{};
        EXPECT_EQ(selections(), want) << what;
        EXPECT_EQ(layer(kM), row.main) << what;
        EXPECT_EQ(layer(kX), row.x) << what;
        EXPECT_EQ(layer(kY), row.y) << what;
        // Each entry has to close the frame it was given, or the stack pointer would end up
        // LAYOUT_FRAME bytes too low.
        EXPECT_EQ(r[PSP_SP], kit::kStackTop) << what;
        EXPECT_EQ(r[PSP_S0], 0x5A5A0001u) << what;
        EXPECT_EQ(r[PSP_S3], 0x5A5A0004u) << what;
    }
}

} // namespace
