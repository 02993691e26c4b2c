// The manager's initialisation, its two tables, their release and the
// deleting destructor, with a heap that can fail and arenas that must
// balance.
#include "layers_kit.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/system/exports.h"

namespace {

using namespace lk;

// Follows a layer manager through its life: control words, then the tables of allocated layers and
// elements, their release, and the deletion of the manager itself. The routines run in the order
// 0x3A8E4 to initialise, 0x3AD84 to build the tables and 0x3AB04 to take them down; building again
// releases the old tables first. g_live maps each live block to its arena, g_arenas is the stack
// of entered arenas, and g_alloc_ok can refuse an allocation. Together they show leaks, blocks
// from the wrong arena and unbalanced entries.
class LayersManager : public ::testing::Test {
protected:
    void SetUp() override { lk::setup(); }
};

TEST(LayersTable, EveryEntryResolves) {
    lk::setup();
    const GuestTable t = guest_ui_layers_table();
    kit::expect_table_resolves(t.rows, t.count);
}

TEST_F(LayersManager, InitialisationWritesTheControlWordsOnly) {
    // A nonzero fill tells a written zero from a byte that was left alone.
    kit::fill(kMgr, MGR_SIZE, 0xCC);
    EXPECT_EQ(call(0x3A8E4, {kMgr}), kMgr);
    EXPECT_EQ(h(kMgr + MGR_ARENA), 0xFFFFu);
    for (uint32_t off : {MGR_LAYER_COUNT, MGR_ELEMENT_COUNT, MGR_CURRENT}) EXPECT_EQ(h(kMgr + off), 0u) << off;
    for (uint32_t off : {MGR_ATTACH, MGR_FLOW_KEY, MGR_CREATE_MODE, MGR_FLOW_HASH}) EXPECT_EQ(w(kMgr + off), 0u) << off;
    EXPECT_EQ(psp_read8(kMgr + MGR_LOAD_OPTION), 0u);
    EXPECT_EQ(psp_read8(kMgr + MGR_LOAD_OPTION + 1), 0xCCu); // the byte after it is padding
    EXPECT_EQ(w(kMgr + MGR_LAYERS), 0xCCCCCCCCu);           // the tables are not touched
    EXPECT_EQ(w(kMgr + MGR_ELEMENTS + 4 * 2047), 0xCCCCCCCCu);
}

TEST_F(LayersManager, NewRecordsAreEmptyAndComeFromTheManagersArena) {
    call(0x3A8E4, {kMgr});
    // Set after initialisation, which resets the arena to 0xFFFF.
    psp_write16(kMgr + MGR_ARENA, 7);
    // Arena 3 is already entered, so blocks recorded under 7 can only come from the manager's own
    // setting.
    g_arenas = {3};
    call(0x3AD84, {kMgr, 0x10002, 0x20003}); // counts from the low 16 bits
    EXPECT_EQ(sh(kMgr + MGR_LAYER_COUNT), 2);
    EXPECT_EQ(sh(kMgr + MGR_ELEMENT_COUNT), 3);
    EXPECT_EQ(g_arenas, std::vector<uint32_t>{3}); // the stack is back where it was
    EXPECT_EQ(g_live.size(), 5u);
    for (auto [block, arena] : g_live) EXPECT_EQ(arena, 7u) << std::hex << block;
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t l = layer(i);
        for (uint32_t off = LAYER_ALT; off <= LAYER_ATTACH_PASS; off += 4) EXPECT_EQ(w(l + off), 0u) << off;
        EXPECT_EQ(w(l + LAYER_WORD), 0u);
    }
    EXPECT_EQ(calls_to(gfx_bundles::CONSTRUCT).size(), 2u);
    EXPECT_EQ(calls_to(gfx_bundles::CONSTRUCT)[1].args[0], layer(1) + 4);
    for (uint32_t id = 0; id < 3; ++id) {
        const uint32_t e = element(id);
        for (uint32_t off : {ELEM_KEY, ELEM_FLAGS, ELEM_LAYER_PTR, ELEM_OBJECT}) EXPECT_EQ(w(e + off), 0u);
        for (uint32_t off : {ELEM_FIRST, ELEM_LAST, ELEM_LAYER}) EXPECT_EQ(h(e + off), 0u);
    }
}

TEST_F(LayersManager, WithoutAnArenaNothingIsEntered) {
    // The manager's arena stays 0xFFFF here, which means none, so its blocks come from whichever
    // arena is current.
    g_arenas = {3};
    manager(1, 1);
    EXPECT_TRUE(calls_to(sys::HEAP_ENTER_ARENA).empty());
    for (auto [block, arena] : g_live) EXPECT_EQ(arena, 3u);
}

TEST_F(LayersManager, AFailingHeapLeavesEmptySlotsAndTheCounts) {
    call(0x3A8E4, {kMgr});
    int n = 0;
    // n counts attempts, failed ones included. Layers take attempts 0 to 2, so slot 1 fails;
    // elements take 3 to 6, so slots 0 and 2 fail.
    g_alloc_ok = [&n](uint32_t) { return n++ % 2 == 0; }; // every second block fails
    call(0x3AD84, {kMgr, 3, 4});
    // The counts give slots, not blocks, so code that walks the tables must expect null entries.
    EXPECT_EQ(sh(kMgr + MGR_LAYER_COUNT), 3);
    EXPECT_EQ(sh(kMgr + MGR_ELEMENT_COUNT), 4);
    EXPECT_NE(layer(0), 0u);
    EXPECT_EQ(layer(1), 0u);
    EXPECT_NE(layer(2), 0u);
    EXPECT_EQ(element(0), 0u);
    EXPECT_NE(element(1), 0u);
    // The release skips the empty slots and frees everything else.
    call(0x3AB04, {kMgr, 2});
    EXPECT_TRUE(g_live.empty());
    EXPECT_EQ(g_stray_frees, 0u);
}

TEST_F(LayersManager, CountsAboveTheTablesAreCutToThem) {
    call(0x3A8E4, {kMgr});
    kit::fill(kMgr + MGR_SIZE, 64, 0xEE); // whatever follows the manager
    call(0x3AD84, {kMgr, 1025, 2049});
    EXPECT_EQ(sh(kMgr + MGR_LAYER_COUNT), 1024);
    EXPECT_EQ(sh(kMgr + MGR_ELEMENT_COUNT), 2048);
    // The tables lie back to back: slot 1023 is at 4 + 4 × 1023 = 0x1000 and the first element
    // slot follows at 0x1004, so one layer too many would land in the element table.
    EXPECT_NE(w(kMgr + 0x1000), 0u); // the last layer slot
    EXPECT_EQ(w(kMgr + 0x1004), element(0));
    EXPECT_EQ(w(kMgr + MGR_SIZE), 0xEEEEEEEEu);
    EXPECT_EQ(g_live.size(), 1024u + 2048u);
    EXPECT_EQ(ui_layers_guard_count(LM_GUARD_TABLE_SIZE), 2u);
    // The largest counts the tables hold are taken as they are.
    call(0x3AD84, {kMgr, 1024, 2048});
    EXPECT_EQ(ui_layers_guard_count(LM_GUARD_TABLE_SIZE), 2u);
    // The total is unchanged because the first 3072 blocks were released before the new ones were
    // made.
    EXPECT_EQ(g_live.size(), 1024u + 2048u);
}

TEST_F(LayersManager, NewTablesReleaseTheOldOnes) {
    manager(3, 10);
    loaded(1);
    // Kept now, because after the rebuild layer(1) names a new record.
    const uint32_t old = layer(1);
    // An empty object list leaves only the bundle for the release to deal with.
    kit::plant32(old + LAYER_LIST, {0, 0, 0});
    call(0x3AD84, {kMgr, 2, 5});
    EXPECT_EQ(sh(kMgr + MGR_LAYER_COUNT), 2);
    EXPECT_EQ(sh(kMgr + MGR_ELEMENT_COUNT), 5);
    EXPECT_EQ(g_live.size(), 7u);
    // Every old layer has its bundle destroyed, loaded or not; the release call before it depends
    // on the layer being loaded.
    EXPECT_EQ(calls_to(gfx_bundles::DESTROY).size(), 3u);
    EXPECT_EQ(calls_to(gfx_bundles::RELEASE).size(), 1u); // only the loaded layer
    EXPECT_EQ(calls_to(gfx_bundles::RELEASE)[0].args[0], old + 4);
    // (0, 0) allocates nothing and leaves both counts 0.
    call(0x3AD84, {kMgr, 0, 0});
    EXPECT_EQ(h(kMgr + MGR_LAYER_COUNT), 0u);
    EXPECT_EQ(h(kMgr + MGR_ELEMENT_COUNT), 0u);
    EXPECT_TRUE(g_live.empty());
}

TEST_F(LayersManager, ReleaseWalksObjectsThenBundleFromTheLastLayer) {
    manager(3, 2);
    for (uint32_t i = 0; i < 3; ++i) loaded(i);
    parts({"A", "B", "C"});
    const uint32_t objs[3] = {create(1, "A"), create(1, "B"), create(1, "C")};
    const uint32_t alt = plant_block(0xC60);
    psp_write32(layer(2) + LAYER_ALT, alt); // layer 2 was handed another object's bundle
    // Created after the hand-over, so its display object belongs to alt and must be unlinked from
    // there.
    const uint32_t ld = create(2, "A");
    g_log.clear();
    call(0x3AB04, {kMgr, 2});
    // Elements first, then layer 2, 1, 0.
    std::vector<uint32_t> expect = {sys::HEAP_DELETE, sys::HEAP_DELETE,                                 // elements
                                    gfx_display::UNLINK_OBJECT, sys::HEAP_DELETE, gfx_bundles::DESTROY,
                                    sys::HEAP_DELETE, // layer 2
                                    gfx_display::UNLINK_OBJECT, sys::HEAP_DELETE, gfx_display::UNLINK_OBJECT,
                                    sys::HEAP_DELETE, gfx_display::UNLINK_OBJECT, sys::HEAP_DELETE,
                                    gfx_bundles::RELEASE, gfx_bundles::DESTROY, sys::HEAP_DELETE,      // layer 1
                                    gfx_bundles::RELEASE, gfx_bundles::DESTROY, sys::HEAP_DELETE};     // layer 0
    // Layer 2 has one object, layer 1 has three and layer 0 none, hence one, three and no pairs of
    // unlink and delete. Objects go before their bundle, while it can still take back their
    // display objects.
    EXPECT_EQ(callees(), expect);
    EXPECT_EQ(calls_to(gfx_display::UNLINK_OBJECT)[0].args[0], alt); // the handed bundle, never released
    EXPECT_EQ(calls_to(gfx_display::UNLINK_OBJECT)[0].args[1], display_of(ld));
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(calls_to(gfx_display::UNLINK_OBJECT)[1 + k].args[1],
                                               display_of(objs[k]));
    // Bit 0 is clear because the bundle lies inside the layer's block, which the next HEAP_DELETE
    // frees as a whole.
    EXPECT_EQ(calls_to(gfx_bundles::DESTROY)[0].args[1], 2u);
    EXPECT_TRUE(g_live.empty());
    EXPECT_EQ(h(kMgr + MGR_LAYER_COUNT), 0u);
    EXPECT_EQ(element(0), 0u);
    EXPECT_EQ(h(kMgr + MGR_ARENA), 0xFFFFu); // settings stay
}

TEST_F(LayersManager, TheDestructorFreesTheManagerOnlyWithBitZero) {
    // A null manager is turned away before any call, even with bit 0 set.
    call(0x3AB04, {0, 3});
    EXPECT_TRUE(g_log.empty());
    for (uint32_t flags : {2u, 3u}) {
        // Taken from the heap, unlike kMgr in the other tests, so g_live shows whether the manager
        // was freed.
        const uint32_t m = kit::call(sys::HEAP_ALLOC, {sys::globals::HEAP, MGR_SIZE, 0});
        manager(1, 1, m);
        psp_write32(m + MGR_FLOW_HASH, 0x55);
        call(0x3AB04, {m, flags});
        EXPECT_EQ(g_live.count(m), flags == 2 ? 1u : 0u) << flags;
        EXPECT_EQ(g_live.size(), flags == 2 ? 1u : 0u) << flags;
        if (flags == 2) {
            EXPECT_EQ(w(m + MGR_FLOW_HASH), 0x55u);
            // The manager block outlives the round with flags 2; dropping its entry lets the next
            // round expect an empty map.
            g_live.clear();
        }
    }
}

} // namespace
