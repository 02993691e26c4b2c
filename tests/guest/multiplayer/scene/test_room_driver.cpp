// The room mode driver: the room coming up over scripted frames, the local
// actor's variant and index, the character index of a code, START in the
// room, the readiness wait, the missing map menu, and the inner entries
// resuming from the driver's frame.
#include "room_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/savedata/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/draw/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/script/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

#include <gtest/gtest.h>

namespace roomk {
namespace {

using Room_Driver = DriverTest;
using V = std::vector<uint32_t>;

// Writes one placement as the room script would leave it: code and flag in the first two bytes,
// then x, y and the third value as consecutive halfwords from PL_X.
void plant_placement(uint32_t k, uint8_t code, uint8_t flag, uint16_t x, uint16_t y, int16_t third) {
    const uint32_t p = placement(kScene, k);
    kit::plant8(p, {code, flag});
    kit::plant16(p + PL_X, {x, y, (uint16_t)third});
}

// The arguments of one actor load: index, variant, code, option flag, slot, depth, kind.
std::array<uint32_t, 7> load_args(const rk::Call& c) {
    return {c.args[1], c.args[2], c.args[3], c.args[4], c.args[5], c.args[6], c.args[7]};
}

// Takes the room through states 0 to 4 a frame at a time. Later states use what earlier ones left
// in memory, so the frames cannot be reordered, and the exact call lists prove that no other
// logged call was made.
TEST_F(Room_Driver, RoomComesUpOverScriptedFrames) {
    psp_write32(kScene + SC_ROOM_REQUEST, kRoomKey);
    psp_write32(kScene + SC_EXTRA_REQUEST, kExtraKey);
    psp_write8(shell::globals::SAVE_REQUEST, 1);
    // The readiness check in state 3 lets step 6 pass, so the board does not hold the room here.
    psp_write32(kScene + SC_BOARD + multiplayer_view::record_board::STEP, 6);
    g_flags.insert(644); // as enter leaves it
    // The text has no conversion, so formatting leaves it as it is and the script started in state
    // 1 is named room_a.
    kit::plant_str(FMT_FIRST, "room_a");
    kit::plant_str(NAME_FIRST, "ra");
    psp_write8(data_progress::globals::SAVE_PENDING_ROOM_SCRIPT, 0);

    // State 0: the save flow, then each file in turn holds the room back.
    const V waiting{data_savedata::DRIVE_REQUEST, files_manager::STATUS_OR_READY, files_manager::STATUS_OR_READY,
                    multiplayer_draw::ACTOR_UPDATE, ui_layers::UPDATE};
    // The save step alone holds the first frame, yet both file queries are made as well: the three
    // waits are asked without stopping at the first that fails.
    g_save_step = 0;
    frame();
    EXPECT_EQ(callees(), waiting);
    EXPECT_EQ(g_log[0].args[0], shell::globals::GAME_APP);
    EXPECT_EQ(g_log[0].args[1], 1u);
    EXPECT_EQ(g_log[1].args[1], kRoomKey);
    EXPECT_EQ(g_log[2].args[1], kExtraKey);
    EXPECT_EQ(g_log[3].args[0], actor(kScene, 0));
    EXPECT_EQ(g_log[3].args[1], kScene + SC_VIEW);
    g_save_step = 1;
    g_file_ready[kRoomKey] = 0;
    frame();
    EXPECT_EQ(callees(), waiting);
    g_file_ready[kRoomKey] = 1;
    g_file_ready[kExtraKey] = 0;
    frame();
    EXPECT_EQ(callees(), waiting);
    EXPECT_EQ(state(), 0u);
    g_file_ready[kExtraKey] = 1;
    // The tail of this frame already includes BOARD_VIEW_STEP, which the waiting frames of state 0
    // leave out, so it goes by the state that was just advanced.
    frame();
    EXPECT_EQ(callees(),
              (V{data_savedata::DRIVE_REQUEST, files_manager::STATUS_OR_READY, files_manager::STATUS_OR_READY, audio_sound::BGM_CHANGE_SONG, audio_sound::BGM_REQUEST_BANK, inlined::STEP5_ADVANCE,
                            multiplayer_draw::ACTOR_UPDATE, multiplayer_view::BOARD_VIEW_STEP, ui_layers::UPDATE}));
    EXPECT_EQ(rk::calls_to(audio_sound::BGM_CHANGE_SONG)[0].args[0], audio_sound::globals::BGM);
    EXPECT_EQ(rk::calls_to(audio_sound::BGM_CHANGE_SONG)[0].args[1], 7u);
    EXPECT_EQ(rk::calls_to(audio_sound::BGM_REQUEST_BANK)[0].args[1], 2u);
    EXPECT_EQ(state(), 1u);

    // State 1: the banks, then the room script.
    g_banks_busy = 1;
    frame();
    EXPECT_EQ(callees(),
              (V{audio_sound::UPDATE_BANKS, multiplayer_draw::ACTOR_UPDATE, multiplayer_view::BOARD_VIEW_STEP, ui_layers::UPDATE}));
    EXPECT_EQ(g_log[0].args[0], audio_sound::globals::VOICE_PLAYER);
    frame();
    EXPECT_EQ(callees(),
              (V{audio_sound::UPDATE_BANKS, inlined::STEP5_ADVANCE, data_progress::LINK_MODE, data_progress::TEST_FLAG, crt::SPRINTF, crt::STRCPY, data_progress::LINK_MODE,
                            script::START_SCRIPT, multiplayer_draw::ACTOR_UPDATE, multiplayer_view::BOARD_VIEW_STEP,
                            ui_layers::UPDATE}));
    EXPECT_EQ(kit::str(rk::calls_to(script::START_SCRIPT)[0].args[1]), "room_a");
    EXPECT_EQ(state(), 2u);

    // State 2 waits for the script's placements without the tail.
    frame();
    EXPECT_EQ(callees(), V{data_progress::TEST_FLAG});
    EXPECT_EQ(g_log[0].args[1], 645u);
    EXPECT_EQ(state(), 2u);

    // The script places four characters, leaving gaps, and sets flag 645.
    plant_placement(0, 102, 1, 100, 200, -5);
    plant_placement(2, 101, 0, 30, 40, 7);
    plant_placement(5, 140, 1, 0xFFF0, 60, 0);
    plant_placement(17, 7, 0, 300, 61, 300);
    // Code 7 goes through both tables: CODE_INDEX[7] is 3 and CODE_VALUE[3] is 9, which is the
    // index expected in the fourth load.
    kit::plant8(CODE_INDEX + 7, {3});
    kit::plant8(CODE_VALUE + 3, {9});
    psp_write32(data_progress::globals::SCRIPT_VAR_63, 3);
    // The placements must be complete before 645 is set, because the frame that sees the flag
    // builds the actors from them and leaves state 2.
    g_flags.insert(645);
    frame();
    ASSERT_FALSE(rk::calls_to(multiplayer_draw::ACTOR_LOAD).empty());
    // The actors are built in the driver's own stack frame, so their addresses are found from the
    // stack pointer logged at the first load. The local actor has an object of its own; the other
    // three share the second.
    const uint32_t a = rk::calls_to(multiplayer_draw::ACTOR_LOAD)[0].sp + DRV_ACTOR_A,
    b = a - DRV_ACTOR_A + DRV_ACTOR_B;
    // An occupied placement goes through this sequence: the temporary is constructed, reset,
    // loaded, pushed to the scene's array and deleted before the next one starts, which is why one
    // object can be used again.
    const V build{multiplayer_draw::ACTOR_CONSTRUCT, multiplayer_draw::ACTOR_RESET, multiplayer_draw::ACTOR_LOAD,
                  inlined::PLAYER_ACTORS_PUSH, multiplayer_draw::ACTOR_DELETE};
    V expect{data_progress::TEST_FLAG, ui_layers::ALLOC_TABLES, ui_layers::SET_FLOW_KEY,
             multiplayer_view::BOARD_REBUILD, multiplayer_view::BOARD_RESOURCE_SETUP, inlined::PLAYER_ACTORS_CLEAR};
    for (int i = 0; i < 4; ++i) expect.insert(expect.end(), build.begin(), build.end());
    expect.insert(expect.end(),
                  {sys::HEAP_ALLOC, partymap_objects::MENU_CONSTRUCT, partymap_objects::MENU_SETUP, inlined::STEP5_ADVANCE});
    EXPECT_EQ(callees(), expect);
    EXPECT_EQ(rk::calls_to(ui_layers::ALLOC_TABLES)[0].args[1], 80u);
    EXPECT_EQ(rk::calls_to(ui_layers::ALLOC_TABLES)[0].args[2], 800u);
    EXPECT_EQ(rk::calls_to(ui_layers::SET_FLOW_KEY)[0].args[1], 1u);
    EXPECT_EQ(rk::calls_to(multiplayer_view::BOARD_REBUILD)[0].args[0], kScene + SC_BOARD);
    EXPECT_EQ(rk::calls_to(multiplayer_view::BOARD_REBUILD)[0].args[1], kScene + SC_UI);
    const auto loads = rk::calls_to(multiplayer_draw::ACTOR_LOAD);
    using L = std::array<uint32_t, 7>;
    // Slot and depth follow the number n of actors built so far, not the placement: 34 + 2n and
    // 50n. Placement 17 is built fourth and gets 40 and 150. Kind is 1 for the local actor and 2
    // for the others. Code 140 gives index 140 - 121 = 19.
    EXPECT_EQ(load_args(loads[0]), (L{1, 1, 102, 1, 34, 0, 1}));
    EXPECT_EQ(load_args(loads[1]), (L{0, 0, 101, 0, 36, 50, 2}));
    EXPECT_EQ(load_args(loads[2]), (L{19, 0, 140, 1, 38, 100, 2}));
    EXPECT_EQ(load_args(loads[3]), (L{9, 0, 7, 0, 40, 150, 2}));
    EXPECT_EQ(loads[0].args[0], a);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(loads[i].args[0], b);
    const auto resets = rk::calls_to(multiplayer_draw::ACTOR_RESET);
    EXPECT_EQ(resets[0].args[1], kScene + SC_UI);
    EXPECT_EQ(resets[0].args[2], kScene + SC_BOARD);
    EXPECT_EQ(rk::calls_to(multiplayer_draw::ACTOR_DELETE)[0].args[1], 2u);
    // Built actors fill the array without gaps, each placed from its record.
    ASSERT_EQ(psp_read32(kScene + SC_ACTOR_COUNT), 4u);
    const struct {
        float x, y;
        uint16_t third;
    } placed[] = {{100, 200, 0xFFFB}, {30, 40, 7}, {65520.0f, 60, 0}, {300, 61, 300}};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(psp_read_f32(actor(kScene, i) + multiplayer_draw::player_actor::POS_X), placed[i].x);
        EXPECT_EQ(psp_read_f32(actor(kScene, i) + multiplayer_draw::player_actor::POS_Y), placed[i].y);
        EXPECT_EQ(psp_read16(actor(kScene, i) + multiplayer_draw::player_actor::MODE), placed[i].third);
        EXPECT_EQ(psp_read16(actor(kScene, i) + multiplayer_draw::player_actor::HOME), placed[i].third);
    }
    EXPECT_EQ(psp_read32(kScene + SC_MAP_MENU), kMenuBlock);
    const auto setup = rk::calls_to(partymap_objects::MENU_SETUP)[0];
    EXPECT_EQ(setup.args[0], kMenuBlock);
    EXPECT_EQ(setup.args[1], 0u);
    EXPECT_EQ(setup.args[2], kExtraKey);
    EXPECT_EQ(rk::calls_to(sys::HEAP_ALLOC)[0].args[1], 92u);
    EXPECT_EQ(state(), 3u);

    // State 3: the layers still load and no actor has its graphics yet.
    g_ui_loading = 1;
    frame();
    EXPECT_EQ(callees(),
              (V{ui_layers::LOADING, multiplayer_view::MENU_BUILD_STEP, audio_sound::UPDATE_BANKS, multiplayer_draw::ACTOR_UPDATE, multiplayer_draw::ACTOR_UPDATE, multiplayer_draw::ACTOR_UPDATE,
                            multiplayer_draw::ACTOR_UPDATE, multiplayer_view::BOARD_VIEW_STEP, ui_layers::UPDATE,
                            multiplayer_view::MENU_BUILD_STEP, data_progress::TEST_FLAG, partymap_objects::MENU_UPDATE,
                            partymap_objects::MENU_STEP}));
    EXPECT_EQ(rk::calls_to(partymap_objects::MENU_UPDATE)[0].args[1], 0u); // flag 644 still set: no input
    EXPECT_EQ(state(), 3u);
    g_ui_loading = 0;
    // The first word of an actor is its step: 1 passes the readiness check, and starting the actor
    // moves it to 2.
    for (uint32_t i = 0; i < 4; ++i) psp_write32(actor(kScene, i), 1);
    psp_write32(data_progress::globals::SCRIPT_VAR_58, 0x1234);
    // This frame starts the actors, sets the flag, places the board, clears the flow key, fades in
    // and closes the notice before it advances. The tail then runs as state 4: it places the board
    // a second time and tests a flag between the local actor's update and the others.
    frame();
    EXPECT_EQ(callees(),
              (V{ui_layers::LOADING, multiplayer_view::MENU_BUILD_STEP, audio_sound::UPDATE_BANKS, inlined::STEP2_SET, inlined::STEP2_SET, inlined::STEP2_SET, inlined::STEP2_SET,
                            data_progress::SET_FLAG, multiplayer_view::BOARD_POSITION_ELEMENTS, ui_layers::SET_FLOW_KEY,
                            sys::FADE_IN, data_progress::CLOSE_NOTICE, inlined::STEP5_ADVANCE,
                            multiplayer_draw::ACTOR_UPDATE, data_progress::TEST_FLAG, multiplayer_draw::ACTOR_UPDATE,
                            multiplayer_draw::ACTOR_UPDATE, multiplayer_draw::ACTOR_UPDATE,
                            multiplayer_view::BOARD_POSITION_ELEMENTS,
                            multiplayer_view::BOARD_VIEW_STEP, ui_layers::UPDATE, multiplayer_view::MENU_BUILD_STEP,
                            data_progress::TEST_FLAG, partymap_objects::MENU_UPDATE, partymap_objects::MENU_STEP}));
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(psp_read32(actor(kScene, i)), 2u);
    EXPECT_EQ(rk::calls_to(data_progress::SET_FLAG)[0].args[1], 646u);
    EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_58), 0xFFFFFFFFu);
    EXPECT_EQ(rk::calls_to(multiplayer_view::BOARD_POSITION_ELEMENTS)[0].args[1], kScene + SC_VIEW);
    EXPECT_EQ(rk::calls_to(ui_layers::SET_FLOW_KEY)[0].args[1], 0u);
    const auto fade = rk::calls_to(sys::FADE_IN)[0];
    EXPECT_EQ(fade.args[0], sys::globals::FADER);
    EXPECT_EQ(fade.args[1], 0u);
    EXPECT_EQ(fade.args[2], 0u);
    EXPECT_EQ(rk::calls_to(data_progress::CLOSE_NOTICE)[0].args[0], data_progress::globals::NOTICE_PANEL);
    EXPECT_EQ(state(), 4u);

    // The room is up: START with no script running stops the song, nothing else.
    psp_write32(sys::globals::PAD_PRESSED, 0x0008);
    frame();
    EXPECT_EQ(callees(), (V{inlined::STORE_WORD, script::ANY_SCRIPT_RUNNING, audio_sound::BGM_STOP}));
    EXPECT_EQ(g_log[1].args[0], script::globals::SCRIPT_HOLDER);
    EXPECT_EQ(g_log[2].args[0], audio_sound::globals::BGM);
    EXPECT_EQ(g_log[2].args[1], 10u);
    EXPECT_EQ(state(), 4u);
}

TEST_F(Room_Driver, LocalActorVariantAndIndex) {
    struct Case {
        int32_t choice;
        uint8_t code;
        uint32_t index, variant;
    };
    // Only choices 1 and 3 give variant 1 here; 5, 7 and -1 are odd too and give 0, so the low bit
    // alone does not decide. The index is 1 for code 102 and 0 for codes 101 and 50.
    for (Case c : {Case{3, 102, 1, 1}, Case{2, 102, 1, 0}, Case{1, 101, 0, 1}, Case{0, 50, 0, 0},
                   Case{4, 102, 1, 0}, Case{5, 101, 0, 0}, Case{7, 101, 0, 0}, Case{-1, 102, 1, 0}}) {
        SCOPED_TRACE(c.choice * 1000 + c.code);
        set_state(2);
        g_flags = {645};
        psp_write32(data_progress::globals::SCRIPT_VAR_63, (uint32_t)c.choice);
        plant_placement(0, c.code, 0, 1, 2, 3);
        frame();
        // Placements 1..17 are empty: only the local actor is built.
        const auto loads = rk::calls_to(multiplayer_draw::ACTOR_LOAD);
        ASSERT_EQ(loads.size(), 1u);
        EXPECT_EQ(loads[0].args[1], c.index);
        EXPECT_EQ(loads[0].args[2], c.variant);
        EXPECT_EQ(psp_read32(kScene + SC_ACTOR_COUNT), 1u);
        EXPECT_EQ(state(), 3u);
    }
}

TEST_F(Room_Driver, CharacterIndexOfACode) {
    // The option characters take no table; the others go through both.
    kit::plant8(CODE_INDEX + 134, {2});
    // Table entries are signed bytes. Code 144 reads 0xFF as -1, so its value comes from the byte
    // before CODE_VALUE, and 0xFD there is sign-extended to 0xFFFFFFFD. In the same way 0x80 for
    // code 20 reads 128 bytes before the table.
    kit::plant8(CODE_INDEX + 144, {0xFF});
    kit::plant8(CODE_INDEX + 20, {0x80});
    // A lookup for these codes would end at CODE_VALUE + 4 and give 0x77. The expected code - 121,
    // from 135 to 14 up to 143 to 22, shows that the tables are not used.
    for (uint32_t code = 135; code <= 143; ++code) kit::plant8(CODE_INDEX + code, {4});
    kit::plant8(CODE_VALUE + 2, {5});
    kit::plant8(CODE_VALUE - 1, {0xFD});
    kit::plant8(CODE_VALUE + 4, {0x77});
    kit::plant8(CODE_VALUE - 128, {0x11});
    struct Case {
        uint32_t code, index;
    };
    for (Case c : {Case{135, 14}, Case{140, 19}, Case{143, 22}, Case{134, 5}, Case{144, 0xFFFFFFFD},
                   Case{20, 0x11}}) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(rk::call(0x22108, {0xDEAD, c.code}), c.index);
    }
}

TEST_F(Room_Driver, StartInTheRoomStopsTheSongOnlyWithoutAScript) {
    struct Case {
        const char* name;
        uint32_t state, script, pressed;
        bool stops;
    };
    // 0xFFF7 has the low 16 bits set except START. The extra 0x2000 in the first row must not keep
    // START from being seen.
    for (Case c : {Case{"start, no script", 4, 0, 0x0008 | 0x2000, true},
                   Case{"start while a script runs", 4, 1, 0x0008, false},
                   Case{"other buttons", 4, 0, 0xFFF7, false},
                   Case{"room not up yet", 3, 0, 0x0008, false},
                   Case{"a state past the room's", 7, 0, 0x0008, false}}) {
        SCOPED_TRACE(c.name);
        set_state(c.state);
        g_any_script = c.script;
        psp_write32(sys::globals::PAD_PRESSED, c.pressed);
        frame();
        EXPECT_EQ(rk::calls_to(audio_sound::BGM_STOP).size(), c.stops ? 1u : 0u);
        if (c.stops) {
            EXPECT_EQ(callees().size(), 3u);
        } else {
            EXPECT_FALSE(rk::calls_to(ui_layers::UPDATE).empty());
        }
        // The script query comes before the button decides: in state 4 it is made even when START
        // is not pressed, while states 3 and 7 do not make it at all.
        EXPECT_EQ(rk::calls_to(script::ANY_SCRIPT_RUNNING).size(), c.state == 4 ? 1u : 0u);
    }
}

TEST_F(Room_Driver, ReadinessWaitsForEveryLoad) {
    // Rows after the first break a single condition and leave the others met, so a wait that was
    // dropped would be noticed by the row that covers it.
    struct Case {
        const char* name;
        uint32_t ui, board_step, menu, actor1_step, banks;
        bool ready;
    };
    // Steps are compared as signed numbers: 0xFFFFFFFF for the board and 0x80000000 for an actor
    // hold the room, though as unsigned values they would be large enough.
    for (Case c : {Case{"all ready", 0, 6, 1, 1, 0, true}, Case{"layers loading", 1, 6, 1, 1, 0, false},
                   Case{"board step 5", 0, 5, 1, 1, 0, false}, Case{"board step negative", 0, 0xFFFFFFFF, 1, 1, 0, false},
                   Case{"menu not ready", 0, 6, 0, 1, 0, false}, Case{"an actor at step 0", 0, 6, 1, 0, 0, false},
                   Case{"an actor at a negative step", 0, 6, 1, 0x80000000, 0, false},
                   Case{"banks loading", 0, 6, 1, 1, 1, false}}) {
        SCOPED_TRACE(c.name);
        set_state(3);
        g_ui_loading = c.ui;
        g_menu_ready = c.menu;
        g_banks_busy = c.banks;
        psp_write32(kScene + SC_MAP_MENU, kMenu);
        psp_write32(kScene + SC_BOARD + multiplayer_view::record_board::STEP, c.board_step);
        actors_at({{0, 0}, {100, 100}});
        psp_write32(actor(kScene, 0), 1);
        psp_write32(actor(kScene, 1), c.actor1_step);
        frame();
        EXPECT_EQ(state(), c.ready ? 4u : 3u);
        // Every wait is asked every frame.
        EXPECT_EQ(rk::calls_to(ui_layers::LOADING).size(), 1u);
        EXPECT_EQ(rk::calls_to(audio_sound::UPDATE_BANKS).size(), 1u);
        // Actors are started together or not at all: actor 0 at step 1 is not started while
        // something else holds the room.
        EXPECT_EQ(rk::calls_to(inlined::STEP2_SET).size(), c.ready ? 2u : 0u);
        EXPECT_EQ(rk::calls_to(sys::FADE_IN).size(), c.ready ? 1u : 0u);
    }
}

// Without a menu the set-up and the readiness step pass over it; with one
// that is not ready the room still waits for it.
TEST_F(Room_Driver, MissingMapMenuIsSkipped) {
    set_state(2);
    g_flags = {645};
    plant_placement(0, 101, 0, 1, 2, 3);
    // With the allocation failing the menu pointer stays 0, and it must be tested before the
    // constructor runs. The skip counter shows that the set-up took that path.
    g_menu_alloc_fails = true;
    frame();
    EXPECT_EQ(psp_read32(kScene + SC_MAP_MENU), 0u);
    EXPECT_TRUE(rk::calls_to(partymap_objects::MENU_CONSTRUCT).empty());
    EXPECT_TRUE(rk::calls_to(partymap_objects::MENU_SETUP).empty());
    EXPECT_EQ(menu_skips(SKIP_MENU_SETUP), 1u);
    EXPECT_EQ(state(), 3u);

    // The board and the actor are made ready so that the missing menu is the one thing left that
    // could hold state 3.
    psp_write32(kScene + SC_BOARD + multiplayer_view::record_board::STEP, 6);
    psp_write32(actor(kScene, 0), 1);
    frame();
    EXPECT_TRUE(rk::calls_to(multiplayer_view::MENU_BUILD_STEP).empty());
    // The tail of the frame uses the menu pointer as well, so it has to pass over a 0 there too.
    EXPECT_TRUE(rk::calls_to(partymap_objects::MENU_UPDATE).empty());
    EXPECT_EQ(menu_skips(SKIP_MENU_READY), 1u);
    EXPECT_EQ(state(), 4u);

    // Nearest edge: a menu that exists but is not ready holds the room.
    set_state(3);
    psp_write32(kScene + SC_MAP_MENU, kMenu);
    g_menu_ready = 0;
    frame();
    ASSERT_FALSE(rk::calls_to(multiplayer_view::MENU_BUILD_STEP).empty());
    EXPECT_EQ(rk::calls_to(multiplayer_view::MENU_BUILD_STEP)[0].args[0], kMenu);
    EXPECT_EQ(menu_skips(SKIP_MENU_READY), 1u);
    EXPECT_EQ(state(), 3u);
}

// The set-up's inner entries run on from the driver's frame and registers
// and leave through the common return.
TEST_F(Room_Driver, InnerEntriesResumeFromTheFrame) {
    // Placement 0 is built by the local actor's part and placement 4 by the loop over the rest, so
    // the loads tell how much of the set-up ran.
    plant_placement(0, 102, 0, 1, 2, 3);
    plant_placement(4, 101, 0, 5, 6, 7);
    psp_write32(kScene + SC_BOARD + multiplayer_view::record_board::STEP, 6);
    // prepare runs once the frame has been made, because it may write into the frame through sp or
    // replace registers that the entry expects.
    struct Case {
        uint32_t entry;
        std::function<void(uint32_t sp)> prepare;
        std::function<void()> check;
    };
    // The first entries differ in where the variant comes from: 0x22684 leads to 1, 0x22664 to 0,
    // and 0x22688 takes the byte already in the frame. 0x2274C begins after the local actor, yet
    // its first slot is still 36.
    const Case cases[] = {
        {0x22684, [](uint32_t) {},
         [] {
             const auto loads = rk::calls_to(multiplayer_draw::ACTOR_LOAD);
             ASSERT_EQ(loads.size(), 2u);
             EXPECT_EQ(load_args(loads[0]), (std::array<uint32_t, 7>{1, 1, 102, 0, 34, 0, 1}));
             EXPECT_EQ(load_args(loads[1]), (std::array<uint32_t, 7>{0, 0, 101, 0, 36, 50, 2}));
         }},
        {0x22664, [](uint32_t) {}, [] { EXPECT_EQ(rk::calls_to(multiplayer_draw::ACTOR_LOAD)[0].args[2], 0u); }},
        {0x22688, [](uint32_t sp) { psp_write8(sp + DRV_VARIANT, 1); },
         [] { EXPECT_EQ(rk::calls_to(multiplayer_draw::ACTOR_LOAD)[0].args[2], 1u); }},
        {0x2274C, [](uint32_t) {},
         [] {
             const auto loads = rk::calls_to(multiplayer_draw::ACTOR_LOAD);
             ASSERT_EQ(loads.size(), 1u);
             EXPECT_EQ(loads[0].args[3], 101u);
             EXPECT_EQ(loads[0].args[5], 36u);
         }},
        // s1 = 1 skips actor 0's unready step; s2 = 1 says nothing held back so far.
        {0x22914,
         [](uint32_t) {
             psp_cpu.gpr[PSP_S1] = 1;
             psp_cpu.gpr[PSP_S2] = 1;
             // Actor 0 is at step 0 and would hold the room if it were checked. Both actors are
             // started all the same, since the start loop begins again at 0.
             psp_write32(actor(kScene, 0), 0);
             psp_write32(actor(kScene, 1), 1);
             psp_write32(kScene + SC_ACTOR_COUNT, 2);
         },
         [] {
             EXPECT_EQ(rk::calls_to(inlined::STEP2_SET).size(), 2u);
             EXPECT_EQ(state(), 4u);
         }},
        {0x22978,
         [](uint32_t) {
             // This entry lies past the readiness checks. s1 is the next actor to start, so of
             // three actors the last two are started.
             psp_cpu.gpr[PSP_S1] = 1;
             psp_write32(kScene + SC_ACTOR_COUNT, 3);
         },
         [] {
             const auto starts = rk::calls_to(inlined::STEP2_SET);
             ASSERT_EQ(starts.size(), 2u);
             EXPECT_EQ(starts[0].args[0], actor(kScene, 1));
             EXPECT_EQ(starts[1].args[0], actor(kScene, 2));
             EXPECT_EQ(state(), 4u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        g_log.clear();
        // Entries from 0x22914 on belong to the readiness step of state 3, the lower ones to the
        // set-up of state 2.
        set_state(c.entry >= 0x22914 ? 3 : 2);
        // Built actors are appended, so the count has to be cleared between cases; a case that
        // needs actors sets its own count in prepare.
        psp_write32(kScene + SC_ACTOR_COUNT, 0);
        const uint32_t caller = enter_driver_frame();
        c.prepare(kit::reg(PSP_SP));
        kit::call(c.entry);
        c.check();
        expect_driver_frame_left(caller);
    }
}

} // namespace
} // namespace roomk
