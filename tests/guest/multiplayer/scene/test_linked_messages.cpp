// The scene's messages to the host compared on the wire, the save copies,
// the ready check on the status words and the return to free movement.
#include "linked_kit.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/ui/layers/exports.h"

#include <cstring>

using namespace lk;

namespace {

// Checks what the scene's routines send, copy and reset, by planting guest memory, running one
// routine and comparing the bytes or calls that result. Datagrams are caught in a buffer shared by
// the summary tests, so the capture must be installed before the routine runs. Some tests enter a
// routine in the middle of a loop; they have to build its stack frame and registers first and then
// check that the saved registers and stack pointer are restored.
std::vector<uint8_t> g_sent; // the last datagram handed to the link

void capture_sends() {
    // The bytes are copied during the call, because the message is built on the guest stack and
    // may be overwritten once the routine has returned.
    rk::answer(multiplayer_adhoc::LINK_SEND, [](const rk::Call& c) {
        g_sent = kit::bytes(c.args[2], c.args[3]);
        return 0u;
    });
}

// The summary as the host receives it from a save block of our own choosing;
// the builder fake leaves header and digest to the stack's marker fill.
std::vector<uint8_t> plant_save_and_expect() {
    // Layout of the 124 bytes: a 16-byte header whose word at 8 is 2, then a 92-byte body from
    // 0x10 (a zero word, 80 bytes from the save, two script variables), then 16 digest bytes from
    // 0x6C. Bytes not set here must arrive as 0xEE.
    std::vector<uint8_t> want(124, 0xEE);
    want[8] = 2, want[9] = want[10] = want[11] = 0;
    std::memset(&want[0x10], 0, 4);
    for (uint32_t i = 0; i < 80; ++i) {
        psp_write8(shell::globals::GAME_APP + data_progress::save_block::PLAYER_NAME + i, 0x30 + i);
        want[0x14 + i] = (uint8_t)(0x30 + i);
    }
    psp_write8(shell::globals::GAME_APP + data_progress::save_block::PLAYER_NAME + 80, 0x77); // past the 80 bytes
    psp_write32(data_progress::globals::SCRIPT_VAR_212, 0xA1B2C3D4);
    psp_write32(data_progress::globals::SCRIPT_VAR_213, 0x01020304);
    const uint8_t tail[] = {0xD4, 0xC3, 0xB2, 0xA1, 0x04, 0x03, 0x02, 0x01};
    std::memcpy(&want[0x64], tail, 8);
    return want;
}

} // namespace

TEST_F(LinkedTest, PositionMessageTruncatesAndSignExtends) {
    struct Case {
        // The floats are cut toward zero, not rounded down: -3.7 gives -3 (0xFFFFFFFD) and -0.5
        // gives 0. The halfword is widened with its sign, so 0x8000 becomes 0xFFFF8000.
        uint32_t slot;
        float x, y;
        uint16_t element;
        uint32_t wx, wy, we;
    };
    const Case cases[] = {
        {0, -3.7f, 12.9f, 5, 0xFFFFFFFD, 12, 5},
        {2, 431.5f, -0.5f, 0xFFFF, 431, 0, 0xFFFFFFFF},
        {3, 7.0f, 200.99f, 0x8000, 7, 200, 0xFFFF8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        g_log.clear();
        set_slot(c.slot);
        // All four actors get positions far from the expected ones, so reading any actor but the
        // own one shows up in the message.
        for (uint32_t s = 0; s < 4; ++s) {
            psp_write_f32(actor(s) + multiplayer_draw::player_actor::POS_X, 1000.0f + s);
            psp_write_f32(actor(s) + multiplayer_draw::player_actor::POS_Y, 1000.0f + s);
        }
        psp_write_f32(actor(c.slot) + multiplayer_draw::player_actor::POS_X, c.x);
        psp_write_f32(actor(c.slot) + multiplayer_draw::player_actor::POS_Y, c.y);
        psp_write16(actor(c.slot) + multiplayer_draw::player_actor::SHOWN, c.element);
        rk::call(0x23A2C, {kScene});
        const auto sends = calls_to(multiplayer_adhoc::SEND_CONTROL);
        ASSERT_EQ(sends.size(), 1u);
        EXPECT_EQ(sends[0].args,
                  (std::array<uint32_t, 8>{multiplayer_adhoc::globals::LINK_LAYER, 0, 3, c.wx, c.wy, c.we, 0,
                                           sends[0].args[7]}));
    }
    EXPECT_EQ(linked_refusals(R_SLOT), 0u);
}

TEST_F(LinkedTest, PositionMessageSkippedForAnOwnSlotOutsideTheGroup) {
    for (uint32_t slot : {4u, 0xFFu}) {
        g_log.clear();
        set_slot(slot);
        rk::call(0x23A2C, {kScene});
        EXPECT_TRUE(g_log.empty()) << slot;
    }
    // The refusal count is not reset between the two slots, so one refusal for each adds up to 2.
    EXPECT_EQ(linked_refusals(R_SLOT), 2u);
}

TEST_F(LinkedTest, ProfileSummaryIs124BytesOnTheWire) {
    capture_sends();
    // The marker fill must come before the run: it makes the parts of the stack message that
    // nobody writes predictable.
    kit::fill(kit::kStackTop - 0x400, 0x400, 0xEE);
    const std::vector<uint8_t> want = plant_save_and_expect();
    rk::call(0x2397C);
    EXPECT_EQ(g_sent, want);
    const auto build = calls_to(multiplayer_adhoc::BUILD_MESSAGE), send = calls_to(multiplayer_adhoc::LINK_SEND);
    ASSERT_EQ(build.size(), 1u);
    ASSERT_EQ(send.size(), 1u);
    // The buffer address is taken from the send, and the build call must have worked on the same
    // buffer, with the digest at 0x6C and the body at 0x10.
    const uint32_t msg = send[0].args[2];
    EXPECT_EQ(build[0].args[0], multiplayer_adhoc::globals::LINK_LAYER);
    EXPECT_EQ(build[0].args[1], msg);
    EXPECT_EQ(build[0].args[2], msg + 0x6C);
    EXPECT_EQ(build[0].args[3], msg + 0x10);
    EXPECT_EQ(build[0].args[4], 92u);
    EXPECT_EQ(build[0].args[5], 2u);
    EXPECT_EQ(send[0].args[0], multiplayer_adhoc::globals::LINK_LAYER);
    EXPECT_EQ(send[0].args[1], 0u);
    EXPECT_EQ(send[0].args[3], 124u);
}

TEST_F(LinkedTest, ProfileSummaryCopyLoopResumesFromItsRegisters) {
    capture_sends();
    kit::fill(kit::kStackTop - 0x400, 0x400, 0xEE);
    std::vector<uint8_t> want = plant_save_and_expect();
    uint32_t* r = psp_cpu.gpr;
    // This follows the marker fill, which covers the same stack area and would otherwise overwrite
    // the return address planted in the frame.
    r[PSP_SP] = kit::kStackTop - SUMMARY_FRAME;
    psp_write32(r[PSP_SP] + SUMMARY_RA, 0);
    // Six pairs done by an earlier run: only the last four are copied now.
    psp_set_args(shell::globals::GAME_APP, 4, 48);
    kit::call(0x239A8, {shell::globals::GAME_APP, 4, 48});
    // Entering inside the loop skips the header word, the zero word and the first 48 copied bytes,
    // so everything below offset 0x44 keeps the marker. The last 32 bytes and both script
    // variables are still written.
    std::memset(&want[0], 0xEE, 0x14 + 48);
    EXPECT_EQ(g_sent, want);
    EXPECT_EQ(r[PSP_SP], kit::kStackTop);
}

TEST_F(LinkedTest, SaveHalfwordsMirroredIntoTheOwnRecord) {
    // The 14 bytes are 4 of guard, 6 of target and 4 of guard. Four halfwords are planted at the
    // source but three may be copied, so 0x4444 must not reach the rear guard.
    kit::fill(data_progress::globals::EARLIER_ITEMS - 4, 14, 0xEE);
    kit::plant16(data_progress::globals::SAVE_SELECTED_ITEMS, {0x1111, 0x2222, 0x3333, 0x4444});
    rk::call(0x23954);
    EXPECT_EQ(
        kit::bytes(data_progress::globals::EARLIER_ITEMS - 4, 14),
        (std::vector<uint8_t>{0xEE, 0xEE, 0xEE, 0xEE, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST_F(LinkedTest, ReadyCheckCountsPresentPeersOnAFullGroup) {
    // Status word 2: 0xFFFF (the query answers 2) is a full group; a count
    // above 0 (1) or none (0, or a negative word) is not.
    struct Case {
        uint32_t word;
        // A peer is counted when its state is above 0 as a signed number: {4, 0, 2, timed out}
        // gives 2, and 0x80000000 is negative, so {0x80000000, 1, 1, 1} gives 3.
        std::array<uint32_t, 4> peers;
        uint32_t window;
        bool acts;
        uint32_t count;
    };
    const Case cases[] = {
        {1, {4, 4, 4, 4}, 0x08C00000, false, 0},
        {3, {4, 4, 4, 4}, 0x08C00000, false, 0},
        {0, {4, 4, 4, 4}, 0x08C00000, false, 0},
        {0xFFFF0000, {4, 4, 4, 4}, 0x08C00000, false, 0},
        {0xFFFF, {4, 0, 2, multiplayer_adhoc::peer_record::STATE_TIMED_OUT}, 0x08C00000, true, 2},
        {0xFFFF, {0x80000000, 1, 1, 1}, 0, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        g_log.clear();
        // The other nine words all look like a full group, so a check that read the wrong word
        // would act in the rows that must stay idle.
        for (uint32_t k = 0; k < 10; ++k) psp_write32(status_word(k), k == 2 ? c.word : 0xFFFF);
        g_peer = c.peers;
        // A marker that no row expects as its count: it must survive when the check does not act
        // and be replaced, not added to, when it does.
        psp_write32(multiplayer_adhoc::globals::PLAYER_COUNT, 9);
        psp_write32(kScene + SC_MESSAGE_WINDOW, c.window);
        rk::call(0x23AB4, {kScene});
        const auto q = calls_to(multiplayer_adhoc::FLAG_STATE);
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0].args[0], multiplayer_adhoc::globals::LINK_LAYER);
        EXPECT_EQ(q[0].args[1], 2u);
        if (!c.acts) {
            EXPECT_EQ(g_log.size(), 1u);
            EXPECT_EQ(psp_read32(multiplayer_adhoc::globals::PLAYER_COUNT), 9u);
            continue;
        }
        EXPECT_EQ(psp_read32(multiplayer_adhoc::globals::PLAYER_COUNT), c.count);
        std::vector<uint32_t> order;
        for (const rk::Call& k : g_log) order.push_back(k.addr);
        std::vector<uint32_t> want = {multiplayer_adhoc::FLAG_STATE, multiplayer_adhoc::PEER_STATE,
                                      multiplayer_adhoc::PEER_STATE, multiplayer_adhoc::PEER_STATE,
                                      multiplayer_adhoc::PEER_STATE,
                                      multiplayer_adhoc::FLAG_CLEAR};
        // A scene without a message window skips the close, but the words are still cleared and
        // the step still set.
        if (c.window) want.push_back(ui_layers::WINDOW_CLOSE);
        want.push_back(inlined::STEP5_SET);
        EXPECT_EQ(order, want);
        for (uint32_t s = 0; s < 4; ++s) EXPECT_EQ(calls_to(multiplayer_adhoc::PEER_STATE)[s].args[1], s);
        EXPECT_EQ(calls_to(multiplayer_adhoc::FLAG_CLEAR)[0].args[1], 0xFFFFFFFFu);
        for (uint32_t k = 0; k < 10; ++k) EXPECT_EQ(psp_read32(status_word(k)), 0u) << k; // every word cleared
        if (c.window) {
            EXPECT_EQ(calls_to(ui_layers::WINDOW_CLOSE)[0].args[0], c.window);
        }
        const rk::Call set = calls_to(inlined::STEP5_SET)[0];
        EXPECT_EQ(set.args[0], kScene);
        EXPECT_EQ(set.args[1], 0u);
        EXPECT_EQ(set.args[2], 5u);
    }
}

TEST_F(LinkedTest, ReadyCheckPeerLoopResumesFromItsFrame) {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_SP] = kit::kStackTop - READY_FRAME;
    psp_write32(r[PSP_SP] + READY_S0, 0x11);
    psp_write32(r[PSP_SP] + READY_S0 + 4, 0x22);
    psp_write32(r[PSP_SP] + READY_RA, 0);
    // s0 is the peer index and the running count lives in memory, not in a register. Starting at
    // peer 2 with a count of 1, peer 2 (state 5) raises it to 2 and peer 3 (state 0) leaves it
    // there.
    r[PSP_S0] = 2;
    r[PSP_S1] = kScene;
    psp_write32(kScene + SC_MESSAGE_WINDOW, 0);
    psp_write32(multiplayer_adhoc::globals::PLAYER_COUNT, 1);
    g_peer = {5, 5, 5, 0};
    kit::call(0x23B00);
    EXPECT_EQ(psp_read32(multiplayer_adhoc::globals::PLAYER_COUNT), 2u);
    ASSERT_EQ(calls_to(multiplayer_adhoc::PEER_STATE).size(), 2u);
    EXPECT_EQ(calls_to(multiplayer_adhoc::PEER_STATE)[0].args[1], 2u);
    EXPECT_EQ(calls_to(inlined::STEP5_SET)[0].args[2], 5u);
    EXPECT_EQ(r[PSP_S0], 0x11u);
    EXPECT_EQ(r[PSP_S1], 0x22u);
    EXPECT_EQ(r[PSP_SP], kit::kStackTop);
}

TEST_F(LinkedTest, FreeMovementClearsTheStatusWordsThenState4) {
    rk::call(0x23CCC, {kScene});
    // The order matters to the test: the clear of all words (-1) comes first, then the step is
    // set.
    ASSERT_EQ(rk::callees(), (std::vector<uint32_t>{multiplayer_adhoc::FLAG_CLEAR, inlined::STEP5_SET}));
    EXPECT_EQ(g_log[0].args[0], multiplayer_adhoc::globals::LINK_LAYER);
    EXPECT_EQ(g_log[0].args[1], 0xFFFFFFFFu);
    EXPECT_EQ(g_log[1].args[0], kScene);
    EXPECT_EQ(g_log[1].args[1], 0u);
    EXPECT_EQ(g_log[1].args[2], 4u);
}
