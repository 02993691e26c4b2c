// Objects from named parts (key dedupe, trial objects, creation mode, the
// failures), focus and the key-path search, adopted display objects and
// deletion.
#include "layers_kit.h"
#include "guest/gfx/display/exports.h"
#include "guest/system/exports.h"

namespace {

using namespace lk;

class LayersObjects : public ::testing::Test {
protected:
    void SetUp() override {
        lk::setup();
        manager(3, 4);
        for (uint32_t i = 0; i < 3; ++i) loaded(i);
        parts({"FRAME", "cursor", "CURSOR", "Cursor tail", "ICON"});
    }
    uint32_t list(uint32_t i) { return layer(i) + LAYER_LIST; }
};

TEST_F(LayersObjects, TheFirstPartOfTheNameIsMadeAfterTrialsOfThoseBefore) {
    psp_write16(kMgr + MGR_ARENA, 9);
    const uint32_t obj = call(0x3B708, {kMgr, 0x10001, plant_name("Cursor"), 5, 0x33});
    ASSERT_NE(obj, 0u);
    // The package's first two parts were tried; the first went back to the pool.
    ASSERT_EQ(calls_to(gfx_display::CREATE_OBJECT).size(), 2u);
    EXPECT_EQ(calls_to(gfx_display::CREATE_OBJECT)[1].args[2], 1u);
    EXPECT_EQ(calls_to(gfx_display::CREATE_OBJECT)[1].args[3], 0u);
    EXPECT_EQ(calls_to(gfx_display::UNLINK_OBJECT).size(), 1u);
    const uint32_t d = display_of(obj);
    EXPECT_EQ(g_lists[layer(1) + 4], std::vector<uint32_t>{d});
    EXPECT_EQ(h(d + gfx_display::display_object::FLAGS), 0x6000u);
    EXPECT_EQ(psp_read8(d + 0x5C), 0u); // no option byte outside creation mode
    // The record and the list.
    EXPECT_EQ(w(obj + OBJ_KEY), kit::name_hash("CURSOR"));
    EXPECT_EQ(w(obj + OBJ_INSTANCE), 5u);
    for (uint32_t off : {OBJ_NEXT, OBJ_ANCHOR, OBJ_TARGET, OBJ_SLOT}) EXPECT_EQ(w(obj + off), 0u) << off;
    EXPECT_EQ(h(obj + OBJ_LAYER), 1u);
    EXPECT_EQ(w(obj + OBJ_DETACHED), 1u);
    EXPECT_EQ(w(obj + OBJ_SHOWN), 1u);
    EXPECT_EQ(w(list(1)), obj);
    EXPECT_EQ(w(list(1) + 8), 1u);
    EXPECT_EQ(g_live[obj], 9u);              // inside the manager's arena
    EXPECT_TRUE(g_arenas.empty());
    EXPECT_EQ(h(kMgr + MGR_CURRENT), 1u);
    EXPECT_EQ(w(layer(1) + LAYER_CURRENT), obj);
    // The same key again: the same object, no display object made.
    g_log.clear();
    EXPECT_EQ(call(0x3B708, {kMgr, 1, plant_name("CURSOR"), 5, 0}), obj);
    EXPECT_TRUE(calls_to(gfx_display::CREATE_OBJECT).empty());
    EXPECT_EQ(w(list(1) + 8), 1u);
    EXPECT_TRUE(g_arenas.empty());
    // Another instance: a second object with its own display object.
    const uint32_t other = call(0x3B708, {kMgr, 1, plant_name("CURSOR"), 6, 0});
    EXPECT_NE(other, obj);
    EXPECT_NE(display_of(other), d);
    EXPECT_EQ(w(obj + OBJ_NEXT), other);
}

TEST_F(LayersObjects, CreationModeScalesAndSetsTheOptionByte) {
    psp_write32(kMgr + MGR_CREATE_MODE, 1);
    const uint32_t obj = call(0x3B708, {kMgr, 0, plant_name("ICON"), 0, 0x1AB});
    ASSERT_NE(obj, 0u);
    const auto made = calls_to(gfx_display::CREATE_SCALED_OBJECT);
    ASSERT_EQ(made.size(), 5u);
    for (const auto& c : made) EXPECT_EQ(c.args[1], 0u); // no object to reuse
    EXPECT_EQ(made[4].args[3], 75u);
    EXPECT_EQ(made[4].args[4], 75u);
    EXPECT_EQ(made[4].args[5], 0u);
    ASSERT_EQ(calls_to(gfx_display::SET_RECT_MODE).size(), 5u);
    EXPECT_EQ(calls_to(gfx_display::SET_RECT_MODE)[4].args[2], 0xABu);
    EXPECT_EQ(psp_read8(display_of(obj) + 0x5C), 0xABu);
}

TEST_F(LayersObjects, WhatCannotBeMadeLeavesNothingBehind) {
    struct Row {
        const char* name;
        int32_t count;
        uint32_t pool;
        bool heap;
        LmGuard guard;
    };
    const Row rows[] = {
        {"NONE", kAllParts, 384, true, LM_GUARD_COUNT},     // no such part
        {"FRAME", 0, 384, true, LM_GUARD_COUNT},            // a package without parts
        {"FRAME", -3, 384, true, LM_GUARD_COUNT},
        {"ICON", kAllParts, 0, true, LM_GUARD_NO_ROOM},     // an empty pool
        {"FRAME", kAllParts, 384, false, LM_GUARD_NO_ROOM}, // no room for the record
    };
    psp_write16(kMgr + MGR_ARENA, 4);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        parts({"FRAME", "cursor", "CURSOR", "Cursor tail", "ICON"}, row.count);
        g_pool_cap = row.pool;
        g_alloc_ok = [&row](uint32_t) { return row.heap; };
        const uint32_t guards = row.guard == LM_GUARD_COUNT ? 0 : ui_layers_guard_count(row.guard);
        psp_write32(layer(2) + LAYER_CURRENT, 0x77);
        EXPECT_EQ(call(0x3B708, {kMgr, 2, plant_name(row.name), 0, 0}), 0u);
        EXPECT_EQ(w(layer(2) + LAYER_CURRENT), 0u);
        EXPECT_EQ(call(0x3B7A0, {kMgr, 1, plant_name(row.name), 0}), 0u);
        EXPECT_TRUE(g_lists[layer(2) + 4].empty());
        EXPECT_TRUE(g_in_use.empty());
        EXPECT_EQ(w(list(2) + 8), 0u);
        EXPECT_TRUE(g_arenas.empty());
        if (row.guard != LM_GUARD_COUNT) {
            EXPECT_EQ(ui_layers_guard_count(row.guard), guards + 2);
        }
    }
    // With just room enough, the same call makes its object.
    g_pool_cap = 1;
    g_alloc_ok = nullptr;
    parts({"FRAME"});
    EXPECT_NE(call(0x3B708, {kMgr, 2, plant_name("FRAME"), 0, 0}), 0u);
}

TEST_F(LayersObjects, CreationOnAMissingLayerDoesNothing) {
    EXPECT_EQ(call(0x3B708, {kMgr, 3, plant_name("FRAME"), 0, 0}), 0u);
    EXPECT_EQ(callees(), std::vector<uint32_t>{sys::NAME_HASH});
    EXPECT_EQ(ui_layers_guard_count(LM_GUARD_NO_LAYER), 2u); // the core and the store
}

TEST_F(LayersObjects, CreationUnderAnEmptyCurrentObjectHasNoAnchor) {
    const uint32_t obj = call(0x3B7A0, {kMgr, 2, plant_name("ICON"), 0});
    ASSERT_NE(obj, 0u);
    EXPECT_EQ(w(obj + OBJ_ANCHOR), 0u);
    EXPECT_EQ(w(obj + OBJ_SLOT), 2u);
    EXPECT_EQ(w(layer(0) + LAYER_ATTACH_PASS), 1u);
    // The existing key is anchored again to the new current object.
    const uint32_t frame = create(0, "FRAME");
    psp_write32(obj + OBJ_TARGET, 0x55);
    EXPECT_EQ(call(0x3B7A0, {kMgr, 4, plant_name("icon"), 0}), obj);
    EXPECT_EQ(w(obj + OBJ_ANCHOR), frame);
    EXPECT_EQ(w(obj + OBJ_SLOT), 4u);
    EXPECT_EQ(w(obj + OBJ_TARGET), 0u);
}

TEST_F(LayersObjects, FocusMovesTheCurrentLayerAndKeepsTheOthers) {
    const uint32_t a = create(0, "FRAME"), b = create(2, "ICON");
    call(0x3BBF0, {kMgr, a});
    psp_cpu.gpr[PSP_V0] = 0x1234;
    kit::call(0x3BBF0, {kMgr, b});
    EXPECT_EQ(kit::reg(PSP_V0), 0x1234u);
    EXPECT_EQ(h(kMgr + MGR_CURRENT), 2u);
    EXPECT_EQ(w(layer(2) + LAYER_CURRENT), b);
    EXPECT_EQ(w(layer(0) + LAYER_CURRENT), a);
    // An object of a layer that is not there, or none: no change.
    const uint32_t stray = plant_block(40);
    psp_write16(stray + OBJ_LAYER, 3);
    call(0x3BBF0, {kMgr, stray});
    call(0x3BBF0, {kMgr, 0});
    EXPECT_EQ(h(kMgr + MGR_CURRENT), 2u);
    // The key path is searched in the current object.
    const uint32_t path = plant_block(8);
    EXPECT_EQ(call(0x3BC10, {kMgr, path}), 0x4321u);
    const Call c = calls_to(gfx_display::FIND_CHILD_BY_PATH)[0];
    EXPECT_EQ(c.args[0], layer(2) + 4);
    EXPECT_EQ(c.args[1], display_of(b));
    EXPECT_EQ(c.args[2], path);
    psp_write32(layer(2) + LAYER_CURRENT, 0);
    EXPECT_EQ(call(0x3BC10, {kMgr, path}), 0u);
}

TEST_F(LayersObjects, AdoptedDisplayObjectsAreFoundByName) {
    psp_write16(kMgr + MGR_ARENA, 6);
    const uint32_t d1 = display(0), d2 = display(1);
    psp_write32(d1 + gfx_display::display_object::ANIM_REC, plant_name("Badge"));
    psp_write32(d2 + gfx_display::display_object::ANIM_REC, plant_name("BADGE extra"));
    const uint32_t obj = call(0x3BC64, {kMgr, 0x10002, d1});
    ASSERT_NE(obj, 0u);
    EXPECT_EQ(w(obj + OBJ_KEY), kit::name_hash("BADGE"));
    EXPECT_EQ(w(obj + OBJ_INSTANCE), 0xD0D0D0D0u);
    EXPECT_EQ(w(obj + OBJ_DO), d1);
    EXPECT_EQ(h(obj + OBJ_LAYER), 2u);
    EXPECT_EQ(w(obj + OBJ_DETACHED), 1u);
    EXPECT_EQ(h(d1 + gfx_display::display_object::FLAGS), 0x2000u);
    EXPECT_EQ(g_live[obj], 6u);
    EXPECT_TRUE(g_arenas.empty());
    // The same name takes the object over, in the same layer only.
    EXPECT_EQ(call(0x3BC64, {kMgr, 2, d2}), obj);
    EXPECT_EQ(w(obj + OBJ_DO), d2);
    EXPECT_EQ(h(d2 + gfx_display::display_object::FLAGS), 0u);
    EXPECT_EQ(w(list(2) + 8), 1u);
    EXPECT_NE(call(0x3BC64, {kMgr, 1, d2}), obj);
    // Through a part entry, in the current layer.
    psp_write16(kMgr + MGR_CURRENT, 2);
    EXPECT_EQ(call(0x3BE18, {kMgr, entry(d1)}), obj);
    EXPECT_EQ(call(0x3BE18, {kMgr, entry(0)}), 0u);
    // No room: nothing, and the arena balanced.
    g_alloc_ok = [](uint32_t) { return false; };
    const uint32_t d3 = display(2);
    psp_write32(d3 + gfx_display::display_object::ANIM_REC, plant_name("OTHER"));
    EXPECT_EQ(call(0x3BC64, {kMgr, 0, d3}), 0u);
    EXPECT_TRUE(g_arenas.empty());
    EXPECT_EQ(w(list(0) + 8), 0u);
    EXPECT_EQ(ui_layers_guard_count(LM_GUARD_NO_ROOM), 1u);
}

TEST_F(LayersObjects, DeletionMendsTheListAndFreesTheRecord) {
    const uint32_t a = create(0, "FRAME"), b = create(0, "ICON"), c = create(0, "CURSOR");
    psp_write32(layer(0) + LAYER_CURRENT, b);
    g_log.clear();
    call(0x3C88C, {kMgr, b});
    EXPECT_EQ(callees(), (std::vector<uint32_t>{gfx_display::UNLINK_OBJECT, sys::HEAP_DELETE}));
    EXPECT_EQ(calls_to(gfx_display::UNLINK_OBJECT)[0].args[0], layer(0) + 4);
    EXPECT_EQ(w(a + OBJ_NEXT), c);
    EXPECT_EQ(w(list(0) + 4), c);
    EXPECT_EQ(w(list(0) + 8), 2u);
    EXPECT_EQ(g_live.count(b), 0u);
    EXPECT_EQ(w(layer(0) + LAYER_CURRENT), b); // refocusing is the caller's
    // A key the list does not hold, or a layer without a bundle: no change.
    const uint32_t stray = plant_block(40);
    psp_write32(stray + OBJ_KEY, 0x999);
    g_log.clear();
    call(0x3C88C, {kMgr, stray});
    EXPECT_TRUE(g_log.empty());
    psp_write32(layer(0), 0);
    call(0x3C88C, {kMgr, a});
    EXPECT_TRUE(g_log.empty());
    // The only object of a layer.
    loaded(0);
    const uint32_t only = create(1, "ICON");
    call(0x3C88C, {kMgr, only});
    EXPECT_EQ(w(list(1)), 0u);
    EXPECT_EQ(w(list(1) + 4), 0u);
    EXPECT_EQ(w(list(1) + 8), 0u);
    EXPECT_TRUE(g_lists[layer(1) + 4].empty());
}

} // namespace
