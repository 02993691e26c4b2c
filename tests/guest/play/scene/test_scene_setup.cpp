// The scene object's construction and destruction, the play set-up that
// builds the PlayContext and the thirteen sub-objects, and the teardown
// that releases them again.
#include "scene_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/controller/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/flow_a/exports.h"
#include "guest/play/judge/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/params/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

using namespace sk;

namespace {

// Guest functions are called by address here, and the tests judge them by the calls left in g_log,
// the blocks in g_blocks and the bytes left in guest memory. The first two tests run the scene's
// constructor and destructor alone. The PlaySetup tests run the set-up, which allocates the
// context and its slots and stores their addresses in globals, and then the teardown, which finds
// the blocks again through those globals. The log is cleared before the step under test, since the
// checks compare whole call lists.
class SceneObject : public SceneTest {};

TEST_F(SceneObject, ConstructionClearsTheBaseAndBuildsTheMembersInOrder) {
    // The 0xEE fill makes a write visible: the first 40 bytes must turn to zero, while bytes that
    // belong to the members must keep the fill.
    kit::fill(kScene, GS_SIZE, 0xEE);
    EXPECT_EQ(call(0x263F0, {kScene}), kScene);
    EXPECT_EQ(kit::bytes(kScene, 40), std::vector<uint8_t>(40, 0));
    EXPECT_EQ(psp_read32(kScene + shell::scene::VTABLE), 0xF6F18u);
    // Destruction expects these three in the opposite order, so a change to the order here has to
    // be mirrored there.
    EXPECT_EQ(order(),
              (std::vector<uint32_t>{play_controller::CTOR, play_flow_a::LINK_CTOR, play_params::EXIT_MENU_CTOR}));
    // Indexing from the end of the log picks the three member constructors. Each must receive the
    // scene address plus its own offset, because the members are embedded in the scene block
    // rather than allocated.
    EXPECT_EQ(g_log[g_log.size() - 3].args[0], kScene + GS_CONTROLLER);
    EXPECT_EQ(g_log[g_log.size() - 2].args[0], kScene + GS_LINK);
    EXPECT_EQ(g_log.back().args[0], kScene + GS_SOUND_EVENTS);
    EXPECT_EQ(psp_read32(kScene + 44 + 4), 0xEEEEEEEEu) << "the members' own bytes are theirs";
}

TEST_F(SceneObject, DestructionTakesTheMembersDownAndFreesOnlyWithBitZero) {
    // Bit 0 alone decides about the free: 0 and 2 give three calls, 1 and 3 add the heap delete as
    // a fourth. Bit 1 changes nothing that is checked.
    for (uint32_t flags : {0u, 1u, 2u, 3u}) {
        g_log.clear();
        // The block is registered again on each pass because the passes with bit 0 set hand it to
        // the heap delete.
        g_blocks[kScene] = {GS_SIZE, 0};
        // The previous pass left the base class table in this word, so the play table has to be
        // put back for the final check to mean anything.
        psp_write32(kScene + shell::scene::VTABLE, GS_VT_PLAY);
        call(0x26474, {kScene, flags});
        std::vector<uint32_t> expect = {play_params::EXIT_MENU_DELETE, play_flow_a::LINK_DELETE,
                                        play_controller::DELETE};
        if (flags & 1) expect.push_back(sys::HEAP_DELETE);
        EXPECT_EQ(order(), expect) << flags;
        EXPECT_EQ(g_log[0].args[0], kScene + GS_SOUND_EVENTS);
        EXPECT_EQ(g_log[1].args[0], kScene + GS_LINK);
        EXPECT_EQ(g_log[2].args[0], kScene + GS_CONTROLLER);
        // The members get flags 2, with bit 0 clear. They live inside the scene block, so freeing
        // them on their own would give the heap an address it never handed out.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(g_log[i].args[1], 2u);
        }
        if (flags & 1) {
            EXPECT_EQ(g_log[3].args[0], sys::globals::HEAP);
            EXPECT_EQ(g_log[3].args[1], kScene);
        }
        // The table word goes back to the base class for all four flag values, including those
        // that free the block afterwards.
        EXPECT_EQ(psp_read32(kScene + shell::scene::VTABLE), shell::scene::BASE_CLASS);
    }
    g_log.clear();
    // A null object with the free bit set must return at once, with neither a member destructor
    // nor a heap call.
    call(0x26474, {0, 3});
    EXPECT_TRUE(g_log.empty());
}

// ---- set-up and teardown ---------------------------------------------------------------

constexpr uint32_t kSizes[play_context::globals::PLAY_SUBOBJECT_COUNT] = {16, 268, 8,    216, 56, 320, 808,
                                                                          20, 332, 1540, 28,  20, 4};

// Seeds the state that set-up must reset with non-zero values, so that a reset that does not
// happen shows up as a failure.
class PlaySetup : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        kit::fill(kScene, GS_SIZE, 0);
        // Bit 0 is the one that changes: set-up takes 0xF3 to 0xF2 and teardown brings it back to
        // 0xF3. The other bits must survive both.
        psp_write32(sys::globals::PAD_FLAGS, 0xF3);
        psp_write8(files_manager::globals::FILE_MANAGER_MISSING_FLAG, 1);
        psp_write8(files_manager::globals::FILE_MANAGER_ALT_ERROR_FLAG, 1);
        psp_write32(kScene + shell::scene::STEP_STATE, 3);
        psp_write32(kScene + shell::scene::STEP_COUNTS, 9);
        // The controller's init clears the PlayContext head, as it does.
        g_effect[play_controller::INIT] = [](const Call&) { kit::fill(sc_context(), 200, 0); };
    }
    // The sub-mode has to be in the progress model before the call, as set-up reads it from there.
    // Clearing the log drops whatever the fixture itself caused.
    void set_up(uint8_t sub_mode = 0) {
        psp_write8(data_progress::globals::PROGRESS_MODEL + 0x6C, sub_mode);
        g_log.clear();
        call(0x26AD8, {kScene});
    }
    // Keeps the context address across a teardown, which zeroes the global that holds it.
    uint32_t allocs_context_ = 0;
};

TEST_F(PlaySetup, BuildsTheContextAndTheSubObjectsInThePlayArena) {
    set_up();
    const auto allocs = calls_to(sys::HEAP_ALLOC);
    // One allocation for the context and thirteen for the slots. The context comes first, so slot
    // k is allocation 1 + k; slot 5, for example, is allocation 6 with 320 bytes.
    ASSERT_EQ(allocs.size(), 14u);
    EXPECT_EQ(allocs[0].args[1], 0x728u);
    for (uint32_t k = 0; k < play_context::globals::PLAY_SUBOBJECT_COUNT; ++k) {
        EXPECT_EQ(allocs[1 + k].args[1], kSizes[k]) << k;
        EXPECT_EQ(allocs[1 + k].args[2], 0u);
        EXPECT_NE(sc_slot(k), 0u);
        EXPECT_EQ(g_blocks[sc_slot(k)].arena, 0x8001u) << k;
    }
    EXPECT_EQ(g_blocks[sc_context()].arena, 0x8001u);
    // Each arena entered during set-up must be left again, otherwise later allocations by other
    // code would land in the play arena.
    EXPECT_TRUE(g_arenas.empty());
    // The constructors run on their blocks, slot by slot; the inits after all of them.
    const std::vector<uint32_t> ctors = {play_context::TIMELINE_CTOR, play_draw::RENDERER_CTOR,
                                         play_aux::LINK_HANDLE_CTOR};
    const std::vector<uint32_t> inits = {SC_TIMING_INIT, play_draw::RENDERER_INIT, play_aux::THEME_INIT,
                                         play_controller::OVERLAY_INIT,
                                         play_aux::NUMBER_CONTEXT_INIT, play_aux::PICTURE_PAIR_INIT,
                                         play_aux::LINK_HANDLE_INIT};
    EXPECT_EQ(calls_to(play_context::TIMELINE_CTOR)[0].args[0], sc_slot(1));
    EXPECT_EQ(calls_to(play_draw::RENDERER_CTOR)[0].args[0], sc_slot(6));
    EXPECT_EQ(calls_to(play_aux::LINK_HANDLE_CTOR)[0].args[0], sc_slot(12));
    // The listed addresses are left out of the comparison, which keeps the heap traffic from
    // hiding the order of the other calls.
    const std::vector<uint32_t> got = order({sys::HEAP_ALLOC, sys::HEAP_ENTER_ARENA, sys::HEAP_LEAVE_ARENA, 0xBF9E0,
                                             0xDF1B0});
    // The whole list is compared, so an extra or repeated call fails as well as a missing one. The
    // constructors for slots 1, 6 and 12 come before the first init, which lets an init rely on
    // the other slots being built.
    const std::vector<uint32_t> expect = {
        shell::CLEAR_POWER_EVENT, data_progress::CLEAR_FLAG, audio_sound::SONG_FADE_OUT_STOP,
        data_progress::OPEN_NOTICE,
        play_context::TIMELINE_CTOR, play_draw::RENDERER_CTOR, play_aux::LINK_HANDLE_CTOR, play_lanes::INIT,
        play_judge::JUDGE_CONTEXT_INIT,
        SC_TIMING_INIT, play_draw::RENDERER_INIT, play_aux::THEME_INIT, play_controller::OVERLAY_INIT,
        play_aux::NUMBER_CONTEXT_INIT, play_aux::PICTURE_PAIR_INIT,
        play_aux::LINK_HANDLE_INIT, gfx_bundles::LAYER_TABLE_SETUP, play_controller::INIT, play_flow_a::LINK_INIT,
        play_controller::SETTINGS_STORE, play_lanes::INSTALL_KEY_LAYOUTS,
        data_tables::RECORD_SET_HAS_KEY, data_tables::RECORD_SET_HAS_KEY, data_tables::RECORD_SET_HAS_KEY,
        data_progress::LOCAL_ENTRY};
    EXPECT_EQ(got, expect);
    EXPECT_EQ(calls_to(play_lanes::INIT)[0].args[0], sc_slot(3));
    EXPECT_EQ(calls_to(play_aux::LINK_HANDLE_INIT)[0].args[0], sc_slot(12));
    EXPECT_EQ(calls_to(data_progress::CLEAR_FLAG)[0].args[1], 0x890u);
    EXPECT_EQ(calls_to(audio_sound::SONG_FADE_OUT_STOP)[0].args[0], (uint32_t)audio_sound::globals::SOUND_SYSTEM);
    EXPECT_EQ(calls_to(audio_sound::SONG_FADE_OUT_STOP)[0].args[1], 0u);
    EXPECT_EQ(calls_to(play_controller::INIT)[0].args[0], kScene + GS_CONTROLLER);
    EXPECT_EQ(calls_to(play_flow_a::LINK_INIT)[0].args[0], kScene + GS_LINK);
    // The pool's init ran on slot 0 (its 16 bytes cleared).
    EXPECT_EQ(kit::bytes(sc_slot(0), 16), std::vector<uint8_t>(16, 0));
    // Slot 2's four halfwords, slot 8's three records, slot 9 as allocated.
    EXPECT_EQ(kit::bytes(sc_slot(2), 8), std::vector<uint8_t>(8, 0));
    // Each record runs to 0x4C bytes, with its last checked word at +0x48. The first two touch, as
    // 0x44 + 0x4C = 0x90; the second ends at 0xDC and the third starts at 0xF8.
    for (uint32_t rec : {0x44u, 0x90u, 0xF8u}) {
        const uint32_t p = sc_slot(8) + rec;
        EXPECT_EQ(psp_read32(p), 0u);
        EXPECT_EQ(psp_read_f32(p + 0x18), 1.0f);
        EXPECT_EQ(psp_read_f32(p + 0x2C), 1.0f);
        EXPECT_EQ(psp_read_f32(p + 0x44), 0.0f);
        EXPECT_EQ(psp_read32(p + 0x48), 0xFFFFFFFFu);
    }
    // 0xA5 is what a fresh block holds. Byte 0 lies before the first record and byte 0xDC just
    // behind the second, so both show that the record set-up stays within its bounds.
    EXPECT_EQ(psp_read8(sc_slot(8)), 0xA5u);
    EXPECT_EQ(psp_read8(sc_slot(8) + 0xDC), 0xA5u);
    EXPECT_EQ(psp_read32(sc_slot(9) + 100), 0xA5A5A5A5u);
    EXPECT_EQ(psp_read32(play_context::globals::PLAY_CONTROLLER_PTR), kScene + GS_CONTROLLER);
    EXPECT_EQ(psp_read32(sys::globals::PAD_FLAGS), 0xF2u);
    EXPECT_EQ(psp_read8(files_manager::globals::FILE_MANAGER_MISSING_FLAG), 0u);
    EXPECT_EQ(psp_read8(files_manager::globals::FILE_MANAGER_ALT_ERROR_FLAG), 0u);
    EXPECT_EQ(psp_read32(kScene + shell::scene::STEP_STATE), 0u);
    EXPECT_EQ(psp_read32(kScene + shell::scene::STEP_COUNTS), 0u);
    // The scene keeps a pointer into the context block, so it is valid only as long as that block
    // is.
    EXPECT_EQ(psp_read32(kScene + GS_RECORD), sc_context() + play_context::play_context::STATE);
    EXPECT_TRUE(calls_to(play_params::EXIT_MENU_INIT).empty());
}

TEST_F(PlaySetup, TheSoundEventsAreInitialisedOnlyWithASubMode) {
    // With sub-mode 5 the init runs once on the embedded member, and the 5 also reaches the state
    // record. The previous test covers sub-mode 0, where the init is not called.
    set_up(5);
    ASSERT_EQ(calls_to(play_params::EXIT_MENU_INIT).size(), 1u);
    EXPECT_EQ(calls_to(play_params::EXIT_MENU_INIT)[0].args[0], kScene + GS_SOUND_EVENTS);
    EXPECT_EQ(psp_read8(sc_context() + play_context::play_context::STATE + play_context::play_state_record::SUB_STATE),
              5u);
}

TEST_F(PlaySetup, TeardownLeavesThePlayArenaEmptyInReverseOrder) {
    set_up();
    allocs_context_ = sc_context();
    ASSERT_EQ(live_blocks(SC_PLAY_ARENA), 14u);
    // The addresses are copied out first because teardown zeroes the table while it releases the
    // blocks.
    const uint32_t slots[play_context::globals::PLAY_SUBOBJECT_COUNT] = {
        sc_slot(0), sc_slot(1), sc_slot(2), sc_slot(3),  sc_slot(4),  sc_slot(5), sc_slot(6),
        sc_slot(7), sc_slot(8), sc_slot(9), sc_slot(10), sc_slot(11), sc_slot(12)};
    // The destructors free through the heap, as theirs do with flags 3.
    for (uint32_t d : {play_context::TIMELINE_DELETE, play_draw::RENDERER_DELETE, play_aux::LINK_HANDLE_DELETE})
        g_effect[d] = [](const Call& c) { g_blocks.erase(c.args[0]); };
    // Set-up has already cleared this flag, so it is raised again to show that teardown clears it
    // too.
    psp_write8(files_manager::globals::FILE_MANAGER_MISSING_FLAG, 1);
    g_log.clear();
    // The argument is 0, not the scene, so teardown has to find its blocks through the global
    // table and context pointer.
    call(0x26F6C, {0});
    EXPECT_EQ(live_blocks(SC_PLAY_ARENA), 0u);
    EXPECT_EQ(order({sys::HEAP_DELETE}),
              (std::vector<uint32_t>{gfx_bundles::LAYER_TABLE_RELEASE_ALL, play_aux::LINK_HANDLE_DELETE,
                                     play_draw::RENDERER_DELETE,
                                     play_context::TIMELINE_DELETE}));
    // Release order: slot 12 down to 0, the PlayContext last.
    std::vector<uint32_t> released;
    // Blocks leave by two routes: a heap delete carries the block in its second argument, a
    // destructor in its first, with flags 3 so that it also frees. Merging both gives one release
    // order of eleven heap deletes and three destructors.
    for (const Call& c : g_log) {
        if (c.addr == sys::HEAP_DELETE) released.push_back(c.args[1]);
        else if (c.addr == play_aux::LINK_HANDLE_DELETE || c.addr == play_draw::RENDERER_DELETE || c.addr == play_context::TIMELINE_DELETE) {
            EXPECT_EQ(c.args[1], 3u);
            released.push_back(c.args[0]);
        }
    }
    // Slots 5 and 0 are freed through the heap by this directory's own destructors.
    ASSERT_EQ(released.size(), 14u);
    EXPECT_EQ(released[13], allocs_context_);
    for (uint32_t k = 0; k < play_context::globals::PLAY_SUBOBJECT_COUNT; ++k) {
        // Entry k of the release order is slot 12 - k: slot 12 goes first, slot 0 thirteenth, and
        // the context after it.
        EXPECT_EQ(released[k], slots[12 - k]) << k;
        EXPECT_EQ(sc_slot(k), 0u);
    }
    EXPECT_EQ(sc_context(), 0u);
    EXPECT_EQ(psp_read32(sys::globals::PAD_FLAGS), 0xF3u);
    EXPECT_EQ(psp_read8(files_manager::globals::FILE_MANAGER_MISSING_FLAG), 0u);
    EXPECT_EQ(psp_read32(play_context::globals::PLAY_CONTROLLER_PTR), kScene + GS_CONTROLLER);
    // A second teardown finds nothing to release.
    g_log.clear();
    // The zeroed pointers are what prevents a double free here. The layer table release is not
    // tied to them and runs again.
    call(0x26F6C, {0});
    EXPECT_EQ(order(), (std::vector<uint32_t>{gfx_bundles::LAYER_TABLE_RELEASE_ALL}));
    EXPECT_EQ(psp_read32(sys::globals::PAD_FLAGS), 0xF3u);
}

TEST_F(PlaySetup, TeardownSkipsEmptySlots) {
    for (uint32_t k = 0; k < play_context::globals::PLAY_SUBOBJECT_COUNT; ++k)
        psp_write32(play_context::globals::PLAY_SUBOBJECT_TABLE + 4 * k, 0);
    // Slot 9 is the one filled entry, and the context pointer is null as well. Exactly one heap
    // delete may follow, so null entries are not passed to the heap.
    psp_write32(play_context::globals::PLAY_SUBOBJECT_TABLE + 4 * 9, 0x08A80000);
    psp_write32(play_context::globals::PLAY_CONTEXT_PTR, 0);
    g_blocks[0x08A80000] = {1540, SC_PLAY_ARENA};
    call(0x26F6C, {0});
    ASSERT_EQ(calls_to(sys::HEAP_DELETE).size(), 1u);
    EXPECT_EQ(calls_to(sys::HEAP_DELETE)[0].args[1], 0x08A80000u);
    EXPECT_EQ(sc_slot(9), 0u);
}

using PlaySetupDeathTest = PlaySetup;

TEST_F(PlaySetupDeathTest, AFailedPlayArenaAllocationStopsTheGame) {
    // The threadsafe style runs the statement in a freshly started child process, so the forced
    // failure does not carry over into the parent or the next pass.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int failing : {0, 6}) {
        EXPECT_DEATH(
            {
                g_fail_alloc = failing;
                set_up();
            },
            "") << failing;
    }
}

} // namespace
