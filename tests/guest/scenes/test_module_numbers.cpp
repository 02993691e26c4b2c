// The number display: digits, blanks, widths and pivots as a table of
// values, positions and options; a refresh of a record; positions the layer
// table cannot give; the placed number and the three labels.
#include "module_kit.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/scene/exports.h"

namespace {

using mk::kScene;

// A digit object as the test reads it back: its digit (or -1 for a blank),
// flags and pivot x.
struct Digit { int digit; uint32_t flags; int32_t pivot; };

std::vector<Digit> digits(uint32_t record) {
    std::vector<Digit> out;
    for (uint32_t k = 0; k < 10; ++k) {
        const uint32_t obj = mk::w(record + NR_SLOTS + 4 * k);
        if (obj == 0) continue;
        const uint32_t flags = psp_read16(obj + gfx_display::display_object::FLAGS);
        out.push_back({flags == 0x25 ? -1 : (int)(mk::w(obj + gfx_display::display_object::POS) / 128), flags & ~0x400u,
                       mk::s16(obj + gfx_display::display_object::PIVOT)});
    }
    return out;
}

uint32_t show(uint32_t record, int32_t positions, int32_t value, uint32_t options) {
    psp_cpu.gpr[PSP_SP] -= 16;
    psp_write32(psp_cpu.gpr[PSP_SP], 43);
    const uint32_t v = rk::call(0x00028524, {kScene, record, (uint32_t)positions, (uint32_t)value, options, 0, 5, 0x3F});
    psp_cpu.gpr[PSP_SP] += 16;
    return v;
}

// Width 320 (20 units) per digit: pass 1 steps the pivot by -20 a digit;
// right-align adds the row (20 n) less one digit; centring adds half the
// row less half a digit.
struct NumberCase {
    int32_t value, positions;
    uint32_t options;
    std::vector<Digit> want;
};
const NumberCase kNumbers[] = {
    {7, 3, 6, {{0, 5, 40}, {0, 5, 20}, {7, 5, 0}}},
    {7, 3, 2, {{-1, 0x25, 40}, {-1, 0x25, 20}, {7, 5, 0}}},
    {7, 3, 0, {{-1, 0x25, 0}, {-1, 0x25, -20}, {7, 5, -40}}},
    {7, 3, 1, {{-1, 0x25, 20}, {-1, 0x25, 0}, {7, 5, -20}}},
    {7, 3, 3, {{-1, 0x25, 60}, {-1, 0x25, 40}, {7, 5, 20}}},
    {12345, 3, 6, {{3, 5, 40}, {4, 5, 20}, {5, 5, 0}}},
    {-42, 0, 6, {{4, 5, 20}, {2, 5, 0}}},
    {0, 0, 0, {{0, 5, 0}}},
    {1234567890, 0, 4, {{2, 5, 0}, {3, 5, -20}, {4, 5, -40}, {5, 5, -60}, {6, 5, -80}, {7, 5, -100}, {8, 5, -120},
                        {9, 5, -140}, {0, 5, -160}}},
    {5, -1, 6, {}},
};

TEST(ModuleSceneNumbers, DigitsBlanksAndPivots) {
    for (const NumberCase& c : kNumbers) {
        mk::setup();
        const uint32_t rec = show(0, c.positions, c.value, c.options);
        ASSERT_EQ(rec, mk::kRecords) << c.value;
        const auto got = digits(rec);
        ASSERT_EQ(got.size(), c.want.size()) << c.value << " " << c.options;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].digit, c.want[i].digit) << c.value << " position " << i;
            EXPECT_EQ(got[i].flags, c.want[i].flags) << c.value << " position " << i;
            EXPECT_EQ(got[i].pivot, c.want[i].pivot) << c.value << " options " << c.options << " position " << i;
        }
        for (const rk::Call& p : mk::calls(gfx_bundles::LAYER_TABLE_MOVE)) {
            EXPECT_EQ((std::vector<uint32_t>{p.args[0], p.args[2], p.args[3], p.args[4]}),
                      (std::vector<uint32_t>{gfx_bundles::globals::LAYER_TABLE, 0, 5, 43}));
        }
        if (!got.empty()) { EXPECT_EQ(psp_read16(mk::w(rec + NR_SLOTS) + gfx_display::display_object::VALUE), 0x3Fu); }
    }
}

// An odd width: -33 sixteenths give a pass-1 step of -2 and a centring of -1.
TEST(ModuleSceneNumbers, TruncatingDivisions) {
    mk::setup();
    mk::g_width[5] = -33;
    const uint32_t rec = show(0, 2, 10, 1);
    const auto got = digits(rec);
    ASSERT_EQ(got.size(), 2u);
    // pass 1: 0, +2 (acc -2 after one digit, -4 after two); pass 3: += -4 / 2, -= -33 / 32.
    EXPECT_EQ(got[0].pivot, 0 - 2 + 1);
    EXPECT_EQ(got[1].pivot, 2 - 2 + 1);
}

TEST(ModuleSceneNumbers, RefreshUnlinksEveryOldDigit) {
    mk::setup();
    const uint32_t rec = mk::kRecords;
    kit::fill(rec, 68, 0);
    for (uint32_t k = 0; k < 10; ++k) {
        const uint32_t obj = mk::object(100 + k);
        kit::plant8(obj + gfx_display::display_object::LT_LAYER, {(uint8_t)(k % 3)});
        kit::plant32(rec + NR_SLOTS + 4 * k, {obj});
    }
    // The layer table's objects come from reused pool slots: the upper half
    // of their flag word is whatever the slot held.
    mk::g_action[gfx_bundles::LAYER_TABLE_MOVE] = [](const rk::Call& c) {
        const uint32_t obj = mk::place(c);
        if (obj != 0) psp_write16(obj + gfx_display::display_object::FLAGS_HIGH, 0xBEEF);
        return obj;
    };
    EXPECT_EQ(show(rec, 3, 7, 6), rec);
    // Each digit's u16 flags become 5; the half-word after them stays.
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t obj = mk::w(rec + NR_SLOTS + 4 * k);
        ASSERT_NE(obj, 0u) << k;
        EXPECT_EQ(psp_read16(obj + gfx_display::display_object::FLAGS), 5u) << k;
        EXPECT_EQ(psp_read16(obj + gfx_display::display_object::FLAGS_HIGH), 0xBEEFu) << k;
    }
    const auto unlinks = mk::calls(gfx_display::UNLINK_OBJECT);
    ASSERT_EQ(unlinks.size(), 10u);
    for (uint32_t k = 0; k < 10; ++k) {
        EXPECT_EQ(unlinks[k].args[0], mk::kBundles + 0x100 * (k % 3));
        EXPECT_EQ(unlinks[k].args[1], mk::object(100 + k));
    }
    for (uint32_t k = 3; k < 10; ++k) {
        EXPECT_EQ(mk::w(rec + NR_SLOTS + 4 * k), 0u);
    }
    EXPECT_EQ(mk::count(play_scene::POOL_TAKE_GROUP), 0u);
}

TEST(ModuleSceneNumbers, NoRecordNoDigitObject) {
    mk::setup();
    mk::g_records_limit = 0;
    EXPECT_EQ(show(0, 3, 7, 6), 0u);
    EXPECT_EQ(mk::count(gfx_bundles::LAYER_TABLE_MOVE), 0u);
    // The guard: the middle position gets no object, the others are laid
    // out as if it were not there; the nearest edge (every object given) is
    // the table above.
    mk::setup();
    int n = 0;
    mk::g_place_ok = [&n](uint32_t) { return n++ != 1; };
    const uint32_t rec = show(0, 3, 123, 6);
    EXPECT_EQ(mk::w(rec + NR_SLOTS + 4), 0u);
    const auto got = digits(rec);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].digit, 1);
    EXPECT_EQ(got[1].digit, 3);
    EXPECT_EQ(got[0].pivot, 20);
    EXPECT_EQ(got[1].pivot, 0);
    EXPECT_EQ(module_scene_guard_count(MOD_GUARD_NO_OBJECT), 1u);
}

TEST(ModuleSceneNumbers, PlacedNumberCentresEachDigitAndMarksChildren) {
    mk::setup();
    psp_cpu.gpr[PSP_SP] -= 16;
    kit::plant32(psp_cpu.gpr[PSP_SP], {4, 0x3F, 0xFFFFFFFF});
    const uint32_t rec = rk::call(0x000288D4, {kScene, 0, 2, 58, 100, (uint32_t)-7, 6, 0});
    psp_cpu.gpr[PSP_SP] += 16;
    ASSERT_NE(rec, 0u);
    EXPECT_EQ(mk::w(rec + NR_VALUE), 58u);
    const uint32_t obj = mk::w(rec + NR_SLOTS);
    EXPECT_EQ(psp_read16(obj + gfx_display::display_object::FLAGS), 0x405u);
    EXPECT_EQ(mk::s16(obj + gfx_display::display_object::PLACE), 100 - 10);
    EXPECT_EQ(mk::s16(obj + gfx_display::display_object::PLACE_Y), -7 - 6);
    EXPECT_EQ(mk::count(gfx_display::UPDATE_OBJECT), 2u);
    // A refresh reaches every child of each digit object.
    const uint32_t c1 = mk::object(90), c2 = mk::object(91);
    kit::fill(c1, 0x200, 0);
    kit::fill(c2, 0x200, 0);
    kit::plant32(c1 + gfx_display::child_element::LINK, {c2});
    mk::g_action[gfx_bundles::LAYER_TABLE_MOVE] = [c1](const rk::Call& c) {
        const uint32_t o = mk::place(c);
        psp_write32(o + gfx_display::display_object::CHILDREN, c1);
        return o;
    };
    psp_cpu.gpr[PSP_SP] -= 16;
    kit::plant32(psp_cpu.gpr[PSP_SP], {4, 0x3F, 0xABCD});
    rk::call(0x000288D4, {kScene, rec, 1, 5, 0, 0, 6, 0});
    psp_cpu.gpr[PSP_SP] += 16;
    EXPECT_EQ((std::vector<uint32_t>{mk::w(c1 + gfx_display::child_element::COLOUR),
                                     mk::w(c2 + gfx_display::child_element::COLOUR)}),
              (std::vector<uint32_t>{0xABCD, 0xABCD}));
    EXPECT_EQ(mk::calls(gfx_bundles::LAYER_TABLE_MOVE)[0].args[4], 43u);
    EXPECT_EQ(mk::calls(gfx_bundles::LAYER_TABLE_MOVE)[0].args[3], 4u);
}

// The three labels: anchor part, element, and the (0, 0) of a missing part.
TEST(ModuleSceneNumbers, LabelsAnchorOnTheirParts) {
    struct Case { uint32_t fn, part, element_arg, element; };
    for (const Case& c : {Case{0x00028A28, 0x102, 9, 0}, Case{0x000290C0, 0x103, 3, 3}, Case{0x00029164, 0x104, 4, 4}}) {
        mk::setup();
        const uint32_t frame = mk::object(50);
        kit::plant32(kScene + MS_FRAME, {frame});
        mk::g_locators[{frame, c.part}] = {200, 30};
        const uint32_t rec = rk::call(c.fn, {kScene, 0, 7, c.element_arg});
        const auto got = digits(rec);
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[2].digit, 7);
        EXPECT_EQ(got[0].digit, 0);
        const auto loc = mk::calls(gfx_display::LABELLED_CHILD_POSITION)[0];
        EXPECT_EQ((std::vector<uint32_t>{loc.args[0], loc.args[1], loc.args[2], loc.args[4]}),
                  (std::vector<uint32_t>{mk::kBundles, frame, c.part, 0}));
        EXPECT_EQ(mk::calls(gfx_bundles::LAYER_TABLE_MOVE)[0].args[3], c.element);
        EXPECT_EQ(mk::s16(mk::w(rec + NR_SLOTS) + gfx_display::display_object::PLACE), 200 - 10);
        EXPECT_EQ(mk::s16(mk::w(rec + NR_SLOTS) + gfx_display::display_object::PLACE_Y), 30 - 6);
        mk::g_locators.clear();
        const uint32_t again = rk::call(c.fn, {kScene, rec, 8, c.element_arg});
        EXPECT_EQ(again, rec);
        EXPECT_EQ(mk::s16(mk::w(rec + NR_SLOTS) + gfx_display::display_object::PLACE), -10);
        EXPECT_EQ(mk::w(mk::w(rec + NR_SLOTS + 8) + gfx_display::display_object::POS), 8u * 128);
    }
}

} // namespace
