// The exit states of the per-frame method, in the method's frame.
#include "screen3_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/flow/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"

namespace {

using namespace m3;

// Enters the per-frame method at its exit block instead of at its start, with a hand-built stack
// frame, and checks which exit code leaves and when. The fakes for the settled flag and the voices
// decide whether a frame counts; the third counted frame calls the screen exit. The log is not
// cleared between frames, so call totals cover all frames since SetUp.
class Screen3Exits : public ::testing::Test {
protected:
    void SetUp() override {
        setup();
        make_screen();
        // A distinct address, so the focus call can be traced to this field.
        psp_write32(kScreen + M3S_BASE_OBJECT, 0x0881F000);
        psp_write16(kScreen + ui_screens::menu_screen::SETTLE, 0);
        // The pattern shows whether an exit wrote the pairs: 0xAB bytes that survive mean it did
        // not.
        kit::fill(data_progress::globals::PAIRS, 8, 0xAB);
    }
    // One frame of state `state` through the block, entered in the
    // method's 48-byte frame with s0 the screen: the frame is popped and
    // the saved registers come back.
    void frame(uint32_t state) {
        uint32_t* r = psp_cpu.gpr;
        const uint32_t sp = r[PSP_SP];
        r[PSP_SP] = sp - 48;
        // Five recognisable values go where the method saves s0 to s4; the block must load them
        // back before it returns.
        for (uint32_t i = 0; i < 5; ++i) psp_write32(sp - 48 + 12 + 4 * i, 0x5A000010u + i);
        // The return address goes to offset 32, after the five saved registers at 12 to 28.
        psp_write32(sp - 48 + 32, 0);
        r[PSP_S0] = kScreen;
        // The block expects the layer manager and the state already in argument registers, as the
        // code before it would leave them.
        kit::set_args({kLm, state, 4});
        psp_cpu.gpr[PSP_RA] = 0;
        psp_dispatch(0x58068);
        EXPECT_EQ(r[PSP_SP], sp);
        for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(r[PSP_S0 + i], 0x5A000010u + i);
        EXPECT_EQ(psp_cpu.unwind, 0u);
    }
};

// States 3, 4 and 5 leave with codes 1, 2 and 3. Two frames raise the counter from 0 to 2 and the
// third exits.
TEST_F(Screen3Exits, EachStateLeavesWithItsCodeOnTheThirdFrame) {
    struct Row { uint32_t state, code; };
    for (const Row& r : {Row{3, 1}, Row{4, 2}, Row{5, 3}}) {
        SCOPED_TRACE(r.state);
        SetUp();
        for (int f = 0; f < 2; ++f) {
            frame(r.state);
            EXPECT_TRUE(calls_to(ui_screens::SCREEN_EXIT).empty());
        }
        EXPECT_EQ(h(kScreen + ui_screens::menu_screen::SETTLE), 2u);
        frame(r.state);
        ASSERT_EQ(calls_to(ui_screens::SCREEN_EXIT).size(), 1u);
        const Call e = calls_to(ui_screens::SCREEN_EXIT)[0];
        EXPECT_EQ(e.args[0], kPage);
        EXPECT_EQ(e.args[1], r.code);
        EXPECT_EQ(e.args[2], 0u);
        EXPECT_EQ(calls_to(flow::SCREEN3_EXIT).size(), r.code == 1 ? 1u : 0u);
        // Only code 1 hands picks on, so the other two codes leave the pairs as planted.
        if (r.code != 1) { EXPECT_EQ(kit::bytes(data_progress::globals::PAIRS, 8), std::vector<uint8_t>(8, 0xAB)); }
        const std::vector<Call> cur = calls_to(ui_layers::FOCUS);
        // One focus call for each of the three frames.
        ASSERT_EQ(cur.size(), 3u);
        EXPECT_EQ(cur[0].args[0], kLm);
        EXPECT_EQ(cur[0].args[1], 0x0881F000u);
        EXPECT_EQ(calls_to(audio_sound::ANY_VOICE_SOUNDING)[0].args[0], audio_sound::globals::VOICE_PLAYER);
    }
}

TEST_F(Screen3Exits, OtherStatesReturnAtOnce) {
    for (uint32_t state : {0u, 1u, 2u, 6u, 100u}) {
        frame(state);
        EXPECT_TRUE(g_log.empty()) << state;
    }
    EXPECT_EQ(h(kScreen + ui_screens::menu_screen::SETTLE), 0u);
}

// Both conditions are needed for a frame to count. Four frames a row are more than the three an
// exit takes, so a counter that moved would show.
TEST_F(Screen3Exits, TheCounterWaitsForTheFlagsAndTheVoices) {
    struct Row { uint32_t ended, voices; };
    for (const Row& r : {Row{0, 0}, Row{1, 1}, Row{0, 1}}) {
        g_ended = r.ended;
        g_voices = r.voices;
        for (int f = 0; f < 4; ++f) frame(3);
        EXPECT_EQ(h(kScreen + ui_screens::menu_screen::SETTLE), 0u);
        EXPECT_TRUE(calls_to(ui_screens::SCREEN_EXIT).empty());
    }
    // The flags are read with the object of +36 current.
    EXPECT_EQ(callees().front(), ui_layers::FOCUS);
}

TEST_F(Screen3Exits, CodeOneHandsThePicksOn) {
    struct Row { uint32_t id0, id1, kind0, kind1; };
    // 94 is the id for no entry. 0x1FFFF does not fit a halfword: it is stored as 0xFFFF and
    // passed on sign-extended, as -1.
    for (const Row& r : {Row{94, 94, 0, 0}, Row{5, 0x1FFFF, 1, 2}}) {
        SetUp();
        psp_write32(kScreen + 920, r.id0);
        psp_write32(kScreen + 924, r.id1);
        psp_write32(kScreen + 928, r.kind0);
        psp_write32(kScreen + 932, r.kind1);
        std::vector<uint8_t> pairs_at_flow;
        // Copies the pairs at the moment of the call, which proves they are written before the
        // flow code runs. SetUp clears the fakes, so this one is installed anew on each pass.
        answer(flow::SCREEN3_EXIT, [&pairs_at_flow](const Call&) {
            pairs_at_flow = kit::bytes(data_progress::globals::PAIRS, 8);
            return 0u;
        });
        for (int f = 0; f < 3; ++f) frame(3);
        // Kind comes before id in each pair, low byte first: the second row gives 1, 0, 5, 0, 2,
        // 0, 255, 255.
        const std::vector<uint8_t> want = {(uint8_t)r.kind0, (uint8_t)(r.kind0 >> 8), (uint8_t)r.id0,
                                           (uint8_t)(r.id0 >> 8), (uint8_t)r.kind1, (uint8_t)(r.kind1 >> 8),
                                           (uint8_t)r.id1, (uint8_t)(r.id1 >> 8)};
        EXPECT_EQ(pairs_at_flow, want);
        ASSERT_EQ(calls_to(flow::SCREEN3_EXIT).size(), 1u);
        const Call c = calls_to(flow::SCREEN3_EXIT)[0];
        EXPECT_EQ(c.args[0], flow::globals::FLOW_CONTROLLER);
        EXPECT_EQ(c.args[1], psp_s16(r.id0));
        EXPECT_EQ(c.args[2], psp_s16(r.id1));
        EXPECT_EQ(c.args[3], psp_s16(r.kind0));
        EXPECT_EQ(c.args[4], psp_s16(r.kind1));
        EXPECT_EQ(callees().back(), ui_screens::SCREEN_EXIT);
    }
}

} // namespace
