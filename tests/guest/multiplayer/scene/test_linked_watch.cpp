// The failure check in the order of its conditions, the peer slot watch's
// presence rules per slot, and the 68-byte type-4 broadcast byte for byte.
#include "linked_drive_kit.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/multiplayer/draw/exports.h"
#include "guest/ui/dialogs/exports.h"

#include <cstring>

using namespace lk;

namespace {

// Runs two entry points of the linked scene by address, with the scene as their sole argument. The
// tests plant guest memory first, then read back the state, the records and the logged calls.
struct LinkedWatchTest : LinkedDriveTest {
    void watch() { rk::call(0x24B20, {kScene}); }
    void cast() { rk::call(0x24FDC, {kScene}); }
};

} // namespace

// The local link record is timed out in these rows, so jobs 12 and 9 show that the job is tested
// before the timeout: 12 leaves the group and shows notice 0, 9 shows none, and the other jobs
// fall through to notice 1.
TEST_F(LinkedWatchTest, FailuresEndTheFieldInTheirOrder) {
    struct Row {
        uint32_t job, local_state;
        // The complete call list in order. It holds no PEER_STATE, so a failure must end the watch
        // before the slot loop.
        std::vector<uint32_t> calls;
        int dialog; // -1: none
    };
    const Row rows[] = {
        {12,
         multiplayer_adhoc::peer_record::STATE_TIMED_OUT,
         {multiplayer_adhoc::LEAVE_GROUP, inlined::STEP5_SET, ui_dialogs::NOTICE_BY_NUMBER},
         0},
        {9, multiplayer_adhoc::peer_record::STATE_TIMED_OUT, {inlined::STEP5_SET}, -1},
        {0, multiplayer_adhoc::peer_record::STATE_TIMED_OUT, {inlined::STEP5_SET, ui_dialogs::NOTICE_BY_NUMBER}, 1},
        {19, multiplayer_adhoc::peer_record::STATE_TIMED_OUT, {inlined::STEP5_SET, ui_dialogs::NOTICE_BY_NUMBER}, 1},
        {11, multiplayer_adhoc::peer_record::STATE_TIMED_OUT, {inlined::STEP5_SET, ui_dialogs::NOTICE_BY_NUMBER}, 1},
    };
    for (const Row& w : rows) {
        SCOPED_TRACE(w.job);
        set_state(7);
        psp_write32(multiplayer_adhoc::globals::ADHOC_LINK, w.job);
        psp_write32(multiplayer_adhoc::globals::LINK_PEERS + multiplayer_adhoc::peer_record::SIZE * 1, w.local_state);
        g_log.clear();
        watch();
        EXPECT_EQ(rk::callees(), w.calls);
        EXPECT_EQ(state(), 16u);
        if (w.dialog >= 0) {
            EXPECT_EQ(calls_to(ui_dialogs::NOTICE_BY_NUMBER)[0].args[0], ui_dialogs::globals::MESSAGE_DIALOG);
            EXPECT_EQ(calls_to(ui_dialogs::NOTICE_BY_NUMBER)[0].args[1], (uint32_t)w.dialog);
        }
    }
    // The local slot of the link picks the record tested.
    psp_write32(multiplayer_adhoc::globals::ADHOC_LINK, 19);
    // The local record now holds 4 and the timeout sits in record 0. A watch that scanned the
    // table would end in state 16 instead of staying at 7.
    psp_write32(multiplayer_adhoc::globals::LINK_PEERS + multiplayer_adhoc::peer_record::SIZE * 1, 4);
    psp_write32(multiplayer_adhoc::globals::LINK_PEERS, multiplayer_adhoc::peer_record::STATE_TIMED_OUT);
    set_state(7);
    g_log.clear();
    watch();
    EXPECT_EQ(state(), 7u);
    EXPECT_FALSE(called(ui_dialogs::NOTICE_BY_NUMBER));
}

TEST_F(LinkedWatchTest, LinkSlotOutsideTheTableIsNotRead) {
    // The table has four records, so 4 is the first slot past it. The timeout planted there turns
    // a stray read into state 16.
    psp_write32(multiplayer_adhoc::globals::LINK_LOCAL_SLOT, 4);
    psp_write32(multiplayer_adhoc::globals::LINK_PEERS + multiplayer_adhoc::peer_record::SIZE * 4,
                multiplayer_adhoc::peer_record::STATE_TIMED_OUT);
    for (uint32_t i = 0; i < 4; ++i) psp_write8(roster(i), 0);
    set_state(7);
    watch();
    EXPECT_EQ(state(), 7u);
    // Four slots less the own one leave three questions, so the refusal skips the timeout test but
    // not the slot loop.
    EXPECT_EQ(calls_to(multiplayer_adhoc::PEER_STATE).size(), 3u) << "the watch still runs";
    EXPECT_EQ(linked_refusals(R_LINK_SLOT), 1u);
    psp_write32(multiplayer_adhoc::globals::LINK_LOCAL_SLOT, 3);
    psp_write32(multiplayer_adhoc::globals::LINK_PEERS + multiplayer_adhoc::peer_record::SIZE * 3,
                multiplayer_adhoc::peer_record::STATE_TIMED_OUT);
    g_log.clear();
    watch();
    EXPECT_EQ(state(), 16u);
}

TEST_F(LinkedWatchTest, SlotsAppearMoveAndLeaveWithTheirPeers) {
    struct Row {
        uint8_t present;
        uint32_t peer;
        uint8_t present_after;
        uint32_t px, py;     // placement afterwards
        uint32_t ex, ey;     // roster entry afterwards
    };
    // Presence 0 turns to 2 only when the peer answers 2. A slot at 2 copies its roster position
    // to the placement until the peer answers 0, which clears the presence and writes no position.
    // Presence 1 is passed over without asking the peer.
    const Row rows[] = {
        {0, 2, 2, 448, 128, 448, 128}, // first seen: placed at the door
        {0, 4, 0, 576, 0, 0x1111, 0x2222}, // numbered but never shown: stays off screen
        {0, 0, 0, 576, 0, 0x1111, 0x2222},
        {0, multiplayer_adhoc::peer_record::STATE_TIMED_OUT, 0, 576, 0, 0x1111, 0x2222},
        {2, 0, 0, 0xAAAA, 0xAAAA, 0x1111, 0x2222}, // gone: left as it was
        {2, 4, 2, 0x1111, 0x2222, 0x1111, 0x2222},
        {2, multiplayer_adhoc::peer_record::STATE_TIMED_OUT, 2, 0x1111, 0x2222, 0x1111, 0x2222},
        {1, 2, 1, 0xAAAA, 0xAAAA, 0x1111, 0x2222},
    };
    for (const Row& w : rows) {
        SCOPED_TRACE(testing::Message() << (int)w.present << " " << (int32_t)w.peer);
        set_slot(0);
        for (uint32_t i = 0; i < 4; ++i) {
            psp_write8(roster(i), w.present);
            // The roster position differs from the fill, so 0x1111 in a placement means copied,
            // 0xAAAA means not written and 576 means parked off screen.
            psp_write16(roster(i) + scenes::link_roster_entry::X, 0x1111);
            psp_write16(roster(i) + scenes::link_roster_entry::Y, 0x2222);
            psp_write16(roster(i) + scenes::link_roster_entry::SELECTION, 0xFFFF);
            kit::fill(placement(i), PL_SIZE, 0xAA);
        }
        g_peer = {w.peer, w.peer, w.peer, w.peer};
        g_log.clear();
        watch();
        EXPECT_EQ(calls_to(multiplayer_adhoc::PEER_STATE).size(), w.present == 1 ? 0u : 3u);
        for (uint32_t i = 1; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(psp_read8(roster(i)), w.present_after);
            EXPECT_EQ(psp_read16(placement(i) + PL_X), w.px);
            EXPECT_EQ(psp_read16(placement(i) + PL_Y), w.py);
            EXPECT_EQ(psp_read16(roster(i) + scenes::link_roster_entry::X), w.ex);
            EXPECT_EQ(psp_read16(roster(i) + scenes::link_roster_entry::Y), w.ey);
            EXPECT_EQ(kit::bytes(placement(i), 4), std::vector<uint8_t>(4, 0xAA));
        }
        // The own slot is never touched.
        EXPECT_EQ(psp_read8(roster(0)), w.present);
        EXPECT_EQ(kit::bytes(placement(0), PL_SIZE), std::vector<uint8_t>(PL_SIZE, 0xAA));
        EXPECT_FALSE(called(multiplayer_draw::ACTOR_SHOW_POSE_ELEMENT));
    }
}

TEST_F(LinkedWatchTest, ReportedSelectionIsPlayedOnlyWhenNew) {
    struct Row {
        uint16_t reported, current;
        bool played;
    };
    // A selection is played when it is not negative as a signed halfword and differs from what the
    // actor shows. 0x7FFF is the highest that plays, 0x8000 is already negative, and 5 over 5 is
    // no change.
    for (const Row& w : {Row{5, 3, true}, Row{5, 5, false}, Row{0xFFFF, 3, false}, Row{0x8000, 3, false},
                         Row{0, 3, true}, Row{0x7FFF, 0xFFFF, true}}) {
        SCOPED_TRACE(testing::Message() << w.reported << " " << w.current);
        set_slot(1);
        for (uint32_t i = 0; i < 4; ++i) {
            psp_write8(roster(i), scenes::link_roster_entry::PRESENT_SHOWN);
            psp_write16(roster(i) + scenes::link_roster_entry::SELECTION, w.reported);
            psp_write16(actor(i) + multiplayer_draw::player_actor::SHOWN, w.current);
        }
        // Slot 1 is the own one and slot 2 is absent, so just slots 0 and 3 can play. Slot 1 has
        // the same selection and would give a third call if it were not skipped.
        g_peer = {4, 4, 0, 2};
        psp_write8(roster(2), 0);
        g_log.clear();
        watch();
        const auto sel = calls_to(multiplayer_draw::ACTOR_SHOW_POSE_ELEMENT);
        if (w.played) {
            ASSERT_EQ(sel.size(), 2u);
            EXPECT_EQ(sel[0].args[0], actor(0));
            EXPECT_EQ(sel[1].args[0], actor(3));
            EXPECT_EQ(sel[0].args[1], (uint32_t)w.reported);
            EXPECT_EQ(sel[0].args[2], 9u);
        } else {
            EXPECT_TRUE(sel.empty());
        }
    }
}

TEST_F(LinkedWatchTest, BroadcastSendsAllFourActors) {
    // Coordinates are cut toward zero and kept as 16 bits: -3.7 becomes 0xFFFD, -200.2 becomes
    // 0xFF38, 70000 wraps to 4464 and -0.5 becomes 0.
    const float xs[4] = {-3.7f, 12.9f, 70000.0f, 0.0f}, ys[4] = {1.5f, -200.2f, 3.0f, -0.5f};
    for (uint32_t i = 0; i < 4; ++i) {
        psp_write_f32(actor(i) + multiplayer_draw::player_actor::POS_X, xs[i]);
        psp_write_f32(actor(i) + multiplayer_draw::player_actor::POS_Y, ys[i]);
        psp_write16(actor(i) + multiplayer_draw::player_actor::SHOWN, 0xF000 + i);
    }
    // With a count of 1 the message must still carry four entries, so the count does not bound the
    // loop.
    psp_write32(kScene + SC_ACTOR_COUNT, 1);
    g_peer = {4, 4, 0, multiplayer_adhoc::peer_record::STATE_TIMED_OUT};
    std::vector<uint8_t> sent;
    // The message lies in the stack frame of the broadcast, so its bytes are copied during the
    // send rather than read afterwards.
    rk::answer(multiplayer_adhoc::LINK_SEND,
               [&sent](const rk::Call& c) { sent = kit::bytes(c.args[2], c.args[3]); return 0u; });
    // This answer fills in the first two words and the 16 closing bytes; the length word is 36 +
    // 32 = 68. The rest of the message has to come from the broadcast or from the stack fill.
    rk::answer(multiplayer_adhoc::BUILD_MESSAGE, [](const rk::Call& c) {
        psp_write32(c.args[1], 0x4C554);
        psp_write32(c.args[1] + 4, c.args[4] + 32);
        kit::fill(c.args[2], 16, 0x5D);
        return 0u;
    });
    // A known fill makes unwritten bytes visible: offsets 12 to 15 of the message keep 0xEE.
    kit::fill(kit::kStackTop - 0x200, 0x200, 0xEE);
    cast();
    const auto build = calls_to(multiplayer_adhoc::BUILD_MESSAGE);
    ASSERT_EQ(build.size(), 1u);
    EXPECT_EQ(build[0].args[0], multiplayer_adhoc::globals::LINK_LAYER);
    EXPECT_EQ(build[0].args[3], build[0].args[1] + 16);
    // 0x34 is 52: a 16-byte header and a 36-byte body, which is one word plus four entries of 8
    // bytes.
    EXPECT_EQ(build[0].args[2], build[0].args[1] + 0x34);
    EXPECT_EQ(build[0].args[4], 36u);
    EXPECT_EQ(build[0].args[5], 4u);
    const auto send = calls_to(multiplayer_adhoc::LINK_SEND);
    ASSERT_EQ(send.size(), 1u);
    EXPECT_EQ(send[0].args[1], 0xFFFFFFFFu);
    EXPECT_EQ(send[0].args[2], build[0].args[1]);
    std::vector<uint8_t> want(68, 0xEE);
    auto put16 = [&want](uint32_t at, uint32_t v) { want[at] = (uint8_t)v; want[at + 1] = (uint8_t)(v >> 8); };
    auto put32 = [&](uint32_t at, uint32_t v) { put16(at, v); put16(at + 2, v >> 16); };
    put32(0, 0x4C554);
    put32(4, 68);
    put32(8, 4);
    put32(16, 0);
    const uint32_t wx[4] = {0xFFFD, 12, 70000 & 0xFFFF, 0}, wy[4] = {1, (uint32_t)-200 & 0xFFFF, 3, 0};
    // An entry is four halfwords from offset 20 on: peer state, x, y and the shown pose. The peer
    // state is cut to 16 bits too.
    for (uint32_t i = 0; i < 4; ++i) {
        put16(20 + 8 * i, g_peer[i]);
        put16(22 + 8 * i, wx[i]);
        put16(24 + 8 * i, wy[i]);
        put16(26 + 8 * i, 0xF000 + i);
    }
    std::memset(&want[52], 0x5D, 16);
    EXPECT_EQ(sent, want);
}

TEST_F(LinkedWatchTest, LoopEntriesResumeAtTheirSlot) {
    set_slot(0);
    for (uint32_t i = 0; i < 4; ++i) psp_write8(roster(i), 0);
    g_peer = {2, 2, 2, 2};
    // Entering in mid-function skips the prologue, so the test makes the frame and the return
    // address that the exit will pop, and puts the scene in s0 and the slot in s1.
    psp_cpu.gpr[PSP_SP] -= WATCH_FRAME;
    psp_write32(psp_cpu.gpr[PSP_SP] + WATCH_RA, 0);
    psp_cpu.gpr[PSP_S0] = kScene;
    psp_cpu.gpr[PSP_S1] = 3;
    kit::call(0x24D08);
    EXPECT_EQ(calls_to(multiplayer_adhoc::PEER_STATE).size(), 1u);
    EXPECT_EQ(psp_read8(roster(3)), 2u);
    EXPECT_EQ(psp_read8(roster(2)), 0u);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);

    g_log.clear();
    psp_cpu.gpr[PSP_SP] -= CAST_FRAME;
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    psp_write32(sp + CAST_RA, 0);
    // The message is built at the stack pointer, so the fill marks what the resumed loop leaves
    // alone: slot 1 keeps 0x1111 while slot 2 gets its peer state.
    kit::fill(sp, 68, 0x11);
    psp_cpu.gpr[PSP_S0] = kScene;
    psp_cpu.gpr[PSP_S1] = 2;
    kit::call(0x25024);
    EXPECT_EQ(calls_to(multiplayer_adhoc::PEER_STATE).size(), 2u);
    EXPECT_EQ(psp_read16(sp + 16 + 4 + 8 * 1), 0x1111u) << "slot 1 was before the resumed loop";
    EXPECT_EQ(psp_read16(sp + 16 + 4 + 8 * 2), 2u);
    EXPECT_EQ(calls_to(multiplayer_adhoc::LINK_SEND).size(), 1u);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
}
