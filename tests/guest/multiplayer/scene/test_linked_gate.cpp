// The handshake gate over a scripted link: the request, the bounded wait,
// the resend every 32 frames, the answer, the host's time-out and states
// outside the handshake.
#include "linked_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/multiplayer/adhoc/exports.h"

using namespace lk;

namespace {

// Drives the routine at 0x23B74 one frame at a time and checks what it leaves behind. Two scene
// words carry the gate from frame to frame: its state and its countdown. A result of 1 holds the
// caller back, and 0 lets it pass. The tests plant a peer state and a handshake byte, run the
// routine, then compare both words and the call log, which has to be cleared first when a frame is
// expected to call nothing.
uint32_t frame() { return rk::call(0x23B74, {kScene}); }
uint32_t state() { return psp_read32(kScene + SC_LINK_WORD_A); }
uint32_t countdown() { return psp_read32(kScene + SC_LINK_WORD_B); }

} // namespace

TEST_F(LinkedTest, GateResendsEvery32FramesUntilTheAnswerThenOpens) {
    psp_write32(kScene + SC_LINK_WORD_A, 0);
    std::vector<uint32_t> send_frames;
    for (uint32_t f = 0; f < 70; ++f) {
        const size_t before = calls_to(multiplayer_adhoc::SEND_CONTROL).size();
        EXPECT_EQ(frame(), 1u) << f;
        if (calls_to(multiplayer_adhoc::SEND_CONTROL).size() != before) send_frames.push_back(f);
        // The sending frame leaves 30 in the countdown, so frame 1 reads 29 and frame 30 reads 0.
        // Frame 31 still decrements, to -1, and falls back to state 0. The next send is therefore
        // on frame 32: one send and 31 waits per round.
        if (f >= 1 && f <= 30) {
            EXPECT_EQ(state(), 100u) << f;
            EXPECT_EQ(countdown(), 30 - f) << f;
        }
        if (f == 31) {
            EXPECT_EQ(state(), 0u);
            EXPECT_EQ(countdown(), 0xFFFFFFFFu);
        }
    }
    EXPECT_EQ(send_frames, (std::vector<uint32_t>{0, 32, 64}));
    for (const rk::Call& c : calls_to(multiplayer_adhoc::SEND_CONTROL)) {
        EXPECT_EQ(
            c.args,
            (std::array<uint32_t, 8>{multiplayer_adhoc::globals::LINK_LAYER, 0, 102, 0, 0, 0, 0, c.args[7]}));
    }
    const auto marks = calls_to(data_tables::SET_PEER_RECORD_STATE);
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].args[0], data_progress::globals::PROGRESS_MODEL);
    EXPECT_EQ(marks[0].args[1], 1u);
    for (const rk::Call& c : calls_to(multiplayer_adhoc::PEER_STATE)) {
        EXPECT_EQ(c.args[0], multiplayer_adhoc::globals::LINK_LAYER);
        EXPECT_EQ(c.args[1], 0u);
    }
    // Frame 70 waits (countdown 24); the answer arrives.
    set_handshake(2);
    // The third send was on frame 64 and five waits followed, so 25 is left here. Taking the
    // answer skips the decrement and still returns 1; the gate opens one frame later.
    const uint32_t left = countdown();
    EXPECT_EQ(frame(), 1u);
    EXPECT_EQ(state(), 200u);
    EXPECT_EQ(countdown(), left);
    g_log.clear();
    for (int f = 0; f < 3; ++f) EXPECT_EQ(frame(), 0u);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(LinkedTest, GateStates) {
    struct Case {
        // The wait is judged on the countdown before its decrement: 1 becomes 0 and keeps waiting,
        // 0 becomes -1 and goes back to state 0, and 0x80000000 counts as expired although it
        // wraps to a positive number.
        uint32_t state, count, peer0, byte;
        uint32_t v0, state_after, count_after;
        bool sends, reads;
    };
    // States: 0 send, 100 wait for the answer, 200 settled.
    const Case cases[] = {
        {200, 7, 0, 2, 0, 200, 7, false, false},
        {100, 0, 0, 2, 1, 200, 0, false, true}, // answer beats an expired wait
        {100, 1, 0, 1, 1, 100, 0, false, true},
        {100, 0, 0, 1, 1, 0, 0xFFFFFFFF, false, true},
        {100, 0x80000000, 0, 0, 1, 0, 0x7FFFFFFF, false, true}, // signed test
        {0, 9, 0xFFFFFFF6, 0, 0, 200, 9, false, true},
        {0, 9, 0xFFFFFFF5, 0, 1, 100, 30, true, true}, // -11 is no time-out
        {150, 9, multiplayer_adhoc::peer_record::STATE_TIMED_OUT, 2, 1, 150, 9, false, false},
        {101, 9, 0, 2, 1, 101, 9, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.count);
        g_log.clear();
        psp_write32(kScene + SC_LINK_WORD_A, c.state);
        psp_write32(kScene + SC_LINK_WORD_B, c.count);
        g_peer[0] = c.peer0;
        set_handshake(c.byte);
        // Of the scene, only the handshake state (+0x15498) and countdown (+0x1549C) may change.
        kit::Untouched scene(kScene, kSceneSize, {{0x15498, 8}});
        EXPECT_EQ(frame(), c.v0);
        EXPECT_TRUE(scene.only({{0x15498, 8}}));
        EXPECT_EQ(state(), c.state_after);
        EXPECT_EQ(countdown(), c.count_after);
        EXPECT_EQ(calls_to(multiplayer_adhoc::SEND_CONTROL).size(), c.sends ? 1u : 0u);
        EXPECT_EQ(!g_log.empty(), c.reads);
    }
}

TEST_F(LinkedTest, GateSharedExitPopsTheFrameAndAnswersOne) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP] - GATE_FRAME;
    r[PSP_SP] = sp;
    // The exit is entered without its prologue, so the frame it unwinds has to be laid out by
    // hand: s0 must come back from this slot, not keep the scene address.
    psp_write32(sp + GATE_S0, 0x12345678);
    psp_write32(sp + GATE_RA, 0);
    r[PSP_S0] = kScene;
    EXPECT_EQ(kit::call(0x23C1C), 1u);
    EXPECT_EQ(r[PSP_S0], 0x12345678u);
    EXPECT_EQ(r[PSP_SP], sp + 16);
}
