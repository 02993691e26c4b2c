// The event record: construction, the destructors' unlinks and owners,
// the set-up and the frame hooks.
#include "objects_kit.h"
#include "guest/gfx/display/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

using namespace pmo;
using ok::kEv;

namespace {

struct Record : ok::ObjectsTest {};

TEST_F(Record, ConstructorClearsTheDisplayWordsAndBundlesOnly) {
    const kit::Untouched u(kEv, EV_SIZE);
    // The constructor returns the record it was given.
    EXPECT_EQ(rk::call(0x000A2588, {kEv}), kEv);
    // Offset and length in bytes: 32 at the anchor is eight words, and 16 at the bundles is four
    // pointers.
    const uint32_t cleared[][2] = {{EV_SELECTION, 2}, {EV_ANCHOR, 32}, {EV_BUNDLES, 16}, {EV_SLOT, 12}};
    for (const auto& f : cleared)
        EXPECT_EQ(kit::bytes(kEv + f[0], f[1]), std::vector<uint8_t>(f[1], 0)) << f[0];
    EXPECT_TRUE(u.only({{EV_SELECTION, 2}, {EV_ANCHOR, 32}, {EV_BUNDLES, 16}, {EV_SLOT, 12}}));
    ASSERT_EQ(rk::calls_to(inlined::STORE_WORD).size(), 1u);
    EXPECT_EQ(rk::calls_to(inlined::STORE_WORD)[0].args[0], kEv + EV_FLAGS);
}

// Owners: the first six through the slot's bundle, the two extras through
// the fourth bundle; every field unlinked, null or not.
TEST_F(Record, DestructorUnlinksEightObjectsFromTheirOwners) {
    // Two slots are tried to show that the owner follows the slot: bundle 0xB1 for slot 1, 0xB2
    // for slot 2.
    for (uint32_t slot : {1u, 2u}) {
        rk::g_log.clear();
        kit::fill(kEv, EV_SIZE, ok::kMarker);
        kit::plant32(kEv + EV_BUNDLES, {0xB0, 0xB1, 0xB2, 0xB3});
        kit::plant32(kEv + EV_SLOT, {slot});
        // Each word is different, so a call's argument names its field. The third is 0 to show
        // that an empty field is still passed to the unlink.
        kit::plant32(kEv + EV_ANCHOR, {0xA0, 0x28, 0, 0x36, 0x40, 0x44, 0x48, 0x52});
        kit::plant32(kEv + EV_DISPLAY, {0x84});
        const kit::Untouched u(kEv, EV_SIZE, {{EV_ANCHOR, 48}, {EV_SLOT, 8}});
        rk::call(0x000A26E0, {kEv, 2});
        // Seven words from the label on, plus the display word. The anchor just before them is not
        // an unlinked object and keeps its 0xA0.
        EXPECT_TRUE(u.only({{EV_LABEL, 28}, {EV_DISPLAY, 4}}));
        const auto calls = rk::calls_to(gfx_display::UNLINK_OBJECT);
        ASSERT_EQ(calls.size(), 8u);
        const uint32_t own = 0xB0 + slot;
        // Owner and object in call order: the display object first although it is stored apart,
        // then the fields in memory order.
        const uint32_t want[8][2] = {{own, 0x84},  {own, 0x28},  {own, 0},     {own, 0x36},
                                     {own, 0x40}, {own, 0x44}, {0xB3, 0x48}, {0xB3, 0x52}};
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(calls[i].args[0], want[i][0]) << slot << " " << i;
            EXPECT_EQ(calls[i].args[1], want[i][1]) << slot << " " << i;
        }
        for (uint32_t f : {EV_LABEL, EV_OVERLAY, EV_UNITS, EV_TENS, EV_HUNDREDS, EV_EXTRA, EV_EXTRA2, EV_DISPLAY})
            EXPECT_EQ(psp_read32(kEv + f), 0u) << f;
        EXPECT_EQ(psp_read32(kEv + EV_ANCHOR), 0xA0u);
        EXPECT_TRUE(rk::calls_to(sys::HEAP_DELETE).empty()); // flags 2: not freed
    }
}

TEST_F(Record, DeletingDestructorFreesOnBitZeroAndIgnoresNull) {
    kit::fill(kEv, EV_SIZE, ok::kMarker);
    // The destructor picks a bundle by this slot, so it must be a valid index; the marker value
    // would point far outside the four bundles.
    kit::plant32(kEv + EV_SLOT, {0});
    rk::call(0x000A26E0, {kEv, 3});
    ASSERT_EQ(rk::calls_to(sys::HEAP_DELETE).size(), 1u);
    EXPECT_EQ(rk::calls_to(sys::HEAP_DELETE)[0].args[0], sys::globals::HEAP);
    EXPECT_EQ(rk::calls_to(sys::HEAP_DELETE)[0].args[1], kEv);
    rk::g_log.clear();
    // Null is caught before the unlinks, so even the free bit leads to no call.
    rk::call(0x000A26E0, {0, 3});
    EXPECT_TRUE(rk::g_log.empty());
}

TEST_F(Record, SetUpBindsBundlesAndResetsTheSlot) {
    kit::fill(kEv, EV_SIZE, ok::kMarker);
    kit::plant32(kEv + EV_SLOT, {3});
    const kit::Untouched u(kEv, EV_SIZE, {{EV_SLOT, 4}});
    // The map number is stored as a byte, so 0x105 becomes 5. The four bundles follow in order,
    // then the texture.
    rk::call(0x000A2730, {kEv, 0x105, 0xB0, 0xB1, 0xB2, 0xB3, 0x7E});
    EXPECT_TRUE(u.only({{EV_MAP, 1}, {EV_BUNDLES, 16}, {EV_TEXTURE, 8}}));
    EXPECT_EQ(psp_read8(kEv + EV_MAP), 5u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(psp_read32(kEv + EV_BUNDLES + 4 * i), 0xB0 + i);
    EXPECT_EQ(psp_read32(kEv + EV_TEXTURE), 0x7Eu);
    // The slot was planted as 3, so 0 shows that set-up resets it and a reused record starts again
    // from the first bundle.
    EXPECT_EQ(psp_read32(kEv + EV_SLOT), 0u);
}

TEST_F(Record, FrameHooksTouchNothing) {
    kit::fill(kEv, EV_SIZE, ok::kMarker);
    // Both hooks run before the check, which compares the whole record, so a write by either one
    // would show.
    for (uint32_t hook : {0x000A2754u, 0x000A275Cu}) rk::call(hook, {kEv});
    EXPECT_EQ(kit::bytes(kEv, EV_SIZE), std::vector<uint8_t>(EV_SIZE, ok::kMarker));
    EXPECT_TRUE(rk::g_log.empty());
}

} // namespace
