// Scrolling text, step by step: the pause (longer for a small overflow),
// the scroll one unit a step, the hold, the restart, and the offsets of
// the left, right and centred routines.
#include "text_kit.h"

#include <cmath>

namespace {

using namespace text_kit;

constexpr uint32_t kLeft = 0x987C, kRight = 0x96DC, kCentre = 0x9A04;
constexpr float kUnwritten = -999.0f;

struct Step {
    int32_t s, p, t;
    float offset; // kUnwritten when the step wrote none
    bool raised;
};

std::vector<Step> run(uint32_t fn, float w, float m, float scale, int n) {
    kit::plant_f32(kText + TXO_CLIP_WH, {w});
    kit::plant_f32(kText + TXO_SCALE, {scale});
    kit::plant_f32(kText + TXO_MEASURED_W, {m});
    kit::plant32(kText + TXO_SCROLL_PHASE, {0, 0, 0});
    std::vector<Step> out;
    for (int i = 0; i < n; ++i) {
        kit::plant32(kText + TXO_FLAGS, {TXF_ENABLED});
        kit::plant_f32(kText + TXO_SCROLL, {kUnwritten, 7.0f});
        kit::call(fn, {kText});
        out.push_back({(int32_t)u32(kText + TXO_SCROLL_PHASE), (int32_t)u32(kText + TXO_SCROLL_POS),
                       (int32_t)u32(kText + TXO_SCROLL_TIMER), f32(kText + TXO_SCROLL),
                       (flags() & TXF_SCROLL) != 0});
        EXPECT_EQ(f32(kText + TXO_SCROLL + 4), 7.0f);
        EXPECT_EQ(flags() & ~TXF_SCROLL, 0x1u);
        EXPECT_EQ(out.back().raised, out.back().offset != kUnwritten) << i;
    }
    return out;
}

// Steps [from, to) of a run (counted from 1) all wrote `o`, or all wrote nothing.
void expect_offsets(const std::vector<Step>& run, int from, int to, float o) {
    for (int i = from; i < to; ++i) EXPECT_EQ(run[i - 1].offset, o) << "step " << i;
}

TEST_F(TextTest, ScrollLeftSmallOverflowFullCycle) {
    const std::vector<Step> r = run(kLeft, 50.0f, 100.0f, 1.0f, 961 + 2);
    expect_offsets(r, 1, 301, 0.0f);           // pause, longer: T = 300
    EXPECT_EQ(r[299].t, 300);
    expect_offsets(r, 301, 602, kUnwritten);   // extra pause until T < 0
    EXPECT_EQ(r[600].s, 301);
    for (int k = 1; k <= 51; ++k) EXPECT_EQ(r[601 + k - 1].offset, -(float)(k - 1)) << k;
    expect_offsets(r, 602 + 51, 602 + 181, -51.0f); // held past the end up to the 181st step
    EXPECT_EQ(r[602 + 179].s, 302);
    EXPECT_EQ(r[602 + 179].p, 0);
    expect_offsets(r, 602 + 181, 962, kUnwritten); // hold 302..479, then the restart
    EXPECT_EQ(r[959].s, 480);
    EXPECT_EQ(r[960].s, 0);
    EXPECT_EQ(r[960].p, 0);
    EXPECT_EQ(r[961].offset, 0.0f); // back at the start
    EXPECT_EQ(r[961].s, 1);
}

TEST_F(TextTest, ScrollRightLargeOverflowShortPause) {
    const std::vector<Step> r = run(kRight, 50.0f, 150.0f, 1.0f, 302 + 181);
    expect_offsets(r, 1, 301, 0.0f);
    EXPECT_EQ(r[299].t, 0);
    EXPECT_EQ(r[300].s, 301); // one extra-pause step
    EXPECT_EQ(r[300].offset, kUnwritten);
    for (int k = 1; k <= 101; ++k) EXPECT_EQ(r[301 + k - 1].offset, -(float)(k - 1)) << k;
    expect_offsets(r, 302 + 101, 302 + 181, -101.0f);
    EXPECT_EQ(r[302 + 179].s, 302);
}

// An overflow of 64 units or more pauses 301 steps, a smaller one 601.
TEST_F(TextTest, ScrollPauseByOverflow) {
    struct Row {
        uint32_t fn;
        float w, m, scale;
        int extra; // extra-pause steps
    } rows[] = {
        {kRight, 50.0f, 114.0f, 1.0f, 1}, {kRight, 50.0f, 113.5f, 1.0f, 301},
        {kLeft, 50.0f, 114.0f, 1.0f, 1},  {kLeft, 50.0f, 113.5f, 1.0f, 301},
        {kCentre, 100.0f, 114.0f, 2.0f, 1}, {kCentre, 100.0f, 113.5f, 2.0f, 301},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.m);
        const std::vector<Step> r = run(row.fn, row.w, row.m, row.scale, 300 + row.extra + 1);
        EXPECT_EQ(r[300 + row.extra - 1].s, 301);
        EXPECT_EQ(r[300 + row.extra - 2].s, 300);
        EXPECT_NE(r[300 + row.extra].offset, kUnwritten);
        if (row.extra > 1) {
            EXPECT_EQ(r[300 + row.extra - 2].offset, kUnwritten);
        }
    }
}

TEST_F(TextTest, ScrollLongerThanTheMinimumRunHoldsAtOnce) {
    const std::vector<Step> r = run(kLeft, 50.0f, 300.0f, 1.0f, 302 + 252);
    EXPECT_EQ(r[301 + 250].offset, -250.0f);
    EXPECT_EQ(r[301 + 250].s, 301);
    EXPECT_EQ(r[301 + 251].offset, -251.0f);
    EXPECT_EQ(r[301 + 251].s, 302);
    EXPECT_EQ(r[301 + 251].p, 0);
    EXPECT_EQ(r[301 + 252].offset, kUnwritten);
}

TEST_F(TextTest, ScrollExactWidthCountsAsOverflowing) {
    const std::vector<Step> r = run(kLeft, 50.0f, 50.0f, 1.0f, 605);
    EXPECT_EQ(r[299].t, 300);
    EXPECT_EQ(r[601].offset, 0.0f);
    EXPECT_EQ(r[602].offset, -1.0f);
    EXPECT_EQ(r[603].offset, -1.0f);
    EXPECT_EQ(r[604].p, 1);
}

struct FitRow {
    const char* name;
    uint32_t fn;
    float w, m, scale;
    int pause_steps; // steps before the scroll phase
    float offset;    // written in the pause and then every step
};

TEST_F(TextTest, FittingTextsStandStill) {
    const FitRow rows[] = {
        {"left", kLeft, 50.0f, 30.0f, 1.0f, 601, 0.0f},
        {"right", kRight, 50.0f, 30.0f, 1.0f, 301, 20.0f},
        {"centre", kCentre, 100.0f, 60.0f, 1.0f, 301, 20.0f},
        {"centre, fit by W / s", kCentre, 100.0f, 180.0f, 0.5f, 301, -40.0f},
        {"centre, scale 0", kCentre, 100.0f, 80.0f, 0.0f, 301, 10.0f},
    };
    for (const FitRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<Step> r = run(row.fn, row.w, row.m, row.scale, row.pause_steps + 50);
        expect_offsets(r, 1, 301, row.offset);
        expect_offsets(r, 301, row.pause_steps + 1, kUnwritten);
        expect_offsets(r, row.pause_steps + 1, row.pause_steps + 51, row.offset);
        EXPECT_EQ(r.back().s, 301);
        EXPECT_EQ(r.back().p, 0);
    }
}

TEST_F(TextTest, ScrollCentredOverflow) {
    // W 100 at scale 2: 50 text units visible; 30 over: the longer pause.
    const std::vector<Step> r = run(kCentre, 100.0f, 80.0f, 2.0f, 602 + 181);
    expect_offsets(r, 1, 301, 25.0f);
    expect_offsets(r, 301, 602, kUnwritten);
    for (int k = 1; k <= 61; ++k) EXPECT_EQ(r[601 + k - 1].offset, 25.0f - (float)(k - 1) / 2.0f) << k;
    expect_offsets(r, 602 + 61, 602 + 181, 25.0f - 61.0f / 2.0f);
    EXPECT_EQ(r[602 + 179].s, 302);
    // At scale 1 the start is 0 and the scroll -p.
    const std::vector<Step> one = run(kCentre, 50.0f, 100.0f, 1.0f, 605);
    EXPECT_EQ(one[0].offset, 0.0f);
    EXPECT_EQ(one[603].offset, -2.0f);
}

TEST_F(TextTest, ScrollRestartEntryAndPhasesPastTheHold) {
    kit::plant32(kText + TXO_SCROLL_PHASE, {1000, 5, 9});
    kit::call(kLeft, {kText});
    EXPECT_EQ(u32(kText + TXO_SCROLL_PHASE), 0u);
    EXPECT_EQ(u32(kText + TXO_SCROLL_POS), 0u);
    EXPECT_EQ(u32(kText + TXO_SCROLL_TIMER), 9u);
    kit::plant32(kText + TXO_SCROLL_PHASE, {0xFFFFFF00, 5, 9}); // below 300, signed
    const kit::Preserved saved = kit::preserved();
    kit::call(kRight, {kText});
    EXPECT_TRUE(kit::preserved() == saved);
    EXPECT_EQ(u32(kText + TXO_SCROLL_PHASE), 0xFFFFFF01u);
    // The restart branch, entered in the left routine's frame.
    kit::plant32(kText + TXO_SCROLL_PHASE, {7, 5});
    psp_cpu.gpr[PSP_SP] -= 16;
    kit::plant32(psp_cpu.gpr[PSP_SP] + 12, {0});
    kit::call(0x99F0, {kText});
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
    EXPECT_EQ(u32(kText + TXO_SCROLL_PHASE), 0u);
    EXPECT_EQ(u32(kText + TXO_SCROLL_POS), 0u);
}

} // namespace
