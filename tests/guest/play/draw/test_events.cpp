// The chart event handlers: the fields each one sets, the slots of the lane
// sound ids, the refused bounds and slots, and the lane sounds played.
#include "draw_kit.h"
#include "guest/play/context/exports.h"
#include "guest/play/params/exports.h"

namespace {

using dk::kPc;
using dk::kTl;

// The kit plants the event record here: a word at 0, the lane byte at 4, a filler byte 9 at 5 and
// the 16-bit value at 6.
constexpr uint32_t kEvent = 0x09120000;

// Rewrites the record before the call, so nothing carries over from an earlier row. Returns what
// the handler leaves as its result; a2 matters to the lane sounds, which are played differently
// for 0, 1 and 2.
uint32_t handle(uint32_t fn, uint8_t lane, uint16_t value, uint32_t a2 = 1) {
    kit::plant32(kEvent, {1234});
    kit::plant8(kEvent + 4, {lane, 9});
    kit::plant16(kEvent + 6, {value});
    return dk::call(fn, {kTl, kEvent, a2});
}

class Events : public ::testing::Test {
protected:
    void SetUp() override {
        dk::setup();
        // With 0xEE everywhere, an untouched word reads 0xEEEEEEEE and a stray write shows up. The
        // three bytes cleared after it select the lane handlers' behaviour, so they need a known
        // start.
        kit::fill(kPc, PLAY_CONTEXT_SIZE, 0xEE);
        psp_write8(kPc + 736, 0);
        psp_write8(kPc + 232, 0);
        psp_write8(kPc + 0, 0);
    }
};

TEST_F(Events, SimpleHandlers) {
    struct Row { uint32_t fn; uint16_t value; uint32_t want_v0, off, want; };
    // The step counter keeps the low byte of the value, widened to a word: 0xBEEF becomes 0xEF.
    // The rows with value 7 must leave the tempo word at its fill pattern.
    for (const Row& c : {Row{0x00071824, 0xBEEF, 0, PC_TEMPO, 0xBEEF}, Row{0x0007183C, 0xBEEF, 0, PC_STEP_COUNTER, 0xEF},
                         Row{0x0007163C, 7, 0, PC_TEMPO, 0xEEEEEEEE}, Row{0x00071790, 7, 0, PC_TEMPO, 0xEEEEEEEE},
                         Row{0x00071798, 7, 0xFFFFFFFF, PC_TEMPO, 0xEEEEEEEE}}) {
        SetUp();
        EXPECT_EQ(handle(c.fn, 2, c.value), c.want_v0) << std::hex << c.fn;
        EXPECT_EQ(psp_read32(kPc + c.off), c.want) << std::hex << c.fn;
        EXPECT_TRUE(dk::g_log.empty());
    }
    // A result planted beforehand shows that the function leaves the register alone.
    psp_cpu.gpr[PSP_V0] = 0x1357;
    kit::call(0x000714C4);
    EXPECT_EQ(psp_cpu.gpr[PSP_V0], 0x1357u);
}

TEST_F(Events, TimingBounds) {
    struct Row { uint16_t value; uint32_t bound; int32_t ms; };
    // The top four bits pick the bound and the low twelve give 1000 * (n - 128) / 60, truncated
    // toward zero: 0x1074 is bound 1 with 116 - 128 = -12, so -200, and 0x2000 gives -2133.
    for (const Row& c : {Row{0x0080, 0, 0}, Row{0x1074, 1, -200}, Row{0x50BE, 5, 1033}, Row{0x2000, 2, -2133},
                         Row{0x3FFF, 3, (1000 * (0xFFF - 128)) / 60}, Row{0x4081, 4, 16}}) {
        SetUp();
        EXPECT_EQ(handle(0x000717D0, 0, c.value), 0u);
        for (uint32_t b = 0; b < 6; ++b) {
            EXPECT_EQ(psp_read32(kPc + 80 + 4 * b), b == c.bound ? (uint32_t)c.ms : 0xEEEEEEEEu) << std::hex << c.value;
        }
    }
    // Bounds 6..15 would land on the busy-until words: nothing is written.
    for (uint16_t v : {0x6080, 0xF123}) {
        SetUp();
        const auto before = kit::bytes(kPc, PLAY_CONTEXT_SIZE);
        EXPECT_EQ(handle(0x000717D0, 0, v), 0u);
        EXPECT_EQ(kit::bytes(kPc, PLAY_CONTEXT_SIZE), before);
    }
    // Two values were refused with a setup before each, so the 1 is not a total over the loop.
    EXPECT_EQ(play_draw_guard_count(PD_GUARD_TIMING_BOUND), 1u);
}

TEST_F(Events, LaneSoundIdSlots) {
    struct Row { uint8_t state, fold, lane; int32_t slot; };
    // In state 3 without the fold, lanes 4 and 8 move up by three, to 7 and 11, while lane 2
    // stays. Lane 9 would become 12, past the last slot 11, and is refused. With the fold, 4 goes
    // to 1 and 11 to 2, which is the remainder by three.
    for (const Row& c : {Row{3, 0, 4, 7}, Row{3, 1, 4, 1}, Row{0, 0, 4, 4}, Row{3, 0, 2, 2}, Row{3, 1, 2, 2},
                         Row{3, 1, 11, 2}, Row{3, 0, 8, 11}, Row{1, 0, 11, 11}, Row{2, 1, 5, 5},
                         Row{3, 0, 9, -1}, Row{0, 0, 12, -1}, Row{0, 0, 255, -1}}) {
        SetUp();
        psp_write8(kPc + 736, c.state);
        psp_write8(kPc + 232, c.fold);
        const auto before = kit::bytes(kPc, PLAY_CONTEXT_SIZE);
        EXPECT_EQ(handle(0x000716FC, c.lane, 0x9ABC), 0u);
        std::vector<uint8_t> want = before;
        if (c.slot >= 0) {
            const uint32_t v = 0x9ABC;
            // The id is stored as a full word, so its upper half must be zero and not the fill:
            // slot 7 lies at 20 + 28 = 48.
            std::memcpy(&want[20 + 4 * c.slot], &v, 4);
        }
        EXPECT_EQ(kit::bytes(kPc, PLAY_CONTEXT_SIZE), want) << (int)c.state << " " << (int)c.fold << " " << (int)c.lane;
    }
    EXPECT_EQ(play_draw_guard_count(PD_GUARD_SOUND_SLOT), 1u);
}

TEST_F(Events, SoundEvent) {
    EXPECT_EQ(handle(0x000717A0, 3, 0x0123), 0u);
    const auto calls = dk::calls_to(play_params::PLAY_EVENT_SOUND);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (std::array<uint32_t, 4>{play_params::globals::SOUND_EVENTS, 0x0123, 0, 0}));
    EXPECT_EQ(calls[0].ra, 0x000717A0u + 4);
}

TEST_F(Events, LaneSounds) {
    struct Row { uint8_t state, fold, flag, lane; uint32_t a2; std::vector<uint32_t> slots; };
    // The moved lane sounds whatever the flag and a2 are. The lane's own number follows it when
    // the flag is set and a2 is 1, but lane 2, which is not moved, sounds once.
    for (const Row& c : {Row{3, 0, 1, 4, 1, {7, 4}}, Row{3, 0, 0, 4, 1, {7}}, Row{3, 0, 1, 2, 1, {2}}, Row{3, 1, 1, 4, 1, {4}},
                         Row{0, 0, 1, 4, 1, {4}}, Row{0, 0, 1, 4, 2, {}}, Row{0, 0, 0, 4, 1, {}}, Row{3, 0, 1, 3, 0, {6}}}) {
        SetUp();
        psp_write8(kPc + 736, c.state);
        psp_write8(kPc + 232, c.fold);
        psp_write8(kPc + 0, c.flag);
        EXPECT_EQ(handle(0x00071644, c.lane, 0, c.a2), 0u);
        // Collected in call order, so the comparison also catches swapped or doubled sounds.
        std::vector<uint32_t> got;
        for (const dk::Call& k : dk::calls_to(play_context::LANE_SOUND)) {
            EXPECT_EQ(k.args[0], kTl);
            EXPECT_EQ(k.args[2], 100u);
            EXPECT_EQ(k.args[3], 100u);
            got.push_back(k.args[1]);
        }
        EXPECT_EQ(got, c.slots) << (int)c.state << " " << (int)c.fold << " " << (int)c.flag << " " << (int)c.lane;
    }
}

} // namespace
