// The room mode's per-frame tail: talking, keeping the player's character
// apart from the others, the seven event arms, the rest of the frame by
// state, the view step, and the tail's entries resuming from the frame.
#include "room_kit.h"
#include "guest/data/progress/exports.h"
#include "guest/multiplayer/draw/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/ui/layers/exports.h"

#include <gtest/gtest.h>

#include <cmath>

namespace roomk {
namespace {

using V = std::vector<uint32_t>;

// Starts the tests from a room in state 4 with a menu planted and recognisable values in the words
// an event writes. A test then places actors, sets flags, the pad or an action code, runs one
// frame, and reads back memory and the log of guest calls. A test that loops over cases has to
// restore these words and the flags itself, since SetUp runs once per test.
struct Room_Tail : DriverTest {
    void SetUp() override {
        DriverTest::SetUp();
        set_state(4);
        psp_write32(kScene + SC_MAP_MENU, kMenu);
        // The code byte carries the placement's index, so the event code names the character that
        // was picked: 0x21 is actor 1 and 0x22 is actor 2.
        for (uint32_t k = 0; k < PLACEMENTS; ++k) psp_write8(placement(kScene, k) + PL_CODE, 0x20 + k);
        // 0x5555 is neither a talk code, an arm's code nor a parameter used here, so finding it
        // after a frame means the word was not written. Zero would not do, because one arm writes
        // 0 as its parameter and clears the held word.
        for (uint32_t a : {data_progress::globals::SCRIPT_VAR_58, data_progress::globals::SCRIPT_VAR_50,
                           data_commands::globals::HELD_PENDING})
            psp_write32(a, 0x5555);
    }
};

TEST_F(Room_Tail, TalkPicksTheFirstCharacterInRange) {
    // Each axis differs by about 11.24, which gives a straight-line distance of 15.9. A sum of the
    // two axes would be about 22.5 and fall out of range, so this row pins the distance as
    // Euclidean.
    const float d = 15.9f / std::sqrt(2.0f);
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> others;
        uint32_t pressed;
        bool flag_set, pending;
        uint32_t level;
        uint32_t expect; // 0x5555: no event
    };
    // The range is strict: 15.9 talks and 16 does not. In the third row the others lie 30, 10 and
    // about 11.2 away, so index 1 is passed over and index 2 answers with 0x22 although index 3 is
    // also in range. 0xDFF7 has many buttons down but bit 0x2000 clear.
    const Case cases[] = {
        {"15.9 apart on a diagonal", {{100 + d, 100 + d}}, 0x2000, false, false, 0, 0x21},
        {"exactly 16 apart", {{116, 100}}, 0x2000, false, false, 0, 0x5555},
        {"the lower index wins", {{130, 100}, {110, 100}, {105, 110}}, 0x2000, false, false, 0, 0x22},
        {"no CIRCLE", {{105, 110}}, 0xDFF7, false, false, 0, 0x5555},
        {"flag 644 already set", {{105, 110}}, 0x2000, true, false, 0, 0x5555},
        {"scene change pending", {{105, 110}}, 0x2000, false, true, 0, 0x5555},
        {"change pending on the current level", {{105, 110}}, 0x2000, false, true, 1, 0x5555},
        {"change on another level only", {{105, 110}}, 0x2000, false, false, 1, 0x21},
        {"only the player's character", {}, 0x2000, false, false, 0, 0x5555},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        psp_write32(data_progress::globals::SCRIPT_VAR_58, 0x5555);
        // A talk that succeeds sets flag 644, which would block the talk in the next case if it
        // stayed set.
        g_flags.clear();
        if (c.flag_set) g_flags.insert(644);
        // The level's words differ when pending; the other level's words always differ.
        kit::plant32(shell::globals::SCENE_HOLDER_LEVEL, {c.level});
        kit::plant32(shell::globals::SCENE_HOLDER, {3, 3});
        // A change is pending when the requested word differs from the holder's 3 at the current
        // level. With level 1 and nothing pending the words are {4, 3}: level 0 differs but is not
        // the current one, so the talk still goes through.
        kit::plant32(shell::globals::SCENE_HOLDER_REQUESTED,
                     {c.level == 0 ? (c.pending ? 4u : 3u) : 4u, c.level == 1 ? (c.pending ? 4u : 3u) : 4u});
        psp_write32(sys::globals::PAD_PRESSED, c.pressed);
        actors_at({{100, 100}});
        uint32_t i = 1;
        for (auto [x, y] : c.others) {
            psp_write_f32(actor(kScene, i) + multiplayer_draw::player_actor::POS_X, x);
            psp_write_f32(actor(kScene, i) + multiplayer_draw::player_actor::POS_Y, y);
            ++i;
        }
        // The count takes in the player's character at index 0, so it is 1 when there are no
        // others and the search has nobody to find.
        psp_write32(kScene + SC_ACTOR_COUNT, i);
        frame();
        EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_58), c.expect);
        const bool raised = c.expect != 0x5555;
        // The flag ends up set either because the talk raised it or because the case planted it;
        // the event word above tells the two apart.
        EXPECT_EQ(g_flags.count(644) != 0, raised || c.flag_set);
        // The rest of the frame runs either way.
        EXPECT_EQ(rk::calls_to(ui_layers::UPDATE).size(), 1u);
    }
}

// When the player's character is nearer than the width in x and nearer than 2 in y, its x is cut
// to a whole number and its y becomes the other's whole y minus 2, or plus 2 if it stood above.
// The others must keep their exact positions.
TEST_F(Room_Tail, KeepApartMovesOnlyThePlayersCharacter) {
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> actors; // the player's first
        float x, y;                                  // where the player's ends
    };
    // The width is 8 here and both limits are strict: x 108 against 100 stays, 107.75 moves to
    // 107. The y comes from the other actor: 51.5 against 50 gives 50 - 2 = 48, where the player's
    // own whole y would give 49. Cutting -3.7 gives -3, not the floor of -4. In the last row the
    // first other pushes y from 50 to 48, which now meets the second other at 48 and goes on to
    // 46; from the starting place that one would have been 2 away and ignored.
    const Case cases[] = {
        {"same y within the width", {{100.7f, 50}, {95, 50}}, 100, 48},
        {"a little below the other", {{100.5f, 51.5f}, {100, 50}}, 100, 48},
        {"a little above the other", {{100.5f, 49}, {100, 50}}, 100, 52},
        {"2 apart in y", {{100.5f, 52}, {100, 50}}, 100.5f, 52},
        {"2 apart the other way", {{100.5f, 48}, {100, 50}}, 100.5f, 48},
        {"exactly the width apart", {{108, 50}, {100, 50}}, 108, 50},
        {"far to the left", {{80.5f, 50}, {100, 50}}, 80.5f, 50},
        {"just inside the width", {{107.75f, 50.25f}, {100, 50}}, 107, 48},
        {"inside the width on the left", {{92.25f, 50}, {100, 50}}, 92, 48},
        {"truncated toward zero", {{-3.7f, 50}, {-1, 50}}, -3, 48},
        {"whole y below", {{10, 50.6f}, {10, 50.6f}}, 10, 48},
        {"whole y above", {{10, 49.6f}, {10, 50.6f}}, 10, 52},
        {"each other seen from the moved place", {{100, 50}, {100, 50}, {100, 48}}, 100, 46},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        psp_write32(kScene + SC_ACTOR_COUNT, 0);
        uint32_t i = 0;
        for (auto [x, y] : c.actors) {
            psp_write_f32(actor(kScene, i) + multiplayer_draw::player_actor::POS_X, x);
            psp_write_f32(actor(kScene, i) + multiplayer_draw::player_actor::POS_Y, y);
            ++i;
        }
        psp_write32(kScene + SC_ACTOR_COUNT, i);
        frame();
        // Exact comparison is sound here, as the results are either whole numbers or the very
        // floats that were planted.
        EXPECT_EQ(psp_read_f32(actor(kScene, 0) + multiplayer_draw::player_actor::POS_X), c.x);
        EXPECT_EQ(psp_read_f32(actor(kScene, 0) + multiplayer_draw::player_actor::POS_Y), c.y);
        for (uint32_t k = 1; k < i; ++k) {
            EXPECT_EQ(psp_read_f32(actor(kScene, k) + multiplayer_draw::player_actor::POS_X), c.actors[k].first);
            EXPECT_EQ(psp_read_f32(actor(kScene, k) + multiplayer_draw::player_actor::POS_Y), c.actors[k].second);
        }
    }
}

// The width is the module's double, compared as a double: 0.7f lies just
// below the double 0.7, though it equals the width rounded to a float.
TEST_F(Room_Tail, KeepApartWidthIsTheModulesDouble) {
    // With the width held as a float, 0.7f would equal it and the strict test would leave the
    // actor in place. As a double the width is slightly larger, so 0.7f moves, while the next
    // float up, about 0.70000005, does not.
    const double width = 0.7;
    kit::plant(APART_WIDTH, &width, 8);
    for (auto [gap, moves] : {std::pair{0.7f, true}, std::pair{std::nextafter(0.7f, 1.0f), false}}) {
        SCOPED_TRACE(gap);
        actors_at({{gap, 50}, {0, 50}});
        frame();
        EXPECT_EQ(psp_read_f32(actor(kScene, 0) + multiplayer_draw::player_actor::POS_Y), moves ? 48.0f : 50.0f);
    }
}

// What one arm needs and what it writes: the code goes to SCRIPT_VAR_58 and the parameter to
// SCRIPT_VAR_50. A parameter of 0 is a real write, which is why -1 stands for none.
struct ArmCase {
    uint32_t flag; // 0: always enabled
    uint32_t code;
    int32_t param; // -1: none
    bool clears_word;
};
// Shares its order with kArms, so an entry address and its expectations sit at the same index;
// reordering one means reordering the other.
constexpr uint32_t kArmAt[7] = {0x22CC8, 0x22CF4, 0x22D30, 0x22D68, 0x22DA0, 0x22DD8, 0x22E10};
constexpr ArmCase kArms[7] = {{382, 0x80, -1, false}, {379, 0x86, 0, true},  {381, 0x81, 2, false},
                              {380, 0x82, 4, false},  {384, 0x83, 3, false}, {383, 0x84, 5, false},
                              {0, 0x85, 1, false}};

TEST_F(Room_Tail, TheSevenEventArms) {
    // The module's table in reverse: action code c reaches arm 7 - c.
    for (uint32_t k = 0; k < 7; ++k) psp_write32(EVENT_TABLE + 4 * k, kArmAt[6 - k]);
    // The two stand 200 apart on both axes, too far to talk or to be kept apart, so what is seen
    // comes from the action code alone. The second actor is there to show whether the rest of the
    // frame ran.
    actors_at({{0, 0}, {200, 200}});
    for (uint32_t code = 1; code <= 7; ++code) {
        const ArmCase& arm = kArms[7 - code];
        for (bool enabled : {true, false}) {
            // An arm without a flag has no disabled form to test.
            if (arm.flag == 0 && !enabled) continue;
            // The trace number joins both loop values: 31 is code 3 enabled, 30 is code 3
            // disabled.
            SCOPED_TRACE(code * 10 + enabled);
            for (uint32_t a : {data_progress::globals::SCRIPT_VAR_58, data_progress::globals::SCRIPT_VAR_50,
                               data_commands::globals::HELD_PENDING})
                psp_write32(a, 0x5555);
            g_flags.clear();
            // Every enabling flag but the arm's own is set when the arm is disabled.
            if (enabled) {
                if (arm.flag != 0) g_flags.insert(arm.flag);
            } else {
                // Setting the other arms' flags makes an arm that tests the wrong one raise its
                // event and fail the case.
                for (const ArmCase& other : kArms)
                    if (other.flag != 0 && other.flag != arm.flag) g_flags.insert(other.flag);
            }
            g_action[0] = code;
            frame();
            // A disabled arm raises nothing, yet the checks further down still expect the frame to
            // end there.
            EXPECT_EQ(g_flags.count(644) != 0, enabled);
            EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_58), enabled ? arm.code : 0x5555u);
            EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_50),
                      enabled && arm.param >= 0 ? (uint32_t)arm.param : 0x5555u);
            EXPECT_EQ(psp_read32(data_commands::globals::HELD_PENDING), enabled && arm.clears_word ? 0u : 0x5555u);
            // The arm ends the frame: no other actor update, no layer update.
            EXPECT_EQ(rk::calls_to(multiplayer_draw::ACTOR_UPDATE).size(), 1u);
            // Together with the single actor update this shows the frame stopped at the arm, since
            // the layer update belongs to the rest of the frame.
            EXPECT_TRUE(rk::calls_to(ui_layers::UPDATE).empty());
            if (arm.flag != 0) {
                const auto tests = rk::calls_to(data_progress::TEST_FLAG);
                ASSERT_EQ(tests.size(), 3u); // the tail, the dispatch, the arm
                // The first two flag tests are made before the arm is reached, so the third is the
                // one that names the arm's own flag.
                EXPECT_EQ(tests[2].args[1], arm.flag);
            }
        }
    }
}

TEST_F(Room_Tail, EventDispatchCases) {
    // With the flagless arm in all seven slots, a code that gets through the dispatch raises an
    // event without planting any enabling flag, leaving 0x85 and parameter 1 as its mark.
    for (uint32_t k = 0; k < 7; ++k) psp_write32(EVENT_TABLE + 4 * k, kArmAt[6]); // every code: the always arm
    struct Case {
        const char* name;
        uint32_t action;
        bool flag_set, pending, circle_talk;
        bool raised, rest;
    };
    // There are three outcomes. Codes 1 to 7 raise and end the frame; 8 and -1 are outside the
    // table, so they raise nothing but still end it; code 0, a set flag 644 or a pending scene
    // change lets the rest run. In the last row the talk sets flag 644 first, so action 3 is then
    // passed over.
    for (Case c : {Case{"no action", 0, false, false, false, false, true},
                   Case{"action 8", 8, false, false, false, false, false},
                   Case{"negative action", 0xFFFFFFFF, false, false, false, false, false},
                   Case{"action 7", 7, false, false, false, true, false},
                   Case{"flag 644 already set", 3, true, false, false, false, true},
                   Case{"scene change pending", 3, false, true, false, false, true},
                   Case{"the talk raised an event this frame", 3, false, false, true, false, true}}) {
        SCOPED_TRACE(c.name);
        for (uint32_t a : {data_progress::globals::SCRIPT_VAR_58, data_progress::globals::SCRIPT_VAR_50})
            psp_write32(a, 0x5555);
        g_flags.clear();
        if (c.flag_set) g_flags.insert(644);
        kit::plant32(shell::globals::SCENE_HOLDER_REQUESTED, {c.pending ? 9u : 3u});
        psp_write32(sys::globals::PAD_PRESSED, c.circle_talk ? 0x2000 : 0);
        // The third actor is about 14.1 away, within talking range, but 10 apart in x, so it is
        // not pushed. The second is out of range, hence the talk code 0x22.
        actors_at({{0, 0}, {200, 200}, {10, 10}});
        g_action[0] = c.action;
        frame();
        // The talk leaves SCRIPT_VAR_50 alone, so a 1 here can come only from the arm.
        EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_50), c.raised ? 1u : 0x5555u);
        EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_58),
                  c.raised            ? 0x85u
                      : c.circle_talk ? 0x22u
                                      : 0x5555u);
        // Three actors are placed: the player's is updated before the dispatch, the other two in
        // the rest of the frame.
        EXPECT_EQ(rk::calls_to(multiplayer_draw::ACTOR_UPDATE).size(), c.rest ? 3u : 1u);
        EXPECT_EQ(rk::calls_to(ui_layers::UPDATE).size(), c.rest ? 1u : 0u);
    }
}

TEST_F(Room_Tail, RestOfTheFrameByState) {
    struct Case {
        const char* name;
        uint32_t state, menu, ready;
        bool flag_set;
        V expect; // from the local actor's update on
        bool view_moves;
        uint32_t menu_input;
    };
    // State 4 adds the flag test after the player's update and the positioning of the board
    // elements; the other states below lack both.
    const V up_head{multiplayer_draw::ACTOR_UPDATE, data_progress::TEST_FLAG, multiplayer_draw::ACTOR_UPDATE,
                    multiplayer_view::BOARD_POSITION_ELEMENTS, multiplayer_view::BOARD_VIEW_STEP, ui_layers::UPDATE};
    const auto with = [](V head, std::initializer_list<uint32_t> more) {
        head.insert(head.end(), more);
        return head;
    };
    // The board's view step is left out in state 0 alone. A ready menu adds a flag test, an update
    // and a step, and its input turns from 1 to 0 when flag 644 is set; a menu that is not ready
    // gets just its build step.
    const Case cases[] = {
        {"room up", 4, kMenu, 1, false, with(up_head, {multiplayer_view::MENU_BUILD_STEP, data_progress::TEST_FLAG, partymap_objects::MENU_UPDATE, partymap_objects::MENU_STEP}), true, 1},
        {"room up, event pending", 4, kMenu, 1, true,
         with(up_head,
              {multiplayer_view::MENU_BUILD_STEP, data_progress::TEST_FLAG, partymap_objects::MENU_UPDATE, partymap_objects::MENU_STEP}), true, 0},
        {"menu not ready", 4, kMenu, 0, false, with(up_head, {multiplayer_view::MENU_BUILD_STEP}), true, 0},
        {"no menu", 4, 0, 1, false, up_head, true, 0},
        {"state past 4", 7, kMenu, 1, false,
         {multiplayer_draw::ACTOR_UPDATE, multiplayer_draw::ACTOR_UPDATE, multiplayer_view::BOARD_VIEW_STEP,
          ui_layers::UPDATE, multiplayer_view::MENU_BUILD_STEP, data_progress::TEST_FLAG, partymap_objects::MENU_UPDATE,
          partymap_objects::MENU_STEP}, false,
         1},
        {"state 1", 1, kMenu, 1, false,
         {multiplayer_draw::ACTOR_UPDATE, multiplayer_draw::ACTOR_UPDATE, multiplayer_view::BOARD_VIEW_STEP,
          ui_layers::UPDATE, multiplayer_view::MENU_BUILD_STEP, data_progress::TEST_FLAG, partymap_objects::MENU_UPDATE,
          partymap_objects::MENU_STEP}, false,
         1},
        {"state 0", 0, kMenu, 1, false,
         {multiplayer_draw::ACTOR_UPDATE, multiplayer_draw::ACTOR_UPDATE, ui_layers::UPDATE,
          multiplayer_view::MENU_BUILD_STEP, data_progress::TEST_FLAG, partymap_objects::MENU_UPDATE,
          partymap_objects::MENU_STEP}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_state(c.state);
        g_banks_busy = 1;                       // state 1 stays
        psp_write32(kScene + SC_ROOM_REQUEST, kRoomKey);
        g_file_ready[kRoomKey] = 0;             // state 0 stays
        psp_write32(kScene + SC_MAP_MENU, c.menu);
        g_menu_ready = c.ready;
        g_flags.clear();
        if (c.flag_set) g_flags.insert(644);
        // At view x -30 the player's character shows at -10, left of the follow box. Bringing it
        // back to 48 needs an offset of 28, which is clamped to 0, so a moving view ends at 0 and
        // an idle one stays at -30.
        actors_at({{20, 150}, {300, 300}});
        kit::plant_f32(kScene + SC_VIEW, {-30.0f, 0.0f, 0.0f});
        frame();
        V seen = callees();
        // Calls made before the player's actor update are dropped, as they differ by state. If no
        // update was made at all, the whole list is erased and the comparison fails.
        const auto first = std::find(seen.begin(), seen.end(), multiplayer_draw::ACTOR_UPDATE);
        seen.erase(seen.begin(), first);
        EXPECT_EQ(seen, c.expect);
        const auto updates = rk::calls_to(multiplayer_draw::ACTOR_UPDATE);
        ASSERT_EQ(updates.size(), 2u);
        EXPECT_EQ(updates[1].args[0], actor(kScene, 1));
        EXPECT_EQ(updates[1].args[1], kScene + SC_VIEW);
        EXPECT_EQ(psp_read_f32(kScene + SC_VIEW), c.view_moves ? 0.0f : -30.0f);
        const auto menu_updates = rk::calls_to(partymap_objects::MENU_UPDATE);
        if (!menu_updates.empty()) {
            EXPECT_EQ(menu_updates[0].args[0], kMenu);
            EXPECT_EQ(menu_updates[0].args[1], c.menu_input);
            EXPECT_EQ(rk::calls_to(partymap_objects::MENU_STEP)[0].args[0], kMenu);
        }
        if (!rk::calls_to(multiplayer_view::BOARD_VIEW_STEP).empty()) {
            EXPECT_EQ(rk::calls_to(multiplayer_view::BOARD_VIEW_STEP)[0].args[0], kScene + SC_BOARD);
        }
    }
}

// Recentring pulls both offsets 16 a frame towards 0 without passing it, and clears the first two
// shift words. Otherwise the view follows the chosen actor and leaves the shift alone. The third
// word of either vector is kept.
TEST_F(Room_Tail, ViewStep) {
    struct Case {
        const char* name;
        uint8_t recentre, followed;
        float ax, ay, ox, oy, x, y;
    };
    // The actor's place plus the offset must lie within 48 to 432 across and 128 to 224 down. At x
    // 470 the offset becomes 432 - 470 = -38; at x 500 it would be -68 and is clamped to -64.
    // Offsets stay within -64 to 0 across and -112 to 0 down, so y 400 gives -176 and ends at
    // -112.
    const Case cases[] = {
        {"recentre from the corner", 1, 0, 0, 0, -40, -100, -24, -84},
        {"recentre, second frame", 1, 0, 0, 0, -24, -84, -8, -68},
        {"recentre, third frame", 1, 0, 0, 0, -8, -68, 0, -52},
        {"recentre from positive offsets", 1, 0, 0, 0, 20, 17, 4, 1},
        {"recentre at 16 exactly", 1, 0, 0, 0, 16, -16, 0, 0},
        {"follow: left of the box, clamped", 0, 2, 20, 200, 0, -50, 0, -50},
        {"follow: right of the box, clamped", 0, 2, 500, 150, -30, 0, -64, 0},
        {"follow: right of the box", 0, 2, 470, 150, 0, 0, -38, 0},
        {"follow: left of the box", 0, 2, 60, 150, -40, 0, -12, 0},
        {"follow: above the box, clamped", 0, 2, 200, 100, -10, -10, -10, 0},
        {"follow: above the box", 0, 2, 200, 150, -10, -60, -10, -22},
        {"follow: below the box", 0, 2, 200, 300, 0, 0, 0, -76},
        {"follow: below the box, clamped", 0, 2, 200, 400, 0, -50, 0, -112},
        {"follow: inside the box", 0, 2, 200, 200, -5, -7, -5, -7},
        {"follow another actor", 0, 1, 20, 200, 0, -50, -5, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        psp_write8(kScene + SC_VIEW_RECENTRE, c.recentre);
        psp_write8(kScene + SC_FOLLOWED, c.followed);
        kit::plant_f32(actor(kScene, 1) + multiplayer_draw::player_actor::POS_X, {200});
        kit::plant_f32(actor(kScene, 1) + multiplayer_draw::player_actor::POS_Y, {200});
        kit::plant_f32(actor(kScene, 2) + multiplayer_draw::player_actor::POS_X, {c.ax});
        kit::plant_f32(actor(kScene, 2) + multiplayer_draw::player_actor::POS_Y, {c.ay});
        kit::plant_f32(kScene + SC_VIEW, {c.ox, c.oy, 7.5f});
        kit::plant_f32(kScene + SC_VIEW_SHIFT, {3, 4, 5});
        // Actor 1 at (200, 200) is inside the box with these offsets, so nothing moves. Following
        // actor 2 at x 20 by mistake would bring the x offset to 0.
        if (c.followed == 1) kit::plant_f32(kScene + SC_VIEW, {-5, -7, 7.5f});
        rk::call(0x221BC, {kScene});
        EXPECT_EQ(psp_read_f32(kScene + SC_VIEW), c.x);
        EXPECT_EQ(psp_read_f32(kScene + SC_VIEW + 4), c.y);
        EXPECT_EQ(psp_read_f32(kScene + SC_VIEW + 8), 7.5f);
        EXPECT_EQ(psp_read_f32(kScene + SC_VIEW_SHIFT), c.recentre ? 0.0f : 3.0f);
        EXPECT_EQ(psp_read_f32(kScene + SC_VIEW_SHIFT + 4), c.recentre ? 0.0f : 4.0f);
        EXPECT_EQ(psp_read_f32(kScene + SC_VIEW_SHIFT + 8), 5.0f);
        EXPECT_TRUE(g_log.empty());
    }
}

// The tail's entries run on from the driver's frame and registers.
TEST_F(Room_Tail, EntriesResumeFromTheFrame) {
    struct Case {
        const char* name;
        uint32_t entry;
        // Runs once the frame is in place, since some entries read their input from the stack and
        // others from registers.
        std::function<void(uint32_t sp)> prepare;
        V expect;
    };
    const V rest{multiplayer_view::BOARD_POSITION_ELEMENTS, multiplayer_view::BOARD_VIEW_STEP, ui_layers::UPDATE,
                 multiplayer_view::MENU_BUILD_STEP, data_progress::TEST_FLAG, partymap_objects::MENU_UPDATE,
                 partymap_objects::MENU_STEP};
    const auto with = [](V head, const V& more) {
        head.insert(head.end(), more.begin(), more.end());
        return head;
    };
    // The later the entry, the shorter the call list. Entering the talk loop at index 2 of 3 finds
    // the actor at (4, 4), about 5.7 away, and sets the flag without the test that comes before
    // the loop. The action code is taken from the frame at 0x22C58 but from a0 at 0x22C5C.
    const Case cases[] = {
        {"tail", 0x22A00, [](uint32_t) {}, with({multiplayer_draw::ACTOR_UPDATE, data_progress::TEST_FLAG, multiplayer_draw::ACTOR_UPDATE, multiplayer_draw::ACTOR_UPDATE}, rest)},
        {"talk loop from the third", 0x22AAC,
         [](uint32_t) {
             psp_cpu.gpr[PSP_S1] = 2;
             psp_cpu.gpr[PSP_S2] = 3;
         },
         with({data_progress::SET_FLAG, multiplayer_draw::ACTOR_UPDATE, multiplayer_draw::ACTOR_UPDATE}, rest)},
        {"keep-apart entry", 0x22B1C, [](uint32_t) {}, with({multiplayer_draw::ACTOR_UPDATE, multiplayer_draw::ACTOR_UPDATE}, rest)},
        {"keep-apart step", 0x22B20, [](uint32_t) {}, with({multiplayer_draw::ACTOR_UPDATE, multiplayer_draw::ACTOR_UPDATE}, rest)},
        {"keep-apart loop", 0x22B44,
         [](uint32_t) {
             psp_cpu.gpr[PSP_S1] = 1;
             psp_cpu.gpr[PSP_S2] = 3;
         },
         with({multiplayer_draw::ACTOR_UPDATE, multiplayer_draw::ACTOR_UPDATE}, rest)},
        {"update result from the frame", 0x22C58, [](uint32_t sp) { psp_write32(sp + DRV_RESULT, 7); },
         {data_progress::TEST_FLAG, data_progress::SET_FLAG}},
        {"dispatch", 0x22C5C, [](uint32_t) { psp_cpu.gpr[PSP_A0] = 7; }, {data_progress::TEST_FLAG, data_progress::SET_FLAG}},
        {"arm", 0x22DD8, [](uint32_t) { g_flags.insert(383); }, {data_progress::TEST_FLAG, data_progress::SET_FLAG}},
        {"the always arm", 0x22E10, [](uint32_t) {}, {data_progress::SET_FLAG}},
        {"rest", 0x22E38, [](uint32_t) {}, with({multiplayer_draw::ACTOR_UPDATE, multiplayer_draw::ACTOR_UPDATE}, rest)},
        {"rest, second entry", 0x22E3C, [](uint32_t) {}, with({multiplayer_draw::ACTOR_UPDATE, multiplayer_draw::ACTOR_UPDATE}, rest)},
        {"other actors from the third", 0x22E64, [](uint32_t) { psp_cpu.gpr[PSP_S1] = 2; },
         with({multiplayer_draw::ACTOR_UPDATE}, rest)},
        {"board, view, layers, menu", 0x22E84, [](uint32_t) {}, rest},
        {"common return", 0x22F24, [](uint32_t) {}, {}},
    };
    for (uint32_t k = 0; k < 7; ++k) psp_write32(EVENT_TABLE + 4 * k, kArmAt[6]);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_log.clear();
        g_flags.clear();
        actors_at({{0, 0}, {100, 100}, {4, 4}});
        const uint32_t caller = enter_driver_frame();
        // A zero result means no action, so entries placed before the dispatch fall through to the
        // rest. It has to come before prepare, which may put its own result here.
        psp_write32(kit::reg(PSP_SP) + DRV_RESULT, 0);
        c.prepare(kit::reg(PSP_SP));
        kit::call(c.entry);
        EXPECT_EQ(callees(), c.expect);
        // Wherever the tail was entered, it must leave through the driver's frame.
        expect_driver_frame_left(caller);
    }
}

} // namespace
} // namespace roomk
