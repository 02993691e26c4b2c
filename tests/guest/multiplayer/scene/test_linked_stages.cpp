// The ready stages on a scripted stage test: stage 1 fills the play set-up
// record and sends the 332-byte roster; stage 2 opens the play or goes back
// to the open field; the host's own-profile copy.
#include "linked_kit.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/ui/layers/exports.h"

#include <cstring>

using namespace lk;

namespace {

// Guest address planted as the scene's message window; it only has to be non-zero and recognisable
// when it turns up as the argument of WINDOW_CLOSE.
constexpr uint32_t kWindow = 0x08C00000;

// Runs the ready stages against scripted link calls. A test picks the agreement result through
// test_answer and the id-to-slot mapping through slot_of_id, calls stage(), then reads the call
// log, the play record and the captured message. The default answer of 1 leaves both stages
// waiting, so a test that wants progress must change it.
struct LinkedStageTest : LinkedTest {
    uint32_t test_answer = 1;
    std::array<uint32_t, 4> slot_of_id{};
    std::vector<uint8_t> sent;
    void SetUp() override {
        LinkedTest::SetUp();
        rk::answer(multiplayer_adhoc::FLAG_AGREEMENT_STEP, [this](const rk::Call&) { return test_answer; });
        rk::answer(multiplayer_adhoc::SLOT_OF_PLAYER, [this](const rk::Call& c) { return slot_of_id[c.args[1] & 3]; });
        rk::answer(multiplayer_adhoc::LOCAL_PLAYER_ID, [](const rk::Call&) { return 0u; });
        // The stub returns 0 and puts the count of 2 in the global instead, so the LINK_SLOTS
        // value of 2 expected later has to come from PLAYER_COUNT and not from the return value.
        rk::answer(multiplayer_adhoc::NUMBER_PLAYERS, [](const rk::Call&) {
            psp_write32(multiplayer_adhoc::globals::PLAYER_COUNT, 2);
            return 0u;
        });
        // The payload is copied while the call is running, because the message is built on the
        // guest stack and its bytes need not survive the stage's return.
        rk::answer(multiplayer_adhoc::LINK_SEND,
                   [this](const rk::Call& c) { sent = kit::bytes(c.args[2], c.args[3]); return 0u; });
        for (uint32_t a : {multiplayer_adhoc::FLAG_SET, multiplayer_adhoc::PUBLISH_HELLO, multiplayer_adhoc::SET_PEER})
            rk::answer(a, [](const rk::Call&) { return 0u; });
        // Filling the record with 0xCC makes untouched fields visible: a field that still reads
        // 0xCC was not written. The 2744 bytes equal a 216-byte head plus four blocks of 632
        // bytes.
        kit::fill(scenes::globals::PLAY_RECORD, 2744, 0xCC);
        // The 80 bytes run from 0x80 to 0xCF without repeats, so a peer table copied to the wrong
        // offset or cut short cannot match by chance.
        for (uint32_t i = 0; i < 80; ++i) psp_write8(multiplayer_adhoc::globals::LINK_PEERS + i, (uint8_t)(0x80 + i));
        psp_write32(kScene + SC_MESSAGE_WINDOW, kWindow);
    }
    void stage(uint32_t n) { rk::call(0x250C8, {kScene, n}); }
};

// Keeps the first n logged arguments and zeroes the rest. Registers past the callee's own
// parameters hold leftovers, so comparing all eight unmasked would tie a test to unrelated
// register contents.
std::array<uint32_t, 8> args(const rk::Call& c, size_t n) {
    std::array<uint32_t, 8> a = c.args;
    for (size_t i = n; i < 8; ++i) a[i] = 0;
    return a;
}

} // namespace

TEST_F(LinkedStageTest, StageOneWaitsUntilEveryoneReported) {
    // Both non-zero answers hold stage 1 back: it asks about flag 1, makes no further call and
    // leaves the record at its 0xCC fill. Stage 2 differs here, since it acts on an answer of 2.
    for (uint32_t answer : {1u, 2u}) {
        g_log.clear();
        test_answer = answer;
        stage(1);
        EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{multiplayer_adhoc::FLAG_AGREEMENT_STEP})) << answer;
        EXPECT_EQ(g_log[0].args[1], 1u);
        EXPECT_EQ(psp_read32(scenes::globals::PLAY_RECORD), 0xCCCCCCCCu);
    }
    // Stage numbers other than 1 and 2 do nothing, not even the agreement query. The values sit on
    // both sides of the valid pair, with 0xFFFFFFFF covering a negative number.
    for (uint32_t n : {0u, 3u, 0xFFFFFFFFu}) {
        g_log.clear();
        stage(n);
        EXPECT_TRUE(g_log.empty()) << n;
    }
}

// An answer of 0 lets stage 1 run through. The test follows it in order: the record is filled, the
// roster is built from it and sent, and then the flag, state, window and peer calls finish the
// stage.
TEST_F(LinkedStageTest, StageOneNumbersFillsAndSendsTheRoster) {
    test_answer = 0;
    slot_of_id = {0, 2, 0, 0}; // two players, slots 0 and 2
    // Keys and levels are planted by slot, each with a distinct value, while the step blocks are
    // checked by player. Player 1 has slot 2, so the block at 632 * 1 must hold 0xB802 and 0xC802;
    // indexing by player would give 0xB801 and 0xC801.
    for (uint32_t q = 0; q < 4; ++q) {
        psp_write32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::SLOT_KEYS + 4 * q,
                    0xB800 + q);
        psp_write32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::SLOT_LEVELS + 4 * q,
                    0xC800 + q);
    }
    // Marks the stack area where the message will be built, so that bytes the stage leaves
    // unwritten go out as 0xEE and can be told from bytes it clears.
    kit::fill(kit::kStackTop - 0x400, 0x400, 0xEE);
    stage(1);
    EXPECT_EQ(psp_read32(scenes::globals::PLAY_RECORD), 0u);
    EXPECT_EQ(psp_read32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::LINK_SLOTS), 2u);
    EXPECT_EQ(psp_read32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::LOCAL_SLOT), 0u);
    EXPECT_EQ(psp_read32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::PARTICIPANT_MARK), 0u);
    EXPECT_EQ(kit::bytes(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::SLOT_RANKS, 8),
              std::vector<uint8_t>(8, 0));
    // This field must keep its fill: the stage clears the ranks above but does not wipe the whole
    // head.
    EXPECT_EQ(psp_read16(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::SLOT_WORDS_A),
              0xCCCCu);
    for (uint32_t p = 0; p < 4; ++p) {
        EXPECT_EQ(
            psp_read32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::STEP_BLOCKS + 632 * p),
            0xB800 + slot_of_id[p])
            << p;
        EXPECT_EQ(psp_read32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::STEP_BLOCKS +
                             data_progress::step_block::LEVEL + 632 * p),
                  0xC800 + slot_of_id[p])
            << p;
    }
    // Expected layout: 16 bytes left at 0xEE, a zero word at 16, the 216-byte record head at 20,
    // the 80 peer bytes at 236, and 16 more untouched bytes from 316 to 332. The head is read back
    // after the stage has returned, so the match also requires the record to have been complete
    // before the send.
    std::vector<uint8_t> want(332, 0xEE);
    std::memset(&want[16], 0, 4);
    const std::vector<uint8_t> head = kit::bytes(scenes::globals::PLAY_RECORD, 216),
                               peers = kit::bytes(multiplayer_adhoc::globals::LINK_PEERS, 80);
    std::memcpy(&want[20], head.data(), 216);
    std::memcpy(&want[236], peers.data(), 80);
    EXPECT_EQ(sent, want);
    // The exact order matters, and this has to be an ASSERT because the checks below index the log
    // up to entry 14. The roster goes out before the control message, and the slot lookup runs
    // four times although two players are present.
    ASSERT_EQ(rk::callees(),
              (std::vector<uint32_t>{multiplayer_adhoc::FLAG_AGREEMENT_STEP, multiplayer_adhoc::NUMBER_PLAYERS, multiplayer_adhoc::LOCAL_PLAYER_ID, multiplayer_adhoc::SLOT_OF_PLAYER,
                                                    multiplayer_adhoc::SLOT_OF_PLAYER,
                                                    multiplayer_adhoc::SLOT_OF_PLAYER,
                                                    multiplayer_adhoc::SLOT_OF_PLAYER, multiplayer_adhoc::BUILD_MESSAGE,

                                                    multiplayer_adhoc::LINK_SEND, multiplayer_adhoc::SEND_CONTROL,
                                                    multiplayer_adhoc::FLAG_SET, inlined::STEP5_SET,
                                                    ui_layers::WINDOW_CLOSE, multiplayer_adhoc::SET_PEER,
                                                    multiplayer_adhoc::PUBLISH_HELLO}));
    EXPECT_EQ(g_log[1].args[0], multiplayer_adhoc::globals::ADHOC_LINK);
    // The message address depends on the guest's stack frame, so it is taken from the send call
    // and the other pointers are checked relative to it. The body starts at msg + 16 and is 4 +
    // 216 + 80 = 300 bytes long, which puts the end pointer at msg + 316.
    const uint32_t msg = g_log[8].args[2];
    EXPECT_EQ(
        args(g_log[7], 6),
        (std::array<uint32_t, 8>{multiplayer_adhoc::globals::LINK_LAYER, msg, msg + 316, msg + 16, 300, 5, 0, 0}));
    EXPECT_EQ(args(g_log[8], 4),
              (std::array<uint32_t, 8>{multiplayer_adhoc::globals::LINK_LAYER, 0xFFFFFFFF, msg, 332, 0, 0, 0, 0}));
    EXPECT_EQ(args(g_log[9], 7),
              (std::array<uint32_t, 8>{multiplayer_adhoc::globals::LINK_LAYER, 0xFFFFFFFF, 80000009, 1, 0, 0, 0, 0}));
    // Raises flag 2, the number stage 2 passes to its own agreement query.
    EXPECT_EQ(args(g_log[10], 2),
              (std::array<uint32_t, 8>{multiplayer_adhoc::globals::LINK_LAYER, 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(args(g_log[11], 3), (std::array<uint32_t, 8>{kScene, 0, 10, 0, 0, 0, 0, 0}));
    EXPECT_EQ(g_log[12].args[0], kWindow);
    EXPECT_EQ(args(g_log[13], 4),
              (std::array<uint32_t, 8>{multiplayer_adhoc::globals::LINK_LAYER, 0, 4, 0, 0, 0, 0, 0}));
    EXPECT_EQ(g_log[14].args[0], multiplayer_adhoc::globals::ADHOC_LINK + multiplayer_adhoc::adhoc_link::MATCHING);
}

// With a null window the close is skipped and counted as one refusal. PUBLISH_HELLO is the last
// call of the stage, so seeing it shows that the work after the close still ran.
TEST_F(LinkedStageTest, StageOneWithoutAWindowSkipsOnlyTheClose) {
    test_answer = 0;
    psp_write32(kScene + SC_MESSAGE_WINDOW, 0);
    stage(1);
    EXPECT_TRUE(calls_to(ui_layers::WINDOW_CLOSE).empty());
    EXPECT_EQ(calls_to(multiplayer_adhoc::PUBLISH_HELLO).size(), 1u);
    EXPECT_EQ(linked_refusals(R_NO_WINDOW), 1u);
}

TEST_F(LinkedStageTest, StageTwoOpensThePlayOrGoesBackToTheField) {
    struct Case {
        uint32_t answer;
        std::vector<uint32_t> calls;
        uint32_t state;
    };
    // Answers 1 and 3 keep waiting. Answer 2 resets the peer, publishes and moves to state 4;
    // answer 0 sends the control message and moves to state 5. A state of 0 in this table means
    // that no change is expected.
    const Case cases[] = {
        {1, {multiplayer_adhoc::FLAG_AGREEMENT_STEP}, 0},
        {3, {multiplayer_adhoc::FLAG_AGREEMENT_STEP}, 0},
        {2,
         {multiplayer_adhoc::FLAG_AGREEMENT_STEP, multiplayer_adhoc::SET_PEER, multiplayer_adhoc::PUBLISH_HELLO, multiplayer_adhoc::FLAG_CLEAR, inlined::STEP5_SET},
         4},
        {0,
         {multiplayer_adhoc::FLAG_AGREEMENT_STEP, multiplayer_adhoc::SEND_CONTROL, multiplayer_adhoc::FLAG_CLEAR, inlined::STEP5_SET},
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        g_log.clear();
        test_answer = c.answer;
        stage(2);
        EXPECT_EQ(rk::callees(), c.calls);
        EXPECT_EQ(g_log[0].args[1], 2u);
        // The waiting cases log neither call, so indexing entry 0 without this guard would read an
        // empty list.
        if (c.state) {
            EXPECT_EQ(calls_to(inlined::STEP5_SET)[0].args[2], c.state);
            EXPECT_EQ(calls_to(multiplayer_adhoc::FLAG_CLEAR)[0].args[1], 0xFFFFFFFFu);
        }
        if (c.answer == 2) {
            EXPECT_EQ(args(calls_to(multiplayer_adhoc::SET_PEER)[0], 4),
                      (std::array<uint32_t, 8>{multiplayer_adhoc::globals::LINK_LAYER, 0, 2, 0, 0, 0, 0, 0}));
        }
        if (c.answer == 0) {
            EXPECT_EQ(args(calls_to(multiplayer_adhoc::SEND_CONTROL)[0], 7),
                      (std::array<uint32_t, 8>{multiplayer_adhoc::globals::LINK_LAYER, 0xFFFFFFFF, 80000009, 2, 0,
                                               0, 0, 0}));
        }
    }
}

// Starts from a snapshot of the filled head and patches in the expected fields, so a stray write
// anywhere else in the 216 bytes also fails the comparison.
TEST_F(LinkedStageTest, OwnProfileCopy) {
    for (uint32_t i = 0; i < 16; ++i) psp_write8(data_progress::globals::SAVE_PLAYER_NAME + i, 0x41 + i);
    psp_write16(data_progress::globals::MODE0_MENU1, 0x4E4E);
    psp_write32(data_progress::globals::MODE0_KEY, 0x50505050);
    psp_write16(data_progress::globals::MODE0_LEVEL, 0xFFFE);
    psp_write32(data_progress::globals::SCRIPT_VAR_212, 0x00071234);
    psp_write32(data_progress::globals::SCRIPT_VAR_213, 0x00085678);
    kit::plant16(data_progress::globals::SAVE_SELECTED_ITEMS, {1, 2, 3});
    std::vector<uint8_t> want = kit::bytes(scenes::globals::PLAY_RECORD, 216);
    auto put = [&](uint32_t off, std::vector<uint8_t> b) { std::memcpy(&want[off], b.data(), b.size()); };
    put(40, {0x4E, 0x4E});
    std::vector<uint8_t> name(14);
    // Sixteen name bytes are planted but fourteen are copied; the bytes after offset 69 must keep
    // their fill.
    for (uint32_t i = 0; i < 14; ++i) name[i] = (uint8_t)(0x41 + i);
    put(56, name);
    // The 16-bit level is sign-extended to a word: 0xFFFE becomes 0xFFFFFFFE, stored low byte
    // first.
    put(200, {0xFE, 0xFF, 0xFF, 0xFF});
    put(184, {0x50, 0x50, 0x50, 0x50});
    // Just the low half of each script variable is stored: 0x00071234 gives 0x34, 0x12, and the
    // two bytes after it stay as they were.
    put(16, {0x34, 0x12});
    put(24, {0x78, 0x56});
    rk::call(0x24F50);
    EXPECT_EQ(kit::bytes(scenes::globals::PLAY_RECORD, 216), want);
    EXPECT_EQ(kit::bytes(data_progress::globals::EARLIER_ITEMS, 6), (std::vector<uint8_t>{1, 0, 2, 0, 3, 0}));
}

// Enters the stage inside its player loop with a hand-built frame. With the index in S1 at 3, one
// lookup remains, for player 3, before the send. The return must then reload S0 from the frame and
// give back the whole STAGE_FRAME.
TEST_F(LinkedStageTest, PlayerLoopResumesFromItsFrame) {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_SP] = kit::kStackTop - STAGE_FRAME;
    psp_write32(r[PSP_SP] + STAGE_S0, 0x10);
    psp_write32(r[PSP_SP] + STAGE_S0 + 4, 0x11);
    psp_write32(r[PSP_SP] + STAGE_RA, 0);
    r[PSP_S0] = kScene;
    r[PSP_S1] = 3;
    kit::call(0x25188);
    EXPECT_EQ(calls_to(multiplayer_adhoc::SLOT_OF_PLAYER).size(), 1u);
    EXPECT_EQ(calls_to(multiplayer_adhoc::SLOT_OF_PLAYER)[0].args[1], 3u);
    EXPECT_EQ(calls_to(multiplayer_adhoc::LINK_SEND).size(), 1u);
    EXPECT_EQ(r[PSP_S0], 0x10u);
    EXPECT_EQ(r[PSP_SP], kit::kStackTop);
}
