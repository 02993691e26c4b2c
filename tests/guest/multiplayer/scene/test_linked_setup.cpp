// The linked set-up step state by state: files and song, sound banks, the
// built field (window, placements, four actors from the work area), the
// wait for everything and for the host, and the host's or the guest's
// hand-over when the field opens; the placement builder and the character
// mapping as tables.
#include "linked_drive_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/multiplayer/draw/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

#include <algorithm>

using namespace lk;

namespace {

// SetUp leaves the scene with no file requests, a finished board, the guest role and a host in
// state 2, so each test changes just the condition it is about. Tests choose a state with
// set_state, run one frame with step and read the call log, the state and guest memory.
struct LinkedSetupTest : LinkedDriveTest {
    // One byte image per append, in order; the work area itself is reused for the next actor and
    // cannot be inspected afterwards.
    std::vector<std::vector<uint8_t>> appended;
    void SetUp() override {
        LinkedDriveTest::SetUp();
        psp_write32(kScene + SC_ROOM_REQUEST, 0);
        psp_write32(kScene + SC_EXTRA_REQUEST, 0);
        // 6 is the value that state 3 accepts as a finished board; 5 and a negative value hold it
        // back.
        psp_write32(kScene + SC_BOARD_STATE, 6);
        psp_write32(kHostFlag, 0);
        g_peer = {2, 4, 0, 0};
        // The real append, recorded with the actor as it stood when appended.
        const psp_fn push = kit::real_fn(guest_inline_table(), inlined::PLAYER_ACTORS_PUSH);
        // The snapshot is taken before the real append runs, so it shows the actor exactly as the
        // set-up step handed it over. The real append still has to run, because the scene's own
        // actor list is used afterwards.
        kit::fake(inlined::PLAYER_ACTORS_PUSH, 0, [this, push] {
            rk::record(inlined::PLAYER_ACTORS_PUSH);
            appended.push_back(kit::bytes(psp_cpu.gpr[PSP_A1], multiplayer_draw::player_actor::SIZE));
            push();
        });
    }
    uint32_t step() { return rk::call(0x25364, {kScene}); }
    // Gives the scene n actors whose first word is 1, which state 3 takes as loaded; 0 or a
    // negative value there makes it wait.
    void ready_actors(uint32_t n) {
        psp_write32(kScene + SC_ACTOR_COUNT, n);
        for (uint32_t i = 0; i < n; ++i) psp_write32(actor(i), 1);
    }
};

} // namespace

TEST_F(LinkedSetupTest, FilesThenSongThenSoundBanks) {
    struct Row {
        uint32_t room, extra, room_status, extra_status;
        bool on;
    };
    // A request of 0 means that there is no file to wait for, and any status other than 0 counts
    // as ready, as the row with 5 shows. The last two rows have one file ready and the other not,
    // which must hold the state either way.
    const Row rows[] = {
        {0, 0, 0, 0, true},        {0x111, 0, 0, 0, false}, {0x111, 0, 1, 0, true},  {0, 0x222, 0, 0, false},
        {0, 0x222, 0, 5, true},    {0x111, 0x222, 1, 0, false}, {0x111, 0x222, 0, 1, false},
    };
    for (const Row& w : rows) {
        SCOPED_TRACE(testing::Message() << w.room << " " << w.extra << " " << w.room_status << w.extra_status);
        set_state(0);
        psp_write32(kScene + SC_ROOM_REQUEST, w.room);
        psp_write32(kScene + SC_EXTRA_REQUEST, w.extra);
        // Answers by request number, so the two files can be in different states in the same
        // frame.
        rk::answer(files_manager::STATUS_OR_READY,
                   [&w](const rk::Call& c) { return c.args[1] == 0x111 ? w.room_status : w.extra_status; });
        g_log.clear();
        EXPECT_EQ(step(), 1u);
        std::vector<uint32_t> asked;
        for (const rk::Call& c : calls_to(files_manager::STATUS_OR_READY)) {
            EXPECT_EQ(c.args[0], files_manager::globals::FILE_MANAGER);
            asked.push_back(c.args[1]);
        }
        // Both files are asked about even when the first is not ready yet, so a pending first
        // request must not cut the check short.
        std::vector<uint32_t> want;
        if (w.room) want.push_back(w.room);
        if (w.extra) want.push_back(w.extra);
        EXPECT_EQ(asked, want);
        EXPECT_EQ(state(), w.on ? 1u : 0u);
        if (w.on) {
            EXPECT_EQ(calls_to(audio_sound::BGM_CHANGE_SONG)[0].args[1], 7u);
            EXPECT_EQ(calls_to(audio_sound::BGM_REQUEST_BANK)[0].args[1], 2u);
            // The state moves on only after the song and the bank have been requested.
            EXPECT_EQ(rk::callees().back(), inlined::STEP5_ADVANCE);
        } else {
            EXPECT_FALSE(called(audio_sound::BGM_CHANGE_SONG));
        }
    }
    // Runs the loading case first and then the finished one: state 1 stays while the banks load,
    // and the room script starts once they are done.
    for (uint32_t loading : {1u, 0u}) {
        set_state(1);
        result[audio_sound::UPDATE_BANKS] = loading;
        g_log.clear();
        step();
        EXPECT_EQ(state(), loading ? 1u : 2u);
        if (!loading) {
            EXPECT_EQ(rk::callees(),
                      (std::vector<uint32_t>{audio_sound::UPDATE_BANKS, inlined::STEP5_ADVANCE, LK_ROOM_SCRIPT_START}));
            EXPECT_EQ(calls_to(LK_ROOM_SCRIPT_START)[0].args[0], kScene);
        }
    }
}

TEST_F(LinkedSetupTest, StateTwoBuildsTheFieldAndFourActors) {
    set_state(2);
    // With local slot 2 and choice 3, the slots get table entries 0, 1, 3 and 0, which is where
    // the codes and variants expected below come from.
    set_slot(2);
    for (uint32_t i = 0; i < 4; ++i) {
        psp_write8(roster(i), scenes::link_roster_entry::PRESENT_SHOWN);
        // 0xFFF0 and up would be negative as signed halfwords; the actors must get them as 65520
        // and up.
        psp_write16(roster(i) + scenes::link_roster_entry::X, 0xFFF0 + i);
        psp_write16(roster(i) + scenes::link_roster_entry::Y, 100 + i);
        psp_write8(placement(i) + PL_OPTION, (uint8_t)(0x40 + i));
    }
    psp_write32(data_progress::globals::SCRIPT_VAR_63, 3);
    EXPECT_EQ(step(), 1u);
    EXPECT_EQ(state(), 3u);
    // The order matters: the old window goes before the new one is allocated, and the actor list
    // is cleared before any actor is appended.
    const std::vector<uint32_t> head = {ui_layers::ALLOC_TABLES, ui_layers::SET_FLOW_KEY,
                                        multiplayer_view::BOARD_REBUILD, ui_layers::WINDOW_DESTROY, sys::HEAP_ALLOC,
                                        ui_layers::WINDOW_INIT, sys::NAME_HASH, ui_layers::WINDOW_RESET,
                                        ui_layers::WINDOW_LOAD,
                                        multiplayer_view::BOARD_RESOURCE_SETUP, inlined::PLAYER_ACTORS_CLEAR};
    const std::vector<uint32_t> all = rk::callees();
    ASSERT_GE(all.size(), head.size());
    EXPECT_EQ(std::vector<uint32_t>(all.begin(), all.begin() + head.size()), head);
    EXPECT_EQ(g_log[0].args[1], 80u);
    EXPECT_EQ(g_log[0].args[2], 800u);
    EXPECT_EQ(g_log[1].args[1], 1u);
    EXPECT_EQ(g_log[3].args[0], kWindow);
    // The old window is destroyed with 3, whereas the actors below get 2 and are not freed.
    EXPECT_EQ(g_log[3].args[1], 3u);
    EXPECT_EQ(g_log[4].args[1], 0x33A4u);
    // The scene must now point to the new block, since the old window is gone.
    EXPECT_EQ(psp_read32(kScene + SC_MESSAGE_WINDOW), kHeapAt);
    EXPECT_EQ(g_log[7].args[0], kHeapAt);
    EXPECT_EQ(g_log[7].args[1], kit::name_hash(kit::str(LK_WINDOW_LAYOUT)));

    const auto loads = calls_to(multiplayer_draw::ACTOR_LOAD);
    ASSERT_EQ(loads.size(), 4u);
    ASSERT_EQ(appended.size(), 4u);
    const uint32_t codes[4] = {0x65, 0x65, 0x66, 0x65}, variants[4] = {0, 1, 1, 0};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const rk::Call& c = loads[i];
        // The second argument is the character id derived from the code: 0x66 gives 1 and 0x65
        // gives 0.
        EXPECT_EQ(c.args[1], codes[i] == 0x66 ? 1u : 0u);
        EXPECT_EQ(c.args[2], variants[i]);
        EXPECT_EQ(c.args[3], codes[i]);
        EXPECT_EQ(c.args[4], 0x40 + i);
        // Two values step along with the index: 34, 36, 38, 40 here and 0, 50, 100, 150 in the
        // next argument.
        EXPECT_EQ(c.args[5], 34 + 2 * i);
        EXPECT_EQ(c.args[6], 50 * i);
        // The local slot's actor is loaded with 1, the other three with 4.
        EXPECT_EQ(c.args[7], i == 2 ? 1u : 4u);
        const std::vector<uint8_t>& a = appended[i];
        // The snapshot is a plain byte vector, so values are put together by hand, low byte first.
        auto u16 = [&a](uint32_t at) { return (uint32_t)(a[at] | a[at + 1] << 8); };
        auto f32 = [&a](uint32_t at) {
            uint32_t u = 0;
            for (uint32_t k = 0; k < 4; ++k) u |= (uint32_t)a[at + k] << (8 * k);
            return psp_u2f(u);
        };
        EXPECT_EQ(u16(multiplayer_draw::player_actor::MODE), 1u);
        EXPECT_EQ(u16(multiplayer_draw::player_actor::HOME), 1u);
        EXPECT_EQ(f32(multiplayer_draw::player_actor::POS_X), (float)(0xFFF0 + i));
        EXPECT_EQ(f32(multiplayer_draw::player_actor::POS_Y), (float)(100 + i));
    }
    // Each actor is reset, loaded, appended and only then destroyed.
    std::vector<uint32_t> life;
    for (const rk::Call& c : g_log)
        if (c.addr == multiplayer_draw::ACTOR_RESET || c.addr == multiplayer_draw::ACTOR_LOAD ||
            c.addr == inlined::PLAYER_ACTORS_PUSH || c.addr == multiplayer_draw::ACTOR_DELETE)
            life.push_back(c.addr);
    std::vector<uint32_t> want_life;
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t a : {multiplayer_draw::ACTOR_RESET, multiplayer_draw::ACTOR_LOAD, inlined::PLAYER_ACTORS_PUSH,
                           multiplayer_draw::ACTOR_DELETE})
            want_life.push_back(a);
    EXPECT_EQ(life, want_life);
    // Each actor in the same work area, reset against the scene's layers
    // and board, and destroyed there without being freed.
    const auto resets = calls_to(multiplayer_draw::ACTOR_RESET), deletes = calls_to(multiplayer_draw::ACTOR_DELETE);
    ASSERT_EQ(deletes.size(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(resets[i].args[0], loads[0].args[0]);
        EXPECT_EQ(resets[i].args[1], kScene + SC_UI);
        EXPECT_EQ(resets[i].args[2], kScene + SC_BOARD);
        EXPECT_EQ(deletes[i].args[0], loads[0].args[0]);
        EXPECT_EQ(deletes[i].args[1], 2u);
    }
    // The work area lies below the top of the guest stack, and the next check confirms that the
    // window was the only heap allocation.
    EXPECT_LT(loads[0].args[0], kit::kStackTop);
    EXPECT_EQ(calls_to(sys::HEAP_ALLOC).size(), 1u);
}

TEST_F(LinkedSetupTest, WindowWithoutRoomIsTriedAgainNextFrame) {
    set_state(2);
    // Makes the heap refuse the window, so the step has to stop there and stay in state 2.
    alloc_ok = false;
    step();
    EXPECT_EQ(state(), 2u);
    // The field has to be empty after the failure, since the old window is already destroyed and a
    // leftover pointer would be destroyed again on the next try.
    EXPECT_EQ(psp_read32(kScene + SC_MESSAGE_WINDOW), 0u);
    EXPECT_EQ(rk::callees().back(), sys::HEAP_ALLOC);
    EXPECT_EQ(linked_refusals(R_WINDOW_ALLOC), 1u);
    alloc_ok = true;
    g_log.clear();
    step();
    EXPECT_EQ(state(), 3u);
    // Nothing is left to destroy on the second try, and the rest of state 2 then runs in full,
    // with all four actors.
    EXPECT_FALSE(called(ui_layers::WINDOW_DESTROY));
    EXPECT_EQ(calls_to(ui_layers::WINDOW_INIT)[0].args[0], kHeapAt);
    EXPECT_EQ(calls_to(multiplayer_draw::ACTOR_LOAD).size(), 4u);
}

TEST_F(LinkedSetupTest, StateThreeWaitsForEveryPart) {
    struct Row {
        const char* what;
        std::function<void(LinkedSetupTest&)> spoil;
    };
    // Each row spoils exactly one condition of an otherwise ready scene, and the first spoils none
    // to prove that the scene really opens. The values with the top bit set check that the board
    // state and the actor word are compared as signed numbers.
    const Row rows[] = {
        {"nothing", [](LinkedSetupTest&) {}},
        {"layers", [](LinkedSetupTest& t) { t.result[ui_layers::LOADING] = 1; }},
        {"board", [](LinkedSetupTest&) { psp_write32(kScene + SC_BOARD_STATE, 5); }},
        {"board negative", [](LinkedSetupTest&) { psp_write32(kScene + SC_BOARD_STATE, 0x80000006); }},
        {"window", [](LinkedSetupTest& t) { t.result[ui_layers::WINDOW_LOADING] = 1; }},
        {"last actor", [](LinkedSetupTest&) { psp_write32(actor(3), 0); }},
        {"first actor", [](LinkedSetupTest&) { psp_write32(actor(0), 0xFFFFFFFF); }},
        {"sound banks", [](LinkedSetupTest& t) { t.result[audio_sound::UPDATE_BANKS] = 1; }},
        {"host", [](LinkedSetupTest&) { g_peer[0] = 4; }},
    };
    for (const Row& w : rows) {
        SCOPED_TRACE(w.what);
        // Everything is set up again for each row, because the previous row's fault would
        // otherwise still hold the state.
        set_state(3);
        ready_actors(4);
        psp_write32(kScene + SC_BOARD_STATE, 6);
        psp_write32(kScene + SC_LINK_WORD_B, 5);
        result.clear();
        g_peer = {2, 4, 0, 0};
        w.spoil(*this);
        g_log.clear();
        step();
        const bool open = std::string(w.what) == "nothing";
        EXPECT_EQ(state(), open ? 4u : 3u);
        // Every test is made every frame, in order.
        std::vector<uint32_t> probes;
        for (uint32_t a : rk::callees())
            if (a == ui_layers::LOADING || a == ui_layers::WINDOW_LOADING || a == audio_sound::UPDATE_BANKS || a == multiplayer_adhoc::PEER_STATE)
                probes.push_back(a);
        // All four questions are asked in this order in every row, so one part that is not ready
        // does not stop the later ones from being polled.
        EXPECT_EQ(probes,
                  (std::vector<uint32_t>{ui_layers::LOADING, ui_layers::WINDOW_LOADING, audio_sound::UPDATE_BANKS, multiplayer_adhoc::PEER_STATE}));
        // The actors are started only in the frame in which the field opens.
        EXPECT_EQ(called(inlined::STEP2_SET), open);
    }
    // With no actors the loop has nothing to wait for.
    set_state(3);
    result.clear();
    g_peer = {2, 4, 0, 0};
    // The count alone is set to 0, and the field opens without any actor being started.
    psp_write32(kScene + SC_ACTOR_COUNT, 0);
    g_log.clear();
    step();
    EXPECT_EQ(state(), 4u);
    EXPECT_FALSE(called(inlined::STEP2_SET));
}

TEST_F(LinkedSetupTest, StateThreeWithoutAWindowDoesNotAskIt) {
    set_state(3);
    ready_actors(1);
    // A missing window is not a reason to wait: it is counted as a refusal once, and the field
    // still opens.
    psp_write32(kScene + SC_MESSAGE_WINDOW, 0);
    step();
    EXPECT_FALSE(called(ui_layers::WINDOW_LOADING));
    EXPECT_EQ(state(), 4u);
    EXPECT_EQ(linked_refusals(R_NO_WINDOW), 1u);
}

TEST_F(LinkedSetupTest, GuestCallsTheHostEveryThirtyOneFrames) {
    set_state(3);
    ready_actors(4);
    // Starting at 2 lets two frames pass before the first call, which is why the first send falls
    // on frame 2.
    psp_write32(kScene + SC_LINK_WORD_B, 2);
    // State 4 keeps the guest waiting, so the scene stays in state 3 for the whole run.
    g_peer[0] = 4;
    std::vector<uint32_t> sent_on;
    // 70 frames are enough for three sends, which shows the interval twice.
    for (uint32_t f = 0; f < 70; ++f) {
        g_log.clear();
        step();
        for (const rk::Call& c : calls_to(multiplayer_adhoc::SEND_CONTROL)) {
            EXPECT_EQ(c.args[1], 0u);
            EXPECT_EQ(c.args[2], 80000001u);
            // Joining the arguments with OR checks in one go that all four are zero.
            EXPECT_EQ(c.args[3] | c.args[4] | c.args[5] | c.args[6], 0u);
            sent_on.push_back(f);
        }
    }
    // 33 - 2 and 64 - 33 are both 31 frames.
    EXPECT_EQ(sent_on, (std::vector<uint32_t>{2, 33, 64}));
    EXPECT_EQ(state(), 3u);
    // A host that timed out does not hold the field back.
    g_peer[0] = multiplayer_adhoc::peer_record::STATE_TIMED_OUT;
    g_log.clear();
    step();
    EXPECT_EQ(state(), 4u);
    EXPECT_TRUE(calls_to(multiplayer_adhoc::SEND_CONTROL).empty());
}

TEST_F(LinkedSetupTest, FieldOpensForTheGuestAndForTheHost) {
    // The calls that host and guest share. STEP2_SET appears twice because the scene has two
    // actors, so the list has to change along with ready_actors below.
    const std::vector<uint32_t> common = {inlined::STEP2_SET, inlined::STEP2_SET, data_progress::SET_FLAG,
                                          multiplayer_view::BOARD_POSITION_ELEMENTS, ui_layers::SET_FLOW_KEY,
                                          data_progress::CLEAR_FLAG, sys::FADE_IN, data_progress::CLOSE_NOTICE};
    // Only the exact value 1 makes this side the host; 2 must behave like 0.
    for (uint32_t flag : {0u, 1u, 2u}) {
        SCOPED_TRACE(flag);
        const bool host = flag == 1;
        set_state(3);
        ready_actors(2);
        psp_write32(kHostFlag, flag);
        // 0 is not a state that would let a guest through, so the host opening anyway shows that
        // it does not wait for this peer.
        g_peer[0] = host ? 0 : 2; // the host never asks itself
        // These start values differ from the ones expected after opening, so the checks below
        // prove that they are really written.
        psp_write32(data_progress::globals::SCRIPT_VAR_58, 5);
        psp_write_f32(kScene + SC_VIEW, 9.0f);
        psp_write_f32(kScene + SC_VIEW + 4, 9.0f);
        psp_write32(data_progress::globals::SCRIPT_VAR_212, 0x12345678);
        psp_write32(data_progress::globals::SCRIPT_VAR_213, 0x9ABCDEF0);
        result[multiplayer_adhoc::LOCAL_PLAYER_ID] = 2;
        g_log.clear();
        step();
        EXPECT_EQ(state(), 4u);
        std::vector<uint32_t> calls = rk::callees();
        // The readiness questions come first in the log; the shared sequence is compared from the
        // first actor start onwards.
        const auto first = std::find(calls.begin(), calls.end(), inlined::STEP2_SET);
        ASSERT_NE(first, calls.end());
        EXPECT_EQ(std::vector<uint32_t>(first, first + common.size()), common);
        EXPECT_EQ(calls_to(inlined::STEP2_SET)[1].args[0], actor(1));
        EXPECT_EQ(calls_to(inlined::STEP2_SET)[1].args[2], 2u);
        EXPECT_EQ(calls_to(data_progress::SET_FLAG)[0].args[1], 646u);
        EXPECT_EQ(calls_to(data_progress::CLEAR_FLAG)[0].args[1], 644u);
        EXPECT_EQ(calls_to(multiplayer_view::BOARD_POSITION_ELEMENTS)[0].args[1], kScene + SC_VIEW);
        // State 2 set the flow key to 1; opening the field sets it back to 0.
        EXPECT_EQ(calls_to(ui_layers::SET_FLOW_KEY).back().args[1], 0u);
        EXPECT_EQ(calls_to(sys::FADE_IN)[0].args[0], sys::globals::FADER);
        EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_58), 0xFFFFFFFFu);
        EXPECT_EQ(psp_read_f32(kScene + SC_VIEW), -32.0f);
        EXPECT_EQ(psp_read_f32(kScene + SC_VIEW + 4), 0.0f);
        const std::vector<uint32_t> tail(first + common.size(), calls.end());
        if (host) {
            EXPECT_EQ(tail,
                      (std::vector<uint32_t>{multiplayer_adhoc::LOCAL_PLAYER_ID, data_progress::FILE_LINKED_PLAYER, multiplayer_adhoc::SET_PEER, multiplayer_adhoc::PUBLISH_HELLO,
                                                   inlined::STEP5_ADVANCE}));
            const rk::Call u = calls_to(data_progress::FILE_LINKED_PLAYER)[0];
            EXPECT_EQ(u.args[1], data_progress::globals::SAVE_PLAYER_NAME);
            EXPECT_EQ(u.args[2], multiplayer_adhoc::globals::ADHOC_LINK + 184 + 20 * 2);
            // Player id 2 selects the third 20-byte entry from offset 184, so the address is 224
            // bytes into the link.
            EXPECT_EQ(calls_to(multiplayer_adhoc::SET_PEER)[0].args[1], 0u);
            EXPECT_EQ(calls_to(multiplayer_adhoc::SET_PEER)[0].args[2], 2u);
            EXPECT_EQ(calls_to(multiplayer_adhoc::SET_PEER)[0].args[3], 0u);
            EXPECT_EQ(calls_to(multiplayer_adhoc::PUBLISH_HELLO)[0].args[0],
                      multiplayer_adhoc::globals::ADHOC_LINK + multiplayer_adhoc::adhoc_link::MATCHING);
            // The two script variables are copied whole into the link, while the play record keeps
            // only the low half of the first, 0x5678.
            EXPECT_EQ(psp_read32(multiplayer_adhoc::globals::ADHOC_LINK + 144), 0x12345678u);
            EXPECT_EQ(psp_read32(multiplayer_adhoc::globals::ADHOC_LINK + 148), 0x9ABCDEF0u);
            EXPECT_EQ(psp_read32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::SLOT_WORDS_A) &
                          0xFFFF,
                      0x5678u)
                << "own profile copied";
            EXPECT_FALSE(called(multiplayer_adhoc::PEER_STATE));
            EXPECT_TRUE(calls_to(multiplayer_adhoc::SEND_CONTROL).empty());
        } else {
            EXPECT_EQ(tail,
                      (std::vector<uint32_t>{multiplayer_adhoc::BUILD_MESSAGE, multiplayer_adhoc::LINK_SEND, audio_sound::PLAY_SYSTEM_SOUND, inlined::STEP5_ADVANCE}));
            // 124 is 92 payload bytes plus the 32 that every message adds, the smallest length at
            // which the receiver takes a type 2 message.
            EXPECT_EQ(calls_to(multiplayer_adhoc::LINK_SEND)[0].args[3], 124u);
            EXPECT_EQ(calls_to(audio_sound::PLAY_SYSTEM_SOUND)[0].args[1], 1038u);
        }
    }
}

TEST_F(LinkedSetupTest, HostWithAPlayerIdOutsideTheGroupSkipsOnlyTheRecordUpdate) {
    set_state(3);
    ready_actors(1);
    psp_write32(kHostFlag, 1);
    // 3 is the last valid id; 4 is the first one past the four entries, and 0xFFFFFFFF checks that
    // a negative id is refused as well.
    for (uint32_t id : {3u, 4u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(id);
        set_state(3);
        result[multiplayer_adhoc::LOCAL_PLAYER_ID] = id;
        g_log.clear();
        step();
        EXPECT_EQ(state(), 4u);
        const auto u = calls_to(data_progress::FILE_LINKED_PLAYER);
        if (id == 3) {
            ASSERT_EQ(u.size(), 1u);
            EXPECT_EQ(u[0].args[2], multiplayer_adhoc::globals::ADHOC_LINK + 184 + 60);
        } else {
            EXPECT_TRUE(u.empty());
        }
        // A bad id skips the record update alone; the host still announces itself and the field
        // still opens.
        EXPECT_TRUE(called(multiplayer_adhoc::PUBLISH_HELLO));
    }
    EXPECT_EQ(linked_refusals(R_PLAYER_ID), 2u);
}

TEST_F(LinkedSetupTest, OpenFieldIsLeftAlone) {
    // 4 and everything above it, 0xFFFFFFFF included, means that there is nothing to do: no call,
    // no state change, and the link word keeps its value.
    for (uint32_t s : {4u, 5u, 17u, 0xFFFFFFFFu}) {
        set_state(s);
        psp_write32(kScene + SC_LINK_WORD_B, 0xFFFFFFFF);
        g_log.clear();
        EXPECT_EQ(step(), 1u);
        EXPECT_TRUE(g_log.empty()) << s;
        EXPECT_EQ(state(), s);
        EXPECT_EQ(psp_read32(kScene + SC_LINK_WORD_B), 0xFFFFFFFFu);
    }
}

TEST_F(LinkedSetupTest, LoopEntriesResumeFromTheirRegisters) {
    set_state(2);
    // The entries lie inside the function, past its prologue, so the test has to reserve the frame
    // itself.
    psp_cpu.gpr[PSP_SP] -= SETUP_FRAME;
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    auto resume = [&](uint32_t entry, uint32_t s1, uint32_t s2, uint32_t s3) {
        // Each run pops the frame on its way out, so the stack pointer and the saved return
        // address must be set again before the next entry.
        psp_cpu.gpr[PSP_SP] = sp;
        psp_write32(sp + SETUP_RA, 0);
        psp_cpu.gpr[PSP_S0] = kScene;
        psp_cpu.gpr[PSP_S1] = s1;
        psp_cpu.gpr[PSP_S2] = s2;
        psp_cpu.gpr[PSP_S3] = s3;
        g_log.clear();
        kit::call(entry);
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp + 0xE00);
    };
    // Enters the actor loop at its last index with the values that belong to it: 34 + 2 * 3 = 40
    // and 50 * 3 = 150. Just one more actor may be loaded.
    resume(0x2555C, 3, 40, 150);
    ASSERT_EQ(calls_to(multiplayer_draw::ACTOR_LOAD).size(), 1u);
    EXPECT_EQ(calls_to(multiplayer_draw::ACTOR_LOAD)[0].args[5], 40u);
    EXPECT_EQ(calls_to(multiplayer_draw::ACTOR_LOAD)[0].args[6], 150u);
    EXPECT_EQ(state(), 3u);
    ready_actors(3);
    // Actor 0 is made unready on purpose; the loop starts at index 1 and must not look back at it.
    psp_write32(actor(0), 0);
    resume(0x25748, 1, 1, 0); // actor 0 is behind the resumed index
    EXPECT_EQ(state(), 4u);
    // That start set every actor's step to 2; actor 0 not loaded again holds the loop.
    EXPECT_EQ(psp_read32(actor(0)), 2u);
    set_state(3);
    psp_write32(actor(0), 0);
    // Entered from index 0, the same loop now meets the unready actor, so the state stays at 3.
    resume(0x25748, 0, 1, 0);
    EXPECT_EQ(state(), 3u);
    // Enters the start loop at index 2 of three actors, so only the last one is started.
    resume(0x25830, 2, 0, 0);
    ASSERT_EQ(calls_to(inlined::STEP2_SET).size(), 1u);
    EXPECT_EQ(calls_to(inlined::STEP2_SET)[0].args[0], actor(2));
    EXPECT_EQ(state(), 4u);
}

TEST_F(LinkedSetupTest, PlacementsFollowTheRosterAndTheChoice) {
    struct Row {
        uint32_t own;
        int32_t choice;
        std::array<int, 4> k; // -1: left as it was
    };
    // The local slot takes the choice if it lies in 0 to 3 and is otherwise left alone. Another
    // slot i takes i if it is below the choice, else i + 1 wrapped at 4: with choice 2, slot 0
    // takes 0, slot 2 takes 3 and slot 3 takes 0. The comparison is signed, so -1 shifts every
    // other slot.
    const Row rows[] = {
        {1, 2, {0, 2, 3, 0}}, {0, 7, {-1, 1, 2, 3}}, {0, 0, {0, 2, 3, 0}}, {3, 3, {0, 1, 2, 3}},
        {2, -1, {1, 2, -1, 0}}, {0, 1, {1, 2, 3, 0}},
    };
    // Code and variant are the word split at 1000: 1102 gives 102, which is 0x66, and variant 1.
    const uint32_t words[4] = {101, 1101, 102, 1102}, codes[4] = {0x65, 0x65, 0x66, 0x66}, variants[4] = {0, 1, 0, 1};
    for (const Row& w : rows) {
        SCOPED_TRACE(testing::Message() << w.own << " " << w.choice);
        set_slot(w.own);
        psp_write32(data_progress::globals::SCRIPT_VAR_63, (uint32_t)w.choice);
        for (uint32_t i = 0; i < 4; ++i) {
            // The fill makes bytes that the builder must not write recognisable, among them the
            // option byte and byte 3 checked below.
            kit::fill(placement(i), PL_SIZE, 0xAB);
            // Slot 1 is absent in every row: it still gets a character, but its position becomes
            // 576, 0 and not the roster's.
            psp_write8(roster(i), i == 1 ? 0 : scenes::link_roster_entry::PRESENT_SHOWN);
            psp_write16(roster(i) + scenes::link_roster_entry::X, 0x8000 + i);
            psp_write16(roster(i) + scenes::link_roster_entry::Y, 0x100 + i);
            psp_write32(roster(i) + scenes::link_roster_entry::CHAR, 0xDDDDDDDD);
        }
        rk::call(0x248CC, {kScene});
        for (uint32_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const uint32_t p = placement(i);
            const int k = w.k[i];
            EXPECT_EQ(psp_read8(p + PL_CODE), k < 0 ? 0xABu : codes[k]);
            EXPECT_EQ(psp_read8(p + PL_VARIANT), k < 0 ? 0xABu : variants[k]);
            EXPECT_EQ(psp_read32(roster(i) + scenes::link_roster_entry::CHAR), k < 0 ? 0xDDDDDDDDu : words[k]);
            EXPECT_EQ(psp_read8(p + PL_OPTION), 0xABu);
            EXPECT_EQ(psp_read8(p + 3), 0xABu);
            // 0x8000 and up are copied bit for bit, so the roster position is not clamped or
            // changed by its sign.
            EXPECT_EQ(psp_read16(p + PL_X), i == 1 ? 576u : 0x8000 + i);
            EXPECT_EQ(psp_read16(p + PL_Y), i == 1 ? 0u : 0x100 + i);
            EXPECT_EQ(psp_read16(p + PL_THIRD), 1u);
        }
    }
}

TEST_F(LinkedSetupTest, CharacterMappingKnowsOnlyTheSecondCharacter) {
    struct Row {
        uint32_t code, id;
    };
    // Only the low byte of the code decides: 0x166 counts as 0x66 and gives 1, while the
    // neighbours 0x65 and 0x67 give 0.
    for (const Row& w : {Row{0x66, 1}, Row{0x65, 0}, Row{0x166, 1}, Row{0x67, 0}, Row{0, 0}}) {
        psp_cpu.gpr[PSP_A0] = 0x66;
        // The first argument is 0x66 in every call, so the expected 0 for other codes shows that
        // it has no influence.
        EXPECT_EQ(rk::call(0x2487C, {0x66, w.code}), w.id) << w.code;
    }
}
