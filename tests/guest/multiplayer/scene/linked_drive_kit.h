// A small world around the linked modes' drivers: the state setters, the
// word store, the heap, the actor array and the name hash behave as their
// owners do; the link layer's status words and the handshake byte live in
// guest memory, so a test (or a scripted peer) drives the drivers by
// writing them; every other callee records its call and answers from a
// table of results (0 unless a test says otherwise).
#pragma once

#include "linked_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/savedata/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/flow/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/multiplayer/draw/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/script/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/windows/exports.h"

#include <map>

namespace lk {

// Stored as the scene's message window. The window calls are answered by fakes, so nothing in this
// kit writes a window record at this address; what matters is that it is not 0.
constexpr uint32_t kWindow = 0x08C00000;
constexpr uint32_t kHeapAt = 0x09000000;
// Wider than the 0x200 bytes that the base fixture fills, so roster entries further into the model
// also hold 0xEE until a test writes them.
constexpr uint32_t kProgressSpan = 0x700;
constexpr uint32_t kHostFlag = multiplayer_adhoc::globals::IS_HOST;

// Address of entry i in the progress model. There is no bounds check: the tests pass 0 to 3, one
// entry for each player slot.
inline uint32_t roster(uint32_t i) {
    return kProgressModel + scenes::link_roster::ENTRIES + scenes::link_roster::ENTRY_SIZE * i;
}
inline uint32_t placement(uint32_t i) { return mp_scene::placement(kScene, i); }

// Replaces the base fixture's plain zero answers with table lookups and leaves the scene in free
// movement with an open link. A test then changes guest memory or the result table and calls the
// driver frame by frame.
struct LinkedDriveTest : LinkedTest {
    std::map<uint32_t, uint32_t> result; // v0 of the plain fakes by address
    // While this is false the heap answers 0, which lets a test hold the driver in a state that
    // needs an allocation.
    bool alloc_ok = true;
    // The next address to hand out. Nothing is given back, and since each test gets a fresh
    // fixture object, it starts at kHeapAt again every time.
    uint32_t heap_next = kHeapAt;

    // Looked up when the fake is called, not when it is registered, so a test can change an answer
    // between two frames. An address without an entry answers 0.
    uint32_t v0_of(uint32_t a) const {
        const auto it = result.find(a);
        return it == result.end() ? 0u : it->second;
    }

    void SetUp() override {
        // The base goes first because it drops the old fakes and clears the log. The answers
        // registered below would be lost otherwise, and some of them (the sends and the window
        // close) deliberately replace the base's.
        LinkedTest::SetUp();
        using rk::answer;
        // Each fake captures its own address by value along with the fixture, so one lambda body
        // serves the whole list and still finds the right table entry.
        for (uint32_t a :
             {files_manager::STATUS_OR_READY, audio_sound::BGM_CHANGE_SONG, audio_sound::BGM_REQUEST_BANK,
              audio_sound::UPDATE_BANKS, LK_ROOM_SCRIPT_START, ui_layers::ALLOC_TABLES,
              ui_layers::SET_FLOW_KEY, multiplayer_view::BOARD_REBUILD, ui_layers::WINDOW_DESTROY,
              ui_layers::WINDOW_INIT, ui_layers::WINDOW_RESET, ui_layers::WINDOW_LOAD,
              multiplayer_view::BOARD_RESOURCE_SETUP, multiplayer_draw::ACTOR_CONSTRUCT, multiplayer_draw::ACTOR_LOAD,
              multiplayer_draw::ACTOR_DELETE, ui_layers::LOADING,
              ui_layers::WINDOW_LOADING, data_progress::SET_FLAG,
              multiplayer_view::BOARD_POSITION_ELEMENTS, data_progress::CLEAR_FLAG, sys::FADE_IN,
              data_progress::CLOSE_NOTICE, multiplayer_adhoc::LOCAL_PLAYER_ID, data_progress::FILE_LINKED_PLAYER,
              multiplayer_adhoc::SET_PEER, multiplayer_adhoc::PUBLISH_HELLO, audio_sound::PLAY_SYSTEM_SOUND,
              multiplayer_adhoc::LEAVE_GROUP, ui_layers::WINDOW_CLOSED, multiplayer_draw::ACTOR_UPDATE,
              multiplayer_draw::ACTOR_POSE_STEP, multiplayer_draw::ACTOR_SHOW_POSE_CODE,
              multiplayer_adhoc::EVENT_SEND_STEP,
              script::START_SCRIPT, multiplayer_adhoc::SEND_REQUEST, sys::FADE_OUT, multiplayer_adhoc::LINK_START,
              flow::START_RUN_43, multiplayer_adhoc::LINK_STOP, multiplayer_adhoc::NET_SHUTDOWN,
              data_progress::SET_LINK_MODE, shell::REQUEST_SCENE, multiplayer_adhoc::REPLY_WAIT_STEP,
              multiplayer_adhoc::REPLY_WAIT_CLEAR, flow::RUN_RECORDS_COMMAND,
              script::SCRIPT_RUNNING, ui_dialogs::MSG_DIALOG_STATUS, multiplayer_adhoc::FLAG_READY_REQUEST,
              ui_layers::WINDOW_CLOSE, ui_layers::WINDOW_OPEN, ui_windows::WINDOW_SET_TEXTS,
              ui_windows::WINDOW_SET_CHOICES, multiplayer_view::BOARD_VIEW_STEP, ui_layers::UPDATE,
              ui_windows::WINDOW_UPDATE, ui_dialogs::NOTICE_BY_NUMBER, multiplayer_draw::ACTOR_SHOW_POSE_ELEMENT,
              data_savedata::START_SAVE, data_savedata::DRIVE_REQUEST, multiplayer_adhoc::FLAG_SET,
              multiplayer_adhoc::FLAG_AGREEMENT_STEP, multiplayer_adhoc::NUMBER_PLAYERS,
              multiplayer_adhoc::SLOT_OF_PLAYER,
              multiplayer_adhoc::SEND_CONTROL, multiplayer_adhoc::BUILD_MESSAGE, multiplayer_adhoc::LINK_SEND})
            answer(a, [this, a](const rk::Call&) { return v0_of(a); });
        // A reset actor is not loaded: its step state is 0.
        answer(multiplayer_draw::ACTOR_RESET, [](const rk::Call& c) { psp_write32(c.args[0], 0); return 0u; });
        // These run the real code as well as being recorded, so the driver's steps and its actor
        // array really change in scene memory, and call lists in the tests include their
        // addresses.
        for (uint32_t a : {inlined::STEP5_ADVANCE, inlined::STEP2_SET, inlined::STORE_WORD,
                           inlined::PLAYER_ACTORS_CLEAR, inlined::PLAYER_ACTORS_PUSH})
            scn::real_inline(a);
        answer(sys::HEAP_ALLOC, [this](const rk::Call& c) {
            if (!alloc_ok) return 0u;
            const uint32_t at = heap_next;
            // Sizes round up to 16 bytes so that every block stays aligned like kHeapAt: a request
            // for 100 bytes advances by 112.
            heap_next += (c.args[1] + 15) & ~15u;
            return at;
        });
        answer(sys::NAME_HASH, [](const rk::Call& c) { return kit::name_hash(kit::str(c.args[0])); });

        // Module strings whose keys the drivers hand on.
        kit::plant_str(LK_PROMPT_TEXT_1, "ASK_READY");
        kit::plant_str(LK_PROMPT_TEXT_2, "WAIT_OTHERS");
        // Each prompt text is a different string, so its hash shows which one the driver passed to
        // the window.
        kit::plant_str(LK_PROMPT_TEXT_10, "HOST_ASKS");
        kit::plant_str(LK_CHOICE_FIRST, "YES");
        kit::plant_str(LK_CHOICE_SECOND, "NO");
        kit::plant_str(LK_EXPLAIN_SCRIPT, "EXPLAIN");
        kit::plant_str(LK_WINDOW_LAYOUT, "WINDOW_LAYOUT");
        // The pattern makes a field that no test wrote recognisable, such as 0xEEEE for a 16-bit
        // value. The fill has to come before set_slot, which writes into the same model.
        kit::fill(kProgressModel, kProgressSpan, 0xEE);
        set_slot(1);
        // Clears 24 words, where the base clears only the first ten, so no status word is pending
        // when a test begins.
        kit::fill(multiplayer_adhoc::globals::LINK_LAYER, 0x60, 0);
        kit::fill(multiplayer_adhoc::globals::ADHOC_LINK, 0x120, 0);
        psp_write32(multiplayer_adhoc::globals::ADHOC_LINK, 19); // the link is open
        // Agrees with set_slot(1) above: the link layer and the progress model must name the same
        // player.
        psp_write32(multiplayer_adhoc::globals::LINK_LOCAL_SLOT, 1);
        // Record 1 is the local slot's. It is written after the two fills so that neither can wipe
        // it.
        psp_write32(multiplayer_adhoc::globals::LINK_PEERS + multiplayer_adhoc::peer_record::SIZE, 4);
        // 0 means that no answer has been given yet; the prompt states wait for as long as it
        // reads 0.
        psp_write32(data_progress::globals::SCRIPT_VAR_184, 0);
        psp_write32(kScene + SC_MESSAGE_WINDOW, kWindow);
        psp_write32(kScene + SC_ACTOR_COUNT, 0);
        // 200 is the value at which the gate is open. With another value, such as 150, the driver
        // does not reach its states.
        psp_write32(kScene + SC_LINK_WORD_A, 200);
        psp_write32(kScene + SC_LINK_FRAMES, 0);
        // All four slots get a position although the actor count is 0, because tests address
        // actors by slot. Without this the floats would read 0xEEEEEEEE, about -3.7e28.
        for (uint32_t i = 0; i < 4; ++i) {
            psp_write_f32(actor(i) + multiplayer_draw::player_actor::POS_X, 200.0f);
            psp_write_f32(actor(i) + multiplayer_draw::player_actor::POS_Y, 150.0f);
        }
        psp_write_f32(kScene + SC_VIEW, 0.0f);
        psp_write_f32(kScene + SC_VIEW + 4, 0.0f);
        psp_write_f32(kScene + SC_VIEW + 8, 0.0f);
        // Free movement is the starting point, so a test that wants another state has to set it
        // itself.
        set_state(4);
    }
    // Clears the first ten words before writing the state, so that no step value from an earlier
    // state carries over. The gate written in SetUp survives this, and the tests depend on that.
    void set_state(uint32_t s) {
        for (uint32_t k = 0; k < 10; ++k) psp_write32(kScene + 4 * k, 0);
        psp_write32(kScene + shell::scene::STATE, s);
    }
    uint32_t state() const { return psp_read32(kScene + shell::scene::STATE); }
    // The control messages sent so far: their types.
    static std::vector<uint32_t> control_types() {
        // In log order, so a test can compare the whole list. Only messages recorded since the log
        // was last cleared are included.
        std::vector<uint32_t> out;
        for (const rk::Call& c : calls_to(multiplayer_adhoc::SEND_CONTROL)) out.push_back(c.args[2]);
        return out;
    }
    static bool called(uint32_t a) { return !calls_to(a).empty(); }
};

} // namespace lk
