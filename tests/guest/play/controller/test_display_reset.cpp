// The play display reset: the field resets as a byte image, the cut-off of
// state 3, the rebuild's calls by side ids and state byte, the side 1 flag
// from a database copy, and the continuations entered in the reset's frame.
#include "controller_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/judge/exports.h"

#include <cstring>

namespace {

using cc::call;

// Guest address of one 88-byte table row, planted as zeros except for its last word at offset 84.
// The query action hands this address to the reset, which takes the side 1 flag from that word.
constexpr uint32_t kRows = 0x09600000;
// The order matters: Rebuild expects the seven calls in exactly this sequence, directly after the
// call to 0x00079CCC.
constexpr uint32_t kBuilders[7] = {play_aux::BAD_COUNT_BUILD, play_aux::GRADE2_COUNT_BUILD,
                                   play_aux::GRADE3_COUNT_BUILD, play_aux::GRADE4_COUNT_BUILD,
                                   play_aux::NUMBER100_BUILD, play_aux::NUMBER101_BUILD, play_aux::NUMBER102_BUILD};

// Fills the state record with 0xAB so that a byte the reset leaves alone can be told from one it
// clears. The state byte has to be planted after the fill, which would otherwise overwrite it. The
// database gets its own pattern, 0x3C, so that a write to the shared copy shows up in Rebuild.
void plant_reset(uint8_t state, int16_t side0, int16_t side1, uint32_t row_word84 = 0) {
    kit::fill(cc::kPsr, play_context::play_state_record::CLEARED_SIZE, 0xAB);
    kit::plant8(cc::kPsr + PSR_PLAY_STATE, {state});
    kit::plant16(cc::kPc + play_context::play_context::PICTURE_KEYS, {(uint16_t)side0, (uint16_t)side1});
    kit::fill(data_tables::globals::GAME_DATABASE, data_tables::game_database::SIZE, 0x3C);
    kit::fill(kRows, 88, 0);
    kit::plant32(kRows + 84, {row_word84});
    cc::fake_own(0x00079CCC);
    cc::fake_own(0x00079D90);
    cc::fake_own(0x00079F48);
    cc::fake_own(CTL_SIDE_PIECES);
    cc::fake_own(CTL_GOAL_ELEMENT);
    // The query's result goes into the record passed in a0, at offset 28, and not into v0. The
    // reset therefore reaches row word 84 through whichever database record it passed, which is
    // what lets Rebuild tell a private copy from the shared one.
    cc::g_action[data_tables::QUERY_RECORD] = [] { psp_write32(psp_cpu.gpr[PSP_A0] + 28, kRows); };
}

TEST(PlayControllerDisplayReset, FieldImage) {
    cc::setup();
    plant_reset(3, 1, 1);
    call(0x0007B54C, {cc::kCtl});
    // The expected image starts as the fill pattern and gets just the writes of the reset, so the
    // comparison also fails on a write outside the listed ranges.
    std::vector<uint8_t> want(play_context::play_state_record::CLEARED_SIZE, 0xAB);
    want[0] = 3;
    auto zero = [&](uint32_t off, uint32_t n) { std::memset(&want[off], 0, n); };
    auto put32 = [&](uint32_t off, uint32_t v) { std::memcpy(&want[off], &v, 4); };
    auto putf = [&](uint32_t off, float v) { std::memcpy(&want[off], &v, 4); };
    // The gaps between the ranges are part of the check. For example, 264 to 267 and 272 to 311
    // are cleared while 268 to 271 must still hold 0xAB, and byte 713 must survive between the
    // ranges at 712 and 714.
    zero(4, 4);
    put32(12, 1);
    zero(264, 4);
    zero(272, 40);
    zero(432, 8);
    zero(484, 12);
    zero(500, 32);
    zero(572, 12);
    putf(584, 1.0f);
    putf(588, 1.0f);
    zero(592, 4);
    // Written as a whole word, so the bytes are FF 00 00 00. Rebuild sees the same value passed to
    // SET_FRAME_OPACITY.
    put32(596, 255);
    zero(672, 4);
    zero(680, 12);
    zero(712, 1);
    zero(714, 8);
    zero(724, 2);
    putf(728, 1.0f);
    EXPECT_EQ(kit::bytes(cc::kPsr, play_context::play_state_record::CLEARED_SIZE), want);
    // State 3 stops after the renderer forgets its objects.
    EXPECT_EQ(cc::seen_fns(), (std::vector<uint32_t>{play_judge::GAUGES_RESET, play_draw::EFFECT_RESET}));
    EXPECT_EQ(cc::g_seen[0].a0, cc::sub(4));
    EXPECT_EQ(cc::g_seen[1].a0, cc::sub(6));
    EXPECT_EQ(cc::memset_calls(), 3u);
}

// The rebuild: (callee, a0, a1, a2, a3) of every call after the renderer's.
TEST(PlayControllerDisplayReset, Rebuild) {
    struct Row { uint8_t state; int16_t side0, side1; uint32_t word84; };
    // The rows cover no side, side 0 alone, side 1 alone with bit 0x80 set, both sides with each
    // bit below 0x80 set, and both sides with a full word. State 0 appears with and without sides,
    // since it alone adds the two goal elements.
    const Row rows[] = {{0, 0, 0, 0}, {0, 3, 0, 0}, {1, 0, 9, 0x80}, {0, 3, -9, 0x7F}, {2, 1, 1, 0xFFFFFFFF}};
    for (const Row& c : rows) {
        cc::setup();
        plant_reset(c.state, c.side0, c.side1, c.word84);
        kit::plant32(cc::kPsr + PSR_FRAME_OPACITY, {7}); // reset to 255 before it is applied
        call(0x0007B54C, {cc::kCtl});
        using Call = std::vector<uint32_t>;
        // The length of an expected entry decides how many arguments are compared: {0x00079CCC,
        // ov} checks a0 alone, while a builder entry checks a0 to a3.
        std::vector<Call> want;
        const uint32_t ov = cc::sub(8), b = cc::sub(10), fx = cc::sub(11), rn = cc::sub(6);
        want.push_back({0x00079CCC, ov});
        for (int i = 0; i < 7; ++i) want.push_back({kBuilders[i], b, 0, 0, 0});
        if (c.side0 != 0) want.push_back({0x00079D90, ov, 6, 0, 0});
        if (c.side1 != 0) {
            // The key is the sign-extended side id, so -9 must arrive as 0xFFFFFFF7. The zero in
            // the a0 position matches the blanked address in the recorded call.
            want.push_back({data_tables::QUERY_RECORD, 0, 2, (uint32_t)(int32_t)c.side1});
            // The last argument is bit 0x80 reduced to 0 or 1: word 0x80 gives 1, 0x7F gives 0 and
            // 0xFFFFFFFF gives 1. Side 0 gets 0 here without a query.
            want.push_back({0x00079D90, ov, 7, 1, (c.word84 & 0x80) ? 1u : 0u});
        }
        want.push_back({0x00079F48, ov});
        if (c.side0 != 0) want.push_back({CTL_SIDE_PIECES, ov, 5, 0, 0});
        if (c.side1 != 0) want.push_back({CTL_SIDE_PIECES, ov, 5, 1, 0});
        want.push_back({play_aux::PICTURE_PAIR_BIND, fx});
        if (c.side0 != 0) want.push_back({play_aux::PICTURE_SPAWN, fx, 0, 0});
        if (c.side1 != 0) want.push_back({play_aux::PICTURE_SPAWN, fx, 1, 1});
        if (c.state == 0) {
            want.push_back({CTL_GOAL_ELEMENT, ov, 0});
            want.push_back({CTL_GOAL_ELEMENT, ov, 1});
        }
        want.push_back({play_draw::SET_FIELD_SCALE, rn});
        want.push_back({play_draw::SET_OFFSET_X, rn, 0, 0});
        want.push_back({play_draw::SET_OFFSET_Y, rn, 0, 1});
        want.push_back({play_draw::SET_FRAME_OPACITY, rn, 255});
        std::vector<Call> got;
        uint32_t copy = 0;
        // Starts at 2 because the first two calls are the gauge and effect resets, which
        // FieldImage checks.
        for (size_t i = 2; i < cc::g_seen.size(); ++i) {
            const cc::Seen& s = cc::g_seen[i];
            const Call full = {s.fn, s.a0, s.a1, s.a2, s.a3};
            size_t n = 0;
            // Finds how many words to keep for this callee. Entries for the same callee have equal
            // lengths, so it does not matter which match is the last. A callee that is not
            // expected keeps its address and a0, so it still shows in the failure output.
            for (const Call& w : want)
                if (w[0] == s.fn) n = w.size();
            Call g(full.begin(), full.begin() + (long)std::max<size_t>(n, 2));
            if (s.fn == data_tables::QUERY_RECORD) {
                // The address of the copy is not known in advance. It is kept for the check below
                // and blanked in the recorded call so that the lists can be compared.
                copy = s.a0;
                g[1] = 0;
            }
            got.push_back(g);
        }
        EXPECT_EQ(got, want) << (int)c.state << " " << c.side0 << " " << c.side1;
        if (c.side1 != 0) {
            EXPECT_NE(copy, data_tables::globals::GAME_DATABASE);
            EXPECT_EQ(cc::w(data_tables::globals::GAME_DATABASE + data_tables::game_database::Q_REC88),
                      0x3C3C3C3Cu); // the shared record is untouched
        }
    }
}

TEST(PlayControllerDisplayReset, ViewApplied) {
    cc::setup();
    plant_reset(1, 0, 0);
    float sx = 0, sy = 0;
    // The two scales travel in the float registers f12 and f13, so they have to be captured while
    // the call runs.
    cc::g_action[play_draw::SET_FIELD_SCALE] = [&] { sx = psp_cpu.fpr[12]; sy = psp_cpu.fpr[13]; };
    call(0x0007B54C, {cc::kCtl});
    EXPECT_EQ(sx, 1.0f);
    EXPECT_EQ(sy, 1.0f);
}

// The continuations in the reset's frame (s0 = the controller, s1 =
// PlayContext + 1624): each runs the rest of the reset and closes the frame.
TEST(PlayControllerDisplayReset, Continuations) {
    struct Row { uint32_t entry; uint32_t first; size_t memsets; };
    // The whole reset makes three memset calls. The first two entries have one left to make and
    // the last two none, so the count shows that a continuation does not run the earlier clears
    // again.
    const Row rows[] = {{0x0007B5E0, play_judge::GAUGES_RESET, 1}, {0x0007B61C, play_judge::GAUGES_RESET, 1},
                        {0x0007B794, data_tables::QUERY_RECORD, 0}, {0x0007B804, 0x00079F48, 0}};
    for (const Row& c : rows) {
        cc::setup();
        // Side 1 has an id, so the entry at 0x0007B794 has a query to make first. State 1 avoids
        // the early stop of state 3.
        plant_reset(1, 0, 4);
        uint32_t* r = psp_cpu.gpr;
        r[PSP_SP] -= 512;
        // The 512-byte frame keeps the saved s0, s1 and return address from offset 496 on. The two
        // marker values must be back in the registers after the run, and the zero return address
        // leads back to the host.
        kit::plant32(r[PSP_SP] + 496, {0x5A000010, 0x5A000011, 0});
        r[PSP_S0] = cc::kCtl;
        r[PSP_S1] = cc::kPc + play_context::play_context::PICTURE_KEYS;
        kit::call(c.entry);
        EXPECT_EQ(r[PSP_SP], kit::kStackTop) << std::hex << c.entry;
        EXPECT_EQ(r[PSP_S0], 0x5A000010u);
        EXPECT_EQ(r[PSP_S1], 0x5A000011u);
        ASSERT_FALSE(cc::g_seen.empty());
        EXPECT_EQ(cc::g_seen.front().fn, c.first) << std::hex << c.entry;
        EXPECT_EQ(cc::g_seen.back().fn, play_draw::SET_FRAME_OPACITY);
        EXPECT_EQ(cc::memset_calls(), c.memsets);
    }
}

} // namespace
