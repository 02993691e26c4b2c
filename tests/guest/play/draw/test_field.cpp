// The play field's placement (offset setters, re-transform, vertical
// scaling, the scaled object) and the play frame's linking, opacity and
// scale, with objects missing where the play can leave them missing.
#include "draw_kit.h"
#include "guest/gfx/display/exports.h"

namespace {

using dk::kRd;
using dk::kState;

// The addresses lie 0x2000 apart, so the objects do not overlap and a call's argument tells which
// one was meant.
constexpr uint32_t kAnchor = 0x09700000, kLinked = 0x09702000, kLinked2 = 0x09704000, kScaled = 0x09706000;
constexpr uint32_t kRoot = 0x09708000, kFurther = 0x0970A000, kOwner = 0x0970C000;

// Placements and offsets are signed halfwords; read unsigned, -7 would compare as 65529.
int16_t s16(uint32_t a) { return (int16_t)psp_read16(a); }

// Gives the state record an anchor, a linked object and a scaled object, with both field factors
// at 1. Tests that need one missing clear its pointer after the setup.
class Field : public ::testing::Test {
protected:
    void SetUp() override {
        dk::setup();
        psp_write32(kState + play_context::play_state_record::FIELD_OBJECTS, dk::object(kAnchor));
        psp_write32(kState + play_context::play_state_record::LINKED_OBJECT, dk::object(kLinked));
        // An address used by no other object here, so the re-transform test can tell that the
        // linked object's own parent was passed on.
        psp_write32(kLinked + gfx_display::display_object::PARENT, 0x09777000);
        psp_write32(kState + play_context::play_state_record::SCALED_OBJECT, dk::object(kScaled));
        psp_write_f32(kState + play_context::play_state_record::FIELD_SCALE, 1.0f);
        psp_write_f32(kState + play_context::play_state_record::FIELD_SCALE_Y, 1.0f);
    }
};

// One setter call and its outcome: the offset as passed in the register, the factor on its axis,
// the refresh argument, the anchor's resulting position and whether objects are transformed.
struct Offset {
    uint32_t fn;
    uint32_t off;
    float scale;
    uint32_t refresh;
    int16_t pos;
    bool refreshed;
};

TEST_F(Field, OffsetSetters) {
    // The position is a rest value, 136 down or 240 across, plus the offset times the factor,
    // truncated toward zero: -7 * 1.5 = -10.5 gives 126, and -7 * 0.5 = -3.5 gives 237. A factor
    // of 0 is taken as it is here, leaving 136. Refresh 0x10000 does nothing while 0x10001 works,
    // so its upper half does not count.
    for (const Offset& c : {Offset{0x00072528, 10, 1.5f, 0, 151, false}, Offset{0x00072528, (uint32_t)-7, 1.5f, 1, 126, true},
                            Offset{0x00072528, 0x7FFF0010, 0.0f, 0x10000, 136, false},
                            Offset{0x000725BC, (uint32_t)-7, 0.5f, 1, 237, true}, Offset{0x000725BC, 40, 1.0f, 0x10001, 280, true}}) {
        SetUp();
        // Both setters share the table; the function address decides which axis's fields are set
        // up and checked.
        const bool vertical = c.fn == 0x00072528;
        psp_write_f32(kState +
                          (vertical ? play_context::play_state_record::FIELD_SCALE_Y
                                    : play_context::play_state_record::FIELD_SCALE),
                      c.scale);
        dk::call(c.fn, {kRd, c.off, c.refresh});
        // The record keeps the unscaled offset cut to 16 bits, so 0x7FFF0010 is stored as 16, and
        // the factor shows up in the anchor alone.
        EXPECT_EQ(s16(kState +
                      (vertical ? play_context::play_state_record::FIELD_OFFSET_Y
                                : play_context::play_state_record::FIELD_OFFSET)),
                  (int16_t)c.off);
        EXPECT_EQ(s16(kAnchor + (vertical ? gfx_display::display_object::PLACE_Y : gfx_display::display_object::PLACE)),
                  c.pos)
            << std::hex << c.fn << " " << c.off;
        // A refresh re-transforms the anchor and the linked object.
        EXPECT_EQ(dk::calls_to(gfx_display::UPDATE_OBJECT).size(), c.refreshed ? 2u : 0u);
    }
    // No anchor: nothing written, no refresh.
    SetUp();
    psp_write32(kState + play_context::play_state_record::FIELD_OBJECTS, 0);
    // A known old offset, 3, shows that the setter gives up before storing the new 10.
    psp_write16(kState + play_context::play_state_record::FIELD_OFFSET_Y, 3);
    dk::call(0x00072528, {kRd, 10, 1});
    EXPECT_EQ(s16(kState + play_context::play_state_record::FIELD_OFFSET_Y), 3);
    EXPECT_TRUE(dk::g_log.empty());
}

TEST_F(Field, ReTransformBuildsTheAnchorNinePixelsHigher) {
    psp_write16(kAnchor + gfx_display::display_object::PLACE_Y, 140);
    dk::call(0x00072384, {kRd});
    const auto t = dk::calls_to(gfx_display::UPDATE_OBJECT);
    ASSERT_EQ(t.size(), 2u);
    // The anchor goes first, with parent 0. Its fourth argument is compared with itself, so it is
    // not checked.
    EXPECT_EQ(t[0].args, (std::array<uint32_t, 4>{dk::kBundle0, kAnchor, 0, t[0].args[3]}));
    // The height is recorded at the moment of the transform: 140 - 9 = 131. The next check shows
    // that the object's own field is back at 140 afterwards, so repeated transforms do not creep
    // upward.
    EXPECT_EQ(dk::g_transform_y[0], 131);
    EXPECT_EQ(s16(kAnchor + gfx_display::display_object::PLACE_Y), 140);
    EXPECT_EQ(t[1].args[1], kLinked);
    EXPECT_EQ(t[1].args[2], 0x09777000u);
    // Whichever object is missing is passed over.
    for (uint32_t missing :
         {play_context::play_state_record::FIELD_OBJECTS, play_context::play_state_record::LINKED_OBJECT}) {
        // A fresh setup restores the pointer removed in the round before, so one object is missing
        // at a time.
        SetUp();
        psp_write32(kState + missing, 0);
        dk::call(0x00072384, {kRd});
        const auto one = dk::calls_to(gfx_display::UPDATE_OBJECT);
        ASSERT_EQ(one.size(), 1u);
        EXPECT_EQ(one[0].args[1], missing == play_context::play_state_record::FIELD_OBJECTS ? kLinked : kAnchor);
    }
}

// Inputs and expected results for one placement of the scaled object. The vertical inputs pass
// through the factor, while the horizontal ones are just added.
struct Place {
    const char* name;
    float k;
    int16_t origin_y, base_y, off_y, dip, base_x, off_x;
    bool scaled;
    int16_t want_y, want_x;
    float want_scale; // times R+728 = 1.5
};

TEST_F(Field, ScaledObjectPlacement) {
    // In the first row the base 130 is scaled about the pivot 100 to 160, then the offset adds 5 *
    // 2 and the dip -3 * 2, giving 164. In the third, 11, 1 and 2 halved one by one give 5 + 0 + 1
    // = 6, where halving their sum 14 would give 7. In the last, -1.5 is cut to -1 and not rounded
    // down to -2.
    for (const Place& c : {Place{"example", 2.0f, 100, 130, 5, -3, 50, 7, true, 164, 57, 3.0f},
                           Place{"zero factor acts as 1", 0.0f, 100, 130, 5, -3, 50, -7, true, 132, 43, 1.5f},
                           Place{"offsets truncated apart", 0.5f, 0, 11, 1, 2, 0, 0, true, 6, 0, 0.75f},
                           Place{"negative product", 1.5f, 0, 0, -1, 0, 0, 0, true, -1, 0, 2.25f}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        psp_write_f32(kState + play_context::play_state_record::FIELD_SCALE_Y, c.k);
        psp_write16(kAnchor + gfx_display::display_object::PIVOT_Y, (uint16_t)c.origin_y);
        // Base and dip are neighbouring halfwords, planted as one pair; the casts keep the bit
        // pattern of negative values.
        kit::plant16(kState + play_context::play_state_record::SCALED_FIELD, {(uint16_t)c.base_y, (uint16_t)c.dip});
        psp_write_f32(kState + play_context::play_state_record::SCALED_SCALE, 1.5f);
        psp_write16(kState + play_context::play_state_record::SCALED_BASE_X, (uint16_t)c.base_x);
        // The horizontal offset comes first and the vertical one follows it directly.
        kit::plant16(kState + play_context::play_state_record::FIELD_OFFSET, {(uint16_t)c.off_x, (uint16_t)c.off_y});
        dk::call(0x0007245C, {kRd});
        EXPECT_EQ(s16(kScaled + gfx_display::display_object::PLACE_Y), c.want_y);
        EXPECT_EQ(s16(kScaled + gfx_display::display_object::PLACE), c.want_x);
        EXPECT_EQ(psp_read_f32(kScaled + gfx_display::display_object::SCALE_Y), c.want_scale);
    }
    // The vertical scaling alone: identity without a scaled object or with
    // factor 0, NaN counts as a factor, only 16 bits of the product are kept.
    struct Scale { float k; bool scaled; int32_t y, want; };
    // The result is pivot + trunc((y - pivot) * factor), so 130 about 100 with factor 2 is 160. In
    // the row with 65536 the product is (101 - 100) * 65536, whose low 16 bits are 0, which leaves
    // the pivot alone.
    for (const Scale& c : {Scale{2.0f, true, 130, 160}, Scale{2.0f, false, 130, 130}, Scale{0.0f, true, 130, 130},
                           Scale{-0.0f, true, 130, 130}, Scale{65536.0f, true, 101, 100}, Scale{NAN, true, 130, (int32_t)(100 + (int16_t)0)}}) {
        SetUp();
        psp_write16(kAnchor + gfx_display::display_object::PIVOT_Y, 100);
        psp_write_f32(kState + play_context::play_state_record::FIELD_SCALE_Y, c.k);
        // The function has to look at the pointer as well as the factor: with the same factor 2
        // the height comes back unscaled.
        if (!c.scaled) psp_write32(kState + play_context::play_state_record::SCALED_OBJECT, 0);
        const uint32_t got = dk::call(0x00072400, {kRd, (uint32_t)c.y});
        if (std::isnan(c.k)) {
            // trunc of NaN is the hardware's answer; only the low 16 bits count.
            EXPECT_EQ(got, 100u + psp_s16(psp_trunc_w_s(NAN)));
        } else {
            EXPECT_EQ((int32_t)got, c.want) << c.k;
        }
    }
    // No scaled object: the placement returns at once.
    SetUp();
    psp_write32(kState + play_context::play_state_record::SCALED_OBJECT, 0);
    dk::call(0x0007245C, {kRd});
    EXPECT_TRUE(dk::g_log.empty());
}

// Starts with a frame root and an owner but no field objects, so each test decides which ones the
// root's labels lead to or the record already holds.
class PlayFrame : public ::testing::Test {
protected:
    void SetUp() override {
        dk::setup();
        // Clears five words of object pointers, so nothing outside the test's own plants can be
        // found through them.
        kit::fill(kState + play_context::play_state_record::FIELD_OBJECTS, 20, 0);
        psp_write32(kState + PSR_FRAME_ROOT, dk::object(kRoot));
        // The owner is read through this slot; linking stores the anchor in its header source.
        kit::plant32(play_scene::globals::SUBOBJECT_SLOT_5, {dk::object(kOwner)});
    }
};

TEST_F(PlayFrame, LinkingFindsAndPlacesTheThreeObjects) {
    dk::element(kRoot, 0x201, dk::object(kAnchor));
    // Sizes become pivots by dividing by 32: 3200 gives 100. The vertical pivot does not follow,
    // since 1600 would give 50 and 127 is expected.
    kit::plant32(kAnchor + gfx_display::display_object::RECT1_W, {3200, 1600});
    dk::element(kRoot, 0x202, dk::object(kLinked));
    kit::plant32(kLinked + gfx_display::display_object::RECT1_W, {1024, 512});
    // The first linked object must keep its value 40 and layer 7. The second also starts at 40 but
    // ends with 41 and layer 82, so the two are not treated alike.
    psp_write16(kLinked + gfx_display::display_object::VALUE, 40);
    psp_write32(kLinked + gfx_display::display_object::LAYER, 7);
    dk::element(kRoot, 0x203, dk::object(kLinked2));
    // The size -48 / 32 = -1.5 has to become -1, which shows truncation toward zero, and 33 / 32
    // becomes 1.
    kit::plant32(kLinked2 + gfx_display::display_object::RECT1_W, {(uint32_t)-48, 33});
    psp_write16(kLinked2 + gfx_display::display_object::VALUE, 40);
    dk::call(0x00072C78, {kRd});
    EXPECT_EQ(psp_read32(kState + play_context::play_state_record::FIELD_OBJECTS), kAnchor);
    EXPECT_EQ(psp_read32(kState + play_context::play_state_record::LINKED_OBJECT), kLinked);
    EXPECT_EQ(psp_read32(kState + play_context::play_state_record::LINKED2_OBJECT), kLinked2);
    EXPECT_EQ(psp_read32(kOwner + play_timed::timed_object_owner::HEADER_SOURCE), kAnchor);
    EXPECT_EQ(s16(kAnchor + gfx_display::display_object::PIVOT), 100);
    EXPECT_EQ(s16(kAnchor + gfx_display::display_object::PIVOT_Y), 127);
    EXPECT_EQ(s16(kLinked + gfx_display::display_object::PIVOT), 32);
    EXPECT_EQ(s16(kLinked + gfx_display::display_object::PIVOT_Y), 16);
    // The linked object sits at the anchor's size divided by 32, 3200 / 32 = 100 and 1600 / 32 =
    // 50. The height uses the size and not the anchor's vertical pivot of 127.
    EXPECT_EQ(s16(kLinked + gfx_display::display_object::PLACE), 100);
    EXPECT_EQ(s16(kLinked + gfx_display::display_object::PLACE_Y), 50);
    EXPECT_EQ(psp_read32(kLinked + gfx_display::display_object::PARENT), kAnchor);
    EXPECT_EQ(s16(kLinked + gfx_display::display_object::VALUE), 40);
    EXPECT_EQ(psp_read32(kLinked + gfx_display::display_object::LAYER), 7u);
    EXPECT_EQ(s16(kLinked2 + gfx_display::display_object::PIVOT), -1);
    EXPECT_EQ(s16(kLinked2 + gfx_display::display_object::PIVOT_Y), 1);
    EXPECT_EQ(s16(kLinked2 + gfx_display::display_object::VALUE), 41);
    EXPECT_EQ(psp_read32(kLinked2 + gfx_display::display_object::LAYER), 82u);
    EXPECT_EQ(psp_read32(kLinked2 + gfx_display::display_object::PARENT), kAnchor);
    // Root, anchor, linked, then the re-transform (anchor, linked), then the
    // second linked object, each on the layer-0 bundle.
    std::vector<std::pair<uint32_t, uint32_t>> order;
    // Bundle, object and parent are taken from the calls in order, so a parent set too late would
    // show up as 0 in the pairs.
    for (const dk::Call& c : dk::calls_to(gfx_display::UPDATE_OBJECT)) {
        EXPECT_EQ(c.args[0], dk::kBundle0);
        order.push_back({c.args[1], c.args[2]});
    }
    EXPECT_EQ(order, (std::vector<std::pair<uint32_t, uint32_t>>{
                         {kRoot, 0}, {kAnchor, 0}, {kLinked, kAnchor}, {kAnchor, 0}, {kLinked, kAnchor}, {kLinked2, kAnchor}}));
    for (const dk::Call& c : dk::calls_to(gfx_display::FIND_CHILD_BY_LABEL)) {
        EXPECT_EQ(c.args[0], dk::kBundle0);
        EXPECT_EQ(c.args[1], kRoot);
        EXPECT_EQ(c.args[3], 1u);
    }
}

TEST_F(PlayFrame, LinkingWithMissingObjects) {
    // No anchor: the pointer is cleared, the linked objects count its size as 0.
    psp_write32(kState + play_context::play_state_record::FIELD_OBJECTS, 0x1234);
    psp_write32(kState + play_context::play_state_record::LINKED2_OBJECT, 0x5678);
    psp_write32(kOwner + play_timed::timed_object_owner::HEADER_SOURCE, 0x9999);
    dk::element(kRoot, 0x202, dk::object(kLinked));
    kit::plant32(kLinked + gfx_display::display_object::RECT1_W, {1024, 512});
    // The old position 55 must be replaced by 0, the place worked out from an anchor size of 0.
    // The pivot still comes from the object's own size, 1024 / 32 = 32.
    psp_write16(kLinked + gfx_display::display_object::PLACE, 55);
    dk::call(0x00072C78, {kRd});
    EXPECT_EQ(psp_read32(kState + play_context::play_state_record::FIELD_OBJECTS), 0u);
    EXPECT_EQ(psp_read32(kState + play_context::play_state_record::LINKED_OBJECT), kLinked);
    EXPECT_EQ(psp_read32(kState + play_context::play_state_record::LINKED2_OBJECT), 0x5678u);
    EXPECT_EQ(psp_read32(kOwner + play_timed::timed_object_owner::HEADER_SOURCE), 0x9999u);
    EXPECT_EQ(psp_read32(kLinked + gfx_display::display_object::PARENT), 0u);
    EXPECT_EQ(s16(kLinked + gfx_display::display_object::PLACE), 0);
    EXPECT_EQ(s16(kLinked + gfx_display::display_object::PIVOT), 32);
    // A group whose nested object is 0 is no object either.
    SetUp();
    // The label is found here but leads to no object, a different path from a label that is not
    // there at all.
    dk::element(kRoot, 0x201, 0);
    dk::call(0x00072C78, {kRd});
    EXPECT_EQ(psp_read32(kState + play_context::play_state_record::FIELD_OBJECTS), 0u);
    // No frame root yet: nothing looked up, nothing transformed.
    SetUp();
    psp_write32(kState + PSR_FRAME_ROOT, 0);
    dk::call(0x00072C78, {kRd});
    EXPECT_TRUE(dk::calls_to(gfx_display::FIND_CHILD_BY_LABEL).empty());
    EXPECT_TRUE(dk::calls_to(gfx_display::UPDATE_OBJECT).empty());
}

TEST_F(PlayFrame, OpacityReachesTheWholeFrame) {
    // The record's anchor pointer is 0 after the setup, so the opacity can reach the anchor
    // through the root's label and not through the record.
    dk::element(kRoot, 0x201, dk::object(kAnchor));
    psp_write32(kState + play_context::play_state_record::FURTHER_OBJECT, dk::object(kFurther));
    psp_write32(kState + play_context::play_state_record::SCALED_OBJECT, dk::object(kScaled));
    // Empty entries stand between and after the parts, so the walk must pass over a 0 and go on to
    // the objects behind it. The second number is the object's layer.
    const uint32_t parts[5] = {dk::object(0x09710000, 3), 0, dk::object(0x09712000, 5), dk::object(0x09714000, 0), 0};
    for (uint32_t i = 0; i < 5; ++i) psp_write32(kState + PSR_PART_OBJECTS + 4 * i, parts[i]);
    // Bits above the low byte must be dropped: 0x1FF is stored as 0xFF.
    dk::call(0x00072EF0, {kRd, 0x1FF});
    for (uint32_t obj : {kRoot, kAnchor, kFurther, kScaled, parts[0], parts[2], parts[3]}) {
        EXPECT_EQ(psp_read8(obj + gfx_display::display_object::ALPHA), 0xFFu) << std::hex << obj;
    }
    const auto t = dk::calls_to(gfx_display::UPDATE_OBJECT);
    // The count is unsigned, so with fewer than three calls the indexes below would wrap around.
    ASSERT_GE(t.size(), 3u);
    const size_t n = t.size();
    // The parts come last and in their order in the record. Each is transformed in the bundle of
    // its own layer, 0x100 bytes per layer, so layer 3 uses kBundle0 + 0x300 and layer 0 uses
    // kBundle0 itself.
    EXPECT_EQ(t[n - 3].args[1], parts[0]);
    EXPECT_EQ(t[n - 3].args[0], dk::kBundle0 + 0x300);
    EXPECT_EQ(t[n - 2].args[0], dk::kBundle0 + 0x500);
    EXPECT_EQ(t[n - 1].args[0], dk::kBundle0);
    EXPECT_EQ(t[n - 1].args[2], 0u);
    // A second value with a high bit set rules out limiting to 0xFF: 0x180 has to become 0x80.
    dk::call(0x00072EF0, {kRd, 0x180});
    EXPECT_EQ(psp_read8(kAnchor + gfx_display::display_object::ALPHA), 0x80u);
}

TEST_F(PlayFrame, PlayFieldScale) {
    psp_write32(kState + play_context::play_state_record::FIELD_OBJECTS, dk::object(kAnchor));
    // Offsets already in the record have to be placed again with the new factors, although the
    // call passes no offsets.
    kit::plant16(kState + play_context::play_state_record::FIELD_OFFSET, {(uint16_t)-7, 10});
    // The factors travel in float registers, 12 for the horizontal and 13 for the vertical one, so
    // they are set by hand before the call.
    psp_cpu.fpr[12] = 0.5f;
    psp_cpu.fpr[13] = 1.5f;
    dk::call(0x0007353C, {kRd});
    EXPECT_EQ(psp_read_f32(kState + play_context::play_state_record::FIELD_SCALE), 0.5f);
    EXPECT_EQ(psp_read_f32(kState + play_context::play_state_record::FIELD_SCALE_Y), 1.5f);
    EXPECT_EQ(psp_read_f32(kAnchor + gfx_display::display_object::SCALE), 0.5f);
    EXPECT_EQ(psp_read_f32(kAnchor + gfx_display::display_object::SCALE_Y), 1.5f);
    // The position is 240 + trunc(-7 * 0.5) = 237, and on the other axis 136 + trunc(10 * 1.5) =
    // 151, the same sums as in the offset setters.
    EXPECT_EQ(s16(kAnchor + gfx_display::display_object::PLACE), 237);
    EXPECT_EQ(s16(kAnchor + gfx_display::display_object::PLACE_Y), 151);
    EXPECT_FALSE(dk::calls_to(gfx_display::UPDATE_OBJECT).empty());
    // Without an anchor the old factors stay and nothing is called.
    SetUp();
    // An old factor unlike the new 0.5 shows that the call gives up before storing anything.
    psp_write_f32(kState + play_context::play_state_record::FIELD_SCALE, 3.0f);
    psp_cpu.fpr[12] = 0.5f;
    dk::call(0x0007353C, {kRd});
    EXPECT_EQ(psp_read_f32(kState + play_context::play_state_record::FIELD_SCALE), 3.0f);
    EXPECT_TRUE(dk::g_log.empty());
}

} // namespace
