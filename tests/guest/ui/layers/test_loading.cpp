// Loading packages into layers, handing a layer another bundle, and the
// load poll.
#include "layers_kit.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/system/exports.h"

namespace {

using namespace lk;

// Drives the layer-loading routines by address and checks which bundle routines they call, with
// what arguments, and what they leave in the layer records. The fixture builds three layers and no
// elements, so valid layer indexes are 0 to 2. Calls land in g_log in order, and g_load_done,
// keyed by bundle address, decides whether a polled bundle counts as loaded. A layer's own bundle
// sits at layer + 4 and is used unless LAYER_ALT points to another one.
class LayersLoading : public ::testing::Test {
protected:
    void SetUp() override {
        lk::setup();
        manager(3, 0);
    }
};

TEST_F(LayersLoading, TheLoaderFollowsSourceAndArchiveSelector) {
    struct Row {
        uint32_t source, archive, loader;
    };
    // The two words choose independently: a nonzero source picks a member loader, and a nonzero
    // archive, 1 or 7 here, picks the in-place variant.
    const Row rows[] = {{0, 0, gfx_bundles::LOAD}, {0x99, 0, gfx_bundles::LOAD_MEMBER},
                        {0, 1, gfx_bundles::LOAD_IN_PLACE}, {0x99, 7, gfx_bundles::LOAD_MEMBER_IN_PLACE}};
    const uint32_t name = plant_name("menu.pak");
    for (const Row& row : rows) {
        g_log.clear();
        // A leftover pointer, so the zero checked below shows that the load cleared it.
        psp_write32(layer(2) + LAYER_ALT, 0x0BAD0000);
        // Only low halves count: 0x10002 selects layer 2 and 0x12345 reaches the loader as 0x2345.
        const uint32_t v0 = call(0x3B1E4, {kMgr, row.source, 0x10002, name, 0x12345, row.archive});
        EXPECT_EQ(v0, 0x77u); // the loader's answer, passed through
        ASSERT_EQ(callees(), (std::vector<uint32_t>{sys::NAME_HASH, row.loader})) << std::hex << row.loader;
        const Call c = calls_to(row.loader)[0];
        EXPECT_EQ(c.args[0], layer(2) + 4);
        if (row.source == 0) {
            EXPECT_EQ(c.args[1], name);
            EXPECT_EQ(c.args[2], 0x2345u);
            EXPECT_EQ(c.args[3], 0xFFFFu);
            EXPECT_EQ(c.args[4], 0xFFFFu);
        } else {
            EXPECT_EQ(c.args[1], 0x99u);
            EXPECT_EQ(c.args[2], name);
            EXPECT_EQ(c.args[3], 0x2345u);
            EXPECT_EQ(c.args[4], 0xFFFFu);
            EXPECT_EQ(c.args[5], 0xFFFFu);
        }
        EXPECT_EQ(w(layer(2) + LAYER_WORD), kit::name_hash("menu.pak"));
        EXPECT_EQ(w(layer(2) + LAYER_ALT), 0u);
    }
    // The common form passes no source word.
    g_log.clear();
    call(0x3B300, {kMgr, 1, name, 0x10005, 1});
    ASSERT_EQ(calls_to(gfx_bundles::LOAD_IN_PLACE).size(), 1u);
    EXPECT_EQ(calls_to(gfx_bundles::LOAD_IN_PLACE)[0].args[0], layer(1) + 4);
    EXPECT_EQ(calls_to(gfx_bundles::LOAD_IN_PLACE)[0].args[2], 5u);
}

TEST_F(LayersLoading, ThePollStepsEveryLayerAndTheHandedBundle) {
    const uint32_t alt = plant_block(0xC60);
    psp_write8(kMgr + MGR_LOAD_OPTION, 1);
    psp_write32(layer(0), 0x1111);          // still loading
    g_load_done[layer(0) + 4] = 0;
    call(0x3B1BC, {kMgr, 1, alt});          // handed a bundle that is loaded
    // Keyed by alt, not layer(1) + 4, because the handed bundle is the one stepped.
    g_load_done[alt] = 1;
    // Layer 2 holds nothing and is not stepped.
    EXPECT_EQ(call(0x3B3A4, {kMgr}), 1u);
    ASSERT_EQ(calls_to(gfx_bundles::LOAD_STEP).size(), 2u);
    EXPECT_EQ(calls_to(gfx_bundles::LOAD_STEP)[0].args[0], layer(0) + 4);
    EXPECT_EQ(calls_to(gfx_bundles::LOAD_STEP)[1].args[0], alt);
    for (const Call& c : calls_to(gfx_bundles::LOAD_STEP)) EXPECT_EQ(c.args[1], 1u);
    EXPECT_EQ(w(layer(1) + LAYER_WORD), 1u);
    g_load_done[layer(0) + 4] = 1;
    EXPECT_EQ(call(0x3B3A4, {kMgr}), 0u);
    // An empty layer answers 0 just as a finished one does.
    EXPECT_EQ(call(0x3B330, {kMgr, 2}), 0u);
    // A load by name takes the layer back to its own bundle.
    call(0x3B300, {kMgr, 1, plant_name("x"), 0, 0});
    g_log.clear();
    call(0x3B330, {kMgr, 1});
    EXPECT_EQ(calls_to(gfx_bundles::LOAD_STEP)[0].args[0], layer(1) + 4);
}

TEST_F(LayersLoading, AManagerWithoutLayersPollsNothing) {
    manager(0, 0);
    EXPECT_EQ(call(0x3B3A4, {kMgr}), 0u);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(LayersLoading, LayerIndexesOutsideTheCountDoNothing) {
    const uint32_t before = layer(0);
    // Slot 3 points at layer 0, so a routine that trusted the pointer instead of the count would
    // change layer 0's word, which is checked below.
    psp_write32(kMgr + MGR_LAYERS + 12, before); // a stale slot past the count
    call(0x3B300, {kMgr, 3, plant_name("x"), 0, 0});
    call(0x3B1BC, {kMgr, 0xFFFF, 0x1234});
    EXPECT_EQ(call(0x3B330, {kMgr, 3}), 0u);
    // The name is hashed before the index is checked, so even a refused load logs that call.
    EXPECT_EQ(callees(), std::vector<uint32_t>{sys::NAME_HASH});
    EXPECT_EQ(w(before + LAYER_WORD), 0u);
    EXPECT_EQ(ui_layers_guard_count(LM_GUARD_NO_LAYER), 3u);
    // The last layer inside the count is a layer like any other.
    call(0x3B300, {kMgr, 2, plant_name("y"), 0, 0});
    EXPECT_EQ(w(layer(2) + LAYER_WORD), kit::name_hash("y"));
}

} // namespace
