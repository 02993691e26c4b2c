// The map background: construction and select, the loader over several
// frames, the scroll against the pending move, the view corner, placement
// and the release.
#include "build_kit.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

#include <vector>

using namespace mv;

namespace {

// The record is 52 bytes and the picture 512, so the picture ends at 0x08B90600, below the two
// float pairs. kHash and kBlock are compared only as values handed from call to call.
constexpr uint32_t kBg = 0x08B90000, kSprite = 0x08B90400, kPair = 0x08B90800, kPair2 = 0x08B90810;
constexpr uint32_t kHash = 0x4A5B0000, kBlock = 0x09100000;

// Fixture that drives the background record at kBg through fakes. The answers read status, step,
// block and sprite through `this` at each call, so a test moves the loader from one state to the
// next by changing a field between calls.
struct ViewBuildBackground : bk::BuildTest {
    uint32_t status = 1, step = 0, block = kBlock, sprite = kSprite;
    void SetUp() override {
        // The base set-up goes first: it installs the pool's CREATE_OBJECT answer, which is
        // replaced below so that each picture made is `sprite`.
        bk::BuildTest::SetUp();
        // The record starts as markers, not zeros, so a field found to be 0 later was really
        // written by the code under test.
        kit::fill(kBg, 52, vk::kMarker);
        kit::fill(kSprite, 512, 0);
        // The loader and the placement are expected to pass this word on as the third argument of
        // UPDATE_OBJECT.
        psp_write32(kSprite + 112, 0x1170);
        rk::answer(files_manager::STATUS, [this](const rk::Call&) { return status; });
        rk::answer(sys::HEAP_ALLOC, [this](const rk::Call&) { return block; });
        rk::answer(gfx_bundles::LOAD_STEP, [this](const rk::Call&) { return step; });
        rk::answer(gfx_display::CREATE_OBJECT, [this](const rk::Call&) { return sprite; });
        for (uint32_t a : {gfx_bundles::CONSTRUCT, gfx_bundles::LOAD_MEMBER, gfx_display::UPDATE_OBJECT,
                           gfx_bundles::UPDATE, gfx_bundles::DRAW})
            rk::answer(a, [](const rk::Call&) { return 0u; });
        // Both tables are indexed by the background number: one name address each, and one x, y
        // factor pair each. Number 5 takes 0xF1050 and the pair 6, 7; number 1 takes 0xF1010 and
        // 1, 1.
        kit::plant32(BG_NAMES, {0xF1000, 0xF1010, 0xF1020, 0xF1030, 0xF1040, 0xF1050});
        kit::plant_f32(BG_FACTORS, {0.5f, 0.25f, 1, 1, 2, 2, 3, 3, 4, 4, 6.0f, 7.0f});
    }
    static uint32_t u32(uint32_t field) { return psp_read32(kBg + field); }
    static float f32(uint32_t field) { return psp_read_f32(kBg + field); }
    // Constructs and selects, which leaves the state word at 1, then empties the log so that a
    // test sees only the calls made after it.
    void selected(uint32_t id) {
        rk::call(0x9EAC8, {kBg});
        rk::call(0x9EB88, {kBg, id, kHash});
        rk::g_log.clear();
    }
};

TEST_F(ViewBuildBackground, ConstructAndSelect) {
    const kit::Untouched built(kBg, 52);
    EXPECT_EQ(rk::call(0x9EAC8, {kBg}), kBg);
    EXPECT_TRUE(built.only({{BG_FLAGS, 8}, {BG_ID, 1}})); // the state word, the bundle, the number
    EXPECT_EQ(u32(BG_FLAGS), 0u);
    EXPECT_EQ(u32(BG_BUNDLE), 0u);
    EXPECT_EQ(psp_read8(kBg + BG_ID), 0u);
    EXPECT_EQ(rk::calls_to(inlined::STORE_WORD).size(), 1u);
    // A 2 is left in the state word first, so the 1 expected below shows that select drops the old
    // bit as well as setting its own.
    psp_write32(kBg + BG_FLAGS, 2);
    const kit::Untouched selected(kBg, 52, {{BG_FLAGS, 4}});
    // Only the low byte of the number counts, and it is what the range check sees: 0x305 becomes
    // 5, within the six, so the guard stays at 0.
    rk::call(0x9EB88, {kBg, 0x305, kHash});
    EXPECT_TRUE(selected.only({{BG_FLAGS, 4}, {BG_SPRITE, 4}, {BG_ID, 1}, {BG_HASH, 4}}));
    EXPECT_EQ(psp_read8(kBg + BG_ID), 5u);
    EXPECT_EQ(u32(BG_HASH), kHash);
    EXPECT_EQ(u32(BG_SPRITE), 0u);
    EXPECT_EQ(u32(BG_FLAGS), 1u);
    EXPECT_EQ(build_guard_count(BGUARD_BACKGROUND_ID), 0u);
    // Hash 0 keeps the package; an id past the six counts as 0.
    rk::call(0x9EB88, {kBg, 6, 0});
    EXPECT_EQ(u32(BG_HASH), kHash);
    EXPECT_EQ(psp_read8(kBg + BG_ID), 0u);
    EXPECT_EQ(build_guard_count(BGUARD_BACKGROUND_ID), 1u);
}

// Follows the state word through a load: 1 is selected and waiting, 3 is load started with the
// picture still to make, 2 is picture made.
TEST_F(ViewBuildBackground, LoaderWaitsThenLoadsThenMakesThePictureOnce) {
    selected(5);
    status = 0;
    EXPECT_EQ(rk::call(0x9ECD8, {kBg}), 0u);
    EXPECT_EQ(rk::callees(), std::vector<uint32_t>{files_manager::STATUS});
    EXPECT_EQ(rk::g_log[0].args[1], kHash);
    EXPECT_EQ(u32(BG_FLAGS), 1u);

    status = 1;
    rk::g_log.clear();
    // One call allocates, starts the load and already steps it once; the step answers 0, so the
    // loader does too.
    EXPECT_EQ(rk::call(0x9ECD8, {kBg}), 0u);
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{files_manager::STATUS, sys::HEAP_ALLOC, gfx_bundles::CONSTRUCT, gfx_bundles::LOAD_MEMBER, inlined::SET_FLAGS32, gfx_bundles::LOAD_STEP}));
    const rk::Call load = rk::calls_to(gfx_bundles::LOAD_MEMBER)[0];
    EXPECT_EQ(std::vector<uint32_t>(load.args.begin(), load.args.begin() + 6),
              (std::vector<uint32_t>{kBlock, kHash, 0xF1050, 0x1AC, 0x8001, 0xFFFF}));
    EXPECT_EQ(rk::calls_to(sys::HEAP_ALLOC)[0].args[1], 0xC60u);
    EXPECT_EQ(u32(BG_BUNDLE), kBlock);
    EXPECT_EQ(u32(BG_FLAGS), 3u);

    step = 1;
    rk::g_log.clear();
    // These halves sit directly above the words at +64 and +124. A 32-bit store of 40 at +64 would
    // leave 0 at +66.
    kit::plant16(kSprite + 66, {0x5A5A});
    kit::plant16(kSprite + 126, {0x5A5A});
    EXPECT_EQ(rk::call(0x9ECD8, {kBg}), 1u);
    // No second allocation or load start: the bundle from the call before is stepped again.
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{files_manager::STATUS, gfx_bundles::LOAD_STEP, gfx_display::CREATE_OBJECT, gfx_display::UPDATE_OBJECT}));
    const rk::Call made = rk::calls_to(gfx_display::CREATE_OBJECT)[0],
    moved = rk::calls_to(gfx_display::UPDATE_OBJECT)[0];
    // Arguments 2 and 3 are the element and the layer, both 0 here.
    EXPECT_EQ(std::vector<uint32_t>(made.args.begin(), made.args.begin() + 4), (std::vector<uint32_t>{kBlock, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint32_t>(moved.args.begin(), moved.args.begin() + 3), (std::vector<uint32_t>{kBlock, kSprite, 0x1170}));
    EXPECT_EQ(u32(BG_SPRITE), kSprite);
    EXPECT_EQ(psp_read16(kSprite + 64), 40u);
    EXPECT_EQ(psp_read16(kSprite + 124), 11u);
    EXPECT_EQ(psp_read16(kSprite + 66), 0x5A5Au); // both are 16-bit words
    EXPECT_EQ(psp_read16(kSprite + 126), 0x5A5Au);
    EXPECT_EQ(f32(BG_FX), 6.0f);
    EXPECT_EQ(f32(BG_FY), 7.0f);
    EXPECT_EQ(u32(BG_FLAGS), 2u);

    rk::g_log.clear();
    // With the state at 2 the loader still asks the status and steps the bundle, but makes no
    // second picture.
    EXPECT_EQ(rk::call(0x9ECD8, {kBg}), 1u);
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{files_manager::STATUS, gfx_bundles::LOAD_STEP}));
}

// No bundle from the heap: nothing is loaded and the next call asks again.
// No picture: its fields are not written through 0.
TEST_F(ViewBuildBackground, LoaderGuards) {
    selected(1);
    block = 0;
    EXPECT_EQ(rk::call(0x9ECD8, {kBg}), 0u);
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{files_manager::STATUS, sys::HEAP_ALLOC}));
    // The state stays at 1, without the load-started bit, and that is why the next call allocates
    // again.
    EXPECT_EQ(u32(BG_FLAGS), 1u);
    EXPECT_EQ(build_guard_count(BGUARD_NO_BUNDLE), 1u);
    block = kBlock, step = 1, sprite = 0;
    rk::g_log.clear();
    // With the step at 1 this single call runs from allocation to picture. The missing picture
    // does not hold the loader back: it answers 1 and still stores the factors of number 1.
    EXPECT_EQ(rk::call(0x9ECD8, {kBg}), 1u);
    EXPECT_EQ(rk::calls_to(sys::HEAP_ALLOC).size(), 1u);
    EXPECT_TRUE(rk::calls_to(gfx_display::UPDATE_OBJECT).empty());
    EXPECT_EQ(u32(BG_SPRITE), 0u);
    EXPECT_EQ(f32(BG_FX), 1.0f);
    EXPECT_EQ(build_guard_count(BGUARD_NO_SPRITE), 1u);
    // Released and not selected again: the loader steps no bundle.
    rk::call(0x9EAF8, {kBg});
    rk::g_log.clear();
    // `step` still answers 1, so the 0 comes from the loader itself.
    EXPECT_EQ(rk::call(0x9ECD8, {kBg}), 0u);
    EXPECT_EQ(rk::callees(), std::vector<uint32_t>{files_manager::STATUS});
}

// Only the sign of the pending move counts, not its size: -3 and a factor of 0.5 take x from 10 to
// 10.5, and 2 with 0.25 takes y to 9.75. A move of 0 or -0 changes nothing.
TEST_F(ViewBuildBackground, UpdateMovesAgainstThePendingMove) {
    struct Row {
        float dx, dy, x, y;
        int16_t sx, sy;
    };
    const Row rows[] = {{-3.0f, 0.0f, 10.5f, 10.0f, 10, 10}, {3.0f, -0.0f, 9.5f, 10.0f, 9, 10},
                        {0.0f, -1.0f, 10.0f, 10.25f, 10, 10}, {0.0f, 2.0f, 10.0f, 9.75f, 10, 9},
                        {-0.0f, 0.0f, 10.0f, 10.0f, 10, 10}};
    for (const Row& r : rows) {
        // From the record's start: position, two unused zeros, the factors, the pending move.
        // Position is planted anew for each row because the update adds to it.
        kit::plant_f32(kBg, {10.0f, 10.0f, 0, 0, 0.5f, 0.25f, r.dx, r.dy});
        psp_write32(kBg + BG_SPRITE, kSprite);
        rk::call(0x9EBD4, {kBg});
        EXPECT_EQ(f32(BG_X), r.x) << r.dx << "," << r.dy;
        EXPECT_EQ(f32(BG_Y), r.y) << r.dx << "," << r.dy;
        // The picture gets the position cut to a whole number, so 9.5 becomes 9, while the record
        // keeps the fraction.
        EXPECT_EQ((int16_t)psp_read16(kSprite + 484), r.sx);
        EXPECT_EQ((int16_t)psp_read16(kSprite + 486), r.sy);
    }
    psp_write32(kBg + BG_SPRITE, 0);
    kit::plant_f32(kBg, {10.0f, 10.0f, 0, 0, 0.5f, 0.25f, 1.0f, 1.0f});
    rk::call(0x9EBD4, {kBg});
    EXPECT_EQ(f32(BG_X), 9.5f);
    EXPECT_TRUE(rk::g_log.empty());
}

TEST_F(ViewBuildBackground, ViewCornerClampsBelowAndAbove) {
    struct Row {
        float p, c;
    };
    // The corner is the point less 2, and 0 when that is negative: 1.5 gives 0 and 2.5 gives 0.5.
    // At the top, 17.5 still gives 15.5, but 18 would give 16 and is set to 15.
    const Row rows[] = {{1.5f, 0.0f}, {2.0f, 0.0f}, {17.5f, 15.5f}, {18.0f, 15.0f}, {40.0f, 15.0f}, {2.5f, 0.5f}};
    kit::plant_f32(kBg + BG_W, {20.0f, 20.0f});
    for (const Row& r : rows) {
        // The point travels in the float argument registers f12 and f13, outside the integer list
        // of the call. One value in both checks the two axes with one row.
        psp_cpu.fpr[12] = r.p;
        psp_cpu.fpr[13] = r.p;
        rk::call(0x9EE54, {kPair, kBg});
        EXPECT_EQ(psp_read_f32(kPair), r.c) << r.p;
        EXPECT_EQ(psp_read_f32(kPair + 4), r.c) << r.p;
    }
    // Its pieces carry on from f0 and f1.
    psp_cpu.fpr[0] = 3.0f, psp_cpu.fpr[1] = 16.0f;
    // At this entry the 2 is already taken off: 3 stays 3, and 16 is cut to 15.
    kit::call(0x9EEA4, {kPair, kBg});
    EXPECT_EQ(psp_read_f32(kPair), 3.0f);
    EXPECT_EQ(psp_read_f32(kPair + 4), 15.0f);
}

TEST_F(ViewBuildBackground, PlaceAndOffsetStep) {
    kit::plant_f32(kBg + BG_FX, {1.0f, 1.0f});
    // Two neighbouring words: the bundle, then the picture.
    kit::plant32(kBg + BG_BUNDLE, {kBlock, kSprite});
    kit::plant_f32(kPair, {20.0f, 15.0f});
    kit::plant_f32(kPair2, {10.0f, 10.0f});
    rk::call(0x9F008, {kBg, kPair, kPair2});
    EXPECT_EQ(f32(BG_W), 20.0f);
    EXPECT_EQ(f32(BG_H), 15.0f);
    // The point 10 gives the corner 8, and 8 times the factor 1 times -16 is -128.
    EXPECT_EQ(f32(BG_X), -128.0f);
    EXPECT_EQ(f32(BG_Y), -128.0f);
    EXPECT_EQ((int16_t)psp_read16(kSprite + 484), -128);
    EXPECT_EQ((int16_t)psp_read16(kSprite + 486), -128);
    ASSERT_EQ(rk::calls_to(gfx_display::UPDATE_OBJECT).size(), 1u);
    EXPECT_EQ(rk::calls_to(gfx_display::UPDATE_OBJECT)[0].args[2], 0x1170u);

    // The offset step moves the picture alone; -0.9 and -1.5 pixels truncate
    // to 0 and -1.
    kit::plant_f32(kBg + BG_FX, {0.05625f, 0.09375f});
    // The point 3 gives the corner 1, so x is 0.05625 * -16 = -0.9 and y is 0.09375 * -16 = -1.5.
    kit::plant_f32(kPair2, {3.0f, 3.0f});
    rk::call(0x9EEE4, {kBg, kPair2});
    EXPECT_EQ((int16_t)psp_read16(kSprite + 484), 0);
    EXPECT_EQ((int16_t)psp_read16(kSprite + 486), -1);
    // Still the value from the placement above.
    EXPECT_EQ(f32(BG_X), -128.0f);

    // Without a picture place still sets the position, and transforms nothing.
    psp_write32(kBg + BG_SPRITE, 0);
    rk::g_log.clear();
    rk::call(0x9F008, {kBg, kPair, kPair2});
    // The comparison is exact, so the product is written in float with the factor applied before
    // the -16. The record holds about -0.9 here, where the picture's word would hold 0.
    EXPECT_EQ(f32(BG_X), (1.0f * 0.05625f) * -16.0f);
    EXPECT_TRUE(rk::calls_to(gfx_display::UPDATE_OBJECT).empty());
}

// A newly constructed record holds bundle 0, so step, draw and release make no call until one is
// planted.
TEST_F(ViewBuildBackground, StepDrawReleaseAndDestroy) {
    rk::call(0x9EAC8, {kBg});
    rk::g_log.clear();
    rk::call(0x9EC94, {kBg});
    rk::call(0x9ECB0, {kBg});
    rk::call(0x9EAF8, {kBg});
    EXPECT_TRUE(rk::g_log.empty());
    psp_write32(kBg + BG_BUNDLE, kBlock);
    rk::call(0x9EC94, {kBg});
    rk::call(0x9ECB0, {kBg});
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{gfx_bundles::UPDATE, gfx_bundles::DRAW}));
    EXPECT_EQ(rk::g_log[0].args[0], kBlock);
    struct Row {
        uint32_t record, flags;
        std::vector<uint32_t> calls;
    };
    // Bit 0 of the flags decides whether the record itself is freed: 3 frees it, 2 only releases
    // and destroys the bundle. A null record is left alone even with bit 0 set.
    const std::vector<Row> rows = {{kBg, 3, {gfx_bundles::RELEASE, gfx_bundles::DESTROY, sys::HEAP_DELETE}},
                                   {kBg, 2, {gfx_bundles::RELEASE, gfx_bundles::DESTROY}},
                                   {0, 3, {}}};
    for (const Row& r : rows) {
        // Planted for every row, since the destroy before it has set the word to 0.
        psp_write32(kBg + BG_BUNDLE, kBlock);
        rk::g_log.clear();
        rk::call(0x9EB38, {r.record, r.flags});
        EXPECT_EQ(rk::callees(), r.calls) << r.flags;
        if (r.record) {
            // The bundle is destroyed with 3 whichever flags the record was given.
            EXPECT_EQ(rk::calls_to(gfx_bundles::DESTROY)[0].args[1], 3u);
            EXPECT_EQ(u32(BG_BUNDLE), 0u);
        }
        if (r.flags & 1 && r.record) {
            EXPECT_EQ(rk::calls_to(sys::HEAP_DELETE)[0].args[1], kBg);
        }
    }
    // The log was cleared before the last row, so this covers the null record alone.
    EXPECT_EQ(rk::calls_to(sys::HEAP_DELETE).size(), 0u);
}

// The bundle step and the draw hand the bundle (+36) on, and do nothing
// without one; each comes back from its call through its return point.
TEST_F(ViewBuildBackground, StepAndDrawPassTheBundleOn) {
    struct Row {
        uint32_t entry, callee;
    };
    for (const Row& row : {Row{0x9EC94, gfx_bundles::UPDATE}, Row{0x9ECB0, gfx_bundles::DRAW}}) {
        // An address other than kBlock shows that the argument is read from the record.
        for (uint32_t bundle : {0x09200000u, 0u}) {
            rk::g_log.clear();
            kit::plant32(kBg + 36, {bundle});
            const kit::Untouched u(kBg, 52, {{36, 4}});
            rk::call(row.entry, {kBg});
            // Neither entry writes to the record, with or without a bundle.
            EXPECT_TRUE(u.only({}));
            if (bundle == 0) {
                EXPECT_TRUE(rk::g_log.empty()) << std::hex << row.entry;
                continue;
            }
            ASSERT_EQ(rk::callees(), std::vector<uint32_t>{row.callee}) << std::hex << row.entry;
            EXPECT_EQ(rk::g_log[0].args[0], bundle);
        }
    }
}

} // namespace
