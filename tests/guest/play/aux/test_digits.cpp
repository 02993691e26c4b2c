// Digit displays: the builder's digits, places and alignment, the placed
// digit display and the part-number routine.
#include "aux_kit.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/params/exports.h"
#include "guest/play/scene/exports.h"

using namespace ak;

namespace {

constexpr uint32_t kOwner = 0x09140000;
constexpr uint32_t kParam = 0x09140100;
constexpr int kBlank = -1;

struct DigitFixture : Fixture {
    void SetUp() override { reset(); }
    void reset() {
        ak::setup();
        kit::fill(kOwner, 28, 0);
        kit::plant32(kOwner + NC_POOL, {kPool});
        kit::plant32(kOwner + NC_PART2, {kParam});
        // Gives each layer its own bundle value, so the bundle passed to a neighbour tells which
        // layer was looked up.
        for (uint32_t l = 0; l < 64; ++l) kit::plant32(ax_layer_slot(l), {kBundle + l});
        // Placed objects carry a high flag halfword of their own.
        const auto place = g_answer[gfx_bundles::LAYER_TABLE_MOVE];
        on(gfx_bundles::LAYER_TABLE_MOVE, [place](const rk::Call& c) {
            const uint32_t o = place(c);
            // A non-zero upper halfword reveals a builder that stores the flags as a full word,
            // which would wipe it.
            if (o != 0) psp_write16(o + gfx_display::display_object::FLAGS_HIGH, 0x0100);
            return o;
        });
    }
    // The builder with the priority layer in the caller's first stack word.
    uint32_t build(uint32_t given, uint32_t n, uint32_t v, uint32_t opt, uint32_t layer = 0x1234,
                   uint32_t sub = 0x77, uint32_t attr = 0x12340041, uint32_t priority = 0x2D) {
        // The first eight arguments travel in registers, so the ninth must be in guest stack
        // memory before the call. The default layer 0x1234 and attribute 0x12340041 carry extra
        // high bits on purpose: the tests expect 0x34 and 0x41 to arrive.
        kit::plant32(psp_cpu.gpr[PSP_SP], {priority});
        return rk::call(0x864B4, {kOwner, given, n, v, opt, layer, sub, attr});
    }
};

// What each place shows: a digit, or kBlank.
std::vector<int> shown(uint32_t rec) {
    std::vector<int> out;
    // Walks all ten slots and skips the empty ones, so the length of the result is the number of
    // objects and a gap between places does not show.
    for (uint32_t i = 0; i < 10; ++i) {
        const uint32_t o = w(rec + DD_SLOTS + 4 * i);
        if (o == 0) continue;
        // The placed display sets this flag on its digits and the plain builder does not; masking
        // it lets one helper read both.
        const uint32_t flags = h(o + gfx_display::display_object::FLAGS) & ~gfx_display::display_object::FLAG_NO_STEP;
        // A blank place still owns an object. It differs from a digit by the extra flag 0x20 and
        // has position 0, so the flags must be tested first or it would read as digit 0.
        if (flags == 0x25) {
            EXPECT_EQ(w(o + gfx_display::display_object::POS), 0u);
            out.push_back(kBlank);
        } else {
            EXPECT_EQ(flags, 0x05u);
            EXPECT_EQ(w(o + gfx_display::display_object::POS) % 128, 0u);
            out.push_back((int)(w(o + gfx_display::display_object::POS) / 128));
        }
    }
    return out;
}

// Reads through the slots without testing for zero, so the first n places must hold objects.
std::vector<int> pivots(uint32_t rec, uint32_t n) {
    std::vector<int> out;
    for (uint32_t i = 0; i < n; ++i) out.push_back(sh(w(rec + DD_SLOTS + 4 * i) + gfx_display::display_object::PIVOT));
    return out;
}

} // namespace

TEST_F(DigitFixture, DigitsPaddingAndCutting) {
    // A place count of 0 means as many places as the value has digits, a negative count gives
    // none, and nine is the upper limit. Too few places keep the lowest digits: 12345 in 3 shows
    // 345. Spare places are blank, or zeros with option 4. The sign is dropped, so INT32_MIN
    // becomes 2147483648 and shows its last nine digits. The count 0x10000 still fills nine
    // places, so it is not cut to 16 bits, which would make it 0 and show one digit.
    const struct { int32_t v; int32_t n; uint32_t opt; std::vector<int> show; } rows[] = {
        {0, 0, 0, {0}},
        {42, 4, 4, {0, 0, 4, 2}},
        {42, 4, 0, {kBlank, kBlank, 4, 2}},
        {-42, 0, 0, {4, 2}},
        {12345, 3, 0, {3, 4, 5}},
        {1234567890, 0, 0, {2, 3, 4, 5, 6, 7, 8, 9, 0}},
        {7, 12, 0, {kBlank, kBlank, kBlank, kBlank, kBlank, kBlank, kBlank, kBlank, 7}},
        {7, 10, 4, {0, 0, 0, 0, 0, 0, 0, 0, 7}},
        {-1, 0, 4, {1}},
        {INT32_MIN, 0, 0, {1, 4, 7, 4, 8, 3, 6, 4, 8}},
        {5, -1, 0, {}},
        {5, 0x10000, 0, {kBlank, kBlank, kBlank, kBlank, kBlank, kBlank, kBlank, kBlank, 5}},
    };
    for (const auto& r : rows) {
        reset();
        const uint32_t rec = build(0, (uint32_t)r.n, (uint32_t)r.v, r.opt);
        ASSERT_EQ(rec, kElements);
        EXPECT_EQ(shown(rec), r.show) << r.v << " " << r.n;
        const auto p = rk::calls_to(gfx_bundles::LAYER_TABLE_MOVE);
        // Blank places are placed too, so the number of placements equals the number of places
        // shown and not the number of digits in the value.
        ASSERT_EQ(p.size(), r.show.size());
        for (size_t i = 0; i < p.size(); ++i) {
            EXPECT_EQ(p[i].args[0], gfx_bundles::globals::LAYER_TABLE);
            EXPECT_EQ(p[i].args[1], 0u);
            EXPECT_EQ(p[i].args[2], 0x34u);
            EXPECT_EQ(p[i].args[3], 0x77u);
            EXPECT_EQ(p[i].args[4], 0x2Du);
            EXPECT_EQ(p[i].args[5], 0u);
            EXPECT_EQ(p[i].args[6], 0u);
            // Slots are filled in the order of placement, from the highest digit to the lowest.
            EXPECT_EQ(w(rec + DD_SLOTS + 4 * i), object(i));
            EXPECT_EQ(h(object(i) + gfx_display::display_object::VALUE), 0x41u);
            EXPECT_EQ(b(object(i) + gfx_display::display_object::ALPHA), 0xFFu); // beside the attribute: kept
            EXPECT_EQ(h(object(i) + gfx_display::display_object::FLAGS_HIGH), 0x0100u); // beside the flags: kept
        }
        for (size_t i = r.show.size(); i < 10; ++i) EXPECT_EQ(w(rec + DD_SLOTS + 4 * i), 0u);
        EXPECT_EQ(rk::calls_to(play_scene::POOL_TAKE_GROUP)[0].args[0], kPool);
        // The plain builder does not record the value it shows; the pool handed the element out
        // zeroed and it stays so.
        EXPECT_EQ(w(rec + DD_VALUE), 0u);
    }
}

TEST_F(DigitFixture, PlacesLineUpAndAlign) {
    g_size = [](size_t) { return std::pair<int32_t, int32_t>{128, 0}; };
    // A width of 128 sixteenths is 8 pixels, so unaligned pivots fall by 8 per place. Option 2
    // adds the total width less the digit's own, 24 - 8 = 16. Option 1 adds half the total less
    // half the digit's own, 12 - 4 = 8. With both bits set the two shifts add up, so the first
    // pivot is 24.
    const struct { uint32_t opt; std::vector<int> piv; } rows[] = {
        {0, {0, -8, -16}}, {4, {0, -8, -16}}, {2, {16, 8, 0}}, {1, {8, 0, -8}}, {3, {24, 16, 8}}, {6, {16, 8, 0}}};
    for (const auto& r : rows) {
        reset();
        // Has to follow reset, which clears the size function; without it the widths would be 0
        // and the pivots would not move.
        g_size = [](size_t) { return std::pair<int32_t, int32_t>{128, 0}; };
        const uint32_t rec = build(0, 3, 123, r.opt);
        EXPECT_EQ(pivots(rec, 3), r.piv) << r.opt;
    }
    // Widths truncate toward zero: -33 sixteenths are -2 pixels, -1 in the
    // centre pass.
    for (uint32_t opt : {1u, 2u}) {
        reset();
        g_size = [](size_t) { return std::pair<int32_t, int32_t>{-33, 0}; };
        const uint32_t rec = build(0, 2, 12, opt);
        // Two widths of -2 total -4. The right pass adds -4 + 2 = -2 to the pivots 0 and 2. The
        // centre pass adds half the total, -2, less the half width -1, which is -1.
        EXPECT_EQ(pivots(rec, 2), opt == 1 ? (std::vector<int>{-1, 1}) : (std::vector<int>{-2, 0}));
    }
}

TEST_F(DigitFixture, RebuildUnlinksTheOldObjects) {
    // Lies away from kElements, where the pool would start, so getting this address back proves
    // that the given record was reused.
    const uint32_t rec = kElements + 0x800;
    kit::fill(rec, 68, 0);
    // Leaves a hole in the second slot: unlinking must step over it and go on, not stop at the
    // first zero.
    kit::plant32(rec + DD_SLOTS, {0x09200000, 0, 0x09200400, 0x09200800});
    kit::plant32(rec + DD_VALUE, {0x1234});
    kit::plant8(0x09200000 + gfx_display::display_object::LT_LAYER, {5});
    kit::plant8(0x09200400 + gfx_display::display_object::LT_LAYER, {6});
    // Layer 0 is an ordinary layer with its own bundle, so this object has to be unlinked like the
    // others.
    kit::plant8(0x09200800 + gfx_display::display_object::LT_LAYER, {0});
    EXPECT_EQ(build(rec, 1, 9, 0), rec);
    const auto u = rk::calls_to(gfx_display::UNLINK_OBJECT);
    ASSERT_EQ(u.size(), 3u);
    EXPECT_EQ(u[0].args[0], kBundle + 5);
    EXPECT_EQ(u[0].args[1], 0x09200000u);
    EXPECT_EQ(u[1].args[0], kBundle + 6);
    EXPECT_EQ(u[2].args[0], kBundle + 0);
    EXPECT_EQ(u[2].args[1], 0x09200800u);
    EXPECT_TRUE(rk::calls_to(play_scene::POOL_TAKE_GROUP).empty());
    EXPECT_EQ(shown(rec), (std::vector<int>{9}));
    // The new number has a single place, so the old pointers in the later slots must be cleared or
    // a later rebuild would unlink those objects again.
    EXPECT_EQ(w(rec + DD_SLOTS + 8), 0u);
    EXPECT_EQ(w(rec + DD_SLOTS + 12), 0u);
    EXPECT_EQ(w(rec + DD_VALUE), 0x1234u);
    // Unlinking happens before the first placement.
    EXPECT_EQ(rk::callees()[3], gfx_bundles::LAYER_TABLE_MOVE);
}

TEST_F(DigitFixture, WithoutAPoolElementNothingIsBuilt) {
    g_free = 0;
    EXPECT_EQ(build(0, 3, 5, 0), 0u);
    // The builder gives up before the first placement, so no object is left without a record to
    // hold it.
    EXPECT_TRUE(rk::calls_to(gfx_bundles::LAYER_TABLE_MOVE).empty());
}

TEST_F(DigitFixture, APlaceWithoutObjectStaysEmpty) {
    g_size = [](size_t) { return std::pair<int32_t, int32_t>{128, 0}; };
    // The second of three placements fails. The digits that follow must keep their own slot and
    // value and not move up.
    g_place_ok = [](size_t i) { return i != 1; };
    const uint32_t rec = build(0, 3, 123, 2);
    EXPECT_EQ(w(rec + DD_SLOTS + 0), object(0));
    EXPECT_EQ(w(rec + DD_SLOTS + 4), 0u);
    EXPECT_EQ(w(rec + DD_SLOTS + 8), object(2));
    // The empty place takes no width: 0 and -8, raised by 16 - 8.
    EXPECT_EQ(sh(object(0) + gfx_display::display_object::PIVOT), 8);
    EXPECT_EQ(sh(object(2) + gfx_display::display_object::PIVOT), 0);
    // Places 1 and 3 still show the digits 1 and 3; the 2 is lost together with its object.
    EXPECT_EQ(w(object(0) + gfx_display::display_object::POS), 128u);
    EXPECT_EQ(w(object(2) + gfx_display::display_object::POS), 3u * 128);
    EXPECT_EQ(play_aux_guard_count(AX_GUARD_NO_OBJECT), 1u);
}

namespace {

constexpr uint32_t kChild = 0x09300000;

// Two attached objects on the first digit, planted when its transform runs
// (the placement hands out zeroed objects).
void attach_children() {
    // Placement clears the object, so children planted earlier would be erased. Planting them
    // during the transform also fixes the order: the display has to read the child list after this
    // call for the colour to reach them.
    on(gfx_display::UPDATE_OBJECT, [](const rk::Call& c) {
        if (c.args[1] == object(0)) {
            kit::fill(kChild, 0x400, 0);
            kit::plant32(object(0) + gfx_display::display_object::CHILDREN, {kChild});
            // Chains the second child to the first, while its own zero link ends the walk.
            kit::plant32(kChild + gfx_display::child_element::LINK, {kChild + 0x200});
        }
        return 0u;
    });
}

} // namespace

TEST_F(DigitFixture, PlacedDisplayMovesAndColoursEveryDigit) {
    attach_children();
    // In pixels the first digit is 16 by 24, while -40 sixteenths truncate to -2 for the second.
    // Different sizes show that each digit is centred by its own size.
    g_size = [](size_t i) {
        return i == 0 ? std::pair<int32_t, int32_t>{256, 384} : std::pair<int32_t, int32_t>{-40, -40};
    };
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    // The three stack words are the sub-priority, the attribute and the colour. The first two
    // carry junk in their high halves to show that 16 bits are used.
    kit::plant32(sp, {0xFFFF0009, 0x1234003F, 0xFF00FF00});
    // After the value come x, y, options and layer, again with extra high bits: they act as 100,
    // 50, 6 and 2. Option 6 combines zero padding with right alignment.
    const uint32_t rec = rk::call(0x86864, {kOwner, 0, 2, 0x51, 0x12340064, 0x00010032, 0xFFFF0006, 0x0102});
    ASSERT_EQ(rec, kElements);
    EXPECT_EQ(w(rec + DD_VALUE), 0x51u);
    const auto p = rk::calls_to(gfx_bundles::LAYER_TABLE_MOVE);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].args[2], 2u);          // layer, low 8 bits
    EXPECT_EQ(p[0].args[3], 9u);          // sub-priority, sign-extended from 16 bits
    EXPECT_EQ(p[0].args[4], 45u);         // priority layer
    EXPECT_EQ(shown(rec).size(), 2u);
    EXPECT_EQ(sh(object(0) + gfx_display::display_object::PIVOT), -2); // right pass: 0 + (16 - 2) - 16
    EXPECT_EQ(h(object(0) + gfx_display::display_object::FLAGS), 0x405u);
    EXPECT_EQ(h(object(1) + gfx_display::display_object::FLAGS), 0x405u);
    // Half the digit's size is taken off the given point: 100 - 8 = 92 and 50 - 12 = 38. For the
    // second digit half of -2 is -1, giving 101 and 51.
    EXPECT_EQ(sh(object(0) + gfx_display::display_object::PLACE), 92);
    EXPECT_EQ(sh(object(0) + gfx_display::display_object::PLACE_Y), 38);
    EXPECT_EQ(sh(object(1) + gfx_display::display_object::PLACE), 101);
    EXPECT_EQ(sh(object(1) + gfx_display::display_object::PLACE_Y), 51);
    EXPECT_EQ(h(object(0) + gfx_display::display_object::VALUE), 0x3Fu);
    EXPECT_EQ(w(kChild + gfx_display::child_element::COLOUR), 0xFF00FF00u);
    EXPECT_EQ(w(kChild + 0x200 + gfx_display::child_element::COLOUR), 0xFF00FF00u);
    // The colour belongs to a digit's children. This digit has none, so nothing may be written,
    // not even to the object itself at the same offset.
    EXPECT_EQ(w(object(1) + gfx_display::child_element::COLOUR), 0u);
    const auto t = rk::calls_to(gfx_display::UPDATE_OBJECT);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].args[0], kBundle + 2);
    EXPECT_EQ(t[0].args[1], object(0));
    EXPECT_EQ(t[0].args[2], 0u);
    EXPECT_EQ(t[1].args[1], object(1));
}

TEST_F(DigitFixture, PlacedDisplayWithoutElementTouchesNothing) {
    g_free = 0;
    // The placed display writes the value into the record after building it, so a null record
    // would show up as a change in this pattern.
    kit::fill(0, 64, 0xEE);
    kit::plant32(psp_cpu.gpr[PSP_SP], {1, 2, 3});
    EXPECT_EQ(rk::call(0x86864, {kOwner, 0, 2, 0x51, 10, 10, 6, 2}), 0u);
    EXPECT_EQ(kit::bytes(0, 64), std::vector<uint8_t>(64, 0xEE));
    EXPECT_TRUE(rk::calls_to(gfx_display::UPDATE_OBJECT).empty());
    EXPECT_EQ(play_aux_guard_count(AX_GUARD_NO_ELEMENT), 1u);
    // With an element the same call completes.
    g_free = 1;
    // The failed take did not advance the pool, so this call receives the first element, and its
    // success leaves the guard count at 1.
    EXPECT_EQ(rk::call(0x86864, {kOwner, 0, 2, 0x51, 10, 10, 6, 2}), kElements);
    EXPECT_EQ(w(kElements + DD_VALUE), 0x51u);
    EXPECT_EQ(play_aux_guard_count(AX_GUARD_NO_ELEMENT), 1u);
}

TEST_F(DigitFixture, PartNumberUsesTheSharedSettings) {
    attach_children();
    // Is already the sign extension of 0x8005, so passing it through the 16-bit sub-priority must
    // give the same word back.
    on(play_params::PART_NUMBER_PRIORITY, [](const rk::Call&) { return 0xFFFF8005u; });
    // Takes the colour and the two coordinates directly. With no size function the digits have
    // zero size, so the place is the low half of each coordinate as signed: 0x8000 gives -32768
    // and 0xFFFF gives -1.
    const uint32_t rec = rk::call(0x869B8, {kOwner, 0, 4, 7, 0xFF123456, 0x00018000, 0x0001FFFF});
    ASSERT_EQ(rec, kElements);
    // The priority is asked of the object held in the owner's NC_PART2 field, not of the owner.
    EXPECT_EQ(rk::calls_to(play_params::PART_NUMBER_PRIORITY)[0].args[0], kParam);
    EXPECT_EQ(shown(rec), (std::vector<int>{0, 0, 0, 7}));
    const auto p = rk::calls_to(gfx_bundles::LAYER_TABLE_MOVE);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].args[2], 2u);
    EXPECT_EQ(p[0].args[3], 0xFFFF8005u);
    EXPECT_EQ(p[0].args[4], 45u);
    EXPECT_EQ(h(object(0) + gfx_display::display_object::VALUE), 63u);
    EXPECT_EQ(sh(object(0) + gfx_display::display_object::PLACE), -32768);
    EXPECT_EQ(sh(object(0) + gfx_display::display_object::PLACE_Y), -1);
    EXPECT_EQ(w(kChild + gfx_display::child_element::COLOUR), 0xFF123456u);
    EXPECT_EQ(w(rec + DD_VALUE), 7u);
}
