// The scene object: the constructed image, the destructor, enter and leave
// in each link mode, and the room script start's choice of name.
#include "room_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/multiplayer/draw/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/script/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

#include <gtest/gtest.h>

namespace roomk {
namespace {

using Room_Object = RoomTest;

// Writes the lowest byte first, as the guest memory does: 0x11223344 becomes 44 33 22 11. There is
// no bounds check, so off + 4 must not pass the end of the image.
void put32(std::vector<uint8_t>& img, uint32_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) img[off + i] = (uint8_t)(v >> (8 * i));
}

// The memory is filled with 0xEE before the constructor runs, so a byte it does not write shows up
// in the comparison. The range between the head and the map menu is not compared byte by byte; for
// the members there, the calls that build them are checked instead.
TEST_F(Room_Object, ConstructedImage) {
    // Two different words, so that swapped halves of the mask would be noticed further down.
    kit::plant32(FLAG_MASK, {0x00F0000F, 0x80000001});
    kit::fill(kScene, SC_SIZE, 0xEE);
    EXPECT_EQ(rk::call(0x21A58, {kScene}), kScene);
    // Head: step states, class pointer, placements, arena, both requests.
    std::vector<uint8_t> head(SC_UI, 0);
    put32(head, shell::scene::VTABLE, CLASS_ROOM);
    // The arena is a 16-bit field, low byte first, so 01 80 reads as 0x8001.
    head[SC_ARENA] = 0x01;
    head[SC_ARENA + 1] = 0x80;
    // The arena ends at +225 and these two bytes follow it. The constructor skips them, so they
    // keep the fill value.
    head[226] = head[227] = 0xEE;
    EXPECT_EQ(kit::bytes(kScene, SC_UI), head);
    // Tail from the map menu on: zero but for the two unused bytes.
    std::vector<uint8_t> tail(SC_SIZE - SC_MAP_MENU, 0);
    tail[0x1548B - SC_MAP_MENU] = 0xEE;
    EXPECT_EQ(kit::bytes(kScene + SC_MAP_MENU, SC_SIZE - SC_MAP_MENU), tail);
    EXPECT_EQ(psp_read32(kScene + SC_ACTOR_COUNT), 0u);
    // Members built by their owners, in this order.
    EXPECT_EQ(callees(),
              (std::vector<uint32_t>{kMemsetNid, kMemsetNid, inlined::STEP5_SET, ui_layers::INIT, crt::ARRAY_CONSTRUCT,
                                                multiplayer_view::BOARD_CONSTRUCT, kMemsetNid,
                                                data_progress::UPDATE_FLAG_WORD64}));
    // The actor array has room for 18 elements of 3540 bytes, 63720 bytes in all, and each is
    // built by the actor constructor. An actor count above 18 would index past it.
    const auto arr = rk::calls_to(crt::ARRAY_CONSTRUCT)[0];
    EXPECT_EQ(arr.args[0], kScene + SC_ACTORS);
    EXPECT_EQ(arr.args[1], 18u);
    EXPECT_EQ(arr.args[2], 3540u);
    EXPECT_EQ(arr.args[3], multiplayer_draw::ACTOR_CONSTRUCT);
    EXPECT_EQ(rk::calls_to(ui_layers::INIT)[0].args[0], kScene + SC_UI);
    EXPECT_EQ(rk::calls_to(multiplayer_view::BOARD_CONSTRUCT)[0].args[0], kScene + SC_BOARD);
    // The two mask words arrive in arguments 2 and 3, since a 64-bit value starts at an even
    // argument register on MIPS.
    const auto mask = rk::calls_to(data_progress::UPDATE_FLAG_WORD64)[0];
    EXPECT_EQ(mask.args[0], data_progress::globals::PROGRESS_MODEL);
    EXPECT_EQ(mask.args[2], 0x00F0000Fu);
    EXPECT_EQ(mask.args[3], 0x80000001u);
    EXPECT_EQ(mask.args[4], 0u);
    const auto st = rk::calls_to(inlined::STEP5_SET)[0];
    EXPECT_EQ(st.args[0], kScene);
    EXPECT_EQ(st.args[1], 0u);
    EXPECT_EQ(st.args[2], 0u);
}

// Bit 0 of the flags asks for the object's own memory to be freed: 3 has it and 2 does not. The
// message window is destroyed in both cases, provided there is one.
TEST_F(Room_Object, DestructorFreesTheWindowAndTheObjectOnlyWhenAsked) {
    for (uint32_t flags : {3u, 2u}) {
        for (uint32_t window : {kWindow, 0u}) {
            // Gives each pair its own number in a failure message: flags 3 with a window is 49,
            // without one 48; flags 2 gives 33 and 32.
            SCOPED_TRACE(flags * 16 + (window != 0));
            g_log.clear();
            // The destructor zeroes the window pointer, so it is planted again for each round.
            psp_write32(kScene + SC_MESSAGE_WINDOW, window);
            psp_write32(kScene + SC_MAP_MENU, kMenu);
            rk::call(0x21BB4, {kScene, flags});
            std::vector<uint32_t> expect{data_progress::CLEAR_FLAG, multiplayer_view::BOARD_RELEASE};
            if (window) expect.push_back(ui_layers::WINDOW_DESTROY);
            // The members go in the reverse of the order in which the constructor built them:
            // board, actors, then layers.
            for (uint32_t a : {multiplayer_view::BOARD_DELETE, crt::ARRAY_DESTROY,
                               ui_layers::DESTROY}) expect.push_back(a);
            // Freeing the object has to come last, because the steps before it still work on
            // members inside it.
            if (flags & 1) expect.push_back(sys::HEAP_DELETE);
            EXPECT_EQ(callees(), expect);
            EXPECT_EQ(g_log[0].args[1], 383u);
            EXPECT_EQ(psp_read32(kScene + SC_MESSAGE_WINDOW), 0u);
            EXPECT_EQ(psp_read32(kScene + SC_MAP_MENU), kMenu); // the menu goes with leave
            EXPECT_EQ(psp_read32(kScene + shell::scene::VTABLE), 0xF7540u);
            const auto arr = rk::calls_to(crt::ARRAY_DESTROY)[0];
            EXPECT_EQ(arr.args[0], kScene + SC_ACTORS);
            EXPECT_EQ(arr.args[3], multiplayer_draw::ACTOR_DELETE);
            EXPECT_EQ(arr.args[4], 0u);
            EXPECT_EQ(arr.args[5], 0u);
            // The board is part of the scene's own memory and gets 2, with bit 0 clear. The window
            // is reached through a pointer and gets 3.
            EXPECT_EQ(rk::calls_to(multiplayer_view::BOARD_DELETE)[0].args[1], 2u);
            if (window) { EXPECT_EQ(rk::calls_to(ui_layers::WINDOW_DESTROY)[0].args[1], 3u); }
            if (flags & 1) { EXPECT_EQ(rk::calls_to(sys::HEAP_DELETE)[0].args[1], kScene); }
        }
    }
    // A null object must return before any call, even though flags 3 also ask for the memory to be
    // freed.
    g_log.clear();
    rk::call(0x21BB4, {0, 3});
    EXPECT_TRUE(g_log.empty());
}

// Two choices are independent here: the previous scene decides between opening the room archive
// and changing the music, and the link mode decides whether a link is started. All six pairs are
// run, so a mix-up of the two would show.
TEST_F(Room_Object, EnterInEachLinkModeAndAfterScene21) {
    for (uint32_t mode : {0u, 1u, 2u}) {
        for (uint32_t previous : {4u, 21u}) {
            SCOPED_TRACE(mode * 100 + previous);
            g_log.clear();
            // Starts with no arena entered; the list must be empty again at the end, which shows
            // that enter and leave are balanced.
            rk::g_arenas.clear();
            g_mode = mode;
            psp_write32(shell::globals::PREVIOUS_ID, previous);
            psp_write16(kScene + SC_ARENA, ROOM_ARENA);
            // The value 9 is a marker. A field that reads 0 afterwards was really cleared, and one
            // that still reads 9 was not touched.
            psp_write32(data_progress::globals::SCRIPT_VAR_49, 9);
            psp_write32(LINK_WORD48, 9);
            for (uint32_t off : {SC_LINK_WORD_A, SC_LINK_WORD_B, SC_LINK_FRAMES, SC_ROOM_REQUEST})
                psp_write32(kScene + off, 9);
            psp_write32(kScene + SC_PROGRESS, 0);
            rk::call(0x21CB4, {kScene});
            std::vector<uint32_t> expect{data_progress::OPEN_NOTICE, inlined::SET_FLAGS32, data_progress::SET_FLAG,
                                         data_progress::CLEAR_FLAG, data_progress::CLEAR_FLAG};
            // Coming from scene 21, no room archive is opened and no arena is entered; the two
            // music calls take their place.
            if (previous == 21) {
                for (uint32_t a : {audio_sound::BGM_CHANGE_SONG, audio_sound::BGM_REQUEST_BANK}) expect.push_back(a);
            } else {
                for (uint32_t a : {sys::HEAP_ENTER_ARENA, files_manager::OPEN_ARCHIVE_IN_PLACE,
                                   sys::HEAP_LEAVE_ARENA}) expect.push_back(a);
            }
            for (uint32_t a : {inlined::STEP5_SET, data_progress::LINK_MODE,
                               multiplayer_adhoc::LINK_STOP}) expect.push_back(a);
            // The link is stopped in every mode tried, and a start follows only in modes 1 and 2,
            // so a new link begins after the old one has been stopped.
            if (mode != 0) expect.push_back(multiplayer_adhoc::LINK_START);
            expect.push_back(inlined::SET_FLAGS32);
            EXPECT_EQ(callees(), expect);
            EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_49), 0u);
            EXPECT_EQ(psp_read32(kScene + SC_PROGRESS), data_progress::globals::PROGRESS_MODEL);
            EXPECT_EQ(psp_read_f32(kScene + SC_VIEW), -32.0f);
            EXPECT_EQ(psp_read_f32(kScene + SC_VIEW + 4), 0.0f);
            // After scene 21 the marker 9 must become 0. Leave closes a nonzero request, so a
            // stale value here would be passed on as a key.
            EXPECT_EQ(psp_read32(kScene + SC_ROOM_REQUEST), previous == 21 ? 0u : kit::name_hash(kRoomFile));
            EXPECT_TRUE(rk::g_arenas.empty());
            const auto flags = rk::calls_to(data_progress::SET_FLAG);
            EXPECT_EQ(flags[0].args[1], 644u);
            const auto cleared = rk::calls_to(data_progress::CLEAR_FLAG);
            EXPECT_EQ(cleared[0].args[1], 645u);
            EXPECT_EQ(cleared[1].args[1], 646u);
            const auto st = rk::calls_to(inlined::STEP5_SET)[0];
            // The second step value also records the way in: 1 after scene 21, where no archive
            // was requested, and 0 otherwise.
            EXPECT_EQ(st.args[2], previous == 21 ? 1u : 0u);
            // The same helper is called twice, near the start for the pad flags and at the very
            // end for the flow controller. Bit value 4 of the latter follows the link mode: on in
            // modes 1 and 2, off in mode 0.
            const auto bits = rk::calls_to(inlined::SET_FLAGS32);
            EXPECT_EQ(bits[0].args[0], sys::globals::PAD_FLAGS);
            EXPECT_EQ(bits[0].args[1], 2u);
            EXPECT_EQ(bits[0].args[2], 1u);
            EXPECT_EQ(bits[1].args[0], flow::globals::FLOW_CONTROLLER);
            EXPECT_EQ(bits[1].args[1], 4u);
            EXPECT_EQ(bits[1].args[2], mode != 0 ? 1u : 0u);
            if (previous == 21) {
                EXPECT_EQ(rk::calls_to(audio_sound::BGM_CHANGE_SONG)[0].args[1], 7u);
                EXPECT_EQ(rk::calls_to(audio_sound::BGM_REQUEST_BANK)[0].args[1], 2u);
            } else {
                const auto open = rk::calls_to(files_manager::OPEN_ARCHIVE_IN_PLACE)[0];
                EXPECT_EQ(open.args[1], 0xE6F90u);
                EXPECT_EQ(open.args[2], 0x8001u);
            }
            // The link words are reset only when a link is started. In mode 0 all four keep the 9
            // planted above.
            const uint32_t cleared_words = mode != 0 ? 0u : 9u;
            EXPECT_EQ(psp_read32(LINK_WORD48), cleared_words);
            for (uint32_t off : {SC_LINK_WORD_A, SC_LINK_WORD_B, SC_LINK_FRAMES})
                EXPECT_EQ(psp_read32(kScene + off), cleared_words);
            if (mode != 0) { EXPECT_EQ(rk::calls_to(multiplayer_adhoc::LINK_START)[0].args[1], 0u); }
        }
    }
}

// Leave stops the scripts and releases the layers before it deletes the menu, then releases one
// panel per counted actor, and closes the room file only after the cache purge.
TEST_F(Room_Object, LeaveReleasesMenuPanelsAndTheRoomFile) {
    for (uint32_t count : {0u, 2u}) {
        SCOPED_TRACE(count);
        g_log.clear();
        // Leave zeroes the menu and the room request, so both are planted again for each count.
        psp_write32(kScene + SC_MAP_MENU, kMenu);
        psp_write32(kScene + SC_ACTOR_COUNT, count);
        psp_write32(kScene + SC_ROOM_REQUEST, 0x600D);
        psp_write32(kScene + SC_EXTRA_REQUEST, 0x777);
        rk::call(0x22034, {kScene});
        std::vector<uint32_t> expect{script::STOP_ALL_SCRIPTS, ui_layers::RELEASE, partymap_objects::MENU_DELETE};
        for (uint32_t i = 0; i < count; ++i) expect.push_back(multiplayer_draw::ATTACHMENT_RELEASE);
        for (uint32_t a : {files_cache::PURGE, files_manager::CLOSE}) expect.push_back(a);
        EXPECT_EQ(callees(), expect);
        const auto panels = rk::calls_to(multiplayer_draw::ATTACHMENT_RELEASE);
        for (uint32_t i = 0; i < panels.size(); ++i)
            EXPECT_EQ(panels[i].args[0], actor(kScene, i) + multiplayer_draw::player_actor::COMPANION);
        EXPECT_EQ(rk::calls_to(files_manager::CLOSE)[0].args[1], 0x600Du);
        EXPECT_EQ(rk::calls_to(files_cache::PURGE)[0].args[1], 1u);
        EXPECT_EQ(psp_read32(kScene + SC_MAP_MENU), 0u);
        EXPECT_EQ(psp_read32(kScene + SC_ROOM_REQUEST), 0u);
        // The extra file's key must survive leave, because it has its own release hook. The actor
        // count stays as well.
        EXPECT_EQ(psp_read32(kScene + SC_EXTRA_REQUEST), 0x777u);
        EXPECT_EQ(psp_read32(kScene + SC_ACTOR_COUNT), count);
    }
    // No menu and no room file: nothing to delete or close.
    g_log.clear();
    // This run uses what the last round left behind: the menu and the room request are 0, but the
    // count is still 2. That is why two panel releases are still expected.
    rk::call(0x22034, {kScene});
    EXPECT_EQ(callees(),
              (std::vector<uint32_t>{script::STOP_ALL_SCRIPTS, ui_layers::RELEASE, multiplayer_draw::ATTACHMENT_RELEASE,
                                                multiplayer_draw::ATTACHMENT_RELEASE, files_cache::PURGE}));
}

TEST_F(Room_Object, LeaveEntriesResumeFromTheFrame) {
    psp_write32(kScene + SC_ACTOR_COUNT, 3);
    psp_write32(kScene + SC_ROOM_REQUEST, 0x600D);
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    // The first address enters inside the panel loop, the second just past it, where the purge and
    // the close are still to come.
    for (uint32_t entry : {0x220A4u, 0x220C4u}) {
        SCOPED_TRACE(entry);
        g_log.clear();
        // Each run closes this key and zeroes the field, so without a new value the second entry
        // would have nothing to close.
        psp_write32(kScene + SC_ROOM_REQUEST, 0x600D);
        psp_cpu.gpr[PSP_SP] = sp - 16;
        // The first two words stand for the caller's S0 and S1. They must be back in the registers
        // once the 16 bytes of frame are given up.
        kit::plant32(sp - 16, {0x11, 0x22, 0});
        psp_cpu.gpr[PSP_S0] = kScene;
        // Index 2 of a count of 3 leaves exactly one panel to release, that of the last actor.
        psp_cpu.gpr[PSP_S1] = 2;
        kit::call(entry);
        std::vector<uint32_t> expect;
        if (entry == 0x220A4) expect.push_back(multiplayer_draw::ATTACHMENT_RELEASE);
        for (uint32_t a : {files_cache::PURGE, files_manager::CLOSE}) expect.push_back(a);
        EXPECT_EQ(callees(), expect);
        if (entry == 0x220A4) {
            EXPECT_EQ(g_log[0].args[0], actor(kScene, 2) + multiplayer_draw::player_actor::COMPANION);
        }
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp);
        EXPECT_EQ(psp_cpu.gpr[PSP_S0], 0x11u);
        EXPECT_EQ(psp_cpu.gpr[PSP_S1], 0x22u);
    }
}

// A pending name comes first, then flag 657 picks the second name, and otherwise the first is
// used. The chosen short name is stored as the last one, while the formatted name goes to the
// script start.
TEST_F(Room_Object, ScriptStartChoosesTheNameOnceAndCutsIt) {
    // Only the pending format takes an argument: "abc" becomes "room_abc". The other two are
    // complete names.
    kit::plant_str(FMT_PENDING, "room_%s");
    kit::plant_str(FMT_FIRST, "room_first");
    kit::plant_str(FMT_SECOND, "room_second");
    kit::plant_str(NAME_FIRST, "first");
    kit::plant_str(NAME_SECOND, "second");
    struct Case {
        const char* name;
        const char* pending; // planted into the 16-byte field; 16 letters = no end
        bool flag657;
        const char* script;
        const char* last;
    };
    // In the last row the 16 letters A to P leave no room for an end mark in the field. Only 15
    // may be used, so both the script name and the stored name stop at O.
    const Case cases[] = {
        {"pending name", "abc", false, "room_abc", "abc"},
        {"pending wins over 657", "abc", true, "room_abc", "abc"},
        {"flag 657", "", true, "room_second", "second"},
        {"default", "", false, "room_first", "first"},
        {"pending fills its field", "ABCDEFGHIJKLMNOP", false, "room_ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_log.clear();
        g_flags.clear();
        if (c.flag657) g_flags.insert(657);
        // The name is planted without an end mark, so the zeros must be there first. They end the
        // short names, and clear away what a longer one left.
        kit::fill(data_progress::globals::SAVE_PENDING_ROOM_SCRIPT, 32, 0);
        kit::plant(data_progress::globals::SAVE_PENDING_ROOM_SCRIPT, c.pending, std::string(c.pending).size());
        // A marker, so the check for 0x05 shows that the start wrote the slot byte.
        psp_write8(kScene + SC_SCRIPT_SLOT, 0xEE);
        // The stack pointer is compared after the call, to show that the space taken for the name
        // was given back.
        const uint32_t sp = psp_cpu.gpr[PSP_SP];
        rk::call(0x21EC0, {kScene});
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp);
        const auto starts = rk::calls_to(script::START_SCRIPT);
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0].args[0], script::globals::SCRIPT_HOLDER);
        EXPECT_EQ(kit::str(starts[0].args[1]), c.script);
        EXPECT_EQ(psp_read8(kScene + SC_SCRIPT_SLOT), 0x05u);
        EXPECT_EQ(kit::str(data_progress::globals::SAVE_LAST_ROOM_SCRIPT), c.last);
        EXPECT_EQ(psp_read8(data_progress::globals::SAVE_PENDING_ROOM_SCRIPT), 0u); // used once
    }
    // A formatted name past 32 bytes is cut to the buffer.
    kit::plant_str(FMT_FIRST, "a_very_long_room_script_name_that_goes_on");
    // The last case emptied the pending name, and with the flags cleared too, the choice falls to
    // the first name, whose format was just replaced by a long one.
    g_log.clear();
    g_flags.clear();
    rk::call(0x21EC0, {kScene});
    // The format has 41 letters; 31 of them and the end mark fill the 32 bytes.
    EXPECT_EQ(kit::str(rk::calls_to(script::START_SCRIPT)[0].args[1]), "a_very_long_room_script_name_th");
}

// In mode 2 no script is started and the slot byte keeps its marker. A receiver address is stored
// for the link instead, so the script choice has no direct effect here.
TEST_F(Room_Object, ScriptStartInALinkedModeSetsTheReceiverInstead) {
    kit::plant_str(FMT_SECOND, "room_second");
    kit::plant_str(NAME_SECOND, "second");
    // The pending name would win in mode 0. Here it is emptied without being used, and "second" is
    // recorded as the last name.
    kit::plant_str(data_progress::globals::SAVE_PENDING_ROOM_SCRIPT, "abc");
    g_mode = 2;
    g_flags.insert(657);
    psp_write8(kScene + SC_SCRIPT_SLOT, 0xEE);
    rk::call(0x21EC0, {kScene});
    EXPECT_TRUE(rk::calls_to(script::START_SCRIPT).empty());
    EXPECT_EQ(psp_read8(kScene + SC_SCRIPT_SLOT), 0xEEu);
    EXPECT_EQ(psp_read32(multiplayer_adhoc::globals::RECEIVER_A), 0x23590u);
    EXPECT_EQ(psp_read8(data_progress::globals::SAVE_PENDING_ROOM_SCRIPT), 0u);
    // The order matters to the check: 657 is set first, then 383, the flag that the scene's
    // destructor clears again.
    const auto sets = rk::calls_to(data_progress::SET_FLAG);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].args[1], 657u);
    EXPECT_EQ(sets[1].args[1], 383u);
    const auto clear = rk::calls_to(multiplayer_adhoc::FLAG_CLEAR);
    ASSERT_EQ(clear.size(), 1u);
    EXPECT_EQ(clear[0].args[0], multiplayer_adhoc::globals::LINK_LAYER);
    EXPECT_EQ(clear[0].args[1], 1u);
    EXPECT_EQ(kit::str(data_progress::globals::SAVE_LAST_ROOM_SCRIPT), "second");
}

} // namespace
} // namespace roomk
