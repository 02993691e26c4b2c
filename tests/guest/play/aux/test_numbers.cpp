// The play number displays and the lane number display.
#include "aux_kit.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/params/exports.h"
#include "guest/shell/exports.h"

using namespace ak;

namespace {

// The context is seven words, 28 bytes: five links to play objects followed by the two part
// addresses that the digit and frame lookups receive.
constexpr uint32_t kCtx = 0x09140000;
constexpr uint32_t kPart1 = 0x09140100, kPart2 = 0x09140200;
constexpr uint32_t kFrameObj = 0x09141000;
constexpr uint32_t kAnchor = 0x09142000;
constexpr uint32_t kFrameCounter = shell::globals::GAME_FRAME_COUNTER;

// One row describes a number display: its code addresses, the label key it is anchored to, the
// element its digit lookup answers, its count of digit places, and the offset from frame counter
// 200 at which its check rebuilds.
struct Kind {
    uint32_t builder, check, refresh, key, accessor, element, places, frame;
};
// The order counts, because the tests treat index 2 separately: that kind takes its opacity from
// the play state and remembers it in DD_BYTE61.
const Kind kKinds[3] = {
    {0x871F0, 0x8735C, 0x873D0, 0x100, play_params::NUMBER100_DIGIT_ELEMENT, 0x21, 6, 8},
    {0x873F8, 0x87564, 0x875D0, 0x101, play_params::NUMBER101_DIGIT_ELEMENT, 0x22, 4, 9},
    {0x875F8, 0x8776C, 0x877E8, 0x102, play_params::NUMBER102_DIGIT_ELEMENT, 0x23, 3, 7},
};

struct NumberFixture : Fixture {
    void SetUp() override { reset(); }
    // Kept apart from SetUp so that loops over the kinds can start each pass with fresh elements,
    // objects and fakes.
    void reset() {
        ak::setup();
        kit::plant32(kCtx, {kPc, kPsr, kSettings, data_progress::globals::PROGRESS_MODEL, kPool, kPart1, kPart2});
        kit::plant32(play_scene::globals::SUBOBJECT_SLOT_10, {kCtx});
        kit::fill(kFrameObj, 0x200, 0);
        kit::plant8(kFrameObj + gfx_display::display_object::LT_LAYER, {9});
        // Each layer gets a different bundle address, so kBundle + 9 in a call proves that the
        // layer was read from the frame object planted above.
        for (uint32_t l = 0; l < 16; ++l) kit::plant32(ax_layer_slot(l), {kBundle + l});
        kit::plant32(kPsr + play_context::play_state_record::SECOND_PANEL, {kFrameObj});
        // Wider than a byte on purpose: the byte stored is 0xA7, while a comparison with the whole
        // word still sees 0x1A7.
        kit::plant32(kPsr + play_context::play_state_record::FRAME_OPACITY, {0x1A7});
        on(gfx_display::LABELLED_CHILD_POSITION, [](const rk::Call& c) -> uint32_t {
            if (c.args[1] != kFrameObj) return 0xFFFFFFFF;
            // The position depends on the key, so each kind has its own: 0x100 - 0xF0 = 16, then
            // 17 and 18, all at y 40. A parent other than kFrameObj is answered with -1.
            kit::plant16(c.args[3], {(uint16_t)(c.args[2] - 0xF0), 40});
            return 1; // found, not a nested object
        });
        on(play_params::NUMBER100_DIGIT_ELEMENT, [](const rk::Call&) { return 0x21u; });
        on(play_params::NUMBER101_DIGIT_ELEMENT, [](const rk::Call&) { return 0x22u; });
        on(play_params::NUMBER102_DIGIT_ELEMENT, [](const rk::Call&) { return 0x23u; });
        on(play_params::LANE_NUMBER_DIGIT_ELEMENT, [](const rk::Call&) { return 0x31u; });
        on(play_params::LANE_NUMBER_FRAME_ELEMENT, [](const rk::Call&) { return 0x32u; });
    }
};

} // namespace

TEST_F(NumberFixture, ContextInitLinksThePlay) {
    constexpr uint32_t kTheme = 0x09150000;
    kit::plant32(play_scene::globals::SUBOBJECT_SLOT_7, {kTheme});
    const kit::Untouched u(kCtx, 28);
    rk::call(0x878FC, {kCtx});
    EXPECT_TRUE(u.only({{0, 28}}));
    for (uint32_t i = 0; i < 7; ++i) {
        // The last two words are addresses inside the object that slot 7 points to, not values
        // loaded from it, which is why nothing is planted at kTheme.
        const uint32_t want[7] = {kPc,   kPsr,       kSettings,  data_progress::globals::PROGRESS_MODEL,
                                  kPool, kTheme + 4, kTheme + 12};
        EXPECT_EQ(w(kCtx + 4 * i), want[i]) << i;
    }
}

TEST_F(NumberFixture, BuildersAnchorTheirDigits) {
    for (int k = 0; k < 3; ++k) {
        reset();
        const Kind& kd = kKinds[k];
        // Builds the value 12. The last argument is stored as a byte, so 0x104 becomes 4 in
        // DD_BYTE60 for the first two kinds; the third leaves 0 there.
        rk::call(kd.builder, {kCtx, 0, 12, 0x104});
        const uint32_t d = kElements;
        const auto a = rk::calls_to(gfx_display::LABELLED_CHILD_POSITION);
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a[0].args[0], kBundle + 9);
        EXPECT_EQ(a[0].args[2], kd.key);
        EXPECT_EQ(rk::calls_to(kd.accessor)[0].args[0], kPart2);
        const auto p = rk::calls_to(gfx_bundles::LAYER_TABLE_MOVE);
        ASSERT_EQ(p.size(), kd.places);
        EXPECT_EQ(p[0].args[2], 2u);
        EXPECT_EQ(p[0].args[3], kd.element);
        EXPECT_EQ(p[0].args[4], 45u);
        EXPECT_EQ(w(d + DD_VALUE), 12u);
        // A digit is shown by its position, 128 units per digit. Places run from the highest to
        // the lowest, so for 12 the last object stands at 2 * 128 and object 0 holds a leading
        // zero.
        EXPECT_EQ(w(object(kd.places - 1) + gfx_display::display_object::POS), 2u * 128);
        EXPECT_EQ(w(object(0) + gfx_display::display_object::POS), 0u);
        for (uint32_t i = 0; i < kd.places; ++i) {
            const uint32_t o = object(i);
            EXPECT_EQ(h(o + gfx_display::display_object::FLAGS) & 0x400u,
                      0x400u);
            EXPECT_EQ(h(o + gfx_display::display_object::VALUE), 0x3Fu);
            EXPECT_EQ(sh(o + gfx_display::display_object::PLACE), (int)(kd.key - 0xF0));
            EXPECT_EQ(sh(o + gfx_display::display_object::PLACE_Y), 40);
            EXPECT_EQ(b(o + gfx_display::display_object::ALPHA), k == 2 ? 0xA7u : 0xFFu); // else as placed
        }
        // Each digit is updated twice during a build, for example 12 updates for the six places of
        // the first kind.
        EXPECT_EQ(rk::calls_to(gfx_display::UPDATE_OBJECT).size(), 2u * kd.places);
        EXPECT_EQ(w(d + DD_CALLBACK), kd.refresh);
        EXPECT_EQ(b(d + DD_BYTE60), k == 2 ? 0u : 4u);
        EXPECT_EQ(b(d + DD_BYTE61), k == 2 ? 0xA7u : 0u);
    }
    // Without a pool element nothing is stored.
    reset();
    g_free = 0;
    // Address 0 is filled with a marker, so a store through the null element that the empty pool
    // returns would be seen.
    kit::fill(0, 64, 0xEE);
    rk::call(0x871F0, {kCtx, 0, 5, 1});
    EXPECT_EQ(kit::bytes(0, 64), std::vector<uint8_t>(64, 0xEE));
}

TEST_F(NumberFixture, ChecksRebuildInTheirFrameWhenTheValueChanged) {
    for (int k = 0; k < 3; ++k) {
        reset();
        const Kind& kd = kKinds[k];
        rk::call(kd.builder, {kCtx, 0, 0, 1});
        const uint32_t d = kElements;
        // The third kind leaves this byte 0 when built. Setting it to 1 gives all three the same
        // start and lets the last check show that a rebuild keeps it.
        if (k == 2) psp_write8(d + DD_BYTE60, 1);
        kit::plant32(kPsr + play_context::play_state_record::PLAYER_RESULTS + 8 + 40, {1234}); // kind 0x100, source 1
        // This source is a signed halfword: 0xFFFB is -5 and must be sign-extended to 0xFFFFFFFB.
        kit::plant16(kPsr + play_context::play_state_record::BEST_COMBO16 + 2, {0xFFFB}); // kind 0x101, source 1
        kit::plant32(kPc + play_context::play_context::TEMPO, {0x5678}); // kind 0x102
        // With the full 0x1A7 still in place, the third kind would rebuild because of its shade;
        // 0xA7 makes the changed value the only cause.
        kit::plant32(kPsr + play_context::play_state_record::FRAME_OPACITY, {0xA7}); // the shade it was built with
        const uint32_t want[3] = {1234, 0xFFFFFFFB, 0x5678};
        std::vector<uint32_t> frames;
        // The value differs from counter 200 on, but the rebuild waits for the kind's own frame:
        // 208, 209 or 207. Afterwards the stored value matches, so the counters left in the loop
        // bring no second one. A position lookup in the log marks a rebuild.
        for (uint32_t f = 200; f < 220; ++f) {
            kit::plant32(kFrameCounter, {f});
            rk::g_log.clear();
            rk::call(kd.refresh, {d});
            if (!rk::calls_to(gfx_display::LABELLED_CHILD_POSITION).empty()) frames.push_back(f);
        }
        EXPECT_EQ(frames, (std::vector<uint32_t>{200 + kd.frame})) << k;
        EXPECT_EQ(w(d + DD_VALUE), want[k]);
        EXPECT_EQ(w(d + DD_CALLBACK), kd.refresh);
        EXPECT_EQ(b(d + DD_BYTE60), 1u);
    }
}

TEST_F(NumberFixture, TheShadeOfTheThirdKindRebuildsIt) {
    rk::call(0x875F8, {kCtx, 0, 0});
    const uint32_t d = kElements;
    // Counter 7 is a frame on which the third kind checks itself. It stays fixed, so each row
    // below depends on the shade alone.
    kit::plant32(kFrameCounter, {7});
    const struct { uint32_t shade; bool rebuilt; } rows[] = {{0x1A7, true}, {0xA7, false}, {0x30, true}, {0x30, false}};
    // 0x1A7 never equals the byte it was built with, so the first check rebuilds.
    for (const auto& r : rows) {
        kit::plant32(kPsr + play_context::play_state_record::FRAME_OPACITY, {r.shade});
        rk::g_log.clear();
        rk::call(0x877E8, {d});
        EXPECT_EQ(!rk::calls_to(gfx_display::LABELLED_CHILD_POSITION).empty(), r.rebuilt) << std::hex << r.shade;
    }
    EXPECT_EQ(b(d + DD_BYTE61), 0x30u);
    EXPECT_EQ(b(object(g_placed.size() - 1) + gfx_display::display_object::ALPHA), 0x30u);
}

TEST_F(NumberFixture, LaneNumberDisplaySpawn) {
    constexpr float kDepth = 3.5f;
    kit::fill(kAnchor, 0x200, 0);
    kit::plant8(kAnchor + gfx_display::display_object::ALPHA, {0x55});
    // The third object placed is the frame and gets its own size. Half of it, at 16 units to one,
    // becomes the pivot: 640 / 32 = 20, and -80 / 32 = -2.5, which is cut toward zero to -2.
    g_size = [](size_t i) {
        return i == 2 ? std::pair<int32_t, int32_t>{0x280, -0x50} : std::pair<int32_t, int32_t>{128, 0};
    };
    on(gfx_display::FIND_CHILD_BY_LABEL, [](const rk::Call& c) { return c.args[2] == 0x200 ? kAnchor : 0u; });
    // The first float argument is passed in register f12, apart from the integer arguments; the
    // frame's rotation ends up as its negative.
    psp_cpu.fpr[12] = kDepth;
    // The coordinates are the low halves as signed numbers: 0x1234FFFE gives x = -2 and 0x00070007
    // gives y = 7. The value 42 needs two digits, so the frame is the third placement.
    const uint32_t d = rk::call(0x8795C, {kCtx, 42, 0x1234FFFE, 0x00070007});
    ASSERT_EQ(d, kElements);
    const auto p = rk::calls_to(gfx_bundles::LAYER_TABLE_MOVE);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].args[2], 1u);
    EXPECT_EQ(p[0].args[3], 0x31u);
    EXPECT_EQ(p[0].args[4], 0x41u);
    EXPECT_EQ(p[2].args[1], 0u);
    EXPECT_EQ(p[2].args[2], 1u);
    EXPECT_EQ(p[2].args[3], 0x32u);
    EXPECT_EQ(p[2].args[4], 0x41u);
    EXPECT_EQ(p[2].args[5], 0u);
    EXPECT_EQ(p[2].args[6], 0u);
    EXPECT_EQ(rk::calls_to(play_params::LANE_NUMBER_DIGIT_ELEMENT)[0].args[0], kPart1);
    EXPECT_EQ(rk::calls_to(play_params::LANE_NUMBER_FRAME_ELEMENT)[0].args[0], kPart1);
    // Digits: centred, attribute 0x3D.
    EXPECT_EQ(w(object(0) + gfx_display::display_object::POS), 4u * 128);
    EXPECT_EQ(w(object(1) + gfx_display::display_object::POS), 2u * 128);
    // The two digits sit 8 apart, 128 / 16, and evenly around zero, which gives the pivots 4 and
    // -4.
    EXPECT_EQ(sh(object(0) + gfx_display::display_object::PIVOT), 4);
    EXPECT_EQ(sh(object(1) + gfx_display::display_object::PIVOT), -4);
    EXPECT_EQ(h(object(0) + gfx_display::display_object::VALUE), 0x3Du);
    const uint32_t f = object(2);
    EXPECT_EQ(w(d + DD_FRAME), f);
    EXPECT_EQ(h(f + gfx_display::display_object::FLAGS), 0x27u);
    EXPECT_EQ(sh(f + gfx_display::display_object::PIVOT), 20);
    EXPECT_EQ(sh(f + gfx_display::display_object::PIVOT_Y), -2);
    EXPECT_EQ(sh(f + gfx_display::display_object::PLACE), -2);
    EXPECT_EQ(sh(f + gfx_display::display_object::PLACE_Y), 7);
    EXPECT_EQ(h(f + gfx_display::display_object::VALUE), 0x3Fu);
    EXPECT_EQ(psp_read_f32(f + gfx_display::display_object::ROTATION), -kDepth);
    EXPECT_EQ(w(d + DD_CALLBACK), 0x878D4u);
    // The frame's transform, then the digits on the anchor entry.
    const auto t = rk::calls_to(gfx_display::UPDATE_OBJECT);
    ASSERT_EQ(t.size(), 3u);
    // The frame has no parent and is updated first. The digits follow with the frame's anchor
    // child as their parent and also take its opacity, 0x55.
    EXPECT_EQ(t[0].args[0], kBundle + 1);
    EXPECT_EQ(t[0].args[1], f);
    EXPECT_EQ(t[0].args[2], 0u);
    EXPECT_EQ(t[1].args[1], object(0));
    EXPECT_EQ(t[1].args[2], kAnchor);
    EXPECT_EQ(t[2].args[1], object(1));
    const auto a = rk::calls_to(gfx_display::FIND_CHILD_BY_LABEL);
    EXPECT_EQ(a[0].args[0], kBundle + 1);
    EXPECT_EQ(a[0].args[1], f);
    EXPECT_EQ(a[0].args[3], 0u);
    EXPECT_EQ(b(object(0) + gfx_display::display_object::ALPHA), 0x55u);
    EXPECT_EQ(h(object(1) + gfx_display::display_object::FLAGS), 0x405u);
}

TEST_F(NumberFixture, LaneNumberRefreshFollowsTheAnchor) {
    psp_cpu.fpr[12] = 1.0f;
    const uint32_t d = rk::call(0x8795C, {kCtx, 7, 0, 0});
    kit::fill(kAnchor, 0x200, 0);
    on(gfx_display::FIND_CHILD_BY_LABEL, [](const rk::Call&) { return kAnchor; });
    for (uint8_t shade : {0x10, 0x20}) {
        kit::plant8(kAnchor + gfx_display::display_object::ALPHA, {shade});
        // A value that neither anchor shade uses, so the check below passes only if the refresh
        // really wrote the digit again.
        psp_write8(object(0) + gfx_display::display_object::ALPHA, 0x99);
        rk::g_log.clear();
        rk::call(0x878D4, {d});
        EXPECT_EQ(b(object(0) + gfx_display::display_object::ALPHA), shade);
        EXPECT_EQ(rk::calls_to(gfx_display::UPDATE_OBJECT).size(), 1u);
    }
    // When the anchor cannot be found, the digit keeps its last shade, 0x20, and is not updated.
    on(gfx_display::FIND_CHILD_BY_LABEL, [](const rk::Call&) { return 0u; });
    rk::g_log.clear();
    rk::call(0x878D4, {d});
    EXPECT_EQ(b(object(0) + gfx_display::display_object::ALPHA), 0x20u);
    EXPECT_TRUE(rk::calls_to(gfx_display::UPDATE_OBJECT).empty());
}

TEST_F(NumberFixture, LaneNumberWithoutElementOrFrame) {
    g_free = 0;
    EXPECT_EQ(rk::call(0x8795C, {kCtx, 7, 0, 0}), 0u);
    EXPECT_TRUE(rk::calls_to(gfx_bundles::LAYER_TABLE_MOVE).empty());
    g_free = 1;
    // The value 7 has one digit, so object 0 succeeds and the frame, object 1, fails. The display
    // is still returned with its callback set, the frame word is 0, and the guard counts once.
    g_place_ok = [](size_t i) { return i == 0; };
    kit::fill(0, 0x200, 0xEE);
    EXPECT_EQ(rk::call(0x8795C, {kCtx, 7, 0, 0}), kElements);
    EXPECT_EQ(w(kElements + DD_FRAME), 0u);
    EXPECT_EQ(w(kElements + DD_CALLBACK), 0x878D4u);
    EXPECT_EQ(kit::bytes(0, 0x200), std::vector<uint8_t>(0x200, 0xEE));
    EXPECT_EQ(play_aux_guard_count(AX_GUARD_NO_FRAME), 1u);
}
