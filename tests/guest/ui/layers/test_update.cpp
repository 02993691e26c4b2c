// Attachment of objects to part entries of their anchors, the per-frame
// update and draw, and the flow key.
#include "layers_kit.h"
#include "guest/flow/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"

namespace {

using namespace lk;

// Drives the per-frame update 0x3AF34, the attach search 0x3ADD0, the draw 0x3B118 and the flow
// key setter 0x3B190 against a manager in guest memory. The fixture builds one anchor and one
// object attached to it; the tests then plant part entries or leave them out. The update looks for
// the anchor's entry, stores it as target and follow target, and either transforms the object or
// hides it. Results are read from guest memory and from the log of faked calls, so a test that
// runs several frames clears the log between them.
class LayersUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        lk::setup();
        manager(2, 4);
        loaded(0);
        parts({"BASE", "ARROW"});
        anchor = create(0, "BASE");
        // This call gets no anchor argument: it takes the layer's current object, so the anchor
        // has to be created first. The 3 becomes the object's slot.
        obj = call(0x3B7A0, {kMgr, 3, plant_name("ARROW"), 0});
        d = display_of(obj);
        // Drops the calls made while building, so the tests can check for an empty log or an exact
        // list of callees.
        g_log.clear();
    }
    uint32_t anchor = 0, obj = 0, d = 0;
};

TEST_F(LayersUpdate, CreationUnderTheCurrentObjectAnchorsIt) {
    EXPECT_EQ(w(obj + OBJ_ANCHOR), anchor);
    EXPECT_EQ(w(obj + OBJ_SLOT), 3u);
    EXPECT_EQ(w(layer(0) + LAYER_ATTACH_PASS), 1u);
    EXPECT_EQ(w(layer(0) + LAYER_CURRENT), anchor); // the current object stays
}

TEST_F(LayersUpdate, TheAttachPointIsSearchedByIdThenWithTheFallbackBits) {
    struct Row {
        uint32_t slot, first, second;
    };
    // The first id is the slot plus 0x200, the second is the first with bits 0x180 set. Slot 0x80
    // shows that the bits are ORed: 0x280 gives 0x380, where adding would give 0x400. Slot 0x7E00
    // shows a signed 16-bit sum: 0x7E00 + 0x200 = 0x8000, passed on as 0xFFFF8000.
    const Row rows[] = {{3, 0x203, 0x383}, {0x7F, 0x27F, 0x3FF}, {0x80, 0x280, 0x380}, {0x7E00, 0xFFFF8000, 0xFFFF8180}};
    for (const Row& row : rows) {
        g_log.clear();
        psp_write32(obj + OBJ_SLOT, row.slot);
        psp_write32(obj + OBJ_TARGET, 0x1234);   // an old target without its keep mark
        psp_write32(d + gfx_display::display_object::PARENT, 0x1234);
        EXPECT_EQ(call(0x3ADD0, {kMgr, obj}), 0u);
        const auto searches = calls_to(gfx_display::FIND_CHILD_BY_LABEL);
        ASSERT_EQ(searches.size(), 2u);
        EXPECT_EQ(searches[0].args[2], row.first) << row.slot;
        EXPECT_EQ(searches[1].args[2], row.second) << row.slot;
        EXPECT_EQ(searches[0].args[1], display_of(anchor));
        EXPECT_EQ(searches[0].args[3], 0u);
        // A search that fails twice clears both links, so neither the object nor its display keeps
        // the old address.
        EXPECT_EQ(w(obj + OBJ_TARGET), 0u);
        EXPECT_EQ(w(d + gfx_display::display_object::PARENT), 0u);
    }
    // Found under the fallback id: target and follow target.
    psp_write32(obj + OBJ_SLOT, 3);
    const uint32_t e = entry();
    // The entry is planted under 0x383 alone, so the search for 0x203 has to miss before this one
    // is found.
    g_entries_by_id[{display_of(anchor), 0x383}] = e;
    EXPECT_EQ(call(0x3ADD0, {kMgr, obj}), 1u);
    EXPECT_EQ(w(obj + OBJ_TARGET), e);
    EXPECT_EQ(w(d + gfx_display::display_object::PARENT), e);
    // A target that keeps its mark is not searched again.
    g_log.clear();
    // This byte is the keep mark. While it is set the stored target is accepted as it stands,
    // without a search.
    psp_write8(e + gfx_display::child_element::IN_USE, 1);
    EXPECT_EQ(call(0x3ADD0, {kMgr, obj}), 1u);
    EXPECT_TRUE(g_log.empty());
    // Without an anchor nothing changes.
    psp_write32(obj + OBJ_ANCHOR, 0);
    psp_write32(obj + OBJ_TARGET, 0x42);
    // An object with no anchor also answers 1, and even a target that points at no entry is left
    // in place.
    EXPECT_EQ(call(0x3ADD0, {kMgr, obj}), 1u);
    EXPECT_EQ(w(obj + OBJ_TARGET), 0x42u);
}

TEST_F(LayersUpdate, TheAttachPointIsFoundAgainAfterTheAnchorsPictureChanges) {
    const uint32_t first = entry(), second = entry();
    g_entries_by_id[{display_of(anchor), 0x203}] = first;
    psp_write8(first + gfx_display::child_element::IN_USE, 1);
    call(0x3AF34, {kMgr});
    EXPECT_EQ(w(obj + OBJ_TARGET), first);
    // The anchor's display was taken apart (keep mark cleared) and built
    // again with another entry for the slot.
    psp_write8(first + gfx_display::child_element::IN_USE, 0);
    g_entries_by_id[{display_of(anchor), 0x203}] = second;
    g_log.clear();
    call(0x3AF34, {kMgr});
    EXPECT_EQ(w(obj + OBJ_TARGET), second);
    EXPECT_EQ(w(d + gfx_display::display_object::PARENT), second);
    // The transform in the same frame already receives the new entry, so the search has to run
    // before it.
    EXPECT_EQ(calls_to(gfx_display::UPDATE_OBJECT)[0].args[2], second);
}

TEST_F(LayersUpdate, AMissingAttachPointHidesTheObjectEveryFrame) {
    for (int frame = 0; frame < 2; ++frame) {
        g_log.clear();
        // Cleared again for the second frame, so the 1 checked below must come from that frame's
        // update and not from the one before.
        psp_write32(obj + OBJ_DETACHED, 0);
        // Only the two halfwords of the place change, not the word after.
        const kit::Untouched place(d + gfx_display::display_object::PLACE, 8, {}, 0);
        call(0x3AF34, {kMgr});
        EXPECT_TRUE(place.only({{0, 4}}));
        EXPECT_TRUE(h(d + gfx_display::display_object::FLAGS) & gfx_display::display_object::FLAG_NO_CHILDREN);
        // The PSP screen is 480 by 272 pixels, so this place lies just past its bottom right
        // corner.
        EXPECT_EQ(sh(d + gfx_display::display_object::PLACE), 480);
        EXPECT_EQ(sh(d + gfx_display::display_object::PLACE_Y), 272);
        EXPECT_EQ(w(obj + OBJ_DETACHED), 1u);
        EXPECT_TRUE(calls_to(gfx_display::UPDATE_OBJECT).empty());
        // Both layers' own bundles are stepped.
        ASSERT_EQ(calls_to(gfx_bundles::UPDATE).size(), 2u);
        EXPECT_EQ(calls_to(gfx_bundles::UPDATE)[1].args[0], layer(1) + 4);
    }
}

TEST_F(LayersUpdate, AReturningTargetBringsTheObjectBackOnlyWhenShown) {
    const uint32_t e = entry();
    g_entries_by_id[{display_of(anchor), 0x203}] = e;
    psp_write32(kMgr + MGR_ATTACH, 1);
    struct Row {
        uint32_t detached, shown, flags, pos;
        bool back;
    };
    // Flag 0x20 is the hidden bit and 0x10 means backwards. With start 100 and end 320, a forward
    // object restarts at 100 and a backward one at 320 - 1 = 319; the old position 7 survives
    // where nothing is brought back.
    const Row rows[] = {
        {1, 1, 0x2A, 100, true},   // back: restarts at the start
        {1, 1, 0x3A, 319, true},   // backwards: one 1/32 frame before the end
        {1, 0, 0x22, 7, false},    // not shown: stays hidden and detached
        {0, 1, 0x22, 7, false},    // not detached: left alone
    };
    for (const Row& row : rows) {
        g_log.clear();
        // Without a target the update has to search again, and this time it finds the entry.
        psp_write32(obj + OBJ_TARGET, 0);
        psp_write32(obj + OBJ_DETACHED, row.detached);
        psp_write32(obj + OBJ_SHOWN, row.shown);
        psp_write16(d + gfx_display::display_object::FLAGS, row.flags);
        kit::plant32(d + gfx_display::display_object::START, {100, 320, 7});
        const kit::Untouched place(d + gfx_display::display_object::PLACE, 8, {}, 0);
        call(0x3AF34, {kMgr});
        EXPECT_TRUE(place.only({{0, 4}}));
        // The place returns to 0, 0 in all four rows, even where the object stays hidden.
        EXPECT_EQ(sh(d + gfx_display::display_object::PLACE), 0);
        EXPECT_EQ(sh(d + gfx_display::display_object::PLACE_Y), 0);
        EXPECT_EQ(w(d + gfx_display::display_object::POS), row.pos);
        EXPECT_EQ(h(d + gfx_display::display_object::FLAGS),
                  row.back ? row.flags & ~0x20u : row.flags);
        EXPECT_EQ(w(obj + OBJ_DETACHED), row.back ? 0u : row.detached);
        EXPECT_EQ(calls_to(gfx_display::UPDATE_OBJECT).size(), row.back ? 1u : 0u);
    }
    // With the switch clear every frame transforms it, hidden or not.
    psp_write32(kMgr + MGR_ATTACH, 0);
    for (int frame = 0; frame < 2; ++frame) {
        g_log.clear();
        call(0x3AF34, {kMgr});
        ASSERT_EQ(calls_to(gfx_display::UPDATE_OBJECT).size(), 1u);
        EXPECT_EQ(calls_to(gfx_display::UPDATE_OBJECT)[0].args[1], d);
        EXPECT_EQ(calls_to(gfx_display::UPDATE_OBJECT)[0].args[2], e);
        // The transform does not show the object: flag 0x20 from the last row is still set.
        EXPECT_EQ(h(d + gfx_display::display_object::FLAGS), 0x22u);
    }
}

TEST_F(LayersUpdate, AHandedBundleIsResolvedButNeitherSteppedNorDrawn) {
    const uint32_t alt = plant_block(0xC60);
    psp_write32(layer(0) + LAYER_ALT, alt);
    g_entries_by_id[{display_of(anchor), 0x203}] = entry();
    call(0x3AF34, {kMgr});
    ASSERT_EQ(calls_to(gfx_display::UPDATE_OBJECT).size(), 1u);
    // The transform is given the handed bundle in place of the layer's own, which would be
    // layer(0) + 4.
    EXPECT_EQ(calls_to(gfx_display::UPDATE_OBJECT)[0].args[0], alt);
    ASSERT_EQ(calls_to(gfx_bundles::UPDATE).size(), 1u);
    EXPECT_EQ(calls_to(gfx_bundles::UPDATE)[0].args[0], layer(1) + 4);
    g_log.clear();
    call(0x3B118, {kMgr});
    EXPECT_EQ(callees(), std::vector<uint32_t>{gfx_bundles::DRAW});
    EXPECT_EQ(calls_to(gfx_bundles::DRAW)[0].args[0], layer(1) + 4);
}

TEST_F(LayersUpdate, ALayerWithoutAttachedObjectsIsNotWalked) {
    psp_write32(layer(0) + LAYER_ATTACH_PASS, 0);
    call(0x3AF34, {kMgr});
    // The object still has its anchor, but with the pass word at 0 there is neither a search nor a
    // transform. Stepping the two bundles does not depend on that word.
    EXPECT_EQ(callees(), (std::vector<uint32_t>{gfx_bundles::UPDATE, gfx_bundles::UPDATE}));
}

TEST_F(LayersUpdate, TheFlowKeyHoldsTheDrawAndItsReleaseSignals) {
    psp_write32(kMgr + MGR_FLOW_HASH, 0xABCD);
    // A nonzero key is stored without any signal; from then on the draw returns before it reaches
    // a bundle.
    call(0x3B190, {kMgr, 1});
    EXPECT_TRUE(g_log.empty());
    call(0x3B118, {kMgr});
    EXPECT_TRUE(g_log.empty());
    call(0x3AF34, {kMgr});
    EXPECT_FALSE(calls_to(gfx_bundles::UPDATE).empty()); // the update still runs
    for (int k = 0; k < 2; ++k) {                      // also when the key is 0 already
        g_log.clear();
        call(0x3B190, {kMgr, 0});
        ASSERT_EQ(callees(), std::vector<uint32_t>{flow::RELEASE_INTERFACE});
        EXPECT_EQ(calls_to(flow::RELEASE_INTERFACE)[0].args[0], flow::globals::FLOW_CONTROLLER);
        // The release passes on the hash stored in the manager, so the hash has to be in place
        // before the key is set to 0.
        EXPECT_EQ(calls_to(flow::RELEASE_INTERFACE)[0].args[1], 0xABCDu);
    }
    g_log.clear();
    call(0x3B118, {kMgr});
    EXPECT_EQ(calls_to(gfx_bundles::DRAW).size(), 2u);
}

} // namespace
