// The judgement count displays: colours, anchors and elements of the four
// builders, and the ten-frame schedule of their updates.
#include "aux_kit.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/shell/exports.h"

using namespace ak;

namespace {

constexpr uint32_t kOwner = 0x09140000;
constexpr uint32_t kParam = 0x09140100;
constexpr uint32_t kPanel = 0x09141000;
constexpr uint32_t kSubs = 0x09142000; // four colour sub-elements, 0x200 apart
constexpr uint32_t kFrameCounter = shell::globals::GAME_FRAME_COUNTER;

// Ties one display's routines to the data they must use: the anchor label looked up in the panel,
// the colours for a zero and a non-zero count, and the byte offset in the play state of the
// pointer to its colour sub-element.
struct Member {
    uint32_t builder, update, callback, key, dark, bright, sub;
};
const Member kMembers[4] = {
    {0x86A80, 0x86BA4, 0x86C34, 0x100, 0xFF820000, 0xFFFF0000, 784},
    {0x86C5C, 0x86D88, 0x86E10, 0x101, 0xFF001464, 0xFF0000FF, 788},
    {0x86E38, 0x86F64, 0x86FEC, 0x102, 0xFF003C82, 0xFF00B4FF, 792},
    {0x87014, 0x87140, 0x871C8, 0x103, 0xFF71006B, 0xFFFF00F0, 796},
};

struct CountFixture : Fixture {
    void SetUp() override { reset(); }
    // Kept apart from SetUp so that a test can start again inside a loop: the log is emptied and
    // the pool restarts, so the next element is kElements again.
    void reset() {
        ak::setup();
        kit::fill(kOwner, 28, 0);
        kit::plant32(kOwner, {kPc, kPsr, kSettings, data_progress::globals::PROGRESS_MODEL, kPool, 0, kParam});
        kit::plant32(play_scene::globals::SUBOBJECT_SLOT_10, {kOwner});
        kit::fill(kPanel, 0x200, 0);
        kit::plant8(kPanel + gfx_display::display_object::LT_LAYER, {7});
        // The bundle is found through the panel's layer byte, so a lookup that receives kBundle +
        // 7 proves that the byte was read.
        kit::plant32(ax_layer_slot(7), {kBundle + 7});
        // Full opacity leaves 0xFF in the top byte of the colours, which is how kMembers lists
        // them.
        kit::plant32(kPsr + play_context::play_state_record::FRAME_OPACITY, {255});
        kit::plant32(kPsr + play_context::play_state_record::COUNT_PANEL,
                     {kPanel, kSubs, kSubs + 0x200, kSubs + 0x400, kSubs + 0x600});
        kit::fill(kSubs, 0x800, 0);
        // Anchors 0x100..0x103 of the panel at (10k, 20k); others missing.
        on(gfx_display::LABELLED_CHILD_POSITION, [](const rk::Call& c) -> uint32_t {
            // A miss returns all ones and leaves the caller's position buffer unwritten.
            if (c.args[1] != kPanel || c.args[2] < 0x100 || c.args[2] > 0x103) return 0xFFFFFFFF;
            // Maps the label to 1..4, so 0x100 answers (10, 20) and 0x103 answers (40, 80); a
            // builder using another member's label would land elsewhere.
            const uint32_t k = c.args[2] - 0xFF;
            kit::plant16(c.args[3], {(uint16_t)(10 * k), (uint16_t)(20 * k)});
            return 1; // found, not a nested object
        });
    }
};

} // namespace

TEST_F(CountFixture, BuildersColourPlaceAndInstall) {
    for (int m = 0; m < 4; ++m) {
        for (uint32_t count : {0u, 3u}) {
            reset();
            const Member& mb = kMembers[m];
            // The snapshot has to be taken after reset and before the call, since it is compared
            // with memory afterwards to show that the colour word alone changed.
            const kit::Untouched sub(kSubs + 0x200 * (uint32_t)m, 0x200);
            const kit::Untouched owner(kOwner, 28, {{0, 28}});
            // A zero second argument makes the builder take an element from the pool. The last
            // argument, 0x105, is wider than a byte, so the 5 found in DD_BYTE60 shows that its
            // low eight bits are kept.
            const uint32_t el = rk::call(mb.builder, {kOwner, 0, count, 0x105});
            ASSERT_EQ(el, kElements) << m;
            EXPECT_TRUE(sub.only({{gfx_display::child_element::COLOUR, 4}})) << m << " " << count;
            EXPECT_TRUE(owner.only({})) << m << " " << count;
            const uint32_t colour = count ? mb.bright : mb.dark;
            EXPECT_EQ(w(kPsr + mb.sub), kSubs + 0x200 * (uint32_t)m);
            EXPECT_EQ(w(kSubs + 0x200 * (uint32_t)m + gfx_display::child_element::COLOUR), colour) << m << " " << count;
            const auto a = rk::calls_to(gfx_display::LABELLED_CHILD_POSITION);
            ASSERT_EQ(a.size(), 1u);
            EXPECT_EQ(a[0].args[0], kBundle + 7);
            EXPECT_EQ(a[0].args[1], kPanel);
            EXPECT_EQ(a[0].args[2], mb.key);
            EXPECT_EQ(a[0].args[4], 0u);
            EXPECT_EQ(w(el + DD_VALUE), count);
            EXPECT_EQ(w(el + DD_CALLBACK), mb.callback);
            EXPECT_EQ(b(el + DD_BYTE60), 5u);
            EXPECT_EQ(b(el + DD_BYTE61), 255u);
            // Four zero-padded places at the anchor.
            ASSERT_EQ(rk::calls_to(gfx_bundles::LAYER_TABLE_MOVE).size(), 4u);
            EXPECT_EQ(w(object(0) + gfx_display::display_object::POS), 0u);
            // A digit is selected by a position of 128 units per digit, so count 3 gives 384 in
            // the last place while the first place stays at 0.
            EXPECT_EQ(w(object(3) + gfx_display::display_object::POS), count * 128);
            EXPECT_EQ(sh(object(0) + gfx_display::display_object::PLACE), 10 * (m + 1));
            EXPECT_EQ(sh(object(0) + gfx_display::display_object::PLACE_Y), 20 * (m + 1));
        }
    }
}

// The expected alphas match the level multiplied by 255 in 32 bits, divided by 255 and cut to a
// byte. For 300 that is 300, cut to 0x2C. For 0x01010110 the product wraps to 0xEF0, or 3824, and
// 3824 / 255 gives 14, which is 0x0E and not the low byte 0x10.
TEST_F(CountFixture, AlphaFollowsTheFadeLevel) {
    const struct { uint32_t fade, alpha; } rows[] = {
        {0, 0}, {128, 128}, {255, 255}, {256, 0}, {300, 0x2C}, {0x01010110, 0x0E}, {0x10000000, 0xF0}};
    for (const auto& r : rows) {
        reset();
        kit::plant32(kPsr + play_context::play_state_record::FRAME_OPACITY, {r.fade});
        const uint32_t el = rk::call(0x86C5C, {kOwner, 0, 1, 0});
        EXPECT_EQ(w(kSubs + 0x200 + gfx_display::child_element::COLOUR), (r.alpha << 24) | 0x0000FFu) << r.fade;
        // The element remembers the low byte of the raw level, not the computed alpha: 0x10 and
        // 0x0E for the sixth row.
        EXPECT_EQ(b(el + DD_BYTE61), r.fade & 0xFF);
    }
}

TEST_F(CountFixture, MissingSubElementPanelOrAnchor) {
    // Grade 3 without its sub-element builds nothing.
    kit::plant32(kPsr + 792, {0});
    EXPECT_EQ(rk::call(0x86E38, {kOwner, 0, 0, 0}), 0u);
    // The empty log shows that the builder returns before it calls a neighbour, so no pool element
    // is lost.
    EXPECT_TRUE(rk::g_log.empty());
    // The others still build, uncoloured.
    for (int m : {0, 1, 3}) {
        reset();
        kit::plant32(kPsr + kMembers[m].sub, {0});
        EXPECT_EQ(rk::call(kMembers[m].builder, {kOwner, 0, 0, 0}), kElements);
        EXPECT_EQ(rk::calls_to(gfx_bundles::LAYER_TABLE_MOVE).size(), 4u);
    }
    // No panel: placed at (0, 0).
    reset();
    kit::plant32(kPsr + play_context::play_state_record::COUNT_PANEL, {0});
    rk::call(0x86A80, {kOwner, 0, 0, 0});
    // The lookup is still made with a null panel, and the fake answers it as a miss.
    EXPECT_EQ(rk::calls_to(gfx_display::LABELLED_CHILD_POSITION)[0].args[1], 0u);
    // Setup fills the old stack frames with 0xEE, so a zero here means that the position was
    // cleared before the lookup and is not leftover stack data.
    EXPECT_EQ(sh(object(0) + gfx_display::display_object::PLACE), 0);
    EXPECT_EQ(sh(object(0) + gfx_display::display_object::PLACE_Y), 0);
}

TEST_F(CountFixture, WithoutAPoolElementNothingIsStored) {
    g_free = 0;
    // A store through a null element would land at these low guest addresses and disturb the
    // pattern.
    kit::fill(0, 64, 0xEE);
    EXPECT_EQ(rk::call(0x87014, {kOwner, 0, 0, 0}), 0u);
    EXPECT_EQ(kit::bytes(0, 64), std::vector<uint8_t>(64, 0xEE));
    EXPECT_GE(play_aux_guard_count(AX_GUARD_NO_ELEMENT), 1u);
}

TEST_F(CountFixture, UpdatesRunInTheirFrameSlotWhenACountChanged) {
    uint32_t els[4];
    // All four start with a stored count of 0, so the first due slot rebuilds just those whose
    // result differs from 0.
    for (int m = 0; m < 4; ++m) els[m] = rk::call(kMembers[m].builder, {kOwner, 0, 0, 0});
    const uint32_t q = kPsr + play_context::play_state_record::PLAYER_RESULTS;
    // The first display counts grade 1 and misses together: 0xFFFF is read as signed, so -1 + 5
    // gives the 4 expected below.
    kit::plant16(q + 16, {0xFFFF, 5, 7, 0, 9}); // grade 1 -1, misses 5, grade 2 7, grade 3 0, grade 4 9
    std::vector<std::pair<uint32_t, int>> rebuilt; // (frame, member)
    for (uint32_t f = 100; f < 125; ++f) {
        kit::plant32(kFrameCounter, {f});
        if (f == 113) kit::plant16(q + 20, {8});   // grade 2 changes
        if (f == 118) kit::plant16(q + 20, {7});   // and changes back before its slot
        if (f == 113) kit::plant16(q + 24, {10});  // grade 4 changes for good
        for (int m = 0; m < 4; ++m) {
            rk::g_log.clear();
            // The callback receives the element alone, whereas the update called directly in the
            // next test takes the owner first.
            rk::call(kMembers[m].callback, {els[m]});
            // A build makes one anchor lookup, so with the log cleared before the call a lookup
            // marks a rebuild.
            if (!rk::calls_to(gfx_display::LABELLED_CHILD_POSITION).empty()) rebuilt.push_back({f, m});
        }
    }
    // Display m is due when the frame modulo 10 is m + 1. Grade 2 changes at 113, after its slot
    // at 112, and is back at 7 before 122, so nothing is rebuilt. Grade 4 also changes at 113 and
    // is picked up at 114. Grade 3 stays at 0 and is not rebuilt at 103 or 113.
    const std::vector<std::pair<uint32_t, int>> want = {{101, 0}, {102, 1}, {104, 3}, {114, 3}};
    EXPECT_EQ(rebuilt, want);
    EXPECT_EQ(w(els[0] + DD_VALUE), 4u);
    EXPECT_EQ(w(els[1] + DD_VALUE), 7u);
    EXPECT_EQ(w(els[3] + DD_VALUE), 10u);
    EXPECT_EQ(w(kSubs + gfx_display::child_element::COLOUR), 0xFFFF0000u);
    // Still the dark colour from the first build, because a count of 0 never differed from the
    // stored one.
    EXPECT_EQ(w(kSubs + 0x400 + gfx_display::child_element::COLOUR), 0xFF003C82u);
    // A rebuild hands the element back.
    EXPECT_EQ(g_next_element, kElements + 4 * 0x100);
    EXPECT_EQ(w(els[3] + DD_CALLBACK), 0x871C8u);
}

// The element stores the level as a byte, so 0x100 is remembered as 0 and keeps differing from the
// current level. The display is therefore rebuilt at each due slot, frames 1, 11 and 21, although
// its count stays 0.
TEST_F(CountFixture, AFadeAboveTheByteRebuildsEverySlot) {
    const uint32_t el = rk::call(0x86A80, {kOwner, 0, 0, 0});
    kit::plant32(kPsr + play_context::play_state_record::FRAME_OPACITY, {0x100});
    int rebuilds = 0;
    for (uint32_t f = 0; f < 30; ++f) {
        kit::plant32(kFrameCounter, {f});
        rk::g_log.clear();
        rk::call(0x86BA4, {kOwner, el});
        rebuilds += !rk::calls_to(gfx_display::LABELLED_CHILD_POSITION).empty();
    }
    EXPECT_EQ(rebuilds, 3);
    // Level 256 cut to a byte gives alpha 0 over the dark colour of a zero count.
    EXPECT_EQ(w(kSubs + gfx_display::child_element::COLOUR), 0x00820000u);
    // The player byte picks the PlayerResult read.
    kit::plant32(kPsr + play_context::play_state_record::FRAME_OPACITY, {255});
    psp_write8(el + DD_BYTE60, 2);
    // Player 2 reads 80 bytes into the results, so the records are 40 bytes apart. The two
    // halfwords are summed: 3 + 4 = 7.
    kit::plant16(kPsr + play_context::play_state_record::PLAYER_RESULTS + 80 + 16, {3, 4});
    // Frame 31 is in this display's slot, 31 modulo 10 being 1; in another slot the update would
    // not rebuild.
    kit::plant32(kFrameCounter, {31});
    rk::call(0x86BA4, {kOwner, el});
    EXPECT_EQ(w(el + DD_VALUE), 7u);
    EXPECT_EQ(b(el + DD_BYTE60), 2u);
}
