// The display object update, the child element update and the element
// transform: matrices, alpha products, screen corners per rectangle mode,
// the children made and dropped by the active parts, the progress value,
// nested objects and their positions.
#include "display_kit.h"

using namespace display_kit;

namespace {

// A guest matrix applied to (x, y, 0, 1).
std::pair<float, float> apply(uint32_t m, float x, float y) {
    // The matrix is stored column by column, so the element at (row, col) lies 4 * (4 * col + row)
    // bytes in. The x translation is therefore at byte 48, which is where tests below write 160 to
    // shift a parent sideways.
    auto at = [&](int row, int col) { return psp_read_f32(m + 4 * (uint32_t)(4 * col + row)); };
    return {at(0, 0) * x + at(0, 1) * y + at(0, 3), at(1, 0) * x + at(1, 1) * y + at(1, 3)};
}

// Fixture with two animations whose parts cover different frames. Positions count 32 per frame, so
// pos 64 is frame 2 and pos 96 is frame 3. The numbers in a part list are element offsets in
// 16-bit units, the same ones plant_element takes.
class ObjectUpdate : public DisplayTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DisplayTest::SetUp());
        Package p;
        p.anims.push_back({"a", 10, 5, {0}});
        p.anims.push_back({"b", 10, 5, {0, 32, 64}});
        plant_package(p);
        plant_element(0, Element{.kind = 4, .first = 0, .end = 3});
        plant_element(32, Element{.kind = 4, .first = 2, .end = 3});
        plant_element(64, Element{.kind = 4, .first = 3, .end = 9});
        kit::plant16(kColours, {1, 1, 0, 0, 0});
    }
    // A parent of 0 updates the object on its own; otherwise the parent is an element whose matrix
    // and alpha are combined with the object's.
    static uint32_t update(uint32_t o, uint32_t parent = 0) { return call(0x653EC, {kBundle, o, parent}); }
    // Reads four corners as signed 16-bit x, y pairs, in the order top left, top right, bottom
    // right, bottom left for an unrotated rectangle.
    static std::vector<int32_t> corners(uint32_t at) {
        std::vector<int32_t> v;
        for (uint32_t i = 0; i < 8; ++i) v.push_back(s16(at + 2 * i));
        return v;
    }
    static std::vector<int32_t> parts(uint32_t o) {
        std::vector<int32_t> v;
        for (uint32_t e : children(o)) v.push_back(s16(e + CE_PART));
        return v;
    }
};

// The pivot is taken off before scaling and the position added last, both in sixteenths of a unit.
// In the first case the local origin lands at ((10 - 2) * 16, (20 - 3) * 16) = (128, 272). In the
// second, x = 32 gives (32 - 16) * 2 = 32, which would differ if the pivot were scaled separately.
TEST_F(ObjectUpdate, TheObjectMatrixIsPositionRotationScaleAndPivot) {
    struct Case {
        float sx, sy, rot;
        int16_t pivot_x, pivot_y, x, y;
        std::vector<std::array<float, 4>> points; // local (x, y) -> screen (x, y)
    };
    const std::vector<Case> cases = {
        {1, 1, 0, 2, 3, 10, 20, {{0, 0, 128, 272}, {16, 16, 144, 288}}},
        {2, 1, 0, 1, 0, 0, 0, {{16, 0, 0, 0}, {32, 0, 32, 0}}},
        {1, 1, 1.5707964f, 0, 0, 0, 0, {{16, 0, 0, 16}, {0, 16, -16, 0}}},
        {1, -1, 0, 0, 0, 4, 0, {{16, 16, 80, -16}}},
        {1, 1, NAN, 0, 0, 0, 0, {}}, // builds the rotation: the matrix is not a number
    };
    for (const Case& k : cases) {
        const uint32_t o = make(0);
        psp_write_f32(o + DO_SCALE, k.sx);
        psp_write_f32(o + DO_SCALE + 4, k.sy);
        psp_write_f32(o + DO_ROTATION, k.rot);
        // Pivot and position are four consecutive halfwords, so one write starting at the pivot
        // sets both.
        kit::plant16(o + DO_PIVOT, {(uint16_t)k.pivot_x, (uint16_t)k.pivot_y, (uint16_t)k.x, (uint16_t)k.y});
        update(o);
        for (const auto& p : k.points) {
            const auto [x, y] = apply(o, p[0], p[1]);
            EXPECT_NEAR(x, p[2], 1e-3) << k.sx << " " << k.rot;
            EXPECT_NEAR(y, p[3], 1e-3) << k.sx << " " << k.rot;
        }
        // A NaN fails any nearness comparison, so this case lists no points and looks at the first
        // matrix element directly.
        if (std::isnan(k.rot)) {
            EXPECT_TRUE(std::isnan(f32(o)));
        }
        call(0x67B60, {kBundle, o});
    }
}

// The mode picks the source rectangle: 1 takes the size at DO_RECT1, 2 and 4 take the bundle's
// rectangle, 3 takes DO_RECT, and 0 leaves the corners alone. With a parent, modes 1 and 2 also
// leave them alone, while mode 3 goes through the parent's matrix.
TEST_F(ObjectUpdate, CornersFollowTheRectangleMode) {
    // The four halfwords act as x, y, width and height. With the place at 5 * 16 = 80, mode 2 runs
    // from 80 + 16 = 96 to 96 + 48 = 144 across, and from 80 + 32 = 112 to 112 + 64 = 176 down.
    psp_write16(kBundle + gfx_bundles::graphics_bundle::RECT, 16);
    psp_write16(kBundle + gfx_bundles::graphics_bundle::RECT + 2, 32);
    psp_write16(kBundle + gfx_bundles::graphics_bundle::RECT + 4, 48);
    psp_write16(kBundle + gfx_bundles::graphics_bundle::RECT + 6, 64);
    struct Case {
        uint32_t mode;
        bool parent;
        float sx;
        std::vector<int32_t> want; // x0 y0 x1 y1 x2 y2 x3 y3
        bool mirror_y = false;
    };
    const std::vector<int32_t> kept = {1, 2, 3, 4, 5, 6, 7, 8};
    // Mirroring does not swap the corner order. With a scale of -1 the x range 80 to 90 becomes 70
    // to 80, and the first corner is still the one with the smaller x; the mirrored y case behaves
    // the same way.
    const std::vector<Case> cases = {
        {1, false, 1, {80, 80, 240, 80, 240, 160, 80, 160}},
        {3, false, 1, {80, 80, 90, 80, 90, 87, 80, 87}},
        {2, false, 1, {96, 112, 144, 112, 144, 176, 96, 176}},
        {4, false, 1, {96, 112, 144, 112, 144, 176, 96, 176}},
        {3, false, -1, {70, 80, 80, 80, 80, 87, 70, 87}},
        {3, false, 1, {80, 73, 90, 73, 90, 80, 80, 80}, true},
        {0, false, 1, kept},
        {1, true, 1, kept},
        {2, true, 1, kept},
        {3, true, 1, {240, 80, 250, 80, 250, 87, 240, 87}},
    };
    const uint32_t parent = element(799);
    kit::fill(parent, CE_BYTES, 0);
    // Indices divisible by 5 are the diagonal of a 4 by 4 matrix, so this is the identity. The 160
    // written next moves the mode 3 corners from 80 to 240.
    for (uint32_t i = 0; i < 16; ++i) psp_write_f32(parent + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    psp_write_f32(parent + 48, 160.0f);
    psp_write8(parent + CE_ALPHA, 255);
    for (const Case& k : cases) {
        const uint32_t o = make(0);
        psp_write32(o + DO_RECT1 + 8, 160);
        psp_write32(o + DO_RECT1 + 12, 80);
        kit::plant16(o + DO_RECT, {0, 0, 10, 7});
        kit::plant16(o + DO_PLACE, {5, 5});
        // Distinct starting values make it visible when a mode leaves the corners unwritten.
        kit::plant16(o + DO_CORNERS, {1, 2, 3, 4, 5, 6, 7, 8});
        psp_write_f32(o + DO_SCALE, k.sx);
        psp_write_f32(o + DO_SCALE + 4, k.mirror_y ? -1.0f : 1.0f);
        psp_write8(o + DO_RECT_MODE, k.mode);
        update(o, k.parent ? parent : 0);
        EXPECT_EQ(corners(o + DO_CORNERS), k.want) << k.mode << " " << k.parent << " " << k.sx;
        call(0x67B60, {kBundle, o});
    }
    // A corner beyond the 16-bit range keeps its low bits; one of mode 1
    // exactly at 70000 pixels/16 stores 4464.
    const uint32_t o = make(0);
    // With the object at the origin the right edge is at 70000, and 70000 - 65536 = 4464. Byte 4
    // of the corners is the second corner's x, the first one that carries the width.
    psp_write32(o + DO_RECT1 + 8, 70000);
    psp_write8(o + DO_RECT_MODE, 1);
    update(o);
    EXPECT_EQ(s16(o + DO_CORNERS + 4), 4464);
}

// The child receives own * parent / 255, rounded down: 200 * 128 / 255 = 100. The object's own
// alpha must read back unchanged, since a stored product would fade the object further with each
// update.
TEST_F(ObjectUpdate, AlphaIsMultipliedForTheChildrenOnly) {
    const uint32_t o = make(0);
    psp_write32(o + DO_POS, 0);
    psp_write8(o + DO_ALPHA, 200);
    const uint32_t parent = element(799);
    for (uint32_t i = 0; i < 16; ++i) psp_write_f32(parent + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    struct Case {
        uint32_t own, parent, during;
    };
    for (const Case& k : {Case{200, 128, 100}, Case{255, 255, 255}, Case{128, 255, 128}, Case{255, 128, 128}}) {
        psp_write8(o + DO_ALPHA, k.own);
        psp_write8(parent + CE_ALPHA, k.parent);
        update(o, parent);
        // The check stops the test here on failure because the next line indexes the first child.
        ASSERT_EQ(children(o).size(), 1u);
        EXPECT_EQ(u8(children(o)[0] + CE_ALPHA), k.during) << k.own << " " << k.parent;
        EXPECT_EQ(u8(o + DO_ALPHA), k.own);
    }
}

// Two frames matter in one update. Parts are chosen by the raw position, then their elements are
// updated at q and dropped if q lies outside their range. At pos 64 with time scale 50, parts 0
// and 1 are chosen at frame 2, but q = 128 is frame 4, where both have ended. Part 2 covers frame
// 4 but was not active at frame 2, so no child remains.
TEST_F(ObjectUpdate, ChildrenFollowTheActivePartsAndTheProgressValue) {
    const uint32_t o = make(1);
    struct Step {
        int32_t pos;
        int16_t time_scale;
        std::vector<int32_t> parts;
    };
    // Parts: 0 over frames [0, 3), 1 over [2, 3), 2 over [3, 9). The
    // children are updated at q = pos * 100 / time scale (0: q = -1).
    const std::vector<Step> steps = {
        {0, 100, {0}},   {64, 100, {0, 1}}, {95, 100, {0, 1}}, {64, 0, {0}},    {64, 200, {0}},
        {64, 50, {}},   {96, 100, {2}},    {-31, 100, {0}},   {288, 100, {}},
    };
    for (const Step& s : steps) {
        // Clearing the children first makes each step independent of the elements left by the step
        // before.
        call(0x67B10, {kBundle, o});
        psp_write32(o + DO_POS, (uint32_t)s.pos);
        psp_write16(o + DO_TIME_SCALE, (uint16_t)s.time_scale);
        update(o);
        EXPECT_EQ(parts(o), s.parts) << s.pos << " " << s.time_scale;
    }
    // Elements stay from one update to the next; an ended part's element
    // goes and is not made again in the same call.
    call(0x67B10, {kBundle, o});
    psp_write16(o + DO_TIME_SCALE, 100);
    psp_write32(o + DO_POS, 64);
    update(o);
    // The lists hold guest addresses, so equality means the same element records were kept, not
    // merely that the same parts were present.
    const std::vector<uint32_t> before = children(o);
    update(o);
    EXPECT_EQ(children(o), before);
    // Position 96 is frame 3, where parts 0 and 1 end and part 2 starts. The old record must be
    // free afterwards, which also shows that part 2 did not take it over during this call.
    psp_write32(o + DO_POS, 96);
    update(o);
    EXPECT_EQ(parts(o), std::vector<int32_t>{2});
    EXPECT_EQ(u8(before[0] + CE_IN_USE), 0u);
    // New children take flags 0x0001 and 0x0004 from the owner's 0x0200 and 0x1000.
    call(0x67B10, {kBundle, o});
    // The owner's low bits 0x0003 are set as well, to show that they are not copied: the child
    // ends up with exactly 0x0001 and 0x0004.
    psp_write16(o + DO_FLAGS, 0x1203);
    update(o);
    EXPECT_EQ(u16(children(o)[0] + CE_FLAGS), 5u);
}

// An object can have elements for part indices 0 to 255 only. The 44 parts past that are skipped,
// and the refusal is counted once for the update rather than once per part.
TEST_F(ObjectUpdate, PartsBeyondTheMarksGetNoElement) {
    // 300 parts, all of one element active at frame 0.
    Package p;
    // Offset 0 for each part makes them share one element record, so they are all active together
    // at frame 0.
    std::vector<int16_t> list(300, 0);
    p.anims.push_back({"many", 1, 1, list});
    plant_package(p);
    const uint32_t o = make(0);
    kit::fill(o + DO_PIVOT - 1, 1, 0); // the byte before the pivot stays 0
    // Snapshot of the fields at DO_ENTRY, to catch a mark for part 256 or later being written over
    // them.
    const std::vector<uint8_t> after_marks = kit::bytes(o + DO_ENTRY, 28);
    update(o);
    EXPECT_EQ(children(o).size(), 256u);
    EXPECT_EQ(s16(children(o).back() + CE_PART), 255);
    EXPECT_EQ(kit::bytes(o + DO_ENTRY, 28), after_marks);
    EXPECT_EQ(disp_refusals(DISP_REFUSE_PART_INDEX), 1u);
    update(o);
    // The second update finds its 256 children already there and adds none, but it meets the
    // excess parts again and counts another refusal.
    EXPECT_EQ(children(o).size(), 256u);
    // A count of exactly 256 is refused nothing.
    call(0x67B60, {kBundle, o});
    p.anims[0].parts.resize(256);
    plant_package(p);
    const uint32_t q = make(0);
    update(q);
    EXPECT_EQ(children(q).size(), 256u);
    // The total of 2 comes from the two updates of the 300-part object; the update with exactly
    // 256 parts adds nothing.
    EXPECT_EQ(disp_refusals(DISP_REFUSE_PART_INDEX), 2u);
}

// ---- the child element update --------------------------------------------------------------------

class ChildUpdate : public ObjectUpdate {
protected:
    // Makes one child element by hand and points its record at kArgs, so a test can rewrite the
    // record without disturbing the package's own elements. The package is then replaced by one
    // whose animation 1 can serve as a nested animation.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ObjectUpdate::SetUp());
        owner = make(0);
        e = call(0x6839C, {kBundle, owner, 0, 0});
        psp_write32(e + CE_RECORD, kArgs);
        psp_write16(e + CE_TIME_SCALE, 100);
        Package p;
        p.anims.push_back({"a", 10, 5, {0}});
        p.anims.push_back({"nested", 10, 5, {0}});
        plant_package(p);
    }
    // plant_element takes its offset in 16-bit units from kElements, hence the halved byte
    // distance to kArgs, where the child's record pointer leads.
    void record(Element r) { plant_element((kArgs - kElements) / 2, r); }
    uint32_t child(uint32_t q, uint32_t flags = 0x4003) { return call(0x650B0, {kBundle, e, q, owner, flags}); }
    uint32_t owner = 0, e = 0;
};

// A result of 0x8000 reports that the element's range has ended: q = 32 is frame 1, outside [0,
// 1), while q = -1 truncates to frame 0 and is inside. Mode bits of 0x3E0 are the sign that the
// transform ran. For kind 4, labels 0x200 to 0x7FF skip the transform without ending the element;
// the cases test both edges.
TEST_F(ChildUpdate, EndedKindsAndLabelsDecideWhatIsUpdated) {
    struct Case {
        Element rec;
        uint32_t q, result, mode_bits;
    };
    const std::vector<Case> cases = {
        {Element{.kind = 1, .first = 0, .end = 1}, 0xFFFFFFFFu, 0, 0x3E0},
        {Element{.kind = 1, .first = 0, .end = 1}, 32, 0x8000, 0},
        {Element{.kind = 4, .label = 0x200, .first = 0, .end = 1}, 0, 0, 0},
        {Element{.kind = 4, .label = 0x7FF, .first = 0, .end = 1}, 0, 0, 0},
        {Element{.kind = 4, .label = 0x1FF, .first = 0, .end = 1}, 0, 0, 0x3E0},
        {Element{.kind = 4, .label = 0x800, .first = 0, .end = 1}, 0, 0, 0x3E0},
    };
    for (const Case& k : cases) {
        record(k.rec);
        // Cleared before each call, because bits left by an earlier case would look like a
        // transform that ran.
        psp_write16(e + CE_MODE_BITS, 0);
        EXPECT_EQ(child(k.q), k.result) << k.rec.label << " " << k.q;
        EXPECT_EQ(u16(e + CE_MODE_BITS), k.mode_bits) << k.rec.label << " " << k.q;
    }
}

// The owner's mode replaces the child's only if the child has 0 or 0xFF. A child mode of 1 wins
// over the owner, and nothing is handed down when the switch word is 0, flag 0x40 is set or the
// owner has 0xFF.
TEST_F(ChildUpdate, TheOwnersOpacityModeIsHandedDown) {
    record(Element{.kind = 1, .first = 0, .end = 1});
    struct Case {
        uint32_t owner_mode, own, flags, switch_word, want;
    };
    for (const Case& k : {Case{2, 0xFF, 0, 1, 2}, Case{2, 0, 0, 1, 2}, Case{2, 1, 0, 1, 1}, Case{2, 0xFF, 0, 0, 0xFF},
                          Case{2, 0xFF, 0x40, 1, 0xFF}, Case{0xFF, 0, 0, 1, 0}}) {
        psp_write8(owner + DO_OPACITY, k.owner_mode);
        psp_write8(e + CE_OPACITY_MODE, k.own);
        psp_write32(DP_OPACITY_SWITCH, k.switch_word);
        child(0, k.flags);
        EXPECT_EQ(u8(e + CE_OPACITY_MODE), k.want) << k.owner_mode << " " << k.own << " " << k.flags;
    }
}

// The record's value selects the nested animation. The object made for it takes over layer,
// callback, size factors, depth and value, and its position is counted from the element's first
// frame, here 4 * 32 = 128.
TEST_F(ChildUpdate, NestedAnimationsGetAnObjectThatFollowsTheOwnersTimeline) {
    record(Element{.kind = 3, .value = 1, .first = 4, .end = 20});
    psp_write16(e + CE_TIME_SCALE, 50);
    psp_write16(e + CE_SIZE_X, 50);
    psp_write32(e + CE_LAYER, 7);
    psp_write32(e + CE_CALLBACK, kCallbackFn);
    fake_logged(kCallbackFn, "callback");
    psp_write16(owner + DO_DEPTH, 9);
    psp_write16(owner + DO_VALUE, 44);
    psp_write8(owner + DO_RECT_MODE, 3);
    kit::plant16(owner + DO_CORNERS, {1, 2, 3, 4, 5, 6, 7, 8});
    // The nested object is placed at 384, which is frame 12. The fixture's element at this offset
    // ends at frame 3 and would leave the nested object childless, so a longer range is planted.
    plant_element(0, Element{.kind = 2, .first = 0, .end = 99});
    EXPECT_EQ(child(320, 0x0213), 0u);
    const uint32_t n = u32(e + CE_NESTED);
    ASSERT_NE(n, 0u);
    EXPECT_EQ(s16(n + DO_ANIM), 1);
    EXPECT_EQ(u32(n + DO_LAYER), 7u);
    EXPECT_EQ(u32(n + DO_SCALE_PCT), 50u);
    EXPECT_EQ(u32(n + DO_SCALE_PCT + 4), 100u);
    // Of the flags passed in, 0x0200 and 0x0010 reach the nested object and 0x0003 does not;
    // 0x0100 is set on top.
    EXPECT_EQ(u16(n + DO_FLAGS), 0x0310u);
    EXPECT_EQ(u16(n + DO_DEPTH), 9u);
    EXPECT_EQ(u16(n + DO_VALUE), 44u);
    EXPECT_EQ(u32(n + DO_CALLBACK), kCallbackFn);
    // The nested object's new child heard the set-up callback.
    EXPECT_EQ(calls().log, (std::vector<std::string>{"callback(" + std::to_string(children(n)[0]) + ",1)"}));
    // The owner's mode 3 is not copied as it stands: the nested object and the element both get
    // mode 4, along with the owner's corners.
    EXPECT_EQ(u8(n + DO_RECT_MODE), 4u);
    EXPECT_EQ(u8(e + CE_RECT_MODE), 4u);
    EXPECT_EQ(corners(n + DO_CORNERS), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(u32(n + DO_POS), 384u);      // (320 - 128) * 100 / 50
    EXPECT_EQ(children(n).size(), 1u);      // updated with the element as parent
    // Later updates keep the object; the position follows q, clamped with 0x0004.
    struct Case {
        uint32_t q, flags;
        int16_t offset, time_scale;
        int32_t end, want;
    };
    // The record's offset, in frames, is added before the division: (320 - 128 + 2 * 32) * 100 /
    // 100 = 256. A time scale of 0 gives -1 for a dividend that is not negative and 1 for a
    // negative one, so offset -2 at q = 160 gives (32 - 64) * 100 / 0 = 1. Flag 0x0004 limits the
    // position to DO_END, turning 384 into 300.
    for (const Case& k : {Case{320, 0, 0, 50, 0, 384}, Case{320, 4, 0, 50, 300, 300}, Case{320, 4, 0, 50, 500, 384},
                          Case{320, 0, 2, 100, 0, 256}, Case{160, 0, 0, 0, 0, -1}, Case{160, 0, -2, 0, 0, 1}}) {
        record(Element{.kind = 3, .value = 1, .offset = k.offset, .first = 4, .end = 20});
        psp_write16(e + CE_TIME_SCALE, (uint16_t)k.time_scale);
        psp_write32(n + DO_END, (uint32_t)k.end);
        psp_write8(owner + DO_RECT_MODE, 0);
        kit::plant16(n + DO_CORNERS, {9, 9});
        child(k.q, k.flags);
        EXPECT_EQ(u32(e + CE_NESTED), n);
        EXPECT_EQ((int32_t)u32(n + DO_POS), k.want) << k.q << " " << k.flags << " " << k.offset;
        EXPECT_EQ(s16(n + DO_CORNERS), 9); // owner mode 0: corners as they were
    }
}

// A value of -1 hides the element outright. Label 0x100 hides it only together with flag 0x80, and
// label 0x0FF is not affected by that flag. A hidden element gets its own flag 0x0004 and no
// nested object.
TEST_F(ChildUpdate, HiddenNestedAnimationsGetNoObject) {
    struct Case {
        Element rec;
        uint32_t flags;
        bool hidden;
    };
    for (const Case& k : {Case{Element{.kind = 3, .value = -1, .end = 9}, 0, true},
                          Case{Element{.kind = 3, .label = 0x100, .value = 1, .end = 9}, 0x80, true},
                          Case{Element{.kind = 3, .label = 0x100, .value = 1, .end = 9}, 0, false},
                          Case{Element{.kind = 3, .label = 0x0FF, .value = 1, .end = 9}, 0x80, false}}) {
        call(0x67B10, {kBundle, owner});
        // A new element for each case, since both the hidden flag and the nested object checked
        // below stay on the element.
        e = call(0x6839C, {kBundle, owner, 0, 0});
        psp_write32(e + CE_RECORD, kArgs);
        psp_write16(e + CE_TIME_SCALE, 100);
        record(k.rec);
        child(0, k.flags);
        EXPECT_EQ((u16(e + CE_FLAGS) & 0x0004u) != 0, k.hidden) << k.rec.value << " " << k.flags;
        EXPECT_EQ(u32(e + CE_NESTED) == 0, k.hidden);
    }
    // With every object record taken the nested object waits.
    record(Element{.kind = 3, .value = 1, .end = 9});
    call(0x67B10, {kBundle, owner});
    e = call(0x6839C, {kBundle, owner, 0, 0});
    psp_write32(e + CE_RECORD, kArgs);
    // Marked only after the element exists, so the nested object is the only thing that fails to
    // get a record. The update still returns 0, leaves the nested pointer at 0 and counts the
    // refusal.
    for (uint32_t i = 0; i < DO_COUNT; ++i) psp_write8(object(i) + DO_IN_USE, 1);
    EXPECT_EQ(child(0), 0u);
    EXPECT_EQ(u32(e + CE_NESTED), 0u);
    EXPECT_EQ(disp_refusals(DISP_REFUSE_OBJECT_POOL), 1u);
}

// ---- the element transform -------------------------------------------------------------------------

TEST_F(ChildUpdate, TheElementTransformTable) {
    struct Case {
        int16_t pivot_x, pivot_y, scale_x, scale_y, rotation, x, y, opacity, factor_x, factor_y;
        bool owner;
        std::vector<std::array<float, 4>> points;
        uint32_t alpha;
    };
    // Pivots are scaled by the size factor in whole sixteenths: 3 * 16 * 33 / 100 = 15, not 15.84.
    // A scale of 0 collapses each point onto the position, (2 * 16, 3 * 16) = (32, 48). Opacity 50
    // gives 50 * 255 / 100 = 127, and an owner alpha of 128 reduces it to 127 * 128 / 255 = 63.
    // Opacity 101 gives 257, of which only the low byte, 1, is kept.
    const std::vector<Case> cases = {
        {0, 0, 100, 100, 0, 0, 0, 100, 100, 100, false, {{3, 4, 3, 4}}, 255},
        {10, 5, 100, 100, 0, 0, 0, 100, 100, 100, false, {{0, 0, -160, -80}}, 255},
        {10, 5, 100, 100, 0, 0, 0, 100, 50, 100, false, {{0, 0, -80, -80}}, 255},
        {3, 0, 100, 100, 0, 0, 0, 100, 33, 100, false, {{0, 0, -15, 0}}, 255},
        {0, 0, 100, 99, 0, 0, 0, 100, 100, 100, false, {{0, 100, 0, 99}}, 255},
        {0, 0, 0, 0, 0, 2, 3, 100, 100, 100, false, {{50, 70, 32, 48}}, 255},
        {0, 0, 100, 100, 90, 0, 0, 100, 100, 100, false, {{1, 0, 0, 1}, {0, 1, -1, 0}}, 255},
        {0, 0, 100, 100, 0, 1, 0, 50, 100, 100, false, {{0, 0, 16, 0}}, 127},
        {0, 0, 100, 100, 0, 1, 0, 50, 100, 100, true, {{0, 0, 16 + 160, 0}}, 63},
        {0, 0, 100, 100, 0, 0, 0, 101, 100, 100, false, {}, 1},
        {0, 0, 100, 100, 0, 0, 0, 101, 100, 100, true, {}, 0}, // (257 & 0xFF) * 128 / 255
    };
    record(Element{.kind = 2, .end = 9});
    const uint32_t o = make(0);
    // The owner's matrix is the identity moved by 160 in x, so the owner case differs from the one
    // before it by that shift and by the alpha product.
    for (uint32_t i = 0; i < 16; ++i) psp_write_f32(o + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    psp_write_f32(o + 48, 160.0f);
    psp_write8(o + DO_ALPHA, 128);
    psp_write16(o + DO_VALUE, 77);
    psp_write16(o + DO_DEPTH, 5);
    for (const Case& k : cases) {
        kit::plant16(e + CE_PIVOT_X, {(uint16_t)k.pivot_x, (uint16_t)k.pivot_y});
        kit::plant16(e + CE_SCALE_X, {(uint16_t)k.scale_x, (uint16_t)k.scale_y});
        kit::plant16(e + CE_ROTATION, {(uint16_t)k.rotation});
        kit::plant16(e + CE_POS_X, {(uint16_t)k.x, (uint16_t)k.y});
        kit::plant16(e + CE_OPACITY, {(uint16_t)k.opacity});
        kit::plant16(e + CE_SIZE_X, {(uint16_t)k.factor_x, (uint16_t)k.factor_y});
        kit::plant16(e + CE_CORNERS, {1, 2});
        call(0x64C04, {0, e, k.owner ? o : 0});
        for (const auto& p : k.points) {
            const auto [x, y] = apply(e, p[0], p[1]);
            EXPECT_NEAR(x, p[2], 1e-4) << k.pivot_x << " " << k.rotation;
            EXPECT_NEAR(y, p[3], 1e-4) << k.pivot_x << " " << k.rotation;
        }
        EXPECT_EQ(u8(e + CE_ALPHA), k.alpha) << k.opacity;
        // Value and depth are copied from the owner; without one they are set to 40 and 0, so
        // nothing from an earlier owner case remains.
        EXPECT_EQ(u16(e + CE_VALUE), k.owner ? 77u : 40u);
        EXPECT_EQ(u16(e + CE_DEPTH), k.owner ? 5u : 0u);
        EXPECT_EQ(u16(e + CE_MODE_BITS), 0x3E0u);
        EXPECT_EQ(s16(e + CE_CORNERS), 1); // kind 2: no corners
    }
}

TEST_F(ChildUpdate, ImagesAndRectanglesGetCornersColourAndTextureCorners) {
    struct Case {
        int16_t kind;
        uint32_t tint, colour, want;
    };
    // The top byte is the element's alpha, 50 * 255 / 100 = 0x7F. The lower 24 bits come from the
    // tint for kind 1, with white standing in for a tint of 0 and the previous colour ignored.
    // Kind 4 keeps the lower bits of its own colour.
    for (const Case& k : {Case{1, 0, 0xAABBCCDD, 0x7FFFFFFF}, Case{1, 0x12345678, 0, 0x7F345678},
                          Case{4, 0, 0xAA123456, 0x7F123456}}) {
        record(Element{.kind = k.kind, .end = 9});
        kit::plant16(e + CE_SCALE_X, {100, 100});
        kit::plant16(e + CE_OPACITY, {50});
        kit::plant16(e + CE_SIZE_X, {100, 100});
        kit::plant16(e + CE_POS_X, {0, 0});
        kit::plant16(e + CE_PIVOT_X, {0, 0});
        psp_write32(e + CE_TINT, k.tint);
        psp_write32(e + CE_COLOUR, k.colour);
        kit::plant16(e + CE_BASE_QUAD, {1, 2, 3, 4, 5, 6, 7, 8});
        // Local corners at -0.9 and 70000 (as a float of the s16 input,
        // moved there by the position).
        kit::plant16(e + CE_QUAD, {0, 0, 16, 0, 16, 16, 0, 16});
        call(0x64C04, {0, e, 0});
        // With full scale and no position or pivot, the local quad passes through unchanged.
        EXPECT_EQ(corners(e + CE_CORNERS), (std::vector<int32_t>{0, 0, 16, 0, 16, 16, 0, 16}));
        EXPECT_EQ(u32(e + CE_COLOUR), k.want) << k.kind;
        EXPECT_EQ(corners(e + CE_TEXCOORDS), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    }
    // Truncation toward zero and the low 16 bits of a large corner.
    for (uint32_t i = 0; i < 16; ++i) psp_write_f32(kArgs + 0x100 + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    // With the quad at the local origin the stored x is the position alone, and 70000 - 65536 =
    // 4464.
    kit::plant16(e + CE_QUAD, {0, 0, 0, 0, 0, 0, 0, 0});
    kit::plant16(e + CE_POS_X, {4375, 0});        // 4375 * 16 = 70000
    kit::plant16(e + CE_SIZE_X, {100, 100});
    kit::plant16(e + CE_PIVOT_X, {0, 0});
    call(0x64C04, {0, e, 0});
    EXPECT_EQ(s16(e + CE_CORNERS), 4464);
}

} // namespace
