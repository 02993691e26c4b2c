// The image-slot patching on packages built by the tests, and the layer-37
// bundle with its record filter.
#include "timed_kit.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/play/scene/exports.h"

namespace {

using tk::kConfig;
using tk::kOwner;

// Builds graphics packages in guest memory, runs the patching routines on them and checks which
// slot and key pairs they install. The fixture's package() plants a bundle in the layer table and
// its records in package data, and the PACKAGE fake links the two through package_of. The routines
// under test find records by walking that data, so the tests read results in two places: the
// BIND_SLOT calls in the log, and the marker and slot fields of each record. The call log and the
// guard counters keep growing within a test, so later steps clear the log or compare a counter
// with an earlier reading.
constexpr uint32_t kPackages = 0x08A00000; // package data k at + 0x100000 k

// The attribute count n is signed so that a test can plant a negative length. A record takes 26
// bytes plus 2 for each attribute, so n = 3 makes it 32 bytes long.
struct Rec { int16_t type, marker, image; int16_t n = 0; };

class TimedSlots : public tk::TimedTest {
protected:
    std::map<uint32_t, uint32_t> package_of; // bundle -> package data
    void SetUp() override {
        tk::TimedTest::SetUp();
        // Stands in for the package lookup. A bundle that is not in the map yields 0, which is how
        // a test gets a bundle without package data.
        tk::g_effect[gfx_bundles::PACKAGE] = [this](const rk::Call& c) {
            psp_cpu.gpr[PSP_V0] = package_of.count(c.args[0]) ? package_of[c.args[0]] : 0;
        };
    }
    // A bundle on a layer whose package holds the records; returns the record addresses.
    std::vector<uint32_t> package(uint32_t layer, const std::vector<Rec>& recs, int32_t count = -1) {
        const uint32_t B = tk::kBundles + 0x1000 * layer, D = kPackages + 0x100000 * (layer - 16);
        psp_write32(gfx_bundles::globals::LAYER_TABLE + 4 * layer, B);
        package_of[B] = D;
        const uint32_t area = D + 0x40;
        kit::fill(D, 0x4000, 0);
        // A negative count means the real number of records. A test passes its own count to make
        // the header disagree with the records that follow it.
        psp_write32(D + gfx_bundles::package_descriptor::RECORDS, count < 0 ? (uint32_t)recs.size() : (uint32_t)count);
        psp_write32(D + gfx_bundles::package_descriptor::ELEMENT_BASE, area);
        std::vector<uint32_t> at;
        uint32_t R = area + 2;
        for (const Rec& r : recs) {
            // The 0x5A fill makes an unwritten slot field read 0x5A5A, so the tests can tell a
            // skipped record from one patched with slot 0. The clamp keeps a negative n from
            // turning into a huge size.
            kit::fill(R, gfx_bundles::element_record::BYTES + 2 * (size_t)std::max<int16_t>(r.n, 0), 0x5A);
            psp_write16(R + gfx_bundles::element_record::KIND, (uint16_t)r.type);
            psp_write16(R + gfx_bundles::element_record::ID, (uint16_t)r.marker);
            psp_write16(R + gfx_bundles::element_record::ARG, (uint16_t)r.image);
            psp_write16(R + gfx_bundles::element_record::ATTRS, (uint16_t)r.n);
            at.push_back(R);
            R += gfx_bundles::element_record::BYTES + 2 * (uint32_t)r.n;
        }
        return at;
    }
    static uint32_t bundle(uint32_t layer) { return tk::kBundles + 0x1000 * layer; }
    // (bundle, slot, key) of every install.
    static std::vector<std::array<uint32_t, 3>> installs() {
        std::vector<std::array<uint32_t, 3>> out;
        for (const rk::Call& c : rk::calls_to(gfx_bundles::BIND_SLOT)) out.push_back({c.args[0], c.args[1], c.args[2]});
        return out;
    }
    static int16_t slot(uint32_t R) { return (int16_t)psp_read16(R + gfx_bundles::element_record::SLOT); }
    static int16_t marker(uint32_t R) { return (int16_t)psp_read16(R + gfx_bundles::element_record::ID); }
};

// The keys are taken in pairs, one pair per layer from 18 upwards, and image 2 or 3 selects the
// key within the pair and slot 0 or 1. Image 3 on layer 19 therefore gets slot 1 and key 0xC2.
// With a figure count of 2, layer 20 is left alone. The record of type 2 is skipped, and so is
// a[0], whose key is 0.
TEST_F(TimedSlots, FigurePackagesTakeTheirKeyPairs) {
    const auto a = package(18, {{1, 9, 2}, {1, 9, 3, 3}, {2, 9, 2}, {1, 9, 3}});
    const auto b = package(19, {{1, 9, 2}, {1, 9, 3}});
    const auto c = package(20, {{1, 9, 2}});
    kit::plant32(kOwner + OW_FIGURE_KEYS, {0, 0xB0, 0xC1, 0xC2, 0xD1, 0xD2});
    psp_write32(kOwner + OW_FIGURE_COUNT, 2);
    // Each record under its own guard; a patched one changes its marker and slot, the others nothing.
    using namespace gfx_bundles::element_record;
    // The size takes in the trailing attributes, so a write into the three values behind a[1]
    // would be noticed too.
    auto guard = [](uint32_t R, uint32_t n) {
        return kit::Untouched(R, BYTES + 2 * n, {{KIND, 2}, {ID, 4}, {ATTRS, 2}}, 0);
    };
    const kit::Untouched a0 = guard(a[0], 0), a1 = guard(a[1], 3), a2 = guard(a[2], 0), a3 = guard(a[3], 0);
    const kit::Untouched b0 = guard(b[0], 0), b1 = guard(b[1], 0), c0 = guard(c[0], 0);
    rk::call(TM_PATCH_FIGURES, {kOwner});
    for (const kit::Untouched* patched : {&a1, &a3, &b0, &b1}) patched->expect_only({{ID, 2}, {SLOT, 2}});
    for (const kit::Untouched* left : {&a0, &a2, &c0}) left->expect_only();
    EXPECT_EQ(installs(), (std::vector<std::array<uint32_t, 3>>{
                              {bundle(18), 1, 0xB0}, {bundle(18), 1, 0xB0}, {bundle(19), 0, 0xC1}, {bundle(19), 1, 0xC2}}));
    EXPECT_EQ(marker(a[0]), 9);
    EXPECT_EQ(marker(a[1]), 0);
    EXPECT_EQ(slot(a[1]), 1);
    EXPECT_EQ(slot(b[0]), 0);
    // Without clearing the log, the first run's calls would hide whether a count of 0 makes the
    // routine return before its first lookup.
    rk::g_log.clear();
    psp_write32(kOwner + OW_FIGURE_COUNT, 0);
    rk::call(TM_PATCH_FIGURES, {kOwner});
    EXPECT_TRUE(rk::g_log.empty());
}

// Images 6 to 9 belong to players 0 to 3 and the slot is the image less 2, so image 7 gives slot 5
// and key 0xA1. Images 4 and 10 lie just outside that range and keep their fill. Unlike the
// figures, a player key of 0 is still installed.
TEST_F(TimedSlots, PlayerPicturesOnLayerSeventeen) {
    const auto r = package(17, {{1, 9, 4}, {1, 9, 6}, {1, 9, 7}, {1, 9, 8}, {1, 9, 9}, {1, 9, 10}});
    kit::plant32(kOwner + OW_PLAYER_KEYS, {0, 0xA1, 0xA2, 0xA3});
    rk::call(TM_PATCH_PLAYERS, {kOwner});
    EXPECT_EQ(installs(), (std::vector<std::array<uint32_t, 3>>{
                              {bundle(17), 4, 0}, {bundle(17), 5, 0xA1}, {bundle(17), 6, 0xA2}, {bundle(17), 7, 0xA3}}));
    EXPECT_EQ(slot(r[0]), 0x5A5A);
    EXPECT_EQ(slot(r[5]), 0x5A5A);
    EXPECT_EQ(rk::calls_to(gfx_bundles::PACKAGE)[0].args[0], bundle(17));
}

// Here the marker selects the player: 0x100 to 0x103 stand for players 0 to 3, and 0x104 is one
// too many. The slot is again the image less 2 and must lie in 0 to 511. Image 513 gives 511 and
// passes, while image 600 gives 598 and image 1 gives -1. Those two are refused, counted by the
// guard and left with their markers.
TEST_F(TimedSlots, SecondPicturesOnLayerThirtySevenByMarker) {
    const auto r = package(37, {{1, 0x101, 12}, {1, 0x104, 12}, {2, 0x100, 5}, {1, 0x102, 600}, {1, 0x103, 513},
                                {1, 0x100, 1}, {1, 0x100, 2}});
    for (uint32_t j = 0; j < 4; ++j)
        psp_write32(kConfig + play_context::play_config_record::PLAYERS +
                        play_context::play_config_record::PLAYER_SIZE * j +
                        play_context::play_player_record::SECOND_KEY,
                    0xE0 + j);
    const uint32_t before = play_timed_guard_count(TM_GUARD_SLOT_IMAGE);
    rk::call(TM_PATCH_LAYER37, {kOwner});
    EXPECT_EQ(installs(), (std::vector<std::array<uint32_t, 3>>{
                              {bundle(37), 10, 0xE1}, {bundle(37), 511, 0xE3}, {bundle(37), 0, 0xE0}}));
    EXPECT_EQ(marker(r[0]), 0);
    EXPECT_EQ(slot(r[0]), 10);
    EXPECT_EQ(marker(r[1]), 0x104);
    EXPECT_EQ(marker(r[2]), 0x100);
    EXPECT_EQ(marker(r[3]), 0x102);
    EXPECT_EQ(slot(r[3]), 0x5A5A);
    EXPECT_EQ(marker(r[5]), 0x100);
    EXPECT_EQ(play_timed_guard_count(TM_GUARD_SLOT_IMAGE), before + 2);
    // The installation clears the marker: a second run finds nothing.
    rk::g_log.clear();
    // The two refused records still carry their markers, but they are refused again, so this run
    // installs nothing either.
    rk::call(TM_PATCH_LAYER37, {kOwner});
    EXPECT_TRUE(installs().empty());
}

TEST_F(TimedSlots, WalksStayInsideTheirPackage) {
    const uint32_t before = play_timed_guard_count(TM_GUARD_NO_PACKAGE);
    kit::plant32(kOwner + OW_PLAYER_KEYS, {0xA0, 0xA1, 0xA2, 0xA3});
    rk::call(TM_PATCH_PLAYERS, {kOwner}); // no bundle on layer 17
    EXPECT_TRUE(rk::g_log.empty());
    package(17, {{1, 9, 6}});
    // The layer table still holds the bundle, so this run gets as far as the package lookup and
    // fails there, whereas the run before it made no call.
    package_of.clear();
    rk::call(TM_PATCH_PLAYERS, {kOwner}); // a bundle without package data
    EXPECT_TRUE(installs().empty());
    EXPECT_EQ(play_timed_guard_count(TM_GUARD_NO_PACKAGE), before + 2);

    // A count of 1 looks at the first record only; 0 at none.
    auto r = package(17, {{1, 9, 6}, {1, 9, 7}}, 1);
    rk::g_log.clear();
    rk::call(TM_PATCH_PLAYERS, {kOwner});
    EXPECT_EQ(installs().size(), 1u);
    r = package(17, {{1, 9, 6}}, 0);
    rk::g_log.clear();
    rk::call(TM_PATCH_PLAYERS, {kOwner});
    EXPECT_TRUE(installs().empty());

    // A negative length stops the walk: nothing past that record is read as one.
    r = package(17, {{1, 9, 6, -1}, {1, 9, 7}, {1, 9, 8}});
    // With n = -1 the length comes to 26 - 2 = 24 bytes. A walk that took such a step would meet a
    // record of type 1 here.
    psp_write16(r[0] + gfx_bundles::element_record::BYTES - 2 + gfx_bundles::element_record::KIND,
                1); // where a step of 24 bytes would land
    rk::g_log.clear();
    rk::call(TM_PATCH_PLAYERS, {kOwner});
    EXPECT_EQ(installs(), (std::vector<std::array<uint32_t, 3>>{{bundle(17), 4, 0xA0}}));

    // A count past 32767 visits 32767 records.
    const uint32_t B = bundle(17), D = kPackages + 0x500000, area = D + 0x40;
    package_of[B] = D;
    // A zeroed record has type 0 and no attributes, so the walk passes over it in steps of 26
    // bytes. The fill covers a few records more than the walk may visit.
    kit::fill(area, 26 * 32770 + 64, 0);
    psp_write32(D + gfx_bundles::package_descriptor::RECORDS, 40000);
    psp_write32(D + gfx_bundles::package_descriptor::ELEMENT_BASE, area);
    // Index 32766 is the last record visited and 32767 the first one beyond. Both carry image 9,
    // so a walk one step too long would show up as a second install.
    for (uint32_t k : {32766u, 32767u}) {
        psp_write16(area + 2 + 26 * k + gfx_bundles::element_record::KIND, 1);
        psp_write16(area + 2 + 26 * k + gfx_bundles::element_record::ARG, 9);
    }
    rk::g_log.clear();
    rk::call(TM_PATCH_PLAYERS, {kOwner});
    EXPECT_EQ(installs(), (std::vector<std::array<uint32_t, 3>>{{bundle(17), 7, 0xA3}}));
}

TEST_F(TimedSlots, TheLayerThirtySevenBundleGetsItsFilter) {
    // Offset 148 is the entry of layer 37, at 4 bytes per layer. It is planted before the call
    // because the filter is expected in the bundle that this entry points to.
    psp_write32(gfx_bundles::globals::LAYER_TABLE + 148, bundle(37));
    rk::call(TM_CREATE_LAYER37, {kOwner});
    const auto made = rk::calls_to(gfx_bundles::CREATE_BUNDLE);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].args[0], gfx_bundles::globals::LAYER_TABLE);
    EXPECT_EQ(made[0].args[1], 0xEBB10u); // the layer-37 bundle descriptor
    EXPECT_EQ(made[0].args[2], 0x25u);
    EXPECT_EQ(psp_read32(bundle(37) + gfx_bundles::graphics_bundle::FILTER), play_scene::LAYER37_FILTER);
    // With the entry empty there is no bundle to take the filter, and the guard counts that
    // instead.
    psp_write32(gfx_bundles::globals::LAYER_TABLE + 148, 0);
    const uint32_t before = play_timed_guard_count(TM_GUARD_NO_PACKAGE);
    rk::call(TM_CREATE_LAYER37, {kOwner});
    EXPECT_EQ(play_timed_guard_count(TM_GUARD_NO_PACKAGE), before + 1);
}

} // namespace
