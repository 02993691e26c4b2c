// The party avatar's construction, destruction, binding and load.
#include "avatar_kit.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/draw/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

using namespace pma;
using av::kAv;
using av::kMgr;

namespace {

// Calls the avatar's lifetime entry points by guest address and checks two things: the bytes left
// in the avatar record at kAv and the order and arguments of the recorded calls. Records are
// prefilled with markers or non-zero values, so a skipped write and a stray one both show up. The
// load depends on the manager word that binding stores, and it leaves a request bit in AV_STATE
// for the later figure build. The call log builds up until it is cleared, so tests that loop clear
// it or look at the latest call. The last test enters the same routines past their inner calls,
// with registers and record set by hand.
struct AvatarLife : av::AvatarTest {};

TEST_F(AvatarLife, ConstructionSetsTheDefaultsAndLeavesTheLoadsFields) {
    // The marker fill makes both halves of the test possible: a zero read later must have been
    // written by the constructor, and a surviving marker proves a field was skipped.
    kit::fill(kAv, AV_SIZE, av::kMarker);
    EXPECT_EQ(rk::call(0x000A48BC, {kAv}), kAv);
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{multiplayer_draw::CHARACTER_CONSTRUCT, inlined::STORE_WORD}));
    EXPECT_EQ(rk::calls_to(multiplayer_draw::CHARACTER_CONSTRUCT)[0].args[0], kAv);
    EXPECT_EQ(rk::calls_to(inlined::STORE_WORD)[0].args[0], kAv + AV_STATE);
    EXPECT_EQ(rk::calls_to(inlined::STORE_WORD)[0].args[1], 0u);

    EXPECT_EQ(psp_read32(kAv + multiplayer_draw::character_actor::CLASS), 0xF7288u);
    for (uint32_t f : {AV_LAYERS, AV_CHARACTER, AV_STEPS, AV_STATE}) EXPECT_EQ(psp_read32(kAv + f), 0u) << f;
    EXPECT_EQ(psp_read16(kAv + AV_BASE_ELEMENT), 0u);
    EXPECT_EQ(psp_read16(kAv + AV_VARIANT), 0u); // variant and layer
    for (uint32_t f : {AV_OFFSET_X, AV_OFFSET_Y, AV_TARGET_X, AV_TARGET_Y, AV_TILE_X, AV_TILE_Y, AV_SPARE2})
        EXPECT_EQ(psp_read32(kAv + f), 0u) << f; // 0.0
    EXPECT_EQ(psp_read32(kAv + AV_CUE), 0u);     // cue and sway
    // The starting motion is 4, not 0; the load later sets it to 0.
    EXPECT_EQ(av::s32(AV_MOTION), 4);
    // The actor's part stays as its constructor left it.
    EXPECT_EQ(psp_read8(kAv + multiplayer_draw::character_actor::POSES), 16u);
    // Entries are two bytes wide, so 2 * 37 + 1 = 75 is the second byte of entry 37, the last of
    // the table's 38.
    EXPECT_EQ(psp_read8(kAv + multiplayer_draw::character_actor::POSES + 2 * 37 + 1), 1u);
    // Left for the load: facing, spares, facing code, shown motion, source, arrived.
    for (auto [at, n] : {std::pair{AV_FACING_X, 8u}, {AV_SPARE, 8u}, {AV_FACING_CODE, 4u}, {AV_SHOWN, 4u},
                         {AV_SOURCE, 4u}, {AV_ARRIVED, 4u}})
        EXPECT_EQ(kit::bytes(kAv + at, n), std::vector<uint8_t>(n, av::kMarker)) << at;
}

TEST_F(AvatarLife, BindingStoresTheManagerOnly) {
    // The snapshot has to be taken before the call, since the later check compares the record
    // against it.
    const kit::Untouched u(kAv, AV_SIZE);
    rk::call(0x000A49BC, {kAv, 0x08B00000});
    EXPECT_EQ(psp_read32(kAv + AV_LAYERS), 0x08B00000u);
    EXPECT_TRUE(u.only({{AV_LAYERS, 4}}));
    EXPECT_TRUE(rk::g_log.empty());
}

TEST_F(AvatarLife, DestructionFreesOnlyWithFlagBitZero) {
    struct Row { uint32_t flags; bool freed; };
    // Values 2 and 3 separate a bit test from a non-zero test: 3 has bit zero set and frees, while
    // 2 is non-zero and must not.
    for (const Row& row : {Row{0, false}, Row{1, true}, Row{3, true}, Row{2, false}}) {
        rk::g_log.clear();
        // Clearing the class word on each pass proves that this destruction wrote it, not an
        // earlier row.
        kit::plant32(kAv + multiplayer_draw::character_actor::CLASS, {0});
        rk::call(0x000A4954, {kAv, row.flags});
        // The order matters: the actor's own delete still needs the record, so the heap release
        // has to come last.
        std::vector<uint32_t> want = {multiplayer_draw::CHARACTER_DELETE};
        if (row.freed) want.push_back(sys::HEAP_DELETE);
        EXPECT_EQ(rk::callees(), want) << row.flags;
        EXPECT_EQ(rk::calls_to(multiplayer_draw::CHARACTER_DELETE)[0].args[0], kAv);
        // The caller's flags are not passed on. The actor's delete gets 0 even for rows 1 and 3,
        // and the release appears as a separate heap call.
        EXPECT_EQ(rk::calls_to(multiplayer_draw::CHARACTER_DELETE)[0].args[1], 0u);
        if (row.freed) {
            EXPECT_EQ(rk::calls_to(sys::HEAP_DELETE)[0].args[0], sys::globals::HEAP);
            EXPECT_EQ(rk::calls_to(sys::HEAP_DELETE)[0].args[1], kAv);
        }
        // This differs from the 0xF7288 that construction stores, so the class word changes again
        // during destruction.
        EXPECT_EQ(psp_read32(kAv + multiplayer_draw::character_actor::CLASS),
                  0xF7318u);
    }
    rk::g_log.clear();
    // A null avatar with the free bit set must reach neither the actor's delete nor the heap.
    rk::call(0x000A4954, {0, 3});
    EXPECT_TRUE(rk::g_log.empty());
}

// Runs the load: a1 id, a2 variant, a3 layer, t0 base element, t1 junk, t2 source.
void load(uint32_t id, uint32_t variant, uint32_t layer, uint32_t base, uint32_t source) {
    // The source is the seventh argument. The odd value in t1 would show up in the checked source
    // or call arguments if the load read the wrong register.
    rk::call(0x000A49C4, {kAv, id, variant, layer, base, 0xBADu, source});
}

TEST_F(AvatarLife, LoadStartsTheBundleFromEitherSource) {
    struct Row { uint32_t source; uint32_t id, variant; };
    // The source is tested against zero, not for being a plausible address: 7 takes the same path
    // as 0x08C00000.
    for (const Row& row : {Row{0, 1, 0}, Row{0x08C00000, 0, 1}, Row{7, 22, 0}}) {
        rk::g_log.clear();
        kit::plant32(kAv + AV_LAYERS, {kMgr});
        load(row.id, row.variant, 2, 10, row.source);
        // Expected name for the row with id 0 and variant 1 is kName + 0x100; for id 22 and
        // variant 0 it is kName + 22.
        const uint32_t name = av::kName + row.id + (row.variant ? 0x100 : 0);
        const rk::Call lookup = rk::calls_to(multiplayer_draw::CHARACTER_BUNDLE_NAME).at(0);
        EXPECT_EQ(lookup.args[0], kAv);
        EXPECT_EQ(lookup.args[1], row.id);
        EXPECT_EQ(lookup.args[2], row.variant);
        if (row.source == 0) {
            ASSERT_EQ(rk::calls_to(ui_layers::LOAD_BUNDLE).size(), 1u);
            EXPECT_TRUE(rk::calls_to(ui_layers::LOAD_BUNDLE_FROM).empty());
            const rk::Call c = rk::calls_to(ui_layers::LOAD_BUNDLE)[0];
            EXPECT_EQ((std::array<uint32_t, 5>{c.args[0], c.args[1], c.args[2], c.args[3], c.args[4]}),
                      (std::array<uint32_t, 5>{kMgr, 2, name, 300, 0}));
        } else {
            ASSERT_EQ(rk::calls_to(ui_layers::LOAD_BUNDLE_FROM).size(), 1u);
            EXPECT_TRUE(rk::calls_to(ui_layers::LOAD_BUNDLE).empty());
            const rk::Call c = rk::calls_to(ui_layers::LOAD_BUNDLE_FROM)[0];
            // Same arguments as the plain load, with the source inserted after the manager.
            EXPECT_EQ((std::array<uint32_t, 6>{c.args[0], c.args[1], c.args[2], c.args[3], c.args[4], c.args[5]}),
                      (std::array<uint32_t, 6>{kMgr, row.source, 2, name, 300, 0}));
        }
        EXPECT_EQ(psp_read32(kAv + AV_SOURCE), row.source);
        EXPECT_EQ(psp_read32(kAv + AV_CHARACTER), row.id);
    }
    // Id 22 was among the rows, so the highest named character passes without tripping the guard.
    EXPECT_EQ(pma::guard_count(GUARD_NO_NAME), 0u);
}

TEST_F(AvatarLife, LoadResetsTheFigureAndKeepsCueSwayAndOtherStateBits) {
    // The first pass starts with the build bit clear and the second with it already set; both must
    // end with the same state word.
    for (int pass = 0; pass < 2; ++pass) {
        av::set_tile(3.0f, 5.0f);
        av::set_target(4.0f, 6.0f);
        av::set_facing(-1.0f, -1.0f);
        kit::plant_f32(kAv + AV_OFFSET_X, {12.0f, -8.0f, 9.0f, 9.0f});
        kit::plant32(kAv + AV_STEPS, {7});
        kit::plant8(kAv + AV_FACING_CODE, {6});
        kit::plant32(kAv + AV_SHOWN, {31, 26});
        kit::plant32(kAv + AV_STATE, {pass ? 0xF0000001u : 0xF0000000u});
        kit::plant16(kAv + AV_CUE, {1138, (uint16_t)-12});
        kit::plant32(kAv + AV_ARRIVED, {1});
        // The identity, tween, facing, motion, source and state words; the
        // actor's part, the manager, the spare at +164, cue, sway and arrived
        // are the load's to keep.
        const kit::Untouched u(kAv, AV_SIZE,
                               {{0, 108}, {AV_LAYERS, 4}, {AV_STATE, 4}, {AV_CUE, 4}, {AV_ARRIVED, 4}});
        // Only the low 8 bits of a2 and a3 and the low 16 of t0 are kept.
        load(0, 0x101, 0x102, 0x1000A, 0);
        EXPECT_TRUE(u.only({{AV_CHARACTER, 52}, {AV_FACING_CODE, 1}, {AV_SHOWN, 16}})) << pass;
        // Truncation at work: 0x101 becomes variant 1, 0x102 becomes layer 2 and 0x1000A becomes
        // base element 10.
        EXPECT_EQ(psp_read8(kAv + AV_VARIANT), 1u);
        EXPECT_EQ(psp_read8(kAv + AV_LAYER), 2u);
        EXPECT_EQ(psp_read16(kAv + AV_BASE_ELEMENT), 10u);
        // Bit 0 is added by OR, so the high bits 0xF0000000 survive in both passes.
        EXPECT_EQ(psp_read32(kAv + AV_STATE), 0xF0000001u) << pass;
        // The log is not cleared between passes, so back() picks the call made by this one.
        EXPECT_EQ(rk::calls_to(inlined::SET_FLAGS32).back().args[0], kAv + AV_STATE);
        for (uint32_t f : {AV_TILE_X, AV_TILE_Y, AV_TARGET_X, AV_TARGET_Y, AV_OFFSET_X, AV_OFFSET_Y, AV_SPARE,
                           AV_SPARE + 4, AV_FACING_X, AV_STEPS})
            EXPECT_EQ(psp_read32(kAv + f), 0u) << f;
        EXPECT_EQ(av::f32(AV_FACING_Y), 1.0f);
        EXPECT_EQ(psp_read8(kAv + AV_FACING_CODE), 4u);
        // Shown motion 16 differs from requested motion 0 on purpose: the facing code already
        // matches, so this mismatch is what makes the first display update restart an element.
        EXPECT_EQ(av::s32(AV_SHOWN), 16);
        EXPECT_EQ(av::s32(AV_MOTION), 0);
        EXPECT_EQ(psp_read16(kAv + AV_CUE), 1138u);
        EXPECT_EQ(av::sway(), -12);
        EXPECT_EQ(av::s32(AV_ARRIVED), 1);
    }
}

// A character without a name loads no bundle; the rest of the load and
// the build request stand, and the build refuses the same character.
TEST_F(AvatarLife, CharacterWithoutANameLoadsNothing) {
    // 23 is the first id past the named ones, and 0xFFFFFFFF covers an id that would be -1 if
    // compared as signed.
    for (uint32_t id : {23u, 0xFFFFFFFFu}) {
        rk::g_log.clear();
        // A non-zero tile lets the later 0.0 check prove that the load carried on after refusing
        // the name.
        av::set_tile(2.0f, 2.0f);
        load(id, 0, 0, 10, 0);
        EXPECT_TRUE(rk::calls_to(ui_layers::LOAD_BUNDLE).empty()) << id;
        EXPECT_TRUE(rk::calls_to(ui_layers::LOAD_BUNDLE_FROM).empty());
        EXPECT_EQ(av::f32(AV_TILE_X), 0.0f);
        EXPECT_EQ(psp_read32(kAv + AV_STATE) & STATE_BUILD, 1u);
        // The refused id is stored anyway, which is why the build has to check the name again.
        EXPECT_EQ(psp_read32(kAv + AV_CHARACTER), id);
    }
    // The guard count adds up across loads, one for each refused id.
    EXPECT_EQ(pma::guard_count(GUARD_NO_NAME), 2u);
    // The nearest edge loads.
    load(22, 0, 0, 10, 5);
    EXPECT_EQ(rk::calls_to(ui_layers::LOAD_BUNDLE_FROM).size(), 1u);
    EXPECT_EQ(pma::guard_count(GUARD_NO_NAME), 2u);
}

// Every return point takes up the body from the frame and the avatar.
TEST_F(AvatarLife, ReturnPointsResume) {
    kit::fill(kAv + AV_SIZE - 100, 100, av::kMarker);
    av::resume(0x000A48C0, 4, {kAv});
    EXPECT_EQ(psp_read32(kAv + multiplayer_draw::character_actor::CLASS), 0xF7288u);
    EXPECT_EQ(av::s32(AV_MOTION), 4);
    // The actor's constructor is missing from the log because execution resumes after that call.
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{inlined::STORE_WORD}));

    rk::g_log.clear();
    av::resume(0x000A495C, 8, {kAv, 1});
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{sys::HEAP_DELETE}));

    rk::g_log.clear();
    kit::plant32(kAv + AV_LAYERS, {kMgr});
    // The resumed load takes the source from the record, and zero selects the plain bundle load.
    kit::plant32(kAv + AV_SOURCE, {0});
    kit::plant8(kAv + AV_LAYER, {3});
    // V0 stands in for the name lookup's result, since the lookup itself is not run again.
    psp_cpu.gpr[PSP_V0] = av::kName + 4;
    av::resume(0x000A49C8, 8, {kAv, 12});
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{ui_layers::LOAD_BUNDLE, inlined::SET_FLAGS32}));
    EXPECT_EQ(rk::calls_to(ui_layers::LOAD_BUNDLE)[0].args[2], av::kName + 4);
    // The 12 handed to the resume ends up as the base element, so that value is held across the
    // lookup and stored after it.
    EXPECT_EQ(psp_read16(kAv + AV_BASE_ELEMENT), 12u);
}

} // namespace
