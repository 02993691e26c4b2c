// The scene object's construction, destruction, start and leave, over a
// heap fake that counts its blocks.
#include "module_kit.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/inline/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/system/exports.h"

namespace {

using mk::kScene;
using mk::sw;

// Construction is checked in three ways: the field values left behind, the full ordered list of
// callees, and the arguments that bind the pool and the timeline to their places inside the scene.
TEST(ModuleSceneObject, ConstructorDefaults) {
    mk::setup();
    // With the block filled with 0x77 first, a zero read later was written by the constructor, and
    // a word it skips still reads 0x77777777.
    kit::fill(kScene, MOD_SCENE_SIZE, 0x77);
    EXPECT_EQ(rk::call(0x00027E20, {kScene}), kScene);
    EXPECT_EQ(sw(shell::scene::VTABLE), 0xF6F68u);
    for (uint32_t k = 0; k < 10; ++k) {
        EXPECT_EQ(sw(4 * k), 0u) << k;
    }
    EXPECT_EQ(sw(TP_COLOUR), 0xFFFFFFFFu);
    // Eighteen words, 420 to 488. Those at 444, 460 and 464 hold the float 1.0, compared as its
    // bit pattern, and the rest hold 0.
    for (uint32_t off = 420; off < 492; off += 4) {
        const bool one = off == 444 || off == 460 || off == 464;
        EXPECT_EQ(sw(off), one ? psp_f2u(1.0f) : 0u) << off;
    }
    EXPECT_EQ(psp_read32(kScene + 496), 0x77777777u); // the entries are the start's
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{mk::kMemsetNid, mk::kMemsetNid, inlined::STEP5_SET, play_scene::POOL_CTOR,
                                                    play_context::TIMELINE_CTOR}));
    const auto set = mk::calls(inlined::STEP5_SET)[0];
    EXPECT_EQ((std::vector<uint32_t>{set.args[0], set.args[1], set.args[2]}), (std::vector<uint32_t>{kScene, 0, 0}));
    EXPECT_EQ(mk::calls(play_scene::POOL_CTOR)[0].args[0], kScene + MS_POOL);
    EXPECT_EQ(mk::calls(play_context::TIMELINE_CTOR)[0].args[0], kScene + MS_CHART);
}

// Bit 0 of the flags decides the free: 3 tears down the members and frees the scene once, 2 tears
// them down and frees nothing. A null scene returns before any call, even with bit 0 set.
TEST(ModuleSceneObject, DestructorFlags) {
    struct Case { uint32_t scene, flags; size_t frees; };
    for (const Case& c : {Case{kScene, 3, 1}, Case{kScene, 2, 0}, Case{0, 3, 0}}) {
        mk::setup();
        rk::call(0x00027EF8, {c.scene, c.flags});
        EXPECT_EQ(mk::count(sys::HEAP_DELETE), c.frees) << c.flags;
        if (c.scene == 0) {
            EXPECT_TRUE(rk::g_log.empty());
            continue;
        }
        EXPECT_EQ(sw(shell::scene::VTABLE), 0xF7540u);
        // The timeline and the pool lie inside the scene's own block, so they get 2, the value
        // without the free bit.
        EXPECT_EQ(mk::calls(play_context::TIMELINE_DELETE)[0].args[1], 2u);
        EXPECT_EQ(mk::calls(play_scene::POOL_DELETE)[0].args[1], 2u);
        if (c.frees) {
            EXPECT_EQ(mk::calls(sys::HEAP_DELETE)[0].args[1], kScene);
        }
    }
}

// Gives the start distinct inputs, so a swapped source shows in the request record: 42 becomes the
// song, 3 and 9 the first and last bar, and 1111, 2222 and 3333 the start, end and lead-in.
void plant_save() {
    kit::plant32(data_progress::globals::MODE3_KEY, {42});
    kit::plant16(data_progress::globals::MODE3_LEVEL, {0xFFFF});
    kit::plant32(data_progress::globals::MODE3_RESET, {1});
    kit::plant16(data_progress::globals::MODE3_CLEAR_A, {3, 9});
    kit::plant32(data_progress::globals::SCRIPT_VAR_215, {1111, 2222, 3333});
    // The 0x66 filler makes the later checks for 0 and 1 in the record prove a write.
    kit::fill(data_progress::globals::PLAY_REQUEST, 80, 0x66);
    kit::plant8(files_manager::globals::FILE_MANAGER_MISSING_FLAG, {1, 1});
}

TEST(ModuleSceneObject, StartClearsBindsAndSizesThePool) {
    mk::setup();
    kit::fill(kScene, MOD_SCENE_SIZE, 0x77);
    // The setup leaves a context in this pointer. Zeroing it means the one found after the call
    // came from the heap.
    kit::plant32(PLAY_CONTEXT_PTR, {0});
    plant_save();
    rk::call(0x00028044, {kScene});
    const uint32_t ctx = mk::w(PLAY_CONTEXT_PTR);
    EXPECT_EQ(ctx, mk::kHeapBlocks);
    EXPECT_EQ(mk::calls(sys::HEAP_ALLOC)[0].args[1], 1832u);
    EXPECT_EQ(mk::calls(sys::HEAP_ENTER_ARENA)[0].args[1], 0x8001u);
    for (uint32_t k = 0; k < 12; ++k) {
        EXPECT_EQ(sw(44 + 4 * k), 0u) << k;
    }
    for (uint32_t off = 496; off < 6496; off += 4) {
        ASSERT_EQ(sw(off), 0u) << off;
    }
    EXPECT_EQ(psp_read16(kScene + MS_ENTRY_COUNT), 0u);
    // The bound and label fields, and the handles the update's states make
    // (emptied so a release after an early error frees nothing stale).
    for (uint32_t off : {116u, 120u, 124u, 6508u, 92u, 96u, 100u, 104u, 6500u, 6512u}) {
        EXPECT_EQ(sw(off), 0u) << off;
    }
    EXPECT_EQ(psp_read8(kScene + MS_SCROLL), 0u);
    EXPECT_EQ(psp_read8(kScene + MS_SCROLL_STEP), 0u);
    EXPECT_EQ(psp_read8(kScene + MS_SELECTOR), 0u);
    EXPECT_EQ(sw(MS_REQUEST), data_progress::globals::PLAY_REQUEST);
    // This points into the 1832-byte context block, so it is valid only as long as that block is
    // allocated.
    EXPECT_EQ(sw(MS_STATE_RECORD), ctx + 736);
    EXPECT_EQ(mk::w(ctx + 1616), 1u);
    const uint32_t rq = data_progress::globals::PLAY_REQUEST;
    EXPECT_EQ(mk::w(rq + RQ_VARIANT), 0xFFFFFFFFu);
    EXPECT_EQ(mk::w(rq + RQ_SONG), 42u);
    EXPECT_EQ(psp_read16(rq + 32), 1u);
    EXPECT_EQ(kit::bytes(rq + 34, 3), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(mk::w(rq + RQ_WHOLE), 1u);
    EXPECT_EQ(mk::w(rq + RQ_START), 1111u);
    EXPECT_EQ(mk::w(rq + RQ_END), 2222u);
    EXPECT_EQ(psp_read16(rq + RQ_FIRST), 3u);
    EXPECT_EQ(psp_read16(rq + RQ_LAST), 9u);
    EXPECT_EQ(mk::w(rq + RQ_FLAG), 1u);
    EXPECT_EQ(mk::w(rq + RQ_LEAD_IN), 3333u);
    EXPECT_EQ(kit::bytes(files_manager::globals::FILE_MANAGER_MISSING_FLAG, 2), (std::vector<uint8_t>{0, 0}));
    // The order counts: the allocation falls between entering and leaving the arena, so the arena
    // choice covers the context alone, and the pool is cleared before its counts are set.
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{mk::kMemsetNid, sys::HEAP_ENTER_ARENA, sys::HEAP_ALLOC, sys::HEAP_LEAVE_ARENA,
                                     play_context::CLEAR_HEAD,
                                     play_context::CLEAR_FLAG_BIT0, play_scene::POOL_CLEAR,
                                     play_scene::POOL_SET_ELEMENT_COUNT, play_scene::POOL_SET_GROUP_COUNT,
                                     inlined::STEP5_RESET}));
    EXPECT_EQ(mk::calls(play_scene::POOL_SET_ELEMENT_COUNT)[0].args[1], 300u);
    EXPECT_EQ(mk::calls(play_scene::POOL_SET_GROUP_COUNT)[0].args[1], 64u);
}

// The start writes the step state (state[0] and every deeper level back to
// 0 by the setter), the display-object words, the handles of the update's
// states, the bound and label fields, the bind's two pointers, the preview
// entries and their count, the scroll bytes and +6508, and no other byte of
// the scene.
TEST(ModuleSceneObject, StartWritesOnlyItsFields) {
    mk::setup();
    kit::plant32(PLAY_CONTEXT_PTR, {0});
    plant_save();
    // The snapshot has to follow all the planting and come directly before the call, or the test's
    // own writes would count as the start's.
    const kit::Untouched u(kScene, MOD_SCENE_SIZE);
    rk::call(0x00028044, {kScene});
    for (uint32_t k = 0; k < 10; ++k) {
        EXPECT_EQ(sw(4 * k), 0u) << k;
    }
    // Each pair is an offset and a byte length: {44, 48} covers 44 to 91. The constructor's values
    // at 420 to 491 fall in no pair, so a start that resets them fails here.
    EXPECT_TRUE(u.only({{0, 40}, {44, 48}, {92, 16}, {108, 1}, {116, 12}, {412, 8}, {496, 6000}, {6496, 2},
                        {6500, 4}, {6504, 2}, {6508, 8}}));
}

// The guard: no context is written through and nothing is counted as built;
// the nearest edge, a context at the very block the heap gives, is the case above.
TEST(ModuleSceneObject, StartWithoutAContext) {
    mk::setup();
    // A stale non-zero pointer shows that a failed allocation still overwrites it with 0.
    kit::plant32(PLAY_CONTEXT_PTR, {0x1234});
    plant_save();
    mk::g_alloc_ok = [](uint32_t) { return false; };
    rk::call(0x00028044, {kScene});
    EXPECT_EQ(mk::w(PLAY_CONTEXT_PTR), 0u);
    // The record pointer must be a plain 0; adding the offset to a null context would give 736.
    EXPECT_EQ(sw(MS_STATE_RECORD), 0u);
    EXPECT_EQ(mk::count(play_context::CLEAR_HEAD), 0u);
    EXPECT_EQ(mk::count(play_context::CLEAR_FLAG_BIT0), 0u);
    // With a null context, the write to context + 1616 would land at address 1616.
    EXPECT_EQ(mk::w(1616), 0u);
    EXPECT_EQ(mk::w(data_progress::globals::PLAY_REQUEST + RQ_SONG), 42u);
    EXPECT_EQ(module_scene_guard_count(MOD_GUARD_NO_CONTEXT), 1u);
}

// The zeroed context pointer is what stops a second leave from deleting the block again. The layer
// release and the flag clearing do not depend on it and run on both calls.
TEST(ModuleSceneObject, LeaveReleasesLayersAndContextOnce) {
    mk::setup();
    kit::plant8(files_manager::globals::FILE_MANAGER_MISSING_FLAG, {1, 1});
    rk::call(0x0002814C, {kScene});
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{gfx_bundles::LAYER_TABLE_RELEASE_ALL, sys::HEAP_DELETE}));
    EXPECT_EQ(mk::calls(gfx_bundles::LAYER_TABLE_RELEASE_ALL)[0].args[0], gfx_bundles::globals::LAYER_TABLE);
    EXPECT_EQ(mk::calls(sys::HEAP_DELETE)[0].args[1], mk::kContext);
    EXPECT_EQ(mk::w(PLAY_CONTEXT_PTR), 0u);
    EXPECT_EQ(kit::bytes(files_manager::globals::FILE_MANAGER_MISSING_FLAG, 2), (std::vector<uint8_t>{0, 0}));
    // Without emptying the log, the second list of callees would still hold the first leave's
    // delete.
    rk::g_log.clear();
    kit::plant8(files_manager::globals::FILE_MANAGER_MISSING_FLAG, {1, 1});
    rk::call(0x0002814C, {kScene});
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{gfx_bundles::LAYER_TABLE_RELEASE_ALL}));
    EXPECT_EQ(kit::bytes(files_manager::globals::FILE_MANAGER_MISSING_FLAG, 2), (std::vector<uint8_t>{0, 0}));
}

} // namespace
