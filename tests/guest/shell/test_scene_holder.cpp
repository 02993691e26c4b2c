// The scene holder: construction, requests, the switch at the pre-update
// step with fake scene classes whose virtual tables live in guest memory
// (leave, release, destroy, factory, take over, start), the waits for
// scripts and fades, the arena layout per scene id (against recording fakes
// and against the real game heap), update and draw forwarding, the
// destructor, the level guard, and which further entries resume.
#include "guest/register.h"
#include "guest/shell/shell.h"
#include "guest/system/system.h"
#include "guest_kit.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"
#include "guest/scenes/exports.h"
#include "guest/script/exports.h"
#include "guest/system/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The holder is addressed by its fixed guest address throughout. The tests treat it as 60 bytes of
// raw memory, reached with the HOLDER_ offsets, and no host object stands behind it.
constexpr uint32_t H = SCENE_HOLDER;
// Guest entry addresses, which the tests hand to kit::call. The resume tests further down use
// addresses that lie between these, for example 0x1DA18 inside the switch that starts at 0x1D9A0.
constexpr uint32_t kCtorFn = 0x1D3A0, kRequest = 0x1D448, kDtor = 0x1D4AC, kArenaStep = 0x1D4FC;
constexpr uint32_t kInit = 0x1D638, kSwitch = 0x1D9A0, kPreUpdate = 0x1DB54, kUpdate = 0x1DBC0, kDraw = 0x1DBF8;

// One 32-bit code address per scene id, for ids 0 to 10. SetUp overwrites each entry, so the
// factory's choice of case does not depend on what the memory held before.
constexpr uint32_t kCaseTable = 0xE6CF8;
constexpr uint32_t kMemsetNid = 0xA089ECA4;

// Two fake scene classes: tables in module data, each slot a recording fake.
constexpr uint32_t kTableA = 0x00F10000, kTableB = 0x00F10100;
// The two bases lie 0x100 apart and the largest slot offset is 72, so no two fakes share an
// address. An address in the call log therefore names both the class and the slot: 0x00F20018 is
// LEAVE of class A, 0x00F20118 is LEAVE of class B.
constexpr uint32_t kFnA = 0x00F20000, kFnB = 0x00F20100; // + slot offset
constexpr uint32_t kOldScene = 0x08A00000, kNewScene = 0x08A10000;
// Byte offsets into a virtual table. Each slot takes 8 bytes: a word whose low half is the this
// adjustment, then the function address at +4.
enum : uint32_t { DESTROY = 8, START = 16, LEAVE = 24, UPDATE = 32, DRAW = 40, TAKE = 64, RELEASE = 72 };
const uint32_t k_slots[] = {DESTROY, START, LEAVE, UPDATE, DRAW, TAKE, RELEASE};
// This adjustment per slot: the calls must add it to the object.
int16_t adjust(uint32_t slot) { return slot == DESTROY ? 8 : slot == UPDATE ? -4 : slot == TAKE ? 12 : 0; }

// Address of class A's fake for a slot. The expected logs use a_ for the outgoing scene and b_ for
// the one just built.
uint32_t a_(uint32_t slot) { return kFnA + slot; }
uint32_t b_(uint32_t slot) { return kFnB + slot; }

// Fixture for the whole file. SetUp registers the shell functions and puts recording fakes around
// them, a test plants a holder with holder_with, and pre_update runs one frame. The results are
// then read from guest memory, from the global call log for order, and from each fake for its
// arguments.
class SceneHolder : public ::testing::Test {
protected:
    // Fakes by guest address, filled only by the fixture's own fake(). Those made directly with
    // kit::fake or kit::fake_nid, such as memset, show up in the call log but cannot be looked up
    // here.
    std::map<uint32_t, kit::Fake*> f_;
    // Answer of the faked script query. The fake reads it anew at each call, so a test can end the
    // scripts between two frames by setting it to 0.
    uint32_t scripts_running_ = 0;
    // Handover word as the scene constructor saw it. 0xFFFFFFFF means that the constructor has not
    // run since the last reset.
    uint32_t handover_at_ctor_ = 0xFFFFFFFF;

    kit::Fake& fake(uint32_t address, uint32_t result = 0, std::function<void()> action = {}) {
        kit::Fake& f = kit::fake(address, result, std::move(action));
        f_[address] = &f;
        return f;
    }
    // Uses at(), so asking for an address that was not registered through fake() throws instead of
    // quietly adding a null entry.
    kit::Fake& calls(uint32_t address) { return *f_.at(address); }

    // ASSERT_EQ returns from this helper alone. After a failed registration the caller carries on,
    // with the test already marked as failed.
    void register_shell() {
        const GuestTable t = guest_shell_table();
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    }

    void SetUp() override {
        kit::setup();
        kit::retire_fakes();
        register_shell();
        // The two-level setter as the inline helpers do it.
        fake(inlined::STEP2_SET, 0, [] {
            const uint32_t* r = psp_cpu.gpr;
            const uint32_t rec = r[PSP_A0], level = r[PSP_A1];
            // A record is four words: one value per level at +0 and +4, and a second word per
            // level at +8 and +12. Setting level 0 writes all 16 bytes, since it also clears level
            // 1, which is why the tests expect a changed range of 16. Setting level 1 writes only
            // +4 and +12.
            psp_write32(rec + 4 * level, r[PSP_A2]);
            psp_write32(rec + 8 + 4 * level, 0);
            if (level == 0) psp_write32(rec + 4, 0), psp_write32(rec + 12, 0);
        });
        kit::fake_nid(kMemsetNid, 0, [] {
            uint32_t* r = psp_cpu.gpr;
            for (uint32_t i = 0; i < r[PSP_A2]; ++i) psp_write8(r[PSP_A0] + i, r[PSP_A1]);
            r[PSP_V0] = r[PSP_A0];
        });
        fake(script::ANY_SCRIPT_RUNNING, 0, [this] { psp_cpu.gpr[PSP_V0] = scripts_running_; });
        fake(script::STOP_ALL_SCRIPTS);
        fake(files_manager::WALK_REQUESTS);
        for (uint32_t a : {sys::HEAP_LEAVE_ARENA, sys::HEAP_DELETE_SUB_ARENAS, sys::HEAP_CREATE_SUB_ARENA,
                           sys::HEAP_ENTER_ARENA, sys::HEAP_DELETE}) fake(a);
        // Every id of the module's table builds class B through one case.
        for (uint32_t id = 0; id < 11; ++id) kit::plant32(kCaseTable + 4 * id, {0x1D6B4});
        // The same address comes back whatever size is asked for. A test changes the result to 0
        // to play a failed allocation.
        fake(sys::HEAP_ALLOC, kNewScene);
        // Stands in for the scene's constructor. It has to set the virtual table, because the
        // switch calls TAKE and START through the new object right afterwards. It also samples the
        // handover at that moment, which cannot be seen once the switch has finished.
        fake(scenes::STARTUP_CONSTRUCT, 0, [this] {
            psp_write32(psp_cpu.gpr[PSP_A0] + SCENE_VTABLE, kTableB);
            handover_at_ctor_ = psp_read32(H + HOLDER_HANDOVER);
        });
        // The cast to uint16_t leaves the upper half of the first word at zero, so UPDATE's -4 is
        // stored as 0x0000FFFC. The calling code must sign-extend the low half to get -4 back.
        for (uint32_t slot : k_slots) {
            kit::plant32(kTableA + slot, {(uint16_t)adjust(slot), a_(slot)});
            kit::plant32(kTableB + slot, {(uint16_t)adjust(slot), b_(slot)});
            fake(a_(slot));
            // TAKE returns 0x66, which differs from every handover the tests plant. Finding 0x66
            // in the holder afterwards shows that the returned value was stored and the old one
            // was not just kept.
            fake(b_(slot), slot == TAKE ? 0x66 : 0);
        }
        kit::plant32(kOldScene + SCENE_VTABLE, {kTableA});
    }

    // A holder as construction leaves it, with `id` in place and its
    // arenas, scene and handover as given.
    void holder_with(uint32_t id, uint32_t layout, uint32_t scene, uint32_t handover) {
        // The fill comes first because it also zeroes the fields not set below: the level, the
        // script wait and the current and previous ids. Current and requested are then planted
        // alike, so no change is pending until a test makes a request.
        kit::fill(H, 60, 0);
        kit::plant32(H + HOLDER_CURRENT, {id});
        kit::plant32(H + HOLDER_REQUESTED, {id});
        kit::plant32(H + HOLDER_SCENE, {scene});
        kit::plant32(H + HOLDER_ARENA_LAYOUT, {layout});
        kit::plant32(H + HOLDER_HANDOVER, {handover});
    }

    // One frame's pre-update; the caller's registers must come back.
    void pre_update() {
        const kit::Preserved before = kit::preserved();
        kit::call(kPreUpdate, {H});
        EXPECT_TRUE(kit::preserved() == before);
    }
};

TEST_F(SceneHolder, ConstructionClearsTheHolderAndSetsBothRecords) {
    const kit::Untouched holder(H, 60);
    kit::call_log().clear();
    const kit::Preserved before = kit::preserved();
    EXPECT_EQ(kit::call(kCtorFn, {H}), H);
    EXPECT_TRUE(kit::preserved() == before);
    EXPECT_EQ(kit::bytes(H, 60), std::vector<uint8_t>(60, 0));
    EXPECT_TRUE(holder.only({{0, 60}}));
    // The log keeps calls in order, so this also proves that the memory is cleared before the two
    // records are set. The second setter call goes to H + 16, the record after the first, with
    // level 0 and value 0.
    EXPECT_EQ(kit::call_log(),
              (std::vector<uint32_t>{kMemsetNid, kMemsetNid, kMemsetNid, kMemsetNid, inlined::STEP2_SET, inlined::STEP2_SET}));
    const auto& set = calls(inlined::STEP2_SET).calls;
    EXPECT_EQ(set[0].args[0], H);
    EXPECT_EQ(set[1].args[0], H + 16);
    EXPECT_EQ(set[1].args[1], 0u);
    EXPECT_EQ(set[1].args[2], 0u);
}

TEST_F(SceneHolder, RequestsTakeEffectAtTheNextPreUpdateOnly) {
    holder_with(4, 1, kOldScene, 0);
    // The planted 17, 0 and 9 all differ from the 0, 1 and 0 expected after the request, so a
    // write that is left out shows up.
    kit::plant32(H + HOLDER_SCRIPT_WAIT, {17});
    kit::plant32(data_progress::globals::SCRIPT_VAR_188, {0, 9});
    // The id in place: no switch, yet the wait restarts and both script
    // globals are written; of the holder only the requested record and the wait.
    {
        const kit::Untouched holder(H, 60, {{0, 60}});
        kit::call(kRequest, {H, 4});
        EXPECT_TRUE(holder.only({{HOLDER_REQUESTED, 16}, {HOLDER_SCRIPT_WAIT, 4}}));
    }
    EXPECT_EQ(psp_read32(H + HOLDER_SCRIPT_WAIT), 0u);
    EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_188), 1u);
    EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_189), 0u);
    // The request itself calls the record setter, so the log is emptied before the frame. With
    // equal ids the frame must make no call at all, not even the query for running scripts.
    kit::call_log().clear();
    pre_update();
    EXPECT_TRUE(kit::call_log().empty());
    // Two requests before one pre-update: only the later id is built.
    kit::call(kRequest, {H, 6});
    kit::call(kRequest, {H, 8});
    EXPECT_EQ(psp_read32(H + HOLDER_REQUESTED), 8u);
    EXPECT_EQ(psp_read32(H + HOLDER_CURRENT), 4u);
    pre_update();
    EXPECT_EQ(psp_read32(H + HOLDER_CURRENT), 8u);
    EXPECT_EQ(psp_read32(H + HOLDER_CURRENT_ID), 8u);
    // HOLDER_CURRENT held 4 before the switch, yet the previous id is 0. holder_with leaves
    // HOLDER_CURRENT_ID at 0, so the 4 in the record must not turn up here.
    EXPECT_EQ(psp_read32(H + HOLDER_PREVIOUS_ID), 0u);
    // One allocation in total: id 6 was overwritten by 8 before any frame ran, so it never reached
    // the factory.
    EXPECT_EQ(calls(sys::HEAP_ALLOC).calls.size(), 1u);
    kit::call_log().clear();
    pre_update();
    EXPECT_TRUE(kit::call_log().empty());
}

TEST_F(SceneHolder, SwitchRunsLeaveReleaseDestroyFactoryTakeOverAndStartInOrder) {
    // One switch per row: the holder's state before, the id asked for and the allocator's answer,
    // then the exact call order and the holder's state after. A layout of 0 means no arenas yet, 1
    // the large pair and 2 the single small arena.
    struct Row {
        const char* name;
        uint32_t old_scene, layout, handover, id, alloc;
        std::vector<uint32_t> log;
        uint32_t handover_after, layout_after, scene_after;
    };
    const std::vector<uint32_t> to_small = {sys::HEAP_LEAVE_ARENA, sys::HEAP_DELETE_SUB_ARENAS,
                                            sys::HEAP_CREATE_SUB_ARENA, sys::HEAP_ENTER_ARENA};
    // The second large arena is created after the first has been entered. That order leaves the
    // first one, where the scene goes, as the current arena.
    const std::vector<uint32_t> to_large = {sys::HEAP_LEAVE_ARENA, sys::HEAP_DELETE_SUB_ARENAS,
                                            sys::HEAP_CREATE_SUB_ARENA, sys::HEAP_ENTER_ARENA,
                                            sys::HEAP_CREATE_SUB_ARENA};
    auto cat = [](std::initializer_list<std::vector<uint32_t>> runs) {
        std::vector<uint32_t> v;
        for (const auto& p : runs) v.insert(v.end(), p.begin(), p.end());
        return v;
    };
    const uint32_t Q = script::ANY_SCRIPT_RUNNING, W = files_manager::WALK_REQUESTS;
    // The arena calls always fall between the old scene's destruction and the allocation: the old
    // object must be gone before its arena is deleted, and the new one must come from the new
    // arena. RELEASE runs only on the way to id 2 with a nonzero handover, and TAKE only for ids
    // 3, 5 and 7. Ids 19 and -1 have no factory case, so they still get their arenas but allocate
    // nothing and end with scene 0.
    const std::vector<Row> rows = {
        {"to 2 with a handover", kOldScene, 1, 0x77, 2, kNewScene,
         cat({{Q, a_(LEAVE), a_(RELEASE), a_(DESTROY), W}, to_small,
              {sys::HEAP_ALLOC, scenes::STARTUP_CONSTRUCT, b_(START), inlined::STEP2_SET}}), 0, 2,
         kNewScene},
        {"to 2 without a handover", kOldScene, 1, 0, 2, kNewScene,
         cat({{Q, a_(LEAVE), a_(DESTROY), W}, to_small,
              {sys::HEAP_ALLOC, scenes::STARTUP_CONSTRUCT, b_(START), inlined::STEP2_SET}}), 0, 2, kNewScene},
        {"to 3 takes the handover", kOldScene, 1, 0x55, 3, kNewScene,
         {Q, a_(LEAVE), a_(DESTROY), W, sys::HEAP_ALLOC, scenes::STARTUP_CONSTRUCT, b_(TAKE), b_(START),
          inlined::STEP2_SET}, 0x66, 1, kNewScene},
        {"to 5 takes the handover", kOldScene, 1, 0x55, 5, kNewScene,
         {Q, a_(LEAVE), a_(DESTROY), W, sys::HEAP_ALLOC, scenes::STARTUP_CONSTRUCT, b_(TAKE), b_(START),
          inlined::STEP2_SET}, 0x66, 1, kNewScene},
        {"to 7 takes the handover", kOldScene, 1, 0x55, 7, kNewScene,
         {Q, a_(LEAVE), a_(DESTROY), W, sys::HEAP_ALLOC, scenes::STARTUP_CONSTRUCT, b_(TAKE), b_(START),
          inlined::STEP2_SET}, 0x66, 1, kNewScene},
        {"to 4 leaves the handover", kOldScene, 1, 0x55, 4, kNewScene,
         {Q, a_(LEAVE), a_(DESTROY), W, sys::HEAP_ALLOC, scenes::STARTUP_CONSTRUCT, b_(START),
          inlined::STEP2_SET}, 0x55, 1, kNewScene},
        {"to 6 leaves the handover", kOldScene, 1, 0x55, 6, kNewScene,
         {Q, a_(LEAVE), a_(DESTROY), W, sys::HEAP_ALLOC, scenes::STARTUP_CONSTRUCT, b_(START),
          inlined::STEP2_SET}, 0x55, 1, kNewScene},
        {"to 8 leaves the handover", kOldScene, 1, 0x55, 8, kNewScene,
         {Q, a_(LEAVE), a_(DESTROY), W, sys::HEAP_ALLOC, scenes::STARTUP_CONSTRUCT, b_(START),
          inlined::STEP2_SET}, 0x55, 1, kNewScene},
        {"first switch", 0, 0, 0, 1, kNewScene,
         {Q, W, sys::HEAP_CREATE_SUB_ARENA, sys::HEAP_ENTER_ARENA, sys::HEAP_CREATE_SUB_ARENA, sys::HEAP_ALLOC,
          scenes::STARTUP_CONSTRUCT, b_(START), inlined::STEP2_SET}, 0, 1, kNewScene},
        {"to 3 whose creation fails", kOldScene, 1, 0x55, 3, 0,
         {Q, a_(LEAVE), a_(DESTROY), W, sys::HEAP_ALLOC, inlined::STEP2_SET}, 0x55, 1, 0},
        {"to 19: small arena, no case", kOldScene, 1, 0, 19, kNewScene,
         cat({{Q, a_(LEAVE), a_(DESTROY), W}, to_small, {inlined::STEP2_SET}}), 0, 2, 0},
        {"to -1: large arenas, no case", kOldScene, 2, 0, 0xFFFFFFFF, kNewScene,
         cat({{Q, a_(LEAVE), a_(DESTROY), W}, to_large, {inlined::STEP2_SET}}), 0, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        holder_with(9, row.layout, row.old_scene, row.handover);
        // With 0 here, neither the constructor nor TAKE nor START may run, and the handover stays
        // at 0x55. The current id still moves to the requested one, so a failed creation leaves
        // the holder with the new id and no scene.
        calls(sys::HEAP_ALLOC).result = row.alloc;
        // All rows share one SetUp, and the checks below read the first recorded call with at(0).
        // Without this clearing they would look at an earlier row's call.
        for (auto& [address, f] : f_) f->calls.clear();
        handover_at_ctor_ = 0xFFFFFFFF;
        kit::call(kRequest, {H, row.id});
        kit::call_log().clear();
        // Taken after the request, so that the request's own writes to the requested record and
        // the wait do not count as changes made by the frame.
        const kit::Untouched holder(H, 60, {{0, 60}});
        pre_update();
        // The requested record, the level and the script wait stay as they were.
        EXPECT_TRUE(holder.only({{HOLDER_CURRENT, 16}, {HOLDER_SCENE, 4}, {HOLDER_CURRENT_ID, 8},
                                 {HOLDER_ARENA_LAYOUT, 8}}));
        EXPECT_EQ(kit::call_log(), row.log);
        EXPECT_EQ(psp_read32(H + HOLDER_CURRENT), row.id);
        EXPECT_EQ(psp_read32(H + HOLDER_SCENE), row.scene_after);
        EXPECT_EQ(psp_read32(H + HOLDER_HANDOVER), row.handover_after);
        EXPECT_EQ(psp_read32(H + HOLDER_ARENA_LAYOUT), row.layout_after);
        EXPECT_EQ(psp_read32(H + HOLDER_CURRENT_ID), row.id);
        EXPECT_EQ(psp_read32(H + HOLDER_PREVIOUS_ID), 0u);
        if (row.old_scene) {
            EXPECT_EQ(calls(a_(LEAVE)).calls.at(0).args[0], kOldScene);
            // DESTROY carries an adjustment of 8, so the call must receive 0x08A00008 and not the
            // scene's own address 0x08A00000.
            const kit::FakeCall& d = calls(a_(DESTROY)).calls.at(0);
            EXPECT_EQ(d.args[0], kOldScene + 8);
            EXPECT_EQ(d.args[1], 3u);
        }
        // Release was called because the handover was nonzero, 0x77 in that row. The constructor
        // must already see 0, so the word is cleared before the next scene is built, not at the
        // end of the switch.
        if (!calls(a_(RELEASE)).calls.empty()) {
            EXPECT_EQ(handover_at_ctor_, 0u);
        }
        // The call gets the adjusted object, 0x08A10000 + 12 = 0x08A1000C, and the old handover
        // 0x55 as its argument. Its result then replaces that value in the holder.
        if (!calls(b_(TAKE)).calls.empty()) {
            EXPECT_EQ(calls(b_(TAKE)).calls[0].args[0], kNewScene + 12);
            EXPECT_EQ(calls(b_(TAKE)).calls[0].args[1], row.handover);
        }
        if (!calls(b_(START)).calls.empty()) {
            EXPECT_EQ(calls(b_(START)).calls[0].args[0], kNewScene);
        }
        EXPECT_EQ(calls(files_manager::WALK_REQUESTS).calls.at(0).args[0], 0x128518u);
    }
}

TEST_F(SceneHolder, ChangeWaitsForScriptsThenStopsThemAndWaitsForTheFade) {
    holder_with(1, 1, kOldScene, 0);
    kit::call(kRequest, {H, 4});
    scripts_running_ = 1;
    // The request set the wait to 0, and each frame with running scripts adds one, so frame n
    // leaves n. ASSERT ends the test at the first wrong count instead of reporting up to 300
    // failures.
    for (uint32_t frame = 1; frame <= 300; ++frame) {
        pre_update();
        ASSERT_EQ(psp_read32(H + HOLDER_SCRIPT_WAIT), frame);
    }
    EXPECT_TRUE(calls(script::STOP_ALL_SCRIPTS).calls.empty());
    pre_update(); // frame 301: stop them all, the wait stays
    ASSERT_EQ(calls(script::STOP_ALL_SCRIPTS).calls.size(), 1u);
    EXPECT_EQ(calls(script::STOP_ALL_SCRIPTS).calls[0].args[0], 0x1328CCu);
    EXPECT_EQ(psp_read32(H + HOLDER_SCRIPT_WAIT), 300u);
    pre_update(); // scripts still run: stopped again
    EXPECT_EQ(calls(script::STOP_ALL_SCRIPTS).calls.size(), 2u);
    // Scripts have ended, but a fade runs: the old scene stays.
    scripts_running_ = 0;
    // Value 3 holds the change back while 1, planted further down, lets it through. So bit 1 marks
    // a running fade, and bit 0 alone does not block.
    kit::plant32(sys::globals::FADER, {0x3});
    pre_update();
    pre_update();
    EXPECT_TRUE(calls(a_(LEAVE)).calls.empty());
    EXPECT_EQ(psp_read32(H + HOLDER_CURRENT), 1u);
    // A request while waiting restarts the wait at 0 and redirects the change.
    kit::call(kRequest, {H, 6});
    EXPECT_EQ(psp_read32(H + HOLDER_SCRIPT_WAIT), 0u);
    kit::plant32(sys::globals::FADER, {0x1});
    pre_update();
    // LEAVE runs once, for the change to 6. The earlier request for 4 was replaced while it waited
    // and never touched the old scene.
    EXPECT_EQ(calls(a_(LEAVE)).calls.size(), 1u);
    EXPECT_EQ(psp_read32(H + HOLDER_CURRENT), 6u);
    EXPECT_EQ(psp_read32(H + HOLDER_CURRENT_ID), 6u);
}

TEST_F(SceneHolder, ArenaLayoutPerSceneId) {
    struct HeapCall {
        uint32_t address, a1, a2, a3;
    };
    // Expected arguments after the heap pointer, which is checked separately for each call. For a
    // creation they are the parent arena 0x400, the new arena's id and its size. The zeros stand
    // for arguments that are not compared.
    const HeapCall leave{sys::HEAP_LEAVE_ARENA, 0, 0, 0}, remove{sys::HEAP_DELETE_SUB_ARENAS, 0x400, 0, 0};
    const HeapCall small{sys::HEAP_CREATE_SUB_ARENA, 0x400, 0x8001,
                         0xC0800}, enter{sys::HEAP_ENTER_ARENA, 0x8001, 0, 0};
    const HeapCall large1{sys::HEAP_CREATE_SUB_ARENA, 0x400, 0x8001,
                          0x300000}, large2{sys::HEAP_CREATE_SUB_ARENA, 0x400, 0x8002, 0x700000};
    struct Row {
        uint32_t layout, id;
        std::vector<HeapCall> calls;
        uint32_t layout_after;
    };
    // Of the ids tried, 2 and 19 want the small arena and the others the large pair. If the wanted
    // layout is already in place, no heap call is made and the arenas stay. Leaving and deleting
    // happen only when an earlier layout exists, so the rows with layout 0 start directly with a
    // creation.
    const std::vector<Row> rows = {
        {0, 1, {large1, enter, large2}, 1},
        {0, 19, {small, enter}, 2},
        {1, 2, {leave, remove, small, enter}, 2},
        {1, 19, {leave, remove, small, enter}, 2},
        {2, 3, {leave, remove, large1, enter, large2}, 1},
        {2, 0xFFFFFFFF, {leave, remove, large1, enter, large2}, 1},
        {1, 7, {}, 1},
        {1, 0, {}, 1},
        {1, 23, {}, 1},
        {2, 2, {}, 2},
        {2, 19, {}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("layout " + std::to_string(row.layout) + ", id " + std::to_string((int32_t)row.id));
        holder_with(0, row.layout, 0, 0);
        for (auto& [address, f] : f_) f->calls.clear();
        kit::call_log().clear();
        const kit::Preserved before = kit::preserved();
        kit::call(kArenaStep, {H, row.id});
        EXPECT_TRUE(kit::preserved() == before);
        ASSERT_EQ(kit::call_log().size(), row.calls.size());
        // Counts the calls seen so far per address. The large layout creates two arenas, so the
        // second expected creation must be compared with the second recorded one. A new map entry
        // starts at 0.
        std::map<uint32_t, size_t> nth;
        for (size_t i = 0; i < row.calls.size(); ++i) {
            const HeapCall& want = row.calls[i];
            EXPECT_EQ(kit::call_log()[i], want.address) << i;
            const kit::FakeCall& got = calls(want.address).calls.at(nth[want.address]++);
            EXPECT_EQ(got.args[0], sys::globals::HEAP) << i;
            if (want.address == sys::HEAP_LEAVE_ARENA) continue;
            EXPECT_EQ(got.args[1], want.a1) << i;
            if (want.address != sys::HEAP_CREATE_SUB_ARENA) continue;
            EXPECT_EQ(got.args[2], want.a2) << i;
            EXPECT_EQ(got.args[3], want.a3) << i;
        }
        EXPECT_EQ(psp_read32(H + HOLDER_ARENA_LAYOUT), row.layout_after);
    }
}

TEST_F(SceneHolder, ScenesLiveInTheSceneArenaOfTheRealHeap) {
    // The game heap of the system layer, its pools from fake firmware.
    const GuestTable sys = guest_system_table();
    ASSERT_EQ(psp_register_table(sys.rows, sys.count), 0);
    register_shell();
    // Static, so that the lambdas below can use them without a capture. Addresses are handed out
    // upwards from 0x09000000 and each allocation moves on by its pool's block size, so the pools
    // do not overlap.
    static uint32_t next_block = 0x09000000, next_uid = 0x100;
    static std::map<uint32_t, uint32_t> pool_size;
    kit::fake_array_construct();
    kit::fake(crt::ARRAY_DESTROY);
    kit::fake(crt::REGISTER_STATIC_DTOR);
    kit::fake_nid(0xC07BB470, 0, [] { // sceKernelCreateFpl
        // The fourth argument is the block size. It is kept under the pool's uid because the
        // allocation call receives only that uid.
        pool_size[next_uid] = psp_cpu.gpr[PSP_A3];
        psp_cpu.gpr[PSP_V0] = next_uid++;
    });
    kit::fake_nid(0xD979E9BF, 0, [] { // sceKernelAllocateFpl
        // The block's address goes out through the pointer in the second argument, and the return
        // value 0 reports success.
        psp_write32(psp_cpu.gpr[PSP_A1], next_block);
        next_block += pool_size[psp_cpu.gpr[PSP_A0]];
        psp_cpu.gpr[PSP_V0] = 0;
    });
    kit::fake_nid(0xF6414A71);
    kit::fake_nid(0xED1410E0);
    kit::fake_nid(0xE47E40E4, 0x04000000); // sceGeEdramGetAddr
    kit::fake_nid(0x1F6752AD, 0x200000);   // sceGeEdramGetSize
    kit::call(0x1108);
    kit::call(0x814, {sys::globals::HEAP, 0x100000, 0xCC000, 0x400});
    // The scene arenas are later made inside this one. The large pair needs 0x300000 + 0x700000 =
    // 0xA00000 bytes, which fits in 0xC00000.
    kit::call(0x6AC, {sys::globals::HEAP, 0x400, 0xC00000}); // the sound system's arena
    auto arena_of = [](uint32_t id) { return kit::call(0x798, {sys::globals::HEAP, id}); };
    // Reads the arena's base at +24 and its size at +28. The range excludes its end, so an address
    // exactly at base + size counts as outside.
    auto inside = [&](uint32_t p, uint32_t id) {
        const uint32_t a = arena_of(id);
        const uint32_t base = psp_read32(a + 24), size = psp_read32(a + 28);
        return a != 0 && p >= base && p < base + size;
    };
    // Addresses of the scenes in the order they were constructed. The allocator is the real one
    // here, so the addresses show which arena each scene came from.
    std::vector<uint32_t> built;
    kit::fake(scenes::STARTUP_CONSTRUCT, 0, [&built] {
        built.push_back(psp_cpu.gpr[PSP_A0]);
        psp_write32(psp_cpu.gpr[PSP_A0] + SCENE_VTABLE, kTableB);
    });

    kit::call(kCtorFn, {H});
    // Must follow the constructor, which zeroes the holder. Init creates the large pair at once,
    // as the next checks show, but the first scene is built only by the following pre-update.
    kit::call(kInit, {H});
    ASSERT_NE(arena_of(0x8001), 0u);
    EXPECT_EQ(psp_read32(arena_of(0x8001) + 28), 0x300000u);
    EXPECT_EQ(psp_read32(arena_of(0x8002) + 28), 0x700000u);
    pre_update(); // scene 1
    ASSERT_EQ(built.size(), 1u);
    EXPECT_TRUE(inside(built[0], 0x8001));
    EXPECT_EQ(kit::call(0xAF4, {sys::globals::HEAP}), arena_of(0x8001)); // the scene arena stays current

    kit::call(kRequest, {H, 2});
    pre_update(); // scene 2: the small arena alone
    ASSERT_EQ(built.size(), 2u);
    // The second large arena is gone, and 0x8001 now names a new arena of 0xC0800 bytes. The id is
    // reused, so only the size tells the two layouts apart.
    EXPECT_EQ(arena_of(0x8002), 0u);
    EXPECT_EQ(psp_read32(arena_of(0x8001) + 28), 0xC0800u);
    EXPECT_TRUE(inside(built[1], 0x8001));

    kit::call(kRequest, {H, 6});
    pre_update(); // back to the large pair
    ASSERT_EQ(built.size(), 3u);
    EXPECT_EQ(psp_read32(arena_of(0x8001) + 28), 0x300000u);
    EXPECT_NE(arena_of(0x8002), 0u);
    EXPECT_TRUE(inside(built[2], 0x8001));
    // Creating 0x8002 last must not make it current, or later allocations of the scene would land
    // in the wrong arena.
    EXPECT_EQ(kit::call(0xAF4, {sys::globals::HEAP}), arena_of(0x8001));
}

TEST_F(SceneHolder, UpdateAndDrawGoToTheCurrentSceneOnly) {
    struct Row {
        uint32_t function, slot;
    };
    for (const Row& row : {Row{kUpdate, UPDATE}, Row{kDraw, DRAW}}) {
        // First without a scene: both functions must return without any call, as there is no table
        // to read. The same holder then gets a scene and must make exactly one call.
        holder_with(0, 0, 0, 0);
        kit::call_log().clear();
        kit::call(row.function, {H});
        EXPECT_TRUE(kit::call_log().empty());
        kit::plant32(H + HOLDER_SCENE, {kOldScene});
        const kit::Preserved before = kit::preserved();
        kit::call(row.function, {H});
        EXPECT_TRUE(kit::preserved() == before);
        EXPECT_EQ(kit::call_log(), (std::vector<uint32_t>{a_(row.slot)}));
        // The casts sign-extend the adjustment before the unsigned addition. For UPDATE this gives
        // 0x08A00000 - 4 = 0x089FFFFC, and for DRAW the address is unchanged.
        EXPECT_EQ(calls(a_(row.slot)).calls.at(0).args[0], kOldScene + (uint32_t)(int32_t)adjust(row.slot));
    }
}

TEST_F(SceneHolder, DestructorRequestsIdZeroAndFreesOnlyWithBitZero) {
    struct Row {
        uint32_t holder, flags;
        bool requests, frees;
    };
    // A null holder is ignored even when bit 0 is set. Flags 2 make the request but free nothing,
    // and flags 1 do both.
    const Row rows[] = {{0, 3, false, false}, {H, 2, true, false}, {H, 1, true, true}};
    for (const Row& row : rows) {
        holder_with(5, 1, kOldScene, 0);
        kit::plant32(H + HOLDER_SCRIPT_WAIT, {9});
        kit::call_log().clear();
        calls(sys::HEAP_DELETE).calls.clear();
        kit::call(kDtor, {row.holder, row.flags});
        // The planted 5 and 9 become 0 when the destructor makes its request. The fields can still
        // be read after the row that frees, because the delete is a fake that only records its
        // call.
        EXPECT_EQ(psp_read32(H + HOLDER_REQUESTED), row.requests ? 0u : 5u);
        EXPECT_EQ(psp_read32(H + HOLDER_SCRIPT_WAIT), row.requests ? 0u : 9u);
        EXPECT_EQ(psp_read32(H + HOLDER_SCENE), kOldScene); // the scene is not destroyed
        ASSERT_EQ(calls(sys::HEAP_DELETE).calls.size(), row.frees ? 1u : 0u);
        if (row.frees) {
            EXPECT_EQ(calls(sys::HEAP_DELETE).calls[0].args[0], sys::globals::HEAP);
            EXPECT_EQ(calls(sys::HEAP_DELETE).calls[0].args[1], H);
        }
        EXPECT_TRUE(calls(a_(DESTROY)).calls.empty());
    }
}

TEST_F(SceneHolder, ALevelOutsideTheRecordsIsRefused) {
    holder_with(1, 1, kOldScene, 0);
    kit::plant32(H + HOLDER_LEVEL, {2});
    kit::plant32(H + HOLDER_SCRIPT_WAIT, {9});
    // The first 32 bytes are the two records, current and requested, so the comparison proves that
    // neither was written at the refused level.
    const auto before = kit::bytes(H, 32);
    kit::call_log().clear();
    kit::call(kRequest, {H, 4});
    pre_update();
    EXPECT_TRUE(kit::call_log().empty());
    EXPECT_EQ(kit::bytes(H, 32), before);
    // Only the record write is refused. The request still restarts the wait, from 9 to 0, and
    // still sets the script global.
    EXPECT_EQ(psp_read32(H + HOLDER_SCRIPT_WAIT), 0u);
    EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_188), 1u);
    // Two refusals: one from the request and one from the pre-update. The check is for an absolute
    // count, so the counter has to stand at 0 when this test begins.
    EXPECT_EQ(scene_holder_refusals(), 2u);
    // Level 1 is inside: the request lands in state[1].
    kit::plant32(H + HOLDER_LEVEL, {1});
    kit::call(kRequest, {H, 4});
    EXPECT_EQ(psp_read32(H + HOLDER_REQUESTED + 4), 4u);
    pre_update();
    EXPECT_EQ(psp_read32(H + HOLDER_CURRENT + 4), 4u);
    EXPECT_EQ(scene_holder_refusals(), 2u);
}

// The switch's own entries, entered with its frame and registers as the body
// leaves them (s0 holder, s1 id, s2 script holder; s0-s2 and ra saved from
// sp+0): each finishes the switch and pops the frame.
TEST_F(SceneHolder, SwitchEntriesResumeFromItsFrame) {
    // The entry address, the registers and fader state it starts with, then the calls that must
    // follow and the returned v0.
    struct Row {
        uint32_t entry;
        uint32_t id, a0, a1, a2, fade;
        std::vector<uint32_t> log;
        uint32_t v0;
    };
    // The switch's frame is 16 bytes: three saved registers and ra. Starting 16 below the top lets
    // the later check on sp prove that the frame was popped exactly once.
    const uint32_t top = kit::kStackTop - 16;
    // v0 is 1 when the switch ran to its end and 0 when a fade or running scripts held it back.
    // The logs end with START and have no record setter, since that call belongs to the pre-update
    // around the switch. No heap arena calls appear either, because layout 1 already suits ids 4
    // and 5.
    const std::vector<Row> rows = {
        {0x1DA18, 4, 0x100000, 0, 0, 2, {}, 0},
        {0x1DA18, 4, 0x100000, 0, 0, 0,
         {a_(LEAVE), a_(DESTROY), files_manager::WALK_REQUESTS, sys::HEAP_ALLOC, scenes::STARTUP_CONSTRUCT, b_(START)},
         1},
        {0x1DA08, 4, 0, 0, 0, 0, {script::STOP_ALL_SCRIPTS}, 0},
        {0x1DA10, 4, 0, 0, 0, 0, {}, 0},
        {0x1DA88, 4, 0, kOldScene, 0, 0,
         {a_(DESTROY), files_manager::WALK_REQUESTS, sys::HEAP_ALLOC, scenes::STARTUP_CONSTRUCT, b_(START)}, 1},
        {0x1DAB4, 4, 0x130000, 0, 0, 0,
         {files_manager::WALK_REQUESTS, sys::HEAP_ALLOC, scenes::STARTUP_CONSTRUCT, b_(START)}, 1},
        {0x1DAD4, 5, 0, 0, 0, 0, {b_(TAKE), b_(START)}, 1},
        {0x1DB04, 5, 0, 0, kTableB + TAKE, 0, {b_(TAKE), b_(START)}, 1},
        {0x1DB28, 5, kTableB + START, 0, 0, 0, {b_(START)}, 1},
        {0x1DB38, 5, 0, 0, 0, 0, {}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.entry));
        // Entries from 0x1DAD4 on come after the factory, so the holder must already contain the
        // new scene. The earlier ones still need the old scene, or have just disposed of it.
        const bool built = row.entry >= 0x1DAD4;
        holder_with(1, 1, built ? kNewScene : kOldScene, 0x44);
        // The late entries skip the constructor fake that would normally set this table, so it is
        // planted by hand.
        kit::plant32(kNewScene + SCENE_VTABLE, {kTableB});
        kit::plant32(sys::globals::FADER, {row.fade});
        uint32_t* r = psp_cpu.gpr;
        r[PSP_SP] = top;
        // The saved values differ from the live s0 to s2 set below. Finding 0x5000 to 0x5002
        // afterwards shows that the registers were restored from the frame.
        kit::plant32(top, {0x5000, 0x5001, 0x5002, 0});
        r[PSP_S0] = H;
        r[PSP_S1] = row.id;
        r[PSP_S2] = 0x1328CC;
        kit::call_log().clear();
        const uint32_t v0 = kit::call(row.entry, {row.a0, row.a1, row.a2});
        EXPECT_EQ(v0, row.v0);
        EXPECT_EQ(kit::call_log(), row.log);
        EXPECT_EQ(r[PSP_SP], kit::kStackTop);
        EXPECT_EQ(r[PSP_S0], 0x5000u);
        EXPECT_EQ(r[PSP_S1], 0x5001u);
        EXPECT_EQ(r[PSP_S2], 0x5002u);
    }
}

// The arena step's further entries run on from the holder in s0 and its
// frame (s0 saved at sp+0, ra at sp+4), the creation tests with the layout
// in place in a1.
TEST_F(SceneHolder, ArenaStepEntriesResumeFromItsFrame) {
    // Short names for the log rows: leave, delete the sub-arenas, create, enter.
    const uint32_t L = sys::HEAP_LEAVE_ARENA, R = sys::HEAP_DELETE_SUB_ARENAS, C = sys::HEAP_CREATE_SUB_ARENA,
    E = sys::HEAP_ENTER_ARENA;
    struct Row {
        uint32_t entry, layout, a1;
        std::vector<uint32_t> log;
        uint32_t layout_after;
    };
    // The later an entry lies in its branch, the fewer calls remain. At 0x1D544 a1 is still the
    // scene id: 19 leads to the small arena and 20 to the large pair. At 0x1D574 and 0x1D5D4 it is
    // the layout in place: a1 = 2 skips the small creation and a1 = 1 the large one, both leaving
    // the stored layout alone. 0x1D61C only pops the frame, so layout 2 stays.
    const std::vector<Row> rows = {
        {0x1D544, 1, 19, {L, R, C, E}, 2},
        {0x1D544, 2, 20, {L, R, C, E, C}, 1},
        {0x1D550, 1, 0, {L, R, C, E}, 2},
        {0x1D564, 1, 0, {R, C, E}, 2},
        {0x1D570, 0, 0, {C, E}, 2},
        {0x1D574, 1, 0, {C, E}, 2},
        {0x1D574, 1, 2, {}, 1},
        {0x1D59C, 0, 0, {E}, 2},
        {0x1D5A8, 0, 0, {}, 2},
        {0x1D5B0, 2, 0, {L, R, C, E, C}, 1},
        {0x1D5C4, 2, 0, {R, C, E, C}, 1},
        {0x1D5D0, 0, 0, {C, E, C}, 1},
        {0x1D5D4, 2, 0, {C, E, C}, 1},
        {0x1D5D4, 2, 1, {}, 2},
        {0x1D5F8, 0, 0, {E, C}, 1},
        {0x1D604, 0, 0, {C}, 1},
        {0x1D618, 0, 0, {}, 1},
        {0x1D61C, 2, 0, {}, 2},
    };
    const uint32_t top = kit::kStackTop - 16;
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << std::hex << row.entry << " layout " << row.layout);
        holder_with(0, row.layout, 0, 0);
        uint32_t* r = psp_cpu.gpr;
        r[PSP_SP] = top;
        kit::plant32(top, {0x5000, 0});
        r[PSP_S0] = H;
        kit::call_log().clear();
        // a0 carries 0x1234, which is not the holder's address, so an entry can find the holder
        // only through s0.
        kit::call(row.entry, {0x1234, row.a1});
        EXPECT_EQ(kit::call_log(), row.log);
        EXPECT_EQ(psp_read32(H + HOLDER_ARENA_LAYOUT), row.layout_after);
        EXPECT_EQ(r[PSP_SP], kit::kStackTop);
        EXPECT_EQ(r[PSP_S0], 0x5000u);
    }
}

TEST_F(SceneHolder, ReturnPointsOfFunctionsWithoutAFrameEndTheRun) {
    // In this style gtest starts the test binary again for each death test instead of only
    // forking. The flag is restored when the test ends, so other tests keep their own setting.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each address lies inside one of the functions named at the top, for example 0x1D3C0 within
    // the constructor at 0x1D3A0. Unlike the switch and arena entries, these cannot be resumed and
    // must end the run.
    const uint32_t entries[] = {0x1D3C0, 0x1D430, 0x1D468, 0x1D4A0, 0x1D4D0, 0x1D4E8,
                                0x1D650, 0x1DB94, 0x1DBAC, 0x1DBEC, 0x1DC24};
    for (uint32_t e : entries) {
        char want[96];
        // The pattern is a regular expression built anew for each entry. The address is padded to
        // eight digits, so 0x1D3C0 must appear in the message as 0x0001D3C0.
        std::snprintf(want, sizeof want, "indirect call to 0x%08X .*which is not a recompiled function", e);
        // The statement runs in a child process, so the expected abort does not end the loop and
        // every entry gets its turn.
        EXPECT_DEATH(
            {
                kit::setup();
                register_shell();
                kit::call(e, {H});
            },
            want)
            << std::hex << e;
    }
}

} // namespace
