// Challenge evaluation as a table of counts, combo, score and gauge, through
// the dispatcher and its tails.
#include "lanes_kit.h"
#include "guest/crt/exports.h"
#include "guest/play/controller/exports.h"
#include "guest/play/judge/exports.h"

using namespace lanes;

namespace {
// The judge's own rate formula, recorded.
void fake_score() {
    // The routine is looked up in the judge's own table and run from inside the fake, so the rate
    // is really computed while its arguments are still recorded.
    const psp_fn real = kit::real_fn(guest_play_judge_table(), play_judge::SCORE_RATE);
    kit::fake(play_judge::SCORE_RATE, 0, [real] { real(); });
}
// The dispatcher's tail for ids 27..36, as the play controller has it.
void fake_tail() {
    kit::fake(play_controller::GOAL_DISPATCH_TAIL, 0, [] {
        uint32_t* r = psp_cpu.gpr;
        // All three arguments are read first, because the call below takes them in the other
        // order, hud before id, and overwrites their registers.
        const uint32_t id = r[PSP_A0], hud = r[PSP_A1], a2 = r[PSP_A2];
        uint32_t v0 = 0;
        if (a2 == 0) {
            r[PSP_A0] = hud;
            r[PSP_A1] = id;
            r[PSP_RA] = 0x797A0;
            psp_call_guest_addr(0x794FC, 0x797A0);
            v0 = r[PSP_V0];
        }
        r[PSP_V0] = v0;
        // The nested call has replaced the return address, so it is reloaded from the dispatcher's
        // frame before the frame is dropped. In the other order the load would read the wrong
        // word.
        r[PSP_RA] = psp_read32(r[PSP_SP]);
        r[PSP_SP] += 16;
    });
}

struct Play {
    int32_t total, judged;
    int16_t grades[5];
    int32_t combo, best, score, gauge;
    uint8_t mode;
};

struct Challenges : Fixture {
    void SetUp() override {
        // The base set-up retires every fake before installing its own, so the ones added here
        // have to come after it.
        Fixture::SetUp();
        fake_score();
        fake_tail();
        kit::fake(crt::MEMCPY, 0, [] {
            for (uint32_t i = 0; i < psp_cpu.gpr[PSP_A2]; ++i)
                psp_write8(psp_cpu.gpr[PSP_A0] + i, psp_read8(psp_cpu.gpr[PSP_A1] + i));
        });
        // Ids 1 to 18 get thresholds of 10 to 180, entry k serving id k + 1.
        for (uint32_t k = 0; k < 18; ++k) psp_write16(LN_COMBO_THRESHOLDS + 2 * k, (uint16_t)(10 * (k + 1)));
        // A recognisable word in place of a real sub-object; it should come out unchanged as the
        // first argument of the rate routine.
        psp_write32(kHud + HUD_SUB4, 0x0BEEF);
    }
    // Writes every input on every call, so a case takes nothing over from the one before it. The
    // widths differ: total, combo, score and gauge are words, while judged, the grades and best
    // combo are halfwords.
    int32_t eval(uint32_t id, const Play& p) {
        psp_write32(kState + PSR_NOTE_TOTAL, (uint32_t)p.total);
        psp_write16(kState + PSR_JUDGED, (uint16_t)p.judged);
        for (uint32_t k = 0; k < 5; ++k)
            psp_write16(kState + play_context::play_state_record::PLAYER_GRADES + 2 * k, (uint16_t)p.grades[k]);
        psp_write32(kState + play_context::play_state_record::COMBO, (uint32_t)p.combo);
        psp_write16(kState + play_context::play_state_record::BEST_COMBO, (uint16_t)p.best);
        psp_write32(kState + PSR_SCORE, (uint32_t)p.score);
        psp_write32(kState + PSR_GAUGE, (uint32_t)p.gauge);
        psp_write8(kState + 260, p.mode);
        return (int32_t)call(0x796D0, {kHud, id});
    }
};
} // namespace

// The outcomes are 1 for reached, 0 for still open, -1 for out of reach and 2 for an id outside 1
// to 36. Failure is reported as soon as it is certain, before the song's total is judged.
TEST_F(Challenges, OutcomesFromCountsComboScoreAndGauge) {
    struct Case { uint32_t id; Play p; int32_t want; };
    // Id 3 needs a combo of 30. With 90 of 100 judged 10 are left, so a running combo of 19 can
    // reach only 29 and fails, while 20 can still reach 30. The bad limits count the first two
    // grades together: id 19 stays open at 60 + 40 = 100 and fails at 101. Id 36 fails once the
    // score passes 25000, and at the end it also needs a gauge of 1024.
    const Case cases[] = {
        {0, {}, 2}, {37, {}, 2}, {0xFFFFFFFF, {}, 2},
        // Combo thresholds: id n needs 10n.
        {3, {100, 50, {}, 5, 30, 0, 0, 1}, 1},
        {3, {100, 50, {}, 5, 29, 0, 0, 1}, 0},
        {3, {100, 90, {}, 19, 29, 0, 0, 1}, -1},
        {3, {100, 90, {}, 20, 29, 0, 0, 1}, 0},
        {18, {100, 130, {}, 170, 179, 0, 0, 1}, -1},   // more judged than the total: none left
        // Bad limits: id 24 allows 5.
        {24, {10, 8, {2, 1, 5, 0, 0}, 0, 0, 0, 0, 1}, 1},
        {24, {10, 7, {2, 1, 4, 0, 0}, 0, 0, 0, 0, 1}, 0},
        {24, {10, 8, {4, 2, 2, 0, 0}, 0, 0, 0, 0, 1}, -1},
        {19, {300, 100, {60, 41, 0, 0, 0}, 0, 0, 0, 0, 1}, -1},
        {19, {300, 100, {60, 40, 0, 0, 0}, 0, 0, 0, 0, 1}, 0},
        {25, {10, 3, {0, 1, 2, 0, 0}, 0, 0, 0, 0, 1}, -1},
        {25, {10, 3, {0, 0, 3, 0, 0}, 0, 0, 0, 0, 1}, 0},
        {25, {10, 10, {0, 0, 10, 0, 0}, 0, 0, 0, 0, 1}, 1},
        {26, {10, 3, {0, 0, 3, 0, 0}, 0, 0, 0, 0, 1}, 0},
        {26, {10, 3, {0, 0, 2, 1, 0}, 0, 0, 0, 0, 1}, -1},
        {26, {10, 3, {1, 0, 2, 0, 0}, 0, 0, 0, 0, 1}, -1},
        {26, {10, 10, {0, 0, 10, 0, 0}, 0, 0, 0, 0, 1}, 1},
        // Score challenges.
        {36, {10, 5, {}, 0, 0, 25000, 0, 1}, 0},
        {36, {10, 10, {}, 0, 0, 25000, 1024, 1}, 1},
        {36, {10, 10, {}, 0, 0, 25000, 1023, 1}, -1},
        {36, {10, 5, {}, 0, 0, 25001, 1024, 1}, -1},
        {35, {10, 5, {0, 0, 0, 0, 5}, 0, 0, 50000, 0, 1}, 0},
        {35, {10, 10, {0, 0, 0, 0, 10}, 0, 0, 100000, 0, 1}, 1},
        {35, {10, 10, {0, 0, 0, 0, 10}, 0, 0, 99999, 0, 1}, -1},
        {35, {10, 5, {0, 0, 0, 1, 4}, 0, 0, 50000, 0, 0}, -1},
        {27, {10, 5, {}, 0, 0, 50000, 0, 1}, 1},
        {34, {10, 5, {0, 0, 0, 0, 5}, 0, 0, 50000, 0, 1}, 0},   // reachable 100000
        {34, {10, 5, {0, 0, 5, 0, 0}, 0, 0, 5000, 0, 1}, -1},   // reachable 50000 + 5000
        {31, {10, 2, {0, 0, 0, 2, 0}, 0, 0, 10000, 0, 1}, 0},   // 80000 + 10000
        {31, {10, 2, {0, 0, 0, 2, 0}, 0, 0, 10000, 0, 0}, -1},  // mode 0: 20000 only
        {27, {0, 0, {}, 0, 0, 0, 0, 1}, -1},                    // total 0: quotients -1 each
    };
    for (const Case& c : cases) {
        EXPECT_EQ(eval(c.id, c.p), c.want) << "id " << (int32_t)c.id << " score " << c.p.score;
    }
    // The last case is id 27 with a total of 0, so the last recorded call must carry that 0.
    const auto& s = calls(play_judge::SCORE_RATE).back();
    EXPECT_EQ(s.args[0], 0x0BEEFu);
    EXPECT_EQ(s.args[1], 0u);
}

TEST_F(Challenges, ScoreRoutineArgumentsAndTheAccessors) {
    const Play p{50, 20, {1, 2, 3, 4, 10}, 0, 0, 1000, 0, 1};
    eval(30, p);
    ASSERT_EQ(count(play_judge::SCORE_RATE), 1u);
    const auto& s = calls(play_judge::SCORE_RATE)[0].args;
    EXPECT_EQ(s[1], 50u);
    // The rate is asked for the best still possible: the 50 - 20 = 30 notes left are added to the
    // 10 already in the top grade.
    EXPECT_EQ(s[2], 30u + 10u);
    EXPECT_EQ(s[3], 4u);
    EXPECT_EQ(s[4], 3u);
    EXPECT_EQ(s[5], 1u);
    EXPECT_EQ(s[7], 1u);
    // The accessors must leave the argument registers as they found them, so they are loaded with
    // known values and read back after each call.
    psp_cpu.gpr[PSP_A1] = 0x11;
    psp_cpu.gpr[PSP_A2] = 0x22;
    psp_cpu.gpr[PSP_A3] = 0x33;
    // Notes left: 50 in total less 20 judged.
    EXPECT_EQ(call(0x792AC, {kHud, 0x11, 0x22, 0x33}), 30u);
    EXPECT_EQ(psp_cpu.gpr[PSP_A1], 0x11u);
    EXPECT_EQ(psp_cpu.gpr[PSP_A3], 0x33u);
    EXPECT_EQ(call(0x79380, {kHud, 0x11, 0x22}), 3u);
    EXPECT_EQ(psp_cpu.gpr[PSP_A2], 0x22u);
    // The tail receives the id first and the hud second, the reverse of the dispatcher's own
    // arguments, with 0 in the third to let the evaluation run.
    EXPECT_EQ(calls(play_controller::GOAL_DISPATCH_TAIL)[0].args[0], 30u);
    EXPECT_EQ(calls(play_controller::GOAL_DISPATCH_TAIL)[0].args[1], kHud);
    EXPECT_EQ(calls(play_controller::GOAL_DISPATCH_TAIL)[0].args[2], 0u);
}
