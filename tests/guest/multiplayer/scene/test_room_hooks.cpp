// The scene's update picks the driver of the link mode; the draw's order and
// its panel loop; the hand-over and release hooks that carry the extra file.
#include "room_kit.h"
#include "guest/data/progress/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/multiplayer/draw/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/script/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

#include <gtest/gtest.h>

namespace roomk {
namespace {

using Room_Hooks = RoomTest;

// The update makes one query for the link mode and then at most one driver call. Modes 0, 1 and 2
// each have their own driver, which gets the scene as its first argument. Modes 3 and 255 have
// none, so the log must stop after the query.
TEST_F(Room_Hooks, UpdateRunsTheDriverOfTheLinkMode) {
    struct Case {
        uint32_t mode, driver; // 0 = none
    };
    for (Case c : {Case{0, ROOM_DRIVER}, Case{1, HOST_DRIVER}, Case{2, JOINED_DRIVER}, Case{3, 0}, Case{255, 0}}) {
        SCOPED_TRACE(c.mode);
        // The checks below index the log from 0, so calls left from the previous mode would be
        // taken for this one.
        g_log.clear();
        g_mode = c.mode;
        rk::call(0x22F5C, {kScene});
        ASSERT_GE(g_log.size(), 1u);
        EXPECT_EQ(g_log[0].addr, data_progress::LINK_MODE);
        EXPECT_EQ(g_log[0].args[0], data_progress::globals::PROGRESS_MODEL);
        if (c.driver == 0) {
            EXPECT_EQ(g_log.size(), 1u);
        } else {
            ASSERT_EQ(g_log.size(), 2u);
            EXPECT_EQ(g_log[1].addr, c.driver);
            EXPECT_EQ(g_log[1].args[0], kScene);
        }
    }
}

// Each row sets the scene's fields and the answers of the faked calls, then compares the whole
// call list, so an extra, absent or swapped call fails the row.
TEST_F(Room_Hooks, DrawOrderAndItsSkips) {
    struct Case {
        const char* name;
        // A menu or window of 0 means there is none. A grow_to of 0 leaves the actor count alone;
        // another value raises the count while the panels are being drawn.
        uint32_t menu, ready, window, script, count, grow_to;
        std::vector<uint32_t> expect;
    };
    // A menu that is not ready still gets its build step and loses only its draw. A running panel
    // script hides the panels even with a count of 3. In the last row the count starts at 1 and
    // grows to 3, and three panels are expected, so the loop has to read the count again on each
    // round instead of keeping the first value.
    const Case cases[] = {
        {"everything", kMenu, 1, kWindow, 0, 2, 0,
         {ui_layers::DRAW, multiplayer_view::MENU_BUILD_STEP, partymap_objects::MENU_DRAW, ui_layers::DRAW,
          script::SCRIPT_RUNNING, multiplayer_draw::ATTACHMENT_DRAW, multiplayer_draw::ATTACHMENT_DRAW}},
        {"menu not ready", kMenu, 0, 0, 0, 1, 0, {ui_layers::DRAW, multiplayer_view::MENU_BUILD_STEP, script::SCRIPT_RUNNING, multiplayer_draw::ATTACHMENT_DRAW}},
        {"no menu, no window", 0, 1, 0, 0, 1, 0, {ui_layers::DRAW, script::SCRIPT_RUNNING, multiplayer_draw::ATTACHMENT_DRAW}},
        {"panel script runs", kMenu, 1, kWindow, 1, 3, 0,
         {ui_layers::DRAW, multiplayer_view::MENU_BUILD_STEP, partymap_objects::MENU_DRAW, ui_layers::DRAW,
          script::SCRIPT_RUNNING}},
        {"no actors", 0, 1, 0, 0, 0, 0, {ui_layers::DRAW, script::SCRIPT_RUNNING}},
        {"count grows while drawing", 0, 1, 0, 0, 1, 3, {ui_layers::DRAW, script::SCRIPT_RUNNING, multiplayer_draw::ATTACHMENT_DRAW, multiplayer_draw::ATTACHMENT_DRAW, multiplayer_draw::ATTACHMENT_DRAW}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_log.clear();
        // The scene is shared by the rows, and the growing row changes the count, so each row
        // writes its fields anew.
        psp_write32(kScene + SC_MAP_MENU, c.menu);
        psp_write32(kScene + SC_MESSAGE_WINDOW, c.window);
        psp_write32(kScene + SC_ACTOR_COUNT, c.count);
        g_menu_ready = c.ready;
        g_script = c.script;
        g_grow_to = c.grow_to;
        rk::call(0x22FE0, {kScene});
        EXPECT_EQ(callees(), c.expect);
        // Arguments: layers first, then the menu and window, then the panels in index order.
        ASSERT_FALSE(g_log.empty());
        EXPECT_EQ(g_log[0].args[0], kScene + SC_UI);
        // Counts the panel draws met so far, which ties the first one to actor 0, the second to
        // actor 1 and so on.
        uint32_t panel = 0;
        for (const rk::Call& k : g_log) {
            if (k.addr == multiplayer_view::MENU_BUILD_STEP || k.addr == partymap_objects::MENU_DRAW) { EXPECT_EQ(k.args[0], kMenu); }
            // The same draw function serves the scene's own layers and the message window.
            // Comparing addresses singles out the first log entry, which works only while k is a
            // reference into the log and not a copy.
            if (k.addr == ui_layers::DRAW && &k != &g_log[0]) { EXPECT_EQ(k.args[0], kWindow); }
            if (k.addr == script::SCRIPT_RUNNING) {
                EXPECT_EQ(k.args[0], script::globals::SCRIPT_HOLDER);
                EXPECT_EQ(k.args[1], 0x67497648u);
            }
            if (k.addr == multiplayer_draw::ATTACHMENT_DRAW) {
                EXPECT_EQ(k.args[0], actor(kScene, panel++) + multiplayer_draw::player_actor::COMPANION);
            }
        }
    }
}

// The panel loop and the common return resume from the draw's frame.
TEST_F(Room_Hooks, DrawEntriesResumeFromTheFrame) {
    // With a count of 3 and a starting index of 1, the loop entry has panels 1 and 2 left to draw.
    psp_write32(kScene + SC_ACTOR_COUNT, 3);
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    for (uint32_t entry : {0x2307Cu, 0x23098u}) {
        SCOPED_TRACE(entry);
        g_log.clear();
        // Builds the 16-byte frame the draw would have made. Its first word must come back in S0
        // and its second in S1, and the stack pointer must rise by 16 again.
        psp_cpu.gpr[PSP_SP] = sp - 16;
        kit::plant32(sp - 16, {0x11110000, 0x22220000, 0});
        // Both entries start in the middle of the function, so the live registers are set by hand:
        // S0 holds the scene and S1 the panel index.
        psp_cpu.gpr[PSP_S0] = kScene;
        psp_cpu.gpr[PSP_S1] = 1;
        kit::call(entry);
        if (entry == 0x2307C) {
            ASSERT_EQ(callees(),
                      (std::vector<uint32_t>{multiplayer_draw::ATTACHMENT_DRAW, multiplayer_draw::ATTACHMENT_DRAW}));
            EXPECT_EQ(g_log[0].args[0], actor(kScene, 1) + multiplayer_draw::player_actor::COMPANION);
            EXPECT_EQ(g_log[1].args[0], actor(kScene, 2) + multiplayer_draw::player_actor::COMPANION);
        } else {
            // The common return lies past the loop, so it must draw nothing even though the index
            // is still below the count.
            EXPECT_TRUE(g_log.empty());
        }
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp);
        EXPECT_EQ(psp_cpu.gpr[PSP_S0], 0x11110000u);
        EXPECT_EQ(psp_cpu.gpr[PSP_S1], 0x22220000u);
        EXPECT_EQ(psp_cpu.unwind, 0u);
    }
}

// The choice goes in order: a carried key is taken as it is, then a previous scene of 21 gives 0,
// and otherwise the extra file is opened and its key kept. The result is both returned and stored
// in the scene.
TEST_F(Room_Hooks, HandOverAdoptsSkipsOrOpensTheExtraFile) {
    struct Case {
        const char* name;
        uint32_t carried, previous, arena, expect;
        bool opens;
    };
    for (Case c : {Case{"carried key adopted", 0x777, 4, 0x8001, 0x777, false},
                   Case{"carried key wins over scene 21", 0x777, 21, 0x8001, 0x777, false},
                   Case{"from scene 21, none", 0, 21, 0x8001, 0, false},
                   Case{"opened in the scene's arena", 0, 20, 0x8001, kit::name_hash(kExtraFile), true},
                   Case{"opened in the current arena", 0, 22, NO_ARENA, kit::name_hash(kExtraFile), true}}) {
        SCOPED_TRACE(c.name);
        g_log.clear();
        // One arena is already entered before the call. Finding just that one afterwards shows
        // that each enter was matched by a leave.
        rk::g_arenas.assign({0x8000});
        psp_write32(shell::globals::PREVIOUS_ID, c.previous);
        psp_write16(kScene + SC_ARENA, c.arena);
        // A nonzero marker, so the row that expects 0 proves the field was written and not merely
        // left alone.
        psp_write32(kScene + SC_EXTRA_REQUEST, 0xEEEE);
        // Only extra_request (+232) changes; arena_id (+224) is read.
        kit::Untouched scene(kScene, SC_SIZE, {{224, 2}});
        EXPECT_EQ(rk::call(0x230B0, {kScene, c.carried}), c.expect);
        EXPECT_TRUE(scene.only({{232, 4}}));
        EXPECT_EQ(psp_read32(kScene + SC_EXTRA_REQUEST), c.expect);
        EXPECT_EQ(rk::g_arenas, std::vector<uint32_t>{0x8000});
        const auto opens = rk::calls_to(files_manager::OPEN_PLAIN_IN_PLACE);
        ASSERT_EQ(opens.size(), c.opens ? 1u : 0u);
        if (c.opens) {
            EXPECT_EQ(opens[0].args[0], files_manager::globals::FILE_MANAGER);
            EXPECT_EQ(opens[0].args[1], 0xE6FE4u);
            EXPECT_EQ(opens[0].args[2], 0x8002u);
            // With no arena of its own the scene opens the file directly; otherwise the open must
            // sit between entering and leaving the scene's arena.
            if (c.arena == NO_ARENA) {
                EXPECT_EQ(callees(), std::vector<uint32_t>{files_manager::OPEN_PLAIN_IN_PLACE});
            } else {
                EXPECT_EQ(callees(),
                          (std::vector<uint32_t>{sys::HEAP_ENTER_ARENA, files_manager::OPEN_PLAIN_IN_PLACE, sys::HEAP_LEAVE_ARENA}));
                EXPECT_EQ(g_log[0].args[0], sys::globals::HEAP);
                EXPECT_EQ(g_log[0].args[1], c.arena);
                EXPECT_EQ(g_log[2].args[0], sys::globals::HEAP);
            }
        }
    }
}

// The release closes the stored key and then zeroes it. That zero makes the second call do
// nothing, so the same key is not closed twice.
TEST_F(Room_Hooks, ReleaseClosesOnlyAHeldKey) {
    psp_write32(kScene + SC_EXTRA_REQUEST, 0x5151);
    rk::call(0x23154, {kScene});
    const auto closes = rk::calls_to(files_manager::CLOSE);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].args[0], files_manager::globals::FILE_MANAGER);
    EXPECT_EQ(closes[0].args[1], 0x5151u);
    EXPECT_EQ(psp_read32(kScene + SC_EXTRA_REQUEST), 0u);
    g_log.clear();
    rk::call(0x23154, {kScene});
    EXPECT_TRUE(g_log.empty());
}

// This test does not use the room fixture, so it has to call the setup itself before reading the
// table.
TEST(Room_Table, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_multiplayer_scene_room_table();
    kit::expect_table_resolves(t.rows, t.count);
}

} // namespace
} // namespace roomk
